// The close-ups' parts of their release files and their profile blocks:
// hand-written bytes read to their fields and write back to the same bytes;
// a record count other than one, counts beyond their caps or the bytes left,
// objects and watched targets past their tables, a state the machine does not
// know and every cut fail and leave the output as it was. A state block's
// unknown state reads as closed.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "FormatBytes.h"
#include "KestruneFormats/TooltipPart.h"
#include "LimitedStream.h"
#include "StreamBytes.h"

using namespace formatbytes;

namespace tooltipparttest {

// The close-up part is read against a record count of exactly one: the cases with two and with
// none both fail.
constexpr u32 kRecords = 1;
// Object indices 0 to 2 exist, so a target object of 3 is out of range, while 0xFFFF marks no
// object.
constexpr u32 kObjects = 3;
// Inventory targets and simple-part texts come one per target, and the inventory state holds one
// uses-left value per target.
constexpr u32 kTargets = 2;
// The inventory state holds one armed value per action record.
constexpr u32 kActionRecords = 1;

// Locked, opening, slide width 200, open/close sound 7, then the targets.
std::string CloseUp(u32 state = 2, const std::string& targets = U32(2) + U16(7) + U16(2) + U16(3) + U16(4) +
                                                                  U16(0xFFFF) + U16(5) + U16(6)) {
    // Locked flag, state, slide width, then the targets block: a u32 count, the open/close sound,
    // and three u16 values per target (object, key, second key). The default comes to 1 + 4 + 4 +
    // 4 + 2 + 12 = 27 bytes.
    return U8(1) + U32(state) + F32(200.0f) + targets;
}

// Target 0 accepts two items, target 1 none; the record watches both.
std::string InventoryTarget0() {
    // Accepted-item count and items, then uses 3, use text 500 with sound 8, wrong text 501 with
    // sound 9, and last-use text 502, 28 bytes in all.
    return U16(2) + U32(0x00000001) + U32(0x00010002) + U16(3) + U32(500) + U16(8) + U32(501) + U16(9) + U32(502);
}
std::string InventoryTarget1() {
    // No accepted items and no uses. Every text is all ones, which reads as RECORD_ENTRY_NONE, and
    // every sound is 0xFFFF.
    return U16(0) + U16(0) + U32(0xFFFFFFFF) + U16(0xFFFF) + U32(0xFFFFFFFF) + U16(0xFFFF) + U32(0xFFFFFFFF);
}
std::string ActionRecord(const std::string& watched = U16(2) + U16(0) + U16(1)) {
    // Watched count and target indices, the text, five lists each made of a count byte and u16
    // values (unlock params, show, hide, lock and unlock objects), then the sound.
    return watched + U32(510) + List16({0x0001}) + List16({0x8001, 0x0102}) + List16({}) + List16({0x8002}) +
           List16({}) + U16(11);
}
// Both targets come before the action-record count, so `records` replaces only the tail.
std::string Inventory(const std::string& records = U32(1) + ActionRecord()) {
    return InventoryTarget0() + InventoryTarget1() + records;
}

std::string Simple() {
    // One text per target (the second is none), the completion text, the same five lists as an
    // action record, and the completion sound.
    return U32(600) + U32(0xFFFFFFFF) + U32(601) + List16({}) + List16({0x8000}) + List16({0x8001}) + List16({}) +
           List16({0x0203}) + U16(12);
}

// Completed, not locked, half open, opening, two texts queued.
std::string State(u32 state = 2, f32 progress = 0.5f, const std::string& queue = U32(2) + U32(700) + U32(701)) {
    // Completed flag, locked flag, progress, state, then a u32 queue count and its texts, 22 bytes
    // by default.
    return U8(1) + U8(0) + F32(progress) + U32(state) + queue;
}
// Held item (high half 1, low half 2), uses left for each of the two targets, and the armed value
// of the one action record, 10 bytes.
std::string InventoryState() { return U32(0x00010002) + U16(1) + U16(0) + U16(1); }

// Each wrapper runs its reader over `bytes` with the level counts that the form is sized or
// checked against.
Result ReadPart(const std::string& bytes, u32 records, u32 objects, TooltipPart* part) {
    return ReadFrom(bytes, [&](CStream* s) { return ReadTooltipPart(s, records, objects, part); });
}
Result ReadInventory(const std::string& bytes, u32 targets, TooltipInventoryPart* part) {
    return ReadFrom(bytes, [&](CStream* s) { return ReadTooltipInventoryPart(s, targets, part); });
}
Result ReadSimple(const std::string& bytes, TooltipSimplePart* part) {
    return ReadFrom(bytes, [&](CStream* s) { return ReadTooltipSimplePart(s, kTargets, part); });
}
Result ReadState(const std::string& bytes, TooltipState* state) {
    return ReadFrom(bytes, [&](CStream* s) { return ReadTooltipState(s, state); });
}
Result ReadInventoryBlock(const std::string& bytes, u32 targets, u32 records, TooltipInventoryState* state) {
    return ReadFrom(bytes, [&](CStream* s) { return ReadTooltipInventoryState(s, targets, records, state); });
}

template <class Write>
std::string Written(Write write) {
    // Succeeded turns the writer's Result into the bool the byte capture wants; a failed write
    // comes back as "<failed>".
    return vasktest::StreamBytes([&](CStream* s) { return Succeeded(write(s)); });
}

TEST(TooltipPart, GoldenCloseUpPartReadsToItsFieldsAndWritesBackTheSameBytes) {
    TooltipPart part;
    ASSERT_EQ(ReadPart(CloseUp(), kRecords, kObjects, &part), ERR_OK);
    EXPECT_EQ(part.m_bLocked, 1);
    EXPECT_EQ(part.m_nState, 2u);
    EXPECT_EQ(part.m_fSlideWidth, 200.0f);
    EXPECT_EQ(part.m_nSound, 7);
    ASSERT_EQ(part.m_aTargets.size(), kTargets);
    EXPECT_EQ(part.m_aTargets[0].m_nObject, 2);
    EXPECT_EQ(part.m_aTargets[0].m_nKey, 3);
    EXPECT_EQ(part.m_aTargets[0].m_nKey2, 4);
    // Target 1's 0xFFFF object reads as TOOLTIP_NO_OBJECT and is not checked as an index.
    EXPECT_EQ(part.m_aTargets[1].m_nObject, TOOLTIP_NO_OBJECT);
    EXPECT_EQ(part.m_aTargets[1].m_nKey2, 6);
    EXPECT_EQ(Written([&](CStream* s) { return WriteTooltipPart(s, kRecords, kObjects, part); }), CloseUp());
}

TEST(TooltipPart, GoldenInventoryPartReadsToItsFieldsAndWritesBackTheSameBytes) {
    TooltipInventoryPart part;
    ASSERT_EQ(ReadInventory(Inventory(), kTargets, &part), ERR_OK);
    ASSERT_EQ(part.m_aTargets.size(), kTargets);
    const TooltipInventoryTargetData& t = part.m_aTargets[0];
    EXPECT_EQ(t.m_aAccepted, (std::vector<u32>{0x00000001, 0x00010002}));
    EXPECT_EQ(t.m_nUses, 3);
    EXPECT_EQ(t.m_nUseText, 500u);
    EXPECT_EQ(t.m_nUseSound, 8);
    EXPECT_EQ(t.m_nWrongText, 501u);
    EXPECT_EQ(t.m_nWrongSound, 9);
    EXPECT_EQ(t.m_nLastUseText, 502u);
    EXPECT_TRUE(part.m_aTargets[1].m_aAccepted.empty());
    EXPECT_EQ(part.m_aTargets[1].m_nLastUseText, RECORD_ENTRY_NONE);
    ASSERT_EQ(part.m_aRecords.size(), kActionRecords);
    const TooltipActionRecordData& r = part.m_aRecords[0];
    EXPECT_EQ(r.m_aWatched, (std::vector<u16>{0, 1}));
    EXPECT_EQ(r.m_nText, 510u);
    EXPECT_EQ(r.m_aUnlockParams, std::vector<u32>{0x0001});
    EXPECT_EQ(r.m_aShowObjects, (std::vector<u32>{0x8001, 0x0102}));
    EXPECT_TRUE(r.m_aHideObjects.empty());
    EXPECT_EQ(r.m_aLockObjects, std::vector<u32>{0x8002});
    EXPECT_TRUE(r.m_aUnlockObjects.empty());
    EXPECT_EQ(r.m_nSound, 11);
    EXPECT_EQ(Written([&](CStream* s) { return WriteTooltipInventoryPart(s, kTargets, part); }), Inventory());
}

TEST(TooltipPart, GoldenSimplePartReadsToItsFieldsAndWritesBackTheSameBytes) {
    TooltipSimplePart part;
    ASSERT_EQ(ReadSimple(Simple(), &part), ERR_OK);
    // The kTargets text values come first: 600, then the all-ones none.
    EXPECT_EQ(part.m_aTargetTexts, (std::vector<u32>{600, RECORD_ENTRY_NONE}));
    EXPECT_EQ(part.m_nCompletionText, 601u);
    EXPECT_TRUE(part.m_aUnlockParams.empty());
    EXPECT_EQ(part.m_aShowObjects, std::vector<u32>{0x8000});
    EXPECT_EQ(part.m_aHideObjects, std::vector<u32>{0x8001});
    EXPECT_TRUE(part.m_aLockObjects.empty());
    EXPECT_EQ(part.m_aUnlockObjects, std::vector<u32>{0x0203});
    EXPECT_EQ(part.m_nCompletionSound, 12);
    EXPECT_EQ(Written([&](CStream* s) { return WriteTooltipSimplePart(s, kTargets, part); }), Simple());
}

TEST(TooltipPart, GoldenStateBlocksReadToTheirFieldsAndWriteBackTheSameBytes) {
    TooltipState state;
    ASSERT_EQ(ReadState(State(), &state), ERR_OK);
    EXPECT_EQ(state.m_bCompleted, 1);
    EXPECT_EQ(state.m_bLocked, 0);
    EXPECT_EQ(state.m_fProgress, 0.5f);
    EXPECT_EQ(state.m_nState, 2u);
    EXPECT_EQ(state.m_aQueue, (std::vector<u32>{700, 701}));
    EXPECT_EQ(Written([&](CStream* s) { return WriteTooltipState(s, state); }), State());

    TooltipInventoryState inventory;
    // The block's length follows the counts passed in: two uses-left values for kTargets and one
    // armed value for kActionRecords.
    ASSERT_EQ(ReadInventoryBlock(InventoryState(), kTargets, kActionRecords, &inventory), ERR_OK);
    EXPECT_EQ(inventory.m_nHeldItem, 0x00010002u);
    EXPECT_EQ(inventory.m_aUsesLeft, (std::vector<u16>{1, 0}));
    EXPECT_EQ(inventory.m_aArmed, std::vector<u16>{1});
    EXPECT_EQ(Written([&](CStream* s) { return WriteTooltipInventoryState(s, kTargets, kActionRecords, inventory); }),
              InventoryState());

    TooltipSimpleState simple;
    // The simple state is its completion text alone, 4 bytes.
    ASSERT_EQ(ReadFrom(U32(601), [&](CStream* s) { return ReadTooltipSimpleState(s, &simple); }), ERR_OK);
    EXPECT_EQ(simple.m_nCompletionText, 601u);
    EXPECT_EQ(Written([&](CStream* s) { return WriteTooltipSimpleState(s, simple); }), U32(601));
}

TEST(TooltipPart, ReadingStopsAtTheEndOfEachForm) {
    TooltipPart part;
    TooltipInventoryPart inventory;
    TooltipSimplePart simple;
    TooltipState state;
    TooltipInventoryState inventoryState;
    // The close-up part ends after the 27 bytes of flag, state, width and targets.
    EXPECT_EQ(PositionAfter(CloseUp(), [&](CStream* s) { return ReadTooltipPart(s, kRecords, kObjects, &part); }), 27u);
    EXPECT_EQ(PositionAfter(Inventory(), [&](CStream* s) { return ReadTooltipInventoryPart(s, kTargets, &inventory); }),
              Inventory().size());
    EXPECT_EQ(PositionAfter(Simple(), [&](CStream* s) { return ReadTooltipSimplePart(s, kTargets, &simple); }),
              Simple().size());
    // 1 + 1 + 4 + 4 for the fixed fields, and 4 × 3 for the count and the two queued texts.
    EXPECT_EQ(PositionAfter(State(), [&](CStream* s) { return ReadTooltipState(s, &state); }), 22u);
    // 4 for the held item, 2 × 2 for the uses left, and 2 for the one armed value.
    EXPECT_EQ(PositionAfter(InventoryState(),
                       [&](CStream* s) { return ReadTooltipInventoryState(s, kTargets, kActionRecords, &inventoryState); }),
              10u);
}

TEST(TooltipPart, CloseUpsWithoutTargetsOrRecordsRoundTrip) {
    // no targets: no target bytes, the simple part starts with its completion text
    TooltipPart part;
    // A target count of 0 and sound 0xFFFF, read for a level with no objects, so no target index
    // could be in range.
    ASSERT_EQ(ReadPart(CloseUp(1, U32(0) + U16(0xFFFF)), kRecords, 0, &part), ERR_OK);
    EXPECT_TRUE(part.m_aTargets.empty());
    TooltipSimplePart simple;
    // With no targets, the simple part is its completion text, five zero list-count bytes and the
    // sound, 11 bytes.
    const std::string noTargets = U32(601) + std::string(5, '\0') + U16(0xFFFF);
    ASSERT_EQ(ReadFrom(noTargets, [&](CStream* s) { return ReadTooltipSimplePart(s, 0, &simple); }), ERR_OK);
    EXPECT_EQ(Written([&](CStream* s) { return WriteTooltipSimplePart(s, 0, simple); }), noTargets);
    TooltipInventoryPart inventory;
    // With no targets, the inventory part is its action-record count alone.
    ASSERT_EQ(ReadInventory(U32(0), 0, &inventory), ERR_OK);
    EXPECT_EQ(Written([&](CStream* s) { return WriteTooltipInventoryPart(s, 0, inventory); }), U32(0));
    TooltipInventoryState state;
    // With zero targets and zero records, the block is the held item alone, and TOOLTIP_NO_ITEM is
    // accepted.
    ASSERT_EQ(ReadInventoryBlock(U32(TOOLTIP_NO_ITEM), 0, 0, &state), ERR_OK);
    EXPECT_EQ(state.m_nHeldItem, TOOLTIP_NO_ITEM);
}

// Bytes a reader refuses, with the output it must leave alone.
struct Corrupt {
    const char* label;
    // Runs one refused read into an output that every case shares.
    std::function<Result()> read;
};

TEST(TooltipPart, CorruptPartsFailAndLeaveTheOutputAlone) {
    TooltipPart part;
    // These sentinels and empty lists let the checks after the loop prove that no refused read
    // changed any shared output.
    part.m_nSound = 77;
    TooltipInventoryPart inventory;
    TooltipState state;
    state.m_nState = 77;
    TooltipInventoryState inventoryState;
    inventoryState.m_nHeldItem = 77;
    const auto closeUp = [&](const std::string& bytes, u32 records = kRecords) {
        // `bytes` and `records` are copied into the returned reader because the arguments do not
        // outlive the call; only the output is held by reference.
        return [&part, bytes, records] { return ReadPart(bytes, records, kObjects, &part); };
    };
    // A one-target block: count 1, sound 7, then the given object with keys 1 and 2.
    const auto withTarget = [](u16 object) { return U32(1) + U16(7) + U16(object) + U16(1) + U16(2); };
    // Builds a reader of the inventory part. Like `closeUp`, it copies the bytes and target count
    // and keeps only the shared output by reference.
    const auto inventoryOf = [&](const std::string& bytes, u32 targets = kTargets) {
        return [&inventory, bytes, targets] { return ReadInventory(bytes, targets, &inventory); };
    };
    // Holds cap + 1 accepted items, all present as zero bytes, so only the cap can refuse them.
    // The second target and a zero record count complete the part.
    const std::string manyAccepted = U16(TOOLTIP_MAX_ACCEPTED + 1) + std::string(4 * (TOOLTIP_MAX_ACCEPTED + 1), '\0');
    // Thirteen bytes is the smallest action record: 2 for the watched count, 4 for the text, five
    // zero count bytes, and 2 for the sound. All cap + 1 records are present.
    const std::string manyRecords = U32(TOOLTIP_MAX_ACTION_RECORDS + 1) +
                                    std::string(13 * (TOOLTIP_MAX_ACTION_RECORDS + 1), '\0');
    // Count, sound, and six zero bytes per target, enough bytes for every target, so only the cap
    // is left to fail.
    const std::string manyTargets =
        U32(TOOLTIP_MAX_TARGETS + 1) + U16(7) + std::string(6 * (TOOLTIP_MAX_TARGETS + 1), '\0');
    // Queue count and 4 zero bytes per text, all present.
    const std::string manyQueued = U32(TOOLTIP_MAX_QUEUED_TEXTS + 1) + std::string(4 * (TOOLTIP_MAX_QUEUED_TEXTS + 1), '\0');
    // States 4 and 7 are refused in a part. Object 0xFFFE fails, though 0xFFFF is accepted as no
    // object. A watched index equal to kTargets is one past the table. A count byte of 200 after
    // an action record's first ten bytes (watched list and text) claims values that are not there.
    // The inventory cap case passes its target count as an argument, not in the bytes.
    const Corrupt cases[] = {
        {"two records", closeUp(CloseUp(), 2)},
        {"no record", closeUp(CloseUp(), 0)},
        {"state 7", closeUp(CloseUp(7))},
        {"state 4", closeUp(CloseUp(4))},
        {"targets past the bytes", closeUp(CloseUp(1, U32(3) + U16(7) + std::string(12, '\0')))},
        {"targets above the cap", closeUp(CloseUp(1, manyTargets))},
        {"target object equal to the object count", closeUp(CloseUp(1, withTarget(kObjects)))},
        {"target object 0xFFFE", closeUp(CloseUp(1, withTarget(0xFFFE)))},
        {"watched target equal to the target count",
         inventoryOf(Inventory(U32(1) + ActionRecord(U16(2) + U16(0) + U16(kTargets))))},
        {"watched targets past the bytes", inventoryOf(Inventory(U32(1) + ActionRecord(U16(0xFFFF))))},
        {"accepted items past the bytes", inventoryOf(U16(200) + InventoryTarget1())},
        {"accepted items above the cap", inventoryOf(manyAccepted + InventoryTarget1() + U32(0))},
        {"action records past the bytes", inventoryOf(Inventory(U32(2) + ActionRecord()))},
        {"action records above the cap", inventoryOf(Inventory(manyRecords))},
        {"targets above the cap for the inventory part", inventoryOf(Inventory(), TOOLTIP_MAX_TARGETS + 1)},
        {"a list past the bytes", inventoryOf(Inventory(U32(1) + ActionRecord().substr(0, 10) + U8(200)))},
        {"queued texts past the bytes", [&] { return ReadState(State(1, 0.0f, U32(3) + U32(1) + U32(2)), &state); }},
        {"queued texts above the cap", [&] { return ReadState(State(1, 0.0f, manyQueued), &state); }},
        {"uses left past the bytes", [&] { return ReadInventoryBlock(InventoryState(), 3, kActionRecords, &inventoryState); }},
        {"armed values past the bytes", [&] { return ReadInventoryBlock(InventoryState(), kTargets, 2, &inventoryState); }},
    };
    for (const Corrupt& c : cases) {
        SCOPED_TRACE(c.label);
        // Every case must be refused.
        EXPECT_EQ(c.read(), ERR_FAIL);
    }
    // Together these show that no refused read wrote into any output, not even partly.
    EXPECT_EQ(part.m_nSound, 77);
    EXPECT_TRUE(part.m_aTargets.empty());
    EXPECT_TRUE(inventory.m_aTargets.empty());
    EXPECT_TRUE(inventory.m_aRecords.empty());
    EXPECT_EQ(state.m_nState, 77u);
    EXPECT_EQ(inventoryState.m_nHeldItem, 77u);
}

TEST(TooltipPart, AStoredStateTheMachineDoesNotKnowReadsAsClosed) {
    // A stored state the machine does not know becomes TOOLTIP_STORED_CLOSED with progress 0.
    // Known states are kept while progress is pinned to 0..1. NaN and infinity go to 0 and not to
    // an end of the range: an infinite progress under state 3 reads as 0, not 1.
    const struct {
        const char* label;
        u32 state;
        f32 progress;
        u32 expectState;
        f32 expectProgress;
    } cases[] = {
        {"state 7", 7, 0.6f, TOOLTIP_STORED_CLOSED, 0.0f},
        {"state 0xFFFFFFFF", 0xFFFFFFFF, 1.0f, TOOLTIP_STORED_CLOSED, 0.0f},
        {"closing kept", 3, 0.3f, 3, 0.3f},
        {"progress above 1", 0, 4.0f, 0, 1.0f},
        {"progress below 0", 2, -2.0f, 2, 0.0f},
        {"progress not a number", 2, std::numeric_limits<f32>::quiet_NaN(), 2, 0.0f},
        {"progress infinite", 3, std::numeric_limits<f32>::infinity(), 3, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TooltipState state;
        ASSERT_EQ(ReadState(State(c.state, c.progress), &state), ERR_OK);
        EXPECT_EQ(state.m_nState, c.expectState);
        EXPECT_EQ(state.m_fProgress, c.expectProgress);
        EXPECT_EQ(state.m_aQueue.size(), 2u);  // the rest of the block as stored
    }
}

TEST(TooltipPart, AHeldItemMustNameAnObjectOfALevel) {
    // The cases read the high half of a held item as a level and the low half as an object in it.
    // With object counts 3, 0 and 5, 0x00020004 is object 4 of level 2 and passes. 0x00000003 is
    // one past level 0's objects, 0x00010000 points into a level without objects, and 0x00030000
    // points into no level at all.
    const std::vector<u32> objectCounts = {3, 0, 5};
    const struct {
        u32 held;
        bool valid;
    } cases[] = {
        {TOOLTIP_NO_ITEM, true}, {0x00000002, true},  {0x00020004, true},  {0x00000003, false},
        {0x00010000, false},     {0x00030000, false}, {0xFFFF0000, false}, {0x0002FFFF, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        EXPECT_EQ(TooltipHeldItemValid(c.held, objectCounts), c.valid);
    }
    // With no levels, even item 0 has nothing to name.
    EXPECT_FALSE(TooltipHeldItemValid(0, {}));
}

TEST(TooltipPart, EveryCutFails) {
    // Each cut of each form's golden bytes must make its reader fail.
    ExpectEveryCutFails(CloseUp(), [](CStream* s) {
        TooltipPart part;
        return ReadTooltipPart(s, kRecords, kObjects, &part);
    });
    ExpectEveryCutFails(Inventory(), [](CStream* s) {
        TooltipInventoryPart part;
        return ReadTooltipInventoryPart(s, kTargets, &part);
    });
    ExpectEveryCutFails(Simple(), [](CStream* s) {
        TooltipSimplePart part;
        return ReadTooltipSimplePart(s, kTargets, &part);
    });
    ExpectEveryCutFails(State(), [](CStream* s) {
        TooltipState state;
        return ReadTooltipState(s, &state);
    });
    ExpectEveryCutFails(InventoryState(), [](CStream* s) {
        TooltipInventoryState state;
        return ReadTooltipInventoryState(s, kTargets, kActionRecords, &state);
    });
    ExpectEveryCutFails(U32(601), [](CStream* s) {
        TooltipSimpleState state;
        return ReadTooltipSimpleState(s, &state);
    });
}

TEST(TooltipPart, WritersRefuseWhatTheirReadersWouldRefuseOrMisread) {
    // Each labelled change must make the writer refuse a value; the last two arguments read the
    // golden bytes and write the result.
    ExpectDamagedWritesFail<TooltipPart>(
        {
            {"state 4", [](TooltipPart* p) { p->m_nState = 4; }},
            {"target object past the objects", [](TooltipPart* p) { p->m_aTargets[0].m_nObject = kObjects; }},
            {"targets above the cap", [](TooltipPart* p) { p->m_aTargets.resize(TOOLTIP_MAX_TARGETS + 1); }},
        },
        [](TooltipPart* part) { return ReadPart(CloseUp(), kRecords, kObjects, part); },
        [](CStream* s, const TooltipPart& part) { return WriteTooltipPart(s, kRecords, kObjects, part); });
    TooltipPart part;
    ASSERT_EQ(ReadPart(CloseUp(), kRecords, kObjects, &part), ERR_OK);
    // The record count is checked on writing too: a part that writes for one record is refused for
    // two.
    EXPECT_EQ(Written([&](CStream* s) { return WriteTooltipPart(s, 2, kObjects, part); }), "<failed>");

    // One target fewer than kTargets, too many accepted items, a watched index one past the
    // targets, too many action records, a value that does not fit in a u16, and 256 entries that a
    // count byte cannot hold.
    ExpectDamagedWritesFail<TooltipInventoryPart>(
        {
            {"a target fewer", [](TooltipInventoryPart* p) { p->m_aTargets.pop_back(); }},
            {"accepted items above the cap",
             [](TooltipInventoryPart* p) { p->m_aTargets[0].m_aAccepted.resize(TOOLTIP_MAX_ACCEPTED + 1); }},
            {"watched target past the targets", [](TooltipInventoryPart* p) { p->m_aRecords[0].m_aWatched = {kTargets}; }},
            {"action records above the cap",
             [](TooltipInventoryPart* p) { p->m_aRecords.resize(TOOLTIP_MAX_ACTION_RECORDS + 1); }},
            {"a list value beyond two bytes", [](TooltipInventoryPart* p) { p->m_aRecords[0].m_aShowObjects = {0x10000}; }},
            {"a list beyond its count byte",
             [](TooltipInventoryPart* p) { p->m_aRecords[0].m_aHideObjects.assign(256, 0); }},
        },
        [](TooltipInventoryPart* part) { return ReadInventory(Inventory(), kTargets, part); },
        [](CStream* s, const TooltipInventoryPart& part) { return WriteTooltipInventoryPart(s, kTargets, part); });

    // The simple part needs exactly kTargets texts, and each list at most 255 entries.
    ExpectDamagedWritesFail<TooltipSimplePart>(
        {
            {"a text fewer", [](TooltipSimplePart* p) { p->m_aTargetTexts.pop_back(); }},
            {"a list beyond its count byte", [](TooltipSimplePart* p) { p->m_aUnlockParams.assign(256, 0); }},
        },
        [](TooltipSimplePart* part) { return ReadSimple(Simple(), part); },
        [](CStream* s, const TooltipSimplePart& part) { return WriteTooltipSimplePart(s, kTargets, part); });

    // The queue cap holds on writing as on reading.
    ExpectDamagedWritesFail<TooltipState>(
        {{"queued texts above the cap", [](TooltipState* p) { p->m_aQueue.resize(TOOLTIP_MAX_QUEUED_TEXTS + 1); }}},
        [](TooltipState* state) { return ReadState(State(), state); },
        [](CStream* s, const TooltipState& state) { return WriteTooltipState(s, state); });

    // The inventory state's list lengths must match the counts passed to the writer.
    ExpectDamagedWritesFail<TooltipInventoryState>(
        {
            {"uses left of a target fewer", [](TooltipInventoryState* p) { p->m_aUsesLeft.pop_back(); }},
            {"an armed value more", [](TooltipInventoryState* p) { p->m_aArmed.push_back(1); }},
        },
        [](TooltipInventoryState* state) { return ReadInventoryBlock(InventoryState(), kTargets, kActionRecords, state); },
        [](CStream* s, const TooltipInventoryState& state) {
            return WriteTooltipInventoryState(s, kTargets, kActionRecords, state);
        });
}

TEST(TooltipPart, EveryShortWriteFails) {
    TooltipPart part;
    TooltipInventoryPart inventory;
    TooltipSimplePart simple;
    TooltipState state;
    TooltipInventoryState inventoryState;
    ASSERT_EQ(ReadPart(CloseUp(), kRecords, kObjects, &part), ERR_OK);
    ASSERT_EQ(ReadInventory(Inventory(), kTargets, &inventory), ERR_OK);
    ASSERT_EQ(ReadSimple(Simple(), &simple), ERR_OK);
    ASSERT_EQ(ReadState(State(), &state), ERR_OK);
    ASSERT_EQ(ReadInventoryBlock(InventoryState(), kTargets, kActionRecords, &inventoryState), ERR_OK);
    // Each output that takes fewer bytes than a form needs must make its writer fail.
    ExpectEveryShortWriteFails(CloseUp().size(), [&](CStream* s) { return WriteTooltipPart(s, kRecords, kObjects, part); });
    ExpectEveryShortWriteFails(Inventory().size(),
                               [&](CStream* s) { return WriteTooltipInventoryPart(s, kTargets, inventory); });
    ExpectEveryShortWriteFails(Simple().size(), [&](CStream* s) { return WriteTooltipSimplePart(s, kTargets, simple); });
    ExpectEveryShortWriteFails(State().size(), [&](CStream* s) { return WriteTooltipState(s, state); });
    ExpectEveryShortWriteFails(InventoryState().size(), [&](CStream* s) {
        return WriteTooltipInventoryState(s, kTargets, kActionRecords, inventoryState);
    });
    // A default simple state still writes its 4-byte completion text.
    ExpectEveryShortWriteFails(4, [](CStream* s) { return WriteTooltipSimpleState(s, TooltipSimpleState{}); });
}

}  // namespace tooltipparttest
