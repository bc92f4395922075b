#pragma once
// The renderer-independent 3D object: a mesh cut into subsets, each with four
// texture stages and a material, an ARGB colour, kind and render flags and an
// index table. The renderers' object classes hold the vertices and draw; the
// engine creates, registers and owns every object.
//
// Vectors in the interface are plain float arrays: three floats for positions
// and normals, two for texture coordinates.
#include "Vask3D/3DElement.h"
#include "Vask3D/3DEngine.h"
#include "VaskUtils/Packer.h"

class C3DObjectIndex;
class C3DObjectRaw;
class C3DTexture;

// One material per subset, laid out as Direct3D's material (68 bytes).
struct S3DMaterial {
    f32 m_vDiffuse[4];  // r, g, b, a
    f32 m_vAmbient[4];
    f32 m_vSpecular[4];
    f32 m_vEmissive[4];
    f32 m_fPower;
};
static_assert(sizeof(S3DMaterial) == 68);

struct S3DIndexRecord;

// Texture stages per subset in m_ppTextures.
constexpr u32 OBJECT_TEXTURE_STAGES = 4;

// The subset argument of the texture operations that means every subset.
constexpr u32 ALL_SUBSETS = 0xFFFFFFFFu;

class C3DObject : public C3DDrawable {
public:
    // Zero matrix and no matrix pointer: the object is usable once Reset ran
    // (the engine's registration runs it).
    explicit C3DObject(WorldContext* context);
    // Frees the texture slots, materials and name without dropping texture
    // references (Release does that); index tables are the engine's.
    ~C3DObject() override;

    // Point size 1, own identity matrix; RENDER_TINT makes the object dynamic.
    Result Reset() override;
    // Destroys the own index table through the engine, clears every texture
    // slot, frees slots and materials, and forgets the vertex count (the
    // renderer frees the vertices); the object can be filled again.
    Result Release() override;

    // Drawing: the renderers draw; the base draws nothing.
    void Render() override;
    void RenderEx(u32 subset) override;
    // Texture slots: implemented by the object implementation.
    void SetTextureAll(C3DTexture* texture, u32 stage) override;
    void SetTexture(C3DTexture* texture, u32 subset, u32 stage) override;
    // Replaces the top byte of m_nColor.
    void SetAlpha(u8 alpha) override;
    void SetColor(u32 argb) override;
    // The engine camera's perspective; renderers push their own state.
    virtual void BeginTransform();
    virtual void RenderAllSubsets();
    virtual void RenderSubset(u32 subset);
    virtual void RenderSubsetTextured(u32 subset);
    virtual void DrawSubset(u32 subset);
    virtual void DrawPrimitives(u32 record, u32 startIndex, u32 primitiveCount, PrimitiveType type,
                                CullMode cull);
    virtual void EndRender(u32 arg);

    // The own table's indices and width in bytes (0 and null without storage).
    virtual void* GetIndices(u8* indexSizeOut);
    // Base: no vertices (stride 0, null).
    virtual void* GetVertices(u8* strideOut);
    // Subsets, materials and a new index table from the engine; the texture
    // references of an earlier build are given back first.
    virtual Result Create(u32 subsetCount, u32 vertexCount, u32 indexCount);
    // Index access goes to the current table; renderers add vertex access.
    virtual Result Lock();
    virtual void SetIndex(u32 position, u32 value);
    virtual u32 GetIndex(u32 position);

    // Vertex access: the renderers store vertices; the base stores nothing
    // and reads zeros.
    virtual void SetVertex(u32 i, f32 x, f32 y, f32 z, u32 diffuse, f32 u, f32 v, f32 nx, f32 ny,
                           f32 nz, u32 specular);
    virtual void SetVertexPosition(u32 i, f32 x, f32 y, f32 z);
    virtual void SetVertexUV0(u32 i, f32 u, f32 v);
    virtual void SetVertexUV1(u32 i, f32 u, f32 v);
    virtual void SetVertexNormal(u32 i, f32 x, f32 y, f32 z);
    virtual void SetVertexDiffuse(u32 i, u32 argb);
    virtual void SetVertexSpecular(u32 i, u32 argb);
    // Each out may be null.
    virtual void GetVertex(u32 i, f32* position, u32* diffuse, f32* uv, f32* normal,
                           u32* specular);
    virtual f32* GetVertexPosition(f32* out, u32 i);
    virtual f32* GetVertexUV0(f32* out, u32 i);
    virtual f32* GetVertexUV1(f32* out, u32 i);
    virtual f32* GetVertexNormal(f32* out, u32 i);
    virtual u32 GetVertexDiffuse(u32 i);
    virtual u32 GetVertexSpecular(u32 i);

