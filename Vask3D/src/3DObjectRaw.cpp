/*
 * Builds, loads and saves a raw mesh model held in one heap block of parallel arrays: shared
 * per-vertex arrays (positions, normals, UVs, diffuse and specular colours), one index array, and
 * per-mesh records, materials, extras, names, texture settings and an optional modifier table per
 * mesh and type. Meshes are added with AddMeshes and filled with AddVertex in mesh order.
 * BuildIndices then lays out each mesh's run of vertices and indices. The loaders wrap a file,
 * memory block or packer entry in a stream and pass it to ReadStream, and SaveToFile passes a file
 * stream to WriteStream. Failed allocations are also recorded as the last error in the shared
 * world context.
 */
#include "Vask3D/3DObjectRaw.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <new>

#include "VaskUtils/Memory.h"
#include "VaskUtils/UtilsString.h"

#include "ObjectShared.h"

namespace {

// A 4×4 identity that Create gives every new model as its matrix.
constexpr f32 kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Bounded, truncating copy into a 260-byte slot.
void CopyName(char* slot, const char* name) {
    // strnlen stops at 259 bytes, so a longer name is cut and the terminator always fits the slot;
    // a null name gives an empty string.
    const std::size_t n = name ? strnlen(name, RAW_NAME_SLOT - 1) : 0;
    if (n) std::memcpy(slot, name, n);
    slot[n] = '\0';
}

// Reallocates an array from oldCount to newCount elements and zero-fills only the new tail, so
// existing entries keep their values. If newCount*sizeof(T) overflows or the reallocation fails,
// it returns false and *array is left as it was. Example: growing a u32 array from 2 to 5 clears
// elements 2, 3 and 4.
template <class T>
bool Grow(T** array, std::size_t oldCount, std::size_t newCount) {
    std::size_t bytes = 0;
    if (!CheckedMul(newCount, sizeof(T), &bytes)) return false;
    T* grown = static_cast<T*>(MemRealloc(*array, bytes));
    if (!grown) return false;
    std::memset(static_cast<void*>(grown + oldCount), 0, (newCount - oldCount) * sizeof(T));
    *array = grown;
    return true;
}

// The indices a primitive count needs; 0 for types without a rule.
u64 IndicesNeeded(u32 type, u32 primitives) {
    // Widened to u64 so 3*p cannot wrap. Example: 4 primitives need 6 indices as a strip, 12 as a
    // list and 5 as a line strip; 0 primitives need none.
    const u64 p = primitives;
    switch (type) {
        case PRIMITIVE_TRIANGLE_STRIP:
        case PRIMITIVE_TRIANGLE_FAN: return p ? p + 2 : 0;
        case PRIMITIVE_TRIANGLE_LIST: return 3 * p;
        case PRIMITIVE_LINE_LIST: return 2 * p;
        case PRIMITIVE_LINE_STRIP: return p ? p + 1 : 0;
        case PRIMITIVE_POINT_LIST:
        case PRIMITIVE_POINT_LIST_ANY: return p;
        default: return 0;
    }
}

// A model or mesh with no usable vertex leaves the box at these starting values.
void StartBox(f32* min, f32* max) {
    std::fill(min, min + 3, FLT_MAX);
    std::fill(max, max + 3, FLT_MIN);
}

// The first point sets both corners outright, so the starting values play no part once any vertex
// is seen.
void AddToBox(const f32* p, bool first, f32* min, f32* max) {
    for (int a = 0; a < 3; ++a) {
        if (first || p[a] < min[a]) min[a] = p[a];
        if (first || p[a] > max[a]) max[a] = p[a];
    }
}

}  // namespace

// Compares the extension case-insensitively; StringEqualNoCase reports a match as ERR_OK, and a
// null name is refused.
bool IsModelName(const char16_t* name) {
    return name && StringEqualNoCase(GetFileExtension(name), u".3dx") == ERR_OK;
}

C3DObjectRaw::C3DObjectRaw(WorldContext* context) : m_pContext(context) {}

C3DObjectRaw::~C3DObjectRaw() { Release(); }

// Stores the error in the world context as well as returning it, so code holding only the context
// can still query it.
Result C3DObjectRaw::OutOfMemory() {
    m_pContext->m_nLastError = ERR_OUTOFMEMORY;
    return ERR_OUTOFMEMORY;
}

