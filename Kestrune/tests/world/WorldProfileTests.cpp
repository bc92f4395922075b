// The world's profiles over small screens that write one mark each: a saved
// profile loads back to the same world and record; a file for other data, a
// damaged file or a cut one is refused without half-loading the record, and
// a game state that fails leaves play mode 2; the play clock, the best time,
// clearing a slot, the blank profile and saves that fail part-way.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Kestrune/game/GameLog.h"
#include "Kestrune/overlay/Hint.h"
#include "Kestrune/overlay/PopupText.h"
#include "Kestrune/overlay/Toolbar.h"
#include "Kestrune/screens/ScreenLayeredTimer.h"
#include "Kestrune/world/KestruneWorld.h"
#include "KestruneFormats/ProfileFile.h"
#include "StreamBytes.h"
#include "TestScreens.h"
#include "VaskUtils/RawFile.h"
#include "VaskUtils/UtilsString.h"

namespace {

// The fixture's level and close-up counts. The profile header stores both, and the load refuses
// any other count.
constexpr u32 kLevels = 2;
constexpr u32 kTooltips = 2;

// A screen whose state and progress are one u32 each.
class MarkScreen : public screentest::TestScreen {
public:
    // Each screen takes its record count. Levels get 3, the count the restore-record range checks
    // are measured against.
    MarkScreen(WorldContext* ctx, u32 index, u32 records) : TestScreen(ctx, index) { m_nRecordCount = records; }
    // failSave 1 fails before anything is written, and so does 2 for the progress. Otherwise a
    // failed write of the mark also fails.
    Result SaveState(CStream* s) override { return failSave == 1 || !s->WriteU32(state) ? ERR_FAIL : ERR_OK; }
    Result SaveProgress(CStream* s) override { return failSave == 2 || !s->WriteU32(progress) ? ERR_FAIL : ERR_OK; }
    // Each load reads exactly one u32 and fails when the stream runs out, which is how a cut file
    // makes a screen's load fail.
    Result LoadState(CStream* s, u32) override { return s->ReadU32(&state) ? ERR_OK : ERR_FAIL; }
    Result LoadProgress(CStream* s, u32) override { return s->ReadU32(&progress) ? ERR_OK : ERR_FAIL; }
    u32 state = 0;
    u32 progress = 0;
    int failSave = 0;  // 1: the state, 2: the progress
};

using vasktest::ReadStream;

// A disk that fills up after `limit` bytes.
class FullDisk : public CStream {
public:
    // A write-only stream that accepts writes until limit bytes are used.
    explicit FullDisk(u32 limit) : CStream(STREAM_WRITE), m_nLeft(limit) {}
    Result Open() override { return ERR_OK; }
    Result Close() override { return ERR_OK; }
    bool Write(const void*, u32 elementSize, u32 count) override {
        const u32 size = elementSize * count;
        // A write larger than what is left is refused whole and uses nothing, so the first write
        // that crosses the limit is the one that fails.
        if (size > m_nLeft) return false;
        m_nLeft -= size;
        return true;
    }

private:
    u32 m_nLeft;
};

// Points at the live fixture's lines, so log lines land in that fixture. Only one fixture can be
// live at a time.
std::vector<std::u16string>* g_pLines = nullptr;
void NoteLine(const char16_t* line, void*) {
    if (g_pLines) g_pLines->push_back(line);
}

// A world built by hand around MarkScreens: two levels with three records each and two close-ups
// with one. Level times are owned by the world, popups, hint, toolbar and timer are set up, and
// the game log is captured into lines.
struct ProfileFixture {
    CKestruneWorld world;
    WorldContext* ctx;
    GameData* data;
    std::vector<MarkScreen*> levels, tooltips;
    std::vector<std::u16string> lines;

