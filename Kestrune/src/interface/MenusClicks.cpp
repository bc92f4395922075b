// What the dialogs do: a click on an element, the sliders dragged, and the
// close, validate and previous buttons of each dialog.
#include <cmath>

#include "Kestrune/game/GameContext.h"
#include "Kestrune/game/GameData.h"
#include "Kestrune/interface/Menus.h"
#include "Kestrune/web/WebScoring.h"
#include "Vask3D_ToolBox/BrightnessManager.h"
#include "Vask3D_ToolBox/MusicManager.h"
#include "Vask3D_ToolBox/SoundsManager.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/UtilsString.h"
#include "platform/Window.h"

namespace {

// Decoration bits are OR-ed into element ids. OnElementClicked masks them off to split an id into
// its icon and its element.
constexpr u32 kIconBits =
    MENU_DECORATION_LEFT | MENU_DECORATION_RIGHT | MENU_DECORATION_INNER_LEFT | MENU_DECORATION_INNER_RIGHT;
// The language ids a click may report; the dialog shows only the table's rows.
constexpr u32 kLastLanguageId = 92;
// A slider clicks again only this far from where it last clicked.
constexpr f32 kSliderClickStep = 0.075f;
// Brightness is held as a byte from 0 to 255 while sliders run from 0 to 1. A value of 0.5 gives
// 127.5, truncated to 127.
constexpr f32 kBrightnessScale = 255.0f;
constexpr u32 kHelpFromMenu = 9;

GameData* DataOf(WorldContext* context) { return context->m_pGameData; }

// The modulo keeps the index inside the array even if m_nCurrentProfile holds a larger number.
ProfileRecord* CurrentRecord(GameData* data) { return &data->m_aProfiles[data->m_nCurrentProfile % PROFILE_COUNT]; }

// Returns at the first record that passes test; false when none does.
bool AnyProfile(const GameData* data, bool (*test)(const ProfileRecord&)) {
    for (const ProfileRecord& r : data->m_aProfiles) {
        if (test(r)) return true;
    }
    return false;
}

// Slot elements form the half-open range of PROFILE_COUNT ids starting at MENU_ELEMENT_SLOT_0.
bool IsSlotElement(u32 element) {
    return element >= MENU_ELEMENT_SLOT_0 && element < MENU_ELEMENT_SLOT_0 + PROFILE_COUNT;
}

// The element under a point of the open dialog, or null.
C3DContainer* ElementAt(C3DContainer* dialog, const f32* point) { return dialog ? dialog->FindAt(point) : nullptr; }

// The slider an id names (0 music, 1 sounds, 2 brightness), or -1.
i32 SliderIndex(u32 id) {
    switch (id) {
    case MENU_ELEMENT_MUSIC:
        return 0;
    case MENU_ELEMENT_SOUNDS:
        return 1;
    case MENU_ELEMENT_BRIGHTNESS:
        return 2;
    default:
        return -1;
    }
}

// The web client stops whatever it was doing for a dialog that closes.
void CancelWebScoring(GameContext* world) {
    // Does nothing unless both the network engine and the web client exist.
    if (world && world->m_pNetworkEngine && world->m_pWebScoring) world->m_pWebScoring->Cancel();
}

}  // namespace

// A click here needs the press point and the current point on the same dialog element. The result
// is whatever the element's handler returns.
bool CMenus::OnClick() {
    const WorldContext* ctx = m_pContext;
    C3DContainer* pressed = ElementAt(m_pDialogContainer, ctx->m_vMousePressPos);
    if (!pressed || pressed != ElementAt(m_pDialogContainer, ctx->m_vMousePos)) return false;
    return OnElementClicked(pressed->GetId());
}

