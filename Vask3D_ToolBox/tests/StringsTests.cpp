// String tables and the strings manager: tables read back by index, edited in
// place and refused when damaged; languages probed and loaded from the main
// and the external archives and from loose files that the tests write.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "StreamBytes.h"
#include "TestSupport.h"
#include "ToolBoxTestKit.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/UtilsString.h"

using namespace toolboxtest;

namespace {

// Takes the string by non-const reference, so callers copy case bytes into a local first. An Open
// failure is reported here, and the stream is still returned.
std::unique_ptr<CStream> MemoryStream(std::string& bytes) {
    auto s = std::make_unique<CStream_Static>(STREAM_READ, bytes.data(), u32(bytes.size()));
    EXPECT_EQ(s->Open(), ERR_OK);
    return s;
}

// Out-of-range indexes give "", as ReadsByIndex shows.
std::u16string At(CStringsRaw& t, u32 i) { return t.Get(i); }

// Reads every index below m_nCount, in order.
std::vector<std::u16string> All(CStringsRaw& t) {
    std::vector<std::u16string> v;
    for (u32 i = 0; i < t.m_nCount; ++i) v.push_back(t.Get(i));
    return v;
}

using Strings = std::vector<std::u16string>;

// Offsets count characters: "c" starts at 3. GetLength includes the terminator, so "ab" is 3 and
// "c" is 2, and it gives 0xFFFFFFFF past the count. The loop writes the same three strings, one of
// them empty and one non-ASCII, with each offset width.
TEST(StringsRaw, ReadsByIndex) {
    // "ab", "c" with one-byte offsets: a b 0 c 0.
    std::string bytes = RawTable(2, 5, 1, std::u16string(u"ab\0c\0", 5), {0, 3});
    CStringsRaw table(nullptr);
    ASSERT_EQ(table.LoadFromStream(MemoryStream(bytes).get()), ERR_OK);
    EXPECT_EQ(At(table, 1), u"c");
    EXPECT_EQ(table.GetLength(0), 3u);
    EXPECT_EQ(table.GetLength(1), 2u);
    EXPECT_EQ(At(table, 2), u"") << "past the count";
    EXPECT_EQ(At(table, 0xFFFFFFFFu), u"");
    EXPECT_EQ(table.GetLength(2), 0xFFFFFFFFu);

    for (u8 w : {1, 2, 4}) {
        std::string t = Table({u"un", u"", u"trois \u00E9t\u00E9"}, w);
        CStringsRaw wide(nullptr);
        ASSERT_EQ(wide.LoadFromStream(MemoryStream(t).get()), ERR_OK) << int(w);
        EXPECT_EQ(All(wide), (Strings{u"un", u"", u"trois \u00E9t\u00E9"})) << int(w);
    }
}

// Insert returns the index it used, or -1. On an empty table, any index appends at 0. An index
// equal to the count, or -1, appends, and anything past that is refused. m_nCharCount counts
// terminators, so x, y, z and w make 4 × 2 = 8.
TEST(StringsRaw, EditsKeepTheBlockConsistent) {
    CStringsRaw table(nullptr);
    EXPECT_EQ(table.Insert(u"x", 7), 0) << "an empty table appends whatever the index";
    EXPECT_EQ(table.Insert(u"z", 1), 1) << "the count appends";
    EXPECT_EQ(table.Insert(u"y", 1), 1);
    EXPECT_EQ(table.Insert(u"w", -1), 3);
    EXPECT_EQ(All(table), (Strings{u"x", u"y", u"z", u"w"}));
    EXPECT_EQ(table.m_nCharCount, 8u);
    EXPECT_EQ(table.Insert(u"v", 9), -1) << "past the count";
    EXPECT_EQ(table.Insert(u"v", -2), -1);

    // The source text points into the table's own block, which this Insert grows. The result shows
    // the string was read correctly before the block changed.
    EXPECT_EQ(table.Insert(table.Get(0), 0), 0) << "a text from the table itself";
    EXPECT_EQ(All(table), (Strings{u"x", u"x", u"y", u"z", u"w"}));

    // After the insert, the count is 10. Replacing "y" with "y" keeps it at 10, and "longer" (7
    // with its terminator) then makes it 15.
    EXPECT_EQ(table.Replace(u"y", 2), ERR_OK);
    EXPECT_EQ(table.m_nCharCount, 10u) << "an equal text changes nothing";
    EXPECT_EQ(table.Replace(u"longer", 2), ERR_OK);
    EXPECT_EQ(table.Replace(u"q", 5), ERR_FAIL);
    EXPECT_EQ(All(table), (Strings{u"x", u"x", u"longer", u"z", u"w"}));

    // Removing "w" frees 2 characters: 15 becomes 13.
    EXPECT_EQ(table.Remove(4), ERR_OK);
    EXPECT_EQ(table.m_nCharCount, 13u) << "the last string with its terminator";
    EXPECT_EQ(table.Remove(4), ERR_FAIL) << "past the count";
    EXPECT_EQ(table.Remove(0), ERR_OK);
    EXPECT_EQ(All(table), (Strings{u"x", u"longer", u"z"}));
    EXPECT_EQ(table.GetLength(1), 7u);
    while (table.m_nCount) ASSERT_EQ(table.Remove(0), ERR_OK);
    EXPECT_EQ(table.m_nCharCount, 0u);
    // With no strings left, Remove(0) still returns ERR_OK.
    EXPECT_EQ(table.Remove(0), ERR_OK) << "an empty table stays as it is";
}

// Each damaged table is read into a table that already holds "keep", which must survive the
// refusal. The cases cover bad widths, offsets at or past the characters or going back, a missing
// final NUL, sizes larger than the data, and cut streams.
TEST(StringsRaw, DamagedTablesAreRefusedAndLeaveTheTable) {
    const std::u16string abc(u"ab\0c\0", 5);
    const struct {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"character width 1", RawTable(1, 5, 2, abc, {0, 3})},
        {"index width 3", RawTable(2, 5, 3, abc, {0, 3})},
        {"index width 0", RawTable(2, 5, 0, abc, {})},
        {"offset at the character count", RawTable(2, 5, 2, abc, {0, 5})},
        {"offsets going back", RawTable(2, 5, 2, abc, {3, 0})},
        {"no terminator at the end", RawTable(2, 5, 2, std::u16string(u"ab\0cd", 5), {0, 3})},
        {"characters past the end", RawTable(2, 0x7FFFFFFF, 2, abc, {0, 3})},
        {"strings past the end", RawTable(2, 5, 4, abc, {0, 3}, 0x40000000)},
        {"offsets cut", RawTable(2, 5, 2, abc, {0, 3}).substr(0, 22)},
        {"header cut", std::string("\x02\x05\x00", 3)},
        {"nothing", std::string()},
    };
    std::string good = Table({u"keep"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CStringsRaw table(nullptr);
        ASSERT_EQ(table.LoadFromStream(MemoryStream(good).get()), ERR_OK);
        std::string bytes = c.bytes;
        // bytes is a local copy because MemoryStream needs a non-const string.
        EXPECT_EQ(table.LoadFromStream(MemoryStream(bytes).get()), ERR_FAIL);
        EXPECT_EQ(All(table), Strings{u"keep"});
    }
    CStringsRaw table(nullptr);
    // A null stream is refused, as is every prefix of a good table, including the empty one.
    EXPECT_EQ(table.LoadFromStream(nullptr), ERR_FAIL);
    // Every cut of a good table is refused.
    std::string full = Table({u"one", u"two"});
    for (std::size_t n = 0; n < full.size(); ++n) {
        std::string cut = full.substr(0, n);
        EXPECT_EQ(table.LoadFromStream(MemoryStream(cut).get()), ERR_FAIL) << n;
    }
}

// The library's writer gives the table built by hand (whose byte order the
// reader tests pin), and the reader takes back what it wrote, at every width.
TEST(StringsRaw, TheWriterMeetsTheTableByHand) {
    const std::u16string chars(u"ab\0\u0416c\0\0", 7);
    const std::vector<u32> offsets = {0, 3, 6};
    for (u8 w : {1, 2, 4}) {
        SCOPED_TRACE(int(w));
        // StreamBytes collects what the writer puts on the stream. The writer's output must match
        // RawTable byte for byte at widths 1, 2 and 4.
        std::string bytes = vasktest::StreamBytes([&](CStream* s) {
            return Succeeded(WriteStringsRaw(s, chars.data(), u32(chars.size()), offsets.data(), 3, w));
        });
        EXPECT_EQ(bytes, RawTable(2, 7, w, chars, offsets));
        CStringsRaw table(nullptr);
        ASSERT_EQ(table.LoadFromStream(MemoryStream(bytes).get()), ERR_OK);
        EXPECT_EQ(All(table), (Strings{u"ab", u"\u0416c", u""}));
    }
    // 256 is one more than a single byte can hold, so width 1 cannot store this offset.
    const u32 far[] = {256};
    const struct {
        const char* label;
        u8 width;
        const u32* offsets;
    } refused[] = {{"width 3", 3, offsets.data()}, {"width 0", 0, offsets.data()}, {"offset past one byte", 1, far}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.label);
        Result r = ERR_OK;
        // r is assigned inside the lambda, so the writer's own result can be checked after
        // StreamBytes returns.
        vasktest::StreamBytes([&](CStream* s) { return Succeeded(r = WriteStringsRaw(s, chars.data(), 7, c.offsets, 1, c.width)); });
        EXPECT_EQ(r, ERR_INVALIDARG);
    }
}

