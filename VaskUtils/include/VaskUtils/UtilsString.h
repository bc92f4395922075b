#pragma once
// Wide-string functions. Every text of the system is UTF-16 (char16_t units,
// no surrogate handling) ended by a 0 unit. Output buffers are always given
// with their size in units: copies truncate to size-1 units and terminate.
#include <string>
#include <string_view>

#include "VaskUtils/Types.h"

std::size_t StringLength(const char16_t* s);  // 0 for null
u32 StringLengthA(const char* s);              // bytes before the terminator, 0 for null

// Bounded copy and append; both return dst.
char16_t* StringCopy(char16_t* dst, std::size_t dstSize, const char16_t* src);
char16_t* StringAppend(char16_t* dst, std::size_t dstSize, const char16_t* src);
template <std::size_t N>
char16_t* StringCopy(char16_t (&dst)[N], const char16_t* src) { return StringCopy(dst, N, src); }
template <std::size_t N>
char16_t* StringAppend(char16_t (&dst)[N], const char16_t* src) { return StringAppend(dst, N, src); }

// A new MemAlloc'ed copy of the first `length` units (the whole string when 0),
// terminated; null when the allocation fails. Release with MemFree.
char16_t* StringDuplicate(const char16_t* s, u32 length = 0);

// Terminates the string at the last occurrence of c and returns that position;
// null (string unchanged) when c is absent.
char16_t* TruncateAtLastChar(char16_t* s, char16_t c);

// The last "." after the last "\" and "/", or a static empty string.
const char16_t* GetFileExtension(const char16_t* path);
// Just after the later of the last "\" and "/"; the whole path when neither; null for null.
const char16_t* GetFileName(const char16_t* path);
inline char16_t* GetFileName(char16_t* path) {
    return const_cast<char16_t*>(GetFileName(static_cast<const char16_t*>(path)));
}

i32 StringEqual(const char16_t* a, const char16_t* b);         // 0 equal, -1 otherwise
Result StringEqualNoCase(const char16_t* a, const char16_t* b);  // ASCII letters fold; 0 or ERR_FAIL

void ComplementString(char16_t* s);
u32 ReplaceChar(char16_t* s, char16_t from, char16_t to);
u32 CountChar(const char16_t* s, char16_t c);
// Not empty and only "-", "+" and the digits 0-9.
bool IsNumber(const char16_t* s);

// Low byte of each unit, then a 0 byte (bounded by dstSize bytes).
void WideToNarrow(const char16_t* src, char* dst, std::size_t dstSize);
// Each byte zero-extended (Latin-1), then a 0 unit (bounded by dstSize units).
void NarrowToWide(const char* src, char16_t* dst, std::size_t dstSize);

// Decimal conversion of the getters: the low byte of each unit (non-ASCII
// becomes '?'), leading white space skipped, one optional sign, digits up to
// the first other character; wraps modulo 2^32. No digits give 0.
i32 ParseDecimal(const char16_t* s);

// UTF-8 at the edges of the system (file names, terminals, tools).
std::string ToUtf8(std::u16string_view s);
std::u16string FromUtf8(std::string_view s);
// For literals and tests: u"..." from a narrow ASCII/Latin-1 text.
std::u16string Widen(std::string_view s);