bool CMenus::OnElementClicked(u32 id) {
    // For example, a slot id OR-ed with MENU_DECORATION_RIGHT gives an icon of
    // MENU_DECORATION_RIGHT and the bare slot element, so it goes to OnIconClicked.
    const u32 icon = id & kIconBits;
    const u32 element = id & ~kIconBits;
    // The language test comes first. A language element with no icon or only a left or right bit
    // goes to OnLanguageClicked, and its result is final. Inner icon bits fall through to
    // OnIconClicked.
    if (element >= MENU_ELEMENT_LANGUAGE_0 && element <= kLastLanguageId &&
        (icon == 0 || icon == MENU_DECORATION_LEFT || icon == MENU_DECORATION_RIGHT)) {
        return OnLanguageClicked(element - MENU_ELEMENT_LANGUAGE_0);
    }
    if (icon) return OnIconClicked(element, icon);
    if (IsSlotElement(element)) return OnSlotClicked(element - MENU_ELEMENT_SLOT_0);
    // Each group answers only for its own ids.
    return OnMenuButtonClicked(id) || OnOptionsClicked(id) || OnWebAccountClicked(id) || OnTypingClicked(id) ||
           OnQuestionClicked(id) || OnNavigationClicked(id);
}

// Only a language the strings manager can load is one to change to.
bool CMenus::OnLanguageClicked(u32 language) {
    GameContext* world = GameOf(m_pContext);
    CStringsManager* strings = world ? world->m_pStringsManager : nullptr;
    // The language must be below LANGUAGE_COUNT and flagged available.
    if (!strings || language >= LANGUAGE_COUNT || !strings->m_aAvailable[language]) return false;
    if (language != strings->m_nLanguage) world->ChangeLanguage(language);
    // The language is changed only when it differs, but the dialog closes either way. OnClose from
    // the languages dialog leads back to options.
    OnClose();
    return true;
}

// The slots' rename and delete icons, and the web account's log-out icon.
bool CMenus::OnIconClicked(u32 element, u32 icon) {
    GameData* data = DataOf(m_pContext);
    if (element == MENU_ELEMENT_WEB_ACCOUNT && icon == MENU_DECORATION_INNER_RIGHT) {
        OpenDialog(DLG_WEB_LOGOUT, 0);
        return true;
    }
    if (!IsSlotElement(element) || (icon != MENU_DECORATION_RIGHT && icon != MENU_DECORATION_INNER_RIGHT)) return false;
    // The slot becomes the current profile before the dialog opens, so the dialog acts on it.
    data->m_nCurrentProfile = static_cast<u8>(element - MENU_ELEMENT_SLOT_0);
    if (icon == MENU_DECORATION_RIGHT) {
        OpenDialog(DLG_PROFILE_NAME, 0);
    } else {
        // Only a slot in use has something to delete; any other is shown again.
        OpenDialog(CurrentRecord(data)->m_bActive ? DLG_DELETE_PROFILE : m_nDialog, 0);
    }
    return true;
}

bool CMenus::OnSlotClicked(u32 slot) {
    GameData* data = DataOf(m_pContext);
    data->m_nCurrentProfile = static_cast<u8>(slot);
    const ProfileRecord* record = CurrentRecord(data);
    if (!record->m_bActive) {
        OpenDialog(DLG_PROFILE_NAME, 0);
    } else if (record->m_bFinished) {
        OpenDialog(DLG_RESTART_PROFILE, 0);
    } else {
        // An active, unfinished profile skips every dialog and continues the game.
        m_nCommand = MENU_COMMAND_CONTINUE;
    }
    return true;
}

