/*
 * Exercises the managed world from the outside: construction defaults, the platform and
 * window-style tables, name and data-source storage, Load's scale factors, the mapping of window
 * messages into virtual-screen mouse, wheel, key, size and activation events, external parameter
 * loading from archives, files and static memory, and real main-window creation, centring,
 * destruction and recreation. ManagedWorldTest owns one CProbeWorld and resets the static
 * Alt+Enter latch and the thread's message queue around every test, so no test sees another's
 * state. SetScreen writes virtual size, real size and their ratio straight into the world context,
 * bypassing Load. ExternalParamTest builds two pack archives in a temporary directory and points
 * the world at the first one. MainWindowTest registers a uniquely named class whose procedure
 * forwards messages to the world found through a window property, and skips when no display is
 * present.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "TestSupport.h"
#include "ToolBoxTestKit.h"
#include "Vask3D_ToolBox/ManagedObject.h"
#include "VaskUtils/Bytes.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/UtilsString.h"
#include "platform/Keys.h"

using namespace toolboxtest;

namespace {

// Turns a possibly null UTF-16 pointer into a string, null giving an empty one, so EXPECT_EQ
// compares text rather than pointers and null name fields read as empty.
std::u16string Text(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }

class ManagedWorldTest : public ::testing::Test {
protected:
    // The latch is static and so shared by every world; a press left latched by an earlier test
    // would swallow this test's Alt+Enter. Draining the queue drops messages such as a quit posted
    // by an earlier test, so this test's own DrainQueue results reflect only its own calls.
    void SetUp() override {
        CManagedWorld::s_bAltEnterLatch = 0;
        DrainQueue();
    }
    void TearDown() override {
        // SizingKeepsTheDesignAspect sets this variable to act as a held Shift key; clearing it
        // keeps later sizing tests on the aspect-preserving path.
        unsetenv("KESTRUNE_FORCE_SHIFT");
        CManagedWorld::s_bAltEnterLatch = 0;
        DrainQueue();
    }

    // A world working on 1024 x 768 in a window of realW x realH.
    void SetScreen(u16 realW, u16 realH, u16 virtualW = 1024, u16 virtualH = 768) {
        // Writes the fields directly instead of calling Load, so tests can set any size without a
        // renderer.
        WorldContext* ctx = world.m_pContext;
        ctx->m_nVirtualWidth = virtualW;
        ctx->m_nVirtualHeight = virtualH;
        ctx->m_nRealWidth = realW;
        ctx->m_nRealHeight = realH;
        // The scale is real over virtual per axis: 800 / 1024 gives 0.78125, the factor most mouse
        // tests divide by.
        ctx->m_vScale[0] = static_cast<f32>(realW) / virtualW;
        ctx->m_vScale[1] = static_cast<f32>(realH) / virtualH;
    }

    // A fresh probe world per test; it records the mouse events and recreation requests the world
    // passes on, in the mouse and recreations vectors.
    CProbeWorld world;
};

// ---- construction, tables and plain slots ---------------------------------

TEST_F(ManagedWorldTest, ConstructionDefaults) {
    EXPECT_EQ(world.m_bForceCharsetFont, 1);
    EXPECT_EQ(world.m_nResourceMode, 0x40400u);
    // The platform table has 15 rows, so index 15 names no platform until one is chosen.
    EXPECT_EQ(world.m_nPlatform, 15u) << "one past the platform table: no row";
    EXPECT_EQ(world.m_fSpeedFactor, 1.0f);
    EXPECT_EQ(world.m_nFontType, 3u);
    for (const TextStyle* style : {&world.m_MenuTextStyle, &world.m_GameTextStyle}) {
        EXPECT_EQ(style->m_fCharWidth, 0.0f);
        EXPECT_EQ(style->m_fCharHeight, 0.0f);
        EXPECT_EQ(style->m_nColor, 0xFFFFFFFFu);
    }
    EXPECT_EQ(world.m_pExternalParam, nullptr);
    EXPECT_EQ(world.m_ExternalPacker.m_pFile, nullptr);
    EXPECT_EQ(world.m_pWindowInfo, nullptr);
    EXPECT_EQ(world.m_szAppName[0], 0);
    // The default event callback reports ERR_FAIL even for an arbitrary event number and argument.
    EXPECT_EQ(world.m_pfnEventCallback(21, 0), static_cast<u32>(ERR_FAIL));
    // Input creation, external parameters, resize and state saving all fail until overridden or
    // configured; OnNotify alone succeeds by default.
    EXPECT_EQ(world.CreateInputObject(), ERR_FAIL) << "no input module";
    EXPECT_EQ(world.CreateInputObjectEx(), ERR_FAIL);
    EXPECT_EQ(world.LoadExternalParam(u"x"), ERR_FAIL);
    EXPECT_EQ(world.OnResize(800, 600), ERR_FAIL);
    EXPECT_EQ(world.SaveState(), ERR_FAIL);
    EXPECT_EQ(world.OnNotify(1, 2), ERR_OK);
}

// A subclass with no overrides shows the base defaults: the context starts null, the four
// lifecycle calls succeed, and every input-event handler reports ERR_FAIL, meaning the event is
// not taken.
TEST(ManagedObjectTest, DefaultsOfTheThirteenSlots) {
    class CPlain : public CManagedObject {};
    CPlain object;
    CManagedObject& o = object;
    EXPECT_EQ(o.m_pContext, nullptr);
    EXPECT_EQ(o.Init(), ERR_OK);
    EXPECT_EQ(o.Release(), ERR_OK);
    EXPECT_EQ(o.Load(), ERR_OK);
    EXPECT_EQ(o.Unload(), ERR_OK);
    EXPECT_EQ(o.OnInputEvent1(1, 2, 3), ERR_FAIL);
    EXPECT_EQ(o.OnInputEvent2(1, 2, 3), ERR_FAIL);
    EXPECT_EQ(o.OnInputEvent3(1, 2, 3), ERR_FAIL);
    EXPECT_EQ(o.OnInputEvent4(1, 2, 3, 4), ERR_FAIL);
    EXPECT_EQ(o.OnInputEvent5(1, 2, 3), ERR_FAIL);
}

TEST(PlatformTableTest, RowsAndBounds) {
    // Indexes 0 to 14 are valid; the checks below sample both ends and one middle row.
    ASSERT_EQ(std::size(PlatformTable), 15u);
    EXPECT_EQ(Text(PlatformTable[0].m_szUpperName), u"WIN32");
    EXPECT_EQ(Text(PlatformTable[0].m_szDisplayName), u"Win32");
    EXPECT_EQ(Text(PlatformTable[7].m_szUpperName), u"FLASHMANAGED");
    EXPECT_EQ(Text(PlatformTable[14].m_szDisplayName), u"PSP");
    EXPECT_EQ(GetPlatformRow(0), &PlatformTable[0]);
    EXPECT_EQ(GetPlatformRow(14), &PlatformTable[14]);
    // Out-of-range indexes, including the largest u32, return null rather than reading past the
    // table.
    EXPECT_EQ(GetPlatformRow(PLATFORM_NONE), nullptr) << "the constructor's index has no row";
    EXPECT_EQ(GetPlatformRow(0xFFFFFFFFu), nullptr);
}

TEST(MainWindowStyleTest, StyleByFullScreenAndResizable) {
    struct Row {
        u8 full, resizable;
        DWORD style;
    };
    // With full screen set, the resizable flag makes no difference: both rows give the same style.
    // In a window the two rows differ only in the bits for resizing.
    for (const Row& r : {Row{1, 0, 0x96080000}, Row{1, 1, 0x96080000}, Row{0, 1, 0x06CF0000},
                         Row{0, 0, 0x06CA0000}}) {
        EXPECT_EQ(MainWindowStyle(r.full, r.resizable), r.style) << int(r.full) << "," << int(r.resizable);
    }
}

// The title is game name, " - ", application name, cut to fit the buffer with room for the
// terminator.
TEST_F(ManagedWorldTest, WindowTitleIsGameDashApplicationTruncated) {
    char16_t title[64];
    EXPECT_EQ(world.GetWindowTitle(u"Kestrune", u"Demo", title, 64), ERR_OK);
    EXPECT_EQ(Text(title), u"Kestrune - Demo");
    char16_t small[8];
    world.GetWindowTitle(u"Kestrune", u"Demo", small, 8);
    // An 8-unit buffer holds 7 characters and the terminator, so "Kestrune - Demo" becomes
    // "Kestrun".
    EXPECT_EQ(Text(small), u"Kestrun");
    world.GetWindowTitle(nullptr, nullptr, title, 64);
    // Null names are treated as empty, leaving only the separator.
    EXPECT_EQ(Text(title), u" - ");
}

TEST_F(ManagedWorldTest, DataSourceStoresNamesBoundedAndNarrowed) {
    // Arguments are resource mode, game name, application name, data path and path prefix length;
    // the application name ends in U+00E9 to check narrowing.
    world.SetDataSource(0x42422, u"Kestrune", u"Demo\u00e9", u"Data_full_Win32\\", 0);
    const WorldContext* ctx = world.m_pContext;
    EXPECT_EQ(world.m_nResourceMode, 0x42422u);
    EXPECT_EQ(Text(world.m_szGameName), u"Kestrune");
    EXPECT_EQ(Text(world.m_szAppName), u"Demo\u00e9");
    // The narrow copy keeps U+00E9 as the single byte 0xE9.
    EXPECT_EQ(std::string(world.m_szAppNameA), "Demo\xe9");
    EXPECT_EQ(Text(ctx->m_szDataPath), u"Data_full_Win32\\");
    EXPECT_EQ(ctx->m_nPathPrefixLength, 0);

    char name[32];
    // GetAppNameA returns the number of characters copied, not counting the terminator: 5 for
    // "Demo" plus the accented letter.
    EXPECT_EQ(world.GetAppNameA(name, sizeof name), 5u);
    EXPECT_EQ(std::string(name), "Demo\xe9");
    char tiny[3];
    // A 3-byte buffer takes 2 characters and the terminator, and the return value says 2.
    EXPECT_EQ(world.GetAppNameA(tiny, sizeof tiny), 2u);
    EXPECT_EQ(std::string(tiny), "De");

    const std::u16string longName(40, u'x');
    // Names of 40 characters are cut to 31 in both the wide and narrow copies; a null data path is
    // stored as empty.
    world.SetDataSource(0x40400, longName.c_str(), longName.c_str(), nullptr, -1);
    EXPECT_EQ(Text(world.m_szAppName), std::u16string(31, u'x'));
    EXPECT_EQ(std::string(world.m_szAppNameA), std::string(31, 'x'));
    EXPECT_EQ(world.GetAppNameA(name, sizeof name), 31u);
    EXPECT_EQ(Text(ctx->m_szDataPath), u"");
}

// The flags are stored as given: 2 and 3 are kept, not folded to 1.
TEST_F(ManagedWorldTest, StateFlagsAreStored) {
    world.SetStateFlag1(1);
    world.SetStateFlag2(2);
    world.SetStateFlag3(3);
    EXPECT_EQ(world.m_bStateFlag1, 1);
    EXPECT_EQ(world.m_bStateFlag2, 2);
    EXPECT_EQ(world.m_bStateFlag3, 3);
}

// ---- Load, Update ---------------------------------------------------------

TEST_F(ManagedWorldTest, LoadSetsFactorsVirtualAndRealSizes) {
    struct Row {
        u16 width, height, virtualW, virtualH;
        f32 fx, fy;
        u16 vw, vh, rw, rh;
    };
    // Rows are window, design, expected factors, virtual size and real size. 800 x 600 over 1024 x
    // 768 gives 0.78125 on both axes; 0xFFFF design sizes take the window as the virtual screen at
    // factor 1; 1280 x 720 uses the smaller ratio 720 / 768 = 0.9375, so the picture is 1024 *
    // 0.9375 = 960 wide.
    const Row rows[] = {
        {800, 600, 1024, 768, 0.78125f, 0.78125f, 1024, 768, 800, 600},
        {800, 600, 0xFFFF, 0xFFFF, 1.0f, 1.0f, 800, 600, 800, 600},
        {1536, 1152, 1024, 768, 1.5f, 1.5f, 1024, 768, 1536, 1152},
        {1280, 720, 1024, 768, 0.9375f, 0.9375f, 1024, 768, 960, 720},  // between bars: see SizeFitsThe...
        {800, 600, 0, 0, 1.0f, 1.0f, 800, 600, 800, 600},  // a zero design size has no ratio
    };
    // Each row needs a fresh world because a world refuses a second Load.
    for (const Row& r : rows) {
        CProbeWorld w;
        // Load fails unless a renderer has been registered on the context first.
        RegisterRecordingRenderer(w.m_pContext);
        ASSERT_EQ(w.Load(nullptr, r.width, r.height, 32, 0, 0, 1, 1, u"", r.virtualW, r.virtualH), ERR_OK);
        const WorldContext* ctx = w.m_pContext;
        SCOPED_TRACE(std::to_string(r.width) + "x" + std::to_string(r.height) + " over " +
                     std::to_string(r.virtualW) + "x" + std::to_string(r.virtualH));
        EXPECT_EQ(ctx->m_vScale[0], r.fx);
        EXPECT_EQ(ctx->m_vScale[1], r.fy);
        // The third scale component stays 1 in every row.
        EXPECT_EQ(ctx->m_vScale[2], 1.0f);
        EXPECT_EQ(ctx->m_nVirtualWidth, r.vw);
        EXPECT_EQ(ctx->m_nVirtualHeight, r.vh);
        EXPECT_EQ(ctx->m_nRealWidth, r.rw);
        EXPECT_EQ(ctx->m_nRealHeight, r.rh);
        EXPECT_EQ(w.Unload(), ERR_OK);
    }
}

TEST_F(ManagedWorldTest, SecondLoadIsRefusedAndKeepsTheFirstFactors) {
    RegisterRecordingRenderer(world.m_pContext);
    ASSERT_EQ(world.Load(nullptr, 800, 600, 32, 0, 0, 1, 1, u"", 1024, 768), ERR_OK);
    C3DEngine* const renderer = world.m_p3DEngine;
    // The refused second Load leaves the renderer pointer and the first Load's 0.78125 factor and
    // 800-pixel width untouched.
    EXPECT_EQ(world.Load(nullptr, 1536, 1152, 32, 0, 0, 1, 1, u"", 1024, 768), ERR_FAIL);
    EXPECT_EQ(world.m_p3DEngine, renderer);
    EXPECT_EQ(world.m_pContext->m_vScale[0], 0.78125f);
    EXPECT_EQ(world.m_pContext->m_nRealWidth, 800);
    EXPECT_EQ(world.Unload(), ERR_OK);
}

TEST_F(ManagedWorldTest, LoadReadsTheSpeedFactorAndFailsWithoutRenderer) {
    const std::string text = "[CAMERA]\nSPEED_FACTOR = 2.5\n";
    // The parameter object reads from the given text and byte count.
    CParameters_Static game(text.data(), static_cast<u32>(text.size()));
    // The game parameters go in the second slot; Load reads SPEED_FACTOR from their CAMERA
    // section.
    world.SetParameters(nullptr, &game, nullptr, nullptr, 0, nullptr, nullptr);
    // Without a registered renderer Load fails, yet the world accepts a later Load once one is
    // registered.
    EXPECT_EQ(world.Load(nullptr, 800, 600, 32, 0, 0, 1, 1, u"", 0xFFFF, 0xFFFF), ERR_FAIL)
        << "no renderer selected";
    RegisterRecordingRenderer(world.m_pContext);
    ASSERT_EQ(world.Load(nullptr, 800, 600, 32, 0, 0, 1, 1, u"", 0xFFFF, 0xFFFF), ERR_OK);
    EXPECT_EQ(world.m_fSpeedFactor, 2.5f);
    world.Unload();
}

TEST_F(ManagedWorldTest, UpdateAppliesTheSpeedFactorAndClearsIgnoreInput) {
    WorldContext* ctx = world.m_pContext;
    world.m_fSpeedFactor = 2.0f;
    world.m_bIgnoreInput = 1;
    ctx->m_fFrameRatio = 1.25;
    // Update multiplies the frame ratio by the speed factor, 1.25 * 2 = 2.5, and clears the
    // ignore-input flag set above.
    EXPECT_EQ(world.Update(), ERR_OK);
    EXPECT_DOUBLE_EQ(ctx->m_fFrameRatio, 2.5);
    EXPECT_EQ(world.m_bIgnoreInput, 0);
}

// ---- mouse, wheel and keys --------------------------------------------------

TEST_F(ManagedWorldTest, ClickIsScaledToTheVirtualScreen) {
    SetScreen(800, 600);
    ASSERT_EQ(world.m_pContext->m_vScale[0], 0.78125f);
    // Window point (400, 300) divided by 0.78125 lands on (512, 384), the middle of the virtual
    // screen.
    EXPECT_EQ(world.OnMessage(Msg(WM_LBUTTONDOWN, MK_LBUTTON, Point(400, 300))), ERR_OK);
    ASSERT_EQ(world.mouse.size(), 1u);
    EXPECT_EQ(world.mouse[0].kind, "down");
    EXPECT_EQ(world.mouse[0].x, 512.0f);
    EXPECT_EQ(world.mouse[0].y, 384.0f);
    EXPECT_EQ(world.mouse[0].button, 0u);
    const WorldContext* ctx = world.m_pContext;
    EXPECT_EQ(ctx->m_vMousePos[0], 512.0f) << "the context records virtual coordinates";
    EXPECT_EQ(ctx->m_vMousePos[1], 384.0f);
    // Button index 0 is the left button, in both the event and the context's button table.
    EXPECT_EQ(ctx->m_aButtonDown[0], 1);
}

TEST_F(ManagedWorldTest, MouseMessagesByPosition) {
    struct Row {
        UINT message;
        int x, y;
        const char* kind;  // null: nothing reaches the game
        f32 vx, vy;
    };
    // A move is passed on only when its virtual coordinates lie strictly between 0 and the virtual
    // width and height. Coordinates are truncated: 799 / 0.78125 = 1022.72 gives 1022, and 599 /
    // 0.78125 = 766.72 gives 766.
    const Row rows[] = {
        {WM_MOUSEMOVE, 400, 300, "move", 512, 384},
        {WM_MOUSEMOVE, 0, 300, nullptr, 0, 0},    // x = 0 is outside the open interval
        {WM_MOUSEMOVE, 400, 0, nullptr, 0, 0},
        {WM_MOUSEMOVE, 800, 300, nullptr, 0, 0},  // x = 1024 is the right edge, outside
        {WM_MOUSEMOVE, 799, 599, "move", 1022, 766},
        {WM_LBUTTONUP, 400, 300, "up", 512, 384},
        {WM_LBUTTONDOWN, 0, 0, "down", 0, 0},  // presses are not range-checked
    };
    for (const Row& r : rows) {
        CProbeWorld w;
        WorldContext* ctx = w.m_pContext;
        ctx->m_nVirtualWidth = 1024;
        ctx->m_nVirtualHeight = 768;
        ctx->m_vScale[0] = ctx->m_vScale[1] = 0.78125f;
        // Starting the recorded position at -1 shows whether a rejected move still wrote to the
        // context.
        ctx->m_vMousePos[0] = ctx->m_vMousePos[1] = -1.0f;
        SCOPED_TRACE(std::to_string(r.message) + " at " + std::to_string(r.x) + "," + std::to_string(r.y));
        EXPECT_EQ(w.OnMessage(Msg(r.message, 0, Point(r.x, r.y))), ERR_OK);
        if (!r.kind) {
            EXPECT_TRUE(w.mouse.empty());
            EXPECT_EQ(ctx->m_vMousePos[0], -1.0f) << "not recorded either";
            continue;
        }
        ASSERT_EQ(w.mouse.size(), 1u);
        EXPECT_EQ(w.mouse[0].kind, r.kind);
        EXPECT_EQ(w.mouse[0].x, r.vx);
        EXPECT_EQ(w.mouse[0].y, r.vy);
    }
}

TEST_F(ManagedWorldTest, CameraModeTurnsTheMapping) {
    struct Row {
        u32 mode;
        f32 x, y;
    };
    // Window (100, 50) on a 1024 x 768 virtual screen at scale 1.
    const Row rows[] = {{1, 100, 50}, {2, 924, 718}, {3, 50, 924}, {4, 718, 100}};
    for (const Row& r : rows) {
        CProbeWorld w;
        // The camera's orientation is read through the installed renderer, so one is needed for
        // the turned mapping.
        CRecordingRenderer* renderer = InstallRenderer(w);
        renderer->m_pCamera = new C3DCamera(w.m_pContext);
        renderer->m_pCamera->m_nOrientation = r.mode;
        w.m_pContext->m_nVirtualWidth = 1024;
        w.m_pContext->m_nVirtualHeight = 768;
        w.OnMessage(Msg(WM_LBUTTONDOWN, 0, Point(100, 50)));
        SCOPED_TRACE("mode " + std::to_string(r.mode));
        ASSERT_EQ(w.mouse.size(), 1u);
        EXPECT_EQ(w.mouse[0].x, r.x);
        EXPECT_EQ(w.mouse[0].y, r.y);
        // The context records the turned coordinates, the same ones the event carries.
        EXPECT_EQ(w.m_pContext->m_vMousePos[0], r.x);
        EXPECT_EQ(w.m_pContext->m_vMousePos[1], r.y);
    }
}

TEST_F(ManagedWorldTest, UnusableScaleFactorsMapOneToOne) {
    // A factor that is zero, negative, NaN or infinite is not divided by; the window point passes
    // through as is.
    for (f32 factor : {0.0f, -1.0f, std::numeric_limits<f32>::quiet_NaN(),
                       std::numeric_limits<f32>::infinity()}) {
        CProbeWorld w;
        WorldContext* ctx = w.m_pContext;
        ctx->m_nVirtualWidth = 1024;
        ctx->m_nVirtualHeight = 768;
        ctx->m_vScale[0] = ctx->m_vScale[1] = factor;
        w.OnMessage(Msg(WM_MOUSEMOVE, 0, Point(400, 300)));
        ASSERT_EQ(w.mouse.size(), 1u) << factor;
        EXPECT_EQ(w.mouse[0].x, 400.0f) << factor;
        EXPECT_EQ(w.mouse[0].y, 300.0f) << factor;
    }
}

TEST_F(ManagedWorldTest, WheelGivesOneStepPerMessage) {
    struct Row {
        int delta;
        f32 step;
    };
    // Each wheel message gives one step of 0.05 whatever its size; a zero delta counts as
    // downward, the same as any negative one.
    for (const Row& r : {Row{240, 0.05f}, Row{120, 0.05f}, Row{0, -0.05f}, Row{-120, -0.05f},
                         Row{-360, -0.05f}}) {
        world.mouse.clear();
        // The wheel delta sits in the high word of wParam as a 16-bit value, so -120 is stored as
        // its 16-bit two's-complement form.
        const WPARAM wParam = static_cast<WPARAM>(static_cast<WORD>(r.delta)) << 16;
        EXPECT_EQ(world.OnMessage(Msg(WM_MOUSEWHEEL, wParam, Point(10, 10))), ERR_OK);
        ASSERT_EQ(world.mouse.size(), 1u) << r.delta;
        EXPECT_EQ(world.mouse[0].kind, "wheel");
        EXPECT_EQ(world.mouse[0].x, r.step) << r.delta;
    }
}

TEST_F(ManagedWorldTest, IgnoredInputDropsPointerAndKeyDownButNotKeyUp) {
    SetScreen(1024, 768);
    WorldContext* ctx = world.m_pContext;
    const u8 keyA = 75;  // the key index of 'A'
    // The key starts down so that the key-up below has a pressed key to release.
    ctx->m_aKeyDown[keyA] = 1;
    world.m_bIgnoreInput = 1;
    // While input is ignored, moves, presses, releases, the wheel and key-down all return ERR_OK
    // but change nothing.
    for (const WorldMessage& m :
         {Msg(WM_MOUSEMOVE, 0, Point(10, 10)), Msg(WM_LBUTTONDOWN, 0, Point(10, 10)),
          Msg(WM_LBUTTONUP, 0, Point(10, 10)), Msg(WM_MOUSEWHEEL, WPARAM(120) << 16),
          Msg(WM_RBUTTONDOWN, 0, Point(10, 10)), Msg(WM_KEYDOWN, 'B')}) {
        EXPECT_EQ(world.OnMessage(m), ERR_OK);
    }
    EXPECT_TRUE(world.mouse.empty());
    EXPECT_EQ(ctx->m_aButtonDown[0], 0);
    EXPECT_EQ(ctx->m_aButtonDown[2], 0);
    EXPECT_EQ(ctx->m_nKeyPressedCount, 0);

    // Key-up and character messages are still processed, so a key that was already down gets its
    // release recorded.
    world.OnMessage(Msg(WM_KEYUP, 'A'));
    world.OnMessage(Msg(WM_CHAR, 'a'));
    EXPECT_EQ(ctx->m_aKeyReleased[keyA], 1) << "key-up still arrives";
    EXPECT_EQ(ctx->m_nKeyReleasedCount, 1);
    EXPECT_EQ(ctx->m_nLastChar, u'a');

    // Update clears the ignore flag, so the next messages are taken again.
    world.Update();  // the next frame takes input again
    world.OnMessage(Msg(WM_KEYDOWN, 'B'));
    world.OnMessage(Msg(WM_LBUTTONDOWN, 0, Point(10, 10)));
    EXPECT_EQ(ctx->m_nKeyPressedCount, 1);
    EXPECT_EQ(world.mouse.size(), 1u);
}

// ---- window messages without a window ---------------------------------------

TEST_F(ManagedWorldTest, DestroyQuitsUnlessRecreating) {
    // WM_DESTROY posts a quit, which DrainQueue reports as true.
    EXPECT_EQ(world.OnMessage(Msg(WM_DESTROY)), ERR_OK);
    EXPECT_TRUE(DrainQueue());
    // While the window is being recreated, the old window's destruction must not end the program,
    // so no quit is posted.
    world.m_pContext->m_bRecreatingWindow = 1;
    world.OnMessage(Msg(WM_DESTROY));
    EXPECT_FALSE(DrainQueue());
}

TEST_F(ManagedWorldTest, SizeSetsTheRealSize) {
    SetScreen(1024, 768);
    // The client size comes in lParam; a 4:3 client on a 4:3 design fills it with no bars, at 800
    // / 1024 = 0.78125.
    EXPECT_EQ(world.OnMessage(Msg(WM_SIZE, SIZE_RESTORED, Point(800, 600))), ERR_OK);
    const WorldContext* ctx = world.m_pContext;
    EXPECT_EQ(ctx->m_nRealWidth, 800);
    EXPECT_EQ(ctx->m_nRealHeight, 600);
    EXPECT_EQ(ctx->m_vScale[0], 0.78125f);
    EXPECT_EQ(ctx->m_vScale[1], 0.78125f);
}

TEST_F(ManagedWorldTest, SizeFitsThePictureBetweenBarsAndMapsTheMouseThroughIt) {
    struct Row {
        const char* label;
        u16 clientW, clientH;
        u16 realW, realH, left, top;
        f32 factor;
    };
    // The factor is the smaller of client / virtual per axis and the picture is virtual times
    // factor, with the spare pixels split as bars. 1280 x 1024: 1.25 beats 1.333, giving 960 rows
    // and a 64-row gap, 32 above. 1920 x 1080: 1.40625 beats 1.875, giving 1440 columns and 240 on
    // each side. 1025 x 768: factor 1, and the spare column goes after the picture, so the left
    // offset stays 0.
    const Row rows[] = {
        {"the design's shape", 800, 600, 800, 600, 0, 0, 0.78125f},
        {"a 1280 x 1024 screen: bars above and below", 1280, 1024, 1280, 960, 0, 32, 1.25f},
        {"a 1920 x 1080 screen: bars on the sides", 1920, 1080, 1440, 1080, 240, 0, 1.40625f},
        {"a window made narrow by its window manager", 1000, 1000, 1000, 750, 0, 125, 0.9765625f},
        {"an odd bar splits with the extra pixel after the picture", 1025, 768, 1024, 768, 0, 0, 1.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        SetScreen(1024, 768);
        world.mouse.clear();
        ASSERT_EQ(world.OnMessage(Msg(WM_SIZE, SIZE_RESTORED, Point(r.clientW, r.clientH))), ERR_OK);
        const WorldContext* ctx = world.m_pContext;
        EXPECT_EQ(ctx->m_nRealWidth, r.realW);
        EXPECT_EQ(ctx->m_nRealHeight, r.realH);
        EXPECT_EQ(ctx->m_nPictureLeft, r.left);
        EXPECT_EQ(ctx->m_nPictureTop, r.top);
        // The client size is still known in full, bars included, apart from the picture's real
        // size.
        EXPECT_EQ(ClientWidthOf(ctx), r.clientW);
        EXPECT_EQ(ClientHeightOf(ctx), r.clientH);
        EXPECT_FLOAT_EQ(ctx->m_vScale[0], r.factor);
        EXPECT_FLOAT_EQ(ctx->m_vScale[1], r.factor);
        // The picture's middle and its top-left pixel are the virtual screen's.
        const u16 midX = static_cast<u16>(r.left + r.realW / 2), midY = static_cast<u16>(r.top + r.realH / 2);
        world.OnMessage(Msg(WM_LBUTTONDOWN, MK_LBUTTON, Point(midX, midY)));
        // A release at the picture's top-left corner has the offset removed before scaling, so it
        // maps exactly to (0, 0).
        world.OnMessage(Msg(WM_LBUTTONUP, 0, Point(r.left, r.top)));
        ASSERT_EQ(world.mouse.size(), 2u);
        EXPECT_NEAR(world.mouse[0].x, 512.0f, 1.0f);
        EXPECT_NEAR(world.mouse[0].y, 384.0f, 1.0f);
        EXPECT_EQ(world.mouse[1].x, 0.0f);
        EXPECT_EQ(world.mouse[1].y, 0.0f);
    }
    // A minimised window (0 x 0) keeps the last picture.
    world.OnMessage(Msg(WM_SIZE, SIZE_MINIMIZED, Point(0, 0)));
    EXPECT_EQ(world.m_pContext->m_nRealWidth, 1024);
}

TEST_F(ManagedWorldTest, AltEnterRecreatesOncePerPress) {
    // Bit 29 of lParam marks Alt as held and the low word is the repeat count; bit 30, set on the
    // next message, marks an auto-repeat.
    const LPARAM altRepeat1 = (1 << 29) | 1;
    world.OnMessage(Msg(WM_SYSKEYDOWN, VK_RETURN, altRepeat1));
    world.OnMessage(Msg(WM_SYSKEYDOWN, VK_RETURN, altRepeat1 | (1 << 30)));  // held: auto-repeat
    ASSERT_EQ(world.recreations.size(), 1u);
    // The value recorded is the full-screen state asked for, the opposite of the current one: 1
    // from a window.
    EXPECT_EQ(world.recreations[0], 1) << "from a window to full screen";

    world.OnMessage(Msg(WM_SYSKEYUP, VK_RETURN, altRepeat1));
    // With the context in full screen the next press asks for 0, back to a window.
    world.m_pContext->m_bFullScreen = 1;
    world.OnMessage(Msg(WM_SYSKEYDOWN, VK_RETURN, altRepeat1));
    ASSERT_EQ(world.recreations.size(), 2u);
    EXPECT_EQ(world.recreations[1], 0) << "and back";

    // None of these three messages starts a recreation: an Alt key-up, another key with Alt, and
    // Return with a zero repeat count.
    world.OnMessage(Msg(WM_SYSKEYUP, VK_MENU, altRepeat1));
    world.OnMessage(Msg(WM_SYSKEYDOWN, 'X', altRepeat1));
    world.OnMessage(Msg(WM_SYSKEYDOWN, VK_RETURN, 1 << 29));  // repeat count bit clear
    EXPECT_EQ(world.recreations.size(), 2u);
    // Successful recreations post no quit.
    EXPECT_FALSE(DrainQueue());
}

TEST_F(ManagedWorldTest, FailedAltEnterQuits) {
    world.failRecreate = true;
    // lParam 1 sets only the repeat count, and the press is still handled.
    world.OnMessage(Msg(WM_SYSKEYDOWN, VK_RETURN, 1));
    EXPECT_EQ(world.recreations.size(), 1u);
    // A failed recreation posts a quit and leaves the latch set, which is why the fixture resets
    // it.
    EXPECT_TRUE(DrainQueue());
    EXPECT_EQ(CManagedWorld::s_bAltEnterLatch, 1);
}

TEST_F(ManagedWorldTest, SizingKeepsTheDesignAspect) {
    SetScreen(1024, 768);
    struct Row {
        WPARAM edge;
        RECT in, out;
    };
    // Dragging a side edge fixes the height from the width: 1280 * 768 / 1024 = 960, added to top
    // 50 for the left edge. Dragging the top or bottom fixes the width from the height: 960 * 1024
    // / 768 = 1280, added to left 10 for the top. The corner drags keep the width and move
    // whichever horizontal edge is dragged: 1000 - 960 = 40 for the top corners.
    const Row rows[] = {
        {WMSZ_RIGHT, {0, 0, 1280, 700}, {0, 0, 1280, 960}},
        {WMSZ_LEFT, {100, 50, 1380, 700}, {100, 50, 1380, 1010}},
        {WMSZ_BOTTOM, {0, 0, 500, 960}, {0, 0, 1280, 960}},
        {WMSZ_TOP, {10, 20, 500, 980}, {10, 20, 1290, 980}},
        {WMSZ_TOPLEFT, {0, 0, 1280, 1000}, {0, 40, 1280, 1000}},
        {WMSZ_TOPRIGHT, {0, 0, 1280, 1000}, {0, 40, 1280, 1000}},
        {WMSZ_BOTTOMLEFT, {0, 0, 1280, 10}, {0, 0, 1280, 960}},
        {WMSZ_BOTTOMRIGHT, {0, 0, 1280, 10}, {0, 0, 1280, 960}},
    };
    for (const Row& r : rows) {
        RECT rect = r.in;
        EXPECT_EQ(world.OnMessage(Msg(WM_SIZING, r.edge, reinterpret_cast<LPARAM>(&rect))), ERR_OK);
        SCOPED_TRACE("edge " + std::to_string(r.edge));
        EXPECT_EQ(rect.left, r.out.left);
        EXPECT_EQ(rect.top, r.out.top);
        EXPECT_EQ(rect.right, r.out.right);
        EXPECT_EQ(rect.bottom, r.out.bottom);
    }

    // The variable stands in for a held Shift key, which turns the aspect lock off.
    setenv("KESTRUNE_FORCE_SHIFT", "1", 1);
    RECT free = {0, 0, 1280, 700};
    world.OnMessage(Msg(WM_SIZING, WMSZ_RIGHT, reinterpret_cast<LPARAM>(&free)));
    EXPECT_EQ(free.bottom, 700) << "Shift held: free resizing";
}

TEST_F(ManagedWorldTest, SizingWithAnExtremeDesignRatioStaysInRange) {
    struct Row {
        const char* label;
        u16 virtualW, virtualH;
        WPARAM edge;
        RECT in, out;
    };
    // Results are held to at most 65535. A 65534 x 1 design dragged by its bottom edge to height
    // 65535 would need a width near 65535 * 65534, so it stops at 65535. The last row shows the
    // other side: 65535 / 65534 rounds down to a height of 1.
    const Row rows[] = {
        {"wide design, bottom edge", 65534, 1, WMSZ_BOTTOM, {0, 0, 10, 65535}, {0, 0, 65535, 65535}},
        {"tall design, right edge", 1, 65534, WMSZ_RIGHT, {0, 0, 65535, 10}, {0, 0, 65535, 65535}},
        {"tall design, top-left corner", 1, 65534, WMSZ_TOPLEFT, {0, 0, 65535, 65535}, {0, 0, 65535, 65535}},
        {"wide design, right edge", 65534, 1, WMSZ_RIGHT, {0, 0, 65535, 10}, {0, 0, 65535, 1}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        // Real size equals virtual here, so the factor is 1 and only the design ratio matters.
        SetScreen(r.virtualW, r.virtualH, r.virtualW, r.virtualH);
        RECT rect = r.in;
        world.OnMessage(Msg(WM_SIZING, r.edge, reinterpret_cast<LPARAM>(&rect)));
        EXPECT_EQ(rect.left, r.out.left);
        EXPECT_EQ(rect.top, r.out.top);
        EXPECT_EQ(rect.right, r.out.right);
        EXPECT_EQ(rect.bottom, r.out.bottom);
    }
}

TEST_F(ManagedWorldTest, FullScreenActivationIsIgnoredInAWindowOrWhileRecreating) {
    CRecordingRenderer* renderer = InstallRenderer(world);
    // Making CloseDisplay fail means any call would surface in the return value as well as in the
    // call log.
    renderer->failCloseDisplay = true;
    // Deactivation is ignored in a window, and also in full screen while the window is being
    // recreated.
    EXPECT_EQ(world.OnMessage(Msg(WM_ACTIVATE, WA_INACTIVE)), ERR_OK) << "a window";
    world.m_pContext->m_bFullScreen = 1;
    world.m_pContext->m_bRecreatingWindow = 1;
    EXPECT_EQ(world.OnMessage(Msg(WM_ACTIVATE, WA_INACTIVE)), ERR_OK) << "recreating";
    EXPECT_TRUE(renderer->calls.empty());
}

TEST_F(ManagedWorldTest, DeactivationClosesTheDirect3DDisplayOnly) {
    struct Row {
        u32 descriptorRow;
        bool closes;
    };
    // Rows 0-3 are the Direct3D family (capability bits 0x4, 0x2, 0x1, 0x8); 4 is OpenGL.
    for (const Row& r : {Row{0, true}, Row{1, true}, Row{2, true}, Row{3, true}, Row{4, false}}) {
        CProbeWorld w;
        CRecordingRenderer* renderer = InstallRenderer(w, r.descriptorRow);
        renderer->failCloseDisplay = true;
        w.m_pContext->m_bFullScreen = 1;
        SCOPED_TRACE("renderer row " + std::to_string(r.descriptorRow));
        EXPECT_EQ(w.OnMessage(Msg(WM_ACTIVATE, WA_INACTIVE)), r.closes ? ERR_FAIL : ERR_OK);
        EXPECT_EQ(renderer->calls.size(), r.closes ? 1u : 0u);
        if (r.closes) {
            EXPECT_EQ(renderer->calls[0], "CloseDisplay(1)");
        }
        // A click activation lacks bit 0 but activates: the display stays.
        renderer->calls.clear();
        EXPECT_EQ(w.OnMessage(Msg(WM_ACTIVATE, WA_CLICKACTIVE)), ERR_OK);
        EXPECT_TRUE(renderer->calls.empty());
    }
    // Restores the desktop mode in case a close changed it, and drops any messages that came with
    // it.
    ChangeDisplaySettingsW(nullptr, 0);
    DrainQueue();
}

TEST_F(ManagedWorldTest, OtherMessagesReachTheWorldTables) {
    const WorldContext* ctx = world.m_pContext;
    // A character is stored as the last character, the middle button is button index 1, and focus
    // changes are accepted; none of these produce a mouse event.
    EXPECT_EQ(world.OnMessage(Msg(WM_CHAR, 'z')), ERR_OK);
    EXPECT_EQ(ctx->m_nLastChar, u'z');
    EXPECT_EQ(world.OnMessage(Msg(WM_MBUTTONDOWN)), ERR_OK);
    EXPECT_EQ(ctx->m_aButtonDown[1], 1);
    EXPECT_EQ(world.OnMessage(Msg(WM_SETFOCUS)), ERR_OK);
    EXPECT_EQ(world.OnMessage(Msg(WM_KILLFOCUS)), ERR_OK);
    EXPECT_TRUE(world.mouse.empty());
}

// ---- external archive and parameters -----------------------------------------

class ExternalParamTest : public ManagedWorldTest {
protected:
    void SetUp() override {
        ManagedWorldTest::SetUp();
        // The main archive holds external.ini with K = 1; the external archive holds other.ini
        // with K = 2 and ext.ini with K = 3, so each lookup shows which archive answered.
        mainPak = dir.Write("main.pak", PackEntry("external.ini", "[S]\nK = 1\n"));
        extPak = dir.Write("ext.pak", PackEntry("other.ini", "[S]\nK = 2\n") +
                                          PackEntry("ext.ini", "[S]\nK = 3\n"));
        // The mode is set before SetParameters so the world takes the archive path for resources.
        world.m_nResourceMode = 0x42422;
        ASSERT_EQ(world.SetParameters(nullptr, nullptr, nullptr, Path(mainPak).c_str(), 0,
                                      &PackerFindEntry, nullptr),
                  ERR_OK);
    }
    // Converts the filesystem path through UTF-8 into the UTF-16 form the world's calls take.
    static std::u16string Path(const std::filesystem::path& p) { return FromUtf8(p.string()); }
    i32 Value() const {
        // -100 means no parameter object, -1 an object without the key, and any other value the K
        // that was read.
        return world.m_pExternalParam ? world.m_pExternalParam->GetInt(u"S", u"K", -1) : -100;
    }

    vasktest::TempDir dir;
    std::filesystem::path mainPak, extPak;
};

TEST_F(ExternalParamTest, FromPackerSearchesTheMainArchiveOnlyWithoutAnExternalOne) {
    // With no external archive open, the lookup goes to the main archive.
    EXPECT_EQ(world.LoadExternalParam_FromPacker(u"external.ini"), ERR_OK);
    EXPECT_EQ(Value(), 1);

    EXPECT_EQ(world.OpenExternalPacker(Path(extPak).c_str(), 0, nullptr), ERR_OK);
    ASSERT_NE(world.m_ExternalPacker.m_pFile, nullptr);
    EXPECT_EQ(world.LoadExternalParam_FromPacker(u"external.ini"), ERR_FAIL)
        << "the external archive lacks it: no fall-back to the main archive";
    // A failed load still removes the object loaded before.
    EXPECT_EQ(world.m_pExternalParam, nullptr) << "the old object went";
    EXPECT_EQ(world.LoadExternalParam_FromPacker(u"ext.ini"), ERR_OK);
    EXPECT_EQ(Value(), 3);

    // Loading from an archive requires the archive mode; in this mode the call is refused before
    // anything is touched.
    world.m_nResourceMode = 0x40400;  // streams from loose files
    EXPECT_EQ(world.LoadExternalParam_FromPacker(u"ext.ini"), ERR_FAIL);
    EXPECT_EQ(Value(), 3) << "refused before anything changed";
    // Unload closes the external archive and drops the parameter object.
    EXPECT_EQ(world.Unload(), ERR_OK);
    EXPECT_EQ(world.m_ExternalPacker.m_pFile, nullptr);
    EXPECT_EQ(world.m_pExternalParam, nullptr);
}

TEST_F(ExternalParamTest, OpenExternalPackerKeepsPathOffsetAndGivenFile) {
    // A missing file is not an error: the file pointer stays null while the offset and path are
    // kept.
    EXPECT_EQ(world.OpenExternalPacker(u"missing.pak", 7, nullptr), ERR_OK);
    EXPECT_EQ(world.m_ExternalPacker.m_pFile, nullptr);
    EXPECT_EQ(world.m_ExternalPacker.m_nBaseOffset, 7u);
    EXPECT_EQ(Text(world.m_ExternalPacker.m_szPath), u"missing.pak");

    // The main archive's own file: Unload leaves it to the world, which closes it once.
    std::FILE* mainFile = world.m_pContext->m_MainPacker.m_pFile;
    // A file passed in is used as given instead of opening the path.
    EXPECT_EQ(world.OpenExternalPacker(u"shared", 0, mainFile), ERR_OK);
    EXPECT_EQ(world.m_ExternalPacker.m_pFile, mainFile);
    EXPECT_EQ(world.LoadExternalParam_FromPacker(u"external.ini"), ERR_OK);
    EXPECT_EQ(Value(), 1);
    EXPECT_EQ(world.Unload(), ERR_OK);
    // The main archive's pointer is null after Unload, showing the shared file was closed through
    // the world.
    EXPECT_EQ(world.m_pContext->m_MainPacker.m_pFile, nullptr);
}

TEST_F(ExternalParamTest, ReopeningReleasesTheFileOpenedBefore) {
    world.OpenExternalPacker(Path(extPak).c_str(), 0, nullptr);
    // Each open replaces the file from the open before; the world still holds a file afterwards.
    world.OpenExternalPacker(Path(extPak).c_str(), 0, nullptr);  // the first file must not leak
    EXPECT_NE(world.m_ExternalPacker.m_pFile, nullptr);
    world.Unload();
}

TEST_F(ExternalParamTest, FromFileSucceedsUnlessOutOfMemory) {
    const auto file = dir.Write("ext.txt", "[S]\nK = 9\n");
    EXPECT_EQ(world.LoadExternalParam_FromFile(Path(file).c_str()), ERR_OK);
    EXPECT_EQ(Value(), 9);
    // A missing file also succeeds, leaving an empty object whose lookup returns the default -1.
    EXPECT_EQ(world.LoadExternalParam_FromFile(Path(dir / "none.txt").c_str()), ERR_OK);
    EXPECT_EQ(Value(), -1) << "an empty object";

    world.m_pContext->m_nLastError = 0;
    // The object is allocated with non-throwing new, so the test kit can make that allocation
    // fail.
    FailNextNothrowAllocation();
    // Only an allocation failure is reported, both as the return value and in the context's last
    // error, and no object remains.
    EXPECT_EQ(world.LoadExternalParam_FromFile(Path(file).c_str()), ERR_OUTOFMEMORY);
    EXPECT_EQ(world.m_pContext->m_nLastError, ERR_OUTOFMEMORY);
    EXPECT_EQ(world.m_pExternalParam, nullptr);
}

const char kStaticText[] = "[S]\nK = 5\n";
// Answers only for ext.ini, with the text's size minus the terminating zero: 10 bytes.
Result ExternalParamLookup(const char16_t* name, StaticResource* record) {
    if (Text(name) != u"ext.ini") return ERR_FAIL;
    record->m_nSize = sizeof kStaticText - 1;
    record->m_pData = reinterpret_cast<const u8*>(kStaticText);
    return ERR_OK;
}

TEST_F(ExternalParamTest, FromStaticNeedsTheMemorySourceAndTheLookup) {
    // Static loading needs the memory-source mode, a lookup on the context, and a name the lookup
    // knows; each missing piece gives ERR_FAIL.
    EXPECT_EQ(world.LoadExternalParam_FromStatic(u"ext.ini"), ERR_FAIL) << "streams from the archive";
    world.m_nResourceMode = 0x41411;
    EXPECT_EQ(world.LoadExternalParam_FromStatic(u"ext.ini"), ERR_FAIL) << "no lookup";
    world.m_pContext->m_pfnStaticLookup = &ExternalParamLookup;
    EXPECT_EQ(world.LoadExternalParam_FromStatic(u"missing"), ERR_FAIL);
    EXPECT_EQ(world.LoadExternalParam_FromStatic(u"ext.ini"), ERR_OK);
    EXPECT_EQ(Value(), 5);
}

// ---- the game window (needs a display) ---------------------------------------

LRESULT ForwardingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Until the world stores itself in the property, and after it removes it, messages go straight
    // to DefWindowProcW.
    if (auto* w = static_cast<CManagedWorld*>(GetPropW(window, WORLD_PROPERTY))) {
        const WorldMessage m = {window, message, wParam, lParam, {0, 0, 0}};
        // A failing world handler returns -1 instead of the default processing.
        if (Failed(w->OnMessage(m))) return -1;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

class MainWindowTest : public ManagedWorldTest {
protected:
    void SetUp() override {
        // Skipping before the base SetUp leaves the class name empty, which TearDown checks to do
        // nothing.
        if (!HasDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        ManagedWorldTest::SetUp();
        static int counter = 0;
        // The process id and a counter make every class name new, so a class left registered by
        // one test cannot clash with the next.
        const std::string name = "managed-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
        // The name is plain ASCII, so widening byte by byte is exact.
        className = std::u16string(name.begin(), name.end());
        WNDCLASSW wc = {};
        wc.lpfnWndProc = &ForwardingProc;
        wc.lpszClassName = className.c_str();
        ASSERT_NE(RegisterClassW(&wc), 0);
    }
    void TearDown() override {
        if (className.empty()) return;
        // The window goes before its class is unregistered, and its queued messages are drained so
        // none reach a later test.
        world.DestroyMainWindow();
        DrainQueue();
        UnregisterClassW(className.c_str(), nullptr);
        unsetenv("KESTRUNE_SCREEN_SIZE");
        ManagedWorldTest::TearDown();
    }
    static RECT WindowRect(HWND window) {
        RECT r = {};
        GetWindowRect(window, &r);
        return r;
    }

    std::u16string className;
    // CreateMainWindow fills in the window handle; the world keeps a pointer to this struct.
    WindowInfo info = {nullptr, nullptr, u"", SW_SHOWNORMAL, nullptr};
};

TEST_F(MainWindowTest, CreateMakesTheWindowWithTheWorldProperty) {
    u16 width = 640, height = 480;
    // The class name doubles as the game name in the title, as the FindWindowW check below relies
    // on.
    ASSERT_EQ(world.CreateMainWindow(width, height, 0, 0, className.c_str(), u"Demo", &info, 0), ERR_OK);
    ASSERT_NE(info.m_hWnd, nullptr);
    EXPECT_EQ(world.m_pWindowInfo, &info);
    EXPECT_EQ(GetPropW(info.m_hWnd, WORLD_PROPERTY), static_cast<HANDLE>(&world));
    // The client area, not the outer window, has the requested 640 x 480.
    RECT client = {};
    GetClientRect(info.m_hWnd, &client);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    EXPECT_EQ(FindWindowW(className.c_str(), (className + u" - Demo").c_str()), info.m_hWnd)
        << "titled by GetWindowTitle";
}

TEST_F(MainWindowTest, CreateTellsTheWorldTheWindowSize) {
    struct Row {
        const char* label;
        bool displayMode;
        u16 width, height;
    };
    const Row rows[] = {{"in a window", false, 640, 480}, {"in a full-screen display mode", true, 800, 600}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        WorldContext* ctx = world.m_pContext;
        // Zeroing the real size first shows that creation itself wrote the values checked below.
        ctx->m_nRealWidth = ctx->m_nRealHeight = 0;
        if (r.displayMode) {
            DEVMODEW mode = {};
            mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
            mode.dmPelsWidth = r.width;
            mode.dmPelsHeight = r.height;
            ASSERT_EQ(ChangeDisplaySettingsW(&mode, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
        }
        u16 width = r.width, height = r.height;
        // The width and height are passed by reference and may be changed to the window's actual
        // size.
        ASSERT_EQ(world.CreateMainWindow(width, height, r.displayMode, 0, className.c_str(), u"Demo", &info, 0),
                  ERR_OK);
        DrainQueue();
        RECT client = {};
        GetClientRect(info.m_hWnd, &client);
        EXPECT_GT(client.right, 0);
        // The context's real size follows the client area the window actually got, in a window and
        // after a mode change.
        EXPECT_EQ(ctx->m_nRealWidth, client.right);
        EXPECT_EQ(ctx->m_nRealHeight, client.bottom);
        world.DestroyMainWindow();
        if (r.displayMode) ChangeDisplaySettingsW(nullptr, 0);
        DrainQueue();
    }
}

TEST_F(MainWindowTest, AFullScreenWindowTakesTheDesktopsOwnSize) {
    const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    u16 width = 1024, height = 768;
    ASSERT_EQ(world.CreateMainWindow(width, height, 1, 0, className.c_str(), u"Demo", &info, 0), ERR_OK);
    DrainQueue();
    // In full screen the requested 1024 x 768 is replaced by the desktop size, and the new values
    // are written back through the width and height arguments.
    EXPECT_EQ(width, screenW) << "the size handed back is the window's";
    EXPECT_EQ(height, screenH);
    RECT client = {};
    GetClientRect(info.m_hWnd, &client);
    EXPECT_EQ(client.right, screenW);
    EXPECT_EQ(client.bottom, screenH);
    world.DestroyMainWindow();
    ChangeDisplaySettingsW(nullptr, 0);
}

TEST_F(MainWindowTest, CreateWithoutAClassRecordsNoDevice) {
    u16 width = 640, height = 480;
    world.m_pContext->m_nLastError = 0;
    // An unregistered class makes creation fail with ERR_NODEVICE, recorded as the last error, and
    // no handle is stored.
    EXPECT_EQ(world.CreateMainWindow(width, height, 0, 0, u"no-such-class", u"Demo", &info, 0), ERR_NODEVICE);
    EXPECT_EQ(world.m_pContext->m_nLastError, ERR_NODEVICE);
    EXPECT_EQ(info.m_hWnd, nullptr);
}

TEST_F(MainWindowTest, CenterMovesAWindowThatFits) {
    // The variable sets the screen size used for centring: (1000 - 600) / 2 = 200 and (800 - 400)
    // / 2 = 200.
    setenv("KESTRUNE_SCREEN_SIZE", "1000x800", 1);
    u16 width = 600, height = 400;
    ASSERT_EQ(world.CreateMainWindow(width, height, 0, 0, className.c_str(), u"Demo", &info, 0), ERR_OK);
    ASSERT_EQ(world.CenterMainWindow(), ERR_OK);
    RECT r = WindowRect(info.m_hWnd);
    EXPECT_EQ(r.left, 200);
    EXPECT_EQ(r.top, 200);
    EXPECT_EQ(r.right - r.left, 600);

    world.m_pContext->m_bFullScreen = 1;  // nothing in full screen
    SetWindowPos(info.m_hWnd, nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    world.CenterMainWindow();
    EXPECT_EQ(WindowRect(info.m_hWnd).left, 10);

    world.m_pContext->m_bFullScreen = 0;  // larger than the screen: stays
    // A 600-pixel-wide window does not fit a 500-pixel screen, so centring leaves it where it is.
    setenv("KESTRUNE_SCREEN_SIZE", "500x800", 1);
    world.CenterMainWindow();
    EXPECT_EQ(WindowRect(info.m_hWnd).left, 10);
}

TEST_F(MainWindowTest, DestroyIsHarmlessTwice) {
    u16 width = 320, height = 240;
    ASSERT_EQ(world.CreateMainWindow(width, height, 0, 0, className.c_str(), u"Demo", &info, 0), ERR_OK);
    const HWND window = info.m_hWnd;
    EXPECT_EQ(world.DestroyMainWindow(), ERR_OK);
    EXPECT_EQ(info.m_hWnd, nullptr);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(world.DestroyMainWindow(), ERR_OK);
    // The world property is removed before the window is destroyed, so WM_DESTROY never reaches
    // the world and no quit is posted; a second call on no window also succeeds.
    EXPECT_FALSE(DrainQueue()) << "the property goes first: WM_DESTROY does not reach the world";
}

TEST_F(MainWindowTest, RecreateReplacesTheWindowWithoutQuitting) {
    CRecordingRenderer* renderer = InstallRenderer(world);
    WorldContext* ctx = world.m_pContext;
    ctx->m_nVirtualWidth = 640;
    ctx->m_nVirtualHeight = 480;
    // With this set the probe runs the real recreation instead of only recording the request.
    world.realRecreate = true;
    u16 width = 320, height = 240;
    ASSERT_EQ(world.CreateMainWindow(width, height, 0, 0, className.c_str(), u"Demo", &info, 0), ERR_OK);
    const HWND old = info.m_hWnd;

    // The display is closed with 0, the full-screen flag asked for, and then set to the virtual
    // 640 x 480 on the new window.
    ASSERT_EQ(world.RecreateWindow(className.c_str(), u"Demo", 0, 0), ERR_OK);
    EXPECT_NE(info.m_hWnd, old);
    EXPECT_FALSE(IsWindow(old));
    EXPECT_EQ(GetPropW(info.m_hWnd, WORLD_PROPERTY), static_cast<HANDLE>(&world));
    EXPECT_EQ(ctx->m_hWnd, info.m_hWnd) << "the display mode names the new window";
    // The recreating flag is cleared once the new window is up.
    EXPECT_EQ(ctx->m_bRecreatingWindow, 0);
    RECT client = {};
    GetClientRect(info.m_hWnd, &client);
    EXPECT_EQ(client.right, 640) << "the new window has the virtual size";
    ASSERT_EQ(renderer->calls.size(), 2u);
    EXPECT_EQ(renderer->calls[0], "CloseDisplay(0)");
    EXPECT_EQ(renderer->calls[1], "SetDisplayMode(640,480,0,0)");

    // The old window's WM_DESTROY came while recreating, so no quit may be queued; a WM_SETCURSOR
    // for the new window must be.
    bool quit = false, cursor = false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        quit = quit || msg.message == WM_QUIT;
        cursor = cursor || (msg.message == WM_SETCURSOR && msg.hwnd == info.m_hWnd);
    }
    EXPECT_FALSE(quit);
    EXPECT_TRUE(cursor);
}

TEST_F(MainWindowTest, RecreateStopsWhenTheDisplayCannotClose) {
    CRecordingRenderer* renderer = InstallRenderer(world);
    renderer->failCloseDisplay = true;
    world.realRecreate = true;
    u16 width = 320, height = 240;
    ASSERT_EQ(world.CreateMainWindow(width, height, 0, 0, className.c_str(), u"Demo", &info, 0), ERR_OK);
    const HWND old = info.m_hWnd;
    // When the display cannot be closed, recreation stops before touching the window: the old one
    // stays and stays current.
    EXPECT_EQ(world.RecreateWindow(className.c_str(), u"Demo", 1, 0), ERR_FAIL);
    EXPECT_EQ(info.m_hWnd, old);
    EXPECT_TRUE(IsWindow(old));
    EXPECT_EQ(world.m_pContext->m_bRecreatingWindow, 0) << "cleared on failure";
    ASSERT_EQ(renderer->calls.size(), 1u);
    EXPECT_EQ(renderer->calls[0], "CloseDisplay(1)") << "the mode changes";
    DrainQueue();
    // Because the flag was cleared, destroying the old window posts a quit again.
    world.OnMessage(Msg(WM_DESTROY, 0, 0, old));
    EXPECT_TRUE(DrainQueue()) << "the window's end still quits";
}

TEST_F(MainWindowTest, RecreateClearsItsFlagWhenTheNewDisplayFails) {
    CRecordingRenderer* renderer = InstallRenderer(world);
    renderer->failSetDisplayMode = true;
    world.realRecreate = true;
    world.m_pContext->m_nVirtualWidth = 320;
    world.m_pContext->m_nVirtualHeight = 240;
    u16 width = 320, height = 240;
    ASSERT_EQ(world.CreateMainWindow(width, height, 0, 0, className.c_str(), u"Demo", &info, 0), ERR_OK);
    // A failing SetDisplayMode fails the recreation but still clears the flag.
    EXPECT_EQ(world.RecreateWindow(className.c_str(), u"Demo", 0, 0), ERR_FAIL);
    EXPECT_EQ(world.m_pContext->m_bRecreatingWindow, 0);
    ASSERT_EQ(renderer->calls.size(), 2u);
    EXPECT_EQ(renderer->calls[1], "SetDisplayMode(320,240,0,0)");
    world.m_pContext->m_bFullScreen = 1;
    renderer->failCloseDisplay = true;
    // With the flag clear, full-screen deactivation reaches the failing CloseDisplay and returns
    // ERR_FAIL.
    EXPECT_EQ(world.OnMessage(Msg(WM_ACTIVATE, WA_INACTIVE, 0, info.m_hWnd)), ERR_FAIL)
        << "activation is handled again";
    DrainQueue();
}

TEST_F(MainWindowTest, FullScreenActivationSizesTheWindowToTheDesktop) {
    WorldContext* ctx = world.m_pContext;
    ctx->m_nVirtualWidth = 800;
    ctx->m_nVirtualHeight = 600;
    ctx->m_nColorDepth = 32;
    const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    ASSERT_GT(screenW, 320);
    u16 width = 320, height = 240;
    ASSERT_EQ(world.CreateMainWindow(width, height, 0, 0, className.c_str(), u"Demo", &info, 0), ERR_OK);
    DrainQueue();
    ctx->m_bFullScreen = 1;
    // Activation in full screen resizes the window to the desktop whatever its size was.
    EXPECT_EQ(world.OnMessage(Msg(WM_ACTIVATE, WA_ACTIVE, 0, info.m_hWnd)), ERR_OK);
    RECT client = {};
    GetClientRect(info.m_hWnd, &client);
    EXPECT_EQ(client.right, screenW);
    EXPECT_EQ(client.bottom, screenH);

    // A click on the minimised full-screen game activates it in the same way.
    SetWindowPos(info.m_hWnd, nullptr, 0, 0, 320, 240, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(world.OnMessage(Msg(WM_ACTIVATE, WA_CLICKACTIVE, 0, info.m_hWnd)), ERR_OK);
    GetClientRect(info.m_hWnd, &client);
    EXPECT_EQ(client.right, screenW);
    EXPECT_EQ(client.bottom, screenH);
    bool cursor = false;
    MSG msg;
    // Full-screen activation also leaves a WM_SETCURSOR for the window in the queue.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        cursor = cursor || (msg.message == WM_SETCURSOR && msg.hwnd == info.m_hWnd);
    }
    EXPECT_TRUE(cursor);
    // Returns the desktop to its own mode for later tests.
    ChangeDisplaySettingsW(nullptr, 0);
}

}  // namespace
