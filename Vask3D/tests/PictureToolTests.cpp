// The picture tool and the demo pictures it draws for the main archive.
#include <gtest/gtest.h>

#include "PictureFixtures.h"

using namespace picturetest;

namespace {

// Puts the built tool's path in single quotes so a build directory with spaces stays one shell
// word, then returns RunCommand's result unchanged. The tests read that result as the tool's exit
// status: 0 when the picture was written, 2 for a refused description and 1 when the file could
// not be written.
int RunTool(const std::string& args, std::string* output = nullptr) {
    const std::string tool = vasktest::BuildPath("tools/vask-image/vask-image").string();
    return vasktest::RunCommand("'" + tool + "' " + args, output);
}

}  // namespace

TEST(PictureTool, DrawsEachFormatAndReadsItBack) {
    vasktest::TempDir dir;
    auto context = MakeContext();
    const struct {
        const char* file;
        const char* description;
        u16 width, height;
        u8 bits;
        // Zero skips the pixel check below, as for the noise picture, whose content the table does
        // not fix.
        u32 firstPixel;  // bottom-left, as the key colour reads it
    } cases[] = {
        {"c.png", "checker 8 4 2 0xFF102030 0x80405060", 8, 4, 32, 0x80605040u},
        {"g.png", "gradient 2 2 0xFF000000 0xFFFFFFFF --bits 8", 2, 2, 8, 0xFFFFFFFFu},
        {"f.tga", "flat 4 4 0x40112233", 4, 4, 32, 0x40332211u},
        {"f.tga", "frame 4 4 1 0xFF0000FF 0xFFFFFFFF --bits 24", 4, 4, 24, 0xFF0000FFu},
        {"n.raw", "noise 256 256 1", 256, 256, 24, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + std::string(" ") + c.description);
        const auto path = dir / c.file;
        std::string output;
        // ASSERT ends the whole test at the first picture the tool fails to write, and the tool's
        // own output is printed with the failure.
        ASSERT_EQ(RunTool(path.string() + " " + c.description, &output), 0) << output;
        C3DTextureRaw image(context.get());
        // The picture is read back through C3DTextureRaw, so the expected sizes and depths are
        // those the engine's loader reports, not what the tool says it wrote.
        ASSERT_EQ(image.LoadFromFile(FromUtf8(path.string()).c_str()), ERR_OK);
        EXPECT_EQ(image.m_nWidth, c.width);
        EXPECT_EQ(image.m_nHeight, c.height);
        EXPECT_EQ(image.m_nBitsPerPixel, c.bits);
        if (c.firstPixel) {
            const u8* p = image.m_pPixels;
            // Rebuilds the first pixel as 0xAARRGGBB from its bytes. Grey is spread over all three
            // channels (0xFF * 0x010101 gives white). A 24-bit pixel is read first byte highest. A
            // 32-bit pixel is read little-endian with p[3] as alpha. So checker's second colour
            // 0x80405060 comes back as 0x80605040, and flat 0x40112233 as 0x40332211.
            const u32 colour = c.bits == 8    ? 0xFF000000u | p[0] * 0x010101u
                               : c.bits == 24 ? 0xFF000000u | (p[0] << 16) | (p[1] << 8) | p[2]
                                              : (u32(p[3]) << 24) | (p[2] << 16) | (p[1] << 8) | p[0];
            EXPECT_EQ(colour, c.firstPixel);
        }
    }
}

