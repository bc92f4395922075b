/*
 * Keeps a mesh object's subset arrays and its engine-made index table, and loads, saves, measures
 * and picks through them. Create sizes the per-subset texture slots and materials and makes a
 * fresh index table. The index, record, primitive and cull accessors all go through
 * m_pCurrentIndexTable, doing nothing or returning defaults when it is null. Loads read a file,
 * packer entry or memory block into a temporary C3DObjectRaw; FillFromRaw then calls Create,
 * copies indices, vertices, records and materials between Lock and Unlock, and loads each subset's
 * texture, while saves copy the other way. Bounds and ray picking walk vertices through the index
 * records and drop any index that lands outside the vertex count.
 */
#include "Vask3D/3DObject.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <iterator>
#include <new>

#include "Vask3D/3DCamera.h"
#include "Vask3D/3DEngine.h"
#include "Vask3D/3DObjectIndex.h"
#include "Vask3D/3DObjectRaw.h"
#include "Vask3D/3DTexture.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D/Math.h"
#include "VaskUtils/Log.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/UtilsString.h"

#include "ObjectShared.h"

namespace {
// Running per-axis bounds over `axes` axes, started as the empty box.
template <int axes>
struct Bounds {
    // Lowest value seen per axis; only meaningful once any is true.
    f32 min[axes];
    f32 max[axes];
    // False until the first Add, so the first point sets min and max outright, whatever the
    // constructor filled in; an empty box reports those starting values through Out.
    bool any = false;

    Bounds() {
        std::fill(min, min + axes, FLT_MAX);
        std::fill(max, max + axes, FLT_MIN);
    }
    // Widens the box per axis to take in p, which must hold at least axes values.
    void Add(const f32* p) {
        for (int a = 0; a < axes; ++a) {
            if (!any || p[a] < min[a]) min[a] = p[a];
            if (!any || p[a] > max[a]) max[a] = p[a];
        }
        any = true;
    }
    // Writes axes values to each output; callers pass 3 for positions and 2 for UVs.
    void Out(f32* outMin, f32* outMax) const {
        std::copy(min, min + axes, outMin);
        std::copy(max, max + axes, outMax);
    }
};

// The box through a matrix: its eight corners, sorted again per axis, as
// rotation or a negative scale can swap min and max.
void TransformBox(CMath* math, const f32* matrix, Bounds<3>* box) {
    // An empty box is left as it is, so its starting values are not pushed through the matrix.
    if (!box->any) return;
    Bounds<3> moved;
    // Bits 0, 1 and 2 of corner choose max or min on x, y and z; corner 5 (binary 101) is (max x,
    // min y, max z), and 0 through 7 cover all eight.
    for (int corner = 0; corner < 8; ++corner) {
        CVector3 p;
        math->Vec3TransformXYZ(&p, (corner & 1) ? box->max[0] : box->min[0],
                               (corner & 2) ? box->max[1] : box->min[1],
                               (corner & 4) ? box->max[2] : box->min[2], matrix);
        const f32 xyz[3] = {p.x, p.y, p.z};
        moved.Add(xyz);
    }
    *box = moved;
}

// Adds each vertex it visits to a box. A lambda of the member template would
// be a type outside this file's namespace holding one inside it, which GCC
// warns about where a unity batch includes this file.
template <int axes>
struct AddToBounds {
    C3DObject* object;
    // Member getter that fills the buffer for one vertex and returns it, such as GetVertexPosition
    // or GetVertexUV0.
    f32* (C3DObject::*read)(f32*, u32);
    Bounds<axes>* box;
    void operator()(u32 vertex) const {
        // Sized for axes values; the getter writes into it and Add reads the returned pointer.
        f32 value[axes];
        box->Add((object->*read)(value, vertex));
    }
};
}  // namespace

// Starts with no matrix pointer and an all-zero local matrix; Reset later calls UseOwnMatrix and
// Identity.
C3DObject::C3DObject(WorldContext* context) : C3DDrawable(context) {
    m_pMatrix = nullptr;
    std::memset(m_matLocal, 0, sizeof(m_matLocal));
}

C3DObject::~C3DObject() {
    FreeSubsetArrays();
    MemFree(m_pszName);
}

// A single subset uses the inline m_aOneSubsetTextures and m_OneSubsetMaterial, which are not heap
// memory, so only pointers elsewhere are freed; both pointers end null either way, so a second
// call does nothing.
void C3DObject::FreeSubsetArrays() {
    if (m_ppTextures != m_aOneSubsetTextures) MemFree(m_ppTextures);
    m_ppTextures = nullptr;
    if (m_pMaterials != &m_OneSubsetMaterial) MemFree(m_pMaterials);
    m_pMaterials = nullptr;
}

Result C3DObject::Reset() {
    SetPointSize(1.0f);
    UseOwnMatrix();
    Identity();
    // A tinted object is marked dynamic; nothing in this file clears that flag again.
    if (m_nRenderFlags & RENDER_TINT) m_nKindFlags |= OBJECT_DYNAMIC;
    return ERR_OK;
}

