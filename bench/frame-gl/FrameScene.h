#pragma once
// The scenes of the frame benchmarks, built through a renderer's resource
// factories. The fill scene: 300 textured, alpha-blended screen quads in 8
// textures and three indexed meshes of 3200 triangles, which the software
// rasteriser's fill dominates. The object scene: 5000 small screen quads,
// each its own object with its own transform, half of them textured and
// alpha-blended from 16 textures, half plain; each covers at most 12 x 12
// pixels, so that the cost per object, not the fill, decides the time. The
// dynamic scene: what the game rewrites every frame, 40 lines of text through
// one object shaped as the game's font's (each line written between Lock and
// Unlock, then drawn, before the next line is written over it) and 200
// sprites, each its own dynamic buffer, moved every frame. Every frame ends
// as the game's does: the renderer's EndScene presents it.
#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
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
constexpr int kSmallQuads = 5000;
constexpr int kSmallTextures = 16;
constexpr u32 kTextureFlags = 0x52;
constexpr u32 kQuadFlags = RENDER_STATE_BLOCK | RENDER_ALPHA | RENDER_TEXTURE;
constexpr u32 kMeshFlags = RENDER_STATE_BLOCK | RENDER_DEPTH_TEST | RENDER_DEPTH_WRITE;
constexpr u32 kPlainQuadFlags = RENDER_STATE_BLOCK;
// The dynamic scene. The text object has the game's font's kinds, render
// flags and size (1024 characters of 6 vertices, drawn as a list of
// triangles through an index table that counts up); its atlas is a grid of
// 16 x 16 glyphs.
constexpr int kTextLines = 40;
constexpr int kTextChars = 48;
constexpr u32 kFontChars = 1024;
constexpr int kAtlasSide = 256;
constexpr int kGlyphCell = kAtlasSide / 16;
constexpr f32 kGlyphWidth = 10.0f;
constexpr f32 kLineHeight = 14.0f;
constexpr int kSprites = 200;
constexpr f32 kSpriteSide = 48.0f;
constexpr u32 kDynamicKinds = OBJECT_SCREEN | OBJECT_INDEX16 | OBJECT_DYNAMIC;
constexpr u32 kFontFlags = RENDER_TINT | RENDER_TEXTURE | RENDER_STATE_BLOCK | RENDER_COLOR_MATERIAL |
                           RENDER_ALPHA | RENDER_LIGHTS;
constexpr u32 kTextColour = 0xFFF0E0C0u;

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

// The glyph atlas: white glyphs, each a box whose alpha marks its cell.
inline std::vector<u8> AtlasPixels() {
    std::vector<u8> p(std::size_t(kAtlasSide) * kAtlasSide * 4);
    for (int y = 0; y < kAtlasSide; ++y) {
        for (int x = 0; x < kAtlasSide; ++x) {
            u8* q = &p[(std::size_t(y) * kAtlasSide + x) * 4];
            const int cx = x % kGlyphCell, cy = y % kGlyphCell;
            const bool ink = cx >= 2 && cx < kGlyphCell - 3 && cy >= 2 && cy < kGlyphCell - 2 && (cx + cy) % 3 != 0;
            q[0] = q[1] = q[2] = 0xFF;
            q[3] = ink ? 0xFF : 0x00;
        }
    }
    return p;
}

// The scenes' placements: the same numbers on every run.
struct Random {
    u32 seed;
    u32 operator()() {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) & 0xFFFF;
    }
};

struct Quad {
    f32 x, y, size;
    int texture;
};

std::vector<Quad> Quads() {
    std::vector<Quad> quads;
    Random next{12345};
    for (int i = 0; i < kQuads; ++i) {
        const f32 size = 40.0f + static_cast<f32>(next() % 80);
        quads.push_back({static_cast<f32>(next() % (kWidth - 120)),
                         static_cast<f32>(next() % (kHeight - 120)), size, i % kTextures});
    }
    return quads;
}

// One of the object scene's quads: a unit quad that its own matrix scales to
// size pixels and moves to (x, y); texture -1 draws it in its colour alone.
struct SmallQuad {
    f32 x, y, size;
    int texture;
    u32 colour;

