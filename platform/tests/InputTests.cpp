// SDL input events as the engine's window messages: virtual keys, system
// keys, characters, mouse positions, buttons and the wheel, and the key state.
#include "WindowTestKit.h"

#include <cstdlib>

#include "platform/Keys.h"

using namespace kit;

namespace {

// Turns synthetic SDL events into window messages and checks the message, wParam, lParam and
// target window of each. Events go in through the kit's PushKey, SDL_PushEvent or the fixtures'
// own helpers. The results come out of the emulated queue through Take or TakeOnly. Each fixture
// creates one window in SetUp; MouseInput uses a fixed 320 by 240 client area, so the clamping
// limits are known. Key state lasts from one test to the next, so tests that leave keys down push
// the key-ups and drain them before they end.
class KeyInput : public WindowTest {
protected:
    // When the base fixture marks the test skipped, this returns before creating a window, so the
    // assertion below never fails on a skipped run.
    void SetUp() override {
        WindowTest::SetUp();
        if (IsSkipped()) return;
        window_ = Create();
        ASSERT_NE(window_, nullptr);
    }
    // Stays null for a skipped test; otherwise it is the window every pushed event names through
    // SdlId.
    HWND window_ = nullptr;
};

TEST_F(KeyInput, ScancodesOfTheUsLayoutGiveTheEnginesVirtualKeys) {
    struct Row {
        SDL_Scancode scancode;
        int vk;
    };
    // Left and right Shift share one virtual key, and so do left and right Ctrl. Keypad Enter
    // gives the same key as Return, and both backslash scancodes give one code. Digits and letters
    // give their plain character codes, with letters in upper case.
    const Row rows[] = {
        {SDL_SCANCODE_ESCAPE, VK_ESCAPE},     {SDL_SCANCODE_F1, VK_F1},
        {SDL_SCANCODE_F10, VK_F10},           {SDL_SCANCODE_F12, VK_F12},
        {SDL_SCANCODE_TAB, VK_TAB},           {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL},
        {SDL_SCANCODE_LSHIFT, VK_SHIFT},      {SDL_SCANCODE_RSHIFT, VK_SHIFT},
        {SDL_SCANCODE_LCTRL, VK_CONTROL},     {SDL_SCANCODE_RCTRL, VK_CONTROL},
        {SDL_SCANCODE_LGUI, VK_LWIN},         {SDL_SCANCODE_RGUI, VK_RWIN},
        {SDL_SCANCODE_APPLICATION, VK_APPS},  {SDL_SCANCODE_SPACE, VK_SPACE},
        {SDL_SCANCODE_RETURN, VK_RETURN},     {SDL_SCANCODE_KP_ENTER, VK_RETURN},
        {SDL_SCANCODE_BACKSPACE, VK_BACK},    {SDL_SCANCODE_INSERT, VK_INSERT},
        {SDL_SCANCODE_DELETE, VK_DELETE},     {SDL_SCANCODE_HOME, VK_HOME},
        {SDL_SCANCODE_END, VK_END},           {SDL_SCANCODE_PAGEUP, VK_PRIOR},
        {SDL_SCANCODE_PAGEDOWN, VK_NEXT},     {SDL_SCANCODE_UP, VK_UP},
        {SDL_SCANCODE_RIGHT, VK_RIGHT},       {SDL_SCANCODE_DOWN, VK_DOWN},
        {SDL_SCANCODE_LEFT, VK_LEFT},         {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK},
        {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE},  {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY},
        {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT}, {SDL_SCANCODE_KP_PLUS, VK_ADD},
        {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL}, {SDL_SCANCODE_0, '0'},
        {SDL_SCANCODE_1, '1'},                {SDL_SCANCODE_9, '9'},
        {SDL_SCANCODE_KP_0, VK_NUMPAD0},      {SDL_SCANCODE_KP_1, VK_NUMPAD1},
        {SDL_SCANCODE_KP_5, VK_NUMPAD5},      {SDL_SCANCODE_KP_9, VK_NUMPAD9},
        {SDL_SCANCODE_NONUSBACKSLASH, 0xE2},  {SDL_SCANCODE_RIGHTBRACKET, 0xDD},
        {SDL_SCANCODE_SEMICOLON, 0xBA},       {SDL_SCANCODE_GRAVE, 0xC0},
        {SDL_SCANCODE_BACKSLASH, 0xDC},       {SDL_SCANCODE_NONUSHASH, 0xDC},
        {SDL_SCANCODE_COMMA, 0xBC},           {SDL_SCANCODE_PERIOD, 0xBE},
        {SDL_SCANCODE_SLASH, 0xBF},           {SDL_SCANCODE_LEFTBRACKET, 0xDB},
        {SDL_SCANCODE_APOSTROPHE, 0xDE},      {SDL_SCANCODE_MINUS, 0xBD},
        {SDL_SCANCODE_EQUALS, 0xBB},          {SDL_SCANCODE_A, 'A'},
        {SDL_SCANCODE_M, 'M'},                {SDL_SCANCODE_Z, 'Z'},
    };
    // Each key goes through a press, a repeat (the last argument marks it as one) and a release.
    // Those three events must give exactly three messages.
    for (const Row& row : rows) {
        PushKey(SdlId(window_), row.scancode, true);
        PushKey(SdlId(window_), row.scancode, true, KMOD_NONE, true);
        PushKey(SdlId(window_), row.scancode, false);
        const auto taken = Take();
        ASSERT_EQ(taken.size(), 3u) << SDL_GetScancodeName(row.scancode);
        const UINT messages[] = {WM_KEYDOWN, WM_KEYDOWN, WM_KEYUP};
        // These follow the Win32 keyboard lParam layout. The low word is the repeat count, 1. Bit
        // 30 is set when the key was already down, as for the repeat, giving 0x40000001. The
        // release sets bits 31 and 30, giving 0xC0000001. The scan-code bits stay zero.
        const LPARAM lParams[] = {0x00000001, 0x40000001, static_cast<LPARAM>(0xC0000001u)};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(taken[i].hwnd, window_);
            EXPECT_EQ(taken[i].message, messages[i]) << SDL_GetScancodeName(row.scancode) << " " << i;
            EXPECT_EQ(taken[i].wParam, static_cast<WPARAM>(row.vk)) << SDL_GetScancodeName(row.scancode);
            EXPECT_EQ(taken[i].lParam, lParams[i]) << SDL_GetScancodeName(row.scancode) << " " << i;
        }
    }
    // F20 is not in the table, so its press queues nothing at all.
    PushKey(SdlId(window_), SDL_SCANCODE_F20, true);
    EXPECT_TRUE(Take().empty()) << "keys outside the table give nothing";
}

