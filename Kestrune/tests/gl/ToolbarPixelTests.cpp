// The demo world's toolbar, flashlight and touch feedback, built by the
// world's load from the demo pictures and drawn by Direct3D 8 as the game
// draws them: the strip's fill and right end in both modes with and without
// the switch, an entry's ink, the menubar and its buttons, the switch's front
// and, through its window, its back in both positions, the flashlight's dark
// ring around its lit centre and two touch marks at their own alphas. The
// help page's switch is drawn by both renderers: OpenGL clips it to the
// front's column, Direct3D 8 has no scissor, and the back shows only through
// the front's window under both. Each picture is kept in the test's working
// folder.
#include <string>
#include <vector>

#include "DemoWorldPixelKit.h"
#include "Kestrune/overlay/Flashlight.h"
#include "Kestrune/overlay/Toolbar.h"
#include "Kestrune/overlay/TouchScreen.h"

namespace toolbarpixeltest {

using namespace toolboxgl;
using kestrunegl::kDemoRatio;

// The demo pictures' colours.
constexpr u32 kMenubar = 0xFF3A2A1Cu;
constexpr u32 kRim = 0xFFD8B060u;  // the menubar's right edge and the switch front's border
constexpr u32 kObjective = 0xFF2A6FB0u;
constexpr u32 kZoom = 0xFF2AB06Fu;
constexpr u32 kInactive = 0xFF707070u;
constexpr u32 kPause = 0xFF7A6A3Au;
constexpr u32 kCasing = 0xFF5A4028u;   // the switch front's, around its window
constexpr u32 kBackOn = 0xFF3C9A48u;   // the back's left part, which the window shows on
constexpr u32 kKnob = 0xFFF0E4C8u;     // the back's middle
constexpr u32 kBackOff = 0xFF6A6460u;  // the back's right part, which the window shows off
constexpr u32 kBlack = 0xFF000000u;
constexpr u32 kWhite = 0xFFFFFFFFu;
constexpr u32 kYellow = 0xFFFFFF00u;  // the TOUCH_SCREEN colour over the white mark

// The toolbar's sizes on the virtual screen of 320 x 240.
constexpr f32 kMenubarWidth = 64.0f * kDemoRatio;
constexpr f32 kSwitchLeft = 320.0f - 110.0f * kDemoRatio;
// Virtual units a texel of the 128-texel switch pictures, drawn 110 wide;
// from the front's left edge: its casing, its window's ends.
constexpr f32 kSwitchTexel = 110.0f * kDemoRatio / 128.0f;
constexpr f32 kCasingAt = 10.0f * kSwitchTexel;
constexpr f32 kWindowLeft = 40.0f * kSwitchTexel;
constexpr f32 kWindowRight = 88.0f * kSwitchTexel;
constexpr f32 kTextStrip = 45.0f * kDemoRatio;
constexpr f32 kImageStrip = 90.0f * kDemoRatio;

// A level that shows the switch when asked, and the zoom as a field.
class SwitchWorld : public CKestruneWorld {
public:
    u8 GetLevelToolbarFlag() const override { return toolbarFlag; }
    bool IsZoomedOut() const override { return zoomedOut; }
    u8 toolbarFlag = 0;
    bool zoomedOut = true;
};

struct VirtualSpot {
    const char* label;
    f32 x, y;
    u32 colour;
};

class ToolbarPixels : public kestrunegl::DemoWorldPixelTestOf<SwitchWorld> {
protected:
    void SetUp() override {
        DemoWorldPixelTestOf::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NE(world.m_pToolbar, nullptr);
        ASSERT_NE(world.m_pFlashlight, nullptr);
        ASSERT_NE(world.m_pTouchScreen, nullptr);
        toolbar = world.m_pToolbar.get();
        ASSERT_FLOAT_EQ(toolbar->m_fMenubarWidth, kMenubarWidth);
        ASSERT_EQ(engine->ClearAll(), ERR_OK);
    }
    void ExpectVirtualSpots(const std::vector<VirtualSpot>& spots, int tolerance = 8) {
        for (const VirtualSpot& s : spots) {
            const u32 p = VirtualPixel(s.x, s.y);
            EXPECT_TRUE(NearColour(p, s.colour, tolerance))
                << s.label << " at (" << s.x << ", " << s.y << "): 0x" << std::hex << p;
        }
    }
    // Window pixels inside a virtual rectangle that show about the colour.
    int CountNear(f32 x0, f32 y0, f32 x1, f32 y1, u32 colour, int tolerance) {
        const auto column = [](f32 x) { return static_cast<int>(x * kRealWidth / kVirtualWidth); };
        const auto row = [](f32 y) { return static_cast<int>(y * kRealHeight / kVirtualHeight); };
        int n = 0;
        for (int y = row(y0); y < row(y1) && y < kRealHeight; ++y) {
            for (int x = column(x0); x < column(x1) && x < kRealWidth; ++x) {
                n += NearColour(Pixel(x, y), colour, tolerance) ? 1 : 0;
            }
        }
        return n;
    }

