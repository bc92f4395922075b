/*
 * Builds the list of elements each menu dialog shows, and the text drawn for each of them.
 * ReadElementsInput takes a snapshot of game flags, profile slots, web state, display mode and
 * available languages. BuildDialogElements then either runs one builder per dynamic dialog or
 * copies a fixed list from kFixedDialogs. Every id added starts from MenuElementTemplate, which
 * finds the id's run in kTemplates, and the builder may then change its state or icon flags.
 * GetDialogElements stores the result in m_aElements. GetElementText turns an element into a
 * string, converting stored names to font codes when the world uses a charset font.
 */
#include "Kestrune/interface/MenusCatalogue.h"

#include <algorithm>
#include <iterator>

#include "Kestrune/game/GameConstants.h"
#include "Kestrune/game/GameContext.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/Format.h"
#include "VaskUtils/UtilsString.h"

namespace {

// Element states: greyed, and disabled (shown but never hit).
constexpr u32 kStateGreyed = 1;
constexpr u32 kStateDisabled = 2;

// Icon flags are bits ORed into nLayoutFlags: a used, finished slot gets 0x110000 | 0x220000 |
// 0x880000 | 0x40000 = 0xBF0000. The slot and odd-language flags carry the same bits.
constexpr u32 kIconsSlot = 0x110000;         // the slot's number, clickable
constexpr u32 kIconsUsedSlot = 0x220000 | 0x880000;  // restart and delete, clickable
constexpr u32 kIconFinished = 0x40000;
constexpr u32 kIconsWebRegistered = 0x440000;
constexpr u32 kIconsLogOut = 0x880000;
constexpr u32 kIconsLanguageOdd = 0x110000;
constexpr u32 kIconsLanguageEven = 0x220000;

// One run of the template table: ids first..last share kind, state, columns and icons.
struct TemplateRun {
    // nLast is inclusive and the runs rise in order, so a run covers the ids just past the
    // previous run's nLast up to its own. E.g. id 13 passes 10 and 12 and lands in {16, 2, 0, 0,
    // 0x110000}: kind 2 with the 0x110000 icons.
    u32 nLast;
    u32 nKind;
    u32 nState;
    u32 nColumns;
    u32 nIcons;
};

constexpr TemplateRun kTemplates[] = {
    {10, 1, 0, 0, 0},         {12, 2, 0, 0, 0},  {16, 2, 0, 0, 0x110000}, {20, 1, 0, 0, 0},
    {21, 0, 0, 0, 0},         {23, 1, 0, 0, 0},  {31, 0, 0, 0, 0},        {34, 3, 0, 0, 0},
    {35, 0, 0, 0, 0},         {36, 1, 0, 0, 0},  {38, 0, 0, 0, 0},        {39, 3, 0, 0, 0},
    {46, 4, 0, 0, 0},         {51, 1, 0, 0, 0},  {54, 1, 1, 0, 0},        {55, 1, 0, 0, 0},
    {56, 3, 0, 0, 0},         {68, 0, 0, 0, 0},  {72, 1, 0, 0, 0},        {92, 1, 0, 2, 0},
    {93, 1, 0, 0, 0},         {96, 3, 0, 0, 0},  {111, 1, 0, 0, 0},       {112, 0, 0, 0, 0},
    {113, 3, 0, 0, 0},        {116, 1, 0, 0, 0}, {140, 3, 0, 0, 0},
};
// Keeps every commons id below MENU_COMMONS_COUNT inside some run; an id above them all keeps the
// defaults MenuElementTemplate starts with.
static_assert(kTemplates[std::size(kTemplates) - 1].nLast == MENU_COMMONS_COUNT - 1);

// Dialogs whose elements never change, in the order shown.
struct FixedDialog {
    i32 nDialog;
    // How many leading entries of aIds the dialog shows, from 1 to 3.
    u32 nCount;
    u32 aIds[3];
};

// BuildDialogElements appends the lists of every entry matching the dialog, whereas
// IsQuestionDialog reads only the first match; each dialog is listed once here.
constexpr FixedDialog kFixedDialogs[] = {
    {DLG_QUIT_TO_WEB, 3, {MENU_ELEMENT_QUIT_QUESTION, MENU_ELEMENT_YES, MENU_ELEMENT_NO}},
    {DLG_DELETE_PROFILE, 3, {MENU_ELEMENT_DELETE_QUESTION, MENU_ELEMENT_YES, MENU_ELEMENT_NO}},
    {DLG_RESTART_PROFILE, 3, {MENU_ELEMENT_RESTART_QUESTION, MENU_ELEMENT_YES, MENU_ELEMENT_NO}},
    {DLG_PROFILE_NAME, 2, {MENU_ELEMENT_NAME_PROMPT, MENU_ELEMENT_EDIT_LINE}},
    {DLG_WEB_LOGIN, 2, {MENU_ELEMENT_LOGIN_PROMPT, MENU_ELEMENT_EDIT_LINE}},
    {DLG_WEB_PASSWORD, 2, {MENU_ELEMENT_PASSWORD_PROMPT, MENU_ELEMENT_EDIT_LINE}},
    {DLG_WEB_EMAIL, 2, {MENU_ELEMENT_EMAIL_PROMPT, MENU_ELEMENT_EDIT_LINE}},
    {DLG_WEB_PROPOSE_REGISTER, 3, {MENU_ELEMENT_REGISTER_QUESTION, MENU_ELEMENT_WEB_YES, MENU_ELEMENT_WEB_NO}},
    {DLG_WEB_PROPOSE_SEND, 3, {MENU_ELEMENT_SEND_QUESTION, MENU_ELEMENT_WEB_YES, MENU_ELEMENT_WEB_NO}},
    {DLG_WEB_LOGOUT, 3, {MENU_ELEMENT_LOGOUT_QUESTION, MENU_ELEMENT_YES, MENU_ELEMENT_NO}},
    {DLG_WEB_SENDING, 1, {MENU_ELEMENT_PLEASE_WAIT}},
    {DLG_WEB_REGISTERING, 1, {MENU_ELEMENT_PLEASE_WAIT}},
    {DLG_WEB_SENT, 1, {MENU_ELEMENT_WEB_SENT}},
    {DLG_WEB_SEND_REFUSED, 1, {MENU_ELEMENT_WEB_SEND_REFUSED}},
    {DLG_WEB_REGISTERED, 1, {MENU_ELEMENT_WEB_REGISTERED}},
    {DLG_WEB_LOGGED_IN, 1, {MENU_ELEMENT_WEB_LOGGED_IN}},
    {DLG_WEB_BAD_LOGIN, 1, {MENU_ELEMENT_WEB_BAD_LOGIN}},
    {DLG_WEB_BAD_EMAIL, 1, {MENU_ELEMENT_WEB_BAD_EMAIL}},
    {DLG_WEB_ERROR, 1, {MENU_ELEMENT_WEB_ERROR}},
};

// Appends element templates to a dialog's array.
class ElementList {
public:
    // Add does not check bounds: out must have room for the longest list any dialog builds.
    explicit ElementList(MenuElement* out) : m_pOut(out) {}
    MenuElement& Add(u32 id) {
        m_pOut[m_nCount] = MenuElementTemplate(id);
        // A reference is returned so that the caller can override the template's state or icons.
        return m_pOut[m_nCount++];
    }
    u32 Count() const { return m_nCount; }

private:
    MenuElement* m_pOut;
    u32 m_nCount = 0;
};

bool Flag(const MenuElementsInput& in, GameDataFlag flag) { return in.abFlags[flag] != 0; }

// Without a finished game the extras are shown but closed, unless developer mode opens them.
bool ExtrasClosed(const MenuElementsInput& in) { return !in.bFinishDateSet && !Flag(in, GAME_DATA_DEVELOPER); }

void AddMain(const MenuElementsInput& in, ElementList& list) {
    list.Add(MENU_ELEMENT_PLAY);
    // The web scores row needs both the flag and a network engine; a registered account changes
    // only its icons.
    if (Flag(in, GAME_DATA_WEB_ENABLED) && in.bNetworkEngine) {
        MenuElement& web = list.Add(MENU_ELEMENT_WEB_SCORES);
        if (in.bWebRegistered) web.nLayoutFlags = kIconsWebRegistered;
    }
    const bool moreGames = Flag(in, GAME_DATA_MORE_GAMES_ENABLED);
    if (Flag(in, GAME_DATA_HAS_BONUS_LEVELS)) {
        MenuElement& extras = list.Add(MENU_ELEMENT_EXTRAS);
        // With more games enabled, extras stays open even while closed, because AddExtras then
        // still lists the more-games row inside it.
        if (ExtrasClosed(in) && !moreGames) extras.nState = kStateDisabled;
    } else if (moreGames) {
        list.Add(MENU_ELEMENT_MORE_GAMES);
    }
    list.Add(MENU_ELEMENT_OPTIONS);
    if (in.nPlatform <= 1) list.Add(MENU_ELEMENT_QUIT);
}

void AddPause(const MenuElementsInput& in, ElementList& list) {
    list.Add(MENU_ELEMENT_RESUME);
    list.Add(MENU_ELEMENT_HELP);
    list.Add(MENU_ELEMENT_OPTIONS);
    // The bonus row appears only while playing in bonus mode.
    if (in.nPlayMode == PLAY_MODE_BONUS) list.Add(MENU_ELEMENT_BONUS);
    list.Add(MENU_ELEMENT_MAIN_MENU);
}

void AddExtras(const MenuElementsInput& in, ElementList& list) {
    if (Flag(in, GAME_DATA_MORE_GAMES_ENABLED)) list.Add(MENU_ELEMENT_MORE_GAMES);
    MenuElement& bonus = list.Add(MENU_ELEMENT_BONUS);
    if (ExtrasClosed(in)) bonus.nState = kStateDisabled;
}

void AddOptions(const MenuElementsInput& in, ElementList& list, bool pause) {
    list.Add(MENU_ELEMENT_MUSIC);
    list.Add(MENU_ELEMENT_SOUNDS);
    list.Add(MENU_ELEMENT_BRIGHTNESS);
    // Exactly one of the two rows is shown, chosen by the current display mode.
    list.Add(in.bFullScreen ? MENU_ELEMENT_FULL_SCREEN : MENU_ELEMENT_WINDOWED);
    // The pause options stop after the four sound and display rows.
    if (pause) return;
    if (in.nLanguageCount > 1) list.Add(MENU_ELEMENT_LANGUAGES);
    list.Add(MENU_ELEMENT_CREDITS);
    if (in.bLegalsEnabled) list.Add(MENU_ELEMENT_LEGALS);
}

void AddProfiles(const MenuElementsInput& in, ElementList& list) {
    // Every slot always gets a row, so the list has PROFILE_COUNT elements. nAltId carries the
    // slot's own id, which GetElementText maps back to a slot by subtracting MENU_ELEMENT_SLOT_0.
    for (u32 slot = 0; slot < PROFILE_COUNT; ++slot) {
        const bool used = in.abSlotUsed[slot] != 0;
        MenuElement& e = list.Add(used ? MENU_ELEMENT_SLOT_USED : MENU_ELEMENT_SLOT_EMPTY);
        e.nAltId = static_cast<i32>(MENU_ELEMENT_SLOT_0 + slot);
        e.nLayoutFlags = kIconsSlot;
        if (used) e.nLayoutFlags |= kIconsUsedSlot;
        if (in.abSlotFinished[slot]) e.nLayoutFlags |= kIconFinished;
    }
}

void AddWebAccount(const MenuElementsInput& in, ElementList& list) {
    MenuElement& account = list.Add(MENU_ELEMENT_WEB_ACCOUNT);
    if (in.bWebRegistered) account.nLayoutFlags = kIconsLogOut;
    // The site row depends on the same flag that makes the credits logos clickable.
    if (Flag(in, GAME_DATA_PREFETCH6)) list.Add(MENU_ELEMENT_WEB_SITE);
    MenuElement& send = list.Add(MENU_ELEMENT_SEND_SCORES);
    // Sending stays disabled unless there is a network engine, web scoring, and at least one
    // finished score that was not sent.
    if (!(in.bNetworkEngine && in.bWebScoring && in.bScoresToSend)) send.nState = kStateDisabled;
}

void AddLanguages(const MenuElementsInput& in, ElementList& list) {
    u32 shown = 0;
    for (u32 language = 0; language < MENU_LANGUAGE_ROWS; ++language) {
        if (!in.abLanguages[language]) continue;
        MenuElement& e = list.Add(MENU_ELEMENT_LANGUAGE_0 + language);
        // shown counts only listed languages, so the alternation follows the visible rows: with
        // languages 0, 2 and 3 available they get odd, even, odd.
        e.nLayoutFlags = shown++ % 2 == 0 ? kIconsLanguageOdd : kIconsLanguageEven;
        // Every language but the current one is greyed.
        if (language != in.nLanguage) e.nState = kStateGreyed;
    }
}

}  // namespace

