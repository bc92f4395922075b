#pragma once
// The game's particles: fireworks, stars, pulses and texts over the scenes.
// Until its own part arrives it loads nothing and draws nothing; the world
// already hands it its text callback and kind mask.
#include "Vask3D_ToolBox/ParticuleEmitter.h"

// One emitter of the table the world loads: particle size and kind.
struct ParticuleEmitterEntry {
    f32 m_fSize;
    u32 m_nKind;
};

constexpr u32 PARTICULE_EMITTER_COUNT = 20;
// Blend mask bits: additive blending for stars, pulses and spangles.
constexpr u32 PARTICULE_BLEND_ONE_ON_STARS = 2;
constexpr u32 PARTICULE_BLEND_ONE_ON_PULSE = 4;
constexpr u32 PARTICULE_BLEND_ONE_ON_SPANGLE = 8;

class CParticules : public CParticuleEmitter {
public:
    using CParticuleEmitter::CParticuleEmitter;
    Result Load(const ParticuleEmitterEntry* entries, u32 count, u32 blendMask);
    Result Release();
    void Update();
    void Draw(i32 layer);
};
