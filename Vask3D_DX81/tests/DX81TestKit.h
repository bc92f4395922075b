/*
 * Sets up a gtest fixture that registers a fresh window class for each test, fills a zeroed world
 * context through the shared GL kit, and creates the Direct3D 8.1 engine on that context. Tests
 * then make windows with NewWindow and load the engine with Loaded or LoadDevice. TearDown unloads
 * and deletes the engine before destroying its windows, drains pending messages, unregisters the
 * class and frees the context. The test hooks are reset at both ends, so no test inherits another
 * test's hooks.
 */
#pragma once
// The Direct3D renderer's tests: hidden windows, a world context as the
// world would fill it, the renderer on it, and read-backs of its picture.
#include <gtest/gtest.h>

#include "GLTestKit.h"
#include "Vask3D_DX81/3DEngineDX81.h"

namespace dx81kit {

using glkit::kHeight;
using glkit::kWidth;

class DX81WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes before the display check, so a skipped test also leaves the hooks clean.
        g_D3D8TestHooks = D3D8TestHooks{};
        if (!glkit::HasDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        className_ = glkit::UniqueClassName();
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = className_.c_str();
        ASSERT_NE(RegisterClassW(&wc), 0);
        // MemCalloc zeroes the context, so any field that FillTestContext and the lines below
        // leave alone starts at zero.
        ctx = static_cast<WorldContext*>(MemCalloc(1, sizeof(WorldContext)));
        ASSERT_NE(ctx, nullptr);
        glkit::FillTestContext(ctx, &math);
        math.MatrixIdentity(ctx->m_matScreenView);
        ctx->m_fViewNear = 1.0f;
        ctx->m_fViewFar = 20000.0f;
        ctx->m_aModules[MODULE_3D].m_pDescriptor = &RendererDescriptors[2];
        ctx->m_aLights[0] = LightRecord{1, 1, 0, {0.0f, 10.0f, 0.0f}, {}, 1.0f, 0.6f, 0.3f, 1.0f, 12.0f, 1.0f};
        ctx->m_aLights[1] = LightRecord{1, 1, 1, {5.0f, 8.0f, -10.0f}, {9, 9, 9}, 1.0f, 0.6f, 0.3f, 1.0f, 1.0f, 1.0f};
        ctx->m_Fog = FogRecord{1, 1, 0xFFD4DDEE, 1000.0f, 2000.0f, 1.0f, 1, 0};
        engine = static_cast<C3DEngineDX81*>(CreateEngineDX81(ctx));
        ASSERT_NE(engine, nullptr);
    }

    void TearDown() override {
        // The engine is null when SetUp skipped or failed before creating it.
        if (engine) {
            engine->Unload();
            delete engine;
        }
        engine = nullptr;
        for (HWND w : windows_) DestroyWindow(w);
        MSG msg;
        // Draining stops after 1000 messages, so teardown cannot hang on a queue that keeps
        // refilling.
        for (int i = 0; i < 1000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        }
        if (!className_.empty()) UnregisterClassW(className_.c_str(), nullptr);
        MemFree(ctx);
        g_D3D8TestHooks = D3D8TestHooks{};
    }

    // Each window created is recorded for TearDown to destroy; on failure the test is marked
    // failed and null is returned.
    HWND NewWindow(int width = kWidth, int height = kHeight) {
        const HWND w = CreateWindowExW(0, className_.c_str(), u"dx81 test", 0x06CA0000, 20, 20, width, height,
                                       nullptr, nullptr, nullptr, nullptr);
        EXPECT_NE(w, nullptr);
        if (w) windows_.push_back(w);
        return w;
    }

    HWND Loaded() {
        const HWND w = NewWindow();
        // On failure the context's last error code is printed in hex.
        EXPECT_EQ(engine->Load(w), ERR_OK) << "last error " << std::hex << ctx->m_nLastError;
        return w;
    }

    IDirect3DDevice8* Device() { return engine->m_Device.m_pDevice; }

    // The renderer loaded on a new window, for fixtures that need nothing else first.
    void LoadDevice() {
        Loaded();
        ASSERT_NE(Device(), nullptr);
    }

    CMath math;
    WorldContext* ctx = nullptr;
    C3DEngineDX81* engine = nullptr;

private:
    std::u16string className_;
    std::vector<HWND> windows_;
};

}  // namespace dx81kit
