// Single instance across processes: this test program starts itself again as
// the "second instance", which runs only SecondInstance.Run below.
#include "WindowTestKit.h"

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

using namespace kit;

namespace {

constexpr char kClassVar[] = "KESTRUNE_TEST_INSTANCE_CLASS";
constexpr char kExpectVar[] = "KESTRUNE_TEST_INSTANCE_EXPECT";

// What the shell does when it starts: look for the class, and when found,
// bring that window to the front. The exit status says what it saw.
TEST(SecondInstance, Run) {
    const char* cls = std::getenv(kClassVar);
    const char* expect = std::getenv(kExpectVar);
    if (!cls || !expect) GTEST_SKIP() << "only run by SingleInstance tests";
    const std::string name8(cls);
    const std::u16string name(name8.begin(), name8.end());
    const HWND found = FindWindowW(name.c_str(), nullptr);
    if (std::strcmp(expect, "absent") == 0) {
        EXPECT_EQ(found, nullptr);
        return;
    }
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(IsWindow(found));
    EXPECT_EQ(FindWindowW(name.c_str(), nullptr), found) << "the same pseudo handle each time";
    EXPECT_TRUE(SetForegroundWindow(found));
    EXPECT_TRUE(ShowWindow(found, SW_SHOW));
    EXPECT_EQ(SendMessageW(found, WM_CLOSE, 0, 0), 0) << "messages do not cross processes";
    EXPECT_FALSE(SDL_WasInit(SDL_INIT_VIDEO)) << "finding needs no display";
}

class SingleInstance : public WindowTest {
protected:
    // Runs the second instance (on another display when given) and returns its exit status.
    int RunSecondInstance(const char* expect, const char* display = nullptr) {
        const std::string cls(className_.begin(), className_.end());
        const char* own = std::getenv("DISPLAY");
        const std::string saved = own ? own : "";
        setenv(kClassVar, cls.c_str(), 1);
        setenv(kExpectVar, expect, 1);
        if (display) setenv("DISPLAY", display, 1);
        // The child runs the one test named, not this process's shard of it.
        unsetenv("GTEST_TOTAL_SHARDS");
        unsetenv("GTEST_SHARD_INDEX");
        char exe[] = "/proc/self/exe";
        char filter[] = "--gtest_filter=SecondInstance.Run";
        char* argv[] = {exe, filter, nullptr};
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, exe, nullptr, nullptr, argv, environ);
        unsetenv(kClassVar);
        unsetenv(kExpectVar);
        if (display) setenv("DISPLAY", saved.c_str(), 1);
        if (spawned != 0) return -1;
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }
};

TEST_F(SingleInstance, SecondProcessFindsTheWindowAndActivatesIt) {
    EXPECT_EQ(RunSecondInstance("absent"), 0) << "no window of the class yet";
    const HWND w = Create();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(FindWindowW(className_.c_str(), nullptr), w) << "this process finds its own window";
    SetFocus(nullptr);
    Calls().clear();

    EXPECT_EQ(RunSecondInstance("present"), 0);

    // The request waits on the socket until the loop looks.
    EXPECT_TRUE(CallsOf(WM_ACTIVATE).empty());
    const auto start = std::chrono::steady_clock::now();
    while (CallsOf(WM_ACTIVATE).empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
        WaitMessageTimeout(50);
        Drain();
    }
    const auto activations = CallsOf(WM_ACTIVATE);
    ASSERT_FALSE(activations.empty()) << "the activate request did not arrive";
    EXPECT_EQ(activations[0].hwnd, w);
    EXPECT_EQ(activations[0].wParam, WA_ACTIVE);
    EXPECT_EQ(GetFocus(), w);
    EXPECT_TRUE(SDL_GetWindowFlags(GetSDLWindow(w)) & SDL_WINDOW_SHOWN) << "a hidden window is shown";

    // The instance is per display: the screen number does not count, another server does.
    const std::string display = std::getenv("DISPLAY");
    const std::string server = display.substr(0, display.find('.', display.rfind(':')));
    EXPECT_EQ(RunSecondInstance("present", (server + ".0").c_str()), 0) << "screen 0 of the same server";
    Drain();  // takes its connections off the listener's backlog
    EXPECT_EQ(RunSecondInstance("absent", (server + "7").c_str()), 0) << "another display";
    EXPECT_EQ(RunSecondInstance("absent", ""), 0) << "no display";

    DestroyWindow(w);
    windows_.clear();
    EXPECT_EQ(RunSecondInstance("present"), 0) << "the class keeps its name until it is unregistered";
    EXPECT_TRUE(UnregisterClassW(className_.c_str(), nullptr));
    EXPECT_EQ(RunSecondInstance("absent"), 0);
    WNDCLASSW wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = className_.c_str();
    RegisterClassW(&wc);
}

}  // namespace