TEST_F(KeyInput, AltMakesSystemKeys) {
    struct Row {
        SDL_Scancode scancode;
        bool down;
        Uint16 mod;
        UINT message;
        WPARAM vk;
        LPARAM lParam;
    };
    // Bit 29, 0x20000000, is the Alt context flag that Left Alt sets. The Return release under
    // Left Alt sets bits 31, 30 and 29, giving 0xE0000001. Releasing Alt itself with no modifiers
    // left is still a system key-up, but without bit 29. Right Alt together with Left Ctrl counts
    // as AltGr: keys stay plain WM_KEYDOWN, yet bit 29 is still set. In the last row, Left Alt
    // joins a Right Alt that is already down; both map to VK_MENU, so bit 30 adds 0x40000000.
    const Row rows[] = {
        {SDL_SCANCODE_LALT, true, KMOD_LALT, WM_SYSKEYDOWN, VK_MENU, 0x20000001},
        {SDL_SCANCODE_RETURN, true, KMOD_LALT, WM_SYSKEYDOWN, VK_RETURN, 0x20000001},
        {SDL_SCANCODE_RETURN, false, KMOD_LALT, WM_SYSKEYUP, VK_RETURN, static_cast<LPARAM>(0xE0000001u)},
        {SDL_SCANCODE_LALT, false, KMOD_NONE, WM_SYSKEYUP, VK_MENU, static_cast<LPARAM>(0xC0000001u)},
        {SDL_SCANCODE_RALT, true, KMOD_RALT, WM_SYSKEYDOWN, VK_MENU, 0x20000001},
        {SDL_SCANCODE_A, true, KMOD_RALT | KMOD_LCTRL, WM_KEYDOWN, 'A', 0x20000001},  // AltGr stays a key
        // Right Alt is still down: so was the virtual key.
        {SDL_SCANCODE_LALT, true, KMOD_LALT | KMOD_LCTRL, WM_KEYDOWN, VK_MENU, 0x60000001},
    };
    // Each row pushes one event without a repeat, so exactly one message must come out.
    for (const Row& row : rows) {
        PushKey(SdlId(window_), row.scancode, row.down, row.mod);
        const auto taken = Take();
        ASSERT_EQ(taken.size(), 1u);
        EXPECT_EQ(taken[0].message, row.message) << SDL_GetScancodeName(row.scancode);
        EXPECT_EQ(taken[0].wParam, row.vk);
        EXPECT_EQ(taken[0].lParam, row.lParam) << SDL_GetScancodeName(row.scancode);
    }
    // Up again for the tests that follow in the program.
    for (const SDL_Scancode key : {SDL_SCANCODE_A, SDL_SCANCODE_LALT, SDL_SCANCODE_RALT}) {
        // The rows leave A and both Alt keys down, so without these releases later tests would see
        // them held.
        PushKey(SdlId(window_), key, false);
    }
    // The key-ups are taken and thrown away here so they cannot turn up in a later test's Take.
    Drain();
}

