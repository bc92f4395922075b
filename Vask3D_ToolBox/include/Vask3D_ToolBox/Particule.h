#pragma once
// Short-lived sprites that an emitter creates, updates every frame, draws
// through its shared object and deletes. Each class is one kind bit.
#include "Vask3D_ToolBox/ManagedObject.h"

class CParticuleEmitter;

constexpr u32 PARTICULE_KIND1 = 1;   // grows while it fades
constexpr u32 PARTICULE_KIND2 = 2;   // spins
constexpr u32 PARTICULE_KIND4 = 4;   // loops for ever
constexpr u32 PARTICULE_KIND8 = 8;   // flies with a velocity and a gravity, may flicker
constexpr u32 PARTICULE_TEXT = 16;   // a rising text

// The alpha (0..1) of a fade profile 0..3 at t in 0..1; another profile
// keeps `current`. fadingOut (may be null) tells whether t lies in the
// profile's fade-out part.
f32 ParticuleFadeAlpha(u32 profile, f32 t, f32 current, bool* fadingOut);

// An alpha as a byte: 0..1 scaled, truncated, and kept within 0..255.
u8 ParticuleAlphaByte(f32 alpha);

class CParticule : public CManagedObject {
public:
    CParticule(WorldContext* context, CParticuleEmitter* emitter);
    ~CParticule() override = default;

    using CManagedObject::Update;
    // True when the particle has ended; the base ends at once.
    virtual bool Update(f32 dt);
    virtual u32 GetKind();
    virtual void SetPosition(const f32* xyz);

    u32 m_nKind = 0;
    CParticuleEmitter* m_pEmitter;
    u32 m_nTexture = 1;
    u32 m_nSubset = 20;
    u32 m_nFadeProfile = 4;
    f32 m_fRemaining = 1.0f;
    f32 m_fDuration = 1.0f;
    f32 m_vPosition[3] = {0.0f, 0.0f, 0.0f};
    u32 m_nColor = 0xFFFFFFFFu;
    const f32* m_pParentMatrix = nullptr;
    // Given by the emitter that admits it: tells this particle from a later
    // one at the same address once it has ended.
    u32 m_nSerial = 0;

protected:
    // Counts dt off the life; true when the life is over (or never was: a
    // duration that is not above 0), else t in 0..1.
    bool Age(f32 dt, f32* t);
    // Draws the sprite through the emitter's object: texture, placement, the
    // class's own rotation and scale (each may be null), colour and alpha.
    // Nothing is drawn for a texture or subset the emitter does not have.
    void DrawSprite(const f32* angle, const f32* scale, f32 alpha);
    void CopyCommon(const f32* position, u32 texture, u32 subset, u32 fadeProfile, u32 colour,
                    const f32* parentMatrix);
    // CopyCommon with a full life of this duration; returns a random start
    // angle, which takes one value from the world's generator.
    f32 InitLife(const f32* position, u32 texture, u32 subset, u32 fadeProfile, f32 duration,
                 u32 colour, const f32* parentMatrix);
};

class CParticuleKind1 : public CParticule {
public:
    CParticuleKind1(WorldContext* context, CParticuleEmitter* emitter);
    using CParticule::Init;
    void Draw() override;
    bool Update(f32 dt) override;
    virtual Result Init(const f32* position, u32 texture, u32 subset, u32 fadeProfile,
                        f32 duration, u32 colour, const f32* parentMatrix);

    f32 m_fAngle = 0.0f;
    f32 m_fAlpha = 0.0f;
    f32 m_fScale = 0.0f;
};

class CParticuleKind2 : public CParticule {
public:
    CParticuleKind2(WorldContext* context, CParticuleEmitter* emitter);
    using CParticule::Init;
    void Draw() override;
    bool Update(f32 dt) override;
    virtual Result Init(const f32* position, u32 texture, u32 subset, u32 fadeProfile,
                        f32 duration, u32 colour, const f32* parentMatrix);

    f32 m_fAngle = 0.0f;
    f32 m_fSpin = 0.0f;
    f32 m_fAlpha = 0.0f;
};

class CParticuleKind4 : public CParticule {
public:
    CParticuleKind4(WorldContext* context, CParticuleEmitter* emitter);
    using CParticule::Init;
    void Draw() override;
    // Loops: never ends while its duration is above 0.
    bool Update(f32 dt) override;
    virtual Result Init(const f32* position, u32 texture, u32 subset, u32 fadeProfile,
                        f32 duration, u8 randomStart, u32 colour, const f32* parentMatrix);

    f32 m_fAlpha = 0.0f;
};

class CParticuleKind8 : public CParticule {
public:
    CParticuleKind8(WorldContext* context, CParticuleEmitter* emitter);
    using CParticule::Init;
    void Draw() override;
    bool Update(f32 dt) override;
    // velocity: distance per thirtieth of a second.
    virtual Result Init(const f32* position, u32 texture, u32 subset, u32 fadeProfile,
                        const f32* velocity, f32 gravity, f32 duration, u32 colour,
                        const f32* parentMatrix, u8 flicker);

    f32 m_fAngle = 0.0f;
    f32 m_fSpin = 0.0f;
    f32 m_fAlpha = 0.0f;
    u8 m_bFlicker = 1;
    f32 m_vVelocity[3] = {0.0f, 0.0f, 0.0f};
    f32 m_fGravity = 0.0f;
};
