// The demo world's star sprite and scene borders drawn by Direct3D 8: the
// star shows the star of its picture's lower-left quarter and nothing of the
// rest; the borders cover the screen around the background in their colour
// and leave the background's rectangle alone.
#include <string>

#include "DemoWorldPixelKit.h"
#include "Kestrune/overlay/Borders.h"
#include "Kestrune/overlay/Stars.h"

using namespace toolboxgl;
using kestrunegl::kDemoRatio;

namespace {

// The demo's colours: the star of stars.png, its rim and the BORDER keys.
constexpr u32 kStar = 0xFFFFC820u;
constexpr u32 kRim = 0xFF5A2A00u;
constexpr u32 kBorder = 0xFF181410u;

class StarsBordersPixels : public kestrunegl::DemoWorldPixelTest {
protected:
    void SetUp() override {
        DemoWorldPixelTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NE(world.m_pStars, nullptr);
        ASSERT_NE(world.m_pBorders, nullptr);
        ASSERT_EQ(engine->ClearAll(), ERR_OK);
    }
};

TEST_F(StarsBordersPixels, TheStarSpriteShowsTheStarOfTheLowerLeftQuarter) {
    CStars* stars = world.m_pStars.get();
    ASSERT_EQ(stars->m_fHalfSize, 24.0f) << "the demo's STARS_WIDTH";
    // Four times the demo size, so that each texel of the quarter covers one and a half window pixels.
    constexpr f32 kScale = 4.0f;
    constexpr f32 kCentreX = 160.0f, kCentreY = 120.0f;
    // The quarter's side in texels: stars.png is 128 texels square.
    constexpr f32 kQuarter = 64.0f;
    C3DObject* sprite = stars->m_pSprite;
    sprite->Identity();
    sprite->ScaleUniform(kScale);
    sprite->SetPosition(kCentreX, kCentreY, 0.0f);
    sprite->Render();
    // A point of the quarter (0..64 texels from its top left) on the screen.
    auto at = [&](f32 u, f32 v) {
        const f32 step = 2.0f * stars->m_fHalfSize / kQuarter * kScale;
        return VirtualPixel(kCentreX + (u - kQuarter / 2) * step, kCentreY + (v - kQuarter / 2) * step);
    };
    const struct {
        const char* label;
        f32 u, v;
        u32 colour;
    } spots[] = {
        {"the star's middle", 32, 32, kStar},
        {"its top point", 32, 16, kStar},
        {"the rim above it", 32, 8, kRim},
        {"below the notch between its legs", 32, 48, kClear},
        {"the quarter's top left", 4, 4, kClear},
        {"the quarter's bottom right", 60, 60, kClear},
    };
    for (const auto& s : spots) EXPECT_TRUE(NearColour(at(s.u, s.v), s.colour, 12)) << s.label;
    EXPECT_TRUE(NearColour(VirtualPixel(kCentreX + 120.0f, kCentreY), kClear, 6)) << "nothing beside the sprite";
}

TEST_F(StarsBordersPixels, TheBordersCoverTheScreenAroundTheBackground) {
    const GameData* data = world.GetGameData();
    const f32 w = data->m_fBackgroundTextureWidth, h = data->m_fBackgroundTextureHeight;
    ASSERT_GT(w, 0.0f);
    ASSERT_GT(h, 0.0f);
    // The background shown at 160 x 120 virtual pixels in the screen's middle.
    const f32 sx = 160.0f / w, sy = 120.0f / h;
    f32* view = world.GetGameData()->m_mLevelView;
    math.MatrixIdentity(view);
    view[0] = sx;
    view[5] = sy;
    view[12] = 80.0f;
    view[13] = 60.0f;
    world.m_pBorders->Update();
    world.m_pBorders->Draw();
    const struct {
        const char* label;
        f32 x, y;
        u32 colour;
    } spots[] = {
        {"the background's middle", 160, 120, kClear},
        {"just inside its top left", 84, 64, kClear},
        {"just inside its bottom right", 236, 176, kClear},
        {"left of it", 40, 120, kBorder},
        {"right of it", 280, 120, kBorder},
        {"above it", 160, 30, kBorder},
        {"below it", 160, 210, kBorder},
        {"the top left corner", 4, 4, kBorder},
        {"the bottom right corner", 316, 236, kBorder},
    };
    for (const auto& s : spots) EXPECT_TRUE(NearColour(VirtualPixel(s.x, s.y), s.colour, 6)) << s.label;
}

}  // namespace
