// The sliding part of a level's release file and the kind's progress block:
// hand-written bytes read to their fields and write back to the same bytes;
// sizes of 0, layouts that disagree with their shapes, no goal or two keys,
// exits outside 1-4, boards that do not fit the record and every cut fail and
// leave the output as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "FormatBytes.h"
#include "KestruneFormats/SlidingPart.h"
#include "LimitedStream.h"
#include "StreamBytes.h"

using namespace formatbytes;

namespace slidingparttest {

// Two records per part and four objects, so a board object of 4 is one past the last.
constexpr u32 kRecords = 2;
constexpr u32 kObjects = 4;

// Twelve bytes per cell: the anchor column and row of its piece, tile, shape, piece id and flags,
// with signed values written as their 16-bit two's complement.
std::string Cell(i16 column, i16 row, i16 tile, u16 shape, i16 piece, u16 flags = 0) {
    return U16(u16(column)) + U16(u16(row)) + U16(u16(tile)) + U16(shape) + U16(u16(piece)) + U16(flags);
}
// An empty cell has -1 in every signed field and 0xFFFF for the shape, read as SLIDING_NONE and
// SLIDING_NO_SHAPE; only its flags vary, such as a goal.
std::string Empty(u16 flags = 0) { return Cell(-1, -1, -1, 0xFFFF, -1, flags); }

// Twelve bytes: column and row within the shape, plus a kept word that the reader carries through.
std::string Item(i32 column, i32 row, u32 kept = 0) { return U32(u32(column)) + U32(u32(row)) + U32(kept); }

// Shape 0: two cells in a column, sliding vertically; shape 1: one cell,
// sliding horizontally.
std::string Shapes() { return U16(2) + U16(2) + Item(0, 0) + Item(0, 1, 0xABCD) + U8(2) + U16(1) + Item(0, 0) + U8(1); }

// A 3 x 2 board: the key piece (0) down column 0, piece 1 at (1, 0), goals
// under the key's lower cell and at (2, 1).
std::string Start() {
    // Cells go row by row, three per row, so index 3 is column 0, row 1. Both cells of piece 0
    // carry its anchor (0, 0) rather than their own position, with tiles 0 and 2. Flag 0x8000 is
    // the key and 0x4000 a goal, so 0xC000 is both.
    return Cell(0, 0, 0, 0, 0, 0x8000) + Cell(1, 0, 1, 1, 1) + Empty() + Cell(0, 0, 2, 0, 0, 0xC000) + Empty() +
           Empty(0x4000);
}
// Piece 1 moved to (2, 0), the goals as at the start.
std::string Help() {
    // Piece 1 is now anchored at index 2, column 2, row 0, and index 1 is empty.
    return Cell(0, 0, 0, 0, 0, 0x8000) + Empty() + Cell(2, 0, 1, 1, 1) + Cell(0, 0, 2, 0, 0, 0xC000) + Empty() +
           Empty(0x4000);
}

// The values of a record tail that the cases change.
struct TailValues {
    // Tail writes two picture rows, so 2 columns give 4 tiles and 4 cell flags.
    u16 pictureColumns = 2;
    std::string shapes = Shapes();
    // Tail writes two board rows, so 3 columns make the 6 cells of each layout.
    u16 columns = 3;
    std::string start = Start();
    // The corrupt cases refuse exits 0 and 5; the golden second record's start exit 3 reads as
    // SLIDING_EXIT_FIRST_COLUMN.
    u32 startExit = SLIDING_EXIT_FIRST_ROW;
    std::string help = Help();
    u32 helpExit = SLIDING_EXIT_LAST_COLUMN;
    std::string name = Name("tiles.png");
};

std::string Tail(const TailValues& v = {}) {
    std::string flags;
    // One 16-bit value per picture cell, c + 1 except 0 at c = 3, so a 2 x 2 picture gives 1, 2,
    // 3, 0, and no columns give none.
    for (u32 c = 0; c < u32(v.pictureColumns) * 2; ++c) flags += U16(u16(c == 3 ? 0 : c + 1));
    // After the picture and shapes come the board size, the start layout and exit, the help layout
    // and exit, and the picture name. Then come next record 1, next level as all ones
    // (SLIDING_NO_TARGET), a kept word, move sound 7, solved sound 0xFFFF for none, and hint
    // reward 3.
    return U16(v.pictureColumns) + U16(2) + flags + v.shapes + U16(v.columns) + U16(2) + v.start + U32(v.startExit) +
           v.help + U32(v.helpExit) + v.name + U32(1) + U32(0xFFFFFFFF) + U32(0x01020304) + U16(7) + U16(0xFFFF) +
           U16(3);
}

std::string Part(const std::string& tails = Tail() + Tail({2, Shapes(), 3, Help(), 3, Start(), 2, Name("")})) {
    // Picture texture 5 and board object 2, then one tail per record with no count; the second
    // tail swaps the two layouts, uses exits 3 and 2 and has no picture name.
    return U32(5) + U32(2) + tails;
}

std::string Progress(const std::string& board = Help(), f32 solve = 0.0f, f32 skip = 900.0f) {
    // One cell per cell of the record's board, then the help-layout and solve-request bytes, six
    // buttons and the two charges.
    return board + U8(1) + U8(0) + std::string("\1\0\0\1\1\0", 6) + F32(solve) + F32(skip);
}

// The record count is a parameter so the corrupt cases can claim fewer or more records than the
// bytes hold.
Result ReadPart(const std::string& bytes, SlidingPart* part, u32 records = kRecords) {
    return ReadFrom(bytes, [&](CStream* s) { return ReadSlidingPart(s, records, kObjects, part); });
}

// Parses a lone tail; a failed read only marks the test failed, and the record is still returned.
SlidingRecordPart Record(const TailValues& v = {}) {
    SlidingRecordPart record;
    EXPECT_EQ(ReadFrom(Tail(v), [&](CStream* s) { return ReadSlidingRecordPart(s, &record); }), ERR_OK);
    return record;
}

// The default record's 3 x 2 board means six cells are read.
Result ReadProgress(const std::string& bytes, SlidingProgress* progress, const SlidingRecordPart& record = Record()) {
    return ReadFrom(bytes, [&](CStream* s) { return ReadSlidingProgress(s, record, progress); });
}

// A refused write is expected to come out as the text "<failed>".
template <class Write>
std::string Written(Write write) {
    return vasktest::StreamBytes([&](CStream* s) { return Succeeded(write(s)); });
}

// Compares all six fields of a cell.
void ExpectCell(const SlidingCell& c, i16 column, i16 row, i16 tile, u16 shape, i16 piece, u16 flags) {
    EXPECT_EQ(c.m_nColumn, column);
    EXPECT_EQ(c.m_nRow, row);
    EXPECT_EQ(c.m_nTile, tile);
    EXPECT_EQ(c.m_nShape, shape);
    EXPECT_EQ(c.m_nPiece, piece);
    EXPECT_EQ(c.m_nFlags, flags);
}

TEST(SlidingPart, GoldenPartReadsToItsFieldsAndWritesBackTheSameBytes) {
    SlidingPart part;
    ASSERT_EQ(ReadPart(Part(), &part), ERR_OK);
    EXPECT_EQ(part.m_nPictureTexture, 5u);
    EXPECT_EQ(part.m_nBoardObject, 2u);
    ASSERT_EQ(part.m_aRecords.size(), kRecords);
    const SlidingRecordPart& r = part.m_aRecords[0];
    EXPECT_EQ(r.m_nPictureColumns, 2);
    EXPECT_EQ(r.m_nPictureRows, 2);
    // Picture cell flags 1, 2, 3, 0, as Tail builds them for two columns.
    EXPECT_EQ(r.m_aPictureCells, (std::vector<u16>{1, 2, 3, 0}));
    ASSERT_EQ(r.m_aShapes.size(), 2u);
    ASSERT_EQ(r.m_aShapes[0].m_aItems.size(), 2u);
    EXPECT_EQ(r.m_aShapes[0].m_aItems[1].m_nColumn, 0);
    EXPECT_EQ(r.m_aShapes[0].m_aItems[1].m_nRow, 1);
    EXPECT_EQ(r.m_aShapes[0].m_aItems[1].m_nKept, 0xABCDu);
    EXPECT_EQ(r.m_aShapes[0].m_nAxes, SLIDING_AXIS_VERTICAL);
    EXPECT_EQ(r.m_aShapes[1].m_nAxes, SLIDING_AXIS_HORIZONTAL);
    EXPECT_EQ(r.m_nColumns, 3);
    EXPECT_EQ(r.m_nRows, 2);
    ASSERT_EQ(r.m_aStartLayout.size(), 6u);
    ExpectCell(r.m_aStartLayout[0], 0, 0, 0, 0, 0, SLIDING_FLAG_KEY);
    ExpectCell(r.m_aStartLayout[1], 1, 0, 1, 1, 1, 0);
    // 0xC000 reads as key and goal together.
    ExpectCell(r.m_aStartLayout[3], 0, 0, 2, 0, 0, SLIDING_FLAG_KEY | SLIDING_FLAG_GOAL);
    // The empty goal cell: -1 fields and shape 0xFFFF read as the none values, with the goal flag
    // kept.
    ExpectCell(r.m_aStartLayout[5], SLIDING_NONE, SLIDING_NONE, SLIDING_NONE, SLIDING_NO_SHAPE, SLIDING_NONE,
               SLIDING_FLAG_GOAL);
    EXPECT_EQ(r.m_nStartExit, SLIDING_EXIT_FIRST_ROW);
    ExpectCell(r.m_aHelpLayout[2], 2, 0, 1, 1, 1, 0);
    EXPECT_EQ(r.m_nHelpExit, SLIDING_EXIT_LAST_COLUMN);
    EXPECT_STREQ(r.m_szPicture, "tiles.png");
    EXPECT_EQ(r.m_nNextRecord, 1);
    // The all-ones next-level word reads as SLIDING_NO_TARGET, and the kept word comes back
    // unchanged.
    EXPECT_EQ(r.m_nNextLevel, SLIDING_NO_TARGET);
    EXPECT_EQ(r.m_nKept, 0x01020304u);
    EXPECT_EQ(r.m_nMoveSound, 7);
    EXPECT_EQ(r.m_nSolvedSound, LEVEL_SOUND_NONE);
    EXPECT_EQ(r.m_nHintReward, 3);
    EXPECT_EQ(part.m_aRecords[1].m_szPicture[0], '\0');
    // The second record's empty name and its start exit of 3.
    EXPECT_EQ(part.m_aRecords[1].m_nStartExit, SLIDING_EXIT_FIRST_COLUMN);
    EXPECT_EQ(Written([&](CStream* s) { return WriteSlidingPart(s, kRecords, kObjects, part); }), Part());
}

TEST(SlidingPart, GoldenProgressReadsToItsFieldsAndWritesBackTheSameBytes) {
    SlidingProgress p;
    ASSERT_EQ(ReadProgress(Progress(), &p), ERR_OK);
    ASSERT_EQ(p.m_aBoard.size(), 6u);
    ExpectCell(p.m_aBoard[2], 2, 0, 1, 1, 1, 0);
    EXPECT_EQ(p.m_bHelpLayout, 1);
    EXPECT_EQ(p.m_bSolveRequest, 0);
    const u8 buttons[SLIDING_BUTTON_COUNT] = {1, 0, 0, 1, 1, 0};
    EXPECT_EQ(std::memcmp(p.m_abButtons, buttons, SLIDING_BUTTON_COUNT), 0);
    EXPECT_EQ(p.m_charges.m_fSolveCharge, 0.0f);
    EXPECT_EQ(p.m_charges.m_fSkipCharge, 900.0f);
    EXPECT_EQ(Written([&](CStream* s) { return WriteSlidingProgress(s, Record(), p); }), Progress());

    // a board whose key flag a move took along, leaving the goal flags behind
    const std::string moved = Empty() + Cell(1, 0, 1, 1, 1) + Cell(2, 0, 0, 0, 0, 0x8000) + Empty(0x4000) + Empty() +
                              Cell(2, 0, 2, 0, 0, 0xC000);
    // Piece 0 now fills cells 2 and 5 in column 2; cell 3 keeps only its goal bit and cell 5 has
    // both. This board reads and writes back unchanged.
    ASSERT_EQ(ReadProgress(Progress(moved), &p), ERR_OK);
    EXPECT_EQ(Written([&](CStream* s) { return WriteSlidingProgress(s, Record(), p); }), Progress(moved));
}

TEST(SlidingPart, ReadingStopsAtTheEndOfEachForm) {
    SlidingRecordPart record;
    SlidingProgress progress;
    // Fixed fields, 4 picture cells of 2 bytes, shape 0 at 2 + 2 x 12 + 1 bytes, shape 1 at 2 + 12
    // + 1, and two layouts of 6 cells each.
    EXPECT_EQ(PositionAfter(Tail(), [&](CStream* s) { return ReadSlidingRecordPart(s, &record); }),
              SLIDING_RECORD_TAIL_FIXED_SIZE + 4 * 2 + (2 + 2 * 12 + 1) + (2 + 12 + 1) + 2 * 6 * SLIDING_CELL_SIZE);
    SlidingPart part;
    EXPECT_EQ(PositionAfter(Part(), [&](CStream* s) { return ReadSlidingPart(s, kRecords, kObjects, &part); }),
              Part().size());
    // Six cells, the two flag bytes, six buttons and two 4-byte charges.
    EXPECT_EQ(PositionAfter(Progress(), [&](CStream* s) { return ReadSlidingProgress(s, Record(), &progress); }),
              6 * SLIDING_CELL_SIZE + 2 + SLIDING_BUTTON_COUNT + 8);
}

TEST(SlidingPart, APictureNameWithoutTerminatorEndsInsideItsField) {
    TailValues v;
    v.name = std::string(LEVEL_NAME_SIZE, 't');
    SlidingRecordPart record = Record(v);
    // Only LEVEL_NAME_SIZE - 1 characters are kept, and the field's last byte ends the string.
    EXPECT_EQ(std::strlen(record.m_szPicture), LEVEL_NAME_SIZE - 1);
    // With the whole field filled, the writer finds no terminator and refuses.
    std::memset(record.m_szPicture, 't', LEVEL_NAME_SIZE);
    EXPECT_EQ(Written([&](CStream* s) { return WriteSlidingRecordPart(s, record); }), "<failed>");
}

// Bytes a reader refuses, with the output it must leave alone.
struct Corrupt {
    const char* label;
    std::function<Result()> read;
};

TEST(SlidingPart, CorruptPartsFailAndLeaveTheOutputAlone) {
    SlidingPart part;
    // A value no case's bytes hold, to show that failed reads do not touch the output.
    part.m_nPictureTexture = 77;
    // Replaces the second record's start layout and exit, keeping the first record valid.
    const auto start = [&part](const std::string& layout, u32 exit = SLIDING_EXIT_FIRST_ROW) {
        TailValues v;
        v.start = layout;
        v.startExit = exit;
        return [&part, v] { return ReadPart(Part(Tail() + Tail(v)), &part); };
    };
    // Replaces the first record's help layout instead, keeping the second valid.
    const auto help = [&part](const std::string& layout) {
        TailValues v;
        v.help = layout;
        return [&part, v] { return ReadPart(Part(Tail(v) + Tail()), &part); };
    };
    const auto tail = [&part](TailValues v) { return [&part, v] { return ReadPart(Part(Tail() + Tail(v)), &part); }; };
    // Cells 2 to 5 of Start, so the cases built on it change only cells 0 and 1.
    const std::string rest = Empty() + Cell(0, 0, 2, 0, 0, 0xC000) + Empty() + Empty(0x4000);
    // Board object 4 equals the object count. A picture or board of no columns and a 65-column
    // board are refused, and a shape or item count of 0xFFFF runs past the bytes. Shape 2 and tile
    // 4 are one past their tables of 2 shapes and 2 x 2 tiles, and tile -2 is below the empty
    // value. A cell anchored at column 3 lies off the 3-column board, and piece 0 anchored at (0,
    // 1) would need (0, 2) on a 2-row board.
    const Corrupt cases[] = {
        {"board object equal to the object count", [&] { return ReadPart(U32(5) + U32(kObjects) + Tail(), &part, 1); }},
        {"next record (1) equal to the record count", [&] { return ReadPart(Part(), &part, 1); }},
        {"records past the bytes", [&] { return ReadPart(Part(), &part, 3); }},
        {"records far past the bytes", [&] { return ReadPart(Part(), &part, 0xFFFFFFFF); }},
        {"picture of no columns", tail({0, Shapes(), 3, "", 1, "", 1})},
        {"board of no columns", tail({2, Shapes(), 0, "", 1, "", 1})},
        {"board of 65 columns", tail({2, Shapes(), 65})},
        {"shapes past the bytes", tail({2, U16(0xFFFF) + Shapes().substr(2)})},
        {"items past the bytes", tail({2, U16(2) + U16(0xFFFF) + Shapes().substr(4)})},
        {"shape equal to the shape count", start(Cell(0, 0, 0, 0, 0, 0x8000) + Cell(1, 0, 1, 2, 1) + rest)},
        {"tile equal to the picture's cells", start(Cell(0, 0, 0, 0, 0, 0x8000) + Cell(1, 0, 4, 1, 1) + rest)},
        {"tile below -1", start(Cell(0, 0, 0, 0, 0, 0x8000) + Cell(1, 0, -2, 1, 1) + rest)},
        {"anchor off the board", start(Cell(0, 0, 0, 0, 0, 0x8000) + Cell(3, 0, 1, 1, 1) + rest)},
        {"a piece's cells unlike its shape",
         start(Cell(0, 0, 0, 0, 0, 0x8000) + Cell(0, 0, 1, 0, 0, 0x8000) + Empty() + Empty() + Empty() + Empty(0x4000))},
        {"a piece missing a cell of its shape",
         start(Cell(0, 0, 0, 0, 0, 0x8000) + Cell(1, 0, 1, 1, 1) + Empty() + Empty(0x4000) + Empty() + Empty(0x4000))},
        {"a shape reaching past the board",
         start(Empty() + Cell(1, 0, 1, 1, 1) + Empty() + Cell(0, 1, 0, 0, 0, 0xC000) + Empty() + Empty(0x4000))},
        {"a cell of a piece with another anchor",
         start(Cell(0, 0, 0, 0, 0, 0x8000) + Cell(1, 0, 1, 1, 1) + Empty() + Cell(0, 1, 2, 0, 0, 0xC000) + Empty() +
               Empty(0x4000))},
        {"two key pieces", start(Cell(0, 0, 0, 0, 0, 0x8000) + Cell(1, 0, 1, 1, 1, 0x8000) + rest)},
        {"no key piece", start(Cell(0, 0, 0, 0, 0) + Cell(1, 0, 1, 1, 1) + Empty() + Cell(0, 0, 2, 0, 0, 0x4000) +
                               Empty() + Empty(0x4000))},
        {"half a key piece", start(Cell(0, 0, 0, 0, 0, 0x8000) + Cell(1, 0, 1, 1, 1) + Empty() +
                                   Cell(0, 0, 2, 0, 0, 0x4000) + Empty() + Empty(0x4000))},
        {"an empty cell with the key flag", start(Cell(0, 0, 0, 0, 0, 0x8000) + Cell(1, 0, 1, 1, 1) + Empty(0x8000) +
                                                  Cell(0, 0, 2, 0, 0, 0xC000) + Empty() + Empty(0x4000))},
        {"an empty cell with a piece id", start(Cell(0, 0, 0, 0, 0, 0x8000) + Cell(1, 0, 1, 1, 1) +
                                                Cell(-1, -1, -1, 0xFFFF, 1) + Cell(0, 0, 2, 0, 0, 0xC000) + Empty() +
                                                Empty(0x4000))},
        {"no goal cell", start(Cell(0, 0, 0, 0, 0, 0x8000) + Cell(1, 0, 1, 1, 1) + Empty() + Cell(0, 0, 2, 0, 0, 0x8000) +
                               Empty() + Empty())},
        {"no goal cell in the help layout",
         help(Cell(0, 0, 0, 0, 0, 0x8000) + Cell(1, 0, 1, 1, 1) + Empty() + Cell(0, 0, 2, 0, 0, 0x8000) + Empty() +
              Empty())},
        {"exit 5", start(Start(), 5)},
        {"exit 0", start(Start(), 0)},
    };
    for (const Corrupt& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.read(), ERR_FAIL);
    }
    // The texture and record list are untouched by all the refused reads.
    EXPECT_EQ(part.m_nPictureTexture, 77u);
    EXPECT_TRUE(part.m_aRecords.empty());
}

