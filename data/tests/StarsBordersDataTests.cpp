// The demo data of the stars and the borders as the game reads it: each key
// from the file the game reads it from (a key in the other file would be
// ignored without a word), the star picture and the star sound's number.
#include <gtest/gtest.h>

#include <string>

#include "DemoArchive.h"
#include "Vask3D/3DEngine.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D_ToolBox/AutoLoad.h"
#include "Vask3D_ToolBox/ManagedWorld.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "Vask3D_ToolBox/StringsRaw.h"
#include "VaskUtils/Format.h"
#include "VaskUtils/Stream.h"

namespace {

using StarsBordersData = DemoArchive;

TEST_F(StarsBordersData, EachKeyReadsBackFromItsOwnFile) {
    // Defaults no key could give, so that a missing key shows.
    EXPECT_EQ(game.GetInt(u"STARS", u"STARS_COUNT_PER_LEVEL", -7), 3);
    char16_t name[260] = {};
    game.GetString(u"STARS", u"STARS_TEXTURE_FILE_NAME", u"", name, 260);
    EXPECT_EQ(std::u16string(name), u"textures/stars.png");
    const struct {
        const char16_t* key;
        i32 value;
    } colour[] = {{u"BORDER_COLOR_R", 24}, {u"BORDER_COLOR_G", 20}, {u"BORDER_COLOR_B", 16}};
    for (const auto& c : colour) EXPECT_EQ(game.GetInt(u"BORDER", c.key, -7), c.value) << ToUtf8(c.key);

    // The stars' width lives in the external file's HINT section, not in the game block.
    EXPECT_EQ(game.GetFloat(u"HINT", u"STARS_WIDTH", -7.0f), -7.0f);
    EXPECT_EQ(game.GetFloat(u"STARS", u"STARS_WIDTH", -7.0f), -7.0f);
    ASSERT_EQ(world.LoadExternalParam_FromPacker(u"Kestrune.External.ini"), ERR_OK);
    EXPECT_EQ(world.m_pExternalParam->GetFloat(u"HINT", u"STARS_WIDTH", -7.0f), 48.0f);
}

TEST_F(StarsBordersData, StarPictureHoldsTheStarInItsLowerLeftQuarterOnly) {
    auto* texture = static_cast<memrender::CMemoryTexture*>(engine->CreateTexture(1, 0x52));
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(AutoLoadTextureFromParam(RESOURCE_SOURCE_PACKER, texture, u"STARS", u"STARS_TEXTURE_FILE_NAME",
                                       u"stars.png", &game, ctx),
              ERR_OK);
    const u32 w = texture->m_nWidth;
    const u32 h = texture->m_nHeight;
    ASSERT_EQ(texture->m_nBitsPerPixel, 32u);
    EXPECT_TRUE(w && (w & (w - 1)) == 0 && h && (h & (h - 1)) == 0) << w << "x" << h;
    // Opaque pixels per quarter: upper left, upper right, lower left, lower
    // right; the surface's rows run from the bottom up.
    u32 opaque[4] = {};
    for (u32 row = 0; row < h; ++row) {
        for (u32 x = 0; x < w; ++x) {
            if (texture->m_Surface[4 * (std::size_t(row) * w + x) + 3] != 0) ++opaque[(row < h / 2) * 2 + (x >= w / 2)];
        }
    }
    EXPECT_EQ(opaque[0], 0u);
    EXPECT_EQ(opaque[1], 0u);
    EXPECT_GT(opaque[2], w * h / 4 / 5) << "a star, not a speck";
    EXPECT_EQ(opaque[3], 0u);
    engine->DestroyTexture(texture, 1);
}

TEST_F(StarsBordersData, StarsRawFileNamesTheStarSound) {
    char16_t name[260];
    FormatString(name, 260, u"_raw.%s.%s/_menu_stars.raw", u"full", u"Win32");
    ResourceStream stream(world.OpenRawStream(name, 325, appNameA, 0));
    ASSERT_NE(stream, nullptr) << "the archive's file, its version and its magic text";
    u32 sound = 0;
    ASSERT_TRUE(stream->ReadU32(&sound));

    ResourceStream list(world.OpenResourceStream(u"strings/_sounds.ascii.ucs2.raw", 0));
    ASSERT_NE(list, nullptr);
    CStringsRaw sounds(ctx);
    ASSERT_EQ(sounds.LoadFromStream(list.get()), ERR_OK);
    ASSERT_LT(sound & 0xFFFF, sounds.m_nCount);
    EXPECT_EQ(std::u16string(sounds.Get(sound & 0xFFFF)), u"sounds/star.wav");
}

}  // namespace
