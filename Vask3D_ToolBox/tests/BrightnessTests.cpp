// The brightness manager's ramps, what reaches the screen's gamma calls, and
// what the focus messages do to them.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "ToolBoxTestKit.h"
#include "Vask3D_ToolBox/BrightnessManager.h"
#include "platform/Gdi.h"

using namespace toolboxtest;

namespace {

using Ramp = std::array<u16, 3 * GAMMA_RAMP_ENTRIES>;

// Stands in for the screen: keeps its ramp and records every set.
struct GammaProbe {
    // Holds the ramp the probe reports as the screen's, replaced by each accepted set.
    Ramp screen;
    // Holds each ramp handed to ProbeSet and accepted, in order.
    std::vector<Ramp> sets;
    // Counts every get, refused or not, so a test can tell whether the manager read the screen.
    int gets = 0;
    // Makes both hooks fail and leave screen and sets unchanged.
    bool refuse = false;
};
// The hooks are plain function pointers with no context, so they reach the fixture's probe through
// this global, which is set in SetUp and cleared in TearDown.
GammaProbe* g_Probe = nullptr;

BOOL ProbeGet(u16 (*ramp)[GAMMA_RAMP_ENTRIES]) {
    ++g_Probe->gets;
    if (g_Probe->refuse) return FALSE;
    // Fills all three channels, which lie one after another in the flat Ramp.
    std::copy(g_Probe->screen.begin(), g_Probe->screen.end(), &ramp[0][0]);
    return TRUE;
}

BOOL ProbeSet(const u16 (*ramp)[GAMMA_RAMP_ENTRIES]) {
    if (g_Probe->refuse) return FALSE;
    Ramp r;
    std::copy(&ramp[0][0], &ramp[0][0] + r.size(), r.begin());
    g_Probe->sets.push_back(r);
    g_Probe->screen = r;
    return TRUE;
}

// The same ramp on the three channels.
Ramp Uniform(u32 (*entry)(u32)) {
    Ramp r;
    for (u32 c = 0; c < 3; ++c) {
        for (u32 i = 0; i < GAMMA_RAMP_ENTRIES; ++i) r[c * GAMMA_RAMP_ENTRIES + i] = static_cast<u16>(entry(i));
    }
    return r;
}

class BrightnessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The hooks are global, so the previous ones are saved here and put back in TearDown.
        saved = g_GammaRampHooks;
        g_GammaRampHooks = {&ProbeGet, &ProbeSet};
        // The screen starts at the desktop ramp, which the manager should save at load and give
        // back later.
        probe.screen = desktop;
        g_Probe = &probe;
        // The ramp hooks are used on Win32; with PLATFORM_NONE they are never called, as a later
        // test checks.
        world.m_nPlatform = PLATFORM_WIN32;
    }
    void TearDown() override {
        // Unload runs before the hooks are restored, so the manager's own restore still reaches
        // the probe.
        world.Unload();
        g_GammaRampHooks = saved;
        g_Probe = nullptr;
    }
    CBrightnessManager* Load() {
        EXPECT_EQ(world.LoadBrightnessManager(), ERR_OK);
        return world.m_pBrightnessManager;
    }

    // A desktop ramp that no brightness gives.
    const Ramp desktop = Uniform([](u32 i) { return i * 200 + 7; });
    GammaRampHooks saved{};
    GammaProbe probe;
    CProbeWorld world;
};

TEST_F(BrightnessTest, RampsOfTheBrightness) {
    struct Row {
        u16 brightness;
        u16 stored;
        Ramp ramp;
    };
    // Brightness 127 gives i * 255 and 0 gives i * 128. 255 gives i * 383 capped at 65535, so
    // entry 171 is 65493 and entries from 172 on are 65535. 300 is clamped and stored as 255.
    const Row rows[] = {
        {127, 127, Uniform([](u32 i) { return i * 255; })},
        {0, 0, Uniform([](u32 i) { return i * 128; })},
        {255, 255, Uniform([](u32 i) { return i < 172 ? i * 383 : 65535u; })},
        {300, 255, Uniform([](u32 i) { return i < 172 ? i * 383 : 65535u; })},
    };
    CBrightnessManager* manager = Load();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->m_nBrightness, BRIGHTNESS_DEFAULT);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.brightness);
        // Each row must produce exactly one set, so the recorded sets are cleared first.
        probe.sets.clear();
        EXPECT_EQ(manager->SetBrightness(r.brightness), ERR_OK);
        EXPECT_EQ(manager->m_nBrightness, r.stored);
        ASSERT_EQ(probe.sets.size(), 1u);
        EXPECT_EQ(probe.sets[0], r.ramp);
    }
    probe.sets.clear();
    // BRIGHTNESS_KEEP leaves the 255 stored by the last row in place.
    EXPECT_EQ(manager->SetBrightness(BRIGHTNESS_KEEP), ERR_OK);
    EXPECT_EQ(manager->m_nBrightness, 255) << "0xFFFF keeps the value";
    ASSERT_EQ(probe.sets.size(), 1u) << "and applies it again";
    EXPECT_EQ(probe.sets[0], rows[2].ramp);
}

