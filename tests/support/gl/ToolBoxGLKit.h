#pragma once
// The toolbox drawn by a real renderer, OpenGL or Direct3D 8 (which draws
// with OpenGL too): a hidden window of its own class, a managed world (the
// toolbox's probe world unless a test names its own) with the renderer as its
// 3D engine, and a virtual screen twice the window's size on both axes.
// Pixels are read from the window's own back buffer after drawing, before
// anything is presented.
#include <unistd.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "GLDrawKit.h"
#include "ToolBoxTestKit.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/3DTexture.h"
#include "Vask3D_DX81/3DEngineDX81.h"
#include "Vask3D_GL/3DTextureGL.h"

namespace toolboxgl {

constexpr u16 kRealWidth = 160;
constexpr u16 kRealHeight = 120;
constexpr u16 kVirtualWidth = 320;
constexpr u16 kVirtualHeight = 240;
constexpr u32 kClear = 0xFF183848u;
// The toolbox's own texture flags: alpha, no mipmaps.
constexpr u32 kToolBoxTextureFlags = 0x52;

using glkit::NearColour;

enum class Renderer { OpenGL, Direct3D8 };

inline const char* RendererName(Renderer r) { return r == Renderer::OpenGL ? "OpenGL" : "Direct3D8"; }
inline void PrintTo(Renderer r, std::ostream* os) { *os << RendererName(r); }

// What blending over `under` with alpha a/255 gives, as an opaque colour.
inline u32 Mix(u32 over, u32 under, u32 alpha) {
    const f32 a = static_cast<f32>(alpha) / 255.0f;
    u32 out = 0xFF000000u;
    for (int s = 0; s < 24; s += 8) {
        const f32 c = static_cast<f32>((over >> s) & 0xFF) * a + static_cast<f32>((under >> s) & 0xFF) * (1 - a);
        out |= static_cast<u32>(c + 0.5f) << s;
    }
    return out;
}

// Each channel of a colour scaled by a tint channel, as texture modulation gives.
inline u32 Tinted(u32 colour, u32 tint) {
    u32 out = 0xFF000000u;
    for (int s = 0; s < 24; s += 8) {
        const u32 c = ((colour >> s) & 0xFF) * ((tint >> s) & 0xFF) / 255;
        out |= c << s;
    }
    return out;
}

// One pixel to check: the window pixel (top-left origin) and the colour it must show.
struct Spot {
    const char* label;
    int x, y;
    u32 colour;
};

// A fixture sets `renderer` in its constructor to draw with Direct3D 8.
template <class World>
class ScreenPixelTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!glkit::HasDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        static int counter = 0;
        const std::string name =
            "kestrune-toolbox-gl-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
        className_.assign(name.begin(), name.end());
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = className_.c_str();
        ASSERT_NE(RegisterClassW(&wc), 0);

        glkit::FillTestContext(ctx, &math);
        ctx->m_nVirtualWidth = kVirtualWidth;
        ctx->m_nVirtualHeight = kVirtualHeight;
        ctx->m_nRealWidth = kRealWidth;
        ctx->m_nRealHeight = kRealHeight;
        ctx->m_vScale[0] = static_cast<f32>(kRealWidth) / kVirtualWidth;
        ctx->m_vScale[1] = static_cast<f32>(kRealHeight) / kVirtualHeight;
        ctx->m_nClearColor = kClear;
        ctx->m_bAlpha[0] = 1;
        // The Direct3D renderer reads the same matrices as its row-vector transforms.
        math.MatrixIdentity(ctx->m_matScreenView);
        const bool gl = renderer == Renderer::OpenGL;
        ctx->m_aModules[MODULE_3D].m_pDescriptor = &RendererDescriptors[gl ? 4 : 2];
        // Virtual pixels, top-left origin, over the whole window (OpenGL's column-major order).
        for (f32& v : ctx->m_matOrtho) v = 0.0f;
        ctx->m_matOrtho[0] = 2.0f / kVirtualWidth;
        ctx->m_matOrtho[5] = -2.0f / kVirtualHeight;
        ctx->m_matOrtho[10] = -0.001f;
        ctx->m_matOrtho[12] = -1.0f;
        ctx->m_matOrtho[13] = 1.0f;
        ctx->m_matOrtho[15] = 1.0f;

