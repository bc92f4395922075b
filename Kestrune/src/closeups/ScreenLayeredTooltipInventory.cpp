/*
 * A close-up that takes an item handed from a level. Open with an item stores it in m_nHeldItem,
 * with the level index in the high 16 bits and the item in the low 16. A click on a target that
 * accepts the held item uses it: uses are counted down in every inventory close-up, the level
 * takes the item, a text is queued on the level and a sound is played. Action records watching
 * targets fire once, when all their watched targets are used up. Uses left and armed flags are
 * saved, snapshotted and restored together with the object flags.
 */
#include "Kestrune/closeups/ScreenLayeredTooltipInventory.h"

#include <algorithm>
#include <new>

#include "Kestrune/game/GameContext.h"
#include "Kestrune/levels/findobjects/ScreenLayeredLevelZub.h"
#include "Kestrune/overlay/Hint.h"
#include "Kestrune/overlay/Toolbar.h"
#include "Vask3D/3DObject.h"

namespace {

// The developer view colours the shapes of targets that accept the held item with this value.
constexpr u32 kAcceptingShapeColour = 0xFF00FF00u;

// Null when there is no world or the current level is not a ScreenLayeredLevelZub.
ScreenLayeredLevelZub* CurrentZub(const GameContext* world) {
    return world ? dynamic_cast<ScreenLayeredLevelZub*>(world->GetCurrentLevel()) : nullptr;
}

// A text of RECORD_ENTRY_NONE is never queued.
void QueueOnLevel(ScreenLayeredLevelZub* zub, u32 text) {
    if (zub && text != RECORD_ENTRY_NONE) zub->QueueIngameText(text);
}

}  // namespace

ScreenLayeredTooltipInventory::ScreenLayeredTooltipInventory(WorldContext* context, u32 index)
    : ScreenLayeredTooltipBase(context, index) {
    m_nType = SCREEN_TYPE_TOOLTIP_INVENTORY;
}

ScreenLayeredTooltipInventory::~ScreenLayeredTooltipInventory() = default;

// std::nothrow makes a failed allocation give null instead of throwing.
ScreenLayeredBase* ScreenLayeredTooltipInventory::Make(WorldContext* context, u32 index) {
    return new (std::nothrow) ScreenLayeredTooltipInventory(context, index);
}

Result ScreenLayeredTooltipInventory::Release() {
    m_aInventoryTargets.clear();
    m_aActionRecords.clear();
    m_aUsesSnapshot.clear();
    m_aArmedSnapshot.clear();
    return ScreenLayeredTooltipBase::Release();
}

// The inventory part is sized by the base's target count, so the base must be read first. Each
// action record gets its lists built, and the first failure returns ERR_FAIL with the earlier
// records already assigned.
Result ScreenLayeredTooltipInventory::ReadReleaseData(CStream* stream) {
    if (Failed(ScreenLayeredTooltipBase::ReadReleaseData(stream))) return ERR_FAIL;
    TooltipInventoryPart part;
    if (Failed(ReadTooltipInventoryPart(stream, static_cast<u32>(m_aTargets.size()), &part))) return ERR_FAIL;
    m_aInventoryTargets = std::move(part.m_aTargets);
    m_aActionRecords.clear();
    m_aActionRecords.resize(part.m_aRecords.size());
    for (std::size_t r = 0; r < part.m_aRecords.size(); ++r) {
        TooltipActionRecordData& data = part.m_aRecords[r];
        TooltipActionRecord& record = m_aActionRecords[r];
        record.m_aWatched = std::move(data.m_aWatched);
        record.m_nText = data.m_nText;
        record.m_nSound = data.m_nSound;
        if (Failed(record.m_lists.Assign(m_pContext, data))) return ERR_FAIL;
    }
    return ERR_OK;
}

// Uses per target and armed flags per record are written in vector order, with both counts passed
// so the reader can check them.
Result ScreenLayeredTooltipInventory::SaveState(CStream* stream) {
    if (Failed(ScreenLayeredTooltipBase::SaveState(stream))) return ERR_FAIL;
    TooltipInventoryState state;
    state.m_nHeldItem = m_nHeldItem;
    for (const TooltipInventoryTargetData& t : m_aInventoryTargets) state.m_aUsesLeft.push_back(t.m_nUses);
    for (const TooltipActionRecord& r : m_aActionRecords) state.m_aArmed.push_back(r.m_nArmed);
    return WriteTooltipInventoryState(stream, static_cast<u32>(m_aInventoryTargets.size()),
                                      static_cast<u32>(m_aActionRecords.size()), state);
}

