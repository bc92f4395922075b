#pragma once
// The scene of the frame benchmarks: 300 textured, alpha-blended screen quads
// in 8 textures and three indexed meshes of 3200 triangles, built through a
// renderer's resource factories.
#include <GL/glew.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Vask3D/3DEngine.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/3DTexture.h"
#include "Vask3D/Math.h"
#include "Vask3D/RegisterModules.h"
#include "Vask3D/WorldContext.h"
#include "Vask3D_GL/3DTextureGL.h"
#include "platform/Window.h"

namespace framescene {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kQuads = 300;
constexpr int kTextures = 8;
constexpr int kTextureSide = 64;
constexpr int kMeshes = 3;
constexpr int kGrid = 40;  // 40 x 40 cells, two triangles each
constexpr u32 kTextureFlags = 0x52;
constexpr u32 kQuadFlags = RENDER_STATE_BLOCK | RENDER_ALPHA | RENDER_TEXTURE;
constexpr u32 kMeshFlags = RENDER_STATE_BLOCK | RENDER_DEPTH_TEST | RENDER_DEPTH_WRITE;

// Texture t: a colour per texture with an alpha ramp, rows bottom first.
std::vector<u8> TexturePixels(int t) {
    std::vector<u8> p(std::size_t(kTextureSide) * kTextureSide * 4);
    for (int y = 0; y < kTextureSide; ++y) {
        for (int x = 0; x < kTextureSide; ++x) {
            u8* q = &p[(std::size_t(y) * kTextureSide + x) * 4];
            q[0] = static_cast<u8>(40 * t + x);
            q[1] = static_cast<u8>(255 - 20 * t);
            q[2] = static_cast<u8>(y * 4);
            q[3] = static_cast<u8>(64 + (x + y));
        }
    }
    return p;
}

struct Quad {
    f32 x, y, size;
    int texture;
};

std::vector<Quad> Quads() {
    std::vector<Quad> quads;
    u32 seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) & 0xFFFF;
    };
    for (int i = 0; i < kQuads; ++i) {
        const f32 size = 40.0f + static_cast<f32>(next() % 80);
        quads.push_back({static_cast<f32>(next() % (kWidth - 120)),
                         static_cast<f32>(next() % (kHeight - 120)), size, i % kTextures});
    }
    return quads;
}

// A wavy grid in front of the camera; vertex (i, j) of mesh m.
void MeshVertex(int m, int i, int j, f32* p) {
    p[0] = -3.0f + 6.0f * i / kGrid + (m - 1) * 1.5f;
    p[1] = -2.0f + 4.0f * j / kGrid;
    p[2] = 6.0f + m + 0.2f * static_cast<f32>((i + j) % 5);
}

u32 MeshColour(int m, int i, int j) {
    return 0xFF000000u | (u32(60 * m + i) << 16) | (u32(4 * j) << 8) | 0x80u;
}

// The pixel orthographic matrix (top-left origin) and the perspective.
void SetMatrices(WorldContext* ctx, CMath& math) {
    for (f32& v : ctx->m_matOrtho) v = 0.0f;
    ctx->m_matOrtho[0] = 2.0f / kWidth;
    ctx->m_matOrtho[5] = -2.0f / kHeight;
    ctx->m_matOrtho[10] = -0.001f;
    ctx->m_matOrtho[12] = -1.0f;
    ctx->m_matOrtho[13] = 1.0f;
    ctx->m_matOrtho[15] = 1.0f;
    math.MatrixPerspectiveLH(ctx->m_matProjection, 1.0f, static_cast<f32>(kWidth) / kHeight, 1.0f,
                             100.0f);
    math.MatrixIdentity(ctx->m_matView);
}

// The context of a benchmark world: the scene's screen, its states and the
// renderer module it runs (the matrices follow once the engine exists).
inline void PrepareContext(WorldContext* ctx, CMath& math, u16 rendererId) {
    ctx->m_pMath = &math;
    ctx->m_nVirtualWidth = ctx->m_nRealWidth = kWidth;
    ctx->m_nVirtualHeight = ctx->m_nRealHeight = kHeight;
    ctx->m_vScale[0] = ctx->m_vScale[1] = ctx->m_vScale[2] = 1.0f;
    ctx->m_nColorDepth = 32;
    ctx->m_nClearColor = 0xFF1A334D;
    ctx->m_bAlpha[0] = 1;
    ctx->m_bDepthEnable[0] = 1;
    ctx->m_aModules[MODULE_3D].m_pDescriptor = &RendererDescriptors[rendererId];
}

