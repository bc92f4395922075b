#include "VaskUtils/Path.h"

#include "VaskUtils/UtilsString.h"

std::string NativePath(const char16_t* path) {
    std::string out = ToUtf8(path ? std::u16string_view(path) : std::u16string_view());
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

std::FILE* OpenFile(const char16_t* path, const char* mode) {
    if (!path || !*path || !mode) return nullptr;
    return std::fopen(NativePath(path).c_str(), mode);
}
