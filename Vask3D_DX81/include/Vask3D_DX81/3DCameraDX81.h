#pragma once
// The camera of the Direct3D 8 renderer: hands the context's matrices, the
// viewport and a gamma ramp to the device.
#include "Vask3D/3DCamera.h"
#include "platform/D3D8.h"

class C3DCameraDX81 : public C3DCamera {
public:
    using C3DCamera::C3DCamera;

    Result Init() override { return ERR_OK; }
    Result Release() override { return ERR_OK; }
    void ApplyPerspective() override;
    void ApplyOrtho() override;
    Result ApplyGammaCorrection() override;
    Result SetViewport(u16 x, u16 y, u16 width, u16 height) override;
    Result DisableScissor() override { return ERR_OK; }
    // The device has no scissor rectangle.
    Result SetScissor(u16, u16, u16, u16) override { return ERR_FAIL; }

    D3DGAMMARAMP m_GammaRamp{};
};

// The ramp of one channel for the gamma sum g (initial + correction):
// 65535 x^e with e = ln(g / 255) / ln(0.5), each entry kept within 0..65535.
void BuildGammaRampDX81(i32 gamma, WORD out[256]);
