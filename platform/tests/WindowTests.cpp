// Window classes, creation and destruction, the close paths, properties,
// geometry and the window events that become WM_SIZE and activation.
#include "WindowTestKit.h"

#include <cstdlib>

#include "platform/SdlWindow.h"

using namespace kit;

namespace {

// An empty fixture; all of its setup and cleanup comes from WindowTest. The other empty fixtures
// below work the same way.
class WindowLifecycle : public WindowTest {};

TEST_F(WindowLifecycle, CreationSendsCreateThenSizeBeforeReturning) {
    bool liveDuringCreate = false;
    // Returns false so that WM_CREATE still goes on to DefWindowProcW. The hook only observes
    // whether the handle and its SDL window already exist during WM_CREATE.
    CurrentHook() = [&](HWND w, UINT m, WPARAM, LPARAM, LRESULT&) {
        if (m == WM_CREATE) liveDuringCreate = IsWindow(w) && GetSDLWindow(w) != nullptr;
        return false;
    };
    const HWND w = Create(kWindowedFixed, 320, 240);
    ASSERT_NE(w, nullptr);
    // Both messages arrive before CreateWindowExW returns. WM_SIZE packs the client size as
    // MAKELPARAM(320, 240): width in the low word, height in the high word.
    ASSERT_GE(Calls().size(), 2u);
    EXPECT_EQ(Calls()[0].message, WM_CREATE);
    EXPECT_EQ(Calls()[0].hwnd, w);
    EXPECT_EQ(Calls()[1].message, WM_SIZE);
    EXPECT_EQ(Calls()[1].hwnd, w);
    EXPECT_EQ(Calls()[1].wParam, SIZE_RESTORED);
    EXPECT_EQ(Calls()[1].lParam, MAKELPARAM(320, 240));
    EXPECT_TRUE(liveDuringCreate);
}

TEST_F(WindowLifecycle, CreateReturningMinusOneAbortsTheCreation) {
    // r is set to -1 for every message, but the hook claims only WM_CREATE, so only that message's
    // result is replaced.
    CurrentHook() = [](HWND, UINT m, WPARAM, LPARAM, LRESULT& r) {
        r = -1;
        return m == WM_CREATE;
    };
    EXPECT_EQ(Create(), nullptr);
    // The aborted window still gets one WM_DESTROY but never a WM_SIZE. Afterwards no window of
    // the class can be found.
    EXPECT_EQ(CallsOf(WM_DESTROY).size(), 1u);
    EXPECT_TRUE(CallsOf(WM_SIZE).empty());
    EXPECT_EQ(FindWindowW(className_.c_str(), nullptr), nullptr);
}

TEST_F(WindowLifecycle, ClassRegistry) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = RecordingProc;
    std::u16string upper = className_;
    // Uppercases ASCII letters by subtracting 32, the distance from 'a' to 'A'. This is enough
    // because UniqueName builds names from ASCII only.
    for (char16_t& c : upper) c = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    wc.lpszClassName = upper.c_str();
    EXPECT_EQ(RegisterClassW(&wc), 0) << "names compare without case";
    wc.lpfnWndProc = nullptr;
    const std::u16string other = UniqueName("kestrune-other");
    wc.lpszClassName = other.c_str();
    EXPECT_EQ(RegisterClassW(&wc), 0) << "a class needs a procedure";
    // other was never registered, so it cannot be unregistered and no window can be created with
    // it.
    EXPECT_FALSE(UnregisterClassW(other.c_str(), nullptr));
    EXPECT_EQ(CreateWindowExW(0, other.c_str(), u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);

    const HWND w = Create();
    ASSERT_NE(w, nullptr);
    // Unregistering is refused while a window of the class lives. It succeeds once that window is
    // destroyed, and registering again proves the name is free. TearDown then unregisters this new
    // registration.
    EXPECT_FALSE(UnregisterClassW(className_.c_str(), nullptr)) << "a window of the class lives";
    EXPECT_TRUE(DestroyWindow(w));
    EXPECT_TRUE(UnregisterClassW(className_.c_str(), nullptr));
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = className_.c_str();
    EXPECT_NE(RegisterClassW(&wc), 0) << "the name is free again";
}

TEST_F(WindowLifecycle, StylesChooseTheSdlWindowKind) {
    struct Row {
        DWORD style;
        Uint32 set;
        Uint32 clear;
    };
    // Each row lists the flags that must be set and the flags that must be clear. Only the
    // full-screen style is shown at once and borderless; the windowed styles start hidden, and
    // only the resizable one gets SDL_WINDOW_RESIZABLE.
    const Row rows[] = {
        {kFullScreen, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_BORDERLESS, SDL_WINDOW_RESIZABLE},
        {kWindowedResizable, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN,
         SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN},
        {kWindowedFixed, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN, SDL_WINDOW_RESIZABLE | SDL_WINDOW_BORDERLESS},
    };
    for (const Row& row : rows) {
        const HWND w = Create(row.style);
        ASSERT_NE(w, nullptr);
        const Uint32 flags = SDL_GetWindowFlags(GetSDLWindow(w));
        EXPECT_EQ(flags & row.set, row.set) << std::hex << row.style;
        EXPECT_EQ(flags & row.clear, 0u) << std::hex << row.style;
    }
}

TEST_F(WindowLifecycle, ShowWindowShowsAHiddenWindowAndTellsWhetherItWasVisible) {
    const HWND w = Create();
    ASSERT_NE(w, nullptr);
    // ShowWindow returns the earlier visibility: FALSE from the hidden start, TRUE once the window
    // has been shown.
    EXPECT_FALSE(ShowWindow(w, SW_SHOW));
    EXPECT_TRUE(SDL_GetWindowFlags(GetSDLWindow(w)) & SDL_WINDOW_SHOWN);
    EXPECT_TRUE(ShowWindow(w, SW_HIDE));
    EXPECT_FALSE(SDL_GetWindowFlags(GetSDLWindow(w)) & SDL_WINDOW_SHOWN);
    EXPECT_TRUE(UpdateWindow(w));
}

TEST_F(WindowLifecycle, SendMessageCallsTheProcedureAtOnce) {
    const HWND w = Create();
    ASSERT_NE(w, nullptr);
    // The hook answers WM_USER + 1 with wParam + lParam, so 40 and 2 give 42 straight from the
    // procedure.
    CurrentHook() = [](HWND, UINT m, WPARAM wp, LPARAM lp, LRESULT& r) {
        r = static_cast<LRESULT>(wp + lp);
        return m == WM_USER + 1;
    };
    Calls().clear();
    EXPECT_EQ(SendMessageW(w, WM_USER + 1, 40, 2), 42);
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].hwnd, w);
    DestroyWindow(w);
    Calls().clear();
    // A destroyed handle gets 0 and never reaches the procedure.
    EXPECT_EQ(SendMessageW(w, WM_USER + 1, 40, 2), 0);
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(Take().empty()) << "sent messages never go through the queue";
}

