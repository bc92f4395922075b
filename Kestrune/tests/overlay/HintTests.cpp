// The hint on the memory renderer, inside a game world that was never loaded:
// its keys from the external and the main parameters, the dial's cells, the
// charge, the clicks on the dial, the marker's fades and turn, the sound it
// plays and the profile block. The memory renderer fails any test that
// touches the sprites' vertices outside Lock and Unlock.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "CountingSound.h"
#include "Kestrune/game/GameState.h"
#include "Kestrune/levels/ScreenLayeredLevelBase.h"
#include "Kestrune/overlay/Hint.h"
#include "Kestrune/overlay/Toolbar.h"
#include "Kestrune/world/KestruneWorld.h"
#include "KestruneFormats/LevelPart.h"
#include "MenusClicksKit.h"
#include "ScreenTestKit.h"
#include "StreamBytes.h"
#include "TestScreens.h"
#include "TestSupport.h"
#include "Vask3D/3DContainer.h"
#include "Vask3D/AudioEngine.h"
#include "Vask3D/AudioObject.h"
#include "Vask3D_ToolBox/SoundsManager.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/Stream.h"
#include "VaskUtils/UtilsString.h"

namespace {

using menustest::CIdleAudioEngine;
using overlaytest::DrawsOf;
using toolboxtest::PackEntry;

using audiotest::CCountingSound;

// A game world on the memory renderer at 1024 x 768, ratios 1, with a pack
// holding both pictures and the given external and main parameters.
class HintTest : public ::testing::Test {
protected:
    // The count text's colour is checked against this style's 0xFF102030 further down.
    HintTest() : ctx(world.m_pContext) {
        world.m_GameTextStyle = {24.0f, 24.0f, 0xFF102030u};
        world.m_nFontType = 0;
        hint = std::make_unique<CHint>(ctx);
    }
    // The world is destroyed last, after the parameter objects and any test-local sound manager or
    // audio engine it points at. Those pointers are therefore cleared first, and the hint is
    // released while everything else still exists.
    ~HintTest() override {
        hint->Release();
        hint.reset();
        world.m_pExternalParam = nullptr;
        world.m_pSoundsManager = nullptr;
        world.m_pAudioEngine = nullptr;
    }

    // Both texts are placed under a [HINT] section. The external one goes to the world's external
    // parameters and the main one to the context's game parameters, so a key read from the wrong
    // file shows up as a wrong value. By default the pack holds both pictures.
    Result Init(const std::string& externalKeys = "", const std::string& mainKeys = "",
                const std::string& archive = PackEntry("timer.png", "dial") + PackEntry("hint.png", "marker")) {
        externalText = "[HINT]\n" + externalKeys;
        mainText = "[HINT]\n" + mainKeys;
        external = std::make_unique<CParameters_Static>(externalText.data(), static_cast<u32>(externalText.size()));
        params = std::make_unique<CParameters_Static>(mainText.data(), static_cast<u32>(mainText.size()));
        world.m_pExternalParam = external.get();
        ctx->m_pParamsGame = params.get();
        overlaytest::CloseMainArchive(ctx);
        pak = dir.Write("main.pak", archive);
        overlaytest::OpenMainArchive(ctx, pak);
        return hint->Init();
    }

    // The timer is updated on the hint passed in, or on the fixture's hint when none is given.
    void Frames(u32 n, CHint* h = nullptr) {
        for (u32 i = 0; i < n; ++i) (h ? h : hint.get())->UpdateTimer();
    }
    // Both the current mouse position and the press position are set, because a click only counts
    // when both lie inside the dial.
    void Click(f32 x, f32 y, f32 pressX, f32 pressY) {
        ctx->m_vMousePos[0] = x;
        ctx->m_vMousePos[1] = y;
        ctx->m_vMousePressPos[0] = pressX;
        ctx->m_vMousePressPos[1] = pressY;
    }
    std::u16string CountText() {
        const char16_t* text = hint->m_pCountText ? hint->m_pCountText->GetText() : nullptr;
        return text ? text : u"<none>";
    }
    // The bytes come from WriteHintBlock itself, so Save's output and Load's input can be compared
    // against the block writer.
    std::string Block(u8 enabled, f32 elapsed, u16 count) {
        HintBlock block;
        block.m_bEnabled = enabled;
        block.m_fElapsed = elapsed;
        block.m_nCount = count;
        return vasktest::StreamBytes([&](CStream* s) { return Succeeded(WriteHintBlock(s, block)); });
    }
    // The static stream takes a non-const pointer, but it is opened for reading only.
    Result Load(const std::string& bytes) {
        CStream_Static stream(STREAM_READ, const_cast<char*>(bytes.data()), static_cast<u32>(bytes.size()));
        return hint->LoadState(&stream, 0);
    }

