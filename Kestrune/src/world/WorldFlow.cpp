// The game's way between the menu and play: starting, continuing and leaving
// a game, the level and record requests, entering a level, and the states
// that bring a level in with its texts, play it and show its popups, end
// panel and help.
#include "Kestrune/interface/Background.h"
#include "Kestrune/interface/Menus.h"
#include "Kestrune/levels/findobjects/ScreenLayeredLevelZub.h"
#include "Kestrune/overlay/Flashlight.h"
#include "Kestrune/overlay/Hint.h"
#include "Kestrune/overlay/Particules.h"
#include "Kestrune/overlay/PopupText.h"
#include "Kestrune/overlay/Toolbar.h"
#include "Kestrune/screens/ScreenLayeredMenu.h"
#include "Kestrune/screens/ScreenLayeredTimer.h"
#include "Kestrune/world/KestruneWorld.h"
#include "Vask3D/AudioObject.h"
#include "Vask3D_ToolBox/MusicManager.h"
#include "Vask3D_ToolBox/Screenshot.h"
#include "Vask3D_ToolBox/SoundsManager.h"
#include "VaskUtils/UtilsString.h"

namespace {

// The timer's stop button among the menus' screen buttons, and the flag that shows it.
constexpr u32 kTimerStopButton = 24;
constexpr u8 kTimerStopButtonFlag = 8;
// The particles drawn under the interface, and all the others over it.
constexpr u32 kParticulesUnder = 4;
// The complement of the under mask: every bit but the value 4, so the two RenderByMask passes in
// DrawPlaying split the particle masks between them, one drawn before the interface and one after.
constexpr u32 kParticulesOver = ~kParticulesUnder;
// GetPressedButton's argument for the buttons of a popup.
constexpr u32 kPopupButtons = 1;

// Yields null for any screen that is not a level screen, so every caller checks the result before
// using level-only calls.
ScreenLayeredLevelBase* AsLevel(ScreenLayeredBase* screen) { return dynamic_cast<ScreenLayeredLevelBase*>(screen); }

// A null timer counts as stopped, and only the shown and fading-in states count; a timer in any
// other state is neither updated nor expired by UpdatePlaying, DrawPlaying or OnTimerExpired.
bool IsTimerCounting(const ScreenLayeredTimer* timer) {
    return timer && (timer->m_nState == TIMER_SHOWN || timer->m_nState == TIMER_FADING_IN);
}

void DrawMenuButtons(CKestruneWorld& world) {
    if (world.m_pMenuDialog) world.m_pMenuDialog->DrawButtons();
}

// The record a level start shows: the one to restore, else the level's current one.
LevelRecord* StartingRecord(const CKestruneWorld& world) {
    // The requested index is used rather than the current one, because during the level start the
    // request has not yet been entered. An index outside the level list, or a screen that is not a
    // level, gives null. With m_nRestoreRecord 3 the record fetched is 3; with -1 it is the
    // level's m_nCurrentRecord.
    const i32 index = world.m_nRequestedLevel;
    if (index < 0 || static_cast<size_t>(index) >= world.m_ppLevels.size()) return nullptr;
    const auto* level = AsLevel(world.m_ppLevels[static_cast<size_t>(index)].get());
    if (!level) return nullptr;
    return level->GetLevelRecord(world.m_nRestoreRecord != -1 ? static_cast<u32>(world.m_nRestoreRecord)
                                                               : level->m_nCurrentRecord);
}

}  // namespace

ProfileRecord* CKestruneWorld::GetCurrentProfile() const {
    GameData* data = GetGameData();
    // An index of PROFILE_COUNT or more gives null, and callers test for it before touching the
    // profile.
    return data->m_nCurrentProfile < PROFILE_COUNT ? &data->m_aProfiles[data->m_nCurrentProfile] : nullptr;
}

