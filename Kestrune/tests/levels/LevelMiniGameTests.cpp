// The parts the mini-game kinds share, through a bare mini-game kind: the
// leave text, the charges, the way on from a won record, the state stream
// and the counter and point texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>

#include "GridFont.h"
#include "Kestrune/game/GameState.h"
#include "Kestrune/levels/ScreenLayeredLevelMiniGame.h"
#include "LevelTestKit.h"
#include "TestSupport.h"
#include "Vask3D_ToolBox/Font.h"

namespace levelminigametest {

using leveltest::LevelFixture;
using leveltest::ReadStream;
using overlaytest::Object;

// Lifts the protected DrawSolvedTexts into public view for the last test.
class BareMiniGame : public ScreenLayeredLevelMiniGame {
public:
    using ScreenLayeredLevelMiniGame::ScreenLayeredLevelMiniGame;
    using ScreenLayeredLevelMiniGame::DrawSolvedTexts;
};

struct MiniGameFixture : LevelFixture {
    BareMiniGame* game = nullptr;
    toolboxtest::CRecordingFont* font = nullptr;

    // The leave entry goes into the part before the bytes are built, so the record's leave text
    // comes through ReadReleaseData. The level's index is the current level count, so it lands in
    // its own slot of m_ppLevels.
    explicit MiniGameFixture(const RecordEntry& leave = {}) {
        LevelPart part;
        part.m_aRecords.resize(1);
        part.m_aRecords[0].m_leave = leave;
        auto made = std::make_unique<BareMiniGame>(ctx, static_cast<u32>(world.m_ppLevels.size()));
        game = made.get();
        world.m_ppLevels.push_back(std::move(made));
        EXPECT_EQ(game->Init(), ERR_OK);
        ReadStream in(leveltest::LevelBytes({Object(10, 10)}, part));
        EXPECT_EQ(game->ReadReleaseData(&in.stream), ERR_OK);
        game->CurrentRecord()->m_leaveObjective = RecordEntry{77, 0, 0, 0};
        font = new toolboxtest::CRecordingFont(ctx, 0.0f);
        world.m_pFont = font;
        world.m_nFontType = 0;
        // Font ratio 2 with a 10 x 20 timer font gives the counter's expected scale of 20 x 40.
        // The point popups expect 15 x 30, three quarters of that.
        data->m_fFontRatio = 2.0f;
        data->m_fTimerFontWidth = 10.0f;
        data->m_fTimerFontHeight = 20.0f;
        // The counter is drawn in this game text colour.
        world.m_GameTextStyle.m_nColor = 0xFF123456u;
    }
};

// StopTimer must clear a set m_bTimeOut as well as return ERR_OK.
TEST(MiniGameTest, AnswersAsEveryMiniGameKind) {
    MiniGameFixture f;
    EXPECT_EQ(f.game->GetRecordParam(), 1u);
    EXPECT_FALSE(f.game->IsHintEnabled());
    // The record's bytes say otherwise (all 0): the kinds answer alike.
    EXPECT_TRUE(f.game->GetRecordFlag4());
    EXPECT_TRUE(f.game->GetRecordFlag12());
    EXPECT_FALSE(f.game->GetRecordFlag14());
    EXPECT_TRUE(f.game->GetRecordFlag15());
    EXPECT_TRUE(f.game->GetRecordFlag14Ex());
    EXPECT_TRUE(f.game->IsPausedOrFlag14());
    f.game->m_bTimeOut = 1;
    EXPECT_EQ(f.game->StopTimer(0), ERR_OK);
    EXPECT_EQ(f.game->m_bTimeOut, 0);
}

// The row labels read the leave entry's second value as "repeating" and its last as "done". A
// once-only text is queued and then marked done (1), a repeating one is queued but stays 0, and a
// done one is not queued again. Only an aborted record loses the objective too.
TEST(MiniGameTest, LeavingQueuesTheLeaveTextUnlessDoneOrCutShort) {
    const struct {
        const char* label;
        RecordEntry leave;
        u8 aborted;
        bool queued;
        u8 doneAfter;
        bool objective;
    } rows[] = {
        {"a text once", {9, 0, 0, 0}, 0, true, 1, true},
        {"a repeating text stays undone", {9, 1, 0, 0}, 0, true, 0, true},
        {"done already", {9, 0, 0, 1}, 0, false, 1, true},
        {"no text", {RECORD_ENTRY_NONE, 0, 0, 0}, 0, false, 0, true},
        {"cut short: neither text nor objective", {9, 0, 0, 0}, 1, false, 0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        MiniGameFixture f(row.leave);
        f.game->m_bRecordAborted = row.aborted;
        f.game->OnLeaveLevel();
        // -1 means nothing is queued; 9 is the leave entry's text id.
        EXPECT_EQ(f.game->PeekIngameText(), row.queued ? 9 : -1);
        EXPECT_EQ(f.game->CurrentRecord()->m_data.m_leave.m_bDone, row.doneAfter);
        // ASSERT rather than EXPECT, so objectives[0] is never read when the list is empty.
        ASSERT_EQ(f.world.objectives.size(), row.objective ? 1u : 0u);
        if (row.objective) {
            EXPECT_EQ(f.world.objectives[0].m_nId, 77u);
        }
    }
}

// Each charge drops by the frame ratio and stops at 0. Solve 0.5 minus 1 gives 0, which flips
// buttons 2 and 3 from {0, 1} to {1, 0}. Skip 1 minus 1 lands exactly on 0 and flips buttons 4 and
// 5 the same way. A charge already at 0, or a frame ratio of 0, leaves the buttons as they
// started.
TEST(MiniGameTest, ChargesRunDownAndReadyTheirButtons) {
    const struct {
        const char* label;
        f32 solve, skip, step;
        f32 solveAfter, skipAfter;
        u8 buttons[6];
    } rows[] = {
        {"both running", 5.0f, 9.0f, 1.0f, 4.0f, 8.0f, {1, 0, 0, 1, 0, 1}},
        {"solve runs out", 0.5f, 9.0f, 1.0f, 0.0f, 8.0f, {1, 0, 1, 0, 0, 1}},
        {"a whole step landing on 0 runs out", 3.0f, 1.0f, 1.0f, 2.0f, 0.0f, {1, 0, 0, 1, 1, 0}},
        {"a spent charge stays", 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, {1, 0, 0, 1, 0, 1}},
        {"frame ratio 0 keeps them", 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, {1, 0, 0, 1, 0, 1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        MiniGameFixture f;
        f.data->m_fSolveCharge = row.solve;
        f.data->m_fSkipCharge = row.skip;
        f.ctx->m_fFrameRatio = row.step;
        u8 buttons[6] = {1, 0, 0, 1, 0, 1};
        f.game->UpdateCharges(buttons);
        EXPECT_FLOAT_EQ(f.data->m_fSolveCharge, row.solveAfter);
        EXPECT_FLOAT_EQ(f.data->m_fSkipCharge, row.skipAfter);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(buttons[i], row.buttons[i]) << "button " << i;
    }
    // RestartCharges copies each charge's frame count (1800 and 3600) back into the charge.
    MiniGameFixture f;
    f.data->m_fSolveChargeFrames = 1800.0f;
    f.data->m_fSkipChargeFrames = 3600.0f;
    f.game->RestartCharges();
    EXPECT_EQ(f.data->m_fSolveCharge, 1800.0f);
    EXPECT_EQ(f.data->m_fSkipCharge, 3600.0f);
}

// Each blocking condition is cleared before the next is set, so every EXPECT_FALSE tests exactly
// one cause.
TEST(MiniGameTest, AWonRecordWaitsForTransitionsThenGoesOn) {
    MiniGameFixture f;
    EXPECT_TRUE(f.game->CanLeaveWonRecord());
    f.world.m_nLevelStatus = 1;
    EXPECT_FALSE(f.game->CanLeaveWonRecord()) << "a level transition";
    f.world.m_nLevelStatus = 0;
    f.world.m_nPendingGameState = GameState::GAME_STATE_LEVEL_END_PANEL;
    EXPECT_FALSE(f.game->CanLeaveWonRecord()) << "a pending end panel";
    f.world.m_nPendingGameState = GameState::GAME_STATE_NONE;
    f.game->m_bTimeOut = 1;
    EXPECT_FALSE(f.game->CanLeaveWonRecord()) << "timed out";
    f.game->m_bTimeOut = 0;

    // Bonus play sets the pending state directly and sends no level request.
    f.data->m_nPlayMode = PLAY_MODE_BONUS;
    EXPECT_TRUE(f.game->LeaveWonRecord(3, -1));
    EXPECT_EQ(f.world.m_nPendingGameState, GameState::GAME_STATE_MORE_BONUS_OPEN);
    EXPECT_TRUE(f.world.requests.empty());

    f.data->m_nPlayMode = PLAY_MODE_STORY;
    f.world.refuse = true;
    EXPECT_FALSE(f.game->LeaveWonRecord(3, -1));
    EXPECT_EQ(f.world.requests, std::vector<i32>{3});
    EXPECT_EQ(f.world.finished.size(), 1u) << "a refused next level ends the game";

    // With no level and no record to go to, nothing is requested; the level switches to choosing
    // an exit and reports false.
    EXPECT_FALSE(f.game->LeaveWonRecord(-1, -1));
    EXPECT_EQ(f.game->m_nLevelState, LEVEL_STATE_CHOOSE_EXIT);
}

TEST(MiniGameTest, StateStreamIsTheLevelBasesAndFailsWithIt) {
    MiniGameFixture f;
    // The saved bytes must be nonempty, so the truncation below has something to cut.
    const std::string saved = vasktest::StreamBytes([&](CStream* s) { return Succeeded(f.game->SaveState(s)); });
    ASSERT_FALSE(saved.empty());
    {
        ReadStream in(saved);
        EXPECT_EQ(f.game->LoadState(&in.stream, 0), ERR_OK);
    }
    // Dropping only the last byte must make the whole load fail with ERR_FAIL.
    ReadStream cut(saved.substr(0, saved.size() - 1));
    EXPECT_EQ(f.game->LoadState(&cut.stream, 0), ERR_FAIL);
}

TEST(MiniGameTest, CounterAndPointTexts) {
    MiniGameFixture f;
    const f32 at[3] = {100.0f, 50.0f, 0.0f};
    // The counter is drawn as "12/30", centred on both axes, at the 20 x 40 scale and in the game
    // text colour.
    f.game->DrawCounter(at, 12, 30);
    ASSERT_EQ(f.font->m_Draws.size(), 1u);
    const toolboxtest::TextDraw& counter = f.font->m_Draws[0];
    EXPECT_EQ(counter.text, u"12/30");
    EXPECT_EQ(counter.flags, TEXT_CENTER_X | TEXT_CENTER_Y);
    EXPECT_EQ(counter.colour, 0xFF123456u);
    EXPECT_FLOAT_EQ(counter.sx, 20.0f);
    EXPECT_FLOAT_EQ(counter.sy, 40.0f);

    // The sign prefixes the points: green for a gain, red for a loss. Alpha is life times 255,
    // truncated and kept at least 1: 0.5 gives 127 (0x7F), while 0 and NaN give 1. The text rises
    // 10 units as it fades: y is 50 at life 1, 45 at 0.5 and 40 at 0.
    const struct {
        const char* label;
        f32 life;
        i32 points;
        const char16_t* text;
        u32 colour;
        f32 y;
    } rows[] = {
        {"fresh gain", 1.0f, 20, u"+20", 0xFF00FF00u, 50.0f},
        {"half faded loss rises", 0.5f, -5, u"-5", 0x7FFF0000u, 45.0f},
        {"faded out keeps alpha 1", 0.0f, 3, u"+3", 0x0100FF00u, 40.0f},
        {"never NaN's alpha", std::numeric_limits<f32>::quiet_NaN(), 3, u"+3", 0x0100FF00u, 0.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        f.font->m_Draws.clear();
        f.game->DrawPointPopup(at, row.life, row.points);
        ASSERT_EQ(f.font->m_Draws.size(), 1u);
        const toolboxtest::TextDraw& d = f.font->m_Draws[0];
        EXPECT_EQ(d.text, row.text);
        EXPECT_EQ(d.colour, row.colour);
        EXPECT_EQ(d.flags, 0x100u);
        EXPECT_FLOAT_EQ(d.sx, 15.0f);
        EXPECT_FLOAT_EQ(d.sy, 30.0f);
        // The height for NaN is left unchecked; only its alpha is pinned.
        if (!std::isnan(row.life)) {
            EXPECT_FLOAT_EQ(d.y, row.y);
        }
    }
    f.font->m_Draws.clear();
    // Zero points draw nothing at all.
    f.game->DrawPointPopup(at, 1.0f, 0);
    EXPECT_TRUE(f.font->m_Draws.empty()) << "no points, no text";
}

TEST(MiniGameTest, TheSolvedWordsStandOverTheBoardsMiddleAsTheViewDrawsIt) {
    // The view halves the board and moves it by (100, 40): the board from
    // (200, 100) to (600, 500) lies from (200, 90) to (400, 290) on the
    // 1024 x 768 screen, its middle at x 300, well left of the screen's.
    const struct {
        const char* label;
        bool aroundBoard;
        f32 titleY;
    } rows[] = {
        {"at the help page's heights", false, 0.15f * 768.0f},
        {"around the board: the title above it", true, 45.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        MiniGameFixture f;
        // Row-major layout: a 0.5 scale on each axis, with the translation (100, 40) in the last
        // row.
        const f32 view[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 100.0f, 40.0f, 0, 1};
        std::copy(std::begin(view), std::end(view), f.data->m_mLevelView);
        const f32 board[4] = {200.0f, 100.0f, 600.0f, 500.0f};
        f.game->DrawSolvedTexts(0, board, row.aroundBoard);
        ASSERT_FALSE(f.font->m_Draws.empty());
        const toolboxtest::TextDraw& title = f.font->m_Draws[0];
        // The title x is the board's centre through the view: (200 + 600) / 2 × 0.5 + 100 = 300.
        EXPECT_FLOAT_EQ(title.x, 300.0f);
        // Around the board, 45 is halfway between the screen top and the board's top edge at 100 ×
        // 0.5 + 40 = 90. Otherwise the title sits at 0.15 of the screen height (768), which is
        // 115.2.
        EXPECT_FLOAT_EQ(title.y, row.titleY);
        EXPECT_EQ(title.flags, TEXT_CENTER_X | TEXT_CENTER_Y);
    }
}

}  // namespace levelminigametest
