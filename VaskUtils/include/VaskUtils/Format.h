#pragma once
// The one text formatter of the system: printf formats with the meanings of
// the Windows wide printf family ("%s" takes a UTF-16 string in a UTF-16
// format, "%S"/"%hs" a narrow one; "%c" a UTF-16 unit), but the arguments are
// passed type-safely. The argument's own type decides how it is read: a narrow
// string given to "%s" still prints as text, an i64 given to "%d" prints whole.
// A conversion that does not fit its argument prints "(?)"; a missing argument
// prints nothing.
#include <string>
#include <string_view>
#include <type_traits>

#include "VaskUtils/Types.h"

class FormatArg {
public:
    enum class Kind : u8 { Signed, Unsigned, Float, Wide, Narrow, Pointer };

    // Types narrower than int are read as the int they promote to, as printf
    // reads them: "%x" of an i8 -1 is "ffffffff"; a plain char is signed.
    template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    FormatArg(T v) : m_nBits(static_cast<u8>(sizeof(T) < sizeof(int) ? sizeof(int) * 8 : sizeof(T) * 8)) {
        if constexpr (std::is_signed_v<T>) {
            m_Kind = Kind::Signed;
            m_i = static_cast<i64>(v);
        } else {
            m_Kind = Kind::Unsigned;
            m_u = static_cast<u64>(static_cast<std::make_unsigned_t<T>>(v));
        }
    }
    FormatArg(bool v) : m_Kind(Kind::Signed), m_nBits(32) { m_i = v ? 1 : 0; }
    template <class T, std::enable_if_t<std::is_enum_v<T>, int> = 0>
    FormatArg(T v) : FormatArg(static_cast<std::underlying_type_t<T>>(v)) {}
    FormatArg(double v) : m_Kind(Kind::Float), m_nBits(64) { m_f = v; }
    FormatArg(float v) : m_Kind(Kind::Float), m_nBits(64) { m_f = v; }
    FormatArg(const char16_t* s) : m_Kind(Kind::Wide), m_nBits(0) { m_ws = s; }
    FormatArg(char16_t* s) : FormatArg(static_cast<const char16_t*>(s)) {}
    FormatArg(const std::u16string& s) : FormatArg(s.c_str()) {}
    FormatArg(const char* s) : m_Kind(Kind::Narrow), m_nBits(0) { m_ns = s; }
    FormatArg(char* s) : FormatArg(static_cast<const char*>(s)) {}
    FormatArg(const std::string& s) : FormatArg(s.c_str()) {}
    FormatArg(const void* p) : m_Kind(Kind::Pointer), m_nBits(static_cast<u8>(sizeof(void*) * 8)) {
        m_u = reinterpret_cast<std::uintptr_t>(p);
    }
    FormatArg(std::nullptr_t) : FormatArg(static_cast<const void*>(nullptr)) {}

    Kind m_Kind;
    u8 m_nBits;  // width of the integer type after promotion
    union {
        i64 m_i;
        u64 m_u;
        double m_f;
        const char16_t* m_ws;
        const char* m_ns;
    };
};

// Formats into out (size in units, truncating, always terminated when size > 0);
// returns the number of units written before the terminator.
u32 FormatStringArgs(char16_t* out, std::size_t outSize, const char16_t* format,
                     const FormatArg* args, std::size_t count);
std::u16string FormatToStringArgs(const char16_t* format, const FormatArg* args, std::size_t count);

template <class... A>
u32 FormatString(char16_t* out, std::size_t outSize, const char16_t* format, const A&... args) {
    if constexpr (sizeof...(A) == 0) {
        return FormatStringArgs(out, outSize, format, nullptr, 0);
    } else {
        const FormatArg list[] = {FormatArg(args)...};
        return FormatStringArgs(out, outSize, format, list, sizeof...(A));
    }
}

template <std::size_t N, class... A>
u32 FormatString(char16_t (&out)[N], const char16_t* format, const A&... args) {
    return FormatString(out, N, format, args...);
}

template <class... A>
std::u16string FormatToString(const char16_t* format, const A&... args) {
    if constexpr (sizeof...(A) == 0) {
        return FormatToStringArgs(format, nullptr, 0);
    } else {
        const FormatArg list[] = {FormatArg(args)...};
        return FormatToStringArgs(format, list, sizeof...(A));
    }
}
