/*
 * Builds and runs the game's world on top of the managed world. Load sizes the screen against the
 * camera's design size, loads the base world, the screenshot and the sounds, then hands over to
 * LoadWorld. LoadWorld runs a fixed table of steps that read the parameter files and create every
 * overlay, menu and popup object, and it stops at the first failure. Every step shares the
 * GameData block that the constructor allocates in the context, and a failing step leaves its
 * reason in the context's last-error text for the shell's box. Each frame, Update and then Draw
 * run a game-state machine; a state set as deferred waits in m_nPendingGameState until Draw
 * commits it over a captured frame. UnloadWorld saves the player's files, then releases every
 * object and carries on past any failure.
 */
#include "Kestrune/world/KestruneWorld.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Kestrune/game/GameConstants.h"
#include "Kestrune/game/GameLog.h"
#include "Kestrune/interface/Background.h"
#include "Kestrune/interface/Menus.h"
#include "Kestrune/interface/MoreBonus.h"
#include "Kestrune/interface/MoreGames.h"
#include "Kestrune/levels/findobjects/ScreenLayeredLevelZub.h"
#include "Kestrune/overlay/Borders.h"
#include "Kestrune/overlay/BubbleText.h"
#include "Kestrune/overlay/Flashlight.h"
#include "Kestrune/overlay/Hint.h"
#include "Kestrune/overlay/InertiaPosition.h"
#include "Kestrune/overlay/Particules.h"
#include "Kestrune/overlay/PopupText.h"
#include "Kestrune/overlay/Stars.h"
#include "Kestrune/overlay/Toolbar.h"
#include "Kestrune/overlay/TouchScreen.h"
#include "Kestrune/screens/ScreenLayeredLabels.h"
#include "Kestrune/screens/ScreenLayeredMenu.h"
#include "Kestrune/screens/ScreenLayeredTimer.h"
#include "Kestrune/web/WebScoring.h"
#include "Kestrune/world/KeyState.h"
#include "Vask3D/AudioObject.h"
#include "Vask3D/Timer.h"
#include "Vask3D_ToolBox/BrightnessManager.h"
#include "Vask3D_ToolBox/Font.h"
#include "Vask3D_ToolBox/MusicManager.h"
#include "Vask3D_ToolBox/Screenshot.h"
#include "Vask3D_ToolBox/SoundsManager.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/Format.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/UtilsString.h"
#include "platform/Process.h"
#include "platform/Window.h"

namespace {

constexpr u32 kResourceMode = 0x42422;  // everything from the pack archives
// The game name, and the data folder used when the caller gives no data path or an empty one;
// SetupPaths passes both to SetDataSource.
constexpr char16_t kGameName[] = u"Kestrune";
constexpr char16_t kDefaultDataPath[] = u"Data_full_Win32\\";
// The design size in virtual units. Load uses it as the default of CAMERA DEFAULT_WIDTH and
// DEFAULT_HEIGHT, and a smaller window is scaled against it.
constexpr f32 kDesignWidth = 1024.0f;
constexpr f32 kDesignHeight = 768.0f;
// Read from the external pack in the first load step; if that read fails, the error box names this
// file.
constexpr char16_t kExternalParams[] = u"Kestrune.External.ini";
// Pack file name patterns; OpenPackParameters fills %s with the platform's display name.
constexpr char16_t kMoreGamesParams[] = u"Kestrune.MoreGames.%s.ini";
constexpr char16_t kPartnersParams[] = u"Kestrune.Partners.%s.ini";
// Index of the window title in the strings table. GetWindowTitle reads it only when the table has
// at least two entries.
constexpr u32 kTitleString = 1;
// World event: the strings were (re)loaded; the value is the window.
constexpr u32 kEventStringsLoaded = 21;
// World events around a loading call made inside a frame.
constexpr u32 kEventLongStepBegin = 16;
constexpr u32 kEventLongStepEnd = 17;
// Becomes the whole error text when the music manager fails to load, replacing any text the
// manager wrote.
constexpr char16_t kMissingMusic[] = u"Missing music file";
// A player's music volume of 0 stops the track rather than play it silently.
constexpr bool kStopSilentMusic = true;
// Passed to OpenRawStream for every raw file this world reads.
constexpr u16 kRawVersion = 325;
// Frames in one minute; ReadParameterCache uses it to turn the charge minutes into frames.
constexpr f32 kFramesPerMinute = 1800.0f;
constexpr u32 kParticuleKindMask = 14;
// Stored in GameData by LoadStepMoreGames each time the world loads.
constexpr u16 kTextAlignFlags = 12;

// Log formats for a failing step. The second is also ReadRawFile's default line for a raw file
// that cannot be opened, and it names the file.
constexpr char16_t kFailedObject[] = u"# CKestruneWorld::Load failed! %s error\n";
constexpr char16_t kFailedMissing[] = u"# CKestruneWorld::Load failed! \"%s\" is missing !!!\n";

// A design size as a virtual size; never 0xFFFF, which means "none".
u16 DesignSize(f32 size) {
    // The size is truncated, so 1024.9 gives 1024. A value of 0 or less, or NaN (which fails the
    // test below), gives 0, and Load treats 0 as having no design size. Anything from 65534 up is
    // held at 65534.
    const f32 v = std::trunc(size);
    if (!(v > 0.0f)) return 0;
    if (v >= 65534.0f) return 65534;
    return static_cast<u16>(v);
}

// Counts how many times a must double to reach at least b, or returns 0 when it already does:
// a=256 and b=1024 step through 512 then 1024, so the result is 2. The shift is done in 64 bits so
// a large a cannot wrap, and ComputeReduceShift only passes powers of two of at least 1.
u32 ShiftCount(u32 a, u32 b) {
    if (a >= b) return 0;
    u32 s = 1;
    while ((static_cast<u64>(a) << s) < b) ++s;
    return s;
}

// A platform with no row in the table falls back to the Win32 row, so the name is never read
// through a null row.
const char16_t* PlatformDisplayName(u32 platform) {
    const PlatformRow* row = GetPlatformRow(platform);
    return (row ? row : &PlatformTable[PLATFORM_WIN32])->m_szDisplayName;
}

const char16_t* PlatformUpperName(u32 platform) {
    const PlatformRow* row = GetPlatformRow(platform);
    return (row ? row : &PlatformTable[PLATFORM_WIN32])->m_szUpperName;
}

// The game's parameters; without a parameter file every key reads as its default.
struct GameParams {
    CParameters* params;
    f32 Float(const char16_t* section, const char16_t* key, f32 def) const {
        return params ? params->GetFloat(section, key, def) : def;
    }
    i32 Int(const char16_t* section, const char16_t* key, i32 def) const {
        return params ? params->GetInt(section, key, def) : def;
    }
    bool Bool(const char16_t* section, const char16_t* key, bool def) const {
        return params ? params->GetBool(section, key, def) : def;
    }
};

// Releases and deletes an owned object.
template <class T>
Result ReleaseAndDelete(std::unique_ptr<T>& object) {
    // A null object counts as released. The object is deleted whether or not its Release succeeds,
    // so the pointer is always empty afterwards, and any failure code is folded into ERR_FAIL.
    if (!object) return ERR_OK;
    const Result r = object->Release();
    object.reset();
    return Failed(r) ? ERR_FAIL : ERR_OK;
}

// The parameters of a pack file, from the external pack when it holds it, else from the main one.
std::unique_ptr<CParameters> OpenPackParameters(CManagedWorld& world, const char16_t* pattern) {
    // The name is the pattern filled with the platform's display name. The external pack is tried
    // before the main one, and each lookup works on a copy of the archive entry. The parameters
    // object reads from the first archive that holds the name. The result is null when neither
    // pack holds it or when the allocation fails.
    char16_t name[MAX_PATH_UNITS];
    FormatString(name, pattern, PlatformDisplayName(world.m_nPlatform));
    PackerEntry* archives[] = {world.m_ExternalPacker.m_pFile ? &world.m_ExternalPacker : nullptr,
                               world.m_pContext->m_MainPacker.m_pFile ? &world.m_pContext->m_MainPacker : nullptr};
    for (PackerEntry* archive : archives) {
        if (!archive) continue;
        PackerEntry probe = *archive;
        if (Failed(PackerFindEntry(name, &probe))) continue;
        return std::unique_ptr<CParameters>(
            new (std::nothrow) CParameters_Packer(name, &PackerFindEntry, archive, VASK_SCRAMBLE_KEY));
    }
    return nullptr;
}

}  // namespace

// Returns the smallest power of two that is at least n: 768 gives 1024, 1024 stays 1024, 1 gives
// 1, and 0 gives 2. With the u16 sizes that ComputeReduceShift passes, p never goes past 65536.
u32 ReduceShiftPowerOfTwo(u32 n) {
    if (n == 0) return 2;
    u32 p = 1;
    while (p < n) p <<= 1;
    return p;
}

// Counts the halvings between the window's size and the design size on each axis, after both are
// rounded up to powers of two, and keeps the smaller axis. For a 512x384 window on a 1024x768
// design, 512 to 1024 is one doubling and 512 (from 384) to 1024 is one, so the shift is 1. An
// 800x600 window rounds up to 1024x1024 just as the design does, so it gives 0.
u8 ComputeReduceShift(u16 w, u16 h, u16 maxW, u16 maxH) {
    const u32 x = ShiftCount(ReduceShiftPowerOfTwo(w), ReduceShiftPowerOfTwo(maxW));
    const u32 y = ShiftCount(ReduceShiftPowerOfTwo(h), ReduceShiftPowerOfTwo(maxH));
    return static_cast<u8>(std::min(x, y));
}

// The context owns the objects that the world builds; their classes are complete only here.
GameContext::GameContext() = default;

GameContext::~GameContext() = default;

// GameData comes from MemCalloc, so every field not set below starts at zero. A failed allocation
// throws std::bad_alloc rather than leave the context without game data. The context must already
// exist when this body runs.
CKestruneWorld::CKestruneWorld() {
    auto* data = static_cast<GameData*>(MemCalloc(1, sizeof(GameData)));
    if (!data) throw std::bad_alloc();
    m_pContext->m_pGameData = data;
    data->m_nCurrentProfile = 0;
    data->m_nHelpPage = HELP_PAGE_NONE;
    data->m_bConstructFlag1 = 1;
    data->m_bConstructFlag2 = 1;
    data->m_fDefaultZoomRatio = 1.0f;
}