TEST(StringsLanguages, SystemIdentifiers) {
    const struct {
        u16 id;
        u32 language;
    } cases[] = {
        {0x040C, 1}, {0x000C, 1}, {0x0C0A, 2}, {0x500A, 2}, {0x0407, 3}, {0x0810, 4},
        {0x0411, 5}, {0x0404, 6}, {0x0412, 7}, {0x0419, 8}, {0x0413, 9}, {0x0416, 10},
        {0x0816, 10}, {0x081D, 11}, {0x001E, 12}, {0x002A, 13}, {0x0021, 14},
        {0x041E, 0}, {0x042A, 0}, {0x0421, 0}, {0x0813, 0}, {0x0409, 0}, {0x0000, 0},
    };
    // Expected language numbers for each identifier; every identifier outside the matched ones,
    // including 0, gives 0.
    for (const auto& c : cases) EXPECT_EQ(LanguageFromLangId(c.id), c.language) << std::hex << c.id;
    char16_t name[64];
    // The second argument adds ".commons", and FONT_TYPE_CHARSET adds ".indexed", as the expected
    // names show.
    StringsFileName(1, false, 0, name, 64);
    EXPECT_EQ(std::u16string(name), u"_strings.fr.utf8.ucs2.raw");
    StringsFileName(16, true, FONT_TYPE_CHARSET, name, 64);
    EXPECT_EQ(std::u16string(name), u"_strings.tr.commons.utf8.indexed.ucs2.raw");
}

