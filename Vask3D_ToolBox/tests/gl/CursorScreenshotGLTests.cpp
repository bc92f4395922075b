// The drawn cursor and the fading screenshot as OpenGL shows them: the
// pointer's picture at the mouse, the window corner, and the last frame
// drawn back upright over the next ones until its fade ends.
#include <string>

#include "TestSupport.h"
#include "ToolBoxGLKit.h"
#include "Vask3D_ToolBox/Cursor.h"
#include "Vask3D_ToolBox/Screenshot.h"
#include "VaskUtils/Packer.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/UtilsString.h"

using namespace toolboxgl;
using toolboxtest::PackEntry;

namespace {

constexpr u32 kPointerTop = 0xFFFFFF00u;
constexpr u32 kPointerBottom = 0xFF0000FFu;
constexpr u32 kCorner = 0xFFFF00FFu;

// An uncompressed 32-bit TGA picture, rows stored bottom first: the upper
// half of its rows one colour, the lower half another.
std::string Tga(u16 width, u16 height, u32 upper, u32 lower) {
    std::string s = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (u16 v : {width, height}) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>(v >> 8);
    }
    s += static_cast<char>(32);
    s += static_cast<char>(8);
    for (u16 row = 0; row < height; ++row) {
        const u32 c = row < height / 2 ? lower : upper;
        for (u16 x = 0; x < width; ++x) {
            for (int shift : {0, 8, 16, 24}) s += static_cast<char>((c >> shift) & 0xFF);
        }
    }
    return s;
}

class CursorGL : public ToolBoxGLTest {
protected:
    void SetUp() override {
        ToolBoxGLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Pictures one texel per window pixel: the pointer is 16 x 32 and
        // the corner 16 x 16 virtual pixels.
        const std::filesystem::path pak =
            dir.Write("main.pak", PackEntry("arrow.tga", Tga(8, 16, kPointerTop, kPointerBottom)) +
                                      PackEntry("grip.tga", Tga(8, 8, kCorner, kCorner)));
        ctx->m_MainPacker.m_pFile = OpenFile(FromUtf8(pak.string()).c_str(), "rb");  // the world closes it
        ASSERT_NE(ctx->m_MainPacker.m_pFile, nullptr);
        ctx->m_pfnPackerFindEntry = &PackerFindEntry;
        ctx->m_pParamsGame = &params;
    }
    void TearDown() override {
        ctx->m_pParamsGame = nullptr;
        ToolBoxGLTest::TearDown();
    }

    // The pointer drawn with its top-left corner on the window pixel (x, y),
    // 8 x 16 window pixels: the upper half of the picture on top.
    static std::vector<Spot> Pointer(int x, int y) {
        return {
            {"pointer, top left", x, y, kPointerTop},
            {"pointer, last upper row", x + 7, y + 7, kPointerTop},
            {"pointer, first lower row", x + 7, y + 8, kPointerBottom},
            {"pointer, bottom left", x, y + 15, kPointerBottom},
            {"left of the pointer", x - 1, y, kClear},
            {"right of the pointer", x + 8, y, kClear},
            {"above the pointer", x, y - 1, kClear},
            {"below the pointer", x, y + 16, kClear},
        };
    }

    const std::string text =
        "[EXTRA_PLATFORM]\nMOUSE_CURSOR_TEXTURE_FILE_NAME = arrow.tga\n"
        "WINDOW_CORNER_TEXTURE_FILE_NAME = grip.tga\n";
    CParameters_Static params{text.data(), static_cast<u32>(text.size())};
    vasktest::TempDir dir;
};