    CKestruneWorld world;
    WorldContext* ctx;
    overlaytest::RecordingGameRenderer renderer{world};
    CMath& math = renderer.math;
    vasktest::TempDir dir;
    std::filesystem::path pak;
    std::string externalText, mainText;
    std::unique_ptr<CParameters_Static> external, params;
    std::unique_ptr<CHint> hint;
};

TEST_F(HintTest, KeysComeFromTheirOwnFileAndScaleByTheScreenRatios) {
    GameData* data = world.GetGameData();
    data->m_fScreenRatio = 2.0f;
    data->m_fScreenRatioY = 0.5f;
    ASSERT_EQ(Init("HINT_MAX_COUNT = 5\nHINT_MIN_STAR = 2\nHINT_START_COUNT = 4\nTIMER_CHARGE_SECONDS = 2\n"
                   // Main keys in the external file are not read.
                   "TIMER_WIDTH = 999\n",
                   "TIMER_WIDTH = 40\nTIMER_POS_X = 10\nTIMER_POS_Y = 100\nTIMER_TEXT_POS_X = 7\n"
                   "TIMER_TEXT_POS_Y = 9\nHINT_WIDTH = 100\nHINT_FADE_IN_SPEED = 0.5\n"
                   // External keys in the main file are not read.
                   "HINT_MAX_COUNT = 1\n"),
              ERR_OK);
    EXPECT_EQ(hint->m_nMaxCount, 5);
    EXPECT_EQ(hint->m_nMinStar, 2);
    EXPECT_EQ(hint->m_nStartCount, 4);
    // A charge of 2 seconds at 30 frames a second is 60 frames.
    EXPECT_FLOAT_EQ(hint->m_fChargeTime, 60.0f);
    // The dial's values are scaled by the ratios: a half size of 40 / 2 x 2 = 40, a position of 10
    // x 2 = 20 and 100 x 0.5 = 50, and a text position of 7 x 2 = 14 and 9 x 0.5 = 4.5.
    EXPECT_FLOAT_EQ(hint->m_fHalfSize, 40.0f);
    EXPECT_FLOAT_EQ(hint->m_vPosition[0], 20.0f);
    EXPECT_FLOAT_EQ(hint->m_vPosition[1], 50.0f);
    EXPECT_FLOAT_EQ(hint->m_vTextPosition[0], 14.0f);
    EXPECT_FLOAT_EQ(hint->m_vTextPosition[1], 4.5f);
    EXPECT_FLOAT_EQ(hint->m_fMarkerHalfSize, 50.0f) << "the marker is not scaled by the screen ratio";
    EXPECT_FLOAT_EQ(hint->m_fFadeInSpeed, 0.5f);
}

TEST_F(HintTest, TheStockLimitsNeverWrap) {
    struct Row {
        const char* label;
        std::string keys;
        u16 max, minStar, start;
        f32 charge;
    };
    // The star threshold is held at max - 1: 8 for the default 9, 2 for a max of 3, and 0 for a
    // max of 0 instead of a u16 wrap to 65535. The default charge of 300 frames is 10 s at 30 a
    // second.
    const std::vector<Row> rows = {
        {"defaults", "", 9, 8, 9, 300.0f},
        {"star threshold above max - 1", "HINT_MAX_COUNT = 3\nHINT_MIN_STAR = 7\n", 3, 2, 9, 300.0f},
        {"no hints at all: threshold 0, not 65535", "HINT_MAX_COUNT = 0\n", 0, 0, 9, 300.0f},
        {"negative values become 0", "HINT_MAX_COUNT = -4\nHINT_START_COUNT = -1\n", 0, 0, 0, 300.0f},
        {"charge time 0 is one frame", "TIMER_CHARGE_SECONDS = 0\n", 9, 8, 9, 1.0f},
        {"negative charge time is one frame", "TIMER_CHARGE_SECONDS = -3\n", 9, 8, 9, 1.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Every row starts from a fresh hint, so no limit carries over from the row before.
        hint->Release();
        hint = std::make_unique<CHint>(ctx);
        ASSERT_EQ(Init(row.keys), ERR_OK);
        EXPECT_EQ(hint->m_nMaxCount, row.max);
        EXPECT_EQ(hint->m_nMinStar, row.minStar);
        EXPECT_EQ(hint->m_nStartCount, row.start);
        EXPECT_FLOAT_EQ(hint->m_fChargeTime, row.charge);
    }
}

TEST_F(HintTest, EachDialFrameShowsItsOwnCellAndTheQuadsAreWrittenUnderLock) {
    ASSERT_EQ(Init(), ERR_OK);
    auto* dial = static_cast<memrender::CMemoryObject*>(hint->m_pDial);
    // The 64 vertices make 16 quads of 4 vertices each, one per dial frame.
    ASSERT_EQ(dial->m_nSubsetCount, HINT_DIAL_SUBSETS);
    ASSERT_EQ(dial->m_Vertices.size(), 64u);
    for (u32 k = 0; k < HINT_DIAL_SUBSETS; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        const memrender::Vertex& first = dial->m_Vertices[4 * k];
        const memrender::Vertex& last = dial->m_Vertices[4 * k + 3];
        // Frame k takes the cell in column k % 4 and row k / 4 of a 4 x 4 grid, each cell 0.25
        // wide. Frame 6, for example, spans u 0.5 to 0.75 and v 0.25 to 0.5.
        EXPECT_FLOAT_EQ(first.uv0[0], 0.25f * static_cast<f32>(k % 4));
        EXPECT_FLOAT_EQ(first.uv0[1], 0.25f * static_cast<f32>(k / 4));
        EXPECT_FLOAT_EQ(last.uv0[0], 0.25f * static_cast<f32>(k % 4 + 1));
        EXPECT_FLOAT_EQ(last.uv0[1], 0.25f * static_cast<f32>(k / 4 + 1));
        EXPECT_FLOAT_EQ(first.position[0], -32.0f);
        EXPECT_FLOAT_EQ(last.position[1], 32.0f);
    }
    // An exact comparison is used here, so the last column's right edge must be 1 with no rounding
    // short of it.
    EXPECT_EQ(dial->m_Vertices[15].uv0[0], 1.0f) << "the last column ends exactly at 1";
    auto* marker = static_cast<memrender::CMemoryObject*>(hint->m_pMarker);
    ASSERT_EQ(marker->m_Vertices.size(), 4u);
    // The marker is a single quad of plus and minus 128.
    EXPECT_FLOAT_EQ(marker->m_Vertices[0].position[0], -128.0f);
    EXPECT_FLOAT_EQ(marker->m_Vertices[3].uv0[0], 1.0f);
}

TEST_F(HintTest, AMissingPictureFailsTheInit) {
    // The first pack lacks the marker's picture and the second lacks the dial's; either one makes
    // Init fail.
    EXPECT_EQ(Init("", "", PackEntry("timer.png", "dial")), ERR_FAIL);
    hint->Release();
    hint = std::make_unique<CHint>(ctx);
    EXPECT_EQ(Init("", "", PackEntry("hint.png", "marker")), ERR_FAIL);
}

TEST_F(HintTest, WithTheDefaultsTheDialChargesIn300Frames) {
    ASSERT_EQ(Init(), ERR_OK);
    // AddHints(0) turns a never-set stock into the start stock, so the dial has a stock and can
    // charge.
    hint->AddHints(0);  // the start stock
    struct Row {
        u32 frames;  // in all, from an empty dial
        u8 dial;
    };
    // The dial frame is floor(frames x 14 / 300): 21 gives 0.98, so 0; 22 gives 1.03, so 1; 299
    // gives 13.96, so 13; and it stays at 14 once full.
    const std::vector<Row> rows = {{0, 0}, {21, 0}, {22, 1}, {150, 7}, {299, 13}, {300, 14}, {450, 14}};
    u32 done = 0;
    for (const Row& row : rows) {
        Frames(row.frames - done);
        done = row.frames;
        EXPECT_EQ(hint->m_nFrame, row.dial) << "after " << row.frames << " frames";
    }
    EXPECT_FLOAT_EQ(hint->m_fElapsed, 300.0f) << "the charge stops when full";
}

// A level that counts the charged dial's calls.
class ChargeCountingLevel : public ScreenLayeredLevelBase {
public:
    using ScreenLayeredLevelBase::ScreenLayeredLevelBase;
    Result OnHintCharged() override {
        ++calls;
        return ERR_OK;
    }
    u32 calls = 0;
};

TEST_F(HintTest, TheCurrentLevelHearsOfTheFullChargeEveryFrameAfterIt) {
    ASSERT_EQ(Init(), ERR_OK);
    hint->AddHints(0);
    // Level 0 is a plain test screen, not a level of the counting kind, and level 1 counts the
    // calls.
    world.m_ppLevels.push_back(std::make_unique<screentest::TestScreen>(ctx, 0));
    world.m_ppLevels.push_back(std::make_unique<ChargeCountingLevel>(ctx, 1));
    auto* level = static_cast<ChargeCountingLevel*>(world.m_ppLevels[1].get());
    world.m_nCurrentLevel = 1;
    Frames(300);
    // At exactly 300 frames the charge has just become full, so no call is made yet; each of the
    // three frames after it makes one.
    EXPECT_EQ(level->calls, 0u) << "a charge just reaching full is not past it";
    Frames(3);
    EXPECT_EQ(level->calls, 3u);
    EXPECT_FLOAT_EQ(hint->m_fElapsed, 300.0f);

    // Only a level that is the current one hears of it; other current levels are passed over.
    const struct {
        const char* label;
        i32 current;
    } rows[] = {{"no current level", -1}, {"a screen that is no level", 0}, {"past the levels", 2}};
    for (const auto& row : rows) {
        // For index -1, index 0 (a screen of another kind) and index 2 (past the end), no further
        // call reaches the counting level.
        world.m_nCurrentLevel = row.current;
        Frames(2);
        EXPECT_EQ(level->calls, 3u) << row.label;
    }
    // The current level is cleared before the levels are removed, so no index points into an empty
    // list.
    world.m_nCurrentLevel = -1;
    world.m_ppLevels.clear();
}

TEST_F(HintTest, AnEmptyStockStopsTheChargeAndAHintRestartsItWhereItStood) {
    ASSERT_EQ(Init("HINT_MAX_COUNT = 3\n"), ERR_OK);
    hint->m_nCount = 1;
    // With a stock of 1, the charge runs for 100 frames. A stock of 0 then holds it at 100, and
    // AddHints(1) lets it go on from there instead of restarting.
    Frames(100);
    hint->m_nCount = 0;
    Frames(100);
    EXPECT_FLOAT_EQ(hint->m_fElapsed, 100.0f);
    hint->AddHints(1);
    Frames(1);
    EXPECT_FLOAT_EQ(hint->m_fElapsed, 101.0f);
    hint->SetEnabled(false);
    Frames(5);
    EXPECT_FLOAT_EQ(hint->m_fElapsed, 101.0f) << "a disabled dial does not charge";
}

TEST_F(HintTest, AOneFrameChargeNeverGoesPastTheLastDialFrame) {
    ASSERT_EQ(Init("TIMER_CHARGE_SECONDS = 0\n"), ERR_OK);
    hint->AddHints(0);
    // With a frame ratio of 5 and a one-frame charge, three updates still leave the dial frame at
    // HINT_DIAL_FULL. The drawn subset is 14, not one past it.
    ctx->m_fFrameRatio = 5.0;
    Frames(3);
    EXPECT_EQ(hint->m_nFrame, HINT_DIAL_FULL);
    hint->RenderTimer(0.0f);
    ASSERT_FALSE(DrawsOf(hint->m_pDial).empty());
    EXPECT_EQ(DrawsOf(hint->m_pDial).back().subset, 14);
}

TEST_F(HintTest, ClicksSpendAHintOnlyStrictlyInsideAChargedDial) {
    // The dial is the square 30 +- 32 by 736 +- 32.
    struct Row {
        const char* label;
        bool developer;
        bool charged;
        u16 count;
        f32 x, y, pressX, pressY;
        Result result;
        u16 countAfter;
    };
    const std::vector<Row> rows = {
        {"inside, charged", false, true, 3, 30, 736, 35, 740, ERR_OK, 2},
        {"left edge is outside", false, true, 3, -2, 736, 30, 736, ERR_FAIL, 3},
        {"right edge is outside", false, true, 3, 62, 736, 30, 736, ERR_FAIL, 3},
        {"top edge is outside", false, true, 3, 30, 704, 30, 736, ERR_FAIL, 3},
        {"bottom edge is outside", false, true, 3, 30, 768, 30, 736, ERR_FAIL, 3},
        {"just inside the edge", false, true, 3, -1.9f, 767.9f, 61.9f, 704.1f, ERR_OK, 2},
        {"pressed outside", false, true, 3, 30, 736, 100, 736, ERR_FAIL, 3},
        {"not charged", false, false, 3, 30, 736, 30, 736, ERR_FAIL, 3},
        {"no stock", false, true, 0, 30, 736, 30, 736, ERR_FAIL, 0},
        {"a stock never set is no free hint", false, true, HINT_COUNT_NOT_SET, 30, 736, 30, 736, ERR_FAIL,
         HINT_COUNT_NOT_SET},
        {"developer, not charged", true, false, 3, 30, 736, 30, 736, ERR_OK, 2},
        {"developer, no stock: only the charge resets", true, true, 0, 30, 736, 30, 736, ERR_OK, 0},
        {"developer, still strictly inside", true, true, 3, 62, 736, 30, 736, ERR_FAIL, 3},
        {"developer, a stock never set: only the charge resets", true, true, HINT_COUNT_NOT_SET, 30, 736, 30, 736,
         ERR_OK, HINT_COUNT_NOT_SET},
    };
    ASSERT_EQ(Init(), ERR_OK);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        world.GetGameData()->m_abFlags[GAME_DATA_DEVELOPER] = row.developer ? 1 : 0;
        hint->m_nCount = row.count;
        hint->RefreshCountText();
        // Each row starts from a partly charged dial at 40 frames. A charged row then sets the
        // full frame and the full charge time, so a miss can be told apart by the elapsed time it
        // leaves.
        hint->ResetTimer();
        hint->m_fElapsed = 40.0f;
        if (row.charged) {
            hint->m_nFrame = HINT_DIAL_FULL;
            hint->m_fElapsed = hint->m_fChargeTime;
        }
        // A click is taken only when both the mouse and the press positions are strictly inside
        // the square from -2 to 62 by 704 to 768. In the "just inside" row they lie near opposite
        // corners.
        Click(row.x, row.y, row.pressX, row.pressY);
        EXPECT_EQ(hint->TryUseHint(), row.result);
        EXPECT_EQ(hint->m_nCount, row.countAfter);
        // A used hint empties the dial and refreshes the count text to the new stock. A developer
        // click with no stock or a never-set stock only empties the dial.
        if (row.result == ERR_OK) {
            EXPECT_EQ(hint->m_nFrame, 0);
            EXPECT_FLOAT_EQ(hint->m_fElapsed, 0.0f);
            EXPECT_EQ(CountText(), FromUtf8(std::to_string(row.countAfter)));
        } else {
            EXPECT_FLOAT_EQ(hint->m_fElapsed, row.charged ? hint->m_fChargeTime : 40.0f) << "a miss changes nothing";
        }
    }
}

// A hint and a toolbar that note their drawing in play.
class CNotingHint : public CHint {
public:
    CNotingHint(WorldContext* context, std::vector<std::string>* log) : CHint(context), m_pLog(log) {}
    // Only the hint's and the toolbar's own drawing is noted, so the log shows the order in which
    // the world draws them.
    void RenderHint() override { m_pLog->push_back("hint"); }
    std::vector<std::string>* m_pLog;
};

class CNotingToolbar : public CToolbar {
public:
    CNotingToolbar(WorldContext* context, std::vector<std::string>* log) : CToolbar(context), m_pLog(log) {}
    void DrawBar() override { m_pLog->push_back("toolbar"); }
    void DrawFrame() override {}
    void DrawHandle() override {}
    void DrawButtons() override { m_pLog->push_back("buttons"); }
    std::vector<std::string>* m_pLog;
};

TEST_F(HintTest, AHintInsideACloseUpIsDrawnOverTheToolbarAndTheCloseUps) {
    const struct {
        const char* label;
        u8 flag;
        std::vector<std::string> drawn;
    } rows[] = {
        {"in the scene: under the toolbar", 0, {"hint", "toolbar", "buttons"}},
        {"in a close-up: over everything", 1, {"toolbar", "buttons", "hint"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        std::vector<std::string> log;
        // The log is local to the row. The noting hint and toolbar are reset at the end of each
        // row, before the log goes out of scope.
        world.m_pHint = std::make_unique<CNotingHint>(ctx, &log);
        world.m_pToolbar = std::make_unique<CNotingToolbar>(ctx, &log);
        const f32 target[3] = {100.0f, 100.0f, 32.0f};
        // The fourth argument is the row's flag: 0 puts the hint before the toolbar and its
        // buttons, and 1 puts it after them.
        world.m_pHint->ShowHint(target, 0.0f, 0.0f, row.flag);
        world.m_nGameState = GameState::GAME_STATE_PLAYING;
        world.Draw();
        EXPECT_EQ(log, row.drawn);
        world.m_pHint.reset();
        world.m_pToolbar.reset();
    }
}

TEST_F(HintTest, TheMarkerFadesInStaysAndFadesOutInTenHundredAndTenFrames) {
    ASSERT_EQ(Init(), ERR_OK);
    const f32 target[3] = {200.0f, 300.0f, 5.0f};
    hint->ShowHint(target, 0.0f, 0.0f, 1);
    // ShowHint takes the first step itself.
    u32 counts[4] = {};
    // The loop is capped at 1000 frames, so a marker that never hides still ends the test. The
    // count starts at 1 for the step ShowHint takes itself.
    u32 frames = 1;
    u32 last = HINT_MARKER_FADE_IN;
    counts[last] = 1;
    std::vector<u8> fadeIn = {static_cast<u8>(hint->m_pMarker->m_nColor >> 24)};
    while (hint->m_nMarkerState != HINT_MARKER_HIDDEN && frames < 1000) {
        hint->UpdateHint();
        ++frames;
        ++counts[hint->m_nMarkerState];
        if (hint->m_nMarkerState == HINT_MARKER_FADE_IN) fadeIn.push_back(static_cast<u8>(hint->m_pMarker->m_nColor >> 24));
        if (hint->m_nMarkerState == HINT_MARKER_SHOWN) {
            EXPECT_EQ(static_cast<u8>(hint->m_pMarker->m_nColor >> 24), 255) << "shown means opaque";
        }
        last = hint->m_nMarkerState;
    }
    // Nine fade-in updates follow ShowHint's own step, which makes ten. With about 100 shown and
    // 10 fading out, that comes to 1 + 9 + 100 + 10 = 120 frames.
    EXPECT_EQ(counts[HINT_MARKER_FADE_IN], 9u) << "the tenth step reaches the shown state";
    EXPECT_NEAR(counts[HINT_MARKER_SHOWN], 100.0, 1.0);
    EXPECT_EQ(counts[HINT_MARKER_FADE_OUT], 10u);
    EXPECT_NEAR(frames, 120.0, 1.0);
    // The alpha recorded during fade-in must rise on every step, starting from ShowHint's first
    // value.
    for (std::size_t i = 1; i < fadeIn.size(); ++i) EXPECT_GT(fadeIn[i], fadeIn[i - 1]);
    EXPECT_EQ(static_cast<u8>(hint->m_pMarker->m_nColor >> 24), 0);
}

TEST_F(HintTest, TheMarkerTurnsOnceIn63FramesAboutItsPlaceInTheScene) {
    ASSERT_EQ(Init("", "HINT_RENDERING_SPEED = 0\n"), ERR_OK);  // shown for ever
    GameData* data = world.GetGameData();
    math.MatrixSetTranslationXYZ(data->m_mLevelView, 100.0f, 50.0f, 0.0f);
    data->m_vViewPosition[0] = 0.5f;
    data->m_vViewPosition[1] = -0.5f;
    const f32 target[3] = {200.0f, 300.0f, 5.0f};
    hint->ShowHint(target, 10.0f, 20.0f, 0);
    std::vector<u32> wraps;
    f32 previous = hint->m_fAngle;
    // Frames are counted from 2 because ShowHint took frame 1. A wrap shows up as the angle going
    // up, since the test treats the angle as falling from step to step.
    for (u32 frame = 2; frame <= 130; ++frame) {
        hint->UpdateHint();
        if (hint->m_fAngle > previous) wraps.push_back(frame);
        previous = hint->m_fAngle;
        EXPECT_GE(hint->m_fAngle, 0.0f);
        EXPECT_LT(hint->m_fAngle, 6.2831855f);
    }
    // The first step (in ShowHint) went round from 0 already.
    EXPECT_EQ(wraps, (std::vector<u32>{63, 126})) << "frames at which the angle went round";
    hint->RenderHint();
    const overlaytest::Draw& draw = DrawsOf(hint->m_pMarker).back();
    // The expected x is the level view's 100, plus 0.5 x 10 = 5 from the view position and the
    // second ShowHint argument, plus the target's 200. The expected y is 50, plus -0.5 x 20 = -10,
    // plus 300. The target's z of 5 does not appear in the translation.
    EXPECT_FLOAT_EQ(draw.matrix[12], 100.0f + 5.0f + 200.0f);
    EXPECT_FLOAT_EQ(draw.matrix[13], 50.0f - 10.0f + 300.0f);
    EXPECT_FLOAT_EQ(draw.matrix[14], 0.0f);
    // The first matrix entry is the cosine of the current angle, which fits a turn about the z
    // axis.
    EXPECT_NEAR(draw.matrix[0], std::cos(hint->m_fAngle), 1e-5);
}

TEST_F(HintTest, FadeOutAndHideCutTheMarkerShort) {
    ASSERT_EQ(Init(), ERR_OK);
    const f32 target[3] = {};
    // FadeOut on a marker that was never shown leaves it hidden.
    hint->FadeOut();
    EXPECT_EQ(hint->m_nMarkerState, HINT_MARKER_HIDDEN) << "a hidden marker stays hidden";
    hint->ShowHint(target, 0, 0, 0);
    // After ShowHint, FadeOut moves to the fade-out state with an alpha of 1, and the marker is
    // still drawn once.
    hint->FadeOut();
    EXPECT_EQ(hint->m_nMarkerState, HINT_MARKER_FADE_OUT);
    EXPECT_FLOAT_EQ(hint->m_fAlpha, 1.0f);
    hint->RenderHint();
    EXPECT_EQ(DrawsOf(hint->m_pMarker).size(), 1u);
    // Hide drops the alpha to 0 and stops the marker from being drawn, so the draw count stays at
    // 1.
    hint->Hide();
    hint->RenderHint();
    EXPECT_EQ(DrawsOf(hint->m_pMarker).size(), 1u) << "a hidden marker is not drawn";
    EXPECT_FLOAT_EQ(hint->m_fAlpha, 0.0f);
}

TEST_F(HintTest, TheDialDrawsItsFrameOrTheDisabledCellAndTheCountBesideIt) {
    ASSERT_EQ(Init("HINT_MAX_COUNT = 3\nHINT_START_COUNT = 3\n", "TIMER_TEXT_POS_X = 70\nTIMER_TEXT_POS_Y = 700\n"),
              ERR_OK);
    hint->AddHints(0);
    // After 150 of the 300 charge frames the dial is at frame 7, drawn at 30, 736.
    Frames(150);
    hint->RenderTimer(0.0f);
    hint->SetEnabled(false);
    // The disabled dial drawn with 400 shows cell 15 at 512, 400.
    hint->RenderTimer(400.0f);
    // The three state cells 6, 10 and 14 are drawn at 256, 512 and 768, a quarter, a half and
    // three quarters of 1024, at the given y of 200.
    hint->RenderTimerStates(200.0f);
    const std::vector<overlaytest::Draw>& draws = DrawsOf(hint->m_pDial);
    ASSERT_EQ(draws.size(), 5u);
    struct Expect {
        i32 subset;
        f32 x, y;
    };
    const Expect expected[] = {{7, 30, 736}, {15, 512, 400}, {6, 256, 200}, {10, 512, 200}, {14, 768, 200}};
    for (u32 i = 0; i < 5; ++i) {
        SCOPED_TRACE("draw " + std::to_string(i));
        EXPECT_EQ(draws[i].subset, expected[i].subset);
        EXPECT_FLOAT_EQ(draws[i].matrix[12], expected[i].x);
        EXPECT_FLOAT_EQ(draws[i].matrix[13], expected[i].y);
    }
    EXPECT_EQ(CountText(), u"3");
    EXPECT_EQ(hint->m_pCountText->m_nTextParam, 0x103);
    EXPECT_EQ(hint->m_pCountText->GetColor(), 0xFF102030u);
}

TEST_F(HintTest, AddingHintsStopsAtTheMaximumAndCountsANeverSetStockFromTheStart) {
    ASSERT_EQ(Init("HINT_MAX_COUNT = 5\nHINT_START_COUNT = 2\n"), ERR_OK);
    EXPECT_EQ(hint->m_nCount, HINT_COUNT_NOT_SET);
    // A never-set stock starts from the start stock of 2, so adding 1 gives 3 rather than the
    // wrapped 0xFFFF + 1 = 0.
    hint->AddHints(1);
    EXPECT_EQ(hint->m_nCount, 3) << "not 0xFFFF + 1";
    // 3 + 60000 is held at the maximum of 5, and the count text follows.
    hint->AddHints(60000);
    EXPECT_EQ(hint->m_nCount, 5);
    EXPECT_EQ(CountText(), u"5");
}

TEST_F(HintTest, SetChargedReadiesTheDialOnlyWithAStock) {
    ASSERT_EQ(Init(), ERR_OK);
    // With an empty stock SetCharged leaves the dial empty. With a stock of 2 it fills the dial at
    // once, to HINT_DIAL_FULL and the full 300 frames.
    hint->m_nCount = 0;
    hint->SetCharged();
    EXPECT_EQ(hint->m_nFrame, 0);
    hint->m_nCount = 2;
    hint->SetCharged();
    EXPECT_EQ(hint->m_nFrame, HINT_DIAL_FULL);
    EXPECT_FLOAT_EQ(hint->m_fElapsed, 300.0f);
    hint->ResetTimer();
    EXPECT_EQ(hint->m_nFrame, 0);
    EXPECT_FLOAT_EQ(hint->m_fElapsed, 0.0f);
}

TEST_F(HintTest, TheProfileBlockRoundTrips) {
    ASSERT_EQ(Init("HINT_MAX_COUNT = 9\n"), ERR_OK);
    hint->m_bEnabled = 0;
    hint->m_fElapsed = 123.5f;
    hint->m_nCount = 4;
    // The saved bytes must match the block writer's exactly and be HINT_BLOCK_SIZE long. The
    // fields are then changed so that Load has to restore all three.
    const std::string bytes = vasktest::StreamBytes([&](CStream* s) { return Succeeded(hint->Save(s)); });
    EXPECT_EQ(bytes, Block(0, 123.5f, 4));
    ASSERT_EQ(bytes.size(), HINT_BLOCK_SIZE);
    hint->m_bEnabled = 1;
    hint->m_fElapsed = 0.0f;
    hint->m_nCount = 0;
    ASSERT_EQ(Load(bytes), ERR_OK);
    EXPECT_EQ(hint->m_bEnabled, 0);
    EXPECT_FLOAT_EQ(hint->m_fElapsed, 123.5f);
    EXPECT_EQ(hint->m_nCount, 4);
    // Load refreshes the count text as well as the stock.
    EXPECT_EQ(CountText(), u"4");
}

TEST_F(HintTest, ALoadedStockIsTheStartStockWhenNeverSetAndNeverAboveTheMaximum) {
    struct Row {
        const char* label;
        std::string keys;
        std::string block;
        Result result;
        u16 count;
    };
    // A stored stock of 0xFFFF means never set and becomes the start stock. Every stock is then
    // held at the maximum of 3. A failed load of a 6-byte block or of no bytes leaves a fresh
    // hint's never-set 0xFFFF.
    const std::vector<Row> rows = {
        {"never set: the start stock", "HINT_MAX_COUNT = 3\nHINT_START_COUNT = 3\n", Block(1, 0, 0xFFFF), ERR_OK, 3},
        {"a start above the maximum", "HINT_MAX_COUNT = 3\nHINT_START_COUNT = 7\n", Block(1, 0, 0xFFFF), ERR_OK, 3},
        {"a stored stock above the maximum", "HINT_MAX_COUNT = 3\n", Block(1, 0, 40), ERR_OK, 3},
        {"an empty stock", "HINT_MAX_COUNT = 3\n", Block(1, 0, 0), ERR_OK, 0},
        {"a truncated block", "HINT_MAX_COUNT = 3\n", Block(1, 0, 2).substr(0, 6), ERR_FAIL, 0xFFFF},
        {"no bytes", "", "", ERR_FAIL, 0xFFFF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Every row uses a fresh hint, so a failed load shows the stock an Init alone leaves.
        hint->Release();
        hint = std::make_unique<CHint>(ctx);
        ASSERT_EQ(Init(row.keys), ERR_OK);
        EXPECT_EQ(Load(row.block), row.result);
        EXPECT_EQ(hint->m_nCount, row.count);
    }
}

TEST_F(HintTest, ADamagedChargeStaysOnTheDial) {
    ASSERT_EQ(Init(), ERR_OK);
    // A negative, NaN and huge stored charge are each loaded. One update must bring each back
    // within 0 to the charge time; a NaN would fail these comparisons.
    for (f32 elapsed : {-50.0f, std::nanf(""), 1e30f}) {
        SCOPED_TRACE(elapsed);
        ASSERT_EQ(Load(Block(1, elapsed, 2)), ERR_OK);
        Frames(1);
        EXPECT_LE(hint->m_nFrame, HINT_DIAL_FULL);
        EXPECT_GE(hint->m_fElapsed, 0.0f);
        EXPECT_LE(hint->m_fElapsed, hint->m_fChargeTime);
    }
}

TEST_F(HintTest, ShowingAHintPlaysItsSoundUnderTheGuards) {
    ASSERT_EQ(Init(), ERR_OK);
    CIdleAudioEngine audio(ctx);
    CSoundsManager sounds(ctx);
    CCountingSound first(ctx), second(ctx);
    // Two pinned entries point at the counting sounds, so each row can tell which entry was
    // played.
    sounds.m_pEntries = static_cast<SoundEntry*>(MemAlloc(2 * sizeof(SoundEntry)));
    ASSERT_NE(sounds.m_pEntries, nullptr);
    sounds.m_pEntries[0] = {&first, SOUND_PINNED};
    sounds.m_pEntries[1] = {&second, SOUND_PINNED};
    sounds.m_nCount = 2;
    world.m_pSoundsManager = &sounds;
    struct Row {
        const char* label;
        bool audio;
        u16 sound;
        f32 volume;
        u16 count;  // entries in the list
        u32 firstPlays, secondPlays;
    };
    // An index past the list plays the first entry. No sound index, no audio engine, a volume of 0
    // or an empty list each play nothing.
    const std::vector<Row> rows = {
        {"its sound", true, 1, 1.0f, 2, 0, 1},
        {"beyond the list: the first entry", true, 7, 1.0f, 2, 1, 0},
        {"no sound", true, SOUND_NONE, 1.0f, 2, 0, 0},
        {"no audio engine", false, 1, 1.0f, 2, 0, 0},
        {"sound volume 0", true, 1, 0.0f, 2, 0, 0},
        {"an empty list", true, 1, 1.0f, 0, 0, 0},
    };
    const f32 target[3] = {};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        first.m_nPlays = second.m_nPlays = 0;
        world.m_pAudioEngine = row.audio ? &audio : nullptr;
        sounds.m_fVolume = row.volume;
        // The count is set per row to make the list look empty without freeing its entries.
        sounds.m_nCount = row.count;
        hint->m_nSound = row.sound;
        hint->ShowHint(target, 0, 0, 0);
        EXPECT_EQ(first.m_nPlays, row.firstPlays);
        EXPECT_EQ(second.m_nPlays, row.secondPlays);
    }
    // The count goes back to the two allocated entries and each entry's object is cleared. The
    // counting sounds, declared after the manager, are destroyed before it, and the world's
    // pointers to these locals are cleared too.
    sounds.m_nCount = 2;
    for (u32 i = 0; i < 2; ++i) sounds.m_pEntries[i].m_pObject = nullptr;
    world.m_pSoundsManager = nullptr;
    world.m_pAudioEngine = nullptr;
}

TEST_F(HintTest, TheSoundIndexIsTheLow16BitsOfItsFile) {
    // Read as a little-endian 32-bit value, these four bytes are 0x00010005. Its low 16 bits are
    // 5, so the 1 in the upper half is dropped.
    const std::string bytes = {0x05, 0x00, 0x01, 0x00};
    CStream_Static stream(STREAM_READ, const_cast<char*>(bytes.data()), 4);
    ASSERT_EQ(hint->ReadSoundIndex(&stream), ERR_OK);
    EXPECT_EQ(hint->m_nSound, 5);
    // With only three bytes the full value cannot be read, and the read fails.
    CStream_Static shortStream(STREAM_READ, const_cast<char*>(bytes.data()), 3);
    EXPECT_EQ(hint->ReadSoundIndex(&shortStream), ERR_FAIL);
}

}  // namespace