// Language files sit under "strings/" in the archives, the folder every load below passes.
std::string Entry(const std::string& name, const std::string& data) { return PackEntry("strings/" + name, data); }

// Language numbers as the data uses them: 0 en, 1 fr, 2 es, 3 de, 4 it. Only en and fr are
// complete, so de, it and es each fail OnRawLanguage in their own way.
class StringsManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.m_nResourceMode = 0x42422;
        main = Entry("_strings.en.utf8.ucs2.raw", Table({u"Hello", u"Kestrune"})) +
               Entry("_strings.en.commons.utf8.ucs2.raw", Table({u"OK", u"Cancel"})) +
               Entry("_strings.fr.utf8.ucs2.raw", Table({u"Bonjour", u"Kestrune (fr)"})) +
               Entry("_strings.fr.commons.utf8.ucs2.raw", Table({u"D'accord", u"Annuler"})) +
               // German has no commons, Italian no language file.
               Entry("_strings.de.utf8.ucs2.raw", Table({u"Hallo"})) +
               Entry("_strings.it.commons.utf8.ucs2.raw", Table({u"Va bene"})) +
               // Spanish: the language table's index width differs from its commons'.
               Entry("_strings.es.utf8.ucs2.raw", Table({u"Hola"}, 1)) +
               Entry("_strings.es.commons.utf8.ucs2.raw", Table({u"Vale"}, 2));
    }
    void TearDown() override { world.Unload(); }
    // Writes the archives, binds the world to main.pak, optionally opens an external archive, then
    // loads the strings manager. Each step ASSERTs, so a failure stops the test.
    void Start(const std::string& mainBytes, const std::string* externalBytes = nullptr) {
        const auto mainPak = dir.Write("main.pak", mainBytes);
        ASSERT_EQ(world.SetParameters(nullptr, nullptr, nullptr, FromUtf8(mainPak.string()).c_str(), 0,
                                      &PackerFindEntry, nullptr),
                  ERR_OK);
        if (externalBytes) {
            const auto ext = dir.Write("ext.pak", *externalBytes);
            ASSERT_EQ(world.OpenExternalPacker(FromUtf8(ext.string()).c_str(), 0, nullptr), ERR_OK);
        }
        ASSERT_EQ(world.LoadStringsManager(), ERR_OK);
        strings = world.m_pStringsManager;
        ASSERT_NE(strings, nullptr);
    }
    // Indexes of every language whose m_aAvailable flag is set.
    std::vector<u32> Available() const {
        std::vector<u32> v;
        for (u32 i = 0; i < LANGUAGE_COUNT; ++i) {
            if (strings->m_aAvailable[i]) v.push_back(i);
        }
        return v;
    }

    vasktest::TempDir dir;
    std::string main;
    CProbeWorld world;
    CStringsManager* strings = nullptr;
};

