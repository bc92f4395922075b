// The level part of a level's release file, the level's state and progress
// blocks, the star record and the hint block: hand-written bytes read to
// their fields and write back to the same bytes; counts and stored indices
// out of range fail, and so does every cut.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FormatBytes.h"
#include "KestruneFormats/LevelPart.h"
#include "KestruneFormats/ScreenRelease.h"
#include "LimitedStream.h"
#include "StreamBytes.h"

using namespace formatbytes;

namespace levelparttest {

// Record 0 of the golden level: every field its own value, every list with
// entries its own, and one exit sound per exit given.
std::string Record0(const std::string& exitSounds) {
    // The 20 fixed head bytes in read order: the byte read as m_nByte4, the view lock, four bytes
    // 12 to 15, a kept u32, a float, the byte read as m_nByte24, and waiting sound 7.
    std::string b = U8(4) + U32(1) + U8(12) + U8(13) + U8(14) + U8(15) + U32(0xCAFE) + F32(2.5f) + U8(24) + U16(7);
    // The waiting entry, the text and music names, and then the start entry. Each entry holds the
    // four values that ExpectEntry checks.
    b += Entry(100, 0, 5, 0) + Name("back_02.png") + Name("level1.ogg") + Entry(101, 1, 6, 0);
    // The six open lists: show, hide, lock and unlock hold u16 values, and the two tooltip lists
    // hold bytes. One list of each width is left empty, so record 0 covers empty lists too.
    b += List16({0x0001, 0x0102}) + List16({0x0003}) + List16({}) + List16({0x0004}) + List8({9}) + List8({});
    // The time-out entry, its sound 8, and the leave entry.
    b += Entry(102, 0, 0, 0) + U16(8) + Entry(103, 0, 0, 1);
    // The seven close lists, in the order the golden test checks them: lock and unlock tooltips,
    // unlock params, show, hide, lock and unlock.
    b += List8({}) + List8({1, 2}) + List16({0x0203}) + List16({}) + List16({0x0005}) + List16({}) + List16({6});
    // Two ambient entries, each a min delay, a max delay, a sound and a loop byte. The second has
    // sound 0xFFFF.
    b += F32(30.0f) + F32(90.0f) + U16(3) + U8(1) + F32(60.0f) + F32(60.0f) + U16(0xFFFF) + U8(0);
    // The exit sounds come before the final navigation-take byte. Their count is not stored in the
    // record; it follows the part's exit count.
    return b + exitSounds + U8(1);
}

// Record 1: every list empty, no texts, no sounds.
std::string Record1(const std::string& exitSounds) {
    // Zeros throughout, except for the waiting sound 0xFFFF.
    std::string b = U8(0) + U32(0) + U8(0) + U8(0) + U8(0) + U8(0) + U32(0) + F32(0.0f) + U8(0) + U16(0xFFFF);
    b += Entry(0xFFFFFFFF, 0, 0, 0) + Name("") + Name("") + Entry(0xFFFFFFFF, 0, 0, 0);
    // Six zero counts for the open lists; an empty list is only its count byte.
    for (int i = 0; i < 6; ++i) b += U8(0);
    b += Entry(0xFFFFFFFF, 0, 0, 0) + U16(0xFFFF) + Entry(0xFFFFFFFF, 0, 0, 0);
    // Seven zero counts for the close lists, giving the 13 count bytes of a record with every list
    // empty.
    for (int i = 0; i < 7; ++i) b += U8(0);
    b += F32(0.0f) + F32(0.0f) + U16(0xFFFF) + U8(0) + F32(0.0f) + F32(0.0f) + U16(0xFFFF) + U8(0);
    return b + exitSounds + U8(0);
}

// Start record 1, exits (object 2 -> level 5) and (object 0 -> level 3).
std::string GoldenPart() {
    // Exit count 2 means each record carries two u16 exit sounds, in exit order: record 0 gives 11
    // and 0xFFFF, and record 1 gives 0xFFFF and 12.
    return U32(1) + U32(2) + U32(2) + U32(5) + U32(0) + U32(3) + Record0(U16(11) + U16(0xFFFF)) +
           Record1(U16(0xFFFF) + U16(12));
}

// Two records, as in GoldenPart, and three scene objects, so exit objects 2 and 0 are in range
// while 3 is not.
constexpr u32 kRecords = 2;
constexpr u32 kObjects = 3;

Result ReadPart(const std::string& bytes, u32 records, u32 objects, LevelPart* part) {
    return ReadFrom(bytes, [&](CStream* s) { return ReadLevelPart(s, records, objects, part); });
}

TEST(LevelPart, GoldenPartReadsToItsFieldsAndWritesBackTheSameBytes) {
    const std::string golden = GoldenPart();
    LevelPart part;
    ASSERT_EQ(ReadPart(golden, kRecords, kObjects, &part), ERR_OK);
    EXPECT_EQ(part.m_nStartRecord, 1u);
    ASSERT_EQ(part.m_aExits.size(), 2u);
    EXPECT_EQ(part.m_aExits[0].m_nObject, 2u);
    EXPECT_EQ(part.m_aExits[0].m_nLevel, 5u);
    EXPECT_EQ(part.m_aExits[1].m_nObject, 0u);
    EXPECT_EQ(part.m_aExits[1].m_nLevel, 3u);
    ASSERT_EQ(part.m_aRecords.size(), 2u);

    // Every field of record 0 holds a value of its own, so two fields read in the wrong order
    // would show up here.
    const LevelRecordData& r = part.m_aRecords[0];
    EXPECT_EQ(r.m_nByte4, 4);
    EXPECT_EQ(r.m_nViewLock, 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.m_aBytes12), 4), "\x0C\x0D\x0E\x0F");
    EXPECT_EQ(r.m_nKept, 0xCAFEu);
    EXPECT_EQ(r.m_fValue, 2.5f);
    EXPECT_EQ(r.m_nByte24, 24);
    EXPECT_EQ(r.m_nWaitingSound, 7);
    ExpectEntry(r.m_waiting, 100, 0, 5, 0);
    EXPECT_STREQ(r.m_szText, "back_02.png");
    EXPECT_STREQ(r.m_szMusic, "level1.ogg");
    ExpectEntry(r.m_start, 101, 1, 6, 0);
    EXPECT_EQ(r.m_aOpenShow, (std::vector<u16>{0x0001, 0x0102}));
    EXPECT_EQ(r.m_aOpenHide, std::vector<u16>{0x0003});
    EXPECT_TRUE(r.m_aOpenLock.empty());
    EXPECT_EQ(r.m_aOpenUnlock, std::vector<u16>{0x0004});
    EXPECT_EQ(r.m_aOpenLockTooltips, std::vector<u8>{9});
    EXPECT_TRUE(r.m_aOpenUnlockTooltips.empty());
    ExpectEntry(r.m_timeOut, 102, 0, 0, 0);
    EXPECT_EQ(r.m_nTimeOutSound, 8);
    ExpectEntry(r.m_leave, 103, 0, 0, 1);
    EXPECT_TRUE(r.m_aCloseLockTooltips.empty());
    EXPECT_EQ(r.m_aCloseUnlockTooltips, (std::vector<u8>{1, 2}));
    EXPECT_EQ(r.m_aCloseUnlockParams, std::vector<u16>{0x0203});
    EXPECT_TRUE(r.m_aCloseShow.empty());
    EXPECT_EQ(r.m_aCloseHide, std::vector<u16>{0x0005});
    EXPECT_TRUE(r.m_aCloseLock.empty());
    EXPECT_EQ(r.m_aCloseUnlock, std::vector<u16>{6});
    EXPECT_EQ(r.m_aAmbient[0].m_fMinDelay, 30.0f);
    EXPECT_EQ(r.m_aAmbient[0].m_fMaxDelay, 90.0f);
    EXPECT_EQ(r.m_aAmbient[0].m_nSound, 3);
    EXPECT_EQ(r.m_aAmbient[0].m_bLoop, 1);
    EXPECT_EQ(r.m_aAmbient[1].m_fMinDelay, 60.0f);
    EXPECT_EQ(r.m_aAmbient[1].m_nSound, 0xFFFF);
    EXPECT_EQ(r.m_aExitSounds, (std::vector<u16>{11, 0xFFFF}));
    EXPECT_EQ(r.m_bNavigationTake, 1);
    EXPECT_EQ(part.m_aRecords[1].m_aExitSounds, (std::vector<u16>{0xFFFF, 12}));
    EXPECT_EQ(part.m_aRecords[1].m_bNavigationTake, 0);

    // Writing the parsed part must give back the golden bytes exactly.
    EXPECT_EQ(vasktest::StreamBytes([&](CStream* s) { return !Failed(WriteLevelPart(s, part)); }), golden);
}

