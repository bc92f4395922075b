/*
 * Converts UTF-16 paths to UTF-8, turning backslashes into slashes, and opens files through that
 * form. Each successful read-mode open is reported to an observer that tests may install.
 */
#include "VaskUtils/Path.h"

#include "VaskUtils/UtilsString.h"

std::string NativePath(const char16_t* path) {
    std::string out = ToUtf8(path ? std::u16string_view(path) : std::u16string_view());
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

namespace {
ReadObserverFn g_pfnReadObserver = nullptr;
}  // namespace

void SetReadObserverForTesting(ReadObserverFn observer) { g_pfnReadObserver = observer; }

void NotifyReadObserver(const char16_t* name, const PackerEntry* archive) {
    if (g_pfnReadObserver) g_pfnReadObserver(name, archive);
}

std::FILE* OpenFile(const char16_t* path, const char* mode) {
    if (!path || !*path || !mode) return nullptr;
    std::FILE* file = std::fopen(NativePath(path).c_str(), mode);
    if (file && mode[0] == 'r') NotifyReadObserver(path, nullptr);
    return file;
}

FileReadResult ReadWholeFile(const char16_t* path, std::string* out, std::size_t maxSize) {
    out->clear();
    std::FILE* file = OpenFile(path, "rb");
    if (!file) return FileReadResult::CannotOpen;
    char chunk[65536];
    std::size_t n;
    bool tooLarge = false;
    // Reads in 64 KiB chunks and stops once the total passes maxSize, so a file of exactly maxSize
    // bytes is Ok. On TooLarge, out holds the bytes read so far.
    while (!tooLarge && (n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        out->append(chunk, n);
        tooLarge = out->size() > maxSize;
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (tooLarge) return FileReadResult::TooLarge;
    return failed ? FileReadResult::CannotRead : FileReadResult::Ok;
}
