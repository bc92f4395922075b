#pragma once
// The demo data loaded headless, into a world of the test's kind, on the
// memory renderer and run frame by frame: each frame is one thirtieth of a second on the world's clock
// (frame ratio 1), every cross-fade takes two frames, the popups' paging key
// can be held through a frame, and the state machine runs until a state comes.
#include <gtest/gtest.h>

#include <vector>

#include "EmbeddedParams.h"
#include "Kestrune/interface/Menus.h"
#include "Kestrune/levels/findobjects/ScreenLayeredLevelZub.h"
#include "Kestrune/world/KestruneWorld.h"
#include "MemoryRenderer.h"
#include "TestSupport.h"
#include "ToolBoxTestKit.h"
#include "Vask3D/3DContainer.h"
#include "Vask3D/Timer.h"
#include "Vask3D_ToolBox/Screenshot.h"
#include "VaskUtils/Packer.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/UtilsString.h"
#include "platform/Time.h"

namespace demoworld {

template <class Engine>
class COwningRenderer : public Engine {
public:
    using Engine::Engine;
    ~COwningRenderer() override { delete this->m_pCamera; }
};

inline CModule* CreateRenderer(WorldContext* context) {
    return new COwningRenderer<memrender::CNamedTextureEngine>(context);
}

// The demo's levels: the hall, whose exit leads to the four mini-games, then the study.
constexpr u32 kHall = 0;
constexpr u32 kTiles = 1;
constexpr u32 kTargets = 2;
constexpr u32 kPortrait = 3;
constexpr u32 kCrates = 4;
constexpr u32 kStudy = 5;
constexpr u32 kSpace = 20;  // the key that pages a popup on

// The performance counter in frames: 30 ticks a second, one per frame.
inline std::int64_t g_nFrameClock = 0;
inline bool ReadFrameClock(std::int64_t* counter) {
    *counter = g_nFrameClock;
    return true;
}

template <class World>
class DemoWorldOf : public ::testing::Test {
protected:
    void SetUp() override {
        g_nFrameClock = 1000;
        SetPerformanceCounterForTesting(&ReadFrameClock, 30);
        world.m_nPlatform = PLATFORM_WIN32;
        world.SetParameters(nullptr, &game, nullptr, FromUtf8(VASK_DEMO_DATA_DIR "Kestrune_full_Win32.pak").c_str(),
                            0, &PackerFindEntry, nullptr);
        ModuleEntry* entry = RegisterModule(MODULE_3D, world.m_pContext);
        ASSERT_NE(entry, nullptr);
        *entry = {&RendererDescriptors[2], &CreateRenderer, nullptr};
        ASSERT_EQ(ValidPlatform(2, 2, 0, 1, world.m_pContext), ERR_OK);
        const std::u16string data = FromUtf8(VASK_DEMO_DATA_DIR);
        world.LoadOptions(u"Kestrune", data.c_str(), 0, 0);
        ASSERT_EQ(world.Load(nullptr, 1024, 768, 32, 0, 0, 1, 1, data.c_str(), 0xFFFF, 0xFFFF), ERR_OK)
            << ToUtf8(world.m_pContext->m_szLastError);
        ASSERT_GE(world.m_nLevelCount, 2u);
        world.m_pContext->m_bHasFocus = 1;
        world.m_pContext->m_fFrameRatio = 1.0;
        world.m_pScreenshot->m_fFade = 0.0f;
        world.m_pScreenshot->m_fFadeSpeed = 0.5f;  // every cross-fade takes two frames
        world.m_nGameState = GameState::GAME_STATE_MAIN_MENU;
        world.GetGameData()->m_nCurrentProfile = 0;
    }
    void TearDown() override {
        world.Unload();
        SetPerformanceCounterForTesting(nullptr, 0);
    }

