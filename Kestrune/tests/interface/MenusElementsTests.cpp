/*
 * Tests how the menus decide which elements each dialog shows and what text those elements carry.
 * BuildDialogElements turns a MenuElementsInput, which describes the world's flags, slots,
 * languages and platform row, into a list of elements. MenuElementTemplate gives each element id
 * its default kind, state, columns and icon flags. CMenus fills that input from its own world in
 * GetDialogElements and produces element texts in GetElementText. The table tests start from Base,
 * change only the fields a case needs, and compare lists of Shown records so that a failure prints
 * the whole list.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Kestrune/interface/MenusCatalogue.h"
#include "MenusTestKit.h"
#include "VaskUtils/UtilsString.h"

using namespace menustest;

namespace {

// One element of a dialog as the builder receives it.
struct Shown {
    u32 id;
    i32 link;
    u32 state;
    u32 icons;
    bool operator==(const Shown&) const = default;
};

// Lets gtest print a Shown in failure messages. The icon flags are written in hex, as the literals
// in the tables are, and the stream is switched back to decimal afterwards.
std::ostream& operator<<(std::ostream& os, const Shown& e) {
    return os << "{" << e.id << ", link " << e.link << ", state " << e.state << ", icons 0x" << std::hex << e.icons
              << std::dec << "}";
}

std::vector<Shown> Elements(const MenuElementsInput& in) {
    // The array has one slot more than the maximum, so a builder that writes one element too many
    // stays inside it and the count check below still reports the overflow.
    MenuElement out[MENU_DIALOG_MAX_ELEMENTS + 1] = {};
    const u32 n = BuildDialogElements(in, out);
    EXPECT_LE(n, MENU_DIALOG_MAX_ELEMENTS);
    std::vector<Shown> shown;
    // Only the id, alternate id, state and icon flags are compared here; the kind, offset key and
    // columns are checked in the template and language tests.
    for (u32 i = 0; i < n; ++i) shown.push_back({out[i].nId, out[i].nAltId, out[i].nState, out[i].nLayoutFlags});
    return shown;
}

// A played installation on the first platform row: nothing else is on.
MenuElementsInput Base(i32 dialog) {
    // Every other input field keeps its default, which is off. Platform row 0 is the row on which
    // the main menu has its quit element.
    MenuElementsInput in;
    in.nDialog = dialog;
    in.nPlatform = 0;
    return in;
}

TEST(MenusCatalogueTest, EachDialogShowsItsElementsForWhatTheWorldHolds) {
    using Edit = std::function<void(MenuElementsInput&)>;
    // The bonus edit is captured by reference inside later edits. It lives in this function, as
    // the table does, so it outlives every call.
    const auto bonus = [](MenuElementsInput& in) { in.abFlags[GAME_DATA_HAS_BONUS_LEVELS] = 1; };
    const struct Case {
        const char* label;
        i32 dialog;
        Edit edit;
        std::vector<Shown> expected;
    } cases[] = {
        {"main menu, fresh install: the extras are shown disabled", DLG_MAIN, bonus,
         {{0, -1, 0, 0}, {2, -1, 2, 0}, {8, -1, 0, 0}, {10, -1, 0, 0}}},
        {"main menu, a game finished once: the extras open", DLG_MAIN,
         [&](MenuElementsInput& in) { bonus(in); in.bFinishDateSet = true; },
         {{0, -1, 0, 0}, {2, -1, 0, 0}, {8, -1, 0, 0}, {10, -1, 0, 0}}},
        {"main menu, developer mode opens the extras", DLG_MAIN,
         [&](MenuElementsInput& in) { bonus(in); in.abFlags[GAME_DATA_DEVELOPER] = 1; },
         {{0, -1, 0, 0}, {2, -1, 0, 0}, {8, -1, 0, 0}, {10, -1, 0, 0}}},
        {"main menu, more games keep the extras open", DLG_MAIN,
         [&](MenuElementsInput& in) { bonus(in); in.abFlags[GAME_DATA_MORE_GAMES_ENABLED] = 1; },
         {{0, -1, 0, 0}, {2, -1, 0, 0}, {8, -1, 0, 0}, {10, -1, 0, 0}}},
        {"main menu without bonus levels shows more games instead", DLG_MAIN,
         [](MenuElementsInput& in) { in.abFlags[GAME_DATA_MORE_GAMES_ENABLED] = 1; },
         {{0, -1, 0, 0}, {9, -1, 0, 0}, {8, -1, 0, 0}, {10, -1, 0, 0}}},
        {"main menu, web scores with web enabled and a network engine", DLG_MAIN,
         [](MenuElementsInput& in) {
             // Element 4, the web scores, needs both the web flag and a network engine. The two
             // cases below each drop one of them and lose element 4.
             in.abFlags[GAME_DATA_WEB_ENABLED] = 1;
             in.bNetworkEngine = true;
         },
         {{0, -1, 0, 0}, {4, -1, 0, 0}, {8, -1, 0, 0}, {10, -1, 0, 0}}},
        {"main menu, a registered account marks web scores", DLG_MAIN,
         [](MenuElementsInput& in) {
             // A registered account keeps the same element list and changes only element 4's icon
             // flags.
             in.abFlags[GAME_DATA_WEB_ENABLED] = 1;
             in.bNetworkEngine = true;
             in.bWebRegistered = true;
         },
         {{0, -1, 0, 0}, {4, -1, 0, 0x440000}, {8, -1, 0, 0}, {10, -1, 0, 0}}},
        {"main menu, web enabled but no network engine: no web scores", DLG_MAIN,
         [](MenuElementsInput& in) { in.abFlags[GAME_DATA_WEB_ENABLED] = 1; },
         {{0, -1, 0, 0}, {8, -1, 0, 0}, {10, -1, 0, 0}}},
        {"main menu, a network engine but web disabled: no web scores", DLG_MAIN,
         [](MenuElementsInput& in) { in.bNetworkEngine = true; },
         {{0, -1, 0, 0}, {8, -1, 0, 0}, {10, -1, 0, 0}}},
        {"main menu on platform row 1 still quits", DLG_MAIN, [](MenuElementsInput& in) { in.nPlatform = 1; },
         {{0, -1, 0, 0}, {8, -1, 0, 0}, {10, -1, 0, 0}}},
        {"main menu on platform row 2 has no quit", DLG_MAIN, [](MenuElementsInput& in) { in.nPlatform = 2; },
         {{0, -1, 0, 0}, {8, -1, 0, 0}}},
        {"pause menu in a story", DLG_PAUSE, nullptr, {{19, -1, 0, 0}, {20, -1, 0, 0}, {8, -1, 0, 0}, {18, -1, 0, 0}}},
        {"pause menu in a bonus level lists the bonus levels", DLG_PAUSE,
         [](MenuElementsInput& in) { in.nPlayMode = PLAY_MODE_BONUS; },
         {{19, -1, 0, 0}, {20, -1, 0, 0}, {8, -1, 0, 0}, {17, -1, 0, 0}, {18, -1, 0, 0}}},
        {"extras, fresh install: the bonus levels are disabled", DLG_EXTRAS, nullptr, {{17, -1, 2, 0}}},
        {"extras with more games, fresh install", DLG_EXTRAS,
         [](MenuElementsInput& in) { in.abFlags[GAME_DATA_MORE_GAMES_ENABLED] = 1; },
         {{9, -1, 0, 0}, {17, -1, 2, 0}}},
        {"extras after a finished game", DLG_EXTRAS, [](MenuElementsInput& in) { in.bFinishDateSet = true; },
         {{17, -1, 0, 0}}},
        {"options in a window, one language", DLG_OPTIONS, [](MenuElementsInput& in) { in.nLanguageCount = 1; },
         {{40, -1, 0, 0}, {43, -1, 0, 0}, {46, -1, 0, 0}, {51, -1, 0, 0}, {48, -1, 0, 0}}},
        {"options in full screen, two languages, legals", DLG_OPTIONS,
         [](MenuElementsInput& in) {
             // Full screen turns element 51 into 50, a second language adds element 47, and legals
             // add element 49 after 48.
             in.bFullScreen = true;
             in.nLanguageCount = 2;
             in.bLegalsEnabled = true;
         },
         {{40, -1, 0, 0},
          {43, -1, 0, 0},
          {46, -1, 0, 0},
          {50, -1, 0, 0},
          {47, -1, 0, 0},
          {48, -1, 0, 0},
          {49, -1, 0, 0}}},
        {"pause options stop after the window mode", DLG_PAUSE_OPTIONS,
         [](MenuElementsInput& in) { in.nLanguageCount = 2; },
         {{40, -1, 0, 0}, {43, -1, 0, 0}, {46, -1, 0, 0}, {51, -1, 0, 0}}},
        {"profiles of a fresh install: three empty slots with their numbers", DLG_PROFILES, nullptr,
         {{11, 52, 0, 0x110000}, {11, 53, 0, 0x110000}, {11, 54, 0, 0x110000}}},
        {"profiles: a used slot, a used finished slot, an empty one", DLG_PROFILES,
         [](MenuElementsInput& in) {
             // A used slot shows id 12 in place of 11 and gains two icon flags. A finished slot
             // also gains 0x40000. The alternate ids 52 to 54 follow the slot's position whatever
             // its state.
             in.abSlotUsed[0] = 1;
             in.abSlotUsed[2] = 1;
             in.abSlotFinished[2] = 1;
         },
         {{12, 52, 0, 0x110000 | 0x220000 | 0x880000},
          {11, 53, 0, 0x110000},
          {12, 54, 0, 0x110000 | 0x220000 | 0x880000 | 0x40000}}},
        {"web account, nothing to send", DLG_WEB_ACCOUNT, nullptr, {{21, -1, 0, 0}, {23, -1, 2, 0}}},
        {"web account, registered, scores waiting, a client to send them", DLG_WEB_ACCOUNT,
         [](MenuElementsInput& in) {
             // With all five of these set, element 22 appears, 23 turns from state 2 to state 0,
             // and 21 gains a flag from the registration.
             in.bWebRegistered = true;
             in.bNetworkEngine = true;
             in.bWebScoring = true;
             in.bScoresToSend = true;
             in.abFlags[GAME_DATA_PREFETCH6] = 1;
         },
         {{21, -1, 0, 0x880000}, {22, -1, 0, 0}, {23, -1, 0, 0}}},
        {"web account, scores waiting but no client", DLG_WEB_ACCOUNT,
         [](MenuElementsInput& in) {
             // Scores waiting and a network engine are not enough on their own: element 22 stays
             // hidden and 23 keeps state 2.
             in.bNetworkEngine = true;
             in.bScoresToSend = true;
         },
         {{21, -1, 0, 0}, {23, -1, 2, 0}}},
        {"quit, no page waiting: the plain question", DLG_QUIT_TO_WEB, nullptr,
         {{57, -1, 0, 0}, {69, -1, 0, 0}, {70, -1, 0, 0}}},
        {"quit with a page waiting: the question that names it", DLG_QUIT_TO_WEB,
         [](MenuElementsInput& in) { in.bPageWaiting = true; }, {{58, -1, 0, 0}, {69, -1, 0, 0}, {70, -1, 0, 0}}},
        {"a page waiting changes no other question", DLG_DELETE_PROFILE,
         [](MenuElementsInput& in) { in.bPageWaiting = true; }, {{63, -1, 0, 0}, {69, -1, 0, 0}, {70, -1, 0, 0}}},
        {"profile name entry", DLG_PROFILE_NAME, nullptr, {{56, -1, 0, 0}, {39, -1, 0, 0}}},
        {"e-mail entry", DLG_WEB_EMAIL, nullptr, {{34, -1, 0, 0}, {39, -1, 0, 0}}},
        {"web error", DLG_WEB_ERROR, nullptr, {{31, -1, 0, 0}}},
        {"dialog 8 names no dialog", 8, nullptr, {}},
        {"dialog 37 names no dialog", 37, nullptr, {}},
        {"no dialog", -1, nullptr, {}},
    };
    // Each case starts from a fresh Base input. A null edit keeps that base unchanged, which the
    // dialog-only cases rely on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MenuElementsInput in = Base(c.dialog);
        if (c.edit) c.edit(in);
        EXPECT_EQ(Elements(in), c.expected);
    }
}

TEST(MenusCatalogueTest, TheLanguagesDialogListsOnlyAvailableLanguagesAndGreysAllButTheCurrent) {
    const struct Case {
        const char* label;
        std::vector<u32> available;
        u32 current;
        std::vector<Shown> expected;
    } cases[] = {
        {"English and French, French current", {0, 1}, 1, {{73, -1, 1, 0x110000}, {74, -1, 0, 0x220000}}},
        {"gaps keep the icons alternating by position", {0, 3, 8, 16}, 16,
         {{73, -1, 1, 0x110000}, {76, -1, 1, 0x220000}, {81, -1, 1, 0x110000}, {89, -1, 0, 0x220000}}},
        {"a current language that is not available greys every button", {2}, 5, {{75, -1, 1, 0x110000}}},
        {"none available", {}, 0, {}},
    };
    // Each element id is 73 plus the language index, so indexes 0, 3, 8 and 16 give ids 73, 76, 81
    // and 89. The icon flags alternate by position in the shown list, not by index, and every
    // language but the current one gets state 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MenuElementsInput in = Base(DLG_LANGUAGES);
        for (u32 language : c.available) in.abLanguages[language] = 1;
        in.nLanguageCount = static_cast<u32>(c.available.size());
        in.nLanguage = c.current;
        EXPECT_EQ(Elements(in), c.expected);
    }
    // With every language available the builder stops at MENU_LANGUAGE_ROWS elements, so the array
    // here needs no spare slot. The last element is 89, the id language 16 gets above.
    MenuElementsInput all = Base(DLG_LANGUAGES);
    for (u8& a : all.abLanguages) a = 1;
    MenuElement out[MENU_DIALOG_MAX_ELEMENTS] = {};
    ASSERT_EQ(BuildDialogElements(all, out), MENU_LANGUAGE_ROWS);
    EXPECT_EQ(out[MENU_LANGUAGE_ROWS - 1].nId, 89u);
    EXPECT_EQ(out[0].nColumns, 2u) << "two languages a row";
}

// The cases take the first and last id of each run of templates together with their neighbours, so
// moving any boundary by one fails a case. For example, 11 to 16 are kind 2 with icons only from
// 13, 52 to 54 have state 1, and 73 to 92 have two columns.
TEST(MenusCatalogueTest, TemplatesFollowTheirRunsAtEveryBoundary) {
    const struct Case {
        u32 id, kind, state, columns, icons;
    } cases[] = {
        {0, 1, 0, 0, 0},      {10, 1, 0, 0, 0},    {11, 2, 0, 0, 0},    {12, 2, 0, 0, 0},   {13, 2, 0, 0, 0x110000},
        {16, 2, 0, 0, 0x110000}, {17, 1, 0, 0, 0}, {21, 0, 0, 0, 0},    {22, 1, 0, 0, 0},   {24, 0, 0, 0, 0},
        {31, 0, 0, 0, 0},     {32, 3, 0, 0, 0},    {35, 0, 0, 0, 0},    {36, 1, 0, 0, 0},   {38, 0, 0, 0, 0},
        {39, 3, 0, 0, 0},     {40, 4, 0, 0, 0},    {46, 4, 0, 0, 0},    {47, 1, 0, 0, 0},   {52, 1, 1, 0, 0},
        {54, 1, 1, 0, 0},     {55, 1, 0, 0, 0},    {56, 3, 0, 0, 0},    {57, 0, 0, 0, 0},   {68, 0, 0, 0, 0},
        {69, 1, 0, 0, 0},     {73, 1, 0, 2, 0},    {92, 1, 0, 2, 0},    {93, 1, 0, 0, 0},   {94, 3, 0, 0, 0},
        {97, 1, 0, 0, 0},     {112, 0, 0, 0, 0},   {113, 3, 0, 0, 0},   {116, 1, 0, 0, 0},  {117, 3, 0, 0, 0},
        {140, 3, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const MenuElement e = MenuElementTemplate(c.id);
        EXPECT_EQ(e.nId, c.id);
        EXPECT_EQ(e.nAltId, -1);
        EXPECT_EQ(e.nKind, c.kind);
        EXPECT_EQ(e.nState, c.state);
        EXPECT_EQ(e.nOffsetKey, 0u);
        EXPECT_EQ(e.nColumns, c.columns);
        EXPECT_EQ(e.nLayoutFlags, c.icons);
    }
}

TEST(MenusElementsTest, TheOpenDialogReadsTheWorld) {
    MenusWorld w;
    // Slot index 1 is used and finished, two languages are available with language 0 current, and
    // the window is full screen; each of the dialog checks below reads one of these.
    w.data->m_aProfiles[1].m_bActive = 1;
    w.data->m_aProfiles[1].m_bFinished = 1;
    w.strings->m_aAvailable[0] = w.strings->m_aAvailable[1] = 1;
    w.strings->m_nAvailableCount = 2;
    w.strings->m_nLanguage = 0;
    w.ctx->m_bFullScreen = 1;

    w.menus->m_nDialog = DLG_PROFILES;
    u32 count = 0;
    const MenuElement* e = w.menus->GetDialogElements(&count);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(e[0].nId, 11u);
    EXPECT_EQ(e[1].nId, 12u);
    EXPECT_EQ(e[1].nLayoutFlags, 0x110000u | 0x220000u | 0x880000u | 0x40000u);

    // Full screen and two languages give six options elements, with 50 and 47 in place of 51 and
    // nothing.
    w.menus->m_nDialog = DLG_OPTIONS;
    e = w.menus->GetDialogElements(&count);
    ASSERT_EQ(count, 6u);
    EXPECT_EQ(e[3].nId, 50u) << "full screen";
    EXPECT_EQ(e[4].nId, 47u) << "two languages";

    w.menus->m_nDialog = DLG_LANGUAGES;
    e = w.menus->GetDialogElements(&count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(e[0].nState, 0u);
    EXPECT_EQ(e[1].nState, 1u);

    // The world's own platform row is none until the shell names one: no quit then.
    w.menus->m_nDialog = DLG_MAIN;
    w.world.m_nPlatform = 0;
    w.menus->GetDialogElements(&count);
    EXPECT_EQ(count, 3u);
    // Platform row 2 drops the quit element, taking the count from 3 to 2.
    w.world.m_nPlatform = 2;
    w.menus->GetDialogElements(&count);
    EXPECT_EQ(count, 2u);

    // The quit question names a web page only while one waits to open.
    w.menus->m_nDialog = DLG_QUIT_TO_WEB;
    e = w.menus->GetDialogElements(&count);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(e[0].nId, 57u) << "no page";
    // Any stored pending address switches the first element from 57 to 58; the count stays the
    // same.
    StringCopy(w.data->m_szPendingUrl, GAME_DATA_PATH_UNITS, u"https://example.invalid/page");
    e = w.menus->GetDialogElements(&count);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(e[0].nId, 58u) << "a page waits";
}

TEST(MenusElementsTest, ElementTextsComeFromTheCommonsTable) {
    MenusWorld w;
    w.Commons()[5] = MENU_COMMONS_COUNT + 7;  // a line past the table
    char16_t out[64];
    const struct Case {
        u32 id;
        const char16_t* expected;
    } cases[] = {{0, u"text 0"}, {73, u"text 73"}, {5, u"MISSING STRING !!!"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const MenuElement e = MenuElementTemplate(c.id);
        // A negative return marks an element that takes no typing. The edit line below returns 0
        // while an entry dialog is open.
        EXPECT_LT(w.menus->GetElementText(&e, out, 64, 0), 0) << "only the edit line takes typing";
        EXPECT_EQ(Text(out), c.expected);
    }
    const MenuElement edit = MenuElementTemplate(MENU_ELEMENT_EDIT_LINE);
    w.menus->m_nDialog = DLG_PROFILE_NAME;
    EXPECT_EQ(w.menus->GetElementText(&edit, out, 64, 0), 0);

    MenusWorld bare;
    // The table is freed and nulled so that the lookup runs with no commons table at all and must
    // still write the fallback text.
    MemFree(bare.menus->m_pCommonsTable);
    bare.menus->m_pCommonsTable = nullptr;
    const MenuElement play = MenuElementTemplate(0);
    bare.menus->GetElementText(&play, out, 64, 0);
    EXPECT_EQ(Text(out), u"MISSING STRING !!!") << "before the commons table is read";
}

TEST(MenusElementsTest, AUsedSlotShowsItsNameAndPlayTime) {
    MenusWorld w;
    w.SetText(MENU_ELEMENT_SLOT_USED, u"Played");
    w.SetText(MENU_ELEMENT_SLOT_0 + 1, u"Player 2");
    ProfileRecord& r = w.data->m_aProfiles[1];
    r.m_bActive = 1;
    // 1800 frames, 59 minutes and 2 hours carry to 3:00:00, and the running second adds 1, giving
    // (03:00:01). The formatted time is also kept in the record's m_szPlayTimeText.
    r.m_tPlayTime = {1800.0f, 59, 2};
    MenuElement e = MenuElementTemplate(MENU_ELEMENT_SLOT_USED);
    e.nAltId = MENU_ELEMENT_SLOT_0 + 1;
    char16_t out[MENU_EDIT_TEXT_UNITS];

    w.menus->GetElementText(&e, out, MENU_EDIT_TEXT_UNITS, 0);
    EXPECT_EQ(Text(out), u"Player 2\nPlayed|(03:00:01)") << "no stored name: the default name";
    EXPECT_EQ(Text(r.m_szPlayTimeText), u"(03:00:01)");

    StringCopy(w.data->m_aProfileNames[1], u"Anna");
    w.menus->GetElementText(&e, out, MENU_EDIT_TEXT_UNITS, 0);
    EXPECT_EQ(Text(out), u"Anna\nPlayed|(03:00:01)");

    // A name the options file left without its terminator.
    for (char16_t& c : w.data->m_aProfileNames[1]) c = u'n';
    w.menus->GetElementText(&e, out, MENU_EDIT_TEXT_UNITS, 0);
    EXPECT_EQ(Text(out), std::u16string(PROFILE_NAME_UNITS - 1, u'n') + u"\nPlayed|(03:00:01)");
}

TEST(MenusElementsTest, LongTextsStayWithinTheBuildersBuffer) {
    MenusWorld w;
    // The 400-character texts are far longer than the buffer. The slot text and the account text
    // each have to be cut to MENU_EDIT_TEXT_UNITS - 1 characters plus a terminator, and the 16 '#'
    // units past the stated size must stay untouched.
    const std::u16string longText(400, u'x');
    w.SetText(MENU_ELEMENT_SLOT_USED, longText.c_str());
    w.SetText(MENU_ELEMENT_WEB_ACCOUNT, longText.c_str());
    w.data->m_aProfiles[0].m_bActive = 1;
    StringCopy(w.data->m_szWebLogin, u"bob");
    StringCopy(w.data->m_szWebEmail, u"a@b.c");
    MenuElement slot = MenuElementTemplate(MENU_ELEMENT_SLOT_USED);
    slot.nAltId = MENU_ELEMENT_SLOT_0;
    MenuElement account = MenuElementTemplate(MENU_ELEMENT_WEB_ACCOUNT);
    for (const MenuElement* e : {&slot, &account}) {
        SCOPED_TRACE(e->nId);
        char16_t out[MENU_EDIT_TEXT_UNITS + 16];
        for (char16_t& c : out) c = u'#';
        w.menus->GetElementText(e, out, MENU_EDIT_TEXT_UNITS, 0);
        EXPECT_EQ(StringLength(out), MENU_EDIT_TEXT_UNITS - 1u);
        for (u32 i = MENU_EDIT_TEXT_UNITS; i < MENU_EDIT_TEXT_UNITS + 16; ++i) EXPECT_EQ(out[i], u'#') << i;
    }

    w.SetText(MENU_ELEMENT_WEB_ACCOUNT, u"Account");
    char16_t out[MENU_EDIT_TEXT_UNITS];
    w.menus->GetElementText(&account, out, MENU_EDIT_TEXT_UNITS, 0);
    // With a short label the account element reads as label, '|', login, a line feed, then the
    // e-mail.
    EXPECT_EQ(Text(out), u"Account|bob\na@b.c");
}

}  // namespace
