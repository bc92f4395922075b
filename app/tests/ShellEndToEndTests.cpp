// The shell as a program: the real `kestrune` in its game folder, and
// `kestrune-testshell` (the same shell with a frame-counting renderer) in
// temporary game folders. Every child runs with KESTRUNE_NONINTERACTIVE=1,
// has a deadline and is killed when a test gives up on it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "TestSupport.h"
#include "VaskUtils/Parameters.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
using vasktest::ChildrenNamed;
using vasktest::Env;
using vasktest::FreeDisplayNumber;
using vasktest::kUnset;
using vasktest::OwnXServer;
using vasktest::ProcessAlive;
using vasktest::WaitFor;

const std::string kErrorBox =
    "Error (v2,556)\nAn error occurred while loading.\n\nThe application will now exit.";
const std::string kWarningBox =
    "Warning (v2,556)\nThe Data path is unreachable.\n\nThe application will now exit.\n";
const std::string kAlreadyRunningLine =
    "Kestrune is already running on this display: its window was brought to the front.\n";
constexpr int kDeadlineMs = 30000;

std::string ReadText(const fs::path& p) { return vasktest::ReadFileBytes(p); }

std::vector<std::string> Lines(const fs::path& p) {
    std::vector<std::string> lines;
    std::istringstream in(ReadText(p));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool HasLine(const fs::path& p, const std::string& prefix) {
    for (const std::string& l : Lines(p)) {
        if (l.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

// The times of the "frame N t=MS" lines.
std::vector<long long> FrameTimes(const fs::path& p) {
    std::vector<long long> times;
    for (const std::string& l : Lines(p)) {
        const auto at = l.find(" t=");
        if (l.rfind("frame ", 0) == 0 && at != std::string::npos) times.push_back(std::stoll(l.substr(at + 3)));
    }
    return times;
}

// Every child of this test program shares one single-instance name of its own,
// so that the tests never meet a game that a person is running.
std::string InstanceName() { return "kestrune-e2e-" + std::to_string(getpid()); }

// A child of the tests: as vasktest::Child, without the caller's KESTRUNE_
// settings, non-interactive, under the tests' own instance name and with a
// save folder of its own (a saved language would outlive one run).
class Child : public vasktest::Child {
public:
    Child(const std::string& exe, const std::vector<std::string>& args, const fs::path& cwd, const Env& env,
          const fs::path& outputs, bool ownGroup = false)
        : vasktest::Child(exe, args, cwd, GameEnv(env, outputs), outputs, ownGroup) {}

private:
    static Env GameEnv(Env env, const fs::path& outputs) {
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            if (name.rfind("KESTRUNE_", 0) == 0 && !env.count(name)) env[name] = kUnset;
        }
        env["KESTRUNE_NONINTERACTIVE"] = "1";
        env["KESTRUNE_INSTANCE_NAME"] = InstanceName();
        if (!env.count("XDG_DATA_HOME")) env["XDG_DATA_HOME"] = (outputs / "save").string();
        env["APPDATA"] = kUnset;
        return env;
    }
};

// The program's own options are read before any display or data: no display is
// given, so that a start of the game would fail with its load error (255).
TEST(ShellOptionsTest, HelpPrintsTheUsageAndAnUnknownOptionIsAUsageError) {
    struct Row {
        const char* label;
        std::vector<std::string> args;
        int code;
        std::string out;  // the start of stdout
        std::string err;  // the start of stderr
    };
    const Row rows[] = {
        {"--help", {"--help"}, 0, "Usage: kestrune [--help]\n", ""},
        {"-h", {"-h"}, 0, "Usage: kestrune [--help]\n", ""},
        {"--help after a word", {"again", "--help"}, 0, "Usage: kestrune [--help]\n", ""},
        {"--help beside an unknown option", {"--fast", "--help"}, 0, "Usage: kestrune [--help]\n", ""},
        {"an unknown long option", {"--fullscreen"}, 2, "", "kestrune: unknown option \"--fullscreen\"\n"},
        {"an unknown short option", {"-x"}, 2, "", "kestrune: unknown option \"-x\"\n"},
        {"an unknown option after a word", {"again", "-"}, 2, "", "kestrune: unknown option \"-\"\n"},
    };
    vasktest::TempDir dir;
    const fs::path exe(KESTRUNE_GAME_EXE);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        Child child(exe.string(), r.args, dir.Path(),
                    {{"DISPLAY", kUnset}, {"WAYLAND_DISPLAY", kUnset}, {"SDL_VIDEODRIVER", kUnset}},
                    dir.Path() / "options");
        EXPECT_EQ(child.Wait(), r.code) << child.Stderr();
        EXPECT_EQ(child.Stdout().substr(0, r.out.size()), r.out) << child.Stdout();
        EXPECT_EQ(child.Stderr().substr(0, r.err.size()), r.err) << child.Stderr();
        if (r.code == 0) {
            EXPECT_EQ(child.Stderr(), "");
            for (const char* says : {"XDG_DATA_HOME", "Kestrune Kestrune/", "DISPLAY", "LANG"})
                EXPECT_NE(child.Stdout().find(says), std::string::npos) << "the usage names " << says;
        }
        EXPECT_FALSE(fs::exists(dir.Path() / "options" / "save")) << "nothing of the game ran";
    }
}

class ShellProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        }
        fs::create_directories(dir.Path() / "game" / "Data_full_Win32");
        fs::copy_file(fs::path(KESTRUNE_GAME_DIR) / "Data_full_Win32" / "Kestrune_full_Win32.pak",
                      game() / "Data_full_Win32" / "Kestrune_full_Win32.pak");
    }

    fs::path game() const { return dir.Path() / "game"; }
    fs::path Log(const std::string& name) const { return dir.Path() / (name + ".log"); }

    // The test shell in the temporary game folder, reporting to <name>.log.
    std::unique_ptr<Child> StartShell(const std::string& name, const std::vector<std::string>& args,
                                      Env env = {}) {
        env["KESTRUNE_TEST_LOG"] = Log(name).string();
        return std::make_unique<Child>(KESTRUNE_TESTSHELL_EXE, args, game(), env, dir.Path() / name);
    }
    std::string WriteParams(const std::string& name, const std::string& text) {
        return dir.Write(name, text).string();
    }
    static std::string Dump(const fs::path& log, Child& child) {
        return "log:\n" + ReadText(log) + "\nstderr:\n" + child.Stderr();
    }

    vasktest::TempDir dir;
};

