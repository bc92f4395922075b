// The menus manager's per-frame operations through a small derived class:
// navigation choices, sliders, the edit field, the widest character and the
// click sound played into the mixer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "MemoryRenderer.h"
#include "PulledAudio.h"
#include "SoundData.h"
#include "StubMenus.h"
#include "TestSupport.h"
#include "ToolBoxTestKit.h"
#include "Vask3D_ToolBox/Font.h"
#include "Vask3D_ToolBox/MenusManager.h"
#include "Vask3D_ToolBox/SoundsManager.h"
#include "VaskAudio/AudioEngineDX81.h"
#include "VaskAudio/AudioObjectDX81.h"
#include "VaskUtils/Packer.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/Stream.h"
#include "VaskUtils/UtilsString.h"
#include "platform/Shell.h"

using namespace memrender;
using toolboxtest::CProbeWorld;

namespace {

// Records the id of each container handed a navigation texture, in call order, and ignores the
// container, so tests can see which buttons were made and in what order.
class CTestMenus : public CStubMenus {
public:
    using CStubMenus::CStubMenus;
    void SetNavButtonTexture(u32 id, C3DContainer*) override { textured.push_back(id); }

    std::vector<u32> textured;
};

// Every character is as wide as its code's last digit, so '8' beats '3'; it
// fills all three values, as the font does, so that a caller's buffer too
// short for them shows under the sanitizer build.
class CDigitFont : public CVaskFont {
public:
    using CVaskFont::CVaskFont;
    // Only text[0] is read, so a longer string measures as its first character; an empty string
    // gives width 0 and height 1.
    f32* MeasureText(f32* out, const char16_t* text, f32, f32) override {
        out[0] = text[0] ? static_cast<f32>(text[0] % 10) : 0.0f;
        out[1] = 1.0f;
        out[2] = 0.0f;
        return out;
    }
};

// Builds a world with a math object and a memory engine on a 1024 by 768 virtual screen; the menus
// member is built from the same context after the world, since it is declared later.
struct MenusFixture {
    MenusFixture() : ctx(world.m_pContext) {
        ctx->m_pMath = &math;
        engine = new CMemoryEngine(ctx);
        world.m_p3DEngine = engine;  // the world's Unload deletes it
        ctx->m_nVirtualWidth = 1024;
        ctx->m_nVirtualHeight = 768;
    }
    // The menus are released first, while the world and its engine still exist, and only then is
    // the world unloaded.
    ~MenusFixture() {
        menus.Release();
        world.Unload();
    }
    // Positions the five navigation buttons apart and makes them.
    void MakeNavButtons() {
        // Distinct centres 10 half-widths apart so no two buttons share a point; index 0 at 944 is
        // the button the click cases call close, index 4 at 90 the one they call previous. Each
        // record starts with no container.
        const f32 xs[MENU_NAV_BUTTON_COUNT] = {944, 900, 800, 838, 90};
        for (u32 i = 0; i < MENU_NAV_BUTTON_COUNT; ++i) menus.m_aNavButtons[i] = {xs[i], 688, 0, nullptr};
        menus.m_fNormalButtonHalfWidth = 10.0f;
        ASSERT_EQ(menus.CreateContainers(64), ERR_OK);
        // Shows the navigation container and runs UpdateButtons once, the state every
        // GetPressedButton case below starts from.
        menus.m_pNavContainer->SetVisible(1);
        menus.UpdateButtons();
    }
    // A slider element of id 3 with steps 0 to 10 at x = 0 .. 100.
    C3DContainer* MakeSlider() {
        // Eleven children with ids 4000 to 4010 at x = 10 s, so the slider spans x 0 to 100 before
        // its half width is added.
        C3DContainer* slider = engine->CreateContainer(3, 0);
        for (u32 s = 0; s <= 10; ++s) {
            C3DContainer* step = engine->CreateContainerObject(4000 + s, 0);
            step->SetPosition(10.0f * static_cast<f32>(s), 0.0f, 0.0f);
            slider->AddChild(step, 1);
        }
        slider->UpdateTransform();
        owned.push_back(slider);
        return slider;
    }
    // Reports for steps 1 to 10 whether each is fully white; step 0 is left out because
    // ShowSliderValue is checked never to change it.
    std::vector<bool> Lit(C3DContainer* slider) {
        std::vector<bool> lit;
        for (u32 s = 1; s <= 10; ++s) lit.push_back(slider->FindById(4000 + s)->GetColor() == 0xFFFFFFFFu);
        return lit;
    }
    // Clears every key press, button release and typed character so one case's input cannot leak
    // into the next; mouse positions are left alone because each case sets them.
    void ResetInput() {
        std::fill(std::begin(ctx->m_aKeyPressed), std::end(ctx->m_aKeyPressed), 0);
        std::fill(std::begin(ctx->m_aButtonReleased), std::end(ctx->m_aButtonReleased), 0);
        ctx->m_nLastChar = 0;
    }

