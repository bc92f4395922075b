/*
 * Manages screen-space particles that all draw from one shared engine object holding one textured
 * quad per sprite, plus a few textures loaded by kind. LoadTextures, run once through Load, builds
 * that object and loads the textures the kind mask asks for; Load then reads the burst ranges.
 * Each spawn checks the kind mask and the sprite, allocates, initialises, and hands the particle
 * to Admit, which steps it once, appends it to m_Particules and stamps a serial. Rockets live in a
 * separate list: each Update moves them along a wobbling path, drops trail sparks and bursts them
 * on arrival. Both lists own their entries, which are freed only through FreeParticule,
 * FreeRockets or a rocket's arrival.
 */
#include "Kestrune/overlay/Particules.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Kestrune/game/GameConstants.h"
#include "Vask3D/3DEngine.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D/Math.h"
#include "Vask3D/Random.h"
#include "Vask3D_ToolBox/AutoLoad.h"
#include "Vask3D_ToolBox/ManagedWorld.h"
#include "Vask3D_ToolBox/Particule.h"
#include "Vask3D_ToolBox/ParticuleText.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/Parameters.h"

namespace {

// Every parameter this file reads comes from this one section.
constexpr char16_t kParticulesSection[] = u"PARTICULES";
constexpr u32 kParticuleKinds = OBJECT_DYNAMIC | OBJECT_INDEX16 | OBJECT_SCREEN;
constexpr u32 kParticuleRender =
    RENDER_TINT | RENDER_TEXTURE | RENDER_STATE_BLOCK | RENDER_COLOR_MATERIAL | RENDER_ALPHA | RENDER_LIGHTS;
constexpr u32 kTextureCreation = 1;
constexpr u32 kBlendOneFlags = 0xD2;
constexpr u32 kBlendAlphaFlags = 0x52;
// Scales the generator's value by 2^-32, so a full 32-bit range maps onto the unit interval used
// by Unit.
constexpr f32 kUnitPerValue = 2.3283064e-10f;  // 2^-32
constexpr f32 kFourPi = 12.566371f;
// Rocket progress per frame: at a frame ratio of 2 a rocket arrives in 20 frames.
constexpr f32 kRocketStep = 0.025f;  // 40 frames at a frame ratio of 1
constexpr f32 kRocketArrival = 0.9999f;
// Bursts and trails draw one of three neighbouring sizes of the sheet.
constexpr u32 kSizeStride = 4;

// One loadable texture: its parameter key, its default file, the kind bits that need it, and the
// blend-mask bit that picks the kBlendOneFlags flags.
struct TextureRow {
    const char16_t* key;
    const char16_t* def;
    u32 kindBits;
    u32 blendBit;
};
// Indexed by texture slot, which is the texture argument of the spawn methods; kinds 2 and 8 share
// the star texture.
constexpr TextureRow kTextures[PARTICULE_TEXTURES] = {
    {u"FIREMORK_TEXTURE_FILE_NAME", u"firework.png", PARTICULE_KIND1, PARTICULE_BLEND_ONE_ON_FIREWORK},
    {u"STAR_TEXTURE_FILE_NAME", u"star.png", PARTICULE_KIND2 | PARTICULE_KIND8, PARTICULE_BLEND_ONE_ON_STARS},
    {u"PULSE_TEXTURE_FILE_NAME", u"pulse.png", PARTICULE_KIND4, PARTICULE_BLEND_ONE_ON_PULSE},
    {u"EXTRA_TEXTURE_FILE_NAME", u"extra.png", 32, PARTICULE_BLEND_ONE_ON_EXTRA},
};

// Texture corners (u0, v0, u1, v1) by layout.
constexpr f32 kLayoutUV[PARTICULE_LAYOUT_COUNT][4] = {
    {0.0f, 0.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.5f, 0.5f}, {0.5f, 0.0f, 1.0f, 0.5f},
    {0.0f, 0.5f, 0.5f, 1.0f}, {0.5f, 0.5f, 1.0f, 1.0f},
};

// Falls back to the packer source when the context has no managed world.
u8 TextureSource(WorldContext* context) {
    CManagedWorld* world = ManagedWorldOf(context);
    return static_cast<u8>(world ? ResourceTextureSource(world->m_nResourceMode) : RESOURCE_SOURCE_PACKER);
}

// A count kept in a byte: below 0 is 0, above 255 is 255.
u8 CountByte(CParameters* params, const char16_t* key, i32 def) {
    // With no parameters the default is used, and it is clamped the same way.
    const i32 v = params ? params->GetInt(kParticulesSection, key, def) : def;
    return static_cast<u8>(std::clamp(v, 0, 255));
}

f32 ParticulesFloat(CParameters* params, const char16_t* key, f32 def) {
    return params ? params->GetFloat(kParticulesSection, key, def) : def;
}

// A range given the wrong way round is taken the right way round.
template <class T>
void Order(T& min, T& max) {
    if (min > max) std::swap(min, max);
}

// Maps u in [0,1] onto the range: u = 0.5 over 30..60 gives 45.
f32 Lerp(f32 u, f32 min, f32 max) { return u * (max - min) + min; }

}  // namespace