// The popup's navigation (previous while more pages follow, and next), then
// the button pressed this frame handed to the popup.
u32 CKestruneWorld::StepPopup(CPopupText* popup) {
    CMenus* menus = m_pMenuDialog.get();
    u32 button = MENU_NO_BUTTON;
    if (menus) {
        menus->HideNavButtons();
        // The first argument is 1 only when the popup has a following page; next is always
        // offered, and the close and fourth slots are off.
        menus->ShowNavButtons(popup && popup->m_pNextPage ? 1 : 0, 1, 0, 0);
        menus->UpdateButtons();
        button = menus->GetPressedButton(kPopupButtons);
    }
    // Without a popup the raw button goes back, so the caller can still leave the state on any
    // press.
    return popup ? popup->Update(button, 0.0f, 0) : button;
}

// --- Actions ---

Result CKestruneWorld::NewGame() {
    GameData* data = GetGameData();
    // The blank profile's read depends on the mode; a failed one leaves no game to save.
    data->m_nPlayMode = PLAY_MODE_STORY;
    if (Failed(OnLoadVirginProfile(data->m_nCurrentProfile))) {
        // Put back to none so that ReturnToMainMenu, which saves only outside that mode, does not
        // save a profile that failed to load.
        data->m_nPlayMode = PLAY_MODE_NONE;
        return ERR_FAIL;
    }
    if (m_pHint) m_pHint->ResetTimer();
    // The result is not checked; if the first level is unavailable, nothing is requested and
    // m_nRequestedLevel keeps its old value.
    RequestLevel(static_cast<i32>(m_nFirstLevel));
    return ERR_OK;
}

Result CKestruneWorld::ContinueGame() {
    GameData* data = GetGameData();
    data->m_nPlayMode = PLAY_MODE_STORY;
    if (Failed(OnLoadProfile(data->m_nCurrentProfile, 1))) {
        data->m_nPlayMode = PLAY_MODE_NONE;
        return ERR_FAIL;
    }
    // A profile whose level can no longer be played has nothing left but the end.
    if (Failed(RequestLevel(m_nCurrentLevel))) FinishGame(false);
    return ERR_OK;
}

Result CKestruneWorld::RequestLevel(i32 index) {
    // The index must fit both m_nLevelCount and the list itself, so a list longer or shorter than
    // the count is still kept in range.
    if (index < 0 || static_cast<u32>(index) >= m_nLevelCount || static_cast<size_t>(index) >= m_ppLevels.size()) {
        return ERR_FAIL;
    }
    // A refused request leaves the current level as it was: no leave text, no objective.
    const ScreenLayeredBase* target = m_ppLevels[static_cast<size_t>(index)].get();
    if (!target || !target->m_bAvailable) return ERR_FAIL;
    ScreenLayeredLevelBase* current = AsLevel(GetCurrentLevel());
    // OnLeaveLevel runs only when another level is asked for or a record is to be restored; asking
    // again for the current level with no restore leaves it running untouched.
    if (current && (m_nCurrentLevel != index || m_nRestoreRecord != -1)) current->OnLeaveLevel();
    // EnterLevel consumes this request and sets it back to -1.
    m_nRequestedLevel = index;
    return ERR_OK;
}

Result CKestruneWorld::RequestRecord(i32 record) {
    // Set before the request, so RequestLevel sees a restore pending and calls OnLeaveLevel even
    // though the level does not change, and EnterLevel takes its full-entry branch.
    m_nRestoreRecord = record;
    return RequestLevel(m_nCurrentLevel);
}

Result CKestruneWorld::ReturnToMainMenu() {
    GameData* data = GetGameData();
    const ProfileRecord* profile = GetCurrentProfile();
    // The profile is saved only while a game is on and the profile has been marked active, which
    // EnterLevel does in story mode.
    if (data->m_nPlayMode != PLAY_MODE_NONE && profile && profile->m_bActive) AutoSaveProfile(data->m_nCurrentProfile);
    // A bonus level is not kept for the next game.
    if (data->m_nPlayMode == PLAY_MODE_BONUS) {
        if (ScreenLayeredBase* level = GetCurrentLevel()) {
            if (level->m_bModelLoaded) level->UnloadReleaseModel();
            // With the index cleared, a later EnterLevel of this level cannot take the resume
            // branch, which needs m_nCurrentLevel to equal the index.
            m_nCurrentLevel = -1;
        }
    }
    if (m_pMenuDialog) m_pMenuDialog->OpenDialog(DLG_MAIN, 0);
    SetGameState(GameState::GAME_STATE_FADE_TO_MENU, true);
    return ERR_OK;
}

