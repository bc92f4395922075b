// Runs a test program on an X server of its own (vask-own-display PROGRAM
// ARGS...): tests that read the focus, the pointer or the screen see only
// their own windows, while other test programs run beside them on theirs.
// The program's exit status is this one's.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ChildProcess.h"
#include "TestSupport.h"

namespace {

volatile sig_atomic_t g_nStopSignal = 0;

void OnStop(int sig) { g_nStopSignal = sig; }

// Starts the program with this one's output, killed when this one dies even
// outright (as CTest's timeout kills); gives its pid, or -1.
pid_t Start(char** argv) {
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    execvp(argv[0], argv);
    _exit(127);
}

// Waits for the program, passing on a stop signal that comes meanwhile.
int WaitProgram(pid_t pid) {
    bool passed = false;
    int status = 0;
    for (;;) {
        if (g_nStopSignal && !passed) {
            kill(pid, g_nStopSignal);
            passed = true;
        }
        const pid_t got = waitpid(pid, &status, 0);
        if (got == pid) return status;
        if (got < 0 && errno != EINTR) return -1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: vask-own-display PROGRAM [ARGS...]\n");
        return 2;
    }
    struct sigaction stop {};
    stop.sa_handler = OnStop;
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGHUP, &stop, nullptr);

    const vasktest::TempDir dir;
    // The screen xvfb-run gives scripts/test.sh.
    vasktest::OwnXServer x(dir.Path(), "1280x1024x24");
    if (!x.Ready()) {
        std::fprintf(stderr, "vask-own-display: Xvfb did not start\n%s", x.Server().Stderr().c_str());
        return 2;
    }
    setenv("DISPLAY", x.Name().c_str(), 1);

    const pid_t program = Start(argv + 1);
    if (program < 0) {
        std::fprintf(stderr, "vask-own-display: cannot start %s\n", argv[1]);
        return 2;
    }
    const int status = WaitProgram(program);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) {
        std::fprintf(stderr, "vask-own-display: %s ended by signal %d\n", argv[1], WTERMSIG(status));
        return 128 + WTERMSIG(status);
    }
    return 2;
}
