/*
 * Holds the world state in one zeroed context block that modules and helpers reach through
 * pointers, and drives its lifetime. SetParameters stores the parameter objects and callbacks and
 * opens the main pack file. Load then creates the renderer and any selected audio, input and
 * network modules, the math service and the timer, reads every engine parameter into the context,
 * and loads and initialises the modules. OnMessage turns window messages into key, character and
 * mouse-button flags, which RunFrame clears after each update and draw while handing out one
 * queued character per frame. Unload releases everything and nulls each pointer, so it can run
 * again and also runs from the destructor.
 */
#include "Vask3D/3DWorld.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Vask3D/3DCamera.h"
#include "Vask3D/3DEngine.h"
#include "Vask3D/KeyTable.h"
#include "Vask3D/Math.h"
#include "Vask3D/Module.h"
#include "Vask3D/Random.h"
#include "Vask3D/RegisterModules.h"
#include "Vask3D/Timer.h"
#include "VaskUtils/Format.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/UtilsString.h"
#include "platform/Window.h"

// Mouse capture goes through these global function pointers rather than direct calls; they start
// as the Win32 SetCapture and ReleaseCapture.
WorldCaptureHooks g_WorldCaptureHooks = {&SetCapture, &ReleaseCapture};

namespace {

// A real width or height equal to this value tells Load to use the virtual size instead.
constexpr u16 kSameAsVirtual = 0xFFFF;
// Indexes into the context's three button arrays; each button-up handler passes the other two
// indexes.
constexpr u32 kLeft = 0;
constexpr u32 kMiddle = 1;
constexpr u32 kRight = 2;

// Reads the engine parameters; a missing parameter object gives every default.
struct ParamReader {
    CParameters* params;

