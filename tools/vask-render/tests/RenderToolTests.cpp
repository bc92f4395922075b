// vask-render run as a program on models these tests write through the
// engine's own writer, its pictures read back through the engine's PNG reader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ModelDescription.h"
#include "TestSupport.h"
#include "Vask3D/3DTextureRaw.h"
#include "VaskUtils/UtilsString.h"

namespace {

// The tool clears to this same colour, so a pixel equal to it shows nothing was drawn there;
// Covered compares exactly, while Near allows a tolerance.
constexpr u32 kBackground = 0xFF303030;
// Draw passes --size 160x120 and then checks that the read-back picture has these sides.
constexpr u32 kWidth = 160;
constexpr u32 kHeight = 120;

std::string Quote(const std::string& s) {
    return "'" + s + "'";
}

// Only the X and Wayland variables count here; the tool itself also accepts SDL_VIDEODRIVER.
bool HasDisplay() {
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

// One zero-initialised context shared by every picture and model this file reads or writes; it
// never opens a display.
WorldContext g_Context{};

// A rendered picture; pixels as 0xAARRGGBB, top-left origin.
class Picture {
public:
    // Only 32-bit pictures are accepted, because At reads four bytes per pixel.
    bool Load(const std::string& path) {
        const std::u16string wide = FromUtf8(path);
        return Succeeded(m_Raw.LoadFromFile(wide.c_str())) && m_Raw.m_nBitsPerPixel == 32;
    }
    // Stored bytes are R, G, B, A, the order the tool reads back with GL_RGBA; they are repacked
    // as 0xAARRGGBB. Because rows are stored bottom first, y = 0 at height 120 reads stored row
    // 119.
    u32 At(u32 x, u32 y) const {
        // rows are stored bottom first
        const u8* p =
            m_Raw.m_pPixels + (std::size_t(m_Raw.m_nHeight - 1 - y) * m_Raw.m_nWidth + x) * 4;
        return u32(p[3]) << 24 | u32(p[0]) << 16 | u32(p[1]) << 8 | p[2];
    }
    // The share of pixels that are not the background.
    double Covered() const {
        // Any pixel not exactly the background counts, including faint edge pixels.
        std::size_t n = 0;
        for (u32 y = 0; y < m_Raw.m_nHeight; ++y)
            for (u32 x = 0; x < m_Raw.m_nWidth; ++x) n += At(x, y) != kBackground;
        return double(n) / (double(m_Raw.m_nWidth) * m_Raw.m_nHeight);
    }
    u32 Width() const { return m_Raw.m_nWidth; }
    u32 Height() const { return m_Raw.m_nHeight; }

private:
    C3DTextureRaw m_Raw{&g_Context};
};

::testing::AssertionResult Near(u32 actual, u32 expected, int tolerance = 6) {
    // Each of the four bytes, alpha included, must lie within the tolerance. For example,
    // 0xFF800080 is near 0xFF7F007F because every byte differs by at most 1.
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = int((actual >> shift) & 0xFF), e = int((expected >> shift) & 0xFF);
        if (std::abs(a - e) > tolerance) {
            char text[64];
            std::snprintf(text, sizeof(text), "0x%08X is not near 0x%08X", actual, expected);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

// Runs the tool with the given arguments after `env` settings; the exit status.
int RunTool(const std::string& env, const std::string& args, std::string* output) {
    // env takes the settings before the command, so "-u DISPLAY DISPLAY=:4711" unsets one variable
    // and sets another only for this run.
    std::string settings = env;
#ifdef VASK_RENDER_LSAN
    // the driver's own blocks, kept for the life of the display
    settings += " 'LSAN_OPTIONS=" VASK_RENDER_LSAN "'";
#endif
    const std::string tool = vasktest::BuildPath("tools/vask-render/vask-render").string();
    return vasktest::RunCommand(
        (settings.empty() ? "" : "env " + settings + " ") + Quote(tool) + " " + args, output);
}

class RenderTool : public ::testing::Test {
protected:
    // A display is needed because the tool opens a real window.
    void SetUp() override {
        if (!HasDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    }

    static int Run(const std::string& args, std::string* output) {
        return RunTool("", args, output);
    }

    // A model built from a vask-model description, written as a ".3dx" file.
    std::string Model(const std::string& name, const std::string& description) {
        // EXPECT rather than ASSERT, so the path is still returned and the tool's own failure
        // shows up in the test that uses it.
        C3DObjectRaw raw(&g_Context);
        std::string error;
        EXPECT_TRUE(BuildModel(description, &raw, &error)) << error;
        const std::string path = (dir / name).string();
        const std::u16string wide = FromUtf8(path);
        EXPECT_EQ(raw.SaveToFile(wide.c_str(), MODEL_ALL), ERR_OK);
        return path;
    }

    // Draws a model at the tests' size; false (with the tool's output) when it fails.
    ::testing::AssertionResult Draw(const std::string& model, Picture* picture,
                                    const std::string& more = "") {
        // Every draw writes the same out.png, so a Picture must be loaded before the next Draw
        // overwrites it.
        const std::string out = (dir / "out.png").string();
        std::string output;
        const int status =
            Run(Quote(model) + " " + Quote(out) + " --size 160x120 " + more, &output);
        if (status != 0)
            return ::testing::AssertionFailure() << "exit " << status << ": " << output;
        if (!picture->Load(out)) return ::testing::AssertionFailure() << "no picture";
        if (picture->Width() != kWidth || picture->Height() != kHeight)
            return ::testing::AssertionFailure()
                   << "size " << picture->Width() << "x" << picture->Height();
        return ::testing::AssertionSuccess();
    }

    vasktest::TempDir dir;
};

TEST_F(RenderTool, ColouredQuadShowsItsColourAtItsCentre) {
    Picture p;
    ASSERT_TRUE(Draw(Model("quad.3dx", "mesh a\nquad -1 -1 1 1 0 0xFF2060C0\n"), &p));
    EXPECT_TRUE(Near(p.At(kWidth / 2, kHeight / 2), 0xFF2060C0));
    EXPECT_TRUE(Near(p.At(2, 2), kBackground)) << "the corner is outside the quad";
    // framed: the quad fills most of the height, with a margin
    EXPECT_TRUE(Near(p.At(kWidth / 2, kHeight / 20), 0xFF2060C0));
    // Height governs the framing here because the half-width of 1 divided by the aspect 4/3 is
    // 0.75, less than the half-height of 1. The quad then spans 1/1.1 of the 120 rows, so its top
    // edge is about 5.5 rows down: row 6 is inside and row 1 is outside.
    EXPECT_TRUE(Near(p.At(kWidth / 2, 1), kBackground));
}

// OBJ text (UTF-16LE) draws like a ".3dx" model: here a square in the
// material's default white over the background.
TEST_F(RenderTool, ObjModelDraws) {
    const std::u16string text = std::u16string(OBJ_BANNERS[0]) +
                                u"\r\ng square\r\n"
                                u"v -1 -1 0\r\nv 1 -1 0\r\nv 1 1 0\r\nv -1 1 0\r\n"
                                u"vt 0 0 0\r\nvt 1 0 0\r\nvt 1 1 0\r\nvt 0 1 0\r\n"
                                u"f 1/1 2/2 3/3\r\nf 1/1 3/3 4/4\r\n";
    std::string bytes;
    // The text is written as UTF-16LE, low byte first, with no byte-order mark added here.
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    dir.Write("square.obj", bytes);
    Picture p;
    ASSERT_TRUE(Draw((dir / "square.obj").string(), &p));
    EXPECT_FALSE(Near(p.At(kWidth / 2, kHeight / 2), kBackground)) << "the square covers the centre";
    EXPECT_TRUE(Near(p.At(2, 2), kBackground)) << "the corner is outside the square";
}

// Together the quads span x from -2 to 2, so width governs the framing: the half-width of 2 over
// 4/3 is 1.5, more than the half-height of 1. Column 48 (3/10 of 160) then falls in the left quad
// and column 112 in the right.
TEST_F(RenderTool, TwoSubsetsInTwoColoursSideBySide) {
    Picture p;
    ASSERT_TRUE(Draw(Model("two.3dx",
                           "mesh left\nquad -2 -1 0 1 0 0xFFE02020\n"
                           "mesh right\nquad 0 -1 2 1 0 0xFF20E020\n"),
                     &p));
    EXPECT_TRUE(Near(p.At(kWidth * 3 / 10, kHeight / 2), 0xFFE02020)) << "left is left";
    EXPECT_TRUE(Near(p.At(kWidth * 7 / 10, kHeight / 2), 0xFF20E020));
}

// The picture's four quarters show where they are in the picture; the
// picture is found in the data folder, not beside the model.
TEST_F(RenderTool, TexturePatternShowsUpright) {
    const u32 quarters[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};  // TL TR BL BR
    std::vector<u8> pixels(8 * 8 * 4);
    for (u32 y = 0; y < 8; ++y) {
        for (u32 x = 0; x < 8; ++x) {
            // The top half (y < 4) takes indices 0 and 1 and the bottom half takes 2 and 3; x
            // picks left or right.
            const u32 c = quarters[(y < 4 ? 0 : 2) + (x < 4 ? 0 : 1)];
            u8* p = pixels.data() + (y * 8 + x) * 4;
            // The bytes are written in the same R, G, B, A order that Picture::At reads back.
            p[0] = u8(c >> 16), p[1] = u8(c >> 8), p[2] = u8(c), p[3] = 0xFF;
        }
    }
    std::filesystem::create_directories(dir / "data/pics");
    C3DTextureRaw picture(&g_Context);
    const std::u16string png = FromUtf8((dir / "data/pics/pattern.png").string());
    ASSERT_EQ(picture.SavePng(8, 8, 32, pixels.data(), png.c_str(), 1), ERR_OK);

    const std::string model =
        Model("card.3dx", "mesh card texture pics/pattern.png\nquad -1 -1 1 1 0 0xFFFFFFFF\n");
    Picture p;
    ASSERT_TRUE(Draw(model, &p, "--data " + Quote((dir / "data").string())));
    // d is 24 pixels. The quad covers about 109 rows, so ±24 from the centre stays well inside
    // each quarter of the texture.
    const u32 cx = kWidth / 2, cy = kHeight / 2, d = kHeight / 5;
    EXPECT_TRUE(Near(p.At(cx - d, cy - d), quarters[0])) << "top left";
    EXPECT_TRUE(Near(p.At(cx + d, cy - d), quarters[1])) << "top right";
    EXPECT_TRUE(Near(p.At(cx - d, cy + d), quarters[2])) << "bottom left";
    EXPECT_TRUE(Near(p.At(cx + d, cy + d), quarters[3])) << "bottom right";

    // without --data the picture is looked up beside the model
    std::filesystem::create_directories(dir / "pics");
    // Without --data the tool searches the model's folder first, here dir, and the texture name
    // pics/pattern.png resolves to dir/pics/pattern.png.
    std::filesystem::copy_file(dir / "data/pics/pattern.png", dir / "pics/pattern.png");
    Picture beside;
    ASSERT_TRUE(Draw(model, &beside));
    EXPECT_TRUE(Near(beside.At(cx + d, cy + d), quarters[3]));
}

// --frame plays the model's own animation: a colour that turns from red to
// blue over 10 frames, and a quad that moves up by one unit.
TEST_F(RenderTool, FramesStepTheAnimation) {
    const std::string model = Model("anim.3dx",
                                    "mesh a\nquad -1 -1 1 1 0 0xFFFFFFFF\n"
                                    "anim color 10 0xFFFF0000 10 0xFF0000FF\n");
    const struct {
        const char* frame;
        u32 colour;
    } rows[] = {{"0", 0xFFFF0000}, {"5", 0xFF7F007F}, {"10", 0xFF0000FF}, {"20", 0xFFFF0000}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.frame);
        Picture p;
        ASSERT_TRUE(Draw(model, &p, std::string("--frame ") + r.frame));
        EXPECT_TRUE(Near(p.At(kWidth / 2, kHeight / 2), r.colour, 8));
    }

    const std::string moving = Model("move.3dx",
                                     "mesh a\nquad -1 -1 1 1 0 0xFF20C040\n"
                                     "anim position 10 0 0 0 10 0 1 0\n");
    Picture still, moved;
    ASSERT_TRUE(Draw(moving, &still));
    ASSERT_TRUE(Draw(moving, &moved, "--frame 10"));
    // low is row 108. Framing uses the unanimated bounds, so moving up 1 unit shifts the 109-row
    // quad by about 55 rows, lifting its bottom edge to about row 60 and leaving row 108 as
    // background.
    const u32 low = kHeight * 9 / 10;  // inside the quad, near its bottom edge
    EXPECT_TRUE(Near(still.At(kWidth / 2, low), 0xFF20C040));
    EXPECT_TRUE(Near(moved.At(kWidth / 2, low), kBackground)) << "moved up by half its height";
}

TEST_F(RenderTool, GeneratedShapesDraw) {
    for (const char* shape : {"sphere", "half-sphere", "box", "disc", "grid", "tube", "dome",
                              "terrain", "axes", "frustum"}) {
        SCOPED_TRACE(shape);
        const std::string out = (dir / (std::string(shape) + ".png")).string();
        std::string output;
        ASSERT_EQ(
            Run("--shape " + std::string(shape) + " " + Quote(out) + " --size 160x120", &output), 0)
            << output;
        Picture p;
        ASSERT_TRUE(p.Load(out));
        // At 160x120 this threshold means more than 38 drawn pixels.
        EXPECT_GT(p.Covered(), 0.002);
        if (std::string(shape) == "sphere" || std::string(shape) == "box" ||
            std::string(shape) == "disc") {
            // Only these three are expected to show the tool's shape colour at the centre; the
            // other shapes are checked only for coverage.
            EXPECT_TRUE(Near(p.At(kWidth / 2, kHeight / 2), 0xFFD0A060));
        }
    }
}

// The demo model as the build made it, with its card picture.
TEST_F(RenderTool, DemoModelDraws) {
    // Both paths point into the build's generated demo data, so this test depends on that data
    // having been built.
    const std::string model = vasktest::BuildPath("data/generated/demo.obj.3dx").string();
    const std::string data = vasktest::BuildPath("data/generated/pictures").string();
    Picture p;
    ASSERT_TRUE(Draw(model, &p, "--data " + Quote(data) + " --frame 7"));
    EXPECT_GT(p.Covered(), 0.2);
}

TEST_F(RenderTool, BadModelsAndPicturesFailWithAMessage) {
    const std::string good =
        Model("good.3dx", "mesh card texture card.png\nquad -1 -1 1 1 0 0xFFFFFFFF\n");
    const std::string bytes = vasktest::ReadFileBytes(good);
    // Half the bytes of a valid file, so that reading it runs out partway.
    dir.Write("truncated.3dx", bytes.substr(0, bytes.size() / 2));
    dir.Write("garbage.3dx", std::string(64, '\x7F'));
    // The file holds .3dx bytes under an .obj name, so the tool reads it as OBJ text and reports
    // the OBJ-specific message.
    dir.Write("model.obj", bytes);
    std::filesystem::create_directories(dir / "bad");
    // A valid PNG signature followed by junk, so the picture fails while it is being read rather
    // than being reported as missing.
    dir.Write("bad/card.png", "\x89PNG\r\n\x1a\n not really a picture");
    std::filesystem::create_directories(dir / "empty");

    const struct {
        const char* label;
        std::string args;
        int status;
        const char* message;
    } rows[] = {
        {"missing model", "missing.3dx", 1, "missing.3dx: No such file or directory"},
        {"damaged model", "garbage.3dx", 1, "damaged or truncated"},
        {"truncated model", "truncated.3dx", 1, "damaged or truncated"},
        {"damaged OBJ text", "model.obj", 1, "damaged or truncated OBJ text"},
        {"not a model name", "model.txt", 1, "must end in .3dx or .obj"},
        {"missing picture", "good.3dx --data " + Quote((dir / "empty").string()), 1,
         "a picture does not load: Missing file:"},
        {"damaged picture", "good.3dx --data " + Quote((dir / "bad").string()), 1,
         "a picture does not load"},
        {"unknown shape", "--shape cone", 2, "unknown shape cone"},
        {"bad size", "good.3dx --size 0x10", 2, "--size takes"},
        {"bad frame", "good.3dx --frame -1", 2, "--frame takes"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        std::string output;
        // Arguments that start with an option are passed unchanged; otherwise the quoted folder
        // ends in "/" and the shell joins it with the bare name, so 'DIR/'good.3dx becomes one
        // word. model.txt need not exist, because the tool checks the name before it opens the
        // file.
        const std::string args = r.args[0] == '-' ? r.args : Quote((dir / "").string()) + r.args;
        EXPECT_EQ(Run(args + " " + Quote((dir / "out.png").string()), &output), r.status) << output;
        EXPECT_NE(output.find(r.message), std::string::npos) << output;
        // The tool writes through an atomic file, so a failed run must leave no out.png behind.
        EXPECT_FALSE(std::filesystem::exists(dir / "out.png")) << "nothing written";
    }
    std::string output;
    // The folder does not exist, so the write fails with exit status 1 rather than a usage error.
    EXPECT_EQ(Run("--shape box " + Quote((dir / "no/such/folder.png").string()), &output), 1);
    EXPECT_NE(output.find("cannot write"), std::string::npos) << output;
}

// Without a display the tool says so; this runs anywhere.
TEST(RenderToolWithoutDisplay, SaysThereIsNone) {
    vasktest::TempDir dir;
    const std::string args = "--shape box " + Quote((dir / "out.png").string());
    std::string output;
    // With all three variables unset, the tool stops at its environment check before opening any
    // window.
    EXPECT_EQ(RunTool("-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", args, &output), 1);
    EXPECT_NE(output.find("no display"), std::string::npos) << output;
    // a display that is named but not there
    EXPECT_EQ(RunTool("-u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:4711", args, &output), 1);
    EXPECT_NE(output.find("no usable display"), std::string::npos) << output;
    // Neither failing run may leave a picture behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.png"));
}

}  // namespace
