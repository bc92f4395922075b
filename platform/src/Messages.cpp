// The message queue: posted messages, the quit flag, timers, and SDL's events
// turned into window messages.
#include <time.h>

#include <algorithm>
#include <climits>

#include "Internal.h"
#include "platform/Keys.h"
#include "platform/Time.h"

namespace platform_detail {
namespace {

MSG Make(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = GetTickCount();
    return msg;
}

bool InRange(UINT message, UINT filterMin, UINT filterMax) {
    return (filterMin == 0 && filterMax == 0) || (message >= filterMin && message <= filterMax);
}

bool IsKeyboardInput(UINT message) {
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP ||
           message == WM_CHAR;
}

// Keyboard input left for a window that is gone goes to the focus window
// when it is taken, as Windows addresses its input; without one it is lost.
void ReaddressOrphanedKeys() {
    State& s = GetState();
    const HWND focus = Live(s.focus) ? s.focus : nullptr;
    for (auto it = s.queue.begin(); it != s.queue.end();) {
        if (!IsKeyboardInput(it->message) || !it->hwnd || Live(it->hwnd)) {
            ++it;
        } else if (focus) {
            it->hwnd = focus;
            ++it;
        } else {
            it = s.queue.erase(it);
        }
    }
}

bool TakeQueued(MSG* out, HWND filter, UINT filterMin, UINT filterMax, UINT remove) {
    ReaddressOrphanedKeys();
    auto& queue = GetState().queue;
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if ((filter && it->hwnd != filter) || !InRange(it->message, filterMin, filterMax)) continue;
        *out = *it;
        if (remove & PM_REMOVE) queue.erase(it);
        return true;
    }
    return false;
}

bool TakeQuit(MSG* out, UINT filterMin, UINT filterMax, UINT remove) {
    State& s = GetState();
    if (!s.quitPending || !InRange(WM_QUIT, filterMin, filterMax)) return false;
    *out = Make(nullptr, WM_QUIT, static_cast<WPARAM>(s.quitCode), 0);
    if (remove & PM_REMOVE) s.quitPending = false;
    return true;
}

Timer* DueTimer(HWND filter, std::int64_t now) {
    Timer* due = nullptr;
    for (Timer& t : GetState().timers) {
        if (filter && t.hwnd != filter) continue;
        if (t.deadline <= now && (!due || t.deadline < due->deadline)) due = &t;
    }
    return due;
}

bool TakeTimer(MSG* out, HWND filter, UINT filterMin, UINT filterMax, UINT remove) {
    if (!InRange(WM_TIMER, filterMin, filterMax)) return false;
    const std::int64_t now = NowMs();
    Timer* due = DueTimer(filter, now);
    if (!due) return false;
    *out = Make(due->hwnd, WM_TIMER, due->id, reinterpret_cast<LPARAM>(due->proc));
    // Deadlines that passed meanwhile fold into this one message.
    if (remove & PM_REMOVE) due->deadline = now + due->interval;
    return true;
}

// Whether SDL holds an event that may become a message. The raw events
// ahead of it go (noted, in their order): the display's every event comes as
// one, and most are nothing to wake up for.
bool SdlEventWaiting() {
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        if (event.type != SDL_SYSWMEVENT) return true;
        SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        TranslateSdlEvent(event);
    }
    return false;
}

void PumpSdl() {
    if (!VideoStarted()) return;
    SDL_Event event;
    // Bounded, so that a flood of events cannot hold the caller forever.
    for (int i = 0; i < 1024 && SDL_PollEvent(&event); ++i) TranslateSdlEvent(event);
}

HWND KeyboardTarget(Uint32 windowId) {
    if (WindowData* w = FromSdlId(windowId)) return w->hwnd;
    const HWND focus = GetState().focus;
    return Live(focus) ? focus : nullptr;
}

// Client coordinates of the target, clamped to its client area: a captured
// drag outside the window must not wrap around to 65535.
LPARAM ClientPoint(WindowData& target, Uint32 sourceId, int x, int y) {
    WindowData* source = FromSdlId(sourceId);
    if (source && source != &target) {
        int sx = 0, sy = 0, tx = 0, ty = 0;
        SDL_GetWindowPosition(source->sdl, &sx, &sy);
        SDL_GetWindowPosition(target.sdl, &tx, &ty);
        x += sx - tx;
        y += sy - ty;
    }
    int w = 0, h = 0;
    SDL_GetWindowSize(target.sdl, &w, &h);
    x = std::clamp(x, 0, std::max(0, w - 1));
    y = std::clamp(y, 0, std::max(0, h - 1));
    return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
}

WindowData* MouseTarget(Uint32 windowId) {
    const HWND capture = GetCapture();
    if (capture) return Live(capture);
    return FromSdlId(windowId);
}

