#pragma once
// The world context: the block of state that the world allocates zeroed and
// every engine object, toolbox manager and game object reads through the
// context pointer it keeps. Everything here stays trivially constructible so
// that one zeroed allocation is a valid, empty context.
#include <cstdint>
#include <type_traits>

#include "VaskUtils/Packer.h"
#include "VaskUtils/Types.h"
#include "platform/Handles.h"

class CWorld;
class CModule;
class CMath;
class CTimerFactor;
class CParameters;
struct GameData;
struct WorldContext;

// Module kinds: the index of a kind's registration list and selected entry.
constexpr u32 MODULE_3D = 0;
constexpr u32 MODULE_AUDIO = 1;
constexpr u32 MODULE_INPUT = 2;
constexpr u32 MODULE_NETWORK = 3;
constexpr u32 MODULE_KIND_COUNT = 4;

// Size of the key tables, by the engine's key index.
constexpr u32 KEY_INDEX_COUNT = 101;

struct LightRecord {
    u8 m_bEnabled;            // current
    u8 m_bEnabledConfigured;  // as configured
    i32 m_nType;              // 0 directional, otherwise a point light
    f32 m_vPosition[3];
    f32 m_vDirection[3];  // written by the renderers' SetLight
    f32 m_fDiffuse;
    f32 m_fSpecular;
    f32 m_fAmbient;
    f32 m_fMaterialDiffuse;
    f32 m_fMaterialSpecular;
    f32 m_fMaterialAmbient;
};

struct FogRecord {
    u8 m_bEnabled;            // current
    u8 m_bEnabledConfigured;  // as configured
    u32 m_nColor;             // 0xAARRGGBB
    f32 m_fStart;
    f32 m_fEnd;
    f32 m_fDensity;
    u8 m_bSupported;  // cleared by a renderer whose device cannot fog
    u32 m_nMode;
};

// A static module description; only the low 16 bits of the id are compared.
struct ModuleDescriptor {
    u32 m_nId;
    const char16_t* m_szShortName;
    const char16_t* m_szDisplayName;
    u32 m_nVersion;
    u32 m_nFlags;  // kind bit in the top byte | one capability bit
};

// Module objects are created and destroyed through their registry entry; the
// world turns the object into its kind's class.
using ModuleCreateFn = CModule* (*)(WorldContext* context);
using ModuleDestroyFn = void (*)(CModule* module);

struct ModuleEntry {
    const ModuleDescriptor* m_pDescriptor;  // null: nothing selected
    ModuleCreateFn m_pfnCreate;
    ModuleDestroyFn m_pfnDestroy;
};

// A window message as the shell hands it to the world.
struct WorldMessage {
    HWND m_hWnd;
    u32 m_nMessage;
    uintptr_t m_wParam;
    intptr_t m_lParam;
    u32 m_aExtra[3];  // set to 0 by the shell
};

// The MT19937 state.
struct RandomState {
    u32 mt[624];
    u32 index;
};

// A resource compiled into the program, as the static lookup fills it.
struct StaticResource {
    u32 m_nSize;
    const u8* m_pData;
    u32 m_aExtra[2];
};

// Size and data of a resource found by name.
struct MemoryResource {
    u32 m_nSize;
    const u8* m_pData;
};

// Looks a compiled-in resource up by name; negative when absent. Callers that
// keep only size and data copy them into a MemoryResource.
using StaticLookupFn = Result (*)(const char16_t* name, StaticResource* record);

struct WorldContext {
    f32 m_matProjection[16];
    f32 m_matOrtho[16];
    f32 m_vScale[3];  // real size / virtual size per axis
    f32 m_matCamera[16];
    f32 m_matView[16];  // inverse of m_matCamera
    f32 m_matScreenView[16];
    CMath* m_pMath;
    CTimerFactor* m_pTimerFactor;
    CParameters* m_pParamsWorld;
    CParameters* m_pParamsGame;
    CWorld* m_pWorld;
    i32 m_nLastError;
    char16_t m_szLastError[MAX_PATH_UNITS];
    char16_t m_szLogPath[MAX_PATH_UNITS];
    i32 m_nPathPrefixLength;  // -1: compare from the file-name part
    char16_t m_szDataPath[MAX_PATH_UNITS];
    char16_t m_szScratchPath[MAX_PATH_UNITS];
    StaticResource m_StaticResource;
    MemoryResource m_MemoryResource;
    StaticLookupFn m_pfnStaticLookup;
    PackerEntry m_MainPacker;
    PackerFindEntryFn m_pfnPackerFindEntry;  // null: no archive support

