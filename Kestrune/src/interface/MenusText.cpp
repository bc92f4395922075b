#include "Kestrune/interface/MenusCatalogue.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "Kestrune/game/GameConstants.h"
#include "Kestrune/game/GameContext.h"

#include "VaskUtils/Format.h"
#include "VaskUtils/UtilsString.h"

namespace {

constexpr char16_t kNameSymbols[] =
    u" +-*/=<>[](){}#.,;:!$&\"'|_@\u00A1\u00BF0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr char16_t kFirstAccented = 0x00C0;
constexpr char16_t kLastAccented = 0x00FF;
constexpr char16_t kDivisionSign = 0x00F7;

// A profile name's characters: the symbols, digits and letters, then the
// accented Latin-1 letters (the division sign is no letter).
constexpr auto kNameCharacters = [] {
    constexpr std::size_t symbols = std::size(kNameSymbols) - 1;
    std::array<char16_t, symbols + (kLastAccented - kFirstAccented) + 1> out{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < symbols; ++i) out[n++] = kNameSymbols[i];
    for (char16_t c = kFirstAccented; c <= kLastAccented; ++c) {
        if (c != kDivisionSign) out[n++] = c;
    }
    out[n] = 0;
    return out;
}();
static_assert(std::size(kNameSymbols) - 1 == 1 + 28 + 10 + 26 + 26, "space, 28 symbols, digits, letters");

constexpr char16_t kLoginCharacters[] = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr char16_t kPasswordCharacters[] = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";
constexpr char16_t kEmailCharacters[] = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789@+-._";

constexpr MenuEditRule kEditRules[] = {
    {12, kNameCharacters.data(), 13},
    {12, kLoginCharacters, 13},
    {12, kPasswordCharacters, 13},
    {32, kEmailCharacters, 33},
};

// The play time the second access word gives a slot's finished game.
constexpr f32 kFinishedFrames = 1680.0f;
constexpr u8 kFinishedMinutes = 21;
constexpr u8 kFinishedHours = 11;
// Frames stay below a minute, or reach it exactly before their carry; more
// comes only from a damaged record, and must not overflow the conversion.
constexpr f32 kMostSeconds = 60.0f;

bool IsControl(char16_t c) { return c < 0x20 || c == 0x7F; }

struct Clock {
    i32 hours, minutes, seconds;
};

// "No time" is all zero, whatever second a running game would add.
Clock ClockOf(const PlayTime& t, i32 extraSecond) {
    const bool none = t.m_nHours == PLAY_TIME_NO_UNIT || t.m_nMinutes == PLAY_TIME_NO_UNIT ||
                      !(t.m_fFrames < PLAY_TIME_NO_FRAMES);
    if (none) return {0, 0, 0};
    f32 seconds = std::trunc(t.m_fFrames / GAME_FRAMES_PER_SECOND);
    if (!(seconds > 0.0f)) seconds = 0.0f;
    if (seconds > kMostSeconds) seconds = kMostSeconds;
    return {t.m_nHours, t.m_nMinutes, static_cast<i32>(seconds) + extraSecond};
}

}  // namespace

void MakeFinishedRecord(ProfileRecord& record, u32 levelCount) {
    record.m_bActive = 1;
    record.m_bFinished = 1;
    record.m_bScoreSent = 0;
    record.m_bFinishDateSet = 1;
    record.m_tPlayTime = {kFinishedFrames, kFinishedMinutes, kFinishedHours};
    // A slot never played holds "no time" per level, which a score request cannot send.
    if (record.m_pLevelTimes) {
        for (u32 i = 0; i < levelCount; ++i) record.m_pLevelTimes[i] = {0.0f, 0, 0};
    }
}

bool IsEntryLineElement(u32 id) {
    switch (id) {
        case MENU_ELEMENT_LOGIN_PROMPT:
        case MENU_ELEMENT_PASSWORD_PROMPT:
        case MENU_ELEMENT_EMAIL_PROMPT:
        case MENU_ELEMENT_EDIT_LINE:
        case MENU_ELEMENT_NAME_PROMPT:
            return true;
        default:
            return false;
    }
}

