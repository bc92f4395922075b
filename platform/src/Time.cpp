/*
 * Windows-style timing calls built on the POSIX monotonic clock, with hooks that tests can
 * install. QueryPerformanceCounter and GetTickCount read the installed function when there is one,
 * and nanoseconds from CLOCK_MONOTONIC otherwise. QueryPerformanceFrequency reports the rate of
 * whichever source the counter is using, so the two always agree. Sleep finishes the whole delay
 * even when a signal interrupts it. GetLocalDateTime fills the caller's record from the wall clock
 * in local time.
 */
#include "platform/Time.h"

#include <time.h>

namespace {
PerformanceCounterFn g_pfnCounter = nullptr;
std::int64_t g_nFrequency = 1000000000;
TickCountFn g_pfnTicks = nullptr;

std::int64_t MonotonicNanoseconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
}  // namespace

bool QueryPerformanceCounter(std::int64_t* counter) {
    if (!counter) return false;
    if (g_pfnCounter) return g_pfnCounter(counter);
    *counter = MonotonicNanoseconds();
    return true;
}

bool QueryPerformanceFrequency(std::int64_t* frequency) {
    if (!frequency) return false;
    *frequency = g_pfnCounter ? g_nFrequency : 1000000000;
    return true;
}

std::uint32_t GetTickCount() {
    if (g_pfnTicks) return g_pfnTicks();
    // The cast keeps only the low 32 bits of the millisecond count, so the tick count wraps around
    // after 2^32 milliseconds.
    return static_cast<std::uint32_t>(MonotonicNanoseconds() / 1000000);
}

void Sleep(std::uint32_t milliseconds) {
    timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000};
    // When a signal interrupts it, nanosleep writes the time still left into ts, so each retry
    // sleeps only for the rest of the delay.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

void SetPerformanceCounterForTesting(PerformanceCounterFn counter, std::int64_t frequency) {
    g_pfnCounter = counter;
    // Removing the counter brings the nanosecond rate back, so the frequency matches the
    // clock_gettime fallback.
    g_nFrequency = counter ? frequency : 1000000000;
}

void SetTickCountForTesting(TickCountFn ticks) { g_pfnTicks = ticks; }

bool GetLocalDateTime(LocalDateTime* out) {
    if (!out) return false;
    const time_t now = time(nullptr);
    tm local{};
    if (now == static_cast<time_t>(-1) || !localtime_r(&now, &local)) return false;
    out->m_nYear = static_cast<std::uint16_t>(local.tm_year + 1900);
    out->m_nMonth = static_cast<std::uint8_t>(local.tm_mon + 1);
    out->m_nDay = static_cast<std::uint8_t>(local.tm_mday);
    out->m_nHour = static_cast<std::uint8_t>(local.tm_hour);
    out->m_nMinute = static_cast<std::uint8_t>(local.tm_min);
    out->m_nSecond = static_cast<std::uint8_t>(local.tm_sec);
    return true;
}
