/*
 * Darkens the screen where one shadow caster's volume covers the scene, using the stencil buffer.
 * Render draws the volume's side and cap triangles twice with opposite front faces, counting
 * stencil up on one pass and down on the other. It then fills a screen-sized quad in an
 * orthographic view only where the count is not zero. It can also draw the volume as a wireframe.
 * State goes through the context's state shadow, and Settle is called before each direct GL draw
 * or clear.
 */
#include "Vask3D_GL/3DStencilShadowGL.h"

#include "GLInternal.h"

using namespace glinternal;

namespace {

void Triangles(const f32* vertices, u32 count) {
    // count is a number of vertices, three floats each, and each run of three makes one triangle.
    for (u32 k = 0; k < count; ++k) glVertex3fv(vertices + 3 * std::size_t(k));
}

void BothLists(CGLStateShadow& state, const S3DShadowCaster& caster) {
    state.Settle();
    glBegin(GL_TRIANGLES);
    // Side triangles always; cap triangles only when the caster has them.
    Triangles(caster.m_pSideVertices, caster.m_nSideVertexCount);
    if (caster.m_pCapVertices) Triangles(caster.m_pCapVertices, caster.m_nCapVertexCount);
    glEnd();
}

}  // namespace

void C3DStencilShadowGL::Render(u32 i) {
    // An out-of-range index or a caster with no side vertices draws nothing.
    if (i >= m_nCasterCount) return;
    const S3DShadowCaster& caster = m_pCasters[i];
    if (!caster.m_pSideVertices || !caster.m_nSideVertexCount) return;
    const WorldContext* ctx = m_pContext;
    CGLStateShadow& state = StateOf(ctx);

    state.Enable(GL_DEPTH_TEST, true);
    state.DepthFunc(GL_LESS);
    state.DepthMask(true);
    state.Enable(GL_COLOR_MATERIAL, false);
    state.Enable(GL_TEXTURE_2D, false);
    ApplyPerspective(ctx);
    state.MatrixMode(GL_MODELVIEW);
    // This push is popped at the very end, after the quad pass's own push and pop.
    glPushMatrix();

    state.CullFace(GL_FRONT);
    state.Enable(GL_CULL_FACE, true);
    state.Enable(GL_LIGHTING, false);
    // The volume must not write depth, or it would hide the scene from the second pass and the
    // quad.
    state.DepthMask(false);
    state.DepthFunc(GL_LEQUAL);
    state.Enable(GL_STENCIL_TEST, true);
    state.Settle();
    // The stencil is cleared for each caster, so every caster's counts start from zero.
    glClear(GL_STENCIL_BUFFER_BIT);
    // Only the stencil changes while counting; colour writes are off.
    state.ColorMask(false, false, false, false);
    glStencilFunc(GL_ALWAYS, 1, 0xFFFFFFFFu);
    state.Enable(GL_BLEND, true);
    state.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0.0f, 0.0f, 0.0f, 0.0f);

    // The volume builder's triangles face out of the volume counter-clockwise
    // (the reverse of the meshes it is built from): the faces towards the
    // camera count up, then those away from it count down.
    state.FrontFace(GL_CW);
    // Increments where the volume's surface passes the depth test. A pixel whose nearer face
    // passes and farther face fails ends at 1 (in shadow); where both pass, +1 and -1 leave 0.
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    BothLists(state, caster);
    state.FrontFace(GL_CCW);
    glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
    BothLists(state, caster);

    state.ColorMask(true, true, true, true);
    state.Enable(GL_DEPTH_TEST, false);
    state.Enable(GL_BLEND, true);
    state.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The quad touches only pixels whose count ended non-zero.
    glStencilFunc(GL_NOTEQUAL, 0, 0xFFFFFFFFu);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    state.FrontFace(GL_CCW);

    ApplyOrtho(ctx);
    state.MatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // The top byte of m_nColor, scaled by kByteToFloat, is taken from one, so a larger top byte
    // gives a lighter shadow.
    glColor4f(0.0f, 0.0f, 0.0f, 1.0f - static_cast<f32>(m_nColor >> 24) * kByteToFloat);
    // The quad spans the context's virtual width and height from the origin.
    const GLint w = ctx->m_nVirtualWidth;
    const GLint h = ctx->m_nVirtualHeight;
    state.Settle();
    glBegin(GL_QUADS);
    glVertex2i(0, 0);
    glVertex2i(w, 0);
    glVertex2i(w, h);
    glVertex2i(0, h);
    glEnd();
    glPopMatrix();

    // Restores the depth settings used for normal drawing.
    state.Enable(GL_STENCIL_TEST, false);
    state.Enable(GL_BLEND, false);
    state.Enable(GL_DEPTH_TEST, true);
    state.DepthFunc(GL_LESS);
    state.DepthMask(true);

    // The wireframe is drawn with culling off, so both sides of the volume show.
    if (m_bShowConstruct) {
        ApplyPerspective(ctx);
        state.MatrixMode(GL_MODELVIEW);
        state.Enable(GL_LIGHT0, false);
        state.Enable(GL_CULL_FACE, false);
        state.FrontFace(GL_CW);
        state.CullFace(GL_BACK);
        state.PolygonMode(GL_LINE);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        BothLists(state, caster);
        state.PolygonMode(GL_FILL);
    }
    glPopMatrix();
    state.Settle();
}
