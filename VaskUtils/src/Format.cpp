/*
 * Implements printf-style formatting into UTF-16 text from an array of typed FormatArg values
 * rather than a variable argument list. FormatAll walks the format once and parses flags, width,
 * precision, length modifiers and the conversion into a Spec. It then passes the next argument to
 * the integer, float, text or char formatter, all of which write through PutPadded. Output goes to
 * a sink: BufferSink fills a fixed caller buffer and truncates, while StringSink grows a string.
 * An argument whose kind doesn't suit its conversion prints "(?)"; a missing argument prints
 * nothing.
 */
#include "VaskUtils/Format.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Holds the parsed conversion options; a precision of -1 means none was given.
struct Spec {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    int width = 0;
    int precision = -1;
    bool narrowString = false;  // "%S", "%hs": the format asks for a narrow text
};

class BufferSink {
public:
    BufferSink(char16_t* out, std::size_t size) : m_pOut(out), m_nSize(size) {}
    void Put(char16_t c) {
        // Keeps one slot for the terminator, so with size 4 at most 3 characters are stored and
        // later ones are dropped. Count reports only stored characters, not the untruncated
        // length, and a null buffer counts 0.
        if (m_pOut && m_nCount + 1 < m_nSize) m_pOut[m_nCount++] = c;
    }
    void Finish() {
        // Writes the terminator right after the last stored character; a buffer of size zero gets
        // none.
        if (m_pOut && m_nSize) m_pOut[m_nCount] = 0;
    }
    u32 Count() const { return static_cast<u32>(m_nCount); }

private:
    char16_t* m_pOut;
    std::size_t m_nSize;
    std::size_t m_nCount = 0;
};

class StringSink {
public:
    void Put(char16_t c) { m_Text += c; }
    void Finish() {}
    std::u16string m_Text;
};

template <class Sink>
void PutRepeat(Sink& sink, char16_t c, int n) {
    for (int i = 0; i < n; ++i) sink.Put(c);
}

// Writes prefix (sign, "0x") and body with the width, justification and zero padding of spec.
template <class Sink>
void PutPadded(Sink& sink, const Spec& spec, std::string_view prefix, const char16_t* body,
               std::size_t bodyLen, bool zeroAllowed) {
    int len = static_cast<int>(prefix.size() + bodyLen);
    // Example: width 6 with prefix "-" and body "42" gives pad 3. Zero padding then yields
    // "-00042", and right justification yields "   -42".
    int pad = spec.width > len ? spec.width - len : 0;
    // Zero padding needs the 0 flag, a caller that allows it, and no left justification. The zeros
    // go between the prefix and the body.
    bool zero = spec.zero && zeroAllowed && !spec.left;
    if (!spec.left && !zero) PutRepeat(sink, u' ', pad);
    for (char c : prefix) sink.Put(static_cast<char16_t>(c));
    if (zero) PutRepeat(sink, u'0', pad);
    for (std::size_t i = 0; i < bodyLen; ++i) sink.Put(body[i]);
    if (spec.left) PutRepeat(sink, u' ', pad);
}

template <class Sink>
void PutAscii(Sink& sink, const Spec& spec, std::string_view prefix, std::string_view body,
              bool zeroAllowed) {
    // Widens each byte to one UTF-16 unit; every body passed here comes from to_chars and is plain
    // ASCII.
    std::u16string wide(body.begin(), body.end());
    PutPadded(sink, spec, prefix, wide.data(), wide.size(), zeroAllowed);
}

template <class Sink>
void PutMismatch(Sink& sink) {
    for (char c : std::string_view("(?)")) sink.Put(static_cast<char16_t>(c));
}

// The argument as an unsigned number of its own width (negative values wrap).
u64 AsUnsigned(const FormatArg& a) {
    // Example: a signed -1 with m_nBits 32 becomes 0xFFFFFFFF. With m_nBits 0 or 64 no mask is
    // applied.
    u64 v = a.m_Kind == FormatArg::Kind::Signed ? static_cast<u64>(a.m_i) : a.m_u;
    if (a.m_nBits > 0 && a.m_nBits < 64) v &= (u64(1) << a.m_nBits) - 1;
    return v;
}