TEST_F(WindowLifecycle, DestroyingTwiceOrNothingIsHarmless) {
    const HWND w = Create();
    ASSERT_NE(w, nullptr);
    bool liveDuringDestroy = false;
    CurrentHook() = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT&) {
        if (m == WM_DESTROY) liveDuringDestroy = IsWindow(h) && GetPropW(h, u"pWorld") != nullptr;
        return false;
    };
    // A property, a posted message and a 1 ms timer are all attached before the destroy. The hook
    // checks that the window and its property still exist inside WM_DESTROY.
    SetPropW(w, u"pWorld", this);
    PostMessageW(w, WM_USER, 0, 0);
    SetTimer(w, 1, 1, nullptr);
    EXPECT_TRUE(DestroyWindow(w));
    // A second destroy, a null handle and the desktop pseudo window all return FALSE. TearDown's
    // own later DestroyWindow on w hits the same FALSE path.
    EXPECT_FALSE(DestroyWindow(w));
    EXPECT_FALSE(DestroyWindow(nullptr));
    EXPECT_FALSE(DestroyWindow(GetDesktopWindow()));
    EXPECT_EQ(CallsOf(WM_DESTROY).size(), 1u);
    EXPECT_TRUE(liveDuringDestroy);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(GetPropW(w, u"pWorld"), nullptr);
    EXPECT_EQ(RemovePropW(w, u"pWorld"), nullptr);
    // Waiting 5 ms lets the 1 ms timer elapse, so a timer that survived the destroy would appear
    // in Take.
    SDL_Delay(5);
    EXPECT_TRUE(Take().empty()) << "its posted messages and timers went with it";
}

