// The shooting level's targets drawn by Direct3D 8: a white quad per target
// on the cleared screen, shown at full strength, an appearing one blended by
// its phase, an empty slot leaving the screen as it was.
#include <string>

#include "../ShootTestKit.h"
#include "Kestrune/levels/shoot/ScreenLayeredLevelShoot.h"
#include "TestSupport.h"
#include "ToolBoxGLKit.h"

using namespace toolboxgl;

namespace {

constexpr u32 kWhite = 0xFFFFFFFFu;

class ShootPixels : public ScreenPixelTest<CKestruneWorld> {
protected:
    // The renderer is picked in the constructor, before the base SetUp runs, so this fixture draws
    // with Direct3D 8.
    ShootPixels() { renderer = Renderer::Direct3D8; }

    void SetUp() override {
        ScreenPixelTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        GameData* data = world.GetGameData();
        // An identity level view and a background the size of the virtual screen make level
        // coordinates the same as virtual pixels.
        math.MatrixIdentity(data->m_mLevelView);
        data->m_fBackgroundTextureWidth = kVirtualWidth;
        data->m_fBackgroundTextureHeight = kVirtualHeight;
        ctx->m_fFrameRatio = 1.0;
        world.m_nResourceMode = 0x44;
        // The data path points at the temporary folder that the model files below are written
        // into.
        StringCopy(ctx->m_szDataPath, FromUtf8(dir.Path().string() + "/").c_str());
        data->m_szRawFolderPrefix[0] = 0;

        // Three targets of 40 x 40 virtual pixels across the screen.
        shoottest::ShootLevel l = shoottest::MakeShootLevel(3);
        // Targets stand at x = 60, 160 and 260 on y = 120, each spanning 20 either way: 40 x 40
        // boxes.
        for (u32 i = 0; i < 3; ++i) {
            ScreenLayeredObject& o = l.objects[i];
            o = overlaytest::Object(60.0f + 100.0f * static_cast<f32>(i), 120.0f, {-20, -20, 20, 20});
        }
        auto made = std::make_unique<ScreenLayeredLevelShoot>(ctx, 0);
        shoot = made.get();
        world.m_ppLevels.push_back(std::move(made));
        world.m_nCurrentLevel = 0;
        // The level reads its bytes first; the model files must be in the folder before
        // LoadReleaseModel, and StartRecord comes last.
        ASSERT_EQ(shoot->Init(), ERR_OK);
        leveltest::ReadStream in(shoottest::ShootBytes(l));
        ASSERT_EQ(shoot->ReadReleaseData(&in.stream), ERR_OK);
        const std::string model = overlaytest::ModelBytes(ctx, l.objects);
        dir.Write("_level_0.obj.3dx", model);
        dir.Write("_level_0.col.3dx", model);
        dir.Write("_level_0.ani.3dx", overlaytest::StillAnimationBytes(3));
        ASSERT_EQ(shoot->LoadReleaseModel(), ERR_OK);
        ASSERT_EQ(shoot->StartRecord(LEVEL_STATE_RECORD_START), ERR_OK);
    }
    void TearDown() override {
        // The level is released while the list still owns it, before clearing the list destroys
        // it.
        if (shoot) shoot->Release();
        world.m_ppLevels.clear();
        ScreenPixelTest::TearDown();
    }

    vasktest::TempDir dir;
    ScreenLayeredLevelShoot* shoot = nullptr;
};

TEST_F(ShootPixels, TargetsShowByTheirSlotsPhase) {
    ShootSlot& shown = shoot->m_aSlots[0];
    // Slot 0 shows target 0 outright, and slot 1 shows target 1 appearing at phase 0.5; target 2
    // gets no slot.
    shown = {0, 0.2f, 1, SHOOT_SLOT_SHOWN};
    ShootSlot& appearing = shoot->m_aSlots[1];
    appearing = {1, 0.5f, 1, SHOOT_SLOT_APPEARING};
    ASSERT_EQ(engine->ClearAll(), ERR_OK);
    shoot->Draw();
    EXPECT_TRUE(NearColour(VirtualPixel(60, 120), kWhite, 6)) << std::hex << VirtualPixel(60, 120);
    // Phase 0.5 blends white over the clear colour at alpha 127.
    EXPECT_TRUE(NearColour(VirtualPixel(160, 120), Mix(kWhite, kClear, 127), 6)) << std::hex << VirtualPixel(160, 120);
    EXPECT_TRUE(NearColour(VirtualPixel(260, 120), kClear, 6)) << "an empty slot";
    // (60, 60) lies 60 above target 0's centre, outside its box.
    EXPECT_TRUE(NearColour(VirtualPixel(60, 60), kClear, 6)) << "beside the target";
}

}  // namespace
