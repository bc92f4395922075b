// The jigsaw level with a memory renderer and no menus: the scramble over
// many seeds for each mode set, the moves and their input (slides into the
// gap, runs of pieces, line turns, swaps, turns, flips), the solved flow with
// and without its reward and the end panel it shows, the end panel's picture,
// the piece geometry, the progress block and the help pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Kestrune/game/GameState.h"
#include "Kestrune/levels/jigsaw/ScreenLayeredLevelJigsaw.h"
#include "Kestrune/overlay/Hint.h"
#include "LevelTestKit.h"
#include "TestSupport.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/Random.h"

using leveltest::ReadStream;
using overlaytest::Object;

namespace {

// The board rectangle: cells of 50 x 50 from (100, 100).
constexpr f32 kLeft = 100.0f;
constexpr f32 kTop = 100.0f;
constexpr f32 kCell = 50.0f;
// The default mode set: drags that slide pieces into the gap, along rows and along columns. It is
// the fixture's default record, on a 3 x 3 board with piece 8 as the gap.
constexpr u16 kSlide = JIGSAW_MODE_DRAG | JIGSAW_MODE_HORIZONTAL | JIGSAW_MODE_VERTICAL;
// The slide set plus line turns. The line-turn boards use JIGSAW_NO_GAP, so whole rows and columns
// rotate and no piece slides into a gap.
constexpr u16 kLines = JIGSAW_MODE_DRAG | JIGSAW_MODE_LINE_TURN | JIGSAW_MODE_HORIZONTAL | JIGSAW_MODE_VERTICAL;

// Builds a record with every mask entry zero, so nothing is left out of the end panel. There is
// one column-mask entry per column and one row-mask entry per row, and each cell mask has columns
// × rows entries (9 for 3 x 3). The hint reward of 2 is why a puzzle solved by play takes the
// fixture's hint count from 1 to 3.
JigsawRecordPart Record(u8 columns, u8 rows, u16 gap, u16 flags, u8 moves = 10) {
    JigsawRecordPart r;
    r.m_nColumns = columns;
    r.m_nRows = rows;
    r.m_aColumnMask.assign(columns, 0);
    r.m_aRowMask.assign(rows, 0);
    r.m_aMaskA.assign(u32(columns) * rows, 0);
    r.m_aMaskB.assign(u32(columns) * rows, 0);
    r.m_nGapPiece = gap;
    r.m_nModeFlags = flags;
    r.m_nScrambleMoves = moves;
    r.m_nSelectedColor = 0xFF808080u;
    r.m_nHintReward = 2;
    return r;
}

// Counts the level's requests for the end panel instead of opening one, so tests can check how
// many times it was asked for and when.
class JigsawWorld : public leveltest::LevelWorld {
public:
    // Override that counts each request.
    void EnterLevelEndPanel() override { ++endPanels; }
    int endPanels = 0;
};

struct JigsawFixture : leveltest::LevelFixtureOf<JigsawWorld> {
    ScreenLayeredLevelJigsaw* game = nullptr;

