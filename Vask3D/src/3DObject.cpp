#include "Vask3D/3DObject.h"

#include <cstring>

#include "Vask3D/3DEngine.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D/Math.h"
#include "VaskUtils/Memory.h"

namespace {
// Objects reach their engine through the world that installed it.
C3DEngine* EngineOf(const WorldContext* context) {
    return context->m_pWorld ? context->m_pWorld->m_p3DEngine : nullptr;
}
}  // namespace

C3DObject::C3DObject(WorldContext* context) : C3DElement(context) {
    m_pMatrix = nullptr;
    std::memset(m_matLocal, 0, sizeof(m_matLocal));
}

C3DObject::~C3DObject() {
    MemFree(m_ppTextures);
    MemFree(m_pMaterials);
    MemFree(m_pszName);
}

Result C3DObject::Reset() {
    SetPointSize(1.0f);
    UseOwnMatrix();
    Identity();
    if (m_nRenderFlags & RENDER_TINT) m_nKindFlags |= OBJECT_DYNAMIC;
    return ERR_OK;
}

Result C3DObject::Release() {
    m_pCurrentIndexTable = nullptr;
    if (m_pIndexTable) {
        C3DEngine* engine = EngineOf(m_pContext);
        if (!engine || Failed(engine->DestroyObjectIndex(m_pIndexTable))) return ERR_FAIL;
        m_pIndexTable = nullptr;
    }
    if (m_ppTextures) {
        for (u32 subset = 0; subset < m_nSubsetCount; ++subset) {
            for (u32 stage = 0; stage < OBJECT_TEXTURE_STAGES; ++stage) ClearTexture(subset, stage);
        }
    }
    MemFree(m_ppTextures);
    m_ppTextures = nullptr;
    MemFree(m_pMaterials);
    m_pMaterials = nullptr;
    m_nSubsetCount = 0;
    UseOwnMatrix();
    m_pContext->m_pMath->MatrixIdentity(m_matLocal);
    return ERR_OK;
}

void C3DObject::SetPointSize(f32 factor) {
    m_fPointSize = (m_pContext->m_fPointSpriteMaxSize - m_pContext->m_fPointSpriteMinSize) * factor;
}

Result C3DObject::ClearTexture(u32, u32) { return ERR_OK; }

Result C3DObject::RestoreDeviceObjects(u32) { return ERR_OK; }

Result C3DObject::InvalidateDeviceObjects(u32) { return ERR_OK; }
