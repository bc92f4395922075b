// Charset fonts on the memory renderer, from small charset files the tests
// write: pages and their vertex ranges, per-page sizes, batch limits, and
// damaged files that leave the font as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "MemoryRenderer.h"
#include "StreamBytes.h"
#include "ToolBoxTestKit.h"
#include "Vask3D_ToolBox/CharsetFile.h"
#include "Vask3D_ToolBox/Font.h"

using memrender::CMemoryObject;
using toolboxtest::LE32;
using toolboxtest::LEF32;

namespace {

// One page of a charset: its language mask, the characters its slots map to in order, its
// character size and the atlas width that size is measured against.
struct PageSpec {
    u32 mask;
    std::u16string chars;
    u8 charSize;
    f32 atlasWidth;
};

// Every slot of a page has a glyph 0.5 wide; page p's atlas and size as given.
std::string Charset(const std::vector<PageSpec>& pages, u32 textures, u32 version = CHARSET_FILE_VERSION) {
    // Lays the file out little-endian in this order. First come the version, page count and
    // texture count. Then, for each page, its mask, a zero word, its character count and its
    // UTF-16 characters. Then come 256 glyph records of four floats for each page, and last one
    // size record per page: a byte followed by the atlas width and a height of 64.
    std::string s = LE32(version) + LE32(static_cast<u32>(pages.size())) + LE32(textures);
    for (const PageSpec& p : pages) {
        s += LE32(p.mask) + LE32(0) + LE32(static_cast<u32>(p.chars.size()));
        for (char16_t c : p.chars) s += std::string{char(c & 0xFF), char(c >> 8)};
    }
    for (std::size_t p = 0; p < pages.size(); ++p) {
        for (u32 slot = 0; slot < 256; ++slot) s += LEF32(0.25f) + LEF32(0.0f) + LEF32(0.75f) + LEF32(0.5f);
    }
    for (const PageSpec& p : pages) s += std::string(1, char(p.charSize)) + LEF32(p.atlasWidth) + LEF32(64.0f);
    return s;
}

// Builds n identical two-character pages; the masks cycle through the 32 bits so any count can be
// made.
std::vector<PageSpec> Pages(u32 n) {
    std::vector<PageSpec> pages;
    for (u32 i = 0; i < n; ++i) pages.push_back({1u << (i % 32), u"ab", 32, 64.0f});
    return pages;
}

class FontExTest : public ::testing::Test {
protected:
    void SetUp() override {
        mw.ctx->m_nVirtualWidth = 800;
        mw.ctx->m_nVirtualHeight = 600;
        // The font starts with a batch limit of 1024 characters, which a charset load may lower.
        ASSERT_EQ(font.CreateObject(FONT_OBJECT_SCREEN, 1024), ERR_OK);
    }
    void TearDown() override { font.Release(); }
    Result Load(const std::string& bytes) {
        return font.MakeFontCharsetFromAddress(bytes.data(), static_cast<u32>(bytes.size()));
    }
    // Each drawn character is two triangles, so a page subset's primitive count is twice the
    // characters drawn into it.
    u32 Triangles(u32 subset) {
        u32 primitives = 0;
        font.m_pObject->GetSubsetFields(subset, nullptr, nullptr, nullptr, nullptr, &primitives, nullptr, nullptr,
                                        nullptr);
        return primitives;
    }
    CMemoryObject* Object() { return static_cast<CMemoryObject*>(font.m_pObject); }

