// Screen size, cursor, full-screen mode, message boxes and the small lookups.
#include "WindowTestKit.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/Library.h"
#include "platform/MessageBox.h"

using namespace kit;

namespace {

// Sets or removes an environment variable for the life of the object.
class ScopedEnv {
public:
    // Reads the old value before changing anything, so the destructor can put back exactly what
    // was there. A null value removes the variable instead of setting it.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    // Puts back the saved value, or removes the variable when it did not exist before, so "unset"
    // and "set to empty" stay distinct.
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the object; every caller here passes a
    // string literal.
    const char* name_;
    std::optional<std::string> old_;
};

// What a call writes to stderr.
template <typename F>
std::string CaptureStderr(F call) {
    // Flushes first so that output already buffered before the call does not end up in the file.
    std::fflush(stderr);
    char path[] = "/tmp/kestrune-stderr-XXXXXX";
    // mkstemp replaces the trailing XXXXXX of path in place, which is why path is a writable array
    // and is later handed to unlink.
    const int file = mkstemp(path);
    // Keeps a duplicate of the real stderr so that descriptor 2 can be pointed back at it after
    // the call.
    const int saved = dup(STDERR_FILENO);
    dup2(file, STDERR_FILENO);
    call();
    // The second flush pushes anything the call left in the stdio buffer into the file while
    // descriptor 2 still refers to it.
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string out;
    // Descriptor 2 and file shared one file offset, which the call's writes moved to the end;
    // without rewinding, read would return nothing.
    lseek(file, 0, SEEK_SET);
    char buf[256];
    for (ssize_t n; (n = read(file, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    close(file);
    unlink(path);
    return out;
}

TEST(ScreenMetrics, SizeOverrideAndDisplayMode) {
    {
        // With the override set, both screen metrics come straight from the WxH string, and no
        // display is needed.
        ScopedEnv size("KESTRUNE_SCREEN_SIZE", "1600x1200");
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1600);
        EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1200);
    }
    // An index the layer does not handle gives 0. It is checked before the skip so that it runs
    // without a display too.
    EXPECT_EQ(GetSystemMetrics(42), 0);
    if (!HasDisplay()) GTEST_SKIP() << "the real size needs a display";
    // Each string is missing a part of the WxH form, or has a negative or non-numeric part. Each
    // must fall back to the desktop mode of display 0.
    for (const char* bad : {"", "1600", "x900", "-5x900", "axb"}) {
        ScopedEnv size("KESTRUNE_SCREEN_SIZE", bad);
        SDL_DisplayMode mode;
        // Because of the ||, GetSystemMetrics is called here only when SDL video has not been
        // initialised yet.
        ASSERT_TRUE(SDL_WasInit(SDL_INIT_VIDEO) || GetSystemMetrics(SM_CXSCREEN) > 0);
        ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &mode), 0);
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), mode.w) << "'" << bad << "' is not a size";
        EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), mode.h);
    }
}

TEST(MessageBoxText, WithoutSomeoneToSeeItTheBoxIsWrittenToStderr) {
    struct Row {
        const char* nonInteractive;
        const char* display;
    };
    // Either the switch or a missing display is enough.
    const Row rows[] = {{"1", std::getenv("DISPLAY")}, {nullptr, nullptr}};
    // The first row sets the switch but keeps the current DISPLAY. The second removes DISPLAY and
    // leaves the switch unset.
    for (const Row& row : rows) {
        ScopedEnv quiet("KESTRUNE_NONINTERACTIVE", row.nonInteractive);
        ScopedEnv display("DISPLAY", row.display);
        // WAYLAND_DISPLAY is removed in both rows, so DISPLAY alone decides whether a display is
        // present.
        ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
        int result = 0;
        const std::string out = CaptureStderr([&] {
            result = MessageBoxW(nullptr, u"The Data path is unreachable.\n\nThe application will now exit.",
                                 u"Warning (v2,556)", MB_ICONEXCLAMATION | MB_SETFOREGROUND);
        });
        // With nobody to press a button, the call still reports IDOK.
        EXPECT_EQ(result, IDOK);
        // The caption comes first on its own line, then the text with its blank line kept, then a
        // single newline.
        EXPECT_EQ(out, "Warning (v2,556)\nThe Data path is unreachable.\n\nThe application will now exit.\n");
    }
}

