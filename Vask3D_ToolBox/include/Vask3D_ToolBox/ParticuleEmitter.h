#pragma once
// The toolbox side of a particle emitter: what the particles read to draw
// themselves. The game's emitter derives from it and adds spawning, the live
// list, updating, drawing by mask and removal.
#include "Vask3D/WorldContext.h"

class C3DObject;
class C3DTexture;

// The emitter's four sprite textures: 0 firework, 1 star, 2 pulse, 3 extra.
constexpr u32 PARTICULE_TEXTURES = 4;

// Draws a text particle; the result is not used.
using ParticuleDrawTextFn = u32 (*)(const f32* position, u32 colour, const f32* scale,
                                    u16 textFlags, const char16_t* text, void* user);

// The frame time in seconds that the emitter hands to its particles (the
// frame ratio counts thirtieths of a second).
inline f32 ParticuleFrameSeconds(const WorldContext* context) {
    return static_cast<f32>(context->m_fFrameRatio * 0.033333335f);
}

class CParticuleEmitter : public CRootObject {
public:
    explicit CParticuleEmitter(WorldContext* context) : m_pContext(context) {}
    ~CParticuleEmitter() override = default;

    void SetDrawTextCallback(ParticuleDrawTextFn callback) { m_pfnDrawText = callback; }
    void SetDrawTextUser(void* user) { m_pDrawTextUser = user; }

    WorldContext* m_pContext;
    // One subset per sprite image; every sprite particle draws through it.
    C3DObject* m_pObject = nullptr;
    C3DTexture* m_apTextures[PARTICULE_TEXTURES] = {};
    ParticuleDrawTextFn m_pfnDrawText = nullptr;
    void* m_pDrawTextUser = nullptr;
    u32 m_nKindMask = 0xFFFFFFFFu;
};