    ScreenLayeredLevelZub* Level(u32 i) { return dynamic_cast<ScreenLayeredLevelZub*>(world.m_ppLevels[i].get()); }
    // One frame; with page the popup's key is down during it.
    void Frame(bool page = false) {
        world.m_pContext->m_aKeyPressed[kSpace] = page ? 1 : 0;
        ++g_nFrameClock;
        // As the shell's frame: the clock first, then the world.
        if (world.m_pTimerFactor) world.m_pTimerFactor->Update();
        world.Update();
        world.Draw();
        world.m_pContext->m_aKeyPressed[kSpace] = 0;
    }
    // Frames until the state is `until` (or the limit), the key down in the
    // popup states; every state seen, once per change.
    std::vector<u32> Run(GameState until, u32 limit = 200) {
        std::vector<u32> seen = {static_cast<u32>(world.m_nGameState)};
        for (u32 n = 0; n < limit && world.m_nGameState != until; ++n) {
            const GameState s = world.m_nGameState;
            Frame(s == GameState::GAME_STATE_LEVEL_TEXT_3 || s == GameState::GAME_STATE_POPUP_INGAME ||
                  s == GameState::GAME_STATE_HELP);
            if (static_cast<u32>(world.m_nGameState) != seen.back()) seen.push_back(static_cast<u32>(world.m_nGameState));
        }
        return seen;
    }
    // Frames until play goes on with no help or text left to show.
    void Settle(u32 limit = 600) {
        u32 quiet = 0;
        for (u32 n = 0; n < limit && quiet < 10; ++n) {
            const bool playing = world.m_nGameState == GameState::GAME_STATE_PLAYING;
            Frame(!playing);
            quiet = playing && world.m_nGameState == GameState::GAME_STATE_PLAYING &&
                            world.m_nPendingGameState == GameState::GAME_STATE_NONE
                        ? quiet + 1
                        : 0;
        }
    }
    // A click at a virtual point during the next frame.
    void ClickAt(f32 x, f32 y) {
        WorldContext* ctx = world.m_pContext;
        ctx->m_vMousePressPos[0] = ctx->m_vMousePos[0] = x;
        ctx->m_vMousePressPos[1] = ctx->m_vMousePos[1] = y;
        ctx->m_aButtonReleased[0] = 1;
        Frame();
        ctx->m_aButtonReleased[0] = 0;
    }
    bool FadeDone() const { return !world.m_pScreenshot || world.m_pScreenshot->m_fFade == 0.0f; }
    // Whether the current level's quiz is drawn and takes clicks this frame.
    bool QuizShown() {
        const auto* zub = dynamic_cast<const ScreenLayeredLevelZub*>(world.GetCurrentLevel());
        return zub && zub->m_nLevelState == ZUB_MODE_QUIZ && world.m_nGameState == GameState::GAME_STATE_PLAYING &&
               world.m_nPendingGameState == GameState::GAME_STATE_NONE && FadeDone();
    }
    // Answers the current level's quiz as the player does: once it shows, a
    // click on the correct answer, then one on the validate button; the
    // frames run on until the level plays what the answer led to.
    void AnswerQuiz() {
        for (u32 n = 0; n < 200 && !QuizShown(); ++n) Frame(world.m_nGameState != GameState::GAME_STATE_PLAYING);
        ASSERT_TRUE(QuizShown());
        auto* zub = dynamic_cast<ScreenLayeredLevelZub*>(world.GetCurrentLevel());
        const ZubRecord* record = zub->CurrentZubRecord();
        u8 correct = ZUB_NO_ANSWER;
        for (u8 a = 0; a < ZUB_ANSWER_COUNT; ++a) {
            if (record->m_aAnswers[a].m_nText != RECORD_ENTRY_NONE && record->m_aAnswers[a].m_bCorrect) correct = a;
        }
        ASSERT_NE(correct, ZUB_NO_ANSWER);
        f32 point[2] = {};
        ASSERT_EQ(zub->ZubAnswerPoint(correct, point), ERR_OK);
        ClickAt(point[0], point[1]);
        ASSERT_EQ(zub->m_nSelectedAnswer, correct);
        Frame();  // the validate button shows
        C3DContainer* nav = world.m_pMenuDialog ? world.m_pMenuDialog->m_pNavContainer : nullptr;
        C3DContainer* validate = nav ? nav->FindById(NAV_NEXT) : nullptr;
        ASSERT_NE(validate, nullptr);
        ASSERT_TRUE(validate->IsVisible());
        f32 position[3], rect[4];
        validate->GetPosition(position);
        validate->GetRect(rect);
        const u32 record0 = zub->m_nCurrentRecord;
        ClickAt(position[0] + (rect[2] - rect[0]) / 2.0f, position[1] + (rect[3] - rect[1]) / 2.0f);
        ASSERT_EQ(zub->m_nSelectedAnswer, ZUB_NO_ANSWER) << "the pick is spent";
        for (u32 n = 0; n < 200 && (zub->m_nCurrentRecord == record0 || !FadeDone() ||
                                    world.m_nGameState != GameState::GAME_STATE_PLAYING);
             ++n) {
            Frame(world.m_nGameState != GameState::GAME_STATE_PLAYING);
        }
        ASSERT_NE(zub->m_nCurrentRecord, record0);
    }
    void SetWaitingText(u32 level, u32 id) {
        LevelRecord* record = Level(level)->CurrentRecord();
        ASSERT_NE(record, nullptr);
        record->m_data.m_waiting = RecordEntry{};
        record->m_data.m_waiting.m_nId = id;
    }

    toolboxtest::ScopedLocale locale{"en_US.UTF-8"};
    // The world saves its options and profile at its unload.
    vasktest::TempDir saveRoot;
    vasktest::ScopedEnv saveFolder{"XDG_DATA_HOME", saveRoot.Path().string().c_str()};
    CParameters_Keyed game{g_GameParamsBlock, g_GameParamsBlock_Size, VASK_SCRAMBLE_KEY};
    World world;
};

using DemoWorldTest = DemoWorldOf<CKestruneWorld>;

}  // namespace demoworld
