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

// A silhouette edge: two mesh vertex numbers.
struct SSilhouetteEdge {
    u32 a;
    u32 b;
};

// Room per mesh vertex in each volume list.
constexpr u32 SHADOW_VERTICES_PER_MESH_VERTEX = 200;
// How far the volume reaches from the silhouette, along the light direction.
constexpr f32 SHADOW_EXTRUSION = 10.0f;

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
    // Frees both volume arrays of every caster (their counts and room become
    // 0); the table and the bindings stay.
    virtual Result Release();
    // Binds caster i to an object and its world matrix (both borrowed) with
    // a clamp box (a null bound: open on that side), and sizes its two lists (room for 200 vertices per mesh
    // vertex; none when that cannot be had). Ignored for i out of range.
    virtual void SetCaster(u32 i, C3DObject* object, f32* worldMatrix, const f32* clampMax,
                           const f32* clampMin);
    // Rebuilds caster i's volume from its mesh, world matrix and the first
    // light as they are now. The light's position is taken as the direction
    // towards the light; triangles facing it (dot >= 0) make the silhouette,
    // which is pushed away along the light. Edges past the lists' room are
    // left out.
    virtual void Build(u32 i);
    // Renderers draw caster i's volume into the stencil buffer and shade.
    virtual void Render(u32 i);

    // Adds the edge (a, b) to the list, or removes it when (a, b) or (b, a)
    // is there (the last entry takes its place), so edges shared by two lit
    // triangles cancel. False when the list is full and the edge is new.
    static bool ToggleSilhouetteEdge(SSilhouetteEdge* edges, u32* count, u32 capacity, u32 a,
                                     u32 b);

    WorldContext* m_pContext;
    u32 m_nColor = 0;  // ARGB
    f32 m_matShadow[16] = {};
    u8 m_bShowConstruct = 0;
    S3DShadowCaster* m_pCasters = nullptr;  // owned
    u32 m_nCasterCount = 0;
};
