// The window procedure, the timer frame, the world event callback, and the
// shell's start-up failures that stop before a window exists (run in this
// process; the runs with a window are the end-to-end tests).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Kestrune/world/KestruneWorld.h"
#include "Shell.h"
#include "TestSupport.h"
#include "ToolBoxTestKit.h"
#include "Vask3D/Module.h"
#include "Vask3D/RegisterModules.h"
#include "Vask3D_DX81/3DEngineDX81.h"
#include "Vask3D_GL/3DEngineGL.h"
#include "VaskAudio/AudioEngineDX81.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/UtilsString.h"

using namespace toolboxtest;

namespace {

// A world that counts its frames and messages and can fail either.
class CCountingWorld : public CProbeWorld {
public:
    // The constructor and destructor keep s_nLive equal to the number of counting worlds alive.
    // The run tests use this to check that a world the shell created was also deleted.
    CCountingWorld() { ++s_nLive; }
    ~CCountingWorld() override { --s_nLive; }

    // Every call is counted, including failing ones. With failUpdate set it returns ERR_FAIL
    // without reaching the probe world's own update.
    Result Update() override {
        ++updates;
        return failUpdate ? ERR_FAIL : CProbeWorld::Update();
    }
    // Each message is recorded before the failure check, so a test can see that a message was
    // offered even when the world failed it. A failMessage of 0 matches only message 0, which no
    // test sends.
    Result OnMessage(const WorldMessage& message) override {
        messages.push_back(message.m_nMessage);
        if (message.m_nMessage == failMessage) return ERR_FAIL;
        return CProbeWorld::OnMessage(message);
    }