// The locale decides m_nLanguage when the manager loads. LANGUAGE_NONE loads the current language,
// French: its table first, then the commons, with m_nCommonsCount 2. Passing true as the last
// argument loads the commons alone.
TEST_F(StringsManagerTest, ProbesAndLoadsALanguageWithItsCommons) {
    ScopedLocale locale("fr_FR.UTF-8");
    Start(main);
    EXPECT_EQ(strings->m_nLanguage, 1u) << "the system's language";
    ASSERT_EQ(strings->ProbeLanguage(0, u"strings/", false), ERR_OK);
    EXPECT_EQ(Available(), (std::vector<u32>{0, 1, 2})) << "a language needs its commons and its own table";
    EXPECT_EQ(strings->m_nAvailableCount, 3u);
    ASSERT_EQ(strings->ProbeLanguage(0, u"strings/", true), ERR_OK);
    EXPECT_EQ(Available(), (std::vector<u32>{0, 1, 2, 4})) << "commons alone are enough when allowed";

    ASSERT_EQ(strings->OnRawLanguage(0, u"strings/", LANGUAGE_NONE, false), ERR_OK);
    EXPECT_EQ(All(*strings->m_pTable), (Strings{u"Bonjour", u"Kestrune (fr)", u"D'accord", u"Annuler"}));
    EXPECT_EQ(strings->m_nCommonsCount, 2u);
    ASSERT_EQ(strings->OnRawLanguage(0, u"strings/", 0, false), ERR_OK);
    EXPECT_EQ(strings->m_nLanguage, 0u);
    EXPECT_EQ(At(*strings->m_pTable, 1), u"Kestrune");
    ASSERT_EQ(strings->OnRawLanguage(0, u"strings/", 1, true), ERR_OK);
    EXPECT_EQ(All(*strings->m_pTable), (Strings{u"D'accord", u"Annuler"})) << "commons only";
}