    // Column-major, as both renderers take an object's matrix.
    void Matrix(f32* m) const {
        const f32 values[16] = {size, 0, 0, 0, 0, size, 0, 0, 0, 0, 1, 0, x, y, 0, 1};
        for (int i = 0; i < 16; ++i) m[i] = values[i];
    }
};

// Textured and plain quads alternate, so that every object changes the state.
std::vector<SmallQuad> SmallQuads() {
    std::vector<SmallQuad> quads;
    Random next{54321};
    for (int i = 0; i < kSmallQuads; ++i) {
        const f32 size = 4.0f + static_cast<f32>(next() % 9);
        const f32 x = static_cast<f32>(next() % (kWidth - 16));
        const f32 y = static_cast<f32>(next() % (kHeight - 16));
        const u32 colour = 0xFF000000u | (next() << 8) | (next() & 0xFF);
        quads.push_back({x, y, size, i % 2 == 0 ? (i / 2) % kSmallTextures : -1, colour});
    }
    return quads;
}

// A vertex of the dynamic scene as the plain OpenGL side draws it from its
// own memory; the renderers get the same numbers through SetVertex.
struct DynamicVertex {
    f32 x, y, z;
    u32 colour;
    f32 u, v;
};

// Line `line` of the text in frame `frame`: kTextChars printable codes that
// change every frame, as a counter or a timer does.
inline char16_t TextCode(int line, int i, int frame) {
    return static_cast<char16_t>(33 + (line * 7 + i * 13 + frame) % 94);
}

// The six vertices of a line's glyph i, in the font's order (two triangles),
// its rectangle in the atlas by its code.
inline void GlyphVertices(int line, int i, int frame, DynamicVertex* out) {
    const char16_t code = TextCode(line, i, frame);
    const f32 cell = 1.0f / 16.0f;
    const f32 left = static_cast<f32>(code % 16) * cell, top = static_cast<f32>(code / 16) * cell;
    const f32 right = left + cell * (kGlyphWidth / kGlyphCell), bottom = top + cell;
    const f32 x0 = 8.0f + kGlyphWidth * static_cast<f32>(i), y0 = 8.0f + kLineHeight * static_cast<f32>(line);
    const f32 x1 = x0 + kGlyphWidth, y1 = y0 + kGlyphCell;
    const f32 corners[6][4] = {
        {x0, y0, left, top}, {x1, y0, right, top}, {x0, y1, left, bottom},
        {x0, y1, left, bottom}, {x1, y0, right, top}, {x1, y1, right, bottom},
    };
    for (int k = 0; k < 6; ++k) out[k] = {corners[k][0], corners[k][1], 0.0f, 0xFFFFFFFFu, corners[k][2], corners[k][3]};
}

// Sprite s's four corners in frame `frame` (v down): it drifts across the window.
inline void SpriteVertices(int s, int frame, DynamicVertex* out) {
    const f32 x = static_cast<f32>((s * 37 + frame * 3) % (kWidth - static_cast<int>(kSpriteSide)));
    const f32 y = static_cast<f32>((s * 53 + frame * 2) % (kHeight - static_cast<int>(kSpriteSide)));
    const f32 corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k) {
        out[k] = {x + corners[k][0] * kSpriteSide, y + corners[k][1] * kSpriteSide, 0.0f, 0xFFFFFFFFu, corners[k][0],
                  corners[k][1]};
    }
}

// The unit quad's corners and texture coordinates (v down, as the engine takes them).
constexpr f32 kUnitCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
constexpr u32 kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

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
    // Frames follow each other as fast as they are drawn, whatever the display's rate.
    ctx->m_bVSync = 0;
}

// The lines that name the scenes in the benchmarks' output.
inline void FillSceneTitle(char* out, std::size_t size) {
    std::snprintf(out, size, "fill scene: %d textured alpha-blended quads in %d textures, %d meshes of %d triangles",
                  kQuads, kTextures, kMeshes, kGrid * kGrid * 2);
}

