// The demo data of the menus as the game reads it: the menu dialog raw file
// from the main archive through the managed world, and the pictures that the
// game block's MENU_DIALOG keys name.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "DemoArchive.h"
#include "StubMenus.h"
#include "Vask3D/3DTextureRaw.h"
#include "Vask3D_ToolBox/AutoLoad.h"
#include "Vask3D_ToolBox/DialogFrame.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "Vask3D_ToolBox/StringsRaw.h"
#include "VaskUtils/Format.h"
#include "VaskUtils/Packer.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/Stream.h"
#include "VaskUtils/UtilsString.h"

namespace {

const char16_t kSection[] = u"MENU_DIALOG";

class MenuDialogData : public DemoArchive {
protected:
    void TearDown() override {
        menus.Release();
        DemoArchive::TearDown();
    }
    std::u16string Key(const char16_t* key) {
        char16_t value[260] = {};
        game.GetString(kSection, key, u"", value, 260);
        return value;
    }

    CStubMenus menus{ctx};
};

TEST_F(MenuDialogData, RawFileOpensAsTheGameOpensItAndNamesTheClickSound) {
    // The raw folder prefix with the name behind it, as the pack archive holds it.
    char16_t prefix[64];
    FormatString(prefix, 64, u"_raw.%s.%s/", u"full", u"Win32");
    char16_t name[260];
    FormatString(name, 260, u"%s_menu_dialog.raw", prefix);
    ResourceStream stream(world.OpenRawStream(name, 325, appNameA, 0));
    ASSERT_NE(stream, nullptr) << "the archive's file, its version and its magic text";
    ASSERT_EQ(menus.LoadFromStream(stream.get()), ERR_OK);
    EXPECT_EQ(menus.m_fFrameBorder, 16.0f);

    // The click sound's number picks click.wav out of the sound list the game loads.
    ResourceStream list(world.OpenResourceStream(u"strings/_sounds.ascii.ucs2.raw", 0));
    ASSERT_NE(list, nullptr);
    CStringsRaw sounds(ctx);
    ASSERT_EQ(sounds.LoadFromStream(list.get()), ERR_OK);
    ASSERT_LT(menus.m_nClickSound, sounds.m_nCount);
    EXPECT_EQ(std::u16string(sounds.Get(menus.m_nClickSound)), u"sounds/click.wav");

    EXPECT_EQ(world.OpenRawStream(name, 324, appNameA, 0), nullptr) << "another version is refused";
}

TEST_F(MenuDialogData, EveryMenuDialogPictureIsInTheArchive) {
    std::vector<const char16_t*> keys(std::begin(DIALOG_FRAME_TEXTURE_KEYS), std::end(DIALOG_FRAME_TEXTURE_KEYS));
    keys.insert(keys.end(), {u"BUTTONS_SLIDER_TEXTURE_FILE_NAME", u"BUTTONS_NAV_TEXTURE_FILE_NAME"});
    ctx->m_bTexturePowerOfTwo = 1;
    const u8 source = static_cast<u8>(world.m_nResourceMode & 0xF);
    for (const char16_t* key : keys) {
        const std::u16string name = Key(key);
        SCOPED_TRACE(ToUtf8(key) + " = " + ToUtf8(name.c_str()));
        ASSERT_FALSE(name.empty());
        EXPECT_EQ(FindDataFile(source, name.c_str(), ctx), ERR_OK);
        ASSERT_EQ(PackerFindEntry(name.c_str(), &ctx->m_MainPacker), ERR_OK);
        C3DTextureRaw picture(ctx);
        ASSERT_EQ(picture.LoadFromPacker(&ctx->m_MainPacker), ERR_OK) << "decodes with power-of-two sides";
    }
}

// Rows are stored bottom first; x and y count from the picture's top left.
u32 Pixel(const C3DTextureRaw& p, u32 x, u32 y) {
    const u8* q = p.m_pPixels + (std::size_t(p.m_nHeight - 1 - y) * p.m_nWidth + x) * 4;
    return u32(q[3]) << 24 | u32(q[0]) << 16 | u32(q[1]) << 8 | q[2];
}

TEST_F(MenuDialogData, FramePartsMeetWithoutSeams) {
    auto load = [&](const char16_t* key, C3DTextureRaw* picture) {
        const std::u16string name = Key(key);
        ASSERT_EQ(PackerFindEntry(name.c_str(), &ctx->m_MainPacker), ERR_OK);
        ASSERT_EQ(picture->LoadFromPacker(&ctx->m_MainPacker), ERR_OK);
        ASSERT_EQ(picture->m_nBitsPerPixel, 32);
    };
    C3DTextureRaw corner(ctx), upper(ctx), body(ctx);
    load(u"DLG_UPPER_LEFT_TEXTURE_FILE_NAME", &corner);
    load(u"DLG_UPPER_TEXTURE_FILE_NAME", &upper);
    load(u"DLG_BODY_TEXTURE_FILE_NAME", &body);
    const u32 w = corner.m_nWidth, h = corner.m_nHeight;
    ASSERT_EQ(upper.m_nHeight, h);
    EXPECT_EQ(Pixel(corner, 0, 0) >> 24, 0u) << "the rounded corner is clear outside";
    EXPECT_EQ(Pixel(corner, w - 1, h - 1), Pixel(body, 0, 0)) << "the corner's inside is the body's fill";
    for (u32 y = 0; y < h; ++y)
        EXPECT_EQ(Pixel(corner, w - 1, y), Pixel(upper, 0, y)) << "the corner's inner column goes on in the edge, row " << y;
    for (u32 x = 0; x < upper.m_nWidth; ++x) EXPECT_EQ(Pixel(upper, x, 0), Pixel(upper, 0, 0)) << "a flat edge";
}

TEST_F(MenuDialogData, ManagerInitFindsTheSliderPicture) {
    menus.m_fSliderHalfWidth = game.GetFloat(kSection, u"BUTTONS_SLIDER_WIDTH", 0.0f) * 0.5f;
    menus.m_fSliderHalfHeight = game.GetFloat(kSection, u"BUTTONS_SLIDER_HEIGHT", 0.0f) * 0.5f;
    EXPECT_EQ(menus.m_fSliderHalfWidth, 5.0f);
    EXPECT_EQ(menus.m_fSliderHalfHeight, 13.0f);
    ASSERT_EQ(menus.Init(), ERR_OK) << ToUtf8(ctx->m_szLastError);
    EXPECT_EQ(game.GetFloat(u"TEXTURES", u"SCREENSHOT_FADE_RATIO_SPEED", 0.0f), 0.075f);
}

}  // namespace
