// The demo data of the toolbar's switch as the game reads it: its two
// pictures and the sizes that place them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "DemoArchive.h"
#include "Vask3D/3DEngine.h"
#include "Vask3D_ToolBox/AutoLoad.h"

namespace {

// The switch's two pictures as the toolbar loads them, and the travel of
// its back in the pictures' texels, with the game's defaults.
class ToolbarData : public DemoArchive {
protected:
    void SetUp() override {
        DemoArchive::SetUp();
        if (HasFatalFailure()) return;
        const char16_t* keys[2][2] = {{u"SWITCH_TEXTURE_FRONT_FILE_NAME", u"switch_front.png"},
                                      {u"SWITCH_TEXTURE_BACK_FILE_NAME", u"switch_back.png"}};
        for (int i = 0; i < 2; ++i) {
            pictures[i] = static_cast<memrender::CMemoryTexture*>(engine->CreateTexture(1, 0x52));
            ASSERT_NE(pictures[i], nullptr);
            ASSERT_EQ(AutoLoadTextureFromParam(RESOURCE_SOURCE_PACKER, pictures[i], u"SWITCH", keys[i][0],
                                               keys[i][1], &game, ctx),
                      ERR_OK);
            ASSERT_EQ(pictures[i]->m_nBitsPerPixel, 32u);
        }
        ASSERT_EQ(Back().m_nWidth, Front().m_nWidth) << "the two quads share one size";
        ASSERT_EQ(Back().m_nHeight, Front().m_nHeight);
        const f32 frontWidth = game.GetFloat(u"SWITCH", u"SWITCH_FRONT_WIDTH", 110.0f);
        travel = (game.GetFloat(u"SWITCH", u"SWITCH_BACK_WIDTH", 94.0f) -
                  game.GetFloat(u"SWITCH", u"SWITCH_BACK_OFFSET", 41.0f)) /
                 2.0f * static_cast<f32>(Front().m_nWidth) / frontWidth;
        ASSERT_GT(travel, 0.0f);
    }
    void TearDown() override {
        for (memrender::CMemoryTexture* picture : pictures) {
            if (picture) engine->DestroyTexture(picture, 1);
        }
        DemoArchive::TearDown();
    }
    const memrender::CMemoryTexture& Front() const { return *pictures[0]; }
    const memrender::CMemoryTexture& Back() const { return *pictures[1]; }
    static const u8* Texel(const memrender::CMemoryTexture& t, long x, u32 row) {
        return &t.m_Surface[4 * (std::size_t(row) * t.m_nWidth + static_cast<std::size_t>(x))];
    }

    memrender::CMemoryTexture* pictures[2] = {};
    f32 travel = 0.0f;
};

// The front is drawn over the back, both as quads of the front's width; the
// back slides the travel right when the switch is on and left when it is
// off. Through every clear pixel of the front the back must show, opaque, in
// both positions (else the scene or the screen's edge shows there), and what
// shows must differ between the two, or the switch shows no state.
TEST_F(ToolbarData, SwitchShowsItsStateThroughTheFrontsWindow) {
    const memrender::CMemoryTexture& front = Front();
    const memrender::CMemoryTexture& back = Back();
    const u32 w = front.m_nWidth, h = front.m_nHeight;
    u32 clear = 0, uncovered = 0, differing = 0;
    for (u32 row = 0; row < h; ++row) {
        for (u32 x = 0; x < w; ++x) {
            if (Texel(front, x, row)[3] != 0) continue;
            ++clear;
            const u8* seen[2] = {};  // on, off
            for (int state = 0; state < 2; ++state) {
                const long u = static_cast<long>(std::floor(static_cast<f32>(x) + 0.5f - (state ? -travel : travel)));
                if (u < 0 || u >= static_cast<long>(w) || Texel(back, u, row)[3] != 255) continue;
                seen[state] = Texel(back, u, row);
            }
            if (!seen[0] || !seen[1]) {
                ++uncovered;
                continue;
            }
            if (seen[0][0] != seen[1][0] || seen[0][1] != seen[1][1] || seen[0][2] != seen[1][2]) ++differing;
        }
    }
    EXPECT_GT(clear, w * h / 4) << "the front's window onto the back";
    EXPECT_EQ(uncovered, 0u) << "pixels of the window that the back leaves bare on or off";
    EXPECT_GT(differing, clear / 2) << "the window looks alike on and off";
}

// Nothing clips the back to the front: the game's own renderer has no
// scissor, and in play only the screen's edge and the strip drawn after the
// switch would hide what reaches past the front. So every texel of the back
// that is not clear lands inside the front's quad wherever the back slides,
// a texel in from its ends, because the scaled drawing blends each texel
// into its neighbours.
TEST_F(ToolbarData, SwitchsBackShowsOnlyInsideItsFrontInEveryPosition) {
    const memrender::CMemoryTexture& back = Back();
    const f32 w = static_cast<f32>(back.m_nWidth);
    u32 outside = 0, firstRow = 0;
    long first = -1;
    for (u32 row = 0; row < back.m_nHeight; ++row) {
        for (u32 u = 0; u < back.m_nWidth; ++u) {
            if (Texel(back, u, row)[3] == 0) continue;
            // The two ends of the slide; every position between lies inside them.
            const f32 left = static_cast<f32>(u) - travel, right = static_cast<f32>(u) + 1.0f + travel;
            if (left >= 1.0f && right <= w - 1.0f) continue;
            if (!outside++) {
                first = static_cast<long>(u);
                firstRow = row;
            }
        }
    }
    EXPECT_EQ(outside, 0u) << "texels of the back that slide past the front's ends, the first at (" << first << ", "
                           << firstRow << ")";
}

}  // namespace
