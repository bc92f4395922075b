// The demo data's strings and font as the game reads them from the main
// archive: both languages, and every text drawable in the charset font.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MemoryRenderer.h"
#include "ToolBoxTestKit.h"
#include "Vask3D_ToolBox/Font.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/Packer.h"
#include "VaskUtils/UtilsString.h"

using namespace toolboxtest;

namespace {

// The world reads the demo archive in the game's resource mode.
Result OpenDemoArchive(CProbeWorld& world) {
    // The same resource mode the data tests' fixture sets; the world must have it before
    // SetParameters opens the archive.
    world.m_nResourceMode = 0x42422;
    // No parameter blocks are given, unlike the fixture, so these tests rely on the archive alone;
    // the path is joined to the data directory at compile time.
    return world.SetParameters(nullptr, nullptr, nullptr, FromUtf8(VASK_DEMO_DATA_DIR "Kestrune_full_Win32.pak").c_str(),
                               0, &PackerFindEntry, nullptr);
}

TEST(DemoStrings, EnglishAndFrench) {
    CProbeWorld world;
    ASSERT_EQ(OpenDemoArchive(world), ERR_OK);
    ASSERT_EQ(world.LoadStringsManager(), ERR_OK);
    CStringsManager* strings = world.m_pStringsManager;
    // Probing with font type 0 fills m_aAvailable for the plain tables; it runs before any
    // OnRawLanguage call.
    ASSERT_EQ(strings->ProbeLanguage(0, u"strings/", false), ERR_OK);
    EXPECT_TRUE(strings->m_aAvailable[0]);
    EXPECT_TRUE(strings->m_aAvailable[1]);
    const struct {
        u32 language;
        const char16_t* title;
        const char16_t* cancel;
    } cases[] = {
        {0, u"Kestrune - The Hidden Relics", u"Cancel"},
        {1, u"Kestrune - Les Reliques cach\u00E9es", u"Annuler"},
    };
    for (const auto& c : cases) {
        // Each call loads another table into the manager, so m_pTable is read again after it
        // rather than kept across languages.
        ASSERT_EQ(strings->OnRawLanguage(0, u"strings/", c.language, false), ERR_OK);
        CStringsRaw* table = strings->m_pTable;
        EXPECT_EQ(std::u16string(table->Get(1)), c.title);
        // The commons texts sit at the table's end, starting at m_nCount - m_nCommonsCount; with
        // 500 entries and 141 commons, this reads index 360, the second commons text.
        EXPECT_EQ(std::u16string(table->Get(table->m_nCount - strings->m_nCommonsCount + 1)), c.cancel);
    }
    // No fixture tears this world down, so each test unloads it itself.
    world.Unload();
}

// The popup texts keep their markup through the build in both languages: the
// three-page text's pages and speaker headers, the format's placeholder.
TEST(DemoStrings, PopupTextsKeepTheirMarkup) {
    CProbeWorld world;
    ASSERT_EQ(OpenDemoArchive(world), ERR_OK);
    ASSERT_EQ(world.LoadStringsManager(), ERR_OK);
    CStringsManager* strings = world.m_pStringsManager;
    ASSERT_EQ(strings->ProbeLanguage(0, u"strings/", false), ERR_OK);
    for (u32 language : {0u, 1u}) {
        SCOPED_TRACE(language);
        ASSERT_EQ(strings->OnRawLanguage(0, u"strings/", language, false), ERR_OK);
        const std::u16string onePage = strings->m_pTable->Get(5);
        const std::u16string pages = strings->m_pTable->Get(6);
        const std::u16string format = strings->m_pTable->Get(7);
        // A single-page text holds no page break, line break, backslash header or format
        // placeholder.
        EXPECT_EQ(onePage.find_first_of(u"#|\\%"), std::u16string::npos);
        std::vector<std::u16string> split;
        // When no '#' is left, end is npos and substr takes the rest, so "a#b#c" splits into three
        // pages and a text without '#' gives one.
        for (std::size_t start = 0;;) {
            const std::size_t end = pages.find(u'#', start);
            split.push_back(pages.substr(start, end - start));
            if (end == std::u16string::npos) break;
            start = end + 1;
        }
        ASSERT_EQ(split.size(), 3u);
        const char16_t* headers[] = {u"\\L=1,A=0\\", u"\\L=2,A=1\\", u"\\L=1,A=0\\"};
        for (u32 page = 0; page < 3; ++page) {
            // rfind from position 0 matches only at the start, so each page must begin with its
            // own speaker header.
            EXPECT_EQ(split[page].rfind(headers[page], 0), 0u) << page;
            EXPECT_NE(split[page].find(u'|'), std::u16string::npos) << page;
        }
        EXPECT_NE(format.find(u"%d"), std::u16string::npos);
    }
    world.Unload();
}

// The indexed tables agree with the plain tables and the font.
TEST(DemoStrings, HaveGlyphsInTheDemoFont) {
    CProbeWorld world;
    ASSERT_EQ(OpenDemoArchive(world), ERR_OK);
    // The font gets its own memory world; only its charset is read from this world's archive.
    memrender::MemoryWorld<> mw;
    CVaskFontEx font(mw.ctx);
    ASSERT_EQ(font.CreateObject(FONT_OBJECT_SCREEN, 1024), ERR_OK);
    PackerEntry* packer = &world.m_pContext->m_MainPacker;
    // PackerFindEntry points the packer at the charset entry that the next load reads.
    ASSERT_EQ(PackerFindEntry(u"fonts/charset.bin", packer), ERR_OK);
    ASSERT_EQ(font.LoadFontCharsetFromPacker(packer), ERR_OK);
    ASSERT_EQ(world.LoadStringsManager(), ERR_OK);
    CStringsManager* strings = world.m_pStringsManager;
    // The symbol table is loaded before the charset tables are probed, and SymbolsToText uses it
    // below.
    ASSERT_EQ(strings->OnRawSymbols(FONT_TYPE_CHARSET, u"strings/"), ERR_OK);
    ASSERT_EQ(strings->ProbeLanguage(FONT_TYPE_CHARSET, u"strings/", false), ERR_OK);
    EXPECT_TRUE(strings->m_aAvailable[0]);
    EXPECT_TRUE(strings->m_aAvailable[1]);
    for (u32 language : {0u, 1u}) {
        SCOPED_TRACE(language);
        ASSERT_EQ(strings->OnRawLanguage(0, u"strings/", language, false), ERR_OK);
        std::vector<std::u16string> plain;
        // The plain texts are copied out before the next load replaces m_pTable.
        for (u32 i = 0; i < strings->m_pTable->m_nCount; ++i) plain.push_back(strings->m_pTable->Get(i));
        ASSERT_EQ(strings->OnRawLanguage(FONT_TYPE_CHARSET, u"strings/", language, false), ERR_OK);
        ASSERT_EQ(strings->m_pTable->m_nCount, plain.size());
        for (u32 i = 0; i < plain.size(); ++i) {
            const std::u16string indexed = strings->m_pTable->Get(i);
            // Drawing an indexed text through the charset font must give back the plain text of
            // the same entry.
            EXPECT_EQ(Drawn(font, indexed), plain[i]);
            std::u16string typed = plain[i];
            // The conversion works in place, so each code must map to exactly one code.
            strings->SymbolsToText(typed.data());
            EXPECT_EQ(typed, indexed) << "the symbol table gives the tables' codes";
        }
    }
    // The font is released before the world it read from is unloaded.
    font.Release();
    world.Unload();
}

}  // namespace
