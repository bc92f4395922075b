// Runs a test program on an X server of its own (vask-own-display PROGRAM
// ARGS...): tests that read the focus, the pointer or the screen see only
// their own windows, while other test programs run beside them on theirs.
// The program's exit status is this one's.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

volatile sig_atomic_t g_nStopSignal = 0;

// Starts a program that dies with this one, by the given signal, even when
// this one is killed outright (as CTest's timeout does); with outFd, its
// standard output goes there and its errors nowhere. Gives its pid, or -1.
pid_t Start(char** argv, int deathSignal, int outFd = -1, int closeFd = -1) {
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, deathSignal);
    if (getppid() != parent) _exit(127);
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    if (closeFd >= 0) close(closeFd);
    if (outFd >= 0) {
        dup2(outFd, 1);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 2);
    }
    execvp(argv[0], argv);
    _exit(127);
}

void OnStop(int sig) { g_nStopSignal = sig; }

// Waits for a child, passing on a stop signal that comes meanwhile.
int WaitChild(pid_t pid) {
    bool passed = false;
    int status = 0;
    for (;;) {
        if (g_nStopSignal && !passed) {
            kill(pid, g_nStopSignal);
            passed = true;
        }
        const pid_t got = waitpid(pid, &status, 0);
        if (got == pid) break;
        if (got < 0 && errno != EINTR) return -1;
    }
    return status;
}

// Starts Xvfb, which picks a free display itself and writes its number once
// it takes connections; gives the number, or -1.
int StartServer(std::string screen, pid_t* server) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    char exe[] = "Xvfb";
    char displayFd[] = "-displayfd";
    char one[] = "1";
    char screenFlag[] = "-screen";
    char zero[] = "0";
    char noListen[] = "-nolisten";
    char tcp[] = "tcp";
    char noReset[] = "-noreset";
    char* argv[] = {exe, displayFd, one, screenFlag, zero, screen.data(), noListen, tcp, noReset, nullptr};
    // Ended by a signal, Xvfb removes its lock file.
    *server = Start(argv, SIGTERM, fds[1], fds[0]);
    close(fds[1]);
    if (*server < 0) {
        close(fds[0]);
        return -1;
    }
    std::string number;
    char c = 0;
    ssize_t n = 0;
    while ((n = read(fds[0], &c, 1)) == 1 || (n < 0 && errno == EINTR)) {
        if (n == 1 && c == '\n') break;
        if (n == 1) number += c;
    }
    close(fds[0]);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::atoi(number.c_str());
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

    // The screen xvfb-run gives scripts/test.sh.
    pid_t server = -1;
    const int display = StartServer("1280x1024x24", &server);
    if (display < 0) {
        std::fprintf(stderr, "vask-own-display: Xvfb did not start\n");
        if (server > 0) {
            kill(server, SIGTERM);
            WaitChild(server);
        }
        return 2;
    }
    const std::string name = ":" + std::to_string(display);
    setenv("DISPLAY", name.c_str(), 1);

    int result = 2;
    const pid_t program = Start(argv + 1, SIGKILL);
    if (program < 0) {
        std::fprintf(stderr, "vask-own-display: cannot start %s\n", argv[1]);
    } else {
        const int status = WaitChild(program);
        if (WIFEXITED(status)) {
            result = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            std::fprintf(stderr, "vask-own-display: %s ended by signal %d\n", argv[1], WTERMSIG(status));
            result = 128 + WTERMSIG(status);
        }
    }
    kill(server, SIGTERM);
    WaitChild(server);
    return result;
}
