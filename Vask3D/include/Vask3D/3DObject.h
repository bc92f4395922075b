#pragma once
// The renderer-independent 3D object: a mesh cut into subsets, each with four
// texture stages and a material, an ARGB colour, kind and render flags and an
// index table. The renderers' object classes hold the vertices and draw; the
// engine creates, registers and owns every object.
#include "Vask3D/3DElement.h"

class C3DObjectIndex;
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

// Texture stages per subset in m_ppTextures.
constexpr u32 OBJECT_TEXTURE_STAGES = 4;

class C3DObject : public C3DElement {
public:
    // Zero matrix and no matrix pointer: the object is usable once Reset ran
    // (the engine's registration runs it).
    explicit C3DObject(WorldContext* context);
    // Frees the texture slots, materials and name without dropping texture
    // references (Release does that); index tables are the engine's.
    ~C3DObject() override;

    // Point size 1, own identity matrix; RENDER_TINT makes the object dynamic.
    virtual Result Reset();
    // Destroys the own index table through the engine, clears every texture
    // slot, frees slots and materials; the object can be filled again.
    virtual Result Release();
    // m_fPointSize = (max - min) of the world's point-sprite sizes x factor.
    virtual void SetPointSize(f32 factor);
    // Base: nothing to drop; the texture slot implementations override it.
    virtual Result ClearTexture(u32 subset, u32 stage);
    // Device reset and loss, passed on by the engine's display passes.
    virtual Result RestoreDeviceObjects(u32 reason);
    virtual Result InvalidateDeviceObjects(u32 reason);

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
};
