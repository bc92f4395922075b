#include "platform/Shell.h"

#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/Text.h"

extern char** environ;

namespace {

// The page is handed on and the game goes on, so a player who sees no browser
// learns why only here: one line on stderr.
void ReportNotStarted(const std::string& program, const std::string& argument, const char* why) {
    std::fprintf(stderr, "The web page %s cannot be opened: %s could not be started (%s).\n", argument.c_str(),
                 program.c_str(), why);
    std::fflush(stderr);
}

// A shell's status for a program it could not find (127) or not run (126):
// the same failure as a program missing at the spawn itself, seen later.
constexpr int kStatusNotFound = 127;
constexpr int kStatusNotExecutable = 126;

bool SpawnDetached(const std::string& program, const std::string& argument) {
    std::string arg0 = program;
    std::string arg1 = argument;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t pid = 0;
    if (const int error = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ); error != 0) {
        ReportNotStarted(program, argument, std::strerror(error));
        return false;
    }
    // Nobody waits for the browser; reap it so that it leaves no zombie, on a
    // thread of its own so that the game goes on meanwhile.
    std::thread([pid, program, argument] {
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return;
        const int code = WEXITSTATUS(status);
        if (code == kStatusNotFound) ReportNotStarted(program, argument, "not found");
        if (code == kStatusNotExecutable) ReportNotStarted(program, argument, "not executable");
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