// ReleaseObjects runs before the free because it writes into GameData's profile records and its
// more-games pointer.
CKestruneWorld::~CKestruneWorld() {
    // Deleted without Release: the renderer that holds their resources goes with the managed world.
    ReleaseObjects();
    MemFree(m_pContext->m_pGameData);
    m_pContext->m_pGameData = nullptr;
}

// Drops every owned object without calling its Release. UnloadWorld calls it last, after it has
// released most of them, so most resets there find an empty pointer; the destructor calls it on
// its own.
void CKestruneWorld::ReleaseObjects() {
    m_pHint.reset();
    m_pStars.reset();
    m_pToolbar.reset();
    m_pBorders.reset();
    m_pBackground.reset();
    m_pParticules.reset();
    m_pFlashlight.reset();
    m_pBubbleText.reset();
    m_pTouchScreen.reset();
    m_pMoreGames.reset();
    m_pMoreBonus.reset();
    m_pInertiaPos.reset();
    m_pWebScoring.reset();
    m_pInertiaCredits.reset();
    // m_pMenuScene is a plain pointer set from UseIntroScene or UseOutroScene. It is cleared
    // rather than deleted, and this happens before the scenes themselves go.
    m_pMenuScene = nullptr;
    m_pMenuIntro.reset();
    m_pMenuOutro.reset();
    m_pMenuDialog.reset();
    m_pPopupObjectif.reset();
    m_pPopupWaiting.reset();
    m_pPopupIngame.reset();
    m_pPopupTuto.reset();
    m_ppLevels.clear();
    m_ppTooltips.clear();
    m_pLabels.reset();
    m_pTimer.reset();
    GameData* data = GetGameData();
    for (u32 slot = 0; slot < PROFILE_COUNT; ++slot) {
        // The profile records point into these arrays (set in LoadStepProfiles), so each pointer
        // is cleared before its array is freed.
        if (data) data->m_aProfiles[slot].m_pLevelTimes = nullptr;
        m_apLevelTimes[slot].reset();
    }
    // GameData's copy of the more-games parameters is cleared before the owner frees them, so it
    // never points at freed memory.
    if (data) data->m_pMoreGamesParams = nullptr;
    m_pMoreGamesParams.reset();
    UnloadLegals();
    m_pCreditsBuffer.reset();
}

// The orientation argument is ignored and the call does nothing.
void CKestruneWorld::SetSupportedOrientations(u32) {}

void CKestruneWorld::SetupPaths(const char16_t* appName, const char16_t* dataPath, u32 flag1, u32 flag2) {
    // A null or empty data path falls back to the default folder. Both flags are cut to their low
    // byte. The raw prefix is set last and depends only on the platform name.
    SetDataSource(kResourceMode, kGameName, appName, dataPath && *dataPath ? dataPath : kDefaultDataPath, 0);
    SetStateFlag1(static_cast<u8>(flag1));
    SetStateFlag2(static_cast<u8>(flag2));
    SetRawFolderPrefix();
}

void CKestruneWorld::SetRawFolderPrefix() {
    // The prefix is _raw.full.<display name>/, using the Win32 name. ReadRawFile puts it in front
    // of every raw file name.
    FormatString(GetGameData()->m_szRawFolderPrefix, u"_raw.%s.%s/", u"full", PlatformDisplayName(PLATFORM_WIN32));
}

Result CKestruneWorld::OnResize(u32 width, u32 height) {
    // Width and height are cut to 16 bits for the viewport.
    return SetViewport(static_cast<u16>(width), static_cast<u16>(height), 1);
}

// The first argument is not used. Without a strings manager, the title is the given application
// name, or the stored one when that is null. With a strings manager, it is string 1 of the table,
// or the missing-string text when the table is absent or has fewer than two entries.
Result CKestruneWorld::GetWindowTitle(const char16_t*, const char16_t* appName, char16_t* out, u32 outSize) {
    CStringsRaw* table = m_pStringsManager ? m_pStringsManager->m_pTable : nullptr;
    if (!m_pStringsManager) {
        StringCopy(out, outSize, appName ? appName : m_szAppName);
    } else if (!table || table->m_nCount <= kTitleString) {
        StringCopy(out, outSize, MISSING_GAME_STRING);
    } else {
        StringCopy(out, outSize, table->Get(kTitleString));
        // The charset font's tables hold its codes; the window wants characters.
        if (m_nFontType == FONT_TYPE_CHARSET && outSize) m_pStringsManager->TextToSymbols(out);
    }
    return ERR_OK;
}

// The camera size comes from the game parameters when the context already has them, otherwise from
// the design size. m_bLoadCompleted stays false until LoadWorld finishes every step, so a failed
// load never counts as complete.
Result CKestruneWorld::Load(HWND window, u16 width, u16 height, u8 colorDepth, u8 fullScreen, u8 resizable,
                            u8 vSync, u32 orientation, const char16_t* dataPath, u16 virtualWidth,
                            u16 virtualHeight) {
    WorldContext* ctx = m_pContext;
    GameData* data = GetGameData();
    m_bLoadCompleted = false;
    ctx->m_bTexturePowerOfTwo = 1;
    CParameters* game = ctx->m_pParamsGame;
    data->m_fVirtualWidth = game ? game->GetFloat(u"CAMERA", u"DEFAULT_WIDTH", kDesignWidth) : kDesignWidth;
    data->m_fVirtualHeight = game ? game->GetFloat(u"CAMERA", u"DEFAULT_HEIGHT", kDesignHeight) : kDesignHeight;

    const u16 designW = DesignSize(data->m_fVirtualWidth);
    const u16 designH = DesignSize(data->m_fVirtualHeight);
    // Only a window that fits inside the design size is scaled. An 800x600 window on 1024x768
    // gives both axis ratios 0.78125 and a screen ratio of 0.78125. Its font ratio is
    // 0.21875*0.33+0.78125, about 0.853, and its reduce shift is 0.
    if (designW && designH && width <= designW && height <= designH) {
        data->m_fScreenRatioX = static_cast<f32>(width) / data->m_fVirtualWidth;
        data->m_fScreenRatioY = static_cast<f32>(height) / data->m_fVirtualHeight;
        // The screen ratio is the X ratio when X is the smaller of the two, and otherwise the mean
        // of both. A 1024x600 window gives X=1 and Y=0.78125, so the screen ratio is 0.890625.
        data->m_fScreenRatio =
            std::min(data->m_fScreenRatioX, (data->m_fScreenRatioX + data->m_fScreenRatioY) * 0.5f);
        // Fonts shrink less than the screen, because 0.33 of the gap between the screen ratio and
        // 1 is given back.
        data->m_fFontRatio = (1.0f - data->m_fScreenRatio) * 0.33f + data->m_fScreenRatio;
        data->m_nTextureReduceShift = ComputeReduceShift(width, height, designW, designH);
    } else {
        // A larger window, or a design size of 0, draws at scale 1, and the design size replaces
        // the caller's virtual size.
        data->m_fScreenRatioX = data->m_fScreenRatioY = data->m_fScreenRatio = data->m_fFontRatio = 1.0f;
        data->m_nTextureReduceShift = 0;
        virtualWidth = designW;
        virtualHeight = designH;
    }

    GameLog(ctx, u"# CKestruneWorld::Load - CManagedWorld::Load\n");
    if (Failed(CManagedWorld::Load(window, width, height, colorDepth, fullScreen, resizable, vSync, orientation,
                                   dataPath, virtualWidth, virtualHeight))) {
        GameLog(ctx, u"# CWorld::Load failed! internal error\n");
        return ERR_FAIL;
    }
    GameLog(ctx, u"# CKestruneWorld::Load - LoadScreenshot\n");
    // From here on, each failure goes through FailStep, which logs the object and always returns
    // ERR_FAIL.
    if (Failed(LoadScreenshot())) return FailStep(u"LoadScreenshot", nullptr);
    if (m_pAudioEngine) {
        GameLog(ctx, u"# CKestruneWorld::Load - LoadSoundsManager\n");
        if (Failed(LoadSoundsManager())) return FailStep(u"LoadSoundsManager", nullptr);
        // The stored sound volume is applied as soon as the manager exists. The raw-sounds step
        // applies it again once the sounds are loaded.
        m_pSoundsManager->SetVolume(m_fSoundVolume);
    }
    GameLog(ctx, u"# CKestruneWorld::Load - LoadWorld\n");
    // LoadWorld logs each step and leaves its own error text, so nothing more is written here.
    if (Failed(LoadWorld(0))) return ERR_FAIL;
    ShowCursor(TRUE);
    if (m_pTimerFactor) m_pTimerFactor->Start();
    return ERR_OK;
}

// Always returns ERR_FAIL, so a step can return it directly. A null object writes no log line. The
// missing-file text is written only when the step left the last-error text empty, which LoadWorld
// ensures before each step. For the external parameters this gives Missing file:
// Kestrune.External.ini. When the last error code says the picture's size is not a power of two,
// the power-of-two text is written instead.
Result CKestruneWorld::FailStep(const char16_t* object, const char16_t* missing) {
    WorldContext* ctx = m_pContext;
    if (object) GameLog(ctx, kFailedObject, object);
    // The shell's box shows this text: name what was missing when the step said nothing itself.
    if (missing && !ctx->m_szLastError[0]) {
        // A picture that is there but cannot be used is not missing.
        if (ctx->m_nLastError == ERR_NOT_POW2) {
            FormatString(ctx->m_szLastError, u"A picture of %s is not a power of two in size", missing);
        } else {
            FormatString(ctx->m_szLastError, u"Missing file: %s", missing);
        }
    }
    return ERR_FAIL;
}