template <class Sink>
void FormatInteger(Sink& sink, const Spec& spec, char conv, const FormatArg& a) {
    if (a.m_Kind != FormatArg::Kind::Signed && a.m_Kind != FormatArg::Kind::Unsigned &&
        a.m_Kind != FormatArg::Kind::Pointer) {
        PutMismatch(sink);
        return;
    }
    std::string prefix;
    u64 magnitude;
    int base = 10;
    bool upper = false;
    if (conv == 'd' || conv == 'i') {
        // "%d" reads a signed number: an unsigned argument of int width or
        // more is taken as signed of its own width, as printf would read it.
        i64 value = a.m_Kind == FormatArg::Kind::Signed ? a.m_i : static_cast<i64>(a.m_u);
        // Example: an unsigned 32-bit 0xFFFFFFFF prints as -1 under %d.
        if (a.m_Kind != FormatArg::Kind::Signed && a.m_nBits == 32) value = static_cast<i32>(a.m_u);
        if (value < 0) {
            prefix = "-";
            // Computed in unsigned arithmetic so the most negative 64-bit value still gets its
            // magnitude.
            magnitude = 0 - static_cast<u64>(value);
        } else {
            magnitude = static_cast<u64>(value);
            if (spec.plus) prefix = "+";
            else if (spec.space) prefix = " ";
        }
    } else {
        magnitude = AsUnsigned(a);
        if (conv == 'x' || conv == 'X' || conv == 'p') {
            base = 16;
            // %X and %p print upper-case hex digits. %p never gets the 0x prefix, and %#x adds it
            // only for a nonzero value.
            upper = conv != 'x';
            if (spec.alt && magnitude != 0 && conv != 'p') prefix = conv == 'x' ? "0x" : "0X";
        } else if (conv == 'o') {
            base = 8;
        }
    }
    // 72 characters exceed the 22 digits of the longest u64 written here, which is the octal form.
    char digits[72];
    auto res = std::to_chars(digits, digits + sizeof(digits), magnitude, base);
    std::string body(digits, res.ptr);
    if (upper)
        for (char& c : body)
            if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 32);
    int precision = spec.precision;
    // A pointer always prints zero-filled to two hex digits per byte, 16 on a 64-bit build,
    // whatever precision the format gave.
    if (conv == 'p') precision = static_cast<int>(sizeof(void*) * 2);
    if (precision >= 0) {
        // Precision 0 with value 0 prints no digits, as in C. A larger precision left-fills with
        // zeros, so %.5d of 42 gives 00042.
        if (precision == 0 && magnitude == 0) body.clear();
        if (static_cast<int>(body.size()) < precision)
            body.insert(0, static_cast<std::size_t>(precision) - body.size(), '0');
    }
    // %#o ensures a leading 0, even when the body is empty.
    if (conv == 'o' && spec.alt && (body.empty() || body[0] != '0')) body.insert(0, "0");
    // A precision turns zero padding off, as in C.
    PutAscii(sink, spec, prefix, body, spec.precision < 0);
}

template <class Sink>
void FormatFloat(Sink& sink, const Spec& spec, char conv, const FormatArg& a) {
    double v;
    if (a.m_Kind == FormatArg::Kind::Float) v = a.m_f;
    else if (a.m_Kind == FormatArg::Kind::Signed) v = static_cast<double>(a.m_i);
    else if (a.m_Kind == FormatArg::Kind::Unsigned) v = static_cast<double>(a.m_u);
    else {
        PutMismatch(sink);
        return;
    }
    std::string prefix;
    // signbit catches negative zero, so -0.0 prints with its minus; NaN never gets a minus here.
    if (std::signbit(v) && !std::isnan(v)) {
        prefix = "-";
        v = -v;
    } else if (spec.plus) {
        prefix = "+";
    } else if (spec.space) {
        prefix = " ";
    }
    char buf[400];
    int precision = spec.precision < 0 ? 6 : spec.precision;
    // The default precision is 6, and anything above 100 is cut to 100. Output that still doesn't
    // fit the 400-character buffer makes to_chars fail and prints (?).
    if (precision > 100) precision = 100;
    std::to_chars_result res;
    // Upper-case conversions also upper-case the exponent marker and the inf or nan text.
    bool upper = conv == 'E' || conv == 'G' || conv == 'F';
    switch (conv) {
    case 'e':
    case 'E':
        res = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::scientific, precision);
        break;
    case 'g':
    case 'G':
        // %g with precision 0 uses one significant digit, as in C.
        res = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::general,
                            precision == 0 ? 1 : precision);
        break;
    default:
        res = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::fixed, precision);
        break;
    }
    if (res.ec != std::errc()) {
        PutMismatch(sink);
        return;
    }
    std::string body(buf, res.ptr);
    if (spec.alt && precision == 0 && body.find('.') == std::string::npos && std::isfinite(v) &&
        conv != 'g' && conv != 'G')
        body += '.';
    if (upper)
        for (char& c : body)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    // Zero padding is dropped for infinities and NaN, so they pad with spaces.
    PutAscii(sink, spec, prefix, body, std::isfinite(v));
}

