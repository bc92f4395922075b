#pragma once
// The toolbox's objects reach the renderer through the world that installed it.
#include "Vask3D/3DWorld.h"

inline C3DEngine* ToolBoxEngine(const WorldContext* context) {
    return context && context->m_pWorld ? context->m_pWorld->m_p3DEngine : nullptr;
}
