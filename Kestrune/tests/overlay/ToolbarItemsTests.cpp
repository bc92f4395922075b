// The toolbar's list: adding and removing units, the entry pass over frames,
// the drawn entries and the profile block, on the memory renderer with a
// font whose every character is kCharWidth wide.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "GridFont.h"
#include "Kestrune/game/GameData.h"
#include "Kestrune/overlay/Toolbar.h"
#include "KestruneFormats/ScreenTypes.h"
#include "KestruneFormats/ToolbarBlock.h"
#include "LevelTestKit.h"
#include "MemoryRenderer.h"
#include "Vask3D/3DEngine.h"
#include "Vask3D/3DObject.h"
#include "Vask3D_ToolBox/Font.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "Vask3D_ToolBox/StringsRaw.h"

namespace toolbaritemstest {

constexpr f32 kCharWidth = 10.0f;
constexpr f32 kFontWidth = 12.0f;
constexpr f32 kFontHeight = 20.0f;
constexpr u32 kTextColour = 0xFF204060u;
constexpr u32 kFadeColour = 0xFFFF0000u;
constexpr u32 kLevel = 0;       // a find-the-objects level with a silhouette of 3 subsets
constexpr u32 kOtherLevel = 1;  // a level of the test kind

using toolboxtest::CRecordingFont;
using toolboxtest::TextDraw;

// The strip's own layout is not under test here: the mode is only recorded.
class CModeToolbar : public CToolbar {
public:
    using CToolbar::CToolbar;
    Result SetMode(u32 mode) override {
        if (mode >= TOOLBAR_MODE_COUNT) return ERR_FAIL;
        m_nMode = mode;
        return ERR_OK;
    }
};

class SilhouetteLevel : public leveltest::TestLevel {
public:
    using leveltest::TestLevel::TestLevel;
    C3DObject* GetSilhouette() override { return silhouette; }
    C3DObject* silhouette = nullptr;
};

class ToolbarItemsTest : public ::testing::Test {
protected:
    ToolbarItemsTest() : toolbar(fx.ctx) {
        GameData* data = fx.data;
        data->m_fToolbarFontWidth = kFontWidth;
        data->m_fToolbarFontHeight = kFontHeight;
        data->m_fScreenRatio = 1.0f;
        font = new CRecordingFont(fx.ctx, kCharWidth);
        fx.world.m_pFont = font;
        fx.world.m_nFontType = 0;
        auto* strings = new CStringsManager(fx.ctx);
        strings->Load();
        for (const char16_t* name : {u"zero", u"Key", u"Lamp", u"Rope"}) strings->m_pTable->Insert(name, -1);
        fx.world.m_pStringsManager = strings;

        auto level = std::make_unique<SilhouetteLevel>(fx.ctx, kLevel);
        level->m_nType = SCREEN_TYPE_LEVEL_ZUB;
        level->m_nObjectCount = 3;
        silhouette = fx.world.m_p3DEngine->CreateObject(0x8010, 0xC29);
        EXPECT_EQ(silhouette->Create(2, 8, 12), ERR_OK);  // the loaded model lacks object 2's subset
        level->silhouette = silhouette;
        fx.world.m_ppLevels.push_back(std::move(level));
        fx.world.m_ppLevels.push_back(std::make_unique<leveltest::TestLevel>(fx.ctx, kOtherLevel));

        toolbar.m_nMode = TOOLBAR_MODE_SIMPLE_TEXTS;
        toolbar.m_aModes[0] = {45.0f, 0xFF000000u, kTextColour};
        toolbar.m_aModes[1] = {90.0f, 0xFFFFFFFFu, kTextColour};
        toolbar.m_nFadeColor = kFadeColour;
        toolbar.m_fMenubarWidth = 100.0f;
        toolbar.m_fStartX = 0.0f;
        toolbar.m_fSeparatorX = 10.0f;
        toolbar.m_fAvailableWidth = 800.0f;
        toolbar.m_nMaxShown = 10;
    }