    bool Bool(const char16_t* section, const char16_t* key, bool def) const {
        return params ? params->GetBool(section, key, def) : def;
    }
    i32 Int(const char16_t* section, const char16_t* key, i32 def) const {
        return params ? params->GetInt(section, key, def) : def;
    }
    f32 Float(const char16_t* section, const char16_t* key, f32 def) const {
        return params ? params->GetFloat(section, key, def) : def;
    }
    // Each channel is clamped to 0..255 so that one cannot spill into the next.
    u32 Color(const char16_t* section, const char16_t* const (&keys)[4], const i32 (&defs)[4]) const {
        u32 color = 0;
        for (int i = 0; i < 4; ++i) {
            i32 v = Int(section, keys[i], defs[i]);
            v = v < 0 ? 0 : (v > 255 ? 255 : v);
            // Each pass shifts the earlier channels up a byte, so the first key (A) ends in the
            // top byte: the fog defaults 255, 212, 221, 238 pack to 0xFFD4DDEE, and a configured
            // 300 is stored as 255.
            color = (color << 8) | static_cast<u32>(v);
        }
        return color;
    }
};

// Real size from a virtual size and a scale factor, in whole pixels.
u16 ScaledSize(u16 size, f32 scale) {
    // Fractions are dropped: 801 at scale 0.5 gives 400.5, stored as 400.
    const f32 scaled = std::floor(static_cast<f32>(size) * scale);
    // Written as a negated comparison so that zero, negative and NaN products all give 0.
    if (!(scaled > 0.0f)) return 0;
    // Larger products saturate at the top of the u16 range instead of wrapping.
    if (scaled >= 65535.0f) return 0xFFFF;
    return static_cast<u16>(scaled);
}

// Keys run enable, type, position X/Y/Z, then the three light and three material factors. The nine
// defaults cover only position and factors: enable defaults to true and type to 1.
void ReadLight(const ParamReader& p, LightRecord& light, const char16_t* const (&keys)[11],
               const f32 (&defs)[9]) {
    const u8 enabled = p.Bool(u"LIGHT", keys[0], true) ? 1 : 0;
    light.m_bEnabled = enabled;
    // The configured copy remembers what the parameters asked for, apart from later changes to the
    // live flag.
    light.m_bEnabledConfigured = enabled;
    light.m_nType = p.Int(u"LIGHT", keys[1], 1);
    for (int i = 0; i < 3; ++i) light.m_vPosition[i] = p.Float(u"LIGHT", keys[2 + i], defs[i]);
    light.m_fDiffuse = p.Float(u"LIGHT", keys[5], defs[3]);
    light.m_fSpecular = p.Float(u"LIGHT", keys[6], defs[4]);
    light.m_fAmbient = p.Float(u"LIGHT", keys[7], defs[5]);
    light.m_fMaterialDiffuse = p.Float(u"LIGHT", keys[8], defs[6]);
    light.m_fMaterialSpecular = p.Float(u"LIGHT", keys[9], defs[7]);
    light.m_fMaterialAmbient = p.Float(u"LIGHT", keys[10], defs[8]);
}

// Writes the same 0 or 1 into both slots of a two-slot flag.
void SetPair(u8 (&pair)[2], bool value) {
    pair[0] = value ? 1 : 0;
    pair[1] = pair[0];
}

// Fills the fog, camera, light, colour, wireframe, text, gamma, point-sprite and stencil records
// of the context. With no world parameter object, ParamReader hands back each default listed here.
void ReadEngineParameters(WorldContext* ctx) {
    const ParamReader p{ctx->m_pParamsWorld};

    FogRecord& fog = ctx->m_Fog;
    fog.m_bEnabled = p.Bool(u"FOG", u"FOG_ENABLE", true) ? 1 : 0;
    fog.m_bEnabledConfigured = fog.m_bEnabled;
    fog.m_fStart = p.Float(u"FOG", u"FOG_START", 1000.0f);
    fog.m_fEnd = p.Float(u"FOG", u"FOG_END", 2000.0f);
    fog.m_fDensity = p.Float(u"FOG", u"FOG_DENSITY", 1.0f);
    fog.m_nColor = p.Color(u"FOG", {u"FOG_COLOR_A", u"FOG_COLOR_R", u"FOG_COLOR_G", u"FOG_COLOR_B"},
                           {255, 212, 221, 238});

    ctx->m_fViewNear = p.Float(u"CAMERA", u"VIEW_NEAR_DISTANCE", 1.0f);
    ctx->m_fViewFar = p.Float(u"CAMERA", u"VIEW_FAR_DISTANCE", 20000.0f);
    ctx->m_fScreenNear = p.Float(u"CAMERA", u"VIEW_NEAR_DISTANCE_SCREEN", -1000.0f);
    ctx->m_fScreenFar = p.Float(u"CAMERA", u"VIEW_FAR_DISTANCE_SCREEN", 1000.0f);
    ctx->m_fFieldOfView = p.Float(u"CAMERA", u"VIEW_DEG_FIELD", 45.0f);

    ReadLight(p, ctx->m_aLights[0],
              {u"LIGHT_1_ENABLE", u"LIGHT_1_TYPE", u"LIGHT_1_POS_X", u"LIGHT_1_POS_Y", u"LIGHT_1_POS_Z",
               u"LIGHT_1_DIFFUSE", u"LIGHT_1_SPECULAR", u"LIGHT_1_AMBIENT", u"MATERIAL_1_DIFFUSE",
               u"MATERIAL_1_SPECULAR", u"MATERIAL_1_AMBIENT"},
              {-5000.0f, 0.0f, -2000.0f, 1.0f, 0.6f, 0.3f, 1.0f, 12.0f, 1.0f});
    ReadLight(p, ctx->m_aLights[1],
              {u"LIGHT_2_ENABLE", u"LIGHT_2_TYPE", u"LIGHT_2_POS_X", u"LIGHT_2_POS_Y", u"LIGHT_2_POS_Z",
               u"LIGHT_2_DIFFUSE", u"LIGHT_2_SPECULAR", u"LIGHT_2_AMBIENT", u"MATERIAL_2_DIFFUSE",
               u"MATERIAL_2_SPECULAR", u"MATERIAL_2_AMBIENT"},
              {-10000.0f, 8000.0f, -10000.0f, 1.0f, 0.6f, 0.3f, 1.0f, 1.0f, 1.0f});

    SetPair(ctx->m_bLighting, p.Bool(u"LIGHT", u"LIGHTING_ENABLE", true));
    ctx->m_nClearColor =
        p.Color(u"LIGHT", {u"COLOR_CLEAR_A", u"COLOR_CLEAR_R", u"COLOR_CLEAR_G", u"COLOR_CLEAR_B"},
                {0, 150, 150, 150});
    ctx->m_nAmbientColor = p.Color(
        u"LIGHT", {u"AMBIENT_COLOR_A", u"AMBIENT_COLOR_R", u"AMBIENT_COLOR_G", u"AMBIENT_COLOR_B"},
        {0, 127, 127, 127});
    SetPair(ctx->m_bSpecular, p.Bool(u"LIGHT", u"SPECULAR_ENABLE", true));
    SetPair(ctx->m_bAlpha, p.Bool(u"LIGHT", u"ALPHA_ENABLE", true));

    ctx->m_bWireframe = p.Bool(u"WIREFRAME", u"RENDER_WIREFRAME_ENABLE", false) ? 1 : 0;
    ctx->m_nWireframeColor = p.Color(u"WIREFRAME",
                                     {u"WIREFRAME_COLOR_A", u"WIREFRAME_COLOR_R",
                                      u"WIREFRAME_COLOR_G", u"WIREFRAME_COLOR_B"},
                                     {0, 0, 150, 0});

    ctx->m_bText = p.Bool(u"TEXT", u"TEXT_ENABLE", false) ? 1 : 0;
    ctx->m_nTextColor = p.Color(
        u"TEXT", {u"COLOR_TEXT_A", u"COLOR_TEXT_R", u"COLOR_TEXT_G", u"COLOR_TEXT_B"}, {0, 0, 255, 255});

    ctx->m_nGammaInitial = p.Int(u"GAMMA_CORRECTION", u"GAMMA_INITIAL", 128);
    ctx->m_aGammaCorrect[0] = p.Int(u"GAMMA_CORRECTION", u"GAMMA_CORRECT_RED", 0);
    ctx->m_aGammaCorrect[1] = p.Int(u"GAMMA_CORRECTION", u"GAMMA_CORRECT_GREEN", 0);
    ctx->m_aGammaCorrect[2] = p.Int(u"GAMMA_CORRECTION", u"GAMMA_CORRECT_BLUE", 0);

    ctx->m_fPointSpriteMinSize = p.Float(u"POINT_SPRITE", u"MIN_SIZE", 0.0f);
    ctx->m_fPointSpriteMaxSize = p.Float(u"POINT_SPRITE", u"MAX_SIZE", 100.0f);
    ctx->m_aPointSpriteAttenuation[0] = p.Float(u"POINT_SPRITE", u"ATTENUATION_0", 1.0f);
    ctx->m_aPointSpriteAttenuation[1] = p.Float(u"POINT_SPRITE", u"ATTENUATION_1", 0.0f);
    ctx->m_aPointSpriteAttenuation[2] = p.Float(u"POINT_SPRITE", u"ATTENUATION_2", 0.00001f);

    SetPair(ctx->m_bStencilShadow, p.Bool(u"STENCIL_SHADOW", u"STENCIL_SHADOW", true));

    // Set before the copy, so that a restore from the configured record keeps fog usable.
    fog.m_bSupported = 1;
    fog.m_nMode = 0;
    // These snapshots are taken last, so they hold every value read above and the fog support and
    // mode just set.
    ctx->m_aLightsConfigured[0] = ctx->m_aLights[0];
    ctx->m_aLightsConfigured[1] = ctx->m_aLights[1];
    ctx->m_FogConfigured = fog;
}

// Creates the module of a kind when one is selected; records a text when the
// factory gives nothing.
Result CreateOptionalModule(WorldContext* ctx, u32 kind, const char16_t* failureText,
                            CModule** out) {
    // A kind with no descriptor is not selected: it counts as success, and *out is left as it was.
    const ModuleEntry& entry = ctx->m_aModules[kind];
    if (!entry.m_pDescriptor) return ERR_OK;
    *out = entry.m_pfnCreate ? entry.m_pfnCreate(ctx) : nullptr;
    if (*out) return ERR_OK;
    StringCopy(ctx->m_szLastError, failureText);
    ctx->m_nLastError = ERR_FAIL;
    return ERR_FAIL;
}

// A registered destroy function takes precedence over delete, so the object is freed by the code
// that created it.
void DestroyModuleObject(const ModuleEntry& entry, CModule* module) {
    if (entry.m_pfnDestroy) {
        entry.m_pfnDestroy(module);
    } else {
        delete module;  // the destructor is virtual
    }
}

// Loads an optional module; on failure records the text and takes the module out.
void LoadOptionalModule(WorldContext* ctx, u32 kind, const char16_t* failureText, HWND window,
                        CModule** module) {
    // Modules that were never created are skipped.
    if (!*module) return;
    if (Succeeded((*module)->Load(window))) return;
    StringCopy(ctx->m_szLastError, failureText);
    (*module)->Unload();
    DestroyModuleObject(ctx->m_aModules[kind], *module);
    *module = nullptr;
}

void UnloadModule(const ModuleEntry& entry, CModule** module) {
    // Because the pointer is nulled afterwards, a second call for the same slot does nothing.
    if (!*module) return;
    (*module)->Unload();
    DestroyModuleObject(entry, *module);
    *module = nullptr;
}

f32 MouseCoordinate(u16 value) { return static_cast<f32>(value); }

Result RefuseSecondLoad(WorldContext* ctx) {
    // Load reports this instead of loading when any module, math or timer pointer is still set.
    StringCopy(ctx->m_szLastError, u"The world is already loaded");
    ctx->m_nLastError = ERR_FAIL;
    return ERR_FAIL;
}

}  // namespace

