// title-idle: what the game costs while it rests on its title menu. The game
// (its demo settings, an empty save folder) runs under this program's own X
// server, audio on SDL's dummy driver, until the screen probe sees the intro
// scene's colour at its manifest point: the title menu is drawn and its
// window has the focus. Then the game's processor time (user and system, from
// /proc) is read over ten seconds. The last line is "ratio: R", the share of
// one core the resting game takes. The lines before it split the time among
// the game's threads: the main thread (the game, the renderer's calls, the
// waits between frames), the software rasteriser's threads, the sound
// output's thread and the rest.
//
//   title-idle GAME_EXE SCREENPROBE_EXE MANIFEST [SECONDS]
//
// (`cmake --build build --target bench-title-idle` builds the game and runs it.)
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "Script.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The intro scene's point: its sky, a layer the title menu never draws over.
const char* const kPointName = "sky";
// The manifest's virtual points are pixels of a display of this size; the
// demo's window has it.
constexpr double kVirtualWidth = 1024.0;
constexpr double kVirtualHeight = 768.0;
constexpr int kShowDeadlineMs = 60000;

int Fail(const std::string& message, const std::string& output = std::string()) {
    std::fprintf(stderr, "title-idle: %s\n%s", message.c_str(), output.c_str());
    return 1;
}

std::string Hex(std::uint32_t colour) {
    char text[8];
    std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(colour & 0xFFFFFFu));
    return text;
}

const char* const kThreadGroups[] = {"main thread", "rasteriser threads", "sound thread", "other threads"};

// The group a thread's time is shown under.
std::string ThreadGroup(const vasktest::ThreadCpu& t, pid_t mainThread) {
    if (t.tid == mainThread) return "main thread";
    // Mesa's software rasteriser names its threads so.
    if (t.name.rfind("llvmpipe", 0) == 0) return "rasteriser threads";
    if (t.name.rfind("SDLAudio", 0) == 0) return "sound thread";
    return "other threads";
}

// Seconds each group took between two readings; a thread that ended between
// them counts under "other threads" through the process's total.
std::map<std::string, double> ThreadGroupSeconds(const std::vector<vasktest::ThreadCpu>& before,
                                                 const std::vector<vasktest::ThreadCpu>& after, pid_t mainThread,
                                                 double total) {
    std::map<std::string, double> groups;
    double counted = 0.0;
    for (const vasktest::ThreadCpu& t : after) {
        double start = 0.0;  // a thread born meanwhile started from nothing
        for (const vasktest::ThreadCpu& b : before) {
            if (b.tid == t.tid) start = b.seconds;
        }
        const double spent = t.seconds - start;
        groups[ThreadGroup(t, mainThread)] += spent;
        counted += spent;
    }
    groups["other threads"] += std::max(0.0, total - counted);
    return groups;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        std::fputs("usage: title-idle GAME_EXE SCREENPROBE_EXE MANIFEST [SECONDS]\n", stderr);
        return 2;
    }
    const fs::path gameExe = fs::absolute(argv[1]);
    const std::string probeExe = argv[2];
    const double seconds = argc > 4 ? std::atof(argv[4]) : 10.0;
    if (!(seconds > 0.0)) return Fail("the measured time must be above zero");

    const e2e::Manifest manifest = e2e::LoadManifest(argv[3]);
    if (!manifest.error.empty()) return Fail(manifest.error);
    const auto point = manifest.points.find(kPointName);
    if (point == manifest.points.end()) return Fail(std::string("the manifest has no point \"") + kPointName + "\"");
    const std::string want = Hex(point->second.colour);
    char at[64];
    std::snprintf(at, sizeof at, " --at %.4f %.4f", point->second.x / kVirtualWidth, point->second.y / kVirtualHeight);

    vasktest::TempDir dir;
    // Large enough that the 1024 x 768 window keeps its size.
    vasktest::OwnXServer x(dir.Path(), "1280x1024x24");
    if (!x.Ready()) return Fail("Xvfb did not start", x.Server().Stderr());

    // An empty save folder, and a single-instance name no player's game has.
    fs::create_directories(dir / "save");
    const vasktest::Env env = {{"DISPLAY", x.Name()},
                               {"SDL_AUDIODRIVER", "dummy"},
                               {"LIBGL_ALWAYS_SOFTWARE", "1"},
                               {"KESTRUNE_NONINTERACTIVE", "1"},
                               {"KESTRUNE_INSTANCE_NAME", "title-idle-" + dir.Path().filename().string()},
                               {"XDG_DATA_HOME", (dir / "save").string()},
                               {"APPDATA", vasktest::kUnset}};
    vasktest::Child game(gameExe.string(), {}, gameExe.parent_path(), env, dir / "game");

    const std::string probe = "DISPLAY=" + x.Name() + " " + probeExe + at;
    std::string seen;
    const auto shown0 = Clock::now();
    const bool shown = vasktest::WaitFor(
        [&] {
            seen.clear();
            vasktest::RunCommand(probe, &seen);
            while (!seen.empty() && (seen.back() == '\n' || seen.back() == '\r')) seen.pop_back();
            return seen == want || !game.Running();
        },
        kShowDeadlineMs);
    if (!shown || seen != want) {
        return Fail("the title menu did not show: the screen shows " + seen + ", want " + want,
                    game.Running() ? game.Stderr() : "the game ended\n" + game.Stderr());
    }
    const double toTitle = std::chrono::duration<double>(Clock::now() - shown0).count();

    const auto threads0 = game.ThreadCpuSeconds();
    const double cpu0 = game.CpuSeconds();
    const auto wall0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double cpu1 = game.CpuSeconds();
    const auto threads1 = game.ThreadCpuSeconds();
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    if (cpu0 < 0.0 || cpu1 < 0.0 || !game.Running()) return Fail("the game ended while it was measured", game.Stderr());

    game.Signal(SIGTERM);
    const int code = game.Wait(10000);

    std::printf("title menu after %.1f s\n", toTitle);
    std::printf("cpu: %.2f s\n", cpu1 - cpu0);
    std::printf("wall: %.2f s\n", wall);
    auto groups = ThreadGroupSeconds(threads0, threads1, game.Pid(), cpu1 - cpu0);
    for (const char* group : kThreadGroups) std::printf("  %s: %.2f s\n", group, groups[group]);
    if (code != 0) std::printf("the game ended with %d on a terminate\n", code);
    std::printf("ratio: %.3f\n", (cpu1 - cpu0) / wall);
    return 0;
}