    memrender::MemoryWorld<> mw;
    CVaskFontEx font{mw.ctx};
};

TEST_F(FontExTest, PagesDrawIntoTheirOwnRanges) {
    // Page 1: char size 16 in a 64-texel atlas draws twice as wide as page 0's 32.
    ASSERT_EQ(Load(Charset({{1, u"AB", 32, 64.0f}, {2, u"\x0141", 16, 64.0f}}, 2)), ERR_OK);
    EXPECT_EQ(font.m_nPageCount, 2u);
    EXPECT_EQ(font.m_nMaxCharsPerRender, 1024u);
    EXPECT_EQ(font.m_pObject->m_nSubsetCount, 2u);
    // A glyph is 0.5 of a 64-texel atlas, that is 32 texels. At char size 32 that is one sx, 10
    // units; at size 16 it is two, 20 units.
    EXPECT_FLOAT_EQ(font.GlyphWidth(0x0041, 10.0f), 10.0f);
    EXPECT_FLOAT_EQ(font.GlyphWidth(0x0141, 10.0f), 20.0f);
    f32 out[3];
    // The code on page 5 is skipped without moving the pen.
    font.DrawText(out, u"\x0041\x0541\x0141", 0.0f, 0.0f, 0.0f, 0.0f, 0, 0xFFFFFFFFu, 10.0f, 12.0f, nullptr,
                  nullptr, 0);
    // A code's high byte names its page and its low byte the slot, so 0x0041 lands in subset 0 and
    // 0x0141 in subset 1.
    EXPECT_EQ(Triangles(0), 2u);
    EXPECT_EQ(Triangles(1), 2u);
    const auto& v = Object()->m_Vertices;
    EXPECT_FLOAT_EQ(v[0].position[0], 0.0f);
    // Each page owns a range of 1024 * 6 vertices. Page 1's first quad therefore starts at vertex
    // 6144, after A's 10 units, and its sixth vertex reaches 10 + 20 = 30.
    EXPECT_FLOAT_EQ(v[1024 * 6].position[0], 10.0f);
    EXPECT_FLOAT_EQ(v[1024 * 6 + 5].position[0], 30.0f);
    EXPECT_FLOAT_EQ(out[0], 30.0f);
    f32 size[3];
    EXPECT_FLOAT_EQ(font.MeasureText(size, u"\x0041\x0541\x0141", 10.0f, 12.0f)[0], 30.0f);

    // Slot 1 of page 1 has no character and a code of page 5 no page: both stay.
    char16_t text[] = u"\x0001\x0100\x0101\x0541";
    // A page and slot index becomes the character stored there when the page exists and holds that
    // many characters: 0x0001 is page 0's 'B' and 0x0100 is page 1's U+0141.
    font.IndicesToText(text);
    EXPECT_EQ(std::u16string(text), std::u16string(u"B\x0141\x0101\x0541"));
}

TEST_F(FontExTest, BatchLimitsFollowThePageCount) {
    // The limits match 65535 / (pages * 6) capped at 1024: 4 pages give 2730, which is capped; 20
    // give 546 and 85 give 128. At 86 pages this would give 127, and that load fails.
    struct Case {
        u32 pages;
        Result result;
        u32 max;
    } cases[] = {{4, ERR_OK, 1024}, {20, ERR_OK, 546}, {85, ERR_OK, 128}, {86, ERR_FAIL, 0}};
    for (const Case& c : cases) {
        CVaskFontEx f(mw.ctx);
        ASSERT_EQ(f.CreateObject(FONT_OBJECT_SCREEN, 1024), ERR_OK);
        const std::string bytes = Charset(Pages(c.pages), c.pages);
        EXPECT_EQ(f.MakeFontCharsetFromAddress(bytes.data(), static_cast<u32>(bytes.size())), c.result) << c.pages;
        if (c.result == ERR_OK) {
            EXPECT_EQ(f.m_nMaxCharsPerRender, c.max);
            // A page's full batch of six vertices per character must stay within 16-bit indices.
            EXPECT_LE(c.pages * f.m_nMaxCharsPerRender * 6, 0xFFFFu);
        }
        f.Release();
    }
}

TEST_F(FontExTest, DamagedCharsetsLeaveTheFontAsItWas) {
    const std::string good = Charset({{1, u"AB", 32, 64.0f}, {2, u"C", 16, 64.0f}}, 2);
    ASSERT_EQ(Load(good), ERR_OK);
    const std::string other = Charset({{1, u"XYZ", 24, 32.0f}}, 1);
    // Every cut of a valid file fails and changes nothing.
    for (std::size_t cut = 0; cut < other.size(); cut += (cut < 64 ? 1 : 97)) {
        // The cut moves byte by byte through the header and the first page's characters, then in
        // steps of 97 through the glyph table.
        EXPECT_EQ(Load(other.substr(0, cut)), ERR_FAIL) << cut;
    }
    std::string huge = good;
    // Byte 4 is the page count. Byte 20 is page 0's character count, after the 12-byte header and
    // that page's mask and zero word.
    std::memcpy(&huge[4], "\xFF\xFF\xFF\xFF", 4);  // a page count that would overflow the sizes
    std::string none = good;
    std::memcpy(&none[4], "\0\0\0\0", 4);
    std::string manyChars = good;
    std::memcpy(&manyChars[20], "\x01\x01\0\0", 4);  // 257 characters on page 0
    const std::string zeroSize = Charset({{1, u"A", 0, 64.0f}}, 1);
    const std::string version = Charset({{1, u"A", 16, 64.0f}}, 1, 6);
    // Each damaged file is refused as a whole.
    for (const std::string& bad : {huge, none, manyChars, zeroSize, version}) EXPECT_EQ(Load(bad), ERR_FAIL);
    // The first load survives all of these: page 1 keeps size 16, so its slot 0 (code 0x0100)
    // still measures 20 at sx 10.
    EXPECT_EQ(font.m_nPageCount, 2u);
    EXPECT_EQ(font.m_pPages[0].m_nCharCount, 2u);
    EXPECT_FLOAT_EQ(font.GlyphWidth(0x0100, 10.0f), 20.0f);
}

TEST_F(FontExTest, PageTexturesWrappingAndClones) {
    ASSERT_EQ(Load(Charset({{1, u"AB", 32, 64.0f}, {2, u"C", 32, 64.0f}}, 5)), ERR_OK);
    C3DTexture* textures[3] = {mw.engine->CreateTexture(1, 0x52), mw.engine->CreateTexture(1, 0x52),
                               mw.engine->CreateTexture(1, 0x52)};
    // The file announced 5 textures, but there are only two pages.
    EXPECT_EQ(font.SetPageTextures(textures, 3), ERR_FAIL);
    // A refused texture list installs none of its textures.
    EXPECT_EQ(font.GetTexture(0), nullptr);
    // Two textures, one per page, are accepted.
    EXPECT_EQ(font.SetPageTextures(textures, 2), ERR_OK);
    EXPECT_EQ(font.GetTexture(1), textures[1]);

    // Glyphs 10 wide at sx 10; ' ' is slot 0x20 of page 0.
    char16_t out[32];
    // Slot glyphs exist whatever the character list, so 'a' and 'b' are 10 wide. The pen reaches
    // 20 after "aa", skips U+0541 and passes the space at 30; "bb" would end at 50, past 35. The
    // space therefore becomes the line feed, the trailing space is dropped, and five characters
    // are written.
    EXPECT_EQ(font.FitTextPaged(10.0f, 0.0f, u"aa\x0541 bb ", out, 32, 35, u' ', nullptr, nullptr), 5u);
    EXPECT_EQ(std::u16string(out), u"aa\nbb");

    CVaskFontEx copy(mw.ctx);
    // Load clones the source font: the character tables go into new storage, the page textures are
    // shared, and the clone gets its own object with one subset per page.
    ASSERT_EQ(copy.Load(&font, 1024), ERR_OK);
    EXPECT_EQ(copy.m_nPageCount, 2u);
    EXPECT_EQ(copy.m_pPages[0].m_pChars[1], u'B');
    EXPECT_NE(copy.m_pPages[0].m_pChars, font.m_pPages[0].m_pChars);
    EXPECT_EQ(copy.GetTexture(1), textures[1]);
    EXPECT_EQ(copy.m_pObject->m_nSubsetCount, 2u);
    copy.Release();
}

}  // namespace

