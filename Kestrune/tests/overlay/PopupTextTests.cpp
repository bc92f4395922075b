/*
 * Tests the popup text box of a game world: pages split on separators, headers that tie a page to
 * a screen label and a speech bubble, the fade and typing animation, line wrapping, formatted
 * texts, hot reload and release. A fixture builds a world with a recording font, a recording
 * bubble and click-counting menus. Each test drives the popup through Show (Clear, SetText,
 * BuildPage) and then Step frames, where each frame is an Update followed by the backdrop and text
 * draws. Assertions read the popup's state and buffers along with the recorded layouts, positions,
 * alphas and draw calls. Charset tests first swap in a symbol table that moves markup characters
 * off their own codes, and build their inputs with Codes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "GridFont.h"
#include "Kestrune/interface/Menus.h"
#include "Kestrune/overlay/BubbleText.h"
#include "Kestrune/overlay/PopupText.h"
#include "Kestrune/screens/ScreenLayeredLabels.h"
#include "Kestrune/world/KestruneWorld.h"
#include "ToolBoxTestKit.h"
#include "Vask3D/3DContainer.h"
#include "Vask3D/Math.h"
#include "Vask3D_ToolBox/Font.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/UtilsString.h"

namespace {

using toolboxtest::CRecordingFont;
using toolboxtest::TextDraw;

// One recorded Layout call: the bubble size the popup asked for, which side the arrow points to,
// and the arrow picture index.
struct LayoutCall {
    f32 width, height;
    bool arrowLeft;
    u32 picture;
};

// Bubble that records every Layout, SetPosition and RenderWithAlpha call instead of drawing, so
// tests can see what the popup asked of it and in what order.
class CRecordingBubble : public CBubbleText {
public:
    using CBubbleText::CBubbleText;
    void Layout(f32 width, f32 height, bool arrowLeft, u32 picture) override {
        m_Layouts.push_back({width, height, arrowLeft, picture});
    }
    // Keeps only x and y of the given position, which is enough to compare against label
    // coordinates.
    void SetPosition(const f32* position) override { m_aPositions.push_back({position[0], position[1]}); }
    void RenderWithAlpha(u8 alpha) override { m_aAlphas.push_back(alpha); }
    std::vector<LayoutCall> m_Layouts;
    std::vector<std::vector<f32>> m_aPositions;
    std::vector<u8> m_aAlphas;
};

// Menus whose click sound only increments a counter, so tests can count how many navigation
// presses the popup acknowledged.
class CClickCountingMenus : public CMenus {
public:
    using CMenus::CMenus;
    void PlayClickSound() override { ++m_nClicks; }
    u32 m_nClicks = 0;
};

// With every screen and font ratio set to 1, a character measures exactly kCharWidth by
// kCharHeight, so "Hello there" lays out as 11 * 10 = 110 by 20.
constexpr f32 kCharWidth = 10.0f;
constexpr f32 kCharHeight = 20.0f;
constexpr u16 kAlign = TEXT_SCREEN_CENTER_X | TEXT_SCREEN_CENTER_Y;

// A game world on a memory renderer with what a popup talks to: a
// fixed-width font, strings, four labels (kinds 1, 3, 2, 1), the menus and a
// recording bubble; 1024 x 768 at ratio 1, a popup border of 100.
class PopupTest : public ::testing::Test {
protected:
    // The context pointer comes from the world, so the world member must be declared before ctx.
    // It is, which makes this initialiser read a constructed world.
    PopupTest() : ctx(world.m_pContext) {
        toolboxtest::InstallRenderer(world);
        ctx->m_pMath = &math;
        ctx->m_nVirtualWidth = 1024;
        ctx->m_nVirtualHeight = 768;
        ctx->m_fFrameRatio = 1.0;
        GameData* data = world.GetGameData();
        // Ratios of 1 keep every measured size in raw character units, which lets the expected
        // widths and positions below be written as plain products.
        data->m_fScreenRatioX = data->m_fScreenRatioY = data->m_fScreenRatio = data->m_fFontRatio = 1.0f;
        data->m_nTextAlignFlags = kAlign;
        world.m_nPopupTextBorder = 100;
        font = new CRecordingFont(ctx, 0.0f);
        world.m_pFont = font;
        world.m_nFontType = 0;
        strings = new CStringsManager(ctx);
        strings->Load();
        world.m_pStringsManager = strings;
        world.m_pLabels = std::make_unique<ScreenLayeredLabels>(ctx, 0);
        // Labels are addressed 1-based in headers, so "L=1" picks index 0 and "L=4" picks index 3.
        // The last field is the kind the popup compares and uses to choose the arrow side.
        world.m_pLabels->m_aLabels = {{0, 0, 20, 100, 50, 0, 1},
                                      {1, 0, 0, -100, 60, 0, 3},
                                      {2, 0, 0, 0, 300, 0, 2},
                                      {3, 0, 0, 120, 40, 0, 1}};
        // Headers resolve labels only while this flag is set; the header test clears it at its end
        // and expects no label.
        world.m_pLabels->m_bModelLoaded = 1;
        menus = new CClickCountingMenus(ctx);
        world.m_pMenuDialog.reset(menus);
        bubble = new CRecordingBubble(ctx);
        world.m_pBubbleText.reset(bubble);
        popup = std::make_unique<CPopupText>(ctx, u"test");
        // The text style sets the base character size and a white colour, which unlabelled pages
        // draw with.
        EXPECT_EQ(popup->Create(TextStyle{kCharWidth, kCharHeight, 0xFFFFFFFFu}), ERR_OK);
    }
    ~PopupTest() override {
        // The popup is released even when a test has already called Release itself.
        if (popup) popup->Release();
    }

    // The charset font with a symbol table that moves the markup characters
    // and a few letters off their own codes, as a real charset may.
    void UseMovedSymbols() {
        world.m_nFontType = FONT_TYPE_CHARSET;
        // The table starts as identity for all 0x80 codes, so only the ten characters listed next
        // are moved.
        auto* table = static_cast<u16*>(MemAlloc(0x80 * sizeof(u16)));
        for (u16 c = 0; c < 0x80; ++c) table[c] = c;
        const char16_t moved[] = u"|#\\,%$=LAS";
        // Each moved character i maps to 0x100 + i, above the table's range. A raw backslash,
        // separator or percent in the text is then ordinary text and not markup.
        for (u16 i = 0; moved[i]; ++i) table[moved[i]] = static_cast<u16>(0x100 + i);
        // The manager owns its symbol table, so the old one is freed before the new one is put in
        // its place.
        MemFree(strings->m_pSymbols);
        strings->m_pSymbols = table;
        strings->m_nSymbolCount = 0x80;
        strings->IsNoLineStartChar(FONT_TYPE_CHARSET);
    }
    // Plain text in the codes of the strings manager.
    std::u16string Codes(std::u16string text) const {
        // Converts in place on the by-value copy, leaving the caller's string unchanged.
        strings->SymbolsToText(text.data());
        return text;
    }

    void Show(const std::u16string& text, bool animate = true) {
        // Clearing first makes each Show start from the first page of a fresh text, with no state
        // left over from the previous one.
        popup->Clear();
        popup->SetText(7, text.c_str());
        popup->BuildPage(animate);
    }

    struct Frame {
        u32 state;
        i32 alpha;  // -1: no bubble drawn
        bool textDrawn;
        u32 revealed;
    };
    // One frame as the owner runs it: Update with the button, then the draws.
    Frame Step(u32 button = 5, u32* result = nullptr) {
        // Both recordings are emptied so the returned Frame reflects only this frame's draws.
        bubble->m_aAlphas.clear();
        font->m_Draws.clear();
        const u32 r = popup->Update(button, 0.0f, 0);
        if (result) *result = r;
        // Update runs before the draws, matching the owner's order. Otherwise a frame would draw
        // the previous state.
        popup->DrawBackdrop(false, false, false);
        popup->Draw();
        // The alpha is the last RenderWithAlpha of the frame, or -1 when the bubble was not
        // rendered at all.
        return {popup->m_nState, bubble->m_aAlphas.empty() ? -1 : bubble->m_aAlphas.back(), !font->m_Draws.empty(),
                popup->m_nRevealedCount};
    }
    std::u16string Page() const { return popup->m_pPage; }
    std::u16string Revealed() const { return popup->m_pRevealed; }
    C3DContainerText* Container() const { return popup->m_pTextContainer; }

    CMath math;
    CKestruneWorld world;
    WorldContext* ctx;
    CRecordingFont* font = nullptr;
    CStringsManager* strings = nullptr;
    CClickCountingMenus* menus = nullptr;
    CRecordingBubble* bubble = nullptr;
    std::unique_ptr<CPopupText> popup;
};

TEST_F(PopupTest, FirstLabelledPageWaitsAFadeThenFadesItsBubbleInThenTypesTwoAFrame) {
    // A header with label 1 (kind 1) and arrow 0 is stripped from the page; only the text after
    // the closing backslash remains.
    Show(u"\\L=1,A=0\\Hello there");
    EXPECT_EQ(popup->m_nState, POPUP_STATE_FADE_OUT);
    EXPECT_EQ(Page(), u"Hello there");
    ASSERT_EQ(bubble->m_Layouts.size(), 1u);
    EXPECT_FLOAT_EQ(bubble->m_Layouts[0].width, 11 * kCharWidth);
    EXPECT_FLOAT_EQ(bubble->m_Layouts[0].height, kCharHeight);
    EXPECT_TRUE(bubble->m_Layouts[0].arrowLeft) << "kind 1";
    EXPECT_EQ(bubble->m_Layouts[0].picture, 0u);

    std::vector<Frame> frames;
    std::size_t placedBeforeTyping = 0;
    // The number of positions recorded by the end of frame 20 is kept, to show the bubble was
    // placed while it was still fading in.
    for (u32 i = 0; i < 40; ++i) {
        frames.push_back(Step());
        if (i == 19) placedBeforeTyping = bubble->m_aPositions.size();
    }
    // Frames 1-10: nothing shows (the last already starts the fade at alpha 0).
    for (u32 f = 0; f < 10; ++f) {
        SCOPED_TRACE(f + 1);
        EXPECT_FALSE(frames[f].textDrawn);
        EXPECT_LE(frames[f].alpha, 0);
    }
    EXPECT_EQ(frames[8].state, POPUP_STATE_FADE_OUT);
    EXPECT_EQ(frames[9].state, POPUP_STATE_FADE_IN);
    // Frames 11-20: the bubble fades in, still without text.
    for (u32 f = 10; f < 20; ++f) {
        SCOPED_TRACE(f + 1);
        EXPECT_EQ(frames[f].state, POPUP_STATE_FADE_IN);
        EXPECT_GT(frames[f].alpha, frames[f - 1].alpha);
        EXPECT_FALSE(frames[f].textDrawn);
    }
    EXPECT_GE(frames[19].alpha, 254);
    // Then the page types itself in the opaque bubble, two characters a frame.
    EXPECT_EQ(frames[20].state, POPUP_STATE_TYPING);
    EXPECT_EQ(frames[20].alpha, 255);
    // The first typing frame reveals nothing, then one character, then two a frame: 1, 3, 5, 7, 9,
    // 11. The count stays at 11 once all of "Hello there" is out.
    const std::vector<u32> typed = {0, 1, 3, 5, 7, 9, 11, 11};
    for (u32 i = 0; i < typed.size(); ++i) EXPECT_EQ(frames[20 + i].revealed, typed[i]) << "frame " << 21 + i;
    EXPECT_EQ(frames[26].state, POPUP_STATE_SHOWN);
    EXPECT_EQ(Revealed(), u"Hello there");
    EXPECT_TRUE(frames[26].textDrawn);
    // The bubble followed the label from the start of its fade-in.
    EXPECT_GE(placedBeforeTyping, 10u);
    ASSERT_FALSE(bubble->m_aPositions.empty());
    // The first placement is label 1's position, (100, 50), before any centring offset is added.
    EXPECT_EQ(bubble->m_aPositions.front(), (std::vector<f32>{100.0f, 50.0f}));
    // The text is black, unaligned, at the label plus the centring offset.
    ASSERT_FALSE(font->m_Draws.empty());
    const TextDraw& d = font->m_Draws.back();
    EXPECT_EQ(d.colour, 0xFF000000u);
    EXPECT_EQ(d.flags, 0u);
    // Centring adds half the free screen: x = 100 + (1024 - 110) / 2 = 557 and y = 50 + (768 - 20)
    // / 2 = 424.
    EXPECT_FLOAT_EQ(d.x, 100.0f + (1024.0f - 110.0f) / 2.0f);
    EXPECT_FLOAT_EQ(d.y, 50.0f + (768.0f - 20.0f) / 2.0f);
}

TEST_F(PopupTest, ANextPageOfTheSameKindTypesAtOnceAnotherKindFadesTheOldBubbleOut) {
    // Three pages: label 1 (kind 1), label 4 (kind 1) and label 2 (kind 3). Without animation the
    // first page is shown whole at once.
    Show(u"\\L=1\\ab#\\L=4\\cdefghijkl#\\L=2\\ef", false);
    EXPECT_EQ(popup->m_nState, POPUP_STATE_SHOWN) << "without animation the page shows whole";
    EXPECT_EQ(Revealed(), u"ab");

    u32 result = 0;
    Step(NAV_NEXT, &result);
    EXPECT_EQ(result, 5u);
    EXPECT_EQ(popup->m_nLabel, 3);
    EXPECT_EQ(Page(), u"cdefghijkl");
    // The kind does not change, so the bubble stays and the new page starts typing with no fade.
    EXPECT_EQ(popup->m_nState, POPUP_STATE_TYPING) << "labels 1 and 4 are both of kind 1";

    Step(NAV_NEXT, &result);
    EXPECT_EQ(result, 5u) << "next while typing shows the page";
    EXPECT_EQ(popup->m_nState, POPUP_STATE_SHOWN);
    EXPECT_EQ(Revealed(), u"cdefghijkl");

    Step(NAV_NEXT, &result);
    EXPECT_EQ(result, 5u);
    EXPECT_EQ(Page(), u"ef");
    // The kind changes, so the old bubble fades out first; m_nFadeOutLabel remembers index 3 of
    // the label being left.
    EXPECT_EQ(popup->m_nState, POPUP_STATE_FADE_OUT) << "kind 3 after kind 1";
    EXPECT_EQ(popup->m_nFadeOutLabel, 3);
    EXPECT_FALSE(bubble->m_Layouts.back().arrowLeft);
    Frame f{};
    u32 frames = 0;
    while ((f = Step()).state == POPUP_STATE_FADE_OUT) {
        EXPECT_EQ(f.alpha, -1) << "nothing drawn while the old bubble goes";
        ASSERT_LT(++frames, 20u);
    }
    // The fade-out lasts ten steps. The page's own step already counted one, so this loop sees
    // nine.
    EXPECT_EQ(frames, 9u) << "with the page's own step, one fade of ten";
    EXPECT_EQ(popup->m_nFadeOutLabel, -1);

    // Past the last page the popup is cleared.
    Step(NAV_NEXT, &result);
    Step(NAV_NEXT, &result);
    EXPECT_EQ(result, static_cast<u32>(NAV_NEXT));
    EXPECT_TRUE(popup->IsIdle());
    EXPECT_EQ(popup->m_nStringId, -1);
    // Five NAV_NEXT presses were made, one each at the three page changes and the two final steps,
    // and each played a click.
    EXPECT_EQ(menus->m_nClicks, 5u);
}

TEST_F(PopupTest, PreviousGoesBackAcrossSeparatorsAndOnTheFirstPageRebuildsIt) {
    Show(u"one#two#three", false);
    u32 result = 0;
    // On the first page Previous returns the button itself and rebuilds that same page from the
    // start of the text.
    Step(NAV_PREV, &result);
    EXPECT_EQ(result, static_cast<u32>(NAV_PREV));
    EXPECT_EQ(Page(), u"one");
    EXPECT_EQ(popup->m_pCurrentPage, popup->m_pText);

    Step(NAV_NEXT, &result);
    Step(NAV_NEXT, &result);
    EXPECT_EQ(Page(), u"three");
    // The last page has no following page, so the next-page pointer is null.
    EXPECT_EQ(popup->m_pNextPage, nullptr);
    Step(NAV_PREV, &result);
    EXPECT_EQ(result, 5u);
    EXPECT_EQ(Page(), u"two");
    Step(NAV_PREV, &result);
    EXPECT_EQ(result, 5u);
    EXPECT_EQ(Page(), u"one");
    EXPECT_EQ(popup->m_pCurrentPage, popup->m_pText);
}

TEST_F(PopupTest, ATextWithoutSeparatorIsOnePageShownWholeInWhiteAtTheGivenHeight) {
    // Without a separator or header there is no next page and no bubble, so even an animated build
    // shows the page whole.
    Show(u"Just one page");
    EXPECT_EQ(popup->m_nState, POPUP_STATE_SHOWN);
    EXPECT_EQ(popup->m_pNextPage, nullptr);
    EXPECT_TRUE(bubble->m_Layouts.empty());
    font->m_Draws.clear();
    // The second argument is used as the text's y; an unlabelled page keeps the global alignment
    // flags and the style's white colour.
    popup->Update(5, 240.0f, 0);
    popup->Draw();
    ASSERT_EQ(font->m_Draws.size(), 1u);
    const TextDraw& d = font->m_Draws[0];
    EXPECT_EQ(d.text, u"Just one page");
    EXPECT_EQ(d.colour, 0xFFFFFFFFu);
    EXPECT_EQ(d.flags, kAlign);
    EXPECT_EQ((std::vector<f32>{d.x, d.y, d.z}), (std::vector<f32>{0.0f, 240.0f, 0.0f}));
    EXPECT_FLOAT_EQ(d.sx, kCharWidth);
    EXPECT_FLOAT_EQ(d.sy, kCharHeight);
    EXPECT_TRUE(bubble->m_aAlphas.empty());

    // A button the popup does not handle comes back unchanged.
    EXPECT_EQ(popup->Update(42, 0.0f, 0), 42u) << "not a navigation button";
    // On a single page, the extended next button moves past the end, clears the popup and reports
    // the plain NAV_NEXT.
    EXPECT_EQ(popup->Update(NAV_NEXT_EX, 0.0f, 0), static_cast<u32>(NAV_NEXT));
    EXPECT_TRUE(popup->IsIdle());
    EXPECT_EQ(Revealed(), u"");

    Show(u"again#more");
    // Closing works from any page, even with a second page still waiting.
    EXPECT_EQ(popup->Update(NAV_CLOSE_EX, 0.0f, 0), static_cast<u32>(NAV_CLOSE));
    EXPECT_TRUE(popup->IsIdle());
}

TEST_F(PopupTest, AnArrowBeyondThePicturesReachesTheBubbleWhichChoosesPictureZero) {
    // The popup hands arrow 7 through unchanged; choosing a picture for an out-of-range index is
    // left to the bubble.
    Show(u"\\L=2,A=7\\far");
    ASSERT_EQ(bubble->m_Layouts.size(), 1u);
    EXPECT_EQ(bubble->m_Layouts[0].picture, 7u);
    EXPECT_FALSE(bubble->m_Layouts[0].arrowLeft);
}

TEST_F(PopupTest, AWideMarginStillLeavesAFewCharactersALine) {
    // A margin larger than the screen must not leave zero room; each two-letter word still gets
    // its own line.
    world.m_pLabels->m_aLabels[2].m_nMargin = 60000;
    Show(u"\\L=3\\ab cd ef");
    EXPECT_EQ(popup->m_nLabel, 2);
    EXPECT_EQ(Page(), u"ab\ncd\nef");

    // The wide label lies between the menus' previous and next buttons.
    world.m_pLabels->m_aLabels[2].m_nMargin = 0;
    menus->m_aNavButtons[2].x = 900.0f;
    menus->m_aNavButtons[4].x = 100.0f;
    menus->m_fNormalButtonHalfWidth = 100.0f;
    // The test expects 500 units of room between the nav buttons. 48 letters plus " b" make 50
    // characters of width 10, which is exactly 500 and fits.
    Show(u"\\L=3\\" + std::u16string(48, u'a') + u" b");
    EXPECT_EQ(Page(), std::u16string(48, u'a') + u" b") << "500 wide";
    // One more letter makes 510, so the line wraps before "b".
    Show(u"\\L=3\\" + std::u16string(49, u'a') + u" b");
    EXPECT_EQ(Page(), std::u16string(49, u'a') + u"\nb");
}

TEST_F(PopupTest, HeadersAreReadInTheFontsCodes) {
    UseMovedSymbols();
    const struct Case {
        const char* label;
        std::u16string text;  // in codes
        i32 labelIndex;
        i32 picture;  // -1: no bubble laid out
        std::u16string page;  // in codes
    } cases[] = {
        {"label and arrow", Codes(u"\\L=1,A=0\\Hi"), 0, 0, Codes(u"Hi")},
        {"second label, arrow 1", Codes(u"\\L=2,A=1\\Hi"), 1, 1, Codes(u"Hi")},
        {"S is read and ignored", Codes(u"\\L=1,S=5,A=3\\Hi"), 0, 3, Codes(u"Hi")},
        {"tags out of order take a second pass", Codes(u"\\A=2,L=1\\Hi"), 0, 2, Codes(u"Hi")},
        {"a label of kind 2 has no bubble", Codes(u"\\L=3\\Hi"), 2, -1, Codes(u"Hi")},
        {"a label beyond the count is no label", Codes(u"\\L=5,A=1\\Hi"), -1, -1, Codes(u"Hi")},
        {"label 0 is no label", Codes(u"\\L=0\\Hi"), -1, -1, Codes(u"Hi")},
        {"an empty value is skipped", Codes(u"\\L=,A=1\\Hi"), -1, -1, Codes(u"Hi")},
        {"a value of 260 characters is skipped", Codes(u"\\L=" + std::u16string(259, u'0') + u"1\\Hi"), -1, -1,
         Codes(u"Hi")},
        {"a value of 259 characters is read", Codes(u"\\L=" + std::u16string(258, u'0') + u"1\\Hi"), 0, 0,
         Codes(u"Hi")},
        {"a header without its end", Codes(u"\\L=1"), 0, 0, u""},
        {"a raw backslash is text", u"\\L=1\\Hi", -1, -1, u"\\L=1\\Hi"},
        {"a raw comma does not end a value", Codes(u"\\L=1") + u"," + Codes(u"A=2\\Hi"), 0, 0, Codes(u"Hi")},
        {"a coded line break becomes a line feed, a raw one stays", Codes(u"a|b") + u"|c", -1, -1,
         Codes(u"a") + u"\n" + Codes(u"b") + u"|c"},
        {"a raw separator is text", Codes(u"a") + u"#b", -1, -1, Codes(u"a") + u"#b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Layouts are cleared per case so each case's bubble check sees only its own Show.
        bubble->m_Layouts.clear();
        Show(c.text);
        EXPECT_EQ(popup->m_nLabel, c.labelIndex);
        EXPECT_EQ(Page(), c.page);
        if (c.picture < 0) {
            EXPECT_TRUE(bubble->m_Layouts.empty());
        } else {
            ASSERT_EQ(bubble->m_Layouts.size(), 1u);
            EXPECT_EQ(bubble->m_Layouts[0].picture, static_cast<u32>(c.picture));
        }
    }

    // A coded separator splits the pages.
    Show(Codes(u"a#b"));
    EXPECT_EQ(Page(), Codes(u"a"));
    ASSERT_NE(popup->m_pNextPage, nullptr);
    EXPECT_EQ(std::u16string(popup->m_pNextPage), Codes(u"b"));

    // Without the labels model a header names no label.
    world.m_pLabels->m_bModelLoaded = 0;
    Show(Codes(u"\\L=1,A=1\\Hi"));
    EXPECT_EQ(popup->m_nLabel, -1);
    EXPECT_EQ(popup->m_nState, POPUP_STATE_SHOWN);
    EXPECT_EQ(Page(), Codes(u"Hi"));
}

TEST_F(PopupTest, TextsAreCutAt4095Units) {
    const std::u16string longText(5000, u'x');
    popup->SetText(1, longText.c_str());
    // POPUP_TEXT_UNITS - 1 characters are kept, which with the terminator fills the 4095-unit
    // buffer named in the test.
    EXPECT_EQ(std::u16string(popup->m_pText), longText.substr(0, POPUP_TEXT_UNITS - 1));

    popup->SetTextFormat(1, (longText + u"%d").c_str(), {5});
    EXPECT_EQ(std::u16string(popup->m_pText), longText.substr(0, POPUP_TEXT_UNITS - 1)) << "plain format";

    UseMovedSymbols();
    // In charset mode the number is expanded first, so the cut keeps "12345" followed by 4090 x's.
    popup->SetTextFormat(1, (Codes(u"%d") + longText).c_str(), {12345});
    const std::u16string text = popup->m_pText;
    EXPECT_EQ(text.size(), POPUP_TEXT_UNITS - 1u) << "charset format";
    EXPECT_EQ(text.substr(0, 6), u"12345x");
    // A whole page of it wraps into the page buffer without running over.
    popup->BuildPage(false);
    // Wrapping adds line feeds in place of spaces and not new characters, and the result must
    // still fit the page buffer.
    EXPECT_LT(Page().size(), static_cast<std::size_t>(POPUP_TEXT_UNITS));
}

TEST_F(PopupTest, CharsetFormatsTakeIntegersFromTheGivenArgumentsOnly) {
    UseMovedSymbols();
    const struct Case {
        const char* label;
        std::u16string format;  // in codes
        std::vector<i32> arguments;
        std::u16string expected;  // in codes
    } cases[] = {
        {"two numbers", Codes(u"a%db%dc"), {1, -23}, Codes(u"a1b-23c")},
        {"%s takes an integer", Codes(u"%s!"), {7}, Codes(u"7!")},
        {"more placeholders than arguments", Codes(u"%d %d %d."), {7}, Codes(u"7  .")},
        {"a format ending in %", Codes(u"x%d%"), {5, 6}, Codes(u"x56")},
        {"a format ending in % without arguments", Codes(u"x%"), {}, Codes(u"x")},
        {"a raw % is text", Codes(u"%d ") + u"%d", {3}, Codes(u"3 ") + u"%d"},
        {"line breaks", Codes(u"%d|b"), {4}, Codes(u"4") + u"\n" + Codes(u"b")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // SetTextFormat takes an initializer_list, so each argument count needs its own call; this
        // covers the empty case.
        std::initializer_list<i32> none = {};
        if (c.arguments.size() == 1) {
            popup->SetTextFormat(3, c.format.c_str(), {c.arguments[0]});
        } else if (c.arguments.size() == 2) {
            popup->SetTextFormat(3, c.format.c_str(), {c.arguments[0], c.arguments[1]});
        } else {
            popup->SetTextFormat(3, c.format.c_str(), none);
        }
        EXPECT_EQ(std::u16string(popup->m_pText), c.expected);
        EXPECT_EQ(popup->m_nStringId, 3);
        // Setting a text resets paging, so the next page to build is the start of the new text.
        EXPECT_EQ(popup->m_pNextPage, popup->m_pText);
    }
}

TEST_F(PopupTest, PlainFormatsGoThroughTheFormatter) {
    // The plain path turns '|' into a line feed and renders %s given an integer as "(?)".
    popup->SetTextFormat(2, u"%d of %d|%s", {3, 10, 4});
    EXPECT_EQ(std::u16string(popup->m_pText), u"3 of 10\n(?)");
    popup->SetTextFormat(2, u"%d %d %d.", {7});
    EXPECT_EQ(std::u16string(popup->m_pText), u"7  .");
    popup->SetTextFormat(2, u"50%", {1});
    // Only the first two characters are checked, because what follows a trailing lone % is left to
    // the formatter.
    EXPECT_EQ(std::u16string(popup->m_pText).substr(0, 2), u"50");
}

TEST_F(PopupTest, HotReloadTakesTheStringAgainOrSaysWhyNotInTheFontsCodes) {
    UseMovedSymbols();
    // Strings take indices in insertion order: 0 is "zero" and 1 is "A|B", whose coded '|' becomes
    // a line feed on reload.
    strings->m_pTable->Insert(Codes(u"zero").c_str(), -1);
    strings->m_pTable->Insert(Codes(u"A|B").c_str(), -1);

    popup->SetText(1, u"old");
    // A null table reloads from the strings manager's own table, using the id kept by SetText.
    popup->HotReloadText(nullptr);
    EXPECT_EQ(Page(), Codes(u"A\nB"));
    EXPECT_EQ(popup->m_nStringId, 1);

    CStringsRaw other(ctx);
    other.Insert(Codes(u"other").c_str(), -1);
    other.Insert(Codes(u"Second").c_str(), -1);
    popup->HotReloadText(&other);
    EXPECT_EQ(Page(), Codes(u"Second"));
    popup->SetText(2, u"old");
    popup->HotReloadText(&other);
    // Id 2 is past the given table's two entries; the page becomes empty while the id is kept.
    EXPECT_EQ(Page(), u"") << "past a given table's end the text is empty";
    EXPECT_EQ(popup->m_nStringId, 2);

    popup->SetText(9, u"old");
    popup->HotReloadText(nullptr);
    // A missing id yields a fixed message, converted to the font's codes like any string.
    EXPECT_EQ(Page(), Codes(u"MISSING STRING !!!"));
    EXPECT_NE(Page(), u"MISSING STRING !!!") << "the table moves A and S";

    // Id -1 marks text that came from no table, so reload can only report that it cannot.
    popup->SetText(-1, u"old");
    popup->HotReloadText(nullptr);
    EXPECT_EQ(Page(), Codes(u"CAN'T HOT RELOAD THIS TEXT !!!"));
    EXPECT_EQ(popup->m_nStringId, -1);
}

TEST_F(PopupTest, ReleaseGivesTheContainerBackAndClearKeepsTheState) {
    Show(u"\\L=1\\Hi");
    ASSERT_NE(Container(), nullptr);
    // The container points at the revealed buffer itself, so typing progress shows up without
    // copying text into it.
    EXPECT_EQ(Container()->GetText(), popup->m_pRevealed) << "the container draws the revealed buffer in place";
    popup->Clear();
    // Clear leaves the state unchanged but drops the label and the text, so the popup reads as
    // idle.
    EXPECT_EQ(popup->m_nState, POPUP_STATE_FADE_OUT);
    EXPECT_EQ(popup->m_nLabel, -1);
    EXPECT_TRUE(popup->IsIdle());
    // BuildPage returns true when there is no page left to build.
    EXPECT_TRUE(popup->BuildPage(true)) << "no page to build";
    EXPECT_EQ(popup->Release(), ERR_OK);
    EXPECT_EQ(Container(), nullptr);
    // After Release the text buffers are gone. The calls that follow must cope with null buffers
    // and not write through them.
    EXPECT_EQ(popup->m_pText, nullptr);
    // A popup without buffers takes texts without harm.
    popup->SetText(1, u"x");
    popup->SetTextFormat(1, u"%d", {1});
    EXPECT_TRUE(popup->BuildPage(true));
    popup->Draw();
}

TEST_F(PopupTest, TheWorldsTextFunctionDrawsWithItsFont) {
    const f32 position[3] = {12.0f, 34.0f, 0.5f};
    const f32 scale[2] = {16.0f, 18.0f};
    // The static draw hook takes the world as its last argument and draws through that world's
    // font with the given position, scale, colour and flags.
    EXPECT_EQ(CKestruneWorld::DrawParticuleText(position, 0xFF112233u, scale, kAlign, u"text", &world), 0u);
    ASSERT_EQ(font->m_Draws.size(), 1u);
    const TextDraw& d = font->m_Draws[0];
    EXPECT_EQ(d.text, u"text");
    EXPECT_EQ((std::vector<f32>{d.x, d.y, d.z, d.sx, d.sy}), (std::vector<f32>{12.0f, 34.0f, 0.5f, 16.0f, 18.0f}));
    EXPECT_EQ(d.colour, 0xFF112233u);
    EXPECT_EQ(d.flags, kAlign);
    // A null text or a null world draws nothing, and the call still returns 0.
    EXPECT_EQ(CKestruneWorld::DrawParticuleText(position, 0, scale, 0, nullptr, &world), 0u);
    EXPECT_EQ(CKestruneWorld::DrawParticuleText(position, 0, scale, 0, u"x", nullptr), 0u);
    EXPECT_EQ(font->m_Draws.size(), 1u);
}

}  // namespace