// Walks every stage of every subset using the current m_nSubsetCount, so it must run while that
// count still matches the slot arrays.
void C3DObject::DropTextures() {
    if (!m_ppTextures) return;
    for (u32 subset = 0; subset < m_nSubsetCount; ++subset) {
        for (u32 stage = 0; stage < OBJECT_TEXTURE_STAGES; ++stage) ClearTexture(subset, stage);
    }
}

Result C3DObject::Release() {
    // Cleared first so nothing reaches the table while it is destroyed; if the destroy fails, the
    // method returns with textures, subset arrays and counts left as they were.
    m_pCurrentIndexTable = nullptr;
    if (m_pIndexTable) {
        C3DEngine* engine = EngineOf(m_pContext);
        if (!engine || Failed(engine->DestroyObjectIndex(m_pIndexTable))) return ERR_FAIL;
        m_pIndexTable = nullptr;
    }
    DropTextures();
    FreeSubsetArrays();
    m_nSubsetCount = 0;
    // The renderer frees the vertices with this: no walk may count on them.
    m_nVertexCount = 0;
    UseOwnMatrix();
    // Release leaves the local matrix at identity, whereas the constructor leaves it all zero.
    m_pContext->m_pMath->MatrixIdentity(m_matLocal);
    return ERR_OK;
}

void C3DObject::Render() {}
void C3DObject::RenderEx(u32) {}
void C3DObject::SetTextureAll(C3DTexture*, u32) {}
void C3DObject::SetTexture(C3DTexture*, u32, u32) {}

void C3DObject::SetAlpha(u8 alpha) {
    // Replaces only the top byte: with m_nColor 0x80112233 and alpha 0xFF the result is
    // 0xFF112233.
    m_nColor = (static_cast<u32>(alpha) << 24) | (m_nColor & 0x00FFFFFFu);
}

void C3DObject::SetColor(u32 argb) { m_nColor = argb; }

void C3DObject::BeginTransform() {
    C3DEngine* engine = EngineOf(m_pContext);
    // Needs both an engine and a camera; with either missing nothing is applied.
    if (engine && engine->m_pCamera) engine->m_pCamera->ApplyPerspective();
}

void C3DObject::RenderAllSubsets() {}
void C3DObject::RenderSubset(u32) {}
void C3DObject::RenderSubsetTextured(u32) {}
void C3DObject::DrawSubset(u32) {}
void C3DObject::DrawPrimitives(u32, u32, u32, PrimitiveType, CullMode) {}
void C3DObject::EndRender(u32) {}

void* C3DObject::GetIndices(u8* indexSizeOut) {
    // Without a table the size comes back as 0 and the pointer as null; indexSizeOut may itself be
    // null.
    if (m_pIndexTable) return m_pIndexTable->GetIndices(indexSizeOut);
    if (indexSizeOut) *indexSizeOut = 0;
    return nullptr;
}

void* C3DObject::GetVertices(u8* strideOut) {
    if (strideOut) *strideOut = 0;
    return nullptr;
}

Result C3DObject::Create(u32 subsetCount, u32 vertexCount, u32 indexCount) {
    C3DEngine* engine = EngineOf(m_pContext);
    if (!engine) return ERR_FAIL;
    // More than 65535 vertices cannot be addressed by 16-bit indices, so the object switches to
    // 32-bit ones; 70000 vertices give 32-bit indices even if indexCount is 100. The flag stays
    // set on later rebuilds.
    if (vertexCount > 0xFFFFu) {
        m_nKindFlags &= ~OBJECT_INDEX16;
        m_nKindFlags |= OBJECT_INDEX32;
    }
    // A rebuilt object gives back the textures its old slots hold; otherwise
    // their use counts never drop and forced destroys fail for good.
    DropTextures();
    // The counts are updated only after DropTextures has walked the slots with the old subset
    // count.
    m_nVertexCount = vertexCount;
    m_nSubsetCount = subsetCount;

    FreeSubsetArrays();
    if (subsetCount) {
        std::size_t slots = 0;
        // Guards the slot count, subsetCount times OBJECT_TEXTURE_STAGES, against overflow before
        // any allocation.
        if (!CheckedMul(subsetCount, OBJECT_TEXTURE_STAGES, &slots)) return ERR_FAIL;
        // One subset uses the inline arrays and avoids a heap allocation; the inline texture slots
        // are cleared by hand since MemCalloc does not touch them.
        if (subsetCount == 1) {
            std::fill(std::begin(m_aOneSubsetTextures), std::end(m_aOneSubsetTextures), nullptr);
            m_ppTextures = m_aOneSubsetTextures;
            m_pMaterials = &m_OneSubsetMaterial;
        } else {
            m_ppTextures = static_cast<C3DTexture**>(MemCalloc(slots, sizeof(C3DTexture*)));
            m_pMaterials = static_cast<S3DMaterial*>(MemCalloc(subsetCount, sizeof(S3DMaterial)));
        }
        if (!m_ppTextures || !m_pMaterials) {
            // Nothing may walk slots that are not there.
            FreeSubsetArrays();
            m_nSubsetCount = 0;
            return ERR_FAIL;
        }
        // Every subset starts with the default material; FillFromRaw later overwrites these with
        // the mesh's own.
        for (u32 i = 0; i < subsetCount; ++i) m_pMaterials[i] = OBJECT_DEFAULT_MATERIAL;
    }

    // Dropped before the destroy so the current pointer never points at a freed table; a current
    // table other than m_pIndexTable is kept.
    if (m_pCurrentIndexTable == m_pIndexTable) m_pCurrentIndexTable = nullptr;
    if (m_pIndexTable) {
        if (Failed(engine->DestroyObjectIndex(m_pIndexTable))) return ERR_FAIL;
        m_pIndexTable = nullptr;
    }
    // Index width follows the index count unless a kind flag is set, and OBJECT_INDEX16 wins over
    // OBJECT_INDEX32; with no flag, 70000 indices give 32-bit and 500 give 16-bit.
    u32 kind = indexCount > 0xFFFFu ? INDEX_KIND_32 : INDEX_KIND_16;
    if (m_nKindFlags & OBJECT_INDEX16)
        kind = INDEX_KIND_16;
    else if (m_nKindFlags & OBJECT_INDEX32)
        kind = INDEX_KIND_32;
    C3DObjectIndex* table = engine->CreateObjectIndex(indexCount, kind);
    if (!table) return ERR_FAIL;
    m_pIndexTable = table;
    m_pCurrentIndexTable = table;
    // The new table stays installed even when its Create fails; only the result reports it.
    return Failed(table->Create(subsetCount, indexCount)) ? ERR_FAIL : ERR_OK;
}

