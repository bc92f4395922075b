#pragma once
// UTF-16 text at the edges of the system that speak UTF-8: file names, the
// window system and terminals. A lone surrogate becomes U+FFFD; invalid or
// truncated UTF-8 sequences become U+FFFD.
#include <string>
#include <string_view>

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);
