/*
 * Particle sprites that run through a life phase t from 0 to 1 and fade by a shared alpha curve.
 * Each kind's Init copies the common draw data (position, texture slot, subset, fade profile,
 * colour, optional parent matrix) and sets the life. Update advances the clock each frame and
 * returns true once the particle is finished. Draw passes an angle, scale and alpha to DrawSprite,
 * which sets the texture, matrix, colour and alpha on the emitter's one shared 3D object before
 * each render. Kind 4 loops its phase instead of ending, and kind 8 also moves by a velocity and
 * gravity scaled by the world's frame ratio.
 */
#include "Vask3D_ToolBox/Particule.h"

#include <cmath>

#include "Vask3D/3DObject.h"
#include "Vask3D/Easing.h"
#include "Vask3D/Random.h"
#include "Vask3D_ToolBox/ParticuleEmitter.h"

namespace {

constexpr f32 kTurnPerUnit = 1.4629181e-9f;     // 2 pi / 2^32: a random u32 as an angle
constexpr f32 kUnitPerValue = 2.3283064e-10f;  // 2^-32
constexpr f32 kQuarterTurn = 1.5707964f;

// Spreads the generator's whole u32 range over one turn: 0 gives 0, and 2^32 − 1 gives just under
// 2π.
f32 RandomAngle(WorldContext* context) {
    return static_cast<f32>(RandomNext(context)) * kTurnPerUnit;
}

}  // namespace

// Maps phase t to an alpha. Profiles 0 to 2 fade in on an eased cubic until inEnd, hold 1, then
// fade out after outStart. Profile 3 fades in over the first half and out over the second. Any
// other profile returns current unchanged. Each rate is about 1/inEnd or 1/(1 − outStart), so the
// eased input runs from 0 to about 1 across each fade. For example, profile 0 at t = 0.8 gives 1 −
// EaseInCubic(3 × 0.14 = 0.42).
f32 ParticuleFadeAlpha(u32 profile, f32 t, f32 current, bool* fadingOut) {
    struct Profile {
        f32 inEnd, inRate, outStart, outRate;
    };
    static constexpr Profile kProfiles[3] = {
        {0.33f, 3.0f, 0.66f, 3.0f},
        {0.2f, 5.0f, 0.7f, 3.3333333f},
        {0.1f, 10.0f, 0.66f, 3.0f},
    };
    bool out = false;
    f32 alpha = current;
    if (profile < 3) {
        const Profile& p = kProfiles[profile];
        if (t < p.inEnd) {
            alpha = EaseInCubic(p.inRate * t);
        } else if (t > p.outStart) {
            // fadingOut is reported true only in the two fade-out branches; kind 8 uses it to stop
            // flickering.
            out = true;
            alpha = 1.0f - EaseInCubic(p.outRate * (t - p.outStart));
        } else {
            alpha = 1.0f;
        }
        // The fade-out input can pass 1: for profiles 0 and 2 it reaches 3 × (1 − 0.66) = 1.02 at
        // t = 1.
        if (alpha < 0.0f) alpha = 0.0f;
    } else if (profile == 3) {
        if (t < 0.5f) {
            alpha = EaseInCubic(2.0f * t);
        } else {
            out = true;
            alpha = 1.0f - EaseInCubic(2.0f * (t - 0.5f));
        }
    }
    if (fadingOut) *fadingOut = out;
    return alpha;
}

u8 ParticuleAlphaByte(f32 alpha) {
    // A negative float turned into an unsigned byte is undefined; so is one past 255.
    const f32 v = alpha * 255.0f;
    // Written as !(v > 0) so that a NaN alpha also gives 0 rather than reaching the cast.
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    // Truncates: alpha 0.5 gives 127.5, then 127.
    return static_cast<u8>(v);
}

CParticule::CParticule(WorldContext* context, CParticuleEmitter* emitter)
    : CManagedObject(context), m_pEmitter(emitter) {}

// A plain particle has no life of its own and reports itself finished on its first update.
bool CParticule::Update(f32) { return true; }

u32 CParticule::GetKind() { return m_nKind; }

void CParticule::SetPosition(const f32* xyz) {
    // A null position leaves the previous one in place.
    if (!xyz) return;
    m_vPosition[0] = xyz[0];
    m_vPosition[1] = xyz[1];
    m_vPosition[2] = xyz[2];
}