// Locks the current table if there is one; Unlock in this class only returns ERR_OK.
Result C3DObject::Lock() {
    if (m_pCurrentIndexTable) m_pCurrentIndexTable->Lock();
    return ERR_OK;
}

void C3DObject::SetIndex(u32 position, u32 value) {
    if (m_pCurrentIndexTable) m_pCurrentIndexTable->SetIndex(position, value);
}

u32 C3DObject::GetIndex(u32 position) {
    // 0xFFFFFFFF marks no table; SubsetVertex turns it into an out-of-range vertex that is
    // skipped.
    return m_pCurrentIndexTable ? m_pCurrentIndexTable->GetIndex(position) : 0xFFFFFFFFu;
}

void C3DObject::SetVertex(u32, f32, f32, f32, u32, f32, f32, f32, f32, f32, u32) {}
void C3DObject::SetVertexPosition(u32, f32, f32, f32) {}
void C3DObject::SetVertexUV0(u32, f32, f32) {}
void C3DObject::SetVertexUV1(u32, f32, f32) {}
void C3DObject::SetVertexNormal(u32, f32, f32, f32) {}
void C3DObject::SetVertexDiffuse(u32, u32) {}
void C3DObject::SetVertexSpecular(u32, u32) {}
void C3DObject::GetVertex(u32, f32*, u32*, f32*, f32*, u32*) {}

// This class stores no vertices, so each position, normal and UV getter writes zeros into out and
// returns out.
f32* C3DObject::GetVertexPosition(f32* out, u32) {
    std::fill(out, out + 3, 0.0f);
    return out;
}
f32* C3DObject::GetVertexUV0(f32* out, u32) {
    std::fill(out, out + 2, 0.0f);
    return out;
}
f32* C3DObject::GetVertexUV1(f32* out, u32) {
    std::fill(out, out + 2, 0.0f);
    return out;
}
f32* C3DObject::GetVertexNormal(f32* out, u32) {
    std::fill(out, out + 3, 0.0f);
    return out;
}
u32 C3DObject::GetVertexDiffuse(u32) { return 0; }
u32 C3DObject::GetVertexSpecular(u32) { return 0; }

void C3DObject::GetSubsetRecord(u32 i, S3DIndexRecord* out) {
    // Copies the fields one by one out of the current table; with no table the record is left
    // untouched.
    GetSubsetFields(i, &out->m_nFirstVertex, &out->m_nVertexCount, &out->m_nStartIndex,
                    &out->m_nIndexCount, &out->m_nPrimitiveCount, &out->m_nPrimitiveType,
                    &out->m_nCullMode, &out->m_nId);
}

void C3DObject::GetSubsetFields(u32 i, u32* firstVertex, u32* vertexCount, u32* startIndex,
                                u32* indexCount, u32* primitiveCount, u32* primitiveType,
                                u32* cullMode, u32* id) {
    if (!m_pCurrentIndexTable) return;
    // The last argument is passed null, so that field is not read back.
    m_pCurrentIndexTable->GetRecordFields(i, firstVertex, vertexCount, startIndex, indexCount,
                                          primitiveCount, primitiveType, cullMode, id, nullptr);
}

