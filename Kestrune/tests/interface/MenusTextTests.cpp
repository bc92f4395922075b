/*
 * Tests the text side of the menus. CleanEnteredText and IsAcceptableEmail filter what the player
 * typed, FormatPlayTimeText turns a profile's time record into an (HH:MM:SS) label, and
 * GetEditRule gives each entry dialog its length and allowed characters. The entry handlers store
 * names and account fields and then move to the next dialog. Validate runs one headless Draw frame
 * with an edit field and a prompt built on the stack, so that Enter or a prompt click takes the
 * same path as in the game. UseCharsetFont and Codes set up a font whose tables hold codes offset
 * from characters, to check that entries are stored as characters and shown as codes.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "Kestrune/interface/MenusCatalogue.h"
#include "Kestrune/web/WebScoring.h"
#include "MenusClicksKit.h"
#include "MenusTestKit.h"
#include "Vask3D/3DContainer.h"
#include "VaskUtils/UtilsString.h"

using namespace menustest;

namespace {

std::u16string Cleaned(std::u16string text, bool trim) {
    // The terminator is appended because CleanEnteredText works in place on a terminated buffer.
    // The result is read back up to the first terminator, so a text the cleaning shortens simply
    // ends earlier.
    text.push_back(0);
    CleanEnteredText(text.data(), trim);
    return Text(text.c_str());
}

// Control characters are removed whether or not trimming is asked for, including delete and
// escape. Trimming then drops the outer spaces, so " \n Anna \r\t" is left as "Anna".
TEST(MenusTextTest, EnteredTextLosesControlCharactersAndOuterSpaces) {
    const struct Case {
        const char* label;
        const char16_t* text;
        bool trim;
        const char16_t* expected;
    } cases[] = {
        {"outer spaces", u"  Anna Lee  ", true, u"Anna Lee"},
        {"only spaces", u"    ", true, u""},
        {"a line feed the wrapping inserted", u"Anna\nLee", true, u"AnnaLee"},
        {"spaces around a line feed", u" \n Anna \r\t", true, u"Anna"},
        {"delete and escape", u"a\x7F" u"b\x1B" u"c", false, u"abc"},
        {"no trim keeps spaces", u" pass word ", false, u" pass word "},
        {"Latin-1 letters stay", u"\u00C9l\u00E9onore", true, u"\u00C9l\u00E9onore"},
        {"empty", u"", true, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Cleaned(c.text, c.trim), c.expected);
    }
}

TEST(MenusTextTest, AnEmailNeedsOneAtSignADotAndFiveCharacters) {
    const struct Case {
        const char16_t* text;
        bool accepted;
    } cases[] = {
        {u"a@b.c", true},          {u"name@example.org", true}, {u"a.b@c.d", true},
        {u"a@bc", false},          {u"@b.c", false},            {u"a@b@c.d", false},
        {u"ab.cde", false},        {u"abcde@fgh", false},       {u"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.text));
        EXPECT_EQ(IsAcceptableEmail(c.text), c.accepted);
    }
}

TEST(MenusTextTest, PlayTimeCarriesOnceAndShowsNoTimeAsZero) {
    // The cases imply 30 frames to a second. In use, 1770 frames are 59 s, and the running second
    // makes 60, so a minute carries and gives (01:05:00). A record not in use shows its best time
    // with no running second: 600 frames make 20 s, giving (01:02:20).
    const PlayTime none = PlayTimeNone();
    const struct Case {
        const char* label;
        u8 active;
        PlayTime play, best;
        const char16_t* expected;
    } cases[] = {
        {"in use: 2 h 59 min 1800 frames", 1, {1800.0f, 59, 2}, none, u"(03:00:01)"},
        {"in use: the running second counts", 1, {0.0f, 0, 0}, none, u"(00:00:01)"},
        {"in use: 59 s and the running one make a minute", 1, {1770.0f, 4, 1}, none, u"(01:05:00)"},
        {"in use without a time", 1, none, {600.0f, 1, 1}, u"(00:00:00)"},
        {"in use, only the hours say no time", 1, {30.0f, 3, 0xFF}, none, u"(00:00:00)"},
        {"not in use: the best time", 0, {900.0f, 9, 9}, {600.0f, 2, 1}, u"(01:02:20)"},
        {"not in use without a best time", 0, {900.0f, 9, 9}, none, u"(00:00:00)"},
        {"not in use, minutes 255", 0, none, {600.0f, 0xFF, 1}, u"(00:00:00)"},
        {"not in use, frames the largest float", 0, none, {FLT_MAX, 1, 1}, u"(00:00:00)"},
        {"damaged frames stay within a minute", 1, {1.0e30f, 0, 0}, none, u"(00:01:01)"},
        {"negative frames count as zero", 0, none, {-90.0f, 1, 1}, u"(01:01:00)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ProfileRecord r = {};
        r.m_bActive = c.active;
        r.m_tPlayTime = c.play;
        r.m_tBestTime = c.best;
        char16_t out[PLAY_TIME_TEXT_UNITS];
        FormatPlayTimeText(r, out, PLAY_TIME_TEXT_UNITS);
        EXPECT_EQ(Text(out), c.expected);
    }
}

// Each row lists characters that must be in the dialog's allowed set and characters that must not
// be, so widening or narrowing a set fails the row.
TEST(MenusTextTest, EachEntryDialogHasItsLengthAndCharacters) {
    const struct Case {
        i32 dialog;
        u8 maxLength;
        const char16_t* accepted;
        const char16_t* refused;
    } cases[] = {
        {DLG_PROFILE_NAME, 12, u" +-*/=<>[](){}#.,;:!$&\"'|_@\u00A1\u00BF09AZaz\u00C0\u00D7\u00F6\u00F8\u00FF",
         u"%?~\\^`\u00F7\u00BE\u0100\n"},
        {DLG_WEB_LOGIN, 12, u"azAZ09", u" @._-\u00E9"},
        {DLG_WEB_PASSWORD, 12, u"azAZ09 ", u"@._-\u00E9"},
        {DLG_WEB_EMAIL, 32, u"azAZ09@+-._", u" !#\u00E9"},
    };
    MenusWorld w;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        w.menus->m_nDialog = c.dialog;
        u8 maxLength = 0;
        const char16_t* allowed = nullptr;
        ASSERT_TRUE(w.menus->GetEditRule(&maxLength, &allowed));
        EXPECT_EQ(maxLength, c.maxLength);
        const std::u16string set = Text(allowed);
        for (const char16_t* p = c.accepted; *p; ++p) EXPECT_NE(set.find(*p), std::u16string::npos) << +*p;
        for (const char16_t* p = c.refused; *p; ++p) EXPECT_EQ(set.find(*p), std::u16string::npos) << +*p;
    }
    w.menus->m_nDialog = DLG_PROFILE_NAME;
    u8 maxLength = 0;
    const char16_t* allowed = nullptr;
    w.menus->GetEditRule(&maxLength, &allowed);
    // The count of the name set is checked as well: 154 units made up of the space, 28 punctuation
    // marks, 10 digits, 26 upper-case and 26 lower-case letters, and 63 Latin-1 characters. One
    // added or dropped character fails it.
    EXPECT_EQ(StringLength(allowed), 1u + 28 + 10 + 26 + 26 + 63);
    // These dialogs take no typing, so GetEditRule returns false for them.
    for (i32 dialog : {-1, 0, 9, 14, 36}) {
        w.menus->m_nDialog = dialog;
        EXPECT_FALSE(w.menus->GetEditRule(&maxLength, &allowed)) << dialog;
    }
}

