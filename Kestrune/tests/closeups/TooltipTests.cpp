// The close-ups: the open/close state machine with its slide, the click
// zones, locking, the release data at another screen size, the state block,
// the inventory close-up's uses and refusals, and the simple close-up's
// completion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "Kestrune/overlay/Hint.h"
#include "Kestrune/world/KeyState.h"
#include "MemoryRenderer.h"
#include "TooltipTestKit.h"

namespace {

using tooltiptest::Piece;
using tooltiptest::TooltipFixture;
using tooltiptest::TooltipData;

// Short names for the four close-up states; most tests below write them straight into m_nState
// instead of reaching them through clicks.
constexpr u32 kOpen = TOOLTIP_STATE_OPEN;
constexpr u32 kClosed = TOOLTIP_STATE_CLOSED;
constexpr u32 kOpening = TOOLTIP_STATE_OPENING;
constexpr u32 kClosing = TOOLTIP_STATE_CLOSING;

// A panel 200 wide: a click zone at (100, 100) and a target object at (100, 300).
TooltipData Panel() {
    // Object 0 is the click zone and object 1 the target; the slide width and both positions are
    // in file units, before any screen ratio.
    TooltipData s;
    s.objects = {Piece(100, 100, OBJECT_KIND_TOOLTIP_ZONE), Piece(100, 300, OBJECT_KIND_TOOLTIP_TARGET)};
    s.part.m_fSlideWidth = 200.0f;
    // The target on object 1 answers to key 5: the locking test below toggles it with
    // AddinObject(0, 5, 0) and gets -1 for key 6, which no target has.
    s.AddTarget(1, 0, 5, {5});
    return s;
}

// Both directions cover the whole travel in exactly ten frames: after nine the state has not
// changed, and the tenth lands on the end value with progress 1 or 0 and the slide at 200 or 0.
TEST(TooltipStates, OpeningAndClosingTakeTenFramesOfRatioOne) {
    struct Case {
        const char* label;
        u32 from;
        u32 to;
    };
    const Case cases[] = {{"opening", kOpening, kOpen}, {"closing", kClosing, kClosed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TooltipFixture f;
        ScreenLayeredTooltipBase* t = f.Add(Panel());
        ASSERT_NE(t, nullptr);
        t->m_nState = c.from;
        // Progress starts at the far end of the travel, 0 for opening and 1 for closing, so the
        // frame count covers a full move.
        t->m_fProgress = c.from == kOpening ? 0.0f : 1.0f;
        f.Frames(9);
        EXPECT_EQ(t->m_nState, c.from);
        // The world's status keeps the value 3 on each of these frames and only drops to 0 once
        // nothing moves.
        EXPECT_EQ(f.world.m_nTooltipStatus, 3u);
        f.Frames(1);
        EXPECT_EQ(t->m_nState, c.to);
        EXPECT_EQ(t->m_fProgress, c.to == kOpen ? 1.0f : 0.0f);
        // At the ends the slide offset is the panel's full 200 width when open and 0 when closed.
        EXPECT_FLOAT_EQ(t->m_fSlideOffset, c.to == kOpen ? 200.0f : 0.0f);
        // The step that arrives still moves; the next stands still.
        EXPECT_EQ(f.world.m_nTooltipStatus, 3u);
        f.Frames(1);
        EXPECT_EQ(f.world.m_nTooltipStatus, 0u);
    }
}

// Open acts on the others as well: the opening one is sent to closing and the closed one is left
// alone, while the already open one stays open.
TEST(TooltipStates, OpenClosesTheOthersAndCloseLeavesClosedOnes) {
    TooltipFixture f;
    ScreenLayeredTooltipBase* a = f.Add(Panel());
    ScreenLayeredTooltipBase* b = f.Add(Panel());
    ScreenLayeredTooltipBase* c = f.Add(Panel());
    ASSERT_TRUE(a && b && c);
    a->m_nState = kOpen;
    b->m_nState = kOpening;
    c->m_nState = kClosed;
    // Open returns whether an item is now held, not whether the close-up opened, so opening with
    // no item gives false.
    EXPECT_FALSE(a->Open(TOOLTIP_NO_ITEM));
    EXPECT_EQ(a->m_nState, kOpen);
    EXPECT_EQ(b->m_nState, kClosing);
    EXPECT_EQ(c->m_nState, kClosed);

    struct Case {
        u32 state;
        u32 closed;
    };
    // Close turns open and opening into closing and leaves closed and closing as they are.
    for (const Case k : {Case{kOpen, kClosing}, {kOpening, kClosing}, {kClosed, kClosed}, {kClosing, kClosing}}) {
        SCOPED_TRACE(k.state);
        a->m_nState = k.state;
        a->Close();
        EXPECT_EQ(a->m_nState, k.closed);
    }
}

// With a toolbar 100 wide, an open panel slides by its own 200 plus the toolbar's 100 unless the
// current record's byte says otherwise.
TEST(TooltipStates, SlideLeavesTheToolbarOutWhenTheRecordSaysSo) {
    for (const bool flag14 : {false, true}) {
        SCOPED_TRACE(flag14);
        TooltipFixture f;
        f.AddZub(2);
        f.AddToolbar(100.0f);
        // Byte 2 of the current record's m_aBytes12; nonzero keeps the toolbar's width out of the
        // slide.
        f.zub->CurrentRecord()->m_data.m_aBytes12[2] = flag14 ? 1 : 0;
        ScreenLayeredTooltipBase* t = f.Add(Panel());
        ASSERT_NE(t, nullptr);
        t->m_nState = kOpen;
        f.Frames(1);
        // Flag clear: 200 panel + 100 toolbar = 300; flag set: the panel's 200 alone.
        const f32 slide = flag14 ? 200.0f : 300.0f;
        EXPECT_FLOAT_EQ(t->m_fSlideOffset, slide);
        // Clear the draws recorded by the frame above so only the two from DrawObjects are
        // counted.
        overlaytest::DrawsOf(t->m_pSceneObject).clear();
        t->DrawObjects();
        const std::vector<overlaytest::Draw>& draws = overlaytest::DrawsOf(t->m_pSceneObject);
        ASSERT_EQ(draws.size(), 2u);
        // The zone's draw is shifted by the slide on x, while the target's draw keeps its file y
        // of 300.
        EXPECT_FLOAT_EQ(overlaytest::Origin(draws[0])[0], 100.0f + slide);
        EXPECT_FLOAT_EQ(overlaytest::Origin(draws[1])[1], 300.0f);
        // The zone is picked where it is drawn, not where the file puts it.
        f.Point(100.0f + slide, 100.0f);
        // Clicking the zone of an open panel closes it.
        EXPECT_EQ(f.world.ClickTooltips(0, 0), ERR_OK);
        EXPECT_EQ(t->m_nState, kClosing);
    }
}

// A zone only works while it is visible, unlocked and not yet toggled, and only on a close-up that
// is not locked; a failed click leaves the state as it was.
TEST(TooltipClicks, ZonesOpenAndCloseUnlessTakenOrLocked) {
    struct Case {
        const char* label;
        u32 state;
        u8 locked;
        u32 zoneFlags;
        Result result;
        u32 after;
    };
    // Visible and unlocked together make a zone that can be clicked; the cases take away one flag
    // or add the toggled flag.
    const u32 free = OBJECT_VISIBLE | OBJECT_UNLOCKED;
    const Case cases[] = {
        {"closed opens", kClosed, 0, free, ERR_OK, kOpening},
        {"open closes", kOpen, 0, free, ERR_OK, kClosing},
        {"a toggled zone is no zone", kClosed, 0, free | OBJECT_TOOLTIP_UNLOCKED, ERR_FAIL, kClosed},
        {"a locked zone is no zone", kClosed, 0, OBJECT_VISIBLE, ERR_FAIL, kClosed},
        {"a locked close-up takes no click", kClosed, 1, free, ERR_FAIL, kClosed},
        {"nor does an open one", kOpen, 1, free, ERR_FAIL, kOpen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TooltipFixture f;
        ScreenLayeredTooltipBase* t = f.Add(Panel());
        ASSERT_NE(t, nullptr);
        t->m_nState = c.state;
        t->m_bLocked = c.locked;
        t->m_aObjects[0].m_nFlags = c.zoneFlags;
        // One frame sets m_fSlideOffset from the state, 0 for a closed panel and 200 for an open
        // one, so the point below lands on the zone as drawn.
        f.Frames(1);
        f.Point(100.0f + t->m_fSlideOffset, 100.0f);
        EXPECT_EQ(f.world.ClickTooltips(0, 0), c.result);
        EXPECT_EQ(t->m_nState, c.after);
    }
}

// Three identical panels stacked under one point: closed ones are tried first, and of those only
// the lowest index opens.
TEST(TooltipClicks, ClosedOnesTakeTheClickFirstInIndexOrder) {
    TooltipFixture f;
    ScreenLayeredTooltipBase* open = f.Add(Panel());
    ScreenLayeredTooltipBase* first = f.Add(Panel());
    ScreenLayeredTooltipBase* second = f.Add(Panel());
    ASSERT_TRUE(open && first && second);
    // All three zones under the point: the open panel's slide is 0 here too.
    open->m_nState = kOpen;
    // With no slide width the open panel's zone stays at x 100, under the same point as the closed
    // ones.
    open->m_fSlideWidth = 0.0f;
    f.Frames(1);
    f.Point(100.0f, 100.0f);
    EXPECT_EQ(f.world.ClickTooltips(0, 0), ERR_OK);
    EXPECT_EQ(first->m_nState, kOpening);
    EXPECT_EQ(second->m_nState, kClosed);
    // Opening one closes the open one.
    EXPECT_EQ(open->m_nState, kClosing);
    // A click on nothing goes on to the level.
    f.Point(900.0f, 700.0f);
    // ERR_FAIL tells the caller the close-ups took nothing.
    EXPECT_EQ(f.world.ClickTooltips(0, 0), ERR_FAIL);
}

// Locking hides the whole close-up from drawing, but a toggle still reaches its targets.
TEST(TooltipStates, ALockedOneDrawsNothingAndTogglesWithoutOpening) {
    TooltipFixture f;
    ScreenLayeredTooltipBase* t = f.Add(Panel());
    ASSERT_NE(t, nullptr);
    t->m_bLocked = 1;
    t->DrawObjects();
    EXPECT_TRUE(overlaytest::DrawsOf(t->m_pSceneObject).empty());
    // AddinObject returns 1 when a target answers the key; while locked the close-up stays closed.
    EXPECT_EQ(t->AddinObject(0, 5, 0), 1);
    EXPECT_EQ(t->m_nState, kClosed);
    // The target is marked as toggled but left hidden: no visible flag comes with the lock on.
    EXPECT_EQ(t->m_aObjects[1].m_nFlags, OBJECT_UNLOCKED | OBJECT_TOOLTIP_UNLOCKED);
    // Unlocked, the same toggle brings it back and opens the close-up.
    t->m_bLocked = 0;
    // The same key toggles it again now that the lock is off.
    EXPECT_EQ(t->AddinObject(0, 5, 0), 1);
    EXPECT_EQ(t->m_nState, kOpening);
    // Unlocked, the toggle adds the visible flag to the marked object and opens the close-up.
    EXPECT_EQ(t->m_aObjects[1].m_nFlags, OBJECT_VISIBLE | OBJECT_UNLOCKED | OBJECT_TOOLTIP_UNLOCKED);
    // -1 when no target answers the key.
    EXPECT_EQ(t->AddinObject(0, 6, 0), -1);
}

// Release data made for 1024 is read at a screen ratio, and every length in it is scaled by that
// ratio exactly once.
TEST(TooltipRelease, ScreenAndModelsTakeTheScreenRatioOnce) {
    TooltipFixture f;
    f.data->m_fScreenRatio = 800.0f / 1024.0f;
    TooltipData source = Panel();
    source.objects[1].m_fHintSize = 64.0f;
    ScreenLayeredTooltipBase* t = f.Add(source);
    ASSERT_NE(t, nullptr);
    // 800 / 1024 = 0.78125.
    const f32 s = 0.78125f;
    // The 200 slide width becomes 156.25.
    EXPECT_FLOAT_EQ(t->m_fSlideWidth, 200.0f * s);
    const ScreenLayeredObject& o = t->m_aObjects[1];
    EXPECT_FLOAT_EQ(o.m_vPosition[0], 100.0f * s);
    EXPECT_FLOAT_EQ(o.m_vPosition[1], 300.0f * s);
    EXPECT_FLOAT_EQ(o.m_vReference[1], 300.0f * s);
    // The hint size is a length too: 64 becomes 50.
    EXPECT_FLOAT_EQ(o.m_fHintSize, 64.0f * s);
    // Every vertex of both models, shared or not, is scaled once; the memory
    // renderer refuses (and fails the test on) any access outside a lock.
    for (C3DObject* model : {t->m_pSceneObject, t->m_pCollisionObject}) {
        memrender::ScopedLock lock(model);
        // Each vertex of a piece sits at ±20 on x and y, so one scaling gives ±15.625; a second
        // scaling would give about ±12.2 and fail here.
        ASSERT_GE(model->m_nVertexCount, 8u);
        for (u32 v = 0; v < model->m_nVertexCount; ++v) {
            f32 p[3];
            model->GetVertexPosition(p, v);
            EXPECT_FLOAT_EQ(std::fabs(p[0]), 20.0f * s);
            EXPECT_FLOAT_EQ(std::fabs(p[1]), 20.0f * s);
        }
    }
    // Picking happens where the scaled object is drawn.
    f.Point(100.0f * s, 100.0f * s);
    EXPECT_EQ(f.world.ClickTooltips(0, 0), ERR_OK);
}

// Release data with no record or with two is refused as a whole, and Add returns null.
TEST(TooltipRelease, OnlyOneRecordIsRead) {
    for (const u32 records : {0u, 2u}) {
        SCOPED_TRACE(records);
        TooltipFixture f;
        TooltipData source = Panel();
        source.records = records;
        EXPECT_EQ(f.Add(source), nullptr);
    }
}

// SaveState and LoadState carry the state, progress, completion, text queue, held item, uses,
// armed records and object flags.
TEST(TooltipState, TheStateBlockComesBack) {
    TooltipFixture f;
    // A level of three objects, numbered 0 to 2.
    f.AddZub(3);
    TooltipData source = Panel();
    // A second target, so index 1 of the inventory targets exists for the uses set below.
    source.AddTarget(0, 0, 6, {7}, 3);
    source.inventory.m_aRecords.resize(1);
    source.inventory.m_aRecords[0].m_aWatched = {0};
    ScreenLayeredTooltipInventory* t = f.AddInventory(source);
    ASSERT_NE(t, nullptr);
    t->m_nState = kOpening;
    t->m_fProgress = 0.5f;
    t->m_bCompleted = 1;
    t->m_aQueue = {4, 9};
    t->m_nHeldItem = 2;
    t->m_aInventoryTargets[1].m_nUses = 1;
    t->m_aActionRecords[0].m_nArmed = 1;
    t->m_aObjects[0].m_nFlags = OBJECT_UNLOCKED;
    // StreamBytes keeps what SaveState writes, so the same bytes can be read into a second
    // close-up built from the same data.
    std::string bytes = vasktest::StreamBytes([&](CStream* s) { return Succeeded(t->SaveState(s)); });

    ScreenLayeredTooltipInventory* back = f.AddInventory(source);
    ASSERT_NE(back, nullptr);
    leveltest::ReadStream in(bytes);
    ASSERT_EQ(back->LoadState(&in.stream, 0), ERR_OK);
    EXPECT_EQ(back->m_nState, kOpening);
    EXPECT_EQ(back->m_fProgress, 0.5f);
    EXPECT_EQ(back->m_bCompleted, 1);
    EXPECT_EQ(back->m_aQueue, (std::vector<u32>{4, 9}));
    EXPECT_EQ(back->m_nHeldItem, 2u);
    EXPECT_EQ(back->m_aInventoryTargets[1].m_nUses, 1);
    EXPECT_EQ(back->m_aActionRecords[0].m_nArmed, 1);
    EXPECT_EQ(back->m_aObjects[0].m_nFlags, OBJECT_UNLOCKED);
    // PeekText gives the head of the restored queue, 4.
    EXPECT_EQ(back->PeekText(), 4);

    // A held item naming no object of a level is dropped as it is read.
    t->m_nHeldItem = 0 << 16 | 3;
    bytes = vasktest::StreamBytes([&](CStream* s) { return Succeeded(t->SaveState(s)); });
    leveltest::ReadStream again(bytes);
    ASSERT_EQ(back->LoadState(&again.stream, 0), ERR_OK);
    EXPECT_EQ(back->m_nHeldItem, TOOLTIP_NO_ITEM);
}

// --- The inventory close-up ---

// Two inventory close-ups over a level of four items. Close-up a: target
// objects 0 at (100, 100) (target 0: item 1, 2 uses, texts 10 and last 11,
// wrong 12), 1 and 2 both at (100, 300) (target 1 on 1: item 2, text 20,
// wrong 22; target 2 on 2: item 7, wrong 32), 3 at (300, 300) (target 3:
// item 7, wrong 42) under the blocker 4, and the zone 5 at (500, 500); an
// action record watching target 0 (text 40). Close-up b: a target accepting
// item 1 too (text 30).
struct InventoryFixture : TooltipFixture {
    // Close-up a is where items are held and clicked; close-up b only shares item 1, to show a use
    // reaching other close-ups.
    ScreenLayeredTooltipInventory* a = nullptr;
    ScreenLayeredTooltipInventory* b = nullptr;

    InventoryFixture() {
        AddZub(4);
        TooltipData source;
        source.objects = {Piece(100, 100, OBJECT_KIND_TOOLTIP_TARGET), Piece(100, 300, OBJECT_KIND_TOOLTIP_TARGET),
                        Piece(100, 300, OBJECT_KIND_TOOLTIP_TARGET), Piece(300, 300, OBJECT_KIND_TOOLTIP_TARGET),
                        Piece(300, 300, OBJECT_KIND_TOOLTIP_BLOCKER), Piece(500, 500, OBJECT_KIND_TOOLTIP_ZONE)};
        source.AddTarget(0, 9, 9, {1}, 2, 10);
        source.AddTarget(1, 9, 9, {2}, 1, 20);
        source.AddTarget(2, 9, 9, {7}, 1, RECORD_ENTRY_NONE);
        source.AddTarget(3, 9, 9, {7}, 1, RECORD_ENTRY_NONE);
        const u32 wrong[4] = {12, 22, 32, 42};
        for (u32 t = 0; t < 4; ++t) source.inventory.m_aTargets[t].m_nWrongText = wrong[t];
        source.inventory.m_aTargets[0].m_nLastUseText = 11;
        source.inventory.m_aRecords.resize(1);
        source.inventory.m_aRecords[0].m_aWatched = {0};
        source.inventory.m_aRecords[0].m_nText = 40;
        a = AddInventory(source);
        TooltipData other;
        other.objects = {Piece(800, 100, OBJECT_KIND_TOOLTIP_TARGET)};
        other.AddTarget(0, 9, 9, {1}, 1, 30);
        b = AddInventory(other);
        EXPECT_TRUE(a && b);
        // Armed here so a use that empties target 0 fires text 40; the exhausted case disarms it
        // again.
        if (a) a->m_aActionRecords[0].m_nArmed = 1;
    }
    // The item held in close-up a, which opens.
    void Hold(u32 item) { a->Open(item); }
    // The texts of uses and refusals go to the level's queue, not to the close-up's.
    std::vector<u32> Texts() const { return zub->m_aQueue; }
};

// Each case holds an item in a, clicks once at a point of a, and checks the level's texts, the
// uses of both target 0s, whether the level object is taken, and a's state.
TEST(TooltipInventory, UsesRefusalsAndRecords) {
    struct Case {
        const char* label;
        std::function<void(InventoryFixture&)> setup;
        u32 item;
        f32 x, y;
        Result result;
        std::vector<u32> texts;
        u16 usesA0, usesB0;
        bool dropped;  // the item is taken in the level and no longer held
        u32 state;
    };
    const auto none = [](InventoryFixture&) {};
    const Case cases[] = {
        {"a use speaks for the clicked target only, both close-ups lose it", none, 1, 100, 100, ERR_OK, {10}, 1, 0,
         true, kClosing},
        {"the last use has its own text and fires the record",
         [](InventoryFixture& f) { f.a->m_aInventoryTargets[0].m_nUses = 1; }, 1, 100, 100, ERR_OK, {11, 40}, 0, 0,
         true, kClosing},
        {"an exhausted target closes and drops the item in silence",
         [](InventoryFixture& f) {
             // No uses left in either close-up and the record disarmed, so the click neither
             // speaks nor fires anything.
             f.a->m_aInventoryTargets[0].m_nUses = 0;
             f.b->m_aInventoryTargets[0].m_nUses = 0;
             f.a->m_aActionRecords[0].m_nArmed = 0;
         },
         1, 100, 100, ERR_OK, {}, 0, 0, true, kClosing},
        {"a record whose targets were used up before fires on the next use",
         [](InventoryFixture& f) { f.a->m_aInventoryTargets[0].m_nUses = 0; }, 2, 100, 300, ERR_OK, {20, 40}, 0, 1,
         true, kClosing},
        {"the refused one is the last target object met", none, 1, 100, 300, ERR_FAIL, {22}, 2, 1, false, kClosing},
        {"a blocker stops the click before any refusal", none, 1, 300, 300, ERR_FAIL, {}, 2, 1, false, kOpening},
        {"the zone closes", none, 1, 500, 500, ERR_OK, {}, 2, 1, false, kClosing},
        {"an item of another level is refused", none, 1u << 16 | 1, 100, 100, ERR_FAIL, {12}, 2, 1, false,
         kClosing},
    };
    // A fresh fixture per case, so a case's uses and texts do not carry over to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        InventoryFixture f;
        ASSERT_TRUE(f.a && f.b);
        c.setup(f);
        f.Hold(c.item);
        f.Frames(1);
        // The click goes where the object is drawn, shifted by a's slide.
        f.Point(c.x + f.a->m_fSlideOffset, c.y);
        EXPECT_EQ(f.a->OnMouseClick(0, 0), c.result);
        EXPECT_EQ(f.Texts(), c.texts);
        EXPECT_EQ(f.a->m_aInventoryTargets[0].m_nUses, c.usesA0);
        EXPECT_EQ(f.b->m_aInventoryTargets[0].m_nUses, c.usesB0);
        EXPECT_EQ(f.a->m_nHeldItem, c.dropped ? TOOLTIP_NO_ITEM : c.item);
        // The level object of the held item (its low 16 bits) carries the taken flag only if the
        // item was used up; for 1 << 16 | 1 that is object 1.
        EXPECT_EQ((f.zub->m_aObjects[c.item & 0xFFFF].m_nFlags & OBJECT_TOOLTIP_UNLOCKED) != 0, c.dropped);
        EXPECT_EQ(f.a->m_nState, c.state);
    }
}

// Target 0's last use fires the record and hides the target's object; the record does not fire
// again afterwards.
TEST(TooltipInventory, ARecordFiresOnceAndAUsedUpTargetHides) {
    InventoryFixture f;
    f.a->m_aInventoryTargets[0].m_nUses = 1;
    // b's target 0 also takes item 1, so the use in a costs b one of its 5 uses as well.
    f.b->m_aInventoryTargets[0].m_nUses = 5;
    f.Hold(1);
    f.Frames(1);
    f.Point(100 + f.a->m_fSlideOffset, 100);
    ASSERT_EQ(f.a->OnMouseClick(0, 0), ERR_OK);
    EXPECT_EQ(f.a->m_aActionRecords[0].m_nArmed, 0);
    EXPECT_FALSE(f.a->m_aObjects[0].m_nFlags & OBJECT_VISIBLE);
    // The other close-up's target keeps its object while it has uses.
    EXPECT_EQ(f.b->m_aInventoryTargets[0].m_nUses, 4);
    EXPECT_TRUE(f.b->m_aObjects[0].m_nFlags & OBJECT_VISIBLE);
    f.zub->m_aQueue.clear();
    f.Hold(2);
    f.Frames(1);
    f.Point(100 + f.a->m_fSlideOffset, 300);
    ASSERT_EQ(f.a->OnMouseClick(0, 0), ERR_OK);
    // Only target 1's text: the record was disarmed by the first firing.
    EXPECT_EQ(f.Texts(), (std::vector<u32>{20}));
}

// Open with an item holds it; with TOOLTIP_NO_ITEM nothing is held.
TEST(TooltipInventory, OpeningWithAnItemHoldsIt) {
    InventoryFixture f;
    EXPECT_FALSE(f.a->Open(TOOLTIP_NO_ITEM));
    EXPECT_EQ(f.a->m_nHeldItem, TOOLTIP_NO_ITEM);
    EXPECT_TRUE(f.a->Open(3));
    EXPECT_EQ(f.a->m_nHeldItem, 3u);
    // Outside a find-the-objects level nothing is used or refused.
    f.world.m_nCurrentLevel = -1;
    EXPECT_EQ(f.a->UseItem(0, 0, 0, 1, 1), ERR_FAIL);
    EXPECT_EQ(f.a->RefuseItem(0, 0), ERR_FAIL);
    // With no current level both calls fail and target 0 keeps its 2 uses.
    EXPECT_EQ(f.a->m_aInventoryTargets[0].m_nUses, 2);
}

// --- The simple close-up ---

TEST(TooltipSimple, CompletionOnceEveryTargetWasToggled) {
    // A simple close-up completes once each target with an object has been toggled; completion
    // queues its text on the close-up and shows the listed level objects.
    struct Case {
        const char* label;
        std::function<void(ScreenLayeredTooltipSimple&)> play;
        bool completes;
    };
    const Case cases[] = {
        {"each target toggled once", [](ScreenLayeredTooltipSimple& t) {
             // Keys 1 and 2 reach targets 0 and 1, the level and key given to AddTarget below.
             t.AddinObject(0, 1, 1);
             t.AddinObject(0, 2, 1);
         }, true},
        {"a target toggled twice stays marked", [](ScreenLayeredTooltipSimple& t) {
             t.AddinObject(0, 1, 0);
             t.AddinObject(0, 1, 0);
             t.AddinObject(0, 2, 0);
         }, true},
        {"one target left", [](ScreenLayeredTooltipSimple& t) { t.AddinObject(0, 1, 1); }, false},
        {"the target without an object does not count", [](ScreenLayeredTooltipSimple& t) {
             // Target 1 loses its object and is left out of the completion count.
             t.m_aTargets[1].m_nObject = TOOLTIP_NO_OBJECT;
             t.AddinObject(0, 1, 1);
         }, true},
        {"without targets at the first check", [](ScreenLayeredTooltipSimple& t) { t.m_aTargets.clear(); }, true},
        {"completed before", [](ScreenLayeredTooltipSimple& t) {
             // Already completed, so the checks below neither queue the completion text nor show
             // object 0.
             t.m_bCompleted = 1;
             t.AddinObject(0, 1, 1);
             t.AddinObject(0, 2, 1);
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TooltipFixture f;
        f.AddZub(1);
        TooltipData source;
        source.objects = {Piece(100, 100, OBJECT_KIND_TOOLTIP_TARGET), Piece(100, 200, OBJECT_KIND_TOOLTIP_TARGET)};
        source.AddTarget(0, 0, 1, {}, 0, 61);
        source.AddTarget(1, 0, 2, {}, 0, RECORD_ENTRY_NONE);
        source.simple.m_nCompletionText = 70;
        // Completion shows the level's object 0.
        source.simple.m_aShowObjects = {0};
        ScreenLayeredTooltipSimple* t = f.AddSimple(source);
        ASSERT_NE(t, nullptr);
        // Object 0 starts hidden, so its visibility can only come from completion.
        f.zub->m_aObjects[0].m_nFlags = 0;
        c.play(*t);
        // Kept so a close-up that was complete before still counts as complete.
        const bool before = t->m_bCompleted != 0;
        f.world.CheckTooltipCompletion();
        // A second check right after the first must not complete again: text 70 appears at most
        // once.
        f.world.CheckTooltipCompletion();
        EXPECT_EQ(t->m_bCompleted != 0, c.completes || before);
        std::vector<u32> texts;
        // The simple close-up keeps its texts in its own queue; draining it collects every text
        // queued by the toggles and the completion.
        while (t->PeekText() >= 0) {
            texts.push_back(static_cast<u32>(t->PeekText()));
            t->PopText();
        }
        EXPECT_EQ(std::count(texts.begin(), texts.end(), 70u), c.completes ? 1 : 0);
        EXPECT_EQ((f.zub->m_aObjects[0].m_nFlags & OBJECT_VISIBLE) != 0, c.completes);
    }
}

}  // namespace

// --- The world's close-up steps ---

namespace {

// A level of four collection objects, object 1 linked to close-up 0: an
// inventory close-up whose target takes object 1 of the level (text 50);
// close-up 1 is simple, its two targets keyed by the level's objects 2 and
// 3, completing with text 70.
struct DeliveryFixture : TooltipFixture {
    // Close-up 0 is the inventory chest and close-up 1 the simple shelf.
    ScreenLayeredTooltipInventory* inventory = nullptr;
    ScreenLayeredTooltipSimple* simple = nullptr;

    DeliveryFixture() {
        AddZub(4);
        // Every level object is a collection object, the kind the delivery and take paths look
        // for.
        for (ScreenLayeredObject& o : zub->m_aObjects) o.m_nKind = OBJECT_KIND_COLLECTION;
        // Links count from 1, so 1 names close-up 0, 2 names the simple close-up 1, 3 is past the
        // two close-ups and 0 is no link.
        zub->m_aObjects[1].m_nLinkedTooltip = 1;
        TooltipData chest;
        chest.objects = {Piece(100, 100, OBJECT_KIND_TOOLTIP_TARGET)};
        // The target takes item level 0, object 1, packed as level << 16 | object, with one use
        // and text 50.
        chest.AddTarget(0, 0xFFFF, 0xFFFF, {0u << 16 | 1}, 1, 50);
        inventory = AddInventory(chest);
        TooltipData shelf;
        shelf.objects = {Piece(100, 100, OBJECT_KIND_TOOLTIP_TARGET), Piece(200, 100, OBJECT_KIND_TOOLTIP_TARGET)};
        // The shelf's places start unlocked but hidden; toggling them is what shows them.
        for (ScreenLayeredObject& o : shelf.objects) o.m_nFlags = OBJECT_UNLOCKED;
        shelf.AddTarget(0, 0, 2);
        shelf.AddTarget(1, 0, 3);
        shelf.simple.m_nCompletionText = 70;
        simple = AddSimple(shelf);
        EXPECT_TRUE(inventory && simple);
    }
};

}  // namespace

// DeliverToTooltip(level, object) uses the item on the closed inventory close-up its object links
// to, if a visible target there takes it; success costs the use and queues 50 on the level.
TEST(TooltipWorld, DeliveryReachesOnlyTheInventoryCloseUpThatWaits) {
    struct Case {
        const char* label;
        std::function<void(DeliveryFixture&)> setup;
        u32 object;
        Result result;
    };
    const auto none = [](DeliveryFixture&) {};
    const Case cases[] = {
        {"the linked object", none, 1, ERR_OK},
        {"no link", none, 2, ERR_FAIL},
        {"a link past the close-ups", [](DeliveryFixture& f) { f.zub->m_aObjects[1].m_nLinkedTooltip = 3; }, 1,
         ERR_FAIL},
        {"a link to a simple close-up", [](DeliveryFixture& f) { f.zub->m_aObjects[1].m_nLinkedTooltip = 2; }, 1,
         ERR_FAIL},
        {"the close-up is open", [](DeliveryFixture& f) { f.inventory->m_nState = kOpen; }, 1, ERR_FAIL},
        {"its target is hidden", [](DeliveryFixture& f) { f.inventory->m_aObjects[0].m_nFlags = 0; }, 1, ERR_FAIL},
        {"no target accepts it", [](DeliveryFixture& f) { f.zub->m_aObjects[2].m_nLinkedTooltip = 1; }, 2, ERR_FAIL},
        {"the level is not being played", [](DeliveryFixture& f) { f.world.m_nCurrentLevel = -1; }, 1, ERR_FAIL},
        {"an object past the level's", none, 4, ERR_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DeliveryFixture f;
        ASSERT_TRUE(f.inventory && f.simple);
        c.setup(f);
        EXPECT_EQ(f.world.DeliverToTooltip(0, c.object), c.result);
        const bool used = c.result == ERR_OK;
        EXPECT_EQ(f.inventory->m_aInventoryTargets[0].m_nUses, used ? 0 : 1);
        EXPECT_EQ(f.zub->m_aQueue, used ? std::vector<u32>{50} : std::vector<u32>{});
    }
    DeliveryFixture f;
    // The fixture has one level, so level 1 is past them.
    EXPECT_EQ(f.world.DeliverToTooltip(1, 1), ERR_FAIL) << "a level past the levels";
}

// Skipping a collection takes each level object and hands each one to the close-ups, so the chest
// gets its use and the shelf completes.
TEST(TooltipWorld, ASkippedCollectionDeliversAndCompletesTheCloseUps) {
    DeliveryFixture f;
    ASSERT_TRUE(f.inventory && f.simple);
    f.world.m_nGameState = GameState::GAME_STATE_PLAYING;
    f.zub->m_nLevelState = ZUB_MODE_COLLECTION;
    f.world.SkipPuzzle();
    for (const ScreenLayeredObject& o : f.zub->m_aObjects) EXPECT_TRUE(o.m_nFlags & OBJECT_TOOLTIP_UNLOCKED);
    EXPECT_EQ(f.inventory->m_aInventoryTargets[0].m_nUses, 0);
    EXPECT_EQ(f.zub->m_aQueue, std::vector<u32>{50});
    EXPECT_EQ(f.simple->m_bCompleted, 1);
    EXPECT_EQ(f.simple->PeekText(), 70);
    // Toggled places are shown at once, not faded in.
    EXPECT_EQ(f.simple->m_aObjects[1].m_nFlags & OBJECT_VISIBLE, OBJECT_VISIBLE) << "toggled without fade";
    // The toggles open the simple close-up; the inventory close-up stays closed.
    EXPECT_EQ(f.simple->m_nState, kOpening);
    EXPECT_EQ(f.inventory->m_nState, kClosed);
}

TEST(TooltipWorld, ASkippedNavigationFinishesTheObjectWaitingInTheOpenCloseUp) {
    DeliveryFixture f;
    ASSERT_TRUE(f.inventory && f.simple);
    // No key reads as pressed while the skip runs; the source is reset after it so other tests
    // read the keys again.
    SetGameKeyStateSource([](int) -> SHORT { return 0; });
    f.world.m_nGameState = GameState::GAME_STATE_PLAYING;
    f.zub->m_nLevelState = ZUB_MODE_NAVIGATION;
    f.zub->CurrentZubRecord()->m_data.m_bNavigationTake = 1;
    // Opens the chest holding object 1 in navigation, as a taken object waits there to be used.
    ASSERT_EQ(f.zub->ZubOpenLinkedTooltip(1, 0), ERR_OK);
    f.world.SkipPuzzle();
    SetGameKeyStateSource(nullptr);
    // The skip finishes the waiting object: it is taken, the chest loses its use and queues 50,
    // closes, drops the item, and the level's target object goes back to -1.
    EXPECT_TRUE(f.zub->m_aObjects[1].m_nFlags & OBJECT_TOOLTIP_UNLOCKED);
    EXPECT_EQ(f.inventory->m_aInventoryTargets[0].m_nUses, 0);
    EXPECT_EQ(f.zub->m_aQueue, std::vector<u32>{50});
    EXPECT_EQ(f.inventory->m_nState, kClosing);
    EXPECT_EQ(f.inventory->m_nHeldItem, TOOLTIP_NO_ITEM);
    EXPECT_EQ(f.zub->m_nTargetObject, -1);
}

// Unlocking opens the close-up; locking closes it and turns off its drawing and clicks while it
// still slides.
TEST(TooltipWorld, LockedAndUnlockedByTheActionLists) {
    TooltipFixture f;
    ScreenLayeredTooltipBase* t = f.Add(Panel());
    ASSERT_NE(t, nullptr);
    f.world.UnlockTooltip(0);
    EXPECT_EQ(t->m_nState, kOpening);
    EXPECT_EQ(f.world.m_nTooltipStatus, 3u);
    // Ten frames bring the opening to its end.
    f.Frames(10);
    f.world.LockTooltip(0);
    EXPECT_EQ(t->m_bLocked, 1);
    EXPECT_EQ(t->m_nState, kClosing);
    // Locked, it still slides away, but neither draws nor takes a click.
    f.Frames(1);
    EXPECT_EQ(f.world.m_nTooltipStatus, 3u);
    f.world.DrawTooltips();
    EXPECT_TRUE(overlaytest::DrawsOf(t->m_pSceneObject).empty());
    // Index 7 is past the one close-up; nothing is checked after these calls.
    f.world.LockTooltip(7);
    f.world.UnlockTooltip(7);
}

// --- The find-the-objects level's close-ups ---

TEST(TooltipLevel, ALinkedObjectOpensItsInventoryCloseUpWithItself) {
    // Opening through a link needs an unlocked inventory close-up at that link; a failure leaves
    // the chest closed, the shelf open and the level's target at -1.
    struct Case {
        const char* label;
        std::function<void(DeliveryFixture&)> setup;
        Result result;
    };
    const Case cases[] = {
        {"the linked inventory close-up", [](DeliveryFixture&) {}, ERR_OK},
        {"a locked one", [](DeliveryFixture& f) { f.inventory->m_bLocked = 1; }, ERR_FAIL},
        {"a simple one", [](DeliveryFixture& f) { f.zub->m_aObjects[1].m_nLinkedTooltip = 2; }, ERR_FAIL},
        {"past the close-ups", [](DeliveryFixture& f) { f.zub->m_aObjects[1].m_nLinkedTooltip = 9; }, ERR_FAIL},
        {"no link", [](DeliveryFixture& f) { f.zub->m_aObjects[1].m_nLinkedTooltip = 0; }, ERR_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DeliveryFixture f;
        ASSERT_TRUE(f.inventory && f.simple);
        // The shelf is open first, to show that opening the chest closes it.
        f.simple->m_nState = kOpen;
        c.setup(f);
        EXPECT_EQ(f.zub->ZubOpenLinkedTooltip(1, 0), c.result);
        const bool opened = c.result == ERR_OK;
        EXPECT_EQ(f.inventory->m_nState, opened ? kOpening : kClosed);
        EXPECT_EQ(f.inventory->m_nHeldItem, opened ? (0u << 16 | 1) : TOOLTIP_NO_ITEM);
        EXPECT_EQ(f.simple->m_nState, opened ? kClosing : kOpen) << "one close-up is open at a time";
        EXPECT_EQ(f.zub->m_pLinkedTooltip, opened ? f.inventory : nullptr);
        EXPECT_EQ(f.zub->m_nTargetObject, opened ? 1 : -1);
        // The object is not taken yet in any case: it waits in the close-up.
        EXPECT_FALSE(f.zub->m_aObjects[1].m_nFlags & OBJECT_TOOLTIP_UNLOCKED) << "finished in the close-up";
    }
}

// Taking a collection object toggles the shelf target keyed by it, fading it in from 0 and opening
// the shelf; completion is left to the record's end.
TEST(TooltipLevel, ATakenCollectionObjectIsOfferedToTheCloseUps) {
    DeliveryFixture f;
    ASSERT_TRUE(f.inventory && f.simple);
    f.zub->ZubTakeObject(2, false, 0xFFFF);
    const ScreenLayeredObject& place = f.simple->m_aObjects[0];
    EXPECT_EQ(place.m_nFlags, OBJECT_UNLOCKED | OBJECT_TOOLTIP_UNLOCKED | OBJECT_FADING_IN);
    EXPECT_EQ(place.m_fFade, 0.0f);
    EXPECT_EQ(f.simple->m_nState, kOpening);
    EXPECT_FALSE(f.simple->m_bCompleted) << "completion waits for the record's end";
    f.zub->ZubTakeObject(3, false, 0xFFFF);
    // With both places toggled the check completes the shelf.
    f.world.CheckTooltipCompletion();
    EXPECT_TRUE(f.simple->m_bCompleted);
}

// The hint marker takes the target's x of 100 plus the open slide of 300 (200 + 100), less the
// toolbar's 100, giving 300; its y is the target's 100 and its third value the hint size 30.
TEST(TooltipLevel, AHintInTheOpenCloseUpPointsAtTheTargetThatTakesTheItem) {
    DeliveryFixture f;
    ASSERT_TRUE(f.inventory && f.simple);
    f.AddToolbar(100.0f);
    f.inventory->m_fSlideWidth = 200.0f;
    f.inventory->m_aObjects[0].m_fHintSize = 30.0f;
    f.world.m_pHint = std::make_unique<CHint>(f.ctx);
    ASSERT_EQ(f.zub->ZubOpenLinkedTooltip(1, 0), ERR_OK);
    f.Frames(10);
    ASSERT_EQ(f.inventory->m_nState, kOpen);
    // The shelf is opened after the chest, so the test can see whether the hint closes it.
    f.simple->m_nState = kOpen;
    f.zub->UseHint();
    // On the panel as it stands (slide 200 + 100), without the toolbar's width.
    const f32* at = f.world.m_pHint->m_vMarkerPosition;
    EXPECT_FLOAT_EQ(at[0], 100.0f + 300.0f - 100.0f);
    EXPECT_FLOAT_EQ(at[1], 100.0f);
    EXPECT_FLOAT_EQ(at[2], 30.0f);
    EXPECT_EQ(f.simple->m_nState, kOpen) << "the close-up's own hint closes nothing";
}

// A correct answer runs its right-side list, which toggles both shelf places; the shelf completes
// within ZubValidateAnswer with its text 70 at the head.
TEST(TooltipLevel, AQuizAnswerThatFillsTheShelfCompletesIt) {
    DeliveryFixture f;
    ASSERT_TRUE(f.inventory && f.simple);
    ZubAnswer& answer = f.zub->CurrentZubRecord()->m_aAnswers[0];
    answer.m_bCorrect = 1;
    answer.m_right.m_pAddinTooltips = std::make_unique<ParamActionList_AddinTooltips>(f.ctx);
    // Close-up 1's targets keyed by the level's objects 2 and 3.
    answer.m_right.m_pAddinTooltips->m_aEntries = {1u << 16 | 2, 1u << 16 | 3};
    f.zub->m_nSelectedAnswer = 0;
    ASSERT_EQ(f.zub->ZubValidateAnswer(), ERR_OK);
    EXPECT_EQ(f.simple->m_bCompleted, 1);
    EXPECT_EQ(f.simple->PeekText(), 70);
}

// Starting a record closes the open inventory close-ups but leaves simple ones open.
TEST(TooltipLevel, ARecordStartClosesTheInventoryCloseUps) {
    DeliveryFixture f;
    ASSERT_TRUE(f.inventory && f.simple);
    f.inventory->m_nState = kOpen;
    f.simple->m_nState = kOpen;
    f.zub->CurrentZubRecord()->m_nFirstMode = ZUB_MODE_NAVIGATION;
    ASSERT_EQ(f.zub->StartRecord(ZUB_MODE_RECORD_START), ERR_OK);
    EXPECT_EQ(f.inventory->m_nState, kClosing);
    EXPECT_EQ(f.simple->m_nState, kOpen);
}

// DrawTooltipsAtRest draws the unlocked close-ups of one kind where they would stand when open,
// even while closed; locked ones and other kinds draw nothing.
TEST(TooltipWorld, TheHelpShowsTheUnlockedCloseUpsOfAKindOpen) {
    DeliveryFixture f;
    ASSERT_TRUE(f.inventory && f.simple);
    f.AddToolbar(100.0f);
    // Only shelf object 1 is made visible, so one draw is expected from the unlocked shelf.
    f.simple->m_aObjects[1].m_nFlags |= OBJECT_VISIBLE;
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked);
        f.simple->m_bLocked = locked ? 1 : 0;
        overlaytest::DrawsOf(f.simple->m_pSceneObject).clear();
        overlaytest::DrawsOf(f.inventory->m_pSceneObject).clear();
        f.world.DrawTooltipsAtRest(SCREEN_TYPE_TOOLTIP_SIMPLE);
        EXPECT_TRUE(overlaytest::DrawsOf(f.inventory->m_pSceneObject).empty()) << "another kind";
        const std::vector<overlaytest::Draw>& draws = overlaytest::DrawsOf(f.simple->m_pSceneObject);
        ASSERT_EQ(draws.size(), locked ? 0u : 1u) << "its visible objects";
        if (!locked) {
            EXPECT_FLOAT_EQ(overlaytest::Origin(draws[0])[0], 200.0f + 100.0f) << "closed, but drawn open";
        }
    }
}
