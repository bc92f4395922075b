// frame-gl: draws the two fixed scenes of FrameScene.h (the fill scene: 300
// textured, alpha-blended quads and three meshes; the object scene: 5000 small
// quads, each its own object) for a number of frames through the engine's
// OpenGL renderer, and the same draw calls issued by plain OpenGL in the same
// window, and prints the time per frame of each and the engine's time over
// plain OpenGL's per scene; the last line is "ratio: R", the larger of the two.
//
//   frame-gl [FRAMES]
//
// Each side draws FRAMES frames (30 by default) in each of 20 rounds, the two
// sides taking turns; a side's time is that of its best round.
//
// (`cmake --build build --target bench-frame-gl` runs it; it needs a display,
// e.g. under xvfb-run.)
#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Vask3D/3DObject.h"
#include "Vask3D/3DTexture.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D/Math.h"
#include "Vask3D/RegisterModules.h"
#include "FrameScene.h"
#include "Vask3D_GL/3DEngineGL.h"
#include "Vask3D_GL/3DTextureGL.h"
#include "platform/Window.h"

namespace {

using namespace framescene;

// count textures of the scenes' pixels made by plain OpenGL.
std::vector<GLuint> PlainTextures(int count) {
    std::vector<GLuint> textures(count);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glGenTextures(count, textures.data());
    for (int t = 0; t < count; ++t) {
        const std::vector<u8> pixels = TexturePixels(t);
        glBindTexture(GL_TEXTURE_2D, textures[t]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, 4, kTextureSide, kTextureSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    return textures;
}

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
        textures = PlainTextures(kTextures);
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

// The object scene without the engine: a display list per quad of the same
// immediate drawing, its matrix loaded and its texture and blending set per quad.
struct PlainSmallScene {
    std::vector<GLuint> textures;
    std::vector<GLuint> lists;
    std::vector<std::array<f32, 16>> matrices;
    const std::vector<SmallQuad>* quads = nullptr;
    const WorldContext* ctx = nullptr;

    void Build(const std::vector<SmallQuad>& q, const WorldContext* context) {
        quads = &q;
        ctx = context;
        textures = PlainTextures(kSmallTextures);
        const GLuint first = glGenLists(static_cast<GLsizei>(q.size()));
        for (std::size_t i = 0; i < q.size(); ++i) {
            const SmallQuad& s = q[i];
            lists.push_back(first + static_cast<GLuint>(i));
            matrices.emplace_back();
            s.Matrix(matrices.back().data());
            const u32 colour = s.texture >= 0 ? 0xFFFFFFFFu : s.colour;
            glNewList(first + static_cast<GLuint>(i), GL_COMPILE);
            glBegin(GL_TRIANGLES);
            for (u32 k : kQuadIndices) {
                const f32* c = kUnitCorners[k];
                glColor4ub(colour >> 16 & 0xFF, colour >> 8 & 0xFF, colour & 0xFF, colour >> 24);
                glTexCoord2f(c[0], 1.0f - c[1]);
                glNormal3f(0, 0, 0);
                glVertex3f(c[0], c[1], 0);
            }
            glEnd();
            glEndList();
        }
    }

    void Draw() {
        glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(ctx->m_matOrtho);
        glMatrixMode(GL_MODELVIEW);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        for (std::size_t i = 0; i < lists.size(); ++i) {
            const int texture = (*quads)[i].texture;
            glLoadMatrixf(matrices[i].data());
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
        glLoadIdentity();
        glFinish();
    }
};

// Times both sides of a scene, prints them and returns the ratio.
template <class EngineDraw, class PlainDraw>
double CompareScene(const char* title, int frames, EngineDraw engineDraw, PlainDraw plainDraw) {
    double engineMs, plainMs;
    BestOfRounds(frames, engineDraw, plainDraw, &engineMs, &plainMs);
    const double ratio = engineMs / plainMs;
    std::printf("%s\n", title);
    std::printf("  engine: %.3f ms per frame\n", engineMs);
    std::printf("  plain OpenGL: %.3f ms per frame\n", plainMs);
    std::printf("  scene ratio: %.3f\n", ratio);
    return ratio;
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : kFramesPerRound;
    HWND window = nullptr;
    if (!OpenWindows("frame-gl", u"kestrune-bench-frame-gl", &window, 1)) return 1;

    CMath math;
    CWorld world;
    WorldContext* ctx = world.m_pContext;
    PrepareContext(ctx, math, 4);
    C3DEngine* engine = CreateEngineGL(ctx);
    world.m_p3DEngine = engine;
    SetMatrices(ctx, math);
    int status = 0;
    if (!engine || Failed(engine->Load(window))) {
        std::fprintf(stderr, "frame-gl: the OpenGL renderer does not load\n");
        status = 1;
    } else {
        const std::vector<Quad> quads = Quads();
        const std::vector<SmallQuad> smallQuads = SmallQuads();
        EngineScene engineScene, engineSmall;
        PlainScene plainScene;
        PlainSmallScene plainSmall;
        if (!engineScene.Build(engine, quads) || !engineSmall.BuildSmall(engine, smallQuads)) {
            std::fprintf(stderr, "frame-gl: the engine's scenes cannot be built\n");
            status = 1;
        } else {
            plainScene.Build(quads, ctx);
            plainSmall.Build(smallQuads, ctx);
            char fillTitle[160], objectTitle[160];
            FillSceneTitle(fillTitle, sizeof fillTitle);
            ObjectSceneTitle(objectTitle, sizeof objectTitle);
            const double fill = CompareScene(fillTitle, frames, [&] { engineScene.Draw(engine); },
                                             [&] { plainScene.Draw(); });
            const double objects = CompareScene(objectTitle, frames, [&] { engineSmall.Draw(engine); },
                                                [&] { plainSmall.Draw(); });
            std::printf("ratio: %.3f\n", std::max(fill, objects));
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