WPARAM ButtonFlags(Uint32 sdlState) {
    return ((sdlState & SDL_BUTTON_LMASK) ? MK_LBUTTON : 0) | ((sdlState & SDL_BUTTON_RMASK) ? MK_RBUTTON : 0) |
           ((sdlState & SDL_BUTTON_MMASK) ? MK_MBUTTON : 0);
}

void PostMouseMove(HWND window, WPARAM wParam, LPARAM lParam) {
    auto& queue = GetState().queue;
    // Like Windows, only the latest of the moves not yet taken is kept.
    if (!queue.empty() && queue.back().message == WM_MOUSEMOVE && queue.back().hwnd == window) {
        queue.back() = Make(window, WM_MOUSEMOVE, wParam, lParam);
        return;
    }
    Post(window, WM_MOUSEMOVE, wParam, lParam);
}

// The message of one key event, with what the display said of it.
void PostKey(const SDL_KeyboardEvent& key, const RawKey& raw) {
    const int vk = VirtualKeyFromScancode(key.keysym.scancode);
    if (!vk) return;
    const bool down = key.type == SDL_KEYDOWN;
    // A press repeats where the key messages left its virtual key down,
    // whatever SDL calls it: SDL calls a burst's new press a repeat (the
    // release it dropped went out with the display's raw event), and the
    // first repeat of a key held as its focus went and came back a new press.
    const bool wasDown = VirtualKeyNotedDown(vk);
    NoteKey(key.keysym.scancode, down);
    const HWND target = KeyboardTarget(key.windowID);
    if (!target) return;
    // Under another key, the modifiers that the display saw held.
    const bool modifier = vk == VK_MENU || vk == VK_CONTROL;
    const Uint16 mod = raw.known && !modifier ? raw.mod : key.keysym.mod;
    const bool alt = (mod & KMOD_ALT) != 0;
    const bool ctrl = (mod & KMOD_CTRL) != 0;
    // Alt turns keys into system keys, except with Ctrl (AltGr on many layouts).
    const bool system = (alt || vk == VK_MENU) && !ctrl;
    DWORD lParam = 1;  // repeat count
    if (alt) lParam |= 1u << 29;
    if (wasDown || !down) lParam |= 1u << 30;
    if (!down) lParam |= 1u << 31;
    const UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    Post(target, message, static_cast<WPARAM>(vk), static_cast<LPARAM>(lParam));
}

void TranslateKey(const SDL_KeyboardEvent& key) {
    const RawKey raw = TakeRawKey();
    const SDL_Scancode code = key.keysym.scancode;
    const bool noted = NotedDown(code);
    if (key.type == SDL_KEYUP) {
        // The display's release went out with its raw event. SDL makes one up
        // as its keyboard focus goes (it forgets the keys held): while the
        // display holds the key it would come too early, and where the
        // display's keymap gave the release already it would come twice.
        if (raw.known ? raw.releasePosted : (RawKeyHeld(code) || !noted)) return;
    } else if (raw.known) {
        LearnRawKey(raw, key);
    } else if (noted && RawKeyHeld(code)) {
        // Made up as a window takes SDL's focus (the display holds the
        // modifier): its press went out already.
        return;
    }
    PostKey(key, raw);
}

// A raw event: releases that SDL may not report in their place.
void TranslateRawEvent(const SDL_SysWMmsg* msg) {
    for (const RawRelease& released : NoteRawEvent(msg)) {
        if (!NotedDown(released.scancode)) continue;
        SDL_KeyboardEvent up{};
        up.type = SDL_KEYUP;
        up.state = SDL_RELEASED;
        up.windowID = released.windowId;
        up.keysym.scancode = released.scancode;
        up.keysym.mod = released.mod;
        PostKey(up, PeekRawKey());
    }
}

void TranslateText(const SDL_TextInputEvent& text) {
    const HWND target = KeyboardTarget(text.windowID);
    if (!target) return;
    const auto* p = reinterpret_cast<const unsigned char*>(text.text);
    while (*p) {
        char32_t c = 0xFFFD;
        int extra = 0;
        if (*p < 0x80) {
            c = *p;
        } else if ((*p & 0xE0) == 0xC0) {
            c = *p & 0x1F;
            extra = 1;
        } else if ((*p & 0xF0) == 0xE0) {
            c = *p & 0x0F;
            extra = 2;
        } else if ((*p & 0xF8) == 0xF0) {
            c = *p & 0x07;
            extra = 3;
        }
        ++p;
        for (int i = 0; i < extra; ++i) {
            if ((*p & 0xC0) != 0x80) {
                c = 0xFFFD;
                break;
            }
            c = (c << 6) | (*p++ & 0x3F);
        }
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c >= 0x10000) {
            c -= 0x10000;
            Post(target, WM_CHAR, 0xD800 + (c >> 10), 1);
            Post(target, WM_CHAR, 0xDC00 + (c & 0x3FF), 1);
        } else {
            Post(target, WM_CHAR, c, 1);
        }
    }
}

