#pragma once
// The sliding-block level's own part of its release file ("%s_level_%d.raw",
// right after the level part): the picture texture and board object, then each
// record's tail (picture cells, shapes, the start and help layouts with their
// exit directions, the tile picture, the way on, sounds and reward). Also the
// kind's progress block (after the level's progress block): the runtime board,
// the help and solve bytes, the buttons and the mini-game charges.
// Little-endian throughout, each field written on its own. Every size the
// play divides by is refused at 0, and every layout, from the file or from a
// profile, is checked against its shapes, so a move can never write off the
// board or over another piece.
#include <vector>

#include "KestruneFormats/LevelPart.h"
#include "KestruneFormats/Match3Part.h"
#include "VaskUtils/Stream.h"
#include "VaskUtils/Types.h"

constexpr u32 SLIDING_CELL_SIZE = 12;
constexpr u32 SLIDING_SHAPE_ITEM_SIZE = 12;
constexpr u32 SLIDING_BUTTON_COUNT = 6;  // in-game buttons 0 to 5
// The picture and the board are at most this many cells on a side.
constexpr u32 SLIDING_MAX_SIDE = 64;
// Fixed bytes of a record tail: sizes, counts, both exit directions, the
// picture name, the way on, sounds and reward.
constexpr u32 SLIDING_RECORD_TAIL_FIXED_SIZE = 296;
constexpr i16 SLIDING_NONE = -1;  // an empty cell's anchor, tile, shape and piece
constexpr u16 SLIDING_NO_SHAPE = 0xFFFF;
constexpr u16 SLIDING_FLAG_GOAL = 0x4000;
constexpr u16 SLIDING_FLAG_KEY = 0x8000;
constexpr u8 SLIDING_AXIS_HORIZONTAL = 1;
constexpr u8 SLIDING_AXIS_VERTICAL = 2;
// Exit directions of the key piece.
constexpr u32 SLIDING_EXIT_FIRST_ROW = 1;
constexpr u32 SLIDING_EXIT_LAST_ROW = 2;
constexpr u32 SLIDING_EXIT_FIRST_COLUMN = 3;
constexpr u32 SLIDING_EXIT_LAST_COLUMN = 4;
constexpr i32 SLIDING_NO_TARGET = -1;  // record or level not used

// A board cell (12 bytes in the file and the profile). An empty cell has
// anchor, tile, shape and piece SLIDING_NONE (shape SLIDING_NO_SHAPE).
struct SlidingCell {
    i16 m_nColumn = SLIDING_NONE;  // the piece's anchor cell
    i16 m_nRow = SLIDING_NONE;
    i16 m_nTile = SLIDING_NONE;       // picture cell drawn here
    u16 m_nShape = SLIDING_NO_SHAPE;  // into the record's shapes
    i16 m_nPiece = SLIDING_NONE;      // shared by every cell of one piece
    u16 m_nFlags = 0;                 // SLIDING_FLAG_GOAL, SLIDING_FLAG_KEY

    bool operator==(const SlidingCell&) const = default;
};

struct SlidingShapeItem {
    i32 m_nColumn = 0;  // offset from the anchor
    i32 m_nRow = 0;
    u32 m_nKept = 0;  // kept, not used by the play
};

struct SlidingShape {
    std::vector<SlidingShapeItem> m_aItems;
    u8 m_nAxes = 0;  // SLIDING_AXIS_HORIZONTAL, SLIDING_AXIS_VERTICAL
};