TEST(LevelPart, ARecordIsItsFixedBytesItsListsAndItsExitSounds) {
    // Record 1 has 13 empty lists; record 0 adds 15 entries over 2 and 1 byte
    EXPECT_EQ(Record1("").size(), LEVEL_RECORD_FIXED_SIZE + LEVEL_RECORD_LIST_COUNT);
    // Two exit sounds add 4 bytes to the empty record, which is the minimum record size for a
    // level with two exits.
    EXPECT_EQ(Record1(U16(1) + U16(2)).size(), LevelRecordMinSize(2));
}

TEST(LevelPart, WithoutExitsNoExitSoundIsReadOrWritten) {
    // Exit count 0, so neither record carries exit sounds.
    const std::string bytes = U32(0) + U32(0) + Record0("") + Record1("");
    LevelPart part;
    u32 position = 0;
    // Extra bytes follow the part, so the position check shows that the reader stops at the part's
    // end.
    ASSERT_EQ(ReadFrom(bytes + "kind part",
                       [&](CStream* s) {
                           const Result r = ReadLevelPart(s, kRecords, kObjects, &part);
                           // Tell is taken inside the read callback, while the stream still
                           // exists.
                           position = s->Tell();
                           return r;
                       }),
              ERR_OK);
    // The position equals the part's own length, so "kind part" was left unread.
    EXPECT_EQ(position, bytes.size());
    EXPECT_TRUE(part.m_aExits.empty());
    EXPECT_TRUE(part.m_aRecords[0].m_aExitSounds.empty());
    // The navigation-take byte is still read right after the empty run of exit sounds.
    EXPECT_EQ(part.m_aRecords[0].m_bNavigationTake, 1);
    EXPECT_EQ(vasktest::StreamBytes([&](CStream* s) { return !Failed(WriteLevelPart(s, part)); }), bytes);
}

