// The match-three level with a memory renderer and no menus: drags and their
// cell counts, selections and swaps, the points that count as their texts
// fade, the stuck board dealt again, the charges, the way on from a won
// record, the board geometry, the progress block and the help pages.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GridFont.h"
#include "Kestrune/game/GameState.h"
#include "Kestrune/levels/match3/ScreenLayeredLevelMatch3.h"
#include "Kestrune/overlay/Hint.h"
#include "Kestrune/overlay/Particules.h"
#include "Kestrune/overlay/PopupText.h"
#include "LevelTestKit.h"
#include "TestSupport.h"
#include "Vask3D/3DObject.h"
#include "Vask3D_ToolBox/Particule.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/UtilsString.h"

namespace levelmatch3test {

using leveltest::LevelFixture;
using leveltest::ReadStream;
using overlaytest::Object;

// The board rectangle: 4 x 4 cells of 50 x 50 from (100, 100).
constexpr f32 kLeft = 100.0f;
constexpr f32 kTop = 100.0f;
constexpr f32 kCell = 50.0f;

// The 2 x 2 atlas gives four tile pictures, kinds 0 to 3. A hint delay of 1e9 keeps the hint
// marker away unless a test lowers it. At 10 points per cell, the goal of 30 equals one run of
// three.
Match3RecordPart Record(u8 columns, u8 rows, u8 flags) {
    Match3RecordPart r;
    r.m_nAtlasColumns = 2;
    r.m_nAtlasRows = 2;
    r.m_nColumns = columns;
    r.m_nRows = rows;
    r.m_nKindCount = 4;
    r.m_nFirstKind = 0;
    r.m_nModeFlags = flags;
    r.m_nSelectedColor = 0xFF808080u;
    r.m_fHintDelay = 1.0e9f;
    r.m_nPointsPerCell = 10;
    r.m_nGoal = 30;
    r.m_fPopupSeconds = 1.0f;
    r.m_nHintReward = 2;
    return r;
}

// Textures keep their source's name: the particles' sheets need no pictures.
class CNamedTextureRenderer : public toolboxtest::CRecordingRenderer {
public:
    using toolboxtest::CRecordingRenderer::CRecordingRenderer;

protected:
    // Named textures let the particle sheets load without any image data being read.
    C3DTexture* NewTexture() override { return new (std::nothrow) memrender::CNamedTexture(m_pContext, nullptr); }
};

struct Match3Fixture : LevelFixture {
    ScreenLayeredLevelMatch3* game = nullptr;

    // The board rectangle is always 4 x 4 cells of 50 from (100, 100), whatever size the record
    // has. The steps run in the same order as the level's own loading: Init, read the release
    // data, pick record 0, build the model, deal.
    explicit Match3Fixture(const Match3RecordPart& record = Record(4, 4, MATCH3_MODE_SWAP),
                           bool namedTextures = false) {
        // The renderer is swapped before anything creates textures, so every texture made later is
        // a named one.
        if (namedTextures) {
            delete world.m_p3DEngine;
            world.m_p3DEngine = new CNamedTextureRenderer(ctx);
        }
        data->m_fBackgroundObjectWidth = 1024.0f;
        data->m_fBackgroundObjectHeight = 768.0f;
        const std::vector<ScreenLayeredObject> objects = {
            Object(0, 0, {kLeft, kTop, kLeft + 4 * kCell, kTop + 4 * kCell}), Object(0, 0)};
        LevelPart level;
        level.m_aRecords.resize(1);
        Match3Part part;
        part.m_nBoardObject = 0;
        part.m_nFrameObject = 1;
        part.m_fCounterX = 500.0f;
        part.m_fCounterY = 40.0f;
        part.m_aRecords = {record};
        auto made = std::make_unique<ScreenLayeredLevelMatch3>(ctx, static_cast<u32>(world.m_ppLevels.size()));
        game = made.get();
        world.m_ppLevels.push_back(std::move(made));
        EXPECT_EQ(game->Init(), ERR_OK);
        ReadStream in(leveltest::LevelBytes(objects, level) + vasktest::StreamBytes([&](CStream* s) {
                          return Succeeded(WriteMatch3Part(s, 1, 2, part));
                      }));
        EXPECT_EQ(game->ReadReleaseData(&in.stream), ERR_OK);
        game->m_nCurrentRecord = 0;
        EXPECT_EQ(game->BuildBoardModel(), ERR_OK);
        game->DealBoard(true);
        // Both charges start full and count down by the frame ratio on each Update. When a charge
        // reaches zero, its button becomes ready.
        data->m_fSolveChargeFrames = data->m_fSolveCharge = 1800.0f;
        data->m_fSkipChargeFrames = data->m_fSkipCharge = 3600.0f;
        world.m_nCurrentLevel = static_cast<i32>(game->m_nIndex);
    }
    ~Match3Fixture() {
        if (game) game->Release();
    }
    Match3Fixture(const Match3Fixture&) = delete;
    Match3Fixture& operator=(const Match3Fixture&) = delete;