// Time per frame of a draw, after one warm-up frame.
template <class DrawFn>
double MsPerFrame(int frames, DrawFn draw) {
    using Clock = std::chrono::steady_clock;
    draw();
    const auto start = Clock::now();
    for (int i = 0; i < frames; ++i) draw();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / frames;
}

// Opens `count` windows of the scene's size for the benchmark `name`; false,
// with a message, without a display or when a window cannot be made.
inline bool OpenWindows(const char* name, const char16_t* className, HWND* windows, int count) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("SDL_VIDEODRIVER")) {
        std::fprintf(stderr, "%s: needs a display (run it under xvfb-run)\n", name);
        return false;
    }
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = className;
    if (!RegisterClassW(&wc)) {
        std::fprintf(stderr, "%s: no window class\n", name);
        return false;
    }
    for (int i = 0; i < count; ++i) {
        windows[i] = CreateWindowExW(0, className, className, 0x06CA0000, 0, 0, kWidth, kHeight, nullptr,
                                     nullptr, nullptr, nullptr);
        if (!windows[i]) {
            std::fprintf(stderr, "%s: no window\n", name);
            for (int j = 0; j < i; ++j) DestroyWindow(windows[j]);
            return false;
        }
    }
    return true;
}

// The engine's scene: one object per quad, one per mesh.
struct EngineScene {
    std::vector<C3DObject*> objects;

    bool Build(C3DEngine* engine, const std::vector<Quad>& quads) {
        std::vector<C3DTexture*> textures;
        for (int t = 0; t < kTextures; ++t) {
            C3DTexture* texture = engine->CreateTexture(CREATE_ONE_LEVEL, kTextureFlags);
            const std::vector<u8> pixels = TexturePixels(t);
            if (!texture || Failed(texture->CreateFromRaw(kTextureSide, kTextureSide, 32,
                                                          pixels.data(), u"t"))) {
                return false;
            }
            textures.push_back(texture);
        }
        for (const Quad& q : quads) {
            C3DObject* o = engine->CreateObject(OBJECT_SCREEN, kQuadFlags);
            if (!o || Failed(o->Create(1, 4, 6))) return false;
            o->Lock();
            const f32 c[4][2] = {{q.x, q.y}, {q.x + q.size, q.y}, {q.x + q.size, q.y + q.size},
                                 {q.x, q.y + q.size}};
            const f32 uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (u32 i = 0; i < 4; ++i)
                o->SetVertex(i, c[i][0], c[i][1], 0, 0xFFFFFFFF, uv[i][0], uv[i][1], 0, 0, 0, 0);
            const u32 indices[6] = {0, 1, 2, 0, 2, 3};
            for (u32 k = 0; k < 6; ++k) o->SetIndex(k, indices[k]);
            o->SetSubsetRecord(0, 0, 4, 0, 6, 2, PRIMITIVE_TRIANGLE_LIST, CULL_NONE, -1);
            if (Failed(o->Unlock(1))) return false;
            o->SetTextureAll(textures[q.texture], 0);
            objects.push_back(o);
        }
        for (int m = 0; m < kMeshes; ++m) {
            C3DObject* o = engine->CreateObject(OBJECT_NORMAL, kMeshFlags);
            const u32 side = kGrid + 1;
            if (!o || Failed(o->Create(1, side * side, kGrid * kGrid * 6))) return false;
            o->Lock();
            for (int j = 0; j <= kGrid; ++j) {
                for (int i = 0; i <= kGrid; ++i) {
                    f32 p[3];
                    MeshVertex(m, i, j, p);
                    o->SetVertex(j * side + i, p[0], p[1], p[2], MeshColour(m, i, j), 0, 0, 0, 0,
                                 -1, 0);
                }
            }
            u32 k = 0;
            for (u32 j = 0; j < kGrid; ++j) {
                for (u32 i = 0; i < kGrid; ++i) {
                    const u32 a = j * side + i, b = a + 1, c = a + side, d = c + 1;
                    for (u32 v : {c, d, b, c, b, a}) o->SetIndex(k++, v);
                }
            }
            o->SetSubsetRecord(0, 0, side * side, 0, k, k / 3, PRIMITIVE_TRIANGLE_LIST, CULL_CCW, -1);
            if (Failed(o->Unlock(1))) return false;
            objects.push_back(o);
        }
        return true;
    }

    void Draw(C3DEngine* engine) {
        engine->BeginScene();
        for (C3DObject* o : objects) o->Render();
        glFinish();
    }
};

}  // namespace framescene