TEST(PictureTool, RefusesBadDescriptions) {
    vasktest::TempDir dir;
    const std::string out = (dir / "x.png").string();
    const struct {
        const char* label;
        std::string args;
    } cases[] = {
        {"no arguments", ""},
        {"unknown kind", out + " stripes 4 4"},
        {"not a power of two", out + " flat 6 4 0xFF000000"},
        {"too large", out + " flat 32768 4 0xFF000000"},
        {"missing colour", out + " checker 4 4 2 0xFF000000"},
        {"zero cell", out + " checker 4 4 0 1 2"},
        {"unknown format", (dir / "x.bmp").string() + " flat 4 4 1"},
        {"depth JPEG cannot hold", (dir / "x.jpg").string() + " flat 4 4 1 --bits 32"},
        {"raw of another size", (dir / "x.raw").string() + " flat 4 4 1"},
        {"negative number", out + " flat -4 4 1"},
    };
    // Every malformed description must exit with 2; the label and the tool's output are added to
    // the failure message.
    for (const auto& c : cases) {
        std::string output;
        EXPECT_EQ(RunTool(c.args, &output), 2) << c.label << ": " << output;
    }
    std::string output;
    // Here the description itself is valid and only the destination directory is missing, so the
    // tool must exit with 1 rather than 2.
    EXPECT_EQ(RunTool((dir / "no/such/dir/x.png").string() + " flat 4 4 1", &output), 1) << output;
    // Every refused PNG case targeted x.png, so none of them may have left a file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "x.png"));
}

// Every picture of the demo archive decodes under the game's power-of-two rule.
TEST(DemoPictures, MainArchivePicturesLoad) {
    const auto pak = vasktest::BuildPath("game/Data_full_Win32/Kestrune_full_Win32.pak");
    std::FILE* file = OpenFile(FromUtf8(pak.string()).c_str(), "rb");
    ASSERT_NE(file, nullptr) << pak;
    PackerWalk walk;
    ASSERT_TRUE(PackerWalkBegin(&walk, file, 0));
    std::vector<std::string> names;
    PackerWalkEntry e;
    // Keeps each entry whose name begins with textures/ (rfind anchored at position 0 is a prefix
    // test) and leaves out entries with m_bCount set.
    while (PackerWalkNext(&walk, &e) == PACKER_STEP_ENTRY)
        if (!e.m_bCount && std::string(e.m_szName).rfind("textures/", 0) == 0) names.push_back(e.m_szName);
    std::fclose(file);
    const std::vector<std::string> expected = {"checker.png", "gradient_alpha.png", "sample.tga",
                                               "sample.jpg", "sample.raw"};
    // The five demo pictures must be present under their full archive names. Any other textures/
    // entries are allowed, and they are loaded below as well.
    for (const std::string& name : expected)
        EXPECT_NE(std::find(names.begin(), names.end(), "textures/" + name), names.end()) << name;

    // The second pass loads from an Archive built from the whole file's bytes, looking each
    // collected name up again as UTF-16.
    Archive archive(vasktest::ReadFileBytes(pak));
    auto context = MakeContext();
    // Turns on the context's power-of-two rule before any load. Each collected picture must then
    // load with ERR_OK and report power-of-two width and height.
    context->m_bTexturePowerOfTwo = 1;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        C3DTextureRaw image(context.get());
        const std::u16string wide = FromUtf8(name);
        PackerEntry* entry = archive.Find(wide.c_str());
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(image.LoadFromPacker(entry), ERR_OK);
        EXPECT_TRUE(IsPowerOfTwo(image.m_nWidth) && IsPowerOfTwo(image.m_nHeight));
    }
    // the gradient keeps its alpha: opaque at the top, clear at the bottom
    C3DTextureRaw gradient(context.get());
    ASSERT_EQ(gradient.LoadFromPacker(archive.Find(u"textures/gradient_alpha.png")), ERR_OK);
    ASSERT_EQ(gradient.m_nBitsPerPixel, 32);
    // Rows are stored bottom first, so byte 3 is the alpha of the bottom-left pixel and
    // (width*height - 1)*4 + 3 is the alpha of the last, top-row pixel.
    EXPECT_EQ(gradient.m_pPixels[3], 0);
    EXPECT_EQ(gradient.m_pPixels[(std::size_t(gradient.m_nWidth) * gradient.m_nHeight - 1) * 4 + 3], 255);
}
