// A mini-game built against a fake game instead of the world: what it asks
// for reaches the fake's GameFlow in order, and what it reads of the game
// comes from the context the test fills.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GameFlowKit.h"
#include "Kestrune/levels/ScreenLayeredLevelMiniGame.h"
#include "LevelBytesKit.h"
#include "ToolBoxTestKit.h"
#include "Vask3D/Math.h"

using gameflowtest::FakeGame;

namespace {

// Inherits the base constructors and adds nothing else, so every call the tests make runs the
// shared mini-game code.
class BareMiniGame : public ScreenLayeredLevelMiniGame {
public:
    using ScreenLayeredLevelMiniGame::ScreenLayeredLevelMiniGame;
};

// One mini-game of one record, level 0 of the fake game.
struct FakeGameFixture {
    CMath math;
    FakeGame game;
    BareMiniGame* level = nullptr;

    // The context is filled before the level is built and before Init runs. The leave objective is
    // set only after ReadReleaseData, because the current record exists only once the bytes are
    // read.
    FakeGameFixture() {
        WorldContext* ctx = game.m_pContext;
        toolboxtest::InstallRenderer(game);
        ctx->m_pMath = &math;
        ctx->m_fFrameRatio = 1.0;
        ctx->m_nVirtualWidth = 1024;
        ctx->m_nVirtualHeight = 768;
        game.data->m_nPlayMode = PLAY_MODE_STORY;
        LevelPart part;
        part.m_aRecords.resize(1);
        // Index 0 matches both m_nCurrentLevel and the sole slot in m_ppLevels. The fake game
        // takes ownership, so `level` is a borrowed pointer that is valid only while `game` lives.
        auto made = std::make_unique<BareMiniGame>(ctx, 0);
        level = made.get();
        game.m_ppLevels.push_back(std::move(made));
        game.m_nLevelCount = 1;
        game.m_nCurrentLevel = 0;
        EXPECT_EQ(level->Init(), ERR_OK);
        // The bytes hold one object at (10, 10) and the one-record part built above.
        leveltest::ReadStream in(leveltest::LevelBytes({overlaytest::Object(10, 10)}, part));
        EXPECT_EQ(level->ReadReleaseData(&in.stream), ERR_OK);
        // Id 77 is what the leave test expects to see as "SetObjective 77".
        level->CurrentRecord()->m_leaveObjective = RecordEntry{77, 0, 0, 0};
    }
};

}  // namespace

// Both the level's World() and GameOf on the shared context must resolve to this fake rather than
// to a real world.
TEST(LevelGameFlowTest, TheLevelFindsTheFakeThroughItsContext) {
    FakeGameFixture f;
    EXPECT_EQ(f.level->World(), &f.game);
    EXPECT_EQ(GameOf(f.game.m_pContext), &f.game);
}

// The rows give the exact call sequence each way on must produce. A refused RequestLevel 3 is
// followed by FinishGame 0. In bonus play the next level 3 is ignored, OpenMoreBonus is asked
// instead, and only that row reports true.
TEST(LevelGameFlowTest, AWonRecordsWayOnReachesTheGameAsRequests) {
    const struct {
        const char* label;
        u32 playMode;
        bool refuse;
        i32 nextLevel, nextRecord;
        bool left;
        std::vector<std::string> calls;
    } rows[] = {
        {"the next level", PLAY_MODE_STORY, false, 3, -1, false, {"RequestLevel 3"}},
        {"a refused next level ends the game", PLAY_MODE_STORY, true, 3, -1, false, {"RequestLevel 3", "FinishGame 0"}},
        {"the next record", PLAY_MODE_STORY, false, -1, 2, false, {"RequestRecord 2"}},
        {"no way on: the exits wait, nothing is asked", PLAY_MODE_STORY, false, -1, -1, false, {}},
        {"bonus play goes back to the bonus levels", PLAY_MODE_BONUS, false, 3, -1, true, {"OpenMoreBonus"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // A fresh fixture per row, so `calls` starts empty and the rows cannot leak into each
        // other.
        FakeGameFixture f;
        f.game.data->m_nPlayMode = row.playMode;
        f.game.refuseLevels = row.refuse;
        EXPECT_EQ(f.level->LeaveWonRecord(row.nextLevel, row.nextRecord), row.left);
        EXPECT_EQ(f.game.calls, row.calls);
    }
}

TEST(LevelGameFlowTest, LeavingTheLevelSetsTheRecordsLeaveObjective) {
    FakeGameFixture f;
    f.level->OnLeaveLevel();
    EXPECT_EQ(f.game.calls, (std::vector<std::string>{"SetObjective 77"}));
}

// Each single game-side condition is enough to block leaving: a nonzero level status, a nonzero
// tooltip status, the end panel shown, or the end panel pending.
TEST(LevelGameFlowTest, AWonRecordWaitsForWhatTheGameShows) {
    const struct {
        const char* label;
        u32 levelStatus, tooltipStatus;
        GameState state, pending;
        bool canLeave;
    } rows[] = {
        {"nothing in the way", 0, 0, GameState::GAME_STATE_PLAYING, GameState::GAME_STATE_NONE, true},
        {"a level transition", 1, 0, GameState::GAME_STATE_PLAYING, GameState::GAME_STATE_NONE, false},
        {"a close-up moving", 0, 3, GameState::GAME_STATE_PLAYING, GameState::GAME_STATE_NONE, false},
        {"the end panel shows", 0, 0, GameState::GAME_STATE_LEVEL_END_PANEL, GameState::GAME_STATE_NONE, false},
        {"the end panel is pending", 0, 0, GameState::GAME_STATE_PLAYING, GameState::GAME_STATE_LEVEL_END_PANEL,
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        FakeGameFixture f;
        f.game.m_nLevelStatus = row.levelStatus;
        f.game.m_nTooltipStatus = row.tooltipStatus;
        f.game.m_nGameState = row.state;
        f.game.m_nPendingGameState = row.pending;
        EXPECT_EQ(f.level->CanLeaveWonRecord(), row.canLeave);
        // Checking whether the level may leave must only read the game, never request anything.
        EXPECT_TRUE(f.game.calls.empty());
    }
}
