// The shell's run: start-up, message loop and shut-down, the window
// procedure and the world event callback.
#include "Shell.h"

#include <cstdio>
#include <new>
#include <string>

#include "Kestrune/world/KestruneWorld.h"
#include "Vask3D/Module.h"
#include "Vask3D/RegisterModules.h"
#include "VaskUtils/Format.h"
#include "VaskUtils/Packer.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/UtilsString.h"
#include "platform/Keys.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "platform/Time.h"
#include "platform/Window.h"

namespace {

constexpr u32 kTitleUnits = 256;
constexpr u32 kBoxTextUnits = 512;
constexpr u16 kWindowSizeVirtual = 0xFFFF;  // virtual size = window size
constexpr u32 kAllOrientations = 15;

void ShowDataPathWarning() {
    char16_t title[64];
    FormatShellBoxTitle(title, 64, false);
    MessageBoxW(nullptr, SHELL_DATA_PATH_TEXT, title, SHELL_WARNING_BOX);
}

// lastError null: the plain first sentence.
void ShowStartupError(const char16_t* lastError) {
    char16_t title[64];
    char16_t text[kBoxTextUnits];
    FormatShellBoxTitle(title, 64, true);
    FormatStartupErrorText(text, kBoxTextUnits, lastError);
    MessageBoxW(nullptr, text, title, SHELL_ERROR_BOX);
}

// Marks the frame's window state the way the frame reads it.
void NoteWindowState(WorldContext* ctx, HWND window) {
    ctx->m_bIconic = IsIconic(window) ? 1 : 0;
    ctx->m_bHasFocus = GetFocus() == window ? 1 : 0;
}

// Takes messages until WM_QUIT or WM_CLOSE; frames run when the queue is
// empty, or from WM_TIMER when a frame timer runs.
void RunMessageLoop(CManagedWorld* world, WindowInfo& info, const FrameTiming& timing,
                    HWND& timerWindow) {
    WorldContext* ctx = world->m_pContext;
    MSG msg;
    for (;;) {
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // A posted WM_CLOSE ends the run without being dispatched.
            if (msg.message == WM_QUIT || msg.message == WM_CLOSE) return;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            continue;
        }
        if (timing.m_nTimerInterval) {
            // A recreated window lost the timer with its predecessor.
            if (info.m_hWnd && info.m_hWnd != timerWindow) {
                SetTimer(info.m_hWnd, SHELL_FRAME_TIMER_ID, timing.m_nTimerInterval, nullptr);
                timerWindow = info.m_hWnd;
            }
            // Frames come from WM_TIMER: sleep until a message or the timer's deadline.
            WaitMessageTimeout(timing.m_nTimerInterval);
            continue;
        }
        NoteWindowState(ctx, info.m_hWnd);
        if (Failed(world->RunFrame())) return;
        if (timing.m_nSleep) Sleep(timing.m_nSleep);
    }
}

}  // namespace

CManagedWorld* CreateWorld() {
    try {
        return new CKestruneWorld;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CParameters* CreateShellParameters(const ParamBlock& block) {
    return new (std::nothrow) CParameters_Keyed(block.m_pData, block.m_nSize, VASK_SCRAMBLE_KEY);
}

void DestroyModule(CModule* module) { delete module; }

bool RunTimerFrame(CWorld* world, HWND window) {
    WorldContext* ctx = world->m_pContext;
    // A tick that arrives while a frame pumps messages would nest a frame.
    if (ctx->m_bInFrame) return false;
    NoteWindowState(ctx, window);
    if (Failed(world->RunFrame())) PostQuitMessage(0);
    return true;
}

LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* world = static_cast<CManagedWorld*>(GetPropW(window, WORLD_PROPERTY));
    if (world) {
        if (message == WM_TIMER) RunTimerFrame(world, window);
        const WorldMessage m = {window, message, wParam, lParam, {0, 0, 0}};
        if (Failed(world->OnMessage(m))) return -1;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

u32 OnWorldEvent(u32 event, uintptr_t value) {
    if (event != WORLD_EVENT_TITLE) return 0;
    const auto window = reinterpret_cast<HWND>(value);
    auto* world = static_cast<CManagedWorld*>(GetPropW(window, WORLD_PROPERTY));
    if (!world) return 0;
    char16_t title[kTitleUnits];
    world->GetWindowTitle(SHELL_CLASS_NAME, u"", title, kTitleUnits);
    SetWindowTextW(window, title);
    return 0;
}

std::u16string JoinCommandLine(int argc, const char* const* argv) {
    std::u16string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += u' ';
        line += FromUtf8(argv[i] ? argv[i] : "");
    }
    return line;
}

ShellCommand ReadShellCommand(int argc, const char* const* argv, std::string* badOption) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i] ? argv[i] : "";
        if (word == "--help" || word == "-h") return ShellCommand::PrintUsage;
    }
    for (int i = 1; i < argc; ++i) {
        if (argv[i] && argv[i][0] == '-') {
            *badOption = argv[i];
            return ShellCommand::UsageError;
        }
    }
    return ShellCommand::Run;
}