    ProfileFixture() : ctx(world.m_pContext), data(world.GetGameData()) {
        // A frame ratio of 1, so one play-clock step adds one frame.
        ctx->m_fFrameRatio = 1.0;
        StringCopy(world.m_szAppName, u"Kestrune");
        std::strcpy(world.m_szAppNameA, "Kestrune");
        world.m_nLevelCount = kLevels;
        world.m_nTooltipCount = kTooltips;
        // The element and param counts the header stores; the other-data test changes them to 41
        // and 0.
        data->m_nElementCount = 40;
        data->m_nParamCount = 50;
        data->m_nPlayMode = PLAY_MODE_STORY;
        for (u32 i = 0; i < kLevels; ++i) {
            auto s = std::make_unique<MarkScreen>(ctx, i, 3);
            levels.push_back(s.get());
            world.m_ppLevels.push_back(std::move(s));
        }
        for (u32 i = 0; i < kTooltips; ++i) {
            auto s = std::make_unique<MarkScreen>(ctx, i, 1);
            tooltips.push_back(s.get());
            world.m_ppTooltips.push_back(std::move(s));
        }
        for (u32 slot = 0; slot < PROFILE_COUNT; ++slot) {
            // Each slot gets its own level-time array, owned by m_apLevelTimes. The record only
            // points into it, so a copied record shares the array and sees later changes.
            world.m_apLevelTimes[slot].reset(new PlayTime[kLevels]);
            std::fill_n(world.m_apLevelTimes[slot].get(), kLevels, PlayTimeNone());
            ProfileRecord& r = data->m_aProfiles[slot];
            r.m_pLevelTimes = world.m_apLevelTimes[slot].get();
            r.m_tPlayTime = r.m_tBestTime = PlayTimeNone();
        }
        for (auto* p : {&world.m_pPopupObjectif, &world.m_pPopupWaiting, &world.m_pPopupIngame, &world.m_pPopupTuto}) {
            *p = std::make_unique<CPopupText>(ctx, u"popup");
            (*p)->Create({2.0f, 10.0f, 0xFFFFFFFFu});
        }
        world.m_pHint = std::make_unique<CHint>(ctx);
        world.m_pToolbar = std::make_unique<CToolbar>(ctx);
        world.m_pToolbar->m_nMode = TOOLBAR_MODE_SIMPLE_TEXTS;  // as after Init
        world.m_pTimer = std::make_unique<ScreenLayeredTimer>(ctx, 0);
        g_pLines = &lines;
        // NoteLine is installed only after g_pLines is set, so no line is dropped.
        SetGameLogSink(&NoteLine, nullptr);
    }
    // The sink is removed before the pointer is cleared, so no line goes to a fixture that is
    // gone.
    ~ProfileFixture() {
        SetGameLogSink(nullptr, nullptr);
        g_pLines = nullptr;
    }

    // A game in progress: level 1, its record 2, both popups with a text, marks on every screen.
    void SetUpGame(u32 slot) {
        // Values chosen to differ from PlayTimeNone() and from what Scramble sets: play time 1 h 5
        // min 120 frames, help flags 0 and 8, level 1 current and record 2 to restore.
        ProfileRecord& r = data->m_aProfiles[slot];
        r.m_bActive = 1;
        r.m_tPlayTime = {120.0f, 5, 1};
        r.m_tBestTime = {7.0f, 59, 0};
        r.m_nFinishYear = 2023;
        r.m_bFinishDateSet = 1;
        r.m_abHelpSeen[0] = r.m_abHelpSeen[8] = 1;
        r.m_pLevelTimes[0] = {33.0f, 2, 0};
        r.m_pLevelTimes[1] = {44.0f, 0, 0};
        world.m_nCurrentLevel = 1;
        world.m_nRequestedLevel = 0;
        world.m_nRestoreRecord = 2;
        world.m_fMisclickWindow = 2.5f;
        world.m_nMisclickCount = 3;
        world.m_fViewZoom = 1.5f;
        world.m_vViewTarget[0] = 10.0f;
        world.m_vViewTarget[1] = -20.0f;
        world.m_nObjectiveIndex = 6;
        world.m_pPopupWaiting->SetText(4, u"wait");
        world.m_pPopupIngame->SetText(5, u"in game");
        // Levels get 100 and 200 plus their index, close-ups 300 and 400 plus theirs, so a loaded
        // mark shows which screen it came from.
        for (u32 i = 0; i < kLevels; ++i) levels[i]->state = 100 + i, levels[i]->progress = 200 + i;
        for (u32 i = 0; i < kTooltips; ++i) tooltips[i]->state = 300 + i, tooltips[i]->progress = 400 + i;
    }

    // Writes the slot through WriteProfile into bytes. A failed write gives "<failed>", which the
    // round-trip test rules out.
    std::string Save(u32 slot) {
        return vasktest::StreamBytes(
            [&](CStream* s) { return Succeeded(world.WriteProfile(s, &data->m_aProfiles[slot])); });
    }

