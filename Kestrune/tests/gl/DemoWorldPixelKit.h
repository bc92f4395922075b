#pragma once
// The demo world loaded from the built archive and drawn by Direct3D 8 on the
// toolbox's pixel kit: the design screen of 1024 x 768 on the kit's virtual
// screen of 320 x 240, one frame a thirtieth of a second.
#include <vector>

#include "EmbeddedParams.h"
#include "Kestrune/game/GameData.h"
#include "Kestrune/world/KestruneWorld.h"
#include "ToolBoxGLKit.h"
#include "Vask3D/3DTextureRaw.h"
#include "VaskUtils/Packer.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/UtilsString.h"

namespace kestrunegl {

constexpr f32 kDemoRatio = 0.3125f;

// World: CKestruneWorld or a test world derived from it.
template <class World>
class DemoWorldPixelTestOf : public toolboxgl::ScreenPixelTest<World> {
protected:
    DemoWorldPixelTestOf() { this->renderer = toolboxgl::Renderer::Direct3D8; }

    void SetUp() override {
        toolboxgl::ScreenPixelTest<World>::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure()) return;
        WorldContext* ctx = this->ctx;
        GameData* data = this->world.GetGameData();
        data->m_fScreenRatioX = data->m_fScreenRatioY = data->m_fScreenRatio = data->m_fFontRatio = kDemoRatio;
        ctx->m_fFrameRatio = 1.0;
        this->world.m_nPlatform = PLATFORM_WIN32;
        ASSERT_EQ(this->world.SetParameters(nullptr, &game, nullptr,
                                            FromUtf8(VASK_DEMO_DATA_DIR "Kestrune_full_Win32.pak").c_str(), 0,
                                            &PackerFindEntry, nullptr),
                  ERR_OK);
        this->world.SetupPaths(u"Kestrune", FromUtf8(VASK_DEMO_DATA_DIR).c_str(), 0, 0);
        ASSERT_EQ(this->world.LoadWorld(0), ERR_OK) << ToUtf8(ctx->m_szLastError);
    }

    // Keeps the window as a 24-bit picture, top row first, in the working folder.
    void KeepSnapshot(const char* name) {
        std::vector<u8> rgb;
        for (int y = 0; y < toolboxgl::kRealHeight; ++y) {
            for (int x = 0; x < toolboxgl::kRealWidth; ++x) {
                const u32 p = this->Pixel(x, y);
                rgb.insert(rgb.end(), {static_cast<u8>(p >> 16), static_cast<u8>(p >> 8), static_cast<u8>(p)});
            }
        }
        C3DTextureRaw writer(this->ctx);
        EXPECT_EQ(writer.SavePng(toolboxgl::kRealWidth, toolboxgl::kRealHeight, 24, rgb.data(),
                                 FromUtf8(name).c_str(), 1),
                  ERR_OK);
    }

    CParameters_Keyed game{g_GameParamsBlock, g_GameParamsBlock_Size, VASK_SCRAMBLE_KEY};
};

class DemoWorldPixelTest : public DemoWorldPixelTestOf<CKestruneWorld> {};

}  // namespace kestrunegl