    // Record i of the current table; the link of out is not written.
    virtual void GetSubsetRecord(u32 i, S3DIndexRecord* out);
    virtual void GetSubsetFields(u32 i, u32* firstVertex, u32* vertexCount, u32* startIndex,
                                 u32* indexCount, u32* primitiveCount, u32* primitiveType,
                                 u32* cullMode, u32* id);
    // recordStates: the renderer records its render states again.
    virtual Result Unlock(u8 recordStates);
    virtual void SetPrimitiveTypeAll(PrimitiveType type);
    virtual void SetPrimitiveType(u32 i, PrimitiveType type);
    virtual PrimitiveType GetPrimitiveType(u32 i);
    virtual void SetCullModeAll(CullMode cull);
    virtual void SetCullMode(u32 i, CullMode cull);
    virtual CullMode GetCullMode(u32 i);
    virtual void ComputeNormals();
    virtual void RebuildNormals();
    // m_fPointSize = (max - min) of the world's point-sprite sizes x factor.
    virtual void SetPointSize(f32 factor);

    // Texture sources and slots: the object implementation; the base fails,
    // has no textures and has nothing to clear.
    virtual Result MakeTexture(u32 creationFlags, u32 textureFlags, u32 subset, u32 stage);
    virtual Result MakeTextureFromAddress(u32 creationFlags, u32 textureFlags, const void* data,
                                          u32 size, u32 stage, const char16_t* name);
    virtual Result MakeOneTextureFromAddress(u32 creationFlags, u32 textureFlags, const void* data,
                                             u32 size, u32 subset, u32 stage,
                                             const char16_t* name);
    virtual Result LoadTextureFromPacker(u32 creationFlags, u32 textureFlags, PackerEntry* entry,
                                         u32 stage);
    virtual Result LoadOneTextureFromPacker(u32 creationFlags, u32 textureFlags,
                                            PackerEntry* entry, u32 subset, u32 stage);
    virtual Result LoadTextureFromFile(u32 creationFlags, u32 textureFlags, const char16_t* path,
                                       u32 stage);
    virtual Result LoadOneTextureFromFile(u32 creationFlags, u32 textureFlags,
                                          const char16_t* path, u32 subset, u32 stage);
    virtual Result SaveTextureToFile(u32 arg);
    virtual C3DTexture* GetTexture(u32 subset, u32 stage);
    virtual Result ClearTextureAll(u32 stage);
    virtual Result ClearTexture(u32 subset, u32 stage);

    // Mesh loads and saves through a raw mesh (".3dx" models). A load builds
    // the whole object even when a mesh texture is missing: the result is
    // then ERR_TEXTURE_MISSING with "Missing file: NAME" in the context.
    virtual Result LoadFromAddress(const void* data, u32 size, const char16_t* name);
    virtual Result LoadFromAddressEx(const void* data, u32 size, const char16_t* name,
                                     PackerFindEntryFn packerLookup);
    virtual Result LoadFromPacker(PackerEntry* entry);
    virtual Result LoadFromPackerEx(PackerEntry* entry, StaticLookupFn staticLookup);
    virtual Result LoadFromFile(const char16_t* path, const char16_t* textureFolder);
    virtual Result LoadFromFileEx(const char16_t* path, const char16_t* textureFolder,
                                  StaticLookupFn staticLookup, PackerFindEntryFn packerLookup);
    virtual Result SaveToFile(const char16_t* path, u32 option);
    virtual Result LoadFromRaw(C3DObjectRaw* raw, StaticLookupFn staticLookup,
                               PackerFindEntryFn packerLookup, const char16_t* textureFolder);
    virtual Result SaveToRaw(C3DObjectRaw* raw, u32 unused);
    // Generators, merges and render-state blocks: later layers; the base fails.
    virtual Result CreatePrimitive(u32 type, const void* parameters);
    virtual Result CreateFromObjects(C3DObject** objects, u32 count,
                                     const char16_t* texturePrefix);
    virtual Result CreateNormalLines(C3DObject** objects, u32 count, f32 length, u32 colour);
    virtual Result BuildTextureAtlas(const char16_t* folder, const char16_t* nameFormat,
                                     const u32* exclude, const u8* include, u16 maxWidth,
                                     u16 maxHeight);
    virtual Result RecordRenderStates();
    virtual void ApplyRenderStates();