TEST(MessageBoxText, TextIsConvertedFromUtf16) {
    ScopedEnv quiet("KESTRUNE_NONINTERACTIVE", "1");
    const std::u16string text = u"Fehler: \u00fc \u20ac \U0001F600 \xD800!";  // a lone surrogate at the end
    const std::string out = CaptureStderr([&] { MessageBoxW(nullptr, text.c_str(), u"Error", MB_ICONHAND); });
    // Each UTF-16 character becomes its UTF-8 bytes: two for ü, three for €, four for the
    // surrogate pair of U+1F600. The lone surrogate becomes U+FFFD.
    EXPECT_EQ(out, "Error\nFehler: \xC3\xBC \xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBD!\n");
}

TEST(Lookups, LibrariesNeverLoadAndHandlesAreOpaque) {
    // No library ever loads, so lookups through a null module give null and freeing fails. Icon,
    // cursor and stock-object lookups still hand back non-null handles.
    EXPECT_EQ(LoadLibraryW(u"user32.dll"), nullptr);
    EXPECT_EQ(GetProcAddress(nullptr, "SetProcessDPIAware"), nullptr);
    EXPECT_FALSE(FreeLibrary(nullptr));
    EXPECT_NE(LoadIconW(nullptr, MAKEINTRESOURCEW(131)), nullptr);
    EXPECT_NE(LoadCursorW(nullptr, IDC_ARROW), nullptr);
    EXPECT_NE(GetStockObject(BLACK_BRUSH), nullptr);
}

class Desktop : public WindowTest {
protected:
    // The X server answers size changes later: lets them come in.
    static void PumpFor(int milliseconds) {
        // Waits in 10 ms steps and drains messages after each. For example, 300 ms gives 30
        // rounds; a remainder below 10 ms is dropped.
        for (int i = 0; i < milliseconds / 10; ++i) {
            WaitMessageTimeout(10);
            Drain();
        }
    }
    // Gives the lParam of the last WM_SIZE recorded for w, or -1 when none was sent to it.
    static LPARAM LastSize(HWND w) {
        LPARAM size = -1;
        for (const Call& c : CallsOf(WM_SIZE)) {
            if (c.hwnd == w) size = c.lParam;
        }
        return size;
    }
    static LPARAM SdlSize(HWND w) {
        int cw = 0, ch = 0;
        SDL_GetWindowSize(GetSDLWindow(w), &cw, &ch);
        // Packs SDL's size in the WM_SIZE layout, with width in the low word and height in the
        // high word, so it compares directly with LastSize.
        return MAKELPARAM(static_cast<WORD>(cw), static_cast<WORD>(ch));
    }
};

TEST_F(Desktop, ShowCursorCountsLikeWindows) {
    // ShowCursor returns the counter after the change, so subtracting one gives its value before
    // this test.
    const int start = ShowCursor(TRUE) - 1;
    EXPECT_EQ(ShowCursor(FALSE), start);
    EXPECT_EQ(ShowCursor(FALSE), start - 1);
    ASSERT_NE(Create(), nullptr);
    // Both decrements happened before any window existed. The SDL cursor must still follow the
    // counter: visible only when the counter is 0 or above.
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), start - 1 >= 0 ? SDL_ENABLE : SDL_DISABLE) << "also when SDL starts later";
    ShowCursor(TRUE);
    struct Row {
        BOOL show;
        int count;
    };
    // Starting from start, each call moves the counter by one and returns it. Two hides and then
    // three shows end at start + 1.
    const Row rows[] = {{FALSE, start - 1}, {FALSE, start - 2}, {TRUE, start - 1}, {TRUE, start}, {TRUE, start + 1}};
    for (const Row& row : rows) {
        EXPECT_EQ(ShowCursor(row.show), row.count);
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE, row.count >= 0) << row.count;
    }
    // Leaves the counter at start, as the test found it.
    ShowCursor(FALSE);
}

