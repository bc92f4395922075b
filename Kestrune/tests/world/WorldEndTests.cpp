/*
 * Tests how a demo world ends a game and skips puzzles. It checks that FinishGame records the best
 * time, the finished flag and a local finish date, in the profile and in its saved slot. It
 * follows the states from the end through the outro popup and the end menu back to the main menu,
 * and it checks what SkipPuzzle does in each state and with each held key. The objective popup,
 * the pause menu and the web proposals made when the end menu closes are covered too. WorldEndTest
 * adds helpers that start a story level cleanly, click the end menu's close button where it lies
 * on screen, and run frames to the main menu while recording each change of state. Scoped guards
 * replace Ctrl, Shift and the time zone for one test and restore them afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "DemoWorldKit.h"
#include "Kestrune/interface/Menus.h"
#include "Kestrune/levels/findobjects/ScreenLayeredLevelZub.h"
#include "Kestrune/overlay/Flashlight.h"
#include "Kestrune/overlay/PopupText.h"
#include "Kestrune/overlay/Toolbar.h"
#include "Kestrune/screens/ScreenLayeredMenu.h"
#include "Kestrune/world/KeyState.h"
#include "Vask3D/3DContainer.h"
#include "Vask3D/Module.h"
#include "WorldMouseKit.h"

namespace {

using demoworld::kHall;
using demoworld::kStudy;
using demoworld::kTiles;

// Ctrl and Shift as the tests hold them.
bool g_bCtrl = false;
bool g_bShift = false;

// Reports a key as down by returning the high bit, as the Win32 key-state calls do. Only Ctrl and
// Shift can read down, and only while the test holds them; every other key reads up.
SHORT TestKeyState(int key) {
    const bool down = (key == VK_CONTROL && g_bCtrl) || (key == VK_SHIFT && g_bShift);
    return down ? static_cast<SHORT>(0x8000) : 0;
}

// Holds Ctrl and Shift for its scope. The constructor installs TestKeyState as the game's key
// source, and the destructor releases both keys and passes nullptr in its place. Tests put it in
// braces so the keys are up again before frames run.
struct HeldKeys {
    HeldKeys(bool ctrl, bool shift) {
        g_bCtrl = ctrl;
        g_bShift = shift;
        SetGameKeyStateSource(&TestKeyState);
    }
    ~HeldKeys() {
        g_bCtrl = g_bShift = false;
        SetGameKeyStateSource(nullptr);
    }
};

// A fixed time zone five hours east of UTC for the test, the old one after.
struct ScopedTimeZone {
    explicit ScopedTimeZone(const char* zone) {
        // The pointer from getenv may no longer be valid after the next setenv, so the old zone is
        // copied into m_old.
        if (const char* old = std::getenv("TZ")) m_old = old, m_hadOld = true;
        setenv("TZ", zone, 1);
        // tzset makes localtime_r read the new TZ; the destructor calls it again for the restored
        // zone.
        tzset();
    }
    ~ScopedTimeZone() {
        if (m_hadOld) {
            setenv("TZ", m_old.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    std::string m_old;
    bool m_hadOld = false;
};

// A PlayTime takes frames, minutes and hours in that order; this one has no hours.
PlayTime Minutes(u8 minutes, f32 frames) { return {frames, minutes, 0}; }

class WorldEndTest : public demoworld::DemoWorldTest {
protected:
    // Profile slot 0, the one that OnLoadProfile(0, false) reloads in these tests.
    ProfileRecord& Profile() { return world.GetGameData()->m_aProfiles[0]; }
    void SeeEveryHelp() {
        // Marks every help as seen, so no help screen opens during play.
        for (u8& seen : Profile().m_abHelpSeen) seen = 1;
    }
    // A story level played from the menu, its help seen and its first texts
    // gone, so that play goes on undisturbed.
    void PlayLevel(u32 level, i32 record = -1) {
        GameData* data = world.GetGameData();
        data->m_nPlayMode = PLAY_MODE_STORY;
        // Play time starts from none, so a later best time comes from this run alone.
        Profile().m_tPlayTime = PlayTimeNone();
        SeeEveryHelp();
        SetWaitingText(level, RECORD_ENTRY_NONE);
        // -1 by default. The navigation test passes 2 and expects the hall to start in navigation.
        world.m_nRestoreRecord = record;
        ASSERT_EQ(world.RequestLevel(static_cast<i32>(level)), ERR_OK);
        Run(GameState::GAME_STATE_PLAYING);
        ASSERT_EQ(world.m_nGameState, GameState::GAME_STATE_PLAYING);
        // Texts the level queued when it started are dropped, so the frames below run with no
        // popup.
        Level(level)->m_aQueue.clear();
        // Three frames, then a check that play has settled with no state pending.
        for (u32 n = 0; n < 3; ++n) Frame();
        ASSERT_EQ(world.m_nGameState, GameState::GAME_STATE_PLAYING);
        ASSERT_EQ(world.m_nPendingGameState, GameState::GAME_STATE_NONE);
    }
    // The end menu's close button, clicked during the next frame.
    void ClickClose() {
        C3DContainer* nav = world.m_pMenuDialog->m_pNavContainer;
        ASSERT_NE(nav, nullptr);
        C3DContainer* close = nav->FindById(NAV_CLOSE);
        ASSERT_NE(close, nullptr);
        ASSERT_TRUE(close->IsVisible());
        WorldContext* ctx = world.m_pContext;
        // Elements 12 and 13 of the world matrix are its translation, the button's place on
        // screen.
        ctx->m_vMousePressPos[0] = ctx->m_vMousePos[0] = close->m_matWorld[12];
        ctx->m_vMousePressPos[1] = ctx->m_vMousePos[1] = close->m_matWorld[13];
        ctx->m_aButtonReleased[0] = 1;
        Frame();
        // Cleared again so that the next frame does not click a second time.
        ctx->m_aButtonReleased[0] = 0;
    }
    // Frames through the end sequence to the main menu: the popup paged on,
    // the end menu closed; look sees each frame's state first. Every state
    // seen, once per change.
    std::vector<u32> RunToMenu(const std::function<void()>& look = [] {}) {
        // Starts with the current state, and a state is appended only when it differs from the
        // last one, so a state held over many frames appears once.
        std::vector<u32> seen = {static_cast<u32>(world.m_nGameState)};
        // Bounded at 400 frames. A run that never reaches the main menu returns what it saw, and
        // the caller's comparison then fails.
        for (u32 n = 0; n < 400 && world.m_nGameState != GameState::GAME_STATE_MAIN_MENU; ++n) {
            look();
            if (world.m_nGameState == GameState::GAME_STATE_GAME_END_MENU) {
                ClickClose();
            } else {
                // Frame(true) is used only while the end popup shows, to page it on.
                Frame(world.m_nGameState == GameState::GAME_STATE_END_POPUP);
            }
            if (static_cast<u32>(world.m_nGameState) != seen.back()) seen.push_back(static_cast<u32>(world.m_nGameState));
        }
        return seen;
    }
};

// --- FinishGame ---

TEST_F(WorldEndTest, FinishingTwiceKeepsTheShorterBestTime) {
    const struct {
        const char* label;
        PlayTime first;
        PlayTime second;
        PlayTime best;
    } rows[] = {
        {"the second run shorter", Minutes(5, 10.0f), Minutes(4, 900.0f), Minutes(4, 900.0f)},
        {"the second run longer", Minutes(5, 10.0f), Minutes(5, 11.0f), Minutes(5, 10.0f)},
        {"an hour against minutes", {0.0f, 0, 1}, Minutes(59, 1799.0f), Minutes(59, 1799.0f)},
    };
    GameData* data = world.GetGameData();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        data->m_nPlayMode = PLAY_MODE_STORY;
        Profile().m_tBestTime = PlayTimeNone();
        Profile().m_bFinished = 0;
        // Each run clears the pending state first, so each call to FinishGame must queue the end
        // again. For example, 5 min 10 frames then 4 min 900 frames keeps 4:900, and 1 h 0 min
        // against 59 min 1799 frames keeps the 59 minutes.
        for (const PlayTime& run : {r.first, r.second}) {
            Profile().m_tPlayTime = run;
            world.m_nPendingGameState = GameState::GAME_STATE_NONE;
            world.FinishGame(false);
            EXPECT_EQ(world.m_nPendingGameState, GameState::GAME_STATE_GAME_END);
        }
        EXPECT_EQ(Profile().m_tBestTime.m_nHours, r.best.m_nHours);
        EXPECT_EQ(Profile().m_tBestTime.m_nMinutes, r.best.m_nMinutes);
        EXPECT_EQ(Profile().m_tBestTime.m_fFrames, r.best.m_fFrames);
        EXPECT_EQ(Profile().m_bFinished, 1);

        // The slot's file holds what the game ended with.
        Profile().m_tBestTime = PlayTimeNone();
        Profile().m_bFinished = 0;
        ASSERT_EQ(world.OnLoadProfile(0, false), ERR_OK);
        EXPECT_EQ(Profile().m_bFinished, 1);
        EXPECT_EQ(Profile().m_tBestTime.m_nMinutes, r.best.m_nMinutes);
        EXPECT_EQ(Profile().m_tBestTime.m_fFrames, r.best.m_fFrames);
    }
}

// Only a story that saves sets the finished flag, the finish date and a best time. Skipping the
// save, a bonus level or no mode leaves all three unset, yet the end is queued in all four cases.
TEST_F(WorldEndTest, OnlyAFinishedStoryIsRecorded) {
    const struct {
        const char* label;
        u32 mode;
        bool skipSave;
        bool recorded;
    } rows[] = {
        {"a story", PLAY_MODE_STORY, false, true},
        {"a story that skips the save", PLAY_MODE_STORY, true, false},
        {"a bonus level", PLAY_MODE_BONUS, false, false},
        {"no game", PLAY_MODE_NONE, false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        world.GetGameData()->m_nPlayMode = r.mode;
        Profile().m_bFinished = 0;
        Profile().m_bFinishDateSet = 0;
        Profile().m_tBestTime = PlayTimeNone();
        Profile().m_tPlayTime = Minutes(3, 0.0f);
        world.m_nPendingGameState = GameState::GAME_STATE_NONE;
        world.FinishGame(r.skipSave);
        EXPECT_EQ(world.m_nPendingGameState, GameState::GAME_STATE_GAME_END) << "the end follows in every case";
        EXPECT_EQ(Profile().m_bFinished, r.recorded ? 1 : 0);
        EXPECT_EQ(Profile().m_bFinishDateSet, r.recorded ? 1 : 0);
        EXPECT_EQ(IsNoTime(Profile().m_tBestTime), !r.recorded);
    }
}

TEST_F(WorldEndTest, TheFinishDateIsTheLocalTime) {
    ScopedTimeZone zone("KST-5");
    world.GetGameData()->m_nPlayMode = PLAY_MODE_STORY;
    Profile().m_tPlayTime = Minutes(1, 0.0f);
    // A run that straddles a minute's end is taken again.
    for (u32 attempt = 0; attempt < 3; ++attempt) {
        const time_t before = time(nullptr);
        world.FinishGame(false);
        const time_t after = time(nullptr);
        // When a minute boundary falls between the two reads, the expected minute is unsure and
        // that attempt is skipped. Three such attempts in a row end in FAIL.
        if (before / 60 != after / 60) continue;
        tm local{};
        tm utc{};
        ASSERT_NE(localtime_r(&before, &local), nullptr);
        ASSERT_NE(gmtime_r(&before, &utc), nullptr);
        // Checks that KST-5 gave local time five hours ahead of UTC before any field is compared.
        ASSERT_EQ(local.tm_hour, (utc.tm_hour + 5) % 24) << "the zone is in force";
        const ProfileRecord& p = Profile();
        EXPECT_EQ(p.m_bFinishDateSet, 1);
        // tm counts years from 1900 and months from 0, hence the offsets.
        EXPECT_EQ(p.m_nFinishYear, local.tm_year + 1900);
        EXPECT_EQ(p.m_nFinishMonth, local.tm_mon + 1);
        EXPECT_EQ(p.m_nFinishDay, local.tm_mday);
        EXPECT_EQ(p.m_nFinishHour, local.tm_hour);
        EXPECT_EQ(p.m_nFinishMinute, local.tm_min);
        return;
    }
    FAIL() << "no run within one minute";
}

// --- States 20 to 25 ---

TEST_F(WorldEndTest, TheEndShowsTheLevelsLastTextThenTheOutroAndItsMenu) {
    const struct {
        const char* label;
        bool text;
        std::vector<u32> states;
    } rows[] = {
        {"with a text left", true, {33, 20, 21, 22, 23, 24, 25, 5, 6, 9, 10}},
        {"without", false, {33, 20, 21, 23, 24, 25, 5, 6, 9, 10}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        // Cleared so that a text left from the first row cannot appear in the second.
        world.m_pPopupIngame->Clear();
        PlayLevel(kStudy);
        world.FinishGame(false);
        // Queued after the end was asked for: it waits for the outro rather than take the end's place.
        if (r.text) Level(kStudy)->QueueIngameText(21);
        // Runs before every frame, so each check applies for as long as its state lasts.
        const std::vector<u32> seen = RunToMenu([this] {
            if (world.m_nGameState == GameState::GAME_STATE_END_POPUP) {
                EXPECT_EQ(world.m_pPopupIngame->m_nStringId, 21) << "the level's text";
            }
            if (world.m_nGameState == GameState::GAME_STATE_GAME_END_MENU) {
                EXPECT_EQ(world.m_pMenuScene, world.m_pMenuOutro.get());
            }
        });
        EXPECT_EQ(seen, r.states);
        EXPECT_EQ(world.m_pMenuScene, world.m_pMenuOutro.get()) << "a finished game's menu";
        EXPECT_EQ(world.m_pMenuDialog->m_nDialog, DLG_MAIN);
        EXPECT_EQ(world.GetGameData()->m_nPlayMode, PLAY_MODE_NONE);
    }
}

TEST_F(WorldEndTest, TheEndMenuWaitsForItsCloseButton) {
    PlayLevel(kStudy);
    world.FinishGame(false);
    Run(GameState::GAME_STATE_GAME_END_MENU, 400);
    ASSERT_EQ(world.m_nGameState, GameState::GAME_STATE_GAME_END_MENU);
    // Frame(true) is the press that pages popups; the end menu must ignore it and queue nothing.
    for (u32 n = 0; n < 5; ++n) Frame(true);
    EXPECT_EQ(world.m_nGameState, GameState::GAME_STATE_GAME_END_MENU) << "the next key is not the close button";
    EXPECT_EQ(world.m_nPendingGameState, GameState::GAME_STATE_NONE);
    ClickClose();
    EXPECT_EQ(world.m_nGameState, GameState::GAME_STATE_FADE_TO_MENU);
}

TEST_F(WorldEndTest, TheStudysEndFinishesTheStory) {
    PlayLevel(kStudy);
    AnswerQuiz();
    Settle();
    ScreenLayeredLevelZub* study = Level(kStudy);
    ASSERT_TRUE(IsZubFindingMode(study->m_nLevelState));
    {
        HeldKeys keys(false, false);
        // Skipping in the study's finding mode takes its remaining objects and empties the
        // toolbar. The run that follows goes to the end instead of a next level.
        world.SkipPuzzle();
    }
    EXPECT_TRUE(world.m_pToolbar->IsEmpty(false));
    const std::vector<u32> states = RunToMenu();
    ASSERT_GE(states.size(), 3u);
    // The same opening as the end-sequence test, which shows the refused level did not start.
    EXPECT_EQ(std::vector<u32>(states.begin(), states.begin() + 3), (std::vector<u32>{33, 20, 21}))
        << "the level past the last is refused, and the story ends";
    EXPECT_EQ(world.m_nGameState, GameState::GAME_STATE_MAIN_MENU);
    EXPECT_EQ(world.m_nRequestedLevel, -1);
    const ProfileRecord& p = Profile();
    EXPECT_EQ(p.m_bFinished, 1);
    EXPECT_EQ(p.m_bFinishDateSet, 1);
    EXPECT_FALSE(IsNoTime(p.m_tBestTime));
    EXPECT_GT(p.m_tBestTime.m_fFrames, 0.0f) << "the time played";
    EXPECT_EQ(world.m_pMenuScene, world.m_pMenuOutro.get());
}

TEST_F(WorldEndTest, TheStudysLightFollowsThePressAndItsDrag) {
    PlayLevel(kStudy);
    AnswerQuiz();
    Settle();
    ASSERT_TRUE(Level(kStudy)->IsSubModeEnabled()) << "a finding mode under the flashlight";
    const CFlashlight& light = *world.m_pFlashlight;
    EXPECT_EQ(light.m_nState, FLASHLIGHT_OFF) << "dark until the mouse moves it";
    mousetest::WorldMouse mouse(&world);
    // The press turns the light on at the press point, and the move makes it follow the drag.
    mouse.Press(400.0f, 300.0f);
    EXPECT_EQ(light.m_nState, FLASHLIGHT_TURNING_ON);
    EXPECT_EQ(light.m_vPosition[0], 400.0f);
    EXPECT_EQ(light.m_vPosition[1], 300.0f);
    mouse.Move(420.0f, 310.0f);
    EXPECT_EQ(light.m_vPosition[0], 420.0f);
    EXPECT_EQ(light.m_vPosition[1], 310.0f);
    // Released so that the mouse is left up.
    mouse.Release(420.0f, 310.0f);
}

// --- SkipPuzzle ---

TEST_F(WorldEndTest, SkipClosesWhatTheStateShows) {
    const struct {
        const char* label;
        GameState state;
        bool shift;
        GameState after;
    } rows[] = {
        {"an in-game text", GameState::GAME_STATE_POPUP_INGAME, false, GameState::GAME_STATE_PLAYING},
        {"an in-game text, Shift held", GameState::GAME_STATE_POPUP_INGAME, true, GameState::GAME_STATE_POPUP_INGAME},
        {"the waiting text", GameState::GAME_STATE_LEVEL_TEXT_3, false, GameState::GAME_STATE_PLAYING},
        {"the waiting text, Shift held", GameState::GAME_STATE_LEVEL_TEXT_3, true, GameState::GAME_STATE_LEVEL_TEXT_3},
        {"the objective", GameState::GAME_STATE_POPUP_OBJECTIVE, false, GameState::GAME_STATE_PLAYING},
        {"the objective, Shift held", GameState::GAME_STATE_POPUP_OBJECTIVE, true,
         GameState::GAME_STATE_POPUP_OBJECTIVE},
        {"the help, Shift held", GameState::GAME_STATE_HELP, true, GameState::GAME_STATE_PLAYING},
        {"the in-game menu", GameState::GAME_STATE_INGAME_MENU, false, GameState::GAME_STATE_INGAME_MENU},
        {"the main menu", GameState::GAME_STATE_MAIN_MENU, false, GameState::GAME_STATE_MAIN_MENU},
    };
    PlayLevel(kHall);
    CPopupText* popups[] = {world.m_pPopupIngame.get(), world.m_pPopupWaiting.get(), world.m_pPopupObjectif.get(),
                            world.m_pPopupTuto.get()};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        // Every popup gets a page in every row, so IsIdle afterwards shows which popup the skip
        // closed.
        for (CPopupText* popup : popups) {
            popup->SetText(1, u"a text");
            popup->BuildPage(false);
        }
        // The help is marked unseen, so the help row can show that skipping it counts as seeing
        // it.
        Profile().m_abHelpSeen[Level(kHall)->GetHelpKind()] = 0;
        world.m_nGameState = r.state;
        world.m_nPendingGameState = GameState::GAME_STATE_NONE;
        // Holding Shift keeps texts and the objective open but still closes the help.
        HeldKeys keys(false, r.shift);
        world.SkipPuzzle();
        EXPECT_EQ(world.m_nGameState, r.after) << "at once";
        EXPECT_EQ(world.m_nPendingGameState, GameState::GAME_STATE_NONE);
        // True only in rows where the skip changed the state.
        const bool closed = r.after != r.state;
        EXPECT_EQ(world.m_pPopupIngame->IsIdle(), closed && r.state == GameState::GAME_STATE_POPUP_INGAME);
        EXPECT_EQ(world.m_pPopupWaiting->IsIdle(), closed && r.state == GameState::GAME_STATE_LEVEL_TEXT_3);
        EXPECT_FALSE(world.m_pPopupObjectif->IsIdle()) << "the objective keeps its text";
        EXPECT_EQ(world.m_pPopupTuto->IsIdle(), r.state == GameState::GAME_STATE_HELP);
        EXPECT_EQ(Profile().m_abHelpSeen[Level(kHall)->GetHelpKind()], r.state == GameState::GAME_STATE_HELP ? 1 : 0)
            << "a skipped help counts as seen";
    }
}

TEST_F(WorldEndTest, SkipInAFindingModeTakesItsObjectsAndTheModeEndsOnTheNextFrame) {
    PlayLevel(kHall);
    ScreenLayeredLevelZub* hall = Level(kHall);
    ASSERT_EQ(hall->m_nLevelState, static_cast<u32>(ZUB_MODE_HIDDEN));
    ASSERT_FALSE(world.m_pToolbar->IsEmpty(false));
    const u32 recordBefore = hall->m_nCurrentRecord;
    {
        HeldKeys keys(false, false);
        world.SkipPuzzle();
    }
    // Only hidden or any-kind objects that are unlocked are checked.
    for (u32 i = 0; i < hall->m_nObjectCount; ++i) {
        const ScreenLayeredObject& o = hall->m_aObjects[i];
        const bool found = o.m_nKind == OBJECT_KIND_HIDDEN || o.m_nKind == OBJECT_KIND_ANY;
        if (!found || !(o.m_nFlags & OBJECT_UNLOCKED)) continue;
        SCOPED_TRACE(i);
        EXPECT_TRUE(o.m_nFlags & OBJECT_TOOLTIP_UNLOCKED) << "taken";
        EXPECT_FALSE(o.m_nFlags & (OBJECT_FADING_IN | OBJECT_FADING_OUT)) << "at once";
    }
    EXPECT_TRUE(world.m_pToolbar->IsEmpty(false)) << "the list is done";
    // The skip does not end the mode by itself; the next frame sets the restore record to the
    // following one.
    EXPECT_EQ(world.m_nRestoreRecord, -1) << "the mode ends in the scene's own step";
    Frame();
    EXPECT_EQ(world.m_nRestoreRecord, static_cast<i32>(recordBefore) + 1) << "the mode's next record";
    Run(GameState::GAME_STATE_PLAYING);
    // Texts queued by the new mode are dropped, so the next frame runs in play.
    hall->m_aQueue.clear();
    Frame();
    EXPECT_EQ(hall->m_nCurrentRecord, recordBefore + 1);
    EXPECT_EQ(hall->m_nLevelState, static_cast<u32>(ZUB_MODE_COLLECTION));
    EXPECT_FALSE(world.m_pToolbar->IsEmpty(false)) << "the next mode's list";
}

TEST_F(WorldEndTest, SkipInNavigationTakesTheOnlyExitWithCtrl) {
    const struct {
        const char* label;
        bool ctrl;
        bool tilesAvailable;
        i32 requested;
        GameState pending;
    } rows[] = {
        {"without Ctrl", false, true, -1, GameState::GAME_STATE_NONE},
        {"with Ctrl", true, true, static_cast<i32>(kTiles), GameState::GAME_STATE_NONE},
        {"with Ctrl, the level refused: the story ends", true, false, -1, GameState::GAME_STATE_GAME_END},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        world.m_nGameState = GameState::GAME_STATE_MAIN_MENU;
        // Made available before the level starts, since the previous row may have made it
        // unavailable.
        world.m_ppLevels[kTiles]->m_bAvailable = 1;
        // Record 2 starts the hall in navigation.
        PlayLevel(kHall, 2);
        ASSERT_EQ(Level(kHall)->m_nLevelState, static_cast<u32>(ZUB_MODE_NAVIGATION));
        world.m_ppLevels[kTiles]->m_bAvailable = r.tilesAvailable ? 1 : 0;
        HeldKeys keys(r.ctrl, false);
        // Without Ctrl nothing is requested. With Ctrl the tiles level is requested, and when that
        // level is unavailable the end is queued instead.
        world.SkipPuzzle();
        EXPECT_EQ(world.m_nRequestedLevel, r.requested);
        // Ctrl in developer mode would commit at once; the flag is off here.
        EXPECT_EQ(world.m_nPendingGameState, r.pending);
        // Cleared so that the next row's PlayLevel starts with no request and no state pending.
        world.m_nRequestedLevel = -1;
        world.m_nPendingGameState = GameState::GAME_STATE_NONE;
    }
}

// --- The objective popup (state 32) ---

TEST_F(WorldEndTest, TheObjectiveShowsInItsPopupWhilePlayTimeRuns) {
    PlayLevel(kHall);
    world.m_nObjectiveIndex = 24;
    world.ShowObjective();
    // ShowObjective only queues the state; the next frame commits it.
    EXPECT_EQ(world.m_nPendingGameState, GameState::GAME_STATE_POPUP_OBJECTIVE);
    EXPECT_EQ(world.m_pPopupObjectif->m_nStringId, 24);
    EXPECT_FALSE(world.m_pPopupObjectif->IsIdle());
    Frame();
    ASSERT_EQ(world.m_nGameState, GameState::GAME_STATE_POPUP_OBJECTIVE);
    const f32 before = Profile().m_tPlayTime.m_fFrames;
    for (u32 n = 0; n < 4; ++n) Frame();
    EXPECT_EQ(world.m_nGameState, GameState::GAME_STATE_POPUP_OBJECTIVE) << "until a button";
    // Four frames add exactly 4.0 to the frame count while the popup is up.
    EXPECT_FLOAT_EQ(Profile().m_tPlayTime.m_fFrames, before + 4.0f) << "the clock runs behind the popup";
    // Frame(true) up to four times pages the popup past its last page.
    for (u32 n = 0; n < 4 && world.m_nGameState == GameState::GAME_STATE_POPUP_OBJECTIVE; ++n) Frame(true);
    EXPECT_EQ(world.m_nGameState, GameState::GAME_STATE_PLAYING);
    EXPECT_TRUE(world.m_pPopupObjectif->IsIdle()) << "closed past its page";
}

// --- The pause menu (state 36) ---

TEST_F(WorldEndTest, ThePauseMenusActions) {
    const struct {
        const char* label;
        u32 element;
        GameState at_once;
        GameState after;
    } rows[] = {
        {"resume", MENU_ELEMENT_RESUME, GameState::GAME_STATE_INGAME_MENU, GameState::GAME_STATE_PLAYING},
        {"help", MENU_ELEMENT_HELP, GameState::GAME_STATE_HELP, GameState::GAME_STATE_HELP},
        {"main menu", MENU_ELEMENT_MAIN_MENU, GameState::GAME_STATE_INGAME_MENU, GameState::GAME_STATE_MAIN_MENU},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        // Each row returns to the main menu first, so PlayLevel starts every row from there.
        world.m_nGameState = GameState::GAME_STATE_MAIN_MENU;
        PlayLevel(kHall);
        world.OpenInGameMenu();
        Frame();
        ASSERT_EQ(world.m_nGameState, GameState::GAME_STATE_INGAME_MENU);
        EXPECT_EQ(world.m_pMenuDialog->m_nDialog, DLG_PAUSE);
        const PlayTime paused = Profile().m_tPlayTime;
        for (u32 n = 0; n < 3; ++n) Frame();
        EXPECT_EQ(Profile().m_tPlayTime.m_fFrames, paused.m_fFrames) << "the clock stops in the menu";
        // Cleared so that the main menu reached afterwards shows the intro scene, not the outro of
        // a finished game.
        Profile().m_bFinished = 0;
        EXPECT_TRUE(world.m_pMenuDialog->OnElementClicked(r.element));
        // Help changes the state at once; resume and main menu take effect only on later frames.
        EXPECT_EQ(world.m_nGameState, r.at_once);
        Run(r.after, 40);
        EXPECT_EQ(world.m_nGameState, r.after);
        if (r.after == GameState::GAME_STATE_MAIN_MENU) {
            // The game left for the menu was saved: the slot continues it.
            ASSERT_EQ(world.OnLoadProfile(0, false), ERR_OK);
            // m_bActive set in the saved slot means the game that was left can be continued.
            EXPECT_EQ(Profile().m_bActive, 1);
            EXPECT_EQ(world.m_pMenuScene, world.m_pMenuIntro.get());
        }
    }
}

}  // namespace

namespace {

// A network module that is only there.
class CPresentModule : public CModule {
public:
    // Load and Unload do nothing but succeed, so the world sees a network module.
    Result Load(HWND) override { return ERR_OK; }
    Result Unload() override { return ERR_OK; }
};

// The main dialog follows when there is no module, when the web flag is off or when
// GAME_DATA_OPTION1 is set. Otherwise the register proposal follows when there is no account, the
// send proposal follows for an unsent score, and the main dialog follows once the score is sent.
TEST_F(WorldEndTest, ClosingTheEndMenuProposesTheWebAccountOrTheScores) {
    struct Case {
        const char* label;
        bool network;
        u8 web;
        u8 option1;
        u8 registered;
        u8 sent;
        i32 dialog;
    };
    const Case cases[] = {
        {"no network module", false, 1, 0, 0, 0, DLG_MAIN},
        {"web off", true, 0, 0, 0, 0, DLG_MAIN},
        {"proposals switched off", true, 1, 1, 0, 0, DLG_MAIN},
        {"no account", true, 1, 0, 0, 0, DLG_WEB_PROPOSE_REGISTER},
        {"account, score unsent", true, 1, 0, 1, 0, DLG_WEB_PROPOSE_SEND},
        {"account, score sent", true, 1, 0, 1, 1, DLG_MAIN},
    };
    CPresentModule module;
    GameData* data = world.GetGameData();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PlayLevel(kStudy);
        world.FinishGame(false);
        Run(GameState::GAME_STATE_GAME_END_MENU, 400);
        ASSERT_EQ(world.m_nGameState, GameState::GAME_STATE_GAME_END_MENU);
        // Set only once the end menu is reached and cleared right after the click, so the close is
        // the only step handled with a module present.
        world.m_pNetworkEngine = c.network ? &module : nullptr;
        data->m_abFlags[GAME_DATA_WEB_ENABLED] = c.web;
        data->m_abFlags[GAME_DATA_OPTION1] = c.option1;
        data->m_bWebRegistered = c.registered;
        Profile().m_bScoreSent = c.sent;
        ClickClose();
        world.m_pNetworkEngine = nullptr;
        EXPECT_EQ(world.m_nGameState, GameState::GAME_STATE_FADE_TO_MENU);
        EXPECT_EQ(world.m_pMenuDialog->m_nDialog, c.dialog);
        // Each row runs on to the main menu, so the next PlayLevel starts from there.
        Run(GameState::GAME_STATE_MAIN_MENU, 400);
    }
    // Both flags are left off when the test ends.
    data->m_abFlags[GAME_DATA_WEB_ENABLED] = data->m_abFlags[GAME_DATA_OPTION1] = 0;
}

}  // namespace