// Counts the life down by dt and writes the phase into *t only when it returns false. Returns true
// once the life is spent. For example, duration 2 with 0.5 left after aging gives t = (2 − 0.5) /
// 2 = 0.75. Exactly 0 left still gives t = 1 and is not yet over.
bool CParticule::Age(f32 dt, f32* t) {
    m_fRemaining -= dt;
    if (m_fRemaining < 0.0f) return true;
    // A life of no length has no phase (0 / 0): it is over.
    if (!(m_fDuration > 0.0f)) return true;
    *t = (m_fDuration - m_fRemaining) / m_fDuration;
    return false;
}

void CParticule::CopyCommon(const f32* position, u32 texture, u32 subset, u32 fadeProfile,
                            u32 colour, const f32* parentMatrix) {
    SetPosition(position);
    m_nTexture = texture;
    m_nSubset = subset;
    m_nFadeProfile = fadeProfile;
    m_nColor = colour;
    // Only the pointer is kept, and DrawSprite reads the matrix again at every draw, so it must
    // stay valid as long as the particle draws.
    m_pParentMatrix = parentMatrix;
}

// A null angle or scale skips that transform. With a parent matrix, the position is a translation
// in the parent's frame; without one, it is placed on an identity matrix. The transform is built
// before colour and alpha, then only this particle's subset is rendered.
void CParticule::DrawSprite(const f32* angle, const f32* scale, f32 alpha) {
    C3DObject* object = m_pEmitter ? m_pEmitter->m_pObject : nullptr;
    // The constructed subset (20) is one past the emitter's 20 images.
    if (!object || m_nTexture >= PARTICULE_TEXTURES || m_nSubset >= object->m_nSubsetCount) return;
    object->SetTexture(m_pEmitter->m_apTextures[m_nTexture], m_nSubset, 0);
    if (m_pParentMatrix) {
        object->SetMatrix(m_pParentMatrix);
        object->Translate(m_vPosition[0], m_vPosition[1], m_vPosition[2]);
    } else {
        object->Identity();
        object->SetPosition(m_vPosition[0], m_vPosition[1], m_vPosition[2]);
    }
    if (angle) object->RotateZ(*angle);
    if (scale) object->ScaleUniform(*scale);
    object->SetColor(m_nColor);
    object->SetAlpha(ParticuleAlphaByte(alpha));
    object->RenderEx(m_nSubset);
}

// Sets remaining and total life to the same duration and returns a random start angle for the kind
// to keep.
f32 CParticule::InitLife(const f32* position, u32 texture, u32 subset, u32 fadeProfile,
                         f32 duration, u32 colour, const f32* parentMatrix) {
    CopyCommon(position, texture, subset, fadeProfile, colour, parentMatrix);
    m_fRemaining = m_fDuration = duration;
    return RandomAngle(m_pContext);
}

CParticuleKind1::CParticuleKind1(WorldContext* context, CParticuleEmitter* emitter)
    : CParticule(context, emitter) {
    m_nKind = PARTICULE_KIND1;
}

Result CParticuleKind1::Init(const f32* position, u32 texture, u32 subset, u32 fadeProfile,
                             f32 duration, u32 colour, const f32* parentMatrix) {
    m_fAngle = InitLife(position, texture, subset, fadeProfile, duration, colour, parentMatrix);
    return ERR_OK;
}

bool CParticuleKind1::Update(f32 dt) {
    f32 t;
    if (Age(dt, &t)) return true;
    // The scale grows from EaseInSine(0) at birth to EaseInSine(1) at the end of life.
    m_fScale = EaseInSine(t);
    // The previous alpha is passed through, so a profile past 3 leaves the alpha as it was.
    m_fAlpha = ParticuleFadeAlpha(m_nFadeProfile, t, m_fAlpha, nullptr);
    return false;
}

void CParticuleKind1::Draw() { DrawSprite(&m_fAngle, &m_fScale, m_fAlpha); }

CParticuleKind2::CParticuleKind2(WorldContext* context, CParticuleEmitter* emitter)
    : CParticule(context, emitter) {
    m_nKind = PARTICULE_KIND2;
}

Result CParticuleKind2::Init(const f32* position, u32 texture, u32 subset, u32 fadeProfile,
                             f32 duration, u32 colour, const f32* parentMatrix) {
    m_fAngle = InitLife(position, texture, subset, fadeProfile, duration, colour, parentMatrix);
    return ERR_OK;
}