    int updates = 0;
    bool failUpdate = false;
    UINT failMessage = 0;
    std::vector<UINT> messages;
    // Being inline static, the count is shared by every instance. ShellRunTest::SetUp resets it
    // before each run.
    static inline int s_nLive = 0;
};

// ---- the timer frame --------------------------------------------------------

TEST(ShellTimerFrameTest, RunsAFrameUnlessOneIsRunning) {
    // Emptying the queue first means the later DrainQueue results reflect only what this test
    // caused.
    DrainQueue();
    CCountingWorld world;
    WorldContext* ctx = world.m_pContext;
    // With m_bInFrame set, the tick counts as re-entrant. RunTimerFrame returns false, does not
    // update the world and leaves m_bIconic at 7.
    ctx->m_bInFrame = 1;
    ctx->m_bIconic = 7;  // a skipped tick must not touch the frame's state either
    EXPECT_FALSE(RunTimerFrame(&world, nullptr));
    EXPECT_EQ(world.updates, 0);
    EXPECT_EQ(ctx->m_bIconic, 7);

    // Once no frame is running, the tick runs exactly one update. It resets m_bIconic to 0, clears
    // m_bInFrame again afterwards and posts no quit.
    ctx->m_bInFrame = 0;
    EXPECT_TRUE(RunTimerFrame(&world, nullptr));
    EXPECT_EQ(world.updates, 1);
    EXPECT_EQ(ctx->m_bIconic, 0);
    EXPECT_EQ(ctx->m_bInFrame, 0);
    EXPECT_FALSE(DrainQueue());

    // A failing update still counts as a frame that ran (true), but it posts WM_QUIT.
    world.failUpdate = true;
    EXPECT_TRUE(RunTimerFrame(&world, nullptr));
    EXPECT_TRUE(DrainQueue()) << "a failing frame ends the run through WM_QUIT";
}

TEST(ShellModulesTest, DestroyModuleDeletesThroughTheVirtualDestructor) {
    // The count is static because the local struct's destructor cannot capture a local variable.
    static int destroyed = 0;
    struct CProbeModule : CModule {
        ~CProbeModule() override { ++destroyed; }
        Result Load(HWND) override { return ERR_OK; }
        Result Unload() override { return ERR_OK; }
    };
    // A null module is accepted and nothing is deleted or counted.
    DestroyModule(nullptr);
    // Only a destructor reached through the CModule pointer can bump the count, so a count of 1
    // shows the derived destructor ran exactly once.
    DestroyModule(new CProbeModule);
    EXPECT_EQ(destroyed, 1);
}

TEST(ShellModulesTest, CreateWorldMakesTheGameWorld) {
    // The caller owns the world CreateWorld returns; the unique_ptr deletes it.
    std::unique_ptr<CManagedWorld> world(CreateWorld());
    ASSERT_NE(world, nullptr);
    EXPECT_NE(dynamic_cast<CKestruneWorld*>(world.get()), nullptr);
    EXPECT_NE(world->m_pContext->m_pGameData, nullptr);
}

TEST(ShellModulesTest, TheShellOffersTheDirectSoundAudioEngine) {
    std::unique_ptr<CManagedWorld> world(CreateWorld());
    ASSERT_NE(world, nullptr);
    WorldContext* ctx = world->m_pContext;
    // RegisterShellModules fills the candidate lists. ValidPlatform then selects renderer 4, audio
    // 2, input 0 and network 0 into m_aModules, and audio id 2 must resolve to
    // AudioDescriptors[2].
    RegisterShellModules(world.get());
    ASSERT_EQ(ValidPlatform(4, 2, 0, 0, ctx), ERR_OK);
    const ModuleEntry& audio = ctx->m_aModules[MODULE_AUDIO];
    ASSERT_EQ(audio.m_pDescriptor, &AudioDescriptors[2]);
    // Creating the engine publishes its device in the context, and destroying it clears the
    // pointer again. This way the context is not left pointing at a deleted engine's device.
    CModule* module = audio.m_pfnCreate(ctx);
    auto* engine = dynamic_cast<CAudioEngineDX81*>(module);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(ctx->m_pAudioDevice, &engine->m_Device);
    audio.m_pfnDestroy(module);
    EXPECT_EQ(ctx->m_pAudioDevice, nullptr);
}

TEST(ShellModulesTest, TheShellOffersBothRenderers) {
    std::unique_ptr<CManagedWorld> world(CreateWorld());
    ASSERT_NE(world, nullptr);
    WorldContext* ctx = world->m_pContext;
    // Each row pairs a renderer id with the descriptor ValidPlatform must select for it.
    const struct {
        u16 id;
        const ModuleDescriptor* descriptor;
    } rows[] = {{2, &RendererDescriptors[2]}, {4, &RendererDescriptors[4]}};
    for (const auto& row : rows) {
        RegisterShellModules(world.get());  // the selection frees the lists
        // Because selection consumes the registered lists, each row registers again right before
        // selecting.
        ASSERT_EQ(ValidPlatform(row.id, 2, 0, 0, ctx), ERR_OK) << "renderer " << row.id;
        const ModuleEntry& renderer = ctx->m_aModules[MODULE_3D];
        ASSERT_EQ(renderer.m_pDescriptor, row.descriptor);
        CModule* module = renderer.m_pfnCreate(ctx);
        // Id 2 must create a C3DEngineDX81 and id 4 a C3DEngineGL.
        if (row.id == 2) {
            EXPECT_NE(dynamic_cast<C3DEngineDX81*>(module), nullptr);
        } else {
            EXPECT_NE(dynamic_cast<C3DEngineGL*>(module), nullptr);
        }
        renderer.m_pfnDestroy(module);
        // Whichever renderer was made, destroying it leaves no renderer device in the context.
        EXPECT_EQ(ctx->m_pRendererDevice, nullptr);
    }
}

// ---- the window procedure and the event callback (need a display) -----------

class ShellWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here leaves className empty, which is how TearDown knows nothing was registered.
        if (!HasDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        DrainQueue();
        static int counter = 0;
        // Joining the process id with a per-process counter gives every test, and every test
        // process running alongside, its own class name.
        const std::string name = "shell-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
        // The name holds only ASCII characters, so widening each char to a char16_t keeps the same
        // text.
        className = std::u16string(name.begin(), name.end());
        WNDCLASSW wc = {};
        // The class uses the shell's real WndProc, so every message sent to the window goes
        // through the code under test.
        wc.lpfnWndProc = &WndProc;
        wc.lpszClassName = className.c_str();
        ASSERT_NE(RegisterClassW(&wc), 0);
        window = CreateWindowExW(0, className.c_str(), u"test", 0x06CA0000, 0, 0, 320, 240,
                                 GetDesktopWindow(), nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        // WndProc finds the world through this property. Without it, only default processing
        // happens, as WithoutAWorldOnlyDefaultProcessing shows.
        SetPropW(window, WORLD_PROPERTY, static_cast<HANDLE>(&world));
    }
    void TearDown() override {
        // An empty name means SetUp skipped before registering, so there is nothing to undo.
        if (className.empty()) return;
        // Some tests destroy the window through WM_CLOSE themselves. The property is removed first
        // so the destroy messages reach no world and post no quit.
        if (IsWindow(window)) {
            RemovePropW(window, WORLD_PROPERTY);
            DestroyWindow(window);
        }
        // Draining leaves an empty queue for the next test.
        DrainQueue();
        UnregisterClassW(className.c_str(), nullptr);
    }

    std::u16string className;
    HWND window = nullptr;
    CCountingWorld world;
};

TEST_F(ShellWindowTest, TimerRunsAFrameAndIsOfferedToTheWorld) {
    world.messages.clear();
    // A tick returns 0, runs one frame and is then also offered to the world as a message.
    EXPECT_EQ(SendMessageW(window, WM_TIMER, 0, 0), 0);
    EXPECT_EQ(world.updates, 1);
    ASSERT_EQ(world.messages.size(), 1u);
    EXPECT_EQ(world.messages[0], WM_TIMER);

    // While a frame is marked as running, the tick still reaches the world's OnMessage but does
    // not start a second update.
    world.m_pContext->m_bInFrame = 1;  // a tick while a frame pumps messages
    SendMessageW(window, WM_TIMER, 0, 0);
    EXPECT_EQ(world.updates, 1);
    EXPECT_EQ(world.messages.size(), 2u);
    world.m_pContext->m_bInFrame = 0;
}

TEST_F(ShellWindowTest, NegativeWorldAnswerSkipsDefaultProcessing) {
    // When the world fails WM_CLOSE, the procedure returns -1 and skips default processing, so the
    // window survives.
    world.failMessage = WM_CLOSE;
    EXPECT_EQ(SendMessageW(window, WM_CLOSE, 0, 0), -1);
    EXPECT_TRUE(IsWindow(window));

    world.failMessage = 0;
    // Without a failure, DefWindowProc destroys the window. The WM_DESTROY that reaches the probe
    // world then posts a quit.
    EXPECT_EQ(SendMessageW(window, WM_CLOSE, 0, 0), 0);
    EXPECT_FALSE(IsWindow(window)) << "default processing destroyed it";
    EXPECT_TRUE(DrainQueue()) << "and the world's WM_DESTROY asked to quit";
}

TEST_F(ShellWindowTest, WithoutAWorldOnlyDefaultProcessing) {
    // Without the property, no frame runs and no message is recorded, yet WM_CLOSE still destroys
    // the window.
    RemovePropW(window, WORLD_PROPERTY);
    SendMessageW(window, WM_TIMER, 0, 0);
    EXPECT_EQ(world.updates, 0);
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(world.messages.empty());
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(DrainQueue()) << "nobody asked to quit";
}

TEST_F(ShellWindowTest, TitleEventRetitlesTheWindow) {
    // Event 12 is not the title event. The call returns 0 and the title stays "test".
    EXPECT_EQ(OnWorldEvent(12, reinterpret_cast<uintptr_t>(window)), 0u);
    EXPECT_EQ(FindWindowW(className.c_str(), u"test"), window) << "other events are ignored";
    // For the title event, the parameter is the window handle. The window is retitled to the
    // world's title built from the game name and an empty application name.
    EXPECT_EQ(OnWorldEvent(WORLD_EVENT_TITLE, reinterpret_cast<uintptr_t>(window)), 0u);
    EXPECT_EQ(FindWindowW(className.c_str(), u"Kestrune - "), window)
        << "the world's title for the game name and an empty application name";
    // A parameter that is not a window handle is ignored, and the call still returns 0.
    EXPECT_EQ(OnWorldEvent(WORLD_EVENT_TITLE, 0x12345), 0u) << "not a window: nothing";
}

// ---- start-up failures before a window exists --------------------------------

const std::string kGameText = "[PATH]\nAPP_NAME = Kestrune\n";
// This world block turns full screen off for the run tests.
const std::string kWorldText = "[WORLD]\nFULLSCREEN = 0\n";

// Both counters are reset in ShellRunTest::SetUp, so each test sees only its own run.
int g_WorldsMade = 0;
int g_Registrations = 0;
// The default world factory for the run tests counts each creation and returns a world whose
// lifetime s_nLive tracks.
CManagedWorld* MakeCountingWorld() {
    ++g_WorldsMade;
    return new CCountingWorld;
}
// This factory counts the attempt and then fails by returning null.
CManagedWorld* MakeNoWorld() {
    ++g_WorldsMade;
    return nullptr;
}
// A parameter factory that always returns null, to reach the failure taken before any world is
// made.
CParameters* MakeNoParams(const ParamBlock&) { return nullptr; }
// What the world holds when the modules are registered.
struct WorldAtRegistration {
    std::u16string logPath, packPath;
    // The platform starts non-zero, so the expected value 0 can only come from a registration.
    u32 platform = 99;
    u8 forceCharset = 0;
    WorldEventCallback callback = nullptr;
} g_AtRegistration;

// This function registers no modules, so module selection fails afterwards. It only counts the
// call and records what the shell has set on the world by then.
void CountRegistration(CWorld* world) {
    auto* w = dynamic_cast<CCountingWorld*>(world);
    // ASSERT_NE in a void function returns on failure, so a world of another type is neither
    // counted nor recorded.
    ASSERT_NE(w, nullptr);
    ++g_Registrations;
    const WorldContext* ctx = w->m_pContext;
    g_AtRegistration = {ctx->m_szLogPath, ctx->m_MainPacker.m_szPath, w->m_nPlatform, w->m_bForceCharsetFont,
                        w->m_pfnEventCallback};
}

class ShellRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_WorldsMade = 0;
        g_Registrations = 0;
        CCountingWorld::s_nLive = 0;
        // The game folder is named, not the working folder.
        gameFolder = FromUtf8(dir.Path().string());
        // The config keeps a raw pointer into gameFolder. Both are fixture members, so the string
        // outlives every RunShell call in the test.
        config.m_szGameFolder = gameFolder.c_str();
        // The data folder exists but holds no pack archive until AddPackArchive writes one.
        std::filesystem::create_directory(dir.Path() / "Data_full_Win32");
        // The blocks point into file-scope strings, which outlive every run.
        config.m_WorldBlock = {kWorldText.data(), static_cast<u32>(kWorldText.size())};
        config.m_GameBlock = {kGameText.data(), static_cast<u32>(kGameText.size())};
        config.m_pfnCreateWorld = &MakeCountingWorld;
        config.m_pfnRegisterModules = &CountRegistration;
    }
    // Runs with a command line (no single-instance test); returns the exit code.
    int Run(std::string* errors) {
        // The shell's boxes come out as stderr text here. Capturing stderr lets each test compare
        // the exact box text and its trailing newline.
        testing::internal::CaptureStderr();
        const int code = RunShell(u"--test", config);
        *errors = testing::internal::GetCapturedStderr();
        return code;
    }
    // An empty file is enough to get past the missing-archive check.
    void AddPackArchive() { dir.Write("Data_full_Win32/Kestrune_full_Win32.pak", ""); }

    vasktest::TempDir dir;
    std::u16string gameFolder;
    ShellConfig config;
};

