/*
 * Tests of CInertiaPosition, which records drag moves against a test clock, turns them into a
 * throw velocity on release and then decays that velocity step by step. Each test drives
 * BeginDrag, Drag and EndDrag through the Gesture helper. Gesture advances the TestClock before
 * each call, so the object measures the chosen durations. The tests then read the object's fields
 * directly. A throw is the average offset of ring slots 1 to 3, times their average duration in
 * seconds, times the scale 30; it is kept only when that average offset is longer than the
 * reference.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InertiaTestKit.h"
#include "Kestrune/overlay/InertiaPosition.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/Parameters.h"

using inertiatest::TestClock;

namespace {

// One pointer move: the time since the previous one, then the offset from it.
struct Move {
    // Elapsed time the clock is advanced by before this move's Drag call.
    i64 micros;
    // Offsets are added to the running position; Drag receives the resulting position, not the
    // offset.
    f32 dx;
    f32 dy;
};

// One zeroed world context and one initialised object, reused across several gestures in a test,
// since BeginDrag clears what the previous gesture recorded.
class Inertia : public ::testing::Test {
protected:
    void SetUp() override {
        // A ratio of 1 makes each Step displacement equal the current velocity; the zeroed context
        // would hold 0, and its null m_pParamsGame makes Init use the defaults 30 and 0.95.
        ctx->m_fFrameRatio = 1.0;
        ASSERT_EQ(inertia.Init(), ERR_OK);
    }
    void TearDown() override { MemFree(ctx); }

    // A press at (100, 100), the moves, then the release after releaseMicros
    // at an offset of (releaseDx, releaseDy) from the last position.
    void Gesture(const std::vector<Move>& moves, i64 releaseMicros = 0, f32 releaseDx = 0.0f,
                 f32 releaseDy = 0.0f) {
        // Every gesture starts at (100, 100); only the offsets between positions affect the
        // result.
        f32 x = 100.0f, y = 100.0f;
        inertia.BeginDrag(x, y);
        for (const Move& m : moves) {
            // Advancing before Drag makes the object time this move as m.micros since the previous
            // event.
            clock.Advance(m.micros);
            x += m.dx;
            y += m.dy;
            inertia.Drag(x, y);
        }
        // With releaseMicros 0 the release happens at the same instant as the last move.
        clock.Advance(releaseMicros);
        // As the rows show, the release counts as a move only when no Drag came before it.
        inertia.EndDrag(x + releaseDx, y + releaseDy);
    }
    // The same move n times.
    static std::vector<Move> Repeat(u32 n, Move m) { return std::vector<Move>(n, m); }

    TestClock clock;
    // Members initialise in declaration order: ctx must precede inertia, which is constructed with
    // it.
    WorldContext* ctx = static_cast<WorldContext*>(MemCalloc(1, sizeof(WorldContext)));
    CInertiaPosition inertia{ctx, u"test"};
};

// One row of the throw table: a gesture and the velocity expected after EndDrag; the release moves
// along x only.
struct ThrowRow {
    const char* label;
    std::vector<Move> moves;
    i64 releaseMicros;
    f32 releaseDx;
    f32 vx;
    f32 vy;
};

// The reference is compared with the length of the average offset, not with the velocity. (18,
// -24) has length 30, equal to the default reference, so it does not throw. -24.01 tips it over
// and throws 18 x 0.02 x 30 = 10.8 and -24.01 x 0.02 x 30 = -14.406.
TEST_F(Inertia, TheReleaseThrowsTheAverageOfRingSlotsOneToThreeWhenItIsLongerThanTheReference) {
    const ThrowRow rows[] = {
        {"a click without movement", {}, 50000, 0.0f, 0.0f, 0.0f},
        {"a release away from the press, without moves", {}, 10000, 200.0f, 0.0f, 0.0f},
        {"one move", {{10000, 100.0f, 0.0f}}, 0, 0.0f, 0.0f, 0.0f},
        // 40 px x 0.02 s x 30; with the first move too it would be 70 x 0.015 x 30.
        {"two moves use only the second", {{10000, 100.0f, 0.0f}, {20000, 40.0f, 0.0f}}, 0, 0.0f, 24.0f, 0.0f},
        {"an average of exactly the reference (18, -24) does not throw",
         {{10000, 0.0f, 0.0f}, {20000, 18.0f, -24.0f}}, 0, 0.0f, 0.0f, 0.0f},
        {"an average a bit longer throws", {{10000, 0.0f, 0.0f}, {20000, 18.0f, -24.01f}}, 0, 0.0f, 10.8f,
         -14.406f},
        // Slots 1..3 hold moves 5, 2 and 3; slot 0 holds move 4 and is left out:
        // 150 / 3 = 50 px, 110000 / 3 = 36666 us (whole), 50 x 0.036666 x 30.
        {"more than four moves use ring slots 1 to 3",
         {{10000, 1.0f, 0.0f},
          {10000, 2.0f, 0.0f},
          {20000, 40.0f, 0.0f},
          {30000, 50.0f, 0.0f},
          {40000, 500.0f, 0.0f},
          {60000, 60.0f, 0.0f}},
         0,
         0.0f,
         54.999f,
         0.0f},
        // 31 / 3 = 10 us: 100 x 0.00001 x 30, not 0.031.
        {"the average duration is whole microseconds",
         {{5, 100.0f, 0.0f}, {10, 100.0f, 0.0f}, {10, 100.0f, 0.0f}, {11, 100.0f, 0.0f}},
         0,
         0.0f,
         0.03f,
         0.0f},
        {"the release itself is no move once one was recorded",
         {{10000, 50.0f, 0.0f}, {10000, 50.0f, 0.0f}},
         500000,
         900.0f,
         15.0f,
         0.0f},
    };
    // Rows run one after another on the same object; each Gesture starts with BeginDrag, which
    // drops the previous row's samples and velocity.
    for (const ThrowRow& row : rows) {
        SCOPED_TRACE(row.label);
        Gesture(row.moves, row.releaseMicros, row.releaseDx);
        // The tolerance is 1e-5 plus a millionth of the expected value, e.g. about 6.5e-5 for
        // 54.999, to absorb rounding in the products.
        EXPECT_NEAR(inertia.m_fVelocityX, row.vx, 1e-5f + 1e-6f * std::abs(row.vx));
        EXPECT_NEAR(inertia.m_fVelocityY, row.vy, 1e-5f + 1e-6f * std::abs(row.vy));
    }
}

// A click stores the release itself in slot 0, with its elapsed time and offset; slot 0 is not
// averaged, so nothing is thrown.
TEST_F(Inertia, AClickRecordsTheReleaseAsTheOnlyMoveInSlotZero) {
    Gesture({}, 50000, 2.0f, -1.0f);
    EXPECT_EQ(inertia.m_nSampleCount, 1);
    EXPECT_EQ(inertia.m_aSamples[0].m_nDuration, 50000u);
    EXPECT_EQ(inertia.m_aSamples[0].m_fX, 2.0f);
    EXPECT_EQ(inertia.m_aSamples[0].m_fY, -1.0f);
    EXPECT_EQ(inertia.m_fVelocityX, 0.0f);
    EXPECT_EQ(inertia.m_fVelocityY, 0.0f);
}

TEST_F(Inertia, LongDragsStillThrowAndTheRingKeepsFollowingTheMoves) {
    // 256 moves: a wrapping u8 count would read as no move at all.
    Gesture(Repeat(256, {10000, 40.0f, 0.0f}));
    // The average offset (40, 0) is longer than the reference 30, so the throw is 40 x 0.01 x 30 =
    // 12 even after 256 moves.
    EXPECT_NEAR(inertia.m_fVelocityX, 12.0f, 1e-5f);
    // At least four moves are counted, so the averaging sees a full ring.
    EXPECT_GE(inertia.m_nSampleCount, 4);

    // A slow drag that turns quick at its end: the last three moves decide,
    // however long the drag was.
    std::vector<Move> moves = Repeat(297, {10000, 5.0f, 0.0f});
    for (u32 i = 0; i < 3; ++i) moves.push_back({10000, 0.0f, 40.0f});
    Gesture(moves);
    // The slow moves have left the averaged slots, so only the (0, 40) moves count: 40 x 0.01 x 30
    // = 12 along y.
    EXPECT_EQ(inertia.m_fVelocityX, 0.0f);
    EXPECT_NEAR(inertia.m_fVelocityY, 12.0f, 1e-5f);

    // And the other way round: a quick drag that slows down throws nothing.
    moves = Repeat(297, {10000, 40.0f, 0.0f});
    for (u32 i = 0; i < 3; ++i) moves.push_back({10000, 5.0f, 0.0f});
    Gesture(moves);
    // The last three moves average 5 px, under the reference 30, so the earlier 40 px moves do not
    // keep the throw.
    EXPECT_EQ(inertia.m_fVelocityX, 0.0f);
}

TEST_F(Inertia, AThrowDecaysByTheRatioAndHalvesInFourteenSteps) {
    Gesture({{10000, 100.0f, 0.0f}, {20000, 40.0f, 0.0f}});
    ASSERT_NEAR(inertia.m_fVelocityX, 24.0f, 1e-5f);
    f32 out[3] = {1.0f, 1.0f, 1.0f};
    // Step writes the velocity times the frame ratio into out[0] and out[1], zeroes out[2], then
    // multiplies the velocity by the ratio 0.95.
    inertia.Step(out);
    EXPECT_NEAR(out[0], 24.0f, 1e-5f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_NEAR(inertia.m_fVelocityX, 24.0f * 0.95f, 1e-5f);
    u32 steps = 1;
    // Step k writes 24 x 0.95^(k-1). Since 0.95^13 is about 0.513 and 0.95^14 about 0.488, the
    // loop stops after the 15th step, at about 11.7.
    while (out[0] > 12.0f && steps < 100) {
        inertia.Step(out);
        ++steps;
    }
    EXPECT_EQ(steps, 15u) << "the 15th displacement is the first at half the first one or less";

    // The frame ratio scales the displacement, not the decay.
    const f32 v = inertia.m_fVelocityX;
    ctx->m_fFrameRatio = 2.0;
    inertia.Step(out);
    EXPECT_NEAR(out[0], 2.0f * v, 1e-5f);
    EXPECT_NEAR(inertia.m_fVelocityX, 0.95f * v, 1e-5f);

    // After Stop the velocity is gone, so the next Step writes no displacement.
    inertia.Stop();
    inertia.Step(out);
    EXPECT_EQ(out[0], 0.0f);
}

TEST_F(Inertia, APressEndsAThrow) {
    Gesture({{10000, 100.0f, 0.0f}, {20000, 40.0f, 0.0f}});
    ASSERT_NE(inertia.m_fVelocityX, 0.0f);
    // A new press drops the running throw and the recorded samples before any Step runs.
    inertia.BeginDrag(5.0f, 5.0f);
    f32 out[3];
    inertia.Step(out);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(inertia.m_nSampleCount, 0);
}

struct KeysRow {
    const char* label;
    std::string text;  // the main parameters; empty: none
    f32 testRef;
    f32 decRatio;
};

TEST_F(Inertia, InitReadsTheReferenceAndTheRatioFromTheMainParameters) {
    // Keys are read only from the DRAGGING_INERTIA section; missing keys keep the defaults 30 and
    // 0.95, and no row changes the velocity scale 30.
    const KeysRow rows[] = {
        {"no parameters", "", 30.0f, 0.95f},
        {"keys in another section", "[DRAGGING]\nDRAGGING_TEST_REF = 50\nDRAGGING_SPEED_DEC_RATIO = 0.5\n", 30.0f,
         0.95f},
        {"both keys", "[DRAGGING_INERTIA]\nDRAGGING_TEST_REF = 50\nDRAGGING_SPEED_DEC_RATIO = 0.5\n", 50.0f, 0.5f},
    };
    for (const KeysRow& row : rows) {
        SCOPED_TRACE(row.label);
        CParameters_Static params{row.text.data(), static_cast<u32>(row.text.size())};
        // An empty text is passed as a null pointer, covering Init without any parameters.
        ctx->m_pParamsGame = row.text.empty() ? nullptr : &params;
        CInertiaPosition fresh{ctx, u"keys"};
        ASSERT_EQ(fresh.Init(), ERR_OK);
        // Cleared right after Init, because params is local to this iteration while the context
        // outlives it.
        ctx->m_pParamsGame = nullptr;
        EXPECT_EQ(fresh.m_fTestRef, row.testRef);
        EXPECT_EQ(fresh.m_fDecRatio, row.decRatio);
        EXPECT_EQ(fresh.m_fVelocityScale, 30.0f);
        // Init creates the stopwatch whichever parameters it read.
        ASSERT_NE(fresh.m_pTimer, nullptr);
    }
}

TEST_F(Inertia, TheReadReferenceDecidesTheThrow) {
    const std::string text = "[DRAGGING_INERTIA]\nDRAGGING_TEST_REF = 50\n";
    CParameters_Static params{text.data(), static_cast<u32>(text.size())};
    ctx->m_pParamsGame = &params;
    // Init runs a second time on the fixture's object to take the new reference.
    ASSERT_EQ(inertia.Init(), ERR_OK);
    ctx->m_pParamsGame = nullptr;
    Gesture({{10000, 100.0f, 0.0f}, {20000, 40.0f, 0.0f}});
    EXPECT_EQ(inertia.m_fVelocityX, 0.0f) << "40 px is below a reference of 50";
    // With a reference of 50, the average offset 40 does not throw while 60 does: 60 x 0.02 x 30 =
    // 36.
    Gesture({{10000, 100.0f, 0.0f}, {20000, 60.0f, 0.0f}});
    EXPECT_NEAR(inertia.m_fVelocityX, 36.0f, 1e-5f);
}

TEST_F(Inertia, InitFailsWithoutAStopwatchAndTheDragsStillDoNoHarm) {
    // Breaking the test clock makes the stopwatch creation fail, so Init returns ERR_FAIL and
    // leaves m_pTimer null.
    clock.Break();
    CInertiaPosition broken{ctx, u"broken"};
    EXPECT_EQ(broken.Init(), ERR_FAIL);
    EXPECT_EQ(broken.m_pTimer, nullptr);
    // The drag calls still run without a timer; with no elapsed time measured, EndDrag computes a
    // zero velocity.
    broken.BeginDrag(0.0f, 0.0f);
    broken.Drag(100.0f, 0.0f);
    broken.Drag(200.0f, 0.0f);
    broken.EndDrag(200.0f, 0.0f);
    EXPECT_EQ(broken.m_fVelocityX, 0.0f) << "no time passed, so no throw";
    // Release succeeds even though Init failed.
    EXPECT_EQ(broken.Release(), ERR_OK);
}

}  // namespace