MenuElement MenuElementTemplate(u32 id) {
    MenuElement e = {id, -1, 0, 0, 0, 0, 0, 0.0f};
    for (const TemplateRun& run : kTemplates) {
        if (id > run.nLast) continue;
        e.nKind = run.nKind;
        e.nState = run.nState;
        e.nColumns = run.nColumns;
        e.nLayoutFlags = run.nIcons;
        break;
    }
    return e;
}

u32 BuildDialogElements(const MenuElementsInput& in, MenuElement* out) {
    ElementList list(out);
    // A dialog that has no builder and no entry in kFixedDialogs gets an empty list, and the count
    // 0.
    switch (in.nDialog) {
        case DLG_MAIN: AddMain(in, list); break;
        case DLG_PAUSE: AddPause(in, list); break;
        case DLG_EXTRAS: AddExtras(in, list); break;
        case DLG_OPTIONS: AddOptions(in, list, false); break;
        case DLG_PAUSE_OPTIONS: AddOptions(in, list, true); break;
        case DLG_PROFILES: AddProfiles(in, list); break;
        case DLG_WEB_ACCOUNT: AddWebAccount(in, list); break;
        case DLG_LANGUAGES: AddLanguages(in, list); break;
        default:
            for (const FixedDialog& d : kFixedDialogs) {
                if (d.nDialog != in.nDialog) continue;
                for (u32 i = 0; i < d.nCount; ++i) {
                    // The quit question speaks of a web page only when one waits.
                    const bool page = d.aIds[i] == MENU_ELEMENT_QUIT_QUESTION && in.bPageWaiting;
                    list.Add(page ? MENU_ELEMENT_QUIT_TO_WEB_QUESTION : d.aIds[i]);
                }
            }
            break;
    }
    return list.Count();
}