bool CParticuleKind2::Update(f32 dt) {
    f32 t;
    if (Age(dt, &t)) return true;
    // Half a turn per second of life.
    m_fSpin = m_fAngle + (t * m_fDuration * kQuarterTurn) * 2.0f;
    m_fAlpha = ParticuleFadeAlpha(m_nFadeProfile, t, m_fAlpha, nullptr);
    return false;
}

void CParticuleKind2::Draw() { DrawSprite(&m_fSpin, nullptr, m_fAlpha); }

CParticuleKind4::CParticuleKind4(WorldContext* context, CParticuleEmitter* emitter)
    : CParticule(context, emitter) {
    m_nKind = PARTICULE_KIND4;
}

// No start angle is drawn. With randomStart the first phase is random: remaining = r × duration /
// 2^32, in [0, duration). Without it, remaining is 0, so the first Update wraps to the full
// duration and starts at t = 0.
Result CParticuleKind4::Init(const f32* position, u32 texture, u32 subset, u32 fadeProfile,
                             f32 duration, u8 randomStart, u32 colour, const f32* parentMatrix) {
    CopyCommon(position, texture, subset, fadeProfile, colour, parentMatrix);
    m_fDuration = duration;
    m_fRemaining =
        randomStart ? static_cast<f32>(RandomNext(m_pContext)) * duration * kUnitPerValue : 0.0f;
    return ERR_OK;
}

bool CParticuleKind4::Update(f32 dt) {
    // A loop of no length has no phase: it ends rather than fade by 0 / 0.
    if (!(m_fDuration > 0.0f)) return true;
    m_fRemaining -= dt;
    // Wraps to the full duration without carrying the overshoot, so a long frame restarts the loop
    // at t = 0.
    if (m_fRemaining < 0.0f) m_fRemaining = m_fDuration;
    const f32 t = (m_fDuration - m_fRemaining) / m_fDuration;
    m_fAlpha = ParticuleFadeAlpha(m_nFadeProfile, t, m_fAlpha, nullptr);
    return false;
}

void CParticuleKind4::Draw() { DrawSprite(nullptr, nullptr, m_fAlpha); }

CParticuleKind8::CParticuleKind8(WorldContext* context, CParticuleEmitter* emitter)
    : CParticule(context, emitter) {
    m_nKind = PARTICULE_KIND8;
}

Result CParticuleKind8::Init(const f32* position, u32 texture, u32 subset, u32 fadeProfile,
                             const f32* velocity, f32 gravity, f32 duration, u32 colour,
                             const f32* parentMatrix, u8 flicker) {
    // Drawn unrotated; the angle is drawn from the generator like the other sprites'.
    m_fAngle = InitLife(position, texture, subset, fadeProfile, duration, colour, parentMatrix);
    // A null velocity keeps whatever velocity the particle already held.
    if (velocity) {
        m_vVelocity[0] = velocity[0];
        m_vVelocity[1] = velocity[1];
        m_vVelocity[2] = velocity[2];
    }
    m_fGravity = gravity;
    m_bFlicker = flicker;
    return ERR_OK;
}

bool CParticuleKind8::Update(f32 dt) {
    f32 t;
    if (Age(dt, &t)) return true;
    bool fadingOut = false;
    m_fAlpha = ParticuleFadeAlpha(m_nFadeProfile, t, m_fAlpha, &fadingOut);
    // sin(50 t) is negative over half of each cycle, and ParticuleAlphaByte turns those alphas
    // into 0.
    if (m_bFlicker && !fadingOut) m_fAlpha *= std::sin(50.0f * t);
    // Velocity is distance per thirtieth of a second: the step takes the frame ratio.
    const f64 f = m_pContext->m_fFrameRatio;
    // Position moves before gravity acts, so each frame moves with the velocity from before this
    // frame's pull.
    for (int i = 0; i < 3; ++i) m_vPosition[i] += static_cast<f32>(m_vVelocity[i] * f);
    // Example: frame ratio 1 and gravity 2 add 1.5 to the vertical velocity per frame.
    m_vVelocity[1] = static_cast<f32>(m_vVelocity[1] + f * m_fGravity * 0.75);
    return false;
}

void CParticuleKind8::Draw() { DrawSprite(&m_fSpin, nullptr, m_fAlpha); }
