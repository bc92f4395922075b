#pragma once
// A drag with inertia: the view's ("pos") and the credits' ("credits").
// Until its own part arrives it opens nothing and never moves.
#include "Vask3D_ToolBox/ManagedObject.h"

class CInertiaPosition : public CManagedObject {
public:
    CInertiaPosition(WorldContext* context, const char16_t* name) : CManagedObject(context), m_szName(name) {}
    Result Init() override;
    Result Release() override;
    // The movement of this frame into out (three values).
    void Step(f32* out);

    const char16_t* m_szName;
};
