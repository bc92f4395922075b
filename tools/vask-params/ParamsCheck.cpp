#include "ParamsCheck.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "VaskUtils/Parameters.h"
#include "VaskUtils/UtilsString.h"

namespace vaskparams {

namespace {

bool IsBlank(char16_t u) { return u == u'\t' || u == u' '; }

std::u16string Latin1(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (char c : bytes) out += static_cast<char16_t>(static_cast<unsigned char>(c));
    return out;
}

// Length of a well-formed UTF-8 multibyte sequence at p, or 0.
std::size_t Utf8SequenceAt(std::string_view s, std::size_t p) {
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    auto cont = [&](std::size_t i, unsigned lo = 0x80, unsigned hi = 0xBF) {
        return i < s.size() && at(i) >= lo && at(i) <= hi;
    };
    const unsigned b = at(p);
    if (b >= 0xC2 && b <= 0xDF) return cont(p + 1) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        const unsigned lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
        return cont(p + 1, lo, hi) && cont(p + 2) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        const unsigned lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
        return cont(p + 1, lo, hi) && cont(p + 2) && cont(p + 3) ? 4 : 0;
    }
    return 0;
}

std::string HexBytes(std::string_view s) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : s) {
        const unsigned b = static_cast<unsigned char>(c);
        if (!out.empty()) out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The section name of a header line, walked as the readers walk it; nothing
// when the line is no header.
std::optional<std::u16string> HeaderName(const std::u16string& line) {
    std::u16string name;
    bool inBrackets = false;
    for (char16_t u : line) {
        if (IsBlank(u)) continue;
        if (u == u'[') {
            inBrackets = true;
            continue;
        }
        if (u == u']') return inBrackets ? std::optional(name) : std::nullopt;
        if (!inBrackets) return std::nullopt;
        name += u;
    }
    return std::nullopt;
}

bool LooksNumeric(std::u16string_view s) {
    if (s.empty()) return false;
    return std::all_of(s.begin(), s.end(), [](char16_t u) {
        return (u >= u'0' && u <= u'9') || u == u'+' || u == u'-' || u == u'.' || u == u'x' ||
               (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
    });
}

struct SectionState {
    u32 line = 0;
    std::map<std::u16string, u32> keys;  // key -> line of its first key line
};

class Analyser {
public:
    Analysis Run(const std::string& bytes);

private:
    void Line(std::string_view raw, u32 number);
    void Finish();
    void Key(const std::u16string& units, std::size_t equals, u32 number);
    void Report(u32 line, bool error, std::string text) {
        m_Result.issues.push_back({line, error, std::move(text)});
    }

    Analysis m_Result;
    std::map<std::u16string, SectionState> m_Sections;
    std::vector<std::u16string> m_Open;  // sections whose body holds the current line
    bool m_bSeenHeader = false;
    bool m_bInRepeat = false;  // inside a repeated section, which no reader reaches
    bool m_bSeenKey = false;
    u32 m_nFirstStray = 0;     // the first line before any header that is neither a comment nor a key
};

Analysis Analyser::Run(const std::string& bytes) {
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        Report(1, true, "the file starts with a UTF-8 byte order mark; save it as Latin-1 or ASCII");
    u32 number = 1;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = pos;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r' && bytes[end] != 0) ++end;
        Line(std::string_view(bytes).substr(pos, end - pos), number);
        pos = end;
        if (pos >= bytes.size()) break;
        const char ending = bytes[pos++];
        if (ending == 0) {
            Report(number, true, "a NUL byte ends the line here; the rest reads as a new line");
            continue;  // same line as an editor counts it
        }
        if (ending == '\r' && pos < bytes.size() && bytes[pos] == '\n') ++pos;
        ++number;
    }
    Finish();
    return std::move(m_Result);
}

void Analyser::Finish() {
    if (m_bSeenHeader || m_nFirstStray == 0) return;
    // keys before any header are reported line by line; a text of neither
    // headers nor keys is not a parameter text at all
    if (!m_bSeenKey)
        Report(m_nFirstStray, true,
               "the text has no [SECTION] header and no KEY = VALUE line; nothing in it can be read");
}

void Analyser::Line(std::string_view raw, u32 number) {
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const std::size_t n = Utf8SequenceAt(raw, i);
        if (n == 0) continue;
        if (!(number == 1 && i == 0 && n == 3 && raw.substr(0, 3) == "\xEF\xBB\xBF")) {
            Report(number, true,
                   "the bytes " + HexBytes(raw.substr(i, n)) + " look like UTF-8 for '" +
                       std::string(raw.substr(i, n)) + "'; the readers take every byte as one " +
                       "Latin-1 character, so save the file as Latin-1");
        }
        break;  // one report per line
    }
    if (raw.size() > PARAM_MAX_LINE_CHARS) {
        Report(number, true,
               "the line is " + std::to_string(raw.size()) + " characters long; the readers keep only the first " +
                   std::to_string(PARAM_MAX_LINE_CHARS));
    }

    const std::u16string units = Latin1(raw);
    const auto first = std::find_if(units.begin(), units.end(), [](char16_t u) { return !IsBlank(u); });
    if (first == units.end()) return;  // empty or blank: the readers pass over it
    const bool startsSection = units[0] == u'[';
    if (startsSection) {
        m_Open.clear();
        m_bInRepeat = false;
    }

    if (const auto name = HeaderName(units)) {
        m_bSeenHeader = true;
        if (name->empty()) {
            Report(number, true, "the section name is empty; such a section can never be read");
            return;
        }
        const auto it = m_Sections.find(*name);
        if (it != m_Sections.end()) {
            Report(number, true,
                   "section [" + Printable(*name) + "] repeats the header of line " +
                       std::to_string(it->second.line) + "; only the first is ever searched");
            if (startsSection) m_bInRepeat = true;
            return;
        }
        if (!startsSection && !m_Open.empty()) {
            Report(number, false,
                   "the indented header [" + Printable(*name) + "] does not end section [" +
                       Printable(m_Open.back()) + "]; the lines below belong to both");
        }
        m_Sections[*name].line = number;
        m_Open.push_back(*name);
        return;
    }
    if (startsSection) {
        Report(number, true,
               "the line starts with '[' but is no section header; it ends the section above, "
               "and the keys below it cannot be read");
        return;
    }
    if (*first == u';' || *first == u'/') return;  // a comment

    const std::size_t equals = units.find(u'=');
    if (equals == std::u16string::npos) {
        if (!m_bSeenHeader && m_nFirstStray == 0) m_nFirstStray = number;
        if (!m_Open.empty() || m_bInRepeat)
            Report(number, false, "the line has no '=', so it is no key line");
        return;
    }
    m_bSeenKey = true;
    Key(units, equals, number);
}

