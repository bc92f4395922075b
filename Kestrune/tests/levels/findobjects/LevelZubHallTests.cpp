// The demo hall played headless: the built demo world loaded on the memory
// renderer (pictures decoded, draws noted), the hall made the current level
// with its models loaded and its first record started as the world starts it
// on entry, then clicked at the points the demo manifest names for its objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "EmbeddedParams.h"
#include "Kestrune/game/GameData.h"
#include "Kestrune/game/GameState.h"
#include "Kestrune/levels/findobjects/ScreenLayeredLevelZub.h"
#include "Kestrune/overlay/Toolbar.h"
#include "Kestrune/world/KestruneWorld.h"
#include "MemoryRenderer.h"
#include "ToolBoxTestKit.h"
#include "Vask3D/3DTexture.h"
#include "Vask3D/Math.h"
#include "Vask3D/RegisterModules.h"
#include "VaskUtils/Packer.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/UtilsString.h"
#include "ZubTestKit.h"

namespace {

using zubtest::CNotingObject;

// The game's renderer module: memory objects that note their draws, and
// textures decoded through the real load, so that their sides are the files'.
class CHallRenderer : public memrender::CMemoryEngine {
public:
    using memrender::CMemoryEngine::CMemoryEngine;
    ~CHallRenderer() override { delete m_pCamera; }

protected:
    C3DObject* NewObject() override { return new (std::nothrow) CNotingObject(m_pContext); }
};

CModule* CreateHallRenderer(WorldContext* context) { return new CHallRenderer(context); }

// Notes the level and record requests the scene makes.
class HallWorld : public CKestruneWorld {
public:
    Result RequestRecord(i32 record) override {
        records.push_back(record);
        return ERR_OK;
    }
    Result RequestLevel(i32 level) override {
        levels.push_back(level);
        return ERR_OK;
    }
    std::vector<i32> records;
    std::vector<i32> levels;
};

// A point of the hall, in its own units.
struct LevelPoint {
    f32 x;
    f32 y;
};

class HallTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::ifstream in(KESTRUNE_DEMO_MANIFEST);
        ASSERT_TRUE(in) << "the demo manifest " << KESTRUNE_DEMO_MANIFEST;
        manifest = nlohmann::json::parse(in)["levels"]["hall"];
        world.m_nPlatform = PLATFORM_WIN32;
        world.SetParameters(nullptr, &game, nullptr, FromUtf8(VASK_DEMO_DATA_DIR "Kestrune_full_Win32.pak").c_str(), 0,
                            &PackerFindEntry, nullptr);
        ModuleEntry* entry = RegisterModule(MODULE_3D, ctx);
        ASSERT_NE(entry, nullptr);
        *entry = {&RendererDescriptors[2], &CreateHallRenderer, nullptr};
        ASSERT_EQ(ValidPlatform(2, 2, 0, 1, ctx), ERR_OK);
        world.LoadOptions(u"Kestrune", FromUtf8(VASK_DEMO_DATA_DIR).c_str(), 0, 0);
        ASSERT_EQ(world.Load(nullptr, 1024, 768, 32, 0, 0, 1, 1, FromUtf8(VASK_DEMO_DATA_DIR).c_str(), 0xFFFF, 0xFFFF),
                  ERR_OK)
            << ToUtf8(ctx->m_szLastError);
        ctx->m_fFrameRatio = 1.0;
        world.m_nCurrentLevel = manifest["level"].get<i32>();
        world.m_nGameState = GameState::GAME_STATE_PLAYING;
        hall = dynamic_cast<ScreenLayeredLevelZub*>(world.GetCurrentLevel());
        ASSERT_NE(hall, nullptr) << "the hall is a find-the-objects level";
        toolbar = world.m_pToolbar.get();
    }
    void TearDown() override { world.Unload(); }

    u32 Index(const char* name) const { return manifest["objects"][name]["index"].get<u32>(); }
    LevelPoint PointOf(const char* name) const {
        const auto& o = manifest["objects"][name];
        return {o["x"].get<f32>(), o["y"].get<f32>()};
    }
    // Where the level view puts a point of the hall on the screen.
    LevelPoint OnScreen(LevelPoint p) const {
        CVector3 s;
        ctx->m_pMath->Vec3TransformXYZ(&s, p.x, p.y, 0.0f, data->m_mLevelView);
        return {s.x, s.y};
    }
    // Press and release there, as the world hands a click to the level.
    Result Click(LevelPoint p) {
        const LevelPoint s = OnScreen(p);
        ctx->m_vMousePressPos[0] = ctx->m_vMousePos[0] = s.x;
        ctx->m_vMousePressPos[1] = ctx->m_vMousePos[1] = s.y;
        return hall->OnMouseClick(s.x, s.y);
    }
    // Whether the object's mask holds the picture point under p.
    bool MaskHolds(u32 index, LevelPoint p) {
        const LevelPoint s = OnScreen(p);
        f32 u = 0.0f, v = 0.0f;
        return Succeeded(hall->PickObjectAt(index, s.x, s.y, &u, &v)) && Succeeded(hall->OnObjectFound(index, u, v));
    }
    // The record started as the world starts it when the level is entered.
    void EnterFirstRecord() {
        ASSERT_EQ(hall->LoadReleaseModel(), ERR_OK);
        const i32 none[2] = {-1, -1};
        hall->ZubAdvanceMode(true, none);
    }
    // One frame of the level's play: the toolbar's pass, then the level's step.
    u32 Frame() {
        toolbar->Update();
        return hall->UpdateLevelEnd();
    }
    // (key, count) of each toolbar entry in strip order, and whether all are placed.
    std::vector<std::pair<u32, u32>> ToolbarEntries(bool* placed = nullptr) const {
        std::vector<std::pair<u32, u32>> entries;
        if (placed) *placed = true;
        for (FIFOListNode* n = toolbar->m_listItems.m_pHead; n; n = n->pNext) {
            const auto* item = reinterpret_cast<const ToolbarItem*>(n->nValue);
            entries.push_back({item->m_nItemId, item->m_nCount});
            if (placed && !item->m_bShown) *placed = false;
        }
        return entries;
    }
    // Frames until the swing is over and every entry has its place (at most 200).
    void SettleStart() {
        bool placed = false;
        for (u32 f = 0; f < 200 && (hall->m_fSwing > 0.0f || !placed); ++f) {
            Frame();
            ToolbarEntries(&placed);
        }
        ASSERT_TRUE(placed);
        ASSERT_EQ(hall->m_fSwing, 0.0f);
    }
    bool Taken(const char* name) const { return (hall->m_aObjects[Index(name)].m_nFlags & OBJECT_TOOLTIP_UNLOCKED) != 0; }

    toolboxtest::ScopedLocale locale{"en_US.UTF-8"};
    CParameters_Keyed game{g_GameParamsBlock, g_GameParamsBlock_Size, VASK_SCRAMBLE_KEY};
    HallWorld world;
    WorldContext* ctx = world.m_pContext;
    GameData* data = world.GetGameData();
    nlohmann::json manifest;
    ScreenLayeredLevelZub* hall = nullptr;
    CToolbar* toolbar = nullptr;
};

