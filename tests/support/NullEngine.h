#pragma once
// A renderer without a device for tests: every operation that a renderer must
// provide does nothing and succeeds, creates nothing, and supports nothing.
// Test renderers derive from it and override what they observe.
#include "Vask3D/3DEngine.h"

class CNullEngine : public C3DEngine {
public:
    using C3DEngine::C3DEngine;

    Result SetLight(u32) override { return ERR_OK; }
    Result PointSpriteInit() override { return ERR_OK; }
    Result FogingInit() override { return ERR_OK; }
    Result SetSrcBlend(BlendMode) override { return ERR_OK; }
    Result SetDestBlend(BlendMode) override { return ERR_OK; }
    Result SetDepthFunc(CompareFunc) override { return ERR_OK; }
    Result SetAlphaFunc(CompareFunc, u8) override { return ERR_OK; }
    Result SetColorMask(u8, u8, u8, u8) override { return ERR_OK; }
    C3DObject* CreateObject(u32, u32) override { return nullptr; }
    C3DObjectIndex* CreateObjectIndex(u32, u32) override { return nullptr; }
    C3DTexture* CreateTexture(u32, u32) override { return nullptr; }
    C3DShader* CreateShader(u32, u32) override { return nullptr; }
    C3DStencilShadow* CreateStencilShadow(u32, u32) override { return nullptr; }
    Result CheckStencilSupport() override { return ERR_FAIL; }
    Result CheckShaderSupport() override { return ERR_FAIL; }
};
