// Textures and fonts named by parameter keys, by source, with archives and
// loose files that the tests make; the textures take any source by name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "MemoryRenderer.h"
#include "TestSupport.h"
#include "ToolBoxTestKit.h"
#include "Vask3D_ToolBox/AutoLoad.h"
#include "Vask3D_ToolBox/Font.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/UtilsString.h"

using toolboxtest::PackEntry;

namespace {

const char kStatic[] = "compiled in";
// Finds only "static.png", whose record points at the compiled-in text including its terminator,
// so m_nSize is 12.
Result StaticLookup(const char16_t* name, StaticResource* record) {
    if (std::u16string(name) != u"static.png") return ERR_FAIL;
    record->m_nSize = sizeof kStatic;
    record->m_pData = reinterpret_cast<const u8*>(kStatic);
    return ERR_OK;
}

// Builds a zeroed buffer of GLYPH_FILE_SIZE bytes with three fields set. Byte 0 is set to 2, the
// four floats for 'A' go at 2 + (65 - 32) * 16 = 530 and carry the 0.5 the font test reads back,
// and byte 2 + 4096 is set to 16.
std::string GlyphTable() {
    std::string bytes(GLYPH_FILE_SIZE, '\0');
    bytes[0] = 2;
    const f32 a[4] = {0.25f, 0.0f, 0.5f, 0.5f};
    std::memcpy(&bytes[2 + ('A' - 32) * 16], a, 16);
    bytes[2 + 4096] = 16;
    return bytes;
}

class AutoLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The archive sits 8 bytes into its file, as a bundled archive may.
        pak = dir.Write("main.bin", "HEADER!!" + PackEntry("tex.png", "png") + PackEntry("f.png", "atlas") +
                                         PackEntry("f.glyph", GlyphTable()));
        // The base offset of 8 matches the length of "HEADER!!", so archive lookups start where
        // the first entry was written.
        ctx->m_MainPacker.m_pFile = OpenFile(FromUtf8(pak.string()).c_str(), "rb");
        ctx->m_MainPacker.m_nBaseOffset = 8;
        ctx->m_pfnPackerFindEntry = &PackerFindEntry;
        // The trailing slash lets names be appended straight to the data path, as Data() does for
        // expected paths.
        StringCopy(ctx->m_szDataPath, FromUtf8(dir.Path().string() + "/").c_str());
        // This file exists only as a loose file, so the archive source cannot find LOOSE while the
        // file source can.
        dir.Write("loose.png", "png");
    }
    void TearDown() override {
        // Closes the archive handle opened in SetUp so that each test gets a fresh one.
        std::fclose(ctx->m_MainPacker.m_pFile);
        ctx->m_MainPacker.m_pFile = nullptr;
    }
    C3DTexture* NewTexture() { return mw.engine->CreateTexture(1, 0x52); }
    std::u16string Error() const { return ctx->m_szLastError; }
    std::u16string Data(const char* name) const { return FromUtf8(dir.Path().string() + "/" + name); }

    vasktest::TempDir dir;
    std::filesystem::path pak;
    memrender::MemoryWorld<memrender::CNamedTextureEngine> mw;
    WorldContext* ctx = mw.ctx;
    // EMPTY is a key with no value, and LOST names a glyph file that neither the archive nor the
    // data directory holds.
    const std::string text = "[S]\nTEX = tex.png\nLOOSE = loose.png\nSTATIC = static.png\nEMPTY =\n"
                             "[FONT_FILES]\nPICTURE = f.png\nTABLE = f.glyph\nLOST = lost.glyph\n";
    CParameters_Static params{text.data(), static_cast<u32>(text.size())};
};