Result C3DObject::Unlock(u8) { return ERR_OK; }

// Calls SetPrimitiveType per subset, so a missing table makes this a no-op.
void C3DObject::SetPrimitiveTypeAll(PrimitiveType type) {
    for (u32 i = 0; i < m_nSubsetCount; ++i) SetPrimitiveType(i, type);
}

S3DIndexRecord* C3DObject::CurrentRecord(u32 i) {
    return m_pCurrentIndexTable ? m_pCurrentIndexTable->GetRecord(i) : nullptr;
}

void C3DObject::SetPrimitiveType(u32 i, PrimitiveType type) {
    if (S3DIndexRecord* r = CurrentRecord(i)) r->m_nPrimitiveType = type;
}

PrimitiveType C3DObject::GetPrimitiveType(u32 i) {
    const S3DIndexRecord* r = CurrentRecord(i);
    // With no table or record the default is a triangle strip here and CULL_NONE in GetCullMode.
    return r ? static_cast<PrimitiveType>(r->m_nPrimitiveType) : PRIMITIVE_TRIANGLE_STRIP;
}

void C3DObject::SetCullModeAll(CullMode cull) {
    for (u32 i = 0; i < m_nSubsetCount; ++i) SetCullMode(i, cull);
}

void C3DObject::SetCullMode(u32 i, CullMode cull) {
    if (S3DIndexRecord* r = CurrentRecord(i)) r->m_nCullMode = cull;
}

CullMode C3DObject::GetCullMode(u32 i) {
    const S3DIndexRecord* r = CurrentRecord(i);
    return r ? static_cast<CullMode>(r->m_nCullMode) : CULL_NONE;
}

void C3DObject::ComputeNormals() {}
void C3DObject::RebuildNormals() {}

void C3DObject::SetPointSize(f32 factor) {
    // Scales the context's sprite size range, not a size: with min 1, max 64 and factor 1 the
    // result is 63. Reset calls this with 1.
    m_fPointSize = (m_pContext->m_fPointSpriteMaxSize - m_pContext->m_fPointSpriteMinSize) * factor;
}

// The texture methods in this class all fail or return nothing; LoadMeshTexture and SaveToRaw call
// them regardless.
Result C3DObject::MakeTexture(u32, u32, u32, u32) { return ERR_FAIL; }
Result C3DObject::MakeTextureFromAddress(u32, u32, const void*, u32, u32, const char16_t*) {
    return ERR_FAIL;
}
Result C3DObject::MakeOneTextureFromAddress(u32, u32, const void*, u32, u32, u32,
                                            const char16_t*) {
    return ERR_FAIL;
}
Result C3DObject::LoadTextureFromPacker(u32, u32, PackerEntry*, u32) { return ERR_FAIL; }
Result C3DObject::LoadOneTextureFromPacker(u32, u32, PackerEntry*, u32, u32) { return ERR_FAIL; }
Result C3DObject::LoadTextureFromFile(u32, u32, const char16_t*, u32) { return ERR_FAIL; }
Result C3DObject::LoadOneTextureFromFile(u32, u32, const char16_t*, u32, u32) { return ERR_FAIL; }
Result C3DObject::SaveTextureToFile(u32) { return ERR_FAIL; }
C3DTexture* C3DObject::GetTexture(u32, u32) { return nullptr; }
Result C3DObject::ClearTextureAll(u32) { return ERR_OK; }
Result C3DObject::ClearTexture(u32, u32) { return ERR_OK; }

// --- Mesh loads and saves ---

template <class Read>
Result C3DObject::LoadMesh(Read read, StaticLookupFn staticLookup, PackerFindEntryFn packerLookup,
                           const char16_t* textureFolder, const char16_t* name) {
    // the name may sit in a record that texture lookups overwrite
    char16_t* kept = name ? StringDuplicate(name) : nullptr;
    // nothrow new lets an allocation failure become ERR_OUTOFMEMORY instead of an exception.
    C3DObjectRaw* raw = new (std::nothrow) C3DObjectRaw(m_pContext);
    if (!raw || (name && !kept)) {
        delete raw;
        MemFree(kept);
        m_pContext->m_nLastError = ERR_OUTOFMEMORY;
        return ERR_OUTOFMEMORY;
    }
    // read is one of the loaders' lambdas, which fills raw from the chosen source.
    Result r = read(raw);
    bool built = false;
    if (Succeeded(r)) r = FillFromRaw(raw, staticLookup, packerLookup, textureFolder, &built);
    // raw is released and deleted whether reading or filling succeeded or not.
    raw->Release();
    delete raw;
    // built is true once Create succeeded, so the name is taken even when a texture then failed;
    // otherwise the copy is freed and the old name kept.
    if (built && kept) {
        MemFree(m_pszName);
        m_pszName = kept;
    } else {
        MemFree(kept);
    }
    return r;
}

