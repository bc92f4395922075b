// The toolbar built by its own Init on the memory renderer, in a world whose
// level says whether the switch shows and that notes the menubar's world
// operations: the sized names, the menubar and the strip's geometry, the
// modes, the open ratio, the strip's spring-back, inertia and marquee, the
// input of the menubar, the strip and the switch, and the switch's burst. A
// fixed frame step; the drag's stopwatch is moved by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "InertiaTestKit.h"
#include "Kestrune/game/GameData.h"
#include "Kestrune/overlay/InertiaPosition.h"
#include "Kestrune/overlay/Particules.h"
#include "Kestrune/overlay/Toolbar.h"
#include "Kestrune/world/KestruneWorld.h"
#include "ScreenTestKit.h"
#include "Vask3D/Random.h"
#include "Vask3D_ToolBox/DialogFrame.h"
#include "Vask3D_ToolBox/Particule.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/UtilsString.h"

namespace {

using inertiatest::TestClock;
using overlaytest::DrawsOf;
using toolboxtest::PackEntry;

// The level's switch byte and the zoom come from fields; the menubar's
// world operations are noted by name.
class ToolbarWorld : public CKestruneWorld {
public:
    // The toolbar reads this byte to decide whether the switch shows; a case sets 1 for a switch
    // and 0 for none, and the world's m_bStateFlag2 can still hide it.
    u8 GetLevelToolbarFlag() const override { return toolbarFlag; }
    // Each menubar operation appends its name, so a case compares the whole sequence against a
    // vector; an empty vector means the click reached no world operation.
    void ShowObjective() override { calls.push_back("objective"); }
    void RequestViewReset() override { calls.push_back("reset"); }
    void SkipPuzzle() override { calls.push_back("skip"); }
    // The zoom button's action depends on this: zoomed in it resets the view, zoomed out it stays
    // inactive unless the developer flag turns it into a skip.
    bool IsZoomedOut() const override { return zoomedOut; }
    void OpenInGameMenu() override { calls.push_back("menu"); }

    // The defaults give no switch and a zoomed-out view until a case changes them.
    u8 toolbarFlag = 0;
    bool zoomedOut = true;
    std::vector<std::string> calls;
};

// The sized names the demo data uses; every other picture by its default name.
const std::string kSizedKeys =
    "[MENUBAR]\nMENUBAR_TEXTURE_FILE_NAME = menubar.64x1024.png\n"
    "[SWITCH]\nSWITCH_TEXTURE_FRONT_FILE_NAME = switch_front.128x32.png\n";

// Every picture, sized name or default, is packed with the same content. Each key choice therefore
// finds its file, and an Init failure in the key cases comes from the name's size rather than a
// missing entry.
std::string Pictures() {
    std::string archive;
    for (const char* name :
         {"toolbar_up_left.png", "toolbar_up.png", "toolbar_up_right.png", "toolbar_left.png", "toolbar_body.png",
          "toolbar_right.png", "toolbar_bottom_left.png", "toolbar_bottom.png", "toolbar_bottom_right.png",
          "menubar.png", "menubar.64x1024.png", "menubar.0x1024.png", "buttons.ingame.png", "buttons.modes.png",
          "switch_front.png", "switch_front.128x32.png", "switch_back.png", "firework.png", "star.png",
          "pulse.png", "extra.png"}) {
        archive += PackEntry(name, "picture");
    }
    return archive;
}

// With the default keys, at 1024 x 768 and ratio 1.
constexpr f32 kMenubarWidth = 64.0f;
// The strip's right end when the switch shows: 1024 - 110 = 914.
constexpr f32 kSwitchLeft = 1024.0f - 110.0f;  // the front's default width
// The switch's middle, half of 110 in from the right edge: 969.
constexpr f32 kSwitchX = 1024.0f - 55.0f;
constexpr f32 kSwitchTravel = (94.0f - 41.0f) / 2.0f;
// Strip heights per mode: the text strip's top is at 768 - 45 = 723, the images strip's at 678.
constexpr f32 kTextStrip = 45.0f;
constexpr f32 kImageStrip = 90.0f;

class ToolbarTest : public ::testing::Test {
protected:
    // ctx and data are read from world, which is declared before them and so is built first.
    // Seeding the random source with 11 keeps particle counts and positions the same on every run.
    ToolbarTest() : ctx(world.m_pContext), data(world.GetGameData()) {
        RandomSeed(ctx, 11);
        pak = dir.Write("main.pak", Pictures());
    }
    ~ToolbarTest() override {
        // The particles and inertia position that some cases hand to the world are released and
        // dropped here, after the toolbar.
        toolbar->Release();
        if (world.m_pParticules) world.m_pParticules->Release();
        world.m_pParticules.reset();
        world.m_pInertiaPos.reset();
    }