// The main, pause and extras menus' buttons.
bool CMenus::OnMenuButtonClicked(u32 id) {
    GameContext* world = GameOf(m_pContext);
    GameData* data = DataOf(m_pContext);
    switch (id) {
    case MENU_ELEMENT_PLAY:
        if (AnyProfile(data, [](const ProfileRecord& r) { return r.m_bActive != 0; })) {
            OpenDialog(DLG_PROFILES, 0);
        } else {
            // With no active profile, slot 0 is taken and goes straight to naming.
            data->m_nCurrentProfile = 0;
            OpenDialog(DLG_PROFILE_NAME, 0);
        }
        return true;
    case MENU_ELEMENT_EXTRAS:
        if (data->m_abFlags[GAME_DATA_MORE_GAMES_ENABLED]) {
            OpenDialog(DLG_EXTRAS, 0);
        } else {
            m_nCommand = MENU_COMMAND_BONUS;
        }
        return true;
    case MENU_ELEMENT_WEB_SCORES:
        // A registered player goes to the account dialog; anyone else is offered registration
        // first.
        OpenDialog(data->m_bWebRegistered ? DLG_WEB_ACCOUNT : DLG_WEB_PROPOSE_REGISTER, 0);
        return true;
    case MENU_ELEMENT_OPTIONS:
        // Options opened from pause return to pause on close, as OnClose shows.
        OpenDialog(m_nDialog == DLG_PAUSE ? DLG_PAUSE_OPTIONS : DLG_OPTIONS, 0);
        return true;
    case MENU_ELEMENT_MORE_GAMES:
    case MENU_ELEMENT_BONUS:
    case MENU_ELEMENT_CREDITS:
    case MENU_ELEMENT_LEGALS:
        // The element's id is its command.
        m_nCommand = static_cast<i32>(id);
        return true;
    case MENU_ELEMENT_QUIT:
        // A yes calls Quit; closing the question instead clears the waiting address.
        OpenDialog(DLG_QUIT_TO_WEB, 0);
        return true;
    case MENU_ELEMENT_MAIN_MENU:
        if (world) world->ReturnToMainMenu();
        return true;
    case MENU_ELEMENT_RESUME:
        if (world) world->ResumePlaying();
        return true;
    case MENU_ELEMENT_HELP:
        if (world) world->ShowHelp(kHelpFromMenu);
        return true;
    default:
        return false;
    }
}

bool CMenus::OnOptionsClicked(u32 id) {
    GameContext* world = GameOf(m_pContext);
    switch (id) {
    case MENU_ELEMENT_LANGUAGES:
        OpenDialog(DLG_LANGUAGES, 0);
        return true;
    case MENU_ELEMENT_FULL_SCREEN:
    case MENU_ELEMENT_WINDOWED: {
        // The dialog number is kept before the window is made again, then reopened from this copy.
        const i32 dialog = m_nDialog;
        if (world && Failed(world->RecreateWindow(u"Kestrune", world->m_szGameName,
                                                  m_pContext->m_bFullScreen ? 0 : 1, 0))) {
            PostQuitMessage(0);
        }
        // Built again, the dialog offers the other mode.
        OpenDialog(dialog, 0);
        return true;
    }
    default:
        return false;
    }
}

bool CMenus::OnWebAccountClicked(u32 id) {
    GameContext* world = GameOf(m_pContext);
    switch (id) {
    case MENU_ELEMENT_WEB_SITE:
        if (world) world->RequestOpenUrl(DataOf(m_pContext)->m_szMainWebSiteUrl);
        return true;
    case MENU_ELEMENT_SEND_SCORES:
        OpenDialog(DLG_WEB_PROPOSE_SEND, 0);
        return true;
    default:
        return false;
    }
}

// The prompts and the edit line of the dialogs that take a typed text.
bool CMenus::OnTypingClicked(u32 id) {
    switch (id) {
    case MENU_ELEMENT_LOGIN_PROMPT:
        // Each prompt validates the edit text with the same callback that OnValidate uses for the
        // matching dialog.
        ValidateEditText(&CMenus::OnLoginEntered);
        return true;
    case MENU_ELEMENT_PASSWORD_PROMPT:
        ValidateEditText(&CMenus::OnPasswordEntered);
        return true;
    case MENU_ELEMENT_EMAIL_PROMPT:
        ValidateEditText(&CMenus::OnEmailEntered);
        return true;
    case MENU_ELEMENT_EDIT_LINE:
        // The edit line takes the click but does nothing, so no later handler sees it.
        return true;
    case MENU_ELEMENT_NAME_PROMPT:
        OpenDialog(DLG_PROFILE_NAME, 0);
        return true;
    default:
        return false;
    }
}

// The answers of the questions; a web question's "no" closes as the close button does.
bool CMenus::OnQuestionClicked(u32 id) {
    GameData* data = DataOf(m_pContext);
    switch (id) {
    case MENU_ELEMENT_YES:
        OnYesClicked();
        return true;
    case MENU_ELEMENT_NO:
        OnClose();
        return true;
    case MENU_ELEMENT_WEB_YES:
        if (m_nDialog == DLG_WEB_PROPOSE_REGISTER) {
            // Registration starts with the password cleared and the edit text filled with the
            // stored login.
            data->m_szWebPassword[0] = 0;
            StringCopy(m_szEditText, MENU_EDIT_TEXT_UNITS, data->m_szWebLogin);
            OpenDialog(DLG_WEB_LOGIN, 0);
        } else if (m_nDialog == DLG_WEB_PROPOSE_SEND) {
            StartScoreSending();
        }
        return true;
    default:
        return false;
    }
}

