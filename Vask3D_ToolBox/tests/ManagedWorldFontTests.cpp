// The managed world's main font by its "MAIN_FONT" keys: charset fonts with
// their page textures from the main and external archives, the pages a
// language keeps, glyph and TrueType fonts from loose files, and Unload.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "MemoryRenderer.h"
#include "TestSupport.h"
#include "ToolBoxTestKit.h"
#include "Vask3D/3DTextureRaw.h"
#include "Vask3D/Math.h"
#include "Vask3D_ToolBox/Font.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/UtilsString.h"

using namespace toolboxtest;

namespace {

// This memory engine also deletes m_pCamera in its destructor. The fixture both registers it as
// the 3D module's factory and installs one instance directly on the world.
class CFontEngine : public memrender::CMemoryEngine {
public:
    using CMemoryEngine::CMemoryEngine;
    ~CFontEngine() override { delete m_pCamera; }
};

CModule* CreateFontEngine(WorldContext* context) { return new CFontEngine(context); }

class FontWorldTest : public ::testing::Test {
protected:
    // SetUp wires math and the 3D module into the world's context, then installs the engine. It
    // then writes a 4x4 32-bit image with every byte set to 0xFF through C3DTextureRaw and keeps
    // the PNG bytes as picture, which serves as every page and glyph texture.
    void SetUp() override {
        WorldContext* ctx = world.m_pContext;
        ctx->m_pMath = &math;
        ctx->m_aModules[MODULE_3D] = {&RendererDescriptors[2], &CreateFontEngine, nullptr};
        world.m_p3DEngine = new CFontEngine(ctx);
        // A small picture through the engine's own writer.
        C3DTextureRaw raw(ctx);
        // 4 * 4 * 4 bytes is 4x4 texels at 4 bytes each, matching the 32 bits per pixel given to
        // Attach.
        u8* pixels = static_cast<u8*>(MemAlloc(4 * 4 * 4));
        std::memset(pixels, 0xFF, 4 * 4 * 4);
        raw.Attach(4, 4, 32, pixels);
        const auto png = dir / "page.png";
        ASSERT_EQ(raw.SaveToFile(FromUtf8(png.string()).c_str(), 1), ERR_OK);
        picture = vasktest::ReadFileBytes(png);
    }
    // Unload also runs in the middle of tests, each time followed by SetUp, so one fixture can
    // load several font setups in turn.
    void TearDown() override { world.Unload(); }

    // Start builds the parameters from text, writes archive as main.pak and sets the resource mode
    // before calling SetParameters. It then points the data path at the temporary folder with a
    // trailing slash, so loose-file keys resolve inside it.
    void Start(u32 mode, const std::string& text, const std::string& archive) {
        paramsText = text;  // the parameters read the caller's text
        params = std::make_unique<CParameters_Static>(paramsText.data(), static_cast<u32>(paramsText.size()));
        const auto pak = dir.Write("main.pak", archive);
        world.m_nResourceMode = mode;
        ASSERT_EQ(world.SetParameters(nullptr, params.get(), nullptr, FromUtf8(pak.string()).c_str(), 0,
                                      &PackerFindEntry, nullptr),
                  ERR_OK);
        StringCopy(world.m_pContext->m_szDataPath, FromUtf8(dir.Path().string() + "/").c_str());
    }
    // The cast is unchecked, so call Charset only after a charset load has succeeded.
    CVaskFontEx* Charset() { return static_cast<CVaskFontEx*>(world.m_pFont); }

