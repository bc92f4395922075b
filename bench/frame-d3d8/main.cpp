// frame-d3d8: draws the two scenes of frame-gl (the fill scene and the object
// scene) for a number of frames through the OpenGL renderer and through the
// Direct3D renderer (over the platform's Direct3D layer), each in its own
// window, and prints the time per frame of each and Direct3D's time over
// OpenGL's per scene; the last line is "ratio: R", the larger of the two.
//
//   frame-d3d8 [FRAMES]
//
// Each side draws FRAMES frames (30 by default) in each of 20 rounds, the two
// sides taking turns; a side's time is that of its best round.
//
// (`cmake --build build --target bench-frame-d3d8` runs it; it needs a
// display, e.g. under xvfb-run.)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "FrameScene.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D/RegisterModules.h"
#include "Vask3D_DX81/3DEngineDX81.h"
#include "Vask3D_GL/3DEngineGL.h"
#include "platform/Window.h"

namespace {

using namespace framescene;


// One renderer on its own window and world.
struct Side {
    CWorld world;
    C3DEngine* engine = nullptr;
    EngineScene scene;
    EngineScene small;

    bool Load(C3DEngine* (*create)(WorldContext*), u16 rendererId, HWND window, CMath& math) {
        WorldContext* ctx = world.m_pContext;
        PrepareContext(ctx, math, rendererId);
        ctx->m_fViewNear = 1.0f;
        ctx->m_fViewFar = 100.0f;
        math.MatrixIdentity(ctx->m_matScreenView);
        engine = create(ctx);
        world.m_p3DEngine = engine;
        SetMatrices(ctx, math);
        return engine && Succeeded(engine->Load(window)) && scene.Build(engine, Quads()) &&
               small.BuildSmall(engine, SmallQuads());
    }

    ~Side() {
        if (engine) {
            engine->Unload();
            delete engine;
        }
        world.m_p3DEngine = nullptr;
        world.m_pContext->m_pMath = nullptr;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : kFramesPerRound;
    HWND windows[2] = {};
    if (!OpenWindows("frame-d3d8", u"kestrune-bench-frame-d3d8", windows, 2)) return 1;
    CMath math;
    int status = 0;
    {
        Side gl, d3d;
        if (!gl.Load(&CreateEngineGL, 4, windows[0], math)) {
            std::fprintf(stderr, "frame-d3d8: the OpenGL renderer's scene cannot be made\n");
            status = 1;
        } else if (!d3d.Load(&CreateEngineDX81, 2, windows[1], math)) {
            std::fprintf(stderr, "frame-d3d8: the Direct3D renderer's scene cannot be made\n");
            status = 1;
        } else {
            auto* device = static_cast<C3DEngineGL*>(gl.engine);
            auto compare = [&](const char* title, EngineScene Side::*scene) {
                double glMs, d3dMs;
                BestOfRounds(
                    frames,
                    [&] {
                        wglMakeCurrent(device->m_Device.m_hDC, device->m_Device.m_hGLRC);
                        (gl.*scene).Draw(gl.engine);
                    },
                    [&] { (d3d.*scene).Draw(d3d.engine); }, &glMs, &d3dMs);
                std::printf("%s\n", title);
                std::printf("  OpenGL renderer: %.3f ms per frame\n", glMs);
                std::printf("  Direct3D renderer: %.3f ms per frame\n", d3dMs);
                std::printf("  scene ratio: %.3f\n", d3dMs / glMs);
                return d3dMs / glMs;
            };
            char fillTitle[160], objectTitle[160];
            FillSceneTitle(fillTitle, sizeof fillTitle);
            ObjectSceneTitle(objectTitle, sizeof objectTitle);
            const double fill = compare(fillTitle, &Side::scene);
            const double objects = compare(objectTitle, &Side::small);
            std::printf("ratio: %.3f\n", std::max(fill, objects));
        }
    }
    for (HWND w : windows) DestroyWindow(w);
    return status;
}