// Discards any current data, then allocates a zeroed block with the identity matrix and zeroed
// arrays for each nonzero count. The vertex count is set equal to the capacity, so readers can
// write straight into every slot. Any failure releases the whole block and leaves m_pData null.
Result C3DObjectRaw::Create(u32 meshCount, u32 vertexCount, u32 indexCount) {
    Release();
    RawMeshData* d = static_cast<RawMeshData*>(MemCalloc(1, sizeof(RawMeshData)));
    if (!d) return OutOfMemory();
    m_pData = d;
    std::memcpy(d->m_matMatrix, kIdentity, sizeof(kIdentity));
    bool ok = true;
    if (indexCount) {
        d->m_pIndices = static_cast<u32*>(MemCalloc(indexCount, sizeof(u32)));
        ok = d->m_pIndices != nullptr;
        // The count is set before the check; on failure the block is released below, so it is
        // never used with a null array.
        d->m_nIndexCount = indexCount;
    }
    if (ok && vertexCount) {
        d->m_pPositions = static_cast<f32*>(MemCalloc(vertexCount, 3 * sizeof(f32)));
        d->m_pDiffuse = static_cast<u32*>(MemCalloc(vertexCount, sizeof(u32)));
        d->m_pSpecular = static_cast<u32*>(MemCalloc(vertexCount, sizeof(u32)));
        d->m_pUVs = static_cast<f32*>(MemCalloc(vertexCount, 2 * sizeof(f32)));
        d->m_pNormals = static_cast<f32*>(MemCalloc(vertexCount, 3 * sizeof(f32)));
        ok = d->m_pPositions && d->m_pDiffuse && d->m_pSpecular && d->m_pUVs && d->m_pNormals;
        d->m_nVertexCount = d->m_nVertexCapacity = vertexCount;
    }
    if (ok && meshCount) {
        // Growing from zero meshes gives each record the -1 link and the default material.
        ok = Succeeded(GrowMeshes(meshCount));
    }
    if (!ok) {
        Release();
        return OutOfMemory();
    }
    return ERR_OK;
}

// Destroys every modifier slot, frees each array and the block, and nulls m_pData so a second call
// returns at once; it always returns ERR_OK.
Result C3DObjectRaw::Release() {
    RawMeshData* d = m_pData;
    if (!d) return ERR_OK;
    if (d->m_ppModifiers) {
        // The table holds MODIFIER_TYPE_COUNT slots per mesh, and GrowMeshes keeps it in step with
        // the mesh count.
        for (std::size_t i = 0; i < std::size_t(d->m_nMeshCount) * MODIFIER_TYPE_COUNT; ++i)
            DestroyObjectModifier(d->m_ppModifiers[i]);
    }
    void* arrays[] = {d->m_pIndices,       d->m_pPositions,    d->m_pDiffuse,
                      d->m_pSpecular,      d->m_pUVs,          d->m_pNormals,
                      d->m_pRecords,       d->m_pMaterials,    d->m_pExtras,
                      d->m_pMeshNames,     d->m_pTextureNames, d->m_pTextureCreationFlags,
                      d->m_pTextureFlags,  d->m_ppModifiers};
    for (void* p : arrays) MemFree(p);
    MemFree(d);
    m_pData = nullptr;
    return ERR_OK;
}

// Requires m_pData. It appends count meshes to every per-mesh array; extras take three words per
// mesh. The modifier table is grown only once it exists, because SetModifier creates it lazily at
// the current count. A total above the u32 range is refused. On failure some arrays may already be
// larger, but m_nMeshCount is unchanged, so the extra room goes unused.
Result C3DObjectRaw::GrowMeshes(u32 count) {
    RawMeshData* d = m_pData;
    const std::size_t from = d->m_nMeshCount;
    const std::size_t to = from + count;
    if (to > 0xFFFFFFFFu) return ERR_FAIL;
    const bool ok = Grow(&d->m_pRecords, from, to) && Grow(&d->m_pMaterials, from, to) &&
                    Grow(&d->m_pExtras, 3 * from, 3 * to) && Grow(&d->m_pMeshNames, from, to) &&
                    Grow(&d->m_pTextureNames, from, to) &&
                    Grow(&d->m_pTextureCreationFlags, from, to) &&
                    Grow(&d->m_pTextureFlags, from, to) &&
                    (!d->m_ppModifiers || Grow(&d->m_ppModifiers, MODIFIER_TYPE_COUNT * from,
                                               MODIFIER_TYPE_COUNT * to));
    if (!ok) return OutOfMemory();
    // New meshes get no link and the default material; every other field stays zero from Grow.
    for (std::size_t i = from; i < to; ++i) {
        d->m_pRecords[i].m_nLink = -1;
        d->m_pMaterials[i] = OBJECT_DEFAULT_MATERIAL;
    }
    d->m_nMeshCount = static_cast<u32>(to);
    return ERR_OK;
}