    vasktest::TempDir dir;
    CMath math;
    CProbeWorld world;
    std::string picture;
    std::string paramsText;
    std::unique_ptr<CParameters_Static> params;
};

const std::string kCharsetKeys = "[MAIN_FONT]\nMAIN_FONT_CHARSET_FILE_PATH = font/charset.bin\n";

TEST_F(FontWorldTest, CharsetFontAndItsPagesFromTheMainArchive) {
    // The charset file sits under font/, and the pages sit at the archive root as
    // charset.<page>.png. The texture names checked below are those entry names.
    Start(0x42422, kCharsetKeys,
          PackEntry("font/charset.bin", TinyCharsetFile()) + PackEntry("charset.0.png", picture) +
              PackEntry("charset.1.png", picture));
    ASSERT_EQ(world.LoadFont(1), ERR_OK);
    // Font type 2 means a charset font here. The later tests get 1 for a glyph font and 0 for a
    // TrueType font.
    EXPECT_EQ(world.m_nFontType, 2u);
    ASSERT_NE(Charset(), nullptr);
    EXPECT_EQ(Charset()->m_nPageCount, 2u);
    for (u32 p = 0; p < 2; ++p) {
        ASSERT_NE(Charset()->GetTexture(p), nullptr);
        EXPECT_TRUE(Charset()->GetTexture(p)->IsCreated());
        EXPECT_EQ(std::u16string(Charset()->GetTexture(p)->m_pszName), p ? u"charset.1.png" : u"charset.0.png");
    }
    // French keeps page 0 only; Japanese the other way round.
    ASSERT_EQ(world.LoadFontLanguage(1), ERR_OK);
    EXPECT_TRUE(Charset()->GetTexture(0)->IsCreated());
    EXPECT_FALSE(Charset()->GetTexture(1)->IsCreated());
    ASSERT_EQ(world.LoadFontLanguage(5), ERR_OK);
    EXPECT_FALSE(Charset()->GetTexture(0)->IsCreated());
    EXPECT_TRUE(Charset()->GetTexture(1)->IsCreated());
    EXPECT_EQ(world.LoadFontLanguage(17), ERR_FAIL);
    world.Unload();
    EXPECT_EQ(world.m_pFont, nullptr);
}

TEST_F(FontWorldTest, ExternalPagesAndBrokenCharsetSetups) {
    const std::string main = PackEntry("font/charset.bin", TinyCharsetFile()) + PackEntry("charset.0.png", picture) +
                             PackEntry("charset.1.png", picture);
    Start(0x42422, kCharsetKeys, main);
    // Once a page came from the external archive, the next must too.
    const auto ext = dir.Write("ext.pak", PackEntry("charset.0.png", picture));
    // The external archive holds only page 0. Page 1 is then looked for in that archive alone, and
    // the main archive's copy does not rescue the load.
    ASSERT_EQ(world.OpenExternalPacker(FromUtf8(ext.string()).c_str(), 0, nullptr), ERR_OK);
    EXPECT_EQ(world.LoadFont(1), ERR_FAIL);
    // Every case must make LoadFont fail. The cases are: no charset key, a charset file cut to 40
    // bytes, a texture pattern with %s, a pattern with two %d, and an archive missing page 1.
    struct Case {
        std::string keys;
        std::string archive;
    } cases[] = {
        {"[MAIN_FONT]\n", main},  // no charset file named
        {kCharsetKeys, PackEntry("font/charset.bin", TinyCharsetFile().substr(0, 40)) + PackEntry("charset.0.png", picture)},
        {kCharsetKeys + "MAIN_FONT_CHARSET_TEXTURE_PATH = charset.%s.png\n", main},
        {kCharsetKeys + "MAIN_FONT_CHARSET_TEXTURE_PATH = charset.%d.%d.png\n", main},
        {kCharsetKeys, PackEntry("font/charset.bin", TinyCharsetFile()) + PackEntry("charset.0.png", picture)},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh world: Unload, then SetUp rewires the modules and rewrites
        // the picture, then Start applies the case's keys and archive.
        world.Unload();
        SetUp();
        Start(0x42422, c.keys, c.archive);
        EXPECT_EQ(world.LoadFont(1), ERR_FAIL) << c.keys;
    }
}

TEST_F(FontWorldTest, GlyphAndTrueTypeFontsFromLooseFiles) {
    // The glyph table is hand-built: GLYPH_FILE_SIZE zero bytes with byte 0 set to 2 and byte 4098
    // set to 20. The value 20 is what comes back later as the char size.
    std::string table(GLYPH_FILE_SIZE, '\0');
    table[0] = 2;
    table[2 + 4096] = 20;
    dir.Write("glyph.png", picture);
    dir.Write("main.glyph", table);
    // The archive is empty, so with LOAD_FONT_TYPE = 1 the glyph PNG and table are read as loose
    // files from the data path set in Start.
    Start(0x44444,
          "[MAIN_FONT]\nLOAD_FONT_TYPE = 1\nMAIN_FONT_GLYPH_TEXTURE_PATH = glyph.png\n"
          "MAIN_FONT_GLYPH_FILE_PATH = main.glyph\n",
          "");
    ASSERT_EQ(world.LoadFont(0), ERR_OK);
    EXPECT_EQ(world.m_nFontType, 1u);
    EXPECT_EQ(world.m_pFont->m_pSize->m_nCharSize, 20);
    // The glyph font is not a CVaskFontEx, so dynamic_cast returns null, unlike the unchecked cast
    // in Charset.
    EXPECT_EQ(dynamic_cast<CVaskFontEx*>(world.m_pFont), nullptr);

    const std::filesystem::path dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(dejavu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    std::filesystem::copy_file(dejavu, dir / "main.ttf");
    // The TTF is copied before the reset. SetUp does not clear dir, so main.ttf is still there
    // when Start points the data path at the folder again.
    world.Unload();
    SetUp();
    // No LOAD_FONT_TYPE key is given. The font type comes out as 0, with the char size taken from
    // MAIN_FONT_TTF_CHAR_SIZE_REF.
    Start(0x44444, "[MAIN_FONT]\nMAIN_FONT_TTF_FILE_PATH = main.ttf\nMAIN_FONT_TTF_CHAR_SIZE_REF = 24\n", "");
    ASSERT_EQ(world.LoadFont(0), ERR_OK);
    EXPECT_EQ(world.m_nFontType, 0u);
    EXPECT_EQ(world.m_pFont->m_pSize->m_nCharSize, 24);
    EXPECT_GT(world.m_pFont->GlyphWidth(u'W', 24.0f), 0.0f);
    EXPECT_EQ(world.LoadFontLanguage(0), ERR_FAIL);  // not a charset font
}

}  // namespace