void CKestruneWorld::EnterLevelEndPanel() { SetGameState(GameState::GAME_STATE_LEVEL_END_PANEL, true); }

void CKestruneWorld::SetObjective(const RecordEntry* entry) {
    if (!entry) return;
    // A flagged entry clears the objective to -1; an unflagged entry whose id is RECORD_ENTRY_NONE
    // leaves the old objective in place. For example, an entry with id 5 and no flag sets the
    // objective to 5. A null entry returns before the toolbar is refreshed.
    if (entry->m_bFlag) {
        m_nObjectiveIndex = -1;
    } else if (entry->m_nId != RECORD_ENTRY_NONE) {
        m_nObjectiveIndex = static_cast<i32>(entry->m_nId);
    }
    if (m_pToolbar) m_pToolbar->UpdateButtonStates();
}

Result CKestruneWorld::ShowHelp(u32 argument) {
    if (ScreenLayeredLevelBase* level = AsLevel(GetCurrentLevel())) {
        level->ShowFirstHelpPage(GetGameData()->m_nCurrentProfile, argument);
    }
    // From the in-game menu the help replaces it at once.
    SetGameState(GameState::GAME_STATE_HELP, m_nGameState != GameState::GAME_STATE_INGAME_MENU);
    return ERR_OK;
}

// --- Level entry ---

void CKestruneWorld::PlayWaitingSound(u16 sound) {
    CSoundsManager* sounds = m_pSoundsManager;
    // Nothing plays without an audio engine or sounds manager, at zero volume, or for the value
    // 0xFFFF.
    if (!m_pAudioEngine || !sounds || sounds->m_fVolume == 0.0f || sound == 0xFFFF) return;
    // The index is checked against m_nCount after AddSound, so a sound outside the manager's table
    // is not played even when AddSound succeeds.
    if (Failed(sounds->AddSound(sound, 0)) || sound >= sounds->m_nCount) return;
    if (CAudioObject* object = sounds->m_pEntries[sound].m_pObject) object->Play();
}