// The error box as printed: title, then body. Tests append either the last-error part or just the
// final newline.
const std::string kErrorBox =
    "Error (v2,556)\nAn error occurred while loading.\n\nThe application will now exit.";

// Without APP_NAME, the shell shows only the warning box and exits with -1 before asking for a
// world.
TEST_F(ShellRunTest, MissingApplicationNameShowsTheWarningOnly) {
    const std::string game = "[PATH]\nOTHER = 1\n";
    config.m_GameBlock = {game.data(), static_cast<u32>(game.size())};
    std::string errors;
    EXPECT_EQ(Run(&errors), -1);
    EXPECT_EQ(errors, "Warning (v2,556)\nThe Data path is unreachable.\n\nThe application will now exit.\n");
    EXPECT_EQ(g_WorldsMade, 0) << "no world is created";
}

// The default fixture has no archive. A world is made, the run fails before registration, and the
// world is deleted again.
TEST_F(ShellRunTest, MissingPackArchiveShowsItsPath) {
    std::string errors;
    EXPECT_EQ(Run(&errors), -1);
    EXPECT_EQ(errors, kErrorBox + "\n\n(Missing file: " + dir.Path().string() +
                          "/Data_full_Win32/Kestrune_full_Win32.pak)\n")
        << "the path as the system was asked for it";
    EXPECT_EQ(g_WorldsMade, 1);
    EXPECT_EQ(g_Registrations, 0) << "stops before the modules";
    EXPECT_EQ(CCountingWorld::s_nLive, 0) << "the world was deleted";
}