    // The board object's rectangle is sized from the record: columns × 50 by rows × 50 from (100,
    // 100), so 3 x 3 spans (100, 100) to (250, 250). The second object is the frame. The steps run
    // in a fixed order: Init, read the level bytes followed by the jigsaw part, pick record 0,
    // build the piece model for it, then scramble.
    explicit JigsawFixture(const JigsawRecordPart& record = Record(3, 3, 8, kSlide)) {
        data->m_fBackgroundObjectWidth = 1024.0f;
        data->m_fBackgroundObjectHeight = 768.0f;
        const f32 right = kLeft + record.m_nColumns * kCell;
        const f32 bottom = kTop + record.m_nRows * kCell;
        const std::vector<ScreenLayeredObject> objects = {Object(0, 0, {kLeft, kTop, right, bottom}), Object(0, 0)};
        LevelPart level;
        level.m_aRecords.resize(1);
        JigsawPart part;
        part.m_nBoardObject = 0;
        part.m_nFrameObject = 1;
        part.m_aRecords = {record};
        // The index is the world's level count before the push, so it names the level's own slot;
        // the last line of the constructor uses it to make this the current level.
        auto made = std::make_unique<ScreenLayeredLevelJigsaw>(ctx, static_cast<u32>(world.m_ppLevels.size()));
        game = made.get();
        world.m_ppLevels.push_back(std::move(made));
        EXPECT_EQ(game->Init(), ERR_OK);
        ReadStream in(leveltest::LevelBytes(objects, level) + vasktest::StreamBytes([&](CStream* s) {
                          return Succeeded(WriteJigsawPart(s, 1, 2, part));
                      }));
        EXPECT_EQ(game->ReadReleaseData(&in.stream), ERR_OK);
        // The record must be chosen before BuildPieceModel and ScramblePieces, which work on the
        // current record.
        game->m_nCurrentRecord = 0;
        EXPECT_EQ(game->BuildPieceModel(), ERR_OK);
        // The board is scrambled once here; tests that need a known layout overwrite it with
        // SetBoard afterwards.
        EXPECT_EQ(game->ScramblePieces(true), ERR_OK);
        // The hint counter is made after the scramble and set to 1, so a reward shows up as a rise
        // from 1.
        world.m_pHint = std::make_unique<CHint>(ctx);
        world.m_pHint->m_nCount = 1;
        world.m_nCurrentLevel = static_cast<i32>(game->m_nIndex);
    }
    // The world keeps the level object in m_ppLevels; the fixture only releases the level's
    // resources.
    ~JigsawFixture() {
        if (game) game->Release();
    }
    JigsawFixture(const JigsawFixture&) = delete;
    JigsawFixture& operator=(const JigsawFixture&) = delete;

    // The pieces by number, row by row; the gap piece's number where it lies.
    void SetBoard(const std::vector<u16>& numbers) {
        // Entries are row by row, so position = row × columns + column. Each piece starts with no
        // turn, no flip and no slide marks. Clearing the animation, the selection and the solved
        // flag makes the next solve one the test can observe.
        game->m_aPieces.clear();
        for (u16 n : numbers) game->m_aPieces.push_back({n, 0, 0, 0});
        game->m_nAnimState = JIGSAW_ANIM_IDLE;
        game->m_nSelectedPiece = JIGSAW_NO_SELECTION;
        game->m_bSolved = 0;
    }
    std::vector<u16> Numbers() const {
        std::vector<u16> n;
        for (const JigsawPieceData& p : game->m_aPieces) n.push_back(p.m_nPiece);
        return n;
    }
    // The centre of column c; for c = 2 it is 100 + 2.5 × 50 = 225.
    static f32 CentreX(u32 c) { return kLeft + (static_cast<f32>(c) + 0.5f) * kCell; }
    static f32 CentreY(u32 r) { return kTop + (static_cast<f32>(r) + 0.5f) * kCell; }
    Result Click(u32 c, u32 r) { return game->OnMouseClick(CentreX(c), CentreY(r)); }
    // One press, one move by (dx, dy) and a release at the moved point, which is the full drag the
    // level's mouse handlers expect.
    void Drag(u32 c, u32 r, f32 dx, f32 dy) {
        game->OnMouseDown(CentreX(c), CentreY(r));
        game->OnMouseMove(CentreX(c) + dx, CentreY(r) + dy, 0.0f);
        game->OnMouseUp(CentreX(c) + dx, CentreY(r) + dy);
    }
    // Steps the level until its animation goes idle. The cap of 20 steps keeps a stuck animation
    // from hanging the test.
    void FinishAnimation() {
        for (int i = 0; i < 20 && game->m_nAnimState != JIGSAW_ANIM_IDLE; ++i) game->Update();
    }
};

// True only when the sorted numbers are exactly 0 to n − 1. For example, {2, 0, 1} sorts to {0, 1,
// 2} and passes, while {0, 0, 2} fails at index 1 because a number is repeated.
bool IsPermutation(std::vector<u16> numbers) {
    std::sort(numbers.begin(), numbers.end());
    for (u32 i = 0; i < numbers.size(); ++i) {
        if (numbers[i] != i) return false;
    }
    return true;
}

}  // namespace

// --- Scramble ---

