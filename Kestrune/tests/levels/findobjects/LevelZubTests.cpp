// The find-the-objects level's data side: its release data read into the
// records, what a corrupt level costs, the saved state and progress, the
// answers to the world's questions, the record sounds and the time-attack
// values of the external parameters.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CountingSound.h"
#include "Kestrune/overlay/Toolbar.h"
#include "MenusClicksKit.h"
#include "StreamBytes.h"
#include "Vask3D_ToolBox/SoundsManager.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/Parameters.h"
#include "ZubTestKit.h"

namespace levelzubtest {

using zubtest::MakeZubLevel;
using zubtest::ZubFixture;
using zubtest::ZubLevel;

// Checks the find-the-objects level screen, ScreenLayeredLevelZub, by building a level description
// with MakeZubLevel, editing its parts, reading it through ZubFixture and comparing what the
// screen holds. The groups cover: the read records, modes, answers and trailer; failure and
// cleanup on corrupt or truncated data; saving and loading state and progress; the world's
// per-mode questions; the sounds played when a record ends; and the time-attack keys taken from
// external parameters. A fixture's zub is only used after BuildZub, and Release must succeed and
// empty the screen even after a failed build. Entry fills a RecordEntry with zero defaults, and
// SameEntry compares it field by field.
RecordEntry Entry(u32 id, u8 flag = 0, u32 second = 0, u8 done = 0) { return RecordEntry{id, flag, second, done}; }

// All four fields must match: id, flag, second and done.
bool SameEntry(const RecordEntry& a, const RecordEntry& b) {
    return a.m_nId == b.m_nId && a.m_bFlag == b.m_bFlag && a.m_nSecond == b.m_nSecond && a.m_bDone == b.m_bDone;
}

// Four objects and two records; the records count is checked at the end against the level base's
// parameter count.
TEST(LevelZubReadTest, ASmallLevelReachesItsRecordsModesAnswersAndTrailer) {
    ZubLevel l = MakeZubLevel(4, 2);
    ZubRecordPart& r = l.Record(0);
    r.m_nToolbarMaxShown = 5;
    r.m_nRandomGroups = 2;
    r.m_nFirstMode = ZUB_MODE_EXTRA;
    // The packed value here is just 3, and the read negative list holds exactly that.
    r.m_aNegativeObjects = {(0 << 8) | 3};
    r.m_nNegativeRecord = 1;
    r.m_nNegativeMode = ZUB_MODE_HIDDEN;
    r.m_msgNegative = Entry(40, 1, 9, 0);
    // Both entries keep their order, so the read interface list is {2, 1}, not sorted.
    r.m_aInterfaceObjects = {(0 << 8) | 2, (0 << 8) | 1};
    ZubModeData& m = r.m_aModes[ZUB_MODE_EXTRA];
    m.m_nBurstEffect = 7;
    m.m_nSparkleEffect = 3;
    m.m_msgStart = Entry(41);
    m.m_msgEnd = Entry(42, 1);
    m.m_bRandom = 1;
    m.m_nTimerSeconds = 30;
    m.m_bFlashlight = 1;
    // Stored and read back unchanged; the time-attack walk later overwrites this kind of value
    // only for finding modes.
    m.m_nKept = 0x5A;
    m.m_bAnyEnabled = 1;
    m.m_nNextRecord = 1;
    // A next level of -1 survives the read as m_next[1] = -1.
    m.m_nNextLevel = -1;
    m.m_nNextMode = ZUB_MODE_QUIZ;
    m.m_aLockTooltips = {2};
    // Each mode gets both tooltip lists, even when empty, as the bonus mode check shows.
    m.m_aUnlockTooltips = {0, 1};
    m.m_aListObjects = {3, 0};
    r.m_aNoEffect = {0, 1, 0, 0};
    r.m_aSparkle = {1, 0, 0, 1};
    // Only companion slot 1 is filled; its read count is derived from its two entries, and slot 0
    // reads with count 0.
    r.m_aCompanions[1] = {0x77, {2, 0x10003}};
    r.m_nAnySound = 4;
    r.m_nAnySparkleEffect = 5;
    r.m_nAnyBurstEffect = 6;
    r.m_nQuizQuestion = 100;
    r.m_nQuizLayout = 1;
    r.m_aAnswers[0].m_nText = 101;
    r.m_aAnswers[0].m_bCorrect = 1;
    r.m_aAnswers[0].m_right.m_aShowObjects = {1};
    r.m_aAnswers[0].m_right.m_nLevel = 2;
    r.m_aAnswers[0].m_right.m_nSound = 8;
    r.m_aAnswers[1].m_nText = 102;
    r.m_aAnswers[1].m_wrong.m_aHideObjects = {2, 3};
    r.m_aAnswers[1].m_wrong.m_nRecord = 0;
    r.m_aFoundSounds[1] = 11;
    r.m_aListSounds[3] = 12;
    // Only slot 2 has a size; ItemSize(4) falls past the table and must give null.
    l.zub.m_trailer.m_aItemSizes[2] = {48.0f, 24.0f};
    l.zub.m_trailer.m_bToolbarSwitch = 1;
    l.zub.m_trailer.m_bSwingDone = 0;
    // Two masks: the first has two words, the second none, so the read counts are 2 and 0.
    l.zub.m_trailer.m_aMasks = {{{0xF0F0F0F0u, 0x1u}}, {{}}};
    // Mask index 1 is below the mask count of 2, so the build is accepted; an index equal to the
    // count is refused in the corrupt-level test.
    l.objects[3].m_nMaskIndex = 1;

    ZubFixture f;
    ASSERT_EQ(f.BuildZub(l), ERR_OK);
    ScreenLayeredLevelZub& z = *f.zub;
    EXPECT_EQ(z.m_nType, SCREEN_TYPE_LEVEL_ZUB);
    const ZubRecord& got = f.Record(0);
    EXPECT_EQ(got.m_nToolbarMaxShown, 5u);
    EXPECT_EQ(got.m_nRandomGroups, 2u);
    EXPECT_EQ(got.m_nFirstMode, ZUB_MODE_EXTRA);
    ASSERT_NE(got.m_pNegativeObjects, nullptr);
    EXPECT_EQ(got.m_pNegativeObjects->m_aEntries, std::vector<u32>{3});
    EXPECT_NE(dynamic_cast<ParamActionList_NegativeObjects*>(got.m_pNegativeObjects.get()), nullptr);
    EXPECT_NE(dynamic_cast<ParamActionList_InterfaceObjects*>(got.m_pInterfaceObjects.get()), nullptr);
    EXPECT_EQ(got.m_pInterfaceObjects->m_aEntries, (std::vector<u32>{2, 1}));
    EXPECT_EQ(got.m_nNegativeRecord, 1);
    // The negative level is not set in the part, so it reads as -1.
    EXPECT_EQ(got.m_nNegativeLevel, -1);
    EXPECT_EQ(got.m_nNegativeMode, ZUB_MODE_HIDDEN);
    EXPECT_TRUE(SameEntry(got.m_msgNegative, Entry(40, 1, 9, 0)));
    EXPECT_EQ(got.m_nNegativeEffect, 0) << "not in the file";

    const ZubModeEntry& mode = got.m_aModes[ZUB_MODE_EXTRA];
    EXPECT_EQ(mode.m_nSparkleEffect, 3) << "the file's second byte";
    EXPECT_EQ(mode.m_nBurstEffect, 7) << "the file's first byte";
    EXPECT_TRUE(SameEntry(mode.m_objective, RecordEntry{})) << "only a saved state gives the objective";
    EXPECT_TRUE(SameEntry(mode.m_msgStart, Entry(41)));
    EXPECT_TRUE(SameEntry(mode.m_msgEnd, Entry(42, 1)));
    EXPECT_EQ(mode.m_bRandom, 1);
    EXPECT_EQ(mode.m_nTimerSeconds, 30u);
    EXPECT_EQ(mode.m_bFlashlight, 1);
    EXPECT_EQ(mode.m_nKept, 0x5A);
    EXPECT_EQ(mode.m_bAnyEnabled, 1);
    EXPECT_EQ(mode.m_next[0], 1);
    EXPECT_EQ(mode.m_next[1], -1);
    EXPECT_EQ(mode.m_nNextMode, ZUB_MODE_QUIZ);
    EXPECT_NE(dynamic_cast<ParamActionList_LockTooltips*>(mode.m_pLockTooltips.get()), nullptr);
    EXPECT_EQ(mode.m_pLockTooltips->m_aEntries, std::vector<u32>{2});
    EXPECT_NE(dynamic_cast<ParamActionList_UnlockTooltips*>(mode.m_pUnlockTooltips.get()), nullptr);
    EXPECT_EQ(mode.m_pUnlockTooltips->m_aEntries, (std::vector<u32>{0, 1}));
    EXPECT_EQ(mode.m_pListObjects, (std::vector<u32>{3, 0}));
    // The count follows the list's size: two entries give 2.
    EXPECT_EQ(mode.m_nListObjects, 2);
    EXPECT_EQ(got.m_aModes[ZUB_MODE_BONUS].m_nListObjects, 0) << "a mode with no list objects";
    EXPECT_NE(got.m_aModes[ZUB_MODE_BONUS].m_pLockTooltips, nullptr) << "every mode has its two lists";

    EXPECT_EQ(got.m_pNoEffect, (std::vector<u8>{0, 1, 0, 0}));
    EXPECT_EQ(got.m_pSparkle, (std::vector<u8>{1, 0, 0, 1}));
    // These per-object buffers are sized by the level's four objects and start zeroed or null, not
    // read from the file.
    EXPECT_EQ(got.m_pEffectDone, (std::vector<u8>(4, 0)));
    EXPECT_EQ(got.m_pEmitters, (std::vector<CParticule*>(4, nullptr)));
    EXPECT_EQ(got.m_pCompanionCounts, (std::vector<u16>(4, 0)));
    ASSERT_EQ(got.m_pCompanions.size(), 4u);
    EXPECT_EQ(got.m_pCompanions[1].m_nValue, 0x77);
    EXPECT_EQ(got.m_pCompanions[1].m_pEntries, (std::vector<u32>{2, 0x10003}));
    EXPECT_EQ(got.m_pCompanions[1].m_nCount, 2);
    EXPECT_EQ(got.m_pCompanions[0].m_nCount, 0);
    EXPECT_EQ(got.m_nAnySound, 4);
    EXPECT_EQ(got.m_nAnySparkleEffect, 5);
    EXPECT_EQ(got.m_nAnyBurstEffect, 6);
    EXPECT_EQ(got.m_nQuizQuestion, 100u);
    EXPECT_EQ(got.m_nQuizLayout, 1u);

    const ZubAnswer& right = got.m_aAnswers[0];
    EXPECT_EQ(right.m_nText, 101u);
    EXPECT_EQ(right.m_bCorrect, 1);
    ASSERT_NE(right.m_right.m_pShowObjects, nullptr);
    EXPECT_EQ(right.m_right.m_pShowObjects->m_aEntries, std::vector<u32>{1});
    EXPECT_NE(dynamic_cast<ParamActionList_AddinTooltips*>(right.m_right.m_pAddinTooltips.get()), nullptr);
    EXPECT_NE(dynamic_cast<ParamActionList_UnlockParams*>(right.m_right.m_pUnlockParams.get()), nullptr);
    EXPECT_EQ(right.m_right.m_nLevel, 2);
    EXPECT_EQ(right.m_right.m_nSound, 8);
    const ZubAnswer& wrong = got.m_aAnswers[1];
    EXPECT_EQ(wrong.m_bCorrect, 0);
    // A wrong answer has no right-outcome lists, so its show and unlock lists stay null.
    EXPECT_EQ(wrong.m_right.m_pShowObjects, nullptr) << "a wrong answer's right outcome has no lists";
    EXPECT_EQ(wrong.m_right.m_pUnlockParams, nullptr);
    ASSERT_NE(wrong.m_wrong.m_pHideObjects, nullptr);
    EXPECT_EQ(wrong.m_wrong.m_pHideObjects->m_aEntries, (std::vector<u32>{2, 3}));
    EXPECT_EQ(wrong.m_wrong.m_nRecord, 0);
    EXPECT_EQ(got.m_aFoundSounds[1], 11);
    EXPECT_EQ(got.m_aListSounds[3], 12);
    // Slots without a sound read as LEVEL_SOUND_NONE.
    EXPECT_EQ(got.m_aFoundSounds[0], LEVEL_SOUND_NONE);

    ASSERT_NE(z.ItemSize(2), nullptr);
    EXPECT_EQ(z.ItemSize(2)[0], 48.0f);
    EXPECT_EQ(z.ItemSize(2)[1], 24.0f);
    EXPECT_EQ(z.ItemSize(4), nullptr);
    EXPECT_EQ(z.m_bToolbarSwitch, 1);
    EXPECT_EQ(z.m_bSwingDone, 0);
    ASSERT_EQ(z.m_nMaskCount, 2);
    EXPECT_EQ(z.m_pMasks[0].m_nCount, 2u);
    EXPECT_EQ(z.m_pMasks[0].m_pWords, (std::vector<u32>{0xF0F0F0F0u, 0x1u}));
    EXPECT_EQ(z.m_pMasks[1].m_nCount, 0u);
    EXPECT_EQ(f.data->m_nParamCount, 2u) << "the level base counts the records";
    // Record 1 was left untouched, yet it still gets a negative-objects list object.
    EXPECT_NE(f.Record(1).m_pNegativeObjects, nullptr);
}

// --- Corrupt levels ---

TEST(LevelZubReadTest, ALevelTheSceneCannotPlayIsRefusedAndReleaseFreesWhatWasRead) {
    // Each row breaks one rule the read checks, so the build must fail while whatever was read so
    // far is still freed.
    const struct {
        const char* label;
        std::function<void(ZubLevel&)> edit;
    } rows[] = {
        {"a record without its object entry table", [](ZubLevel& l) { l.hasTable[1] = false; }},
        {"a chained entry past the objects", [](ZubLevel& l) { l.tables[0][2].m_aList = {0x20000 | 5}; }},
        {"a mask index not below the mask count",
         [](ZubLevel& l) {
             l.zub.m_trailer.m_aMasks = {{{1u}}};
             l.objects[2].m_nMaskIndex = 1;
         }},
    };
    // After each failed build, Release must still return ERR_OK and leave no silhouette, records
    // or masks.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        ZubLevel l = MakeZubLevel(3, 2);
        row.edit(l);
        ZubFixture f;
        EXPECT_EQ(f.BuildZub(l), ERR_FAIL);
        EXPECT_EQ(f.zub->Release(), ERR_OK);
        EXPECT_EQ(f.zub->m_pSilhouette, nullptr);
        EXPECT_TRUE(f.zub->m_apRecords.empty());
        EXPECT_EQ(f.zub->m_nMaskCount, 0);
    }
    // The passing counterpart makes the same kinds of edits with indices below their counts: mask
    // 1 of 2, and a chained entry to object 1 of 3.
    ZubLevel fine = MakeZubLevel(3, 2);
    fine.zub.m_trailer.m_aMasks = {{{1u}}, {{2u}}};
    fine.objects[2].m_nMaskIndex = 1;
    // 0x20000 | 1 is 0x20001, the value the record's table must still hold after the build.
    fine.tables[0][2].m_aList = {0x20000 | 1};
    ZubFixture f;
    EXPECT_EQ(f.BuildZub(fine), ERR_OK) << "indices below their counts";
    EXPECT_EQ(f.zub->GetLevelRecord(0)->m_pEntries->at(2).m_aList, std::vector<u32>{0x20001})
        << "the tables go back to their records after the check";
}