// ---- start-up failures --------------------------------------------------------

// What the demo shows once it rests on its title menu, a quarter of the way
// across and a third of the way down its screen, left of the title and of the
// menu's buttons, right of the side buttons: the intro sky's flat colour
// (data/pictures/menu_intro_sky.json), which its parallax never moves off
// that point.
std::string DemoRestingColour() { return "4A7FB5"; }

std::string ScreenRestingPointColour(const std::string& display = "") {
    std::string out;
    const std::string command =
        (display.empty() ? "" : "DISPLAY=" + display + " ") + KESTRUNE_SCREENPROBE_EXE + " --at 0.25 0.35";
    // A failed probe answers with its own words, which never equal a colour.
    if (vasktest::RunCommand(command, &out) != 0) return "probe failed: " + out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

TEST_F(ShellProgramTest, MissingPackArchiveNamesItsPathAsOpened) {
    fs::remove(game() / "Data_full_Win32" / "Kestrune_full_Win32.pak");
    auto child = StartShell("nopak", {"--e2e"});
    EXPECT_EQ(child->Wait(), 255);
    EXPECT_EQ(child->Stderr(), kErrorBox + "\n\n(Missing file: " + fs::canonical(game()).string() +
                                   "/Data_full_Win32/Kestrune_full_Win32.pak)\n");
}

TEST_F(ShellProgramTest, MissingApplicationNameGivesTheWarning) {
    const std::string game = WriteParams("game.ini", "[CAMERA]\nDEFAULT_WIN32_WIDTH = 800\n");
    auto child = StartShell("noname", {"--e2e"}, {{"KESTRUNE_TEST_GAME_PARAMS", game}});
    EXPECT_EQ(child->Wait(), 255);
    EXPECT_EQ(child->Stderr(), kWarningBox);
    EXPECT_FALSE(HasLine(Log("noname"), "load")) << "no world was loaded";
}

TEST_F(ShellProgramTest, RendererLoadFailureShowsItsError) {
    auto child = StartShell("nodevice", {"--e2e"}, {{"KESTRUNE_TEST_RENDERER_LOAD", "fail"}});
    EXPECT_EQ(child->Wait(), 255);
    EXPECT_EQ(child->Stderr(), kErrorBox + "\n\n(Test renderer: no device)\n");
    EXPECT_TRUE(HasLine(Log("nodevice"), "destroy")) << "the world unloaded its renderer";
}

// ---- runs -------------------------------------------------------------------------

// The real program on a display of the test's own until it shows the demo's
// resting colour; false (with what it said) when it ends or never gets there.
::testing::AssertionResult ShowsTheDemo(Child& child, const std::string& display) {
    const std::string want = DemoRestingColour();
    std::string seen;
    if (WaitFor([&] {
            seen = ScreenRestingPointColour(display);
            return seen == want || !child.Running();
        }) && seen == want)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "screen shows " << seen << ", want " << want << "\nstderr:\n"
                                         << child.Stderr();
}

// On a small screen of its own the window shrinks to fit, so that drawing the
// resting screen costs the software rasteriser little: what is left to see is
// whether the frames are paced.
TEST_F(ShellProgramTest, RealProgramRestsOnItsTitleSceneAtAPacedRateAndStopsOnTerminate) {
    const fs::path exe(KESTRUNE_GAME_EXE);
    EXPECT_EQ(exe.parent_path(), fs::path(KESTRUNE_GAME_DIR)) << "the program lies in the game folder";
    EXPECT_TRUE(fs::exists(exe.parent_path() / "Data_full_Win32" / "Kestrune_full_Win32.pak"));
    OwnXServer x(dir.Path(), "320x240x24");
    ASSERT_TRUE(x.Ready()) << x.Server().Stderr();
    Child child(exe.string(), {}, exe.parent_path(), {{"DISPLAY", x.Name()}, {"SDL_AUDIODRIVER", "dummy"}},
                dir.Path() / "real");
    ASSERT_TRUE(ShowsTheDemo(child, x.Name()));
    // The title menu's cross-fade ends first.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // The demo paces its frames by the window timer: a small still picture
    // costs little. A loop that runs free takes a whole core; under the
    // sanitizers the game's own work per frame costs several times more.
#ifdef VASK_ADDRESS_SANITIZER
    constexpr double kShare = 0.9;
#else
    constexpr double kShare = 0.5;
#endif
    const double cpu0 = child.CpuSeconds();
    const auto wall0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double cpu = child.CpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    EXPECT_LT(cpu, kShare * wall) << "the frames run free";
    child.Signal(SIGTERM);
    EXPECT_EQ(child.Wait(), 0) << child.Stderr();
}

// Started from another working folder, as a desktop entry or a terminal
// elsewhere starts it, the program finds its data beside itself and writes
// nothing where it was started; closing the terminal then ends it as a close does.
TEST_F(ShellProgramTest, RealProgramFindsItsDataFromAnotherFolderAndEndsOnHangUp) {
    OwnXServer x(dir.Path());
    ASSERT_TRUE(x.Ready()) << x.Server().Stderr();
    const fs::path elsewhere = dir.Path() / "elsewhere";
    fs::create_directories(elsewhere);
    Child child(KESTRUNE_GAME_EXE, {}, elsewhere, {{"DISPLAY", x.Name()}, {"SDL_AUDIODRIVER", "dummy"}},
                dir.Path() / "elsewhere-run");
    ASSERT_TRUE(ShowsTheDemo(child, x.Name()));
    child.Signal(SIGHUP);
    EXPECT_EQ(child.Wait(), 0) << child.Stderr();
    EXPECT_EQ(child.Stderr(), "");
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// Without a sound device the game runs silent and says so in one line: the
// errors of the sound libraries under it stay out of the terminal.
TEST_F(ShellProgramTest, WithoutASoundDeviceOneLineSaysTheGameRunsSilent) {
    const std::string noCards = dir.Write("no-cards.conf", "").string();
    struct Row {
        const char* label;
        Env env;
    };
    const Row rows[] = {
        {"no such sound driver", {{"SDL_AUDIODRIVER", "no-such-driver"}}},
        // ALSA with a configuration that knows no card: its own errors come by the line.
        {"ALSA finds no card", {{"SDL_AUDIODRIVER", "alsa"}, {"ALSA_CONFIG_PATH", noCards}}},
    };
    OwnXServer x(dir.Path());
    ASSERT_TRUE(x.Ready()) << x.Server().Stderr();
    const fs::path exe(KESTRUNE_GAME_EXE);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        Env env = r.env;
        env["DISPLAY"] = x.Name();
        Child child(exe.string(), {}, exe.parent_path(), env, dir.Path() / "silent");
        ASSERT_TRUE(ShowsTheDemo(child, x.Name()));
        child.Signal(SIGTERM);
        EXPECT_EQ(child.Wait(), 0) << child.Stderr();
        EXPECT_EQ(child.Stderr(), "No sound device: the game runs silent.\n");
    }
}

// Ctrl+C, a terminate signal and a hang-up (the terminal closed) all end the
// run as closing the window does: the world unloads and the status is 0.
TEST_F(ShellProgramTest, InterruptTerminateAndHangUpEndTheRunAsACloseDoes) {
    const struct {
        const char* label;
        int signal;
    } rows[] = {{"Ctrl+C", SIGINT}, {"SIGTERM", SIGTERM}, {"the terminal closed", SIGHUP}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        const std::string name = "signal-" + std::to_string(r.signal);
        const fs::path log = Log(name);
        // Its own group, as a shell starts a command: an interrupt is not ignored.
        Child child(KESTRUNE_TESTSHELL_EXE, {"--e2e"}, game(), {{"KESTRUNE_TEST_LOG", log.string()}},
                    dir.Path() / name, true);
        ASSERT_TRUE(WaitFor([&] { return HasLine(log, "frame 3 "); })) << Dump(log, child);
        child.Signal(r.signal);
        EXPECT_EQ(child.Wait(), 0) << Dump(log, child);
        const std::vector<std::string> lines = Lines(log);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], "destroy") << Dump(log, child);
        EXPECT_EQ(lines.back(), "exit 0");
        EXPECT_EQ(child.Stderr(), "");
    }
}

