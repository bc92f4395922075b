// The jigsaw part of a level's release file and the kind's progress block:
// hand-written bytes read to their fields and write back to the same bytes,
// filler written as zeros; records whose scramble could never end, objects
// past the scene, pieces that are not the board's and every cut fail and
// leave the output as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "FormatBytes.h"
#include "KestruneFormats/JigsawPart.h"
#include "LimitedStream.h"
#include "StreamBytes.h"

using namespace formatbytes;

namespace jigsawparttest {

// The level's record count and scene object count that the part is read against. Part() holds
// exactly two tails, and its frame object 2 and board object 0 both lie below 3.
constexpr u32 kRecords = 2;
constexpr u32 kObjects = 3;

// The values of a record tail that the cases change.
struct TailValues {
    // Three columns by two rows make a board of 6 pieces. Masks then gives 3 + 2 + 6 + 6 = 17 mask
    // bytes, the 17 that the position test adds.
    u8 columns = 3;
    u8 rows = 2;
    // Piece 5 is the last of the 6 pieces. The corrupt case with gap 6 shows that the gap must
    // stay below the piece count.
    u16 gap = 5;
    // These flags read back as mode flags 7 in the golden test. When a gap is present, a slide
    // mode needs at least one direction.
    u16 flags = JIGSAW_MODE_DRAG | JIGSAW_MODE_HORIZONTAL | JIGSAW_MODE_VERTICAL;
    u8 moves = 20;
    std::string picture = Name("portrait.png");
};

// Masks of the record's lengths with one byte set in each: column 1, row 0,
// A at 2 (column 1, row 0), B at 4 (row 1, column 1).
std::string Masks(u8 columns, u8 rows) {
    // n is columns times rows, 65025 for the 255 by 255 board of the masks-past-the-bytes case,
    // and each of masks A and B is n bytes long.
    const u32 n = u32(columns) * rows;
    std::string column(columns, '\0'), row(rows, '\0'), a(n, '\0'), b(n, '\0');
    // A byte is set only where its list is long enough, so boards of 1 column, 1 row or up to 4
    // pieces never index past the strings. For the 2x2 SwapOnly board, masks A and B stay all
    // zero.
    if (columns > 1) column[1] = 1;
    if (rows > 0) row[0] = 2;
    if (n > 4) a[2] = 3, b[4] = 4;
    return column + row + a + b;
}

// Lays out a record tail in read order: board size, masks, gap, mode flags, a colour, scramble
// moves, two texture names, the show-board byte, next record 1, next level JIGSAW_NO_TARGET, a
// kept u32, move sound 11, solved sound LEVEL_SOUND_NONE and hint reward 2. The golden test checks
// each of these field by field.
std::string Tail(const TailValues& v = {}) {
    return U8(v.columns) + U8(v.rows) + Masks(v.columns, v.rows) + U16(v.gap) + U16(v.flags) + U32(0xFF80C0FF) +
           U8(v.moves) + v.picture + Name("back.png") + U8(1) + U32(1) + U32(0xFFFFFFFF) + U32(0xDEADBEEF) + U16(11) +
           U16(0xFFFF) + U16(2);
}

// A second record unlike the first: a 2x2 board, no gap, swap only, one scramble move and an empty
// picture name. Its masks take 2 + 2 + 4 + 4 = 12 bytes.
TailValues SwapOnly() {
    TailValues v;
    v.columns = 2, v.rows = 2, v.gap = JIGSAW_NO_GAP, v.flags = JIGSAW_MODE_SWAP, v.moves = 1;
    v.picture = Name("");
    return v;
}

// Frame object 2, board object 0, then the tails.
std::string Part(const std::string& tails = Tail() + Tail(SwapOnly())) { return U32(2) + U32(0) + tails; }

// One piece is 2 + 1 + 1 + 1 + 1 = 6 bytes. The tests cut and replace pieces in steps of
// JIGSAW_PIECE_SIZE, so that size must equal this length. The filler byte defaults to zero.
std::string Piece(u16 number, u8 flipped, u8 turn, u8 marks, u8 filler = 0) {
    return U16(number) + U8(flipped) + U8(turn) + U8(marks) + U8(filler);
}

struct ProgressValues {
    // The numbers 1, 0, 2, 5, 4, 3 hold each of 0 to 5 once, matching the 6 pieces of Record().
    // Turns stay below the refused 4, flipped is 0 or 1, and the marks 8 and 4 stay below the
    // refused 16.
    std::string pieces = Piece(1, 0, 0, 0) + Piece(0, 1, 3, 8) + Piece(2, 0, 1, 0) + Piece(5, 0, 0, 0) +
                         Piece(4, 0, 2, 4) + Piece(3, 1, 0, 0);
    u16 selected = 4;
    f32 solve = 1800.0f;
};

// After the pieces come a solved byte 0, the u16 selection, 14 button bytes and two floats, the
// second left at zero: 6 * 6 + 1 + 2 + 14 + 8 = 61 bytes.
std::string Progress(const ProgressValues& v = {}) {
    return v.pieces + U8(0) + U16(v.selected) + std::string("\1\0\0\1\0\1\1\0\0\1\0\1\0\1", 14) + F32(v.solve) +
           F32(0.0f);
}

// The object count is fixed at kObjects. Only the record count varies, so that cases can ask for
// counts that disagree with the bytes.
Result ReadPart(const std::string& bytes, JigsawPart* part, u32 records = kRecords) {
    return ReadFrom(bytes, [&](CStream* s) { return ReadJigsawPart(s, records, kObjects, part); });
}

// The record decides how many pieces a progress block holds. EXPECT_EQ is used because gtest's
// ASSERT_EQ cannot be used in a function that returns a value.
JigsawRecordPart Record(const TailValues& v = {}) {
    JigsawRecordPart record;
    EXPECT_EQ(ReadFrom(Tail(v), [&](CStream* s) { return ReadJigsawRecordPart(s, &record); }), ERR_OK);
    return record;
}

// By default the progress is read against the 3x2 record, so exactly 6 pieces are expected.
Result ReadProgress(const std::string& bytes, JigsawProgress* progress, const JigsawRecordPart& record = Record()) {
    return ReadFrom(bytes, [&](CStream* s) { return ReadJigsawProgress(s, record, progress); });
}

template <class Write>
std::string Written(Write write) {
    // Succeeded turns the writer's Result into the bool that StreamBytes takes. A refused write is
    // compared with "<failed>" in the tests below.
    return vasktest::StreamBytes([&](CStream* s) { return Succeeded(write(s)); });
}

TEST(JigsawPart, GoldenPartReadsToItsFieldsAndWritesBackTheSameBytes) {
    JigsawPart part;
    // ASSERT ends the test here, so nothing below indexes records that a failed read left out.
    ASSERT_EQ(ReadPart(Part(), &part), ERR_OK);
    EXPECT_EQ(part.m_nFrameObject, 2u);
    EXPECT_EQ(part.m_nBoardObject, 0u);
    ASSERT_EQ(part.m_aRecords.size(), kRecords);
    const JigsawRecordPart& r = part.m_aRecords[0];
    EXPECT_EQ(r.m_nColumns, 3);
    EXPECT_EQ(r.m_nRows, 2);
    EXPECT_EQ(r.m_aColumnMask, (std::vector<u8>{0, 1, 0}));
    EXPECT_EQ(r.m_aRowMask, (std::vector<u8>{2, 0}));
    EXPECT_EQ(r.m_aMaskA, (std::vector<u8>{0, 0, 3, 0, 0, 0}));
    EXPECT_EQ(r.m_aMaskB, (std::vector<u8>{0, 0, 0, 0, 4, 0}));
    EXPECT_EQ(r.m_nGapPiece, 5);
    EXPECT_EQ(r.m_nModeFlags, 7);
    EXPECT_EQ(r.m_nSelectedColor, 0xFF80C0FFu);
    EXPECT_EQ(r.m_nScrambleMoves, 20);
    EXPECT_STREQ(r.m_szPictureTexture, "portrait.png");
    EXPECT_STREQ(r.m_szFlippedTexture, "back.png");
    EXPECT_EQ(r.m_bShowBoardObject, 1);
    EXPECT_EQ(r.m_nNextRecord, 1);
    EXPECT_EQ(r.m_nNextLevel, JIGSAW_NO_TARGET);
    EXPECT_EQ(r.m_nKept, 0xDEADBEEFu);
    EXPECT_EQ(r.m_nMoveSound, 11);
    EXPECT_EQ(r.m_nSolvedSound, LEVEL_SOUND_NONE);
    EXPECT_EQ(r.m_nHintReward, 2);
    EXPECT_EQ(part.m_aRecords[1].m_nModeFlags, JIGSAW_MODE_SWAP);
    EXPECT_EQ(part.m_aRecords[1].m_nGapPiece, JIGSAW_NO_GAP);
    // Writing with the same counts must give back every byte that was read, including the colour
    // and the kept u32.
    EXPECT_EQ(Written([&](CStream* s) { return WriteJigsawPart(s, kRecords, kObjects, part); }), Part());
}

TEST(JigsawPart, GoldenProgressReadsToItsFieldsAndWritesBackTheSameBytes) {
    JigsawProgress p;
    ASSERT_EQ(ReadProgress(Progress(), &p), ERR_OK);
    ASSERT_EQ(p.m_aPieces.size(), 6u);
    EXPECT_EQ(p.m_aPieces[1].m_nPiece, 0);
    EXPECT_EQ(p.m_aPieces[1].m_bFlipped, 1);
    EXPECT_EQ(p.m_aPieces[1].m_nTurn, 3);
    // The second piece was written as Piece(0, 1, 3, 8), so its mark byte lands in m_nSlideDirs.
    EXPECT_EQ(p.m_aPieces[1].m_nSlideDirs, 8);
    EXPECT_EQ(p.m_aPieces[3].m_nPiece, 5);
    EXPECT_EQ(p.m_bSolved, 0);
    EXPECT_EQ(p.m_nSelectedPiece, 4);
    const u8 buttons[JIGSAW_BUTTON_COUNT] = {1, 0, 0, 1, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1};
    EXPECT_EQ(std::memcmp(p.m_abButtons, buttons, JIGSAW_BUTTON_COUNT), 0);
    EXPECT_EQ(p.m_charges.m_fSolveCharge, 1800.0f);
    EXPECT_EQ(Written([&](CStream* s) { return WriteJigsawProgress(s, Record(), p); }), Progress());
}

TEST(JigsawPart, ReadingStopsAtTheEndOfEachForm) {
    JigsawRecordPart record;
    JigsawPart part;
    JigsawProgress progress;
    // The fixed record part plus the 3 column, 2 row and two 6-byte mask bytes of the 3x2 board.
    EXPECT_EQ(PositionAfter(Tail(), [&](CStream* s) { return ReadJigsawRecordPart(s, &record); }),
              JIGSAW_RECORD_FIXED_SIZE + 3 + 2 + 2 * 6);
    // The level fields come first, then two fixed record parts, then 17 mask bytes for the 3x2
    // record and 2 + 2 + 2 * 4 = 12 for the 2x2 one.
    EXPECT_EQ(PositionAfter(Part(), [&](CStream* s) { return ReadJigsawPart(s, kRecords, kObjects, &part); }),
              JIGSAW_LEVEL_FIELDS_SIZE + 2 * JIGSAW_RECORD_FIXED_SIZE + 17 + 2 + 2 + 2 * 4);
    EXPECT_EQ(PositionAfter(Progress(), [&](CStream* s) { return ReadJigsawProgress(s, Record(), &progress); }),
              6 * JIGSAW_PIECE_SIZE + 1 + 2 + JIGSAW_BUTTON_COUNT + 8);
}

TEST(JigsawPart, FillerIsReadPastAndWrittenAsZeros) {
    ProgressValues v;
    // Only the filler byte of the first piece changes, to 0xAB. The other five default pieces
    // follow unchanged.
    v.pieces = Piece(1, 0, 0, 0, 0xAB) + v.pieces.substr(JIGSAW_PIECE_SIZE);
    JigsawProgress p;
    ASSERT_EQ(ReadProgress(Progress(v), &p), ERR_OK);
    // The output equals the default block, so the 0xAB was not kept and was written as zero.
    EXPECT_EQ(Written([&](CStream* s) { return WriteJigsawProgress(s, Record(), p); }), Progress());
}

TEST(JigsawPart, TextureNamesWithoutTerminatorEndInsideTheirFields) {
    TailValues v;
    v.picture = std::string(LEVEL_NAME_SIZE, 'a');
    JigsawRecordPart record;
    ASSERT_EQ(ReadFrom(Tail(v), [&](CStream* s) { return ReadJigsawRecordPart(s, &record); }), ERR_OK);
    // The reader keeps the last byte of the field for a terminator, so LEVEL_NAME_SIZE 'a's read
    // back as LEVEL_NAME_SIZE - 1.
    EXPECT_EQ(std::strlen(record.m_szPictureTexture), LEVEL_NAME_SIZE - 1);
    // Filling every byte removes the terminator, and the writer then refuses the record.
    std::memset(record.m_szPictureTexture, 'a', LEVEL_NAME_SIZE);
    EXPECT_EQ(Written([&](CStream* s) { return WriteJigsawRecordPart(s, record); }), "<failed>");
    // A fresh record, so in the second check only the flipped texture lacks a terminator.
    record = Record();
    std::memset(record.m_szFlippedTexture, 'b', LEVEL_NAME_SIZE);
    EXPECT_EQ(Written([&](CStream* s) { return WriteJigsawRecordPart(s, record); }), "<failed>");
}

// Records the scramble can leave unsolved, at the edge of what is refused.
TEST(JigsawPart, RecordsWithAPossibleMoveRead) {
    const auto tail = [](u8 columns, u8 rows, u16 gap, u16 flags, u8 moves) {
        TailValues v;
        v.columns = columns, v.rows = rows, v.gap = gap, v.flags = flags, v.moves = moves;
        return v;
    };
    const struct {
        const char* label;
        TailValues values;
    } cases[] = {
        {"no mode flags and no moves", tail(1, 1, JIGSAW_NO_GAP, 0, 0)},
        {"gap slides in a single row", tail(2, 1, 0, JIGSAW_MODE_DRAG | JIGSAW_MODE_HORIZONTAL, 1)},
        {"gap slides in a single column", tail(1, 2, 1, JIGSAW_MODE_DRAG | JIGSAW_MODE_VERTICAL, 1)},
        {"row turns without a gap", tail(2, 1, JIGSAW_NO_GAP, JIGSAW_MODE_LINE_TURN | JIGSAW_MODE_HORIZONTAL, 1)},
        {"swap of two pieces", tail(1, 2, JIGSAW_NO_GAP, JIGSAW_MODE_SWAP, 1)},
        {"turn of a single piece", tail(1, 1, JIGSAW_NO_GAP, JIGSAW_MODE_TURN, 1)},
        {"flip beside the gap", tail(2, 1, 0, JIGSAW_MODE_FLIP, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        JigsawRecordPart record;
        // Each case must read without error and then write back its own bytes unchanged.
        ASSERT_EQ(ReadFrom(Tail(c.values), [&](CStream* s) { return ReadJigsawRecordPart(s, &record); }), ERR_OK);
        EXPECT_EQ(Written([&](CStream* s) { return WriteJigsawRecordPart(s, record); }), Tail(c.values));
    }
}

// A labelled read thunk, so that cases which build their bytes in different ways can share one
// loop.
struct Corrupt {
    const char* label;
    std::function<Result()> read;
};

TEST(JigsawPart, CorruptPartsFailAndLeaveTheOutputAlone) {
    JigsawPart part;
    // A sentinel that no case reads, used to show that failed reads leave the output untouched.
    part.m_nBoardObject = 77;
    // The first tail stays valid and only the second changes, so each failure comes after a whole
    // record was read. The empty record list checked at the end shows that this first record was
    // not kept either.
    const auto withTail = [&part](auto change) {
        TailValues v;
        change(v);
        return [&part, v] { return ReadPart(Part(Tail() + Tail(v)), &part); };
    };
    // Besides the bad tails, the cases put the frame or board object at or past kObjects. One
    // reads a single record whose next record, 1, equals that count of 1. Others ask for 3 or
    // 0xFFFFFFFF records where only 2 are held. The last adds a 255 by 255 tail whose 65025-byte
    // masks cannot fit in 600 bytes.
    const Corrupt cases[] = {
        {"no columns", withTail([](TailValues& v) { v.columns = 0; v.flags = 0; })},
        {"no rows", withTail([](TailValues& v) { v.rows = 0; v.flags = 0; })},
        {"mode flags and no move a pass", withTail([](TailValues& v) { v.moves = 0; })},
        {"gap equal to the piece count", withTail([](TailValues& v) { v.gap = 6; })},
        {"gap outside the board without mode flags", withTail([](TailValues& v) { v.gap = 0xFFFE; v.flags = 0; })},
        {"slide with a gap and no direction",
         withTail([](TailValues& v) { v.flags = JIGSAW_MODE_DRAG; })},
        {"slide without a gap",
         withTail([](TailValues& v) { v.gap = JIGSAW_NO_GAP; v.flags = JIGSAW_MODE_DRAG | JIGSAW_MODE_VERTICAL; })},
        {"vertical slides in a single row",
         withTail([](TailValues& v) { v.rows = 1; v.gap = 0; v.flags = JIGSAW_MODE_DRAG | JIGSAW_MODE_VERTICAL; })},
        {"line turns without a direction",
         withTail([](TailValues& v) { v.gap = JIGSAW_NO_GAP; v.flags = JIGSAW_MODE_DRAG | JIGSAW_MODE_LINE_TURN; })},
        {"column turns without a line of two",
         withTail([](TailValues& v) {
             // With only one row, no column holds two pieces for a vertical line turn.
             v.rows = 1; v.gap = JIGSAW_NO_GAP; v.flags = JIGSAW_MODE_LINE_TURN | JIGSAW_MODE_VERTICAL;
         })},
        {"swap on one piece",
         withTail([](TailValues& v) { v.columns = 1; v.rows = 1; v.gap = JIGSAW_NO_GAP; v.flags = JIGSAW_MODE_SWAP; })},
        {"turn of the gap alone",
         withTail([](TailValues& v) { v.columns = 1; v.rows = 1; v.gap = 0; v.flags = JIGSAW_MODE_TURN; })},
        {"frame object equal to the object count",
         [&part] { return ReadPart(U32(kObjects) + Part().substr(4), &part); }},
        {"board object 0xFFFFFFFF", [&part] { return ReadPart(U32(2) + U32(0xFFFFFFFF) + Part().substr(8), &part); }},
        {"next record (1) equal to the record count", [&part] { return ReadPart(Part(), &part, 1); }},
        {"records past the bytes", [&part] { return ReadPart(Part(), &part, 3); }},
        {"records far past the bytes", [&part] { return ReadPart(Part(), &part, 0xFFFFFFFF); }},
        {"masks past the bytes",
         [&part] { return ReadPart(Part(Tail() + U8(255) + U8(255) + std::string(600, '\0')), &part); }},
    };
    for (const Corrupt& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.read(), ERR_FAIL);
    }
    // After every case the sentinel and the empty record list remain, so no failing read wrote to
    // the part.
    EXPECT_EQ(part.m_nBoardObject, 77u);
    EXPECT_TRUE(part.m_aRecords.empty());
}

TEST(JigsawPart, CorruptProgressFailsAndLeavesTheOutputAlone) {
    JigsawProgress progress;
    progress.m_bSolved = 77;
    const auto with = [&progress](auto change) {
        ProgressValues v;
        change(v);
        return [&progress, v] { return ReadProgress(Progress(v), &progress); };
    };
    // Works on its own copy of the pieces and returns that copy with the 6-byte piece at the given
    // index replaced.
    const auto piece = [](std::string pieces, int index, const std::string& replacement) {
        return pieces.replace(index * JIGSAW_PIECE_SIZE, JIGSAW_PIECE_SIZE, replacement);
    };
    // The SwapOnly record has a 2x2 board, so reading Progress() against it takes 4 pieces. The
    // fourth of these, number 5, lies past that board.
    const Corrupt cases[] = {
        {"a piece fewer than the board", with([](ProgressValues& v) { v.pieces.resize(5 * JIGSAW_PIECE_SIZE); })},
        {"another record's larger board",
         [&progress] { return ReadProgress(Progress(), &progress, Record(SwapOnly())); }},
        {"a number twice", with([&](ProgressValues& v) { v.pieces = piece(v.pieces, 0, Piece(0, 0, 0, 0)); })},
        {"a number past the board", with([&](ProgressValues& v) { v.pieces = piece(v.pieces, 2, Piece(6, 0, 0, 0)); })},
        {"number 0xFFFF", with([&](ProgressValues& v) { v.pieces = piece(v.pieces, 5, Piece(0xFFFF, 0, 0, 0)); })},
        {"turn 4", with([&](ProgressValues& v) { v.pieces = piece(v.pieces, 2, Piece(2, 0, 4, 0)); })},
        {"flipped 2", with([&](ProgressValues& v) { v.pieces = piece(v.pieces, 2, Piece(2, 2, 0, 0)); })},
        {"slide mark 16", with([&](ProgressValues& v) { v.pieces = piece(v.pieces, 2, Piece(2, 0, 0, 16)); })},
        {"selection equal to the piece count", with([](ProgressValues& v) { v.selected = 6; })},
        {"solve charge not a number", with([](ProgressValues& v) { v.solve = kNaN; })},
    };
    for (const Corrupt& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.read(), ERR_FAIL);
    }
    EXPECT_EQ(progress.m_bSolved, 77);
    EXPECT_TRUE(progress.m_aPieces.empty());
}

TEST(JigsawPart, EveryCutFails) {
    ExpectEveryCutFails(Part(), [](CStream* s) {
        // Each read gets a fresh part, so one cut's partial read cannot affect the next.
        JigsawPart part;
        return ReadJigsawPart(s, kRecords, kObjects, &part);
    });
    ExpectEveryCutFails(Progress(), [](CStream* s) {
        JigsawProgress progress;
        return ReadJigsawProgress(s, Record(), &progress);
    });
}

TEST(JigsawPart, WritersRefuseWhatTheirReadersWouldRefuse) {
    // Each damage is applied to a part read from the golden bytes, and the writer must then fail.
    // The damages are a record count other than kRecords, a board object at kObjects, mask lengths
    // that disagree with the board, gap 6 on 6 pieces, zero moves on the swap record, and next
    // record 2 of 2.
    ExpectDamagedWritesFail<JigsawPart>(
        {
            {"a record fewer", [](JigsawPart* p) { p->m_aRecords.pop_back(); }},
            {"board object past the objects", [](JigsawPart* p) { p->m_nBoardObject = kObjects; }},
            {"a column mask byte short", [](JigsawPart* p) { p->m_aRecords[0].m_aColumnMask.pop_back(); }},
            {"a mask B byte more", [](JigsawPart* p) { p->m_aRecords[0].m_aMaskB.push_back(0); }},
            {"gap past the board", [](JigsawPart* p) { p->m_aRecords[0].m_nGapPiece = 6; }},
            {"no move a pass", [](JigsawPart* p) { p->m_aRecords[1].m_nScrambleMoves = 0; }},
            {"next record past the records", [](JigsawPart* p) { p->m_aRecords[0].m_nNextRecord = kRecords; }},
        },
        [](JigsawPart* part) { return ReadPart(Part(), part); },
        [](CStream* s, const JigsawPart& part) { return WriteJigsawPart(s, kRecords, kObjects, part); });

    // The progress damage matches the reader's rules: 7 pieces for a 6-piece board, number 0
    // twice, turn 4, and selection 6 of 6.
    ExpectDamagedWritesFail<JigsawProgress>(
        {
            {"a piece more", [](JigsawProgress* p) { p->m_aPieces.push_back({}); }},
            {"a number twice", [](JigsawProgress* p) { p->m_aPieces[0].m_nPiece = 0; }},
            {"turn 4", [](JigsawProgress* p) { p->m_aPieces[0].m_nTurn = 4; }},
            {"selection past the board", [](JigsawProgress* p) { p->m_nSelectedPiece = 6; }},
        },
        [](JigsawProgress* progress) { return ReadProgress(Progress(), progress); },
        [](CStream* s, const JigsawProgress& progress) { return WriteJigsawProgress(s, Record(), progress); });
}

TEST(JigsawPart, EveryShortWriteFails) {
    JigsawPart part;
    JigsawProgress progress;
    // Both blocks are read from the golden bytes first, so the writers below get valid input whose
    // full size is known.
    ASSERT_EQ(ReadPart(Part(), &part), ERR_OK);
    ASSERT_EQ(ReadProgress(Progress(), &progress), ERR_OK);
    // Every stream too small for all of Part()'s bytes must make the writer fail.
    ExpectEveryShortWriteFails(Part().size(), [&](CStream* s) { return WriteJigsawPart(s, kRecords, kObjects, part); });
    ExpectEveryShortWriteFails(Progress().size(),
                               [&](CStream* s) { return WriteJigsawProgress(s, Record(), progress); });
}

}  // namespace jigsawparttest
