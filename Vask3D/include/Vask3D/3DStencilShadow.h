#pragma once
// Stencil shadows of a fixed number of casters: per caster, a shadow volume
// built on the processor as two triangle lists of positions (sides and caps),
// which the renderers' classes draw into the stencil buffer. The engine
// registers and owns every stencil shadow.
#include "Vask3D/WorldContext.h"

class C3DObject;

// One caster; the object and its world matrix are borrowed.
struct S3DShadowCaster {
    C3DObject* m_pObject;  // null: the caster is empty
    f32* m_pWorldMatrix;
    f32 m_vClampMax[3];
    f32 m_vClampMin[3];
    f32* m_pSideVertices;   // owned, x y z per vertex
    u32 m_nVertexCapacity;  // of each of the two arrays
    u32 m_nSideVertexCount;
    f32* m_pCapVertices;  // owned, x y z per vertex
    u32 m_nCapVertexCount;
};

class C3DStencilShadow : public CRootObject {
public:
    explicit C3DStencilShadow(WorldContext* context);
    // Frees the caster table (Release frees the volume arrays).
    ~C3DStencilShadow() override;
    C3DStencilShadow(const C3DStencilShadow&) = delete;
    C3DStencilShadow& operator=(const C3DStencilShadow&) = delete;

    // Called by the engine's registration: casterCount empty casters, the
    // shadow colour, an identity shadow matrix and the SHOW_CONSTRUCT switch.
    // ERR_OUTOFMEMORY when the caster table cannot be allocated.
    virtual Result Create(u32 casterCount, u32 colour);
    // Frees both volume arrays of every caster; table, counts and capacities stay.
    virtual Result Release();

    WorldContext* m_pContext;
    u32 m_nColor = 0;  // ARGB
    f32 m_matShadow[16] = {};
    u8 m_bShowConstruct = 0;
    S3DShadowCaster* m_pCasters = nullptr;  // owned
    u32 m_nCasterCount = 0;
};
