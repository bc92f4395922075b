#pragma once
// Drawing tests: the renderer loaded on a window, installed in a world so
// that its resources find their engine, with a projection and an orthographic
// matrix of known pixels, and helpers to fill quads and compare colours.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "GLTestKit.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/3DObjectIndex.h"
#include "Vask3D/3DWorld.h"

namespace glkit {

// Within a few steps per channel of what was asked for.
inline ::testing::AssertionResult NearColour(u32 actual, u32 expected, int tolerance = 6) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        const int e = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - e) > tolerance) {
            char text[64];
            std::snprintf(text, sizeof(text), "0x%08X is not near 0x%08X", actual, expected);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

// The pixel at a design position (top-left origin), as the window shows it.
inline u32 PixelAt(int x, int y) { return ReadPixel(x, kHeight - 1 - y); }

class GLDrawTest : public GLWindowTest {
protected:
    void SetUp() override {
        GLWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ctx->m_pWorld = &world_;
        world_.m_p3DEngine = engine;
        // Pixels of the design screen, top-left origin, as OpenGL's column-major matrix.
        for (f32& v : ctx->m_matOrtho) v = 0.0f;
        ctx->m_matOrtho[0] = 2.0f / kWidth;
        ctx->m_matOrtho[5] = -2.0f / kHeight;
        ctx->m_matOrtho[10] = -0.001f;
        ctx->m_matOrtho[12] = -1.0f;
        ctx->m_matOrtho[13] = 1.0f;
        ctx->m_matOrtho[15] = 1.0f;
        // 90 degrees up and down, looking along +z.
        math.MatrixPerspectiveLH(ctx->m_matProjection, 1.5707964f,
                                 static_cast<f32>(kWidth) / kHeight, 1.0f, 100.0f);
        ctx->m_bDepthEnable[0] = 1;
        ctx->m_bAlpha[0] = 1;
        window = Loaded();
        ASSERT_EQ(engine->BeginScene(), ERR_OK);
    }

    void TearDown() override {
        DeleteEngine();
        world_.m_p3DEngine = nullptr;
        if (ctx) ctx->m_pWorld = nullptr;
        GLWindowTest::TearDown();
    }

    // A quad as two clockwise triangles of one indexed record: corners
    // top-left, top-right, bottom-right, bottom-left. Screen objects take
    // design pixels (y down); others world positions (y up).
    static void FillQuad(C3DObject* object, const f32 corners[4][3], u32 colour,
                         const f32 uv[4][2] = nullptr, CullMode cull = CULL_NONE, bool unlock = true) {
        ASSERT_EQ(object->Create(1, 4, 6), ERR_OK);
        object->Lock();
        static constexpr f32 kUV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        const f32(*t)[2] = uv ? uv : kUV;
        for (u32 i = 0; i < 4; ++i) {
            object->SetVertex(i, corners[i][0], corners[i][1], corners[i][2], colour, t[i][0],
                              t[i][1], 0.0f, 0.0f, -1.0f, 0);
        }
        const u32 indices[6] = {0, 1, 2, 0, 2, 3};
        for (u32 k = 0; k < 6; ++k) object->SetIndex(k, indices[k]);
        object->SetSubsetRecord(0, 0, 4, 0, 6, 2, PRIMITIVE_TRIANGLE_LIST, cull, -1);
        if (unlock) {
            ASSERT_EQ(object->Unlock(1), ERR_OK);
        }
    }

    // A screen quad over the design rectangle.
    static void ScreenQuad(C3DObject* object, f32 x0, f32 y0, f32 x1, f32 y1, u32 colour,
                           const f32 uv[4][2] = nullptr, CullMode cull = CULL_NONE) {
        const f32 c[4][3] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
        FillQuad(object, c, colour, uv, cull);
    }

    // A world quad facing the camera at depth z.
    static void WorldQuad(C3DObject* object, f32 x0, f32 y0, f32 x1, f32 y1, f32 z, u32 colour) {
        const f32 c[4][3] = {{x0, y1, z}, {x1, y1, z}, {x1, y0, z}, {x0, y0, z}};
        FillQuad(object, c, colour);
    }

    // The design pixel where a world point shows.
    static void Project(f32 x, f32 y, f32 z, int* px, int* py) {
        const f32 aspect = static_cast<f32>(kWidth) / kHeight;
        *px = static_cast<int>((1.0f + x / z / aspect) * 0.5f * kWidth);
        *py = static_cast<int>((1.0f - y / z) * 0.5f * kHeight);
    }

    HWND window = nullptr;

private:
    CWorld world_;
};

}  // namespace glkit