TEST_F(ShellProgramTest, LosingTheDisplayEndsTheProgram) {
    // An X server of the test's own, ended under the running program.
    OwnXServer x(dir.Path());
    ASSERT_TRUE(x.Ready()) << x.Server().Stderr();
    const std::string name = x.Name();
    vasktest::Child& server = x.Server();

    // The real program, drawing through OpenGL when its display goes.
    const fs::path exe(KESTRUNE_GAME_EXE);
    Child child(exe.string(), {}, exe.parent_path(), {{"DISPLAY", name}}, dir.Path() / "lost");
    const std::string want = DemoRestingColour();
    ASSERT_TRUE(WaitFor([&] { return ScreenRestingPointColour(name) == want || !child.Running(); }))
        << child.Stderr();
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(), 0);
    EXPECT_EQ(child.Wait(), 1) << "the program ends instead of hanging";
    EXPECT_NE(child.Stderr().find("The connection to the display was lost."), std::string::npos)
        << child.Stderr();
}

TEST_F(ShellProgramTest, BootsRunsFramesAndStopsOnTerminate) {
    auto child = StartShell("run", {"--e2e"});
    const fs::path log = Log("run");
    ASSERT_TRUE(WaitFor([&] { return HasLine(log, "frame 5 "); })) << Dump(log, *child);
    EXPECT_TRUE(HasLine(log, "load fullscreen=0 real=1024x768"));
    EXPECT_TRUE(HasLine(log, "window 1024x768 title=Kestrune")) << "titled with the application name";
    child->Signal(SIGTERM);
    EXPECT_EQ(child->Wait(), 0) << Dump(log, *child);
    const std::vector<std::string> lines = Lines(log);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3].rfind("unload frames=", 0), 0u) << Dump(log, *child);
    EXPECT_EQ(lines[lines.size() - 2], "destroy");
    EXPECT_EQ(lines.back(), "exit 0");
    EXPECT_EQ(child->Stderr(), "");
}

