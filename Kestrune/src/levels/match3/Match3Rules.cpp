#include "Kestrune/levels/match3/Match3Rules.h"

#include <map>
#include <utility>

#include "Vask3D/Random.h"

namespace {

// Shifts and turns may be negative; the place must still fall inside the line.
i32 WrapIndex(i32 i, i32 n) {
    const i32 m = i % n;
    return m < 0 ? m + n : m;
}

u16 RandomKind(const Match3Board& board) {
    const Match3BoardParams& p = board.m_Params;
    return static_cast<u16>(p.m_nFirstKind + RandomBelow(board.m_pContext, p.m_nKindCount));
}

// The next kind within the record's range; counted from the first kind so
// that it always differs from k.
u16 NextKind(const Match3BoardParams& p, u16 k) {
    return static_cast<u16>((k - p.m_nFirstKind + 1) % p.m_nKindCount + p.m_nFirstKind);
}

// A line of the board: n cells from first, step apart.
struct Line {
    u32 m_nFirst;
    u32 m_nStep;
    u32 m_nLength;
    u32 At(u32 i) const { return m_nFirst + i * m_nStep; }
};

Line RowLine(const Match3BoardParams& p, u32 row) { return {row * p.m_nColumns, 1, p.m_nColumns}; }
Line ColumnLine(const Match3BoardParams& p, u32 column) { return {column, p.m_nColumns, p.m_nRows}; }

// Marks the runs of one line; returns the cells newly marked. Falling cells
// are passed over without ending a run, and only the run's own cells are marked.
u16 MarkRuns(Match3Cell* cells, const Line& line) {
    u16 marked = 0;
    u16 previous = MATCH3_NO_KIND;
    u32 run[256];
    u32 n = 0;
    for (u32 i = 0; i < line.m_nLength; ++i) {
        Match3Cell& cell = cells[line.At(i)];
        if (cell.m_nState != MATCH3_CELL_AT_REST && cell.m_nState != MATCH3_CELL_MATCHED) continue;
        if (cell.m_nKind != previous) {
            previous = cell.m_nKind;
            run[0] = line.At(i);
            n = 1;
            continue;
        }
        run[n++] = line.At(i);
        if (n < 3) continue;
        for (u32 j = 0; j < n; ++j) {
            Match3Cell& member = cells[run[j]];
            if (member.m_nState != MATCH3_CELL_MATCHED) ++marked;
            member.m_nState = MATCH3_CELL_MATCHED;
        }
    }
    return marked;
}

// Cells at rest of kind from place `from` of a line, walking by step over at
// most need places; a cell at rest of another kind, an excluded cell and the
// line's end stop the walk, cells not at rest are passed over. source maps a
// place of the walk to the cell it reads, or MATCH3_NO_CELL to stop.
template <typename Source>
u32 CountWalk(const Match3Cell* cells, i32 from, i32 step, u32 need, u16 kind, u32 excludedA, u32 excludedB,
              Source source) {
    u32 count = 0;
    for (u32 s = 1; s <= need; ++s) {
        const u32 index = source(from + step * static_cast<i32>(s));
        if (index == MATCH3_NO_CELL || index == excludedA || index == excludedB) break;
        const Match3Cell& cell = cells[index];
        if (cell.m_nState != MATCH3_CELL_AT_REST) continue;
        if (cell.m_nKind != kind) break;
        ++count;
    }
    return count;
}

// Both directions of one line around place at.
template <typename Source>
u32 CountAround(const Match3Cell* cells, i32 at, u32 need, u16 kind, u32 excludedA, u32 excludedB,
                Source source) {
    return CountWalk(cells, at, -1, need, kind, excludedA, excludedB, source) +
           CountWalk(cells, at, 1, need, kind, excludedA, excludedB, source);
}

// The unmoved cells of a line, by place.
auto LineSource(const Line& line) {
    return [line](i32 place) {
        return place < 0 || place >= static_cast<i32>(line.m_nLength) ? MATCH3_NO_CELL
                                                                      : line.At(static_cast<u32>(place));
    };
}

u32 RowCount(const Match3Board& board, u32 position, u32 need, u16 kind, u32 excludedA, u32 excludedB) {
    const Match3BoardParams& p = board.m_Params;
    return CountAround(board.m_pCells, static_cast<i32>(position % p.m_nColumns), need, kind, excludedA, excludedB,
                       LineSource(RowLine(p, position / p.m_nColumns)));
}

u32 ColumnCount(const Match3Board& board, u32 position, u32 need, u16 kind, u32 excludedA, u32 excludedB) {
    const Match3BoardParams& p = board.m_Params;
    return CountAround(board.m_pCells, static_cast<i32>(position / p.m_nColumns), need, kind, excludedA, excludedB,
                       LineSource(ColumnLine(p, position % p.m_nColumns)));
}

// Flags cell when it is not yet flagged; returns 1 when newly flagged.
u16 Flag(Match3Cell& cell) {
    if (cell.m_bMovable) return 0;
    cell.m_bMovable = 1;
    return 1;
}

// A neighbour pair (a, b) whose exchange makes a run flags the cell that moves into it.
u16 FlagSwapPair(const Match3Board& board, u32 a, u32 b) {
    Match3Cell* cells = board.m_pCells;
    u16 count = 0;
    if (!cells[b].m_bMovable && WouldFormRun(board, a, 2, cells[b].m_nKind, a, b)) count += Flag(cells[b]);
    if (!cells[a].m_bMovable && WouldFormRun(board, b, 2, cells[a].m_nKind, a, b)) count += Flag(cells[a]);
    return count;
}

// A turn of a line that brings a to b's place (or b to a's) makes a run across the line.
template <typename Count>
u16 FlagTurnPair(const Match3Board& board, u32 a, u32 b, Count across) {
    Match3Cell* cells = board.m_pCells;
    u16 count = 0;
    if (!cells[b].m_bMovable && across(board, a, 2, cells[b].m_nKind, a, b) >= 2) count += Flag(cells[b]);
    if (!cells[a].m_bMovable && across(board, b, 2, cells[a].m_nKind, a, b) >= 2) count += Flag(cells[a]);
    return count;
}

// A line longer than three whose ends wrap into a run: its last cell joins the
// first two, its first cell the last two.
u16 FlagWrapLine(Match3Cell* cells, const Line& line) {
    if (line.m_nLength <= 3) return 0;
    const u32 n = line.m_nLength;
    const u16 first = cells[line.At(0)].m_nKind;
    const u16 second = cells[line.At(1)].m_nKind;
    const u16 beforeLast = cells[line.At(n - 2)].m_nKind;
    const u16 last = cells[line.At(n - 1)].m_nKind;
    u16 count = 0;
    if (first == second && second == last) count += Flag(cells[line.At(n - 1)]);
    if (first == beforeLast && beforeLast == last) count += Flag(cells[line.At(0)]);
    return count;
}

}  // namespace

