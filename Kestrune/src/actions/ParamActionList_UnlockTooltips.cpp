/*
 * Unlocks the world's close-up named by each entry; with no world nothing happens and the list
 * still succeeds.
 */
#include "Kestrune/actions/ParamActionList.h"

#include "Kestrune/game/GameContext.h"

Result ParamActionList_UnlockTooltips::Execute(u32) {
    GameContext* world = World();
    if (!world) return ERR_OK;
    for (u32 entry : m_aEntries) world->UnlockTooltip(entry);
    return ERR_OK;
}