Result CKestruneWorld::EnterLevel(i32 index) {
    // Only the index and a non-null slot are checked here; availability was checked when
    // RequestLevel accepted the index.
    if (index < 0 || static_cast<size_t>(index) >= m_ppLevels.size() || !m_ppLevels[static_cast<size_t>(index)]) {
        return ERR_FAIL;
    }
    GameData* data = GetGameData();
    ProfileRecord* profile = GetCurrentProfile();
    ScreenLayeredBase* screen = m_ppLevels[static_cast<size_t>(index)].get();
    auto* level = AsLevel(screen);
    // In bonus mode the menu scene stays loaded.
    if (m_pMenuScene && m_pMenuScene->m_bModelLoaded && data->m_nPlayMode != PLAY_MODE_BONUS) {
        m_pMenuScene->UnloadReleaseModel();
    }
    // The resume branch needs an active profile, the same level and no record to restore; any
    // other entry rebuilds the level's record state below.
    if (profile && profile->m_bActive && m_nCurrentLevel == index && m_nRestoreRecord == -1) {
        // The level goes on where it was: only its sounds start again.
        m_nRequestedLevel = -1;
        const LevelRecord* record = level ? level->CurrentRecord() : nullptr;
        // The waiting sound plays again only while the record's waiting part is not done.
        if (record && !record->m_data.m_waiting.m_bDone) PlayWaitingSound(record->m_data.m_nWaitingSound);
        if (!screen->m_bModelLoaded) screen->LoadReleaseModel();
        if (level) level->ResetAmbientSounds();
    } else {
        ScreenLayeredBase* current = GetCurrentLevel();
        // When a record is restored the model is kept, since RequestRecord always asks for the
        // current level.
        if (current && current->m_bModelLoaded && m_nRestoreRecord == -1) current->UnloadReleaseModel();
        // The view position is zeroed only on a real change of level, so restoring a record within
        // a level keeps the view.
        if (!m_bStateFlag2 && m_nCurrentLevel != index) {
            data->m_vViewPosition[0] = data->m_vViewPosition[1] = data->m_vViewPosition[2] = 0.0f;
        }
        m_nCurrentLevel = index;
        m_nRequestedLevel = -1;
        if (!m_bStateFlag2 && m_pToolbar) m_pToolbar->m_bOpen = GetLevelToolbarFlag();
        if (m_nRestoreRecord != -1) {
            // The record is handed to the screen and the restore is cleared, so DrawLevelStart and
            // the next RequestLevel no longer see a restore pending.
            screen->SetRecordParam(static_cast<u32>(m_nRestoreRecord));
            m_nRestoreRecord = -1;
        }
        if (!screen->m_bModelLoaded) screen->LoadReleaseModel();
        // The scene plays its current record from the beginning, with its first mode.
        if (auto* zub = dynamic_cast<ScreenLayeredLevelZub*>(screen)) {
            // Both values -1 pass no selection to the mode change.
            const i32 none[2] = {-1, -1};
            zub->ZubAdvanceMode(true, none);
        } else {
            screen->StartRecord(LEVEL_STATE_RECORD_START);
        }
        // Taken after the record has started, so the level's and each tooltip's snapshot hold the
        // flags of the record's opening state.
        screen->SnapshotObjectFlags();
        for (const std::unique_ptr<ScreenLayeredBase>& tooltip : m_ppTooltips) {
            if (tooltip) tooltip->SnapshotObjectFlags();
        }
        // Clearing the seen mark for this help kind lets DrawPlayingPopups show that help again in
        // this level.
        if (level && level->IsRecordFlag51() && profile) {
            const u32 kind = level->GetHelpKind();
            if (kind < HELP_KIND_COUNT) profile->m_abHelpSeen[kind] = 0;
        }
    }
    if (data->m_nPlayMode == PLAY_MODE_STORY && profile) {
        // Marking the profile active is what later lets EnterLevel resume a level and
        // ReturnToMainMenu save; with the developer flag set the profile is not written.
        profile->m_bActive = 1;
        if (!data->m_abFlags[GAME_DATA_DEVELOPER]) SaveProfile(data->m_nCurrentProfile);
    }
    if (m_pAudioEngine) {
        screen->PlayRecordSounds();
        for (const std::unique_ptr<ScreenLayeredBase>& tooltip : m_ppTooltips) {
            if (tooltip) tooltip->PlayRecordSounds();
        }
        if (m_pHint) m_pHint->LoadSound();
        if (m_pMenuDialog) m_pMenuDialog->LoadClickSound();
        // Runs last, after the level, the tooltips, the hint and the menu have loaded their
        // sounds.
        if (m_pSoundsManager) m_pSoundsManager->ReleaseUnusedSounds();
    }
    if (m_pHint) m_pHint->Hide();
    InitLevelView();
    if (m_pToolbar) m_pToolbar->UpdateButtonStates();
    if (m_pFlashlight) m_pFlashlight->Reset();
    ResetTooltips();
    if (m_pAudioEngine && m_pMusicManager) m_pMusicManager->SetVolume(-1.0f, true);
    return ERR_OK;
}

