// The demo world's hint drawn by Direct3D 8: the dial shows the cell of
// timer.png its charge gives (each cell has its own colour), and the turning
// marker shows the ring of hint.png around a clear middle. The pictures are
// kept as hint_dial_N.png and hint_marker.png in the test's working folder.
#include <string>

#include "DemoWorldPixelKit.h"
#include "Kestrune/overlay/Hint.h"

using namespace toolboxgl;

namespace {

// The dial four times its demo size, centred on the screen.
constexpr f32 kDialScale = 4.0f;
constexpr f32 kCentreX = kVirtualWidth / 2.0f, kCentreY = kVirtualHeight / 2.0f;

class HintPixels : public kestrunegl::DemoWorldPixelTest {
protected:
    void SetUp() override {
        DemoWorldPixelTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NE(world.m_pHint, nullptr);
        hint = world.m_pHint.get();
        ASSERT_NE(hint->m_pDial, nullptr);
        ASSERT_NE(hint->m_pMarker, nullptr);
        ASSERT_EQ(engine->ClearAll(), ERR_OK);
    }

    // A texel of a 64-texel dial cell (0..64 from its top left) on the screen.
    u32 DialTexel(f32 u, f32 v) const {
        const f32 texel = 2.0f * hint->m_fHalfSize * kDialScale / 64.0f;
        return VirtualPixel(kCentreX + (u - 32.0f) * texel, kCentreY + (v - 32.0f) * texel);
    }

    CHint* hint = nullptr;
};

TEST_F(HintPixels, TheDialShowsTheCellOfItsFrame) {
    ASSERT_EQ(hint->m_fChargeTime, 300.0f) << "the demo's TIMER_CHARGE_SECONDS";
    // The charge before one timer step, and what timer.png draws in the
    // frame's cell: a magnifier whose lens fills from the bottom as the hint
    // charges, greyed when disabled.
    const struct {
        const char* label;
        bool enabled;
        f32 elapsed;
        u32 frame;
        u32 lensTop, lensBottom, rim;
    } rows[] = {
        {"empty", true, 0.0f, 0, 0xFF2A3C52u, 0xFF2A3C52u, 0xFFD8B060u},
        {"half charged", true, 150.0f, 7, 0xFF2A3C52u, 0xFFC8A030u, 0xFFD8B060u},
        {"disabled", false, 150.0f, HINT_DIAL_DISABLED, 0xFF3A3A3Au, 0xFF3A3A3Au, 0xFF8A8A8Au},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        ASSERT_EQ(engine->ClearAll(), ERR_OK);
        hint->m_nCount = 3;
        hint->m_nFrame = 0;
        hint->SetEnabled(row.enabled);
        hint->m_fElapsed = row.elapsed;
        hint->UpdateTimer();
        if (row.enabled) {
            EXPECT_EQ(hint->m_nFrame, row.frame);
        }
        hint->m_pDial->UseOwnMatrix();
        hint->m_pDial->Identity();
        hint->m_pDial->ScaleUniform(kDialScale);
        hint->RenderTimer(kCentreY);
        KeepSnapshot(("hint_dial_" + std::to_string(row.frame) + ".png").c_str());
        // The lens is centred at texel 29 with a radius of 16 (the count sits in its middle), its rim out to
        // 21, the handle to the lower right.
        EXPECT_TRUE(NearColour(DialTexel(22, 17), row.lensTop, 12)) << "the lens's top";
        EXPECT_TRUE(NearColour(DialTexel(22, 42), row.lensBottom, 12)) << "the lens's bottom";
        EXPECT_TRUE(NearColour(DialTexel(29, 10), row.rim, 12)) << "the rim";
        EXPECT_TRUE(NearColour(DialTexel(50, 50), row.rim, 12)) << "the handle";
        EXPECT_TRUE(NearColour(DialTexel(4, 4), 0xFF202830u, 12)) << "the cell's frame";
        EXPECT_TRUE(NearColour(VirtualPixel(kCentreX + 80.0f, kCentreY), kClear, 6)) << "nothing beside the dial";
    }
}

TEST_F(HintPixels, TheMarkerShowsItsRingAroundAClearMiddle) {
    math.MatrixIdentity(world.GetGameData()->m_mLevelView);
    const f32 target[3] = {kCentreX, kCentreY, 0.0f};
    hint->ShowHint(target, 0.0f, 0.0f, 0);
    for (int frame = 0; frame < 30 && hint->m_nMarkerState == HINT_MARKER_FADE_IN; ++frame) hint->UpdateHint();
    ASSERT_EQ(hint->m_nMarkerState, HINT_MARKER_SHOWN);
    hint->RenderHint();
    KeepSnapshot("hint_marker.png");

    // hint.png's yellow ring (radius 40 to 120 texels, one virtual pixel each) added onto the clear colour.
    constexpr u32 kRing = 0xFFFFFFA8u;
    const struct {
        const char* label;
        f32 x, y;
        u32 colour;
    } spots[] = {
        {"the middle", kCentreX, kCentreY, kClear},
        {"the ring on the right", kCentreX + 80.0f, kCentreY, kRing},
        {"the ring on the left", kCentreX - 80.0f, kCentreY, kRing},
        {"the ring below", kCentreX, kCentreY + 80.0f, kRing},
        {"outside the ring", kCentreX + 150.0f, kCentreY + 110.0f, kClear},
    };
    for (const auto& s : spots) EXPECT_TRUE(NearColour(VirtualPixel(s.x, s.y), s.colour, 12)) << s.label;
}

}  // namespace
