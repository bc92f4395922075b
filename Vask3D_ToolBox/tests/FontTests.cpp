// Glyph fonts on the memory renderer: measuring, alignment, batches of
// quads, wrapping and centring, and the glyph table file from a file, an
// archive entry and memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "MemoryRenderer.h"
#include "TestSupport.h"
#include "ToolBoxTestKit.h"
#include "Vask3D/3DTextureRaw.h"
#include "Vask3D_ToolBox/Font.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/Bytes.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/Stream.h"
#include "VaskUtils/UtilsString.h"

using memrender::CMemoryObject;

namespace {

// Char size 10 in a 100-texel atlas: a glyph 0.1 wide draws sx units wide.
constexpr f32 kUnit = 0.1f;

class FontTest : public ::testing::Test {
protected:
    void SetUp() override {
        mw.ctx->m_nVirtualWidth = 800;
        mw.ctx->m_nVirtualHeight = 600;
        ASSERT_EQ(font.CreateObject(FONT_OBJECT_SCREEN, 1024), ERR_OK);
        *font.m_pSize = {10, 100.0f, 100.0f};
        // Every letter 10 units wide at sx 10, except A (20) and B (25).
        for (char16_t c = u' '; c < 127; ++c) Glyph(c, 1.0f);
        Glyph(u'A', 2.0f);
        Glyph(u'B', 2.5f);
    }
    void TearDown() override { font.Release(); }

    // A glyph `units` tenths of the atlas wide, on its own row.
    void Glyph(char16_t code, f32 units) {
        const f32 top = static_cast<f32>(code % 8) / 8.0f;
        font.SetGlyph(code, {0.0f, top, units * kUnit, top + 0.125f});
    }
    CMemoryObject* Object() { return static_cast<CMemoryObject*>(font.m_pObject); }
    u32 Triangles() {
        u32 primitives = 0;
        font.m_pObject->GetSubsetFields(0, nullptr, nullptr, nullptr, nullptr, &primitives, nullptr,
                                        nullptr, nullptr);
        return primitives;
    }
    std::vector<f32> Measure(const std::u16string& text, f32 sx = 10.0f, f32 sy = 12.0f) {
        f32 out[3];
        font.MeasureText(out, text.c_str(), sx, sy);
        return {out[0], out[1], out[2]};
    }
    std::u16string Fit(const std::u16string& text, u16 width, u32 capacity = 260, bool keep = false,
                       const char16_t* noAfter = nullptr, const char16_t* noBefore = nullptr) {
        std::vector<char16_t> out(capacity + 1, u'#');
        const u32 n = font.FitText(10.0f, 0.0f, text.c_str(), out.data(), capacity, width, u' ', noAfter,
                                   noBefore, keep);
        EXPECT_EQ(n, StringLength(out.data()));
        EXPECT_EQ(out[capacity], u'#');  // nothing written past the capacity
        return std::u16string(out.data());
    }

    memrender::MemoryWorld<> mw;
    CVaskFont font{mw.ctx};
};

TEST_F(FontTest, MeasuringAddsGlyphWidthsAndSkipsWhatHasNoGlyph) {
    EXPECT_EQ(Measure(u""), (std::vector<f32>{0.0f, 12.0f, 0.0f}));
    EXPECT_EQ(Measure(u"AB"), (std::vector<f32>{45.0f, 12.0f, 0.0f}));
    // Widest line, one sy per line; carriage returns, empty glyphs and codes
    // past the table (U+0141, U+FFFF) take no width.
    EXPECT_EQ(Measure(u"A\r\nBBx\x01\x0141\xFFFF"), (std::vector<f32>{60.0f, 24.0f, 0.0f}));
    EXPECT_EQ(Measure(u"AB", -10.0f, -12.0f), (std::vector<f32>{-45.0f, 12.0f, 0.0f}));
    // Measured widths add up over any split of a text.
    const std::u16string text = u"ABxyz AB.";
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        EXPECT_FLOAT_EQ(Measure(text.substr(0, cut))[0] + Measure(text.substr(cut))[0], Measure(text)[0]);
    }
}

