/*
 * Tests the particle kinds' fading, random draws, stepping and drawing through a small emitter
 * over a memory renderer. CTestEmitter owns one screen object of twenty image subsets, four
 * textures and a list of live particles; Spawn builds a particle, runs Init and a first step of
 * one frame, and keeps it only if its kind passes the mask, Init succeeds and that step does not
 * end it. Its Update releases and erases each particle whose step returns true. ParticuleFixture
 * seeds the generator with 7 so RandomTaken can count the values each Init draws by replaying that
 * seed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "MemoryRenderer.h"
#include "Vask3D/Random.h"
#include "Vask3D_ToolBox/Particule.h"
#include "Vask3D_ToolBox/ParticuleEmitter.h"
#include "Vask3D_ToolBox/ParticuleText.h"

using memrender::CMemoryObject;
using memrender::MemoryWorld;

namespace {

// Subsets 0 to 19 are the object's images; the base particle's subset 20 is one past them, so it
// draws nothing.
constexpr u32 kImages = 20;

// The game's emitter in small: one shared object of twenty images, four
// textures, a live list that spawns, updates, draws and removes.
class CTestEmitter : public CParticuleEmitter {
public:
    explicit CTestEmitter(MemoryWorld<>& mw) : CParticuleEmitter(mw.ctx) {
        m_pObject = mw.NewObject(OBJECT_SCREEN | OBJECT_INDEX16, RENDER_TEXTURE | RENDER_ALPHA);
        m_pObject->Create(kImages, 4 * kImages, 4 * kImages);
        // Fills each texture slot, so indices 0 to 3 are valid and texture 4 in the draw test lies
        // outside them.
        for (auto& texture : m_apTextures) texture = mw.engine->CreateTexture(0, 0);
    }
    ~CTestEmitter() override { Clear(); }

    template <class Particule, class... Args>
    Particule* Spawn(Args... args) {
        // Arguments are taken by value with deduced types, so call sites spell out u8, u32 and
        // const f32* to reach the right Init overload. The returned pointer stays valid until
        // Update or Clear removes it.
        auto particule = std::make_unique<Particule>(m_pContext, this);
        if (!(particule->GetKind() & m_nKindMask)) return nullptr;
        if (Failed(particule->Init(args...)) || particule->Update(ParticuleFrameSeconds(m_pContext))) {
            particule->Release();
            return nullptr;
        }
        m_Live.push_back(std::move(particule));
        return static_cast<Particule*>(m_Live.back().get());
    }
    void Update() {
        const f32 dt = ParticuleFrameSeconds(m_pContext);
        // erase returns the next iterator, so removing during the walk skips nothing.
        for (auto it = m_Live.begin(); it != m_Live.end();) {
            if ((*it)->Update(dt)) {
                (*it)->Release();
                it = m_Live.erase(it);
            } else {
                ++it;
            }
        }
    }
    void Draw() {
        for (auto& particule : m_Live) particule->Draw();
    }
    void Clear() {
        // Each particle is released before the list drops it; the destructor runs this so none is
        // left unreleased.
        for (auto& particule : m_Live) particule->Release();
        m_Live.clear();
    }
    CMemoryObject* Object() { return static_cast<CMemoryObject*>(m_pObject); }

    std::vector<std::unique_ptr<CParticule>> m_Live;
};

struct ParticuleFixture : ::testing::Test {
    ParticuleFixture() {
        mw.ctx->m_fFrameRatio = 3.0;  // a tenth of a second per frame
        RandomSeed(mw.ctx, 7);
    }
    // How many values the generator gave since the fixture seeded it.
    int RandomTaken() {
        RandomState replay{};
        RandomSeed(&replay, 7);
        for (int n = 0; n < 100; ++n) {
            if (std::memcmp(&replay, &mw.ctx->m_Random, sizeof(replay)) == 0) return n;
            RandomNext(&replay);
        }
        return -1;
    }

    MemoryWorld<> mw;
    CTestEmitter emitter{mw};
    // Spawn point at x 10, y 20; the draw and text tests check positions against it.
    const f32 origin[3] = {10.0f, 20.0f, 0.0f};
};

TEST(ParticuleFade, ProfilesAtTheStartMiddleAndEnd) {
    struct Case {
        u32 profile;
        f32 t, expected;
    };
    const Case cases[] = {
        {0, 0.0f, 0.0f}, {0, 0.5f, 1.0f}, {0, 1.0f, 0.0f},  // 1 - 1.02^3 clamps to 0
        {1, 0.0f, 0.0f}, {1, 0.5f, 1.0f}, {1, 1.0f, 0.0f},
        {2, 0.0f, 0.0f}, {2, 0.5f, 1.0f}, {2, 1.0f, 0.0f},
        {3, 0.0f, 0.0f}, {3, 0.5f, 1.0f}, {3, 1.0f, 0.0f},
        {0, 0.33f, 1.0f}, {0, 0.66f, 1.0f},  // on a bound: full
        {0, 0.165f, 0.121287f},                 // (3 x 0.165)^3 = 0.495^3
        {4, 0.5f, 0.25f}, {99, 0.0f, 0.25f},  // any other keeps the current alpha
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("profile " + std::to_string(c.profile) + " t " + std::to_string(c.t));
        // The tolerance of 2e-3 covers the cubic case, and every value must also stay at or above
        // zero.
        EXPECT_NEAR(ParticuleFadeAlpha(c.profile, c.t, 0.25f, nullptr), c.expected, 2e-3f);
        EXPECT_GE(ParticuleFadeAlpha(c.profile, c.t, 0.25f, nullptr), 0.0f);
    }
    bool out = false;
    // The out flag is set true by profile 3 at mid-life and false by profile 0 at the same point;
    // nullptr asks for no flag.
    ParticuleFadeAlpha(3, 0.5f, 0.0f, &out);
    EXPECT_TRUE(out);
    ParticuleFadeAlpha(0, 0.5f, 0.0f, &out);
    EXPECT_FALSE(out);
}

TEST(ParticuleFade, AlphaBytesStayWithinAByte) {
    // Truncates to a byte: 0.5 gives 127, not 128, while negatives and NaN give 0 and anything
    // over 1 gives 255.
    EXPECT_EQ(ParticuleAlphaByte(-0.5f), 0);
    EXPECT_EQ(ParticuleAlphaByte(std::nanf("")), 0);
    EXPECT_EQ(ParticuleAlphaByte(0.5f), 127);
    EXPECT_EQ(ParticuleAlphaByte(1.0f), 255);
    EXPECT_EQ(ParticuleAlphaByte(3.0f), 255);
}

TEST_F(ParticuleFixture, KindsAndTheBaseThatEndsAtOnce) {
    CParticule base(mw.ctx, &emitter);
    // The base particle ends on its first step, has kind 0, the out-of-range subset 20 and texture
    // 1.
    EXPECT_TRUE(base.Update(0.0f));
    EXPECT_EQ(base.GetKind(), 0u);
    EXPECT_EQ(base.m_nSubset, 20u);
    EXPECT_EQ(base.m_nTexture, 1u);
    // Each kind is one bit from 1 to 16, so the emitter's mask can choose any set of them.
    EXPECT_EQ(CParticuleKind1(mw.ctx, &emitter).GetKind(), 1u);
    EXPECT_EQ(CParticuleKind2(mw.ctx, &emitter).GetKind(), 2u);
    EXPECT_EQ(CParticuleKind4(mw.ctx, &emitter).GetKind(), 4u);
    EXPECT_EQ(CParticuleKind8(mw.ctx, &emitter).GetKind(), 8u);
    EXPECT_EQ(CParticuleText(mw.ctx, &emitter).GetKind(), 16u);
}

TEST_F(ParticuleFixture, RandomValuesTakenByInit) {
    const f32 v[3] = {0, 0, 0};
    CParticuleKind1 k1(mw.ctx, &emitter);
    k1.Init(origin, 0, 0, 0, 1.0f, 0xFFFFFFFFu, nullptr);
    EXPECT_EQ(RandomTaken(), 1);
    CParticuleKind2 k2(mw.ctx, &emitter);
    k2.Init(origin, 0, 0, 0, 1.0f, 0xFFFFFFFFu, nullptr);
    EXPECT_EQ(RandomTaken(), 2);
    // Kind4's sixth argument 0 draws nothing and starts its clock at 0; with 1 it draws one value
    // and starts somewhere in the duration, here 0 to 2 seconds.
    CParticuleKind4 still(mw.ctx, &emitter);
    still.Init(origin, 0, 0, 0, 1.0f, 0, 0xFFFFFFFFu, nullptr);
    EXPECT_EQ(RandomTaken(), 2);
    EXPECT_EQ(still.m_fRemaining, 0.0f);
    CParticuleKind4 spread(mw.ctx, &emitter);
    spread.Init(origin, 0, 0, 0, 2.0f, 1, 0xFFFFFFFFu, nullptr);
    EXPECT_EQ(RandomTaken(), 3);
    EXPECT_GE(spread.m_fRemaining, 0.0f);
    EXPECT_LT(spread.m_fRemaining, 2.0f);
    CParticuleKind8 k8(mw.ctx, &emitter);
    k8.Init(origin, 0, 0, 0, v, 0.0f, 1.0f, 0xFFFFFFFFu, nullptr, 0);
    EXPECT_EQ(RandomTaken(), 4);
    CParticuleText text(mw.ctx, &emitter);
    text.Init(origin, u"x", 0, 1, 1, 0, 1.0f, 0xFFFFFFFFu);
    EXPECT_EQ(RandomTaken(), 4);
    // Kind1's drawn angle lies in the range 0 to 2π.
    EXPECT_GE(k1.m_fAngle, 0.0f);
    EXPECT_LT(k1.m_fAngle, 6.2831855f);
}

TEST_F(ParticuleFixture, AnOverLongStepEndsWithoutChangingState) {
    CParticuleKind1 k1(mw.ctx, &emitter);
    k1.Init(origin, 0, 0, 0, 1.0f, 0xFFFFFFFFu, nullptr);
    // At t 0.5 of a one-second life the scale is 1 - cos(t·π/2); a further 0.6 s passes the end,
    // and Update returns true before touching alpha or scale.
    ASSERT_FALSE(k1.Update(0.5f));
    const f32 alpha = k1.m_fAlpha, scale = k1.m_fScale;
    EXPECT_NEAR(scale, 1.0f - std::cos(0.5f * 1.5707964f), 1e-6f);
    EXPECT_TRUE(k1.Update(0.6f));
    EXPECT_EQ(k1.m_fAlpha, alpha);
    EXPECT_EQ(k1.m_fScale, scale);
}

TEST_F(ParticuleFixture, ZeroDurationEndsInsteadOfFadingByNaN) {
    const f32 v[3] = {1, 0, 0};
    CParticuleKind1 k1(mw.ctx, &emitter);
    // Every kind with zero duration ends on its first step, so the fade never divides by zero; the
    // text keeps its colour.
    k1.Init(origin, 0, 0, 0, 0.0f, 0xFFFFFFFFu, nullptr);
    EXPECT_TRUE(k1.Update(0.0f));
    EXPECT_FALSE(std::isnan(k1.m_fAlpha));
    CParticuleKind4 k4(mw.ctx, &emitter);
    k4.Init(origin, 0, 0, 0, 0.0f, 0, 0xFFFFFFFFu, nullptr);
    EXPECT_TRUE(k4.Update(0.1f));
    EXPECT_FALSE(std::isnan(k4.m_fAlpha));
    CParticuleKind8 k8(mw.ctx, &emitter);
    k8.Init(origin, 0, 0, 0, v, 0.0f, 0.0f, 0xFFFFFFFFu, nullptr, 1);
    EXPECT_TRUE(k8.Update(0.0f));
    CParticuleText text(mw.ctx, &emitter);
    text.Init(origin, u"x", 0, 1, 1, 0, 0.0f, 0xFFFFFFFFu);
    EXPECT_TRUE(text.Update(0.0f));
    EXPECT_EQ(text.m_nColor, 0xFFFFFFFFu);
}

TEST_F(ParticuleFixture, Kind2SpinsHalfATurnPerSecond) {
    CParticuleKind2 k2(mw.ctx, &emitter);
    k2.Init(origin, 0, 0, 3, 1.0f, 0xFFFFFFFFu, nullptr);
    ASSERT_FALSE(k2.Update(0.5f));
    // Half a turn per second: after 0.5 s the spin is the angle plus π/2, and alpha is full at
    // mid-life.
    EXPECT_NEAR(k2.m_fSpin, k2.m_fAngle + 1.5707964f, 1e-5f);
    EXPECT_NEAR(k2.m_fAlpha, 1.0f, 1e-6f);
}

TEST_F(ParticuleFixture, Kind4LoopsForEver) {
    CParticuleKind4 k4(mw.ctx, &emitter);
    k4.Init(origin, 0, 0, 3, 1.0f, 0, 0xFFFFFFFFu, nullptr);
    ASSERT_FALSE(k4.Update(0.1f));  // 0 - 0.1 restarts the loop at t = 0
    // The loop restarts at t 0 with a full second left and alpha 0, reaches full alpha at t 0.5,
    // and thirty more quarter-second steps never end it.
    EXPECT_EQ(k4.m_fRemaining, 1.0f);
    EXPECT_EQ(k4.m_fAlpha, 0.0f);
    ASSERT_FALSE(k4.Update(0.5f));
    EXPECT_NEAR(k4.m_fAlpha, 1.0f, 1e-6f);
    for (int i = 0; i < 30; ++i) ASSERT_FALSE(k4.Update(0.25f));
    EXPECT_GE(k4.m_fRemaining, 0.0f);
    EXPECT_LE(k4.m_fRemaining, 1.0f);
}

TEST_F(ParticuleFixture, Kind8FliesByTheFrameRatioWithGravity) {
    mw.ctx->m_fFrameRatio = 2.0;
    const f32 velocity[3] = {1.0f, 0.0f, 0.0f};
    CParticuleKind8 k8(mw.ctx, &emitter);
    k8.Init(origin, 0, 0, 0, velocity, 1.0f, 10.0f, 0xFFFFFFFFu, nullptr, 0);
    ASSERT_FALSE(k8.Update(0.1f));
    // Position moves by velocity times the frame ratio before the velocity changes: x goes 10, 12,
    // 14 and y stays 20 on the first step, then rises by 1.5 × 2 to 23 while the y velocity gains
    // 1.5 per step.
    EXPECT_EQ(k8.m_vPosition[0], 12.0f);
    EXPECT_EQ(k8.m_vPosition[1], 20.0f);
    EXPECT_EQ(k8.m_vVelocity[1], 1.5f);
    ASSERT_FALSE(k8.Update(0.1f));
    EXPECT_EQ(k8.m_vPosition[0], 14.0f);
    EXPECT_EQ(k8.m_vPosition[1], 23.0f);
    EXPECT_EQ(k8.m_vVelocity[1], 3.0f);
    EXPECT_EQ(k8.m_fSpin, 0.0f);
}

TEST_F(ParticuleFixture, FlickerBelowZeroDrawsTransparent) {
    const f32 velocity[3] = {0, 0, 0};
    auto* k8 = emitter.Spawn<CParticuleKind8>(origin, 0u, 3u, 3u, velocity, 0.0f, 1.0f,
                                              0xFF00FF00u, static_cast<const f32*>(nullptr), u8{1});
    ASSERT_NE(k8, nullptr);
    // sin(50 t) < 0 at t = 0.07 .. 0.125 (while fading in).
    k8->m_fRemaining = 1.0f;
    ASSERT_FALSE(k8->Update(0.1f));
    ASSERT_LT(k8->m_fAlpha, 0.0f);
    emitter.Object()->m_nColor = 0x12345678u;
    k8->Draw();
    // A negative alpha becomes byte 0 and the particle's green stays, and it is still drawn on
    // subset 3.
    EXPECT_EQ(emitter.Object()->m_nColor, 0x0000FF00u);
    EXPECT_EQ(emitter.Object()->m_Drawn, std::vector<i32>{3});
}

TEST_F(ParticuleFixture, DrawingPutsTheTextureOnItsSubsetOnly) {
    // Identity with a translation of 100, 200, so the origin 10, 20 is drawn at 110, 220.
    const f32 parent[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 100, 200, 0, 1};
    auto* k1 = emitter.Spawn<CParticuleKind1>(origin, 2u, 5u, 0u, 1.0f, 0xFF112233u, parent);
    ASSERT_NE(k1, nullptr);
    k1->Update(0.4f);
    k1->Draw();
    CMemoryObject* o = emitter.Object();
    // Texture 2 goes on subset 5 only; the colour's RGB comes from the particle and its top byte
    // from its current alpha.
    EXPECT_EQ(o->GetTexture(5, 0), emitter.m_apTextures[2]);
    EXPECT_EQ(o->m_Drawn, std::vector<i32>{5});
    EXPECT_EQ(o->m_nColor & 0x00FFFFFFu, 0x112233u);
    EXPECT_EQ(o->m_nColor >> 24, ParticuleAlphaByte(k1->m_fAlpha));
    // Translated from the parent's place.
    EXPECT_NEAR(o->m_pMatrix[12], 110.0f, 1e-4f);
    EXPECT_NEAR(o->m_pMatrix[13], 220.0f, 1e-4f);

    // The constructed subset (20) and a fifth texture are not the emitter's.
    CParticuleKind2 outside(mw.ctx, &emitter);
    // A constructed kind2 keeps subset 20 and the bad-texture kind4 names texture 4, so neither
    // draws and subset 1 gets no texture.
    outside.Draw();
    CParticuleKind4 badTexture(mw.ctx, &emitter);
    badTexture.Init(origin, 4, 1, 0, 1.0f, 0, 0xFFFFFFFFu, nullptr);
    badTexture.Draw();
    EXPECT_EQ(o->m_Drawn, std::vector<i32>{5});
    EXPECT_EQ(o->GetTexture(1, 0), nullptr);
}

// One record per draw-text callback; the text is copied so later changes to its source do not
// show.
struct TextCall {
    f32 x, y;
    u32 colour;
    f32 sx, sy;
    u16 flags;
    std::u16string text;
    void* user;
};
std::vector<TextCall> g_TextCalls;
u32 RecordText(const f32* p, u32 colour, const f32* s, u16 flags, const char16_t* text, void* user) {
    g_TextCalls.push_back({p[0], p[1], colour, s[0], s[1], flags, text, user});
    return 0;
}

TEST_F(ParticuleFixture, TextRisesByItsScaleAndFades) {
    g_TextCalls.clear();
    int user = 0;
    emitter.SetDrawTextCallback(&RecordText);
    emitter.SetDrawTextUser(&user);
    char16_t words[] = u"bonus";
    CParticuleText text(mw.ctx, &emitter);
    // The third argument 1 makes the particle copy its text, which the change to words below
    // checks.
    ASSERT_EQ(text.Init(origin, words, 1, 2.0f, 1.0f, 7, 1.0f, 0x00ABCDEFu), ERR_OK);
    words[0] = u'B';  // the particle keeps its own copy
    ASSERT_FALSE(text.Update(0.5f));
    text.Draw();
    ASSERT_EQ(g_TextCalls.size(), 1u);
    const TextCall& call = g_TextCalls[0];
    EXPECT_EQ(call.x, 10.0f);
    // After half a second y has gone from 20 to 19.5 at y scale 1, and alpha is full, so the
    // colour's top byte is FF.
    EXPECT_EQ(call.y, 19.5f);
    EXPECT_EQ(call.colour, 0xFFABCDEFu);
    EXPECT_EQ(call.sx, 2.0f);
    EXPECT_EQ(call.sy, 1.0f);
    EXPECT_EQ(call.flags, 7);
    EXPECT_EQ(call.text, u"bonus");
    EXPECT_EQ(call.user, &user);
    ASSERT_FALSE(text.Update(0.49f));  // t = 0.99: fading out
    EXPECT_LT(text.m_nColor >> 24, 0x10u);
    // Release frees the owned copy and clears the pointer; a borrowed text, made with 0, is left
    // in place.
    EXPECT_EQ(text.Release(), ERR_OK);
    EXPECT_EQ(text.m_pText, nullptr);

    CParticuleText borrowed(mw.ctx, &emitter);
    ASSERT_EQ(borrowed.Init(origin, words, 0, 1, 1, 0, 1.0f, 0xFFFFFFFFu), ERR_OK);
    EXPECT_EQ(borrowed.m_pText, words);
    borrowed.Release();
    EXPECT_EQ(borrowed.m_pText, words);
}

TEST_F(ParticuleFixture, AnEmitterOverTime) {
    // Kinds are bits, so 14 passes 2, 4 and 8 and rejects 1 and 16.
    emitter.m_nKindMask = 14;  // the game's mask: no kinds 1 and 16
    EXPECT_EQ(emitter.Spawn<CParticuleKind1>(origin, 0u, 0u, 0u, 1.0f, 0xFFFFFFFFu,
                                             static_cast<const f32*>(nullptr)),
              nullptr);
    const f32 v[3] = {0, -1, 0};
    for (u32 i = 0; i < 3; ++i) {
        ASSERT_NE(emitter.Spawn<CParticuleKind2>(origin, 1u, i, 0u, 0.5f + 0.5f * i, 0xFFFFFFFFu,
                                                 static_cast<const f32*>(nullptr)),
                  nullptr);
    }
    ASSERT_NE(emitter.Spawn<CParticuleKind4>(origin, 1u, 10u, 3u, 1.0f, u8{0}, 0xFFFFFFFFu,
                                             static_cast<const f32*>(nullptr)),
              nullptr);
    ASSERT_NE(emitter.Spawn<CParticuleKind8>(origin, 1u, 11u, 2u, v, 0.1f, 0.25f, 0xFFFFFFFFu,
                                             static_cast<const f32*>(nullptr), u8{0}),
              nullptr);
    // Spawning already ran the first tenth of a second.
    std::vector<size_t> counts;
    // Each update is another tenth: at 0.2 s all five live, at 0.4 the 0.25 s kind8 is gone, at
    // 0.6 the 0.5 s kind2, at 1.1 the 1.0 s one, at 1.7 the 1.5 s one, leaving the looping kind4.
    for (int frame = 0; frame < 16; ++frame) {
        emitter.Update();
        counts.push_back(emitter.m_Live.size());
    }
    // Lives of 0.5, 1.0, 1.5 and 0.25 s end in turn; the loop stays.
    EXPECT_EQ(counts[0], 5u);
    EXPECT_EQ(counts[2], 4u);
    EXPECT_EQ(counts[4], 3u);
    EXPECT_EQ(counts[9], 2u);
    EXPECT_EQ(counts[15], 1u);
    EXPECT_EQ(emitter.m_Live.back()->GetKind(), 4u);
    emitter.Object()->m_Drawn.clear();
    emitter.Draw();
    // Only the kind4 remains to draw, on its subset 10.
    EXPECT_EQ(emitter.Object()->m_Drawn, std::vector<i32>{10});
}

}  // namespace