Result ScreenLayeredTooltipInventory::LoadState(CStream* stream, u32 version) {
    if (Failed(ScreenLayeredTooltipBase::LoadState(stream, version))) return ERR_FAIL;
    TooltipInventoryState state;
    if (Failed(ReadTooltipInventoryState(stream, static_cast<u32>(m_aInventoryTargets.size()),
                                         static_cast<u32>(m_aActionRecords.size()), &state))) {
        return ERR_FAIL;
    }
    // The counts must match exactly; otherwise the stored values would be assigned to the wrong
    // targets or records.
    if (state.m_aUsesLeft.size() != m_aInventoryTargets.size() || state.m_aArmed.size() != m_aActionRecords.size()) {
        return ERR_FAIL;
    }
    // One object count per level slot, 0 for an empty slot, used to check the held item.
    std::vector<u32> objectCounts;
    if (const GameContext* world = World()) {
        for (const std::unique_ptr<ScreenLayeredBase>& level : world->m_ppLevels) {
            objectCounts.push_back(level ? level->m_nObjectCount : 0);
        }
    }
    // An item that names no object of a level would be used past that level's objects.
    m_nHeldItem = TooltipHeldItemValid(state.m_nHeldItem, objectCounts) ? state.m_nHeldItem : TOOLTIP_NO_ITEM;
    for (std::size_t t = 0; t < m_aInventoryTargets.size(); ++t) m_aInventoryTargets[t].m_nUses = state.m_aUsesLeft[t];
    for (std::size_t r = 0; r < m_aActionRecords.size(); ++r) m_aActionRecords[r].m_nArmed = state.m_aArmed[r];
    return ERR_OK;
}

// A locked close-up registers no target sounds, but its record sounds are always registered.
void ScreenLayeredTooltipInventory::PlayRecordSounds() {
    if (!m_bLocked) {
        for (const TooltipInventoryTargetData& t : m_aInventoryTargets) {
            AddRecordSound(t.m_nUseSound, 0);
            AddRecordSound(t.m_nWrongSound, 0);
        }
    }
    for (const TooltipActionRecord& r : m_aActionRecords) AddRecordSound(r.m_nSound, 0);
}

// Extends the base's flag snapshot with the uses and armed flags that ApplyObjectFlagChanges later
// restores.
void ScreenLayeredTooltipInventory::SnapshotObjectFlags() {
    ScreenLayeredTooltipBase::SnapshotObjectFlags();
    m_aUsesSnapshot.clear();
    for (const TooltipInventoryTargetData& t : m_aInventoryTargets) m_aUsesSnapshot.push_back(t.m_nUses);
    m_aArmedSnapshot.clear();
    for (const TooltipActionRecord& r : m_aActionRecords) m_aArmedSnapshot.push_back(r.m_nArmed);
}

bool ScreenLayeredTooltipInventory::ApplyObjectFlagChanges(u32 kind, u32 exceptIndex) {
    // A snapshot whose size differs from the current vectors is ignored, and the current values
    // are kept.
    if (m_aUsesSnapshot.size() == m_aInventoryTargets.size()) {
        for (std::size_t t = 0; t < m_aInventoryTargets.size(); ++t) m_aInventoryTargets[t].m_nUses = m_aUsesSnapshot[t];
    }
    if (m_aArmedSnapshot.size() == m_aActionRecords.size()) {
        for (std::size_t r = 0; r < m_aActionRecords.size(); ++r) m_aActionRecords[r].m_nArmed = m_aArmedSnapshot[r];
    }
    return ScreenLayeredTooltipBase::ApplyObjectFlagChanges(kind, exceptIndex);
}

// The base opening runs first. TOOLTIP_NO_ITEM keeps the current held item and gives false.
bool ScreenLayeredTooltipInventory::Open(u32 item) {
    ScreenLayeredTooltipBase::Open(item);
    if (item == TOOLTIP_NO_ITEM) return false;
    m_nHeldItem = item;
    return true;
}

// A target past the list accepts nothing; otherwise the item is searched in its accepted list.
bool ScreenLayeredTooltipInventory::Accepts(u32 target, u32 item) const {
    if (target >= m_aInventoryTargets.size()) return false;
    const std::vector<u32>& accepted = m_aInventoryTargets[target].m_aAccepted;
    return std::find(accepted.begin(), accepted.end(), item) != accepted.end();
}