    // Each call starts over with a fresh toolbar. The main archive is closed, the given keys are
    // installed as the game parameters, and the archive is reopened. The last error is cleared so
    // a case's error check sees only this Init's text.
    Result Init(const std::string& keys = kSizedKeys) {
        toolbar->Release();
        toolbar = std::make_unique<CToolbar>(ctx);
        overlaytest::CloseMainArchive(ctx);
        text = keys;
        params = std::make_unique<CParameters_Static>(text.data(), static_cast<u32>(text.size()));
        ctx->m_pParamsGame = params.get();
        overlaytest::OpenMainArchive(ctx, pak);
        ctx->m_szLastError[0] = 0;
        return toolbar->Init();
    }

    // A first entry of the given width in the text mode, the scroll at its start.
    ToolbarItem* FirstEntry(f32 width) {
        // Size 64 x 32 in the text mode; the entry's measured width is then overwritten. The
        // scroll limits depend only on that width against the 958 available (1024 - 64 - 2).
        const f32 size[2] = {64.0f, 32.0f};
        toolbar->AddItem(1, 0, 0, size, false);
        // The first entry is the head of the item list, whose value holds the item pointer.
        auto* item = reinterpret_cast<ToolbarItem*>(toolbar->m_listItems.m_pHead->nValue);
        item->m_fTextWidth = width;
        return item;
    }
    void Frames(u32 n) {
        for (u32 i = 0; i < n; ++i) toolbar->Update();
    }
    // Frames until the marquee leaves its state, at most limit; limit + 1 when it stays.
    u32 MarqueeFrames(u32 limit = 2000) {
        const u32 state = toolbar->m_nMarqueeState;
        for (u32 n = 1; n <= limit; ++n) {
            toolbar->Update();
            if (toolbar->m_nMarqueeState != state) return n;
        }
        return limit + 1;
    }
    void PointerAt(f32 pressX, f32 pressY, f32 x, f32 y) {
        // OnClick compares the press position with the current one, so both are set; passing the
        // same point twice gives a click in place.
        ctx->m_vMousePressPos[0] = pressX;
        ctx->m_vMousePressPos[1] = pressY;
        ctx->m_vMousePos[0] = x;
        ctx->m_vMousePos[1] = y;
    }
    static const std::vector<memrender::Vertex>& Vertices(C3DObject* object) {
        // Only the memory renderer keeps vertices, so the object is cast to read them.
        return static_cast<memrender::CMemoryObject*>(object)->m_Vertices;
    }
    // The strip's fill on screen: left, top, right, bottom.
    std::vector<f32> BarRect() const {
        // Vertices 0 and 3 are opposite corners; min and max make the rectangle independent of
        // their order. The object matrix's translation, elements 12 and 13, moves them to the
        // screen.
        const auto& v = Vertices(toolbar->m_pBar);
        const f32* m = toolbar->m_pBar->m_pMatrix;
        const f32* a = v[0].position;
        const f32* b = v[3].position;
        return {m[12] + std::min(a[0], b[0]), m[13] + std::min(a[1], b[1]), m[12] + std::max(a[0], b[0]),
                m[13] + std::max(a[1], b[1])};
    }
    // The frame snaps its corners to whole units: an odd height leaves the fill half a unit off.
    static void ExpectRect(const std::vector<f32>& rect, const std::vector<f32>& expected) {
        ASSERT_EQ(rect.size(), expected.size());
        for (size_t i = 0; i < rect.size(); ++i) EXPECT_NEAR(rect[i], expected[i], 0.5f) << "side " << i;
    }

