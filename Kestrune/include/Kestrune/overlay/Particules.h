#pragma once
// The game's particles: the live list of the toolbox's particle kinds over one
// shared sprite sheet of twenty images and four textures, upward and all-round
// bursts whose sizes and speeds come from the parameters, and rockets that fly
// on a wobbling path, leave a trail and burst where they land.
#include "Vask3D_ToolBox/ParticuleEmitter.h"
#include "VaskUtils/FIFOList.h"

class CParticule;
class CParticuleKind1;
class CParticuleKind2;
class CParticuleKind4;
class CParticuleKind8;
class CParticuleText;

// One image of the sprite sheet: a square of this size in pixels and the part
// of the texture it shows (layout 0 the whole texture, 1 to 4 the upper left,
// upper right, lower left and lower right quarters).
struct ParticuleSpriteEntry {
    f32 m_fSize;
    u32 m_nLayout;
};

constexpr u32 PARTICULE_SPRITE_COUNT = 20;
constexpr u32 PARTICULE_LAYOUT_COUNT = 5;

// Texture slots.
constexpr u32 PARTICULE_TEXTURE_FIREWORK = 0;
constexpr u32 PARTICULE_TEXTURE_STAR = 1;
constexpr u32 PARTICULE_TEXTURE_PULSE = 2;
constexpr u32 PARTICULE_TEXTURE_EXTRA = 3;

// Blend mask bits: additive blending for a texture. Firework, star, pulse and
// extra read bits 1, 2, 4 and 32; the spangle bit is set by the world's
// switch but no texture reads it.
constexpr u32 PARTICULE_BLEND_ONE_ON_FIREWORK = 1;
constexpr u32 PARTICULE_BLEND_ONE_ON_STARS = 2;
constexpr u32 PARTICULE_BLEND_ONE_ON_PULSE = 4;
constexpr u32 PARTICULE_BLEND_ONE_ON_SPANGLE = 8;
constexpr u32 PARTICULE_BLEND_ONE_ON_EXTRA = 32;

// A rocket on its way: progress, where its trail last dropped a particle,
// its path and the values its particles take.
struct ParticuleRocket {
    f32 m_fT;
    f32 m_vPosition[3];
    f32 m_fTrailDistance;
    f32 m_vStart[3];
    f32 m_vEnd[3];
    f32 m_fWobbleX;
    f32 m_fWobbleY;
    u32 m_nTexture;
    u32 m_nSprite;
    u32 m_nFadeProfile;
    f32 m_fLife;
    u32 m_nUnused;
    const f32* m_pMatrix;
};

class CParticules : public CParticuleEmitter {
public:
    explicit CParticules(WorldContext* context);
    // Frees whatever Release has not.
    ~CParticules() override;
    CParticules(const CParticules&) = delete;
    CParticules& operator=(const CParticules&) = delete;

    // The sprite sheet (table of PARTICULE_SPRITE_COUNT entries) and the
    // textures the kind mask needs; ERR_FAIL when one of them fails.
    Result LoadTextures(const ParticuleSpriteEntry* table, u32 blendMask);
    // LoadTextures, then the burst parameters.
    Result Load(const ParticuleSpriteEntry* table, u32 blendMask);
    // Which kinds the spawns create and which textures LoadTextures loads.
    void SetKindMask(u32 mask) { m_nKindMask = mask; }

