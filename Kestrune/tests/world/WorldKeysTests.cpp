// The developer keys on the demo world, headless, and the developer overlay's lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "DemoWorldKit.h"
#include "Kestrune/interface/Menus.h"
#include "Kestrune/overlay/Toolbar.h"
#include "Kestrune/world/KeyState.h"
#include "LevelTestKit.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/Format.h"
#include "ZubTestKit.h"
#include "platform/Window.h"

namespace {

using demoworld::kHall;

// The Ctrl key as the test holds it.
SHORT g_Ctrl = 0;
// Stands in for the key-state reader the world consults. Only VK_CONTROL reports g_Ctrl, so every
// other key reads as up, whatever the test presses.
SHORT HeldKeys(int key) { return key == VK_CONTROL ? g_Ctrl : 0; }

// The world with the actions the keys call noted; the flow's own actions
// still run after being noted.
class KeysWorld : public CKestruneWorld {
public:
    // Notes the play time the current profile holds at the moment of the call, so a test can see
    // what a key wrote into the profile before it ended the game. With no current profile the
    // noted time is PlayTimeNone(). The base FinishGame is not called, so the game does not end
    // here.
    void FinishGame(bool skipSave) override {
        const ProfileRecord* profile = GetCurrentProfile();
        finishTime = profile ? profile->m_tPlayTime : PlayTimeNone();
        calls.push_back(skipSave ? "FinishGame(1)" : "FinishGame(0)");
    }
    // SkipPuzzle, SetOrientation, ShowHelp, OpenInGameMenu and ChangeLanguage only note themselves
    // and leave the world as it is. The argument goes into the noted text, e.g.
    // "SetOrientation(4)" for the Left key.
    void SkipPuzzle() override { calls.push_back("SkipPuzzle"); }
    void SetOrientation(u32 orientation) override { calls.push_back("SetOrientation(" + std::to_string(orientation) + ")"); }
    Result ShowHelp(u32 argument) override {
        calls.push_back("ShowHelp(" + std::to_string(argument) + ")");
        return ERR_OK;
    }
    void OpenInGameMenu() override { calls.push_back("OpenInGameMenu"); }
    void ChangeLanguage(u32 language) override { calls.push_back("ChangeLanguage(" + std::to_string(language) + ")"); }
    // Noted and then forwarded to the base, so the state change Escape relies on still happens and
    // m_nGameState can be checked afterwards.
    Result ReturnToMainMenu() override {
        calls.push_back("ReturnToMainMenu");
        return CKestruneWorld::ReturnToMainMenu();
    }
    // Forwarded as well. The F9 and F11 restarts rely on the base request leaving the state at
    // none with the requested level set, which Run then plays out.
    Result RequestLevel(i32 index) override {
        calls.push_back("RequestLevel(" + std::to_string(index) + ")");
        return CKestruneWorld::RequestLevel(index);
    }

    // Each noted call in order, as text. The whole vector is compared, so one extra or missing
    // call fails a row.
    std::vector<std::string> calls;
    PlayTime finishTime = PlayTimeNone();
};

class DeveloperKeysTest : public demoworld::DemoWorldOf<KeysWorld> {
protected:
    // Installs HeldKeys as the key-state source and turns on the developer flag before any key is
    // pressed. The WithoutTheDeveloperFlag test clears that flag to show every key is then
    // ignored.
    void SetUp() override {
        demoworld::DemoWorldOf<KeysWorld>::SetUp();
        SetGameKeyStateSource(&HeldKeys);
        data = world.GetGameData();
        data->m_abFlags[GAME_DATA_DEVELOPER] = 1;
    }
    // Removes the source and clears g_Ctrl before the base teardown, since both are process-wide
    // and would otherwise carry into the next test.
    void TearDown() override {
        SetGameKeyStateSource(nullptr);
        g_Ctrl = 0;
        demoworld::DemoWorldOf<KeysWorld>::TearDown();
    }