TEST(MenusTextTest, TheEditLineStartsWithTheSlotsNameOrTheStoredAccount) {
    MenusWorld w;
    StringCopy(w.data->m_szWebLogin, u"bob");
    StringCopy(w.data->m_szWebPassword, u"secret");
    StringCopy(w.data->m_szWebEmail, u"a@b.c");
    StringCopy(w.data->m_aProfileNames[0], u"Anna");
    const struct Case {
        i32 dialog;
        const char16_t* expected;
    } cases[] = {{DLG_PROFILE_NAME, u"Anna"}, {DLG_WEB_LOGIN, u"bob"}, {DLG_WEB_PASSWORD, u""}, {DLG_WEB_EMAIL, u"a@b.c"}};
    const MenuElement edit = MenuElementTemplate(MENU_ELEMENT_EDIT_LINE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        w.menus->m_nDialog = c.dialog;
        char16_t out[MENU_EDIT_TEXT_UNITS] = u"junk";
        EXPECT_EQ(w.menus->GetElementText(&edit, out, MENU_EDIT_TEXT_UNITS, 0), 0);
        EXPECT_EQ(Text(out), c.expected);
    }
}

TEST(MenusTextTest, EntryLinesSpanTheNarrowerSideBetweenTheNavigationButtons) {
    MenusWorld w;
    w.ctx->m_nVirtualWidth = 1024;
    w.menus->m_aNavButtons[0].x = 944.9f;  // close
    w.menus->m_aNavButtons[4].x = 90.7f;   // previous
    w.menus->m_fNormalButtonHalfWidth = 32.0f;
    for (u32 id : {32u, 33u, 34u, 39u, 56u}) {
        const MenuElement e = MenuElementTemplate(id);
        // half 512: 512 - 90 = 422 beats 944 - 512 = 432; 2 x 422 - 192.
        EXPECT_EQ(w.menus->GetElementWidth(&e), 652) << id;
        EXPECT_EQ(w.menus->GetElementLineCount(&e), 2) << id;
    }
    w.menus->m_aNavButtons[0].x = 800.0f;
    const MenuElement edit = MenuElementTemplate(MENU_ELEMENT_EDIT_LINE);
    // Once close sits at 800, 800 - 512 = 288 is the narrower side, so the width is 2 x 288 - 192
    // = 384.
    EXPECT_EQ(w.menus->GetElementWidth(&edit), 2 * 288 - 192);
    const MenuElement play = MenuElementTemplate(0);
    // Only the entry lines are measured from the navigation buttons; element 0 falls back to the
    // base manager's width, with one line.
    EXPECT_EQ(w.menus->GetElementWidth(&play), w.menus->CMenusManager::GetElementWidth(&play));
    EXPECT_EQ(w.menus->GetElementLineCount(&play), 1);
}