TEST_F(AutoLoadTest, TexturesComeFromTheSourceTheSelectorNames) {
    struct Case {
        u8 source;
        const char16_t* key;
        const char16_t* def;
        Result result;
        std::u16string name;  // the texture's name, or the missing file
    } cases[] = {
        {RESOURCE_SOURCE_PACKER, u"TEX", u"", ERR_OK, u"tex.png"},
        {RESOURCE_SOURCE_PACKER, u"LOOSE", u"", ERR_FAIL, u"Missing file: loose.png"},
        {RESOURCE_SOURCE_FILE, u"LOOSE", u"", ERR_OK, u"loose.png"},
        // A missing key loads the default under the data path.
        {RESOURCE_SOURCE_FILE, u"NONE", u"loose.png", ERR_OK, u"loose.png"},
        // No key and no default: nothing to load, never a stale path.
        {RESOURCE_SOURCE_FILE, u"NONE", u"", ERR_FAIL, u"Missing file: "},
        {RESOURCE_SOURCE_FILE, u"EMPTY", u"", ERR_FAIL, u"Missing file: "},
        // Without a static lookup source 1 has nothing to find.
        {RESOURCE_SOURCE_MEMORY, u"STATIC", u"", ERR_FAIL, u"Missing file: static.png"},
    };
    // The last error is cleared before each case, so a failure's message is the one that case
    // produced.
    for (const Case& c : cases) {
        StringCopy(ctx->m_szLastError, u"");
        C3DTexture* texture = NewTexture();
        EXPECT_EQ(AutoLoadTextureFromParam(c.source, texture, u"S", c.key, c.def, &params, ctx), c.result)
            << ToUtf8(c.key);
        // Success is checked through the name the engine gave the texture, and failure through the
        // message left in the context.
        const std::u16string got = c.result == ERR_OK ? std::u16string(texture->m_pszName) : Error();
        EXPECT_EQ(got, c.name) << ToUtf8(c.key);
    }
    ctx->m_pfnStaticLookup = &StaticLookup;
    C3DTexture* texture = NewTexture();
    EXPECT_EQ(AutoLoadTextureFromParam(RESOURCE_SOURCE_MEMORY, texture, u"S", u"STATIC", u"", &params, ctx), ERR_OK);
    EXPECT_EQ(std::u16string(texture->m_pszName), u"static.png");
    // Any other source loads nothing.
    C3DTexture* untouched = NewTexture();
    // Source 0 reports success and leaves the texture unnamed, whereas the Ex variant below
    // returns null for it.
    EXPECT_EQ(AutoLoadTextureFromParam(0, untouched, u"S", u"TEX", u"", &params, ctx), ERR_OK);
    EXPECT_EQ(untouched->m_pszName, nullptr);
    // By name: the file path follows the data path, the error names the name.
    EXPECT_EQ(AutoLoadTexture(RESOURCE_SOURCE_FILE, untouched, u"loose.png", ctx), ERR_OK);
    // The engine refuses the full path, which shows that the file source hands it the data path
    // plus the name while the error keeps only the bare name.
    mw.engine->m_FailingSources.insert(Data("gone.png"));
    EXPECT_EQ(AutoLoadTexture(RESOURCE_SOURCE_FILE, untouched, u"gone.png", ctx), ERR_FAIL);
    EXPECT_EQ(Error(), u"Missing file: gone.png");
}

TEST_F(AutoLoadTest, SharedTexturesAreFoundAgain) {
    // The Ex variant creates the texture itself, and a second call for the same key returns the
    // same pointer instead of a new texture.
    C3DTexture* first = AutoLoadTextureFromParamEx(RESOURCE_SOURCE_PACKER, 1, 0x52, u"S", u"TEX", u"", &params, ctx);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(AutoLoadTextureFromParamEx(RESOURCE_SOURCE_PACKER, 1, 0x52, u"S", u"TEX", u"", &params, ctx), first);
    EXPECT_EQ(AutoLoadTextureFromParamEx(RESOURCE_SOURCE_PACKER, 1, 0x52, u"S", u"LOOSE", u"", &params, ctx), nullptr);
    EXPECT_EQ(AutoLoadTextureFromParamEx(0, 1, 0x52, u"S", u"TEX", u"", &params, ctx), nullptr);
}