    // Rows of letters, A the kind 0, all at rest and idle.
    void SetBoard(const std::vector<std::string>& rows) {
        // Each letter becomes one cell ('A' → kind 0, 'B' → 1, and so on), row by row, with no
        // fall offset and not movable. The level state is reset to the record's start so input is
        // accepted.
        game->m_aCells.clear();
        for (const std::string& row : rows) {
            for (char k : row) game->m_aCells.push_back({0.0f, static_cast<u16>(k - 'A'), MATCH3_CELL_AT_REST, 0});
        }
        game->m_nAnimState = MATCH3_ANIM_IDLE;
        game->m_nLevelState = LEVEL_STATE_RECORD_START;
    }
    std::string Row(u32 r) const {
        std::string s;
        const u32 columns = game->CurrentMatch3Record()->m_part.m_nColumns;
        // Index = row × columns + column, using the current record's width.
        for (u32 c = 0; c < columns; ++c) s += static_cast<char>('A' + game->m_aCells[r * columns + c].m_nKind);
        return s;
    }
    static f32 CentreX(u32 c) { return kLeft + (static_cast<f32>(c) + 0.5f) * kCell; }
    static f32 CentreY(u32 r) { return kTop + (static_cast<f32>(r) + 0.5f) * kCell; }
    Result Click(u32 c, u32 r) { return game->OnMouseClick(CentreX(c), CentreY(r)); }
    // A drag along row r from its cell c by dx.
    void DragRow(u32 c, u32 r, f32 dx) {
        game->OnMouseDown(CentreX(c), CentreY(r));
        game->OnMouseMove(CentreX(c) + dx, CentreY(r), 0.0f);
        game->OnMouseUp(CentreX(c) + dx, CentreY(r));
    }
};

// Turning row 1 one cell to the right lines up three A in column 1; two cells make nothing.
const std::vector<std::string> kTurnBoard = {"BACB", "ABAC", "CABC", "BCAB"};
// Swapping (1, 0) with (1, 1) lines up row 0; swapping (0, 0) with (0, 1) makes nothing.
const std::vector<std::string> kSwapBoard = {"ABAC", "CACB", "BCBA", "CBAC"};

// A drag counts a cell once it passes half of that cell, with the sign kept. For example, 25.5 →
// 1, exactly 75 → 1, and 75.5 → 2. Huge offsets are capped at 256, and NaN or a zero cell size
// gives 0.
TEST(Match3LevelTest, DragOffsetsGiveCellCounts) {
    const struct {
        f32 offset;
        i32 cells;
    } rows[] = {
        {0.0f, 0},     {25.0f, 0},    {-25.0f, 0},  {25.5f, 1},   {-25.5f, -1}, {75.0f, 1},
        {75.5f, 2},    {125.5f, 3},   {-75.5f, -2}, {1.0e30f, 256}, {NAN, 0},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ScreenLayeredLevelMatch3::DragCells(row.offset, kCell), row.cells) << row.offset;
    }
    EXPECT_EQ(ScreenLayeredLevelMatch3::DragCells(100.0f, 0.0f), 0) << "no cell size, no move";
}

