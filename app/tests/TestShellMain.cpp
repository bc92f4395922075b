// kestrune-testshell: the shell with a small renderer module (id 2) that
// only counts frames and reports them, so that the start-up, the loop and the
// shut-down can be watched from another process. Its game folder is the
// working folder, named through the configuration. Environment:
//   KESTRUNE_TEST_LOG=path             report lines go there (default stdout)
//   KESTRUNE_TEST_WORLD_PARAMS=path    plain parameter text instead of the world block
//   KESTRUNE_TEST_GAME_PARAMS=path     plain parameter text instead of the game block
//   KESTRUNE_TEST_POST_CLOSE_AFTER=N   post WM_CLOSE to the window after frame N
//   KESTRUNE_TEST_CLOSE_BOX_AFTER=N    press the close box after frame N
//   KESTRUNE_TEST_HIDE_AFTER=N         hide the window after frame N
//   KESTRUNE_TEST_ALT_ENTER_AFTER=N    press Alt+Enter after frame N
//   KESTRUNE_TEST_RENDERER_LOAD=fail   the renderer finds no device
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <fstream>
#include <sstream>
#include <string>

#include "EmbeddedParams.h"
#include "Shell.h"
#include "MemoryRenderer.h"
#include "Vask3D/3DEngine.h"
#include "Vask3D/RegisterModules.h"
#include "VaskUtils/UtilsString.h"
#include "platform/Keys.h"
#include "platform/SdlWindow.h"
#include "platform/Window.h"

// SDL's video start-up leaves a libdbus buffer that nobody frees.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

namespace {

long EnvNumber(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtol(v, nullptr, 10) : 0;
}

bool EnvIs(const char* name, const char* value) {
    const char* v = std::getenv(name);
    return v && std::strcmp(v, value) == 0;
}

void Report(const std::string& line) {
    static std::FILE* out = [] {
        const char* path = std::getenv("KESTRUNE_TEST_LOG");
        std::FILE* f = path && *path ? std::fopen(path, "a") : nullptr;
        return f ? f : stdout;
    }();
    std::fprintf(out, "%s\n", line.c_str());
    std::fflush(out);
}

long long NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Objects and textures live in memory, so that the game's font loads.
class CTestRenderer : public memrender::CMemoryEngine {
public:
    using CMemoryEngine::CMemoryEngine;
    ~CTestRenderer() override { Report("destroy"); }

