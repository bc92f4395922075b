/*
 * Tests how CKestruneWorld's mouse handlers feed its credits scroll and its credits inertia, on a
 * world that was never loaded and an inertia timed by TestClock. Press, Move and Release from
 * WorldMouse call the handlers. Moves within one frame are held back and reach the inertia once as
 * their sum, either through FlushDragMove at the start of Update or through the release. The tests
 * check which game states take the drag, how samples and velocity come out at different mouse
 * rates, and what a cancel drops.
 */
#include <gtest/gtest.h>

#include <memory>

#include "InertiaTestKit.h"
#include "Kestrune/overlay/InertiaPosition.h"
#include "Kestrune/world/KestruneWorld.h"
#include "WorldMouseKit.h"

using inertiatest::TestClock;

namespace {

// A world that was never loaded, with its credits inertia on the test clock,
// driven through its mouse handlers as the managed world calls them.
class WorldInput : public ::testing::Test, protected mousetest::WorldMouse {
protected:
    WorldInput() : WorldMouse(&world) {}
    void SetUp() override {
        ctx->m_bHasFocus = 1;
        // The world owns the inertia; the raw pointer kept below is only used for checks. Init
        // must succeed before any drag.
        world.m_pInertiaCredits = std::make_unique<CInertiaPosition>(ctx, u"credits");
        ASSERT_EQ(world.m_pInertiaCredits->Init(), ERR_OK);
        inertia = world.m_pInertiaCredits.get();
    }

    // Each frame advances the test clock by one frame and fixes the frame ratio at 1 before
    // updating.
    void Frame() {
        clock.Advance(TestClock::kFrame);
        ctx->m_fFrameRatio = 1.0;
        world.Update();
    }
    // Leaves the inertia thrown, with three moves recorded.
    void ThrowInertia() {
        // The drag makes three moves of 100 pixels in y, 10000 clock units apart. It ends at 300
        // with a nonzero velocity and three samples recorded.
        inertia->BeginDrag(0.0f, 0.0f);
        for (f32 y : {100.0f, 200.0f, 300.0f}) {
            clock.Advance(10000);
            inertia->Drag(0.0f, y);
        }
        inertia->EndDrag(0.0f, 300.0f);
        ASSERT_NE(inertia->m_fVelocityY, 0.0f);
    }

