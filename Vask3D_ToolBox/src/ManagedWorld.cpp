/*
 * Extends CWorld with a design size, optional managers, an external archive and external
 * parameters. When Load is given a full virtual size, it stores per-axis scale factors in the
 * context, loads the base at the unscaled size and fits the picture into the real window. Each
 * Load* method replaces one manager through ReplaceManager, and ReleaseManagers, called by Unload
 * and the destructor before ReleaseExternal, deletes them all. Update scales the frame ratio by
 * the speed factor read at Load time, then updates the cursor, which Draw also draws. Many
 * platform hooks are stubs returning fixed results.
 */
#include "Vask3D_ToolBox/ManagedWorld.h"

#include <cmath>
#include <new>

#include "VaskUtils/Format.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/UtilsString.h"
#include "Vask3D_ToolBox/BrightnessManager.h"
#include "Vask3D_ToolBox/Cursor.h"
#include "Vask3D_ToolBox/Font.h"
#include "Vask3D_ToolBox/Screenshot.h"
#include "Vask3D_ToolBox/MusicManager.h"
#include "Vask3D_ToolBox/SoundsManager.h"
#include "Vask3D_ToolBox/StringsManager.h"

namespace {

// Sentinel for either virtual side, meaning no design size.
constexpr u16 kNoVirtualSize = 0xFFFF;

// A window size divided by its factor, in whole pixels that fit a u16.
u16 UnscaledSize(u16 size, f32 factor) {
    // Example: 1280 with a factor of 2 gives 640. Zero, negative or NaN results become 0, and
    // results of 65535 or more become 0xFFFF.
    const f32 v = std::floor(static_cast<f32>(size) / factor);
    if (!(v > 0.0f)) return 0;
    if (v >= 65535.0f) return 0xFFFF;
    return static_cast<u16>(v);
}

// A manager goes with its Release, then its delete.
template <class Manager>
void ReleaseManager(Manager*& manager) {
    if (!manager) return;
    manager->Release();
    delete manager;
    // The pointer is cleared, so a repeat call finds nothing to release.
    manager = nullptr;
}

// A loader replaces its manager: the old one goes, a new one is made
// (ERR_OUTOFMEMORY, recorded, when it cannot be) and its load decides. A
// manager whose load failed stays until the next loader run.
template <class Manager, class LoadFn>
Result ReplaceManager(WorldContext* context, Manager*& manager, LoadFn load) {
    ReleaseManager(manager);
    manager = new (std::nothrow) Manager(context);
    if (!manager) {
        context->m_nLastError = ERR_OUTOFMEMORY;
        return ERR_OUTOFMEMORY;
    }
    // The load's own error code is not passed on; any failure becomes ERR_FAIL.
    return Failed(load(manager)) ? ERR_FAIL : ERR_OK;
}

}  // namespace

const PlatformRow* GetPlatformRow(u32 platform) {
    // An out-of-range platform gives null.
    return platform < PLATFORM_COUNT ? &PlatformTable[platform] : nullptr;
}

DWORD MainWindowStyle(u8 fullScreen, u8 resizable) {
    // Full screen takes precedence over resizable.
    if (fullScreen) return MAIN_STYLE_FULLSCREEN;
    return resizable ? MAIN_STYLE_RESIZABLE : MAIN_STYLE_FIXED;
}

u32 DefaultWorldEventCallback(u32, uintptr_t) { return static_cast<u32>(ERR_FAIL); }

CManagedWorld::CManagedWorld() = default;

u32 CManagedWorld::SendHostEvent(u32 event, uintptr_t value) {
    // Without a callback the result matches DefaultWorldEventCallback.
    return m_pfnEventCallback ? m_pfnEventCallback(event, value) : static_cast<u32>(ERR_FAIL);
}

CManagedWorld::~CManagedWorld() {
    // Managers go before the external archive and parameters.
    ReleaseManagers();
    ReleaseExternal();
}

void CManagedWorld::ReleaseManagers() {
    ReleaseManager(m_pFont);
    m_nFontType = 3;
    ReleaseManager(m_pScreenshot);
    ReleaseManager(m_pBrightnessManager);
    ReleaseManager(m_pStringsManager);
    ReleaseManager(m_pSoundsManager);
    ReleaseManager(m_pMusicManager);
    ReleaseManager(m_pCursor);
}

void CManagedWorld::ReleaseExternal() {
    // The external record may share the main archive's file, which CWorld closes.
    std::FILE* file = m_ExternalPacker.m_pFile;
    if (file && file != m_pContext->m_MainPacker.m_pFile) std::fclose(file);
    // The pointer is cleared in every case, so a later OpenExternalPacker or ReleaseExternal does
    // not close the file again.
    m_ExternalPacker.m_pFile = nullptr;
    delete m_pExternalParam;
    m_pExternalParam = nullptr;
}

