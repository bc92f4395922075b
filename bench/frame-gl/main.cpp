// frame-gl: draws the three fixed scenes of FrameScene.h (the fill scene: 300
// textured, alpha-blended quads and three meshes; the object scene: 5000 small
// quads, each its own object; the dynamic scene: text and sprites rewritten
// every frame) for a number of frames through the engine's OpenGL renderer,
// and the same work done by plain OpenGL in the same window (PlainScene.h),
// every frame presented on both sides, and prints the time per frame of each
// and the engine's time over plain OpenGL's per scene; the last line is
// "ratio: R", the largest of the three.
//
//   frame-gl [FRAMES]
//
// Each side draws FRAMES frames (30 by default) in each of 20 rounds, the two
// sides taking turns; a side's time is that of its best round.
//
// (`cmake --build build --target bench-frame-gl` runs it; it needs a display,
// e.g. under xvfb-run.)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "FrameScene.h"
#include "PlainScene.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D/Math.h"
#include "Vask3D/RegisterModules.h"
#include "Vask3D_GL/3DEngineGL.h"
#include "platform/Window.h"

namespace {

using namespace framescene;

// Times both sides of a scene, prints them and returns the ratio.
double CompareScene(const char* title, int frames, std::function<void()> engineDraw,
                    std::function<void()> plainDraw) {
    const std::vector<double> ms = BestOfRounds(frames, {engineDraw, plainDraw});
    const double ratio = ms[0] / ms[1];
    std::printf("%s\n", title);
    std::printf("  engine: %.3f ms per frame\n", ms[0]);
    std::printf("  plain OpenGL: %.3f ms per frame\n", ms[1]);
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
        EngineDynamicScene engineDynamic;
        PlainScene plainScene;
        PlainSmallScene plainSmall;
        PlainDynamicScene plainDynamic;
        if (!engineScene.Build(engine, quads) || !engineSmall.BuildSmall(engine, smallQuads) ||
            !engineDynamic.Build(engine)) {
            std::fprintf(stderr, "frame-gl: the engine's scenes cannot be built\n");
            status = 1;
        } else {
            const HDC dc = static_cast<C3DEngineGL*>(engine)->m_Device.m_hDC;
            plainScene.Build(quads, ctx, dc);
            plainSmall.Build(smallQuads, ctx, dc);
            plainDynamic.Build(ctx, dc);
            char fillTitle[160], objectTitle[160], dynamicTitle[200];
            FillSceneTitle(fillTitle, sizeof fillTitle);
            ObjectSceneTitle(objectTitle, sizeof objectTitle);
            DynamicSceneTitle(dynamicTitle, sizeof dynamicTitle);
            const double fill = CompareScene(fillTitle, frames, [&] { engineScene.Draw(engine); },
                                             [&] { plainScene.Draw(); });
            const double objects = CompareScene(objectTitle, frames, [&] { engineSmall.Draw(engine); },
                                                [&] { plainSmall.Draw(); });
            const double dynamic = CompareScene(dynamicTitle, frames, [&] { engineDynamic.Draw(engine); },
                                                [&] { plainDynamic.Draw(); });
            std::printf("ratio: %.3f\n", std::max({fill, objects, dynamic}));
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
