#pragma once
// The toolbox's world: a CWorld that also manages the game window, the
// display mode, the mouse and keyboard routing to the game, an external pack
// archive with its parameter text, the resource-source settings and the
// names of the game and the application. The managers (font, screenshot,
// brightness, strings, sounds, music, cursor) hang off it.
#include <cstdio>

#include "Vask3D/3DWorld.h"
#include "VaskUtils/Stream.h"
#include "VaskUtils/Packer.h"
#include "platform/WinTypes.h"

class C3DTexture;
class CParameters;
class CVaskFont;
class CScreenshot;
class CBrightnessManager;
class CStringsManager;
class CSoundsManager;
class CMusicManager;
class CCursor;

// One row of the platform table: the upper-case name fills platform-specific
// parameter keys, the display name names the platform in file names.
struct PlatformRow {
    const char16_t* m_szUpperName;
    const char16_t* m_szDisplayName;
};

constexpr u32 PLATFORM_COUNT = 15;
constexpr u32 PLATFORM_WIN32 = 0;
constexpr u32 PLATFORM_NONE = PLATFORM_COUNT;  // the constructor's value: no row

inline constexpr PlatformRow PlatformTable[PLATFORM_COUNT] = {
    {u"WIN32", u"Win32"},
    {u"MACOS", u"MacOS"},
    {u"LINUX", u"Linux"},
    {u"IPHONE", u"iPhone"},
    {u"IPAD", u"iPad"},
    {u"IOS", u"iOS"},
    {u"ANDROID", u"Android"},
    {u"FLASHMANAGED", u"FlashManaged"},
    {u"FLASHSTAGE3D", u"FlashStage3D"},
    {u"XBOX360", u"Xbox360"},
    {u"PS3", u"PS3"},
    {u"WII", u"Wii"},
    {u"WINCE", u"WinCE"},
    {u"S60", u"S60"},
    {u"PSP", u"PSP"},
};

// The row of a platform index, or null for an index outside the table.
const PlatformRow* GetPlatformRow(u32 platform);

// The window record of the shell; CreateMainWindow fills in the window.
struct WindowInfo {
    HINSTANCE m_hInstance;
    HINSTANCE m_hPrevInstance;
    const char16_t* m_szCommandLine;
    int m_nShowCommand;
    HWND m_hWnd;
};

// The display configuration that the shell reads at start-up.
struct DisplayConfig {
    u16 m_nRendererId;
    u16 m_nAudioId;
    u16 m_nInputId;
    u16 m_nNetworkId;
    u16 m_nWidth;
    u16 m_nHeight;
    u8 m_nColorDepth;
    u8 m_bFullScreen;
    u8 m_bResizable;
    u8 m_bVSync;
    u32 m_nOrientation;
};

// Window styles of the game window (the extended style is always 0).
constexpr DWORD MAIN_STYLE_FULLSCREEN = 0x96080000;  // popup, visible, clip, system menu
constexpr DWORD MAIN_STYLE_RESIZABLE = 0x06CF0000;   // caption, thick frame, both boxes
constexpr DWORD MAIN_STYLE_FIXED = 0x06CA0000;       // caption, minimise box
DWORD MainWindowStyle(u8 fullScreen, u8 resizable);

// Width, height and colour of the texts drawn with the main font.
struct TextStyle {
    f32 m_fCharWidth;
    f32 m_fCharHeight;
    u32 m_nColor;  // 0xAARRGGBB
};

// The world event callback. The value is pointer-sized because event 21
// carries the window handle.
using WorldEventCallback = u32 (*)(u32 event, uintptr_t value);

// The callback until the shell installs its own: answers ERR_FAIL.
u32 DefaultWorldEventCallback(u32 event, uintptr_t value);

// The window property that holds the world.
inline constexpr char16_t WORLD_PROPERTY[] = u"pWorld";

constexpr u32 APP_NAME_UNITS = 32;

// Resource-source selectors of m_nResourceMode and the values of each field.
constexpr u32 RESOURCE_SOURCE_MEMORY = 1;  // compiled in, found through the static lookup
constexpr u32 RESOURCE_SOURCE_PACKER = 2;  // an entry of the external or the main archive
constexpr u32 RESOURCE_SOURCE_FILE = 4;    // a loose file; the name is a path
constexpr u32 ResourceTextureSource(u32 mode) { return mode & 0xF; }
constexpr u32 ResourceModelSource(u32 mode) { return (mode >> 4) & 0xF; }
constexpr u32 ResourceStreamSource(u32 mode) { return (mode >> 12) & 0xF; }