// With the archive present, start-up reaches registration. CountRegistration registers nothing, so
// module selection fails with the plain error box.
TEST_F(ShellRunTest, NoRendererStopsAtModuleSelection) {
    AddPackArchive();
    std::string errors;
    EXPECT_EQ(Run(&errors), -1);
    EXPECT_EQ(errors, kErrorBox + "\n") << "the plain sentence, without the last error";
    EXPECT_EQ(g_Registrations, 1);
    EXPECT_EQ(CCountingWorld::s_nLive, 0);
    // The log path is the data folder followed by a parent step, and both paths keep the
    // backslashes they were built with, after the game folder's own separator.
    EXPECT_EQ(g_AtRegistration.logPath, gameFolder + u"/Data_full_Win32\\..\\Kestrune.log");
    EXPECT_EQ(g_AtRegistration.packPath, gameFolder + u"/Data_full_Win32\\Kestrune_full_Win32.pak");
    EXPECT_EQ(g_AtRegistration.platform, 0u) << "WIN32";
    // The world is told to force the charset font and is given OnWorldEvent as its event callback.
    EXPECT_EQ(g_AtRegistration.forceCharset, 1);
    EXPECT_EQ(g_AtRegistration.callback, &OnWorldEvent);
}

// A null world gives the plain error box, and registration never runs.
TEST_F(ShellRunTest, NoWorldShowsTheErrorBoxWithoutTouchingIt) {
    AddPackArchive();
    config.m_pfnCreateWorld = &MakeNoWorld;
    std::string errors;
    EXPECT_EQ(Run(&errors), -1);
    EXPECT_EQ(errors, kErrorBox + "\n");
    EXPECT_EQ(g_WorldsMade, 1);
    EXPECT_EQ(g_Registrations, 0);
}

