// frame-gl: draws a fixed scene (300 textured, alpha-blended quads in 8
// textures and three indexed meshes of 3200 triangles each) for a number of
// frames through the engine's OpenGL renderer, and the same draw calls
// issued by plain OpenGL in the same window, and prints the time per frame of
// each; the last line is "ratio: R", the engine's time over plain OpenGL's.
//
//   frame-gl [FRAMES]
//
// (`cmake --build build --target bench-frame-gl` runs it; it needs a display,
// e.g. under xvfb-run.)
#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Vask3D/3DObject.h"
#include "Vask3D/3DTexture.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D/Math.h"
#include "Vask3D/RegisterModules.h"
#include "Vask3D_GL/3DEngineGL.h"
#include "Vask3D_GL/3DTextureGL.h"
#include "platform/Window.h"

namespace {

using Clock = std::chrono::steady_clock;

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

// The same calls without the engine: display lists of the same immediate
// drawing, the texture bound and blending set per quad.
struct PlainScene {
    std::vector<GLuint> textures;
    std::vector<GLuint> quadLists;
    GLuint meshLists = 0;
    const std::vector<Quad>* quads = nullptr;
    const WorldContext* ctx = nullptr;

    void Build(const std::vector<Quad>& q, const WorldContext* context) {
        quads = &q;
        ctx = context;
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        textures.resize(kTextures);
        glGenTextures(kTextures, textures.data());
        for (int t = 0; t < kTextures; ++t) {
            const std::vector<u8> pixels = TexturePixels(t);
            glBindTexture(GL_TEXTURE_2D, textures[t]);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexImage2D(GL_TEXTURE_2D, 0, 4, kTextureSide, kTextureSide, 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, pixels.data());
        }
        const GLuint first = glGenLists(kQuads);
        for (int i = 0; i < kQuads; ++i) {
            const Quad& s = q[i];
            quadLists.push_back(first + i);
            glNewList(first + i, GL_COMPILE);
            const f32 c[4][2] = {{s.x, s.y}, {s.x + s.size, s.y}, {s.x + s.size, s.y + s.size},
                                 {s.x, s.y + s.size}};
            const f32 uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
            glBegin(GL_TRIANGLES);
            for (int k : {0, 1, 2, 0, 2, 3}) {
                glColor4f(1, 1, 1, 1);
                glTexCoord2f(uv[k][0], uv[k][1]);
                glNormal3f(0, 0, 0);
                glVertex3f(c[k][0], c[k][1], 0);
            }
            glEnd();
            glEndList();
        }
        meshLists = glGenLists(kMeshes);
        for (int m = 0; m < kMeshes; ++m) {
            glNewList(meshLists + m, GL_COMPILE);
            glBegin(GL_TRIANGLES);
            for (int j = 0; j < kGrid; ++j) {
                for (int i = 0; i < kGrid; ++i) {
                    const int corners[6][2] = {{i, j + 1}, {i + 1, j + 1}, {i + 1, j},
                                               {i, j + 1}, {i + 1, j},     {i, j}};
                    for (const auto& c : corners) {
                        f32 p[3];
                        MeshVertex(m, c[0], c[1], p);
                        const u32 colour = MeshColour(m, c[0], c[1]);
                        glColor4ub(colour >> 16 & 0xFF, colour >> 8 & 0xFF, colour & 0xFF, 0xFF);
                        glNormal3f(0, 0, -1);
                        glVertex3fv(p);
                    }
                }
            }
            glEnd();
            glEndList();
        }
    }

    void Draw() {
        glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(ctx->m_matOrtho);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_ALPHA_TEST);
        glEnable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        for (int i = 0; i < kQuads; ++i) {
            glBindTexture(GL_TEXTURE_2D, textures[(*quads)[i].texture]);
            glCallList(quadLists[i]);
        }
        glDisable(GL_BLEND);
        glDisable(GL_ALPHA_TEST);
        glDisable(GL_TEXTURE_2D);
        glLoadMatrixf(ctx->m_matProjection);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CW);
        glCullFace(GL_BACK);
        for (int m = 0; m < kMeshes; ++m) glCallList(meshLists + m);
        glFinish();
    }
};

template <class DrawFn>
double MsPerFrame(int frames, DrawFn draw) {
    draw();  // warm-up
    const auto start = Clock::now();
    for (int i = 0; i < frames; ++i) draw();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / frames;
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("SDL_VIDEODRIVER")) {
        std::fprintf(stderr, "frame-gl: needs a display (run it under xvfb-run)\n");
        return 1;
    }
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"kestrune-bench-frame-gl";
    if (!RegisterClassW(&wc)) {
        std::fprintf(stderr, "frame-gl: no window class\n");
        return 1;
    }
    const HWND window = CreateWindowExW(0, wc.lpszClassName, u"frame-gl", 0x06CA0000, 0, 0, kWidth,
                                        kHeight, nullptr, nullptr, nullptr, nullptr);
    if (!window) {
        std::fprintf(stderr, "frame-gl: no window\n");
        return 1;
    }

    CMath math;
    CWorld world;
    WorldContext* ctx = world.m_pContext;
    ctx->m_pMath = &math;
    ctx->m_nVirtualWidth = ctx->m_nRealWidth = kWidth;
    ctx->m_nVirtualHeight = ctx->m_nRealHeight = kHeight;
    ctx->m_vScale[0] = ctx->m_vScale[1] = ctx->m_vScale[2] = 1.0f;
    ctx->m_nColorDepth = 32;
    ctx->m_nClearColor = 0xFF1A334D;
    ctx->m_bAlpha[0] = 1;
    ctx->m_bDepthEnable[0] = 1;
    ctx->m_aModules[MODULE_3D].m_pDescriptor = &RendererDescriptors[4];
    C3DEngine* engine = CreateEngineGL(ctx);
    world.m_p3DEngine = engine;
    SetMatrices(ctx, math);
    int status = 0;
    if (!engine || Failed(engine->Load(window))) {
        std::fprintf(stderr, "frame-gl: the OpenGL renderer does not load\n");
        status = 1;
    } else {
        const std::vector<Quad> quads = Quads();
        EngineScene engineScene;
        PlainScene plainScene;
        if (!engineScene.Build(engine, quads)) {
            std::fprintf(stderr, "frame-gl: the engine's scene cannot be built\n");
            status = 1;
        } else {
            plainScene.Build(quads, ctx);
            // Alternating rounds, best of each, so that neither side gets the warmer machine.
            double engineMs = 1e30, plainMs = 1e30;
            for (int round = 0; round < 3; ++round) {
                engineMs = std::min(engineMs, MsPerFrame(frames, [&] { engineScene.Draw(engine); }));
                plainMs = std::min(plainMs, MsPerFrame(frames, [&] { plainScene.Draw(); }));
            }
            std::printf("scene: %d textured alpha-blended quads in %d textures, %d meshes of %d triangles\n",
                        kQuads, kTextures, kMeshes, kGrid * kGrid * 2);
            std::printf("engine: %.3f ms per frame\n", engineMs);
            std::printf("plain OpenGL: %.3f ms per frame\n", plainMs);
            std::printf("ratio: %.3f\n", engineMs / plainMs);
        }
    }
    if (engine) {
        engine->Unload();
        delete engine;
    }
    world.m_p3DEngine = nullptr;
    ctx->m_pMath = nullptr;
    DestroyWindow(window);
    return status;
}