// One record's tail, fields in file order.
struct SlidingRecordPart {
    u16 m_nPictureColumns = 0;
    u16 m_nPictureRows = 0;
    std::vector<u16> m_aPictureCells;  // row by row; non-zero: the picture cell has a tile
    std::vector<SlidingShape> m_aShapes;
    u16 m_nColumns = 0;  // the board
    u16 m_nRows = 0;
    std::vector<SlidingCell> m_aStartLayout;  // row by row
    u32 m_nStartExit = SLIDING_EXIT_FIRST_ROW;
    std::vector<SlidingCell> m_aHelpLayout;
    u32 m_nHelpExit = SLIDING_EXIT_FIRST_ROW;
    char m_szPicture[LEVEL_NAME_SIZE] = {};  // tile picture; empty: none
    i32 m_nNextRecord = SLIDING_NO_TARGET;
    i32 m_nNextLevel = SLIDING_NO_TARGET;
    u32 m_nKept = 0;  // kept, not used by the play
    u16 m_nMoveSound = LEVEL_SOUND_NONE;
    u16 m_nSolvedSound = LEVEL_SOUND_NONE;
    u16 m_nHintReward = 0;
};

struct SlidingPart {
    u32 m_nPictureTexture = 0;  // texture of the scene model the board frame shows
    u32 m_nBoardObject = 0;     // scene object index
    std::vector<SlidingRecordPart> m_aRecords;
};

// Whether the board cells fit the record: one per place; every piece's cells
// exactly its anchor plus its shape's items, anchors on the board, shapes
// below the shape count, tiles below the picture's cell count; empty cells
// fully empty and not the key's; exactly one key piece, all of its cells
// flagged. Goal flags may sit on any cell.
bool SlidingBoardValid(const std::vector<SlidingCell>& cells, const SlidingRecordPart& record);
// A layout of the file: a valid board with at least one goal cell and an exit
// direction 1 to 4.
bool SlidingLayoutValid(const std::vector<SlidingCell>& cells, u32 exit, const SlidingRecordPart& record);
// Sizes from 1 to SLIDING_MAX_SIDE, one picture cell flag per picture cell,
// and both layouts valid.
bool SlidingRecordValid(const SlidingRecordPart& record);

// The smallest a record's tail can be.
u64 SlidingRecordPartMinSize();

// One record's tail. ERR_FAIL on a short read, counts beyond the bytes left
// or a record SlidingRecordValid refuses; *record is unchanged on failure.
Result ReadSlidingRecordPart(CStream* stream, SlidingRecordPart* record);
// ERR_FAIL for what the reader refuses, a name without a terminator in its
// field, or a write that fails.
Result WriteSlidingRecordPart(CStream* stream, const SlidingRecordPart& record);

// The whole part for recordCount records and objectCount scene objects.
// ERR_FAIL on a short read, records beyond the bytes left, a board object not
// below objectCount, a record the tail reader refuses, or a next record
// neither -1 nor below recordCount; *part is unchanged on failure.
Result ReadSlidingPart(CStream* stream, u32 recordCount, u32 objectCount, SlidingPart* part);
// ERR_FAIL for what the reader refuses, records that are not recordCount, or
// a write that fails.
Result WriteSlidingPart(CStream* stream, u32 recordCount, u32 objectCount, const SlidingPart& part);

// The kind's progress block, after the level's progress block.
struct SlidingProgress {
    std::vector<SlidingCell> m_aBoard;  // the current record's columns x rows
    u8 m_bHelpLayout = 0;
    u8 m_bSolveRequest = 0;  // saved only with a solved board
    u8 m_abButtons[SLIDING_BUTTON_COUNT] = {};
    MiniGameCharges m_charges;
};

// Whether the runtime board fits the record (SlidingBoardValid) and the
// charges are finite.
bool SlidingProgressValid(const SlidingProgress& progress, const SlidingRecordPart& record);

// The progress block for the current record. ERR_FAIL on a short read, a
// record SlidingRecordValid refuses or a block SlidingProgressValid refuses;
// *progress is unchanged on failure.
Result ReadSlidingProgress(CStream* stream, const SlidingRecordPart& record, SlidingProgress* progress);
// ERR_FAIL for what the reader refuses or a write that fails.
Result WriteSlidingProgress(CStream* stream, const SlidingRecordPart& record, const SlidingProgress& progress);
