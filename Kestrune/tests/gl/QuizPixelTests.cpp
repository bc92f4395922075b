// The study's quiz drawn by Direct3D 8 as the play draw shows it, over a
// white scene: the backdrop darkens the scene by the quiz's fade (black once
// faded in), the question and the answers stand out in the world's font
// colour, the picked answer in orange; with a state change pending the play
// draw shows the black backdrop alone. Each picture is kept in the test's
// working folder.
#include <algorithm>
#include <string>

#include "DemoWorldPixelKit.h"
#include "Kestrune/game/GameState.h"
#include "Kestrune/levels/findobjects/ScreenLayeredLevelZub.h"
#include "Vask3D/Random.h"
#include "Vask3D_ToolBox/Screenshot.h"

using namespace toolboxgl;

namespace {

constexpr u32 kScene = 0xFFFFFFFFu;
constexpr u32 kBlack = 0xFF000000u;
constexpr u32 kPicked = 0xFFFF9600u;
constexpr u32 kStudy = 5;  // the demo's last level, after the four mini-games

// The play draw's step for texts, help and the quiz, open to the test.
class QuizWorld : public CKestruneWorld {
public:
    using CKestruneWorld::DrawPlayingPopups;
};

class QuizPixels : public kestrunegl::DemoWorldPixelTestOf<QuizWorld> {
protected:
    void SetUp() override {
        DemoWorldPixelTestOf::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_GT(world.m_ppLevels.size(), kStudy);
        study = dynamic_cast<ScreenLayeredLevelZub*>(world.m_ppLevels[kStudy].get());
        ASSERT_NE(study, nullptr);
        world.m_nCurrentLevel = static_cast<i32>(kStudy);
        world.m_nGameState = GameState::GAME_STATE_PLAYING;
        if (world.m_pScreenshot) world.m_pScreenshot->m_fFade = 0.0f;
        study->m_nCurrentRecord = 0;
        study->m_nLevelState = ZUB_MODE_QUIZ;
        RandomSeed(ctx, 7);
        study->ZubLayoutQuiz();
    }
    // The white scene, then the play draw's last step.
    void Draw() {
        ASSERT_EQ(engine->ClearAll(), ERR_OK);
        FillRect(0.0f, 0.0f, kVirtualWidth, kVirtualHeight, kScene);
        world.DrawPlayingPopups();
    }
    // Window pixels inside a virtual rectangle for which near(pixel) holds.
    template <class Near>
    int Count(f32 x0, f32 y0, f32 x1, f32 y1, Near near) {
        const auto column = [](f32 x) { return static_cast<int>(x * kRealWidth / kVirtualWidth); };
        const auto row = [](f32 y) { return static_cast<int>(y * kRealHeight / kVirtualHeight); };
        int n = 0;
        for (int y = std::max(0, row(y0)); y < row(y1) && y < kRealHeight; ++y) {
            for (int x = std::max(0, column(x0)); x < column(x1) && x < kRealWidth; ++x) n += near(Pixel(x, y)) ? 1 : 0;
        }
        return n;
    }
    // Pixels about the font's colour in the question's band.
    int QuestionInk() {
        const u32 ink = world.m_GameTextStyle.m_nColor;
        const f32 top = 0.0625f * kVirtualHeight;
        return Count(0.0f, top, kVirtualWidth, top + 3.0f * world.m_GameTextStyle.m_fCharHeight,
                     [ink](u32 p) { return NearColour(p, ink, 48); });
    }

    ScreenLayeredLevelZub* study = nullptr;
};

TEST_F(QuizPixels, TheBackdropDarkensTheSceneByTheFadeUnderTheQuizTexts) {
    const struct {
        const char* label;
        f32 progress;
        u32 alpha;
    } rows[] = {
        {"as it starts: barely", 0.0f, 1},
        {"half way", 0.5f, 127},
        {"faded in: black", 1.0f, 255},
    };
    // Corners and the margins beside the answers hold no text.
    const f32 empty[][2] = {{4, 4}, {316, 236}, {20, 120}, {300, 200}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        study->m_fProgress = row.progress;
        Draw();
        const u32 backdrop = Mix(kBlack, kScene, row.alpha);
        for (const auto& at : empty) {
            const u32 p = VirtualPixel(at[0], at[1]);
            EXPECT_TRUE(NearColour(p, backdrop, 6)) << at[0] << ", " << at[1] << ": 0x" << std::hex << p;
        }
    }
    EXPECT_GT(QuestionInk(), 0) << "the question over the black backdrop";
    KeepSnapshot("quiz.png");
}

TEST_F(QuizPixels, ThePickedAnswerShowsInOrange) {
    study->m_fProgress = 1.0f;
    Draw();
    f32 point[2] = {};
    u8 picked = ZUB_NO_ANSWER;
    for (u8 a = 0; a < ZUB_ANSWER_COUNT && picked == ZUB_NO_ANSWER; ++a) {
        if (Succeeded(study->ZubAnswerPoint(a, point))) picked = a;
    }
    ASSERT_NE(picked, ZUB_NO_ANSWER);
    const f32 half = 2.0f * world.m_GameTextStyle.m_fCharHeight;
    const auto orange = [](u32 p) { return NearColour(p, kPicked, 64); };
    EXPECT_EQ(Count(point[0] - 4 * half, point[1] - half, point[0] + 4 * half, point[1] + half, orange), 0);
    study->m_nSelectedAnswer = picked;
    Draw();
    EXPECT_GT(Count(point[0] - 4 * half, point[1] - half, point[0] + 4 * half, point[1] + half, orange), 0);
    KeepSnapshot("quiz_picked.png");
}

TEST_F(QuizPixels, WithAStateChangePendingOnlyTheBlackBackdropIsDrawn) {
    study->m_fProgress = 0.0f;  // the quiz itself would barely darken the scene
    world.m_nPendingGameState = GameState::GAME_STATE_POPUP_OBJECTIVE;
    Draw();
    world.m_nPendingGameState = GameState::GAME_STATE_NONE;
    EXPECT_TRUE(NearColour(VirtualPixel(4, 4), kBlack, 6));
    EXPECT_TRUE(NearColour(VirtualPixel(160, 120), kBlack, 6));
    EXPECT_EQ(QuestionInk(), 0) << "no question";
}

}  // namespace