// The profile-name validator on slot 1, whose default name is "Player 2".
struct NameCase {
    const char* label;
    const char16_t* stored;
    u8 active;
    const char16_t* typed;
    const char16_t* name;
    i32 command;
    i32 dialog;
};

TEST(MenusTextTest, AProfileNameIsTrimmedAndStoredUnlessItIsTheDefault) {
    // The validator cleans and trims the entry, then stores it unless it equals this slot's own
    // default text or is empty. An unused slot goes on to start a new game; a used one returns to
    // the profiles with no command.
    const NameCase cases[] = {
        {"spaces around a new name", u"", 0, u"  Anna  ", u"Anna", MENU_COMMAND_NEW_GAME, DLG_PROFILE_NAME},
        {"a used slot goes back to the profiles", u"Old", 1, u"Anna", u"Anna", MENU_COMMAND_NONE, DLG_PROFILES},
        {"only spaces change nothing", u"Old", 0, u"    ", u"Old", MENU_COMMAND_NEW_GAME, DLG_PROFILE_NAME},
        {"the default name keeps the stored one", u"Old", 0, u" Player 2 ", u"Old", MENU_COMMAND_NEW_GAME,
         DLG_PROFILE_NAME},
        {"the default name keeps an empty one", u"", 0, u"Player 2", u"", MENU_COMMAND_NEW_GAME, DLG_PROFILE_NAME},
        {"another slot's default name is a name", u"", 0, u"Player 1", u"Player 1", MENU_COMMAND_NEW_GAME,
         DLG_PROFILE_NAME},
        {"wrapping line feeds are dropped", u"", 0, u"An\nna", u"Anna", MENU_COMMAND_NEW_GAME, DLG_PROFILE_NAME},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets a fresh world because the handler changes the dialog, the command and the
        // stored names.
        MenusWorld w;
        w.SetText(MENU_ELEMENT_SLOT_0, u"Player 1");
        w.SetText(MENU_ELEMENT_SLOT_0 + 1, u"Player 2");
        w.data->m_nCurrentProfile = 1;
        StringCopy(w.data->m_aProfileNames[1], c.stored);
        w.data->m_aProfiles[1].m_bActive = c.active;
        w.menus->m_nDialog = DLG_PROFILE_NAME;
        std::u16string typed = c.typed;
        w.menus->OnProfileNameEntered(typed.data());
        EXPECT_EQ(Text(w.data->m_aProfileNames[1]), c.name);
        EXPECT_EQ(w.menus->m_nCommand, c.command);
        EXPECT_EQ(w.menus->m_nDialog, c.dialog);
        EXPECT_EQ(w.data->m_abFlags[GAME_DATA_DEVELOPER], 0);
        EXPECT_EQ(Text(w.data->m_aProfileNames[0]), u"") << "other slots keep their names";
    }
}

