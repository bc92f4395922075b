/*
 * Turns a POSIX locale name into a Windows language identifier, using a fixed table of languages
 * and regions, and reads that name from the environment. LangIdFromLocaleName takes the letters of
 * the language and region, finds the language's row and the region's position in it, and packs the
 * primary language and sublanguage into a LANGID. Any name it cannot parse, or whose language is
 * not listed, gives US English. GetSystemDefaultLangID passes it the first non-empty value of
 * LC_ALL, LC_MESSAGES and LANG.
 */
#include "platform/Locale.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// Returned for null, unparsable and unlisted names alike.
constexpr LANGID kEnglishUS = 0x0409;

// A language, its primary identifier, the sublanguage of a name without a
// known region, and its regions in sublanguage order (region i is sublanguage
// i + 1); "" marks a sublanguage with no region of its own.
struct LanguageRow {
    const char* m_szCode;
    WORD m_nPrimary;
    WORD m_nDefaultSub;
    // Entries not written in a row are null, and the region search stops at the first null one.
    const char* m_aRegions[20];
};

const LanguageRow kLanguages[] = {
    {"en", 0x09, 1, {"US", "GB", "AU", "CA", "NZ", "IE", "ZA", "JM", "", "BZ", "TT", "ZW", "PH"}},
    {"fr", 0x0C, 1, {"FR", "BE", "CA", "CH", "LU", "MC"}},
    // Region 1 is Spain's traditional sort; Spain itself is the modern sort (3).
    {"es", 0x0A, 3, {"", "MX", "ES", "GT", "CR", "PA", "DO", "VE", "CO", "PE", "AR", "EC", "CL", "UY",
                  "PY", "BO", "SV", "HN", "NI", "PR"}},
    {"de", 0x07, 1, {"DE", "CH", "AT", "LU", "LI"}},
    {"it", 0x10, 1, {"IT", "CH"}},
    {"ja", 0x11, 1, {"JP"}},
    {"zh", 0x04, 1, {"TW", "CN", "HK", "SG", "MO"}},
    {"ko", 0x12, 1, {"KR"}},
    {"ru", 0x19, 1, {"RU"}},
    {"nl", 0x13, 1, {"NL", "BE"}},
    {"pt", 0x16, 1, {"BR", "PT"}},
    {"sv", 0x1D, 1, {"SE", "FI"}},
    {"th", 0x1E, 1, {"TH"}},
    {"vi", 0x2A, 1, {"VN"}},
    {"id", 0x21, 1, {"ID"}},
    {"tr", 0x1F, 1, {"TR"}},
    {"pl", 0x15, 1, {"PL"}},
    {"cs", 0x05, 1, {"CZ"}},
    {"da", 0x06, 1, {"DK"}},
    {"fi", 0x0B, 1, {"FI"}},
    {"el", 0x08, 1, {"GR"}},
    {"hu", 0x0E, 1, {"HU"}},
    {"nb", 0x14, 1, {"NO"}},
    {"ar", 0x01, 1, {"SA"}},
    {"he", 0x0D, 1, {"IL"}},
};

// The sublanguage takes the bits above bit 9, e.g. English with sublanguage 2 gives (2 << 10) |
// 0x09 = 0x0809.
LANGID MakeLangId(WORD primary, WORD sub) { return static_cast<LANGID>((sub << 10) | primary); }

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

LANGID LangIdFromLocaleName(const char* name) {
    if (!name) return kEnglishUS;
    // "ll[_CC][.codeset][@modifier]"
    char language[4] = {};
    char region[4] = {};
    std::size_t i = 0;
    // At most three letters; reading name[i] stays inside the string because the loop stops at its
    // terminator.
    for (; i < 3 && IsLetter(name[i]); ++i) language[i] = Lower(name[i]);
    // One letter ("C") or four or more ("POSIX") fails here, e.g. "POSIX" stops at i = 3 with 'I'
    // still a letter.
    if (i < 2 || IsLetter(name[i])) return kEnglishUS;
    if (name[i] == '_' || name[i] == '-') {
        const char* r = name + i + 1;
        std::size_t j = 0;
        for (; j < 3 && IsLetter(r[j]); ++j) region[j] = Upper(r[j]);
        // A region of four or more letters is dropped, so the language's default sublanguage
        // applies; a numeric region gives no letters and is dropped the same way.
        if (IsLetter(r[j])) region[0] = 0;
    }
    for (const LanguageRow& row : kLanguages) {
        if (std::strcmp(row.m_szCode, language) != 0) continue;
        // Example "en_GB.UTF-8": region "GB" sits at s = 1, so the sublanguage is 2. An empty
        // table entry never equals a non-empty region.
        for (WORD s = 0; region[0] && s < 20 && row.m_aRegions[s]; ++s) {
            if (std::strcmp(row.m_aRegions[s], region) == 0) {
                return MakeLangId(row.m_nPrimary, static_cast<WORD>(s + 1));
            }
        }
        // The language matched but its region did not, e.g. "es" or "es_XX" gives (3 << 10) | 0x0A
        // = 0x0C0A.
        return MakeLangId(row.m_nPrimary, row.m_nDefaultSub);
    }
    return kEnglishUS;
}

LANGID GetSystemDefaultLangID() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // The first set, non-empty variable decides even if it cannot be parsed; the later ones
        // are not consulted.
        if (value && *value) return LangIdFromLocaleName(value);
    }
    return kEnglishUS;
}
