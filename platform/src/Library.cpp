// No Windows libraries exist here: every lookup fails, as on a system
// without the function, and the callers skip the optional step.
#include "platform/Library.h"

#include <unistd.h>

#include <string>

#include "platform/Text.h"

HMODULE LoadLibraryW(LPCWSTR) { return nullptr; }

FARPROC GetProcAddress(HMODULE, LPCSTR) { return nullptr; }

BOOL FreeLibrary(HMODULE) { return FALSE; }

DWORD GetModuleFileNameW(HMODULE module, char16_t* fileName, DWORD size) {
    if (module || !fileName || size == 0) return 0;
    // The kernel's link names the program wherever it was started from.
    std::string path(4096, '\0');
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
        if (n <= 0) return 0;
        if (static_cast<std::size_t>(n) < path.size()) {
            path.resize(static_cast<std::size_t>(n));
            break;
        }
        if (path.size() >= (1u << 20)) return 0;
        path.resize(path.size() * 2);
    }
    const std::u16string wide = Utf8ToUtf16(path);
    const bool cut = wide.size() >= size;
    const std::size_t units = cut ? size - 1 : wide.size();
    wide.copy(fileName, units);
    fileName[units] = 0;
    return cut ? size : static_cast<DWORD>(units);
}
