/*
 * Applies the sliding-block rules to a board stored row by row as columns × rows cells. A piece is
 * the set of cells sharing m_nPiece. Each occupied cell holds a shape index and its own column and
 * row, and adding the shape's item offsets to these finds the cells the piece covers.
 * CanPlacePiece tests one offset, SlideRange repeats it step by step in each allowed direction,
 * and MovePiece checks both before rewriting the piece's cells. IsSlidingSolved compares key flags
 * with the layout's goal flags, and the last two functions turn a pixel drag into whole cells.
 */
#include "Kestrune/levels/sliding/SlidingRules.h"

#include <algorithm>
#include <cmath>

namespace {

// The shape of the piece on a valid board cell, or null.
const SlidingShape* ShapeOf(const std::vector<SlidingCell>& board, const SlidingRecordPart& record, u32 cell) {
    if (cell >= board.size()) return nullptr;
    const SlidingCell& c = board[cell];
    if (c.m_nTile == SLIDING_NONE || c.m_nShape >= record.m_aShapes.size()) return nullptr;
    return &record.m_aShapes[c.m_nShape];
}

}  // namespace

// Positions are computed in 64 bits so negative ones fail the bounds test. A cell held by the same
// piece counts as free, so a piece may overlap its own old place. A board whose size is not
// columns × rows is refused.
bool CanPlacePiece(const std::vector<SlidingCell>& board, const SlidingRecordPart& record, u32 cell, i32 dx, i32 dy) {
    const SlidingShape* shape = ShapeOf(board, record, cell);
    if (!shape) return false;
    const SlidingCell& c = board[cell];
    const i64 columns = record.m_nColumns, rows = record.m_nRows;
    if (board.size() != u64(columns * rows)) return false;
    for (const SlidingShapeItem& item : shape->m_aItems) {
        const i64 column = i64(c.m_nColumn) + item.m_nColumn + dx;
        const i64 row = i64(c.m_nRow) + item.m_nRow + dy;
        if (column < 0 || column >= columns || row < 0 || row >= rows) return false;
        const SlidingCell& there = board[u64(row * columns + column)];
        if (there.m_nTile != SLIDING_NONE && there.m_nPiece != c.m_nPiece) return false;
    }
    return true;
}

SlidingRange SlideRange(const std::vector<SlidingCell>& board, const SlidingRecordPart& record, u32 cell) {
    SlidingRange range;
    const SlidingShape* shape = ShapeOf(board, record, cell);
    if (!shape) return range;
    // a piece never slides further than the board is wide
    const auto steps = [&](i32 stepX, i32 stepY, i32 limit) {
        i32 n = 0;
        while (n < limit && CanPlacePiece(board, record, cell, (n + 1) * stepX, (n + 1) * stepY)) ++n;
        return n;
    };
    if (shape->m_nAxes & SLIDING_AXIS_HORIZONTAL) {
        range.m_nMinColumns = -steps(-1, 0, record.m_nColumns);
        range.m_nMaxColumns = steps(1, 0, record.m_nColumns);
    }
    if (shape->m_nAxes & SLIDING_AXIS_VERTICAL) {
        range.m_nMinRows = -steps(0, -1, record.m_nRows);
        range.m_nMaxRows = steps(0, 1, record.m_nRows);
    }
    return range;
}

