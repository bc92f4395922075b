// The match-three part of a level's release file and the kind's progress
// block: hand-written bytes read to their fields and write back to the same
// bytes, filler written as zeros; boards the rules cannot play, objects past
// the scene, progress that does not fit the current record and every cut fail
// and leave the output as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "FormatBytes.h"
#include "KestruneFormats/Match3Part.h"
#include "LimitedStream.h"
#include "StreamBytes.h"

using namespace formatbytes;

namespace match3parttest {

// Part() supplies two record tails, so reads with kRecords take exactly those bytes. kObjects
// bounds the frame and board object indices: the golden frame object 2 fits, and 3 fails.
constexpr u32 kRecords = 2;
constexpr u32 kObjects = 3;
// Only the corrupt-progress cases use this, for an infinite animation offset and, negated, an
// infinite skip charge.
constexpr f32 kInfinity = std::numeric_limits<f32>::infinity();

// The values of a record tail that the cases change.
struct TailValues {
    // The defaults give a 4 x 2 atlas of 8 pictures (0..7). Kinds 2..5 come from firstKind 2 plus
    // 4 kinds, and the last kind 5 stays inside the atlas.
    u8 atlasColumns = 4;
    u8 atlasRows = 2;
    u8 columns = 3;
    u8 rows = 2;
    u8 kinds = 4;
    // The corrupt cases that move this value work out as follows. firstKind 5 with 4 kinds makes
    // the last kind 5 + 4 - 1 = 8, one past picture 7. 255 + 255 goes past anything a byte can
    // count.
    u8 firstKind = 2;
    std::string name = Name("tiles.png");
};

// A 3 x 2 board of kinds 2..5 from a 4 x 2 atlas, every other field its own value.
std::string Tail(const TailValues& v = {}) {
    // Field order: the six sizes, the mode flags, the selected colour, the name, show-board and
    // hint particule, the hint delay, the two kept words around next record and next level,
    // points, goal, help, popup seconds, then four u16 sounds and reward. Distinct values make any
    // swapped field show in the round trip. The 0xFFFFFFFF next level reads as MATCH3_NO_TARGET,
    // and the 0xFFFF match sound reads as LEVEL_SOUND_NONE.
    return U8(v.atlasColumns) + U8(v.atlasRows) + U8(v.columns) + U8(v.rows) + U8(v.kinds) + U8(v.firstKind) + U8(5) +
           U32(0xFF80C0FF) + v.name + U8(1) + U8(3) + F32(90.0f) + U32(0xDEADBEEF) + U32(1) + U32(0xFFFFFFFF) +
           U32(0x01020304) + U32(10) + U32(30) + U32(7) + F32(1.5f) + U16(11) + U16(12) + U16(0xFFFF) + U16(2);
}

// Frame object 2, board object 0, counter (640, 80), then the tails.
std::string Part(const std::string& tails = Tail() + Tail({4, 4, 8, 8, 3, 0, Name("")})) {
    // The second default tail is a 4 x 4 atlas and an 8 x 8 board with 3 kinds starting at 0,
    // under an empty name. Its three kinds still read, while the corrupt case with two kinds
    // fails.
    return U32(2) + U32(0) + F32(640.0f) + F32(80.0f) + tails;
}

std::string Cell(f32 fall, u16 kind, u32 state, u8 movable, u8 filler = 0) {
    // The layout is fall (4), kind (2), two filler bytes, state (4), movable (1) and three filler
    // bytes, 16 bytes in all. The substr and replace arithmetic below relies on each Cell being
    // MATCH3_CELL_SIZE bytes.
    return F32(fall) + U16(kind) + U8(filler) + U8(filler) + U32(state) + U8(movable) + std::string(3, char(filler));
}

// The values of a progress block that the cases change.
struct ProgressValues {
    // There are six cells, one per square of the default 3 x 2 board. The kinds stay within 2..5
    // and the states use 0, 1 and 2. Cell 3 is mid-fall at 12.5.
    std::string cells = Cell(0.0f, 2, 1, 1) + Cell(0.0f, 3, 1, 0) + Cell(0.0f, 5, 1, 1) + Cell(12.5f, 4, 0, 0) +
                        Cell(0.0f, 2, 2, 0) + Cell(0.0f, 3, 1, 0);
    // State 2 with cells 1 and 4 is the swap under way. Both indices are below the six cells.
    u32 animState = 2;
    u32 animA = 1;
    u32 animB = 4;
    f32 animOffset = 0.0f;
    // Cell 5 is the last one selectable; 6 fails as equal to the cell count.
    u16 selected = 5;
    f32 solve = 1800.0f;
    f32 skip = 0.0f;
};

// The record's six cells mid-swap of cells 1 and 4, cell 5 selected.
std::string Progress(const ProgressValues& v = {}) {
    // After the four animation words come score 20, a goal-reached byte of 0, a redeal-pending
    // byte of 1 and the u16 selection. Then come the MATCH3_BUTTON_COUNT button bytes and the two
    // charges. The literal gives its length of 10 explicitly because its embedded '\0' bytes would
    // otherwise end the string at the first one.
    return v.cells + U32(v.animState) + U32(v.animA) + U32(v.animB) + F32(v.animOffset) + U32(20) + U8(0) + U8(1) +
           U16(v.selected) + std::string("\1\0\0\1\0\1\0\0\1\0", 10) + F32(v.solve) + F32(v.skip);
}

// The cases pass 1, 3 and 0xFFFFFFFF as the record count against the bytes of two records.
Result ReadPart(const std::string& bytes, Match3Part* part, u32 records = kRecords) {
    return ReadFrom(bytes, [&](CStream* s) { return ReadMatch3Part(s, records, kObjects, part); });
}

// The record is built by parsing Tail rather than by filling fields, so it holds exactly what the
// reader accepts. EXPECT is used because gtest's ASSERT macros need a function that returns void.
Match3RecordPart Record(const TailValues& v = {}) {
    Match3RecordPart record;
    EXPECT_EQ(ReadFrom(Tail(v), [&](CStream* s) { return ReadMatch3RecordPart(s, &record); }), ERR_OK);
    return record;
}

// The default record's 3 x 2 board fixes the six cells and the kind range 2..5 that the progress
// checks use.
Result ReadProgress(const std::string& bytes, Match3Progress* progress, const Match3RecordPart& record = Record()) {
    return ReadFrom(bytes, [&](CStream* s) { return ReadMatch3Progress(s, record, progress); });
}

template <class Write>
std::string Written(Write write) {
    // StreamBytes gives the written bytes, or "<failed>" when the writer fails, which is the
    // string the refusing cases compare against.
    return vasktest::StreamBytes([&](CStream* s) { return Succeeded(write(s)); });
}

TEST(Match3Part, GoldenPartReadsToItsFieldsAndWritesBackTheSameBytes) {
    Match3Part part;
    ASSERT_EQ(ReadPart(Part(), &part), ERR_OK);
    EXPECT_EQ(part.m_nFrameObject, 2u);
    EXPECT_EQ(part.m_nBoardObject, 0u);
    EXPECT_EQ(part.m_fCounterX, 640.0f);
    EXPECT_EQ(part.m_fCounterY, 80.0f);
    ASSERT_EQ(part.m_aRecords.size(), kRecords);
    const Match3RecordPart& r = part.m_aRecords[0];
    EXPECT_EQ(r.m_nAtlasColumns, 4);
    EXPECT_EQ(r.m_nAtlasRows, 2);
    EXPECT_EQ(r.m_nColumns, 3);
    EXPECT_EQ(r.m_nRows, 2);
    EXPECT_EQ(r.m_nKindCount, 4);
    EXPECT_EQ(r.m_nFirstKind, 2);
    EXPECT_EQ(r.m_nModeFlags, 5);
    EXPECT_EQ(r.m_nSelectedColor, 0xFF80C0FFu);
    EXPECT_STREQ(r.m_szTilesTexture, "tiles.png");
    EXPECT_EQ(r.m_bShowBoardObject, 1);
    EXPECT_EQ(r.m_nHintParticule, 3);
    EXPECT_EQ(r.m_fHintDelay, 90.0f);
    EXPECT_EQ(r.m_nKept1, 0xDEADBEEFu);
    EXPECT_EQ(r.m_nNextRecord, 1);
    EXPECT_EQ(r.m_nNextLevel, MATCH3_NO_TARGET);
    EXPECT_EQ(r.m_nKept2, 0x01020304u);
    EXPECT_EQ(r.m_nPointsPerCell, 10u);
    EXPECT_EQ(r.m_nGoal, 30u);
    EXPECT_EQ(r.m_nHelpNumber, 7u);
    EXPECT_EQ(r.m_fPopupSeconds, 1.5f);
    EXPECT_EQ(r.m_nReleaseSound, 11);
    EXPECT_EQ(r.m_nGoalSound, 12);
    EXPECT_EQ(r.m_nMatchSound, LEVEL_SOUND_NONE);
    EXPECT_EQ(r.m_nHintReward, 2);
    EXPECT_EQ(part.m_aRecords[1].m_nColumns, 8);
    EXPECT_STREQ(part.m_aRecords[1].m_szTilesTexture, "");
    // Written back with the same counts, the record-and-object layout is reproduced byte for byte.
    EXPECT_EQ(Written([&](CStream* s) { return WriteMatch3Part(s, kRecords, kObjects, part); }), Part());
}

TEST(Match3Part, GoldenProgressReadsToItsFieldsAndWritesBackTheSameBytes) {
    Match3Progress p;
    ASSERT_EQ(ReadProgress(Progress(), &p), ERR_OK);
    ASSERT_EQ(p.m_aCells.size(), 6u);
    EXPECT_EQ(p.m_aCells[0].m_nKind, 2);
    EXPECT_EQ(p.m_aCells[0].m_nState, 1u);
    EXPECT_EQ(p.m_aCells[0].m_bMovable, 1);
    EXPECT_EQ(p.m_aCells[3].m_fFall, 12.5f);
    EXPECT_EQ(p.m_aCells[3].m_nState, 0u);
    EXPECT_EQ(p.m_aCells[4].m_nState, 2u);
    EXPECT_EQ(p.m_aCells[2].m_nKind, 5);
    EXPECT_EQ(p.m_nAnimState, 2u);
    EXPECT_EQ(p.m_nAnimA, 1u);
    EXPECT_EQ(p.m_nAnimB, 4u);
    EXPECT_EQ(p.m_fAnimOffset, 0.0f);
    EXPECT_EQ(p.m_nScore, 20u);
    EXPECT_EQ(p.m_bGoalReached, 0);
    EXPECT_EQ(p.m_bRedealPending, 1);
    EXPECT_EQ(p.m_nSelectedCell, 5);
    const u8 buttons[MATCH3_BUTTON_COUNT] = {1, 0, 0, 1, 0, 1, 0, 0, 1, 0};
    EXPECT_EQ(std::memcmp(p.m_abButtons, buttons, MATCH3_BUTTON_COUNT), 0);
    EXPECT_EQ(p.m_charges.m_fSolveCharge, 1800.0f);
    EXPECT_EQ(p.m_charges.m_fSkipCharge, 0.0f);
    EXPECT_EQ(Written([&](CStream* s) { return WriteMatch3Progress(s, Record(), p); }), Progress());
}

// Each reader must stop exactly at the end of its form, so a caller reading the next part starts
// at the right byte.
TEST(Match3Part, ReadingStopsAtTheEndOfEachForm) {
    Match3Part part;
    Match3RecordPart record;
    Match3Progress progress;
    EXPECT_EQ(PositionAfter(Tail(), [&](CStream* s) { return ReadMatch3RecordPart(s, &record); }),
              MATCH3_RECORD_TAIL_SIZE);
    EXPECT_EQ(PositionAfter(Part(), [&](CStream* s) { return ReadMatch3Part(s, kRecords, kObjects, &part); }),
              MATCH3_LEVEL_FIELDS_SIZE + kRecords * MATCH3_RECORD_TAIL_SIZE);
    EXPECT_EQ(PositionAfter(Progress(), [&](CStream* s) { return ReadMatch3Progress(s, Record(), &progress); }),
              6 * MATCH3_CELL_SIZE + 16 + 4 + 4 + MATCH3_BUTTON_COUNT + 8);
}

TEST(Match3Part, FillerIsReadPastAndWrittenAsZeros) {
    // Only the first cell carries 0xAB in its five filler bytes. It still reads, and the
    // write-back matches the all-zero golden block, so filler is not kept.
    const std::string dirty = Cell(0.0f, 2, 1, 1, 0xAB);
    ProgressValues v;
    v.cells = dirty + v.cells.substr(MATCH3_CELL_SIZE);
    Match3Progress p;
    ASSERT_EQ(ReadProgress(Progress(v), &p), ERR_OK);
    EXPECT_EQ(Written([&](CStream* s) { return WriteMatch3Progress(s, Record(), p); }), Progress());
}

TEST(Match3Part, ATextureNameWithoutTerminatorEndsInsideItsField) {
    TailValues v;
    // The name fills its whole field with no terminator. The reader keeps LEVEL_NAME_SIZE - 1
    // characters so the string still ends inside the array.
    v.name = std::string(LEVEL_NAME_SIZE, 'a');
    Match3RecordPart record;
    ASSERT_EQ(ReadFrom(Tail(v), [&](CStream* s) { return ReadMatch3RecordPart(s, &record); }), ERR_OK);
    EXPECT_EQ(std::strlen(record.m_szTilesTexture), LEVEL_NAME_SIZE - 1);
    // Overwriting the terminator leaves a buffer with no end, and the writer must refuse it rather
    // than write it.
    std::memset(record.m_szTilesTexture, 'a', LEVEL_NAME_SIZE);
    EXPECT_EQ(Written([&](CStream* s) { return WriteMatch3RecordPart(s, record); }), "<failed>");
}

// Progress blocks that differ from the golden one and still fit the record.
TEST(Match3Part, ProgressThatFitsTheRecordReads) {
    const struct {
        const char* label;
        ProgressValues values;
    } cases[] = {
        {"idle, nothing animated or selected",
         [] {
             ProgressValues v;
             // In state 0 the animation cells may be 0xFFFFFFFF and nothing need be selected, and
             // the read still succeeds.
             v.animState = 0; v.animA = 0xFFFFFFFF; v.animB = 0xFFFFFFFF; v.selected = MATCH3_NO_SELECTION;
             return v;
         }()},
        {"snap-back of the last column",
         [] {
             ProgressValues v;
             // For a snap-back, A names a column (2, the last of 3) while B is MATCH3_NO_LINE. A
             // negative offset is accepted.
             v.animState = MATCH3_ANIM_SNAP_BACK; v.animA = 2; v.animB = MATCH3_NO_LINE; v.animOffset = -31.0f;
             return v;
         }()},
        {"snap-back of the last row",
         [] {
             ProgressValues v;
             // Here the snap-back names row 1, the last of 2, with no column.
             v.animState = MATCH3_ANIM_SNAP_BACK; v.animA = MATCH3_NO_LINE; v.animB = 1;
             return v;
         }()},
        {"swap back of the first and last cells",
         [] {
             ProgressValues v;
             // A swap back may name the first and last cells, 0 and 5.
             v.animState = MATCH3_ANIM_SWAP_BACK; v.animA = 0; v.animB = 5;
             return v;
         }()},
        {"falling keeps the swap's cells it no longer reads",
         [] {
             ProgressValues v;
             // State 4 reads with indices that are off the board, and the write-back repeats them
             // unchanged.
             v.animState = 4; v.animA = 0xFFFFFFFF; v.animB = 77;
             return v;
         }()},
        {"charges negative and large",
         [] {
             ProgressValues v;
             // Finite charges read whatever their sign or size; only a NaN or infinite charge
             // fails.
             v.solve = -3.0f; v.skip = 1.0e9f;
             return v;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Match3Progress p;
        ASSERT_EQ(ReadProgress(Progress(c.values), &p), ERR_OK);
        // Each accepted block must also be accepted by the writer and come back byte for byte.
        EXPECT_EQ(Written([&](CStream* s) { return WriteMatch3Progress(s, Record(), p); }), Progress(c.values));
    }
}

// Bytes a reader refuses, with the output it must leave alone.
struct Corrupt {
    const char* label;
    // Each closure reads into an output held by reference, so one sentinel value serves every
    // case.
    std::function<Result()> read;
};

TEST(Match3Part, CorruptPartsFailAndLeaveTheOutputAlone) {
    Match3Part part;
    // Every case reads into this one part. A value of 77 still here after all of them means no
    // failing read wrote anything.
    part.m_nBoardObject = 77;
    const auto withTail = [&part](const TailValues& v) {
        // The first tail stays golden and only the second one changes, so a pass would mean the
        // reader stopped checking after record 0. The TailValues are captured by value because the
        // one built by tail() is gone before the closure runs.
        return [&part, v] { return ReadPart(Part(Tail() + Tail(v)), &part); };
    };
    const auto tail = [](auto change) {
        TailValues v;
        change(v);
        return v;
    };
    const Corrupt cases[] = {
        {"one column", withTail(tail([](TailValues& v) { v.columns = 1; }))},
        {"no rows", withTail(tail([](TailValues& v) { v.rows = 0; }))},
        {"two kinds", withTail(tail([](TailValues& v) { v.kinds = 2; }))},
        {"no atlas columns", withTail(tail([](TailValues& v) { v.atlasColumns = 0; }))},
        {"no atlas rows", withTail(tail([](TailValues& v) { v.atlasRows = 0; }))},
        {"last kind one past the pictures", withTail(tail([](TailValues& v) { v.firstKind = 5; }))},
        {"kinds beyond a byte of pictures", withTail(tail([](TailValues& v) { v.firstKind = 255; v.kinds = 255; }))},
        {"frame object equal to the object count",
         [&part] { return ReadPart(U32(kObjects) + Part().substr(4), &part); }},
        {"board object 0xFFFFFFFF",
         [&part] { return ReadPart(U32(2) + U32(0xFFFFFFFF) + Part().substr(8), &part); }},
        {"next record (1) equal to the record count", [&part] { return ReadPart(Part(), &part, 1); }},
        {"records past the bytes", [&part] { return ReadPart(Part(), &part, 3); }},
        {"records far past the bytes", [&part] { return ReadPart(Part(), &part, 0xFFFFFFFF); }},
    };
    for (const Corrupt& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.read(), ERR_FAIL);
    }
    EXPECT_EQ(part.m_nBoardObject, 77u);
    // The records must stay empty too, so a case failing on its second record has not left its
    // first behind.
    EXPECT_TRUE(part.m_aRecords.empty());
}

TEST(Match3Part, CorruptProgressFailsAndLeavesTheOutputAlone) {
    Match3Progress progress;
    // As with the part above, this sentinel proves that no failing case changed the shared output.
    progress.m_nScore = 77;
    const auto with = [&progress](auto change) {
        ProgressValues v;
        change(v);
        return [&progress, v] { return ReadProgress(Progress(v), &progress); };
    };
    const auto cell = [](std::string cells, int index, const std::string& replacement) {
        // The cells are taken by value and the one 16-byte slot at the index is swapped, leaving
        // the other five as in the golden block.
        return cells.replace(index * MATCH3_CELL_SIZE, MATCH3_CELL_SIZE, replacement);
    };
    const Corrupt cases[] = {
        {"a cell fewer than the board",
         with([&](ProgressValues& v) { v.cells.resize(5 * MATCH3_CELL_SIZE); })},
        {"another record's larger board",
         [&progress] { return ReadProgress(Progress(), &progress, Record({4, 2, 4, 2, 4, 2, Name("")})); }},
        {"a record the rules cannot play",
         [&progress] {
             Match3RecordPart record = Record();
             // The bytes are golden, but a one-column record is refused before any cell is
             // accepted.
             record.m_nColumns = 1;
             return ReadProgress(Progress(), &progress, record);
         }},
        {"kind below the first", with([&](ProgressValues& v) { v.cells = cell(v.cells, 2, Cell(0, 1, 1, 0)); })},
        {"kind one past the last", with([&](ProgressValues& v) { v.cells = cell(v.cells, 5, Cell(0, 6, 1, 0)); })},
        {"kind 0xFFFF", with([&](ProgressValues& v) { v.cells = cell(v.cells, 0, Cell(0, 0xFFFF, 1, 0)); })},
        {"cell state 3", with([&](ProgressValues& v) { v.cells = cell(v.cells, 1, Cell(0, 3, 3, 0)); })},
        {"fall not a number", with([&](ProgressValues& v) { v.cells = cell(v.cells, 3, Cell(kNaN, 3, 0, 0)); })},
        {"animation state 6", with([](ProgressValues& v) { v.animState = 6; })},
        {"animation state 0xFFFFFFFF", with([](ProgressValues& v) { v.animState = 0xFFFFFFFF; })},
        {"snap-back column equal to the columns",
         with([](ProgressValues& v) { v.animState = MATCH3_ANIM_SNAP_BACK; v.animA = 3; v.animB = MATCH3_NO_LINE; })},
        {"snap-back row equal to the rows",
         with([](ProgressValues& v) { v.animState = MATCH3_ANIM_SNAP_BACK; v.animA = MATCH3_NO_LINE; v.animB = 2; })},
        {"snap-back line -1", with([](ProgressValues& v) { v.animState = MATCH3_ANIM_SNAP_BACK; v.animA = 0xFFFFFFFF; })},
        {"swapped cell equal to the cell count", with([](ProgressValues& v) { v.animA = 6; })},
        {"swapped-back cell -1", with([](ProgressValues& v) { v.animState = MATCH3_ANIM_SWAP_BACK; v.animB = 0xFFFFFFFF; })},
        {"animation offset infinite", with([](ProgressValues& v) { v.animOffset = kInfinity; })},
        {"selected cell equal to the cell count", with([](ProgressValues& v) { v.selected = 6; })},
        {"solve charge not a number", with([](ProgressValues& v) { v.solve = kNaN; })},
        {"skip charge infinite", with([](ProgressValues& v) { v.skip = -kInfinity; })},
    };
    for (const Corrupt& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.read(), ERR_FAIL);
    }
    EXPECT_EQ(progress.m_nScore, 77u);
    // The failing reads must also leave the cell list empty.
    EXPECT_TRUE(progress.m_aCells.empty());
}

TEST(Match3Part, EveryCutFails) {
    ExpectEveryCutFails(Part(), [](CStream* s) {
        // A fresh output is made on each call, so every cut reads into an untouched value.
        Match3Part part;
        return ReadMatch3Part(s, kRecords, kObjects, &part);
    });
    ExpectEveryCutFails(Progress(), [](CStream* s) {
        Match3Progress progress;
        return ReadMatch3Progress(s, Record(), &progress);
    });
}

TEST(Match3Part, WritersRefuseWhatTheirReadersWouldRefuse) {
    // Each change is applied to a value read from the golden bytes, and the writer must then fail.
    ExpectDamagedWritesFail<Match3Part>(
        {
            {"a record fewer", [](Match3Part* p) { p->m_aRecords.pop_back(); }},
            {"board object past the objects", [](Match3Part* p) { p->m_nBoardObject = kObjects; }},
            {"frame object past the objects", [](Match3Part* p) { p->m_nFrameObject = kObjects; }},
            {"one row", [](Match3Part* p) { p->m_aRecords[1].m_nRows = 1; }},
            {"next record past the records", [](Match3Part* p) { p->m_aRecords[0].m_nNextRecord = kRecords; }},
            {"kinds past the atlas", [](Match3Part* p) { p->m_aRecords[0].m_nKindCount = 7; }},
            {"an unterminated name",
             [](Match3Part* p) { std::memset(p->m_aRecords[0].m_szTilesTexture, 'x', LEVEL_NAME_SIZE); }},
        },
        [](Match3Part* part) { return ReadPart(Part(), part); },
        [](CStream* s, const Match3Part& part) { return WriteMatch3Part(s, kRecords, kObjects, part); });

    ExpectDamagedWritesFail<Match3Progress>(
        {
            {"a cell more", [](Match3Progress* p) { p->m_aCells.push_back({}); }},
            {"kind past the record's", [](Match3Progress* p) { p->m_aCells[0].m_nKind = 6; }},
            {"cell state 3", [](Match3Progress* p) { p->m_aCells[0].m_nState = 3; }},
            {"swapped cell past the board", [](Match3Progress* p) { p->m_nAnimB = 6; }},
            {"selected cell past the board", [](Match3Progress* p) { p->m_nSelectedCell = 6; }},
            {"charge not a number", [](Match3Progress* p) { p->m_charges.m_fSkipCharge = kNaN; }},
        },
        [](Match3Progress* progress) { return ReadProgress(Progress(), progress); },
        [](CStream* s, const Match3Progress& progress) { return WriteMatch3Progress(s, Record(), progress); });
}

// Each writer runs over a stream that takes only the first limit bytes, for every limit below the
// full size. It must fail each time, so no short write can go unnoticed.
TEST(Match3Part, EveryShortWriteFails) {
    Match3Part part;
    Match3Progress progress;
    ASSERT_EQ(ReadPart(Part(), &part), ERR_OK);
    ASSERT_EQ(ReadProgress(Progress(), &progress), ERR_OK);
    ExpectEveryShortWriteFails(Part().size(),
                               [&](CStream* s) { return WriteMatch3Part(s, kRecords, kObjects, part); });
    ExpectEveryShortWriteFails(Progress().size(),
                               [&](CStream* s) { return WriteMatch3Progress(s, Record(), progress); });
}

}  // namespace match3parttest
