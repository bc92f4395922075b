// UTF-16 text for SDL's UTF-8 calls, and the millisecond clock of the queue.
#include <time.h>

#include "Internal.h"
#include "platform/Text.h"

namespace platform_detail {

std::size_t Utf16Length(LPCWSTR text) {
    std::size_t n = 0;
    if (text) {
        while (text[n]) ++n;
    }
    return n;
}

std::string Utf16ToUtf8(LPCWSTR text) {
    return ::Utf16ToUtf8(std::u16string_view(text ? text : u""));
}

std::u16string FoldCase(LPCWSTR text) {
    std::u16string out(text ? text : u"");
    for (char16_t& c : out) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return out;
}

std::int64_t NowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace platform_detail
