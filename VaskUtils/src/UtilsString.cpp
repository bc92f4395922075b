/*
 * Provides helpers for zero-terminated UTF-16 strings: length, bounded copy and append, heap
 * duplication through MemAlloc, path splitting on both slash kinds, comparison, in-place rewriting
 * and counting, number checks and parsing, and narrow and UTF-8 conversions. The bounded writers
 * take the destination size in units and always leave a non-empty destination terminated, cutting
 * text that does not fit. Null pointer inputs are read as empty strings or give a null, zero or
 * unchanged result.
 */
#include "VaskUtils/UtilsString.h"

#include <cstring>

#include "VaskUtils/Memory.h"
#include "platform/Text.h"

std::size_t StringLength(const char16_t* s) {
    if (!s) return 0;
    std::size_t n = 0;
    while (s[n]) ++n;
    return n;
}

u32 StringLengthA(const char* s) {
    return s ? static_cast<u32>(std::strlen(s)) : 0;
}

// Copies at most dstSize - 1 units, so dstSize 4 with src "hello" gives "hel"; a null src leaves
// an empty string.
char16_t* StringCopy(char16_t* dst, std::size_t dstSize, const char16_t* src) {
    if (!dst || dstSize == 0) return dst;
    std::size_t i = 0;
    if (src) {
        for (; i + 1 < dstSize && src[i]; ++i) dst[i] = src[i];
    }
    dst[i] = 0;
    return dst;
}

// Appends into the room left after dst's terminator, so dstSize 8 holding "abc" plus "defgh" gives
// "abcdefg". When no terminator lies within dstSize, the last unit becomes the terminator and
// nothing is appended.
char16_t* StringAppend(char16_t* dst, std::size_t dstSize, const char16_t* src) {
    if (!dst || dstSize == 0) return dst;
    std::size_t len = 0;
    while (len < dstSize && dst[len]) ++len;
    if (len >= dstSize) {  // unterminated: terminate at the end
        dst[dstSize - 1] = 0;
        return dst;
    }
    StringCopy(dst + len, dstSize - len, src);
    return dst;
}

// A length of 0 copies the whole string. A nonzero length is a cap that also stops at the
// terminator, so "ab" with length 5 copies 2 units. The result is a new MemAlloc block that the
// caller frees with MemFree, or null if the allocation fails.
char16_t* StringDuplicate(const char16_t* s, u32 length) {
    if (!s) length = 0;  // a null string duplicates as empty
    std::size_t n = length ? length : StringLength(s);
    if (length && s) {
        // never read past the source's own terminator
        std::size_t avail = 0;
        while (avail < n && s[avail]) ++avail;
        n = avail;
    }
    char16_t* out = static_cast<char16_t*>(MemAlloc((n + 1) * sizeof(char16_t)));
    if (!out) return nullptr;
    for (std::size_t i = 0; i < n; ++i) out[i] = s[i];
    out[n] = 0;
    return out;
}

// Cuts the string at the last occurrence of c and returns where c stood, which is now the
// terminator: "a/b/c" with '/' becomes "a/b". Without c, the string stays as it is and null is
// returned.
char16_t* TruncateAtLastChar(char16_t* s, char16_t c) {
    if (!s) return nullptr;
    char16_t* last = nullptr;
    for (char16_t* p = s; *p; ++p)
        if (*p == c) last = p;
    if (last) *last = 0;
    return last;
}

// Returns the suffix from the last dot, dot included, when that dot follows every separator, and a
// static empty string otherwise. So "a/demo.obj.3dx" gives ".3dx", "a.b/noext" gives "" and
// "dir/.hidden" gives ".hidden".
const char16_t* GetFileExtension(const char16_t* path) {
    static const char16_t kEmpty[1] = {0};
    if (!path) return kEmpty;
    const char16_t* dot = nullptr;
    const char16_t* sep = nullptr;
    for (const char16_t* p = path; *p; ++p) {
        if (*p == u'.') dot = p;
        else if (*p == u'\\' || *p == u'/') sep = p;
    }
    if (dot && (!sep || dot > sep)) return dot;
    return kEmpty;
}

// Points just past the last slash or backslash, at the whole path when there is none, and at the
// terminator when the path ends in a separator.
const char16_t* GetFileName(const char16_t* path) {
    if (!path) return nullptr;
    const char16_t* name = path;
    for (const char16_t* p = path; *p; ++p)
        if (*p == u'\\' || *p == u'/') name = p + 1;
    return name;
}