void DealCells(const Match3Board& board, u32 seed) {
    RandomSeed(board.m_pContext, seed);
    const Match3BoardParams& p = board.m_Params;
    Match3Cell* cells = board.m_pCells;
    auto rowHolds = [&](u32 c, u32 r, u16 k) {
        return c >= 2 && cells[r * p.m_nColumns + c - 1].m_nKind == k && cells[r * p.m_nColumns + c - 2].m_nKind == k;
    };
    auto columnHolds = [&](u32 c, u32 r, u16 k) {
        return r >= 2 && cells[(r - 1) * p.m_nColumns + c].m_nKind == k &&
               cells[(r - 2) * p.m_nColumns + c].m_nKind == k;
    };
    for (u32 r = 0; r < p.m_nRows; ++r) {
        for (u32 c = 0; c < p.m_nColumns; ++c) {
            u16 k = RandomKind(board);
            if (rowHolds(c, r, k)) k = NextKind(p, k);
            if (columnHolds(c, r, k)) k = NextKind(p, k);
            if (rowHolds(c, r, k)) k = NextKind(p, k);
            Match3Cell& cell = cells[r * p.m_nColumns + c];
            cell = Match3Cell{};
            cell.m_nKind = k;
            cell.m_nState = MATCH3_CELL_FALLING;
            cell.m_fFall = (static_cast<f32>(p.m_nRows - r) + 0.5f) * p.m_fCellHeight;
        }
    }
}

