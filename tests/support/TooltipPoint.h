#pragma once
// Where a test or a script clicks a close-up's object: the middle of its
// collision shape (read under a lock, as every renderer requires) at the
// object's place, moved by the close-up's slide as it stands now.
#include "Kestrune/closeups/ScreenLayeredTooltipBase.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/3DObjectIndex.h"

namespace tooltiptest {

// False without such an object or shape.
inline bool TooltipObjectPoint(ScreenLayeredTooltipBase* tooltip, u32 object, f32* x, f32* y) {
    C3DObject* shape = tooltip ? tooltip->m_pCollisionObject : nullptr;
    if (!shape || object >= tooltip->m_nObjectCount || object >= shape->m_nSubsetCount) return false;
    S3DIndexRecord record = {};
    shape->GetSubsetRecord(object, &record);
    f32 sum[2] = {};
    u32 n = 0;
    shape->Lock();
    for (u32 k = 0; k < record.m_nIndexCount; ++k) {
        u32 v = 0;
        if (!shape->SubsetVertex(record, k, &v)) continue;
        f32 p[3];
        shape->GetVertexPosition(p, v);
        sum[0] += p[0];
        sum[1] += p[1];
        ++n;
    }
    shape->Unlock(0);
    if (n == 0) return false;
    const ScreenLayeredObject& o = tooltip->m_aObjects[object];
    *x = o.m_vReference[0] + tooltip->m_fSlideOffset + sum[0] / static_cast<f32>(n);
    *y = o.m_vReference[1] + sum[1] / static_cast<f32>(n);
    return true;
}

}  // namespace tooltiptest