Result C3DObject::LoadFromAddress(const void* data, u32 size, const char16_t* name) {
    // From memory, textures are found through the context's static lookup.
    return LoadMesh([&](C3DObjectRaw* raw) { return raw->MakeFromAddress(data, size, name); },
                    m_pContext->m_pfnStaticLookup, nullptr, nullptr, name);
}

Result C3DObject::LoadFromAddressEx(const void* data, u32 size, const char16_t* name,
                                    PackerFindEntryFn packerLookup) {
    // Same read as LoadFromAddress, but textures come only from the caller's packer lookup.
    return LoadMesh([&](C3DObjectRaw* raw) { return raw->MakeFromAddress(data, size, name); },
                    nullptr, packerLookup, nullptr, name);
}

Result C3DObject::LoadFromPacker(PackerEntry* entry) {
    if (!entry) return ERR_FAIL;
    // Textures here use the context's packer search; the entry's name is passed on, and LoadMesh
    // copies it before any lookup can overwrite it.
    return LoadMesh([&](C3DObjectRaw* raw) { return raw->LoadFromPacker(entry); }, nullptr,
                    m_pContext->m_pfnPackerFindEntry, nullptr, entry->m_szName);
}

Result C3DObject::LoadFromPackerEx(PackerEntry* entry, StaticLookupFn staticLookup) {
    if (!entry) return ERR_FAIL;
    // Same read as LoadFromPacker, with textures found only through the caller's static lookup.
    return LoadMesh([&](C3DObjectRaw* raw) { return raw->LoadFromPacker(entry); }, staticLookup,
                    nullptr, nullptr, entry->m_szName);
}

Result C3DObject::LoadFromFile(const char16_t* path, const char16_t* textureFolder) {
    return LoadFromFileEx(path, textureFolder, nullptr, nullptr);
}

Result C3DObject::LoadFromFileEx(const char16_t* path, const char16_t* textureFolder,
                                 StaticLookupFn staticLookup, PackerFindEntryFn packerLookup) {
    if (!path) return ERR_FAIL;
    // ResourceName builds the stored name from path; which texture source wins is decided in
    // LoadMeshTexture.
    return LoadMesh([&](C3DObjectRaw* raw) { return raw->LoadFromFile(path); }, staticLookup,
                    packerLookup, textureFolder, ResourceName(m_pContext, path));
}

Result C3DObject::SaveToFile(const char16_t* path, u32 option) {
    // A save needs a current index table; SaveToRaw checks this again.
    if (!m_pCurrentIndexTable) return ERR_FAIL;
    C3DObjectRaw* raw = new (std::nothrow) C3DObjectRaw(m_pContext);
    if (!raw) {
        m_pContext->m_nLastError = ERR_OUTOFMEMORY;
        return ERR_OUTOFMEMORY;
    }
    Result r = SaveToRaw(raw, 0);
    if (Succeeded(r)) r = raw->SaveToFile(path, option);
    raw->Release();
    delete raw;
    return r;
}

// Unlike LoadMesh this keeps the object's name and ignores whether Create ran.
Result C3DObject::LoadFromRaw(C3DObjectRaw* raw, StaticLookupFn staticLookup,
                              PackerFindEntryFn packerLookup, const char16_t* textureFolder) {
    bool built = false;
    return FillFromRaw(raw, staticLookup, packerLookup, textureFolder, &built);
}

Result C3DObject::LoadMeshTexture(u32 subset, const char* narrowName, u32 creationFlags,
                                  u32 textureFlags, StaticLookupFn staticLookup,
                                  PackerFindEntryFn packerLookup, const char16_t* textureFolder) {
    WorldContext* ctx = m_pContext;
    // The narrow name is widened into a fixed buffer; the path buffer is twice as large so folder
    // plus name fit.
    char16_t name[MAX_PATH_UNITS];
    NarrowToWide(narrowName, name, MAX_PATH_UNITS);
    char16_t path[2 * MAX_PATH_UNITS];
    const char16_t* shown = name;
    const char16_t* line = nullptr;
    Result r;
    // Only one source is tried, in the order folder, static lookup, packer lookup.
    if (textureFolder) {
        FormatString(path, u"%s%s", textureFolder, name);
        shown = path;
        line = u"# C3DObject::LoadFromRaw LoadOneTextureFromFile failed! \"%s\"\n";
        r = LoadOneTextureFromFile(creationFlags, textureFlags, path, subset, 0);
    } else if (staticLookup) {
        line = u"# C3DObject::LoadFromRaw MakeOneTextureFromAddress failed! \"%s\"\n";
        StaticResource found{};
        r = staticLookup(name, &found);
        if (Succeeded(r)) {
            // The found block is also recorded in the context's memory resource before the texture
            // is made from it.
            ctx->m_MemoryResource.m_nSize = found.m_nSize;
            ctx->m_MemoryResource.m_pData = found.m_pData;
            r = MakeOneTextureFromAddress(creationFlags, textureFlags, found.m_pData,
                                          found.m_nSize, subset, 0, name);
        }
    } else if (packerLookup) {
        line = u"# C3DObject::LoadFromRaw LoadOneTextureFromPacker failed! \"%s\"\n";
        // The packer lookup writes its result into the context's shared main packer entry, which
        // the load then reads.
        r = packerLookup(name, &ctx->m_MainPacker);
        if (Succeeded(r))
            r = LoadOneTextureFromPacker(creationFlags, textureFlags, &ctx->m_MainPacker, subset, 0);
    } else {
        // With no source at all nothing is logged and the context error is left alone.
        return ERR_FAIL;
    }
    if (Succeeded(r)) return ERR_OK;
    // Every failure is logged, stored as text and reported as ERR_TEXTURE_MISSING, whatever code
    // the loader returned.
    LogWrite(ctx->m_szLogPath, 0, line, shown);
    FormatString(ctx->m_szLastError, u"Missing file: %s", shown);
    ctx->m_nLastError = ERR_TEXTURE_MISSING;
    return ERR_TEXTURE_MISSING;
}