Result CManagedWorld::Load(HWND window, u16 width, u16 height, u8 colorDepth, u8 fullScreen,
                           u8 resizable, u8 vSync, u32 orientation, const char16_t* dataPath,
                           u16 virtualWidth, u16 virtualHeight) {
    WorldContext* ctx = m_pContext;
    // The base refuses a second load; the factors of the first stay as they are.
    if (IsLoaded()) {
        return CWorld::Load(window, width, height, colorDepth, fullScreen, resizable, vSync, orientation,
                            dataPath, virtualWidth, virtualHeight);
    }
    u16 w = width;
    u16 h = height;
    // A zero size has no ratio; it is handled like no design size.
    const bool design = virtualWidth != kNoVirtualSize && virtualHeight != kNoVirtualSize &&
                        virtualWidth && virtualHeight && width && height;
    if (design) {
        // Example: a 1280x720 window with a 640x360 design gives factors 2 and 2, and the base
        // loads at 640x360.
        const f32 fx = static_cast<f32>(width) / static_cast<f32>(virtualWidth);
        const f32 fy = static_cast<f32>(height) / static_cast<f32>(virtualHeight);
        ctx->m_vScale[0] = fx;
        ctx->m_vScale[1] = fy;
        ctx->m_vScale[2] = 1.0f;
        w = UnscaledSize(width, fx);
        h = UnscaledSize(height, fy);
    }
    // Without a full design size, both sides are passed as the sentinel, even when only one was
    // given or one was zero.
    if (!design) virtualWidth = virtualHeight = kNoVirtualSize;
    if (Failed(CWorld::Load(window, w, h, colorDepth, fullScreen, resizable, vSync, orientation,
                            dataPath, virtualWidth, virtualHeight))) {
        return ERR_FAIL;
    }
    // A window of another shape than the design shows it between bars.
    if (design) FitPicture(width, height);
    CParameters* game = ctx->m_pParamsGame;
    // The speed factor is 1 when there are no game parameters or they lack CAMERA SPEED_FACTOR.
    m_fSpeedFactor = game ? game->GetFloat(u"CAMERA", u"SPEED_FACTOR", 1.0f) : 1.0f;
    return ERR_OK;
}

Result CManagedWorld::Unload() {
    // The other managers join in their order; input objects need an input module.
    ReleaseManagers();
    ReleaseExternal();
    return Failed(CWorld::Unload()) ? ERR_FAIL : ERR_OK;
}

Result CManagedWorld::Update() {
    // The frame ratio is scaled before the base update, so everything the base updates this frame
    // sees the scaled value.
    m_pContext->m_fFrameRatio *= static_cast<f64>(m_fSpeedFactor);
    CWorld::Update();
    // The flag is cleared on every update, after the base has run.
    m_bIgnoreInput = 0;
    // Without an input module there is no input object to replay.
    if (m_pCursor) m_pCursor->Update();
    return ERR_OK;
}

Result CManagedWorld::Draw() {
    if (m_pCursor) m_pCursor->Draw();
    return ERR_OK;
}

void CManagedWorld::SetOrientation(u32) {}

void CManagedWorld::OnAccelerometer(f32, f32, f32) {}

// Notifications and platform events are accepted and ignored, while resizing and state saving
// below are refused.
Result CManagedWorld::OnNotify(u32, u32) { return ERR_OK; }

Result CManagedWorld::OnPlatformEvent(u32) { return ERR_OK; }

Result CManagedWorld::OnResize(u32, u32) { return ERR_FAIL; }

Result CManagedWorld::SaveState() { return ERR_FAIL; }

Result CManagedWorld::GetWindowTitle(const char16_t* gameName, const char16_t* appName,
                                     char16_t* out, u32 outSize) {
    // Null names become empty strings, and the title reads game, dash, app.
    FormatString(out, outSize, u"%s - %s", gameName ? gameName : u"", appName ? appName : u"");
    return ERR_OK;
}

void CManagedWorld::SetDataSource(u32 resourceMode, const char16_t* gameName,
                                  const char16_t* appName, const char16_t* dataPath,
                                  i32 prefixLength) {
    WorldContext* ctx = m_pContext;
    m_nResourceMode = resourceMode;
    StringCopy(m_szGameName, gameName);
    StringCopy(m_szAppName, appName);
    // The app name is kept in wide and narrow form, and GetAppNameA reads the narrow copy. The
    // data path and prefix length go to the shared context.
    WideToNarrow(m_szAppName, m_szAppNameA, sizeof(m_szAppNameA));
    StringCopy(ctx->m_szDataPath, dataPath);
    ctx->m_nPathPrefixLength = prefixLength;
}

void CManagedWorld::SetStateFlag1(u8 flag) { m_bStateFlag1 = flag; }
void CManagedWorld::SetStateFlag2(u8 flag) { m_bStateFlag2 = flag; }
void CManagedWorld::SetStateFlag3(u8 flag) { m_bStateFlag3 = flag; }

Result CManagedWorld::LoadBrightnessManager() {
    return ReplaceManager(m_pContext, m_pBrightnessManager, [](CBrightnessManager* m) { return m->Load(); });
}