// Every truncation of the bytes after the ZubScreenBytes prefix must fail, and Release must still
// clean up.
TEST(LevelZubReadTest, ACutAnywhereInTheScenesPartFailsAndReleaseFreesWhatWasMade) {
    ZubLevel l = MakeZubLevel(3, 2);
    // The extra list objects, a correct answer with a show list and a three-word mask lengthen the
    // tail, so the cuts land inside those parts too.
    l.Record(1).m_aModes[0].m_aListObjects = {1, 2};
    l.Record(1).m_aAnswers[2].m_bCorrect = 1;
    l.Record(1).m_aAnswers[2].m_right.m_aShowObjects = {1};
    l.zub.m_trailer.m_aMasks = {{{1u, 2u, 3u}}};
    const std::string whole = zubtest::ZubBytes(l);
    const std::size_t scene = zubtest::ZubScreenBytes(l).size();
    // Cuts step by 7 bytes from the prefix length to one byte short of the whole; with a prefix of
    // n bytes they test n, n+7, n+14 and so on.
    for (std::size_t cut = scene; cut < whole.size(); cut += 7) {
        SCOPED_TRACE(cut);
        ZubFixture f;
        EXPECT_EQ(f.BuildBytes(whole.substr(0, cut)), ERR_FAIL);
        EXPECT_EQ(f.zub->Release(), ERR_OK);
        EXPECT_EQ(f.zub->m_pSilhouette, nullptr);
    }
    ZubFixture f;
    // The uncut bytes must build, and a full Release then empties every member the read filled.
    ASSERT_EQ(f.BuildBytes(whole), ERR_OK);
    ASSERT_NE(f.zub->m_pSilhouette, nullptr);
    EXPECT_EQ(f.zub->Release(), ERR_OK);
    EXPECT_EQ(f.zub->m_pSilhouette, nullptr);
    EXPECT_TRUE(f.zub->m_apRecords.empty());
    EXPECT_TRUE(f.zub->m_pItemSizes.empty());
    EXPECT_EQ(f.zub->m_pMasks, nullptr);
    EXPECT_EQ(f.zub->m_nMaskCount, 0);
}