using Entries = std::vector<std::pair<u32, u32>>;

TEST_F(HallTest, TheFirstRecordListsItsObjectsAndClicksTakeThemUntilTheNextRecordIsAsked) {
    EnterFirstRecord();
    ASSERT_EQ(hall->m_nLevelState, ZUB_MODE_HIDDEN);
    const u32 candle = hall->m_aObjects[Index("candle_left")].m_nItemKey;
    ASSERT_EQ(hall->m_aObjects[Index("candle_right")].m_nItemKey, candle);
    const Entries listed = {{candle, 2},
                            {hall->m_aObjects[Index("pipe")].m_nItemKey, 1},
                            {hall->m_aObjects[Index("vase")].m_nItemKey, 1}};
    EXPECT_EQ(ToolbarEntries(), listed) << "the two candles are one \"2 x\" entry";
    EXPECT_EQ(toolbar->m_nMode, TOOLBAR_MODE_IMAGES_AND_TEXTS) << "a list of its own shows pictures";
    EXPECT_EQ(Click(PointOf("candle_left")), ERR_OK) << "ignored while the scene swings in";
    EXPECT_FALSE(Taken("candle_left"));
    SettleStart();

    ASSERT_EQ(Click(PointOf("candle_left")), ERR_OK);
    EXPECT_EQ(ToolbarEntries(), (Entries{{candle, 1}, listed[1], listed[2]}));
    ASSERT_EQ(Click(PointOf("candle_right")), ERR_OK);
    EXPECT_TRUE(Taken("candle_right"));

    // The pipe's L: the bar down its left side and the foot along its bottom.
    const u32 pipe = Index("pipe");
    const LevelPoint corner = {PointOf("pipe").x - 34.0f, PointOf("pipe").y - 94.0f};  // its top-left corner
    EXPECT_TRUE(MaskHolds(pipe, {corner.x + 10, corner.y + 5})) << "near the top, in the bar";
    EXPECT_FALSE(MaskHolds(pipe, {corner.x + 110, corner.y + 5})) << "near the top, right of the bar: clear";
    EXPECT_TRUE(MaskHolds(pipe, {corner.x + 110, corner.y + 123})) << "near the bottom, in the foot";
    EXPECT_FALSE(MaskHolds(pipe, {corner.x + 110, corner.y + 60})) << "above the foot: clear";
    ASSERT_EQ(Click(PointOf("pipe")), ERR_OK);
    EXPECT_TRUE(Taken("pipe"));

    // The vase stands behind the chair: a click on the chair stops there.
    const LevelPoint behindChair = {PointOf("vase").x, PointOf("chair").y - 40.0f};
    EXPECT_EQ(Click(behindChair), ERR_FAIL) << "the chair occludes: a misclick";
    EXPECT_FALSE(Taken("vase"));
    ASSERT_EQ(Click(PointOf("vase")), ERR_OK);
    EXPECT_TRUE(Taken("vase"));
    EXPECT_TRUE(world.records.empty()) << "not before the fades end";

    for (u32 f = 0; f < 200 && world.records.empty(); ++f) Frame();
    EXPECT_TRUE(ToolbarEntries().empty());
    EXPECT_EQ(world.records, std::vector<i32>{1}) << "the hall's second record";
    EXPECT_TRUE(world.levels.empty());
}