TEST_F(WindowLifecycle, AcquiredSdlWindowOutlivesItsWindow) {
    const HWND w = Create();
    ASSERT_NE(w, nullptr);
    // Acquiring keeps the SDL window alive past DestroyWindow. The handle stops resolving to it,
    // but its id still does, and it is hidden. Only ReleaseSDLWindow frees it, and a dead handle
    // acquires nothing.
    SDL_Window* sdl = AcquireSDLWindow(w);
    ASSERT_NE(sdl, nullptr);
    const Uint32 id = SDL_GetWindowID(sdl);
    DestroyWindow(w);
    EXPECT_EQ(GetSDLWindow(w), nullptr);
    EXPECT_EQ(SDL_GetWindowFromID(id), sdl) << "kept for the GL context made on it";
    EXPECT_FALSE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN);
    ReleaseSDLWindow(sdl);
    EXPECT_EQ(SDL_GetWindowFromID(id), nullptr);
    EXPECT_EQ(AcquireSDLWindow(w), nullptr);
}

// A window destroyed with the keyboard stays shown until another window
// shows (see DestroyWindow); a second such window takes its place, and the
// first goes at once.
TEST_F(WindowLifecycle, AWindowLeftShownForTheKeysGoesWhenAnotherTakesItsPlace) {
    const HWND first = Create();
    const HWND second = Create();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ShowWindow(first, SW_SHOW);
    ShowWindow(second, SW_SHOW);
    const Uint32 firstId = SdlId(first);
    const Uint32 secondId = SdlId(second);
    // first holds the focus when it is destroyed, which is what keeps its SDL window shown. The
    // same then happens for second, and second's destroy makes first's window go.
    SetFocus(first);
    DestroyWindow(first);
    ASSERT_NE(SDL_GetWindowFromID(firstId), nullptr);
    EXPECT_TRUE(SDL_GetWindowFlags(SDL_GetWindowFromID(firstId)) & SDL_WINDOW_SHOWN) << "left shown for the keys";
    SetFocus(second);
    DestroyWindow(second);
    EXPECT_EQ(SDL_GetWindowFromID(firstId), nullptr) << "the first went";
    ASSERT_NE(SDL_GetWindowFromID(secondId), nullptr);
    EXPECT_TRUE(SDL_GetWindowFlags(SDL_GetWindowFromID(secondId)) & SDL_WINDOW_SHOWN) << "left shown for the keys";
    const HWND next = Create();
    ASSERT_NE(next, nullptr);
    ShowWindow(next, SW_SHOW);
    EXPECT_EQ(SDL_GetWindowFromID(secondId), nullptr) << "another window shows";
}

class OpenGlWindows : public WindowTest {};

// The renderer releases the window of its context as the game recreates the
// window; one left shown for the keys stays until another window shows.
TEST_F(OpenGlWindows, AWindowLeftShownForTheKeysOutlivesTheReleaseOfItsContext) {
    const HWND first = Create();
    ASSERT_NE(first, nullptr);
    ShowWindow(first, SW_SHOW);
    SetFocus(first);
    // The context is deleted and the window released after DestroyWindow. The window still stays
    // shown, because it held the focus, until next is shown.
    SDL_Window* sdl = AcquireSDLWindow(first);
    const Uint32 id = SDL_GetWindowID(sdl);
    SDL_GLContext context = SDL_GL_CreateContext(sdl);
    ASSERT_NE(context, nullptr) << SDL_GetError();
    DestroyWindow(first);
    SDL_GL_DeleteContext(context);
    ReleaseSDLWindow(sdl);
    ASSERT_EQ(SDL_GetWindowFromID(id), sdl) << "left shown for the keys";
    EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN);
    const HWND next = Create();
    ASSERT_NE(next, nullptr);
    ShowWindow(next, SW_SHOW);
    EXPECT_EQ(SDL_GetWindowFromID(id), nullptr) << "another window shows";
}