void CKestruneWorld::OnTimerExpired() {
    // Only a counting timer can expire, so a stopped timer makes this a no-op.
    if (!IsTimerCounting(m_pTimer.get())) return;
    m_pTimer->Stop();
    auto* zub = dynamic_cast<ScreenLayeredLevelZub*>(GetCurrentLevel());
    if (!zub) return;
    // The record starts again as it was when the time began.
    for (const std::unique_ptr<ScreenLayeredBase>& tooltip : m_ppTooltips) {
        if (tooltip) tooltip->ApplyObjectFlagChanges(zub->m_nLevelState, 0xFFFFFFFFu);
    }
    zub->ApplyObjectFlagChanges(zub->m_nLevelState, 0xFFFFFFFFu);
    // The timer starts again before the record is requested; RequestRecord sets the restore, so
    // the level comes back through EnterLevel's full-entry branch with the same record.
    zub->StartTimer();
    RequestRecord(static_cast<i32>(zub->m_nCurrentRecord));
}

// --- States 26 to 31, 33, 34 and 37 ---

void CKestruneWorld::UpdateLevelState() {
    GameData* data = GetGameData();
    switch (m_nGameState) {
        case GameState::GAME_STATE_LEVEL_START: {
            // The level's music takes over while the loading screen shows.
            const LevelRecord* record = StartingRecord(*this);
            // When the level's music is not the track now playing, fading in is cleared; a null
            // record passes no track name.
            if (m_pAudioEngine && m_pMusicManager &&
                m_pMusicManager->IsOtherTrack(record ? Widen(record->m_data.m_szMusic).c_str() : nullptr, false)) {
                m_pMusicManager->m_bFadingIn = 0;
            }
            if (m_pAudioEngine && m_pSoundsManager && m_pScreenshot) {
                // The sounds follow the loading screen's fade: a fade of 0.5 with a volume of 0.8
                // applies 0.4.
                m_pSoundsManager->ApplyVolume(m_pScreenshot->m_fFade * m_pSoundsManager->m_fVolume);
            }
            break;
        }
        case GameState::GAME_STATE_LEVEL_TEXT_3:
        case GameState::GAME_STATE_POPUP_INGAME:
        case GameState::GAME_STATE_POPUP_OBJECTIVE: {
            const bool waiting = m_nGameState == GameState::GAME_STATE_LEVEL_TEXT_3;
            const u32 r = StepPopup(waiting                                                   ? m_pPopupWaiting.get()
                                    : m_nGameState == GameState::GAME_STATE_POPUP_OBJECTIVE ? m_pPopupObjectif.get()
                                                                                              : m_pPopupIngame.get());
            // Any button leaves the in-game and objective popups; the waiting text leaves only
            // once the fade is done, so a press during the fade is lost.
            if (r != MENU_NO_BUTTON && (!waiting || FadeDone())) SetGameState(GameState::GAME_STATE_PLAYING, true);
            // Play time keeps counting while a popup is up.
            AccumulatePlayTime(data->m_nCurrentProfile);
            break;
        }
        case GameState::GAME_STATE_PLAYING:
            UpdatePlaying();
            break;
        case GameState::GAME_STATE_LEVEL_END_PANEL:
            if (m_pMenuDialog) {
                m_pMenuDialog->HideNavButtons();
                m_pMenuDialog->ShowNavButtons(0, 1, 0, 0);
                m_pMenuDialog->UpdateButtons();
                // Only next leaves the end panel, and it plays the click sound before going back
                // to play.
                if (m_pMenuDialog->GetPressedButton(0) == NAV_NEXT) {
                    m_pMenuDialog->PlayClickSound();
                    SetGameState(GameState::GAME_STATE_PLAYING, true);
                }
            }
            break;
        case GameState::GAME_STATE_HELP:
            UpdateHelp();
            break;
        default:
            break;
    }
}