namespace {

// The library's charset writer against the file built by hand above (which
// pins the byte order), and its reader against the writer.
CharsetFile CharsetOf(const std::vector<PageSpec>& pages, u32 textures) {
    // Builds in memory the same file that Charset writes by hand, with FONT_GLYPH_COUNT glyph
    // records per page.
    CharsetFile file;
    file.m_nTextureCount = textures;
    for (const PageSpec& p : pages) {
        file.m_Pages.push_back({p.mask, 0, std::vector<char16_t>(p.chars.begin(), p.chars.end())});
        file.m_Glyphs.insert(file.m_Glyphs.end(), FONT_GLYPH_COUNT, GlyphRecord{0.25f, 0.0f, 0.75f, 0.5f});
        file.m_Sizes.push_back({p.charSize, p.atlasWidth, 64.0f});
    }
    return file;
}

TEST(CharsetFileTest, WriterAndReaderMeetTheFileByHand) {
    // The three pages cover a repeated mask bit, characters beyond ASCII, and an empty page whose
    // character count is 0.
    const std::vector<PageSpec> pages = {{3, u"AB\u00e9", 32, 512.0f}, {2, u"\u0416", 16, 256.0f}, {1, u"", 8, 64.0f}};
    const CharsetFile file = CharsetOf(pages, 2);
    // The writer's output must match the hand-built bytes exactly, which pins both the field order
    // and the byte order.
    const std::string bytes = vasktest::StreamBytes([&](CStream* s) { return Succeeded(WriteCharsetFile(s, file)); });
    EXPECT_EQ(bytes, Charset(pages, 2));

    std::string copy = bytes;
    // The reader parses a copy of the bytes through a static in-memory stream.
    CStream_Static in(STREAM_READ, copy.data(), static_cast<u32>(copy.size()));
    ASSERT_EQ(in.Open(), ERR_OK);
    CharsetFile back;
    ASSERT_EQ(ReadCharsetFile(&in, &back), ERR_OK);
    EXPECT_EQ(back.m_nTextureCount, 2u);
    ASSERT_EQ(back.m_Pages.size(), 3u);
    for (std::size_t p = 0; p < 3; ++p) {
        EXPECT_EQ(back.m_Pages[p].m_nLanguageMask, file.m_Pages[p].m_nLanguageMask);
        EXPECT_EQ(back.m_Pages[p].m_Chars, file.m_Pages[p].m_Chars);
        EXPECT_EQ(back.m_Sizes[p].m_nCharSize, file.m_Sizes[p].m_nCharSize);
        EXPECT_EQ(back.m_Sizes[p].m_fAtlasWidth, file.m_Sizes[p].m_fAtlasWidth);
    }
    ASSERT_EQ(back.m_Glyphs.size(), 3u * FONT_GLYPH_COUNT);
    // Glyph records are compared as raw bytes, so every float must come back bit for bit.
    EXPECT_EQ(std::memcmp(back.m_Glyphs.data(), file.m_Glyphs.data(), sizeof(GlyphRecord) * back.m_Glyphs.size()), 0);
}

TEST(CharsetFileTest, TheWriterRefusesWhatTheReaderWould) {
    const std::vector<PageSpec> one = {{1, u"A", 16, 64.0f}};
    struct Case {
        const char* label;
        std::function<void(CharsetFile*)> damage;
    };
    // Each case breaks one rule: at least one page, at most 256 characters per page, a nonzero
    // size, a full glyph table per page and one size record per page.
    const Case cases[] = {
        {"no pages", [](CharsetFile* f) { *f = CharsetFile{}; }},
        {"a page of 257 characters", [](CharsetFile* f) { f->m_Pages[0].m_Chars.assign(257, u'a'); }},
        {"size 0", [](CharsetFile* f) { f->m_Sizes[0].m_nCharSize = 0; }},
        {"glyphs short of a page", [](CharsetFile* f) { f->m_Glyphs.pop_back(); }},
        {"a size record missing", [](CharsetFile* f) { f->m_Sizes.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CharsetFile file = CharsetOf(one, 1);
        c.damage(&file);
        Result r = ERR_OK;
        // The write result is caught in r; the bytes written do not matter here.
        vasktest::StreamBytes([&](CStream* s) { return Succeeded(r = WriteCharsetFile(s, file)); });
        EXPECT_EQ(r, ERR_INVALIDARG);
    }
}

// Every cut of a good file is refused, and a page count the file cannot hold
// is refused before anything is sized by it.
TEST(CharsetFileTest, CutsAndHugeCountsAreRefused) {
    const std::string good = Charset({{1, u"AB", 32, 64.0f}, {2, u"C", 16, 64.0f}}, 2);
    // Every length short of the whole file must fail, including zero.
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        std::string bytes = good.substr(0, cut);
        CStream_Static in(STREAM_READ, bytes.data(), static_cast<u32>(bytes.size()));
        ASSERT_EQ(in.Open(), ERR_OK);
        CharsetFile out;
        ASSERT_EQ(ReadCharsetFile(&in, &out), ERR_FAIL) << "cut at " << cut;
    }
    // 0x10000000 pages would need 2^28 * 4096 bytes of glyph records alone, far more than the
    // bytes that follow the header.
    std::string huge = LE32(CHARSET_FILE_VERSION) + LE32(0x10000000u) + LE32(1) + good.substr(12);
    CStream_Static in(STREAM_READ, huge.data(), static_cast<u32>(huge.size()));
    ASSERT_EQ(in.Open(), ERR_OK);
    CharsetFile out;
    EXPECT_EQ(ReadCharsetFile(&in, &out), ERR_FAIL);
}

}  // namespace