// Returns 0 for equal and -1 for any difference, with no ordering. Null counts as empty, so null
// and "" are equal.
i32 StringEqual(const char16_t* a, const char16_t* b) {
    static const char16_t kEmpty[1] = {0};
    if (!a) a = kEmpty;
    if (!b) b = kEmpty;
    for (;; ++a, ++b) {
        if (*a != *b) return -1;
        if (!*a) return 0;
    }
}

// Only ASCII letters are folded. Lengths must match first, then a-z is lowered by 32 to A-Z, and
// every other unit must match exactly.
Result StringEqualNoCase(const char16_t* a, const char16_t* b) {
    std::size_t la = StringLength(a), lb = StringLength(b);
    if (la != lb) return ERR_FAIL;
    for (std::size_t i = 0; i < la; ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
        if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
        if (x != y) return ERR_FAIL;
    }
    return ERR_OK;
}

// Flips every bit of each unit in place, up to the terminator.
void ComplementString(char16_t* s) {
    if (!s) return;
    for (; *s; ++s) *s = static_cast<char16_t>(~*s);
}

// Returns how many units were replaced.
u32 ReplaceChar(char16_t* s, char16_t from, char16_t to) {
    u32 n = 0;
    if (!s) return 0;
    for (; *s; ++s)
        if (*s == from) {
            *s = to;
            ++n;
        }
    return n;
}

u32 CountChar(const char16_t* s, char16_t c) {
    u32 n = 0;
    if (!s) return 0;
    for (; *s; ++s)
        if (*s == c) ++n;
    return n;
}

// Accepts only digits, '+' and '-', in any position and any number, so it checks characters rather
// than form; empty and null strings are not numbers.
bool IsNumber(const char16_t* s) {
    if (!s || !*s) return false;
    for (; *s; ++s)
        if (!(*s == u'-' || *s == u'+' || (*s >= u'0' && *s <= u'9'))) return false;
    return true;
}

// Keeps only the low byte of each unit, so U+00E9 becomes byte 0xE9 and any unit above 0xFF loses
// its high byte; at most dstSize - 1 units are written.
void WideToNarrow(const char16_t* src, char* dst, std::size_t dstSize) {
    if (!dst || dstSize == 0) return;
    std::size_t i = 0;
    if (src)
        for (; i + 1 < dstSize && src[i]; ++i) dst[i] = static_cast<char>(src[i] & 0xFF);
    dst[i] = 0;
}

// Bytes go through unsigned char, so 0xE9 becomes U+00E9 rather than a sign-extended unit.
void NarrowToWide(const char* src, char16_t* dst, std::size_t dstSize) {
    if (!dst || dstSize == 0) return;
    std::size_t i = 0;
    if (src)
        for (; i + 1 < dstSize && src[i]; ++i)
            dst[i] = static_cast<char16_t>(static_cast<unsigned char>(src[i]));
    dst[i] = 0;
}

// Skips leading ASCII whitespace, where non-ASCII units map to '?' and stop the skip, then takes
// one optional sign and digits up to the first non-digit, so "  -42x" gives -42. Digits accumulate
// in u32 and the sign is applied by unsigned negation: "-2147483648" builds 2147483648 and negates
// to the bit pattern of -2147483648, and larger inputs wrap modulo 2^32.
i32 ParseDecimal(const char16_t* s) {
    if (!s) return 0;
    auto narrow = [](char16_t u) -> char { return u < 0x80 ? static_cast<char>(u) : '?'; };
    while (*s) {
        char c = narrow(*s);
        if (c == ' ' || (c >= '\t' && c <= '\r')) ++s;
        else break;
    }
    bool negative = false;
    if (*s == u'+' || *s == u'-') {
        negative = *s == u'-';
        ++s;
    }
    u32 value = 0;
    for (; *s >= u'0' && *s <= u'9'; ++s) value = value * 10u + static_cast<u32>(*s - u'0');
    if (negative) value = 0u - value;
    return static_cast<i32>(value);
}

std::string ToUtf8(std::u16string_view s) { return Utf16ToUtf8(s); }

std::u16string FromUtf8(std::string_view s) { return Utf8ToUtf16(s); }

// Maps each byte to the unit of the same value with no UTF-8 decoding, so a two-byte UTF-8
// character becomes two units.
std::u16string Widen(std::string_view s) {
    std::u16string out(s.size(), u'\0');
    for (std::size_t i = 0; i < s.size(); ++i) out[i] = static_cast<unsigned char>(s[i]);
    return out;
}