// The file name is the pattern filled with the prefix and the index; a pattern with no second
// field leaves the index unused. When the file is missing, its name is added on a new line after
// any error text already there. When the read fails, the reader's own text comes first, then
// Damaged file and the name. Neither case calls FailStep; both return ERR_FAIL.
Result CKestruneWorld::ReadRawFile(const char16_t* pattern, const std::function<Result(CStream*)>& read, u32 index,
                                   const char16_t* missingLine) {
    WorldContext* ctx = m_pContext;
    char16_t prefix[MAX_PATH_UNITS];
    // Loose files are found behind the data path, archive entries by their name.
    if (ResourceStreamSource(m_nResourceMode) == RESOURCE_SOURCE_FILE) {
        FormatString(prefix, u"%s%s", ctx->m_szDataPath, GetGameData()->m_szRawFolderPrefix);
    } else {
        StringCopy(prefix, GetGameData()->m_szRawFolderPrefix);
    }
    char16_t name[MAX_PATH_UNITS];
    FormatString(name, pattern, prefix, index);
    ResourceStream stream(OpenRawStream(name, kRawVersion, m_szAppNameA, 0));
    if (!stream) {
        GameLog(ctx, missingLine ? missingLine : kFailedMissing, name);
        char16_t text[MAX_PATH_UNITS];
        // The text is built in a separate buffer because the last-error text is both a source and
        // the target.
        FormatString(text, u"%s\n%s", ctx->m_szLastError, name);
        StringCopy(ctx->m_szLastError, text);
        return ERR_FAIL;
    }
    // Cleared here so that, after a failed read, the text left is the reader's alone.
    ctx->m_szLastError[0] = 0;
    if (Succeeded(read(stream.get()))) return ERR_OK;
    // the error box names a damaged file as it names a missing one, after the reader's own text
    char16_t text[MAX_PATH_UNITS];
    // The name is rebuilt without the data path, so the box shows the same name for a loose file
    // as for an archive entry.
    FormatString(name, pattern, GetGameData()->m_szRawFolderPrefix, index);
    // When the reader wrote no text, the new line is left out, so the box does not start with an
    // empty line.
    FormatString(text, ctx->m_szLastError[0] ? u"%s\nDamaged file: %s" : u"%sDamaged file: %s", ctx->m_szLastError,
                 name);
    StringCopy(ctx->m_szLastError, text);
    return ERR_FAIL;
}

Result CKestruneWorld::LoadWorld(u32) {
    // A step that runs only when its test holds; a null test: always.
    struct Step {
        const char16_t* name;  // its log line; null: none
        // The loader itself. For steps that share one method, part picks which of several similar
        // objects it builds.
        Result (CKestruneWorld::*run)(u32 part);
        u32 part = 0;
        bool (*runs)(const CKestruneWorld& world) = nullptr;
    };
    // The order matters. The external parameters come first because later steps read
    // m_pExternalParam. The font step sets the game text style that the popups use. CMenus is
    // created and filled here, but it is only initialized in the m_pMenuDialog->Load step, after
    // the overlays. The parameter cache sets the time-attack switch and resets the profile records
    // before UniqueIdentifier and OnLoadProfile use them. The steps that read the levels and the
    // level count come after OnPrepareGame, and the main menu opens last.
    static constexpr Step steps[] = {
        {u"LoadExternalParam", &CKestruneWorld::LoadStepExternalParam},
        {u"LoadFont", &CKestruneWorld::LoadStepFont},
        // Sounds and music only with an audio engine.
        {u"OnRawSounds", &CKestruneWorld::LoadStepRawSounds, 0,
         [](const CKestruneWorld& w) { return w.m_pAudioEngine && w.m_pSoundsManager; }},
        {u"LoadMusicManager", &CKestruneWorld::LoadStepMusic, 0,
         [](const CKestruneWorld& w) { return w.m_pAudioEngine != nullptr; }},
        {u"LoadBrightnessManager", &CKestruneWorld::LoadStepBrightness},
        {u"OnLoadPartners", &CKestruneWorld::LoadStepPartners},
        {u"LoadStringsManager", &CKestruneWorld::LoadStepStrings},
        {nullptr, &CKestruneWorld::LoadStepBackgroundSizes},
        {u"CBackground", &CKestruneWorld::LoadStepBackground},
        {u"CMenus", &CKestruneWorld::LoadStepMenus},
        {u"CWebScoring", &CKestruneWorld::LoadStepWebScoring, 0,
         [](const CKestruneWorld& w) {
             // Web scoring needs both a network engine and the web flag in GameData. The web keys
             // below are read either way.
             return w.m_pNetworkEngine && w.GetGameData()->m_abFlags[GAME_DATA_WEB_ENABLED];
         }},
        {nullptr, &CKestruneWorld::LoadStepWebKeys},
        {nullptr, &CKestruneWorld::LoadStepParameterCache},
        {u"GET_PARAMETERS_MORE_GAMES", &CKestruneWorld::LoadStepMoreGames},
        {u"CToolbar", &CKestruneWorld::LoadStepToolbar},
        {u"CBorders", &CKestruneWorld::LoadStepBorders},
        {u"CHint", &CKestruneWorld::LoadStepHint},
        {u"CStars", &CKestruneWorld::LoadStepStars},
        {u"CParticules", &CKestruneWorld::LoadStepParticules},
        {u"CFlashlight", &CKestruneWorld::LoadStepFlashlight},
        {u"CBubbleText", &CKestruneWorld::LoadStepBubbleText},
        {u"CTouchScreen", &CKestruneWorld::LoadStepTouchScreen},
        {u"CInertiaPosition pos", &CKestruneWorld::LoadStepInertia, 0},
        {u"CInertiaPosition credits", &CKestruneWorld::LoadStepInertia, 1},
        {u"CScreenLayeredMenu intro", &CKestruneWorld::LoadStepMenuScene, 0},
        {u"CScreenLayeredMenu outro", &CKestruneWorld::LoadStepMenuScene, 1},
        {u"m_pMenuDialog->Load", &CKestruneWorld::LoadStepMenuDialog},
        {u"CPopupText objectif", &CKestruneWorld::LoadStepPopup, 0},
        {u"CPopupText waiting", &CKestruneWorld::LoadStepPopup, 1},
        {u"CPopupText ingame", &CKestruneWorld::LoadStepPopup, 2},
        {u"CPopupText tuto", &CKestruneWorld::LoadStepPopup, 3},
        {u"OnPrepareGame", &CKestruneWorld::LoadStepPrepareGame},
        {u"UniqueIdentifier", &CKestruneWorld::LoadStepUniqueId},
        {u"OnLoadProfile", &CKestruneWorld::LoadStepProfiles},
        {nullptr, &CKestruneWorld::LoadStepMainMenu},
    };
    WorldContext* ctx = m_pContext;
    m_bLoadCompleted = false;
    for (const Step& step : steps) {
        // A step whose test fails is skipped, and the load goes on.
        if (step.runs && !step.runs(*this)) continue;
        if (step.name) GameLog(ctx, u"# CKestruneWorld::LoadWorld - %s\n", step.name);
        // Every step starts without an error text, so that a failure's text is its own.
        ctx->m_szLastError[0] = 0;
        // The first failing step ends the load. m_bLoadCompleted then stays false, so UnloadWorld
        // will not save the player's files.
        if (Failed((this->*step.run)(step.part))) return ERR_FAIL;
    }
    m_bLoadCompleted = true;
    return ERR_OK;
}

// Without an external archive the parameters come from the main one.
Result CKestruneWorld::LoadStepExternalParam(u32) {
    // The external pack's path is <data path><application name>_external_<platform>.pak.
    char16_t path[MAX_PATH_UNITS];
    FormatString(path, u"%s%s_external_%s.pak", m_pContext->m_szDataPath, m_szAppName,
                 PlatformDisplayName(m_nPlatform));
    OpenExternalPacker(path, 0, nullptr);
    if (Failed(LoadExternalParam_FromPacker(kExternalParams))) {
        // The step logs the missing file itself and passes a null object, so FailStep adds no
        // second log line.
        GameLog(m_pContext, kFailedMissing, kExternalParams);
        return FailStep(nullptr, kExternalParams);
    }
    return ERR_OK;
}

// Font sizes are reference units scaled by the font ratio.
Result CKestruneWorld::LoadStepFont(u32) {
    WorldContext* ctx = m_pContext;
    GameData* data = GetGameData();
    const GameParams game{ctx->m_pParamsGame};
    const f32 fontRatio = data->m_fFontRatio;
    // Each size defaults to 30 before the font ratio is applied, so with a ratio of 0.853 a
    // missing key gives about 25.6.
    auto fontSize = [&](const char16_t* key) { return game.Float(u"MAIN_FONT", key, 30.0f) * fontRatio; };
    // The popup border follows the X ratio rather than the font ratio. The default of 100 at an X
    // ratio of 0.78125 gives 78, and the clamp keeps the result within u16.
    m_nPopupTextBorder = static_cast<u16>(std::clamp<f32>(
        std::trunc(static_cast<f32>(game.Int(u"MAIN_FONT", u"POPUP_TEXT_SIZE_BORDER", 100)) * data->m_fScreenRatioX),
        0.0f, 65535.0f));
    // Each text style carries a width, a height and a colour; both styles start opaque white.
    m_MenuTextStyle = {fontSize(u"MENU_FONT_SIZE_WIDTH"), fontSize(u"MENU_FONT_SIZE_HEIGHT"), 0xFFFFFFFFu};
    m_GameTextStyle = {fontSize(u"GAME_FONT_SIZE_WIDTH"), fontSize(u"GAME_FONT_SIZE_HEIGHT"), 0xFFFFFFFFu};
    data->m_fTimerFontWidth = fontSize(u"TIMER_FONT_SIZE_WIDTH");
    data->m_fTimerFontHeight = fontSize(u"TIMER_FONT_SIZE_HEIGHT");
    data->m_fToolbarFontWidth = fontSize(u"TOOLBAR_FONT_SIZE_WIDTH");
    data->m_fToolbarFontHeight = fontSize(u"TOOLBAR_FONT_SIZE_HEIGHT");
    data->m_fMoreGamesFontWidth = fontSize(u"MOREGAMES_FONT_SIZE_WIDTH");
    data->m_fMoreGamesFontHeight = fontSize(u"MOREGAMES_FONT_SIZE_HEIGHT");
    data->m_nMoreGamesFontColor = 0xFFFF9600u;
    data->m_fLegalsFontWidth = fontSize(u"LEGALS_FONT_SIZE_WIDTH");
    data->m_fLegalsFontHeight = fontSize(u"LEGALS_FONT_SIZE_HEIGHT");
    data->m_nLegalsFontColor = 0xFFFFFFFFu;
    data->m_nLegalsLinkColor = 0xFFFF9600u;
    // The font's shift compares the virtual size with the design size scaled by the font ratio.
    // With a virtual size of 1024x768 and a font ratio of about 0.853, the scaled design is
    // 873x655. Both round up to 1024, as the virtual size does, so the shift is 0.
    data->m_nFontReduceShift =
        ComputeReduceShift(ctx->m_nVirtualWidth, ctx->m_nVirtualHeight, DesignSize(data->m_fVirtualWidth * fontRatio),
                           DesignSize(data->m_fVirtualHeight * fontRatio));
    // The context's texture shift applies only while the font loads. It goes back to 0 before the
    // result is checked, so a failed font does not leave later textures reduced.
    ctx->m_nTextureReduceShift = data->m_nFontReduceShift;
    const Result font = LoadFont(m_bForceCharsetFont);
    ctx->m_nTextureReduceShift = 0;
    // Unless LoadFont wrote its own text, the box reads Missing file: MAIN_FONT.
    if (Failed(font)) return FailStep(u"LoadFont", u"MAIN_FONT");
    return ERR_OK;
}

