// Dialogs laid out by the menus manager, read back as numbers: frame sizes,
// element positions in rows and columns, slider steps, decorations, states,
// the edit field and what is left when the engine cannot make a container.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "GridFont.h"
#include "MemoryRenderer.h"
#include "ToolBoxTestKit.h"
#include "Vask3D/3DContainer.h"
#include "Vask3D_ToolBox/DialogFrame.h"
#include "Vask3D_ToolBox/Font.h"
#include "Vask3D_ToolBox/MenusManager.h"
#include "VaskUtils/UtilsString.h"

using namespace memrender;
using toolboxtest::CProbeWorld;

namespace {

// Every character is sx wide and every line sy high; wrapping breaks at
// spaces once a line would pass the width.
class CGridFont : public toolboxtest::CGridFont {
public:
    using toolboxtest::CGridFont::CGridFont;
    // Counts characters since the last line break. A breakChar becomes a newline only when one
    // more character at sx would pass width, and the breakChar itself is dropped. Example with sx
    // 10 and width 50 on "aaa bbb ccc": the first space gives 4×10 = 40 and is kept. The second
    // gives 8×10 = 80, so it breaks, and "aaa bbb\nccc" results. The return is the copied length,
    // so any cut made by capacity shows in the count.
    u32 FitText(f32 sx, f32, const char16_t* source, char16_t* destination, u32 capacity, u16 width,
                char16_t breakChar, const char16_t*, const char16_t*, bool) override {
        std::u16string out;
        u32 line = 0;
        for (const char16_t* p = source; *p; ++p) {
            if (*p == breakChar && static_cast<f32>(line + 1) * sx > width) {
                out += u'\n';
                line = 0;
                continue;
            }
            out += *p;
            line = *p == u'\n' ? 0 : line + 1;
        }
        StringCopy(destination, capacity, out.c_str());
        return static_cast<u32>(StringLength(destination));
    }
};

// Every answer to the manager comes from the public fields below, which each test fills in.
class CScriptedMenus : public CMenusManager {
public:
    using CMenusManager::CMenusManager;
    void OnClose() override {}
    void OnValidate() override {}
    void OnPrevious() override {}
    // An empty list gives a null pointer with a count of 0.
    MenuElement* GetDialogElements(u32* count) override {
        *count = static_cast<u32>(elements.size());
        return elements.empty() ? nullptr : elements.data();
    }
    // Records the container passed on each call. The first test expects exactly one call, carrying
    // the dialog container.
    void SetNavButtons(C3DContainer* dialog) override { navDialogs.push_back(dialog); }
    // std::map's operator[] inserts an empty text for any id not set, so unnamed elements get
    // empty text. The 0 return marks the edit field.
    i32 GetElementText(const MenuElement* e, char16_t* out, u32 size, u32 mode) override {
        StringCopy(out, size, texts[e->nId].c_str());
        return mode == 0 && e->nId == editId ? 0 : -1;
    }
    u16 GetElementWidth(const MenuElement*) override { return wrapWidth; }
    u16 GetElementLineCount(const MenuElement*) override { return lineCount; }
    f32 GetButtonScale() override { return 0.5f; }
    // Every offset key gives (3, 4, 0); the decoration test finds each shadow at exactly this
    // distance.
    f32* GetElementOffset(f32* out, u32) override {
        out[0] = 3.0f;
        out[1] = 4.0f;
        out[2] = 0.0f;
        return out;
    }
    // An id without a value reads 0 through operator[].
    f32 GetElementValue(const MenuElement* e) override { return values[e->nId]; }
    // Logs each (bit, element id) pair in call order; the decoration test expects each bit's
    // sequence twice.
    void SetElementTexture(u32 bit, const MenuElement* e, C3DContainer*) override {
        textured.push_back({bit, e->nId});
    }
    void SetNavButtonTexture(u32, C3DContainer*) override {}

