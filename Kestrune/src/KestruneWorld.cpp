#include "Kestrune/KestruneWorld.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Vask3D/Timer.h"
#include "Vask3D_ToolBox/BrightnessManager.h"
#include "Vask3D_ToolBox/MusicManager.h"
#include "Vask3D_ToolBox/SoundsManager.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/Format.h"
#include "VaskUtils/Log.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/UtilsString.h"
#include "platform/Window.h"

namespace {

constexpr u32 kResourceMode = 0x42422;  // everything from the pack archives
constexpr char16_t kGameName[] = u"Kestrune";
constexpr char16_t kDefaultDataPath[] = u"Data_full_Win32\\";
constexpr f32 kDesignWidth = 1024.0f;
constexpr f32 kDesignHeight = 768.0f;
constexpr char16_t kExternalParams[] = u"Kestrune.External.ini";
constexpr char16_t kStringsFolder[] = u"strings/";
constexpr char16_t kMissingGameString[] = u"MISSING GAME STRING !!!";
constexpr u32 kTitleString = 1;
// World event: the strings were (re)loaded; the value is the window.
constexpr u32 kEventStringsLoaded = 21;
constexpr char16_t kMissingMusic[] = u"Missing music file";
// A player's music volume of 0 stops the track rather than play it silently.
constexpr bool kStopSilentMusic = true;
// The game's load log lines are written with the log switched off.
constexpr u8 kLogLoad = 0;

// A design size as a virtual size; never 0xFFFF, which means "none".
u16 DesignSize(f32 size) {
    const f32 v = std::trunc(size);
    if (!(v > 0.0f)) return 0;
    if (v >= 65534.0f) return 65534;
    return static_cast<u16>(v);
}

}  // namespace

CKestruneWorld::CKestruneWorld() {
    auto* data = static_cast<GameData*>(MemCalloc(1, sizeof(GameData)));
    if (!data) throw std::bad_alloc();
    m_pContext->m_pGameData = data;
}

CKestruneWorld::~CKestruneWorld() {
    MemFree(m_pContext->m_pGameData);
    m_pContext->m_pGameData = nullptr;
}

void CKestruneWorld::SetSupportedOrientations(u32) {}

Result CKestruneWorld::LoadOptions(const char16_t* appName, const char16_t* dataPath, u32 flag1,
                                   u32 flag2) {
    SetDataSource(kResourceMode, kGameName, appName,
                  dataPath && *dataPath ? dataPath : kDefaultDataPath, 0);
    SetStateFlag1(static_cast<u8>(flag1));
    SetStateFlag2(static_cast<u8>(flag2));
    FormatString(GetGameData()->RAW_FOLDER_PREFIX, u"_raw.%s.%s/", u"full", u"Win32");
    // The prefetch file and the options file arrive later; until then no player choice exists.
    return ERR_FAIL;
}

// The options file arrives later.
Result CKestruneWorld::SaveOptions() { return ERR_FAIL; }

Result CKestruneWorld::GetWindowTitle(const char16_t*, const char16_t* appName, char16_t* out,
                                      u32 outSize) {
    CStringsRaw* table = m_pStringsManager ? m_pStringsManager->m_pTable : nullptr;
    if (!m_pStringsManager) {
        StringCopy(out, outSize, appName ? appName : m_szAppName);
    } else if (!table || table->m_nCount <= kTitleString) {
        StringCopy(out, outSize, kMissingGameString);
    } else {
        StringCopy(out, outSize, table->Get(kTitleString));
        // The charset font's tables hold its codes; the window wants characters.
        if (m_nFontType == FONT_TYPE_CHARSET && outSize) m_pStringsManager->TextToSymbols(out);
    }
    return ERR_OK;
}

