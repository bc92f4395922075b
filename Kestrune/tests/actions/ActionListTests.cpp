/*
 * Tests the parameter action lists: how each kind loads and saves its stream form, and how
 * executing entries changes the flags, records and states of the screens a test world holds. A
 * list is loaded from bytes, saved back and compared, then executed against screens added through
 * the test world. An entry's high byte picks a screen, with the top bit meaning a close-up and the
 * rest its index, and the low byte picks an object or record. Close-up key entries are 4 bytes:
 * the target key in the low half and the close-up index in the high half.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Kestrune/actions/ParamActionList.h"
#include "KestruneFormats/ScreenRelease.h"
#include "StreamBytes.h"
#include "TestScreens.h"

using screentest::ScreenWorld;
using screentest::TestScreen;

namespace {

// A list of a kind loaded from its stream form.
template <class List>
std::unique_ptr<List> Loaded(WorldContext* ctx, const std::string& bytes) {
    // The list is returned even if Load fails; the EXPECT only reports the failure, so the test
    // goes on with whatever was read.
    auto list = std::make_unique<List>(ctx);
    // The stream only reads, so casting away const does not let it change the caller's bytes.
    CStream_Static in(STREAM_READ, const_cast<char*>(bytes.data()), static_cast<u32>(bytes.size()));
    in.Open();
    EXPECT_EQ(list->Load(&in), ERR_OK);
    return list;
}

// Saving through a byte stream lets a test compare the saved form with the bytes it loaded.
std::string Saved(ParamActionList& list) {
    return vasktest::StreamBytes([&](CStream* s) { return Succeeded(list.Save(s)); });
}

// u8 count, then u16 entries.
std::string List16(std::initializer_list<u16> entries) {
    // The count is cast to a char, so a list of more than 255 entries would wrap. For example,
    // List16({0x0205}) gives the bytes 01 05 02.
    std::string bytes(1, static_cast<char>(entries.size()));
    // Each entry is written low byte first.
    for (u16 e : entries) bytes += {static_cast<char>(e & 0xFF), static_cast<char>(e >> 8)};
    return bytes;
}

TEST(ActionListTest, StreamFormIsACountAndEntriesOfTheKindsSize) {
    // The world holds no screens, so every entry executed below names a missing screen.
    ScreenWorld w;
    const struct {
        const char* label;
        std::function<std::unique_ptr<ParamActionList>()> make;
        std::string bytes;
        u32 count;
    } rows[] = {
        {"empty", [&] { return std::make_unique<ParamActionList_ShowObjects>(w.ctx); }, std::string(1, '\0'), 0},
        {"two object references", [&] { return std::make_unique<ParamActionList_HideObjects>(w.ctx); },
         List16({0x8103, 0x0002}), 2},
        {"close-up keys, 4 bytes each", [&] { return std::make_unique<ParamActionList_AddinTooltips>(w.ctx); },
         std::string("\x01\x07\x00\x02\x00", 5), 1},
        {"close-up indices, 1 byte each", [&] { return std::make_unique<ParamActionList_LockTooltips>(w.ctx); },
         std::string("\x03\x00\x01\x02", 4), 3},
    };
    // Each row checks a round trip: the count read, identical saved bytes, an execute that
    // succeeds, then a load one byte short.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        auto list = r.make();
        CStream_Static in(STREAM_READ, const_cast<char*>(r.bytes.data()), static_cast<u32>(r.bytes.size()));
        ASSERT_EQ(in.Open(), ERR_OK);
        ASSERT_EQ(list->Load(&in), ERR_OK);
        EXPECT_EQ(list->GetCount(), r.count);
        EXPECT_EQ(Saved(*list), r.bytes);
        EXPECT_EQ(list->Execute(0), ERR_OK) << "entries naming no screen are skipped";

        auto cut = r.make();
        // For the empty row this is an empty stream, so even the count byte is missing.
        const std::string shortBytes = r.bytes.substr(0, r.bytes.size() - 1);
        CStream_Static shortIn(STREAM_READ, const_cast<char*>(shortBytes.data()), static_cast<u32>(shortBytes.size()));
        ASSERT_EQ(shortIn.Open(), ERR_OK);
        EXPECT_EQ(cut->Load(&shortIn), ERR_FAIL);
        // A failed load leaves no entries behind.
        EXPECT_EQ(cut->GetCount(), 0u);
        list->Clear();
        EXPECT_EQ(Saved(*list), std::string(1, '\0'));
    }
}

TEST(ActionListTest, ObjectReferencesActOnCloseUpsAndFindTheObjectsLevels) {
    const struct {
        const char* label;
        std::function<std::unique_ptr<ParamActionList>(WorldContext*)> make;
        u32 before;
        u32 tooltipAfter;  // on object 3 of close-up 1
        u32 levelAfter;    // on object 3 of a find-the-objects level 1
    } rows[] = {
        {"show", [](WorldContext* c) { return std::make_unique<ParamActionList_ShowObjects>(c); },
         OBJECT_FADING_IN | OBJECT_FADING_OUT, OBJECT_VISIBLE, OBJECT_VISIBLE},
        {"hide", [](WorldContext* c) { return std::make_unique<ParamActionList_HideObjects>(c); },
         OBJECT_VISIBLE | OBJECT_FADING_IN | OBJECT_UNLOCKED, OBJECT_UNLOCKED, OBJECT_UNLOCKED},
        {"unlock", [](WorldContext* c) { return std::make_unique<ParamActionList_UnlockObjects>(c); },
         OBJECT_TOOLTIP_UNLOCKED, OBJECT_TOOLTIP_UNLOCKED, OBJECT_UNLOCKED},
        {"unlock a locked object", [](WorldContext* c) { return std::make_unique<ParamActionList_UnlockObjects>(c); },
         0, OBJECT_TOOLTIP_UNLOCKED, OBJECT_UNLOCKED},
        {"lock", [](WorldContext* c) { return std::make_unique<ParamActionList_LockObjects>(c); },
         OBJECT_UNLOCKED | OBJECT_TOOLTIP_UNLOCKED, OBJECT_UNLOCKED, 0},
    };
    // Each row and level kind gets a fresh world: a find-the-objects level 0, the tested level 1
    // and close-ups 0 and 1, each with 4 objects.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        for (u32 levelType : {SCREEN_TYPE_LEVEL_ZUB, SCREEN_TYPE_LEVEL_JIGSAW}) {
            SCOPED_TRACE(levelType);
            ScreenWorld w;
            w.AddLevel(SCREEN_TYPE_LEVEL_ZUB, 4);
            TestScreen* level = w.AddLevel(levelType, 4);
            w.AddTooltip(4);
            TestScreen* tooltip = w.AddTooltip(4);
            for (TestScreen* s : {level, tooltip}) {
                for (auto& o : s->m_aObjects) o.m_nFlags = r.before;
            }
            auto list = r.make(w.ctx);
            // 0x8103: top bit set, so close-up 1, object 3.
            list->m_aEntries = {0x8103};
            ASSERT_EQ(list->Execute(0), ERR_OK);
            EXPECT_EQ(tooltip->m_aObjects[3].m_nFlags, r.tooltipAfter) << "0x8103: close-up 1, object 3";
            EXPECT_EQ(tooltip->m_aObjects[2].m_nFlags, r.before);
            EXPECT_EQ(level->m_aObjects[3].m_nFlags, r.before) << "not a level reference";

            // 0x0103 names level 1, object 3. The table shows an unlock sets OBJECT_UNLOCKED on
            // the level but OBJECT_TOOLTIP_UNLOCKED on a close-up.
            list->m_aEntries = {0x0103};
            ASSERT_EQ(list->Execute(0), ERR_OK);
            // On the jigsaw level the flags must stay as they were.
            const u32 expected = levelType == SCREEN_TYPE_LEVEL_ZUB ? r.levelAfter : r.before;
            EXPECT_EQ(level->m_aObjects[3].m_nFlags, expected) << "0x0103 acts only on a find-the-objects level";
            EXPECT_EQ(level->m_aObjects[2].m_nFlags, r.before);
        }
    }
}

TEST(ActionListTest, EntriesNamingMissingScreensObjectsOrRecordsAreSkipped) {
    ScreenWorld w;
    // Level 0 has 4 objects and 6 records. Close-up 0 is the only close-up, and the null entry
    // makes level 1 exist without a screen.
    TestScreen* level = w.AddLevel(SCREEN_TYPE_LEVEL_ZUB, 4, 6);
    TestScreen* tooltip = w.AddTooltip(4);
    w.world.m_ppLevels.push_back(nullptr);  // a level not built
    auto show = std::make_unique<ParamActionList_ShowObjects>(w.ctx);
    // In order these miss: close-up 1, close-up 2, object 4 of 4, the null level 1, level 0x7F,
    // and object 0xFF of close-up 0. Only 0x0000 names something, which is level 0, object 0.
    show->m_aEntries = {0x8104, 0x8203, 0x0004, 0x0103, 0x7F00, 0x80FF, 0x0000};
    ASSERT_EQ(show->Execute(0), ERR_OK);
    EXPECT_EQ(level->m_aObjects[0].m_nFlags, OBJECT_VISIBLE) << "the one entry that names something";
    for (u32 i = 1; i < 4; ++i) EXPECT_EQ(level->m_aObjects[i].m_nFlags, 0u);
    for (const auto& o : tooltip->m_aObjects) EXPECT_EQ(o.m_nFlags, 0u);

    auto mark = std::make_unique<ParamActionList_NegativeObjects>(w.ctx);
    // Again only the last entry, level 0 object 2, names something; 0x0500 names a level index
    // past the world's.
    mark->m_aEntries = {0x0004, 0x0100, 0x0500, 0x0002};
    ASSERT_EQ(mark->Execute(0), ERR_OK);
    EXPECT_EQ(level->m_aObjects[2].m_nFlags, OBJECT_NEGATIVE);
    EXPECT_EQ(level->m_aObjects[1].m_nFlags, 0u);

    auto params = std::make_unique<ParamActionList_UnlockParams>(w.ctx);
    params->m_aEntries = {0x0006, 0x0106, 0x0901};
    ASSERT_EQ(params->Execute(0), ERR_OK);
    // The record param stays at its initial 0.
    EXPECT_EQ(level->m_nParam, 0u) << "record 6 of 6, a missing level, a level index beyond the world";

    auto addin = std::make_unique<ParamActionList_AddinTooltips>(w.ctx);
    // The high half names close-up 5, which does not exist, so close-up 0 gets no call.
    addin->m_aEntries = {0x00050007};
    ASSERT_EQ(addin->Execute(1), ERR_OK);
    EXPECT_TRUE(tooltip->m_aAddins.empty());

    // Indices 1 and 200 name no close-up, so the world's busy word must stay 0.
    for (u32 entry : {1u, 200u}) {
        auto lock = std::make_unique<ParamActionList_LockTooltips>(w.ctx);
        lock->m_aEntries = {entry};
        ASSERT_EQ(lock->Execute(0), ERR_OK);
        auto unlock = std::make_unique<ParamActionList_UnlockTooltips>(w.ctx);
        unlock->m_aEntries = {entry};
        ASSERT_EQ(unlock->Execute(0), ERR_OK);
    }
    EXPECT_EQ(w.world.m_nTooltipStatus, 0u);
}

TEST(ActionListTest, UnlockParamsSetsTheLevelsRecord) {
    ScreenWorld w;
    w.AddLevel(SCREEN_TYPE_LEVEL_ZUB, 1, 1);
    w.AddLevel(SCREEN_TYPE_LEVEL_MATCH3, 1, 1);
    // The jigsaw level is at index 2 after the two levels added before it, which shows the record
    // is set on a level that is not a find-the-objects one.
    TestScreen* level = w.AddLevel(SCREEN_TYPE_LEVEL_JIGSAW, 1, 6);
    // 0x0205 is stored as 01 05 02.
    auto list = Loaded<ParamActionList_UnlockParams>(w.ctx, List16({0x0205}));
    ASSERT_EQ(list->Execute(0), ERR_OK);
    EXPECT_EQ(level->GetRecordParam(), 5u) << "0x0205: level 2, record 5";
}

TEST(ActionListTest, InterfaceAndNegativeMarksActOnAnyLevelKind) {
    ScreenWorld w;
    w.AddLevel(SCREEN_TYPE_LEVEL_ZUB, 4);
    // Level 1 is a shooting level, not a find-the-objects one, yet both marks still land on it.
    TestScreen* level = w.AddLevel(SCREEN_TYPE_LEVEL_SHOOT, 4);
    auto interface = Loaded<ParamActionList_InterfaceObjects>(w.ctx, List16({0x0103}));
    auto negative = Loaded<ParamActionList_NegativeObjects>(w.ctx, List16({0x0101}));
    ASSERT_EQ(interface->Execute(0), ERR_OK);
    ASSERT_EQ(negative->Execute(0), ERR_OK);
    EXPECT_EQ(level->m_aObjects[3].m_nFlags, OBJECT_INTERFACE);
    EXPECT_EQ(level->m_aObjects[1].m_nFlags, OBJECT_NEGATIVE);
    EXPECT_EQ(level->m_aObjects[0].m_nFlags, 0u);
}

TEST(ActionListTest, AddinTooltipsHandsTheKeysToTheCloseUp) {
    ScreenWorld w;
    w.AddTooltip(1);
    TestScreen* tooltip = w.AddTooltip(1);
    auto empty = std::make_unique<ParamActionList_AddinTooltips>(w.ctx);
    // The key 0xFFFFFFFF fails before the entries are looked at.
    EXPECT_EQ(empty->Execute(0xFFFFFFFFu), ERR_FAIL) << "no key, even without entries";
    EXPECT_EQ(empty->Execute(0), ERR_OK);

    // One entry, 0x00010007: target key 7 for close-up 1.
    auto list = Loaded<ParamActionList_AddinTooltips>(w.ctx, std::string("\x01\x07\x00\x01\x00", 5));
    // A refused key makes no call on the close-up.
    EXPECT_EQ(list->Execute(0xFFFFFFFFu), ERR_FAIL);
    EXPECT_TRUE(tooltip->m_aAddins.empty());
    ASSERT_EQ(list->Execute(42), ERR_OK);
    ASSERT_EQ(tooltip->m_aAddins.size(), 1u);
    EXPECT_EQ(tooltip->m_aAddins[0].key, 42u);
    EXPECT_EQ(tooltip->m_aAddins[0].targetKey, 7u);
    // The key passed to Execute becomes the call's key, and the entry's low half becomes the
    // target key.
    EXPECT_EQ(tooltip->m_aAddins[0].fade, 1);
}

TEST(ActionListTest, LockAndUnlockTooltipsMoveTheCloseUpAndTheWorldsBusyWord) {
    const struct {
        const char* label;
        bool unlock;
        u32 state;
        u32 expectedState;
        u32 expectedStatus;
        u8 expectedLocked;
    } rows[] = {
        {"unlock a closed close-up: it opens", true, TOOLTIP_STATE_CLOSED, TOOLTIP_STATE_OPENING, 3, 0},
        {"unlock an open close-up", true, TOOLTIP_STATE_OPEN, TOOLTIP_STATE_OPEN, 3, 0},
        {"unlock a closing close-up", true, TOOLTIP_STATE_CLOSING, TOOLTIP_STATE_OPENING, 3, 0},
        {"lock an open close-up: it closes", false, TOOLTIP_STATE_OPEN, TOOLTIP_STATE_CLOSING, 3, 1},
        {"lock an opening close-up", false, TOOLTIP_STATE_OPENING, TOOLTIP_STATE_CLOSING, 3, 1},
        {"lock a closed close-up", false, TOOLTIP_STATE_CLOSED, TOOLTIP_STATE_CLOSED, 0, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        ScreenWorld w;
        TestScreen* other = w.AddTooltip(1);
        TestScreen* tooltip = w.AddTooltip(1);
        tooltip->m_nTooltipState = r.state;
        // The lock flag starts at the opposite of what the list sets, so each row shows the list
        // writes it.
        tooltip->m_bLocked = r.unlock ? 1 : 0;
        std::unique_ptr<ParamActionList> list;
        // "\x01\x01" is a count of 1 and close-up index 1.
        if (r.unlock)
            list = Loaded<ParamActionList_UnlockTooltips>(w.ctx, std::string("\x01\x01", 2));
        else
            list = Loaded<ParamActionList_LockTooltips>(w.ctx, std::string("\x01\x01", 2));
        ASSERT_EQ(list->Execute(0), ERR_OK);
        EXPECT_EQ(tooltip->m_nTooltipState, r.expectedState);
        // The table has the world's busy word at 3 whenever the close-up ends up opening, open or
        // closing, and at 0 when it stays closed.
        EXPECT_EQ(w.world.m_nTooltipStatus, r.expectedStatus);
        EXPECT_EQ(tooltip->m_bLocked, r.expectedLocked);
        // Close-up 0 must stay closed, so only the indexed close-up is touched.
        EXPECT_EQ(other->m_nTooltipState, TOOLTIP_STATE_CLOSED);
    }
}

}  // namespace
