// The texture load pattern over real pictures, through the memory renderer's
// texture kind: naming, key colours, failed decodes, sharing by the engine.
#include <gtest/gtest.h>

#include <functional>

#include "MemoryRenderer.h"
#include "PictureFixtures.h"

using namespace memrender;
using namespace picturetest;

namespace {

// Each test gets its own temporary folder and memory world. Textures are made through the engine
// and then driven through their own loaders, so the tests can read the decoded surface, the name
// and the key colour straight off the memory texture.
class TextureLoadTest : public ::testing::Test {
protected:
    // With a prefix length of -1, the cases at the table below show that a texture is named by the
    // part of its path after the last separator.
    void SetUp() override { ctx->m_nPathPrefixLength = -1; }
    CMemoryTexture* NewTexture() {
        // CreateTexture returns the base texture type. The cast holds because this world's engine
        // makes memory textures, which expose m_Surface and the other fields the tests compare.
        return static_cast<CMemoryTexture*>(memory.engine->CreateTexture(0, 0));
    }
    // A picture file in the test folder, in its own sub-folder "icons".
    std::u16string WritePicture(const std::string& name, const std::string& bytes) {
        // The sub-folder must exist before Write puts the file in it. The path comes back as
        // UTF-16 because that is what the texture loaders take.
        std::filesystem::create_directories(dir / "icons");
        return FromUtf8(dir.Write("icons/" + name, bytes).string());
    }

    vasktest::TempDir dir;
    MemoryWorld<> memory;
    WorldContext* ctx = memory.ctx;
    CMemoryEngine* engine = memory.engine;
};

TEST_F(TextureLoadTest, SourcesNameTheTextureByThePrefixRule) {
    const std::string png = EnginePng(dir, 2, 2, 24, Pattern(2, 2, 24));
    const std::u16string path = WritePicture("a.png", png);
    ctx->m_nPathPrefixLength = -1;
    CMemoryTexture* t = NewTexture();
    ASSERT_EQ(t->LoadFromFile(path.c_str()), ERR_OK);
    EXPECT_EQ(std::u16string(t->m_pszName), u"a.png");
    EXPECT_EQ(t->m_nWidth, 2);
    EXPECT_EQ(t->m_nBitsPerPixel, 24);
    EXPECT_EQ(t->m_Surface, Pattern(2, 2, 24));

    const struct {
        i32 prefix;
        const char16_t* expected;
    } cases[] = {{-1, u"a.png"}, {6, u"a.png"}, {0, u"icons/a.png"}};
    for (const auto& c : cases) {
        ctx->m_nPathPrefixLength = c.prefix;
        ASSERT_EQ(t->MakeFromAddress(png.data(), u32(png.size()), u"icons/a.png"), ERR_OK);
        EXPECT_EQ(std::u16string(t->m_pszName), c.expected) << c.prefix;
    }
    ctx->m_nPathPrefixLength = -1;
    // Archive entries use backslashes. A prefix of -1 still gives "b.png", so a backslash ends the
    // folder part as well.
    Archive archive(PackEntry("pics\\b.png", png));
    ASSERT_EQ(t->LoadFromPacker(archive.Find(u"pics\\b.png")), ERR_OK);
    EXPECT_EQ(std::u16string(t->m_pszName), u"b.png");
    // This texture kind refuses to save and returns ERR_FAIL, even to a path it loaded from.
    EXPECT_EQ(t->SaveToFile(path.c_str()), ERR_FAIL);
}

TEST_F(TextureLoadTest, KeyColourOfTheFirstPixelAndReduceShift) {
    const struct {
        u8 bits;
        std::vector<u8> pixel;
        u32 expected;
    } cases[] = {
        {8, {0x10}, 0xFF101010u},
        {16, {0x10, 0x20}, 0x10202020u},
        {24, {0x10, 0x20, 0x30}, 0xFF102030u},
        {32, {0x10, 0x20, 0x30, 0x40}, 0x40302010u},  // red in the low byte, as stored colours have it
    };
    // The first pixel is overwritten with the case's bytes, and the key colour is read from it. At
    // 8 bits the byte is repeated into R, G and B with alpha FF. At 16 bits the first byte is
    // alpha and the second is repeated. At 24 bits alpha is FF. At 32 bits the byte order is
    // reversed.
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.bits));
        std::vector<u8> pixels = Pattern(4, 4, c.bits);
        std::copy(c.pixel.begin(), c.pixel.end(), pixels.begin());
        CMemoryTexture* t = NewTexture();
        const std::string png = EnginePng(dir, 4, 4, c.bits, pixels);
        ASSERT_EQ(t->MakeFromAddress(png.data(), u32(png.size()), u"k.png"), ERR_OK);
        EXPECT_EQ(t->m_nKeyColor, c.expected);
        EXPECT_EQ(t->m_nReduceShift, 0);
    }
    // With a reduce shift of 1 and room up to 1024, the 4x4 picture comes out 2 wide, and
    // m_nReduceShift records the 1 that was applied.
    ctx->m_nTextureReduceShift = 1;
    ctx->m_nMaxTextureWidth = ctx->m_nMaxTextureHeight = 1024;
    CMemoryTexture* t = NewTexture();
    const std::string png = EnginePng(dir, 4, 4, 32, Pattern(4, 4, 32));
    ASSERT_EQ(t->MakeFromAddress(png.data(), u32(png.size()), u"r.png"), ERR_OK);
    EXPECT_EQ(t->m_nWidth, 2);
    EXPECT_EQ(t->m_nReduceShift, 1);
}

