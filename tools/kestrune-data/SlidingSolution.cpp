/*
 * Checks a sliding level's stored solution against its layout by replaying the drags on a copy of
 * the start layout with the game's own board functions. Each drag is checked in turn: the board is
 * not yet solved, both cells are on the board, the drag keeps to one axis, a piece sits at the
 * start cell, its shape allows that axis, and SlidingStraightDrag moves it the full distance. Only
 * then does MovePiece apply it.
 */
#include "SlidingSolution.h"

#include "Kestrune/levels/sliding/SlidingRules.h"

namespace {

// Column first, then row, for example "(2, 0)".
std::string Cell(const i32* at) { return "(" + std::to_string(at[0]) + ", " + std::to_string(at[1]) + ")"; }

bool OnBoard(const SlidingRecordPart& record, const i32* at) {
    return at[0] >= 0 && at[0] < record.m_nColumns && at[1] >= 0 && at[1] < record.m_nRows;
}

}  // namespace

bool ReplaySlidingSolution(const SlidingRecordPart& record, const std::vector<SlidingDrag>& drags,
                           std::vector<i16>* tiles, std::string* problem) {
    if (drags.empty()) {
        *problem = "no drags";
        return false;
    }
    // Works on a copy, so the record's own layout is left unchanged.
    std::vector<SlidingCell> board = record.m_aStartLayout;
    tiles->clear();
    for (std::size_t i = 0; i < drags.size(); ++i) {
        const SlidingDrag& d = drags[i];
        const std::string at = "drag " + std::to_string(i + 1) + " from " + Cell(d.from) + " to " + Cell(d.to) + ": ";
        const auto refuse = [&](const std::string& why) {
            *problem = at + why;
            return false;
        };
        // Also refuses the first drag when the start layout already counts as solved.
        if (IsSlidingSolved(board, record.m_aStartLayout)) return refuse("the board is solved before it");
        if (!OnBoard(record, d.from) || !OnBoard(record, d.to)) return refuse("off the board");
        const i32 dc = d.to[0] - d.from[0], dr = d.to[1] - d.from[1];
        // True both when the cells are the same (0, 0) and when the drag is diagonal. A drag from
        // (1, 1) to (3, 1), with dc 2 and dr 0, passes.
        if ((dc != 0) == (dr != 0)) return refuse("not two cells of one row or one column");
        // Row-major index: column 2, row 1 on a board of 4 columns gives cell 6.
        const u32 cell = u32(d.from[1]) * record.m_nColumns + u32(d.from[0]);
        if (board[cell].m_nTile == SLIDING_NONE) return refuse("no piece to drag");
        const bool horizontal = dc != 0;
        const u8 axis = horizontal ? SLIDING_AXIS_HORIZONTAL : SLIDING_AXIS_VERTICAL;
        if (!(record.m_aShapes[board[cell].m_nShape].m_nAxes & axis)) return refuse("the piece does not slide that way");
        // the level's own reading of the drag, on cells of one unit
        const SlidingDragCells moved =
            SlidingStraightDrag(board, record, cell, static_cast<f32>(dc), static_cast<f32>(dr), 1.0f, 1.0f);
        // A drag of 3 cells that is stopped after 2 is reported as "the piece slides 2 cells of
        // 3".
        if (moved.m_nColumns != dc || moved.m_nRows != dr) {
            const i32 got = horizontal ? moved.m_nColumns : moved.m_nRows;
            return refuse("the piece slides " + std::to_string(got) + " cells of " + std::to_string(horizontal ? dc : dr));
        }
        // Taken before MovePiece, which can leave that cell holding another tile or none.
        tiles->push_back(board[cell].m_nTile);
        if (!MovePiece(&board, record, cell, moved.m_nColumns, moved.m_nRows)) return refuse("the move is refused");
    }
    if (!IsSlidingSolved(board, record.m_aStartLayout)) {
        *problem = "the board is not solved after the last of " + std::to_string(drags.size()) + " drags";
        return false;
    }
    return true;
}