const MenuEditRule* GetMenuEditRule(i32 dialog) {
    if (dialog < DLG_PROFILE_NAME || dialog > DLG_WEB_EMAIL) return nullptr;
    return &kEditRules[dialog - DLG_PROFILE_NAME];
}

void CleanEnteredText(char16_t* text, bool trim) {
    if (!text) return;
    char16_t* w = text;
    for (const char16_t* r = text; *r; ++r) {
        if (!IsControl(*r)) *w++ = *r;
    }
    *w = 0;
    if (!trim) return;
    while (w > text && w[-1] == u' ') *--w = 0;
    const char16_t* start = text;
    while (*start == u' ') ++start;
    if (start == text) return;
    char16_t* d = text;
    while ((*d++ = *start++) != 0) {
    }
}

bool IsAcceptableEmail(const char16_t* text) {
    return CountChar(text, u'@') == 1 && CountChar(text, u'.') >= 1 && StringLength(text) > 4;
}

void FormatPlayTimeText(const ProfileRecord& record, char16_t* out, u32 size) {
    // A game in progress counts the second it is in.
    Clock c = record.m_bActive ? ClockOf(record.m_tPlayTime, 1) : ClockOf(record.m_tBestTime, 0);
    if (c.seconds >= 60) {
        c.seconds -= 60;
        ++c.minutes;
    }
    if (c.minutes >= 60) {
        c.minutes -= 60;
        ++c.hours;
    }
    FormatString(out, size, u"(%02d:%02d:%02d)", c.hours, c.minutes, c.seconds);
}

// ---- CMenus: the entry dialogs over the world ----

namespace {

// Places in CMenusManager::m_aNavButtons.
constexpr u32 kNavClose = 0;
constexpr u32 kNavNext = 2;
constexpr u32 kNavPrevious = 4;

}  // namespace

bool CMenus::GetEditRule(u8* maxLength, const char16_t** allowed) const {
    const MenuEditRule* rule = GetMenuEditRule(m_nDialog);
    if (!rule) return false;
    if (maxLength) *maxLength = rule->nMaxLength;
    if (allowed) *allowed = rule->szAllowed;
    return true;
}

i32 CMenus::GetEditLineText(char16_t* out, u32 size, u32 mode) {
    const MenuEditRule* rule = GetMenuEditRule(m_nDialog);
    const GameData* data = m_pContext->m_pGameData;
    if (!rule || !data) return 0;
    if (mode == 1) {
        const f32 room = m_aNavButtons[kNavNext].x - m_aNavButtons[kNavPrevious].x - 3.0f * m_fNormalButtonHalfWidth;
        GetWidestChar(out, size, rule->nSampleLength, rule->szAllowed, std::trunc(room));
        // The password's sample is measured as typed.
        if (m_nDialog != DLG_WEB_PASSWORD) ToFontCodes(out);
        return 0;
    }
    // A slot's name is edited from the name it has; the options file may
    // leave it unterminated.
    if (m_nDialog == DLG_PROFILE_NAME && data->m_nCurrentProfile < PROFILE_COUNT) {
        char16_t name[PROFILE_NAME_UNITS] = {};
        StringCopy(name, data->m_aProfileNames[data->m_nCurrentProfile]);
        StringCopy(out, size, name);
    }
    if (m_nDialog == DLG_WEB_LOGIN) StringCopy(out, size, data->m_szWebLogin);
    if (m_nDialog == DLG_WEB_EMAIL) StringCopy(out, size, data->m_szWebEmail);
    ToFontCodes(out);
    return 0;
}

u16 CMenus::GetElementWidth(const MenuElement* element) {
    if (!element || !IsEntryLineElement(element->nId)) return CMenusManager::GetElementWidth(element);
    const u16 half = static_cast<u16>(m_pContext->m_nVirtualWidth / 2);
    const u16 a = static_cast<u16>(half - static_cast<u16>(static_cast<i32>(m_aNavButtons[kNavPrevious].x)));
    const u16 b = static_cast<u16>(static_cast<u16>(static_cast<i32>(m_aNavButtons[kNavClose].x)) - half);
    const u16 border = static_cast<u16>(static_cast<i32>(6.0f * m_fNormalButtonHalfWidth));
    return static_cast<u16>(2 * std::min(a, b) - border);
}