void Analyser::Key(const std::u16string& units, std::size_t equals, u32 number) {
    std::u16string key;
    for (std::size_t i = 0; i < equals; ++i)
        if (!IsBlank(units[i])) key += units[i];
    const std::size_t bad = key.find_first_of(u";/");
    if (bad != std::u16string::npos) {
        Report(number, true,
               "the key '" + Printable(key) + "' contains '" + static_cast<char>(key[bad]) +
                   "', which makes the line a comment that never matches");
        return;
    }
    if (key.empty()) {
        Report(number, false, "there is no key before the '='");
        return;
    }
    if (!m_bSeenHeader) {
        Report(number, true,
               "the key '" + Printable(key) + "' comes before the first section and can never be read");
        return;
    }
    if (m_Open.empty()) return;  // an unreachable stretch, already reported

    // A number followed by blanks or a remark fails the integer getters' test.
    std::size_t v = equals + 1;
    while (v < units.size() && IsBlank(units[v])) ++v;
    const std::u16string value = units.substr(v);
    if (!value.empty() && ((value[0] >= u'0' && value[0] <= u'9') || value[0] == u'+' || value[0] == u'-')) {
        const std::size_t cut = value.find_first_of(u" \t;");
        if (cut != std::u16string::npos && LooksNumeric(std::u16string_view(value).substr(0, cut))) {
            std::size_t r = cut;
            while (r < value.size() && IsBlank(value[r])) ++r;
            const std::u16string rest = value.substr(r);
            const bool remark = !rest.empty() && (rest[0] == u';' || rest.compare(0, 2, u"//") == 0);
            if (rest.empty() || remark) {
                Report(number, false,
                       "the value '" + Printable(value) + "' of '" + Printable(key) + "' carries " +
                           (remark ? "a trailing remark" : "trailing blanks") +
                           "; the integer getters would return their default");
            }
        }
    }

    for (const std::u16string& section : m_Open) {
        SectionState& state = m_Sections[section];
        const auto it = state.keys.find(key);
        if (it != state.keys.end()) {
            Report(number, false,
                   "the key '" + Printable(key) + "' repeats line " + std::to_string(it->second) +
                       " in section [" + Printable(section) + "]; only the first is read");
            continue;
        }
        state.keys[key] = number;
        m_Result.keys.push_back({section, key, number});
    }
}

