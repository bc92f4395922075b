#include "platform/Process.h"

#include <signal.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cerrno>
#include <limits>

std::uint32_t CurrentProcessId() { return static_cast<std::uint32_t>(getpid()); }

bool ProcessRunning(std::uint32_t id) {
    // 0 and negative numbers name process groups to kill()
    if (id == 0 || id > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max())) return false;
    return kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

void KeepFreedMemory() {
#if defined(__GLIBC__)
    // Pictures of up to 16 MB come from the heap, not from a mapping of their
    // own that their free returns; the heap's top goes back only past 64 MB.
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}
