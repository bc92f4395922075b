// The sliding-block level with a memory renderer and no menus: the board
// rules (ranges, moves, the win test and its key flag), drags locked to a
// piece's axis and turned into cells, the move sound, the solve and skip
// buttons, the glide out and the way on, the world's skip, the progress block
// and the board geometry.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "CountingSound.h"
#include "Kestrune/game/GameState.h"
#include "Kestrune/levels/sliding/ScreenLayeredLevelSliding.h"
#include "Kestrune/overlay/Hint.h"
#include "LevelTestKit.h"
#include "MenusClicksKit.h"
#include "TestSupport.h"
#include "Vask3D/3DObject.h"
#include "Vask3D_ToolBox/SoundsManager.h"
#include "VaskUtils/Memory.h"

namespace levelslidingtest {

using leveltest::LevelFixture;
using leveltest::ReadStream;
using overlaytest::Object;

// The board: 4 x 4 cells of 50 x 50 from (100, 100).
constexpr f32 kLeft = 100.0f;
constexpr f32 kTop = 100.0f;
constexpr f32 kCell = 50.0f;
// Sound ids index the fixture's sound table, so ids 1 and 2 pick played[1] and played[2], and
// kSounds = 3 covers ids 0 to 2.
constexpr u16 kMoveSound = 1;
constexpr u16 kSolvedSound = 2;

// Arguments go in field order. The column and row hold the piece's anchor, not the cell's own
// place: both key cells below carry (1, 0), and after the key moves two rows down its lower cell
// reads row 2.
SlidingCell Cell(i16 column, i16 row, i16 tile, u16 shape, i16 piece, u16 flags = 0) {
    return {column, row, tile, shape, piece, flags};
}

// Shape 0: two cells down, sliding vertically (the key); shape 1: one cell,
// sliding horizontally; shape 2: one cell that never moves.
// Start: the key on column 1, rows 0 and 1; a horizontal crate at (0, 3); a
// fixed block at (3, 0). Goals: column 1, rows 1 and 2; the key leaves by the
// last row. Help: the crate fixed at (1, 3), so the key's one way is the
// move down that solves it.
SlidingRecordPart Record() {
    SlidingRecordPart r;
    r.m_nPictureColumns = 4;
    r.m_nPictureRows = 4;
    // 4 x 4 picture cells, which the tile UVs divide into quarters.
    r.m_aPictureCells.assign(16, 1);
    // Each shape is a list of item triples plus its axis; axis 0 gives the fixed block no
    // direction at all.
    r.m_aShapes = {{{{0, 0, 0}, {0, 1, 0}}, SLIDING_AXIS_VERTICAL},
                   {{{0, 0, 0}}, SLIDING_AXIS_HORIZONTAL},
                   {{{0, 0, 0}}, 0}};
    r.m_nColumns = 4;
    r.m_nRows = 4;
    // Cells are row-major with 4 columns, so index = row * 4 + column: (1, 1) is 5 and (0, 3) is
    // 12.
    std::vector<SlidingCell> layout(16);
    layout[1] = Cell(1, 0, 1, 0, 0, SLIDING_FLAG_KEY);
    layout[5] = Cell(1, 0, 5, 0, 0, SLIDING_FLAG_KEY | SLIDING_FLAG_GOAL);
    // Cell 9 is empty but a goal: the key has to cover both 5 and 9 to win.
    layout[9].m_nFlags = SLIDING_FLAG_GOAL;
    layout[12] = Cell(0, 3, 12, 1, 1);
    layout[3] = Cell(3, 0, 3, 2, 2);
    r.m_aStartLayout = layout;
    r.m_nStartExit = SLIDING_EXIT_LAST_ROW;
    // The help layout drops the crate and puts a fixed piece at (1, 3), so a key moving two rows
    // down would run into it and only the winning one-row move is left.
    layout[12] = SlidingCell{};
    layout[13] = Cell(1, 3, 13, 2, 1);
    r.m_aHelpLayout = layout;
    r.m_nHelpExit = SLIDING_EXIT_LAST_ROW;
    // The tests expect this 3 to be the one request sent to the world when the level ends.
    r.m_nNextLevel = 3;
    r.m_nMoveSound = kMoveSound;
    r.m_nSolvedSound = kSolvedSound;
    // With the fixture's starting hint count of 1, a rewarded solve shows as a count of 3.
    r.m_nHintReward = 2;
    return r;
}

struct SlidingFixture : LevelFixture {
    static constexpr u32 kSounds = 3;
    using Sound = audiotest::CCountingSound;
    // The level itself is owned by world.m_ppLevels; this pointer only borrows it.
    ScreenLayeredLevelSliding* game = nullptr;
    menustest::CIdleAudioEngine audio{ctx};
    CSoundsManager sounds{ctx};
    // Each counting sound records how often it was played, which MovePlays and SolvedPlays read
    // back.
    Sound played[kSounds] = {Sound(ctx), Sound(ctx), Sound(ctx)};

