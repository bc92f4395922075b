// The game's particles on the memory renderer with the toolbox's kinds: the
// sprite sheet written between Lock and Unlock, the textures the kind mask
// loads, the spawns and what they refuse, removal by kind, the bursts' counts
// and speeds and the rockets, each with a fixed frame step and seed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Kestrune/overlay/Particules.h"
#include "ScreenTestKit.h"
#include "TestSupport.h"
#include "Vask3D/3DTexture.h"
#include "Vask3D/Random.h"
#include "Vask3D_ToolBox/Particule.h"
#include "Vask3D_ToolBox/ParticuleText.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/UtilsString.h"

namespace {

using overlaytest::ScreenWorld;
using toolboxtest::PackEntry;

// The kinds the game enables. Kind 1 and the text kind are outside this mask, so their spawns are
// refused, and Load with it reads only the star and pulse sheets.
constexpr u32 kGameKinds = PARTICULE_KIND2 | PARTICULE_KIND4 | PARTICULE_KIND8;
// Indexes into m_apTextures, also passed as the texture argument of the spawns.
constexpr u32 kStar = PARTICULE_TEXTURE_STAR;
constexpr u32 kPulse = PARTICULE_TEXTURE_PULSE;
// Spawn position shared by most tests; the rocket test uses its own start and end.
const f32 kOrigin[3] = {100.0f, 200.0f, 0.0f};

// The sheet the world loads: four sizes whole, then each size as four quarters.
struct SpriteTable {
    SpriteTable() {
        const f32 sizes[4] = {15.0f, 20.0f, 25.0f, 100.0f};
        for (u32 i = 0; i < 4; ++i) entries[i] = {sizes[i], 0};
        // Layouts 1 to 4 are the upper left, upper right, lower left and lower right quarter.
        // Entry 4 + 4 x s + layout - 1 holds size s in that layout; e.g. size 20 (s = 1) in layout
        // 2 is entry 9, the subset the sheet test reads as 20 upper right.
        for (u32 s = 0; s < 4; ++s) {
            for (u32 layout = 1; layout <= 4; ++layout) entries[4 + 4 * s + layout - 1] = {sizes[s], layout};
        }
    }
    // The loops fill 4 + 16 = 20 entries, matching the 20 subsets the sheet test expects.
    ParticuleSpriteEntry entries[PARTICULE_SPRITE_COUNT];
};

// Archive with all four sheets; the textures test shows which of them each kind mask loads.
const std::string kAllSheets = PackEntry("firework.png", "picture") + PackEntry("star.png", "picture") +
                               PackEntry("pulse.png", "picture") + PackEntry("extra.png", "picture");

class ParticulesTest : public ::testing::Test {
protected:
    // The fixed seed 7 makes burst counts, speeds and rocket wobble repeat from run to run; ratio
    // 1 is the thirty-frames-a-second step.
    ParticulesTest() {
        w.ctx->m_fFrameRatio = 1.0;
        RandomSeed(w.ctx, 7);
    }
    // Releases before closing the archive, and clears the parameter pointer because params and
    // text are members destroyed after this body.
    ~ParticulesTest() override {
        particules.Release();
        overlaytest::CloseMainArchive(w.ctx);
        w.ctx->m_pParamsGame = nullptr;
    }
    Result Load(u32 kindMask, const std::string& keys = "", u32 blendMask = 0xE,
                const std::string& archive = kAllSheets) {
        // Each Load starts from a closed archive, so a test can load several times with different
        // sheets.
        overlaytest::CloseMainArchive(w.ctx);
        // The keys live in a member so the buffer given to CParameters_Static stays valid while
        // the context points at it.
        text = keys;
        params = std::make_unique<CParameters_Static>(text.data(), static_cast<u32>(text.size()));
        w.ctx->m_pParamsGame = params.get();
        overlaytest::OpenMainArchive(w.ctx, dir.Write("main.pak", archive));
        // The kind mask is set before Load because Load chooses the sheets from it.
        particules.SetKindMask(kindMask);
        return particules.Load(table.entries, blendMask);
    }
    std::vector<CParticule*> Live() {
        std::vector<CParticule*> live;
        // The list hands out entries as uintptr_t values and ends with 0; each entry is a
        // CParticule pointer.
        for (uintptr_t v = particules.m_Particules.GetFirst(); v != 0; v = particules.m_Particules.GetNext()) {
            live.push_back(reinterpret_cast<CParticule*>(v));
        }
        return live;
    }
    u32 LiveCount() { return particules.m_Particules.GetCount(); }
    // Empty for an unloaded slot, so the tables can expect u"" there.
    static std::u16string NameOf(const C3DTexture* t) {
        return t && t->m_pszName ? std::u16string(t->m_pszName) : u"";
    }
    CParticuleKind8* Spark(u32 texture, u32 sprite, f32 life = 1.0f) {
        const f32 velocity[3] = {1.0f, 2.0f, 0.0f};
        // A kind 8 particle with the fixed velocity (1, 2, 0) and white colour; texture, sprite
        // and life are what the tests vary.
        return particules.SpawnKind8(kOrigin, texture, sprite, 0, velocity, 0.0f, life, 0xFFFFFFFFu, nullptr, 1);
    }