TEST(SlidingPart, CorruptProgressFailsAndLeavesTheOutputAlone) {
    SlidingProgress progress;
    // A value no case's bytes hold, to show that failed reads do not touch the output.
    progress.m_bHelpLayout = 9;
    // A 2 x 2 record, where index 2 is column 0, row 1; its layouts have four cells, so the
    // six-cell golden board does not fit it.
    TailValues wide;
    wide.columns = 2;
    wide.start = Cell(0, 0, 0, 0, 0, 0x8000) + Cell(1, 0, 1, 1, 1) + Cell(0, 0, 2, 0, 0, 0xC000) + Empty();
    wide.help = wide.start;
    // In the overlap case, cell 3, piece 0's lower cell, claims piece 1 instead; in the key case
    // only goal flags and piece 1 remain.
    const Corrupt cases[] = {
        {"another record's board", [&] { return ReadProgress(Progress(), &progress, Record(wide)); }},
        {"a piece over another's cell",
         [&] {
             return ReadProgress(Progress(Cell(0, 0, 0, 0, 0, 0x8000) + Cell(1, 0, 1, 1, 1) + Empty() +
                                          Cell(1, 0, 1, 1, 1) + Empty() + Empty()),
                                 &progress);
         }},
        {"the key piece gone",
         [&] { return ReadProgress(Progress(Empty() + Cell(1, 0, 1, 1, 1) + Empty(0x4000) + Empty() + Empty() + Empty()), &progress); }},
        {"solve charge not a number",
         [&] { return ReadProgress(Progress(Help(), std::numeric_limits<f32>::quiet_NaN()), &progress); }},
        {"skip charge infinite",
         [&] { return ReadProgress(Progress(Help(), 0.0f, std::numeric_limits<f32>::infinity()), &progress); }},
    };
    for (const Corrupt& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.read(), ERR_FAIL);
    }
    // The help-layout byte and the board are untouched by all the refused reads.
    EXPECT_EQ(progress.m_bHelpLayout, 9);
    EXPECT_TRUE(progress.m_aBoard.empty());
}