    void Add(u32 id, bool fadeIn = false, u16 subset = 0) {
        const f32 size[2] = {64.0f, 32.0f};
        toolbar.AddItem(id, kLevel, subset, size, fadeIn);
    }
    std::vector<ToolbarItem*> Items() {
        std::vector<ToolbarItem*> items;
        for (FIFOListNode* n = toolbar.m_listItems.m_pHead; n; n = n->pNext) {
            items.push_back(reinterpret_cast<ToolbarItem*>(n->nValue));
        }
        return items;
    }
    std::vector<u32> Ids() {
        std::vector<u32> ids;
        for (ToolbarItem* item : Items()) ids.push_back(item->m_nItemId);
        return ids;
    }
    std::vector<i32>& Drawn() { return static_cast<memrender::CMemoryObject*>(silhouette)->m_Drawn; }

    leveltest::LevelFixture fx;
    CModeToolbar toolbar;
    CRecordingFont* font = nullptr;
    C3DObject* silhouette = nullptr;
};

TEST_F(ToolbarItemsTest, TheSameIdTwiceIsOneRecordOfTwoUnitsAndLosingOneSlidesTheRowBack) {
    Add(1);
    Add(1);
    ASSERT_EQ(Items().size(), 1u);
    ToolbarItem* item = Items()[0];
    EXPECT_EQ(item->m_nCount, 2u);
    EXPECT_EQ(item->m_fTextWidth, 7 * kCharWidth);  // "2 x Key"
    EXPECT_EQ(item->m_fTextHeight, kFontHeight);
    EXPECT_EQ(toolbar.m_nItemCount, 1u);
    EXPECT_EQ(toolbar.GetTotalItemCount(), 2u);

    EXPECT_FALSE(toolbar.RemoveItem(1, 0, 0, true));
    EXPECT_EQ(item->m_fTextWidth, 3 * kCharWidth);
    EXPECT_EQ(item->m_fSlide, 4 * kCharWidth);
    EXPECT_EQ(item->m_fAnimation, 1.0f);
    EXPECT_EQ(toolbar.m_nMarqueeState, 3u);
}

TEST_F(ToolbarItemsTest, RemovingTheLastUnit) {
    struct Case {
        const char* label;
        u32 mode;
        bool animateLast;
        std::vector<u32> ids;
        bool animate;
        bool result;
        std::vector<u32> left;
        u32 state;  // of record 1 when it stays
    };
    const Case cases[] = {
        {"only record, text mode: flashes, then leaves", 0, true, {1}, true, true, {1}, TOOLBAR_ITEM_FLASHING},
        {"only record, images mode: shrinks", 1, true, {1}, true, true, {1}, TOOLBAR_ITEM_LEAVING},
        {"only record, animate-last clear: freed at once", 0, false, {1}, true, true, {}, 0},
        {"only record, no animation asked: freed at once", 0, true, {1}, false, true, {}, 0},
        {"one of two, animate-last clear: still animates", 0, false, {1, 2}, true, false, {1, 2},
         TOOLBAR_ITEM_FLASHING},
        {"one of two, no animation: freed, not empty", 0, true, {1, 2}, false, false, {2}, 0},
        {"an id not listed", 0, true, {2}, true, false, {2}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        toolbar.RemoveAllItems();
        toolbar.m_nMode = c.mode;
        toolbar.m_bAnimateLastRemoval = c.animateLast;
        toolbar.m_fScroll = 5.0f;
        for (u32 id : c.ids) Add(id);
        EXPECT_EQ(toolbar.RemoveItem(1, 0, 0, c.animate), c.result);
        EXPECT_EQ(Ids(), c.left);
        EXPECT_EQ(toolbar.m_nItemCount, c.left.size());
        if (!c.left.empty() && c.left[0] == 1) {
            EXPECT_EQ(Items()[0]->m_nState, c.state);
        }
        if (c.ids == std::vector<u32>{2}) {
            EXPECT_EQ(toolbar.m_fScroll, 0.0f);
        }
    }
}

TEST_F(ToolbarItemsTest, IsEmptyCountsALoneLeavingRecordOnlyWithTheFlag) {
    EXPECT_TRUE(toolbar.IsEmpty(false));
    Add(1);
    EXPECT_FALSE(toolbar.IsEmpty(true));
    Items()[0]->m_nState = TOOLBAR_ITEM_LEAVING;
    EXPECT_FALSE(toolbar.IsEmpty(false));
    EXPECT_TRUE(toolbar.IsEmpty(true));
    Add(2);
    EXPECT_FALSE(toolbar.IsEmpty(true));
}

TEST_F(ToolbarItemsTest, StateStepsAreScaledByTheSpeedFactorExceptTheWobble) {
    struct Case {
        const char* label;
        u32 state;
        f32 animation;
        f32 expected;
        u32 next;
        u32 staying;
    };
    const Case cases[] = {
        {"appearing", TOOLBAR_ITEM_APPEARING, 0.0f, 0.5f, TOOLBAR_ITEM_APPEARING, 1},
        {"appearing ends", TOOLBAR_ITEM_APPEARING, 0.9f, 1.0f, TOOLBAR_ITEM_SHOWN, 1},
        {"shown", TOOLBAR_ITEM_SHOWN, 1.0f, 0.5f, TOOLBAR_ITEM_SHOWN, 1},
        {"flashing", TOOLBAR_ITEM_FLASHING, 1.0f, 0.5f, TOOLBAR_ITEM_FLASHING, 0},
        {"flashing ends", TOOLBAR_ITEM_FLASHING, 0.2f, 1.0f, TOOLBAR_ITEM_LEAVING, 0},
        {"leaving", TOOLBAR_ITEM_LEAVING, 1.0f, 0.5f, TOOLBAR_ITEM_LEAVING, 0},
        {"wobbling ignores the factor", TOOLBAR_ITEM_WOBBLING, 1.0f, 0.9f, TOOLBAR_ITEM_WOBBLING, 1},
        {"wobbling ends", TOOLBAR_ITEM_WOBBLING, 0.05f, 1.0f, TOOLBAR_ITEM_SHOWN, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        toolbar.RemoveAllItems();
        toolbar.m_fEntrySpeedFactor = 5.0f;
        Add(1);
        ToolbarItem* item = Items()[0];
        item->m_nState = c.state;
        item->m_fAnimation = c.animation;
        toolbar.UpdateItems();
        EXPECT_NEAR(item->m_fAnimation, c.expected, 1e-5f);
        EXPECT_EQ(item->m_nState, c.next);
        EXPECT_EQ(toolbar.m_nStayingCount, c.staying);
    }
}

TEST_F(ToolbarItemsTest, ALeavingRecordIsFreedWhenItsAnimationEndsAndTheRowCloses) {
    Add(1);
    Add(2);
    Items()[0]->m_nState = TOOLBAR_ITEM_LEAVING;
    Items()[0]->m_fAnimation = 0.5f;
    toolbar.UpdateItems();
    // Key is 30 wide: half of it and the separator have closed.
    EXPECT_NEAR(Items()[1]->m_fOffset, 0.6f * 30.0f + 10.0f, 1e-4f);
    for (int frame = 0; frame < 10 && Items().size() > 1; ++frame) toolbar.UpdateItems();
    EXPECT_EQ(Ids(), std::vector<u32>{2});
    EXPECT_EQ(toolbar.m_nItemCount, 1u);
    EXPECT_EQ(Items()[0]->m_fOffset, 0.0f);
}

TEST_F(ToolbarItemsTest, MaxShownLimitsTheEntriesThatGetAPlace) {
    for (u32 maxShown : {0u, 1u}) {
        SCOPED_TRACE(maxShown);
        toolbar.RemoveAllItems();
        toolbar.m_nMaxShown = maxShown;
        Add(1);
        Add(2);
        toolbar.UpdateItems();
        EXPECT_EQ(toolbar.GetItemFlag(1, 0, 0), maxShown >= 1);
        EXPECT_FALSE(toolbar.GetItemFlag(2, 0, 0));
        font->m_Draws.clear();
        toolbar.DrawItems();
        EXPECT_EQ(font->m_Draws.size(), maxShown);
    }
    // The first entry leaves: the next one takes its place.
    EXPECT_FALSE(toolbar.RemoveItem(1, 0, 0, false));
    toolbar.UpdateItems();
    EXPECT_TRUE(toolbar.GetItemFlag(2, 0, 0));
}

// The pen starts after the menubar (x 100) yet is compared with the
// available width (800): an entry is queued when it would reach x 800, a
// menubar width before the strip's end at 900. It is placed later, not lost.
TEST_F(ToolbarItemsTest, AnEntryThatWouldReachTheAvailableWidthAsAnXIsQueuedToTheBack) {
    auto* strings = fx.world.m_pStringsManager;
    strings->m_pTable->Insert(std::u16string(30, u'a').c_str(), -1);  // id 4, 300 wide: the pen goes to 410
    strings->m_pTable->Insert(std::u16string(38, u'b').c_str(), -1);  // id 5, ends at 790
    strings->m_pTable->Insert(std::u16string(39, u'c').c_str(), -1);  // id 6, ends at 800
    strings->m_pTable->Insert(u"d", -1);                              // id 7
    struct Case {
        const char* label;
        u32 second;
        bool placed;
        bool lastPlaced;
        std::vector<u32> order;
    };
    const Case cases[] = {
        {"ends at 790: placed; the next, at 810, waits", 5, true, false, {4, 5, 7}},
        {"ends at 800: queued behind the next", 6, false, true, {4, 7, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        toolbar.RemoveAllItems();
        Add(4);
        Add(c.second);
        Add(7);
        toolbar.UpdateItems();
        EXPECT_EQ(toolbar.GetItemFlag(c.second, 0, 0), c.placed);
        EXPECT_EQ(toolbar.GetItemFlag(7, 0, 0), c.lastPlaced);
        EXPECT_EQ(Ids(), c.order);
    }
    // Centred, nothing is queued.
    toolbar.RemoveAllItems();
    toolbar.m_bCentred = 1;
    Add(4);
    Add(6);
    toolbar.UpdateItems();
    EXPECT_TRUE(toolbar.GetItemFlag(6, 0, 0));
}

TEST_F(ToolbarItemsTest, TheSlideDisplacesTheEntryAndThoseAfterItUntilItsAnimationEnds) {
    Add(1);
    Add(1);
    Add(2);
    toolbar.m_fRenderSpeed = 0.25f;
    toolbar.UpdateItems();
    toolbar.RemoveItem(1, 0, 0, true);  // "2 x Key" -> "Key": slide 40
    toolbar.UpdateItems();
    EXPECT_NEAR(Items()[0]->m_fOffset, -40.0f * 0.75f, 1e-4f);
    EXPECT_NEAR(Items()[1]->m_fOffset, -40.0f * 0.75f, 1e-4f);
    for (int frame = 0; frame < 4; ++frame) toolbar.UpdateItems();
    EXPECT_EQ(Items()[0]->m_fOffset, 0.0f);
    EXPECT_EQ(Items()[0]->m_fSlide, 0.0f);
    EXPECT_EQ(Items()[1]->m_fOffset, 0.0f);
}

TEST_F(ToolbarItemsTest, CentringMovesTheRowToTheMiddleOfTheStrip) {
    toolbar.m_bCentred = 1;
    Add(1);  // 30 wide
    Add(2);  // 40 wide
    toolbar.UpdateItems();
    const f32 c = (800.0f - (30.0f + 10.0f + 40.0f)) / 2.0f;
    EXPECT_FLOAT_EQ(Items()[0]->m_fOffset, -c);
    EXPECT_FLOAT_EQ(Items()[1]->m_fOffset, -c);
    toolbar.DrawItems();
    ASSERT_EQ(font->m_Draws.size(), 2u);
    EXPECT_FLOAT_EQ(font->m_Draws[0].x, 100.0f + c);
    EXPECT_FLOAT_EQ(font->m_Draws[1].x, 100.0f + 40.0f + c);
}

TEST_F(ToolbarItemsTest, DrawnColourAndSizePerState) {
    // Half way, each channel of 0xFF204060 towards 0xFFFF0000, truncated.
    constexpr u32 kHalfWay = 0xFF8F2030u;
    struct Case {
        const char* label;
        u32 state;
        bool developer;
        u32 colour;
        f32 factor;
    };
    const Case cases[] = {
        {"appearing", TOOLBAR_ITEM_APPEARING, false, kTextColour, 0.5f},
        {"shown", TOOLBAR_ITEM_SHOWN, false, kTextColour, 1.0f},
        {"flashing", TOOLBAR_ITEM_FLASHING, false, kHalfWay, 1.0f},
        {"leaving", TOOLBAR_ITEM_LEAVING, false, kFadeColour, 0.5f},
        {"wobbling", TOOLBAR_ITEM_WOBBLING, false, kHalfWay, 0.5f},
        {"wobbling, developer", TOOLBAR_ITEM_WOBBLING, true, kHalfWay, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        toolbar.RemoveAllItems();
        font->m_Draws.clear();
        fx.data->m_abFlags[GAME_DATA_DEVELOPER] = c.developer;
        Add(1);
        ToolbarItem* item = Items()[0];
        item->m_bShown = 1;
        item->m_nState = c.state;
        item->m_fAnimation = 0.5f;
        toolbar.DrawItems();
        ASSERT_EQ(font->m_Draws.size(), 1u);
        const TextDraw& draw = font->m_Draws[0];
        EXPECT_EQ(draw.text, u"Key");
        EXPECT_EQ(draw.colour, c.colour);
        EXPECT_FLOAT_EQ(draw.sx, c.factor * kFontWidth);
        EXPECT_FLOAT_EQ(draw.sy, c.factor * kFontHeight);
        EXPECT_EQ(draw.flags, 2u);
        // Centred on the entry's place (the fixed font measures 30 at any size).
        EXPECT_FLOAT_EQ(draw.x, 100.0f);
        EXPECT_FLOAT_EQ(draw.y, 768.0f - kFontHeight / 2 - 45.0f / 2 + kFontHeight / 2);
    }
}

TEST_F(ToolbarItemsTest, ImagesModeDrawsTheRecordsSilhouetteSubsetAndNothingItLacks) {
    toolbar.m_nMode = TOOLBAR_MODE_IMAGES_AND_TEXTS;
    Add(1, false, 1);
    Add(1, false, 1);
    Add(2, false, 2);  // beyond the loaded silhouette's two subsets
    const f32 size[2] = {64.0f, 32.0f};
    toolbar.AddItem(3, kOtherLevel, 0, size, false);  // not a find-the-objects level
    toolbar.UpdateItems();
    toolbar.DrawItems();
    EXPECT_EQ(Drawn(), std::vector<i32>{1});
    ASSERT_EQ(font->m_Draws.size(), 1u);
    EXPECT_EQ(font->m_Draws[0].text, u"2 x");
    EXPECT_EQ(font->m_Draws[0].flags, 3u);
    EXPECT_EQ(font->m_Draws[0].sx, kFontWidth);
}

// A silhouette that notes where each subset is drawn.
class CPlacedSilhouette : public memrender::CMemoryObject {
public:
    using memrender::CMemoryObject::CMemoryObject;
    void RenderEx(u32 subset) override {
        places.push_back({m_pMatrix[12], m_pMatrix[13]});
        scales.push_back(m_pMatrix[0]);
        memrender::CMemoryObject::RenderEx(subset);
    }
    std::vector<std::pair<f32, f32>> places;
    std::vector<f32> scales;
};

// The images mode, its level's silhouette one that notes where each picture goes.
class PlacedItemsTest : public ToolbarItemsTest {
protected:
    PlacedItemsTest() : placed(fx.ctx) {
        placed.UseOwnMatrix();
        EXPECT_EQ(placed.Create(2, 8, 12), ERR_OK);
        Level()->silhouette = &placed;
        toolbar.m_nMode = TOOLBAR_MODE_IMAGES_AND_TEXTS;
    }
    ~PlacedItemsTest() override { Level()->silhouette = silhouette; }
    SilhouetteLevel* Level() { return static_cast<SilhouetteLevel*>(fx.world.m_ppLevels[kLevel].get()); }

    CPlacedSilhouette placed;
};

// In the images mode "2 x" and a separator take their own room before the
// picture, inside the entry's place, and the next entry follows; every
// picture stands in the strip's middle. Losing the count, the picture starts
// where it was and the row closes up to the strip's start.
TEST_F(PlacedItemsTest, ImagesModeKeepsTheCountInsideItsEntrysPlace) {
    toolbar.m_fRenderSpeed = 0.25f;
    Add(1, false, 0);
    Add(1, false, 0);
    Add(2, false, 1);
    constexpr f32 kMiddle = 768.0f - 90.0f / 2;
    using Places = std::vector<std::pair<f32, f32>>;
    const auto draw = [&] {
        toolbar.UpdateItems();
        font->m_Draws.clear();
        placed.places.clear();
        placed.scales.clear();
        toolbar.DrawItems();
        return placed.places;
    };
    // "2 x" from 100 to 130, the key's picture from 140 to 204, the lamp's from 214.
    EXPECT_EQ(draw(), (Places{{172.0f, kMiddle}, {246.0f, kMiddle}}));
    ASSERT_EQ(font->m_Draws.size(), 1u);
    EXPECT_FLOAT_EQ(font->m_Draws[0].x, 115.0f) << "centred on its own room";
    EXPECT_FLOAT_EQ(font->m_Draws[0].y, kMiddle);

    EXPECT_FALSE(toolbar.RemoveItem(1, 0, 0, true));
    EXPECT_EQ(draw(), (Places{{132.0f + 40.0f * 0.75f, kMiddle}, {206.0f + 40.0f * 0.75f, kMiddle}}))
        << "a quarter of the way back";
    EXPECT_TRUE(font->m_Draws.empty());
    for (int frame = 0; frame < 3; ++frame) draw();
    EXPECT_EQ(draw(), (Places{{132.0f, kMiddle}, {206.0f, kMiddle}})) << "closed up";
    EXPECT_EQ(placed.scales, (std::vector<f32>{1.0f, 1.0f}));

    // A picture taller than the strip's inside (90 less 4 at each edge) is drawn smaller, and its
    // place with it.
    const f32 tall[2] = {64.0f, 164.0f};
    toolbar.AddItem(3, kLevel, 0, tall, false);
    EXPECT_EQ(draw(), (Places{{132.0f, kMiddle}, {206.0f, kMiddle}, {264.0f, kMiddle}}));
    EXPECT_EQ(placed.scales, (std::vector<f32>{1.0f, 1.0f, 0.5f}));
}

// One gap, the separator, parts every entry from the next and a count from
// the pictures on either side of it: the one before and its own, for "2 x"
// and "10 x" alike; a picture without a count keeps it from the one before.
// The separator differs from a character's width, so that a space after the
// count cannot pass for it.
TEST_F(PlacedItemsTest, ACountKeepsTheSeparatorFromThePicturesOnEitherSide) {
    constexpr f32 kGap = 6.0f;
    constexpr f32 kHalfPicture = 32.0f;
    toolbar.m_fSeparatorX = kGap;
    const struct {
        const char* label;
        u32 count;
    } cases[] = {{"no count", 1}, {"2 x", 2}, {"10 x", 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        toolbar.RemoveAllItems();
        Add(1, false, 0);
        for (u32 k = 0; k < c.count; ++k) Add(2, false, 1);
        Add(3, false, 0);
        toolbar.UpdateItems();
        font->m_Draws.clear();
        placed.places.clear();
        toolbar.DrawItems();
        ASSERT_EQ(placed.places.size(), 3u);
        const f32 before = placed.places[0].first + kHalfPicture;
        const f32 own = placed.places[1].first - kHalfPicture;
        EXPECT_FLOAT_EQ(placed.places[2].first - kHalfPicture - (placed.places[1].first + kHalfPicture), kGap)
            << "to the next entry";
        if (c.count == 1) {
            EXPECT_TRUE(font->m_Draws.empty());
            EXPECT_FLOAT_EQ(own - before, kGap) << "from the picture before";
            continue;
        }
        ASSERT_EQ(font->m_Draws.size(), 1u);
        // The grid font's characters are kCharWidth wide each, the text centred on x; a space shows nothing.
        const std::u16string& text = font->m_Draws[0].text;
        const std::size_t first = text.find_first_not_of(u' ');
        const std::size_t last = text.find_last_not_of(u' ');
        ASSERT_NE(first, std::u16string::npos);
        const f32 start = font->m_Draws[0].x - static_cast<f32>(text.size()) * kCharWidth / 2.0f;
        const f32 left = start + static_cast<f32>(first) * kCharWidth;
        const f32 right = start + static_cast<f32>(last + 1) * kCharWidth;
        EXPECT_EQ(text.substr(first, last + 1 - first), c.count == 2 ? u"2 x" : u"10 x");
        EXPECT_FLOAT_EQ(left - before, kGap) << "from the picture before";
        EXPECT_FLOAT_EQ(own - right, kGap) << "to its own picture";
    }
}

// A count's room, its text and the separator to its picture, is part of its
// entry's width wherever the row is laid out: a centred row's middle is the
// strip's, an entry the separator takes to the limit waits, and a picture
// that loses its count starts where it stood. The separator differs from a
// character's width, as above.
TEST_F(PlacedItemsTest, ACountsSeparatorCountsInTheRowsCentringFitAndSlide) {
    constexpr f32 kHalfPicture = 32.0f;
    toolbar.m_fSeparatorX = 6.0f;
    const auto places = [&] {
        toolbar.UpdateItems();
        placed.places.clear();
        toolbar.DrawItems();
        return placed.places;
    };
    const auto addRow = [&] {
        toolbar.RemoveAllItems();
        Add(1, false, 0);
        Add(2, false, 1);
        Add(2, false, 1);
        Add(3, false, 0);
    };

    toolbar.m_bCentred = 1;
    addRow();
    const auto centred = places();
    ASSERT_EQ(centred.size(), 3u);
    EXPECT_FLOAT_EQ((centred[0].first - kHalfPicture + centred[2].first + kHalfPicture) / 2.0f,
                    toolbar.m_fMenubarWidth + toolbar.m_fAvailableWidth / 2.0f)
        << "the row's middle";
    toolbar.m_bCentred = 0;

    // After the key's picture and its separator the pen is at 170; "2 x" and
    // the separator take 36 more before the lamp's picture, which the
    // available width, 800, ends as an x.
    const struct {
        const char* label;
        f32 width;
        bool placed;
    } fits[] = {{"ends at 797, within a separator of the limit", 591.0f, true}, {"ends at 800", 594.0f, false}};
    for (const auto& c : fits) {
        SCOPED_TRACE(c.label);
        toolbar.RemoveAllItems();
        Add(1, false, 0);
        const f32 size[2] = {c.width, 32.0f};
        toolbar.AddItem(2, kLevel, 1, size, false);
        toolbar.AddItem(2, kLevel, 1, size, false);
        toolbar.UpdateItems();
        EXPECT_EQ(toolbar.GetItemFlag(2, 0, 0), c.placed);
    }

    // The slide held at its start: no time passes for it.
    toolbar.m_fRenderSpeed = 0.0f;
    addRow();
    const auto before = places();
    EXPECT_FALSE(toolbar.RemoveItem(2, 0, 0, true));
    EXPECT_EQ(places(), before) << "the lamp and the rope start where they stood";
}

TEST_F(ToolbarItemsTest, ALongNameIsCutToTheScratchText) {
    fx.world.m_pStringsManager->m_pTable->Insert(std::u16string(400, u'n').c_str(), -1);  // id 4
    Add(4);
    EXPECT_EQ(Items()[0]->m_fTextWidth, 259 * kCharWidth);
    Add(4);
    EXPECT_EQ(Items()[0]->m_fTextWidth, 259 * kCharWidth);  // "2 x " and the name's first 255
    Add(99);
    EXPECT_EQ(Items()[1]->m_fTextWidth, 23 * kCharWidth);  // "MISSING GAME STRING !!!"
}

std::string Saved(CToolbar& toolbar) {
    return vasktest::StreamBytes([&](CStream* s) { return Succeeded(toolbar.SaveToProfile(s)); });
}

Result Load(CToolbar& toolbar, const std::string& bytes) {
    leveltest::ReadStream in(bytes);
    return toolbar.LoadFromProfile(&in.stream, 0);
}

TEST_F(ToolbarItemsTest, TheProfileBlockRoundTripsAndAnImagesBlockRestoresTheModeBeforeMeasuring) {
    toolbar.m_nMode = TOOLBAR_MODE_IMAGES_AND_TEXTS;
    toolbar.m_bCentred = 1;
    toolbar.m_nMaxShown = 4;
    toolbar.m_fEntrySpeedFactor = 2.0f;
    Add(1, true, 1);
    Add(1, true, 1);
    Add(2, false, 0);
    toolbar.HighlightItem(2, 0, 0);
    toolbar.UpdateItems();
    const std::string bytes = Saved(toolbar);
    ASSERT_EQ(bytes.size(), TOOLBAR_BLOCK_HEADER_SIZE + 2 * TOOLBAR_RECORD_SIZE);

    CModeToolbar loaded(fx.ctx);
    loaded.m_aModes[0] = toolbar.m_aModes[0];
    loaded.m_aModes[1] = toolbar.m_aModes[1];
    loaded.m_nMode = TOOLBAR_MODE_SIMPLE_TEXTS;
    ASSERT_EQ(Load(loaded, bytes), ERR_OK);
    EXPECT_EQ(loaded.m_nMode, 1u);
    EXPECT_EQ(loaded.m_bCentred, 1);
    EXPECT_EQ(loaded.m_nMaxShown, 4u);
    EXPECT_EQ(loaded.m_fEntrySpeedFactor, 2.0f);
    EXPECT_EQ(loaded.m_nItemCount, 2u);
    ASSERT_EQ(loaded.m_listItems.GetCount(), 2u);
    const auto* first = reinterpret_cast<ToolbarItem*>(loaded.m_listItems.m_pHead->nValue);
    EXPECT_EQ(first->m_nCount, 2u);
    EXPECT_EQ(first->m_nSubset, 1);
    EXPECT_EQ(first->m_bShown, 0);
    EXPECT_EQ(first->m_fTextWidth, 3 * kCharWidth);  // "2 x" alone, as the images mode measures it
    EXPECT_EQ(Saved(loaded), bytes);
}

TEST_F(ToolbarItemsTest, AnInvalidProfileBlockFailsWithTheListEmptied) {
    const auto header = [](u32 count, u32 mode) {
        ToolbarProfileBlock block;
        block.m_nMode = mode;
        std::string bytes = vasktest::StreamBytes([&](CStream* s) { return Succeeded(WriteToolbarProfileBlock(s, block)); });
        bytes.replace(0, 4, std::string(reinterpret_cast<const char*>(&count), 4));
        return bytes;
    };
    const auto record = [](u16 screen, u16 subset, u32 state) {
        ToolbarProfileBlock block;
        block.m_aRecords.push_back({1, screen, subset, 1, 0, 0, 64, 32, state, 1.0f, 0, 0});
        return vasktest::StreamBytes([&](CStream* s) { return Succeeded(WriteToolbarProfileBlock(s, block)); })
            .substr(TOOLBAR_BLOCK_HEADER_SIZE);
    };
    struct Case {
        const char* label;
        std::string bytes;
        Result result;
    };
    const Case cases[] = {
        {"a valid record", header(1, 1) + record(kLevel, 2, 4), ERR_OK},
        {"mode 2", header(1, 2) + record(kLevel, 0, 1), ERR_FAIL},
        {"a screen past the level count", header(1, 0) + record(2, 0, 1), ERR_FAIL},
        {"not a find-the-objects level", header(1, 0) + record(kOtherLevel, 0, 1), ERR_FAIL},
        {"a subset past the level's objects", header(1, 0) + record(kLevel, 3, 1), ERR_FAIL},
        {"state 5", header(1, 0) + record(kLevel, 0, 5), ERR_FAIL},
        {"a huge count", header(0xFFFFFFF0u, 0) + record(kLevel, 0, 1), ERR_FAIL},
        {"more records than the block holds", header(2, 0) + record(kLevel, 0, 1), ERR_FAIL},
        {"cut in the header", header(1, 0).substr(0, 10), ERR_FAIL},
        {"cut in a record", header(1, 0) + record(kLevel, 0, 1).substr(0, 30), ERR_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        toolbar.RemoveAllItems();
        toolbar.m_nMode = 0;
        Add(1);
        Add(2);
        EXPECT_EQ(Load(toolbar, c.bytes), c.result);
        const u32 left = c.result == ERR_OK ? 1u : 0u;
        EXPECT_EQ(toolbar.m_listItems.GetCount(), left);
        EXPECT_EQ(toolbar.m_nItemCount, left);
        if (c.result != ERR_OK) {
            EXPECT_EQ(toolbar.m_nMode, 0u);
        }
    }
}

}  // namespace toolbaritemstest
