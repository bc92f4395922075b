// TrueType fonts with the real FreeType and Debian's DejaVu Sans: the atlas
// and glyph records keep their invariants, and the glyph cache written from
// a face loads back as the same font. Structure and round trips only, so
// that another FreeType version does not break them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "MemoryRenderer.h"
#include "TestSupport.h"
#include "ToolBoxTestKit.h"
#include "Vask3D_ToolBox/Font.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/UtilsString.h"

using memrender::CMemoryTexture;

namespace {

const std::filesystem::path kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The fixture copies the system font into a temporary folder, so the cache files a loader writes
// beside the font land there. Members are built in declaration order: dir first, then mw, then
// font, which needs mw.ctx.
class TrueTypeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP here stops the test before its body runs, so the suite passes on machines
        // without the font.
        if (!std::filesystem::exists(kDejaVuSans)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
        ttf = dir.Path() / "DejaVuSans.ttf";
        std::filesystem::copy_file(kDejaVuSans, ttf);
        ASSERT_EQ(font.CreateObject(FONT_OBJECT_SCREEN, 64), ERR_OK);
    }
    void TearDown() override { font.Release(); }
    std::u16string Ttf() const { return FromUtf8(ttf.string()); }
    // Atlas casts page 0's texture to the memory renderer's texture type to reach its pixel
    // buffer. It relies on the memory renderer being the engine that mw sets up.
    CMemoryTexture* Atlas(CVaskFont& f) { return static_cast<CMemoryTexture*>(f.GetTexture(0)); }

    vasktest::TempDir dir;
    std::filesystem::path ttf;
    memrender::MemoryWorld<> mw;
    CVaskFont font{mw.ctx};
};

TEST_F(TrueTypeTest, AtlasAndGlyphRecordsKeepTheirShape) {
    // Char size 30 with an extra width of 3. The width checks below expect every record to be its
    // advance plus this extra width.
    ASSERT_EQ(font.LoadFontTTFFromFile(Ttf().c_str(), 30, 3), ERR_OK);
    const CMemoryTexture* atlas = Atlas(font);
    ASSERT_NE(atlas, nullptr);
    // Here the atlas is 1024 texels wide with 8-bit coverage. Only its height varies, and it must
    // be a power of two of at least 16.
    EXPECT_EQ(atlas->m_nWidth, 1024);
    EXPECT_EQ(atlas->m_nBitsPerPixel, 8);
    const u32 h = atlas->m_nHeight;
    EXPECT_GE(h, 16u);
    EXPECT_EQ(h & (h - 1), 0u);
    EXPECT_EQ(font.m_pSize->m_nCharSize, 30);
    EXPECT_EQ(font.m_pSize->m_fAtlasWidth, 1024.0f);
    EXPECT_EQ(font.m_pSize->m_fAtlasHeight, static_cast<f32>(h));
    // Every record starts on a whole texel inside the margins, is as wide as
    // its advance plus the extra width, and all share one cell height.
    const f32 cellHeight = (font.GetGlyph(u'A')->m_fBottom - font.GetGlyph(u'A')->m_fTop) * h;
    EXPECT_GT(cellHeight, 20.0f);
    for (u32 code = 32; code < 256; ++code) {
        const GlyphRecord* g = font.GetGlyph(code);
        // Records hold normalized coordinates, so multiplying by 1024 or by h gives texels. Left
        // edges and tops must be whole texels of at least 10, the atlas margin.
        const f32 left = g->m_fLeft * 1024.0f;
        EXPECT_GE(left, 10.0f) << code;
        EXPECT_FLOAT_EQ(left, std::round(left)) << code;
        const f32 width = (g->m_fRight - g->m_fLeft) * 1024.0f;
        EXPECT_GE(width, 3.0f) << code;
        EXPECT_FLOAT_EQ(width, std::round(width)) << code;
        EXPECT_NEAR((g->m_fBottom - g->m_fTop) * h, cellHeight, 1e-3) << code;
        EXPECT_GE(g->m_fTop * h, 10.0f - 1e-3) << code;
        EXPECT_LE(g->m_fBottom, 1.0f) << code;
    }
    // Control codes below 32 have empty records with a right edge of 0, while codes from 0x100 up
    // have no record at all.
    EXPECT_EQ(font.GetGlyph(31)->m_fRight, 0.0f);
    EXPECT_EQ(font.GetGlyph(0x100), nullptr);
    // Measured widths are the glyph widths: 'W' is wider than 'i'.
    f32 wide[3], narrow[3];
    EXPECT_GT(font.MeasureText(wide, u"W", 30.0f, 30.0f)[0], font.MeasureText(narrow, u"i", 30.0f, 30.0f)[0]);
    // There is ink in the atlas, and none in the top margin row.
    const auto& surface = atlas->m_Surface;
    // The 8-bit atlas stores one byte per texel, 1024 * h bytes in all. A texel counts as ink when
    // its byte is nonzero.
    ASSERT_EQ(surface.size(), 1024u * h);
    u32 ink = 0;
    for (u8 v : surface) ink += v != 0;
    EXPECT_GT(ink, 1000u);
    for (u32 x = 0; x < 1024; ++x) EXPECT_EQ(surface[(h - 1) * 1024 + x], 0) << x;
}