TEST_F(FontTest, AlignmentOnTheScreenAndRotated) {
    const f32 position[3] = {10.0f, 20.0f, 5.0f};
    const f32 size[3] = {100.0f, 40.0f, 0.0f};
    struct Case {
        u16 flags;
        f32 x, y;
    } cases[] = {
        {0, 10, 20},
        {TEXT_CENTER_X | TEXT_CENTER_Y, -40, 0},
        {TEXT_SCREEN_CENTER_X, 360, 20},
        {TEXT_SCREEN_RIGHT, 710, 20},
        {TEXT_SCREEN_CENTER_Y, 10, 300},
        {TEXT_SCREEN_CENTER_X | TEXT_ROTATED, 260, 20},
        {TEXT_SCREEN_RIGHT | TEXT_ROTATED, 510, 20},
        {TEXT_SCREEN_CENTER_Y | TEXT_ROTATED, 10, 400},
    };
    for (const Case& c : cases) {
        f32 out[3];
        font.GetGlyphQuad(out, position, c.flags, size);
        EXPECT_FLOAT_EQ(out[0], c.x) << c.flags;
        EXPECT_FLOAT_EQ(out[1], c.y) << c.flags;
        EXPECT_FLOAT_EQ(out[2], 5.0f);
    }
    EXPECT_EQ(HighlightColor(0x80102000u), 0x80FFFF00u);
}

TEST_F(FontTest, ABatchMakesTwoTrianglesPerDrawnCharacter) {
    font.SetGlyph(u'D', {});
    f32 out[3];
    font.DrawText(out, u"A\nB\rD", 100.5f, 100.5f, 50.0f, 0.0f, 0, 0x80FFFFFFu, 10.0f, 12.0f, nullptr,
                  nullptr, 0);
    EXPECT_EQ(Triangles(), 4u);
    EXPECT_EQ(font.m_pszRest, nullptr);
    EXPECT_FLOAT_EQ(out[0], 125.5f);  // B's right edge
    EXPECT_FLOAT_EQ(out[1], 74.0f);   // the line below B's
    const auto& v = Object()->m_Vertices;
    // A: (x0,y0) (x1,y0) (x0,y1) (x0,y1) (x1,y0) (x1,y1).
    const f32 expectA[6][2] = {{100.5f, 50}, {120.5f, 50}, {100.5f, 62}, {100.5f, 62}, {120.5f, 50}, {120.5f, 62}};
    for (int k = 0; k < 6; ++k) {
        EXPECT_FLOAT_EQ(v[k].position[0], expectA[k][0]) << k;
        EXPECT_FLOAT_EQ(v[k].position[1], expectA[k][1]) << k;
    }
    const GlyphRecord* a = font.GetGlyph(u'A');
    EXPECT_FLOAT_EQ(v[0].uv0[0], a->m_fLeft);
    EXPECT_FLOAT_EQ(v[5].uv0[1], a->m_fBottom);
    EXPECT_FLOAT_EQ(v[6].position[0], 100.5f);  // B starts the next line
    EXPECT_FLOAT_EQ(v[6].position[1], 62.0f);
    EXPECT_TRUE(font.m_pObject->m_nRenderFlags & RENDER_ALPHA);
    font.DrawText(out, u"", 0.0f, 3.0f, 4.0f, 0.0f, 0, 0x00FFFFFFu, 10.0f, 12.0f, nullptr, nullptr, 0);
    EXPECT_EQ(Triangles(), 0u);
    EXPECT_FALSE(font.m_pObject->m_nRenderFlags & RENDER_ALPHA);
    EXPECT_FLOAT_EQ(out[0], 3.0f);
    EXPECT_FLOAT_EQ(out[1], 16.0f);
    // Turned a quarter: (X, Y) is stored as (Y, 600 - X).
    font.DrawText(out, u"x", 10.0f, 10.0f, 20.0f, 0.0f, TEXT_ROTATED, 0xFFFFFFFFu, 10.0f, 12.0f, nullptr,
                  nullptr, 0);
    EXPECT_FLOAT_EQ(v[5].position[0], 32.0f);
    EXPECT_FLOAT_EQ(v[5].position[1], 580.0f);
}

