// A burst of the demo world's particles drawn by Direct3D 8: each spark that
// shows enough shows a yellow quarter of the star sheet over the clear colour at
// its place, the rest of the screen stays clear, and the picture is kept as
// particules_burst.png in the test's working folder.
#include <cmath>
#include <string>
#include <vector>

#include "DemoWorldPixelKit.h"
#include "Kestrune/overlay/Particules.h"
#include "Vask3D/Random.h"
#include "Vask3D_ToolBox/Particule.h"

using namespace toolboxgl;

namespace {

// The upper right quarter of the star sheet (the 15, 20 and 25 pixel sizes
// follow at + 4 and + 8): a yellow star, FFE060, with a white middle (the
// upper left one is the grey puff of a wrong click).
constexpr u32 kYellowStar = 5;
constexpr u32 kYellow = 0xFFFFE060u;

u32 Channel(u32 colour, int shift) { return (colour >> shift) & 0xFF; }

class ParticulesPixels : public kestrunegl::DemoWorldPixelTest {
protected:
    void SetUp() override {
        DemoWorldPixelTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NE(world.m_pParticules, nullptr);
        particules = world.m_pParticules.get();
        RandomSeed(ctx, 11);
    }

    CParticules* particules = nullptr;
};

TEST_F(ParticulesPixels, ABurstShowsTheStarSheetAtEachSparkAndNothingElsewhere) {
    // The demo blends stars additively.
    ASSERT_NE(particules->m_apTextures[PARTICULE_TEXTURE_STAR], nullptr);
    EXPECT_EQ(particules->m_apTextures[PARTICULE_TEXTURE_STAR]->m_nTextureFlags, 0xD2u);

    const f32 centre[3] = {kVirtualWidth / 2.0f, kVirtualHeight / 2.0f, 0.0f};
    ASSERT_EQ(particules->ExplodeAround(centre, PARTICULE_TEXTURE_STAR, kYellowStar, 0, 3.0f, 0, nullptr), ERR_OK);
    // A third of the way into the shortest life: faded in, not yet fading out.
    for (int frame = 0; frame < 20; ++frame) particules->Update();
    ASSERT_FALSE(particules->IsIdle());
    ASSERT_EQ(engine->ClearAll(), ERR_OK);
    particules->Draw();
    KeepSnapshot("particules_burst.png");

    int checked = 0;
    std::vector<std::pair<f32, f32>> places;
    for (uintptr_t v = particules->m_Particules.GetFirst(); v != 0; v = particules->m_Particules.GetNext()) {
        const CParticuleKind8* spark = reinterpret_cast<const CParticuleKind8*>(v);
        places.emplace_back(spark->m_vPosition[0], spark->m_vPosition[1]);
        const u32 alpha = ParticuleAlphaByte(spark->m_fAlpha);
        if (alpha < 128) continue;  // a flicker low: too faint to tell
        const f32 x = spark->m_vPosition[0], y = spark->m_vPosition[1];
        if (x < 2 || y < 2 || x > kVirtualWidth - 2 || y > kVirtualHeight - 2) continue;
        SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y) + " alpha " + std::to_string(alpha));
        const u32 p = VirtualPixel(x, y);
        // At least most of the way from the clear colour to the yellow, as far as the alpha goes.
        for (int shift : {16, 8}) {
            const f32 clear = static_cast<f32>(Channel(kClear, shift));
            const f32 least = clear + 0.6f * (static_cast<f32>(Channel(kYellow, shift)) - clear) * alpha / 255.0f;
            EXPECT_GE(static_cast<f32>(Channel(p, shift)), least) << "channel " << shift;
        }
        ++checked;
    }
    EXPECT_GE(checked, 3) << "bright sparks to look at";

    // Away from every spark (farther than the largest sprite's half) the screen stays clear.
    int clear = 0;
    for (f32 y = 4; y < kVirtualHeight; y += 16) {
        for (f32 x = 4; x < kVirtualWidth; x += 16) {
            bool near = false;
            for (const auto& [px, py] : places) near = near || std::hypot(px - x, py - y) < 16.0f;
            if (near) continue;
            EXPECT_TRUE(NearColour(VirtualPixel(x, y), kClear)) << x << ", " << y;
            ++clear;
        }
    }
    EXPECT_GT(clear, 100);
}

}  // namespace