bool MovePiece(std::vector<SlidingCell>* board, const SlidingRecordPart& record, u32 cell, i32 dx, i32 dy) {
    // Exactly one of dx and dy must be non-zero, so diagonal and empty moves are refused.
    if ((dx == 0) == (dy == 0)) return false;
    const SlidingRange range = SlideRange(*board, record, cell);
    if (dx < range.m_nMinColumns || dx > range.m_nMaxColumns || dy < range.m_nMinRows || dy > range.m_nMaxRows) {
        return false;
    }
    if (!CanPlacePiece(*board, record, cell, dx, dy)) return false;
    // The copy is read while the board is written, since the new place can overlap the old one and
    // would otherwise be overwritten before it is read.
    const std::vector<SlidingCell> before = *board;
    const i16 piece = before[cell].m_nPiece;
    for (SlidingCell& c : *board) {
        if (c.m_nTile == SLIDING_NONE || c.m_nPiece != piece) continue;
        // the goal flag belongs to the place; the key flag leaves with the piece
        c = SlidingCell{SLIDING_NONE, SLIDING_NONE, SLIDING_NONE, SLIDING_NO_SHAPE, SLIDING_NONE,
                        static_cast<u16>(c.m_nFlags & ~SLIDING_FLAG_KEY)};
    }
    const i64 columns = record.m_nColumns;
    for (std::size_t i = 0; i < before.size(); ++i) {
        const SlidingCell& c = before[i];
        if (c.m_nTile == SLIDING_NONE || c.m_nPiece != piece) continue;
        // The target index shifts the cell's board position, and its stored column and row shift
        // by the same amount. Example: with 4 columns, cell 5 moved by dx 1 goes to index 6.
        const i64 column = i64(i) % columns + dx, row = i64(i) / columns + dy;
        SlidingCell moved = c;
        moved.m_nColumn = static_cast<i16>(c.m_nColumn + dx);
        moved.m_nRow = static_cast<i16>(c.m_nRow + dy);
        (*board)[u64(row * columns + column)] = moved;
    }
    return true;
}

// Every goal cell of the layout must hold the key on the board. A layout with no goal cells is
// solved by any board of the same size.
bool IsSlidingSolved(const std::vector<SlidingCell>& board, const std::vector<SlidingCell>& layout) {
    if (board.size() != layout.size()) return false;
    for (std::size_t i = 0; i < layout.size(); ++i) {
        if ((layout[i].m_nFlags & SLIDING_FLAG_GOAL) && !(board[i].m_nFlags & SLIDING_FLAG_KEY)) return false;
    }
    return true;
}

// Rounds at half a cell: the first cell needs more than half, and each further one needs more than
// a whole cell beyond that, capped at SLIDING_MAX_SIDE. Example: with size 100, an offset of 160
// gives 2, 140 gives 1, and -50 gives 0.
i32 SlidingCellsMoved(f32 offset, f32 cellSize) {
    const f32 half = cellSize / 2.0f;
    i32 cells = 0;
    if (offset < -half) {
        cells = -1;
        offset += half;
        while (offset < -cellSize && cells > -i32(SLIDING_MAX_SIDE)) {
            offset += cellSize;
            --cells;
        }
    } else if (offset > half) {
        cells = 1;
        offset -= half;
        while (offset > cellSize && cells < i32(SLIDING_MAX_SIDE)) {
            offset -= cellSize;
            ++cells;
        }
    }
    return cells;
}

// Runs the press, move and release steps in one call. It picks the axis the same way, clamps to
// the range in pixels and rounds with vertical first. Cell sizes that are not positive, NaN
// included, give no move.
SlidingDragCells SlidingStraightDrag(const std::vector<SlidingCell>& board, const SlidingRecordPart& record, u32 cell,
                                     f32 dx, f32 dy, f32 cellWidth, f32 cellHeight) {
    SlidingDragCells moved;
    const SlidingShape* shape = ShapeOf(board, record, cell);
    if (!shape || !(cellWidth > 0.0f) || !(cellHeight > 0.0f)) return moved;
    const SlidingRange range = SlideRange(board, record, cell);
    const bool horizontal = range.m_nMinColumns != 0 || range.m_nMaxColumns != 0;
    const bool vertical = range.m_nMinRows != 0 || range.m_nMaxRows != 0;
    f32 offset[2] = {0.0f, 0.0f};
    if (horizontal && (shape->m_nAxes & SLIDING_AXIS_HORIZONTAL) && std::fabs(dx) > std::fabs(dy)) {
        offset[0] = std::clamp(dx, static_cast<f32>(range.m_nMinColumns) * cellWidth,
                               static_cast<f32>(range.m_nMaxColumns) * cellWidth);
    } else if (vertical && (shape->m_nAxes & SLIDING_AXIS_VERTICAL)) {
        offset[1] = std::clamp(dy, static_cast<f32>(range.m_nMinRows) * cellHeight,
                               static_cast<f32>(range.m_nMaxRows) * cellHeight);
    }
    moved.m_nRows = SlidingCellsMoved(offset[1], cellHeight);
    if (moved.m_nRows == 0) moved.m_nColumns = SlidingCellsMoved(offset[0], cellWidth);
    return moved;
}