// The parameter factory fails before any world is asked for, so no pack archive is needed.
TEST_F(ShellRunTest, NoParameterObjectShowsTheErrorBox) {
    config.m_pfnCreateParams = &MakeNoParams;
    std::string errors;
    EXPECT_EQ(Run(&errors), -1);
    EXPECT_EQ(errors, kErrorBox + "\n");
    EXPECT_EQ(g_WorldsMade, 0);
}

// An empty command line makes the shell look for a window of SHELL_CLASS_NAME. Finding one, it
// focuses that window, prints SHELL_ALREADY_RUNNING_TEXT and returns -1 without making a world.
TEST_F(ShellRunTest, EmptyCommandLineDefersToARunningWindowOfTheClass) {
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &DefWindowProcW;
    wc.lpszClassName = SHELL_CLASS_NAME;
    ASSERT_NE(RegisterClassW(&wc), 0);
    const HWND first = CreateWindowExW(0, SHELL_CLASS_NAME, u"first", 0x06CA0000, 0, 0, 200, 100,
                                       GetDesktopWindow(), nullptr, nullptr, nullptr);
    ASSERT_NE(first, nullptr);
    // Clearing focus first means GetFocus afterwards proves that the shell moved focus to the
    // first window.
    SetFocus(nullptr);
    testing::internal::CaptureStderr();
    const int code = RunShell(u"", config);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, -1);
    EXPECT_EQ(errors, SHELL_ALREADY_RUNNING_TEXT) << "one line, no message box";
    EXPECT_EQ(g_WorldsMade, 0);
    EXPECT_EQ(GetFocus(), first) << "the running window came to the front";
    DestroyWindow(first);
    // Unregistering lets later tests register SHELL_CLASS_NAME again.
    UnregisterClassW(SHELL_CLASS_NAME, nullptr);
    DrainQueue();
}

}  // namespace