TEST(LevelPart, NamesWithoutATerminatorAreReadTerminated) {
    // A start record 0 and no exits, followed by one empty record.
    std::string bytes = U32(0) + U32(0) + Record1("");
    const std::size_t text = 4 + 4 + 20 + 10;  // the text field of record 0
    // Overwrites both name fields, text and music, leaving no terminator in either.
    bytes.replace(text, 2 * LEVEL_NAME_SIZE, std::string(2 * LEVEL_NAME_SIZE, 'x'));
    LevelPart part;
    ASSERT_EQ(ReadPart(bytes, 1, kObjects, &part), ERR_OK);
    // The reader keeps the last byte of each field for a terminator.
    EXPECT_EQ(std::strlen(part.m_aRecords[0].m_szText), LEVEL_NAME_SIZE - 1);
    EXPECT_EQ(std::strlen(part.m_aRecords[0].m_szMusic), LEVEL_NAME_SIZE - 1);

    // the writer gives only terminated fields
    LevelRecordData record;
    // A default record whose music name is filled to its last byte.
    std::memset(record.m_szMusic, 'y', LEVEL_NAME_SIZE);
    EXPECT_EQ(vasktest::StreamBytes([&](CStream* s) { return !Failed(WriteLevelRecord(s, 0, record)); }),
              "<failed>");
}