// MemCalloc zeroes the whole context, so every pointer, flag and count starts at null or 0. Only
// the non-zero defaults are set below, and allocation failure is thrown as std::bad_alloc.
CWorld::CWorld() : m_pContext(static_cast<WorldContext*>(MemCalloc(1, sizeof(WorldContext)))) {
    if (!m_pContext) throw std::bad_alloc();
    m_pContext->m_nPathPrefixLength = -1;
    m_pContext->m_vScale[0] = 1.0f;
    m_pContext->m_vScale[1] = 1.0f;
    m_pContext->m_vScale[2] = 1.0f;
    m_pContext->m_bDepthEnable[0] = 1;
    m_pContext->m_bDepthEnable[1] = 1;
    // Back pointer through which World3DEngine finds the renderer from a bare context.
    m_pContext->m_pWorld = this;
}

CWorld::~CWorld() {
    // Modules, timer, archive and lists must not outlive the context they point into.
    CWorld::Unload();
    // Freed only after Unload, because Unload still reads the module table and pack entry in the
    // context.
    MemFree(m_pContext);
}

Result CWorld::SetParameters(CParameters* worldParams, CParameters* gameParams,
                             StaticLookupFn staticLookup, const char16_t* packPath, u32 baseOffset,
                             PackerFindEntryFn packerFindEntry, const char16_t* logPath) {
    WorldContext* ctx = m_pContext;
    ctx->m_pParamsWorld = worldParams;
    ctx->m_pParamsGame = gameParams;
    ctx->m_pfnStaticLookup = staticLookup;
    ctx->m_pfnPackerFindEntry = packerFindEntry;
    // A null log path keeps the path stored before.
    if (logPath) StringCopy(ctx->m_szLogPath, logPath);

    // The pack is handled only when both a path and a find-entry function are given; otherwise
    // only the pointers above change.
    if (!packPath || !packerFindEntry) return ERR_OK;
    PackerEntry& packer = ctx->m_MainPacker;
    // A path that failed before is tried again rather than reported from memory.
    if (StringEqual(packPath, packer.m_szPath) != 0 || !packer.m_pFile) {
        if (packer.m_pFile) std::fclose(packer.m_pFile);
        packer.m_pFile = OpenFile(packPath, "rb");
        // Stored even when the open fails, so the next call with the same path still retries
        // through the null-file test.
        StringCopy(packer.m_szPath, packPath);
    }
    // The base offset is updated even when the already open file is kept.
    packer.m_nBaseOffset = baseOffset;
    if (!packer.m_pFile) {
        // Named as the system was asked for it, with its separators.
        FormatString(ctx->m_szLastError, u"Missing file: %s", FromUtf8(NativePath(packPath)).c_str());
        ctx->m_nLastError = ERR_PAK_NOT_FOUND;
        return ERR_PAK_NOT_FOUND;
    }
    return ERR_OK;
}

