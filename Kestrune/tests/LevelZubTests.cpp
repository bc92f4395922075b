// The find-the-objects level's data side: its release data read into the
// records, what a corrupt level costs, the saved state and progress, the
// answers to the world's questions, the record sounds and the time-attack
// values of the external parameters.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <string>
#include <vector>

#include "ZubTestKit.h"

using zubtest::MakeZubLevel;
using zubtest::ZubFixture;
using zubtest::ZubLevel;

namespace {

// Entry fills a RecordEntry's four fields in their declared order, and flag, second and done
// default to zero, so Entry(41) is id 41 with the other three fields zero.
RecordEntry Entry(u32 id, u8 flag = 0, u32 second = 0, u8 done = 0) { return RecordEntry{id, flag, second, done}; }

// Two entries match only when all four fields agree; the checks below use it through EXPECT_TRUE.
bool SameEntry(const RecordEntry& a, const RecordEntry& b) {
    return a.m_nId == b.m_nId && a.m_bFlag == b.m_bFlag && a.m_nSecond == b.m_nSecond && a.m_bDone == b.m_bDone;
}

}  // namespace

// MakeZubLevel(4, 2) gives the level whose per-object vectors read back with four entries and
// whose level base counts two records; only record 0 is filled here, and the checks compare each
// field written with what the reader built.
TEST(LevelZubReadTest, ASmallLevelReachesItsRecordsModesAnswersAndTrailer) {
    ZubLevel l = MakeZubLevel(4, 2);
    ZubRecordPart& r = l.Record(0);
    r.m_nToolbarMaxShown = 5;
    r.m_nRandomGroups = 2;
    r.m_nFirstMode = ZUB_MODE_EXTRA;
    // (0 << 8) | 3 is the plain value 3, and the read list holds exactly that value.
    r.m_aNegativeObjects = {(0 << 8) | 3};
    r.m_nNegativeRecord = 1;
    r.m_nNegativeMode = ZUB_MODE_HIDDEN;
    r.m_msgNegative = Entry(40, 1, 9, 0);
    r.m_aInterfaceObjects = {(0 << 8) | 2, (0 << 8) | 1};
    // Only the extra mode is filled; the bonus mode keeps its defaults, which the checks on its
    // list count and lock list rely on.
    ZubModeData& m = r.m_aModes[ZUB_MODE_EXTRA];
    m.m_nBurstEffect = 7;
    m.m_nSparkleEffect = 3;
    m.m_msgStart = Entry(41);
    m.m_msgEnd = Entry(42, 1);
    m.m_bRandom = 1;
    m.m_nTimerSeconds = 30;
    m.m_bFlashlight = 1;
    m.m_nKept = 0x5A;
    m.m_bAnyEnabled = 1;
    // The next record and next level land in m_next[0] and m_next[1], so -1 here must come back as
    // m_next[1] == -1.
    m.m_nNextRecord = 1;
    m.m_nNextLevel = -1;
    m.m_nNextMode = ZUB_MODE_QUIZ;
    m.m_aLockTooltips = {2};
    m.m_aUnlockTooltips = {0, 1};
    m.m_aListObjects = {3, 0};
    r.m_aNoEffect = {0, 1, 0, 0};
    r.m_aSparkle = {1, 0, 0, 1};
    // Only object 1 gets a companion: value 0x77 with two entries, so its count reads as 2 while
    // object 0's stays 0.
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
    // An item size is set for index 2 alone; ItemSize(2) must then be non-null with both sizes,
    // while ItemSize(4) gives nullptr.
    l.zub.m_trailer.m_aItemSizes[2] = {48.0f, 24.0f};
    l.zub.m_trailer.m_bToolbarSwitch = 1;
    l.zub.m_trailer.m_bSwingDone = 0;
    // Two masks go into the trailer, the first with two words and the second empty, and object 3
    // points at mask index 1.
    l.zub.m_trailer.m_aMasks = {{{0xF0F0F0F0u, 0x1u}}, {{}}};
    l.objects[3].m_nMaskIndex = 1;

    ZubFixture f;
    // ASSERT stops the test here when the build fails, since every later check reads the built
    // level.
    ASSERT_EQ(f.BuildZub(l), ERR_OK);
    ScreenLayeredLevelZub& z = *f.zub;
    EXPECT_EQ(z.m_nType, SCREEN_TYPE_LEVEL_ZUB);
    const ZubRecord& got = f.Record(0);
    EXPECT_EQ(got.m_nToolbarMaxShown, 5u);
    EXPECT_EQ(got.m_nRandomGroups, 2u);
    EXPECT_EQ(got.m_nFirstMode, ZUB_MODE_EXTRA);
    ASSERT_NE(got.m_pNegativeObjects, nullptr);
    EXPECT_EQ(got.m_pNegativeObjects->m_aEntries, std::vector<u32>{3});
    // The dynamic_cast checks prove that the reader made the specific list class for each slot,
    // not only a list with the right entries.
    EXPECT_NE(dynamic_cast<ParamActionList_NegativeObjects*>(got.m_pNegativeObjects.get()), nullptr);
    EXPECT_NE(dynamic_cast<ParamActionList_InterfaceObjects*>(got.m_pInterfaceObjects.get()), nullptr);
    EXPECT_EQ(got.m_pInterfaceObjects->m_aEntries, (std::vector<u32>{2, 1}));
    EXPECT_EQ(got.m_nNegativeRecord, 1);
    // The part never sets a negative level, and the read record holds -1 for it.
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
    // The list objects and their count must agree: two entries, count 2.
    EXPECT_EQ(mode.m_pListObjects, (std::vector<u32>{3, 0}));
    EXPECT_EQ(mode.m_nListObjects, 2);
    EXPECT_EQ(got.m_aModes[ZUB_MODE_BONUS].m_nListObjects, 0) << "a mode with no list objects";
    EXPECT_NE(got.m_aModes[ZUB_MODE_BONUS].m_pLockTooltips, nullptr) << "every mode has its two lists";

    EXPECT_EQ(got.m_pNoEffect, (std::vector<u8>{0, 1, 0, 0}));
    EXPECT_EQ(got.m_pSparkle, (std::vector<u8>{1, 0, 0, 1}));
    // Effect-done flags, emitters and companion counts are not taken from the file; each starts at
    // zero or null, one per object.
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
    // The right answer still gets its added-tooltip and unlock-parameter lists, even though the
    // part filled only its show list.
    EXPECT_NE(dynamic_cast<ParamActionList_AddinTooltips*>(right.m_right.m_pAddinTooltips.get()), nullptr);
    EXPECT_NE(dynamic_cast<ParamActionList_UnlockParams*>(right.m_right.m_pUnlockParams.get()), nullptr);
    EXPECT_EQ(right.m_right.m_nLevel, 2);
    EXPECT_EQ(right.m_right.m_nSound, 8);
    const ZubAnswer& wrong = got.m_aAnswers[1];
    EXPECT_EQ(wrong.m_bCorrect, 0);
    EXPECT_EQ(wrong.m_right.m_pShowObjects, nullptr) << "a wrong answer's right outcome has no lists";
    EXPECT_EQ(wrong.m_right.m_pUnlockParams, nullptr);
    // The wrong answer's wrong outcome carries the hide list {2, 3} and the record index 0 written
    // above.
    ASSERT_NE(wrong.m_wrong.m_pHideObjects, nullptr);
    EXPECT_EQ(wrong.m_wrong.m_pHideObjects->m_aEntries, (std::vector<u32>{2, 3}));
    EXPECT_EQ(wrong.m_wrong.m_nRecord, 0);
    EXPECT_EQ(got.m_aFoundSounds[1], 11);
    EXPECT_EQ(got.m_aListSounds[3], 12);
    // A found sound that was never set reads back as LEVEL_SOUND_NONE.
    EXPECT_EQ(got.m_aFoundSounds[0], LEVEL_SOUND_NONE);

    ASSERT_NE(z.ItemSize(2), nullptr);
    EXPECT_EQ(z.ItemSize(2)[0], 48.0f);
    EXPECT_EQ(z.ItemSize(2)[1], 24.0f);
    EXPECT_EQ(z.ItemSize(4), nullptr);
    EXPECT_EQ(z.m_bToolbarSwitch, 1);
    EXPECT_EQ(z.m_bSwingDone, 0);
    // The mask count is 2 after reading, and the empty second mask keeps a word count of 0.
    ASSERT_EQ(z.m_nMaskCount, 2);
    EXPECT_EQ(z.m_pMasks[0].m_nCount, 2u);
    EXPECT_EQ(z.m_pMasks[0].m_pWords, (std::vector<u32>{0xF0F0F0F0u, 0x1u}));
    EXPECT_EQ(z.m_pMasks[1].m_nCount, 0u);
    EXPECT_EQ(f.data->m_nParamCount, 2u) << "the level base counts the records";
    // Record 1 was left at its defaults, yet its negative-object list is still built.
    EXPECT_NE(f.Record(1).m_pNegativeObjects, nullptr);
}
