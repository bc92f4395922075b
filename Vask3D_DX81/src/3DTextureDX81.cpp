/*
 * Wraps a Direct3D 8 texture for the engine. CreateFromRaw picks a format from the bit depth,
 * creates a one-level managed texture and fills it from raw pixels, and UpdateFromRaw refills it
 * from a frame of the same size and depth; both go through Fill, which flips the rows and reorders
 * the channels with ConvertRows. Apply turns m_nTextureFlags and the render flags into blend,
 * stage and sampler state and binds the texture, while Bind only binds it. CopyFromBackBuffer
 * copies the picture area of the current render target into level 0, and GetTexelColor reads one
 * texel back as 0xAARRGGBB.
 */
#include "Vask3D_DX81/3DTextureDX81.h"

#include <cstddef>

#include "DX81Internal.h"
#include "Vask3D/3DEngine.h"

namespace {

// Bits of m_nTextureFlags that Apply tests to choose filtering, blending, stage operations and
// addressing.
constexpr u32 kFlagMinPoint = 0x1;
constexpr u32 kFlagMagPoint = 0x8;
constexpr u32 kFlagMagLinear = 0x10;
constexpr u32 kFlagAnisotropic = 0x20;
constexpr u32 kFlagAlpha = 0x40;
constexpr u32 kFlagAdditive = 0x80;
constexpr u32 kFlagModulate = 0x100;
constexpr u32 kFlagMultiplyAdd = 0x200;
constexpr u32 kFlagNoAnisotropic = 0x400;
constexpr u32 kFlagWrapU = 0x1000;
constexpr u32 kFlagWrapV = 0x2000;

// The picture's rows, bottom row first, into texels top row first: one loop
// per depth with its strides known, for a screen-sized picture is a million
// pixels.
template <u32 In, u32 Out, class Put>
void ConvertRows(const u8* pixels, u32 width, u32 height, u8* bits, std::size_t pitch, Put put) {
    for (u32 k = 0; k < height; ++k) {
        // Row k of the output reads input row height - 1 - k, so for a height of 4, output row 0
        // comes from input row 3; input rows are packed at width * In bytes, while output rows
        // advance by the level's pitch.
        const u8* in = pixels + static_cast<std::size_t>(height - 1 - k) * width * In;
        u8* out = bits + k * pitch;
        for (u32 x = 0; x < width; ++x) put(in + x * In, out + x * Out);
    }
}

}  // namespace

// 8 and 16 bits both become A8L8, two bytes a texel; 24 bits gains an unused X byte, and 32 keeps
// its alpha. Any other depth gives 0, which the callers here reject.
DWORD TextureFormatOfDepthDX81(u8 bitsPerPixel) {
    switch (bitsPerPixel) {
        case 8:
        case 16: return D3DFMT_A8L8;
        case 24: return D3DFMT_X8R8G8B8;
        case 32: return D3DFMT_A8R8G8B8;
        default: return 0;
    }
}

C3DTextureDX81::~C3DTextureDX81() { ReleaseTexture(); }

void C3DTextureDX81::ReleaseTexture() {
    if (m_pTexture) m_pTexture->Release();
    m_pTexture = nullptr;
}

Result C3DTextureDX81::Release() {
    if (Failed(C3DTexture::Release())) return ERR_FAIL;
    ReleaseTexture();
    return ERR_OK;
}

