#pragma once
// A performance counter in microseconds that a test moves by hand, for the
// drag inertia's stopwatch; the real clock returns when the kit goes.
#include <cstdint>

#include "VaskUtils/Types.h"
#include "platform/Time.h"

namespace inertiatest {

class TestClock {
public:
    static constexpr i64 kFrame = 33333;  // one frame at 30 per second, in microseconds

    TestClock() {
        s_nNow = 1000000;
        s_bWorks = true;
        SetPerformanceCounterForTesting(&Read, 1000000);
    }
    ~TestClock() { SetPerformanceCounterForTesting(nullptr, 0); }
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    void Advance(i64 micros) { s_nNow += micros; }
    // The counter cannot be read from now on.
    void Break() { s_bWorks = false; }

private:
    static bool Read(std::int64_t* counter) {
        if (!s_bWorks) return false;
        *counter = s_nNow;
        return true;
    }
    static inline i64 s_nNow = 0;
    static inline bool s_bWorks = true;
};

}  // namespace inertiatest