    explicit SlidingFixture(const SlidingRecordPart& record = Record()) {
        // The frame quad's UVs are its screen positions divided by this 1024 x 768 background.
        data->m_fBackgroundObjectWidth = 1024.0f;
        data->m_fBackgroundObjectHeight = 768.0f;
        // Object 1's bounds, (100, 100) to (300, 300), are the board; m_nBoardObject below points
        // at it and the cell size comes out as 200 / 4 = 50.
        const std::vector<ScreenLayeredObject> objects = {Object(0, 0),
                                                          Object(0, 0, {kLeft, kTop, kLeft + 4 * kCell, kTop + 4 * kCell})};
        LevelPart level;
        level.m_aRecords.resize(1);
        SlidingPart part;
        part.m_nBoardObject = 1;
        part.m_aRecords = {record};
        // Passing the current level count as the index makes m_nIndex match the slot the level is
        // pushed into, and m_nCurrentLevel is later set from it.
        auto made = std::make_unique<ScreenLayeredLevelSliding>(ctx, static_cast<u32>(world.m_ppLevels.size()));
        game = made.get();
        world.m_ppLevels.push_back(std::move(made));
        EXPECT_EQ(game->Init(), ERR_OK);
        // The stream is the level block followed by the sliding block, so ReadReleaseData must run
        // after Init and sees both in that order.
        ReadStream in(leveltest::LevelBytes(objects, level) + vasktest::StreamBytes([&](CStream* s) {
                          return Succeeded(WriteSlidingPart(s, 1, 2, part));
                      }));
        EXPECT_EQ(game->ReadReleaseData(&in.stream), ERR_OK);
        // The record has to be chosen before ResetBoard copies its layout, and BuildBoard comes
        // last because it builds geometry from that board.
        game->m_nCurrentRecord = 0;
        game->ResetBoard(true);
        EXPECT_EQ(game->BuildBoard(), ERR_OK);
        data->m_fSolveChargeFrames = data->m_fSolveCharge = 1800.0f;
        data->m_fSkipChargeFrames = data->m_fSkipCharge = 3600.0f;
        world.m_nCurrentLevel = static_cast<i32>(game->m_nIndex);
        world.m_pHint = std::make_unique<CHint>(ctx);
        world.m_pHint->m_nCount = 1;
        // Each sound entry points at one of the fixture's counting sounds, so plays are counted
        // here and not by a real sound.
        sounds.m_pEntries = static_cast<SoundEntry*>(MemAlloc(kSounds * sizeof(SoundEntry)));
        for (u32 i = 0; i < kSounds; ++i) sounds.m_pEntries[i] = {&played[i], 1};
        sounds.m_nCount = kSounds;
        world.m_pSoundsManager = &sounds;
        world.m_pAudioEngine = &audio;
    }
    // The entries and the world's manager and engine pointers refer to members of this fixture, so
    // they are cleared before those members are destroyed.
    ~SlidingFixture() {
        for (u32 i = 0; i < kSounds; ++i) sounds.m_pEntries[i].m_pObject = nullptr;
        world.m_pSoundsManager = nullptr;
        world.m_pAudioEngine = nullptr;
        if (game) game->Release();
    }
    SlidingFixture(const SlidingFixture&) = delete;
    SlidingFixture& operator=(const SlidingFixture&) = delete;

