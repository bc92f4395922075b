#pragma once
// Shared by the toolbox and game tests: a renderer stand-in that records the
// display calls, a managed world that records the game's mouse operations,
// and the message helpers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Vask3D/3DCamera.h"
#include "MemoryRenderer.h"
#include "StreamBytes.h"
#include "TestSupport.h"
#include "Vask3D/3DEngine.h"
#include "Vask3D/RegisterModules.h"
#include "Vask3D_ToolBox/Font.h"
#include "Vask3D_ToolBox/ManagedWorld.h"
#include "Vask3D_ToolBox/StringsRaw.h"
#include "VaskUtils/Bytes.h"
#include "platform/Window.h"

namespace toolboxtest {

// Message boxes must never wait for a click in a test.
inline const bool g_NonInteractive = [] {
    setenv("KESTRUNE_NONINTERACTIVE", "1", 1);
    return true;
}();

inline bool HasDisplay() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }

class CRecordingRenderer : public memrender::CMemoryEngine {
public:
    explicit CRecordingRenderer(WorldContext* context) : memrender::CMemoryEngine(context) {}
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

using vasktest::LE32;
inline std::string LEF32(f32 v) { return vasktest::F32(v); }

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

// String table files (the layout CStringsRaw reads), from their fields as
// given, damaged or not.
inline std::string Bytes16(const std::u16string& s) {
    std::string b;
    for (char16_t c : s) {
        b += char(c & 0xFF);
        b += char(c >> 8);
    }
    return b;
}

inline std::string RawTable(u8 charWidth, u32 charCount, u8 indexWidth, const std::u16string& chars,
                     const std::vector<u32>& offsets, i64 count = -1) {
    std::string b;
    b += char(charWidth);
    b += LE32(charCount);
    b += char(indexWidth);
    b += LE32(count < 0 ? u32(offsets.size()) : u32(count));
    b += Bytes16(chars);
    for (u32 o : offsets) b += LE32(o).substr(0, indexWidth);
    return b;
}

// A well-formed table of the strings with index width w.
inline std::string Table(const std::vector<std::u16string>& strings, u8 w = 2) {
    std::u16string chars;
    std::vector<u32> offsets;
    for (const auto& s : strings) {
        offsets.push_back(u32(chars.size()));
        chars += s;
        chars += char16_t(0);
    }
    return RawTable(2, u32(chars.size()), w, chars, offsets);
}

// The strings of a table file as CStringsRaw reads them; {"(refused)"} when
// it refuses the file.
inline std::vector<std::u16string> ReadTable(const std::filesystem::path& p) {
    std::string bytes = vasktest::ReadFileBytes(p);
    CStream_Static stream(STREAM_READ, bytes.data(), u32(bytes.size()));
    CStringsRaw table(nullptr);
    std::vector<std::u16string> strings;
    if (Failed(stream.Open()) || Failed(table.LoadFromStream(&stream))) return {u"(refused)"};
    for (u32 i = 0; i < table.m_nCount; ++i) strings.push_back(table.Get(i));
    return strings;
}

// The symbol table of a charset font whose page 0 is Latin-1: each of the
// 256 characters is its own code.
inline std::string Latin1SymbolTable() {
    std::u16string chars;
    for (u32 c = 0; c < 256; ++c) chars += char16_t(c);
    return RawTable(2, u32(chars.size()), 2, chars, {}, 0);
}

// Sets LANG for the test (LC_ALL and LC_MESSAGES cleared) and restores all three.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* lang) {
        for (int i = 0; i < 3; ++i) {
            const char* v = std::getenv(kNames[i]);
            m_bSet[i] = v != nullptr;
            if (v) m_aSaved[i] = v;
        }
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        setenv("LANG", lang, 1);
    }
    ~ScopedLocale() {
        for (int i = 0; i < 3; ++i) {
            if (m_bSet[i]) setenv(kNames[i], m_aSaved[i].c_str(), 1);
            else unsetenv(kNames[i]);
        }
    }

private:
    static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    bool m_bSet[3] = {};
    std::string m_aSaved[3];
};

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

// The characters an indexed text draws, after checking that each code but a
// line feed has a glyph in the font.
inline std::u16string Drawn(CVaskFontEx& font, std::u16string text) {
    for (char16_t code : text) {
        if (code != u'\n') {
            EXPECT_GT(font.GlyphWidth(code, 24.0f), 0.0f) << "code " << u32(code);
        }
    }
    font.IndicesToText(text.data());
    return text;
}

}  // namespace toolboxtest
