/*
 * Exercises the object modifiers through their factory. Make creates a modifier of one type on the
 * fixture's world context, Scales builds a scale modifier from per-frame durations, and Saved and
 * LoadBlock pass a modifier through an in-memory stream. The tests check the key table CreateKeys
 * derives from durations, how Step advances in loop, once and ranged play, and how each value kind
 * blends between two frames. They also cover the vertex modifiers that write into a memory object,
 * and check that Load, LoadState and ReadAnimationStream refuse damaged or cut input. The fixture
 * fixes the frame ratio and the random seed so that steps and random starts repeat exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "MemoryRenderer.h"
#include "StreamBytes.h"
#include "Vask3D/3DCamera.h"
#include "Vask3D/3DObjectModifier.h"
#include "Vask3D/Random.h"
#include "VaskUtils/Memory.h"

namespace {

using vasktest::F32;
using vasktest::LE32;

// Lets std::unique_ptr release a modifier through DestroyObjectModifier, the factory's
// counterpart, rather than through delete.
struct ModifierDeleter {
    void operator()(C3DObjectModifier* m) const { DestroyObjectModifier(m); }
};
template <class Kind = C3DObjectModifier>
using Owned = std::unique_ptr<Kind, ModifierDeleter>;

class Modifier : public ::testing::Test {
protected:
    // A frame ratio of 1 makes one Step advance a frame's time by 1, and the expected values below
    // are traced with that. The fixed seed makes RandomizeStart draw the same sequence on every
    // run.
    void SetUp() override {
        w.ctx->m_fFrameRatio = 1.0;
        RandomSeed(w.ctx, 5489);
    }

    template <class Kind>
    Owned<Kind> Make(u32 type) {
        // The cast does not check the kind, so the caller must pass a type whose factory result
        // really is a Kind.
        return Owned<Kind>(static_cast<Kind*>(CreateObjectModifier(type, w.ctx)));
    }

    // A scale modifier over frames of the given durations (values 1, 2, 3 ..).
    Owned<C3DObjectModifierScale> Scales(std::vector<f32> durations, u32 keyCount = 0) {
        std::vector<S3DModifierKey3> frames(durations.size());
        for (std::size_t f = 0; f < durations.size(); ++f) {
            frames[f].m_fDuration = durations[f];
            // Frame f gets the value f + 1, so that every frame holds a different value.
            frames[f].m_fValue = static_cast<f32>(f + 1);
        }
        auto m = Make<C3DObjectModifierScale>(MODIFIER_SCALE);
        // A key count of 0 lets CreateKeys size the table itself, while a nonzero count caps it.
        // The last argument, 1, is the key step, which puts keys at whole times as the cases in
        // KeyTablesFollowTheDurations show.
        EXPECT_EQ(m->CreateKeys(nullptr, 0, frames.data(), static_cast<u32>(frames.size()),
                                keyCount, 1.0f),
                  ERR_OK);
        return m;
    }

    Result LoadBlock(C3DObjectModifier* m, const std::string& bytes, u32 frameCount) {
        // The copy is needed because CStream_Static takes a writable pointer and the caller's
        // string is const.
        std::string copy = bytes;
        CStream_Static s(STREAM_READ, copy.data(), static_cast<u32>(copy.size()));
        EXPECT_EQ(s.Open(), ERR_OK);
        // Load takes the frame count as an argument, so callers pass the block without the leading
        // count word that Save writes.
        return m->Load(&s, frameCount);
    }

    std::string Saved(C3DObjectModifier* m) {
        // The stream is growable, unbuffered and starts empty, so GetData and GetSize cover
        // exactly what Save wrote.
        CStream_Static s(STREAM_WRITE | STREAM_NO_BUFFER | STREAM_GROWABLE, nullptr, 0);
        EXPECT_EQ(s.Open(), ERR_OK);
        EXPECT_EQ(m->Save(&s), ERR_OK);
        return std::string(reinterpret_cast<const char*>(s.GetData()), s.GetSize());
    }

    memrender::MemoryWorld<> w;
};

// Keys sit at whole time steps inside each frame. A key landing on a frame's end is replaced by
// the next frame's first key, except after the last frame, where the overshoot stays. A
// zero-length frame gets one key at time 0. For example, durations 2 and 1 give frame 0 keys at 0
// and 1, then (1, 0) in place of (0, 2).
TEST_F(Modifier, KeyTablesFollowTheDurations) {
    struct Case {
        const char* label;
        std::vector<f32> durations;
        std::vector<std::pair<u32, f32>> keys;
    };
    const Case cases[] = {
        {"2, 1: the overshoot (0, 2) is replaced", {2.0f, 1.0f}, {{0, 0}, {0, 1}, {1, 0}}},
        {"1, 2: the last overshoot stays", {1.0f, 2.0f}, {{0, 0}, {1, 0}, {1, 1}, {1, 2}}},
        {"2.5: overshoot at 3", {2.5f}, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},
        {"zero durations: one key each", {0.0f, 0.0f}, {{0, 0}, {1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto m = Scales(c.durations);
        ASSERT_EQ(m->m_nKeyCount, c.keys.size());
        for (std::size_t k = 0; k < c.keys.size(); ++k) {
            EXPECT_EQ(m->m_pKeys[k].m_nFrame, c.keys[k].first);
            EXPECT_FLOAT_EQ(m->m_pKeys[k].m_fTime, c.keys[k].second);
        }
    }
}

// Durations 1 and 4 need six keys: one for frame 0, and times 0 to 4 for frame 1. CountKeys
// reports all six, while a cap of two stops the table after (0, 0) and (1, 0).
TEST_F(Modifier, ShortKeyCountCutsTheTableInsteadOfOverflowing) {
    auto m = Scales({1.0f, 4.0f}, 2);
    ASSERT_EQ(m->m_nKeyCount, 2u);
    EXPECT_EQ(m->m_pKeys[1].m_nFrame, 1u);
    EXPECT_FLOAT_EQ(m->m_pKeys[1].m_fTime, 0.0f);
    EXPECT_EQ(m->CountKeys(2, 1.0f), 6u);
}

TEST_F(Modifier, LoopAndOnceStepThroughTheFrames) {
    auto loop = Scales({2.0f, 1.0f});
    std::vector<f32> got;
    for (int i = 0; i < 4; ++i) got.push_back(loop->Step());
    // Step returns the progress through the current frame. Frame 0, of length 2, gives 0.5 and
    // then 1.0. Frame 1, of length 1, gives 1.0. The loop then returns to frame 0 at 0.5.
    EXPECT_EQ(got, (std::vector<f32>{0.5f, 1.0f, 1.0f, 0.5f}));
    EXPECT_EQ(loop->m_nFrame, 0u);

    auto once = Scales({2.0f, 1.0f});
    // In once mode, three steps cover the three time units. The fourth step returns 0 and marks
    // the modifier finished, and later steps stay at 0.
    once->SetMode(MODIFIER_ONCE, 1);
    for (int i = 0; i < 3; ++i) EXPECT_GT(once->Step(), 0.0f);
    EXPECT_FALSE(once->IsFinished());
    EXPECT_EQ(once->Step(), 0.0f);
    EXPECT_TRUE(once->IsFinished());
    EXPECT_EQ(once->Step(), 0.0f);
    EXPECT_TRUE(once->IsFinished());
}

// Whether every frame has zero length or one step is far longer than the whole animation, Step
// must still end with a finite value and a frame inside the table.
TEST_F(Modifier, ZeroDurationsAndLongPausesEndTheStep) {
    auto zero = Scales({0.0f, 0.0f, 0.0f});
    const f32 f = zero->Step();
    EXPECT_TRUE(std::isfinite(f));
    EXPECT_LT(zero->m_nFrame, 3u);

    auto pause = Scales({1.0f, 1.0f});
    w.ctx->m_fFrameRatio = 1e9;
    EXPECT_TRUE(std::isfinite(pause->Step()));
    EXPECT_LT(pause->m_nFrame, 2u);
}

TEST_F(Modifier, SetRangeSetsTheSpeedAndJumps) {
    auto m = Scales(std::vector<f32>(10, 1.0f));
    ASSERT_EQ(m->m_nKeyCount, 10u);
    // A start and end of 0 select all ten keys, and their count is returned. Ten keys over a
    // length of 2.0 give the speed 10/60 that the test expects.
    EXPECT_EQ(m->SetRange(0, 0, 2.0f, 1), 10u);
    EXPECT_FLOAT_EQ(m->m_fSpeed, 10.0f / 60.0f);
    // A length of 0 leaves the speed at 1, and the modifier jumps to key 4.
    m->SetRange(4, 6, 0.0f, 0);
    EXPECT_EQ(m->m_nFrame, 4u);
    EXPECT_EQ(m->m_fSpeed, 1.0f);
    EXPECT_EQ(m->m_nRangeEnd, 6u);
    // a range ending inside the animation jumps back to its start
    for (int i = 0; i < 3; ++i) m->Step();
    EXPECT_EQ(m->m_nFrame, 4u);
    // A start past the table falls back to key 0, while the valid end of 3 is kept.
    m->SetRange(99, 3, 0.0f, 0);
    EXPECT_EQ(m->m_nRangeStart, 0u);
    EXPECT_EQ(m->m_nRangeEnd, 3u);
}

TEST_F(Modifier, ValueKindsBlend) {
    w.ctx->m_fFrameRatio = 1.0;  // f = 0.5 on the first step over frames of 2
    S3DModifierKey5 turns[2] = {{0, 2.0f, {3.0f, 0.0f, 1.0f}}, {0, 2.0f, {-3.0f, 0.0f, 2.0f}}};
    auto rotation = Make<C3DObjectModifierRotation>(MODIFIER_ROTATION);
    ASSERT_EQ(rotation->CreateKeys(nullptr, 0, turns, 2, 0, 1.0f), ERR_OK);
    f32 out[3];
    rotation->Evaluate(out);
    // Angles 3 and -3 blend the short way, across ±π, so their midpoint is about π in magnitude
    // and not 0. The third component blends linearly from 1 to 2, giving 1.5.
    EXPECT_NEAR(std::fabs(out[0]), 3.1415927f, 1e-5f);
    EXPECT_FLOAT_EQ(out[2], 1.5f);

    S3DModifierKey3 colours[2] = {{0, 2.0f, {}}, {0, 2.0f, {}}};
    colours[0].m_nColor = 0xFF000000u;
    colours[1].m_nColor = 0x80FF0000u;
    auto colour = Make<C3DObjectModifierDirectColor>(MODIFIER_DIRECT_COLOR);
    ASSERT_EQ(colour->CreateKeys(nullptr, 0, colours, 2, 0, 1.0f), ERR_OK);
    // Colours blend per channel and the result is truncated. Alpha (0xFF + 0x80) / 2 = 191.5 gives
    // 0xBF, and red (0 + 0xFF) / 2 = 127.5 gives 0x7F.
    EXPECT_EQ(colour->Evaluate(), 0xBF7F0000u);

    S3DModifierKey3 alphas[2] = {{0, 2.0f, {}}, {0, 2.0f, {}}};
    alphas[0].m_fValue = 3.0f;  // outside 0..1, as a damaged file may hold
    alphas[1].m_fValue = 5.0f;
    auto alpha = Make<C3DObjectModifierDirectAlpha>(MODIFIER_DIRECT_ALPHA);
    ASSERT_EQ(alpha->CreateKeys(nullptr, 0, alphas, 2, 0, 1.0f), ERR_OK);
    // Alpha values outside 0..1 are clamped, so values from 3 to 5 give 255 and values of -2 give
    // 0.
    EXPECT_EQ(alpha->Evaluate(), 255u);
    alphas[0].m_fValue = alphas[1].m_fValue = -2.0f;
    ASSERT_EQ(alpha->CreateKeys(nullptr, 0, alphas, 2, 0, 1.0f), ERR_OK);
    EXPECT_EQ(alpha->Evaluate(), 0u);

    S3DModifierKey3 scales[2] = {{0, 2.0f, {}}, {0, 2.0f, {}}};
    scales[0].m_fValue = 2.0f;
    scales[1].m_fValue = 4.0f;
    auto scale = Make<C3DObjectModifierScale>(MODIFIER_SCALE);
    ASSERT_EQ(scale->CreateKeys(nullptr, 0, scales, 2, 0, 1.0f), ERR_OK);
    EXPECT_FLOAT_EQ(scales[1].m_fValue, 2.0f);  // relative to the first, in place
    // CreateKeys rewrote the second key as 4 / 2 = 2, and halfway between 1 and 2 is 1.5.
    EXPECT_FLOAT_EQ(scale->Evaluate(), 1.5f);

    S3DModifierKey5 moves[2] = {{0, 2.0f, {1, 1, 1}}, {0, 2.0f, {3, 1, -1}}};
    auto position = Make<C3DObjectModifierPosition>(MODIFIER_POSITION);
    ASSERT_EQ(position->CreateKeys(nullptr, 0, moves, 2, 0, 1.0f), ERR_OK);
    position->Evaluate(out);
    // Positions are offsets from the first key: the midpoint (2, 1, 0) less (1, 1, 1) gives (1, 0,
    // -1).
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_FLOAT_EQ(out[1], 0.0f);
    EXPECT_FLOAT_EQ(out[2], -1.0f);
}

TEST_F(Modifier, RandomFramesStayBelowTheCount) {
    // The expected frames match the high 32 bits of the 64-bit product of the random word and the
    // count. For example, 0x80000000 × 4 = 2^33, whose high word is 2. Even an all-ones word stays
    // below the count.
    EXPECT_EQ(ModifierRandomFrame(0xFFFFFFFFu, 3), 2u);
    EXPECT_EQ(ModifierRandomFrame(0xFFFFFFFFu, 0xFFFFFFFFu), 0xFFFFFFFEu);
    EXPECT_EQ(ModifierRandomFrame(0x80000000u, 4), 2u);
    auto m = Scales({1.0f, 2.0f, 3.0f});
    // Each RandomizeStart must pick a frame inside the table and a time no later than that frame's
    // duration.
    for (int i = 0; i < 50; ++i) {
        m->RandomizeStart();
        ASSERT_LT(m->m_nFrame, 3u);
        ASSERT_LE(m->m_fTime, m->GetKeyDuration(m->m_nFrame));
    }
}

// Two triangles of a quad, three vertices each, in subset 0.
memrender::CMemoryObject* Triangles(memrender::MemoryWorld<>& w, u32 faces) {
    auto* o = w.NewObject();
    EXPECT_EQ(o->Create(1, 3 * faces, 3 * faces), ERR_OK);
    o->Lock();
    // Sequential indices make index i name vertex i, so face k's corners are vertices 3k to 3k +
    // 2, as the frame data assumes.
    o->FillIndicesSequential();
    o->SetSubsetRecord(0, 0, 3 * faces, 0, 3 * faces, faces, PRIMITIVE_TRIANGLE_LIST, CULL_NONE,
                       -1);
    o->Unlock(1);
    return o;
}

// Vertex frames of `faces` faces whose values are base + the float's number.
S3DModifierFrame* VertexFrames(u32 count, u32 faces, u32 floats, f32 duration) {
    auto* frames = static_cast<S3DModifierFrame*>(MemCalloc(count, sizeof(S3DModifierFrame)));
    // Each face is one zeroed 4-byte word followed by `floats` 4-byte values.
    const std::size_t faceSize = 4 + 4 * floats;
    for (u32 f = 0; f < count; ++f) {
        frames[f].m_fDuration = duration;
        frames[f].m_nFaceCount = faces;
        u8* bytes = static_cast<u8*>(MemCalloc(faces, faceSize));
        for (u32 k = 0; k < faces; ++k) {
            for (u32 n = 0; n < floats; ++n) {
                // For example, frame 1, face 0, float 6 holds 106.
                const f32 v = 100.0f * f + 10.0f * k + n;
                std::memcpy(bytes + faceSize * k + 4 + 4 * n, &v, 4);
            }
        }
        frames[f].m_pFaces = bytes;
    }
    return frames;
}

TEST_F(Modifier, VertexPositionsWriteOncePerPosition) {
    auto* o = Triangles(w, 1);
    auto m = Make<C3DObjectModifierVertexPosition>(MODIFIER_VERTEX_POSITION);
    // Nine floats per face are the x, y and z of three corners. Vertex 2's x is float 6, which is
    // 6 in frame 0 and 106 in frame 1.
    ASSERT_EQ(m->CreateKeys(o, 0, VertexFrames(2, 1, 9, 2.0f), 2, 0, 1.0f), ERR_OK);
    // A frame ratio of 0 evaluates without advancing time.
    w.ctx->m_fFrameRatio = 0.0;
    EXPECT_EQ(m->Evaluate(), ERR_OK);
    EXPECT_FLOAT_EQ(o->m_Vertices[2].position[0], 6.0f);
    o->m_Vertices[2].position[0] = -1.0f;
    EXPECT_EQ(m->Evaluate(), ERR_OK);  // still at 0.0: not written again
    EXPECT_FLOAT_EQ(o->m_Vertices[2].position[0], -1.0f);
    w.ctx->m_fFrameRatio = 1.0;
    EXPECT_EQ(m->Evaluate(), ERR_OK);  // halfway to frame 1
    // Halfway from 6 to 106 is 56.
    EXPECT_FLOAT_EQ(o->m_Vertices[2].position[0], 56.0f);
}

TEST_F(Modifier, VertexFacesPastTheSubsetOrFramesAreSkipped) {
    auto* o = Triangles(w, 1);
    // three faces per frame against a one-face subset; frame 1 has one face
    S3DModifierFrame* frames = VertexFrames(2, 3, 6, 1.0f);
    frames[1].m_nFaceCount = 1;
    auto m = Make<C3DObjectModifierVertexTexture>(MODIFIER_VERTEX_TEXTURE);
    ASSERT_EQ(m->CreateKeys(o, 0, frames, 2, 0, 1.0f), ERR_OK);
    m->SetReverse(1);
    w.ctx->m_fFrameRatio = 0.5;
    EXPECT_EQ(m->Evaluate(), ERR_OK);  // frame 0 shows frame 1 (one face)
    // Vertex 1's u is float 2 of face 0, which in frame 1 is 100 + 2 = 102.
    EXPECT_FLOAT_EQ(o->m_Vertices[1].uv0[0], 102.0f);
    auto* other = Triangles(w, 1);
    m->m_pTarget = other;
    m->m_nSubset = 5;  // no such subset
    // Pointing at a subset the target lacks, and clearing m_bApplied, forces a fresh write. That
    // write must be skipped rather than fail.
    m->m_bApplied = 0;
    EXPECT_EQ(m->Evaluate(), ERR_OK);
    f32 min[2], max[2];
    // Frame 1's single face has u values 100, 102 and 104, and v values 101, 103 and 105.
    m->GetFrameUVBounds(1, min, max);
    EXPECT_FLOAT_EQ(min[0], 100.0f);
    EXPECT_FLOAT_EQ(max[1], 105.0f);
    // frames of different face counts cannot be stored as one block
    CStream_Static s(STREAM_WRITE | STREAM_NO_BUFFER | STREAM_GROWABLE, nullptr, 0);
    ASSERT_EQ(s.Open(), ERR_OK);
    EXPECT_EQ(m->Save(&s), ERR_FAIL);
}

TEST_F(Modifier, EveryKindSavesAndLoadsBack) {
    for (u32 type = 0; type < MODIFIER_TYPE_COUNT; ++type) {
        SCOPED_TRACE(type);
        auto m = Make<C3DObjectModifier>(type);
        const f32 d[3] = {1.0f, 2.5f, 0.5f};
        Result made;
        if (type == MODIFIER_VERTEX_POSITION || type == MODIFIER_VERTEX_TEXTURE) {
            // The vertex kinds get three frames of two faces, each lasting 1.5. Subset 2 and key
            // step 0.5 must survive the round trip.
            made = m->CreateKeys(nullptr, 2, VertexFrames(3, 2, type == 5 ? 9 : 6, 1.5f), 3, 0,
                                 0.5f);
        } else if (type == MODIFIER_POSITION || type == MODIFIER_ROTATION) {
            S3DModifierKey5 frames[3] = {{0, d[0], {1, 2, 3}}, {0, d[1], {4, 5, 6}},
                                         {0, d[2], {7, 8, 9}}};
            made = m->CreateKeys(nullptr, 2, frames, 3, 0, 0.5f);
        } else {
            S3DModifierKey3 frames[3] = {{0, d[0], {}}, {0, d[1], {}}, {0, d[2], {}}};
            frames[0].m_nColor = 0x3F800000u;
            frames[1].m_nColor = 0x40000000u;
            frames[2].m_nColor = 0x80FF00FFu;
            made = m->CreateKeys(nullptr, 2, frames, 3, 0, 0.5f);
        }
        ASSERT_EQ(made, ERR_OK);
        const std::string bytes = Saved(m.get());
        ASSERT_GE(bytes.size(), 4u);
        // The first word of the saved bytes is the frame count, which Load takes as an argument,
        // so only the bytes from offset 4 are fed back.
        EXPECT_EQ(bytes.substr(0, 8), LE32(3) + LE32(2));

        auto back = Make<C3DObjectModifier>(type);
        ASSERT_EQ(LoadBlock(back.get(), bytes.substr(4), 3), ERR_OK);
        EXPECT_EQ(back->m_nSubset, 2u);
        EXPECT_EQ(back->m_nFrame, 0u);  // SetRange moved to key 0
        // Saving the loaded modifier must reproduce the same bytes.
        EXPECT_EQ(Saved(back.get()), bytes);
        // a second load replaces the first without a leak
        ASSERT_EQ(LoadBlock(back.get(), bytes.substr(4), 3), ERR_OK);
    }
}

TEST_F(Modifier, DamagedBlocksAreRefused) {
    auto scaleBlock = [](u32 version, u32 keyCount, std::string keys, std::string frames) {
        // The block holds a version, a word left at 0, the key step and the key count. Each key
        // follows as a frame and a time, and then each frame as a duration and a value.
        return LE32(version) + LE32(0) + F32(1.0f) + LE32(keyCount) + keys + frames;
    };
    const std::string oneKey = LE32(0) + F32(0.0f);
    const std::string goodFrames = F32(1.0f) + F32(1.0f) + F32(1.0f) + F32(2.0f);
    struct Case {
        const char* label;
        u32 type;
        u32 frameCount;
        std::string block;
    };
    // For the vertex kinds, each frame begins with a face count and a duration.
    const Case cases[] = {
        {"version 1", 0, 2, scaleBlock(1, 1, oneKey, goodFrames)},
        {"frame count 0", 0, 0, scaleBlock(2, 1, oneKey, "")},
        {"key count 0", 0, 2, scaleBlock(2, 0, "", goodFrames)},
        {"key count past the end", 0, 2, scaleBlock(2, 0x10000000u, oneKey, goodFrames)},
        {"key frame past the frames", 0, 2, scaleBlock(2, 1, LE32(2) + F32(0), goodFrames)},
        {"key time not finite", 0, 2, scaleBlock(2, 1, LE32(0) + F32(INFINITY), goodFrames)},
        {"zero duration", 0, 2, scaleBlock(2, 1, oneKey, F32(1.0f) + F32(1) + F32(0) + F32(2))},
        {"negative duration", 0, 2, scaleBlock(2, 1, oneKey, F32(-1) + F32(1) + F32(1) + F32(2))},
        {"NaN duration", 0, 2, scaleBlock(2, 1, oneKey, F32(NAN) + F32(1) + F32(1) + F32(2))},
        {"key step 0", 0, 2,
         LE32(2) + LE32(0) + F32(0.0f) + LE32(1) + oneKey + goodFrames},
        {"vertex face count 0", 5, 1, scaleBlock(2, 1, oneKey, LE32(0) + F32(1.0f))},
        {"vertex faces past the end", 6, 1,
         scaleBlock(2, 1, oneKey, LE32(0x20000000u) + F32(1.0f))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto m = Make<C3DObjectModifier>(c.type);
        EXPECT_EQ(LoadBlock(m.get(), c.block, c.frameCount), ERR_FAIL);
        // A refused block must leave no keys behind, and Step on the empty modifier returns 0.
        EXPECT_EQ(m->m_nKeyCount, 0u);
        EXPECT_EQ(m->Step(), 0.0f);
    }
    // cut at every byte
    const std::string good = scaleBlock(2, 1, oneKey, goodFrames);
    // Every proper prefix of the valid block must fail. The whole block then loads, which shows
    // that each case above fails for the reason in its label.
    for (std::size_t n = 0; n < good.size(); ++n) {
        auto m = Make<C3DObjectModifier>(MODIFIER_SCALE);
        EXPECT_EQ(LoadBlock(m.get(), good.substr(0, n), 2), ERR_FAIL) << n;
    }
    auto m = Make<C3DObjectModifier>(MODIFIER_SCALE);
    EXPECT_EQ(LoadBlock(m.get(), good, 2), ERR_OK);
}

TEST_F(Modifier, StateRoundTripsAndIsClampedOnLoad) {
    auto m = Scales({1.0f, 1.0f, 1.0f});
    m->SetRange(1, 2, 0.0f, 1);
    m->Step();
    CStream_Static out(STREAM_WRITE | STREAM_NO_BUFFER | STREAM_GROWABLE, nullptr, 0);
    ASSERT_EQ(out.Open(), ERR_OK);
    ASSERT_EQ(m->SaveState(0, &out), ERR_OK);
    std::string state(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
    // The state record is 31 bytes, and the hand-built record below has the same size.
    ASSERT_EQ(state.size(), 31u);

    auto back = Scales({1.0f, 1.0f, 1.0f});
    CStream_Static in(STREAM_READ, state.data(), static_cast<u32>(state.size()));
    ASSERT_EQ(in.Open(), ERR_OK);
    ASSERT_EQ(back->LoadState(&in), ERR_OK);
    EXPECT_EQ(back->m_nRangeStart, 1u);
    EXPECT_EQ(back->m_nRangeEnd, 2u);
    EXPECT_EQ(back->m_nFrame, m->m_nFrame);

    // a profile from other data: range and frame past this modifier's tables
    std::string bad = LE32(2) + std::string(1, '\7') + std::string(1, '\0') + F32(1.0f) +
                      F32(NAN) + LE32(50) + LE32(99) + LE32(7) + F32(-4.0f) + std::string(1, '\0');
    CStream_Static badIn(STREAM_READ, bad.data(), static_cast<u32>(bad.size()));
    ASSERT_EQ(badIn.Open(), ERR_OK);
    ASSERT_EQ(back->LoadState(&badIn), ERR_OK);
    // LoadState clamps these values rather than refusing them. The flag reads as 1, the range
    // falls back to the whole table 0..3, the frame and time reset to 0, and the speed resets to
    // 1.
    EXPECT_EQ(back->m_bApplied, 1);
    EXPECT_EQ(back->m_nRangeStart, 0u);
    EXPECT_EQ(back->m_nRangeEnd, 3u);
    EXPECT_EQ(back->m_nFrame, 0u);
    EXPECT_EQ(back->m_fTime, 0.0f);
    EXPECT_EQ(back->m_fSpeed, 1.0f);
    for (int i = 0; i < 10; ++i) back->Step();
    EXPECT_LT(back->m_nFrame, 3u);

    // A record one byte short must fail.
    CStream_Static cut(STREAM_READ, state.data(), 30);
    ASSERT_EQ(cut.Open(), ERR_OK);
    EXPECT_EQ(back->LoadState(&cut), ERR_FAIL);
}

TEST_F(Modifier, AnimationFilesHoldEveryObjectsModifiers) {
    auto scale = Scales({1.0f, 2.0f});
    S3DModifierKey3 colours[1] = {{0, 3.0f, {}}};
    colours[0].m_nColor = 0xFF102030u;
    auto colour = Make<C3DObjectModifierDirectColor>(MODIFIER_DIRECT_COLOR);
    ASSERT_EQ(colour->CreateKeys(nullptr, 1, colours, 1, 0, 1.0f), ERR_OK);
    // Each object has MODIFIER_TYPE_COUNT slots, indexed by object × count + type. Object 0 holds
    // a scale and object 1 a direct colour.
    std::vector<C3DObjectModifier*> table(2 * MODIFIER_TYPE_COUNT, nullptr);
    table[MODIFIER_SCALE] = scale.get();
    table[MODIFIER_TYPE_COUNT + MODIFIER_DIRECT_COLOR] = colour.get();

    CStream_Static out(STREAM_WRITE | STREAM_NO_BUFFER | STREAM_GROWABLE, nullptr, 0);
    ASSERT_EQ(out.Open(), ERR_OK);
    ASSERT_EQ(WriteAnimationStream(&out, table.data(), 2), ERR_OK);
    std::string file(reinterpret_cast<const char*>(out.GetData()), out.GetSize());

    // room for the three objects of the wrong count below
    std::vector<C3DObjectModifier*> back(3 * MODIFIER_TYPE_COUNT, nullptr);
    {
        CStream_Static in(STREAM_READ, file.data(), static_cast<u32>(file.size()));
        ASSERT_EQ(in.Open(), ERR_OK);
        ASSERT_EQ(ReadAnimationStream(&in, w.ctx, 2, back.data()), ERR_OK);
    }
    for (u32 i = 0; i < table.size(); ++i) {
        // Only the slots that were written come back, each with the type of its slot.
        EXPECT_EQ(back[i] != nullptr, table[i] != nullptr) << i;
        if (back[i]) {
            EXPECT_EQ(back[i]->GetType(), i % MODIFIER_TYPE_COUNT);
        }
        DestroyObjectModifier(back[i]);
        back[i] = nullptr;
    }
    CStream_Static wrongCount(STREAM_READ, file.data(), static_cast<u32>(file.size()));
    ASSERT_EQ(wrongCount.Open(), ERR_OK);
    // A file written for two objects is refused when three are expected.
    EXPECT_EQ(ReadAnimationStream(&wrongCount, w.ctx, 3, back.data()), ERR_FAIL);
    for (std::size_t n = 0; n < file.size(); n += 3) {
        CStream_Static cut(STREAM_READ, file.data(), static_cast<u32>(n));
        ASSERT_EQ(cut.Open(), ERR_OK);
        EXPECT_EQ(ReadAnimationStream(&cut, w.ctx, 2, back.data()), ERR_FAIL) << n;
        // Every cut, taken in steps of 3 bytes, fails and leaves every slot null, so no partly
        // read modifier reaches the caller.
        for (C3DObjectModifier* m : back) EXPECT_EQ(m, nullptr);
    }
}

}  // namespace
