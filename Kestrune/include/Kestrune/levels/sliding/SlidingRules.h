#pragma once
// The sliding-block board's rules: how far a piece may slide, the move and
// the win test. They read only the board cells (the record's columns x rows,
// row by row) and the record, so the level and the data tools' replay of a
// solution run the same rules.
#include <vector>

#include "KestruneFormats/SlidingPart.h"

// How far the piece may slide from where it is, in whole cells: towards
// column 0 and row 0 (0 or below) and towards the last column and row (0 or
// above). An axis the piece's shape does not allow stays 0.
struct SlidingRange {
    i32 m_nMinColumns = 0;
    i32 m_nMaxColumns = 0;
    i32 m_nMinRows = 0;
    i32 m_nMaxRows = 0;
};

// The range of the piece on board cell `cell`; all 0 for an empty cell or a
// cell off the board.
SlidingRange SlideRange(const std::vector<SlidingCell>& board, const SlidingRecordPart& record, u32 cell);

// Whether the piece on `cell` may stand (dx, dy) cells away: every item of its
// shape on the board, on an empty cell or a cell of the same piece.
bool CanPlacePiece(const std::vector<SlidingCell>& board, const SlidingRecordPart& record, u32 cell, i32 dx, i32 dy);

// Moves every cell of the piece on `cell` by (dx, dy) along one axis. The
// cells it leaves become empty and lose the key flag (their goal flag stays);
// each moved cell is copied whole with its anchor moved along. False, and the
// board unchanged, for an empty cell, a move along both axes or no axis, or
// one beyond the piece's SlideRange (so a drag's replay moves as play does).
bool MovePiece(std::vector<SlidingCell>* board, const SlidingRecordPart& record, u32 cell, i32 dx, i32 dy);

// Solved when every cell that `layout` (the layout in use) flags as a goal
// holds a cell of the key piece on the board.
bool IsSlidingSolved(const std::vector<SlidingCell>& board, const std::vector<SlidingCell>& layout);

// A straight drag of the piece on `cell` by (dx, dy) scene units on cells of
// cellWidth x cellHeight, as the level takes one pointer move and then the
// release: along the columns when the shape and the range allow it and the
// drag is wider than tall, else along the rows; the offset clamped to the
// range; the whole cells it moves (vertically first). The data tools replay a
// solution's drags with it.
struct SlidingDragCells {
    i32 m_nColumns = 0;
    i32 m_nRows = 0;
};
SlidingDragCells SlidingStraightDrag(const std::vector<SlidingCell>& board, const SlidingRecordPart& record, u32 cell,
                                     f32 dx, f32 dy, f32 cellWidth, f32 cellHeight);

// Whole cells a drag offset moves a piece: beyond half a cell one, and one
// more for every further whole cell (1.5 cells: 1, 1.6 cells: 2); negative
// towards column or row 0. cellSize above 0.
i32 SlidingCellsMoved(f32 offset, f32 cellSize);
