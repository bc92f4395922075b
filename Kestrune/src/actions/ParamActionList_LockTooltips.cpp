/*
 * Locks the world's close-up named by each entry; with no world nothing happens and the list still
 * succeeds.
 */
#include "Kestrune/actions/ParamActionList.h"

#include "Kestrune/game/GameContext.h"

Result ParamActionList_LockTooltips::Execute(u32) {
    GameContext* world = World();
    if (!world) return ERR_OK;
    for (u32 entry : m_aEntries) world->LockTooltip(entry);
    return ERR_OK;
}