    std::vector<MenuElement> elements;
    std::map<u32, std::u16string> texts;
    std::map<u32, f32> values;
    // All ones, so by default no element's id matches and there is no edit field.
    u32 editId = 0xFFFFFFFFu;
    u16 wrapWidth = 1000;
    u16 lineCount = 1;
    std::vector<std::pair<u32, u32>> textured;
    std::vector<C3DContainer*> navDialogs;
};

// Text containers stop being made after a number of them.
class CRationedEngine : public CMemoryEngine {
public:
    using CMemoryEngine::CMemoryEngine;
    // Returns null once textsLeft reaches 0; other container kinds are never rationed.
    C3DContainer* CreateContainerText(u32 id, u8 arg) override {
        if (textsLeft == 0) return nullptr;
        --textsLeft;
        return CMemoryEngine::CreateContainerText(id, arg);
    }
    u32 textsLeft = 1000;
};

// The arguments run id, kind, columns, flags, state, offsetKey, offsetY. The struct stores state
// and offsetKey before columns, so the order is rearranged here.
MenuElement Element(u32 id, u32 kind, u32 columns = 0, u32 flags = 0, u32 state = 0, u32 offsetKey = 0,
                    f32 offsetY = 0.0f) {
    return {id, -1, kind, state, offsetKey, columns, flags, offsetY};
}

// Walks the child list from head to tail. Each node's nValue holds the child's pointer.
std::vector<C3DContainer*> Children(C3DContainer* c) {
    std::vector<C3DContainer*> out;
    for (FIFOListNode* n = c->m_listChildren.m_pHead; n; n = n->pNext) {
        out.push_back(reinterpret_cast<C3DContainer*>(n->nValue));
    }
    return out;
}

struct DialogFixture {
    // ctx can be taken from world in the initialiser list because world is declared before it.
    DialogFixture() : ctx(world.m_pContext) {
        ctx->m_pMath = &math;
        engine = new CRationedEngine(ctx);
        world.m_p3DEngine = engine;  // the world's Unload deletes it
        ctx->m_nVirtualWidth = 1024;
        ctx->m_nVirtualHeight = 768;
        world.m_pFont = &font;
        world.m_MenuTextStyle = {10.0f, 20.0f, 0xFFFFFFFFu};
        world.m_GameTextStyle = {10.0f, 20.0f, 0xFFFFFFFFu};
        // The tests work their numbers from these values with a 10×20 text style. A width ratio of
        // 3 adds 30, a height ratio of 1.8 gives 36 per button, and a spacing of 0.04 gives gaps
        // of 30.72 on 768.
        menus.m_fFrameBorder = 8.0f;
        menus.m_fFrameWidthRatio = 3.0f;
        menus.m_fFrameHeightRatio = 1.8f;
        menus.m_fButtonSpacing = 0.04f;
        menus.m_fSliderHalfWidth = 5.0f;
        menus.m_fSliderHalfHeight = 13.0f;
        menus.m_fNormalButtonHalfWidth = 32.0f;
        menus.m_fSmallButtonHalfWidth = 8.0f;
        // Small-button borders place the inner decorations. For example, 25 − 0.25 × 8 gives the
        // ±23 expected in the decoration test.
        menus.m_fSmallButtonBorderX = 0.25f;
        menus.m_fSmallButtonBorderY = 0.15f;
        C3DTexture* textures[DIALOG_FRAME_PARTS] = {};
        for (C3DTexture*& t : textures) t = engine->CreateTexture(0, 0);
        for (CDialogFrame** frame : {&menus.m_pPanelFrame, &menus.m_pButtonFrame}) {
            *frame = new CDialogFrame(ctx);
            (*frame)->Create(textures);
        }
        menus.Init();  // the slider quad, whether or not its texture loads
        EXPECT_NE(menus.m_pSliderObject, nullptr);
        EXPECT_EQ(menus.CreateContainers(8), ERR_OK);
    }
    // Menus are released before the world unloads. m_pFont is cleared because members are
    // destroyed in reverse order, so font goes before world, which must not be left holding it.
    ~DialogFixture() {
        menus.Release();
        world.m_pFont = nullptr;
        world.Unload();
    }
    C3DContainer* Column() {
        // The elements hang under one column container, the first child of the dialog container;
        // the first test counts them there.
        const auto top = Children(menus.m_pDialogContainer);
        return top.empty() ? nullptr : top[0];
    }
    // Where the element of this id sits on the virtual screen.
    std::pair<f32, f32> At(u32 id) {
        const f32* m = menus.m_pDialogContainer->FindById(id)->GetWorldMatrix();
        return {m[12], m[13]};
    }

    CMath math;
    CProbeWorld world;
    WorldContext* ctx;
    CRationedEngine* engine;
    CGridFont font{world.m_pContext};
    CScriptedMenus menus{world.m_pContext};
};

// These are the colours the tests expect: lit or enabled, grey for unlit steps and disabled parts,
// and the shadow colour.
constexpr u32 kWhite = 0xFFFFFFFFu;
constexpr u32 kGrey = 0xFF7F7F7Fu;
constexpr u32 kShadow = 0x40000000u;

}  // namespace