TEST_F(ShellProgramTest, TitleIsTheGameStringOfTheSystemLanguage) {
    const struct {
        const char* lang;
        const char* title;
    } cases[] = {
        {"fr_FR.UTF-8", "Kestrune - Les Reliques cach\xC3\xA9""es"},
        {"en_GB.UTF-8", "Kestrune - The Hidden Relics"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        const std::string name = std::string("title-") + c.lang;
        auto child = StartShell(name, {"--e2e"}, {{"LANG", c.lang}, {"LC_ALL", kUnset}, {"LC_MESSAGES", kUnset}});
        const fs::path log = Log(name);
        ASSERT_TRUE(WaitFor([&] { return HasLine(log, "frame 2 "); })) << Dump(log, *child);
        EXPECT_TRUE(HasLine(log, std::string("window 1024x768 title=") + c.title)) << Dump(log, *child);
        child->Signal(SIGTERM);
        EXPECT_EQ(child->Wait(), 0) << Dump(log, *child);
    }
}

TEST_F(ShellProgramTest, PostedCloseEndsTheLoopAtOnce) {
    auto child = StartShell("close", {"--e2e"}, {{"KESTRUNE_TEST_POST_CLOSE_AFTER", "3"}});
    EXPECT_EQ(child->Wait(), 0) << Dump(Log("close"), *child);
    EXPECT_TRUE(HasLine(Log("close"), "unload frames=3")) << "no frame after the WM_CLOSE was taken";
    EXPECT_TRUE(HasLine(Log("close"), "exit 0"));
}

TEST_F(ShellProgramTest, CloseBoxEndsTheRun) {
    auto child = StartShell("closebox", {"--e2e"}, {{"KESTRUNE_TEST_CLOSE_BOX_AFTER", "3"}});
    EXPECT_EQ(child->Wait(), 0) << Dump(Log("closebox"), *child);
    EXPECT_TRUE(HasLine(Log("closebox"), "frame 3 "));
    EXPECT_TRUE(HasLine(Log("closebox"), "destroy"));
    EXPECT_TRUE(HasLine(Log("closebox"), "exit 0"));
}

TEST_F(ShellProgramTest, FrameTimerRunsFramesFromTheTimerWithoutBusyWaiting) {
    const std::string world = WriteParams("world.ini", "[WORLD]\nFULLSCREEN = 0\nFRAME_TIMER = 30\nSLEEP_TIMER = 0\n");
    auto child = StartShell("timer", {"--e2e"},
                            {{"KESTRUNE_TEST_WORLD_PARAMS", world}, {"KESTRUNE_TEST_POST_CLOSE_AFTER", "40"}});
    const fs::path log = Log("timer");
    ASSERT_TRUE(WaitFor([&] { return HasLine(log, "frame 5 "); })) << Dump(log, *child);
    const double cpu0 = child->CpuSeconds();
    const auto wall0 = Clock::now();
    ASSERT_TRUE(WaitFor([&] { return HasLine(log, "frame 35 "); })) << Dump(log, *child);
    const double cpu1 = child->CpuSeconds();
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    EXPECT_EQ(child->Wait(), 0) << Dump(log, *child);

    const std::vector<long long> times = FrameTimes(log);
    ASSERT_EQ(times.size(), 40u);
    for (std::size_t i = 2; i < times.size(); ++i) {
        EXPECT_GE(times[i] - times[i - 1], 25) << "frame " << i + 1 << " came early: not from the 33 ms timer";
    }
    ASSERT_GE(cpu0, 0.0);
    EXPECT_LT(cpu1 - cpu0, 0.5 * wall) << "the loop must sleep between timer ticks, not poll";
}

TEST_F(ShellProgramTest, FrameTimerFollowsTheWindowThatAltEnterRecreates) {
    const std::string world = WriteParams("world.ini", "[WORLD]\nFULLSCREEN = 0\nFRAME_TIMER = 30\nSLEEP_TIMER = 0\n");
    auto child = StartShell("altenter", {"--e2e"},
                            {{"KESTRUNE_TEST_WORLD_PARAMS", world},
                             {"KESTRUNE_TEST_ALT_ENTER_AFTER", "3"},
                             {"KESTRUNE_TEST_POST_CLOSE_AFTER", "12"}});
    const fs::path log = Log("altenter");
    EXPECT_EQ(child->Wait(), 0) << Dump(log, *child);
    EXPECT_TRUE(HasLine(log, "window changed fullscreen=1")) << Dump(log, *child);
    EXPECT_TRUE(HasLine(log, "unload frames=12")) << "frames go on in the new window\n" << Dump(log, *child);
}

TEST_F(ShellProgramTest, SecondInstanceDefersAndActivatesTheFirst) {
    // The first one hides its window: only an activation shows it again.
    auto first = StartShell("first", {}, {{"KESTRUNE_TEST_HIDE_AFTER", "3"}});
    const fs::path log = Log("first");
    auto lastVisibility = [&] {
        std::string last;
        for (const std::string& l : Lines(log)) {
            if (l.rfind("visible ", 0) == 0) last = l;
        }
        return last;
    };
    ASSERT_TRUE(WaitFor([&] { return HasLine(log, "hidden"); })) << Dump(log, *first);
    ASSERT_EQ(lastVisibility(), "visible 0") << Dump(log, *first);

    auto second = StartShell("second", {});
    EXPECT_EQ(second->Wait(), 255) << Dump(Log("second"), *second);
    EXPECT_EQ(second->Stderr(), kAlreadyRunningLine) << "one line, no message box, for a deferring instance";
    EXPECT_FALSE(HasLine(Log("second"), "load")) << "it never started";
    EXPECT_TRUE(first->Running());
    EXPECT_TRUE(WaitFor([&] { return lastVisibility() == "visible 1"; }))
        << "the first one was brought to the front\n" << Dump(log, *first);

    auto third = StartShell("third", {"another"}, {{"KESTRUNE_TEST_POST_CLOSE_AFTER", "3"}});
    EXPECT_EQ(third->Wait(), 0) << Dump(Log("third"), *third);
    EXPECT_TRUE(HasLine(Log("third"), "unload frames=3")) << "a command line starts a new instance";

    EXPECT_TRUE(first->Running());
    first->Signal(SIGTERM);
    EXPECT_EQ(first->Wait(), 0) << Dump(log, *first);
}

TEST_F(ShellProgramTest, AGameOnAnotherDisplayIsAnotherInstance) {
    auto first = StartShell("first", {});
    ASSERT_TRUE(WaitFor([&] { return HasLine(Log("first"), "frame 3 "); })) << Dump(Log("first"), *first);

    OwnXServer x(dir.Path());
    ASSERT_TRUE(x.Ready()) << x.Server().Stderr();
    auto second = StartShell("second", {}, {{"DISPLAY", x.Name()}, {"KESTRUNE_TEST_POST_CLOSE_AFTER", "3"}});
    EXPECT_EQ(second->Wait(), 0) << Dump(Log("second"), *second);
    EXPECT_TRUE(HasLine(Log("second"), "unload frames=3")) << "it ran its own game\n" << Dump(Log("second"), *second);
    EXPECT_EQ(second->Stderr(), "");

    EXPECT_TRUE(first->Running());
    first->Signal(SIGTERM);
    EXPECT_EQ(first->Wait(), 0) << Dump(Log("first"), *first);
}

TEST_F(ShellProgramTest, WithoutAUsableDisplayTheProgramSaysSoAndEnds) {
    const std::string noServer = ":" + std::to_string(FreeDisplayNumber());
    struct Row {
        const char* label;
        Env env;
        std::string line;
    };
    const Row rows[] = {
        {"DISPLAY unset", {{"DISPLAY", kUnset}, {"WAYLAND_DISPLAY", kUnset}, {"SDL_VIDEODRIVER", kUnset}},
         "No display: DISPLAY is not set; SDL_VIDEODRIVER chooses another video driver.\n"},
        {"DISPLAY names no server", {{"DISPLAY", noServer}, {"WAYLAND_DISPLAY", kUnset}, {"SDL_VIDEODRIVER", kUnset}},
         "No display: the X display \"" + noServer + "\" (DISPLAY) cannot be opened ("},
        {"SDL_VIDEODRIVER names no driver", {{"SDL_VIDEODRIVER", "no-such-driver"}},
         "No display: the video driver \"no-such-driver\" (SDL_VIDEODRIVER) cannot start: "},
        {"SDL_VIDEODRIVER names a driver without windows to draw in", {{"SDL_VIDEODRIVER", "dummy"}},
         "No display: the video driver \"dummy\" (SDL_VIDEODRIVER) cannot open a window: "},
    };
    const fs::path exe(KESTRUNE_GAME_EXE);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        Child child(exe.string(), {}, exe.parent_path(), r.env, dir.Path() / "nodisplay");
        EXPECT_EQ(child.Wait(), 255);
        const std::string err = child.Stderr();
        EXPECT_EQ(err.substr(0, r.line.size()), r.line) << err;
        if (r.line.back() != '\n') {
            EXPECT_GT(err.find('\n'), r.line.size()) << "the reason follows\n" << err;
        }
        EXPECT_NE(err.find(kErrorBox), std::string::npos) << "the start-up error follows\n" << err;
    }

    // A video driver chosen on purpose is honoured, even one that shows nothing.
    // (SDL's offscreen driver unloads its EGL library with the window: what that
    // library keeps would look leaked in the sanitizer build.)
    auto chosen = StartShell("offscreen", {"--e2e"},
                             {{"DISPLAY", kUnset},
                              {"WAYLAND_DISPLAY", kUnset},
                              {"SDL_VIDEODRIVER", "offscreen"},
                              {"ASAN_OPTIONS", "detect_leaks=0"},
                              {"KESTRUNE_TEST_POST_CLOSE_AFTER", "3"}});
    EXPECT_EQ(chosen->Wait(), 0) << Dump(Log("offscreen"), *chosen);
    EXPECT_TRUE(HasLine(Log("offscreen"), "unload frames=3")) << Dump(Log("offscreen"), *chosen);
}

