/*
 * Holds a 4x4 local matrix and a pointer to the matrix that its transform calls edit. By default
 * the pointer targets m_matLocal, but SetMatrixPointer redirects edits to a caller's matrix until
 * UseOwnMatrix restores it. Every transform forwards to the context's math service on that target
 * and returns the service's result, so the service must exist before the first one.
 */
#include "Vask3D/3DElement.h"

#include <cstring>

#include "Vask3D/Math.h"

namespace {
constexpr f32 kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}  // namespace

// Set directly: elements are built before the world's math service may exist.
C3DElement::C3DElement(WorldContext* context) : m_pContext(context), m_pMatrix(m_matLocal) {
    std::memcpy(m_matLocal, kIdentity, sizeof(m_matLocal));
}

void C3DElement::SetMatrixPointer(f32* matrix) { m_pMatrix = matrix; }

// The 16 floats go into whichever matrix is targeted, which is not necessarily the element's own.
void C3DElement::SetMatrix(const f32* matrix) { std::memcpy(m_pMatrix, matrix, sizeof(f32) * 16); }

void C3DElement::UseOwnMatrix() { m_pMatrix = m_matLocal; }

f32* C3DElement::Identity() { return m_pContext->m_pMath->MatrixIdentity(m_pMatrix); }

f32* C3DElement::SetPosition(f32 x, f32 y, f32 z) {
    const CVector3 v(x, y, z);
    return m_pContext->m_pMath->MatrixSetTranslation(m_pMatrix, &v);
}

f32* C3DElement::Translate(f32 x, f32 y, f32 z) {
    const CVector3 v(x, y, z);
    return m_pContext->m_pMath->MatrixTranslate(m_pMatrix, &v);
}

f32* C3DElement::RotateZ(f32 radians) {
    return m_pContext->m_pMath->MatrixRotateZ(m_pMatrix, radians);
}

f32* C3DElement::ScaleUniform(f32 s) {
    return m_pContext->m_pMath->MatrixScaleUniform(m_pMatrix, s);
}

f32* C3DElement::Scale(f32 x, f32 y, f32 z) {
    const CVector3 v(x, y, z);
    return m_pContext->m_pMath->MatrixScale(m_pMatrix, &v);
}

f32* C3DElement::ScaleXYZ(f32 x, f32 y, f32 z) {
    return m_pContext->m_pMath->MatrixScaleXYZ(m_pMatrix, x, y, z);
}