Result CWorld::Load(HWND window, u16 width, u16 height, u8 colorDepth, u8 fullScreen, u8 resizable,
                    u8 vSync, u32 orientation, const char16_t*, u16 realWidth, u16 realHeight) {
    WorldContext* ctx = m_pContext;
    // Loading over a loaded world would orphan its renderer, math service and timer.
    if (IsLoaded()) return RefuseSecondLoad(ctx);
    ctx->m_nVirtualWidth = width;
    ctx->m_nVirtualHeight = height;
    // realWidth 0xFFFF with width 800 and scale 1 gives 800; realWidth 1024 with a scale of 0.5
    // left by an earlier SetViewport gives 512.
    ctx->m_nRealWidth =
        ScaledSize(realWidth == kSameAsVirtual ? width : realWidth, ctx->m_vScale[0]);
    ctx->m_nRealHeight =
        ScaledSize(realHeight == kSameAsVirtual ? height : realHeight, ctx->m_vScale[1]);
    ctx->m_nColorDepth = colorDepth;
    ctx->m_bFullScreen = fullScreen;
    ctx->m_bResizable = resizable;
    ctx->m_bVSync = vSync;
    ctx->m_nOrientation = orientation;
    ctx->m_hWnd = window;
    ctx->m_bRecreatingWindow = 0;
    // Any value above 0 lets RunFrame draw.
    ctx->m_nRenderState = 1;

    const ModuleEntry& renderer = ctx->m_aModules[MODULE_3D];
    // The renderer is the one required module; without it no other object is created.
    if (!renderer.m_pDescriptor || !renderer.m_pfnCreate) {
        StringCopy(ctx->m_szLastError, u"The main module is not correctly registered");
        ctx->m_nLastError = ERR_INVALIDARG;
        return ERR_INVALIDARG;
    }
    // Entries of the renderer kind create C3DEngine objects.
    m_p3DEngine = static_cast<C3DEngine*>(renderer.m_pfnCreate(ctx));
    if (!m_p3DEngine) {
        ctx->m_nLastError = ERR_OUTOFMEMORY;
        return ERR_OUTOFMEMORY;
    }
    // Created in order audio, input, network; the first failure stops the chain with its text
    // already recorded. Modules created so far stay set, so IsLoaded is true and Unload must run
    // before Load can be tried again.
    if (Failed(CreateOptionalModule(ctx, MODULE_AUDIO, u"The audio module could not be created",
                                    &m_pAudioEngine)) ||
        Failed(CreateOptionalModule(ctx, MODULE_INPUT, u"The input module could not be created",
                                    &m_pInputEngine)) ||
        Failed(CreateOptionalModule(ctx, MODULE_NETWORK, u"The network module could not be created",
                                    &m_pNetworkEngine))) {
        return ERR_FAIL;
    }

    // Non-throwing allocation so that failure comes back as ERR_OUTOFMEMORY. The context pointers
    // are set before the test so they match the members either way.
    m_pMath = new (std::nothrow) CMath;
    m_pTimerFactor = new (std::nothrow) CTimerFactor(ctx);
    ctx->m_pMath = m_pMath;
    ctx->m_pTimerFactor = m_pTimerFactor;
    if (!m_pMath || !m_pTimerFactor) {
        ctx->m_nLastError = ERR_OUTOFMEMORY;
        return ERR_OUTOFMEMORY;
    }
    if (Failed(m_pTimerFactor->Start())) return ERR_FAIL;

    // The view matrix starts as the inverse of the identity camera matrix, that is identity as
    // well.
    m_pMath->MatrixIdentity(ctx->m_matProjection);
    m_pMath->MatrixIdentity(ctx->m_matOrtho);
    m_pMath->MatrixIdentity(ctx->m_matCamera);
    std::memcpy(ctx->m_matView, ctx->m_matCamera, sizeof(ctx->m_matView));
    m_pMath->MatrixInvert(ctx->m_matView);

    // Read after math and timer exist and before the renderer loads and before the fog,
    // point-sprite and lighting initialisation below.
    ReadEngineParameters(ctx);

    // Renderer load failure is fatal, unlike the optional modules below, which are dropped when
    // their Load fails.
    if (Failed(m_p3DEngine->Load(window))) return ERR_FAIL;
    LoadOptionalModule(ctx, MODULE_AUDIO, u"No audio device was found", window, &m_pAudioEngine);
    LoadOptionalModule(ctx, MODULE_INPUT, u"No input device was found", window, &m_pInputEngine);
    LoadOptionalModule(ctx, MODULE_NETWORK, u"No network device was found", window,
                       &m_pNetworkEngine);

    if (Failed(m_p3DEngine->FogingInit()) || Failed(m_p3DEngine->PointSpriteInit()) ||
        Failed(m_p3DEngine->LightingInit(LIGHTING_ALL))) {
        return ERR_FAIL;
    }

    C3DCamera* camera = m_p3DEngine->m_pCamera;
    const ParamReader p{ctx->m_pParamsWorld};
    // Gamma correction is applied only when the parameter turns it on; its default is off.
    if (camera && p.Bool(u"GAMMA_CORRECTION", u"GAMMA_CORRECTION_ENABLE", false)) {
        camera->ApplyGammaCorrection();
    }
    m_pMath->MatrixIdentity(ctx->m_matScreenView);
    if (camera) {
        camera->ResetMatrices();
        camera->SetRotation(ctx->m_nOrientation);
        // The viewport uses the virtual size scaled, which can differ from the stored real size
        // when an explicit real width or height was passed.
        camera->SetViewport(0, 0, ScaledSize(width, ctx->m_vScale[0]),
                            ScaledSize(height, ctx->m_vScale[1]));
    }

    RandomSeed(ctx, 0);
    return ERR_OK;
}