// Only four dialogs act on yes; in any other, yes does nothing.
void CMenus::OnYesClicked() {
    GameContext* world = GameOf(m_pContext);
    GameData* data = DataOf(m_pContext);
    switch (m_nDialog) {
    case DLG_QUIT_TO_WEB:
        if (world) world->Quit();
        break;
    case DLG_DELETE_PROFILE:
        // The profile is cleared, then the slot list is shown again.
        if (world) world->ClearProfile(data->m_nCurrentProfile, true);
        OpenDialog(DLG_PROFILES, 0);
        break;
    case DLG_RESTART_PROFILE: {
        ProfileRecord* record = CurrentRecord(data);
        // A restarted profile becomes active and unfinished before the new game starts.
        record->m_bActive = 1;
        record->m_bFinished = 0;
        m_nCommand = MENU_COMMAND_NEW_GAME;
        break;
    }
    case DLG_WEB_LOGOUT:
        // Logging out clears every stored credential along with the registered flag.
        data->m_bWebRegistered = 0;
        data->m_szWebLogin[0] = 0;
        data->m_szWebPassword[0] = 0;
        data->m_szWebEmail[0] = 0;
        OpenDialog(DLG_MAIN, 0);
        break;
    default:
        break;
    }
}

bool CMenus::OnNavigationClicked(u32 id) {
    switch (id) {
    // The web question's no shares the close path; next and next-ex both validate.
    case MENU_ELEMENT_WEB_NO:
    case NAV_CLOSE:
    case NAV_CLOSE_EX:
        OnClose();
        return true;
    case NAV_PREV:
        OnPrevious();
        return true;
    case NAV_NEXT:
    case NAV_NEXT_EX:
        OnValidate();
        return true;
    default:
        return false;
    }
}

bool CMenus::DragSliders() {
    const WorldContext* ctx = m_pContext;
    C3DContainer* pressed = ElementAt(m_pDialogContainer, ctx->m_vMousePressPos);
    if (!pressed || pressed != ElementAt(m_pDialogContainer, ctx->m_vMousePos)) return false;
    const u32 id = pressed->GetId();
    const i32 slider = SliderIndex(id);
    if (slider < 0) return false;
    GameContext* world = GameOf(m_pContext);
    const f32 v = GetSliderValue(pressed);
    if (world) {
        // Each setting is applied only when its engine or manager exists.
        if (id == MENU_ELEMENT_MUSIC && world->m_pAudioEngine) world->SetMusicVolume(v, true);
        if (id == MENU_ELEMENT_SOUNDS && world->m_pAudioEngine) world->SetSoundVolume(v);
        if (id == MENU_ELEMENT_BRIGHTNESS && world->m_pBrightnessManager) {
            world->m_pBrightnessManager->SetBrightness(static_cast<u8>(v * kBrightnessScale));
        }
    }
    // Dragged slowly, a slider clicks every few steps rather than at each.
    f32& last = m_afSliderClickValues[slider];
    if (std::fabs(last - v) > kSliderClickStep) {
        last = v;
        PlayClickSound();
    }
    return false;
}

// Gives the current setting for a slider element on a 0 to 1 scale. It returns -1 when the
// element, the world or the needed manager is missing, or when the element is no slider.
f32 CMenus::GetElementValue(const MenuElement* element) {
    GameContext* world = GameOf(m_pContext);
    if (!element || !world) return -1.0f;
    switch (element->nId) {
    case MENU_ELEMENT_MUSIC:
        return world->m_pAudioEngine && world->m_pMusicManager ? world->m_pMusicManager->m_fVolume : -1.0f;
    case MENU_ELEMENT_SOUNDS:
        return world->m_pAudioEngine && world->m_pSoundsManager ? world->m_pSoundsManager->m_fVolume : -1.0f;
    case MENU_ELEMENT_BRIGHTNESS:
        return world->m_pBrightnessManager
                   ? static_cast<f32>(world->m_pBrightnessManager->m_nBrightness) * (1.0f / kBrightnessScale)
                   : -1.0f;
    default:
        return -1.0f;
    }
}

