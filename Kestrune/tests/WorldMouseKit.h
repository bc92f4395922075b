#pragma once
// Drives a world's mouse handlers as the managed world calls them: the
// pressed flag follows the button, as the window layer keeps it.
#include "Kestrune/world/KestruneWorld.h"

namespace mousetest {

class WorldMouse {
public:
    explicit WorldMouse(CKestruneWorld* world) : m_pWorld(world) {}

    void Press(f32 x, f32 y) {
        m_pWorld->m_pContext->m_aButtonDown[0] = 1;
        m_pWorld->OnMouseDown(x, y, 0);
    }
    void Move(f32 x, f32 y) { m_pWorld->OnMouseMove(x, y, 0); }
    void Release(f32 x, f32 y) {
        m_pWorld->m_pContext->m_aButtonDown[0] = 0;
        m_pWorld->OnMouseUp(x, y, 0);
    }

private:
    CKestruneWorld* m_pWorld;
};

}  // namespace mousetest
