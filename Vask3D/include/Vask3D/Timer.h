#pragma once
// The frame timer, which measures each frame in thirtieths of a second, and a
// microsecond stopwatch.
#include "Vask3D/WorldContext.h"

class CTimerFactor : public CRootObject {
public:
    explicit CTimerFactor(WorldContext* context);
    ~CTimerFactor() override = default;

    // Reads the counter and its frequency; ERR_FAIL when either cannot be read.
    Result Start();
    // Writes WorldContext::m_fFrameRatio (1.0 at 30 frames per second) and,
    // for a non-zero ratio, m_fFps. Always ERR_OK.
    Result Update();

    WorldContext* m_pContext;
    i64 m_nFrequency;    // counter ticks per second
    i64 m_nLastCounter;  // counter value at the previous update
};

class CHighResTimer {
public:
    CHighResTimer();
    virtual ~CHighResTimer() = default;

    // Reads the counter into m_nStart; the counter call's own success.
    bool Start();
    // Microseconds since Start, exact for any counter frequency; 0 when the
    // counter went back or cannot be read.
    i64 GetElapsedMicroseconds();

    i64 m_nFrequency;  // counter ticks per second, read at construction
    i64 m_nStart;
    i64 m_nNow;  // counter value at the last reading
};
