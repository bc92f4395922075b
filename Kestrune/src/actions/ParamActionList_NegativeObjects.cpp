/*
 * Marks each level object named by an entry with OBJECT_NEGATIVE; entries that name no object are
 * skipped.
 */
#include "Kestrune/actions/ParamActionList.h"

#include "KestruneFormats/ScreenRelease.h"

Result ParamActionList_NegativeObjects::Execute(u32) {
    for (u32 entry : m_aEntries) {
        if (ScreenLayeredObject* object = LevelObject(entry)) object->m_nFlags |= OBJECT_NEGATIVE;
    }
    return ERR_OK;
}
