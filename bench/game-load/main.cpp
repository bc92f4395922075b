// game-load: the game's start against a reference program that does the same
// essential work (a window, the same pictures decoded and made textures, the
// same sounds and models read) and nothing more. Every run is a process of
// its own under this program's own X server, audio on SDL's dummy driver;
// the time runs from just before the process starts to its first frame of
// the resting state, the memory is its peak resident set. A first, untimed
// game run lists the files it reads; then game and reference run by turns
// and the best of each is kept. The last two lines are "memory: M" (the
// game's peak resident memory over the reference's) and "ratio: R" (the
// game's time over the reference's).
//
//   game-load GAME_EXE REFERENCE_EXE VASK_PAK_EXE GAME_DIR WORLD_INI [ROUNDS]
//
// (`cmake --build build --target bench-game-load` builds the game and runs it.)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRunDeadlineMs = 60000;

long long NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct RunResult {
    bool ok = false;
    long long startNs = 0;
    long peakKb = 0;  // ru_maxrss
    std::string output;
};

// Runs a program to its end (killed after a minute), its output in
// OUTPUTS.out and OUTPUTS.err.
RunResult Run(const std::vector<std::string>& command, const vasktest::Env& env, const fs::path& outputs) {
    RunResult result;
    result.startNs = NowNs();
    vasktest::Child child(command.front(), {command.begin() + 1, command.end()}, fs::current_path(), env, outputs);
    result.ok = child.Wait(kRunDeadlineMs) == 0;
    result.output = child.Stdout() + child.Stderr();
    result.peakKb = child.PeakResidentKb();
    return result;
}

// Milliseconds from the start to the "first-frame NS" line; negative without one.
double FirstFrameMs(const RunResult& run) {
    const auto at = run.output.find("first-frame ");
    if (!run.ok || at == std::string::npos) return -1.0;
    return double(std::stoll(run.output.substr(at + 12)) - run.startNs) / 1e6;
}

struct Best {
    double ms = 1e30;
    long peakKb = 0;
    void Keep(double runMs, long runKb) {
        ms = std::min(ms, runMs);
        peakKb = peakKb == 0 ? runKb : std::min(peakKb, runKb);
    }
};

int Fail(const std::string& message, const std::string& output = std::string()) {
    std::fprintf(stderr, "game-load: %s\n%s", message.c_str(), output.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6 || argc > 7) {
        std::fputs("usage: game-load GAME_EXE REFERENCE_EXE VASK_PAK_EXE GAME_DIR WORLD_INI [ROUNDS]\n", stderr);
        return 2;
    }
    const std::string gameExe = argv[1], referenceExe = argv[2], pakExe = argv[3];
    const std::string gameDir = argv[4], worldIni = argv[5];
    const int rounds = argc > 6 ? std::max(1, std::atoi(argv[6])) : 5;

    const vasktest::TempDir tempDir;
    const fs::path& dir = tempDir.Path();
    vasktest::OwnXServer x(dir, "1280x1024x24");
    if (!x.Ready()) return Fail("Xvfb did not start", x.Server().Stderr());
    // The runs' common environment: this display, silent audio, a save
    // folder of their own, and a single-instance name no player's game has
    // (the temporary folder's name is this run's own).
    const vasktest::Env env = {{"DISPLAY", x.Name()},
                               {"SDL_AUDIODRIVER", "dummy"},
                               {"LIBGL_ALWAYS_SOFTWARE", "1"},
                               {"KESTRUNE_NONINTERACTIVE", "1"},
                               {"KESTRUNE_INSTANCE_NAME", "game-load-" + dir.filename().string()},
                               {"XDG_DATA_HOME", (dir / "save").string()},
                               {"APPDATA", vasktest::kUnset}};

    // The untimed run: which files the game reads by its first resting frame.
    const fs::path list = dir / "read.list";
    RunResult listing = Run({gameExe, gameDir, worldIni, list.string()}, env, dir / "list-run");
    if (FirstFrameMs(listing) < 0) return Fail("the game's listing run failed", listing.output);

    int width = 0, height = 0;
    std::vector<std::string> files;
    std::map<std::string, int> archives;
    int pictures = 0, others = 0;
    std::istringstream lines(vasktest::ReadFileBytes(list));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "window") {
            in >> width >> height;
            continue;
        }
        std::string path;
        if (kind == "file") {
            std::getline(in >> std::ws, path);
        } else if (kind == "entry") {
            // Taken out of its archive beforehand, as a program without one keeps its files.
            std::string archive, offset, name;
            in >> archive >> offset;
            std::getline(in >> std::ws, name);
            const int index = archives.emplace(archive, int(archives.size())).first->second;
            const fs::path out = dir / "extracted" / std::to_string(index) / name;
            fs::create_directories(out.parent_path());
            const RunResult extract =
                Run({pakExe, "extract", archive, name, out.string(), "--base-offset", offset}, env, dir / "extract");
            if (!extract.ok) return Fail("cannot extract " + name + " from " + archive, extract.output);
            path = out.string();
        } else {
            continue;
        }
        const std::string ext = fs::path(path).extension().string();
        (ext == ".png" || ext == ".jpg" || ext == ".jpeg" ? pictures : others) += 1;
        files.push_back(path);
    }
    if (width <= 0 || height <= 0) return Fail("the listing run named no window size");

    std::vector<std::string> reference = {referenceExe, std::to_string(width), std::to_string(height)};
    reference.insert(reference.end(), files.begin(), files.end());
    Best game, ref;
    for (int r = 0; r < rounds; ++r) {
        const RunResult g = Run({gameExe, gameDir, worldIni}, env, dir / "game");
        const double gameMs = FirstFrameMs(g);
        if (gameMs < 0) return Fail("a game run failed", g.output);
        game.Keep(gameMs, g.peakKb);
        const RunResult f = Run(reference, env, dir / "reference");
        const double refMs = FirstFrameMs(f);
        if (refMs < 0) return Fail("a reference run failed", f.output);
        ref.Keep(refMs, f.peakKb);
    }

    std::printf("files: %d pictures, %d sounds and models; window %dx%d; best of %d rounds\n", pictures, others,
                width, height, rounds);
    std::printf("game: %.1f ms, %.1f MB\n", game.ms, game.peakKb / 1024.0);
    std::printf("reference: %.1f ms, %.1f MB\n", ref.ms, ref.peakKb / 1024.0);
    std::printf("memory: %.2f\n", double(game.peakKb) / double(ref.peakKb));
    std::printf("ratio: %.2f\n", game.ms / ref.ms);
    return 0;
}
