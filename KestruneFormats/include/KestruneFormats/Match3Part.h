#pragma once
// The match-three level's own part of its release file ("%s_level_%d.raw",
// right after the level part): the level fields, then each record's 317-byte
// tail. Also the level's progress block (after the level's progress block):
// the board of the current record, its animation, the score, the buttons and
// the mini-game charges, the last of which every mini-game kind saves alike.
// Little-endian throughout, each field written on its own with padding as
// zero; every size and index the play divides or indexes by is checked as it
// is read, so a level or a profile that would send the board out of its
// tables is refused at load.
#include <vector>

#include "KestruneFormats/LevelPart.h"
#include "VaskUtils/Stream.h"
#include "VaskUtils/Types.h"

constexpr u32 MATCH3_RECORD_TAIL_SIZE = 317;
constexpr u32 MATCH3_LEVEL_FIELDS_SIZE = 16;
constexpr u32 MATCH3_CELL_SIZE = 16;
constexpr u32 MATCH3_BUTTON_COUNT = 10;  // in-game buttons 0 to 9
// The board rules read the first two and last two cells of a line and deal
// without runs of three, which needs three kinds.
constexpr u32 MATCH3_MIN_LINE = 2;
constexpr u32 MATCH3_MIN_KINDS = 3;
// Cell states as stored: 0 falling, 1 at rest, 2 matched.
constexpr u32 MATCH3_STORED_CELL_STATE_COUNT = 3;
// Animation states as stored: 0 idle, 1 snap-back, 2 swap, 3 swap and back,
// 4 falling, 5 vanishing.
constexpr u32 MATCH3_STORED_ANIM_STATE_COUNT = 6;
constexpr u32 MATCH3_ANIM_SNAP_BACK = 1;
constexpr u32 MATCH3_ANIM_SWAP = 2;
constexpr u32 MATCH3_ANIM_SWAP_BACK = 3;
constexpr u32 MATCH3_NO_LINE = 0xFFFF;  // the snap-back's unused column or row
constexpr u16 MATCH3_NO_SELECTION = 0xFFFF;  // no selected cell
constexpr i32 MATCH3_NO_TARGET = -1;    // record or level not used

// One record's tail, fields in file order. A record as made is empty: it
// takes its board from the file.
struct Match3RecordPart {
    u8 m_nAtlasColumns = 0;
    u8 m_nAtlasRows = 0;
    u8 m_nColumns = 0;
    u8 m_nRows = 0;
    u8 m_nKindCount = 0;
    u8 m_nFirstKind = 0;
    u8 m_nModeFlags = 0;  // 1 rotate lines, 2 one-cell moves, 4 swap neighbours
    u32 m_nSelectedColor = 0xFFFFFFFF;
    char m_szTilesTexture[LEVEL_NAME_SIZE] = {};  // empty: keep the texture made at start
    u8 m_bShowBoardObject = 0;
    u8 m_nHintParticule = 0;
    f32 m_fHintDelay = 0.0f;  // frame units
    u32 m_nKept1 = 0;         // kept, not used by the play
    i32 m_nNextRecord = MATCH3_NO_TARGET;
    i32 m_nNextLevel = MATCH3_NO_TARGET;
    u32 m_nKept2 = 0;  // kept, not used by the play
    u32 m_nPointsPerCell = 0;
    u32 m_nGoal = 0;
    u32 m_nHelpNumber = 0;
    f32 m_fPopupSeconds = 0.0f;
    u16 m_nReleaseSound = LEVEL_SOUND_NONE;
    u16 m_nGoalSound = LEVEL_SOUND_NONE;
    u16 m_nMatchSound = LEVEL_SOUND_NONE;
    u16 m_nHintReward = 0;
};

// The level fields, then one tail per record.
struct Match3Part {
    u32 m_nFrameObject = 0;  // scene object indices
    u32 m_nBoardObject = 0;
    f32 m_fCounterX = 0.0f;  // board coordinates
    f32 m_fCounterY = 0.0f;
    std::vector<Match3RecordPart> m_aRecords;
};

// Whether the board rules and the drawing can work with the record: at least
// MATCH3_MIN_LINE columns and rows, MATCH3_MIN_KINDS kinds, an atlas with
// pictures and every kind one of them.
bool Match3RecordValid(const Match3RecordPart& record);

// One record's tail. ERR_FAIL on a short read or a record Match3RecordValid
// refuses; *record is unchanged on failure.
Result ReadMatch3RecordPart(CStream* stream, Match3RecordPart* record);
// ERR_FAIL for what the reader refuses, a name without a terminator in its
// field, or a write that fails.
Result WriteMatch3RecordPart(CStream* stream, const Match3RecordPart& record);

// The whole part for recordCount records and objectCount scene objects.
// ERR_FAIL on a short read, records beyond the bytes left, a frame or board
// object not below objectCount, a record the tail reader refuses, or a next
// record neither -1 nor below recordCount; *part is unchanged on failure.
Result ReadMatch3Part(CStream* stream, u32 recordCount, u32 objectCount, Match3Part* part);
// ERR_FAIL for what the reader refuses, records that are not recordCount, or
// a write that fails.
Result WriteMatch3Part(CStream* stream, u32 recordCount, u32 objectCount, const Match3Part& part);

// The solve and skip charges (frame units left) that every mini-game kind
// saves at the end of its progress block.
struct MiniGameCharges {
    f32 m_fSolveCharge = 0.0f;
    f32 m_fSkipCharge = 0.0f;
};

// ERR_FAIL on a short read or a charge that is not finite (it would never
// run down to ready its button); *charges is unchanged on failure.
Result ReadMiniGameCharges(CStream* stream, MiniGameCharges* charges);
Result WriteMiniGameCharges(CStream* stream, const MiniGameCharges& charges);

// A cell as the progress block stores it (16 bytes with its filler).
struct Match3CellData {
    f32 m_fFall = 0.0f;  // board units above its place
    u16 m_nKind = 0;     // picture index
    u32 m_nState = 0;    // 0 falling, 1 at rest, 2 matched
    u8 m_bMovable = 0;
};

// The kind's progress block, after the level's progress block.
struct Match3Progress {
    std::vector<Match3CellData> m_aCells;  // columns x rows of the current record, row by row
    u32 m_nAnimState = 0;
    u32 m_nAnimA = 0xFFFFFFFF;  // snap-back: column; swaps: a cell
    u32 m_nAnimB = 0xFFFFFFFF;  // snap-back: row; swaps: the other cell
    f32 m_fAnimOffset = 0.0f;
    u32 m_nScore = 0;
    u8 m_bGoalReached = 0;
    u8 m_bRedealPending = 0;
    u16 m_nSelectedCell = MATCH3_NO_SELECTION;
    u8 m_abButtons[MATCH3_BUTTON_COUNT] = {};
    MiniGameCharges m_charges;
};

// Whether a board and its animation fit the record: one cell per place, kinds
// of the record, known cell and animation states, animated cells and lines
// and the selected cell on the board, finite numbers.
bool Match3ProgressValid(const Match3Progress& progress, const Match3RecordPart& record);

// The progress block for the current record. ERR_FAIL on a short read, a
// record Match3RecordValid refuses, or a block Match3ProgressValid refuses;
// *progress is unchanged on failure.
Result ReadMatch3Progress(CStream* stream, const Match3RecordPart& record, Match3Progress* progress);
// ERR_FAIL for what the reader refuses or a write that fails.
Result WriteMatch3Progress(CStream* stream, const Match3RecordPart& record, const Match3Progress& progress);