// Grows capacity, not m_nVertexCount. Example: capacity 0 asked for 1 gives 16; capacity 16 asked
// for 17 gives 32; capacity 16 asked for 100 gives 100.
Result C3DObjectRaw::GrowVertices(u32 count) {
    RawMeshData* d = m_pData;
    if (count <= d->m_nVertexCapacity) return ERR_OK;
    // geometric growth keeps building a mesh vertex by vertex linear
    std::size_t room = std::max<std::size_t>({count, std::size_t(d->m_nVertexCapacity) * 2, 16});
    // The capacity is clamped so that it still fits the u32 field.
    room = std::min<std::size_t>(room, 0xFFFFFFFFu);
    const std::size_t from = d->m_nVertexCapacity;
    const bool ok = Grow(&d->m_pPositions, 3 * from, 3 * room) &&
                    Grow(&d->m_pDiffuse, from, room) && Grow(&d->m_pSpecular, from, room) &&
                    Grow(&d->m_pUVs, 2 * from, 2 * room) && Grow(&d->m_pNormals, 3 * from, 3 * room);
    if (!ok) return OutOfMemory();
    d->m_nVertexCapacity = static_cast<u32>(room);
    return ERR_OK;
}

// Creates an empty model when none exists. Every new mesh gets the same type, cull mode, three
// extras and name. A count of 0 is a no-op even without data.
Result C3DObjectRaw::AddMeshes(u32 count, u32 primitiveType, u32 cullMode, u32 extra0,
                               u32 extra1, u32 extra2, const char* name) {
    if (count == 0) return ERR_OK;
    if (!m_pData) {
        const Result r = Create(0, 0, 0);
        if (r != ERR_OK) return r;
    }
    RawMeshData* d = m_pData;
    const u32 first = d->m_nMeshCount;
    const Result r = GrowMeshes(count);
    if (r != ERR_OK) return r;
    for (u32 i = first; i < d->m_nMeshCount; ++i) {
        d->m_pRecords[i].m_nPrimitiveType = primitiveType;
        d->m_pRecords[i].m_nCullMode = cullMode;
        d->m_pExtras[3 * i] = extra0;
        d->m_pExtras[3 * i + 1] = extra1;
        d->m_pExtras[3 * i + 2] = extra2;
        CopyName(d->m_pMeshNames[i], name);
    }
    return ERR_OK;
}

// Appends one vertex to the shared arrays and counts it as both a vertex and an index of the mesh.
// This keeps each mesh's vertex and index counts equal until BuildIndices. No index value is
// stored here.
Result C3DObjectRaw::AddVertex(u32 mesh, f32 x, f32 y, f32 z, u32 diffuse, f32 u, f32 v, f32 nx,
                               f32 ny, f32 nz, u32 specular) {
    RawMeshData* d = m_pData;
    if (!d || mesh >= d->m_nMeshCount) return ERR_FAIL;
    // BuildIndices gives each mesh the next run of vertices: a vertex of an
    // earlier mesh appended after a later one's would land in the wrong mesh.
    for (u32 later = mesh + 1; later < d->m_nMeshCount; ++later) {
        if (d->m_pRecords[later].m_nVertexCount) return ERR_FAIL;
    }
    // At the u32 maximum the increments below would wrap, so the call is refused.
    if (d->m_nVertexCount == 0xFFFFFFFFu || d->m_nIndexCount == 0xFFFFFFFFu) return ERR_FAIL;
    const Result r = GrowVertices(d->m_nVertexCount + 1);
    if (r != ERR_OK) return r;
    const u32 i = d->m_nVertexCount;
    f32* p = d->m_pPositions + 3 * std::size_t(i);
    p[0] = x, p[1] = y, p[2] = z;
    f32* n = d->m_pNormals + 3 * std::size_t(i);
    n[0] = nx, n[1] = ny, n[2] = nz;
    d->m_pUVs[2 * std::size_t(i)] = u;
    d->m_pUVs[2 * std::size_t(i) + 1] = v;
    d->m_pDiffuse[i] = diffuse;
    d->m_pSpecular[i] = specular;
    ++d->m_pRecords[mesh].m_nVertexCount;
    ++d->m_pRecords[mesh].m_nIndexCount;
    ++d->m_nVertexCount;
    ++d->m_nIndexCount;
    return ERR_OK;
}