// The play command without a display: Ctrl+C in its terminal, SIGTERM to it or
// its terminal closing ends the game as a close does, and the Xvfb under it goes too.
TEST_F(ShellProgramTest, PlayCommandEndsTheGameAndItsServerOnInterruptOrTerminate) {
    struct Row {
        const char* label;
        bool group;  // Ctrl+C signals the terminal's whole foreground group
        int signal;
    };
    const Row rows[] = {{"Ctrl+C", true, SIGINT}, {"SIGTERM", false, SIGTERM}, {"terminal closed", true, SIGHUP}};
    const std::string want = DemoRestingColour();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        // Each run writes its output files of its own: read before the new run
        // truncates them, the last run's would name its server, now gone.
        Child play(KESTRUNE_RUN_GAME_SCRIPT, {}, dir.Path(),
                   {{"DISPLAY", kUnset}, {"WAYLAND_DISPLAY", kUnset}, {"KESTRUNE_GAME_DIR", KESTRUNE_GAME_DIR}},
                   dir.Path() / ("play-" + std::to_string(r.signal)), true);
        std::string display;
        ASSERT_TRUE(WaitFor([&] {
            const std::string out = play.Stdout();
            const auto at = out.find("under Xvfb on ");
            // The line may be read while it is being written: only a whole number counts.
            const auto end = at == std::string::npos ? at : out.find('.', at + 14);
            if (end != std::string::npos) display = out.substr(at + 14, end - at - 14);
            return !display.empty() || !play.Running();
        })) << play.Stdout() << play.Stderr();
        ASSERT_FALSE(display.empty()) << play.Stdout() << play.Stderr();
        std::string seen;
        // The play command starts a server, then the game with its logos and menus.
        ASSERT_TRUE(WaitFor([&] {
            seen = ScreenRestingPointColour(display);
            return seen == want || !play.Running();
        }, 2 * vasktest::kChildDeadlineMs)) << "screen " << display << " shows \"" << seen << "\", want " << want << "\n"
            << play.Stdout() << play.Stderr();
        const std::vector<pid_t> games = ChildrenNamed(play.Pid(), "kestrune");
        const std::vector<pid_t> servers = ChildrenNamed(play.Pid(), "Xvfb");
        // Whatever the outcome, nothing of the run outlives the test.
        const std::shared_ptr<void> reaper(nullptr, [&](void*) {
            for (const std::vector<pid_t>* pids : {&games, &servers}) {
                for (pid_t pid : *pids) {
                    if (ProcessAlive(pid)) kill(pid, SIGKILL);
                }
            }
        });
        ASSERT_EQ(games.size(), 1u) << play.Stdout() << play.Stderr();
        ASSERT_EQ(servers.size(), 1u);

        if (r.group) play.SignalGroup(r.signal);
        else play.Signal(r.signal);
        EXPECT_EQ(play.Wait(), 0) << play.Stdout() << play.Stderr();
        EXPECT_EQ(play.Stderr().find("The connection to the display was lost."), std::string::npos)
            << play.Stderr();
        EXPECT_TRUE(WaitFor([&] { return !ProcessAlive(games[0]) && !ProcessAlive(servers[0]); }, 5000))
            << "no game or server left behind";
        EXPECT_FALSE(fs::exists("/tmp/.X" + display.substr(1) + "-lock")) << "the server ended cleanly";
    }
}

