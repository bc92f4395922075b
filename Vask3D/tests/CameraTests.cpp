/*
 * Exercises the camera's projection and orientation logic on a shared WorldContext. Each test
 * starts from a 1024x768 landscape context with a real CMath, builds a CMockCamera on it, and
 * checks the fields and matrices the camera writes back. SetRotation governs the real size,
 * m_fRotation and the Z turn of the projection. SetOrientation governs the virtual size, the
 * aspect ratio and one SetViewport call, which is recorded in g_Mock.calls. Ortho and
 * ExpectProjection recompute what the camera should produce, so the checks compare whole results
 * rather than single numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "MockModules.h"
#include "Vask3D/3DCamera.h"
#include "Vask3D/Math.h"

using vaskmock::g_Mock;

namespace {

class CameraTest : public ::testing::Test {
protected:
    // The call log is reset first, so viewport assertions see only calls made by the test body.
    // Real and virtual sizes start equal, so any later difference between them comes from
    // SetRotation or SetOrientation.
    void SetUp() override {
        g_Mock.Reset();
        ctx = std::make_unique<WorldContext>();
        ctx->m_pMath = &math;
        ctx->m_nVirtualWidth = 1024;
        ctx->m_nVirtualHeight = 768;
        ctx->m_nRealWidth = 1024;
        ctx->m_nRealHeight = 768;
        ctx->m_fFieldOfView = 45.0f;
        ctx->m_fViewNear = 1.0f;
        ctx->m_fViewFar = 20000.0f;
        ctx->m_fScreenNear = -1000.0f;
        ctx->m_fScreenFar = 1000.0f;
        camera = std::make_unique<vaskmock::CMockCamera>(ctx.get());
    }

    // Maps a screen point through the orthographic matrix the camera last wrote, with z fixed at
    // 0, and returns clip-space x and y. In landscape, (0,0) must give (-1,1) and (1024,768) must
    // give (1,-1).
    std::pair<f32, f32> Ortho(f32 x, f32 y) {
        CVector3 out;
        math.Vec3TransformXYZ(&out, x, y, 0.0f, ctx->m_matOrtho);
        return {out.x, out.y};
    }

    // The projection as the camera must build it for the current context.
    void ExpectProjection(f32 aspect, f32 rotation) {
        f32 expected[16];
        math.MatrixIdentity(expected);
        // The field of view of 45 degrees is turned into radians before it reaches the perspective
        // builder, and the rotation is applied after the perspective.
        math.MatrixPerspectiveLH(expected, static_cast<f32>(45.0 * 0.017453292522222223), aspect,
                                 1.0f, 20000.0f);
        math.MatrixRotateZ(expected, rotation);
        for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(ctx->m_matProjection[i], expected[i]) << i;
    }

    CMath math;
    std::unique_ptr<WorldContext> ctx;
    std::unique_ptr<vaskmock::CMockCamera> camera;
};

// The base camera starts with orientation 1, no rotation and both swap flags clear, and each
// device operation answers ERR_OK. ApplyPerspective and ApplyOrtho return nothing, so they are
// only called to show that they run.
TEST_F(CameraTest, BaseOperationsAnswerTheirDefaults) {
    C3DCamera base(ctx.get());
    EXPECT_EQ(base.m_pContext, ctx.get());
    EXPECT_EQ(base.m_nOrientation, 1u);
    EXPECT_EQ(base.m_fRotation, 0.0f);
    EXPECT_EQ(base.m_bSwapped, 0);
    EXPECT_EQ(base.m_bSwappedVirtual, 0);
    EXPECT_EQ(base.Init(), ERR_OK);
    EXPECT_EQ(base.Release(), ERR_OK);
    EXPECT_EQ(base.ApplyGammaCorrection(), ERR_OK);
    EXPECT_EQ(base.SetViewport(0, 0, 10, 10), ERR_OK);
    EXPECT_EQ(base.DisableScissor(), ERR_OK);
    EXPECT_EQ(base.SetScissor(1, 2, 3, 4), ERR_OK);
    base.ApplyPerspective();
    base.ApplyOrtho();
}

TEST_F(CameraTest, LandscapeProjections) {
    EXPECT_EQ(camera->SetPerspective(), ERR_OK);
    // 1024 / 768 in single precision is 1.3333334, so exact equality holds only if the camera
    // divides exactly these two values.
    EXPECT_EQ(ctx->m_fAspectRatio, 1.3333334f);
    ExpectProjection(1.3333334f, 0.0f);

    struct Corner {
        f32 x, y, clipX, clipY;
    };
    // Each corner of the screen lands on a clip corner, with y flipped so that the top edge maps
    // to +1. The centre (512,384) lands on the origin.
    const Corner corners[] = {
        {0, 0, -1, 1}, {1024, 768, 1, -1}, {1024, 0, 1, 1}, {0, 768, -1, -1}, {512, 384, 0, 0}};
    for (const Corner& c : corners) {
        auto [x, y] = Ortho(c.x, c.y);
        EXPECT_NEAR(x, c.clipX, 1e-6) << c.x << "," << c.y;
        EXPECT_NEAR(y, c.clipY, 1e-6) << c.x << "," << c.y;
    }
}

TEST_F(CameraTest, PortraitScreenProjectionStillFillsTheClipSpace) {
    // Rotation 3 swaps the real size and orientation 3 swaps the virtual size, which leaves
    // 768x1024 as asserted just below.
    camera->SetRotation(3);
    camera->SetOrientation(3);
    const f32 w = ctx->m_nVirtualWidth;
    const f32 h = ctx->m_nVirtualHeight;
    ASSERT_EQ(w, 768.0f);
    ASSERT_EQ(h, 1024.0f);
    // The screen runs over H x W here: the picture is turned by the rotation.
    std::set<std::pair<int, int>> images;
    for (auto [x, y] : {std::pair<f32, f32>{0, 0}, {h, 0}, {0, w}, {h, w}}) {
        auto [cx, cy] = Ortho(x, y);
        EXPECT_NEAR(std::fabs(cx), 1.0f, 1e-5);
        EXPECT_NEAR(std::fabs(cy), 1.0f, 1e-5);
        // Four distinct rounded images mean the turned ortho matrix sends the corners to all four
        // clip corners rather than folding two of them together.
        images.insert({static_cast<int>(std::lround(cx)), static_cast<int>(std::lround(cy))});
    }
    EXPECT_EQ(images.size(), 4u);
}

TEST_F(CameraTest, SetRotationTurnsAndSwapsTheRealSize) {
    struct Step {
        u32 orientation;
        f32 rotation;
        u16 realWidth, realHeight;
        u8 swapped;
    };
    // Moving from 3 to 4 keeps the real size swapped only once, because m_bSwapped records that it
    // is already exchanged; 1 turns it back. Orientations 7 and 0 are each given right after a
    // step with the same expected angle. They are stored as given, while angle and size stay as
    // after the previous step. The virtual size and the projection's 4:3 aspect never change here.
    const Step steps[] = {
        {3, -1.5707964f, 768, 1024, 1}, {4, 1.5707964f, 768, 1024, 1}, {1, 0.0f, 1024, 768, 0},
        {2, 3.1415927f, 1024, 768, 0},  {7, 3.1415927f, 1024, 768, 0}, {3, -1.5707964f, 768, 1024, 1},
        {0, -1.5707964f, 768, 1024, 1}, {2, 3.1415927f, 1024, 768, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.orientation);
        EXPECT_EQ(camera->SetRotation(s.orientation), s.rotation);
        EXPECT_EQ(camera->m_nOrientation, s.orientation);
        EXPECT_EQ(camera->m_fRotation, s.rotation);
        EXPECT_EQ(ctx->m_nRealWidth, s.realWidth);
        EXPECT_EQ(ctx->m_nRealHeight, s.realHeight);
        EXPECT_EQ(camera->m_bSwapped, s.swapped);
        EXPECT_EQ(ctx->m_nVirtualWidth, 1024);
        EXPECT_EQ(ctx->m_nVirtualHeight, 768);
        ExpectProjection(1.3333334f, s.rotation);
    }
    for (const std::string& call : g_Mock.calls) {
        // rfind from position 0 matches only at the start of a string, so this asserts that
        // SetRotation never set the viewport.
        EXPECT_EQ(call.rfind("camera.SetViewport", 0), std::string::npos);  // no viewport change
    }
}

TEST_F(CameraTest, SetOrientationSwapsTheVirtualSizeAndSetsTheViewport) {
    struct Step {
        u32 orientation;
        u16 width, height;
        const char* viewport;
    };
    // Orientation 5, given after 4, keeps the portrait size rather than swapping back; from
    // landscape it keeps landscape, as the next test shows. Orientations 2 and 1 restore 1024x768.
    const Step steps[] = {
        {3, 768, 1024, "camera.SetViewport(0,0,768,1024)"},
        {4, 768, 1024, "camera.SetViewport(0,0,768,1024)"},
        {5, 768, 1024, "camera.SetViewport(0,0,768,1024)"},
        {2, 1024, 768, "camera.SetViewport(0,0,1024,768)"},
        {1, 1024, 768, "camera.SetViewport(0,0,1024,768)"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.orientation);
        // Clearing the log per step makes the expected list exactly one SetViewport call with the
        // new virtual size.
        g_Mock.calls.clear();
        EXPECT_EQ(camera->SetOrientation(s.orientation), ERR_OK);
        EXPECT_EQ(camera->m_nOrientation, s.orientation);
        EXPECT_EQ(ctx->m_nVirtualWidth, s.width);
        EXPECT_EQ(ctx->m_nVirtualHeight, s.height);
        // The ratio follows the swapped size, for example 768 / 1024 = 0.75 in portrait.
        EXPECT_EQ(ctx->m_fAspectRatio, static_cast<f32>(s.width) / static_cast<f32>(s.height));
        EXPECT_EQ(ctx->m_nRealWidth, 1024);  // the real size is SetRotation's
        EXPECT_EQ(g_Mock.calls, std::vector<std::string>{s.viewport});
    }
}

TEST_F(CameraTest, SetOrientationFiveOnlyRecomputes) {
    // Both matrices are filled with 99 so that a stale matrix cannot pass; orientation 5 must
    // rebuild them while keeping the size.
    for (f32& v : ctx->m_matProjection) v = 99.0f;
    for (f32& v : ctx->m_matOrtho) v = 99.0f;
    EXPECT_EQ(camera->SetOrientation(5), ERR_OK);
    EXPECT_EQ(ctx->m_nVirtualWidth, 1024);
    EXPECT_EQ(ctx->m_nVirtualHeight, 768);
    ExpectProjection(1.3333334f, 0.0f);
    auto [x, y] = Ortho(0, 0);
    EXPECT_NEAR(x, -1.0f, 1e-6);
    EXPECT_NEAR(y, 1.0f, 1e-6);
    EXPECT_EQ(g_Mock.calls, std::vector<std::string>{"camera.SetViewport(0,0,1024,768)"});
}

TEST_F(CameraTest, RotationAndOrientationKeepSeparateSwapFlags) {
    camera->SetOrientation(3);
    camera->SetRotation(3);
    // With one shared flag the second call would find it set and leave the real size.
    EXPECT_EQ(ctx->m_nVirtualWidth, 768);
    EXPECT_EQ(ctx->m_nRealWidth, 768);
    EXPECT_EQ(ctx->m_nRealHeight, 1024);

    // Turning the rotation back unswaps only the real size; the virtual size stays portrait until
    // SetOrientation(1).
    camera->SetRotation(1);
    EXPECT_EQ(ctx->m_nRealWidth, 1024);
    EXPECT_EQ(ctx->m_nVirtualWidth, 768);
    camera->SetOrientation(1);
    EXPECT_EQ(ctx->m_nVirtualWidth, 1024);
    EXPECT_EQ(ctx->m_nVirtualHeight, 768);
    EXPECT_EQ(ctx->m_nRealWidth, 1024);
    EXPECT_EQ(camera->m_bSwapped, 0);
    EXPECT_EQ(camera->m_bSwappedVirtual, 0);
}

TEST_F(CameraTest, ZeroHeightNeverDividesByZero) {
    camera->SetPerspective();
    // With a zero height the camera keeps the last ratio rather than dividing. With no earlier
    // ratio and a zero width as well, it falls back to 1.0. The projection stays finite in both
    // cases.
    ctx->m_nVirtualHeight = 0;
    EXPECT_EQ(camera->SetPerspective(), ERR_OK);
    EXPECT_EQ(ctx->m_fAspectRatio, 1.3333334f);  // the last usable ratio
    for (f32 v : ctx->m_matProjection) EXPECT_TRUE(std::isfinite(v));

    ctx->m_fAspectRatio = 0.0f;
    ctx->m_nVirtualWidth = 0;
    EXPECT_EQ(camera->SetPerspective(), ERR_OK);
    EXPECT_EQ(ctx->m_fAspectRatio, 1.0f);
    for (f32 v : ctx->m_matProjection) EXPECT_TRUE(std::isfinite(v));
}

TEST_F(CameraTest, ResetViewInvertsTheCameraMatrix) {
    // m_matCamera is a Y rotation plus a translation. m_matView times it must give identity within
    // 1e-5; i % 5 == 0 selects the diagonal 0, 5, 10 and 15. m_matView is filled with 7 first, and
    // pass 1 shows that ResetMatrices performs the same inversion.
    math.MatrixIdentity(ctx->m_matCamera);
    math.MatrixRotateY(ctx->m_matCamera, 0.5f);
    math.MatrixSetTranslationXYZ(ctx->m_matCamera, 10.0f, -20.0f, 30.0f);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        for (f32& v : ctx->m_matView) v = 7.0f;
        EXPECT_EQ(pass == 0 ? camera->ResetView() : camera->ResetMatrices(), ERR_OK);
        f32 product[16];
        math.MatrixMultiply(product, ctx->m_matView, ctx->m_matCamera);
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(product[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-5) << i;
    }
}

TEST_F(CameraTest, ResetViewportUsesTheRealSize) {
    // The viewport follows the real size, not the virtual one, so 1536x1152 reaches SetViewport
    // unchanged.
    ctx->m_nRealWidth = 1536;
    ctx->m_nRealHeight = 1152;
    EXPECT_EQ(camera->ResetViewport(), ERR_OK);
    EXPECT_EQ(g_Mock.calls, std::vector<std::string>{"camera.SetViewport(0,0,1536,1152)"});
}

TEST_F(CameraTest, WithoutMathServiceNothingIsComputed) {
    // Without m_pMath the matrix operations fail, yet SetRotation still returns the angle for
    // orientation 4.
    ctx->m_pMath = nullptr;
    EXPECT_EQ(camera->SetPerspective(), ERR_FAIL);
    EXPECT_EQ(camera->ResetView(), ERR_FAIL);
    EXPECT_EQ(camera->SetRotation(4), 1.5707964f);
}

}  // namespace