const char SHELL_USAGE_TEXT[] =
    "Usage: kestrune [--help]\n"
    "\n"
    "Kestrune, a hidden-object adventure game, played with the mouse. It plays the\n"
    "data in Data_full_Win32/ beside the program, whatever the working folder.\n"
    "Started with no arguments while it already runs on the same display, it brings\n"
    "that window to the front and exits; any other words start another copy.\n"
    "\n"
    "Environment:\n"
    "  DISPLAY, WAYLAND_DISPLAY  the display to open (one is needed)\n"
    "  SDL_VIDEODRIVER           the SDL video driver, when not X11\n"
    "  SDL_AUDIODRIVER           the SDL sound driver; without a device it runs silent\n"
    "  LC_ALL, LC_MESSAGES, LANG the first language, until one is chosen in the game\n"
    "  APPDATA, XDG_DATA_HOME, HOME  where saves go (below)\n"
    "  KESTRUNE_FORCE_SHIFT=1    start in a window, as holding Shift does\n"
    "  KESTRUNE_NONINTERACTIVE=1 errors on stderr instead of message boxes\n"
    "  KESTRUNE_SCREEN_SIZE=WxH  the screen size the game assumes\n"
    "  KESTRUNE_INSTANCE_NAME    the name that keeps one copy per user and display\n"
    "\n"
    "Saves (profiles, options, progress) go to \"$XDG_DATA_HOME/Kestrune Kestrune/\"\n"
    "(~/.local/share when XDG_DATA_HOME is unset; $APPDATA first when set).\n"
    "\n"
    "Options:\n"
    "  -h, --help                print this text and exit\n";

