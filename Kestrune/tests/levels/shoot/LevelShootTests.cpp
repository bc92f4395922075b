// The shooting level, headless: its release data and progress, the waves on
// a fixed seed, each slot's fades at a fixed frame step, hits and misses
// through the collision model, the points, the goal and the loss, the way on
// from a won record, the world's skip and the help pages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "CountingSound.h"
#include "GridFont.h"
#include "Kestrune/game/GameState.h"
#include "Kestrune/overlay/PopupText.h"
#include "MenusClicksKit.h"
#include "ShootTestKit.h"
#include "Vask3D/3DObject.h"
#include "Vask3D_ToolBox/SoundsManager.h"
#include "VaskUtils/Memory.h"

namespace levelshoottest {

using shoottest::MakeShootLevel;
using shoottest::ShootFixture;
using shoottest::ShootLevel;

// The value a slot's m_nTarget holds while the slot is empty; the tests compare against it to tell
// a free slot from an occupied one.
constexpr u8 kNone = SHOOT_NO_TARGET;

// --- Release data ---

TEST(ShootLevelTest, ReadsItsPartAndRefusesWhatThePlayCannotFollow) {
    {
        // A three-target level built through the fixture with target 1 switched off; the disabled
        // flag must survive the read rather than drop the target, so the count stays 3.
        ShootFixture f;
        ShootLevel l = MakeShootLevel(3);
        l.shoot.m_aTargets[1].m_bEnabled = 0;
        ASSERT_EQ(f.Build(l), ERR_OK);
        EXPECT_EQ(f.shoot->m_nType, SCREEN_TYPE_LEVEL_SHOOT);
        EXPECT_EQ(f.shoot->m_nTargetCount, 3u);
        EXPECT_EQ(f.shoot->m_aTargets[1].m_bEnabled, 0);
        // The counter position, the goal of 3 and the lose message id 77 are the values
        // MakeShootLevel writes, so these checks prove that each field is read back from its own
        // place in the bytes.
        EXPECT_EQ(f.shoot->m_vCounterPos[0], 500.0f);
        EXPECT_EQ(f.shoot->m_vCounterPos[1], 50.0f);
        EXPECT_EQ(f.Record().m_nGoal, 3);
        EXPECT_EQ(f.Record().m_msgLose.m_nId, 77u);
        // Reading the release data also loads the record's target texture, so the pointer is set
        // once Build succeeds.
        EXPECT_NE(f.shoot->m_pTargetTexture, nullptr);
    }
    // bytes is the whole release stream of a good two-target level; body is the common level part
    // that comes before the shoot part, so offsets counted from body.size() land inside the shoot
    // part.
    ShootLevel good = MakeShootLevel(2);
    const std::string bytes = shoottest::ShootBytes(good);
    const std::string body = leveltest::LevelBytes(good.objects, good.level);
    const struct {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"cut inside the targets", bytes.substr(0, body.size() + 6)},
        {"cut inside the record's tail", bytes.substr(0, bytes.size() - 5)},
        {"a target past the objects", [&] {
             ShootLevel l = good;
             std::string b = shoottest::ShootBytes(l);
             // The offsets follow the layout ShootBytes writes; 7 names an object this level does
             // not have.
             b[body.size() + 4 + 8] = 7;  // the second target's object
             return b;
         }()},
        {"a target type past the types", [&] {
             std::string b = bytes;
             // This offset is counted back from the end of the stream, where the record's tail
             // holds the target types; a type index of 1 is past the single type MakeShootLevel
             // gives.
             b[b.size() - 2 - 10 - 1] = 1;  // the second target's type
             return b;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case builds its level by hand instead of through Build, so Init runs on a clean
        // level and ReadReleaseData sees only the damaged bytes; the world's m_ppLevels owns the
        // level, and f.shoot is only a view of it.
        ShootFixture f;
        auto made = std::make_unique<ScreenLayeredLevelShoot>(f.ctx, 0);
        f.shoot = made.get();
        f.world.m_ppLevels.push_back(std::move(made));
        ASSERT_EQ(f.shoot->Init(), ERR_OK);
        leveltest::ReadStream in(c.bytes);
        // Each damaged stream must fail as a whole, never yield a partly read level.
        EXPECT_EQ(f.shoot->ReadReleaseData(&in.stream), ERR_FAIL);
    }
}

TEST(ShootLevelTest, TheRecordsTextureDressesEveryTarget) {
    {
        ShootFixture f;
        ShootLevel l = MakeShootLevel(2);
        // A third object at (600, 400) that is not a target, used to show that the texture reaches
        // only the target subsets.
        l.objects.push_back(overlaytest::Object(600, 400));
        std::strcpy(l.Record().m_szTexture, "targets.png");
        ASSERT_EQ(f.Build(l), ERR_OK);
        C3DObject* scene = f.shoot->m_pSceneObject;
        EXPECT_EQ(scene->GetTexture(0, 0), f.shoot->m_pTargetTexture);
        EXPECT_EQ(scene->GetTexture(1, 0), f.shoot->m_pTargetTexture);
        EXPECT_NE(scene->GetTexture(2, 0), f.shoot->m_pTargetTexture) << "not a target";
        // Unloading the release model must release the target texture as well, so nothing stays
        // created after the model is gone.
        EXPECT_EQ(f.shoot->UnloadReleaseModel(), ERR_OK);
        EXPECT_FALSE(f.shoot->m_pTargetTexture->IsCreated());
    }
    ShootFixture f;
    ShootLevel l = MakeShootLevel(2);
    std::strcpy(l.Record().m_szTexture, "missing.png");
    // The test renderer refuses this exact path, so loading the record's texture fails during
    // Build.
    f.renderer->failing.insert(FromUtf8(f.dir.Path().string() + "/missing.png"));
    EXPECT_EQ(f.Build(l), ERR_FAIL) << "a texture that cannot be loaded fails the model";
}

TEST(ShootLevelTest, StartingARecordClearsTheBoardAndRunsBothCharges) {
    ShootFixture f;
    ASSERT_EQ(f.Start(MakeShootLevel(3)), ERR_OK);
    // Outside grid records the board has one slot per target, whether or not a target is enabled.
    ASSERT_EQ(f.shoot->m_aSlots.size(), 3u) << "one slot per target outside grid records";
    EXPECT_EQ(f.Occupied(), 0u);
    EXPECT_EQ(f.shoot->m_fSpawnDelay, 30.0f) << "the first wave one second after";
    // The expected button states right after a record starts, in the order of the m_abButtons
    // entries.
    const u8 buttons[SHOOT_BUTTON_COUNT] = {1, 0, 0, 1, 0, 1};
    EXPECT_EQ(std::vector<u8>(f.shoot->m_abButtons, f.shoot->m_abButtons + 6), std::vector<u8>(buttons, buttons + 6));
    // Starting a record also sets both charges on the game data, solve to 300 and skip to 600.
    EXPECT_EQ(f.data->m_fSolveCharge, 300.0f);
    EXPECT_EQ(f.data->m_fSkipCharge, 600.0f);
    // At the fixture's frame step, thirty frames take the delay from 30 down to exactly 0 without
    // a wave; the wave comes on the next frame.
    for (u32 n = 0; n < 30; ++n) f.Frame();
    EXPECT_EQ(f.shoot->m_fSpawnDelay, 0.0f) << "no wave before its second";
    f.Frame();
    // The wave draws a fresh delay from [30, 60); the bound leaves room for one frame's step
    // already taken off it.
    EXPECT_GE(f.shoot->m_fSpawnDelay, 29.0f) << "the wave drew the next delay";
}

// --- Waves ---

TEST(ShootLevelTest, AWaveHoldsFewerTargetsThanItsMaximumAndNoMoreThanTheFreeSlots) {
    // One row per case: the wave maximum, how many slots are filled before each wave, and the
    // largest wave the row may see.
    const struct {
        const char* label;
        u8 maxWave;
        u32 occupied;  // slots taken before each wave
        u32 most;
    } rows[] = {
        {"maximum 1: never a target", 1, 0, 0},
        {"maximum 3: up to 2", 3, 0, 2},
        {"maximum 3 with one free slot", 3, 5, 1},
        {"maximum 0", 0, 0, 0},
        {"no free slot", 200, 6, 0},
    };
    // The rows show that a wave's size is drawn below the maximum (3 gives 0 to 2) and then cut to
    // the free slots (5 of 6 filled leaves 1).
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        ShootFixture f;
        ShootLevel l = MakeShootLevel(6);
        // Far apart: the distance rule never drops a target here.
        for (u32 i = 0; i < 6; ++i) l.objects[i].m_fHintSize = 1.0f;
        l.Record().m_nMaxWave = row.maxWave;
        ASSERT_EQ(f.Start(l), ERR_OK);
        // The sizes of 400 waves are gathered into a set; with that many waves every size from 0
        // to the row's most should turn up, so comparing the sets checks both the bound and that
        // each size is reached.
        std::set<u32> sizes;
        for (u32 wave = 0; wave < 400; ++wave) {
            // Each wave starts from an emptied board, so the only filled slots are the ones the
            // next line places.
            f.shoot->ShootResetBoard(false);
            // Slot i gets target i as a fully shown target, taking the first row.occupied slots
            // and their targets.
            for (u32 i = 0; i < row.occupied; ++i) f.Place(i, static_cast<u8>(i), SHOOT_SLOT_SHOWN, 1.0f);
            f.shoot->ShootSpawnTargets();
            sizes.insert(f.Occupied() - row.occupied);
            // Every wave draws its next delay in [30, 60), even a wave that places nothing.
            EXPECT_GE(f.shoot->m_fSpawnDelay, 30.0f);
            EXPECT_LT(f.shoot->m_fSpawnDelay, 60.0f);
        }
        std::set<u32> expected;
        for (u32 k = 0; k <= row.most; ++k) expected.insert(k);
        EXPECT_EQ(sizes, expected);
    }
}

// A stay is drawn from the minimum up to but not including the maximum, unless the two bounds are
// equal: 1 to 3 gives 1 or 2, while 2 to 2 gives 2.
TEST(ShootLevelTest, StaysAreTruncatedBelowTheirMaximum) {
    const struct {
        const char* label;
        u8 minStay, maxStay;
        std::set<u32> stays;
    } rows[] = {
        {"1 to 3", 1, 3, {1, 2}},
        {"equal bounds", 2, 2, {2}},
        {"0 to 1", 0, 1, {0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        ShootFixture f;
        ShootLevel l = MakeShootLevel(4);
        l.Record().m_nMinStay = row.minStay;
        l.Record().m_nMaxStay = row.maxStay;
        l.Record().m_nMaxWave = 3;
        // A hint size of 1 keeps the targets apart, so the distance rule never removes a target
        // and every drawn stay gets seen.
        for (ScreenLayeredObject& o : l.objects) o.m_fHintSize = 1.0f;
        ASSERT_EQ(f.Start(l), ERR_OK);
        std::set<u32> stays;
        for (u32 wave = 0; wave < 300; ++wave) {
            f.shoot->ShootResetBoard(false);
            f.shoot->ShootSpawnTargets();
            for (const ShootSlot& s : f.shoot->m_aSlots) {
                if (s.m_nTarget == kNone) continue;
                stays.insert(s.m_nStay);
                // A freshly placed target always starts appearing, at phase 0.
                EXPECT_EQ(s.m_nState, SHOOT_SLOT_APPEARING);
                EXPECT_EQ(s.m_fPhase, 0.0f);
            }
        }
        EXPECT_EQ(stays, row.stays);
    }
}

TEST(ShootLevelTest, TargetsNearAShownOneAreDroppedAfterThreeAttempts) {
    // A grid of two cells: cell 0 holds target 0; of the four targets only
    // target 3 lies outside target 0's radius (the rule uses the objects'
    // own positions, also in a grid record).
    ShootFixture f;
    ShootLevel l = MakeShootLevel(4);
    // Targets 1 and 2 are moved to either side of target 0 and inside its radius; target 3 is
    // moved well away from it.
    l.objects[1].m_vPosition[0] = 105.0f;
    l.objects[2].m_vPosition[0] = 95.0f;
    l.objects[3].m_vPosition[0] = 400.0f;
    l.Record().m_bGrid = 1;
    l.Record().m_nColumns = 2;
    l.Record().m_nRows = 1;
    // A maximum of 255 makes nearly every wave want more targets than the one free cell, so slot 1
    // is tried in almost every wave.
    l.Record().m_nMaxWave = 255;
    ASSERT_EQ(f.Start(l), ERR_OK);
    ASSERT_EQ(f.shoot->m_aSlots.size(), 2u);
    u32 placed = 0;
    const u32 waves = 4000;
    for (u32 wave = 0; wave < waves; ++wave) {
        f.shoot->ShootResetBoard(false);
        // Target 0 is shown in cell 0 before each wave, so the distance rule has a shown target to
        // measure from.
        f.Place(0, 0, SHOOT_SLOT_SHOWN, 1.0f);
        f.shoot->ShootSpawnTargets();
        // Waves that leave cell 1 empty are skipped; only the placed ones count toward the share.
        if (f.Slot(1).m_nTarget == kNone) continue;
        EXPECT_EQ(f.Slot(1).m_nTarget, 3) << "a target within the radius never comes";
        ++placed;
    }
    // Each attempt finds target 3 with a chance of 1/4: three attempts place
    // it in 1 - (3/4)^3 = 58% of the waves (one in 255 waves is empty).
    const f32 share = static_cast<f32>(placed) / waves;
    // These bounds allow for chance around the expected 58% over 4000 waves.
    EXPECT_GT(share, 0.54f);
    EXPECT_LT(share, 0.62f);
}

TEST(ShootLevelTest, WavesWithoutAnEnabledTargetPlaceNothing) {
    const struct {
        const char* label;
        u32 targets;
    } rows[] = {{"every target disabled", 3}, {"no target at all", 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        ShootFixture f;
        ShootLevel l = MakeShootLevel(row.targets);
        for (ShootTargetData& t : l.shoot.m_aTargets) t.m_bEnabled = 0;
        // A level with no targets still gets one plain object, so it has a model to load.
        if (row.targets == 0) l.objects.push_back(overlaytest::Object(10, 10));
        // Without targets no type can name its picture target.
        if (row.targets == 0) l.Record().m_aTypes.clear();
        // With a maximum of 200, a wave that has targets to place would almost never be empty, so
        // an empty board after 200 frames shows that no wave placed anything.
        l.Record().m_nMaxWave = 200;
        ASSERT_EQ(f.Start(l), ERR_OK);
        // 200 frames span several spawn delays of 30 to 60 frames each, so several waves come and
        // go.
        for (u32 n = 0; n < 200; ++n) f.Frame();
        EXPECT_EQ(f.Occupied(), 0u);
    }
}

// --- Slots ---

TEST(ShootLevelTest, ASlotFadesInStaysAndEscapesWithItsPoints) {
    ShootFixture f;
    ASSERT_EQ(f.Start(MakeShootLevel(2)), ERR_OK);
    // A delay this long stops every wave, so the only slot that changes is the one placed by hand.
    f.shoot->m_fSpawnDelay = 1.0e6f;
    // Target 1 goes into slot 1 appearing from phase 0 with a stay of 1.
    f.Place(1, 1, SHOOT_SLOT_APPEARING, 0.0f, 1);
    std::vector<u32> states;
    // The loop records each change of state until the slot empties, and stops at 100 frames in
    // case it never does.
    for (u32 n = 0; n < 100 && f.Slot(1).m_nTarget != kNone; ++n) {
        f.Frame();
        if (states.empty() || states.back() != f.Slot(1).m_nState) states.push_back(f.Slot(1).m_nState);
    }
    EXPECT_EQ(states, (std::vector<u32>{SHOOT_SLOT_APPEARING, SHOOT_SLOT_SHOWN, SHOOT_SLOT_ESCAPING}));
    EXPECT_EQ(f.Slot(1).m_nTarget, kNone);
    ASSERT_EQ(f.shoot->m_lPopups.size(), 1u) << "the escape points rise";
    const ShootPopup& popup = f.shoot->m_lPopups.front();
    EXPECT_EQ(popup.m_nPoints, -1);
    // The escape text rises from target 1's place, (200, 200) in this level.
    EXPECT_EQ(popup.m_vPosition[0], 200.0f) << "from the target's place through the view";
    EXPECT_EQ(popup.m_vPosition[1], 200.0f);
    // The escape text is counted only when it finishes, not when it is made.
    for (u32 n = 0; n < 31; ++n) f.Frame();
    EXPECT_TRUE(f.shoot->m_lPopups.empty());
    EXPECT_EQ(f.shoot->m_nScore, -1) << "the points count when their text ends";
}

// The frame step is set to 0 below, so no time passes: a phase of zero length must still end in
// that frame, while a phase that still has time left stays where it is.
TEST(ShootLevelTest, DurationsOfZeroEndTheirPhaseAtOnceEvenWithoutTime) {
    const struct {
        const char* label;
        u32 state;
        f32 appear, leave;
        u8 stay;
        u32 stateAfter;
        u8 targetAfter;
    } rows[] = {
        {"no appear time", SHOOT_SLOT_APPEARING, 0.0f, 1.0f, 1, SHOOT_SLOT_SHOWN, 0},
        {"a stay of 0", SHOOT_SLOT_SHOWN, 1.0f, 1.0f, 0, SHOOT_SLOT_ESCAPING, 0},
        {"no leave time", SHOOT_SLOT_HIT, 1.0f, 0.0f, 1, SHOOT_SLOT_HIT, kNone},
        {"a negative appear time", SHOOT_SLOT_APPEARING, -1.0f, 1.0f, 1, SHOOT_SLOT_SHOWN, 0},
        {"time passes but not for this one", SHOOT_SLOT_SHOWN, 1.0f, 1.0f, 2, SHOOT_SLOT_SHOWN, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        ShootFixture f;
        ShootLevel l = MakeShootLevel(1);
        l.Record().m_aTypes[0].m_fAppearTime = row.appear;
        l.Record().m_aTypes[0].m_fLeaveTime = row.leave;
        ASSERT_EQ(f.Start(l), ERR_OK);
        // A frame ratio of 0 means Frame advances no time.
        f.ctx->m_fFrameRatio = 0.0;
        f.Place(0, 0, row.state, 0.5f, row.stay);
        f.Frame();
        EXPECT_EQ(f.Slot(0).m_nState, row.stateAfter);
        EXPECT_EQ(f.Slot(0).m_nTarget, row.targetAfter);
        // The phase must stay finite even when a duration is zero or negative.
        EXPECT_TRUE(std::isfinite(f.Slot(0).m_fPhase));
    }
}

// --- Clicks ---

TEST(ShootLevelTest, AHitFadesTheTargetOutFromWhereItIs) {
    const struct {
        const char* label;
        u32 state;
        f32 phase;
        Result result;
        u32 stateAfter;
        f32 phaseAfter;
        u32 popups;
    } rows[] = {
        {"appearing keeps its phase", SHOOT_SLOT_APPEARING, 0.3f, ERR_OK, SHOOT_SLOT_HIT, 0.3f, 1},
        {"shown fades from full", SHOOT_SLOT_SHOWN, 0.6f, ERR_OK, SHOOT_SLOT_HIT, 1.0f, 1},
        {"escaping keeps its phase", SHOOT_SLOT_ESCAPING, 0.4f, ERR_OK, SHOOT_SLOT_HIT, 0.4f, 1},
        {"hit already: a miss", SHOOT_SLOT_HIT, 0.5f, ERR_FAIL, SHOOT_SLOT_HIT, 0.5f, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        ShootFixture f;
        ASSERT_EQ(f.Start(MakeShootLevel(3)), ERR_OK);
        // Target 1 goes into slot 2, so the click at target 1's place (200, 200) shows that hits
        // are found by the target's place, not by the slot number.
        f.Place(2, 1, row.state, row.phase);
        EXPECT_EQ(f.Click(200, 200), row.result);
        EXPECT_EQ(f.Slot(2).m_nState, row.stateAfter);
        EXPECT_FLOAT_EQ(f.Slot(2).m_fPhase, row.phaseAfter);
        ASSERT_EQ(f.shoot->m_lPopups.size(), row.popups);
        if (row.popups) {
            // The hit text carries the type's hit points, 1 for the plain type.
            EXPECT_EQ(f.shoot->m_lPopups.front().m_nPoints, 1) << "the hit points";
        }
    }
}

TEST(ShootLevelTest, ClicksBesideTargetsOrAfterTheGoalMiss) {
    ShootFixture f;
    ASSERT_EQ(f.Start(MakeShootLevel(3)), ERR_OK);
    f.Place(0, 0, SHOOT_SLOT_SHOWN, 1.0f);
    // The click at x 150 lands between target 0 at 100 and target 1 at 200, inside neither.
    EXPECT_EQ(f.Click(150, 200), ERR_FAIL) << "between two targets";
    EXPECT_EQ(f.Click(200, 200), ERR_FAIL) << "target 1 is not shown";
    f.shoot->m_bGoalReached = 1;
    EXPECT_EQ(f.Click(100, 200), ERR_FAIL) << "a won record takes no click";
    f.shoot->m_bGoalReached = 0;
    // The exit choice refuses clicks even after the goal flag is cleared again.
    f.shoot->m_nLevelState = LEVEL_STATE_CHOOSE_EXIT;
    EXPECT_EQ(f.Click(100, 200), ERR_FAIL) << "nor does the exit choice";
    // The refused clicks left the shown target untouched.
    EXPECT_EQ(f.Slot(0).m_nState, SHOOT_SLOT_SHOWN);
    f.shoot->m_nLevelState = LEVEL_STATE_RECORD_START;
    // Back in the record's start state, the same click at target 0 hits.
    EXPECT_EQ(f.Click(100, 200), ERR_OK);
}

TEST(ShootLevelTest, GridTargetsAreHitOnTheirCells) {
    // Targets whose models lie at the origin, shown on the cells of a 2 x 1 grid.
    ShootFixture f;
    ShootLevel l = MakeShootLevel(2);
    // With every model moved to the origin, the only place a click can hit is the cell the slot
    // shows.
    for (ScreenLayeredObject& o : l.objects) {
        std::fill(std::begin(o.m_vPosition), std::end(o.m_vPosition), 0.0f);
        std::fill(std::begin(o.m_vReference), std::end(o.m_vReference), 0.0f);
    }
    l.Record().m_bGrid = 1;
    l.Record().m_nColumns = 2;
    l.Record().m_nRows = 1;
    ASSERT_EQ(f.Start(l), ERR_OK);
    f.Place(1, 0, SHOOT_SLOT_SHOWN, 1.0f);
    // SlotPosition gives the cell centre that the target is shown at; a grid record must have one
    // for each cell.
    const f32* cell = f.shoot->SlotPosition(1);
    ASSERT_NE(cell, nullptr);
    // 50 units to the left of the cell centre is outside the target, even though its model lies at
    // the origin.
    EXPECT_EQ(f.Click(cell[0] - 50.0f, cell[1]), ERR_FAIL);
    EXPECT_EQ(f.Click(cell[0] + 5.0f, cell[1] - 5.0f), ERR_OK);
    ASSERT_EQ(f.shoot->m_lPopups.size(), 1u);
    EXPECT_EQ(f.shoot->m_lPopups.front().m_vPosition[0], cell[0]) << "the points rise from the cell";
}

// --- Points, goal and loss ---

TEST(ShootLevelTest, TheScoreStopsAtTheGoalWhichWinsOnce) {
    ShootFixture f;
    ASSERT_EQ(f.Start(MakeShootLevel(1)), ERR_OK);
    f.shoot->m_fSpawnDelay = 1.0e6f;
    // Three texts with a duration of 0.01 each end in one frame; their points are 2, 5 and 1.
    f.shoot->m_lPopups.push_back({0.01f, 1.0f, {}, 2});
    f.shoot->m_lPopups.push_back({0.01f, 1.0f, {}, 5});
    f.shoot->m_lPopups.push_back({0.01f, 1.0f, {}, 1});
    const u16 hints = f.world.m_pHint->m_nCount;
    f.Frame();
    // The goal of 3 caps the score, so 2 + 5 = 7 is stored as 3.
    EXPECT_EQ(f.shoot->m_nScore, 3) << "2 + 5 stops at the goal";
    EXPECT_EQ(f.shoot->m_bGoalReached, 1);
    // Reaching the goal adds the record's hint reward to the hint dial.
    EXPECT_EQ(f.world.m_pHint->m_nCount, hints + 2) << "the reward";
    ASSERT_EQ(f.shoot->m_lPopups.size(), 2u) << "the winning text stays for the frame, the rest waits";
    // The text that reached the goal stays, and its points read 0 afterwards; the 1-point text
    // after it has not been counted.
    EXPECT_EQ(f.shoot->m_lPopups.front().m_nPoints, 0);
}

TEST(ShootLevelTest, EachLossClearsTheBoardAndQueuesItsText) {
    ShootFixture f;
    ASSERT_EQ(f.Start(MakeShootLevel(2)), ERR_OK);
    // The solve button is set on and its charging flag off, to check that a loss leaves them as
    // they were.
    f.shoot->m_abButtons[GAME_BUTTON_SOLVE] = 1;
    f.shoot->m_abButtons[GAME_BUTTON_SOLVE_CHARGING] = 0;
    for (u32 loss = 1; loss <= 2; ++loss) {
        SCOPED_TRACE(loss);
        f.shoot->m_fSpawnDelay = 1.0e6f;
        // A shown target makes the board non-empty, so the clearing can be seen.
        f.Place(0, 0, SHOOT_SLOT_SHOWN, 1.0f);
        // The first text loses; the walk must not go on over the cleared list.
        f.shoot->m_lPopups.push_back({0.01f, 1.0f, {}, -3});
        f.shoot->m_lPopups.push_back({0.01f, 1.0f, {}, 10});
        f.Frame();
        // A text that drops the score below zero is a loss: the score goes back to 0 and the
        // board, the texts and the spawn delay are all reset.
        EXPECT_EQ(f.shoot->m_nScore, 0);
        EXPECT_TRUE(f.shoot->m_lPopups.empty());
        EXPECT_EQ(f.Occupied(), 0u);
        EXPECT_EQ(f.shoot->m_fSpawnDelay, 30.0f);
        // Each loss queues lose message 77 again, and its done flag stays 0, so the message is
        // shown at every loss rather than once.
        EXPECT_EQ(f.shoot->m_aQueue, std::vector<u32>(loss, 77u)) << "the text at every loss";
        EXPECT_EQ(f.Record().m_msgLose.m_bDone, 0);
        EXPECT_EQ(f.shoot->m_abButtons[GAME_BUTTON_SOLVE], 1) << "a loss keeps the charges' buttons";
        EXPECT_EQ(f.shoot->m_abButtons[GAME_BUTTON_SOLVE_CHARGING], 0);
    }
}

TEST(ShootLevelTest, InTheExitChoiceEscapesGiveNothingAndTextsCheckNoGoal) {
    ShootFixture f;
    ASSERT_EQ(f.Start(MakeShootLevel(2)), ERR_OK);
    f.shoot->m_nLevelState = LEVEL_STATE_CHOOSE_EXIT;
    // An escaping slot at phase 0.01 finishes its escape in this frame.
    f.Place(0, 0, SHOOT_SLOT_ESCAPING, 0.01f);
    f.shoot->m_lPopups.push_back({0.01f, 1.0f, {}, 5});
    // A delay of 0.5 would run out in one frame if waves were counting down; it stays unchanged in
    // the exit choice.
    f.shoot->m_fSpawnDelay = 0.5f;
    f.Frame();
    EXPECT_EQ(f.Slot(0).m_nTarget, kNone);
    EXPECT_TRUE(f.shoot->m_lPopups.empty()) << "no escape text";
    // The 5-point text still counts but is capped at the goal of 3, and in the exit choice that
    // does not set the goal flag.
    EXPECT_EQ(f.shoot->m_nScore, 3) << "the text still counts, up to the goal";
    EXPECT_EQ(f.shoot->m_bGoalReached, 0);
    EXPECT_EQ(f.shoot->m_fSpawnDelay, 0.5f) << "no waves";
}

TEST(ShootLevelTest, AWonRecordGoesOnOnceNothingElseIsUnderWay) {
    // Each row sets where the won record leads, the play mode, whether the world refuses the
    // level, and any transition already under way; then it checks the requests the world received,
    // the bonus opening, whether the game ended, and the level state.
    const struct {
        const char* label;
        i32 nextLevel, nextRecord;
        u32 playMode;
        bool refuse;
        u32 levelStatus;
        GameState pending;
        std::vector<i32> levels, records;
        u32 bonus;
        bool ended;
        u32 stateAfter;
    } rows[] = {
        {"the next level", 3, -1, PLAY_MODE_STORY, false, 0, GameState::GAME_STATE_NONE, {3}, {}, 0, false, 14},
        {"a refused level ends the game", 3, -1, PLAY_MODE_STORY, true, 0, GameState::GAME_STATE_NONE, {3}, {}, 0,
         true, 14},
        {"the next record", -1, 1, PLAY_MODE_STORY, false, 0, GameState::GAME_STATE_NONE, {}, {1}, 0, false, 14},
        {"neither: the exit choice", -1, -1, PLAY_MODE_STORY, false, 0, GameState::GAME_STATE_NONE, {}, {}, 0, false,
         6},
        {"bonus play: the bonus levels", 3, -1, PLAY_MODE_BONUS, false, 0, GameState::GAME_STATE_NONE, {}, {}, 1,
         false, 14},
        {"a level transition waits", 3, -1, PLAY_MODE_STORY, false, 1, GameState::GAME_STATE_NONE, {}, {}, 0, false,
         14},
        {"a pending end panel waits", 3, -1, PLAY_MODE_STORY, false, 0, GameState::GAME_STATE_LEVEL_END_PANEL, {}, {},
         0, false, 14},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        ShootFixture f;
        // MakeShootLevel(2, 2) gives a second record that the row "the next record" can go on to.
        ShootLevel l = MakeShootLevel(2, 2);  // a second record to go on to
        l.Record().m_nNextLevel = row.nextLevel;
        l.Record().m_nNextRecord = row.nextRecord;
        ASSERT_EQ(f.Start(l), ERR_OK);
        f.data->m_nPlayMode = row.playMode;
        f.world.refuse = row.refuse;
        f.world.m_nLevelStatus = row.levelStatus;
        f.world.m_nPendingGameState = row.pending;
        f.shoot->m_bGoalReached = 1;
        // The delay would run out in this frame, so an empty board afterwards shows that a won
        // record spawns no wave.
        f.shoot->m_fSpawnDelay = 0.5f;
        f.Frame();
        // A level transition in progress or a pending end panel holds back every request, and in
        // bonus play the bonus levels open instead of the next level being requested.
        EXPECT_EQ(f.world.requests, row.levels);
        EXPECT_EQ(f.world.records, row.records);
        EXPECT_EQ(f.world.bonusOpened, row.bonus);
        EXPECT_EQ(!f.world.finished.empty(), row.ended);
        EXPECT_EQ(f.shoot->m_nLevelState, row.stateAfter);
        EXPECT_EQ(f.Occupied(), 0u) << "a won record brings no wave";
    }
}

// --- Buttons and the world's skip ---

TEST(ShootLevelTest, TheWorldsSkipWinsWithoutGoalSoundOrReward) {
    ShootFixture f;
    ShootLevel l = MakeShootLevel(2);
    l.Record().m_nNextLevel = 4;
    ASSERT_EQ(f.Start(l), ERR_OK);
    f.world.m_nGameState = GameState::GAME_STATE_PLAYING;
    const u16 hints = f.world.m_pHint->m_nCount;
    // SkipPuzzle only sets the goal flag; the way on is taken in the level's next frame.
    f.world.SkipPuzzle();
    EXPECT_EQ(f.shoot->m_bGoalReached, 1);
    EXPECT_TRUE(f.world.requests.empty()) << "the way on comes with the frame";
    f.Frame();
    EXPECT_EQ(f.world.requests, std::vector<i32>{4});
    // A skip gives no hint reward, unlike a goal reached through points.
    EXPECT_EQ(f.world.m_pHint->m_nCount, hints) << "no reward";
}

TEST(ShootLevelTest, TheSolvePointsRiseBesideTheHintDial) {
    ShootFixture f;
    ShootLevel l = MakeShootLevel(1);
    l.Record().m_nSolvePoints = 2;
    l.Record().m_fSolvePopupTime = 0.5f;
    ASSERT_EQ(f.Start(l), ERR_OK);
    // The solve text starts at the dial's y less its half size: 600 - 40 = 560.
    f.world.m_pHint->m_vPosition[1] = 600.0f;
    f.world.m_pHint->m_fHalfSize = 40.0f;
    f.shoot->ShootAddSolvePopup();
    ASSERT_EQ(f.shoot->m_lPopups.size(), 1u);
    const ShootPopup& popup = f.shoot->m_lPopups.front();
    EXPECT_EQ(popup.m_nPoints, 2);
    EXPECT_EQ(popup.m_fDuration, 0.5f);
    EXPECT_EQ(popup.m_vPosition[1], 560.0f);
    // With no solve points, no text is added at all, not even one showing 0.
    f.Record().m_nSolvePoints = 0;
    f.shoot->ShootAddSolvePopup();
    EXPECT_EQ(f.shoot->m_lPopups.size(), 1u) << "no points, no text";
}

// The level with five sound entries in the world: 1 release, 2 miss, 3
// goal, 4 the type's hit sound.
struct SoundsCase : ShootFixture {
    static constexpr u32 kSounds = 5;
    using Sound = audiotest::CCountingSound;
    // The sound entries and the counting sounds are built before Start, but they are hooked into
    // the world only after it, so sounds played while the record starts are not counted.
    SoundsCase() : audio(ctx), sounds(ctx), played{Sound(ctx), Sound(ctx), Sound(ctx), Sound(ctx), Sound(ctx)} {
        ShootLevel l = MakeShootLevel(2);
        l.Record().m_nReleaseSound = 1;
        l.Record().m_nMissSound = 2;
        l.Record().m_nGoalSound = 3;
        l.Record().m_aTypes[0].m_nHitSound = 4;
        EXPECT_EQ(Start(l), ERR_OK);
        // Five entries, each pointing at one of the counting sounds in played; entry 0 is never
        // named by the level.
        sounds.m_pEntries = static_cast<SoundEntry*>(MemAlloc(kSounds * sizeof(SoundEntry)));
        for (u32 i = 0; i < kSounds; ++i) sounds.m_pEntries[i] = {&played[i], 1};
        sounds.m_nCount = kSounds;
        world.m_pSoundsManager = &sounds;
        world.m_pAudioEngine = &audio;
    }
    // Members are destroyed in reverse order, so played goes before sounds; clearing the entries'
    // pointers first leaves no entry pointing at destroyed sounds, and the world is unhooked from
    // both members.
    ~SoundsCase() {
        for (u32 i = 0; i < kSounds; ++i) sounds.m_pEntries[i].m_pObject = nullptr;
        world.m_pSoundsManager = nullptr;
        world.m_pAudioEngine = nullptr;
    }
    // The play count of each of the five entries, by index.
    std::vector<u32> Plays() const {
        std::vector<u32> n;
        for (const Sound& s : played) n.push_back(s.m_nPlays);
        return n;
    }
    menustest::CIdleAudioEngine audio;
    CSoundsManager sounds;
    Sound played[kSounds];
};

TEST(ShootLevelTest, HitsMissesAndTheGoalSoundButTheSkipDoesNot) {
    const struct {
        const char* label;
        std::function<void(SoundsCase&)> act;
        std::vector<u32> plays;
    } rows[] = {
        {"a hit", [](SoundsCase& c) { c.Click(100, 200); }, {0, 0, 0, 0, 1}},
        {"a miss", [](SoundsCase& c) { c.Click(150, 200); }, {0, 0, 1, 0, 0}},
        {"the goal", [](SoundsCase& c) {
             // A 3-point text reaches the goal of 3 in one frame and plays the goal sound, entry
             // 3.
             c.shoot->m_lPopups.push_back({0.01f, 1.0f, {}, 3});
             c.Frame();
         }, {0, 0, 0, 1, 0}},
        {"the world's skip", [](SoundsCase& c) {
             c.world.m_nGameState = GameState::GAME_STATE_PLAYING;
             // A skip wins without playing any sound.
             c.world.SkipPuzzle();
             c.Frame();
         }, {0, 0, 0, 0, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        SoundsCase c;
        // Waves are held off so that no wave changes the board during the row.
        c.shoot->m_fSpawnDelay = 1.0e6f;
        c.Place(0, 0, SHOOT_SLOT_SHOWN, 1.0f);
        row.act(c);
        EXPECT_EQ(c.Plays(), row.plays);
    }
}

TEST(ShootLevelTest, TheInGameButtonsClearSolveAndSkip) {
    const struct {
        const char* label;
        u32 button;
        u32 occupied;
        u32 popups;
        u8 goal;
        u8 solve, solveCharging;
        f32 charge;
        u32 releases;
    } rows[] = {
        {"re-deal: a clear board, the charges' buttons kept", GAME_BUTTON_REDEAL, 0, 0, 0, 1, 0, 5.0f, 1},
        {"solve: its points and a fresh charge", GAME_BUTTON_SOLVE, 1, 2, 0, 0, 1, 300.0f, 1},
        {"skip: the goal without its sound", GAME_BUTTON_SKIP, 1, 1, 1, 1, 0, 5.0f, 1},
        {"a button of another kind", GAME_BUTTON_SWAP, 1, 1, 0, 1, 0, 5.0f, 0},
        {"no button", SCREEN_BUTTON_NONE, 1, 1, 0, 1, 0, 5.0f, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        SoundsCase c;
        c.Place(0, 0, SHOOT_SLOT_SHOWN, 1.0f);
        c.shoot->m_lPopups.push_back({0.5f, 1.0f, {}, 1});
        c.shoot->m_abButtons[GAME_BUTTON_SOLVE] = 1;
        c.shoot->m_abButtons[GAME_BUTTON_SOLVE_CHARGING] = 0;
        c.data->m_fSolveCharge = 5.0f;
        c.shoot->ShootPressButton(row.button);
        EXPECT_EQ(c.Occupied(), row.occupied);
        EXPECT_EQ(c.shoot->m_lPopups.size(), row.popups);
        EXPECT_EQ(c.shoot->m_bGoalReached, row.goal);
        EXPECT_EQ(c.shoot->m_abButtons[GAME_BUTTON_SOLVE], row.solve);
        EXPECT_EQ(c.shoot->m_abButtons[GAME_BUTTON_SOLVE_CHARGING], row.solveCharging);
        EXPECT_EQ(c.data->m_fSolveCharge, row.charge);
        EXPECT_EQ(c.Plays(), (std::vector<u32>{0, row.releases, 0, 0, 0}));
    }
}

// --- Grid records ---

TEST(ShootLevelTest, AGridRecordReachedLaterHasItsCells) {
    ShootFixture f;
    ShootLevel l = MakeShootLevel(2, 2);
    l.Record(1).m_bGrid = 1;
    l.Record(1).m_nColumns = 3;
    l.Record(1).m_nRows = 2;
    ASSERT_EQ(f.Start(l), ERR_OK);
    // Grid positions are filled only when their record starts, so record 1's positions stay empty
    // while record 0 plays.
    EXPECT_TRUE(f.Record(1).m_aGridPositions.empty()) << "the model was loaded for record 0";
    // As the world's record request leads there: the model stays, the record starts.
    f.shoot->EndRecord();
    f.shoot->SetRecordParam(1);
    ASSERT_EQ(f.shoot->StartRecord(LEVEL_STATE_RECORD_START), ERR_OK);
    // Three coordinates for each of the 3 x 2 cells gives 18 values, and each cell gets a slot.
    ASSERT_EQ(f.Record(1).m_aGridPositions.size(), 18u);
    ASSERT_EQ(f.shoot->m_aSlots.size(), 6u);
    const f32 fx = f.world.GetFitRatioX(1024.0f, 768.0f, false);
    const f32 fy = f.world.GetFitRatioY(1024.0f, 768.0f, true);
    for (u32 cell = 0; cell < 6; ++cell) {
        SCOPED_TRACE(cell);
        const f32* at = f.shoot->SlotPosition(cell);
        ASSERT_NE(at, nullptr);
        // Cells divide the view evenly: column c sits at (c + 1) / (columns + 1) of the width and
        // row r at (r + 1) / (rows + 1) of the height, each scaled by its fit ratio; cell 4, for
        // example, is column 1 and row 1, at 2/4 of 1024 and 2/3 of 768.
        EXPECT_FLOAT_EQ(at[0], static_cast<f32>(cell % 3 + 1) * fx * 1024.0f / 4.0f);
        EXPECT_FLOAT_EQ(at[1], static_cast<f32>(cell / 3 + 1) * fy * 768.0f / 3.0f);
    }
}

// --- Progress ---

TEST(ShootLevelTest, ProgressComesBackAsSavedAndRefusesAnotherBoard) {
    ShootFixture f;
    ASSERT_EQ(f.Start(MakeShootLevel(3)), ERR_OK);
    // Target 2 goes into slot 1, hit at phase 0.25 with a stay of 2, so the slot's target, state,
    // phase and stay all differ from their defaults.
    f.Place(1, 2, SHOOT_SLOT_HIT, 0.25f, 2);
    f.shoot->m_nScore = -1;
    f.shoot->m_bGoalReached = 1;
    f.shoot->m_abButtons[GAME_BUTTON_SKIP] = 1;
    f.data->m_fSolveCharge = 12.5f;
    f.data->m_fSkipCharge = 0.0f;
    f.Record().m_msgLose.m_bDone = 1;
    f.shoot->m_lPopups.push_back({0.5f, 1.0f, {}, 1});
    // The save holds the slots, the score, the goal flag, the buttons, the charge and the lose
    // message's done flag; the live text is left out.
    const std::string saved = vasktest::StreamBytes([&](CStream* s) { return Succeeded(f.shoot->SaveProgress(s)); });
    ASSERT_FALSE(saved.empty());

    ShootFixture g;
    ASSERT_EQ(g.Start(MakeShootLevel(3)), ERR_OK);
    leveltest::ReadStream in(saved);
    // A second fixture with the same three-target level takes back every saved value.
    ASSERT_EQ(g.shoot->LoadProgress(&in.stream, 0), ERR_OK);
    EXPECT_EQ(g.Slot(1).m_nTarget, 2);
    EXPECT_EQ(g.Slot(1).m_nState, SHOOT_SLOT_HIT);
    EXPECT_EQ(g.Slot(1).m_fPhase, 0.25f);
    EXPECT_EQ(g.Slot(1).m_nStay, 2);
    EXPECT_EQ(g.shoot->m_nScore, -1);
    EXPECT_EQ(g.shoot->m_bGoalReached, 1);
    EXPECT_EQ(g.shoot->m_abButtons[GAME_BUTTON_SKIP], 1);
    EXPECT_EQ(g.data->m_fSolveCharge, 12.5f);
    EXPECT_EQ(g.Record().m_msgLose.m_bDone, 1);
    EXPECT_TRUE(g.shoot->m_lPopups.empty()) << "the texts are not saved";

    ShootFixture h;
    ShootLevel other = MakeShootLevel(3);
    other.Record().m_bGrid = 1;
    other.Record().m_nColumns = 10;
    other.Record().m_nRows = 10;
    ASSERT_EQ(h.Start(other), ERR_OK);
    leveltest::ReadStream again(saved);
    // A 10 x 10 grid record has 100 slots, so a save of three slots does not fit it and loading
    // fails.
    EXPECT_EQ(h.shoot->LoadProgress(&again.stream, 0), ERR_FAIL) << "three slots for a board of a hundred";
}

// --- Drawing ---

TEST(ShootLevelTest, DrawsTheSceneThenEachTargetFadedByItsPhase) {
    ShootFixture f;
    ShootLevel l = MakeShootLevel(3);
    ScreenLayeredObject backdrop = overlaytest::Object(512, 384);
    // Object 3 is a backdrop of kind 11, drawn before the targets; object 4, of kind 5, is never
    // drawn here.
    backdrop.m_nKind = 11;
    l.objects.push_back(backdrop);
    ScreenLayeredObject other = overlaytest::Object(50, 50);
    other.m_nKind = 5;
    l.objects.push_back(other);
    l.Record().m_aTypes.push_back(shoottest::PlainType());
    l.Record().m_aTypes[1].m_nHitPoints = 0;
    // Target 2 uses the second type, whose hit points are 0; the overlay colours it for that.
    l.Record().m_aTargetType[2] = 1;
    ASSERT_EQ(f.Start(l), ERR_OK);
    f.Place(0, 0, SHOOT_SLOT_APPEARING, 0.5f);
    f.Place(2, 2, SHOOT_SLOT_SHOWN, 0.3f);
    f.Place(1, 1, SHOOT_SLOT_HIT, 0.25f);
    std::vector<overlaytest::Draw>& draws = overlaytest::DrawsOf(f.shoot->m_pSceneObject);
    draws.clear();
    f.shoot->Draw();
    const struct {
        i32 subset;
        u32 alpha;
        f32 x, y;
    } expected[] = {{3, 255, 512, 384}, {0, 127, 100, 200}, {1, 63, 200, 200}, {2, 255, 300, 200}};
    ASSERT_EQ(draws.size(), std::size(expected));
    for (std::size_t i = 0; i < draws.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(draws[i].subset, expected[i].subset);
        EXPECT_EQ(draws[i].colour >> 24, expected[i].alpha);
        // Each target is drawn at its own object's position: 100, 200 and 300 on y 200.
        EXPECT_EQ(overlaytest::Origin(draws[i]), (std::vector<f32>{expected[i].x, expected[i].y, 0.0f}));
    }

    // The developer's overlay: the collision quads in the colour of their points.
    std::vector<overlaytest::Draw>& overlay = overlaytest::DrawsOf(f.shoot->m_pCollisionObject);
    overlay.clear();
    f.shoot->Draw();
    // With the flags off, no collision quad is drawn.
    EXPECT_TRUE(overlay.empty());
    // Both the developer flag and the level shortcut flag are set before the overlay is drawn.
    f.data->m_abFlags[GAME_DATA_DEVELOPER] = 1;
    f.data->m_abFlags[GAME_DATA_LEVEL_SHORTCUT] = 1;
    f.shoot->Draw();
    ASSERT_EQ(overlay.size(), 3u);
    EXPECT_EQ(overlay[0].colour, 0xFF00FF00u) << "points for a hit";
    EXPECT_EQ(overlay[1].colour, 0xFFFF9600u) << "hit";
    EXPECT_EQ(overlay[2].colour, 0xFFFF0000u) << "no points for a hit";
}

// --- Help ---

TEST(ShootLevelTest, HelpPagesStepOverSkippedPagesOnToTheDescribedTypes) {
    ShootFixture f;
    ShootLevel l = MakeShootLevel(2);
    ShootTargetTypeData described = shoottest::PlainType();
    // Types 0 and 2 have help text and type 1 does not, so the walk has a type page to step over.
    described.m_help.m_nId = 500;
    l.Record().m_aTypes = {described, shoottest::PlainType(), described};
    ASSERT_EQ(f.Start(l), ERR_OK);
    // Each tutorial string gets a distinct id, so a page's entry can be checked directly.
    for (u32 e = 0; e < TUTO_STRING_COUNT; ++e) f.data->m_aTutoStringIds[e] = 1000 + e;
    struct Step {
        u32 page;
        u32 entry;
        i32 typePage;
    };
    std::vector<Step> walked;
    // The walk starts on the first help page and records the page, its entry and the type page at
    // each step until no next page is allowed.
    f.data->m_nHelpPage = SHOOT_HELP_FIRST_PAGE;
    f.shoot->ShowHelpPage();
    walked.push_back({f.data->m_nHelpPage, f.shoot->GetHelpPageEntry(f.data->m_nHelpPage), f.shoot->m_nTypePage});
    while (f.shoot->CanShowNextHelpPage()) {
        ASSERT_EQ(f.shoot->ShowNextHelpPage(), ERR_OK);
        walked.push_back({f.data->m_nHelpPage, f.shoot->GetHelpPageEntry(f.data->m_nHelpPage), f.shoot->m_nTypePage});
    }
    const Step expected[] = {
        {25, 29, -1}, {28, 32, -1}, {29, 33, -1}, {30, 34, -1}, {31, 0xFFFFFFFFu, 0}, {32, 0xFFFFFFFFu, 2},
        {33, 1, 3},  // one page past the described types, naming none
    };
    ASSERT_EQ(walked.size(), std::size(expected));
    for (std::size_t i = 0; i < walked.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(walked[i].page, expected[i].page);
        EXPECT_EQ(walked[i].entry, expected[i].entry);
        EXPECT_EQ(walked[i].typePage, expected[i].typePage);
    }
    EXPECT_EQ(f.shoot->ShowNextHelpPage(), ERR_FAIL);
    // The failed step still moves m_nHelpPage one page on, to 34.
    EXPECT_EQ(f.data->m_nHelpPage, 34u) << "the page stays stepped";
    // Skipped pages still report their entries, 30 and 31.
    EXPECT_EQ(f.shoot->GetHelpPageEntry(26), 30u);
    EXPECT_EQ(f.shoot->GetHelpPageEntry(27), 31u);
    EXPECT_TRUE(f.shoot->IsHelpPageSkipped(26));
    EXPECT_TRUE(f.shoot->IsHelpPageSkipped(27)) << "this kind keeps the base's pause answer";

    // No type described: page 31 names none and shows entry 1.
    for (ShootTargetTypeData& t : f.Record().m_aTypes) t.m_help.m_nId = RECORD_ENTRY_NONE;
    // With no type described, page 31 is the last page and can go no further.
    f.data->m_nHelpPage = 31;
    EXPECT_FALSE(f.shoot->CanShowNextHelpPage());
    f.shoot->ShowHelpPage();
    // The type page is set past the three types, which names none.
    EXPECT_EQ(f.shoot->m_nTypePage, 3);
    EXPECT_EQ(f.shoot->GetHelpPageEntry(31), 1u);
}

TEST(ShootLevelTest, TheFirstHelpPageShowsTheRewardSentenceOnlyWithAReward) {
    ShootFixture f;
    ShootLevel l = MakeShootLevel(3);
    ASSERT_EQ(f.Start(l), ERR_OK);
    // The help text is drawn once with a reward and once without; the reward is set through the
    // setter that DrawnRewardPages is handed.
    const std::vector<std::u16string> drawn = leveltest::DrawnRewardPages(
        f.world, *f.shoot, SHOOT_HELP_FIRST_PAGE, f.shoot->GetHelpPageEntry(SHOOT_HELP_FIRST_PAGE),
        u"Click the targets before they escape and reach the goal.|The goal gives you %d hints (at most %d).",
        [&f](u16 reward) { f.shoot->CurrentShootRecord()->m_nHintReward = reward; });
    // With a reward the second sentence is kept on a new line with its numbers filled in; without
    // one, only the first sentence is drawn.
    EXPECT_EQ(drawn, (std::vector<std::u16string>{
                         u"Click the targets before they escape and reach the goal.\n"
                         u"The goal gives you 2 hints (at most 4).",
                         u"Click the targets before they escape and reach the goal."}));
}

TEST(ShootLevelTest, HelpPagesDrawTheirTextsAndATypesPicture) {
    const struct {
        const char* label;
        u32 page;
        i32 typePage;
        u16 reward;
        const char16_t* text;
        std::vector<std::pair<std::u16string, f32>> drawn;
        bool picture;
    } rows[] = {
        {"the reward page with a reward", 25, -1, 2, u"Hints|more", {{u"Hints\nmore", 0.0f}}, false},
        {"the reward page without: up to the line break", 25, -1, 0, u"Hints|more", {{u"Hints", 0.0f}}, false},
        {"a type with escape points: two lines", 31, 0, 2, u"Hit|Escape|rest", {{u"Hit", 57.6f}, {u"Escape", 172.8f}},
         true},
        {"a type without: one lower line", 32, 1, 2, u"Hit|Escape", {{u"Hit", 115.2f}}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        ShootFixture f;
        ShootLevel l = MakeShootLevel(3);
        ShootTargetTypeData escaping = shoottest::PlainType();
        escaping.m_help.m_nId = 500;
        escaping.m_nPictureTarget = 2;
        ShootTargetTypeData staying = escaping;
        staying.m_nEscapePoints = 0;
        staying.m_nPictureTarget = 1;
        l.Record().m_aTypes = {escaping, staying};
        l.Record().m_nHintReward = row.reward;
        ASSERT_EQ(f.Start(l), ERR_OK);
        // A recording font captures each text draw so its text, place, flags and colour can be
        // checked.
        toolboxtest::CRecordingFont font(f.ctx, 0.0f);
        f.world.m_pFont = &font;
        f.world.m_GameTextStyle = {20.0f, 22.0f, 0xFF405060u};
        f.data->m_nTextAlignFlags = TEXT_CENTER_X;
        // The tutorial popup supplies the help text; SetText puts the row's text into it.
        f.world.m_pPopupTuto = std::make_unique<CPopupText>(f.ctx, u"tuto");
        ASSERT_EQ(f.world.m_pPopupTuto->Create(f.world.m_GameTextStyle), ERR_OK);
        f.world.m_pPopupTuto->SetText(-1, row.text);
        f.data->m_nHelpPage = row.page;
        f.shoot->m_nTypePage = row.typePage;
        std::vector<overlaytest::Draw>& draws = overlaytest::DrawsOf(f.shoot->m_pSceneObject);
        draws.clear();
        f.shoot->DrawHelpPage();
        ASSERT_EQ(font.m_Draws.size(), row.drawn.size());
        for (std::size_t i = 0; i < row.drawn.size(); ++i) {
            EXPECT_EQ(ToUtf8(font.m_Draws[i].text), ToUtf8(row.drawn[i].first)) << "line " << i;
            EXPECT_FLOAT_EQ(font.m_Draws[i].y, row.drawn[i].second) << "line " << i;
            EXPECT_EQ(font.m_Draws[i].x, 0.0f);
            EXPECT_EQ(font.m_Draws[i].flags, TEXT_CENTER_X);
            EXPECT_EQ(font.m_Draws[i].colour, 0xFF405060u);
        }
        ASSERT_EQ(draws.size(), row.picture ? 1u : 0u);
        if (row.picture) {
            // A type page draws the type's picture target (target 2 for the first type, target 1
            // for the second) at (512, 192).
            EXPECT_EQ(draws[0].subset, row.typePage == 0 ? 2 : 1) << "the type's picture target";
            EXPECT_EQ(overlaytest::Origin(draws[0]), (std::vector<f32>{512.0f, 192.0f, 0.0f}));
        }
        // The popup is released and the font pointer cleared before the next row, because the font
        // is local to this row.
        f.world.m_pPopupTuto->Release();
        f.world.m_pPopupTuto.reset();
        f.world.m_pFont = nullptr;
    }
}

TEST(ShootLevelTest, ItsSavedBlocksReadBackThroughTheFormatLibrary) {
    ShootFixture f;
    ASSERT_EQ(f.Start(shoottest::MakeShootLevel(2)), ERR_OK);
    f.shoot->m_nScore = 2;
    // A copy of the current record is kept to read the saved progress back through
    // ReadShootProgress.
    const ShootRecordPart record = *f.shoot->CurrentShootRecord();
    // This level saves no extra state of its own, so that step always succeeds.
    const auto noState = [](CStream*) { return true; };
    EXPECT_TRUE(leveltest::BlocksReadBack(*f.shoot, noState, [&](CStream* s) {
        ShootProgress progress;
        return Succeeded(ReadShootProgress(s, record, 2, &progress));
    }));
}

}  // namespace levelshoottest
