#include "Vask3D/3DStencilShadow.h"

#include <cfloat>

#include "Vask3D/Math.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/Parameters.h"

C3DStencilShadow::C3DStencilShadow(WorldContext* context) : m_pContext(context) {}

C3DStencilShadow::~C3DStencilShadow() { MemFree(m_pCasters); }

Result C3DStencilShadow::Create(u32 casterCount, u32 colour) {
    // A second Create replaces the table (and its volumes) instead of leaking them.
    C3DStencilShadow::Release();
    MemFree(m_pCasters);
    m_pCasters = nullptr;
    m_nCasterCount = 0;
    if (casterCount) {
        std::size_t bytes = 0;
        if (!CheckedMul(casterCount, sizeof(S3DShadowCaster), &bytes)) return ERR_OUTOFMEMORY;
        m_pCasters = static_cast<S3DShadowCaster*>(MemAlloc(bytes));
        if (!m_pCasters) return ERR_OUTOFMEMORY;
    }
    m_nCasterCount = casterCount;

    CParameters* params = m_pContext->m_pParamsWorld;
    m_bShowConstruct =
        params && params->GetBool(u"STENCIL_SHADOW", u"SHOW_CONSTRUCT", false) ? 1 : 0;
    m_nColor = colour;
    m_pContext->m_pMath->MatrixIdentity(m_matShadow);

    for (u32 i = 0; i < m_nCasterCount; ++i) {
        S3DShadowCaster& caster = m_pCasters[i];
        caster.m_pObject = nullptr;
        caster.m_pWorldMatrix = nullptr;
        for (int axis = 0; axis < 3; ++axis) {
            caster.m_vClampMax[axis] = FLT_MAX;
            caster.m_vClampMin[axis] = -FLT_MAX;
        }
        caster.m_pSideVertices = nullptr;
        caster.m_nVertexCapacity = 0;
        caster.m_nSideVertexCount = 0;
        caster.m_pCapVertices = nullptr;
        caster.m_nCapVertexCount = 0;
    }
    return ERR_OK;
}

Result C3DStencilShadow::Release() {
    for (u32 i = 0; i < m_nCasterCount; ++i) {
        S3DShadowCaster& caster = m_pCasters[i];
        MemFree(caster.m_pSideVertices);
        caster.m_pSideVertices = nullptr;
        MemFree(caster.m_pCapVertices);
        caster.m_pCapVertices = nullptr;
    }
    return ERR_OK;
}
