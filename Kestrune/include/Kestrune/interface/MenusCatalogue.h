#pragma once
// The game's dialogs as data: the 141 element templates, the choice of
// elements each dialog makes from what the world holds, the typing rules of
// the entry dialogs and the play-time text of a profile slot. Everything here
// is a pure function of its arguments, so that it runs without a world.
#include "Kestrune/game/GameData.h"
#include "Kestrune/interface/Menus.h"

// The most elements one dialog holds: the languages dialog, one per language.
constexpr u32 MENU_DIALOG_MAX_ELEMENTS = MENU_LANGUAGE_ROWS;

// What the dialog catalogue reads of the world when a dialog opens.
struct MenuElementsInput {
    i32 nDialog = -1;
    u8 abFlags[GAME_DATA_FLAG_COUNT] = {};
    u8 abSlotUsed[PROFILE_COUNT] = {};      // ProfileRecord::m_bActive
    u8 abSlotFinished[PROFILE_COUNT] = {};  // ProfileRecord::m_bFinished
    // Some profile has a finish date; without one (and without developer mode) the extras stay closed.
    bool bFinishDateSet = false;
    bool bWebRegistered = false;
    bool bNetworkEngine = false;
    bool bWebScoring = false;
    bool bScoresToSend = false;
    u8 abLanguages[MENU_LANGUAGE_ROWS] = {};  // available languages
    u32 nLanguageCount = 0;               // how many the strings manager offers
    u32 nLanguage = 0;                    // the current one
    bool bFullScreen = false;
    u32 nPlatform = 0;
    bool bLegalsEnabled = false;
    u32 nPlayMode = PLAY_MODE_NONE;
    bool bPageWaiting = false;  // a web page the player chose opens as the game ends
};

// The template of an element id; an id past the table gives a plain text line.
MenuElement MenuElementTemplate(u32 id);
// The elements of in.nDialog, in the order shown, into out (room for
// MENU_DIALOG_MAX_ELEMENTS); returns their count, 0 for a dialog number that
// names no dialog.
u32 BuildDialogElements(const MenuElementsInput& in, MenuElement* out);
// Whether the dialog asks a yes-or-no question: until it is answered nothing
// behind it takes a click.
bool IsQuestionDialog(i32 dialog);
// Whether some profile finished the game and its score was not sent.
bool AnyScoreUnsent(const GameData& data);

// What an entry dialog lets the player type.
struct MenuEditRule {
    u8 nMaxLength;
    const char16_t* szAllowed;
    // Characters of the measuring sample that sizes the dialog.
    u32 nSampleLength;
};
// The prompts and the edit line of the entry dialogs: as wide as the
// navigation buttons leave room for, two lines high.
bool IsEntryLineElement(u32 id);
// The rule of dialogs 10-13, null for every other dialog.
const MenuEditRule* GetMenuEditRule(i32 dialog);

// The developer access words typed as a profile name.
inline constexpr char16_t MENU_ACCESS_WORD[] = u"quendrial";
inline constexpr char16_t MENU_ACCESS_WORD_FINISHED[] = u"quendrial*";

// The second access word's record: a game finished in 11 h 21 min and 1680
// frames whose score is not sent; the first levelCount level times become zero.
void MakeFinishedRecord(ProfileRecord& record, u32 levelCount);

// Drops control characters (the edit field's wrapping inserts line feeds),
// then, with trim, leading and trailing spaces; in place.
void CleanEnteredText(char16_t* text, bool trim);
// Exactly one "@", at least one "." and more than four characters.
bool IsAcceptableEmail(const char16_t* text);
// The play time of a slot's button, "(hh:mm:ss)" into out (size units, at
// least one): a slot in use shows its play time counting the running second,
// another slot its best time; "no time" shows as zero.
void FormatPlayTimeText(const ProfileRecord& record, char16_t* out, u32 size);