TEST_F(OpenGlWindows, ContextHasDepthAndStencilAndOutlivesItsWindow) {
    const HWND first = Create();
    ASSERT_NE(first, nullptr);
    SDL_Window* old = AcquireSDLWindow(first);
    SDL_GLContext context = SDL_GL_CreateContext(old);
    ASSERT_NE(context, nullptr) << SDL_GetError();
    // Queried after the context is created, so these values describe the context: at least 24
    // depth bits, 8 stencil bits, and double buffering.
    int depth = 0, stencil = 0, doubled = 0;
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth);
    SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencil);
    SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &doubled);
    EXPECT_GE(depth, 24);
    EXPECT_GE(stencil, 8);
    EXPECT_EQ(doubled, 1);

    // Recreating the window: the old one goes, the context moves to the new one.
    DestroyWindow(first);
    const HWND second = Create(kFullScreen, 320, 240, 0, 0);
    ASSERT_NE(second, nullptr);
    // The context is made current on the new window before the old one is released. After the
    // release of next, second still lives, so its handle still maps to next.
    SDL_Window* next = AcquireSDLWindow(second);
    EXPECT_EQ(SDL_GL_MakeCurrent(next, context), 0) << SDL_GetError();
    ReleaseSDLWindow(old);
    SDL_GL_SwapWindow(next);
    SDL_GL_DeleteContext(context);
    ReleaseSDLWindow(next);
    EXPECT_EQ(GetSDLWindow(second), next) << "released, but its window still lives";
}

class ClosePaths : public WindowTest {
protected:
    // The shell's loop: WM_QUIT or a taken WM_CLOSE ends it; the rest is dispatched.
    MSG RunLoop() {
        // Each of the 200 turns either takes one message or sleeps 1 ms, so an idle queue ends the
        // loop after at least 200 ms.
        MSG msg{};
        for (int i = 0; i < 200; ++i) {
            if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                SDL_Delay(1);
                continue;
            }
            // Returning on WM_CLOSE before dispatch is what lets a posted close bypass the
            // procedure, as in PostedCloseComesOutOfTheQueueUndispatched.
            if (msg.message == WM_QUIT || msg.message == WM_CLOSE) return msg;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        ADD_FAILURE() << "the loop did not end";
        return msg;
    }

    void QuitOnDestroy() {
        CurrentHook() = [](HWND, UINT m, WPARAM, LPARAM, LRESULT&) {
            // Exit code 3 marks the quit as coming from WM_DESTROY, and the tests check it in the
            // WM_QUIT's wParam.
            if (m == WM_DESTROY) PostQuitMessage(3);
            return false;
        };
    }
};

TEST_F(ClosePaths, CloseBoxSendsCloseAndTheLoopEndsThroughQuit) {
    const HWND w = Create();
    ASSERT_NE(w, nullptr);
    QuitOnDestroy();
    // The close-box event is turned into a WM_CLOSE sent to the procedure. Default handling then
    // destroys the window, and the hook's quit ends the loop.
    PushWindowEvent(SdlId(w), SDL_WINDOWEVENT_CLOSE);
    const MSG end = RunLoop();
    EXPECT_EQ(end.message, WM_QUIT);
    EXPECT_EQ(end.wParam, 3u);
    ASSERT_EQ(CallsOf(WM_CLOSE).size(), 1u);
    EXPECT_EQ(CallsOf(WM_CLOSE)[0].hwnd, w);
    EXPECT_EQ(CallsOf(WM_DESTROY).size(), 1u);
    EXPECT_FALSE(IsWindow(w));
}

TEST_F(ClosePaths, PostedCloseComesOutOfTheQueueUndispatched) {
    const HWND w = Create();
    ASSERT_NE(w, nullptr);
    QuitOnDestroy();
    // Posted rather than sent: the loop takes it from the queue and returns it, so the procedure
    // never sees it and the window lives on.
    EXPECT_TRUE(PostMessageW(w, WM_CLOSE, 0, 0));
    const MSG end = RunLoop();
    EXPECT_EQ(end.message, WM_CLOSE);
    EXPECT_EQ(end.hwnd, w);
    EXPECT_TRUE(CallsOf(WM_CLOSE).empty());
    EXPECT_TRUE(IsWindow(w));
}

TEST_F(ClosePaths, SdlQuitClosesTheFirstWindow) {
    const HWND first = Create();
    const HWND second = Create();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    QuitOnDestroy();
    SDL_Event e{};
    e.type = SDL_QUIT;
    // SDL_QUIT closes only the window created first. Its WM_DESTROY posts the quit, and second
    // stays alive.
    SDL_PushEvent(&e);
    EXPECT_EQ(RunLoop().message, WM_QUIT);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_TRUE(IsWindow(second));
}

