#include "Kestrune/actions/ParamActionList.h"

#include "KestruneFormats/ScreenRelease.h"

Result ParamActionList_UnlockObjects::Execute(u32) {
    ForEachReferencedObject([](ScreenLayeredObject& object, bool tooltip) {
        // A close-up unlocks and toggles the object with a fade when it next
        // applies its flag changes.
        if (tooltip)
            object.m_nFlags |= OBJECT_TOOLTIP_UNLOCKED;
        else
            object.m_nFlags = (object.m_nFlags | OBJECT_UNLOCKED) & ~OBJECT_TOOLTIP_UNLOCKED;
    });
    return ERR_OK;
}