Result C3DObject::FillFromRaw(C3DObjectRaw* raw, StaticLookupFn staticLookup,
                              PackerFindEntryFn packerLookup, const char16_t* textureFolder,
                              bool* built) {
    const RawMeshData* d = raw ? raw->m_pData : nullptr;
    // Create sizes subsets, slots and the index table from the raw counts; a null raw or null data
    // also fails here.
    if (!d || Failed(Create(d->m_nMeshCount, d->m_nVertexCount, d->m_nIndexCount))) return ERR_FAIL;
    *built = true;
    Lock();
    // Indices are written in order through SetIndex; a missing table makes each write a no-op.
    for (u32 k = 0; k < d->m_nIndexCount; ++k) SetIndex(k, d->m_pIndices[k]);
    for (std::size_t i = 0; i < d->m_nVertexCount; ++i) {
        const f32* p = d->m_pPositions + 3 * i;
        const f32* n = d->m_pNormals + 3 * i;
        SetVertex(static_cast<u32>(i), p[0], p[1], p[2], d->m_pDiffuse[i], d->m_pUVs[2 * i],
                  d->m_pUVs[2 * i + 1], n[0], n[1], n[2], d->m_pSpecular[i]);
    }
    Result result = ERR_OK;
    for (u32 i = 0; i < d->m_nMeshCount; ++i) {
        const S3DMeshRecord& r = d->m_pRecords[i];
        u32 cull = r.m_nCullMode;
        // Render flags override the record's cull mode, checked in the order none,
        // counterclockwise, clockwise; with RENDER_CULL_NONE and RENDER_CULL_CW both set the
        // subset gets CULL_NONE.
        if (m_nRenderFlags & RENDER_CULL_NONE)
            cull = CULL_NONE;
        else if (m_nRenderFlags & RENDER_CULL_CCW)
            cull = CULL_CCW;
        else if (m_nRenderFlags & RENDER_CULL_CW)
            cull = CULL_CW;
        SetSubsetRecord(i, r.m_nFirstVertex, r.m_nVertexCount, r.m_nStartIndex, r.m_nIndexCount,
                        r.m_nPrimitiveCount, static_cast<PrimitiveType>(r.m_nPrimitiveType),
                        static_cast<CullMode>(cull), static_cast<i32>(r.m_nId));
        // The link value is not part of SetSubsetRecord, so it is copied onto the record
        // separately.
        if (S3DIndexRecord* record = CurrentRecord(i)) record->m_nLink = r.m_nLink;
        // Create with a mesh count above zero made m_pMaterials, so this write has room for every
        // i.
        m_pMaterials[i] = d->m_pMaterials[i];

        const char* texture = d->m_pTextureNames[i];
        // An empty name or a render mode without texturing skips the texture but keeps the record
        // and material already set.
        if (!texture[0] || !(m_nRenderFlags & (RENDER_TEXTURE | RENDER_MULTITEXTURE))) continue;
        u32 textureFlags = d->m_pTextureFlags[i];
        if (m_nRenderFlags & RENDER_TEXTURE_NAME_ONLY) textureFlags |= TEXTURE_NAME_ONLY;
        const Result t = LoadMeshTexture(i, texture, d->m_pTextureCreationFlags[i], textureFlags,
                                         staticLookup, packerLookup, textureFolder);
        // Keeps the last failing code, so one missing texture makes the whole load report it.
        if (t != ERR_OK) result = t;  // the other meshes still get theirs
    }
    Unlock(1);
    return result;
}