bool IsKeyword(const std::string& s) {
    static const char* const kWords[] = {
        "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break",
        "case", "catch", "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept",
        "const", "consteval", "constexpr", "constinit", "const_cast", "continue", "co_await",
        "co_return", "co_yield", "decltype", "default", "delete", "do", "double", "dynamic_cast",
        "else", "enum", "explicit", "export", "extern", "false", "float", "for", "friend", "goto",
        "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq",
        "nullptr", "operator", "or", "or_eq", "private", "protected", "public", "register",
        "reinterpret_cast", "requires", "return", "short", "signed", "sizeof", "static",
        "static_assert", "static_cast", "struct", "switch", "template", "this", "thread_local",
        "throw", "true", "try", "typedef", "typeid", "typename", "union", "unsigned", "using",
        "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq", "main"};
    return std::any_of(std::begin(kWords), std::end(kWords), [&](const char* w) { return s == w; });
}

}  // namespace

bool Analysis::HasErrors() const {
    return std::any_of(issues.begin(), issues.end(), [](const Issue& i) { return i.error; });
}

Analysis AnalyseText(const std::string& bytes) { return Analyser().Run(bytes); }

std::string ReadableText(const std::string& stored, u32 key) {
    if (stored.size() < 5 || stored.size() > 0xFFFFFFFFu) return stored;
    std::string text = stored;
    if (!UnscrambleText(reinterpret_cast<u8*>(text.data()), static_cast<u32>(text.size()), key)) return stored;
    // the size word reads as garbage on a line of its own, which no reader reaches
    std::size_t start = 4;
    if (text[start] == '\n') ++start;
    return text.substr(start);
}

std::string PlainText(const std::string& bytes) {
    if (bytes.empty() || (bytes.back() != '\n' && bytes.back() != '\r')) return bytes + "\n";
    return bytes;
}

std::vector<std::string> VerifyStored(const std::string& stored, const std::string& plain,
                                      const std::vector<KeyRef>& keys, u32 key) {
    std::vector<std::string> problems;
    CParameters_Keyed keyed(stored.data(), static_cast<u32>(stored.size()), key);
    CParameters_Static reference(plain.data(), static_cast<u32>(plain.size()));
    auto expected = std::make_unique<std::array<char16_t, PARAM_VALUE_UNITS>>();
    auto actual = std::make_unique<std::array<char16_t, PARAM_VALUE_UNITS>>();
    for (const KeyRef& ref : keys) {
        const Result r1 = reference.GetString(ref.section.c_str(), ref.key.c_str(), u"", expected->data(),
                                              PARAM_VALUE_UNITS);
        const Result r2 =
            keyed.GetString(ref.section.c_str(), ref.key.c_str(), u"", actual->data(), PARAM_VALUE_UNITS);
        const std::string where = "line " + std::to_string(ref.line) + ": [" + Printable(ref.section) +
                                  "] " + Printable(ref.key);
        if (Failed(r1)) {
            problems.push_back(where + " cannot be read from the text");
        } else if (Failed(r2) || StringEqual(expected->data(), actual->data()) != 0) {
            problems.push_back(where + " reads differently from the written bytes");
        }
    }
    return problems;
}

bool IsCleanSymbol(const std::string& name) {
    if (name.empty() || name.size() > 200) return false;
    const auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (!alpha(name[0])) return false;
    for (char c : name)
        if (!alpha(c) && !(c >= '0' && c <= '9')) return false;
    // Reserved for the implementation: a double underscore anywhere, or an
    // underscore and a capital at the start.
    if (name.find("__") != std::string::npos) return false;
    if (name[0] == '_' && name.size() > 1 && name[1] >= 'A' && name[1] <= 'Z') return false;
    return !IsKeyword(name);
}

std::string EmbedSource(const std::string& bytes, const std::string& symbol,
                        const std::string& sourceName, bool scrambled) {
    std::string safeName;
    for (char c : sourceName) safeName += (c == '\n' || c == '\r') ? '?' : c;
    std::string out;
    out += "// Generated by vask-params from " + safeName + "; do not edit.\n";
    out += scrambled ? "// The text is scrambled: read it with CParameters_Keyed and VASK_SCRAMBLE_KEY.\n"
                     : "// The text is plain: read it with CParameters_Static.\n";
    out += "// Declaration:\n";
    out += "//   extern const unsigned char " + symbol + "[];\n";
    out += "//   extern const unsigned int " + symbol + "_Size;\n\n";
    out += "extern const unsigned char " + symbol + "[] = {";
    static const char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out += (i % 12 == 0) ? "\n    " : " ";
        const unsigned b = static_cast<unsigned char>(bytes[i]);
        out += "0x";
        out += digits[b >> 4];
        out += digits[b & 15];
        out += ',';
    }
    out += "\n};\n";
    out += "extern const unsigned int " + symbol + "_Size = " + std::to_string(bytes.size()) + ";\n";
    return out;
}

std::string Printable(const std::u16string& s) { return ToUtf8(s); }

}  // namespace vaskparams
