// title-idle: what the game costs while it rests on its title menu, against
// a reference program that draws the same frame. The game (its demo
// settings, an empty save folder) runs under an X server of this program's
// own, audio on SDL's dummy driver, until the screen probe sees the intro
// scene's colour at its manifest point: the title menu is drawn and its
// window has the focus. The reference draws the frame FRAME_FILE describes
// (lines "ENTRY X Y W H U V": an entry of the game's archive, its place and
// size in the window and the part of the picture shown) at the game's frame
// rate and window size, alone on a second X server of its own. Then the two
// take turns over several rounds: the side measured runs, the other is
// stopped (SIGSTOP), and after a second to settle the side's processor time
// (user and system, from /proc) is read over SECONDS (5 by default). The
// game's time is split among its threads: the main thread (the game, the
// renderer's calls, the waits between frames), the software rasteriser's
// threads, the sound output's thread and the rest. Each side's frames a
// second over a round are counted: the reference reports its own, the game's
// are the drawings its window receives, which FRAMES_EXE counts from the X
// server. It prints each round, then each side's median share of a core, its
// frames a second and its processor time per frame at that rate; the last
// line is "ratio: R", the game's median share over the reference's.
//
//   title-idle GAME_EXE SCREENPROBE_EXE MANIFEST REFERENCE_EXE VASK_PAK_EXE ARCHIVE FRAME_FILE FRAMES_EXE
//              [SECONDS]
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
// A side let run again settles (its clock's catch-up, the server's backlog) before it is measured.
constexpr double kResumeSettleSeconds = 1.0;
constexpr int kRounds = 6;
constexpr double kDefaultRoundSeconds = 5.0;
constexpr int kReportDeadlineMs = 5000;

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

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// A counter's frames and seconds since it began, from the line "frames N S"
// it prints on SIGUSR1 (the reference and the game's frame counter both do);
// false when no new line came in time.
bool ReportedFrames(vasktest::Child& counter, double* frames, double* seconds) {
    const auto count = [&] {
        const std::string out = counter.Stdout();
        std::size_t n = 0;
        for (std::size_t at = out.find("frames "); at != std::string::npos; at = out.find("frames ", at + 1)) ++n;
        return n;
    };
    const std::size_t before = count();
    counter.Signal(SIGUSR1);
    if (!vasktest::WaitFor([&] { return count() > before || !counter.Running(); }, kReportDeadlineMs) ||
        count() <= before) {
        return false;
    }
    const std::string out = counter.Stdout();
    std::istringstream last(out.substr(out.rfind("frames ")));
    std::string word;
    return static_cast<bool>(last >> word >> *frames >> *seconds);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 9 || argc > 10) {
        std::fputs(
            "usage: title-idle GAME_EXE SCREENPROBE_EXE MANIFEST REFERENCE_EXE VASK_PAK_EXE ARCHIVE FRAME_FILE "
            "FRAMES_EXE [SECONDS]\n",
            stderr);
        return 2;
    }
    const fs::path gameExe = fs::absolute(argv[1]);
    const std::string probeExe = argv[2];
    const std::string referenceExe = fs::absolute(argv[4]).string();
    const std::string framesExe = fs::absolute(argv[8]).string();
    const double seconds = argc > 9 ? std::atof(argv[9]) : kDefaultRoundSeconds;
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

    // A server per side, each large enough that the 1024 x 768 window keeps
    // its size: each side has its window focused and alone, as a player's.
    fs::create_directories(dir / "game-x");
    fs::create_directories(dir / "reference-x");
    vasktest::OwnXServer x(dir / "game-x", "1280x1024x24");
    vasktest::OwnXServer referenceX(dir / "reference-x", "1280x1024x24");
    if (!x.Ready()) return Fail("Xvfb did not start", x.Server().Stderr());
    if (!referenceX.Ready()) return Fail("Xvfb did not start", referenceX.Server().Stderr());

    // An empty save folder, and a single-instance name no player's game has.
    fs::create_directories(dir / "save");
    vasktest::Env env = {{"DISPLAY", x.Name()},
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

    // The game's frames, counted on its server from now on.
    vasktest::Child frames(framesExe, {}, dir.Path(), env, dir / "frames");

    env["DISPLAY"] = referenceX.Name();
    vasktest::Child reference(referenceExe, referenceArgs, dir.Path(), env, dir / "reference");
    Sleep(kReferenceSettleSeconds);

    // Both sides are let run again before they end, so that they see the terminate.
    const auto end = [&] {
        frames.Signal(SIGTERM);
        frames.Wait(10000);
        game.Signal(SIGCONT);
        reference.Signal(SIGCONT);
        game.Signal(SIGTERM);
        reference.Signal(SIGTERM);
        const int code = game.Wait(10000);
        reference.Wait(10000);
        return code;
    };
    std::vector<double> gameShares, ownShares, gameMsPerFrame, gameRates, referenceShares, referenceMsPerFrame,
        referenceRates;
    std::map<std::string, double> groups;
    double gameSeconds = 0.0, gameWall = 0.0;
    std::printf("title menu after %.1f s\n", toTitle);
    for (int round = 0; round < kRounds; ++round) {
        reference.Signal(SIGSTOP);
        game.Signal(SIGCONT);
        Sleep(kResumeSettleSeconds);
        double shown0 = 0.0, shown1 = 0.0, counted0 = 0.0, counted1 = 0.0;
        const auto threads0 = game.ThreadCpuSeconds();
        const double cpu0 = game.CpuSeconds();
        const auto wall0 = Clock::now();
        const bool counting0 = ReportedFrames(frames, &shown0, &counted0);
        Sleep(seconds);
        const bool counting1 = ReportedFrames(frames, &shown1, &counted1);
        const double cpu1 = game.CpuSeconds();
        const auto threads1 = game.ThreadCpuSeconds();
        const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
        if (cpu0 < 0.0 || cpu1 < 0.0 || !game.Running()) {
            end();
            return Fail("the game ended while it was measured", game.Stderr());
        }
        if (!counting0 || !counting1 || !(shown1 > shown0) || !(counted1 > counted0)) {
            end();
            return Fail("the game's frames were not counted: it presented none, or the counter ended",
                        frames.Stderr());
        }
        auto roundGroups = ThreadGroupSeconds(threads0, threads1, game.Pid(), cpu1 - cpu0);
        for (const auto& [group, spent] : roundGroups) groups[group] += spent;
        gameSeconds += cpu1 - cpu0;
        gameWall += wall;
        gameShares.push_back((cpu1 - cpu0) / wall);
        // The game's own threads: all but the rasteriser's.
        ownShares.push_back((cpu1 - cpu0 - roundGroups["rasteriser threads"]) / wall);
        // A game that drops frames draws fewer, each at its full cost.
        gameRates.push_back((shown1 - shown0) / (counted1 - counted0));
        gameMsPerFrame.push_back(1000.0 * gameShares.back() / gameRates.back());

        game.Signal(SIGSTOP);
        reference.Signal(SIGCONT);
        Sleep(kResumeSettleSeconds);
        double frames0 = 0.0, frames1 = 0.0, clock0 = 0.0, clock1 = 0.0;
        const double refCpu0 = reference.CpuSeconds();
        const auto refWall0 = Clock::now();
        const bool reported0 = ReportedFrames(reference, &frames0, &clock0);
        Sleep(seconds);
        const bool reported1 = ReportedFrames(reference, &frames1, &clock1);
        const double refCpu1 = reference.CpuSeconds();
        const double refWall = std::chrono::duration<double>(Clock::now() - refWall0).count();
        if (refCpu0 < 0.0 || refCpu1 < 0.0 || !reference.Running() || !reported0 || !reported1 ||
            !(frames1 > frames0) || !(clock1 > clock0)) {
            end();
            return Fail("the reference ended or stopped drawing while it was measured", reference.Stderr());
        }
        referenceShares.push_back((refCpu1 - refCpu0) / refWall);
        // The rate it kept: on a busy machine it may fall below the game's.
        referenceRates.push_back((frames1 - frames0) / (clock1 - clock0));
        referenceMsPerFrame.push_back(1000.0 * referenceShares.back() / referenceRates.back());
        std::printf("round %d: game %.3f of a core (its own threads %.3f) at %.1f frames a second, reference %.3f "
                    "of a core at %.1f frames a second\n",
                    round + 1, gameShares.back(), ownShares.back(), gameRates.back(), referenceShares.back(),
                    referenceRates.back());
    }
    const int code = end();

    const double gameShare = Median(gameShares);
    const double referenceShare = Median(referenceShares);
    std::printf("game: %.2f s of processor time in %.2f s over %d rounds\n", gameSeconds, gameWall, kRounds);
    for (const char* group : kThreadGroups) std::printf("  %s: %.2f s\n", group, groups[group]);
    if (code != 0) std::printf("the game ended with %d on a terminate\n", code);
    std::printf("game: median %.3f of a core, %.2f ms of processor time per frame, about %.0f frames a second "
                "(it asks for %d)\n",
                gameShare, Median(gameMsPerFrame), Median(gameRates), kFramesPerSecond);
    std::printf("game's own threads: median %.3f of a core\n", Median(ownShares));
    std::printf("reference: median %.3f of a core, %.2f ms of processor time per frame, about %.0f frames a second "
                "(it is asked for %d)\n",
                referenceShare, Median(referenceMsPerFrame), Median(referenceRates), kFramesPerSecond);
    if (!(referenceShare > 0.0)) return Fail("the reference took no measurable time");
    std::printf("ratio: %.3f\n", gameShare / referenceShare);
    return 0;
}
