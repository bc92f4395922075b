// The match-three board rules on bare cell arrays drawn as strings: one string
// a row, a digit a kind at rest, 'A'.. a matched kind, 'a'.. a falling kind.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Kestrune/levels/match3/Match3Rules.h"
#include "Vask3D/Random.h"
#include "Vask3D/WorldContext.h"

namespace {

using Rows = std::vector<std::string>;

// Tests the match-three rule functions on small boards built from drawn strings. TestBoard owns a
// WorldContext whose random state is seeded with 99, a flat row-major cell vector and the board
// parameters, and passes them to each rule function through Board(). Each test builds a board,
// calls one or more rules (FindMatches, CollapseAndRefill, SettleCells, TurnLine,
// TestLineRotation, WouldFormRun, FindPossibleMoves, RemoveMostCommonKind, DealCells), then reads
// the cells back as strings through Mask, Matched, Movable or Kinds to compare whole boards at
// once. With a cell height of ten, expected fall distances are whole multiples of it.
constexpr f32 kCellHeight = 10.0f;

struct TestBoard {
    // Cells start default-constructed; the brace list puts kindCount before firstKind, following
    // the order of Match3BoardParams' fields.
    TestBoard(u8 columns, u8 rows, u8 firstKind, u8 kindCount, u8 flags = MATCH3_MODE_SWAP)
        : ctx(std::make_unique<WorldContext>()), cells(static_cast<size_t>(columns) * rows) {
        params = {columns, rows, kindCount, firstKind, flags, kCellHeight};
        RandomSeed(ctx.get(), 99);
    }
    // Width comes from the first drawn row, so rows must be non-empty and of equal length; the
    // first kind is fixed at 0 and the kind count at 4. Each character is decoded by range, so 'C'
    // gives kind 2 matched, 'c' kind 2 falling, and '3' kind 3 at rest.
    TestBoard(const Rows& drawn, u8 flags = MATCH3_MODE_SWAP)
        : TestBoard(static_cast<u8>(drawn[0].size()), static_cast<u8>(drawn.size()), 0, 4, flags) {
        for (size_t r = 0; r < drawn.size(); ++r) {
            for (size_t c = 0; c < drawn[r].size(); ++c) {
                const char ch = drawn[r][c];
                // Row-major index: cell (c, r) lives at r * columns + c, the same layout At and
                // Index use.
                Match3Cell& cell = cells[r * params.m_nColumns + c];
                if (ch >= 'A' && ch <= 'J') {
                    cell.m_nKind = static_cast<u16>(ch - 'A');
                    cell.m_nState = MATCH3_CELL_MATCHED;
                } else if (ch >= 'a' && ch <= 'j') {
                    cell.m_nKind = static_cast<u16>(ch - 'a');
                    cell.m_nState = MATCH3_CELL_FALLING;
                    // A falling cell gets a nonzero fall distance, as the rules expect for cells
                    // in that state.
                    cell.m_fFall = 1.0f;
                } else {
                    cell.m_nKind = static_cast<u16>(ch - '0');
                    cell.m_nState = MATCH3_CELL_AT_REST;
                }
            }
        }
    }
    // The board holds a pointer into the cells vector, so every rule writes straight into t.cells;
    // the pointer is valid only while the vector is not resized.
    Match3Board Board() { return {ctx.get(), cells.data(), params}; }
    Match3Cell& At(u32 c, u32 r) { return cells[r * params.m_nColumns + c]; }
    u32 Index(u32 c, u32 r) const { return r * params.m_nColumns + c; }
    // One character a cell: '#' where pick holds, '.' elsewhere.
    template <typename Pick>
    Rows Mask(Pick pick) const {
        // Rows start all '.', so only cells that pass pick are marked '#'.
        Rows out(params.m_nRows, std::string(params.m_nColumns, '.'));
        for (u32 r = 0; r < params.m_nRows; ++r) {
            for (u32 c = 0; c < params.m_nColumns; ++c) {
                if (pick(cells[r * params.m_nColumns + c])) out[r][c] = '#';
            }
        }
        return out;
    }
    Rows Matched() const {
        return Mask([](const Match3Cell& cell) { return cell.m_nState == MATCH3_CELL_MATCHED; });
    }
    Rows Movable() const {
        return Mask([](const Match3Cell& cell) { return cell.m_bMovable != 0; });
    }
    Rows Kinds() const {
        Rows out(params.m_nRows, std::string(params.m_nColumns, ' '));
        for (u32 r = 0; r < params.m_nRows; ++r) {
            for (u32 c = 0; c < params.m_nColumns; ++c) {
                // Kinds are written as '0' plus the kind, so kinds above 9 come out as characters
                // past '9'.
                out[r][c] = static_cast<char>('0' + cells[r * params.m_nColumns + c].m_nKind);
            }
        }
        return out;
    }

