/*
 * Captures the back buffer into a texture and fades it out over the scene. LoadParams reads the
 * fade speed and creates a texture and a four-subset quad object, one subset per screen
 * orientation. It then calls Load, which sizes the texture to the real screen (rounded up to a
 * power of two on renderers that need it) and fills the quads' positions and UVs. Capture rebuilds
 * when the real size changed, copies the back buffer and sets the fade to 1. Update lowers the
 * fade each frame, and Draw renders the camera's orientation subset at that alpha until the fade
 * reaches 0.
 */
#include "Vask3D_ToolBox/Screenshot.h"

#include "Vask3D/3DCamera.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/3DTexture.h"
#include "Vask3D/Timer.h"
#include "VaskUtils/Bytes.h"
#include "VaskUtils/Log.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/Parameters.h"
#include "ToolBoxEngine.h"

namespace {

constexpr u32 kScreenKinds = OBJECT_SCREEN | OBJECT_INDEX16 | OBJECT_DYNAMIC;
constexpr u32 kScreenRender =
    RENDER_TINT | RENDER_TEXTURE | RENDER_STATE_BLOCK | RENDER_COLOR_MATERIAL | RENDER_ALPHA | RENDER_LIGHTS;
constexpr u32 kTextureFlags = 0x52;
// Renderer capability bits of the kinds that need power-of-two textures.
constexpr u32 kPowerOfTwoRenderers = 0x10 | 0x20 | 0x40 | 0x80 | 0x200 | 0x400 | 0x800 | 0x1000;

// True when the 3D module's descriptor has any of those bits set; with no descriptor it is false.
bool NeedsPowerOfTwo(const WorldContext* ctx) {
    const ModuleDescriptor* d = ctx->m_aModules[MODULE_3D].m_pDescriptor;
    return d && (d->m_nFlags & kPowerOfTwoRenderers);
}

struct QuadUV {
    f32 uv[4][2];
};

struct Quad {
    const f32 (*pos)[2];
    const QuadUV* uv;
};

}  // namespace

// Objects are destroyed only while the engine exists, but both pointers are cleared in every case,
// so calling it twice does nothing more.
Result CScreenshot::Release() {
    if (C3DEngine* engine = ToolBoxEngine(m_pContext)) {
        if (m_pObject) engine->DestroyObject(m_pObject);
        if (m_pTexture) engine->DestroyTexture(m_pTexture, 1);
    }
    m_pObject = nullptr;
    m_pTexture = nullptr;
    return ERR_OK;
}

Result CScreenshot::LoadParams(u32 resourceMode) {
    WorldContext* ctx = m_pContext;
    m_nResourceMode = resourceMode;
    CParameters* params = ctx->m_pParamsGame;
    m_fFadeSpeed = params ? params->GetFloat(u"TEXTURES", u"SCREENSHOT_FADE_RATIO_SPEED",
                                             SCREENSHOT_DEFAULT_FADE_SPEED)
                          : SCREENSHOT_DEFAULT_FADE_SPEED;
    C3DEngine* engine = ToolBoxEngine(ctx);
    if (!engine) return ERR_FAIL;
    // Drops any previous texture and object first; a failure later on leaves what was already made
    // for the next Release.
    Release();
    m_pTexture = engine->CreateTexture(1, kTextureFlags);
    if (!m_pTexture) return ERR_FAIL;
    m_pObject = engine->CreateObject(kScreenKinds, kScreenRender);
    if (!m_pObject) return ERR_FAIL;
    C3DObject* object = m_pObject;
    // Four subsets of 4 vertices each: 16 vertices and 16 indices.
    object->Create(4, 16, 16);
    object->Lock();
    for (u32 i = 0; i < 4; ++i) {
        // Subset i draws vertices 4i to 4i + 3 as a two-triangle strip, one subset per
        // orientation.
        object->SetSubsetRecord(i, 4 * i, 4, 4 * i, 4, 2, PRIMITIVE_TRIANGLE_STRIP, CULL_CCW, -1);
        object->FillIndexRange(4 * i, 4);
    }
    object->Unlock(0);
    object->SetTextureAll(m_pTexture, 0);
    return Failed(Load()) ? ERR_FAIL : ERR_OK;
}