TEST(MenusTextTest, TheAccessWordsOpenDeveloperMode) {
    {
        // The access word with outer spaces is trimmed and recognised. It sets the developer,
        // OPTION1 and debug overlay flags, and still starts a new game on an unused slot without
        // marking the slot used.
        MenusWorld w;
        w.data->m_nCurrentProfile = 0;
        std::u16string typed = u" quendrial ";
        w.menus->m_nDialog = DLG_PROFILE_NAME;
        w.menus->OnProfileNameEntered(typed.data());
        EXPECT_EQ(w.data->m_abFlags[GAME_DATA_DEVELOPER], 1);
        EXPECT_EQ(w.data->m_abFlags[GAME_DATA_OPTION1], 1);
        EXPECT_EQ(w.data->m_abFlags[GAME_DATA_DEBUG_OVERLAY], 1);
        EXPECT_EQ(w.menus->m_nCommand, MENU_COMMAND_NEW_GAME) << "an unused slot still starts a game";
        EXPECT_EQ(w.data->m_aProfiles[0].m_bActive, 0);
    }
    MenusWorld w;
    constexpr u32 kLevels = 3;
    // One entry past the level count is set to no time, to show that only m_nLevelCount entries
    // are written.
    PlayTime levelTimes[kLevels + 1] = {PlayTimeNone(), PlayTimeNone(), PlayTimeNone(), PlayTimeNone()};
    w.world.m_nLevelCount = kLevels;
    w.data->m_nCurrentProfile = 2;
    ProfileRecord& r = w.data->m_aProfiles[2];
    r.m_bScoreSent = 1;
    r.m_pLevelTimes = levelTimes;
    std::u16string typed = u"quendrial*";
    w.menus->m_nDialog = DLG_PROFILE_NAME;
    // The variant with the trailing '*' sets developer mode without OPTION1. It marks the slot
    // used and finished with a finish date, clears the sent score, sets the play time to 11 h 21
    // min and 1680 frames, zeroes each level time, and stores the typed text as the slot's name.
    w.menus->OnProfileNameEntered(typed.data());
    EXPECT_EQ(w.data->m_abFlags[GAME_DATA_DEVELOPER], 1);
    EXPECT_EQ(w.data->m_abFlags[GAME_DATA_OPTION1], 0);
    EXPECT_EQ(w.data->m_abFlags[GAME_DATA_DEBUG_OVERLAY], 1);
    EXPECT_EQ(r.m_bActive, 1);
    EXPECT_EQ(r.m_bFinished, 1);
    EXPECT_EQ(r.m_bScoreSent, 0);
    EXPECT_EQ(r.m_bFinishDateSet, 1);
    EXPECT_EQ(r.m_tPlayTime.m_nHours, 11);
    EXPECT_EQ(r.m_tPlayTime.m_nMinutes, 21);
    EXPECT_EQ(r.m_tPlayTime.m_fFrames, 1680.0f);
    for (u32 i = 0; i < kLevels; ++i) {
        EXPECT_EQ(levelTimes[i].m_nHours, 0) << i;
        EXPECT_EQ(levelTimes[i].m_nMinutes, 0) << i;
        EXPECT_EQ(levelTimes[i].m_fFrames, 0.0f) << i;
    }
    EXPECT_TRUE(IsNoTime(levelTimes[kLevels])) << "nothing past the level count";
    EXPECT_EQ(w.menus->m_nCommand, MENU_COMMAND_NONE);
    EXPECT_EQ(w.menus->m_nDialog, DLG_PROFILES) << "the slot is in use now";
    EXPECT_EQ(Text(w.data->m_aProfileNames[2]), u"quendrial*");
}

