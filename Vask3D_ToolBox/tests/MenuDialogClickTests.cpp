// A dialog in a world behind a real window: clicks posted to the window go
// through the message queue, the window procedure and the world's mouse
// handling, and the dialog's derived class hears them in the next frame and
// plays its click sound into the mixer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "MemoryRenderer.h"
#include "PulledAudio.h"
#include "SoundData.h"
#include "StubMenus.h"
#include "ToolBoxTestKit.h"
#include "Vask3D_ToolBox/DialogFrame.h"
#include "Vask3D_ToolBox/MenusManager.h"
#include "Vask3D_ToolBox/SoundsManager.h"
#include "VaskAudio/AudioEngineDX81.h"
#include "VaskUtils/Packer.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/UtilsString.h"
#include "platform/Window.h"

using namespace memrender;
using toolboxtest::CProbeWorld;

namespace {

// Two buttons side by side; a release over the button that was pressed
// chooses it and clicks, as the game's menus do.
class CClickMenus : public CStubMenus {
public:
    using CStubMenus::CStubMenus;
    // Reports both members of elements. Because the array is a member, the returned pointer lives
    // as long as this object.
    MenuElement* GetDialogElements(u32* count) override {
        *count = 2;
        return elements;
    }
    // Writes an empty text. It answers 0 only for mode 0 on the element whose id equals editId,
    // and -1 otherwise. The layout tests show that a 0 makes that element the edit field. With
    // editId at 0, neither id 11 nor id 12 qualifies.
    i32 GetElementText(const MenuElement* e, char16_t* out, u32, u32 mode) override {
        out[0] = 0;
        return mode == 0 && e->nId == editId ? 0 : -1;
    }

    // Runs once per world frame from CDialogWorld::Update. The manager's Update comes first, and
    // then this reads that frame's mouse and key state.
    void Frame() {
        Update();
        const WorldContext* ctx = m_pContext;
        // Only the left button (index 0) is checked. The test shows the released flag is back to 0
        // after the frame it was set in.
        if (ctx->m_aButtonReleased[0] && m_pDialogContainer) {
            C3DContainer* pressed = m_pDialogContainer->FindAt(ctx->m_vMousePressPos);
            C3DContainer* released = m_pDialogContainer->FindAt(ctx->m_vMousePos);
            // A release over empty space gives a null container and is ignored. A press on 11 with
            // a release on 12 finds two different containers, so no command is chosen.
            if (released && released == pressed) {
                m_nCommand = static_cast<i32>(released->GetId());
                PlayClickSound();
            }
        }
        // Called every frame while an edit field exists, and each result is kept for Type and
        // TypeAtOnce. The tests show that x, which is not in u"kestrun", is refused while k, e, s,
        // t and u are taken.
        if (m_pEditContainer) typed.push_back(SetEditText(8, u"kestrun"));
        // Stays MENU_NO_BUTTON unless a shown navigation button was hit. A hit overrides any
        // command chosen above in the same frame.
        const u32 nav = GetPressedButton(0);
        if (nav != MENU_NO_BUTTON) {
            m_nCommand = static_cast<i32>(nav);
            PlayClickSound();
        }
        // Pushed every frame, hit or not, so Click can read the command as it stood after the
        // frame it ran.
        commands.push_back(m_nCommand);
    }

