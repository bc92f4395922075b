// game-load-game: the game side of the load benchmark. The real shell over a
// game folder, with the Direct3D 8 renderer and a world that is the game's,
// watched: at the first frame presented in the state where the game's start
// ends, it prints "first-frame NS" (the monotonic clock) and closes the window.
//
//   game-load-game GAME_DIR WORLD_INI [LIST_OUT]
//
// WORLD_INI is the world block's text; frames run unpaced (FRAME_TIMER and
// SLEEP_TIMER 0). Every clock reading of the engine moves a fixed minute, so
// logos and fades pass at once and the time measured is the load's. With
// LIST_OUT, the run also writes "window W H" and the picture, model and sound
// files read by that frame: "file PATH" for a loose file, "entry ARCHIVE
// OFFSET NAME" for an archive's entry.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <new>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "EmbeddedParams.h"
#include "Kestrune/world/KestruneWorld.h"
#include "Shell.h"
#include "Vask3D/RegisterModules.h"
#include "Vask3D_DX81/3DEngineDX81.h"
#include "VaskUtils/Packer.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/UtilsString.h"
#include "platform/Time.h"
#include "platform/Window.h"

namespace {

// Read files, in a stable order: (archive path or empty, base offset, name).
std::set<std::tuple<std::string, u32, std::string>> g_Read;
bool g_bAtRest = false;
bool g_bReported = false;
const char* g_szListPath = nullptr;

bool IsPictureModelOrSound(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = name.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* known : {"png", "jpg", "jpeg", "3dx", "obj", "wav", "ogg"})
        if (ext == known) return true;
    return false;
}

void OnRead(const char16_t* name, const PackerEntry* archive) {
    if (g_bAtRest) return;
    const std::string native = NativePath(name);
    if (!IsPictureModelOrSound(native)) return;
    if (archive) {
        g_Read.emplace(NativePath(archive->m_szPath), archive->m_nBaseOffset, ToUtf8(name));
    } else {
        g_Read.emplace(std::string(), 0, native);
    }
}

// A minute of the engine's clock per reading: a frame ratio of 1800.
bool MinuteCounter(std::int64_t* counter) {
    static std::int64_t now = 0;
    now += 60'000'000'000LL;
    *counter = now;
    return true;
}

long long MonotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void WriteList(WorldContext* ctx) {
    std::ofstream out(g_szListPath);
    out << "window " << ctx->m_nRealWidth << " " << ctx->m_nRealHeight << "\n";
    for (const auto& [archive, offset, name] : g_Read) {
        if (archive.empty()) {
            out << "file " << name << "\n";
        } else {
            out << "entry " << archive << " " << offset << " " << name << "\n";
        }
    }
}

// The game's world. The first frame of the title menu (state 10) ends the start.
class CLoadBenchWorld : public CKestruneWorld {
public:
    Result Update() override {
        // A game without focus freezes; nobody clicks the benchmark's window.
        if (!m_pContext->m_bHasFocus && m_pContext->m_hWnd) {
            SetFocus(m_pContext->m_hWnd);
            m_pContext->m_bHasFocus = 1;
        }
        return CKestruneWorld::Update();
    }
    Result Draw() override {
        const GameState drawn = m_nGameState;
        const Result result = CKestruneWorld::Draw();
        if (drawn == GameState::GAME_STATE_MAIN_MENU) g_bAtRest = true;
        return result;
    }
};

CManagedWorld* CreateBenchWorld() {
    try {
        return new CLoadBenchWorld;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The Direct3D 8 renderer; after the frame that shows the resting state is
// presented, the run reports and ends.
class CBenchEngineDX81 : public C3DEngineDX81 {
public:
    using C3DEngineDX81::C3DEngineDX81;
    Result EndScene() override {
        const Result result = C3DEngineDX81::EndScene();
        if (g_bAtRest && !g_bReported) {
            g_bReported = true;
            std::printf("first-frame %lld\n", MonotonicNs());
            std::fflush(stdout);
            if (g_szListPath) WriteList(m_pContext);
            PostMessageW(m_pContext->m_hWnd, WM_CLOSE, 0, 0);
        }
        return result;
    }
};

CModule* CreateBenchRenderer(WorldContext* context) { return new (std::nothrow) CBenchEngineDX81(context); }

// The shell's modules in the shell's order, its Direct3D 8 entry watched.
void RegisterBenchModules(CWorld* world) {
    ModuleEntry* entry = RegisterModule(MODULE_3D, world->m_pContext);
    if (entry) {
        entry->m_pDescriptor = &RendererDescriptors[SHELL_RENDERER_ID];
        entry->m_pfnCreate = &CreateBenchRenderer;
        entry->m_pfnDestroy = &DestroyModule;
    }
    RegisterModule_GLRenderer(world);
    RegisterModule_DX81Audio(world);
    RegisterModule_OSNetwork(world);
}

// The world block's text with unpaced frames.
std::string UnpacedWorldBlock(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::string text, line;
    while (std::getline(in, line)) {
        const auto key = line.substr(0, line.find_first_of(" \t="));
        if (key == "FRAME_TIMER" || key == "SLEEP_TIMER") line = key + " = 0";
        text += line + "\n";
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fputs("usage: game-load-game GAME_DIR WORLD_INI [LIST_OUT]\n", stderr);
        return 2;
    }
    const std::string world = UnpacedWorldBlock(argv[2]);
    if (world.empty()) {
        std::fprintf(stderr, "game-load-game: cannot read %s\n", argv[2]);
        return 2;
    }
    if (argc == 4) {
        g_szListPath = argv[3];
        SetReadObserverForTesting(&OnRead);
    }
    SetPerformanceCounterForTesting(&MinuteCounter, 1'000'000'000LL);

    ShellConfig config;
    config.m_WorldBlock = {world.data(), static_cast<u32>(world.size())};
    config.m_GameBlock = {g_GameParamsBlock, g_GameParamsBlock_Size};
    config.m_pfnRegisterModules = &RegisterBenchModules;
    config.m_pfnCreateWorld = &CreateBenchWorld;
    const std::u16string gameFolder = FromUtf8(argv[1]);
    config.m_szGameFolder = gameFolder.c_str();
    const int result = RunShell(u"", config);
    if (!g_bReported) {
        std::fputs("game-load-game: the game ended before its start was done\n", stderr);
        return 1;
    }
    return result;
}