TEST_F(CursorGL, PointerFollowsTheMouseAndTheCornerShowsOnlyInAWindow) {
    const struct {
        u32 flags;
        u8 fullScreen;
        bool pointer, corner;
    } cases[] = {
        {CURSOR_POINTER, 0, true, false},
        {CURSOR_CORNER, 0, false, true},
        {CURSOR_POINTER | CURSOR_CORNER, 0, true, true},
        {CURSOR_POINTER | CURSOR_CORNER, 1, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "flags " << c.flags << " full screen " << int(c.fullScreen));
        ASSERT_EQ(world.LoadCursor(c.flags), ERR_OK);
        ctx->m_bFullScreen = c.fullScreen;
        for (const auto& mouse : {std::pair{100.0f, 60.0f}, std::pair{242.0f, 150.0f}}) {
            ASSERT_EQ(engine->ClearAll(), ERR_OK);
            ctx->m_vMousePos[0] = mouse.first;
            ctx->m_vMousePos[1] = mouse.second;
            ASSERT_EQ(world.Draw(), ERR_OK);
            const int x = static_cast<int>(mouse.first) / 2, y = static_cast<int>(mouse.second) / 2;
            if (c.pointer) {
                ExpectSpots(Pointer(x, y));
            } else {
                EXPECT_TRUE(NearColour(Pixel(x + 2, y + 2), kClear));
            }
            // The corner's 16 x 16 virtual pixels end at the virtual screen's corner.
            const u32 corner = c.corner ? kCorner : kClear;
            ExpectSpots({
                {"corner, top left", kRealWidth - 8, kRealHeight - 8, corner},
                {"corner, bottom right", kRealWidth - 1, kRealHeight - 1, corner},
                {"left of the corner", kRealWidth - 9, kRealHeight - 1, kClear},
                {"above the corner", kRealWidth - 1, kRealHeight - 9, kClear},
            });
        }
    }
    ctx->m_bFullScreen = 0;
}

class ScreenshotGL : public ToolBoxGLTest {};

// A frame of four colours, captured, then drawn back over frames cleared to
// another colour: upright, blended by the fade, gone when the fade ends.
TEST_F(ScreenshotGL, CapturedFrameFadesOutUprightOverTheNextFrames) {
    ASSERT_EQ(world.LoadScreenshot(), ERR_OK);
    CScreenshot* shot = world.m_pScreenshot;
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->m_pTexture->m_nWidth, 256) << "160 rounded up";
    EXPECT_EQ(shot->m_pTexture->m_nHeight, 128) << "120 rounded up";

    constexpr u32 kTopLeft = 0xFFE02020u, kTopRight = 0xFF20E020u, kBottom = 0xFF2020E0u;
    FillRect(0, 0, 160, 120, kTopLeft);
    FillRect(160, 0, 320, 120, kTopRight);
    FillRect(0, 120, 320, 240, kBottom);
    shot->Capture(0, 0, 0, 0);
    EXPECT_EQ(shot->m_fFade, 1.0f);

    constexpr u32 kNext = 0xFF606060u;
    ctx->m_nClearColor = kNext;
    auto frame = [&](const char* label, u32 alpha) {
        SCOPED_TRACE(label);
        ASSERT_EQ(engine->BeginScene(), ERR_OK);
        world.m_pScreenshot->Draw();
        ExpectSpots({
            {"top left corner", 0, 0, Mix(kTopLeft, kNext, alpha)},
            {"top left, last pixel", 79, 59, Mix(kTopLeft, kNext, alpha)},
            {"top right", 80, 0, Mix(kTopRight, kNext, alpha)},
            {"top right corner", 159, 59, Mix(kTopRight, kNext, alpha)},
            {"bottom left", 0, 60, Mix(kBottom, kNext, alpha)},
            {"bottom right corner", 159, 119, Mix(kBottom, kNext, alpha)},
        });
    };
    frame("right after the capture", 255);
    // The default speed lowers the fade by 0.075 per thirtieth of a second.
    ctx->m_fFrameRatio = 20.0 / 3.0;
    shot->Update();
    EXPECT_NEAR(shot->m_fFade, 0.5f, 1e-6f);
    frame("half faded", 127);
    shot->Update();
    shot->Update();
    EXPECT_EQ(shot->m_fFade, 0.0f);
    frame("the fade has ended", 0);
}

}  // namespace
