#pragma once
// The jigsaw level's own part of its release file (right after the level
// part): the level fields, then each record's tail of 550 bytes plus its four
// masks. Also the level's progress block (after the level's progress block):
// the pieces of the current record, the solved byte, the selection, the
// buttons and the mini-game charges. Little-endian throughout, each field on
// its own; a record whose scramble could never leave the board unsolved, and
// a progress block whose pieces are not the board's, are refused at load.
#include <vector>

#include "KestruneFormats/LevelPart.h"
#include "KestruneFormats/Match3Part.h"
#include "VaskUtils/Stream.h"
#include "VaskUtils/Types.h"

constexpr u32 JIGSAW_RECORD_FIXED_SIZE = 550;  // the tail without its masks
constexpr u32 JIGSAW_LEVEL_FIELDS_SIZE = 8;
constexpr u32 JIGSAW_PIECE_SIZE = 6;
constexpr u32 JIGSAW_BUTTON_COUNT = 14;  // in-game buttons 0 to 13
constexpr u16 JIGSAW_NO_GAP = 0xFFFF;
constexpr u16 JIGSAW_NO_SELECTION = 0xFFFF;
constexpr i32 JIGSAW_NO_TARGET = -1;  // record or level not used
constexpr u8 JIGSAW_TURN_COUNT = 4;   // quarter turns 0 to 3
constexpr u8 JIGSAW_ALL_SLIDE_MARKS = 0x0F;  // 1 up, 2 down, 4 left, 8 right

// Mode flags of a record.
constexpr u16 JIGSAW_MODE_DRAG = 0x01;
constexpr u16 JIGSAW_MODE_HORIZONTAL = 0x02;
constexpr u16 JIGSAW_MODE_VERTICAL = 0x04;
constexpr u16 JIGSAW_MODE_LINE_TURN = 0x08;
constexpr u16 JIGSAW_MODE_SWAP = 0x10;
constexpr u16 JIGSAW_MODE_TURN = 0x20;
constexpr u16 JIGSAW_MODE_FLIP = 0x40;

// One record's tail, fields in file order. The masks are as long as the file
// gives them: columns, rows, and columns x rows bytes for A (column x rows +
// row) and B (row x columns + column).
struct JigsawRecordPart {
    u8 m_nColumns = 0;
    u8 m_nRows = 0;
    std::vector<u8> m_aColumnMask;
    std::vector<u8> m_aRowMask;
    std::vector<u8> m_aMaskA;
    std::vector<u8> m_aMaskB;
    u16 m_nGapPiece = JIGSAW_NO_GAP;
    u16 m_nModeFlags = 0;
    u32 m_nSelectedColor = 0xFFFFFFFF;
    u8 m_nScrambleMoves = 0;
    char m_szPictureTexture[LEVEL_NAME_SIZE] = {};  // empty: keep the texture made at start
    char m_szFlippedTexture[LEVEL_NAME_SIZE] = {};  // loaded only with JIGSAW_MODE_FLIP
    u8 m_bShowBoardObject = 0;
    i32 m_nNextRecord = JIGSAW_NO_TARGET;
    i32 m_nNextLevel = JIGSAW_NO_TARGET;
    u32 m_nKept = 0;  // kept, not used by the play
    u16 m_nMoveSound = LEVEL_SOUND_NONE;
    u16 m_nSolvedSound = LEVEL_SOUND_NONE;
    u16 m_nHintReward = 0;
};

// The level fields, then one tail per record.
struct JigsawPart {
    u32 m_nFrameObject = 0;  // scene object indices
    u32 m_nBoardObject = 0;
    std::vector<JigsawRecordPart> m_aRecords;
};

u32 JigsawPieceCount(const JigsawRecordPart& record);
bool JigsawHasGap(const JigsawRecordPart& record);

// Whether the scramble can move at all: the gap slides (drag with a gap and a
// direction the board has room for), a line turns (line turns without a gap
// slide, with a line of two), two pieces swap, or a piece that is not the gap
// turns or flips.
bool JigsawCanGapSlide(const JigsawRecordPart& record);
bool JigsawCanTurnLine(const JigsawRecordPart& record);
bool JigsawCanSwap(const JigsawRecordPart& record);
bool JigsawCanTurnOrFlipPiece(const JigsawRecordPart& record);

// Whether the play can use the record: columns and rows not 0, masks of their
// lengths, the gap on the board or none, and with mode flags at least one
// move a pass and a move the flags allow (the scramble repeats its passes
// until the board is not solved).
bool JigsawRecordValid(const JigsawRecordPart& record);

// One record's tail. ERR_FAIL on a short read or a record JigsawRecordValid
// refuses; *record is unchanged on failure.
Result ReadJigsawRecordPart(CStream* stream, JigsawRecordPart* record);
// ERR_FAIL for what the reader refuses, a name without a terminator in its
// field, or a write that fails.
Result WriteJigsawRecordPart(CStream* stream, const JigsawRecordPart& record);

// The whole part for recordCount records and objectCount scene objects.
// ERR_FAIL on a short read, records beyond the bytes left, a frame or board
// object not below objectCount, a record the tail reader refuses, or a next
// record neither -1 nor below recordCount; *part is unchanged on failure.
Result ReadJigsawPart(CStream* stream, u32 recordCount, u32 objectCount, JigsawPart* part);
Result WriteJigsawPart(CStream* stream, u32 recordCount, u32 objectCount, const JigsawPart& part);

// A piece as the progress block stores it (6 bytes with its filler).
struct JigsawPieceData {
    u16 m_nPiece = 0;     // its home position and picture
    u8 m_bFlipped = 0;    // the back is shown
    u8 m_nTurn = 0;       // quarter turns 0 to 3
    u8 m_nSlideDirs = 0;  // marks of a press in slide mode
};

// The kind's progress block, after the level's progress block.
struct JigsawProgress {
    std::vector<JigsawPieceData> m_aPieces;  // columns x rows of the current record, row by row
    u8 m_bSolved = 0;
    u16 m_nSelectedPiece = JIGSAW_NO_SELECTION;
    u8 m_abButtons[JIGSAW_BUTTON_COUNT] = {};
    MiniGameCharges m_charges;
};

// Whether the pieces fit the record: one per position and each number once,
// turns 0 to 3, flipped 0 or 1, slide marks of the four directions, the
// selection on the board or none, finite charges.
bool JigsawProgressValid(const JigsawProgress& progress, const JigsawRecordPart& record);

// The progress block for the current record. ERR_FAIL on a short read, a
// record JigsawRecordValid refuses, or a block JigsawProgressValid refuses;
// *progress is unchanged on failure.
Result ReadJigsawProgress(CStream* stream, const JigsawRecordPart& record, JigsawProgress* progress);
Result WriteJigsawProgress(CStream* stream, const JigsawRecordPart& record, const JigsawProgress& progress);