// Runs only with an audio engine and a sounds manager. The volume is applied again so the newly
// loaded sounds take it.
Result CKestruneWorld::LoadStepRawSounds(u32) {
    if (Failed(m_pSoundsManager->OnRawSounds(STRINGS_FOLDER))) return FailStep(u"OnRawSounds", SOUNDS_FILE_NAME);
    m_pSoundsManager->SetVolume(m_fSoundVolume);
    return ERR_OK;
}

// Writes its own text instead of using FailStep. Whatever the manager wrote is replaced, and no
// step line is logged.
Result CKestruneWorld::LoadStepMusic(u32) {
    if (Failed(LoadMusicManager())) {
        StringCopy(m_pContext->m_szLastError, kMissingMusic);
        return ERR_FAIL;
    }
    m_pMusicManager->SetVolume(m_fMusicVolume, kStopSilentMusic);
    return ERR_OK;
}

// Where the display has no ramp the game goes on at the desktop's brightness.
Result CKestruneWorld::LoadStepBrightness(u32) {
    if (Failed(LoadBrightnessManager())) return FailStep(u"LoadBrightnessManager", nullptr);
    // BRIGHTNESS_KEEP means no brightness is stored, so the external parameters supply it. This
    // line reads m_pExternalParam without a null test, relying on the external parameters loaded
    // earlier.
    if (m_nBrightness == BRIGHTNESS_KEEP) {
        const i32 brightness = m_pExternalParam->GetInt(u"BRIGHTNESS", u"DEFAULT_BRIGHTNESS", BRIGHTNESS_DEFAULT);
        // A value outside 0..255 must not wrap to 0xFFFF ("keep") or past the clamp.
        m_nBrightness = static_cast<u16>(std::clamp<i32>(brightness, 0, BRIGHTNESS_MAX));
    }
    m_pBrightnessManager->SetBrightness(m_nBrightness);
    return ERR_OK;
}

Result CKestruneWorld::LoadStepPartners(u32) {
    // The result is ignored, so the partners file never stops the load.
    OnLoadPartners();
    return ERR_OK;
}

Result CKestruneWorld::LoadStepStrings(u32) {
    if (Failed(LoadStringsManager())) return FailStep(u"LoadStringsManager", nullptr);
    // A stored language overrides the manager's own choice before the symbols and the language are
    // probed.
    if (m_nLanguage != LANGUAGE_NONE) m_pStringsManager->m_nLanguage = m_nLanguage;
    // The calls run in order and stop at the first failure. A failure in any of them gives Missing
    // file with the strings folder.
    if (Failed(m_pStringsManager->OnRawSymbols(m_nFontType, STRINGS_FOLDER)) ||
        Failed(m_pStringsManager->IsNoLineStartChar(m_nFontType)) ||
        Failed(m_pStringsManager->ProbeLanguage(m_nFontType, STRINGS_FOLDER, false)) ||
        Failed(LoadStringsFolder(LANGUAGE_NONE))) {
        return FailStep(u"LoadStringsManager", STRINGS_FOLDER);
    }
    return ERR_OK;
}

Result CKestruneWorld::LoadStepBackgroundSizes(u32) {
    GameData* data = GetGameData();
    const GameParams game{m_pContext->m_pParamsGame};
    // By default, a 1024x1024 background object is drawn from a 1024x768 texture. LoadStepMainMenu
    // fits the texture size to the screen to get the default zoom.
    data->m_fBackgroundObjectWidth = game.Float(u"CAMERA", u"BACKGROUND_OBJECT_WIDTH", 1024.0f);
    data->m_fBackgroundObjectHeight = game.Float(u"CAMERA", u"BACKGROUND_OBJECT_HEIGHT", 1024.0f);
    data->m_fBackgroundTextureWidth = game.Float(u"CAMERA", u"BACKGROUND_TEXTURE_WIDTH", 1024.0f);
    data->m_fBackgroundTextureHeight = game.Float(u"CAMERA", u"BACKGROUND_TEXTURE_HEIGHT", 768.0f);
    return ERR_OK;
}

// The intro logos' names, then the background that shows them.
Result CKestruneWorld::LoadStepBackground(u32) {
    WorldContext* ctx = m_pContext;
    GameData* data = GetGameData();
    CParameters* params = ctx->m_pParamsGame;
    // Each logo's key has a three-digit number starting at 001 and the platform's upper-case name.
    // A missing key, or missing parameters, leave the name empty, and UpdateLogo reads an empty
    // name as no logo. A leading * is stripped from the stored name.
    for (u32 i = 0; i < LOGO_COUNT; ++i) {
        char16_t key[64];
        char16_t name[LOGO_NAME_UNITS];
        FormatString(key, u"LOGO_TEXTURE_%03d_%s", static_cast<i32>(i + 1), PlatformUpperName(m_nPlatform));
        name[0] = 0;
        if (params) params->GetString(u"LOGOS_INTRO", key, u"", name, LOGO_NAME_UNITS);
        StringCopy(data->m_aLogoNames[i], name[0] == u'*' ? name + 1 : name);
    }
    // Any background from an earlier load is released first; the result of that release is not
    // checked.
    ReleaseAndDelete(m_pBackground);
    m_pBackground.reset(new (std::nothrow) CBackground(ctx));
    if (!m_pBackground || Failed(m_pBackground->Init())) return FailStep(u"CBackground", nullptr);
    // The state starts at the logo the background reports as current. With no logo left (an index
    // of LOGO_COUNT or more), it goes straight to the fade to the menu. The addition relies on the
    // four logo states following each other in the enum.
    m_nGameState = GameState::GAME_STATE_FADE_TO_MENU;
    m_nPendingGameState = GameState::GAME_STATE_NONE;
    if (m_pBackground->m_nCurrentLogo < LOGO_COUNT) {
        m_nGameState = static_cast<GameState>(static_cast<u32>(GameState::GAME_STATE_LOGO_1) +
                                              m_pBackground->m_nCurrentLogo);
    }
    return ERR_OK;
}

// The menu dialog file: frame border, click sound and the commons table.
Result CKestruneWorld::LoadStepMenus(u32) {
    // The dialog is created and filled from its raw file here. Its Init runs in a later step, once
    // the overlays exist.
    m_pMenuDialog.reset(new (std::nothrow) CMenus(m_pContext));
    if (!m_pMenuDialog) return FailStep(u"CMenus", nullptr);
    // A read failure keeps ReadRawFile's own text and logs no step line from FailStep.
    return ReadRawFile(u"%s_menu_dialog.raw", [this](CStream* s) { return m_pMenuDialog->ReadFromStream(s); });
}

Result CKestruneWorld::LoadStepWebScoring(u32) {
    m_pWebScoring.reset(new (std::nothrow) CWebScoring(m_pContext));
    if (!m_pWebScoring || Failed(m_pWebScoring->Init())) return FailStep(u"CWebScoring", nullptr);
    return ERR_OK;
}

// The web and social keys are read with or without a client.
Result CKestruneWorld::LoadStepWebKeys(u32) {
    GameData* data = GetGameData();
    CParameters* external = m_pExternalParam;
    // These keys are read whether or not web scoring was created. A missing version reads as 0 and
    // a missing address as an empty string.
    data->m_nDataVersion = static_cast<u32>(external->GetInt(u"WEB_SCORING", u"NORMAL_MODE_VERSION", 0));
    external->GetString(u"WEB_SCORING", u"MAIN_WEB_SITE_URL", u"", data->m_szMainWebSiteUrl, GAME_DATA_PATH_UNITS);
    external->GetString(u"WEB_SCORING", u"WEB_SCORING_SERVER_URL", u"", data->m_szWebScoringServerUrl,
                        GAME_DATA_PATH_UNITS);
    data->m_bFacebookEnabled = external->GetBool(u"FACEBOOK", u"ENABLE_FACEBOOK", false) ? 1 : 0;
    external->GetString(u"FACEBOOK", u"FACEBOOK_URL", u"", data->m_szFacebookUrl, GAME_DATA_PATH_UNITS);
    data->m_bTwitterEnabled = external->GetBool(u"TWITTER", u"ENABLE_TWITTER", false) ? 1 : 0;
    external->GetString(u"TWITTER", u"TWITTER_URL", u"", data->m_szTwitterUrl, GAME_DATA_PATH_UNITS);
    return ERR_OK;
}

Result CKestruneWorld::LoadStepParameterCache(u32) {
    // The cache is read before the check below, so a bad particle index still leaves the other
    // values set.
    ReadParameterCache();
    const i32 particule = GameParams{m_pContext->m_pParamsGame}.Int(u"MINI_GAMES", u"ON_BUTTON_PARTICULE_INDEX", 0);
    // The key counts from 1 to 4 and is stored counting from 0, so a value of 3 keeps 2. The
    // default of 0 lies outside the range, so the key must be present or the load stops with this
    // text.
    if (particule < 1 || particule > 4) {
        GameLog(m_pContext, u"# CKestruneWorld::Load error ON_BUTTON_PARTICULE_INDEX invalid index !!!\n");
        FormatString(m_pContext->m_szLastError,
                     u"Invalid parameter: MINI_GAMES ON_BUTTON_PARTICULE_INDEX = %d (1 to 4)", particule);
        return ERR_FAIL;
    }
    GetGameData()->m_nOnButtonParticuleIndex = static_cast<u8>(particule - 1);
    return ERR_OK;
}

Result CKestruneWorld::LoadStepMoreGames(u32) {
    // The result is not checked. Without the file, the more-games screen stays disabled.
    GetParametersMoreGames();
    GetGameData()->m_nTextAlignFlags = kTextAlignFlags;
    return ERR_OK;
}

Result CKestruneWorld::LoadStepToolbar(u32) {
    m_pToolbar.reset(new (std::nothrow) CToolbar(m_pContext));
    if (!m_pToolbar || Failed(m_pToolbar->Init())) return FailStep(u"CToolbar", nullptr);
    return ERR_OK;
}

