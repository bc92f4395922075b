#include "platform/Process.h"

#include <signal.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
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

void ReturnFreedMemory() {
#if defined(__GLIBC__)
    // Also the free pages inside the heap, which the raised trim threshold keeps.
    malloc_trim(0);
#endif
}

namespace {

// A "NAME:  N kB" line of the process's status, in bytes; 0 without one.
std::uint64_t StatusBytes(const char* name) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return 0;
    const std::size_t length = std::strlen(name);
    std::uint64_t bytes = 0;
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        unsigned long long kb = 0;
        if (std::strncmp(line, name, length) == 0 && line[length] == ':' &&
            std::sscanf(line + length + 1, "%llu kB", &kb) == 1) {
            bytes = kb * 1024;
            break;
        }
    }
    std::fclose(status);
    return bytes;
}

}  // namespace

std::uint64_t ResidentMemory() { return StatusBytes("VmRSS"); }

std::uint64_t PeakResidentMemory() { return StatusBytes("VmHWM"); }

std::uint64_t OwnResidentMemory() { return StatusBytes("RssAnon"); }
