#pragma once
// A drag with inertia: the last four pointer moves and their durations give
// a velocity when the pointer is released, which then decays frame by frame.
// The world owns the view's ("pos") and the credits' ("credits").
#include <memory>

#include "Vask3D/Timer.h"
#include "Vask3D_ToolBox/ManagedObject.h"

constexpr u32 INERTIA_SAMPLE_COUNT = 4;

struct InertiaSample {
    u64 m_nDuration;  // microseconds
    f32 m_fX;
    f32 m_fY;
};

class CInertiaPosition : public CManagedObject {
public:
    CInertiaPosition(WorldContext* context, const char16_t* name);
    ~CInertiaPosition() override;

    // The keys of "DRAGGING_INERTIA" and the stopwatch; ERR_FAIL without a stopwatch.
    Result Init() override;
    Result Release() override;
    void Stop();
    // This frame's displacement into out (three values); the velocity then decays.
    void Step(f32* out);
    // The pointer went down, moved, went up at (x, y) in reference pixels;
    // all three return 0x80000001.
    Result BeginDrag(f32 x, f32 y);
    Result Drag(f32 x, f32 y);
    Result EndDrag(f32 x, f32 y);

    const char16_t* m_szName;
    std::unique_ptr<CHighResTimer> m_pTimer;
    f32 m_fVelocityX = 0.0f;
    f32 m_fVelocityY = 0.0f;
    InertiaSample m_aSamples[INERTIA_SAMPLE_COUNT] = {};
    u8 m_nSampleCount = 0;  // never wraps: past 255 it turns through 252..255
    f32 m_fTestRef = 0.0f;
    f32 m_fDecRatio = 0.0f;
    f32 m_fVelocityScale = 0.0f;
    f32 m_fLastX = 0.0f;
    f32 m_fLastY = 0.0f;
};