void TranslateWindowEvent(const SDL_WindowEvent& e) {
    WindowData* w = FromSdlId(e.windowID);
    if (!w || w->destroying) return;
    int cw = 0, ch = 0;
    SDL_GetWindowSize(w->sdl, &cw, &ch);
    const WPARAM current = (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_MAXIMIZED) ? SIZE_MAXIMIZED : SIZE_RESTORED;
    switch (e.event) {
        case SDL_WINDOWEVENT_CLOSE:
            // As the close box on Windows: sent, and default processing destroys the window.
            SendMessageW(w->hwnd, WM_CLOSE, 0, 0);
            break;
        case SDL_WINDOWEVENT_RESIZED:
            NegotiateSizing(*w, e.data1, e.data2);
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // Reports the size now, not the event's: an older event may follow a corrected size.
            if (w->sizeType != SIZE_MINIMIZED) ReportSize(*w, current, cw, ch);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            ReportSize(*w, SIZE_MINIMIZED, 0, 0);
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            ReportSize(*w, SIZE_MAXIMIZED, cw, ch);
            break;
        case SDL_WINDOWEVENT_RESTORED:
            ReportSize(*w, current, cw, ch);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            Activate(w->hwnd);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (GetState().focus == w->hwnd) Activate(nullptr);
            break;
        default:
            break;
    }
}

}  // namespace

void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    GetState().queue.push_back(Make(window, message, wParam, lParam));
}

void PostFront(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    GetState().queue.push_front(Make(window, message, wParam, lParam));
}

void DropWindowMessages(HWND window) {
    auto& queue = GetState().queue;
    // The keys stay for the window that has the focus when they are taken: a
    // window recreated by Alt+Enter must see the key-ups already queued.
    queue.erase(std::remove_if(queue.begin(), queue.end(),
                               [&](const MSG& m) { return m.hwnd == window && !IsKeyboardInput(m.message); }),
                queue.end());
}

void TranslateSdlEvent(const SDL_Event& event) {
    State& s = GetState();
    switch (event.type) {
        case SDL_QUIT: {
            // An interrupt or terminate signal: close the first window as its close box would.
            for (auto& [handle, w] : s.windows) {
                if (!w->destroying) {
                    SendMessageW(w->hwnd, WM_CLOSE, 0, 0);
                    return;
                }
            }
            PostQuitMessage(0);
            break;
        }
        case SDL_WINDOWEVENT:
            TranslateWindowEvent(event.window);
            break;
        case SDL_SYSWMEVENT:
            TranslateRawEvent(event.syswm.msg);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            TranslateKey(event.key);
            break;
        case SDL_TEXTINPUT:
            TranslateText(event.text);
            break;
        case SDL_MOUSEMOTION: {
            WindowData* target = MouseTarget(event.motion.windowID);
            if (!target) break;
            PostMouseMove(target->hwnd, ButtonFlags(event.motion.state) | ModifierFlags(),
                          ClientPoint(*target, event.motion.windowID, event.motion.x, event.motion.y));
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const bool down = event.type == SDL_MOUSEBUTTONDOWN;
            WPARAM bit = 0;
            UINT message = 0;
            switch (event.button.button) {
                case SDL_BUTTON_LEFT:
                    bit = MK_LBUTTON;
                    message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
                    break;
                case SDL_BUTTON_MIDDLE:
                    bit = MK_MBUTTON;
                    message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
                    break;
                case SDL_BUTTON_RIGHT:
                    bit = MK_RBUTTON;
                    message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
                    break;
                default:
                    return;
            }
            s.buttons = down ? (s.buttons | bit) : (s.buttons & ~bit);
            WindowData* target = MouseTarget(event.button.windowID);
            if (!target) break;
            Post(target->hwnd, message, s.buttons | ModifierFlags(),
                 ClientPoint(*target, event.button.windowID, event.button.x, event.button.y));
            break;
        }
        case SDL_MOUSEWHEEL: {
            int notches = event.wheel.y;
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
            if (notches == 0) break;
            WindowData* w = FromSdlId(event.wheel.windowID);
            if (!w) w = Live(s.focus);
            if (!w) break;
            const int delta = std::clamp(notches * WHEEL_DELTA, -32768, 32767);
            int x = 0, y = 0;
            SDL_GetWindowPosition(w->sdl, &x, &y);
            // As on Windows, the wheel's position is in screen coordinates.
            x += event.wheel.mouseX;
            y += event.wheel.mouseY;
            const WPARAM wParam = (static_cast<WPARAM>(static_cast<WORD>(delta)) << 16) | s.buttons | ModifierFlags();
            Post(w->hwnd, WM_MOUSEWHEEL, wParam, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
            break;
        }
        default:
            break;
    }
}

}  // namespace platform_detail