    // Advance takes microseconds: the drag case's 20000 is its "20 ms".
    TestClock clock;
    ToolbarWorld world;
    WorldContext* ctx;
    GameData* data;
    // The renderer records each object's draws for DrawsOf to read.
    overlaytest::RecordingGameRenderer renderer{world};
    vasktest::TempDir dir;
    std::filesystem::path pak;
    std::string text;
    std::unique_ptr<CParameters_Static> params;
    // A toolbar exists from construction, so Init and the destructor always have one to release.
    std::unique_ptr<CToolbar> toolbar = std::make_unique<CToolbar>(ctx);
};

// An empty key text leaves the default names, whose menubar name carries no size. A zero in the
// size, as in 0x1024, counts as no size too.
TEST_F(ToolbarTest, AMenubarOrSwitchFrontNameWithoutItsSizeFailsTheInitNamingTheKey) {
    const struct {
        const char* label;
        std::string keys;
        Result result;
        std::u16string error;  // a part of the last error text
    } cases[] = {
        {"both sized", kSizedKeys, ERR_OK, u""},
        {"the default names", "", ERR_FAIL, u"MENUBAR_TEXTURE_FILE_NAME = \"menubar.png\" has no size"},
        {"a menubar without size", "[MENUBAR]\nMENUBAR_TEXTURE_FILE_NAME = menubar.png\n"
                                   "[SWITCH]\nSWITCH_TEXTURE_FRONT_FILE_NAME = switch_front.128x32.png\n",
         ERR_FAIL, u"MENUBAR_TEXTURE_FILE_NAME = \"menubar.png\""},
        {"a menubar of no width", "[MENUBAR]\nMENUBAR_TEXTURE_FILE_NAME = menubar.0x1024.png\n"
                                  "[SWITCH]\nSWITCH_TEXTURE_FRONT_FILE_NAME = switch_front.128x32.png\n",
         ERR_FAIL, u"\"menubar.0x1024.png\" has no size"},
        {"a switch front without size", "[MENUBAR]\nMENUBAR_TEXTURE_FILE_NAME = menubar.64x1024.png\n"
                                        "[SWITCH]\nSWITCH_TEXTURE_FRONT_FILE_NAME = switch_front.png\n",
         ERR_FAIL, u"SWITCH_TEXTURE_FRONT_FILE_NAME = \"switch_front.png\" has no size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case runs a fresh Init with its own keys.
        EXPECT_EQ(Init(c.keys), c.result);
        // Only a part of the error text is matched. The empty part of the first case matches any
        // text.
        EXPECT_NE(std::u16string(ctx->m_szLastError).find(c.error), std::u16string::npos)
            << ToUtf8(ctx->m_szLastError);
        // Release must succeed and leave every picture object null, whether or not Init failed.
        EXPECT_EQ(toolbar->Release(), ERR_OK);
        EXPECT_EQ(toolbar->m_pMenubar, nullptr);
        EXPECT_EQ(toolbar->m_pSwitch, nullptr);
        EXPECT_EQ(toolbar->m_pDrag, nullptr);
    }
}

// At ratio 0.5 the quad keeps its 64 texels but is drawn from -32 to 32. Its height is 768 /
// ratioY: 1536 at 0.5 and 1024 at 0.75.
TEST_F(ToolbarTest, TheMenubarShowsTheRightPartOfItsPictureAndReachesTheScreensBottom) {
    const struct {
        const char* label;
        f32 ratio, ratioY;
        f32 left, right, bottom;
    } cases[] = {
        {"ratio 1", 1.0f, 1.0f, 0.0f, 64.0f, 768.0f},
        // Half of the 64 texels is off screen; the quad is as high as the design screen.
        {"ratio 0.5", 0.5f, 0.5f, -32.0f, 32.0f, 1536.0f},
        {"ratio 0.5, 0.75 high", 0.5f, 0.75f, -32.0f, 32.0f, 1024.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The horizontal ratio is written to both fields; only the vertical one differs between
        // cases.
        data->m_fScreenRatio = data->m_fScreenRatioX = c.ratio;
        data->m_fScreenRatioY = c.ratioY;
        ASSERT_EQ(Init(), ERR_OK) << ToUtf8(ctx->m_szLastError);
        // The menubar's width scales with the ratio: 64 x 0.5 = 32.
        EXPECT_EQ(toolbar->m_fMenubarWidth, c.right);
        const auto& v = Vertices(toolbar->m_pMenubar);
        ASSERT_EQ(v.size(), 4u);
        const f32 corners[4][4] = {{c.left, 0, 0, 0}, {c.right, 0, 1, 0}, {c.left, c.bottom, 0, 1},
                                   {c.right, c.bottom, 1, 1}};
        for (u32 i = 0; i < 4; ++i) {
            SCOPED_TRACE("vertex " + std::to_string(i));
            EXPECT_FLOAT_EQ(v[i].position[0], corners[i][0]);
            EXPECT_FLOAT_EQ(v[i].position[1], corners[i][1]);
            EXPECT_EQ(v[i].uv0[0], corners[i][2]) << "the whole texture";
            EXPECT_EQ(v[i].uv0[1], corners[i][3]);
        }
        // The buttons' hit places follow the ratios too; a frame's draw places them.
        toolbar->DrawButtons();
        // The pause button's design place (30, 645) scales with the ratios, for example to (15,
        // 322.5) at 0.5.
        PointerAt(30.0f * c.ratio, 645.0f * c.ratioY, 30.0f * c.ratio, 645.0f * c.ratioY);
        world.calls.clear();
        EXPECT_EQ(toolbar->OnClick(), ERR_OK);
        EXPECT_EQ(world.calls, std::vector<std::string>{"menu"});
    }
}

// The frame spans the strip without the menubar: 960 wide without a switch, 850 with one. The fill
// is black in the text mode and white in the images mode.
TEST_F(ToolbarTest, TheStripReachesTheScreensEdgeOrStopsShortOfTheSwitch) {
    const struct {
        const char* label;
        u8 flag;
        u8 stateFlag2;
        u32 mode;
        f32 right, height;
        u32 colour;
    } cases[] = {
        {"text mode, no switch", 0, 0, TOOLBAR_MODE_SIMPLE_TEXTS, 1024.0f, kTextStrip, 0xFF000000u},
        {"images mode, no switch", 0, 0, TOOLBAR_MODE_IMAGES_AND_TEXTS, 1024.0f, kImageStrip, 0xFFFFFFFFu},
        {"text mode, switch", 1, 0, TOOLBAR_MODE_SIMPLE_TEXTS, kSwitchLeft, kTextStrip, 0xFF000000u},
        {"images mode, switch", 1, 0, TOOLBAR_MODE_IMAGES_AND_TEXTS, kSwitchLeft, kImageStrip, 0xFFFFFFFFu},
        {"the second state flag hides the switch", 1, 1, TOOLBAR_MODE_SIMPLE_TEXTS, 1024.0f, kTextStrip,
         0xFF000000u},
    };
    // Init runs once; each SetMode lays the strip out again and reads the switch flags as they
    // stand.
    ASSERT_EQ(Init(), ERR_OK) << ToUtf8(ctx->m_szLastError);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        world.toolbarFlag = c.flag;
        world.m_bStateFlag2 = c.stateFlag2;
        ASSERT_EQ(toolbar->SetMode(c.mode), ERR_OK);
        // The switch shows exactly when the strip stops at 914.
        EXPECT_EQ(toolbar->HasSwitch(), c.right != 1024.0f);
        EXPECT_EQ(toolbar->GetStripHeight(), c.height);
        ExpectRect(BarRect(), {kMenubarWidth, 768.0f - c.height, c.right, 768.0f});
        EXPECT_EQ(Vertices(toolbar->m_pBar)[0].diffuse, c.colour);
        EXPECT_EQ(toolbar->m_pFrame->m_fWidth, c.right - kMenubarWidth);
        EXPECT_EQ(toolbar->m_pFrame->m_fHeight, c.height);
        // The entries' width: the strip less a start margin on each side.
        EXPECT_EQ(toolbar->m_fAvailableWidth, c.right - kMenubarWidth - 2.0f);
    }
}

// Modes 2, 3 and the largest u32 all fail. Mode, height and strip rectangle stay those of the
// images mode set before.
TEST_F(ToolbarTest, AModeAboveOneIsRefusedAndChangesNothing) {
    ASSERT_EQ(Init(), ERR_OK);
    ASSERT_EQ(toolbar->SetMode(TOOLBAR_MODE_IMAGES_AND_TEXTS), ERR_OK);
    const std::vector<f32> before = BarRect();
    for (u32 mode : {2u, 3u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(toolbar->SetMode(mode), ERR_FAIL);
        EXPECT_EQ(toolbar->m_nMode, TOOLBAR_MODE_IMAGES_AND_TEXTS);
        EXPECT_EQ(toolbar->GetStripHeight(), kImageStrip);
        EXPECT_EQ(BarRect(), before);
    }
}

TEST_F(ToolbarTest, TheOpenRatioRunsBetweenMinusOneAndOneInFourFramesWhileTheSwitchShows) {
    ASSERT_EQ(Init(), ERR_OK);
    world.toolbarFlag = 1;
    // The ratio is sampled after each Update to show its whole course.
    auto ratios = [&](u32 frames) {
        std::vector<f32> seen;
        for (u32 i = 0; i < frames; ++i) {
            toolbar->Update();
            seen.push_back(toolbar->m_fOpenRatio);
        }
        return seen;
    };
    // The second argument keeps the current ratio; the third asks for no burst. With the frame
    // ratio at 1 the ratio steps 0.5 a frame, from 1 to -1 in four frames, and then stays at -1.
    toolbar->SetClosed(true, true, false);
    EXPECT_EQ(toolbar->m_fOpenRatio, 1.0f) << "the ratio kept";
    EXPECT_EQ(ratios(5), (std::vector<f32>{0.5f, 0.0f, -0.5f, -1.0f, -1.0f}));
    toolbar->SetClosed(false, true, false);
    EXPECT_EQ(ratios(5), (std::vector<f32>{-0.5f, 0.0f, 0.5f, 1.0f, 1.0f}));
    // A half frame halves the step to 0.25, so going from 1 to -1 takes eight frames.
    ctx->m_fFrameRatio = 0.5;
    toolbar->SetClosed(true, true, false);
    EXPECT_EQ(ratios(8).back(), -1.0f) << "eight half frames";

    // Without a switch the ratio stays where it is.
    world.toolbarFlag = 0;
    toolbar->SetClosed(false, true, false);
    EXPECT_EQ(ratios(4).back(), -1.0f);
    // Unless the ratio is kept it jumps: 1 open, 0 closed.
    toolbar->SetClosed(true, false, false);
    EXPECT_EQ(toolbar->m_fOpenRatio, 0.0f);
    EXPECT_FALSE(toolbar->IsOpen());
    toolbar->SetClosed(false, false, false);
    EXPECT_EQ(toolbar->m_fOpenRatio, 1.0f);
    EXPECT_TRUE(toolbar->IsOpen());
}

// Both layers are drawn through the switch object: the back as subset 0 first, then the front as
// subset 1. Only the back's x follows the ratio, for example 969 - 26.5 = 942.5 at ratio -1. Both
// sit 752 high.
TEST_F(ToolbarTest, TheSwitchsBackSlidesWithTheOpenRatioBehindItsFront) {
    ASSERT_EQ(Init(), ERR_OK);
    for (f32 ratio : {1.0f, -1.0f, 0.5f}) {
        SCOPED_TRACE(ratio);
        DrawsOf(toolbar->m_pSwitch).clear();
        toolbar->m_fOpenRatio = ratio;
        toolbar->DrawHandle();
        const auto& draws = DrawsOf(toolbar->m_pSwitch);
        ASSERT_EQ(draws.size(), 2u);
        EXPECT_EQ(draws[0].subset, 0) << "the back first";
        EXPECT_FLOAT_EQ(draws[0].matrix[12], kSwitchX + ratio * kSwitchTravel);
        EXPECT_FLOAT_EQ(draws[0].matrix[13], 768.0f - 16.0f) << "half the front's 32 pixels above the bottom";
        EXPECT_EQ(draws[1].subset, 1);
        EXPECT_FLOAT_EQ(draws[1].matrix[12], kSwitchX);
    }
}

TEST_F(ToolbarTest, AFirstEntryScrolledPastEitherEndSpringsBackOverTenFrames) {
    // 2000 wide against 958 available: the scroll runs from 0 down to -1042.
    constexpr f32 kLow = 958.0f - 2000.0f;
    const struct {
        const char* label;
        f32 width;
        f32 scroll;
        f32 hold;
        bool dragging;
        f32 first;  // the scroll after one frame
        f32 last;   // and after twelve
    } cases[] = {
        {"past the start", 2000.0f, 100.0f, 1.0f, false, 90.0f, 0.0f},
        {"past the end", 2000.0f, kLow - 100.0f, 1.0f, false, kLow - 90.0f, kLow},
        {"half a hold left", 2000.0f, 100.0f, 0.5f, false, 40.0f, 0.0f},
        {"no hold", 2000.0f, 100.0f, 0.0f, false, 100.0f, 100.0f},
        {"while dragging", 2000.0f, 100.0f, 1.0f, true, 100.0f, 100.0f},
        {"an entry that fits", 900.0f, 100.0f, 1.0f, false, 100.0f, 100.0f},
    };
    ASSERT_EQ(Init(), ERR_OK);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        toolbar->RemoveAllItems();
        FirstEntry(c.width);
        toolbar->m_fScroll = c.scroll;
        toolbar->m_fScrollHold = c.hold;
        toolbar->m_bDragging = c.dragging;
        // The marquee is reset so its wait of about a hundred frames covers the twelve frames
        // measured.
        toolbar->m_nMarqueeState = 0;
        toolbar->m_fMarqueeTime = 0.0f;
        Frames(1);
        EXPECT_NEAR(toolbar->m_fScroll, c.first, 1e-3f);
        Frames(11);
        EXPECT_NEAR(toolbar->m_fScroll, c.last, 1e-3f);
    }
}

TEST_F(ToolbarTest, AThrownStripGlidesOnAtThreeQuartersOfTheDragsSpeedAndSpringsBackPastTheStart) {
    ASSERT_EQ(Init(), ERR_OK);
    FirstEntry(2000.0f);
    // Two moves to the left; the second, 40 pixels in 20 ms, gives -24 per frame.
    auto drag = [&](f32 dx) {
        // The press point (600, 750) lies on the text strip, which starts at 723.
        ASSERT_EQ(toolbar->OnMouseDown(600.0f, 750.0f), ERR_OK);
        f32 x = 600.0f;
        const f32 steps[2][2] = {{10000, 2.5f * dx}, {20000, dx}};
        for (const auto& step : steps) {
            clock.Advance(static_cast<i64>(step[0]));
            x += step[1];
            const f32 delta[3] = {step[1], 0.0f, 0.0f};
            EXPECT_EQ(toolbar->OnMouseMove(x, 750.0f, delta), ERR_OK);
        }
        // OnMouseUp is given the current and press positions through the context as well as its
        // arguments.
        PointerAt(600.0f, 750.0f, x, 750.0f);
        EXPECT_EQ(toolbar->OnMouseUp(x, 750.0f), ERR_OK);
    };
    drag(-40.0f);
    // Both moves carry the pointer: -100 - 40 = -140.
    EXPECT_FLOAT_EQ(toolbar->m_fScroll, -140.0f) << "the drag moved the strip with the pointer";
    EXPECT_FLOAT_EQ(toolbar->m_pDrag->m_fVelocityX, -24.0f);
    Frames(1);
    // Each glide frame moves three quarters of the speed, 18 at first, and the speed then shrinks
    // by 0.95: the second frame moves 18 x 0.95 = 17.1.
    EXPECT_NEAR(toolbar->m_fScroll, -140.0f - 18.0f, 1e-3f);
    Frames(1);
    EXPECT_NEAR(toolbar->m_fScroll, -158.0f - 0.75f * 24.0f * 0.95f, 1e-3f);
    // Sixty frames in, while the marquee still waits: 18 x (1 - 0.95^60) / 0.05 in all.
    Frames(58);
    // 18 x (1 - 0.95^60) / 0.05 is about 343.4, so the scroll ends near -483.4, still inside the
    // lower limit of -1042.
    EXPECT_NEAR(toolbar->m_fScroll, -140.0f - 18.0f * (1.0f - std::pow(0.95f, 60.0f)) / 0.05f, 0.05f);
    EXPECT_EQ(toolbar->m_nMarqueeState, 0u);

    // Thrown to the right from the start: the spring-back stops the glide.
    toolbar->ResetScroll();
    drag(40.0f);
    EXPECT_FLOAT_EQ(toolbar->m_fScroll, 140.0f);
    Frames(1);
    // Past the start the spring-back zeroes the speed in the first frame and pulls 140 to 126, the
    // same tenth of the overshoot as a frame with a hold of 1.
    EXPECT_EQ(toolbar->m_pDrag->m_fVelocityX, 0.0f);
    EXPECT_NEAR(toolbar->m_fScroll, 126.0f, 1e-3f);
}

// Width 1200 gives a lower limit of 958 - 1200 = -242. The states run 0 (waiting at the start), 1
// (scrolling), 2 (waiting at the end) and 3 (returning), then back to 0.
TEST_F(ToolbarTest, TheMarqueeWaitsScrollsToTheEndWaitsAndReturns) {
    ASSERT_EQ(Init(), ERR_OK);
    constexpr f32 kLow = 958.0f - 1200.0f;
    FirstEntry(1200.0f);
    // Each wait is a hundred frames of 0.01, give or take the sum's rounding.
    const u32 wait = MarqueeFrames();
    EXPECT_GE(wait, 100u);
    EXPECT_LE(wait, 101u);
    EXPECT_EQ(toolbar->m_nMarqueeState, 1u);
    EXPECT_EQ(toolbar->m_fScroll, 0.0f);
    // Two units a frame until the end of the text shows.
    Frames(10);
    EXPECT_FLOAT_EQ(toolbar->m_fScroll, -20.0f);
    // The 242 units at two a frame take 121 frames, and the state turns by the 122nd frame counted
    // from the start of scrolling.
    EXPECT_EQ(MarqueeFrames() + 10, 122u);
    EXPECT_EQ(toolbar->m_nMarqueeState, 2u);
    EXPECT_EQ(toolbar->m_fScroll, kLow);
    const u32 endWait = MarqueeFrames();
    EXPECT_GE(endWait, 100u);
    EXPECT_LE(endWait, 101u);
    EXPECT_EQ(toolbar->m_nMarqueeState, 3u);
    // The way back: closer to the start each frame, then exactly at it.
    f32 previous = toolbar->m_fScroll;
    for (u32 i = 0; i < 50; ++i) {
        toolbar->Update();
        // The return only moves forward, with no step past the start and back.
        EXPECT_GT(toolbar->m_fScroll, previous);
        previous = toolbar->m_fScroll;
    }
    MarqueeFrames();
    EXPECT_EQ(toolbar->m_nMarqueeState, 0u);
    EXPECT_EQ(toolbar->m_fScroll, 0.0f);

    // While dragging, or with an entry that fits, the marquee stands still.
    const struct {
        const char* label;
        f32 width;
        bool dragging;
    } still[] = {{"dragging", 1200.0f, true}, {"fits", 900.0f, false}};
    // Each case starts from the state 0 the return left. Three hundred frames, well beyond a wait,
    // must change nothing.
    for (const auto& c : still) {
        SCOPED_TRACE(c.label);
        toolbar->RemoveAllItems();
        FirstEntry(c.width);
        toolbar->m_bDragging = c.dragging;
        Frames(300);
        EXPECT_EQ(toolbar->m_nMarqueeState, 0u);
        EXPECT_EQ(toolbar->m_fMarqueeTime, 0.0f);
        EXPECT_EQ(toolbar->m_fScroll, 0.0f);
    }
}

// The inactive buttons still take the click and return ERR_OK, but they call nothing. The
// developer flag makes the zoom button skip the puzzle whichever way the view is zoomed.
TEST_F(ToolbarTest, TheMenubarsButtonsActOnlyWhenPressAndReleaseMeetOnOne) {
    // Default places: the objective buttons at (30, 467), the zoom buttons at (30, 554), pause at (30, 645).
    const struct {
        const char* label;
        i32 objective;
        bool zoomedOut;
        bool developer;
        f32 pressY, releaseY;
        Result result;
        std::vector<std::string> calls;
    } cases[] = {
        {"objective", 0, true, false, 467, 467, ERR_OK, {"objective"}},
        {"no objective: the inactive button takes the click", -1, true, false, 467, 467, ERR_OK, {}},
        {"zoomed in: the view resets", -1, false, false, 554, 554, ERR_OK, {"reset"}},
        {"zoomed in, developer: the puzzle is skipped", -1, false, true, 554, 554, ERR_OK, {"skip"}},
        {"zoomed out: the inactive button takes the click", -1, true, false, 554, 554, ERR_OK, {}},
        {"zoomed out, developer: the puzzle is skipped", -1, true, true, 554, 554, ERR_OK, {"skip"}},
        {"pause", -1, true, false, 645, 645, ERR_OK, {"menu"}},
        {"pressed on one, released on another", 0, true, false, 467, 645, ERR_FAIL, {}},
        {"released beside the button", -1, true, false, 645, 690, ERR_FAIL, {}},
        {"on the menubar between buttons", -1, true, false, 100, 100, ERR_FAIL, {}},
        // A hit rectangle is 1.1 times as high as wide: 35.2 above and below the centre.
        {"at the edge of the hit rectangle", -1, true, false, 645 + 35, 645 - 35, ERR_OK, {"menu"}},
    };
    ASSERT_EQ(Init(), ERR_OK);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        world.calls.clear();
        world.m_nObjectiveIndex = c.objective;
        world.zoomedOut = c.zoomedOut;
        data->m_abFlags[GAME_DATA_DEVELOPER] = c.developer;
        // The button states are refreshed from the world's objective, zoom and developer flag
        // before the draw places the buttons.
        toolbar->UpdateButtonStates();
        toolbar->DrawButtons();
        PointerAt(30.0f, c.pressY, 30.0f, c.releaseY);
        EXPECT_EQ(toolbar->OnClick(), c.result);
        EXPECT_EQ(world.calls, c.calls);
    }
}

// The menubar takes x below 64 at any height, so 64 itself belongs to neither. The strip starts at
// 723 in the text mode and at 678 in the images mode, so 700 is scene in one mode and strip in the
// other.
TEST_F(ToolbarTest, TestPointTakesTheMenubarAndTheStripOfTheMode) {
    const struct {
        const char* label;
        u32 mode;
        f32 x, y;
        Result result;
    } cases[] = {
        {"the menubar's top", 0, 10, 0, ERR_OK},
        {"just left of the menubar's edge", 0, 63.9f, 400, ERR_OK},
        {"at the menubar's edge, above the strip", 0, 64, 400, ERR_FAIL},
        {"the scene", 0, 500, 700, ERR_FAIL},
        {"the text strip", 0, 500, 724, ERR_OK},
        {"the images strip", 1, 500, 700, ERR_OK},
        {"above the images strip", 1, 500, 677, ERR_FAIL},
    };
    ASSERT_EQ(Init(), ERR_OK);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(toolbar->SetMode(c.mode), ERR_OK);
        EXPECT_EQ(toolbar->TestPoint(c.x, c.y), c.result);
    }
}