    // Input tables, by key index; the per-frame ones are cleared after each frame.
    u8 m_aKeyDown[KEY_INDEX_COUNT];
    u8 m_aKeyReleased[KEY_INDEX_COUNT];
    u8 m_nKeyReleasedCount;
    u8 m_aKeyPressed[KEY_INDEX_COUNT];
    u8 m_nKeyPressedCount;
    u16 m_nLastChar;
    // Mouse buttons in the order left, middle, right.
    u8 m_aButtonDown[3];
    u8 m_aButtonReleased[3];
    u8 m_aButtonPressed[3];
    f32 m_vMousePressPos[2];
    f32 m_vMousePrevPos[2];
    f32 m_vMousePos[2];

    u16 m_nVirtualWidth;
    u16 m_nVirtualHeight;
    u8 m_nColorDepth;
    u16 m_nRealWidth;
    u16 m_nRealHeight;
    // The window's client area and the picture's top-left corner in it: a
    // picture (the real size) that keeps the virtual aspect leaves bars in a
    // window of another shape. A client size of 0 is the real size.
    u16 m_nClientWidth;
    u16 m_nClientHeight;
    u16 m_nPictureLeft;
    u16 m_nPictureTop;
    u32 m_nOrientation;
    u8 m_bVSync;
    u8 m_bResizable;
    u8 m_bFullScreen;
    u8 m_bInFrame;
    u8 m_bRecreatingWindow;
    u8 m_bIconic;
    u8 m_bHasFocus;
    i32 m_nRenderState;  // frames draw only while above 0
    HWND m_hWnd;
    i32 m_nGammaInitial;
    i32 m_aGammaCorrect[3];  // red, green, blue
    f32 m_fPointSpriteMinSize;
    f32 m_fPointSpriteMaxSize;
    f32 m_aPointSpriteAttenuation[3];
    u8 m_nTextureReduceShift;
    u32 m_nMaxTextureWidth;
    u32 m_nMaxTextureHeight;
    u8 m_bTexturePowerOfTwo;

    // Switch pairs: [0] current value, [1] configured value.
    u8 m_bLighting[2];
    u8 m_bSpecular[2];
    u8 m_bAlpha[2];
    u8 m_bStencilShadow[2];
    u8 m_bDepthEnable[2];
    u8 m_bWireframe;
    u8 m_bText;
    u32 m_nTextColor;  // colours are 0xAARRGGBB
    u32 m_nClearColor;
    u32 m_nAmbientColor;
    u32 m_nWireframeColor;
    f32 m_fViewNear;
    f32 m_fViewFar;
    f32 m_fScreenNear;
    f32 m_fScreenFar;
    f32 m_fFieldOfView;  // vertical, in degrees
    f32 m_fAspectRatio;
    LightRecord m_aLights[2];
    FogRecord m_Fog;
    LightRecord m_aLightsConfigured[2];
    FogRecord m_FogConfigured;

    f64 m_fFps;
    f64 m_fFrameRatio;  // last frame's duration in thirtieths of a second

    ModuleEntry m_aModules[MODULE_KIND_COUNT];  // the entry selected per kind
    ModuleEntry** m_aModuleLists[MODULE_KIND_COUNT];  // each ends with a null pointer
    void* m_pRendererDevice;
    void* m_pAudioDevice;
    void* m_pInputDevice;
    void* m_pNetworkDevice;
    RandomState m_Random;
    GameData* m_pGameData;
};

// The window's client size: at least the picture's.
inline u16 ClientWidthOf(const WorldContext* ctx) {
    return ctx->m_nClientWidth > ctx->m_nRealWidth ? ctx->m_nClientWidth : ctx->m_nRealWidth;
}
inline u16 ClientHeightOf(const WorldContext* ctx) {
    return ctx->m_nClientHeight > ctx->m_nRealHeight ? ctx->m_nClientHeight : ctx->m_nRealHeight;
}
// The bar under the picture, for OpenGL, which counts rows from the bottom.
inline i32 PictureBottomOf(const WorldContext* ctx) {
    const i32 bar = static_cast<i32>(ClientHeightOf(ctx)) - ctx->m_nPictureTop - ctx->m_nRealHeight;
    return bar > 0 ? bar : 0;
}

static_assert(std::is_aggregate_v<WorldContext> && std::is_trivially_copyable_v<WorldContext> &&
                  std::is_trivially_destructible_v<WorldContext>,
              "the world context must stay valid as one zeroed allocation");
