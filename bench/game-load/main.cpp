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
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

long long NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts a program with its output in a file; keepFd stays open across exec.
pid_t Start(const std::vector<std::string>& command, const fs::path& output, int keepFd = -1) {
    std::vector<std::string> args = command;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string out = output.string();
    const pid_t pid = fork();
    if (pid == 0) {
        // The benchmark's end, however it comes, ends its children.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0) _exit(120);
        if (keepFd >= 0) fcntl(keepFd, F_SETFD, 0);
        execv(argv[0], argv.data());
        _exit(121);
    }
    return pid;
}

struct RunResult {
    bool ok = false;
    long long startNs = 0;
    long peakKb = 0;  // ru_maxrss
    std::string output;
};

// Runs a program to its end (killed after a minute).
RunResult Run(const std::vector<std::string>& command, const fs::path& output) {
    RunResult result;
    result.startNs = NowNs();
    const pid_t pid = Start(command, output);
    if (pid < 0) return result;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        if (done < 0) return result;
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            result.output = ReadText(output);
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    result.output = ReadText(output);
    result.peakKb = usage.ru_maxrss;
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

// Milliseconds from the start to the "first-frame NS" line; negative without one.
double FirstFrameMs(const RunResult& run) {
    const auto at = run.output.find("first-frame ");
    if (!run.ok || at == std::string::npos) return -1.0;
    return double(std::stoll(run.output.substr(at + 12)) - run.startNs) / 1e6;
}

// An X server of the benchmark's own: it picks a free display and writes
// its number once it takes connections.
class XServer {
public:
    explicit XServer(const fs::path& dir) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        m_Pid = Start({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                       "-nolisten", "tcp", "-noreset"},
                      dir / "xvfb.log", fds[1]);
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (c == '\n' && !number.empty()) m_Name = ":" + number;
    }
    ~XServer() {
        if (m_Pid <= 0) return;
        kill(m_Pid, SIGTERM);
        waitpid(m_Pid, nullptr, 0);
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    const std::string& Name() const { return m_Name; }  // empty when it did not start

private:
    pid_t m_Pid = -1;
    std::string m_Name;
};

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

    char pattern[] = "/tmp/game-load-XXXXXX";
    if (!mkdtemp(pattern)) return Fail("cannot make a temporary folder");
    const fs::path dir = pattern;
    struct Cleanup {
        fs::path dir;
        ~Cleanup() {
            std::error_code ignored;
            fs::remove_all(dir, ignored);
        }
    } cleanup{dir};

    XServer x(dir);
    if (x.Name().empty()) return Fail("Xvfb did not start", ReadText(dir / "xvfb.log"));
    // The runs' common environment: this display, silent audio, a save
    // folder of their own, and a single-instance name no player's game has.
    setenv("DISPLAY", x.Name().c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("KESTRUNE_NONINTERACTIVE", "1", 1);
    setenv("KESTRUNE_INSTANCE_NAME", ("game-load-" + std::to_string(getpid())).c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "save").c_str(), 1);
    unsetenv("APPDATA");

    // The untimed run: which files the game reads by its first resting frame.
    const fs::path list = dir / "read.list";
    RunResult listing = Run({gameExe, gameDir, worldIni, list.string()}, dir / "list-run.log");
    if (FirstFrameMs(listing) < 0) return Fail("the game's listing run failed", listing.output);

    int width = 0, height = 0;
    std::vector<std::string> files;
    std::map<std::string, int> archives;
    int pictures = 0, others = 0;
    std::istringstream lines(ReadText(list));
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
                Run({pakExe, "extract", archive, name, out.string(), "--base-offset", offset}, dir / "extract.log");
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
        const RunResult g = Run({gameExe, gameDir, worldIni}, dir / "game.log");
        const double gameMs = FirstFrameMs(g);
        if (gameMs < 0) return Fail("a game run failed", g.output);
        game.Keep(gameMs, g.peakKb);
        const RunResult f = Run(reference, dir / "reference.log");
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