TEST_F(ClosePaths, SdlQuitWithoutWindowsQuits) {
    SDL_Event e{};
    e.type = SDL_QUIT;
    ASSERT_TRUE(SDL_WasInit(SDL_INIT_VIDEO) || GetSystemMetrics(SM_CXSCREEN) > 0);
    // With no window of this test's class, SDL_QUIT still ends the loop with WM_QUIT.
    SDL_PushEvent(&e);
    EXPECT_EQ(RunLoop().message, WM_QUIT);
}

class WindowProperties : public WindowTest {};

TEST_F(WindowProperties, SetGetRemovePerWindow) {
    const HWND a = Create();
    const HWND b = Create();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    int x = 0, y = 0;
    EXPECT_TRUE(SetPropW(a, u"pWorld", &x));
    EXPECT_TRUE(SetPropW(b, u"pWorld", &y));
    // Property names compare without case. Properties are kept per window: replacing or removing
    // a's value leaves b's value untouched.
    EXPECT_EQ(GetPropW(a, u"PWORLD"), &x) << "names compare without case";
    EXPECT_EQ(GetPropW(b, u"pWorld"), &y);
    EXPECT_EQ(GetPropW(a, u"other"), nullptr);
    EXPECT_TRUE(SetPropW(a, u"pWorld", &y));
    EXPECT_EQ(RemovePropW(a, u"pWorld"), &y);
    EXPECT_EQ(GetPropW(a, u"pWorld"), nullptr);
    // RemovePropW returns the removed value, and null when nothing is left. A null handle and the
    // desktop cannot hold properties.
    EXPECT_EQ(RemovePropW(a, u"pWorld"), nullptr);
    EXPECT_EQ(GetPropW(b, u"pWorld"), &y);
    EXPECT_FALSE(SetPropW(nullptr, u"pWorld", &x));
    EXPECT_FALSE(SetPropW(GetDesktopWindow(), u"pWorld", &x));
}

class WindowGeometry : public WindowTest {};

TEST_F(WindowGeometry, RectsAreClientSizedWithoutFrame) {
    const HWND w = Create(kWindowedFixed, 300, 200);
    ASSERT_NE(w, nullptr);
    RECT r{};
    ASSERT_TRUE(GetClientRect(w, &r));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 300);
    EXPECT_EQ(r.bottom, 200);
    // The window rect has the client's size, so there is no frame. For the same reason,
    // AdjustWindowRect leaves 0, 0, 1024, 768 unchanged for every style.
    ASSERT_TRUE(GetWindowRect(w, &r));
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(r.bottom - r.top, 200);

    RECT adjusted;
    SetRect(&adjusted, 0, 0, 1024, 768);
    for (DWORD style : {kFullScreen, kWindowedResizable, kWindowedFixed}) {
        RECT copy = adjusted;
        EXPECT_TRUE(AdjustWindowRect(&copy, style, FALSE));
        EXPECT_EQ(copy.right, 1024);
        EXPECT_EQ(copy.bottom, 768);
        EXPECT_EQ(copy.left, 0);
    }
    EXPECT_FALSE(GetClientRect(nullptr, &r));
}

TEST_F(WindowGeometry, SetWindowPosResizesAndSendsSizeAtOnce) {
    const HWND w = Create(kWindowedFixed, 300, 200);
    ASSERT_NE(w, nullptr);
    Calls().clear();
    // The resize sends WM_SIZE before SetWindowPos returns. SDL's later event for the same 400×250
    // is dropped, and a call with SWP_NOSIZE and SWP_NOMOVE sends none.
    EXPECT_TRUE(SetWindowPos(w, HWND_NOTOPMOST, 10, 20, 400, 250, SWP_NOREDRAW));
    const auto sizes = CallsOf(WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].lParam, MAKELPARAM(400, 250));
    RECT r{};
    GetClientRect(w, &r);
    EXPECT_EQ(r.right, 400);
    EXPECT_EQ(r.bottom, 250);
    Calls().clear();
    Drain();
    EXPECT_TRUE(CallsOf(WM_SIZE).empty()) << "SDL's own event for the same size is not repeated";
    EXPECT_TRUE(SetWindowPos(w, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE));
    EXPECT_TRUE(CallsOf(WM_SIZE).empty());
}