TEST_F(FontTest, LongTextsAreDrawnInBatchesOnOneLine) {
    const std::u16string text(2048, u'x');
    f32 out[3];
    font.BuildText(out, text.c_str(), 10.3f, 20.0f, 0.0f, 0, 0xFF102030u, 1.0f, 12.0f, nullptr, nullptr, 0);
    EXPECT_EQ(Object()->m_Drawn.size(), 2u);
    EXPECT_FLOAT_EQ(out[0], 10.5f + 2048.0f);  // snapped start, then one line
    EXPECT_FLOAT_EQ(out[1], 32.0f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(font.m_pObject->m_nColor, 0xFF102030u);
    EXPECT_EQ(font.m_pszRest, nullptr);
    EXPECT_EQ(font.m_pszText, nullptr);
    // The second batch starts where the first ended.
    EXPECT_FLOAT_EQ(Object()->m_Vertices[0].position[0], 10.5f + 1024.0f);
}

TEST_F(FontTest, HoverTestsAndHighlights) {
    const f32 inside[2] = {415.0f, 305.0f};
    const f32 outside[2] = {300.0f, 300.0f};
    f32 out[3];
    font.BuildText(out, u"AB", 0.0f, 300.0f, 0.0f, TEXT_SCREEN_CENTER_X | TEXT_HOVER_HIGHLIGHT, 0x80102000u,
                   10.0f, 12.0f, inside, nullptr, 0);
    EXPECT_EQ(out[2], 1.0f);
    EXPECT_EQ(font.m_pObject->m_nColor, 0x80FFFF00u);
    font.BuildText(out, u"AB", 0.0f, 300.0f, 0.0f, TEXT_SCREEN_CENTER_X, 0x80102000u, 10.0f, 12.0f, outside,
                   nullptr, 0);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_TRUE(font.PlaceText(u"AB", 0.0f, 300.0f, 0.0f, TEXT_SCREEN_CENTER_X, 0, 10.0f, 12.0f, inside,
                               nullptr, 0));
    EXPECT_FALSE(font.PlaceText(u"AB", 0.0f, 300.0f, 0.0f, 0, 0, 10.0f, 12.0f, inside, nullptr, 0));
    // A turn or matrix flag without its argument is ignored, not followed.
    font.BuildText(out, u"AB", 0.0f, 0.0f, 0.0f, TEXT_ROTATE_Z | TEXT_MATRIX | TEXT_SHADOW, 0xFFFFFFFFu,
                   10.0f, 12.0f, nullptr, nullptr, 0);
    EXPECT_EQ(font.m_pObject->m_nColor, 0xFFFFFFFFu);
}

TEST_F(FontTest, WrappingFollowsTheExamples) {
    struct Case {
        std::u16string text;
        u16 width;
        std::u16string wrapped;
    } cases[] = {
        {u"aaa bbb ccc", 75, u"aaa bbb\nccc"},
        {u"aaa bbb ccc", 40, u"aaa\nbbb\nccc"},
        {u"aaaaaaa", 35, u"aaa\naaa\na"},
        {u"ab\ncd", 100, u"ab\ncd"},
        {u"aaa ", 100, u"aaa"},           // a final break character is dropped
        {u"AAA", 5, u"A\nA\nA"},          // a glyph wider than the line gets a line of its own
        {u"a\x0141\x0142 b", 10, u"a\x0141\x0142\nb"},
    };
    for (const Case& c : cases) EXPECT_EQ(Fit(c.text, c.width), c.wrapped) << ToUtf8(c.text);
    EXPECT_EQ(Fit(u"aaa ", 100, 260, true), u"aaa ");
    // A break held by the punctuation around it is not a break point.
    EXPECT_EQ(Fit(u"aa !b", 40, 260, false, nullptr, u"!"), u"aa !\nb");
    // The output stops at the capacity.
    EXPECT_EQ(Fit(u"aaaaaaa", 35, 5), u"aaa\n");
    EXPECT_EQ(Fit(u"abc", 100, 1), u"");
}

TEST_F(FontTest, WrappedLinesNeverExceedTheWidthAndKeepTheText) {
    std::mt19937 random(14);
    const std::u16string alphabet = u"aAbB  .x\n";
    for (int round = 0; round < 300; ++round) {
        std::u16string text;
        const int length = random() % 40;
        for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
        const u16 width = static_cast<u16>(5 + random() % 80);
        const std::u16string wrapped = Fit(text, width, 1000, true);
        // Lines fit unless they hold one character.
        std::size_t start = 0;
        while (start <= wrapped.size()) {
            const std::size_t end = std::min(wrapped.find(u'\n', start), wrapped.size());
            const std::u16string line = wrapped.substr(start, end - start);
            if (line.size() > 1) {
                EXPECT_LE(Measure(line)[0], width) << ToUtf8(text);
            }
            start = end + 1;
        }
        // Only line feeds were inserted, each in place of a space or between characters.
        std::u16string a, b;
        for (char16_t c : text) if (c != u' ' && c != u'\n') a += c;
        for (char16_t c : wrapped) if (c != u' ' && c != u'\n') b += c;
        EXPECT_EQ(a, b) << ToUtf8(text);
    }
}

TEST_F(FontTest, TextFitsCutsWhereTheTextGrowsTooWide) {
    char16_t text[] = u"ABAB";
    EXPECT_TRUE(font.TextFits(10.0f, text, 50));
    EXPECT_EQ(std::u16string(text), u"AB");
    char16_t all[] = u"ABAB";
    EXPECT_FALSE(font.TextFits(10.0f, all, 200));
    EXPECT_EQ(std::u16string(all), u"ABAB");
}

TEST_F(FontTest, LayoutCentresLinesWithinTheBuffer) {
    // Fill 10 wide, lines 50, 20 and 40 wide: (30 / 10) >> 1 = 1 and (10 / 10) >> 1 = 0 fills.
    char16_t text[64];
    StringCopy(text, u"xxxxx\nxx\nxxxx\n");
    EXPECT_EQ(font.LayoutCharacters(text, 64, 10.0f, 12.0f, u'.', u'\n'), 3);
    EXPECT_EQ(std::u16string(text), u"xxxxx\n.xx\nxxxx");
    // Padding never runs past the capacity.
    char16_t small[12] = {};
    StringCopy(small, u"xxxxxxxx\nx");
    EXPECT_EQ(font.LayoutCharacters(small, 12, 10.0f, 12.0f, u'.', u'\n'), 2);
    EXPECT_EQ(std::u16string(small), u"xxxxxxxx\n..");
    std::u16string huge(FONT_LAYOUT_MAX_CHARS + 1, u'x');
    EXPECT_EQ(font.LayoutCharacters(huge.data(), static_cast<u32>(huge.size() + 1), 10.0f, 12.0f, u'.', u'\n'),
              -1);
}

// ---- The glyph table file ----

std::string GlyphFile(u16 format = GLYPH_FILE_FORMAT) {
    std::string bytes(GLYPH_FILE_SIZE, '\0');
    bytes[0] = static_cast<char>(format);
    bytes[1] = static_cast<char>(format >> 8);
    for (u32 k = 0; k < FONT_GLYPH_COUNT; ++k) {
        const f32 v[4] = {k / 256.0f, 0.5f, (k + 1) / 256.0f, 0.75f};
        std::memcpy(&bytes[2 + k * 16], v, 16);
    }
    bytes[2 + 4096] = 24;
    const f32 size[2] = {1024.0f, 128.0f};
    std::memcpy(&bytes[2 + 4096 + 4], size, 8);
    return bytes;
}

void ExpectGlyphTable(CVaskFont& font) {
    EXPECT_EQ(font.m_pSize->m_nCharSize, 24);
    EXPECT_EQ(font.m_pSize->m_fAtlasHeight, 128.0f);
    EXPECT_EQ(font.GetGlyph(31)->m_fRight, 0.0f);            // codes below 32 stay empty
    EXPECT_EQ(font.GetGlyph(32)->m_fLeft, 0.0f);             // record 0 is code 32
    EXPECT_EQ(font.GetGlyph(255)->m_fRight, 224.0f / 256.0f);  // record 223
    EXPECT_EQ(font.GetGlyph(256), nullptr);
}

TEST_F(FontTest, GlyphTablesLoadFromFilesArchivesAndMemory) {
    vasktest::TempDir dir;
    const std::string bytes = GlyphFile();
    ASSERT_EQ(bytes.size(), 4110u);
    const std::u16string file = FromUtf8(dir.Write("f.glyph", bytes).string());
    ASSERT_EQ(font.LoadGlyphTableFromFile(file.c_str()), ERR_OK);
    ExpectGlyphTable(font);

    CVaskFont fromMemory(mw.ctx);
    ASSERT_EQ(fromMemory.CreateObject(FONT_OBJECT_SCREEN, 16), ERR_OK);
    ASSERT_EQ(fromMemory.MakeGlyphTableFromAddress(bytes.data(), static_cast<u32>(bytes.size())), ERR_OK);
    ExpectGlyphTable(fromMemory);

    CVaskFont fromArchive(mw.ctx);
    ASSERT_EQ(fromArchive.CreateObject(FONT_OBJECT_SCREEN, 16), ERR_OK);
    const auto pak = dir.Write("a.pak", toolboxtest::PackEntry("x", "y") + toolboxtest::PackEntry("f.glyph", bytes));
    PackerEntry entry;
    entry.m_pFile = OpenFile(FromUtf8(pak.string()).c_str(), "rb");
    ASSERT_EQ(PackerFindEntry(u"f.glyph", &entry), ERR_OK);
    EXPECT_EQ(fromArchive.LoadFontGlyphFromPacker(nullptr, &entry), ERR_OK);
    ExpectGlyphTable(fromArchive);
    std::fclose(entry.m_pFile);
    fromMemory.Release();
    fromArchive.Release();
}

TEST_F(FontTest, DamagedGlyphTablesAreRefused) {
    const std::string good = GlyphFile();
    const std::string cases[] = {
        good.substr(0, good.size() - 1),  // cut in the size record
        good.substr(0, 4096),             // the table without its format word's room
        GlyphFile(3),                     // another format
        std::string(),
    };
    for (const std::string& bytes : cases) {
        EXPECT_EQ(font.MakeGlyphTableFromAddress(bytes.data(), static_cast<u32>(bytes.size())), ERR_FAIL)
            << bytes.size();
    }
    EXPECT_EQ(font.LoadGlyphTableFromFile(u"/nonexistent/f.glyph"), ERR_FAIL);
}

TEST_F(FontTest, LoadCopiesTablesAndSharesTheAtlas) {
    CVaskFont copy(mw.ctx);
    ASSERT_EQ(copy.Load(&font, 8), ERR_OK);
    EXPECT_NE(copy.m_pObject, font.m_pObject);
    EXPECT_EQ(copy.m_nMaxCharsPerRender, 8u);
    EXPECT_EQ(copy.GlyphWidth(u'B', 10.0f), 25.0f);
    EXPECT_EQ(copy.m_pObject->m_nVertexCount, 48u);
    copy.Release();
    EXPECT_EQ(copy.m_pObject, nullptr);
    EXPECT_EQ(copy.m_pGlyphs, nullptr);
}

}  // namespace

