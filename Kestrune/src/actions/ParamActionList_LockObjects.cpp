/*
 * Clears the unlock flags of each object the entries reference: a close-up object loses only
 * OBJECT_TOOLTIP_UNLOCKED, a level object loses both.
 */
#include "Kestrune/actions/ParamActionList.h"

#include "KestruneFormats/ScreenRelease.h"

Result ParamActionList_LockObjects::Execute(u32) {
    ForEachReferencedObject([](ScreenLayeredObject& object, bool tooltip) {
        object.m_nFlags &= tooltip ? ~OBJECT_TOOLTIP_UNLOCKED : ~(OBJECT_UNLOCKED | OBJECT_TOOLTIP_UNLOCKED);
    });
    return ERR_OK;
}
