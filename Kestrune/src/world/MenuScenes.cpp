// The world's menu scenes: which one is current, the view position that the
// mouse gives them and the pan they end on; the main menu drawn over them,
// the language change and the in-game menu.
#include "Kestrune/game/GameLog.h"
#include "Kestrune/interface/Background.h"
#include "Kestrune/interface/Menus.h"
#include "Kestrune/interface/MenusCatalogue.h"
#include "Kestrune/levels/ScreenLayeredLevelBase.h"
#include "Kestrune/screens/ScreenLayeredBase.h"
#include "Kestrune/screens/ScreenLayeredMenu.h"
#include "Kestrune/world/KestruneWorld.h"
#include "Vask3D_ToolBox/MusicManager.h"
#include "Vask3D_ToolBox/Screenshot.h"
#include "Vask3D_ToolBox/SoundsManager.h"
#include "Vask3D_ToolBox/StringsManager.h"

namespace {

// The main menu's screen buttons: the web site and the two social pages.
constexpr u8 kMainMenuScreenButtons = 0xE5;

}  // namespace

CScreenLayeredMenu* CKestruneWorld::UseIntroScene() { return UseMenuScene(m_pMenuIntro.get(), m_pMenuOutro.get()); }

CScreenLayeredMenu* CKestruneWorld::UseOutroScene() {
    // The level that ends the story gives its last words before the scene
    // changes: they wait in the in-game popup for the end sequence. A profile
    // finished before and played again is not finished now.
    const GameData* data = GetGameData();
    ScreenLayeredBase* level = GetCurrentLevel();
    if (data->m_nPlayMode == PLAY_MODE_STORY && level &&
        data->m_aProfiles[data->m_nCurrentProfile % PROFILE_COUNT].m_bFinished) {
        if (auto* played = dynamic_cast<ScreenLayeredLevelBase*>(level)) played->OnLeaveLevel();
        level->EndRecord();
        ShowPendingIngameText(GameState::GAME_STATE_POPUP_INGAME);
    }
    return UseMenuScene(m_pMenuOutro.get(), m_pMenuIntro.get());
}

CScreenLayeredMenu* CKestruneWorld::UseMenuScene(CScreenLayeredMenu* scene, CScreenLayeredMenu* other) {
    // The next tilt sample is the new scene's reference.
    m_bTiltReferenceSet = 0;
    if (other && other->m_bModelLoaded) other->UnloadReleaseModel();
    ScreenLayeredBase* level = GetCurrentLevel();
    if (level && level->m_bModelLoaded) level->UnloadReleaseModel();
    if (!scene) return nullptr;
    // A scene whose models do not load draws nothing; the menus still work over it.
    if (!scene->m_bModelLoaded && Failed(scene->LoadReleaseModel())) {
        GameLog(m_pContext, u"# CKestruneWorld::UseMenuScene failed! menu scene %d LoadReleaseModel !!!\n",
                static_cast<u32>(scene->m_nIndex));
    }
    scene->ResetTransition();
    if (m_pAudioEngine) {
        if (m_pMenuDialog) m_pMenuDialog->LoadClickSound();
        if (m_pSoundsManager) m_pSoundsManager->ReleaseUnusedSounds();
        if (m_pMusicManager) {
            m_pMusicManager->m_bFadingIn = 1;
            m_pMusicManager->Play(nullptr, false);
            m_pMusicManager->SetVolume(-1.0f, true);
        }
    }
    GetGameData()->m_nPlayMode = PLAY_MODE_NONE;
    return scene;
}

void CKestruneWorld::UpdateParallax() {
    if (m_bStateFlag2) return;
    const WorldContext* ctx = m_pContext;
    const f32 w = static_cast<f32>(ctx->m_nVirtualWidth);
    const f32 h = static_cast<f32>(ctx->m_nVirtualHeight);
    if (!(w > 0.0f) || !(h > 0.0f)) return;
    SetViewPosition((ctx->m_vMousePos[0] / w - 0.5f) * -2.0f, (ctx->m_vMousePos[1] / h - 0.5f) * -2.0f, 0.0f);
}