// Row 1 of kTurnBoard is dragged by dx. At 26 the row turns one cell and completes a run: the
// cells vanish, one score popup appears, and the offset resets. At 80 the row turns two cells and
// makes no run, so it snaps back from the 80 offset, with line A set to no line and line B set to
// row 1. In one-cell mode, 80 is held to one cell. A record that also has swap mode starts in swap
// mode, so the drag is ignored.
TEST(Match3LevelTest, ARowDragTurnsOnlyWhenItMakesARun) {
    const struct {
        const char* label;
        u8 flags;
        f32 dx;
        u32 anim;
        const char* row1;
        f32 offset;
    } rows[] = {
        {"half a cell moves nothing", MATCH3_MODE_ROTATE, 25.0f, MATCH3_ANIM_IDLE, "ABAC", 0.0f},
        {"just over half turns one cell", MATCH3_MODE_ROTATE, 26.0f, MATCH3_ANIM_VANISHING, "CABA", 0.0f},
        {"two cells make no run: snap back", MATCH3_MODE_ROTATE, 80.0f, MATCH3_ANIM_SNAP_BACK, "ABAC", 80.0f},
        {"one-cell moves hold the drag within a cell", MATCH3_MODE_ROTATE | MATCH3_MODE_ONE_CELL, 80.0f,
         MATCH3_ANIM_VANISHING, "CABA", 0.0f},
        {"swap mode selected: no drag", MATCH3_MODE_ROTATE | MATCH3_MODE_SWAP, 26.0f, MATCH3_ANIM_IDLE, "ABAC", 0.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        Match3Fixture f(Record(4, 4, row.flags));
        f.SetBoard(kTurnBoard);
        f.DragRow(1, 1, row.dx);
        EXPECT_EQ(f.game->m_nAnimState, row.anim);
        EXPECT_EQ(f.Row(1), row.row1);
        EXPECT_FLOAT_EQ(f.game->m_fAnimOffset, row.offset);
        if (row.anim == MATCH3_ANIM_SNAP_BACK) {
            EXPECT_EQ(f.game->m_nAnimA, MATCH3_NO_LINE);
            EXPECT_EQ(f.game->m_nAnimB, 1u);
        }
        // The drag's row and column go back to −1 once the mouse is released, in every case.
        EXPECT_EQ(f.game->m_nDragColumn, -1);
        EXPECT_EQ(f.game->m_nDragRow, -1);
        EXPECT_EQ(f.game->m_aPopups.size(), row.anim == MATCH3_ANIM_VANISHING ? 1u : 0u);
    }
}

TEST(Match3LevelTest, ClicksSelectAndSwapNeighbours) {
    Match3Fixture f;
    f.SetBoard(kSwapBoard);
    EXPECT_EQ(f.game->m_abButtons[GAME_BUTTON_SWAP], 1);
    // Cells are numbered row × 4 + column, so (1, 0) is cell 1 and (3, 3) is cell 15. Selecting
    // returns ERR_FAIL because nothing moved.
    EXPECT_EQ(f.Click(1, 0), ERR_FAIL);
    EXPECT_EQ(f.game->m_nSelectedCell, 1u);
    EXPECT_EQ(f.Click(1, 0), ERR_FAIL) << "the selected cell again clears it";
    EXPECT_EQ(f.game->m_nSelectedCell, MATCH3_NO_SELECTION);
    f.Click(1, 0);
    EXPECT_EQ(f.Click(3, 3), ERR_FAIL) << "not a neighbour: the selection moves";
    EXPECT_EQ(f.game->m_nSelectedCell, 15u);
    EXPECT_EQ(f.game->OnMouseClick(10.0f, 10.0f), ERR_FAIL) << "off the board";

    f.Click(1, 0);
    // A swap that makes a run changes the cells at once, making row 0 "AAAC". The swap animation
    // then blocks further clicks.
    EXPECT_EQ(f.Click(1, 1), ERR_OK);
    EXPECT_EQ(f.game->m_nAnimState, MATCH3_ANIM_SWAP);
    EXPECT_EQ(f.Row(0), "AAAC");
    EXPECT_EQ(f.game->m_nSelectedCell, MATCH3_NO_SELECTION);
    EXPECT_EQ(f.Click(0, 0), ERR_FAIL) << "no input while the swap runs";

    Match3Fixture back;
    back.SetBoard(kSwapBoard);
    back.Click(0, 0);
    // A swap that makes no run plays out and back, leaving the board unchanged. One Update with a
    // frame ratio of 14 ends it with no score popup.
    EXPECT_EQ(back.Click(0, 1), ERR_OK);
    EXPECT_EQ(back.game->m_nAnimState, MATCH3_ANIM_SWAP_BACK);
    EXPECT_EQ(back.Row(0), "ABAC") << "there and back changes nothing";
    back.ctx->m_fFrameRatio = 14.0;
    back.game->Update();
    EXPECT_EQ(back.game->m_nAnimState, MATCH3_ANIM_IDLE);
    EXPECT_TRUE(back.game->m_aPopups.empty());
}

TEST(Match3LevelTest, PointsCountWhenTheirTextFadesAndStopAtTheGoal) {
    Match3Fixture f;
    // Two popups of 20 points each. Points count only when a popup's one-second lifetime ends, and
    // the frame ratio of 31 ages both past it.
    f.game->AddScorePopup(20);
    f.game->AddScorePopup(20);
    f.game->UpdateLevelEnd();
    EXPECT_EQ(f.game->m_nScore, 0u) << "not before the text fades";
    f.ctx->m_fFrameRatio = 31.0;
    EXPECT_EQ(f.game->UpdateLevelEnd(), ERR_OK);
    // 20 + 20 = 40 is clamped to the goal of 30. The popup that reaches the goal stays for one
    // more call with its points set to 0, and is then removed.
    EXPECT_EQ(f.game->m_nScore, 30u) << "clamped to the goal";
    EXPECT_EQ(f.game->m_bGoalReached, 1) << "at the text that reaches it";
    ASSERT_EQ(f.game->m_aPopups.size(), 1u) << "that text stays for a frame";
    EXPECT_EQ(f.game->m_aPopups[0].m_nPoints, 0);
    EXPECT_EQ(f.world.objectives.size(), 0u);
    f.game->UpdateLevelEnd();
    EXPECT_TRUE(f.game->m_aPopups.empty());
    // Once the goal is reached, a record with no next level goes to the choice of exit.
    EXPECT_EQ(f.game->m_nLevelState, LEVEL_STATE_CHOOSE_EXIT) << "no next level or record";

    // A lifetime of zero or less counts the points on the very next UpdateLevelEnd, even with a
    // frame ratio of 0.
    for (const f32 seconds : {0.0f, -1.0f}) {
        SCOPED_TRACE(seconds);
        Match3Fixture g;
        g.game->CurrentMatch3Record()->m_part.m_fPopupSeconds = seconds;
        g.ctx->m_fFrameRatio = 0.0;
        g.game->AddScorePopup(10);
        g.game->UpdateLevelEnd();
        EXPECT_TRUE(g.game->m_aPopups.empty()) << "a lifetime of 0 or less counts at once";
        EXPECT_EQ(g.game->m_nScore, 10u);
    }
}

TEST(Match3LevelTest, AStuckBoardQueuesItsTextAndIsDealtAgainKeepingTheRest) {
    // Two by two never holds a run, so it never has a move.
    Match3Fixture f(Record(2, 2, MATCH3_MODE_SWAP));
    f.data->m_aTutoStringIds[MATCH3_TUTO_NO_MOVE] = 123;
    // One Update with a frame ratio of 21 finds no move: it queues the tutorial line for that case
    // and marks a new deal as pending.
    f.ctx->m_fFrameRatio = 21.0;
    f.game->Update();
    EXPECT_EQ(f.game->m_nAnimState, MATCH3_ANIM_IDLE);
    EXPECT_EQ(f.game->PeekIngameText(), 123);
    EXPECT_EQ(f.game->m_bRedealPending, 1);
    // Score, solve-button flags and charge are changed before the new deal, so the asserts below
    // show that the deal keeps them.
    f.game->m_nScore = 7;
    f.game->m_abButtons[GAME_BUTTON_SOLVE] = 1;
    f.game->m_abButtons[GAME_BUTTON_SOLVE_CHARGING] = 0;
    f.data->m_fSolveCharge = 0.0f;
    f.ctx->m_fFrameRatio = 1.0;
    f.game->Update();
    EXPECT_EQ(f.game->m_bRedealPending, 0);
    EXPECT_EQ(f.game->m_nAnimState, MATCH3_ANIM_FALLING) << "dealt again";
    EXPECT_EQ(f.game->m_nScore, 7u);
    EXPECT_EQ(f.game->m_abButtons[GAME_BUTTON_SOLVE], 1);
    EXPECT_EQ(f.game->m_abButtons[GAME_BUTTON_SOLVE_CHARGING], 0);
    // The skip charge has counted down through both Updates: 3600 − 21 − 1 = 3578.
    EXPECT_EQ(f.data->m_fSkipCharge, 3600.0f - 21.0f - 1.0f);
}

// The world's particles as the world loads them, their sheets named only
// (loose files that the named textures never read).
struct Match3ParticlesFixture : Match3Fixture {
    std::string paramsText;
    std::unique_ptr<CParameters_Static> params;

    Match3ParticlesFixture() : Match3Fixture(Record(4, 4, MATCH3_MODE_SWAP), true) {
        world.m_pParticules = std::make_unique<CParticules>(ctx);
        world.m_nResourceMode = 0x44;
        // The first four entries hold the plain sizes with layout 0. Then each size has layouts 1
        // to 4 at 4 + 4 × size + layout − 1, so size 0 fills entries 4 to 7 and size 3 fills
        // entries 16 to 19.
        ParticuleSpriteEntry table[PARTICULE_SPRITE_COUNT];
        const f32 sizes[4] = {15.0f, 20.0f, 25.0f, 100.0f};
        for (u32 i = 0; i < 4; ++i) table[i] = {sizes[i], 0};
        for (u32 size = 0; size < 4; ++size) {
            for (u32 layout = 1; layout <= 4; ++layout) table[4 + 4 * size + layout - 1] = {sizes[size], layout};
        }
        params = std::make_unique<CParameters_Static>(paramsText.data(), static_cast<u32>(paramsText.size()));
        ctx->m_pParamsGame = params.get();
        world.m_pParticules->SetKindMask(PARTICULE_KIND2 | PARTICULE_KIND4 | PARTICULE_KIND8);
        EXPECT_EQ(world.m_pParticules->Load(table, 0xE), ERR_OK);
    }
    // The particles are released first, and the context's parameter pointer is cleared before the
    // member that owns the parameters is destroyed.
    ~Match3ParticlesFixture() {
        world.m_pParticules->Release();
        ctx->m_pParamsGame = nullptr;
    }
    std::vector<CParticule*> Live() const {
        std::vector<CParticule*> live;
        CFIFOList& list = world.m_pParticules->m_Particules;
        // Walks the live-particle list from GetFirst through GetNext until it returns 0; each
        // value is a particle's address.
        for (uintptr_t v = list.GetFirst(); v != 0; v = list.GetNext()) live.push_back(reinterpret_cast<CParticule*>(v));
        return live;
    }
};

TEST(Match3LevelTest, AChargeReadiesItsButtonWithABurstBesideIt) {
    Match3ParticlesFixture f;
    EXPECT_EQ(f.game->m_abButtons[GAME_BUTTON_SOLVE_CHARGING], 1);
    // A charge of 0.5 runs out on the next Update. The button turns ready, its charging flag
    // clears and the charge stays at 0.
    f.data->m_fSolveCharge = 0.5f;
    f.game->Update();
    EXPECT_EQ(f.game->m_abButtons[GAME_BUTTON_SOLVE], 1);
    EXPECT_EQ(f.game->m_abButtons[GAME_BUTTON_SOLVE_CHARGING], 0);
    EXPECT_EQ(f.data->m_fSolveCharge, 0.0f);
    const std::vector<CParticule*> burst = f.Live();
    ASSERT_GE(burst.size(), 15u) << "the burst";
    for (const CParticule* p : burst) {
        // The sparks have moved one frame from the burst's centre beside the solve button.
        EXPECT_NEAR(p->m_vPosition[0], 0.95f * 1024.0f, 40.0f);
        EXPECT_NEAR(p->m_vPosition[1], 0.77f * 768.0f, 40.0f);
    }
}

TEST(Match3LevelTest, TheHintMarksAMovableCellAfterTheIdleTime) {
    Match3ParticlesFixture f;
    f.SetBoard(kSwapBoard);
    // Cell 6 is column 2, row 1, and it is the only cell marked movable.
    f.game->CurrentMatch3Record()->m_part.m_fHintDelay = 5.0f;
    f.game->m_aCells[6].m_bMovable = 1;
    // Five frames of idle time are not yet more than the 5-second delay; the sixth shows the
    // marker at cell 6's centre, (225, 175).
    f.ctx->m_fFrameRatio = 5.0;
    f.game->Update();
    EXPECT_EQ(f.game->m_pHintMarker, nullptr) << "not before the idle time has passed";
    f.ctx->m_fFrameRatio = 1.0;
    f.game->Update();
    ASSERT_NE(f.game->m_pHintMarker, nullptr);
    EXPECT_FLOAT_EQ(f.game->m_pHintMarker->m_vPosition[0], Match3Fixture::CentreX(2));
    EXPECT_FLOAT_EQ(f.game->m_pHintMarker->m_vPosition[1], Match3Fixture::CentreY(1));
    f.Click(1, 0);
    EXPECT_EQ(f.Click(1, 1), ERR_OK);
    EXPECT_EQ(f.game->m_pHintMarker, nullptr) << "a valid swap takes the marker away";
}

TEST(Match3LevelTest, AnEndedHintMarkerIsForgottenAndTakesNoOtherParticleWithIt) {
    Match3ParticlesFixture f;
    CParticules& particules = *f.world.m_pParticules;
    Match3RecordPart& part = f.game->CurrentMatch3Record()->m_part;
    // Shows a marker, then raises the delay back to 1e9 so no new marker appears while the test
    // ends this one.
    const auto showMarker = [&] {
        f.SetBoard(kSwapBoard);
        f.game->m_aCells[6].m_bMovable = 1;
        part.m_fHintDelay = 5.0f;
        f.ctx->m_fFrameRatio = 6.0;
        f.game->Update();
        part.m_fHintDelay = 1.0e9f;
        ASSERT_NE(f.game->m_pHintMarker, nullptr);
    };
    // The marker lives three seconds; the particles' step past them frees it.
    const auto endParticles = [&] {
        f.ctx->m_fFrameRatio = 100.0;
        particules.Update();
        f.ctx->m_fFrameRatio = 1.0;
        ASSERT_TRUE(f.Live().empty());
    };
    const f32 at[3] = {10.0f, 10.0f, 0.0f};

    showMarker();
    endParticles();
    // Another effect's particle, as like as not at the freed marker's address.
    CParticule* other = particules.SpawnKind2Ex(at, 1, 16, 0, 3.0f, 0xFFFFFFFFu, nullptr);
    ASSERT_NE(other, nullptr);
    f.game->DealBoard(false);
    EXPECT_EQ(f.game->m_pHintMarker, nullptr);
    EXPECT_EQ(f.Live(), std::vector<CParticule*>{other}) << "removing the ended marker leaves the new particle";

    showMarker();
    endParticles();
    // The second half checks that an ordinary Update also forgets a marker whose particle has
    // ended.
    f.game->Update();
    EXPECT_EQ(f.game->m_pHintMarker, nullptr) << "the level's step forgets an ended marker";
}

TEST(Match3LevelTest, AWonLevelGoesOnOnceNothingIsUnderWay) {
    const struct {
        const char* label;
        u32 playMode;
        i32 nextLevel;
        bool refuse;
        GameState pending;
        std::vector<i32> requests;
        size_t finished;
        GameState pendingAfter;
    } rows[] = {
        {"bonus play opens the bonus levels", PLAY_MODE_BONUS, 3, false, GameState::GAME_STATE_NONE, {}, 0,
         GameState::GAME_STATE_MORE_BONUS_OPEN},
        {"the next level", PLAY_MODE_STORY, 3, false, GameState::GAME_STATE_NONE, {3}, 0, GameState::GAME_STATE_NONE},
        {"a refused next level ends the game", PLAY_MODE_STORY, 3, true, GameState::GAME_STATE_NONE, {3}, 1,
         GameState::GAME_STATE_NONE},
        {"a pending end panel waits", PLAY_MODE_STORY, 3, false, GameState::GAME_STATE_LEVEL_END_PANEL, {}, 0,
         GameState::GAME_STATE_LEVEL_END_PANEL},
    };
    // With the goal reached, UpdateLevelEnd goes on: bonus play asks for no level and sets the
    // pending state that opens the bonus levels. Story play asks for level 3, and a refused
    // request adds one entry to the finished list. A pending end panel holds everything back and
    // stays pending.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        Match3Fixture f;
        f.data->m_nPlayMode = row.playMode;
        f.world.refuse = row.refuse;
        f.world.m_nPendingGameState = row.pending;
        f.game->CurrentMatch3Record()->m_part.m_nNextLevel = row.nextLevel;
        f.game->m_bGoalReached = 1;
        EXPECT_EQ(f.game->UpdateLevelEnd(), ERR_OK);
        EXPECT_EQ(f.world.requests, row.requests);
        EXPECT_EQ(f.world.finished.size(), row.finished);
        EXPECT_EQ(f.world.m_nPendingGameState, row.pendingAfter);
    }
}

