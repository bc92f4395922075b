#pragma once
// Shared by the window tests: a window procedure that records what reaches
// it, a fixture that owns a uniquely named class and its windows, and SDL
// event builders. Class names carry the process id because CTest runs tests
// in parallel processes, and a class name is also a single-instance name.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/SdlWindow.h"
#include "platform/Window.h"

namespace kit {

struct Call {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

inline std::vector<Call>& Calls() {
    static std::vector<Call> calls;
    return calls;
}

// Returns true when it handled the message and set the result.
using Hook = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)>;
inline Hook& CurrentHook() {
    static Hook hook;
    return hook;
}

inline LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Calls().push_back({window, message, wParam, lParam});
    LRESULT result = 0;
    if (CurrentHook() && CurrentHook()(window, message, wParam, lParam, result)) return result;
    return DefWindowProcW(window, message, wParam, lParam);
}

// The calls of one message, in order.
inline std::vector<Call> CallsOf(UINT message) {
    std::vector<Call> out;
    for (const Call& c : Calls()) {
        if (c.message == message) out.push_back(c);
    }
    return out;
}

inline std::u16string UniqueName(const char* base) {
    static int counter = 0;
    const std::string s = std::string(base) + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    return std::u16string(s.begin(), s.end());
}

inline bool HasDisplay() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }

constexpr DWORD kWindowedFixed = 0x06CA0000;
constexpr DWORD kWindowedResizable = 0x06CF0000;
constexpr DWORD kFullScreen = 0x96080000;

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HasDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        Drain();
        Calls().clear();
        CurrentHook() = nullptr;
        className_ = UniqueName("kestrune-test");
        WNDCLASSW wc{};
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = className_.c_str();
        ASSERT_NE(RegisterClassW(&wc), 0);
    }

    void TearDown() override {
        CurrentHook() = nullptr;
        for (HWND w : windows_) DestroyWindow(w);
        Drain();
        if (!className_.empty()) UnregisterClassW(className_.c_str(), nullptr);
        Calls().clear();
    }

    // Hidden unless the style says WS_VISIBLE: hidden windows get no stray
    // events from the X server, so the tests see only what they push.
    HWND Create(DWORD style = kWindowedFixed, int width = 320, int height = 240, int x = 40, int y = 30) {
        HWND w = CreateWindowExW(0, className_.c_str(), u"test", style, x, y, width, height, GetDesktopWindow(),
                                 nullptr, nullptr, nullptr);
        if (w) windows_.push_back(w);
        return w;
    }

    // Every message that PeekMessageW gives now, taken and not dispatched.
    static std::vector<MSG> Take() {
        std::vector<MSG> out;
        MSG msg;
        for (int i = 0; i < 1000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) out.push_back(msg);
        return out;
    }

    static std::vector<MSG> TakeOnly(UINT message) {
        std::vector<MSG> out;
        for (const MSG& m : Take()) {
            if (m.message == message) out.push_back(m);
        }
        return out;
    }

    // Empties the queue, the quit flag and SDL's pending events.
    static void Drain() {
        MSG msg;
        for (int i = 0; i < 1000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        }
    }

    std::u16string className_;
    std::vector<HWND> windows_;
};

inline Uint32 SdlId(HWND window) { return SDL_GetWindowID(GetSDLWindow(window)); }

inline void PushWindowEvent(Uint32 windowId, Uint8 event, Sint32 data1 = 0, Sint32 data2 = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = windowId;
    e.window.event = event;
    e.window.data1 = data1;
    e.window.data2 = data2;
    SDL_PushEvent(&e);
}

inline void PushKey(Uint32 windowId, SDL_Scancode scancode, bool down, Uint16 mod = KMOD_NONE, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = windowId;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = scancode;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
}

}  // namespace kit
