#include "platform/Shell.h"

#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <thread>

#include "platform/Text.h"

extern char** environ;

namespace {

bool SpawnDetached(const std::string& program, const std::string& argument) {
    std::string arg0 = program;
    std::string arg1 = argument;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    // Nobody waits for the browser; reap it so that it leaves no zombie.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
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