TEST(LevelPart, OutOfRangeValuesFail) {
    // Each record carries one exit sound, to match the single exit that most cases declare.
    const std::string records = Record0(U16(1)) + Record1(U16(2));
    // Among the cases: exit count LEVEL_MAX_EXITS with the bytes of only one exit; 1000 or 3
    // records where 2 are held; and a list count of 0xFF written at offset 20 + 10 + 520 + 10.
    // That offset is past the head, the waiting entry, both names and the start entry, so it lands
    // on the first list's count, and 255 u16 entries do not fit in the rest of the record.
    const struct {
        const char* label;
        std::string bytes;
        u32 records;
    } cases[] = {
        {"start record equal to the record count", U32(2) + U32(1) + U32(0) + U32(0) + records, 2},
        {"start record 0xFFFFFFFF", U32(0xFFFFFFFF) + U32(1) + U32(0) + U32(0) + records, 2},
        {"a level without records", U32(0) + U32(0), 0},
        {"exit object equal to the object count", U32(0) + U32(1) + U32(kObjects) + U32(0) + records, 2},
        {"exit count above the cap", U32(0) + U32(LEVEL_MAX_EXITS + 1) + std::string(8 * (LEVEL_MAX_EXITS + 1), '\0'),
         2},
        {"exits the file does not hold", U32(0) + U32(LEVEL_MAX_EXITS) + U32(0) + U32(0), 2},
        {"records the file does not hold", U32(0) + U32(1) + U32(0) + U32(0) + records, 1000},
        {"one record fewer than the screen's", U32(0) + U32(1) + U32(0) + U32(0) + records, 3},
        {"a list the file does not hold", U32(0) + U32(0) + Record1("").replace(20 + 10 + 520 + 10, 1, "\xFF"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        LevelPart part;
        // A sentinel that each failing read must leave as it was, along with an empty record list.
        part.m_nStartRecord = 77;
        EXPECT_EQ(ReadPart(c.bytes, c.records, kObjects, &part), ERR_FAIL);
        EXPECT_EQ(part.m_nStartRecord, 77u);
        EXPECT_TRUE(part.m_aRecords.empty());
    }
}

TEST(LevelPart, EveryCutFails) {
    ExpectEveryCutFails(GoldenPart(), [](CStream* s) {
        LevelPart part;
        return ReadLevelPart(s, kRecords, kObjects, &part);
    });
}

TEST(LevelPart, WriterRefusesPartsItsReaderWouldMisread) {
    // The damages: record 1 loses one of its two exit sounds, a close list gets 256 entries though
    // its count is one byte, and the exits go one past LEVEL_MAX_EXITS.
    ExpectDamagedWritesFail<LevelPart>(
        {
            {"exit sounds fewer than the exits", [](LevelPart* p) { p->m_aRecords[1].m_aExitSounds.pop_back(); }},
            {"a list beyond a u8 count", [](LevelPart* p) { p->m_aRecords[0].m_aCloseShow.assign(256, 0); }},
            {"exits above the cap", [](LevelPart* p) { p->m_aExits.resize(LEVEL_MAX_EXITS + 1); }},
        },
        [](LevelPart* part) { return ReadPart(GoldenPart(), kRecords, kObjects, part); },
        [](CStream* s, const LevelPart& part) { return WriteLevelPart(s, part); });
}

TEST(LevelPart, EveryShortWriteFails) {
    LevelPart part;
    ASSERT_EQ(ReadPart(GoldenPart(), kRecords, kObjects, &part), ERR_OK);
    // Every stream shorter than the golden bytes must make the writer fail.
    ExpectEveryShortWriteFails(GoldenPart().size(), [&](CStream* s) { return WriteLevelPart(s, part); });
}

// Record 0: waiting, start, objective, leave, leave objective.
std::string StateRecordBytes(u32 base) {
    // Five entries per record: waiting, start, objective, leave and leave objective. The first
    // four are numbered up from base, and the last has first value 0xFFFFFFFF.
    return Entry(base, 0, 1, 1) + Entry(base + 1, 1, 2, 0) + Entry(base + 2, 1, 0, 0) + Entry(base + 3, 0, 0, 0) +
           Entry(0xFFFFFFFF, 0, 0, 0);
}

// State 6, record 1, waiting text 42, two queued texts, aborted, two records.
std::string GoldenState() {
    // State 6, current record 1, waiting text 42, a queue count of 2 with its two texts, the
    // aborted and time-out bytes, and a stored record count of 2.
    return U32(6) + U32(1) + U32(42) + U32(2) + U32(500) + U32(501) + U8(1) + U8(0) + U32(2) + StateRecordBytes(10) +
           StateRecordBytes(20);
}

TEST(LevelState, GoldenBlockReadsToItsFieldsAndWritesBackTheSameBytes) {
    LevelState state;
    // The level's record count, 2, must equal the count stored in the block.
    ASSERT_EQ(ReadFrom(GoldenState(), [&](CStream* s) { return ReadLevelState(s, 2, &state); }), ERR_OK);
    EXPECT_EQ(state.m_nLevelState, 6u);
    EXPECT_EQ(state.m_nCurrentRecord, 1u);
    EXPECT_EQ(state.m_nWaitingText, 42u);
    EXPECT_EQ(state.m_aQueue, (std::vector<u32>{500, 501}));
    EXPECT_EQ(state.m_bAborted, 1);
    EXPECT_EQ(state.m_bTimeOut, 0);
    ASSERT_EQ(state.m_aRecords.size(), 2u);
    ExpectEntry(state.m_aRecords[0].m_waiting, 10, 0, 1, 1);
    ExpectEntry(state.m_aRecords[0].m_start, 11, 1, 2, 0);
    ExpectEntry(state.m_aRecords[1].m_objective, 22, 1, 0, 0);
    ExpectEntry(state.m_aRecords[1].m_leave, 23, 0, 0, 0);
    ExpectEntry(state.m_aRecords[1].m_leaveObjective, 0xFFFFFFFF, 0, 0, 0);
    EXPECT_EQ(vasktest::StreamBytes([&](CStream* s) { return !Failed(WriteLevelState(s, state)); }), GoldenState());
    // Every stream too small for the golden block must make the writer fail.
    ExpectEveryShortWriteFails(GoldenState().size(), [&](CStream* s) { return WriteLevelState(s, state); });
}

TEST(LevelState, AnEmptyQueueSavesACountOfZeroAndLoadsEmpty) {
    LevelState state;
    // One record with default entries, an empty queue and default fields.
    state.m_aRecords.resize(1);
    const std::string bytes = vasktest::StreamBytes([&](CStream* s) { return !Failed(WriteLevelState(s, state)); });
    // The queue count comes after the three u32 fields, at offset 12, and is written as zero.
    EXPECT_EQ(bytes.substr(12, 4), U32(0));
    // The 16 bytes of the four u32 fields, the two flag bytes, the record count and one record of
    // five entries. No queued text follows the zero count.
    EXPECT_EQ(bytes.size(), 16 + 2 + 4 + 5 * RECORD_ENTRY_SIZE);
    LevelState read;
    // Filled beforehand, so the read shows that it replaces the queue instead of appending to it.
    read.m_aQueue = {1, 2, 3};
    ASSERT_EQ(ReadFrom(bytes, [&](CStream* s) { return ReadLevelState(s, 1, &read); }), ERR_OK);
    EXPECT_TRUE(read.m_aQueue.empty());
}

TEST(LevelState, TheWriterRefusesACurrentRecordPastTheRecords) {
    LevelState state;
    state.m_aRecords.resize(2);
    // For a state with 2 records, both the count itself and the largest u32 must be refused as the
    // current record.
    for (u32 current : {2u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(current);
        state.m_nCurrentRecord = current;
        EXPECT_EQ(vasktest::StreamBytes([&](CStream* s) { return !Failed(WriteLevelState(s, state)); }), "<failed>");
    }
}

TEST(LevelState, CorruptBlocksFailAndLeaveTheStateAlone) {
    const std::string records = StateRecordBytes(10) + StateRecordBytes(20);
    // A stored count of 2 is read against levels of 3 and 1 records. 0x40000000 queued texts
    // cannot fit in the bytes left. The over-cap queue has all its texts present, so only the cap
    // refuses it. The 0x10000000 records match the level's count but not the bytes.
    const struct {
        const char* label;
        std::string bytes;
        u32 levelRecords;
    } cases[] = {
        {"stored record count below the level's", GoldenState(), 3},
        {"stored record count above the level's", GoldenState(), 1},
        {"current record equal to the record count",
         U32(6) + U32(2) + U32(42) + U32(0) + U8(0) + U8(0) + U32(2) + records, 2},
        {"current record 0xFFFFFFFF", U32(6) + U32(0xFFFFFFFF) + U32(42) + U32(0) + U8(0) + U8(0) + U32(2) + records,
         2},
        {"queue the stream does not hold", U32(6) + U32(0) + U32(42) + U32(0x40000000) + U8(0) + U8(0) + U32(2), 2},
        {"queue above the cap",
         U32(6) + U32(0) + U32(42) + U32(LEVEL_MAX_QUEUED_TEXTS + 1) +
             std::string(4 * (LEVEL_MAX_QUEUED_TEXTS + 1), '\0') + U8(0) + U8(0) + U32(2) + records,
         2},
        {"records the stream does not hold", U32(6) + U32(0) + U32(42) + U32(0) + U8(0) + U8(0) + U32(0x10000000),
         0x10000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        LevelState state;
        // A sentinel that each failing read must leave as it was.
        state.m_nWaitingText = 77;
        EXPECT_EQ(ReadFrom(c.bytes, [&](CStream* s) { return ReadLevelState(s, c.levelRecords, &state); }), ERR_FAIL);
        EXPECT_EQ(state.m_nWaitingText, 77u);
        EXPECT_TRUE(state.m_aRecords.empty());
    }
    // Each read builds its own state, so cuts do not share output.
    ExpectEveryCutFails(GoldenState(), [](CStream* s) {
        LevelState state;
        return ReadLevelState(s, 2, &state);
    });
}

TEST(StarRecord, IsTwentyFourLittleEndianBytes) {
    StarRecord star;
    star.m_fX = 100.5f;
    star.m_fY = -2.0f;
    star.m_fZ = 0.0f;
    // Unlocked and fading-in together are written as flags 0x0A.
    star.m_nFlags = OBJECT_UNLOCKED | OBJECT_FADING_IN;
    star.m_fFade = 0.75f;
    star.m_nObject = 0x01020304;
    // x, y, z, flags, fade and object: six 4-byte little-endian values.
    const std::string bytes = F32(100.5f) + F32(-2.0f) + F32(0.0f) + U32(0x0A) + F32(0.75f) + U32(0x01020304);
    u8 encoded[STAR_RECORD_SIZE];
    // Encoding into a fixed buffer, decoding back and writing through a stream must all agree on
    // the same 24 bytes.
    EncodeStarRecord(star, encoded);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(encoded), STAR_RECORD_SIZE), bytes);
    const StarRecord decoded = DecodeStarRecord(encoded);
    EXPECT_EQ(decoded.m_fX, 100.5f);
    EXPECT_EQ(decoded.m_fY, -2.0f);
    EXPECT_EQ(decoded.m_nFlags, 0x0Au);
    EXPECT_EQ(decoded.m_fFade, 0.75f);
    EXPECT_EQ(decoded.m_nObject, 0x01020304u);
    EXPECT_EQ(vasktest::StreamBytes([&](CStream* s) { return !Failed(WriteStarRecord(s, star)); }), bytes);
}

// A star record in which only x and the object vary: y 2, z 0, flags 0x03 and fade 1.
std::string Star(f32 x, u32 object) { return F32(x) + F32(2.0f) + F32(0.0f) + U32(0x03) + F32(1.0f) + U32(object); }

// Ambient entries (elapsed, delay, played), three stars, the second active.
std::string GoldenProgress() {
    // Two ambient entries, each an elapsed float, a delay float and a played byte. Then come star
    // count 3, active star 1 and the three stars. The second star's object, 0xFFFFFFFF, reads as
    // STAR_NO_OBJECT.
    return F32(12.5f) + F32(40.0f) + U8(0) + F32(0.0f) + F32(0.0f) + U8(1) + U16(3) + U16(1) + Star(1.0f, 4) +
           Star(2.0f, 0xFFFFFFFF) + Star(3.0f, 0);
}

TEST(LevelProgress, GoldenBlockReadsToItsFieldsAndWritesBackTheSameBytes) {
    LevelProgress progress;
    ASSERT_EQ(ReadFrom(GoldenProgress(), [&](CStream* s) { return ReadLevelProgress(s, &progress); }), ERR_OK);
    EXPECT_EQ(progress.m_aAmbient[0].m_fElapsed, 12.5f);
    EXPECT_EQ(progress.m_aAmbient[0].m_fDelay, 40.0f);
    EXPECT_EQ(progress.m_aAmbient[0].m_bPlayed, 0);
    EXPECT_EQ(progress.m_aAmbient[1].m_bPlayed, 1);
    EXPECT_EQ(progress.m_nActiveStar, 1);
    ASSERT_EQ(progress.m_aStars.size(), 3u);
    EXPECT_EQ(progress.m_aStars[0].m_nObject, 4u);
    EXPECT_EQ(progress.m_aStars[1].m_nObject, STAR_NO_OBJECT);
    EXPECT_EQ(progress.m_aStars[2].m_fX, 3.0f);
    EXPECT_EQ(vasktest::StreamBytes([&](CStream* s) { return !Failed(WriteLevelProgress(s, progress)); }),
              GoldenProgress());
    ExpectEveryShortWriteFails(GoldenProgress().size(), [&](CStream* s) { return WriteLevelProgress(s, progress); });
}

TEST(LevelProgress, StarCountAndActiveStarAreChecked) {
    // Both ambient entries are zero, and every case shares them.
    const std::string ambient = F32(0.0f) + F32(0.0f) + U8(0) + F32(0.0f) + F32(0.0f) + U8(0);
    std::string maxStars;
    // One star more than the cap; the at-cap case drops one with substr.
    for (u32 i = 0; i < LEVEL_MAX_STARS + 1; ++i) maxStars += Star(1.0f, 0);
    // An active star of 0xFFFF means none is active and reads even with no stars. Any other active
    // star must be below the count, so 0 of 0 and 2 of 2 fail while 1 of 2 reads. 200 stars with
    // one present fail on the bytes.
    const struct {
        const char* label;
        std::string bytes;
        Result result;
        std::size_t stars;
    } cases[] = {
        {"no stars, none active", ambient + U16(0) + U16(0xFFFF), ERR_OK, 0},
        {"no stars, star 0 active", ambient + U16(0) + U16(0), ERR_FAIL, 0},
        {"active star equal to the count", ambient + U16(2) + U16(2) + Star(1.0f, 0) + Star(2.0f, 0), ERR_FAIL, 0},
        {"last star active", ambient + U16(2) + U16(1) + Star(1.0f, 0) + Star(2.0f, 0), ERR_OK, 2},
        {"stars at the cap", ambient + U16(LEVEL_MAX_STARS) + U16(0xFFFF) + maxStars.substr(STAR_RECORD_SIZE), ERR_OK,
         LEVEL_MAX_STARS},
        {"stars above the cap", ambient + U16(LEVEL_MAX_STARS + 1) + U16(0xFFFF) + maxStars, ERR_FAIL, 0},
        {"stars the stream does not hold", ambient + U16(200) + U16(0) + Star(1.0f, 0), ERR_FAIL, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        LevelProgress progress;
        // Seven stars beforehand, so a failed read is seen to leave them and a good read to
        // replace them.
        progress.m_aStars.resize(7);
        EXPECT_EQ(ReadFrom(c.bytes, [&](CStream* s) { return ReadLevelProgress(s, &progress); }), c.result);
        // Only a successful read changes the star count, to that case's number of stars.
        EXPECT_EQ(progress.m_aStars.size(), c.result == ERR_OK ? c.stars : 7u);
    }
    ExpectEveryCutFails(GoldenProgress(), [](CStream* s) {
        LevelProgress progress;
        return ReadLevelProgress(s, &progress);
    });

    LevelProgress tooMany;
    // The writer refuses one star over the cap, as the reader does.
    tooMany.m_aStars.resize(LEVEL_MAX_STARS + 1);
    EXPECT_EQ(vasktest::StreamBytes([&](CStream* s) { return !Failed(WriteLevelProgress(s, tooMany)); }),
              "<failed>");
}

TEST(HintBlock, IsSevenPackedLittleEndianBytes) {
    const HintBlock block = {1, 150.25f, 0x0203};
    // 1 + 4 + 2 = 7 bytes, with no padding between the fields.
    const std::string bytes = U8(1) + F32(150.25f) + U16(0x0203);
    u8 encoded[HINT_BLOCK_SIZE];
    EncodeHintBlock(block, encoded);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(encoded), HINT_BLOCK_SIZE), bytes);
    EXPECT_EQ(vasktest::StreamBytes([&](CStream* s) { return !Failed(WriteHintBlock(s, block)); }), bytes);

    HintBlock read;
    // The read must succeed even with bytes following the 7-byte block.
    ASSERT_EQ(ReadFrom(bytes + "next", [&](CStream* s) { return ReadHintBlock(s, &read); }), ERR_OK);
    EXPECT_EQ(read.m_bEnabled, 1);
    EXPECT_EQ(read.m_fElapsed, 150.25f);
    EXPECT_EQ(read.m_nCount, 0x0203);
    // Decoding the fixed buffer directly yields the same count.
    EXPECT_EQ(DecodeHintBlock(encoded).m_nCount, 0x0203);
    ExpectEveryCutFails(bytes, [](CStream* s) {
        HintBlock block;
        return ReadHintBlock(s, &block);
    });
}

}  // namespace levelparttest