// The charset font draws character c as code c + 0x1000: the string tables
// hold codes, the stored names and account hold characters.
constexpr char16_t kCodeOffset = 0x1000;

std::u16string Codes(std::u16string_view text) {
    std::u16string out(text);
    // Only plain characters are shifted; callers add line feeds between shifted parts themselves,
    // since the wrapping inserts them unshifted.
    for (char16_t& c : out) c = static_cast<char16_t>(c + kCodeOffset);
    return out;
}

void UseCharsetFont(MenusWorld& w) {
    w.world.m_nFontType = FONT_TYPE_CHARSET;
    constexpr u32 kSymbols = 256;
    auto* symbols = static_cast<u16*>(MemAlloc(kSymbols * sizeof(u16)));
    // Character c maps to code c + 0x1000 for the first 256 characters, which covers every letter
    // these tests type.
    for (u32 c = 0; c < kSymbols; ++c) symbols[c] = static_cast<u16>(c + kCodeOffset);
    w.strings->m_pSymbols = symbols;
    w.strings->m_nSymbolCount = kSymbols;
}

TEST(MenusTextTest, WithTheCharsetFontNamesAreStoredAsCharactersAndShownAsCodes) {
    MenusWorld w;
    UseCharsetFont(w);
    w.SetText(MENU_ELEMENT_SLOT_0, Codes(u"Player 1").c_str());
    w.SetText(MENU_ELEMENT_SLOT_USED, Codes(u"Played").c_str());
    w.data->m_nCurrentProfile = 0;
    w.menus->m_nDialog = DLG_PROFILE_NAME;

    // The edit field holds what the font draws, and the line feeds its wrapping inserted.
    std::u16string typed = Codes(u" Player 1 ");
    // The typed codes are turned back into characters and trimmed. They then match this slot's
    // default name, so the stored name stays empty.
    w.menus->OnProfileNameEntered(typed.data());
    EXPECT_EQ(Text(w.data->m_aProfileNames[0]), u"") << "the default name, whatever its coding";

    typed = Codes(u"An") + u"\n" + Codes(u"na");
    w.menus->m_nDialog = DLG_PROFILE_NAME;
    // The plain line feed between the two coded halves is dropped, and the stored name holds
    // characters, not codes.
    w.menus->OnProfileNameEntered(typed.data());
    EXPECT_EQ(Text(w.data->m_aProfileNames[0]), u"Anna");

    w.data->m_aProfiles[0].m_bActive = 1;
    w.data->m_aProfiles[0].m_tPlayTime = {30.0f, 2, 1};
    MenuElement slot = MenuElementTemplate(MENU_ELEMENT_SLOT_USED);
    slot.nAltId = MENU_ELEMENT_SLOT_0;
    char16_t out[MENU_EDIT_TEXT_UNITS];
    w.menus->GetElementText(&slot, out, MENU_EDIT_TEXT_UNITS, 0);
    // The stored name and the labels are shown in codes, while the line feed stays plain. 30
    // frames make 1 s, and the running second makes 2, giving (01:02:02).
    EXPECT_EQ(Text(out), Codes(u"Anna") + u"\n" + Codes(u"Played|(01:02:02)"));

    StringCopy(w.data->m_szWebLogin, u"bob");
    w.menus->m_nDialog = DLG_WEB_LOGIN;
    const MenuElement edit = MenuElementTemplate(MENU_ELEMENT_EDIT_LINE);
    w.menus->GetElementText(&edit, out, MENU_EDIT_TEXT_UNITS, 0);
    EXPECT_EQ(Text(out), Codes(u"bob"));
    typed = Codes(u"eve");
    // The login handler turns codes back into characters before storing, just as the name handler
    // does.
    w.menus->OnLoginEntered(typed.data());
    EXPECT_EQ(Text(w.data->m_szWebLogin), u"eve");
}