Result CKestruneWorld::LoadStepBorders(u32) {
    m_pBorders.reset(new (std::nothrow) CBorders(m_pContext));
    if (!m_pBorders || Failed(m_pBorders->Init())) return FailStep(u"CBorders", nullptr);
    return ERR_OK;
}

// The hint and the stars each read their sound index before their Init.
Result CKestruneWorld::LoadStepHint(u32) {
    m_pHint.reset(new (std::nothrow) CHint(m_pContext));
    if (!m_pHint) return FailStep(u"CHint", nullptr);
    // The sound index is read from the raw file before Init. A read failure keeps ReadRawFile's
    // text and logs no step line.
    if (Failed(ReadRawFile(u"%s_menu_hint.raw", [this](CStream* s) { return m_pHint->ReadSoundIndex(s); }))) {
        return ERR_FAIL;
    }
    if (Failed(m_pHint->Init())) return FailStep(u"CHint", nullptr);
    return ERR_OK;
}

Result CKestruneWorld::LoadStepStars(u32) {
    m_pStars.reset(new (std::nothrow) CStars(m_pContext));
    if (!m_pStars) return FailStep(u"CStars", nullptr);
    if (Failed(ReadRawFile(u"%s_menu_stars.raw", [this](CStream* s) { return m_pStars->ReadSoundIndex(s); }))) {
        return ERR_FAIL;
    }
    if (Failed(m_pStars->Init())) return FailStep(u"CStars", nullptr);
    return ERR_OK;
}

Result CKestruneWorld::LoadStepParticules(u32) {
    m_pParticules.reset(new (std::nothrow) CParticules(m_pContext));
    if (!m_pParticules) return FailStep(u"CParticules", nullptr);
    // Text particles are drawn by calling back into this world, which passes itself as the user
    // pointer.
    m_pParticules->SetDrawTextCallback(&CKestruneWorld::DrawParticuleText);
    m_pParticules->SetDrawTextUser(this);
    m_pParticules->SetKindMask(kParticuleKindMask);
    // Four sizes shown whole, then the same four sizes as the four quarters of a sheet.
    ParticuleSpriteEntry sprites[PARTICULE_SPRITE_COUNT];
    const f32 sizes[4] = {15.0f, 20.0f, 25.0f, 100.0f};
    // Entries 0 to 3 hold the four sizes whole. Each size then takes four more entries, one per
    // quarter layout from 1 to 4. Size 25 (s=2) in quarter 3 lands at 4+8+2=14, and the last entry
    // used is 19.
    for (u32 i = 0; i < 4; ++i) sprites[i] = {sizes[i], 0};
    for (u32 s = 0; s < 4; ++s) {
        for (u32 layout = 1; layout <= 4; ++layout) sprites[4 + s * 4 + (layout - 1)] = {sizes[s], layout};
    }
    // The spangle switch sets a bit that no texture reads.
    const GameParams game{m_pContext->m_pParamsGame};
    // All three blend switches default to on.
    const u32 blendMask =
        (game.Bool(u"PARTICULES", u"BLEND_ONE_ON_STARS", true) ? PARTICULE_BLEND_ONE_ON_STARS : 0) |
        (game.Bool(u"PARTICULES", u"BLEND_ONE_ON_SPANGLE", true) ? PARTICULE_BLEND_ONE_ON_SPANGLE : 0) |
        (game.Bool(u"PARTICULES", u"BLEND_ONE_ON_PULSE", true) ? PARTICULE_BLEND_ONE_ON_PULSE : 0);
    if (Failed(m_pParticules->Load(sprites, blendMask))) return FailStep(u"CParticules", nullptr);
    return ERR_OK;
}

Result CKestruneWorld::LoadStepFlashlight(u32) {
    m_pFlashlight.reset(new (std::nothrow) CFlashlight(m_pContext));
    if (!m_pFlashlight || Failed(m_pFlashlight->Init())) return FailStep(u"CFlashlight", nullptr);
    return ERR_OK;
}

Result CKestruneWorld::LoadStepBubbleText(u32) {
    m_pBubbleText.reset(new (std::nothrow) CBubbleText(m_pContext));
    if (!m_pBubbleText || Failed(m_pBubbleText->Init())) return FailStep(u"CBubbleText", nullptr);
    return ERR_OK;
}

Result CKestruneWorld::LoadStepTouchScreen(u32) {
    m_pTouchScreen.reset(new (std::nothrow) CTouchScreen(m_pContext));
    if (!m_pTouchScreen) return FailStep(u"CTouchScreen", nullptr);
    const GameParams game{m_pContext->m_pParamsGame};
    auto colour = [&](const char16_t* key, i32 def) {
        // Each channel is cut to its low byte, so 300 reads as 44. The defaults build 0xFFFFFF00:
        // opaque, with full red and green and no blue.
        return static_cast<u32>(game.Int(u"TOUCH_SCREEN", key, def)) & 0xFFu;
    };
    const u32 touchColour = colour(u"TOUCH_COLOR_A", 255) << 24 | colour(u"TOUCH_COLOR_R", 255) << 16 |
                            colour(u"TOUCH_COLOR_G", 255) << 8 | colour(u"TOUCH_COLOR_B", 0);
    // Create receives half of TOUCH_WIDTH (16 with the default of 32), the colour, and the section
    // and key of the texture file name. Any result other than ERR_OK fails the step.
    if (m_pTouchScreen->Create(game.Float(u"TOUCH_SCREEN", u"TOUCH_WIDTH", 32.0f) * 0.5f, touchColour,
                               u"TOUCH_SCREEN", u"TOUCH_TEXTURE_FILE_NAME") != ERR_OK) {
        return FailStep(u"CTouchScreen", nullptr);
    }
    return ERR_OK;
}

// Part 0: the view's inertia, 1: the credits'.
Result CKestruneWorld::LoadStepInertia(u32 part) {
    const struct {
        std::unique_ptr<CInertiaPosition>* inertia;
        const char16_t* name;
        const char16_t* object;
    } inertias[] = {
        {&m_pInertiaPos, u"pos", u"CInertiaPosition"},
        {&m_pInertiaCredits, u"credits", u"CInertiaPosition credits"},
    };
    // Only parts 0 and 1 are listed in the step table. Each builds its own object, named pos or
    // credits.
    std::unique_ptr<CInertiaPosition>& inertia = *inertias[part].inertia;
    inertia.reset(new (std::nothrow) CInertiaPosition(m_pContext, inertias[part].name));
    if (!inertia || Failed(inertia->Init())) return FailStep(inertias[part].object, nullptr);
    return ERR_OK;
}

// Part 0: the intro scene, 1: the outro.
Result CKestruneWorld::LoadStepMenuScene(u32 part) {
    const struct {
        std::unique_ptr<CScreenLayeredMenu>* scene;
        const char16_t* object;
        const char16_t* file;
    } scenes[] = {
        {&m_pMenuIntro, u"CScreenLayeredMenu intro", u"%s_menu_0.raw"},
        {&m_pMenuOutro, u"CScreenLayeredMenu outro", u"%s_menu_1.raw"},
    };
    std::unique_ptr<CScreenLayeredMenu>& scene = *scenes[part].scene;
    // The scene gets its part number and is initialized, then reads its release data from
    // _menu_0.raw or _menu_1.raw. The lambda holds by reference the unique_ptr, which lives in
    // this world.
    scene.reset(new (std::nothrow) CScreenLayeredMenu(m_pContext, part));
    if (!scene || Failed(scene->Init())) return FailStep(scenes[part].object, nullptr);
    return ReadRawFile(scenes[part].file, [&scene](CStream* s) { return scene->ReadReleaseData(s); });
}

Result CKestruneWorld::LoadStepMenuDialog(u32) {
    // Initializes the dialog created and filled in LoadStepMenus; its log name here is
    // CMenuDialog.
    if (Failed(m_pMenuDialog->Init())) return FailStep(u"CMenuDialog", nullptr);
    return ERR_OK;
}

// Part 0 to 3: the objectif, waiting, ingame and tuto popups.
Result CKestruneWorld::LoadStepPopup(u32 part) {
    const struct {
        std::unique_ptr<CPopupText>* popup;
        const char16_t* name;
        const char16_t* object;  // the objectif popup's failure has no line
    } popups[] = {
        {&m_pPopupObjectif, u"objectif", nullptr},
        {&m_pPopupWaiting, u"waiting", u"CPopupText waiting"},
        {&m_pPopupIngame, u"ingame", u"CPopupText ingame"},
        {&m_pPopupTuto, u"tuto", u"CPopupText tuto"},
    };
    std::unique_ptr<CPopupText>& popup = *popups[part].popup;
    popup.reset(new (std::nothrow) CPopupText(m_pContext, popups[part].name));
    // Each popup is created with the game text style set in the font step.
    if (!popup || Failed(popup->Create(m_GameTextStyle))) return FailStep(popups[part].object, nullptr);
    return ERR_OK;
}

Result CKestruneWorld::LoadStepPrepareGame(u32) {
    if (Failed(OnPrepareGame(0))) return FailStep(u"OnPrepareGame", nullptr);
    return ERR_OK;
}

// The levels' numbers in the keys count from 1.
Result CKestruneWorld::LoadStepUniqueId(u32) {
    GameData* data = GetGameData();
    // The identifier is the application name from GetAppNameA, and that call's return value is
    // kept as the length.
    data->m_nUniqueIdLength = GetAppNameA(data->m_szUniqueId, GAME_DATA_PATH_UNITS);
    // Time-attack keys are read only when the parameter cache enabled time attack and the external
    // parameters exist. Even then, only levels that are ScreenLayeredLevelZub screens read them.
    if (data->m_bTimeAttackEnabled && m_pExternalParam) {
        for (u32 i = 0; i < m_ppLevels.size(); ++i) {
            if (auto* zub = dynamic_cast<ScreenLayeredLevelZub*>(m_ppLevels[i].get())) {
                zub->ReadTimeAttackKeys(m_pExternalParam, i + 1);
            }
        }
    }
    data->m_abFlags[GAME_DATA_HAS_BONUS_LEVELS] = CMoreBonus::HasBonusLevels(m_pContext) ? 1 : 0;
    return ERR_OK;
}

