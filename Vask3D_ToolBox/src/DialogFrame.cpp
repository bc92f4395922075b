/*
 * Draws a resizable frame as a grid of quads three to a row (corners, edges and centre), one
 * subset and texture per part, centred on the origin. Create makes the object, gives each part
 * four vertices drawn as a triangle strip and assigns the textures. BuildGeometry does nothing
 * before Create; afterwards it places the parts so that corners keep the border size while edges
 * and centre stretch or tile. Render draws with m_nColor and the drawable's matrix; several
 * overrides are empty.
 */
#include "Vask3D_ToolBox/DialogFrame.h"

#include <cmath>

#include "Vask3D/3DObject.h"
#include "Vask3D/3DTexture.h"
#include "ToolBoxEngine.h"

namespace {

constexpr u32 kFrameKinds = OBJECT_SCREEN | OBJECT_INDEX16 | OBJECT_DYNAMIC;
constexpr u32 kFrameRender =
    RENDER_TINT | RENDER_TEXTURE | RENDER_STATE_BLOCK | RENDER_COLOR_MATERIAL | RENDER_ALPHA | RENDER_LIGHTS;

// The nearest whole pixel, a half going towards minus infinity.
f32 Snap(f32 x) { return std::ceil(x - 0.5f); }

// How often a texture of this many pixels repeats over a span; a texture
// without pixels stretches once rather than divide by zero.
f32 Repeats(f32 span, u16 pixels) { return pixels ? Snap(span / static_cast<f32>(pixels)) : 1.0f; }

}  // namespace

CDialogFrame::CDialogFrame(WorldContext* context) : C3DDrawable(context) {}

Result CDialogFrame::Reset() { return ERR_OK; }

Result CDialogFrame::Release() {
    if (C3DEngine* engine = ToolBoxEngine(m_pContext); engine && m_pFrameObject) {
        engine->DestroyObject(m_pFrameObject);
    }
    m_pFrameObject = nullptr;
    return ERR_OK;
}

void CDialogFrame::Reserved13() {}

void CDialogFrame::Render() {
    if (!m_pFrameObject) return;
    m_pFrameObject->SetColor(m_nColor);
    m_pFrameObject->SetMatrixPointer(m_pMatrix);
    m_pFrameObject->Render();
}

void CDialogFrame::RenderEx(u32) {}
void CDialogFrame::SetTextureAll(C3DTexture*, u32) {}
void CDialogFrame::SetTexture(C3DTexture*, u32, u32) {}

void CDialogFrame::SetAlpha(u8 alpha) {
    // Only the top byte changes: alpha 0x80 on 0x12345678 gives 0x80345678.
    m_nColor = (static_cast<u32>(alpha) << 24) | (m_nColor & 0x00FFFFFFu);
}

void CDialogFrame::SetColor(u32 argb) { m_nColor = argb; }

Result CDialogFrame::Create(C3DTexture* const textures[DIALOG_FRAME_PARTS]) {
    C3DEngine* engine = ToolBoxEngine(m_pContext);
    if (!engine) return ERR_FAIL;
    m_pFrameObject = engine->CreateObject(kFrameKinds, kFrameRender);
    if (!m_pFrameObject) return ERR_FAIL;
    C3DObject* object = m_pFrameObject;
    object->Create(DIALOG_FRAME_PARTS, 4 * DIALOG_FRAME_PARTS, 4 * DIALOG_FRAME_PARTS);
    object->Lock();
    object->FillIndicesSequential();
    for (u32 q = 0; q < DIALOG_FRAME_PARTS; ++q) {
        object->SetSubsetRecord(q, 4 * q, 4, 4 * q, 4, 2, PRIMITIVE_TRIANGLE_STRIP, CULL_CCW, -1);
        object->FillIndexRange(4 * q, 4);
        // A null array leaves every part without a texture.
        object->SetTexture(textures ? textures[q] : nullptr, q, 0);
    }
    object->Unlock(1);
    return ERR_OK;
}

void CDialogFrame::BuildGeometry(f32* outRect, f32 width, f32 height, f32 border, u32 colour,
                                 u8 tile) {
    C3DObject* object = m_pFrameObject;
    if (!object) return;
    m_fWidth = width;
    m_fHeight = height;
    // Width 100, height 40 and border 8 give x edges -50, -42, 42, 50 and y edges -20, -12, 12,
    // 20.
    const f32 l = Snap(-width / 2.0f);
    const f32 r = Snap(width / 2.0f);
    const f32 t = Snap(-height / 2.0f);
    const f32 b = Snap(height / 2.0f);
    const f32 e = Snap(border);

    f32 u = 1.0f;
    f32 v = 1.0f;
    if (tile) {
        // Tiling is measured on subset 1's texture: an inner span of 84 over a texture 32 pixels
        // wide repeats Snap(2.625) = 3 times.
        const C3DTexture* edge = object->GetTexture(1, 0);
        u = Repeats((r - e) - (l + e), edge ? edge->m_nWidth : 0);
        v = Repeats((b - e) - (t + e), edge ? edge->m_nHeight : 0);
    }

    const f32 xs[4] = {l, l + e, r - e, r};
    f32 ys[4];
    const bool middleRow = t + e < b - e;
    if (middleRow) {
        ys[0] = t;
        ys[1] = t + e;
        ys[2] = b - e;
        ys[3] = b;
    } else {
        // Too low for a middle row: the upper and lower rows keep their full
        // height and meet half-way.
        const f32 d = ((t + e) - (b - e)) / 2.0f;
        ys[0] = t - d;
        ys[1] = ys[0] + e;
        ys[3] = b + d;
        ys[2] = ys[3] - e;
    }

    object->Lock();
    for (u32 q = 0; q < DIALOG_FRAME_PARTS; ++q) {
        const u32 row = q / 3;
        const u32 col = q % 3;
        const u32 first = 4 * q;
        // Without a middle row, its parts become zero-area quads at the origin.
        if (row == 1 && !middleRow) {
            for (u32 k = 0; k < 4; ++k) object->SetVertex(first + k, 0, 0, 0, colour, 0, 0, 0, 0, 0, 0);
            continue;
        }
        // Only the middle column repeats across and only the middle row repeats down, so corners
        // show their texture once and the centre tiles both ways.
        const f32 us = col == 1 ? u : 1.0f;
        const f32 vs = row == 1 ? v : 1.0f;
        const f32 x0 = xs[col], x1 = xs[col + 1], y0 = ys[row], y1 = ys[row + 1];
        object->SetVertex(first + 0, x0, y0, 0, colour, 0, 0, 0, 0, 0, 0);
        object->SetVertex(first + 1, x1, y0, 0, colour, us, 0, 0, 0, 0, 0);
        object->SetVertex(first + 2, x0, y1, 0, colour, 0, vs, 0, 0, 0, 0);
        object->SetVertex(first + 3, x1, y1, 0, colour, us, vs, 0, 0, 0, 0);
    }
    object->Unlock(1);
    // The rectangle reported is the laid-out one, which can be taller than the height asked for
    // when the rows meet half-way.
    if (outRect) {
        outRect[0] = xs[0];
        outRect[1] = ys[0];
        outRect[2] = xs[3];
        outRect[3] = ys[3];
    }
}
