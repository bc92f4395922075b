/*
 * Checks the engine's random generators, frame timer, stopwatch and easing curves against
 * independent references. RandomSeed and RandomNext work on a zeroed WorldContext or a standalone
 * RandomState and must match std::mt19937 output for output. CrtSrand and CrtRand are a separate
 * global generator, and RandomSeedFromTime draws from it after seeding with the tick count. Timer
 * tests install FakeCounter, whose reading and failure come from two globals, then drive
 * CTimerFactor, which writes frame ratio and rate into the context, and CHighResTimer, whose
 * elapsed microseconds must stay exact and saturate. Injected tick and counter sources are removed
 * after use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "Vask3D/Easing.h"
#include "Vask3D/Random.h"
#include "Vask3D/Timer.h"
#include "Vask3D/WorldContext.h"
#include "VaskUtils/Memory.h"
#include "platform/Time.h"

namespace {

// A context the way the world makes it: one zeroed allocation.
struct ZeroedContext {
    // MemCalloc gives zero-filled storage, so generator and timer fields start at zero; the
    // destructor frees it when the test's scope ends.
    WorldContext* p = static_cast<WorldContext*>(MemCalloc(1, sizeof(WorldContext)));
    ~ZeroedContext() { MemFree(p); }
    WorldContext* operator->() const { return p; }
};

// --- Random numbers ---

TEST(Random, ReferenceSequence) {
    ZeroedContext ctx;
    // The first outputs are pinned as literals, independent of the library engine used below.
    RandomSeed(ctx.p, 5489);
    EXPECT_EQ(RandomNext(ctx.p), 3499211612u);
    EXPECT_EQ(RandomNext(ctx.p), 581869302u);
    EXPECT_EQ(RandomNext(ctx.p), 3890346734u);

    // The standard library's engine is the published generator; compare
    // across several regenerations of the state and for other seeds.
    for (u32 seed : {5489u, 1u, 0x9E3779B9u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(seed);
        // Reseeding the same context for each seed exposes any state left over from the previous
        // one; 2000 outputs run past the 624-word state several times.
        RandomSeed(ctx.p, seed);
        std::mt19937 reference(seed);
        for (int i = 0; i < 2000; ++i) ASSERT_EQ(RandomNext(ctx.p), reference()) << "output " << i;
    }

    RandomSeed(ctx.p, 5489);
    u32 value = 0;
    // Only the last of 10000 outputs is checked, catching drift deep in the sequence.
    for (int i = 0; i < 10000; ++i) value = RandomNext(ctx.p);
    EXPECT_EQ(value, 4123659995u);
}

TEST(Random, ContextsAndStatesAreIndependent) {
    ZeroedContext a, b;
    RandomSeed(a.p, 777);
    RandomSeed(b.p, 777);
    // A RandomState seeded alike must give the same stream as two contexts drawn interleaved, so
    // none shares state with another.
    RandomState state{};
    RandomSeed(&state, 777);
    for (int i = 0; i < 1500; ++i) {
        const u32 v = RandomNext(a.p);
        ASSERT_EQ(v, RandomNext(b.p));
        ASSERT_EQ(v, RandomNext(&state));
    }
    // Reseeding starts the sequence again.
    RandomSeed(a.p, 777);
    std::mt19937 reference(777);
    EXPECT_EQ(RandomNext(a.p), reference());
}

TEST(Random, RuntimeGenerator) {
    CrtSrand(1);
    const std::vector<i32> expected = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    for (i32 e : expected) EXPECT_EQ(CrtRand(), e);
    CrtSrand(0);
    // Seed 0 gives its own fixed output, 38, not the output of seed 1.
    EXPECT_EQ(CrtRand(), 38);
    // Outputs stay in 15 bits whatever the state.
    CrtSrand(0xFFFFFFFFu);
    // Whatever the seed, every output must stay within 0 to 0x7FFF.
    for (int i = 0; i < 1000; ++i) {
        const i32 v = CrtRand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 0x7FFF);
    }
}

// Every seed that the tick counts in [first, last] can give.
std::vector<u32> SeedsBetweenTicks(u32 first, u32 last) {
    std::vector<u32> seeds;
    // Breaking on t == last instead of testing t <= last also ends the loop when last is
    // 0xFFFFFFFF. If the tick count wrapped between the readings (first > last), the loop walks up
    // through zero to reach last.
    for (u32 t = first;; ++t) {
        CrtSrand(t);
        // A tick's candidate seed is the first runtime output after seeding with that tick; this
        // reseeds the global runtime generator.
        seeds.push_back(static_cast<u32>(CrtRand()));
        if (t == last) break;
    }
    return seeds;
}

TEST(Random, ZeroSeedComesFromTheTickCount) {
    // Readings before and after bracket the call, since the clock may advance while it runs.
    u32 first = GetTickCount();
    const i32 seed = RandomSeedFromTime();
    u32 last = GetTickCount();
    std::vector<u32> candidates = SeedsBetweenTicks(first, last);
    EXPECT_NE(std::find(candidates.begin(), candidates.end(), static_cast<u32>(seed)), candidates.end());

    ZeroedContext ctx;
    first = GetTickCount();
    RandomSeed(ctx.p, 0);
    last = GetTickCount();
    // Seed 0 takes a clock-derived seed, so this draw must equal the first mt19937 output of one
    // candidate.
    const u32 drawn = RandomNext(ctx.p);
    bool matched = false;
    for (u32 s : SeedsBetweenTicks(first, last)) {
        std::mt19937 reference(s);
        matched = matched || reference() == drawn;
    }
    EXPECT_TRUE(matched);
}

u32 FixedTicks() { return 4242; }

// A fixed tick source makes clock-seeded streams repeat.
TEST(Random, FixedTickSourceGivesTheSameSeedEveryTime) {
    // With ticks fixed at 4242, both RandomSeedFromTime calls and both zero-seeded contexts must
    // agree.
    SetTickCountForTesting(&FixedTicks);
    EXPECT_EQ(GetTickCount(), 4242u);
    const i32 first = RandomSeedFromTime();
    ZeroedContext a, b;
    RandomSeed(a.p, 0);
    RandomSeed(b.p, 0);
    const u32 drawnA = RandomNext(a.p), drawnB = RandomNext(b.p);
    const i32 second = RandomSeedFromTime();
    // Restored before the checks so later tests read the real clock.
    SetTickCountForTesting(nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(drawnA, drawnB);
}

// --- Frame timer and stopwatch over an injected counter ---

i64 g_nCounter = 0;
// When false, FakeCounter reports failure without writing its output.
bool g_bCounterWorks = true;

bool FakeCounter(i64* counter) {
    if (!g_bCounterWorks) return false;
    *counter = g_nCounter;
    return true;
}

class TimerTest : public ::testing::Test {
protected:
    void Use(i64 frequency) { SetPerformanceCounterForTesting(FakeCounter, frequency); }
    void SetUp() override {
        // The globals outlive tests, so each test restarts the counter at 1000, working.
        g_nCounter = 1000;
        g_bCounterWorks = true;
    }
    void TearDown() override { SetPerformanceCounterForTesting(nullptr, 0); }
};

TEST_F(TimerTest, FrameRatioSequence) {
    constexpr i64 kFrequency = 6000;  // 100 ticks = 1/60 s
    Use(kFrequency);
    ZeroedContext ctx;
    CTimerFactor timer(ctx.p);
    ASSERT_EQ(timer.Start(), ERR_OK);
    EXPECT_EQ(timer.m_nFrequency, kFrequency);
    EXPECT_EQ(timer.m_nLastCounter, 1000);

    struct Frame {
        i64 counter;
        f64 ratio;
        f64 fps;
    };
    // The ratio is elapsed time in units of 1/30 s, and fps is frequency over the tick delta. For
    // example, 100 ticks at 6000 per second is 1/60 s, giving ratio 0.5 and fps 60; 6000 ticks
    // give ratio 30 and fps 1.
    const Frame frames[] = {
        {1100, 0.5, 60.0},  // 1/60 s after Start
        {1500, 2.0, 15.0},  // 1/15 s
        {1500, 0.0, 15.0},  // same tick: the rate is kept
        {1200, 0.0, 15.0},  // the counter went back: nothing measured
        {1400, 1.0, 30.0},  // measured from where it went back to
        {7400, 30.0, 1.0},  // one second
    };
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.counter);
        g_nCounter = f.counter;
        EXPECT_EQ(timer.Update(), ERR_OK);
        EXPECT_DOUBLE_EQ(ctx->m_fFrameRatio, f.ratio);
        EXPECT_DOUBLE_EQ(ctx->m_fFps, f.fps);
        // The reading is stored even when the counter went back, so the next frame is measured
        // from 1200.
        EXPECT_EQ(timer.m_nLastCounter, f.counter);
    }
}

TEST_F(TimerTest, FrameTimerFailures) {
    Use(6000);
    ZeroedContext ctx;
    CTimerFactor timer(ctx.p);
    // Before Start there is no frequency: no division by it.
    g_nCounter = 1100;
    // An unstarted timer on a zeroed context has frequency 0, yet Update returns ERR_OK with zero
    // ratio and rate.
    EXPECT_EQ(timer.Update(), ERR_OK);
    EXPECT_EQ(ctx->m_fFrameRatio, 0.0);
    EXPECT_EQ(ctx->m_fFps, 0.0);

    g_bCounterWorks = false;
    EXPECT_EQ(timer.Start(), ERR_FAIL);
    EXPECT_EQ(timer.m_nFrequency, 0);
}

TEST_F(TimerTest, StopwatchIsExact) {
    constexpr i64 kFrequency = 3579545;
    Use(kFrequency);
    CHighResTimer watch;
    g_nCounter = 10;
    ASSERT_TRUE(watch.Start());
    EXPECT_EQ(watch.m_nStart, 10);

    struct Reading {
        i64 ticks;
        i64 micros;
    };
    const Reading readings[] = {
        {0, 0},
        {3, 0},                                  // below one microsecond
        {358, 100},                              // 100.0127 us, truncated
        {kFrequency, 1000000},                   // one second, not 1193181
        {kFrequency * 3600, 3600000000LL},       // one hour
        {kFrequency * 3600 * 24 * 365, 31536000000000LL},
    };
    // Elapsed is ticks times 1000000 over the frequency, truncated. For the year case that product
    // is about 1.13e20, past the i64 limit of 9.22e18. Each read also stores the reading in
    // m_nNow.
    for (const Reading& r : readings) {
        SCOPED_TRACE(r.ticks);
        g_nCounter = 10 + r.ticks;
        EXPECT_EQ(watch.GetElapsedMicroseconds(), r.micros);
        EXPECT_EQ(watch.m_nNow, g_nCounter);
    }

    g_nCounter = 5;  // went back
    // A reading below the start gives 0, not a negative time.
    EXPECT_EQ(watch.GetElapsedMicroseconds(), 0);
}

TEST_F(TimerTest, StopwatchOverOtherFrequencies) {
    struct Case {
        i64 frequency;
        i64 ticks;
        i64 micros;
    };
    const Case cases[] = {
        {1000, 1500, 1500000},                           // slower than a microsecond
        {1, 7, 7000000},
        {1000000000, 10000000000000LL, 10000000000LL},   // the product exceeds 64 bits
        {1, INT64_MAX / 2, INT64_MAX},                   // saturates
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frequency);
        Use(c.frequency);
        CHighResTimer watch;
        g_nCounter = 0;
        ASSERT_TRUE(watch.Start());
        g_nCounter = c.ticks;
        // At 1e9 per second, 1e13 ticks give a product of 1e19, past INT64_MAX, while the answer
        // 1e10 fits. INT64_MAX/2 ticks at 1 per second cannot fit, so INT64_MAX is returned.
        EXPECT_EQ(watch.GetElapsedMicroseconds(), c.micros);
    }

    Use(1000);
    CHighResTimer watch;
    g_bCounterWorks = false;
    // After a failed Start the stopwatch reports 0.
    EXPECT_FALSE(watch.Start());
    EXPECT_EQ(watch.GetElapsedMicroseconds(), 0);
}

// --- Easing curves ---

TEST(Easing, Endpoints) {
    EXPECT_EQ(EaseInCubic(0.0f), 0.0f);
    EXPECT_EQ(EaseInCubic(1.0f), 1.0f);
    EXPECT_EQ(EaseOutExpo(0.0f), 0.0f);
    EXPECT_EQ(EaseOutExpo(1.0f), 1.0f);  // the formula alone gives 0.9990234
    EXPECT_EQ(EaseInSine(0.0f), 0.0f);
    // The sine curves are compared with tolerance at 1, since the float trigonometry need not land
    // exactly on 1.
    EXPECT_FLOAT_EQ(EaseInSine(1.0f), 1.0f);
    EXPECT_EQ(EaseOutSine(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(EaseOutSine(1.0f), 1.0f);
    EXPECT_EQ(EaseOutBounce(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(EaseOutBounce(1.0f), 1.0f);
}

TEST(Easing, InteriorValues) {
    const f64 halfPi = std::acos(0.0);
    for (f32 t : {0.1f, 0.25f, 0.5f, 0.9f}) {
        SCOPED_TRACE(t);
        EXPECT_FLOAT_EQ(EaseInCubic(t), t * t * t);
        // The reference is computed in double and rounded to float once.
        EXPECT_FLOAT_EQ(EaseOutExpo(t), static_cast<f32>(1.0 - std::pow(2.0, -10.0 * t)));
        EXPECT_NEAR(EaseInSine(t), 1.0 - std::cos(t * halfPi), 1e-6);
        EXPECT_NEAR(EaseOutSine(t), std::sin(t * halfPi), 1e-6);
    }
}

// The bounce with exact quarter-arcs, for reference away from the thresholds.
f64 IdealBounce(f64 t) {
    // n is d squared, so neighbouring arcs meet at height 1. For example, at 1/d the first arc
    // gives n*(1/d)^2 = 1 and the second gives n*(0.5/d)^2 + 0.75 = 0.25 + 0.75 = 1.
    const f64 n = 7.5625, d = 2.75;
    if (t < 1 / d) return n * t * t;
    if (t < 2 / d) return n * (t - 1.5 / d) * (t - 1.5 / d) + 0.75;
    if (t < 2.5 / d) return n * (t - 2.25 / d) * (t - 2.25 / d) + 0.9375;
    return n * (t - 2.625 / d) * (t - 2.625 / d) + 0.984375;
}

TEST(Easing, BounceArcs) {
    for (f32 t : {0.2f, 0.5f, 0.6f, 0.8f, 0.85f, 0.95f, 0.99f}) {
        SCOPED_TRACE(t);
        EXPECT_NEAR(EaseOutBounce(t), IdealBounce(t), 1e-6);
    }
    // On a threshold the next arc is used; the arcs meet there, so only the
    // last bit tells them apart.
    const f64 t1 = 0.36363637f;
    const f32 arc1 = static_cast<f32>(7.5625 * t1 * t1);
    const f32 arc2 = static_cast<f32>(7.5625 * (t1 - 0.54545456f) * (t1 - 0.54545456f) + 0.75);
    // If the arcs rounded alike, the check could not tell which one was used, so the test stops
    // here.
    ASSERT_NE(arc1, arc2);
    EXPECT_EQ(EaseOutBounce(0.36363637f), arc2);

    // 0.72727275f is the float nearest 2/2.75, and 0.8181818f the float nearest 2.25/2.75, the
    // third arc's centre.
    const f64 t2 = 0.72727275f;
    const f32 arc2b = static_cast<f32>(7.5625 * (t2 - 0.54545456f) * (t2 - 0.54545456f) + 0.75);
    const f32 arc3 = static_cast<f32>(7.5625 * (t2 - 0.8181818f) * (t2 - 0.8181818f) + 0.9375);
    ASSERT_NE(arc2b, arc3);
    EXPECT_EQ(EaseOutBounce(0.72727275f), arc3);

    // Just below a threshold the earlier arc still applies.
    const f32 below = std::nextafter(0.36363637f, 0.0f);
    EXPECT_EQ(EaseOutBounce(below), static_cast<f32>(7.5625 * static_cast<f64>(below) * below));
}

}  // namespace