    ScreenWorld w;
    vasktest::TempDir dir;
    std::string text;
    std::unique_ptr<CParameters_Static> params;
    SpriteTable table;
    // Declared after w so that w.ctx exists when it is constructed.
    CParticules particules{w.ctx};
};

TEST_F(ParticulesTest, TheSheetHasTwentyQuadsOfHalfTheirSizeShowingTheirLayoutsPart) {
    ASSERT_EQ(Load(kGameKinds), ERR_OK) << ToUtf8(w.ctx->m_szLastError);
    auto* sheet = static_cast<memrender::CMemoryObject*>(particules.m_pObject);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->m_nSubsetCount, 20u);
    // 20 subsets of 4 vertices each; vertex 0 of a subset is its top left corner and vertex 3 its
    // bottom right.
    ASSERT_EQ(sheet->m_Vertices.size(), 80u);
    // Half is half the entry's size, e.g. 7.5 for 15, so each quad is centred on the origin.
    const struct {
        const char* label;
        u32 subset;
        f32 half;
        f32 u0, v0, u1, v1;  // top left and bottom right corners
    } cases[] = {
        {"15 whole", 0, 7.5f, 0, 0, 1, 1},           {"100 whole", 3, 50.0f, 0, 0, 1, 1},
        {"15 upper left", 4, 7.5f, 0, 0, 0.5f, 0.5f}, {"20 upper right", 9, 10.0f, 0.5f, 0, 1, 0.5f},
        {"25 lower left", 14, 12.5f, 0, 0.5f, 0.5f, 1}, {"100 lower right", 19, 50.0f, 0.5f, 0.5f, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Subsets lie one after another, four vertices each, so subset s starts at vertex 4 x s.
        const memrender::Vertex& first = sheet->m_Vertices[4 * c.subset];
        const memrender::Vertex& last = sheet->m_Vertices[4 * c.subset + 3];
        EXPECT_EQ(first.position[0], -c.half);
        EXPECT_EQ(first.position[1], -c.half);
        EXPECT_EQ(last.position[0], c.half);
        EXPECT_EQ(last.position[1], c.half);
        EXPECT_EQ(first.uv0[0], c.u0);
        EXPECT_EQ(first.uv0[1], c.v0);
        EXPECT_EQ(last.uv0[0], c.u1);
        EXPECT_EQ(last.uv0[1], c.v1);
        EXPECT_EQ(first.diffuse, 0xFFFFFFFFu);
    }
}

TEST_F(ParticulesTest, TheKindMaskChoosesTheTexturesAndTheBlendMaskTheirBlending) {
    // A loaded texture carries flag 0x80 (0xD2 against 0x52) when the blend mask has its bit: 1
    // firework, 2 star, 4 pulse and 32 extra; bit 8 blends none of them. Kind 8 alone loads only
    // the star, so the pulse comes with kind 2 or 4, and here the extra loads only in the
    // all-kinds case.
    const struct {
        const char* label;
        u32 kinds, blend;
        const char16_t* names[4];
        u32 flags[4];
    } cases[] = {
        {"the game's kinds, blended", kGameKinds, 0xE, {u"", u"star.png", u"pulse.png", u""}, {0, 0xD2, 0xD2, 0}},
        {"only the spangle bit: it blends nothing", kGameKinds, 8, {u"", u"star.png", u"pulse.png", u""},
         {0, 0x52, 0x52, 0}},
        {"kind 8 alone needs the star", PARTICULE_KIND8, 0, {u"", u"star.png", u"", u""}, {0, 0x52, 0, 0}},
        {"every kind: the extra only by bit 32", 0xFFFFFFFFu, 1 | 32,
         {u"firework.png", u"star.png", u"pulse.png", u"extra.png"}, {0xD2, 0x52, 0x52, 0xD2}},
        {"kind 1 and text", PARTICULE_KIND1 | PARTICULE_TEXT, 0, {u"firework.png", u"", u"", u""}, {0x52, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Released between cases, so each Load starts without the previous case's textures.
        particules.Release();
        ASSERT_EQ(Load(c.kinds, "", c.blend), ERR_OK) << ToUtf8(w.ctx->m_szLastError);
        for (u32 i = 0; i < PARTICULE_TEXTURES; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(NameOf(particules.m_apTextures[i]), c.names[i]);
            // Flags are checked only on loaded textures; an unloaded slot is checked through its
            // empty name.
            if (particules.m_apTextures[i]) {
                EXPECT_EQ(particules.m_apTextures[i]->m_nTextureFlags, c.flags[i]);
            }
        }
    }
}

TEST_F(ParticulesTest, AMissingSheetFailsTheLoadAndReleaseLeavesNothing) {
    // The archive lacks the pulse sheet the game kinds need, so Load fails.
    EXPECT_EQ(Load(kGameKinds, "", 0xE, PackEntry("star.png", "picture")), ERR_FAIL);
    // After a failed Load, Release still succeeds and leaves neither the sheet object nor any
    // texture.
    EXPECT_EQ(particules.Release(), ERR_OK);
    EXPECT_EQ(particules.m_pObject, nullptr);
    for (C3DTexture* t : particules.m_apTextures) EXPECT_EQ(t, nullptr);
    // Sheets under other names, as the parameters give them.
    EXPECT_EQ(Load(kGameKinds, "[PARTICULES]\nSTAR_TEXTURE_FILE_NAME = s.png\nPULSE_TEXTURE_FILE_NAME = p.png\n", 0xE,
                   PackEntry("s.png", "picture") + PackEntry("p.png", "picture")),
              ERR_OK);
    EXPECT_EQ(NameOf(particules.m_apTextures[kStar]), u"s.png");
}

TEST_F(ParticulesTest, TheGameMaskRefusesKind1AndTextAndCreatesTheOthers) {
    ASSERT_EQ(Load(kGameKinds), ERR_OK);
    // A refused spawn returns null and adds nothing to the list.
    EXPECT_EQ(particules.SpawnKind1(kOrigin, kStar, 0, 0, 1.0f, 0xFFFFFFFFu, nullptr), nullptr);
    EXPECT_EQ(particules.SpawnText(kOrigin, u"text", 1, 1.0f, 1.0f, 0, 1.0f, 0xFFFFFFFFu), nullptr);
    EXPECT_EQ(LiveCount(), 0u);
    EXPECT_NE(particules.SpawnKind2(kOrigin, kStar, 0, 0, 1.0f, 0xFFFFFFFFu, nullptr), nullptr);
    EXPECT_NE(particules.SpawnKind4(kOrigin, kPulse, 0, 0, 1.0f, 0, 0xFFFFFFFFu, nullptr), nullptr);
    EXPECT_NE(Spark(kStar, 0), nullptr);
    // Kinds 2, 4 and 8 each added one particle.
    EXPECT_EQ(LiveCount(), 3u);
    // The text kind under a mask that has it; it needs no sheet.
    particules.SetKindMask(PARTICULE_TEXT);
    EXPECT_NE(particules.SpawnText(kOrigin, u"text", 1, 1.0f, 1.0f, 0, 1.0f, 0xFFFFFFFFu), nullptr);
}

TEST_F(ParticulesTest, SpawnsRefuseWhatWouldLiveOnUnseen) {
    ASSERT_EQ(Load(kGameKinds), ERR_OK);
    // Textures 0 to 3 and sprites 0 to 19 exist; an index outside them, or a texture the mask did
    // not load, is refused. A frame at ratio 1 lasts a thirtieth of a second, so lives of 0 and
    // 0.03 end at the spawn's own step and are refused too.
    const struct {
        const char* label;
        u32 texture, sprite;
        f32 life;
        bool lives;
    } cases[] = {
        {"the last sprite of the star sheet", kStar, 19, 1.0f, true},
        {"texture 4", 4, 0, 1.0f, false},
        {"a wild texture", 0xFFFFFFFFu, 0, 1.0f, false},
        {"sprite 20", kStar, 20, 1.0f, false},
        {"sprite 19 + 4", kStar, 23, 1.0f, false},
        {"the firework the mask left unloaded", PARTICULE_TEXTURE_FIREWORK, 0, 1.0f, false},
        {"the extra the mask left unloaded", PARTICULE_TEXTURE_EXTRA, 0, 1.0f, false},
        {"a life that the first step ends", kStar, 0, 0.0f, false},
        {"a life shorter than a frame", kStar, 0, 0.03f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Cleared per case, so the count below sees only this case's two spawns.
        particules.Clear();
        EXPECT_EQ(Spark(c.texture, c.sprite, c.life) != nullptr, c.lives);
        // Kind 2 is held to the same rules as kind 8.
        EXPECT_EQ(particules.SpawnKind2(kOrigin, c.texture, c.sprite, 0, c.life, 0xFFFFFFFFu, nullptr) != nullptr,
                  c.lives);
        EXPECT_EQ(LiveCount(), c.lives ? 2u : 0u);
    }
    // A loop of no length ends at its first step too.
    EXPECT_EQ(particules.SpawnKind4(kOrigin, kPulse, 0, 0, 0.0f, 0, 0xFFFFFFFFu, nullptr), nullptr);
    // Nothing can be drawn before the sheet is made.
    CParticules bare(w.ctx);
    EXPECT_EQ(bare.SpawnKind2(kOrigin, kStar, 0, 0, 1.0f, 0xFFFFFFFFu, nullptr), nullptr);
}

TEST_F(ParticulesTest, UpdateDropsEndedParticlesAndTheWhiteSpawnIgnoresItsColour) {
    ASSERT_EQ(Load(kGameKinds), ERR_OK);
    // A twentieth of a second: the spawn's step leaves a sixtieth, the next frame ends it.
    ASSERT_NE(particules.SpawnKind2Ex(kOrigin, kStar, 1, 0, 0.05f, 0xFF102030u, nullptr), nullptr);
    CParticuleKind4* loop = particules.SpawnKind4Ex(kOrigin, kPulse, 2, 0, 0.05f, 0, 0xFF102030u, nullptr);
    ASSERT_NE(loop, nullptr);
    // The kind 4 Ex spawn stores white whatever colour it is given, while the kind 2 Ex spawn
    // keeps 0xFF102030.
    EXPECT_EQ(loop->m_nColor, 0xFFFFFFFFu);
    // Live()[0] is the kind 2 particle, spawned first.
    EXPECT_EQ(Live()[0]->m_nColor, 0xFF102030u);
    EXPECT_EQ(LiveCount(), 2u);
    // One more thirtieth ends the kind 2 particle, which had a sixtieth left.
    particules.Update();
    ASSERT_EQ(Live(), std::vector<CParticule*>{loop}) << "the kind 4 particle loops for ever";
    EXPECT_FALSE(particules.IsIdle());
    const f32 there[3] = {1.0f, 2.0f, 3.0f};
    // MoveParticule sets the position, checked here on z.
    particules.MoveParticule(loop, there);
    EXPECT_EQ(loop->m_vPosition[2], 3.0f);
    EXPECT_EQ(particules.RemoveParticule(loop), ERR_OK);
    EXPECT_EQ(particules.RemoveParticule(loop), ERR_FAIL) << "no longer live";
    EXPECT_EQ(particules.RemoveParticule(nullptr), ERR_FAIL);
    // Removing the last live particle leaves the manager idle.
    EXPECT_TRUE(particules.IsIdle());
}

TEST_F(ParticulesTest, DrawingAllOrByKindInListOrder) {
    ASSERT_EQ(Load(kGameKinds), ERR_OK);
    ASSERT_NE(particules.SpawnKind2(kOrigin, kStar, 5, 0, 1.0f, 0xFFFFFFFFu, nullptr), nullptr);
    ASSERT_NE(particules.SpawnKind4(kOrigin, kPulse, 6, 0, 1.0f, 0, 0xFFFFFFFFu, nullptr), nullptr);
    ASSERT_NE(Spark(kStar, 7), nullptr);
    // Clears the recorded draws, runs one draw call and returns the subsets drawn, in order.
    auto drawn = [&](auto draw) {
        overlaytest::DrawsOf(particules.m_pObject).clear();
        draw();
        std::vector<i32> subsets;
        for (const auto& d : overlaytest::DrawsOf(particules.m_pObject)) subsets.push_back(d.subset);
        return subsets;
    };
    // Draw keeps spawn order; RenderByMask draws only particles whose kind is in the mask, still
    // in that order.
    EXPECT_EQ(drawn([&] { particules.Draw(); }), (std::vector<i32>{5, 6, 7}));
    EXPECT_EQ(drawn([&] { particules.RenderByMask(PARTICULE_KIND4); }), (std::vector<i32>{6}));
    EXPECT_EQ(drawn([&] { particules.RenderByMask(~PARTICULE_KIND4); }), (std::vector<i32>{5, 7}));
    // After drawing, subset 6 of the sheet carries the pulse texture its kind 4 particle was
    // spawned with.
    EXPECT_EQ(NameOf(particules.m_pObject->GetTexture(6, 0)), u"pulse.png");
}

TEST_F(ParticulesTest, RemoveByMaskTakesTheKindsWhollyInsideItAndEveryRocket) {
    ASSERT_EQ(Load(kGameKinds), ERR_OK);
    const f32 end[3] = {500.0f, 300.0f, 0.0f};
    // RemoveByMask removes live particles whose kind bit is in the mask and keeps the rest in
    // spawn order; a pending rocket is dropped for every mask, 0 included.
    const struct {
        const char* label;
        u32 mask;
        std::vector<u32> kept;
    } cases[] = {
        {"2 | 8 keeps kind 4", PARTICULE_KIND2 | PARTICULE_KIND8, {PARTICULE_KIND4}},
        {"8 keeps 2 and 4", PARTICULE_KIND8, {PARTICULE_KIND2, PARTICULE_KIND4}},
        {"no kind keeps every particle", 0, {PARTICULE_KIND2, PARTICULE_KIND4, PARTICULE_KIND8}},
        {"all", 0xFFFFFFFFu, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        particules.Clear();
        ASSERT_NE(particules.SpawnKind2(kOrigin, kStar, 0, 0, 1.0f, 0xFFFFFFFFu, nullptr), nullptr);
        ASSERT_NE(particules.SpawnKind4(kOrigin, kPulse, 0, 0, 1.0f, 0, 0xFFFFFFFFu, nullptr), nullptr);
        ASSERT_NE(Spark(kStar, 0), nullptr);
        // The rocket is pending, not in the live list, so kept never lists it.
        ASSERT_EQ(particules.LaunchRocket(kOrigin, end, kStar, 0, 0, 1.0f, 0, nullptr), ERR_OK);
        EXPECT_FALSE(particules.IsPendingEmpty());
        particules.RemoveByMask(c.mask);
        std::vector<u32> kept;
        for (CParticule* p : Live()) kept.push_back(p->GetKind());
        EXPECT_EQ(kept, c.kept);
        EXPECT_TRUE(particules.IsPendingEmpty());
    }
    ASSERT_EQ(particules.LaunchRocket(kOrigin, end, kStar, 0, 0, 1.0f, 0, nullptr), ERR_OK);
    // Clear also drops a pending rocket.
    particules.Clear();
    EXPECT_TRUE(particules.IsIdle());
}

TEST_F(ParticulesTest, BurstCountsStayInTheirRangesAndTheMaximumNeverComesOut) {
    ASSERT_EQ(Load(kGameKinds), ERR_OK);
    // Each upper bound is one below the default maximum count, 60 or 30: over 300 bursts with seed
    // 7, counts stay in [min, max).
    const struct {
        const char* label;
        bool up;
        u32 min, max;
    } cases[] = {{"upward", true, 30, 59}, {"all round", false, 15, 29}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        u32 lowest = 1000, highest = 0;
        for (int burst = 0; burst < 300; ++burst) {
            particules.Clear();
            const Result r = c.up ? particules.ExplodeUp(kOrigin, kStar, 0, 0, 1.0f, 0, nullptr)
                                  : particules.ExplodeAround(kOrigin, kStar, 0, 0, 1.0f, 0, nullptr);
            EXPECT_EQ(r, ERR_OK);
            lowest = std::min(lowest, LiveCount());
            highest = std::max(highest, LiveCount());
        }
        EXPECT_GE(lowest, c.min);
        EXPECT_LE(highest, c.max);
        // The spread must exceed half the range, e.g. 14 for upward, so bursts stuck near one
        // count would fail.
        EXPECT_GT(highest - lowest, (c.max - c.min) / 2) << "the counts spread over the range";
    }
}

TEST_F(ParticulesTest, BurstParticlesFlyAsTheirKindSays) {
    ASSERT_EQ(Load(kGameKinds), ERR_OK);
    // No time passes: the first step leaves the velocities as the burst gave them.
    w.ctx->m_fFrameRatio = 0.0;
    // With life 2, the sparks' durations fall between 1 and 2.
    ASSERT_EQ(particules.ExplodeUp(kOrigin, kStar, 1, 0, 2.0f, 0, nullptr), ERR_OK);
    std::vector<u32> sizes(3, 0);
    for (CParticule* p : Live()) {
        auto* spark = static_cast<CParticuleKind8*>(p);
        const f32 vx = spark->m_vVelocity[0], vy = spark->m_vVelocity[1];
        // Speed 5 to 10, direction x in [-0.5, 0.5), y in (-1, -0.5].
        EXPECT_LT(vy, 0.0f);
        EXPECT_GE(vy, -10.0f);
        EXPECT_LE(std::fabs(vx), -vy + 1e-5f) << "at most half the speed sideways, at least half upwards";
        // Upward sparks get a gravity within the default range [0.5, 0.8).
        EXPECT_GE(spark->m_fGravity, 0.5f);
        EXPECT_LT(spark->m_fGravity, 0.8f);
        EXPECT_GE(spark->m_fDuration, 1.0f);
        EXPECT_LE(spark->m_fDuration, 2.0f);
        EXPECT_EQ(spark->m_nColor, 0xFFFFFFFFu);
        EXPECT_EQ(spark->m_bFlicker, 1);
        // Sprite 1 becomes subset 1, 5 or 9, i.e. sprite + 4k with k from 0 to 2; sizes counts
        // each k.
        ASSERT_EQ((spark->m_nSubset - 1) % 4, 0u);
        ASSERT_LT(spark->m_nSubset, 12u);
        ++sizes[(spark->m_nSubset - 1) / 4];
    }
    for (u32 n : sizes) EXPECT_GT(n, 0u) << "each of the three sizes";

    particules.Clear();
    ASSERT_EQ(particules.ExplodeAround(kOrigin, kStar, 0, 0, 1.0f, 0, nullptr), ERR_OK);
    for (CParticule* p : Live()) {
        auto* spark = static_cast<CParticuleKind8*>(p);
        EXPECT_EQ(spark->m_fGravity, 0.0f);
        // All-round sparks have no gravity, and their speed stays within 8 x sqrt(2), 8 being the
        // default maximum velocity of that burst.
        EXPECT_LE(std::hypot(spark->m_vVelocity[0], spark->m_vVelocity[1]), 8.0f * std::sqrt(2.0f));
    }
    // Without kind 8 a burst makes nothing.
    particules.Clear();
    particules.SetKindMask(PARTICULE_KIND2 | PARTICULE_KIND4);
    // The call still returns ERR_OK, though it makes no spark.
    EXPECT_EQ(particules.ExplodeUp(kOrigin, kStar, 0, 0, 1.0f, 0, nullptr), ERR_OK);
    EXPECT_TRUE(particules.IsIdle());
}

TEST_F(ParticulesTest, BurstParametersAreKeptInRangeAndInOrder) {
    // Counts are clamped to 0..255 for the u8 fields, and negative counts become 0. A minimum
    // above its maximum is swapped with it, for counts, gravities and velocities alike.
    const struct {
        const char* label;
        std::string keys;
        u8 upMin, upMax, aroundMin, aroundMax;
        f32 upMinGravity, upMaxGravity, aroundMinVelocity, aroundMaxVelocity;
    } cases[] = {
        {"defaults", "", 30, 60, 15, 30, 0.5f, 0.8f, 3.0f, 8.0f},
        {"counts above a byte stay 255",
         "[PARTICULES]\nEXPLOSION_UP_MIN_COUNT = 300\nEXPLOSION_UP_MAX_COUNT = 1000\nEXPLOSION_AROUND_MAX_COUNT = 256\n",
         255, 255, 15, 255, 0.5f, 0.8f, 3.0f, 8.0f},
        {"negative counts are none", "[PARTICULES]\nEXPLOSION_AROUND_MIN_COUNT = -4\nEXPLOSION_AROUND_MAX_COUNT = -1\n",
         30, 60, 0, 0, 0.5f, 0.8f, 3.0f, 8.0f},
        {"ranges the wrong way round are swapped",
         "[PARTICULES]\nEXPLOSION_UP_MIN_COUNT = 60\nEXPLOSION_UP_MAX_COUNT = 30\nEXPLOSION_UP_MIN_GRAVITY = 0.9\n"
         "EXPLOSION_UP_MAX_GRAVITY = 0.1\nEXPLOSION_AROUND_MIN_VELOCITY = 8\nEXPLOSION_AROUND_MAX_VELOCITY = 2\n",
         30, 60, 15, 30, 0.1f, 0.9f, 2.0f, 8.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Released so that each case's Load reads its parameters afresh.
        particules.Release();
        ASSERT_EQ(Load(kGameKinds, c.keys), ERR_OK);
        EXPECT_EQ(particules.m_nUpMinCount, c.upMin);
        EXPECT_EQ(particules.m_nUpMaxCount, c.upMax);
        EXPECT_EQ(particules.m_nAroundMinCount, c.aroundMin);
        EXPECT_EQ(particules.m_nAroundMaxCount, c.aroundMax);
        EXPECT_FLOAT_EQ(particules.m_fUpMinGravity, c.upMinGravity);
        EXPECT_FLOAT_EQ(particules.m_fUpMaxGravity, c.upMaxGravity);
        EXPECT_FLOAT_EQ(particules.m_fAroundMinVelocity, c.aroundMinVelocity);
        EXPECT_FLOAT_EQ(particules.m_fAroundMaxVelocity, c.aroundMaxVelocity);
    }
    // 255 both ways: every upward burst is 255 particles; none all round.
    particules.Release();
    ASSERT_EQ(Load(kGameKinds, "[PARTICULES]\nEXPLOSION_UP_MIN_COUNT = 999\nEXPLOSION_UP_MAX_COUNT = 999\n"
                               "EXPLOSION_AROUND_MIN_COUNT = 0\nEXPLOSION_AROUND_MAX_COUNT = 0\n"),
              ERR_OK);
    // Equal bounds yield exactly that count, not an empty range; life 10 keeps the sparks past the
    // spawn step.
    particules.ExplodeUp(kOrigin, kStar, 0, 0, 10.0f, 0, nullptr);
    EXPECT_EQ(LiveCount(), 255u);
    particules.Clear();
    particules.ExplodeAround(kOrigin, kStar, 0, 0, 10.0f, 0, nullptr);
    // Bounds of 0 and 0 make no spark, so the manager stays idle.
    EXPECT_TRUE(particules.IsIdle());
}

TEST_F(ParticulesTest, ARocketFliesItsFramesLeavingATrailAndBurstsWhereItLands) {
    ASSERT_EQ(Load(kGameKinds), ERR_OK);
    const f32 start[3] = {100.0f, 600.0f, 0.0f};
    const f32 end[3] = {700.0f, 200.0f, 0.0f};
    const struct {
        const char* label;
        f64 ratio;
        int frames;
    } cases[] = {{"thirty frames a second", 1.0, 40}, {"fifteen frames a second", 2.0, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        particules.Clear();
        w.ctx->m_fFrameRatio = c.ratio;
        // A long life, so that no particle ends on the way and each one is counted.
        ASSERT_EQ(particules.LaunchRocket(start, end, kStar, 2, 0, 100.0f, 0, nullptr), ERR_OK);
        // Until it lands, the rocket waits in m_Rockets, not in the particle list.
        const auto* rocket = reinterpret_cast<const ParticuleRocket*>(particules.m_Rockets.GetFirst());
        // With seed 7, the wobble has X in (-200, -150] and a magnitude of Y in [50, 100).
        EXPECT_LE(rocket->m_fWobbleX, -150.0f);
        EXPECT_GT(rocket->m_fWobbleX, -200.0f);
        EXPECT_GE(std::fabs(rocket->m_fWobbleY), 50.0f);
        EXPECT_LT(std::fabs(rocket->m_fWobbleY), 100.0f);
        // frames - 1 updates: at ratio 1, 39 x 0.025 = 0.975, one step short of 1.
        for (int frame = 1; frame < c.frames; ++frame) particules.Update();
        ASSERT_FALSE(particules.IsPendingEmpty()) << "one frame short";
        EXPECT_NEAR(rocket->m_fT, 1.0f - 0.025f * static_cast<f32>(c.ratio), 1e-5f);
        const u32 trail = LiveCount();
        // Between half the frames and one fewer than the frames, e.g. 20 to 39 trail particles at
        // ratio 1.
        EXPECT_GE(trail, static_cast<u32>(c.frames) / 2) << "the trail drops a particle on most frames";
        EXPECT_LT(trail, static_cast<u32>(c.frames));
        for (CParticule* p : Live()) {
            EXPECT_EQ(p->GetKind(), PARTICULE_KIND8);
            EXPECT_EQ(static_cast<CParticuleKind8*>(p)->m_fGravity, 0.0f);
            // Trail particles are gravity-free kind 8 sparks on sprite 2 + 4k.
            EXPECT_EQ((p->m_nSubset - 2) % 4, 0u);
        }
        // This Update reaches t = 1, so the rocket leaves the pending list and bursts at end.
        particules.Update();
        EXPECT_TRUE(particules.IsPendingEmpty());
        u32 burst = 0;
        for (CParticule* p : Live()) {
            const f32 dx = p->m_vPosition[0] - end[0], dy = p->m_vPosition[1] - end[1];
            // One step of at most 8 x sqrt(2) away from where it landed.
            if (std::hypot(dx, dy) <= 12.0f * static_cast<f32>(c.ratio)) ++burst;
        }
        EXPECT_GE(burst, 15u);
        // An all-round burst makes 15 to 29 sparks by default, so with one more trail particle the
        // added count lies within 15 to 30.
        EXPECT_LE(LiveCount() - trail, 30u) << "the burst and at most one last trail particle";
        EXPECT_GE(LiveCount() - trail, 15u);
    }
}

}  // namespace