// OpenResourceStream flag: with an external archive open, look only there.
constexpr u32 RESOURCE_EXTERNAL_ONLY = 2;

// The error texts of OpenRawStream, shown by the shell when the start-up fails.
inline constexpr char16_t RAW_TEXT_MISSING[] = u"Invalid construction,\na new construction must be made";
inline constexpr char16_t RAW_TEXT_VERSION[] =
    u"The raw version files changed,\na new construction must be made";

class CManagedWorld : public CWorld {
public:
    CManagedWorld();
    // The external archive and parameter object are released here too when
    // Unload did not run; the managers belong to Unload.
    ~CManagedWorld() override;

    // width/height: the real (window) size; virtualWidth/virtualHeight: the
    // design size, 0xFFFF for none.
    Result Load(HWND window, u16 width, u16 height, u8 colorDepth, u8 fullScreen, u8 resizable,
                u8 vSync, u32 orientation, const char16_t* dataPath, u16 virtualWidth,
                u16 virtualHeight) override;
    Result Unload() override;
    // ERR_OK, except ERR_FAIL when deactivating the full-screen window fails.
    Result OnMessage(const WorldMessage& message) override;
    Result Update() override;
    Result Draw() override;
    // Through m_pfnEventCallback.
    u32 SendHostEvent(u32 event, uintptr_t value) override;

    virtual void SetSupportedOrientations(u32 mask) = 0;
    // Non-negative when the options file was read.
    virtual Result LoadOptions(const char16_t* appName, const char16_t* dataPath, u32 flag1,
                               u32 flag2) = 0;
    virtual Result SaveOptions() = 0;
    virtual void SetOrientation(u32 orientation);
    virtual void OnAccelerometer(f32 x, f32 y, f32 z);
    virtual Result OnNotify(u32 code, u32 value);
    virtual Result OnPlatformEvent(u32 event);
    virtual Result OnResize(u32 width, u32 height);
    virtual Result SaveState();
    virtual Result RecreateWindow(const char16_t* className, const char16_t* title, u8 fullScreen,
                                  u8 hasMenu);
    // "game - application", truncated to outSize units; returns 0.
    virtual Result GetWindowTitle(const char16_t* gameName, const char16_t* appName, char16_t* out,
                                  u32 outSize);
    virtual void SetDataSource(u32 resourceMode, const char16_t* gameName, const char16_t* appName,
                               const char16_t* dataPath, i32 prefixLength);
    virtual void SetStateFlag1(u8 flag);
    virtual void SetStateFlag2(u8 flag);
    virtual void SetStateFlag3(u8 flag);
    // The main font (a charset font when forceCharset is set, else by
    // "LOAD_FONT_TYPE"); ERR_FAIL when it cannot be loaded.
    virtual Result LoadFont(u8 forceCharset);
    // Keeps in memory the charset font pages that the language needs.
    virtual Result LoadFontLanguage(u32 language);
    // Replaces the brightness manager; ERR_OUTOFMEMORY (recorded) when it
    // cannot be made, else its load's answer (ERR_OK).
    virtual Result LoadBrightnessManager();
    // Replace the screenshot (with m_nResourceMode) and the drawn cursor
    // (flags: CURSOR_POINTER, CURSOR_CORNER); ERR_OUTOFMEMORY (recorded) when
    // the manager cannot be made, ERR_FAIL when its load fails (it stays).
    virtual Result LoadScreenshot();
    virtual Result LoadCursor(u32 flags);
    // Replaces the strings manager with an empty one; ERR_OUTOFMEMORY
    // (recorded) when it cannot be made.
    virtual Result LoadStringsManager();
    // Without an audio module these leave the manager null and answer ERR_OK.
    virtual Result LoadSoundsManager();
    virtual Result LoadMusicManager();
    virtual Result CreateInputObject();
    virtual Result CreateInputObjectEx();
    virtual Result LoadExternalParam(const char16_t* name);
    // Always ERR_OK; with no file given the path is opened (null when missing).
    virtual Result OpenExternalPacker(const char16_t* path, u32 baseOffset, std::FILE* file);
    virtual Result LoadExternalParam_FromPacker(const char16_t* entryName);
    virtual Result LoadExternalParam_FromStatic(const char16_t* name);
    virtual Result LoadExternalParam_FromFile(const char16_t* path);
    // Copies the narrow application name (truncated to outSize bytes);
    // returns the length copied, without the terminator.
    virtual u32 GetAppNameA(char* out, u32 outSize);
    virtual void OnMouseDown(f32 x, f32 y, u32 button) = 0;
    virtual void OnMouseMove(f32 x, f32 y, u32 button) = 0;
    virtual void OnMouseCancel() = 0;
    virtual void OnMouseUp(f32 x, f32 y, u32 button) = 0;
    virtual void OnPinch(f32 x1, f32 y1, f32 x2, f32 y2) = 0;
    virtual void OnMouseWheel(f32 step) = 0;

