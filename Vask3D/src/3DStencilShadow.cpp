/*
 * Builds stencil shadow volume geometry for a fixed table of casters, with calls in the order
 * Create, SetCaster, Build. Create allocates the table and opens every caster's clamp box.
 * SetCaster binds an object, a world matrix and clamp bounds, and sizes two vertex lists from the
 * object's vertex count. Build takes each drawn subset and finds the silhouette of its triangles
 * that face the first light. It pushes those edges away along the light vector, clamps them, and
 * fills the side list with quads and the cap list with fans. Release frees the lists but keeps the
 * table, and Render draws nothing.
 */
#include "Vask3D/3DStencilShadow.h"

#include <cfloat>
#include <initializer_list>

#include "Vask3D/3DEngine.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/3DObjectIndex.h"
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
    // A count of zero leaves the table null and the count zero, so the index checks in SetCaster
    // and Build turn every index away.
    if (casterCount) {
        std::size_t bytes = 0;
        // The byte size is checked for overflow before allocating; on failure the table stays null
        // and the count stays zero, as set just above.
        if (!CheckedMul(casterCount, sizeof(S3DShadowCaster), &bytes)) return ERR_OUTOFMEMORY;
        m_pCasters = static_cast<S3DShadowCaster*>(MemAlloc(bytes));
        if (!m_pCasters) return ERR_OUTOFMEMORY;
    }
    m_nCasterCount = casterCount;

    // SHOW_CONSTRUCT is read from the world parameters and counts as off when there is no
    // parameter object.
    CParameters* params = m_pContext->m_pParamsWorld;
    m_bShowConstruct =
        params && params->GetBool(u"STENCIL_SHADOW", u"SHOW_CONSTRUCT", false) ? 1 : 0;
    m_nColor = colour;
    m_pContext->m_pMath->MatrixIdentity(m_matShadow);

    // Every caster starts with no object and no lists, so Build returns at once for any caster
    // that SetCaster has not filled.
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

// The table and the bound objects stay in place, so a later SetCaster can grow the lists again
// from null.
Result C3DStencilShadow::Release() {
    for (u32 i = 0; i < m_nCasterCount; ++i) {
        S3DShadowCaster& caster = m_pCasters[i];
        MemFree(caster.m_pSideVertices);
        caster.m_pSideVertices = nullptr;
        MemFree(caster.m_pCapVertices);
        caster.m_pCapVertices = nullptr;
        // Nothing may build into or draw from the freed lists.
        caster.m_nVertexCapacity = 0;
        caster.m_nSideVertexCount = 0;
        caster.m_nCapVertexCount = 0;
    }
    return ERR_OK;
}

void C3DStencilShadow::SetCaster(u32 i, C3DObject* object, f32* worldMatrix, const f32* clampMax,
                                 const f32* clampMin) {
    // An index past the table is ignored without any error.
    if (i >= m_nCasterCount) return;
    S3DShadowCaster& caster = m_pCasters[i];
    caster.m_pObject = object;
    caster.m_pWorldMatrix = worldMatrix;
    // A missing bound leaves that side open.
    for (int axis = 0; axis < 3; ++axis) {
        caster.m_vClampMax[axis] = clampMax ? clampMax[axis] : FLT_MAX;
        caster.m_vClampMin[axis] = clampMin ? clampMin[axis] : -FLT_MAX;
    }
    // The counts are cleared before any early return, so a failed or objectless call leaves a
    // caster with no room that Build could write into.
    caster.m_nVertexCapacity = 0;
    caster.m_nSideVertexCount = 0;
    caster.m_nCapVertexCount = 0;
    // A null object keeps any old lists allocated, but with zero capacity.
    if (!object) return;

    std::size_t capacity = 0;
    std::size_t bytes = 0;
    // Capacity is the object's vertex count times SHADOW_VERTICES_PER_MESH_VERTEX. It must fit a
    // u32 because that is how it is stored, and each slot takes 12 bytes: 1000 slots need 12000
    // bytes.
    if (!CheckedMul(object->m_nVertexCount, SHADOW_VERTICES_PER_MESH_VERTEX, &capacity) ||
        capacity > 0xFFFFFFFFu || !CheckedMul(capacity, 3 * sizeof(f32), &bytes) || !capacity) {
        return;
    }
    // Both lists get the same size. If the second grow fails, the first has already grown, so both
    // are freed.
    for (f32** list : {&caster.m_pSideVertices, &caster.m_pCapVertices}) {
        void* grown = MemRealloc(*list, bytes);
        if (!grown) {
            // Without both lists the caster has no room at all.
            MemFree(caster.m_pSideVertices);
            caster.m_pSideVertices = nullptr;
            MemFree(caster.m_pCapVertices);
            caster.m_pCapVertices = nullptr;
            return;
        }
        *list = static_cast<f32*>(grown);
    }
    // Room is recorded only after both lists hold the new size.
    caster.m_nVertexCapacity = static_cast<u32>(capacity);
}

