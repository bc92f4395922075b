/*
 * Stands in for a sound in tests: Play only raises the public play counter, every other control
 * does nothing, and the getters return fixed neutral values (pitch and volume 1, pan 0, no
 * looping, times 0).
 */
#pragma once
// A sound object that plays nothing and counts how often it was asked to.
#include "Vask3D/AudioObject.h"

namespace audiotest {

class CCountingSound : public CAudioObject {
public:
    using CAudioObject::CAudioObject;
    void Play() override { ++m_nPlays; }
    void Stop() override {}
    void Pause() override {}
    f32 GetPitch() override { return 1.0f; }
    void SetPitch(f32) override {}
    f32 GetPan() override { return 0.0f; }
    void SetPan(f32) override {}
    f32 GetVolume() override { return 1.0f; }
    void SetVolume(f32) override {}
    bool IsLooping() override { return false; }
    void SetLooping(u8) override {}
    // Stays true once Play has been called, since Stop and Pause leave the count alone.
    bool IsPlaying() override { return m_nPlays > 0; }
    void SetPlayPosition(u32) override {}
    u32 GetElapsedMs() override { return 0; }
    u32 GetPositionMs() override { return 0; }
    void SetPosition3D(f32, f32, f32) override {}
    void SetVelocity3D(f32, f32, f32) override {}
    u32 m_nPlays = 0;
};

}  // namespace audiotest