Result CScreenshot::Load() {
    WorldContext* ctx = m_pContext;
    if (!m_pTexture || !m_pObject) return ERR_FAIL;
    const u16 rw = ctx->m_nRealWidth;
    const u16 rh = ctx->m_nRealHeight;
    m_nWidth = rw;
    m_nHeight = rh;
    const bool pow2 = NeedsPowerOfTwo(ctx);
    const u32 tw = pow2 ? NextPowerOfTwo(rw) : rw;
    const u32 th = pow2 ? NextPowerOfTwo(rh) : rh;
    // Texture sizes are passed as 16 bits, and rounding a dimension above 32768 up to a power of
    // two would not fit.
    if (tw > 0xFFFF || th > 0xFFFF) return ERR_FAIL;
    // A zeroed RGB image, 3 bytes per texel, so the new texture starts black until a capture fills
    // it.
    u8* image = static_cast<u8*>(MemCalloc(static_cast<std::size_t>(tw) * th, 3));
    if (!image) {
        ctx->m_nLastError = ERR_OUTOFMEMORY;
        return ERR_OUTOFMEMORY;
    }
    m_pTexture->Release();
    const Result made =
        m_pTexture->CreateFromRaw(static_cast<u16>(tw), static_cast<u16>(th), 24, image, nullptr);
    MemFree(image);
    if (Failed(made)) {
        LogWrite(ctx->m_szLogPath, 0, u"# CScreenshot::Load failed! Can't make from raw texture %dx%d\n",
                 tw, th);
        return ERR_FAIL;
    }

    const f32 W = ctx->m_nVirtualWidth / 2.0f;
    const f32 H = ctx->m_nVirtualHeight / 2.0f;
    // The frame fills the texture's top-left part; v = 1 is the frame's bottom.
    const bool sideways = ctx->m_nOrientation == 3 || ctx->m_nOrientation == 4;
    // Sideways orientations swap the screen's width and height before the UV ratios are taken.
    const f32 across = sideways ? rh : rw, acrossT = sideways ? th : tw;
    const f32 down = sideways ? rw : rh, downT = sideways ? tw : th;
    // Example: an 800×600 screen on a 1024×1024 texture gives u = 800/1024 = 0.78125 and v = 1 −
    // 600/1024 = 0.4140625. Without power-of-two sizing, u = 1 and v = 0 cover the whole texture.
    const f32 u = pow2 ? across / acrossT : 1.0f;
    const f32 v = pow2 ? 1.0f - down / downT : 0.0f;
    const f32 flat[4][2] = {{-W, -H}, {W, -H}, {-W, H}, {W, H}};
    const f32 turned[4][2] = {{-H, -W}, {H, -W}, {-H, W}, {H, W}};
    const QuadUV upright = {{{0, v}, {u, v}, {0, 1}, {u, 1}}};
    const QuadUV reversed = {{{u, 1}, {0, 1}, {u, v}, {0, v}}};
    const QuadUV left = {{{u, v}, {u, 1}, {0, v}, {0, 1}}};
    const QuadUV right = {{{0, 1}, {0, v}, {u, 1}, {u, v}}};
    // Row 0 is for upright orientations and row 1 for sideways ones; column q fills subset q,
    // which SetAlpha renders for orientation q + 1.
    const Quad quads[2][4] = {
        {{flat, &upright}, {flat, &reversed}, {flat, &upright}, {turned, &left}},
        {{flat, &right}, {flat, &left}, {turned, &right}, {turned, &left}},
    };
    C3DObject* object = m_pObject;
    object->Lock();
    for (u32 q = 0; q < 4; ++q) {
        const Quad& quad = quads[sideways ? 1 : 0][q];
        for (u32 k = 0; k < 4; ++k) {
            object->SetVertex(4 * q + k, quad.pos[k][0], quad.pos[k][1], 0, 0xFFFFFFFFu, quad.uv->uv[k][0],
                              quad.uv->uv[k][1], 0, 0, 0, 0);
        }
    }
    object->Unlock(1);
    // Built around the origin, the quads cover the virtual screen from its corner.
    object->Identity();
    object->SetPosition(W, H, 0);
    return ERR_OK;
}

void CScreenshot::Update() {
    if (m_fFade == 0.0f) return;
    // Example: frame ratio 1 and speed 0.05 take the fade from 1 to 0 in 20 frames. The result is
    // clamped so the fade stops at exactly 0.
    const f32 fade = static_cast<f32>(m_fFade - m_pContext->m_fFrameRatio * m_fFadeSpeed);
    m_fFade = fade < 0.0f ? 0.0f : fade;
}

void CScreenshot::Draw() {
    // Nothing is drawn at fade 0; fade 1 gives alpha 255.
    if (m_fFade != 0.0f) SetAlpha(static_cast<u8>(m_fFade * 255.0f));
}

void CScreenshot::SetAlpha(u8 alpha) {
    if (!m_pObject) return;
    const C3DEngine* engine = ToolBoxEngine(m_pContext);
    // Orientation 1 is used without an engine or camera; any value outside 1 to 4 draws nothing.
    const u32 orientation = engine && engine->m_pCamera ? engine->m_pCamera->m_nOrientation : 1;
    if (orientation < 1 || orientation > 4) return;
    m_pObject->SetAlpha(alpha);
    m_pObject->RenderEx(orientation - 1);
}

void CScreenshot::Capture(u8 subImage, u8 screenSize, u8 luminance, u32 level) {
    WorldContext* ctx = m_pContext;
    // A change of real screen size rebuilds everything. A failed rebuild is released so that the
    // check below returns early.
    if (ctx->m_nRealWidth != m_nWidth || ctx->m_nRealHeight != m_nHeight) {
        Release();
        if (Failed(LoadParams(m_nResourceMode))) Release();
    }
    if (!m_pTexture || !m_pObject) return;
    // A failed copy would fade a stale or black picture.
    if (Failed(m_pTexture->CopyFromBackBuffer(subImage, screenSize, luminance, level))) return;
    // The time spent copying is not frame time.
    if (ctx->m_pTimerFactor) {
        ctx->m_pTimerFactor->Update();
        ctx->m_pTimerFactor->Update();
    }
    // Starts the fade only after a successful copy.
    m_fFade = 1.0f;
}
