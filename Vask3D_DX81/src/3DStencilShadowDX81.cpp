/*
 * Draws stencil shadow volumes with Direct3D 8 and darkens the shadowed pixels with one
 * screen-sized quad. Create builds that quad once in a managed vertex buffer from the context's
 * picture rectangle, and Release or the destructor frees it. Render, for one caster, first draws
 * its side triangles, and its cap triangles when present, twice with colour and depth writes off,
 * raising the stencil count on front faces and lowering it on back faces. It then draws the quad
 * to multiply the frame by m_nColor wherever the count is not 0, sets blend, stencil and
 * depth-write state back, and can draw the volume as a white wireframe.
 */
#include "Vask3D_DX81/3DStencilShadowDX81.h"

#include <cstring>

#include "DX81Internal.h"

namespace {

// Matches the D3DFVF_XYZRHW | D3DFVF_DIFFUSE layout: four floats then a packed colour, 20 bytes,
// the stride given to SetStreamSource; the static_assert keeps the two in step.
struct QuadVertex {
    f32 x, y, z, rhw;
    u32 diffuse;
};
static_assert(sizeof(QuadVertex) == 20);
constexpr DWORD kQuadFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// Vertices are bare x, y, z triples (12-byte stride, D3DFVF_XYZ) drawn from caller memory as a
// triangle list; count / 3 drops any remainder, so 10 vertices draw 3 triangles.
void DrawList(IDirect3DDevice8* d, const f32* vertices, u32 count) {
    d->SetVertexShader(D3DFVF_XYZ);
    d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, count / 3, vertices, 12);
}

}  // namespace

C3DStencilShadowDX81::~C3DStencilShadowDX81() {
    if (m_pQuadBuffer) m_pQuadBuffer->Release();
    m_pQuadBuffer = nullptr;
}

Result C3DStencilShadowDX81::Create(u32 casterCount, u32 colour) {
    if (Failed(C3DStencilShadow::Create(casterCount, colour))) return ERR_FAIL;
    IDirect3DDevice8* d = dx81internal::D3DDeviceOf(m_pContext);
    // A repeated Create frees the previous quad before making a new one, so no buffer is leaked.
    if (m_pQuadBuffer) m_pQuadBuffer->Release();
    m_pQuadBuffer = nullptr;
    if (!d || d->CreateVertexBuffer(4 * sizeof(QuadVertex), D3DUSAGE_WRITEONLY, kQuadFvf, D3DPOOL_MANAGED,
                                    &m_pQuadBuffer) < 0) {
        m_pQuadBuffer = nullptr;
        return ERR_FAIL;
    }
    BYTE* data = nullptr;
    if (m_pQuadBuffer->Lock(0, 0, &data, 0) < 0) return ERR_FAIL;
    // Pre-transformed vertices are window pixels: the picture's, not the design size.
    const f32 l = m_pContext->m_nPictureLeft;
    const f32 t = m_pContext->m_nPictureTop;
    const f32 r = l + m_pContext->m_nRealWidth;
    const f32 b = t + m_pContext->m_nRealHeight;
    // Strip order left-bottom, left-top, right-bottom, right-top gives two triangles covering the
    // picture; a picture at (0, 60) sized 800 by 480 covers x 0 to 800 and y 60 to 540. The vertex
    // colour is not used at draw time, as the quad takes its colour from the texture factor.
    const QuadVertex quad[4] = {{l, b, 0, 0, 0xFF000000u},
                                {l, t, 0, 0, 0xFF000000u},
                                {r, b, 0, 0, 0xFF000000u},
                                {r, t, 0, 0, 0xFF000000u}};
    std::memcpy(data, quad, sizeof quad);
    m_pQuadBuffer->Unlock();
    return ERR_OK;
}

