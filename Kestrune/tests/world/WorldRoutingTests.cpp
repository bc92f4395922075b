/*
 * Checks how CKestruneWorld passes presses, moves, releases, wheel turns, pinches, tilts and
 * orientation changes to the toolbar, the hint, the touch feedback, the close-ups, the current
 * level, the view's inertia and the misclick penalty. Each fake writes what it receives into one
 * shared log and returns a Result the test sets, where ERR_FAIL declines the event so the world
 * moves to the next step. RoutingKit builds a world in play around these fakes. Each table test
 * makes a fresh kit per row, lets the row's setUp change answers or flags, then compares the log
 * with the row's expectation. The TEST_F tests share one kit and reset the state they use.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "InertiaTestKit.h"
#include "Kestrune/levels/findobjects/ScreenLayeredLevelZub.h"
#include "Kestrune/overlay/Hint.h"
#include "Kestrune/overlay/InertiaPosition.h"
#include "Kestrune/overlay/Toolbar.h"
#include "Kestrune/overlay/TouchScreen.h"
#include "Kestrune/world/KestruneWorld.h"
#include "LevelTestKit.h"
#include "TestScreens.h"
#include "ToolBoxTestKit.h"
#include "Vask3D/3DCamera.h"
#include "Vask3D/3DEngine.h"
#include "WorldMouseKit.h"

using inertiatest::TestClock;

namespace {

// Every fake below notes what it receives, in order, in one shared log.
using Log = std::vector<std::string>;

// Toolbar fake: each handler logs one entry and returns its public answer field, so a row can make
// the toolbar take exactly one kind of event.
class RecordingToolbar : public CToolbar {
public:
    RecordingToolbar(WorldContext* context, Log* log) : CToolbar(context), m_pLog(log) {}
    Result OnMouseDown(f32, f32) override { return Note("toolbar.down", down); }
    Result OnMouseMove(f32, f32, const f32*) override { return Note("toolbar.move", move); }
    Result OnMouseUp(f32, f32) override { return Note("toolbar.up", up); }
    Result OnClick() override { return Note("toolbar.click", click); }
    Result TestPoint(f32, f32) override { return Note("toolbar.test", test); }
    // CloseSwitch sets open to false to show a toolbar whose switch is off.
    bool IsOpen() const override { return open; }
    // std::to_string turns each bool into 0 or 1, so reopening the strip with a burst logs
    // "toolbar.setClosed(0,1,1)".
    void SetClosed(bool closed, bool keepRatio, bool effect) override {
        m_pLog->push_back("toolbar.setClosed(" + std::to_string(closed) + "," + std::to_string(keepRatio) + "," +
                          std::to_string(effect) + ")");
    }
    // By default every answer is ERR_FAIL, so the toolbar declines every event and the release
    // goes on through the rest of the interface.
    Result down = ERR_FAIL, move = ERR_FAIL, up = ERR_FAIL, click = ERR_FAIL, test = ERR_FAIL;
    bool open = true;

private:
    // Logging and answering in one call keeps each log entry next to the reply the world acted on.
    Result Note(const char* what, Result answer) {
        m_pLog->push_back(what);
        return answer;
    }
    Log* m_pLog;
};

// Hint fake: a use of ERR_OK makes TryUseHint take the release, and the table expects
// "level.useHint" to follow it.
class RecordingHint : public CHint {
public:
    RecordingHint(WorldContext* context, Log* log) : CHint(context), m_pLog(log) {}
    void FadeOut() override { m_pLog->push_back("hint.fadeOut"); }
    Result TryUseHint() override {
        m_pLog->push_back("hint.try");
        return use;
    }
    Result use = ERR_FAIL;

private:
    Log* m_pLog;
};

// Touch fake that logs each touch point, so presses, moves and pinches show up in the same log as
// the other steps.
class RecordingTouch : public CTouchScreen {
public:
    RecordingTouch(WorldContext* context, Log* log) : CTouchScreen(context), m_pLog(log) {}
    void SetTouch(f32 x, f32 y, u32 point) override {
        // Coordinates are cast to int, which cuts off the fraction: 410.0 logs as "410". The last
        // number is the point index, 0 for one finger and 0 and 1 for the two fingers of a pinch.
        m_pLog->push_back("touch(" + std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)) +
                          "," + std::to_string(point) + ")");
    }

private:
    Log* m_pLog;
};

// Close-up fake: each entry is prefixed with m_nIndex, which keeps the two close-ups apart, as in
// "tooltip0.closed" and "tooltip1.click".
class RecordingTooltip : public screentest::TestScreen {
public:
    RecordingTooltip(WorldContext* context, u32 index, Log* log)
        : TestScreen(context, index, SCREEN_TYPE_TOOLTIP), m_pLog(log) {}
    // The closed and open handlers each have their own answer, so a row can have a closed close-up
    // open up or an open one take the click.
    Result OnMouseClickClosed(f32, f32) override { return Note(".closed", closed); }
    Result OnMouseClick(f32, f32) override { return Note(".click", click); }
    Result closed = ERR_FAIL, click = ERR_FAIL;

private:
    Result Note(const char* what, Result answer) {
        m_pLog->push_back("tooltip" + std::to_string(m_nIndex) + what);
        return answer;
    }
    Log* m_pLog;
};

// A level of either kind whose input and record flags are the test's.
template <class Base>
class RecordingLevel : public Base {
public:
    // Base must be constructible from (context, index); both ScreenLayeredLevelZub and
    // leveltest::TestLevel are used this way below.
    RecordingLevel(WorldContext* context, u32 index, Log* log) : Base(context, index), m_pLog(log) {}
    // Press, move and release are logged and always answered ERR_OK; only the click's answer is
    // set by the test.
    Result OnMouseDown(f32, f32) override { return Note("level.down", ERR_OK); }
    Result OnMouseMove(f32, f32, f32) override { return Note("level.move", ERR_OK); }
    Result OnMouseUp(f32, f32) override { return Note("level.up", ERR_OK); }
    Result OnMouseClick(f32, f32) override { return Note("level.click", clickAnswer); }
    void UseHint() override { m_pLog->push_back("level.useHint"); }
    bool IsWaiting() override { return waiting; }
    // Always 0 for every level made here.
    u32 GetRecordParam() override { return 0; }
    // The wheel table sets this to 1.0 to get a level that cannot zoom.
    f32 GetZoomRatio() override { return zoomLimit; }
    bool GetRecordFlag4() override { return flag4; }
    bool GetRecordFlag12() override { return flag12; }
    bool GetRecordFlag13() override { return flag13; }
    bool GetRecordFlag14() override { return flag14; }
    bool GetRecordFlag15() override { return flag15; }
    // Shares flag14 with GetRecordFlag14, so one flag turns on both the hidden interface and this
    // check.
    bool IsPausedOrFlag14() override { return flag14; }

    // ERR_FAIL here makes a click on the level count as a miss.
    Result clickAnswer = ERR_OK;
    bool waiting = true;  // the view can move
    f32 zoomLimit = 2.0f;
    // As the tables use them: flag4 forgives misses, flag12 gives the level its own drag, flag13
    // mirrors the view drag, flag14 hides the interface and flag15 hides the toolbar.
    bool flag4 = false, flag12 = false, flag13 = false, flag14 = false, flag15 = false;

private:
    Result Note(const char* what, Result answer) {
        m_pLog->push_back(what);
        return answer;
    }
    Log* m_pLog;
};
using RecordingZub = RecordingLevel<ScreenLayeredLevelZub>;
using RecordingPlainLevel = RecordingLevel<leveltest::TestLevel>;

// The misclick rule's calls, before the rule runs.
class RoutingWorld : public CKestruneWorld {
public:
    // Logs whether the click hit or missed before the base rule runs, so the log shows that the
    // rule was reached even when the rule itself sets the penalty.
    void CountClick(bool hit, u32 levelMode, bool forgiving) override {
        log->push_back(hit ? "misclick(hit)" : "misclick(miss)");
        CKestruneWorld::CountClick(hit, levelMode, forgiving);
    }
    // RoutingKit's constructor points this at its own log.
    Log* log = nullptr;
};

// A world in play with recording fakes for the toolbar, the hint, the touch
// feedback, two close-ups and the current level (a find-the-objects level
// unless asked otherwise), and the view's inertia on the test clock.
struct RoutingKit : mousetest::WorldMouse {
    // The context and game data are set up before the fakes are built. Setting m_nAbuseOverClick
    // to 2 makes the second miss inside the window bring the penalty. Setting
    // m_fAbuseSecondsShowed to 2.0 gives the 60-frame penalty that the misclick table expects.
    RoutingKit() : WorldMouse(&world) {
        world.log = &log;
        toolboxtest::InstallRenderer(world);
        ctx->m_bHasFocus = 1;
        ctx->m_fFrameRatio = 1.0;
        ctx->m_nVirtualWidth = 1024;
        ctx->m_nVirtualHeight = 768;
        data->m_fAbusingUnderSeconds = 2.0f;
        data->m_fAbuseSecondsShowed = 2.0f;
        data->m_nAbuseOverClick = 2;
        data->m_fDefaultZoomRatio = 2.0f;
        data->m_nPlayMode = PLAY_MODE_STORY;
        data->m_nCurrentProfile = 0;
        world.m_fMisclickWindow = kWindow;
        // A raw pointer is kept before ownership moves into the world, so rows can still change
        // the fake's answers afterwards; the same is done for the hint, the close-ups and the
        // inertia.
        auto t = std::make_unique<RecordingToolbar>(ctx, &log);
        toolbar = t.get();
        world.m_pToolbar = std::move(t);
        auto h = std::make_unique<RecordingHint>(ctx, &log);
        hint = h.get();
        world.m_pHint = std::move(h);
        world.m_pTouchScreen = std::make_unique<RecordingTouch>(ctx, &log);
        // Close-up 0 is pushed before close-up 1, which matches the order kInterface expects:
        // tooltip0 before tooltip1 at each step.
        for (u32 i = 0; i < 2; ++i) {
            auto c = std::make_unique<RecordingTooltip>(ctx, i, &log);
            tooltips[i] = c.get();
            world.m_ppTooltips.push_back(std::move(c));
        }
        // A real CInertiaPosition, not a fake, so the tests read its sample count and velocity
        // directly.
        world.m_pInertiaPos = std::make_unique<CInertiaPosition>(ctx, u"pos");
        EXPECT_EQ(world.m_pInertiaPos->Init(), ERR_OK);
        inertia = world.m_pInertiaPos.get();
        // A find-the-objects level is installed before the state becomes GAME_STATE_PLAYING, so
        // the world is never in play without a current level.
        UseZub();
        world.m_nGameState = GameState::GAME_STATE_PLAYING;
    }
    // The destructor body runs before any member is destroyed, so the levels are freed while the
    // rest of the world still exists.
    ~RoutingKit() { world.m_ppLevels.clear(); }
    // Copying is deleted because the raw fake pointers point into this kit's own world.
    RoutingKit(const RoutingKit&) = delete;
    RoutingKit& operator=(const RoutingKit&) = delete;

    // Replaces every level with a single new one and makes it current at index 0.
    template <class Level>
    Level* UseLevel() {
        world.m_ppLevels.clear();
        auto made = std::make_unique<Level>(ctx, 0, &log);
        Level* level = made.get();
        world.m_ppLevels.push_back(std::move(made));
        world.m_nLevelCount = 1;
        world.m_nCurrentLevel = 0;
        return level;
    }
    void UseZub() {
        zub = UseLevel<RecordingZub>();
        // Starts in ZUB_MODE_HIDDEN; the misclick rows switch to navigation or quiz mode to test
        // how those modes count misses.
        zub->m_nLevelState = ZUB_MODE_HIDDEN;
        // Only one of zub and level is non-null at a time, depending on which kind is current.
        level = nullptr;
    }
    void UsePlainLevel() {
        level = UseLevel<RecordingPlainLevel>();
        zub = nullptr;
    }
    // A level that shows the switch, turned off.
    void CloseSwitch() {
        zub->m_bToolbarSwitch = 1;
        toolbar->open = false;
    }
    // The press, its release at (x, y), and what the release reached; the
    // view's inertia notes an end of its drag as "inertia.end".
    Log Click(f32 x, f32 y) {
        // The press is always at (400, 300), so a release at x = 404 is 4 pixels away. The log is
        // cleared after the press, so only the release's steps are returned.
        Press(400.0f, 300.0f);
        log.clear();
        const u8 samples = inertia->m_nSampleCount;
        Release(x, y);
        // Only the sample count is compared. Any change means the release ended a view drag and
        // handed samples to the inertia.
        if (inertia->m_nSampleCount != samples) log.push_back("inertia.end");
        return log;
    }
    // Frames of the misclick window, without the play step the fakes cannot run.
    void Frames(u32 n) {
        // Setting GAME_STATE_NONE skips the play step while Update runs the misclick window. The
        // saved state is put back after the loop.
        const GameState state = world.m_nGameState;
        world.m_nGameState = GameState::GAME_STATE_NONE;
        for (u32 i = 0; i < n; ++i) world.Update();
        world.m_nGameState = state;
    }

    static constexpr f32 kWindow = 60.0f;  // two seconds of frames
    TestClock clock;
    Log log;
    RoutingWorld world;
    // ctx and data are declared after world, so their initializers read a world that has already
    // been built.
    WorldContext* ctx = world.m_pContext;
    GameData* data = world.GetGameData();
    RecordingToolbar* toolbar = nullptr;
    RecordingHint* hint = nullptr;
    RecordingTooltip* tooltips[2] = {};
    RecordingZub* zub = nullptr;
    RecordingPlainLevel* level = nullptr;
    CInertiaPosition* inertia = nullptr;
};

// Fixture for TEST_F tests, which use the kit's members directly. The table tests build their own
// RoutingKit for each row instead.
class WorldRouting : public ::testing::Test, public RoutingKit {};

struct ReleaseRow {
    const char* label;
    void (*setUp)(RoutingKit&);
    f32 distance;  // of the release from the press, along x
    Log reached;
};

// The steps every release in the scene passes before the level, in order.
const Log kInterface = {"toolbar.up",      "hint.fadeOut",    "toolbar.click",  "hint.try",
                        "tooltip0.closed", "tooltip1.closed", "tooltip0.click", "tooltip1.click",
                        "toolbar.test"};
// Appends the level's steps to the full interface sequence, for rows where nothing in the
// interface takes the release.
Log Then(std::initializer_list<const char*> more) {
    Log out = kInterface;
    out.insert(out.end(), more.begin(), more.end());
    return out;
}

// The table sets the click-or-drag boundary: a release 2 or 3 pixels from the press is a click, 4
// pixels ends a drag, and 40 pixels is still a click when the view cannot move.
TEST(WorldRoutingTable, AReleaseInPlayPassesTheToolbarTheHintTheCloseUpsAndTheLevelInOrder) {
    const ReleaseRow rows[] = {
        {"the toolbar takes the release first", [](RoutingKit& t) { t.toolbar->up = ERR_OK; }, 2.0f,
         {"toolbar.up"}},
        {"a toolbar button: never the level nor the misclick rule",
         [](RoutingKit& t) { t.toolbar->click = ERR_OK; }, 2.0f, {"toolbar.up", "hint.fadeOut", "toolbar.click"}},
        {"the hint before the close-ups", [](RoutingKit& t) { t.hint->use = ERR_OK; }, 2.0f,
         {"toolbar.up", "hint.fadeOut", "toolbar.click", "hint.try", "level.useHint"}},
        {"a closed close-up opens before any close-up's click",
         [](RoutingKit& t) { t.tooltips[1]->closed = ERR_OK; }, 2.0f,
         {"toolbar.up", "hint.fadeOut", "toolbar.click", "hint.try", "tooltip0.closed", "tooltip1.closed"}},
        {"an open close-up's click", [](RoutingKit& t) { t.tooltips[0]->click = ERR_OK; }, 2.0f,
         {"toolbar.up", "hint.fadeOut", "toolbar.click", "hint.try", "tooltip0.closed", "tooltip1.closed",
          "tooltip0.click"}},
        {"the toolbar's area swallows the release", [](RoutingKit& t) { t.toolbar->test = ERR_OK; }, 2.0f,
         kInterface},
        {"2 pixels: a click on the level", [](RoutingKit&) {}, 2.0f, Then({"level.click", "misclick(hit)"})},
        {"3.0 pixels: still a click", [](RoutingKit&) {}, 3.0f, Then({"level.click", "misclick(hit)"})},
        {"4 pixels: the view drag ends", [](RoutingKit&) {}, 4.0f, Then({"inertia.end"})},
        {"a fixed view: 40 pixels are a click", [](RoutingKit& t) { t.zub->waiting = false; }, 40.0f,
         Then({"level.click", "misclick(hit)"})},
        {"a level that finds nothing: a miss", [](RoutingKit& t) { t.zub->clickAnswer = ERR_FAIL; }, 0.0f,
         Then({"level.click", "misclick(miss)"})},
        {"an open current close-up: a miss without the level's click",
         [](RoutingKit& t) {
             t.zub->m_pLinkedTooltip = t.tooltips[0];
             t.tooltips[0]->m_nTooltipState = TOOLTIP_STATE_OPEN;
         },
         0.0f, Then({"misclick(miss)"})},
        {"the level's own drag ends in the level", [](RoutingKit& t) { t.zub->flag12 = true; }, 4.0f,
         Then({"level.up"})},
        {"a hidden interface: no buttons, hint or close-ups",
         [](RoutingKit& t) { t.zub->flag14 = true; }, 2.0f,
         {"toolbar.up", "hint.fadeOut", "toolbar.test", "level.click", "misclick(hit)"}},
        {"a hidden toolbar: none of its steps",
         [](RoutingKit& t) { t.zub->flag15 = true; }, 2.0f,
         {"hint.fadeOut", "toolbar.click", "hint.try", "tooltip0.closed", "tooltip1.closed", "tooltip0.click",
          "tooltip1.click", "level.click", "misclick(hit)"}},
        {"a closed toolbar of the switch reopens with a burst",
         [](RoutingKit& t) {
             t.CloseSwitch();
             t.toolbar->test = ERR_OK;
         },
         2.0f, {"toolbar.up", "toolbar.setClosed(0,1,1)", "hint.fadeOut", "toolbar.click", "hint.try",
                "tooltip0.closed", "tooltip1.closed", "tooltip0.click", "tooltip1.click", "toolbar.test"}},
        // The switch comes back on with any release the toolbar does not
        // take, a drag's or a click's, before the hint is used.
        {"a closed switch comes back on as a drag ends", [](RoutingKit& t) { t.CloseSwitch(); }, 4.0f,
         {"toolbar.up", "toolbar.setClosed(0,1,1)", "hint.fadeOut", "toolbar.click", "hint.try", "tooltip0.closed",
          "tooltip1.closed", "tooltip0.click", "tooltip1.click", "toolbar.test", "inertia.end"}},
        // The strip takes the releases of presses made on it and of drags let
        // go on it: those leave the switch off.
        {"a closed switch stays off through a drag let go on the strip",
         [](RoutingKit& t) {
             t.CloseSwitch();
             t.toolbar->up = ERR_OK;
         },
         4.0f, {"toolbar.up", "inertia.end"}},
        {"a closed switch comes back on as the hint's click is let go",
         [](RoutingKit& t) {
             t.CloseSwitch();
             t.hint->use = ERR_OK;
         },
         2.0f, {"toolbar.up", "toolbar.setClosed(0,1,1)", "hint.fadeOut", "toolbar.click", "hint.try",
                "level.useHint"}},
        {"the second state flag keeps it closed",
         [](RoutingKit& t) {
             t.CloseSwitch();
             t.toolbar->test = ERR_OK;
             t.world.m_bStateFlag2 = 1;
         },
         2.0f, kInterface},
        {"another level kind: its click, no misclick", [](RoutingKit& t) { t.UsePlainLevel(); }, 2.0f,
         Then({"level.click"})},
        {"another level kind dragged: the view drag ends", [](RoutingKit& t) { t.UsePlainLevel(); }, 4.0f,
         Then({"inertia.end"})},
        {"a state pending: a click reaches nothing",
         [](RoutingKit& t) { t.world.m_nPendingGameState = GameState::GAME_STATE_INGAME_MENU; }, 2.0f, {}},
        {"a state pending: a drag still ends",
         [](RoutingKit& t) { t.world.m_nPendingGameState = GameState::GAME_STATE_INGAME_MENU; }, 4.0f,
         {"inertia.end"}},
    };
    // A fresh kit for each row keeps one row's answers, flags and misclick count from leaking into
    // the next.
    for (const ReleaseRow& row : rows) {
        SCOPED_TRACE(row.label);
        RoutingKit t;
        row.setUp(t);
        EXPECT_EQ(t.Click(400.0f + row.distance, 300.0f), row.reached);
        // Whoever takes the release, the world no longer counts the pointer as down afterwards.
        EXPECT_EQ(t.world.m_bPointerDown, 0);
    }
}

// Each row checks the log and also the side effects of the press: auto-move stops, the inertia
// samples empty only when a view drag starts, and the pointer counts as held unless the toolbar
// took the press.
TEST(WorldRoutingTable, APressGoesToTheToolbarFirstThenTheTouchAndTheLevelOrTheViewDrag) {
    const struct {
        const char* label;
        void (*setUp)(RoutingKit&);
        Log reached;
        bool viewDrag;
        bool held;
    } rows[] = {
        {"the toolbar takes it", [](RoutingKit& t) { t.toolbar->down = ERR_OK; }, {"toolbar.down"}, false, false},
        {"the view's drag begins", [](RoutingKit&) {}, {"toolbar.down", "touch(400,300,0)"}, true, true},
        {"the level's own drag", [](RoutingKit& t) { t.zub->flag12 = true; },
         {"toolbar.down", "touch(400,300,0)", "level.down"}, false, true},
        {"a hidden toolbar is not asked", [](RoutingKit& t) { t.zub->flag15 = true; }, {"touch(400,300,0)"},
         true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        RoutingKit t;
        row.setUp(t);
        // Preloading three samples makes it visible when BeginDrag empties them.
        t.inertia->m_nSampleCount = 3;
        // Turned on before the press so the test can see the press turn it off.
        t.world.m_bViewAutoMove = 1;
        t.Press(400.0f, 300.0f);
        EXPECT_EQ(t.log, row.reached);
        EXPECT_EQ(t.world.m_bViewAutoMove, 0) << "a press stops the automatic move";
        EXPECT_EQ(t.inertia->m_nSampleCount, row.viewDrag ? 0 : 3) << "BeginDrag empties the samples";
        EXPECT_EQ(t.world.m_bPointerDown, row.held ? 1 : 0);
        // m_fTouchHold is 1.0 while the pointer is held and stays 0.0 when the toolbar takes the
        // press.
        EXPECT_EQ(t.world.m_fTouchHold, row.held ? 1.0f : 0.0f);
    }
}

// Worked trace: the view target starts at 10, and moves to 410, 425 and 440 after a press at 400
// add 40, giving 50.
TEST_F(WorldRouting, AViewDragFollowsThePointerAndFeedsTheInertiaOneMovePerFrame) {
    world.m_vViewTarget[0] = 10.0f;
    Press(400.0f, 300.0f);
    // With the pressed flag cleared, the move to 450 must leave the target alone.
    ctx->m_aButtonDown[0] = 0;
    Move(450.0f, 300.0f);
    EXPECT_EQ(world.m_vViewTarget[0], 10.0f) << "a move without the pressed flag is ignored";
    ctx->m_aButtonDown[0] = 1;
    log.clear();
    for (f32 x : {410.0f, 425.0f, 440.0f}) Move(x, 300.0f);
    EXPECT_EQ(world.m_vViewTarget[0], 50.0f);
    EXPECT_EQ(log, (Log{"toolbar.move", "touch(410,300,0)", "toolbar.move", "touch(425,300,0)", "toolbar.move",
                        "touch(440,300,0)"}));
    EXPECT_EQ(inertia->m_nSampleCount, 0) << "not per message";
    // Moves are stored up until a frame has passed; FlushDragMove then hands the whole frame's 40
    // pixels to the inertia as one sample.
    clock.Advance(TestClock::kFrame);
    world.FlushDragMove();
    ASSERT_EQ(inertia->m_nSampleCount, 1);
    EXPECT_EQ(inertia->m_aSamples[0].m_fX, 40.0f) << "the frame's moves as one";
    // The move to 470 is still waiting when the release comes, so the release adds it as the
    // second sample. It also raises the target from 50 to 80.
    Move(470.0f, 300.0f);
    clock.Advance(TestClock::kFrame);
    Release(470.0f, 300.0f);
    EXPECT_EQ(inertia->m_nSampleCount, 2) << "the release hands over the move still waiting";

    // Mirrored level: from a target of 80, a 20-pixel move to the right gives 80 − 20 = 60.
    zub->flag13 = true;
    Press(400.0f, 300.0f);
    Move(420.0f, 300.0f);
    EXPECT_EQ(world.m_vViewTarget[0], 60.0f) << "a mirrored level moves the other way";
    zub->flag13 = false;
    Release(420.0f, 300.0f);

    // When the toolbar takes the move, there is no touch entry and no view movement, only
    // "toolbar.move".
    toolbar->move = ERR_OK;
    Press(400.0f, 300.0f);
    log.clear();
    Move(430.0f, 300.0f);
    EXPECT_EQ(log, (Log{"toolbar.move"})) << "the toolbar took the move";
    Release(430.0f, 300.0f);

    // With the switch open, the move pans the view position instead. A tenth of the 1024 by 768
    // virtual screen (102.4 and −76.8) gives 0.5 and −0.5.
    zub->m_bToolbarSwitch = 1;
    world.SetViewPosition(0.0f, 0.0f, 0.0f);
    Press(400.0f, 300.0f);
    Move(400.0f + 102.4f, 300.0f - 76.8f);
    EXPECT_FLOAT_EQ(data->m_vViewPosition[0], 0.5f) << "the open switch pans the view position";
    EXPECT_FLOAT_EQ(data->m_vViewPosition[1], -0.5f);
}

// The first drag throws the view with 100-pixel moves, each flushed after 10000 clock units, so
// the release leaves a velocity. Stop clears it before the toolbar drag begins.
TEST_F(WorldRouting, AToolbarDragLeavesTheViewsInertiaAlone) {
    // A thrown view drag that has settled.
    Press(400.0f, 300.0f);
    for (f32 x : {500.0f, 600.0f, 700.0f}) {
        Move(x, 300.0f);
        clock.Advance(10000);
        world.FlushDragMove();
    }
    Release(700.0f, 300.0f);
    ASSERT_NE(inertia->m_fVelocityX, 0.0f);
    inertia->Stop();

    toolbar->down = ERR_OK;
    toolbar->move = ERR_OK;
    toolbar->up = ERR_OK;
    Press(400.0f, 740.0f);
    Move(600.0f, 740.0f);
    Release(600.0f, 740.0f);
    // The toolbar took the press, so no view drag began, and its release must not restart the
    // inertia.
    EXPECT_EQ(inertia->m_fVelocityX, 0.0f) << "no end for a drag that never began";
}

// The wheel and pinch zoom in play and in level texts only, and only when no state is pending and
// the level's zoom ratio allows it. The touch entries and the midpoint are set in every state.
TEST_F(WorldRouting, TheWheelAndAPinchZoomOnlyInTheStatesThatAllowIt) {
    const struct {
        const char* label;
        GameState state;
        GameState pending;
        f32 zoomLimit;
        bool zooms;
    } rows[] = {
        {"play", GameState::GAME_STATE_PLAYING, GameState::GAME_STATE_NONE, 2.0f, true},
        {"a level text", GameState::GAME_STATE_LEVEL_TEXT_3, GameState::GAME_STATE_NONE, 2.0f, true},
        {"the main menu", GameState::GAME_STATE_MAIN_MENU, GameState::GAME_STATE_NONE, 2.0f, false},
        {"a logo", GameState::GAME_STATE_LOGO_1, GameState::GAME_STATE_NONE, 2.0f, false},
        {"a state pending", GameState::GAME_STATE_PLAYING, GameState::GAME_STATE_HELP, 2.0f, false},
        {"the penalty", GameState::GAME_STATE_ABUSE, GameState::GAME_STATE_NONE, 2.0f, false},
        {"a level that cannot zoom", GameState::GAME_STATE_PLAYING, GameState::GAME_STATE_NONE, 1.0f, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // The rows share one fixture, so each row resets the state, the pending state, the zoom
        // limit and the zoom request itself.
        world.m_nGameState = row.state;
        world.m_nPendingGameState = row.pending;
        zub->zoomLimit = row.zoomLimit;
        world.m_fZoomRequest = 0.0f;
        world.OnMouseWheel(-0.05f);
        EXPECT_EQ(world.m_fZoomRequest, row.zooms ? -0.05f : 0.0f);

        world.m_fZoomRequest = 0.0f;
        log.clear();
        // The fingers spread from 100 to 200 pixels apart, which gives a zoom request of 0.5.
        // Their midpoint, (250 + 450) / 2 = 350, becomes the mouse position.
        world.OnPinch(300.0f, 300.0f, 400.0f, 300.0f);
        EXPECT_EQ(world.m_fZoomRequest, 0.0f) << "the first spread only sets the distance";
        world.OnPinch(250.0f, 300.0f, 450.0f, 300.0f);
        EXPECT_FLOAT_EQ(world.m_fZoomRequest, row.zooms ? 0.5f : 0.0f) << "100 pixels apart";
        EXPECT_EQ(ctx->m_vMousePos[0], 350.0f) << "the midpoint";
        EXPECT_EQ(log, (Log{"touch(300,300,0)", "touch(400,300,1)", "touch(250,300,0)", "touch(450,300,1)"}));
        // Cancelling clears the stored spread, so the next row's first pinch again only records
        // the distance.
        world.OnMouseCancel();
        EXPECT_EQ(world.m_fPinchDistance, 0.0f);
    }
}

// The letter d in clicks stands for a 20-pixel drag answered as a miss. The digit 7 waits 70
// frames, which is longer than the 60-frame window.
struct MisclickRow {
    const char* label;
    void (*setUp)(RoutingKit&);
    // Each click: h a hit, m a miss; a digit before it waits that many tens of frames.
    const char* clicks;
    bool penalty;
    u8 count;
};

// Trace of "m1m": a miss, then 10 frames, then a second miss inside the window makes the count 2,
// which reaches m_nAbuseOverClick 2. The world then sets the penalty as the pending state, with 60
// frames left.
TEST(WorldRoutingTable, MissesInsideTheWindowBringThePenalty) {
    const MisclickRow rows[] = {
        {"two misses inside the window", [](RoutingKit&) {}, "m1m", true, 2},
        {"the first miss after a hit only opens the window", [](RoutingKit&) {}, "hm", false, 1},
        {"two misses farther apart than the window", [](RoutingKit&) {}, "m7m", false, 1},
        {"a hit in between resets", [](RoutingKit&) {}, "mhm", false, 1},
        {"navigation starts a new series at every miss",
         [](RoutingKit& t) { t.zub->m_nLevelState = ZUB_MODE_NAVIGATION; }, "mmm", false, 1},
        {"the quiz forgives", [](RoutingKit& t) { t.zub->m_nLevelState = ZUB_MODE_QUIZ; }, "mmm", false, 1},
        {"record flag 4 forgives", [](RoutingKit& t) { t.zub->flag4 = true; }, "mmm", false, 1},
        {"three misses with ABUSE_OVER_CLICK 3", [](RoutingKit& t) { t.data->m_nAbuseOverClick = 3; }, "mm",
         false, 2},
        {"and the third brings it", [](RoutingKit& t) { t.data->m_nAbuseOverClick = 3; }, "mmm", true, 3},
        {"a drag over a movable view is not counted", [](RoutingKit&) {}, "dm", false, 1},
    };
    for (const MisclickRow& row : rows) {
        SCOPED_TRACE(row.label);
        RoutingKit t;
        row.setUp(t);
        for (const char* c = row.clicks; *c; ++c) {
            if (*c >= '0' && *c <= '9') {
                // Converts the digit to a frame count: '1' becomes 10 frames.
                t.Frames(10u * static_cast<u32>(*c - '0'));
                continue;
            }
            // Both 'm' and 'd' make the level answer ERR_FAIL, so a drag counts only if it is
            // taken as a click.
            t.zub->clickAnswer = *c == 'h' ? ERR_OK : ERR_FAIL;
            // 401 is one pixel from the press, a click. 420 is 20 pixels away, a drag over the
            // movable view.
            t.Click(*c == 'd' ? 420.0f : 401.0f, 300.0f);
        }
        EXPECT_EQ(t.world.m_nPendingGameState, row.penalty ? GameState::GAME_STATE_ABUSE : GameState::GAME_STATE_NONE);
        EXPECT_EQ(t.world.m_nMisclickCount, row.count);
        // 60 frames is the 2.0 seconds of m_fAbuseSecondsShowed, on the same frame scale as the
        // 60-frame window.
        EXPECT_EQ(t.world.m_fAbuseTimeLeft, row.penalty ? 60.0f : 0.0f);
    }
}

// The penalty counts 60 frames down and returns to play on frame 61. It then leaves a series of
// one miss and puts the misclick window back at kWindow.
TEST_F(WorldRouting, ThePenaltyLastsItsSecondsAndReturnsToPlayWithTheSeriesReset) {
    world.m_nGameState = GameState::GAME_STATE_ABUSE;
    world.m_fAbuseTimeLeft = 60.0f;
    world.m_nMisclickCount = 2;
    world.m_fMisclickWindow = 5.0f;
    const f32 before = data->m_aProfiles[0].m_tPlayTime.m_fFrames;
    u32 frames = 0;
    // The cap of 100 frames stops the loop if the state never leaves GAME_STATE_ABUSE.
    while (world.m_nGameState == GameState::GAME_STATE_ABUSE && frames < 100) {
        // The wheel is turned on every frame to check that no frame of the penalty accepts a zoom.
        world.OnMouseWheel(0.05f);
        EXPECT_EQ(world.m_fZoomRequest, 0.0f) << "no zoom during the penalty";
        world.Update();
        world.Draw();
        ++frames;
    }
    EXPECT_EQ(frames, 61u) << "60 frames of two seconds, left on the first below 0";
    EXPECT_EQ(world.m_nGameState, GameState::GAME_STATE_PLAYING);
    EXPECT_EQ(world.m_nMisclickCount, 1);
    EXPECT_EQ(world.m_fAbuseTimeLeft, 0.0f);
    EXPECT_EQ(world.m_fMisclickWindow, kWindow) << "the window closed";
    EXPECT_FLOAT_EQ(data->m_aProfiles[0].m_tPlayTime.m_fFrames, before + 61.0f) << "the clock ran every frame";
}

// A camera that notes the orientations it is given.
class NotingCamera : public C3DCamera {
public:
    using C3DCamera::C3DCamera;
    // Logs each orientation the world passes to the camera and stores it as the camera's current
    // one.
    Result SetOrientation(u32 orientation) override {
        given.push_back(orientation);
        m_nOrientation = orientation;
        return ERR_OK;
    }
    std::vector<u32> given;
};

TEST_F(WorldRouting, TheTiltPansTheViewAroundItsReferenceAndAnOrientationResetsIt) {
    // The world's engine keeps the raw camera pointer, so the old camera is deleted and the new
    // one is handed over without being freed here.
    auto* camera = new NotingCamera(ctx);
    delete world.m_p3DEngine->m_pCamera;
    world.m_p3DEngine->m_pCamera = camera;
    ctx->m_nOrientation = 4;
    // Trace: the sample (0.3, 0.1) becomes the reference. (0.4, 0.2) then gives a view position of
    // (0.4, 0.6), and (0.9, 0.9) is clamped to (1.0, 1.0).
    world.OnAccelerometer(0.3f, 0.1f, 0.0f);
    EXPECT_EQ(world.m_bTiltReferenceSet, 1);
    EXPECT_EQ(data->m_vViewPosition[0], 0.0f) << "the first sample is only the reference";
    world.OnAccelerometer(0.4f, 0.2f, 0.0f);
    EXPECT_FLOAT_EQ(data->m_vViewPosition[0], 0.4f);
    EXPECT_FLOAT_EQ(data->m_vViewPosition[1], 0.6f);
    world.OnAccelerometer(0.9f, 0.9f, 0.0f);
    EXPECT_FLOAT_EQ(data->m_vViewPosition[0], 1.0f) << "clamped to the reach";
    EXPECT_FLOAT_EQ(data->m_vViewPosition[1], 1.0f);
    ctx->m_nOrientation = 1;
    // Once the context's orientation is 1, the same sample gives the negated position (−0.4,
    // −0.6).
    world.OnAccelerometer(0.4f, 0.2f, 0.0f);
    EXPECT_FLOAT_EQ(data->m_vViewPosition[0], -0.4f) << "mirrored in the other orientations";
    EXPECT_FLOAT_EQ(data->m_vViewPosition[1], -0.6f);

    // The context is already at orientation 1 here, so none of these values reaches the camera or
    // clears the tilt reference.
    for (u32 o : {3u, 4u, 1u, 0u}) world.SetOrientation(o);
    EXPECT_TRUE(camera->given.empty()) << "only 1 and 2, and only a change";
    EXPECT_EQ(world.m_bTiltReferenceSet, 1);
    world.SetOrientation(2);
    EXPECT_EQ(camera->given, (std::vector<u32>{2}));
    EXPECT_EQ(world.m_bTiltReferenceSet, 0) << "the next sample is the new reference";
}

TEST_F(WorldRouting, EitherMenuSceneSwitchClearsTheTiltReference) {
    const struct {
        const char* label;
        // A pointer to a member function, so one loop body covers both menu scenes.
        CScreenLayeredMenu* (CKestruneWorld::*use)();
    } rows[] = {
        {"the intro scene", &CKestruneWorld::UseIntroScene},
        {"the outro scene", &CKestruneWorld::UseOutroScene},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // The tilt reference is set first in each row, so the scene switch has a reference to
        // clear.
        world.OnAccelerometer(0.3f, 0.1f, 0.0f);
        ASSERT_EQ(world.m_bTiltReferenceSet, 1);
        (world.*row.use)();
        EXPECT_EQ(world.m_bTiltReferenceSet, 0) << "the next sample is the new reference";
    }
}

}  // namespace