void C3DTextureDX81::Apply(u32 renderFlags, u32 stage) {
    IDirect3DDevice8* d = dx81internal::D3DDeviceOf(m_pContext);
    if (!d) return;
    const u32 flags = m_nTextureFlags;
    // Alpha test and alpha blending come on only when the render flags ask for alpha, the texture
    // has its alpha flag and the context's first m_bAlpha entry is set; both are set on every
    // call, so a previous texture's setting never carries over.
    const BOOL alpha = (renderFlags & RENDER_ALPHA) && (flags & kFlagAlpha) && m_pContext->m_bAlpha[0];
    d->SetRenderState(D3DRS_ALPHATESTENABLE, alpha);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, alpha);
    // Every branch below uses the same arguments: the texture as arg1, the current result as arg0,
    // and the given source as arg2, for both colour and alpha.
    const auto stageOps = [&](DWORD colorOp, DWORD colorArg2, DWORD alphaOp, DWORD alphaArg2) {
        d->SetTextureStageState(stage, D3DTSS_ALPHAOP, alphaOp);
        d->SetTextureStageState(stage, D3DTSS_ALPHAARG0, D3DTA_CURRENT);
        d->SetTextureStageState(stage, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(stage, D3DTSS_ALPHAARG2, alphaArg2);
        d->SetTextureStageState(stage, D3DTSS_COLOROP, colorOp);
        d->SetTextureStageState(stage, D3DTSS_COLORARG0, D3DTA_CURRENT);
        d->SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(stage, D3DTSS_COLORARG2, colorArg2);
    };
    // Tint modulates by the texture factor. The modulate flag, or a missing multiply-add flag,
    // modulates by the vertex diffuse colour. Only multiply-add without modulate gives texture +
    // (1 - diffuse) * current, with the alpha op disabled.
    if (renderFlags & RENDER_TINT) {
        stageOps(D3DTOP_MODULATE, D3DTA_TFACTOR, D3DTOP_MODULATE, D3DTA_TFACTOR);
    } else if ((flags & kFlagModulate) || !(flags & kFlagMultiplyAdd)) {
        stageOps(D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_DIFFUSE);
    } else {
        stageOps(D3DTOP_MULTIPLYADD, D3DTA_DIFFUSE | D3DTA_COMPLEMENT, D3DTOP_DISABLE, D3DTA_CURRENT);
    }
    // Additive blending adds the texture onto the frame; with tint, the source is weighted by its
    // alpha, which is doubled by MODULATE2X, and these two ops replace the ones stageOps just set.
    if (flags & kFlagAdditive) {
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        if (renderFlags & RENDER_TINT) {
            d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
            d->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_MODULATE2X);
            d->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_MODULATE);
        }
    } else {
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
    d->SetTextureStageState(stage, D3DTSS_ADDRESSU, (flags & kFlagWrapU) ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
    d->SetTextureStageState(stage, D3DTSS_ADDRESSV, (flags & kFlagWrapV) ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
    d->SetTextureStageState(stage, D3DTSS_MINFILTER, (flags & kFlagMinPoint) ? D3DTEXF_POINT : D3DTEXF_LINEAR);
    // Priority is point, then explicit linear, then anisotropic unless it is switched off,
    // otherwise linear; flags 0x28 (mag point and anisotropic) give point. The same filter also
    // serves as the mip filter.
    DWORD mag = D3DTEXF_LINEAR;
    if (flags & kFlagMagPoint) {
        mag = D3DTEXF_POINT;
    } else if (flags & kFlagMagLinear) {
        mag = D3DTEXF_LINEAR;
    } else if ((flags & kFlagAnisotropic) && !(flags & kFlagNoAnisotropic)) {
        mag = D3DTEXF_ANISOTROPIC;
    }
    d->SetTextureStageState(stage, D3DTSS_MAGFILTER, mag);
    d->SetTextureStageState(stage, D3DTSS_MIPFILTER, mag);
    d->SetTexture(stage, m_pTexture);
}

void C3DTextureDX81::Bind(u32 stage) {
    if (IDirect3DDevice8* d = dx81internal::D3DDeviceOf(m_pContext)) d->SetTexture(stage, m_pTexture);
}

Result C3DTextureDX81::Fill(u16 width, u16 height, u8 bitsPerPixel, const u8* pixels) {
    D3DLOCKED_RECT locked{};
    if (!m_pTexture || m_pTexture->LockRect(0, &locked, nullptr, 0) < 0) return ERR_FAIL;
    // Texel size follows TextureFormatOfDepthDX81: 2 bytes for A8L8, 4 for X8R8G8B8 and A8R8G8B8.
    const u32 texel = bitsPerPixel >= 24 ? 4 : 2;
    // Each row starts at the level's own pitch, which may hold more than the picture's row.
    if (!locked.pBits || locked.Pitch < static_cast<int>(width * texel)) {
        m_pTexture->UnlockRect(0);
        return ERR_FAIL;
    }
    u8* bits = static_cast<u8*>(locked.pBits);
    const std::size_t pitch = static_cast<u32>(locked.Pitch);
    switch (bitsPerPixel) {
        // A grey byte becomes luminance with alpha 255, while 16-bit input is copied as the A8L8
        // byte pair unchanged.
        case 8: ConvertRows<1, 2>(pixels, width, height, bits, pitch, [](const u8* in, u8* out) {
            out[0] = in[0];
            out[1] = 255;
        }); break;
        case 16: ConvertRows<2, 2>(pixels, width, height, bits, pitch, [](const u8* in, u8* out) {
            out[0] = in[0];
            out[1] = in[1];
        }); break;
        // Input bytes in R, G, B order are written in the format's memory order B, G, R, then an
        // opaque X byte; 32-bit input swaps the same way and keeps its alpha.
        case 24: ConvertRows<3, 4>(pixels, width, height, bits, pitch, [](const u8* in, u8* out) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = 255;
        }); break;
        default: ConvertRows<4, 4>(pixels, width, height, bits, pitch, [](const u8* in, u8* out) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = in[3];
        }); break;
    }
    return m_pTexture->UnlockRect(0) < 0 ? ERR_FAIL : ERR_OK;
}