    // Bounds over every vertex, or over the vertices a subset's record names.
    // Without vertices min is FLT_MAX and max FLT_MIN on every axis. With
    // transformed, the box's eight corners go through the matrix in use and
    // the result is their per-axis min and max.
    virtual void GetBoundingBox(f32* min, f32* max, u8 transformed);
    virtual void GetSubsetBoundingBox(u32 subset, f32* min, f32* max, u8 transformed);
    virtual void GetUVBounds(f32* min, f32* max);
    virtual void GetSubsetUVBounds(u32 subset, f32* min, f32* max);
    virtual void GetUV1Bounds(f32* min, f32* max);
    virtual void GetSubsetUV1Bounds(u32 subset, f32* min, f32* max);
    // Picks the triangle-list subsets with a ray through the points from and
    // to, transformed by the matrix in use. The ray starts at `to` and points
    // away from `from`, so a hit between the two comes back negative: any
    // value below 0 is a hit (the first one found in subset order, not the
    // nearest). triangle (may be null) caches the vertex numbers of the last
    // hit and is tried first; -1 in triangle[0] means empty. Otherwise the
    // last value computed, 0 when nothing was tested.
    virtual f32 IntersectRay(const f32* from, const f32* to, i32* triangle);
    // Device reset and loss, passed on by the engine's display passes.
    virtual Result RestoreDeviceObjects(u32 reason);
    virtual Result InvalidateDeviceObjects(u32 reason);

    // Index-table fillers for the toolbox and the game (current table).
    u32 FillIndicesSequential();
    u32 FillIndexRange(u32 start, u32 n);
    // id -1 means i.
    void SetSubsetRecord(u32 i, u32 firstVertex, u32 vertexCount, u32 startIndex, u32 indexCount,
                         u32 primitiveCount, PrimitiveType type, CullMode cull, i32 id);

    u32 m_nColor = 0xFFFFFFFFu;
    u32 m_nVertexCount = 0;
    u32 m_nSubsetCount = 0;
    char16_t* m_pszName = nullptr;  // owned
    u32 m_nKindFlags = 0;
    u32 m_nRenderFlags = 0;
    C3DObjectIndex* m_pIndexTable = nullptr;         // created through the engine
    C3DObjectIndex* m_pCurrentIndexTable = nullptr;  // used by drawing and subset operations
    C3DTexture** m_ppTextures = nullptr;             // owned, subset x 4 + stage
    S3DMaterial* m_pMaterials = nullptr;             // owned, 1 per subset
    f32 m_fPointSize = 0.0f;
    // The slots and the material of a one-subset object (m_ppTextures and
    // m_pMaterials point here), so that drawing it does not reach into blocks
    // of their own.
    C3DTexture* m_aOneSubsetTextures[OBJECT_TEXTURE_STAGES] = {};
    S3DMaterial m_OneSubsetMaterial{};

    // The mesh vertex that index position k of a record names (first vertex
    // + the index value), when it is below m_nVertexCount.
    bool SubsetVertex(const S3DIndexRecord& record, u32 k, u32* vertex);

private:
    // Frees the texture slots and the materials (null afterwards).
    void FreeSubsetArrays();
    // LoadFromRaw; built tells whether the object was made (its name is
    // then kept by the load operations).
    Result FillFromRaw(C3DObjectRaw* raw, StaticLookupFn staticLookup,
                       PackerFindEntryFn packerLookup, const char16_t* textureFolder,
                       bool* built);
    // A temporary raw mesh filled by `read`, then FillFromRaw; keeps `name`
    // when the object was built.
    template <class Read>
    Result LoadMesh(Read read, StaticLookupFn staticLookup, PackerFindEntryFn packerLookup,
                    const char16_t* textureFolder, const char16_t* name);
    // Stage 0 of a subset from the first source given; the failure text and
    // result when it cannot be loaded.
    Result LoadMeshTexture(u32 subset, const char* narrowName, u32 creationFlags,
                           u32 textureFlags, StaticLookupFn staticLookup,
                           PackerFindEntryFn packerLookup, const char16_t* textureFolder);
    // Record i of the current table; null without one or out of range.
    S3DIndexRecord* CurrentRecord(u32 i);
    void DropTextures();
    template <class Visit>
    void ForSubsetVertices(u32 subset, Visit visit);
    // Per-axis bounds of what `read` gives for every vertex, or for those of
    // one subset's record; positions (three axes) may be transformed.
    template <int axes>
    void VertexBounds(bool wholeMesh, u32 subset, f32* (C3DObject::*read)(f32*, u32),
                      u8 transformed, f32* min, f32* max);
};