TEST_F(TrueTypeTest, TheGlyphCacheLoadsBackAsTheSameFont) {
    ASSERT_EQ(font.LoadFontTTFFromFile(Ttf().c_str(), 30, 3), ERR_OK);
    const u32 h = Atlas(font)->m_nHeight;
    // A second font acts as the writer. LoadGlyphCache builds the font from the TTF and also
    // writes a .glyph file and a .png beside the font file.
    CVaskFont writer(mw.ctx);
    ASSERT_EQ(writer.CreateObject(FONT_OBJECT_SCREEN, 16), ERR_OK);
    ASSERT_EQ(writer.LoadGlyphCache(Ttf().c_str(), 30, 3), ERR_OK);
    // Cache names encode atlas width x height, char size and extra width: font path +
    // .1024x<h>.30.3. Here h is taken from the first font's atlas, so both loads must choose the
    // same height.
    const std::string base = ttf.string() + ".1024x" + std::to_string(h) + ".30.3";
    ASSERT_TRUE(std::filesystem::exists(base + ".glyph"));
    ASSERT_TRUE(std::filesystem::exists(base + ".png"));
    // The .glyph file must be exactly GLYPH_FILE_SIZE bytes.
    EXPECT_EQ(std::filesystem::file_size(base + ".glyph"), GLYPH_FILE_SIZE);

    CVaskFont cached(mw.ctx);
    ASSERT_EQ(cached.CreateObject(FONT_OBJECT_SCREEN, 16), ERR_OK);
    ASSERT_EQ(cached.LoadFontGlyphFromFile(FromUtf8(base + ".png").c_str(), FromUtf8(base + ".glyph").c_str()),
              ERR_OK);
    // memcmp across all FONT_GLYPH_COUNT records demands that every byte of every record match
    // after the round trip through the files.
    EXPECT_EQ(std::memcmp(cached.m_pGlyphs, font.m_pGlyphs, sizeof(GlyphRecord) * FONT_GLYPH_COUNT), 0);
    EXPECT_EQ(cached.m_pSize->m_nCharSize, font.m_pSize->m_nCharSize);
    EXPECT_EQ(cached.m_pSize->m_fAtlasWidth, font.m_pSize->m_fAtlasWidth);
    EXPECT_EQ(cached.m_pSize->m_fAtlasHeight, font.m_pSize->m_fAtlasHeight);
    // Same coverage, row for row: the cache's alpha is the atlas.
    const CMemoryTexture* a = Atlas(font);
    const CMemoryTexture* b = Atlas(cached);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->m_nWidth, 1024);
    ASSERT_EQ(b->m_nHeight, h);
    // The cache PNG loads as 32-bit texels, so texel i keeps its alpha in byte 4i + 3. That byte
    // is compared with byte i of the 8-bit atlas.
    ASSERT_EQ(b->m_nBitsPerPixel, 32);
    u32 differing = 0;
    for (std::size_t i = 0; i < a->m_Surface.size(); ++i) differing += a->m_Surface[i] != b->m_Surface[4 * i + 3];
    EXPECT_EQ(differing, 0u);

    // Other arguments, other files.
    ASSERT_EQ(writer.LoadGlyphCache(Ttf().c_str(), 20, 0), ERR_OK);
    EXPECT_EQ(writer.m_pSize->m_nCharSize, 20);
    const std::string other = ttf.string() + ".1024x" + std::to_string(static_cast<int>(writer.m_pSize->m_fAtlasHeight)) +
                              ".20.0.glyph";
    EXPECT_TRUE(std::filesystem::exists(other));
    cached.Release();
    writer.Release();
}