    // Everything the load may change, set to other values.
    void Scramble() {
        // -1 for the levels and the record, so a load that sets nothing leaves them visibly unset,
        // and a zoom of 9 instead of 1.5.
        world.m_nCurrentLevel = -1;
        world.m_nRequestedLevel = -1;
        world.m_nRestoreRecord = -1;
        world.m_fViewZoom = 9.0f;
        for (auto* s : levels) s->state = s->progress = 0;
        for (auto* s : tooltips) s->state = s->progress = 0;
    }

    // gameState asks for the world's state after the record; force loads it even for an inactive
    // record.
    Result Load(const std::string& bytes, u32 slot, bool gameState = true, bool force = false) {
        ReadStream in(bytes);
        return world.LoadProfile(&in.stream, &data->m_aProfiles[slot], gameState, force);
    }

    // The same name SaveProfile writes for the slot, e.g. profile_full_1.sav for slot 1, under the
    // world's save folder.
    std::filesystem::path SlotFile(u32 slot) {
        std::u16string path;
        char16_t name[32];
        FormatString(name, u"profile_full_%d.sav", static_cast<i32>(slot));
        world.GetSavePath(name, false, &path, world.m_szAppName, world.m_szSaveSubFolder);
        return std::filesystem::path(ToUtf8(path));
    }
};

// Compares all three parts, frames included, with exact equality.
void ExpectSameTime(const PlayTime& a, const PlayTime& b) {
    EXPECT_EQ(a.m_fFrames, b.m_fFrames);
    EXPECT_EQ(a.m_nMinutes, b.m_nMinutes);
    EXPECT_EQ(a.m_nHours, b.m_nHours);
}

// Compares every saved field of the record, the help flags over all HELP_KIND_COUNT, and the first
// levels level times.
void ExpectSameRecord(const ProfileRecord& a, const ProfileRecord& b, u32 levels) {
    EXPECT_EQ(a.m_bActive, b.m_bActive);
    EXPECT_EQ(a.m_bFinished, b.m_bFinished);
    EXPECT_EQ(a.m_nFinishYear, b.m_nFinishYear);
    EXPECT_EQ(a.m_bFinishDateSet, b.m_bFinishDateSet);
    ExpectSameTime(a.m_tPlayTime, b.m_tPlayTime);
    ExpectSameTime(a.m_tBestTime, b.m_tBestTime);
    EXPECT_EQ(std::memcmp(a.m_abHelpSeen, b.m_abHelpSeen, HELP_KIND_COUNT), 0);
    for (u32 i = 0; i < levels; ++i) ExpectSameTime(a.m_pLevelTimes[i], b.m_pLevelTimes[i]);
}

// Offsets of the file for two levels and nine help flags.
constexpr size_t kHelpCountAt = 41;
// The help count is a u32 at 41 and the flags begin at 45. Nine flag bytes and six bytes for each
// of the two levels follow, so the world's part starts at 45 + 9 + 12 = 66, with the current level
// there, the requested level at +4 and the record to restore at +8.
constexpr size_t kWorldAt = 45 + 9 + 2 * 6;

// Writes v low byte first over four bytes already in the file.
void PutU32(std::string* bytes, size_t at, u32 v) {
    for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Saves slot 1, scrambles the world and parts of the record, loads, and expects everything back.
// It then saves again and expects the same bytes.
TEST(WorldProfileTest, ASavedProfileLoadsBackToTheSameRecordAndWorld) {
    ProfileFixture f;
    f.SetUpGame(1);
    f.world.m_pHint->m_nCount = 2;
    const std::string bytes = f.Save(1);
    ASSERT_NE(bytes, "<failed>");
    // The copy would share m_pLevelTimes with the slot, so the times are copied out and the copy
    // is pointed at them; otherwise the changes below would show in both.
    const ProfileRecord saved = f.data->m_aProfiles[1];
    std::vector<PlayTime> savedTimes(saved.m_pLevelTimes, saved.m_pLevelTimes + kLevels);
    ProfileRecord copy = saved;
    copy.m_pLevelTimes = savedTimes.data();

    f.Scramble();
    // Cleared, so the loaded values can only come from the file.
    f.data->m_aProfiles[1].m_tPlayTime = PlayTimeNone();
    f.data->m_aProfiles[1].m_pLevelTimes[0] = PlayTimeNone();
    ASSERT_EQ(f.Load(bytes, 1), ERR_OK);
    ExpectSameRecord(f.data->m_aProfiles[1], copy, kLevels);
    EXPECT_EQ(f.world.m_nCurrentLevel, 1);
    EXPECT_EQ(f.world.m_nRequestedLevel, 0);
    EXPECT_EQ(f.world.m_nRestoreRecord, 2);
    EXPECT_EQ(f.world.m_fViewZoom, 1.5f);
    EXPECT_EQ(f.world.m_vViewTarget[1], -20.0f);
    EXPECT_EQ(f.world.m_nObjectiveIndex, 6);
    EXPECT_EQ(f.levels[1]->state, 101u);
    EXPECT_EQ(f.levels[1]->progress, 201u);
    EXPECT_EQ(f.levels[0]->progress, 0u) << "only the current level's progress is saved";
    EXPECT_EQ(f.tooltips[1]->progress, 401u);
    // The "waiting" text wins over the "ingame" one.
    EXPECT_EQ(f.world.m_pPopupWaiting->m_nStringId, 4);
    // After loading, only the waiting popup holds a text, with string id 4; the in-game one is -1.
    EXPECT_EQ(f.world.m_pPopupIngame->m_nStringId, -1);
    // Restores the in-game text SetUpGame gave, so the second save can match the first byte for
    // byte.
    f.world.m_pPopupIngame->SetText(5, u"in game");
    EXPECT_EQ(f.Save(1), bytes) << "written again, byte for byte";
}

// Changing any header field fails the load, even when forced. The record and the levels stay as
// they were, and exactly one line names the field.
TEST(WorldProfileTest, AProfileForOtherDataIsRefusedBeforeAnythingIsRead) {
    const struct {
        const char* label;
        size_t at;
        u32 value;
        bool u16Field;
        const char16_t* line;
    } rows[] = {
        {"version", 0, 102, true, u"# CKestruneWorld::LoadProfile failed! SAVE profile files version has changed !!!\n"},
        {"levels", 2, 3, false, u"# CKestruneWorld::LoadProfile failed! SAVE profile levels count has changed !!!\n"},
        {"close-ups", 6, 1, false,
         u"# CKestruneWorld::LoadProfile failed! SAVE profile tooltips count has changed !!!\n"},
        {"elements", 10, 41, false,
         u"# CKestruneWorld::LoadProfile failed! SAVE profile element count has changed !!!\n"},
        {"params", 14, 0, false, u"# CKestruneWorld::LoadProfile failed! SAVE profile param count has changed !!!\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        ProfileFixture f;
        f.SetUpGame(0);
        std::string bytes = f.Save(0);
        // The version is a u16 at 0, written low byte first; the four counts are u32 at 2, 6, 10
        // and 14. Each new value differs from the fixture's: 3 levels instead of 2, 1 close-up
        // instead of 2, 41 elements instead of 40 and 0 params instead of 50.
        if (row.u16Field) {
            bytes[row.at] = static_cast<char>(row.value & 0xFF);
            bytes[row.at + 1] = static_cast<char>(row.value >> 8);
        } else {
            PutU32(&bytes, row.at, row.value);
        }
        f.Scramble();
        // The record is set to values the file does not hold, so a partial read would show.
        f.data->m_aProfiles[0].m_bActive = 0;
        f.data->m_aProfiles[0].m_tPlayTime = {1.0f, 1, 1};
        const ProfileRecord before = f.data->m_aProfiles[0];
        // Forced, so the inactive-record rule cannot be what stops the load.
        ASSERT_EQ(f.Load(bytes, 0, true, true), ERR_FAIL);
        ExpectSameRecord(f.data->m_aProfiles[0], before, kLevels);
        EXPECT_EQ(f.world.m_nCurrentLevel, -1);
        EXPECT_EQ(f.levels[1]->state, 0u);
        EXPECT_EQ(f.data->m_nPlayMode, PLAY_MODE_STORY) << "nothing of the world was touched";
        // The first step clears the popups and the objective before its checks.
        EXPECT_EQ(f.world.m_nObjectiveIndex, -1);
        EXPECT_EQ(f.world.m_pPopupWaiting->m_nStringId, -1);
        // Exactly one line, so the check must fail before any other step logs.
        ASSERT_EQ(f.lines.size(), 1u);
        EXPECT_EQ(f.lines[0], row.line);
    }
}

// The reader takes the stored flag count. Past nine it skips the extra flags, below nine it clears
// the flags it does not get, and in both cases the rest of the file still loads.
TEST(WorldProfileTest, HelpFlagCountsOtherThanNine) {
    ProfileFixture f;
    f.SetUpGame(0);
    const std::string nine = f.Save(0);
    // The nine saved flag bytes, taken from offset 45.
    const std::string flags = nine.substr(45, 9);
    // Twelve: three more flags set, which are skipped.
    std::string twelve = nine;
    PutU32(&twelve, kHelpCountAt, 12);
    // The three extra bytes go right after the nine flags, so everything after them moves back by
    // three.
    twelve.insert(54, "\x01\x01\x01");
    // Five: the first five only.
    std::string five = nine;
    PutU32(&five, kHelpCountAt, 5);
    // Removes flags 5 to 8, leaving the first five.
    five.erase(50, 4);
    for (const auto& [label, bytes, kept] :
         {std::tuple{"twelve", twelve, flags}, std::tuple{"five", five, flags.substr(0, 5) + std::string(4, '\0')}}) {
        SCOPED_TRACE(label);
        f.Scramble();
        // All flags are set beforehand, so the zeros expected for five can only come from the
        // load.
        std::fill_n(f.data->m_aProfiles[0].m_abHelpSeen, HELP_KIND_COUNT, u8{1});
        ASSERT_EQ(f.Load(bytes, 0), ERR_OK);
        // For five, flags 5 to 8 read zero; for twelve, the nine saved flags come back.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data->m_aProfiles[0].m_abHelpSeen), 9), kept);
        EXPECT_EQ(f.levels[1]->progress, 201u) << "the game state follows";
    }
}

// Each of these fails the load and leaves play mode none with the level and record unset: a
// current level of 2 with two levels, a requested level far past them, record 3 in a level of
// three records, or a record with current level -1.
TEST(WorldProfileTest, LevelsAndRecordsOutOfRangeAreRefused) {
    const struct {
        const char* label;
        size_t at;
        u32 value;
    } rows[] = {
        {"current level at the level count", kWorldAt, kLevels},
        {"requested level far out", kWorldAt + 4, 0x40000000},
        {"record at the level's record count", kWorldAt + 8, 3},
        {"a record without a current level", kWorldAt, 0xFFFFFFFF},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        ProfileFixture f;
        f.SetUpGame(0);
        std::string bytes = f.Save(0);
        PutU32(&bytes, row.at, row.value);
        f.Scramble();
        ASSERT_EQ(f.Load(bytes, 0), ERR_FAIL);
        EXPECT_EQ(f.world.m_nCurrentLevel, -1);
        EXPECT_EQ(f.world.m_nRestoreRecord, -1);
        EXPECT_EQ(f.data->m_nPlayMode, PLAY_MODE_NONE);
    }
}

TEST(WorldProfileTest, ACutProfileLeavesTheSlotAndACutGameStateStopsPlay) {
    ProfileFixture f;
    f.SetUpGame(0);
    const std::string bytes = f.Save(0);
    ProfileRecord before = f.data->m_aProfiles[0];
    std::vector<PlayTime> times(before.m_pLevelTimes, before.m_pLevelTimes + kLevels);
    before.m_pLevelTimes = times.data();
    before.m_tPlayTime = {9.0f, 9, 9};
    // Every length from 1 up to one byte short of the file fails. Cuts before the world part at 66
    // leave the record and play mode as they were; later cuts stop play with PLAY_MODE_NONE.
    for (size_t length = 1; length < bytes.size(); ++length) {
        SCOPED_TRACE("cut at " + std::to_string(length));
        f.data->m_nPlayMode = PLAY_MODE_STORY;
        // Set again each time, since an earlier cut may have read the record over it.
        f.data->m_aProfiles[0].m_tPlayTime = before.m_tPlayTime;
        ASSERT_EQ(f.Load(bytes.substr(0, length), 0), ERR_FAIL);
        if (length < kWorldAt) {
            ExpectSameRecord(f.data->m_aProfiles[0], before, kLevels);
            EXPECT_EQ(f.data->m_nPlayMode, PLAY_MODE_STORY);
        } else {
            EXPECT_EQ(f.data->m_nPlayMode, PLAY_MODE_NONE) << "nothing is saved over the slot";
        }
    }
}

// An inactive record is read, but the world's state after it is skipped unless the load is forced.
TEST(WorldProfileTest, AnInactiveRecordLoadsNoGameState) {
    ProfileFixture f;
    f.SetUpGame(0);
    f.data->m_aProfiles[0].m_bActive = 0;
    const std::string bytes = f.Save(0);
    f.Scramble();
    ASSERT_EQ(f.Load(bytes, 0), ERR_OK);
    EXPECT_EQ(f.world.m_nCurrentLevel, -1);
    EXPECT_EQ(f.levels[1]->state, 0u);
    EXPECT_EQ(f.data->m_aProfiles[0].m_tPlayTime.m_nMinutes, 5) << "the record is read";
    ASSERT_EQ(f.Load(bytes, 0, true, true), ERR_OK) << "forced";
    EXPECT_EQ(f.world.m_nCurrentLevel, 1);
}

// The clock adds the frame ratio to both the play time and the current level's time. Frames carry
// into a minute only once above 1800, minutes carry at 60, and hours stop at 254 with 59 minutes
// and 1799 frames. E.g. 1799 frames at 59 minutes plus 2 gives 1801: 1 frame, minute 60, thus hour
// 1.
TEST(WorldProfileTest, ThePlayClockCarriesMinutesAtSixtyAndStopsBeforeNoTime) {
    const struct {
        const char* label;
        u32 playMode;
        f64 ratio;
        PlayTime play, level, playAfter, levelAfter;
    } rows[] = {
        {"59 min 1799 frames + 2", PLAY_MODE_STORY, 2.0, {1799.0f, 59, 0}, {0.0f, 0, 0}, {1.0f, 0, 1}, {2.0f, 0, 0}},
        {"exactly 1800 does not carry", PLAY_MODE_STORY, 2.0, {1798.0f, 3, 0}, {1798.0f, 0, 0}, {1800.0f, 3, 0},
         {1800.0f, 0, 0}},
        {"1800 carries with the next frame", PLAY_MODE_STORY, 1.0, {1800.0f, 3, 0}, {1800.0f, 59, 2},
         {1.0f, 4, 0}, {1.0f, 0, 3}},
        {"no time counts as zero", PLAY_MODE_STORY, 1.0, PlayTimeNone(), PlayTimeNone(), {1.0f, 0, 0}, {1.0f, 0, 0}},
        {"hours stop at 254", PLAY_MODE_STORY, 5.0, {1799.0f, 59, 254}, {1799.0f, 59, 253}, {1799.0f, 59, 254},
         {4.0f, 0, 254}},
        {"a huge frame ratio", PLAY_MODE_STORY, 1.0e30, {0.0f, 0, 0}, PlayTimeNone(), {1799.0f, 59, 254},
         {1799.0f, 59, 254}},
        {"bonus play keeps no clock", PLAY_MODE_BONUS, 2.0, {5.0f, 1, 0}, {5.0f, 1, 0}, {5.0f, 1, 0}, {5.0f, 1, 0}},
    };
    // Only slot 2 and level 1 are set, so level 0 still at no time shows that nothing else is
    // touched.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        ProfileFixture f;
        f.data->m_nPlayMode = row.playMode;
        f.ctx->m_fFrameRatio = row.ratio;
        f.world.m_nCurrentLevel = 1;
        ProfileRecord& r = f.data->m_aProfiles[2];
        r.m_tPlayTime = row.play;
        r.m_pLevelTimes[1] = row.level;
        f.world.AccumulatePlayTime(2);
        ExpectSameTime(r.m_tPlayTime, row.playAfter);
        ExpectSameTime(r.m_pLevelTimes[1], row.levelAfter);
        // With the 254 cap, a level time at 1799 frames, 59 min, 253 h plus 5 becomes 4 frames at
        // hour 254, while a huge ratio lands on the cap itself.
        EXPECT_TRUE(IsNoTime(r.m_pLevelTimes[0])) << "only the current level's time";
    }
}

// UpdateBestTime compares hours, then minutes, then frames. It copies the play time over the best
// and returns ERR_OK when the best is none, equal or longer; it keeps a shorter best and returns
// ERR_FAIL.
TEST(WorldProfileTest, TheBestTimeIsReplacedUnlessItIsShorter) {
    const struct {
        const char* label;
        PlayTime play, best;
        Result result;
    } rows[] = {
        {"equal replaces", {10.0f, 5, 1}, {10.0f, 5, 1}, ERR_OK},
        {"no time is replaced", {10.0f, 5, 1}, PlayTimeNone(), ERR_OK},
        {"a shorter best is kept: hours", {0.0f, 0, 2}, {1799.0f, 59, 1}, ERR_FAIL},
        {"a shorter best is kept: minutes", {0.0f, 6, 1}, {1799.0f, 5, 1}, ERR_FAIL},
        {"a shorter best is kept: frames", {11.0f, 5, 1}, {10.0f, 5, 1}, ERR_FAIL},
        {"a longer best is replaced", {9.0f, 5, 1}, {10.0f, 5, 1}, ERR_OK},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        ProfileRecord r{};
        r.m_tPlayTime = row.play;
        r.m_tBestTime = row.best;
        EXPECT_EQ(UpdateBestTime(&r), row.result);
        // E.g. play at 1:05 and 11 frames against a best of 10 frames keeps the best.
        ExpectSameTime(r.m_tBestTime, Succeeded(row.result) ? row.play : row.best);
    }
}

// Saves first so the slot file exists. Clearing then empties that file and resets the record
// except for the best time and finish date.
TEST(WorldProfileTest, ClearingASlotKeepsItsBestTimeAndFinishDate) {
    ProfileFixture f;
    f.SetUpGame(1);
    ASSERT_EQ(f.world.SaveProfile(1), ERR_OK);
    StringCopy(f.data->m_aProfileNames[1], PROFILE_NAME_UNITS, u"Ada");
    StringCopy(f.data->m_aProfiles[1].m_szPlayTimeText, PLAY_TIME_TEXT_UNITS, u"(01:05:00)");
    ASSERT_EQ(f.world.ClearProfile(1, true), ERR_OK);
    const ProfileRecord& r = f.data->m_aProfiles[1];
    EXPECT_EQ(r.m_bActive, 0);
    EXPECT_TRUE(IsNoTime(r.m_tPlayTime));
    EXPECT_TRUE(IsNoTime(r.m_pLevelTimes[0]));
    ExpectSameTime(r.m_tBestTime, {7.0f, 59, 0});
    EXPECT_EQ(r.m_nFinishYear, 2023);
    EXPECT_EQ(r.m_bFinishDateSet, 1);
    EXPECT_EQ(r.m_abHelpSeen[8], 0);
    EXPECT_EQ(r.m_szPlayTimeText[0], 0);
    EXPECT_EQ(f.data->m_aProfileNames[1][0], 0);
    // The slot file is kept, but with size 0.
    EXPECT_EQ(std::filesystem::file_size(f.SlotFile(1)), 0u);
    EXPECT_EQ(f.world.OnLoadProfile(1, false), ERR_FAIL) << "an empty file";
}

// Slots 3 and 255 are refused by each entry point. AccumulatePlayTime returns nothing, so it only
// has to return.
TEST(WorldProfileTest, SlotsAboveTwoAreRefused) {
    ProfileFixture f;
    EXPECT_EQ(f.world.SaveProfile(3), ERR_FAIL);
    EXPECT_EQ(f.world.OnLoadProfile(255, true), ERR_FAIL);
    EXPECT_EQ(f.world.ClearProfile(3, true), ERR_FAIL);
    EXPECT_EQ(f.world.OnLoadVirginProfile(3), ERR_FAIL);
    f.world.AccumulatePlayTime(3);
}

TEST(WorldProfileTest, ASaveThatFailsAnywhereLeavesTheOldFileWhole) {
    ProfileFixture f;
    f.SetUpGame(0);
    // The saved file equals what WriteProfile writes into memory, so the in-memory size bounds
    // every write.
    ASSERT_EQ(f.world.SaveProfile(0), ERR_OK);
    std::ifstream in(f.SlotFile(0), std::ios::binary);
    const std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(old, f.Save(0));
    // A change, so a save that did write would leave a different file.
    f.world.m_nObjectiveIndex = 9;
    const size_t size = f.Save(0).size();
    // Every write is checked: a stream that fills up anywhere fails the writer.
    for (u32 limit = 0; limit < size; ++limit) {
        // Every limit from 0 up to one byte short must fail.
        FullDisk small(limit);
        EXPECT_EQ(f.world.WriteProfile(&small, &f.data->m_aProfiles[0]), ERR_FAIL) << "limit " << limit;
    }
    // Each screen's state and progress failing in turn leave the old file.
    std::vector<MarkScreen*> screens = f.tooltips;
    screens.insert(screens.end(), f.levels.begin(), f.levels.end());
    // Close-ups first, then levels, each failing its state and then its progress in turn.
    for (MarkScreen* s : screens) {
        for (int part : {1, 2}) {
            if (part == 2 && s == f.levels[0]) continue;  // not the current level: no progress
            s->failSave = part;
            EXPECT_EQ(f.world.SaveProfile(0), ERR_FAIL);
            s->failSave = 0;
            std::ifstream again(f.SlotFile(0), std::ios::binary);
            EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), old);
        }
    }
}