Result C3DObjectRaw::SetMeshTexture(u32 mesh, const char* name, u32 creationFlags,
                                    u32 textureFlags) {
    RawMeshData* d = m_pData;
    if (!d || mesh >= d->m_nMeshCount) return ERR_FAIL;
    CopyName(d->m_pTextureNames[mesh], name);
    d->m_pTextureCreationFlags[mesh] = creationFlags;
    d->m_pTextureFlags[mesh] = textureFlags;
    return ERR_OK;
}

// Assigns each mesh, in order, the next run of vertices and indices, sets its id to its position
// and clears its link. It derives the primitive count from the index count, then writes each
// mesh's indices. Example: meshes of 3 and 4 vertices get start index 0 and 3 and first vertex 0
// and 3.
Result C3DObjectRaw::BuildIndices() {
    RawMeshData* d = m_pData;
    if (!d) return ERR_FAIL;
    u64 vertices = 0, indices = 0;
    for (u32 i = 0; i < d->m_nMeshCount; ++i) {
        S3DMeshRecord& r = d->m_pRecords[i];
        const u32 n = r.m_nIndexCount;
        switch (r.m_nPrimitiveType) {
            case PRIMITIVE_TRIANGLE_STRIP:
            // Example: a strip with 5 indices gives 3 triangles, while a list with 7 gives 2 and
            // ignores the leftover index. Types without a rule keep their stored count.
            case PRIMITIVE_TRIANGLE_FAN: r.m_nPrimitiveCount = n > 2 ? n - 2 : 0; break;
            case PRIMITIVE_TRIANGLE_LIST: r.m_nPrimitiveCount = n > 2 ? n / 3 : 0; break;
            case PRIMITIVE_LINE_LIST: r.m_nPrimitiveCount = n / 2; break;
            case PRIMITIVE_LINE_STRIP: r.m_nPrimitiveCount = n > 1 ? n - 1 : 0; break;
            case PRIMITIVE_POINT_LIST: r.m_nPrimitiveCount = n; break;
            default: break;
        }
        r.m_nId = i;
        r.m_nLink = -1;
        r.m_nStartIndex = static_cast<u32>(indices);
        r.m_nFirstVertex = static_cast<u32>(vertices);
        vertices += r.m_nVertexCount;
        indices += n;
        // Records whose sums pass the model totals fail before any index is written.
        if (vertices > d->m_nVertexCount || indices > d->m_nIndexCount) return ERR_FAIL;
    }
    // AddVertex counts indices without storing them, so the index array is resized here to the
    // total before it is filled.
    if (d->m_nIndexCount) {
        u32* grown = static_cast<u32*>(MemRealloc(d->m_pIndices, sizeof(u32) * std::size_t(d->m_nIndexCount)));
        if (!grown) return OutOfMemory();
        d->m_pIndices = grown;
    }
    for (u32 i = 0; i < d->m_nMeshCount; ++i) {
        const S3DMeshRecord& r = d->m_pRecords[i];
        // Indices are relative to the mesh's first vertex. Example: a 4-vertex mesh gets 0,1,2,3,
        // which names its own vertices in order.
        for (u32 k = 0; k < r.m_nIndexCount; ++k) d->m_pIndices[r.m_nStartIndex + k] = k;
    }
    return ERR_OK;
}

