#pragma once
// The kernel's clock services as the engine uses them: a performance counter
// in nanoseconds of the monotonic clock, and a millisecond tick count.
#include <cstdint>

bool QueryPerformanceCounter(std::int64_t* counter);
bool QueryPerformanceFrequency(std::int64_t* frequency);
// Milliseconds of the monotonic clock, wrapping at 2^32.
std::uint32_t GetTickCount();
void Sleep(std::uint32_t milliseconds);

// Tests drive the counter with their own clock; a null function restores the real one.
using PerformanceCounterFn = bool (*)(std::int64_t* counter);
void SetPerformanceCounterForTesting(PerformanceCounterFn counter, std::int64_t frequency);

// Tests fix the tick count (the seed of time-seeded random streams) with their
// own source; a null function restores the real clock.
using TickCountFn = std::uint32_t (*)();
void SetTickCountForTesting(TickCountFn ticks);

// The calendar date and time of the local time zone.
struct LocalDateTime {
    std::uint16_t m_nYear = 0;  // full year
    std::uint8_t m_nMonth = 0;  // 1 to 12
    std::uint8_t m_nDay = 0;    // 1 to 31
    std::uint8_t m_nHour = 0;
    std::uint8_t m_nMinute = 0;
    std::uint8_t m_nSecond = 0;
};
// False (out unchanged) when the clock or the time zone cannot be read.
bool GetLocalDateTime(LocalDateTime* out);