bool IsQuestionDialog(i32 dialog) {
    for (const FixedDialog& d : kFixedDialogs) {
        if (d.nDialog != dialog) continue;
        const u32* end = d.aIds + d.nCount;
        // Builder dialogs are never in kFixedDialogs, so they always count as non-questions.
        return std::find(d.aIds, end, MENU_ELEMENT_YES) != end || std::find(d.aIds, end, MENU_ELEMENT_WEB_YES) != end;
    }
    return false;
}

bool AnyScoreUnsent(const GameData& data) {
    for (const ProfileRecord& r : data.m_aProfiles) {
        // A score is unsent only when its profile has finished and its score is not yet marked as
        // sent.
        if (r.m_bFinished && !r.m_bScoreSent) return true;
    }
    return false;
}

// ---- CMenus: the catalogue and the element texts over the world ----

GameContext* CMenus::GetWorld() const { return GameOf(m_pContext); }

MenuElementsInput CMenus::ReadElementsInput() const {
    MenuElementsInput in;
    in.nDialog = m_nDialog;
    const GameContext* world = GetWorld();
    const GameData* data = m_pContext->m_pGameData;
    // Without game data, the flag, slot and web fields keep the values MenuElementsInput is
    // constructed with.
    if (data) {
        for (u32 i = 0; i < GAME_DATA_FLAG_COUNT; ++i) in.abFlags[i] = data->m_abFlags[i];
        for (u32 slot = 0; slot < PROFILE_COUNT; ++slot) {
            const ProfileRecord& r = data->m_aProfiles[slot];
            in.abSlotUsed[slot] = r.m_bActive;
            in.abSlotFinished[slot] = r.m_bFinished;
            // The finish date counts as set if any slot has one.
            in.bFinishDateSet = in.bFinishDateSet || r.m_bFinishDateSet;
        }
        in.bWebRegistered = data->m_bWebRegistered != 0;
        in.bScoresToSend = AnyScoreUnsent(*data);
        in.bLegalsEnabled = data->m_bLegalsEnabled != 0;
        in.nPlayMode = data->m_nPlayMode;
        // A web page waits whenever the pending URL is non-empty; this switches the quit question
        // to its web variant.
        in.bPageWaiting = data->m_szPendingUrl[0] != 0;
    }
    if (world) {
        in.bNetworkEngine = world->m_pNetworkEngine != nullptr;
        in.bWebScoring = world->m_pWebScoring != nullptr;
        in.nPlatform = world->m_nPlatform;
        if (const CStringsManager* strings = world->m_pStringsManager) {
            for (u32 i = 0; i < MENU_LANGUAGE_ROWS; ++i) in.abLanguages[i] = strings->m_aAvailable[i];
            in.nLanguageCount = strings->m_nAvailableCount;
            in.nLanguage = strings->m_nLanguage;
        }
    }
    in.bFullScreen = m_pContext->m_bFullScreen != 0;
    return in;
}