TEST_F(Desktop, FullScreenModeCoversTheDesktopWithPopupWindowsOnly) {
    const HWND popup = Create(kFullScreen, 640, 480, 0, 0);
    const HWND windowed = Create(kWindowedFixed, 320, 240);
    ASSERT_NE(popup, nullptr);
    ASSERT_NE(windowed, nullptr);
    SDL_Window* sdl = GetSDLWindow(popup);
    // SDL_WINDOW_FULLSCREEN_DESKTOP contains the SDL_WINDOW_FULLSCREEN bit, so testing that bit
    // alone rules out both kinds of full screen.
    EXPECT_FALSE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN) << "no full screen before the mode is set";

    DEVMODEW mode{};
    mode.dmSize = 212;
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    mode.dmPelsWidth = 640;
    mode.dmPelsHeight = 480;
    mode.dmBitsPerPel = 32;
    // Only the popup-style window is switched to cover the desktop; the fixed window stays
    // windowed.
    EXPECT_EQ(ChangeDisplaySettingsW(&mode, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP, SDL_WINDOW_FULLSCREEN_DESKTOP);
    EXPECT_FALSE(SDL_GetWindowFlags(GetSDLWindow(windowed)) & SDL_WINDOW_FULLSCREEN);
    // Whether the window really grows is the window manager's business (there
    // is none under Xvfb); whatever size SDL reports, WM_SIZE told it.
    PumpFor(300);
    EXPECT_EQ(LastSize(popup), SdlSize(popup));

    // A size asked for meanwhile is where the window goes back to.
    SetWindowPos(popup, HWND_TOP, 0, 0, 600, 400, 0);
    // A window created while the mode is in force starts full-screen as well.
    const HWND later = Create(kFullScreen, 640, 480, 0, 0);
    ASSERT_NE(later, nullptr);
    EXPECT_TRUE(SDL_GetWindowFlags(GetSDLWindow(later)) & SDL_WINDOW_FULLSCREEN) << "joins the mode in force";

    // A null mode with no flags leaves full screen for every window. After the pump, the popup
    // takes the 600x400 asked for meanwhile, and a WM_SIZE reports it.
    EXPECT_EQ(ChangeDisplaySettingsW(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_FALSE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN);
    EXPECT_FALSE(SDL_GetWindowFlags(GetSDLWindow(later)) & SDL_WINDOW_FULLSCREEN);
    PumpFor(300);
    EXPECT_EQ(SdlSize(popup), MAKELPARAM(600, 400));
    EXPECT_EQ(LastSize(popup), MAKELPARAM(600, 400));
}

TEST_F(Desktop, ImpossibleModesAreRefused) {
    struct Row {
        DWORD fields, width, height, bits, flags;
        LONG result;
    };
    const DWORD all = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    // Under CDS_TEST both 32 and 16 bits pass. A zero width, 12 bits and 100000x100000 are refused
    // as bad modes.
    const Row rows[] = {
        {all, 640, 480, 32, CDS_TEST, DISP_CHANGE_SUCCESSFUL},
        {all, 640, 480, 16, CDS_TEST, DISP_CHANGE_SUCCESSFUL},
        {all, 0, 480, 32, CDS_FULLSCREEN, DISP_CHANGE_BADMODE},
        {all, 640, 480, 12, CDS_FULLSCREEN, DISP_CHANGE_BADMODE},
        {all, 100000, 100000, 32, CDS_FULLSCREEN, DISP_CHANGE_BADMODE},
        {all, 640, 480, 32, 0, DISP_CHANGE_FAILED},  // the desktop's own mode is left alone
    };
    for (const Row& row : rows) {
        DEVMODEW mode{};
        mode.dmSize = sizeof mode;
        mode.dmFields = row.fields;
        mode.dmPelsWidth = row.width;
        mode.dmPelsHeight = row.height;
        mode.dmBitsPerPel = row.bits;
        EXPECT_EQ(ChangeDisplaySettingsW(&mode, row.flags), row.result) << row.width << "x" << row.height << "x"
                                                                         << row.bits;
    }
}

TEST_F(Desktop, ClipCursorConfinesToTheWindowPartOfTheRectangle) {
    const HWND w = Create(kWindowedFixed, 320, 240, 100, 50);
    ASSERT_NE(w, nullptr);
    SDL_Window* sdl = GetSDLWindow(w);
    RECT r;
    // The rectangle spans x 90..200 and y 60..400. Cut to the window's 100..420 by 50..290, it
    // becomes x 100..200 and y 60..290. Relative to the window, that is x 0, y 10, 100 wide and
    // 230 high.
    SetRect(&r, 90, 60, 200, 400);
    EXPECT_TRUE(ClipCursor(&r));
    const SDL_Rect* clip = SDL_GetWindowMouseRect(sdl);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->x, 0);
    EXPECT_EQ(clip->y, 10);
    EXPECT_EQ(clip->w, 100);
    EXPECT_EQ(clip->h, 230);
    // A null rectangle lifts the confinement, and SDL then reports no mouse rectangle.
    EXPECT_TRUE(ClipCursor(nullptr));
    EXPECT_EQ(SDL_GetWindowMouseRect(sdl), nullptr);
}

}  // namespace
