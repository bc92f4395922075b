#pragma once
// The transform node of the 3D engine: an own matrix and a pointer to the
// matrix that the transform operations edit and that drawing uses (the own
// one, or one that belongs to someone else). The math is the context's CMath.
#include "Vask3D/WorldContext.h"

class C3DTexture;

class C3DElement : public CRootObject {
public:
    // Points the matrix pointer at the own matrix, which starts as the identity.
    explicit C3DElement(WorldContext* context);
    ~C3DElement() override = default;
    C3DElement(const C3DElement&) = delete;
    C3DElement& operator=(const C3DElement&) = delete;

    virtual void SetMatrixPointer(f32* matrix);
    // Copies into the matrix in use.
    virtual void SetMatrix(const f32* matrix);
    virtual void UseOwnMatrix();
    // The rest edit the matrix in use through CMath and return its result.
    virtual f32* Identity();
    virtual f32* SetPosition(f32 x, f32 y, f32 z);
    virtual f32* Translate(f32 x, f32 y, f32 z);
    virtual f32* RotateZ(f32 radians);
    virtual f32* ScaleUniform(f32 s);
    virtual f32* Scale(f32 x, f32 y, f32 z);
    virtual f32* ScaleXYZ(f32 x, f32 y, f32 z);

    WorldContext* m_pContext;
    f32 m_matLocal[16];
    f32* m_pMatrix;
};

// What an object container draws: the drawing slots that the 3D object and
// the nine-part frame share, so that either can hang in an interface tree.
class C3DDrawable : public C3DElement {
public:
    using C3DElement::C3DElement;

    virtual Result Reset() = 0;
    virtual Result Release() = 0;
    virtual void Render() = 0;
    virtual void RenderEx(u32 subset) = 0;
    virtual void SetTextureAll(C3DTexture* texture, u32 stage) = 0;
    virtual void SetTexture(C3DTexture* texture, u32 subset, u32 stage) = 0;
    virtual void SetAlpha(u8 alpha) = 0;
    virtual void SetColor(u32 argb) = 0;
};
