// Dialogs opened by the menus manager as OpenGL draws them: element frames at
// their laid-out places, a disabled element darker, lit and grey slider steps.
#include <string>
#include <vector>

#include "ToolBoxGLKit.h"
#include "Vask3D_ToolBox/DialogFrame.h"
#include "Vask3D_ToolBox/Font.h"
#include "StubMenus.h"
#include "Vask3D_ToolBox/MenusManager.h"
#include "VaskUtils/UtilsString.h"

using namespace toolboxgl;

namespace {

constexpr u32 kCornerColour = 0xFFFF0000u;
constexpr u32 kEdgeColour = 0xFF00FF00u;
constexpr u32 kBodyColour = 0xFF2060A0u;
constexpr u32 kLit = 0xFFFFFFFFu;
constexpr u32 kGrey = 0xFF7F7F7Fu;

// Every character is sx wide, every text one line of sy.
class CMonospaceFont : public CVaskFont {
public:
    using CVaskFont::CVaskFont;
    f32* MeasureText(f32* out, const char16_t* text, f32 sx, f32 sy) override {
        out[0] = static_cast<f32>(StringLength(text)) * sx;
        out[1] = sy;
        out[2] = 0.0f;
        return out;
    }
};

struct DrawnText {
    std::u16string text;
    f32 x, y;
    u32 colour;
};

std::vector<DrawnText> g_Texts;

// The texts are recorded where and how they would be drawn; the font's own
// drawing is not what these tests look at.
void RecordText(const f32* position, u32 colour, const f32*, u16, const char16_t* text, void*) {
    g_Texts.push_back({text ? text : u"", position[0], position[1], colour});
}

class CDrawnMenus : public CStubMenus {
public:
    using CStubMenus::CStubMenus;
    MenuElement* GetDialogElements(u32* count) override {
        *count = static_cast<u32>(elements.size());
        return elements.data();
    }
    i32 GetElementText(const MenuElement* e, char16_t* out, u32 size, u32) override {
        StringCopy(out, size, texts.at(e->nId).c_str());
        return -1;
    }
    f32 GetElementValue(const MenuElement*) override { return value; }

    std::vector<MenuElement> elements;
    std::vector<std::u16string> texts = std::vector<std::u16string>(16);
    f32 value = 0.0f;
};

// Menu text 8 x 16, 8-pixel borders, frames two characters wider and two
// half-lines taller than their texts, rows 12 virtual pixels apart, on the
// virtual screen of 320 x 240 that the window shows at half size.
class MenuDialogGL : public ToolBoxGLTest {
protected:
    void SetUp() override {
        ToolBoxGLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        g_Texts.clear();
        world.m_pFont = &font;
        world.m_MenuTextStyle = {8.0f, 16.0f, 0xFFFFFFFFu};
        world.m_GameTextStyle = {8.0f, 16.0f, 0xFFFFFFFFu};
        menus.m_fFrameBorder = 8.0f;
        menus.m_fFrameWidthRatio = 2.0f;
        menus.m_fFrameHeightRatio = 2.0f;
        menus.m_fButtonSpacing = 0.05f;
        menus.m_fSliderHalfWidth = 4.0f;
        menus.m_fSliderHalfHeight = 20.0f;
        C3DTexture* textures[DIALOG_FRAME_PARTS];
        for (u32 q = 0; q < DIALOG_FRAME_PARTS; ++q) {
            textures[q] = Solid(q == 4 ? kBodyColour : q % 2 ? kEdgeColour : kCornerColour);
        }
        for (CDialogFrame** frame : {&menus.m_pPanelFrame, &menus.m_pButtonFrame}) {
            *frame = new CDialogFrame(ctx);
            ASSERT_EQ((*frame)->Create(textures), ERR_OK);
        }
        menus.Init();  // the slider steps draw untextured: no archive holds their picture
        ASSERT_NE(menus.m_pSliderObject, nullptr);
        ASSERT_EQ(menus.CreateContainers(4), ERR_OK);
        menus.m_pfnDrawText = &RecordText;
    }
    void TearDown() override {
        menus.Release();
        world.m_pFont = nullptr;
        ToolBoxGLTest::TearDown();
    }

    void Draw() {
        ASSERT_EQ(engine->ClearAll(), ERR_OK);
        g_Texts.clear();
        menus.Draw();
    }

    static MenuElement Element(u32 id, u32 kind, u32 columns = 0, u32 state = 0) {
        return {id, -1, kind, state, 0, columns, 0, 0.0f};
    }