Result CKestruneWorld::Load(HWND window, u16 width, u16 height, u8 colorDepth, u8 fullScreen,
                            u8 resizable, u8 vSync, u32 orientation, const char16_t* dataPath,
                            u16 virtualWidth, u16 virtualHeight) {
    WorldContext* ctx = m_pContext;
    GameData* data = GetGameData();
    ctx->m_bTexturePowerOfTwo = 1;
    CParameters* game = ctx->m_pParamsGame;
    data->m_fDefaultWidth = game ? game->GetFloat(u"CAMERA", u"DEFAULT_WIDTH", kDesignWidth) : kDesignWidth;
    data->m_fDefaultHeight =
        game ? game->GetFloat(u"CAMERA", u"DEFAULT_HEIGHT", kDesignHeight) : kDesignHeight;

    Result result;
    const bool fitsDesign = data->m_fDefaultWidth > 0.0f && data->m_fDefaultHeight > 0.0f &&
                            static_cast<f32>(width) <= data->m_fDefaultWidth &&
                            static_cast<f32>(height) <= data->m_fDefaultHeight;
    if (fitsDesign) {
        data->m_fScaleRatioX = static_cast<f32>(width) / data->m_fDefaultWidth;
        data->m_fScaleRatioY = static_cast<f32>(height) / data->m_fDefaultHeight;
        result = CManagedWorld::Load(window, width, height, colorDepth, fullScreen, resizable, vSync,
                                     orientation, dataPath, virtualWidth, virtualHeight);
    } else {
        data->m_fScaleRatioX = 1.0f;
        data->m_fScaleRatioY = 1.0f;
        result = CManagedWorld::Load(window, width, height, colorDepth, fullScreen, resizable, vSync,
                                     orientation, dataPath, DesignSize(data->m_fDefaultWidth),
                                     DesignSize(data->m_fDefaultHeight));
    }
    LogWrite(ctx->m_szLogPath, kLogLoad, u"# CKestruneWorld::Load - CManagedWorld::Load\n");
    if (Failed(result)) {
        LogWrite(ctx->m_szLogPath, kLogLoad, u"# CWorld::Load failed! internal error\n");
        return ERR_FAIL;
    }
    LogWrite(ctx->m_szLogPath, kLogLoad, u"# CKestruneWorld::Load - LoadScreenshot\n");
    if (Failed(LoadScreenshot())) return ERR_FAIL;
    if (m_pAudioEngine) {
        LogWrite(ctx->m_szLogPath, kLogLoad, u"# CKestruneWorld::Load - LoadSoundsManager\n");
        if (Failed(LoadSoundsManager())) return ERR_FAIL;
        m_pSoundsManager->SetVolume(m_fSoundVolume);
    }
    LogWrite(ctx->m_szLogPath, kLogLoad, u"# CKestruneWorld::Load - LoadWorld\n");
    if (Failed(LoadWorld(0))) return ERR_FAIL;
    ShowCursor(TRUE);
    if (m_pTimerFactor) m_pTimerFactor->Update();
    return ERR_OK;
}

