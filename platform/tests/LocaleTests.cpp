// The system language from the locale environment, in Windows numbering.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/Locale.h"

namespace {

// Turns locale names into Windows language identifiers through LangIdFromLocaleName.
// GetSystemDefaultLangID picks its name from LC_ALL, then LC_MESSAGES, then LANG.
// LocaleEnvironment saves those three variables when it is built, lets a test set or unset them,
// and puts them back in its destructor.
TEST(Locale, NamesGiveWindowsIdentifiers) {
    // A codeset after '.' or a modifier after '@' is ignored. A language alone, or with a region
    // that is not known, gives that language's default: "fr" and "fr_XX" both match "fr_FR". C,
    // POSIX, an unknown language, an empty name, a name without '_' and a null pointer all fall
    // back to 0x0409.
    const struct {
        const char* name;
        LANGID id;
    } cases[] = {
        {"fr_FR.UTF-8", 0x040C}, {"fr_CA", 0x0C0C},      {"fr", 0x040C},        {"pt_BR.UTF-8", 0x0416},
        {"pt_PT", 0x0816},       {"zh_TW.UTF-8", 0x0404}, {"zh_CN", 0x0804},    {"th_TH.UTF-8", 0x041E},
        {"es_ES.UTF-8", 0x0C0A}, {"es_MX", 0x080A},       {"es", 0x0C0A},       {"de_AT", 0x0C07},
        {"ja_JP.eucJP", 0x0411}, {"en_GB.UTF-8", 0x0809}, {"sv_FI", 0x081D},    {"nl_BE@euro", 0x0813},
        {"fr_XX", 0x040C},       {"C", 0x0409},           {"POSIX", 0x0409},    {"C.UTF-8", 0x0409},
        {"xx_YY", 0x0409},       {"", 0x0409},            {"frFR", 0x0409},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LangIdFromLocaleName(c.name), c.id);
    }
    EXPECT_EQ(LangIdFromLocaleName(nullptr), 0x0409);
}

// Restores the three variables when the test ends.
class LocaleEnvironment {
public:
    // Records for each variable whether it is set, and its value when it is.
    LocaleEnvironment() {
        for (int i = 0; i < 3; ++i) {
            const char* v = std::getenv(kNames[i]);
            m_bSet[i] = v != nullptr;
            if (v) m_aSaved[i] = v;
        }
    }
    // A variable that was set gets its saved value back; one that was unset is removed again.
    ~LocaleEnvironment() {
        for (int i = 0; i < 3; ++i) {
            if (m_bSet[i]) setenv(kNames[i], m_aSaved[i].c_str(), 1);
            else unsetenv(kNames[i]);
        }
    }
    // A null argument unsets its variable. Any string, even an empty one, sets it.
    void Set(const char* all, const char* messages, const char* lang) {
        const char* values[3] = {all, messages, lang};
        for (int i = 0; i < 3; ++i) {
            if (values[i]) setenv(kNames[i], values[i], 1);
            else unsetenv(kNames[i]);
        }
    }

private:
    static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    bool m_bSet[3] = {};
    std::string m_aSaved[3];
};

TEST(Locale, EnvironmentPrecedence) {
    LocaleEnvironment env;
    env.Set("de_DE.UTF-8", "fr_FR.UTF-8", "it_IT.UTF-8");
    EXPECT_EQ(GetSystemDefaultLangID(), 0x0407) << "LC_ALL first";
    // LC_ALL is set but empty, which counts as unset, so LC_MESSAGES decides.
    env.Set("", "fr_FR.UTF-8", "it_IT.UTF-8");
    EXPECT_EQ(GetSystemDefaultLangID(), 0x040C) << "an empty LC_ALL is not set";
    env.Set(nullptr, nullptr, "it_IT.UTF-8");
    EXPECT_EQ(GetSystemDefaultLangID(), 0x0410);
    // With none of the three set, the result is the same fallback as for an unknown name.
    env.Set(nullptr, nullptr, nullptr);
    EXPECT_EQ(GetSystemDefaultLangID(), 0x0409);
}

}  // namespace