void CKestruneWorld::UpdatePlaying() {
    ScreenLayeredBase* screen = GetCurrentLevel();
    ScreenLayeredLevelBase* level = AsLevel(screen);
    UpdateTooltips();
    if (screen) {
        // The end status is taken before the screen updates; a screen that is not a level gives
        // ERR_OK. A nonzero status holds back texts and help in DrawPlayingPopups.
        m_nLevelStatus = static_cast<u32>(level ? level->UpdateLevelEnd() : ERR_OK);
        screen->Update();
    }
    if (level) level->UpdateAmbientSounds();
    if (m_pParticules) m_pParticules->Update();
    if (level) level->UpdateStarFades();
    // The toolbar and the hint wait while a text is still to be shown.
    if (!screen || screen->PeekIngameText() == -1) {
        if (m_pToolbar) m_pToolbar->Update();
        if (m_pHint) {
            m_pHint->UpdateHint();
            // The hint's timer also pauses while the record's flag 14 (extended) is set, though
            // the hint itself still updates.
            if (!screen || !screen->GetRecordFlag14Ex()) m_pHint->UpdateTimer();
        }
    }
    // UpdateTimer runs only while the timer counts, and its expiry restarts the record through
    // OnTimerExpired.
    if (IsTimerCounting(m_pTimer.get()) && m_pTimer->UpdateTimer() == TIMER_EXPIRED) OnTimerExpired();
    AccumulatePlayTime(GetGameData()->m_nCurrentProfile);
}

void CKestruneWorld::UpdateHelp() {
    ScreenLayeredLevelBase* level = AsLevel(GetCurrentLevel());
    CPopupText* popup = m_pPopupTuto.get();
    u32 button = MENU_NO_BUTTON;
    if (m_pMenuDialog) {
        m_pMenuDialog->HideNavButtons();
        // Previous is offered when the popup has more pages, as in StepPopup, or when the level
        // can go back a page.
        const bool previous = (popup && popup->m_pNextPage) || (level && level->CanShowPreviousHelpPage());
        const bool next = level && level->CanShowNextHelpPage();
        // The last page gets the close button, or nothing would leave the help.
        m_pMenuDialog->ShowNavButtons(previous ? 1 : 0, next ? 1 : 0, next ? 0 : 1, 0);
        m_pMenuDialog->UpdateButtons();
        button = m_pMenuDialog->GetPressedButton(kPopupButtons);
    }
    const u32 r = popup ? popup->Update(button, 0.0f, 0) : button;
    bool close = r == NAV_CLOSE || r == NAV_CLOSE_EX;
    // Going back when the level has no earlier page closes the help; next on the last page does
    // the same.
    if (r == NAV_PREV) close = !level || Failed(level->ShowPreviousHelpPage());
    if (r == NAV_NEXT || r == NAV_NEXT_EX) close = !level || Failed(level->ShowNextHelpPage());
    if (!close) return;
    ProfileRecord* profile = GetCurrentProfile();
    const u32 kind = level ? level->GetHelpKind() : HELP_KIND_COUNT;
    // Marking the kind seen keeps DrawPlayingPopups from opening this help again until EnterLevel
    // clears the mark.
    if (profile && kind < HELP_KIND_COUNT) profile->m_abHelpSeen[kind] = 1;
    SetGameState(GameState::GAME_STATE_PLAYING, true);
}