    // Built in Element's order: id, -1, kind, state, offsetKey, columns, flags, offsetY. Both
    // entries are kind-1 buttons in a two-column row, so they sit side by side.
    MenuElement elements[2] = {{11, -1, 1, 0, 0, 2, 0, 0.0f}, {12, -1, 1, 0, 0, 2, 0, 0.0f}};
    std::vector<i32> commands;
    // Stays 0 until a test picks 12, so the dialog built in SetUp has no edit field.
    u32 editId = 0;
    std::vector<Result> typed;
};

class CDialogWorld : public CProbeWorld {
public:
    // The base Update runs first and the menus' Frame after it, inside the same RunFrame. Messages
    // dispatched before RunFrame are therefore answered in that frame's commands entry.
    Result Update() override {
        const Result r = CProbeWorld::Update();
        if (menus) menus->Frame();
        return r;
    }
    // Set only at the end of SetUp and cleared first in TearDown, so Frame never runs on a
    // half-built or released manager.
    CClickMenus* menus = nullptr;
};

// Global because the window procedure gets no pointer to the fixture. It is null outside a test's
// setup-to-teardown span, so messages sent during window creation and destruction are not
// forwarded.
CDialogWorld* g_world = nullptr;

// Gives every message to the world with a zeroed trailing triple. It then still returns the
// default handling's answer.
LRESULT ForwardToWorld(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (g_world) g_world->OnMessage(WorldMessage{window, message, wParam, lParam, {0, 0, 0}});
    return DefWindowProcW(window, message, wParam, lParam);
}

class MenuDialogClick : public ::testing::Test {
protected:
    void SetUp() override {
        // Creating a real window needs a display, so without one the test is skipped rather than
        // failed.
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        }
        // The fixture's address goes into the class name, so each test object registers a class of
        // its own.
        className = u"kestrune-menu-click-" + FromUtf8(std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        WNDCLASSW wc = {};
        wc.lpfnWndProc = &ForwardToWorld;
        wc.lpszClassName = className.c_str();
        ASSERT_NE(RegisterClassW(&wc), 0);
        window = CreateWindowExW(0, className.c_str(), u"menu click", 0, 0, 0, 1024, 768, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(window, nullptr);

        WorldContext* ctx = world.m_pContext;
        ctx->m_pMath = &math;
        // Virtual and real sizes match and the scale is 1, so a container's world position is also
        // its window pixel. PixelOf relies on this.
        ctx->m_nVirtualWidth = ctx->m_nRealWidth = 1024;
        ctx->m_nVirtualHeight = ctx->m_nRealHeight = 768;
        ctx->m_vScale[0] = ctx->m_vScale[1] = ctx->m_vScale[2] = 1.0f;
        world.m_p3DEngine = new CMemoryEngine(ctx);  // the world's Unload deletes it
        world.m_MenuTextStyle = {30.0f, 30.0f, 0xFFFFFFFFu};
        world.m_GameTextStyle = world.m_MenuTextStyle;

        // Audio is installed before the sound list loads, so the click sound has an engine to load
        // into.
        audio = InstallPulledAudio(world);
        ASSERT_NE(audio, nullptr);
        const toolboxtest::SoundData& data = toolboxtest::SharedSoundData();
        ASSERT_TRUE(data.LoadList(world, &params)) << data.Output();

        // Every frame part gets a texture from the memory engine; only a successful Create is
        // asserted.
        C3DTexture* textures[DIALOG_FRAME_PARTS] = {};
        for (C3DTexture*& t : textures) t = world.m_p3DEngine->CreateTexture(0, 0);
        for (CDialogFrame** frame : {&menus.m_pPanelFrame, &menus.m_pButtonFrame}) {
            *frame = new CDialogFrame(ctx);
            ASSERT_EQ((*frame)->Create(textures), ERR_OK);
        }
        menus.m_fFrameWidthRatio = 3.0f;
        menus.m_fFrameHeightRatio = 1.8f;
        menus.m_fNormalButtonHalfWidth = 32.0f;
        // All navigation buttons sit on row y 688. The tests use the one at x 944 as NAV_NEXT and
        // the one at x 90 as a hidden button.
        const f32 navX[MENU_NAV_BUTTON_COUNT] = {944, 944, 944, 838, 90};
        for (u32 i = 0; i < MENU_NAV_BUTTON_COUNT; ++i) menus.m_aNavButtons[i] = {navX[i], 688, 0, nullptr};
        ASSERT_EQ(menus.CreateContainers(8), ERR_OK);
        // Set to 0 before loading, then asserted to still be 0 after LoadClickSound.
        menus.m_nClickSound = 0;
        menus.LoadClickSound();
        ASSERT_EQ(menus.m_nClickSound, 0u);
        // The second argument 0 keeps the dialog centred; the layout tests show 1 anchors it to
        // the bottom.
        menus.OpenDialog(1, 0);
        // As the game's menus do: the buttons hidden one by one, then those the dialog has shown.
        menus.m_pNavContainer->SetVisible(1);
        // Each navigation button is hidden first, so only those ShowNavButtons turns back on can
        // answer a click.
        for (MenuNavRecord& r : menus.m_aNavButtons) r.m_pContainer->SetVisible(0);
        // The test shows only the button at (944, 688) answering a click afterwards.
        menus.ShowNavButtons(0, 1, 0, 0);
        menus.UpdateButtons();
        // The hooks go in last, so no message or frame reaches the menus before they are built.
        world.menus = &menus;
        g_world = &world;
    }
    void TearDown() override {
        // Unhooked first, so the messages sent by DestroyWindow do not reach a released world. The
        // queue is drained before the class is unregistered.
        g_world = nullptr;
        world.menus = nullptr;
        menus.Release();
        world.Unload();
        if (window) DestroyWindow(window);
        toolboxtest::DrainQueue();
        if (!className.empty()) UnregisterClassW(className.c_str(), nullptr);
    }

    // Where a container sits, in window pixels (the virtual screen is the window).
    LPARAM PixelOf(u32 id, f32 dx = 0.0f) {
        // Elements 12 and 13 of the world matrix hold the translation. dx shifts the point
        // sideways within the same button.
        const f32* m = menus.m_pDialogContainer->FindById(id)->GetWorldMatrix();
        return toolboxtest::Point(static_cast<int>(m[12] + dx), static_cast<int>(m[13]));
    }
    // Posts a press, a move and a release, lets the window layer deliver them, runs a frame.
    i32 Click(LPARAM down, LPARAM up) {
        // The move carries the release point with the button held, before the release itself.
        PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, down);
        PostMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, up);
        PostMessageW(window, WM_LBUTTONUP, 0, up);
        MSG msg;
        // At most 100 messages are pumped, so an endless stream of messages cannot hang the test.
        for (int i = 0; i < 100 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        EXPECT_EQ(world.RunFrame(), ERR_OK);
        // Returns -2 when no frame was recorded, which keeps it apart from -1, meaning no command.
        return menus.commands.empty() ? -2 : menus.commands.back();
    }
    // Posts a character as the window layer gives typed text, runs a frame.
    Result Type(char16_t c) {
        // The code is passed as wParam; the tests use 8 for Backspace and 13 for Enter.
        PostMessageW(window, WM_CHAR, c, 0);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        EXPECT_EQ(world.RunFrame(), ERR_OK);
        // ERR_OK + 100 marks "no SetEditText answer yet" and differs from both ERR_OK and
        // ERR_FAIL.
        return menus.typed.empty() ? ERR_OK + 100 : menus.typed.back();
    }
    // Posts every character before the window layer delivers any, as a fast
    // typist's keys or a slow frame leave them, then runs a frame for each:
    // the field's text after each frame, with the dialog's answer.
    std::vector<std::pair<std::u16string, Result>> TypeAtOnce(std::u16string_view chars) {
        // Every character is delivered before any frame runs. The expected table in the test needs
        // the world to hand them out one per frame, in posting order.
        for (const char16_t c : chars) PostMessageW(window, WM_CHAR, c, 0);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        std::vector<std::pair<std::u16string, Result>> frames;
        // One frame per posted character. Each entry reads the field's text and the latest
        // SetEditText answer.
        for (size_t i = 0; i < chars.size(); ++i) {
            EXPECT_EQ(world.RunFrame(), ERR_OK);
            frames.emplace_back(menus.m_pEditContainer->GetText(), menus.typed.back());
        }
        return frames;
    }
    // Any non-zero peak from the mixer counts as the click having been heard.
    bool ClickHeard() { return MixPeak(audio) > 0; }

