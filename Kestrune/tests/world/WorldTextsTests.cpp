/*
 * Tests how the world reads whole-text string files, builds the credits and legal texts from them,
 * and shows queued in-game and waiting popup texts, and checks that the vask-font tool writes
 * files the world reads back. TextsWorld connects a world to the in-memory file map through
 * FindFile. It also gives the world a strings manager whose symbol table swaps a few codes, and a
 * font that records the arguments of its last FitText call. Each fixture clears the shared g_Files
 * and g_Asked when it is built, so a test must register its files after constructing it.
 * PopupsWorld adds two popups, one level and two close-up screens, and each screen's text queues
 * are plain vectors.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GridFont.h"
#include "Kestrune/overlay/PopupText.h"
#include "Kestrune/screens/ScreenLayeredBase.h"
#include "Kestrune/world/KestruneWorld.h"
#include "TestSupport.h"
#include "ToolBoxTestKit.h"
#include "Vask3D_ToolBox/Font.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/UtilsString.h"

using toolboxtest::RawTable;

namespace {

// The files the world's memory source finds, and every name it was asked for.
std::map<std::u16string, std::string> g_Files;
// Each name passed to FindFile is noted, including names that are not found, so tests can count
// how many files were looked for.
std::vector<std::u16string> g_Asked;

// Installed as the context's static lookup. An unknown name gives ERR_FAIL. A known name gives a
// record that points into the map's own string without copying it, so the data stays usable only
// while that map entry is left unchanged.
Result FindFile(const char16_t* name, StaticResource* record) {
    g_Asked.push_back(name);
    const auto it = g_Files.find(name);
    if (it == g_Files.end()) return ERR_FAIL;
    record->m_nSize = static_cast<u32>(it->second.size());
    record->m_pData = reinterpret_cast<const u8*>(it->second.data());
    return ERR_OK;
}

// Every character is sx wide and every line sy high; the text is copied as
// it is (bounded by the capacity) and the call's arguments are noted.
class CNotingFont : public toolboxtest::CGridFont {
public:
    using CGridFont::CGridFont;
    // Only sx, capacity, width and breakChar are noted. Because the text is copied unchanged, its
    // line breaks are exactly the source's, and tests can predict heights as the line count times
    // the line height.
    u32 FitText(f32 sx, f32, const char16_t* source, char16_t* destination, u32 capacity, u16 width,
                char16_t breakChar, const char16_t*, const char16_t*, bool) override {
        lastSize = sx;
        lastCapacity = capacity;
        lastWidth = width;
        lastBreak = breakChar;
        StringCopy(destination, capacity, source);
        return static_cast<u32>(StringLength(destination));
    }
    // These stay zero until the first FitText call, and afterwards hold the values of the most
    // recent call.
    f32 lastSize = 0.0f;
    u32 lastCapacity = 0;
    u16 lastWidth = 0;
    char16_t lastBreak = 0;
};

// Codes that differ from their characters, so that a raw character match
// is caught: "|" is drawn by 0xB6, "@" by 0xA4, and the reverse.
constexpr char16_t kPipeCode = 0xB6;
constexpr char16_t kAtCode = 0xA4;

// A world reading its strings folder from g_Files, with a strings manager
// (the given game strings, then one commons text), the noting font and the
// charset font type.
struct TextsWorld {
    // The world is declared first because ctx is read from it, and strings and font are built from
    // ctx. Members are built in declaration order, so reordering these fields would use an unset
    // context.
    CKestruneWorld world;
    WorldContext* ctx = world.m_pContext;
    CStringsManager strings{ctx};
    CNotingFont font{ctx};
    std::string iniText;  // the parameters read it in place
    // Declared after iniText so it is destroyed before the text it reads.
    std::unique_ptr<CParameters> params;

    // By default the game strings are "English" and "Kestrune", and the ini names the Win32 extra
    // credits file credits_extra, which gives kExtraPath.
    explicit TextsWorld(const std::vector<std::u16string>& game = {u"English", u"Kestrune"},
                        const std::string& ini = "[LOGOS_CREDITS]\nEXTRA_CREDITS_NAME_WIN32 = credits_extra\n") {
        // Every fixture starts with no files and no recorded lookups.
        g_Files.clear();
        g_Asked.clear();
        world.m_nResourceMode = 0x1000;  // streams from the compiled-in lookup
        ctx->m_pfnStaticLookup = &FindFile;
        // 1000x700 is the context size and 1024x768 the game data size. Both appear in the
        // credits' last info line as "1000x700 (1024x768)".
        ctx->m_nVirtualWidth = 1000;
        ctx->m_nVirtualHeight = 700;
        world.GetGameData()->m_fVirtualWidth = 1024.0f;
        world.GetGameData()->m_fVirtualHeight = 768.0f;
        // The legals' font is 2 wide and 10 high. The credits and legals tests expect size 2
        // passed to FitText and 10 per line in heights.
        world.GetGameData()->m_fLegalsFontWidth = 2.0f;
        world.GetGameData()->m_fLegalsFontHeight = 10.0f;
        // Subtracted from the fit width: 1000 - 60 = 940 for credits.
        world.m_nPopupTextBorder = 60;
        world.m_nFontType = FONT_TYPE_CHARSET;
        world.m_nPlatform = PLATFORM_WIN32;
        strings.Load();
        // The game strings take the first table indices and "OK" follows them. That last entry is
        // counted as the single commons string.
        for (const auto& s : game) strings.m_pTable->Insert(s.c_str(), -1);
        strings.m_pTable->Insert(u"OK", -1);
        strings.m_nCommonsCount = 1;
        // Starts from an identity map over 256 codes. After the two swaps, m_pSymbols['|'] is 0xB6
        // and m_pSymbols[0xB6] is '|', and the same holds for '@' and 0xA4.
        strings.m_nSymbolCount = 256;
        strings.m_pSymbols = static_cast<u16*>(MemAlloc(256 * sizeof(u16)));
        for (u32 c = 0; c < 256; ++c) strings.m_pSymbols[c] = static_cast<u16>(c);
        std::swap(strings.m_pSymbols[u'|'], strings.m_pSymbols[kPipeCode]);
        std::swap(strings.m_pSymbols[u'@'], strings.m_pSymbols[kAtCode]);
        // The world keeps plain pointers to these members. The destructor clears them again.
        world.m_pStringsManager = &strings;
        world.m_pFont = &font;
        iniText = ini;
        params = std::make_unique<CParameters_Static>(iniText.data(), static_cast<u32>(iniText.size()));
        ctx->m_pParamsGame = params.get();
    }
    // Legals are unloaded while the strings and font still exist. The world, as the first member,
    // is destroyed last, so its pointers are cleared before the other members go away.
    ~TextsWorld() {
        world.UnloadLegals();
        world.m_pStringsManager = nullptr;
        world.m_pFont = nullptr;
        ctx->m_pParamsGame = nullptr;
        ctx->m_pfnStaticLookup = nullptr;
    }
    // Copying is disabled because the world holds pointers into this object's own members.
    TextsWorld(const TextsWorld&) = delete;
    TextsWorld& operator=(const TextsWorld&) = delete;

    // The list is walked with its GetFirst/GetNext cursor until it yields 0. Each value is an
    // entry pointer stored as an integer.
    std::vector<LegalEntry*> Legals() {
        std::vector<LegalEntry*> out;
        for (uintptr_t v = world.m_listLegals.GetFirst(); v; v = world.m_listLegals.GetNext()) {
            out.push_back(reinterpret_cast<LegalEntry*>(v));
        }
        return out;
    }
};

// A whole-text file of these units and entry offsets, counts as given.
std::string TextFile(const std::u16string& units, const std::vector<u32>& offsets = {0}) {
    // The RawTable arguments are character width 2, a unit count equal to the text's size, and
    // index width 2. The tests below change exactly these to build damaged files.
    return RawTable(2, static_cast<u32>(units.size()), 2, units, offsets);
}

// Paths of the English credits, extra credits and legals files. The extra name comes from the
// ini's EXTRA_CREDITS_NAME_WIN32 value.
const std::u16string kMainPath = u"strings/_strings.en.credits_main.utf8.indexed.ucs2.raw";
const std::u16string kExtraPath = u"strings/_strings.en.credits_extra.utf8.indexed.ucs2.raw";
const std::u16string kLegalsPath = u"strings/_strings.en.copyrights.utf8.indexed.ucs2.raw";

// The case labels bound a whole text at 4096 units. Any other character or index width, a short
// body or header, an empty file or a missing file must give ERR_FAIL.
TEST(WhoisTextTest, ReadsWholeTextFilesUpToTheLimit) {
    const std::u16string full(WHOLE_TEXT_UNITS, u'a');
    const struct {
        const char* label;
        std::string file;
        Result expected;
    } cases[] = {
        {"4096 units read", TextFile(full), ERR_OK},
        {"4097 units are too many", TextFile(full + u'a'), ERR_FAIL},
        {"character width 1", RawTable(1, 3, 2, u"ab", {0}), ERR_FAIL},
        {"index width 4", RawTable(2, 3, 4, u"ab", {0}), ERR_FAIL},
        {"fewer units than announced", RawTable(2, 10, 2, u"abc", {}, 0), ERR_FAIL},
        {"header cut short", std::string("\x02\x05\x00", 3), ERR_FAIL},
        {"empty file", "", ERR_FAIL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TextsWorld w;
        g_Files[u"strings/x.raw"] = c.file;
        // One unit beyond the limit, filled with '#', so the test can see whether a terminator was
        // written there.
        std::vector<char16_t> out(WHOLE_TEXT_UNITS + 1, u'#');
        EXPECT_EQ(w.world.OnWhoisTextEx(u"strings/x.raw", out.data(), 0), c.expected);
        if (c.expected == ERR_OK) {
            EXPECT_EQ(out[WHOLE_TEXT_UNITS], 0) << "terminated after the last unit";
            EXPECT_EQ(std::u16string(out.data()), full);
        }
    }
    // No entry named strings/missing.raw exists in g_Files, so the lookup fails.
    TextsWorld w;
    char16_t out[WHOLE_TEXT_UNITS + 1];
    EXPECT_EQ(w.world.OnWhoisTextEx(u"strings/missing.raw", out, 0), ERR_FAIL);
}

// Each 0 between entries and each pipe code 0xB6 become '\n', while a raw '|' stays. The file's
// final unit is not converted, so a trailing 0 simply ends the text and a trailing 0xB6 stays as
// 0xB6.
TEST(WhoisTextTest, EntriesAndPipeCodesBecomeLinesAndTheLastUnitStays) {
    const struct {
        const char* label;
        std::u16string units;
        std::u16string expected;  // up to the first 0
    } cases[] = {
        {"entries become lines, the final 0 ends the text", std::u16string(u"ab\0cd\0", 6), u"ab\ncd"},
        {"the pipe's code breaks, the raw character does not",
         std::u16string(u"a") + kPipeCode + u"b|c" + char16_t(0), u"a\nb|c"},
        {"a last pipe code is kept", std::u16string(u"ab") + kPipeCode, std::u16string(u"ab") + kPipeCode},
        {"a 0 before the end joins the lines", std::u16string(u"a\0\0b\0", 5), u"a\n\nb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TextsWorld w;
        g_Files[u"strings/x.raw"] = TextFile(c.units);
        char16_t out[WHOLE_TEXT_UNITS + 1];
        ASSERT_EQ(w.world.OnWhoisTextEx(u"strings/x.raw", out, 0), ERR_OK);
        EXPECT_EQ(std::u16string(out), c.expected);
        // For "ab" plus the pipe code, out[2] must still be 0xB6. For texts ending in 0, the last
        // unit is the terminator.
        EXPECT_EQ(out[c.units.size() - 1], c.units.back()) << "the last unit is left as it was";
    }
}

// Main holds Director, Ann and an empty entry at offsets 0, 9 and 13. Extra holds Thanks and an
// empty entry at 0 and 7. Four info lines follow: the game string at index 1, the commons string,
// the game string at index 0, and the sizes. Counting the empty line after the final break gives 8
// lines, so the height is 8 * 10 = 80. The scroll resets from -5 to the virtual height 700.
TEST(CreditsTextTest, AssemblesMainExtraAndInfoLinesAndLaysThemOut) {
    TextsWorld w;
    // An empty last entry ends each file with a line break.
    g_Files[kMainPath] = TextFile(std::u16string(u"Director\0Ann\0\0", 14), {0, 9, 13});
    g_Files[kExtraPath] = TextFile(std::u16string(u"Thanks\0\0", 8), {0, 7});
    w.world.m_fCreditsScroll = -5.0f;
    w.world.m_bCreditsDragged = 0;
    ASSERT_EQ(w.world.LoadCreditsText(0), ERR_OK);
    ASSERT_NE(w.world.m_pCreditsBuffer, nullptr);
    EXPECT_EQ(std::u16string(w.world.m_pCreditsBuffer.get()),
              u"Director\nAnn\nThanks\nKestrune\nOK\nEnglish\n1000x700 (1024x768)\n");
    EXPECT_EQ(w.font.lastWidth, 1000 - 60) << "virtual width less the popup border";
    EXPECT_EQ(w.font.lastCapacity, CREDITS_TEXT_UNITS);
    EXPECT_EQ(w.font.lastSize, 2.0f) << "the legals' font size";
    EXPECT_EQ(w.font.lastBreak, u' ');
    EXPECT_EQ(w.world.m_fCreditsHeight, 8 * 10.0f) << "eight lines, the last one empty";
    EXPECT_EQ(w.world.m_fCreditsScroll, 700.0f) << "starts below the screen";
    EXPECT_EQ(w.world.m_bCreditsDragged, 1);
}

// Lookups are counted: with no key or an empty value only the main file is asked for. A named but
// absent extra file is asked for and then left out without failing.
TEST(CreditsTextTest, ExtraFileAndInfoLinesAreBoundedAndOptional) {
    const std::u16string info = u"Kestrune\nOK\nEnglish\n1000x700 (1024x768)\n";
    const struct {
        const char* label;
        std::string ini;
        bool extraFile;
        std::u16string expected;
        bool extraAsked;
    } cases[] = {
        {"a missing extra file is left out", "[LOGOS_CREDITS]\nEXTRA_CREDITS_NAME_WIN32 = nowhere\n", false,
         u"Main\n" + info, true},
        {"an empty extra name reads nothing", "[LOGOS_CREDITS]\nEXTRA_CREDITS_NAME_WIN32 =\n", true,
         u"Main\n" + info, false},
        {"no key reads nothing", "", true, u"Main\n" + info, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TextsWorld w({u"English", u"Kestrune"}, c.ini);
        g_Files[kMainPath] = TextFile(std::u16string(u"Main\0\0", 6), {0, 5});
        if (c.extraFile) g_Files[kExtraPath] = TextFile(std::u16string(u"Extra\0", 6));
        ASSERT_EQ(w.world.LoadCreditsText(0), ERR_OK);
        EXPECT_EQ(std::u16string(w.world.m_pCreditsBuffer.get()), c.expected);
        // Only the main file and, when named, the extra one are looked for.
        EXPECT_EQ(g_Asked.size(), c.extraAsked ? 2u : 1u);
        // No requested path may contain "..", whatever the ini's value.
        for (const auto& name : g_Asked) EXPECT_EQ(name.find(u".."), std::u16string::npos);
    }
}

// The main file is 4000 'm' units with no closing break. The extra file's 'e' units fill the
// remaining 96, which makes 4096 units at index 4000 onward. Nothing is left for the info lines.
TEST(CreditsTextTest, LongExtraFileIsCutAtTheBuffer) {
    TextsWorld w;
    g_Files[kMainPath] = TextFile(std::u16string(4000, u'm') + char16_t(0));
    g_Files[kExtraPath] = TextFile(std::u16string(WHOLE_TEXT_UNITS, u'e'));
    ASSERT_EQ(w.world.LoadCreditsText(0), ERR_OK);
    const std::u16string text(w.world.m_pCreditsBuffer.get());
    EXPECT_EQ(text.size(), WHOLE_TEXT_UNITS) << "the whole buffer less its terminator";
    EXPECT_EQ(text.substr(3998, 4), u"mmee");
    EXPECT_EQ(text.find(u"Kestrune"), std::u16string::npos) << "no room left for the info lines";
}

// Without the main file the load fails and no buffer is kept. Without strings, the world uses
// fallback texts. The swap makes '!' appear as 0xA1, which shows the fallbacks pass through the
// symbol map. Main's "M" has no closing break, so the first fallback follows it on the same line.
TEST(CreditsTextTest, MissingMainFileFailsAndFallbacksUseTheFontCodes) {
    {
        TextsWorld w;
        EXPECT_EQ(w.world.LoadCreditsText(0), ERR_FAIL);
        EXPECT_EQ(w.world.m_pCreditsBuffer, nullptr);
    }
    // No game strings and no commons: the fallbacks, in the font's codes
    // (here "!" is drawn by 0xA1).
    TextsWorld w(std::vector<std::u16string>{});
    w.strings.m_pTable->Clear();
    w.strings.m_nCommonsCount = 0;
    std::swap(w.strings.m_pSymbols[u'!'], w.strings.m_pSymbols[0xA1]);
    g_Files[kMainPath] = TextFile(std::u16string(u"M\0", 2));
    ASSERT_EQ(w.world.LoadCreditsText(0), ERR_OK);
    EXPECT_EQ(std::u16string(w.world.m_pCreditsBuffer.get()),
              u"MMISSING GAME STRING \u00A1\u00A1\u00A1\nMISSING COMMONS STRING \u00A1\u00A1\u00A1\n"
              u"MISSING GAME STRING \u00A1\u00A1\u00A1\n1000x700 (1024x768)\n");
}

// Entry 0 is "Rights", the pipe code and "reserved", ending with 0 at 15. Entry 1 at 16 is the '@'
// code and a 29-unit link, ending with 0 at 46. Entry 2 starts at 47. Entry 0 has two lines, so
// its height is 20. Its width is 16, from "reserved" at 8 units times width 2. The total height is
// 20 + 10 + 10 = 40. The fit width is 1000 less 100 less 60.
TEST(LegalTextsTest, EntriesLinksAndLineBreaks) {
    TextsWorld w;
    const std::u16string units = std::u16string(u"Rights") + kPipeCode + u"reserved" + char16_t(0) + kAtCode +
                                 u"https://example.invalid/legal" + char16_t(0) + u"Third" + char16_t(0);
    g_Files[kLegalsPath] = TextFile(units, {0, 16, 47});
    w.world.m_fCreditsScroll = 30.0f;
    ASSERT_EQ(w.world.Load_Legals(0), ERR_OK);
    const std::vector<LegalEntry*> entries = w.Legals();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0]->m_bLink, 0);
    EXPECT_EQ(std::u16string(entries[0]->m_szText), u"Rights\nreserved");
    EXPECT_EQ(entries[0]->m_szLink[0], 0);
    EXPECT_EQ(entries[0]->m_fHeight, 20.0f);
    EXPECT_EQ(entries[0]->m_fWidth, 8 * 2.0f);
    EXPECT_EQ(entries[1]->m_bLink, 1);
    EXPECT_EQ(std::u16string(entries[1]->m_szText), u"https://example.invalid/legal") << "without its mark";
    EXPECT_EQ(std::u16string(entries[1]->m_szLink), u"https://example.invalid/legal");
    EXPECT_EQ(entries[2]->m_bLink, 0);
    EXPECT_EQ(w.world.m_fCreditsHeight, 40.0f);
    EXPECT_EQ(w.world.m_fCreditsScroll, 0.0f);
    EXPECT_EQ(w.font.lastWidth, 1000 - 100 - 60) << "less a tenth and the popup border";
    EXPECT_EQ(w.font.lastCapacity, WHOLE_TEXT_UNITS);

    // Loading again replaces the entries.
    ASSERT_EQ(w.world.Load_Legals(0), ERR_OK);
    EXPECT_EQ(w.Legals().size(), 3u);
    w.world.UnloadLegals();
    EXPECT_TRUE(w.world.m_listLegals.IsEmpty());
}

// ab has N = 3 units. An offset of 3 or 0xFFFF is out of range. Exactly LEGAL_ENTRY_CAP zero
// offsets load, but one more fails. 0x10001 units pass the largest two-byte offset and fail, as do
// N = 0xFFFFFFFF, a one-byte character or index width, and truncated offsets. An empty table
// loads.
TEST(LegalTextsTest, DamagedFilesAreRefused) {
    const std::u16string ab(u"ab\0", 3);
    std::vector<u32> cap(LEGAL_ENTRY_CAP + 1, 0);
    const std::u16string wide(0x10000, u'w');
    const struct {
        const char* label;
        std::string file;
        Result expected;
    } cases[] = {
        {"well formed", TextFile(ab, {0, 1}), ERR_OK},
        {"no entries", RawTable(2, 0, 2, u"", {}), ERR_OK},
        {"an offset at N", TextFile(ab, {0, 3}), ERR_FAIL},
        {"an offset beyond N", TextFile(ab, {0xFFFF}), ERR_FAIL},
        {"the cap of entries", TextFile(ab, std::vector<u32>(LEGAL_ENTRY_CAP, 0)), ERR_OK},
        {"one entry above the cap", TextFile(ab, cap), ERR_FAIL},
        {"more text than two-byte offsets reach", TextFile(wide + char16_t(0), {0}), ERR_FAIL},
        {"N of 0xFFFFFFFF", RawTable(2, 0xFFFFFFFFu, 2, ab, {0}), ERR_FAIL},
        {"character width 1", RawTable(1, 3, 2, ab, {0}), ERR_FAIL},
        {"index width 1", RawTable(2, 3, 1, ab, {0}), ERR_FAIL},
        {"offsets cut short", RawTable(2, 3, 2, ab, {0}, 2), ERR_FAIL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TextsWorld w;
        g_Files[kLegalsPath] = c.file;
        EXPECT_EQ(w.world.Load_Legals(0), c.expected);
    }
    TextsWorld w;
    EXPECT_EQ(w.world.Load_Legals(0), ERR_FAIL) << "missing file";
}

// A link entry of 5000 units is cut, and both its text and its link keep WHOLE_TEXT_UNITS - 1
// units.
TEST(LegalTextsTest, LongEntryIsCutAtItsField) {
    TextsWorld w;
    const std::u16string link = std::u16string(1, kAtCode) + std::u16string(5000, u'x') + char16_t(0);
    g_Files[kLegalsPath] = TextFile(link, {0});
    ASSERT_EQ(w.world.Load_Legals(0), ERR_OK);
    const std::vector<LegalEntry*> entries = w.Legals();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(StringLength(entries[0]->m_szText), WHOLE_TEXT_UNITS - 1);
    EXPECT_EQ(StringLength(entries[0]->m_szLink), WHOLE_TEXT_UNITS - 1);
}

// A level or close-up whose text queues are plain lists.
class CTextScreen : public ScreenLayeredBase {
public:
    // Records are not used by these tests, so allocation does nothing and GetRecord yields null.
    CTextScreen(WorldContext* context, u32 index) : ScreenLayeredBase(context, index) {}
    Result AllocRecords() override { return ERR_OK; }
    std::unique_ptr<ScreenEntryTable>* GetRecord(u32) override { return nullptr; }
    // The front of each vector is the next text id, and -1 means the queue is empty.
    i32 PeekIngameText() const override { return ingame.empty() ? -1 : ingame.front(); }
    void PopIngameText() override { ingame.erase(ingame.begin()); }
    i32 PeekText() const override { return texts.empty() ? -1 : texts.front(); }
    void PopText() override { texts.erase(texts.begin()); }
    // The record is noted so tests can check which one was asked for. Its initial -2 differs from
    // -1, so "never asked" is visible.
    i32 GetWaitingText(i32 record) override {
        askedRecord = record;
        return waiting;
    }
    void ClearWaitingText() override { waiting = -1; }
    std::vector<i32> ingame;
    std::vector<i32> texts;
    i32 waiting = -1;
    i32 askedRecord = -2;
};

// The texts world with its "ingame" and "waiting" popups, one level and two close-ups.
struct PopupsWorld : TextsWorld {
    CTextScreen* level;
    CTextScreen* closeUps[2];
    // Game ids 0 to 2 are "Zero", "One" and "Two¶lines". U+00B6 is the pipe code, so id 2 is shown
    // as "Two\nlines". "OK" follows as the commons entry.
    PopupsWorld() : TextsWorld({u"Zero", u"One", u"Two\u00B6lines"}) {
        const TextStyle style = {2.0f, 10.0f, 0xFFFFFFFFu};
        world.m_pPopupIngame = std::make_unique<CPopupText>(ctx, u"ingame");
        world.m_pPopupWaiting = std::make_unique<CPopupText>(ctx, u"waiting");
        world.m_pPopupIngame->Create(style);
        world.m_pPopupWaiting->Create(style);
        world.m_ppLevels.push_back(std::make_unique<CTextScreen>(ctx, 0));
        // Typed pointers are kept so tests can fill the queues of the screens the world owns.
        level = static_cast<CTextScreen*>(world.m_ppLevels[0].get());
        for (u32 i = 0; i < 2; ++i) {
            world.m_ppTooltips.push_back(std::make_unique<CTextScreen>(ctx, i));
            closeUps[i] = static_cast<CTextScreen*>(world.m_ppTooltips[i].get());
        }
        world.m_nCurrentLevel = 0;
        world.m_nGameState = GameState::GAME_STATE_NONE;
    }
    std::u16string Ingame() { return world.m_pPopupIngame->m_pText; }
    // Accepts either the current or the pending state, so the tests do not depend on which one the
    // world sets.
    bool StateIs(GameState state) {
        return world.m_nGameState == state || world.m_nPendingGameState == state;
    }
};

constexpr GameState kNext = static_cast<GameState>(27);

// The level's in-game queue is checked first. Otherwise the close-ups' text queues are checked in
// order. Only the chosen queue loses its front id. Id 3 falls past the game strings and shows a
// fallback with plain '!', since this fixture does not swap it.
TEST(PendingTextTest, LevelFirstThenTheFirstCloseUpWithAText) {
    const struct {
        const char* label;
        std::vector<i32> level, closeUp0, closeUp1;
        std::u16string shown;
        i32 stringId;
        size_t levelLeft, closeUp0Left, closeUp1Left;
    } cases[] = {
        {"the level's text first", {2, 1}, {0}, {1}, u"Two\nlines", 2, 1, 1, 1},
        {"else the first close-up with one", {}, {}, {1, 0}, u"One", 1, 0, 0, 1},
        {"an id past the game strings", {3}, {}, {}, u"MISSING STRING !!!", 3, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        PopupsWorld w;
        w.level->ingame = c.level;
        w.closeUps[0]->texts = c.closeUp0;
        w.closeUps[1]->texts = c.closeUp1;
        ASSERT_EQ(w.world.ShowPendingIngameText(kNext), ERR_OK);
        EXPECT_EQ(w.Ingame(), c.shown);
        EXPECT_EQ(w.world.m_pPopupIngame->m_nStringId, c.stringId);
        EXPECT_EQ(w.level->ingame.size(), c.levelLeft);
        EXPECT_EQ(w.closeUps[0]->texts.size(), c.closeUp0Left);
        EXPECT_EQ(w.closeUps[1]->texts.size(), c.closeUp1Left);
        EXPECT_TRUE(w.StateIs(kNext));
        EXPECT_FALSE(w.world.m_pPopupIngame->IsIdle());
    }
}

TEST(PendingTextTest, NothingPendingFailsAndKeepsTheState) {
    PopupsWorld w;
    // Only the close-up queue of the level is filled, and ShowPendingIngameText must ignore it.
    w.level->texts = {1};  // a level's close-up queue is not its in-game queue
    EXPECT_EQ(w.world.ShowPendingIngameText(kNext), ERR_FAIL);
    EXPECT_EQ(w.world.m_nGameState, GameState::GAME_STATE_NONE);
    EXPECT_EQ(w.world.m_nPendingGameState, GameState::GAME_STATE_NONE);
    EXPECT_TRUE(w.world.m_pPopupIngame->IsIdle());
}

// After the first call shows "One" and the state is reset, a second call finds the popup still
// busy. Its text stays, the level's id 2 is not taken, yet the state still becomes the new one.
TEST(PendingTextTest, BusyPopupKeepsItsTextAndStillChangesTheState) {
    PopupsWorld w;
    w.level->ingame = {1};
    ASSERT_EQ(w.world.ShowPendingIngameText(kNext), ERR_OK);
    w.world.m_nGameState = w.world.m_nPendingGameState = GameState::GAME_STATE_NONE;
    w.level->ingame = {2};
    const GameState other = static_cast<GameState>(28);
    EXPECT_EQ(w.world.ShowPendingIngameText(other), ERR_OK);
    EXPECT_EQ(w.Ingame(), u"One") << "the page on screen stays";
    EXPECT_EQ(w.level->ingame.size(), 1u) << "the level keeps its text";
    EXPECT_TRUE(w.StateIs(other));
}

// The level numbered m_nRequestedLevel is asked for its waiting text with m_nRestoreRecord, which
// is 3 here, and the text is cleared once shown. While the popup is busy, a new waiting id is
// neither shown nor cleared.
TEST(WaitingTextTest, RequestedLevelsTextForTheRecordToRestore) {
    PopupsWorld w;
    w.world.m_nRequestedLevel = 0;
    w.world.m_nRestoreRecord = 3;
    w.level->waiting = 1;
    EXPECT_EQ(w.world.ShowWaitingText(), ERR_OK);
    EXPECT_EQ(std::u16string(w.world.m_pPopupWaiting->m_pText), u"One");
    EXPECT_EQ(w.level->askedRecord, 3);
    EXPECT_EQ(w.level->waiting, -1) << "cleared once shown";
    // Shown already: nothing new, still busy.
    w.level->waiting = 2;
    EXPECT_EQ(w.world.ShowWaitingText(), ERR_OK);
    EXPECT_EQ(std::u16string(w.world.m_pPopupWaiting->m_pText), u"One");
    EXPECT_EQ(w.level->waiting, 2);

    // A fresh fixture never sets m_nRequestedLevel, and that case must fail just as a level with
    // no waiting text does.
    PopupsWorld none;
    none.level->waiting = 1;
    EXPECT_EQ(none.world.ShowWaitingText(), ERR_FAIL) << "no level requested";
    none.world.m_nRequestedLevel = 0;
    none.level->waiting = -1;
    EXPECT_EQ(none.world.ShowWaitingText(), ERR_FAIL) << "no waiting text";
    EXPECT_TRUE(none.world.m_pPopupWaiting->IsIdle());
}

std::string FontTool() {
    // When VASK_BIN_DIR is set, the tool is found in the build tree. Otherwise it is taken
    // relative to the working directory.
    return std::getenv("VASK_BIN_DIR") ? vasktest::BuildPath("tools/vask-font/vask-font").string()
                                       : std::string("../tools/vask-font/vask-font");
}

const std::filesystem::path kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// vask-font's whole-text files are what the world reads as one text.
TEST(WholeTextToolTest, WrittenFilesReadBackAsOneText) {
    // Skipped rather than failed when the font is absent, since the tool needs a real font file.
    if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    vasktest::TempDir dir;
    const auto source =
        dir.Write("en.credits_main.txt", "# credits\n[strings]\n0 = Director|Ann \xC3\x89lan\n1 = Music\n2 =\n");
    std::string output;
    const std::string run = FontTool() + " '" + dir.Path().string() + "' '" + kDejaVu.string() + "' --size 16";
    ASSERT_EQ(vasktest::RunCommand(run + " --texts '" + dir.Path().string() + "' --text '" + source.string() + "'",
                                   &output),
              0)
        << output;
    // Byte 5 of the written header is expected to hold the index width.
    const std::string bytes = vasktest::ReadFileBytes(dir / "_strings.en.credits_main.utf8.indexed.ucs2.raw");
    ASSERT_GE(bytes.size(), 10u);
    EXPECT_EQ(bytes[5], 2) << "two-byte offsets";

    TextsWorld w;
    // Swapping back restores the identity map, so '|' is its own code, as in the font the tool
    // used.
    std::swap(w.strings.m_pSymbols[u'|'], w.strings.m_pSymbols[kPipeCode]);  // the demo font's own codes
    g_Files[u"strings/credits.raw"] = bytes;
    char16_t out[WHOLE_TEXT_UNITS + 1];
    ASSERT_EQ(w.world.OnWhoisTextEx(u"strings/credits.raw", out, 0), ERR_OK);
    // The pipe inside entry 0 and the breaks between entries all become '\n'. The empty entry 2
    // adds the final break, and "É" arrives as U+00C9.
    EXPECT_EQ(std::u16string(out), u"Director\nAnn \u00C9lan\nMusic\n");

    // 4097 units are refused, 4096 written; nothing is written on a refusal.
    const auto full = dir.Write("en.full.txt", "[strings]\n0 = " + std::string(WHOLE_TEXT_UNITS - 1, 'a') + "\n");
    const auto over = dir.Write("en.over.txt", "[strings]\n0 = " + std::string(WHOLE_TEXT_UNITS, 'a') + "\n");
    EXPECT_EQ(vasktest::RunCommand(run + " --texts '" + dir.Path().string() + "' --text '" + full.string() + "'"), 0);
    EXPECT_EQ(vasktest::RunCommand(run + " --texts '" + dir.Path().string() + "' --text '" + over.string() + "'",
                                   &output),
              1);
    EXPECT_NE(output.find("4097 units, more than the 4096"), std::string::npos) << output;
    EXPECT_TRUE(std::filesystem::exists(dir / "_strings.en.full.utf8.indexed.ucs2.raw"));
    EXPECT_FALSE(std::filesystem::exists(dir / "_strings.en.over.utf8.indexed.ucs2.raw"));
    // A character without a glyph, and usage errors.
    const auto bad = dir.Write("en.bad.txt", "[strings]\n0 = \xE4\xB8\x80\n");
    EXPECT_EQ(vasktest::RunCommand(run + " --texts '" + dir.Path().string() + "' --text '" + bad.string() + "'",
                                   &output),
              1);
    EXPECT_NE(output.find("has no glyph for U+4E00"), std::string::npos) << output;
    // Giving --texts without --text is a usage error, which exits with 2.
    EXPECT_EQ(vasktest::RunCommand(run + " --texts '" + dir.Path().string() + "'"), 2) << "--texts without a text";
}

}  // namespace