TEST(SlidingPart, EveryCutFails) {
    // Each call builds a fresh output, so nothing read from one cut carries into the next.
    ExpectEveryCutFails(Part(), [](CStream* s) {
        SlidingPart part;
        return ReadSlidingPart(s, kRecords, kObjects, &part);
    });
    ExpectEveryCutFails(Progress(), [](CStream* s) {
        SlidingProgress progress;
        return ReadSlidingProgress(s, Record(), &progress);
    });
}

TEST(SlidingPart, WritersRefuseWhatTheirReadersWouldRefuse) {
    // Damage to a part read from the golden bytes that the writer must refuse: a 2 x 2 picture
    // given 3 cell flags, a seventh help cell, shape 2 in a table of two, exit 5, and a next
    // record of -2.
    ExpectDamagedWritesFail<SlidingPart>(
        {
            {"a record fewer", [](SlidingPart* p) { p->m_aRecords.pop_back(); }},
            {"board object past the objects", [](SlidingPart* p) { p->m_nBoardObject = kObjects; }},
            {"a picture flag fewer", [](SlidingPart* p) { p->m_aRecords[0].m_aPictureCells.pop_back(); }},
            {"board of no rows", [](SlidingPart* p) { p->m_aRecords[1].m_nRows = 0; }},
            {"a cell more", [](SlidingPart* p) { p->m_aRecords[0].m_aHelpLayout.push_back({}); }},
            {"shape past the shapes", [](SlidingPart* p) { p->m_aRecords[0].m_aStartLayout[1].m_nShape = 2; }},
            {"exit 5", [](SlidingPart* p) { p->m_aRecords[1].m_nHelpExit = 5; }},
            {"next record below none", [](SlidingPart* p) { p->m_aRecords[1].m_nNextRecord = -2; }},
            {"an unterminated name", [](SlidingPart* p) { std::memset(p->m_aRecords[0].m_szPicture, 'x', LEVEL_NAME_SIZE); }},
        },
        [](SlidingPart* part) { return ReadPart(Part(), part); },
        [](CStream* s, const SlidingPart& part) { return WriteSlidingPart(s, kRecords, kObjects, part); });

    // Cell 2 of the golden board is piece 1's anchor, so giving it the key flag makes a second key
    // piece beside piece 0.
    ExpectDamagedWritesFail<SlidingProgress>(
        {
            {"a cell fewer", [](SlidingProgress* p) { p->m_aBoard.pop_back(); }},
            {"a second key piece", [](SlidingProgress* p) { p->m_aBoard[2].m_nFlags = SLIDING_FLAG_KEY; }},
            {"charge not a number",
             [](SlidingProgress* p) { p->m_charges.m_fSolveCharge = std::numeric_limits<f32>::quiet_NaN(); }},
        },
        [](SlidingProgress* progress) { return ReadProgress(Progress(), progress); },
        [](CStream* s, const SlidingProgress& progress) { return WriteSlidingProgress(s, Record(), progress); });
}

TEST(SlidingPart, EveryShortWriteFails) {
    SlidingPart part;
    SlidingProgress progress;
    // Both objects come from the golden bytes, so a failure here points at the stream's room
    // rather than at the data.
    ASSERT_EQ(ReadPart(Part(), &part), ERR_OK);
    ASSERT_EQ(ReadProgress(Progress(), &progress), ERR_OK);
    ExpectEveryShortWriteFails(Part().size(), [&](CStream* s) { return WriteSlidingPart(s, kRecords, kObjects, part); });
    ExpectEveryShortWriteFails(Progress().size(), [&](CStream* s) { return WriteSlidingProgress(s, Record(), progress); });
}

}  // namespace slidingparttest
