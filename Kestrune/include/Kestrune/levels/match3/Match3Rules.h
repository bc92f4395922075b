#pragma once
// The match-three board: a bare array of cells, row by row, and the rules the
// level plays on it (deal, runs, falls and refills, the move tests and the
// search for possible moves). They read only the record's board parameters and
// the context's random generator, so they run without a level.
#include "VaskUtils/Types.h"

struct WorldContext;

enum Match3CellState : u32 {
    MATCH3_CELL_FALLING = 0,
    MATCH3_CELL_AT_REST = 1,
    MATCH3_CELL_MATCHED = 2,
};

// Mode flags of the record.
constexpr u8 MATCH3_MODE_ROTATE = 1;
constexpr u8 MATCH3_MODE_ONE_CELL = 2;
constexpr u8 MATCH3_MODE_SWAP = 4;

constexpr u16 MATCH3_NO_KIND = 0xFFFF;
constexpr u32 MATCH3_NO_CELL = 0xFFFFFFFF;

struct Match3Cell {
    f32 m_fFall;     // distance above its place, in board units (0 at rest)
    u16 m_nKind;     // picture index
    u32 m_nState;    // Match3CellState
    u8 m_bMovable;   // takes part in a possible move
};

// The current record's parameters the rules read. A board has at least two
// columns and two rows and at least one kind; the reader refuses records without.
struct Match3BoardParams {
    u8 m_nColumns;
    u8 m_nRows;
    u8 m_nKindCount;
    u8 m_nFirstKind;  // kinds are m_nFirstKind .. m_nFirstKind + m_nKindCount - 1
    u8 m_nModeFlags;
    f32 m_fCellHeight;
};

// The cells (m_nColumns x m_nRows, cell (c, r) at r x m_nColumns + c) and the
// context whose generator draws the kinds.
struct Match3Board {
    WorldContext* m_pContext;
    Match3Cell* m_pCells;
    Match3BoardParams m_Params;
};

// Seeds the generator (0: from the clock, as every deal in play does) and
// fills every cell with a falling kind, so that no run of three forms: the
// whole board drops in from above.
void DealCells(const Match3Board& board, u32 seed);

// Marks the runs of three or more cells at rest or matched; returns how many
// cells were newly marked (a cell in two runs counts once).
u16 FindMatches(const Match3Board& board);

// Moves the cells at rest down over the matched ones, which become new random
// cells falling in from above the board; returns the count of cells moved down.
u32 CollapseAndRefill(const Match3Board& board);

// Every cell in state from gets fall 0 and state to.
void SettleCells(const Match3Board& board, u32 from, u32 to);

// Whether kind at position would complete a row or a column of need + 1
// cells at rest; the excluded cells (or MATCH3_NO_CELL) end the walks.
bool WouldFormRun(const Match3Board& board, u32 position, u32 need, u16 kind, u32 excludedA, u32 excludedB);

// Whether turning a column (row -1) or a row (column -1) so that the cell at
// place p comes from place p + shift makes a run at rest; a run that crosses
// the seam of the turn does not count. A turn of k places towards higher
// indexes is tested with shift -k, towards lower ones with +k.
bool TestLineRotation(const Match3Board& board, i32 column, i32 row, i32 shift, u32 need);

// Turns a column (row -1) or a row (column -1) by k places, towards higher
// indexes for k > 0: the cell at place i moves to (i + k) mod n, whole.
void TurnLine(const Match3Board& board, i32 column, i32 row, i32 k);

// Flags the cells that take part in a possible move under the mode flags;
// returns the count of flagged cells (0: the board is stuck).
u16 FindPossibleMoves(const Match3Board& board);

// Marks every cell of the most common kind (the lowest kind on equal counts)
// as matched; returns the kind (MATCH3_NO_KIND on an empty board) and the
// count of marked cells in marked.
u16 RemoveMostCommonKind(const Match3Board& board, u16* marked);