    Result Load(HWND) override {
        if (EnvIs("KESTRUNE_TEST_RENDERER_LOAD", "fail")) {
            StringCopy(m_pContext->m_szLastError, u"Test renderer: no device");
            m_pContext->m_nLastError = ERR_NODEVICE;
            return ERR_NODEVICE;
        }
        Report("load fullscreen=" + std::to_string(m_pContext->m_bFullScreen) +
               " real=" + std::to_string(m_pContext->m_nRealWidth) + "x" +
               std::to_string(m_pContext->m_nRealHeight));
        return ERR_OK;
    }
    Result Unload() override {
        Report("unload frames=" + std::to_string(m_nFrames));
        return C3DEngine::Unload();
    }
    Result EndScene() override {
        ++m_nFrames;
        const WorldContext* ctx = m_pContext;
        if (m_nFrames == 1) {
            ReportWindow();
            m_hFirstWindow = ctx->m_hWnd;
        }
        if (ctx->m_hWnd != m_hFirstWindow && !m_bWindowChanged) {
            m_bWindowChanged = true;
            Report("window changed fullscreen=" + std::to_string(ctx->m_bFullScreen));
        }
        Report("frame " + std::to_string(m_nFrames) + " t=" + std::to_string(NowMs()));
        if (ctx->m_bHasFocus != m_nLastFocus) {
            m_nLastFocus = ctx->m_bHasFocus;
            Report("focus " + std::to_string(m_nLastFocus));
        }
        if (m_nFrames == EnvNumber("KESTRUNE_TEST_POST_CLOSE_AFTER")) {
            PostMessageW(ctx->m_hWnd, WM_CLOSE, 0, 0);
        }
        if (m_nFrames == EnvNumber("KESTRUNE_TEST_CLOSE_BOX_AFTER")) PressCloseBox();
        if (m_nFrames == EnvNumber("KESTRUNE_TEST_ALT_ENTER_AFTER")) {
            PostMessageW(ctx->m_hWnd, WM_SYSKEYDOWN, VK_RETURN, (1 << 29) | 1);
            PostMessageW(ctx->m_hWnd, WM_SYSKEYUP, VK_RETURN, (3u << 30) | (1 << 29) | 1);
        }
        ReportVisibility();
        if (m_nFrames == EnvNumber("KESTRUNE_TEST_HIDE_AFTER")) {
            ShowWindow(ctx->m_hWnd, SW_HIDE);
            Report("hidden");
            ReportVisibility();
        }
        return ERR_OK;
    }


private:
    void ReportWindow() {
        SDL_Window* sdl = GetSDLWindow(m_pContext->m_hWnd);
        if (!sdl) return;
        int w = 0, h = 0;
        SDL_GetWindowSize(sdl, &w, &h);
        Report("window " + std::to_string(w) + "x" + std::to_string(h) + " title=" + SDL_GetWindowTitle(sdl));
    }
    // A hidden window shows again only when something asks for it.
    void ReportVisibility() {
        SDL_Window* sdl = GetSDLWindow(m_pContext->m_hWnd);
        const int visible = sdl && (SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN) ? 1 : 0;
        if (visible == m_nLastVisible) return;
        m_nLastVisible = visible;
        Report("visible " + std::to_string(visible));
    }
    // As the window manager does when the close box is pressed.
    void PressCloseBox() {
        SDL_Window* sdl = GetSDLWindow(m_pContext->m_hWnd);
        if (!sdl) return;
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        e.window.windowID = SDL_GetWindowID(sdl);
        SDL_PushEvent(&e);
    }

    long m_nFrames = 0;
    HWND m_hFirstWindow = nullptr;
    bool m_bWindowChanged = false;
    u8 m_nLastFocus = 0xFF;
    int m_nLastVisible = -1;
};

CModule* CreateTestRenderer(WorldContext* context) { return new (std::nothrow) CTestRenderer(context); }

void RegisterTestModules(CWorld* world) {
    ModuleEntry* entry = RegisterModule(MODULE_3D, world->m_pContext);
    if (!entry) return;
    entry->m_pDescriptor = &RendererDescriptors[SHELL_RENDERER_ID];  // rows are ordered by id
    entry->m_pfnCreate = &CreateTestRenderer;
    entry->m_pfnDestroy = &DestroyModule;
}

// A whole file, or the fallback block when the variable is not set.
ParamBlock LoadBlock(const char* variable, std::string& storage, ParamBlock fallback) {
    const char* path = std::getenv(variable);
    if (!path || !*path) return fallback;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    storage = text.str();
    return {storage.data(), static_cast<u32>(storage.size())};
}

}  // namespace

int main(int argc, char** argv) {
    std::string worldText, gameText;
    ShellConfig config;
    config.m_WorldBlock = LoadBlock("KESTRUNE_TEST_WORLD_PARAMS", worldText,
                                    {g_WorldParamsBlock, g_WorldParamsBlock_Size});
    config.m_GameBlock = LoadBlock("KESTRUNE_TEST_GAME_PARAMS", gameText,
                                   {g_GameParamsBlock, g_GameParamsBlock_Size});
    config.m_pfnRegisterModules = &RegisterTestModules;
    const std::u16string gameFolder = FromUtf8(std::filesystem::current_path().string());
    config.m_szGameFolder = gameFolder.c_str();
    const std::u16string commandLine = JoinCommandLine(argc, argv);
    const int result = RunShell(commandLine.c_str(), config);
    Report("exit " + std::to_string(result));
    return result;
}