u16 FindMatches(const Match3Board& board) {
    const Match3BoardParams& p = board.m_Params;
    u16 marked = 0;
    for (u32 r = 0; r < p.m_nRows; ++r) marked = static_cast<u16>(marked + MarkRuns(board.m_pCells, RowLine(p, r)));
    for (u32 c = 0; c < p.m_nColumns; ++c) {
        marked = static_cast<u16>(marked + MarkRuns(board.m_pCells, ColumnLine(p, c)));
    }
    return marked;
}

u32 CollapseAndRefill(const Match3Board& board) {
    const Match3BoardParams& p = board.m_Params;
    Match3Cell* cells = board.m_pCells;
    u32 moved = 0;
    for (u32 c = 0; c < p.m_nColumns; ++c) {
        const Line column = ColumnLine(p, c);
        i32 target = p.m_nRows - 1;
        for (i32 r = p.m_nRows - 1; r >= 0; --r) {
            Match3Cell& cell = cells[column.At(static_cast<u32>(r))];
            if (cell.m_nState != MATCH3_CELL_AT_REST) continue;
            if (r != target) {
                cell.m_fFall = static_cast<f32>(target - r) * p.m_fCellHeight;
                cell.m_nState = MATCH3_CELL_FALLING;
                std::swap(cell, cells[column.At(static_cast<u32>(target))]);
                ++moved;
            }
            --target;
        }
        // The new cells start stacked above the board, as far up as they have to fall.
        u32 n = 0;
        for (i32 r = p.m_nRows - 1; r >= 0; --r) {
            Match3Cell& cell = cells[column.At(static_cast<u32>(r))];
            if (cell.m_nState != MATCH3_CELL_MATCHED) continue;
            ++n;
            cell.m_fFall = static_cast<f32>(n + static_cast<u32>(r)) * p.m_fCellHeight;
            cell.m_nState = MATCH3_CELL_FALLING;
            cell.m_nKind = RandomKind(board);
        }
    }
    return moved;
}

void SettleCells(const Match3Board& board, u32 from, u32 to) {
    const u32 count = static_cast<u32>(board.m_Params.m_nColumns) * board.m_Params.m_nRows;
    for (u32 i = 0; i < count; ++i) {
        Match3Cell& cell = board.m_pCells[i];
        if (cell.m_nState != from) continue;
        cell.m_fFall = 0.0f;
        cell.m_nState = to;
    }
}

bool WouldFormRun(const Match3Board& board, u32 position, u32 need, u16 kind, u32 excludedA, u32 excludedB) {
    return RowCount(board, position, need, kind, excludedA, excludedB) >= need ||
           ColumnCount(board, position, need, kind, excludedA, excludedB) >= need;
}

bool TestLineRotation(const Match3Board& board, i32 column, i32 row, i32 shift, u32 need) {
    if (column < 0 && row < 0) return false;
    const Match3BoardParams& p = board.m_Params;
    const bool turnsColumn = column >= 0;
    const Line line = turnsColumn ? ColumnLine(p, static_cast<u32>(column)) : RowLine(p, static_cast<u32>(row));
    const i32 n = static_cast<i32>(line.m_nLength);
    for (i32 place = 0; place < n; ++place) {
        const u32 source = line.At(static_cast<u32>(WrapIndex(place + shift, n)));
        const u16 kind = board.m_pCells[source].m_nKind;
        // Along the turned line a neighbour is read from where it comes from;
        // one that came round the seam is not beside this cell before the turn.
        auto turned = [&](i32 q) {
            const i32 from = q + shift;
            if (q < 0 || q >= n || from < 0 || from >= n) return MATCH3_NO_CELL;
            return line.At(static_cast<u32>(from));
        };
        if (CountAround(board.m_pCells, place, need, kind, source, MATCH3_NO_CELL, turned) >= need) return true;
        const u32 position = line.At(static_cast<u32>(place));
        const u32 across = turnsColumn ? RowCount(board, position, need, kind, MATCH3_NO_CELL, MATCH3_NO_CELL)
                                       : ColumnCount(board, position, need, kind, MATCH3_NO_CELL, MATCH3_NO_CELL);
        if (across >= need) return true;
    }
    return false;
}

