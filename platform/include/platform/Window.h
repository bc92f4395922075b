#pragma once
// The Windows user-interface calls that the engine makes, over SDL2: window
// classes, windows, the message queue, timers, window properties, the mouse
// cursor, the display mode and the single-instance lookup. One thread only.
#include "platform/WinTypes.h"

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
using TIMERPROC = void (*)(HWND window, UINT message, UINT_PTR timerId, DWORD tickCount);

struct WNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

// Only the fields that a full-screen mode request uses.
struct DEVMODEW {
    WORD dmSize;
    DWORD dmFields;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
};

// Messages.
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_CANCELMODE = 0x001F;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_SIZING = 0x0214;
constexpr UINT WM_USER = 0x0400;

// WM_ACTIVATE: low word of wParam.
constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;
constexpr WPARAM WA_CLICKACTIVE = 2;

// WM_SIZE: wParam.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// WM_SIZING: wParam, the dragged edge; lParam points to the outer RECT.
constexpr WPARAM WMSZ_LEFT = 1;
constexpr WPARAM WMSZ_RIGHT = 2;
constexpr WPARAM WMSZ_TOP = 3;
constexpr WPARAM WMSZ_TOPLEFT = 4;
constexpr WPARAM WMSZ_TOPRIGHT = 5;
constexpr WPARAM WMSZ_BOTTOM = 6;
constexpr WPARAM WMSZ_BOTTOMLEFT = 7;
constexpr WPARAM WMSZ_BOTTOMRIGHT = 8;

// Mouse messages: wParam flags; lParam = x | y << 16 in client pixels.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;
constexpr int WHEEL_DELTA = 120;  // one notch; the signed delta is the high word of wParam

constexpr SHORT GET_WHEEL_DELTA_WPARAM(WPARAM wParam) { return static_cast<SHORT>(HIWORD(wParam)); }

// PeekMessageW.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

// ShowWindow.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

// SetWindowPos.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-2));

// Window styles.
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;

// GetSystemMetrics.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;

// ChangeDisplaySettingsW.
constexpr DWORD CDS_TEST = 0x00000002;
constexpr DWORD CDS_FULLSCREEN = 0x00000004;
constexpr LONG DISP_CHANGE_SUCCESSFUL = 0;
constexpr LONG DISP_CHANGE_FAILED = -1;
constexpr LONG DISP_CHANGE_BADMODE = -2;
constexpr DWORD DM_BITSPERPEL = 0x00040000;
constexpr DWORD DM_PELSWIDTH = 0x00080000;
constexpr DWORD DM_PELSHEIGHT = 0x00100000;

// Resources and stock objects.
inline LPCWSTR MAKEINTRESOURCEW(unsigned id) {
    return reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(id & 0xFFFF));
}
inline const LPCWSTR IDC_ARROW = MAKEINTRESOURCEW(32512);
constexpr int BLACK_BRUSH = 4;

constexpr DWORD INFINITE = 0xFFFFFFFF;

// Window classes. Names compare without regard to ASCII case. RegisterClassW
// gives 0 for a duplicate name; UnregisterClassW fails while a window of the
// class lives.
ATOM RegisterClassW(const WNDCLASSW* windowClass);
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);

// Creates an SDL window (always OpenGL-capable; resizable with WS_THICKFRAME;
// shown only with WS_VISIBLE). Sizes are client sizes: there is no frame.
// WS_POPUP gives a borderless window at the given place and size; it covers
// the desktop while a full-screen mode is set (ChangeDisplaySettingsW).
// WM_CREATE (-1 aborts the creation) and WM_SIZE are sent before it returns.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
// Sends WM_DESTROY, then drops the window's timers, properties and queued
// messages, and destroys the SDL window (only hides it while acquired, see
// SdlWindow.h). FALSE for a dead, null or pseudo handle.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
// Returns whether the window was visible before.
BOOL ShowWindow(HWND window, int command);
BOOL UpdateWindow(HWND window);
// Focus and activation are one state here: a change sends WM_ACTIVATE and
// WM_KILLFOCUS to the old window, WM_ACTIVATE and WM_SETFOCUS to the new one.
HWND SetFocus(HWND window);
HWND GetFocus();
BOOL SetForegroundWindow(HWND window);
BOOL IsIconic(HWND window);
BOOL SetWindowTextW(HWND window, LPCWSTR text);
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL hasMenu);  // no frame: unchanged
BOOL SetRect(RECT* rect, int left, int top, int right, int bottom);
HWND GetDesktopWindow();

// Window properties.
BOOL SetPropW(HWND window, LPCWSTR name, HANDLE data);
HANDLE GetPropW(HWND window, LPCWSTR name);
HANDLE RemovePropW(HWND window, LPCWSTR name);

// The message queue. PeekMessageW reads SDL's events: input becomes posted
// messages; window events (size, focus, the close box, SDL_QUIT) are sent to
// the window procedure at once. Order: posted messages, then WM_QUIT, then
// new input, then WM_TIMER.
BOOL PeekMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL GetMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax);  // FALSE on WM_QUIT
BOOL TranslateMessage(const MSG* msg);  // WM_CHAR for Backspace, Tab, Enter and Escape
LRESULT DispatchMessageW(const MSG* msg);
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);  // WM_CLOSE destroys
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// A null window posts a thread message (its hwnd stays null).
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Blocks until a message, an SDL event or a timer deadline is there.
BOOL WaitMessage();
// The same with a limit: FALSE when the time ran out first.
BOOL WaitMessageTimeout(DWORD milliseconds);

// Timers: WM_TIMER comes from PeekMessageW only when nothing else waits, at
// most one per timer however many intervals passed. Intervals below 1 ms
// become 1 ms. With a null window the id is chosen by SetTimer.
UINT_PTR SetTimer(HWND window, UINT_PTR timerId, UINT milliseconds, TIMERPROC timerProc);
BOOL KillTimer(HWND window, UINT_PTR timerId);

// The desktop size; KESTRUNE_SCREEN_SIZE=WxH overrides it.
int GetSystemMetrics(int index);

// The mouse.
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();
int ShowCursor(BOOL show);  // display counter: the cursor shows while it is >= 0
BOOL ClipCursor(const RECT* screenRect);  // null frees the cursor

// Full screen is SDL's desktop full screen of the WS_POPUP windows: the
// monitor's mode never changes. A mode larger than every mode of the display
// gives DISP_CHANGE_BADMODE. Null goes back to the desktop (windows again).
LONG ChangeDisplaySettingsW(DEVMODEW* mode, DWORD flags);

HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
HGDIOBJ GetStockObject(int object);

// A window of this process, or a pseudo handle for a window of that class in
// another process of the same user. SetForegroundWindow and ShowWindow on the
// pseudo handle ask that process to show, restore, raise and activate its
// window, which it does inside PeekMessageW. A process answers for a class
// from its first window of the class until UnregisterClassW or its end.
// Other processes' window titles are unknown: a window name finds only this
// process's windows.
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);