// Alt+Enter recreates the window while a quick chord's key-ups wait in the
// queue for the old one: they go to the window that has the focus when they
// are taken, or nowhere without one, and other messages go with the window.
TEST_F(KeyInput, KeysQueuedForAGoneWindowGoToTheFocusWindow) {
    // The same sequence runs twice: once with the new window focused and once with no window
    // focused.
    for (const bool focused : {true, false}) {
        SCOPED_TRACE(focused ? "a new window has the focus" : "no window has the focus");
        const HWND old = Create();
        const HWND next = Create();
        ASSERT_NE(old, nullptr);
        ASSERT_NE(next, nullptr);
        // The old window takes the focus first. Drain then removes the creation and focus
        // messages, so the peeks below see only key messages.
        SetFocus(old);
        Drain();
        PushKey(SdlId(old), SDL_SCANCODE_LALT, true, KMOD_LALT);
        PushKey(SdlId(old), SDL_SCANCODE_RETURN, true, KMOD_LALT);
        PushKey(SdlId(old), SDL_SCANCODE_RETURN, false, KMOD_LALT);
        PushKey(SdlId(old), SDL_SCANCODE_LALT, false);
        MSG msg{};
        // Both downs are taken while the old window still exists, and the two system key-ups are
        // left waiting in the queue.
        for (const WPARAM vk : {VK_MENU, VK_RETURN}) {
            ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
            EXPECT_EQ(msg.message, WM_SYSKEYDOWN);
            EXPECT_EQ(msg.wParam, vk);
        }
        // This message is addressed to the old window, so it is dropped along with it. That is why
        // the focused case expects only the two key-ups.
        PostMessageW(old, WM_USER, 0, 0);
        DestroyWindow(old);
        // The focus moves only after the old window is gone and before anything is taken. The
        // key-ups follow the focus as it is when they are taken, not when they were queued.
        if (focused) SetFocus(next);
        const auto taken = Take();
        // With no focus the key-ups have nowhere to go and vanish, and so does the WM_USER of the
        // destroyed window.
        if (!focused) {
            EXPECT_TRUE(taken.empty());
            continue;
        }
        ASSERT_EQ(taken.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(taken[i].hwnd, next);
            EXPECT_EQ(taken[i].message, WM_SYSKEYUP);
            // Queue order holds: the Return release was pushed before the Alt release.
            EXPECT_EQ(taken[i].wParam, static_cast<WPARAM>(i == 0 ? VK_RETURN : VK_MENU));
        }
    }
}

TEST_F(KeyInput, TextInputGivesOneCharPerUtf16Unit) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = SdlId(window_);
    // Four characters are encoded in UTF-8. The emoji lies beyond the 16-bit range, so it becomes
    // the surrogate pair 0xD83D 0xDE00, which makes five WM_CHAR messages in all.
    SDL_strlcpy(e.text.text, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", sizeof e.text.text);  // a é € 😀
    SDL_PushEvent(&e);
    // TakeOnly keeps just WM_CHAR; any other messages that text input may produce are not checked.
    const auto chars = TakeOnly(WM_CHAR);
    const std::vector<WPARAM> expected = {'a', 0xE9, 0x20AC, 0xD83D, 0xDE00};
    std::vector<WPARAM> got;
    for (const MSG& m : chars) got.push_back(m.wParam);
    EXPECT_EQ(got, expected);
    for (const MSG& m : chars) EXPECT_EQ(m.hwnd, window_);
}