TEST(MenuDialogLayout, FramesTakeTheWidestTextsAndElementsFillRowsOfColumns) {
    DialogFixture f;
    // Kind 0 elements are panels and kind 1 elements are buttons. The columns argument groups
    // them: 2 and 3 pair up, 4 to 6 fill three columns, 7 is alone in a two-column row, and 8 is
    // nudged down 5.
    f.menus.elements = {
        Element(1, 0),     Element(2, 1, 2), Element(3, 1, 2), Element(4, 0, 3), Element(5, 0, 3),
        Element(6, 0, 3),  Element(7, 1, 2), Element(8, 0, 0, 0, 0, 0, 5.0f),   Element(9, 0, 4),
        Element(10, 0, 4),
    };
    // The widest texts, "Title" and "Alone", are five characters, or 50 wide. This sets both frame
    // widths to 50 + 30 = 80.
    f.menus.texts = {{1, u"Title"}, {2, u"Yes"}, {3, u"No"}, {4, u"A"},    {5, u"B"},
                     {6, u"C"},     {7, u"Alone"}, {8, u"End"}, {9, u"x"}, {10, u"y"}};
    f.menus.OpenDialog(3, 0);
    EXPECT_EQ(f.menus.m_nDialog, 3);
    // Panels: widest text 50 + 3 characters, tallest 20 + half of 1.8 lines.
    EXPECT_FLOAT_EQ(f.menus.m_pPanelFrame->m_fWidth, 80.0f);
    EXPECT_FLOAT_EQ(f.menus.m_pPanelFrame->m_fHeight, 38.0f);
    // Buttons: the widest button text, one line of 1.8 whatever the texts.
    EXPECT_FLOAT_EQ(f.menus.m_pButtonFrame->m_fWidth, 80.0f);
    EXPECT_FLOAT_EQ(f.menus.m_pButtonFrame->m_fHeight, 36.0f);

    // Rows lower by the two frames' mean height plus 4% of 768.
    const f32 gap = 768.0f * 0.04f;
    // The row step is the mean of 38 and 36, which is 37, plus the gap. Rows 5 and 6 step by 38
    // plus the gap instead.
    const f32 rows[] = {0.0f, 37.0f + gap, 2 * (37.0f + gap), 3 * (37.0f + gap), 4 * (37.0f + gap),
                        4 * (37.0f + gap) + 38.0f + gap, 4 * (37.0f + gap) + 2 * (38.0f + gap)};
    // The dialog spans rows[6] from its first row to its last, and half of that is taken from the
    // screen's middle of 384.
    const f32 top = 384.0f - rows[6] / 2.0f;  // centred on half the screen
    struct Place {
        u32 id;
        f32 x, y;
    };
    const Place places[] = {
        {1, 512.0f, top + rows[0]},         {2, 512.0f - 43.0f, top + rows[1]},
        {3, 512.0f + 43.0f, top + rows[1]}, {4, 412.0f, top + rows[2]},
        {5, 512.0f, top + rows[2]},         {6, 612.0f, top + rows[2]},
        {7, 512.0f - 43.0f, top + rows[3]}, {8, 512.0f, top + rows[4] + 5.0f},
        {9, 512.0f, top + rows[5]},         {10, 512.0f, top + rows[6]},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.id);
        const auto [x, y] = f.At(p.id);
        EXPECT_NEAR(x, p.x, 1e-3);
        EXPECT_NEAR(y, p.y, 1e-3);
    }
    f32 rect[4];
    f.menus.m_pDialogContainer->FindById(2)->GetRect(rect);
    // The button's rect is the half size of its 80 × 36 frame.
    EXPECT_EQ(std::vector<f32>(rect, rect + 4), (std::vector<f32>{40, 18, 40, 18}));
    ASSERT_EQ(f.menus.navDialogs.size(), 1u);
    EXPECT_EQ(f.menus.navDialogs[0], f.menus.m_pDialogContainer);

    // Anchored to the bottom: the last row sits two gaps above the screen's end.
    f.menus.OpenDialog(3, 1);
    EXPECT_NEAR(f.At(10).second, 768.0f - 2 * gap, 1e-3);
    // Reopening replaces the elements rather than adding to them: the column holds one child per
    // element.
    EXPECT_EQ(Children(f.Column()).size(), f.menus.elements.size()) << "the old dialog is gone";
}