// Checks the defaults the constructor sets before Init, then that Init creates the silhouette
// object and Release drops it.
TEST(LevelZubLifeTest, ConstructionDefaultsAndTheSilhouetteObject) {
    ZubFixture f;
    zubtest::TestZub z(f.ctx, 0);
    EXPECT_EQ(z.m_nType, SCREEN_TYPE_LEVEL_ZUB);
    EXPECT_EQ(z.m_nSelectedAnswer, ZUB_NO_ANSWER);
    EXPECT_EQ(z.m_nPendingNegative, -1);
    EXPECT_EQ(z.m_bNegativeWasVisible, 1);
    EXPECT_EQ(z.m_nTargetObject, -1);
    EXPECT_EQ(z.m_fSwing, 0.0f);
    EXPECT_EQ(z.m_aAnswerOrder[3], 0);
    EXPECT_EQ(z.GetSilhouette(), nullptr);
    // Only Init creates the silhouette; before it GetSilhouette is null.
    ASSERT_EQ(z.Init(), ERR_OK);
    ASSERT_NE(z.m_pSilhouette, nullptr);
    EXPECT_EQ(z.GetSilhouette(), z.m_pSilhouette) << "the toolbar draws its entries from it";
    // The flags are compared as given, with no meaning checked beyond equality.
    EXPECT_EQ(z.m_pSilhouette->m_nKindFlags, 0x8010u);
    EXPECT_EQ(z.m_pSilhouette->m_nRenderFlags, 0xC29u);
    EXPECT_EQ(z.Release(), ERR_OK);
    EXPECT_EQ(z.m_pSilhouette, nullptr);
    // Make with code 3 must yield a zub screen; the owning pointer frees it.
    const std::unique_ptr<ScreenLayeredBase> made(ScreenLayeredLevelZub::Make(f.ctx, 3));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->m_nType, SCREEN_TYPE_LEVEL_ZUB) << "made for the construction file's code";
}