// Any release on the strip ends a drag, even one never begun, and sets the hold to 1. A release
// off the strip does the same only after a press. A press and release that both land on the switch
// toggle it without scrolling. A switch press ended on the strip, or the other way round, only
// ends the drag.
TEST_F(ToolbarTest, TheStripsPressMoveAndRelease) {
    struct Step {
        char what;  // d down, m move, u up
        f32 x, y;
        Result result;
    };
    const struct {
        const char* label;
        u8 flag;
        std::vector<Step> steps;
        f32 scroll;  // after the steps, each move being 5 to the right
        f32 hold;
        bool open;
    } cases[] = {
        {"a drag released off the strip ends and holds",
         0, {{'d', 500, 750, ERR_OK}, {'m', 505, 600, ERR_OK}, {'u', 505, 100, ERR_OK}}, 5.0f, 1.0f, true},
        {"a press above the strip is not the toolbar's", 0, {{'d', 500, 700, ERR_FAIL}, {'m', 505, 700, ERR_FAIL}},
         0.0f, 0.0f, true},
        {"a press on the menubar is not the strip's", 0, {{'d', 30, 750, ERR_FAIL}}, 0.0f, 0.0f, true},
        {"a release on the strip without a press ends a drag never begun",
         0, {{'u', 500, 750, ERR_OK}}, 0.0f, 1.0f, true},
        {"a release off the strip without a press", 0, {{'u', 500, 100, ERR_FAIL}}, 0.0f, 0.0f, true},
        {"without a switch its corner is strip",
         0, {{'d', 1000, 750, ERR_OK}, {'m', 1005, 750, ERR_OK}, {'u', 1005, 750, ERR_OK}}, 5.0f, 1.0f, true},
        {"press and release on the switch toggle it",
         1, {{'d', 1000, 750, ERR_OK}, {'m', 1005, 750, ERR_OK}, {'u', 1005, 750, ERR_OK}}, 0.0f, 0.0f, false},
        {"pressed on the strip, released on the switch",
         1, {{'d', 500, 750, ERR_OK}, {'u', 1000, 750, ERR_OK}}, 0.0f, 1.0f, true},
        {"pressed on the switch, released on the strip",
         1, {{'d', 1000, 750, ERR_OK}, {'u', 500, 750, ERR_OK}}, 0.0f, 1.0f, true},
    };
    ASSERT_EQ(Init(), ERR_OK);
    // The inertia position is given a speed of 3 in each case as a marker; only a switch toggle
    // brings it to 0.
    world.m_pInertiaPos = std::make_unique<CInertiaPosition>(ctx, u"pos");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        world.toolbarFlag = c.flag;
        ASSERT_EQ(toolbar->SetMode(TOOLBAR_MODE_SIMPLE_TEXTS), ERR_OK);
        toolbar->ResetScroll();
        toolbar->m_fScrollHold = 0.0f;
        toolbar->m_bDragging = 0;
        // The open state and the marquee are set again in each case because an earlier case may
        // have closed the switch or restarted the marquee.
        toolbar->m_bOpen = 1;
        toolbar->m_nMarqueeState = 2;
        world.m_pInertiaPos->m_fVelocityX = 3.0f;
        const f32 delta[3] = {5.0f, 0.0f, 0.0f};
        for (const Step& s : c.steps) {
            switch (s.what) {
                case 'd':
                    PointerAt(s.x, s.y, s.x, s.y);
                    EXPECT_EQ(toolbar->OnMouseDown(s.x, s.y), s.result) << "down at " << s.x;
                    break;
                case 'm':
                    EXPECT_EQ(toolbar->OnMouseMove(s.x, s.y, delta), s.result) << "move to " << s.x;
                    break;
                default:
                    ctx->m_vMousePos[0] = s.x;
                    ctx->m_vMousePos[1] = s.y;
                    EXPECT_EQ(toolbar->OnMouseUp(s.x, s.y), s.result) << "up at " << s.x;
                    break;
            }
        }
        EXPECT_EQ(toolbar->m_bDragging, 0);
        EXPECT_EQ(toolbar->m_fScroll, c.scroll);
        EXPECT_EQ(toolbar->m_fScrollHold, c.hold);
        EXPECT_EQ(toolbar->IsOpen(), c.open);
        // A drag's end restarts the marquee; the switch stops the view's glide.
        EXPECT_EQ(toolbar->m_nMarqueeState, c.hold == 1.0f ? 0u : 2u);
        EXPECT_EQ(world.m_pInertiaPos->m_fVelocityX, c.open ? 3.0f : 0.0f);
    }
}

