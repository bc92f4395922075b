/*
 * Two timers on the performance counter. CTimerFactor needs Start before Update; each Update
 * stores in the context the time since the previous call measured in thirtieths of a second, plus
 * the matching frame rate, and then makes the current count the reference for the next call.
 * CHighResTimer reads the frequency once when built and reports microseconds since Start.
 */
#include "Vask3D/Timer.h"

#include <cstdint>

#include "platform/Time.h"

namespace {
constexpr f64 kOneThirtieth = 0.03333333333333333;
}  // namespace

CTimerFactor::CTimerFactor(WorldContext* context)
    : m_pContext(context), m_nFrequency(0), m_nLastCounter(0) {}

Result CTimerFactor::Start() {
    i64 counter = 0;
    i64 frequency = 0;
    if (!QueryPerformanceCounter(&counter) || !QueryPerformanceFrequency(&frequency)) return ERR_FAIL;
    m_nLastCounter = counter;
    m_nFrequency = frequency;
    return ERR_OK;
}

Result CTimerFactor::Update() {
    i64 now = 0;
    // A failed read counts as no time passed.
    if (!QueryPerformanceCounter(&now)) now = m_nLastCounter;
    // A counter that went back (or an unusable frequency) measures nothing
    // rather than a made-up duration.
    f64 ratio = 0.0;
    if (now > m_nLastCounter && m_nFrequency > 0) {
        const u64 ticks = static_cast<u64>(now) - static_cast<u64>(m_nLastCounter);
        // With a frequency of 1,000,000 and 50,000 ticks, the ratio is 50,000 / 33,333.3 = 1.5 and
        // the rate 30 / 1.5 = 20.
        ratio = static_cast<f64>(ticks) / (static_cast<f64>(m_nFrequency) * kOneThirtieth);
    }
    m_pContext->m_fFrameRatio = ratio;
    // A zero ratio leaves the previous frame rate in place.
    if (ratio != 0.0) m_pContext->m_fFps = 30.0 / ratio;
    m_nLastCounter = now;
    return ERR_OK;
}

CHighResTimer::CHighResTimer() : m_nFrequency(0), m_nStart(0), m_nNow(0) {
    i64 frequency = 0;
    // A failed query leaves the frequency at 0, and elapsed time is then always 0.
    if (QueryPerformanceFrequency(&frequency)) m_nFrequency = frequency;
}

bool CHighResTimer::Start() {
    i64 counter = 0;
    if (!QueryPerformanceCounter(&counter)) return false;
    m_nStart = counter;
    return true;
}

i64 CHighResTimer::GetElapsedMicroseconds() {
    i64 now = 0;
    if (!QueryPerformanceCounter(&now)) return 0;
    m_nNow = now;
    if (m_nNow <= m_nStart || m_nFrequency <= 0) return 0;
    // 128-bit, so the product cannot overflow and the frequency is not rounded
    // to whole ticks per microsecond.
    const unsigned __int128 ticks = static_cast<u64>(m_nNow) - static_cast<u64>(m_nStart);
    const unsigned __int128 micros = ticks * 1000000u / static_cast<u64>(m_nFrequency);
    // Clamped so a huge interval cannot wrap to a negative count.
    return micros > static_cast<unsigned __int128>(INT64_MAX) ? INT64_MAX : static_cast<i64>(micros);
}