    CMath math;
    CDialogWorld world;
    // Declared after world, so world.m_pContext already exists when the manager is built.
    CClickMenus menus{world.m_pContext};
    CAudioEngineDX81* audio = nullptr;
    CParameters_Static params{"", 0};
    std::u16string className;
    HWND window = nullptr;
};

TEST_F(MenuDialogClick, AClickOnAButtonChoosesItAndClicks) {
    EXPECT_FALSE(ClickHeard());
    EXPECT_EQ(Click(PixelOf(12), PixelOf(12)), 12);
    EXPECT_TRUE(ClickHeard());
    EXPECT_EQ(world.m_pContext->m_aButtonReleased[0], 0) << "the release lasts one frame";

    EXPECT_EQ(Click(PixelOf(11, -10.0f), PixelOf(11, 10.0f)), 11) << "moving within the button is still a click";
    // The -1 after a frame that chose 11 shows the command does not carry over to the next frame.
    EXPECT_EQ(Click(PixelOf(11), PixelOf(12)), -1) << "pressed on one button, released on the other";
    EXPECT_EQ(Click(toolboxtest::Point(5, 5), toolboxtest::Point(5, 5)), -1) << "nothing there";
}

TEST_F(MenuDialogClick, TheShownNavigationButtonAnswersItsClick) {
    // The point is where SetUp placed the navigation buttons shown as NAV_NEXT.
    EXPECT_EQ(Click(toolboxtest::Point(944, 688), toolboxtest::Point(944, 688)), static_cast<i32>(NAV_NEXT));
    EXPECT_TRUE(ClickHeard());
    EXPECT_EQ(Click(toolboxtest::Point(90, 688), toolboxtest::Point(90, 688)), -1) << "previous is hidden";
}

TEST_F(MenuDialogClick, TypedTextReachesTheEditFieldWithBackspaceAndEnter) {
    menus.editId = 12;
    // With editId 12, reopening the dialog makes button 12 the edit field. Its empty text shows
    // only the caret, "_".
    menus.OpenDialog(2, 0);
    ASSERT_NE(menus.m_pEditContainer, nullptr);
    auto shown = [&] { return std::u16string(menus.m_pEditContainer->GetText()); };
    EXPECT_EQ(shown(), u"_");
    EXPECT_EQ(Type(u'k'), ERR_FAIL) << "a character is no finished entry";
    EXPECT_EQ(Type(u'x'), ERR_FAIL);
    EXPECT_EQ(Type(u'e'), ERR_FAIL);
    EXPECT_EQ(shown(), u"ke_") << "x is not allowed";
    // Backspace removes the last accepted character: "ke" becomes "k". The field reports ERR_FAIL
    // until Enter.
    EXPECT_EQ(Type(8), ERR_FAIL);
    EXPECT_EQ(shown(), u"k_");
    EXPECT_EQ(Type(13), ERR_OK) << "Enter completes the entry";
    EXPECT_EQ(std::u16string(menus.m_szEditText), u"k");
    EXPECT_EQ(world.m_pContext->m_nLastChar, 0) << "a character lasts one frame";
}

TEST_F(MenuDialogClick, TextTypedWithinOneFrameReachesTheFieldWholeAndInOrder) {
    menus.editId = 12;
    menus.OpenDialog(2, 0);
    ASSERT_NE(menus.m_pEditContainer, nullptr);
    const std::vector<std::pair<std::u16string, Result>> expected = {
        {u"k_", ERR_FAIL},    {u"ke_", ERR_FAIL},
        {u"ke_", ERR_FAIL},   // x is not allowed
        {u"kes_", ERR_FAIL},
        {u"ke_", ERR_FAIL},   // Backspace
        {u"ket_", ERR_FAIL},
        {u"ket_", ERR_OK},    // Enter completes the entry before what follows it
        {u"ketu_", ERR_FAIL},
    };
    // Trace: k, then e, then x refused, then s, Backspace drops the s, then t, Enter answers
    // ERR_OK on "ket", and u still lands afterwards as "ketu".
    EXPECT_EQ(TypeAtOnce(u"kexs\bt\ru"), expected);
    // One extra frame shows no character is left queued once each has had its frame.
    world.RunFrame();
    EXPECT_EQ(world.m_pContext->m_nLastChar, 0) << "nothing is left waiting";
}

}  // namespace