TEST_F(TrueTypeTest, LargeSlantedGlyphsStayInsideTheAtlasAndRoundTrip) {
    // The largest size with a wide extra width, and slanted glyphs that
    // overhang their cells: the copies stay inside the atlas (the sanitizer
    // build watches), which still agrees with its records and its cache.
    const auto oblique = dir.Path() / "DejaVuSans-Oblique.ttf";
    const auto source = kDejaVuSans.parent_path() / "DejaVuSans-Oblique.ttf";
    if (!std::filesystem::exists(source)) GTEST_SKIP() << "no oblique face";
    std::filesystem::copy_file(source, oblique);
    const std::u16string path = FromUtf8(oblique.string());
    // 255 is the largest char size, used with an extra width of 40. The oblique glyphs overhang
    // their cells, which puts the atlas copy bounds to the test.
    ASSERT_EQ(font.LoadFontTTFFromFile(path.c_str(), 255, 40), ERR_OK);
    const u32 h = Atlas(font)->m_nHeight;
    EXPECT_EQ(h & (h - 1), 0u);
    const f32 cellHeight = (font.GetGlyph(u'A')->m_fBottom - font.GetGlyph(u'A')->m_fTop) * h;
    EXPECT_GT(cellHeight, 128.0f);
    for (u32 code = 33; code < 127; ++code) {
        const GlyphRecord* g = font.GetGlyph(code);
        // Every printable ASCII record here is wider than 40 texels, the extra width alone.
        EXPECT_GT((g->m_fRight - g->m_fLeft) * 1024.0f, 40.0f) << code;
        // The tolerance is looser than in the size-30 test, because the normalized heights are
        // multiplied by a larger h.
        EXPECT_NEAR((g->m_fBottom - g->m_fTop) * h, cellHeight, 1e-2) << code;
        EXPECT_LE(g->m_fBottom, 1.0f) << code;
    }
    CVaskFont writer(mw.ctx);
    ASSERT_EQ(writer.CreateObject(FONT_OBJECT_SCREEN, 16), ERR_OK);
    ASSERT_EQ(writer.LoadGlyphCache(path.c_str(), 255, 40), ERR_OK);
    const std::string base = oblique.string() + ".1024x" + std::to_string(h) + ".255.40";
    CVaskFont cached(mw.ctx);
    ASSERT_EQ(cached.CreateObject(FONT_OBJECT_SCREEN, 16), ERR_OK);
    ASSERT_EQ(cached.LoadFontGlyphFromFile(FromUtf8(base + ".png").c_str(), FromUtf8(base + ".glyph").c_str()), ERR_OK);
    EXPECT_EQ(std::memcmp(cached.m_pGlyphs, font.m_pGlyphs, sizeof(GlyphRecord) * FONT_GLYPH_COUNT), 0);
    const CMemoryTexture* a = Atlas(font);
    const CMemoryTexture* b = Atlas(cached);
    // The cache surface must be four times the atlas's byte count, one 32-bit texel for each
    // coverage byte.
    ASSERT_EQ(b->m_Surface.size(), a->m_Surface.size() * 4);
    u32 differing = 0;
    for (std::size_t i = 0; i < a->m_Surface.size(); ++i) differing += a->m_Surface[i] != b->m_Surface[4 * i + 3];
    EXPECT_EQ(differing, 0u);
    cached.Release();
    writer.Release();
}

