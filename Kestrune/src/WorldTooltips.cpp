// The world's close-up lock and unlock steps, run by the action lists.
#include "Kestrune/KestruneWorld.h"

namespace {

// Gives the close-up at index, or null when the index is past m_ppTooltips, its slot is empty or
// its state is TOOLTIP_STATE_NONE, so the lock and unlock steps need no checks of their own.
ScreenLayeredBase* TooltipAt(CKestruneWorld& world, u32 index) {
    ScreenLayeredBase* screen = index < world.m_ppTooltips.size() ? world.m_ppTooltips[index].get() : nullptr;
    return screen && screen->GetTooltipState() != TOOLTIP_STATE_NONE ? screen : nullptr;
}

}  // namespace

// A close-up not yet closed starts closing and sets status 3; a closed one only gets locked.
void CKestruneWorld::LockTooltip(u32 index) {
    ScreenLayeredBase* tooltip = TooltipAt(*this, index);
    if (!tooltip) return;
    if (tooltip->GetTooltipState() != TOOLTIP_STATE_CLOSED) {
        tooltip->SetTooltipState(TOOLTIP_STATE_CLOSING);
        m_nTooltipStatus = 3;
    }
    tooltip->SetTooltipLocked(1);
}

// Status 3 is set even when the close-up is already open.
void CKestruneWorld::UnlockTooltip(u32 index) {
    ScreenLayeredBase* tooltip = TooltipAt(*this, index);
    if (!tooltip) return;
    m_nTooltipStatus = 3;
    if (tooltip->GetTooltipState() != TOOLTIP_STATE_OPEN) tooltip->SetTooltipState(TOOLTIP_STATE_OPENING);
    tooltip->SetTooltipLocked(0);
}