// Picks the dialog to go back to from the open one. Any dialog without its own case returns to the
// main dialog.
void CMenus::OnClose() {
    GameContext* world = GameOf(m_pContext);
    switch (m_nDialog) {
    case DLG_PAUSE_OPTIONS:
        OpenDialog(DLG_PAUSE, 0);
        break;
    case DLG_DELETE_PROFILE:
    case DLG_RESTART_PROFILE:
    case DLG_PROFILE_NAME:
        OpenDialog(DLG_PROFILES, 0);
        break;
    case DLG_WEB_SENDING:
    case DLG_WEB_REGISTERING:
        // A closed waiting dialog also stops the sequence, so that no
        // reply pops up over the dialog the player went back to.
        CancelWebScoring(world);
        m_nWebStep = 0;
        // Closing the sending dialog goes back to the account dialog; closing the registering one
        // goes to the main dialog.
        OpenDialog(m_nDialog == DLG_WEB_SENDING ? DLG_WEB_ACCOUNT : DLG_MAIN, 0);
        break;
    case DLG_WEB_SENT:
    case DLG_WEB_SEND_REFUSED:
    case DLG_WEB_ERROR:
        CancelWebScoring(world);
        OpenDialog(DLG_MAIN, 0);
        break;
    case DLG_WEB_REGISTERED:
    case DLG_WEB_LOGGED_IN: {
        CancelWebScoring(world);
        // After registering or logging in, sending is offered when any finished profile's score is
        // still unsent.
        const bool unsent = AnyProfile(DataOf(m_pContext),
                                       [](const ProfileRecord& r) { return r.m_bFinished && !r.m_bScoreSent; });
        OpenDialog(unsent ? DLG_WEB_PROPOSE_SEND : DLG_MAIN, 0);
        break;
    }
    // A bad login or bad e-mail reopens the step that asked for it, so the player can type it
    // again.
    case DLG_WEB_BAD_LOGIN:
        CancelWebScoring(world);
        OpenDialog(DLG_WEB_LOGIN, 0);
        break;
    case DLG_WEB_BAD_EMAIL:
        CancelWebScoring(world);
        OpenDialog(DLG_WEB_EMAIL, 0);
        break;
    case DLG_LANGUAGES:
        OpenDialog(DLG_OPTIONS, 0);
        break;
    case DLG_QUIT_TO_WEB:
        // The waiting address goes whatever closes the question.
        if (world) world->RequestOpenUrl(u"");
        OpenDialog(DLG_MAIN, 0);
        break;
    default:
        OpenDialog(DLG_MAIN, 0);
        break;
    }
}

// Each text dialog validates its edit text with its own callback. A refused send is dismissed here
// as by close. Every other dialog ignores next.
void CMenus::OnValidate() {
    switch (m_nDialog) {
    case DLG_PROFILE_NAME:
        ValidateEditText(&CMenus::OnProfileNameEntered);
        break;
    case DLG_WEB_LOGIN:
        ValidateEditText(&CMenus::OnLoginEntered);
        break;
    case DLG_WEB_PASSWORD:
        ValidateEditText(&CMenus::OnPasswordEntered);
        break;
    case DLG_WEB_EMAIL:
        ValidateEditText(&CMenus::OnEmailEntered);
        break;
    case DLG_WEB_SEND_REFUSED:
        CancelWebScoring(GameOf(m_pContext));
        OpenDialog(DLG_MAIN, 0);
        break;
    default:
        break;
    }
}

// Steps back through the web registration, from password to login and from e-mail to password. Any
// other dialog ignores it.
void CMenus::OnPrevious() {
    if (m_nDialog == DLG_WEB_PASSWORD) {
        OpenDialog(DLG_WEB_LOGIN, 0);
    } else if (m_nDialog == DLG_WEB_EMAIL) {
        OpenDialog(DLG_WEB_PASSWORD, 0);
    }
}
