// Keys as the X display sends them, against what SDL makes of them: the raw
// events that come with SDL's, the input focus while a window is recreated,
// and keys pressed through the display as the focus moves.
#include "WindowTestKit.h"

#include <SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "platform/Keys.h"

using namespace kit;

namespace {

// A key message as the tests compare them.
struct KeyMessage {
    UINT message;
    WPARAM key;
    bool wasDown;  // lParam's bit 30

    static KeyMessage Of(const MSG& m) { return {m.message, m.wParam, (m.lParam & (1 << 30)) != 0}; }
    bool operator==(const KeyMessage& o) const {
        return message == o.message && key == o.key && wasDown == o.wasDown;
    }
    friend void PrintTo(const KeyMessage& m, std::ostream* out) {
        const char* names[] = {"WM_KEYDOWN", "WM_KEYUP", "WM_CHAR", "WM_DEADCHAR", "WM_SYSKEYDOWN", "WM_SYSKEYUP"};
        *out << (m.message >= WM_KEYDOWN && m.message <= WM_SYSKEYUP ? names[m.message - WM_KEYDOWN] : "?") << " 0x"
             << std::hex << m.key << std::dec << (m.wasDown ? " was down" : "");
    }
};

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
        XEvent event{};
        XKeyEvent& k = event.xkey;
        k.type = press ? KeyPress : KeyRelease;
        k.display = display_;
        k.window = XWindowOf(window_);
        k.keycode = XKeysymToKeycode(display_, key);
        k.state = state;
        PushRaw(event);
    }

    static void PushRaw(const XEvent& event) {
        SDL_SysWMmsg msg{};
        SDL_VERSION(&msg.version);
        msg.subsystem = SDL_SYSWM_X11;
        msg.msg.x11.event = event;
        SDL_Event e{};
        e.type = SDL_SYSWMEVENT;
        e.syswm.msg = &msg;
        SDL_PushEvent(&e);  // SDL keeps a copy of the message
    }

    HWND window_ = nullptr;
    Display* display_ = nullptr;
};

