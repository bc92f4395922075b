#pragma once
// The find-the-objects hint: a stock of hints shown as a number, a recharge
// dial that fills in 14 steps, and a turning marker over the object a hint
// points at. The world makes one and drives it by explicit calls: the timer
// and marker steps in its update, the drawing in its draw, the click in its
// input handling and the stock in the profile.
#include "Kestrune/overlay/SoundIndex.h"
#include "Vask3D_ToolBox/ManagedObject.h"

class C3DContainerText;
class C3DObject;
class CStream;

enum HintMarkerState : u32 {
    HINT_MARKER_HIDDEN = 0,
    HINT_MARKER_FADE_IN = 1,
    HINT_MARKER_SHOWN = 2,
    HINT_MARKER_FADE_OUT = 3,
};

// The dial's subsets: frames 0 to 14 show the charge, 15 the disabled dial.
constexpr u8 HINT_DIAL_FULL = 14;
constexpr u32 HINT_DIAL_DISABLED = 15;
constexpr u32 HINT_DIAL_SUBSETS = 16;
// The stock before a profile gives one.
constexpr u16 HINT_COUNT_NOT_SET = 0xFFFF;

class CHint : public CManagedObject {
public:
    explicit CHint(WorldContext* context);
    ~CHint() override;
    CHint(const CHint&) = delete;
    CHint& operator=(const CHint&) = delete;

    // Reads the "HINT" keys (the stock and the charge time from the external
    // parameters, the rest from the main ones), makes the dial and the marker
    // and the count text. ERR_FAIL when a sprite cannot be made or a texture
    // cannot be loaded.
    Result Init() override;
    // Destroys both sprites and the count text.
    Result Release() override;
    // The u32 of the hint's sound-index file; its low 16 bits are kept.
    virtual Result ReadSoundIndex(CStream* stream);
    // Keeps the hint's sound loaded in the sounds manager (nothing without one).
    virtual Result LoadSound();

    // The recharge step, while a level is played.
    virtual void UpdateTimer();
    // The dial and the count: at their own places when y is 0, else centred at height y.
    virtual void RenderTimer(f32 y);
    // Three dials at a quarter, half and three quarters of the width (help page).
    virtual void RenderTimerStates(f32 y);
    // The click on the dial: ERR_OK when a hint was spent (or, in developer
    // mode, the charge reset), ERR_FAIL and nothing changed otherwise.
    virtual Result TryUseHint();
    // Shows the marker at a target; the recharge restarts.
    virtual void ShowHint(const f32* position, f32 viewFactorX, f32 viewFactorY, u8 flag);
    // The marker step.
    virtual void UpdateHint();
    // Draws the marker while it is not hidden.
    virtual void RenderHint();
    // A marker fading in or shown starts fading out.
    virtual void FadeOut();
    // The marker is hidden at once.
    virtual void Hide();
    // Adds to the stock, at most up to the maximum.
    virtual void AddHints(u16 count);
    // With a stock, the dial is ready at once.
    virtual void SetCharged();
    // The dial starts empty.
    virtual void ResetTimer();
    virtual void SetEnabled(bool enabled);
    // Writes the stock into the count text.
    virtual void RefreshCountText();
    // The 7-byte profile block.
    virtual Result Save(CStream* stream);
    // A stock that was never set becomes the start stock; every stock is
    // capped at the maximum. The version is not used.
    virtual Result LoadState(CStream* stream, u32 version);

    u8 m_bEnabled = 1;
    u8 m_nFrame = 0;
    f32 m_fChargeTime = 300.0f;  // frames, never below one
    f32 m_fElapsed = 0.0f;       // frames
    f32 m_fHalfSize = 32.0f;
    f32 m_vPosition[3] = {};
    f32 m_vTextPosition[3] = {};
    C3DObject* m_pDial = nullptr;
    C3DObject* m_pMarker = nullptr;
    u32 m_nMarkerState = HINT_MARKER_HIDDEN;
    f32 m_fAngle = 0.0f;  // radians
    f32 m_fAlpha = 0.0f;  // the fade, or the countdown while shown
    f32 m_fFadeInSpeed = 0.1f;
    f32 m_fShownSpeed = 0.01f;
    f32 m_fFadeOutSpeed = 0.1f;
    f32 m_vMarkerPosition[3] = {};
    f32 m_vViewFactor[2] = {};
    u8 m_nMarkerFlag = 0;  // set: drawn over the toolbar and the close-ups
    u16 m_nMaxCount = 9;
    u16 m_nMinStar = 8;
    u16 m_nStartCount = 9;
    u16 m_nCount = HINT_COUNT_NOT_SET;
    u16 m_nSound = SOUND_NONE;
    C3DContainerText* m_pCountText = nullptr;
    f32 m_fMarkerHalfSize = 128.0f;
};