TEST_F(TrueTypeTest, ArchivesAndMemoryGiveTheFileFontAndBadFacesChangeNothing) {
    ASSERT_EQ(font.LoadFontTTFFromFile(Ttf().c_str(), 24, 0), ERR_OK);
    const std::string bytes = vasktest::ReadFileBytes(ttf);
    // The archive holds the font bytes as a single entry named DejaVuSans.ttf.
    const auto pak = dir.Write("f.pak", toolboxtest::PackEntry("DejaVuSans.ttf", bytes));
    PackerEntry entry;
    // PackerFindEntry searches the file in entry.m_pFile. The test opens that file itself and
    // closes it after LoadFontTTFFromPacker returns.
    entry.m_pFile = OpenFile(FromUtf8(pak.string()).c_str(), "rb");
    ASSERT_EQ(PackerFindEntry(u"DejaVuSans.ttf", &entry), ERR_OK);
    CVaskFont packed(mw.ctx);
    ASSERT_EQ(packed.CreateObject(FONT_OBJECT_SCREEN, 16), ERR_OK);
    ASSERT_EQ(packed.LoadFontTTFFromPacker(&entry, 24, 0), ERR_OK);
    std::fclose(entry.m_pFile);
    // Loading from the archive entry must give records byte-identical to loading the loose file at
    // the same size and extra width.
    EXPECT_EQ(std::memcmp(packed.m_pGlyphs, font.m_pGlyphs, sizeof(GlyphRecord) * FONT_GLYPH_COUNT), 0);

    // A copy of A's record is taken before the failing loads. After each failure, the font must
    // still hold this record and a char size of 24.
    const GlyphRecord before = *font.GetGlyph(u'A');
    const std::string junk = "not a font at all" + std::string(200, 'x');
    EXPECT_EQ(font.MakeFontTTFFromAddress(u"junk", junk.data(), static_cast<u32>(junk.size()), 24, 0), ERR_FAIL);
    // The first 100 bytes of a valid font must fail just as non-font bytes do.
    EXPECT_EQ(font.MakeFontTTFFromAddress(u"cut", bytes.data(), 100, 24, 0), ERR_FAIL);
    EXPECT_EQ(font.LoadFontTTFFromFile(u"/nonexistent/x.ttf", 24, 0), ERR_FAIL);
    EXPECT_EQ(font.LoadGlyphCache(u"/nonexistent/x.ttf", 24, 0), ERR_FAIL);
    EXPECT_EQ(std::memcmp(font.GetGlyph(u'A'), &before, sizeof before), 0);
    EXPECT_EQ(font.m_pSize->m_nCharSize, 24);
    // Char size 0 still gives a usable, non-dividing font.
    CVaskFont tiny(mw.ctx);
    ASSERT_EQ(tiny.CreateObject(FONT_OBJECT_SCREEN, 16), ERR_OK);
    EXPECT_EQ(tiny.MakeFontTTFFromAddress(u"t", bytes.data(), static_cast<u32>(bytes.size()), 0, 0), ERR_OK);
    f32 size[3];
    // std::isfinite rejects both inf and NaN, the results a division by a char size of 0 could
    // produce.
    EXPECT_TRUE(std::isfinite(tiny.MeasureText(size, u"AB", 10.0f, 10.0f)[0]));
    packed.Release();
    tiny.Release();
}

}  // namespace
