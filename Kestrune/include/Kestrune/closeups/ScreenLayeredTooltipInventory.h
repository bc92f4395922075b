#pragma once
// The inventory close-up: the player uses the items taken in the
// find-the-objects level on its targets. A target accepts a set of items and
// a number of uses, each use gives a text and a sound and the last one hides
// its object; action records fire once every target they watch is used up.
// The world opens the close-up with the item held; a click uses it on the
// target under it, refuses it on a wrong one, or closes the close-up.
#include <vector>

#include "Kestrune/closeups/ScreenLayeredTooltipBase.h"

// An action record with its runtime armed value (from the profile).
struct TooltipActionRecord {
    std::vector<u16> m_aWatched;  // target indices
    u16 m_nArmed = 0;
    u32 m_nText = RECORD_ENTRY_NONE;
    TooltipLists m_lists;
    u16 m_nSound = LEVEL_SOUND_NONE;
};

// Object kind that stops a click with an item before any target refuses it.
constexpr u32 OBJECT_KIND_TOOLTIP_BLOCKER = 11;

class ScreenLayeredTooltipInventory : public ScreenLayeredTooltipBase {
public:
    ScreenLayeredTooltipInventory(WorldContext* context, u32 index);
    ~ScreenLayeredTooltipInventory() override;

    Result Release() override;
    // Without a held item the closing click; with one, the objects from the
    // last to the first under the press and the release: a target accepting
    // the item (in the current find-the-objects level of the item) takes it
    // and the close-up closes; a click zone closes it; a blocker stops the
    // click unless a target was met; after the walk the last target object
    // met refuses the item and the close-up closes. ERR_OK when a use or a
    // click zone took the click.
    Result OnMouseClick(f32 x, f32 y) override;
    // The close-up state, the held item (dropped when it names no object of
    // a level), the uses left and the armed values.
    Result SaveState(CStream* stream) override;
    Result LoadState(CStream* stream, u32 version) override;
    // The close-up's parts, then the targets' and action records' part.
    Result ReadReleaseData(CStream* stream) override;
    // The targets' sounds unless locked, then the records'.
    void PlayRecordSounds() override;
    // The screen snapshot with the uses left and the armed values.
    void SnapshotObjectFlags() override;
    bool ApplyObjectFlagChanges(u32 kind, u32 exceptIndex) override;
    // With an item other than TOOLTIP_NO_ITEM it becomes the held one (true).
    bool Open(u32 item) override;
    // The hint on the first object with a target accepting the held item.
    void ShowItemHint() override;

    // The item used on target: every inventory close-up's targets accepting
    // it lose a use (the last hides the object); the clicked target of this
    // close-up gives its text and sound; this close-up's armed records whose
    // targets are all used up fire. ERR_FAIL outside a find-the-objects level.
    virtual Result UseItem(u32 object, u32 target, u32 level, u32 item, u32 held);
    // The target's wrong-item text and sound; ERR_FAIL outside a find-the-objects level.
    virtual Result RefuseItem(u32 object, u32 target);

    // Whether target t accepts item (level << 16 | object).
    bool Accepts(u32 target, u32 item) const;
    // The first target on object i, or -1.
    i32 FirstTargetOn(u32 object) const;

    // The world's screen factory.
    static ScreenLayeredBase* Make(WorldContext* context, u32 index);

    u32 m_nHeldItem = TOOLTIP_NO_ITEM;
    std::vector<TooltipInventoryTargetData> m_aInventoryTargets;  // one per target
    std::vector<TooltipActionRecord> m_aActionRecords;
    // Taken with the object flags; empty: none taken.
    std::vector<u16> m_aUsesSnapshot;
    std::vector<u16> m_aArmedSnapshot;

protected:
    // Targets accepting the held item show in green.
    u32 ShapeColour(u32 i) const override;
};
