// vask-font on Debian's DejaVu Sans: the charset font it writes loads back
// as a charset font whose pages, characters and widths agree, and the indexed
// string tables written with it draw every character with a glyph.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "MemoryRenderer.h"
#include "TestSupport.h"
#include "ToolBoxTestKit.h"
#include "Vask3D_ToolBox/Font.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/Packer.h"
#include "VaskUtils/UtilsString.h"

using namespace toolboxtest;

namespace {

std::string Tool() {
    // Run from the library's build folder when CTest gave no build folder.
    return std::getenv("VASK_BIN_DIR") ? vasktest::BuildPath("tools/vask-font/vask-font").string()
                                       : std::string("../tools/vask-font/vask-font");
}

const std::filesystem::path kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TEST(FontToolTest, CharsetFontsLoadBackWithTheirPages) {
    if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    vasktest::TempDir dir;
    std::string output;
    // RunCommand stores the tool's output in output. The message after the assertion prints that
    // output only when the exit code is not 0, so a failed run shows why it failed.
    ASSERT_EQ(vasktest::RunCommand(Tool() + " '" + dir.Path().string() + "' '" + kDejaVu.string() + "' --size 24",
                                   &output),
              0)
        << output;
    memrender::MemoryWorld<> mw;
    CVaskFontEx font(mw.ctx);
    // CreateObject must succeed before LoadFontCharsetFromFile, because the test stops at the
    // first failed ASSERT and never loads into an object that was not created.
    ASSERT_EQ(font.CreateObject(FONT_OBJECT_SCREEN, 1024), ERR_OK);
    ASSERT_EQ(font.LoadFontCharsetFromFile(FromUtf8((dir / "charset.bin").string()).c_str()), ERR_OK);
    // With DejaVu at size 24 the tool writes two pages. Page 0's language mask has to include bit
    // 0 and may hold other bits, while page 1's mask must be exactly bit 1.
    ASSERT_EQ(font.m_nPageCount, 2u);
    EXPECT_EQ(font.m_nPageTextureCount, 2u);
    EXPECT_EQ(font.m_pPages[0].m_nLanguageMask & 0x1u, 0x1u);
    EXPECT_EQ(font.m_pPages[1].m_nLanguageMask, 0x2u);
    for (u32 p = 0; p < 2; ++p) {
        // Each page PNG is loaded into its own engine texture. Its pixel size must equal the atlas
        // size the charset file records for that page, and its height must be a power of two: h &
        // (h - 1) is 0, as in 256 & 255 = 0.
        C3DTexture* page = mw.engine->CreateTexture(1, 0x52);
        ASSERT_EQ(page->LoadFromFile(FromUtf8((dir / ("charset." + std::to_string(p) + ".png")).string()).c_str()),
                  ERR_OK);
        EXPECT_EQ(static_cast<f32>(page->m_nWidth), font.m_pSize[p].m_fAtlasWidth);
        EXPECT_EQ(static_cast<f32>(page->m_nHeight), font.m_pSize[p].m_fAtlasHeight);
        EXPECT_EQ(page->m_nHeight & (page->m_nHeight - 1), 0);
        EXPECT_EQ(font.m_pSize[p].m_nCharSize, 24);
    }
    // Latin-1 is its own indexed form; page 1 holds Cyrillic.
    char16_t text[] = u"Ab\x00E9\x0100\x0110";
    // IndicesToText rewrites the buffer in place. Codes below 0x100 stay as they are, while 0x100
    // and 0x110 become 0x400 and 0x410. So a page-1 code sits 0x300 below its Cyrillic character.
    font.IndicesToText(text);
    EXPECT_EQ(std::u16string(text), std::u16string(u"Ab\x00E9\x0400\x0410"));
    EXPECT_EQ(font.GlyphWidth(0x01, 24.0f), 0.0f);  // control characters have no glyph
    EXPECT_GT(font.GlyphWidth(u'W', 24.0f), font.GlyphWidth(u'i', 24.0f));
    // GlyphWidth takes the indexed code, so 0x0110 here is page 1's glyph for U+0410, not the
    // character U+0110.
    EXPECT_GT(font.GlyphWidth(0x0110, 24.0f), 0.0f);
    f32 whole[3], a[3], b[3];
    // MeasureText fills three floats and returns the array, and only element 0, the width, is
    // compared. Measuring W together with the page-1 code must equal the sum of the two measured
    // alone, even though the glyphs come from different pages.
    font.MeasureText(whole, u"W\x0110", 24.0f, 24.0f);
    EXPECT_FLOAT_EQ(whole[0], font.MeasureText(a, u"W", 24.0f, 24.0f)[0] +
                                  font.MeasureText(b, u"\x0110", 24.0f, 24.0f)[0]);
    // Usage errors and an unreadable font.
    EXPECT_EQ(vasktest::RunCommand(Tool() + " '" + dir.Path().string() + "'"), 2);
    // Exit code 2 is a usage error, here a run with no font argument. Exit code 1 is a run that
    // fails on its input, here a font path that does not exist.
    EXPECT_EQ(vasktest::RunCommand(Tool() + " '" + dir.Path().string() + "' /nonexistent.ttf"), 1);
    font.Release();
}

TEST(FontToolTest, IndexedTablesDrawTheirSourcesCharacters) {
    if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    vasktest::TempDir dir;
    // The source has a [strings] section and a [commons] section. String 1 holds a backslash-n
    // escape, which the tool must turn into a real newline, as the later Drawn check of own[1]
    // shows.
    const auto ru = dir.Write("ru.txt", "[strings]\n0 = \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 "
                                        "caf\xC3\xA9\n1 = two\\nlines\n[commons]\n0 = OK ?\n");
    std::string output;
    // --strings names the folder for the indexed tables and --source the text to index. Each
    // section becomes its own table, and the tables are named after the source's stem, ru.
    ASSERT_EQ(vasktest::RunCommand(Tool() + " '" + dir.Path().string() + "' '" + kDejaVu.string() +
                                       "' --size 24 --strings '" + dir.Path().string() + "' --source '" +
                                       ru.string() + "'",
                                   &output),
              0)
        << output;
    memrender::MemoryWorld<> mw;
    CVaskFontEx font(mw.ctx);
    ASSERT_EQ(font.CreateObject(FONT_OBJECT_SCREEN, 1024), ERR_OK);
    ASSERT_EQ(font.LoadFontCharsetFromFile(FromUtf8((dir / "charset.bin").string()).c_str()), ERR_OK);
    const auto own = ReadTable(dir / "_strings.ru.utf8.indexed.ucs2.raw");
    ASSERT_EQ(own.size(), 2u);
    // Worked example: U+041F - U+0400 = 0x1F, giving code 0x11F, and U+0440 gives 0x140.
    EXPECT_EQ(own[0].substr(0, 2), (std::u16string{0x011F, 0x0140})) << "U+0400 + s is code 0x100 + s";
    // Drawn maps the indexed codes back through the font, so this checks the whole path from UTF-8
    // source to index to drawn character. The Latin é passes through unchanged.
    EXPECT_EQ(Drawn(font, own[0]), u"\u041F\u0440\u0438\u0432\u0435\u0442 caf\u00E9");
    EXPECT_EQ(Drawn(font, own[1]), u"two\nlines");
    // The [commons] section gets its own table. Plain ASCII comes out of indexing unchanged.
    EXPECT_EQ(ReadTable(dir / "_strings.ru.commons.utf8.indexed.ucs2.raw"), std::vector<std::u16string>{u"OK ?"});
    // The symbol table the strings manager reads turns typed text into the same codes.
    const std::string symbols = vasktest::ReadFileBytes(dir / "_symbols.utf8.indexed.ucs2.raw");
    // The symbol table is a 10-byte header followed by one two-byte entry per character code. At
    // least 0x500 entries are required, so every code up to 0x4FF can be looked up.
    ASSERT_GE(symbols.size(), 10u + 2 * 0x500);
    EXPECT_EQ(symbols[5], 2) << "two-byte index width";
    // entry(c) reads the little-endian u16 at offset 10 + 2c. For example, c = 0x410 reads bytes
    // 0x82A and 0x82B.
    auto entry = [&](u32 c) { return u32(u8(symbols[10 + 2 * c])) | u32(u8(symbols[11 + 2 * c])) << 8; };
    EXPECT_EQ(entry(u'A'), u32(u'A'));
    EXPECT_EQ(entry(0x00E9), 0x00E9u);
    EXPECT_EQ(entry(0x0410), 0x0110u);
    // A character that belongs to no page maps to '?' instead of to a code.
    EXPECT_EQ(entry(0x0150), u32(u'?')) << "a character of no page";
    font.Release();

    // A character that no page draws fails the run.
    for (const char* text : {"0 = \xC5\x90", "0 = \xE4\xB8\x80", "0 = tab\\there"}) {
        SCOPED_TRACE(text);
        const auto bad = dir.Write("xx.txt", std::string("[strings]\n") + text + "\n");
        EXPECT_EQ(vasktest::RunCommand(Tool() + " '" + dir.Path().string() + "' '" + kDejaVu.string() +
                                           "' --strings '" + dir.Path().string() + "' --source '" + bad.string() + "'",
                                       &output),
                  1);
        EXPECT_NE(output.find("has no glyph for U+"), std::string::npos) << output;
    }
    // --strings without --source is a usage error, so the run returns 2.
    EXPECT_EQ(vasktest::RunCommand(Tool() + " '" + dir.Path().string() + "' '" + kDejaVu.string() + "' --strings '" +
                                   dir.Path().string() + "'"),
              2)
        << "--strings without a source";
}

}  // namespace
