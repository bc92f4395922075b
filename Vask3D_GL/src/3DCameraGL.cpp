#include "Vask3D_GL/3DCameraGL.h"

#include <GL/glew.h>

void C3DCameraGL::ApplyPerspective() {
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(m_pContext->m_matProjection);
}

void C3DCameraGL::ApplyOrtho() {
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(m_pContext->m_matOrtho);
}

Result C3DCameraGL::SetViewport(u16 x, u16 y, u16 width, u16 height) {
    glViewport(x, y, width, height);
    return ERR_OK;
}

Result C3DCameraGL::DisableScissor() {
    glDisable(GL_SCISSOR_TEST);
    return ERR_OK;
}

Result C3DCameraGL::SetScissor(u16 x, u16 y, u16 width, u16 height) {
    const GLint bottom = static_cast<GLint>(m_pContext->m_nVirtualHeight) - y - height;
    glScissor(x, bottom, width, height);
    glEnable(GL_SCISSOR_TEST);
    return ERR_OK;
}
