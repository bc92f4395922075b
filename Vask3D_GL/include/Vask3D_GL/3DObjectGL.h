#pragma once
// The OpenGL 3D objects: vertex records laid out for OpenGL's client arrays,
// per-record display lists compiled at Unlock, immediate drawing, and the
// object's render flags turned into OpenGL state. The four kinds differ only
// in their record layout.
#include "Vask3D/3DObjectIndex.h"
#include "Vask3D/3DObjectPrivate.h"

class C3DObjectIndexGL;

// Byte offsets of a kind's fields in its vertex record; -1 where it has none.
struct VertexLayoutGL {
    u8 m_nStride;
    i8 m_nNormal;
    i8 m_nColor;  // stored ABGR: red first in memory
    i8 m_nSpecular;
    i8 m_nUV0;  // v stored as 1 - v
    i8 m_nUV1;
};

inline constexpr VertexLayoutGL kLayoutScreenGL = {24, -1, 12, -1, 16, -1};
inline constexpr VertexLayoutGL kLayoutPointSpriteGL = {16, -1, 12, -1, -1, -1};
inline constexpr VertexLayoutGL kLayoutMultiTexturesGL = {48, 12, 24, 28, 32, 40};
inline constexpr VertexLayoutGL kLayoutNormalGL = {40, 12, 24, 28, 32, -1};

// ARGB and the stored ABGR, both ways.
constexpr u32 SwapRedBlue(u32 c) {
    return (c & 0xFF00FF00u) | ((c >> 16) & 0xFFu) | ((c & 0xFFu) << 16);
}

// The OpenGL states a set of render flags asks for (pure: no OpenGL call).
struct RenderStatesGL {
    bool m_bDepthTest;
    bool m_bDepthWrite;
    bool m_bWireframe;
};
RenderStatesGL DecideRenderStatesGL(u32 renderFlags, u8 depthSwitch, u8 worldWireframe);

// A record cull mode: culling on, the front face clockwise.
struct CullStateGL {
    bool m_bCull;
    bool m_bFrontCW;
};
CullStateGL DecideCullGL(u32 cullMode);

class C3DObjectGL : public C3DObjectPrivate {
public:
    C3DObjectGL(WorldContext* context, const VertexLayoutGL& layout);
    ~C3DObjectGL() override;

    Result Release() override;
    void Render() override;
    void RenderEx(u32 subset) override;
    void BeginTransform() override;
    void RenderAllSubsets() override;
    void RenderSubset(u32 subset) override;
    void RenderSubsetTextured(u32 subset) override;
    void DrawSubset(u32 subset) override;
    // Draws the record named by its first argument; the others are not used.
    void DrawPrimitives(u32 record, u32 startIndex, u32 primitiveCount, PrimitiveType type,
                        CullMode cull) override;
    void EndRender(u32 arg) override;
    Result Create(u32 subsetCount, u32 vertexCount, u32 indexCount) override;
    // Checks every record against the indices and vertices (again only when
    // an index or record was written or the counts changed since), and
    // compiles one display list per drawable record (none for dynamic objects).
    Result Unlock(u8 recordStates) override;
    Result RecordRenderStates() override;
    void ApplyRenderStates() override;

    void* GetVertices(u8* strideOut) override;
    void SetVertex(u32 i, f32 x, f32 y, f32 z, u32 diffuse, f32 u, f32 v, f32 nx, f32 ny, f32 nz,
                   u32 specular) override;
    void SetVertexPosition(u32 i, f32 x, f32 y, f32 z) override;
    void SetVertexUV0(u32 i, f32 u, f32 v) override;
    void SetVertexUV1(u32 i, f32 u, f32 v) override;
    void SetVertexNormal(u32 i, f32 x, f32 y, f32 z) override;
    void SetVertexDiffuse(u32 i, u32 argb) override;
    void SetVertexSpecular(u32 i, u32 argb) override;
    void GetVertex(u32 i, f32* position, u32* diffuse, f32* uv, f32* normal,
                   u32* specular) override;
    f32* GetVertexPosition(f32* out, u32 i) override;
    f32* GetVertexUV0(f32* out, u32 i) override;
    f32* GetVertexUV1(f32* out, u32 i) override;
    f32* GetVertexNormal(f32* out, u32 i) override;
    u32 GetVertexDiffuse(u32 i) override;
    u32 GetVertexSpecular(u32 i) override;

    virtual void EndTransform();
    virtual void SetDefaultStates();
    virtual void DrawImmediate(const S3DIndexRecord* record);
    virtual void SetVertexArray(u32 baseVertex);
    virtual void SetTexCoordArray(u32 baseVertex);
    virtual void SetNormalArray(u32 baseVertex);
    virtual void SetColorArray(u32 baseVertex);
    virtual void Reserved112();
    virtual void Reserved115();

    u8* m_pVertices = nullptr;  // m_nVertexCount records of the kind's layout

protected:
    const VertexLayoutGL& m_Layout;

private:
    C3DObjectIndexGL* Table() const;
    // The record subset i draws when it passed Unlock's checks; null otherwise.
    const S3DIndexRecord* Drawable(u32 subset, u32* recordNumber);
    bool CheckRecord(const S3DIndexRecord& record);
    void CompileDisplayLists();
    // Texture units whose texturing is still to go off before a draw (bits),
    // and the unit to leave active then.
    struct TextureUnits {
        u32 m_nOff;
        u32 m_nActive;
    };
    TextureUnits AllUnitsOff() const;
    void TextureUnitsOff(TextureUnits* units);
    void ApplyCull(u32 cullMode);
    // Applies the record's stage textures; their units stay on.
    void BindTextures(u32 record, TextureUnits* units);
    void SetArrays(u32 baseVertex);
    // The record's display list, or client arrays (setArrays) and Apply.
    void DrawRecord(u32 record, bool setArrays);
    void RenderOne(u32 subset, TextureUnits* units);
    // A subset drawn without states, culling or textures.
    void RenderSubsetUntransformed(u32 subset);
    u8* At(u32 i) const;
    u8* Field(u32 i, i8 offset) const;
    // Three floats, or two texture coordinates (v read back unflipped), of
    // the field at offset (0: the position); zeros where there is none.
    f32* ReadField(f32* out, u32 i, i8 offset, int count);
};

class C3DObjectScreenGL final : public C3DObjectGL {
public:
    explicit C3DObjectScreenGL(WorldContext* context) : C3DObjectGL(context, kLayoutScreenGL) {}
    // Orthographic, and the object's matrix replaces the model-view matrix.
    void BeginTransform() override;
};

class C3DObjectPointSpriteGL final : public C3DObjectGL {
public:
    explicit C3DObjectPointSpriteGL(WorldContext* context)
        : C3DObjectGL(context, kLayoutPointSpriteGL) {}
};

class C3DObjectMultiTexturesGL final : public C3DObjectGL {
public:
    explicit C3DObjectMultiTexturesGL(WorldContext* context)
        : C3DObjectGL(context, kLayoutMultiTexturesGL) {}
};

class C3DObjectNormalGL final : public C3DObjectGL {
public:
    explicit C3DObjectNormalGL(WorldContext* context) : C3DObjectGL(context, kLayoutNormalGL) {}
};