    // An opened read stream on the named resource, from the source that the
    // stream field of m_nResourceMode selects, or null. The caller closes and
    // deletes it.
    CStream* OpenResourceStream(const char16_t* name, u32 flag);
    // The same for a raw data file whose header must carry this version and
    // magic text; the stream stands on the body. A missing file and another
    // version set m_szLastError.
    CStream* OpenRawStream(const char16_t* name, u16 version, const char* magic, u32 flag);

    // Window operations of the game window.
    void ComputeWindowRect(RECT* rect, u16& width, u16& height, u8 fullScreen, u8 resizable,
                           u8 hasMenu);
    // ERR_NODEVICE (recorded) when no window could be made.
    Result CreateMainWindow(u16& width, u16& height, u8 fullScreen, u8 resizable,
                            const char16_t* className, const char16_t* appName, WindowInfo* info,
                            u8 hasMenu);
    Result ShowMainWindow();
    Result CenterMainWindow();
    // Harmless for a window that is already gone.
    Result DestroyMainWindow();

    // A client area of this size shows the virtual picture scaled to fit, its
    // aspect kept, centred between bars: the real size, the factors, the
    // picture's place and the camera's viewport follow. 0 x 0 (minimised)
    // keeps the last.
    void FitPicture(u16 clientWidth, u16 clientHeight);
    // Window pixels to virtual coordinates, through the picture's place and
    // factors, by the camera mode.
    void MapMousePosition(LPARAM lParam, f32* x, f32* y) const;
    // The camera mode 1..4 of the renderer; 1 without a camera.
    u32 CameraMode() const;

    u8 m_bForceCharsetFont = 1;
    u32 m_nResourceMode = 0x40400;
    u32 m_nPlatform = PLATFORM_NONE;
    f32 m_fSpeedFactor = 1.0f;
    u8 m_bIgnoreInput = 0;
    u8 m_bStateFlag1 = 0;
    u8 m_bStateFlag2 = 0;
    u8 m_bStateFlag3 = 0;
    u32 m_nFontType = 3;  // 0 TrueType, 1 glyph, 2 charset, 3 none
    CVaskFont* m_pFont = nullptr;
    u16 m_nPopupTextBorder = 0;
    TextStyle m_MenuTextStyle = {0.0f, 0.0f, 0xFFFFFFFFu};
    TextStyle m_GameTextStyle = {0.0f, 0.0f, 0xFFFFFFFFu};
    CScreenshot* m_pScreenshot = nullptr;
    CBrightnessManager* m_pBrightnessManager = nullptr;
    CStringsManager* m_pStringsManager = nullptr;
    CSoundsManager* m_pSoundsManager = nullptr;
    CMusicManager* m_pMusicManager = nullptr;
    CCursor* m_pCursor = nullptr;
    PackerEntry m_ExternalPacker = {};  // no external archive while its file is null
    CParameters* m_pExternalParam = nullptr;
    CRootObject* m_pInputObject = nullptr;
    CRootObject* m_pInputObjectEx = nullptr;
    char16_t m_szGameName[APP_NAME_UNITS] = {};
    char m_szAppNameA[APP_NAME_UNITS] = {};
    char16_t m_szAppName[APP_NAME_UNITS] = {};
    WorldEventCallback m_pfnEventCallback = &DefaultWorldEventCallback;
    WindowInfo* m_pWindowInfo = nullptr;

    // Set when Alt+Enter has been handled, cleared by the next WM_SYSKEYUP, so
    // that a held key recreates the window once. One per program.
    static inline u8 s_bAltEnterLatch = 0;

private:
    // A charset page's texture by the texture source; once a page came from
    // the external archive, every later one must.
    Result LoadCharsetPage(C3DTexture* texture, const char16_t* name, bool* fromExternal);
    Result LoadCharsetFont();
    void ReleaseExternal();
    void ReleaseManagers();
    // Full screen over the desktop's own mode, the same for every full-screen window.
    void EnterDesktopFullScreen();
    Result OnActivateFullScreen(HWND window);
    Result OnDeactivateFullScreen(HWND window);
    void OnSizing(WPARAM edge, LPARAM rect) const;
};