    // A WM_KEYDOWN as the shell hands it over, Ctrl held or not.
    void Press(int key, bool ctrl = false) {
        // 0x8000 is the high bit of a SHORT, the bit GetKeyState sets for a held key.
        g_Ctrl = ctrl ? SHORT(0x8000) : 0;
        WorldMessage message = {};
        message.m_nMessage = WM_KEYDOWN;
        message.m_wParam = static_cast<uintptr_t>(key);
        // Every key, whether acted on or ignored, must be handled without error.
        EXPECT_EQ(world.OnMessage(message), ERR_OK);
        // Ctrl is released straight after the message, so any later read sees it up.
        g_Ctrl = 0;
    }
    // Story play in the hall, entered as a new game's first level.
    void PlayHall() {
        // Story mode, since bonus play ignores F9 and F11.
        data->m_nPlayMode = PLAY_MODE_STORY;
        LevelRecord* record = Level(kHall)->CurrentRecord();
        ASSERT_NE(record, nullptr);
        // Clears the record's waiting entry before the level is entered.
        record->m_data.m_waiting = RecordEntry{};
        // RequestLevel goes through KeysWorld, so it is noted. Run then steps the world until it
        // reaches play.
        ASSERT_EQ(world.RequestLevel(kHall), ERR_OK);
        Run(GameState::GAME_STATE_PLAYING);
        ASSERT_EQ(world.m_nGameState, GameState::GAME_STATE_PLAYING);
        // A developer's level entry saves nothing: the profile to go back to.
        ASSERT_EQ(world.SaveProfile(0), ERR_OK);
        // Drops the RequestLevel noted above, so each test starts from an empty call list.
        world.calls.clear();
    }
    std::u16string ProfilePath() {
        char16_t name[64];
        // Builds the slot-0 file name from PROFILE_FILE_PATTERN with "full", the same name the
        // world saves slot 0 under. The F9 and F11 tests read and overwrite that file directly.
        FormatString(name, PROFILE_FILE_PATTERN, u"full", 0);
        std::u16string path;
        EXPECT_EQ(world.GetSavePath(name, false, &path, world.m_szAppName, world.m_szSaveSubFolder), ERR_OK);
        return path;
    }
    std::string ReadProfile() {
        // A missing file yields an empty string, which the F9 test rules out before it compares.
        std::ifstream in(ToUtf8(ProfilePath()), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void WriteProfile(const std::string& bytes) {
        // Truncates, so a shorter text fully replaces the longer saved file.
        std::ofstream out(ToUtf8(ProfilePath()), std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    GameData* data = nullptr;
};

using Change = std::function<void(KeysWorld&)>;

// The current find-the-objects level's toolbar switch and swing.
ScreenLayeredLevelZub* CurrentZub(KeysWorld& w) { return dynamic_cast<ScreenLayeredLevelZub*>(w.GetCurrentLevel()); }
// Sets the two fields the P key reads, on the level CurrentZub returns.
void SetSwing(KeysWorld& w, u8 toolbarSwitch, f32 swing) {
    CurrentZub(w)->m_bToolbarSwitch = toolbarSwitch;
    CurrentZub(w)->m_fSwing = swing;
}
f32 Swing(KeysWorld& w) { return CurrentZub(w)->m_fSwing; }

// Each row sets up one case, presses one key, then checks the noted calls and any state the key
// changes. The world must still be in play after every key.
TEST_F(DeveloperKeysTest, EachKeyDoesItsActionInPlay) {
    const struct {
        const char* label;
        int key;
        bool ctrl;
        Change before;
        std::vector<std::string> calls;
        Change check;
    } rows[] = {
        {"Page Up: the toolbar's mode 1", VK_PRIOR, false, [](KeysWorld& w) { w.m_pToolbar->SetMode(0); }, {},
         [](KeysWorld& w) { EXPECT_EQ(w.m_pToolbar->m_nMode, 1u); }},
        {"Page Down: the toolbar's mode 0", VK_NEXT, false, [](KeysWorld& w) { w.m_pToolbar->SetMode(1); }, {},
         [](KeysWorld& w) { EXPECT_EQ(w.m_pToolbar->m_nMode, 0u); }},
        {"Left", VK_LEFT, false, nullptr, {"SetOrientation(4)"}, nullptr},
        {"Up", VK_UP, false, nullptr, {"SetOrientation(1)"}, nullptr},
        {"Right", VK_RIGHT, false, nullptr, {"SetOrientation(3)"}, nullptr},
        {"Down", VK_DOWN, false, nullptr, {"SetOrientation(2)"}, nullptr},
        {"P with the switch and no swing: the swing again", 'P', false, [](KeysWorld& w) { SetSwing(w, 1, 0.0f); },
         {}, [](KeysWorld& w) { EXPECT_EQ(Swing(w), 1.0f); }},
        {"P while the swing runs", 'P', false, [](KeysWorld& w) { SetSwing(w, 1, 0.5f); }, {},
         [](KeysWorld& w) { EXPECT_EQ(Swing(w), 0.5f); }},
        {"P without the switch", 'P', false, [](KeysWorld& w) { SetSwing(w, 0, 0.0f); }, {},
         [](KeysWorld& w) { EXPECT_EQ(Swing(w), 0.0f); }},
        {"Ctrl+Numpad 0: the requested language again", VK_NUMPAD0, true,
         [](KeysWorld& w) { w.m_nRequestedLanguage = 2; }, {"ChangeLanguage(2)"}, nullptr},
        {"Ctrl+Numpad 0 with no language requested", VK_NUMPAD0, true,
         [](KeysWorld& w) { w.m_nRequestedLanguage = LANGUAGE_NONE; }, {}, nullptr},
        {"Numpad 0 without Ctrl", VK_NUMPAD0, false, [](KeysWorld& w) { w.m_nRequestedLanguage = 2; }, {}, nullptr},
        {"Ctrl+Numpad 1: language 0, available", VK_NUMPAD1, true,
         [](KeysWorld& w) { w.m_pStringsManager->m_aAvailable[0] = 1; }, {"ChangeLanguage(0)"}, nullptr},
        {"Ctrl+Numpad 9: language 8, available", VK_NUMPAD9, true,
         [](KeysWorld& w) { w.m_pStringsManager->m_aAvailable[8] = 1; }, {"ChangeLanguage(8)"}, nullptr},
        {"Ctrl+Numpad 4: language 3, not available", VK_NUMPAD4, true,
         [](KeysWorld& w) { w.m_pStringsManager->m_aAvailable[3] = 0; }, {}, nullptr},
        {"Numpad 1 without Ctrl", VK_NUMPAD1, false, [](KeysWorld& w) { w.m_pStringsManager->m_aAvailable[0] = 1; },
         {}, nullptr},
        {"Numpad *: normal speed", VK_MULTIPLY, false, [](KeysWorld& w) { w.m_fSpeedFactor = 0.0f; }, {},
         [](KeysWorld& w) { EXPECT_EQ(w.m_fSpeedFactor, 1.0f); }},
        {"Numpad +", VK_ADD, false, [](KeysWorld& w) { w.m_fSpeedFactor = 1.0f; }, {},
         [](KeysWorld& w) { EXPECT_FLOAT_EQ(w.m_fSpeedFactor, 1.2f); }},
        {"Numpad -", VK_SUBTRACT, false, [](KeysWorld& w) { w.m_fSpeedFactor = 1.0f; }, {},
         [](KeysWorld& w) { EXPECT_FLOAT_EQ(w.m_fSpeedFactor, 0.8f); }},
        {"Numpad /: the game stands still", VK_DIVIDE, false, [](KeysWorld& w) { w.m_fSpeedFactor = 1.4f; }, {},
         [](KeysWorld& w) { EXPECT_EQ(w.m_fSpeedFactor, 0.0f); }},
        {"F1: wireframe on", VK_F1, false, [](KeysWorld& w) { w.m_pContext->m_bWireframe = 0; }, {},
         [](KeysWorld& w) { EXPECT_EQ(w.m_pContext->m_bWireframe, 1); }},
        {"F1: wireframe off", VK_F1, false, [](KeysWorld& w) { w.m_pContext->m_bWireframe = 1; }, {},
         [](KeysWorld& w) { EXPECT_EQ(w.m_pContext->m_bWireframe, 0); }},
        {"F2: the level shortcut", VK_F2, false, nullptr, {},
         [](KeysWorld& w) { EXPECT_EQ(w.GetGameData()->m_abFlags[GAME_DATA_LEVEL_SHORTCUT], 1); }},
        {"F3: the level list", VK_F3, false, nullptr, {},
         [](KeysWorld& w) { EXPECT_EQ(w.GetGameData()->m_abFlags[GAME_DATA_LEVEL_LIST], 1); }},
        {"F4: the skip", VK_F4, false, nullptr, {"SkipPuzzle"}, nullptr},
        {"Ctrl+F4: the same skip", VK_F4, true, nullptr, {"SkipPuzzle"}, nullptr},
        {"F5: the help", VK_F5, false, nullptr, {"ShowHelp(9)"}, nullptr},
        {"F6: the overlay off", VK_F6, false, [](KeysWorld& w) { w.GetGameData()->m_abFlags[GAME_DATA_DEBUG_OVERLAY] = 1; },
         {}, [](KeysWorld& w) { EXPECT_EQ(w.GetGameData()->m_abFlags[GAME_DATA_DEBUG_OVERLAY], 0); }},
        {"F7: the in-game menu", VK_F7, false, nullptr, {"OpenInGameMenu"}, nullptr},
        {"F8 without audio", VK_F8, false, nullptr, {}, nullptr},
        {"F10 is no developer key", VK_F10, false, nullptr, {}, nullptr},
        {"A is no developer key", 'A', false, nullptr, {}, nullptr},
        {"the quote key in a bonus level", VK_OEM_7, false,
         [](KeysWorld& w) { w.GetGameData()->m_nPlayMode = PLAY_MODE_BONUS; }, {}, nullptr},
    };
    // Every row starts from the same world: in play in the hall, story mode, nothing pending and
    // the F2 and F3 flags cleared, so a row does not depend on the rows before it. Other state,
    // such as the speed factor or wireframe, is set by the rows that check it.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        world.m_nGameState = GameState::GAME_STATE_PLAYING;
        world.m_nPendingGameState = GameState::GAME_STATE_NONE;
        world.m_nCurrentLevel = kHall;
        data->m_nPlayMode = PLAY_MODE_STORY;
        data->m_abFlags[GAME_DATA_LEVEL_SHORTCUT] = 0;
        data->m_abFlags[GAME_DATA_LEVEL_LIST] = 0;
        world.calls.clear();
        if (r.before) r.before(world);
        Press(r.key, r.ctrl);
        // An empty calls list means the key must note nothing. For example, Page Up only changes
        // the toolbar mode, and Ctrl+Numpad 4 with language 3 unavailable asks for no language.
        EXPECT_EQ(world.calls, r.calls);
        if (r.check) r.check(world);
        // No key in this table may leave play; Escape is covered in its own test.
        EXPECT_EQ(world.m_nGameState, GameState::GAME_STATE_PLAYING);
    }
}

// With the developer flag off, none of these keys, Escape included, may note a call or change the
// state, the speed, the wireframe or the flags the developer keys set.
TEST_F(DeveloperKeysTest, WithoutTheDeveloperFlagNoKeyActs) {
    data->m_abFlags[GAME_DATA_DEVELOPER] = 0;
    world.m_nGameState = GameState::GAME_STATE_PLAYING;
    world.m_nCurrentLevel = kHall;
    data->m_nPlayMode = PLAY_MODE_STORY;
    for (const int key : {VK_ESCAPE, VK_F1, VK_F3, VK_F4, VK_F6, VK_F9, VK_F11, VK_OEM_7, VK_DIVIDE, VK_LEFT}) {
        // Only F9 is pressed with Ctrl, so both the plain and the Ctrl form of the restart keys
        // are covered.
        Press(key, key == VK_F9);
    }
    EXPECT_TRUE(world.calls.empty());
    EXPECT_EQ(world.m_nGameState, GameState::GAME_STATE_PLAYING);
    // Still 1.0, where Numpad / would have set 0.
    EXPECT_EQ(world.m_fSpeedFactor, 1.0f);
    EXPECT_EQ(world.m_pContext->m_bWireframe, 0);
    EXPECT_EQ(data->m_abFlags[GAME_DATA_LEVEL_LIST], 0);
    EXPECT_EQ(data->m_abFlags[GAME_DATA_DEBUG_OVERLAY], 0);
}

// What Escape does depends on the state. The logo and play-side states are table rows; the main
// menu is checked after the table.
TEST_F(DeveloperKeysTest, EscapeActsByState) {
    using S = GameState;
    const struct {
        const char* label;
        S state;
        bool ctrl;
        S current, pending;
        std::vector<std::string> calls;
    } rows[] = {
        {"logo 1 to logo 2", S::GAME_STATE_LOGO_1, false, S::GAME_STATE_LOGO_1, S::GAME_STATE_LOGO_2, {}},
        {"logo 2 to logo 3", S::GAME_STATE_LOGO_2, false, S::GAME_STATE_LOGO_2, S::GAME_STATE_LOGO_3, {}},
        {"logo 3 to logo 4", S::GAME_STATE_LOGO_3, false, S::GAME_STATE_LOGO_3, S::GAME_STATE_LOGO_4, {}},
        {"logo 4 to the menu's fade", S::GAME_STATE_LOGO_4, false, S::GAME_STATE_LOGO_4, S::GAME_STATE_FADE_TO_MENU, {}},
        {"the objective popup", S::GAME_STATE_POPUP_OBJECTIVE, false, S::GAME_STATE_POPUP_OBJECTIVE, S::GAME_STATE_NONE, {}},
        {"the in-game popup", S::GAME_STATE_POPUP_INGAME, false, S::GAME_STATE_POPUP_INGAME, S::GAME_STATE_NONE, {}},
        {"play: the menu at once", S::GAME_STATE_PLAYING, false, S::GAME_STATE_FADE_TO_MENU, S::GAME_STATE_NONE,
         {"ReturnToMainMenu"}},
        {"play with Ctrl: the menu, not state none", S::GAME_STATE_PLAYING, true, S::GAME_STATE_FADE_TO_MENU,
         S::GAME_STATE_NONE, {"ReturnToMainMenu"}},
        {"the help", S::GAME_STATE_HELP, false, S::GAME_STATE_FADE_TO_MENU, S::GAME_STATE_NONE, {"ReturnToMainMenu"}},
        {"the in-game menu", S::GAME_STATE_INGAME_MENU, false, S::GAME_STATE_FADE_TO_MENU, S::GAME_STATE_NONE,
         {"ReturnToMainMenu"}},
        {"the credits", S::GAME_STATE_CREDITS, false, S::GAME_STATE_FADE_TO_MENU, S::GAME_STATE_NONE,
         {"ReturnToMainMenu"}},
    };
    // Each row starts with nothing pending and an empty call list, then checks both the current
    // and the pending state. The logos only queue the next state, the popups change neither, and
    // play, help, the in-game menu and the credits go through ReturnToMainMenu.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        world.m_nGameState = r.state;
        world.m_nPendingGameState = S::GAME_STATE_NONE;
        world.calls.clear();
        Press(VK_ESCAPE, r.ctrl);
        // In play, holding Ctrl makes no difference: the state is FADE_TO_MENU at once and nothing
        // is pending.
        EXPECT_EQ(world.m_nGameState, r.current);
        EXPECT_EQ(world.m_nPendingGameState, r.pending);
        EXPECT_EQ(world.calls, r.calls);
        // Changed at once: no frame is drawn over a capture of the old state.
        if (r.current != r.state) {
            // The previous state must be the one the row started in, e.g. GAME_STATE_CREDITS
            // before FADE_TO_MENU.
            EXPECT_EQ(world.m_nPreviousGameState, r.state);
        }
    }

    // In the main menu: the dialog's close.
    world.m_nGameState = S::GAME_STATE_MAIN_MENU;
    world.m_nPendingGameState = S::GAME_STATE_NONE;
    // The profile-name dialog opened here must give way to DLG_PROFILES while the state stays
    // MAIN_MENU and nothing is noted.
    world.m_pMenuDialog->OpenDialog(DLG_PROFILE_NAME, 0);
    world.calls.clear();
    Press(VK_ESCAPE);
    EXPECT_EQ(world.m_pMenuDialog->m_nDialog, DLG_PROFILES);
    EXPECT_EQ(world.m_nGameState, S::GAME_STATE_MAIN_MENU);
    EXPECT_TRUE(world.calls.empty());
}

// The quote key sets the current profile's play time and then calls FinishGame(0). The override
// notes the time as it stands at that call.
TEST_F(DeveloperKeysTest, TheQuoteKeySetsThePlayTimeAndEndsTheGame) {
    world.m_nGameState = GameState::GAME_STATE_PLAYING;
    data->m_nPlayMode = PLAY_MODE_STORY;
    // A starting time of 1 minute and 5 frames, so the checked values can only come from the key.
    data->m_aProfiles[0].m_tPlayTime = PlayTime{5.0f, 1, 0};
    Press(VK_OEM_7);
    EXPECT_EQ(world.calls, (std::vector<std::string>{"FinishGame(0)"}));
    // Whatever the profile held, the key leaves 12 hours, 34 minutes and 1680 frames.
    EXPECT_EQ(world.finishTime.m_nHours, 12);
    EXPECT_EQ(world.finishTime.m_nMinutes, 34);
    EXPECT_EQ(world.finishTime.m_fFrames, 1680.0f);
}

// F9 alone saves before reloading; Ctrl+F9 and F11 reload the saved file as it is. Each then
// requests the current level again, and the hall is re-entered at the record it was on.
TEST_F(DeveloperKeysTest, F9AndF11RestartTheLevelFromTheSavedProfile) {
    PlayHall();
    // The hall's record after entry, which every restart must come back to.
    const i32 record = static_cast<i32>(Level(kHall)->m_nCurrentRecord);
    const struct {
        const char* label;
        int key;
        bool ctrl;
    } rows[] = {{"F9 saves first", VK_F9, false}, {"Ctrl+F9 does not", VK_F9, true}, {"F11 does not", VK_F11, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        const std::string before = ReadProfile();
        ASSERT_FALSE(before.empty());
        // A change made since the last save reaches the file only through F9's save.
        world.m_nMisclickCount = 7;
        world.calls.clear();
        Press(r.key, r.ctrl);
        EXPECT_EQ(world.calls, (std::vector<std::string>{"RequestLevel(0)"}));
        EXPECT_EQ(world.m_nGameState, GameState::GAME_STATE_NONE) << "the level request follows";
        EXPECT_EQ(world.m_nRequestedLevel, static_cast<i32>(kHall));
        // The misclick count is the one the file held after the reload. That is 7 when F9 saved it
        // first, and otherwise 1, the count saved at the end of the previous row.
        EXPECT_EQ(world.m_nMisclickCount, r.key == VK_F9 && !r.ctrl ? 7 : 1) << "as the file had it";
        // The file changes only when F9 saves first.
        EXPECT_EQ(ReadProfile() != before, r.key == VK_F9 && !r.ctrl);
        // Run plays out the pending request, so the level is re-entered before the record is
        // checked.
        Run(GameState::GAME_STATE_PLAYING);
        EXPECT_EQ(world.m_nGameState, GameState::GAME_STATE_PLAYING);
        EXPECT_EQ(world.m_nCurrentLevel, static_cast<i32>(kHall));
        EXPECT_EQ(static_cast<i32>(Level(kHall)->m_nCurrentRecord), record);
        // Restores count 1 and saves, so the next row starts from a file that holds 1.
        world.m_nMisclickCount = 1;
        world.SaveProfile(0);
    }
}

// Ctrl+F9 and F11 with a slot file that is missing, damaged in its header, or cut eight bytes
// short: no level is requested and play goes on. Plain F9 is left out because it saves before it
// reads.
TEST_F(DeveloperKeysTest, F9AndF11WithAProfileThatDoesNotLoadChangeNothing) {
    PlayHall();
    const std::string good = ReadProfile();
    // More than 64 bytes, so cutting eight bytes still leaves a file whose record reads while its
    // game state does not.
    ASSERT_GT(good.size(), 64u);
    const struct {
        const char* label;
        std::string file;
        bool halfLoaded;  // the record read, the game state not
    } files[] = {
        {"no file", "", false},
        {"a damaged header", std::string(16, '\x7F'), false},
        {"cut in its game state", good.substr(0, good.size() - 8), true},
    };
    const struct {
        const char* label;
        int key;
        bool ctrl;
    } keys[] = {{"Ctrl+F9", VK_F9, true}, {"F11", VK_F11, false}};
    for (const auto& f : files) {
        for (const auto& k : keys) {
            SCOPED_TRACE(std::string(f.label) + ", " + k.label);
            data->m_nPlayMode = PLAY_MODE_STORY;
            world.m_nGameState = GameState::GAME_STATE_PLAYING;
            world.m_nPendingGameState = GameState::GAME_STATE_NONE;
            // -1 marks no request, so any request the key made would show.
            world.m_nRequestedLevel = -1;
            // An empty file text stands for no file at all, so the slot file is removed rather
            // than written empty.
            if (f.file.empty()) {
                std::remove(ToUtf8(ProfilePath()).c_str());
            } else {
                WriteProfile(f.file);
            }
            world.calls.clear();
            Press(k.key, k.ctrl);
            EXPECT_TRUE(world.calls.empty()) << "no level request";
            EXPECT_EQ(world.m_nGameState, GameState::GAME_STATE_PLAYING);
            EXPECT_EQ(world.m_nPendingGameState, GameState::GAME_STATE_NONE);
            EXPECT_EQ(world.m_nRequestedLevel, -1);
            // Only the cut file changes the play mode, to PLAY_MODE_NONE. The other two files are
            // refused before the world is touched.
            EXPECT_EQ(data->m_nPlayMode, f.halfLoaded ? PLAY_MODE_NONE : PLAY_MODE_STORY);
            if (f.halfLoaded) {
                // Back to the menu: a half-loaded world is not saved over the slot.
                world.ReturnToMainMenu();
                EXPECT_EQ(ReadProfile(), f.file);
            }
        }
    }
}

// In bonus play neither F9 nor F11 acts. Nothing is noted, play goes on, the unsaved misclick
// count 7 stays and the slot file keeps its bytes.
TEST_F(DeveloperKeysTest, F9InABonusLevelDoesNothing) {
    PlayHall();
    const std::string before = ReadProfile();
    data->m_nPlayMode = PLAY_MODE_BONUS;
    world.m_nMisclickCount = 7;
    Press(VK_F9);
    Press(VK_F11);
    EXPECT_TRUE(world.calls.empty());
    EXPECT_EQ(world.m_nGameState, GameState::GAME_STATE_PLAYING);
    EXPECT_EQ(world.m_nMisclickCount, 7);
    EXPECT_EQ(ReadProfile(), before);
}

// --- The overlay ---

LevelPart OneRecord() {
    // A level part with one default record, enough for the overlay to name record 0 as param 1.
    LevelPart part;
    part.m_aRecords.resize(1);
    return part;
}

// Only the texts, so a mismatch shows as strings.
std::vector<std::u16string> Texts(const std::vector<DeveloperOverlayLine>& lines) {
    std::vector<std::u16string> out;
    for (const DeveloperOverlayLine& line : lines) out.push_back(line.m_szText);
    return out;
}

// The rows apply in order and each change stays in force. The level-kind rows run with record 1
// set, and from "no record" on, each row adds one more reason for an empty overlay, so reordering
// the rows changes what they test.
TEST(DeveloperOverlayTest, TheCurrentLevelsLineByItsKindAndMode) {
    zubtest::ZubFixture f;
    ASSERT_EQ(f.BuildZub(zubtest::MakeZubLevel(2, 3)), ERR_OK);
    f.world.m_nGameState = GameState::GAME_STATE_PLAYING;
    u8* flags = f.data->m_abFlags;
    flags[GAME_DATA_DEVELOPER] = 1;
    flags[GAME_DATA_DEBUG_OVERLAY] = 1;
    // Record 1 is shown one-based, as "param 2".
    f.zub->m_nCurrentRecord = 1;
    const struct {
        const char* label;
        std::function<void()> change;
        std::vector<std::u16string> lines;
    } rows[] = {
        {"hidden objects", [&] { f.zub->m_nLevelState = ZUB_MODE_HIDDEN; }, {u"lvl 1 - param 2 - HO"}},
        {"extra objects", [&] { f.zub->m_nLevelState = ZUB_MODE_EXTRA; }, {u"lvl 1 - param 2 - XO"}},
        {"collection", [&] { f.zub->m_nLevelState = ZUB_MODE_COLLECTION; }, {u"lvl 1 - param 2 - CO"}},
        {"bonus objects", [&] { f.zub->m_nLevelState = ZUB_MODE_BONUS; }, {u"lvl 1 - param 2 - BO"}},
        {"navigation", [&] { f.zub->m_nLevelState = ZUB_MODE_NAVIGATION; }, {u"lvl 1 - param 2 - NAV"}},
        {"quiz", [&] { f.zub->m_nLevelState = ZUB_MODE_QUIZ; }, {u"lvl 1 - param 2 - QUIZ"}},
        {"no record", [&] { f.zub->m_nCurrentRecord = static_cast<u32>(-1); }, {}},
        {"no current level", [&] { f.world.m_nCurrentLevel = -1; }, {}},
        {"out of play", [&] { f.world.m_nGameState = GameState::GAME_STATE_INGAME_MENU; }, {}},
        {"overlay off", [&] { flags[GAME_DATA_DEBUG_OVERLAY] = 0; }, {}},
        {"no developer", [&] { flags[GAME_DATA_DEVELOPER] = 0; }, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        r.change();
        const std::vector<DeveloperOverlayLine> lines = f.world.GetDeveloperOverlay();
        // The text ends with the kind of the current mode, e.g. ZUB_MODE_NAVIGATION gives "NAV".
        EXPECT_EQ(Texts(lines), r.lines);
        if (!lines.empty()) {
            EXPECT_EQ(lines[0].m_fX, 0.0f);
            EXPECT_EQ(lines[0].m_fY, 0.0f);
            EXPECT_EQ(lines[0].m_fScale, 1.0f);
            // When there is a line, it sits at the origin at scale 1 with flags 0x104.
            EXPECT_EQ(lines[0].m_nFlags, 0x104u);
        }
    }
}

// For a plain level the suffix comes from m_nType. The three mini-game types shown get JIGSAW,
// MATCH3 and MEMORY, while 0xC00B and SCREEN_TYPE_LEVEL get no suffix at all.
TEST(DeveloperOverlayTest, AMiniGameShowsItsKindAndAnUnknownOneNone) {
    leveltest::LevelFixture f;
    ASSERT_EQ(f.Build({overlaytest::Object(0, 0)}, OneRecord()), ERR_OK);
    // Level 0 with record 0 reads "lvl 1 - param 1", so both numbers are shown one-based.
    f.world.m_nCurrentLevel = 0;
    f.world.m_nGameState = GameState::GAME_STATE_PLAYING;
    f.data->m_abFlags[GAME_DATA_DEVELOPER] = 1;
    f.data->m_abFlags[GAME_DATA_DEBUG_OVERLAY] = 1;
    f.level->m_nCurrentRecord = 0;
    const struct {
        u32 type;
        std::u16string line;
    } rows[] = {{0xC002, u"lvl 1 - param 1 - JIGSAW"}, {0xC005, u"lvl 1 - param 1 - MATCH3"},
                {0xC00A, u"lvl 1 - param 1 - MEMORY"}, {0xC00B, u"lvl 1 - param 1"},
                {SCREEN_TYPE_LEVEL, u"lvl 1 - param 1"}};
    for (const auto& r : rows) {
        f.level->m_nType = r.type;
        EXPECT_EQ(Texts(f.world.GetDeveloperOverlay()), (std::vector<std::u16string>{r.line})) << r.type;
    }
}

// With the level list on, every level gets a line, laid out in columns, and the current level's
// line starts with "* ".
TEST(DeveloperOverlayTest, TheLevelListFillsThreeColumns) {
    leveltest::LevelFixture f;
    f.world.m_GameTextStyle = {10.0f, 20.0f, 0xFFFFFFFFu};
    const u32 types[] = {SCREEN_TYPE_LEVEL, 0xC002, 0xC003, 0xC004, 0xC006, 0xC007, SCREEN_TYPE_LEVEL_ZUB};
    // Each Build adds a level, and f.level then names the newest. The loop makes seven levels with
    // record counts 2 to 8 and current records alternating 0 and 1, so level 0 reads "param 1/2".
    for (u32 i = 0; i < std::size(types); ++i) {
        ASSERT_EQ(f.Build({overlaytest::Object(0, 0)}, OneRecord()), ERR_OK);
        f.level->m_nType = types[i];
        f.level->m_nRecordCount = i + 2;
        f.level->m_nCurrentRecord = i % 2;
    }
    // Level index 2, the third line, is the current one and so the only line with "* ".
    f.world.m_nCurrentLevel = 2;
    f.world.m_nGameState = GameState::GAME_STATE_PLAYING;
    for (const u32 flag : {GAME_DATA_DEVELOPER, GAME_DATA_DEBUG_OVERLAY, GAME_DATA_LEVEL_LIST}) f.data->m_abFlags[flag] = 1;

    // Seven lines split three, two and two across columns at 0.08, 0.38 and 0.68 of a 1024-wide
    // screen, each column restarting at the top.
    const std::vector<DeveloperOverlayLine> lines = f.world.GetDeveloperOverlay();
    const struct {
        std::u16string text;
        f32 x, y;
    } expected[] = {
        {u"lvl 1 - param 1/2 - Zub", 0.08f, 0.0f},      {u"lvl 2 - param 2/3 - JIGSAW", 0.08f, 1.0f},
        {u"* lvl 3 - param 1/4 - SHOOT", 0.08f, 2.0f},  {u"lvl 4 - param 2/5 - SLIDING", 0.38f, 0.0f},
        {u"lvl 5 - param 1/6 - PUZZLE", 0.38f, 1.0f},   {u"lvl 6 - param 2/7 - WHEELS", 0.68f, 0.0f},
        {u"lvl 7 - param 1/8 - Zub", 0.68f, 1.0f},
    };
    ASSERT_EQ(lines.size(), std::size(expected));
    // The row step is the text style's 20 times the 0.77 list scale, 15.4, so the third line of
    // the first column sits at y 30.8.
    const f32 step = 20.0f * 0.77f;
    for (u32 i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i].m_szText, expected[i].text);
        // For example, the fourth line sits at x 1024 × 0.38 = 389.12.
        EXPECT_FLOAT_EQ(lines[i].m_fX, 1024.0f * expected[i].x);
        EXPECT_FLOAT_EQ(lines[i].m_fY, step * expected[i].y);
        EXPECT_EQ(lines[i].m_fScale, 0.77f);
        // List lines carry flags 0x100, not the 0x104 of the single current-level line.
        EXPECT_EQ(lines[i].m_nFlags, 0x100u);
    }
}

// A find-the-objects level with its toolbar switch on gets a trailing "*" after its kind. With the
// switch off, the line keeps only the leading "* " of the current level.
TEST(DeveloperOverlayTest, TheListMarksAFindTheObjectsLevelWithTheSwitch) {
    zubtest::ZubFixture f;
    ASSERT_EQ(f.BuildZub(zubtest::MakeZubLevel(2, 1)), ERR_OK);
    f.world.m_nGameState = GameState::GAME_STATE_PLAYING;
    for (const u32 flag : {GAME_DATA_DEVELOPER, GAME_DATA_DEBUG_OVERLAY, GAME_DATA_LEVEL_LIST}) f.data->m_abFlags[flag] = 1;
    f.zub->m_bToolbarSwitch = 1;
    EXPECT_EQ(Texts(f.world.GetDeveloperOverlay()), (std::vector<std::u16string>{u"* lvl 1 - param 1/1 - Zub*"}));
    f.zub->m_bToolbarSwitch = 0;
    EXPECT_EQ(Texts(f.world.GetDeveloperOverlay()), (std::vector<std::u16string>{u"* lvl 1 - param 1/1 - Zub"}));
}

}  // namespace
