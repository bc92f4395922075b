// frame-d3d8: draws the three scenes of frame-gl (the fill scene, the object
// scene and the dynamic scene, whose text and sprites are rewritten every
// frame) for a number of frames through the OpenGL renderer and through the
// Direct3D renderer (over the platform's Direct3D layer), each in its own
// window, and the same work by plain OpenGL in the OpenGL renderer's window.
// Every frame ends as the game's does: the renderer's EndScene (Direct3D's
// EndScene and Present) presents it, and plain OpenGL swaps. It prints the
// time per frame of each side and, per scene, Direct3D's time over the OpenGL
// renderer's and each renderer's over plain OpenGL's, and the bytes of vertex
// and indices the Direct3D layer sent to OpenGL per frame, with the stores it
// made for them; the last line is
// "ratio: R", the largest of Direct3D's over the OpenGL renderer's.
//
//   frame-d3d8 [FRAMES]
//
// Each side draws FRAMES frames (30 by default) in each of 20 rounds, the
// sides taking turns; a side's time is that of its best round.
//
// (`cmake --build build --target bench-frame-d3d8` runs it; it needs a
// display, e.g. under xvfb-run.)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "FrameScene.h"
#include "PlainScene.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D/RegisterModules.h"
#include "Vask3D_DX81/3DEngineDX81.h"
#include "Vask3D_GL/3DEngineGL.h"
#include "platform/D3D8.h"
#include "platform/Window.h"

namespace {

using namespace framescene;

// One renderer on its own window and world.
struct Side {
    CWorld world;
    C3DEngine* engine = nullptr;
    EngineScene scene;
    EngineScene small;
    EngineDynamicScene dynamic;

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
               small.BuildSmall(engine, SmallQuads()) && dynamic.Build(engine);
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
            const RenderDeviceGL& device = static_cast<C3DEngineGL*>(gl.engine)->m_Device;
            const auto useGl = [&] { wglMakeCurrent(device.m_hDC, device.m_hGLRC); };
            // Plain OpenGL on the OpenGL renderer's window and context.
            useGl();
            const std::vector<Quad> quads = Quads();
            const std::vector<SmallQuad> smallQuads = SmallQuads();
            PlainScene plainScene;
            PlainSmallScene plainSmall;
            PlainDynamicScene plainDynamic;
            plainScene.Build(quads, gl.world.m_pContext, device.m_hDC);
            plainSmall.Build(smallQuads, gl.world.m_pContext, device.m_hDC);
            plainDynamic.Build(gl.world.m_pContext, device.m_hDC);
            auto compare = [&](const char* title, auto Side::*scene, std::function<void()> plainDraw) {
                // What the Direct3D layer sends to OpenGL's buffers: on a real GPU that traffic is the frame's cost.
                unsigned long long sentBytes = 0, sentFrames = 0;
                const std::vector<double> ms = BestOfRounds(
                    frames, {[&] {
                                 useGl();
                                 (gl.*scene).Draw(gl.engine);
                             },
                             [&] {
                                 const unsigned long long before = D3D8BufferBytesSent();
                                 (d3d.*scene).Draw(d3d.engine);
                                 sentBytes += D3D8BufferBytesSent() - before;
                                 ++sentFrames;
                             },
                             [&] {
                                 useGl();
                                 plainDraw();
                             }});
                std::printf("%s\n", title);
                std::printf("  OpenGL renderer: %.3f ms per frame\n", ms[0]);
                std::printf("  Direct3D renderer: %.3f ms per frame\n", ms[1]);
                std::printf("  plain OpenGL: %.3f ms per frame\n", ms[2]);
                std::printf("  Direct3D layer's buffer uploads: %llu bytes per frame\n",
                            sentFrames ? sentBytes / sentFrames : 0);
                std::printf("  OpenGL renderer over plain OpenGL: %.3f\n", ms[0] / ms[2]);
                std::printf("  Direct3D renderer over plain OpenGL: %.3f\n", ms[1] / ms[2]);
                std::printf("  scene ratio: %.3f\n", ms[1] / ms[0]);
                return ms[1] / ms[0];
            };
            char fillTitle[160], objectTitle[160], dynamicTitle[200];
            FillSceneTitle(fillTitle, sizeof fillTitle);
            ObjectSceneTitle(objectTitle, sizeof objectTitle);
            DynamicSceneTitle(dynamicTitle, sizeof dynamicTitle);
            const double fill = compare(fillTitle, &Side::scene, [&] { plainScene.Draw(); });
            const double objects = compare(objectTitle, &Side::small, [&] { plainSmall.Draw(); });
            const double dynamic = compare(dynamicTitle, &Side::dynamic, [&] { plainDynamic.Draw(); });
            std::printf("ratio: %.3f\n", std::max({fill, objects, dynamic}));
        }
    }
    for (HWND w : windows) DestroyWindow(w);
    return status;
}