bool CWorld::IsLoaded() const {
    // True after a partial Load too, since each created object stays set until Unload.
    return m_p3DEngine || m_pAudioEngine || m_pInputEngine || m_pNetworkEngine || m_pMath || m_pTimerFactor;
}

Result CWorld::Unload() {
    WorldContext* ctx = m_pContext;
    // Copied into a CModule pointer because UnloadModule takes CModule** and the member is typed
    // C3DEngine*.
    CModule* renderer = m_p3DEngine;
    UnloadModule(ctx->m_aModules[MODULE_3D], &renderer);
    m_p3DEngine = nullptr;
    UnloadModule(ctx->m_aModules[MODULE_AUDIO], &m_pAudioEngine);
    UnloadModule(ctx->m_aModules[MODULE_INPUT], &m_pInputEngine);
    UnloadModule(ctx->m_aModules[MODULE_NETWORK], &m_pNetworkEngine);

    // After this the pack entry has no file, so the next SetParameters reopens it even for the
    // same path.
    if (ctx->m_MainPacker.m_pFile) {
        std::fclose(ctx->m_MainPacker.m_pFile);
        ctx->m_MainPacker.m_pFile = nullptr;
    }

    // Every pointer is nulled after deletion, so a second Unload, as from the destructor after an
    // explicit call, frees nothing twice.
    delete m_pTimerFactor;
    delete m_pMath;
    m_pTimerFactor = nullptr;
    m_pMath = nullptr;
    ctx->m_pTimerFactor = nullptr;
    ctx->m_pMath = nullptr;
    FreeModuleLists(ctx);
    return ERR_OK;
}