// --- State and progress ---

std::string StateBytes(ScreenLayeredLevelZub& z) {
    // Collects whatever SaveState writes into a string, so two states can be compared byte for
    // byte.
    return vasktest::StreamBytes([&](CStream* s) { return Succeeded(z.SaveState(s)); });
}

// Saves a state with changed fields, loads it into a second screen of the same level, and requires
// every field back and identical bytes on saving again.
TEST(LevelZubStateTest, TheStateRoundTripsByteForByteAndAnswersNoneAfterALoad) {
    const ZubLevel l = MakeZubLevel(3, 2);
    ZubFixture a;
    ASSERT_EQ(a.BuildZub(l), ERR_OK);
    a.zub->m_nPendingNegative = 2;
    a.zub->m_bBusy = 1;
    a.zub->m_bNegativeWasVisible = 0;
    a.zub->m_nLevelState = ZUB_MODE_BONUS;
    ZubRecord& r = a.Record(1);
    r.m_msgNegative = Entry(70, 1, 5, 1);
    r.m_nNegativeEffect = 9;
    r.m_aModes[2].m_objective = Entry(71, 1, 6, 0);
    r.m_aModes[3].m_msgStart = Entry(72, 0, 0, 1);
    r.m_aModes[0].m_msgEnd = Entry(73);
    r.m_pEffectDone = {1, 0, 1};
    // 0xFFFF checks that a companion count keeps its full 16-bit range.
    r.m_pCompanionCounts = {0, 2, 0xFFFF};
    const std::string saved = StateBytes(*a.zub);

    ZubFixture b;
    ASSERT_EQ(b.BuildZub(l), ERR_OK);
    // A selected answer is set before the load so the test can see that the load resets it to
    // ZUB_NO_ANSWER.
    b.zub->m_nSelectedAnswer = 2;
    leveltest::ReadStream in(saved);
    ASSERT_EQ(b.zub->LoadState(&in.stream, 1), ERR_OK);
    // The load must consume exactly the saved bytes.
    EXPECT_EQ(in.stream.Tell(), saved.size()) << "nothing left over";
    EXPECT_EQ(b.zub->m_nSelectedAnswer, ZUB_NO_ANSWER);
    EXPECT_EQ(b.zub->m_nPendingNegative, 2);
    EXPECT_EQ(b.zub->m_bBusy, 1);
    EXPECT_EQ(b.zub->m_bNegativeWasVisible, 0);
    EXPECT_EQ(b.zub->m_nLevelState, ZUB_MODE_BONUS);
    const ZubRecord& got = b.Record(1);
    EXPECT_TRUE(SameEntry(got.m_msgNegative, Entry(70, 1, 5, 1)));
    EXPECT_EQ(got.m_nNegativeEffect, 9);
    EXPECT_TRUE(SameEntry(got.m_aModes[2].m_objective, Entry(71, 1, 6, 0)));
    EXPECT_TRUE(SameEntry(got.m_aModes[3].m_msgStart, Entry(72, 0, 0, 1)));
    EXPECT_TRUE(SameEntry(got.m_aModes[0].m_msgEnd, Entry(73)));
    EXPECT_EQ(got.m_pEffectDone, (std::vector<u8>{1, 0, 1}));
    EXPECT_EQ(got.m_pCompanionCounts, (std::vector<u16>{0, 2, 0xFFFF}));
    // Saving again after the load must reproduce the original bytes exactly.
    EXPECT_EQ(StateBytes(*b.zub), saved);
}