    CToolbar* toolbar = nullptr;
};

TEST_F(ToolbarPixels, TheStripFillsToTheScreensEdgeOrToTheSwitchInBothModesWithItsEntriesInk) {
    GameData* data = world.GetGameData();
    data->m_fToolbarFontWidth = data->m_fToolbarFontHeight = 14.0f;
    // The level gives the list's settings; the strip shows a few entries.
    toolbar->m_nMaxShown = 4;
    const struct {
        const char* label;
        u32 mode;
        u8 flag;
        f32 height;
        u32 fill, ink;
        const char* snapshot;
    } cases[] = {
        {"text mode", TOOLBAR_MODE_SIMPLE_TEXTS, 0, kTextStrip, kBlack, 0xFFFF2020u, "toolbar_text.png"},
        {"images mode", TOOLBAR_MODE_IMAGES_AND_TEXTS, 0, kImageStrip, kWhite, 0xFF2020FFu, "toolbar_images.png"},
        {"text mode, switch", TOOLBAR_MODE_SIMPLE_TEXTS, 1, kTextStrip, kBlack, 0xFFFF2020u,
         "toolbar_text_switch.png"},
        {"images mode, switch", TOOLBAR_MODE_IMAGES_AND_TEXTS, 1, kImageStrip, kWhite, 0xFF2020FFu,
         "toolbar_images_switch.png"},
    };
    const f32 size[2] = {64.0f, 32.0f};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        world.toolbarFlag = c.flag;
        ASSERT_EQ(toolbar->SetMode(c.mode), ERR_OK);
        toolbar->m_aModes[c.mode].m_nTextColor = c.ink;
        toolbar->RemoveAllItems();
        // A missing game string has a text of its own; in the images mode only "2 x" is written.
        toolbar->AddItem(60000, 0, 0, size, false);
        toolbar->AddItem(60000, 0, 0, size, false);
        toolbar->UpdateItems();
        ASSERT_EQ(engine->ClearAll(), ERR_OK);
        toolbar->DrawBar();
        toolbar->DrawFrame();
        toolbar->DrawItems();
        KeepSnapshot(c.snapshot);
        const f32 end = c.flag ? kSwitchLeft : 320.0f;
        const f32 middle = 240.0f - c.height / 2.0f;
        ExpectVirtualSpots({
            {"the fill near the strip's end", end - 4.0f, middle, c.fill},
            {"above the strip", 200.0f, 240.0f - c.height - 4.0f, kClear},
            {"left of the strip, where the menubar goes", kMenubarWidth - 4.0f, middle, kClear},
        });
        if (c.flag) {
            ExpectVirtualSpots({{"the switch's place", 314.0f, 238.0f, kClear}});
        }
        EXPECT_GE(CountNear(kMenubarWidth, 240.0f - c.height, 200.0f, 240.0f, c.ink, 60), 3) << "the entry's ink";
        EXPECT_EQ(CountNear(250.0f, 240.0f - c.height, end, 240.0f, c.ink, 60), 0) << "no ink past the entry";
    }
}