// The two ways a player validates an entry dialog, each through a frame of
// the menus: Enter, which the edit field reports, and a click on the
// dialog's prompt element.
enum class Validation { Enter, PromptClick };

u32 PromptOf(i32 dialog) {
    // The three account dialogs have their own prompt elements. The other dialogs, the profile
    // name among them, are validated by clicking the edit line's id.
    switch (dialog) {
        case DLG_WEB_LOGIN: return MENU_ELEMENT_LOGIN_PROMPT;
        case DLG_WEB_PASSWORD: return MENU_ELEMENT_PASSWORD_PROMPT;
        case DLG_WEB_EMAIL: return MENU_ELEMENT_EMAIL_PROMPT;
        default: return MENU_ELEMENT_EDIT_LINE;
    }
}

// The open dialog's edit field and prompt, headless: one frame of the menus
// with the player's Enter or click.
void Validate(MenusWorld& w, Validation how) {
    // The field, prompt and dialog live on this function's stack, so the menus' pointers to them
    // are cleared before returning. Enter is character 13. The click is pressed at (100, 100) and
    // released at (102, 102), inside the prompt's rect of 10 around its position. Both inputs are
    // reset after the frame so that a later frame does not see them.
    WorldContext* ctx = w.ctx;
    C3DContainerText field(ctx, 0);
    C3DContainer prompt(ctx, 0);
    C3DContainer dialog(ctx, 0);
    prompt.m_nId = PromptOf(w.menus->m_nDialog);
    prompt.m_vPosition[0] = prompt.m_vPosition[1] = 100.0f;
    const f32 rect[4] = {10.0f, 10.0f, 10.0f, 10.0f};
    prompt.SetRect(rect);
    dialog.AddChild(&prompt, 1);
    w.menus->m_pEditContainer = &field;
    w.menus->m_pDialogContainer = &dialog;
    if (how == Validation::Enter) {
        ctx->m_nLastChar = 13;
    } else {
        ctx->m_vMousePressPos[0] = ctx->m_vMousePressPos[1] = 100.0f;
        ctx->m_vMousePos[0] = ctx->m_vMousePos[1] = 102.0f;
        ctx->m_aButtonReleased[0] = 1;
    }
    w.menus->Draw();
    ctx->m_nLastChar = 0;
    ctx->m_aButtonReleased[0] = 0;
    w.menus->m_pEditContainer = nullptr;
    w.menus->m_pDialogContainer = nullptr;
}

