// title-idle: what the game costs while it rests on its title menu, against
// a reference program that draws the same frame. The game (its demo
// settings, an empty save folder) runs under this program's own X server,
// audio on SDL's dummy driver, until the screen probe sees the intro scene's
// colour at its manifest point: the title menu is drawn and its window has
// the focus. Then the game's processor time (user and system, from /proc) is
// read over ten seconds, and split among the game's threads: the main thread
// (the game, the renderer's calls, the waits between frames), the software
// rasteriser's threads, the sound output's thread and the rest. The
// reference then draws the frame FRAME_FILE describes (lines "ENTRY X Y W H
// U V": an entry of the game's archive, its place and size in the window and
// the part of the picture shown) at the game's frame rate and window size on
// the same server, and its time is read over as long. The last line is
// "ratio: R", the game's share of a core over the reference's.
//
//   title-idle GAME_EXE SCREENPROBE_EXE MANIFEST REFERENCE_EXE VASK_PAK_EXE ARCHIVE FRAME_FILE [SECONDS]
//
// (`cmake --build build --target bench-title-idle` builds the game and runs it.)
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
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
// The demo's window and frame rate (its world block's WIDTH, HEIGHT and FRAME_TIMER).
constexpr int kWindowWidth = 1024;
constexpr int kWindowHeight = 768;
constexpr int kFramesPerSecond = 60;
// The reference's start (window, pictures) is not measured.
constexpr double kReferenceSettleSeconds = 2.0;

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

// The reference's arguments for the frame FRAME_FILE describes, its pictures
// taken out of the archive into OUT_DIR; an error text, empty when it went well.
std::string ReferenceArguments(const fs::path& frameFile, const std::string& pakExe, const std::string& archive,
                               const fs::path& outDir, std::vector<std::string>* args) {
    std::ifstream in(frameFile);
    if (!in) return "cannot read " + frameFile.string();
    int pictures = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string entry;
        double values[6];
        fields >> entry;
        for (double& v : values) fields >> v;
        if (!fields) return "a line of " + frameFile.string() + " is not \"ENTRY X Y W H U V\": " + line;
        const fs::path out = outDir / std::to_string(pictures++) / fs::path(entry).filename();
        fs::create_directories(out.parent_path());
        std::string output;
        if (vasktest::RunCommand(pakExe + " extract '" + archive + "' '" + entry + "' '" + out.string() + "'",
                                 &output) != 0) {
            return "cannot extract " + entry + " from " + archive + "\n" + output;
        }
        args->push_back(out.string());
        for (double v : values) args->push_back(std::to_string(v));
    }
    if (pictures == 0) return frameFile.string() + " names no picture";
    return std::string();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 8 || argc > 9) {
        std::fputs(
            "usage: title-idle GAME_EXE SCREENPROBE_EXE MANIFEST REFERENCE_EXE VASK_PAK_EXE ARCHIVE FRAME_FILE "
            "[SECONDS]\n",
            stderr);
        return 2;
    }
    const fs::path gameExe = fs::absolute(argv[1]);
    const std::string probeExe = argv[2];
    const std::string referenceExe = fs::absolute(argv[4]).string();
    const double seconds = argc > 8 ? std::atof(argv[8]) : 10.0;
    if (!(seconds > 0.0)) return Fail("the measured time must be above zero");

    const e2e::Manifest manifest = e2e::LoadManifest(argv[3]);
    if (!manifest.error.empty()) return Fail(manifest.error);
    const auto point = manifest.points.find(kPointName);
    if (point == manifest.points.end()) return Fail(std::string("the manifest has no point \"") + kPointName + "\"");
    const std::string want = Hex(point->second.colour);
    char at[64];
    std::snprintf(at, sizeof at, " --at %.4f %.4f", point->second.x / kVirtualWidth, point->second.y / kVirtualHeight);

    vasktest::TempDir dir;
    std::vector<std::string> referenceArgs = {std::to_string(kWindowWidth), std::to_string(kWindowHeight),
                                              std::to_string(kFramesPerSecond)};
    const std::string unpacked = ReferenceArguments(argv[7], argv[5], argv[6], dir / "pictures", &referenceArgs);
    if (!unpacked.empty()) return Fail(unpacked);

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

    // The reference, alone on the server as the game was.
    vasktest::Child reference(referenceExe, referenceArgs, dir.Path(), env, dir / "reference");
    std::this_thread::sleep_for(std::chrono::duration<double>(kReferenceSettleSeconds));
    const double refCpu0 = reference.CpuSeconds();
    const auto refWall0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double refCpu1 = reference.CpuSeconds();
    const double refWall = std::chrono::duration<double>(Clock::now() - refWall0).count();
    if (refCpu0 < 0.0 || refCpu1 < 0.0 || !reference.Running()) {
        return Fail("the reference ended while it was measured", reference.Stderr());
    }
    reference.Signal(SIGTERM);
    reference.Wait(10000);
    // The rate it kept: on a busy machine it may fall below the game's.
    double referenceFps = 0.0;
    {
        std::istringstream said(reference.Stdout());
        std::string word;
        double frames = 0.0, over = 0.0;
        while (said >> word) {
            if (word == "frames" && said >> frames >> over && over > 0.0) referenceFps = frames / over;
        }
    }

    const double gameShare = (cpu1 - cpu0) / wall;
    const double referenceShare = (refCpu1 - refCpu0) / refWall;
    auto groups = ThreadGroupSeconds(threads0, threads1, game.Pid(), cpu1 - cpu0);
    std::printf("title menu after %.1f s\n", toTitle);
    std::printf("game: %.2f s of processor time in %.2f s\n", cpu1 - cpu0, wall);
    for (const char* group : kThreadGroups) std::printf("  %s: %.2f s\n", group, groups[group]);
    if (code != 0) std::printf("the game ended with %d on a terminate\n", code);
    std::printf("reference: %.2f s of processor time in %.2f s, about %.0f frames a second\n", refCpu1 - refCpu0,
                refWall, referenceFps);
    std::printf("game: %.3f of a core\n", gameShare);
    // The game's own threads: all but the rasteriser's.
    std::printf("game's own threads: %.3f of a core\n", (cpu1 - cpu0 - groups["rasteriser threads"]) / wall);
    std::printf("reference: %.3f of a core\n", referenceShare);
    if (!(referenceShare > 0.0)) return Fail("the reference took no measurable time");
    std::printf("ratio: %.3f\n", gameShare / referenceShare);
    return 0;
}