// Gives the index of the first target placed on the object, or -1.
i32 ScreenLayeredTooltipInventory::FirstTargetOn(u32 object) const {
    for (u32 t = 0; t < m_aTargets.size(); ++t) {
        if (m_aTargets[t].m_nObject == object) return static_cast<i32>(t);
    }
    return -1;
}

u32 ScreenLayeredTooltipInventory::ShapeColour(u32 i) const {
    if (m_nHeldItem != TOOLTIP_NO_ITEM) {
        for (u32 t = 0; t < m_aTargets.size(); ++t) {
            if (m_aTargets[t].m_nObject == i && Accepts(t, m_nHeldItem)) return kAcceptingShapeColour;
        }
    }
    return ScreenLayeredTooltipBase::ShapeColour(i);
}

// Held 0x00020005 means level 2, item 5, and it can be used only while a ScreenLayeredLevelZub at
// index 2 is current. Visible objects hit at both points are scanned from the highest index down.
// An accepting target uses the item, closes the close-up, lets the level take the item and clears
// the held item. A zone closes the close-up and keeps the held item. A blocker met before any
// refused target fails without closing. Otherwise any refused target speaks, and the close-up
// closes.
Result ScreenLayeredTooltipInventory::OnMouseClick(f32 x, f32 y) {
    if (m_bLocked) return ERR_FAIL;
    if (m_nHeldItem == TOOLTIP_NO_ITEM) return ScreenLayeredTooltipBase::OnMouseClick(x, y);
    if (m_pCollisionObject) {
        m_pCollisionObject->UseOwnMatrix();
        m_pCollisionObject->Identity();
    }
    GameContext* world = World();
    const u32 held = m_nHeldItem;
    const u32 level = held >> 16;
    const u32 item = held & 0xFFFF;
    ScreenLayeredLevelZub* zub = CurrentZub(world);
    const bool usable = zub && world->m_nCurrentLevel >= 0 && static_cast<u32>(world->m_nCurrentLevel) == level;
    i32 refused = -1;
    // i-- > 0 runs i from m_nObjectCount - 1 down to 0, and not at all when the count is 0.
    for (u32 i = m_nObjectCount; i-- > 0;) {
        const ScreenLayeredObject& o = m_aObjects[i];
        if (!(o.m_nFlags & OBJECT_VISIBLE) || !PickedAtBoth(i)) continue;
        if (o.m_nKind == OBJECT_KIND_TOOLTIP_TARGET) {
            for (u32 t = 0; usable && t < m_aTargets.size(); ++t) {
                if (m_aTargets[t].m_nObject != i || !Accepts(t, held)) continue;
                // Runs before Close and before the level takes the item, so the texts and sounds
                // are queued while the level still holds it.
                UseItem(i, t, level, item, held);
                Close();
                zub->ZubTakeObject(static_cast<u16>(item), false, 0xFFFF);
                m_nHeldItem = TOOLTIP_NO_ITEM;
                return ERR_OK;
            }
            // The last target object met without a use refuses the item.
            refused = static_cast<i32>(i);
        } else if (o.m_nKind == OBJECT_KIND_TOOLTIP_ZONE) {
            Close();
            return ERR_OK;
        } else if (o.m_nKind == OBJECT_KIND_TOOLTIP_BLOCKER && refused < 0) {
            return ERR_FAIL;
        }
    }
    if (refused >= 0) {
        // The wrong text and sound come from the first target on the refused object.
        const i32 target = FirstTargetOn(static_cast<u32>(refused));
        if (target >= 0) RefuseItem(static_cast<u32>(refused), static_cast<u32>(target));
    }
    Close();
    return ERR_FAIL;
}

