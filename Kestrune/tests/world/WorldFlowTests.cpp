/*
 * Tests the help chosen by a Zub level and the demo world's flow between the menu, level start,
 * play, help, saving and the misclick penalty. The help tests build a one-mode level through
 * HelpFixture and check, row by row, which help kind and page range follow from the profile's seen
 * flags, the toolbar switch, the mode's flashlight and the linked tooltip. The demo tests drive
 * CKestruneWorld headless through DemoWorldTest: they call RequestLevel, NewGame, ContinueGame,
 * EnterLevel, ReturnToMainMenu or UnloadWorld, then step frames with Frame and Run. They check the
 * game states that are passed and the profile files that get written. The saving tests point
 * XDG_DATA_HOME at a temporary folder and find a slot's file by the end of its name.
 */
#include <gtest/gtest.h>
#include <filesystem>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "DemoWorldKit.h"
#include "Kestrune/interface/Menus.h"
#include "Kestrune/levels/findobjects/ScreenLayeredLevelZub.h"
#include "Kestrune/overlay/PopupText.h"
#include "Kestrune/overlay/Toolbar.h"
#include "Kestrune/screens/ScreenLayeredTimer.h"
#include "Kestrune/world/KestruneWorld.h"
#include "MemoryRenderer.h"
#include "TestSupport.h"
#include "ToolBoxTestKit.h"
#include "Vask3D/3DContainer.h"
#include "Vask3D_ToolBox/Screenshot.h"
#include "VaskUtils/Packer.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/UtilsString.h"
#include "ZubTestKit.h"

