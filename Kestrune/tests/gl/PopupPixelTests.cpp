// The demo world's three-page popup text drawn by Direct3D 8 as the game draws
// it: the first page types itself out in a white bubble with dark text beside
// its speaking label, and the next page moves the bubble to the other label.
#include <cmath>
#include <string>

#include "DemoWorldPixelKit.h"
#include "Kestrune/game/GameData.h"
#include "Kestrune/overlay/BubbleText.h"
#include "Kestrune/overlay/PopupText.h"
#include "Kestrune/screens/ScreenLayeredLabels.h"
#include "Kestrune/world/KestruneWorld.h"
#include "Vask3D_ToolBox/DialogFrame.h"
#include "Vask3D_ToolBox/MenusManager.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/Packer.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/UtilsString.h"

namespace popuppixeltest {

using namespace toolboxgl;

constexpr f32 kRatio = kestrunegl::kDemoRatio;
// The demo's three-page text: labels 1 and 2 speak in turn.
constexpr u32 kThreePages = 6;
constexpr u32 kHandled = 5;

class PopupPixels : public kestrunegl::DemoWorldPixelTest {
protected:
    void SetUp() override {
        DemoWorldPixelTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NE(world.m_pPopupIngame, nullptr);
        ASSERT_NE(world.m_pBubbleText, nullptr);
        ASSERT_NE(world.m_pLabels, nullptr);
        ASSERT_GE(world.m_pLabels->m_aLabels.size(), 2u);
        popup = world.m_pPopupIngame.get();
    }

    // One frame as the game's popup states draw it.
    void Frame(u32 button = kHandled) {
        ASSERT_EQ(engine->ClearAll(), ERR_OK);
        popup->Update(button, 0.0f, 0);
        popup->DrawBackdrop(false, false, false);
        popup->Draw();
    }
    // Frames until the page has typed itself out (at most a few hundred).
    void TypeOut() {
        for (int i = 0; i < 600 && popup->m_nState != POPUP_STATE_SHOWN; ++i) Frame();
        ASSERT_EQ(popup->m_nState, POPUP_STATE_SHOWN);
        Frame();
    }

    // The bubble's frame stands beside the label (its centre within the
    // design screen's 400 pixels of the label's point) and shows white
    // paper with dark text on it.
    void ExpectBubbleBeside(u32 label) {
        SCOPED_TRACE(label);
        f32 at[3] = {};
        ASSERT_EQ(world.m_pLabels->GetLabelPosition(at, label), ERR_OK);
        const f32 labelX = kVirtualWidth / 2.0f + at[0], labelY = kVirtualHeight / 2.0f + at[1];
        const CDialogFrame* frame = world.m_pBubbleText->m_pFrame;
        const f32 cx = frame->m_pMatrix[12], cy = frame->m_pMatrix[13];
        EXPECT_LT(std::abs(cx - labelX) + std::abs(cy - labelY), 400.0f * kRatio) << cx << ", " << cy;

        const f32 inset = world.m_pBubbleText->m_fBorder / 2.0f;
        const f32 hw = frame->m_fWidth / 2.0f - inset, hh = frame->m_fHeight / 2.0f - inset;
        int white = 0, dark = 0, total = 0;
        for (f32 y = cy - hh; y < cy + hh; y += 1.0f) {
            for (f32 x = cx - hw; x < cx + hw; x += 1.0f) {
                const u32 p = VirtualPixel(x, y);
                ++total;
                if (NearColour(p, 0xFFFFFFFFu, 24)) ++white;
                const u32 r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                if (r < 0x70 && g < 0x70 && b < 0x70) ++dark;
            }
        }
        ASSERT_GT(total, 0);
        EXPECT_GT(white * 2, total) << "the bubble's paper";
        EXPECT_GT(dark, 0) << "its text";
        EXPECT_LT(dark * 2, total) << "text on paper, not a dark patch";
    }

    CPopupText* popup = nullptr;
};

TEST_F(PopupPixels, TheBubbleHoldsTheTypedPageBesideItsLabelAndFollowsTheNextPagesLabel) {
    CStringsRaw* table = world.m_pStringsManager->m_pTable;
    ASSERT_LT(kThreePages, table->m_nCount);
    popup->SetText(static_cast<i32>(kThreePages), table->Get(kThreePages));
    popup->BuildPage(true);
    ASSERT_EQ(popup->m_nLabel, 0);
    TypeOut();
    ExpectBubbleBeside(0);

    Frame(NAV_NEXT);
    ASSERT_EQ(popup->m_nLabel, 1) << "the second page's header";
    TypeOut();
    ExpectBubbleBeside(1);
}

}  // namespace popuppixeltest
