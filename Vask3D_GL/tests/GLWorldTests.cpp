// The first frames of a world with the OpenGL renderer installed through the
// module registry, as the shell installs it.
#include <string>

#include "GLTestKit.h"
#include "Vask3D/3DWorld.h"
#include "VaskUtils/Parameters.h"

using namespace glkit;

namespace {

// Reads the frame's pixel where the game would draw.
class CReadingWorld : public CWorld {
public:
    // Nothing is drawn here, so the centre pixel keeps the frame's clear colour. m_nDraws shows
    // how many frames reached Draw.
    Result Draw() override {
        m_nPixel = ReadPixel(kWidth / 2, kHeight / 2);
        ++m_nDraws;
        return ERR_OK;
    }

    u32 m_nPixel = 0;
    int m_nDraws = 0;
};

// The create and destroy pair stored in the registry entry; destroy deletes what CreateEngineGL
// made.
CModule* CreateGLModule(WorldContext* context) { return CreateEngineGL(context); }
void DestroyGLModule(CModule* module) { delete module; }

class GLWorld : public GLWindowTest {};

TEST_F(GLWorld, FirstFramesDrawOverTheClearColourAndPresent) {
    // The fixture's engine is removed because world.Load makes its own through the registry.
    DeleteEngine();  // the world makes its own
    CReadingWorld world;
    WorldContext* wctx = world.m_pContext;
    ModuleEntry* entry = RegisterModule(MODULE_3D, wctx);
    ASSERT_NE(entry, nullptr);
    *entry = {&RendererDescriptors[4], &CreateGLModule, &DestroyGLModule};
    ASSERT_EQ(ValidPlatform(4, 0, 0, 0, wctx), ERR_OK);

    // Clear channels 24, 56 and 72 are 0x18, 0x38 and 0x48, hence the expected pixel 0xFF183848.
    const std::string text =
        "[LIGHT]\nCOLOR_CLEAR_A=255\nCOLOR_CLEAR_R=24\nCOLOR_CLEAR_G=56\nCOLOR_CLEAR_B=72\n";
    CParameters_Static params(text.data(), static_cast<u32>(text.size()));
    ASSERT_EQ(world.SetParameters(&params, nullptr, nullptr, nullptr, 0, nullptr, nullptr), ERR_OK);

    const HWND w = NewWindow();
    ASSERT_EQ(world.Load(w, kWidth, kHeight, 32, 0, 0, 0, 1, u"", 0xFFFF, 0xFFFF), ERR_OK)
        << "last error " << std::hex << wctx->m_nLastError;
    ASSERT_NE(world.m_p3DEngine, nullptr);
    EXPECT_NE(wctx->m_pRendererDevice, nullptr);
    EXPECT_GT(wctx->m_nMaxTextureWidth, 0u);

    // Three frames, so Draw must run once per frame.
    for (int frame = 0; frame < 3; ++frame) ASSERT_EQ(world.RunFrame(), ERR_OK);
    EXPECT_EQ(world.m_nDraws, 3);
    EXPECT_EQ(world.m_nPixel, 0xFF183848u);

    EXPECT_EQ(world.Unload(), ERR_OK);
    // Unloading the world must leave no GL context current.
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
}

}  // namespace