TEST_F(KeyInput, KeyStateFollowsTheKeyMessagesAndTheShiftOverride) {
    // The override variable is cleared so that shift's state comes only from key messages. A
    // negative GetKeyState means the high bit is set, which means the key is down.
    unsetenv("KESTRUNE_FORCE_SHIFT");
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    PushKey(SdlId(window_), SDL_SCANCODE_LSHIFT, true, KMOD_LSHIFT);
    PushKey(SdlId(window_), SDL_SCANCODE_Q, true, KMOD_LSHIFT);
    // The state is checked after the messages are taken, since it follows the key messages.
    Drain();
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    EXPECT_LT(GetKeyState('Q'), 0);
    // Ctrl was never pressed, so it must stay up while Shift and Q are down.
    EXPECT_GE(GetKeyState(VK_CONTROL), 0);
    PushKey(SdlId(window_), SDL_SCANCODE_Q, false, KMOD_LSHIFT);
    PushKey(SdlId(window_), SDL_SCANCODE_LSHIFT, false);
    Drain();
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    EXPECT_GE(GetKeyState('Q'), 0);

    // With the variable set to "1", Shift reads as down with no key message at all. Control is
    // left as it was. The value "0" forces nothing.
    setenv("KESTRUNE_FORCE_SHIFT", "1", 1);
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    EXPECT_GE(GetKeyState(VK_CONTROL), 0);
    setenv("KESTRUNE_FORCE_SHIFT", "0", 1);
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    unsetenv("KESTRUNE_FORCE_SHIFT");
}

class MouseInput : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (IsSkipped()) return;
        // A fixed 320 by 240 client area makes 319 and 239 the largest coordinates a message can
        // carry.
        window_ = Create(kWindowedFixed, 320, 240);
        ASSERT_NE(window_, nullptr);
    }
    // The button mask passed as state becomes the MK_ flags in the move's wParam; SDL_BUTTON_LMASK
    // comes out as MK_LBUTTON.
    void PushMotion(HWND w, int x, int y, Uint32 state = 0) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = SdlId(w);
        e.motion.x = x;
        e.motion.y = y;
        e.motion.state = state;
        SDL_PushEvent(&e);
    }
    // Unlike PushMotion, this always targets the fixture's window.
    void PushButton(Uint8 button, bool down, int x, int y) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = SdlId(window_);
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
    HWND window_ = nullptr;
};

TEST_F(MouseInput, PositionsArePackedAndClampedToTheClientArea) {
    struct Row {
        int x, y;
        WORD px, py;
    };
    // A coordinate at or past the width or height comes out as 319 or 239, and a negative one
    // comes out as 0. Values of ±70000 lie beyond the 16-bit halves of the lParam, yet they are
    // clamped rather than wrapped: -70000, 70000 gives 0, 239.
    const Row rows[] = {
        {10, 20, 10, 20},    {0, 0, 0, 0},        {319, 239, 319, 239}, {320, 240, 319, 239},
        {-5, 3000, 0, 239}, {500, -1, 319, 0},   {-70000, 70000, 0, 239},
    };
    for (const Row& row : rows) {
        PushMotion(window_, row.x, row.y, SDL_BUTTON_LMASK);
        const auto moves = TakeOnly(WM_MOUSEMOVE);
        ASSERT_EQ(moves.size(), 1u);
        EXPECT_EQ(moves[0].lParam, MAKELPARAM(row.px, row.py)) << row.x << "," << row.y;
        EXPECT_EQ(moves[0].wParam, MK_LBUTTON);
    }
}

TEST_F(MouseInput, MovesNotYetTakenFoldIntoTheLatest) {
    // All three moves are queued before anything is taken, so only one message remains, and it
    // holds the last position.
    PushMotion(window_, 1, 1);
    PushMotion(window_, 2, 2);
    PushMotion(window_, 3, 3);
    const auto moves = TakeOnly(WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].lParam, MAKELPARAM(3, 3));
}