// The mirror of FillFromRaw: raw is sized from this object's counts and filled with indices,
// vertices, records, materials and stage-0 texture names.
Result C3DObject::SaveToRaw(C3DObjectRaw* raw, u32) {
    C3DObjectIndex* table = m_pCurrentIndexTable;
    if (!raw || !table) return ERR_FAIL;
    Lock();
    const u32 n = table->m_nIndexCount;
    // Unlock is still called on this early return, keeping the Lock paired.
    if (Failed(raw->Create(m_nSubsetCount, m_nVertexCount, n))) {
        Unlock(1);
        return ERR_FAIL;
    }
    RawMeshData* d = raw->m_pData;
    // The raw copy takes the table's index kind as its index width.
    d->m_nIndexWidth = table->m_nIndexKind;
    for (u32 k = 0; k < n; ++k) d->m_pIndices[k] = GetIndex(k);
    for (std::size_t i = 0; i < m_nVertexCount; ++i) {
        GetVertex(static_cast<u32>(i), d->m_pPositions + 3 * i, d->m_pDiffuse + i, d->m_pUVs + 2 * i,
                  d->m_pNormals + 3 * i, d->m_pSpecular + i);
    }
    for (u32 i = 0; i < m_nSubsetCount; ++i) {
        // Records are copied whole, including the link field that FillFromRaw copies separately.
        if (const S3DIndexRecord* record = table->GetRecord(i)) d->m_pRecords[i] = *record;
        // m_pMaterials is null when there are no subsets, in which case the loop does not run
        // anyway.
        if (m_pMaterials) d->m_pMaterials[i] = m_pMaterials[i];
        const C3DTexture* texture = GetTexture(i, 0);
        // A subset without a stage-0 texture leaves its name and flag slots as raw->Create set
        // them.
        if (!texture) continue;
        // The wide name is narrowed into a slot of RAW_NAME_SLOT units.
        WideToNarrow(texture->m_pszName, d->m_pTextureNames[i], RAW_NAME_SLOT);
        d->m_pTextureCreationFlags[i] = texture->m_nCreationFlags;
        d->m_pTextureFlags[i] = texture->m_nTextureFlags;
    }
    Unlock(1);
    return ERR_OK;
}
Result C3DObject::CreatePrimitive(u32, const void*) { return ERR_FAIL; }
Result C3DObject::CreateFromObjects(C3DObject**, u32, const char16_t*) { return ERR_FAIL; }
Result C3DObject::CreateNormalLines(C3DObject**, u32, f32, u32) { return ERR_FAIL; }
Result C3DObject::BuildTextureAtlas(const char16_t*, const char16_t*, const u32*, const u8*, u16,
                                    u16) {
    return ERR_FAIL;
}
Result C3DObject::RecordRenderStates() { return ERR_FAIL; }
void C3DObject::ApplyRenderStates() {}

// --- Bounds and picking ---

bool C3DObject::SubsetVertex(const S3DIndexRecord& record, u32 k, u32* vertex) {
    // Added in 64 bits so an index near 0xFFFFFFFF cannot wrap round into range: firstVertex 10
    // plus 0xFFFFFFFF is 4294967305, which fails the check below.
    const u64 v = static_cast<u64>(record.m_nFirstVertex) + GetIndex(record.m_nStartIndex + k);
    if (v >= m_nVertexCount) return false;
    *vertex = static_cast<u32>(v);
    return true;
}

template <class Visit>
void C3DObject::ForSubsetVertices(u32 subset, Visit visit) {
    const S3DIndexRecord* record =
        m_pCurrentIndexTable ? m_pCurrentIndexTable->DrawnRecord(subset) : nullptr;
    if (!record) return;
    for (u32 k = 0; k < record->m_nIndexCount; ++k) {
        u32 vertex = 0;
        if (SubsetVertex(*record, k, &vertex)) visit(vertex);
    }
}

template <int axes>
void C3DObject::VertexBounds(bool wholeMesh, u32 subset, f32* (C3DObject::*read)(f32*, u32),
                             u8 transformed, f32* min, f32* max) {
    // Reads are bracketed by Lock and Unlock(0), the flag that differs from the loaders'
    // Unlock(1).
    Lock();
    Bounds<axes> box;
    const AddToBounds<axes> add{this, read, &box};
    if (wholeMesh) {
        // The whole-mesh walk reads every vertex directly and ignores the index table.
        for (u32 i = 0; i < m_nVertexCount; ++i) add(i);
    } else {
        ForSubsetVertices(subset, add);
    }
    // Only positions go through a matrix; UV bounds are never transformed.
    if constexpr (axes == 3) {
        if (transformed) TransformBox(m_pContext->m_pMath, m_pMatrix, &box);
    }
    box.Out(min, max);
    Unlock(0);
}

void C3DObject::GetBoundingBox(f32* min, f32* max, u8 transformed) {
    VertexBounds<3>(true, 0, &C3DObject::GetVertexPosition, transformed, min, max);
}

void C3DObject::GetSubsetBoundingBox(u32 subset, f32* min, f32* max, u8 transformed) {
    VertexBounds<3>(false, subset, &C3DObject::GetVertexPosition, transformed, min, max);
}

void C3DObject::GetUVBounds(f32* min, f32* max) {
    VertexBounds<2>(true, 0, &C3DObject::GetVertexUV0, 0, min, max);
}

void C3DObject::GetSubsetUVBounds(u32 subset, f32* min, f32* max) {
    VertexBounds<2>(false, subset, &C3DObject::GetVertexUV0, 0, min, max);
}

