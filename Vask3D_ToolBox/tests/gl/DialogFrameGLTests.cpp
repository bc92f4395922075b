// The nine-part frame as OpenGL draws it: fixed corners, stretched edges and
// body, the frame's tint and alpha, read back pixel by pixel.
#include "ToolBoxGLKit.h"
#include "Vask3D_ToolBox/DialogFrame.h"

using namespace toolboxgl;

namespace {

// One colour per part, in part order.
constexpr u32 kPartColours[DIALOG_FRAME_PARTS] = {
    0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu,  // upper left, upper, upper right
    0xFFFFFF00u, 0xFFFFFFFFu, 0xFF00FFFFu,  // left, body, right
    0xFFFF00FFu, 0xFF800080u, 0xFF008080u,  // lower left, lower, lower right
};

class DialogFrameGL : public ToolBoxGLTest {
protected:
    void SetUp() override {
        ToolBoxGLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        C3DTexture* textures[DIALOG_FRAME_PARTS];
        for (u32 q = 0; q < DIALOG_FRAME_PARTS; ++q) textures[q] = Solid(kPartColours[q]);
        ASSERT_EQ(frame.Create(textures), ERR_OK);
    }
    void TearDown() override {
        frame.Release();
        ToolBoxGLTest::TearDown();
    }

    // The pixels that tell each part's extent for a frame drawn over the
    // virtual rectangle l, t, r, b (even numbers: whole window pixels) with
    // 16-pixel borders, which the window shows as 8 pixels.
    static std::vector<Spot> Parts(int l, int t, int r, int b, u32 tint) {
        l /= 2, t /= 2, r /= 2, b /= 2;
        const int cx = (l + r) / 2, cy = (t + b) / 2;
        auto c = [tint](u32 q) { return Tinted(kPartColours[q], tint); };
        return {
            {"upper left corner, outer pixel", l, t, c(0)},
            {"upper left corner, inner pixel", l + 7, t + 7, c(0)},
            {"upper edge right of the corner", l + 8, t + 3, c(1)},
            {"left edge below the corner", l + 3, t + 8, c(3)},
            {"upper right corner, outer pixel", r - 1, t, c(2)},
            {"upper right corner, inner pixel", r - 8, t + 7, c(2)},
            {"upper edge left of the corner", r - 9, t + 3, c(1)},
            {"lower left corner, outer pixel", l, b - 1, c(6)},
            {"lower left corner, inner pixel", l + 7, b - 8, c(6)},
            {"lower edge right of the corner", l + 8, b - 4, c(7)},
            {"lower right corner, outer pixel", r - 1, b - 1, c(8)},
            {"lower right corner, inner pixel", r - 8, b - 8, c(8)},
            {"right edge above the corner", r - 4, b - 9, c(5)},
            {"upper edge middle", cx, t + 4, c(1)},
            {"lower edge middle", cx, b - 4, c(7)},
            {"left edge middle", l + 4, cy, c(3)},
            {"right edge middle", r - 4, cy, c(5)},
            {"body middle", cx, cy, c(4)},
            {"body next to the upper left corner", l + 8, t + 8, c(4)},
            {"body next to the lower right corner", r - 9, b - 9, c(4)},
            {"left of the frame", l - 1, cy, kClear},
            {"right of the frame", r, cy, kClear},
            {"above the frame", cx, t - 1, kClear},
            {"below the frame", cx, b, kClear},
        };
    }

    CDialogFrame frame{ctx};
};

TEST_F(DialogFrameGL, CornersKeepTheirSizeWhileEdgesAndBodyStretch) {
    const struct {
        const char* label;
        f32 width, height, x, y;
    } sizes[] = {
        {"120 x 80", 120, 80, 100, 80},
        {"200 x 64", 200, 64, 180, 160},
        {"64 x 40, a body of 32 x 8", 64, 40, 250, 60},
    };
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.label);
        ASSERT_EQ(engine->ClearAll(), ERR_OK);
        f32 out[4] = {};
        frame.BuildGeometry(out, s.width, s.height, 16.0f, 0xFFFFFFFFu, 0);
        frame.SetPosition(s.x, s.y, 0);
        frame.Render();
        const int l = static_cast<int>(s.x + out[0]), t = static_cast<int>(s.y + out[1]);
        const int r = static_cast<int>(s.x + out[2]), b = static_cast<int>(s.y + out[3]);
        EXPECT_EQ(r - l, static_cast<int>(s.width));
        EXPECT_EQ(b - t, static_cast<int>(s.height));
        ExpectSpots(Parts(l, t, r, b, 0xFFFFFFFFu));
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The frame's colour multiplies every part; its alpha blends the frame over
// what was drawn before.
TEST_F(DialogFrameGL, ColourTintsAndAlphaBlendsEveryPart) {
    frame.BuildGeometry(nullptr, 120, 80, 16.0f, 0xFFFFFFFFu, 0);
    frame.SetPosition(100, 80, 0);

    frame.SetColor(0xFF80C040u);
    frame.Render();
    ExpectSpots(Parts(40, 40, 160, 120, 0xFF80C040u));

    ASSERT_EQ(engine->ClearAll(), ERR_OK);
    frame.SetColor(0xFFFFFFFFu);
    frame.SetAlpha(0x80);
    EXPECT_EQ(frame.m_nColor, 0x80FFFFFFu);
    frame.Render();
    ExpectSpots({
        {"upper left corner", 22, 22, Mix(kPartColours[0], kClear, 0x80)},
        {"body", 50, 40, Mix(kPartColours[4], kClear, 0x80)},
        {"lower edge", 50, 57, Mix(kPartColours[7], kClear, 0x80)},
        {"outside", 10, 10, kClear},
    });
}

}  // namespace
