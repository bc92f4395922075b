#include "Vask3D_GL/3DStencilShadowGL.h"

#include "GLInternal.h"

using namespace glinternal;

namespace {

void Triangles(const f32* vertices, u32 count) {
    for (u32 k = 0; k < count; ++k) glVertex3fv(vertices + 3 * std::size_t(k));
}

void BothLists(const S3DShadowCaster& caster) {
    glBegin(GL_TRIANGLES);
    Triangles(caster.m_pSideVertices, caster.m_nSideVertexCount);
    if (caster.m_pCapVertices) Triangles(caster.m_pCapVertices, caster.m_nCapVertexCount);
    glEnd();
}

}  // namespace

void C3DStencilShadowGL::Render(u32 i) {
    if (i >= m_nCasterCount) return;
    const S3DShadowCaster& caster = m_pCasters[i];
    if (!caster.m_pSideVertices || !caster.m_nSideVertexCount) return;
    const WorldContext* ctx = m_pContext;

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_TEXTURE_2D);
    ApplyPerspective(ctx);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();

    glCullFace(GL_FRONT);
    glEnable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_STENCIL_TEST);
    glClear(GL_STENCIL_BUFFER_BIT);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glStencilFunc(GL_ALWAYS, 1, 0xFFFFFFFFu);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0.0f, 0.0f, 0.0f, 0.0f);

    // The volume builder's triangles face out of the volume counter-clockwise
    // (the reverse of the meshes it is built from): the faces towards the
    // camera count up, then those away from it count down.
    glFrontFace(GL_CW);
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    BothLists(caster);
    glFrontFace(GL_CCW);
    glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
    BothLists(caster);

    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glStencilFunc(GL_NOTEQUAL, 0, 0xFFFFFFFFu);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glFrontFace(GL_CCW);

    ApplyOrtho(ctx);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glColor4f(0.0f, 0.0f, 0.0f, 1.0f - static_cast<f32>(m_nColor >> 24) * kByteToFloat);
    const GLint w = ctx->m_nVirtualWidth;
    const GLint h = ctx->m_nVirtualHeight;
    glBegin(GL_QUADS);
    glVertex2i(0, 0);
    glVertex2i(w, 0);
    glVertex2i(w, h);
    glVertex2i(0, h);
    glEnd();
    glPopMatrix();

    glDisable(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);

    if (m_bShowConstruct) {
        ApplyPerspective(ctx);
        glMatrixMode(GL_MODELVIEW);
        glDisable(GL_LIGHT0);
        glDisable(GL_CULL_FACE);
        glFrontFace(GL_CW);
        glCullFace(GL_BACK);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        BothLists(caster);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }
    glPopMatrix();
}
