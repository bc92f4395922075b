#include "platform/Shell.h"

#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "platform/Text.h"

extern char** environ;

namespace {

// The page is handed on and the game goes on, so a player who sees no browser
// learns why only here: one line on stderr.
void ReportNotOpened(const std::string& program, const std::string& argument, const char* what, const char* why) {
    std::fprintf(stderr, "The web page %s cannot be opened: %s %s (%s).\n", argument.c_str(), program.c_str(), what,
                 why);
    std::fflush(stderr);
}

// Why the opener's status means that the page did not open; empty for 0. A
// shell's status for a program it could not find (127) or not run (126) is
// the same failure as a program missing at the spawn itself, seen later; 1 to
// 4 are xdg-open's own failures.
std::string StatusReason(int status, const char** what) {
    *what = "failed";
    switch (status) {
    case 0: return "";
    case 1: return "error in command line syntax";
    case 2: return "the address passed to it did not exist";
    case 3: return "a required tool could not be found";
    case 4: return "the action failed";
    case 126: *what = "could not be started"; return "not executable";
    case 127: *what = "could not be started"; return "not found";
    default: return "status " + std::to_string(status);
    }
}

bool SpawnDetached(const std::string& program, const std::string& argument) {
    std::string arg0 = program;
    std::string arg1 = argument;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t pid = 0;
    if (const int error = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ); error != 0) {
        ReportNotOpened(program, argument, "could not be started", std::strerror(error));
        return false;
    }
    // Nobody waits for the browser; reap it so that it leaves no zombie, on a
    // thread of its own so that the game goes on meanwhile.
    std::thread([pid, program, argument] {
        int status = 0;
        if (waitpid(pid, &status, 0) != pid) return;
        if (WIFSIGNALED(status)) {
            const std::string why = "ended by signal " + std::to_string(WTERMSIG(status));
            ReportNotOpened(program, argument, "failed", why.c_str());
            return;
        }
        if (!WIFEXITED(status)) return;
        const char* what = nullptr;
        const std::string why = StatusReason(WEXITSTATUS(status), &what);
        if (!why.empty()) ReportNotOpened(program, argument, what, why.c_str());
    }).detach();
    return true;
}

std::atomic<ShellLauncherFn> g_launcher{&SpawnDetached};

bool IsWebAddress(const std::string& url) {
    auto startsWith = [&url](const char* prefix) {
        const std::string p = prefix;
        if (url.size() <= p.size()) return false;
        for (std::size_t i = 0; i < p.size(); ++i) {
            const char c = url[i];
            if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != p[i]) return false;
        }
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}

}  // namespace

ShellLauncherFn SetShellLauncher(ShellLauncherFn launcher) {
    return g_launcher.exchange(launcher ? launcher : &SpawnDetached);
}

BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info) {
    if (!info || !info->lpFile) return FALSE;
    info->hProcess = nullptr;
    if (info->lpVerb && Utf16ToUtf8(info->lpVerb) != "open") return FALSE;
    const std::string url = Utf16ToUtf8(info->lpFile);
    if (!IsWebAddress(url)) return FALSE;
    return g_launcher.load()("xdg-open", url) ? TRUE : FALSE;
}
