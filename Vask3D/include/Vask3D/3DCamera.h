#pragma once
// The renderer-independent camera: computes the perspective and the screen
// (orthographic) projections into the world context and follows the screen
// orientation. Renderers derive it to hand matrices and viewports to a device.
#include "Vask3D/WorldContext.h"

class C3DCamera : public CRootObject {
public:
    explicit C3DCamera(WorldContext* context);
    ~C3DCamera() override = default;

    virtual Result Init();
    virtual Result Release();
    // m_matView = inverse of m_matCamera.
    virtual Result ResetView();
    virtual void ApplyPerspective();
    virtual void ApplyOrtho();
    virtual Result ApplyGammaCorrection();
    virtual Result ResetMatrices();
    // Aspect ratio, perspective and screen projections from the virtual size.
    virtual Result SetPerspective();
    // Orientation 1..4 over the virtual size; returns SetViewport's result.
    virtual Result SetOrientation(u32 orientation);
    // Orientation 1..4 over the real size; returns the new rotation angle.
    virtual f32 SetRotation(u32 orientation);
    virtual Result ResetViewport();
    virtual Result SetViewport(u16 x, u16 y, u16 width, u16 height);
    virtual Result DisableScissor();
    virtual Result SetScissor(u16 x, u16 y, u16 width, u16 height);

    WorldContext* m_pContext;
    u32 m_nOrientation = 1;
    f32 m_fRotation = 0.0f;  // radians, about Z, applied to both projections
    u8 m_bSwapped = 0;         // real size held swapped (SetRotation)
    u8 m_bSwappedVirtual = 0;  // virtual size held swapped (SetOrientation)
};