// Updates the context input state only; ERR_FAIL is returned for every message, handled or not.
Result CWorld::OnMessage(const WorldMessage& message) {
    WorldContext* ctx = m_pContext;
    const WPARAM wParam = message.m_wParam;
    const LPARAM lParam = message.m_lParam;

    auto trackPosition = [ctx, lParam]() {
        ctx->m_vMousePrevPos[0] = ctx->m_vMousePos[0];
        ctx->m_vMousePrevPos[1] = ctx->m_vMousePos[1];
        // The low word of lParam is X and the high word is Y.
        ctx->m_vMousePos[0] = MouseCoordinate(LOWORD(static_cast<std::uintptr_t>(lParam)));
        ctx->m_vMousePos[1] = MouseCoordinate(HIWORD(static_cast<std::uintptr_t>(lParam)));
    };
    auto buttonDown = [ctx, &message](u32 button) {
        // Capturing the mouse keeps the matching button-up message coming to this window after the
        // pointer leaves it.
        g_WorldCaptureHooks.pfnSetCapture(message.m_hWnd);
        ctx->m_aButtonDown[button] = 1;
        ctx->m_aButtonPressed[button] = 1;
    };
    // The capture stays while another button is still held.
    auto buttonUp = [ctx](u32 button, u32 otherA, u32 otherB) {
        if (!ctx->m_aButtonDown[otherA] && !ctx->m_aButtonDown[otherB]) {
            g_WorldCaptureHooks.pfnReleaseCapture();
        }
        // A release is flagged only for a button recorded as down, so an up without a down here
        // adds no release.
        if (ctx->m_aButtonDown[button]) ctx->m_aButtonReleased[button] = 1;
        ctx->m_aButtonDown[button] = 0;
    };

    switch (message.m_nMessage) {
        case WM_KEYDOWN: {
            // Keys are tracked here only when no input module is loaded; codes at or past the
            // table size are ignored before indexing.
            if (m_pInputEngine || wParam >= VIRTUAL_KEY_COUNT) break;
            const u8 index = VirtualKeyToKeyIndex[wParam];
            ctx->m_aKeyDown[index] = 1;
            ctx->m_aKeyPressed[index] = 1;
            // Counts messages, not distinct keys, so auto-repeated key-downs each add one.
            ++ctx->m_nKeyPressedCount;
            break;
        }
        case WM_KEYUP: {
            if (m_pInputEngine || wParam >= VIRTUAL_KEY_COUNT) break;
            const u8 index = VirtualKeyToKeyIndex[wParam];
            if (ctx->m_aKeyDown[index]) ctx->m_aKeyReleased[index] = 1;
            ctx->m_aKeyDown[index] = 0;
            ++ctx->m_nKeyReleasedCount;
            break;
        }
        case WM_CHAR: {
            // Only the low 16 bits of the character code are kept.
            const u16 c = static_cast<u16>(wParam & 0xFFFF);
            if (c == 0) break;  // the frame's "no character"
            // A frame's readers may have looked already: a character that comes
            // during one is the next frame's.
            if (ctx->m_nLastChar == 0 && m_nWaitingCharCount == 0 && !ctx->m_bInFrame) {
                ctx->m_nLastChar = c;
            } else if (m_nWaitingCharCount < kWaitingCharCapacity) {
                // Ring buffer: the slot after the last waiting one, wrapping, so with the first
                // entry in the last slot and one waiting the write goes to slot 0.
                m_aWaitingChars[(m_nWaitingCharFirst + m_nWaitingCharCount) % kWaitingCharCapacity] = c;
                ++m_nWaitingCharCount;
            }
            break;
        }
        case WM_MOUSEMOVE:
            trackPosition();
            break;
        case WM_LBUTTONDOWN:
            trackPosition();
            // Only the left button records a press position; the middle and right handlers do not
            // update the mouse position.
            ctx->m_vMousePressPos[0] = ctx->m_vMousePos[0];
            ctx->m_vMousePressPos[1] = ctx->m_vMousePos[1];
            buttonDown(kLeft);
            break;
        case WM_LBUTTONUP:
            buttonUp(kLeft, kMiddle, kRight);
            break;
        case WM_MBUTTONDOWN:
            buttonDown(kMiddle);
            break;
        case WM_MBUTTONUP:
            buttonUp(kMiddle, kLeft, kRight);
            break;
        case WM_RBUTTONDOWN:
            buttonDown(kRight);
            break;
        case WM_RBUTTONUP:
            buttonUp(kRight, kLeft, kMiddle);
            break;
        default:
            break;
    }
    return ERR_FAIL;
}

