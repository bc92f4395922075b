// The find-the-objects part of a level's release file and the scene's state
// additions: hand-written bytes read to their fields and write back to the
// same bytes; modes outside the play's set, indices past the objects or the
// masks, another level's record count and every cut fail and leave the output
// as it was.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FormatBytes.h"
#include "KestruneFormats/ZubPart.h"
#include "LimitedStream.h"
#include "StreamBytes.h"

using namespace formatbytes;

namespace zubparttest {

// Record 0's negative record is 1, so the golden part needs at least two records; read as a
// one-record level it fails.
constexpr u32 kRecords = 2;
// Valid object indices are 0 to 2. List objects and companions are checked against 3, and the
// item-size and per-object tables are sized by it.
constexpr u32 kObjects = 3;

// A no-text entry whose other three fields are zero.
std::string NoEntry() { return Entry(RECORD_ENTRY_NONE, 0, 0, 0); }

// u16 count, then u32 values.
std::string Indices(std::initializer_list<u32> values) {
    // The count is cast to u16, while each value goes out as a full u32.
    std::string b = U16(static_cast<u16>(values.size()));
    for (u32 v : values) b += U32(v);
    return b;
}

// Each zero byte is a list whose count byte is 0, so it reads as empty.
std::string EmptyLists(int count) { return std::string(count, '\0'); }

// A mode entry without texts, timer or list objects, going on to `nextMode`.
std::string PlainMode(u32 nextMode) {
    // Effects 0, no start or end text, not random, no timer, flashlight, kept and any-enabled
    // bytes 0, next record and next level -1, the given next mode, two empty tooltip lists, and no
    // list objects.
    return U8(0) + U8(0) + NoEntry() + NoEntry() + U8(0) + U32(ZUB_NO_TIMER) + U8(0) + U8(0) + U8(0) + U32(0xFFFFFFFF) +
           U32(0xFFFFFFFF) + U32(nextMode) + EmptyLists(2) + Indices({});
}

// An outcome without lists in the file.
std::string BareOutcome(u32 message, i32 record, i32 level, u16 sound) {
    // Record and level go out as their u32 conversions, so -1 is written as all ones.
    return U32(message) + U32(static_cast<u32>(record)) + U32(static_cast<u32>(level)) + U16(sound);
}

std::string NoAnswer() {
    // Text none and correct flag 0, so the right outcome is bare. The wrong outcome carries its
    // message, six empty lists, record and level -1, and sound 0xFFFF.
    return U32(RECORD_ENTRY_NONE) + U8(0) + BareOutcome(RECORD_ENTRY_NONE, -1, -1, 0xFFFF) + U32(RECORD_ENTRY_NONE) +
           EmptyLists(6) + U32(0xFFFFFFFF) + U32(0xFFFFFFFF) + U16(0xFFFF);
}

// The values of record 0 that the corrupt cases change.
struct Record0Values {
    // The defaults rebuild the golden record 0. Record start is allowed as the negative mode but
    // refused as a first or next mode.
    u32 firstMode = ZUB_MODE_HIDDEN;
    u32 negativeMode = ZUB_MODE_RECORD_START;
    u32 nextMode0 = ZUB_MODE_NAVIGATION;
    // Object 2 is the highest valid index out of three.
    u32 listObject = 2;
    u32 companion = 0x00070002;  // object 2, high bits kept
    std::string listObjects;     // replaces mode 0's object list when not empty
    // Record 1 exists, so this index is in range; -1 would mean none.
    i32 negativeRecord = 1;
    i32 nextRecord0 = -1;
    i32 rightRecord0 = 1;   // answer 0's right outcome
    i32 wrongRecord1 = -1;  // answer 1's wrong outcome
};

// Record 0: every field its own value. Mode 0 (burst 11 before sparkle 12)
// lists objects 0 and 2, mode 1 lists none; answer 0 is correct with right
// lists, answer 1's correct flag is clear (no right lists), answers 2 and 3
// are empty places.
std::string Record0(const Record0Values& v = {}) {
    // Toolbar max shown 5, random groups 2, the first mode, the negative objects, negative record
    // and level -1, the negative mode, the negative message, and the interface objects.
    std::string b = U32(5) + U32(2) + U32(v.firstMode) + List16({0x0102}) + U32(u32(v.negativeRecord)) +
                    U32(0xFFFFFFFF) + U32(v.negativeMode) + Entry(300, 1, 7, 0) + List16({0x0002});
    // Mode 0 in file order: burst 11, sparkle 12, start and end entries, random 1, a 90-second
    // timer, flashlight 1, kept 0x5A, any-enabled 1, the next record, next level 2, the next mode,
    // lock tooltips {3}, an empty unlock list, then the list objects.
    b += U8(11) + U8(12) + Entry(310, 0, 0, 0) + Entry(311, 1, 0, 1) + U8(1) + U32(90) + U8(1) + U8(0x5A) + U8(1) +
         U32(u32(v.nextRecord0)) + U32(2) + U32(v.nextMode0) + List8({3}) + List8({}) +
         (v.listObjects.empty() ? Indices({0, v.listObject}) : v.listObjects);
    // Modes 1 to 3 carry no content and chain on through extra, quiz and bonus.
    b += PlainMode(ZUB_MODE_EXTRA) + PlainMode(ZUB_MODE_QUIZ) + PlainMode(ZUB_MODE_BONUS);
    b += U8(0) + U8(1) + U8(0);  // no effect
    b += U8(1) + U8(0) + U8(1);  // sparkle
    // Companions, one per object: a u16 value, then a u16-counted list of u32 entries. Object 0
    // holds value 9 and v.companion, object 1 holds nothing, and object 2 holds entries 0 and 1.
    b += U16(9) + Indices({v.companion}) + U16(0) + Indices({}) + U16(0) + Indices({0, 1});
    // Any-object sound 20, sparkle effect 3, burst effect 4, quiz question 400, and its layout.
    b += U16(20) + U8(3) + U8(4) + U32(400) + U32(ZUB_QUIZ_ONE_COLUMN);
    // answer 0: correct, right outcome with its lists
    b += U32(401) + U8(1) + U32(402) + List32({0x00010005}) + List16({0x0001}) + List16({}) + List16({}) + List16({}) +
         List16({0x0201}) + U32(u32(v.rightRecord0)) + U32(0xFFFFFFFF) + U16(21);
    // Answer 0's wrong outcome: message 403, six empty lists, record and level -1, and no sound.
    b += U32(403) + EmptyLists(6) + U32(0xFFFFFFFF) + U32(0xFFFFFFFF) + U16(0xFFFF);
    // answer 1: correct flag clear, so the right outcome goes from its message to its record
    b += U32(404) + U8(0) + BareOutcome(406, 0, -1, 23);
    // Answer 1's wrong outcome: message 405, hide list {2}, record v.wrongRecord1, level 3, and
    // sound 22.
    b += U32(405) + List32({}) + List16({}) + List16({2}) + List16({}) + List16({}) + List16({}) +
         U32(u32(v.wrongRecord1)) + U32(3) + U16(22);
    // Answers 2 and 3 are empty places.
    b += NoAnswer() + NoAnswer();
    // Four found sounds, then four list sounds; 0xFFFF marks none in each.
    b += U16(30) + U16(31) + U16(0xFFFF) + U16(33) + U16(40) + U16(0xFFFF) + U16(42) + U16(43);
    return b;
}

// Record 1: navigation, nothing else.
std::string Record1() {
    // Navigation as the first mode, no negative objects, negative record and level -1, record
    // start as the negative mode, no message, and no interface objects.
    std::string b = U32(0) + U32(0) + U32(ZUB_MODE_NAVIGATION) + EmptyLists(1) + U32(0xFFFFFFFF) + U32(0xFFFFFFFF) +
                    U32(ZUB_MODE_RECORD_START) + NoEntry() + EmptyLists(1);
    for (int i = 0; i < 4; ++i) b += PlainMode(ZUB_MODE_NAVIGATION);
    // The no-effect and sparkle tables, one zero byte per object in each.
    b += std::string(2 * kObjects, '\0');
    // One companion per object, with value 0 and no entries.
    for (u32 i = 0; i < kObjects; ++i) b += U16(0) + Indices({});
    // No any-object sound, effects 0, no quiz, and a layout of 0.
    b += U16(0xFFFF) + U8(0) + U8(0) + U32(ZUB_QUIZ_NONE) + U32(0);
    for (int i = 0; i < 4; ++i) b += NoAnswer();
    for (int i = 0; i < 8; ++i) b += U16(0xFFFF);
    return b;
}

// Two masks: the first holds two words (1 and the top bit), the second holds none.
std::string Masks() { return U8(2) + U32(2) + U32(0x00000001) + U32(0x80000000) + U32(0); }

// Item sizes, switch on, swing not done, then the masks.
std::string Trailer(const std::string& masks = Masks()) {
    // A width and a height per object, 24 bytes for three objects, then the toolbar-switch and
    // swing-done bytes, then the masks.
    return F32(64.0f) + F32(32.0f) + F32(48.0f) + F32(48.0f) + F32(16.0f) + F32(8.0f) + U8(1) + U8(0) + masks;
}

std::string GoldenPart(const Record0Values& v = {}) { return Record0(v) + Record1() + Trailer(); }

// Bytes a reader refuses for a level of `records` records and `objects` objects.
struct CorruptBytes {
    const char* label;
    std::string bytes;
    u32 records;
    u32 objects;
};

Result ReadPart(const std::string& bytes, u32 records, u32 objects, ZubPart* part) {
    return ReadFrom(bytes, [&](CStream* s) { return ReadZubPart(s, records, objects, part); });
}

// Returns the written bytes, or "<failed>" when the writer refuses.
std::string WritePart(u32 records, u32 objects, const ZubPart& part) {
    return vasktest::StreamBytes([&](CStream* s) { return Succeeded(WriteZubPart(s, records, objects, part)); });
}

TEST(ZubPart, GoldenPartReadsToItsFieldsAndWritesBackTheSameBytes) {
    const std::string golden = GoldenPart();
    ZubPart part;
    ASSERT_EQ(ReadPart(golden, kRecords, kObjects, &part), ERR_OK);
    ASSERT_EQ(part.m_aRecords.size(), kRecords);

    const ZubRecordPart& r = part.m_aRecords[0];
    EXPECT_EQ(r.m_nToolbarMaxShown, 5u);
    EXPECT_EQ(r.m_nRandomGroups, 2u);
    EXPECT_EQ(r.m_nFirstMode, ZUB_MODE_HIDDEN);
    EXPECT_EQ(r.m_aNegativeObjects, std::vector<u32>{0x0102});
    EXPECT_EQ(r.m_nNegativeRecord, 1);
    EXPECT_EQ(r.m_nNegativeLevel, -1);
    EXPECT_EQ(r.m_nNegativeMode, ZUB_MODE_RECORD_START);
    ExpectEntry(r.m_msgNegative, 300, 1, 7, 0);
    EXPECT_EQ(r.m_aInterfaceObjects, std::vector<u32>{2});

    const ZubModeData& m = r.m_aModes[0];
    EXPECT_EQ(m.m_nBurstEffect, 11);  // first in the file
    EXPECT_EQ(m.m_nSparkleEffect, 12);
    ExpectEntry(m.m_msgStart, 310, 0, 0, 0);
    ExpectEntry(m.m_msgEnd, 311, 1, 0, 1);
    EXPECT_EQ(m.m_bRandom, 1);
    EXPECT_EQ(m.m_nTimerSeconds, 90u);
    EXPECT_EQ(m.m_bFlashlight, 1);
    EXPECT_EQ(m.m_nKept, 0x5A);
    EXPECT_EQ(m.m_bAnyEnabled, 1);
    EXPECT_EQ(m.m_nNextRecord, -1);
    EXPECT_EQ(m.m_nNextLevel, 2);
    EXPECT_EQ(m.m_nNextMode, ZUB_MODE_NAVIGATION);
    EXPECT_EQ(m.m_aLockTooltips, std::vector<u32>{3});
    EXPECT_TRUE(m.m_aUnlockTooltips.empty());
    EXPECT_EQ(m.m_aListObjects, (std::vector<u32>{0, 2}));
    EXPECT_TRUE(r.m_aModes[1].m_aListObjects.empty());
    EXPECT_EQ(r.m_aModes[1].m_nNextMode, ZUB_MODE_EXTRA);
    EXPECT_EQ(r.m_aModes[2].m_nNextMode, ZUB_MODE_QUIZ);
    EXPECT_EQ(r.m_aModes[3].m_nTimerSeconds, ZUB_NO_TIMER);

    EXPECT_EQ(r.m_aNoEffect, (std::vector<u8>{0, 1, 0}));
    EXPECT_EQ(r.m_aSparkle, (std::vector<u8>{1, 0, 1}));
    ASSERT_EQ(r.m_aCompanions.size(), kObjects);
    EXPECT_EQ(r.m_aCompanions[0].m_nValue, 9);
    // The whole companion value is kept, not just its object half.
    EXPECT_EQ(r.m_aCompanions[0].m_aEntries, std::vector<u32>{0x00070002});
    EXPECT_TRUE(r.m_aCompanions[1].m_aEntries.empty());
    EXPECT_EQ(r.m_aCompanions[2].m_aEntries, (std::vector<u32>{0, 1}));
    EXPECT_EQ(r.m_nAnySound, 20);
    EXPECT_EQ(r.m_nAnySparkleEffect, 3);
    EXPECT_EQ(r.m_nAnyBurstEffect, 4);
    EXPECT_EQ(r.m_nQuizQuestion, 400u);
    EXPECT_EQ(r.m_nQuizLayout, ZUB_QUIZ_ONE_COLUMN);

    const ZubAnswerData& a0 = r.m_aAnswers[0];
    EXPECT_EQ(a0.m_nText, 401u);
    EXPECT_EQ(a0.m_bCorrect, 1);
    EXPECT_EQ(a0.m_right.m_nMessage, 402u);
    EXPECT_EQ(a0.m_right.m_aAddinTooltips, std::vector<u32>{0x00010005});
    EXPECT_EQ(a0.m_right.m_aShowObjects, std::vector<u32>{1});
    EXPECT_EQ(a0.m_right.m_aUnlockParams, std::vector<u32>{0x0201});
    EXPECT_EQ(a0.m_right.m_nRecord, 1);
    EXPECT_EQ(a0.m_right.m_nLevel, -1);
    EXPECT_EQ(a0.m_right.m_nSound, 21);
    EXPECT_EQ(a0.m_wrong.m_nMessage, 403u);
    const ZubAnswerData& a1 = r.m_aAnswers[1];
    EXPECT_EQ(a1.m_bCorrect, 0);
    EXPECT_EQ(a1.m_right.m_nMessage, 406u);
    EXPECT_TRUE(a1.m_right.m_aAddinTooltips.empty());
    EXPECT_TRUE(a1.m_right.m_aUnlockParams.empty());
    EXPECT_EQ(a1.m_right.m_nRecord, 0);
    EXPECT_EQ(a1.m_right.m_nLevel, -1);
    EXPECT_EQ(a1.m_right.m_nSound, 23);
    EXPECT_EQ(a1.m_wrong.m_nMessage, 405u);
    EXPECT_EQ(a1.m_wrong.m_aHideObjects, std::vector<u32>{2});
    EXPECT_EQ(a1.m_wrong.m_nLevel, 3);
    EXPECT_EQ(a1.m_wrong.m_nSound, 22);
    EXPECT_EQ(r.m_aAnswers[3].m_nText, RECORD_ENTRY_NONE);
    EXPECT_EQ(r.m_aFoundSounds[0], 30);
    EXPECT_EQ(r.m_aFoundSounds[2], 0xFFFF);
    EXPECT_EQ(r.m_aListSounds[3], 43);

    EXPECT_EQ(part.m_aRecords[1].m_nFirstMode, ZUB_MODE_NAVIGATION);
    EXPECT_EQ(part.m_aRecords[1].m_nQuizQuestion, ZUB_QUIZ_NONE);

    const ZubTrailer& t = part.m_trailer;
    ASSERT_EQ(t.m_aItemSizes.size(), kObjects);
    EXPECT_EQ(t.m_aItemSizes[0].m_fWidth, 64.0f);
    EXPECT_EQ(t.m_aItemSizes[0].m_fHeight, 32.0f);
    EXPECT_EQ(t.m_aItemSizes[2].m_fHeight, 8.0f);
    EXPECT_EQ(t.m_bToolbarSwitch, 1);
    EXPECT_EQ(t.m_bSwingDone, 0);
    ASSERT_EQ(t.m_aMasks.size(), 2u);
    EXPECT_EQ(t.m_aMasks[0].m_aWords, (std::vector<u32>{1, 0x80000000}));
    EXPECT_TRUE(t.m_aMasks[1].m_aWords.empty());

    // write, read what was written, write again: the same bytes each time
    const std::string first = WritePart(kRecords, kObjects, part);
    // Writing, reading that back and writing again must all give the golden bytes, so no field
    // shifts or is lost on a second pass.
    EXPECT_EQ(first, golden);
    ZubPart again;
    ASSERT_EQ(ReadPart(first, kRecords, kObjects, &again), ERR_OK);
    EXPECT_EQ(WritePart(kRecords, kObjects, again), golden);
}

TEST(ZubPart, ReadingStopsAtTheEndOfEachForm) {
    ZubRecordPart record;
    // Record 1 must read to its last byte and no further.
    EXPECT_EQ(PositionAfter(Record1(), [&](CStream* s) { return ReadZubRecordPart(s, kObjects, &record); }),
              Record1().size());
    // a record with only empty lists and no answers is the smallest there is
    EXPECT_EQ(Record1().size(), ZubRecordPartMinSize(kObjects));
    // a mode without list objects is its count's two bytes after the lists
    EXPECT_EQ(PlainMode(0).size(), 44u + 2u);
    // a level without masks ends right after the mask count
    ZubTrailer trailer;
    // Two floats per object, the two flag bytes and a zero mask count: 8 × 3 + 3 = 27.
    EXPECT_EQ(PositionAfter(Trailer(U8(0)), [&](CStream* s) { return ReadZubTrailer(s, kObjects, &trailer); }),
              8 * kObjects + 3);
    EXPECT_TRUE(trailer.m_aMasks.empty());
    ZubPart part;
    EXPECT_EQ(PositionAfter(GoldenPart(), [&](CStream* s) { return ReadZubPart(s, kRecords, kObjects, &part); }),
              GoldenPart().size());
}

// Parts built from default values, with only the object-sized tables filled, must write, read back
// and write the same bytes.
TEST(ZubPart, LevelsWithoutObjectsOrRecordsRoundTrip) {
    const struct {
        const char* label;
        u32 records;
        u32 objects;
    } cases[] = {{"no objects", 1, 0}, {"no records", 0, 2}, {"objects at the cap", 1, ZUB_MAX_OBJECTS}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ZubPart part;
        part.m_aRecords.resize(c.records);
        for (ZubRecordPart& r : part.m_aRecords) {
            r.m_aNoEffect.assign(c.objects, 1);
            r.m_aSparkle.assign(c.objects, 0);
            r.m_aCompanions.resize(c.objects);
            // The highest valid index, objects - 1, tests the top edge of the list-object check;
            // with no objects the list stays empty.
            if (c.objects) r.m_aModes[2].m_aListObjects = {c.objects - 1};
        }
        part.m_trailer.m_aItemSizes.resize(c.objects);
        const std::string bytes = WritePart(c.records, c.objects, part);
        ASSERT_NE(bytes, "<failed>");
        ZubPart read;
        ASSERT_EQ(ReadPart(bytes, c.records, c.objects, &read), ERR_OK);
        EXPECT_EQ(WritePart(c.records, c.objects, read), bytes);
    }
}

TEST(ZubPart, CorruptPartsFailAndLeaveThePartAlone) {
    // Builds the golden part with one record-0 value changed.
    const auto with = [](auto change) {
        Record0Values v;
        change(v);
        return GoldenPart(v);
    };
    // One mask claiming 0x01000000 words, with only two present.
    const std::string manyWords = U8(1) + U32(0x01000000) + U32(0) + U32(0);
    // Cap + 1 words, all present, so only the cap can refuse them.
    const std::string capWords = U8(1) + U32(ZUB_MAX_MASK_WORDS + 1) + std::string(4 * (ZUB_MAX_MASK_WORDS + 1), '\0');
    // Modes 4, 5 and 8 are outside the play's set. Record start is refused as a first or next
    // mode. Each index fails at exactly its count. The cases at the end pass whole bytes with
    // level counts those bytes cannot satisfy, such as one record more than they hold.
    const CorruptBytes cases[] = {
        {"first mode 4", with([](Record0Values& v) { v.firstMode = 4; }), kRecords, kObjects},
        {"first mode 5", with([](Record0Values& v) { v.firstMode = 5; }), kRecords, kObjects},
        {"first mode 8", with([](Record0Values& v) { v.firstMode = 8; }), kRecords, kObjects},
        {"first mode record start", with([](Record0Values& v) { v.firstMode = ZUB_MODE_RECORD_START; }), kRecords,
         kObjects},
        {"next mode record start", with([](Record0Values& v) { v.nextMode0 = ZUB_MODE_RECORD_START; }), kRecords,
         kObjects},
        {"next mode 0xFFFFFFFF", with([](Record0Values& v) { v.nextMode0 = 0xFFFFFFFF; }), kRecords, kObjects},
        {"negative mode 4", with([](Record0Values& v) { v.negativeMode = 4; }), kRecords, kObjects},
        {"negative mode 15", with([](Record0Values& v) { v.negativeMode = 15; }), kRecords, kObjects},
        {"list object equal to the object count", with([](Record0Values& v) { v.listObject = kObjects; }), kRecords,
         kObjects},
        {"list object 0xFFFFFFFF", with([](Record0Values& v) { v.listObject = 0xFFFFFFFF; }), kRecords, kObjects},
        {"list objects the file does not hold",
         with([](Record0Values& v) { v.listObjects = U16(0xFFFF) + U32(0); }), kRecords, kObjects},
        {"companion equal to the object count", with([](Record0Values& v) { v.companion = 0x00070000 | kObjects; }),
         kRecords, kObjects},
        {"companion 0xFFFF", with([](Record0Values& v) { v.companion = 0xFFFF; }), kRecords, kObjects},
        {"negative record equal to the record count", with([](Record0Values& v) { v.negativeRecord = kRecords; }),
         kRecords, kObjects},
        {"next record equal to the record count", with([](Record0Values& v) { v.nextRecord0 = kRecords; }), kRecords,
         kObjects},
        {"right answer's record equal to the record count",
         with([](Record0Values& v) { v.rightRecord0 = kRecords; }), kRecords, kObjects},
        {"wrong answer's record below none", with([](Record0Values& v) { v.wrongRecord1 = -2; }), kRecords, kObjects},
        {"negative record past a level of one record", GoldenPart(), 1, kObjects},
        {"objects above the cap", GoldenPart(), kRecords, ZUB_MAX_OBJECTS + 1},
        {"one record more than the file holds", GoldenPart(), kRecords + 1, kObjects},
        {"records the file does not hold", GoldenPart(), 100000, kObjects},
        {"mask words the file does not hold", Record0() + Record1() + Trailer(manyWords), kRecords, kObjects},
        {"mask words above the cap", Record0() + Record1() + Trailer(capWords), kRecords, kObjects},
        {"masks the file does not hold", Record0() + Record1() + Trailer(U8(200) + U32(0)), kRecords, kObjects},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ZubPart part;
        // A refused read must leave this sentinel, the records and the masks as they were.
        part.m_trailer.m_bToolbarSwitch = 77;
        EXPECT_EQ(ReadPart(c.bytes, c.records, c.objects, &part), ERR_FAIL);
        EXPECT_EQ(part.m_trailer.m_bToolbarSwitch, 77);
        EXPECT_TRUE(part.m_aRecords.empty());
        EXPECT_TRUE(part.m_trailer.m_aMasks.empty());
    }
}

TEST(ZubPart, EveryModeOfThePlaysSetReads) {
    // Each mode of the play's set is used as the first, next and negative mode at once.
    for (u32 mode : {0u, 1u, 2u, 3u, 6u, 7u}) {
        SCOPED_TRACE(mode);
        Record0Values v;
        v.firstMode = mode;
        v.nextMode0 = mode;
        v.negativeMode = mode;
        ZubPart part;
        EXPECT_EQ(ReadPart(GoldenPart(v), kRecords, kObjects, &part), ERR_OK);
    }
}

TEST(ZubPart, EveryCutFails) {
    ExpectEveryCutFails(GoldenPart(), [](CStream* s) {
        ZubPart part;
        return ReadZubPart(s, kRecords, kObjects, &part);
    });
}

TEST(ZubPart, WriterRefusesPartsItsReaderWouldRefuseOrMisread) {
    // Each change makes a part that the reader would refuse or read differently, and the writer
    // must refuse it.
    ExpectDamagedWritesFail<ZubPart>(
        {
            {"right lists on an answer whose correct flag is clear",
             [](ZubPart* p) { p->m_aRecords[0].m_aAnswers[1].m_right.m_aShowObjects = {1}; }},
            {"first mode 5", [](ZubPart* p) { p->m_aRecords[1].m_nFirstMode = 5; }},
            {"negative mode 8", [](ZubPart* p) { p->m_aRecords[1].m_nNegativeMode = 8; }},
            {"next mode 14", [](ZubPart* p) { p->m_aRecords[1].m_aModes[3].m_nNextMode = ZUB_MODE_RECORD_START; }},
            {"list object past the objects",
             [](ZubPart* p) { p->m_aRecords[0].m_aModes[1].m_aListObjects = {kObjects}; }},
            {"companion past the objects",
             [](ZubPart* p) { p->m_aRecords[0].m_aCompanions[1].m_aEntries = {kObjects}; }},
            {"no-effect table short of the objects", [](ZubPart* p) { p->m_aRecords[0].m_aNoEffect.pop_back(); }},
            {"sparkle table beyond the objects", [](ZubPart* p) { p->m_aRecords[1].m_aSparkle.push_back(1); }},
            {"companions short of the objects", [](ZubPart* p) { p->m_aRecords[1].m_aCompanions.pop_back(); }},
            {"item sizes short of the objects", [](ZubPart* p) { p->m_trailer.m_aItemSizes.pop_back(); }},
            {"a record fewer", [](ZubPart* p) { p->m_aRecords.pop_back(); }},
            {"negative record past the records", [](ZubPart* p) { p->m_aRecords[0].m_nNegativeRecord = kRecords; }},
            {"next record past the records",
             [](ZubPart* p) { p->m_aRecords[1].m_aModes[2].m_nNextRecord = kRecords; }},
            {"right answer's record past the records",
             [](ZubPart* p) { p->m_aRecords[0].m_aAnswers[0].m_right.m_nRecord = kRecords; }},
            {"wrong answer's record below none",
             [](ZubPart* p) { p->m_aRecords[1].m_aAnswers[3].m_wrong.m_nRecord = -2; }},
            {"masks beyond a byte count", [](ZubPart* p) { p->m_trailer.m_aMasks.resize(ZUB_MAX_MASKS + 1); }},
            {"a tooltip list value beyond a byte",
             [](ZubPart* p) { p->m_aRecords[0].m_aModes[0].m_aLockTooltips = {0x100}; }},
            {"list objects beyond a u16 count",
             [](ZubPart* p) { p->m_aRecords[0].m_aModes[0].m_aListObjects.assign(0x10000, 0); }},
        },
        [](ZubPart* part) { return ReadPart(GoldenPart(), kRecords, kObjects, part); },
        [](CStream* s, const ZubPart& part) { return WriteZubPart(s, kRecords, kObjects, part); });
}

TEST(ZubPart, EveryShortWriteFails) {
    ZubPart part;
    ASSERT_EQ(ReadPart(GoldenPart(), kRecords, kObjects, &part), ERR_OK);
    ExpectEveryShortWriteFails(GoldenPart().size(),
                               [&](CStream* s) { return WriteZubPart(s, kRecords, kObjects, part); });
}

// Two records over three objects, every record with its entry table.
ScreenPart Screen() {
    ScreenPart screen;
    // The header counts match the tables built below: two records over three objects.
    screen.m_header.m_nRecordCount = kRecords;
    screen.m_header.m_nObjectCount = kObjects;
    screen.m_aObjects.resize(kObjects);
    for (u32 r = 0; r < kRecords; ++r) {
        // One entry per object; object 0's list chains to object 2 while keeping the value's high
        // bits.
        auto table = std::make_unique<ScreenEntryTable>(kObjects);
        (*table)[0].m_aList = {0x00010002};  // object 2 chained, high bits kept
        screen.m_aRecordTables.push_back(std::move(table));
    }
    screen.m_aOrder = {0, 1, 2};
    return screen;
}

TEST(ZubPart, ScreenCheckWantsEntryTablesAndIndicesInRange) {
    ZubTrailer twoMasks;
    // Two masks allow mask indices 0 and 1.
    twoMasks.m_aMasks.resize(2);
    // With no masks, the check lets any mask index through, as the last case shows.
    const ZubTrailer noMasks;
    const struct {
        const char* label;
        void (*change)(ScreenPart*);
        const ZubTrailer* trailer;
        Result result;
    } cases[] = {
        {"tables, chains and mask indices in range", [](ScreenPart* s) { s->m_aObjects[2].m_nMaskIndex = 1; },
         &twoMasks, ERR_OK},
        {"a record without its entry table", [](ScreenPart* s) { s->m_aRecordTables[1].reset(); }, &twoMasks,
         ERR_FAIL},
        {"read without record tables", [](ScreenPart* s) { s->m_aRecordTables.clear(); }, &twoMasks, ERR_FAIL},
        {"a chained object past the objects", [](ScreenPart* s) { (*s->m_aRecordTables[1])[2].m_aList = {kObjects}; },
         &twoMasks, ERR_FAIL},
        {"a mask index equal to the mask count", [](ScreenPart* s) { s->m_aObjects[1].m_nMaskIndex = 2; }, &twoMasks,
         ERR_FAIL},
        {"any mask index in a level without masks", [](ScreenPart* s) { s->m_aObjects[1].m_nMaskIndex = 9; },
         &noMasks, ERR_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScreenPart screen = Screen();
        c.change(&screen);
        // Each case changes one part of a valid screen and checks whether CheckZubScreenPart
        // accepts it against the given trailer.
        EXPECT_EQ(CheckZubScreenPart(screen, *c.trailer), c.result);
    }
}

// Per record: negative message, negative effect, per mode objective, start
// and end entries, effect-done bytes, companion counts.
std::string StateRecord(u32 base) {
    // The negative-effect byte is the base's low byte, so 100 and 200 read back as themselves.
    std::string b = Entry(base, 1, 2, 1) + U8(static_cast<u8>(base));
    // Each of the four modes: objective base + 10m + 1, start base + 10m + 2, and no end text. For
    // base 200, mode 3's start is 200 + 30 + 2 = 232.
    for (u32 m = 0; m < 4; ++m) b += Entry(base + 10 * m + 1, 1, 0, 0) + Entry(base + 10 * m + 2, 0, 3, 1) + NoEntry();
    // Effect-done bytes per object (1, 0, 1), then companion counts per object (0, 2, 0xFFFF).
    return b + U8(1) + U8(0) + U8(1) + U16(0) + U16(2) + U16(0xFFFF);
}

// Negative object 2 pending, busy, was hidden, two records.
std::string GoldenState(u32 pending = 2, u32 records = kRecords) {
    // Pending negative object, busy 1, negative-was-visible 0, the stored record count, then the
    // two records.
    return U32(pending) + U8(1) + U8(0) + U32(records) + StateRecord(100) + StateRecord(200);
}

Result ReadState(const std::string& bytes, u32 records, u32 objects, ZubState* state) {
    return ReadFrom(bytes, [&](CStream* s) { return ReadZubState(s, records, objects, state); });
}

TEST(ZubState, GoldenBlockReadsToItsFieldsAndWritesBackTheSameBytes) {
    ZubState state;
    ASSERT_EQ(ReadState(GoldenState(), kRecords, kObjects, &state), ERR_OK);
    EXPECT_EQ(state.m_nPendingNegative, 2);
    EXPECT_EQ(state.m_bBusy, 1);
    EXPECT_EQ(state.m_bNegativeWasVisible, 0);
    ASSERT_EQ(state.m_aRecords.size(), kRecords);
    const ZubRecordState& r = state.m_aRecords[1];
    ExpectEntry(r.m_msgNegative, 200, 1, 2, 1);
    EXPECT_EQ(r.m_nNegativeEffect, 200);
    ExpectEntry(r.m_aModes[0].m_objective, 201, 1, 0, 0);
    ExpectEntry(r.m_aModes[3].m_msgStart, 232, 0, 3, 1);
    ExpectEntry(r.m_aModes[3].m_msgEnd, RECORD_ENTRY_NONE, 0, 0, 0);
    EXPECT_EQ(r.m_aEffectDone, (std::vector<u8>{1, 0, 1}));
    EXPECT_EQ(r.m_aCompanionCounts, (std::vector<u16>{0, 2, 0xFFFF}));

    const auto write = [&](const ZubState& s) {
        return vasktest::StreamBytes(
            [&](CStream* out) { return Succeeded(WriteZubState(out, kRecords, kObjects, s)); });
    };
    const std::string first = write(state);
    EXPECT_EQ(first, GoldenState());
    ZubState again;
    ASSERT_EQ(ReadState(first, kRecords, kObjects, &again), ERR_OK);
    EXPECT_EQ(write(again), GoldenState());
    // Each output that takes fewer bytes than the block needs must make the writer fail.
    ExpectEveryShortWriteFails(first.size(), [&](CStream* s) { return WriteZubState(s, kRecords, kObjects, state); });
}

TEST(ZubState, NoPendingNegativeIsMinusOne) {
    ZubState state;
    // The all-ones pending value reads as -1; one less than all ones is refused below.
    ASSERT_EQ(ReadState(GoldenState(0xFFFFFFFF), kRecords, kObjects, &state), ERR_OK);
    EXPECT_EQ(state.m_nPendingNegative, -1);
}

TEST(ZubState, CorruptBlocksFailAndLeaveTheStateAlone) {
    // The stored record count must match the level's in both directions. The pending value must be
    // -1 or an object index. A matching count with no record bytes behind it fails, and so does an
    // object count above the cap.
    const CorruptBytes cases[] = {
        {"stored record count below the level's", GoldenState(), kRecords + 1, kObjects},
        {"stored record count above the level's", GoldenState(), kRecords - 1, kObjects},
        {"pending negative equal to the object count", GoldenState(kObjects), kRecords, kObjects},
        {"pending negative -2", GoldenState(0xFFFFFFFE), kRecords, kObjects},
        {"records the stream does not hold", U32(0xFFFFFFFF) + U8(0) + U8(1) + U32(0x10000000), 0x10000000, kObjects},
        {"objects above the cap", GoldenState(), kRecords, ZUB_MAX_OBJECTS + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ZubState state;
        // A refused read must leave this sentinel and the empty records as they were.
        state.m_bBusy = 77;
        EXPECT_EQ(ReadState(c.bytes, c.records, c.objects, &state), ERR_FAIL);
        EXPECT_EQ(state.m_bBusy, 77);
        EXPECT_TRUE(state.m_aRecords.empty());
    }
    ExpectEveryCutFails(GoldenState(), [](CStream* s) {
        ZubState state;
        return ReadZubState(s, kRecords, kObjects, &state);
    });
}

TEST(ZubState, WriterRefusesStatesItsReaderWouldRefuse) {
    ExpectDamagedWritesFail<ZubState>(
        {
            {"a record fewer", [](ZubState* s) { s->m_aRecords.pop_back(); }},
            {"effect-done bytes short of the objects", [](ZubState* s) { s->m_aRecords[0].m_aEffectDone.pop_back(); }},
            {"companion counts beyond the objects",
             [](ZubState* s) { s->m_aRecords[1].m_aCompanionCounts.push_back(0); }},
            {"pending negative past the objects", [](ZubState* s) { s->m_nPendingNegative = kObjects; }},
        },
        [](ZubState* state) { return ReadState(GoldenState(), kRecords, kObjects, state); },
        [](CStream* s, const ZubState& state) { return WriteZubState(s, kRecords, kObjects, state); });
}

}  // namespace zubparttest
