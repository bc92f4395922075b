/*
 * Exercises the "more games" and bonus-level screens of the demo world, from their list parsers
 * and grid arithmetic up to clicks, Escape, failed loads and a bonus level played to its end.
 * Parser and grid tests call the static helpers directly; the fixture tests open the screens
 * through the world and drive them either by calling their methods or by faking a click through
 * the world context's mouse fields and then updating the screen. Several tests swap shared state
 * for one call (the shell launcher, the more-games parameters, the static resource lookup and the
 * resource mode) and put it back before asserting, so a failed check cannot leak it into later
 * rows or tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DemoWorldKit.h"
#include "Kestrune/interface/Menus.h"
#include "Kestrune/interface/MoreBonus.h"
#include "Kestrune/interface/MoreGames.h"
#include "Kestrune/levels/ScreenLayeredLevelMiniGame.h"
#include "Kestrune/overlay/PopupText.h"
#include "Kestrune/world/KestruneWorld.h"
#include "KestruneFormats/ScreenTypes.h"
#include "Vask3D/3DContainer.h"
#include "Vask3D/3DEngine.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/UtilsString.h"
#include "platform/Keys.h"
#include "platform/Shell.h"
#include "platform/Window.h"

namespace {

constexpr u32 kNone = 0xFFFFFFFFu;  // an empty item: a number whose keys do not exist

// The rows show the rule: the table starts as count-1 down to 0, and item i, read as n, writes n-1
// at position i. For "3, 1" with four slots, {3,2,1,0} becomes {2,0,1,0}. An item with no digits
// writes kNone.
TEST(MoreGamesIndexList, ItemsOverwriteTheReverseOrderFromTheFirst) {
    const struct {
        const char* label;
        const char16_t* list;
        u32 count;
        std::vector<u32> order;
    } rows[] = {
        {"two items of four", u"3, 1", 4, {2, 0, 1, 0}},
        {"written with spaces", u"1, 2, 3", 3, {0, 1, 2}},
        {"without spaces the character after a comma is lost", u"1,2,3", 3, {0, kNone, 0}},
        {"leading spaces", u"  2,  1", 2, {1, 0}},
        {"a trailing comma ends the list", u"2,", 3, {1, 1, 0}},
        {"a comma last after its space", u"2, 3,", 3, {1, 2, 0}},
        {"items past the count are dropped", u"1, 2, 3, 4, 5", 2, {0, 1}},
        {"no digits", u"x, 2", 2, {kNone, 1}},
        {"the demo's list", u"1, 3, 2, 4, 5", 5, {0, 2, 1, 3, 4}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        // A guard past the table catches a write beyond it.
        std::vector<u32> order(r.count + 1, 0xABCDu);
        // The count is the table's length without the guard, so any write at index count shows up
        // in the check below.
        CMoreGames::ReadIndexList(r.list, order.data(), r.count);
        EXPECT_EQ(std::vector<u32>(order.begin(), order.begin() + r.count), r.order);
        EXPECT_EQ(order.back(), 0xABCDu);
    }
}

// List numbers are 1-based levels and are stored as 0-based indices, one item per mini-game slot.
// "4 2" puts 3 and 1 in the first two slots and keeps 5 in the last; items past the three slots
// are ignored. A level that is not a mini-game, an empty item, 0, a number past the six levels or
// one too large to hold fails the whole list.
TEST(MoreBonusIndexList, LevelNumbersReplaceTheLevelOrderOrTheListIsRefused) {
    // Mini-game levels at 1, 3 and 5.
    const std::vector<u32> types = {SCREEN_TYPE_LEVEL_ZUB,    SCREEN_TYPE_LEVEL_JIGSAW, SCREEN_TYPE_LEVEL_ZUB,
                                    SCREEN_TYPE_LEVEL_SHOOT,  SCREEN_TYPE_LEVEL_ZUB,    SCREEN_TYPE_LEVEL_MATCH3};
    const struct {
        const char* label;
        const char16_t* list;
        Result result;
        std::vector<u32> order;
    } rows[] = {
        {"empty", u"", ERR_OK, {1, 3, 5}},
        {"two levels", u"4 2", ERR_OK, {3, 1, 5}},
        {"one level twice", u"6", ERR_OK, {5, 3, 5}},
        {"more items than mini-games", u"2 4 6 2 4", ERR_OK, {1, 3, 5}},
        {"a find-the-objects level", u"4 1", ERR_FAIL, {}},
        {"two spaces make an empty item", u"4  2", ERR_FAIL, {}},
        {"a trailing space", u"4 ", ERR_FAIL, {}},
        {"level 0", u"0", ERR_FAIL, {}},
        {"past the levels", u"7", ERR_FAIL, {}},
        {"a huge number", u"99999999999999999999", ERR_FAIL, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        // The starting table is the level order of the three mini-games, followed by a guard
        // value.
        std::vector<u32> order = {1, 3, 5, 0xABCDu};
        EXPECT_EQ(CMoreBonus::ReadItemIndex(r.list, types, order.data(), 3, nullptr), r.result);
        EXPECT_EQ(order[3], 0xABCDu) << "nothing written past the table";
        // The table is only compared on success; after a refused list its contents are not part of
        // the contract.
        if (Succeeded(r.result)) {
            EXPECT_EQ(std::vector<u32>(order.begin(), order.begin() + 3), r.order);
        }
    }
}

TEST(MoreGrid, PagesColumnsAndCentring) {
    // Cells of 200 x 300 at ratio 1 on 1024 x 768: pitches 250 and 330, four
    // columns and two rows a page.
    const u32 atlas[2] = {800, 600};
    const f32 caption[2] = {0.0f, 0.0f};
    const struct {
        const char* label;
        u32 count;
        u32 pages;
        u32 onLastPage;
        f32 shiftX, shiftY;  // of the last page from a full page's place
    } rows[] = {
        {"six entries: a full row passed, no shift", 6, 1, 6, 0.0f, 0.0f},
        {"three entries: half a pitch each way", 3, 1, 3, 125.0f, 165.0f},
        {"a full page", 8, 1, 8, 0.0f, 0.0f},
        {"one entry on the second page", 9, 2, 1, 375.0f, 165.0f},
        {"two full pages", 16, 2, 8, 0.0f, 0.0f},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        // The 800 x 600 atlas split into four columns and two rows gives 200 x 300 cells.
        const MoreGridMetrics grid = MeasureMoreGrid(r.count, 4, 2, caption, 0.0f, atlas, 1.0f, 0.0f, 1024, 768);
        EXPECT_FLOAT_EQ(grid.m_fQuadWidth, 200.0f);
        EXPECT_FLOAT_EQ(grid.m_fPitchX, 250.0f);
        EXPECT_FLOAT_EQ(grid.m_fPitchY, 330.0f);
        EXPECT_EQ(grid.m_nColumns, 4u);
        EXPECT_EQ(grid.m_nRows, 2u);
        EXPECT_EQ(grid.m_nPageCount, r.pages);
        f32 at[2];
        // For a full page the left cell sits at (1024 - 3*250)/2 = 137 and the row at (768 -
        // 330)/2 = 219. Each missing column adds half a pitch, so one entry on page two shifts by
        // 3 * 250 / 2 = 375, and one used row shifts by 330 / 2 = 165.
        PlaceMorePage(grid, r.onLastPage, 0.0f, 1024, 768, at);
        EXPECT_FLOAT_EQ(at[0], (1024.0f - 3 * 250.0f) / 2 + r.shiftX);
        EXPECT_FLOAT_EQ(at[1], (768.0f - 330.0f) / 2 + r.shiftY);
    }
    // A cell wider than the screen still gives one column and one row, and
    // the reserved height moves the page up by half of it.
    const u32 huge[2] = {8000, 8000};
    // With one cell a page, three entries need three pages.
    const MoreGridMetrics one = MeasureMoreGrid(3, 1, 1, caption, 160.0f, huge, 1.0f, 0.0f, 1024, 768);
    EXPECT_EQ(one.m_nColumns, 1u);
    EXPECT_EQ(one.m_nRows, 1u);
    EXPECT_EQ(one.m_nPageCount, 3u);
    f32 at[2];
    PlaceMorePage(one, 1, 160.0f, 1024, 768, at);
    // The half-screen 384 minus half of the 160 reserved gives 304.
    EXPECT_FLOAT_EQ(at[1], 768.0f / 2 - 80.0f);
}

// Launches recorded by the replacement shell launcher, as "program | argument", so a test can
// check what the game would have opened.
std::vector<std::string> g_Launched;
bool RecordLaunch(const std::string& program, const std::string& argument) {
    g_Launched.push_back(program + " | " + argument);
    // Reports success so the caller carries on as if the program started.
    return true;
}

class MoreScreensTest : public demoworld::DemoWorldTest {
protected:
    CMoreGames* OpenGames() {
        // On failure the world's last error is printed, and the null screen is returned for the
        // caller's ASSERT to stop on.
        EXPECT_EQ(world.OpenMoreGames(0), ERR_OK) << ToUtf8(world.m_pContext->m_szLastError);
        return world.m_pMoreGames.get();
    }
    static const MoreGamesEntry* Game(CMoreGames* games, u32 i) {
        return static_cast<const MoreGamesEntry*>(games->GetEntry(i));
    }
    // The mini-game levels, in level order.
    std::vector<u32> MiniGameLevels() const {
        std::vector<u32> levels;
        for (u32 i = 0; i < world.m_nLevelCount; ++i) {
            if (IsMiniGameType(world.m_ppLevels[i]->m_nType)) levels.push_back(i);
        }
        return levels;
    }
    // A click at the entry's place on the screen, this frame's release.
    void PressEntry(CMoreBase* screen, u32 entry) {
        // Transforms are refreshed first so the position read below is this frame's and not a
        // stale one.
        screen->m_pRootContainer->UpdateTransform();
        C3DContainer* c = screen->m_pRootContainer->FindById(entry);
        ASSERT_NE(c, nullptr);
        WorldContext* ctx = world.m_pContext;
        // Press and current position are the same point, so the screen sees a click in place
        // rather than a drag.
        for (u32 k = 0; k < 2; ++k) ctx->m_vMousePressPos[k] = ctx->m_vMousePos[k] = c->m_vPosition[k];
        // Only the left button's release is set; the screen acts on release.
        ctx->m_aButtonReleased[0] = 1;
    }
    // The screen's frame with that click.
    void ClickEntry(CMoreBase* screen, u32 entry) {
        PressEntry(screen, entry);
        screen->Update();
        // Clearing the release keeps later updates from seeing a second click.
        world.m_pContext->m_aButtonReleased[0] = 0;
    }
};

TEST_F(MoreScreensTest, TheDemoGamesShowInListOrderWithoutThisGameOrTheDisabledOne) {
    CMoreGames* games = OpenGames();
    ASSERT_NE(games, nullptr);
    ASSERT_EQ(games->m_nEntryCount, 5u);
    const struct {
        u8 enabled;
        const char16_t* app;
        const char16_t* url;
    } expected[] = {
        {1, u"Harbour Lights", u"https://example.invalid/harbour-lights"},
        {1, u"Lantern Keep", u"https://example.invalid/lantern-keep"},
        {0, u"Kestrune", u"https://example.invalid/kestrune"},  // this game
        {0, u"", u""},                                            // switched off: nothing read
        {1, u"Tidewatch", u""},
    };
    // Entries 2 and 3 are still read into the table, but disabled, so each index keeps its place
    // in the list.
    for (u32 i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const MoreGamesEntry* e = Game(games, i);
        EXPECT_EQ(e->m_bEnabled, expected[i].enabled);
        EXPECT_EQ(std::u16string(e->m_szAppName), expected[i].app);
        EXPECT_EQ(std::u16string(e->m_szUrl), expected[i].url);
    }
    // Two cells a page at 1024 x 768: three games on two pages, the arrows follow.
    EXPECT_EQ(games->m_nPageCount, 2u);
    C3DContainer* root = games->m_pRootContainer;
    // Containers 5 and 10 swap visibility as the page turns, so they track the current page.
    EXPECT_EQ(root->FindById(5)->IsVisible(), 1);
    EXPECT_EQ(root->FindById(10)->IsVisible(), 0);
    // Cells use the entry index as their id, so only the shown entries 0, 1 and 4 can be found.
    EXPECT_EQ(root->FindById(2), nullptr) << "a hidden game has no cell";
    EXPECT_EQ(root->FindById(3), nullptr);
    EXPECT_NE(root->FindById(4), nullptr);
    // A turn past either end is still reported as handled; the page stays clamped to 0 or 1.
    EXPECT_TRUE(games->TurnPage(NAV_PREV));
    EXPECT_EQ(games->m_nPage, 0u) << "no page before the first";
    EXPECT_TRUE(games->TurnPage(NAV_NEXT));
    EXPECT_TRUE(games->TurnPage(NAV_NEXT_EX));
    EXPECT_EQ(games->m_nPage, 1u) << "no page after the last";
    EXPECT_EQ(root->FindById(5)->IsVisible(), 0);
    EXPECT_EQ(root->FindById(10)->IsVisible(), 1);
    // Closing is not a page turn and is reported as not handled.
    EXPECT_FALSE(games->TurnPage(NAV_CLOSE));
    world.CloseMoreGames();
    EXPECT_EQ(world.m_pMoreGames, nullptr);
}

TEST_F(MoreScreensTest, HiddenGamesHaveZeroQuadsAndShownOnesTheirAtlasCell) {
    CMoreGames* games = OpenGames();
    ASSERT_NE(games, nullptr);
    C3DObject* o = games->m_pAtlasObject;
    // Whatever the vertices held before, a build leaves hidden quads empty.
    ASSERT_EQ(o->Lock(), ERR_OK);
    // Twenty vertices are four per entry for the five entries. Each is filled with junk so that
    // the zeros checked later must come from the rebuild.
    for (u32 v = 0; v < 20; ++v) o->SetVertex(v, 7.0f, 7.0f, 7.0f, 0xFFFFFFFFu, 0.5f, 0.5f, 0, 0, 0, 0);
    o->Unlock(1);
    C3DEngine* engine = World3DEngine(world.m_pContext);
    // The old cells go first so the rebuild starts from an empty root.
    ASSERT_EQ(engine->DestroyContainerChildren(games->m_pRootContainer), ERR_OK);
    const f32 caption[2] = {0.0f, 0.0f};
    ASSERT_EQ(games->BuildGrid(3, 4, 2, caption, world.GetMoreReservedHeight(),
                               world.GetGameData()->m_aMoreGamesAtlasSize),
              ERR_OK);
    ASSERT_EQ(o->Lock(), ERR_OK);
    for (u32 i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const MoreGamesEntry* e = Game(games, i);
        for (u32 k = 0; k < 4; ++k) {
            f32 p[3], uv[2];
            o->GetVertexPosition(p, 4 * i + k);
            o->GetVertexUV0(uv, 4 * i + k);
            if (!e->m_bEnabled) {
                EXPECT_EQ(p[0], 0.0f);
                EXPECT_EQ(p[1], 0.0f);
                EXPECT_EQ(o->GetVertexDiffuse(4 * i + k), 0u);
                EXPECT_EQ(uv[0], 0.0f);
                continue;
            }
            // 1600 x 800 over 4 x 2 cells at ratio 1: 400 x 400 quads.
            EXPECT_FLOAT_EQ(std::abs(p[0]), 200.0f);
            EXPECT_FLOAT_EQ(std::abs(p[1]), 200.0f);
            // Bit 0 of the corner picks the right edge of the cell and bit 1 the lower edge:
            // corner 3 of the cell at m_nRow 1, m_nLine 0 has UV (0.5, 0.5).
            EXPECT_FLOAT_EQ(uv[0], (e->m_nRow + (k & 1)) / 4.0f);
            EXPECT_FLOAT_EQ(uv[1], (e->m_nLine + (k >> 1)) / 2.0f);
        }
    }
    o->Unlock(0);
}

TEST_F(MoreScreensTest, AClickOpensTheDescriptionWhoseLinkWaitsForTheQuitQuestion) {
    CMoreGames* games = OpenGames();
    ASSERT_NE(games, nullptr);
    ClickEntry(games, 1);
    ASSERT_EQ(games->m_nSelected, 1);
    EXPECT_EQ(games->m_pDescription->m_nStringId, 5) << "configuration 2's description";

    // The link: the quit question, whose yes opens the page as the game ends.
    const ShellLauncherFn previous = SetShellLauncher(&RecordLaunch);
    g_Launched.clear();
    // The platform logo button is the description's link.
    games->UpdateDescription(MENU_NO_BUTTON, SCREEN_BUTTON_PLATFORM_LOGO);
    EXPECT_EQ(std::u16string(world.GetGameData()->m_szPendingUrl), u"https://example.invalid/lantern-keep");
    EXPECT_EQ(world.m_pMenuDialog->m_nDialog, DLG_QUIT_TO_WEB);
    world.Quit();
    // The launcher is restored before the ASSERT below, which could otherwise return with the
    // recording launcher still installed.
    SetShellLauncher(previous);
    ASSERT_EQ(g_Launched.size(), 1u);
    EXPECT_NE(g_Launched[0].find("https://example.invalid/lantern-keep"), std::string::npos);

    // A game without a page offers no link.
    games->m_nSelected = 4;
    games->UpdateDescription(MENU_NO_BUTTON, SCREEN_BUTTON_PLATFORM_LOGO);
    EXPECT_EQ(world.GetGameData()->m_szPendingUrl[0], 0);

    // Reading past the last page comes back to the grid.
    games->m_nSelected = 1;
    // The loop is capped at 50 pages so a description that never ends fails the check instead of
    // hanging the test; -1 means the grid is back.
    for (u32 n = 0; n < 50 && games->m_nSelected != -1; ++n) games->UpdateDescription(NAV_NEXT, SCREEN_BUTTON_NONE);
    EXPECT_EQ(games->m_nSelected, -1);
}

TEST_F(MoreScreensTest, ADevelopersLanguageChangeReloadsTheDescriptionByItsIndex) {
    CMoreGames* games = OpenGames();
    ASSERT_NE(games, nullptr);
    ClickEntry(games, 1);
    ASSERT_EQ(games->m_nSelected, 1);
    const std::u16string english = games->m_pDescription->m_pText;
    // Changing the language alone does not refresh the text; ReloadText has to be called
    // afterwards.
    world.m_pStringsManager->m_nLanguage = 1;  // French
    games->ReloadText();
    EXPECT_EQ(games->m_pDescription->m_nStringId, 5);
    const std::u16string french = games->m_pDescription->m_pText;
    EXPECT_NE(french, english);
    // The screen's own French description, line breaks made line feeds.
    EXPECT_EQ(french.size(), StringLength(games->m_pStrings->Get(5)));
}

// Escape leaves either screen for the main menu at once, as its close
// button does after a cross-fade, for every player.
TEST_F(MoreScreensTest, EscapeLeavesEitherScreenForTheMainMenuAtOnce) {
    using S = GameState;
    const struct {
        const char* label;
        S state;
        bool developer;
    } rows[] = {
        {"the other games", S::GAME_STATE_MORE_GAMES, false},
        {"the bonus levels", S::GAME_STATE_MORE_BONUS, false},
        {"the other games, for a developer", S::GAME_STATE_MORE_GAMES, true},
        {"the bonus levels, for a developer", S::GAME_STATE_MORE_BONUS, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        // Rows share one world and alternate the developer flag, so both kinds of player are
        // covered on each screen.
        world.GetGameData()->m_abFlags[GAME_DATA_DEVELOPER] = r.developer ? 1 : 0;
        // The screen is asked for through its opening state, and the frames below run until the
        // screen's own state is reached.
        world.SetGameState(r.state == S::GAME_STATE_MORE_GAMES ? S::GAME_STATE_MORE_GAMES_OPEN
                                                               : S::GAME_STATE_MORE_BONUS_OPEN,
                           true);
        Run(r.state, 20);
        ASSERT_EQ(world.m_nGameState, r.state);
        ASSERT_TRUE(world.m_pMoreGames || world.m_pMoreBonus);
        WorldMessage escape = {};
        escape.m_nMessage = WM_KEYDOWN;
        escape.m_wParam = VK_ESCAPE;
        EXPECT_EQ(world.OnMessage(escape), ERR_OK);
        EXPECT_EQ(world.m_nGameState, S::GAME_STATE_MAIN_MENU);
        // The screen that was left is recorded as the previous state, and no state is left queued
        // to run after it.
        EXPECT_EQ(world.m_nPreviousGameState, r.state);
        EXPECT_EQ(world.m_nPendingGameState, S::GAME_STATE_NONE);
        EXPECT_EQ(world.m_pMenuDialog->m_nDialog, DLG_MAIN);
        EXPECT_EQ(world.m_pMoreGames, nullptr);
        EXPECT_EQ(world.m_pMoreBonus, nullptr);
    }
}

TEST_F(MoreScreensTest, ScreensThatCannotLoadAreNotKept) {
    GameData* data = world.GetGameData();
    const struct {
        const char* label;
        bool bonus;
        u32 language;
        bool dropParams;
    } rows[] = {
        {"the more-games file missing", false, 0, true},
        {"a language outside the table", false, LANGUAGE_NONE, false},
        {"bonus levels in no language", true, LANGUAGE_NONE, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        CParameters* params = data->m_pMoreGamesParams;
        // The parameters are removed only for the row that needs them gone, and are put back
        // straight after the call.
        if (r.dropParams) data->m_pMoreGamesParams = nullptr;
        const Result result = r.bonus ? world.OpenMoreBonusScreen(r.language) : world.OpenMoreGames(r.language);
        data->m_pMoreGamesParams = params;
        EXPECT_EQ(result, ERR_FAIL);
        EXPECT_EQ(world.m_pMoreGames, nullptr);
        EXPECT_EQ(world.m_pMoreBonus, nullptr);
    }
}

// The screen cannot open because its parameters are missing, so the world goes back to the main
// menu and keeps no half-built screen.
TEST_F(MoreScreensTest, StateTwelveFallsBackToTheMenuWhenNoLanguageLoads) {
    GameData* data = world.GetGameData();
    CParameters* params = data->m_pMoreGamesParams;
    data->m_pMoreGamesParams = nullptr;
    world.SetGameState(GameState::GAME_STATE_MORE_GAMES_OPEN, true);
    Run(GameState::GAME_STATE_MORE_GAMES, 20);
    // Ten further frames show that the fallback stays at the menu and does not retry.
    for (u32 n = 0; n < 10; ++n) Frame();
    data->m_pMoreGamesParams = params;
    EXPECT_EQ(world.m_nGameState, GameState::GAME_STATE_MAIN_MENU);
    EXPECT_EQ(world.m_pMoreGames, nullptr);

    // With the parameters back the same request succeeds, so the earlier failure leaves nothing
    // behind that blocks a later open.
    world.SetGameState(GameState::GAME_STATE_MORE_GAMES_OPEN, true);
    Run(GameState::GAME_STATE_MORE_GAMES, 20);
    EXPECT_EQ(world.m_nGameState, GameState::GAME_STATE_MORE_GAMES);
    EXPECT_NE(world.m_pMoreGames, nullptr);
}

TEST_F(MoreScreensTest, BonusCellsFollowTheDisplayOrderAndCaptionsEndWithALineFeed) {
    ASSERT_EQ(world.OpenMoreBonusScreen(0), ERR_OK);
    CMoreBonus* bonus = world.m_pMoreBonus.get();
    const std::vector<u32> levels = MiniGameLevels();
    ASSERT_GE(levels.size(), 2u);
    ASSERT_EQ(bonus->m_nEntryCount, levels.size());
    for (u32 k = 0; k < bonus->m_nEntryCount; ++k) {
        SCOPED_TRACE(k);
        const auto* e = static_cast<const MoreBonusEntry*>(bonus->GetEntry(k));
        EXPECT_EQ(e->m_nLevelIndex, levels[k]) << "the list names the mini-games in level order";
        // The bonus grid has two columns: entry 3 sits at m_nRow 1, m_nLine 1.
        EXPECT_EQ(e->m_nRow, k % 2);
        EXPECT_EQ(e->m_nLine, k / 2);
        EXPECT_EQ(e->m_bEnabled, 1);
        const std::u16string caption = e->m_szCaption;
        ASSERT_FALSE(caption.empty());
        EXPECT_EQ(caption.back(), u'\n');
    }
}

namespace {

// The bonus screen's strings file, served from memory in place of the archive's.
std::u16string g_BonusStringsPath;
std::string g_BonusStrings;
// Serves the in-memory table only for the one path asked for and fails for any other name. The
// record points into g_BonusStrings, which must therefore outlive the open.
Result FindBonusStrings(const char16_t* name, StaticResource* record) {
    if (g_BonusStringsPath != name) return ERR_FAIL;
    record->m_nSize = static_cast<u32>(g_BonusStrings.size());
    record->m_pData = reinterpret_cast<const u8*>(g_BonusStrings.data());
    return ERR_OK;
}

}  // namespace

TEST_F(MoreScreensTest, AnOverLongBonusCaptionKeepsItsLineFeedInsideItsField) {
    // For example, a text exactly this long keeps all of it, and anything longer is cut to this
    // length before the line feed is added.
    const u32 kept = MORE_CAPTION_UNITS - 2;  // the line feed and the terminator follow
    const struct {
        std::u16string text;
        std::u16string caption;
    } rows[] = {
        {std::u16string(kept, u'a'), std::u16string(kept, u'a') + u"\n"},
        {std::u16string(kept + 1, u'b'), std::u16string(kept, u'b') + u"\n"},
        {std::u16string(1000, u'c'), std::u16string(kept, u'c') + u"\n"},
        {u"d", u"d\n"},
    };
    std::vector<std::u16string> table;
    for (const auto& r : rows) table.push_back(r.text);
    WorldContext* ctx = world.m_pContext;
    const u32 mode = world.m_nResourceMode;
    world.m_nResourceMode = (mode & ~0xF000u) | 0x1000u;  // streams from the lookup above
    // Language 0's path for the bonus strings is the name the lookup answers to.
    g_BonusStringsPath = world.GetStringFilePath(0, u".morebonus");
    g_BonusStrings = toolboxtest::Table(table);
    ctx->m_pfnStaticLookup = &FindBonusStrings;
    const Result opened = world.OpenMoreBonusScreen(0);
    // The lookup and the resource mode are restored before the ASSERT so a failed open cannot
    // leave them installed.
    ctx->m_pfnStaticLookup = nullptr;
    world.m_nResourceMode = mode;
    ASSERT_EQ(opened, ERR_OK);
    CMoreBonus* bonus = world.m_pMoreBonus.get();
    ASSERT_GE(bonus->m_nEntryCount, 2u);
    // Only as many entries as there are rows are checked; the screen may list more mini-games than
    // the table has texts.
    for (u32 k = 0; k < std::min<u32>(bonus->m_nEntryCount, std::size(rows)); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(std::u16string(bonus->GetEntry(k)->m_szCaption), rows[k].caption);
    }
}

TEST_F(MoreScreensTest, ABonusLevelPlaysInBonusModeAndItsEndReturnsToTheGrid) {
    GameData* data = world.GetGameData();
    // The screen is opened the way the game opens it, and the frames below run until its state is
    // reached.
    world.OpenMoreBonus();
    Run(GameState::GAME_STATE_MORE_BONUS, 20);
    ASSERT_NE(world.m_pMoreBonus, nullptr);
    const u32 level = static_cast<const MoreBonusEntry*>(world.m_pMoreBonus->GetEntry(0))->m_nLevelIndex;

    ClickEntry(world.m_pMoreBonus.get(), 0);
    // The click alone sets the bonus play mode and requests the entry's level; loading it takes
    // the frames run next.
    EXPECT_EQ(data->m_nPlayMode, PLAY_MODE_BONUS);
    EXPECT_EQ(world.m_nRequestedLevel, static_cast<i32>(level));
    Run(GameState::GAME_STATE_PLAYING, 300);
    ASSERT_EQ(world.m_nCurrentLevel, static_cast<i32>(level));

    auto* game = dynamic_cast<ScreenLayeredLevelMiniGame*>(world.GetCurrentLevel());
    ASSERT_NE(game, nullptr);
    // Leaving the mini-game with a win is what sends the world back to the bonus grid.
    EXPECT_TRUE(game->LeaveWonRecord(-1, -1));
    Run(GameState::GAME_STATE_MORE_BONUS, 20);
    EXPECT_EQ(world.m_nGameState, GameState::GAME_STATE_MORE_BONUS);
    ASSERT_NE(world.m_pMoreBonus, nullptr);

    world.CloseMoreBonusScreen();
    EXPECT_EQ(world.m_pMoreBonus, nullptr);
    // Closing the screen also unloads the bonus level and clears the current level.
    EXPECT_EQ(world.m_nCurrentLevel, -1);
    EXPECT_EQ(world.m_ppLevels[level]->m_bModelLoaded, 0) << "the level's model goes with the screen";
}

TEST_F(MoreScreensTest, ABonusLevelWhoseBlankProfileCannotBeReadLeavesNothingToSave) {
    GameData* data = world.GetGameData();
    // The raw folder prefix points at a folder that does not exist, so the blank profile a bonus
    // level needs cannot be read.
    StringCopy(data->m_szRawFolderPrefix, u"_raw.missing/");
    data->m_nPlayMode = PLAY_MODE_NONE;
    EXPECT_EQ(world.StartBonusLevel(MiniGameLevels().front()), ERR_FAIL);
    // A failed start changes nothing: the play mode is unchanged and no level is requested.
    EXPECT_EQ(data->m_nPlayMode, PLAY_MODE_NONE);
    EXPECT_EQ(world.m_nRequestedLevel, -1);
}

}  // namespace
