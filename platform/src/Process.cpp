#include "platform/Process.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

std::uint32_t CurrentProcessId() { return static_cast<std::uint32_t>(getpid()); }

bool ProcessRunning(std::uint32_t id) {
    // 0 and negative numbers name process groups to kill()
    if (id == 0 || id > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max())) return false;
    return kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}