TEST_F(WindowGeometry, DesktopPseudoWindowHasTheScreenSize) {
    // The override is read during GetWindowRect, so it is removed right after the call and later
    // tests see the real screen.
    setenv("KESTRUNE_SCREEN_SIZE", "1600x900", 1);
    const HWND desktop = GetDesktopWindow();
    EXPECT_TRUE(IsWindow(desktop));
    RECT r{};
    EXPECT_TRUE(GetWindowRect(desktop, &r));
    unsetenv("KESTRUNE_SCREEN_SIZE");
    EXPECT_EQ(r.right, 1600);
    EXPECT_EQ(r.bottom, 900);
}

// The managed world's aspect lock, as a WM_SIZING handler.
bool LockAspect(HWND, UINT m, WPARAM edge, LPARAM lp, LRESULT&) {
    // Keeps 4:3 with integer division. Dragging the bottom edge sets the width from the height;
    // any other edge sets the height from the width. For example, 800×300 dragged right gives 800
    // * 3 / 4 = 600.
    if (m != WM_SIZING) return false;
    RECT* r = reinterpret_cast<RECT*>(lp);
    const int w = r->right - r->left;
    const int h = r->bottom - r->top;
    if (edge == WMSZ_BOTTOM) {
        r->right = r->left + h * 4 / 3;
    } else {
        r->bottom = r->top + w * 3 / 4;
    }
    return true;
}

TEST_F(WindowGeometry, DraggedFrameIsOfferedAsSizingAndTheCorrectionApplies) {
    struct Row {
        int width, height;
        WPARAM edge;
        int finalWidth, finalHeight;
    };
    // Starting from 400×300, a change of width only is reported as WMSZ_RIGHT and a change of
    // height only as WMSZ_BOTTOM; both changing is WMSZ_BOTTOMRIGHT, which becomes 600 * 3 / 4 =
    // 450. The second row gives 600 * 4 / 3 = 800.
    const Row rows[] = {
        {800, 300, WMSZ_RIGHT, 800, 600},
        {400, 600, WMSZ_BOTTOM, 800, 600},
        {600, 900, WMSZ_BOTTOMRIGHT, 600, 450},
    };
    const HWND w = Create(kWindowedResizable, 400, 300);
    ASSERT_NE(w, nullptr);
    CurrentHook() = LockAspect;
    for (const Row& row : rows) {
        // Each row first goes back to 400×300 and drains, so the edge is judged against that size
        // and the previous row's events are not counted.
        SetWindowPos(w, nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER);
        Drain();
        Calls().clear();
        PushWindowEvent(SdlId(w), SDL_WINDOWEVENT_RESIZED, row.width, row.height);
        Drain();
        const auto sizing = CallsOf(WM_SIZING);
        ASSERT_EQ(sizing.size(), 1u) << row.width << "x" << row.height;
        EXPECT_EQ(sizing[0].wParam, row.edge);
        const auto sizes = CallsOf(WM_SIZE);
        ASSERT_FALSE(sizes.empty());
        EXPECT_EQ(sizes.back().lParam, MAKELPARAM(row.finalWidth, row.finalHeight));
        int cw = 0, ch = 0;
        SDL_GetWindowSize(GetSDLWindow(w), &cw, &ch);
        EXPECT_EQ(cw, row.finalWidth);
        EXPECT_EQ(ch, row.finalHeight);
    }
}

TEST_F(WindowGeometry, FixedFrameIsNotOfferedAsSizing) {
    const HWND w = Create(kWindowedFixed, 400, 300);
    ASSERT_NE(w, nullptr);
    CurrentHook() = LockAspect;
    Calls().clear();
    // A fixed frame skips WM_SIZING, so LockAspect never corrects it and the 500×300 comes through
    // unchanged.
    PushWindowEvent(SdlId(w), SDL_WINDOWEVENT_RESIZED, 500, 300);
    Drain();
    EXPECT_TRUE(CallsOf(WM_SIZING).empty());
    ASSERT_EQ(CallsOf(WM_SIZE).size(), 1u);
    EXPECT_EQ(CallsOf(WM_SIZE)[0].lParam, MAKELPARAM(500, 300));
}

class WindowEvents : public WindowTest {};