TEST(Match3LevelTest, SkipWinsWithoutGoalSoundOrReward) {
    Match3Fixture f;
    f.world.m_pHint = std::make_unique<CHint>(f.ctx);
    f.world.m_pHint->m_nCount = 1;
    f.world.m_nGameState = GameState::GAME_STATE_PLAYING;
    // SkipPuzzle marks the goal reached but gives no reward, so the hint count stays at 1.
    f.world.SkipPuzzle();
    EXPECT_EQ(f.game->m_bGoalReached, 1);
    EXPECT_EQ(f.world.m_pHint->m_nCount, 1);
    // With the goal flag cleared and the score at the goal of 30, CheckGoal reaches the goal and
    // gives the reward of 2. A second call fails because the goal is already reached.
    f.game->m_bGoalReached = 0;
    f.game->m_nScore = 30;
    EXPECT_EQ(f.game->CheckGoal(), ERR_OK);
    EXPECT_EQ(f.world.m_pHint->m_nCount, 3) << "the reward comes with the goal";
    EXPECT_EQ(f.game->CheckGoal(), ERR_FAIL) << "only once";
}

TEST(Match3LevelTest, BoardGeometryIsWrittenInsideALock) {
    Match3Fixture f;
    C3DObject* cells = f.game->m_pPieceObject;
    C3DObject* frame = f.game->m_pFrameObject;
    // The cell size comes from the board rectangle divided by the record's 4 x 4 cells: 200 / 4 =
    // 50.
    EXPECT_FLOAT_EQ(f.game->m_fCellWidth, kCell);
    EXPECT_FLOAT_EQ(f.game->m_fCellHeight, kCell);
    ASSERT_EQ(cells->m_nSubsetCount, 4u);
    ASSERT_EQ(frame->m_nSubsetCount, 1u);
    cells->Lock();
    frame->Lock();
    // Picture 3: atlas column 1, row 1, the lower right quarter of the texture.
    const f32 corners[4][4] = {{-25, -25, 0.5f, 0.5f}, {25, -25, 1, 0.5f}, {-25, 25, 0.5f, 1}, {25, 25, 1, 1}};
    for (u32 k = 0; k < 4; ++k) {
        f32 p[3];
        f32 uv[2];
        cells->GetVertexPosition(p, 12 + k);
        cells->GetVertexUV0(uv, 12 + k);
        EXPECT_FLOAT_EQ(p[0], corners[k][0]) << k;
        EXPECT_FLOAT_EQ(p[1], corners[k][1]) << k;
        EXPECT_FLOAT_EQ(uv[0], corners[k][2]) << k;
        EXPECT_FLOAT_EQ(uv[1], corners[k][3]) << k;
    }
    // Each subset's indices count from its own first vertex.
    for (u32 k = 0; k < 16; ++k) EXPECT_EQ(cells->GetIndex(k), k % 4) << k;
    // The frame is a strip of 10 vertices. It alternates the screen's corners with the board's
    // corners and repeats the first pair at the end, which closes the ring around the board.
    for (u32 k = 0; k < 10; ++k) EXPECT_EQ(frame->GetIndex(k), k) << k;
    const f32 strip[10][2] = {{0, 0},     {100, 100}, {1024, 0}, {300, 100}, {1024, 768},
                              {300, 300}, {0, 768},   {100, 300}, {0, 0},     {100, 100}};
    for (u32 k = 0; k < 10; ++k) {
        f32 p[3];
        f32 uv[2];
        frame->GetVertexPosition(p, k);
        frame->GetVertexUV0(uv, k);
        EXPECT_FLOAT_EQ(p[0], strip[k][0]) << k;
        EXPECT_FLOAT_EQ(p[1], strip[k][1]) << k;
        // The frame's UVs are its screen position divided by the 1024 x 768 background.
        EXPECT_FLOAT_EQ(uv[0], strip[k][0] / 1024.0f) << k;
        EXPECT_FLOAT_EQ(uv[1], strip[k][1] / 768.0f) << k;
    }
    frame->Unlock(0);
    cells->Unlock(0);
}

