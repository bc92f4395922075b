// Addresses reach the launcher only when they are web addresses, whole and
// as one argument; no browser opens.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Shell.h"

namespace {

// Every program and argument pair that Record received, in call order. Each case clears it first,
// so a size of one means exactly one launch.
std::vector<std::pair<std::string, std::string>> g_launched;
// The value Record hands back as the launch's outcome. The second test sets it to false to see a
// failed start come out of ShellExecuteExW as FALSE.
bool g_launchResult = true;

// Stands in for the launcher: it only records the call and returns g_launchResult, so nothing is
// started and no browser opens.
bool Record(const std::string& program, const std::string& argument) {
    g_launched.emplace_back(program, argument);
    return g_launchResult;
}

// Resets the recorded state and installs Record for the test's lifetime. The destructor puts back
// whatever SetShellLauncher returned, and because it is a destructor this happens even when an
// ASSERT leaves the test early.
struct LauncherSwap {
    LauncherSwap() {
        g_launched.clear();
        g_launchResult = true;
        previous = SetShellLauncher(&Record);
    }
    ~LauncherSwap() { SetShellLauncher(previous); }
    ShellLauncherFn previous;
};

// Zero-initialises the structure and then fills in only what the tests vary: the verb, defaulting
// to "open", and the address. Passing nullptr as the verb tests the case with no verb.
BOOL Open(const char16_t* url, const char16_t* verb = u"open") {
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = verb;
    info.lpFile = url;
    info.nShow = SW_SHOW;
    return ShellExecuteExW(&info);
}

}  // namespace

TEST(Shell, OnlyWebAddressesReachTheLauncherAsOneArgument) {
    LauncherSwap swap;
    struct Case {
        const char16_t* url;
        bool launched;
        std::string argument;
    };
    const Case cases[] = {
        {u"https://example.org/a?b=1&c=2", true, "https://example.org/a?b=1&c=2"},
        {u"HTTP://example.org/x y;rm -rf ~", true, "HTTP://example.org/x y;rm -rf ~"},
        {u"http://example.org/\u00e9t\u00e9", true, "http://example.org/\xc3\xa9t\xc3\xa9"},
        {u"file:///etc/passwd", false, ""},
        {u"javascript:alert(1)", false, ""},
        {u"--help", false, ""},
        {u"http://", false, ""},
        {u"", false, ""},
    };
    for (const Case& c : cases) {
        g_launched.clear();
        // For rejected cases the streamed argument is empty, so a failure there shows no label.
        EXPECT_EQ(Open(c.url), c.launched ? TRUE : FALSE) << c.argument;
        if (c.launched) {
            ASSERT_EQ(g_launched.size(), 1u);
            EXPECT_EQ(g_launched[0].first, "xdg-open");
            EXPECT_EQ(g_launched[0].second, c.argument);
        } else {
            EXPECT_TRUE(g_launched.empty());
        }
    }
}

// A "print" verb, a null address and a null info block all fail before any launch. A null verb
// counts as "open". When the launcher reports failure, an accepted address still yields FALSE.
TEST(Shell, OtherVerbsMissingAddressesAndFailedStartsReportFailure) {
    LauncherSwap swap;
    EXPECT_EQ(Open(u"https://example.org", u"print"), FALSE);
    EXPECT_EQ(Open(nullptr), FALSE);
    EXPECT_EQ(ShellExecuteExW(nullptr), FALSE);
    EXPECT_TRUE(g_launched.empty());
    EXPECT_EQ(Open(u"https://example.org", nullptr), TRUE) << "no verb means open";
    g_launchResult = false;
    EXPECT_EQ(Open(u"https://example.org"), FALSE);
}