TEST_F(WindowEvents, MinimizeAndRestoreBecomeSize) {
    const HWND w = Create(kWindowedFixed, 320, 240);
    ASSERT_NE(w, nullptr);
    struct Row {
        Uint8 event;
        WPARAM type;
        LPARAM size;
        BOOL iconic;
    };
    // Minimising sends a WM_SIZE with a zero size, minimising again sends nothing, and restoring
    // reports the client size again. The rows depend on running in this order.
    const Row rows[] = {
        {SDL_WINDOWEVENT_MINIMIZED, SIZE_MINIMIZED, 0, TRUE},
        {SDL_WINDOWEVENT_MINIMIZED, SIZE_MINIMIZED, -1, TRUE},  // -1: no second message
        {SDL_WINDOWEVENT_RESTORED, SIZE_RESTORED, MAKELPARAM(320, 240), FALSE},
    };
    for (const Row& row : rows) {
        Calls().clear();
        PushWindowEvent(SdlId(w), row.event);
        Drain();
        const auto sizes = CallsOf(WM_SIZE);
        if (row.size == -1) {
            EXPECT_TRUE(sizes.empty());
        } else {
            ASSERT_EQ(sizes.size(), 1u);
            EXPECT_EQ(sizes[0].wParam, row.type);
            EXPECT_EQ(sizes[0].lParam, row.size);
        }
        EXPECT_EQ(IsIconic(w), row.iconic);
    }
}

TEST_F(WindowEvents, FocusBecomesActivationAndFocusMessages) {
    const HWND a = Create();
    const HWND b = Create();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    struct Row {
        HWND window;
        Uint8 event;
        HWND focusAfter;
        std::vector<std::pair<HWND, UINT>> calls;
        std::vector<WPARAM> activateStates;
    };
    // Each row starts from the focus the previous row left. A repeated gain sends nothing. Moving
    // to b deactivates a first. A loss on a, which has no focus, is ignored. A loss on b clears
    // the focus.
    const Row rows[] = {
        {a, SDL_WINDOWEVENT_FOCUS_GAINED, a, {{a, WM_ACTIVATE}, {a, WM_SETFOCUS}}, {WA_ACTIVE}},
        {a, SDL_WINDOWEVENT_FOCUS_GAINED, a, {}, {}},
        {b, SDL_WINDOWEVENT_FOCUS_GAINED, b,
         {{a, WM_ACTIVATE}, {a, WM_KILLFOCUS}, {b, WM_ACTIVATE}, {b, WM_SETFOCUS}}, {WA_INACTIVE, WA_ACTIVE}},
        {a, SDL_WINDOWEVENT_FOCUS_LOST, b, {}, {}},
        {b, SDL_WINDOWEVENT_FOCUS_LOST, nullptr, {{b, WM_ACTIVATE}, {b, WM_KILLFOCUS}}, {WA_INACTIVE}},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        Calls().clear();
        PushWindowEvent(SdlId(row.window), row.event);
        Drain();
        std::vector<std::pair<HWND, UINT>> calls;
        std::vector<WPARAM> states;
        for (const Call& c : Calls()) {
            calls.emplace_back(c.hwnd, c.message);
            if (c.message == WM_ACTIVATE) states.push_back(c.wParam);
        }
        EXPECT_EQ(calls, row.calls) << "row " << i;
        EXPECT_EQ(states, row.activateStates) << "row " << i;
        EXPECT_EQ(GetFocus(), row.focusAfter) << "row " << i;
    }
}

TEST_F(WindowEvents, SetFocusActivatesAtOnceAndReturnsThePreviousFocus) {
    const HWND a = Create();
    const HWND b = Create();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Clearing the focus first makes SetFocus(a) return null. Switching to b returns a and sends
    // one WM_KILLFOCUS and one WM_SETFOCUS.
    SetFocus(nullptr);
    EXPECT_EQ(SetFocus(a), nullptr);
    EXPECT_EQ(GetFocus(), a);
    Calls().clear();
    EXPECT_EQ(SetFocus(b), a);
    ASSERT_EQ(CallsOf(WM_SETFOCUS).size(), 1u);
    EXPECT_EQ(CallsOf(WM_SETFOCUS)[0].hwnd, b);
    EXPECT_EQ(CallsOf(WM_KILLFOCUS).size(), 1u);
    // Destroying the focused window clears the focus, and its dead handle cannot take the focus
    // back.
    DestroyWindow(b);
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(SetFocus(b), nullptr) << "a dead window cannot take the focus";
}

}  // namespace