namespace {

// --- The scene's help ---

struct HelpFixture : zubtest::ZubFixture {
    // Every help test starts from profile 0 and a level built from MakeZubLevel(2, 1), held in the
    // hidden mode. The tests then set the conditions that decide which help pages apply.
    HelpFixture() {
        data->m_nCurrentProfile = 0;
        EXPECT_EQ(BuildZub(zubtest::MakeZubLevel(2, 1)), ERR_OK);
        zub->m_nLevelState = ZUB_MODE_HIDDEN;
    }
    // These are profile 0's help-seen flags, which the tests write by position.
    u8* Seen() { return data->m_aProfiles[0].m_abHelpSeen; }
    // This writes the given flags from index 0 onward and leaves the later flags as they were.
    void SetSeen(std::initializer_list<u8> flags) {
        u32 k = 0;
        for (u8 f : flags) Seen()[k++] = f;
    }
};

// Each row sets its conditions on a fresh fixture, then checks the kind and its page range. Kind 0
// covers pages 1 to 14, and the last row shows it is also the result when everything has been
// seen. For example, in the third row seen[0] is set but there is no switch, so kind 1 (pages 3 to
// 4) is passed over for kind 3, whose page is 5.
TEST(ZubHelpTest, TheKindIsTheFirstTutorialNotSeenWhosePageApplies) {
    const struct {
        const char* label;
        std::vector<u8> seen;
        u8 toolbarSwitch;
        u8 flashlight;
        bool linkedTooltip;
        u32 kind;
        u32 first, last;
    } rows[] = {
        {"first visit: nothing seen", {0, 0, 0, 0, 0}, 1, 1, true, 0, 1, 14},
        {"the switch next", {1, 0, 0, 0, 0}, 1, 1, true, 1, 3, 4},
        {"no switch: the flashlight", {1, 0, 0, 0, 0}, 0, 1, true, 3, 5, 5},
        {"switch seen, no flashlight: the inventory", {1, 1, 0, 0, 0}, 1, 0, true, 4, 8, 8},
        {"no inventory close-up linked: the whole help", {1, 1, 0, 1, 0}, 1, 1, false, 0, 1, 14},
        {"everything seen", {1, 1, 1, 1, 1}, 1, 1, true, 0, 1, 14},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        // A fresh fixture per row keeps one row's flags and pointers from carrying into the next.
        HelpFixture f;
        for (u32 k = 0; k < r.seen.size(); ++k) f.Seen()[k] = r.seen[k];
        f.zub->m_bToolbarSwitch = r.toolbarSwitch;
        f.Record(0).m_aModes[ZUB_MODE_HIDDEN].m_bFlashlight = r.flashlight;
        f.zub->m_pLinkedTooltip = r.linkedTooltip ? f.zub : nullptr;
        EXPECT_EQ(f.zub->GetHelpKind(), r.kind);
        EXPECT_EQ(f.zub->GetFirstHelpPage(), r.first);
        EXPECT_EQ(f.zub->GetLastHelpPage(), r.last);
    }
}

// There are three parts. On a first visit every level page is skipped. With every condition met
// only page 9 goes. Then each row changes one condition from that full base and lists the pages
// skipped.
TEST(ZubHelpTest, PagesAreSkippedByWhatTheSceneAndTheGameHave) {
    HelpFixture f;
    f.SetSeen({0});
    // With seen[0] clear the first visit's own help is shown instead, so none of pages 1 to 14 is
    // left in.
    for (u32 page = 1; page <= 14; ++page) EXPECT_TRUE(f.zub->IsHelpPageSkipped(page)) << "first visit, page " << page;

    f.SetSeen({1});
    f.zub->m_bToolbarSwitch = 1;
    f.Record(0).m_aModes[ZUB_MODE_HIDDEN].m_bFlashlight = 1;
    f.zub->m_pLinkedTooltip = f.zub;
    std::set<u32> skipped;
    for (u32 page = 1; page <= 14; ++page) {
        if (f.zub->IsHelpPageSkipped(page)) skipped.insert(page);
    }
    EXPECT_EQ(skipped, (std::set<u32>{9})) << "everything applies: only the timer page goes";

    const struct {
        const char* label;
        // Captureless lambdas convert to this function pointer, which lets the rows stay a plain
        // array.
        void (*change)(HelpFixture&);
        std::set<u32> skipped;
    } rows[] = {
        {"no switch", [](HelpFixture& h) { h.zub->m_bToolbarSwitch = 0; }, {3, 4, 9}},
        {"the second state flag", [](HelpFixture& h) { h.world.m_bStateFlag2 = 1; }, {4, 9}},
        {"no flashlight in the mode",
         [](HelpFixture& h) { h.Record(0).m_aModes[ZUB_MODE_HIDDEN].m_bFlashlight = 0; }, {5, 9}},
        {"navigation", [](HelpFixture& h) { h.zub->m_nLevelState = ZUB_MODE_NAVIGATION; }, {5, 8, 9, 13}},
        {"no simple close-ups", [](HelpFixture& h) { h.data->m_bConstructFlag1 = 0; }, {7, 9}},
        {"no inventory close-ups", [](HelpFixture& h) { h.data->m_bConstructFlag2 = 0; }, {8, 9}},
        {"none linked", [](HelpFixture& h) { h.zub->m_pLinkedTooltip = nullptr; }, {8, 9}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        // The base is rebuilt for each row, so every set differs from {9} by one change only.
        HelpFixture h;
        h.SetSeen({1});
        h.zub->m_bToolbarSwitch = 1;
        h.Record(0).m_aModes[ZUB_MODE_HIDDEN].m_bFlashlight = 1;
        h.zub->m_pLinkedTooltip = h.zub;
        r.change(h);
        std::set<u32> got;
        for (u32 page = 1; page <= 14; ++page) {
            if (h.zub->IsHelpPageSkipped(page)) got.insert(page);
        }
        EXPECT_EQ(got, r.skipped);
    }
}

// The entry is checked for every index from 0 to 15. Indices 0 and 15, just outside the pages,
// give 0xFFFFFFFF. Page 1 gives 2 instead of 3 on a first visit. Page 3 gives 7 instead of 6 for
// platform values 3, 4 and 6.
TEST(ZubHelpTest, EachPageTakesItsTutorialEntry) {
    HelpFixture f;
    f.world.m_nPlatform = PLATFORM_WIN32;
    f.SetSeen({1});
    // The array is indexed by page. Page 4's entry is 0 on WIN32 with seen[0] set.
    const u32 expected[] = {0xFFFFFFFFu, 3, 5, 6, 0, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0xFFFFFFFFu};
    for (u32 page = 0; page < std::size(expected); ++page) {
        EXPECT_EQ(f.zub->GetHelpPageEntry(page), expected[page]) << "page " << page;
    }
    f.SetSeen({0});
    EXPECT_EQ(f.zub->GetHelpPageEntry(1), 2u) << "the first visit's page";
    // Only page 3 is checked under these platform values; the other pages keep the WIN32 values
    // above.
    for (const u32 platform : {3u, 4u, 6u}) {
        f.world.m_nPlatform = platform;
        EXPECT_EQ(f.zub->GetHelpPageEntry(3), 7u) << "the switch worked by touch, platform " << platform;
    }
}

// --- The demo world, headless ---

using demoworld::kHall;
using demoworld::kStudy;

class DemoFlowTest : public demoworld::DemoWorldTest {
protected:
    // This is a shorthand for setting the waiting text of the hall, the level most of these tests
    // enter.
    void SetWaitingText(u32 id) { demoworld::DemoWorldTest::SetWaitingText(kHall, id); }
};

// An index equal to the level count, a negative index, or a level marked unavailable is refused
// with ERR_FAIL and leaves the requested level at -1. The current level is accepted without
// queuing anything unless a record is to be restored. With a restore record, or for another level,
// one leave text is queued and the objective index becomes 1, the id the row gives the leave
// objective.
TEST_F(DemoFlowTest, ALevelRequestIsRefusedBeforeTheCurrentLevelIsLeft) {
    ScreenLayeredLevelZub* hall = Level(kHall);
    world.m_nCurrentLevel = kHall;
    LevelRecord* record = hall->CurrentRecord();
    ASSERT_NE(record, nullptr);
    const struct {
        const char* label;
        i32 index;
        i32 restore;
        bool unavailable;
        Result result;
        bool leaves;
    } rows[] = {
        {"the level count", static_cast<i32>(world.m_nLevelCount), -1, false, ERR_FAIL, false},
        {"below the levels", -1, -1, false, ERR_FAIL, false},
        {"a level not available", 1, -1, true, ERR_FAIL, false},
        {"the current level, no record to restore", kHall, -1, false, ERR_OK, false},
        {"the current level with a record to restore", kHall, 0, false, ERR_OK, true},
        {"another level", 1, -1, false, ERR_OK, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        // Each accepted request queues text and moves the objective index, so both are reset along
        // with the leave entries before every row.
        hall->m_aQueue.clear();
        hall->m_bRecordAborted = 0;
        record->m_data.m_leave = RecordEntry{};
        record->m_data.m_leave.m_nId = 1;
        record->m_leaveObjective = RecordEntry{};
        record->m_leaveObjective.m_nId = 1;
        world.m_nObjectiveIndex = -1;
        world.m_nRequestedLevel = -1;
        world.m_nRestoreRecord = r.restore;
        // Only the third row makes level 1 unavailable. It is set back for the others so that the
        // last row's request for level 1 can succeed.
        world.m_ppLevels[1]->m_bAvailable = r.unavailable ? 0 : 1;
        EXPECT_EQ(world.RequestLevel(r.index), r.result);
        // The requested level takes the asked index only on success.
        EXPECT_EQ(world.m_nRequestedLevel, Succeeded(r.result) ? r.index : -1);
        EXPECT_EQ(hall->m_aQueue.size(), r.leaves ? 1u : 0u) << "the leave text";
        EXPECT_EQ(world.m_nObjectiveIndex, r.leaves ? 1 : -1) << "the leave objective";
    }
}

// With the raw folder prefix pointing at a folder that does not exist, neither action finds its
// profile. Each must fail without choosing a play mode or requesting a level. After one frame the
// world must be in the main menu with no state pending.
TEST_F(DemoFlowTest, ANewGameOrContinueThatCannotReadFailsBackToTheMenu) {
    GameData* data = world.GetGameData();
    const struct {
        const char* label;
        Result (CKestruneWorld::*action)();
    } rows[] = {
        {"new game without its blank profile", &CKestruneWorld::NewGame},
        {"continue without a profile file", &CKestruneWorld::ContinueGame},
    };
    // The prefix is set once before the rows, so both actions read from the same missing folder.
    StringCopy(data->m_szRawFolderPrefix, u"_raw.missing/");
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        data->m_nPlayMode = PLAY_MODE_NONE;
        EXPECT_EQ((world.*r.action)(), ERR_FAIL);
        EXPECT_EQ(data->m_nPlayMode, PLAY_MODE_NONE) << "nothing to save over the slot";
        EXPECT_EQ(world.m_nRequestedLevel, -1);
        Frame();
        EXPECT_EQ(world.m_nGameState, GameState::GAME_STATE_MAIN_MENU);
        EXPECT_EQ(world.m_nPendingGameState, GameState::GAME_STATE_NONE);
    }
}

// Run returns the states passed on the way to PLAYING. A waiting text adds states 27 to 29 where
// the direct start goes through 30. The profile is made inactive first so the test can see
// entering the level set it.
TEST_F(DemoFlowTest, ALevelStartsThroughItsWaitingTextOrDirectly) {
    const struct {
        const char* label;
        u32 waiting;
        std::vector<u32> states;
    } rows[] = {
        {"with a waiting text", 1, {10, 26, 27, 28, 29, 33}},
        {"without", RECORD_ENTRY_NONE, {10, 26, 30, 33}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        world.m_nGameState = GameState::GAME_STATE_MAIN_MENU;
        world.m_nCurrentLevel = -1;
        world.GetGameData()->m_nPlayMode = PLAY_MODE_STORY;
        world.GetGameData()->m_aProfiles[0].m_bActive = 0;
        // RECORD_ENTRY_NONE gives the hall no waiting text.
        SetWaitingText(r.waiting);
        ASSERT_EQ(world.RequestLevel(kHall), ERR_OK);
        EXPECT_EQ(Run(GameState::GAME_STATE_PLAYING), r.states);
        EXPECT_EQ(world.m_nCurrentLevel, static_cast<i32>(kHall));
        EXPECT_EQ(world.m_nRequestedLevel, -1) << "consumed by the entry";
        EXPECT_EQ(world.GetGameData()->m_aProfiles[0].m_bActive, 1) << "a story profile is active once in a level";
        EXPECT_TRUE(Level(kHall)->m_bModelLoaded);
    }
}

// For each state from 26 to 32, a pending level request must not put LEVEL_START pending. The
// second part does the same in PLAYING while a screenshot fade is still at full.
TEST_F(DemoFlowTest, ARequestWaitsDuringTheLevelTextsAndAFade) {
    for (u32 s = 26; s <= 32; ++s) {
        world.m_nGameState = static_cast<GameState>(s);
        world.m_nPendingGameState = GameState::GAME_STATE_NONE;
        world.m_nRequestedLevel = 1;
        world.m_nRestoreRecord = 0;  // the level start draws nothing of its own
        world.Update();
        EXPECT_NE(world.m_nPendingGameState, GameState::GAME_STATE_LEVEL_START) << "state " << s;
    }
    world.m_nGameState = GameState::GAME_STATE_PLAYING;
    world.m_pScreenshot->m_fFade = 1.0f;
    // A fade speed of 0 keeps the fade from finishing inside the Update being tested.
    world.m_pScreenshot->m_fFadeSpeed = 0.0f;
    world.Update();
    EXPECT_NE(world.m_nPendingGameState, GameState::GAME_STATE_LEVEL_START) << "a fade runs";
}

TEST_F(DemoFlowTest, TheHelpShowsOncePerKindAndPagesThroughAPagedPopup) {
    SetWaitingText(RECORD_ENTRY_NONE);
    world.GetGameData()->m_nPlayMode = PLAY_MODE_STORY;
    ASSERT_EQ(world.RequestLevel(kHall), ERR_OK);
    Run(GameState::GAME_STATE_PLAYING);
    ASSERT_EQ(world.m_nGameState, GameState::GAME_STATE_PLAYING);
    const u8* seen = world.GetGameData()->m_aProfiles[0].m_abHelpSeen;

    // The first visit's help: a popup of two pages, then the level's pages, all skipped.
    Run(GameState::GAME_STATE_HELP);
    ASSERT_EQ(world.m_nGameState, GameState::GAME_STATE_HELP);
    EXPECT_EQ(Level(kHall)->GetHelpKind(), 0u);
    // Its one page has no next page: the close button is the way out.
    Frame();
    C3DContainer* nav = world.m_pMenuDialog->m_pNavContainer;
    ASSERT_NE(nav, nullptr);
    EXPECT_TRUE(nav->FindById(NAV_CLOSE)->IsVisible());
    EXPECT_FALSE(nav->FindById(NAV_NEXT)->IsVisible());
    // The popup is given two pages split by '#' and rebuilt. The first click turns to the second
    // page and stays in HELP, and the kind is not yet marked seen.
    world.m_pPopupTuto->SetText(-1, u"one#two");
    world.m_pPopupTuto->BuildPage(false);
    Frame(true);
    EXPECT_EQ(world.m_nGameState, GameState::GAME_STATE_HELP) << "the popup's next page";
    EXPECT_EQ(seen[0], 0);
    // The loop is capped at four frames, so a help that never closes fails the check below instead
    // of hanging.
    for (u32 n = 0; n < 4 && world.m_nGameState == GameState::GAME_STATE_HELP; ++n) Frame(true);
    EXPECT_EQ(world.m_nGameState, GameState::GAME_STATE_PLAYING) << "past the last page";
    EXPECT_EQ(seen[0], 1);

    // Every later help is of a kind not seen before.
    std::set<u32> kinds = {0};
    // For 300 frames, clicks are sent whenever the world is not in play, so each help is paged
    // through and left. Each new entry into HELP must bring a kind not in the set; insert's second
    // is false for a repeat.
    for (u32 n = 0; n < 300; ++n) {
        const GameState before = world.m_nGameState;
        Frame(before != GameState::GAME_STATE_PLAYING);
        if (world.m_nGameState == GameState::GAME_STATE_HELP && before != GameState::GAME_STATE_HELP) {
            EXPECT_TRUE(kinds.insert(Level(kHall)->GetHelpKind()).second) << "kind shown twice";
        }
    }
    EXPECT_EQ(world.m_nGameState, GameState::GAME_STATE_PLAYING);
}

// The profile file of a slot, wherever the save folder put it under root.
std::filesystem::path FindProfileFile(const std::filesystem::path& root, u32 slot) {
    // Matching on the end of the name means a prefix added by the save folder still matches. For
    // slot 0, "profile_full_10.sav" does not match, because its last 18 characters are
    // "rofile_full_10.sav".
    const std::string name = "profile_full_" + std::to_string(slot) + ".sav";
    std::error_code error;
    // The error_code overload gives an empty iteration when root cannot be opened, so the function
    // returns an empty path instead of throwing.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error)) {
        const std::string file = entry.path().filename().string();
        // The size check comes first because file.size() - name.size() would wrap around for a
        // shorter name.
        if (file.size() >= name.size() && file.compare(file.size() - name.size(), name.size(), name) == 0) {
            return entry.path();
        }
    }
    return {};
}

TEST_F(DemoFlowTest, NewGameSavesTheSlotAndContinueBringsTheLevelBack) {
    vasktest::TempDir dir;
    // Any save under this scope lands inside the temporary folder, where FindProfileFile looks.
    vasktest::ScopedEnv xdg("XDG_DATA_HOME", dir.Path().string().c_str());
    GameData* data = world.GetGameData();
    ASSERT_EQ(world.NewGame(), ERR_OK);
    EXPECT_EQ(data->m_nPlayMode, PLAY_MODE_STORY);
    Run(GameState::GAME_STATE_PLAYING);
    ASSERT_EQ(world.m_nGameState, GameState::GAME_STATE_PLAYING);
    EXPECT_EQ(world.m_nCurrentLevel, static_cast<i32>(world.m_nFirstLevel));
    EXPECT_EQ(data->m_aProfiles[0].m_bActive, 1);
    EXPECT_FALSE(FindProfileFile(dir.Path(), 0).empty()) << "saved when the level was entered";

    // The level moves on to its next record; leaving saves it, and Continue
    // reads it back over a world that was reset in between.
    Settle();
    ScreenLayeredLevelZub* hall = Level(kHall);
    // Record 1 must exist before the hall is moved onto it; otherwise the later comparison would
    // mean nothing.
    ASSERT_NE(hall->GetLevelRecord(1), nullptr);
    hall->m_nCurrentRecord = 1;
    ASSERT_EQ(world.ReturnToMainMenu(), ERR_OK);
    Run(GameState::GAME_STATE_MAIN_MENU);
    ASSERT_EQ(world.m_nGameState, GameState::GAME_STATE_MAIN_MENU);
    // As after a restart: nothing of the level in memory, its model not loaded.
    hall->m_nCurrentRecord = 0;
    hall->m_aSnapshot.clear();
    if (hall->m_bModelLoaded) hall->UnloadReleaseModel();
    world.m_nCurrentLevel = -1;
    ASSERT_EQ(world.ContinueGame(), ERR_OK);
    EXPECT_EQ(world.m_nRequestedLevel, static_cast<i32>(kHall));
    Run(GameState::GAME_STATE_PLAYING);
    ASSERT_EQ(world.m_nGameState, GameState::GAME_STATE_PLAYING);
    EXPECT_EQ(world.m_nCurrentLevel, static_cast<i32>(kHall));
    EXPECT_EQ(hall->m_nCurrentRecord, 1u);
}

// A story mode with an active profile and a current level is saved under the fixture's save root
// when the world unloads.
TEST_F(DemoFlowTest, ClosingTheGameSavesAGameInPlay) {
    world.GetGameData()->m_nPlayMode = PLAY_MODE_STORY;
    world.GetGameData()->m_aProfiles[0].m_bActive = 1;
    world.m_nCurrentLevel = kHall;
    ASSERT_EQ(world.UnloadWorld(), ERR_OK);
    EXPECT_FALSE(FindProfileFile(saveRoot.Path(), 0).empty());
}

// The profile is active here too, so the play mode alone decides that nothing is written.
TEST_F(DemoFlowTest, ClosingTheGameWithNoGameInPlaySavesNoProfile) {
    world.GetGameData()->m_nPlayMode = PLAY_MODE_NONE;
    world.GetGameData()->m_aProfiles[0].m_bActive = 1;
    ASSERT_EQ(world.UnloadWorld(), ERR_OK);
    EXPECT_TRUE(FindProfileFile(saveRoot.Path(), 0).empty());
}

// A story keeps its level and model and writes the slot. A bonus level is dropped: the current
// level becomes -1 and the model is unloaded. Both put the menu fade pending and open the main
// dialog.
TEST_F(DemoFlowTest, ReturningToTheMenuSavesAStoryAndDropsABonusLevel) {
    const struct {
        const char* label;
        u32 mode;
        bool saved;
        i32 level;
    } rows[] = {
        {"story", PLAY_MODE_STORY, true, static_cast<i32>(kHall)},
        {"bonus", PLAY_MODE_BONUS, false, -1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        vasktest::TempDir dir;
        vasktest::ScopedEnv xdg("XDG_DATA_HOME", dir.Path().string().c_str());
        world.GetGameData()->m_nPlayMode = r.mode;
        world.GetGameData()->m_aProfiles[0].m_bActive = 1;
        world.m_nCurrentLevel = kHall;
        world.m_nGameState = GameState::GAME_STATE_PLAYING;
        world.m_nPendingGameState = GameState::GAME_STATE_NONE;
        // The model is loaded first so the bonus row can show it being released.
        ASSERT_EQ(Level(kHall)->LoadReleaseModel(), ERR_OK);
        EXPECT_EQ(world.ReturnToMainMenu(), ERR_OK);
        EXPECT_EQ(FindProfileFile(dir.Path(), 0).empty(), !r.saved);
        EXPECT_EQ(world.m_nCurrentLevel, r.level);
        EXPECT_EQ(Level(kHall)->m_bModelLoaded, r.level != -1 ? 1 : 0);
        EXPECT_EQ(world.m_nPendingGameState, GameState::GAME_STATE_FADE_TO_MENU);
        EXPECT_EQ(world.m_pMenuDialog->m_nDialog, DLG_MAIN);
    }
}

// Entering the level already current keeps record 1 when no restore is set, and switches to record
// 2 when 2 is to be restored. Either way both requests are cleared. An index equal to the level
// count fails.
TEST_F(DemoFlowTest, EnteringTheCurrentLevelAgainGoesOnUnlessARecordIsRestored) {
    world.GetGameData()->m_nPlayMode = PLAY_MODE_STORY;
    world.m_nPendingGameState = GameState::GAME_STATE_NONE;
    ASSERT_EQ(world.RequestLevel(kHall), ERR_OK);
    Run(GameState::GAME_STATE_PLAYING);
    ASSERT_EQ(world.m_nCurrentLevel, static_cast<i32>(kHall));
    ScreenLayeredLevelZub* hall = Level(kHall);
    ASSERT_NE(hall->GetLevelRecord(2), nullptr);
    const struct {
        const char* label;
        i32 restore;
        u32 record;
    } rows[] = {
        {"the level goes on where it was", -1, 1},
        {"the record to restore starts", 2, 2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        hall->m_nCurrentRecord = 1;
        world.m_nRestoreRecord = r.restore;
        world.m_nRequestedLevel = kHall;
        ASSERT_EQ(world.EnterLevel(kHall), ERR_OK);
        EXPECT_EQ(hall->m_nCurrentRecord, r.record);
        EXPECT_EQ(world.m_nRestoreRecord, -1);
        EXPECT_EQ(world.m_nRequestedLevel, -1);
        EXPECT_TRUE(hall->m_bModelLoaded);
    }
    EXPECT_EQ(world.EnterLevel(static_cast<i32>(world.m_ppLevels.size())), ERR_FAIL);
}

// The study is entered, its quiz answered, and frames run until its timer is shown. An expiry must
// then request the study again with its current record to restore and mark the time-out. A second
// expiry, with the timer no longer counting, requests nothing. Re-entering the level brings the
// timer back.
TEST_F(DemoFlowTest, ATimeOutRestartsTheRecordAndItsTimer) {
    world.GetGameData()->m_nPlayMode = PLAY_MODE_STORY;
    world.m_ppLevels[kStudy]->m_bAvailable = 1;
    ASSERT_EQ(world.RequestLevel(kStudy), ERR_OK);
    Run(GameState::GAME_STATE_PLAYING);
    ASSERT_EQ(world.m_nCurrentLevel, static_cast<i32>(kStudy));
    AnswerQuiz();
    // Until the first help is left the study's timer waits.
    for (u32 n = 0; n < 200 && world.m_pTimer->m_nState != TIMER_SHOWN; ++n) {
        Frame(world.m_nGameState != GameState::GAME_STATE_PLAYING);
    }
    ASSERT_EQ(world.m_pTimer->m_nState, TIMER_SHOWN) << "the study's finding mode counts its time";
    const u32 record = Level(kStudy)->m_nCurrentRecord;

    world.OnTimerExpired();
    EXPECT_TRUE(world.m_pTimer->m_nState == TIMER_HIDDEN || world.m_pTimer->m_nState == TIMER_FADING_OUT);
    EXPECT_EQ(world.m_nRestoreRecord, static_cast<i32>(record));
    EXPECT_EQ(world.m_nRequestedLevel, static_cast<i32>(kStudy));
    EXPECT_TRUE(Level(kStudy)->m_bTimeOut);

    // A timer that does not count expires nothing.
    world.m_nRestoreRecord = -1;
    world.m_nRequestedLevel = -1;
    world.OnTimerExpired();
    EXPECT_EQ(world.m_nRequestedLevel, -1);

    world.m_nRestoreRecord = static_cast<i32>(record);
    world.m_nRequestedLevel = static_cast<i32>(kStudy);
    Run(GameState::GAME_STATE_LEVEL_START);
    Run(GameState::GAME_STATE_PLAYING);
    for (u32 n = 0; n < 200 && world.m_pTimer->m_nState != TIMER_SHOWN; ++n) {
        Frame(world.m_nGameState != GameState::GAME_STATE_PLAYING);
    }
    EXPECT_EQ(world.m_pTimer->m_nState, TIMER_SHOWN) << "the record starts again with its time";
}

TEST_F(DemoFlowTest, TwoMissesInTheHallBringThePenaltyAndItsEndBringsPlayBack) {
    GameData* data = world.GetGameData();
    SetWaitingText(RECORD_ENTRY_NONE);
    data->m_nPlayMode = PLAY_MODE_STORY;
    // Marking every help as seen keeps a help screen from cutting into the clicks below.
    std::fill(std::begin(data->m_aProfiles[0].m_abHelpSeen), std::end(data->m_aProfiles[0].m_abHelpSeen), 1);
    ASSERT_EQ(world.RequestLevel(kHall), ERR_OK);
    Run(GameState::GAME_STATE_PLAYING);
    // The switch's swing at the start takes every click until it settles.
    ScreenLayeredLevelZub* hall = Level(kHall);
    // This runs at least 20 frames, then until the swing reaches 0, with at most 300 in all.
    for (u32 n = 0; n < 300 && (n < 20 || hall->m_fSwing > 0.0f); ++n) {
        Frame(world.m_nGameState != GameState::GAME_STATE_PLAYING);
    }
    ASSERT_EQ(world.m_nGameState, GameState::GAME_STATE_PLAYING);

    // A point of the scene that no object to find and no part of the toolbar covers.
    WorldContext* ctx = world.m_pContext;
    f32 point[2] = {-1.0f, -1.0f};
    // The scan is a 20-pixel grid from (300, 100) to (1000, 600). It stops at the first point that
    // the toolbar's TestPoint fails and that no findable object picks. A negative point[0] means
    // nothing has been found yet.
    for (f32 y = 100.0f; y < 600.0f && point[0] < 0.0f; y += 20.0f) {
        for (f32 x = 300.0f; x < 1000.0f && point[0] < 0.0f; x += 20.0f) {
            bool empty = Failed(world.m_pToolbar->TestPoint(x, y));
            for (u32 i = 0; empty && i < hall->m_nObjectCount; ++i) {
                const ScreenLayeredObject& o = hall->m_aObjects[i];
                // Only unlocked objects of the level's state, of any kind or of the exit kind
                // count as findable here.
                const bool findable = (o.m_nFlags & OBJECT_UNLOCKED) &&
                                      (o.m_nKind == hall->m_nLevelState || o.m_nKind == OBJECT_KIND_ANY ||
                                       o.m_nKind == OBJECT_KIND_EXIT);
                empty = !findable || Failed(hall->PickObjectAt(i, x, y, nullptr, nullptr));
            }
            if (empty) {
                point[0] = x;
                point[1] = y;
            }
        }
    }
    ASSERT_GE(point[0], 0.0f);
    // Press and current positions are set together, and the button flag is held only around
    // OnMouseDown, the way a real click arrives.
    auto click = [&] {
        ctx->m_vMousePos[0] = ctx->m_vMousePressPos[0] = point[0];
        ctx->m_vMousePos[1] = ctx->m_vMousePressPos[1] = point[1];
        ctx->m_aButtonDown[0] = 1;
        world.OnMouseDown(point[0], point[1], 0);
        ctx->m_aButtonDown[0] = 0;
        world.OnMouseUp(point[0], point[1], 0);
    };
    // The window is closed: the first miss opens a series, the second inside it ends it.
    world.m_fMisclickWindow = data->m_fAbusingUnderSeconds * 30.0f;
    click();
    Frame();
    EXPECT_EQ(world.m_nMisclickCount, 1);
    click();
    // The second miss puts the penalty pending at once, before any frame runs.
    EXPECT_EQ(world.m_nPendingGameState, GameState::GAME_STATE_ABUSE);
    Frame();
    ASSERT_EQ(world.m_nGameState, GameState::GAME_STATE_ABUSE);
    // Frames of one thirtieth each: the penalty's length in frames is its seconds x 30.
    world.m_fSpeedFactor = 1.0f;
    world.m_pContext->m_fFrameRatio = 1.0;
    const f32 shown = data->m_fAbuseSecondsShowed * 30.0f;
    u32 frames = 0;
    // The 1000-frame cap keeps a penalty that never ends from hanging the test.
    while (world.m_nGameState == GameState::GAME_STATE_ABUSE && frames < 1000) {
        Frame();
        ++frames;
    }
    EXPECT_EQ(world.m_nGameState, GameState::GAME_STATE_PLAYING);
    EXPECT_EQ(frames, static_cast<u32>(shown) + 1) << "the penalty's seconds, left on the first frame below 0";
    EXPECT_EQ(world.m_nMisclickCount, 1);
}

}  // namespace
