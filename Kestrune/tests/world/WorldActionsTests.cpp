#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DemoWorldKit.h"
#include "Kestrune/game/GameData.h"
#include "MenusClicksKit.h"
#include "TestSupport.h"
#include "ToolBoxTestKit.h"
#include "Vask3D_ToolBox/StringsRaw.h"
#include "VaskUtils/Packer.h"
#include "platform/Shell.h"

using namespace menustest;
using namespace toolboxtest;

namespace {

// Shared by every test through RecordLaunch. Each entry reads "program | argument". LauncherSwap
// empties it.
std::vector<std::string> g_Launched;

// Reports success so the world treats the address as opened.
bool RecordLaunch(const std::string& program, const std::string& argument) {
    g_Launched.push_back(program + " | " + argument);
    return true;
}

// The recording launcher in place of the browser for one test.
class LauncherSwap {
public:
    // Keeps the launcher that was installed so the destructor can put it back. It also clears the
    // log so each test sees only its own launches.
    LauncherSwap() : m_Previous(SetShellLauncher(&RecordLaunch)) { g_Launched.clear(); }
    ~LauncherSwap() { SetShellLauncher(m_Previous); }

private:
    ShellLauncherFn m_Previous;
};

// A world that has menus which note the dialogs they open.
struct MenuWorld {
    MenuWorld() {
        // The raw pointer is taken before ownership moves into the world, so it stays valid only
        // as long as world lives.
        auto owned = std::make_unique<CRecordingMenus>(world.m_pContext);
        menus = owned.get();
        world.m_pMenuDialog = std::move(owned);
        // Every test starts from the main menu unless it sets another state.
        world.m_nGameState = GameState::GAME_STATE_MAIN_MENU;
    }
    CKestruneWorld world;
    CRecordingMenus* menus = nullptr;
    std::u16string Pending() const { return world.GetGameData()->m_szPendingUrl; }
};

// From the credits, an address is only stored and the quit question opened. Passing nullptr
// afterwards launches the waiting address and clears it, and a second nullptr finds nothing
// waiting.
TEST(WorldActions, AnAddressWaitsInTheQuitQuestionAndOpensOnlyOnceAgreedTo) {
    LauncherSwap launcher;
    MenuWorld w;
    w.world.m_nGameState = GameState::GAME_STATE_CREDITS;
    w.world.RequestOpenUrl(u"https://example.invalid/news");
    EXPECT_EQ(w.Pending(), u"https://example.invalid/news");
    EXPECT_EQ(w.menus->opened, (std::vector<i32>{DLG_QUIT_TO_WEB}));
    EXPECT_EQ(w.world.m_nPendingGameState, GameState::GAME_STATE_MAIN_MENU) << "back to the menu, after the fade";
    EXPECT_TRUE(g_Launched.empty()) << "nothing opens before the player agrees";

    // nullptr opens no further dialog, as the final count of one opened dialog shows.
    w.world.RequestOpenUrl(nullptr);
    EXPECT_EQ(g_Launched, (std::vector<std::string>{"xdg-open | https://example.invalid/news"}))
        << "the address is the opener's one argument";
    EXPECT_EQ(w.Pending(), u"");
    w.world.RequestOpenUrl(nullptr);
    EXPECT_EQ(g_Launched.size(), 1u) << "opened once";
    EXPECT_EQ(w.menus->opened.size(), 1u);
}

TEST(WorldActions, AnEmptyAddressOnlyForgetsTheWaitingOne) {
    LauncherSwap launcher;
    MenuWorld w;
    w.world.RequestOpenUrl(u"https://example.invalid/");
    w.menus->opened.clear();
    // Reset so the check below can tell whether the empty address touched the pending state.
    w.world.m_nPendingGameState = GameState::GAME_STATE_NONE;
    w.world.RequestOpenUrl(u"");
    EXPECT_EQ(w.Pending(), u"");
    EXPECT_TRUE(w.menus->opened.empty()) << "no question";
    EXPECT_EQ(w.world.m_nPendingGameState, GameState::GAME_STATE_NONE);
    w.world.RequestOpenUrl(nullptr);
    EXPECT_TRUE(g_Launched.empty());
}

// The address is 24 + 400 units long. It is stored as its first GAME_DATA_PATH_UNITS - 1 units and
// terminated.
TEST(WorldActions, AnAddressLongerThanItsRoomIsCutAndTerminated) {
    LauncherSwap launcher;
    MenuWorld w;
    const std::u16string longUrl = u"https://example.invalid/" + std::u16string(400, u'a');
    w.world.RequestOpenUrl(longUrl.c_str());
    EXPECT_EQ(w.Pending(), longUrl.substr(0, GAME_DATA_PATH_UNITS - 1));
}

TEST(WorldActions, QuitOpensTheWaitingAddressAndEndsTheMessageLoop) {
    for (const bool waiting : {true, false}) {
        SCOPED_TRACE(waiting ? "an address waits" : "none waits");
        LauncherSwap launcher;
        MenuWorld w;
        if (waiting) w.world.RequestOpenUrl(u"http://example.invalid/shop");
        // Empties the queue first, so the drain after Quit reflects only what Quit posted.
        DrainQueue();
        w.world.Quit();
        EXPECT_TRUE(DrainQueue());
        const std::vector<std::string> opened = {"xdg-open | http://example.invalid/shop"};
        EXPECT_EQ(g_Launched, waiting ? opened : std::vector<std::string>{});
        EXPECT_EQ(w.Pending(), u"");
    }
}

// Each action runs through a member-function pointer. The dialog list is checked right after the
// call, while m_nGameState stays at the main menu and only the pending state records the move.
// Resume opens no dialog.
TEST(WorldActions, TheMovesBetweenMenusAndPlayOpenTheirDialogAfterTheFade) {
    const struct {
        const char* label;
        void (CKestruneWorld::*action)();
        std::vector<i32> opened;
        GameState pending;
    } rows[] = {
        {"close to the main menu", &CKestruneWorld::CloseToMainMenu, {DLG_MAIN}, GameState::GAME_STATE_FADE_TO_MENU},
        {"in-game menu", &CKestruneWorld::OpenInGameMenu, {DLG_PAUSE}, GameState::GAME_STATE_INGAME_MENU},
        {"resume", &CKestruneWorld::ResumePlaying, {}, GameState::GAME_STATE_PLAYING},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        MenuWorld w;
        (w.world.*r.action)();
        EXPECT_EQ(w.menus->opened, r.opened);
        EXPECT_EQ(w.world.m_nPendingGameState, r.pending);
        EXPECT_EQ(w.world.m_nGameState, GameState::GAME_STATE_MAIN_MENU) << "deferred";
    }
}

TEST(WorldActions, StartingOrContinuingAGameWithoutProfilesRefusesAndChangesNothing) {
    MenuWorld w;
    GameData& data = *w.world.GetGameData();
    data.m_nCurrentProfile = 1;
    data.m_aProfiles[1].m_bActive = 1;
    data.m_nPlayMode = PLAY_MODE_NONE;
    // A byte copy of the whole GameData. The memcmp below then proves that neither refused call
    // wrote any field.
    const GameData before = data;
    EXPECT_EQ(w.world.NewGame(), ERR_FAIL);
    EXPECT_EQ(w.world.ContinueGame(), ERR_FAIL);
    EXPECT_EQ(std::memcmp(&before, &data, sizeof(GameData)), 0);
    EXPECT_TRUE(w.menus->opened.empty());
    EXPECT_EQ(w.world.m_nGameState, GameState::GAME_STATE_MAIN_MENU);
    EXPECT_EQ(w.world.m_nPendingGameState, GameState::GAME_STATE_NONE);
    // -1 means no level was requested by either call.
    EXPECT_EQ(w.world.m_nRequestedLevel, -1);
}

TEST(WorldActions, VolumesReachTheAudioManagersOnlyWithAnAudioEngine) {
    for (const bool audio : {true, false}) {
        SCOPED_TRACE(audio ? "audio" : "no audio");
        CKestruneWorld world;
        WorldParts parts(world, audio);
        world.SetMusicVolume(0.3f, true);
        world.SetSoundVolume(0.7f);
        // Without an audio engine, both managers keep 1.0f, which shows the setters did not reach
        // them.
        EXPECT_FLOAT_EQ(parts.music->m_fVolume, audio ? 0.3f : 1.0f);
        EXPECT_FLOAT_EQ(parts.sounds->m_fVolume, audio ? 0.7f : 1.0f);
    }
}

TEST(WorldActions, ALanguageChangeWaitsForTheFade) {
    MenuWorld w;
    w.world.ChangeLanguage(1);
    // Only the request and the pending state change. The strings are not reloaded until the fade
    // state is handled.
    EXPECT_EQ(w.world.m_nRequestedLanguage, 1u);
    EXPECT_EQ(w.world.m_nPendingGameState, GameState::GAME_STATE_CHANGE_LANGUAGE);
    EXPECT_EQ(w.world.m_nGameState, GameState::GAME_STATE_MAIN_MENU);
}

// String tables as the game reads them without a charset font.
std::string Strings(const char* code, const std::string& main, const std::string& commons) {
    // For example, "en" yields entries "strings/_strings.en.utf8.ucs2.raw" and
    // "strings/_strings.en.commons.utf8.ucs2.raw".
    const std::string base = std::string("strings/_strings.") + code;
    return PackEntry(base + ".utf8.ucs2.raw", main) + PackEntry(base + ".commons.utf8.ucs2.raw", commons);
}

const std::string kEnglish = Strings("en", Table({u"English", u"Kestrune title"}), Table({u"OK"}));
const std::string kFrench = Strings("fr", Table({u"Fran\u00E7ais", u"Titre de Kestrune"}), Table({u"D'accord"}));
// Each read fails: the header is cut short.
const std::string kFrenchBadCommons =
    Strings("fr", Table({u"Fran\u00E7ais", u"Titre de Kestrune"}), Table({u"D'accord"}).substr(0, 7));
const std::string kFrenchBadStrings =
    Strings("fr", Table({u"Fran\u00E7ais", u"Titre de Kestrune"}).substr(0, 14), Table({u"D'accord"}));
// Used in the second archive, so falling back to English from that archive fails as well.
const std::string kEnglishBadCommons =
    Strings("en", Table({u"English", u"Kestrune title"}), Table({u"OK"}).substr(0, 7));

// A world whose strings come from archives: English current from the first,
// then the change to French read from the second (the first when empty).
class LanguageWorld {
public:
    LanguageWorld(vasktest::TempDir& dir, const std::string& first, const std::string& second) {
        // Counts across every instance, so a folder reused for several worlds gets a new archive
        // file name each time and never overwrites one still named in an earlier world.
        static u32 s_nArchive = 0;
        auto use = [&](const std::string& archive) {
            const auto pak = dir.Write("strings" + std::to_string(++s_nArchive) + ".pak", archive);
            return world.SetParameters(nullptr, nullptr, nullptr, FromUtf8(pak.string()).c_str(), 0,
                                       &PackerFindEntry, nullptr);
        };
        // The world is put on the Win32 platform before the first archive is used and the strings
        // are loaded.
        world.m_nPlatform = PLATFORM_WIN32;
        EXPECT_EQ(use(first), ERR_OK);
        world.SetupPaths(u"Kestrune", FromUtf8(dir.Path().string() + "/").c_str(), 0, 0);
        EXPECT_EQ(world.LoadStringsManager(), ERR_OK);
        strings = world.m_pStringsManager;
        strings->m_nLanguage = 0;
        EXPECT_EQ(strings->ProbeLanguage(world.m_nFontType, u"strings/", false), ERR_OK);
        // English (language 0) is loaded from the first archive before any switch.
        EXPECT_EQ(world.LoadStringsFolder(0), ERR_OK);
        if (!second.empty()) {
            // From here on every string read, including the later French load and any English
            // reload, goes to the second archive.
            EXPECT_EQ(use(second), ERR_OK);
        }
        world.m_nGameState = GameState::GAME_STATE_MAIN_MENU;
        world.ChangeLanguage(1);
        // Moves the world into GAME_STATE_CHANGE_LANGUAGE. The French tables are not read until
        // Draw runs.
        world.CommitPendingState();
    }
    ~LanguageWorld() { world.Unload(); }
    std::vector<std::u16string> Texts() const {
        std::vector<std::u16string> texts;
        CStringsRaw* table = strings->m_pTable;
        // The table holds the main entries followed by the commons. English gives three entries:
        // two main and one commons. A null table gives an empty list.
        for (u32 i = 0; table && i < table->m_nCount; ++i) texts.push_back(table->Get(i));
        return texts;
    }

