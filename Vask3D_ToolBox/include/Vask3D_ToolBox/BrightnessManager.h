#pragma once
// The game's brightness as a gamma ramp, which the display layer applies to
// the game's own pictures: the ramp found at load is saved and given back when
// the game ends, and the brightness stays while the window has no focus.
#include "Vask3D/WorldContext.h"
#include "platform/WinTypes.h"

constexpr u32 GAMMA_RAMP_ENTRIES = 256;
constexpr u16 BRIGHTNESS_DEFAULT = 127;
constexpr u16 BRIGHTNESS_MAX = 255;
constexpr u16 BRIGHTNESS_KEEP = 0xFFFF;  // SetBrightness: re-apply the stored value

// The screen's gamma ramp calls, replaceable so that tests can refuse them or
// watch what reaches them. Each answers TRUE on success.
struct GammaRampHooks {
    BOOL (*pfnGetRamp)(u16 (*ramp)[GAMMA_RAMP_ENTRIES]);
    BOOL (*pfnSetRamp)(const u16 (*ramp)[GAMMA_RAMP_ENTRIES]);
};
extern GammaRampHooks g_GammaRampHooks;

class CBrightnessManager : public CRootObject {
public:
    explicit CBrightnessManager(WorldContext* context) : m_pContext(context) {}
    // Gives the desktop its ramp back when Release did not.
    ~CBrightnessManager() override;

    // Saves the screen's ramp; always 0.
    virtual Result Load();
    // Restores the saved ramp; always 0.
    virtual Result Release();

    // Stores the brightness (clamped to 255; BRIGHTNESS_KEEP keeps the stored
    // one) and applies the ramp; ERR_FAIL when it could not be applied.
    Result SetBrightness(u16 brightness);
    // ERR_OK once a ramp is saved (now or before).
    Result SaveRamp();
    // ERR_FAIL when nothing was saved or the ramp could not be set.
    Result RestoreRamp();

    // Entry i of the ramp for a brightness: i x (brightness + 128), at most 65535.
    static u16 RampEntry(u16 brightness, u32 i);

    WorldContext* m_pContext;
    u16 m_nBrightness = BRIGHTNESS_DEFAULT;
    u8 m_bRampSaved = 0;
    u16 m_aSavedRamp[3][GAMMA_RAMP_ENTRIES] = {};

private:
    // The ramp is the Windows display's: other platforms have none to change.
    bool OnWin32() const;
    // Set by SetBrightness, cleared by RestoreRamp: the game's ramp is on the screen.
    bool m_bApplied = false;
};