        engine = gl ? CreateEngineGL(ctx) : CreateEngineDX81(ctx);
        ASSERT_NE(engine, nullptr);
        world.m_p3DEngine = engine;  // the world's Unload deletes it
        window_ = CreateWindowExW(0, className_.c_str(), u"toolbox gl test", 0x06CA0000, 20, 20, kRealWidth,
                                  kRealHeight, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        ASSERT_EQ(engine->Load(window_), ERR_OK) << "last error " << std::hex << ctx->m_nLastError;
        ASSERT_EQ(engine->BeginScene(), ERR_OK);
    }

    void TearDown() override {
        world.Unload();
        engine = nullptr;
        if (window_) DestroyWindow(window_);
        MSG msg;
        for (int i = 0; i < 1000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        }
        if (!className_.empty()) UnregisterClassW(className_.c_str(), nullptr);
    }

    // A texture of one colour (0xAARRGGBB), made as the toolbox makes its own.
    C3DTexture* Solid(u32 argb, u16 width = 2, u16 height = 2) {
        std::vector<u8> texels;
        for (u32 i = 0; i < static_cast<u32>(width) * height; ++i) {
            texels.insert(texels.end(), {static_cast<u8>(argb >> 16), static_cast<u8>(argb >> 8),
                                         static_cast<u8>(argb), static_cast<u8>(argb >> 24)});
        }
        C3DTexture* t = engine->CreateTexture(CREATE_ONE_LEVEL, kToolBoxTextureFlags);
        EXPECT_NE(t, nullptr);
        if (t) {
            EXPECT_EQ(t->CreateFromRaw(width, height, 32, texels.data(), nullptr), ERR_OK);
        }
        return t;
    }

    // Fills a virtual rectangle with an opaque colour, as any screen drawing would.
    void FillRect(f32 x0, f32 y0, f32 x1, f32 y1, u32 colour) {
        C3DObject* o = engine->CreateObject(OBJECT_SCREEN | OBJECT_DYNAMIC, RENDER_STATE_BLOCK);
        ASSERT_NE(o, nullptr);
        ASSERT_EQ(o->Create(1, 4, 4), ERR_OK);
        o->Lock();
        o->SetVertex(0, x0, y0, 0, colour, 0, 0, 0, 0, 0, 0);
        o->SetVertex(1, x1, y0, 0, colour, 0, 0, 0, 0, 0, 0);
        o->SetVertex(2, x0, y1, 0, colour, 0, 0, 0, 0, 0, 0);
        o->SetVertex(3, x1, y1, 0, colour, 0, 0, 0, 0, 0, 0);
        o->SetSubsetRecord(0, 0, 4, 0, 4, 2, PRIMITIVE_TRIANGLE_STRIP, CULL_NONE, -1);
        o->FillIndexRange(0, 4);
        o->Unlock(1);
        o->Render();
        engine->DestroyObject(o);
    }

    // The window pixel (top-left origin) as 0xAARRGGBB, alpha forced opaque.
    static u32 Pixel(int x, int y) { return glkit::ReadPixel(x, kRealHeight - 1 - y) | 0xFF000000u; }
    // The window pixel that shows a virtual point.
    static u32 VirtualPixel(f32 x, f32 y) {
        return Pixel(static_cast<int>(std::floor(x * kRealWidth / kVirtualWidth)),
                     static_cast<int>(std::floor(y * kRealHeight / kVirtualHeight)));
    }

    static void ExpectSpots(const std::vector<Spot>& spots, int tolerance = 6) {
        for (const Spot& s : spots) {
            EXPECT_TRUE(NearColour(Pixel(s.x, s.y), s.colour, tolerance))
                << s.label << " at (" << s.x << ", " << s.y << ")";
        }
    }

    Renderer renderer = Renderer::OpenGL;
    CMath math;
    World world;
    WorldContext* ctx = world.m_pContext;
    C3DEngine* engine = nullptr;

private:
    std::u16string className_;
    HWND window_ = nullptr;
};

using ToolBoxGLTest = ScreenPixelTest<toolboxtest::CProbeWorld>;

}  // namespace toolboxgl