    CKestruneWorld world;
    CStringsManager* strings = nullptr;
};

TEST(WorldLanguageChange, AnotherLanguageLoadsOnceTheFadeIsDoneAndTheMenuComesBack) {
    vasktest::TempDir dir;
    LanguageWorld w(dir, kEnglish + kFrench, "");
    ASSERT_NE(w.strings, nullptr);
    EXPECT_EQ(w.world.m_nGameState, GameState::GAME_STATE_CHANGE_LANGUAGE);
    // This draw handles the change state: it loads French, then returns to the main menu, leaving
    // the change state as the previous one.
    ASSERT_EQ(w.world.Draw(), ERR_OK);
    EXPECT_EQ(w.strings->m_nLanguage, 1u);
    EXPECT_EQ(w.world.m_nRequestedLanguage, 1u);
    EXPECT_EQ(w.Texts(), (std::vector<std::u16string>{u"Fran\u00E7ais", u"Titre de Kestrune", u"D'accord"}));
    EXPECT_EQ(w.world.m_nGameState, GameState::GAME_STATE_MAIN_MENU);
    EXPECT_EQ(w.world.m_nPreviousGameState, GameState::GAME_STATE_CHANGE_LANGUAGE);
}

TEST(WorldLanguageChange, ALanguageThatFailsToLoadBecomesUnavailableAndThePreviousOneStays) {
    const struct {
        const char* label;
        std::string first, second;
    } rows[] = {
        {"damaged commons table", kEnglish + kFrenchBadCommons, ""},
        {"damaged string table", kEnglish + kFrenchBadStrings, ""},
        {"the previous language fails to load again", kEnglish + kFrench, kEnglishBadCommons + kFrenchBadCommons},
    };
    // One folder for all rows. The archive counter keeps each world's files apart.
    vasktest::TempDir dir;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        LanguageWorld w(dir, r.first, r.second);
        ASSERT_NE(w.strings, nullptr);
        ASSERT_EQ(w.strings->m_nAvailableCount, 2);
        const std::vector<std::u16string> english = w.Texts();
        ASSERT_EQ(english.size(), 3u);
        ASSERT_EQ(w.world.Draw(), ERR_OK);
        // A failed load clears the language's slot and lowers the available count from 2 to 1. The
        // current language and the requested language fall back to 0.
        EXPECT_EQ(w.strings->m_aAvailable[1], 0) << "no longer offered";
        EXPECT_EQ(w.strings->m_nAvailableCount, 1);
        EXPECT_EQ(w.strings->m_nLanguage, 0u) << "the previous language is current";
        EXPECT_EQ(w.world.m_nRequestedLanguage, 0u);
        EXPECT_EQ(w.Texts(), english) << "the tables in use stay whole";
        EXPECT_EQ(w.strings->m_nCommonsCount, 1u);
        EXPECT_EQ(w.world.m_nGameState, GameState::GAME_STATE_MAIN_MENU);
        char16_t title[64];
        // The title comes from the current main table. "Kestrune title" is English's second main
        // entry, so it shows the English tables stayed in place.
        w.world.GetWindowTitle(u"Kestrune", u"Kestrune", title, 64);
        EXPECT_EQ(std::u16string(title), u"Kestrune title");
    }
}

