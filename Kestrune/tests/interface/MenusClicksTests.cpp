/*
 * Drives the menus' click, close, validate, previous and slider handling through a recording
 * setup, and checks what each handler asks of the world. DialogUnderMouse hangs a root container
 * of square elements on the menus' dialog slot and writes the context's press and current mouse
 * positions, so OnClick sees one element under both points. Each row sets the open dialog and the
 * game data, makes one click and compares the dialogs opened, the command and the world calls
 * recorded. SliderUnderMouse does the same for a slider with eleven step quads, so DragSliders can
 * be checked for volume calls and click sounds; GetElementValue is checked against the managers'
 * values.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Kestrune/game/GameData.h"
#include "MenusClicksKit.h"
#include "ToolBoxTestKit.h"
#include "Vask3D/3DContainer.h"

using namespace menustest;

namespace {

using Calls = std::vector<std::string>;
using Opened = std::vector<i32>;

// A dialog of elements under the menus, each a square of side 20 around its
// own point; the mouse went down at one point and is now at another.
class DialogUnderMouse {
public:
    // Element i is placed at x = 100 + 100 * i, y = 100, which is the formula Mouse uses to aim at
    // an index. The unique_ptrs own the elements and the root only lists raw pointers to them.
    DialogUnderMouse(CMenus& menus, const std::vector<u32>& ids) : m_Menus(menus), m_Root(menus.m_pContext, 0) {
        f32 x = 100.0f;
        for (u32 id : ids) {
            auto element = std::make_unique<C3DContainer>(menus.m_pContext, 0);
            element->m_nId = id;
            element->m_vPosition[0] = x;
            element->m_vPosition[1] = 100.0f;
            const f32 rect[4] = {10.0f, 10.0f, 10.0f, 10.0f};
            element->SetRect(rect);
            m_Root.AddChild(element.get(), 1);
            m_Elements.push_back(std::move(element));
            // With a spacing of 100 and a half size of 10, no two elements overlap: element 0
            // spans 90-110 and element 1 spans 190-210.
            x += 100.0f;
        }
        // The menus find the elements only through this pointer, so it must be set before OnClick
        // or DragSliders runs.
        menus.m_pDialogContainer = &m_Root;
    }
    // Unhooks the root before it is destroyed, so the menus never keep a pointer to a dead
    // container.
    ~DialogUnderMouse() { m_Menus.m_pDialogContainer = nullptr; }
    // Press on the element at index from (-1: nowhere), now over index to.
    void Mouse(i32 from, i32 to, f32 dx = 0.0f) {
        WorldContext* ctx = m_Menus.m_pContext;
        // Index -1 becomes x = 5, which lies outside every element because the first one starts at
        // 90. For example, from = 1 puts the press at (200, 100).
        ctx->m_vMousePressPos[0] = from < 0 ? 5.0f : 100.0f + 100.0f * static_cast<f32>(from);
        ctx->m_vMousePressPos[1] = 100.0f;
        // The current y of 103 and an optional dx move the point inside the same element without
        // leaving it. With dx = 4, element 0 is hit at (104, 103), which is still within its ±10
        // square.
        ctx->m_vMousePos[0] = (to < 0 ? 5.0f : 100.0f + 100.0f * static_cast<f32>(to)) + dx;
        ctx->m_vMousePos[1] = 103.0f;
    }
    C3DContainer* Element(u32 i) { return m_Elements[i].get(); }

private:
    CMenus& m_Menus;
    // Members are destroyed in reverse order of declaration, so m_Root is destroyed before this
    // vector.
    std::vector<std::unique_ptr<C3DContainer>> m_Elements;  // outlive the root that lists them
    C3DContainer m_Root;
};

// One click scenario. setup changes the game data before the click. hit is what OnClick must
// return. opened lists the dialogs asked for, in order. command is the expected m_nCommand, with
// -1 where none is set. calls are the recorded world calls. check, when not null, runs further
// assertions afterwards.
struct ClickRow {
    const char* label;
    i32 dialog;  // open when the click comes
    u32 id;      // what the element under the mouse reports
    std::function<void(GameData&)> setup;
    bool hit;
    Opened opened;
    i32 command;
    Calls calls;
    std::function<void(const GameData&, const CMenus&)> check;
};

// Marks a profile slot as used, and optionally finished, without touching its score-sent flag.
void UsedSlot(GameData& d, u32 slot, bool finished = false) {
    d.m_aProfiles[slot].m_bActive = 1;
    d.m_aProfiles[slot].m_bFinished = finished ? 1 : 0;
}

TEST(MenusClicks, EachElementOfEachDialogDoesWhatItsEntrySays) {
    const auto none = [](GameData&) {};
    // Builds a check that the click left the current profile index at expected.
    const auto slot = [](u8 expected) {
        return [expected](const GameData& d, const CMenus&) { EXPECT_EQ(d.m_nCurrentProfile, expected); };
    };
    // Element ids carry flag bits above 0xFFFF. The rows pin which combinations count as a hit: 74
    // with 0x10000 or 0x20000 still changes the language, while 74 with 0x40000 and 52 with
    // 0x10000 are not hits.
    const ClickRow rows[] = {
        {"play, no profile in use: name entry for slot 0", 0, 0, [](GameData& d) { d.m_nCurrentProfile = 2; }, true,
         {10}, -1, {}, slot(0)},
        {"play, a profile in use: the slots", 0, 0, [](GameData& d) { UsedSlot(d, 1); }, true, {6}, -1, {}, nullptr},
        {"extras with more games", 0, 2, [](GameData& d) { d.m_abFlags[GAME_DATA_MORE_GAMES_ENABLED] = 1; }, true,
         {2}, -1, {}, nullptr},
        {"extras without more games: bonus levels", 0, 2, none, true, {}, 17, {}, nullptr},
        {"web scores, registered", 0, 4, [](GameData& d) { d.m_bWebRegistered = 1; }, true, {17}, -1, {}, nullptr},
        {"web scores, not registered", 0, 4, none, true, {14}, -1, {}, nullptr},
        {"options from the pause menu", 1, 8, none, true, {5}, -1, {}, nullptr},
        {"options from the main menu", 0, 8, none, true, {4}, -1, {}, nullptr},
        {"more games", 2, 9, none, true, {}, 9, {}, nullptr},
        {"quit", 0, 10, none, true, {3}, -1, {}, nullptr},
        {"bonus levels", 1, 17, none, true, {}, 17, {}, nullptr},
        {"main menu", 1, 18, none, true, {}, -1, {"ReturnToMainMenu"}, nullptr},
        {"resume", 1, 19, none, true, {}, -1, {"ResumePlaying"}, nullptr},
        {"help", 1, 20, none, true, {}, -1, {"ShowHelp 9"}, nullptr},
        {"web site", 17, 22, [](GameData& d) { StringCopy(d.m_szMainWebSiteUrl, u"https://example.invalid/"); },
         true, {}, -1, {"RequestOpenUrl \"https://example.invalid/\""}, nullptr},
        {"send scores", 17, 23, none, true, {15}, -1, {}, nullptr},
        {"the edit line is a hit that does nothing", 10, 39, none, true, {}, -1, {}, nullptr},
        {"languages", 4, 47, none, true, {36}, -1, {}, nullptr},
        {"credits", 4, 48, none, true, {}, 48, {}, nullptr},
        {"legal texts", 4, 49, none, true, {}, 49, {}, nullptr},
        {"to a window", 4, 50, [](GameData&) {}, true, {4}, -1, {"RecreateWindow Kestrune Kestrune 0 0"}, nullptr},
        {"slot 1 not in use: its name", 6, 53, none, true, {10}, -1, {}, slot(1)},
        {"slot 2 finished: start again?", 6, 54, [](GameData& d) { UsedSlot(d, 2, true); }, true, {9}, -1, {},
         slot(2)},
        {"slot 0 in use: continue", 6, 52, [](GameData& d) { UsedSlot(d, 0); }, true, {}, 14, {}, slot(0)},
        {"name prompt", 10, 56, none, true, {10}, -1, {}, nullptr},
        {"yes to quit", 3, 69, none, true, {}, -1, {"Quit"}, nullptr},
        {"yes to delete", 7, 69, [](GameData& d) { d.m_nCurrentProfile = 1; }, true, {6}, -1, {"ClearProfile 1 1"},
         nullptr},
        {"yes to start again", 9, 69, [](GameData& d) {
             // Starting again from slot 2 while it is finished must leave it active with the
             // finished flag cleared, as the check below expects.
             d.m_nCurrentProfile = 2;
             UsedSlot(d, 2, true);
         }, true, {},
         13,
         {},
         [](const GameData& d, const CMenus&) {
             EXPECT_EQ(d.m_aProfiles[2].m_bActive, 1);
             EXPECT_EQ(d.m_aProfiles[2].m_bFinished, 0);
         }},
        {"yes to log out", 16, 69,
         [](GameData& d) {
             // A fully logged-in account. The check expects the registration flag and all three
             // strings to be emptied.
             d.m_bWebRegistered = 1;
             StringCopy(d.m_szWebLogin, u"ann");
             StringCopy(d.m_szWebPassword, u"pw");
             StringCopy(d.m_szWebEmail, u"a@b.c");
         },
         true, {0}, -1, {},
         [](const GameData& d, const CMenus&) {
             EXPECT_EQ(d.m_bWebRegistered, 0);
             // OR-ing the first characters gives 0 only when all three strings are empty.
             EXPECT_EQ(d.m_szWebLogin[0] | d.m_szWebPassword[0] | d.m_szWebEmail[0], 0);
         }},
        {"yes elsewhere does nothing", 4, 69, none, true, {}, -1, {}, nullptr},
        {"no to the web question forgets the address", 3, 70, none, true, {0}, -1, {"RequestOpenUrl \"\""}, nullptr},
        {"no to delete", 7, 70, none, true, {6}, -1, {}, nullptr},
        {"yes to register: the login again, without the password", 14, 71,
         [](GameData& d) {
             // Confirming registration must clear the password but carry the login into the edit
             // line.
             StringCopy(d.m_szWebLogin, u"ann");
             StringCopy(d.m_szWebPassword, u"pw");
         },
         true, {11}, -1, {},
         [](const GameData& d, const CMenus& m) {
             EXPECT_EQ(d.m_szWebPassword[0], 0);
             EXPECT_EQ(std::u16string(m.m_szEditText), u"ann");
         }},
        {"yes to send: the waiting dialog and the sequence", 15, 71, none, true, {18}, -1, {},
         [](const GameData&, const CMenus& m) { EXPECT_EQ(m.m_nWebStep, 4u); }},
        {"web no", 14, 72, none, true, {0}, -1, {}, nullptr},
        {"previous", 13, 995, none, true, {12}, -1, {}, nullptr},
        {"next", 21, 997, none, true, {0}, -1, {}, nullptr},
        {"next ex", 21, 996, none, true, {0}, -1, {}, nullptr},
        {"close", 36, 999, none, true, {4}, -1, {}, nullptr},
        {"close ex", 10, 998, none, true, {6}, -1, {}, nullptr},
        {"another language", 36, 74, none, true, {4}, -1, {"ChangeLanguage 1"}, nullptr},
        {"another language by its left flag", 36, 74 | 0x10000, none, true, {4}, -1, {"ChangeLanguage 1"}, nullptr},
        {"another language by its right flag", 36, 74 | 0x20000, none, true, {4}, -1, {"ChangeLanguage 1"}, nullptr},
        {"the language in use only closes", 36, 73, none, true, {4}, -1, {}, nullptr},
        {"an unavailable language", 36, 75, none, false, {}, -1, {}, nullptr},
        {"past the language table", 36, 90, none, false, {}, -1, {}, nullptr},
        {"the last id a language could report", 36, 92, none, false, {}, -1, {}, nullptr},
        {"a language's other icon", 36, 74 | 0x40000, none, false, {}, -1, {}, nullptr},
        {"log-out icon", 17, 21 | 0x80000, none, true, {16}, -1, {}, nullptr},
        {"rename icon", 6, 53 | 0x20000, [](GameData& d) { UsedSlot(d, 1); }, true, {10}, -1, {}, slot(1)},
        {"delete icon of a slot in use", 6, 54 | 0x80000, [](GameData& d) { UsedSlot(d, 2); }, true, {7}, -1, {},
         slot(2)},
        {"delete icon of a slot not in use", 6, 54 | 0x80000, none, true, {6}, -1, {}, slot(2)},
        {"a slot's number icon", 6, 52 | 0x10000, none, false, {}, -1, {}, nullptr},
        {"the web scores icon", 0, 4 | 0x40000, none, false, {}, -1, {}, nullptr},
        {"an id without an entry", 0, 1, none, false, {}, -1, {}, nullptr},
        {"a template no dialog shows", 0, 100, none, false, {}, -1, {}, nullptr},
    };
    // Each row gets a fresh setup, so no dialog, game data or recorded call leaks from one row
    // into the next.
    for (const ClickRow& r : rows) {
        SCOPED_TRACE(r.label);
        RecordingSetup s(r.dialog, true);
        // The game name and full-screen flag fix the RecreateWindow arguments. Full screen gives
        // "... 0 0" in the "to a window" row, while the windowed test below gives "... 1 0".
        StringCopy(s.world.m_szGameName, u"Kestrune");
        s.world.m_pContext->m_bFullScreen = 1;
        GameData& data = *s.world.GetGameData();
        // Setup runs before the dialog is built and the click is made, so the handlers see the
        // modified data.
        if (r.setup) r.setup(data);
        // A single element carrying the row's id, placed at (100, 100).
        DialogUnderMouse dialog(s.menus, {r.id});
        // Press at (100, 100) and release at (100, 103), both inside element 0, which is a valid
        // click.
        dialog.Mouse(0, 0);
        EXPECT_EQ(s.menus.OnClick(), r.hit);
        EXPECT_EQ(s.menus.opened, r.opened);
        EXPECT_EQ(s.menus.m_nCommand, r.command);
        EXPECT_EQ(s.world.calls, r.calls);
        if (r.check) r.check(data, s.menus);
    }
}

// The recording world is told to fail RecreateWindow. The click must still count as a hit, the
// message loop must be asked to end, and dialog 5 must be opened again.
TEST(MenusClicks, AFailedFullScreenSwitchEndsTheGameAndTheDialogIsBuiltAgain) {
    RecordingSetup s(DLG_PAUSE_OPTIONS, false);
    s.world.recreateResult = ERR_FAIL;
    StringCopy(s.world.m_szGameName, u"Kestrune");
    DialogUnderMouse dialog(s.menus, {51});
    dialog.Mouse(0, 0);
    // Empties anything queued before the click, so the later drain reports only what OnClick
    // posted.
    toolboxtest::DrainQueue();
    EXPECT_TRUE(s.menus.OnClick());
    EXPECT_EQ(s.world.calls, (Calls{"RecreateWindow Kestrune Kestrune 1 0"})) << "windowed: full screen asked";
    EXPECT_TRUE(toolboxtest::DrainQueue()) << "the message loop is asked to end";
    EXPECT_EQ(s.menus.opened, (Opened{5}));
}

// QUIT sits at index 0 (x = 100) and OPTIONS at index 1 (x = 200). Only the last row, pressed and
// released on QUIT, may open the quit dialog.
TEST(MenusClicks, OnlyAPressAndReleaseOnTheSameElementClicks) {
    const struct {
        const char* label;
        i32 from, to;
        bool hit;
    } rows[] = {
        {"pressed on one, released on another", 0, 1, false},
        {"pressed on another, released on this one", 1, 0, false},
        {"pressed beside, released on it", -1, 0, false},
        {"pressed on it, released beside", 0, -1, false},
        {"pressed and released beside", -1, -1, false},
        {"pressed and released on it, moved within", 0, 0, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        RecordingSetup s(DLG_MAIN, false);
        DialogUnderMouse dialog(s.menus, {MENU_ELEMENT_QUIT, MENU_ELEMENT_OPTIONS});
        // The extra 4 moves the release point right but keeps it inside the 20-unit square, so
        // only which element is under each point decides the outcome.
        dialog.Mouse(r.from, r.to, 4.0f);
        EXPECT_EQ(s.menus.OnClick(), r.hit);
        EXPECT_EQ(s.menus.opened, r.hit ? Opened{DLG_QUIT_TO_WEB} : Opened{});
        EXPECT_TRUE(s.world.calls.empty());
    }
}

// The click sets the credits command, and the following Update must clear it again.
TEST(MenusClicks, ACommandLivesOneFrame) {
    RecordingSetup s(DLG_OPTIONS, false);
    {
        DialogUnderMouse dialog(s.menus, {MENU_ELEMENT_CREDITS});
        dialog.Mouse(0, 0);
        ASSERT_TRUE(s.menus.OnClick());
    }
    EXPECT_EQ(s.menus.m_nCommand, MENU_COMMAND_CREDITS);
    s.menus.Update();
    EXPECT_EQ(s.menus.m_nCommand, MENU_COMMAND_NONE) << "the next frame's update forgets it";
}

// m_nWebStep starts at 5 in every row. Only the sending and registering dialogs reset it to 0 on
// close, and every other row must leave it at 5.
TEST(MenusClicks, CloseGoesToEachDialogsTargetAndStopsTheWebSequenceOfTheWaitingDialogs) {
    const struct {
        const char* label;
        i32 dialog;
        bool unsentScore;  // a finished profile whose score was not sent
        i32 opened;
        u32 webStep;  // from step 5
        // Defaults to no calls, so only the quit-question row needs to list one.
        std::vector<std::string> calls = {};
    } rows[] = {
        {"pause options", 5, false, 1, 5},
        {"delete", 7, false, 6, 5},
        {"start again", 9, false, 6, 5},
        {"profile name", 10, false, 6, 5},
        {"sending: the account, sequence stopped", 18, false, 17, 0},
        {"registering: the main menu, sequence stopped", 19, false, 0, 0},
        {"sent", 20, false, 0, 5},
        {"send refused", 21, false, 0, 5},
        {"registered, a score to send", 22, true, 15, 5},
        {"registered, nothing to send", 22, false, 0, 5},
        {"logged in, a score to send", 23, true, 15, 5},
        {"logged in, nothing to send", 23, false, 0, 5},
        {"bad login", 24, false, 11, 5},
        {"bad e-mail", 25, false, 13, 5},
        {"web error", 26, false, 0, 5},
        {"languages", 36, false, 4, 5},
        {"main", 0, false, 0, 5},
        {"quit question, its address forgotten", 3, false, 0, 5, {"RequestOpenUrl \"\""}},
        {"options", 4, false, 0, 5},
        {"account", 17, false, 0, 5},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        RecordingSetup s(r.dialog, false);
        // The value 5 stands for a web sequence that is underway, so a reset is visible.
        s.menus.m_nWebStep = 5;
        GameData& data = *s.world.GetGameData();
        // A finished profile that was sent never asks for sending.
        UsedSlot(data, 0, true);
        // With slot 0 finished but already sent, only slot 2, added by unsentScore, can send
        // dialogs 22 and 23 to dialog 15.
        data.m_aProfiles[0].m_bScoreSent = 1;
        if (r.unsentScore) UsedSlot(data, 2, true);
        s.menus.OnClose();
        EXPECT_EQ(s.menus.opened, Opened{r.opened});
        EXPECT_EQ(s.menus.m_nWebStep, r.webStep);
        EXPECT_EQ(s.world.calls, r.calls);
    }
}

// Dialog 21's validate returns to the main menu. In dialogs 12 and 13, previous steps back one
// page, and the login dialog 11 has no previous page.
TEST(MenusClicks, ValidateAndPreviousActOnlyInTheirDialogs) {
    const struct {
        const char* label;
        i32 dialog;
        Opened validate, previous;
    } rows[] = {
        {"send refused: validate returns to the main menu", 21, {0}, {}},
        {"password: previous is the login", 12, {}, {11}},
        {"e-mail: previous is the password", 13, {}, {12}},
        {"login: nothing before it", 11, {}, {}},
        {"main menu", 0, {}, {}},
        {"options", 4, {}, {}},
        {"languages", 36, {}, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        RecordingSetup s(r.dialog, false);
        // Dialogs 11 to 13 are checked only for previous.
        if (r.dialog != 11 && r.dialog != 12 && r.dialog != 13) {
            s.menus.OnValidate();
            EXPECT_EQ(s.menus.opened, r.validate);
        }
        // The dialog is restored so OnPrevious is judged from the row's dialog, whatever
        // OnValidate recorded or changed.
        s.menus.opened.clear();
        s.menus.m_nDialog = r.dialog;
        s.menus.OnPrevious();
        EXPECT_EQ(s.menus.opened, r.previous);
    }
}

// A slider of eleven steps between x = 400 and 600 at y = 100.
class SliderUnderMouse {
public:
    // The slider sits at (500, 100), spans 390-610 across and 90-110 down, and holds step quads at
    // x = 400, 420, ... 600.
    SliderUnderMouse(CMenus& menus, u32 id)
        : m_Menus(menus), m_Root(menus.m_pContext, 0), m_Slider(menus.m_pContext, 0) {
        m_Slider.m_nId = id;
        m_Slider.m_vPosition[0] = 500.0f;
        m_Slider.m_vPosition[1] = 100.0f;
        const f32 rect[4] = {110.0f, 10.0f, 110.0f, 10.0f};
        m_Slider.SetRect(rect);
        m_Root.AddChild(&m_Slider, 1);
        for (u32 step = 0; step <= 10; ++step) {
            auto quad = std::make_unique<C3DContainerObject>(menus.m_pContext, 0);
            // Each step's id joins the object kind flag to 1000 * (slider id + 1) + step. For
            // slider id 40, step 3 gets 41003.
            quad->m_nId = CONTAINER_KIND_OBJECT | (1000 * (id + 1) + step);
            quad->m_vPosition[0] = 400.0f + 20.0f * static_cast<f32>(step);
            m_Slider.AddChild(quad.get(), 1);
            m_Steps.push_back(std::move(quad));
        }
        menus.m_pDialogContainer = &m_Root;
        // The half width is set here so the span the manager reads, quoted in HoldAt, follows from
        // these values.
        menus.m_fSliderHalfWidth = 1.0f;
    }
    ~SliderUnderMouse() { m_Menus.m_pDialogContainer = nullptr; }
    // Held from the slider's middle, now where the knob reads step k (0-10).
    void HoldAt(u32 k) {
        WorldContext* ctx = m_Menus.m_pContext;
        ctx->m_vMousePressPos[0] = 500.0f;
        ctx->m_vMousePressPos[1] = ctx->m_vMousePos[1] = 100.0f;
        // The steps span 398-602 as the manager reads them, in eleven parts.
        ctx->m_vMousePos[0] = 398.0f + (static_cast<f32>(k) + 0.5f) * 204.0f / 11.0f;
    }

private:
    CMenus& m_Menus;
    std::vector<std::unique_ptr<C3DContainerObject>> m_Steps;
    C3DContainer m_Root;
    C3DContainer m_Slider;
};

// The click counter keeps a running total across all three sliders. In moves 5, 5, 6, 6, 5, 0, 0,
// 10, every change of step clicks and every repeat is silent.
TEST(MenusSliders, TheFirstMoveClicksThenOnlyMovesBeyondTheStepFromTheLastClick) {
    RecordingSetup s(DLG_OPTIONS, true);
    const struct {
        u32 step;
        u32 clicks;  // in all, after this move
    } moves[] = {{5, 1}, {5, 1}, {6, 2}, {6, 2}, {5, 3}, {0, 4}, {0, 4}, {10, 5}};
    {
        SliderUnderMouse slider(s.menus, MENU_ELEMENT_MUSIC);
        Calls expected;
        for (const auto& m : moves) {
            SCOPED_TRACE(m.step);
            slider.HoldAt(m.step);
            EXPECT_FALSE(s.menus.DragSliders()) << "the slider plays its own clicks";
            // Every move, repeated or not, records a music volume of 0.1 * step.
            expected.push_back("SetMusicVolume " + Number(0.1f * static_cast<f32>(m.step)) + " 1");
            EXPECT_EQ(s.menus.clickSounds, m.clicks);
        }
        EXPECT_EQ(s.world.calls, expected) << "every move sets the volume, stopping the music at 0";
        // The step is measured from the value of the last click, not the last move.
        s.menus.m_afSliderClickValues[0] = 0.53f;
        slider.HoldAt(6);
        s.menus.DragSliders();
        EXPECT_EQ(s.menus.clickSounds, 5u) << "0.07 from the last click";
        s.menus.m_afSliderClickValues[0] = 0.52f;
        s.menus.DragSliders();
        EXPECT_EQ(s.menus.clickSounds, 6u) << "0.08 from the last click";
        // The click stores the slider's new value as the reference for the next one.
        EXPECT_FLOAT_EQ(s.menus.m_afSliderClickValues[0], 0.6f);
        s.world.calls.clear();
    }
    s.world.calls.clear();
    {
        SliderUnderMouse slider(s.menus, MENU_ELEMENT_SOUNDS);
        slider.HoldAt(10);
        s.menus.DragSliders();
        // The total continues from 6. The sounds slider's first move adds one click and records a
        // volume call without a second argument.
        EXPECT_EQ(s.menus.clickSounds, 7u) << "each slider's first move clicks";
        EXPECT_EQ(s.world.calls, (Calls{"SetSoundVolume 1.00"}));
    }
    s.world.calls.clear();
    {
        SliderUnderMouse slider(s.menus, MENU_ELEMENT_BRIGHTNESS);
        slider.HoldAt(4);
        s.menus.DragSliders();
        // The brightness goes straight to the brightness part as 0.4 * 255 = 102, so no world call
        // is recorded.
        EXPECT_EQ(s.parts.brightness->m_nBrightness, 102) << "0.4 x 255, cut to a byte";
        EXPECT_EQ(s.menus.clickSounds, 8u);
        EXPECT_TRUE(s.world.calls.empty());
    }
}

// A setup built with false records no volume call even though the knob moves. Moving the mouse to
// y = 200 takes it outside the slider's 90-110 band, so no further click is counted.
TEST(MenusSliders, AHeldButtonOffItsSliderOrWithoutAudioChangesNoVolume) {
    RecordingSetup s(DLG_OPTIONS, false);
    SliderUnderMouse slider(s.menus, MENU_ELEMENT_MUSIC);
    slider.HoldAt(3);
    s.menus.DragSliders();
    EXPECT_TRUE(s.world.calls.empty()) << "no audio engine, no volume";
    // Moves the mouse off the slider.
    s.world.m_pContext->m_vMousePos[1] = 200.0f;
    const u32 clicks = s.menus.clickSounds;
    s.menus.DragSliders();
    EXPECT_EQ(s.menus.clickSounds, clicks) << "off the slider nothing moves";
}

// Music and sounds report their volumes, and brightness reports 51 / 255 = 0.2. Without audio, and
// for id 47, the value is -1.
TEST(MenusSliders, TheKnobsShowTheManagersValues) {
    const struct {
        const char* label;
        u32 id;
        bool audio;
        f32 value;
    } rows[] = {
        {"music", 40, true, 0.3f},          {"sounds", 43, true, 0.6f},
        {"music without audio", 40, false, -1.0f}, {"sounds without audio", 43, false, -1.0f},
        {"brightness", 46, false, 0.2f},     {"not a slider", 47, true, -1.0f},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        // Each row builds its own world and menus, so each audio choice is seen fresh.
        CRecordingWorld world;
        WorldParts parts(world, r.audio);
        parts.music->m_fVolume = 0.3f;
        parts.sounds->m_fVolume = 0.6f;
        parts.brightness->m_nBrightness = 51;
        CMenus menus(world.m_pContext);
        MenuElement element = {r.id, -1, 4, 0, 0, 0, 0, 0.0f};
        EXPECT_FLOAT_EQ(menus.GetElementValue(&element), r.value);
    }
}

}  // namespace