Result C3DTextureDX81::CreateFromRaw(u16 width, u16 height, u8 bitsPerPixel, const u8* pixels,
                                     const char16_t* name) {
    // The size and depth are stored before any check, so a failed create still leaves the
    // requested values, which UpdateFromRaw then compares against.
    m_nBitsPerPixel = bitsPerPixel;
    m_nWidth = width;
    m_nHeight = height;
    ReleaseTexture();
    const DWORD format = TextureFormatOfDepthDX81(bitsPerPixel);
    IDirect3DDevice8* d = dx81internal::D3DDeviceOf(m_pContext);
    if (!format || !d || !pixels || width == 0 || height == 0) return ERR_FAIL;
    if (D3DXCreateTexture(d, width, height, 1, 0, format, D3DPOOL_MANAGED, &m_pTexture) < 0) {
        m_pTexture = nullptr;
        return ERR_FAIL;
    }
    if (Failed(Fill(width, height, bitsPerPixel, pixels))) return ERR_FAIL;
    // The base class sees the picture only after the texture has been created and filled.
    return C3DTexture::CreateFromRaw(width, height, bitsPerPixel, pixels, name);
}

Result C3DTextureDX81::UpdateFromRaw(u16 width, u16 height, u8 bitsPerPixel, const u8* pixels) {
    // A frame of another size or depth would be written past the texture.
    if (!pixels || width != m_nWidth || height != m_nHeight || bitsPerPixel != m_nBitsPerPixel ||
        !TextureFormatOfDepthDX81(bitsPerPixel)) {
        return ERR_FAIL;
    }
    return Fill(width, height, bitsPerPixel, pixels);
}

// The parameters are not used. Only the result of GetDisplayMode counts here, and with no
// destination points Direct3D 8 puts the rectangle at the same coordinates in the level, so a
// picture at (0, 60) lands at (0, 60).
Result C3DTextureDX81::CopyFromBackBuffer(u8, u8, u8, u32) {
    IDirect3DDevice8* d = dx81internal::D3DDeviceOf(m_pContext);
    if (!d || !m_pTexture) return ERR_FAIL;
    IDirect3DSurface8* target = nullptr;
    if (d->GetRenderTarget(&target) < 0) return ERR_FAIL;
    IDirect3DSurface8* level = nullptr;
    if (m_pTexture->GetSurfaceLevel(0, &level) < 0) {
        target->Release();
        return ERR_FAIL;
    }
    Result result = ERR_OK;
    D3DDISPLAYMODE mode{};
    // The picture only, without the window's bars around it.
    const WorldContext* ctx = m_pContext;
    const RECT picture{ctx->m_nPictureLeft, ctx->m_nPictureTop, ctx->m_nPictureLeft + ctx->m_nRealWidth,
                       ctx->m_nPictureTop + ctx->m_nRealHeight};
    if (d->CopyRects(target, &picture, 1, level, nullptr) < 0 || d->GetDisplayMode(&mode) < 0) result = ERR_FAIL;
    level->Release();
    target->Release();
    return result;
}

u32 C3DTextureDX81::GetTexelColor(f32 u, f32 v) {
    D3DLOCKED_RECT locked{};
    const DWORD format = TextureFormatOfDepthDX81(m_nBitsPerPixel);
    if (!m_pTexture || !format || m_nWidth == 0 || m_nHeight == 0 ||
        m_pTexture->LockRect(0, &locked, nullptr, 0) < 0) {
        return 0;
    }
    // Maps a 0 to 1 coordinate to a texel index: negatives and NaN become 0, and values at or past
    // the size clamp to size - 1. With a width of 256, u = 0.5 gives 128 and u = 1.0 gives 255.
    const auto cell = [](f32 t, u16 size) {
        const f32 scaled = t * static_cast<f32>(size);
        if (!(scaled >= 0.0f)) return 0u;  // also NaN
        const u32 i = scaled >= static_cast<f32>(size) ? size - 1u : static_cast<u32>(scaled);
        return i;
    };
    const u32 x = cell(u, m_nWidth), y = cell(v, m_nHeight);
    const u32 texel = format == D3DFMT_A8L8 ? 2 : 4;
    // Row y starts y pitches into the locked level, and the texel sits x texel sizes into that
    // row.
    const u8* p = static_cast<const u8*>(locked.pBits) + static_cast<std::size_t>(y) * static_cast<u32>(locked.Pitch) +
                  x * texel;
    u32 colour = 0;
    if (format == D3DFMT_A8L8) {
        // The luminance byte is copied into red, green and blue, and the A8L8 alpha byte goes to
        // the top.
        colour = (u32{p[1]} << 24) | (u32{p[0]} << 16) | (u32{p[0]} << 8) | p[0];
    } else {
        // X8R8G8B8 has no alpha, so the colour is reported as opaque.
        const u32 a = format == D3DFMT_X8R8G8B8 ? 255u : p[3];
        colour = (a << 24) | (u32{p[2]} << 16) | (u32{p[1]} << 8) | p[0];
    }
    m_pTexture->UnlockRect(0);
    return colour;
}