// Each case sets a value the load would refuse, e.g. record 3 in a level of three records.
// SaveProfile must then fail and leave the previous file.
TEST(WorldProfileTest, AStateItsReaderWouldRefuseIsNotSavedOverTheSlot) {
    const struct {
        const char* label;
        void (*set)(CKestruneWorld* world);
    } cases[] = {
        {"a record to restore equal to the level's record count", [](CKestruneWorld* w) { w->m_nRestoreRecord = 3; }},
        {"a record to restore without a current level",
         [](CKestruneWorld* w) { w->m_nCurrentLevel = -1, w->m_nRestoreRecord = 0; }},
        {"a current level equal to the level count", [](CKestruneWorld* w) { w->m_nCurrentLevel = kLevels; }},
        {"a requested level below none", [](CKestruneWorld* w) { w->m_nRequestedLevel = -2; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ProfileFixture f;
        f.SetUpGame(0);
        ASSERT_EQ(f.world.SaveProfile(0), ERR_OK);
        // The bytes of the save just made, which the file must still hold afterwards.
        const std::string old = f.Save(0);
        c.set(&f.world);
        EXPECT_EQ(f.world.SaveProfile(0), ERR_FAIL);
        std::ifstream again(f.SlotFile(0), std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), old);
    }
}

// OnLoadVirginProfile loads the blank raw file _profile.full.raw from the data path. The world's
// state comes from the blank and the slot's record stays; the times take the blank's values only
// outside bonus play.
TEST(WorldProfileTest, TheBlankProfileKeepsTheSlotsTimesInBonusPlay) {
    for (u32 mode : {PLAY_MODE_STORY, PLAY_MODE_BONUS}) {
        SCOPED_TRACE(mode);
        ProfileFixture f;
        vasktest::TempDir dir;
        f.world.m_nResourceMode = RESOURCE_SOURCE_FILE << 12;  // raw files are loose files
        // The data path points at the temp dir with a trailing slash, and the raw prefix is
        // cleared, so nothing stands in front of the file name.
        StringCopy(f.ctx->m_szDataPath, FromUtf8(dir.Path().string() + "/").c_str());
        f.data->m_szRawFolderPrefix[0] = 0;
        // The blank: an inactive record with zero times, at level -1, marks on the screens.
        ProfileRecord& slot = f.data->m_aProfiles[2];
        f.world.m_nCurrentLevel = -1;
        for (auto* s : f.levels) s->state = 7;
        slot.m_tPlayTime = {0.0f, 0, 0};
        std::fill_n(slot.m_pLevelTimes, kLevels, PlayTime{0.0f, 0, 0});
        // The blank is written from slot 2 while it is inactive at level -1, with level marks 7
        // and zero times.
        const std::string blank = f.Save(2);
        // A raw header written by WriteRawHeader precedes the profile bytes.
        std::ofstream(dir.Path() / "_profile.full.raw", std::ios::binary)
            << vasktest::StreamBytes([](CStream* s) { return WriteRawHeader(s, 325, "Kestrune"); }) << blank;

        // The slot then gets a game in progress, so its own values differ from the blank's.
        f.SetUpGame(2);
        f.Scramble();
        slot.m_bFinishDateSet = 1;
        f.data->m_nPlayMode = mode;
        // On failure, the first log line, if any, is shown.
        ASSERT_EQ(f.world.OnLoadVirginProfile(2), ERR_OK) << (f.lines.empty() ? "" : ToUtf8(f.lines[0]));
        EXPECT_EQ(f.levels[1]->state, 7u) << "the game state is loaded in both modes";
        EXPECT_EQ(f.world.m_nCurrentLevel, -1);
        EXPECT_EQ(slot.m_bFinishDateSet, 1);
        EXPECT_EQ(slot.m_bActive, 1) << "the slot's record is not the blank's";
        // In bonus play the slot keeps the times SetUpGame gave; in story play it takes the
        // blank's zeros.
        if (mode == PLAY_MODE_BONUS) {
            ExpectSameTime(slot.m_tPlayTime, {120.0f, 5, 1});
            ExpectSameTime(slot.m_pLevelTimes[0], {33.0f, 2, 0});
        } else {
            ExpectSameTime(slot.m_tPlayTime, {0.0f, 0, 0});
            ExpectSameTime(slot.m_pLevelTimes[0], {0.0f, 0, 0});
        }
    }
    ProfileFixture f;
    // Slot 0 of a fresh fixture, whose data path never held the raw file, fails.
    EXPECT_EQ(f.world.OnLoadVirginProfile(0), ERR_FAIL) << "no blank profile";
}

}  // namespace