MenuElement* CMenus::GetDialogElements(u32* count) {
    const MenuElementsInput in = ReadElementsInput();
    m_bElementsFullScreen = in.bFullScreen ? 1 : 0;
    *count = BuildDialogElements(in, m_aElements);
    return m_aElements;
}

const char16_t* CMenus::GetCommonsText(u32 id) const {
    const GameContext* world = GetWorld();
    const CStringsManager* strings = world ? world->m_pStringsManager : nullptr;
    const auto* commons = static_cast<const u32*>(m_pCommonsTable);
    // A missing table, an out-of-range id, or a line past the strings table all yield
    // MISSING_STRING_TEXT.
    if (!commons || id >= MENU_COMMONS_COUNT || !strings || !strings->m_pTable) return MISSING_STRING_TEXT;
    // The commons table maps a commons id to a line of the strings table.
    const u32 line = commons[id];
    if (line >= strings->m_pTable->m_nCount) return MISSING_STRING_TEXT;
    return strings->m_pTable->Get(line);
}

void CMenus::ToFontCodes(char16_t* text) const {
    const GameContext* world = GetWorld();
    if (world && world->m_nFontType == FONT_TYPE_CHARSET && world->m_pStringsManager) {
        world->m_pStringsManager->SymbolsToText(text);
    }
}

