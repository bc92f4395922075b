// The Direct3D renderer's engine and camera.
#include <cmath>
#include <cstring>

#include "DX81TestKit.h"
#include "PresentStateKit.h"
#include "Vask3D_DX81/3DCameraDX81.h"

namespace {

using dx81kit::kHeight;
using dx81kit::kWidth;
using glkit::ReadPixel;

class DX81Engine : public dx81kit::DX81WindowTest {};

TEST_F(DX81Engine, LoadRefusesANullWindowAndReportsAMissingRuntime) {
    // A null window is refused before any Direct3D object is made: Load returns ERR_INVALIDARG,
    // stores the same code as the context's last error and leaves m_pD3D null.
    EXPECT_EQ(engine->Load(nullptr), ERR_INVALIDARG);
    EXPECT_EQ(ctx->m_nLastError, ERR_INVALIDARG);
    EXPECT_EQ(engine->m_Device.m_pD3D, nullptr);

    // With the runtime hook set, Load fails with ERR_NODEVICE on a real window and leaves this
    // exact message as the context's last error text.
    g_D3D8TestHooks.noRuntime = TRUE;
    EXPECT_EQ(engine->Load(NewWindow()), ERR_NODEVICE);
    EXPECT_EQ(std::u16string(ctx->m_szLastError), u"No compatible DirectX 8.1 was found");
}

TEST_F(DX81Engine, FallsBackToTheReferenceDeviceAfterFourFailedAttempts) {
    // The hook fails the first four device creations, so the fifth attempt is the one that
    // succeeds, and it belongs to the reference rasterizer.
    g_D3D8TestHooks.failCreateDevice = 4;
    ASSERT_EQ(engine->Load(NewWindow()), ERR_OK);
    EXPECT_EQ(engine->m_Device.m_bReferenceDevice, 1);
    // The reference rasterizer's first attempt, hardware vertex processing.
    EXPECT_EQ(engine->m_Device.m_nDeviceDescription, 0x201u);
    EXPECT_EQ(engine->m_Device.m_nBehaviorFlags, D3DCREATE_HARDWARE_VERTEXPROCESSING);
}

TEST_F(DX81Engine, NoDeviceAtAllIsErrNoDevice) {
    // Eight failures leave no creation attempt that succeeds, so Load reports ERR_NODEVICE and
    // keeps no device pointer.
    g_D3D8TestHooks.failCreateDevice = 8;
    EXPECT_EQ(engine->Load(NewWindow()), ERR_NODEVICE);
    EXPECT_EQ(engine->m_Device.m_pDevice, nullptr);
}

TEST_F(DX81Engine, FailedCapsReleaseTheDevice) {
    // The device is created but its caps query fails, so Load returns ERR_FAIL and must release
    // the device again, leaving m_pDevice null.
    g_D3D8TestHooks.failCaps = TRUE;
    EXPECT_EQ(engine->Load(NewWindow()), ERR_FAIL);
    EXPECT_EQ(engine->m_Device.m_pDevice, nullptr);
}

TEST_F(DX81Engine, PresentParametersFollowModeAndVSync) {
    // Windowed rows keep the default interval and X8R8G8B8 at any depth, with vsync choosing
    // COPY_VSYNC over DISCARD; full-screen rows always discard, vsync picks INTERVAL_ONE over
    // IMMEDIATE, and depth 16 gives R5G6B5.
    const struct {
        u8 full, vsync, depth;
        DWORD swap, interval, format;
    } rows[] = {
        {0, 1, 32, D3DSWAPEFFECT_COPY_VSYNC, D3DPRESENT_INTERVAL_DEFAULT, D3DFMT_X8R8G8B8},
        {0, 0, 16, D3DSWAPEFFECT_DISCARD, D3DPRESENT_INTERVAL_DEFAULT, D3DFMT_X8R8G8B8},
        {1, 1, 32, D3DSWAPEFFECT_DISCARD, D3DPRESENT_INTERVAL_ONE, D3DFMT_X8R8G8B8},
        {1, 0, 16, D3DSWAPEFFECT_DISCARD, D3DPRESENT_INTERVAL_IMMEDIATE, D3DFMT_R5G6B5},
    };
    // One window serves every row; the Unload at the end of each row lets the next Load build its
    // present parameters from scratch.
    const HWND w = NewWindow();
    for (const auto& row : rows) {
        ctx->m_bFullScreen = row.full;
        ctx->m_bVSync = row.vsync;
        ctx->m_nColorDepth = row.depth;
        ASSERT_EQ(engine->Load(w), ERR_OK);
        const D3DPRESENT_PARAMETERS& p = engine->m_Device.m_PresentParams;
        EXPECT_EQ(p.SwapEffect, row.swap);
        EXPECT_EQ(p.FullScreen_PresentationInterval, row.interval);
        EXPECT_EQ(p.BackBufferFormat, row.format);
        EXPECT_EQ(p.Windowed, row.full ? FALSE : TRUE);
        EXPECT_EQ(p.AutoDepthStencilFormat, D3DFMT_D24S8);
        EXPECT_EQ(p.BackBufferWidth, kWidth);
        EXPECT_EQ(engine->m_Device.m_nDeviceDescription, 0x101u);
        engine->Unload();
    }
}

TEST_F(DX81Engine, AFrameClearsToTheClearColourAndPresents) {
    Loaded();
    ASSERT_EQ(engine->BeginScene(), ERR_OK);
    // BeginScene clears the target before anything is drawn, so the centre pixel already holds the
    // clear colour.
    EXPECT_EQ(ReadPixel(kWidth / 2, kHeight / 2), 0xFF183848u);
    EXPECT_EQ(engine->EndScene(), ERR_OK);
    // x & (x - 1) is zero only for a power of two (256 & 255 = 0), so the frame leaves a positive
    // power-of-two maximum texture width in the context.
    EXPECT_GT(ctx->m_nMaxTextureWidth, 0u);
    EXPECT_EQ(ctx->m_nMaxTextureWidth & (ctx->m_nMaxTextureWidth - 1), 0u);
}

TEST_F(DX81Engine, ALostDeviceDrawsNothingAndANotResetDeviceIsReset) {
    Loaded();
    // A lost device makes BeginScene refuse the frame.
    g_D3D8TestHooks.cooperativeLevel = D3DERR_DEVICELOST;
    EXPECT_EQ(engine->BeginScene(), ERR_FAIL);
    // DEVICENOTRESET makes BeginScene reset the device but still skip this frame; the reset makes
    // a new, nonzero state block handle.
    g_D3D8TestHooks.cooperativeLevel = D3DERR_DEVICENOTRESET;
    const u32 oldBlock = engine->m_Device.m_hStateBlock;
    EXPECT_EQ(engine->BeginScene(), ERR_FAIL);
    EXPECT_NE(engine->m_Device.m_hStateBlock, 0u);
    EXPECT_NE(engine->m_Device.m_hStateBlock, oldBlock);
    // Once the cooperative level is OK again, a whole frame succeeds.
    g_D3D8TestHooks.cooperativeLevel = D3D_OK;
    EXPECT_EQ(engine->BeginScene(), ERR_OK);
    EXPECT_EQ(engine->EndScene(), ERR_OK);
    // A failing Present shows up only in EndScene; BeginScene still succeeds.
    g_D3D8TestHooks.failPresent = TRUE;
    ASSERT_EQ(engine->BeginScene(), ERR_OK);
    EXPECT_EQ(engine->EndScene(), ERR_FAIL);
}

TEST_F(DX81Engine, AResetThatFailsTwiceIsErrNoDevice) {
    const HWND w = Loaded();
    // A single failed Reset is retried and the mode change succeeds; two failures end with
    // ERR_NODEVICE.
    g_D3D8TestHooks.failResets = 1;
    EXPECT_EQ(engine->SetDisplayMode(w, kWidth, kHeight, 0, 32, 0), ERR_OK);
    g_D3D8TestHooks.failResets = 2;
    EXPECT_EQ(engine->SetDisplayMode(w, kWidth, kHeight, 0, 32, 0), ERR_NODEVICE);
}

TEST_F(DX81Engine, TheBackBufferKeepsTheRealSizeAfterADisplayChange) {
    const HWND w = Loaded();
    // A half-size mode with a scale of 2 still keeps the back buffer at the full window size
    // (kWidth / 2 × 2 = kWidth).
    ctx->m_vScale[0] = ctx->m_vScale[1] = 2.0f;
    ASSERT_EQ(engine->SetDisplayMode(w, kWidth / 2, kHeight / 2, 0, 32, 0), ERR_OK);
    EXPECT_EQ(engine->m_Device.m_PresentParams.BackBufferWidth, kWidth);
    EXPECT_EQ(engine->m_Device.m_PresentParams.BackBufferHeight, kHeight);
}

TEST_F(DX81Engine, LightsPointFromTheirPositionToTheOrigin) {
    Loaded();
    // Light 0 comes out directional with a direction y of -1, both in the context and in the
    // Direct3D light; light 1 becomes a point light with constant attenuation 1.
    ASSERT_EQ(engine->SetLight(0), ERR_OK);
    EXPECT_FLOAT_EQ(ctx->m_aLights[0].m_vDirection[1], -1.0f);
    EXPECT_FLOAT_EQ(engine->m_Device.m_aD3DLights[0].Direction.y, -1.0f);
    EXPECT_EQ(engine->m_Device.m_aD3DLights[0].Type, D3DLIGHT_DIRECTIONAL);
    ASSERT_EQ(engine->SetLight(1), ERR_OK);
    EXPECT_EQ(ctx->m_aLights[1].m_vDirection[0], 0.0f);
    EXPECT_EQ(engine->m_Device.m_aD3DLights[1].Type, D3DLIGHT_POINT);
    EXPECT_FLOAT_EQ(engine->m_Device.m_aD3DLights[1].Attenuation0, 1.0f);
}

TEST_F(DX81Engine, FogWithoutWBasedFogClearsTheWorldsFogFlags) {
    // The hook takes W-based fog out of the reported raster caps, so FogingInit clears both the
    // enabled and the configured fog flag.
    g_D3D8TestHooks.rasterCapsMask = D3DPRASTERCAPS_WFOG;
    Loaded();
    engine->FogingInit();
    EXPECT_EQ(ctx->m_Fog.m_bEnabled, 0);
    EXPECT_EQ(ctx->m_Fog.m_bEnabledConfigured, 0);
}

TEST_F(DX81Engine, StencilSupportNeedsInvert) {
    Loaded();
    EXPECT_EQ(engine->CheckStencilSupport(), ERR_OK);
    // Taking the invert operation out of the stencil caps is enough to make CheckStencilSupport
    // fail.
    engine->m_Device.m_Caps.StencilCaps &= ~D3DSTENCILCAPS_INVERT;
    EXPECT_EQ(engine->CheckStencilSupport(), ERR_FAIL);
    EXPECT_EQ(engine->CheckShaderSupport(), ERR_FAIL);
}

TEST_F(DX81Engine, UnknownIndexKindsLeaveTheLastErrorAlone) {
    Loaded();
    // The sentinel 1234 shows that CreateObjectIndex neither succeeds nor writes a last error for
    // the unknown kind 3.
    ctx->m_nLastError = 1234;
    EXPECT_EQ(engine->CreateObjectIndex(4, 3), nullptr);
    EXPECT_EQ(ctx->m_nLastError, 1234u);
}

TEST_F(DX81Engine, TablesMapTheSharedEnumerations) {
    EXPECT_EQ(D3DBlendFactor(0), D3DBLEND_ONE);
    EXPECT_EQ(D3DBlendFactor(10), D3DBLEND_INVSRCALPHA);
    // Index 12 is past the blend table and maps to 0; a primitive type of -1 maps to a point list,
    // and a cull value of -1 maps to CCW, the same as 1.
    EXPECT_EQ(D3DBlendFactor(12), 0u);
    EXPECT_EQ(D3DCompareFunc(3), D3DCMP_LESSEQUAL);
    EXPECT_EQ(D3DPrimitiveType(-1), D3DPT_POINTLIST);
    EXPECT_EQ(D3DPrimitiveType(0), D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(D3DCullMode(0), D3DCULL_NONE);
    EXPECT_EQ(D3DCullMode(1), D3DCULL_CCW);
    EXPECT_EQ(D3DCullMode(2), D3DCULL_CW);
    EXPECT_EQ(D3DCullMode(-1), D3DCULL_CCW);
}

TEST_F(DX81Engine, TheCameraHandsOverMatricesAndLeavesThePerspectiveLast) {
    Loaded();
    ctx->m_matProjection[0] = 3.0f;
    ctx->m_matOrtho[0] = 7.0f;
    // Ortho is applied first and perspective last, so the projection transform holds the
    // perspective's 3 and not the ortho's 7.
    engine->m_pCamera->ApplyOrtho();
    engine->m_pCamera->ApplyPerspective();
    D3DMATRIX m{};
    Device()->GetTransform(D3DTS_PROJECTION, &m);
    EXPECT_EQ(m.m[0][0], 3.0f);
    // On this device SetScissor fails, while DisableScissor still succeeds.
    EXPECT_EQ(engine->m_pCamera->SetScissor(0, 0, 4, 4), ERR_FAIL);
    EXPECT_EQ(engine->m_pCamera->DisableScissor(), ERR_OK);
}

// The brightness is applied inside the layer's Present, in the context whose
// states the layer keeps a copy of: none may change under it.
TEST_F(DX81Engine, TheBrightnessPassLeavesTheContextAsTheLayerLeftIt) {
    Loaded();
    ASSERT_EQ(engine->BeginScene(), ERR_OK);
    glkit::ExpectTheRampPassLeavesTheStateAsFound(
        [&](const WORD* ramp) {
            // The helper's ramp is copied into a D3DGAMMARAMP, three channels of 256 WORDs, and
            // set on the device without calibration.
            D3DGAMMARAMP r;
            std::memcpy(&r, ramp, sizeof r);
            Device()->SetGammaRamp(D3DSGR_NO_CALIBRATION, &r);
        },
        [&] { return engine->EndScene() == ERR_OK; });
}

TEST(DX81Gamma, RampsFollowThePowerCurveAndStayInRange) {
    WORD ramp[256];
    // A gamma of 128 gives 0, 33024 and 65535 at entries 0, 128 and 255; 255 saturates, so even
    // entry 0 is 65535.
    BuildGammaRampDX81(128, ramp);
    EXPECT_EQ(ramp[0], 0);
    EXPECT_EQ(ramp[128], 33024);
    EXPECT_EQ(ramp[255], 65535);
    BuildGammaRampDX81(255, ramp);
    EXPECT_EQ(ramp[0], 65535);
    EXPECT_EQ(ramp[100], 65535);
    // Gammas outside 1 to 255 (0, 300 and -5) must still produce a ramp that never decreases.
    for (i32 g : {0, 300, -5}) {
        BuildGammaRampDX81(g, ramp);
        for (int i = 1; i < 256; ++i) EXPECT_GE(ramp[i], ramp[i - 1]) << "gamma " << g;
    }
}

}  // namespace
