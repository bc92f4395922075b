/*
 * These tests cover the world shell. They check how modules are registered and chosen
 * (RegisterModule, ValidPlatform, FreeModuleLists), and how Load installs them, reads the engine
 * parameter text and opens the pack archive. They also check how window messages fill the
 * context's key, button, mouse and character state, how SetViewport scales, and how RunFrame
 * drives Update, the scene and Draw. The mock modules append each call to g_Mock.calls as a
 * string, so a test can compare the exact order, and g_Mock.liveModules counts modules not yet
 * destroyed. The order the world needs is: register entries, ValidPlatform, an optional
 * SetParameters, Load, frames, then Unload.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "MockModules.h"
#include "TestSupport.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D/KeyTable.h"
#include "Vask3D/Math.h"
#include "Vask3D/RegisterModules.h"
#include "VaskUtils/Format.h"
#include "VaskUtils/Packer.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/UtilsString.h"
#include "platform/Window.h"

using vaskmock::g_Mock;

namespace {

// The window handle is only stored and compared; the world and the capture recorder pass it along
// unchanged.
const HWND kWindow = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x5150));

// Context strings may be null, so a null pointer is turned into an empty string rather than being
// handed to the std::u16string constructor.
std::u16string Text(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }

// memcpy copies the float's bit pattern into a u32, so a default can be compared exactly by its
// bits.
u32 FloatBits(f32 f) {
    u32 bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

// A world whose game steps are observable and can fail or re-enter the frame.
class CTestWorld : public CWorld {
public:
    // The base class's Update only runs at the end. Before it, this override logs the frame's
    // character as Update finds it, pumps the characters queued for this frame through OnMessage
    // as if typed mid-frame, and optionally re-enters RunFrame once. It can also fail before
    // reaching the base class.
    Result Update() override {
        g_Mock.Record("world.Update");
        m_aCharsSeen.push_back(m_pContext->m_nLastChar);
        // std::exchange empties the queue before the characters are pumped, so they are sent
        // during this Update only and not again in the frames that follow.
        for (WPARAM c : std::exchange(m_aCharsInUpdate, {})) {
            OnMessage(WorldMessage{kWindow, WM_CHAR, c, 0, {0, 0, 0}});
        }
        if (m_bReenter) {
            m_bReenter = false;  // once, so that a missing guard shows as a nested frame
            // m_nInnerResult starts at 12345, so a test can tell that the nested RunFrame ran and
            // what it returned.
            m_nInnerResult = RunFrame();
        }
        // Returning before CWorld::Update means the base step never runs.
        // FailingUpdateEndsTheFrameWithoutDrawing shows that RunFrame then stops without drawing.
        if (m_bFailUpdate) return ERR_FAIL;
        return CWorld::Update();
    }
    Result Draw() override {
        g_Mock.Record("world.Draw");
        return ERR_OK;
    }

    bool m_bFailUpdate = false;
    bool m_bReenter = false;
    Result m_nInnerResult = 12345;
    std::vector<u16> m_aCharsSeen;  // the frame's character as each Update found it
    std::vector<WPARAM> m_aCharsInUpdate;  // typed during the next Update, pumped inside the frame
};

// Capture calls of the world, seen through the hook.
struct CaptureRecord {
    // The members are static so that the plain function pointers stored in g_WorldCaptureHooks can
    // reach them without an instance.
    static inline HWND captured = nullptr;
    static inline int releases = 0;
    // Set hands back the window captured before the call and records the new one.
    static HWND Set(HWND window) {
        HWND old = captured;
        captured = window;
        return old;
    }
    // Release always answers TRUE and counts every call, even when nothing was captured, so tests
    // can count releases separately from what is held.
    static BOOL Release() {
        captured = nullptr;
        releases++;
        return TRUE;
    }
};

// The input kind has no descriptor table of its own here, so the tests supply one with id 0, which
// is the id the ValidPlatform calls below pass for input.
const ModuleDescriptor kInputDescriptor = {0, u"IN", u"Test input", 0x10000, 0x04000000};

class WorldTest : public ::testing::Test {
protected:
    // The capture hooks are global, so SetUp saves them and TearDown puts them back; otherwise the
    // recorder would stay installed for later tests.
    void SetUp() override {
        g_Mock.Reset();
        m_SavedHooks = g_WorldCaptureHooks;
        g_WorldCaptureHooks = {&CaptureRecord::Set, &CaptureRecord::Release};
        CaptureRecord::captured = nullptr;
        CaptureRecord::releases = 0;
        m_pWorld = std::make_unique<CTestWorld>();
        ctx = m_pWorld->m_pContext;
    }
    // The world is destroyed first, so any module it created and never destroyed shows as a
    // nonzero liveModules count.
    void TearDown() override {
        m_pWorld.reset();
        g_WorldCaptureHooks = m_SavedHooks;
        EXPECT_EQ(g_Mock.liveModules, 0) << "a module outlived the world";
    }

    // A fresh world and log for one case of a table.
    void NewWorld() {
        // The old world goes before the log is reset, so its destroy calls do not land in the next
        // case's log, and a leak is reported for the case that caused it.
        m_pWorld.reset();
        EXPECT_EQ(g_Mock.liveModules, 0);
        g_Mock.Reset();
        m_pWorld = std::make_unique<CTestWorld>();
        ctx = m_pWorld->m_pContext;
    }

    ModuleEntry* Register(u32 kind, const ModuleDescriptor* d, ModuleCreateFn create,
                          ModuleDestroyFn destroy = &vaskmock::DestroyMock) {
        // RegisterModule hands back a zeroed entry that is already linked into the kind's list;
        // here it is filled with descriptor, create and destroy. A null entry is flagged and left
        // unfilled.
        ModuleEntry* e = RegisterModule(kind, ctx);
        EXPECT_NE(e, nullptr);
        if (e) *e = {d, create, destroy};
        return e;
    }

    // The GL renderer row, DirectX audio and the OS network, as the shell would offer them.
    void SelectModules(bool audio = true, bool network = true) {
        // The ids passed to ValidPlatform (renderer 4, audio 2, input 0, network 1) match the
        // descriptors registered here. A kind with nothing registered, such as input, is simply
        // left empty, and so are audio and network when they are left out.
        Register(MODULE_3D, &RendererDescriptors[4], &vaskmock::CreateMockRenderer);
        if (audio) Register(MODULE_AUDIO, &AudioDescriptors[2], &vaskmock::CreateMockAudio);
        if (network) Register(MODULE_NETWORK, &NetworkDescriptors[1], &vaskmock::CreateMockNetwork);
        // An ASSERT in a void helper returns only from the helper; the calling test goes on,
        // already marked as failed.
        ASSERT_EQ(ValidPlatform(4, 2, 0, 1, ctx), ERR_OK);
    }

    void UseParams(const std::string& text) {
        m_ParamText = text;
        // The text is kept in a member for as long as the parameters object that was handed its
        // address.
        m_pParams = std::make_unique<CParameters_Static>(m_ParamText.data(),
                                                         static_cast<u32>(m_ParamText.size()));
        // With no pack path and no entry finder, SetParameters opens no archive (see
        // SetParametersWithoutPackPathOrLookupOpensNothing), so only the engine parameters take
        // effect.
        ASSERT_EQ(m_pWorld->SetParameters(m_pParams.get(), nullptr, nullptr, nullptr, 0, nullptr,
                                          nullptr),
                  ERR_OK);
    }

    Result LoadWorld(u16 realWidth = 0xFFFF, u16 realHeight = 0xFFFF) {
        // The virtual size is 1024x768 at 32 bits. A real size of 0xFFFF on both sides lets Load
        // derive the real size from the virtual size and m_vScale, as RealSizeFollowsScaleFactors
        // traces.
        return m_pWorld->Load(kWindow, 1024, 768, 32, 0, 0, 1, 1, u"Data\\", realWidth, realHeight);
    }

    vaskmock::CMockRenderer* Renderer() {
        // The cast holds only after a load with CreateMockRenderer registered for MODULE_3D, which
        // is what SelectModules registers.
        return static_cast<vaskmock::CMockRenderer*>(m_pWorld->m_p3DEngine);
    }

    Result Send(UINT message, WPARAM wParam, LPARAM lParam = 0) {
        return m_pWorld->OnMessage(WorldMessage{kWindow, message, wParam, lParam, {0, 0, 0}});
    }

    std::unique_ptr<CTestWorld> m_pWorld;
    WorldContext* ctx = nullptr;
    std::string m_ParamText;
    std::unique_ptr<CParameters_Static> m_pParams;
    WorldCaptureHooks m_SavedHooks{};
};

// ---- construction ----------------------------------------------------------

TEST_F(WorldTest, ConstructorSetsContextDefaults) {
    // A fresh world links its context back to itself, sets unit scale, a prefix length of -1 and
    // both depth flags, and holds no engine, math or pack file until Load.
    EXPECT_EQ(ctx->m_pWorld, m_pWorld.get());
    EXPECT_EQ(ctx->m_nPathPrefixLength, -1);
    EXPECT_EQ(ctx->m_vScale[0], 1.0f);
    EXPECT_EQ(ctx->m_vScale[1], 1.0f);
    EXPECT_EQ(ctx->m_vScale[2], 1.0f);
    EXPECT_EQ(ctx->m_bDepthEnable[0], 1);
    EXPECT_EQ(ctx->m_bDepthEnable[1], 1);
    EXPECT_EQ(ctx->m_nRenderState, 0);
    EXPECT_EQ(m_pWorld->m_p3DEngine, nullptr);
    EXPECT_EQ(m_pWorld->m_pMath, nullptr);
    EXPECT_EQ(ctx->m_MainPacker.m_pFile, nullptr);
}

// ---- engine parameters -----------------------------------------------------

TEST_F(WorldTest, EmptyParameterTextGivesEveryDefault) {
    // No keys at all means every value comes from its default. Each configured record must be
    // byte-identical to the live one after Load.
    SelectModules();
    UseParams("");
    ASSERT_EQ(LoadWorld(), ERR_OK);

    const FogRecord& fog = ctx->m_Fog;
    EXPECT_EQ(fog.m_bEnabled, 1);
    EXPECT_EQ(fog.m_bEnabledConfigured, 1);
    EXPECT_EQ(fog.m_fStart, 1000.0f);
    EXPECT_EQ(fog.m_fEnd, 2000.0f);
    EXPECT_EQ(fog.m_fDensity, 1.0f);
    EXPECT_EQ(fog.m_nColor, 0xFFD4DDEEu);
    EXPECT_EQ(fog.m_bSupported, 1);
    EXPECT_EQ(fog.m_nMode, 0u);

    EXPECT_EQ(ctx->m_fViewNear, 1.0f);
    EXPECT_EQ(ctx->m_fViewFar, 20000.0f);
    EXPECT_EQ(ctx->m_fScreenNear, -1000.0f);
    EXPECT_EQ(ctx->m_fScreenFar, 1000.0f);
    EXPECT_EQ(ctx->m_fFieldOfView, 45.0f);

    struct LightDefaults {
        f32 pos[3];
        f32 materialSpecular;
    };
    // The two default lights differ only in position and in their material's specular value.
    const LightDefaults lights[2] = {{{-5000.0f, 0.0f, -2000.0f}, 12.0f},
                                     {{-10000.0f, 8000.0f, -10000.0f}, 1.0f}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const LightRecord& l = ctx->m_aLights[i];
        EXPECT_EQ(l.m_bEnabled, 1);
        EXPECT_EQ(l.m_bEnabledConfigured, 1);
        EXPECT_EQ(l.m_nType, 1);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(l.m_vPosition[k], lights[i].pos[k]);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(l.m_vDirection[k], 0.0f);
        EXPECT_EQ(l.m_fDiffuse, 1.0f);
        EXPECT_EQ(l.m_fSpecular, 0.6f);
        EXPECT_EQ(l.m_fAmbient, 0.3f);
        EXPECT_EQ(l.m_fMaterialDiffuse, 1.0f);
        EXPECT_EQ(l.m_fMaterialSpecular, lights[i].materialSpecular);
        EXPECT_EQ(l.m_fMaterialAmbient, 1.0f);
        EXPECT_EQ(std::memcmp(&l, &ctx->m_aLightsConfigured[i], sizeof(l)), 0);
    }
    EXPECT_EQ(std::memcmp(&fog, &ctx->m_FogConfigured, sizeof(fog)), 0);

    // Each of these is a two-entry array, and both entries are set together.
    const u8* pairs[] = {ctx->m_bLighting, ctx->m_bSpecular, ctx->m_bAlpha, ctx->m_bStencilShadow,
                         ctx->m_bDepthEnable};
    for (const u8* pair : pairs) {
        EXPECT_EQ(pair[0], 1);
        EXPECT_EQ(pair[1], 1);
    }
    EXPECT_EQ(ctx->m_nClearColor, 0x00969696u);
    EXPECT_EQ(ctx->m_nAmbientColor, 0x007F7F7Fu);
    EXPECT_EQ(ctx->m_bWireframe, 0);
    EXPECT_EQ(ctx->m_nWireframeColor, 0x00009600u);
    EXPECT_EQ(ctx->m_bText, 0);
    EXPECT_EQ(ctx->m_nTextColor, 0x0000FFFFu);
    EXPECT_EQ(ctx->m_nGammaInitial, 128);
    EXPECT_EQ(ctx->m_aGammaCorrect[0], 0);
    EXPECT_EQ(ctx->m_aGammaCorrect[1], 0);
    EXPECT_EQ(ctx->m_aGammaCorrect[2], 0);
    EXPECT_EQ(ctx->m_fPointSpriteMinSize, 0.0f);
    EXPECT_EQ(ctx->m_fPointSpriteMaxSize, 100.0f);
    EXPECT_EQ(ctx->m_aPointSpriteAttenuation[0], 1.0f);
    EXPECT_EQ(ctx->m_aPointSpriteAttenuation[1], 0.0f);
    // The third attenuation default is compared by its bit pattern, so a float printed or rounded
    // differently cannot pass.
    EXPECT_EQ(FloatBits(ctx->m_aPointSpriteAttenuation[2]), 0x3727C5ACu);
    // The camera's gamma correction runs only when GAMMA_CORRECTION_ENABLE is set, as the next
    // test shows.
    EXPECT_FALSE(g_Mock.Has("camera.ApplyGammaCorrection"));
}

// Every section is given a value different from its default, so any key that is not read leaves a
// default behind and the test fails.
TEST_F(WorldTest, EveryParameterKeyIsRead) {
    SelectModules();
    UseParams(
        "[FOG]\nFOG_ENABLE=0\nFOG_START=10.5\nFOG_END=20.25\nFOG_DENSITY=0.5\n"
        "FOG_COLOR_A=1\nFOG_COLOR_R=2\nFOG_COLOR_G=3\nFOG_COLOR_B=4\n"
        "[CAMERA]\nVIEW_NEAR_DISTANCE=2.5\nVIEW_FAR_DISTANCE=3000\nVIEW_NEAR_DISTANCE_SCREEN=-50\n"
        "VIEW_FAR_DISTANCE_SCREEN=60\nVIEW_DEG_FIELD=60\n"
        "[LIGHT]\nLIGHT_1_ENABLE=0\nLIGHT_1_TYPE=0\nLIGHT_1_POS_X=1\nLIGHT_1_POS_Y=2\nLIGHT_1_POS_Z=3\n"
        "LIGHT_1_DIFFUSE=0.25\nLIGHT_1_SPECULAR=0.5\nLIGHT_1_AMBIENT=0.75\n"
        "MATERIAL_1_DIFFUSE=2\nMATERIAL_1_SPECULAR=3\nMATERIAL_1_AMBIENT=4\n"
        "LIGHT_2_ENABLE=0\nLIGHT_2_TYPE=7\nLIGHT_2_POS_X=11\nLIGHT_2_POS_Y=12\nLIGHT_2_POS_Z=13\n"
        "LIGHT_2_DIFFUSE=0.125\nLIGHT_2_SPECULAR=0.375\nLIGHT_2_AMBIENT=0.625\n"
        "MATERIAL_2_DIFFUSE=5\nMATERIAL_2_SPECULAR=6\nMATERIAL_2_AMBIENT=7\n"
        "LIGHTING_ENABLE=0\nCOLOR_CLEAR_A=16\nCOLOR_CLEAR_R=32\nCOLOR_CLEAR_G=48\nCOLOR_CLEAR_B=64\n"
        "AMBIENT_COLOR_A=1\nAMBIENT_COLOR_R=2\nAMBIENT_COLOR_G=3\nAMBIENT_COLOR_B=5\n"
        "SPECULAR_ENABLE=0\nALPHA_ENABLE=0\n"
        "[WIREFRAME]\nRENDER_WIREFRAME_ENABLE=1\nWIREFRAME_COLOR_A=9\nWIREFRAME_COLOR_R=8\n"
        "WIREFRAME_COLOR_G=7\nWIREFRAME_COLOR_B=6\n"
        "[TEXT]\nTEXT_ENABLE=1\nCOLOR_TEXT_A=255\nCOLOR_TEXT_R=128\nCOLOR_TEXT_G=64\nCOLOR_TEXT_B=32\n"
        "[GAMMA_CORRECTION]\nGAMMA_INITIAL=200\nGAMMA_CORRECT_RED=-3\nGAMMA_CORRECT_GREEN=4\n"
        "GAMMA_CORRECT_BLUE=5\nGAMMA_CORRECTION_ENABLE=1\n"
        "[POINT_SPRITE]\nMIN_SIZE=1.5\nMAX_SIZE=64\nATTENUATION_0=0.5\nATTENUATION_1=0.25\n"
        "ATTENUATION_2=0.125\n"
        "[STENCIL_SHADOW]\nSTENCIL_SHADOW=0\n");
    ASSERT_EQ(LoadWorld(), ERR_OK);

    const FogRecord& fog = ctx->m_Fog;
    EXPECT_EQ(fog.m_bEnabled, 0);
    EXPECT_EQ(fog.m_bEnabledConfigured, 0);
    EXPECT_EQ(fog.m_fStart, 10.5f);
    EXPECT_EQ(fog.m_fEnd, 20.25f);
    EXPECT_EQ(fog.m_fDensity, 0.5f);
    // The colour is built as A<<24 | R<<16 | G<<8 | B, so the channels 1, 2, 3 and 4 give
    // 0x01020304.
    EXPECT_EQ(fog.m_nColor, 0x01020304u);
    // m_bSupported stays 1 with FOG_ENABLE=0, so it is not taken from that key.
    EXPECT_EQ(fog.m_bSupported, 1);
    EXPECT_EQ(std::memcmp(&fog, &ctx->m_FogConfigured, sizeof(fog)), 0);

    EXPECT_EQ(ctx->m_fViewNear, 2.5f);
    EXPECT_EQ(ctx->m_fViewFar, 3000.0f);
    EXPECT_EQ(ctx->m_fScreenNear, -50.0f);
    EXPECT_EQ(ctx->m_fScreenFar, 60.0f);
    EXPECT_EQ(ctx->m_fFieldOfView, 60.0f);

    struct LightValues {
        i32 type;
        f32 pos[3];
        f32 light[3];
        f32 material[3];
    };
    const LightValues expected[2] = {{0, {1, 2, 3}, {0.25f, 0.5f, 0.75f}, {2, 3, 4}},
                                     {7, {11, 12, 13}, {0.125f, 0.375f, 0.625f}, {5, 6, 7}}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const LightRecord& l = ctx->m_aLights[i];
        EXPECT_EQ(l.m_bEnabled, 0);
        EXPECT_EQ(l.m_bEnabledConfigured, 0);
        EXPECT_EQ(l.m_nType, expected[i].type);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(l.m_vPosition[k], expected[i].pos[k]);
        EXPECT_EQ(l.m_fDiffuse, expected[i].light[0]);
        EXPECT_EQ(l.m_fSpecular, expected[i].light[1]);
        EXPECT_EQ(l.m_fAmbient, expected[i].light[2]);
        EXPECT_EQ(l.m_fMaterialDiffuse, expected[i].material[0]);
        EXPECT_EQ(l.m_fMaterialSpecular, expected[i].material[1]);
        EXPECT_EQ(l.m_fMaterialAmbient, expected[i].material[2]);
        EXPECT_EQ(std::memcmp(&l, &ctx->m_aLightsConfigured[i], sizeof(l)), 0);
    }

    // No key in the text touches the depth pair, so it is left out of this check.
    const u8* pairs[] = {ctx->m_bLighting, ctx->m_bSpecular, ctx->m_bAlpha, ctx->m_bStencilShadow};
    for (const u8* pair : pairs) {
        EXPECT_EQ(pair[0], 0);
        EXPECT_EQ(pair[1], 0);
    }
    EXPECT_EQ(ctx->m_nClearColor, 0x10203040u);
    EXPECT_EQ(ctx->m_nAmbientColor, 0x01020305u);
    EXPECT_EQ(ctx->m_bWireframe, 1);
    EXPECT_EQ(ctx->m_nWireframeColor, 0x09080706u);
    EXPECT_EQ(ctx->m_bText, 1);
    EXPECT_EQ(ctx->m_nTextColor, 0xFF804020u);
    EXPECT_EQ(ctx->m_nGammaInitial, 200);
    EXPECT_EQ(ctx->m_aGammaCorrect[0], -3);
    EXPECT_EQ(ctx->m_aGammaCorrect[1], 4);
    EXPECT_EQ(ctx->m_aGammaCorrect[2], 5);
    EXPECT_EQ(ctx->m_fPointSpriteMinSize, 1.5f);
    EXPECT_EQ(ctx->m_fPointSpriteMaxSize, 64.0f);
    EXPECT_EQ(ctx->m_aPointSpriteAttenuation[0], 0.5f);
    EXPECT_EQ(ctx->m_aPointSpriteAttenuation[1], 0.25f);
    EXPECT_EQ(ctx->m_aPointSpriteAttenuation[2], 0.125f);
    EXPECT_TRUE(g_Mock.Has("camera.ApplyGammaCorrection"));
}

// Each channel is clamped to 0..255 before it is shifted into place. In the first case B=256
// becomes FF. In the second, A=-1 becomes 0 and G=1000 becomes FF. In the third, A=4096 becomes
// FF, R=-4096 and B=-1 become 0, and G=1 gives 0xFF000100.
TEST_F(WorldTest, ColourChannelsAreClampedBeforeComposing) {
    struct Case {
        const char* text;
        u32 expected;
    };
    const Case cases[] = {
        {"COLOR_CLEAR_A=0\nCOLOR_CLEAR_R=0\nCOLOR_CLEAR_G=0\nCOLOR_CLEAR_B=256\n", 0x000000FFu},
        {"COLOR_CLEAR_A=-1\nCOLOR_CLEAR_R=255\nCOLOR_CLEAR_G=1000\nCOLOR_CLEAR_B=0\n", 0x00FFFF00u},
        {"COLOR_CLEAR_A=4096\nCOLOR_CLEAR_R=-4096\nCOLOR_CLEAR_G=1\nCOLOR_CLEAR_B=-1\n", 0xFF000100u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case needs its own world, because a loaded world refuses a second Load.
        NewWorld();
        SelectModules();
        UseParams(std::string("[LIGHT]\n") + c.text);
        ASSERT_EQ(LoadWorld(), ERR_OK);
        EXPECT_EQ(ctx->m_nClearColor, c.expected);
    }
}

// ---- loading ---------------------------------------------------------------

TEST_F(WorldTest, LoadInstallsModulesInOrder) {
    // All three modules load first. Then fog, point sprites and lighting are set up on the
    // renderer, both lights are set, and finally the camera is reset, rotated and given a viewport
    // of the virtual size.
    SelectModules();
    UseParams("");
    ASSERT_EQ(LoadWorld(), ERR_OK);

    const std::vector<std::string> expected = {
        "renderer.Load",         "audio.Load",
        "network.Load",          "renderer.FogingInit",
        "renderer.PointSpriteInit", "renderer.LightingInit(4294967295)",
        "renderer.SetLight(0)",  "renderer.SetLight(1)",
        "camera.ResetMatrices",  "camera.SetRotation(1)",
        "camera.SetViewport(0,0,1024,768)"};
    EXPECT_EQ(g_Mock.calls, expected);
    EXPECT_EQ(ctx->m_nRenderState, 1);
    EXPECT_EQ(ctx->m_hWnd, kWindow);
    EXPECT_EQ(ctx->m_nColorDepth, 32);
    EXPECT_EQ(ctx->m_bVSync, 1);
    EXPECT_EQ(ctx->m_nOrientation, 1u);
    EXPECT_EQ(ctx->m_nVirtualWidth, 1024);
    EXPECT_EQ(ctx->m_nRealHeight, 768);
    EXPECT_EQ(ctx->m_pMath, m_pWorld->m_pMath);
    EXPECT_NE(ctx->m_pMath, nullptr);
    EXPECT_EQ(ctx->m_pTimerFactor, m_pWorld->m_pTimerFactor);
    EXPECT_NE(ctx->m_pTimerFactor, nullptr);
    EXPECT_NE(m_pWorld->m_pAudioEngine, nullptr);
    EXPECT_NE(m_pWorld->m_pNetworkEngine, nullptr);
    EXPECT_EQ(m_pWorld->m_pInputEngine, nullptr);
    // The aspect ratio comes from the virtual size: 1024 / 768.
    EXPECT_EQ(ctx->m_fAspectRatio, 1024.0f / 768.0f);
}

// A real size of 0xFFFF is derived as the virtual size times the scale, so 1.5 gives 1536x1152. A
// given 800x600 is stored as it is, yet the viewport stays at 1024x768, because the viewport
// follows virtual size times scale and not the real size passed in.
TEST_F(WorldTest, RealSizeFollowsScaleFactors) {
    struct Case {
        f32 scale;
        u16 realWidth, realHeight;
        u16 expectedWidth, expectedHeight;
        const char* viewport;
    };
    const Case cases[] = {
        {1.0f, 0xFFFF, 0xFFFF, 1024, 768, "camera.SetViewport(0,0,1024,768)"},
        {1.5f, 0xFFFF, 0xFFFF, 1536, 1152, "camera.SetViewport(0,0,1536,1152)"},
        {1.0f, 800, 600, 800, 600, "camera.SetViewport(0,0,1024,768)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        NewWorld();
        // The scale is written before Load, since Load reads m_vScale to derive the real size.
        ctx->m_vScale[0] = c.scale;
        ctx->m_vScale[1] = c.scale;
        SelectModules(false, false);
        ASSERT_EQ(LoadWorld(c.realWidth, c.realHeight), ERR_OK);
        EXPECT_EQ(ctx->m_nRealWidth, c.expectedWidth);
        EXPECT_EQ(ctx->m_nRealHeight, c.expectedHeight);
        EXPECT_EQ(ctx->m_nVirtualWidth, 1024);
        EXPECT_EQ(ctx->m_nVirtualHeight, 768);
        EXPECT_TRUE(g_Mock.Has(c.viewport));
    }
}

// Without SetParameters, Load still succeeds and every value takes its default, as with an empty
// text.
TEST_F(WorldTest, LoadWithoutParametersUsesDefaults) {
    SelectModules(false, false);
    ASSERT_EQ(LoadWorld(), ERR_OK);
    EXPECT_EQ(ctx->m_nClearColor, 0x00969696u);
    EXPECT_EQ(ctx->m_fViewFar, 20000.0f);
}

// Each case makes one renderer step fail. Load must return ERR_FAIL with no later step run, and
// the camera must never be reset. An Unload afterwards still destroys every module, and a second
// Unload is harmless.
TEST_F(WorldTest, RendererStepFailureFailsLoadAndUnloadCleansUp) {
    struct Case {
        bool vaskmock::MockState::*flag;
        const char* lastCall;
    };
    const Case cases[] = {
        {&vaskmock::MockState::failRendererLoad, "renderer.Load"},
        {&vaskmock::MockState::failFogingInit, "renderer.FogingInit"},
        {&vaskmock::MockState::failPointSpriteInit, "renderer.PointSpriteInit"},
        {&vaskmock::MockState::failLightingInit, "renderer.LightingInit(4294967295)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastCall);
        NewWorld();
        SelectModules();
        // The member pointer lets one table choose which of the mock's failure flags to set.
        g_Mock.*c.flag = true;
        EXPECT_EQ(LoadWorld(), ERR_FAIL);
        ASSERT_FALSE(g_Mock.calls.empty());
        // The renderer's Load fails before the other modules load; nothing runs after a failed step.
        std::string last;
        // rfind with position 0 tests for the "renderer." prefix, so last ends up as the final
        // renderer call made.
        for (const std::string& call : g_Mock.calls) {
            if (call.rfind("renderer.", 0) == 0) last = call;
        }
        EXPECT_EQ(last, c.lastCall);
        EXPECT_FALSE(g_Mock.Has("camera.ResetMatrices"));

        g_Mock.calls.clear();
        EXPECT_EQ(m_pWorld->Unload(), ERR_OK);
        EXPECT_EQ(g_Mock.liveModules, 0);
        EXPECT_EQ(m_pWorld->m_p3DEngine, nullptr);
        EXPECT_EQ(m_pWorld->m_pAudioEngine, nullptr);
        EXPECT_EQ(m_pWorld->m_pMath, nullptr);
        EXPECT_EQ(ctx->m_pMath, nullptr);
        // A second Unload finds nothing left to do.
        EXPECT_EQ(m_pWorld->Unload(), ERR_OK);
    }
}

// A failing SetLight does not fail Load, and the second light is still tried after the first
// fails.
TEST_F(WorldTest, SetLightFailuresAreIgnored) {
    SelectModules(false, false);
    g_Mock.failSetLight = true;
    EXPECT_EQ(LoadWorld(), ERR_OK);
    EXPECT_TRUE(g_Mock.Has("renderer.SetLight(1)"));
}

// With nothing registered, Load reports ERR_INVALIDARG with its text, and Unload copes with a
// world that never loaded.
TEST_F(WorldTest, MissingRendererIsReported) {
    EXPECT_EQ(LoadWorld(), ERR_INVALIDARG);
    EXPECT_EQ(ctx->m_nLastError, ERR_INVALIDARG);
    EXPECT_EQ(Text(ctx->m_szLastError), u"The main module is not correctly registered");
    EXPECT_EQ(m_pWorld->Unload(), ERR_OK);
}

// A renderer whose create function returns nothing is reported as ERR_OUTOFMEMORY, both from Load
// and in m_nLastError.
TEST_F(WorldTest, RendererThatCannotBeCreatedIsOutOfMemory) {
    Register(MODULE_3D, &RendererDescriptors[4], &vaskmock::CreateNothing);
    ASSERT_EQ(ValidPlatform(4, 0, 0, 0, ctx), ERR_OK);
    EXPECT_EQ(LoadWorld(), ERR_OUTOFMEMORY);
    EXPECT_EQ(ctx->m_nLastError, ERR_OUTOFMEMORY);
    EXPECT_EQ(m_pWorld->Unload(), ERR_OK);
}

// A failed create for an optional module fails the whole Load with the kind's own text.
// renderer.Load is never called, so every module is created before any of them loads.
TEST_F(WorldTest, OptionalModuleThatCannotBeCreatedIsReported) {
    struct Case {
        u32 kind;
        const ModuleDescriptor* descriptor;
        const char16_t* text;
    };
    const Case cases[] = {
        {MODULE_AUDIO, &AudioDescriptors[2], u"The audio module could not be created"},
        {MODULE_INPUT, &kInputDescriptor, u"The input module could not be created"},
        {MODULE_NETWORK, &NetworkDescriptors[1], u"The network module could not be created"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        NewWorld();
        Register(MODULE_3D, &RendererDescriptors[4], &vaskmock::CreateMockRenderer);
        Register(c.kind, c.descriptor, &vaskmock::CreateNothing);
        // Only the case's kind has an entry, so the other optional ids match nothing and those
        // kinds stay empty.
        ASSERT_EQ(ValidPlatform(4, 2, 0, 1, ctx), ERR_OK);
        EXPECT_EQ(LoadWorld(), ERR_FAIL);
        EXPECT_EQ(Text(ctx->m_szLastError), Text(c.text));
        EXPECT_FALSE(g_Mock.Has("renderer.Load"));
        EXPECT_EQ(m_pWorld->Unload(), ERR_OK);
        EXPECT_EQ(g_Mock.liveModules, 0);
    }
}

// When an optional module's Load fails, it is unloaded and destroyed and its pointer is left null.
// Load still succeeds, carries on to lighting and keeps the device text. The two live modules are
// the renderer and the other optional module.
TEST_F(WorldTest, OptionalModuleLoadFailureLeavesItOut) {
    struct Case {
        bool vaskmock::MockState::*flag;
        const char* name;
        const char16_t* text;
    };
    const Case cases[] = {
        {&vaskmock::MockState::failAudioLoad, "audio", u"No audio device was found"},
        {&vaskmock::MockState::failNetworkLoad, "network", u"No network device was found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewWorld();
        SelectModules();
        g_Mock.*c.flag = true;
        ASSERT_EQ(LoadWorld(), ERR_OK);
        EXPECT_EQ(Text(ctx->m_szLastError), Text(c.text));
        const std::string name = c.name;
        EXPECT_TRUE(g_Mock.Has(name + ".Unload"));
        EXPECT_TRUE(g_Mock.Has("destroy." + name));
        EXPECT_TRUE(g_Mock.Has("renderer.LightingInit(4294967295)"));
        CModule* failed = name == "audio" ? m_pWorld->m_pAudioEngine : m_pWorld->m_pNetworkEngine;
        CModule* other = name == "audio" ? m_pWorld->m_pNetworkEngine : m_pWorld->m_pAudioEngine;
        EXPECT_EQ(failed, nullptr);
        EXPECT_NE(other, nullptr);
        EXPECT_EQ(g_Mock.liveModules, 2);
    }
}

// Leaving audio out is no error, so no error text is set.
TEST_F(WorldTest, NoAudioSelectedLoadsWithoutIt) {
    SelectModules(false, true);
    ASSERT_EQ(LoadWorld(), ERR_OK);
    EXPECT_EQ(m_pWorld->m_pAudioEngine, nullptr);
    EXPECT_EQ(Text(ctx->m_szLastError), u"");
}

TEST_F(WorldTest, InputModuleIsLoadedWhenSelected) {
    Register(MODULE_3D, &RendererDescriptors[4], &vaskmock::CreateMockRenderer);
    Register(MODULE_INPUT, &kInputDescriptor, &vaskmock::CreateMockInput);
    // Id 0 selects kInputDescriptor for input; the ids 9 for audio and network match nothing
    // registered.
    ASSERT_EQ(ValidPlatform(4, 9, 0, 9, ctx), ERR_OK);
    ASSERT_EQ(LoadWorld(), ERR_OK);
    EXPECT_NE(m_pWorld->m_pInputEngine, nullptr);
    EXPECT_TRUE(g_Mock.Has("input.Load"));
}

// Unload goes through the modules in the order renderer, audio, network, and unloads each one
// before destroying it. It then closes the pack file, frees the timer and frees every module list.
TEST_F(WorldTest, UnloadReleasesEverythingInOrder) {
    vasktest::TempDir dir;
    const auto pak = dir.Write("main.pak", std::string(16, '\0'));
    SelectModules();
    ASSERT_EQ(m_pWorld->SetParameters(nullptr, nullptr, nullptr, FromUtf8(pak.string()).c_str(), 0,
                                      &PackerFindEntry, nullptr),
              ERR_OK);
    ASSERT_EQ(LoadWorld(), ERR_OK);
    // This entry is registered after Load, so a module list exists when Unload runs and its
    // freeing can be checked.
    Register(MODULE_AUDIO, &AudioDescriptors[1], &vaskmock::CreateMockAudio);  // a list to free
    g_Mock.calls.clear();

    EXPECT_EQ(m_pWorld->Unload(), ERR_OK);
    const std::vector<std::string> expected = {"renderer.Unload", "destroy.renderer", "audio.Unload",
                                               "destroy.audio",   "network.Unload",   "destroy.network"};
    EXPECT_EQ(g_Mock.calls, expected);
    EXPECT_EQ(ctx->m_MainPacker.m_pFile, nullptr);
    EXPECT_EQ(m_pWorld->m_pTimerFactor, nullptr);
    EXPECT_EQ(ctx->m_pTimerFactor, nullptr);
    for (ModuleEntry** list : ctx->m_aModuleLists) EXPECT_EQ(list, nullptr);
}

// A second Load is refused with its text, and the modules, math and timer are not replaced. After
// Unload the world loads again without a new ValidPlatform, so the chosen modules outlive Unload.
TEST_F(WorldTest, SecondLoadIsRefusedUntilUnload) {
    SelectModules();
    ASSERT_EQ(LoadWorld(), ERR_OK);
    C3DEngine* const renderer = m_pWorld->m_p3DEngine;
    CMath* const math = m_pWorld->m_pMath;
    CTimerFactor* const timer = m_pWorld->m_pTimerFactor;
    EXPECT_EQ(g_Mock.liveModules, 3);

    EXPECT_EQ(LoadWorld(), ERR_FAIL);
    EXPECT_EQ(ToUtf8(ctx->m_szLastError), "The world is already loaded");
    EXPECT_EQ(g_Mock.liveModules, 3) << "no second set of modules";
    EXPECT_EQ(m_pWorld->m_p3DEngine, renderer);
    EXPECT_EQ(m_pWorld->m_pMath, math);
    EXPECT_EQ(m_pWorld->m_pTimerFactor, timer);
    EXPECT_EQ(ctx->m_pMath, math);

    ASSERT_EQ(m_pWorld->Unload(), ERR_OK);
    EXPECT_EQ(g_Mock.liveModules, 0);
    EXPECT_EQ(LoadWorld(), ERR_OK) << "a world loads again after Unload";
    EXPECT_EQ(g_Mock.liveModules, 3);
}

// Destroying a world that is still loaded must destroy its modules too.
TEST_F(WorldTest, DestroyingALoadedWorldReleasesItsModules) {
    SelectModules();
    ASSERT_EQ(LoadWorld(), ERR_OK);
    EXPECT_EQ(g_Mock.liveModules, 3);
    m_pWorld.reset();
    EXPECT_EQ(g_Mock.liveModules, 0);
}

// ---- pack archive ----------------------------------------------------------

TEST_F(WorldTest, SetParametersOpensThePackArchive) {
    // SetParameters stores the parameter objects, the finder and the log path. When it has both a
    // pack path and a finder, it opens the pack and stores the base offset.
    vasktest::TempDir dir;
    const std::u16string first = FromUtf8(dir.Write("a.pak", "AAAA").string());
    const std::u16string second = FromUtf8(dir.Write("b.pak", "BBBB").string());
    CParameters_Static world("", 0);
    CParameters_Static game("", 0);

    ASSERT_EQ(m_pWorld->SetParameters(&world, &game, nullptr, first.c_str(), 12, &PackerFindEntry,
                                      u"log.txt"),
              ERR_OK);
    EXPECT_EQ(ctx->m_pParamsWorld, &world);
    EXPECT_EQ(ctx->m_pParamsGame, &game);
    EXPECT_EQ(ctx->m_pfnPackerFindEntry, &PackerFindEntry);
    EXPECT_EQ(Text(ctx->m_szLogPath), u"log.txt");
    EXPECT_EQ(Text(ctx->m_MainPacker.m_szPath), first);
    EXPECT_EQ(ctx->m_MainPacker.m_nBaseOffset, 12u);
    std::FILE* firstFile = ctx->m_MainPacker.m_pFile;
    ASSERT_NE(firstFile, nullptr);
    EXPECT_EQ(std::fgetc(firstFile), 'A');

    // The same path keeps the open file; only the base offset changes.
    ASSERT_EQ(m_pWorld->SetParameters(&world, &game, nullptr, first.c_str(), 4, &PackerFindEntry,
                                      nullptr),
              ERR_OK);
    // A null log path leaves the earlier log path in place.
    EXPECT_EQ(ctx->m_MainPacker.m_pFile, firstFile);
    EXPECT_EQ(ctx->m_MainPacker.m_nBaseOffset, 4u);
    EXPECT_EQ(Text(ctx->m_szLogPath), u"log.txt");

    ASSERT_EQ(m_pWorld->SetParameters(&world, &game, nullptr, second.c_str(), 0, &PackerFindEntry,
                                      nullptr),
              ERR_OK);
    EXPECT_EQ(Text(ctx->m_MainPacker.m_szPath), second);
    ASSERT_NE(ctx->m_MainPacker.m_pFile, nullptr);
    // The file position is unknown at this point, so it is rewound before the first byte is read.
    std::rewind(ctx->m_MainPacker.m_pFile);
    EXPECT_EQ(std::fgetc(ctx->m_MainPacker.m_pFile), 'B');
}

// Opening the pack needs both the path and the finder; either one alone opens nothing and is not
// an error.
TEST_F(WorldTest, SetParametersWithoutPackPathOrLookupOpensNothing) {
    vasktest::TempDir dir;
    const std::u16string path = FromUtf8(dir.Write("a.pak", "AAAA").string());
    EXPECT_EQ(m_pWorld->SetParameters(nullptr, nullptr, nullptr, path.c_str(), 0, nullptr, nullptr),
              ERR_OK);
    EXPECT_EQ(ctx->m_MainPacker.m_pFile, nullptr);
    EXPECT_EQ(m_pWorld->SetParameters(nullptr, nullptr, nullptr, nullptr, 0, &PackerFindEntry, nullptr),
              ERR_OK);
    EXPECT_EQ(ctx->m_MainPacker.m_pFile, nullptr);
}

// A missing pack gives ERR_PAK_NOT_FOUND and the text "Missing file: " followed by the path, and
// leaves no file open.
TEST_F(WorldTest, MissingPackArchiveIsReported) {
    vasktest::TempDir dir;
    const std::u16string path = FromUtf8((dir / "missing.pak").string());
    EXPECT_EQ(m_pWorld->SetParameters(nullptr, nullptr, nullptr, path.c_str(), 0, &PackerFindEntry,
                                      nullptr),
              ERR_PAK_NOT_FOUND);
    EXPECT_EQ(ctx->m_nLastError, ERR_PAK_NOT_FOUND);
    EXPECT_EQ(Text(ctx->m_szLastError), u"Missing file: " + path);
    EXPECT_EQ(ctx->m_MainPacker.m_pFile, nullptr);

    // Windows separators are shown as the system was asked for the file.
    const std::u16string windowsPath = FromUtf8(dir.Path().string()) + u"\\sub\\missing.pak";
    EXPECT_EQ(m_pWorld->SetParameters(nullptr, nullptr, nullptr, windowsPath.c_str(), 0, &PackerFindEntry,
                                      nullptr),
              ERR_PAK_NOT_FOUND);
    // The backslashes were turned into the system's separators before the file was asked for, and
    // the text shows that form.
    EXPECT_EQ(Text(ctx->m_szLastError), u"Missing file: " + FromUtf8((dir / "sub" / "missing.pak").string()));

    // Created afterwards, the same path is tried again.
    dir.Write("missing.pak", "X");
    EXPECT_EQ(m_pWorld->SetParameters(nullptr, nullptr, nullptr, path.c_str(), 0, &PackerFindEntry,
                                      nullptr),
              ERR_OK);
    EXPECT_NE(ctx->m_MainPacker.m_pFile, nullptr);
}

// The path is 300 units long. The message is cut to MAX_PATH_UNITS - 1 units, and the log path is
// left alone because the call passes none.
TEST_F(WorldTest, LongMissingPathIsTruncatedInTheErrorText) {
    StringCopy(ctx->m_szLogPath, u"sentinel");
    const std::u16string path = u"/nonexistent/" + std::u16string(287, u'x');
    ASSERT_EQ(path.size(), 300u);
    EXPECT_EQ(m_pWorld->SetParameters(nullptr, nullptr, nullptr, path.c_str(), 0, &PackerFindEntry,
                                      nullptr),
              ERR_PAK_NOT_FOUND);
    const std::u16string text = Text(ctx->m_szLastError);
    EXPECT_EQ(text.size(), MAX_PATH_UNITS - 1);
    EXPECT_EQ(text, (u"Missing file: " + path).substr(0, MAX_PATH_UNITS - 1));
    EXPECT_EQ(Text(ctx->m_szLogPath), u"sentinel");
}

// ---- messages --------------------------------------------------------------

TEST_F(WorldTest, KeyDownAndUpFillTheKeyTables) {
    // OnMessage returns ERR_FAIL for key messages even though it records them. The tables are
    // indexed through VirtualKeyToKeyIndex, not by the virtual key itself.
    EXPECT_EQ(Send(WM_KEYDOWN, 'A'), ERR_FAIL);
    const u8 a = VirtualKeyToKeyIndex['A'];
    EXPECT_EQ(ctx->m_aKeyDown[a], 1);
    EXPECT_EQ(ctx->m_aKeyPressed[a], 1);
    EXPECT_EQ(ctx->m_nKeyPressedCount, 1);
    EXPECT_EQ(ctx->m_aKeyReleased[a], 0);

    EXPECT_EQ(Send(WM_KEYUP, 'A'), ERR_FAIL);
    EXPECT_EQ(ctx->m_aKeyDown[a], 0);
    EXPECT_EQ(ctx->m_aKeyReleased[a], 1);
    EXPECT_EQ(ctx->m_nKeyReleasedCount, 1);
}

// A key-up with no matching key-down still bumps the release count but sets no released flag.
TEST_F(WorldTest, KeyUpWithoutKeyDownOnlyCounts) {
    Send(WM_KEYUP, VK_SPACE);
    EXPECT_EQ(ctx->m_nKeyReleasedCount, 1);
    EXPECT_EQ(ctx->m_aKeyReleased[VirtualKeyToKeyIndex[VK_SPACE]], 0);
}

// The pressed count is eight bits wide, so 256 presses bring it back to 0 and one more makes it 1.
TEST_F(WorldTest, KeyPressedCountWrapsAt256) {
    for (int i = 0; i < 256; ++i) Send(WM_KEYDOWN, 'B');
    EXPECT_EQ(ctx->m_nKeyPressedCount, 0);
    Send(WM_KEYDOWN, 'B');
    EXPECT_EQ(ctx->m_nKeyPressedCount, 1);
}

// Codes at or past 256 fall outside the table and are dropped without counting; this includes
// 0x141 and the all-ones value.
TEST_F(WorldTest, KeyCodesOutsideTheTableAreIgnored) {
    for (WPARAM key : {WPARAM{256}, WPARAM{0x141}, WPARAM{0xFFFFFFFF}, ~WPARAM{0}}) {
        SCOPED_TRACE(key);
        Send(WM_KEYDOWN, key);
        Send(WM_KEYUP, key);
    }
    EXPECT_EQ(ctx->m_nKeyPressedCount, 0);
    EXPECT_EQ(ctx->m_nKeyReleasedCount, 0);
    for (u32 i = 0; i < KEY_INDEX_COUNT; ++i) {
        EXPECT_EQ(ctx->m_aKeyDown[i], 0);
        EXPECT_EQ(ctx->m_aKeyPressed[i], 0);
    }
}

// With an input module loaded, key messages are left to it and the world does not count them, but
// WM_CHAR is still stored.
TEST_F(WorldTest, KeysAreLeftToAnInstalledInputModule) {
    Register(MODULE_3D, &RendererDescriptors[4], &vaskmock::CreateMockRenderer);
    Register(MODULE_INPUT, &kInputDescriptor, &vaskmock::CreateMockInput);
    ASSERT_EQ(ValidPlatform(4, 0, 0, 0, ctx), ERR_OK);
    ASSERT_EQ(LoadWorld(), ERR_OK);
    Send(WM_KEYDOWN, 'C');
    Send(WM_KEYUP, 'C');
    EXPECT_EQ(ctx->m_nKeyPressedCount, 0);
    EXPECT_EQ(ctx->m_nKeyReleasedCount, 0);
    Send(WM_CHAR, 'c');
    EXPECT_EQ(ctx->m_nLastChar, u'c');
}

// Only the low 16 bits are kept: 0x12345 is stored as 0x2345.
TEST_F(WorldTest, CharKeepsTheLow16Bits) {
    Send(WM_CHAR, 0x12345);
    EXPECT_EQ(ctx->m_nLastChar, 0x2345);
}

// Each frame's Update sees one character, and the rest wait in typing order. A zero is not queued,
// and 0x10000, being zero in its low 16 bits, is dropped the same way. Characters typed inside an
// Update belong to the next frame, and the queue survives Unload and Load. After the last frame,
// m_nLastChar is 0.
TEST_F(WorldTest, CharsTypedWithinAFrameReachTheFramesThatFollowInOrder) {
    const struct Case {
        const char* label;
        std::vector<WPARAM> before;  // typed before the first frame
        std::vector<WPARAM> during;  // typed during the first frame's Update
        bool unload;                 // the world unloaded and loaded again before the first frame
        std::vector<u16> seen;       // by the Update of each frame
    } cases[] = {
        {"three at once", {'a', 'b', 'c'}, {}, false, {'a', 'b', 'c', 0}},
        {"Backspace and Enter keep their places", {'a', 8, 'b', 13, 127, 10}, {}, false,
         {'a', 8, 'b', 13, 127, 10, 0}},
        {"a surrogate pair", {0xD83D, 0xDE00}, {}, false, {0xD83D, 0xDE00, 0}},
        {"a zero is no character", {'a', 0, 0x10000, 'b'}, {}, false, {'a', 'b', 0}},
        {"one typed during a frame is the next frame's", {'a'}, {'b', 'c'}, false, {'a', 'b', 'c', 0}},
        {"even with none before it", {}, {'b'}, false, {0, 'b', 0}},
        {"Unload and Load keep them", {'a', 'b', 'c'}, {}, true, {'a', 'b', 'c', 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        NewWorld();
        SelectModules(false, false);
        ASSERT_EQ(LoadWorld(), ERR_OK);
        for (WPARAM ch : c.before) Send(WM_CHAR, ch);
        if (c.unload) {
            ASSERT_EQ(m_pWorld->Unload(), ERR_OK);
            SelectModules(false, false);
            ASSERT_EQ(LoadWorld(), ERR_OK);
        }
        m_pWorld->m_aCharsInUpdate = c.during;
        // One frame runs for each expected entry; the final frame finds no character left and sees
        // 0.
        for (size_t i = 0; i < c.seen.size(); ++i) ASSERT_EQ(m_pWorld->RunFrame(), ERR_OK);
        EXPECT_EQ(m_pWorld->m_aCharsSeen, c.seen);
        EXPECT_EQ(ctx->m_nLastChar, 0);
    }
}

TEST_F(WorldTest, CharsPastTheBoundAreDroppedNewestFirst) {
    // At most one character for the current frame plus kWaitingCharCapacity waiting ones are held.
    const u32 kept = 1 + CWorld::kWaitingCharCapacity;  // the frame's own and those that wait
    std::vector<u16> typed;
    for (u32 i = 0; i < kept + 5; ++i) {
        typed.push_back(static_cast<u16>(0x4E00 + i));
        Send(WM_CHAR, typed.back());
    }
    // Frames run until the queue is empty: the first kept characters arrive in order, and the five
    // typed after the bound never arrive.
    for (u32 i = 0; i <= kept; ++i) ASSERT_EQ(m_pWorld->RunFrame(), ERR_OK);
    std::vector<u16> expected(typed.begin(), typed.begin() + kept);
    expected.push_back(0);
    EXPECT_EQ(m_pWorld->m_aCharsSeen, expected);

    // Room again once they are handed on.
    m_pWorld->m_aCharsSeen.clear();
    // Once the queue has been handed on, there is room again for new characters.
    Send(WM_CHAR, 'x');
    Send(WM_CHAR, 'y');
    for (int i = 0; i < 3; ++i) ASSERT_EQ(m_pWorld->RunFrame(), ERR_OK);
    EXPECT_EQ(m_pWorld->m_aCharsSeen, (std::vector<u16>{'x', 'y', 0}));
}

// A move stores the earlier position as the previous one. Coordinates come out of the low and high
// words unsigned, so 65535 stays 65535.
TEST_F(WorldTest, MouseMoveAndLeftPressTrackPositions) {
    Send(WM_MOUSEMOVE, 0, MAKELPARAM(10, 20));
    Send(WM_MOUSEMOVE, 0, MAKELPARAM(65535, 30));
    EXPECT_EQ(ctx->m_vMousePrevPos[0], 10.0f);
    EXPECT_EQ(ctx->m_vMousePrevPos[1], 20.0f);
    EXPECT_EQ(ctx->m_vMousePos[0], 65535.0f);
    EXPECT_EQ(ctx->m_vMousePos[1], 30.0f);

    // A left press captures the window and sets the press position together with the down and
    // pressed flags.
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 50));
    EXPECT_EQ(CaptureRecord::captured, kWindow);
    EXPECT_EQ(ctx->m_vMousePrevPos[0], 65535.0f);
    EXPECT_EQ(ctx->m_vMousePos[0], 40.0f);
    EXPECT_EQ(ctx->m_vMousePressPos[0], 40.0f);
    EXPECT_EQ(ctx->m_vMousePressPos[1], 50.0f);
    EXPECT_EQ(ctx->m_aButtonDown[0], 1);
    EXPECT_EQ(ctx->m_aButtonPressed[0], 1);

    // Button-up does not move the recorded position.
    Send(WM_LBUTTONUP, 0, MAKELPARAM(99, 99));
    EXPECT_EQ(ctx->m_vMousePos[0], 40.0f);
    EXPECT_EQ(ctx->m_aButtonDown[0], 0);
    EXPECT_EQ(ctx->m_aButtonReleased[0], 1);
    EXPECT_EQ(CaptureRecord::captured, nullptr);
}

// Capture is released only when no button is left down. The cases show button index 0 is left, 1
// is middle and 2 is right.
TEST_F(WorldTest, CaptureStaysWhileAnotherButtonIsHeld) {
    struct Case {
        UINT down1, down2, up1;
        u32 released;
    };
    const Case cases[] = {
        {WM_RBUTTONDOWN, WM_LBUTTONDOWN, WM_LBUTTONUP, 0},
        {WM_MBUTTONDOWN, WM_LBUTTONDOWN, WM_LBUTTONUP, 0},
        {WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_MBUTTONUP, 1},
        {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_RBUTTONUP, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.up1);
        // All cases share one world, so the button state and the recorder are reset before each
        // case.
        std::memset(ctx->m_aButtonDown, 0, sizeof(ctx->m_aButtonDown));
        std::memset(ctx->m_aButtonReleased, 0, sizeof(ctx->m_aButtonReleased));
        CaptureRecord::captured = nullptr;
        CaptureRecord::releases = 0;
        Send(c.down1, 0);
        Send(c.down2, 0);
        EXPECT_EQ(CaptureRecord::captured, kWindow);
        Send(c.up1, 0);
        EXPECT_EQ(CaptureRecord::releases, 0);
        EXPECT_EQ(CaptureRecord::captured, kWindow);
        EXPECT_EQ(ctx->m_aButtonReleased[c.released], 1);
        EXPECT_EQ(ctx->m_aButtonDown[c.released], 0);
    }
}

// Each button-up calls the release hook, even with no button down, but the released flag is set
// only for a button that was down.
TEST_F(WorldTest, ButtonUpWithoutDownReleasesCaptureButSetsNoFlag) {
    for (UINT up : {WM_LBUTTONUP, WM_MBUTTONUP, WM_RBUTTONUP}) Send(up, 0);
    EXPECT_EQ(CaptureRecord::releases, 3);
    for (u8 released : ctx->m_aButtonReleased) EXPECT_EQ(released, 0);
}

TEST_F(WorldTest, OtherMessagesChangeNothing) {
    // The whole context is snapshotted as bytes, so any field changed by an unhandled message
    // makes the comparison fail.
    const std::vector<u8> before(reinterpret_cast<u8*>(ctx), reinterpret_cast<u8*>(ctx + 1));
    EXPECT_EQ(Send(WM_TIMER, 1, 2), ERR_FAIL);
    EXPECT_EQ(Send(WM_MOUSEWHEEL, 0x00780000, 0), ERR_FAIL);
    const std::vector<u8> after(reinterpret_cast<u8*>(ctx), reinterpret_cast<u8*>(ctx + 1));
    EXPECT_TRUE(before == after);
}

// ---- viewport --------------------------------------------------------------

TEST_F(WorldTest, SetViewportScalesFromTheVirtualSize) {
    SelectModules(false, false);
    ASSERT_EQ(LoadWorld(), ERR_OK);
    g_Mock.calls.clear();
    // The scale is real size over virtual size: 800/1024 = 0.78125 and 600/768 = 0.78125, while z
    // stays 1. The last argument decides whether the camera viewport is set too; with 0 only the
    // scale changes, giving 512/1024 = 0.5.
    EXPECT_EQ(m_pWorld->SetViewport(800, 600, 1), ERR_OK);
    EXPECT_EQ(ctx->m_vScale[0], 0.78125f);
    EXPECT_EQ(ctx->m_vScale[1], 0.78125f);
    EXPECT_EQ(ctx->m_vScale[2], 1.0f);
    EXPECT_EQ(ctx->m_nRealWidth, 800);
    EXPECT_EQ(ctx->m_nRealHeight, 600);
    EXPECT_EQ(ctx->m_nRenderState, 1);
    EXPECT_EQ(g_Mock.calls, std::vector<std::string>{"camera.SetViewport(0,0,800,600)"});

    g_Mock.calls.clear();
    EXPECT_EQ(m_pWorld->SetViewport(512, 384, 0), ERR_OK);
    EXPECT_EQ(ctx->m_vScale[0], 0.5f);
    EXPECT_TRUE(g_Mock.calls.empty());
}

TEST_F(WorldTest, SetViewportIgnoresAMinimisedWindow) {
    SelectModules(false, false);
    ASSERT_EQ(LoadWorld(), ERR_OK);
    g_Mock.calls.clear();
    // A zero width or height, as a minimised window reports, is ignored entirely: no size, scale
    // or camera change.
    for (auto [w, h] : {std::pair<u16, u16>{0, 600}, {800, 0}, {0, 0}}) {
        EXPECT_EQ(m_pWorld->SetViewport(w, h, 1), ERR_OK);
    }
    EXPECT_EQ(ctx->m_nRealWidth, 1024);
    EXPECT_EQ(ctx->m_nRealHeight, 768);
    EXPECT_EQ(ctx->m_vScale[0], 1.0f);
    EXPECT_EQ(ctx->m_vScale[1], 1.0f);
    EXPECT_TRUE(g_Mock.calls.empty());
}

TEST_F(WorldTest, SetViewportBeforeLoadNeedsNoRendererOrVirtualSize) {
    // Before Load the virtual size is 0, yet the scale stays a finite 1.0. Render state becomes 2.
    EXPECT_EQ(m_pWorld->SetViewport(800, 600, 1), ERR_OK);
    EXPECT_EQ(ctx->m_nRealWidth, 800);
    EXPECT_TRUE(std::isfinite(ctx->m_vScale[0]));
    EXPECT_TRUE(std::isfinite(ctx->m_vScale[1]));
    EXPECT_EQ(ctx->m_vScale[0], 1.0f);
    EXPECT_EQ(ctx->m_nRenderState, 2);

    // A renderer without a camera is skipped as well.
    ctx->m_nVirtualWidth = 400;
    ctx->m_nVirtualHeight = 300;
    vaskmock::CMockRenderer renderer(ctx);
    m_pWorld->m_p3DEngine = &renderer;
    // With a 400x300 virtual size, 800/400 gives a scale of 2.0, and the renderer, which has no
    // camera, gets no call.
    EXPECT_EQ(m_pWorld->SetViewport(800, 600, 1), ERR_OK);
    EXPECT_EQ(ctx->m_vScale[0], 2.0f);
    // The pointer is cleared before the stack renderer goes out of scope, so the world is not left
    // holding it.
    m_pWorld->m_p3DEngine = nullptr;
}

// ---- frames ----------------------------------------------------------------

TEST_F(WorldTest, FrameUpdatesDrawsPresentsAndClearsInput) {
    SelectModules(false, false);
    ASSERT_EQ(LoadWorld(), ERR_OK);
    Send(WM_KEYDOWN, 'A');
    Send(WM_KEYUP, 'B');
    Send(WM_CHAR, 'a');
    Send(WM_LBUTTONDOWN, 0, MAKELPARAM(5, 6));
    Send(WM_RBUTTONDOWN, 0);
    Send(WM_RBUTTONUP, 0);
    g_Mock.calls.clear();

    // One frame runs Update, BeginScene, Draw and EndScene, in that order. It then clears the
    // one-frame input (pressed and released flags, counts and the character) and leaves m_bInFrame
    // at 0.
    EXPECT_EQ(m_pWorld->RunFrame(), ERR_OK);
    const std::vector<std::string> expected = {"world.Update", "renderer.BeginScene", "world.Draw",
                                               "renderer.EndScene"};
    EXPECT_EQ(g_Mock.calls, expected);
    EXPECT_EQ(ctx->m_bInFrame, 0);
    EXPECT_EQ(ctx->m_nKeyPressedCount, 0);
    EXPECT_EQ(ctx->m_nKeyReleasedCount, 0);
    EXPECT_EQ(ctx->m_aKeyPressed[VirtualKeyToKeyIndex['A']], 0);
    EXPECT_EQ(ctx->m_nLastChar, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ctx->m_aButtonPressed[i], 0);
        EXPECT_EQ(ctx->m_aButtonReleased[i], 0);
    }
    // Held state and positions survive the frame.
    EXPECT_EQ(ctx->m_aKeyDown[VirtualKeyToKeyIndex['A']], 1);
    EXPECT_EQ(ctx->m_aButtonDown[0], 1);
    EXPECT_EQ(ctx->m_vMousePos[0], 5.0f);
}

// After a failed Update nothing is drawn and the input is not cleared, so the next frame still
// sees the key press.
TEST_F(WorldTest, FailingUpdateEndsTheFrameWithoutDrawing) {
    SelectModules(false, false);
    ASSERT_EQ(LoadWorld(), ERR_OK);
    Send(WM_KEYDOWN, 'A');
    g_Mock.calls.clear();
    m_pWorld->m_bFailUpdate = true;
    EXPECT_EQ(m_pWorld->RunFrame(), ERR_FAIL);
    EXPECT_EQ(g_Mock.calls, std::vector<std::string>{"world.Update"});
    EXPECT_EQ(ctx->m_nKeyPressedCount, 1);
    EXPECT_EQ(ctx->m_bInFrame, 0);
}

// A failing BeginScene skips Draw and EndScene, yet RunFrame returns ERR_OK and the input is still
// cleared.
TEST_F(WorldTest, FailingBeginSceneSkipsDrawAndPresent) {
    SelectModules(false, false);
    ASSERT_EQ(LoadWorld(), ERR_OK);
    Send(WM_KEYDOWN, 'A');
    g_Mock.calls.clear();
    g_Mock.failBeginScene = true;
    EXPECT_EQ(m_pWorld->RunFrame(), ERR_OK);
    const std::vector<std::string> expected = {"world.Update", "renderer.BeginScene"};
    EXPECT_EQ(g_Mock.calls, expected);
    EXPECT_EQ(ctx->m_nKeyPressedCount, 0);
}

// In a minimised frame only the timer runs: the -1 ratio is overwritten, nothing else is called,
// and the input waits for the first frame that is not minimised.
TEST_F(WorldTest, MinimisedFrameOnlyUpdatesTheTimer) {
    SelectModules(false, false);
    ASSERT_EQ(LoadWorld(), ERR_OK);
    Send(WM_KEYDOWN, 'A');
    g_Mock.calls.clear();
    ctx->m_bIconic = 1;
    ctx->m_fFrameRatio = -1.0;
    EXPECT_EQ(m_pWorld->RunFrame(), ERR_OK);
    EXPECT_TRUE(g_Mock.calls.empty());
    EXPECT_GE(ctx->m_fFrameRatio, 0.0);  // written by the timer
    EXPECT_EQ(ctx->m_nKeyPressedCount, 1);
    EXPECT_EQ(ctx->m_aKeyPressed[VirtualKeyToKeyIndex['A']], 1);
    EXPECT_EQ(ctx->m_bInFrame, 0);

    ctx->m_bIconic = 0;
    EXPECT_EQ(m_pWorld->RunFrame(), ERR_OK);
    EXPECT_EQ(g_Mock.calls.front(), "world.Update");
    EXPECT_EQ(ctx->m_nKeyPressedCount, 0);
}

// The RunFrame called inside Update returns ERR_OK at once without running any step, so the calls
// appear exactly once.
TEST_F(WorldTest, NestedFrameReturnsAtOnce) {
    SelectModules(false, false);
    ASSERT_EQ(LoadWorld(), ERR_OK);
    g_Mock.calls.clear();
    m_pWorld->m_bReenter = true;
    EXPECT_EQ(m_pWorld->RunFrame(), ERR_OK);
    EXPECT_EQ(m_pWorld->m_nInnerResult, ERR_OK);
    const std::vector<std::string> expected = {"world.Update", "renderer.BeginScene", "world.Draw",
                                               "renderer.EndScene"};
    EXPECT_EQ(g_Mock.calls, expected);
    EXPECT_EQ(ctx->m_bInFrame, 0);
}

TEST_F(WorldTest, FrameWithoutRendererOnlyUpdates) {
    // Render state 1 is set early in Load, so a failed Load must not lead to a null renderer call.
    EXPECT_EQ(LoadWorld(), ERR_INVALIDARG);
    // A failed Load has still set render state 1, yet there is no renderer, so the frame must run
    // Update alone.
    EXPECT_EQ(ctx->m_nRenderState, 1);
    EXPECT_EQ(m_pWorld->RunFrame(), ERR_OK);
    EXPECT_EQ(g_Mock.calls, std::vector<std::string>{"world.Update"});
}

// Update rebuilds the view from the camera matrix. A camera translation of (3, -4, 5) gives a view
// translation of (-3, 4, -5) in elements 12 to 14.
TEST_F(WorldTest, UpdateResetsTheCameraView) {
    SelectModules(false, false);
    ASSERT_EQ(LoadWorld(), ERR_OK);
    CMath math;
    math.MatrixIdentity(ctx->m_matCamera);
    math.MatrixSetTranslationXYZ(ctx->m_matCamera, 3.0f, -4.0f, 5.0f);
    EXPECT_EQ(m_pWorld->Update(), ERR_OK);
    EXPECT_FLOAT_EQ(ctx->m_matView[12], -3.0f);
    EXPECT_FLOAT_EQ(ctx->m_matView[13], 4.0f);
    EXPECT_FLOAT_EQ(ctx->m_matView[14], -5.0f);
}

// ---- key table -------------------------------------------------------------

TEST(KeyTableTest, EveryKeyIndexHasOneVirtualKeyExceptTheGaps) {
    // Every virtual key must map to an index inside the table. Each index from 1 up is used by
    // exactly one virtual key, except the listed gaps, which no key uses. Index 0 is shared and
    // not counted.
    std::vector<int> users(KEY_INDEX_COUNT, 0);
    for (u32 vk = 0; vk < VIRTUAL_KEY_COUNT; ++vk) {
        ASSERT_LT(VirtualKeyToKeyIndex[vk], KEY_INDEX_COUNT);
        users[VirtualKeyToKeyIndex[vk]]++;
    }
    const std::set<u32> gaps = {19, 21, 24, 25, 43, 65};
    for (u32 index = 1; index < KEY_INDEX_COUNT; ++index) {
        EXPECT_EQ(users[index], gaps.count(index) ? 0 : 1) << "key index " << index;
    }
}

TEST(KeyTableTest, RowsMapTheirVirtualKeys) {
    struct Row {
        int vk;
        u8 index;
    };
    // The rows check single points of the table. Index 0 means the key has no entry, as for
    // VK_PAUSE, VK_MENU, 0 and 255.
    const Row rows[] = {
        {VK_ESCAPE, 1},    {VK_F1, 2},        {VK_F12, 13},      {VK_TAB, 14},
        {VK_CAPITAL, 15},  {VK_SHIFT, 16},    {VK_CONTROL, 17},  {VK_LWIN, 18},
        {VK_SPACE, 20},    {VK_RWIN, 22},     {VK_APPS, 23},     {VK_RETURN, 26},
        {VK_BACK, 27},     {VK_INSERT, 28},   {VK_DELETE, 29},   {VK_HOME, 30},
        {VK_END, 31},      {VK_PRIOR, 32},    {VK_NEXT, 33},     {VK_UP, 34},
        {VK_RIGHT, 35},    {VK_DOWN, 36},     {VK_LEFT, 37},     {VK_NUMLOCK, 38},
        {VK_DIVIDE, 39},   {VK_MULTIPLY, 40}, {VK_SUBTRACT, 41}, {VK_ADD, 42},
        {VK_DECIMAL, 44},  {'0', 45},         {'9', 54},         {VK_NUMPAD0, 55},
        {VK_NUMPAD9, 64},  {0xE2, 66},        {0xDD, 67},        {0xBA, 68},
        {0xC0, 69},        {0xDC, 70},        {VK_OEM_COMMA, 71}, {VK_OEM_PERIOD, 72},
        {0xBF, 73},        {0xDF, 74},        {'A', 75},         {'Z', 100},
        {VK_PAUSE, 0},     {VK_MENU, 0},      {0, 0},            {255, 0},
    };
    for (const Row& r : rows) EXPECT_EQ(VirtualKeyToKeyIndex[r.vk], r.index) << "vk " << r.vk;
}

// ---- registry --------------------------------------------------------------

class RegistryTest : public ::testing::Test {
protected:
    // This context belongs to no world, so nothing else frees its lists.
    void TearDown() override { FreeModuleLists(&ctx); }

    ModuleEntry* Add(u32 kind, const ModuleDescriptor* d, ModuleCreateFn create) {
        ModuleEntry* e = RegisterModule(kind, &ctx);
        if (e) *e = {d, create, &vaskmock::DestroyMock};
        return e;
    }

    WorldContext ctx{};
};

// Each call appends a zeroed entry and keeps the kind's list closed by a null pointer. An
// out-of-range kind or a null context gives null and registers nothing.
TEST_F(RegistryTest, RegisterModuleAppendsZeroedEntriesClosedByNull) {
    ModuleEntry* first = RegisterModule(MODULE_AUDIO, &ctx);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_pDescriptor, nullptr);
    EXPECT_EQ(first->m_pfnCreate, nullptr);
    EXPECT_EQ(first->m_pfnDestroy, nullptr);
    ModuleEntry* second = RegisterModule(MODULE_AUDIO, &ctx);
    ModuleEntry** list = ctx.m_aModuleLists[MODULE_AUDIO];
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[0], first);
    EXPECT_EQ(list[1], second);
    EXPECT_EQ(list[2], nullptr);
    EXPECT_EQ(ctx.m_aModuleLists[MODULE_3D], nullptr);
    EXPECT_EQ(RegisterModule(MODULE_KIND_COUNT, &ctx), nullptr);
    EXPECT_EQ(RegisterModule(MODULE_3D, nullptr), nullptr);
}

TEST_F(RegistryTest, ValidPlatformSelectsTheFirstMatchPerKind) {
    // Only the low 16 bits of 0x10004 are compared, so this descriptor matches id 4.
    const ModuleDescriptor wideId = {0x10004, u"GL", u"OpenGL", 0x10000, 0x01000010};
    Add(MODULE_3D, &RendererDescriptors[2], &vaskmock::CreateMockRenderer);
    Add(MODULE_3D, &wideId, &vaskmock::CreateMockRenderer);
    Add(MODULE_3D, &RendererDescriptors[4], &vaskmock::CreateNothing);
    Add(MODULE_AUDIO, &AudioDescriptors[2], &vaskmock::CreateMockAudio);
    Add(MODULE_NETWORK, &NetworkDescriptors[1], &vaskmock::CreateMockNetwork);
    // A second network entry with the same descriptor is ignored, because the first match wins.
    Add(MODULE_NETWORK, &NetworkDescriptors[1], &vaskmock::CreateNothing);

    EXPECT_EQ(ValidPlatform(4, 2, 0, 1, &ctx), ERR_OK);
    // Only the low 16 bits of the id are compared, and the first match wins.
    EXPECT_EQ(ctx.m_aModules[MODULE_3D].m_pDescriptor, &wideId);
    EXPECT_EQ(ctx.m_aModules[MODULE_3D].m_pfnCreate, &vaskmock::CreateMockRenderer);
    EXPECT_EQ(ctx.m_aModules[MODULE_AUDIO].m_pDescriptor, &AudioDescriptors[2]);
    EXPECT_EQ(ctx.m_aModules[MODULE_INPUT].m_pDescriptor, nullptr);
    EXPECT_EQ(ctx.m_aModules[MODULE_NETWORK].m_pfnCreate, &vaskmock::CreateMockNetwork);
    EXPECT_EQ(ctx.m_aModules[MODULE_NETWORK].m_pfnDestroy, &vaskmock::DestroyMock);
    // A successful ValidPlatform frees every list once the choices are copied into m_aModules.
    for (ModuleEntry** list : ctx.m_aModuleLists) EXPECT_EQ(list, nullptr);
}

// With only id 2 registered for the renderer, asking for 4 fails. The renderer choice stays empty
// while the other kinds are still chosen, and the lists are kept.
TEST_F(RegistryTest, UnknownRendererFailsAndKeepsTheLists) {
    Add(MODULE_3D, &RendererDescriptors[2], &vaskmock::CreateMockRenderer);
    Add(MODULE_AUDIO, &AudioDescriptors[2], &vaskmock::CreateMockAudio);
    Add(MODULE_NETWORK, &NetworkDescriptors[1], &vaskmock::CreateMockNetwork);

    EXPECT_EQ(ValidPlatform(4, 2, 0, 1, &ctx), ERR_FAIL);
    EXPECT_EQ(ctx.m_aModules[MODULE_3D].m_pDescriptor, nullptr);
    EXPECT_EQ(ctx.m_aModules[MODULE_AUDIO].m_pDescriptor, &AudioDescriptors[2]);
    EXPECT_EQ(ctx.m_aModules[MODULE_NETWORK].m_pDescriptor, &NetworkDescriptors[1]);
    ASSERT_NE(ctx.m_aModuleLists[MODULE_3D], nullptr);
    EXPECT_EQ(ctx.m_aModuleLists[MODULE_3D][0]->m_pDescriptor, &RendererDescriptors[2]);
    EXPECT_NE(ctx.m_aModuleLists[MODULE_AUDIO], nullptr);

    // The kept lists still serve a second choice.
    EXPECT_EQ(ValidPlatform(2, 2, 0, 1, &ctx), ERR_OK);
    EXPECT_EQ(ctx.m_aModules[MODULE_3D].m_pDescriptor, &RendererDescriptors[2]);
}

// Freeing every kind's list leaves all of them null, and a second free of the emptied lists is
// harmless.
TEST_F(RegistryTest, FreeModuleListsEmptiesEveryKind) {
    for (u32 kind = 0; kind < MODULE_KIND_COUNT; ++kind) {
        Add(kind, &RendererDescriptors[0], &vaskmock::CreateNothing);
        Add(kind, &RendererDescriptors[1], &vaskmock::CreateNothing);
    }
    FreeModuleLists(&ctx);
    for (ModuleEntry** list : ctx.m_aModuleLists) EXPECT_EQ(list, nullptr);
    FreeModuleLists(&ctx);
}

// The tables are checked for size, for ids that match their position and for the shared renderer
// version. Resolutions must be sorted by width, never decreasing, and named "W x H" from their own
// sides.
TEST(RegistryTablesTest, DescriptorAndDisplayTables) {
    ASSERT_EQ(std::size(RendererDescriptors), 12u);
    ASSERT_EQ(std::size(AudioDescriptors), 6u);
    ASSERT_EQ(std::size(NetworkDescriptors), 2u);
    for (u32 i = 0; i < std::size(RendererDescriptors); ++i) {
        EXPECT_EQ(RendererDescriptors[i].m_nId, i);
        EXPECT_EQ(RendererDescriptors[i].m_nVersion, 0x10000u);
        EXPECT_EQ(RendererDescriptors[i].m_nFlags >> 24, 0x01u);
    }
    EXPECT_EQ(Text(RendererDescriptors[2].m_szShortName), u"DX81");
    EXPECT_EQ(RendererDescriptors[2].m_nFlags, 0x01000001u);
    EXPECT_EQ(Text(RendererDescriptors[4].m_szDisplayName), u"OpenGL");
    EXPECT_EQ(Text(AudioDescriptors[2].m_szDisplayName), u"DirectX Audio 8.1");
    EXPECT_EQ(AudioDescriptors[0].m_nVersion, 0u);
    EXPECT_EQ(Text(AudioDescriptors[0].m_szShortName), u"");
    EXPECT_EQ(NetworkDescriptors[1].m_nFlags, 0x18000000u);
    EXPECT_EQ(Text(NetworkDescriptors[1].m_szDisplayName), u"Default OS Network");

    ASSERT_EQ(std::size(ResolutionRecords), 29u);
    for (u32 i = 0; i < std::size(ResolutionRecords); ++i) {
        const ResolutionRecord& r = ResolutionRecords[i];
        EXPECT_EQ(r.m_nId, i);
        EXPECT_EQ(Text(r.m_szName), FormatToString(u"%d x %d", r.m_nWidth, r.m_nHeight));
        if (i > 0) {
            EXPECT_LE(ResolutionRecords[i - 1].m_nWidth, r.m_nWidth);
        }
    }
    EXPECT_EQ(ResolutionRecords[DEFAULT_RESOLUTION_RECORD].m_nWidth, 1024);
    EXPECT_EQ(ResolutionRecords[DEFAULT_RESOLUTION_RECORD].m_nHeight, 768u);
    EXPECT_EQ(ResolutionRecords[28].m_nWidth, 2048);
    ASSERT_EQ(std::size(ColorDepthRecords), 2u);
    EXPECT_EQ(ColorDepthRecords[0].m_nBits, 16);
    EXPECT_EQ(ColorDepthRecords[DEFAULT_COLOR_DEPTH_RECORD].m_nBits, 32);
    EXPECT_EQ(Text(ColorDepthRecords[1].m_szName), u"32 bits");
}

// ---- engine base -----------------------------------------------------------

class EngineTest : public ::testing::Test {
protected:
    // The engine base reads math and scale from the context, so a bare context gets both here
    // before an engine is built on it.
    void SetUp() override {
        g_Mock.Reset();
        ctx.m_pMath = &math;
        ctx.m_vScale[0] = ctx.m_vScale[1] = ctx.m_vScale[2] = 1.0f;
    }

    WorldContext ctx{};
    CMath math;
};

// The base LightingInit sets lights 0 up to count - 1; LIGHTING_ALL sets the two lights the
// context holds. SetLight failures are ignored, so ERR_OK comes back every time.
TEST_F(EngineTest, LightingInitSetsTheRequestedLights) {
    struct Case {
        u32 count;
        std::vector<std::string> lights;
    };
    const Case cases[] = {
        {0, {}},
        {1, {"renderer.SetLight(0)"}},
        {LIGHTING_ALL, {"renderer.SetLight(0)", "renderer.SetLight(1)"}},
        {3, {"renderer.SetLight(0)", "renderer.SetLight(1)", "renderer.SetLight(2)"}},
    };
    vaskmock::CMockRenderer engine(&ctx);
    g_Mock.failSetLight = true;
    for (const Case& c : cases) {
        g_Mock.calls.clear();
        EXPECT_EQ(engine.C3DEngine::LightingInit(c.count), ERR_OK);
        EXPECT_EQ(g_Mock.calls, c.lights);
    }
}

// Calls qualified with C3DEngine:: reach the base versions and bypass the mock's overrides. The
// plain calls are not overridden by the mock, so they answer the base defaults.
TEST_F(EngineTest, BaseOperationsAnswerTheirDefaults) {
    vaskmock::CMockRenderer engine(&ctx);
    C3DEngine& base = engine;
    EXPECT_EQ(base.C3DEngine::Load(kWindow), ERR_OK);
    EXPECT_EQ(base.C3DEngine::Unload(), ERR_OK);
    EXPECT_EQ(base.C3DEngine::BeginScene(), ERR_OK);
    EXPECT_EQ(base.C3DEngine::EndScene(), ERR_OK);
    EXPECT_EQ(base.ClearAll(), ERR_OK);
    EXPECT_EQ(base.Clear(true, true, true), ERR_OK);
    EXPECT_EQ(base.CloseDisplay(1), ERR_OK);
    EXPECT_EQ(base.Reserved38(), ERR_FAIL);
    EXPECT_EQ(base.Reserved39(7), -1);
    EXPECT_EQ(base.Reserved41(7), -1);
    base.Reserved40(1, 2);
    base.Reserved42(1, 2);
    EXPECT_EQ(base.m_pCamera, nullptr);
    EXPECT_NE(base.m_plistObjects, nullptr);
    EXPECT_NE(base.m_plistObjectsIndex, nullptr);
    EXPECT_NE(base.m_plistTextures, nullptr);
    EXPECT_NE(base.m_plistVideos, nullptr);
    EXPECT_NE(base.m_plistShaders, nullptr);
    EXPECT_TRUE(base.m_plistObjects->IsEmpty());
    EXPECT_TRUE(base.m_listContainer.IsEmpty());
    // A null resource never passes a Destroy operation.
    EXPECT_EQ(base.DestroyObject(nullptr), ERR_FAIL);
    EXPECT_EQ(base.DestroyObjectIndex(nullptr), ERR_FAIL);
    EXPECT_EQ(base.DestroyTexture(nullptr, 1), ERR_FAIL);
    EXPECT_EQ(base.DestroyVideo(nullptr), ERR_FAIL);
    EXPECT_EQ(base.DestroyShader(nullptr), ERR_FAIL);
    EXPECT_EQ(base.DestroyStencilShadow(nullptr), ERR_FAIL);
    EXPECT_EQ(base.DestroyContainer(nullptr), ERR_FAIL);
    EXPECT_EQ(base.DestroyContainerChildren(nullptr), ERR_FAIL);
    EXPECT_EQ(base.AddTextureReference(nullptr), nullptr);
}

TEST_F(EngineTest, DestroyTakesTheEntryOutOfItsList) {
    vaskmock::CMockRenderer engine(&ctx);
    // Each resource is an 8-byte-aligned buffer, and the lists hold its address.
    alignas(8) char storage[3][8];
    auto* object = reinterpret_cast<C3DObject*>(storage[0]);
    auto* shader = reinterpret_cast<C3DShader*>(storage[1]);
    auto* shadow = reinterpret_cast<C3DStencilShadow*>(storage[2]);
    engine.m_plistObjects->AddTail(reinterpret_cast<uintptr_t>(object), 1);
    engine.m_plistShaders->AddTail(reinterpret_cast<uintptr_t>(shader), 0);
    engine.m_listStencilShadow.AddTail(reinterpret_cast<uintptr_t>(shadow), 0);

    // Destroy removes the entry by its address; a second Destroy of the same address finds nothing
    // and fails.
    EXPECT_EQ(engine.DestroyObject(object), ERR_OK);
    EXPECT_TRUE(engine.m_plistObjects->IsEmpty());
    EXPECT_EQ(engine.DestroyObject(object), ERR_FAIL);
    EXPECT_EQ(engine.DestroyShader(shader), ERR_OK);
    EXPECT_TRUE(engine.m_plistShaders->IsEmpty());
    EXPECT_EQ(engine.DestroyStencilShadow(shadow), ERR_OK);
    EXPECT_TRUE(engine.m_listStencilShadow.IsEmpty());
    EXPECT_EQ(engine.DestroyStencilShadow(shadow), ERR_FAIL);
}

TEST_F(EngineTest, SetDisplayModeStoresTheModeAndScalesTheViewport) {
    vaskmock::CMockRenderer engine(&ctx);
    EXPECT_EQ(engine.SetDisplayMode(kWindow, 800, 600, 1, 16, 1), ERR_OK);
    EXPECT_EQ(ctx.m_nVirtualWidth, 800);
    EXPECT_EQ(ctx.m_nVirtualHeight, 600);
    EXPECT_EQ(ctx.m_bFullScreen, 1);
    EXPECT_EQ(ctx.m_nColorDepth, 16);
    EXPECT_EQ(ctx.m_hWnd, kWindow);
    EXPECT_TRUE(g_Mock.calls.empty());  // no camera yet

    ASSERT_EQ(engine.Load(kWindow), ERR_OK);
    ctx.m_vScale[0] = 1.5f;
    ctx.m_vScale[1] = 0.78125f;
    g_Mock.calls.clear();
    // Once loaded, the camera viewport is the virtual size times the scale per axis: 1024 × 1.5 =
    // 1536, and 769 × 0.78125 = 600.78, cut to 600.
    EXPECT_EQ(engine.SetDisplayMode(kWindow, 1024, 769, 0, 32, 0), ERR_OK);
    EXPECT_EQ(g_Mock.calls, std::vector<std::string>{"camera.SetViewport(0,0,1536,600)"});
}

}  // namespace
