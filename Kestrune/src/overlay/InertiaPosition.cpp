#include "Kestrune/overlay/InertiaPosition.h"

#include <algorithm>
#include <new>

#include "Vask3D/Math.h"
#include "VaskUtils/Parameters.h"

namespace {
constexpr f32 kDefaultTestRef = 30.0f;
constexpr f32 kDefaultDecRatio = 0.95f;
constexpr f32 kVelocityScale = 30.0f;
// Past the u8's top the count keeps turning through 252..255, so that it
// never wraps to a short drag and the ring slot still follows every move.
constexpr u8 kCountTop = 255;
constexpr u8 kCountTurn = 252;
}  // namespace

CInertiaPosition::CInertiaPosition(WorldContext* context, const char16_t* name)
    : CManagedObject(context), m_szName(name) {}

CInertiaPosition::~CInertiaPosition() = default;

Result CInertiaPosition::Init() {
    CParameters* params = m_pContext ? m_pContext->m_pParamsGame : nullptr;
    m_fTestRef = params ? params->GetFloat(u"DRAGGING_INERTIA", u"DRAGGING_TEST_REF", kDefaultTestRef)
                        : kDefaultTestRef;
    m_fDecRatio = params ? params->GetFloat(u"DRAGGING_INERTIA", u"DRAGGING_SPEED_DEC_RATIO", kDefaultDecRatio)
                         : kDefaultDecRatio;
    m_fVelocityScale = kVelocityScale;
    // Every drag reads the stopwatch; without one the object cannot work.
    m_pTimer.reset(new (std::nothrow) CHighResTimer());
    if (!m_pTimer || !m_pTimer->Start()) {
        m_pTimer.reset();
        return ERR_FAIL;
    }
    return ERR_OK;
}

Result CInertiaPosition::Release() {
    m_pTimer.reset();
    return ERR_OK;
}

void CInertiaPosition::Stop() {
    m_fVelocityX = 0.0f;
    m_fVelocityY = 0.0f;
}

void CInertiaPosition::Step(f32* out) {
    out[0] = out[1] = out[2] = 0.0f;
    if (m_fVelocityX == 0.0f && m_fVelocityY == 0.0f) return;
    const f64 ratio = m_pContext ? m_pContext->m_fFrameRatio : 0.0;
    out[0] = static_cast<f32>(ratio * m_fVelocityX);
    out[1] = static_cast<f32>(ratio * m_fVelocityY);
    m_fVelocityX *= m_fDecRatio;
    m_fVelocityY *= m_fDecRatio;
}

Result CInertiaPosition::BeginDrag(f32 x, f32 y) {
    Stop();
    m_fLastX = x;
    m_fLastY = y;
    m_nSampleCount = 0;
    if (m_pTimer) m_pTimer->Start();
    return ERR_FAIL;
}

Result CInertiaPosition::Drag(f32 x, f32 y) {
    Stop();
    InertiaSample& sample = m_aSamples[m_nSampleCount % INERTIA_SAMPLE_COUNT];
    const i64 elapsed = m_pTimer ? m_pTimer->GetElapsedMicroseconds() : 0;
    sample.m_nDuration = static_cast<u64>(std::max<i64>(elapsed, 0));
    sample.m_fX = x - m_fLastX;
    sample.m_fY = y - m_fLastY;
    m_nSampleCount = m_nSampleCount == kCountTop ? kCountTurn : static_cast<u8>(m_nSampleCount + 1);
    m_fLastX = x;
    m_fLastY = y;
    if (m_pTimer) m_pTimer->Start();
    return ERR_FAIL;
}

Result CInertiaPosition::EndDrag(f32 x, f32 y) {
    // A release without a move is a move of its own, into slot 0.
    if (m_nSampleCount == 0) Drag(x, y);
    if (m_nSampleCount < 2) return ERR_FAIL;
    // Slot 0 is left out: it holds the drag's first move, whose time counts
    // from the press rather than from a previous move.
    const u32 n = std::min<u32>(m_nSampleCount, INERTIA_SAMPLE_COUNT);
    u64 duration = 0;
    f32 move[2] = {0.0f, 0.0f};
    for (u32 i = 1; i < n; ++i) {
        duration += m_aSamples[i].m_nDuration;
        move[0] += m_aSamples[i].m_fX;
        move[1] += m_aSamples[i].m_fY;
    }
    const u32 k = n - 1;
    move[0] /= static_cast<f32>(k);
    move[1] /= static_cast<f32>(k);
    const u64 averageDuration = duration / k;
    CMath math;
    if (math.Vec2Length(move) > m_fTestRef) {
        const f64 seconds = static_cast<f64>(averageDuration) * 0.000001;
        m_fVelocityX = static_cast<f32>(move[0] * seconds * m_fVelocityScale);
        m_fVelocityY = static_cast<f32>(move[1] * seconds * m_fVelocityScale);
    }
    return ERR_FAIL;
}