void CKestruneWorld::SetScenePan() {
    if (m_pMenuScene) m_pMenuScene->SetPanVector(GetGameData()->m_vViewPosition);
}

void CKestruneWorld::DrawMainMenu() {
    CMenus* menus = m_pMenuDialog.get();
    if (m_pMenuScene) m_pMenuScene->DrawAtViewPosition(true, menus && menus->m_nDialog != DLG_MAIN);
    if (!menus) return;
    menus->HideScreenButtons();
    menus->ShowScreenButtons(kMainMenuScreenButtons);
    menus->UpdateScreenButtons();
    // The links behind an open question take no click: its yes opens the page it was asked for.
    const u32 clicked = IsQuestionDialog(menus->m_nDialog) ? SCREEN_BUTTON_NONE : menus->GetClickedScreenButton();
    menus->DrawScreenButtons();
    menus->Update();
    menus->Draw();
    const GameData* data = GetGameData();
    switch (menus->m_nCommand) {
    case MENU_COMMAND_NEW_GAME:
        NewGame();
        break;
    case MENU_COMMAND_CONTINUE:
        ContinueGame();
        break;
    case MENU_COMMAND_CREDITS:
        SetGameState(GameState::GAME_STATE_CREDITS_OPEN, true);
        break;
    case MENU_COMMAND_LEGALS:
        SetGameState(GameState::GAME_STATE_LEGALS_OPEN, true);
        break;
    case MENU_COMMAND_MORE_GAMES:
        SetGameState(GameState::GAME_STATE_MORE_GAMES_OPEN, true);
        break;
    case MENU_COMMAND_BONUS:
        OpenMoreBonus();
        break;
    default: {
        const char16_t* url = clicked == SCREEN_BUTTON_WEB_SITE  ? data->m_szMainWebSiteUrl
                              : clicked == SCREEN_BUTTON_FACEBOOK ? data->m_szFacebookUrl
                              : clicked == SCREEN_BUTTON_TWITTER  ? data->m_szTwitterUrl
                                                                  : nullptr;
        if (url) {
            menus->PlayClickSound();
            RequestOpenUrl(url);
        }
        break;
    }
    }
}

void CKestruneWorld::LoadRequestedLanguage() {
    CStringsManager* strings = m_pStringsManager;
    const u32 previous = strings ? strings->m_nLanguage : LANGUAGE_NONE;
    if (Failed(LoadStringsFolder(m_nRequestedLanguage)) && strings) {
        // The loader made the failed language current before reading it; the
        // tables in use were left whole, so the previous language is made
        // current again even when its reload fails too.
        const u32 failed = m_nRequestedLanguage;
        if (failed < LANGUAGE_COUNT && strings->m_aAvailable[failed]) {
            strings->m_aAvailable[failed] = 0;
            if (strings->m_nAvailableCount) --strings->m_nAvailableCount;
        }
        strings->m_nLanguage = previous;
        if (Failed(LoadStringsFolder(previous))) {
            GameLog(m_pContext, u"# CKestruneWorld::ChangeLanguage failed! language %d cannot be loaded again !!!\n",
                    previous);
        }
        strings->m_nLanguage = previous;
        m_nRequestedLanguage = previous;
    }
    SetGameState(m_nPreviousGameState, true);
}

void CKestruneWorld::DrawInGameMenu() {
    if (m_pScreenshot) m_pScreenshot->SetAlpha(255);
    if (m_pBackground) {
        m_pBackground->DrawFade(255);
        m_pBackground->DrawFade(128);
    }
    if (!m_pMenuDialog) return;
    m_pMenuDialog->Update();
    m_pMenuDialog->Draw();
    // A bonus level's pause menu leads back to the bonus levels.
    if (m_pMenuDialog->m_nCommand == MENU_COMMAND_BONUS) OpenMoreBonus();
}
