#include "VaskUtils/Log.h"

#include <cstdio>

#include "VaskUtils/Path.h"
#include "VaskUtils/UtilsString.h"

void LogWriteText(const char16_t* logPath, const char16_t* text) {
    // There is no debugger channel here; standard output and the file remain.
    std::string utf8 = ToUtf8(text ? std::u16string_view(text) : std::u16string_view());
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
    if (!logPath || !*logPath) return;
    std::FILE* f = OpenFile(logPath, "a");
    if (!f) return;
    std::fwrite(utf8.data(), 1, utf8.size(), f);
    std::fflush(f);
    std::fclose(f);
}