// The menus' and the speech bubble's pictures under the names the demo archive holds them by.
std::string MenuPictureKeys() {
    std::string keys;
    const char* const pairs[][2] = {
        {"DLG_UPPER_LEFT", "dlg_up_left"},   {"DLG_UPPER", "dlg_up"},       {"DLG_UPPER_RIGHT", "dlg_up_right"},
        {"DLG_LEFT", "dlg_left"},            {"DLG_BODY", "dlg_body"},      {"DLG_RIGHT", "dlg_right"},
        {"DLG_LOWER_LEFT", "dlg_bottom_left"}, {"DLG_LOWER", "dlg_bottom"}, {"DLG_LOWER_RIGHT", "dlg_bottom_right"},
        {"BUTTONS_NAV", "buttons.nav"},      {"BUTTONS_PROFILES", "buttons.profiles"},
        {"BUTTONS_MODES", "buttons.modes"},  {"BUTTONS_LANGS", "buttons.langs"}, {"BUTTONS_SOCIAL", "buttons.social"}};
    for (const auto& p : pairs) keys += std::string(p[0]) + "_TEXTURE_FILE_NAME = textures/" + p[1] + ".png\n";
    keys += "[MORE_GAMES]\nPLATFORM_TEXTURE_FILE_NAME_WIN32 = textures/logo_platform.256x64.png\n[BUBBLE_TEXT]\n";
    for (u32 part = 0; part < 9; ++part) {
        keys += std::string(pairs[part][0]) + "_TEXTURE_FILE_NAME = textures/bubble_" +
                std::string(pairs[part][1]).substr(4) + ".png\n";
    }
    return keys + "BUBBLE_ARROW_DEFAULT_TEXTURE_FILE_NAME = textures/bubble_arrow.png\n";
}