inline void ObjectSceneTitle(char* out, std::size_t size) {
    std::snprintf(out, size,
                  "object scene: %d quads of at most 12x12 pixels, each its own object and transform, "
                  "half textured from %d textures",
                  kSmallQuads, kSmallTextures);
}

inline void DynamicSceneTitle(char* out, std::size_t size) {
    std::snprintf(out, size,
                  "dynamic scene: %d lines of %d characters rewritten each frame through one text object, "
                  "%d sprites of their own dynamic buffers moved each frame",
                  kTextLines, kTextChars, kSprites);
}

// Time per frame of a draw, after one warm-up frame. Each frame is presented;
// the clock stops once the last one is finished, so that frames a driver
// queued are counted (the draws leave their side's context current).
template <class DrawFn>
double MsPerFrame(int frames, DrawFn draw) {
    using Clock = std::chrono::steady_clock;
    draw();
    glFinish();
    const auto start = Clock::now();
    for (int i = 0; i < frames; ++i) draw();
    glFinish();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / frames;
}

constexpr int kRounds = 20;
constexpr int kFramesPerRound = 30;

// The best time per frame of each draw, timed in many short rounds taking
// turns: a slow change in the machine's load falls on every side alike, and
// a round that a passing load slowed is not the best.
inline std::vector<double> BestOfRounds(int frames, std::initializer_list<std::function<void()>> draws) {
    std::vector<double> best(draws.size(), 1e30);
    for (int round = 0; round < kRounds; ++round) {
        std::size_t side = 0;
        for (const auto& draw : draws) {
            best[side] = std::min(best[side], MsPerFrame(frames, draw));
            ++side;
        }
    }
    return best;
}

// Opens `count` windows of the scene's size for the benchmark `name`, side
// by side: a window that covered another would make that one's presentation
// cheaper. False, with a message, without a display, on a screen too small
// or when a window cannot be made.
inline bool OpenWindows(const char* name, const char16_t* className, HWND* windows, int count) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("SDL_VIDEODRIVER")) {
        std::fprintf(stderr, "%s: needs a display (run it under xvfb-run)\n", name);
        return false;
    }
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    if (screenWidth < count * kWidth || screenHeight < kHeight) {
        std::fprintf(stderr, "%s: needs a screen of at least %d x %d, this one is %d x %d\n", name, count * kWidth,
                     kHeight, screenWidth, screenHeight);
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
        windows[i] = CreateWindowExW(0, className, className, 0x06CA0000, i * kWidth, 0, kWidth, kHeight, nullptr,
                                     nullptr, nullptr, nullptr);
        if (!windows[i]) {
            std::fprintf(stderr, "%s: no window\n", name);
            for (int j = 0; j < i; ++j) DestroyWindow(windows[j]);
            return false;
        }
    }
    return true;
}

// count textures of the scenes' pixels made by the engine; false when one cannot be.
inline bool MakeTextures(C3DEngine* engine, int count, std::vector<C3DTexture*>* textures) {
    for (int t = 0; t < count; ++t) {
        C3DTexture* texture = engine->CreateTexture(CREATE_ONE_LEVEL, kTextureFlags);
        const std::vector<u8> pixels = TexturePixels(t);
        if (!texture || Failed(texture->CreateFromRaw(kTextureSide, kTextureSide, 32, pixels.data(), u"t"))) {
            return false;
        }
        textures->push_back(texture);
    }
    return true;
}

// The engine's scenes: one object per quad, one per mesh.
struct EngineScene {
    std::vector<C3DObject*> objects;

