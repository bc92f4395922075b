#pragma once
// A mesh in the engine's neutral form: counts, per-vertex arrays, an index
// array, per-mesh records, materials, names, texture words and modifiers. The
// model readers fill it, C3DObject::LoadFromRaw turns it into an object, and
// its builder and ".3dx" writer make models for the data tools.
#include "Vask3D/3DObject.h"
#include "Vask3D/3DObjectIndex.h"
#include "Vask3D/3DObjectModifier.h"
#include "VaskUtils/Stream.h"

// A mesh record has the subset record's nine words.
using S3DMeshRecord = S3DIndexRecord;

// Bytes of a name slot; names hold at most 259 characters.
constexpr u32 RAW_NAME_SLOT = 260;

// Presence flags of the ".3dx" format.
constexpr u32 MODEL_POSITION = 0x00010000;
constexpr u32 MODEL_NORMAL = 0x00020000;
constexpr u32 MODEL_DIFFUSE = 0x00040000;
constexpr u32 MODEL_SPECULAR = 0x00080000;
constexpr u32 MODEL_UV = 0x00100000;
constexpr u32 MODEL_VERTEX_ALL = 0x001F0000;
constexpr u32 MODEL_MATERIAL = 0x00400000;
constexpr u32 MODEL_EXTRAS = 0x00800000;
constexpr u32 MODEL_MESH_NAME = 0x01000000;
constexpr u32 MODEL_MODIFIERS = 0x02000000;
constexpr u32 MODEL_TEXTURE_NAME = 0x04000000;
constexpr u32 MODEL_TEXTURE_CREATION_FLAGS = 0x08000000;
constexpr u32 MODEL_TEXTURE_FLAGS = 0x10000000;
// Everything the format can hold.
constexpr u32 MODEL_ALL = 0x1FDF0000;

struct RawMeshData {
    u32 m_nIndexCount;
    u32 m_nVertexCount;
    u32 m_nMeshCount;
    f32 m_matMatrix[16];  // identity
    u32 m_nIndexWidth;    // 1: 16-bit indices in a ".3dx" file
    u32* m_pIndices;      // relative to the mesh's base vertex
    f32* m_pPositions;    // 3 per vertex
    u32* m_pDiffuse;
    u32* m_pSpecular;
    f32* m_pUVs;      // 2 per vertex
    f32* m_pNormals;  // 3 per vertex
    S3DMeshRecord* m_pRecords;
    S3DMaterial* m_pMaterials;
    u32* m_pExtras;  // 3 per mesh
    char (*m_pMeshNames)[RAW_NAME_SLOT];
    char (*m_pTextureNames)[RAW_NAME_SLOT];
    u32* m_pTextureCreationFlags;
    u32* m_pTextureFlags;
    C3DObjectModifier** m_ppModifiers;  // MODIFIER_TYPE_COUNT per mesh, or null
    // Room of the per-vertex arrays, which the builder grows geometrically.
    u32 m_nVertexCapacity;
};

class C3DObjectRaw : public CRootObject {
public:
    explicit C3DObjectRaw(WorldContext* context);
    // Frees what Release did not.
    ~C3DObjectRaw() override;
    C3DObjectRaw(const C3DObjectRaw&) = delete;
    C3DObjectRaw& operator=(const C3DObjectRaw&) = delete;

    // Zero-filled arrays for the counts; materials at their defaults, links -1.
    virtual Result Create(u32 meshCount, u32 vertexCount, u32 indexCount);
    // Frees the arrays and the modifiers; empty afterwards.
    virtual Result Release();
    // A ".3dx" image in memory; other names fail.
    virtual Result MakeFromAddress(const void* data, u32 size, const char16_t* name);
    // The entry found last on the record; its name must end in ".3dx".
    virtual Result LoadFromPacker(PackerEntry* entry);
    // ".3dx" files; other extensions fail.
    virtual Result LoadFromFile(const char16_t* path);
    // ".3dx": the model as kind 32 with the given presence flags. Other
    // extensions fail and leave any file of that name as it was.
    virtual Result SaveToFile(const char16_t* path, u32 flags);
    // Appends mesh i of the source, its vertices taken through its indices.
    virtual Result CopyMesh(u32 mesh, C3DObjectRaw* source);
    // Appends count meshes of one primitive type and cull mode.
    virtual Result AddMeshes(u32 count, u32 primitiveType, u32 cullMode, u32 extra0, u32 extra1,
                             u32 extra2, const char* name);
    // Appends a vertex (and one index) to a mesh. Vertices stay in mesh
    // order: a mesh after which another mesh already has vertices fails.
    virtual Result AddVertex(u32 mesh, f32 x, f32 y, f32 z, u32 diffuse, f32 u, f32 v, f32 nx,
                             f32 ny, f32 nz, u32 specular);
    // Longer names are cut to 259 characters.
    virtual Result SetMeshTexture(u32 mesh, const char* name, u32 creationFlags, u32 textureFlags);
    // Records and sequential indices for the meshes the builder made.
    virtual Result BuildIndices();
    virtual void GetBoundingBox(f32* min, f32* max);
    virtual void GetMeshBoundingBox(u32 mesh, f32* min, f32* max);

    // The ".3dx" reader and writer.
    Result ReadStream(CStream* stream);
    Result WriteStream(CStream* stream, u32 flags);

    // The modifier of a type for a mesh (null when none); SetModifier makes
    // the table when needed and takes ownership, destroying one it replaces.
    C3DObjectModifier* GetModifier(u32 mesh, u32 type) const;
    Result SetModifier(u32 mesh, u32 type, C3DObjectModifier* modifier);

    WorldContext* m_pContext;
    RawMeshData* m_pData = nullptr;

private:
    Result ReadKind2(CStream* stream);
    Result ReadKind4(CStream* stream, u32 flags);
    Result ReadKind8To32(CStream* stream, u32 kind, u32 flags);
    Result ReadModifiers(CStream* stream);
    // Every record inside the arrays the header sized, every index inside
    // the vertices.
    Result CheckMeshes();
    Result ReadVertices(CStream* stream, u32 flags, u32 first, u32 count);
    Result GrowMeshes(u32 count);
    Result GrowVertices(u32 count);
    Result OutOfMemory();
    // Reads a ".3dx" stream, then closes and deletes it.
    Result ReadOwnedStream(CStream* stream);
};

// True when the path or name ends in ".3dx" (any case).
bool IsModelName(const char16_t* name);