Result CManagedWorld::LoadScreenshot() {
    const u32 mode = m_nResourceMode;
    return ReplaceManager(m_pContext, m_pScreenshot, [mode](CScreenshot* m) { return m->LoadParams(mode); });
}

Result CManagedWorld::LoadCursor(u32 flags) {
    return ReplaceManager(m_pContext, m_pCursor, [flags](CCursor* m) { return m->LoadParams(flags); });
}

Result CManagedWorld::LoadStringsManager() {
    return ReplaceManager(m_pContext, m_pStringsManager, [](CStringsManager* m) { return m->Load(); });
}

Result CManagedWorld::LoadSoundsManager() {
    // Without an audio engine, any old manager is released and success is reported, leaving no
    // manager.
    if (!m_pAudioEngine) {
        ReleaseManager(m_pSoundsManager);
        return ERR_OK;
    }
    return ReplaceManager(m_pContext, m_pSoundsManager, [](CSoundsManager* m) { return m->Init(); });
}

Result CManagedWorld::LoadMusicManager() {
    if (!m_pAudioEngine) {
        ReleaseManager(m_pMusicManager);
        return ERR_OK;
    }
    return ReplaceManager(m_pContext, m_pMusicManager, [](CMusicManager* m) { return m->Load(); });
}

// No input module of this program makes input objects.
Result CManagedWorld::CreateInputObject() { return ERR_FAIL; }
Result CManagedWorld::CreateInputObjectEx() { return ERR_FAIL; }

// Always fails; the _From variants do the loading.
Result CManagedWorld::LoadExternalParam(const char16_t*) { return ERR_FAIL; }

Result CManagedWorld::OpenExternalPacker(const char16_t* path, u32 baseOffset, std::FILE* file) {
    // A file opened here by an earlier call would otherwise be lost.
    std::FILE* old = m_ExternalPacker.m_pFile;
    if (old && old != file && old != m_pContext->m_MainPacker.m_pFile) std::fclose(old);
    m_ExternalPacker.m_nBaseOffset = baseOffset;
    StringCopy(m_ExternalPacker.m_szPath, path);
    // A file passed in is used as it is; otherwise the path is opened. A failed open still returns
    // ERR_OK with no file, which sends LoadExternalParam_FromPacker to the main archive.
    m_ExternalPacker.m_pFile = file ? file : OpenFile(path, "rb");
    return ERR_OK;
}

Result CManagedWorld::LoadExternalParam_FromPacker(const char16_t* entryName) {
    // This works in packer mode only. The old parameters are deleted before the search, so a
    // missing entry leaves none.
    if (ResourceStreamSource(m_nResourceMode) != RESOURCE_SOURCE_PACKER) return ERR_FAIL;
    delete m_pExternalParam;
    m_pExternalParam = nullptr;
    // An open external archive is the only place searched: no fall-back to the main one.
    PackerEntry* archive =
        m_ExternalPacker.m_pFile ? &m_ExternalPacker : &m_pContext->m_MainPacker;
    if (Succeeded(PackerFindEntry(entryName, archive))) {
        m_pExternalParam =
            new (std::nothrow) CParameters_Packer(entryName, &PackerFindEntry, archive, VASK_SCRAMBLE_KEY);
    }
    return m_pExternalParam ? ERR_OK : ERR_FAIL;
}

Result CManagedWorld::LoadExternalParam_FromStatic(const char16_t* name) {
    WorldContext* ctx = m_pContext;
    if (ResourceStreamSource(m_nResourceMode) != RESOURCE_SOURCE_MEMORY || !ctx->m_pfnStaticLookup) {
        return ERR_FAIL;
    }
    StaticResource record = {};
    // A failed lookup keeps the old parameters. Only a found record replaces them, and it is also
    // stored in the context.
    if (Failed(ctx->m_pfnStaticLookup(name, &record))) return ERR_FAIL;
    ctx->m_StaticResource = record;
    delete m_pExternalParam;
    m_pExternalParam = new (std::nothrow) CParameters_Static(record.m_pData, record.m_nSize);
    return m_pExternalParam ? ERR_OK : ERR_FAIL;
}

Result CManagedWorld::LoadExternalParam_FromFile(const char16_t* path) {
    delete m_pExternalParam;
    // ERR_OK means only that the object exists; nothing here checks that the file was read.
    m_pExternalParam = new (std::nothrow) CParameters_File(path, VASK_SCRAMBLE_KEY);
    if (!m_pExternalParam) {
        m_pContext->m_nLastError = ERR_OUTOFMEMORY;
        return ERR_OUTOFMEMORY;
    }
    return ERR_OK;
}

u32 CManagedWorld::GetAppNameA(char* out, u32 outSize) {
    if (!out || outSize == 0) return 0;
    u32 i = 0;
    // Copying stops at the end of the name, at APP_NAME_UNITS, or when one unit is left for the
    // terminator. Example: outSize 4 and the name Game give Gam and a return of 3.
    for (; i + 1 < outSize && i < APP_NAME_UNITS && m_szAppNameA[i]; ++i) out[i] = m_szAppNameA[i];
    out[i] = 0;
    return i;
}