Result CKestruneWorld::LoadWorld(u32) {
    WorldContext* ctx = m_pContext;
    auto step = [ctx](const char16_t* name) {
        LogWrite(ctx->m_szLogPath, kLogLoad, u"# CKestruneWorld::LoadWorld - %s\n", name);
    };

    // Without an external archive the parameters come from the main one.
    step(u"LoadExternalParam");
    const PlatformRow* platform = GetPlatformRow(m_nPlatform);
    char16_t path[MAX_PATH_UNITS];
    FormatString(path, u"%s%s_external_%s.pak", ctx->m_szDataPath, m_szAppName,
                 (platform ? platform : &PlatformTable[PLATFORM_WIN32])->m_szDisplayName);
    OpenExternalPacker(path, 0, nullptr);
    if (Failed(LoadExternalParam_FromPacker(kExternalParams))) return ERR_FAIL;

    // Sizes are design units; the screen and font ratios join with the layout.
    step(u"LoadFont");
    if (CParameters* params = ctx->m_pParamsGame) {
        m_nPopupTextBorder = static_cast<u16>(
            std::clamp<i32>(params->GetInt(u"MAIN_FONT", u"POPUP_TEXT_SIZE_BORDER", 100), 0, 0xFFFF));
        m_MenuTextStyle = {params->GetFloat(u"MAIN_FONT", u"MENU_FONT_SIZE_WIDTH", 30.0f),
                           params->GetFloat(u"MAIN_FONT", u"MENU_FONT_SIZE_HEIGHT", 30.0f), 0xFFFFFFFFu};
        m_GameTextStyle = {params->GetFloat(u"MAIN_FONT", u"GAME_FONT_SIZE_WIDTH", 30.0f),
                           params->GetFloat(u"MAIN_FONT", u"GAME_FONT_SIZE_HEIGHT", 30.0f), 0xFFFFFFFFu};
    }
    if (Failed(LoadFont(m_bForceCharsetFont))) return ERR_FAIL;

    if (m_pAudioEngine && m_pSoundsManager) {
        step(u"OnRawSounds");
        if (Failed(m_pSoundsManager->OnRawSounds(kStringsFolder))) return ERR_FAIL;
        m_pSoundsManager->SetVolume(m_fSoundVolume);
    }
    if (m_pAudioEngine) {
        step(u"LoadMusicManager");
        if (Failed(LoadMusicManager())) {
            StringCopy(ctx->m_szLastError, kMissingMusic);
            return ERR_FAIL;
        }
        m_pMusicManager->SetVolume(m_fMusicVolume, kStopSilentMusic);
    }

    step(u"LoadBrightnessManager");
    if (Failed(LoadBrightnessManager())) return ERR_FAIL;
    if (m_nBrightness == BRIGHTNESS_KEEP) {
        const i32 brightness = m_pExternalParam->GetInt(u"BRIGHTNESS", u"DEFAULT_BRIGHTNESS", BRIGHTNESS_DEFAULT);
        // A value outside 0..255 must not wrap to 0xFFFF ("keep") or past the clamp.
        m_nBrightness = static_cast<u16>(std::clamp<i32>(brightness, 0, BRIGHTNESS_MAX));
    }
    // Where the display has no ramp the game goes on at the desktop's brightness.
    m_pBrightnessManager->SetBrightness(m_nBrightness);

    // The partners join here.
    step(u"LoadStringsManager");
    if (Failed(LoadStringsManager())) return ERR_FAIL;
    if (m_nLanguage != LANGUAGE_NONE) m_pStringsManager->m_nLanguage = m_nLanguage;
    if (Failed(m_pStringsManager->OnRawSymbols(m_nFontType, kStringsFolder)) ||
        Failed(m_pStringsManager->IsNoLineStartChar(m_nFontType)) ||
        Failed(m_pStringsManager->ProbeLanguage(m_nFontType, kStringsFolder, false)) ||
        Failed(LoadStringsFolder(LANGUAGE_NONE))) {
        return ERR_FAIL;
    }

    // The game's objects and screens join here.
    return ERR_OK;
}

Result CKestruneWorld::LoadStringsFolder(u32 language) {
    if (!m_pStringsManager ||
        Failed(m_pStringsManager->OnRawLanguage(m_nFontType, kStringsFolder, language, false))) {
        return ERR_FAIL;
    }
    // The charset font keeps the pages of the language's script only.
    if (m_nFontType == FONT_TYPE_CHARSET && Failed(LoadFontLanguage(m_pStringsManager->m_nLanguage))) {
        return ERR_FAIL;
    }
    if (m_pStringsManager->m_nLanguage != LANGUAGE_NONE) {
        m_pfnEventCallback(kEventStringsLoaded, reinterpret_cast<uintptr_t>(m_pContext->m_hWnd));
    }
    return ERR_OK;
}

// The game's own unload joins here.
Result CKestruneWorld::Unload() { return CManagedWorld::Unload(); }

Result CKestruneWorld::OnMessage(const WorldMessage& message) {
    if (Failed(CManagedWorld::OnMessage(message))) return ERR_FAIL;
    // The developer keys join here.
    return ERR_OK;
}

Result CKestruneWorld::Update() {
    CManagedWorld::Update();
    return ERR_OK;
}

// The game's drawing joins here; the managed world's cursor is not drawn by the game.
Result CKestruneWorld::Draw() { return ERR_OK; }

void CKestruneWorld::OnMouseDown(f32, f32, u32) {}
void CKestruneWorld::OnMouseMove(f32, f32, u32) {}
void CKestruneWorld::OnMouseCancel() {}
void CKestruneWorld::OnMouseUp(f32, f32, u32) {}
void CKestruneWorld::OnPinch(f32, f32, f32, f32) {}
void CKestruneWorld::OnMouseWheel(f32) {}