    // Cell centres in screen units: column 1 gives 100 + 1.5 * 50 = 175.
    static f32 CentreX(u32 c) { return kLeft + (static_cast<f32>(c) + 0.5f) * kCell; }
    static f32 CentreY(u32 r) { return kTop + (static_cast<f32>(r) + 0.5f) * kCell; }
    // A press on cell (c, r), a move by (dx, dy) and the release there.
    void Drag(u32 c, u32 r, f32 dx, f32 dy) {
        game->OnMouseDown(CentreX(c), CentreY(r));
        game->OnMouseMove(CentreX(c) + dx, CentreY(r) + dy, 0.0f);
        game->OnMouseUp(CentreX(c) + dx, CentreY(r) + dy);
    }
    // For example, (1, 3) reads index 13.
    i16 PieceAt(u32 c, u32 r) const { return game->m_aBoard[r * 4 + c].m_nPiece; }
    u32 MovePlays() const { return played[kMoveSound].m_nPlays; }
    u32 SolvedPlays() const { return played[kSolvedSound].m_nPlays; }
};

TEST(SlidingRulesTest, RangesStopAtTheEdgeAndAtOtherPiecesAlongTheShapesAxes) {
    const SlidingRecordPart r = Record();
    const std::vector<SlidingCell>& board = r.m_aStartLayout;
    const struct {
        const char* label;
        u32 cell;
        SlidingRange range;
    } rows[] = {
        {"the key, vertical only", 5, {0, 0, 0, 2}},
        {"the crate, horizontal only", 12, {0, 3, 0, 0}},
        {"the fixed block", 3, {0, 0, 0, 0}},
        {"an empty cell", 0, {0, 0, 0, 0}},
        {"off the board", 16, {0, 0, 0, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const SlidingRange got = SlideRange(board, r, row.cell);
        EXPECT_EQ(got.m_nMinColumns, row.range.m_nMinColumns);
        EXPECT_EQ(got.m_nMaxColumns, row.range.m_nMaxColumns);
        EXPECT_EQ(got.m_nMinRows, row.range.m_nMinRows);
        EXPECT_EQ(got.m_nMaxRows, row.range.m_nMaxRows);
    }
    // An offset becomes cells by rounding with an exact half kept down: 25 / 50 = 0.5 gives 0, 75
    // / 50 = 1.5 gives 1, 80 / 50 = 1.6 gives 2. Negative offsets mirror this, and a huge offset
    // is capped at 64.
    for (const auto& [offset, cells] : std::vector<std::pair<f32, i32>>{
             {25.0f, 0}, {26.0f, 1}, {75.0f, 1}, {80.0f, 2}, {-26.0f, -1}, {-80.0f, -2}, {1.0e30f, 64}}) {
        EXPECT_EQ(SlidingCellsMoved(offset, kCell), cells) << offset;
    }
}

TEST(SlidingRulesTest, AMoveTakesTheKeyFlagAlongSoTheFalseWinIsNone) {
    const SlidingRecordPart r = Record();
    std::vector<SlidingCell> board = r.m_aStartLayout;
    // MovePiece takes (board, record, any cell of the piece, columns, rows); three rows down would
    // put the key's lower cell on row 4.
    EXPECT_FALSE(MovePiece(&board, r, 5, 0, 3)) << "off the board";
    EXPECT_FALSE(MovePiece(&board, r, 5, 1, 0)) << "sideways, which the key's shape does not allow";
    EXPECT_FALSE(MovePiece(&board, r, 12, 1, 1)) << "along both axes";
    EXPECT_FALSE(MovePiece(&board, r, 12, 4, 0)) << "beyond the range";
    EXPECT_FALSE(MovePiece(&board, r, 0, 0, 1)) << "an empty cell";
    // None of the rejected moves may leave a mark on the board.
    EXPECT_EQ(board, r.m_aStartLayout);
    // two rows down: row 1 is left, row 2 covered; the goal on row 1 is not
    ASSERT_TRUE(MovePiece(&board, r, 5, 0, 2));
    EXPECT_EQ(board[5].m_nTile, SLIDING_NONE);
    EXPECT_EQ(board[5].m_nFlags, SLIDING_FLAG_GOAL) << "the goal stays, the key flag goes";
    EXPECT_EQ(board[1].m_nFlags, 0);
    EXPECT_EQ(board[13].m_nRow, 2);
    // Flags travel with the cell, so 13 now also carries the goal flag that cell 5 had, and cell 9
    // gets only the key flag from cell 1.
    EXPECT_EQ(board[13].m_nFlags, SLIDING_FLAG_KEY | SLIDING_FLAG_GOAL) << "copied whole";
    // Goals are read from the start layout: cell 5 is a goal without a key flag now, so covering 9
    // and 13 is not a win.
    EXPECT_FALSE(IsSlidingSolved(board, r.m_aStartLayout));
    EXPECT_TRUE(SlidingBoardValid(board, r));
    // Moving up one from cell 9 puts the key on 5 and 9, both goals, which is the win.
    ASSERT_TRUE(MovePiece(&board, r, 9, 0, -1));
    EXPECT_TRUE(IsSlidingSolved(board, r.m_aStartLayout));
}

TEST(SlidingLevelTest, DragsFollowThePiecesAxisAndTurnIntoCells) {
    {
        SCOPED_TRACE("a vertical-only piece ignores a horizontal drag");
        SlidingFixture f;
        // Selection is kept per axis: the key is vertical only, so the horizontal slot stays -1.
        f.game->OnMouseDown(f.CentreX(1), f.CentreY(0));
        EXPECT_EQ(f.game->m_nHorizontalCell, -1);
        EXPECT_EQ(f.game->m_nVerticalCell, 1);
        // Only the locked axis takes drag distance, so a 60-unit sideways move leaves the
        // horizontal offset at 0.
        f.game->OnMouseMove(f.CentreX(1) + 60.0f, f.CentreY(0), 0.0f);
        EXPECT_EQ(f.game->m_vDrag[0], 0.0f);
        f.game->OnMouseUp(f.CentreX(1) + 60.0f, f.CentreY(0));
        EXPECT_EQ(f.game->m_aBoard, Record().m_aStartLayout);
        EXPECT_EQ(f.MovePlays(), 1u) << "a selected piece plays the move sound, moved or not";
    }
    const struct {
        const char* label;
        f32 dx;
        u32 column;
    } rows[] = {{"1.5 cells move one", 1.5f * kCell, 1}, {"1.6 cells move two", 1.6f * kCell, 2},
                {"beyond the range stops at its end", 10.0f * kCell, 3}, {"half a cell stays", 0.5f * kCell, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        SlidingFixture f;
        f.Drag(0, 3, row.dx, 0.0f);
        EXPECT_EQ(f.PieceAt(row.column, 3), 1);
        // The landed cell's anchor column is rewritten to the new column.
        EXPECT_EQ(f.game->m_aBoard[12 + row.column].m_nColumn, static_cast<i16>(row.column));
        EXPECT_EQ(f.game->m_nHorizontalCell, -1) << "the release clears the selection";
    }
    {
        SCOPED_TRACE("the first move locks the axis");
        SlidingFixture f;
        f.game->OnMouseDown(f.CentreX(1), f.CentreY(0));
        f.game->OnMouseMove(f.CentreX(1), f.CentreY(0) + 30.0f, 0.0f);
        f.game->OnMouseMove(f.CentreX(1), f.CentreY(0) + 200.0f, 0.0f);
        // The first move, 30 down, sets the axis; the later 200 is clamped to the key's range of 2
        // cells, 100 units.
        EXPECT_FLOAT_EQ(f.game->m_vDrag[1], 2 * kCell) << "clamped to the range";
    }
}

TEST(SlidingLevelTest, APressOnAnEmptyCellSelectsNothingAndItsReleaseIsSilent) {
    SlidingFixture f;
    // Cell (2, 2) is empty, so there is no selection and no sound.
    f.Drag(2, 2, 80.0f, 0.0f);
    EXPECT_EQ(f.game->m_nHorizontalCell, -1);
    EXPECT_EQ(f.game->m_aBoard, Record().m_aStartLayout);
    EXPECT_EQ(f.MovePlays(), 0u);
    // the fixed block has no range either way
    f.Drag(3, 0, -80.0f, 0.0f);
    EXPECT_EQ(f.MovePlays(), 0u);
}

TEST(SlidingLevelTest, ASolveByPlayRewardsAndTheHelpLayoutsDoesNot) {
    {
        SCOPED_TRACE("two rows down is the false win: not solved");
        SlidingFixture f;
        // Two cells down takes the key to rows 2 and 3, the position that is not a win.
        f.Drag(1, 0, 0.0f, 2.0f * kCell);
        EXPECT_EQ(f.PieceAt(1, 3), 0);
        EXPECT_EQ(f.game->m_bSolved, 0);
        // Up one from the key's lower cell gives rows 1 and 2: solved, the hint reward of 2 added
        // to 1, and the solved sound played once.
        f.Drag(1, 3, 0.0f, -kCell);
        EXPECT_EQ(f.game->m_bSolved, 1);
        EXPECT_EQ(f.world.m_pHint->m_nCount, 3u);
        EXPECT_EQ(f.SolvedPlays(), 1u);
        f.Drag(1, 2, 0.0f, -kCell);
        EXPECT_EQ(f.PieceAt(1, 2), 0) << "a solved board takes no more drags";
    }
    {
        SCOPED_TRACE("the solve button's help layout");
        SlidingFixture f;
        // The button has to be marked available before PressButton accepts it.
        f.game->m_abButtons[GAME_BUTTON_SOLVE] = 1;
        EXPECT_EQ(f.game->PressButton(GAME_BUTTON_SOLVE), ERR_OK);
        EXPECT_EQ(f.game->m_bHelpLayout, 1);
        EXPECT_EQ(f.game->m_abButtons[GAME_BUTTON_SOLVE], 0);
        EXPECT_EQ(f.game->m_abButtons[GAME_BUTTON_SOLVE_CHARGING], 0);
        // Both the solve button and its charging state are cleared, and the board becomes the help
        // layout.
        EXPECT_EQ(f.game->m_aBoard, Record().m_aHelpLayout);
        f.Drag(1, 0, 0.0f, kCell);
        EXPECT_EQ(f.game->m_bSolved, 1);
        // A solve on the help layout plays the solved sound but gives no reward.
        EXPECT_EQ(f.world.m_pHint->m_nCount, 1u) << "no reward";
        EXPECT_EQ(f.SolvedPlays(), 1u);
    }
}

TEST(SlidingLevelTest, ButtonsRestartAndSkip) {
    SlidingFixture f;
    f.Drag(0, 3, 2.0f * kCell, 0.0f);
    f.game->m_abButtons[GAME_BUTTON_SKIP] = 1;
    EXPECT_EQ(f.game->PressButton(GAME_BUTTON_REDEAL), ERR_OK);
    // The redeal restores the start layout and undoes the crate's move.
    EXPECT_EQ(f.game->m_aBoard, Record().m_aStartLayout);
    EXPECT_EQ(f.game->m_abButtons[GAME_BUTTON_SKIP], 1) << "the charges' buttons stay";
    EXPECT_EQ(f.game->PressButton(GAME_BUTTON_SKIP), ERR_OK);
    EXPECT_EQ(f.game->m_bSolveRequest, 1);
    // A button the level does not handle fails.
    EXPECT_EQ(f.game->PressButton(GAME_BUTTON_UNUSED), ERR_FAIL);
    EXPECT_EQ(f.MovePlays(), 3u);
    // A skip gives no reward either.
    EXPECT_EQ(f.world.m_pHint->m_nCount, 1u);
}

TEST(SlidingLevelTest, TheKeyGlidesOutForTwentyFramesThenTheEndPanelThenTheLevelMovesOn) {
    SlidingFixture f;
    f.world.m_nGameState = GameState::GAME_STATE_PLAYING;
    f.Drag(1, 0, 0.0f, kCell);
    ASSERT_EQ(f.game->m_bSolved, 1);
    u32 frames = 0;
    // The cap of 100 frames ends the loop even if the request never comes.
    while (!f.game->m_bSolveRequest && frames < 100) {
        f.game->UpdateLevelEnd();
        ++frames;
    }
    EXPECT_EQ(frames, 20u) << "20 frames of glide";
    EXPECT_EQ(f.world.m_nPendingGameState, GameState::GAME_STATE_LEVEL_END_PANEL);
    // The first pass has the end panel pending and the second has it current; the level sends no
    // request in either.
    for (const GameState panel : {GameState::GAME_STATE_NONE, GameState::GAME_STATE_LEVEL_END_PANEL}) {
        // pending, then current: the level waits for the player
        f.world.m_nGameState = panel == GameState::GAME_STATE_NONE ? GameState::GAME_STATE_PLAYING : panel;
        f.world.m_nPendingGameState = panel == GameState::GAME_STATE_NONE ? GameState::GAME_STATE_LEVEL_END_PANEL
                                                                          : GameState::GAME_STATE_NONE;
        f.game->UpdateLevelEnd();
        EXPECT_TRUE(f.world.requests.empty());
    }
    // Once play is current again, the next level, 3, is requested.
    f.world.m_nGameState = GameState::GAME_STATE_PLAYING;
    f.game->UpdateLevelEnd();
    EXPECT_EQ(f.world.requests, (std::vector<i32>{3})) << "back in play, the request leaves";

    SlidingFixture skipped;
    skipped.world.m_nGameState = GameState::GAME_STATE_PLAYING;
    // A skip sets the request at once, with no glide: the very next update sends it, shows no end
    // panel, gives no reward and plays no solved sound.
    skipped.world.SkipPuzzle();
    EXPECT_EQ(skipped.game->m_bSolveRequest, 1);
    EXPECT_EQ(skipped.game->UpdateLevelEnd(), ERR_OK);
    EXPECT_EQ(skipped.world.requests, (std::vector<i32>{3}));
    EXPECT_NE(skipped.world.m_nPendingGameState, GameState::GAME_STATE_LEVEL_END_PANEL) << "a skip has no end panel";
    EXPECT_EQ(skipped.world.m_pHint->m_nCount, 1u);
    EXPECT_EQ(skipped.SolvedPlays(), 0u);
}

TEST(SlidingLevelTest, TheEndPanelSaysTheWayIsClearAboveTheBoard) {
    SlidingFixture f;
    f.Drag(1, 0, 0.0f, kCell);
    // The request is set by hand so the end panel has something to draw.
    f.game->m_bSolveRequest = 1;
    const auto drawn = leveltest::DrawnEndPanelTexts(
        f.world, *f.game, ScreenLayeredLevelSliding::GetHelpPageEntry(SLIDING_HELP_SOLVED_PAGE),
        u"Well done!|The way is clear.");
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].first, u"Well done!");
    EXPECT_EQ(drawn[1].first, u"The way is clear.");
    // Line heights are fractions of the 768 background: 0.15 gives 115.2 and 0.5 gives 384.
    EXPECT_FLOAT_EQ(drawn[0].second, 0.15f * 768.0f);
    EXPECT_FLOAT_EQ(drawn[1].second, 0.5f * 768.0f);
}

TEST(SlidingLevelTest, ProgressKeepsTheBoardAndARequestOnlyWithASolvedBoard) {
    std::string unsolved;
    std::string solved;
    {
        SlidingFixture f;
        f.Drag(0, 3, 2.0f * kCell, 0.0f);
        // A request with a board that is not solved is what a skip looks like; the charge of 12
        // checks that charges are saved too.
        f.game->m_bSolveRequest = 1;  // the skip of an unsolved board
        f.data->m_fSolveCharge = 12.0f;
        unsolved = vasktest::StreamBytes([&](CStream* s) { return Succeeded(f.game->SaveProgress(s)); });
        f.game->m_bSolveRequest = 0;
        f.Drag(1, 0, 0.0f, kCell);
        f.game->m_bSolveRequest = 1;
        solved = vasktest::StreamBytes([&](CStream* s) { return Succeeded(f.game->SaveProgress(s)); });
    }
    {
        SlidingFixture f;
        ReadStream in(unsolved);
        ASSERT_EQ(f.game->LoadProgress(&in.stream, 0), ERR_OK);
        EXPECT_EQ(f.PieceAt(2, 3), 1);
        // With an unsolved board the loaded request is dropped, so no update sends anything.
        EXPECT_EQ(f.game->m_bSolveRequest, 0);
        EXPECT_EQ(f.data->m_fSolveCharge, 12.0f);
        f.game->UpdateLevelEnd();
        EXPECT_TRUE(f.world.requests.empty());
    }
    {
        SCOPED_TRACE("a solved board with its request leaves on the first play frame");
        SlidingFixture f;
        ReadStream in(solved);
        ASSERT_EQ(f.game->LoadProgress(&in.stream, 0), ERR_OK);
        EXPECT_EQ(f.game->m_bSolved, 1);
        f.game->UpdateLevelEnd();
        // No glide frames pass here: the request leaves on the first update.
        EXPECT_EQ(f.world.requests, (std::vector<i32>{3}));
    }
    {
        SlidingFixture f;
        // Giving shape 1 a second item makes the saved crate no longer fit its shape, so the load
        // is refused. The record is changed in place through CurrentSlidingRecord.
        f.game->CurrentSlidingRecord()->m_part.m_aShapes[1].m_aItems.push_back({1, 0, 0});
        ReadStream in(unsolved);
        EXPECT_EQ(f.game->LoadProgress(&in.stream, 0), ERR_FAIL) << "the crate no longer fits its shape";
        // Cutting 3 bytes from the end of the saved block also fails the load.
        ReadStream cut(unsolved.substr(0, unsolved.size() - 3));
        EXPECT_EQ(f.game->LoadProgress(&cut.stream, 0), ERR_FAIL);
    }
}

TEST(SlidingLevelTest, BoardGeometryIsWrittenInsideALock) {
    SlidingFixture f;
    // The cell size and board origin come from the board object's bounds: 200 / 4 = 50 and a left
    // edge of 100.
    EXPECT_FLOAT_EQ(f.game->m_fCellWidth, kCell);
    EXPECT_FLOAT_EQ(f.game->m_fCellHeight, kCell);
    EXPECT_FLOAT_EQ(f.game->m_fBoardLeft, kLeft);
    C3DObject* tiles = f.game->m_pPieceObject;
    C3DObject* frame = f.game->m_pFrameObject;
    // The tile object has one subset for each of the 16 cells, the frame only one.
    ASSERT_EQ(tiles->m_nSubsetCount, 16u);
    ASSERT_EQ(frame->m_nSubsetCount, 1u);
    // The memory renderer allows vertex access only inside a lock.
    tiles->Lock();
    frame->Lock();
    // Tile 6: picture column 2, row 1.
    const f32 corners[4][4] = {{-25, -25, 0.5f, 0.25f}, {25, -25, 0.75f, 0.25f}, {-25, 25, 0.5f, 0.5f},
                               {25, 25, 0.75f, 0.5f}};
    for (u32 k = 0; k < 4; ++k) {
        f32 p[3];
        f32 uv[2];
        tiles->GetVertexPosition(p, 24 + k);
        tiles->GetVertexUV0(uv, 24 + k);
        EXPECT_FLOAT_EQ(p[0], corners[k][0]) << k;
        EXPECT_FLOAT_EQ(p[1], corners[k][1]) << k;
        EXPECT_FLOAT_EQ(uv[0], corners[k][2]) << k;
        EXPECT_FLOAT_EQ(uv[1], corners[k][3]) << k;
    }
    // 64 indices, 4 for each of the 16 tiles, each set reading 0 to 3, so every tile's indices
    // count from the start of its own subset.
    for (u32 k = 0; k < 64; ++k) EXPECT_EQ(tiles->GetIndex(k), k % 4) << k;
    // The frame covers the board rectangle, and each UV is the position divided by the background
    // size: 300 / 1024 and 300 / 768 at the far corner.
    const f32 quad[4][4] = {{100, 100, 100 / 1024.0f, 100 / 768.0f},
                            {300, 100, 300 / 1024.0f, 100 / 768.0f},
                            {100, 300, 100 / 1024.0f, 300 / 768.0f},
                            {300, 300, 300 / 1024.0f, 300 / 768.0f}};
    for (u32 k = 0; k < 4; ++k) {
        f32 p[3];
        f32 uv[2];
        frame->GetVertexPosition(p, k);
        frame->GetVertexUV0(uv, k);
        EXPECT_FLOAT_EQ(p[0], quad[k][0]) << k;
        EXPECT_FLOAT_EQ(p[1], quad[k][1]) << k;
        EXPECT_FLOAT_EQ(uv[0], quad[k][2]) << k;
        EXPECT_FLOAT_EQ(uv[1], quad[k][3]) << k;
    }
    // Unlocked in the reverse order of the locks.
    frame->Unlock(0);
    tiles->Unlock(0);
}

TEST(SlidingLevelTest, RecordAnswersAndHelpPages) {
    SlidingFixture f;
    EXPECT_TRUE(f.game->GetRecordFlag4());
    EXPECT_TRUE(f.game->GetRecordFlag12());
    EXPECT_TRUE(f.game->GetRecordFlag15());
    EXPECT_TRUE(f.game->GetRecordFlag14Ex());
    EXPECT_TRUE(f.game->IsPausedOrFlag14());
    EXPECT_FALSE(f.game->GetRecordFlag14());
    EXPECT_TRUE(f.game->IsWaiting());
    EXPECT_FALSE(f.game->IsHintEnabled());
    EXPECT_EQ(f.game->GetHelpKind(), 7u);
    // The pages run from 32 to 36; page 33 is skipped, and each page's entry is the page plus 3,
    // so page 32 gives 35.
    EXPECT_EQ(f.game->GetFirstHelpPage(), 32u);
    EXPECT_EQ(f.game->GetLastHelpPage(), 36u);
    for (u32 page = 32; page <= 36; ++page) {
        EXPECT_EQ(f.game->IsHelpPageSkipped(page), page == 33) << page;
        EXPECT_EQ(ScreenLayeredLevelSliding::GetHelpPageEntry(page), page + 3) << page;
    }
}

// The data tools replay drags through SlidingStraightDrag: it moves as the
// level's own press, move and release do.
TEST(SlidingLevelTest, AStraightDragOfTheRulesMovesAsTheLevelDoes) {
    const struct {
        u32 column, row;
        f32 dx, dy;
    } drags[] = {{1, 0, 60.0f, 0.0f},  {1, 0, 10.0f, 2.0f * kCell}, {1, 1, 0.0f, 1.6f * kCell}, {0, 3, 1.5f * kCell, 5.0f},
                 {0, 3, 1.6f * kCell, 0.0f}, {0, 3, 9.0f * kCell, -1.0f}, {0, 3, 5.0f, -60.0f}, {3, 0, -80.0f, 0.0f},
                 {2, 2, 80.0f, 0.0f}};
    for (const auto& d : drags) {
        SCOPED_TRACE(std::to_string(d.column) + ", " + std::to_string(d.row) + " by " + std::to_string(d.dx) + ", " +
                     std::to_string(d.dy));
        SlidingFixture f;
        std::vector<SlidingCell> replay = f.game->m_aBoard;
        const SlidingRecordPart& record = f.game->CurrentSlidingRecord()->m_part;
        const u32 cell = d.row * 4 + d.column;
        // The rules' result is applied to a copy with MovePiece only when it is not zero; the
        // level's own drag must then leave the same board.
        const SlidingDragCells cells = SlidingStraightDrag(replay, record, cell, d.dx, d.dy, kCell, kCell);
        if (cells.m_nColumns != 0 || cells.m_nRows != 0) {
            EXPECT_TRUE(MovePiece(&replay, record, cell, cells.m_nColumns, cells.m_nRows));
        }
        f.Drag(d.column, d.row, d.dx, d.dy);
        EXPECT_EQ(f.game->m_aBoard, replay);
    }
}

TEST(SlidingLevelTest, TheFirstHelpPageShowsTheRewardSentenceOnlyWithAReward) {
    SlidingFixture f;
    const std::vector<std::u16string> drawn = leveltest::DrawnRewardPages(
        f.world, *f.game, SLIDING_HELP_FIRST_PAGE, ScreenLayeredLevelSliding::GetHelpPageEntry(SLIDING_HELP_FIRST_PAGE),
        u"Slide the crates along their way until the golden crate reaches the way out.|"
        u"Clearing it gives you %d hints (you have %d).",
        [&f](u16 reward) { f.game->CurrentSlidingRecord()->m_part.m_nHintReward = reward; });
    EXPECT_EQ(drawn, (std::vector<std::u16string>{
                         u"Slide the crates along their way until the golden crate reaches the way out.\n"
                         u"Clearing it gives you 2 hints (you have 4).",
                         u"Slide the crates along their way until the golden crate reaches the way out."}));
}

TEST(SlidingLevelTest, EveryStateDraws) {
    // The memory renderer fails the test on any vertex access outside a lock.
    const struct {
        const char* label;
        std::function<void(SlidingFixture&)> set;
    } rows[] = {
        {"at rest", [](SlidingFixture&) {}},
        {"a piece held", [](SlidingFixture& f) {
             f.game->m_nVerticalCell = 1;
             f.game->m_vDrag[1] = 20.0f;
         }},
        {"gliding out", [](SlidingFixture& f) {
             f.Drag(1, 0, 0.0f, kCell);
             // Solved, then halfway through the glide out.
             f.game->m_fProgress = 0.5f;
         }},
        {"the request set", [](SlidingFixture& f) { f.game->m_bSolveRequest = 1; }},
        {"choosing an exit", [](SlidingFixture& f) { f.game->m_nLevelState = LEVEL_STATE_CHOOSE_EXIT; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        SlidingFixture f;
        row.set(f);
        f.game->Draw();
        f.game->DrawEndPanel();
        // Every help page is shown and drawn in each state.
        for (u32 page = SLIDING_HELP_FIRST_PAGE; page <= SLIDING_HELP_LAST_PAGE; ++page) {
            f.data->m_nHelpPage = page;
            f.game->ShowHelpPage();
            f.game->DrawHelpPage();
        }
    }
}

TEST(SlidingLevelTest, ItsSavedBlocksReadBackThroughTheFormatLibrary) {
    SlidingFixture f;
    // The record is copied so the progress reader checks against the same record the level saved
    // with.
    const SlidingRecordPart record = f.game->CurrentSlidingRecord()->m_part;
    const auto noState = [](CStream*) { return true; };
    EXPECT_TRUE(leveltest::BlocksReadBack(*f.game, noState, [&](CStream* s) {
        SlidingProgress progress;
        return Succeeded(ReadSlidingProgress(s, record, &progress));
    }));
}

}  // namespace levelslidingtest