TEST(Match3LevelTest, ProgressRoundTripsAndABoardBeyondTheRecordIsRefused) {
    Match3Fixture f;
    f.SetBoard(kSwapBoard);
    // Kind 3 at cell 5 is the highest kind that four kinds allow. The load below fails once only
    // three kinds are allowed.
    f.game->m_aCells[5].m_nKind = 3;
    f.game->m_nScore = 20;
    f.game->m_nSelectedCell = 6;
    f.game->m_abButtons[GAME_BUTTON_SKIP] = 1;
    f.data->m_fSolveCharge = 12.0f;
    const std::string saved = vasktest::StreamBytes([&](CStream* s) { return Succeeded(f.game->SaveProgress(s)); });
    f.game->DealBoard(true);
    f.data->m_fSolveCharge = 0.0f;
    {
        ReadStream in(saved);
        ASSERT_EQ(f.game->LoadProgress(&in.stream, 0), ERR_OK);
    }
    EXPECT_EQ(f.Row(0), "ABAC");
    EXPECT_EQ(f.game->m_aCells[5].m_nKind, 3u);
    EXPECT_EQ(f.game->m_nScore, 20u);
    EXPECT_EQ(f.game->m_nSelectedCell, 6u);
    EXPECT_EQ(f.game->m_abButtons[GAME_BUTTON_SKIP], 1);
    EXPECT_EQ(f.data->m_fSolveCharge, 12.0f);

    f.game->CurrentMatch3Record()->m_part.m_nKindCount = 3;
    ReadStream in(saved);
    EXPECT_EQ(f.game->LoadProgress(&in.stream, 0), ERR_FAIL) << "kind 3 is not one of three kinds";
    // The same save cut three bytes short also fails, with the kind count restored to four so only
    // the length is at fault.
    ReadStream cut(saved.substr(0, saved.size() - 3));
    f.game->CurrentMatch3Record()->m_part.m_nKindCount = 4;
    EXPECT_EQ(f.game->LoadProgress(&cut.stream, 0), ERR_FAIL);
}