    std::unique_ptr<WorldContext> ctx;
    std::vector<Match3Cell> cells;
    Match3BoardParams params{};
};

// FindMatches returns the number of cells newly marked matched. A cell already matched extends a
// run without being counted again, so "AA0" counts 1. A falling cell is passed over without
// breaking the run, so "00a0" marks three cells.
TEST(Match3Rules, FindMatchesMarksWholeRunsAndCountsEachCellOnce) {
    struct Case {
        const char* label;
        Rows board;
        Rows matched;
        u16 count;
    };
    const Case cases[] = {
        {"no run", {"011", "100", "011"}, {"...", "...", "..."}, 0},
        {"row of three", {"000", "120", "201"}, {"###", "...", "..."}, 3},
        {"column of three", {"012", "021", "012"}, {"#..", "#..", "#.."}, 3},
        {"row of four", {"1111", "0202", "2020", "0202"}, {"####", "....", "....", "...."}, 4},
        {"column of five",
         {"30120", "31201", "30120", "31201", "30120"},
         {"#....", "#....", "#....", "#....", "#...."},
         5},
        {"a crossing cell counted once", {"012", "111", "213"}, {".#.", "###", ".#."}, 5},
        {"an L counted once", {"0123", "0231", "0002", "1213"}, {"#...", "#...", "###.", "...."}, 5},
        {"a run of three beside a pair", {"00011", "12121", "21212", "12121", "21212"},
         {"###..", ".....", ".....", ".....", "....."}, 3},
        {"a falling cell passed over, not marked", {"00a0", "1212", "2121"}, {"##.#", "....", "...."}, 3},
        {"cells already matched join a run but count no more", {"AA0", "121", "212"}, {"###", "...", "..."}, 1},
        {"two kinds never join", {"001", "110", "221"}, {"...", "...", "..."}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestBoard t(c.board);
        // Each case checks the count first, then the mask, then a second call, which must find
        // nothing new because every run is already marked.
        EXPECT_EQ(FindMatches(t.Board()), c.count);
        EXPECT_EQ(t.Matched(), c.matched);
        EXPECT_EQ(FindMatches(t.Board()), 0) << "a second pass finds nothing new";
    }
}

// Column 0 reads 1, B, 0, A from the top, so rows 1 and 3 go: the 0 at row 2 drops one cell height
// to row 3, the 1 at row 0 drops two to row 2, and two new cells fill rows 0 and 1. New cells fall
// by the number removed from their column. Column 2 loses only its top, so nothing below moves and
// only the refill falls, by one height.
TEST(Match3Rules, CollapseDropsCellsByTheRemovedBelowAndRefillsTheColumn) {
    // Column 0 loses its rows 1 and 3, column 1 nothing, column 2 its top
    // row, column 3 every cell.
    TestBoard t({"11CA", "B20B", "032C", "A02D"});
    const u32 moved = CollapseAndRefill(t.Board());
    // Column 0: the cells of rows 2 and 0 fall by one and two; column 2 stays.
    EXPECT_EQ(moved, 2u);
    struct Expect {
        const char* label;
        u32 c, r;
        u16 kind;  // 0xFFFF: a new random cell
        u32 state;
        f32 fall;
    };
    const Expect expected[] = {
        {"kept at the bottom", 0, 3, 0, MATCH3_CELL_FALLING, 1 * kCellHeight},
        {"fell past both removed", 0, 2, 1, MATCH3_CELL_FALLING, 2 * kCellHeight},
        {"new cell, lower", 0, 1, 0xFFFF, MATCH3_CELL_FALLING, 2 * kCellHeight},
        {"new cell, top", 0, 0, 0xFFFF, MATCH3_CELL_FALLING, 2 * kCellHeight},
        {"untouched column, top", 1, 0, 1, MATCH3_CELL_AT_REST, 0.0f},
        {"untouched column, bottom", 1, 3, 0, MATCH3_CELL_AT_REST, 0.0f},
        {"nothing to fall into", 2, 3, 2, MATCH3_CELL_AT_REST, 0.0f},
        {"refilled top", 2, 0, 0xFFFF, MATCH3_CELL_FALLING, 1 * kCellHeight},
        {"whole column new, bottom", 3, 3, 0xFFFF, MATCH3_CELL_FALLING, 4 * kCellHeight},
        {"whole column new, top", 3, 0, 0xFFFF, MATCH3_CELL_FALLING, 4 * kCellHeight},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.label);
        const Match3Cell& cell = t.At(e.c, e.r);
        EXPECT_EQ(cell.m_nState, e.state);
        EXPECT_FLOAT_EQ(cell.m_fFall, e.fall);
        if (e.kind != 0xFFFF) {
            EXPECT_EQ(cell.m_nKind, e.kind);
        }
        // Every cell, new ones included, must keep a kind inside the board's range 0 to 3.
        EXPECT_LT(cell.m_nKind, 4);
    }
    EXPECT_EQ(t.Matched(), Rows(4, "....")) << "every column full again";

    // Settling turns every falling cell to at rest and clears its fall distance.
    SettleCells(t.Board(), MATCH3_CELL_FALLING, MATCH3_CELL_AT_REST);
    for (const Match3Cell& cell : t.cells) {
        EXPECT_EQ(cell.m_nState, MATCH3_CELL_AT_REST);
        EXPECT_EQ(cell.m_fFall, 0.0f);
    }
}

// A column of -1 picks row turns and a row of -1 picks column turns. A positive k moves right or
// down, and k is reduced by the line length: right five on four cells is right one, so "4567"
// becomes "7456". Column 1 holds 1, 5, 9; down two on three cells equals up one, giving 5, 9, 1.
TEST(Match3Rules, TurnLineMovesWholeCellsBothWays) {
    struct Case {
        const char* label;
        i32 column, row, k;
        Rows kinds;
    };
    const Case cases[] = {
        {"row right one", -1, 0, 1, {"3012", "4567", "8901"}},
        {"row left one", -1, 0, -1, {"1230", "4567", "8901"}},
        {"row right five wraps", -1, 1, 5, {"0123", "7456", "8901"}},
        {"column down two", 1, -1, 2, {"0523", "4967", "8101"}},
        {"column up four, as up one", 1, -1, -4, {"0523", "4967", "8101"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestBoard t({"0123", "4567", "8901"});
        TurnLine(t.Board(), c.column, c.row, c.k);
        EXPECT_EQ(t.Kinds(), c.kinds);
    }
    // The whole cell struct travels with the turn, so the fall distance and movable flag set on
    // (3, 0) arrive at (0, 0).
    TestBoard t({"0123", "4567", "8901"});
    t.At(3, 0).m_fFall = 7.0f;
    t.At(3, 0).m_bMovable = 1;
    TurnLine(t.Board(), -1, 0, 1);
    EXPECT_EQ(t.At(0, 0).m_fFall, 7.0f);
    EXPECT_EQ(t.At(0, 0).m_bMovable, 1);
}

TEST(Match3Rules, LineRotationCountsRunsThatDoNotCrossTheSeam) {
    // Column 0 holds 1 at rows 0, 3 and 4: turned up one, rows 2-4 make a run
    // with one wrapped cell; turned down two, rows 0-2 make one whose two
    // wrapped cells cross the seam.
    const Rows column = {"145", "254", "345", "154", "145"};
    struct Case {
        const char* label;
        Rows board;
        i32 column, row, shift;
        bool accepted;
    };
    // In these cases a positive shift is described as a move up or left, the other way round from
    // TurnLine's k. Shifts are reduced by the line length, so four on five cells equals minus one.
    const Case cases[] = {
        {"column up one, run at the bottom", column, 0, -1, 1, true},
        {"column down two, the only run crosses the seam", column, 0, -1, -2, false},
        {"column down one, no run", column, 0, -1, -1, false},
        {"column up four, the same as down one", column, 0, -1, 4, false},
        {"neither a column nor a row", column, -1, -1, 1, false},
        {"row right one, the cell lands on a column pair", {"1234", "0105", "2130"}, -1, 0, -1, true},
        {"row left one, no column pair under any cell", {"1234", "0105", "2130"}, -1, 0, 1, false},
        {"column down one, the cell lands between a row pair", {"3021", "0405", "2313"}, 1, -1, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Every board here is built in rotate mode rather than the default swap mode.
        TestBoard t(c.board, MATCH3_MODE_ROTATE);
        EXPECT_EQ(TestLineRotation(t.Board(), c.column, c.row, c.shift, 2), c.accepted);
    }
}

// WouldFormRun asks whether a kind placed at a cell would have at least need (here 2) cells of
// that kind next to it in a row or in a column. Each walk covers at most need places. A falling
// cell uses up a place without counting or stopping the walk; another kind, an excluded cell or
// the edge stops it. In "11a0a" at column 3, the left walk reaches the 'a' at column 2 and the 1
// at column 1 but never column 0, so only one cell counts and the answer is false.
TEST(Match3Rules, WouldFormRunWalksOverAtMostNeedCellsEachWay) {
    struct Case {
        const char* label;
        Rows board;
        u32 c, r;
        u16 kind;
        i32 excludedA, excludedB;  // column of an excluded cell in the same row, or -1
        bool run;
    };
    const Case cases[] = {
        {"two on the left", {"11011", "02320", "10101"}, 2, 0, 1, -1, -1, true},
        {"one either side", {"11011", "02320", "10101"}, 2, 0, 1, 0, 4, true},
        {"excluded neighbours end both walks", {"11011", "02320", "10101"}, 2, 0, 1, 1, 3, false},
        {"one on the left, then an excluded cell", {"11011", "02320", "10101"}, 2, 0, 1, 1, 4, false},
        {"another kind ends the walk", {"12021", "02320", "10101"}, 2, 0, 1, -1, -1, false},
        {"falling cells neither count nor end the walk", {"1a0a1", "02320", "10101"}, 2, 0, 1, -1, -1, true},
        {"a walk covers at most two places", {"11a0a", "02320", "10101"}, 3, 0, 1, -1, -1, false},
        {"two below", {"020", "131", "131"}, 1, 0, 3, -1, -1, true},
        {"one above and one below", {"131", "020", "131"}, 1, 1, 3, -1, -1, true},
        {"the cell's own kind does not count", {"331", "020", "101"}, 1, 0, 3, -1, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestBoard t(c.board);
        // Excluded cells are given by column within the tested row; a negative column becomes
        // MATCH3_NO_CELL.
        const u32 a = c.excludedA < 0 ? MATCH3_NO_CELL : t.Index(static_cast<u32>(c.excludedA), c.r);
        const u32 b = c.excludedB < 0 ? MATCH3_NO_CELL : t.Index(static_cast<u32>(c.excludedB), c.r);
        EXPECT_EQ(WouldFormRun(t.Board(), t.Index(c.c, c.r), 2, c.kind, a, b), c.run);
    }
}

// FindPossibleMoves sets m_bMovable on each cell that can make a run in the board's mode and
// returns how many cells it flagged. In rotate mode a row of four can wrap: turning "1121" right
// one carries the last 1 to the front and gives "1112".
TEST(Match3Rules, FindPossibleMovesFlagsTheMovingCellsOfEachMode) {
    struct Case {
        const char* label;
        u8 flags;
        Rows board;
        Rows movable;
        u16 count;
    };
    // A 4 x 2 board whose only rotation is the wrap of row 0 (right one:
    // 1121 -> 1112); in swap mode the same cell moves left.
    const Rows wrapRow = {"1121", "2345"};
    // Two columns: each row is a pair of one kind, which no turn can break
    // apart, and every column turn leaves all four kinds apart.
    const Rows twoColumns = {"11", "23", "32", "11"};
    const Case cases[] = {
        {"swap: a cell completes a row", MATCH3_MODE_SWAP, {"011", "120", "203"}, {"...", "#..", "..."}, 1},
        {"swap: both cells of a pair move, in rows and columns", MATCH3_MODE_SWAP, {"0010", "2311", "3221"},
         {"..##", "#...", "...#"}, 4},
        {"swap: a cell completes a column", MATCH3_MODE_SWAP, {"021", "013", "102"}, {"...", "...", ".#."}, 1},
        {"swap: none", MATCH3_MODE_SWAP, {"012", "120", "201"}, {"...", "...", "..."}, 0},
        {"rotate: only the wrap", MATCH3_MODE_ROTATE, wrapRow, {"...#", "...."}, 1},
        {"swap: the same cell, no wrap", MATCH3_MODE_SWAP, wrapRow, {"...#", "...."}, 1},
        {"rotate one cell moves as swap", MATCH3_MODE_ROTATE | MATCH3_MODE_ONE_CELL, wrapRow,
         {"...#", "...."}, 1},
        {"rotate: a row of two never wraps", MATCH3_MODE_ROTATE, twoColumns, {"..", "..", "..", ".."}, 0},
        {"rotate: cells brought two places onto column pairs", MATCH3_MODE_ROTATE, {"3012", "1204", "5213"},
         {"...#", "#...", "...."}, 2},
        {"rotate: a column's first cell wraps below its last two", MATCH3_MODE_ROTATE,
         {"356", "267", "478", "389", "395"}, {"#..", "...", "...", "...", "..."}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestBoard t(c.board, c.flags);
        // The stale flag at (0, 0) must be cleared: most expected masks show '.' there, and only
        // the column-wrap case flags that cell again.
        t.At(0, 0).m_bMovable = 1;  // a stale flag from an earlier search
        EXPECT_EQ(FindPossibleMoves(t.Board()), c.count);
        EXPECT_EQ(t.Movable(), c.movable);
    }
}

// RemoveMostCommonKind marks every cell of the most frequent kind matched, stores the number
// marked through the pointer and returns the kind. In "312", "231", "213" each of 1, 2 and 3 fills
// three cells, so the lowest, 1, wins.
TEST(Match3Rules, RemoveMostCommonKindTakesTheLowestOnATie) {
    struct Case {
        const char* label;
        Rows board;
        u16 kind;
        u16 marked;
    };
    const Case cases[] = {
        {"most cells win over a lower kind", {"122", "302", "120"}, 2, 4},
        {"a tie takes the lowest kind", {"312", "231", "213"}, 1, 3},
        {"a tie of two kinds above zero", {"32", "23"}, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestBoard t(c.board);
        u16 marked = 0;
        EXPECT_EQ(RemoveMostCommonKind(t.Board(), &marked), c.kind);
        EXPECT_EQ(marked, c.marked);
        for (const Match3Cell& cell : t.cells) {
            // A cell must be matched exactly when it holds the returned kind; no other kind may be
            // touched.
            EXPECT_EQ(cell.m_nState == MATCH3_CELL_MATCHED, cell.m_nKind == c.kind);
        }
    }
}

// 8 kind sets, 7 widths, 7 heights and 40 seeds give 15,680 deals. Each must keep kinds in [first,
// first + count), leave every cell falling and produce no run once settled. ASSERT ends a deal at
// its first failure.
TEST(Match3Rules, ADealHoldsNoRunForAnyFirstKind) {
    struct Kinds {
        u8 first;
        u8 count;
    };
    // Non-zero first kinds included: a kind change that does not count from
    // the first kind leaves runs for some of them.
    const Kinds kinds[] = {{0, 3}, {0, 4}, {0, 5}, {2, 3}, {1, 4}, {3, 4}, {4, 5}, {10, 3}};
    for (const Kinds& k : kinds) {
        for (u8 columns = 2; columns <= 8; ++columns) {
            for (u8 rows = 2; rows <= 8; ++rows) {
                for (u32 seed = 1; seed <= 40; ++seed) {
                    SCOPED_TRACE(testing::Message() << "first " << int(k.first) << " kinds " << int(k.count) << " "
                                                    << int(columns) << "x" << int(rows) << " seed " << seed);
                    TestBoard t(columns, rows, k.first, k.count);
                    DealCells(t.Board(), seed);
                    for (u32 r = 0; r < rows; ++r) {
                        for (u32 c = 0; c < columns; ++c) {
                            const Match3Cell& cell = t.At(c, r);
                            ASSERT_GE(cell.m_nKind, k.first);
                            ASSERT_LT(cell.m_nKind, k.first + k.count);
                            ASSERT_EQ(cell.m_nState, MATCH3_CELL_FALLING);
                            // Fall distances grow toward the top: on three rows, row 0 falls (3 +
                            // 0.5) * 10 = 35 and row 2 falls 15.
                            ASSERT_FLOAT_EQ(cell.m_fFall, (static_cast<f32>(rows - r) + 0.5f) * kCellHeight);
                        }
                    }
                    SettleCells(t.Board(), MATCH3_CELL_FALLING, MATCH3_CELL_AT_REST);
                    ASSERT_EQ(FindMatches(t.Board()), 0);
                }
            }
        }
    }
}

// Two boards dealt with the same seed must match cell for cell. On 25 cells with kinds 2 to 4,
// each of the three kinds must appear at least once.
TEST(Match3Rules, ADealDrawsEveryKindAndFollowsTheSeed) {
    TestBoard a(5, 5, 2, 3);
    TestBoard b(5, 5, 2, 3);
    DealCells(a.Board(), 1234);
    DealCells(b.Board(), 1234);
    EXPECT_EQ(a.Kinds(), b.Kinds());
    bool seen[3] = {};
    // Kinds start at 2, so subtracting 2 maps them onto seen[0..2].
    for (const Match3Cell& cell : a.cells) seen[cell.m_nKind - 2] = true;
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
}

}  // namespace
