#include "Kestrune/actions/ParamActionList.h"

#include "Kestrune/screens/ScreenLayeredBase.h"

Result ParamActionList_UnlockParams::Execute(u32) {
    for (u32 entry : m_aEntries) {
        ScreenLayeredBase* level = Level((entry >> 8) & 0xFF);
        const u32 record = entry & 0xFF;
        // The level's own flow starts the record; a record it does not have is skipped.
        if (level && record < level->m_nRecordCount) level->SetRecordParam(record);
    }
    return ERR_OK;
}
