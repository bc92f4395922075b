// The demo data of the menus as the game reads it: the menu dialog raw file
// from the main archive through the managed world, its commons table against
// the string tables, and the pictures that the game block's keys name.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "DemoArchive.h"
#include "StubMenus.h"
#include "Vask3D/3DTextureRaw.h"
#include "Vask3D_ToolBox/AutoLoad.h"
#include "Vask3D_ToolBox/DialogFrame.h"
#include "Vask3D_ToolBox/ManagedWorld.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "Vask3D_ToolBox/StringsRaw.h"
#include "VaskUtils/Format.h"
#include "VaskUtils/Packer.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/Stream.h"
#include "VaskUtils/UtilsString.h"

namespace {

const char16_t kSection[] = u"MENU_DIALOG";
// The menus' elements, each with its commons entry.
constexpr u32 kCommonsCount = 141;

class MenuDialogData : public DemoArchive {
protected:
    void TearDown() override {
        menus.Release();
        DemoArchive::TearDown();
    }
    std::u16string Key(const char16_t* key, const char16_t* section = kSection) {
        char16_t value[260] = {};
        game.GetString(section, key, u"", value, 260);
        return value;
    }
    // The platform logo's key in section MORE_GAMES, for the archive's platform.
    static std::u16string PlatformLogoKey() {
        char16_t key[64];
        FormatString(key, 64, u"PLATFORM_TEXTURE_FILE_NAME_%s", PlatformTable[PLATFORM_WIN32].m_szUpperName);
        return key;
    }
    // The raw file as the game opens it: the raw folder prefix with the name
    // behind it, as the pack archive holds it.
    ResourceStream OpenMenuDialog(u16 version = 325) {
        char16_t prefix[64];
        FormatString(prefix, 64, u"_raw.%s.%s/", u"full", u"Win32");
        char16_t name[260];
        FormatString(name, 260, u"%s_menu_dialog.raw", prefix);
        return ResourceStream(world.OpenRawStream(name, version, appNameA, 0));
    }