TEST(Match3LevelTest, HelpPagesSkippedByModeAndTheirEntries) {
    const struct {
        u8 flags;
        std::vector<u32> shown;
    } rows[] = {
        {MATCH3_MODE_SWAP, {39, 42, 45, 46, 47}},
        {MATCH3_MODE_ROTATE, {39, 43, 45, 46, 47}},
        {MATCH3_MODE_ROTATE | MATCH3_MODE_ONE_CELL, {39, 44, 45, 46, 47}},
        {MATCH3_MODE_ROTATE | MATCH3_MODE_SWAP, {39, 42, 43, 45, 46, 47}},
    };
    // For each mode set, the pages from the first to the last help page that are not skipped.
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.flags));
        Match3Fixture f(Record(4, 4, row.flags));
        std::vector<u32> shown;
        for (u32 page = f.game->GetFirstHelpPage(); page <= f.game->GetLastHelpPage(); ++page) {
            if (!f.game->IsHelpPageSkipped(page)) shown.push_back(page);
        }
        EXPECT_EQ(shown, row.shown);
        EXPECT_EQ(f.game->GetHelpKind(), MATCH3_HELP_KIND);
    }
    // Each help page's entry is the page plus two, from 39 → 41 to 47 → 49.
    for (u32 page = MATCH3_HELP_FIRST_PAGE; page <= MATCH3_HELP_LAST_PAGE; ++page) {
        EXPECT_EQ(ScreenLayeredLevelMatch3::GetHelpPageEntry(page), page + 2);
    }
    EXPECT_EQ(ScreenLayeredLevelMatch3::GetHelpPageEntry(MATCH3_HELP_FIRST_PAGE), 41u);
    EXPECT_EQ(ScreenLayeredLevelMatch3::GetHelpPageEntry(MATCH3_HELP_LAST_PAGE), 49u);
}