// Appends one mesh copied from source with its type, cull mode, extras, name, material and
// texture. Its vertices are re-added once per index, so shared vertices are duplicated. Example:
// indices 0,1,2,2,1,3 append six vertices. Copying from itself is refused because AddMeshes may
// reallocate the records that r refers to.
Result C3DObjectRaw::CopyMesh(u32 mesh, C3DObjectRaw* source) {
    const RawMeshData* s = source ? source->m_pData : nullptr;
    if (!s || mesh >= s->m_nMeshCount || source == this) return ERR_FAIL;
    const S3DMeshRecord& r = s->m_pRecords[mesh];
    if (Failed(AddMeshes(1, r.m_nPrimitiveType, r.m_nCullMode, s->m_pExtras[3 * mesh],
                         s->m_pExtras[3 * mesh + 1], s->m_pExtras[3 * mesh + 2],
                         s->m_pMeshNames[mesh]))) {
        return ERR_FAIL;
    }
    // The copy is the last mesh, so AddVertex accepts it, since no later mesh has vertices.
    const u32 to = m_pData->m_nMeshCount - 1;
    // the mesh's vertices are those its indices name, from its base vertex
    for (u64 k = r.m_nStartIndex; k < u64(r.m_nStartIndex) + r.m_nIndexCount; ++k) {
        if (k >= s->m_nIndexCount) return ERR_FAIL;
        const u64 v = u64(r.m_nFirstVertex) + s->m_pIndices[k];
        if (v >= s->m_nVertexCount) return ERR_FAIL;
        const f32* p = s->m_pPositions + 3 * v;
        const f32* n = s->m_pNormals + 3 * v;
        const f32* uv = s->m_pUVs + 2 * v;
        if (Failed(AddVertex(to, p[0], p[1], p[2], s->m_pDiffuse[v], uv[0], uv[1], n[0], n[1],
                             n[2], s->m_pSpecular[v]))) {
            return ERR_FAIL;
        }
    }
    m_pData->m_pMaterials[to] = s->m_pMaterials[mesh];
    return Failed(SetMeshTexture(to, s->m_pTextureNames[mesh], s->m_pTextureCreationFlags[mesh],
                                 s->m_pTextureFlags[mesh]))
               ? ERR_FAIL
               : ERR_OK;
}

// Covers every stored vertex, including any that no mesh uses.
void C3DObjectRaw::GetBoundingBox(f32* min, f32* max) {
    StartBox(min, max);
    const RawMeshData* d = m_pData;
    if (!d) return;
    for (u32 i = 0; i < d->m_nVertexCount; ++i) AddToBox(d->m_pPositions + 3 * std::size_t(i), i == 0, min, max);
}

void C3DObjectRaw::GetMeshBoundingBox(u32 mesh, f32* min, f32* max) {
    StartBox(min, max);
    const RawMeshData* d = m_pData;
    if (!d || mesh >= d->m_nMeshCount) return;
    // The mesh's record is reached through its m_nId. Indices past the model's count and vertices
    // out of range are skipped, and the first vertex in range seeds the box.
    const u32 id = d->m_pRecords[mesh].m_nId;
    if (id >= d->m_nMeshCount) return;
    const S3DMeshRecord& r = d->m_pRecords[id];
    bool first = true;
    for (u64 k = r.m_nStartIndex; k < u64(r.m_nStartIndex) + r.m_nIndexCount && k < d->m_nIndexCount;
         ++k) {
        const u64 v = u64(r.m_nFirstVertex) + d->m_pIndices[k];
        if (v >= d->m_nVertexCount) continue;
        AddToBox(d->m_pPositions + 3 * v, first, min, max);
        first = false;
    }
}

C3DObjectModifier* C3DObjectRaw::GetModifier(u32 mesh, u32 type) const {
    const RawMeshData* d = m_pData;
    // No table yet, or an index out of range, gives null.
    if (!d || !d->m_ppModifiers || mesh >= d->m_nMeshCount || type >= MODIFIER_TYPE_COUNT)
        return nullptr;
    return d->m_ppModifiers[std::size_t(mesh) * MODIFIER_TYPE_COUNT + type];
}