void CMenus::FromFontCodes(char16_t* text) const {
    const GameContext* world = GetWorld();
    if (world && world->m_nFontType == FONT_TYPE_CHARSET && world->m_pStringsManager) {
        world->m_pStringsManager->TextToSymbols(text);
    }
}

char16_t CMenus::GetLineBreakSymbol() const {
    // The '|' symbol is converted whatever the font type, unlike ToFontCodes; with no strings
    // manager it is returned as '|'.
    char16_t s[2] = {u'|', 0};
    const GameContext* world = GetWorld();
    if (world && world->m_pStringsManager) world->m_pStringsManager->SymbolsToText(s);
    return s[0];
}

void CMenus::GetSlotName(u32 slot, char16_t* out, u32 size) const {
    const GameData* data = m_pContext->m_pGameData;
    // The options file may leave a name unterminated: copy within its field.
    char16_t name[PROFILE_NAME_UNITS] = {};
    if (data && slot < PROFILE_COUNT) StringCopy(name, data->m_aProfileNames[slot]);
    // An empty or missing name falls back to the slot's default text, which is already in font
    // codes.
    if (name[0] == 0) {
        StringCopy(out, size, GetCommonsText(MENU_ELEMENT_SLOT_0 + slot));
        return;
    }
    ToFontCodes(name);
    StringCopy(out, size, name);
}

i32 CMenus::GetElementText(const MenuElement* element, char16_t* out, u32 size, u32 mode) {
    if (!out || size == 0) return ERR_FAIL;
    out[0] = 0;
    if (!element) return ERR_FAIL;
    GameData* data = m_pContext->m_pGameData;
    // Non-slot elements give an out-of-range value here, so the slot checks below fail for them.
    const u32 slot = static_cast<u32>(element->nAltId) - MENU_ELEMENT_SLOT_0;
    if (element->nId == MENU_ELEMENT_EDIT_LINE) return GetEditLineText(out, size, mode);
    if (element->nId == MENU_ELEMENT_SLOT_USED && data && slot < PROFILE_COUNT) {
        char16_t name[PROFILE_NAME_UNITS];
        GetSlotName(slot, name, PROFILE_NAME_UNITS);
        ProfileRecord& record = data->m_aProfiles[slot];
        // Refreshes the record's play-time text before it is used in the line below.
        FormatPlayTime(&record);
        FormatString(out, size, u"%s\n%s%c%s", name, GetCommonsText(MENU_ELEMENT_SLOT_USED), GetLineBreakSymbol(),
                     record.m_szPlayTimeText);
        return ERR_FAIL;
    }
    if (element->nId == MENU_ELEMENT_WEB_ACCOUNT && data) {
        char16_t login[WEB_LOGIN_UNITS], email[WEB_EMAIL_UNITS];
        // The account strings are copied into local buffers first, so the font conversion leaves
        // the stored login and email unchanged.
        StringCopy(login, data->m_szWebLogin);
        StringCopy(email, data->m_szWebEmail);
        ToFontCodes(login);
        ToFontCodes(email);
        FormatString(out, size, u"%s%c%s\n%s", GetCommonsText(MENU_ELEMENT_WEB_ACCOUNT), GetLineBreakSymbol(), login,
                     email);
        return ERR_FAIL;
    }
    // Every other element shows its commons text unchanged.
    StringCopy(out, size, GetCommonsText(element->nId));
    return ERR_FAIL;
}