    // Each gives the live particle, or null when its kind is left out of the
    // mask, its texture or sprite is not one the emitter has, its Init fails
    // or its first step already ends it. The arguments go to the kind's Init.
    CParticuleKind1* SpawnKind1(const f32* position, u32 texture, u32 sprite, u32 fadeProfile, f32 life,
                                u32 colour, const f32* matrix);
    CParticuleKind2* SpawnKind2(const f32* position, u32 texture, u32 sprite, u32 fadeProfile, f32 life,
                                u32 colour, const f32* matrix);
    CParticuleKind4* SpawnKind4(const f32* position, u32 texture, u32 sprite, u32 fadeProfile, f32 life,
                                u8 randomStart, u32 colour, const f32* matrix);
    CParticuleKind8* SpawnKind8(const f32* position, u32 texture, u32 sprite, u32 fadeProfile,
                                const f32* velocity, f32 gravity, f32 life, u32 colour, const f32* matrix,
                                u8 flicker);
    CParticuleText* SpawnText(const f32* position, const char16_t* text, u8 copyText, f32 scaleX, f32 scaleY,
                              u16 textFlags, f32 life, u32 colour);
    // SpawnKind4 in plain white: the colour given is not used.
    CParticuleKind4* SpawnKind4Ex(const f32* position, u32 texture, u32 sprite, u32 fadeProfile, f32 life,
                                  u8 randomStart, u32 colour, const f32* matrix);
    CParticuleKind2* SpawnKind2Ex(const f32* position, u32 texture, u32 sprite, u32 fadeProfile, f32 life,
                                  u32 colour, const f32* matrix);

    // Bursts of kind 8 particles of sizes sprite, sprite + 4 or sprite + 8.
    Result ExplodeUp(const f32* position, u32 texture, u32 sprite, u32 fadeProfile, f32 life, u32 unused,
                     const f32* matrix);
    Result ExplodeAround(const f32* position, u32 texture, u32 sprite, u32 fadeProfile, f32 life, u32 unused,
                         const f32* matrix);
    // A rocket from start to end that bursts all round where it lands.
    Result LaunchRocket(const f32* start, const f32* end, u32 texture, u32 sprite, u32 fadeProfile, f32 life,
                        u32 unused, const f32* matrix);

    // Steps every particle by the frame's time, drops the ended ones, then moves the rockets.
    void Update();
    void Draw();
    // Draws the particles whose kind has a bit in the mask.
    void RenderByMask(u32 mask);
    void MoveParticule(CParticule* particule, const f32* position);
    // Every particle and every rocket goes.
    void Clear();
    // The particles whose kind bits all lie in the mask go, and every rocket whatever the mask.
    void RemoveByMask(u32 mask);
    // ERR_FAIL when the particle is not live.
    Result RemoveParticule(CParticule* particule);
    // Whether the particle admitted with this serial is still live; an ended
    // one is never read, and a later one at its address has another serial.
    bool IsLive(const CParticule* particule, u32 serial);
    // Particles, rockets, the sprite sheet and the textures.
    Result Release();

    bool IsPendingEmpty() { return m_Rockets.IsEmpty(); }
    bool IsIdle() { return m_Rockets.IsEmpty() && m_Particules.IsEmpty(); }

    // Live particles (CParticule*) and pending rockets (ParticuleRocket*), owned.
    CFIFOList m_Particules;
    CFIFOList m_Rockets;
    u8 m_nUpMinCount = 30;
    u8 m_nUpMaxCount = 60;
    f32 m_fUpMinGravity = 0.5f;
    f32 m_fUpMaxGravity = 0.8f;
    f32 m_fUpMinVelocity = 5.0f;
    f32 m_fUpMaxVelocity = 10.0f;
    u8 m_nAroundMinCount = 15;
    u8 m_nAroundMaxCount = 30;
    f32 m_fAroundMinVelocity = 3.0f;
    f32 m_fAroundMaxVelocity = 8.0f;

private:
    u32 m_nLastSerial = 0;
    // Init's result and the first step decide whether a made particle lives.
    template <class Kind>
    Kind* Admit(Kind* particule, Result init);
    bool SpriteUsable(u32 texture, u32 sprite) const;
    void FreeParticule(CParticule* particule);
    void FreeRockets();
    void StepRocket(ParticuleRocket* rocket);
    // One kind 8 particle of a burst or a trail in plain white, of the sprite's
    // size or one of the two above it, chosen by the generator.
    void SpawnSpark(const f32* position, u32 texture, u32 sprite, u32 fadeProfile, const f32* velocity,
                    f32 gravity, f32 life, const f32* matrix);
    // A value of the world's generator in [0, 1).
    f32 Unit();
};
