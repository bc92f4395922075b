// The flashlight and the touch feedback on the memory renderer, in a game
// world that was never loaded, at a fixed frame step: the flashlight's
// geometry, its fade by state, the timer after the last move, the restart
// distance and the pan; the touch records' fades and their own alphas. The
// memory renderer fails any test that touches the vertices outside Lock and
// Unlock.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Kestrune/overlay/Flashlight.h"
#include "Kestrune/overlay/Toolbar.h"
#include "Kestrune/overlay/TouchScreen.h"
#include "Kestrune/world/KestruneWorld.h"
#include "ScreenTestKit.h"
#include "TestScreens.h"
#include "Vask3D/3DTexture.h"
#include "VaskUtils/Parameters.h"

namespace {

using overlaytest::DrawsOf;
using toolboxtest::PackEntry;

// A world that notes the view's jumps.
class PanWorld : public CKestruneWorld {
public:
    void MoveViewTo(const f32* target) override { moves.push_back({target[0], target[1], target[2]}); }
    std::vector<std::array<f32, 3>> moves;
};

// A level whose pan permission and toolbar flags are plain fields.
class PanLevel : public screentest::TestScreen {
public:
    using screentest::TestScreen::TestScreen;
    bool IsSubModeEnabled() override { return pan; }
    bool GetRecordFlag14() override { return noLeftZone; }
    bool GetRecordFlag15() override { return noBottomZone; }
    bool pan = false;
    bool noLeftZone = false;
    bool noBottomZone = false;
};

// A game world on the memory renderer at 1024 x 768 over a background of the
// same size, with a pack holding both pictures and the given main keys.
class FlashTouchTest : public ::testing::Test {
protected:
    // Members initialise in declaration order, so the world exists before ctx reads its context,
    // and the renderer is in place before the body runs. The background size is set before the
    // flashlight and touch screen are built.
    FlashTouchTest() : ctx(world.m_pContext) {
        GameData* data = world.GetGameData();
        data->m_fBackgroundTextureWidth = 1024.0f;
        data->m_fBackgroundTextureHeight = 768.0f;
        light = std::make_unique<CFlashlight>(ctx);
        touch = std::make_unique<CTouchScreen>(ctx);
    }
    // The body runs before any member is destroyed. The levels and toolbar that tests put into the
    // world are therefore dropped while the renderer, pack and parameters still exist. The light
    // and touch objects are deleted afterwards by their unique_ptrs.
    ~FlashTouchTest() override {
        light->Release();
        touch->Release();
        world.m_ppLevels.clear();
        world.m_pToolbar.reset();
    }

    // The text is kept in a member because the static parameter object receives only its pointer
    // and length. The main archive is closed before the new pack is written and opened in its
    // place, so each call sees only this pack.
    void UseData(const std::string& keys, const std::string& archive) {
        mainText = keys;
        params = std::make_unique<CParameters_Static>(mainText.data(), static_cast<u32>(mainText.size()));
        ctx->m_pParamsGame = params.get();
        overlaytest::CloseMainArchive(ctx);
        pak = dir.Write("main.pak", archive);
        overlaytest::OpenMainArchive(ctx, pak);
    }
    // Keys are placed under the [FLASHLIGHT] section. By default the pack holds only the light's
    // picture, so Init's result reflects whether that picture is found.
    Result InitLight(const std::string& keys = "", const std::string& archive = PackEntry("flashlight.png", "disc")) {
        UseData("[FLASHLIGHT]\n" + keys, archive);
        return light->Init();
    }
    // The 16 passed here shows up as the sprite's corners at plus and minus 16, and the colour
    // comes back as the sprite's colour. A pack without touch.png makes Create fail.
    Result CreateTouch(const std::string& archive = PackEntry("touch.png", "mark")) {
        UseData("[TOUCH_SCREEN]\n", archive);
        return touch->Create(16.0f, 0xFF112233u, u"TOUCH_SCREEN", u"TOUCH_TEXTURE_FILE_NAME");
    }
    // The world owns the level. The returned pointer stays usable until the levels are cleared,
    // and the new level is made current at index 0.
    PanLevel* MakeLevel() {
        auto made = std::make_unique<PanLevel>(ctx, 0);
        PanLevel* level = made.get();
        world.m_ppLevels.push_back(std::move(made));
        world.m_nCurrentLevel = 0;
        return level;
    }