// The toolbar's pictures as data/params/game.ini names them.
std::string ToolbarPictureKeys() {
    const char* parts[][2] = {{"UPPER_LEFT", "up_left"},     {"UPPER", "up"},           {"UPPER_RIGHT", "up_right"},
                              {"LEFT", "left"},               {"BODY", "body"},          {"RIGHT", "right"},
                              {"LOWER_LEFT", "bottom_left"},  {"LOWER", "bottom"},       {"LOWER_RIGHT", "bottom_right"}};
    std::string keys = "[TOOLBAR]\n";
    for (const auto& part : parts) {
        keys += std::string("DLG_") + part[0] + "_TEXTURE_FILE_NAME = textures/toolbar_" + part[1] + ".png\n";
    }
    return keys + "[MENUBAR]\nMENUBAR_TEXTURE_FILE_NAME = textures/menubar.64x1024.png\n"
                  "BUTTONS_MENU_TEXTURE_1_FILE_NAME = textures/buttons.ingame.png\n"
                  "BUTTONS_MENU_TEXTURE_2_FILE_NAME = textures/buttons.modes.png\n"
                  "[SWITCH]\nSWITCH_TEXTURE_FRONT_FILE_NAME = textures/switch_front.128x32.png\n"
                  "SWITCH_TEXTURE_BACK_FILE_NAME = textures/switch_back.png\n";
}

