// The credits and legal texts screens of the world's state machine, headless
// on the memory renderer: the main menu's commands open them, the credits
// roll in a loop and the legal texts stay within their bounds, close returns
// to the main menu and frees what the screen held.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "Kestrune/overlay/InertiaPosition.h"
#include "MenusClicksKit.h"
#include "ScreenTestKit.h"
#include "TestSupport.h"
#include "Vask3D/3DContainer.h"
#include "Vask3D/3DEngine.h"
#include "Vask3D_ToolBox/Font.h"
#include "VaskUtils/Packer.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/UtilsString.h"

using namespace menustest;

namespace {

using toolboxtest::PackEntry;

// Menus whose dialogs leave the given command each frame.
class CCommandMenus : public CRecordingMenus {
public:
    using CRecordingMenus::CRecordingMenus;
    // Copies the test's chosen command into the menus' command field on every draw, so the world
    // reads the same command each frame until the test changes it.
    void Draw() override { m_nCommand = command; }
    // Starts at MENU_COMMAND_NONE, so a fresh world's menus ask for nothing.
    i32 command = MENU_COMMAND_NONE;
};

// The text behind params: a LOGOS_CREDITS section with one URL key per logo. The logo test expects
// the graphics key's value to reach RequestOpenUrl.
const std::string kKeys =
    "[LOGOS_CREDITS]\nLOGO_EDITOR_URL = https://example.invalid/publisher\n"
    "LOGO_GRAPH_URL = https://example.invalid/graphics\nLOGO_DEV_URL = https://example.invalid/development\n";

// A world on the memory renderer at 1024 x 768 with the logos in its archive,
// menus that have a close button at (900, 700), and no strings: the credits
// and legal files never read, so the tests fill the texts themselves.
class CreditsWorld {
public:
    // parts is declared after world, so it is built from a world that already exists; ctx is
    // likewise read from world.m_pContext only after world is constructed.
    CreditsWorld() : parts(world, false) {
        ctx->m_pMath = &math;
        // The engine is made with new and belongs to the fixture, whose destructor unloads it and
        // deletes its camera and then the engine itself.
        engine = new overlaytest::CRecordingEngine(ctx);
        world.m_p3DEngine = engine;
        ctx->m_nVirtualWidth = 1024;
        ctx->m_nVirtualHeight = 768;
        ctx->m_fFrameRatio = 1.0;
        ctx->m_bHasFocus = 1;
        ctx->m_pParamsGame = &params;
        world.m_pStringsManager = nullptr;
        world.m_nResourceMode = 0x42422;  // everything from the archive, as the game reads
        // The archive holds only the three logo pictures, so any credits or legal text the world
        // tries to read from it is absent.
        pak = dir.Write("main.pak", PackEntry("logo_editor.png", "picture") + PackEntry("logo_graph.png", "picture") +
                                        PackEntry("logo_dev.png", "picture"));
        overlaytest::OpenMainArchive(ctx, pak);
        // The menus are built owned and then handed to the world. menus keeps a raw pointer that
        // stays valid until world.m_pMenuDialog is reset in the destructor.
        auto owned = std::make_unique<CCommandMenus>(ctx);
        menus = owned.get();
        menus->m_fCreditsHalfSize = 50.0f;
        world.m_pMenuDialog = std::move(owned);
        world.m_pInertiaCredits = std::make_unique<CInertiaPosition>(ctx, u"credits");
        MakeCloseButton();
    }
    // Tears down in the reverse of the constructor: the legal entries and the credits first, then
    // the menus, then the engine with its camera, and the archive last.
    ~CreditsWorld() {
        world.UnloadLegals();
        menus->UnloadCredits();
        world.m_pMenuDialog.reset();
        engine->Unload();
        world.m_p3DEngine = nullptr;
        delete engine->m_pCamera;
        delete engine;
        // ctx holds the addresses of math and params, which are members of this fixture, so they
        // are cleared before those members are destroyed.
        ctx->m_pMath = nullptr;
        ctx->m_pParamsGame = nullptr;
        overlaytest::CloseMainArchive(ctx);
    }
    CreditsWorld(const CreditsWorld&) = delete;
    CreditsWorld& operator=(const CreditsWorld&) = delete;

