// vask-font on Debian's DejaVu Sans: the charset font it writes loads back
// as a charset font whose pages, characters and widths agree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "MemoryRenderer.h"
#include "TestSupport.h"
#include "Vask3D_ToolBox/Font.h"
#include "VaskUtils/UtilsString.h"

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
    ASSERT_EQ(vasktest::RunCommand(Tool() + " '" + dir.Path().string() + "' '" + kDejaVu.string() + "' --size 24",
                                   &output),
              0)
        << output;
    memrender::MemoryWorld<> mw;
    CVaskFontEx font(mw.ctx);
    ASSERT_EQ(font.CreateObject(FONT_OBJECT_SCREEN, 1024), ERR_OK);
    ASSERT_EQ(font.LoadFontCharsetFromFile(FromUtf8((dir / "charset.bin").string()).c_str()), ERR_OK);
    ASSERT_EQ(font.m_nPageCount, 2u);
    EXPECT_EQ(font.m_nPageTextureCount, 2u);
    EXPECT_EQ(font.m_pPages[0].m_nLanguageMask & 0x1u, 0x1u);
    EXPECT_EQ(font.m_pPages[1].m_nLanguageMask, 0x2u);
    for (u32 p = 0; p < 2; ++p) {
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
    font.IndicesToText(text);
    EXPECT_EQ(std::u16string(text), std::u16string(u"Ab\x00E9\x0400\x0410"));
    EXPECT_EQ(font.GlyphWidth(0x01, 24.0f), 0.0f);  // control characters have no glyph
    EXPECT_GT(font.GlyphWidth(u'W', 24.0f), font.GlyphWidth(u'i', 24.0f));
    EXPECT_GT(font.GlyphWidth(0x0110, 24.0f), 0.0f);
    f32 whole[3], a[3], b[3];
    font.MeasureText(whole, u"W\x0110", 24.0f, 24.0f);
    EXPECT_FLOAT_EQ(whole[0], font.MeasureText(a, u"W", 24.0f, 24.0f)[0] +
                                  font.MeasureText(b, u"\x0110", 24.0f, 24.0f)[0]);
    // Usage errors and an unreadable font.
    EXPECT_EQ(vasktest::RunCommand(Tool() + " '" + dir.Path().string() + "'"), 2);
    EXPECT_EQ(vasktest::RunCommand(Tool() + " '" + dir.Path().string() + "' /nonexistent.ttf"), 1);
    font.Release();
}

}  // namespace