CParticules::CParticules(WorldContext* context) : CParticuleEmitter(context) {}

// The sprite and textures go back to the engine with Release only.
CParticules::~CParticules() { Clear(); }

// A uniform draw from the context's generator; every random choice in this file goes through it.
f32 CParticules::Unit() { return static_cast<f32>(RandomNext(m_pContext)) * kUnitPerValue; }

Result CParticules::LoadTextures(const ParticuleSpriteEntry* table, u32 blendMask) {
    C3DEngine* engine = World3DEngine(m_pContext);
    // A second call fails while m_pObject is set, including after a partial failure below, which
    // leaves the object for Release to destroy.
    if (!engine || !table || m_pObject) return ERR_FAIL;
    m_pObject = engine->CreateObject(kParticuleKinds, kParticuleRender);
    if (!m_pObject) return ERR_FAIL;
    // One subset per sprite, each taking four vertices and four indices.
    if (Failed(m_pObject->Create(PARTICULE_SPRITE_COUNT, 4 * PARTICULE_SPRITE_COUNT, 4 * PARTICULE_SPRITE_COUNT))) {
        return ERR_FAIL;
    }
    // Corners top left, top right, bottom left, bottom right, drawn as a strip.
    static constexpr f32 kCornerX[4] = {-1.0f, 1.0f, -1.0f, 1.0f};
    static constexpr f32 kCornerY[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
    // Positions into a uv row (u0, v0, u1, v1): the top corners take v0, the bottom ones v1, the
    // left ones u0, the right ones u1.
    static constexpr u32 kCornerU[4] = {0, 2, 0, 2};
    static constexpr u32 kCornerV[4] = {1, 1, 3, 3};
    m_pObject->Lock();
    for (u32 s = 0; s < PARTICULE_SPRITE_COUNT; ++s) {
        // Corners sit at plus or minus half, so each quad is m_fSize across and centred on its
        // origin.
        const f32 half = table[s].m_fSize * 0.5f;
        // An unknown layout shows the whole texture.
        const f32* uv = kLayoutUV[table[s].m_nLayout < PARTICULE_LAYOUT_COUNT ? table[s].m_nLayout : 0];
        // Sprite s owns vertices and indices 4s..4s+3, drawn as a two-triangle strip; sprite 2,
        // for example, uses 8..11.
        m_pObject->SetSubsetRecord(s, 4 * s, 4, 4 * s, 4, 2, PRIMITIVE_TRIANGLE_STRIP, CULL_NONE, -1);
        m_pObject->FillIndexRange(4 * s, 4);
        for (u32 k = 0; k < 4; ++k) {
            m_pObject->SetVertex(4 * s + k, kCornerX[k] * half, kCornerY[k] * half, 0.0f, COLOUR_WHITE, uv[kCornerU[k]],
                                 uv[kCornerV[k]], 0.0f, 0.0f, 0.0f, 0);
        }
    }
    if (Failed(m_pObject->Unlock(1))) return ERR_FAIL;

    const u8 source = TextureSource(m_pContext);
    for (u32 i = 0; i < PARTICULE_TEXTURES; ++i) {
        const TextureRow& row = kTextures[i];
        // Skips textures that no enabled kind needs and slots that are already filled, so a
        // retried call loads only what is missing.
        if (!(m_nKindMask & row.kindBits) || m_apTextures[i]) continue;
        const u32 flags = (blendMask & row.blendBit) ? kBlendOneFlags : kBlendAlphaFlags;
        m_apTextures[i] = AutoLoadTextureFromParamEx(source, kTextureCreation, flags, kParticulesSection, row.key,
                                                     row.def, m_pContext->m_pParamsGame, m_pContext);
        // Textures loaded before a failure stay in their slots until Release.
        if (!m_apTextures[i]) return ERR_FAIL;
    }
    return ERR_OK;
}

// Load must succeed before any spawn, since SpriteUsable needs the object and the textures.
Result CParticules::Load(const ParticuleSpriteEntry* table, u32 blendMask) {
    if (Failed(LoadTextures(table, blendMask))) return ERR_FAIL;
    CParameters* params = m_pContext->m_pParamsGame;
    m_nUpMinCount = CountByte(params, u"EXPLOSION_UP_MIN_COUNT", 30);
    m_nUpMaxCount = CountByte(params, u"EXPLOSION_UP_MAX_COUNT", 60);
    m_fUpMinGravity = ParticulesFloat(params, u"EXPLOSION_UP_MIN_GRAVITY", 0.5f);
    m_fUpMaxGravity = ParticulesFloat(params, u"EXPLOSION_UP_MAX_GRAVITY", 0.8f);
    m_fUpMinVelocity = ParticulesFloat(params, u"EXPLOSION_UP_MIN_VELOCITY", 5.0f);
    m_fUpMaxVelocity = ParticulesFloat(params, u"EXPLOSION_UP_MAX_VELOCITY", 10.0f);
    m_nAroundMinCount = CountByte(params, u"EXPLOSION_AROUND_MIN_COUNT", 15);
    m_nAroundMaxCount = CountByte(params, u"EXPLOSION_AROUND_MAX_COUNT", 30);
    m_fAroundMinVelocity = ParticulesFloat(params, u"EXPLOSION_AROUND_MIN_VELOCITY", 3.0f);
    m_fAroundMaxVelocity = ParticulesFloat(params, u"EXPLOSION_AROUND_MAX_VELOCITY", 8.0f);
    // Ranges are set right after reading, so EXPLOSION_UP_MIN_COUNT 60 with a max of 30 gives
    // 30..60.
    Order(m_nUpMinCount, m_nUpMaxCount);
    Order(m_fUpMinGravity, m_fUpMaxGravity);
    Order(m_fUpMinVelocity, m_fUpMaxVelocity);
    Order(m_nAroundMinCount, m_nAroundMaxCount);
    Order(m_fAroundMinVelocity, m_fAroundMaxVelocity);
    return ERR_OK;
}

// A particle the emitter cannot draw (no such image or texture, or a texture
// its mask left unloaded) would live on unseen.
bool CParticules::SpriteUsable(u32 texture, u32 sprite) const {
    // The subset count guards against a table shorter than the engine object.
    return texture < PARTICULE_TEXTURES && m_apTextures[texture] && m_pObject &&
           sprite < PARTICULE_SPRITE_COUNT && sprite < m_pObject->m_nSubsetCount;
}

// Does not unlink the particle; every caller removes it from m_Particules as well.
void CParticules::FreeParticule(CParticule* particule) {
    particule->Release();
    delete particule;
}

// Takes ownership of the particle whatever happens: a failed Init, an Update returning true
// (finished) or a failed append frees it and yields null.
template <class Kind>
Kind* CParticules::Admit(Kind* particule, Result init) {
    // The first step moves it at once; a particle that it ends never shows.
    if (Failed(init) || particule->Update(ParticuleFrameSeconds(m_pContext)) ||
        Failed(m_Particules.AddTail(reinterpret_cast<uintptr_t>(particule), 0))) {
        FreeParticule(particule);
        return nullptr;
    }
    // 0 is never given, so a holder's 0 matches nothing.
    if (++m_nLastSerial == 0) ++m_nLastSerial;
    particule->m_nSerial = m_nLastSerial;
    return particule;
}

// Returns null when the kind is masked off, the sprite cannot be drawn or allocation fails; a
// non-null pointer belongs to the list and can be freed by a later Update, so holders check it
// with IsLive and the serial.
CParticuleKind1* CParticules::SpawnKind1(const f32* position, u32 texture, u32 sprite, u32 fadeProfile, f32 life,
                                         u32 colour, const f32* matrix) {
    if (!(m_nKindMask & PARTICULE_KIND1) || !SpriteUsable(texture, sprite)) return nullptr;
    auto* p = new (std::nothrow) CParticuleKind1(m_pContext, this);
    if (!p) return nullptr;
    return Admit(p, p->Init(position, texture, sprite, fadeProfile, life, colour, matrix));
}

CParticuleKind2* CParticules::SpawnKind2(const f32* position, u32 texture, u32 sprite, u32 fadeProfile, f32 life,
                                         u32 colour, const f32* matrix) {
    if (!(m_nKindMask & PARTICULE_KIND2) || !SpriteUsable(texture, sprite)) return nullptr;
    auto* p = new (std::nothrow) CParticuleKind2(m_pContext, this);
    if (!p) return nullptr;
    return Admit(p, p->Init(position, texture, sprite, fadeProfile, life, colour, matrix));
}

CParticuleKind4* CParticules::SpawnKind4(const f32* position, u32 texture, u32 sprite, u32 fadeProfile, f32 life,
                                         u8 randomStart, u32 colour, const f32* matrix) {
    if (!(m_nKindMask & PARTICULE_KIND4) || !SpriteUsable(texture, sprite)) return nullptr;
    auto* p = new (std::nothrow) CParticuleKind4(m_pContext, this);
    if (!p) return nullptr;
    return Admit(p, p->Init(position, texture, sprite, fadeProfile, life, randomStart, colour, matrix));
}

CParticuleKind8* CParticules::SpawnKind8(const f32* position, u32 texture, u32 sprite, u32 fadeProfile,
                                         const f32* velocity, f32 gravity, f32 life, u32 colour, const f32* matrix,
                                         u8 flicker) {
    if (!(m_nKindMask & PARTICULE_KIND8) || !SpriteUsable(texture, sprite)) return nullptr;
    auto* p = new (std::nothrow) CParticuleKind8(m_pContext, this);
    if (!p) return nullptr;
    return Admit(p, p->Init(position, texture, sprite, fadeProfile, velocity, gravity, life, colour, matrix, flicker));
}

// Text needs no texture or sprite, so only the kind mask is checked.
CParticuleText* CParticules::SpawnText(const f32* position, const char16_t* text, u8 copyText, f32 scaleX,
                                       f32 scaleY, u16 textFlags, f32 life, u32 colour) {
    if (!(m_nKindMask & PARTICULE_TEXT)) return nullptr;
    auto* p = new (std::nothrow) CParticuleText(m_pContext, this);
    if (!p) return nullptr;
    return Admit(p, p->Init(position, text, copyText, scaleX, scaleY, textFlags, life, colour));
}

// The colour argument is ignored; the particle is always white.
CParticuleKind4* CParticules::SpawnKind4Ex(const f32* position, u32 texture, u32 sprite, u32 fadeProfile, f32 life,
                                           u8 randomStart, u32, const f32* matrix) {
    return SpawnKind4(position, texture, sprite, fadeProfile, life, randomStart, COLOUR_WHITE, matrix);
}

CParticuleKind2* CParticules::SpawnKind2Ex(const f32* position, u32 texture, u32 sprite, u32 fadeProfile, f32 life,
                                           u32 colour, const f32* matrix) {
    return SpawnKind2(position, texture, sprite, fadeProfile, life, colour, matrix);
}

// Picks one of three sizes: sprite 1 becomes 1, 5 or 9. An index past the table makes SpawnKind8
// refuse, and that spark is simply not made.
void CParticules::SpawnSpark(const f32* position, u32 texture, u32 sprite, u32 fadeProfile, const f32* velocity,
                             f32 gravity, f32 life, const f32* matrix) {
    const u32 size = static_cast<u32>(3.0f * Unit());
    SpawnKind8(position, texture, sprite + kSizeStride * size, fadeProfile, velocity, gravity, life, COLOUR_WHITE,
               matrix, 1);
}

Result CParticules::ExplodeUp(const f32* position, u32 texture, u32 sprite, u32 fadeProfile, f32 life, u32,
                              const f32* matrix) {
    // The count is drawn once per burst from the configured count range.
    const u32 n = static_cast<u32>(Lerp(Unit(), m_nUpMinCount, m_nUpMaxCount));
    for (u32 i = 0; i < n; ++i) {
        const f32 gravity = Lerp(Unit(), m_fUpMinGravity, m_fUpMaxGravity);
        const f32 dx = Unit() - 0.5f;
        // dx lies in -0.5..0.5 and dy in -1..-0.5, so every spark starts with negative y, spread
        // sideways. With speed 10 and draws of 0.5, the velocity is (0, -7.5, 0).
        const f32 dy = -0.5f - 0.5f * Unit();
        const f32 speed = Lerp(Unit(), m_fUpMinVelocity, m_fUpMaxVelocity);
        const f32 velocity[3] = {speed * dx, speed * dy, 0.0f};
        // Each spark lives between half and all of the given life.
        const f32 sparkLife = (0.5f + 0.5f * Unit()) * life;
        SpawnSpark(position, texture, sprite, fadeProfile, velocity, gravity, sparkLife, matrix);
    }
    return ERR_OK;
}

// Directions fill the square -1..1 on both axes, with no gravity, so the sparks spread on every
// side.
Result CParticules::ExplodeAround(const f32* position, u32 texture, u32 sprite, u32 fadeProfile, f32 life, u32,
                                  const f32* matrix) {
    const u32 n = static_cast<u32>(Lerp(Unit(), m_nAroundMinCount, m_nAroundMaxCount));
    for (u32 i = 0; i < n; ++i) {
        const f32 dx = 2.0f * Unit() - 1.0f;
        const f32 dy = 2.0f * Unit() - 1.0f;
        const f32 speed = Lerp(Unit(), m_fAroundMinVelocity, m_fAroundMaxVelocity);
        const f32 velocity[3] = {speed * dx, speed * dy, 0.0f};
        const f32 sparkLife = (0.5f + 0.5f * Unit()) * life;
        SpawnSpark(position, texture, sprite, fadeProfile, velocity, 0.0f, sparkLife, matrix);
    }
    return ERR_OK;
}

Result CParticules::LaunchRocket(const f32* start, const f32* end, u32 texture, u32 sprite, u32 fadeProfile,
                                 f32 life, u32 unused, const f32* matrix) {
    // Returns ERR_OUTOFMEMORY, not ERR_FAIL, when the node or the list entry cannot be allocated.
    if (!start || !end) return ERR_FAIL;
    auto* rocket = new (std::nothrow) ParticuleRocket{};
    if (!rocket) return ERR_OUTOFMEMORY;
    rocket->m_fT = 0.0f;
    for (int i = 0; i < 3; ++i) {
        // m_vPosition is where the last trail spark was dropped; it starts at end, and the arrival
        // burst in Update is placed at it.
        rocket->m_vPosition[i] = end[i];
        rocket->m_vStart[i] = start[i];
        rocket->m_vEnd[i] = end[i];
    }
    // A spark is dropped each time the path has moved 1 to 5 units from the last one.
    rocket->m_fTrailDistance = 1.0f + 4.0f * Unit();
    rocket->m_fWobbleX = -150.0f - 50.0f * Unit();
    const f32 wobbleY = 50.0f + 50.0f * Unit();
    // Sideways wobble: -150 to -200 on x, and 50 to 100 on y with a random sign.
    rocket->m_fWobbleY = Unit() <= 0.5f ? -wobbleY : wobbleY;
    rocket->m_nTexture = texture;
    rocket->m_nSprite = sprite;
    rocket->m_nFadeProfile = fadeProfile;
    rocket->m_fLife = life;
    rocket->m_nUnused = unused;
    rocket->m_pMatrix = matrix;
    if (Failed(m_Rockets.AddTail(reinterpret_cast<uintptr_t>(rocket), 0))) {
        delete rocket;
        return ERR_OUTOFMEMORY;
    }
    return ERR_OK;
}

// Point on the path at t: a straight line from start to end plus one full sine wave on x and two
// on y, both zero at t = 0 and t = 1. At t = 0.25 the x offset is the whole m_fWobbleX while the y
// offset is 0.
void CParticules::StepRocket(ParticuleRocket* r) {
    const f32 ratio = static_cast<f32>(m_pContext->m_fFrameRatio);
    r->m_fT += kRocketStep * ratio;
    // Forty single-precision steps of 0.025 fall a hair short of 1: that is arrival too.
    if (r->m_fT > kRocketArrival) r->m_fT = 1.0f;
    const f32 t = r->m_fT;
    f32 p[3];
    for (int i = 0; i < 3; ++i) p[i] = r->m_vStart[i] + (r->m_vEnd[i] - r->m_vStart[i]) * t;
    p[0] += std::sin(MATH_TWO_PI * t) * r->m_fWobbleX;
    p[1] += std::sin(kFourPi * t) * r->m_fWobbleY;
    const f32 dx = p[0] - r->m_vPosition[0];
    const f32 dy = p[1] - r->m_vPosition[1];
    const f32 dz = p[2] - r->m_vPosition[2];
    if (std::sqrt(dx * dx + dy * dy + dz * dz) > r->m_fTrailDistance) {
        // Spark drift follows the wobble at 1% of its amplitude, with the wave's frequency
        // jittered by up to 10% each way.
        const f32 vx = std::sin((0.9f + 0.2f * Unit()) * MATH_TWO_PI * t) * r->m_fWobbleX * 0.01f;
        const f32 vy = std::sin((0.9f + 0.2f * Unit()) * kFourPi * t) * r->m_fWobbleY * 0.01f;
        const f32 velocity[3] = {vx, vy, 0.0f};
        const f32 life = (0.5f + 0.5f * Unit()) * r->m_fLife;
        // A new distance is drawn only once a spark is dropped.
        SpawnSpark(p, r->m_nTexture, r->m_nSprite, r->m_nFadeProfile, velocity, 0.0f, life, r->m_pMatrix);
        r->m_fTrailDistance = 1.0f + 4.0f * Unit();
        for (int i = 0; i < 3; ++i) r->m_vPosition[i] = p[i];
    }
}

// Particles are stepped before rockets, so sparks spawned by rockets this frame get only the first
// step that Admit gives them.
void CParticules::Update() {
    const f32 dt = ParticuleFrameSeconds(m_pContext);
    for (uintptr_t v = m_Particules.GetFirst(); v != 0;) {
        CParticule* particule = reinterpret_cast<CParticule*>(v);
        if (particule->Update(dt)) {
            FreeParticule(particule);
            // RemoveCurrent returns the next entry, so a removed particle is not followed by
            // GetNext.
            v = m_Particules.RemoveCurrent(0);
        } else {
            v = m_Particules.GetNext();
        }
    }
    // Trail and burst particles go to the particle list; the rocket cursor is left alone.
    for (uintptr_t v = m_Rockets.GetFirst(); v != 0;) {
        ParticuleRocket* rocket = reinterpret_cast<ParticuleRocket*>(v);
        StepRocket(rocket);
        // StepRocket clamps arrival to exactly 1, so this test catches it.
        if (rocket->m_fT >= 1.0f) {
            // The burst gets no matrix, whatever the rocket was launched with.
            ExplodeAround(rocket->m_vPosition, rocket->m_nTexture, rocket->m_nSprite, rocket->m_nFadeProfile,
                          rocket->m_fLife, 0, nullptr);
            delete rocket;
            v = m_Rockets.RemoveCurrent(0);
        } else {
            v = m_Rockets.GetNext();
        }
    }
}

void CParticules::Draw() {
    for (uintptr_t v = m_Particules.GetFirst(); v != 0; v = m_Particules.GetNext()) {
        reinterpret_cast<CParticule*>(v)->Draw();
    }
}

// Draws each particle whose kind shares at least one bit with the mask.
void CParticules::RenderByMask(u32 mask) {
    for (uintptr_t v = m_Particules.GetFirst(); v != 0; v = m_Particules.GetNext()) {
        CParticule* particule = reinterpret_cast<CParticule*>(v);
        if (particule->GetKind() & mask) particule->Draw();
    }
}

void CParticules::MoveParticule(CParticule* particule, const f32* position) {
    if (particule) particule->SetPosition(position);
}

// Frees particles whose kind bits all lie within the mask: with KIND1 | KIND2, a KIND1 particle
// goes but one with KIND1 | KIND4 stays. Every rocket goes, whatever the mask.
void CParticules::RemoveByMask(u32 mask) {
    for (uintptr_t v = m_Particules.GetFirst(); v != 0;) {
        CParticule* particule = reinterpret_cast<CParticule*>(v);
        if ((particule->GetKind() & ~mask) == 0) {
            FreeParticule(particule);
            v = m_Particules.RemoveCurrent(0);
        } else {
            v = m_Particules.GetNext();
        }
    }
    FreeRockets();
}

// Frees while walking, then empties the list in one call, so no entry is unlinked during the loop.
void CParticules::Clear() {
    for (uintptr_t v = m_Particules.GetFirst(); v != 0; v = m_Particules.GetNext()) {
        FreeParticule(reinterpret_cast<CParticule*>(v));
    }
    m_Particules.RemoveAll();
    FreeRockets();
}

Result CParticules::RemoveParticule(CParticule* particule) {
    // Deletes only once the list has found and removed the pointer; a pointer not in the list is
    // left alone.
    if (!particule || Failed(m_Particules.Remove(reinterpret_cast<uintptr_t>(particule)))) return ERR_FAIL;
    FreeParticule(particule);
    return ERR_OK;
}

// The serial separates a live particle from a newer one that reuses a freed particle's address,
// since Admit gives the newer one a new serial.
bool CParticules::IsLive(const CParticule* particule, u32 serial) {
    // Membership first: only a live particle may be read.
    return particule && m_Particules.Find(reinterpret_cast<uintptr_t>(particule)) &&
           particule->m_nSerial == serial;
}

void CParticules::FreeRockets() {
    for (uintptr_t v = m_Rockets.GetFirst(); v != 0; v = m_Rockets.GetNext()) {
        delete reinterpret_cast<ParticuleRocket*>(v);
    }
    m_Rockets.RemoveAll();
}

// Engine resources go back only while the engine is reachable; the pointers are cleared either
// way, so a later LoadTextures can build anew.
Result CParticules::Release() {
    Clear();
    C3DEngine* engine = World3DEngine(m_pContext);
    if (engine) {
        if (m_pObject) engine->DestroyObject(m_pObject);
        for (C3DTexture*& texture : m_apTextures) {
            if (texture) engine->DestroyTexture(texture, 1);
        }
    }
    m_pObject = nullptr;
    for (C3DTexture*& texture : m_apTextures) texture = nullptr;
    return ERR_OK;
}
