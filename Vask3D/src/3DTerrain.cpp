// The tileable random terrain of CreatePrimitive: heights are worked out in a
// buffer of their own, built into a raw mesh that the object loads, and the
// object's normals are then matched across opposite edges so that copies laid
// side by side show no seam.
#include <initializer_list>
#include <new>

#include "Vask3D/3DObjectRaw.h"
#include "Vask3D/3DPrimitive.h"
#include "Vask3D/Math.h"
#include "Vask3D/Random.h"
#include "VaskUtils/Memory.h"

namespace {

// Heights of an (n + 1) x (n + 1) patch; At wraps -1 to n and n + 1 to 0.
struct HeightField {
    f32* h;
    u32 n;

    u32 Index(u32 column, u32 row) const { return (n + 1) * row + column; }
    f32& At(i64 column, i64 row) const {
        const i64 side = n + 1;
        const i64 c = (column + side) % side, r = (row + side) % side;
        return h[Index(static_cast<u32>(c), static_cast<u32>(r))];
    }

    // Nine samples scaled by 0.1, read as they stand (already smoothed ones
    // included); the last column and row are copied into the first.
    void SmoothPass() const {
        for (i64 i = 0; i <= n; ++i) {
            for (i64 j = 0; j <= n; ++j) {
                // Sample order of the stored terrains, which float rounding
                // depends on: centre, right, left, up, down, then the corners.
                const f32 sum = At(i, j) + At(i + 1, j) + At(i - 1, j) + At(i, j + 1) +
                                At(i, j - 1) + At(i + 1, j + 1) + At(i + 1, j - 1) +
                                At(i - 1, j + 1) + At(i - 1, j - 1);
                const f32 s = 0.1f * sum;
                const bool lastColumn = i == n, lastRow = j == n;
                if (lastColumn && lastRow) {
                    At(n, n) = At(0, 0) = At(n, 0) = At(0, n) = s;
                } else if (lastRow) {
                    At(i, n) = At(i, 0) = s;
                } else if (lastColumn) {
                    At(n, j) = At(0, j) = s;
                } else {
                    At(i, j) = s;
                }
            }
        }
    }
};

// Both normals become the normalised mean of the two.
void ShareNormal(C3DObject* o, CMath* math, u32 a, u32 b) {
    f32 na[3], nb[3];
    o->GetVertexNormal(na, a);
    o->GetVertexNormal(nb, b);
    CVector3 mean((na[0] + nb[0]) * 0.5f, (na[1] + nb[1]) * 0.5f, (na[2] + nb[2]) * 0.5f);
    math->Vec3Normalize(&mean, &mean);
    o->SetVertexNormal(a, mean.x, mean.y, mean.z);
    o->SetVertexNormal(b, mean.x, mean.y, mean.z);
}

}  // namespace

Result CreateTerrain(C3DObject* object, S3DTerrainParams* p) {
    if (!object || !p) return ERR_FAIL;
    const u32 n = p->m_nCells;
    // 0 cells divides by zero; more than the limit overflows the counts.
    if (n == 0 || n > TERRAIN_MAX_CELLS) return ERR_FAIL;
    const u32 side = n + 1, vertexCount = side * side;
    const u32 triangleCount = 2 * n * n, indexCount = 3 * triangleCount;

    HeightField field{static_cast<f32*>(MemAlloc(std::size_t{vertexCount} * sizeof(f32))), n};
    if (!field.h) return ERR_FAIL;

    // One random number per vertex, columns outermost, so a seed gives one terrain.
    for (u32 r = 0; r <= n; ++r) {
        for (u32 c = 0; c <= n; ++c) {
            const double unit = static_cast<double>(RandomNext(object->m_pContext)) * 2.3283064e-10;
            field.h[field.Index(r, c)] = unit >= 0.55 ? 100.0f : 0.0f;
        }
    }
    field.SmoothPass();
    field.SmoothPass();
    const f32 low = p->m_fMinHeight, range = p->m_fMaxHeight - p->m_fMinHeight;
    for (u32 i = 0; i < vertexCount; ++i) field.h[i] = low + (1.0f - 0.02f * field.h[i]) * range;
    if (!p->m_bKeepBorder) {
        for (u32 k = 0; k <= n; ++k) {
            field.At(k, 0) = field.At(k, n) = 0.0f;
            field.At(0, k) = field.At(n, k) = 0.0f;
        }
    }

    // The mesh is built raw and handed over whole, as the model readers do.
    C3DObjectRaw* raw = new (std::nothrow) C3DObjectRaw(object->m_pContext);
    if (!raw || Failed(raw->Create(1, vertexCount, indexCount))) {
        delete raw;
        MemFree(field.h);
        return ERR_FAIL;
    }
    RawMeshData* d = raw->m_pData;
    const f32 cell = p->m_fSize / static_cast<f32>(n);
    const f32 half = static_cast<f32>(n) * cell * 0.5f;
    const f32 step = 1.0f / static_cast<f32>(n);
    for (u32 r = 0; r <= n; ++r) {
        for (u32 c = 0; c <= n; ++c) {
            const u32 i = field.Index(r, c);
            d->m_pPositions[3 * i] = static_cast<f32>(r) * cell - half;
            d->m_pPositions[3 * i + 1] = field.h[i];
            d->m_pPositions[3 * i + 2] = static_cast<f32>(c) * cell - half;
            d->m_pUVs[2 * i] = (r == 0 ? 0.0f : step * static_cast<f32>(r)) * p->m_fUScale;
            d->m_pUVs[2 * i + 1] = (c == 0 ? 1.0f : 1.0f - step * static_cast<f32>(c)) * p->m_fVScale;
            d->m_pDiffuse[i] = d->m_pSpecular[i] = 0xFFFFFFFFu;
        }
    }
    MemFree(field.h);
    u32 at = 0;
    for (u32 i = 1; i <= n; ++i) {
        for (u32 k = 0; k < n; ++k) {
            const u32 b = i + k * side, a = (i - 1) + (k + 1) * side;
            for (u32 index : {a, b, b - 1, a + 1, b, a}) d->m_pIndices[at++] = index;
        }
    }
    d->m_pRecords[0] = {0, -1, 0, vertexCount, 0, indexCount, triangleCount,
                        PRIMITIVE_TRIANGLE_LIST, CULL_CCW};
    const Result loaded = object->LoadFromRaw(raw, nullptr, nullptr, nullptr);
    raw->Release();
    delete raw;
    if (Failed(loaded)) return ERR_FAIL;

    object->Lock();
    object->ComputeNormals();
    CMath* math = object->m_pContext->m_pMath;
    const u32 lastRow = side * n;
    for (u32 k = 0; k <= n; ++k) ShareNormal(object, math, k, lastRow + k);
    for (u32 k = 0; k <= n; ++k) ShareNormal(object, math, side * k, side * k + n);
    const u32 corners[4] = {0, lastRow, n, lastRow + n};
    CVector3 sum(0.0f, 0.0f, 0.0f);
    for (u32 corner : corners) {
        f32 normal[3];
        object->GetVertexNormal(normal, corner);
        sum.x += normal[0];
        sum.y += normal[1];
        sum.z += normal[2];
    }
    math->Vec3Normalize(&sum, &sum);
    for (u32 corner : corners) object->SetVertexNormal(corner, sum.x, sum.y, sum.z);
    object->Unlock(0);
    return ERR_OK;
}
