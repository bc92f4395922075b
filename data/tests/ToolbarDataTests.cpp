// The demo data of the toolbar's switch as the game reads it: its two
// pictures and the sizes that place them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "DemoArchive.h"
#include "Vask3D/3DEngine.h"
#include "Vask3D_ToolBox/AutoLoad.h"

namespace {

using ToolbarData = DemoArchive;

// The front is drawn over the back, both as quads of the front's width; the
// back slides the travel right when the switch is on and left when it is
// off. Through every clear pixel of the front the back must show, opaque, in
// both positions (else the scene or the screen's edge shows there), and what
// shows must differ between the two, or the switch shows no state.
TEST_F(ToolbarData, SwitchShowsItsStateThroughTheFrontsWindow) {
    memrender::CMemoryTexture* pictures[2] = {};
    const char16_t* keys[2][2] = {{u"SWITCH_TEXTURE_FRONT_FILE_NAME", u"switch_front.png"},
                                  {u"SWITCH_TEXTURE_BACK_FILE_NAME", u"switch_back.png"}};
    for (int i = 0; i < 2; ++i) {
        pictures[i] = static_cast<memrender::CMemoryTexture*>(engine->CreateTexture(1, 0x52));
        ASSERT_NE(pictures[i], nullptr);
        ASSERT_EQ(AutoLoadTextureFromParam(RESOURCE_SOURCE_PACKER, pictures[i], u"SWITCH", keys[i][0], keys[i][1],
                                           &game, ctx),
                  ERR_OK);
        ASSERT_EQ(pictures[i]->m_nBitsPerPixel, 32u);
    }
    const memrender::CMemoryTexture& front = *pictures[0];
    const memrender::CMemoryTexture& back = *pictures[1];
    ASSERT_EQ(back.m_nWidth, front.m_nWidth) << "the two quads share one size";
    ASSERT_EQ(back.m_nHeight, front.m_nHeight);
    const u32 w = front.m_nWidth, h = front.m_nHeight;

    // The travel in the pictures' texels, with the game's defaults.
    const f32 frontWidth = game.GetFloat(u"SWITCH", u"SWITCH_FRONT_WIDTH", 110.0f);
    const f32 travel = (game.GetFloat(u"SWITCH", u"SWITCH_BACK_WIDTH", 94.0f) -
                        game.GetFloat(u"SWITCH", u"SWITCH_BACK_OFFSET", 41.0f)) /
                       2.0f * static_cast<f32>(w) / frontWidth;
    ASSERT_GT(travel, 0.0f);

    const auto texel = [](const memrender::CMemoryTexture& t, long x, u32 row) {
        return &t.m_Surface[4 * (std::size_t(row) * t.m_nWidth + static_cast<std::size_t>(x))];
    };
    u32 clear = 0, uncovered = 0, differing = 0;
    for (u32 row = 0; row < h; ++row) {
        for (u32 x = 0; x < w; ++x) {
            if (texel(front, x, row)[3] != 0) continue;
            ++clear;
            const u8* seen[2] = {};  // on, off
            for (int state = 0; state < 2; ++state) {
                const long u = static_cast<long>(std::floor(static_cast<f32>(x) + 0.5f - (state ? -travel : travel)));
                if (u < 0 || u >= static_cast<long>(w) || texel(back, u, row)[3] != 255) continue;
                seen[state] = texel(back, u, row);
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
    for (memrender::CMemoryTexture* picture : pictures) engine->DestroyTexture(picture, 1);
}

}  // namespace
