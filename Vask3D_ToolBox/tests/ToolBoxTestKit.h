#pragma once
// Shared by the toolbox and game tests: a renderer stand-in that records the
// display calls, a managed world that records the game's mouse operations,
// and the message helpers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Vask3D/3DCamera.h"
#include "NullEngine.h"
#include "Vask3D/3DEngine.h"
#include "Vask3D/RegisterModules.h"
#include "Vask3D_ToolBox/ManagedWorld.h"
#include "VaskUtils/Bytes.h"
#include "platform/Window.h"

namespace toolboxtest {

// Message boxes must never wait for a click in a test.
inline const bool g_NonInteractive = [] {
    setenv("KESTRUNE_NONINTERACTIVE", "1", 1);
    return true;
}();

inline bool HasDisplay() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }

class CRecordingRenderer : public CNullEngine {
public:
    explicit CRecordingRenderer(WorldContext* context) : CNullEngine(context) {}
    ~CRecordingRenderer() override { delete m_pCamera; }

    Result CloseDisplay(u32 reason) override {
        calls.push_back("CloseDisplay(" + std::to_string(reason) + ")");
        return failCloseDisplay ? ERR_FAIL : ERR_OK;
    }
    Result SetDisplayMode(HWND window, u16 width, u16 height, u8 fullScreen, u8 colorDepth,
                          u32 reason) override {
        calls.push_back("SetDisplayMode(" + std::to_string(width) + "," + std::to_string(height) + "," +
                        std::to_string(fullScreen) + "," + std::to_string(reason) + ")");
        if (failSetDisplayMode) return ERR_FAIL;
        return C3DEngine::SetDisplayMode(window, width, height, fullScreen, colorDepth, reason);
    }

    std::vector<std::string> calls;
    bool failCloseDisplay = false;
    bool failSetDisplayMode = false;
};

inline CModule* CreateRecordingRenderer(WorldContext* context) { return new CRecordingRenderer(context); }

// Selects and creates a recording renderer without a window; the world's
// Unload deletes it.
inline CRecordingRenderer* InstallRenderer(CWorld& world, u32 descriptorRow = 2) {
    WorldContext* ctx = world.m_pContext;
    ctx->m_aModules[MODULE_3D] = {&RendererDescriptors[descriptorRow], &CreateRecordingRenderer, nullptr};
    auto* renderer = new CRecordingRenderer(ctx);
    world.m_p3DEngine = renderer;
    return renderer;
}

// Registers a recording renderer (id 2) for Load to install.
inline void RegisterRecordingRenderer(WorldContext* ctx) {
    ModuleEntry* entry = RegisterModule(MODULE_3D, ctx);
    ASSERT_NE(entry, nullptr);
    *entry = {&RendererDescriptors[2], &CreateRecordingRenderer, nullptr};
    ASSERT_EQ(ValidPlatform(2, 2, 0, 1, ctx), ERR_OK);
}

struct MouseCall {
    std::string kind;
    f32 x;
    f32 y;
    u32 button;
};

class CProbeWorld : public CManagedWorld {
public:
    void SetSupportedOrientations(u32) override {}
    Result LoadOptions(const char16_t*, const char16_t*, u32, u32) override { return ERR_FAIL; }
    Result SaveOptions() override { return ERR_FAIL; }
    void OnMouseDown(f32 x, f32 y, u32 b) override { mouse.push_back({"down", x, y, b}); }
    void OnMouseMove(f32 x, f32 y, u32 b) override { mouse.push_back({"move", x, y, b}); }
    void OnMouseCancel() override { mouse.push_back({"cancel", 0, 0, 0}); }
    void OnMouseUp(f32 x, f32 y, u32 b) override { mouse.push_back({"up", x, y, b}); }
    void OnPinch(f32, f32, f32, f32) override { mouse.push_back({"pinch", 0, 0, 0}); }
    void OnMouseWheel(f32 step) override { mouse.push_back({"wheel", step, 0, 0}); }
    Result RecreateWindow(const char16_t* className, const char16_t* title, u8 fullScreen,
                          u8 hasMenu) override {
        if (!realRecreate) {
            recreations.push_back(fullScreen);
            return failRecreate ? ERR_FAIL : ERR_OK;
        }
        return CManagedWorld::RecreateWindow(className, title, fullScreen, hasMenu);
    }

    std::vector<MouseCall> mouse;
    std::vector<u8> recreations;
    bool realRecreate = false;
    bool failRecreate = false;
};

inline std::string LE32(u32 v) {
    char b[4];
    StoreLE32(b, v);
    return std::string(b, 4);
}

inline std::string LEF32(f32 v) {
    u32 bits;
    std::memcpy(&bits, &v, 4);
    return LE32(bits);
}

// A charset font file of two pages: page 0 for the Latin languages (mask
// 0x1, slot 0 shows 'A'), page 1 for Japanese (mask 0x4); every glyph is
// half an atlas of 32 texels, drawn at char size 16.
inline std::string TinyCharsetFile() {
    std::string s = LE32(7) + LE32(2) + LE32(2);
    s += LE32(0x1) + LE32(0) + LE32(1) + std::string("A\0", 2);
    s += LE32(0x4) + LE32(0) + LE32(1) + std::string("\x42\x30", 2);
    for (u32 k = 0; k < 512; ++k) s += LEF32(0.0f) + LEF32(0.0f) + LEF32(0.5f) + LEF32(0.5f);
    for (int p = 0; p < 2; ++p) s += std::string(1, '\x10') + LEF32(32.0f) + LEF32(32.0f);
    return s;
}

// One pack archive entry with its scrambled name.
inline std::string PackEntry(std::string name, const std::string& data) {
    u8 key[4];
    KeyBytes(VASK_SCRAMBLE_KEY, key);
    const u32 length = static_cast<u32>(name.size());
    XorBuffer(name.data(), length, key, 4);
    return LE32(static_cast<u32>(data.size())) + LE32(length) + name + data;
}

// The next new (std::nothrow) of this thread answers null (FailingAllocation.cpp).
void FailNextNothrowAllocation();

inline WorldMessage Msg(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, HWND window = nullptr) {
    return WorldMessage{window, message, wParam, lParam, {0, 0, 0}};
}

inline LPARAM Point(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

// Takes every waiting message, including a pending WM_QUIT; true when one was WM_QUIT.
inline bool DrainQueue() {
    bool quit = false;
    MSG msg;
    for (int i = 0; i < 1000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        if (msg.message == WM_QUIT) quit = true;
    }
    return quit;
}

}  // namespace toolboxtest