void TurnLine(const Match3Board& board, i32 column, i32 row, i32 k) {
    if (column < 0 && row < 0) return;
    const Match3BoardParams& p = board.m_Params;
    const Line line = column >= 0 ? ColumnLine(p, static_cast<u32>(column)) : RowLine(p, static_cast<u32>(row));
    const i32 n = static_cast<i32>(line.m_nLength);
    Match3Cell turned[256];
    for (i32 i = 0; i < n; ++i) turned[WrapIndex(i + k, n)] = board.m_pCells[line.At(static_cast<u32>(i))];
    for (i32 i = 0; i < n; ++i) board.m_pCells[line.At(static_cast<u32>(i))] = turned[i];
}

u16 FindPossibleMoves(const Match3Board& board) {
    const Match3BoardParams& p = board.m_Params;
    Match3Cell* cells = board.m_pCells;
    const u32 columns = p.m_nColumns;
    const u32 rows = p.m_nRows;
    for (u32 i = 0; i < columns * rows; ++i) cells[i].m_bMovable = 0;
    u16 count = 0;
    const bool rotate = (p.m_nModeFlags & MATCH3_MODE_ROTATE) != 0;
    const bool oneCell = (p.m_nModeFlags & MATCH3_MODE_ONE_CELL) != 0;
    if ((p.m_nModeFlags & MATCH3_MODE_SWAP) != 0 || (rotate && oneCell)) {
        for (u32 r = 0; r < rows; ++r) {
            for (u32 c = 0; c + 1 < columns; ++c) count += FlagSwapPair(board, r * columns + c, r * columns + c + 1);
        }
        for (u32 c = 0; c < columns; ++c) {
            for (u32 r = 0; r + 1 < rows; ++r) count += FlagSwapPair(board, r * columns + c, (r + 1) * columns + c);
        }
    }
    if (rotate && !oneCell) {
        for (u32 r = 0; r < rows; ++r) {
            for (u32 c = 0; c < columns; ++c) {
                for (u32 e = c + 1; e < columns; ++e) {
                    count += FlagTurnPair(board, r * columns + c, r * columns + e, ColumnCount);
                }
            }
        }
        for (u32 c = 0; c < columns; ++c) {
            for (u32 r = 0; r < rows; ++r) {
                for (u32 e = r + 1; e < rows; ++e) {
                    count += FlagTurnPair(board, r * columns + c, e * columns + c, RowCount);
                }
            }
        }
        // Each line's wrap is gated by its own length, so a short line never
        // reads one cell as both an end and a neighbour.
        for (u32 r = 0; r < rows; ++r) count += FlagWrapLine(cells, RowLine(p, r));
        for (u32 c = 0; c < columns; ++c) count += FlagWrapLine(cells, ColumnLine(p, c));
    }
    return count;
}

u16 RemoveMostCommonKind(const Match3Board& board, u16* marked) {
    const u32 count = static_cast<u32>(board.m_Params.m_nColumns) * board.m_Params.m_nRows;
    std::map<u16, u32> cellsOfKind;
    for (u32 i = 0; i < count; ++i) ++cellsOfKind[board.m_pCells[i].m_nKind];
    u16 kind = MATCH3_NO_KIND;
    u32 most = 0;
    // Ascending kinds: only a greater count replaces the winner, so a tie keeps the lowest.
    for (const auto& [k, n] : cellsOfKind) {
        if (n > most) {
            kind = k;
            most = n;
        }
    }
    u16 n = 0;
    for (u32 i = 0; i < count; ++i) {
        if (board.m_pCells[i].m_nKind != kind) continue;
        board.m_pCells[i].m_nState = MATCH3_CELL_MATCHED;
        ++n;
    }
    if (marked) *marked = n;
    return kind;
}