// An edge shared by two lit triangles is seen twice and cancels out, leaving only the boundary.
// For example, (0,1,2) then (2,1,3) adds 1-2 and then removes it, leaving 0-1, 2-0, 1-3 and 3-2. A
// match ignores direction. Removal moves the last edge into the gap, so order is not kept. The
// return is false only when a new edge finds no room.
bool C3DStencilShadow::ToggleSilhouetteEdge(SSilhouetteEdge* edges, u32* count, u32 capacity,
                                            u32 a, u32 b) {
    for (u32 k = 0; k < *count; ++k) {
        if ((edges[k].a == a && edges[k].b == b) || (edges[k].a == b && edges[k].b == a)) {
            edges[k] = edges[*count - 1];
            --*count;
            return true;
        }
    }
    if (*count >= capacity) return false;
    edges[(*count)++] = SSilhouetteEdge{a, b};
    return true;
}

namespace {

// The caller must ensure room: three floats are written at count times 3. In Build, the fitting
// limit ensures this.
void Append(f32* list, u32* count, const CVector3& p) {
    f32* out = list + static_cast<std::size_t>(*count) * 3;
    out[0] = p.x;
    out[1] = p.y;
    out[2] = p.z;
    ++*count;
}

// One subset's silhouette, from the triangles that face the light.
struct SilhouetteBuilder {
    CMath* math;
    C3DObject* object;
    const S3DIndexRecord* record;
    const f32* world;
    CVector3 light;
    SSilhouetteEdge* edges;
    u32 count;
    // This is 3 times the primitive count, which is enough for every edge of a triangle list even
    // if none cancel.
    u32 capacity;

    // The vertex's object-space position, moved by the caster's world matrix (or the identity
    // matrix).
    CVector3 Position(u32 vertex) const {
        f32 p[3];
        object->GetVertexPosition(p, vertex);
        CVector3 moved;
        math->Vec3TransformXYZ(&moved, p[0], p[1], p[2], world);
        return moved;
    }
    // The normal comes from cross(e1, e0) and is tested against the light position used as a
    // vector. A dot of exactly zero counts as facing, so edge-on triangles are lit.
    bool FacesLight(u32 a, u32 b, u32 c) const {
        const CVector3 p0 = Position(a), p1 = Position(b), p2 = Position(c);
        const CVector3 e1(p2.x - p1.x, p2.y - p1.y, p2.z - p1.z);
        const CVector3 e0(p1.x - p0.x, p1.y - p0.y, p1.z - p0.z);
        CVector3 normal;
        math->Vec3Cross(&normal, &e1, &e0);
        return math->Vec3Dot(&normal, &light) >= 0.0f;
    }
    // Maps the subset-relative index k to a mesh vertex. A false result makes the caller skip that
    // triangle.
    bool Vertex(u32 k, u32* vertex) const { return object->SubsetVertex(*record, k, vertex); }

    void Collect() {
        const u32 indices = record->m_nIndexCount;
        const u32 primitives = record->m_nPrimitiveCount;
        if (record->m_nPrimitiveType == PRIMITIVE_TRIANGLE_LIST) {
            // Bounded by both the primitive and the index counts; the u64 keeps 3t+2 from
            // wrapping.
            for (u32 t = 0; t < primitives && 3 * static_cast<u64>(t) + 2 < indices; ++t) {
                u32 v[3];
                if (!Vertex(3 * t, &v[0]) || !Vertex(3 * t + 1, &v[1]) ||
                    !Vertex(3 * t + 2, &v[2]) || !FacesLight(v[0], v[1], v[2])) {
                    continue;
                }
                C3DStencilShadow::ToggleSilhouetteEdge(edges, &count, capacity, v[0], v[1]);
                C3DStencilShadow::ToggleSilhouetteEdge(edges, &count, capacity, v[1], v[2]);
                C3DStencilShadow::ToggleSilhouetteEdge(edges, &count, capacity, v[2], v[0]);
            }
        } else if (record->m_nPrimitiveType == PRIMITIVE_TRIANGLE_FAN) {
            u32 centre = 0;
            if (!Vertex(0, &centre)) return;
            // The edges through the centre never enter: only the outer rim.
            for (u32 k = 1; k <= primitives && static_cast<u64>(k) + 1 < indices; ++k) {
                u32 a = 0, b = 0;
                if (!Vertex(k, &a) || !Vertex(k + 1, &b) || !FacesLight(centre, a, b)) continue;
                C3DStencilShadow::ToggleSilhouetteEdge(edges, &count, capacity, a, b);
            }
        }
    }
};

}  // namespace