TEST_F(MouseInput, ButtonsGiveTheirMessagesWithTheButtonsHeld) {
    struct Row {
        Uint8 button;
        bool down;
        UINT message;
        WPARAM held;
    };
    // wParam holds the buttons held after the event: a press adds its own flag and a release
    // removes it. After the three presses all three flags are set; after the last release none
    // are.
    const Row rows[] = {
        {SDL_BUTTON_LEFT, true, WM_LBUTTONDOWN, MK_LBUTTON},
        {SDL_BUTTON_RIGHT, true, WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON},
        {SDL_BUTTON_MIDDLE, true, WM_MBUTTONDOWN, MK_LBUTTON | MK_RBUTTON | MK_MBUTTON},
        {SDL_BUTTON_LEFT, false, WM_LBUTTONUP, MK_RBUTTON | MK_MBUTTON},
        {SDL_BUTTON_MIDDLE, false, WM_MBUTTONUP, MK_RBUTTON},
        {SDL_BUTTON_RIGHT, false, WM_RBUTTONUP, 0},
    };
    for (const Row& row : rows) {
        // x = 400 lies past the 320-wide client area, so every message carries x = 319.
        PushButton(row.button, row.down, 400, 7);
        const auto taken = Take();
        ASSERT_EQ(taken.size(), 1u);
        EXPECT_EQ(taken[0].message, row.message);
        EXPECT_EQ(taken[0].wParam, row.held) << std::hex << row.message;
        EXPECT_EQ(taken[0].lParam, MAKELPARAM(319, 7));
    }
    // X1 has no message of its own, so its press queues nothing.
    PushButton(SDL_BUTTON_X1, true, 1, 1);
    EXPECT_TRUE(Take().empty());
}

TEST_F(MouseInput, WheelDeltaIs120PerNotch) {
    struct Row {
        Sint32 y;
        Uint32 direction;
        SHORT delta;
    };
    // The delta is y times 120. A flipped direction negates it: y = -2 gives -240, and y = 1
    // flipped gives -120.
    const Row rows[] = {
        {1, SDL_MOUSEWHEEL_NORMAL, 120},
        {-2, SDL_MOUSEWHEEL_NORMAL, -240},
        {1, SDL_MOUSEWHEEL_FLIPPED, -120},
    };
    for (const Row& row : rows) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = SdlId(window_);
        e.wheel.y = row.y;
        e.wheel.direction = row.direction;
        SDL_PushEvent(&e);
        const auto wheels = TakeOnly(WM_MOUSEWHEEL);
        ASSERT_EQ(wheels.size(), 1u);
        EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheels[0].wParam), row.delta);
    }
    // A purely sideways scroll (y = 0) gives no WM_MOUSEWHEEL.
    SDL_Event sideways{};
    sideways.type = SDL_MOUSEWHEEL;
    sideways.wheel.windowID = SdlId(window_);
    sideways.wheel.x = 1;
    SDL_PushEvent(&sideways);
    EXPECT_TRUE(TakeOnly(WM_MOUSEWHEEL).empty());
}

TEST_F(MouseInput, CaptureRoutesTheMouseToTheCapturingWindow) {
    const HWND other = Create(kWindowedFixed, 100, 100, 600, 300);
    ASSERT_NE(other, nullptr);
    // SetCapture returns the previous capture window, which is null at this point.
    EXPECT_EQ(SetCapture(window_), nullptr);
    EXPECT_EQ(GetCapture(), window_);
    // The move happens over the other window, but while capture is set it goes to the capturing
    // window.
    PushMotion(other, 50, 50);
    auto moves = TakeOnly(WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].hwnd, window_);
    EXPECT_EQ(moves[0].lParam, MAKELPARAM(319, 239)) << "beyond the capturing window: clamped";
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(GetCapture(), nullptr);
    // Once capture is released, the same move goes to the window under it with its own
    // coordinates, unclamped.
    PushMotion(other, 50, 50);
    moves = TakeOnly(WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].hwnd, other);
    EXPECT_EQ(moves[0].lParam, MAKELPARAM(50, 50));
    // Destroying the window that holds capture also clears the capture.
    SetCapture(other);
    DestroyWindow(other);
    EXPECT_EQ(GetCapture(), nullptr);
}

}  // namespace
