// The world's close-up steps: locking and unlocking by the action lists, the
// frame's slide and fades, the drawing, the completion checks, the delivery
// of a level object to the inventory close-up that waits for it, and the
// help's picture of the close-ups.
#include "Kestrune/closeups/ScreenLayeredTooltipInventory.h"
#include "Kestrune/levels/findobjects/ScreenLayeredLevelZub.h"
#include "Kestrune/world/KestruneWorld.h"

namespace {

// Returns the close-up at index, or null when the index is past the list, the slot is empty or its
// state is TOOLTIP_STATE_NONE; both lock calls do nothing on null.
ScreenLayeredBase* TooltipAt(CKestruneWorld& world, u32 index) {
    ScreenLayeredBase* screen = index < world.m_ppTooltips.size() ? world.m_ppTooltips[index].get() : nullptr;
    return screen && screen->GetTooltipState() != TOOLTIP_STATE_NONE ? screen : nullptr;
}

// Runs step on every close-up of the world.
template <class Step>
void ForEachTooltip(const CKestruneWorld& world, Step step) {
    // Empty slots and screens that are not ScreenLayeredTooltipBase are skipped, so step only ever
    // sees close-up objects.
    for (const std::unique_ptr<ScreenLayeredBase>& screen : world.m_ppTooltips) {
        if (auto* tooltip = dynamic_cast<ScreenLayeredTooltipBase*>(screen.get())) step(*tooltip);
    }
}

}  // namespace

// A close-up not yet closed starts closing and sets m_nTooltipStatus to 3; the lock is set
// whatever its state.
void CKestruneWorld::LockTooltip(u32 index) {
    ScreenLayeredBase* tooltip = TooltipAt(*this, index);
    if (!tooltip) return;
    if (tooltip->GetTooltipState() != TOOLTIP_STATE_CLOSED) {
        tooltip->SetTooltipState(TOOLTIP_STATE_CLOSING);
        m_nTooltipStatus = 3;
    }
    tooltip->SetTooltipLocked(1);
}

// Unlike locking, the status becomes 3 even when the close-up is already open.
void CKestruneWorld::UnlockTooltip(u32 index) {
    ScreenLayeredBase* tooltip = TooltipAt(*this, index);
    if (!tooltip) return;
    m_nTooltipStatus = 3;
    if (tooltip->GetTooltipState() != TOOLTIP_STATE_OPEN) tooltip->SetTooltipState(TOOLTIP_STATE_OPENING);
    tooltip->SetTooltipLocked(0);
}

void CKestruneWorld::UpdateTooltips() {
    // Reset each step, the status ends as the last nonzero fade result in list order, or 0 when
    // none moves.
    m_nTooltipStatus = 0;
    ForEachTooltip(*this, [this](ScreenLayeredTooltipBase& tooltip) {
        if (const u32 moved = tooltip.UpdateObjectFades()) m_nTooltipStatus = moved;
    });
}

void CKestruneWorld::DrawTooltips() {
    // The panels under way or open first, the closed ones over them.
    ForEachTooltip(*this, [](ScreenLayeredTooltipBase& tooltip) {
        if (tooltip.m_nState != TOOLTIP_STATE_CLOSED) tooltip.DrawObjects();
    });
    ForEachTooltip(*this, [](ScreenLayeredTooltipBase& tooltip) {
        if (tooltip.m_nState == TOOLTIP_STATE_CLOSED) tooltip.DrawObjects();
    });
}

void CKestruneWorld::ResetTooltips() {
    ForEachTooltip(*this, [](ScreenLayeredTooltipBase& tooltip) { tooltip.ResetClosed(); });
}

// Type 0 closes every close-up; any other value closes only those of that type.
void CKestruneWorld::CloseTooltips(u32 type) {
    ForEachTooltip(*this, [type](ScreenLayeredTooltipBase& tooltip) {
        if (type == 0 || tooltip.m_nType == type) tooltip.Close();
    });
}

void CKestruneWorld::CheckTooltipCompletion() {
    ForEachTooltip(*this, [](ScreenLayeredTooltipBase& tooltip) {
        // Completed close-ups are not checked again.
        if (!tooltip.m_bCompleted) tooltip.CheckCompletion();
    });
}

void CKestruneWorld::DrawTooltipsAtRest(u32 type) {
    ForEachTooltip(*this, [type](ScreenLayeredTooltipBase& tooltip) {
        // Locked close-ups of the type are left undrawn.
        if (tooltip.m_nType == type && !tooltip.m_bLocked) tooltip.DrawAtRest(true);
    });
}

Result CKestruneWorld::DeliverToTooltip(u32 level, u32 object) {
    const ScreenLayeredBase* screen = level < m_ppLevels.size() ? m_ppLevels[level].get() : nullptr;
    if (!screen || object >= screen->m_nObjectCount) return ERR_FAIL;
    // The link counts from 1; 0 and a link past the close-ups name none.
    const u32 link = screen->m_aObjects[object].m_nLinkedTooltip;
    if (link == 0 || link > m_ppTooltips.size()) return ERR_FAIL;
    auto* inventory = dynamic_cast<ScreenLayeredTooltipInventory*>(m_ppTooltips[link - 1].get());
    // An inventory close-up that is already open takes nothing.
    if (!inventory || inventory->IsOpen()) return ERR_FAIL;
    // Delivery happens only while that level is the current one and is a ScreenLayeredLevelZub.
    const bool playing = m_nCurrentLevel >= 0 && static_cast<u32>(m_nCurrentLevel) == level &&
                         dynamic_cast<ScreenLayeredLevelZub*>(GetCurrentLevel()) != nullptr;
    // Level in the high 16 bits, object in the low: level 2, object 5 gives 0x00020005.
    const u32 id = level << 16 | object;
    // The first target whose object index is in range, that accepts id and is a visible tooltip
    // target receives the object.
    for (u32 t = 0; t < inventory->m_aTargets.size(); ++t) {
        const u32 target = inventory->m_aTargets[t].m_nObject;
        if (target >= inventory->m_nObjectCount || !inventory->Accepts(t, id)) continue;
        const ScreenLayeredObject& o = inventory->m_aObjects[target];
        if (o.m_nKind != OBJECT_KIND_TOOLTIP_TARGET || !(o.m_nFlags & OBJECT_VISIBLE)) continue;
        // A matching target found outside play ends the search with failure instead of trying
        // later targets.
        if (!playing) return ERR_FAIL;
        inventory->UseItem(target, t, level, object, id);
        return ERR_OK;
    }
    return ERR_FAIL;
}
