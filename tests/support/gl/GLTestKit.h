/*
 * Sets up OpenGL renderer tests on real hidden windows. GLWindowTest registers a window class
 * under a name unique in the process, allocates a zeroed WorldContext filled as a world would fill
 * it, and creates the renderer on it. A test then calls Loaded to create a window and load the
 * renderer there. TearDown deletes the renderer first, then destroys the windows, drains pending
 * messages, unregisters the class and frees the context. The read-back helpers query whatever
 * OpenGL context is current, so they mean something only after Load.
 */
#pragma once
// Shared by the renderer tests: real hidden windows of a uniquely named
// class, a world context as the world would fill it (without a world), the
// renderer on it, and read-backs of the current OpenGL context.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Vask3D/Math.h"
#include "Vask3D/RegisterModules.h"
#include "Vask3D_GL/3DEngineGL.h"
#include "VaskUtils/Memory.h"
#include "platform/Window.h"

namespace glkit {

constexpr u16 kWidth = 64;
constexpr u16 kHeight = 48;

// Tests are skipped when neither variable is set, since no window could be made.
inline bool HasDisplay() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }

inline std::u16string UniqueClassName() {
    // The counter is shared by every test in the process, so each SetUp registers a new class, for
    // example kestrune-gl-4242-1 and then kestrune-gl-4242-2. The ASCII string is widened to
    // UTF-16 one byte per character.
    static int counter = 0;
    const std::string s = "kestrune-gl-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    return std::u16string(s.begin(), s.end());
}

// The colour of one pixel of the read buffer as 0xAARRGGBB.
inline u32 ReadPixel(int x, int y) {
    u32 pixel = 0;
    // GL_BGRA with GL_UNSIGNED_INT_8_8_8_8_REV packs one pixel into a u32 as 0xAARRGGBB. Here y
    // counts up from the bottom row, as OpenGL window coordinates do.
    glReadPixels(x, y, 1, 1, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &pixel);
    return pixel;
}

inline f32 ReadDepth(int x, int y) {
    f32 depth = -1.0f;
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    return depth;
}

inline u32 ReadStencil(int x, int y) {
    u8 stencil = 0xEE;
    glReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
    return stencil;
}

inline GLint GetInt(GLenum name) {
    GLint v = -1;
    glGetIntegerv(name, &v);
    return v;
}

inline std::vector<f32> GetFloats(GLenum name, int count) {
    // The vector always holds 16 entries because some queries, such as a matrix, write up to 16
    // values. It is then cut down to count.
    std::vector<f32> v(16, -99.0f);
    glGetFloatv(name, v.data());
    v.resize(count);
    return v;
}

inline std::vector<f32> Matrix(const f32* m) { return std::vector<f32>(m, m + 16); }

// A zeroed world context as the world's constructor and Load leave it, at
// the test window's size.
inline void FillTestContext(WorldContext* ctx, CMath* math) {
    ctx->m_nPathPrefixLength = -1;
    ctx->m_vScale[0] = ctx->m_vScale[1] = ctx->m_vScale[2] = 1.0f;
    ctx->m_pMath = math;
    math->MatrixIdentity(ctx->m_matProjection);
    math->MatrixIdentity(ctx->m_matOrtho);
    math->MatrixIdentity(ctx->m_matCamera);
    math->MatrixIdentity(ctx->m_matView);
    ctx->m_nVirtualWidth = kWidth;
    ctx->m_nVirtualHeight = kHeight;
    ctx->m_nRealWidth = kWidth;
    ctx->m_nRealHeight = kHeight;
    ctx->m_nColorDepth = 32;
    ctx->m_nOrientation = 1;
    ctx->m_nClearColor = 0xFF183848;
}

class GLWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HasDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        className_ = UniqueClassName();
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = className_.c_str();
        ASSERT_NE(RegisterClassW(&wc), 0);

        // MemCalloc zeroes the context, so every field that FillTestContext does not set starts at
        // zero.
        ctx = static_cast<WorldContext*>(MemCalloc(1, sizeof(WorldContext)));
        ASSERT_NE(ctx, nullptr);
        FillTestContext(ctx, &math);
        ctx->m_aModules[MODULE_3D].m_pDescriptor = &RendererDescriptors[4];
        ctx->m_aLights[0] = LightRecord{1, 1, 1, {-5000.0f, 0.0f, -2000.0f}, {}, 1.0f, 0.6f, 0.3f,
                                        1.0f, 12.0f, 1.0f};
        ctx->m_aLights[1] = LightRecord{0, 0, 1, {-10000.0f, 8000.0f, -10000.0f}, {}, 1.0f, 0.6f,
                                        0.3f, 1.0f, 1.0f, 1.0f};
        ctx->m_Fog = FogRecord{1, 1, 0xFFD4DDEE, 1000.0f, 2000.0f, 1.0f, 1, 0};

        engine = NewEngine();
        ASSERT_NE(engine, nullptr);
    }

    void TearDown() override {
        // The renderer is unloaded and deleted while its windows still exist.
        DeleteEngine();
        for (HWND w : windows_) DestroyWindow(w);
        MSG msg;
        // At most 1000 pending messages are removed, so a steady stream of new messages cannot
        // keep TearDown looping.
        for (int i = 0; i < 1000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        }
        // className_ is still empty when SetUp skipped before registering a class.
        if (!className_.empty()) UnregisterClassW(className_.c_str(), nullptr);
        MemFree(ctx);
    }

    C3DEngineGL* NewEngine() { return static_cast<C3DEngineGL*>(CreateEngineGL(ctx)); }

    void DeleteEngine() {
        if (!engine) return;
        engine->Unload();
        delete engine;
        engine = nullptr;
    }

    HWND NewWindow(int width = kWidth, int height = kHeight) {
        const HWND w = CreateWindowExW(0, className_.c_str(), u"gl test", 0x06CA0000, 20, 20, width,
                                       height, nullptr, nullptr, nullptr, nullptr);
        EXPECT_NE(w, nullptr);
        if (w) windows_.push_back(w);
        return w;
    }

    // A window and the renderer loaded on it.
    HWND Loaded() {
        const HWND w = NewWindow();
        // If Load fails, the context's last error is printed in hex. The window is returned either
        // way.
        EXPECT_EQ(engine->Load(w), ERR_OK) << "last error " << std::hex << ctx->m_nLastError;
        return w;
    }

    CMath math;
    WorldContext* ctx = nullptr;
    C3DEngineGL* engine = nullptr;

private:
    std::u16string className_;
    std::vector<HWND> windows_;
};

}  // namespace glkit