    // One full frame, update before draw. Tests that need only the input handling or only the
    // end-of-frame commit call one of the two directly.
    void Frame() {
        world.Update();
        world.Draw();
    }
    // The credits as state 16 leaves them: the logos and a text block.
    void OpenCredits(f32 height) {
        // A failed ASSERT here leaves only this helper; the calling test runs on.
        ASSERT_EQ(menus->LoadCredits(), ERR_OK);
        world.m_pCreditsBuffer = std::make_unique<char16_t[]>(CREDITS_TEXT_UNITS);
        world.m_fCreditsHeight = height;
        world.m_nGameState = GameState::GAME_STATE_CREDITS;
    }
    void AddLegal(f32 height, bool link) {
        // The list stores the entry's address as an integer; the destructor passes the list,
        // entries included, to UnloadLegals.
        auto* entry = new LegalEntry;
        entry->m_fHeight = height;
        entry->m_bLink = link ? 1 : 0;
        world.m_listLegals.AddTail(reinterpret_cast<uintptr_t>(entry), 0);
    }
    void ClickClose() {
        // The press and the current position are the same point, the centre of the button made by
        // MakeCloseButton. The release flag stays set, because each test builds a fresh fixture
        // and nothing clears it.
        ctx->m_vMousePressPos[0] = ctx->m_vMousePos[0] = 900.0f;
        ctx->m_vMousePressPos[1] = ctx->m_vMousePos[1] = 700.0f;
        ctx->m_aButtonReleased[0] = 1;
    }

