/*
 * Saves the screen's gamma ramp and replaces it with a linear ramp scaled by a brightness value.
 * It can also put the saved ramp back. All of this happens only when the context's world is a
 * managed world on the Win32 platform. Screen access goes through the replaceable g_GammaRampHooks
 * table. Load must run before SetBrightness so that the saved ramp is the original one; Release or
 * the destructor restores it.
 */
#include "Vask3D_ToolBox/BrightnessManager.h"

#include <algorithm>

#include "Vask3D_ToolBox/ManagedWorld.h"
#include "platform/Gdi.h"

namespace {

BOOL ScreenGetRamp(u16 (*ramp)[GAMMA_RAMP_ENTRIES]) {
    const HDC screen = GetDC(nullptr);
    const BOOL ok = GetDeviceGammaRamp(screen, ramp);
    ReleaseDC(nullptr, screen);
    return ok;
}

BOOL ScreenSetRamp(const u16 (*ramp)[GAMMA_RAMP_ENTRIES]) {
    const HDC screen = GetDC(nullptr);
    const BOOL ok = SetDeviceGammaRamp(screen, ramp);
    ReleaseDC(nullptr, screen);
    return ok;
}

}  // namespace

GammaRampHooks g_GammaRampHooks = {&ScreenGetRamp, &ScreenSetRamp};

CBrightnessManager::~CBrightnessManager() {
    if (m_bApplied) RestoreRamp();
}

Result CBrightnessManager::Load() {
    SaveRamp();
    return ERR_OK;
}

Result CBrightnessManager::Release() {
    RestoreRamp();
    return ERR_OK;
}

bool CBrightnessManager::OnWin32() const {
    const auto* world = m_pContext ? dynamic_cast<const CManagedWorld*>(m_pContext->m_pWorld) : nullptr;
    return world && world->m_nPlatform == PLATFORM_WIN32;
}

// Entry i is i times (brightness + 128), capped at 65535: brightness 72 gives entry 10 the value
// 2000.
u16 CBrightnessManager::RampEntry(u16 brightness, u32 i) {
    return static_cast<u16>(std::min<u32>(i * (static_cast<u32>(brightness) + 128u), 65535u));
}

Result CBrightnessManager::SaveRamp() {
    // Only the first successful read is kept, so a ramp already changed by SetBrightness is never
    // saved over the original.
    if (OnWin32() && !m_bRampSaved && g_GammaRampHooks.pfnGetRamp(m_aSavedRamp)) m_bRampSaved = 1;
    return m_bRampSaved ? ERR_OK : ERR_FAIL;
}

Result CBrightnessManager::SetBrightness(u16 brightness) {
    if (brightness != BRIGHTNESS_KEEP) m_nBrightness = std::min(brightness, BRIGHTNESS_MAX);
    if (!OnWin32()) return ERR_FAIL;
    u16 ramp[3][GAMMA_RAMP_ENTRIES];
    for (u32 i = 0; i < GAMMA_RAMP_ENTRIES; ++i) {
        ramp[0][i] = ramp[1][i] = ramp[2][i] = RampEntry(m_nBrightness, i);
    }
    if (!g_GammaRampHooks.pfnSetRamp(ramp)) return ERR_FAIL;
    m_bApplied = true;
    return ERR_OK;
}

Result CBrightnessManager::RestoreRamp() {
    if (!m_bRampSaved || !OnWin32()) return ERR_FAIL;
    if (!g_GammaRampHooks.pfnSetRamp(m_aSavedRamp)) return ERR_FAIL;
    m_bApplied = false;
    return ERR_OK;
}
