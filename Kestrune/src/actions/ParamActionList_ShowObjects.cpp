/*
 * Makes each referenced object visible at once and drops any fade in progress, so no later fade
 * step hides it again.
 */
#include "Kestrune/actions/ParamActionList.h"

#include "KestruneFormats/ScreenRelease.h"

Result ParamActionList_ShowObjects::Execute(u32) {
    ForEachReferencedObject([](ScreenLayeredObject& object, bool) {
        object.m_nFlags = (object.m_nFlags | OBJECT_VISIBLE) & ~(OBJECT_FADING_IN | OBJECT_FADING_OUT);
    });
    return ERR_OK;
}