// Walks every inventory close-up of the world. Each accepting target with uses left counts down,
// and reaching 0 hides its object at once. For example, 2 uses become 1 and queue m_nUseText, then
// 1 becomes 0, hides the object and queues m_nLastUseText if one is set. Fails only when no
// ScreenLayeredLevelZub is current.
Result ScreenLayeredTooltipInventory::UseItem(u32 object, u32, u32, u32, u32 held) {
    GameContext* world = World();
    ScreenLayeredLevelZub* zub = CurrentZub(world);
    if (!zub) return ERR_FAIL;
    for (const std::unique_ptr<ScreenLayeredBase>& screen : world->m_ppTooltips) {
        auto* inventory = dynamic_cast<ScreenLayeredTooltipInventory*>(screen.get());
        if (!inventory) continue;
        for (u32 t = 0; t < inventory->m_aTargets.size() && t < inventory->m_aInventoryTargets.size(); ++t) {
            TooltipInventoryTargetData& target = inventory->m_aInventoryTargets[t];
            const u32 targetObject = inventory->m_aTargets[t].m_nObject;
            for (const u32 accepted : target.m_aAccepted) {
                if (accepted != held || target.m_nUses == 0) continue;
                --target.m_nUses;
                if (target.m_nUses == 0 && targetObject < inventory->m_nObjectCount) {
                    inventory->m_aObjects[targetObject].m_nFlags &=
                        ~(OBJECT_VISIBLE | OBJECT_FADING_IN | OBJECT_FADING_OUT);
                }
                // Only the target clicked speaks, not its twins in the other close-ups.
                if (inventory != this || targetObject != object) continue;
                // The last-use text wins only when uses reached 0 and such a text exists;
                // otherwise the normal use text is queued.
                const bool last = target.m_nUses == 0 && target.m_nLastUseText != RECORD_ENTRY_NONE;
                QueueOnLevel(zub, last ? target.m_nLastUseText : target.m_nUseText);
                PlayIndexedSound(target.m_nUseSound);
            }
        }
    }
    // An armed record fires once, disarmed first, when every watched target is in range and at 0
    // uses. An empty watched list fires at the first use, since all_of over nothing is true. The
    // unlock params run before the object lists.
    for (TooltipActionRecord& record : m_aActionRecords) {
        if (!record.m_nArmed) continue;
        const bool usedUp = std::all_of(record.m_aWatched.begin(), record.m_aWatched.end(), [this](u16 t) {
            return t < m_aInventoryTargets.size() && m_aInventoryTargets[t].m_nUses == 0;
        });
        if (!usedUp) continue;
        record.m_nArmed = 0;
        QueueOnLevel(zub, record.m_nText);
        if (record.m_lists.m_pUnlockParams) record.m_lists.m_pUnlockParams->Execute(0xFFFFFFFFu);
        record.m_lists.ExecuteObjectLists();
        PlayIndexedSound(record.m_nSound);
    }
    return ERR_OK;
}

// With no current level it fails; a target past the list gets no text or sound but still succeeds.
Result ScreenLayeredTooltipInventory::RefuseItem(u32, u32 target) {
    ScreenLayeredLevelZub* zub = CurrentZub(World());
    if (!zub) return ERR_FAIL;
    if (target < m_aInventoryTargets.size()) {
        QueueOnLevel(zub, m_aInventoryTargets[target].m_nWrongText);
        PlayIndexedSound(m_aInventoryTargets[target].m_nWrongSound);
    }
    return ERR_OK;
}

// Only the first object with a target that accepts the held item gets the hint, and its z carries
// m_fHintSize. Nothing is shown without a hint object or a held item.
void ScreenLayeredTooltipInventory::ShowItemHint() {
    GameContext* world = World();
    CHint* hint = world ? world->m_pHint.get() : nullptr;
    if (!hint || m_nHeldItem == TOOLTIP_NO_ITEM) return;
    for (u32 i = 0; i < m_nObjectCount; ++i) {
        bool accepting = false;
        for (u32 t = 0; t < m_aTargets.size() && !accepting; ++t) {
            accepting = m_aTargets[t].m_nObject == i && Accepts(t, m_nHeldItem);
        }
        if (!accepting) continue;
        const ScreenLayeredObject& o = m_aObjects[i];
        ScreenLayeredBase* level = world->GetCurrentLevel();
        const CToolbar* toolbar = world->m_pToolbar.get();
        const f32 toolbarWidth = toolbar && !(level && level->GetRecordFlag14()) ? toolbar->m_fMenubarWidth : 0.0f;
        // The hint's place is on the panel as it stands, beside the toolbar.
        const f32 position[3] = {o.m_vPosition[0] + m_fSlideOffset - toolbarWidth, o.m_vPosition[1],
                                 o.m_fHintSize};
        // The return after this keeps a second accepting object from moving the same hint.
        hint->ShowHint(position, 0.0f, 0.0f, 1);
        return;
    }
}