TEST(MenusTextTest, TheAccountIsEnteredFieldByFieldByEnterOrItsPrompt) {
    const struct Case {
        const char* label;
        i32 dialog;
        const char16_t* typed;
        i32 nextDialog;
        const char16_t* login;
        const char16_t* password;
        const char16_t* email;
        u32 webStep;
    } cases[] = {
        {"a login", DLG_WEB_LOGIN, u"bob", DLG_WEB_PASSWORD, u"bob", u"old", u"old@x.y", 0},
        {"an empty login", DLG_WEB_LOGIN, u"", DLG_WEB_LOGIN, u"old", u"old", u"old@x.y", 0},
        {"a login of line feeds only", DLG_WEB_LOGIN, u"\n\n", DLG_WEB_LOGIN, u"old", u"old", u"old@x.y", 0},
        {"a wrapped login", DLG_WEB_LOGIN, u"bo\nb", DLG_WEB_PASSWORD, u"bob", u"old", u"old@x.y", 0},
        {"a password keeps its spaces", DLG_WEB_PASSWORD, u" p w ", DLG_WEB_EMAIL, u"old", u" p w ", u"old@x.y", 0},
        {"an empty password", DLG_WEB_PASSWORD, u"", DLG_WEB_PASSWORD, u"old", u"old", u"old@x.y", 0},
        // The request goes out a frame later, once the waiting dialog shows.
        {"the shortest e-mail starts the account request", DLG_WEB_EMAIL, u"a@b.c", DLG_WEB_REGISTERING, u"old",
         u"old", u"a@b.c", 2},
        {"four characters are refused", DLG_WEB_EMAIL, u"a@bc", DLG_WEB_EMAIL, u"old", u"old", u"old@x.y", 0},
        {"two at-signs are refused", DLG_WEB_EMAIL, u"a@b@c.d", DLG_WEB_EMAIL, u"old", u"old", u"old@x.y", 0},
        {"a wrapped e-mail", DLG_WEB_EMAIL, u"name@exam\nple.org", DLG_WEB_REGISTERING, u"old", u"old",
         u"name@example.org", 2},
    };
    for (const Validation how : {Validation::Enter, Validation::PromptClick}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (how == Validation::Enter ? ", by Enter" : ", by its prompt"));
            MenusWorld w;
            // The network engine and web scoring are set up for each case. Both are cleared at the
            // end of the iteration, before the local engine goes out of scope.
            CIdleModule network;
            w.world.m_pNetworkEngine = &network;
            w.world.m_pWebScoring = std::make_unique<CWebScoring>(w.ctx);
            StringCopy(w.data->m_szWebLogin, u"old");
            StringCopy(w.data->m_szWebPassword, u"old");
            StringCopy(w.data->m_szWebEmail, u"old@x.y");
            w.menus->m_nDialog = c.dialog;
            StringCopy(w.menus->m_szEditText, c.typed);
            Validate(w, how);
            EXPECT_EQ(w.menus->m_nDialog, c.nextDialog);
            EXPECT_EQ(Text(w.data->m_szWebLogin), c.login);
            EXPECT_EQ(Text(w.data->m_szWebPassword), c.password);
            EXPECT_EQ(Text(w.data->m_szWebEmail), c.email);
            EXPECT_EQ(w.menus->m_nWebStep, c.webStep);
            w.world.m_pWebScoring.reset();
            w.world.m_pNetworkEngine = nullptr;
        }
    }
    // With the options dialog open, Enter must neither change the dialog nor store the typed text
    // as a login.
    MenusWorld w;
    w.menus->m_nDialog = DLG_OPTIONS;
    StringCopy(w.menus->m_szEditText, u"bob");
    Validate(w, Validation::Enter);
    EXPECT_EQ(w.menus->m_nDialog, DLG_OPTIONS) << "a dialog without an entry takes no Enter";
    EXPECT_EQ(Text(w.data->m_szWebLogin), u"");
}

TEST(MenusTextTest, ARefusedEntryStaysAsTypedInTheFontsCodes) {
    for (const Validation how : {Validation::Enter, Validation::PromptClick}) {
        SCOPED_TRACE(how == Validation::Enter ? "by Enter" : "by its prompt");
        MenusWorld w;
        UseCharsetFont(w);
        w.menus->m_nDialog = DLG_WEB_EMAIL;
        // A plain line feed sits between coded parts, as the wrapping would leave it. After the
        // refusal the edit text must match this exactly, so the refused entry is neither converted
        // to characters nor cleaned in the player's buffer.
        const std::u16string typed = Codes(u"a@b") + u"\n" + Codes(u"c");
        StringCopy(w.menus->m_szEditText, typed.c_str());
        Validate(w, how);
        EXPECT_EQ(w.menus->m_nDialog, DLG_WEB_EMAIL);
        EXPECT_EQ(Text(w.menus->m_szEditText), typed) << "the player goes on typing in the font's codes";
    }
}

}  // namespace