TEST(MenuDialogLayout, SliderStepsGrowAndShowTheValue) {
    struct Case {
        f32 value;
        u32 lit;  // steps 0 .. lit - 1 white
    };
    // The lit counts for the values -1, 0, 0.35 and 1 are 0, 1, 5 and 11; a negative value lights
    // none.
    const Case cases[] = {{-1.0f, 0}, {0.0f, 1}, {0.35f, 5}, {1.0f, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        DialogFixture f;
        f.menus.elements = {Element(9, 4)};
        f.menus.texts = {{9, u"Vol"}};
        f.menus.values = {{9, c.value}};
        f.menus.OpenDialog(0, 0);
        // 44 + 3 slider half widths beside the text, three of them high.
        EXPECT_FLOAT_EQ(f.menus.m_pPanelFrame->m_fWidth, 5 * 47 + 30 + 30.0f);
        EXPECT_FLOAT_EQ(f.menus.m_pPanelFrame->m_fHeight, 39.0f + 18.0f);
        C3DContainer* slider = f.menus.m_pDialogContainer->FindById(9);
        // Eleven steps with ids 10000 to 10010.
        for (u32 s = 0; s <= 10; ++s) {
            SCOPED_TRACE(s);
            auto* step = static_cast<C3DContainerObject*>(slider->FindById(10000 + s));
            ASSERT_NE(step, nullptr);
            EXPECT_EQ(step->GetObject(), f.menus.m_pSliderObject);
            EXPECT_EQ(step->GetSubset(), 0);
            EXPECT_EQ(step->GetColor(), s < c.lit ? kWhite : kGrey);
            // Heights run from 0.25 at step 0 to 10/11 × 0.75 + 0.25 ≈ 0.932 at step 10.
            const f32 scale = static_cast<f32>(s) / 11.0f * 0.75f + 0.25f;
            const f32* m = step->GetWorldMatrix();
            EXPECT_NEAR(m[5], scale, 1e-6) << "steps grow from a quarter";
            // Steps lie 20 apart from −65, so step 10 sits at +135.
            EXPECT_NEAR(m[12] - slider->GetWorldMatrix()[12], -65.0f + 20.0f * static_cast<f32>(s), 1e-3);
            // Lower edges are aligned: the centre plus 13 × scale equals 11.05. For step 0 that
            // puts the centre at 11.05 − 3.25 = 7.8.
            EXPECT_NEAR((m[13] - slider->GetWorldMatrix()[13]) + 13.0f * scale, 0.85f * 13.0f, 1e-3)
                << "the steps share their lower edge";
        }
    }
    // The built slider answers the per-frame slider operations.
    DialogFixture f;
    f.menus.elements = {Element(9, 4)};
    f.menus.values = {{9, 0.0f}};
    f.menus.OpenDialog(0, 0);
    C3DContainer* slider = f.menus.m_pDialogContainer->FindById(9);
    // 0.55 lights steps 0 to 5 and leaves step 6 grey.
    EXPECT_FLOAT_EQ(f.menus.ShowSliderValue(slider, 0.55f), 0.55f);
    EXPECT_EQ(slider->FindById(10005)->GetColor(), kWhite);
    EXPECT_EQ(slider->FindById(10006)->GetColor(), kGrey);
    // A mouse far to the right of the slider reads as 1.0 and lights the last step.
    f.ctx->m_vMousePos[0] = 5000.0f;
    EXPECT_FLOAT_EQ(f.menus.GetSliderValue(slider), 1.0f);
    EXPECT_EQ(slider->FindById(10010)->GetColor(), kWhite);
}

TEST(MenuDialogLayout, DecorationsShadowsAndStates) {
    // The low bits ask for four decorations. The test expects the decorations repeated in the <<4
    // group (left and inner right) to get hit rects. It expects the one in the <<8 group (right)
    // to stay grey.
    const u32 flags = MENU_DECORATION_LEFT | MENU_DECORATION_RIGHT | MENU_DECORATION_INNER_LEFT |
                      MENU_DECORATION_INNER_RIGHT | (MENU_DECORATION_LEFT << 4) |
                      (MENU_DECORATION_INNER_RIGHT << 4) | (MENU_DECORATION_RIGHT << 8);
    // A decoration's id is the element id with its bit OR'd in.
    const u32 left = 20 | MENU_DECORATION_LEFT, right = 20 | MENU_DECORATION_RIGHT;
    const u32 innerLeft = 20 | MENU_DECORATION_INNER_LEFT, innerRight = 20 | MENU_DECORATION_INNER_RIGHT;
    for (u32 state : {0u, 1u, 2u}) {
        SCOPED_TRACE(state);
        DialogFixture f;
        f.menus.elements = {Element(20, 1, 0, flags, state, 7)};
        f.menus.texts = {{20, u"Go"}};
        f.menus.OpenDialog(0, 0);
        C3DContainer* e = f.menus.m_pDialogContainer->FindById(20);
        const auto children = Children(e);
        // Shadow of the frame, four shadow decorations, the text, four decorations.
        ASSERT_EQ(children.size(), 10u);
        EXPECT_EQ(static_cast<C3DContainerObject*>(children[0])->GetObject(), f.menus.m_pButtonFrame);
        EXPECT_EQ(children[5]->GetKind(), CONTAINER_KIND_TEXT);
        EXPECT_EQ(children[6]->GetId(), left);
        EXPECT_EQ(children[9]->GetId(), innerRight);
        for (u32 i = 0; i < 5; ++i) EXPECT_EQ(children[i]->GetColor(), kShadow) << i;
        const std::vector<std::pair<u32, u32>> bits = {{MENU_DECORATION_LEFT, 20},
                                                       {MENU_DECORATION_RIGHT, 20},
                                                       {MENU_DECORATION_INNER_LEFT, 20},
                                                       {MENU_DECORATION_INNER_RIGHT, 20}};
        std::vector<std::pair<u32, u32>> twice = bits;
        twice.insert(twice.end(), bits.begin(), bits.end());
        // Each bit is textured twice, once for the decoration's shadow and once for the
        // decoration.
        EXPECT_EQ(f.menus.textured, twice);

        // Frame 20 + 30 wide and 36 high; outer ones 0.0488 x 1024 beyond it,
        // inner ones 0.25 borders in and 0.85 half heights up.
        const f32 m = 0.0488f * 1024.0f;
        struct Spot {
            u32 id;
            f32 x, y;
        };
        const Spot spots[] = {{left, -(m + 25), 0}, {right, m + 25, 0}, {innerLeft, -23, -15.3f},
                              {innerRight, 23, -15.3f}};
        const f32* origin = e->GetWorldMatrix();
        for (u32 i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const f32* d = e->FindById(spots[i].id)->GetWorldMatrix();
            EXPECT_NEAR(d[12] - origin[12], spots[i].x, 1e-3);
            EXPECT_NEAR(d[13] - origin[13], spots[i].y, 1e-3);
            const f32* s = children[1 + i]->GetWorldMatrix();
            EXPECT_NEAR(s[12] - d[12], 3.0f, 1e-3) << "shadows lie at the element's offset";
            EXPECT_NEAR(s[13] - d[13], 4.0f, 1e-3);
        }

        f32 rect[4];
        auto extent = [&](u32 id) { return f.menus.m_pDialogContainer->FindById(id)->GetRect(rect)[0]; };
        // State 2 takes every hit rect away. Otherwise the element's is 25, and the two hit-able
        // decorations get 32 and 16.
        const bool hits = state != 2;
        EXPECT_EQ(extent(20), hits ? 25.0f : 0.0f);
        EXPECT_EQ(extent(left), hits ? 32.0f : 0.0f);
        EXPECT_EQ(extent(innerRight), hits ? 16.0f : 0.0f);
        EXPECT_EQ(extent(right), 0.0f);
        EXPECT_EQ(extent(innerLeft), 0.0f);

        // State 0 is white, state 1 grey, and state 2 a fainter grey. The text and the left
        // decoration take the element's colour, while shadows and the grey decoration keep their
        // own.
        const u32 body = state == 0 ? kWhite : state == 1 ? kGrey : 0xAF7F7F7Fu;
        EXPECT_EQ(e->GetColor(), body);
        EXPECT_EQ(children[5]->GetColor(), body) << "the text follows the element";
        EXPECT_EQ(e->FindById(left)->GetColor(), body);
        EXPECT_EQ(e->FindById(right)->GetColor(), kGrey) << "a grey decoration stays grey";
        EXPECT_EQ(children[0]->GetColor(), kShadow) << "shadows keep their colour";
    }
}

TEST(MenuDialogLayout, TextsLinesWrapAndTheEditField) {
    DialogFixture f;
    f.world.m_nPopupTextBorder = 24;
    f.menus.elements = {Element(1, 0), Element(2, 3), Element(3, 0)};
    // "|" becomes a line break, and element 2 wraps at spaces through FitText's 50-wide rule.
    f.menus.texts = {{1, u"one|two"}, {2, u"aaa bbb ccc"}, {3, u"name"}};
    f.menus.wrapWidth = 50;
    f.menus.lineCount = 4;
    f.menus.editId = 3;
    f.menus.OpenDialog(1, 0);
    // The wrapped text is kept at least four lines high: 80 + 0.9 lines.
    EXPECT_FLOAT_EQ(f.menus.m_pPanelFrame->m_fHeight, 80.0f + 18.0f);
    // The widest line, "aaa bbb", is 7 × 10 = 70 wide, plus 30 for the frame.
    EXPECT_FLOAT_EQ(f.menus.m_pPanelFrame->m_fWidth, 70.0f + 30.0f) << "\"aaa bbb\" fits, then a break";
    auto text = [&](u32 id) {
        auto* label = static_cast<C3DContainerText*>(Children(f.menus.m_pDialogContainer->FindById(id))[0]);
        return std::u16string(label->GetText());
    };
    EXPECT_EQ(text(1), u"one\ntwo");
    EXPECT_EQ(text(2), u"aaa bbb\nccc");
    EXPECT_EQ(text(3), u"name_") << "the edit field shows its caret";
    EXPECT_EQ(std::u16string(f.menus.m_szEditText), u"name");
    ASSERT_NE(f.menus.m_pEditContainer, nullptr);
    EXPECT_EQ(f.menus.m_pEditContainer, Children(f.menus.m_pDialogContainer->FindById(3))[0]);

    // Typing goes to the field that the dialog built.
    f.ctx->m_nLastChar = u's';
    // With the last char 's', the field grows to "names". The answer stays ERR_FAIL because no
    // Enter came.
    EXPECT_EQ(f.menus.SetEditText(10, u"s"), ERR_FAIL);
    EXPECT_EQ(text(3), u"names_");

    // An edit text as long as the buffer is cut, caret included.
    f.menus.texts[3] = std::u16string(400, u'x');
    f.menus.OpenDialog(1, 0);
    EXPECT_EQ(text(3).size(), MENU_EDIT_TEXT_UNITS - 1);
    EXPECT_EQ(StringLength(f.menus.m_szEditText), MENU_EDIT_TEXT_UNITS - 1);

    // The next dialog without an edit field forgets the old one.
    f.menus.editId = 0xFFFFFFFFu;
    f.menus.OpenDialog(2, 0);
    EXPECT_EQ(f.menus.m_pEditContainer, nullptr);
}

TEST(MenuDialogLayout, WithoutButtonsFramesOrContainersNothingIsHalfBuilt) {
    DialogFixture f;
    f.menus.elements = {Element(1, 0)};
    f.menus.texts = {{1, u"Only"}};
    f.menus.OpenDialog(0, 0);
    // With no button text, the button frame is just the 3-character allowance of 30, by 36.
    EXPECT_NEAR(f.menus.m_pButtonFrame->m_fWidth, 30.0f, 1e-6) << "no button still makes a button frame";
    EXPECT_FLOAT_EQ(f.menus.m_pButtonFrame->m_fHeight, 36.0f);

    // The engine runs out of text containers on the second element.
    const u32 before = f.engine->m_listContainer.GetCount();
    f.menus.elements = {Element(1, 0), Element(2, 0), Element(3, 0)};
    // Only one text container is left, so the second element cannot be built.
    f.engine->textsLeft = 1;
    f.menus.editId = 1;
    f.menus.OpenDialog(4, 0);
    // The failed dialog leaves no children and no edit field, and it keeps fewer containers than
    // before. Its number is still recorded, and Update and Draw must run on it.
    EXPECT_TRUE(Children(f.menus.m_pDialogContainer).empty());
    EXPECT_EQ(f.menus.m_pEditContainer, nullptr);
    EXPECT_LT(f.engine->m_listContainer.GetCount(), before) << "what was made went back";
    EXPECT_EQ(f.menus.m_nDialog, 4);
    f.menus.Update();
    f.menus.Draw();

    // Without its frames a dialog is only recorded.
    f.menus.m_pButtonFrame->Release();
    delete f.menus.m_pButtonFrame;
    f.menus.m_pButtonFrame = nullptr;
    f.engine->textsLeft = 1000;
    f.menus.OpenDialog(5, 0);
    EXPECT_EQ(f.menus.m_nDialog, 5);
    EXPECT_EQ(f.menus.m_nCommand, -1);
    EXPECT_TRUE(Children(f.menus.m_pDialogContainer).empty());
}