TEST_F(ShellProgramTest, ShiftForcesAWindow) {
    const std::string gameText = "[PATH]\nAPP_NAME = Kestrune\n[CAMERA]\nDEFAULT_WIN32_FULLSCREEN = 1\n"
                                 "[MAIN_FONT]\nMAIN_FONT_CHARSET_FILE_PATH = fonts/charset.bin\n"
                                 "MAIN_FONT_CHARSET_TEXTURE_PATH = fonts/charset.%d.png\n"
                                 "[MENU_DIALOG]\nBUTTONS_SLIDER_TEXTURE_FILE_NAME = textures/buttons.slider.png\n" +
                                 MenuPictureKeys() +
                                 "[MINI_GAMES]\nON_BUTTON_PARTICULE_INDEX = 1\n"
                                 "[LOADING]\nLOADING_SMALL_TEXTURE_FILE_NAME = textures/loading_lower_right.png\n"
                                 "LOADING_BIG_TEXTURE_FILE_NAME = textures/loading_centered.png\n"
                                 "BACKGROUND_TEXTURE_FILE_NAME = textures/dlg_background.png\n"
                                 "[PARTICULES]\nSTAR_TEXTURE_FILE_NAME = textures/star.png\n"
                                 "PULSE_TEXTURE_FILE_NAME = textures/pulse.png\n"
                                 "[HINT]\nTIMER_TEXTURE_FILE_NAME = textures/timer.png\n"
                                 "HINT_TEXTURE_FILE_NAME = textures/hint.png\n"
                                 "[STARS]\nSTARS_TEXTURE_FILE_NAME = textures/stars.png\n"
                                 "[FLASHLIGHT]\nFLASHLIGHT_TEXTURE_FILE_NAME = textures/flashlight.png\n"
                                 "[TOUCH_SCREEN]\nTOUCH_TEXTURE_FILE_NAME = textures/touch.png\n" +
                                 ToolbarPictureKeys();
    const std::string game = WriteParams("game.ini", gameText);
    auto child = StartShell("shift", {"--e2e"},
                            {{"KESTRUNE_TEST_GAME_PARAMS", game},
                             {"KESTRUNE_FORCE_SHIFT", "1"},
                             {"KESTRUNE_TEST_POST_CLOSE_AFTER", "2"}});
    EXPECT_EQ(child->Wait(), 0) << Dump(Log("shift"), *child);
    EXPECT_TRUE(HasLine(Log("shift"), "load fullscreen=0 ")) << Dump(Log("shift"), *child);
}

TEST_F(ShellProgramTest, TallWindowIsFittedToTheScreen) {
    auto child = StartShell("fit", {"--e2e"},
                            {{"KESTRUNE_SCREEN_SIZE", "1280x700"}, {"KESTRUNE_TEST_POST_CLOSE_AFTER", "2"}});
    EXPECT_EQ(child->Wait(), 0) << Dump(Log("fit"), *child);
    EXPECT_TRUE(HasLine(Log("fit"), "load fullscreen=0 real=746x560")) << Dump(Log("fit"), *child);
    EXPECT_TRUE(HasLine(Log("fit"), "window 746x560 ")) << Dump(Log("fit"), *child);
}

}  // namespace