// The main menu's links over the demo's menus: the web-site button opens the
// quit question for its page unless a question shows; then no link takes a
// click, and the page waiting for the question's yes stays the one it was
// asked for. The web questions hold the links the same way, and their yes
// still answers.
class MainMenuLinks : public demoworld::DemoWorldTest {
protected:
    // A frame of the main menu, then one with a click on the child id of one
    // of the menus' containers (the screen buttons, the open dialog) where the
    // first frame placed it.
    void Click(C3DContainer* CMenus::*container, u32 id) {
        // The pending state is cleared so the frame lays out the main menu without running an
        // earlier move.
        world.m_nGameState = GameState::GAME_STATE_MAIN_MENU;
        world.m_nPendingGameState = GameState::GAME_STATE_NONE;
        Frame();
        // The child's position is the one the frame above laid out. An ASSERT failure here leaves
        // only this helper, not the calling test.
        C3DContainer* child = (world.m_pMenuDialog.get()->*container)->FindById(id);
        ASSERT_NE(child, nullptr);
        ClickAt(child->m_vPosition[0], child->m_vPosition[1]);
    }
};

TEST_F(MainMenuLinks, TheLinksBehindAQuestionTakeNoClickSoThatItKeepsItsPage) {
    const std::u16string site = u"https://example.invalid/site";
    const std::u16string social = u"https://example.invalid/social";
    GameData* data = world.GetGameData();
    // The flag is on by default, matching the "missing" row of the prefetch test.
    ASSERT_EQ(data->m_abFlags[GAME_DATA_PREFETCH6], 1) << "the links are on without a developer file";
    StringCopy(data->m_szMainWebSiteUrl, GAME_DATA_PATH_UNITS, site.c_str());
    const struct {
        const char* label;
        i32 dialog;
        const char16_t* asked;  // the page the question was opened for, if any
        std::u16string pending;
        i32 after;
        i32 afterWebYes = -1;  // for the web questions: where their yes leads
    } rows[] = {
        {"the main dialog: the question for the web site", DLG_MAIN, nullptr, site, DLG_QUIT_TO_WEB},
        {"the options: the question for the web site", DLG_OPTIONS, nullptr, site, DLG_QUIT_TO_WEB},
        {"the question for another page stays", DLG_QUIT_TO_WEB, social.c_str(), social, DLG_QUIT_TO_WEB},
        {"the plain quit question stays", DLG_QUIT_TO_WEB, nullptr, u"", DLG_QUIT_TO_WEB},
        {"the question whether to delete a profile stays", DLG_DELETE_PROFILE, nullptr, u"", DLG_DELETE_PROFILE},
        {"the question whether to register stays, its yes asks for the login", DLG_WEB_PROPOSE_REGISTER, nullptr,
         u"", DLG_WEB_PROPOSE_REGISTER, DLG_WEB_LOGIN},
        // the demo world has no network engine: the sending its yes starts stops at once at the web error
        {"the question whether to send the scores stays, its yes starts sending them", DLG_WEB_PROPOSE_SEND, nullptr,
         u"", DLG_WEB_PROPOSE_SEND, DLG_WEB_ERROR},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        // Clears the address left by the previous row, so each row's expected address comes only
        // from its own question or click.
        data->m_szPendingUrl[0] = 0;
        world.m_pMenuDialog->OpenDialog(r.dialog, 0);
        if (r.asked) world.RequestOpenUrl(r.asked);
        // then the social buttons: behind the row's question, or the one the web site opened, they take no click
        for (const u32 link : {SCREEN_BUTTON_WEB_SITE, SCREEN_BUTTON_FACEBOOK, SCREEN_BUTTON_TWITTER}) {
            Click(&CMenus::m_pScreenButtons, link);
        }
        EXPECT_EQ(std::u16string(data->m_szPendingUrl), r.pending);
        EXPECT_EQ(world.m_pMenuDialog->m_nDialog, r.after);
        if (r.afterWebYes < 0) continue;
        // Only the web questions get this click, and their yes moves on to afterWebYes even though
        // the links behind them took no click.
        Click(&CMenus::m_pDialogContainer, MENU_ELEMENT_WEB_YES);
        EXPECT_EQ(world.m_pMenuDialog->m_nDialog, r.afterWebYes);
    }
}

}  // namespace