template <class Sink>
void FormatText(Sink& sink, const Spec& spec, const FormatArg& a) {
    static const char16_t kNull[] = u"(null)";
    std::u16string widened;
    const char16_t* text;
    if (a.m_Kind == FormatArg::Kind::Wide) {
        // Null text prints (null), whether the argument is wide or narrow.
        text = a.m_ws ? a.m_ws : kNull;
    } else if (a.m_Kind == FormatArg::Kind::Narrow) {
        if (a.m_ns) {
            // Narrow text is widened byte by byte, each byte becoming the code unit of the same
            // value, with no multibyte decoding.
            for (const char* p = a.m_ns; *p; ++p) widened += static_cast<unsigned char>(*p);
            text = widened.c_str();
        } else {
            text = kNull;
        }
    } else {
        PutMismatch(sink);
        return;
    }
    // Precision caps the number of code units printed, so %.3s of "abcdef" prints "abc".
    std::size_t len = 0;
    while (text[len] && (spec.precision < 0 || len < static_cast<std::size_t>(spec.precision))) ++len;
    PutPadded(sink, spec, {}, text, len, false);
}

template <class Sink>
void FormatChar(Sink& sink, const Spec& spec, const FormatArg& a) {
    if (a.m_Kind != FormatArg::Kind::Signed && a.m_Kind != FormatArg::Kind::Unsigned) {
        PutMismatch(sink);
        return;
    }
    char16_t c = static_cast<char16_t>(AsUnsigned(a) & 0xFFFF);
    // Narrow %C and %hc keep only the low byte; other char conversions keep the low 16 bits.
    if (spec.narrowString) c &= 0xFF;
    PutPadded(sink, spec, {}, &c, 1, false);
}