Result CWorld::SetViewport(u16 realWidth, u16 realHeight, u8 applyToCamera) {
    WorldContext* ctx = m_pContext;
    // A minimised window reports 0 x 0; the last usable size stays.
    if (realWidth == 0 || realHeight == 0) return ERR_OK;
    ctx->m_nRealWidth = realWidth;
    ctx->m_nRealHeight = realHeight;
    // Without a virtual size there is no ratio; the factor of that axis stays.
    if (ctx->m_nVirtualWidth) {
        // A real width of 1600 over a virtual width of 800 gives a scale of 2.0.
        ctx->m_vScale[0] = static_cast<f32>(realWidth) / static_cast<f32>(ctx->m_nVirtualWidth);
    }
    if (ctx->m_nVirtualHeight) {
        ctx->m_vScale[1] = static_cast<f32>(realHeight) / static_cast<f32>(ctx->m_nVirtualHeight);
    }
    ctx->m_vScale[2] = 1.0f;
    if (applyToCamera && m_p3DEngine && m_p3DEngine->m_pCamera) {
        m_p3DEngine->m_pCamera->SetViewport(0, 0, realWidth, realHeight);
    }
    // A state of 0 becomes 2, turning drawing back on in RunFrame; a non-zero state is left as is.
    if (ctx->m_nRenderState == 0) ctx->m_nRenderState = 2;
    return ERR_OK;
}