TEST(Match3LevelTest, AnswersAndModes) {
    // With both modes, the level starts in swap mode with dragging available, so it is not
    // waiting. A rotate-only record waits.
    Match3Fixture both(Record(4, 4, MATCH3_MODE_ROTATE | MATCH3_MODE_SWAP));
    EXPECT_EQ(both.game->m_abButtons[GAME_BUTTON_SWAP], 1) << "both modes start in swap mode";
    EXPECT_EQ(both.game->m_abButtons[GAME_BUTTON_DRAG_AVAILABLE], 1);
    EXPECT_FALSE(both.game->IsWaiting());
    Match3Fixture rotate(Record(4, 4, MATCH3_MODE_ROTATE));
    EXPECT_TRUE(rotate.game->IsWaiting());
    // The rotate-only record's remaining answers as the level reports them.
    EXPECT_EQ(rotate.game->GetRecordParam(), 1u);
    EXPECT_FALSE(rotate.game->IsHintEnabled());
    EXPECT_FALSE(rotate.game->GetRecordFlag14());
    EXPECT_TRUE(rotate.game->GetRecordFlag15());
}

TEST(Match3LevelTest, EveryAnimationStateDraws) {
    // Each state's cells are drawn through the memory renderer, which fails
    // the test on any vertex access outside a lock.
    for (u32 state = MATCH3_ANIM_IDLE; state <= MATCH3_ANIM_VANISHING; ++state) {
        // Every field a state might read is filled: an animation offset and progress, the two
        // lines (line A set to no line for snap-back), a falling cell, a matched cell and a row
        // drag. Each state is drawn during play and again after the level state has moved to the
        // choice of exit.
        SCOPED_TRACE(state);
        Match3Fixture f(Record(4, 4, MATCH3_MODE_ROTATE));
        f.SetBoard(kTurnBoard);
        f.game->m_nAnimState = state;
        f.game->m_fAnimProgress = 0.5f;
        f.game->m_fAnimOffset = -30.0f;
        f.game->m_nAnimA = state == MATCH3_ANIM_SNAP_BACK ? MATCH3_NO_LINE : 1u;
        f.game->m_nAnimB = 2;
        f.game->m_aCells[3].m_fFall = 40.0f;
        f.game->m_aCells[4].m_nState = MATCH3_CELL_MATCHED;
        f.game->m_nDragRow = 1;
        f.game->m_vDrag[0] = -20.0f;
        f.game->Draw();
        f.game->m_nLevelState = LEVEL_STATE_CHOOSE_EXIT;
        f.game->Draw();
    }
}

TEST(Match3LevelTest, HelpPagesTakeTheirTextsAndArguments) {
    Match3Fixture f;
    auto* strings = new CStringsManager(f.ctx);
    ASSERT_EQ(strings->Load(), ERR_OK);
    f.world.m_pStringsManager = strings;
    // Page 39 is the demo's own line; the popup makes its | a line break.
    const char16_t* texts[] = {(u"Swap neighbouring tiles to line up three or more of a kind and reach the goal.|"
                                u"The goal gives you %d hints (you have %d)."),
                               u"Number %d", u"Plain", u"Solve in %d min"};
    // The four texts go at the end of the table, so `first` is the index of the first one.
    for (const char16_t* t : texts) strings->m_pTable->Insert(t, -1);
    const u32 first = strings->m_pTable->m_nCount - 4;
    // The tutorial ids are indexed by each page's entry, which is the page plus two.
    f.data->m_aTutoStringIds[41] = first;      // page 39
    f.data->m_aTutoStringIds[42] = first + 1;  // page 40
    f.data->m_aTutoStringIds[45] = first + 2;  // page 43
    f.data->m_aTutoStringIds[48] = first + 3;  // page 46
    // An id with no line in the table makes the popup show the missing-string text.
    f.data->m_aTutoStringIds[49] = 0xFFFFu;    // page 47: no such line
    // The help number fills page 40's %d. The hint count of 4 and the reward of 2 fill page 39.
    f.game->CurrentMatch3Record()->m_part.m_nHelpNumber = 12;
    f.data->m_fSolveChargeFrames = 3700.0f;
    f.world.m_pHint = std::make_unique<CHint>(f.ctx);
    f.world.m_pHint->m_nCount = 4;
    auto* font = new toolboxtest::CRecordingFont(f.ctx, 0.0f);
    f.world.m_pFont = font;
    f.world.m_nFontType = 0;
    f.world.m_GameTextStyle = {10.0f, 10.0f, 0xFFFFFFFFu};
    f.world.m_pPopupTuto = std::make_unique<CPopupText>(f.ctx, u"tuto");
    ASSERT_EQ(f.world.m_pPopupTuto->Create(f.world.m_GameTextStyle), ERR_OK);
    const struct {
        u32 page;
        const char* text;
    } rows[] = {
        {39, "Swap neighbouring tiles to line up three or more of a kind and reach the goal.\n"
             "The goal gives you 2 hints (you have 4)."},
        {40, "Number 12"}, {43, "Plain"},
        {46, "Solve in 2 min"},               {47, "MISSING STRING !!!"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.page);
        f.data->m_nHelpPage = row.page;
        f.game->ShowHelpPage();
        ASSERT_NE(f.world.m_pPopupTuto->m_pText, nullptr);
        EXPECT_EQ(ToUtf8(f.world.m_pPopupTuto->m_pText), row.text);
    }
    // Page 39 shows the reward's sentence on its own line, and only with a reward.
    for (const u16 reward : {u16(2), u16(0)}) {
        f.game->CurrentMatch3Record()->m_part.m_nHintReward = reward;
        f.data->m_nHelpPage = 39;
        f.game->ShowHelpPage();
        font->m_Draws.clear();
        f.game->DrawHelpPage();
        ASSERT_FALSE(font->m_Draws.empty());
        const std::u16string drawn = font->m_Draws.back().text;
        EXPECT_EQ(ToUtf8(drawn.c_str()),
                  reward ? "Swap neighbouring tiles to line up three or more of a kind and reach the goal.\n"
                           "The goal gives you 2 hints (you have 4)."
                         : "Swap neighbouring tiles to line up three or more of a kind and reach the goal.");
    }
    // The popup is released before the world lets go of it.
    f.world.m_pPopupTuto->Release();
    f.world.m_pPopupTuto.reset();
}