TEST_F(BrightnessTest, TheDesktopRampIsSavedOnceAndGivenBack) {
    CBrightnessManager* manager = Load();
    ASSERT_EQ(manager->m_bRampSaved, 1);
    EXPECT_EQ(manager->SetBrightness(0), ERR_OK);
    // The desktop ramp was already saved at load, so this save must not read the screen again.
    EXPECT_EQ(manager->SaveRamp(), ERR_OK);
    EXPECT_EQ(probe.gets, 1) << "the game's own ramp never replaces the saved one";
    EXPECT_EQ(manager->RestoreRamp(), ERR_OK);
    EXPECT_EQ(probe.screen, desktop);

    EXPECT_EQ(manager->SetBrightness(200), ERR_OK);
    // Unload deletes the manager and puts the desktop ramp back, even after a later brightness
    // change.
    EXPECT_EQ(world.Unload(), ERR_OK);
    EXPECT_EQ(world.m_pBrightnessManager, nullptr);
    EXPECT_EQ(probe.screen, desktop) << "the end of the game gives the desktop its ramp";
}

TEST_F(BrightnessTest, RefusedRampsAreFailures) {
    // With both hooks refusing from the start, the load still succeeds but nothing is saved.
    probe.refuse = true;
    CBrightnessManager* manager = Load();
    ASSERT_NE(manager, nullptr) << "a refused save does not fail the load";
    EXPECT_EQ(manager->m_bRampSaved, 0);
    EXPECT_EQ(manager->SaveRamp(), ERR_FAIL);
    EXPECT_EQ(manager->SetBrightness(50), ERR_FAIL);
    EXPECT_EQ(manager->m_nBrightness, 50) << "kept for the next try";
    EXPECT_EQ(manager->RestoreRamp(), ERR_FAIL) << "nothing saved";

    probe.refuse = false;
    // A save that now succeeds does not make a restore succeed once the hooks refuse again.
    EXPECT_EQ(manager->SaveRamp(), ERR_OK);
    probe.refuse = true;
    EXPECT_EQ(manager->RestoreRamp(), ERR_FAIL) << "saved but refused";
}

TEST_F(BrightnessTest, OnlyTheWin32PlatformHasARamp) {
    // With no platform, every ramp call fails without touching the hooks, yet the brightness value
    // is still stored.
    world.m_nPlatform = PLATFORM_NONE;
    CBrightnessManager* manager = Load();
    EXPECT_EQ(manager->SaveRamp(), ERR_FAIL);
    EXPECT_EQ(manager->SetBrightness(10), ERR_FAIL);
    EXPECT_EQ(manager->m_nBrightness, 10);
    EXPECT_EQ(manager->RestoreRamp(), ERR_FAIL);
    EXPECT_EQ(probe.gets, 0);
    EXPECT_TRUE(probe.sets.empty());
}