Result CWorld::Update() {
    // Resets the camera view every frame, before any drawing.
    if (m_p3DEngine && m_p3DEngine->m_pCamera) m_p3DEngine->m_pCamera->ResetView();
    return ERR_OK;
}

Result CWorld::Draw() { return ERR_OK; }

u32 CWorld::SendHostEvent(u32, uintptr_t) { return static_cast<u32>(ERR_FAIL); }

Result CWorld::UpdateStep() {
    // The timer advances before the world update.
    if (m_pTimerFactor) m_pTimerFactor->Update();
    return Update();
}

// Without a renderer no scene is begun, and RunFrame skips Draw and present.
Result CWorld::DrawStep() { return m_p3DEngine ? m_p3DEngine->BeginScene() : ERR_FAIL; }

Result CWorld::PresentStep() { return m_p3DEngine ? m_p3DEngine->EndScene() : ERR_FAIL; }

Result CWorld::RunFrame() {
    WorldContext* ctx = m_pContext;
    // Reached again from inside a frame (a message pumped during Update or Draw).
    if (ctx->m_bInFrame) return ERR_OK;
    // While set, characters from WM_CHAR are queued instead of stored directly, and nested calls
    // return at once.
    ctx->m_bInFrame = 1;

    // While minimised only the timer advances: no update or draw, and the input flags are kept for
    // the next full frame.
    if (ctx->m_bIconic) {
        if (m_pTimerFactor) m_pTimerFactor->Update();
        ctx->m_bInFrame = 0;
        return ERR_OK;
    }
    // An update failure returns before the per-frame input flags are cleared.
    if (Failed(UpdateStep())) {
        ctx->m_bInFrame = 0;
        return ERR_FAIL;
    }
    // Draw and present run only when the scene began; the present result is not checked.
    if (ctx->m_nRenderState > 0 && m_p3DEngine && Succeeded(DrawStep())) {
        Draw();
        PresentStep();
    }

    // Cleared after update and draw have read them; held-down key and button states stay.
    std::memset(ctx->m_aKeyReleased, 0, sizeof(ctx->m_aKeyReleased));
    ctx->m_nKeyReleasedCount = 0;
    std::memset(ctx->m_aKeyPressed, 0, sizeof(ctx->m_aKeyPressed));
    ctx->m_nKeyPressedCount = 0;
    ctx->m_nLastChar = 0;
    if (m_nWaitingCharCount) {
        // One waiting character per frame: if 'a' and 'b' arrive between frames, 'a' is stored at
        // once and 'b' queued, so this frame sees 'a' and the next sees 'b'.
        ctx->m_nLastChar = m_aWaitingChars[m_nWaitingCharFirst];
        m_nWaitingCharFirst = (m_nWaitingCharFirst + 1) % kWaitingCharCapacity;
        --m_nWaitingCharCount;
    }
    std::memset(ctx->m_aButtonReleased, 0, sizeof(ctx->m_aButtonReleased));
    std::memset(ctx->m_aButtonPressed, 0, sizeof(ctx->m_aButtonPressed));

    ctx->m_bInFrame = 0;
    return ERR_OK;
}

C3DEngine* World3DEngine(const WorldContext* context) {
    // Returns null for a null context, a context with no world, or a world with no renderer
    // loaded.
    return context && context->m_pWorld ? context->m_pWorld->m_p3DEngine : nullptr;
}