    CMonospaceFont font{ctx};
    CDrawnMenus menus{ctx};
};

TEST_F(MenuDialogGL, ElementFramesAtTheirPlacesAndADisabledOneDarker) {
    // A title panel, then two buttons side by side, the second disabled.
    menus.elements = {Element(1, 0), Element(2, 1, 2), Element(3, 1, 2, 1)};
    menus.texts[1] = u"Title";
    menus.texts[2] = u"Yes";
    menus.texts[3] = u"No";
    menus.OpenDialog(0, 0);
    // Panel 40 + 16 by 16 + 16, buttons 24 + 16 by 32; rows centred on half
    // the height: the panel at (160, 98), the buttons a row of 32 + 12 lower,
    // 1.075 half-widths either side of the middle.
    EXPECT_FLOAT_EQ(menus.m_pPanelFrame->m_fWidth, 56.0f);
    EXPECT_FLOAT_EQ(menus.m_pPanelFrame->m_fHeight, 32.0f);
    EXPECT_FLOAT_EQ(menus.m_pButtonFrame->m_fWidth, 40.0f);
    Draw();

    const u32 dark = Tinted(kBodyColour, kGrey);
    ExpectSpots({
        {"panel middle", 80, 49, kBodyColour},
        {"panel upper left corner", 67, 42, kCornerColour},
        {"panel lower right corner", 92, 56, kCornerColour},
        {"left of the panel", 65, 49, kClear},
        {"between the rows", 80, 60, kClear},
        {"first button middle", 69, 71, kBodyColour},
        {"first button upper edge", 69, 64, kEdgeColour},
        {"between the buttons", 79, 71, kClear},
        {"between the buttons, right", 80, 71, kClear},
        {"disabled button middle", 90, 71, dark},
        {"disabled button upper left corner", 82, 64, Tinted(kCornerColour, kGrey)},
        {"disabled button upper edge", 90, 64, Tinted(kEdgeColour, kGrey)},
        {"below the first button", 69, 80, kClear},
    });

    // Each text is centred on its element, the disabled one darker too.
    ASSERT_EQ(g_Texts.size(), 3u);
    const struct {
        std::u16string text;
        f32 x, y;
        u32 colour;
    } texts[] = {{u"Title", 160, 98, 0xFFFFFFFFu}, {u"Yes", 138.5f, 142, 0xFFFFFFFFu}, {u"No", 181.5f, 142, kGrey}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(g_Texts[i].text == texts[i].text) << i;
        EXPECT_FLOAT_EQ(g_Texts[i].x, texts[i].x) << i;
        EXPECT_FLOAT_EQ(g_Texts[i].y, texts[i].y) << i;
        EXPECT_EQ(g_Texts[i].colour, texts[i].colour) << i;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Eleven steps along a panel 228 x 76 at the middle of the screen: step s
// is 8 wide centred on x 108 + 16 s, and every step reaches down to y 137.
TEST_F(MenuDialogGL, SliderStepsLitUpToTheValue) {
    menus.elements = {Element(10, 4)};
    menus.texts[10] = u"Vol";
    const struct {
        f32 value;
        int lit;  // steps 0 .. lit - 1 are lit
    } values[] = {{-1.0f, 0}, {0.0f, 1}, {0.35f, 5}, {1.0f, 11}};
    for (const auto& v : values) {
        SCOPED_TRACE(::testing::Message() << "value " << v.value);
        menus.value = v.value;
        menus.OpenDialog(1, 0);
        EXPECT_FLOAT_EQ(menus.m_pPanelFrame->m_fWidth, 228.0f);
        EXPECT_FLOAT_EQ(menus.m_pPanelFrame->m_fHeight, 76.0f);
        Draw();
        for (int s = 0; s <= 10; ++s) {
            SCOPED_TRACE(::testing::Message() << "step " << s);
            EXPECT_TRUE(NearColour(Pixel(54 + 8 * s, 65), s < v.lit ? kLit : kGrey));
            if (s < 10) {
                EXPECT_TRUE(NearColour(Pixel(58 + 8 * s, 65), kBodyColour)) << "between the steps";
            }
        }
        EXPECT_TRUE(NearColour(Pixel(54, 70), kBodyColour)) << "below the steps";
        // Step 9, 0.864 of the full height, ends at y 102.5.
        EXPECT_TRUE(NearColour(Pixel(126, 50), kBodyColour)) << "above step 9";
        EXPECT_TRUE(NearColour(Pixel(126, 52), v.lit >= 10 ? kLit : kGrey)) << "the top of step 9";
    }
}

}  // namespace
