// The main menu's two picture screens: the other games and the bonus levels
// (states 12 to 15), and the bonus level a click on the latter starts.
#include "Kestrune/interface/Background.h"
#include "Kestrune/interface/Menus.h"
#include "Kestrune/interface/MoreBonus.h"
#include "Kestrune/interface/MoreGames.h"
#include "Kestrune/overlay/Hint.h"
#include "Kestrune/screens/ScreenLayeredMenu.h"
#include "Kestrune/world/KestruneWorld.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "platform/Keys.h"

namespace {

// The bonus screen's last try names no language: it fails before any read
// and the menu comes back.
constexpr u32 kNoLanguage = LANGUAGE_NONE;

// Calls the screen's own Release before freeing it, and does nothing on an empty pointer.
template <class T>
void ReleaseScreen(std::unique_ptr<T>& screen) {
    if (screen) screen->Release();
    screen.reset();
}

// The old screen of this kind is released first, so at most one lives at a time. On an allocation
// or load failure the pointer is left empty, which lets a caller try again with another language.
template <class T>
Result OpenScreen(WorldContext* context, std::unique_ptr<T>& screen, u32 language, f32 reserved) {
    ReleaseScreen(screen);
    screen.reset(new (std::nothrow) T(context));
    if (!screen) return ERR_FAIL;
    if (Failed(screen->Load(language, reserved))) {
        ReleaseScreen(screen);
        return ERR_FAIL;
    }
    return ERR_OK;
}

// Either close button leaves the screen.
bool IsCloseButton(u32 button) { return button == NAV_CLOSE || button == NAV_CLOSE_EX; }

}  // namespace

Result CKestruneWorld::StartBonusLevel(u32 level) {
    GameData* data = GetGameData();
    // The blank profile's read keeps the slot's times only in bonus mode.
    data->m_nPlayMode = PLAY_MODE_BONUS;
    // On failure the play mode goes back to none, so no bonus mode is left behind.
    if (Failed(OnLoadVirginProfile(data->m_nCurrentProfile))) {
        data->m_nPlayMode = PLAY_MODE_NONE;
        return ERR_FAIL;
    }
    if (m_pHint) m_pHint->ResetTimer();
    // Any index too large for i32 asks for level -1 rather than some other negative index.
    RequestLevel(level > 0x7FFFFFFFu ? -1 : static_cast<i32>(level));
    return ERR_OK;
}

// This is twice the gap between the screen's bottom and the first navigation button. With a height
// of 768 and the button at 700, that gives 136. Without a menu dialog the gap is zero.
f32 CKestruneWorld::GetMoreReservedHeight() const {
    const f32 height = static_cast<f32>(m_pContext->m_nVirtualHeight);
    const f32 close = m_pMenuDialog ? m_pMenuDialog->m_aNavButtons[0].y : height;
    return 2.0f * (height - close);
}

Result CKestruneWorld::OpenMoreGames(u32 language) {
    return OpenScreen(m_pContext, m_pMoreGames, language, GetMoreReservedHeight());
}

void CKestruneWorld::CloseMoreGames() { ReleaseScreen(m_pMoreGames); }

Result CKestruneWorld::OpenMoreBonusScreen(u32 language) {
    return OpenScreen(m_pContext, m_pMoreBonus, language, GetMoreReservedHeight());
}

void CKestruneWorld::CloseMoreBonusScreen() {
    // The bonus level chosen here is unloaded and no level stays current, so the main menu does
    // not keep it.
    if (ScreenLayeredBase* level = GetCurrentLevel()) {
        if (level->m_bModelLoaded) level->UnloadReleaseModel();
    }
    m_nCurrentLevel = -1;
    ReleaseScreen(m_pMoreBonus);
}

void CKestruneWorld::DrawMoreOpen(bool bonus) {
    if (m_pMenuScene) m_pMenuScene->DrawAtViewPosition(true, true);
    if (m_pBackground) m_pBackground->DrawLayers(false, true, false, false);
    // The menu keeps drawing until the fade ends, and only then is the screen loaded.
    if (!FadeDone()) return;
    const u32 language = m_pStringsManager ? m_pStringsManager->m_nLanguage : 0;
    if (!bonus) {
        SetGameState(GameState::GAME_STATE_MORE_GAMES, true);
        Result result = ERR_FAIL;
        // The game's own language is tried first, then language 0. If both fail, the main menu
        // comes back.
        LongStep([&] { result = Failed(OpenMoreGames(language)) ? OpenMoreGames(0) : ERR_OK; });
        if (Failed(result)) SetGameState(GameState::GAME_STATE_MAIN_MENU, true);
        return;
    }
    SetGameState(GameState::GAME_STATE_MORE_BONUS, true);
    if (Failed(OpenMoreBonusScreen(language)) && Failed(OpenMoreBonusScreen(0)) &&
        Failed(OpenMoreBonusScreen(kNoLanguage))) {
        SetGameState(GameState::GAME_STATE_MAIN_MENU, true);
    }
}

void CKestruneWorld::DrawMore(bool bonus) {
    if (m_pMenuScene) m_pMenuScene->DrawAtViewPosition(true, true);
    if (bonus && m_pMoreBonus) m_pMoreBonus->Draw();
    if (!bonus && m_pMoreGames) m_pMoreGames->Draw();
    CMenus* menus = m_pMenuDialog.get();
    const u32 button = menus ? menus->GetPressedButton(0) : MENU_NO_BUTTON;
    // The close button is acted on only once the fade is done.
    if (!FadeDone() || !IsCloseButton(button)) return;
    menus->PlayClickSound();
    LeaveMore(bonus, true);
}

void CKestruneWorld::LeaveMore(bool bonus, bool deferred) {
    if (bonus) {
        CloseMoreBonusScreen();
    } else {
        CloseMoreGames();
    }
    if (m_pMenuDialog) m_pMenuDialog->OpenDialog(DLG_MAIN, 0);
    // The deferred flag goes straight to SetGameState: a click waits, while Escape switches at
    // once.
    SetGameState(GameState::GAME_STATE_MAIN_MENU, deferred);
}

bool CKestruneWorld::OnMoreEscape(u32 virtualKey) {
    // Returns true only when Escape closed one of these screens, so the caller knows the key was
    // used.
    if (virtualKey != VK_ESCAPE) return false;
    switch (m_nGameState) {
    case GameState::GAME_STATE_MORE_GAMES_OPEN:
    case GameState::GAME_STATE_MORE_GAMES:
        LeaveMore(false, false);
        break;
    case GameState::GAME_STATE_MORE_BONUS_OPEN:
    case GameState::GAME_STATE_MORE_BONUS:
        LeaveMore(true, false);
        break;
    default:
        return false;
    }
    // A state change asked for before the key goes with the screen.
    m_nPendingGameState = GameState::GAME_STATE_NONE;
    return true;
}
