/*
 * Maps rectangles given in the game's virtual coordinates onto the OpenGL window. The viewport is
 * offset into the picture area. Scissor boxes are scaled, rounded and flipped so their origin is
 * the picture's bottom-left corner. Scissor toggles go through the context's state shadow and are
 * settled at once, so they reach OpenGL before the next draw.
 */
#include "Vask3D_GL/3DCameraGL.h"

#include <cmath>

#include "GLInternal.h"

using glinternal::StateOf;

// Scales with rounding and flips y. With scale 2, y 10, height 20, real height 600 and picture
// bottom 0: top is 20 and bottom is 60, so box[1] is 540 and box[3] is 40. Width is the rounded
// right edge minus the rounded left edge, so neighbouring boxes meet exactly.
void ScissorBoxGL(const WorldContext* context, u16 x, u16 y, u16 width, u16 height, i32 box[4]) {
    const f32 sx = context->m_vScale[0];
    const f32 sy = context->m_vScale[1];
    const auto scaled = [](f32 v) { return static_cast<i32>(std::lround(v)); };
    const i32 left = scaled(x * sx);
    const i32 top = scaled(y * sy);
    const i32 bottom = scaled((y + height) * sy);
    box[0] = context->m_nPictureLeft + left;
    box[1] = PictureBottomOf(context) + static_cast<i32>(context->m_nRealHeight) - bottom;
    box[2] = scaled((x + width) * sx) - left;
    box[3] = bottom - top;
}

void C3DCameraGL::ApplyPerspective() {
    StateOf(m_pContext).LoadProjection(m_pContext->m_matProjection);
}

void C3DCameraGL::ApplyOrtho() {
    StateOf(m_pContext).LoadProjection(m_pContext->m_matOrtho);
}

Result C3DCameraGL::SetViewport(u16 x, u16 y, u16 width, u16 height) {
    // Inside the picture, wherever the window's bars put it.
    glViewport(m_pContext->m_nPictureLeft + x, PictureBottomOf(m_pContext) + y, width, height);
    return ERR_OK;
}

Result C3DCameraGL::DisableScissor() {
    StateOf(m_pContext).Enable(GL_SCISSOR_TEST, false);
    StateOf(m_pContext).Settle();
    return ERR_OK;
}

Result C3DCameraGL::SetScissor(u16 x, u16 y, u16 width, u16 height) {
    GLint box[4];
    ScissorBoxGL(m_pContext, x, y, width, height, box);
    glScissor(box[0], box[1], box[2], box[3]);
    StateOf(m_pContext).Enable(GL_SCISSOR_TEST, true);
    StateOf(m_pContext).Settle();
    return ERR_OK;
}