TEST_F(HallTest, TheLevelsModelsKeepTheirPicturesOwnSizeWhateverTheReduceShift) {
    // A device's texture limits, without which no picture is reduced.
    ctx->m_nMaxTextureWidth = ctx->m_nMaxTextureHeight = 2048;
    data->m_nTextureReduceShift = 1;
    ASSERT_EQ(hall->LoadReleaseModel(), ERR_OK);
    const C3DTexture* pipe = hall->m_pSceneObject->GetTexture(Index("pipe"), 0);
    ASSERT_NE(pipe, nullptr);
    EXPECT_EQ(pipe->m_nWidth, 128u) << "hall/pipe.png is 128 x 128";
    EXPECT_EQ(pipe->m_nHeight, 128u);
    EXPECT_EQ(ctx->m_nTextureReduceShift, 0);
}

TEST_F(HallTest, ATakenObjectFadesOutAtTheFitViewThenIsNoLongerDrawn) {
    EnterFirstRecord();
    SettleStart();
    EXPECT_FLOAT_EQ(world.m_fViewZoom,
                    world.GetFitRatio(hall->m_fBackgroundWidth, hall->m_fBackgroundHeight, false, false));
    auto* scene = static_cast<CNotingObject*>(hall->m_pSceneObject);
    const i32 candle = static_cast<i32>(Index("candle_left"));
    // The candle's alpha in this frame's draw, or -1 when it is not drawn.
    auto candleAlpha = [&] {
        scene->m_Notes.clear();
        hall->Draw();
        for (const zubtest::Drawn& d : scene->m_Notes) {
            if (d.subset == candle) return static_cast<i32>(d.colour >> 24);
        }
        return -1;
    };
    EXPECT_EQ(candleAlpha(), 255);
    std::vector<i32> drawn;
    for (const zubtest::Drawn& d : scene->m_Notes) drawn.push_back(d.subset);
    EXPECT_EQ(drawn.size(), 14u) << "every object but the exit and the hidden coin";
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), static_cast<i32>(Index("arch"))), 0);
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), static_cast<i32>(Index("coin"))), 0);

    ASSERT_EQ(Click(PointOf("candle_left")), ERR_OK);
    std::vector<i32> alphas;
    for (u32 f = 0; f < 100 && candleAlpha() > 0; ++f) {
        alphas.push_back(candleAlpha());
        Frame();
    }
    ASSERT_GE(alphas.size(), 3u) << "the fade takes frames";
    EXPECT_TRUE(std::is_sorted(alphas.rbegin(), alphas.rend()));
    EXPECT_LT(alphas.back(), 255);
    Frame();
    EXPECT_EQ(candleAlpha(), -1) << "faded out: no longer drawn";
    EXPECT_EQ(scene->m_Notes.size(), 13u) << "the others still are";
}

}  // namespace