    // Frames until the flashlight reaches the state, at most `limit`; limit + 1 when it never does.
    u32 FramesUntil(u32 state, u32 limit = 1000) {
        // The state is checked after each Update. The count therefore includes the frame that
        // reached the state: a state reached on the first update returns 1.
        for (u32 n = 1; n <= limit; ++n) {
            light->Update();
            if (light->m_nState == state) return n;
        }
        return limit + 1;
    }
    // The patch's alpha is the top byte of its ARGB colour.
    u8 PatchAlpha() const { return static_cast<u8>(light->m_pPatch->m_nColor >> 24); }
    void Touches(u32 frames) {
        for (u32 i = 0; i < frames; ++i) touch->Update();
    }

    PanWorld world;
    WorldContext* ctx;
    overlaytest::RecordingGameRenderer renderer{world};
    CMath& math = renderer.math;
    vasktest::TempDir dir;
    std::filesystem::path pak;
    std::string mainText;
    std::unique_ptr<CParameters_Static> params;
    std::unique_ptr<CFlashlight> light;
    std::unique_ptr<CTouchScreen> touch;
};

std::u16string TextureName(C3DObject* object, u32 subset) {
    C3DTexture* texture = object->GetTexture(subset, 0);
    return texture && texture->m_pszName ? texture->m_pszName : u"<none>";
}

TEST_F(FlashTouchTest, TheRingSurroundsTheLightAndThePatchCoversTheBackground) {
    ASSERT_EQ(InitLight("FLASHLIGHT_SIZE_WIDTH = 200\nFLASHLIGHT_SIZE_HEIGHT = 100\n"), ERR_OK);
    auto* object = static_cast<memrender::CMemoryObject*>(light->m_pLight);
    ASSERT_EQ(object->m_nSubsetCount, 2u);
    ASSERT_EQ(object->m_Vertices.size(), 14u);
    // Inner corners at the light's half size, outer ones 2.5 background halves out.
    const f32 ring[10][2] = {{-100, -50}, {-1280, -960}, {100, -50}, {1280, -960}, {100, 50},
                             {1280, 960}, {-100, 50},    {-1280, 960}, {-100, -50}, {-1280, -960}};
    // The ten strip vertices alternate inner and outer corners and end on the first pair again,
    // which closes the ring. Ten strip vertices make 10 - 2 = 8 triangles, as checked below. The
    // inner corners are 200 / 2 and 100 / 2; the outer ones are 1280 = 2.5 x 512 and 960 = 2.5 x
    // 384.
    for (u32 i = 0; i < 10; ++i) {
        SCOPED_TRACE("ring vertex " + std::to_string(i));
        EXPECT_FLOAT_EQ(object->m_Vertices[i].position[0], ring[i][0]);
        EXPECT_FLOAT_EQ(object->m_Vertices[i].position[1], ring[i][1]);
        EXPECT_EQ(object->m_Vertices[i].diffuse, 0xFF000000u);
    }
    // The light's quad is listed in strip order: top left, top right, bottom left, bottom right.
    // The UVs run from 0 to 1, and two triangles cover the quad.
    const f32 quad[4][4] = {{-100, -50, 0, 0}, {100, -50, 1, 0}, {-100, 50, 0, 1}, {100, 50, 1, 1}};
    for (u32 i = 0; i < 4; ++i) {
        SCOPED_TRACE("light vertex " + std::to_string(i));
        const memrender::Vertex& v = object->m_Vertices[10 + i];
        EXPECT_FLOAT_EQ(v.position[0], quad[i][0]);
        EXPECT_FLOAT_EQ(v.position[1], quad[i][1]);
        EXPECT_FLOAT_EQ(v.uv0[0], quad[i][2]);
        EXPECT_FLOAT_EQ(v.uv0[1], quad[i][3]);
        EXPECT_EQ(v.diffuse, 0xFFFFFFFFu);
    }
    // GetSubsetFields fills all eight outputs; only the first vertex and the primitive count are
    // checked.
    u32 first = 0, count = 0, start = 0, indices = 0, primitives = 0, type = 0, cull = 0, id = 0;
    object->GetSubsetFields(FLASHLIGHT_RING_SUBSET, &first, &count, &start, &indices, &primitives, &type, &cull, &id);
    EXPECT_EQ(primitives, 8u) << "a closed strip of 8 triangles";
    object->GetSubsetFields(FLASHLIGHT_LIGHT_SUBSET, &first, &count, &start, &indices, &primitives, &type, &cull, &id);
    // The light quad starts right after the ten ring vertices.
    EXPECT_EQ(first, 10u);
    EXPECT_EQ(primitives, 2u);
    EXPECT_EQ(TextureName(light->m_pLight, FLASHLIGHT_LIGHT_SUBSET), u"flashlight.png");
    EXPECT_EQ(TextureName(light->m_pLight, FLASHLIGHT_RING_SUBSET), u"<none>") << "the ring stays plain black";

    auto* patch = static_cast<memrender::CMemoryObject*>(light->m_pPatch);
    ASSERT_EQ(patch->m_Vertices.size(), 4u);
    // The patch reaches 1.1 times the background's halves: -563.2 = -1.1 x 512 and 422.4 = 1.1 x
    // 384.
    EXPECT_FLOAT_EQ(patch->m_Vertices[0].position[0], -563.2f);
    EXPECT_FLOAT_EQ(patch->m_Vertices[3].position[1], 422.4f);
    EXPECT_EQ(patch->m_Vertices[3].diffuse, 0xFF000000u);
    EXPECT_FLOAT_EQ(light->m_vPosition[0], 512.0f);
    EXPECT_FLOAT_EQ(light->m_vPosition[1], 384.0f);
    // 50 = max(200, 100) / 4.
    EXPECT_FLOAT_EQ(light->m_fRestartDistance, 50.0f) << "a quarter of the larger size";
}

TEST_F(FlashTouchTest, AMissingLightPictureFailsTheInit) {
    // The pack holds a picture under another name only, so the light's texture cannot be found.
    EXPECT_EQ(InitLight("", PackEntry("other.png", "x")), ERR_FAIL);
}

// Each expected rate is one over the shown time at 30 frames a second: 3 s gives 1 / 90 and 1.5 s
// gives 1 / 45. A zero or negative time gives a rate of 1.
TEST_F(FlashTouchTest, TheTimeShownNeverGivesAnEndlessTimer) {
    struct Row {
        const char* label;
        std::string keys;
        f32 rate;
    };
    const std::vector<Row> rows = {
        {"default three seconds", "", 1.0f / 90.0f},
        {"one and a half seconds", "FLASHLIGHT_SECONDS_SHOWED = 1.5\n", 1.0f / 45.0f},
        // The timer lands exactly on 0 here: that still ends the time shown.
        {"zero is one frame", "FLASHLIGHT_SECONDS_SHOWED = 0\n", 1.0f},
        {"negative is one frame", "FLASHLIGHT_SECONDS_SHOWED = -2\n", 1.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Every row starts from a freshly built light, so no timer or state carries over between
        // rows.
        light->Release();
        light = std::make_unique<CFlashlight>(ctx);
        ASSERT_EQ(InitLight(row.keys), ERR_OK);
        EXPECT_FLOAT_EQ(light->m_fTimerRate, row.rate);
        light->SetTarget(100.0f, 100.0f);
        // The bound is 1 / rate + 1 frames: 91 for the default and 2 for a rate of 1. A zero or
        // negative time therefore still turns the light off almost at once.
        EXPECT_LE(FramesUntil(FLASHLIGHT_TURNING_OFF), static_cast<u32>(1.0f / row.rate) + 1);
    }
}

TEST_F(FlashTouchTest, ThePressLightsUpInTenFramesStaysNinetyAndFadesOverAHundred) {
    ASSERT_EQ(InitLight(), ERR_OK);
    // The press returns ERR_FAIL even though it switched the light on, which leaves the press free
    // for other handlers.
    EXPECT_EQ(light->SetTarget(300.0f, 200.0f), ERR_FAIL) << "the press is never consumed";
    EXPECT_EQ(light->m_nState, FLASHLIGHT_TURNING_ON);
    for (u32 i = 0; i < 5; ++i) light->Update();
    // After 5 of the 10 fade-in steps the level is 0.5, so the patch alpha is (1 - 0.5) x 255 =
    // 127.5, truncated to 127.
    EXPECT_EQ(PatchAlpha(), 127) << "half lit";
    // FramesUntil counts only from the sixth update, so the 5 updates already taken are added
    // back. This gives 10 frames from the press, or 0.1 of level per frame.
    EXPECT_EQ(FramesUntil(FLASHLIGHT_ON) + 5, 10u);
    EXPECT_EQ(PatchAlpha(), 0);
    // The timer started at the press, ten frames ago.
    const u32 shown = 10 + FramesUntil(FLASHLIGHT_TURNING_OFF);
    EXPECT_GE(shown, 90u);
    EXPECT_LE(shown, 91u);
    EXPECT_FLOAT_EQ(light->m_fLevel, 1.0f);
    // Turning off takes 100 to 101 frames, after which the patch is fully opaque black.
    const u32 fading = FramesUntil(FLASHLIGHT_OFF);
    EXPECT_GE(fading, 100u);
    EXPECT_LE(fading, 101u);
    EXPECT_EQ(PatchAlpha(), 255);
    // With no input for 300 frames the light never starts turning on again, so FramesUntil returns
    // its limit + 1.
    EXPECT_EQ(FramesUntil(FLASHLIGHT_TURNING_ON, 300), 301u) << "off stays off";
}

TEST_F(FlashTouchTest, AHeldButtonKeepsTheLightOn) {
    ASSERT_EQ(InitLight(), ERR_OK);
    light->SetTarget(300.0f, 200.0f);
    // The first button is held down through all 1000 updates, and the light never starts turning
    // off.
    ctx->m_aButtonDown[0] = 1;
    EXPECT_EQ(FramesUntil(FLASHLIGHT_TURNING_OFF, 1000), 1001u);
    EXPECT_EQ(light->m_nState, FLASHLIGHT_ON);
    ctx->m_aButtonDown[0] = 0;
    // After release a full 90 to 91 frames pass before turning off. This shows that the timer was
    // held at its start while the button was down.
    const u32 shown = FramesUntil(FLASHLIGHT_TURNING_OFF);
    EXPECT_GE(shown, 90u);
    EXPECT_LE(shown, 91u);
}

TEST_F(FlashTouchTest, OnlyALongPressRestartsTheFadeAndMovesNeverSwitch) {
    struct Row {
        const char* label;
        u32 from;     // the state before the input
        bool press;   // SetTarget, else SetTargetEx
        f32 distance; // from the light's place
        u32 state;
        f32 level;
    };
    // The restart distance is 32 with the default size of 128.
    const std::vector<Row> rows = {
        {"on, short press", FLASHLIGHT_ON, true, 31.0f, FLASHLIGHT_ON, 1.0f},
        {"on, long press restarts", FLASHLIGHT_ON, true, 33.0f, FLASHLIGHT_TURNING_ON, 0.0f},
        {"on, long move keeps it", FLASHLIGHT_ON, false, 300.0f, FLASHLIGHT_ON, 1.0f},
        {"turning off, press rises from the level", FLASHLIGHT_TURNING_OFF, true, 0.0f, FLASHLIGHT_TURNING_ON, 0.5f},
        {"turning off, move goes on fading", FLASHLIGHT_TURNING_OFF, false, 0.0f, FLASHLIGHT_TURNING_OFF, 0.5f},
        {"off, press switches on", FLASHLIGHT_OFF, true, 0.0f, FLASHLIGHT_TURNING_ON, 0.0f},
        {"off, move stays off", FLASHLIGHT_OFF, false, 100.0f, FLASHLIGHT_OFF, 0.0f},
    };
    ASSERT_EQ(InitLight(), ERR_OK);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        light->m_nState = row.from;
        // The level matches the row's starting state: 1 when on, 0 when off, and a midway 0.5
        // while fading.
        light->m_fLevel = row.from == FLASHLIGHT_ON ? 1.0f : row.from == FLASHLIGHT_OFF ? 0.0f : 0.5f;
        light->m_fTimer = 0.0f;
        light->m_vPosition[0] = 400.0f;
        light->m_vPosition[1] = 300.0f;
        // Every row places the light at 400, 300. The input lands `distance` to the right, so a
        // press 33 away passes the restart distance of 32 (128 / 4) and a press 31 away does not.
        const Result result = row.press ? light->SetTarget(400.0f + row.distance, 300.0f)
                                        : light->SetTargetEx(400.0f + row.distance, 300.0f, 0);
        EXPECT_EQ(result, ERR_FAIL);
        EXPECT_EQ(light->m_nState, row.state);
        EXPECT_FLOAT_EQ(light->m_fLevel, row.level);
        // The timer is set back to 1 by every accepted press or move, whatever the state does.
        EXPECT_FLOAT_EQ(light->m_fTimer, 1.0f) << "every input keeps the light alive";
        EXPECT_FLOAT_EQ(light->m_vPosition[0], 400.0f + row.distance);
    }
}

TEST_F(FlashTouchTest, MovesKeepTheLightAliveAsLongAsTheyCome) {
    ASSERT_EQ(InitLight(), ERR_OK);
    light->SetTarget(300.0f, 200.0f);
    // Ten rounds of 60 frames each stay under the 90-frame time shown, and a move follows each
    // round. The light is still on after 600 frames because each move refreshes the timer.
    for (u32 i = 0; i < 10; ++i) {
        for (u32 f = 0; f < 60; ++f) light->Update();
        light->SetTargetEx(300.0f + static_cast<f32>(i) * 40.0f, 200.0f, 0);
    }
    EXPECT_EQ(light->m_nState, FLASHLIGHT_ON);
}

TEST_F(FlashTouchTest, TheLightAndThePatchDrawAtThePositionOverTheLevelView) {
    ASSERT_EQ(InitLight(), ERR_OK);
    GameData* data = world.GetGameData();
    // The level view is scaled by 2 so the test can check that the light's matrix keeps that scale
    // while its translation is set to the light's place.
    math.MatrixScaleXYZ(data->m_mLevelView, 2.0f, 2.0f, 1.0f);
    light->SetTarget(300.0f, 200.0f);
    light->Update();
    light->Draw();
    ASSERT_EQ(DrawsOf(light->m_pLight).size(), 1u);
    ASSERT_EQ(DrawsOf(light->m_pPatch).size(), 1u);
    const overlaytest::Draw& lit = DrawsOf(light->m_pLight)[0];
    const overlaytest::Draw& patch = DrawsOf(light->m_pPatch)[0];
    EXPECT_FLOAT_EQ(lit.matrix[0], 2.0f) << "the level view's scale stays";
    EXPECT_FLOAT_EQ(lit.matrix[12], 300.0f);
    EXPECT_FLOAT_EQ(lit.matrix[13], 200.0f);
    EXPECT_FLOAT_EQ(patch.matrix[0], 2.0f);
    EXPECT_FLOAT_EQ(patch.matrix[12], 300.0f);
    // One update after the press the level is 0.1, so the patch alpha is (1 - 0.1) x 255 = 229.5,
    // truncated to 229, which is 0xE5.
    EXPECT_EQ(patch.colour, 0xE5000000u) << "black at (1 - 0.1) x 255";

    const f32 place[3] = {50.0f, 60.0f, 0.0f};
    // RenderAt draws at the given place with a fully transparent patch. Its draws are the second
    // draw of each object.
    light->RenderAt(place);
    ASSERT_EQ(DrawsOf(light->m_pPatch).size(), 2u);
    EXPECT_EQ(DrawsOf(light->m_pPatch)[1].colour, 0x00000000u) << "the help page shows the light without the patch";
    EXPECT_FLOAT_EQ(DrawsOf(light->m_pLight)[1].matrix[12], 50.0f);

    // Reset puts the light back to off with no timer, at its start place of 512.
    light->Reset();
    EXPECT_EQ(light->m_nState, FLASHLIGHT_OFF);
    EXPECT_FLOAT_EQ(light->m_fTimer, 0.0f);
    EXPECT_FLOAT_EQ(light->m_vPosition[0], 512.0f);
}

TEST_F(FlashTouchTest, TheViewPansToTheLightWhereTheLevelAllowsIt) {
    ASSERT_EQ(InitLight(), ERR_OK);
    // The light moves to 256, 192, but with no current level no pan is made.
    light->SetTargetEx(256.0f, 192.0f, 0);
    EXPECT_TRUE(world.moves.empty()) << "no current level";
    PanLevel* level = MakeLevel();
    light->SetTargetEx(256.0f, 192.0f, 0);
    EXPECT_TRUE(world.moves.empty()) << "the level does not pan";
    level->pan = true;
    // The pan target is the pointer's fraction of the 1024 x 768 screen: 256 / 1024 = 0.25 and 576
    // / 768 = 0.75, with z always 0. A press pans the same way as a move, giving 1 and 0 for 1024,
    // 0.
    light->SetTargetEx(256.0f, 576.0f, 0);
    light->SetTarget(1024.0f, 0.0f);
    ASSERT_EQ(world.moves.size(), 2u);
    EXPECT_FLOAT_EQ(world.moves[0][0], 0.25f);
    EXPECT_FLOAT_EQ(world.moves[0][1], 0.75f);
    EXPECT_FLOAT_EQ(world.moves[0][2], 0.0f);
    EXPECT_FLOAT_EQ(world.moves[1][0], 1.0f);
    EXPECT_FLOAT_EQ(world.moves[1][1], 0.0f);

    // Below the display's bottom the pointer is ignored altogether.
    world.moves.clear();
    light->m_fTimer = 0.0f;
    // A y of 800 lies below 768, so the press is dropped before it touches the timer or the place.
    // The vertical place stays at the 0 set by the press before.
    light->SetTarget(100.0f, 800.0f);
    EXPECT_TRUE(world.moves.empty());
    EXPECT_FLOAT_EQ(light->m_fTimer, 0.0f);
    EXPECT_FLOAT_EQ(light->m_vPosition[1], 0.0f);

    // Nothing left to pan over: no division by zero reaches the view.
    ctx->m_nVirtualWidth = 0;
    ctx->m_nVirtualHeight = 0;
    light->SetTargetEx(0.0f, 0.0f, 0);
    EXPECT_TRUE(world.moves.empty());
    EXPECT_FLOAT_EQ(light->m_fTimer, 1.0f) << "the move itself still counts";
}

TEST_F(FlashTouchTest, MovesOverTheToolbarAreIgnoredUnlessTheLevelClearsItsZone) {
    ASSERT_EQ(InitLight(), ERR_OK);
    // A toolbar whose menubar is 64 wide, its strip 45 high in text mode and 90 in images mode.
    world.m_pToolbar = std::make_unique<CToolbar>(ctx);
    CToolbar* toolbar = world.m_pToolbar.get();
    // These sizes put the left zone at x < 64. The bottom zone starts below y 723 in text mode
    // (768 - 45) and below y 678 in images mode (768 - 90).
    toolbar->m_fMenubarWidth = 64.0f;
    toolbar->m_aModes[TOOLBAR_MODE_SIMPLE_TEXTS].m_fHeight = 45.0f;
    toolbar->m_aModes[TOOLBAR_MODE_IMAGES_AND_TEXTS].m_fHeight = 90.0f;
    PanLevel* level = MakeLevel();
    struct Row {
        const char* label;
        u32 mode;
        bool noLeftZone;
        bool noBottomZone;
        f32 x, y;
        bool taken;
    };
    const std::vector<Row> rows = {
        {"over the menubar", TOOLBAR_MODE_SIMPLE_TEXTS, false, false, 63.0f, 300.0f, false},
        {"at the menubar's edge", TOOLBAR_MODE_SIMPLE_TEXTS, false, false, 64.0f, 300.0f, true},
        {"over the text strip", TOOLBAR_MODE_SIMPLE_TEXTS, false, false, 500.0f, 724.0f, false},
        {"at the text strip's top", TOOLBAR_MODE_SIMPLE_TEXTS, false, false, 500.0f, 723.0f, true},
        {"above the images strip", TOOLBAR_MODE_IMAGES_AND_TEXTS, false, false, 500.0f, 700.0f, false},
        {"the level clears the left zone", TOOLBAR_MODE_SIMPLE_TEXTS, true, false, 10.0f, 300.0f, true},
        {"the level clears the bottom zone", TOOLBAR_MODE_IMAGES_AND_TEXTS, false, true, 500.0f, 760.0f, true},
        {"the bottom zone cleared, the left kept", TOOLBAR_MODE_SIMPLE_TEXTS, false, true, 10.0f, 760.0f, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        toolbar->m_nMode = row.mode;
        level->noLeftZone = row.noLeftZone;
        level->noBottomZone = row.noBottomZone;
        // Reset clears the light before each row. A rejected input then leaves the place at 512
        // and the state off.
        light->Reset();
        // The press comes before the move. In a taken row the state is already turning on when the
        // move arrives, and a move never changes the state.
        for (const bool press : {true, false}) {
            light->m_fTimer = 0.0f;
            const Result result = press ? light->SetTarget(row.x, row.y) : light->SetTargetEx(row.x, row.y, 0);
            EXPECT_EQ(result, ERR_FAIL) << "never consumed";
            EXPECT_EQ(light->m_fTimer, row.taken ? 1.0f : 0.0f) << (press ? "press" : "move");
            // In a taken row the light lands on the input's x; in a rejected row it stays at
            // Reset's 512. The timer shows the same split.
            EXPECT_EQ(light->m_vPosition[0], row.taken ? row.x : 512.0f) << (press ? "press" : "move");
            EXPECT_EQ(light->m_nState, row.taken ? FLASHLIGHT_TURNING_ON : FLASHLIGHT_OFF);
        }
    }

    // The pan spans the scene beside the zones.
    level->noLeftZone = level->noBottomZone = false;
    level->pan = true;
    toolbar->m_nMode = TOOLBAR_MODE_SIMPLE_TEXTS;
    // The pan covers only the scene beside the zones. In x this gives (304 - 64) / (1024 - 64) =
    // 240 / 960 = 0.25, and in y it gives 723 / 723 = 1.
    light->SetTargetEx(64.0f + 240.0f, 723.0f, 0);
    ASSERT_EQ(world.moves.size(), 1u);
    EXPECT_FLOAT_EQ(world.moves[0][0], 0.25f);
    EXPECT_FLOAT_EQ(world.moves[0][1], 1.0f);
}

TEST_F(FlashTouchTest, TheTouchSpriteIsASquareOfTheHalfSizeInTheColour) {
    ASSERT_EQ(CreateTouch(), ERR_OK);
    auto* sprite = static_cast<memrender::CMemoryObject*>(touch->m_pSprite);
    ASSERT_EQ(sprite->m_Vertices.size(), 4u);
    // The sprite is the square of plus and minus 16 around its centre. Its vertices stay white,
    // and the given colour is held on the object instead.
    EXPECT_FLOAT_EQ(sprite->m_Vertices[0].position[0], -16.0f);
    EXPECT_FLOAT_EQ(sprite->m_Vertices[0].position[1], -16.0f);
    EXPECT_FLOAT_EQ(sprite->m_Vertices[3].position[0], 16.0f);
    EXPECT_FLOAT_EQ(sprite->m_Vertices[3].uv0[1], 1.0f);
    EXPECT_EQ(sprite->m_Vertices[3].diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(sprite->m_nColor, 0xFF112233u);
    EXPECT_EQ(TextureName(touch->m_pSprite, 0), u"touch.png");
}

TEST_F(FlashTouchTest, AMissingTouchPictureFailsTheCreate) {
    // The pack holds only the flashlight's picture, so touch.png is missing.
    EXPECT_EQ(CreateTouch(PackEntry("flashlight.png", "disc")), ERR_FAIL);
}

TEST_F(FlashTouchTest, ATouchFadesInAboutThirteenFramesAndARetouchRestarts) {
    ASSERT_EQ(CreateTouch(), ERR_OK);
    touch->SetTouch(10.0f, 20.0f, 0);
    u32 frames = 0;
    // The loop is capped at 100 updates so that a record which never fades still ends the test.
    while (touch->m_aRecords[0].m_bActive && frames < 100) {
        touch->Update();
        ++frames;
    }
    // Each update takes 0.075 off the alpha. After 13 updates it is 1 - 0.975 = 0.025, still above
    // 0, and the 14th takes it below 0.
    EXPECT_EQ(frames, 14u) << "the alpha falls below 0 in the 14th frame (1 / 0.075 = 13.3)";
    EXPECT_EQ(touch->m_bAnyActive, 1) << "the record was active as the frame began";
    // The update after the record went inactive is the first to begin with no active record, so
    // only then does the flag drop.
    touch->Update();
    EXPECT_EQ(touch->m_bAnyActive, 0);

    touch->SetTouch(10.0f, 20.0f, 0);
    Touches(10);
    // A second touch on the same record after 10 frames sets its alpha back to 1 and moves it. It
    // then needs 14 more updates to fade, so 13 leave it active.
    touch->SetTouch(30.0f, 40.0f, 0);
    EXPECT_FLOAT_EQ(touch->m_aRecords[0].m_fAlpha, 1.0f);
    EXPECT_FLOAT_EQ(touch->m_aRecords[0].m_vPosition[0], 30.0f);
    Touches(13);
    EXPECT_TRUE(touch->m_aRecords[0].m_bActive) << "the second touch has its own 13 frames";
}

TEST_F(FlashTouchTest, AnyNonZeroPointUsesTheSecondRecord) {
    const std::vector<std::pair<u32, u32>> rows = {{0, 0}, {1, 1}, {2, 1}, {0xFFFFFFFFu, 1}};
    for (const auto& [point, record] : rows) {
        SCOPED_TRACE("point " + std::to_string(point));
        // Both records are cleared for each row. Only SetTouch is called, so this test needs no
        // CreateTouch.
        touch->m_aRecords[0] = TouchRecord{};
        touch->m_aRecords[1] = TouchRecord{};
        touch->SetTouch(5.0f, 6.0f, point);
        EXPECT_EQ(touch->m_aRecords[record].m_bActive, 1);
        EXPECT_EQ(touch->m_aRecords[1 - record].m_bActive, 0);
        EXPECT_FLOAT_EQ(touch->m_aRecords[record].m_vPosition[1], 6.0f);
    }
}

TEST_F(FlashTouchTest, TwoTouchesAreDrawnEachAtItsOwnAlphaAndPlace) {
    ASSERT_EQ(CreateTouch(), ERR_OK);
    touch->SetTouch(100.0f, 110.0f, 0);
    // The first record gets 6 updates before the second touch and 2 after it, 8 in all. The second
    // gets 2.
    Touches(6);
    touch->SetTouch(200.0f, 210.0f, 1);
    Touches(2);
    touch->Draw();
    // The expected alpha repeats the f32 subtraction frame by frame instead of using 1 - n x
    // 0.075, since the two can truncate to different bytes. Eight frames leave about 0.4 and two
    // leave about 0.85.
    auto alphaAfter = [](u32 frames) {
        f32 alpha = 1.0f;
        for (u32 i = 0; i < frames; ++i) alpha -= 0.075f;
        return static_cast<u32>(alpha * 255.0f);
    };
    const std::vector<overlaytest::Draw>& draws = DrawsOf(touch->m_pSprite);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].colour >> 24, alphaAfter(8));
    EXPECT_FLOAT_EQ(draws[0].matrix[12], 100.0f);
    EXPECT_FLOAT_EQ(draws[0].matrix[13], 110.0f);
    EXPECT_EQ(draws[1].colour >> 24, alphaAfter(2));
    EXPECT_FLOAT_EQ(draws[1].matrix[12], 200.0f);
    EXPECT_EQ(draws[1].colour & 0xFFFFFFu, 0x112233u) << "the colour stays";

    // The first fades out; only the second is drawn.
    Touches(7);
    DrawsOf(touch->m_pSprite).clear();
    touch->Draw();
    ASSERT_EQ(DrawsOf(touch->m_pSprite).size(), 1u);
    EXPECT_FLOAT_EQ(DrawsOf(touch->m_pSprite)[0].matrix[12], 200.0f);
}

}  // namespace
