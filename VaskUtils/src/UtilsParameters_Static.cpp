/*
 * Reads values out of INI-style parameter text held in one byte buffer. Each lookup walks the text
 * line by line, widening each byte to one UTF-16 unit; it finds the first header line naming the
 * section, then the first key line inside it, and converts the text after '=' for the typed
 * getters. CParameters_Static borrows the buffer it is given. The owning kinds hand AdoptText a
 * MemAlloc'ed buffer, which is unscrambled in place when it starts with its own size, and free it
 * again through ReleaseText. In search mode 1, FindKey remembers where the last found section's
 * body starts and tries from there first, while every setter refuses because the text is never
 * changed.
 */
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "VaskUtils/Bytes.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/UtilsString.h"

namespace {

// Line end units as ReadLine stores them; a 0 byte also ends a line but is stored as 0.
constexpr char16_t kLF = 10;
constexpr char16_t kCR = 13;

bool IsBlank(char16_t u) { return u == u'\t' || u == u' '; }

// Units examined by the header and key tests: the line without a trailing LF
// and a CR just before it.
u32 WithoutLineEnd(const char16_t* line, u32 length) {
    // Only one LF and a CR just before it are dropped: "a\r\n" gives 1 and "a\n\n" gives 2.
    if (length > 0 && line[length - 1] == kLF) {
        --length;
        if (length > 0 && line[length - 1] == kCR) --length;
    }
    return length;
}

// Widens one line starting at pos (< end) into the buffer: at most
// PARAM_MAX_LINE_CHARS units, then the line end unit and a 0. Units past the
// limit are skipped up to the line end, so a long line never splits into two.
// The end of the data ends the last line as an LF would.
const u8* ReadLine(const u8* pos, const u8* end, char16_t (&line)[PARAM_LINE_UNITS], u32* length) {
    u32 n = 0;
    // The line buffer must hold PARAM_MAX_LINE_CHARS units plus the end unit and the 0. With CR LF
    // endings, "x=1\r\n" gives the line "x=1\r" and then an empty line "\n", which ScanText skips.
    while (pos < end) {
        const u8 b = *pos++;
        // A 0 byte ends the line just as LF does, so text after a stray 0 starts a new line.
        if (b == kLF || b == kCR || b == 0) {
            line[n++] = b;
            line[n] = 0;
            *length = n;
            return pos;
        }
        // Units beyond the limit are dropped, but the loop keeps consuming bytes up to the line
        // end.
        if (n < PARAM_MAX_LINE_CHARS) line[n++] = b;
    }
    line[n++] = kLF;
    line[n] = 0;
    *length = n;
    return pos;
}

// Gives the value of one hex digit in either case, or -1 for anything else, which ParseHex8 takes
// as failure.
int HexDigit(char16_t u) {
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

bool IsDigit(char16_t u) { return u >= u'0' && u <= u'9'; }

// Space, tab, LF, VT, FF and CR.
bool IsSpace(char16_t u) { return u == u' ' || (u >= u'\t' && u <= u'\r'); }

// Narrows a double for GetFloat without an out-of-range conversion.
float ToFloat(double d) {
    // Infinities and NaN pass through the cast unchanged; only finite values beyond the float
    // range become an infinity of their sign, so 1e39 gives +inf and -1e39 gives -inf.
    if (std::isfinite(d) && std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
        return d < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

}  // namespace

// ---------------------------------------------------------------------------
// CParameters: the read-only setters.

u32 CParameters::SetSearchMode(u32 mode) {
    // Any value is stored, but FindKey caches the section start only when it is 1; the mode passed
    // is returned as is.
    m_nSearchMode = mode;
    return mode;
}

// The parameter text is read-only, so each setter refuses without looking at its arguments.
Result CParameters::SetBool(const char16_t*, const char16_t*, bool) { return ERR_FAIL; }
Result CParameters::SetUInt8(const char16_t*, const char16_t*, u8) { return ERR_FAIL; }
Result CParameters::SetUInt16(const char16_t*, const char16_t*, u16) { return ERR_FAIL; }
Result CParameters::SetInt(const char16_t*, const char16_t*, i32) { return ERR_FAIL; }
Result CParameters::SetHex(const char16_t*, const char16_t*, u32) { return ERR_FAIL; }
Result CParameters::SetFloat(const char16_t*, const char16_t*, float) { return ERR_FAIL; }
Result CParameters::SetDouble(const char16_t*, const char16_t*, double) { return ERR_FAIL; }
Result CParameters::SetString(const char16_t*, const char16_t*, const char16_t*) { return ERR_FAIL; }

// ---------------------------------------------------------------------------
// Line tests and value conversions.

bool SectionLineMatches(const char16_t* name, const char16_t* line, u32 length) {
    if (!name || !line) return false;
    const std::size_t nameLength = StringLength(name);
    // The line needs at least "[x]" and must be no shorter than the name; length still counts the
    // line end here.
    if (nameLength == 0 || length < 3 || length < nameLength) return false;
    const u32 n = WithoutLineEnd(line, length);
    bool inBrackets = false;
    std::size_t matched = 0;
    // Blanks are skipped anywhere, even inside the name: for "Video", "  [ Vid eo ]\n" matches.
    // Any other unit before '[' fails the line, and nothing after the first ']' is looked at.
    for (u32 i = 0; i < n; ++i) {
        const char16_t u = line[i];
        if (IsBlank(u)) continue;
        if (u == u'[') {
            inBrackets = true;
            continue;
        }
        // A ']' before the whole name has matched fails, e.g. "[Vid]" for "Video".
        if (u == u']') return matched == nameLength;
        if (!inBrackets || matched >= nameLength || u != name[matched]) return false;
        ++matched;
    }
    return false;
}

bool KeyLineMatches(const char16_t* key, const char16_t* line, u32 length, u32* equalsIndex) {
    if (!key || !line) return false;
    const std::size_t keyLength = StringLength(key);
    if (keyLength == 0 || length < 2 || length < keyLength) return false;
    const u32 n = WithoutLineEnd(line, length);
    std::size_t matched = 0;
    // Blanks before '=' are skipped, so "Full Screen = 1" matches key "FullScreen". A key that is
    // only a prefix fails: for "Width", "Widths=3" fails at 's'.
    for (u32 i = 0; i < n; ++i) {
        const char16_t u = line[i];
        if (IsBlank(u)) continue;
        if (u == u'=') {
            if (matched != keyLength) return false;
            if (equalsIndex) *equalsIndex = i;
            return true;
        }
        // A ';' or '/' before '=' marks a comment line, which never matches.
        if (u == u';' || u == u'/') return false;
        if (matched >= keyLength || u != key[matched]) return false;
        ++matched;
    }
    return false;
}

// Skips blanks after '=' and copies up to the line end, at most outSize - 1 units. Trailing blanks
// and any text after the value stay, so "x = 1 ; note" gives "1 ; note". The line must be
// 0-terminated, as ReadLine leaves it.
void ReadValueToken(const char16_t* line, u32 equalsIndex, char16_t* out, u32 outSize) {
    if (!out || outSize == 0) return;
    u32 n = 0;
    if (line) {
        const char16_t* p = line + equalsIndex + 1;
        while (IsBlank(*p)) ++p;
        for (; n + 1 < outSize && *p && *p != kLF && *p != kCR; ++p) out[n++] = *p;
    }
    out[n] = 0;
}

// Takes an optional lowercase "0x", then up to 8 hex digits; nothing after the eighth digit is
// checked, so "0x123456789" gives 0x12345678. A non-hex unit among them, a trailing blank
// included, fails, and so does the absence of any digit, as in "0x".
bool ParseHex8(const char16_t* value, u32* out) {
    if (!value) return false;
    const char16_t* p = value;
    if (p[0] == u'0' && p[1] == u'x') p += 2;
    u32 result = 0;
    int count = 0;
    for (; count < 8 && p[count]; ++count) {
        const int d = HexDigit(p[count]);
        if (d < 0) return false;
        result = (result << 4) | static_cast<u32>(d);
    }
    if (count == 0) return false;
    if (out) *out = result;
    return true;
}

// Accepts optional leading white space and a sign, then digits with an optional '.', then an
// optional exponent. Anything after that is ignored, so "3.5kg" gives 3.5, and text without a
// digit before the exponent gives 0.
double ParseFloat(const char16_t* value) {
    if (!value) return 0.0;
    const char16_t* p = value;
    while (IsSpace(*p)) ++p;
    bool negative = false;
    if (*p == u'+' || *p == u'-') {
        negative = *p == u'-';
        ++p;
    }
    // Rebuild the accepted part in a canonical ASCII form for std::from_chars,
    // which is locale-independent and takes any number of digits.
    std::string digits;
    std::size_t intDigits = 0, fracDigits = 0;
    for (; IsDigit(*p); ++p, ++intDigits) digits += static_cast<char>(*p);
    std::string fraction;
    if (*p == u'.') {
        const char16_t* q = p + 1;
        for (; IsDigit(*q); ++q, ++fracDigits) fraction += static_cast<char>(*q);
        // A lone '.' consumes nothing; "5." ends after the dot and reads as 5, while ".5" reads as
        // 0.5.
        if (intDigits > 0 || fracDigits > 0) p = q;
    }
    if (intDigits == 0 && fracDigits == 0) return 0.0;

    // The exponent counts only with at least one digit; it saturates so that a
    // huge exponent still reads as an overflow or underflow.
    long long exponent = 0;
    bool hasExponent = false;
    if (*p == u'e' || *p == u'E') {
        const char16_t* q = p + 1;
        bool expNegative = false;
        if (*q == u'+' || *q == u'-') {
            expNegative = *q == u'-';
            ++q;
        }
        if (IsDigit(*q)) {
            hasExponent = true;
            // Digits are still consumed once the exponent reaches 100000 but no longer add to it,
            // so it stays below 1000000.
            for (; IsDigit(*q); ++q)
                if (exponent < 100000) exponent = exponent * 10 + (*q - u'0');
            if (expNegative) exponent = -exponent;
        }
    }

    // Example: "-.25e+3" is rebuilt as "0.25e3", and the sign is applied at the end, giving -250.
    std::string text = intDigits ? digits : std::string("0");
    if (fracDigits) text += "." + fraction;
    if (hasExponent) text += "e" + std::to_string(exponent);

    double result = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result,
                                           std::chars_format::general);
    (void)end;
    if (ec == std::errc::result_out_of_range) {
        // Decide overflow or underflow from the position of the first non-zero digit.
        long long magnitude = exponent;
        // Example: "1e400" has magnitude 400 + 1 and becomes infinity. "0.001e-400" has no
        // non-zero integer digit, so its magnitude is -400 - 2 and it becomes 0.
        std::size_t lead = 0;
        while (lead < digits.size() && digits[lead] == '0') ++lead;
        if (lead < digits.size()) {
            magnitude += static_cast<long long>(digits.size() - lead);
        } else {
            std::size_t zeros = 0;
            while (zeros < fraction.size() && fraction[zeros] == '0') ++zeros;
            magnitude -= static_cast<long long>(zeros);
        }
        result = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc()) {
        // Any other error gives 0.
        result = 0.0;
    }
    // The sign applies to an overflow too: "-1e400" gives -inf.
    return negative ? -result : result;
}

// ---------------------------------------------------------------------------
// CParameters_Static

CParameters_Static::CParameters_Static(const void* data, u32 size)
    : m_pData(static_cast<const u8*>(data)), m_nSize(data ? size : 0) {}

// Only the cached section name is freed here. The text buffer is borrowed; the owning kinds free
// theirs through ReleaseText in their own destructors.
CParameters_Static::~CParameters_Static() {
    MemFree(m_szSection);
    m_szSection = nullptr;
}

// Text counts as scrambled only when its first four bytes, read little-endian, equal the whole
// size; a zero key or fewer than four bytes leaves it alone. The XOR covers the whole buffer, size
// word included. Because the key repeats every 4 bytes, it lines up with ScrambleText's XOR from
// offset 4 on, and the size word lands in the first line, before the '\n' that ScrambleText put
// after it.
bool UnscrambleText(u8* data, u32 size, u32 key) {
    if (key == 0 || !data || size < 4) return false;
    if (LoadLE32(data) != size) return false;  // plain text
    u8 keyBytes[4];
    KeyBytes(key, keyBytes);
    XorBuffer(data, size, keyBytes, 4);
    return true;
}

void CParameters_Static::Unscramble(u32 key) {
    // Only the owning kinds call this, over their own MemAlloc'ed buffer.
    UnscrambleText(const_cast<u8*>(m_pData), m_nSize, key);
}

// Builds the size word, a '\n' and the plain text, with the size counting all of it: 10 plain
// bytes give a size word of 15, which UnscrambleText later compares with the buffer size.
std::string ScrambleText(const std::string& plain, u32 key) {
    std::string out(4, '\0');
    out += '\n';
    out += plain;
    StoreLE32(out.data(), static_cast<u32>(out.size()));
    u8 keyBytes[4];
    KeyBytes(key, keyBytes);
    // the size word stays plain; from offset 4 the key lines up as over the whole file
    XorBuffer(out.data() + 4, static_cast<u32>(out.size() - 4), keyBytes, 4);
    return out;
}

// Takes over a MemAlloc'ed buffer, which ReleaseText later frees, and unscrambles it in place; a
// null buffer leaves an empty text.
void CParameters_Static::AdoptText(u8* buffer, u32 size, u32 key) {
    m_pData = buffer;
    m_nSize = buffer ? size : 0;
    Unscramble(key);
}

void CParameters_Static::ReleaseText() {
    MemFree(const_cast<u8*>(m_pData));
    m_pData = nullptr;
    m_nSize = 0;
    // The cached section start points into the freed buffer, so it is cleared as well.
    m_pSectionStart = nullptr;
}

// Returns the start of the matched section's body, just after its header line, and leaves the key
// line in line; with a start given, the scan begins already inside the section. Only the first
// header naming the section is searched, because a line starting with '[' ends the search, so a
// later repeat of that section is never reached.
const u8* CParameters_Static::ScanText(const u8* data, u32 size, const char16_t* section,
                                       const char16_t* key, u32* equalsIndex,
                                       char16_t (&line)[PARAM_LINE_UNITS], const u8* start) {
    if (!data || !section || !key) return nullptr;
    const u8* end = data + size;
    if (start) {
        // A cached start from another text is ignored rather than followed.
        const auto s = reinterpret_cast<std::uintptr_t>(start);
        if (s < reinterpret_cast<std::uintptr_t>(data) || s > reinterpret_cast<std::uintptr_t>(end))
            return nullptr;
    }
    bool inside = start != nullptr;
    const u8* pos = start ? start : data;
    const u8* noted = pos;
    u32 length = 0;
    u32 equals = 0;
    while (pos < end) {
        pos = ReadLine(pos, end, line, &length);
        // Empty lines are skipped, including the LF line that follows each CR-ended line.
        if (line[0] == kLF || line[0] == kCR) continue;
        if (inside) {
            if (line[0] == u'[') return nullptr;  // the section ended without the key
            if (KeyLineMatches(key, line, length, &equals)) {
                if (equalsIndex) *equalsIndex = equals;
                // With a start given, that same start is returned; otherwise noted, which was set
                // just after the header line.
                return start ? start : noted;
            }
        } else {
            noted = pos;
            if (SectionLineMatches(section, line, length)) inside = true;
        }
    }
    return nullptr;
}

bool CParameters_Static::FindKey(const u8* data, u32 size, const char16_t* section,
                                 const char16_t* key, u32* equalsIndex,
                                 char16_t (&line)[PARAM_LINE_UNITS]) {
    if (!data || size == 0 || !section || !key) return false;
    // Any mode other than 1 scans from the start of the text every time.
    if (m_nSearchMode != 1) return ScanText(data, size, section, key, equalsIndex, line, nullptr);

    // StringEqual gives 0 for equal strings here.
    const bool cachedHere = m_szSection && StringEqual(m_szSection, section) == 0;
    const u8* found = nullptr;
    if (cachedHere && m_pSectionStart)
        found = ScanText(data, size, section, key, equalsIndex, line, m_pSectionStart);
    // A miss from the cached start, such as a start left from another section's body, falls back
    // to a full scan.
    if (!found) found = ScanText(data, size, section, key, equalsIndex, line, nullptr);
    if (!found) {
        // The cached name stays, but with a null start the next lookup in it scans fully.
        m_pSectionStart = nullptr;
        return false;
    }
    m_pSectionStart = found;
    if (!cachedHere) {
        MemFree(m_szSection);
        m_szSection = StringDuplicate(section);  // null on failure: the next lookup scans fully
    }
    return true;
}

bool CParameters_Static::Lookup(const char16_t* section, const char16_t* key,
                                char16_t (&value)[PARAM_VALUE_UNITS]) {
    char16_t line[PARAM_LINE_UNITS];
    u32 equals = 0;
    if (!FindKey(m_pData, m_nSize, section, key, &equals, line)) return false;
    ReadValueToken(line, equals, value, PARAM_VALUE_UNITS);
    return true;
}

bool CParameters_Static::GetBool(const char16_t* section, const char16_t* key, bool def) {
    char16_t value[PARAM_VALUE_UNITS];
    // An empty value returns def; any other value is true when ParseDecimal gives non-zero.
    if (!Lookup(section, key, value) || !value[0]) return def;
    return ParseDecimal(value) != 0;
}

u8 CParameters_Static::GetUInt8(const char16_t* section, const char16_t* key, u8 def) {
    char16_t value[PARAM_VALUE_UNITS];
    if (!Lookup(section, key, value) || !IsNumber(value)) return def;
    // The cast keeps the low 8 bits, so if ParseDecimal gives 300 the result is 44.
    return static_cast<u8>(ParseDecimal(value));
}

u16 CParameters_Static::GetUInt16(const char16_t* section, const char16_t* key, u16 def) {
    char16_t value[PARAM_VALUE_UNITS];
    if (!Lookup(section, key, value) || !IsNumber(value)) return def;
    return static_cast<u16>(ParseDecimal(value));
}

i32 CParameters_Static::GetInt(const char16_t* section, const char16_t* key, i32 def) {
    char16_t value[PARAM_VALUE_UNITS];
    if (!Lookup(section, key, value) || !IsNumber(value)) return def;
    return ParseDecimal(value);
}

u32 CParameters_Static::GetHex(const char16_t* section, const char16_t* key, u32 def) {
    char16_t value[PARAM_VALUE_UNITS];
    u32 result = 0;
    if (!Lookup(section, key, value) || !ParseHex8(value, &result)) return def;
    return result;
}

float CParameters_Static::GetFloat(const char16_t* section, const char16_t* key, float def) {
    char16_t value[PARAM_VALUE_UNITS];
    // Only an empty value returns def. Text that isn't a number parses as 0, so "abc" gives 0.0f,
    // not def.
    if (!Lookup(section, key, value) || !value[0]) return def;
    return ToFloat(ParseFloat(value));
}

double CParameters_Static::GetDouble(const char16_t* section, const char16_t* key, double def) {
    char16_t value[PARAM_VALUE_UNITS];
    if (!Lookup(section, key, value) || !value[0]) return def;
    return ParseFloat(value);
}

Result CParameters_Static::GetString(const char16_t* section, const char16_t* key,
                                     const char16_t* def, char16_t* out, u32 outSize) {
    char16_t value[PARAM_VALUE_UNITS];
    const bool found = Lookup(section, key, value);
    // On a miss def is copied and ERR_FAIL is still returned, so out holds the default either way.
    StringCopy(out, outSize, found ? value : def);
    return found ? ERR_OK : ERR_FAIL;
}

Result CParameters_Static::GetStringPrefixed(const char16_t* section, const char16_t* key,
                                             const char16_t* def, char16_t* out, u32 outSize,
                                             const char16_t* prefix) {
    char16_t value[PARAM_VALUE_UNITS];
    // An empty value counts as missing here, unlike in GetString.
    const bool found = Lookup(section, key, value) && value[0];
    const char16_t* text = found ? value : def;
    if (!text || !text[0]) return ERR_FAIL;  // no default: the output stays untouched
    StringCopy(out, outSize, prefix ? prefix : u"");
    StringAppend(out, outSize, text);
    // ERR_FAIL after a default means out holds prefix plus def.
    return found ? ERR_OK : ERR_FAIL;
}

// ---------------------------------------------------------------------------
// CParameters_Keyed

CParameters_Keyed::CParameters_Keyed(const void* block, u32 size, u32 key) {
    // The block is copied, so unscrambling changes only this object's copy and the caller's block
    // stays as given.
    if (!block || size == 0) return;
    u8* buffer = static_cast<u8*>(MemAlloc(size));
    if (!buffer) return;
    std::memcpy(buffer, block, size);
    AdoptText(buffer, size, key);
}

CParameters_Keyed::~CParameters_Keyed() { ReleaseText(); }
