#pragma once
// The demo archive and the compiled-in game block, in the game's resource
// mode, for the data tests that read what the game reads.
#include <gtest/gtest.h>

#include "EmbeddedParams.h"
#include "MemoryRenderer.h"
#include "ToolBoxTestKit.h"
#include "VaskUtils/Packer.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/UtilsString.h"

class DemoArchive : public ::testing::Test {
protected:
    void SetUp() override {
        ctx->m_pMath = &math;
        engine = new memrender::CMemoryEngine(ctx);
        world.m_p3DEngine = engine;  // the world's Unload deletes it
        world.m_nResourceMode = 0x42422;
        ASSERT_EQ(world.SetParameters(nullptr, &game, nullptr,
                                      FromUtf8(VASK_DEMO_DATA_DIR "Kestrune_full_Win32.pak").c_str(), 0,
                                      &PackerFindEntry, nullptr),
                  ERR_OK);
        char16_t appName[64] = {};
        game.GetString(u"PATH", u"APP_NAME", u"", appName, 64);
        WideToNarrow(appName, appNameA, sizeof appNameA);
        ASSERT_STRNE(appNameA, "");
    }
    void TearDown() override { world.Unload(); }

    CMath math;
    toolboxtest::CProbeWorld world;
    WorldContext* ctx = world.m_pContext;
    memrender::CMemoryEngine* engine = nullptr;
    CParameters_Keyed game{g_GameParamsBlock, g_GameParamsBlock_Size, VASK_SCRAMBLE_KEY};
    char appNameA[64] = {};
};
