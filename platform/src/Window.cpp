// Window classes and windows over SDL windows, their properties, focus,
// mouse capture and cursor, the display and the single-instance lookup.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Internal.h"
#include "platform/SdlWindow.h"

namespace platform_detail {
namespace {

// 0 not tried yet, 1 running, -1 no display.
int g_video = 0;
// The handle that GetDesktopWindow returns. IsWindow, GetWindowRect and GetClientRect check for it
// before looking up live windows, and report the screen size for it.
const std::uintptr_t kDesktopHandle = 0x8000;

// Registered with atexit on the first successful video start. Windows whose SDL window is still
// referenced in sdlRefs are skipped by the first loop, because the last loop destroys every
// referenced one. The leaving window is handled the same way, so no SDL window is destroyed twice.
void ShutDown() {
    State& s = GetState();
    InstanceReleaseAll();
    if (!VideoStarted()) return;
    for (auto& [handle, w] : s.windows) {
        if (!s.sdlRefs.count(w->sdl)) SDL_DestroyWindow(w->sdl);
    }
    s.windows.clear();
    if (s.leaving && !s.sdlRefs.count(s.leaving)) SDL_DestroyWindow(s.leaving);
    s.leaving = nullptr;
    for (auto& [sdl, count] : s.sdlRefs) SDL_DestroyWindow(sdl);
    s.sdlRefs.clear();
    SDL_Quit();
}

std::uintptr_t Key(HWND window) { return reinterpret_cast<std::uintptr_t>(window); }

// The SDL window of a destroyed window: an acquired one stays (hidden) for
// the GL context made on it.
void LetGo(SDL_Window* sdl) {
    // An SDL window with an entry in sdlRefs, held by a GL context, is only hidden.
    // ReleaseSDLWindow destroys it when the last reference goes.
    if (GetState().sdlRefs.count(sdl)) {
        SDL_HideWindow(sdl);
    } else {
        SDL_DestroyWindow(sdl);
    }
}

void ApplyCursor() {
    // cursorCount works like the Win32 display counter: the cursor shows while it is 0 or more.
    // For example, one ShowCursor(FALSE) from 0 gives -1 and hides it, and one ShowCursor(TRUE)
    // then brings it back.
    if (VideoStarted()) SDL_ShowCursor(GetState().cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
}

// Handles that FindWindowW made for a class owned by another process map to the folded class key.
// This returns null for local and unknown handles.
const std::u16string* RemoteClass(HWND window) {
    State& s = GetState();
    auto it = s.remotes.find(Key(window));
    return it == s.remotes.end() ? nullptr : &it->second;
}

// X11 picks a window's pixel format when the window is made, before any
// renderer exists: ask for what the renderers draw with (stencil shadows
// need the stencil buffer).
void RequestGlFormat() {
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

WPARAM CurrentSizeType(const WindowData& w) {
    // Only maximized or restored: callers handle the minimized state through the sizeType they
    // stored.
    return (SDL_GetWindowFlags(w.sdl) & SDL_WINDOW_MAXIMIZED) ? SIZE_MAXIMIZED : SIZE_RESTORED;
}

// A corrected size that the window manager turned down is not corrected again,
// so that the two never take turns.
struct Correction {
    // The window and the size it was dragged to when its procedure corrected it. A later event
    // with exactly that size means the window manager put the drag size back.
    HWND hwnd = nullptr;
    int fromW = 0, fromH = 0;
};
Correction g_lastCorrection;

// One line on stderr, once: what the player can change to get a window.
void ReportNoDisplay(const char* driver) {
    // driver is non-null only when SDL_VIDEODRIVER named it, so the message blames the variable
    // the player set.
    const char* display = std::getenv("DISPLAY");
    if (driver) {
        std::fprintf(stderr, "No display: the video driver \"%s\" (SDL_VIDEODRIVER) cannot start: %s\n", driver,
                     SDL_GetError());
    } else if (display && *display) {
        std::fprintf(stderr,
                     "No display: the X display \"%s\" (DISPLAY) cannot be opened (%s); "
                     "SDL_VIDEODRIVER chooses another video driver.\n",
                     display, SDL_GetError());
    } else {
        std::fputs("No display: DISPLAY is not set; SDL_VIDEODRIVER chooses another video driver.\n", stderr);
    }
    std::fflush(stderr);
}

// One line on stderr, before the start-up error that follows: the driver's
// own reason why it has no window to show.
void ReportNoWindow() {
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    std::fprintf(stderr, "No display: the video driver \"%s\"%s cannot open a window: %s\n", driver ? driver : "",
                 chosen && *chosen ? " (SDL_VIDEODRIVER)" : "", SDL_GetError());
    std::fflush(stderr);
}

}  // namespace

State& GetState() {
    // Never destroyed: the exit handler and late callers may still use it.
    static State* state = new State;
    return *state;
}

// Checks both the local flag and SDL's own state, so a video subsystem that was shut down after
// starting counts as not started.
bool VideoStarted() { return g_video == 1 && SDL_WasInit(SDL_INIT_VIDEO) != 0; }

bool EnsureVideo() {
    if (VideoStarted()) return true;
    // A failure is remembered as -1, so later calls return false at once and the message is
    // printed only once.
    if (g_video == -1) return false;
    // Closing the last window must come to the program as WM_CLOSE only, not also as SDL_QUIT.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Left to itself, SDL falls back to drivers that show nothing: a game that
    // nobody can see is no game. The display variables choose the driver,
    // unless SDL_VIDEODRIVER names one.
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    const bool explicitDriver = chosen && *chosen;
    if (!explicitDriver) {
        const char* x11 = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        // When both variables are set, DISPLAY wins and x11 is chosen.
        const char* driver = x11 && *x11 ? "x11" : wayland && *wayland ? "wayland" : nullptr;
        if (!driver) {
            g_video = -1;
            ReportNoDisplay(nullptr);
            return false;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        g_video = -1;
        ReportNoDisplay(explicitDriver ? chosen : nullptr);
        return false;
    }
    // g_video is already 1 here only when SDL's video was shut down after an earlier start, so
    // ShutDown is registered just once.
    if (g_video == 0) std::atexit(ShutDown);
    g_video = 1;
    WatchDisplayConnection();
    WatchRawKeys();
    EndOnHangUp();
    // Set after the subsystem starts and before any window exists, because each window takes its
    // format when it is made.
    RequestGlFormat();
    ApplyCursor();
    return true;
}

// Returns null for handles that were destroyed or never made. A window procedure can destroy its
// window inside any SendMessageW, so callers look the handle up again after each message instead
// of keeping the pointer.
WindowData* Live(HWND window) {
    State& s = GetState();
    auto it = s.windows.find(Key(window));
    return it == s.windows.end() ? nullptr : it->second.get();
}

WindowData* FromSdlId(Uint32 id) {
    for (auto& [handle, w] : GetState().windows) {
        if (w->sdlId == id) return w.get();
    }
    return nullptr;
}

// Handles step by 0x10 and are not reused while the process runs. The remote handles made by
// FindWindowW come from the same sequence, so the two never collide.
HWND NewHandle() {
    State& s = GetState();
    const std::uintptr_t h = s.nextHandle;
    s.nextHandle += 0x10;
    return reinterpret_cast<HWND>(h);
}

// The old window is deactivated first, then the new one is activated. Each message may destroy a
// window or move the focus, so every later step checks that the window still lives and that
// s.focus is still what this call set. A nested Activate that moved the focus cancels the
// remaining messages.
void Activate(HWND window) {
    State& s = GetState();
    if (window && !Live(window)) return;
    if (s.focus == window) return;
    const HWND old = s.focus;
    s.focus = window;
    if (old && Live(old)) {
        SendMessageW(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(window));
        if (Live(old) && s.focus == window) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    }
    if (window && Live(window) && s.focus == window) {
        SendMessageW(window, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
        if (Live(window) && s.focus == window) SendMessageW(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    }
}

// Sends WM_SIZE only when the type or size changed, unless force is set. A minimized window
// reports 0x0. MAKELPARAM keeps only 16 bits of each dimension.
void ReportSize(WindowData& w, WPARAM type, int width, int height, bool force) {
    if (type == SIZE_MINIMIZED) width = height = 0;
    if (!force && type == w.sizeType && width == w.sizeW && height == w.sizeH) return;
    w.sizeType = type;
    w.sizeW = width;
    w.sizeH = height;
    SendMessageW(w.hwnd, WM_SIZE, type, MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(height)));
}

// Handles a size that SDL reported. WM_SIZING is offered only for a resizable, restored window
// that is neither fullscreen nor maximized, whose size changed and whose new size is not a refused
// correction. Every other case only reports. For example, a window at 800x600 dragged to 801x600
// gets WMSZ_RIGHT. If the procedure snaps the width back to 800, the code records {hwnd, 801, 600}
// and asks for 800x600. If the window manager answers 801x600 again, that size is accepted.
void NegotiateSizing(WindowData& w, int width, int height) {
    if (w.sizeType == SIZE_MINIMIZED) return;  // the restore reports the size
    const bool dw = width != w.sizeW;
    const bool dh = height != w.sizeH;
    const bool refused =
        g_lastCorrection.hwnd == w.hwnd && g_lastCorrection.fromW == width && g_lastCorrection.fromH == height;
    // Cleared on every call, so a refusal is recognized only in the event that comes right after
    // the correction.
    g_lastCorrection = {};
    if (!(w.style & WS_THICKFRAME) || w.sizeType != SIZE_RESTORED || (!dw && !dh) || refused ||
        (SDL_GetWindowFlags(w.sdl) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED))) {
        ReportSize(w, CurrentSizeType(w), width, height);
        return;
    }
    // SDL does not say which edge is dragged: the dimension that changed tells.
    const WPARAM edge = dw && dh ? WMSZ_BOTTOMRIGHT : dw ? WMSZ_RIGHT : WMSZ_BOTTOM;
    int x = 0, y = 0;
    SDL_GetWindowPosition(w.sdl, &x, &y);
    RECT r{x, y, x + width, y + height};
    const RECT before = r;
    // Copied out because the procedure may destroy the window and free the object that w points
    // to.
    const HWND hwnd = w.hwnd;
    SDL_Window* sdl = w.sdl;
    SendMessageW(hwnd, WM_SIZING, edge, reinterpret_cast<LPARAM>(&r));
    WindowData* again = Live(hwnd);
    if (!again) return;
    // The procedure may return an empty or inverted rectangle, so each side is clamped to at least
    // 1.
    const int nw = std::max<int>(1, r.right - r.left);
    const int nh = std::max<int>(1, r.bottom - r.top);
    if (r.left != before.left || r.top != before.top) SDL_SetWindowPosition(sdl, r.left, r.top);
    if (nw != width || nh != height) {
        g_lastCorrection = {hwnd, width, height};
        SDL_SetWindowSize(sdl, nw, nh);
    }
    ReportSize(*again, SIZE_RESTORED, nw, nh);
}

void LetLeavingWindowGo() {
    State& s = GetState();
    SDL_Window* sdl = s.leaving;
    if (!sdl) return;
    // Cleared before any SDL call, so a reentrant call during SDL_PumpEvents finds nothing to
    // release.
    s.leaving = nullptr;
    // Hiding waits for the display to unmap it, after the keys it sent to the
    // window: SDL takes them up while it still knows the window.
    SDL_HideWindow(sdl);
    SDL_PumpEvents();
    LetGo(sdl);
}

void BringToFront(const std::u16string& classKey) {
    HWND first = nullptr;
    for (auto& [handle, w] : GetState().windows) {
        if (w->classKey != classKey || w->destroying) continue;
        const Uint32 flags = SDL_GetWindowFlags(w->sdl);
        if (!(flags & SDL_WINDOW_SHOWN)) SDL_ShowWindow(w->sdl);
        if (flags & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(w->sdl);
        SDL_RaiseWindow(w->sdl);
        if (!first) first = w->hwnd;
    }
    if (first) Activate(first);
}

}  // namespace platform_detail

using namespace platform_detail;

ATOM RegisterClassW(const WNDCLASSW* windowClass) {
    // Refuses a missing procedure or an empty name with atom 0.
    if (!windowClass || !windowClass->lpfnWndProc || !windowClass->lpszClassName || !*windowClass->lpszClassName)
        return 0;
    State& s = GetState();
    const std::u16string key = FoldCase(windowClass->lpszClassName);
    // Class names compare with ASCII case folded, so "Main" and "MAIN" are the same class. A
    // second registration of a name fails with 0.
    if (s.classes.count(key)) return 0;
    ClassData& c = s.classes[key];
    c.proc = windowClass->lpfnWndProc;
    c.atom = s.nextAtom++;
    return c.atom;
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
    State& s = GetState();
    const std::u16string key = FoldCase(className);
    auto it = s.classes.find(key);
    if (it == s.classes.end()) return FALSE;
    // Refused while any window of the class is still in s.windows. That includes a window whose
    // WM_DESTROY is running, because it is erased only after the message.
    for (auto& [handle, w] : s.windows) {
        if (w->classKey == key) return FALSE;
    }
    s.classes.erase(it);
    InstanceRelease(key);
    return TRUE;
}

HWND CreateWindowExW(DWORD, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND, HMENU, HINSTANCE, LPVOID) {
    State& s = GetState();
    const std::u16string key = FoldCase(className);
    auto cls = s.classes.find(key);
    if (cls == s.classes.end() || !EnsureVideo()) return nullptr;

    // Every window is an OpenGL window. WS_VISIBLE decides whether it starts shown, WS_THICKFRAME
    // makes it resizable, and WS_POPUP makes it borderless, with fullscreen at desktop size while
    // a fullscreen mode is set.
    Uint32 flags = SDL_WINDOW_OPENGL;
    flags |= (style & WS_VISIBLE) ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    if (style & WS_POPUP) {
        flags |= SDL_WINDOW_BORDERLESS;
        if (s.fullScreenMode) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    const std::string title = Utf16ToUtf8(windowName);
    // A zero or negative width or height becomes 1, because SDL needs a positive size.
    SDL_Window* sdl = SDL_CreateWindow(title.c_str(), x, y, std::max(1, width), std::max(1, height), flags);
    if (!sdl) {
        // No such pixel format here: any OpenGL window is better than none.
        SDL_GL_ResetAttributes();
        sdl = SDL_CreateWindow(title.c_str(), x, y, std::max(1, width), std::max(1, height), flags);
        if (!sdl) ReportNoWindow();
        // The renderers' format is asked for again, so that later windows try it first too.
        RequestGlFormat();
        if (!sdl) return nullptr;
    }
    KeepGraphicsDriversLoaded();
    // Shown, the new window has the input focus: a window left shown for the keys goes.
    if (flags & SDL_WINDOW_SHOWN) LetLeavingWindowGo();

    auto data = std::make_unique<WindowData>();
    data->hwnd = NewHandle();
    data->sdl = sdl;
    data->sdlId = SDL_GetWindowID(sdl);
    data->proc = cls->second.proc;
    data->classKey = key;
    data->title = windowName ? windowName : u"";
    data->style = style;
    data->windowed = SDL_Rect{x, y, std::max(1, width), std::max(1, height)};
    const HWND hwnd = data->hwnd;
    // The window is registered before WM_CREATE, so the procedure can already call any function
    // that takes its handle.
    s.windows[Key(hwnd)] = std::move(data);

    SDL_StartTextInput();

    if (SendMessageW(hwnd, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    WindowData* w = Live(hwnd);
    if (!w) return nullptr;
    // Other processes find the class from its first window on (see Instance.cpp).
    InstanceBind(key);
    int cw = 0, ch = 0;
    SDL_GetWindowSize(w->sdl, &cw, &ch);
    // Forced, so the first WM_SIZE always arrives, even when it matches the stored defaults.
    ReportSize(*w, SIZE_RESTORED, cw, ch, true);
    // The WM_SIZE handler may have destroyed the window.
    return Live(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND window) {
    State& s = GetState();
    WindowData* w = Live(window);
    // The destroying flag makes a second DestroyWindow, for example one from inside WM_DESTROY,
    // return FALSE.
    if (!w || w->destroying) return FALSE;
    w->destroying = true;
    // Sent while the window is still live, before its timers, queued messages and capture are
    // dropped.
    SendMessageW(window, WM_DESTROY, 0, 0);
    s.timers.erase(std::remove_if(s.timers.begin(), s.timers.end(), [&](const Timer& t) { return t.hwnd == window; }),
                   s.timers.end());
    DropWindowMessages(window);
    if (s.capture == window) ReleaseCapture();
    SDL_Window* sdl = w->sdl;
    // Hidden, the window that has the keyboard would leave the display's input
    // focus to nobody, and the keys typed until another window shows would be
    // lost (X without a window manager drops them): it stays shown until then.
    const Uint32 flags = SDL_GetWindowFlags(sdl);
    const bool keepsKeys = (flags & SDL_WINDOW_SHOWN) && (s.focus == window || (flags & SDL_WINDOW_INPUT_FOCUS));
    if (s.focus == window) s.focus = nullptr;
    s.windows.erase(Key(window));
    // Only one window can be leaving at a time: any earlier one goes before this one takes its
    // place.
    if (keepsKeys) {
        LetLeavingWindowGo();
        s.leaving = sdl;
    } else {
        LetGo(sdl);
    }
    return TRUE;
}

BOOL IsWindow(HWND window) {
    if (Live(window) || Key(window) == kDesktopHandle) return TRUE;
    const std::u16string* remote = RemoteClass(window);
    // A remote handle counts as a window while another process still has its class.
    return remote && InstanceExists(*remote);
}

BOOL ShowWindow(HWND window, int command) {
    if (const std::u16string* remote = RemoteClass(window)) {
        // For a remote handle, only showing commands are forwarded, as a request to activate that
        // process's windows.
        return command != SW_HIDE && command != SW_MINIMIZE && InstanceSendActivate(*remote);
    }
    WindowData* w = Live(window);
    if (!w) return FALSE;
    const BOOL wasVisible = (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN) ? TRUE : FALSE;
    switch (command) {
        case SW_HIDE:
            SDL_HideWindow(w->sdl);
            break;
        case SW_SHOWNORMAL:
        case SW_RESTORE:
            SDL_ShowWindow(w->sdl);
            SDL_RestoreWindow(w->sdl);
            break;
        case SW_MINIMIZE:
            SDL_MinimizeWindow(w->sdl);
            break;
        case SW_MAXIMIZE:
            SDL_ShowWindow(w->sdl);
            SDL_MaximizeWindow(w->sdl);
            break;
        default:
            SDL_ShowWindow(w->sdl);
            break;
    }
    // A command that shows the window gives it the keyboard, so a window kept shown for the keys
    // can go.
    if (command != SW_HIDE && command != SW_MINIMIZE) LetLeavingWindowGo();
    // Like Win32, returns whether the window was visible before the call, not whether the call
    // succeeded.
    return wasVisible;
}

BOOL UpdateWindow(HWND window) { return Live(window) ? TRUE : FALSE; }

HWND SetFocus(HWND window) {
    State& s = GetState();
    const HWND old = s.focus;
    // A null window clears the focus through Activate(nullptr). An unknown window leaves the focus
    // as it was and returns null.
    if (window) {
        WindowData* w = Live(window);
        if (!w) return nullptr;
        // Ask for the real input focus too; SDL's focus events follow it.
        if (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN) SDL_RaiseWindow(w->sdl);
    }
    Activate(window);
    return old;
}

HWND GetFocus() { return GetState().focus; }

BOOL SetForegroundWindow(HWND window) {
    if (const std::u16string* remote = RemoteClass(window)) return InstanceSendActivate(*remote) ? TRUE : FALSE;
    WindowData* w = Live(window);
    if (!w) return FALSE;
    SDL_RaiseWindow(w->sdl);
    Activate(window);
    return TRUE;
}

BOOL IsIconic(HWND window) {
    WindowData* w = Live(window);
    // Reads the size type last reported through WM_SIZE, not SDL's window flags.
    return w && w->sizeType == SIZE_MINIMIZED ? TRUE : FALSE;
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
    WindowData* w = Live(window);
    if (!w) return FALSE;
    w->title = text ? text : u"";
    SDL_SetWindowTitle(w->sdl, Utf16ToUtf8(text).c_str());
    return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
    if (!rect) return FALSE;
    if (Key(window) == kDesktopHandle) {
        SetRect(rect, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
        return TRUE;
    }
    WindowData* w = Live(window);
    if (!w) return FALSE;
    int x = 0, y = 0, cw = 0, ch = 0;
    SDL_GetWindowPosition(w->sdl, &x, &y);
    SDL_GetWindowSize(w->sdl, &cw, &ch);
    SetRect(rect, x, y, x + cw, y + ch);
    return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
    if (!rect) return FALSE;
    // For the desktop, the client rectangle is the whole screen.
    if (Key(window) == kDesktopHandle) return GetWindowRect(window, rect);
    WindowData* w = Live(window);
    if (!w) return FALSE;
    int cw = 0, ch = 0;
    SDL_GetWindowSize(w->sdl, &cw, &ch);
    SetRect(rect, 0, 0, cw, ch);
    return TRUE;
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
    WindowData* w = Live(window);
    if (!w) return FALSE;
    if (!(flags & SWP_NOMOVE)) {
        SDL_SetWindowPosition(w->sdl, x, y);
        // The windowed rectangle is stored so that ChangeDisplaySettingsW(nullptr) can put the
        // window back after fullscreen.
        w->windowed.x = x;
        w->windowed.y = y;
    }
    if (!(flags & SWP_NOSIZE)) {
        SDL_SetWindowSize(w->sdl, std::max(1, width), std::max(1, height));
        w->windowed.w = std::max(1, width);
        w->windowed.h = std::max(1, height);
    }
    if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_TOPMOST) {
            SDL_SetWindowAlwaysOnTop(w->sdl, SDL_TRUE);
        } else if (insertAfter == HWND_NOTOPMOST) {
            SDL_SetWindowAlwaysOnTop(w->sdl, SDL_FALSE);
        } else if (insertAfter == HWND_TOP && !(flags & SWP_NOACTIVATE)) {
            SDL_RaiseWindow(w->sdl);
        }
    }
    if (flags & SWP_SHOWWINDOW) SDL_ShowWindow(w->sdl);
    if (flags & SWP_HIDEWINDOW) SDL_HideWindow(w->sdl);
    // WM_SIZE is sent only when a size was asked for, with the size SDL actually applied, and
    // never while minimized.
    if (!(flags & SWP_NOSIZE) && w->sizeType != SIZE_MINIMIZED) {
        int cw = 0, ch = 0;
        SDL_GetWindowSize(w->sdl, &cw, &ch);
        ReportSize(*w, CurrentSizeType(*w), cw, ch);
    }
    return TRUE;
}

// Leaves the rectangle as it is. Window and client rectangles are the same size here, since both
// are read from SDL_GetWindowSize.
BOOL AdjustWindowRect(RECT* rect, DWORD, BOOL) { return rect ? TRUE : FALSE; }

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom) {
    if (!rect) return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

HWND GetDesktopWindow() { return reinterpret_cast<HWND>(kDesktopHandle); }

BOOL SetPropW(HWND window, LPCWSTR name, HANDLE data) {
    WindowData* w = Live(window);
    if (!w || !name) return FALSE;
    // Property names fold ASCII case like class names, and setting a name again replaces its
    // value.
    w->props[FoldCase(name)] = data;
    return TRUE;
}

HANDLE GetPropW(HWND window, LPCWSTR name) {
    WindowData* w = Live(window);
    if (!w || !name) return nullptr;
    auto it = w->props.find(FoldCase(name));
    return it == w->props.end() ? nullptr : it->second;
}

HANDLE RemovePropW(HWND window, LPCWSTR name) {
    WindowData* w = Live(window);
    if (!w || !name) return nullptr;
    auto it = w->props.find(FoldCase(name));
    if (it == w->props.end()) return nullptr;
    HANDLE data = it->second;
    w->props.erase(it);
    return data;
}

int GetSystemMetrics(int index) {
    // Only the screen width and height are answered; every other index gives 0.
    if (index != SM_CXSCREEN && index != SM_CYSCREEN) return 0;
    if (const char* forced = std::getenv("KESTRUNE_SCREEN_SIZE")) {
        int cx = 0, cy = 0;
        // A value such as "1280x720" gives 1280 and 720. Text that does not parse, or sizes that
        // are not positive, fall through to display 0's desktop mode.
        if (std::sscanf(forced, "%dx%d", &cx, &cy) == 2 && cx > 0 && cy > 0) return index == SM_CXSCREEN ? cx : cy;
    }
    SDL_DisplayMode mode;
    if (!EnsureVideo() || SDL_GetDesktopDisplayMode(0, &mode) != 0) return 0;
    return index == SM_CXSCREEN ? mode.w : mode.h;
}

HWND SetCapture(HWND window) {
    State& s = GetState();
    const HWND old = s.capture;
    // An unknown window leaves the capture as it was, and the previous capture is still returned.
    if (!Live(window)) return old;
    s.capture = window;
    SDL_CaptureMouse(SDL_TRUE);  // fails without keyboard focus; the routing below still holds
    return old;
}

BOOL ReleaseCapture() {
    State& s = GetState();
    s.capture = nullptr;
    if (VideoStarted()) SDL_CaptureMouse(SDL_FALSE);
    return TRUE;
}

HWND GetCapture() {
    State& s = GetState();
    // A capture left on a destroyed window is cleared here before it is returned.
    if (s.capture && !Live(s.capture)) s.capture = nullptr;
    return s.capture;
}

int ShowCursor(BOOL show) {
    State& s = GetState();
    s.cursorCount += show ? 1 : -1;
    ApplyCursor();
    return s.cursorCount;
}

BOOL ClipCursor(const RECT* screenRect) {
    State& s = GetState();
    if (!VideoStarted()) return TRUE;
    // Every window's clip is removed first, so a null rectangle unclips them all and only one
    // window is clipped at a time.
    for (auto& [handle, w] : s.windows) SDL_SetWindowMouseRect(w->sdl, nullptr);
    if (!screenRect) return TRUE;
    // The focus window, else the first window that the rectangle meets.
    WindowData* target = Live(s.focus);
    SDL_Rect clip{screenRect->left, screenRect->top, screenRect->right - screenRect->left,
                  screenRect->bottom - screenRect->top};
    SDL_Rect local{};
    auto localClip = [&](WindowData& w) {
        SDL_Rect area{};
        SDL_GetWindowPosition(w.sdl, &area.x, &area.y);
        SDL_GetWindowSize(w.sdl, &area.w, &area.h);
        if (!SDL_IntersectRect(&clip, &area, &local)) return false;
        // The clip becomes window-relative. For example, screen clip {100,100,500,400} on a window
        // at (50,60) sized 800x600 intersects to {100,100,400,300}, which becomes local
        // {50,40,400,300}.
        local.x -= area.x;
        local.y -= area.y;
        return true;
    };
    if (target && !localClip(*target)) target = nullptr;
    if (!target) {
        for (auto& [handle, w] : s.windows) {
            if (localClip(*w)) {
                target = w.get();
                break;
            }
        }
    }
    if (target) SDL_SetWindowMouseRect(target->sdl, &local);
    return TRUE;
}

LONG ChangeDisplaySettingsW(DEVMODEW* mode, DWORD flags) {
    State& s = GetState();
    if (!EnsureVideo()) return DISP_CHANGE_FAILED;
    if (!mode) {
        // With a null mode, fullscreen ends and each fullscreen window gets back the size and
        // position stored in windowed.
        s.fullScreenMode = false;
        for (auto& [handle, w] : s.windows) {
            if (!(SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_FULLSCREEN)) continue;
            SDL_SetWindowFullscreen(w->sdl, 0);
            // Without a window manager nobody else puts the window back.
            SDL_SetWindowSize(w->sdl, w->windowed.w, w->windowed.h);
            SDL_SetWindowPosition(w->sdl, w->windowed.x, w->windowed.y);
        }
        return DISP_CHANGE_SUCCESSFUL;
    }
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) return DISP_CHANGE_FAILED;
    SDL_DisplayMode want{};
    // Width or height left out of dmFields take the desktop's value.
    want.w = (mode->dmFields & DM_PELSWIDTH) ? static_cast<int>(mode->dmPelsWidth) : desktop.w;
    want.h = (mode->dmFields & DM_PELSHEIGHT) ? static_cast<int>(mode->dmPelsHeight) : desktop.h;
    if (want.w <= 0 || want.h <= 0) return DISP_CHANGE_BADMODE;
    if (mode->dmFields & DM_BITSPERPEL) {
        const DWORD bits = mode->dmBitsPerPel;
        if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return DISP_CHANGE_BADMODE;
    }
    SDL_DisplayMode closest;
    if (!SDL_GetClosestDisplayMode(0, &want, &closest)) return DISP_CHANGE_BADMODE;
    // CDS_TEST returns once the mode is known to be valid, before anything changes.
    if (flags & CDS_TEST) return DISP_CHANGE_SUCCESSFUL;
    if (!(flags & CDS_FULLSCREEN)) return DISP_CHANGE_FAILED;  // the desktop's own mode is not ours to change
    s.fullScreenMode = true;
    LONG result = DISP_CHANGE_SUCCESSFUL;
    for (auto& [handle, w] : s.windows) {
        // Only WS_POPUP windows go fullscreen, at the desktop's own resolution through
        // SDL_WINDOW_FULLSCREEN_DESKTOP.
        if (!(w->style & WS_POPUP)) continue;
        // The windowed rectangle is saved only from a window that is not fullscreen yet, so a
        // second call keeps the earlier size.
        if (!(SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_FULLSCREEN)) {
            SDL_GetWindowPosition(w->sdl, &w->windowed.x, &w->windowed.y);
            SDL_GetWindowSize(w->sdl, &w->windowed.w, &w->windowed.h);
        }
        SDL_SetWindowDisplayMode(w->sdl, &closest);
        if (SDL_SetWindowFullscreen(w->sdl, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) result = DISP_CHANGE_FAILED;
    }
    return result;
}

namespace {
// Only the addresses are used, as distinct non-null handles; nothing is loaded. Each stock index
// from 0 to 19 gets its own address, and any other index gets null.
char g_icon, g_cursor;
char g_stock[20];
}  // namespace

HICON LoadIconW(HINSTANCE, LPCWSTR) { return reinterpret_cast<HICON>(&g_icon); }

HCURSOR LoadCursorW(HINSTANCE, LPCWSTR) { return reinterpret_cast<HCURSOR>(&g_cursor); }

HGDIOBJ GetStockObject(int object) {
    return object >= 0 && object < static_cast<int>(sizeof g_stock) ? &g_stock[object] : nullptr;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
    State& s = GetState();
    const std::u16string key = FoldCase(className);
    for (auto& [handle, w] : s.windows) {
        // Local windows are searched first, skipping any being destroyed. The class and the title
        // are compared only when given.
        if (w->destroying || (className && w->classKey != key)) continue;
        if (windowName && w->title != windowName) continue;
        return w->hwnd;
    }
    // Titles of other processes are unknown; while this process listens for
    // the class, no other process has the name.
    if (!className || windowName || InstanceOwns(key) || !InstanceExists(key)) return nullptr;
    // The same class always gets the same remote handle back.
    for (auto& [handle, remoteKey] : s.remotes) {
        if (remoteKey == key) return reinterpret_cast<HWND>(handle);
    }
    const HWND remote = NewHandle();
    s.remotes[Key(remote)] = key;
    return remote;
}

SDL_Window* GetSDLWindow(HWND window) {
    WindowData* w = Live(window);
    return w ? w->sdl : nullptr;
}

SDL_Window* AcquireSDLWindow(HWND window) {
    WindowData* w = Live(window);
    if (!w) return nullptr;
    // Each call adds a reference that keeps the SDL window alive after DestroyWindow, until a
    // matching ReleaseSDLWindow.
    ++GetState().sdlRefs[w->sdl];
    return w->sdl;
}

void ReleaseSDLWindow(SDL_Window* sdlWindow) {
    State& s = GetState();
    auto it = s.sdlRefs.find(sdlWindow);
    if (it == s.sdlRefs.end()) return;
    // An unknown window is ignored. The SDL window is destroyed only when its last reference
    // drops, it is not the leaving window, and no live window still uses it.
    if (--it->second > 0) return;
    s.sdlRefs.erase(it);
    if (sdlWindow == s.leaving) return;  // it goes when another window shows
    for (auto& [handle, w] : s.windows) {
        if (w->sdl == sdlWindow) return;  // its window still lives
    }
    SDL_DestroyWindow(sdlWindow);
}