// Every time starts as "no time"; a slot without a readable file stays blank.
Result CKestruneWorld::LoadStepProfiles(u32) {
    GameData* data = GetGameData();
    for (u32 slot = 0; slot < PROFILE_COUNT; ++slot) {
        // Each slot gets one time per level, or a single entry when there are no levels, so the
        // record's pointer is never null.
        m_apLevelTimes[slot].reset(new (std::nothrow) PlayTime[m_nLevelCount ? m_nLevelCount : 1]);
        if (!m_apLevelTimes[slot]) return FailStep(u"OnLoadProfile", nullptr);
        std::fill_n(m_apLevelTimes[slot].get(), m_nLevelCount ? m_nLevelCount : 1, PlayTimeNone());
        ProfileRecord& record = data->m_aProfiles[slot];
        // The record points into the owned array, and ReleaseObjects clears this pointer before it
        // frees the array.
        record.m_pLevelTimes = m_apLevelTimes[slot].get();
        record.m_tPlayTime = PlayTimeNone();
        record.m_tBestTime = PlayTimeNone();
        OnLoadProfile(slot, false);
    }
    return ERR_OK;
}

// The main menu opens (its result does not matter) and the view takes its default zoom.
Result CKestruneWorld::LoadStepMainMenu(u32) {
    GameData* data = GetGameData();
    m_pMenuDialog->OpenDialog(0, 0);
    const f32 fit = GetFitRatio(data->m_fBackgroundTextureWidth, data->m_fBackgroundTextureHeight, false, false);
    const f32 maxZoom = GameParams{m_pContext->m_pParamsGame}.Float(u"CAMERA", u"MAX_ZOOM_REF_RATIO", 1.0f);
    // The default zoom is the larger of the inverse fit ratio and MAX_ZOOM_REF_RATIO. A fit of 0.8
    // gives 1.25, which beats the default of 1.0; a fit of 0 or less counts as 1.
    data->m_fDefaultZoomRatio = std::max(fit > 0.0f ? 1.0f / fit : 1.0f, maxZoom);
    // A load that gets this far leaves no error text behind.
    m_pContext->m_szLastError[0] = 0;
    return ERR_OK;
}

// Resets the play mode, every profile record and the element and parameter counts, then caches
// values from the game and external parameters. It runs inside LoadStepParameterCache, so
// LoadStepProfiles fills the cleared profile records again.
void CKestruneWorld::ReadParameterCache() {
    WorldContext* ctx = m_pContext;
    GameData* data = GetGameData();
    CParameters* params = ctx->m_pParamsGame;
    const GameParams game{params};
    data->m_nPlayMode = PLAY_MODE_NONE;
    for (ProfileRecord& record : data->m_aProfiles) record = ProfileRecord{};
    data->m_nElementCount = 0;
    data->m_nParamCount = 0;
    m_fAutoCenterSpeed = game.Float(u"CAMERA", u"AUTO_CENTER_SPEED", 0.005f);
    // Legals are on only when the game parameters exist and enable them.
    data->m_bLegalsEnabled = params && params->GetBool(u"LEGALS", u"ENABLE_LEGALS", false) ? 1 : 0;
    // Text borders are truncated and held within u16, so a border of 70000 reads as 65535 and a
    // negative one as 0.
    data->m_nQuizzQuestionTextBorder = static_cast<u16>(
        std::clamp(std::trunc(game.Float(u"QUIZZ", u"QUIZZ_QUESTION_TEXT_BORDER", 50.0f)), 0.0f, 65535.0f));
    data->m_nQuizzAnswersTextBorder = static_cast<u16>(
        std::clamp(std::trunc(game.Float(u"QUIZZ", u"QUIZZ_ANSWERS_TEXT_BORDER", 25.0f)), 0.0f, 65535.0f));
    data->m_fObjectsFadeOutSpeed = game.Float(u"TOOLBAR", u"OBJECTS_FADE_OUT_SPEED", 0.05f);
    data->m_fStarsFadeInSpeed = game.Float(u"STARS", u"STARS_FADE_IN_SPEED", 0.01f);
    // Kept whole: a value of 256 seconds or more must not wrap.
    data->m_nAddSecondsPerStar =
        static_cast<u32>(std::max(0, game.Int(u"STARS", u"ADD_SECONDS_PER_STAR_IN_TIMED_MODE", 5)));
    // The abuse times are whole seconds, so 2.7 reads as 2.
    data->m_fAbuseSecondsShowed = std::trunc(game.Float(u"ABUSE", u"ABUSE_SECONDS_SHOWED", 2.0f));
    data->m_fAbusingUnderSeconds = std::trunc(game.Float(u"ABUSE", u"IS_ABUSING_UNDER_SECONDS", 2.0f));
    const i32 overClick = game.Int(u"ABUSE", u"ABUSE_OVER_CLICK", 2);
    // The over-click count is held between 2 and 255, so a value of 1 still reads as 2.
    data->m_nAbuseOverClick = static_cast<u8>(std::clamp(overClick, 2, 255));
    // The misclick window starts full, at the abuse threshold in frames; Update refills it up to
    // the same limit.
    m_fMisclickWindow = data->m_fAbusingUnderSeconds * GAME_FRAMES_PER_SECOND;
    // Only whole minutes count: a SOLVE_CHARGE_MINUTES of 1.5 gives 1800 frames, and the skip
    // default of 3 gives 5400.
    data->m_fSolveChargeFrames = std::trunc(game.Float(u"MINI_GAMES", u"SOLVE_CHARGE_MINUTES", 1.0f)) * kFramesPerMinute;
    data->m_fSkipChargeFrames = std::trunc(game.Float(u"MINI_GAMES", u"SKIP_CHARGE_MINUTES", 3.0f)) * kFramesPerMinute;
    CParameters* external = m_pExternalParam;
    data->m_bTimeAttackEnabled = external->GetBool(u"TIME_ATTACK", u"ENABLE_TIME_ATTACK", false) ? 1 : 0;
    // Each time-attack value defaults to 10 seconds, and a negative value reads as 0.
    auto seconds = [external](const char16_t* key) {
        return static_cast<u32>(std::max(0, external->GetInt(u"TIME_ATTACK", key, 10)));
    };
    data->m_nSecondsPerExtraObject = seconds(u"SECONDS_PER_EXTRA_OBJECT");
    data->m_nSecondsPerHiddenObject = seconds(u"SECONDS_PER_HIDDEN_OBJECT");
    data->m_nSecondsPerCollectionObject = seconds(u"SECONDS_PER_COLLECTION_OBJECT");
    data->m_nSecondsPerBonusObject = seconds(u"SECONDS_PER_BONUS_OBJECT");
}

Result CKestruneWorld::GetParametersMoreGames() {
    GameData* data = GetGameData();
    // The GameData pointer is cleared before the owner is replaced, so it never points at
    // parameters freed by the assignment.
    data->m_pMoreGamesParams = nullptr;
    m_pMoreGamesParams = OpenPackParameters(*this, kMoreGamesParams);
    data->m_pMoreGamesParams = m_pMoreGamesParams.get();
    // More games is enabled only when the file was found and its ENABLE_MORE_GAMES key is set.
    data->m_abFlags[GAME_DATA_MORE_GAMES_ENABLED] =
        m_pMoreGamesParams && m_pMoreGamesParams->GetBool(u"MORE_GAMES", u"ENABLE_MORE_GAMES", false) ? 1 : 0;
    return ERR_OK;
}

// Only shows that the file can be opened; nothing is kept.
Result CKestruneWorld::OnLoadPartners() {
    OpenPackParameters(*this, kPartnersParams);
    return ERR_OK;
}

Result CKestruneWorld::LoadStringsFolder(u32 language) {
    // Fails at once when there is no strings manager or when the language's strings cannot be
    // read.
    if (!m_pStringsManager ||
        Failed(m_pStringsManager->OnRawLanguage(m_nFontType, STRINGS_FOLDER, language, false))) {
        return ERR_FAIL;
    }
    // The charset font keeps the pages of the language's script only.
    if (m_nFontType == FONT_TYPE_CHARSET && Failed(LoadFontLanguage(m_pStringsManager->m_nLanguage))) {
        return ERR_FAIL;
    }
    // Only a chosen language notifies the shell and rebuilds the texts on screen; with
    // LANGUAGE_NONE nothing is refreshed.
    if (m_pStringsManager->m_nLanguage != LANGUAGE_NONE) {
        m_pfnEventCallback(kEventStringsLoaded, reinterpret_cast<uintptr_t>(m_pContext->m_hWnd));
        RefreshTexts();
    }
    return ERR_OK;
}

// What already shows a text was built from the previous tables; each object
// that exists builds it again. At the start of the load none exists yet.
void CKestruneWorld::RefreshTexts() {
    // A dialog index below 0 means no dialog is open. An open dialog is opened again with the same
    // index, which rebuilds its text.
    if (m_pMenuDialog && m_pMenuDialog->m_nDialog >= 0) m_pMenuDialog->OpenDialog(m_pMenuDialog->m_nDialog, 0);
    if (m_pToolbar) m_pToolbar->LayoutAllItems();
    // Scene models carry localized pictures.
    for (ScreenLayeredBase* screen : {static_cast<ScreenLayeredBase*>(m_pMenuScene),
                                      static_cast<ScreenLayeredBase*>(m_pLabels.get())}) {
        // Only a loaded model is swapped. Unloading and then loading it picks up the new
        // language's pictures.
        if (screen && screen->m_bModelLoaded) {
            screen->UnloadReleaseModel();
            screen->LoadReleaseModel();
        }
    }
    // Outside developer mode a popup keeps the text it opened with.
    if (!GetGameData()->m_abFlags[GAME_DATA_DEVELOPER]) return;
    // Each popup that exists takes the new text at once, with a null argument passed to each.
    for (const auto* popup : {&m_pPopupObjectif, &m_pPopupWaiting, &m_pPopupIngame, &m_pPopupTuto}) {
        if (*popup) (*popup)->HotReloadText(nullptr);
    }
    if (m_pMoreGames) m_pMoreGames->ReloadText();
}

