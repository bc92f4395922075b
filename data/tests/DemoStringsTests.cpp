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

TEST(DemoStrings, EnglishAndFrench) {
    CProbeWorld world;
    world.m_nResourceMode = 0x42422;
    ASSERT_EQ(world.SetParameters(nullptr, nullptr, nullptr, FromUtf8(VASK_DEMO_DATA_DIR "Kestrune_full_Win32.pak").c_str(), 0, &PackerFindEntry,
                                  nullptr),
              ERR_OK);
    ASSERT_EQ(world.LoadStringsManager(), ERR_OK);
    CStringsManager* strings = world.m_pStringsManager;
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
        ASSERT_EQ(strings->OnRawLanguage(0, u"strings/", c.language, false), ERR_OK);
        CStringsRaw* table = strings->m_pTable;
        EXPECT_EQ(std::u16string(table->Get(1)), c.title);
        EXPECT_EQ(std::u16string(table->Get(table->m_nCount - strings->m_nCommonsCount + 1)), c.cancel);
    }
    world.Unload();
}

// The indexed tables agree with the plain tables and the font.
TEST(DemoStrings, HaveGlyphsInTheDemoFont) {
    CProbeWorld world;
    world.m_nResourceMode = 0x42422;
    ASSERT_EQ(world.SetParameters(nullptr, nullptr, nullptr,
                                  FromUtf8(VASK_DEMO_DATA_DIR "Kestrune_full_Win32.pak").c_str(), 0, &PackerFindEntry,
                                  nullptr),
              ERR_OK);
    memrender::MemoryWorld<> mw;
    CVaskFontEx font(mw.ctx);
    ASSERT_EQ(font.CreateObject(FONT_OBJECT_SCREEN, 1024), ERR_OK);
    PackerEntry* packer = &world.m_pContext->m_MainPacker;
    ASSERT_EQ(PackerFindEntry(u"fonts/charset.bin", packer), ERR_OK);
    ASSERT_EQ(font.LoadFontCharsetFromPacker(packer), ERR_OK);
    ASSERT_EQ(world.LoadStringsManager(), ERR_OK);
    CStringsManager* strings = world.m_pStringsManager;
    ASSERT_EQ(strings->OnRawSymbols(FONT_TYPE_CHARSET, u"strings/"), ERR_OK);
    ASSERT_EQ(strings->ProbeLanguage(FONT_TYPE_CHARSET, u"strings/", false), ERR_OK);
    EXPECT_TRUE(strings->m_aAvailable[0]);
    EXPECT_TRUE(strings->m_aAvailable[1]);
    for (u32 language : {0u, 1u}) {
        SCOPED_TRACE(language);
        ASSERT_EQ(strings->OnRawLanguage(0, u"strings/", language, false), ERR_OK);
        std::vector<std::u16string> plain;
        for (u32 i = 0; i < strings->m_pTable->m_nCount; ++i) plain.push_back(strings->m_pTable->Get(i));
        ASSERT_EQ(strings->OnRawLanguage(FONT_TYPE_CHARSET, u"strings/", language, false), ERR_OK);
        ASSERT_EQ(strings->m_pTable->m_nCount, plain.size());
        for (u32 i = 0; i < plain.size(); ++i) {
            const std::u16string indexed = strings->m_pTable->Get(i);
            EXPECT_EQ(Drawn(font, indexed), plain[i]);
            std::u16string typed = plain[i];
            strings->SymbolsToText(typed.data());
            EXPECT_EQ(typed, indexed) << "the symbol table gives the tables' codes";
        }
    }
    font.Release();
    world.Unload();
}

}  // namespace
