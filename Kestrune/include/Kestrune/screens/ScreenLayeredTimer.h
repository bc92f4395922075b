#pragma once
// The countdown overlay of the timed levels: a small frame model with the
// time left written over it as minutes and seconds, fading in and out. The
// countdown is in frames of a thirtieth of a second and falls by the frame
// ratio while the timer is shown or fading in.
#include "Kestrune/screens/ScreenLayeredBase.h"
#include "KestruneFormats/OverlayParts.h"

enum TimerStateValue : u32 {
    TIMER_SHOWN = 0,
    TIMER_HIDDEN = 1,
    TIMER_FADING_IN = 2,
    TIMER_FADING_OUT = 3,
};

// Update's answer when the time has run out.
constexpr u32 TIMER_EXPIRED = 2;

class ScreenLayeredTimer : public ScreenLayeredBase {
public:
    ScreenLayeredTimer(WorldContext* context, u32 index);

    Result Init() override;
    Result Release() override;
    // The frame model and its animation (the timer is not picked: no collision model).
    Result LoadReleaseModel() override;
    // The screen part, then the text anchor and size.
    Result ReadReleaseData(CStream* stream) override;
    // The screen's state, then the fade progress, the state and the frames left.
    Result SaveState(CStream* stream) override;
    // A stored state above 3 and frames left that are negative or not finite are brought back in range.
    Result LoadState(CStream* stream, u32 version) override;
    // The timer keeps no records: a release file with records fails.
    Result AllocRecords() override { return ERR_FAIL; }
    std::unique_ptr<ScreenEntryTable>* GetRecord(u32) override { return nullptr; }

    // One frame; TIMER_EXPIRED while the time is out and the timer counts, else 0.
    u32 UpdateTimer();
    void Start(u32 seconds);
    // Adds seconds without touching the state.
    void AddTime(u32 seconds);
    // A shown or fading-in timer fades out; otherwise nothing changes.
    void Stop();
    void DrawFrame();
    void DrawFrameWithAlpha(u32 alpha);
    void DrawTime();
    void DrawTimeText(u32 seconds, u8 alpha);
    void DrawWith(u32 seconds, u8 alpha);
    // "MM:SS" of the low 16 bits of seconds; minutes are not wrapped into hours.
    static void FormatTime(u32 seconds, char16_t* out, u32 outSize);
    // Whole seconds left (frames left / 30, truncated).
    u32 GetSecondsLeft() const;

    f32 m_vText[3] = {};
    f32 m_fUnused = 0.0f;
    f32 m_fTextSize = 0.0f;
    u32 m_nState = TIMER_HIDDEN;
    f32 m_fAlpha = 0.0f;
    f32 m_fFramesLeft = 0.0f;
};
