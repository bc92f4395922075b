/*
 * Compiles the line-based text into little-endian bytes. CompileRawText strips each line's comment
 * and splits the rest into a type word and a value. It finds the type in kTypes, Encode turns the
 * value into bits of that width, and WriteField appends them to a growable memory stream. The
 * stream's contents are copied into body at the end. The first bad line stops compilation, reports
 * its 1-based number and leaves body empty.
 */
#include "RawText.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "VaskUtils/Stream.h"

namespace {

// One entry per accepted type word; Encode derives the allowed range from bytes and isSigned, and
// isFloat sends the value through strtof instead.
struct TypeInfo {
    const char* name;
    int bytes;
    bool isSigned;
    bool isFloat;
};

constexpr TypeInfo kTypes[] = {
    {"u8", 1, false, false},  {"u16", 2, false, false}, {"u32", 4, false, false}, {"i8", 1, true, false},
    {"i16", 2, true, false},  {"i32", 4, true, false},  {"f32", 4, false, true},
};

// Exact, case-sensitive comparison, so "U8" or "u64" give nullptr and an unknown-type error.
const TypeInfo* FindType(const std::string& name) {
    for (const TypeInfo& t : kTypes)
        if (name == t.name) return &t;
    return nullptr;
}

// Only the low bytes of bits are written. Encode has already checked that the value fits the
// width, so the narrowing casts lose nothing.
bool WriteField(CStream* out, const TypeInfo& type, std::uint32_t bits) {
    if (type.bytes == 1) return out->WriteU8(static_cast<u8>(bits));
    if (type.bytes == 2) return out->WriteU16(static_cast<u16>(bits));
    return out->WriteU32(bits);
}

// The value's bits; false with the problem when the text is no value of the type.
bool Encode(const TypeInfo& type, const std::string& text, std::uint32_t* bits, std::string* problem) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // Cleared so that an ERANGE seen afterwards can only come from this strtof or strtoull call.
    errno = 0;
    if (type.isFloat) {
        const float v = std::strtof(begin, &end);
        // The whole token must be consumed: "1.0f" stops at 'f' and "fast" converts nothing, and
        // both are refused.
        if (end == begin || *end) {
            *problem = "not a number: " + text;
            return false;
        }
        // strtof accepts "inf" and "nan", so isfinite refuses them; ERANGE catches overflow such
        // as 1e39.
        if (errno == ERANGE || !std::isfinite(v)) {
            *problem = "out of range for f32: " + text;
            return false;
        }
        // Stores the float's own bit pattern, e.g. 16.0f becomes 0x41800000, which is written as
        // 00 00 80 41.
        std::memcpy(bits, &v, 4);
        return true;
    }
    // The sign is split off here and the range is checked on the magnitude, because strtoull would
    // accept a '-' itself and wrap it silently; "--1" and a lone sign are refused.
    const bool negative = text[0] == '-';
    const char* digits = negative || text[0] == '+' ? begin + 1 : begin;
    if (!*digits || *digits == '-' || *digits == '+') {
        *problem = "not an integer: " + text;
        return false;
    }
    // Decimal unless 0x: a leading zero is no octal here.
    const bool hex = digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    // An explicit base of 10 or 16 means "010" reads as ten, not eight.
    const unsigned long long magnitude = std::strtoull(hex ? digits + 2 : digits, &end, hex ? 16 : 10);
    // Refuses "0x" with no digits, trailing junk such as "12abc" or "1.5", and "0x-1", whose sign
    // strtoull would otherwise accept after the prefix.
    if (end == (hex ? digits + 2 : digits) || *end || (hex && (digits[2] == '-' || digits[2] == '+'))) {
        *problem = "not an integer: " + text;
        return false;
    }
    const int width = type.bytes * 8;
    // width is at most 32, so the 64-bit shift never overflows; for u16 maxUnsigned is 0xFFFF.
    const unsigned long long maxUnsigned = (1ull << width) - 1;
    const unsigned long long maxPositive = type.isSigned ? (1ull << (width - 1)) - 1 : maxUnsigned;
    // For i8 this gives 127 up and 128 down; unsigned types allow a magnitude of 0 only when
    // negative, so "u8 -1" is out of range.
    const unsigned long long maxNegative = type.isSigned ? 1ull << (width - 1) : 0;
    if (errno == ERANGE || (negative ? magnitude > maxNegative : magnitude > maxPositive)) {
        *problem = std::string("out of range for ") + type.name + ": " + text;
        return false;
    }
    // Two's complement within the width: "i16 -1" gives (0 - 1) & 0xFFFF = 0xFFFF, and "i32
    // -2147483648" gives 0x80000000.
    const unsigned long long value = negative ? (0ull - magnitude) & maxUnsigned : magnitude;
    *bits = static_cast<std::uint32_t>(value);
    return true;
}

}  // namespace

bool CompileRawText(const std::string& text, std::string* body, std::string* error) {
    body->clear();
    CStream_Static out(STREAM_WRITE | STREAM_NO_BUFFER | STREAM_GROWABLE, nullptr, 0);
    out.Open();
    std::istringstream lines(text);
    std::string line;
    // getline keeps the '\r' of a CRLF line; the word extraction below treats it as whitespace, so
    // CRLF texts compile like LF texts.
    for (int number = 1; std::getline(lines, line); ++number) {
        const std::size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string typeName, value, rest;
        // A blank or comment-only line has no words and is skipped, but it still counts for line
        // numbers.
        if (!(words >> typeName)) continue;
        auto fail = [&](const std::string& problem) {
            *error = std::to_string(number) + ": " + problem;
            body->clear();
            return false;
        };
        const TypeInfo* type = FindType(typeName);
        if (!type) return fail("unknown type " + typeName + " (u8, u16, u32, i8, i16, i32 or f32)");
        if (!(words >> value)) return fail(typeName + " needs a value");
        if (words >> rest) return fail("unexpected text after the value: " + rest);
        std::uint32_t bits = 0;
        std::string problem;
        if (!Encode(*type, value, &bits, &problem)) return fail(problem);
        if (!WriteField(&out, *type, bits)) return fail("out of memory");
    }
    // When no line produced a value, body stays as cleared above, so an empty text gives an empty
    // body and success.
    if (out.GetSize()) body->assign(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
    return true;
}