    CStubMenus menus{ctx};
};

TEST_F(MenuDialogData, RawFileOpensAsTheGameOpensItAndNamesTheClickSound) {
    ResourceStream stream = OpenMenuDialog();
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

    EXPECT_EQ(OpenMenuDialog(324), nullptr) << "another version is refused";
}

// Entry i of the game's part is the line of element i's text, commons text i,
// in both languages and in both forms of the tables (plain, and the charset
// font's indexed tables that the game block's font type loads).
TEST_F(MenuDialogData, CommonsEntryIShowsCommonsTextIInEveryLanguage) {
    ResourceStream stream = OpenMenuDialog();
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(menus.LoadFromStream(stream.get()), ERR_OK);
    u32 count = 0;
    ASSERT_TRUE(stream->ReadU32(&count));
    ASSERT_EQ(count, kCommonsCount);
    std::vector<u32> lines(kCommonsCount);
    ASSERT_TRUE(stream->ReadU32s(lines.data(), kCommonsCount));
    u8 extra = 0;
    EXPECT_FALSE(stream->ReadU8(&extra)) << "the table ends the file";

    ASSERT_EQ(world.LoadStringsManager(), ERR_OK);
    CStringsManager* strings = world.m_pStringsManager;
    ASSERT_EQ(strings->OnRawSymbols(FONT_TYPE_CHARSET, u"strings/"), ERR_OK);
    ASSERT_EQ(strings->ProbeLanguage(FONT_TYPE_CHARSET, u"strings/", false), ERR_OK);
    // A few texts by their element, so that a table shifted by a line shows.
    const struct {
        u32 element;
        const char16_t* english;
        const char16_t* french;
    } texts[] = {
        {0, u"Play", u"Jouer"},
        {10, u"Quit", u"Quitter"},
        {52, u"Player 1", u"Joueur 1"},
        {54, u"Player 3", u"Joueur 3"},
        {57, u"Leave the game?", u"Quitter le jeu ?"},
        {58, u"Leave the game?|The web page you chose|then opens in your browser.",
         u"Quitter le jeu ?|La page web choisie|s'ouvre alors dans votre navigateur."},
        {63, u"Delete this player?", u"Supprimer ce joueur ?"},
        {69, u"Yes", u"Oui"},
        {70, u"No", u"Non"},
        {73, u"English", u"English"},
        {74, u"Fran\u00E7ais", u"Fran\u00E7ais"},
        {89, u"T\u00FCrk\u00E7e", u"T\u00FCrk\u00E7e"},
        {140, u"Element 140", u"\u00C9l\u00E9ment 140"},
    };
    for (u32 fontType : {0u, FONT_TYPE_CHARSET}) {
        for (u32 language : {0u, 1u}) {
            SCOPED_TRACE("font type " + std::to_string(fontType) + ", language " + std::to_string(language));
            ASSERT_EQ(strings->OnRawLanguage(fontType, u"strings/", language, false), ERR_OK);
            CStringsRaw* table = strings->m_pTable;
            ASSERT_GE(strings->m_nCommonsCount, kCommonsCount);
            const u32 firstCommons = table->m_nCount - strings->m_nCommonsCount;
            for (u32 i = 0; i < kCommonsCount; ++i) {
                ASSERT_LT(lines[i], table->m_nCount) << "entry " << i;
                EXPECT_EQ(std::u16string(table->Get(lines[i])), std::u16string(table->Get(firstCommons + i)))
                    << "entry " << i;
            }
            for (const auto& t : texts) {
                std::u16string expected = language == 0 ? t.english : t.french;
                if (fontType == FONT_TYPE_CHARSET) strings->SymbolsToText(expected.data());
                EXPECT_EQ(std::u16string(table->Get(lines[t.element])), expected) << "element " << t.element;
            }
        }
    }
}

// Every picture the menus' Init and the manager's load, by their keys in the
// game block: in the archive, found as the game looks for it, and decoded
// with power-of-two sides.
TEST_F(MenuDialogData, EveryPictureTheMenusLoadIsInTheArchive) {
    const std::u16string platformKey = PlatformLogoKey();
    std::vector<std::pair<const char16_t*, const char16_t*>> keys;
    for (const char16_t* key : DIALOG_FRAME_TEXTURE_KEYS) keys.emplace_back(kSection, key);
    for (const char16_t* key :
         {u"BUTTONS_SLIDER_TEXTURE_FILE_NAME", u"BUTTONS_NAV_TEXTURE_FILE_NAME", u"COLLECTION_BUTTON_TEXTURE_FILE_NAME",
          u"BUTTONS_PROFILES_TEXTURE_FILE_NAME", u"BUTTONS_MODES_TEXTURE_FILE_NAME",
          u"BUTTONS_LANGS_TEXTURE_FILE_NAME", u"BUTTONS_SOCIAL_TEXTURE_FILE_NAME", u"BUTTONS_GAMES_TEXTURE_FILE_NAME"})
        keys.emplace_back(kSection, key);
    keys.emplace_back(u"MORE_GAMES", platformKey.c_str());
    ctx->m_bTexturePowerOfTwo = 1;
    const u8 source = static_cast<u8>(world.m_nResourceMode & 0xF);
    for (const auto& [section, key] : keys) {
        const std::u16string name = Key(key, section);
        SCOPED_TRACE(ToUtf8(section) + " " + ToUtf8(key) + " = " + ToUtf8(name.c_str()));
        ASSERT_FALSE(name.empty());
        EXPECT_EQ(FindDataFile(source, name.c_str(), ctx), ERR_OK);
        ASSERT_EQ(PackerFindEntry(name.c_str(), &ctx->m_MainPacker), ERR_OK);
        C3DTextureRaw picture(ctx);
        ASSERT_EQ(picture.LoadFromPacker(&ctx->m_MainPacker), ERR_OK) << "decodes with power-of-two sides";
    }
}

TEST_F(MenuDialogData, PlatformLogoIsAsLargeAsItsNameSays) {
    const std::u16string platformKey = PlatformLogoKey();
    const std::u16string name = Key(platformKey.c_str(), u"MORE_GAMES");
    i32 size[2];
    ParseTextureSizeSuffix(size, name.c_str(), ".%dx%d");
    ASSERT_GT(size[0], 0) << ToUtf8(name.c_str());
    ASSERT_GT(size[1], 0) << ToUtf8(name.c_str());
    ASSERT_EQ(PackerFindEntry(name.c_str(), &ctx->m_MainPacker), ERR_OK);
    C3DTextureRaw picture(ctx);
    ASSERT_EQ(picture.LoadFromPacker(&ctx->m_MainPacker), ERR_OK);
    EXPECT_EQ(picture.m_nWidth, u32(size[0]));
    EXPECT_EQ(picture.m_nHeight, u32(size[1]));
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

// Each cell the menus draw from an atlas (its rectangle in the atlas, from
// its top left) shows its own colour at its centre, so that a quad mapped to
// the wrong cell shows in a screenshot.
TEST_F(MenuDialogData, AtlasCellsTellThemselvesApart) {
    struct Cell {
        u32 number;
        f32 u0, v0, u1, v1;
    };
    auto quarter = [](u32 cell) {
        const f32 c = f32((cell - 1) % 2) / 2, r = f32((cell - 1) / 2) / 2;
        return Cell{cell, c, r, c + 0.5f, r + 0.5f};
    };
    std::vector<Cell> langs;
    for (u32 language = 0; language < LANGUAGE_COUNT; ++language) {
        const f32 c = f32(language % 8) / 8, r = f32(language / 8) / 4;
        langs.push_back({21 + language, c, r, c + 0.125f, r + 0.25f});
    }
    // The mini-games' buttons: the big cells of the 4 x 4 grid that a button
    // id shows (the mode buttons selected and available, re-deal, skip and
    // solve ready, button 1, skip and solve charging).
    std::vector<Cell> games;
    for (u32 cell : {41u, 42u, 43u, 44u, 45u, 46u, 47u, 48u, 49u, 50u, 52u, 53u, 54u, 56u}) {
        const f32 c = f32((cell - 41) % 4) / 4, r = f32((cell - 41) / 4) / 4;
        games.push_back({cell, c, r, c + 0.25f, r + 0.25f});
    }
    const struct {
        const char16_t* key;
        std::vector<Cell> cells;
    } atlases[] = {
        {u"BUTTONS_NAV_TEXTURE_FILE_NAME",
         {quarter(1), quarter(2), quarter(3), {57, 0.5f, 0.5f, 0.75f, 0.75f}, {58, 0.75f, 0.5f, 1.0f, 0.75f},
          {59, 0.75f, 0.75f, 1.0f, 1.0f}}},
        {u"BUTTONS_PROFILES_TEXTURE_FILE_NAME", {quarter(1), quarter(2), quarter(3), quarter(4)}},
        {u"BUTTONS_MODES_TEXTURE_FILE_NAME", {quarter(1), quarter(2), quarter(3), quarter(4)}},
        {u"BUTTONS_SOCIAL_TEXTURE_FILE_NAME", {quarter(1), quarter(2)}},
        {u"BUTTONS_LANGS_TEXTURE_FILE_NAME", langs},
        {u"BUTTONS_GAMES_TEXTURE_FILE_NAME", games},
    };
    for (const auto& atlas : atlases) {
        const std::u16string name = Key(atlas.key);
        SCOPED_TRACE(ToUtf8(name.c_str()));
        ASSERT_EQ(PackerFindEntry(name.c_str(), &ctx->m_MainPacker), ERR_OK);
        C3DTextureRaw picture(ctx);
        ASSERT_EQ(picture.LoadFromPacker(&ctx->m_MainPacker), ERR_OK);
        ASSERT_EQ(picture.m_nBitsPerPixel, 32);
        std::vector<std::pair<u32, u32>> seen;  // colour, cell
        for (const Cell& cell : atlas.cells) {
            const u32 colour = Pixel(picture, u32((cell.u0 + cell.u1) / 2 * picture.m_nWidth),
                                     u32((cell.v0 + cell.v1) / 2 * picture.m_nHeight));
            EXPECT_EQ(colour >> 24, 0xFFu) << "cell " << cell.number << " is drawn";
            for (const auto& [other, number] : seen)
                EXPECT_NE(colour, other) << "cells " << number << " and " << cell.number << " look alike";
            seen.emplace_back(colour, cell.number);
        }
    }
}

}  // namespace
