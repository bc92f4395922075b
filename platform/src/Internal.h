#pragma once
// State and helpers shared by the window layer's sources.
#include <SDL.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Window.h"

namespace platform_detail {

// Text.
std::size_t Utf16Length(LPCWSTR text);
std::string Utf16ToUtf8(LPCWSTR text);
// Class names and property names compare without regard to ASCII case.
std::u16string FoldCase(LPCWSTR text);

std::int64_t NowMs();

// SDL's video subsystem, started on first use; false when there is no display.
bool EnsureVideo();
// Ends the program at once when the X display goes away.
void WatchDisplayConnection();
// A hang-up (SIGHUP) closes the window as SDL's interrupt and terminate do.
void EndOnHangUp();
bool VideoStarted();
// Sanitizer builds: keeps the loaded OpenGL drivers for the leak check (no-op otherwise).
void KeepGraphicsDriversLoaded();

struct WindowData {
    HWND hwnd = nullptr;
    SDL_Window* sdl = nullptr;
    Uint32 sdlId = 0;
    WNDPROC proc = nullptr;
    std::u16string classKey;  // folded class name
    std::u16string title;
    DWORD style = 0;
    std::map<std::u16string, HANDLE> props;  // folded names
    bool destroying = false;
    // Where a popup window goes back to when the full-screen mode ends.
    SDL_Rect windowed{};
    // The last WM_SIZE sent, to send each change once.
    WPARAM sizeType = SIZE_RESTORED;
    int sizeW = -1;
    int sizeH = -1;
};

struct ClassData {
    WNDPROC proc = nullptr;
    ATOM atom = 0;
};

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    std::int64_t interval;
    TIMERPROC proc;
    std::int64_t deadline;
};

struct State {
    std::map<std::u16string, ClassData> classes;  // by folded name
    ATOM nextAtom = 0xC000;
    std::map<std::uintptr_t, std::unique_ptr<WindowData>> windows;  // by handle, in creation order
    std::map<std::uintptr_t, std::u16string> remotes;               // pseudo handles: folded class
    std::uintptr_t nextHandle = 0x10000;
    std::deque<MSG> queue;
    bool quitPending = false;
    int quitCode = 0;
    std::vector<Timer> timers;
    UINT_PTR nextThreadTimerId = 1;
    HWND focus = nullptr;
    HWND capture = nullptr;
    WPARAM buttons = 0;  // MK_ flags of the mouse buttons held
    int cursorCount = 0;
    bool fullScreenMode = false;
    std::map<SDL_Window*, int> sdlRefs;  // acquired SDL windows and their counts
    // The SDL window of a destroyed window that had the keyboard, left shown
    // until another window shows (see DestroyWindow).
    SDL_Window* leaving = nullptr;
};

State& GetState();
WindowData* Live(HWND window);
WindowData* FromSdlId(Uint32 id);
HWND NewHandle();

// Windows.
void Activate(HWND window);
// Sends WM_SIZE when the window's state or size changed since the last one.
void ReportSize(WindowData& w, WPARAM type, int width, int height, bool force = false);
// The user dragged a resizable window's frame: WM_SIZING may correct the size.
void NegotiateSizing(WindowData& w, int width, int height);
void BringToFront(const std::u16string& classKey);
// Hides or destroys the SDL window that a destroyed window left shown.
void LetLeavingWindowGo();

// Messages.
void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostFront(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void TranslateSdlEvent(const SDL_Event& event);
// A destroyed window's queued messages go, but for its keyboard input, which
// goes to the window that has the focus when it is taken.
void DropWindowMessages(HWND window);

// Keys.
// X11's raw key events, which SDL reports as SDL_SYSWMEVENT from then on.
void WatchRawKeys();
// The display's word on the key event that SDL reports next (see RawKeys.cpp).
struct RawKey {
    bool known = false;          // the event came with its raw event
    bool releasePosted = false;  // a release, whose message went from the raw event
    unsigned code = 0;           // the X key code
    Uint16 mod = 0;              // KMOD_LALT and KMOD_LCTRL held, as the display saw them
};
// A release that the display tells of, of a key whose scan code SDL gave with its press.
struct RawRelease {
    SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
    Uint32 windowId = 0;  // the SDL window of its press
    Uint16 mod = 0;       // as in RawKey
};
// Notes a raw event; returns the releases that the caller posts with it: the
// key's own, or as the input focus moves, those of the keys that the display
// let go of meanwhile.
std::vector<RawRelease> NoteRawEvent(const SDL_SysWMmsg* msg);
const RawKey& PeekRawKey();
RawKey TakeRawKey();
// SDL's scan code and window of a key the display pressed.
void LearnRawKey(const RawKey& raw, const SDL_KeyboardEvent& press);
// Whether the display holds down the key of this scan code.
bool RawKeyHeld(SDL_Scancode scancode);
int VirtualKeyFromScancode(int scancode);
// A key message of the key of this scan code.
void NoteKey(SDL_Scancode key, bool down);
// Whether the key messages so far left the key down (SDL's own state aside).
bool NotedDown(SDL_Scancode key);
// Whether they left any key of the virtual key down.
bool VirtualKeyNotedDown(int virtualKey);
WPARAM ModifierFlags();  // MK_SHIFT | MK_CONTROL as held

// Single instance: one datagram socket per class in the abstract namespace.
void InstanceBind(const std::u16string& classKey);
void InstanceRelease(const std::u16string& classKey);
void InstanceReleaseAll();
bool InstanceBound();
bool InstanceOwns(const std::u16string& classKey);
bool InstanceExists(const std::u16string& classKey);
bool InstanceSendActivate(const std::u16string& classKey);
void InstancePoll();

}  // namespace platform_detail