void CKestruneWorld::DrawLevelState() {
    CBackground* background = m_pBackground.get();
    switch (m_nGameState) {
        case GameState::GAME_STATE_LEVEL_START:
            DrawLevelStart();
            break;
        case GameState::GAME_STATE_LEVEL_TEXT_1:
        case GameState::GAME_STATE_LEVEL_TEXT_2:
            if (m_pPopupWaiting) {
                // The waiting popup is updated here with no button, since UpdateLevelState handles
                // only the third text state.
                m_pPopupWaiting->Update(MENU_NO_BUTTON, 0.0f, 0);
                m_pPopupWaiting->DrawBackdrop(true, false, true);
                m_pPopupWaiting->Draw();
            }
            if (background) background->DrawLayers(true, false, false, false);
            if (m_nGameState == GameState::GAME_STATE_LEVEL_TEXT_1) {
                // The first text state waits for the fade, then moves to the second without a
                // transition.
                if (FadeDone()) SetGameState(GameState::GAME_STATE_LEVEL_TEXT_2, false);
            } else {
                // The level loads behind the waiting text, which stays up.
                SetGameState(GameState::GAME_STATE_LEVEL_TEXT_3, false);
                LongStep([this] { EnterLevel(m_nRequestedLevel); });
                RestartFrameTimer();
            }
            break;
        case GameState::GAME_STATE_LEVEL_TEXT_3:
            if (m_pPopupWaiting) {
                m_pPopupWaiting->DrawBackdrop(true, false, true);
                m_pPopupWaiting->Draw();
            }
            DrawMenuButtons(*this);
            if (m_nPendingGameState != GameState::GAME_STATE_NONE) RestartFrameTimer();
            break;
        case GameState::GAME_STATE_LEVEL_ENTER:
            if (m_pScreenshot) m_pScreenshot->SetAlpha(255);
            // Reached when there is no waiting text; the background layers are drawn unless a
            // record is being restored, and play follows with no text.
            if (m_nRestoreRecord == -1 && background) background->DrawLayers(false, true, true, false);
            SetGameState(GameState::GAME_STATE_PLAYING, false);
            LongStep([this] { EnterLevel(m_nRequestedLevel); });
            RestartFrameTimer();
            break;
        case GameState::GAME_STATE_POPUP_INGAME:
        case GameState::GAME_STATE_POPUP_OBJECTIVE: {
            CPopupText* popup = m_nGameState == GameState::GAME_STATE_POPUP_INGAME ? m_pPopupIngame.get()
                                                                                  : m_pPopupObjectif.get();
            if (popup) {
                popup->DrawBackdrop(true, true, false);
                popup->Draw();
            }
            DrawMenuButtons(*this);
            break;
        }
        case GameState::GAME_STATE_PLAYING:
            DrawPlaying();
            break;
        case GameState::GAME_STATE_LEVEL_END_PANEL:
            if (m_pScreenshot) m_pScreenshot->SetAlpha(255);
            if (background) background->DrawFade(255);
            if (auto* level = AsLevel(GetCurrentLevel())) level->DrawEndPanel();
            DrawMenuButtons(*this);
            break;
        case GameState::GAME_STATE_HELP:
            if (m_pPopupTuto) m_pPopupTuto->DrawBackdrop(true, true, false);
            if (auto* level = AsLevel(GetCurrentLevel())) level->DrawHelpPage();
            // The buttons are hidden while another state is pending.
            if (m_nPendingGameState == GameState::GAME_STATE_NONE) DrawMenuButtons(*this);
            break;
        default:
            break;
    }
}

void CKestruneWorld::DrawLevelStart() {
    if (m_pScreenshot) m_pScreenshot->SetAlpha(255);
    const bool restoring = m_nRestoreRecord != -1;
    // A restore skips waiting for the fade, so a restarted record comes in at once.
    if (FadeDone() || restoring) {
        ScreenLayeredBase* current = GetCurrentLevel();
        // The running record ends only when the level changes or a record is restored, matching
        // when RequestLevel called OnLeaveLevel.
        if (current && (m_nCurrentLevel != m_nRequestedLevel || restoring)) current->EndRecord();
        // Fetched before EnterLevel runs, so it is the record about to start.
        const LevelRecord* record = StartingRecord(*this);
        if (Failed(ShowWaitingText())) {
            SetGameState(GameState::GAME_STATE_LEVEL_ENTER, false);
        } else {
            // A record with an empty text name loads no extra background.
            if (record && record->m_data.m_szText[0] && m_pBackground) {
                m_pBackground->Load_ExtraBackground(Widen(record->m_data.m_szText).c_str());
            }
            SetGameState(GameState::GAME_STATE_LEVEL_TEXT_1, true);
        }
    }
    // A record restarted within its level comes in without the loading screen.
    if (!restoring && m_pBackground) m_pBackground->DrawLoadingScreen();
}

