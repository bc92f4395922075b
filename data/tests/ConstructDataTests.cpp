// The construction file and the tutorial table of the demo data, opened from
// the main archive as the game opens raw files and read through the game's
// format library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DemoArchive.h"
#include "KestruneFormats/ConstructFile.h"
#include "KestruneFormats/ScreenTypes.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "Vask3D_ToolBox/StringsRaw.h"
#include "VaskUtils/Stream.h"
#include "VaskUtils/UtilsString.h"

namespace {

class ConstructData : public DemoArchive {
protected:
    ResourceStream OpenRaw(const char16_t* name) {
        return ResourceStream(
            world.OpenRawStream((std::u16string(u"_raw.full.Win32/") + name).c_str(), 325, appNameA, 0));
    }
};

TEST_F(ConstructData, DemoListsTheHallAndTheStudyAndNoCloseUps) {
    ResourceStream stream = OpenRaw(u"_construct.raw");
    ASSERT_NE(stream, nullptr) << "the archive's file, its version and its magic text";
    ConstructFile file;
    ASSERT_EQ(ReadConstructFile(stream.get(), &file), ERR_OK);
    EXPECT_EQ(file.m_nBuildNumber, 1u);
    EXPECT_EQ(file.m_aLevelTypes, (std::vector<u32>{SCREEN_TYPE_LEVEL_ZUB, SCREEN_TYPE_LEVEL_ZUB}));
    EXPECT_TRUE(file.m_aTooltipTypes.empty());
    EXPECT_EQ(file.m_nFirstLevel, 0u) << "the hall";
    EXPECT_EQ(file.m_bFlag1, 1);
    EXPECT_EQ(file.m_bFlag2, 1);
    EXPECT_EQ(file.m_aBonusAtlasSize[0], 512u);
    EXPECT_EQ(file.m_aBonusAtlasSize[1], 512u);
    EXPECT_EQ(file.m_aMoreGamesAtlasSize[0], 512u);
    EXPECT_EQ(file.m_aMoreGamesAtlasSize[1], 512u);
    EXPECT_EQ(stream->Remaining(), 0u) << "nothing after the fields";
}

TEST_F(ConstructData, TutorialTableNamesStringsOfEveryLanguage) {
    ResourceStream stream = OpenRaw(u"_menu_tuto.raw");
    ASSERT_NE(stream, nullptr);
    u32 ids[TUTO_TABLE_COUNT] = {};
    ASSERT_EQ(ReadTutoTable(stream.get(), ids), ERR_OK);
    EXPECT_EQ(stream->Remaining(), 0u);
    for (const char16_t* table : {u"strings/_strings.en.utf8.ucs2.raw", u"strings/_strings.fr.utf8.ucs2.raw"}) {
        SCOPED_TRACE(ToUtf8(table));
        ResourceStream strings(world.OpenResourceStream(table, 0));
        ASSERT_NE(strings, nullptr);
        CStringsRaw raw(ctx);
        ASSERT_EQ(raw.LoadFromStream(strings.get()), ERR_OK);
        for (u32 id : ids) EXPECT_LT(id, raw.m_nCount);
    }
}

}  // namespace
