#include "Vask3D_DX81/3DCameraDX81.h"

#include <cmath>

#include "DX81Internal.h"

void C3DCameraDX81::ApplyPerspective() {
    if (IDirect3DDevice8* device = dx81internal::D3DDeviceOf(m_pContext)) {
        device->SetTransform(D3DTS_PROJECTION, dx81internal::AsMatrix(m_pContext->m_matProjection));
        device->SetTransform(D3DTS_VIEW, dx81internal::AsMatrix(m_pContext->m_matView));
    }
}

void C3DCameraDX81::ApplyOrtho() {
    if (IDirect3DDevice8* device = dx81internal::D3DDeviceOf(m_pContext)) {
        device->SetTransform(D3DTS_PROJECTION, dx81internal::AsMatrix(m_pContext->m_matOrtho));
        device->SetTransform(D3DTS_VIEW, dx81internal::AsMatrix(m_pContext->m_matScreenView));
    }
}

void BuildGammaRampDX81(i32 gamma, WORD out[256]) {
    // A sum of 0 would take the logarithm of 0, one above 255 a negative
    // exponent that sends entry 0 to infinity: both are kept inside 1..255.
    const f32 g = static_cast<f32>(gamma < 1 ? 1 : (gamma > 255 ? 255 : gamma));
    const f32 e = std::log(g / 255.0f) / std::log(0.5f);
    for (int i = 0; i < 256; ++i) {
        const f32 x = static_cast<f32>(i) / 255.0f;
        const f32 v = 65535.0f * std::pow(x, e);
        out[i] = static_cast<WORD>(v < 0.0f ? 0.0f : (v > 65535.0f ? 65535.0f : v));
    }
}

Result C3DCameraDX81::ApplyGammaCorrection() {
    const WorldContext* ctx = m_pContext;
    BuildGammaRampDX81(ctx->m_nGammaInitial + ctx->m_aGammaCorrect[0], m_GammaRamp.red);
    BuildGammaRampDX81(ctx->m_nGammaInitial + ctx->m_aGammaCorrect[1], m_GammaRamp.green);
    BuildGammaRampDX81(ctx->m_nGammaInitial + ctx->m_aGammaCorrect[2], m_GammaRamp.blue);
    if (IDirect3DDevice8* device = dx81internal::D3DDeviceOf(ctx)) {
        device->SetGammaRamp(D3DSGR_NO_CALIBRATION, &m_GammaRamp);
    }
    return ERR_OK;
}

Result C3DCameraDX81::SetViewport(u16 x, u16 y, u16 width, u16 height) {
    if (IDirect3DDevice8* device = dx81internal::D3DDeviceOf(m_pContext)) {
        // The view distances go to the device as given; the platform layer
        // draws a range outside 0..1 over the whole depth range.
        // Inside the picture, wherever the window's bars put it.
        const D3DVIEWPORT8 viewport{static_cast<DWORD>(m_pContext->m_nPictureLeft + x),
                                    static_cast<DWORD>(m_pContext->m_nPictureTop + y), width, height,
                                    m_pContext->m_fViewNear, m_pContext->m_fViewFar};
        device->SetViewport(&viewport);
    }
    return ERR_OK;
}
