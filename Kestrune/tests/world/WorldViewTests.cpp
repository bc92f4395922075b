// The view of the current level on the memory renderer: the fit beside the
// toolbar, the zoom and the clamped scroll with its over-scroll, the drag
// inertia, the automatic moves and the three view matrices. The view compares
// floats exactly, so every case uses sizes whose ratios are exact.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Kestrune/overlay/InertiaPosition.h"
#include "Kestrune/overlay/Toolbar.h"
#include "Kestrune/world/KestruneWorld.h"
#include "ScreenTestKit.h"
#include "TestScreens.h"
#include "Vask3D/Easing.h"

namespace {

// 1024 x 768 screen, a 64-wide menubar and a 128-high strip: the play area is
// 960 x 640, which a 1920 x 1280 level covers at zoom 0.5.
constexpr f32 kVW = 1024.0f, kVH = 768.0f, kTW = 64.0f, kTH = 128.0f;

// A level whose view answers come from plain fields.
class ViewLevel : public screentest::TestScreen {
public:
    // Passes 0 and the given type on to TestScreen. Every view answer below comes from a public
    // field, so a test sets only the fields its case needs after MakeLevel.
    ViewLevel(WorldContext* context, u32 type) : TestScreen(context, 0, type) {}
    // A ratio of 0 makes the world fall back to the game data's default ratio, as the "default
    // limit" rows of IsZoomedOutWhenTheViewCannotZoom expect.
    f32 GetZoomRatio() override { return zoomRatio; }
    bool IsFinishing() override { return finishing; }
    bool IsSubModeEnabled() override { return subMode; }
    bool GetRecordFlag12() override { return flag12; }
    bool GetRecordFlag13() override { return flag13; }
    bool GetRecordFlag14() override { return flag14; }
    bool GetRecordFlag15() override { return flag15; }
    bool GetRecordFlag24() override { return flag24; }
    bool GetScreenFlag46() override { return flag46; }
    bool GetScreenFlag47() override { return flag47; }

    // The defaults give an unlocked, unfinished level with a zoom limit of 1.
    f32 zoomRatio = 1.0f;
    bool finishing = false, subMode = false;
    bool flag12 = false, flag13 = false, flag14 = false, flag15 = false, flag24 = false;
    bool flag46 = false, flag47 = false;
};

class WorldViewTest : public ::testing::Test {
protected:
    // Builds the play area used by every test. The virtual screen is 1024 x 768 and the toolbar is
    // in mode 0, a 64-wide menubar plus a 128-high strip, which leaves 960 x 640. The background
    // texture size 1920 x 1280 is the reference size the matrices test scales against.
    WorldViewTest() : ctx(fx.world.m_pContext), data(fx.world.GetGameData()) {
        ctx->m_nVirtualWidth = static_cast<u16>(kVW);
        ctx->m_nVirtualHeight = static_cast<u16>(kVH);
        // One frame unit per step, so each Step is a single frame. The over-scroll and play-frame
        // tests raise this to move further in one call.
        ctx->m_fFrameRatio = 1.0;
        data->m_fBackgroundTextureWidth = 1920.0f;
        data->m_fBackgroundTextureHeight = 1280.0f;
        data->m_fDefaultZoomRatio = 1.0f;
        // With shift 0 a reset toggles between the limit and the fit. Shift 1 adds one notch
        // between them.
        data->m_nTextureReduceShift = 0;
        auto toolbar = std::make_unique<CToolbar>(ctx);
        toolbar->m_fMenubarWidth = kTW;
        toolbar->m_aModes[0].m_fHeight = kTH;
        toolbar->m_nMode = 0;
        // The world takes ownership of the toolbar.
        world().m_pToolbar = std::move(toolbar);
    }
    // Runs before the members are destroyed, so the levels go first.
    ~WorldViewTest() override { world().m_ppLevels.clear(); }

    CKestruneWorld& world() { return fx.world; }

    // Makes a level of that size current.
    ViewLevel& MakeLevel(f32 w, f32 h, u32 type = SCREEN_TYPE_LEVEL_ZUB) {
        auto made = std::make_unique<ViewLevel>(ctx, type);
        made->m_fBackgroundWidth = w;
        made->m_fBackgroundHeight = h;
        // Taken before the move, since `made` is empty afterwards.
        ViewLevel& level = *made;
        world().m_ppLevels.clear();
        world().m_ppLevels.push_back(std::move(made));
        world().m_nCurrentLevel = 0;
        return level;
    }