Result CKestruneWorld::UnloadWorld() {
    // A load that did not complete leaves the player's files as they are.
    if (m_bLoadCompleted) {
        // What the quit saved a moment ago and is still the same is not
        // written again: a save that failed there would be reported twice.
        const std::optional<QuitSave>& quit = m_QuitSave;
        // Options are saved unless the quit already saved them and their bytes have not changed
        // since.
        if (!quit || OptionsBytes() != quit->m_Options) SaveOptions();
        // Closing the game keeps the game in play, as leaving it for the menu does.
        const u32 slot = GetGameData()->m_nCurrentProfile;
        // The current profile is saved only while a game is in play and a menu dialog exists. It
        // is skipped when the quit already saved this same slot with the same bytes.
        if (m_pMenuDialog && GetGameData()->m_nPlayMode != PLAY_MODE_NONE &&
            !(quit && quit->m_Profile && quit->m_nSlot == slot && ProfileBytes(slot) == *quit->m_Profile)) {
            AutoSaveProfile(slot);
        }
    }
    // The quit's record is dropped and the load is marked incomplete before anything is released,
    // so a second call saves nothing.
    m_QuitSave.reset();
    m_bLoadCompleted = false;
    Result result = ERR_OK;
    // keep records the first failure while the rest are still released; the result is ERR_FAIL if
    // any release failed.
    auto keep = [&result](Result r) {
        if (Failed(r) && !Failed(result)) result = ERR_FAIL;
    };
    keep(ReleaseAndDelete(m_pHint));
    keep(ReleaseAndDelete(m_pStars));
    keep(ReleaseAndDelete(m_pToolbar));
    keep(ReleaseAndDelete(m_pBorders));
    keep(ReleaseAndDelete(m_pBackground));
    keep(ReleaseAndDelete(m_pParticules));
    keep(ReleaseAndDelete(m_pFlashlight));
    keep(ReleaseAndDelete(m_pBubbleText));
    keep(ReleaseAndDelete(m_pTouchScreen));
    keep(ReleaseAndDelete(m_pMoreGames));
    keep(ReleaseAndDelete(m_pMoreBonus));
    keep(ReleaseAndDelete(m_pInertiaPos));
    keep(ReleaseAndDelete(m_pWebScoring));
    keep(ReleaseAndDelete(m_pInertiaCredits));
    m_pMenuScene = nullptr;
    keep(ReleaseAndDelete(m_pMenuIntro));
    keep(ReleaseAndDelete(m_pMenuOutro));
    keep(ReleaseAndDelete(m_pMenuDialog));
    // -1 marks no current level, just as -1 marks no requested level in Update.
    m_nCurrentLevel = -1;
    // A popup that fails its release does not keep the rest from going.
    keep(ReleaseAndDelete(m_pPopupObjectif));
    keep(ReleaseAndDelete(m_pPopupWaiting));
    keep(ReleaseAndDelete(m_pPopupIngame));
    keep(ReleaseAndDelete(m_pPopupTuto));
    // Each level and tooltip screen is released, then the lists are emptied and their counts set
    // to zero.
    for (auto* screens : {&m_ppLevels, &m_ppTooltips}) {
        for (std::unique_ptr<ScreenLayeredBase>& screen : *screens) keep(ReleaseAndDelete(screen));
        screens->clear();
    }
    m_nLevelCount = 0;
    m_nTooltipCount = 0;
    keep(ReleaseAndDelete(m_pLabels));
    keep(ReleaseAndDelete(m_pTimer));
    // ReleaseObjects then frees what is left without calling Release: the level times, the
    // more-games parameters, the legals and the credits buffer.
    ReleaseObjects();
    return result;
}

Result CKestruneWorld::Unload() {
    // Both unloads always run, even when the first one fails, and either failure makes the result
    // ERR_FAIL.
    const Result world = UnloadWorld();
    const Result managed = CManagedWorld::Unload();
    return Failed(world) || Failed(managed) ? ERR_FAIL : ERR_OK;
}

Result CKestruneWorld::OnMessage(const WorldMessage& message) {
    // The managed world sees every message first, and a failure there stops the game's own
    // handling.
    if (Failed(CManagedWorld::OnMessage(message))) return ERR_FAIL;
    if (message.m_nMessage != WM_KEYDOWN) return ERR_OK;
    const u32 key = static_cast<u32>(message.m_wParam);
    // A key that OnMoreEscape takes does not reach the developer keys.
    if (!OnMoreEscape(key)) OnDeveloperKey(key);
    return ERR_OK;
}

// Every game text is drawn here: the text particles, the menus' and the popups' containers.
void CKestruneWorld::SetGameState(GameState state, bool deferred) {
    // The state changes at once when the call is not deferred, or when it is deferred but
    // developer mode is on and Control is held; the old state then becomes the previous state.
    // Otherwise the new state waits in m_nPendingGameState until Draw commits it.
    const bool immediate = !deferred || (GetGameData()->m_abFlags[GAME_DATA_DEVELOPER] && IsGameKeyDown(VK_CONTROL));
    if (immediate) {
        m_nPreviousGameState = m_nGameState;
        m_nGameState = state;
    } else {
        m_nPendingGameState = state;
    }
    // A click never carries into the next state.
    m_nLevelStatus = 0;
    m_nTooltipStatus = 0;
    m_pContext->m_aButtonPressed[0] = 0;
    m_pContext->m_aButtonReleased[0] = 0;
}

void CKestruneWorld::CommitPendingState() {
    // The state being left becomes the previous state, and the pending slot is emptied.
    m_nPreviousGameState = m_nGameState;
    m_nGameState = m_nPendingGameState;
    m_nPendingGameState = GameState::GAME_STATE_NONE;
    // The view follows the state at once (a mini-game's differs where the
    // toolbar does not show): what reads it before the next frame's update,
    // such as the pointer's first press in the new state, finds it.
    UpdateViewMatrices();
}

// Without a screenshot there is no fade to wait for, so the fade counts as done.
bool CKestruneWorld::FadeDone() const { return !m_pScreenshot || m_pScreenshot->m_fFade == 0.0f; }

void CKestruneWorld::RestartFrameTimer() {
    // The time and the messages of a loading frame do not reach the next one.
    if (m_pTimerFactor) m_pTimerFactor->Update();
    m_bIgnoreInput = 1;
}

Result CKestruneWorld::Update() {
    WorldContext* ctx = m_pContext;
    GameData* data = GetGameData();
    // U1. Without focus the game freezes once the running fade has ended.
    if (!ctx->m_bHasFocus) {
        // Play pauses behind the in-game menu once per loss of focus.
        if (!m_bFocusLostHandled && m_nGameState == GameState::GAME_STATE_PLAYING) OpenInGameMenu();
        m_bFocusLostHandled = 1;
        // A running fade goes on to its end. After that, each frame only updates the timer and
        // returns.
        if (FadeDone()) {
            if (m_pTimerFactor) m_pTimerFactor->Update();
            return ERR_OK;
        }
    } else {
        m_bFocusLostHandled = 0;
    }
    // A drag's moves of the last frame reach its inertia as one.
    FlushDragMove();
    // U2.
    CManagedWorld::Update();
    // U3. The view's drag inertia runs in every state.
    StepViewInertia();
    // U4, U5.
    if (m_nGameState == GameState::GAME_STATE_PLAYING) StepPlayView();
    UpdateViewMatrices();
    // U6.
    const f32 ratio = static_cast<f32>(ctx->m_fFrameRatio);
    m_fMisclickWindow = std::min(m_fMisclickWindow + ratio, data->m_fAbusingUnderSeconds * GAME_FRAMES_PER_SECOND);
    // While the pointer is up, the hold time falls by 0.1 per frame ratio and stops at 0.
    if (!m_bPointerDown) m_fTouchHold = std::max(0.0f, m_fTouchHold - 0.1f * ratio);
    // U7.
    if (m_pScreenshot) m_pScreenshot->Update();
    if (m_pTouchScreen) m_pTouchScreen->Update();
    // The music fade follows the screenshot's fade speed, and runs only while a track plays or
    // fades in.
    if (m_pAudioEngine && m_pMusicManager && m_pScreenshot &&
        ((m_pMusicManager->m_pMusic && m_pMusicManager->m_pMusic->IsPlaying()) || m_pMusicManager->m_bFadingIn)) {
        m_pMusicManager->UpdateFade(m_pScreenshot->m_fFadeSpeed);
    }
    // U8.
    UpdateState();
    // U9. A requested level starts once no popup state or fade is in the way.
    const u32 state = static_cast<u32>(m_nGameState);
    // An m_nRequestedLevel of -1 means no level is requested. A requested level starts only when
    // no state is pending, the current state lies outside the LEVEL_START to POPUP_OBJECTIVE run
    // of the enum, and the fade is done. The start is deferred, so Draw commits it over a captured
    // frame.
    if (m_nRequestedLevel != -1 && m_nPendingGameState == GameState::GAME_STATE_NONE &&
        (state < static_cast<u32>(GameState::GAME_STATE_LEVEL_START) ||
         state > static_cast<u32>(GameState::GAME_STATE_POPUP_OBJECTIVE)) &&
        FadeDone()) {
        if (m_pBackground) m_pBackground->RandomizeLoading();
        SetGameState(GameState::GAME_STATE_LEVEL_START, true);
    }
    return ERR_OK;
}

// Steps the background's current logo on each frame of a logo state; without a background nothing
// happens.
void CKestruneWorld::UpdateLogo() {
    if (!m_pBackground) return;
    const u32 state = static_cast<u32>(m_nGameState);
    // The last logo ends in the fade to the menu.
    if (state == static_cast<u32>(GameState::GAME_STATE_LOGO_4)) {
        if (m_pBackground->StepLogo()) SetGameState(GameState::GAME_STATE_FADE_TO_MENU, true);
        return;
    }
    // Nothing changes until the current logo finishes.
    if (!m_pBackground->StepLogoAndRestart()) return;
    // The next logo that has a name; a splash for logo 1 counts as one.
    u32 next = static_cast<u32>(GameState::GAME_STATE_FADE_TO_MENU);
    // Logo 1 with a second splash always goes on to logo 2. Otherwise the later logos are searched
    // in order for one with a name, where each name is indexed by the state value minus one. From
    // logo 2, with logo 3 unnamed and logo 4 named, the next is logo 4; with none named, the next
    // is the fade to the menu.
    if (state == static_cast<u32>(GameState::GAME_STATE_LOGO_1) && m_pBackground->m_bSplash2) {
        next = static_cast<u32>(GameState::GAME_STATE_LOGO_2);
    } else {
        for (u32 k = state + 1; k <= static_cast<u32>(GameState::GAME_STATE_LOGO_4); ++k) {
            if (GetGameData()->m_aLogoNames[k - 1][0]) {
                next = k;
                break;
            }
        }
    }
    SetGameState(static_cast<GameState>(next), true);
}