TEST(Match3LevelTest, ABoardTheRulesCannotPlayIsRefusedAtRead) {
    // The reader must refuse each of these boards: a single column, only two kinds, kinds 1 to 4
    // beyond the 2 x 2 atlas's four pictures, and an atlas with no columns.
    const struct {
        const char* label;
        u8 columns, rows, kinds, first, atlasColumns;
    } rows[] = {
        {"one column", 1, 4, 4, 0, 2},
        {"two kinds", 4, 4, 2, 0, 2},
        {"kinds beyond the atlas", 4, 4, 4, 1, 2},
        {"no atlas", 4, 4, 4, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        LevelFixture f;
        Match3RecordPart record = Record(row.columns, row.rows, MATCH3_MODE_SWAP);
        record.m_nKindCount = row.kinds;
        record.m_nFirstKind = row.first;
        record.m_nAtlasColumns = row.atlasColumns;
        LevelPart level;
        level.m_aRecords.resize(1);
        // The part's writer refuses such a record too: its bytes are put together by hand.
        Match3RecordPart valid = Record(4, 4, MATCH3_MODE_SWAP);
        Match3Part part;
        part.m_aRecords = {valid};
        std::string bytes = vasktest::StreamBytes([&](CStream* s) { return Succeeded(WriteMatch3Part(s, 1, 2, part)); });
        // The patches go into the record's fixed-size tail at offsets 0, 2, 3, 4 and 5. Offset 1
        // is left as the valid record wrote it.
        const std::size_t tail = bytes.size() - MATCH3_RECORD_TAIL_SIZE;
        bytes[tail + 0] = static_cast<char>(record.m_nAtlasColumns);
        bytes[tail + 2] = static_cast<char>(record.m_nColumns);
        bytes[tail + 3] = static_cast<char>(record.m_nRows);
        bytes[tail + 4] = static_cast<char>(record.m_nKindCount);
        bytes[tail + 5] = static_cast<char>(record.m_nFirstKind);
        ScreenLayeredLevelMatch3 game(f.ctx, 0);
        ASSERT_EQ(game.Init(), ERR_OK);
        ReadStream in(leveltest::LevelBytes({Object(0, 0), Object(0, 0)}, level) + bytes);
        EXPECT_EQ(game.ReadReleaseData(&in.stream), ERR_FAIL);
        game.Release();
    }
}

TEST(Match3LevelTest, AnUnterminatedTilesNameStaysInsideItsField) {
    // Widened within its field (the sanitizer build watches the bounds); no
    // such loose file, so the build fails.
    Match3Fixture f;
    f.world.m_nResourceMode = 0x44;
    Match3RecordPart& part = f.game->CurrentMatch3Record()->m_part;
    // The tile name field is filled to the end with no terminator. With no such loose file
    // present, building the board fails.
    std::fill(std::begin(part.m_szTilesTexture), std::end(part.m_szTilesTexture), 'a');
    EXPECT_EQ(f.game->BuildBoardModel(), ERR_FAIL);
}

TEST(Match3LevelTest, ItsSavedBlocksReadBackThroughTheFormatLibrary) {
    Match3Fixture f;
    f.game->m_nScore = 20;
    const Match3RecordPart record = f.game->CurrentMatch3Record()->m_part;
    const auto noState = [](CStream*) { return true; };
    // The progress block must read back through the format library against a copy of the record,
    // and it must carry the score of 20.
    EXPECT_TRUE(leveltest::BlocksReadBack(*f.game, noState, [&](CStream* s) {
        Match3Progress progress;
        return Succeeded(ReadMatch3Progress(s, record, &progress)) && progress.m_nScore == 20;
    }));
}

}  // namespace levelmatch3test
