// The construction file and the tutorial table of the demo data, opened from
// the main archive as the game opens raw files and read through the game's
// format library.
#include <gtest/gtest.h>

#include <algorithm>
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
    // A language's own string table of the archive.
    Result LoadStrings(const char16_t* table, CStringsRaw* raw) {
        ResourceStream strings(world.OpenResourceStream(table, 0));
        return strings ? raw->LoadFromStream(strings.get()) : ERR_FAIL;
    }
};

TEST_F(ConstructData, DemoListsTheHallTheMiniGamesAndTheStudyAndTheHallsCloseUps) {
    ResourceStream stream = OpenRaw(u"_construct.raw");
    ASSERT_NE(stream, nullptr) << "the archive's file, its version and its magic text";
    ConstructFile file;
    ASSERT_EQ(ReadConstructFile(stream.get(), &file), ERR_OK);
    EXPECT_EQ(file.m_nBuildNumber, 1u);
    EXPECT_EQ(file.m_aLevelTypes, (std::vector<u32>{SCREEN_TYPE_LEVEL_ZUB, SCREEN_TYPE_LEVEL_MATCH3,
                                                    SCREEN_TYPE_LEVEL_SHOOT, SCREEN_TYPE_LEVEL_JIGSAW,
                                                    SCREEN_TYPE_LEVEL_SLIDING, SCREEN_TYPE_LEVEL_ZUB}))
        << "the hall, the tiles, the targets, the portrait, the crates and the study";
    EXPECT_EQ(file.m_aTooltipTypes, (std::vector<u32>{SCREEN_TYPE_TOOLTIP_INVENTORY, SCREEN_TYPE_TOOLTIP_SIMPLE}))
        << "the chest and the shelf";
    EXPECT_EQ(file.m_nFirstLevel, 0u) << "the hall";
    EXPECT_EQ(file.m_bFlag1, 1);
    EXPECT_EQ(file.m_bFlag2, 1);
    EXPECT_EQ(file.m_aBonusAtlasSize[0], 512u);
    EXPECT_EQ(file.m_aBonusAtlasSize[1], 512u);
    // Cells of 400 x 400: two games a page at 1024 x 768.
    EXPECT_EQ(file.m_aMoreGamesAtlasSize[0], 1600u);
    EXPECT_EQ(file.m_aMoreGamesAtlasSize[1], 800u);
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
        CStringsRaw raw(ctx);
        ASSERT_EQ(LoadStrings(table, &raw), ERR_OK);
        for (u32 id : ids) EXPECT_LT(id, raw.m_nCount);
    }
}

// The find-the-objects help pages read entries 0 and 2 to 18: each a text of
// its own in every language; page 4 shows entry 0 as one popup page of four
// lines (switch on, then switch off in three, the page breaking none itself): a
// page separator would show the pair twice, once on each popup page. Page 6
// shows entry 10 a line per toolbar button.
TEST_F(ConstructData, HelpPagesHaveTextsOfTheirOwn) {
    ResourceStream stream = OpenRaw(u"_menu_tuto.raw");
    ASSERT_NE(stream, nullptr);
    u32 ids[TUTO_TABLE_COUNT] = {};
    ASSERT_EQ(ReadTutoTable(stream.get(), ids), ERR_OK);
    std::vector<u32> help = {ids[0]};
    for (u32 entry = 2; entry <= 18; ++entry) help.push_back(ids[entry]);
    std::vector<u32> sorted = help;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "two pages share a text";
    for (const char16_t* table : {u"strings/_strings.en.utf8.ucs2.raw", u"strings/_strings.fr.utf8.ucs2.raw"}) {
        SCOPED_TRACE(ToUtf8(table));
        CStringsRaw raw(ctx);
        ASSERT_EQ(LoadStrings(table, &raw), ERR_OK);
        for (u32 id : help) {
            ASSERT_LT(id, raw.m_nCount);
            EXPECT_NE(id, 3u) << "the placeholder text";
            EXPECT_FALSE(std::u16string(raw.Get(id)).empty()) << id;
        }
        const std::u16string sw = raw.Get(ids[0]), buttons = raw.Get(ids[10]);
        EXPECT_EQ(std::count(sw.begin(), sw.end(), u'#'), 0);
        EXPECT_EQ(std::count(sw.begin(), sw.end(), u'|'), 3) << "switch on, then switch off in three lines";
        EXPECT_EQ(std::count(buttons.begin(), buttons.end(), u'\n'), 4) << "five lines, one per button";
    }
}