// Each failure leaves the English table in place and m_nLanguage a valid language.
TEST_F(StringsManagerTest, FailedLoadsKeepTheTable) {
    ScopedLocale locale("en_US.UTF-8");
    Start(main);
    ASSERT_EQ(strings->OnRawLanguage(0, u"strings/", 0, false), ERR_OK);
    const Strings english{u"Hello", u"Kestrune", u"OK", u"Cancel"};
    const struct {
        const char* label;
        u32 language;
    } cases[] = {
        {"index widths differ", 2},
        {"commons missing", 3},
        {"language table missing", 4},
        {"no files at all", 7},
        {"past the language table", 18},
        {"far past it", 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(strings->OnRawLanguage(0, u"strings/", c.language, false), ERR_FAIL);
        EXPECT_EQ(All(*strings->m_pTable), english);
        EXPECT_LT(strings->m_nLanguage, LANGUAGE_COUNT);
    }
}

// English's block has 9 characters but only two indexed strings. The commons must start at offset
// 9, after "zz\0", so "OK" follows "cd". French's 8-character block ends in 'z' and is refused.
TEST_F(StringsManagerTest, CommonsFollowTheWholeLanguageBlock) {
    ScopedLocale locale("en_US.UTF-8");
    // Characters after the last indexed string of the language block: the
    // commons offsets must move by the block's size, not past that string.
    const std::string language = RawTable(2, 8, 2, std::u16string(u"ab\0cd\0zz", 8), {0, 3});
    Start(Entry("_strings.en.utf8.ucs2.raw", RawTable(2, 9, 2, std::u16string(u"ab\0cd\0zz\0", 9), {0, 3})) +
          Entry("_strings.en.commons.utf8.ucs2.raw", Table({u"OK"})) +
          Entry("_strings.fr.utf8.ucs2.raw", language) +
          Entry("_strings.fr.commons.utf8.ucs2.raw", Table({u"OK"})));
    ASSERT_EQ(strings->OnRawLanguage(0, u"strings/", 0, false), ERR_OK);
    EXPECT_EQ(All(*strings->m_pTable), (Strings{u"ab", u"cd", u"OK"}));
    EXPECT_EQ(strings->OnRawLanguage(0, u"strings/", 1, false), ERR_FAIL)
        << "a language block without its final terminator";
}

TEST_F(StringsManagerTest, NoLanguageKeepsTheSystemOne) {
    ScopedLocale locale("de_DE.UTF-8");
    Start(Entry("_strings.de.utf8.ucs2.raw", Table({u"Hallo"})));
    // Starts from French, which has no files here. Probing moves to the system's German, although
    // nothing is available.
    strings->m_nLanguage = 1;
    ASSERT_EQ(strings->ProbeLanguage(0, u"strings/", false), ERR_OK);
    EXPECT_TRUE(Available().empty());
    EXPECT_EQ(strings->m_nLanguage, 3u);
}

// An unavailable current language falls back to the system language when that one is available.
// Thai gives English, per the case's note. An available current language stays, and when neither
// is available, the first available language is used.
TEST_F(StringsManagerTest, UnavailableLanguageFallsBack) {
    const struct {
        const char* locale;
        u32 current;
        u32 settled;
    } cases[] = {
        {"fr_FR.UTF-8", 3, 1},  // the system's language
        {"th_TH.UTF-8", 3, 0},  // Thai with a region is English, which is available
        {"ko_KR.UTF-8", 1, 1},  // an available language stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        ScopedLocale locale(c.locale);
        Start(main);
        strings->m_nLanguage = c.current;
        ASSERT_EQ(strings->ProbeLanguage(0, u"strings/", false), ERR_OK);
        EXPECT_EQ(strings->m_nLanguage, c.settled);
        // Unloading lets the next case's Start bind the world again.
        world.Unload();
    }
    ScopedLocale locale("ko_KR.UTF-8");
    Start(Entry("_strings.fr.utf8.ucs2.raw", Table({u"Bonjour"})) +
          Entry("_strings.fr.commons.utf8.ucs2.raw", Table({u"OK"})));
    ASSERT_EQ(strings->ProbeLanguage(0, u"strings/", false), ERR_OK);
    EXPECT_EQ(strings->m_nLanguage, 1u) << "the first available language";
}

TEST_F(StringsManagerTest, AnOpenExternalArchiveIsTheOnlyPlaceSearched) {
    ScopedLocale locale("fr_FR.UTF-8");
    const std::string external = Entry("_strings.fr.utf8.ucs2.raw", Table({u"Salut", u"Titre externe"})) +
                                 Entry("_strings.fr.commons.utf8.ucs2.raw", Table({u"Oui"}));
    Start(main, &external);
    ASSERT_EQ(strings->ProbeLanguage(0, u"strings/", false), ERR_OK);
    EXPECT_EQ(Available(), std::vector<u32>{1}) << "the main archive's languages are not looked at";
    ASSERT_EQ(strings->OnRawLanguage(0, u"strings/", 1, false), ERR_OK);
    EXPECT_EQ(All(*strings->m_pTable), (Strings{u"Salut", u"Titre externe", u"Oui"}));
    EXPECT_EQ(strings->OnRawLanguage(0, u"strings/", 0, false), ERR_FAIL);
}

TEST_F(StringsManagerTest, LooseFilesSitBehindTheDataPath) {
    ScopedLocale locale("en_US.UTF-8");
    Start(std::string());
    // The mode switches after Start, so the world keeps its empty archive but looks for loose
    // files behind the data path.
    world.m_nResourceMode = 0x44444;
    std::filesystem::create_directories(dir / "data/strings");
    dir.Write("data/strings/_strings.en.utf8.ucs2.raw", Table({u"Loose", u"Title"}));
    // A commons table with no strings: m_nCommonsCount stays 0.
    dir.Write("data/strings/_strings.en.commons.utf8.ucs2.raw", Table({}, 2));
    StringCopy(world.m_pContext->m_szDataPath, FromUtf8((dir / "data").string() + "/").c_str());
    ASSERT_EQ(strings->ProbeLanguage(0, u"strings/", false), ERR_OK);
    EXPECT_EQ(Available(), std::vector<u32>{0});
    ASSERT_EQ(strings->OnRawLanguage(0, u"strings/", 0, false), ERR_OK);
    EXPECT_EQ(All(*strings->m_pTable), (Strings{u"Loose", u"Title"})) << "empty commons add nothing";
    EXPECT_EQ(strings->m_nCommonsCount, 0u);
}

// The first 0x80 characters map to 0x100 + c, with 0 mapped to 0. A single offset of 0 makes the
// whole block one indexed table. Types 0 and 1 load without changing any text. FONT_TYPE_CHARSET
// maps 'A' (0x41) to 0x141 and 'b' (0x62) to 0x162, and leaves 0xE9 alone because it is past the
// table.
TEST_F(StringsManagerTest, SymbolTables) {
    ScopedLocale locale("en_US.UTF-8");
    // Character c maps to code 0x100 + c for the first 0x80 characters.
    std::u16string symbols;
    for (u32 c = 0; c < 0x80; ++c) symbols += char16_t(c ? 0x100 + c : 0);
    const std::string symbolFile = RawTable(2, 0x80, 2, symbols, {0}, 1);
    Start(Entry("_symbols.utf8.indexed.ucs2.raw", symbolFile) +
          Entry("broken/_symbols.utf8.indexed.ucs2.raw", symbolFile.substr(0, 100)) +
          Entry("wide/_symbols.utf8.indexed.ucs2.raw", RawTable(2, 0x80, 4, symbols, {0}, 1)));

    for (u32 type : {0u, 1u}) {
        ASSERT_EQ(strings->OnRawSymbols(type, u"strings/"), ERR_OK);
        std::u16string text = u"Abc \u00E9\u4E2D";
        strings->SymbolsToText(text.data());
        EXPECT_EQ(text, u"Abc \u00E9\u4E2D") << "identity for type " << type;
        strings->TextToSymbols(text.data());
        EXPECT_EQ(text, u"Abc \u00E9\u4E2D");
    }
    // The count the test expects after loading types 0 and 1.
    EXPECT_EQ(strings->m_nSymbolCount, 0xFFFFu);

    ASSERT_EQ(strings->OnRawSymbols(FONT_TYPE_CHARSET, u"strings/"), ERR_OK);
    std::u16string text = u"Ab\u00E9";
    strings->SymbolsToText(text.data());
    EXPECT_EQ(text, u"\u0141\u0162\u00E9") << "a character past the table stays";
    strings->TextToSymbols(text.data());
    EXPECT_EQ(text, u"Ab\u00E9");
    // The break lists go through the same table: '!' becomes 0x121 and '?' becomes 0x13F, while
    // 0xAB is past the table and stays.
    ASSERT_EQ(strings->IsNoLineStartChar(FONT_TYPE_CHARSET), ERR_OK);
    EXPECT_EQ(std::u16string(strings->m_szNoLineStart).substr(0, 2), u"\u0121\u013F");
    EXPECT_EQ(std::u16string(strings->m_szNoLineEnd), u"\u00AB");

    // The cut file, the file with 4-byte offsets and the missing folder all fail. The 0x80-entry
    // table from the charset load stays in use.
    for (const char16_t* folder : {u"strings/broken/", u"strings/wide/", u"strings/missing/"}) {
        EXPECT_EQ(strings->OnRawSymbols(FONT_TYPE_CHARSET, folder), ERR_FAIL);
        EXPECT_EQ(strings->m_nSymbolCount, 0x80u) << "a failed read keeps the table";
        std::u16string again = u"A";
        strings->SymbolsToText(again.data());
        EXPECT_EQ(again, u"\u0141");
    }
    // Type 0 gives the break list unmapped.
    ASSERT_EQ(strings->IsNoLineStartChar(0), ERR_OK);
    EXPECT_EQ(std::u16string(strings->m_szNoLineStart), u"!?:;,.\"')]}\u00BB");
}

// Loading twice replaces the manager. FailNextNothrowAllocation makes the next nothrow allocation
// fail. The loader then reports ERR_OUTOFMEMORY in its result and in m_nLastError, and leaves no
// manager.
TEST(StringsManagerLoader, ReplacesAndReportsNoMemory) {
    CProbeWorld world;
    ASSERT_EQ(world.LoadStringsManager(), ERR_OK);
    ASSERT_NE(world.m_pStringsManager->m_pTable, nullptr);
    EXPECT_EQ(world.m_pStringsManager->m_pTable->m_nCount, 0u);
    ASSERT_EQ(world.LoadStringsManager(), ERR_OK);
    world.m_pContext->m_nLastError = 0;
    FailNextNothrowAllocation();
    EXPECT_EQ(world.LoadStringsManager(), ERR_OUTOFMEMORY);
    EXPECT_EQ(world.m_pContext->m_nLastError, ERR_OUTOFMEMORY);
    EXPECT_EQ(world.m_pStringsManager, nullptr);
    ASSERT_EQ(world.LoadStringsManager(), ERR_OK);
    // This time the failure hits the table's allocation inside Load, on a manager that exists;
    // Unload still succeeds and clears the manager.
    FailNextNothrowAllocation();
    world.m_pContext->m_nLastError = 0;
    EXPECT_EQ(world.m_pStringsManager->Load(), ERR_OUTOFMEMORY) << "the table itself";
    EXPECT_EQ(world.m_pContext->m_nLastError, ERR_OUTOFMEMORY);
    EXPECT_EQ(world.Unload(), ERR_OK);
    EXPECT_EQ(world.m_pStringsManager, nullptr);
}

}  // namespace