TEST(JigsawLevelTest, TheScrambleEndsUnsolvedWithAPermutationForEveryModeSet) {
    // Each mode is tried alone and in combination, on boards down to 1 x 1 and 2 x 1. On those,
    // and with the even move counts the labels mention, moves could cancel each other out and
    // leave the board solved.
    const struct {
        const char* label;
        JigsawRecordPart record;
    } cases[] = {
        {"gap slides", Record(3, 3, 8, kSlide)},
        {"gap slides along one row, an even move count", Record(2, 1, 1, JIGSAW_MODE_DRAG | JIGSAW_MODE_HORIZONTAL, 2)},
        {"line turns", Record(3, 2, JIGSAW_NO_GAP, kLines)},
        {"column turns only", Record(2, 3, JIGSAW_NO_GAP, JIGSAW_MODE_LINE_TURN | JIGSAW_MODE_VERTICAL, 1)},
        {"swaps", Record(3, 3, JIGSAW_NO_GAP, JIGSAW_MODE_SWAP)},
        {"swaps of two pieces, an even move count", Record(2, 1, JIGSAW_NO_GAP, JIGSAW_MODE_SWAP, 2)},
        {"turns", Record(2, 2, JIGSAW_NO_GAP, JIGSAW_MODE_TURN, 3)},
        {"four turns of one piece", Record(1, 1, JIGSAW_NO_GAP, JIGSAW_MODE_TURN, 4)},
        {"flips beside the gap", Record(2, 1, 0, JIGSAW_MODE_FLIP, 2)},
        {"every mode", Record(3, 3, 4, kSlide | JIGSAW_MODE_SWAP | JIGSAW_MODE_TURN | JIGSAW_MODE_FLIP, 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        JigsawFixture f(c.record);
        // Each seed reseeds the context's random source before the scramble, so a failure names a
        // seed that reproduces it. Every scramble must end unsolved, keep each piece number
        // exactly once and leave the animation idle.
        for (u32 seed = 1; seed <= 200; ++seed) {
            RandomSeed(f.ctx, seed);
            ASSERT_EQ(f.game->ScramblePieces(false), ERR_OK);
            ASSERT_FALSE(f.game->IsSolved()) << "seed " << seed;
            ASSERT_TRUE(IsPermutation(f.Numbers())) << "seed " << seed;
            ASSERT_EQ(f.game->m_nAnimState, JIGSAW_ANIM_IDLE);
        }
    }
}

// With no mode flags and no scramble moves, the board keeps pieces 0 to 5 in order, counts as
// solved, and refuses every click.
TEST(JigsawLevelTest, ARecordWithoutModesIsNotScrambled) {
    JigsawFixture f(Record(3, 2, JIGSAW_NO_GAP, 0, 0));
    EXPECT_EQ(f.Numbers(), (std::vector<u16>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(f.game->IsSolved());
    EXPECT_EQ(f.Click(1, 1), ERR_FAIL) << "no move is possible";
}

// Starting from a solved board, a single scramble move (index 0) must leave it unsolved under 300
// seeds. Both 3 x 2 and 2 x 3 are tried, so rows and columns of length two and three are covered.
TEST(JigsawLevelTest, ALineTurnIsNeverANoOp) {
    for (const auto& board : {std::pair<u8, u8>{3, 2}, std::pair<u8, u8>{2, 3}}) {
        JigsawFixture f(Record(board.first, board.second, JIGSAW_NO_GAP, kLines));
        for (u32 seed = 1; seed <= 300; ++seed) {
            RandomSeed(f.ctx, seed);
            f.game->SolveAtOnce();
            ASSERT_TRUE(f.game->ScrambleMove(0));
            ASSERT_FALSE(f.game->IsSolved()) << "seed " << seed << " on " << int(board.first) << " x " << int(board.second);
        }
    }
}

// Three turns of piece 2 leave it wrong, and the fourth brings it back to solved. A flip alone
// spoils the solution, and a second flip restores it.
TEST(JigsawLevelTest, FourTurnsGiveAPieceBackAndAFlipBlocksTheSolution) {
    JigsawFixture f(Record(2, 2, JIGSAW_NO_GAP, JIGSAW_MODE_TURN | JIGSAW_MODE_FLIP));
    f.SetBoard({0, 1, 2, 3});
    for (int k = 0; k < 3; ++k) {
        f.game->TurnPiece(2);
        EXPECT_FALSE(f.game->IsSolved()) << k;
    }
    f.game->TurnPiece(2);
    EXPECT_TRUE(f.game->IsSolved());
    f.game->FlipPiece(1);
    EXPECT_FALSE(f.game->IsSolved());
    f.game->FlipPiece(1);
    EXPECT_TRUE(f.game->IsSolved());
}

// The first 14 button flags after the scramble with slide, swap and flip modes; swap mode is
// selected, so the level is not waiting. Pressing the drag-availability button changes flags 6 to
// 13 and makes the level wait. Pressing the turn button on a record without turn mode leaves those
// flags unchanged.
TEST(JigsawLevelTest, TheScrambleSelectsTheFirstModeAndShowsTheOthersAvailable) {
    JigsawFixture f(Record(3, 3, 8, kSlide | JIGSAW_MODE_SWAP | JIGSAW_MODE_FLIP));
    const u8* b = f.game->m_abButtons;
    EXPECT_EQ(std::vector<u8>(b, b + JIGSAW_BUTTON_COUNT),
              (std::vector<u8>{1, 0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 0, 0, 1}));
    EXPECT_FALSE(f.game->IsWaiting()) << "swap mode";
    f.game->PressButton(GAME_BUTTON_DRAG_AVAILABLE);
    EXPECT_EQ(std::vector<u8>(b + 6, b + 14), (std::vector<u8>{1, 0, 0, 1, 0, 0, 0, 1}));
    EXPECT_TRUE(f.game->IsWaiting()) << "drag mode";
    f.game->PressButton(GAME_BUTTON_TURN_AVAILABLE);
    EXPECT_EQ(std::vector<u8>(b + 6, b + 14), (std::vector<u8>{1, 0, 0, 1, 0, 0, 0, 1})) << "no turn mode here";
}

// --- Input ---

TEST(JigsawLevelTest, APressTwoPlacesFromTheGapMovesBothPieces) {
    JigsawFixture f;
    // Position 6 holds the gap, so positions 7 and 8 form a run of two in line with it in row 2.
    f.SetBoard({0, 1, 2, 3, 4, 5, 8, 6, 7});  // the gap at (0, 2)
    // Pressing the far end of the run marks both of its pieces to slide left. Position 5, above
    // and out of line with the gap, gets no mark.
    f.game->OnMouseDown(JigsawFixture::CentreX(2), JigsawFixture::CentreY(2));
    EXPECT_EQ(f.game->m_aPieces[7].m_nSlideDirs, JIGSAW_MARK_LEFT);
    EXPECT_EQ(f.game->m_aPieces[8].m_nSlideDirs, JIGSAW_MARK_LEFT);
    EXPECT_EQ(f.game->m_aPieces[5].m_nSlideDirs, 0);
    f.game->OnMouseMove(JigsawFixture::CentreX(2) - 30.0f, JigsawFixture::CentreY(2), 0.0f);
    // The release point is off the board, yet the move still happens. The 30-pixel drag measured
    // before the release already decides it.
    f.game->OnMouseUp(0.0f, 0.0f);
    EXPECT_EQ(f.Numbers(), (std::vector<u16>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(f.world.endPanels, 1) << "that solved it";
    EXPECT_EQ(f.world.m_pHint->m_nCount, 3) << "with the reward";
}

// Every case starts solved except that piece 1 is turned, so no move can solve the board and the
// end panel never opens. The gap sits at position 8, which is column 2, row 2.
TEST(JigsawLevelTest, SlideReleasesMoveOnlyPiecesInLineBeyondHalfACell) {
    const struct {
        const char* label;
        u32 column, row;
        f32 dx, dy;
        std::vector<u16> after;
    } cases[] = {
        {"the neighbour above slides down", 2, 1, 0.0f, 30.0f, {0, 1, 2, 3, 4, 8, 6, 7, 5}},
        {"a run of two from the top", 2, 0, 0.0f, 40.0f, {0, 1, 8, 3, 4, 2, 6, 7, 5}},
        {"half a cell does nothing", 2, 1, 0.0f, 25.0f, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"the wrong way does nothing", 2, 1, 0.0f, -30.0f, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"out of line with the gap", 1, 1, 30.0f, 0.0f, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"the drag is held to one cell", 1, 2, 200.0f, 0.0f, {0, 1, 2, 3, 4, 5, 6, 8, 7}},
    };
    // Worked cases: a drag of 30 down from (2, 1) is past half a cell (25), so piece 5 drops into
    // the gap. From (2, 0), 40 down moves the run of pieces 2 and 5 together. A drag of exactly 25
    // does nothing. A drag of 200 right still moves only one cell.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        JigsawFixture f;
        f.SetBoard({0, 1, 2, 3, 4, 5, 6, 7, 8});
        f.game->m_aPieces[1].m_nTurn = 1;  // never solved
        f.Drag(c.column, c.row, c.dx, c.dy);
        EXPECT_EQ(f.Numbers(), c.after);
        EXPECT_EQ(f.world.endPanels, 0);
        // Every slide mark is cleared once the drag ends, whether or not anything moved.
        for (const JigsawPieceData& p : f.game->m_aPieces) EXPECT_EQ(p.m_nSlideDirs, 0);
    }
}

// Rows and columns rotate with wraparound on a 3 x 2 board. Row 1 turned +30 goes from {3, 4, 5}
// to {5, 3, 4}. Row 0 turned −80 is two cells to the left, so {0, 1, 2} becomes {2, 0, 1}. Column
// 2 turned by one swaps 2 and 5. Exactly 25 is still half a cell and moves nothing.
TEST(JigsawLevelTest, LineTurnDragsAreNeverRefused) {
    const struct {
        const char* label;
        u32 column, row;
        f32 dx, dy;
        std::vector<u16> after;
    } cases[] = {
        {"a row by one", 0, 1, 30.0f, 0.0f, {0, 1, 2, 5, 3, 4}},
        {"a row by two to the left", 1, 0, -80.0f, 0.0f, {2, 0, 1, 3, 4, 5}},
        {"a column by one", 2, 0, 0.0f, 40.0f, {0, 1, 5, 3, 4, 2}},
        {"half a cell does nothing", 0, 1, 25.0f, 0.0f, {0, 1, 2, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        JigsawFixture f(Record(3, 2, JIGSAW_NO_GAP, kLines));
        f.SetBoard({0, 1, 2, 3, 4, 5});
        f.game->m_bSolved = 0;
        f.Drag(c.column, c.row, c.dx, c.dy);
        EXPECT_EQ(f.Numbers(), c.after);
    }
}

TEST(JigsawLevelTest, ClicksOnTheGapOrOffTheBoardDoNothing) {
    JigsawFixture f;
    // The gap is at position 7 (column 1, row 2), and piece 7 sits to its right at position 8.
    f.SetBoard({0, 1, 2, 3, 4, 5, 6, 8, 7});
    // The gap, a point off the board and a piece that is not beside the gap are each refused, and
    // none of them changes the board.
    EXPECT_EQ(f.Click(1, 2), ERR_FAIL);
    EXPECT_EQ(f.game->OnMouseClick(10.0f, 10.0f), ERR_FAIL);
    EXPECT_EQ(f.Click(0, 0), ERR_FAIL) << "not beside the gap";
    EXPECT_EQ(f.Numbers(), (std::vector<u16>{0, 1, 2, 3, 4, 5, 6, 8, 7}));
    EXPECT_EQ(f.Click(2, 2), ERR_OK) << "beside it";
    // The numbers are already in their new places when the slide starts. The end panel waits until
    // the slide animation finishes.
    EXPECT_EQ(f.game->m_nAnimState, JIGSAW_ANIM_SLIDE);
    EXPECT_EQ(f.Numbers(), (std::vector<u16>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(f.world.endPanels, 0) << "not before the slide ends";
    f.FinishAnimation();
    EXPECT_EQ(f.world.endPanels, 1);
    EXPECT_EQ(f.game->m_bSolved, 1);
}

TEST(JigsawLevelTest, SwapModeSelectsThenSwaps) {
    JigsawFixture f(Record(2, 2, JIGSAW_NO_GAP, JIGSAW_MODE_SWAP));
    // Pieces 3 and 0 are swapped in the corners, so one swap of positions 0 and 3 solves the
    // board.
    f.SetBoard({3, 1, 2, 0});
    // Selecting a piece returns ERR_FAIL because nothing has moved yet. Clicking the selected
    // piece again lets it go.
    EXPECT_EQ(f.Click(0, 0), ERR_FAIL);
    EXPECT_EQ(f.game->m_nSelectedPiece, 0);
    EXPECT_EQ(f.Click(0, 0), ERR_FAIL);
    EXPECT_EQ(f.game->m_nSelectedPiece, JIGSAW_NO_SELECTION) << "a second click lets go";
    f.Click(0, 0);
    // A click on another piece swaps the two pieces at once and clears the selection. The end
    // panel only opens after the animation.
    EXPECT_EQ(f.Click(1, 1), ERR_OK);
    EXPECT_EQ(f.Numbers(), (std::vector<u16>{0, 1, 2, 3}));
    EXPECT_EQ(f.game->m_nSelectedPiece, JIGSAW_NO_SELECTION);
    f.FinishAnimation();
    EXPECT_EQ(f.world.endPanels, 1);
}

// --- Solved ---

TEST(JigsawLevelTest, PlayRewardsWhileSkipsShowTheEndPanelWithoutReward) {
    // Every case starts one slide from solved: the gap is at position 5 (column 2, row 1) and
    // piece 5 is below it. Only play gives the reward (1 + 2 = 3 hints). Both skips mark the
    // puzzle solved without a reward. The solve button opens the end panel but leaves the board
    // unsolved.
    const struct {
        const char* label;
        void (*act)(JigsawFixture&);
        u8 solved;
        u16 hints;
    } cases[] = {
        {"solved by play", [](JigsawFixture& f) { f.Drag(2, 2, 0.0f, -30.0f); }, 1, 3},
        {"the skip button", [](JigsawFixture& f) { f.game->PressButton(GAME_BUTTON_SKIP); }, 1, 1},
        {"the developer's skip",
         [](JigsawFixture& f) {
             // SkipPuzzle is called with the world's state set to playing.
             f.world.m_nGameState = GameState::GAME_STATE_PLAYING;
             f.world.SkipPuzzle();
         },
         1, 1},
        {"the solve button shows the picture only", [](JigsawFixture& f) { f.game->PressButton(GAME_BUTTON_SOLVE); },
         0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        JigsawFixture f;
        f.SetBoard({0, 1, 2, 3, 4, 8, 6, 7, 5});
        c.act(f);
        EXPECT_EQ(f.world.endPanels, 1);
        EXPECT_EQ(f.game->m_bSolved, c.solved);
        EXPECT_EQ(f.world.m_pHint->m_nCount, c.hints);
        EXPECT_EQ(f.game->IsSolved(), c.solved == 1);
    }
}

// With the puzzle unsolved, UpdateLevelEnd asks for nothing. Once it is solved, it asks once for
// the record's next level, 4.
TEST(JigsawLevelTest, ASolvedPuzzleGoesOnOnceBackInPlay) {
    JigsawRecordPart record = Record(3, 3, 8, kSlide);
    record.m_nNextLevel = 4;
    JigsawFixture f(record);
    f.game->UpdateLevelEnd();
    EXPECT_TRUE(f.world.requests.empty());
    f.game->SolveAtOnce();
    f.game->UpdateLevelEnd();
    EXPECT_EQ(f.world.requests, (std::vector<i32>{4}));
}

// Each mask leaves out its positions: column 1 removes 1, 4 and 7; row 0 removes 0, 1 and 2; MaskA
// removes 6 and MaskB removes 5. The gap piece, 8, is left out as well, so only position 3 is
// shown.
TEST(JigsawLevelTest, TheEndPanelLeavesOutMaskedLinesAndPositionsAndTheGap) {
    JigsawRecordPart record = Record(3, 3, 8, kSlide);
    record.m_aColumnMask[1] = 1;  // positions 1, 4, 7
    record.m_aRowMask[0] = 1;     // positions 0, 1, 2
    record.m_aMaskA[0 * 3 + 2] = 1;  // column 0, row 2: position 6
    record.m_aMaskB[1 * 3 + 2] = 1;  // row 1, column 2: position 5
    JigsawFixture f(record);
    std::vector<u32> shown;
    for (u32 p = 0; p < 9; ++p) {
        if (f.game->EndPanelShows(p)) shown.push_back(p);
    }
    EXPECT_EQ(shown, (std::vector<u32>{3})) << "8 is the gap";
}

// The '|' splits the page text into two drawn lines. The first is centred between the screen top
// and the picture top, (0 + 100) / 2 = 50. The second is centred between the picture bottom and
// the screen bottom, (250 + 768) / 2 = 509.
TEST(JigsawLevelTest, TheEndPanelSaysThePictureIsCompleteAboveAndBelowIt) {
    JigsawFixture f;
    const auto drawn = leveltest::DrawnEndPanelTexts(
        f.world, *f.game, ScreenLayeredLevelJigsaw::GetHelpPageEntry(JIGSAW_HELP_SOLVED_PAGE),
        u"Well done!|The picture is complete.");
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].first, u"Well done!");
    EXPECT_EQ(drawn[1].first, u"The picture is complete.");
    const f32 bottom = kTop + 3 * kCell;
    EXPECT_FLOAT_EQ(drawn[0].second, kTop / 2.0f) << "between the screen's top and the picture's";
    EXPECT_FLOAT_EQ(drawn[1].second, (bottom + 768.0f) / 2.0f) << "between the picture's bottom and the screen's";
}

// --- Geometry, progress, help ---

TEST(JigsawLevelTest, PieceGeometryIsWrittenInsideALock) {
    // A 2 x 2 board gives four subsets, one per piece, while the end panel and the frame each have
    // one. The vertex reads below happen between Lock and Unlock.
    JigsawFixture f(Record(2, 2, JIGSAW_NO_GAP, JIGSAW_MODE_SWAP));
    C3DObject* pieces = f.game->m_pPieceObject;
    C3DObject* panel = f.game->m_pEndPanelObject;
    ASSERT_EQ(pieces->m_nSubsetCount, 4u);
    ASSERT_EQ(panel->m_nSubsetCount, 1u);
    ASSERT_EQ(f.game->m_pFrameObject->m_nSubsetCount, 1u);
    pieces->Lock();
    panel->Lock();
    // Piece 3: the lower right quarter of the board picture.
    const f32 corners[4][4] = {{-25, -25, 0.5f, 0.5f}, {25, -25, 1, 0.5f}, {-25, 25, 0.5f, 1}, {25, 25, 1, 1}};
    const f32 quad[4][2] = {{100, 100}, {200, 100}, {100, 200}, {200, 200}};
    for (u32 k = 0; k < 4; ++k) {
        f32 p[3];
        f32 uv[2];
        // Each piece has four vertices, so piece 3's corners are vertices 12 to 15. Positions are
        // ±25 around the piece's centre for a 50-pixel cell.
        pieces->GetVertexPosition(p, 12 + k);
        pieces->GetVertexUV0(uv, 12 + k);
        EXPECT_FLOAT_EQ(p[0], corners[k][0]) << k;
        EXPECT_FLOAT_EQ(p[1], corners[k][1]) << k;
        EXPECT_FLOAT_EQ(uv[0], corners[k][2]) << k;
        EXPECT_FLOAT_EQ(uv[1], corners[k][3]) << k;
        panel->GetVertexPosition(p, k);
        panel->GetVertexUV0(uv, k);
        EXPECT_FLOAT_EQ(p[0], quad[k][0]) << k;
        EXPECT_FLOAT_EQ(p[1], quad[k][1]) << k;
        // The panel's UVs are its screen position divided by the background's size, 1024 x 768.
        // For example, the corner (200, 200) maps to (0.195, 0.26).
        EXPECT_FLOAT_EQ(uv[0], quad[k][0] / 1024.0f) << k;
        EXPECT_FLOAT_EQ(uv[1], quad[k][1] / 768.0f) << k;
    }
    // Each subset's six-free quad indices count from its own first vertex, so all four subsets
    // read 0, 1, 2, 3.
    for (u32 k = 0; k < 16; ++k) EXPECT_EQ(pieces->GetIndex(k), k % 4) << k;
    panel->Unlock(0);
    pieces->Unlock(0);
}

TEST(JigsawLevelTest, ProgressRoundTripsAndPiecesBeyondTheRecordAreRefused) {
    JigsawFixture f(Record(3, 3, 8, kSlide | JIGSAW_MODE_TURN | JIGSAW_MODE_FLIP));
    f.SetBoard({4, 1, 2, 3, 0, 5, 6, 8, 7});
    f.game->m_aPieces[1].m_nTurn = 3;
    f.game->m_aPieces[2].m_bFlipped = 1;
    f.game->m_nSelectedPiece = 6;
    f.game->m_abButtons[GAME_BUTTON_SKIP] = 1;
    f.data->m_fSolveCharge = 12.0f;
    // Saves the board, a turn, a flip, the selection, a button flag and the solve charge. The
    // scramble and the zeroed charge then change them, so the load below has to restore each one.
    const std::string saved = vasktest::StreamBytes([&](CStream* s) { return Succeeded(f.game->SaveProgress(s)); });
    f.game->ScramblePieces(true);
    f.data->m_fSolveCharge = 0.0f;
    {
        ReadStream in(saved);
        ASSERT_EQ(f.game->LoadProgress(&in.stream, 0), ERR_OK);
    }
    EXPECT_EQ(f.Numbers(), (std::vector<u16>{4, 1, 2, 3, 0, 5, 6, 8, 7}));
    EXPECT_EQ(f.game->m_aPieces[1].m_nTurn, 3);
    EXPECT_EQ(f.game->m_aPieces[2].m_bFlipped, 1);
    EXPECT_EQ(f.game->m_nSelectedPiece, 6);
    EXPECT_EQ(f.game->m_abButtons[GAME_BUTTON_SKIP], 1);
    EXPECT_EQ(f.data->m_fSolveCharge, 12.0f);

    JigsawRecordPart& part = f.game->CurrentJigsawRecord()->m_part;
    // The current record is swapped for a 2 x 2 board. The nine-piece save no longer fits, and the
    // failed load leaves the board exactly as it was.
    part = Record(2, 2, JIGSAW_NO_GAP, JIGSAW_MODE_SWAP);
    ReadStream in(saved);
    EXPECT_EQ(f.game->LoadProgress(&in.stream, 0), ERR_FAIL) << "nine pieces on a board of four";
    EXPECT_EQ(f.Numbers(), (std::vector<u16>{4, 1, 2, 3, 0, 5, 6, 8, 7})) << "the board stays";
}

TEST(JigsawLevelTest, TheFirstHelpPageShowsTheRewardSentenceOnlyWithAReward) {
    JigsawFixture f;
    // The first draw has a reward of 2, so the '|' becomes a line break and the reward sentence is
    // filled in. The second draw has no reward, and the sentence is dropped entirely.
    const std::vector<std::u16string> drawn = leveltest::DrawnRewardPages(
        f.world, *f.game, 15, ScreenLayeredLevelJigsaw::GetHelpPageEntry(15),
        u"Put the picture back together.|Finishing it gives you %d hints (you have %d).",
        [&f](u16 reward) { f.game->CurrentJigsawRecord()->m_part.m_nHintReward = reward; });
    EXPECT_EQ(drawn, (std::vector<std::u16string>{
                         u"Put the picture back together.\nFinishing it gives you 2 hints (you have 4).",
                         u"Put the picture back together."}));
}

TEST(JigsawLevelTest, HelpPagesFollowTheModes) {
    const struct {
        u16 flags;
        std::vector<u32> shown;
    } cases[] = {
        {kSlide, {15, 18, 22, 23, 24}},
        {kLines, {15, 19, 22, 23, 24}},
        {JIGSAW_MODE_SWAP | JIGSAW_MODE_TURN | JIGSAW_MODE_FLIP, {15, 17, 20, 21, 22, 23, 24}},
    };
    for (const auto& c : cases) {
        // Only the slide set gets a gap (piece 8). The other mode sets use JIGSAW_NO_GAP, so the
        // help pages for slides are skipped for them.
        JigsawFixture f(Record(3, 3, c.flags == kSlide ? 8 : JIGSAW_NO_GAP, c.flags));
        std::vector<u32> shown;
        for (u32 p = f.game->GetFirstHelpPage(); p <= f.game->GetLastHelpPage(); ++p) {
            if (!f.game->IsHelpPageSkipped(p)) shown.push_back(p);
        }
        EXPECT_EQ(shown, c.shown) << c.flags;
        // The page-to-entry mapping is static and adds four to the page, so page 15 → 19 and page
        // 24 → 28 in every case.
        EXPECT_EQ(ScreenLayeredLevelJigsaw::GetHelpPageEntry(15), 19u);
        EXPECT_EQ(ScreenLayeredLevelJigsaw::GetHelpPageEntry(24), 28u);
    }
}

TEST(JigsawLevelTest, ItsSavedBlocksReadBackThroughTheFormatLibrary) {
    JigsawFixture f;
    const JigsawRecordPart record = f.game->CurrentJigsawRecord()->m_part;
    // Accepts any state block; only the jigsaw progress block is checked, read against a copy of
    // the current record.
    const auto noState = [](CStream*) { return true; };
    EXPECT_TRUE(leveltest::BlocksReadBack(*f.game, noState, [&](CStream* s) {
        JigsawProgress progress;
        return Succeeded(ReadJigsawProgress(s, record, &progress));
    }));
}
