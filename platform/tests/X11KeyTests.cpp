// Keys as the X display sends them, against what SDL makes of them: the raw
// events that come with SDL's, and the input focus while a window is recreated.
#include "WindowTestKit.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "platform/Keys.h"

using namespace kit;

namespace {

class X11Keys : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (IsSkipped()) return;
        window_ = Create();
        ASSERT_NE(window_, nullptr);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(GetSDLWindow(window_), &info) || info.subsystem != SDL_SYSWM_X11) {
            GTEST_SKIP() << "needs the X11 video driver";
        }
        display_ = info.info.x11.display;
    }

    ::Window XWindowOf(HWND window) const {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        return SDL_GetWindowWMInfo(GetSDLWindow(window), &info) ? info.info.x11.window : 0;
    }

    // The raw event that SDL reports before its own key event, as SDL copies it.
    void PushRaw(bool press, KeySym key, unsigned state) const {
        SDL_SysWMmsg msg{};
        SDL_VERSION(&msg.version);
        msg.subsystem = SDL_SYSWM_X11;
        XKeyEvent& k = msg.msg.x11.event.xkey;
        k.type = press ? KeyPress : KeyRelease;
        k.display = display_;
        k.window = XWindowOf(window_);
        k.keycode = XKeysymToKeycode(display_, key);
        k.state = state;
        SDL_Event e{};
        e.type = SDL_SYSWMEVENT;
        e.syswm.msg = &msg;
        SDL_PushEvent(&e);  // SDL keeps a copy of the message
    }

    HWND window_ = nullptr;
    Display* display_ = nullptr;
};

// SDL drops a release that a press of the same key follows within 2 ms (a
// tool's burst) and calls the press a repeat; it forgets Alt when its keyboard
// focus moves. The display's raw events say what happened.
TEST_F(X11Keys, TheDisplaysRawEventsCorrectWhatSdlReports) {
    struct Step {
        bool raw;  // a raw event, else SDL's own key event
        bool press;
        Uint16 mod;      // SDL's modifiers
        bool repeat;     // SDL's repeat flag
        unsigned state;  // the raw event's modifiers
    };
    struct Row {
        const char* label;
        std::vector<Step> steps;
        std::vector<std::pair<UINT, bool>> messages;  // message, "the key was down before"
    };
    const Row rows[] = {
        {"a release that SDL dropped before a press",
         {{true, true, 0, false, Mod1Mask},
          {false, true, KMOD_LALT, false, 0},
          {true, false, 0, false, Mod1Mask},
          {true, true, 0, false, Mod1Mask},
          {false, true, KMOD_LALT, true, 0}},
         {{WM_SYSKEYDOWN, false}, {WM_SYSKEYUP, true}, {WM_SYSKEYDOWN, false}}},
        {"the display's autorepeat, without releases",
         {{true, true, 0, false, Mod1Mask},
          {false, true, KMOD_LALT, false, 0},
          {true, true, 0, false, Mod1Mask},
          {false, true, KMOD_LALT, true, 0},
          {true, false, 0, false, Mod1Mask},
          {false, false, KMOD_LALT, false, 0}},
         {{WM_SYSKEYDOWN, false}, {WM_SYSKEYDOWN, true}, {WM_SYSKEYUP, true}}},
        {"Alt held, that SDL forgot",
         {{true, true, 0, false, Mod1Mask}, {false, true, KMOD_NONE, false, 0}},
         {{WM_SYSKEYDOWN, false}}},
        {"no Alt, whatever SDL's modifiers say",
         {{true, true, 0, false, 0}, {false, true, KMOD_LALT, false, 0}},
         {{WM_KEYDOWN, false}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        Drain();
        for (const Step& step : row.steps) {
            if (step.raw) {
                PushRaw(step.press, XK_Return, step.state);
            } else {
                PushKey(SdlId(window_), SDL_SCANCODE_RETURN, step.press, step.mod, step.repeat);
            }
        }
        std::vector<std::pair<UINT, bool>> messages;
        for (const MSG& m : Take()) {
            if (m.message == WM_CHAR) continue;
            EXPECT_EQ(m.wParam, static_cast<WPARAM>(VK_RETURN));
            messages.emplace_back(m.message, (m.lParam & (1 << 30)) != 0);
        }
        EXPECT_EQ(messages, row.messages);
        // The key ends up, for the next row.
        PushRaw(false, XK_Return, 0);
        PushKey(SdlId(window_), SDL_SCANCODE_RETURN, false);
        Drain();
    }
}

// Alt+Enter destroys the game's window, then makes and shows the new one:
// the keys typed meanwhile reach the new window, where X without a window
// manager would drop them with no window to take the input focus.
TEST_F(X11Keys, KeysTypedWhileAWindowIsRecreatedReachTheNewOne) {
    const HWND old = Create(kFullScreen, 320, 240, 0, 0);
    ASSERT_NE(old, nullptr);
    SetFocus(old);
    const ::Window oldX = XWindowOf(old);
    const auto focusIs = [&](::Window want) {
        for (int i = 0; i < 500; ++i) {
            ::Window focus = 0;
            int revert = 0;
            XGetInputFocus(display_, &focus, &revert);
            if (focus == want) return true;
            SDL_Delay(2);
        }
        return false;
    };
    ASSERT_TRUE(focusIs(oldX)) << "the shown window has the input focus";
    Drain();

    DestroyWindow(old);
    // Typed now, a key goes to the window that has the display's input
    // focus, or nowhere.
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    if (focus != None && focus != PointerRoot) {
        XKeyEvent k{};
        k.type = KeyPress;
        k.display = display_;
        k.window = focus;
        k.root = DefaultRootWindow(display_);
        k.same_screen = True;
        k.keycode = XKeysymToKeycode(display_, XK_a);
        XSendEvent(display_, focus, False, KeyPressMask, reinterpret_cast<XEvent*>(&k));
        XFlush(display_);
    }
    const HWND next = Create();
    ASSERT_NE(next, nullptr);
    ShowWindow(next, SW_SHOW);
    SetFocus(next);

    std::vector<MSG> keys;
    for (int i = 0; i < 500 && keys.empty(); ++i) {
        keys = TakeOnly(WM_KEYDOWN);
        if (keys.empty()) SDL_Delay(2);
    }
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].hwnd, next);
    EXPECT_EQ(keys[0].wParam, static_cast<WPARAM>('A'));
    EXPECT_TRUE(focusIs(XWindowOf(next))) << "the new window has the input focus";
}

}  // namespace