TEST_F(AutoLoadTest, GlyphFontsFromAnArchiveInsideALargerFile) {
    CVaskFont font(ctx);
    ASSERT_EQ(font.CreateObject(FONT_OBJECT_SCREEN, 16), ERR_OK);
    // Both the atlas picture and the glyph table come out of the archive that starts 8 bytes into
    // main.bin.
    EXPECT_EQ(AutoLoadFontGlyphFromParam(RESOURCE_SOURCE_PACKER, &font, &params, u"FONT_FILES", u"PICTURE", u"",
                                         u"FONT_FILES", u"TABLE", u"", ctx),
              ERR_OK);
    EXPECT_EQ(font.GetGlyph(u'A')->m_fRight, 0.5f);
    EXPECT_EQ(font.m_pSize->m_nCharSize, 16);
    ASSERT_NE(font.GetTexture(0), nullptr);
    EXPECT_EQ(std::u16string(font.GetTexture(0)->m_pszName), u"f.png");
    // The error names the name read last.
    EXPECT_EQ(AutoLoadFontGlyphFromParam(RESOURCE_SOURCE_PACKER, &font, &params, u"FONT_FILES", u"PICTURE", u"",
                                         u"FONT_FILES", u"LOST", u"", ctx),
              ERR_FAIL);
    EXPECT_EQ(Error(), u"Missing file: lost.glyph");
    // NONE is missing, so the default x.png is used, and the archive has no such entry.
    EXPECT_EQ(AutoLoadFontGlyphFromParam(RESOURCE_SOURCE_PACKER, &font, &params, u"FONT_FILES", u"NONE", u"x.png",
                                         u"FONT_FILES", u"TABLE", u"", ctx),
              ERR_FAIL);
    EXPECT_EQ(Error(), u"Missing file: x.png");
    // Loose files.
    dir.Write("f.glyph", GlyphTable());
    dir.Write("f.png", "atlas");
    EXPECT_EQ(AutoLoadFontGlyphFromParam(RESOURCE_SOURCE_FILE, &font, &params, u"FONT_FILES", u"PICTURE", u"",
                                         u"FONT_FILES", u"TABLE", u"", ctx),
              ERR_OK);
    EXPECT_EQ(AutoLoadFontTTFFromParam(RESOURCE_SOURCE_FILE, &font, 30, 3, &params, u"FONT_FILES", u"NONE",
                                       u"none.ttf", ctx),
              ERR_FAIL);
    // Unlike the texture error, the TrueType error carries the full path under the data directory.
    EXPECT_EQ(Error(), u"Missing file: " + Data("none.ttf"));
    font.Release();
}

TEST_F(AutoLoadTest, FileNameHelpers) {
    struct Case {
        const char16_t* name;
        i32 w, h;
    } cases[] = {
        {u"sky.512x256.jpg", 512, 256}, {u"menubar.1024x64.png", 1024, 64}, {u"a.b.c", -1, -1},
        {u"menubar.png", -1, -1},       {u"plain", -1, -1},                  {u"x.12.png", -1, -1},
    };
    for (const Case& c : cases) {
        // Starting both sides at 7 shows that a name without a matching suffix sets them to -1
        // rather than leaving them.
        i32 size[2] = {7, 7};
        // Only a full ".WxH" before the extension counts, so "x.12.png", with a single number,
        // gives -1, -1.
        ParseTextureSizeSuffix(size, c.name, ".%dx%d");
        EXPECT_EQ(size[0], c.w) << ToUtf8(c.name);
        EXPECT_EQ(size[1], c.h) << ToUtf8(c.name);
    }
    struct Localized {
        const char16_t* name;
        u32 language;
        const char16_t* out;  // null: refused, out untouched
    } localized[] = {
        {u"logo.png", 1, u"logo.fr.png"},
        {u"menus/a.b.jpg", 8, u"menus/a.b.ru.jpg"},
        {u"plain", 0, nullptr},
        {u"logo.png", 17, nullptr},
        {u"x.0123456789012345678901234567890", 0, nullptr},  // a 32-unit extension
    };
    for (const Localized& c : localized) {
        // Starting from "untouched" shows that a refused name writes nothing into out.
        char16_t out[MAX_PATH_UNITS] = u"untouched";
        EXPECT_EQ(MakeLocalizedFileName(out, c.name, c.language), c.out ? ERR_OK : ERR_FAIL) << ToUtf8(c.name);
        EXPECT_EQ(std::u16string(out), c.out ? c.out : u"untouched") << ToUtf8(c.name);
    }
    const std::u16string longName = std::u16string(255, u'n') + u".png";
    char16_t out[MAX_PATH_UNITS] = u"untouched";
    EXPECT_EQ(MakeLocalizedFileName(out, longName.c_str(), 0), ERR_FAIL);
    // The file source sees only loose files and the archive source only archive entries. The
    // memory source fails because no static lookup is installed, and source 0 reports success for
    // any name.
    EXPECT_EQ(FindDataFile(RESOURCE_SOURCE_FILE, u"loose.png", ctx), ERR_OK);
    EXPECT_EQ(FindDataFile(RESOURCE_SOURCE_FILE, u"tex.png", ctx), ERR_FAIL);
    EXPECT_EQ(FindDataFile(RESOURCE_SOURCE_PACKER, u"tex.png", ctx), ERR_OK);
    EXPECT_EQ(FindDataFile(RESOURCE_SOURCE_PACKER, u"loose.png", ctx), ERR_FAIL);
    EXPECT_EQ(FindDataFile(RESOURCE_SOURCE_MEMORY, u"static.png", ctx), ERR_FAIL);
    EXPECT_EQ(FindDataFile(0, u"anything", ctx), ERR_OK);
}

}  // namespace