void CMenus::FormatPlayTime(ProfileRecord* record) {
    if (!record) return;
    FormatPlayTimeText(*record, record->m_szPlayTimeText, PLAY_TIME_TEXT_UNITS);
    ToFontCodes(record->m_szPlayTimeText);
}

void CMenus::ValidateEditText(void (CMenus::*validator)(char16_t* text)) {
    char16_t text[MENU_EDIT_TEXT_UNITS];
    StringCopy(text, m_szEditText);
    (this->*validator)(text);
}

void CMenus::ReadEnteredText(char16_t* text, bool trim) const {
    FromFontCodes(text);
    CleanEnteredText(text, trim);
}

void CMenus::SaveEnteredOptions() {
    // Names and the account live in the options file: written as soon as they
    // change, so that a crash later loses none. Before the load completes the
    // player's file is left alone.
    GameContext* world = GetWorld();
    if (world && world->IsLoadCompleted()) world->SaveOptions();
}

void CMenus::OnProfileNameEntered(char16_t* text) {
    GameContext* world = GetWorld();
    GameData* data = m_pContext->m_pGameData;
    if (!text || !data || data->m_nCurrentProfile >= PROFILE_COUNT) return;
    const u32 slot = data->m_nCurrentProfile;
    ProfileRecord& record = data->m_aProfiles[slot];
    ReadEnteredText(text, true);
    if (text[0] != 0) {
        char16_t defaultName[MENU_EDIT_TEXT_UNITS];
        StringCopy(defaultName, GetCommonsText(MENU_ELEMENT_SLOT_0 + slot));
        FromFontCodes(defaultName);
        // The default name stays out of the options file, so that another language shows its own.
        if (StringEqual(text, defaultName) != 0) {
            StringCopy(data->m_aProfileNames[slot], text);
            SaveEnteredOptions();
        }
        if (StringEqual(text, MENU_ACCESS_WORD) == 0) {
            data->m_abFlags[GAME_DATA_DEVELOPER] = 1;
            data->m_abFlags[GAME_DATA_OPTION1] = 1;
            data->m_abFlags[GAME_DATA_DEBUG_OVERLAY] = 1;
        } else if (StringEqual(text, MENU_ACCESS_WORD_FINISHED) == 0) {
            data->m_abFlags[GAME_DATA_DEVELOPER] = 1;
            data->m_abFlags[GAME_DATA_DEBUG_OVERLAY] = 1;
            MakeFinishedRecord(record, world ? world->m_nLevelCount : 0);
        }
    }
    if (!record.m_bActive) {
        m_nCommand = MENU_COMMAND_NEW_GAME;
    } else {
        OpenDialog(DLG_PROFILES, 0);
    }
}

bool CMenus::StoreAccountText(char16_t* text, AccountField field, i32 next, bool (*accept)(const char16_t*)) {
    GameData* data = m_pContext->m_pGameData;
    if (!text || !data) return false;
    ReadEnteredText(text, false);
    if (text[0] == 0 || (accept && !accept(text))) return false;
    switch (field) {
        case AccountField::Login: StringCopy(data->m_szWebLogin, text); break;
        case AccountField::Password: StringCopy(data->m_szWebPassword, text); break;
        case AccountField::Email: StringCopy(data->m_szWebEmail, text); break;
    }
    SaveEnteredOptions();
    OpenDialog(next, 0);
    return true;
}

void CMenus::OnLoginEntered(char16_t* text) { StoreAccountText(text, AccountField::Login, DLG_WEB_PASSWORD, nullptr); }

void CMenus::OnPasswordEntered(char16_t* text) {
    StoreAccountText(text, AccountField::Password, DLG_WEB_EMAIL, nullptr);
}

void CMenus::OnEmailEntered(char16_t* text) {
    // The account request goes out two frames later, once the waiting dialog shows.
    if (StoreAccountText(text, AccountField::Email, DLG_WEB_REGISTERING, &IsAcceptableEmail)) m_nWebStep = 1;
}
