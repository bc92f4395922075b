#pragma once
// Two columns of the strings manager's 17-row language table that the font
// and the file-name helpers need: the code that names a language's files
// and the charset pages it draws with. Languages are numbered by row.
#include <iterator>

#include "VaskUtils/Types.h"

namespace language_columns {

inline constexpr const char16_t* kCodes[] = {u"en", u"fr", u"es", u"de", u"it", u"jp", u"ch", u"ko", u"ru",
                                             u"nl", u"pt", u"sv", u"th", u"vi", u"id", u"br", u"tr"};
inline constexpr u32 kPageMasks[] = {0x1, 0x1, 0x1,  0x1,  0x1, 0x4, 0x8, 0x10, 0x2,
                                     0x1, 0x1, 0x1, 0x40, 0x80, 0x1, 0x1, 0x1};
static_assert(std::size(kCodes) == std::size(kPageMasks));
inline constexpr u32 kCount = static_cast<u32>(std::size(kCodes));

}  // namespace language_columns