void CKestruneWorld::DrawPlaying() {
    ScreenLayeredBase* screen = GetCurrentLevel();
    ScreenLayeredLevelBase* level = AsLevel(screen);
    CMenus* menus = m_pMenuDialog.get();
    if (menus) menus->HideScreenButtons();
    if (screen) screen->Draw();
    if (level) level->DrawStar(-1, false, 0.0f);
    if (m_pParticules) m_pParticules->RenderByMask(kParticulesUnder);
    if (IsTimerCounting(m_pTimer.get())) {
        m_pTimer->DrawFrame();
        u32 clicked = 0;
        if (menus) {
            // The stop button is shown only while the timer is visible; a click on it does the
            // same as the time running out.
            if (m_pTimer->m_fAlpha > 0.0f) menus->ShowScreenButtons(kTimerStopButtonFlag);
            menus->UpdateScreenButtons();
            clicked = menus->GetClickedScreenButton();
            menus->DrawScreenButtons();
        }
        m_pTimer->DrawTime();
        if (clicked == kTimerStopButton) {
            menus->PlayClickSound();
            OnTimerExpired();
        }
    }
    // A hint inside an open close-up goes over it and the toolbar.
    const bool hintOnTop = m_pHint && m_pHint->m_nMarkerFlag != 0;
    if (m_pHint && !hintOnTop) m_pHint->RenderHint();
    // The record's flag 15 hides the whole toolbar; flag 14 below hides its buttons, the hint's
    // timer and the tooltips.
    if (m_pToolbar && (!screen || !screen->GetRecordFlag15())) {
        if (!m_bStateFlag2 && GetLevelToolbarFlag()) m_pToolbar->DrawHandle();
        m_pToolbar->DrawBar();
        m_pToolbar->DrawItems();
        m_pToolbar->DrawFrame();
    }
    if (!screen || !screen->GetRecordFlag14()) {
        if (m_pToolbar) m_pToolbar->DrawButtons();
        if (m_pHint) m_pHint->RenderTimer(0.0f);
        DrawTooltips();
    }
    if (hintOnTop) m_pHint->RenderHint();
    if (m_pParticules) m_pParticules->RenderByMask(kParticulesOver);
    DrawPlayingPopups();
}

void CKestruneWorld::DrawPlayingPopups() {
    // Texts and help wait until the level and the close-ups stand still. At
    // the story's end the level's last texts wait for the outro, which shows
    // them, rather than take the place of the end.
    if (m_nLevelStatus || m_nTooltipStatus || m_nPendingGameState == GameState::GAME_STATE_HELP ||
        m_nPendingGameState == GameState::GAME_STATE_GAME_END) {
        return;
    }
    m_nPreviousGameState = GameState::GAME_STATE_NONE;
    // Success means an in-game text has been queued and the in-game popup state was requested.
    const bool shown = Succeeded(ShowPendingIngameText(GameState::GAME_STATE_POPUP_INGAME));
    ScreenLayeredLevelBase* level = AsLevel(GetCurrentLevel());
    auto* zub = dynamic_cast<ScreenLayeredLevelZub*>(level);
    const bool quiz = zub && zub->m_nLevelState == ZUB_MODE_QUIZ;
    // In quiz mode the quiz is drawn only when no text was shown, no state is pending and the fade
    // is done; otherwise a full fade covers the screen, and help is never opened.
    if (quiz) {
        if (!shown && m_nPendingGameState == GameState::GAME_STATE_NONE && FadeDone()) {
            zub->ZubDrawQuiz();
        } else if (m_pBackground) {
            m_pBackground->DrawFade(255);
        }
        return;
    }
    // Help is skipped when a text was just shown, in bonus mode, or while the record's flag 14 is
    // set.
    if (shown || !level || GetGameData()->m_nPlayMode == PLAY_MODE_BONUS || level->GetRecordFlag14()) return;
    const ProfileRecord* profile = GetCurrentProfile();
    const u32 kind = level->GetHelpKind();
    // Each help kind opens once per profile, until EnterLevel clears its mark for a record with
    // flag 51.
    if (profile && kind < HELP_KIND_COUNT && !profile->m_abHelpSeen[kind]) ShowHelp(kind);
}
