#pragma once
// The demo world loaded as the game loads it, drawn by Direct3D 8 on the
// toolbox's pixel kit: the design screen of 1024 x 768 on the kit's virtual
// screen of 320 x 240, with the game block the game compiles in.
#include "EmbeddedParams.h"
#include "Kestrune/GameData.h"
#include "Kestrune/KestruneWorld.h"
#include "ToolBoxGLKit.h"
#include "VaskUtils/Packer.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/UtilsString.h"

namespace toolboxgl {

constexpr f32 kDemoRatio = 0.3125f;

class DemoWorldPixelTest : public ScreenPixelTest<CKestruneWorld> {
protected:
    DemoWorldPixelTest() { renderer = Renderer::Direct3D8; }

    void SetUp() override {
        ScreenPixelTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        GameData* data = world.GetGameData();
        data->m_fScreenRatioX = data->m_fScreenRatioY = data->m_fScreenRatio = data->m_fFontRatio = kDemoRatio;
        ctx->m_fFrameRatio = 1.0;
        world.m_nPlatform = PLATFORM_WIN32;
        ASSERT_EQ(world.SetParameters(nullptr, &game, nullptr,
                                      FromUtf8(VASK_DEMO_DATA_DIR "Kestrune_full_Win32.pak").c_str(), 0,
                                      &PackerFindEntry, nullptr),
                  ERR_OK);
        world.SetupPaths(u"Kestrune", FromUtf8(VASK_DEMO_DATA_DIR).c_str(), 0, 0);
        ASSERT_EQ(world.LoadWorld(0), ERR_OK) << ToUtf8(ctx->m_szLastError);
    }

    CParameters_Keyed game{g_GameParamsBlock, g_GameParamsBlock_Size, VASK_SCRAMBLE_KEY};
};

}  // namespace toolboxgl