    TestClock clock;
    CKestruneWorld world;
    // ctx is read from world, which is declared above it and so constructed first.
    WorldContext* ctx = world.m_pContext;
    CInertiaPosition* inertia = nullptr;
};

struct DragRow {
    const char* label;
    GameState state;
    bool held;  // the button is down during the moves
    f32 scroll;
    bool drags;  // the credits inertia takes the gesture
};

// In CREDITS and LEGALS a press stops the throw, and moves with the button held scroll by the net
// change in y. Going from 300 to 320 and then 290 gives -10, so the scroll goes from 50 to 40.
// Without the button nothing scrolls and the last position stays at the press. In any other state
// the inertia keeps its throw.
TEST_F(WorldInput, ADragScrollsTheCreditsAndTheLegalTextsOnlyInTheirStates) {
    const DragRow rows[] = {
        {"credits", GameState::GAME_STATE_CREDITS, true, -10.0f, true},
        {"legal texts", GameState::GAME_STATE_LEGALS, true, -10.0f, true},
        {"credits, moves without the button", GameState::GAME_STATE_CREDITS, false, 0.0f, true},
        {"credits opening", GameState::GAME_STATE_CREDITS_OPEN, true, 0.0f, false},
        {"main menu", GameState::GAME_STATE_MAIN_MENU, true, 0.0f, false},
        {"play", GameState::GAME_STATE_PLAYING, true, 0.0f, false},
    };
    for (const DragRow& row : rows) {
        SCOPED_TRACE(row.label);
        world.m_nGameState = row.state;
        world.m_fCreditsScroll = 50.0f;
        ThrowInertia();
        const f32 velocity = inertia->m_fVelocityY;

        Press(400.0f, 300.0f);
        EXPECT_EQ(world.m_vMousePress[0], 400.0f);
        EXPECT_EQ(world.m_vMousePress[1], 300.0f);
        ctx->m_aButtonDown[0] = row.held ? 1 : 0;
        Move(405.0f, 320.0f);
        Move(410.0f, 290.0f);
        EXPECT_EQ(world.m_fCreditsScroll, 50.0f + row.scroll);
        EXPECT_EQ(world.m_vMouseLast[0], row.held ? 410.0f : 400.0f);
        EXPECT_EQ(world.m_vMouseLast[1], row.held ? 290.0f : 300.0f);
        if (row.drags) {
            EXPECT_EQ(inertia->m_fVelocityY, 0.0f) << "the press stopped the throw";
            EXPECT_EQ(inertia->m_nSampleCount, 0);
        } else {
            EXPECT_EQ(inertia->m_fVelocityY, velocity);
            EXPECT_EQ(inertia->m_nSampleCount, 3);
        }
        clock.Advance(TestClock::kFrame);
        world.FlushDragMove();  // what the frame's update starts with
        Release(410.0f, 290.0f);
        // A release clears the last position to (0, 0) whatever the state.
        EXPECT_EQ(world.m_vMouseLast[0], 0.0f);
        EXPECT_EQ(world.m_vMouseLast[1], 0.0f);
        if (row.drags) {
            EXPECT_EQ(inertia->m_nSampleCount, 1) << "the frame's one move, or the release alone";
        } else {
            EXPECT_EQ(inertia->m_fVelocityY, velocity) << "the credits inertia is untouched";
            EXPECT_EQ(inertia->m_nSampleCount, 3);
            EXPECT_EQ(inertia->m_fLastY, 300.0f);
        }
    }
}

// Five moves from 300 to 326 add no sample until the next frame. That frame adds one sample of 26,
// lasting two frames since the press. A frame without moves adds nothing. The release hands over
// the 4 pixels from 326 to 330 as a second sample.
TEST_F(WorldInput, TheMovesOfOneFrameReachTheCreditsInertiaOnceAsTheirSum) {
    world.m_nGameState = GameState::GAME_STATE_CREDITS;
    Press(400.0f, 300.0f);
    Frame();
    for (f32 y : {302.0f, 305.0f, 311.0f, 318.0f, 326.0f}) Move(400.0f, y);
    EXPECT_EQ(inertia->m_nSampleCount, 0) << "not per message";
    Frame();
    ASSERT_EQ(inertia->m_nSampleCount, 1);
    EXPECT_EQ(inertia->m_aSamples[0].m_fY, 26.0f);
    EXPECT_EQ(inertia->m_aSamples[0].m_nDuration, static_cast<u64>(2 * TestClock::kFrame));
    Frame();
    EXPECT_EQ(inertia->m_nSampleCount, 1) << "a frame without moves adds none";
    Move(400.0f, 330.0f);
    Release(400.0f, 330.0f);
    EXPECT_EQ(inertia->m_nSampleCount, 2) << "the release hands over the move still waiting";
    EXPECT_EQ(inertia->m_aSamples[1].m_fY, 4.0f);
}

struct ThrowRow {
    const char* label;
    u32 messages;  // mouse messages per frame
    f32 step;      // pixels per message
    bool flushedBeforeRelease;
    bool throws;
};

// Each row drags for six frames. The quick rows move 40 or 80 pixels a frame, and the slow rows
// move 20 or 16. Only the quick rows may leave a positive y velocity, and x velocity stays 0 in
// every row.
TEST_F(WorldInput, AQuickCreditsDragThrowsAndASlowOneDoesNotWhateverTheMouseRate) {
    const ThrowRow rows[] = {
        {"quick, one message a frame", 1, 40.0f, true, true},
        {"quick, eight messages a frame", 8, 10.0f, true, true},
        {"quick, released before its last frame", 8, 10.0f, false, true},
        {"slow, one message a frame", 1, 20.0f, true, false},
        {"slow, eight messages a frame", 8, 2.0f, true, false},
    };
    for (const ThrowRow& row : rows) {
        SCOPED_TRACE(row.label);
        world.m_nGameState = GameState::GAME_STATE_CREDITS;
        f32 y = 100.0f;
        Press(400.0f, y);
        for (u32 frame = 0; frame < 6; ++frame) {
            // The third row skips the first frame and the last flush, so its release must carry
            // the moves of its final frame.
            if (frame > 0 || row.flushedBeforeRelease) Frame();
            for (u32 m = 0; m < row.messages; ++m) Move(400.0f, y += row.step);
        }
        if (row.flushedBeforeRelease) Frame();
        else clock.Advance(TestClock::kFrame);
        Release(400.0f, y);
        if (row.throws) {
            EXPECT_GT(inertia->m_fVelocityY, 0.0f);
        } else {
            EXPECT_EQ(inertia->m_fVelocityY, 0.0f);
        }
        EXPECT_EQ(inertia->m_fVelocityX, 0.0f);
    }
}

// Press and release one frame apart, d pixels lower, always leave one sample of d, from a still
// click up to a 40-pixel drag.
TEST_F(WorldInput, AReleaseEndsTheCreditsDragWhetherItIsAClickOrADrag) {
    for (f32 d : {0.0f, 2.0f, 3.0f, 3.5f, 40.0f}) {
        SCOPED_TRACE(d);
        world.m_nGameState = GameState::GAME_STATE_LEGALS;
        Press(400.0f, 300.0f);
        clock.Advance(TestClock::kFrame);
        Release(400.0f, 300.0f + d);
        ASSERT_EQ(inertia->m_nSampleCount, 1) << "EndDrag took the release as the drag's only move";
        EXPECT_EQ(inertia->m_aSamples[0].m_fY, d);
    }
}

// A cancel clears the last position, the pinch distance and the pointer flag. The 50-pixel move
// still waiting is dropped, so the next frame records no sample.
TEST_F(WorldInput, ACancelForgetsThePointerAndTheMoveStillWaiting) {
    world.m_nGameState = GameState::GAME_STATE_CREDITS;
    Press(400.0f, 300.0f);
    Move(400.0f, 350.0f);
    world.m_fPinchDistance = 12.0f;
    world.m_bPointerDown = 1;
    world.OnMouseCancel();
    EXPECT_EQ(world.m_vMouseLast[0], 0.0f);
    EXPECT_EQ(world.m_vMouseLast[1], 0.0f);
    EXPECT_EQ(world.m_fPinchDistance, 0.0f);
    EXPECT_EQ(world.m_bPointerDown, 0);
    Frame();
    EXPECT_EQ(inertia->m_nSampleCount, 0);
}

}  // namespace