TEST_F(ToolbarPixels, TheMenubarShowsItsButtonsForTheObjectiveAndTheZoom) {
    const struct {
        const char* label;
        i32 objective;
        bool zoomedOut;
        u32 first, second;
        const char* snapshot;
    } cases[] = {
        {"an objective, zoomed in", 0, false, kObjective, kZoom, "toolbar_menubar_active.png"},
        {"no objective, zoomed out", -1, true, kInactive, kInactive, "toolbar_menubar_inactive.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        world.m_nObjectiveIndex = c.objective;
        world.zoomedOut = c.zoomedOut;
        toolbar->UpdateButtonStates();
        ASSERT_EQ(engine->ClearAll(), ERR_OK);
        toolbar->DrawButtons();
        KeepSnapshot(c.snapshot);
        // Each button's inner disc, left of its letter, at its design place times the ratio.
        ExpectVirtualSpots(
            {
                {"the menubar", 4.0f, 40.0f, kMenubar},
                {"the menubar's rim", 17.0f, 40.0f, kRim},
                {"the objective button", 5.0f, 467.0f * kDemoRatio, c.first},
                {"the zoom button", 5.0f, 554.0f * kDemoRatio, c.second},
                {"the pause button", 5.0f, 645.0f * kDemoRatio, kPause},
                {"right of the menubar", 40.0f, 40.0f, kClear},
            },
            24);
    }
}

TEST_F(ToolbarPixels, TheSwitchsFrontSitsInTheLowerRightCornerAndItsBackStaysInsideIt) {
    world.toolbarFlag = 1;
    ASSERT_EQ(toolbar->SetMode(TOOLBAR_MODE_SIMPLE_TEXTS), ERR_OK);
    const struct {
        const char* label;
        f32 ratio;
        u32 windowLeft, windowRight;  // the knob right on green when open, left on grey when closed
        const char* snapshot;
    } cases[] = {
        {"open", 1.0f, kBackOn, kKnob, "toolbar_switch_open.png"},
        {"closed", -1.0f, kKnob, kBackOff, "toolbar_switch_closed.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        toolbar->m_fOpenRatio = c.ratio;
        ASSERT_EQ(engine->ClearAll(), ERR_OK);
        toolbar->DrawBar();
        toolbar->DrawHandle();
        KeepSnapshot(c.snapshot);
        ExpectVirtualSpots({
            {"the front's casing", kSwitchLeft + kCasingAt, 235.0f, kCasing},
            {"the window's left end", kSwitchLeft + kWindowLeft, 235.0f, c.windowLeft},
            {"the window's right end", kSwitchLeft + kWindowRight, 235.0f, c.windowRight},
            // the strip's end, which the switch drawn after it leaves bare
            {"beside the front", kSwitchLeft - 4.0f, 235.0f, kBlack},
            {"above the front", 303.0f, 226.0f, kClear},
        });
    }
}

TEST_F(ToolbarPixels, TheFlashlightLightsItsCentreInsideADarkRing) {
    CFlashlight* light = world.m_pFlashlight.get();
    // The scene at the demo's ratio: the light of 128 is 40 virtual units across.
    f32* view = world.GetGameData()->m_mLevelView;
    math.MatrixIdentity(view);
    view[0] = view[5] = kDemoRatio;
    light->Reset();
    EXPECT_EQ(light->SetTarget(160.0f, 120.0f), ERR_FAIL);
    const struct {
        const char* label;
        u32 frames;
        u32 centre;
        const char* snapshot;
    } cases[] = {
        {"half lit", 5, Mix(kBlack, kWhite, 127), "flashlight_half.png"},
        {"lit", 6, kWhite, "flashlight_lit.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (u32 i = 0; i < c.frames; ++i) light->Update();
        ASSERT_EQ(engine->ClearAll(), ERR_OK);
        FillRect(0, 0, 320, 240, kWhite);
        light->Draw();
        KeepSnapshot(c.snapshot);
        ExpectVirtualSpots({
            {"the centre", 160.0f, 120.0f, c.centre},
            {"outside the light's disc", 176.0f, 120.0f, kBlack},
            {"the ring", 250.0f, 120.0f, kBlack},
            {"the ring's far corner", 4.0f, 4.0f, kBlack},
        });
    }
    EXPECT_EQ(light->m_nState, FLASHLIGHT_ON);
}

TEST_F(ToolbarPixels, TwoTouchMarksShowAtTheirOwnAlphas) {
    CTouchScreen* touch = world.m_pTouchScreen.get();
    touch->SetTouch(100.0f, 120.0f, 0);
    for (int i = 0; i < 6; ++i) touch->Update();
    touch->SetTouch(220.0f, 120.0f, 1);
    touch->Draw();
    KeepSnapshot("touch_marks.png");
    // The mark's opaque ring, 9 units left of each centre; the first has faded to 0.55.
    ExpectVirtualSpots({
        {"the fresh mark's ring", 211.0f, 120.0f, kYellow},
        {"the older mark's ring", 91.0f, 120.0f, Mix(kYellow, kClear, 140)},
        {"between the marks", 160.0f, 120.0f, kClear},
    });
}

// Direct3D 8 as the game draws the help page, and OpenGL, which clips.
class HandlePixels : public ToolbarPixels, public ::testing::WithParamInterface<Renderer> {
protected:
    HandlePixels() { renderer = GetParam(); }
};

TEST_P(HandlePixels, TheHelpPagesSwitchShowsItsBackOnlyThroughItsFrontsWindowWithOrWithoutAScissor) {
    const struct {
        const char* label;
        bool on;
        u32 windowLeft, windowRight;
        f32 x;  // beside the front, on the side the back slides to
    } cases[] = {
        {"off: the back slides left", false, kKnob, kBackOff, 138.0f},
        {"on: the back slides right", true, kBackOn, kKnob, 181.0f},
    };
    const f32 left = 160.0f - 55.0f * kDemoRatio;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(engine->ClearAll(), ERR_OK);
        toolbar->DrawHandleAt(120.0f, c.on);
        KeepSnapshot((std::string("toolbar_handle_") + RendererName(renderer) + (c.on ? "_on" : "_off") + ".png")
                         .c_str());
        ExpectVirtualSpots({
            {"the front's casing", left + kCasingAt, 120.0f, kCasing},
            {"the window's left end", left + kWindowLeft, 120.0f, c.windowLeft},
            {"the window's right end", left + kWindowRight, 120.0f, c.windowRight},
            {"beside the front", c.x, 120.0f, kClear},
        });
        // After the help page nothing stays clipped.
        FillRect(0, 0, 320, 240, kWhite);
        ExpectVirtualSpots({{"the screen's corner", 4.0f, 4.0f, kWhite}});
    }
}

INSTANTIATE_TEST_SUITE_P(Renderers, HandlePixels, ::testing::Values(Renderer::Direct3D8, Renderer::OpenGL),
                         [](const ::testing::TestParamInfo<Renderer>& info) { return RendererName(info.param); });

}  // namespace toolbarpixeltest