// The light is read from the first light slot. With no world matrix, positions use the identity.
// The object stays locked while vertices are read and is unlocked even when it has no index table.
void C3DStencilShadow::Build(u32 i) {
    if (i >= m_nCasterCount) return;
    S3DShadowCaster& caster = m_pCasters[i];
    C3DObject* object = caster.m_pObject;
    if (!object) return;
    caster.m_nSideVertexCount = 0;
    caster.m_nCapVertexCount = 0;

    CMath* math = m_pContext->m_pMath;
    const f32* lightPosition = m_pContext->m_aLights[0].m_vPosition;
    const CVector3 light(lightPosition[0], lightPosition[1], lightPosition[2]);
    f32 identity[16];
    math->MatrixIdentity(identity);
    const f32* world = caster.m_pWorldMatrix ? caster.m_pWorldMatrix : identity;
    if (caster.m_pWorldMatrix) object->SetMatrixPointer(caster.m_pWorldMatrix);
    object->Lock();

    const CVector3 clampMax(caster.m_vClampMax[0], caster.m_vClampMax[1], caster.m_vClampMax[2]);
    const CVector3 clampMin(caster.m_vClampMin[0], caster.m_vClampMin[1], caster.m_vClampMin[2]);
    C3DObjectIndex* table = object->m_pCurrentIndexTable;
    for (u32 s = 0; table && s < object->m_nSubsetCount; ++s) {
        const S3DIndexRecord* record = table->DrawnRecord(s);
        if (!record) continue;
        std::size_t capacity = 0;
        // One edge buffer per subset, with room for three edges per primitive; subsets with no
        // primitives are skipped.
        if (!CheckedMul(record->m_nPrimitiveCount, 3, &capacity) || capacity > 0xFFFFFFFFu ||
            !capacity) {
            continue;
        }
        auto* edges =
            static_cast<SSilhouetteEdge*>(MemAlloc(capacity * sizeof(SSilhouetteEdge)));
        if (!edges) continue;
        SilhouetteBuilder builder{math, object, record, world, light,
                                  edges, 0, static_cast<u32>(capacity)};
        builder.Collect();

        const u32 n = builder.count;
        // Each edge gives two endpoints, so 2n points are averaged. With n = 4, share is 0.125 and
        // each of the 8 endpoints weighs 1/8. Edges that don't fit in the lists still count toward
        // the centres.
        const f32 share = n ? 1.0f / (2.0f * static_cast<f32>(n)) : 0.0f;
        CVector3 nearCentre, farCentre;
        // Endpoints are pushed by SHADOW_EXTRUSION times the light vector, and all four points are
        // clamped to the caster's box.
        auto extrude = [&](const SSilhouetteEdge& edge, CVector3* a, CVector3* b, CVector3* a2,
                           CVector3* b2) {
            *a = builder.Position(edge.a);
            *b = builder.Position(edge.b);
            *a2 = CVector3(a->x - SHADOW_EXTRUSION * light.x, a->y - SHADOW_EXTRUSION * light.y,
                           a->z - SHADOW_EXTRUSION * light.z);
            *b2 = CVector3(b->x - SHADOW_EXTRUSION * light.x, b->y - SHADOW_EXTRUSION * light.y,
                           b->z - SHADOW_EXTRUSION * light.z);
            for (CVector3* p : {a, b, a2, b2}) math->Vec3Clamp(p, &clampMax, &clampMin);
        };
        // Every triangle is wound as the engine's front faces, facing out of
        // the volume, so the renderers' front and back passes count right:
        // the near cap keeps the lit faces' edge order, sides and far cap
        // run the other way. Edges past the lists' room are left out; both
        // lists grow alike.
        const u32 room = (caster.m_nVertexCapacity - caster.m_nSideVertexCount) / 6;
        const u32 fitting = n < room ? n : room;
        for (u32 k = 0; k < n; ++k) {
            CVector3 a, b, a2, b2;
            extrude(edges[k], &a, &b, &a2, &b2);
            nearCentre.x += (a.x + b.x) * share;
            nearCentre.y += (a.y + b.y) * share;
            nearCentre.z += (a.z + b.z) * share;
            farCentre.x += (a2.x + b2.x) * share;
            farCentre.y += (a2.y + b2.y) * share;
            farCentre.z += (a2.z + b2.z) * share;
            if (k >= fitting) continue;
            // Two side triangles per edge: (a, a2, b) and (b, a2, b2).
            for (const CVector3* p : {&a, &a2, &b, &b, &a2, &b2})
                Append(caster.m_pSideVertices, &caster.m_nSideVertexCount, *p);
        }
        // A second pass is needed because the centres are known only after every edge is summed,
        // so edges are extruded again. Each adds a near triangle (nearCentre, a, b) and a far one
        // (farCentre, b2, a2).
        for (u32 k = 0; k < fitting; ++k) {
            CVector3 a, b, a2, b2;
            extrude(edges[k], &a, &b, &a2, &b2);
            for (const CVector3* p : {&nearCentre, &a, &b, &farCentre, &b2, &a2})
                Append(caster.m_pCapVertices, &caster.m_nCapVertexCount, *p);
        }
        MemFree(edges);
    }
    object->Unlock(0);
}

void C3DStencilShadow::Render(u32) {}