// The table is created zeroed on first use. The object takes over the modifier: the previous one
// is destroyed unless it is the same pointer, and passing null just clears the slot.
Result C3DObjectRaw::SetModifier(u32 mesh, u32 type, C3DObjectModifier* modifier) {
    RawMeshData* d = m_pData;
    if (!d || mesh >= d->m_nMeshCount || type >= MODIFIER_TYPE_COUNT) return ERR_FAIL;
    if (!d->m_ppModifiers) {
        d->m_ppModifiers = static_cast<C3DObjectModifier**>(
            MemCalloc(std::size_t(d->m_nMeshCount) * MODIFIER_TYPE_COUNT, sizeof(C3DObjectModifier*)));
        if (!d->m_ppModifiers) return OutOfMemory();
    }
    C3DObjectModifier*& slot = d->m_ppModifiers[std::size_t(mesh) * MODIFIER_TYPE_COUNT + type];
    if (slot != modifier) DestroyObjectModifier(slot);
    slot = modifier;
    return ERR_OK;
}

// Requires m_pData. It fails on the first record whose id, vertex range or index range lies
// outside the model, or that has too few indices for its primitives. Example: a triangle list of 2
// primitives with 5 indices fails because it needs 6. It also fails on any index that lands past
// the vertex count.
Result C3DObjectRaw::CheckMeshes() {
    const RawMeshData* d = m_pData;
    for (u32 i = 0; i < d->m_nMeshCount; ++i) {
        const S3DMeshRecord& r = d->m_pRecords[i];
        if (r.m_nId >= d->m_nMeshCount) return ERR_FAIL;
        if (u64(r.m_nFirstVertex) + r.m_nVertexCount > d->m_nVertexCount) return ERR_FAIL;
        if (u64(r.m_nStartIndex) + r.m_nIndexCount > d->m_nIndexCount) return ERR_FAIL;
        if (IndicesNeeded(r.m_nPrimitiveType, r.m_nPrimitiveCount) > r.m_nIndexCount)
            return ERR_FAIL;
        for (u32 k = 0; k < r.m_nIndexCount; ++k) {
            if (u64(r.m_nFirstVertex) + d->m_pIndices[r.m_nStartIndex + k] >= d->m_nVertexCount)
                return ERR_FAIL;
        }
    }
    return ERR_OK;
}

Result C3DObjectRaw::ReadOwnedStream(CStream* stream) {
    // Takes ownership of the stream. A null stream means the nothrow allocation failed, and every
    // path afterwards closes and deletes the stream.
    if (!stream) return OutOfMemory();
    if (Failed(stream->Open())) {
        stream->Close();
        delete stream;
        return ERR_FAIL;
    }
    const Result r = ReadStream(stream);
    stream->Close();
    delete stream;
    return r;
}

Result C3DObjectRaw::MakeFromAddress(const void* data, u32 size, const char16_t* name) {
    // The name only selects the format by its extension.
    if (!IsModelName(name)) return ERR_FAIL;
    // read mode: the stream never writes into the caller's data
    return ReadOwnedStream(
        new (std::nothrow) CStream_Static(STREAM_READ, const_cast<void*>(data), size));
}

Result C3DObjectRaw::LoadFromPacker(PackerEntry* entry) {
    if (!entry || !IsModelName(entry->m_szName)) return ERR_FAIL;
    return ReadOwnedStream(new (std::nothrow) CStream_Packer(STREAM_READ, entry));
}

Result C3DObjectRaw::LoadFromFile(const char16_t* path) {
    // ".obj" paths go to LoadObj; anything else must be ".3dx".
    if (path && StringEqualNoCase(GetFileExtension(path), u".obj") == ERR_OK) return LoadObj(path);
    // ".3ds" is not read here
    if (!IsModelName(path)) return ERR_FAIL;
    return ReadOwnedStream(new (std::nothrow) CStream_File(STREAM_READ, path));
}

Result C3DObjectRaw::SaveToFile(const char16_t* path, u32 flags) {
    // checked before the file is opened, so nothing is truncated for nothing
    if (!IsModelName(path) || !m_pData) return ERR_FAIL;
    // The model is always written as kind 32, and the flags select its optional sections.
    CStream_File* stream = new (std::nothrow) CStream_File(STREAM_WRITE, path);
    if (!stream) return OutOfMemory();
    if (Failed(stream->Open())) {
        delete stream;
        return ERR_FAIL;
    }
    const Result r = WriteStream(stream, flags);
    stream->Close();
    delete stream;
    return r;
}