int RunShell(const char16_t* commandLine, const ShellConfig& config) {
    const HINSTANCE instance = nullptr;
    KeepFreedMemory();

    // 1. One copy per user, unless a command line asks for another.
    if (!commandLine || !*commandLine) {
        if (const HWND other = FindWindowW(SHELL_CLASS_NAME, nullptr)) {
            SetForegroundWindow(other);
            ShowWindow(other, SW_SHOW);
            // Started from a terminal, the silent -1 would look like a failure.
            std::fputs(SHELL_ALREADY_RUNNING_TEXT, stderr);
            return SHELL_FAILURE;
        }
    }

    // 2-3. Data path and the parameter objects over the two blocks.
    char16_t dataPath[MAX_PATH_UNITS];
    FormatShellDataPath(dataPath, MAX_PATH_UNITS, config.m_szGameFolder);
    CParameters* worldParams = config.m_pfnCreateParams(config.m_WorldBlock);
    CParameters* gameParams = config.m_pfnCreateParams(config.m_GameBlock);
    CManagedWorld* world = nullptr;
    bool classRegistered = false;
    WindowInfo info = {instance, nullptr, commandLine, SW_SHOWNORMAL, nullptr};

    // From the class registration on, a failure also posts the quit message,
    // after its box.
    auto fail = [&](const char16_t* lastError, bool postQuit = false) {
        ShowStartupError(lastError);
        if (postQuit) PostQuitMessage(0);
        if (world) {
            // The window and class go first: a later message must not reach a deleted world.
            world->DestroyMainWindow();
            if (classRegistered) UnregisterClassW(SHELL_CLASS_NAME, instance);
            world->Unload();
            delete world;
        }
        delete worldParams;
        delete gameParams;
        return SHELL_FAILURE;
    };
    if (!worldParams || !gameParams) return fail(nullptr);

    // 4. The application name names the pack archive and the log.
    char16_t appName[APP_NAME_UNITS];
    gameParams->GetString(u"PATH", u"APP_NAME", u"", appName, APP_NAME_UNITS);
    if (!appName[0]) {
        ShowDataPathWarning();
        delete worldParams;
        delete gameParams;
        return SHELL_FAILURE;
    }

    // 5-6. Log path and the game world.
    char16_t logPath[MAX_PATH_UNITS];
    FormatString(logPath, u"%s..\\%s.log", dataPath, appName);
    world = config.m_pfnCreateWorld();
    if (!world) return fail(nullptr);
    world->m_pfnEventCallback = &OnWorldEvent;
    world->m_bForceCharsetFont = 1;
    world->m_nPlatform = PLATFORM_WIN32;
    WorldContext* ctx = world->m_pContext;

    // 7-8. The main pack archive.
    char16_t packPath[MAX_PATH_UNITS];
    FormatString(packPath, u"%s%s_full_%s.pak", dataPath, appName,
                 PlatformTable[PLATFORM_WIN32].m_szDisplayName);
    if (Failed(world->SetParameters(worldParams, gameParams, nullptr, packPath, 0, &PackerFindEntry,
                                    logPath))) {
        return fail(ctx->m_szLastError);
    }

    // 9-11. Modules: only a missing renderer stops the start.
    if (config.m_pfnRegisterModules) config.m_pfnRegisterModules(world);
    DisplayConfig display = ReadDisplayConfig(worldParams);
    if (Failed(ValidPlatform(display.m_nRendererId, display.m_nAudioId, display.m_nInputId,
                             display.m_nNetworkId, ctx))) {
        return fail(nullptr);
    }

    // 12-16. Window size, screen fit, options, and Shift for a window.
    ReadPlatformWindowSize(gameParams, world->m_nPlatform, display);
    FitWindowToScreen(display.m_nWidth, display.m_nHeight, GetSystemMetrics(SM_CYSCREEN));
    world->SetSupportedOrientations(kAllOrientations);
    if (Succeeded(world->LoadOptions(appName, dataPath, 0, 0))) display.m_bFullScreen = ctx->m_bFullScreen;
    if (GetKeyState(VK_SHIFT) & 0x8000) display.m_bFullScreen = 0;

    // 17-18. Window class and window.
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = &WndProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(APP_ICON_RESOURCE));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = SHELL_CLASS_NAME;
    if (!RegisterClassW(&windowClass)) return fail(nullptr, true);
    classRegistered = true;
    if (Failed(world->CreateMainWindow(display.m_nWidth, display.m_nHeight, display.m_bFullScreen,
                                       display.m_bResizable, SHELL_CLASS_NAME, appName, &info, 0))) {
        return fail(ctx->m_szLastError, true);
    }

    // 19. The world's load installs the modules.
    if (Failed(world->Load(info.m_hWnd, display.m_nWidth, display.m_nHeight, display.m_nColorDepth,
                           display.m_bFullScreen, display.m_bResizable, display.m_bVSync,
                           display.m_nOrientation, dataPath, kWindowSizeVirtual, kWindowSizeVirtual))) {
        return fail(ctx->m_szLastError, true);
    }

    // 20-22. Title, centre and show, frame pacing.
    char16_t title[kTitleUnits];
    world->GetWindowTitle(SHELL_CLASS_NAME, appName, title, kTitleUnits);
    SetWindowTextW(info.m_hWnd, title);
    world->CenterMainWindow();
    world->ShowMainWindow();
    const FrameTiming timing = ComputeFrameTiming(worldParams->GetInt(u"WORLD", u"FRAME_TIMER", 0),
                                                  worldParams->GetInt(u"WORLD", u"SLEEP_TIMER", 0));
    HWND timerWindow = nullptr;
    if (timing.m_nTimerInterval) {
        SetTimer(info.m_hWnd, SHELL_FRAME_TIMER_ID, timing.m_nTimerInterval, nullptr);
        timerWindow = info.m_hWnd;
    }

    RunMessageLoop(world, info, timing, timerWindow);

    if (timerWindow) KillTimer(timerWindow, SHELL_FRAME_TIMER_ID);
    world->DestroyMainWindow();
    UnregisterClassW(SHELL_CLASS_NAME, instance);
    world->Unload();
    delete world;
    delete worldParams;
    delete gameParams;
    return 0;
}