// SDL drops a release that a press of the same key follows within 2 ms (a
// tool's burst) and calls the press a repeat; when its keyboard focus moves
// it forgets the keys held, releasing them at once and dropping their real
// releases. The display's raw events say what happened.
TEST_F(X11Keys, TheDisplaysRawEventsCorrectWhatSdlReports) {
    enum Kind { Raw, Sdl, OtherRaw };
    struct Step {
        Kind kind;
        bool press;
        bool alt;  // Alt, else Return
        Uint16 mod = 0;      // SDL's modifiers
        bool repeat = false;  // SDL's repeat flag
    };
    const Step altDown{Raw, true, true}, altUp{Raw, false, true};
    const Step enterDown{Raw, true, false}, enterUp{Raw, false, false};
    const Step sdlAltDown{Sdl, true, true, KMOD_LALT}, sdlAltUp{Sdl, false, true};
    const Step sdlEnterDown{Sdl, true, false, KMOD_LALT}, sdlEnterUp{Sdl, false, false, KMOD_LALT};
    const Step sdlEnterAgain{Sdl, true, false, KMOD_LALT, true};
    const Step sdlEnterWithoutAlt{Sdl, true, false, KMOD_NONE};
    const Step property{OtherRaw, false, false};  // a raw event that is not a key's
    const KeyMessage sysAltDown{WM_SYSKEYDOWN, VK_MENU, false}, sysAltUp{WM_SYSKEYUP, VK_MENU, true};
    const KeyMessage sysEnterDown{WM_SYSKEYDOWN, VK_RETURN, false}, sysEnterUp{WM_SYSKEYUP, VK_RETURN, true};
    struct Row {
        const char* label;
        std::vector<Step> steps;
        std::vector<KeyMessage> messages;
    };
    const Row rows[] = {
        {"a release that SDL dropped before a press",
         {altDown, sdlAltDown, enterDown, sdlEnterDown, enterUp, enterDown, sdlEnterAgain},
         {sysAltDown, sysEnterDown, sysEnterUp, sysEnterDown}},
        {"the display's autorepeat, without releases",
         {altDown, sdlAltDown, enterDown, sdlEnterDown, enterDown, sdlEnterAgain, enterUp, sdlEnterUp},
         {sysAltDown, sysEnterDown, {WM_SYSKEYDOWN, VK_RETURN, true}, sysEnterUp}},
        {"Alt held, that SDL forgot",
         {altDown, sdlAltDown, enterDown, sdlEnterWithoutAlt},
         {sysAltDown, sysEnterDown}},
        {"no Alt, whatever SDL's modifiers say",
         {enterDown, sdlEnterDown},
         {{WM_KEYDOWN, VK_RETURN, false}}},
        {"a press that SDL made up before the display's",
         {{Sdl, true, false, KMOD_NONE}, enterDown, sdlEnterAgain},
         {{WM_KEYDOWN, VK_RETURN, false}, {WM_KEYDOWN, VK_RETURN, true}}},
        {"a release that SDL made up while the display held the key",
         {altDown, sdlAltDown, sdlAltUp, enterDown, sdlEnterWithoutAlt, altUp, enterUp, sdlEnterUp},
         {sysAltDown, sysEnterDown, sysAltUp, {WM_KEYUP, VK_RETURN, true}}},
        {"a release that SDL made up after a key's raw event that it gave nothing for and a raw event of "
         "another kind",
         {altDown, sdlAltDown, enterDown, property, sdlAltUp},
         {sysAltDown}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        Drain();
        bool altHeld = false;
        for (const Step& step : row.steps) {
            if (step.kind == OtherRaw) {
                XEvent event{};
                event.xproperty.type = PropertyNotify;
                event.xproperty.display = display_;
                event.xproperty.window = XWindowOf(window_);
                PushRaw(event);
            } else if (step.kind == Raw) {
                PushRaw(step.press, step.alt ? XK_Alt_L : XK_Return, altHeld ? Mod1Mask : 0);
                if (step.alt) altHeld = step.press;
            } else {
                PushKey(SdlId(window_), step.alt ? SDL_SCANCODE_LALT : SDL_SCANCODE_RETURN, step.press, step.mod,
                        step.repeat);
            }
        }
        std::vector<KeyMessage> messages;
        for (const MSG& m : Take()) {
            if (m.message != WM_CHAR) messages.push_back(KeyMessage::Of(m));
        }
        EXPECT_EQ(messages, row.messages);
        // Both keys end up, for the next row.
        for (const bool alt : {true, false}) {
            PushRaw(false, alt ? XK_Alt_L : XK_Return, 0);
            PushKey(SdlId(window_), alt ? SDL_SCANCODE_LALT : SDL_SCANCODE_RETURN, false);
        }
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

// The display's own keys (XTest, as a keyboard types them) and a window of
// another program (a second connection's) that can take the input focus.
class X11Display : public X11Keys {
protected:
    void SetUp() override {
        X11Keys::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        other_ = XOpenDisplay(nullptr);
        ASSERT_NE(other_, nullptr);
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(other_, &event, &error, &major, &minor)) GTEST_SKIP() << "needs XTest";
        otherWindow_ = XCreateSimpleWindow(other_, DefaultRootWindow(other_), 600, 0, 100, 100, 0, 0, 0);
        XSelectInput(other_, otherWindow_, StructureNotifyMask);
        XMapWindow(other_, otherWindow_);
        XEvent mapped;
        XWindowEvent(other_, otherWindow_, StructureNotifyMask, &mapped);  // at once: no window manager
        shown_ = Create(kFullScreen, 320, 240, 0, 0);
        ASSERT_NE(shown_, nullptr);
        ASSERT_TRUE(FocusTo(shown_));
        seen_.clear();
    }

    void TearDown() override {
        if (other_) {
            SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
            for (const KeySym key : {XK_Shift_L, XK_Shift_R, XK_Control_L, XK_Control_R, XK_Alt_L, XK_Alt_R, XK_Return,
                                     XK_KP_Enter, XK_a}) {
                Key(key, false);
            }
            if (repeatDelay_) XkbSetAutoRepeatRate(other_, XkbUseCoreKbd, repeatDelay_, repeatInterval_);
            XDestroyWindow(other_, otherWindow_);
            XCloseDisplay(other_);
        }
        X11Keys::TearDown();
    }

    void Key(KeySym key, bool press, bool wait = true) const {
        XTestFakeKeyEvent(other_, XKeysymToKeycode(other_, key), press ? True : False, CurrentTime);
        wait ? XSync(other_, False) : XFlush(other_);
    }

    // The display's autorepeat starts 40 ms into a key's hold (660 ms by
    // default), until the test ends.
    bool RepeatSoon() {
        if (!XkbGetAutoRepeatRate(other_, XkbUseCoreKbd, &repeatDelay_, &repeatInterval_)) return false;
        return XkbSetAutoRepeatRate(other_, XkbUseCoreKbd, 40, 40);
    }

    ::Window Focus() const {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(other_, &focus, &revert);
        return focus;
    }

    // Polls the queue, keeping the key messages, until the condition holds.
    template <class Done>
    bool Await(Done done) {
        for (int i = 0; i < 1000; ++i) {
            for (const MSG& m : Take()) {
                if (m.message >= WM_KEYDOWN && m.message <= WM_SYSKEYUP && m.message != WM_CHAR) {
                    seen_.push_back(KeyMessage::Of(m));
                }
            }
            if (done()) return true;
            SDL_Delay(1);
        }
        return false;
    }

    // The display's input focus moves to the window, and the layer has seen it.
    bool FocusTo(HWND window) {
        const ::Window x = XWindowOf(window);
        XSetInputFocus(other_, x, RevertToPointerRoot, CurrentTime);
        XSync(other_, False);
        return Await([&] { return Focus() == x && GetFocus() == window; });
    }

    void FocusToOtherProgram() const {
        XSetInputFocus(other_, otherWindow_, RevertToPointerRoot, CurrentTime);
        XSync(other_, False);
    }

    bool FocusLeft() {
        return Await([&] { return Focus() == otherWindow_ && GetFocus() == nullptr; });
    }

    // The messages seen of one key.
    std::vector<KeyMessage> Of(WPARAM key) const {
        std::vector<KeyMessage> out;
        for (const KeyMessage& s : seen_) {
            if (s.key == key) out.push_back(s);
        }
        return out;
    }

    static bool Held(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

    // The messages seen, a key's presses that the display's own autorepeat
    // added (a key held longer than its delay on a slow machine) left out.
    std::vector<KeyMessage> Unrepeated() const {
        std::vector<KeyMessage> out;
        for (const KeyMessage& s : seen_) {
            const bool press = s.message == WM_KEYDOWN || s.message == WM_SYSKEYDOWN;
            if (!(press && s.wasDown && !out.empty() && out.back() == s)) out.push_back(s);
        }
        return out;
    }

    Display* other_ = nullptr;
    ::Window otherWindow_ = 0;
    HWND shown_ = nullptr;
    std::vector<KeyMessage> seen_;
    unsigned repeatDelay_ = 0, repeatInterval_ = 0;  // the display's own, while RepeatSoon holds
};

// SDL releases the keys held as its keyboard focus goes, and the layer drops
// those made-up releases while the display holds the keys; the real releases
// then go to the other program's window. The display's keymap tells, as the
// focus leaves and as it comes back, which keys are up: each goes up once.
TEST_F(X11Display, KeysLetGoWhileAnotherProgramHasTheFocusAreUpWhenItComesBack) {
    struct Row {
        KeySym key;
        WPARAM vk;
    };
    const Row rows[] = {{XK_Shift_L, VK_SHIFT}, {XK_Control_L, VK_CONTROL}, {XK_a, 'A'}};
    for (const bool upBeforeSeen : {false, true}) {
        SCOPED_TRACE(upBeforeSeen ? "let go before the layer saw the focus leave" : "let go after");
        for (const Row& row : rows) {
            SCOPED_TRACE(XKeysymToString(row.key));
            seen_.clear();
            Key(row.key, true);
            ASSERT_TRUE(Await([&] { return Held(row.vk); }));
            FocusToOtherProgram();
            if (!upBeforeSeen) {
                ASSERT_TRUE(FocusLeft());
            }
            Key(row.key, false);
            ASSERT_TRUE(FocusLeft());
            if (upBeforeSeen) {
                EXPECT_FALSE(Held(row.vk)) << "up as the focus left";
            }
            ASSERT_TRUE(FocusTo(shown_));
            Await([&] { return !Held(row.vk); });
            EXPECT_FALSE(Held(row.vk));
            const std::vector<KeyMessage> once = {{WM_KEYDOWN, row.vk, false}, {WM_KEYUP, row.vk, true}};
            EXPECT_EQ(Of(row.vk), once);
        }
    }
}

// Both keys of a pair give one virtual key: each press and each release goes
// out, and the virtual key is held while either key is, whichever goes up
// first, with the display's raw events and without them (as on Wayland).
// Alt let go under Ctrl is no system key, as it was none going down.
TEST_F(X11Display, EachKeyOfAPairGoesDownAndUp) {
    struct Row {
        std::string label;
        KeySym first, second;  // pressed in this order
        bool firstUpFirst;
        int heldVk;  // the virtual key of the key still held after the first release
        std::vector<KeyMessage> messages;
    };
    struct Pair {
        KeySym left, right;
        WPARAM vk;
        bool system;
    };
    const Pair pairs[] = {{XK_Shift_L, XK_Shift_R, VK_SHIFT, false},
                          {XK_Control_L, XK_Control_R, VK_CONTROL, false},
                          {XK_Alt_L, XK_Alt_R, VK_MENU, true},
                          {XK_Return, XK_KP_Enter, VK_RETURN, false}};
    std::vector<Row> rows;
    for (const Pair& p : pairs) {
        const UINT down = p.system ? WM_SYSKEYDOWN : WM_KEYDOWN, up = p.system ? WM_SYSKEYUP : WM_KEYUP;
        const std::vector<KeyMessage> messages = {
            {down, p.vk, false}, {down, p.vk, true}, {up, p.vk, true}, {up, p.vk, true}};
        for (const bool firstUpFirst : {true, false}) {
            const std::string label = std::string(XKeysymToString(p.left)) + ", " + XKeysymToString(p.right) +
                                      (firstUpFirst ? ", the first let go first" : ", the second let go first");
            rows.push_back({label, p.left, p.right, firstUpFirst, static_cast<int>(p.vk), messages});
        }
    }
    rows.push_back({"Control_L, Alt_L, Alt let go first",
                     XK_Control_L,
                     XK_Alt_L,
                     false,
                     VK_CONTROL,
                     {{WM_KEYDOWN, VK_CONTROL, false},
                      {WM_KEYDOWN, VK_MENU, false},
                      {WM_KEYUP, VK_MENU, true},
                      {WM_KEYUP, VK_CONTROL, true}}});
    for (const bool raw : {true, false}) {
        SCOPED_TRACE(raw ? "with the display's raw events" : "without raw events");
        SDL_EventState(SDL_SYSWMEVENT, raw ? SDL_ENABLE : SDL_DISABLE);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.label);
            seen_.clear();
            Key(row.first, true);
            Key(row.second, true);
            ASSERT_TRUE(Await([&] { return Unrepeated().size() >= 2; }));
            Key(row.firstUpFirst ? row.first : row.second, false);
            ASSERT_TRUE(Await([&] { return Unrepeated().size() >= 3; }));
            EXPECT_TRUE(Held(row.heldVk)) << "held while its key is";
            Key(row.firstUpFirst ? row.second : row.first, false);
            Await([&] { return Unrepeated().size() >= 4 && !Held(row.heldVk); });
            EXPECT_FALSE(Held(row.heldVk));
            EXPECT_EQ(Unrepeated(), row.messages);
        }
    }
}

// Keys held while the focus goes to another program and comes back, and
// keys that change meanwhile, each go down and up once, with the modifiers
// that the display holds: a letter held throughout repeats as it comes back;
// a letter let go there under Alt is a system key's release; a modifier
// pressed there and held comes back pressed (SDL makes up its press), and
// its release follows. Each row's first message after the focus leaves
// comes once it is back.
TEST_F(X11Display, KeysAcrossAFocusRoundTripGoDownAndUpOnce) {
    ASSERT_TRUE(RepeatSoon());
    using Steps = std::vector<std::pair<KeySym, bool>>;
    struct Row {
        const char* label;
        Steps before, away, after;
        std::vector<KeyMessage> messages;
    };
    const Row rows[] = {
        {"a letter held throughout",
         {{XK_a, true}},
         {},
         {{XK_a, false}},
         {{WM_KEYDOWN, 'A', false}, {WM_KEYDOWN, 'A', true}, {WM_KEYUP, 'A', true}}},
        {"a letter let go there under Alt",
         {{XK_Alt_L, true}, {XK_a, true}},
         {{XK_a, false}},
         {{XK_Alt_L, false}},
         {{WM_SYSKEYDOWN, VK_MENU, false},
          {WM_SYSKEYDOWN, 'A', false},
          {WM_SYSKEYUP, 'A', true},
          {WM_SYSKEYUP, VK_MENU, true}}},
        {"Shift pressed there",
         {{XK_Shift_L, true}, {XK_Shift_L, false}},
         {{XK_Shift_L, true}},
         {{XK_Shift_L, false}},
         {{WM_KEYDOWN, VK_SHIFT, false},
          {WM_KEYUP, VK_SHIFT, true},
          {WM_KEYDOWN, VK_SHIFT, false},
          {WM_KEYUP, VK_SHIFT, true}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        seen_.clear();
        for (const auto& [key, press] : row.before) Key(key, press);
        FocusToOtherProgram();
        ASSERT_TRUE(FocusLeft());
        const std::size_t left = seen_.size();
        for (const auto& [key, press] : row.away) Key(key, press);
        ASSERT_TRUE(FocusTo(shown_));
        Await([&] { return seen_.size() > left; });
        for (const auto& [key, press] : row.after) Key(key, press);
        Await([&] { return Unrepeated().size() >= row.messages.size(); });
        EXPECT_EQ(Unrepeated(), row.messages);
    }
}

// A tool's press, release and press of a key reach the display at once: SDL
// takes the release for autorepeat and drops it, but the release goes out
// with the display's raw event, and the second press is a new one.
TEST_F(X11Display, ABurstsSecondPressFollowsItsReleaseAsANewPress) {
    Key(XK_a, true, false);
    Key(XK_a, false, false);
    Key(XK_a, true);
    ASSERT_TRUE(Await([&] { return Of('A').size() >= 3; }));
    Key(XK_a, false);
    Await([&] { return Of('A').size() >= 4; });
    const std::vector<KeyMessage> expected = {
        {WM_KEYDOWN, 'A', false}, {WM_KEYUP, 'A', true}, {WM_KEYDOWN, 'A', false}, {WM_KEYUP, 'A', true}};
    EXPECT_EQ(Of('A'), expected);
}

// Alt+Enter: the game destroys its window on Enter and makes a new one, which
// takes the focus while the chord is still held. SDL forgets the keys as its
// focus leaves and finds Alt held again as the new window takes it; the
// chord's keys are pressed once and released once all the same.
TEST_F(X11Display, AChordHeldThroughARecreationIsPressedOnceAndReleasedOnce) {
    Key(XK_Alt_L, true);
    Key(XK_Return, true);
    ASSERT_TRUE(Await([&] { return !Of(VK_RETURN).empty(); }));
    DestroyWindow(shown_);
    const HWND next = Create(kFullScreen, 320, 240, 0, 0);
    ASSERT_NE(next, nullptr);
    SetFocus(next);
    ASSERT_TRUE(Await([&] { return Focus() == XWindowOf(next) && GetFocus() == next; }));
    EXPECT_TRUE(Held(VK_MENU)) << "Alt is still held";
    Key(XK_Return, false);
    Key(XK_Alt_L, false);
    Await([&] { return !Of(VK_MENU).empty() && Of(VK_MENU).back().message == WM_SYSKEYUP; });
    const std::vector<KeyMessage> alt = {{WM_SYSKEYDOWN, VK_MENU, false}, {WM_SYSKEYUP, VK_MENU, true}};
    const std::vector<KeyMessage> enter = {{WM_SYSKEYDOWN, VK_RETURN, false}, {WM_SYSKEYUP, VK_RETURN, true}};
    EXPECT_EQ(Of(VK_MENU), alt);
    EXPECT_EQ(Of(VK_RETURN), enter);
    EXPECT_FALSE(Held(VK_MENU));
}

}  // namespace
