/*
 * Keeps the context's projection, orthographic and view matrices in step with the screen size and
 * the device orientation. SetRotation picks a rotation angle for the orientation and swaps the
 * real width and height when the shape changes between portrait and landscape. SetOrientation does
 * the same for the virtual size, using its own flag. Both then rebuild the projections through
 * SetPerspective, which needs the context's math service. ResetView makes the view matrix the
 * inverse of the camera matrix, and the viewport, scissor, gamma and apply hooks here do nothing
 * and report success.
 */
#include "Vask3D/3DCamera.h"

#include <cstring>
#include <utility>

#include "Vask3D/Math.h"

namespace {

constexpr f64 kDegreesToRadians = 0.017453292522222223;

// Orientations 3 and 4 are portrait and 1 and 2 are landscape. Any other value is neither, so
// neither swap test in SetOrientation or SetRotation fires for it.
bool IsPortrait(u32 orientation) { return orientation == 3 || orientation == 4; }
bool IsLandscape(u32 orientation) { return orientation == 1 || orientation == 2; }

}  // namespace

C3DCamera::C3DCamera(WorldContext* context) : m_pContext(context) {}

Result C3DCamera::Init() { return ERR_OK; }
Result C3DCamera::Release() { return ERR_OK; }

Result C3DCamera::ResetView() {
    WorldContext* ctx = m_pContext;
    if (!ctx->m_pMath) return ERR_FAIL;
    // The inversion runs on the copy, so m_matCamera itself is left as it was.
    std::memcpy(ctx->m_matView, ctx->m_matCamera, sizeof(ctx->m_matView));
    ctx->m_pMath->MatrixInvert(ctx->m_matView);
    return ERR_OK;
}

void C3DCamera::ApplyPerspective() {}
void C3DCamera::ApplyOrtho() {}
Result C3DCamera::ApplyGammaCorrection() { return ERR_OK; }

Result C3DCamera::ResetMatrices() {
    if (!m_pContext->m_pMath) return ERR_FAIL;
    m_pContext->m_pMath->MatrixIdentity(m_pContext->m_matView);
    ResetView();
    return ERR_OK;
}

Result C3DCamera::SetPerspective() {
    WorldContext* ctx = m_pContext;
    CMath* math = ctx->m_pMath;
    if (!math) return ERR_FAIL;
    const f32 w = static_cast<f32>(ctx->m_nVirtualWidth);
    const f32 h = static_cast<f32>(ctx->m_nVirtualHeight);
    // A zero height (nothing set yet, or a minimised surface) keeps the last usable ratio.
    if (h != 0.0f) {
        // For example, a virtual size of 800x600 gives a ratio of 1.333.
        ctx->m_fAspectRatio = w / h;
    } else if (!(ctx->m_fAspectRatio > 0.0f)) {
        // The test also catches zero, negative and NaN ratios, so the projection is never built
        // with an unusable ratio.
        ctx->m_fAspectRatio = 1.0f;
    }

    math->MatrixIdentity(ctx->m_matProjection);
    // The field of view is kept in degrees and converted here. The orientation's rotation is
    // applied after the projection is built.
    math->MatrixPerspectiveLH(ctx->m_matProjection,
                              static_cast<f32>(ctx->m_fFieldOfView * kDegreesToRadians),
                              ctx->m_fAspectRatio, ctx->m_fViewNear, ctx->m_fViewFar);
    math->MatrixRotateZ(ctx->m_matProjection, m_fRotation);

    math->MatrixIdentity(ctx->m_matOrtho);
    // In portrait the box spans 0 to -w and -h to 0, and the centring shift uses h for x and w for
    // y. In landscape, for 800x600, the shift is (-400, -300).
    if (IsPortrait(m_nOrientation)) {
        math->MatrixOrtho(ctx->m_matOrtho, 0.0f, -w, -h, 0.0f, ctx->m_fScreenNear, ctx->m_fScreenFar);
        math->MatrixRotateZ(ctx->m_matOrtho, m_fRotation);
        math->MatrixTranslateXYZ(ctx->m_matOrtho, -h / 2.0f, -w / 2.0f, 0.0f);
    } else {
        math->MatrixOrtho(ctx->m_matOrtho, 0.0f, w, h, 0.0f, ctx->m_fScreenNear, ctx->m_fScreenFar);
        math->MatrixRotateZ(ctx->m_matOrtho, m_fRotation);
        math->MatrixTranslateXYZ(ctx->m_matOrtho, -w / 2.0f, -h / 2.0f, 0.0f);
    }
    ApplyPerspective();
    return ERR_OK;
}

Result C3DCamera::SetOrientation(u32 orientation) {
    WorldContext* ctx = m_pContext;
    m_nOrientation = orientation;
    // Its own flag: SetRotation swaps the real size independently.
    const bool swap = (IsLandscape(orientation) && m_bSwappedVirtual) ||
                      (IsPortrait(orientation) && !m_bSwappedVirtual);
    if (swap) {
        std::swap(ctx->m_nVirtualWidth, ctx->m_nVirtualHeight);
        m_bSwappedVirtual = !m_bSwappedVirtual;
    }
    SetPerspective();
    // The viewport is set to the virtual size as it stands after any swap.
    return SetViewport(0, 0, ctx->m_nVirtualWidth, ctx->m_nVirtualHeight);
}

f32 C3DCamera::SetRotation(u32 orientation) {
    WorldContext* ctx = m_pContext;
    m_nOrientation = orientation;
    switch (orientation) {
        case 1: m_fRotation = 0.0f; break;
        case 2: m_fRotation = MATH_PI; break;
        case 3: m_fRotation = -MATH_HALF_PI; break;
        case 4: m_fRotation = MATH_HALF_PI; break;
        // An unknown orientation is still stored but keeps the previous angle.
        default: break;
    }
    const bool swap =
        (IsPortrait(orientation) && !m_bSwapped) || (IsLandscape(orientation) && m_bSwapped);
    if (swap) {
        std::swap(ctx->m_nRealWidth, ctx->m_nRealHeight);
        m_bSwapped = !m_bSwapped;
    }
    SetPerspective();
    // The angle is returned in radians.
    return m_fRotation;
}

Result C3DCamera::ResetViewport() {
    // The viewport covers the whole real size, and SetViewport's result is ignored.
    SetViewport(0, 0, m_pContext->m_nRealWidth, m_pContext->m_nRealHeight);
    return ERR_OK;
}

Result C3DCamera::SetViewport(u16, u16, u16, u16) { return ERR_OK; }
Result C3DCamera::DisableScissor() { return ERR_OK; }
Result C3DCamera::SetScissor(u16, u16, u16, u16) { return ERR_OK; }
