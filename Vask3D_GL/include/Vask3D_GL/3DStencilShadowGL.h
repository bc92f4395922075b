#pragma once
// Stencil shadows in OpenGL: a caster's volume counted into the stencil
// buffer (front faces up, back faces down), then one screen quad darkening
// every pixel whose count is not zero.
#include "Vask3D/3DStencilShadow.h"

class C3DStencilShadowGL : public C3DStencilShadow {
public:
    using C3DStencilShadow::C3DStencilShadow;

    // Nothing while the caster's side list is empty.
    void Render(u32 i) override;
};
