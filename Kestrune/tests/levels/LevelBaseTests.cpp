// The level base through the test level kind: records starting and ending,
// the in-game text queue, the saved state and progress, exits, ambient
// sounds, stars, help pages and the end panel's texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Kestrune/overlay/Hint.h"
#include "Kestrune/overlay/PopupText.h"
#include "Kestrune/overlay/Stars.h"
#include "Kestrune/overlay/Toolbar.h"
#include "Kestrune/screens/ScreenLayeredTimer.h"
#include "LevelTestKit.h"
#include "TestScreens.h"
#include "TestSupport.h"
#include "Vask3D/3DEngine.h"
#include "Vask3D/3DObject.h"
#include "Vask3D_ToolBox/Font.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/UtilsString.h"
#include "audio/PulledAudio.h"

namespace levelbasetest {

using leveltest::LevelFixture;
using leveltest::TestLevel;
using leveltest::ReadStream;
using overlaytest::Object;

// Record entries carrying this id queue no text, as the "no text id" row below expects.
constexpr u32 kNone = RECORD_ENTRY_NONE;

// Builds an entry with the third field always zero: in the rows below a flag of 1 marks a text
// that repeats at every fresh start, and a done of 1 stands for a done byte already set in the
// file, which keeps the entry from firing.
RecordEntry Entry(u32 id, u8 flag = 0, u8 done = 0) { return RecordEntry{id, flag, 0, done}; }

// Two records; the second level (a find-the-objects stand-in at index 1)
// shows which lists ran.
struct RecordsCase : LevelFixture {
    // Non-owning: the constructor moves the screen into world.m_ppLevels, which keeps it alive for
    // the fixture's life, and this pointer only reads its objects back.
    screentest::TestScreen* zub = nullptr;
    // The lists name an object as (level << 8) | object: (1 << 8) | 0 = 256 is object 0 of the
    // screen pushed at index 1 and 257 its object 1, which Shown reads. edit runs after these
    // defaults, so a case may replace any of them before Build.
    explicit RecordsCase(const std::function<void(LevelPart&)>& edit) {
        LevelPart part;
        part.m_aRecords.resize(2);
        LevelRecordData& r = part.m_aRecords[0];
        r.m_aOpenShow = {(1 << 8) | 0};
        r.m_aCloseShow = {(1 << 8) | 1};
        r.m_aCloseUnlockParams = {(0 << 8) | 1};
        edit(part);
        EXPECT_EQ(Build({Object(10, 10), Object(20, 20)}, part), ERR_OK);
        // SetObjects(2) gives the screen objects 0 and 1, the two indexes the opening and closing
        // lists point at.
        auto screen = std::make_unique<screentest::TestScreen>(ctx, 1, SCREEN_TYPE_LEVEL_ZUB);
        screen->SetObjects(2);
        zub = screen.get();
        world.m_ppLevels.push_back(std::move(screen));
    }
    // Visibility is the trace a list leaves: the opening list sets object 0 visible, the closing
    // list object 1.
    bool Shown(u32 object) const { return (zub->m_aObjects[object].m_nFlags & OBJECT_VISIBLE) != 0; }
};

// Each row starts the record `starts` times. A plain text queues only once, so row one ends with
// {7} after two starts, while the repeating row gets {7, 7}. The objective is pushed at every
// fresh start, which gives 2 objectives in those rows. A done byte or a missing id only silences
// the text: the objective and the lists still run.
TEST(LevelRecordTest, StartRecordRunsTextsObjectiveAndListsOnlyWhenAfreshOutsideBonus) {
    const struct {
        const char* label;
        RecordEntry start;
        u32 state;
        u32 playMode;
        u32 starts;
        std::vector<u32> queued;
        size_t objectives;
        bool listsRan;
    } rows[] = {
        {"afresh: the text once, the objective, the lists", Entry(7), 14, PLAY_MODE_STORY, 2, {7}, 2, true},
        {"a repeating text queues at every fresh start", Entry(7, 1), 14, PLAY_MODE_STORY, 2, {7, 7}, 2, true},
        {"a done byte in the file never fires", Entry(7, 0, 1), 14, PLAY_MODE_STORY, 1, {}, 1, true},
        {"no text id", Entry(kNone), 14, PLAY_MODE_STORY, 1, {}, 1, true},
        {"resumed: music only", Entry(7), 3, PLAY_MODE_STORY, 1, {}, 0, false},
        {"bonus mode: music only", Entry(7, 1), 14, PLAY_MODE_BONUS, 1, {}, 0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // A new case for each row, so queue, objectives and object flags never carry over from the
        // row before.
        RecordsCase c([&](LevelPart& p) { p.m_aRecords[0].m_start = row.start; });
        // The play mode is set after Build and before any start; in bonus mode neither the text,
        // the objective nor the lists run.
        c.data->m_nPlayMode = row.playMode;
        for (u32 i = 0; i < row.starts; ++i) EXPECT_EQ(c.level->StartRecord(row.state), ERR_OK);
        EXPECT_EQ(c.level->m_aQueue, row.queued);
        EXPECT_EQ(c.world.objectives.size(), row.objectives);
        EXPECT_EQ(c.Shown(0), row.listsRan);
        // The check holds in every row, since StartRecord only runs the opening list.
        EXPECT_FALSE(c.Shown(1)) << "closing lists wait for the end";
        // Starting never advances the record; only EndRecord does, as the next test shows.
        EXPECT_EQ(c.level->m_nCurrentRecord, 0u);
    }
}

// An objective entry with flag 0 sets the world's objective index to its id (5). With flag 1 it
// sets it to -1, whatever the id, here 9.
TEST(LevelRecordTest, TheObjectiveEntrysClearFlagForgetsTheObjective) {
    RecordsCase c([](LevelPart&) {});
    c.level->GetLevelRecord(0)->m_objective = Entry(5);
    c.level->StartRecord(14);
    EXPECT_EQ(c.world.m_nObjectiveIndex, 5);
    c.level->GetLevelRecord(0)->m_objective = Entry(9, 1);
    c.level->StartRecord(14);
    EXPECT_EQ(c.world.m_nObjectiveIndex, -1);
}

// Only the closing list and the move to the next record depend on the aborted flag. In both runs
// the found object and the fading object are settled and the active star is cleared.
TEST(LevelRecordTest, EndRecordRunsTheClosingListsUnlessAborted) {
    for (const bool aborted : {false, true}) {
        SCOPED_TRACE(aborted ? "aborted" : "not aborted");
        RecordsCase c([](LevelPart&) {});
        c.level->m_bRecordAborted = aborted;
        c.level->m_nActiveStar = 0;
        ScreenLayeredObject& found = c.level->m_aObjects[0];
        found.m_nKind = OBJECT_KIND_HIDDEN;
        // Four bits set, and afterwards exactly OBJECT_UNLOCKED is left: the tooltip, negative and
        // interface bits are dropped along with visibility.
        found.m_nFlags = OBJECT_VISIBLE | OBJECT_TOOLTIP_UNLOCKED | OBJECT_NEGATIVE | OBJECT_INTERFACE;
        ScreenLayeredObject& fading = c.level->m_aObjects[1];
        // A fade half done (0.5) must not be left running; the object ends plainly visible.
        fading.m_nFlags = OBJECT_FADING_IN;
        fading.m_fFade = 0.5f;
        c.level->EndRecord();
        EXPECT_EQ(c.Shown(1), !aborted);
        EXPECT_EQ(c.level->m_nCurrentRecord, aborted ? 0u : 1u) << "UnlockParams moves the level on";
        EXPECT_EQ(found.m_nFlags, OBJECT_UNLOCKED) << "unlocked, its visibility inverted at once";
        EXPECT_EQ(fading.m_nFlags, OBJECT_VISIBLE) << "a running fade ends";
        EXPECT_EQ(c.level->m_nActiveStar, LEVEL_NO_ACTIVE_STAR);
    }
}

// Peek answers -1 on an empty queue. Pop on an empty queue changes nothing, which is tried both
// first and after the last item is gone.
TEST(LevelTextTest, TheQueueIsFirstInFirstOutAndPoppingAnEmptyOneDoesNothing) {
    LevelFixture f;
    LevelPart part;
    part.m_aRecords.resize(1);
    ASSERT_EQ(f.Build({Object(0, 0)}, part), ERR_OK);
    f.level->PopIngameText();
    EXPECT_EQ(f.level->PeekIngameText(), -1);
    f.level->QueueIngameText(4);
    f.level->QueueIngameText(9);
    EXPECT_EQ(f.level->PeekIngameText(), 4);
    f.level->PopIngameText();
    EXPECT_EQ(f.level->PeekIngameText(), 9);
    f.level->PopIngameText();
    f.level->PopIngameText();
    EXPECT_EQ(f.level->PeekIngameText(), -1);
    EXPECT_TRUE(f.level->m_aQueue.empty());
}

// The start entry's id 3 goes through StartRecord into the level's queue. The world then moves it
// to the in-game popup, whose string id becomes 3, and the queue is left empty.
TEST(LevelTextTest, AQueuedTextReachesTheIngamePopup) {
    LevelFixture f;
    LevelPart part;
    part.m_aRecords.resize(1);
    part.m_aRecords[0].m_start = Entry(3);
    ASSERT_EQ(f.Build({Object(0, 0)}, part), ERR_OK);
    f.world.m_pPopupIngame = std::make_unique<CPopupText>(f.ctx, u"ingame");
    ASSERT_EQ(f.world.m_pPopupIngame->Create({2.0f, 10.0f, 0xFFFFFFFFu}), ERR_OK);
    // The world reads the pending text from its current level, so this level must be index 0.
    f.world.m_nCurrentLevel = 0;
    f.level->StartRecord(14);
    EXPECT_EQ(f.world.ShowPendingIngameText(static_cast<GameState>(27)), ERR_OK);
    EXPECT_EQ(f.world.m_pPopupIngame->m_nStringId, 3);
    EXPECT_EQ(f.level->PeekIngameText(), -1);
}

// The waiting text sits in record 1. The first read gives its id; after ClearWaitingText a plain
// entry answers -1 and a repeating one gives 6 again. Bonus mode and a done byte answer -1 from
// the start.
TEST(LevelTextTest, TheWaitingTextFiresOnceUnlessItRepeatsAndNeverInBonusMode) {
    const struct {
        const char* label;
        RecordEntry waiting;
        u32 playMode;
        i32 first, second;
    } rows[] = {
        {"once", Entry(6), PLAY_MODE_STORY, 6, -1},
        {"repeating", Entry(6, 1), PLAY_MODE_STORY, 6, 6},
        {"bonus mode", Entry(6, 1), PLAY_MODE_BONUS, -1, -1},
        {"done in the file", Entry(6, 0, 1), PLAY_MODE_STORY, -1, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        LevelFixture f;
        LevelPart part;
        part.m_aRecords.resize(2);
        part.m_aRecords[1].m_waiting = row.waiting;
        ASSERT_EQ(f.Build({Object(0, 0)}, part), ERR_OK);
        f.data->m_nPlayMode = row.playMode;
        EXPECT_EQ(f.level->GetWaitingText(1), row.first);
        f.level->ClearWaitingText();
        EXPECT_EQ(f.level->GetWaitingText(1), row.second);
        // Record 5 is past the two records, and the read gives the same answer as the second read
        // of record 1.
        EXPECT_EQ(f.level->GetWaitingText(5), row.second) << "a record beyond the level changes nothing";
    }
}

// --- Saved state and progress ---

std::string SaveWith(ScreenLayeredLevelBase* level, bool progress) {
    // StreamBytes collects what the save writes; Succeeded turns the Result into the bool it
    // expects. One helper serves both streams, chosen by progress.
    return vasktest::StreamBytes([&](CStream* s) {
        return Succeeded(progress ? level->SaveProgress(s) : level->SaveState(s));
    });
}

// Every field set on level a must come back in a fresh level b built from the same part. Re-saving
// b must then give byte-for-byte the same state and progress, so no field is lost or reordered.
TEST(LevelStreamTest, StateAndProgressComeBackWhole) {
    LevelFixture f;
    LevelPart part;
    part.m_aRecords.resize(3);
    ASSERT_EQ(f.Build({Object(0, 0), Object(5, 5)}, part), ERR_OK);
    TestLevel* a = f.level;
    a->m_nLevelState = 6;
    a->m_nCurrentRecord = 2;
    a->m_nWaitingText = 44;
    a->m_aQueue = {3, 1, 4};
    a->m_bRecordAborted = 1;
    a->m_bTimeOut = 1;
    a->GetLevelRecord(1)->m_objective = Entry(12, 1);
    a->GetLevelRecord(2)->m_data.m_leave = Entry(8, 0, 1);
    a->GetLevelRecord(2)->m_aAmbientTimers[1].m_fElapsed = 7.5f;
    a->GetLevelRecord(2)->m_aAmbientTimers[1].m_bPlayed = 1;
    // Three stars; star 2 is on object 1, which exists because the level has two objects.
    a->m_aStars.assign(3, StarRecord{});
    a->m_aStars[2] = StarRecord{100.0f, 200.0f, 0.0f, OBJECT_VISIBLE, 0.25f, 1};
    a->m_nActiveStar = 2;
    const std::string state = SaveWith(a, false);
    const std::string progress = SaveWith(a, true);

    // Build replaces f.level, so b is a new level and a is no longer used.
    ASSERT_EQ(f.Build({Object(0, 0), Object(5, 5)}, part), ERR_OK);
    TestLevel* b = f.level;
    // b starts with star 0 active, so the check below shows LoadState clearing it.
    b->m_nActiveStar = 0;
    ReadStream s(state);
    ASSERT_EQ(b->LoadState(&s.stream, 0), ERR_OK);
    EXPECT_EQ(b->m_nLevelState, 6u);
    EXPECT_EQ(b->m_nCurrentRecord, 2u);
    EXPECT_EQ(b->m_nWaitingText, 44u);
    EXPECT_EQ(b->m_aQueue, (std::vector<u32>{3, 1, 4}));
    EXPECT_EQ(b->m_bRecordAborted, 1);
    EXPECT_EQ(b->m_bTimeOut, 1);
    EXPECT_EQ(b->GetLevelRecord(1)->m_objective.m_nId, 12u);
    EXPECT_EQ(b->GetLevelRecord(2)->m_data.m_leave.m_bDone, 1);
    EXPECT_EQ(b->m_nActiveStar, LEVEL_NO_ACTIVE_STAR) << "no star is active until the progress";
    ReadStream p(progress);
    ASSERT_EQ(b->LoadProgress(&p.stream, 0), ERR_OK);
    EXPECT_EQ(b->m_nActiveStar, 2);
    ASSERT_EQ(b->GetStarCount(), 3u) << "the stored table replaces the level's";
    EXPECT_EQ(b->m_aStars[2].m_fY, 200.0f);
    EXPECT_EQ(b->m_aStars[2].m_nObject, 1u);
    EXPECT_EQ(b->GetLevelRecord(2)->m_aAmbientTimers[1].m_fElapsed, 7.5f);
    // Equal bytes on re-saving prove that the loads rebuilt the same queue, records, timers and
    // stars.
    EXPECT_EQ(SaveWith(b, false), state);
    EXPECT_EQ(SaveWith(b, true), progress);
}

// A state and a progress are saved from a two-record level with queue {5, 6} and two stars. Each
// row patches or cuts one of them, and each must fail to load into the same level.
TEST(LevelStreamTest, ACorruptStateOrProgressFails) {
    LevelFixture f;
    LevelPart part;
    part.m_aRecords.resize(2);
    ASSERT_EQ(f.Build({Object(0, 0)}, part), ERR_OK);
    f.level->m_aQueue = {5, 6};
    f.level->m_aStars.assign(2, StarRecord{});
    const std::string state = SaveWith(f.level, false);
    const std::string progress = SaveWith(f.level, true);
    // Offsets after the one-object screen state (4 + 8 bytes).
    const size_t levelState = 12;
    // After the screen state come four u32 fields: level state at +0, current record at +4, queue
    // length at +12. The two queued ids add 8 bytes and two more bytes follow, so the record count
    // sits at 12 + 16 + 8 + 2 = 38.
    const size_t recordCount = levelState + 4 * 4 + 2 * 4 + 2;
    // Takes the bytes by value and writes value little-endian over four bytes at `at`. For example
    // 1000 becomes E8 03 00 00.
    auto patched = [](std::string bytes, size_t at, u32 value) {
        for (u32 i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
        return bytes;
    };
    // The progress starts with the screen progress (u32 0) and the two ambient entries.
    const size_t starCount = 4 + 2 * 9;
    // The same patch for a u16: 257 becomes 01 01.
    auto patched16 = [](std::string bytes, size_t at, u16 value) {
        bytes[at] = static_cast<char>(value & 0xFF);
        bytes[at + 1] = static_cast<char>(value >> 8);
        return bytes;
    };
    const struct {
        const char* label;
        bool isProgress;
        std::string bytes;
    } rows[] = {
        {"another level's record count", false, patched(state, recordCount, 3)},
        {"a current record beyond the records", false, patched(state, levelState + 4, 2)},
        {"a queue longer than the bytes left", false, patched(state, levelState + 12, 1000)},
        {"truncated in the queue", false, state.substr(0, levelState + 18)},
        {"truncated in the entries", false, state.substr(0, state.size() - 1)},
        {"a star count beyond the bytes", true, patched16(progress, starCount, 3)},
        {"a star count above the cap", true, patched16(progress, starCount, 257)},
        {"an active star beyond the stars", true, patched16(progress, starCount + 2, 2)},
        {"a star on an object beyond the level's", true, patched(progress, progress.size() - 4, 1)},
        {"truncated in a star", true, progress.substr(0, progress.size() - 5)},
        {"truncated in the ambient entries", true, progress.substr(0, 10)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        ReadStream in(row.bytes);
        // One level takes every failure in turn.
        EXPECT_EQ(row.isProgress ? f.level->LoadProgress(&in.stream, 0) : f.level->LoadState(&in.stream, 0), ERR_FAIL);
    }
    // After all the failures the untouched state still loads into the same level.
    ReadStream good(state);
    EXPECT_EQ(f.level->LoadState(&good.stream, 0), ERR_OK) << "the unpatched state loads";
    // The same patch with the level's own object 0 loads, so the failure above came from the
    // object index and not from the patching. m_aStars[1] shows that the last four bytes are
    // indeed the last star's object.
    ReadStream onObject(patched(progress, progress.size() - 4, 0));
    EXPECT_EQ(f.level->LoadProgress(&onObject.stream, 0), ERR_OK) << "a star on the level's object loads";
    EXPECT_EQ(f.level->m_aStars[1].m_nObject, 0u);
}

// --- Exits ---

// Three exits side by side, each a 40 x 40 quad about its position, and the
// models loaded from loose files.
struct ExitsCase : LevelFixture {
    vasktest::TempDir dir;
    ExitsCase() {
        world.m_nResourceMode = 0x44;
        // The three model files written below sit directly under this path, and the raw folder
        // prefix is emptied before Build.
        StringCopy(ctx->m_szDataPath, FromUtf8(dir.Path().string() + "/").c_str());
        data->m_szRawFolderPrefix[0] = 0;
        std::vector<ScreenLayeredObject> objects;
        // The quads span x 80 to 120, 280 to 320 and 480 to 520, all from y 180 to 220, so there
        // are gaps of 160 between exits.
        for (f32 x : {100.0f, 300.0f, 500.0f}) {
            ScreenLayeredObject o = Object(x, 200, {-20, -20, 20, 20});
            o.m_nKind = OBJECT_KIND_EXIT;
            o.m_nFlags = OBJECT_VISIBLE | OBJECT_UNLOCKED;
            objects.push_back(o);
        }
        // The third exit carries OBJECT_TOOLTIP_UNLOCKED as well; the "already taken" row clicks
        // it and expects nothing to happen.
        objects[2].m_nFlags |= OBJECT_TOOLTIP_UNLOCKED;
        dir.Write("_level_0.obj.3dx", overlaytest::ModelBytes(ctx, objects));
        dir.Write("_level_0.col.3dx", overlaytest::ModelBytes(ctx, objects));
        dir.Write("_level_0.ani.3dx", overlaytest::StillAnimationBytes(3));
        LevelPart part;
        // Pairs of exit object and level: a click on object 0 requests level 4, on object 1 level
        // 7, on object 2 level 9.
        part.m_aExits = {{0, 4}, {1, 7}, {2, 9}};
        part.m_aRecords.resize(1);
        part.m_aRecords[0].m_aExitSounds = {0xFFFF, 0xFFFF, 0xFFFF};
        EXPECT_EQ(Build(objects, part), ERR_OK);
        EXPECT_EQ(level->LoadReleaseModel(), ERR_OK);
        // The state in which clicks count; rows set another state to show that clicks are refused
        // outside it.
        level->m_nLevelState = LEVEL_STATE_CHOOSE_EXIT;
    }
    // Press at (downX, 200), release at (upX, 205); both must fall in the same exit. With 105 and
    // 95 both inside 80 to 120, level 4 is requested. 100 and 300 fall in different exits, and 200
    // falls in the gap between 120 and 280, so both fail.
    Result Click(f32 downX, f32 upX) {
        ctx->m_vMousePressPos[0] = downX;
        ctx->m_vMousePressPos[1] = 200;
        ctx->m_vMousePos[0] = upX;
        ctx->m_vMousePos[1] = 205;
        return level->ClickExit(0, 0);
    }
};

TEST(LevelExitTest, PressAndReleaseOnOneExitRequestItsLevel) {
    const struct {
        const char* label;
        f32 down, up;
        u32 state;
        Result result;
        std::vector<i32> requests;
    } rows[] = {
        {"on the first exit", 105, 95, LEVEL_STATE_CHOOSE_EXIT, ERR_OK, {4}},
        {"on the second exit", 300, 310, LEVEL_STATE_CHOOSE_EXIT, ERR_OK, {7}},
        {"down on one, up on another", 100, 300, LEVEL_STATE_CHOOSE_EXIT, ERR_FAIL, {}},
        {"beside every exit", 200, 200, LEVEL_STATE_CHOOSE_EXIT, ERR_FAIL, {}},
        {"an exit already taken", 500, 500, LEVEL_STATE_CHOOSE_EXIT, ERR_FAIL, {}},
        {"the level does not wait for an exit", 100, 100, LEVEL_STATE_RECORD_START, ERR_FAIL, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        ExitsCase c;
        c.level->m_nLevelState = row.state;
        EXPECT_EQ(c.Click(row.down, row.up), row.result);
        EXPECT_EQ(c.world.requests, row.requests);
        // No row finishes the game; only a refused request does, as the next test shows.
        EXPECT_TRUE(c.world.finished.empty());
    }
}

// The world refuses the request, yet the click still answers ERR_OK. The request for level 4 is
// recorded and one finish with false follows. TakeExit then works on exit object numbers directly.
TEST(LevelExitTest, ARefusedRequestEndsTheGame) {
    ExitsCase c;
    c.world.refuse = true;
    EXPECT_EQ(c.Click(100, 100), ERR_OK);
    EXPECT_EQ(c.world.requests, (std::vector<i32>{4}));
    EXPECT_EQ(c.world.finished, (std::vector<bool>{false}));
    EXPECT_EQ(c.level->TakeExit(1), ERR_OK);
    EXPECT_EQ(c.level->TakeExit(3), ERR_FAIL) << "no exit pair names object 3";
}

// --- Ambient sounds ---

TEST(LevelAmbientTest, DelaysAreDrawnInRangeAndEqualDelaysPlayOnceUntilReset) {
    LevelFixture f;
    // Audio must be installed, or no ambient sound has anywhere to play.
    ASSERT_NE(InstallPulledAudio(f.world), nullptr);
    LevelPart part;
    part.m_aRecords.resize(1);
    part.m_aRecords[0].m_aAmbient[0] = {30.0f, 90.0f, 2, 0};
    part.m_aRecords[0].m_aAmbient[1] = {10.0f, 10.0f, 3, 1};
    ASSERT_EQ(f.Build({Object(0, 0)}, part), ERR_OK);
    LevelRecord* r = f.level->CurrentRecord();
    // Twenty fresh starts draw twenty delays for entry 0; each must fall in [30, 90), while entry
    // 1 always gets exactly 10.
    for (u32 start = 0; start < 20; ++start) {
        f.level->StartRecord(3);
        EXPECT_GE(r->m_aAmbientTimers[0].m_fDelay, 30.0f);
        EXPECT_LT(r->m_aAmbientTimers[0].m_fDelay, 90.0f);
        EXPECT_EQ(r->m_aAmbientTimers[1].m_fDelay, 10.0f);
    }
    // The looping entry fires on the 11th frame (elapsed 11 > 10) and stays played.
    for (u32 frame = 0; frame < 10; ++frame) f.level->UpdateAmbientSounds();
    EXPECT_EQ(r->m_aAmbientTimers[1].m_bPlayed, 0);
    f.level->UpdateAmbientSounds();
    EXPECT_EQ(r->m_aAmbientTimers[1].m_bPlayed, 1);
    for (u32 frame = 0; frame < 200; ++frame) f.level->UpdateAmbientSounds();
    EXPECT_EQ(r->m_aAmbientTimers[1].m_fElapsed, 0.0f);
    EXPECT_EQ(r->m_aAmbientTimers[0].m_bPlayed, 0) << "a ranged, non-looping entry re-arms itself";
    EXPECT_LT(r->m_aAmbientTimers[0].m_fElapsed, 90.0f);
    f.level->ResetAmbientSounds();
    EXPECT_EQ(r->m_aAmbientTimers[1].m_bPlayed, 0);
    EXPECT_EQ(r->m_aAmbientTimers[1].m_fDelay, 0.0f);
    // A non-looping entry with equal delays stays played through a reset.
    r->m_data.m_aAmbient[0] = {5.0f, 5.0f, 2, 0};
    r->m_aAmbientTimers[0].m_fElapsed = 0.0f;
    r->m_aAmbientTimers[0].m_fDelay = 5.0f;
    for (u32 frame = 0; frame < 6; ++frame) f.level->UpdateAmbientSounds();
    EXPECT_EQ(r->m_aAmbientTimers[0].m_bPlayed, 1);
    f.level->ResetAmbientSounds();
    EXPECT_EQ(r->m_aAmbientTimers[0].m_bPlayed, 1);
}

TEST(LevelAmbientTest, TheSameSeedDrawsTheSameDelaysAndBonusModeRunsNoTimer) {
    // Each call builds a new fixture, so two story runs compare draws made from the same starting
    // seed. A story run has elapsed 1 after one update, while in bonus mode the timer stays at 0.
    auto delays = [](u32 playMode) {
        LevelFixture f;
        InstallPulledAudio(f.world);
        f.data->m_nPlayMode = playMode;
        LevelPart part;
        part.m_aRecords.resize(1);
        part.m_aRecords[0].m_aAmbient[0] = {0.0f, 1000.0f, 1, 0};
        EXPECT_EQ(f.Build({Object(0, 0)}, part), ERR_OK);
        f.level->StartRecord(14);
        f.level->UpdateAmbientSounds();
        const LevelAmbientProgress& a = f.level->CurrentRecord()->m_aAmbientTimers[0];
        return std::vector<f32>{a.m_fDelay, a.m_fElapsed};
    };
    EXPECT_EQ(delays(PLAY_MODE_STORY), delays(PLAY_MODE_STORY));
    EXPECT_EQ(delays(PLAY_MODE_STORY)[1], 1.0f);
    EXPECT_EQ(delays(PLAY_MODE_BONUS)[1], 0.0f);
}

// --- Stars ---

// A hint that counts the hints it is given.
class CountingHint : public CHint {
public:
    using CHint::CHint;
    // Adds up every count it is given, so a test can read how many hints a caught star gave.
    void AddHints(u16 count) override { added += count; }
    u32 added = 0;
};

struct StarsCase : LevelFixture {
    // The corner distance is half the star's diagonal: 16 * 1.414 = 22.63 for the default size. It
    // is both the star's reach in any rotation and the radius a click may be off the centre.
    explicit StarsCase(u32 stars, f32 halfSize = 16.0f) {
        world.m_pStars = std::make_unique<CStars>(ctx);
        world.m_pStars->m_fHalfSize = halfSize;
        world.m_pStars->m_fCornerDistance = halfSize * std::sqrt(2.0f);
        world.m_pHint = std::make_unique<CountingHint>(ctx);
        world.m_pHint->m_nCount = 0;
        world.m_pHint->m_nMaxCount = 9;
        world.m_pHint->m_nMinStar = 8;
        LevelPart part;
        part.m_aRecords.resize(1);
        EXPECT_EQ(Build({Object(0, 0), Object(5, 5)}, part), ERR_OK);
        // The fixture's own star table is replaced by `stars` blank records.
        level->m_aStars.assign(stars, StarRecord{});
        level->paused = false;
    }
};

// With no star nothing becomes active. One star becomes active as unlocked and fading in, and a
// later call leaves it untouched. With three stars, thirty calls never pick the same star twice in
// a row and always give an angle in [0, 2π).
TEST(LevelStarTest, ShowNextStarWithNoneOneOrThreeStars) {
    {
        SCOPED_TRACE("no star");
        StarsCase c(0);
        c.level->ShowNextStar();
        EXPECT_EQ(c.level->m_nActiveStar, LEVEL_NO_ACTIVE_STAR);
    }
    {
        SCOPED_TRACE("one star");
        StarsCase c(1);
        c.level->ShowNextStar();
        EXPECT_EQ(c.level->m_nActiveStar, 0);
        EXPECT_EQ(c.level->m_aStars[0].m_nFlags, OBJECT_UNLOCKED | OBJECT_FADING_IN);
        c.level->m_aStars[0].m_nFlags = OBJECT_VISIBLE;
        c.level->ShowNextStar();
        EXPECT_EQ(c.level->m_aStars[0].m_nFlags, OBJECT_VISIBLE) << "the active star stays as it is";
    }
    {
        SCOPED_TRACE("three stars");
        StarsCase c(3);
        u16 previous = LEVEL_NO_ACTIVE_STAR;
        for (u32 i = 0; i < 30; ++i) {
            c.level->ShowNextStar();
            EXPECT_LT(c.level->m_nActiveStar, 3);
            EXPECT_NE(c.level->m_nActiveStar, previous);
            EXPECT_GE(c.level->m_fStarAngle, 0.0f);
            EXPECT_LT(c.level->m_fStarAngle, 6.2831855f);
            previous = c.level->m_nActiveStar;
        }
    }
}

// Each star lies at least one half size (16) inside the 1024 x 768 area, so its square stays
// inside. Every pair is at least 2 * 22.63 = 45.25 apart, twice the corner distance, so two
// rotated stars never overlap.
TEST(LevelStarTest, PlacementStaysInsideTheAreaSpacedAndEndsInATinyArea) {
    {
        StarsCase c(3);
        c.level->PlaceStars();
        for (const StarRecord& s : c.level->m_aStars) {
            EXPECT_GE(s.m_fX, 16.0f);
            EXPECT_LE(s.m_fX, 1024.0f - 16.0f);
            EXPECT_GE(s.m_fY, 16.0f);
            EXPECT_LE(s.m_fY, 768.0f - 16.0f);
            EXPECT_EQ(s.m_nFlags, OBJECT_UNLOCKED | OBJECT_VISIBLE);
            EXPECT_EQ(s.m_nObject, 0u) << "the object PickObject answers";
        }
        for (u32 a = 0; a < 3; ++a) {
            for (u32 b = a + 1; b < 3; ++b) {
                const StarRecord& p = c.level->m_aStars[a];
                const StarRecord& q = c.level->m_aStars[b];
                EXPECT_GE(std::hypot(p.m_fX - q.m_fX, p.m_fY - q.m_fY), 2.0f * 16.0f * std::sqrt(2.0f));
            }
        }
    }
    {
        // Stars nearly as large as the background: no spacing can hold.
        StarsCase c(3, 500.0f);
        // A half size of 500 leaves no room for spacing at all. Placement still ends, and the last
        // star is flagged like the rest.
        c.level->PlaceStars();
        EXPECT_EQ(c.level->m_aStars[2].m_nFlags, OBJECT_UNLOCKED | OBJECT_VISIBLE);
    }
}

// 40 stars of half size 4 give the extremes. In the wide row 724 is 1024 less the 300 menubar and
// 700 is 768 less the 68 strip. In the high row both the top (304) and the bottom (464) limits
// move in by 300. A tolerance of 0.01 covers float rounding.
TEST(LevelStarTest, WhenTheWholeSceneShowsTheStarsKeepOffTheToolbar) {
    // The scene fills the 1024 x 768 screen; stars of half size 4 keep 4 from the background's edges.
    // A 300 wide menubar: ax = (724 / 1024) / (700 / 768), fit 700 / 768, each side moves by
    // (1 - ax) x 1024 / fit = 251.98. A 300 high strip: ax is 1, so only y moves, by 300.
    const struct {
        const char* label;
        bool toolbar;
        f32 menubar, strip;
        f32 x0, x1, y0, y1;
    } rows[] = {
        {"no toolbar", false, 0.0f, 0.0f, 4.0f, 1020.0f, 4.0f, 764.0f},
        {"a wide menubar", true, 300.0f, 68.0f, 4.0f + 251.98f, 1020.0f - 251.98f, 4.0f, 764.0f},
        {"a high strip", true, 0.0f, 300.0f, 4.0f, 1020.0f, 304.0f, 464.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        StarsCase c(40, 4.0f);
        c.data->m_fDefaultZoomRatio = 1.0f;
        if (row.toolbar) {
            c.world.m_pToolbar = std::make_unique<CToolbar>(c.ctx);
            c.world.m_pToolbar->m_fMenubarWidth = row.menubar;
            c.world.m_pToolbar->m_nMode = TOOLBAR_MODE_SIMPLE_TEXTS;
            c.world.m_pToolbar->m_aModes[TOOLBAR_MODE_SIMPLE_TEXTS].m_fHeight = row.strip;
        }
        c.level->PlaceStars();
        f32 low[2] = {1e9f, 1e9f}, high[2] = {-1e9f, -1e9f};
        for (const StarRecord& s : c.level->m_aStars) {
            low[0] = std::min(low[0], s.m_fX);
            low[1] = std::min(low[1], s.m_fY);
            high[0] = std::max(high[0], s.m_fX);
            high[1] = std::max(high[1], s.m_fY);
        }
        EXPECT_GE(low[0], row.x0 - 0.01f);
        EXPECT_LE(high[0], row.x1 + 0.01f);
        EXPECT_GE(low[1], row.y0 - 0.01f);
        EXPECT_LE(high[1], row.y1 + 0.01f);
        // The toolbar is dropped at the end of each row, as SightCase's destructor also does.
        c.world.m_pToolbar.reset();
    }
}

// The hall's screen: 1024 x 768 with a menubar 64 wide and a strip 45 high
// in the simple mode, 90 with pictures; the record starts in the simple mode
// and its finding mode takes the pictures' one. Stars of half size 24.
struct SightCase : StarsCase {
    // A star's reach must stay right of x 64 and above y 768 - 90 = 678, the tall strip, even
    // while stars are placed under the 45-high strip.
    static constexpr f32 kMenubar = 64.0f;
    static constexpr f32 kTallStrip = 90.0f;
    CToolbar* toolbar = nullptr;
    // Three stars of half size 24, so the corner distance is 33.94; at a view scale of 1 a star's
    // centre must be at least 64 + 33.94 = 97.94 from the left.
    SightCase(f32 width, f32 height) : StarsCase(3, 24.0f) {
        level->m_fBackgroundWidth = width;
        level->m_fBackgroundHeight = height;
        world.m_pToolbar = std::make_unique<CToolbar>(ctx);
        toolbar = world.m_pToolbar.get();
        toolbar->m_fMenubarWidth = kMenubar;
        toolbar->m_aModes[TOOLBAR_MODE_SIMPLE_TEXTS].m_fHeight = 45.0f;
        toolbar->m_aModes[TOOLBAR_MODE_IMAGES_AND_TEXTS].m_fHeight = kTallStrip;
        toolbar->m_nMode = TOOLBAR_MODE_SIMPLE_TEXTS;
        world.m_nCurrentLevel = 0;
        world.m_nGameState = GameState::GAME_STATE_PLAYING;
    }
    // The toolbar is dropped before the base fixture; copying is deleted.
    ~SightCase() { world.m_pToolbar.reset(); }
    SightCase(const SightCase&) = delete;
    SightCase& operator=(const SightCase&) = delete;

    // Each star wholly on the play area, whatever its angle, at the view the
    // level draws with now, and a click at its middle misses the toolbar and
    // catches it.
    void ExpectStarsInSight(const std::string& view) {
        const f32* m = data->m_mLevelView;
        const f32 reach = world.m_pStars->m_fCornerDistance * m[0];
        for (u16 i = 0; i < level->m_aStars.size(); ++i) {
            StarRecord& star = level->m_aStars[i];
            CVector3 at;
            math.Vec3TransformXYZ(&at, star.m_fX, star.m_fY, 0.0f, m);
            SCOPED_TRACE(view + ", star " + std::to_string(i) + " on the screen at " + std::to_string(at.x) + ", " +
                         std::to_string(at.y));
            EXPECT_GE(at.x - reach, kMenubar - 0.01f);
            EXPECT_LE(at.x + reach, 1024.0f + 0.01f);
            EXPECT_GE(at.y - reach, -0.01f);
            EXPECT_LE(at.y + reach, 768.0f - kTallStrip + 0.01f);
            EXPECT_EQ(toolbar->TestPoint(at.x, at.y), ERR_FAIL) << "the toolbar takes the click";
            // A copy of the star is kept because collecting it changes its flags, and it is put
            // back so the next view sees the placement unchanged.
            const StarRecord kept = star;
            star.m_nFlags = OBJECT_UNLOCKED | OBJECT_VISIBLE;
            level->m_nActiveStar = i;
            EXPECT_EQ(level->TryCollectStar(at.x, at.y, static_cast<i32>(star.m_nObject)), ERR_OK);
            star = kept;
        }
    }
};

// For each row, sixty seeds each place three stars with the simple strip up and then switch to the
// picture strip. A "scrolls" row checks the view at its four corners, while any other row checks
// only the view it holds.
TEST(LevelStarTest, EveryStarIsWhollyInSightAndCaughtByAClickAtEveryZoom) {
    // "scrolls": the record's whole-scene zoom, where the player may scroll to
    // either end (the hall: 42 pixels of its bottom under the picture strip
    // while the view shows its top); otherwise the view zoomed in stays.
    const struct {
        const char* label;
        f32 width, height;
        f32 zoomLimit;
        u32 viewLock;
        f32 zoom, x, y;  // the view a player zoomed in holds; zoom 0 for the record's own
        bool scrolls;
    } rows[] = {
        {"the hall at the whole-scene zoom", 1024.0f, 768.0f, 2.0f, 0, 0.0f, 0.0f, 0.0f, true},
        {"a wide scene at the whole-scene zoom", 1600.0f, 768.0f, 2.0f, 0, 0.0f, 0.0f, 0.0f, true},
        {"a tall scene at the whole-scene zoom", 1024.0f, 1100.0f, 2.0f, 0, 0.0f, 0.0f, 0.0f, true},
        {"a zoom limit of 1.0", 1024.0f, 768.0f, 1.0f, 0, 0.0f, 0.0f, 0.0f, true},
        {"a locked view", 1024.0f, 768.0f, 2.0f, 1, 0.0f, 0.0f, 0.0f, true},
        {"a view locked at its zoom limit", 1024.0f, 768.0f, 1.5f, 2, 0.0f, 0.0f, 0.0f, false},
        {"zoomed in to 2.0", 1024.0f, 768.0f, 2.0f, 0, 2.0f, -500.0f, -300.0f, false},
        {"zoomed in to 1.3 at an edge", 1024.0f, 768.0f, 2.0f, 0, 1.3f, 64.0f, 0.0f, false},
    };
    // Targets far beyond any scene, used to push the view to its ends.
    constexpr f32 kFar = 65535.0f;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        for (u32 seed = 1; seed <= 60; ++seed) {
            SCOPED_TRACE("seed " + std::to_string(seed));
            SightCase c(row.width, row.height);
            c.data->m_fDefaultZoomRatio = row.zoomLimit;
            c.level->CurrentRecord()->m_data.m_nViewLock = row.viewLock;
            // The record's own view comes first; a row with a zoom then overrides zoom and target
            // as a player would.
            c.world.InitLevelView();
            if (row.zoom > 0.0f) {
                c.world.m_fViewZoom = row.zoom;
                c.world.m_vViewTarget[0] = row.x;
                c.world.m_vViewTarget[1] = row.y;
            }
            // Each seed gives its own placement, and the trace names the seed of any failure.
            RandomSeed(c.ctx, seed);
            c.level->PlaceStars();
            // The finding mode's picture strip, then the views the player sees.
            c.toolbar->m_nMode = TOOLBAR_MODE_IMAGES_AND_TEXTS;
            if (!row.scrolls) {
                c.world.UpdateViewMove(c.world.m_vViewTarget, false, &c.world.m_fViewZoom, 0.0f, false, nullptr,
                                       false);
                c.world.UpdateViewMatrices();
                c.ExpectStarsInSight("the view as it is");
                continue;
            }
            // Back to the record's own view before scrolling, so the zoom under test is the
            // whole-scene one.
            c.world.InitLevelView();
            for (const f32 x : {-kFar, kFar}) {
                for (const f32 y : {-kFar, kFar}) {
                    c.world.m_vViewTarget[0] = x;
                    c.world.m_vViewTarget[1] = y;
                    c.world.UpdateViewMove(c.world.m_vViewTarget, false, &c.world.m_fViewZoom, 0.0f, false,
                                           nullptr, false);
                    c.world.UpdateViewMatrices();
                    c.ExpectStarsInSight(std::string("the view scrolled to its ") + (x < 0.0f ? "right" : "left") +
                                         (y < 0.0f ? " bottom" : " top"));
                }
            }
        }
    }
}

// Star 1 sits at (100, 100) with half size 16, so its corner distance is 22.63. x 110 is 10 off
// and is caught, while x 130 is 30 off and misses. In the timed mode a catch adds 5 * 30 = 150
// frames to the timer and no hint.
TEST(LevelStarTest, ACaughtStarGivesAHintOrTimerSeconds) {
    const struct {
        const char* label;
        f32 x;
        bool timed;
        Result result;
        u16 hints;
        bool collected;
    } rows[] = {
        {"within the corner distance", 110.0f, false, ERR_OK, 1, true},
        {"beyond the corner distance", 130.0f, false, ERR_FAIL, 0, false},
        {"in the timed mode", 100.0f, true, ERR_OK, 0, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        StarsCase c(3);
        c.level->m_aStars[1] = StarRecord{100.0f, 100.0f, 0.0f, OBJECT_UNLOCKED | OBJECT_VISIBLE, 1.0f, 1};
        c.level->m_nActiveStar = 1;
        if (row.timed) {
            c.world.m_pTimer = std::make_unique<ScreenLayeredTimer>(c.ctx, 0);
            c.world.m_pTimer->m_nState = TIMER_SHOWN;
        }
        const f32 framesBefore = row.timed ? c.world.m_pTimer->m_fFramesLeft : 0.0f;
        // The object under the click must be the star's own (1); object 0 fails even at the exact
        // spot.
        EXPECT_EQ(c.level->TryCollectStar(row.x, 100.0f, 0), ERR_FAIL) << "another object";
        EXPECT_EQ(c.level->TryCollectStar(row.x, 100.0f, 1), row.result);
        EXPECT_EQ(static_cast<CountingHint*>(c.world.m_pHint.get())->added, row.hints);
        EXPECT_EQ((c.level->m_aStars[1].m_nFlags & OBJECT_TOOLTIP_UNLOCKED) != 0, row.collected);
        if (row.timed) {
            EXPECT_EQ(c.world.m_pTimer->m_fFramesLeft - framesBefore, 5.0f * 30.0f);
        }
        if (row.collected) {
            // A caught star hands on to the next one, so the active index leaves 1.
            EXPECT_NE(c.level->m_nActiveStar, 1) << "the next star shows";
        }
        c.world.m_pTimer.reset();
    }
}

// STARS_COUNT_PER_LEVEL decides the star count: absent or -1 gives 0, and 70000 is cut to 256.
TEST(LevelStarTest, TheStarCountParameterIsClamped) {
    const struct {
        const char* label;
        std::string ini;
        u32 stars;
    } rows[] = {
        {"absent", "", 0},
        {"negative", "[STARS]\nSTARS_COUNT_PER_LEVEL = -1\n", 0},
        {"three", "[STARS]\nSTARS_COUNT_PER_LEVEL = 3\n", 3},
        {"above the cap", "[STARS]\nSTARS_COUNT_PER_LEVEL = 70000\n", 256},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        LevelFixture f;
        std::string text = row.ini;
        CParameters_Static params(text.data(), static_cast<u32>(text.size()));
        f.ctx->m_pParamsGame = &params;
        LevelPart part;
        part.m_aRecords.resize(1);
        ASSERT_EQ(f.Build({Object(0, 0)}, part), ERR_OK);
        EXPECT_EQ(f.level->GetStarCount(), row.stars);
        // params is a local that dies before f, so the context's pointer to it is cleared first.
        f.ctx->m_pParamsGame = nullptr;
    }
}

// 512 is half the 1024 width and 300 is the given height. The corner (16, 16) lands at 512 + 16 *
// 3 * 0.5 = 536 and 300 + 24 = 324, and (-16, 16) mirrors it to 488. The sprite is drawn fully
// white.
TEST(LevelStarTest, TheEndPanelStarSitsAtTheScreensMiddleThreeTimesItsSize) {
    // A star of half size 16 at screen ratio 0.5: its centre at (512, 300), its corner 24 further.
    StarsCase c(3);
    c.data->m_fScreenRatio = 0.5f;
    C3DObject* sprite = c.world.m_p3DEngine->CreateObject(0x28010, 0x20C29);
    ASSERT_NE(sprite, nullptr);
    c.world.m_pStars->m_pSprite = sprite;
    c.level->DrawEndPanelStar(300.0f);
    const struct {
        f32 x, y;
        f32 shownX, shownY;
    } points[] = {{0.0f, 0.0f, 512.0f, 300.0f}, {16.0f, 16.0f, 536.0f, 324.0f}, {-16.0f, 16.0f, 488.0f, 324.0f}};
    for (const auto& p : points) {
        CVector3 shown;
        c.math.Vec3TransformXYZ(&shown, p.x, p.y, 0.0f, sprite->m_pMatrix);
        EXPECT_FLOAT_EQ(shown.x, p.shownX) << "from " << p.x << " " << p.y;
        EXPECT_FLOAT_EQ(shown.y, p.shownY) << "from " << p.x << " " << p.y;
    }
    EXPECT_EQ(sprite->m_nColor, 0xFFFFFFFFu);
    // The sprite is detached from the stars before it is destroyed, so they hold no pointer to a
    // freed object.
    c.world.m_pStars->m_pSprite = nullptr;
    c.world.m_p3DEngine->DestroyObject(sprite);
}

// --- Help pages ---

TEST(LevelHelpTest, PagingSkipsPagesBothWaysAndFailsPastEitherEnd) {
    const struct {
        const char* label;
        u32 first, last;
        std::set<u32> skipped;
        u32 from;
        bool next;
        Result result;
        i32 reached;
    } rows[] = {
        {"next over two skipped pages", 39, 47, {41, 42}, 40, true, ERR_OK, 43},
        {"previous over two skipped pages", 39, 47, {41, 42}, 43, false, ERR_OK, 40},
        {"next past the last", 39, 47, {}, 47, true, ERR_FAIL, 48},
        {"next onto a skipped last page", 39, 47, {47}, 46, true, ERR_FAIL, 48},
        {"previous past the first", 39, 47, {}, 39, false, ERR_FAIL, 38},
        {"previous below a first page of 0", 0, 3, {}, 0, false, ERR_FAIL, -1},
        {"previous onto a skipped first page 0", 0, 3, {0}, 1, false, ERR_FAIL, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        LevelFixture f;
        LevelPart part;
        part.m_aRecords.resize(1);
        ASSERT_EQ(f.Build({Object(0, 0)}, part), ERR_OK);
        f.level->firstPage = row.first;
        f.level->lastPage = row.last;
        f.level->skipped = row.skipped;
        f.data->m_nHelpPage = row.from;
        const bool can = row.next ? f.level->CanShowNextHelpPage() : f.level->CanShowPreviousHelpPage();
        EXPECT_EQ(can, row.result == ERR_OK);
        EXPECT_EQ(row.next ? f.level->ShowNextHelpPage() : f.level->ShowPreviousHelpPage(), row.result);
        EXPECT_EQ(static_cast<i32>(f.data->m_nHelpPage), row.reached);
        EXPECT_EQ(f.level->shownPages.size(), row.result == ERR_OK ? 1u : 0u) << "only a page inside is shown";
    }
}

// After the first page 0, previous fails and the page wraps below zero. Next then brings it back
// to 0, so page 0 is shown twice.
TEST(LevelHelpTest, AWalkBelowPageZeroComesBack) {
    LevelFixture f;
    LevelPart part;
    part.m_aRecords.resize(1);
    ASSERT_EQ(f.Build({Object(0, 0)}, part), ERR_OK);
    f.level->lastPage = 2;
    f.level->ShowFirstHelpPage(0, 0);
    EXPECT_EQ(f.level->ShowPreviousHelpPage(), ERR_FAIL);
    EXPECT_TRUE(f.level->CanShowNextHelpPage());
    EXPECT_EQ(f.level->ShowNextHelpPage(), ERR_OK);
    EXPECT_EQ(f.level->shownPages, (std::vector<u32>{0, 0}));
}

// The arguments of one BuildText call, kept so a test can check text, place, flags, colour and
// scale.
struct PanelText {
    std::u16string text;
    f32 x, y;
    u32 flags, colour;
    f32 sx, sy;
};

// A level of one record over one object.
Result BuildOneRecordLevel(LevelFixture& f) {
    LevelPart part;
    part.m_aRecords.resize(1);
    return f.Build({Object(0, 0)}, part);
}

// A font that only notes what it is asked to draw.
class CNotingFont : public CVaskFont {
public:
    using CVaskFont::CVaskFont;
    // Notes the call and zeroes the first three output values. It returns out without moving it,
    // so nothing is really built.
    f32* BuildText(f32* out, const char16_t* text, f32 x, f32 y, f32, u32 flags, u32 colour, f32 sx, f32 sy,
                   const f32*, const void*, u32) override {
        m_Draws.push_back({text, x, y, flags, colour, sx, sy});
        out[0] = out[1] = out[2] = 0.0f;
        return out;
    }
    std::vector<PanelText> m_Draws;
};

// Text before the first '|' is drawn at 115.2 (0.15 of 768) and the rest at 384 (half of 768),
// with each further '|' turned into a line break. A text without '|' gives one draw, and an empty
// title is still drawn. Colour and scale come from the style given to both the world and the
// popup.
TEST(LevelEndPanelTest, TheTutoTextsFirstLineSitsHighAndTheRestLow) {
    // The screen is 1024 x 768: the first part at 115.2, the rest at 384, both centred on x 512.
    const struct {
        const char* label;
        const char16_t* text;
        std::vector<std::pair<std::u16string, f32>> drawn;
    } rows[] = {
        {"a title and two lines", u"Well done|All found|Next scene",
         {{u"Well done", 115.2f}, {u"All found\nNext scene", 384.0f}}},
        {"a title alone", u"Well done", {{u"Well done", 115.2f}}},
        {"an empty title before the rest", u"|All found", {{u"", 115.2f}, {u"All found", 384.0f}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        LevelFixture f;
        ASSERT_EQ(BuildOneRecordLevel(f), ERR_OK);
        f.world.m_GameTextStyle = {20.0f, 22.0f, 0xFF405060u};
        CNotingFont font(f.ctx);
        // The font is a local that dies before f, so the world's pointer to it is cleared at the
        // end of each row.
        f.world.m_pFont = &font;
        f.world.m_pPopupTuto = std::make_unique<CPopupText>(f.ctx, u"tuto");
        ASSERT_EQ(f.world.m_pPopupTuto->Create(f.world.m_GameTextStyle), ERR_OK);
        // The popup holds text id 3 with the row's text, which DrawEndPanelTexts splits.
        f.world.m_pPopupTuto->SetText(3, row.text);
        f.level->DrawEndPanelTexts();
        ASSERT_EQ(font.m_Draws.size(), row.drawn.size());
        for (size_t i = 0; i < row.drawn.size(); ++i) {
            const PanelText& d = font.m_Draws[i];
            EXPECT_EQ(ToUtf8(d.text.c_str()), ToUtf8(row.drawn[i].first.c_str())) << "part " << i;
            EXPECT_FLOAT_EQ(d.y, row.drawn[i].second) << "part " << i;
            EXPECT_FLOAT_EQ(d.x, 512.0f);
            EXPECT_EQ(d.flags, TEXT_CENTER_X | TEXT_CENTER_Y);
            EXPECT_EQ(d.colour, 0xFF405060u);
            EXPECT_EQ(d.sx, 20.0f);
            EXPECT_EQ(d.sy, 22.0f);
        }
        // Release comes before reset, as in the next test, so the popup is let go before it is
        // destroyed.
        f.world.m_pPopupTuto->Release();
        f.world.m_pPopupTuto.reset();
        f.world.m_pFont = nullptr;
    }
}

// With no tuto popup, a font is present and nothing is drawn. With a popup and no font the call
// must simply return.
TEST(LevelEndPanelTest, WithoutThePopupOrTheFontNoTextIsDrawn) {
    LevelFixture f;
    ASSERT_EQ(BuildOneRecordLevel(f), ERR_OK);
    CNotingFont font(f.ctx);
    f.world.m_pFont = &font;
    f.level->DrawEndPanelTexts();
    EXPECT_TRUE(font.m_Draws.empty()) << "no popup";
    f.world.m_pFont = nullptr;
    f.world.m_pPopupTuto = std::make_unique<CPopupText>(f.ctx, u"tuto");
    ASSERT_EQ(f.world.m_pPopupTuto->Create(f.world.m_GameTextStyle), ERR_OK);
    f.world.m_pPopupTuto->SetText(3, u"Well done");
    f.level->DrawEndPanelTexts();  // no font: nothing to draw with, and no fault
    f.world.m_pPopupTuto->Release();
    f.world.m_pPopupTuto.reset();
}

}  // namespace levelbasetest