    bool Build(C3DEngine* engine, const std::vector<Quad>& quads) {
        std::vector<C3DTexture*> textures;
        if (!MakeTextures(engine, kTextures, &textures)) return false;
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

    bool BuildSmall(C3DEngine* engine, const std::vector<SmallQuad>& quads) {
        std::vector<C3DTexture*> textures;
        if (!MakeTextures(engine, kSmallTextures, &textures)) return false;
        for (const SmallQuad& q : quads) {
            C3DObject* o = engine->CreateObject(OBJECT_SCREEN, q.texture >= 0 ? kQuadFlags : kPlainQuadFlags);
            if (!o || Failed(o->Create(1, 4, 6))) return false;
            o->Lock();
            for (u32 i = 0; i < 4; ++i) {
                const f32* c = kUnitCorners[i];
                o->SetVertex(i, c[0], c[1], 0, q.texture >= 0 ? 0xFFFFFFFFu : q.colour, c[0], c[1], 0, 0, 0, 0);
            }
            for (u32 k = 0; k < 6; ++k) o->SetIndex(k, kQuadIndices[k]);
            o->SetSubsetRecord(0, 0, 4, 0, 6, 2, PRIMITIVE_TRIANGLE_LIST, CULL_NONE, -1);
            if (Failed(o->Unlock(1))) return false;
            if (q.texture >= 0) o->SetTextureAll(textures[q.texture], 0);
            f32 m[16];
            q.Matrix(m);
            o->SetMatrix(m);
            objects.push_back(o);
        }
        return true;
    }

    void Draw(C3DEngine* engine) {
        engine->BeginScene();
        for (C3DObject* o : objects) o->Render();
        engine->EndScene();
    }
};

// The dynamic scene through a renderer: the text object, rewritten and drawn
// line by line as the game's font does, then the sprites, each rewritten and
// drawn.
struct EngineDynamicScene {
    C3DObject* text = nullptr;
    std::vector<C3DObject*> sprites;
    int frame = 0;

    bool Build(C3DEngine* engine) {
        std::vector<C3DTexture*> textures;
        if (!MakeTextures(engine, kTextures, &textures)) return false;
        C3DTexture* atlas = engine->CreateTexture(CREATE_ONE_LEVEL, kTextureFlags);
        const std::vector<u8> pixels = AtlasPixels();
        if (!atlas || Failed(atlas->CreateFromRaw(kAtlasSide, kAtlasSide, 32, pixels.data(), u"atlas"))) return false;
        text = engine->CreateObject(kDynamicKinds, kFontFlags);
        if (!text || Failed(text->Create(1, kFontChars * 6, kFontChars * 6))) return false;
        text->Lock();
        text->FillIndexRange(0, kFontChars * 6);
        if (Failed(text->Unlock(0))) return false;
        text->SetTextureAll(atlas, 0);
        text->SetColor(kTextColour);
        for (int s = 0; s < kSprites; ++s) {
            C3DObject* o = engine->CreateObject(kDynamicKinds, kQuadFlags);
            if (!o || Failed(o->Create(1, 4, 6))) return false;
            o->Lock();
            for (u32 k = 0; k < 6; ++k) o->SetIndex(k, kQuadIndices[k]);
            o->SetSubsetRecord(0, 0, 4, 0, 6, 2, PRIMITIVE_TRIANGLE_LIST, CULL_NONE, -1);
            if (Failed(o->Unlock(1))) return false;
            o->SetTextureAll(textures[s % kTextures], 0);
            sprites.push_back(o);
        }
        return true;
    }

    void Draw(C3DEngine* engine) {
        engine->BeginScene();
        for (int line = 0; line < kTextLines; ++line) {
            text->Lock();
            for (int i = 0; i < kTextChars; ++i) {
                DynamicVertex v[6];
                GlyphVertices(line, i, frame, v);
                for (u32 k = 0; k < 6; ++k) Put(text, i * 6 + k, v[k]);
            }
            const u32 count = kTextChars * 6;
            text->SetSubsetRecord(0, 0, count, 0, count, count / 3, PRIMITIVE_TRIANGLE_LIST, CULL_NONE, -1);
            text->Unlock(1);
            text->Render();
        }
        for (int s = 0; s < kSprites; ++s) {
            C3DObject* o = sprites[s];
            DynamicVertex v[4];
            SpriteVertices(s, frame, v);
            o->Lock();
            for (u32 k = 0; k < 4; ++k) Put(o, k, v[k]);
            o->Unlock(1);
            o->Render();
        }
        engine->EndScene();
        ++frame;
    }

    static void Put(C3DObject* o, u32 i, const DynamicVertex& v) {
        o->SetVertex(i, v.x, v.y, v.z, v.colour, v.u, v.v, 0, 0, 0, 0);
    }
};

}  // namespace framescene
