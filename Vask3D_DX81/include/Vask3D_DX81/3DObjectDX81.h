#pragma once
// The Direct3D 3D objects: vertex records in the layouts the device reads,
// one system-memory vertex buffer per object, a state block recorded from
// the render flags, and subsets drawn through the index table and textures.
#include <array>

#include "Vask3D/3DObjectIndex.h"
#include "Vask3D/3DObjectPrivate.h"
#include "Vask3D_DX81/WrittenSpanDX81.h"
#include "platform/D3D8.h"

// Byte offsets of a kind's fields in its vertex record; -1 where it has none.
struct VertexLayoutDX81 {
    u32 m_nKindId;
    u32 m_nFVF;
    u8 m_nStride;
    i8 m_nNormal;
    i8 m_nDiffuse;
    i8 m_nSpecular;
    i8 m_nUV0;
    i8 m_nUV1;
};

inline constexpr VertexLayoutDX81 kLayoutNormalDX81 = {1, 0x1D2, 40, 12, 24, 28, 32, -1};
inline constexpr VertexLayoutDX81 kLayoutMultiTexturesDX81 = {2, 0x2D2, 48, 12, 24, 28, 32, 40};
inline constexpr VertexLayoutDX81 kLayoutPointSpriteDX81 = {3, 0x42, 16, -1, 12, -1, -1, -1};
inline constexpr VertexLayoutDX81 kLayoutScreenDX81 = {4, 0x142, 24, -1, 12, -1, 16, -1};

class C3DObjectDX81 : public C3DObjectPrivate {
public:
    C3DObjectDX81(WorldContext* context, const VertexLayoutDX81& layout);
    ~C3DObjectDX81() override;

    Result Reset() override;
    Result Release() override;
    void Render() override;
    void RenderEx(u32 subset) override;
    void BeginTransform() override;
    void RenderAllSubsets() override;
    // Leaves the cull mode as the previous draw set it.
    void RenderSubset(u32 subset) override;
    void RenderSubsetTextured(u32 subset) override;
    void DrawSubset(u32 subset) override;
    // Draws the record named by its first argument through the index table,
    // as the OpenGL renderer does; type -1 is a point list, cull -1 counter-clockwise.
    void DrawPrimitives(u32 record, u32 startIndex, u32 primitiveCount, PrimitiveType type,
                        CullMode cull) override;
    void EndRender(u32) override {}
    Result Create(u32 subsetCount, u32 vertexCount, u32 indexCount) override;
    // Locks nest: the buffer is locked by the outermost Lock and unlocked,
    // with every vertex written inside, by the matching Unlock.
    Result Lock() override;
    Result Unlock(u8 recordStates) override;
    // A new block whenever what it records from (the flags, the colour, the
    // context's lights, fog and lighting switches) changed since the last one.
    Result RecordRenderStates() override;
    void ApplyRenderStates() override;
    Result RestoreDeviceObjects(u32 reason) override;
    Result InvalidateDeviceObjects(u32 reason) override;

    // The vertex memory (system memory, valid while the object lives).
    void* GetVertices(u8* strideOut) override;
    void SetVertex(u32 i, f32 x, f32 y, f32 z, u32 diffuse, f32 u, f32 v, f32 nx, f32 ny, f32 nz,
                   u32 specular) override;
    void SetVertexPosition(u32 i, f32 x, f32 y, f32 z) override;
    void SetVertexUV0(u32 i, f32 u, f32 v) override;
    void SetVertexUV1(u32 i, f32 u, f32 v) override;
    void SetVertexNormal(u32 i, f32 x, f32 y, f32 z) override;
    void SetVertexDiffuse(u32 i, u32 argb) override;
    void SetVertexSpecular(u32 i, u32 argb) override;
    void GetVertex(u32 i, f32* position, u32* diffuse, f32* uv, f32* normal, u32* specular) override;
    f32* GetVertexPosition(f32* out, u32 i) override;
    f32* GetVertexUV0(f32* out, u32 i) override;
    f32* GetVertexUV1(f32* out, u32 i) override;
    f32* GetVertexNormal(f32* out, u32 i) override;
    u32 GetVertexDiffuse(u32 i) override;
    u32 GetVertexSpecular(u32 i) override;

    IDirect3DVertexBuffer8* m_pVertexBuffer = nullptr;
    u32 m_nStride = 0;
    u32 m_nFVF = 0;
    u32 m_nKindId = 0;
    u32 m_nUsage = 0;
    u8* m_pLockedVertices = nullptr;
    u32 m_nLocks = 0;  // Locks not yet unlocked
    // The vertices written since the outermost Lock: only they go to the device.
    WrittenSpanDX81 m_Written;
    u32 m_hStateBlock = 0;

protected:
    const VertexLayoutDX81& m_Layout;

private:
    IDirect3DDevice8* Device() const;
    // Vertex i's record while locked; null otherwise or past the vertices.
    u8* At(u32 i) const;
    u8* Field(u32 i, i8 offset) const;
    // At and Field, for a write: vertex i is counted among those written.
    u8* WrittenAt(u32 i);
    u8* WrittenField(u32 i, i8 offset);
    // Unlocks the buffer, whatever Locks are open, and forgets what was written.
    void EndLock();
    f32* ReadField(f32* out, u32 i, i8 offset, int count);
    void DeleteStateBlock();
    // What the state block is recorded from, as it is now.
    std::array<u32, 11> RecordedFrom() const;
    void SetDrawStates();
    void SetStream();
    void ApplySubsetTextures(u32 record, bool tint);
    void DrawRecord(const S3DIndexRecord& record);
    void RenderOne(u32 subset);

    // What m_hStateBlock was recorded from.
    std::array<u32, 11> m_aRecordedFrom{};
};

class C3DObjectNormalDX81 final : public C3DObjectDX81 {
public:
    explicit C3DObjectNormalDX81(WorldContext* context) : C3DObjectDX81(context, kLayoutNormalDX81) {}
};

class C3DObjectMultiTexturesDX81 final : public C3DObjectDX81 {
public:
    explicit C3DObjectMultiTexturesDX81(WorldContext* context)
        : C3DObjectDX81(context, kLayoutMultiTexturesDX81) {}
};

class C3DObjectPointSpriteDX81 final : public C3DObjectDX81 {
public:
    explicit C3DObjectPointSpriteDX81(WorldContext* context) : C3DObjectDX81(context, kLayoutPointSpriteDX81) {}
};

class C3DObjectScreenDX81 final : public C3DObjectDX81 {
public:
    explicit C3DObjectScreenDX81(WorldContext* context) : C3DObjectDX81(context, kLayoutScreenDX81) {}
};