namespace {

// The default launcher with PATH holding only a temporary folder, into which
// a test may put its own "xdg-open".
struct OwnPath {
    OwnPath() {
        char pattern[] = "/tmp/kestrune-shell-XXXXXX";
        // mkdtemp rewrites the XXXXXX in pattern in place. When it fails, folder stays empty, and
        // the test asserts against that.
        folder = mkdtemp(pattern) ? pattern : "";
        const char* path = std::getenv("PATH");
        hadPath = path != nullptr;
        if (path) oldPath = path;
        setenv("PATH", folder.c_str(), 1);
        previous = SetShellLauncher(nullptr);
    }
    // Puts back the launcher, then PATH exactly as it was, unsetting it when there was none
    // before. remove_all takes an error_code so that cleanup cannot throw from the destructor.
    ~OwnPath() {
        SetShellLauncher(previous);
        if (hadPath) {
            setenv("PATH", oldPath.c_str(), 1);
        } else {
            unsetenv("PATH");
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // body runs without PATH's programs: shell builtins only.
    void Program(const std::string& body) const {
        const std::string file = folder + "/xdg-open";
        // The temporary ofstream is closed at the end of the full expression, so the script is
        // complete on disk before chmod makes it executable.
        std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
        chmod(file.c_str(), 0755);
    }
    std::string folder;
    std::string oldPath;
    bool hadPath = false;
    ShellLauncherFn previous = nullptr;
};

// What stderr received while the opening ran and, for a started program, until
// it ended (its reaper writes from a thread of its own).
std::string StderrOfOpening(const OwnPath& path, BOOL* result, bool started) {
    const std::string done = path.folder + "/done";
    testing::internal::CaptureStderr();
    *result = Open(u"https://example.org/page");
    // Polls for up to 500 × 10 ms = 5 s for the marker. The later 200 ms gives the reaper time to
    // write. When nothing started, the message must already be out when Open returns.
    if (started) {
        // The program marks its end; its reaper reports just after.
        for (int i = 0; i < 500 && !std::filesystem::exists(done); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return testing::internal::GetCapturedStderr();
}

}  // namespace

TEST(Shell, APageThatCannotBeOpenedIsSaidInOneLineOnStderr) {
    struct Case {
        const char* name;
        const char* program;  // null: no xdg-open in PATH
        BOOL result;
        const char* why;  // what follows "xdg-open"; null: nothing on stderr
    };
    // 127 and 126 are the shell's own codes for a command not found or not executable. Codes 1 to
    // 4 get named reasons, any other status is shown as a number, and a kill shows its signal.
    // Every started program yields TRUE, because the failure is only reported later; only the
    // missing program returns FALSE.
    const Case cases[] = {
        {"missing", nullptr, FALSE, "could not be started (No such file or directory)"},
        {"not found by its shell", ">\"${0%/*}/done\"; exit 127", TRUE, "could not be started (not found)"},
        {"not executable", ">\"${0%/*}/done\"; exit 126", TRUE, "could not be started (not executable)"},
        {"bad syntax", ">\"${0%/*}/done\"; exit 1", TRUE, "failed (error in command line syntax)"},
        {"no such file", ">\"${0%/*}/done\"; exit 2", TRUE, "failed (the address passed to it did not exist)"},
        {"no browser", ">\"${0%/*}/done\"; exit 3", TRUE, "failed (a required tool could not be found)"},
        {"action failed", ">\"${0%/*}/done\"; exit 4", TRUE, "failed (the action failed)"},
        {"a status of its own", ">\"${0%/*}/done\"; exit 9", TRUE, "failed (status 9)"},
        {"killed", ">\"${0%/*}/done\"; kill -KILL $$", TRUE, "failed (ended by signal 9)"},
        {"started", ">\"${0%/*}/done\"; exit 0", TRUE, nullptr},
    };
    for (const Case& c : cases) {
        // A fresh OwnPath for each case, so no script or done marker carries over from the
        // previous one.
        OwnPath path;
        ASSERT_FALSE(path.folder.empty());
        if (c.program) path.Program(c.program);
        BOOL result = FALSE;
        const std::string err = StderrOfOpening(path, &result, c.program != nullptr);
        EXPECT_EQ(result, c.result) << c.name;
        if (!c.why) {
            EXPECT_EQ(err, "") << c.name;
            continue;
        }
        EXPECT_EQ(err, std::string("The web page https://example.org/page cannot be opened: xdg-open ") + c.why + ".\n")
            << c.name;
    }
}