template <class Sink>
void FormatAll(Sink& sink, const char16_t* fmt, const FormatArg* args, std::size_t count) {
    std::size_t next = 0;
    // Reads a * width or precision from the next argument, clamped to ±10000. The argument slot is
    // used up even when it is missing or not an integer, and then out stays unchanged.
    auto takeInt = [&](int& out) {
        if (next < count && (args[next].m_Kind == FormatArg::Kind::Signed ||
                             args[next].m_Kind == FormatArg::Kind::Unsigned)) {
            i64 v = args[next].m_Kind == FormatArg::Kind::Signed ? args[next].m_i
                                                                 : static_cast<i64>(args[next].m_u);
            out = v > 10000 ? 10000 : (v < -10000 ? -10000 : static_cast<int>(v));
        }
        ++next;
    };
    if (!fmt) {
        sink.Finish();
        return;
    }
    for (const char16_t* p = fmt; *p;) {
        if (*p != u'%') {
            sink.Put(*p++);
            continue;
        }
        const char16_t* start = p++;
        if (*p == u'%') {
            sink.Put(u'%');
            ++p;
            continue;
        }
        Spec spec;
        for (;; ++p) {
            if (*p == u'-') spec.left = true;
            else if (*p == u'+') spec.plus = true;
            else if (*p == u' ') spec.space = true;
            else if (*p == u'#') spec.alt = true;
            else if (*p == u'0') spec.zero = true;
            else break;
        }
        if (*p == u'*') {
            takeInt(spec.width);
            // A negative * width means left justification with its absolute value, as in C.
            if (spec.width < 0) {
                spec.left = true;
                spec.width = -spec.width;
            }
            ++p;
        } else {
            while (*p >= u'0' && *p <= u'9') {
                // Digits stop accumulating once the value reaches 10000, so "%123456d" gives width
                // 12345 and the remaining digit is skipped.
                if (spec.width < 10000) spec.width = spec.width * 10 + (*p - u'0');
                ++p;
            }
        }
        if (*p == u'.') {
            ++p;
            // A lone "." means precision 0. A negative * precision counts as none given, since
            // later checks only act on values of 0 or more.
            spec.precision = 0;
            if (*p == u'*') {
                takeInt(spec.precision);
                ++p;
            } else {
                while (*p >= u'0' && *p <= u'9') {
                    if (spec.precision < 10000) spec.precision = spec.precision * 10 + (*p - u'0');
                    ++p;
                }
            }
        }
        // Length modifiers: the argument's own type decides an integer's width;
        // "h" still reads a 16-bit value, and "h"/"l" choose narrow or wide text.
        bool shortForm = false, wideForm = false;
        for (;;) {
            if (*p == u'h') { shortForm = true; ++p; }
            else if (*p == u'l' || *p == u'w') { wideForm = true; ++p; }
            else if (*p == u'L' || *p == u'z' || *p == u'j' || *p == u't') ++p;
            else if (*p == u'I') {
                ++p;
                if ((p[0] == u'6' && p[1] == u'4') || (p[0] == u'3' && p[1] == u'2')) p += 2;
            } else break;
        }
        char16_t conv = *p;
        if (!conv) {  // a format ending in a lone "%..." prints as written
            for (const char16_t* q = start; q < p; ++q) sink.Put(*q);
            break;
        }
        ++p;
        // A conversion beyond the supplied arguments prints nothing but still advances next.
        const FormatArg* arg = next < count ? &args[next] : nullptr;
        switch (conv) {
        case u'd': case u'i': case u'u': case u'x': case u'X': case u'o': case u'p':
            if (arg) {
                FormatArg a = *arg;
                if (shortForm && a.m_Kind != FormatArg::Kind::Pointer) {
                    // "%hd"/"%hu" read a 16-bit value
                    u16 low = static_cast<u16>(AsUnsigned(a));
                    a = (conv == u'd' || conv == u'i') ? FormatArg(static_cast<i16>(low)) : FormatArg(low);
                }
                FormatInteger(sink, spec, static_cast<char>(conv), a);
            }
            ++next;
            break;
        case u'f': case u'F': case u'e': case u'E': case u'g': case u'G':
            if (arg) FormatFloat(sink, spec, static_cast<char>(conv), *arg);
            ++next;
            break;
        case u's': case u'S': case u'Z':
            // %S and %hs mark narrow text, while %s and %ls mark wide text. FormatText itself
            // reads the text as the argument's own kind.
            spec.narrowString = (conv == u'S' && !wideForm) || (conv == u's' && shortForm);
            if (arg) FormatText(sink, spec, *arg);
            ++next;
            break;
        case u'c': case u'C':
            spec.narrowString = (conv == u'C' && !wideForm) || (conv == u'c' && shortForm);
            if (arg) FormatChar(sink, spec, *arg);
            ++next;
            break;
        case u'n':  // never writes through an argument
            ++next;
            break;
        default:  // unknown conversion: printed as written
            // An unknown conversion consumes no argument.
            for (const char16_t* q = start; q < p; ++q) sink.Put(*q);
            break;
        }
    }
    // Terminates the buffer even after the early break on a trailing %.
    sink.Finish();
}

}  // namespace

u32 FormatStringArgs(char16_t* out, std::size_t outSize, const char16_t* format,
                     const FormatArg* args, std::size_t count) {
    BufferSink sink(out, outSize);
    FormatAll(sink, format, args, count);
    // Returns the characters stored, not counting the terminator. A result of outSize - 1 may mean
    // the output was cut.
    return sink.Count();
}

std::u16string FormatToStringArgs(const char16_t* format, const FormatArg* args, std::size_t count) {
    StringSink sink;
    FormatAll(sink, format, args, count);
    return std::move(sink.m_Text);
}
