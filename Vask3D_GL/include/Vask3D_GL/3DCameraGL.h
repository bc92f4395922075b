#pragma once
// The camera of the OpenGL renderer: hands the context's projections, the
// viewport and the scissor rectangle to the current OpenGL context.
#include "Vask3D/3DCamera.h"

class C3DCameraGL : public C3DCamera {
public:
    using C3DCamera::C3DCamera;

    // Load the projection matrix stack (the matrix mode stays GL_PROJECTION).
    void ApplyPerspective() override;
    void ApplyOrtho() override;
    Result SetViewport(u16 x, u16 y, u16 width, u16 height) override;
    Result DisableScissor() override;
    // A rectangle of the design (virtual) screen with a top-left origin,
    // scaled to the window and turned into OpenGL's bottom-left pixels.
    Result SetScissor(u16 x, u16 y, u16 width, u16 height) override;
};

// The window-pixel box (x, y from the bottom, width, height) of a design
// rectangle whose origin is its top-left corner.
void ScissorBoxGL(const WorldContext* context, u16 x, u16 y, u16 width, u16 height, i32 box[4]);