// The ramp darkens only the game's picture: the desktop's ramp no longer
// needs it gone while the game is in the background.
TEST_F(BrightnessTest, ThePlayersBrightnessStaysWhileTheWindowHasNoFocus) {
    // Focus messages that arrive before any manager exists are answered with success and set
    // nothing.
    EXPECT_EQ(world.OnMessage(Msg(WM_SETFOCUS)), ERR_OK) << "no manager yet";
    EXPECT_EQ(world.OnMessage(Msg(WM_KILLFOCUS)), ERR_OK);
    EXPECT_TRUE(probe.sets.empty());

    CBrightnessManager* manager = Load();
    ASSERT_EQ(manager->SetBrightness(0), ERR_OK);
    // This is the game's ramp for brightness 0, compared against after each focus change.
    const Ramp game = probe.screen;
    EXPECT_EQ(world.OnMessage(Msg(WM_KILLFOCUS)), ERR_OK);
    EXPECT_EQ(probe.screen, game);
    EXPECT_EQ(probe.sets.size(), 1u) << "the focus loss sets no ramp";
    EXPECT_EQ(world.OnMessage(Msg(WM_SETFOCUS)), ERR_OK);
    EXPECT_EQ(probe.screen, game) << "the focus brings the same brightness";
    EXPECT_EQ(manager->m_nBrightness, 0);

    probe.refuse = true;  // what the platform refuses changes no answer to the window
    EXPECT_EQ(world.OnMessage(Msg(WM_KILLFOCUS)), ERR_OK);
    EXPECT_EQ(world.OnMessage(Msg(WM_SETFOCUS)), ERR_OK);
    probe.refuse = false;
}

TEST_F(BrightnessTest, LoaderReplacesTheManagerAndReportsNoMemory) {
    CBrightnessManager* first = Load();
    ASSERT_EQ(first->SetBrightness(0), ERR_OK);
    // Loading again replaces the first manager, which restores the desktop ramp before it goes,
    // and the new manager starts at the default brightness.
    CBrightnessManager* second = Load();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(probe.screen, desktop) << "the old manager gave the ramp back before it went";
    EXPECT_EQ(second->m_nBrightness, BRIGHTNESS_DEFAULT);

    world.m_pContext->m_nLastError = 0;
    // The next nothrow allocation fails, so the load reports ERR_OUTOFMEMORY, records it as the
    // context's last error and leaves no manager, since the previous one is gone as well.
    FailNextNothrowAllocation();
    EXPECT_EQ(world.LoadBrightnessManager(), ERR_OUTOFMEMORY);
    EXPECT_EQ(world.m_pContext->m_nLastError, ERR_OUTOFMEMORY);
    EXPECT_EQ(world.m_pBrightnessManager, nullptr);
}

}  // namespace

namespace {

// With the platform's own gamma calls and a game window: the ramp reaches the
// display layer (which applies it to the presented picture, never to the display)
// and the end of the game leaves the ramp that was found.
TEST(BrightnessDisplayTest, TheRampReachesTheDisplayLayerAndGoesBack) {
    // This test runs against the real gamma calls, so it is skipped where no display is available.
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &DefWindowProcW;
    wc.lpszClassName = u"brightness-test";
    ASSERT_NE(RegisterClassW(&wc), 0);
    const HWND window = CreateWindowExW(0, u"brightness-test", u"b", 0, 0, 0, 64, 64, GetDesktopWindow(),
                                        nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // Reads the screen's actual ramp through a screen device context and releases the context each
    // time.
    auto screenRamp = [] {
        Ramp r{};
        const HDC screen = GetDC(nullptr);
        EXPECT_TRUE(GetDeviceGammaRamp(screen, r.data()));
        ReleaseDC(nullptr, screen);
        return r;
    };
    // This is the ramp found before the world exists, which Unload must give back.
    const Ramp before = screenRamp();
    {
        // The world lives inside this block so that it is destroyed before the final comparison.
        CProbeWorld world;
        world.m_nPlatform = PLATFORM_WIN32;
        ASSERT_EQ(world.LoadBrightnessManager(), ERR_OK);
        EXPECT_EQ(world.m_pBrightnessManager->m_bRampSaved, 1);
        EXPECT_EQ(world.m_pBrightnessManager->SetBrightness(0), ERR_OK);
        EXPECT_EQ(screenRamp(), Uniform([](u32 i) { return i * 128; }));
        world.OnMessage(Msg(WM_KILLFOCUS));
        EXPECT_EQ(screenRamp(), Uniform([](u32 i) { return i * 128; })) << "kept in the background";
        world.OnMessage(Msg(WM_SETFOCUS));
        EXPECT_EQ(screenRamp(), Uniform([](u32 i) { return i * 128; }));
        EXPECT_EQ(world.Unload(), ERR_OK);
    }
    EXPECT_EQ(screenRamp(), before);
    DestroyWindow(window);
    UnregisterClassW(u"brightness-test", nullptr);
    DrainQueue();
}

}  // namespace