Result C3DStencilShadowDX81::Release() {
    // With the buffer gone, Render still draws the volumes but skips the darkening quad.
    if (m_pQuadBuffer) m_pQuadBuffer->Release();
    m_pQuadBuffer = nullptr;
    return Failed(C3DStencilShadow::Release()) ? ERR_FAIL : ERR_OK;
}

void C3DStencilShadowDX81::Render(u32 i) {
    IDirect3DDevice8* d = dx81internal::D3DDeviceOf(m_pContext);
    // An index past m_nCasterCount or a caster without side vertices returns before any device
    // state is changed; caps are optional.
    if (!d || i >= m_nCasterCount) return;
    const S3DShadowCaster& caster = m_pCasters[i];
    if (!caster.m_pSideVertices || !caster.m_nSideVertexCount) return;
    const bool caps = caster.m_pCapVertices && caster.m_nCapVertexCount;

    // The volume is placed with m_matShadow; colour writes and depth writes are turned off while
    // the depth test stays on, so these passes change only the stencil.
    d->SetTransform(D3DTS_WORLD, dx81internal::AsMatrix(m_matShadow));
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    d->SetRenderState(D3DRS_ALPHAREF, 1);
    d->SetTexture(0, nullptr);
    d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    d->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    d->SetRenderState(D3DRS_ZENABLE, TRUE);
    d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    d->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d->SetRenderState(D3DRS_STENCILMASK, 0xFFFFFFFFu);
    d->SetRenderState(D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu);
    d->SetRenderState(D3DRS_STENCILREF, 1);

    // The volume builder's faces are counter-clockwise seen from outside, as
    // the OpenGL renderer counts them: those towards the camera count up
    // (clockwise ones culled), then those away from it count down.
    const struct {
        DWORD pass, cull;
    } passes[2] = {{D3DSTENCILOP_INCR, D3DCULL_CW}, {D3DSTENCILOP_DECRSAT, D3DCULL_CCW}};
    for (const auto& p : passes) {
        // Each pass draws the sides, then the caps if any, and sets the stencil ops again before
        // every list. Worked case: a pixel whose ray enters the volume through one front face and
        // meets scene geometry before the back face gets 1 from the first pass and keeps it, as
        // the back face fails the depth test, so it is shadowed; if the geometry lies beyond the
        // back face too, the count goes 1 then 0 and the pixel stays lit.
        for (int list = 0; list < (caps ? 2 : 1); ++list) {
            d->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
            d->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
            d->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
            d->SetRenderState(D3DRS_STENCILPASS, p.pass);
            d->SetRenderState(D3DRS_CULLMODE, p.cull);
            if (list == 0)
                DrawList(d, caster.m_pSideVertices, caster.m_nSideVertexCount);
            else
                DrawList(d, caster.m_pCapVertices, caster.m_nCapVertexCount);
        }
    }

    // Quad pass: the stencil stays enabled, and NOTEQUAL against reference 0 limits it to pixels
    // with a non-zero count; DESTCOLOR and ZERO blending makes each such pixel the frame colour
    // times m_nColor, which arrives through the texture factor.
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetRenderState(D3DRS_TEXTUREFACTOR, m_nColor);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    d->SetRenderState(D3DRS_STENCILREF, 0);
    d->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_NOTEQUAL);
    d->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    d->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    d->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    d->SetVertexShader(kQuadFvf);
    if (m_pQuadBuffer) {
        d->SetStreamSource(0, m_pQuadBuffer, sizeof(QuadVertex));
        d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    }

    // Lighting stays off, the cull mode stays CCW and colour writes stay on, so later draws
    // inherit those states from here.
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);

    // Debug view: a white texture factor draws the triangles as white lines with culling off so
    // both sides show; the fill mode goes back to solid afterwards, but the cull mode is left at
    // none.
    if (m_bShowConstruct) {
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        d->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
        DrawList(d, caster.m_pSideVertices, caster.m_nSideVertexCount);
        if (caps) DrawList(d, caster.m_pCapVertices, caster.m_nCapVertexCount);
        d->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    }
}
