#pragma once
// Shared by the object sources: the material a new subset starts with and the
// way an object finds its engine.
#include "Vask3D/3DObject.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D/WorldContext.h"

constexpr S3DMaterial OBJECT_DEFAULT_MATERIAL = {
    {1.0f, 1.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f},
    {0.0f, 0.0f, 0.0f, 1.0f}, 20.0f};

// Objects reach their engine through the world that installed it.
inline C3DEngine* EngineOf(const WorldContext* context) {
    return context->m_pWorld ? context->m_pWorld->m_p3DEngine : nullptr;
}