void CKestruneWorld::UpdateState() {
    // Holds each state's logic for this frame; drawing happens in DrawState.
    switch (m_nGameState) {
    case GameState::GAME_STATE_LOGO_1:
    case GameState::GAME_STATE_LOGO_2:
    case GameState::GAME_STATE_LOGO_3:
    case GameState::GAME_STATE_LOGO_4:
        UpdateLogo();
        break;
    case GameState::GAME_STATE_FADE_TO_MENU:
    case GameState::GAME_STATE_GAME_END:
        // The menu's track takes over from whatever played.
        SwitchMusic();
        if (m_pAudioEngine && m_pSoundsManager && m_pScreenshot) {
            // During the fade to the menu, and at game end, sounds play at their set volume times
            // the fade, so they fade with the screen.
            m_pSoundsManager->ApplyVolume(m_pScreenshot->m_fFade * m_pSoundsManager->m_fVolume);
        }
        break;
    case GameState::GAME_STATE_INTRO:
        // When the slow zoom of the intro ends, the parallax and the pan are set and the state
        // moves to its fast part at once.
        if (m_pMenuScene && m_pMenuScene->StepTransitionSlow()) {
            UpdateParallax();
            SetScenePan();
            SetGameState(GameState::GAME_STATE_INTRO_END, false);
        }
        break;
    case GameState::GAME_STATE_INTRO_END:
        // Without a scene, the fast part counts as done.
        if (!m_pMenuScene || m_pMenuScene->StepTransitionFast()) SetGameState(GameState::GAME_STATE_MAIN_MENU, false);
        break;
    case GameState::GAME_STATE_MAIN_MENU:
        UpdateParallax();
        break;
    case GameState::GAME_STATE_CHANGE_LANGUAGE:
        SwitchMusic();
        break;
    case GameState::GAME_STATE_MORE_GAMES:
        UpdateParallax();
        if (m_pMoreGames) m_pMoreGames->Update();
        break;
    case GameState::GAME_STATE_MORE_BONUS:
        UpdateParallax();
        if (m_pMoreBonus) m_pMoreBonus->Update();
        break;
    case GameState::GAME_STATE_CREDITS:
        UpdateCredits();
        break;
    case GameState::GAME_STATE_LEGALS:
        UpdateLegals();
        break;
    case GameState::GAME_STATE_GAME_END_SCENE:
    case GameState::GAME_STATE_END_POPUP:
    case GameState::GAME_STATE_OUTRO:
    case GameState::GAME_STATE_OUTRO_END:
    case GameState::GAME_STATE_GAME_END_MENU:
        UpdateGameEnd();
        break;
    case GameState::GAME_STATE_LEVEL_START:
    case GameState::GAME_STATE_LEVEL_TEXT_3:
    case GameState::GAME_STATE_POPUP_INGAME:
    case GameState::GAME_STATE_POPUP_OBJECTIVE:
    case GameState::GAME_STATE_PLAYING:
    case GameState::GAME_STATE_LEVEL_END_PANEL:
    case GameState::GAME_STATE_HELP:
        UpdateLevelState();
        break;
    case GameState::GAME_STATE_ABUSE:
        UpdateAbuse();
        break;
    default:
        // The side screens and play come with their own parts.
        break;
    }
}

void CKestruneWorld::SwitchMusic() {
    // When IsOtherTrack reports another track, the fade-in flag is cleared.
    if (m_pAudioEngine && m_pMusicManager && m_pMusicManager->IsOtherTrack(nullptr, false)) {
        m_pMusicManager->m_bFadingIn = 0;
    }
}

// True when any profile has a finish date set; the menu then uses the outro scene.
bool CKestruneWorld::AnyGameFinished() const {
    const GameData* data = GetGameData();
    return std::any_of(std::begin(data->m_aProfiles), std::end(data->m_aProfiles),
                       [](const ProfileRecord& record) { return record.m_bFinishDateSet != 0; });
}

void CKestruneWorld::LongStep(const std::function<void()>& step) {
    // The shell shows that the program is busy around a loading call.
    m_pfnEventCallback(kEventLongStepBegin, 0);
    step();
    // What the last scene and the load freed goes back to the system.
    ReturnFreedMemory();
    m_pfnEventCallback(kEventLongStepEnd, 0);
}

void CKestruneWorld::DrawLogo(u32 logo, u8 splash) {
    if (!m_pBackground) return;
    // Only the first call loads; its time is not frame time.
    if (Succeeded(m_pBackground->LoadLogo(logo, splash))) RestartFrameTimer();
    m_pBackground->Draw();
}

void CKestruneWorld::DrawState() {
    CBackground* background = m_pBackground.get();
    switch (m_nGameState) {
    case GameState::GAME_STATE_NONE:
        break;
    case GameState::GAME_STATE_LOGO_1:
        // Logo 1 passes splash 1 and logo 2 passes splash 2 when the background has them,
        // otherwise 0. Logos 3 and 4 never have a splash.
        DrawLogo(0, background && background->m_bSplash1 ? 1 : 0);
        break;
    case GameState::GAME_STATE_LOGO_2:
        DrawLogo(1, background && background->m_bSplash2 ? 2 : 0);
        break;
    case GameState::GAME_STATE_LOGO_3:
        DrawLogo(2, 0);
        break;
    case GameState::GAME_STATE_LOGO_4:
        DrawLogo(3, 0);
        break;
    case GameState::GAME_STATE_FADE_TO_MENU:
        if (m_pScreenshot) m_pScreenshot->SetAlpha(255);
        if (background) background->DrawLoadingScreen();
        // The loading screen shows until the fade ends, and then the menu entry starts at once.
        if (FadeDone()) SetGameState(GameState::GAME_STATE_MENU_ENTER, false);
        break;
    case GameState::GAME_STATE_MENU_ENTER:
        if (m_pScreenshot) m_pScreenshot->SetAlpha(255);
        if (background) {
            background->UnloadLogo();
            background->DrawLoadingScreen();
        }
        // The scene loads inside LongStep: the outro scene when a game has been finished,
        // otherwise the intro. The timer is restarted after it, and the state change is deferred,
        // so the loading frame is captured and faded out.
        LongStep([this] { m_pMenuScene = AnyGameFinished() ? UseOutroScene() : UseIntroScene(); });
        RestartFrameTimer();
        SetGameState(GameState::GAME_STATE_INTRO_END, true);
        break;
    case GameState::GAME_STATE_MENU_ENTER_DIRECT:
        if (m_pScreenshot) m_pScreenshot->SetAlpha(255);
        if (background) background->DrawLoadingScreen();
        // The direct entry waits for the fade, always loads the intro scene and goes straight to
        // the main menu.
        if (FadeDone()) {
            LongStep([this] { m_pMenuScene = UseIntroScene(); });
            SetGameState(GameState::GAME_STATE_MAIN_MENU, false);
            RestartFrameTimer();
        }
        break;
    case GameState::GAME_STATE_INTRO:
        if (m_pMenuScene) m_pMenuScene->DrawZoomIn();
        break;
    case GameState::GAME_STATE_INTRO_END:
        if (m_pMenuScene) m_pMenuScene->DrawPan();
        break;
    case GameState::GAME_STATE_MAIN_MENU:
        DrawMainMenu();
        break;
    case GameState::GAME_STATE_CHANGE_LANGUAGE:
        if (m_pScreenshot) m_pScreenshot->SetAlpha(255);
        if (background) background->DrawLoadingScreen();
        // The requested language loads only once the fade is over.
        if (FadeDone()) LoadRequestedLanguage();
        break;
    case GameState::GAME_STATE_MORE_GAMES_OPEN:
    case GameState::GAME_STATE_MORE_BONUS_OPEN:
        DrawMoreOpen(m_nGameState == GameState::GAME_STATE_MORE_BONUS_OPEN);
        break;
    case GameState::GAME_STATE_MORE_GAMES:
    case GameState::GAME_STATE_MORE_BONUS:
        DrawMore(m_nGameState == GameState::GAME_STATE_MORE_BONUS);
        break;
    case GameState::GAME_STATE_CREDITS_OPEN:
        DrawCreditsOpen();
        break;
    case GameState::GAME_STATE_CREDITS:
        DrawCredits();
        break;
    case GameState::GAME_STATE_LEGALS_OPEN:
        DrawLegalsOpen();
        break;
    case GameState::GAME_STATE_LEGALS:
        DrawLegals();
        break;
    case GameState::GAME_STATE_INGAME_MENU:
        DrawInGameMenu();
        break;
    case GameState::GAME_STATE_GAME_END:
    case GameState::GAME_STATE_GAME_END_SCENE:
    case GameState::GAME_STATE_END_POPUP:
    case GameState::GAME_STATE_OUTRO:
    case GameState::GAME_STATE_OUTRO_END:
    case GameState::GAME_STATE_GAME_END_MENU:
        DrawGameEnd();
        break;
    case GameState::GAME_STATE_LEVEL_START:
    case GameState::GAME_STATE_LEVEL_TEXT_1:
    case GameState::GAME_STATE_LEVEL_TEXT_2:
    case GameState::GAME_STATE_LEVEL_TEXT_3:
    case GameState::GAME_STATE_LEVEL_ENTER:
    case GameState::GAME_STATE_POPUP_INGAME:
    case GameState::GAME_STATE_POPUP_OBJECTIVE:
    case GameState::GAME_STATE_PLAYING:
    case GameState::GAME_STATE_LEVEL_END_PANEL:
    case GameState::GAME_STATE_HELP:
        DrawLevelState();
        break;
    case GameState::GAME_STATE_ABUSE:
        DrawAbuse();
        break;
    default:
        // Until their parts arrive the other states show the loading screen.
        if (background) background->DrawLoadingScreen();
        break;
    }
}

Result CKestruneWorld::Draw() {
    // D1.
    DrawState();
    // D2. A pending state commits over a capture of this frame, which then fades out.
    if (m_nPendingGameState == GameState::GAME_STATE_NONE) {
        if (m_pScreenshot) m_pScreenshot->Draw();
    } else {
        // The capture comes before the commit, so the captured frame holds the old state's picture
        // while the state and the view switch to the new one.
        if (m_pScreenshot) m_pScreenshot->Capture(0, 1, 0, 0);
        CommitPendingState();
    }
    // D3.
    if (m_pTouchScreen) m_pTouchScreen->Draw();
    // D4.
    DrawEndPopupOverlay();
    // D5. A black screen while the window has no focus.
    if (!m_pContext->m_bHasFocus && m_pBackground) {
        m_pBackground->DrawFade(255);
        m_pBackground->DrawFade(255);
    }
    // D6.
    DrawDeveloperOverlay();
    return ERR_OK;
}