TEST_F(ToolbarTest, ClosingWithTheEffectBurstsParticlesUpFromTheSwitch) {
    ASSERT_EQ(Init(), ERR_OK);
    world.m_pParticules = std::make_unique<CParticules>(ctx);
    CParticules* particules = world.m_pParticules.get();
    // Only the kind the toolbar's burst uses is let through. Every sprite entry is 20 in size.
    particules->SetKindMask(PARTICULE_KIND8);
    ParticuleSpriteEntry sprites[PARTICULE_SPRITE_COUNT] = {};
    for (auto& sprite : sprites) sprite = {20.0f, 0};
    ASSERT_EQ(particules->Load(sprites, 0), ERR_OK) << ToUtf8(ctx->m_szLastError);

    // A close without the effect adds no particle.
    toolbar->SetClosed(true, false, false);
    EXPECT_EQ(particules->m_Particules.GetCount(), 0u) << "no effect asked";
    // Opening with the effect asks for the burst, whose count lies between the particles' up
    // minimum and maximum. The seed fixes the exact count.
    toolbar->SetClosed(false, false, true);
    const u32 burst = particules->m_Particules.GetCount();
    EXPECT_GE(burst, particules->m_nUpMinCount);
    EXPECT_LE(burst, particules->m_nUpMaxCount);
    // Each spark has taken its first step from the switch's middle.
    for (uintptr_t v = particules->m_Particules.GetFirst(); v; v = particules->m_Particules.GetNext()) {
        const auto* spark = reinterpret_cast<CParticule*>(v);
        // Within 30 of (969, 752), the switch's middle.
        EXPECT_NEAR(spark->m_vPosition[0], kSwitchX, 30.0f);
        EXPECT_NEAR(spark->m_vPosition[1], 768.0f - 16.0f, 30.0f);
    }
    EXPECT_TRUE(toolbar->IsOpen());
}

}  // namespace
