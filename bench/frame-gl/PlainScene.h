/*
 * Draws the benchmark scenes with plain OpenGL so they can be timed against the engine.
 * PlainTextures uploads the shared textures. PlainFrame holds the context's matrices and the
 * device context, and clears each frame. Each scene's Build uploads textures and either compiles
 * display lists or sizes vertex buffers; its Draw replays them and swaps buffers. Build must run
 * first, with the GL context current, because Draw dereferences ctx and reads what Build made.
 * PlainScene and PlainSmallScene keep a pointer to the caller's quad vector, so that vector must
 * outlive them.
 */
#pragma once
// The frame benchmarks' scenes drawn by plain OpenGL, without the engine: the
// same draws, states and vertices as the renderers' scenes of FrameScene.h,
// each frame presented on the window of the device context it was built for.
#include <GL/glew.h>

#include <array>
#include <vector>

#include "FrameScene.h"
#include "platform/Gdi.h"

namespace framescene {

// count textures of the scenes' pixels made by plain OpenGL.
inline std::vector<GLuint> PlainTextures(int count) {
    std::vector<GLuint> textures(count);
    // An alignment of 1 reads the pixel rows tightly packed. It stays set as global state for
    // every later upload, including the atlas.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glGenTextures(count, textures.data());
    for (int t = 0; t < count; ++t) {
        const std::vector<u8> pixels = TexturePixels(t);
        glBindTexture(GL_TEXTURE_2D, textures[t]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Internal format 4 is the legacy component count for RGBA. Each texture is kTextureSide
        // pixels square.
        glTexImage2D(GL_TEXTURE_2D, 0, 4, kTextureSide, kTextureSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    return textures;
}

// What every plain scene shares: the context's matrices and the window its
// frames are presented on, each frame cleared first as the renderers'
// BeginScene clears it.
struct PlainFrame {
    const WorldContext* ctx = nullptr;
    HDC dc = nullptr;

    // Only stores the two pointers. Draw uses ctx for its matrices and dc for SwapBuffers.
    void Target(const WorldContext* context, HDC window) {
        ctx = context;
        dc = window;
    }

    static void Clear() {
        glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
};

// The same calls without the engine: display lists of the same immediate
// drawing, the texture bound and blending set per quad.
struct PlainScene : PlainFrame {
    std::vector<GLuint> textures;
    std::vector<GLuint> quadLists;
    GLuint meshLists = 0;
    const std::vector<Quad>* quads = nullptr;

    // q is kept by address and indexed up to kQuads, so it must hold at least kQuads entries and
    // stay alive while Draw reads its texture indices.
    void Build(const std::vector<Quad>& q, const WorldContext* context, HDC window) {
        quads = &q;
        Target(context, window);
        textures = PlainTextures(kTextures);
        // glGenLists returns a contiguous range of names, so quad i's list is first + i.
        const GLuint first = glGenLists(kQuads);
        for (int i = 0; i < kQuads; ++i) {
            const Quad& s = q[i];
            quadLists.push_back(first + i);
            glNewList(first + i, GL_COMPILE);
            // The corners run (x,y), (x+size,y), (x+size,y+size), (x,y+size). The uv at (x,y) is
            // (0,1) because GL stores texture rows bottom first.
            const f32 c[4][2] = {{s.x, s.y}, {s.x + s.size, s.y}, {s.x + s.size, s.y + s.size},
                                 {s.x, s.y + s.size}};
            const f32 uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
            glBegin(GL_TRIANGLES);
            // These indices make two triangles, 0-1-2 and 0-2-3, that share the 0–2 diagonal.
            for (int k : {0, 1, 2, 0, 2, 3}) {
                // White under GL_MODULATE leaves the texel unchanged.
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
                    // Each grid cell gives six corners, two triangles, so a mesh has kGrid·kGrid·6
                    // vertices.
                    const int corners[6][2] = {{i, j + 1}, {i + 1, j + 1}, {i + 1, j},
                                               {i, j + 1}, {i + 1, j},     {i, j}};
                    for (const auto& c : corners) {
                        f32 p[3];
                        MeshVertex(m, c[0], c[1], p);
                        const u32 colour = MeshColour(m, c[0], c[1]);
                        // The colour is packed 0xRRGGBB in the low bytes and alpha is forced to
                        // 255. For example, 0x336699 gives 0x33, 0x66, 0x99.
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
        Clear();
        // Modelview is reset once. The matrix mode is left at GL_PROJECTION, so both glLoadMatrixf
        // calls below replace the projection.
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
            // The quad's texture field indexes the names from PlainTextures, so it must be below
            // kTextures.
            glBindTexture(GL_TEXTURE_2D, textures[(*quads)[i].texture]);
            glCallList(quadLists[i]);
        }
        glDisable(GL_BLEND);
        glDisable(GL_ALPHA_TEST);
        glDisable(GL_TEXTURE_2D);
        // Switches from the ortho projection of the quads to the perspective projection for the
        // meshes, with depth test and culling on.
        glLoadMatrixf(ctx->m_matProjection);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CW);
        glCullFace(GL_BACK);
        for (int m = 0; m < kMeshes; ++m) glCallList(meshLists + m);
        // Presenting is part of each timed frame, on both sides.
        SwapBuffers(dc);
    }
};

// The object scene without the engine: a display list per quad of the same
// immediate drawing, its matrix loaded and its texture and blending set per quad.
struct PlainSmallScene : PlainFrame {
    std::vector<GLuint> textures;
    std::vector<GLuint> lists;
    std::vector<std::array<f32, 16>> matrices;
    const std::vector<SmallQuad>* quads = nullptr;

    void Build(const std::vector<SmallQuad>& q, const WorldContext* context, HDC window) {
        quads = &q;
        Target(context, window);
        textures = PlainTextures(kSmallTextures);
        // One contiguous list per small quad, so quad i's list is first + i.
        const GLuint first = glGenLists(static_cast<GLsizei>(q.size()));
        for (std::size_t i = 0; i < q.size(); ++i) {
            const SmallQuad& s = q[i];
            lists.push_back(first + static_cast<GLuint>(i));
            matrices.emplace_back();
            s.Matrix(matrices.back().data());
            // Textured quads are white so the texture shows unchanged. Untextured quads use their
            // own colour, with alpha in the top byte. For example, 0x80FF0000 gives red at alpha
            // 128.
            const u32 colour = s.texture >= 0 ? 0xFFFFFFFFu : s.colour;
            glNewList(first + static_cast<GLuint>(i), GL_COMPILE);
            glBegin(GL_TRIANGLES);
            for (u32 k : kQuadIndices) {
                const f32* c = kUnitCorners[k];
                glColor4ub(colour >> 16 & 0xFF, colour >> 8 & 0xFF, colour & 0xFF, colour >> 24);
                // v is flipped: a corner at c[1] = 0 samples t = 1.
                glTexCoord2f(c[0], 1.0f - c[1]);
                glNormal3f(0, 0, 0);
                glVertex3f(c[0], c[1], 0);
            }
            glEnd();
            glEndList();
        }
    }

    void Draw() {
        Clear();
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(ctx->m_matOrtho);
        glMatrixMode(GL_MODELVIEW);
        // Each quad's placement comes from its own matrix loaded into modelview, so depth and
        // culling stay off.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        for (std::size_t i = 0; i < lists.size(); ++i) {
            const int texture = (*quads)[i].texture;
            glLoadMatrixf(matrices[i].data());
            // The states are switched per quad. A negative texture index draws the quad unblended
            // and untextured.
            if (texture >= 0) {
                glEnable(GL_BLEND);
                glEnable(GL_ALPHA_TEST);
                glEnable(GL_TEXTURE_2D);
                glBindTexture(GL_TEXTURE_2D, textures[texture]);
            } else {
                glDisable(GL_BLEND);
                glDisable(GL_ALPHA_TEST);
                glDisable(GL_TEXTURE_2D);
            }
            glCallList(lists[i]);
        }
        // Leaves modelview as identity for whatever is drawn next.
        glLoadIdentity();
        SwapBuffers(dc);
    }
};

// The dynamic scene without the engine: each line of text and each sprite
// written into memory of the program's own and drawn from there by client
// arrays, as a plain OpenGL program streams what changes every frame.
struct PlainDynamicScene : PlainFrame {
    std::vector<GLuint> textures;
    GLuint atlas = 0;
    std::vector<DynamicVertex> text;
    std::vector<DynamicVertex> sprites;
    std::vector<GLushort> indices;
    int frame = 0;

    void Build(const WorldContext* context, HDC window) {
        Target(context, window);
        textures = PlainTextures(kTextures);
        const std::vector<u8> pixels = AtlasPixels();
        glGenTextures(1, &atlas);
        glBindTexture(GL_TEXTURE_2D, atlas);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, 4, kAtlasSide, kAtlasSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // There are six vertices per character. One line's worth of buffer is rewritten and drawn
        // for each of the kTextLines lines.
        text.resize(std::size_t(kTextChars) * 6);
        sprites.resize(std::size_t(kSprites) * 4);
        // The identity indices 0..n−1 are stored as GLushort, so text.size() must not exceed
        // 65536.
        for (std::size_t i = 0; i < text.size(); ++i) indices.push_back(static_cast<GLushort>(i));
    }

    // The renderers take v down; plain OpenGL's textures have their rows bottom first.
    static void FlipV(DynamicVertex* v, std::size_t count) {
        // Maps v to 1−v. For example, 0.25 becomes 0.75.
        for (std::size_t i = 0; i < count; ++i) v[i].v = 1.0f - v[i].v;
    }

    // All three pointers share a stride of sizeof(DynamicVertex), so position, colour and uv
    // interleave in one array. GL reads them at draw time.
    static void Point(const DynamicVertex* v) {
        glVertexPointer(3, GL_FLOAT, sizeof(DynamicVertex), &v->x);
        glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(DynamicVertex), &v->colour);
        glTexCoordPointer(2, GL_FLOAT, sizeof(DynamicVertex), &v->u);
    }

    void Draw() {
        Clear();
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(ctx->m_matOrtho);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_ALPHA_TEST);
        glActiveTexture(GL_TEXTURE0);
        glClientActiveTexture(GL_TEXTURE0);
        glEnable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        // With no buffer bound, the pointers and indices are client memory addresses, not buffer
        // offsets.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glDisableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        // The text takes one colour, as the font's tint gives it.
        glDisableClientState(GL_COLOR_ARRAY);
        // The red, green and blue channels come from kTextColour's low bytes and alpha from its
        // top byte.
        glColor4ub(kTextColour >> 16 & 0xFF, kTextColour >> 8 & 0xFF, kTextColour & 0xFF, kTextColour >> 24);
        glBindTexture(GL_TEXTURE_2D, atlas);
        // The text array never moves, so the pointers are set once. Each glDrawElements reads the
        // line's vertices as rewritten just before it.
        Point(text.data());
        for (int line = 0; line < kTextLines; ++line) {
            // Every character writes its six vertices at i·6, so the whole buffer is rewritten
            // before the single flip. Passing frame changes the text each frame.
            for (int i = 0; i < kTextChars; ++i) GlyphVertices(line, i, frame, &text[std::size_t(i) * 6]);
            FlipV(text.data(), text.size());
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(text.size()), GL_UNSIGNED_SHORT, indices.data());
        }
        // Sprites take their colour per vertex.
        glEnableClientState(GL_COLOR_ARRAY);
        static constexpr GLushort kSpriteIndices[6] = {0, 1, 2, 0, 2, 3};
        for (int s = 0; s < kSprites; ++s) {
            // Each sprite has its own four vertices, and kSpriteIndices turns them into two
            // triangles.
            DynamicVertex* v = &sprites[std::size_t(s) * 4];
            SpriteVertices(s, frame, v);
            FlipV(v, 4);
            Point(v);
            // Textures cycle, so sprite kTextures uses texture 0 again.
            glBindTexture(GL_TEXTURE_2D, textures[s % kTextures]);
            glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, kSpriteIndices);
        }
        SwapBuffers(dc);
        // Counted after the present, so the next Draw writes the next frame's text and sprites.
        ++frame;
    }
};

}  // namespace framescene