// The mini-games' help pages read entries 41 to 49 (match-three, 50 its
// message when no move is left), 29 to 34 and 1 (shoot), 19 to 28 (jigsaw)
// and 35 to 39 (sliding blocks): each a text of its own, with the format
// arguments its page gives and, where the page parts the text, its
// line-break symbol.
TEST_F(ConstructData, MiniGameHelpPagesHaveTextsOfTheirOwn) {
    ResourceStream stream = OpenRaw(u"_menu_tuto.raw");
    ASSERT_NE(stream, nullptr);
    u32 ids[TUTO_TABLE_COUNT] = {};
    ASSERT_EQ(ReadTutoTable(stream.get(), ids), ERR_OK);
    const struct {
        u32 entry;
        int arguments;  // "%d" in the text
        int lineBreaks;  // "|" in the text
    } entries[] = {
        {41, 2, 1}, {42, 1, 0}, {43, 0, 1}, {44, 0, 0}, {45, 0, 0}, {46, 0, 0}, {47, 0, 0}, {48, 1, 0},
        {49, 1, 0}, {50, 0, 0}, {29, 2, 1}, {30, 1, 0}, {31, 0, 1}, {32, 0, 0}, {33, 2, 0}, {34, 1, 0},
        {1, 0, 1},  {19, 2, 1}, {20, 0, 1}, {21, 0, 0}, {22, 0, 0}, {23, 0, 0}, {24, 0, 0}, {25, 0, 0},
        {26, 0, 0}, {27, 1, 0}, {28, 1, 0}, {35, 2, 1}, {36, 0, 1}, {37, 0, 0}, {38, 1, 0}, {39, 1, 0},
    };
    std::vector<u32> used;
    for (const auto& e : entries) used.push_back(ids[e.entry]);
    for (u32 entry = 0; entry <= 18; ++entry)
        if (entry != 1) used.push_back(ids[entry]);
    std::sort(used.begin(), used.end());
    EXPECT_EQ(std::adjacent_find(used.begin(), used.end()), used.end()) << "two pages share a text";
    for (const char16_t* table : {u"strings/_strings.en.utf8.ucs2.raw", u"strings/_strings.fr.utf8.ucs2.raw"}) {
        SCOPED_TRACE(ToUtf8(table));
        CStringsRaw raw(ctx);
        ASSERT_EQ(LoadStrings(table, &raw), ERR_OK);
        for (const auto& e : entries) {
            SCOPED_TRACE("entry " + std::to_string(e.entry));
            ASSERT_LT(ids[e.entry], raw.m_nCount);
            EXPECT_NE(ids[e.entry], 3u) << "the placeholder text";
            const std::u16string text = raw.Get(ids[e.entry]);
            EXPECT_FALSE(text.empty());
            int arguments = 0;
            for (std::size_t at = text.find(u'%'); at != std::u16string::npos; at = text.find(u'%', at + 1)) {
                EXPECT_EQ(text.compare(at, 2, u"%d"), 0) << "a plain number";
                ++arguments;
            }
            EXPECT_EQ(arguments, e.arguments);
            EXPECT_EQ(std::count(text.begin(), text.end(), u'|'), e.lineBreaks);
            EXPECT_EQ(std::count(text.begin(), text.end(), u'#'), 0) << "one page";
        }
    }
}

}  // namespace
