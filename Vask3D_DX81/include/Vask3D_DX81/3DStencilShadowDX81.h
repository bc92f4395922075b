#pragma once
// The Direct3D stencil shadow: the volumes counted into the stencil buffer,
// then a window-sized quad darkens every pixel whose count is not 0.
#include "Vask3D/3DStencilShadow.h"
#include "platform/D3D8.h"

class C3DStencilShadowDX81 : public C3DStencilShadow {
public:
    using C3DStencilShadow::C3DStencilShadow;
    ~C3DStencilShadowDX81() override;

    // The quad covers the window's real pixels as they are at Create.
    Result Create(u32 casterCount, u32 colour) override;
    Result Release() override;
    // Nothing while the caster's first list is empty.
    void Render(u32 i) override;

    IDirect3DVertexBuffer8* m_pQuadBuffer = nullptr;
};