TEST_F(TextureLoadTest, PixelColourReadsByThePicturesDepth) {
    CMemoryTexture* t = NewTexture();
    const u8 grey[2] = {0x33, 0x44};
    t->m_nBitsPerPixel = 32;  // a surface of another depth must not widen the read
    // The arguments are width 2, height 1, depth 8, the data, then x and y. Reading x = 1 gives
    // 0x44 as grey with alpha FF. An x or y past the picture, null data, or a depth of 4 gives 0.
    EXPECT_EQ(t->GetPixelColor(2, 1, 8, grey, 1, 0), 0xFF444444u);
    EXPECT_EQ(t->GetPixelColor(2, 1, 8, grey, 2, 0), 0u);
    EXPECT_EQ(t->GetPixelColor(2, 1, 8, grey, 0, 1), 0u);
    EXPECT_EQ(t->GetPixelColor(2, 1, 8, nullptr, 0, 0), 0u);
    EXPECT_EQ(t->GetPixelColor(2, 1, 4, grey, 0, 0), 0u);
}

// Each failing load must leave the texture exactly as the first good load made it: name, surface
// and key colour.
TEST_F(TextureLoadTest, FailedDecodeLeavesTheSurface) {
    const std::string png = EnginePng(dir, 2, 2, 32, Pattern(2, 2, 32));
    CMemoryTexture* t = NewTexture();
    ASSERT_EQ(t->MakeFromAddress(png.data(), u32(png.size()), u"a.png"), ERR_OK);
    const u32 key = t->m_nKeyColor;
    const struct {
        const char* label;
        std::function<Result()> load;
    } cases[] = {
        {"damaged", [&] { return t->MakeFromAddress(png.data(), 20, u"b.png"); }},
        {"unknown extension", [&] { return t->MakeFromAddress(png.data(), u32(png.size()), u"b.gif"); }},
        {"missing file", [&] { return t->LoadFromFile(u"/no/such/file.png"); }},
        {"no entry", [&] { return t->LoadFromPacker(nullptr); }},
        {"not a power of two", [&] {
             // The power-of-two demand is set only inside this case and cleared before it returns,
             // so the other cases run without it. A picture 3 wide then fails.
             ctx->m_bTexturePowerOfTwo = 1;
             const std::string odd = EnginePng(dir, 3, 2, 32, Pattern(3, 2, 32));
             const Result r = t->MakeFromAddress(odd.data(), u32(odd.size()), u"odd.png");
             ctx->m_bTexturePowerOfTwo = 0;
             return r;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.load(), ERR_FAIL);
        EXPECT_EQ(std::u16string(t->m_pszName), u"a.png");
        EXPECT_EQ(t->m_Surface, Pattern(2, 2, 32));
        EXPECT_EQ(t->m_nKeyColor, key);
    }
    // The power-of-two case is last in the table, so its code is the one left in m_nLastError.
    EXPECT_EQ(ctx->m_nLastError, ERR_NOT_POW2_ADDRESS);
}

TEST_F(TextureLoadTest, EngineSharesADecodedTextureByName) {
    const std::string jpeg = EncodeJpeg(8, 8, 8, Pattern(8, 8, 8).data(), 90);
    const std::u16string path = WritePicture("s.jpg", jpeg);
    // With CREATE_SHARED the engine looks the texture up by name. The second call returns the same
    // pointer, and the list holds one texture. A missing file gives null.
    C3DTexture* first = engine->FindTextureFromFile(CREATE_SHARED, 0, path.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_nBitsPerPixel, 8);
    EXPECT_EQ(engine->FindTextureFromFile(CREATE_SHARED, 0, path.c_str()), first);
    EXPECT_EQ(engine->m_plistTextures->GetCount(), 1u);  // one decode, one texture
    EXPECT_EQ(engine->FindTextureFromFile(CREATE_SHARED, 0, u"/no/such/s2.jpg"), nullptr);
}

}  // namespace