namespace {

// A grid font: cells named by "FONT" keys; one cell draws sx units wide.
TEST(GridFontTest, CellsComeFromTheKeysAndDrawOneScaleWide) {
    memrender::MemoryWorld<> mw;
    vasktest::TempDir dir;
    C3DTextureRaw raw(mw.ctx);
    u8* pixels = static_cast<u8*>(MemAlloc(64 * 32 * 4));
    std::memset(pixels, 0xFF, 64 * 32 * 4);
    raw.Attach(64, 32, 32, pixels);
    const std::u16string png = FromUtf8((dir / "grid.png").string());
    ASSERT_EQ(raw.SaveToFile(png.c_str(), 1), ERR_OK);
    const std::string bytes = vasktest::ReadFileBytes(dir / "grid.png");
    const std::string text = "[FONT]\nNB_COL = 16\nNB_ROW = 8\nMAJ_A = 2.3\nPOINT = 16.8\nMIN_b = 5\n";
    CParameters_Static params(text.data(), static_cast<u32>(text.size()));

    CVaskFont font(mw.ctx);
    ASSERT_EQ(font.CreateObject(FONT_OBJECT_SCREEN, 64), ERR_OK);
    ASSERT_EQ(font.MakeTextureFromAddress(&params, u"grid.png", bytes.data(), static_cast<u32>(bytes.size())), ERR_OK);
    const GlyphRecord* a = font.GetGlyph(u'A');
    EXPECT_FLOAT_EQ(a->m_fLeft, 1.0f / 16.0f);
    EXPECT_FLOAT_EQ(a->m_fTop, 2.0f / 32.0f);
    EXPECT_FLOAT_EQ(a->m_fRight, 2.0f / 16.0f);
    EXPECT_FLOAT_EQ(a->m_fBottom, 3.0f / 32.0f);
    EXPECT_FLOAT_EQ(font.GetGlyph(u'.')->m_fRight, 1.0f);
    EXPECT_FLOAT_EQ(font.GetGlyph(u'B')->m_fRight, 1.0f / 16.0f);  // a missing key reads "1.1"
    EXPECT_EQ(font.GetGlyph(u'b')->m_fRight, 0.0f);                // no point: no glyph
    EXPECT_EQ(font.GetGlyph(u'%')->m_fRight, 0.0f);                // no key at all
    // The size comes from the atlas: a cell is one character, never a division by 0.
    EXPECT_EQ(font.m_pSize->m_nCharSize, 4);
    EXPECT_FLOAT_EQ(font.GlyphWidth(u'A', 10.0f), 10.0f);
    f32 size[3];
    EXPECT_FLOAT_EQ(font.MeasureText(size, u"A.B", 10.0f, 12.0f)[0], 30.0f);
    EXPECT_EQ(font.MakeTextureFromAddress(&params, u"bad.png", "junk", 4), ERR_FAIL);
    font.Release();
}

}  // namespace