    // What UpdateViewMove wrote back through its pointers: the position, the zoom and the hold.
    struct Move {
        f32 x, y, zoom, hold;
    };
    // Runs one UpdateViewMove and returns what it wrote back. Arguments: x and y are the view
    // offset in screen units, zoom -1 asks for the fit zoom, step is the wheel delta, reset steps
    // the zoom, and hold and down drive the over-scroll. The second argument is always false here.
    Move Step(f32 x, f32 y, f32 zoom, f32 step = 0.0f, bool reset = false, f32 hold = 0.0f, bool down = false) {
        // The z slot is passed as 0 and never checked.
        f32 pos[3] = {x, y, 0.0f};
        world().UpdateViewMove(pos, false, &zoom, step, reset, &hold, down);
        return {pos[0], pos[1], zoom, hold};
    }

    screentest::ScreenWorld fx;
    WorldContext* ctx;
    GameData* data;
};

// A 960 x 640 level is exactly the play area at zoom 1, so its low and high bounds meet. Whatever
// is asked, x is pinned to the menubar's width and y to 0.
TEST_F(WorldViewTest, ALevelThatIsThePlayAreaNeitherZoomsNorScrolls) {
    MakeLevel(960.0f, 640.0f);
    EXPECT_TRUE(world().IsZoomedOut());
    const struct {
        const char* label;
        f32 x, y, zoom, step;
    } rows[] = {
        {"fit zoom asked", 500.0f, -300.0f, -1.0f, 0.0f},
        {"wheel in", -500.0f, 300.0f, 1.0f, 0.05f},
        {"wheel out", 0.0f, 0.0f, 1.0f, -0.05f},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        const Move m = Step(r.x, r.y, r.zoom, r.step);
        // No zoom can be asked for, stepped in or stepped out; the fit and the limit are both 1.
        EXPECT_EQ(m.zoom, 1.0f);
        EXPECT_EQ(m.x, kTW);
        EXPECT_EQ(m.y, 0.0f);
    }
}

// Each row replaces the level and the default ratio. Only the level's ratio, the data default it
// falls back to, and the fixed-view parameter decide the answer.
TEST_F(WorldViewTest, IsZoomedOutWhenTheViewCannotZoom) {
    // With no current level the view counts as zoomed out.
    EXPECT_TRUE(world().IsZoomedOut()) << "no level";
    const struct {
        const char* label;
        f32 zoomRatio, defaultRatio;
        u32 param;
        bool zoomedOut;
    } rows[] = {
        {"limit 2", 2.0f, 1.0f, 0, false},
        {"limit 1", 1.0f, 2.0f, 0, true},
        {"default limit 1", 0.0f, 1.0f, 0, true},
        {"default limit 2", 0.0f, 2.0f, 0, false},
        {"fixed view", 2.0f, 1.0f, 1, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        ViewLevel& level = MakeLevel(1920.0f, 1280.0f);
        level.zoomRatio = r.zoomRatio;
        // A non-zero m_nParam fixes the view, which reports zoomed out even with a limit of 2.
        level.m_nParam = r.param;
        data->m_fDefaultZoomRatio = r.defaultRatio;
        EXPECT_EQ(world().IsZoomedOut(), r.zoomedOut);
    }
}

TEST_F(WorldViewTest, FitRatiosBesideTheToolbar) {
    // The fit is the larger of the two ratios, the zoom at which the level covers the area:
    // max(960/1920, 640/1280) = 0.5.
    EXPECT_EQ(world().GetFitRatio(1920.0f, 1280.0f, false, false), 0.5f);
    // Leaving the strip out: 768/1280 = 0.6 beats 960/1920 = 0.5, so the fit is 0.6, not the
    // smaller ratio.
    EXPECT_EQ(world().GetFitRatio(1920.0f, 1280.0f, true, false), kVH / 1280.0f);
    // Leaving the menubar out: 1024/1920 ≈ 0.533 beats 640/1280 = 0.5.
    EXPECT_EQ(world().GetFitRatio(1920.0f, 1280.0f, false, true), kVW / 1920.0f);
    EXPECT_EQ(world().GetFitRatioX(1920.0f, 0.0f, false), 0.5f);
    EXPECT_EQ(world().GetFitRatioX(1920.0f, 0.0f, true), kVW / 1920.0f);
    EXPECT_EQ(world().GetFitRatioY(0.0f, 1280.0f, false), 0.5f);
    EXPECT_EQ(world().GetFitRatioY(0.0f, 1280.0f, true), kVH / 1280.0f);

    // A level leaving the toolbar's width or height out fits and clamps to the whole side.
    const struct {
        const char* label;
        bool flag14, flag15;
        f32 fit, xMax, yMin;
    } rows[] = {
        {"beside both", false, false, 0.5f, kTW, 640.0f - 1280.0f * 0.5f},
        {"under the menubar", true, false, kVW / 1920.0f, 0.0f, 640.0f - 1280.0f * (kVW / 1920.0f)},
        {"over the strip", false, true, kVH / 1280.0f, kTW, kVH - 1280.0f * (kVH / 1280.0f)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        ViewLevel& level = MakeLevel(1920.0f, 1280.0f);
        level.flag14 = r.flag14;
        level.flag15 = r.flag15;
        // An x far right and a y far up clamp to the largest x and the smallest y. Zoom -1 lands
        // on the fit.
        const Move m = Step(65535.0f, -65535.0f, -1.0f);
        // flag14 drops the menubar's width, so xMax becomes 0; flag15 drops the strip's height.
        // Example for flag15: at 0.6 the level is 768 high on a 768-high side, so yMin = 0.
        EXPECT_EQ(m.zoom, r.fit);
        EXPECT_EQ(m.x, r.xMax);
        EXPECT_EQ(m.y, r.yMin);
    }
}

TEST_F(WorldViewTest, ALevelSmallerThanTheAreaMovesFreelyBetweenItsBounds) {
    // A fixed view at a limit below the fit: once at that zoom, xMin is above xMax.
    ViewLevel& level = MakeLevel(1920.0f, 1280.0f);
    // A fixed view with a 0.25 limit. The first step with -1 lands on 0.25, not on the 0.5 fit.
    level.m_nParam = 2;
    level.zoomRatio = 0.25f;
    const Move first = Step(0.0f, 0.0f, -1.0f);
    EXPECT_EQ(first.zoom, 0.25f);
    // At 0.25 the level is 480 x 320. So xMin = 1024 - 480 = 544 lies above xMax = 64, and yMin =
    // 320 lies above yMax = 0. Any position between the two ends is kept as it is.
    const struct {
        const char* label;
        f32 x, y, wantX, wantY;
    } rows[] = {
        {"inside", 300.0f, 100.0f, 300.0f, 100.0f},
        {"at the low ends", 64.0f, 0.0f, 64.0f, 0.0f},
        {"past the high ends", 600.0f, 400.0f, 1024.0f - 480.0f, 640.0f - 320.0f},
        {"past the low ends", 10.0f, -10.0f, kTW, 0.0f},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        const Move m = Step(r.x, r.y, 0.25f);
        EXPECT_EQ(m.x, r.wantX);
        EXPECT_EQ(m.y, r.wantY);
    }
}

TEST_F(WorldViewTest, ResetStepsTheZoomDownAndKeepsTheCentre) {
    const struct {
        const char* label;
        u8 shift;
        // Each entry after the first is the zoom one reset yields from the entry before it.
        std::vector<f32> zooms;  // from the limit, one reset each
    } rows[] = {
        {"shift 0 toggles", 0, {1.0f, 0.5f, 1.0f, 0.5f}},
        {"shift 1 has a notch", 1, {1.0f, 0.75f, 0.5f, 1.0f}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        MakeLevel(1920.0f, 1280.0f);
        // Shift 1 adds 0.75 halfway between the limit 1 and the fit 0.5, so three resets are
        // needed to come back to the limit.
        data->m_nTextureReduceShift = r.shift;
        f32 zoom = r.zooms[0];
        for (size_t i = 1; i < r.zooms.size(); ++i) {
            // The output zoom of each reset feeds the next call.
            zoom = Step(-400.0f, -400.0f, zoom, 0.0f, true).zoom;
            EXPECT_EQ(zoom, r.zooms[i]) << "reset " << i;
        }
    }

    // From the limit at (-400, -400) to the fit: the level point under the
    // screen centre, (912, 784), stays there.
    data->m_nTextureReduceShift = 0;
    // At zoom 1 and offset (-400, -400), the screen centre (512, 384) shows level point (912,
    // 784). At 0.5 that gives x = 512 - 912 × 0.5 = 56 and y = 384 - 784 × 0.5 = -8.
    const Move out = Step(-400.0f, -400.0f, 1.0f, 0.0f, true);
    EXPECT_EQ(out.zoom, 0.5f);
    // 56 lies below the new xMax of 64. The reset result is returned before being clamped to the
    // new zoom's bounds.
    EXPECT_EQ(out.x, 56.0f);
    EXPECT_EQ(out.y, -8.0f);
    EXPECT_EQ((kVW * 0.5f - out.x) / out.zoom, 912.0f);
    EXPECT_EQ((kVH * 0.5f - out.y) / out.zoom, 784.0f);
    // The next step clamps with the new zoom's bounds.
    const Move next = Step(out.x, out.y, out.zoom);
    // At 0.5 the level is 960 x 640 and fills the area exactly, so x is pinned to 64 and y to 0.
    EXPECT_EQ(next.x, kTW);
    EXPECT_EQ(next.y, 0.0f);
}

TEST_F(WorldViewTest, TheWheelZoomsAboutTheMouse) {
    MakeLevel(1920.0f, 1280.0f);
    ctx->m_vMousePos[0] = 0.0f;
    ctx->m_vMousePos[1] = 0.0f;
    // The mouse at (0, 0) shows level point (0 + 896, 0 + 640) at zoom 1. At 0.5, x = 0 - 896 ×
    // 0.5 = -448 and y = -320, which is not yet clamped to the 0.5 bounds.
    const Move m = Step(-896.0f, -640.0f, 1.0f, -0.5f);
    EXPECT_EQ(m.zoom, 0.5f);
    // The level point under the mouse, (896, 640), stays there.
    EXPECT_EQ(m.x, -448.0f);
    EXPECT_EQ(m.y, -320.0f);
    // Past the limit the zoom stops there.
    EXPECT_EQ(Step(-896.0f, -640.0f, 1.0f, 0.5f).zoom, 1.0f);
}

TEST_F(WorldViewTest, OverScrollWhileHeldFallsBackInTenFrameUnits) {
    MakeLevel(1920.0f, 1280.0f);
    // Held at zoom 1: a quarter of the play area past each edge.
    const Move held = Step(1000.0f, 1000.0f, 1.0f, 0.0f, false, 1.0f, true);
    EXPECT_EQ(held.hold, 1.0f);
    EXPECT_EQ(held.x, kTW + 240.0f);
    EXPECT_EQ(held.y, 160.0f);
    // The low side is the same: xMin = 1024 - 1920 = -896, less 240, and yMin = -640, less 160.
    const Move heldLow = Step(-5000.0f, -5000.0f, 1.0f, 0.0f, false, 1.0f, true);
    EXPECT_EQ(heldLow.x, (kVW - 1920.0f) - 240.0f);
    EXPECT_EQ(heldLow.y, (640.0f - 1280.0f) - 160.0f);

    // Released: 5 frame units take half the allowance, 5 more the rest.
    ctx->m_fFrameRatio = 5.0;
    const Move half = Step(held.x, held.y, 1.0f, 0.0f, false, held.hold, false);
    EXPECT_EQ(half.hold, 0.5f);
    // The remaining allowance is the quarter area × EaseInSine(hold) × zoom. At hold 0.5 and zoom
    // 1 that is 240 × e across.
    const f32 e = EaseInSine(0.5f);
    EXPECT_EQ(half.x, kTW + 960.0f * 0.25f * e * 1.0f);
    EXPECT_EQ(half.y, 0.0f + 640.0f * 0.25f * e * 1.0f);
    const Move back = Step(half.x, half.y, 1.0f, 0.0f, false, half.hold, false);
    // At hold 0 the allowance is gone and the view sits on its bounds again.
    EXPECT_EQ(back.hold, 0.0f);
    EXPECT_EQ(back.x, kTW);
    EXPECT_EQ(back.y, 0.0f);

    const struct {
        const char* label;
        bool flag13;
        f32 zoom;
    } none[] = {
        {"mirrored drag", true, 1.0f},
        {"at the fit zoom", false, 0.5f},
    };
    for (const auto& r : none) {
        SCOPED_TRACE(r.label);
        ViewLevel& level = MakeLevel(1920.0f, 1280.0f);
        level.flag13 = r.flag13;
        // A mirrored drag (flag13) or the fit zoom gives no allowance even while held. The view
        // clamps to (64, 0) as usual.
        const Move m = Step(1000.0f, 1000.0f, r.zoom, 0.0f, false, 1.0f, true);
        EXPECT_EQ(m.x, kTW);
        EXPECT_EQ(m.y, 0.0f);
    }
}

TEST_F(WorldViewTest, ALockedViewSitsAtTheEdgesItsFlagsName) {
    const struct {
        const char* label;
        // flag12 locks the view. flag46 picks the right edge (1024 - 1920 = -896) over the left
        // (64), and flag47 the bottom (-640) over the top (0).
        bool flag12, finishing, autoMove, subMode, flag46, flag47;
        f32 x, y;
    } rows[] = {
        {"locked at the left top", true, false, false, false, false, false, kTW, 0.0f},
        {"locked at the right bottom", true, false, false, false, true, true, kVW - 1920.0f, 640.0f - 1280.0f},
        {"finishing", false, true, false, false, true, false, kVW - 1920.0f, 0.0f},
        {"finishing during a move is free", false, true, true, false, true, true, -100.0f, -200.0f},
        {"a sub-mode frees it", true, false, false, true, true, true, -100.0f, -200.0f},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        ViewLevel& level = MakeLevel(1920.0f, 1280.0f);
        level.flag12 = r.flag12;
        level.finishing = r.finishing;
        level.subMode = r.subMode;
        level.flag46 = r.flag46;
        level.flag47 = r.flag47;
        // Set on every row, because the world lasts across rows; only the level is replaced.
        world().m_bViewAutoMove = r.autoMove ? 1 : 0;
        const Move m = Step(-100.0f, -200.0f, 1.0f);
        EXPECT_EQ(m.x, r.x);
        EXPECT_EQ(m.y, r.y);
    }
}

TEST_F(WorldViewTest, AFlingMovesTheViewOnlyAlongBothAxes) {
    const struct {
        const char* label;
        f32 vx, vy;
        bool flag13;
        f32 x, y;
    } rows[] = {
        {"dy exactly 0", 10.0f, 0.0f, false, -100.0f, -100.0f},
        {"dx exactly 0", 0.0f, -7.0f, false, -100.0f, -100.0f},
        {"both", 10.0f, -7.0f, false, -90.0f, -107.0f},
        {"both, mirrored", 10.0f, -7.0f, true, -110.0f, -93.0f},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        ViewLevel& level = MakeLevel(1920.0f, 1280.0f);
        level.flag13 = r.flag13;
        // A fresh inertia object per row, so no velocity carries over.
        world().m_pInertiaPos = std::make_unique<CInertiaPosition>(ctx, u"pos");
        world().m_pInertiaPos->m_fVelocityX = r.vx;
        world().m_pInertiaPos->m_fVelocityY = r.vy;
        world().m_vViewTarget[0] = world().m_vViewTarget[1] = -100.0f;
        world().StepViewInertia();
        EXPECT_EQ(world().m_vViewTarget[0], r.x);
        EXPECT_EQ(world().m_vViewTarget[1], r.y);
    }
}

TEST_F(WorldViewTest, AnAutomaticMoveStartsOnlyTowardsAnotherView) {
    const struct {
        const char* label;
        u32 param;
        f32 x, y, zoom;
        bool starts;
    } rows[] = {
        {"the current view", 0, 65535.0f, 65535.0f, 1.0f, false},
        {"another place", 0, 0.0f, 0.0f, 1.0f, true},
        {"another zoom", 0, 65535.0f, 65535.0f, -1.0f, true},
        {"a fixed view", 1, 0.0f, 0.0f, 1.0f, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        ViewLevel& level = MakeLevel(1920.0f, 1280.0f);
        level.m_nParam = r.param;
        world().m_bViewAutoMove = 0;
        world().m_fViewAutoMoveTime = 0.5f;
        world().m_fViewZoom = 1.0f;
        world().m_vViewTarget[0] = kVW - 1920.0f;
        world().m_vViewTarget[1] = 640.0f - 1280.0f;
        world().MoveViewToPoint(r.x, r.y, r.zoom);
        EXPECT_EQ(world().m_bViewAutoMove != 0, r.starts);
        // The move's time is cleared to 0 on every row, including those that start nothing.
        EXPECT_EQ(world().m_fViewAutoMoveTime, 0.0f);
    }

    // The corners: the right edge, at the top or the bottom, at the fit zoom.
    MakeLevel(1920.0f, 1600.0f);
    world().m_fViewZoom = 0.5f;
    world().MoveViewToRightTop();
    EXPECT_EQ(world().m_fViewAutoMoveZoom, 0.5f);
    EXPECT_EQ(world().m_vViewAutoMoveTarget[0], kVW - 1920.0f * 0.5f);
    EXPECT_EQ(world().m_vViewAutoMoveTarget[1], 0.0f);
    world().MoveViewToRightBottom();
    EXPECT_EQ(world().m_vViewAutoMoveTarget[0], kVW - 1920.0f * 0.5f);
    EXPECT_EQ(world().m_vViewAutoMoveTarget[1], 640.0f - 800.0f);
}

TEST_F(WorldViewTest, ThePlayFrameEasesTheMoveOnAndEndsIt) {
    MakeLevel(1920.0f, 1280.0f);
    world().m_fAutoCenterSpeed = 0.5f;
    world().m_fViewZoom = 1.0f;
    world().m_vViewTarget[0] = kVW - 1920.0f;
    world().m_vViewTarget[1] = 640.0f - 1280.0f;
    // From the right-bottom view towards level point (0, 0), which sets m_bViewAutoMove.
    world().MoveViewToPoint(0.0f, 0.0f, 1.0f);
    ASSERT_TRUE(world().m_bViewAutoMove);
    ctx->m_fFrameRatio = 3.0;  // past the end at once: the move ends at its target
    world().StepPlayView();
    EXPECT_FALSE(world().m_bViewAutoMove);
    // The move ends by landing exactly on its clamped target, the left-top view (64, 0).
    EXPECT_EQ(world().m_vViewTarget[0], kTW);
    EXPECT_EQ(world().m_vViewTarget[1], 0.0f);
}

TEST_F(WorldViewTest, TheFlashlightsPanJumpsWithoutAMove) {
    // The far corner of a 1920 x 1600 level, clamped as at its fit zoom 0.5.
    MakeLevel(1920.0f, 1600.0f);
    world().m_fViewZoom = 1.0f;
    const f32 target[3] = {1.0f, 1.0f, 0.0f};
    // MoveViewTo records the fit zoom, 0.5, as the move zoom. It leaves m_fViewZoom at 1 and
    // starts no move.
    world().MoveViewTo(target);
    EXPECT_FALSE(world().m_bViewAutoMove);
    EXPECT_EQ(world().m_fViewAutoMoveZoom, 0.5f);
    EXPECT_EQ(world().m_fViewZoom, 1.0f);
    // At 0.5 the 960-wide level pins x to 64, so only y shows the corner: the bottom, 640 - 800 =
    // -160.
    EXPECT_EQ(world().m_vViewTarget[0], kTW);
    EXPECT_EQ(world().m_vViewTarget[1], 640.0f - 800.0f);
}

TEST_F(WorldViewTest, TheStartingViewIsTheLeftEdgeAtTheFitZoom) {
    const struct {
        const char* label;
        bool flag24;
        f32 y;
    } rows[] = {
        {"bottom", false, 640.0f - 1600.0f * 0.5f},
        {"top with the flag", true, 0.0f},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        ViewLevel& level = MakeLevel(1920.0f, 1600.0f);
        level.flag24 = r.flag24;
        // A pending zoom request is ignored and cleared; the start always uses the fit, 0.5.
        world().m_fZoomRequest = 0.25f;
        world().InitLevelView();
        EXPECT_EQ(world().m_fViewZoom, 0.5f);
        EXPECT_EQ(world().m_vViewTarget[0], kTW);
        // By default the start is the bottom of the level; flag24 puts it at the top instead.
        EXPECT_EQ(world().m_vViewTarget[1], r.y);
        EXPECT_EQ(world().m_fZoomRequest, 0.0f);
    }
    // A running move keeps its view.
    world().m_bViewAutoMove = 1;
    world().m_vViewTarget[0] = -5.0f;
    // With a move running, InitLevelView leaves the view target alone.
    world().InitLevelView();
    EXPECT_EQ(world().m_vViewTarget[0], -5.0f);
}

TEST_F(WorldViewTest, SetViewPositionClampsXAndY) {
    // x and y are clamped to [-1, 1]; z is passed through as it is.
    world().SetViewPosition(2.0f, -3.0f, 5.0f);
    EXPECT_EQ(data->m_vViewPosition[0], 1.0f);
    EXPECT_EQ(data->m_vViewPosition[1], -1.0f);
    EXPECT_EQ(data->m_vViewPosition[2], 5.0f);
}

// Scale s applied first, then the translation (x, y, 0).
std::vector<f32> ScaleThenTranslate(f32 s, f32 x, f32 y) {
    return {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, x, y, 0, 1};
}

// Copies the 16 floats so EXPECT_EQ compares and prints the whole matrix.
std::vector<f32> MatrixOf(const f32* m) { return std::vector<f32>(m, m + 16); }

TEST_F(WorldViewTest, TheMatricesOfAKnownView) {
    // Outside the level states: the reference screen scaled to the virtual one.
    world().m_nGameState = GameState::GAME_STATE_MAIN_MENU;
    MakeLevel(1920.0f, 1600.0f);
    world().UpdateViewMatrices();
    // Outside play, all three matrices scale by screen height over reference height, 768 / 1280 =
    // 0.6, with no offset.
    const f32 c = kVH / 1280.0f;
    EXPECT_EQ(MatrixOf(data->m_mLevelView), ScaleThenTranslate(c, 0, 0));
    EXPECT_EQ(MatrixOf(data->m_mOverlayView), ScaleThenTranslate(c, 0, 0));
    EXPECT_EQ(MatrixOf(data->m_mLevelFitView), ScaleThenTranslate(c, 0, 0));

    // Playing a find-the-objects level at zoom 1, scrolled to (-100, -50).
    world().m_nGameState = GameState::GAME_STATE_PLAYING;
    world().m_fViewZoom = 1.0f;
    world().m_vViewTarget[0] = -100.0f;
    world().m_vViewTarget[1] = -50.0f;
    world().UpdateViewMatrices();
    // The level view is the zoom plus the view target.
    EXPECT_EQ(MatrixOf(data->m_mLevelView), ScaleThenTranslate(1.0f, -100.0f, -50.0f));
    EXPECT_EQ(MatrixOf(data->m_mOverlayView), ScaleThenTranslate(0.5f, kTW, 0.0f));
    // Fitted at 0.5 the level is 960 x 800: centred, 80 above and below.
    EXPECT_EQ(MatrixOf(data->m_mLevelFitView), ScaleThenTranslate(0.5f, kTW, -80.0f));

    // Over the strip on a screen of the reference height the overlay is not shifted.
    data->m_fBackgroundTextureHeight = kVH;
    ViewLevel& over = MakeLevel(1920.0f, 1600.0f);
    over.flag15 = true;
    world().UpdateViewMatrices();
    EXPECT_EQ(MatrixOf(data->m_mOverlayView), ScaleThenTranslate(0.5f, 0.0f, 0.0f));

    // A mini-game's board keeps its own size, centred across beside the menubar.
    data->m_fBackgroundTextureWidth = 1024.0f;
    data->m_fBackgroundTextureHeight = 768.0f;
    data->m_fScreenRatio = 1.0f;
    MakeLevel(1024.0f, 768.0f, SCREEN_TYPE_LEVEL_ZUB | 0x8000);
    world().UpdateViewMatrices();
    // Worked numbers: s = (640 / 768) × (1 + 64 / 1024) ≈ 0.8854. The board is then about 906.7
    // wide, leaving spareX ≈ 53.3, and about 680 high, more than 640.
    const f32 s = (640.0f / 768.0f) * (1.0f + kTW / (1.0f * 1024.0f));
    const f32 spareX = 960.0f - s * 1024.0f;
    // These guard the chosen sizes: room across, none down. So only x is centred and y stays 0.
    ASSERT_GT(spareX, 0.0f);
    ASSERT_LT(640.0f - s * 768.0f, 0.0f);
    EXPECT_EQ(MatrixOf(data->m_mLevelView), ScaleThenTranslate(s, kTW + spareX * 0.5f, 0.0f));
}

TEST_F(WorldViewTest, AMiniGameKeepsTheToolbarsRoomOnlyWhereTheToolbarShows) {
    // A 1024 x 768 background on the 1024 x 768 screen; the mini-games leave
    // the strip's height out.
    data->m_fBackgroundTextureWidth = kVW;
    data->m_fBackgroundTextureHeight = kVH;
    data->m_fScreenRatio = 1.0f;
    ViewLevel& game = MakeLevel(kVW, kVH, SCREEN_TYPE_LEVEL_ZUB | 0x8000);
    game.flag15 = true;
    // Beside the menubar the background is 960 / 1024 of its size, then
    // enlarged by 64 / 1024, from the menubar's edge; alone it fills the screen.
    const f32 beside = (960.0f / kVW) * (1.0f + kTW / kVW);
    const f32 besideY = (kVH - beside * kVH) * 0.5f;
    const struct {
        const char* label;
        GameState state;
        f32 scale, x, y;
    } rows[] = {
        {"playing", GameState::GAME_STATE_PLAYING, beside, kTW, besideY},
        {"an in-game text", GameState::GAME_STATE_POPUP_INGAME, beside, kTW, besideY},
        {"the end panel", GameState::GAME_STATE_LEVEL_END_PANEL, 1.0f, 0.0f, 0.0f},
        {"the help", GameState::GAME_STATE_HELP, 1.0f, 0.0f, 0.0f},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        world().m_nGameState = r.state;
        world().UpdateViewMatrices();
        EXPECT_EQ(MatrixOf(data->m_mLevelView), ScaleThenTranslate(r.scale, r.x, r.y));
    }
    // A state that commits brings its view at once, before the next update.
    world().m_nGameState = GameState::GAME_STATE_HELP;
    world().UpdateViewMatrices();
    world().m_nPendingGameState = GameState::GAME_STATE_PLAYING;
    // Committing the state rebuilds the matrices at once, without another UpdateViewMatrices call.
    world().CommitPendingState();
    EXPECT_EQ(MatrixOf(data->m_mLevelView), ScaleThenTranslate(beside, kTW, besideY)) << "the help closed";
}

TEST_F(WorldViewTest, ABackgroundSizeThatIsNotPositiveIsRefused) {
    const struct {
        const char* label;
        f32 width, height;
    } rows[] = {
        {"width 0", 0.0f, 768.0f},
        {"negative height", 1024.0f, -768.0f},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        // A serialized default part. Its sizes are overwritten at byte offsets 1 and 5 with the
        // row's values.
        std::string bytes = overlaytest::PartBytes(overlaytest::Part({}), true);
        // The part starts with the visible byte, then the two sizes.
        std::memcpy(&bytes[1], &r.width, 4);
        std::memcpy(&bytes[5], &r.height, 4);
        ViewLevel& level = MakeLevel(1920.0f, 1280.0f);
        // Reads straight from the string's bytes; Open is called before the read.
        CStream_Static in(STREAM_READ, bytes.data(), static_cast<u32>(bytes.size()));
        in.Open();
        // A width or height that is 0 or below fails the read, and the level keeps its earlier
        // 1920 x 1280.
        EXPECT_EQ(level.ReadReleaseData(&in), ERR_FAIL);
        EXPECT_EQ(level.m_fBackgroundWidth, 1920.0f);
        EXPECT_EQ(level.m_fBackgroundHeight, 1280.0f);
    }
}

}  // namespace