void C3DObject::GetUV1Bounds(f32* min, f32* max) {
    VertexBounds<2>(true, 0, &C3DObject::GetVertexUV1, 0, min, max);
}

void C3DObject::GetSubsetUV1Bounds(u32 subset, f32* min, f32* max) {
    VertexBounds<2>(false, subset, &C3DObject::GetVertexUV1, 0, min, max);
}

f32 C3DObject::IntersectRay(const f32* from, const f32* to, i32* triangle) {
    CMath* math = m_pContext->m_pMath;
    Lock();
    // The ray starts at to and runs in the direction from from to to, normalized.
    const CVector3 origin(to[0], to[1], to[2]);
    const CVector3 delta(to[0] - from[0], to[1] - from[1], to[2] - from[2]);
    CVector3 direction;
    math->Vec3Normalize(&direction, &delta);

    // Each corner is read from the vertex and moved by the object's matrix, so hits are tested in
    // the same space as the ray.
    auto corner = [&](u32 vertex) {
        f32 p[3];
        GetVertexPosition(p, vertex);
        CVector3 moved;
        math->Vec3TransformXYZ(&moved, p[0], p[1], p[2], m_pMatrix);
        return moved;
    };
    auto test = [&](u32 a, u32 b, u32 c) {
        const CVector3 p0 = corner(a), p1 = corner(b), p2 = corner(c);
        return math->RayTriangleIntersect(&origin, &direction, &p0, &p1, &p2, nullptr, nullptr);
    };

    f32 result = 0.0f;
    // triangle holds three vertex numbers of the last hit, with -1 in the first marking none
    // cached; a cached triangle is tried before the full scan.
    if (triangle && triangle[0] != -1) {
        // The object may have been rebuilt since the cache was filled.
        bool valid = true;
        // All three vertex numbers must lie from 0 up to below the vertex count; if any fails, the
        // cached triangle is not tested.
        for (int k = 0; k < 3; ++k) {
            if (triangle[k] < 0 || static_cast<u32>(triangle[k]) >= m_nVertexCount) valid = false;
        }
        if (valid) {
            result = test(static_cast<u32>(triangle[0]), static_cast<u32>(triangle[1]),
                          static_cast<u32>(triangle[2]));
            // A negative result counts as a hit and is returned at once.
            if (result < 0.0f) {
                Unlock(0);
                return result;
            }
        }
        // A cached triangle that missed or was out of range is dropped before the scan.
        triangle[0] = -1;
    }

    for (u32 s = 0; s < m_nSubsetCount; ++s) {
        const S3DIndexRecord* record =
            m_pCurrentIndexTable ? m_pCurrentIndexTable->DrawnRecord(s) : nullptr;
        // Only triangle lists are tested; other primitive types are skipped.
        if (!record || record->m_nPrimitiveType != PRIMITIVE_TRIANGLE_LIST) continue;
        // k + 2 < count keeps only whole triangles: with 7 indices, k is 0 and 3 and the last
        // index is left out.
        for (u32 k = 0; k + 2 < record->m_nIndexCount; k += 3) {
            u32 v[3];
            // A triangle with any index pointing outside the vertices is skipped, not tested.
            if (!SubsetVertex(*record, k, &v[0]) || !SubsetVertex(*record, k + 1, &v[1]) ||
                !SubsetVertex(*record, k + 2, &v[2])) {
                continue;
            }
            result = test(v[0], v[1], v[2]);
            if (result < 0.0f) {
                // The hit's vertices fill the cache for the next call.
                if (triangle) {
                    for (int n = 0; n < 3; ++n) triangle[n] = static_cast<i32>(v[n]);
                }
                Unlock(0);
                return result;
            }
        }
    }
    // With no hit the value of the last test is returned, or 0 when no triangle was tested.
    Unlock(0);
    return result;
}

Result C3DObject::RestoreDeviceObjects(u32) { return ERR_OK; }

Result C3DObject::InvalidateDeviceObjects(u32) { return ERR_OK; }

// --- Index-table fillers ---

u32 C3DObject::FillIndicesSequential() {
    return m_pCurrentIndexTable ? m_pCurrentIndexTable->FillSequential() : 0;
}

u32 C3DObject::FillIndexRange(u32 start, u32 n) {
    // Without a table it still returns start + n.
    return m_pCurrentIndexTable ? m_pCurrentIndexTable->FillRange(start, n) : start + n;
}

void C3DObject::SetSubsetRecord(u32 i, u32 firstVertex, u32 vertexCount, u32 startIndex,
                                u32 indexCount, u32 primitiveCount, PrimitiveType type,
                                CullMode cull, i32 id) {
    // With no current table the record is not written.
    if (!m_pCurrentIndexTable) return;
    m_pCurrentIndexTable->SetRecord(i, firstVertex, vertexCount, startIndex, indexCount,
                                    primitiveCount, type, cull, id);
}