// A state must be refused when it claims a different record count, is cut inside the scene's part,
// or stops right after the level base's part.
TEST(LevelZubStateTest, AStateForAnotherRecordCountOrCutShortIsRefused) {
    const ZubLevel l = MakeZubLevel(3, 2);
    ZubFixture a;
    ASSERT_EQ(a.BuildZub(l), ERR_OK);
    const std::string saved = StateBytes(*a.zub);
    // base is the size of the level base's own state, so the scene's part starts at that offset.
    const std::size_t base = vasktest::StreamBytes([&](CStream* s) {
                                 return Succeeded(a.zub->ScreenLayeredLevelBase::SaveState(s));
                             }).size();
    // The scene's record count follows the pending object (4), busy and was-visible bytes.
    std::string more = saved;
    // Overwriting the record count with 3 makes the state claim three records for a level of two.
    more[base + 6] = 3;
    const struct {
        const char* label;
        std::string bytes;
    } rows[] = {
        {"three records stored for a level of two", more},
        {"cut in the scene's part", saved.substr(0, saved.size() - 1)},
        {"the scene's part missing", saved.substr(0, base)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        ZubFixture b;
        ASSERT_EQ(b.BuildZub(l), ERR_OK);
        leveltest::ReadStream in(row.bytes);
        EXPECT_EQ(b.zub->LoadState(&in.stream, 1), ERR_FAIL);
    }
}

// Saves progress in different modes and loads it back; only an open quiz with a question is laid
// out again, and every load restarts the sparkles once.
TEST(LevelZubProgressTest, LoadingProgressLaysAnOpenQuizOutAgainAndRestartsTheSparkles) {
    const struct {
        const char* label;
        u32 mode;
        u32 question;
        u32 layouts;
    } rows[] = {
        {"quiz with a question", ZUB_MODE_QUIZ, 100, 1},
        {"quiz without a question", ZUB_MODE_QUIZ, ZUB_QUIZ_NONE, 0},
        {"a finding mode", ZUB_MODE_HIDDEN, 100, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        ZubLevel l = MakeZubLevel(2, 1);
        l.Record(0).m_nQuizQuestion = row.question;
        ZubFixture f;
        ASSERT_EQ(f.BuildZub(l), ERR_OK);
        f.zub->m_nLevelState = row.mode;
        f.zub->m_fProgress = 0.7f;
        const std::string saved =
            vasktest::StreamBytes([&](CStream* s) { return Succeeded(f.zub->SaveProgress(s)); });
        const std::string base = vasktest::StreamBytes(
            [&](CStream* s) { return Succeeded(f.zub->ScreenLayeredLevelBase::SaveProgress(s)); });
        // The scene's SaveProgress writes exactly what the level base writes.
        EXPECT_EQ(saved, base) << "the scene adds nothing to the progress";
        leveltest::ReadStream in(saved);
        ASSERT_EQ(f.zub->LoadProgress(&in.stream, 1), ERR_OK);
        // One layout only for the quiz row with a question; ZUB_QUIZ_NONE or a finding mode gives
        // none.
        EXPECT_EQ(f.zub->quizLayouts, row.layouts);
        // A relaid quiz resets progress to 0 so it fades in again; otherwise the set 0.7 stays.
        EXPECT_EQ(f.zub->m_fProgress, row.layouts ? 0.0f : 0.7f) << "the quiz fades in again";
        EXPECT_EQ(f.zub->sparkleStarts, 1u);
    }
}

// --- The world's questions ---

// A level of one record whose hidden mode may use the flashlight, in a mode.
struct Questions : ZubFixture {
    // The edit runs on the description before the build, and the mode is set on the built screen
    // afterwards.
    Questions(u32 mode, bool flashlight, const std::function<void(ZubLevel&)>& edit = {}) {
        ZubLevel l = MakeZubLevel(2, 1);
        l.Record(0).m_aModes[ZUB_MODE_HIDDEN].m_bFlashlight = flashlight;
        if (edit) edit(l);
        EXPECT_EQ(BuildZub(l), ERR_OK);
        zub->m_nLevelState = mode;
    }
};

// Of the rows, only hidden mode with its flashlight enables the sub mode; hidden waits either with
// the flashlight or with a free view; only navigation pauses and only the quiz is finishing.
TEST(LevelZubQuestionTest, FlashlightModesWaitPauseNothingAndEnableTheSubMode) {
    const struct {
        const char* label;
        u32 mode;
        bool flashlight;
        u32 viewLock;  // makes the level base's waiting answer false
        bool subMode, waiting, paused, finishing;
    } rows[] = {
        {"hidden under the flashlight", ZUB_MODE_HIDDEN, true, 1, true, true, false, false},
        {"hidden, free view: the level base waits", ZUB_MODE_HIDDEN, false, 0, false, true, false, false},
        {"hidden, locked view", ZUB_MODE_HIDDEN, false, 1, false, false, false, false},
        {"another finding mode without the flashlight", ZUB_MODE_EXTRA, true, 1, false, false, false, false},
        {"navigation", ZUB_MODE_NAVIGATION, true, 1, false, false, true, false},
        {"quiz", ZUB_MODE_QUIZ, true, 1, false, false, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // The view lock sits in the level base's record, not in the scene's part.
        Questions q(row.mode, row.flashlight, [&](ZubLevel& l) { l.level.m_aRecords[0].m_nViewLock = row.viewLock; });
        EXPECT_EQ(q.zub->IsSubModeEnabled(), row.subMode);
        EXPECT_EQ(q.zub->IsWaiting(), row.waiting);
        EXPECT_EQ(q.zub->IsPaused(), row.paused);
        EXPECT_EQ(q.zub->IsFinishing(), row.finishing);
    }
}

// The row outcomes: the toolbar switch gives true alone; otherwise byte 24 gives false; otherwise
// flashlight hidden mode, navigation or record byte 12 give true; a quiz gives false even with the
// hidden mode's flashlight set.
TEST(LevelZubQuestionTest, ScreenFlag47) {
    const struct {
        const char* label;
        bool toolbarSwitch;
        u32 mode;
        bool flashlight;
        u8 byte12, byte24;
        bool expected;
    } rows[] = {
        {"the switch answers alone", true, ZUB_MODE_EXTRA, false, 0, 1, true},
        {"nothing set", false, ZUB_MODE_EXTRA, false, 0, 0, false},
        {"flashlight mode", false, ZUB_MODE_HIDDEN, true, 0, 0, true},
        {"flashlight mode, byte 24", false, ZUB_MODE_HIDDEN, true, 0, 1, false},
        {"navigation", false, ZUB_MODE_NAVIGATION, false, 0, 0, true},
        {"navigation, byte 24", false, ZUB_MODE_NAVIGATION, false, 0, 1, false},
        {"record byte 12", false, ZUB_MODE_EXTRA, false, 1, 0, true},
        {"record byte 12 and 24", false, ZUB_MODE_EXTRA, false, 1, 1, false},
        {"quiz", false, ZUB_MODE_QUIZ, true, 0, 0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        Questions q(row.mode, row.flashlight, [&](ZubLevel& l) {
            l.zub.m_trailer.m_bToolbarSwitch = row.toolbarSwitch;
            l.level.m_aRecords[0].m_aBytes12[0] = row.byte12;
            l.level.m_aRecords[0].m_nByte24 = row.byte24;
        });
        EXPECT_EQ(q.zub->GetScreenFlag47(), row.expected);
    }
}

// The rows show flag 14 ex is true when byte 14 is set, when there is no toolbar, or when the
// toolbar has nothing staying; the paused-or-14 answer is also true in navigation.
TEST(LevelZubQuestionTest, RecordFlag14ExAndPausedOrFlag14FollowTheToolbarsStayingItems) {
    const struct {
        const char* label;
        u8 byte14;
        bool toolbar;
        u32 staying;
        u32 mode;
        bool flag14Ex, pausedOr14;
    } rows[] = {
        {"byte 14 clear, items staying", 0, true, 2, ZUB_MODE_HIDDEN, false, false},
        {"byte 14 clear, items staying, navigation", 0, true, 2, ZUB_MODE_NAVIGATION, false, true},
        {"byte 14 clear, nothing staying", 0, true, 0, ZUB_MODE_HIDDEN, true, true},
        {"byte 14 set, items staying", 1, true, 2, ZUB_MODE_HIDDEN, true, true},
        {"no toolbar", 0, false, 0, ZUB_MODE_HIDDEN, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        Questions q(row.mode, false, [&](ZubLevel& l) { l.level.m_aRecords[0].m_aBytes12[2] = row.byte14; });
        if (row.toolbar) {
            // A toolbar is only attached when the row asks for one, so the no-toolbar row sees
            // none.
            q.world.m_pToolbar = std::make_unique<CToolbar>(q.ctx);
            q.world.m_pToolbar->m_nStayingCount = row.staying;
        }
        EXPECT_EQ(q.zub->GetRecordFlag14Ex(), row.flag14Ex);
        EXPECT_EQ(q.zub->IsPausedOrFlag14(), row.pausedOr14);
    }
}

// The world's toolbar flag follows the current level's switch byte, and is 0 when no level is
// current or the current level is not of this kind.
TEST(LevelZubQuestionTest, TheWorldsToolbarFlagIsTheCurrentSceneSwitchByte) {
    for (const u8 on : {u8(0), u8(1)}) {
        SCOPED_TRACE(int(on));
        Questions q(ZUB_MODE_HIDDEN, false, [&](ZubLevel& l) { l.zub.m_trailer.m_bToolbarSwitch = on; });
        EXPECT_EQ(q.world.GetLevelToolbarFlag(), on);
        q.world.m_nCurrentLevel = -1;
        EXPECT_EQ(q.world.GetLevelToolbarFlag(), 0) << "no current level";
        LevelPart other;
        other.m_aRecords.resize(1);
        // Builds a second, plain level of one object and one record, which then becomes current as
        // level 1.
        ASSERT_EQ(q.Build({overlaytest::Object(0, 0)}, other), ERR_OK);
        q.world.m_nCurrentLevel = 1;
        EXPECT_EQ(q.world.GetLevelToolbarFlag(), 0) << "a level of another kind";
    }
}

// --- Sounds ---

// Four sound entries in the world: 1 is the exit pair's sound towards level
// 2, 2 a found sound, 3 a list sound left closed.
struct SoundsCase : ZubFixture {
    // One record with a quiz of three answers: answers 0 and 1 lead to level 2 and answer 2's
    // wrong outcome to no level.
    SoundsCase() : audio(ctx), sounds(ctx), s0(ctx), s1(ctx), s2(ctx), s3(ctx) {
        ZubLevel l = MakeZubLevel(2, 1);
        // The exit pair towards level 2 uses sound entry 1, so only outcomes leading to level 2
        // can play it.
        l.level.m_aExits = {{0, 2}};
        l.level.m_aRecords[0].m_aExitSounds = {1};
        ZubRecordPart& r = l.Record(0);
        r.m_nQuizQuestion = 50;
        // Answer 0 has text 51 and is the correct one; both of its outcomes lead to level 2.
        r.m_aAnswers[0] = {51, 1, {}, {}};
        r.m_aAnswers[0].m_right.m_nLevel = 2;
        r.m_aAnswers[0].m_wrong.m_nLevel = 2;
        r.m_aAnswers[1].m_nText = 52;
        r.m_aAnswers[1].m_wrong.m_nLevel = 2;
        r.m_aAnswers[2].m_nText = 53;
        r.m_aAnswers[2].m_wrong.m_nLevel = -1;
        r.m_aFoundSounds[1] = 2;
        r.m_aListSounds[0] = 3;
        EXPECT_EQ(BuildZub(l), ERR_OK);
        // Four entries: 0 to 2 start in state 1, entry 3 closed, each pointing at one of the
        // counting sounds.
        sounds.m_pEntries = static_cast<SoundEntry*>(MemAlloc(4 * sizeof(SoundEntry)));
        sounds.m_pEntries[0] = {&s0, 1};
        sounds.m_pEntries[1] = {&s1, 1};
        sounds.m_pEntries[2] = {&s2, 1};
        sounds.m_pEntries[3] = {&s3, SOUND_CLOSED};
        sounds.m_nCount = 4;
        world.m_pSoundsManager = &sounds;
        world.m_pAudioEngine = &audio;
    }
    ~SoundsCase() {
        // Unhooks the entries and the world from this fixture's sounds and managers before they go
        // away.
        for (u32 i = 0; i < 4; ++i) sounds.m_pEntries[i].m_pObject = nullptr;
        world.m_pSoundsManager = nullptr;
        world.m_pAudioEngine = nullptr;
    }
    menustest::CIdleAudioEngine audio;
    CSoundsManager sounds;
    audiotest::CCountingSound s0, s1, s2, s3;
};

// Ending a record in the quiz plays the exit sound only when the validated answer's outcome leads
// to level 2; a picked but not validated answer counts for nothing.
TEST(LevelZubSoundTest, EndingAQuizPlaysTheValidatedOutcomesLevelSoundAndNoneWithoutOne) {
    const struct {
        const char* label;
        u32 mode;
        u8 validated;
        u8 selected;
        u32 exitPlays;
    } rows[] = {
        {"the correct answer: its right outcome's level", ZUB_MODE_QUIZ, 0, ZUB_NO_ANSWER, 1},
        {"a wrong answer: its wrong outcome's level", ZUB_MODE_QUIZ, 1, ZUB_NO_ANSWER, 1},
        {"a wrong answer leading to no level", ZUB_MODE_QUIZ, 2, ZUB_NO_ANSWER, 0},
        {"no answer validated", ZUB_MODE_QUIZ, ZUB_NO_ANSWER, ZUB_NO_ANSWER, 0},
        {"an answer picked but not validated", ZUB_MODE_QUIZ, ZUB_NO_ANSWER, 0, 0},
        {"not in the quiz", ZUB_MODE_HIDDEN, 0, ZUB_NO_ANSWER, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        SoundsCase c;
        c.zub->m_nLevelState = row.mode;
        c.zub->m_nValidatedAnswer = row.validated;
        c.zub->m_nSelectedAnswer = row.selected;
        c.zub->EndRecord();
        EXPECT_EQ(c.s1.m_nPlays, row.exitPlays);
        // A played entry is pinned; otherwise it stays in state 1.
        EXPECT_EQ(c.sounds.m_pEntries[1].m_nState, row.exitPlays ? SOUND_PINNED : 1u);
        // The found sound's entry is pinned in every row without being played.
        EXPECT_EQ(c.sounds.m_pEntries[2].m_nState, SOUND_PINNED) << "the found sound is kept";
        EXPECT_EQ(c.s2.m_nPlays, 0u);
        EXPECT_EQ(c.sounds.m_pEntries[3].m_nState, SOUND_CLOSED) << "a closed entry stays closed";
        EXPECT_EQ(c.sounds.m_pEntries[0].m_nState, 1u);
        EXPECT_EQ(c.s0.m_nPlays, 0u);
    }
}

// --- Time attack ---

struct External {
    // text is declared before params, so it is built first and params reads from its live buffer.
    explicit External(std::string t) : text(std::move(t)), params(text.data(), static_cast<u32>(text.size())) {}
    std::string text;
    CParameters_Static params;
};

// Time-attack keys for level 4 set the seconds of the modes met by walking each record's mode
// chain once from its first mode; modes off the walk keep the file's value.
TEST(LevelZubTimeAttackTest, TheWalkFollowsTheModeChainOnceAndTheKeysReachTheirRecord) {
    // Two objects, three records; keys number the records from 1, so PARAM_1 reaches record 0.
    ZubLevel l = MakeZubLevel(2, 3);
    // Record 1: extra -> hidden -> extra (a cycle), record 2: hidden -> bonus -> quiz,
    // record 3: navigation first.
    l.Record(0).m_nFirstMode = ZUB_MODE_EXTRA;
    // Record 0 goes extra to hidden and back to extra; the walk stops there, so mode 2 is never
    // reached.
    l.Record(0).m_aModes[0].m_nNextMode = ZUB_MODE_HIDDEN;
    l.Record(0).m_aModes[1].m_nNextMode = ZUB_MODE_EXTRA;
    l.Record(1).m_nFirstMode = ZUB_MODE_HIDDEN;
    l.Record(1).m_aModes[1].m_nNextMode = ZUB_MODE_BONUS;
    l.Record(1).m_aModes[3].m_nNextMode = ZUB_MODE_QUIZ;
    l.Record(2).m_nFirstMode = ZUB_MODE_NAVIGATION;
    // Every mode starts at 99 so untouched modes show the file's value.
    for (ZubRecordPart& r : l.zub.m_aRecords) {
        for (ZubModeData& m : r.m_aModes) m.m_nTimerSeconds = 99;
    }
    ZubFixture f;
    ASSERT_EQ(f.BuildZub(l), ERR_OK);
    External ext(
        "[TIME_ATTACK]\n"
        "LEVEL_4_PARAM_1_EXTRA_SECONDS_ON_XO = 12\n"
        "LEVEL_4_PARAM_1_EXTRA_SECONDS_ON_HO = 13\n"
        "LEVEL_4_PARAM_1_EXTRA_SECONDS_ON_CO = 14\n"
        "LEVEL_4_PARAM_2_EXTRA_SECONDS_ON_BO = 23\n"
        "LEVEL_4_PARAM_3_EXTRA_SECONDS_ON_XO = 31\n"
        "LEVEL_3_PARAM_1_EXTRA_SECONDS_ON_XO = 77\n"
        "[ZOOM_RATIO]\n"
        "LEVEL_4_PARAM_1_EXTRA_ZOOM = 1.5\n"
        "LEVEL_4_PARAM_3_EXTRA_ZOOM = 2.5\n");
    // Only keys for level 4 apply; the LEVEL_3 key changes nothing.
    f.zub->ReadTimeAttackKeys(&ext.params, 4);
    const auto seconds = [&](u32 r, u32 m) { return f.Record(r).m_aModes[m].m_nTimerSeconds; };
    EXPECT_EQ(seconds(0, 0), 12u);
    EXPECT_EQ(seconds(0, 1), 13u);
    EXPECT_EQ(seconds(0, 2), 99u) << "off the chain: the file's value";
    // Record 1's hidden mode is on the walk but has no HO key, so it gets ZUB_NO_TIMER.
    EXPECT_EQ(seconds(1, 1), ZUB_NO_TIMER) << "walked without a key: no timer";
    EXPECT_EQ(seconds(1, 3), 23u);
    EXPECT_EQ(seconds(1, 0), 99u);
    // Record 2 starts in navigation, so its XO key of 31 is ignored.
    EXPECT_EQ(seconds(2, 0), 99u) << "a record starting in navigation walks nothing";
    // The zoom ratio is stored as the bit pattern of the float: 1.5 for record 0.
    EXPECT_EQ(f.Record(0).m_data.m_nKept, std::bit_cast<u32>(1.5f));
    EXPECT_EQ(f.Record(1).m_data.m_nKept, std::bit_cast<u32>(0.0f)) << "no key: zoom 0";
    EXPECT_EQ(f.Record(2).m_data.m_nKept, 0u) << "not a finding mode first: kept as read";
}

// The saved blocks must parse with the format library's ReadZubState given this level's counts;
// the second reader accepts any bytes.
TEST(LevelZubReadTest, ItsSavedBlocksReadBackThroughTheFormatLibrary) {
    zubtest::ZubFixture f;
    ASSERT_EQ(f.BuildZub(zubtest::MakeZubLevel(3, 2)), ERR_OK);
    // A non-zero current record is set before the blocks are saved.
    f.zub->m_nCurrentRecord = 1;
    EXPECT_TRUE(leveltest::BlocksReadBack(
        *f.zub,
        [](CStream* s) {
            ZubState state;
            return Succeeded(ReadZubState(s, 2, 3, &state));
        },
        [](CStream*) { return true; }));
}

}  // namespace levelzubtest
