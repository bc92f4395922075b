// The world's game flow actions that the menus call: quitting, the language,
// web addresses, the volumes and the moves between the menus and play.
#include "Kestrune/interface/Menus.h"
#include "Kestrune/levels/findobjects/ScreenLayeredLevelZub.h"
#include "Kestrune/world/KestruneWorld.h"
#include "KestruneFormats/LevelPart.h"
#include "Vask3D_ToolBox/MusicManager.h"
#include "Vask3D_ToolBox/SoundsManager.h"
#include "VaskUtils/UtilsString.h"
#include "platform/Window.h"


ScreenLayeredBase* CKestruneWorld::GetCurrentLevel() const {
    // The range is checked before indexing: a negative index or one past the end gives nullptr.
    return m_nCurrentLevel >= 0 && static_cast<size_t>(m_nCurrentLevel) < m_ppLevels.size()
               ? m_ppLevels[static_cast<size_t>(m_nCurrentLevel)].get()
               : nullptr;
}

u8 CKestruneWorld::GetLevelToolbarFlag() const {
    // Only find-objects levels carry the toolbar switch. Any other level, or no level, gives 0.
    const auto* zub = dynamic_cast<const ScreenLayeredLevelZub*>(GetCurrentLevel());
    return zub ? zub->m_bToolbarSwitch : 0;
}

void CKestruneWorld::Quit() {
    // Saves first, then takes the snapshot. Before a completed load, SaveState refuses and no
    // snapshot is taken.
    SaveState();
    if (m_bLoadCompleted) {
        // as SaveState wrote them, or tried to
        const GameData* data = GetGameData();
        // The profile part stays empty unless the play is story mode.
        m_QuitSave = QuitSave{OptionsBytes(), data->m_nCurrentProfile, std::nullopt};
        if (data->m_nPlayMode == PLAY_MODE_STORY) m_QuitSave->m_Profile = ProfileBytes(data->m_nCurrentProfile);
    }
    // Opens any address the player already agreed to, then quits.
    RequestOpenUrl(nullptr);
    PostQuitMessage(0);
}

void CKestruneWorld::ChangeLanguage(u32 language) {
    // Only stored here; the change-language state applies it.
    m_nRequestedLanguage = language;
    SetGameState(GameState::GAME_STATE_CHANGE_LANGUAGE, true);
}

void CKestruneWorld::RequestOpenUrl(const char16_t* url) {
    char16_t* pending = GetGameData()->m_szPendingUrl;
    if (!url) {
        // Only an address the player agreed to in DLG_QUIT_TO_WEB waits here.
        if (pending[0]) OpenUrl(pending, 0);
        // Cleared whether or not the address was opened, so it is never opened twice.
        pending[0] = 0;
        return;
    }
    // Truncated to GAME_DATA_PATH_UNITS.
    StringCopy(pending, GAME_DATA_PATH_UNITS, url);
    // An empty address leaves nothing pending and opens no dialog.
    if (!pending[0]) return;
    if (m_pMenuDialog) m_pMenuDialog->OpenDialog(DLG_QUIT_TO_WEB, 0);
    // The dialog then waits over the main menu, and accepting it is what makes the address pending
    // for the quit.
    SetGameState(GameState::GAME_STATE_MAIN_MENU, true);
}

void CKestruneWorld::SetSoundVolume(f32 volume) {
    // Does nothing without an audio engine or sound manager; SetMusicVolume below follows the same
    // rule.
    if (m_pAudioEngine && m_pSoundsManager) m_pSoundsManager->SetVolume(volume);
}

void CKestruneWorld::SetMusicVolume(f32 volume, bool stopAtZero) {
    if (m_pAudioEngine && m_pMusicManager) m_pMusicManager->SetVolume(volume, stopAtZero);
}

void CKestruneWorld::CloseToMainMenu() {
    if (m_pMenuDialog) m_pMenuDialog->OpenDialog(DLG_MAIN, 0);
    SetGameState(GameState::GAME_STATE_FADE_TO_MENU, true);
}

void CKestruneWorld::OpenInGameMenu() {
    if (m_pMenuDialog) m_pMenuDialog->OpenDialog(DLG_PAUSE, 0);
    SetGameState(GameState::GAME_STATE_INGAME_MENU, true);
}

void CKestruneWorld::OpenMoreBonus() { SetGameState(GameState::GAME_STATE_MORE_BONUS_OPEN, true); }

void CKestruneWorld::ResumePlaying() { SetGameState(GameState::GAME_STATE_PLAYING, true); }