    vasktest::TempDir dir;
    std::filesystem::path pak;
    // text is declared before params, so the string already exists when params takes its data
    // pointer and its size.
    std::string text = kKeys;
    CParameters_Static params{text.data(), static_cast<u32>(text.size())};
    CMath math;
    CRecordingWorld world;
    WorldParts parts;
    // Initialised after world by declaration order, so m_pContext is already set.
    WorldContext* ctx = world.m_pContext;
    overlaytest::CRecordingEngine* engine = nullptr;
    CCommandMenus* menus = nullptr;

private:
    void MakeCloseButton() {
        // The navigation container has the close button as its one child; the menus reach the
        // button through m_pNavContainer.
        C3DContainer* nav = engine->CreateContainer(static_cast<u32>(-1), 0);
        C3DContainer* close = engine->CreateContainer(NAV_CLOSE, 0);
        close->SetPosition(900.0f, 700.0f, 0.0f);
        const f32 rect[4] = {20.0f, 20.0f, 20.0f, 20.0f};
        close->SetRect(rect);
        nav->AddChild(close, 1);
        menus->m_pNavContainer = nav;
    }
};

// Each row builds its own world, so nothing left by the first row can carry over into the second.
TEST(WorldCredits, TheMainMenusCommandsOpenTheCreditsAndTheLegalTexts) {
    const struct {
        const char* label;
        i32 command;
        GameState open;
    } rows[] = {
        {"credits", MENU_COMMAND_CREDITS, GameState::GAME_STATE_CREDITS_OPEN},
        {"legal texts", MENU_COMMAND_LEGALS, GameState::GAME_STATE_LEGALS_OPEN},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        CreditsWorld w;
        w.world.m_nGameState = GameState::GAME_STATE_MAIN_MENU;
        w.menus->command = r.command;
        // Only Draw runs: the command is read and the new state is committed at the end of that
        // frame.
        w.world.Draw();
        EXPECT_EQ(w.world.m_nGameState, r.open) << "committed at the end of the frame";
        // No text file can be read in either language: back to the main menu, nothing kept.
        w.menus->command = MENU_COMMAND_NONE;
        w.Frame();
        EXPECT_EQ(w.world.m_nGameState, GameState::GAME_STATE_MAIN_MENU);
        EXPECT_EQ(w.menus->m_pCredits, nullptr);
        EXPECT_EQ(w.world.m_listLegals.GetCount(), 0u);
        EXPECT_EQ(w.world.m_pCreditsBuffer, nullptr);
    }
}

// At a frame ratio of 1.0 each frame subtracts 2, and a full loop is 2 x 484 = 968. From -483 the
// rise gives -485, which lies past -484, so 968 is added for 483. From -484 - 3 x 968 the rise
// gives -3390, and adding 4 x 968 gives 482. From 484 + 2 x 968 + 10 = 2430 the rise gives 2428,
// and taking away 3 x 968 gives -476.
TEST(WorldCredits, TheCreditsRollUpAndLoopPastEitherEnd) {
    // One block is half the screen and the text: 384 + 100 for a text of 100.
    const struct {
        const char* label;
        f32 height, scroll;
        u8 dragged;
        f32 expected;
    } rows[] = {
        {"rises two pixels a frame", 100.0f, 100.0f, 0, 98.0f},
        {"past the top comes in from below", 100.0f, -483.0f, 0, 483.0f},
        {"far past the top, one loop at a time", 100.0f, -484.0f - 3.0f * 968.0f, 0, 482.0f},
        {"far below the bottom comes back", 100.0f, 484.0f + 2.0f * 968.0f + 10.0f, 0, -476.0f},
        {"a long text below the screen before its first rise is held at the edge", 1000.0f, 900.0f, 1, 768.0f},
        {"once risen it may go lower", 1000.0f, 900.0f, 0, 898.0f + 10.0f},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        CreditsWorld w;
        w.OpenCredits(r.height);
        w.world.m_fCreditsScroll = r.scroll;
        w.world.m_bCreditsDragged = r.dragged;
        // Only the long-text rows are thrown. A quarter of 40 adds 10, so the undragged row ends
        // at 900 - 2 + 10 = 908. The dragged row is held at 768, the screen's height, and its
        // velocity is dropped.
        w.world.m_pInertiaCredits->m_fVelocityY = r.height > 500.0f ? 40.0f : 0.0f;
        w.Frame();
        EXPECT_FLOAT_EQ(w.world.m_fCreditsScroll, r.expected);
        if (r.dragged) {
            EXPECT_EQ(w.world.m_pInertiaCredits->m_fVelocityY, 0.0f) << "a held text is not thrown";
        }
    }
}

// From 0 the rise gives -2, and a quarter of the vertical velocity, 40 / 4, adds 10. The
// horizontal 400 adds nothing, so the scroll ends at 8.
TEST(WorldCredits, AThrowMovesTheCreditsByAQuarterOfItsVerticalPart) {
    CreditsWorld w;
    w.OpenCredits(100.0f);
    w.world.m_fCreditsScroll = 0.0f;
    w.world.m_bCreditsDragged = 0;
    w.world.m_pInertiaCredits->m_fVelocityX = 400.0f;
    w.world.m_pInertiaCredits->m_fVelocityY = 40.0f;
    w.Frame();
    EXPECT_FLOAT_EQ(w.world.m_fCreditsScroll, -2.0f + 10.0f);
}

TEST(WorldCredits, ALogoOpensItsPageOnlyWhileTheWebMayBeOpened) {
    for (const bool web : {false, true}) {
        SCOPED_TRACE(web ? "web" : "no web");
        CreditsWorld w;
        // The flag at GAME_DATA_PREFETCH6 decides whether a logo click may request a page.
        w.world.GetGameData()->m_abFlags[GAME_DATA_PREFETCH6] = web ? 1 : 0;
        w.OpenCredits(100.0f);
        w.world.Update();  // the logos take their places
        // 0.15 x 1024 = 153.6 and 0.825 x 768 = 633.6: the point where the test expects the
        // graphics logo.
        const f32 x = 0.15f * 1024.0f, y = 0.825f * 768.0f;
        w.ctx->m_vMousePressPos[0] = w.ctx->m_vMousePos[0] = x;
        w.ctx->m_vMousePressPos[1] = w.ctx->m_vMousePos[1] = y;
        w.ctx->m_aButtonReleased[0] = 1;
        w.world.Update();
        const std::vector<std::string> opened = {"RequestOpenUrl \"https://example.invalid/graphics\""};
        EXPECT_EQ(w.world.calls, web ? opened : std::vector<std::string>{});
    }
}

// One Update runs before the click; the click itself is handled by the Draw that follows, which
// also brings back the main menu.
TEST(WorldCredits, CloseReturnsToTheMainMenuAndFreesTheCredits) {
    CreditsWorld w;
    w.OpenCredits(100.0f);
    w.world.Update();
    w.ClickClose();
    w.world.Draw();
    EXPECT_EQ(w.world.m_nGameState, GameState::GAME_STATE_MAIN_MENU);
    EXPECT_EQ(w.menus->clickSounds, 1u);
    EXPECT_EQ(w.menus->m_pCredits, nullptr);
    EXPECT_EQ(w.menus->m_apTextures[MENU_TEXTURE_CREDITS_GRAPH], nullptr);
    EXPECT_EQ(w.world.m_pCreditsBuffer, nullptr);
}

// LoadCredits is never called, so the menus hold no credits; a frame must still leave the world in
// the credits state.
TEST(WorldCredits, TheCreditsWithoutTheirContainerDrawAndUpdateSafely) {
    CreditsWorld w;
    w.world.m_pCreditsBuffer = std::make_unique<char16_t[]>(CREDITS_TEXT_UNITS);
    w.world.m_nGameState = GameState::GAME_STATE_CREDITS;
    w.Frame();
    EXPECT_EQ(w.world.m_nGameState, GameState::GAME_STATE_CREDITS);
}

// One Update clamps each row to its range. For the long text, 10 becomes 0 and -2000 becomes
// -1424. For the short one, -50 becomes 0 and 600 becomes 476. Values already inside stay as they
// are.
TEST(WorldLegals, TheScrollStaysBetweenTheTextsEndAndItsTopEvenForAShortText) {
    const struct {
        const char* label;
        f32 height, scroll, expected;
    } rows[] = {
        // 0.75 x 768 = 576: a text of 2000 ends at -1424.
        {"long text above its top", 2000.0f, 10.0f, 0.0f},
        {"long text past its end", 2000.0f, -2000.0f, -1424.0f},
        {"long text inside", 2000.0f, -700.0f, -700.0f},
        // A text of 100 has its bounds the other way round: 0 .. 476.
        {"short text above", 100.0f, -50.0f, 0.0f},
        {"short text below", 100.0f, 600.0f, 476.0f},
        {"short text inside", 100.0f, 200.0f, 200.0f},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        CreditsWorld w;
        w.AddLegal(r.height, false);
        w.world.m_fCreditsHeight = r.height;
        w.world.m_fCreditsScroll = r.scroll;
        w.world.m_nGameState = GameState::GAME_STATE_LEGALS;
        w.world.Update();
        EXPECT_FLOAT_EQ(w.world.m_fCreditsScroll, r.expected);
    }
}

// A font whose every text lies under the mouse.
class CHoveredFont : public CVaskFont {
public:
    using CVaskFont::CVaskFont;
    // Writes the position into the first two slots and a 1 into the third whenever a hover point
    // is given, and returns out itself. The world therefore sees every line it builds as hovered.
    f32* BuildText(f32* out, const char16_t*, f32 x, f32 y, f32, u32, u32, f32, f32, const f32* hoverPoint,
                   const void*, u32) override {
        out[0] = x;
        out[1] = y;
        out[2] = hoverPoint ? 1.0f : 0.0f;
        return out;
    }
};

// Two entries of 40 make the height 80, and only the second is a link. With every line reported as
// hovered, the test expects the click at (200, 60) to open the second entry's link.
TEST(WorldLegals, ALinkOpensItsPageOnlyWhileTheWebMayBeOpenedAndLeavesTheSwitchAlone) {
    for (const u8 web : {u8(0), u8(1)}) {
        SCOPED_TRACE(web ? "web" : "no web");
        CreditsWorld w;
        CHoveredFont font(w.ctx);
        w.world.m_pFont = &font;
        w.world.GetGameData()->m_abFlags[GAME_DATA_PREFETCH6] = web;
        w.AddLegal(40.0f, false);
        w.AddLegal(40.0f, true);
        // The tail is the second entry added, the one marked as a link.
        auto* link = reinterpret_cast<LegalEntry*>(w.world.m_listLegals.m_pTail->nValue);
        StringCopy(link->m_szLink, u"https://example.invalid/terms");
        w.world.m_fCreditsHeight = 80.0f;
        w.world.m_nGameState = GameState::GAME_STATE_LEGALS;
        w.ctx->m_vMousePressPos[0] = w.ctx->m_vMousePos[0] = 200.0f;
        w.ctx->m_vMousePressPos[1] = w.ctx->m_vMousePos[1] = 60.0f;
        w.ctx->m_aButtonReleased[0] = 1;
        w.world.Draw();
        const std::vector<std::string> opened = {"RequestOpenUrl \"https://example.invalid/terms\""};
        EXPECT_EQ(w.world.calls, web ? opened : std::vector<std::string>{});
        EXPECT_EQ(w.world.GetGameData()->m_abFlags[GAME_DATA_PREFETCH6], web) << "the switch is not the link's to set";
        EXPECT_EQ(w.world.m_nGameState, GameState::GAME_STATE_LEGALS);
        // font is a local built after w and destroyed before it, so the world's pointer to it is
        // cleared first.
        w.world.m_pFont = nullptr;
    }
}

// Two entries, one of them a link, and one Update before the click; afterwards the list must be
// empty.
TEST(WorldLegals, CloseReturnsToTheMainMenuAndFreesTheEntries) {
    CreditsWorld w;
    w.AddLegal(40.0f, false);
    w.AddLegal(40.0f, true);
    w.world.m_fCreditsHeight = 80.0f;
    w.world.m_nGameState = GameState::GAME_STATE_LEGALS;
    w.world.Update();
    w.ClickClose();
    w.world.Draw();
    EXPECT_EQ(w.world.m_nGameState, GameState::GAME_STATE_MAIN_MENU);
    EXPECT_EQ(w.menus->clickSounds, 1u);
    EXPECT_EQ(w.world.m_listLegals.GetCount(), 0u);
}

}  // namespace
