#include "Kestrune/actions/ParamActionList.h"

#include "Kestrune/screens/ScreenLayeredBase.h"

Result ParamActionList_AddinTooltips::Execute(u32 argument) {
    // The screens pass 0xFFFFFFFF when no key applies.
    if (argument == 0xFFFFFFFFu) return ERR_FAIL;
    for (u32 entry : m_aEntries) {
        if (ScreenLayeredBase* tooltip = Tooltip(entry >> 16)) tooltip->AddinObject(argument, entry & 0xFFFF, 1);
    }
    return ERR_OK;
}