using namespace platform_detail;

BOOL PeekMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!msg) return FALSE;
    LetLeavingWindowGo();
    InstancePoll();
    if (TakeQueued(msg, window, filterMin, filterMax, removeFlags)) return TRUE;
    if (TakeQuit(msg, filterMin, filterMax, removeFlags)) return TRUE;
    PumpSdl();
    if (TakeQueued(msg, window, filterMin, filterMax, removeFlags)) return TRUE;
    if (TakeQuit(msg, filterMin, filterMax, removeFlags)) return TRUE;
    return TakeTimer(msg, window, filterMin, filterMax, removeFlags) ? TRUE : FALSE;
}

BOOL GetMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
    if (!msg) return FALSE;
    while (!PeekMessageW(msg, window, filterMin, filterMax, PM_REMOVE)) WaitMessage();
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
    if (!msg) return FALSE;
    if (msg->message != WM_KEYDOWN) {
        return msg->message == WM_KEYUP || msg->message == WM_SYSKEYDOWN || msg->message == WM_SYSKEYUP;
    }
    // Keys whose characters SDL's text input leaves out.
    switch (msg->wParam) {
        case VK_BACK:
        case VK_TAB:
        case VK_RETURN:
        case VK_ESCAPE:
            PostFront(msg->hwnd, WM_CHAR, msg->wParam, msg->lParam);
            break;
        default:
            break;
    }
    return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
    if (!msg) return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        const auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        if (!msg->hwnd || Live(msg->hwnd)) proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    return SendMessageW(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM, LPARAM) {
    if (message == WM_CLOSE) DestroyWindow(window);
    return 0;
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowData* w = Live(window);
    if (!w) return 0;
    const WNDPROC proc = w->proc;  // the window may be gone when the procedure returns
    return proc(window, message, wParam, lParam);
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window && !Live(window)) return FALSE;
    Post(window, message, wParam, lParam);
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    State& s = GetState();
    s.quitPending = true;
    s.quitCode = exitCode;
}

BOOL WaitMessage() { return WaitMessageTimeout(INFINITE); }

BOOL WaitMessageTimeout(DWORD milliseconds) {
    const std::int64_t start = NowMs();
    LetLeavingWindowGo();
    for (;;) {
        State& s = GetState();
        InstancePoll();
        if (!s.queue.empty() || s.quitPending) return TRUE;
        const std::int64_t now = NowMs();
        std::int64_t wait = 1000;  // a slice; the loop looks again after it
        for (const Timer& t : s.timers) wait = std::min(wait, t.deadline - now);
        if (wait <= 0) return TRUE;
        if (milliseconds != INFINITE) {
            const std::int64_t left = start + milliseconds - now;
            if (left <= 0) return FALSE;
            wait = std::min(wait, left);
        }
        // Activation requests of other processes arrive on a socket that SDL does not watch.
        if (InstanceBound()) wait = std::min<std::int64_t>(wait, 100);
        if (VideoStarted()) {
            if (SDL_WaitEventTimeout(nullptr, static_cast<int>(wait)) == 1 && SdlEventWaiting()) return TRUE;
        } else {
            timespec ts{static_cast<time_t>(wait / 1000), static_cast<long>(wait % 1000) * 1000000};
            nanosleep(&ts, nullptr);
        }
    }
}

UINT_PTR SetTimer(HWND window, UINT_PTR timerId, UINT milliseconds, TIMERPROC timerProc) {
    State& s = GetState();
    if (window && !Live(window)) return 0;
    auto find = [&](UINT_PTR id) {
        return std::find_if(s.timers.begin(), s.timers.end(),
                            [&](const Timer& t) { return t.hwnd == window && t.id == id; });
    };
    if (!window && (timerId == 0 || find(timerId) == s.timers.end())) {
        do {
            timerId = s.nextThreadTimerId++;
        } while (timerId == 0 || find(timerId) != s.timers.end());
    }
    const std::int64_t interval = std::max<std::int64_t>(1, milliseconds);
    const Timer timer{window, timerId, interval, timerProc, NowMs() + interval};
    auto it = find(timerId);
    if (it != s.timers.end()) {
        *it = timer;
    } else {
        s.timers.push_back(timer);
    }
    return timerId ? timerId : 1;
}

BOOL KillTimer(HWND window, UINT_PTR timerId) {
    auto& timers = GetState().timers;
    auto it = std::find_if(timers.begin(), timers.end(),
                           [&](const Timer& t) { return t.hwnd == window && t.id == timerId; });
    if (it == timers.end()) return FALSE;
    timers.erase(it);
    return TRUE;
}