    CMath math;
    CProbeWorld world;
    WorldContext* ctx;
    CMemoryEngine* engine;
    CTestMenus menus{world.m_pContext};
    std::vector<C3DContainer*> owned;
};

// The Lit pattern for n lit steps: LitUpTo(5) is five true then five false, LitUpTo(0) is all
// false.
std::vector<bool> LitUpTo(u32 n) {
    std::vector<bool> lit;
    for (u32 s = 1; s <= 10; ++s) lit.push_back(s <= n);
    return lit;
}

}  // namespace

TEST(MenusManager, NavigationButtonsAreMadeInOrderHiddenAndChosenByKeysOrClicks) {
    MenusFixture f;
    f.MakeNavButtons();
    // SetNavButtonTexture runs once per button in array order, with ids counting down from 999.
    EXPECT_EQ(f.menus.textured, (std::vector<u32>{999, 998, 997, 996, 995}));
    EXPECT_EQ(f.menus.m_aNavButtons[4].m_pContainer->GetId(), 995u);

    // keys index m_aKeyPressed, press and at are the mouse press and current positions, and
    // expected is a button id or 5, the answer when nothing is chosen.
    struct Case {
        const char* label;
        std::vector<u32> keys;
        bool release;
        f32 press[2], at[2];
        u32 expected;
    };
    // Backspace with return gives 995 while return alone gives 997, so backspace's button takes
    // precedence; a press at 944 released two units away at 946 still chooses 999, but a press and
    // release on different buttons choose nothing.
    const Case cases[] = {
        {"nothing", {}, false, {0, 0}, {0, 0}, 5},
        {"backspace and return", {27, 26}, false, {0, 0}, {0, 0}, 995},
        {"space", {20}, false, {0, 0}, {0, 0}, 997},
        {"return", {26}, false, {0, 0}, {0, 0}, 997},
        {"click on close", {}, true, {944, 688}, {946, 690}, 999},
        {"click on previous", {}, true, {90, 688}, {90, 688}, 995},
        {"press on one, release on another", {}, true, {944, 688}, {90, 688}, 5},
        {"release off every button", {}, true, {500, 100}, {500, 100}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        f.ResetInput();
        for (u32 k : c.keys) f.ctx->m_aKeyPressed[k] = 1;
        f.ctx->m_aButtonReleased[0] = c.release;
        f.ctx->m_vMousePressPos[0] = c.press[0];
        f.ctx->m_vMousePressPos[1] = c.press[1];
        f.ctx->m_vMousePos[0] = c.at[0];
        f.ctx->m_vMousePos[1] = c.at[1];
        // Each case starts from cleared input, so only the keys and mouse positions of that case
        // decide the result.
        EXPECT_EQ(f.menus.GetPressedButton(0), c.expected);
    }
}

TEST(MenusManager, ShowNavButtonsTruthTable) {
    struct Case {
        u8 prev, next, close, closeEx;
        std::vector<u32> shown;
    };
    // Rows read prev, next, close, closeEx, then the shown ids: close alone shows 999, but with
    // next set it shows 998 and 997 and not 999; closeEx alone shows 998; prev alone 995; all zero
    // shows none.
    const Case cases[] = {
        {0, 0, 1, 0, {999}}, {0, 1, 1, 0, {998, 997}}, {0, 0, 0, 1, {998}},
        {1, 0, 0, 0, {995}}, {0, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        // A fresh fixture per row so no row sees the visibility another left behind.
        MenusFixture f;
        f.MakeNavButtons();
        // Every button is hidden first so only what ShowNavButtons turns on is counted.
        for (const MenuNavRecord& r : f.menus.m_aNavButtons) r.m_pContainer->SetVisible(0);
        f.menus.ShowNavButtons(c.prev, c.next, c.close, c.closeEx);
        std::vector<u32> shown;
        for (const MenuNavRecord& r : f.menus.m_aNavButtons) {
            if (r.m_pContainer->IsVisible()) shown.push_back(r.m_pContainer->GetId());
        }
        EXPECT_EQ(shown, c.shown) << int(c.prev) << int(c.next) << int(c.close) << int(c.closeEx);
    }
}

TEST(MenusManager, OperationsBeforeTheContainersExistDoNothing) {
    // CreateContainers is never called here, so each call must return without effect: even with a
    // button released GetPressedButton answers 5, m_nCommand stays -1 and SetEditText fails though
    // a character waits.
    MenusFixture f;
    f.menus.Update();
    f.menus.Draw();
    f.menus.HideNavButtons();
    f.menus.ShowNavButtons(1, 1, 1, 1);
    f.menus.UpdateButtons();
    f.menus.DrawButtons();
    f.ctx->m_aButtonReleased[0] = 1;
    EXPECT_EQ(f.menus.GetPressedButton(0), 5u);
    EXPECT_EQ(f.menus.m_nCommand, -1);
    f.ctx->m_nLastChar = u'a';
    EXPECT_EQ(f.menus.SetEditText(10, u"abc"), ERR_FAIL);
}

TEST(MenusManager, ShowSliderValueClampsAndLightsSteps) {
    MenusFixture f;
    C3DContainer* slider = f.MakeSlider();
    const u32 step0 = slider->FindById(4000)->GetColor();
    // 0.55 lights steps 1 to 5, not 6; values above 1 clamp to 1, below 0 and NaN to 0, and the
    // clamped value is what comes back.
    EXPECT_FLOAT_EQ(f.menus.ShowSliderValue(slider, 0.55f), 0.55f);
    EXPECT_EQ(f.Lit(slider), LitUpTo(5));
    EXPECT_FLOAT_EQ(f.menus.ShowSliderValue(slider, 1.7f), 1.0f);
    EXPECT_EQ(f.Lit(slider), LitUpTo(10));
    EXPECT_FLOAT_EQ(f.menus.ShowSliderValue(slider, -0.2f), 0.0f);
    EXPECT_EQ(f.Lit(slider), LitUpTo(0));
    EXPECT_FLOAT_EQ(f.menus.ShowSliderValue(slider, std::nanf("")), 0.0f);
    EXPECT_EQ(f.Lit(slider), LitUpTo(0));
    EXPECT_EQ(slider->FindById(4000)->GetColor(), step0) << "step 0 is never changed";
}

TEST(MenusManager, GetSliderValueFollowsTheMouseAndSurvivesAnEmptySlider) {
    MenusFixture f;
    C3DContainer* slider = f.MakeSlider();
    // Steps span x 0 .. 100; with half width 1 the slider reads -2 .. 102.
    struct Case {
        f32 mouseX;
        f32 value;
        u32 lit;
    };
    // 101.9, just inside the right end, already reads a full 1.0 with all ten steps lit, and 50,
    // halfway, reads 0.5 with five lit.
    const Case cases[] = {{-50, 0.0f, 0}, {-2, 0.0f, 0}, {50, 0.5f, 5}, {101.9f, 1.0f, 10}, {102, 1.0f, 10}, {400, 1.0f, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mouseX);
        f.ctx->m_vMousePos[0] = c.mouseX;
        EXPECT_FLOAT_EQ(f.menus.GetSliderValue(slider), c.value);
        EXPECT_EQ(f.Lit(slider), LitUpTo(c.lit));
    }

    // No steps: the bounds come back empty or inverted; no division by zero.
    C3DContainer* empty = f.engine->CreateContainer(7, 0);
    f.owned.push_back(empty);
    // Zero half width leaves the empty slider no width at all, the narrowest case it can meet.
    f.menus.m_fSliderHalfWidth = 0.0f;
    for (f32 x : {-5.0f, 0.0f, 300.0f}) {
        f.ctx->m_vMousePos[0] = x;
        EXPECT_EQ(f.menus.GetSliderValue(empty), 0.0f);
    }
    // A null slider reads 0 as well.
    EXPECT_EQ(f.menus.GetSliderValue(nullptr), 0.0f);
}

TEST(MenusManager, EditFieldTakesAllowedCharactersBackspaceAndEnter) {
    MenusFixture f;
    auto* edit = static_cast<C3DContainerText*>(f.engine->CreateContainerText(12, 0));
    f.owned.push_back(edit);
    f.menus.m_pEditContainer = edit;
    // Types one character and runs one SetEditText step; the defaults give a four-unit field that
    // accepts only a, b and c.
    auto type = [&](char16_t c, u8 maxLength = 4, const char16_t* allowed = u"abc") {
        f.ctx->m_nLastChar = c;
        return f.menus.SetEditText(maxLength, allowed);
    };
    // The text the container shows, null read as empty; it carries an underscore cursor after the
    // entry.
    auto shown = [&] { return std::u16string(edit->GetText() ? edit->GetText() : u""); };

    EXPECT_EQ(type(0), ERR_FAIL) << "nothing typed";
    EXPECT_EQ(type(8), ERR_FAIL) << "backspace on an empty field";
    EXPECT_EQ(shown(), u"");
    // Both 13 and 10 complete the entry and return ERR_OK.
    EXPECT_EQ(type(13), ERR_OK) << "return completes even an empty entry";
    EXPECT_EQ(type(10), ERR_OK);

    EXPECT_EQ(type(u'a'), ERR_FAIL) << "an appended character is no completed entry";
    EXPECT_EQ(std::u16string(f.menus.m_szEditText), u"a");
    EXPECT_EQ(shown(), u"a_");
    EXPECT_EQ(type(u'z'), ERR_FAIL);
    // An empty or null allowed set rejects every character.
    EXPECT_EQ(type(u'b', 4, u""), ERR_FAIL);
    EXPECT_EQ(type(u'b', 4, nullptr), ERR_FAIL);
    EXPECT_EQ(std::u16string(f.menus.m_szEditText), u"a") << "rejected characters change nothing";
    // Fills the field to its four-unit limit with b, c, a.
    for (char16_t c : std::u16string(u"bca")) type(c);
    EXPECT_EQ(std::u16string(f.menus.m_szEditText), u"abca");
    EXPECT_EQ(type(u'c'), ERR_FAIL);
    EXPECT_EQ(std::u16string(f.menus.m_szEditText), u"abca") << "the field is full";
    // 127 deletes the last character just as 8 does: abca loses one to each and becomes ab.
    EXPECT_EQ(type(127), ERR_FAIL);
    EXPECT_EQ(type(8), ERR_FAIL);
    EXPECT_EQ(std::u16string(f.menus.m_szEditText), u"ab");
    EXPECT_EQ(shown(), u"ab_");
    EXPECT_EQ(type(13), ERR_OK);
    EXPECT_EQ(std::u16string(f.menus.m_szEditText), u"ab");

    f.menus.m_szEditText[0] = 0;
    // Typing five more characters than the buffer's MENU_EDIT_TEXT_UNITS stops at 255, the length
    // asked for, however long the input runs.
    for (u32 i = 0; i < MENU_EDIT_TEXT_UNITS + 5; ++i) type(u'a', 255);
    EXPECT_EQ(StringLength(f.menus.m_szEditText), 255u);
}

TEST(MenusManager, WidestCharacterRepeatedAndCut) {
    MenusFixture f;
    // The world's font is swapped for the digit font so widths are known, and unhooked before it
    // is deleted at the end.
    auto* font = new CDigitFont(f.ctx);
    f.world.m_pFont = font;
    // Capacity 8 leaves room for seven characters and a terminator, which is why thirteen copies
    // are cut to seven.
    char16_t out[8];
    struct Case {
        const char* label;
        u32 capacity, count;
        const char16_t* set;
        f32 maxWidth;
        std::u16string expected;
    };
    // Widths: '3' (51) 1, '8' (56) 6, 'B' (66) 6, 'A' (65) 5.
    const Case cases[] = {
        {"the wider of two", 8, 5, u"38", 0.0f, u"88888"},
        {"ties go to the first", 8, 3, u"B8", 0.0f, u"BBB"},
        {"cut to the width", 8, 5, u"A3", 12.0f, u"AA"},
        {"cut to the buffer", 8, 13, u"38", 0.0f, u"8888888"},
        {"an empty set", 8, 13, u"", 0.0f, u""},
        {"no copies", 8, 0, u"38", 0.0f, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Filled with '?' so any unwritten position shows up in the compared string.
        std::fill(std::begin(out), std::end(out), u'?');
        f.menus.GetWidestChar(out, c.capacity, c.count, c.set, c.maxWidth);
        EXPECT_EQ(std::u16string(out), c.expected);
    }
    // The world no longer points at the font once it is deleted.
    f.world.m_pFont = nullptr;
    delete font;
}

TEST(MenusManager, LoadFromStreamReadsBorderAndClickSound) {
    MenusFixture f;
    // little-endian 12.5f (0x41480000), then click sound 2
    std::string data("\x00\x00\x48\x41\x02\x00", 6);
    CStream_Static whole(STREAM_READ, data.data(), static_cast<u32>(data.size()));
    // Reads the four-byte border then the two-byte click sound in that order.
    EXPECT_EQ(f.menus.LoadFromStream(&whole), ERR_OK);
    EXPECT_EQ(f.menus.m_fFrameBorder, 12.5f);
    // GetFactor(0) answers with the frame border just read.
    EXPECT_EQ(f.menus.GetFactor(0), 12.5f);
    EXPECT_EQ(f.menus.m_nClickSound, 2u);

    CTestMenus other(f.ctx);
    // Five bytes hold the whole border but only half the click sound, so the second read fails.
    CStream_Static shortData(STREAM_READ, data.data(), 5);
    EXPECT_EQ(other.LoadFromStream(&shortData), ERR_FAIL);
    EXPECT_EQ(other.m_fFrameBorder, 12.5f) << "the field read before keeps its value";
    // The click sound keeps 0xFFFF, the same off value LoadClickSound leaves for a sound it cannot
    // add.
    EXPECT_EQ(other.m_nClickSound, 0xFFFFu);
}

namespace {

// A sound list of three sounds over the DirectSound engine with a pulled device.
class MenusClickSound : public ::testing::Test {
protected:
    void SetUp() override {
        // Installs a DirectSound engine whose device output is pulled by the test, then loads the
        // shared three-sound list.
        engine = InstallPulledAudio(world);
        ASSERT_NE(engine, nullptr);
        const toolboxtest::SoundData& data = toolboxtest::SharedSoundData();
        ASSERT_TRUE(data.LoadList(world, &params)) << data.Output();
        sounds = world.m_pSoundsManager;
        ASSERT_EQ(sounds->m_nCount, 3u);
    }
    void TearDown() override { world.Unload(); }
    // Whether the sound object of entry i is playing.
    bool Playing(u16 i) { return sounds->m_pEntries[i].m_pObject->IsPlaying(); }

    CProbeWorld world;
    CAudioEngineDX81* engine = nullptr;
    CParameters_Static params{"", 0};
    CSoundsManager* sounds = nullptr;
    CTestMenus menus{world.m_pContext};
};

TEST_F(MenusClickSound, ClickSoundLoadsAndPlaysIntoTheMixer) {
    menus.m_nClickSound = 1;
    // Loading creates entry 1's sound object; playing it starts that object and puts a nonzero
    // peak into the mixed output.
    menus.LoadClickSound();
    EXPECT_EQ(menus.m_nClickSound, 1u);
    EXPECT_TRUE(sounds->m_pEntries[1].m_pObject->IsCreated());
    menus.PlayClickSound();
    EXPECT_TRUE(Playing(1));
    EXPECT_GT(MixPeak(engine), 0);
}

TEST_F(MenusClickSound, IndexPastTheListPlaysTheFirstSoundAndAnEmptyListNothing) {
    // Sound 0 is added first, since an index past the list falls back to entry 0.
    ASSERT_EQ(sounds->AddSound(0, 0), ERR_OK);
    menus.m_nClickSound = 70;
    // An empty list has no first sound to fall back on.
    const u16 count = sounds->m_nCount;
    // The count is zeroed only for this call and restored at once so the following steps see the
    // full list.
    sounds->m_nCount = 0;
    menus.PlayClickSound();
    sounds->m_nCount = count;
    EXPECT_FALSE(Playing(0));

    // With the count back, index 70 lies past the list and entry 0 plays.
    menus.PlayClickSound();
    EXPECT_TRUE(Playing(0));

    CTestMenus off(world.m_pContext);
    off.m_nClickSound = 90;
    off.LoadClickSound();
    EXPECT_EQ(off.m_nClickSound, 0xFFFFu) << "a sound that cannot be added is switched off";
}

std::vector<std::string> g_opened;

// Joins program and argument with a space, records them and reports success, so no program starts.
bool RecordLaunch(const std::string& program, const std::string& argument) {
    g_opened.push_back(program + " " + argument);
    return true;
}

}  // namespace

TEST(MenusManager, OpenUrlHandsWebAddressesToTheBrowser) {
    g_opened.clear();
    // The previous launcher is kept and set back before the comparison below.
    const ShellLauncherFn previous = SetShellLauncher(&RecordLaunch);
    OpenUrl(u"https://example.org/kestrune", 0);
    // Only http and https addresses reach the launcher; the file address opens nothing.
    OpenUrl(u"file:///etc/passwd", 0);
    EXPECT_FALSE(toolboxtest::DrainQueue()) << "the game goes on";
    // A second argument of 1 asks to quit, so draining the queue reports the loop ended.
    OpenUrl(u"http://example.org/more", 1);
    EXPECT_TRUE(toolboxtest::DrainQueue()) << "quit set ends the message loop";
    SetShellLauncher(previous);
    EXPECT_EQ(g_opened, (std::vector<std::string>{"xdg-open https://example.org/kestrune",
                                                  "xdg-open http://example.org/more"}));
    EXPECT_EQ(QueryPlatformState(), 1u);
}
