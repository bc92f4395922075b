// The end of the story and the developer's skips: finishing the game, the
// sequence from the last level to the outro scene and its menu, the
// objective popup and the skip that closes a popup or solves what play shows.
#include <algorithm>
#include <vector>

#include "Kestrune/closeups/ScreenLayeredTooltipInventory.h"
#include "Kestrune/interface/Background.h"
#include "Kestrune/interface/Menus.h"
#include "Kestrune/levels/ScreenLayeredLevelMiniGame.h"
#include "Kestrune/levels/findobjects/ScreenLayeredLevelZub.h"
#include "Kestrune/overlay/PopupText.h"
#include "Kestrune/overlay/Toolbar.h"
#include "Kestrune/screens/ScreenLayeredMenu.h"
#include "Kestrune/world/KestruneWorld.h"
#include "Kestrune/world/KeyState.h"
#include "Vask3D_ToolBox/Screenshot.h"

namespace {

// A skipped object is taken at once: no fade keeps the mode from ending.
void TakeAtOnce(ScreenLayeredObject& o) {
    o.m_nFlags = ((o.m_nFlags | OBJECT_TOOLTIP_UNLOCKED) ^ OBJECT_VISIBLE) & ~(OBJECT_FADING_IN | OBJECT_FADING_OUT);
}

bool CanBeTaken(const ScreenLayeredObject& o) {
    return (o.m_nFlags & OBJECT_UNLOCKED) && !(o.m_nFlags & OBJECT_TOOLTIP_UNLOCKED);
}

// Takes every object of a kind that can be taken, as a finding mode's skip
// does: in a collection the close-ups are offered each one, an object linked
// to an inventory close-up is delivered there, and the collection objects
// listed by the taken ones are gathered for them; the objects shown only
// while their owners are drop that owner.
void TakeKind(CKestruneWorld& world, ScreenLayeredLevelZub& zub, ZubRecord& record, u32 kind, bool collection,
              std::vector<u32>* gathered) {
    const u32 level = zub.m_nIndex;
    for (u32 i = 0; i < zub.m_nObjectCount; ++i) {
        ScreenLayeredObject& o = zub.m_aObjects[i];
        if (o.m_nKind != kind || !CanBeTaken(o)) continue;
        TakeAtOnce(o);
        if (collection) {
            for (const std::unique_ptr<ScreenLayeredBase>& tooltip : world.m_ppTooltips) {
                if (tooltip) tooltip->AddinObject(level, i, 0);
            }
        }
        if (o.m_nLinkedTooltip) world.DeliverToTooltip(level, i);
        const ScreenEntryTable* table = record.m_pEntries.get();
        if (table && i < table->size()) {
            for (const u32 value : (*table)[i].m_aList) {
                const u32 j = value & 0xFFFF;
                if (j < zub.m_nObjectCount && zub.m_aObjects[j].m_nKind == OBJECT_KIND_COLLECTION &&
                    std::find(gathered->begin(), gathered->end(), j) == gathered->end()) {
                    gathered->push_back(j);
                }
            }
        }
        if (i >= record.m_pCompanions.size()) continue;
        for (const u32 value : record.m_pCompanions[i].m_pEntries) {
            const u32 j = value & 0xFFFF;
            if (j >= zub.m_nObjectCount || j >= record.m_pCompanionCounts.size()) continue;
            u16& count = record.m_pCompanionCounts[j];
            if (count > 0 && --count == 0) {
                ScreenLayeredObject& companion = zub.m_aObjects[j];
                companion.m_nFlags = (companion.m_nFlags ^ OBJECT_VISIBLE) & ~(OBJECT_FADING_IN | OBJECT_FADING_OUT);
            }
        }
    }
}

// A finding mode's objects are all taken and its list is emptied, so that
// the scene's own step ends the mode on the next frame.
void SkipFinding(CKestruneWorld& world, ScreenLayeredLevelZub& zub, ZubRecord& record, u32 mode) {
    const bool collection = mode == ZUB_MODE_COLLECTION;
    std::vector<u32> gathered;
    if (record.m_aModes[mode].m_bAnyEnabled) TakeKind(world, zub, record, OBJECT_KIND_ANY, collection, &gathered);
    // A finding mode finds the objects of the kind with its own number.
    TakeKind(world, zub, record, mode, collection, &gathered);
    for (const u32 j : gathered) {
        for (const std::unique_ptr<ScreenLayeredBase>& tooltip : world.m_ppTooltips) {
            if (tooltip) tooltip->AddinObject(zub.m_nIndex, j, 1);
        }
    }
    if (world.m_pToolbar) world.m_pToolbar->RemoveAllItems();
    if (collection) world.CheckTooltipCompletion();
}

// Navigation: the record's free objects are taken when it says so; with Ctrl
// the only exit left is taken, and a level that cannot be entered ends the story.
void SkipNavigation(CKestruneWorld& world, ScreenLayeredLevelZub& zub, ZubRecord& record) {
    std::vector<u32> gathered;
    if (record.m_data.m_bNavigationTake) {
        TakeKind(world, zub, record, OBJECT_KIND_ANY, false, &gathered);
        // The object waiting in an open inventory close-up is finished there:
        // the close-up closes first, as after a use, so that it takes the delivery.
        const i32 pending = zub.m_nTargetObject;
        auto* tooltip = dynamic_cast<ScreenLayeredTooltipInventory*>(zub.m_pLinkedTooltip);
        if (tooltip && tooltip->IsOpen() && pending >= 0 && static_cast<u32>(pending) < zub.m_nObjectCount) {
            TakeAtOnce(zub.m_aObjects[static_cast<u32>(pending)]);
            tooltip->Close();
            world.DeliverToTooltip(zub.m_nIndex, static_cast<u32>(pending));
            tooltip->m_nHeldItem = TOOLTIP_NO_ITEM;
            zub.m_nTargetObject = -1;
        }
    }
    if (!IsGameKeyDown(VK_CONTROL)) return;
    u32 exits = 0;
    u32 exit = 0;
    for (u32 i = 0; i < zub.m_nObjectCount; ++i) {
        if (zub.m_aObjects[i].m_nKind == OBJECT_KIND_EXIT && CanBeTaken(zub.m_aObjects[i])) {
            ++exits;
            exit = i;
        }
    }
    if (exits != 1) return;
    const auto pair = std::find_if(zub.m_aExits.begin(), zub.m_aExits.end(),
                                   [exit](const LevelExit& e) { return e.m_nObject == exit; });
    if (pair == zub.m_aExits.end()) return;
    if (Failed(world.RequestLevel(static_cast<i32>(pair->m_nLevel)))) zub.EndGame();
}

}  // namespace

void CKestruneWorld::FinishGame(bool skipSave) {
    GameData* data = GetGameData();
    ProfileRecord* profile = GetCurrentProfile();
    if (!skipSave && data->m_nPlayMode == PLAY_MODE_STORY && profile) {
        SetFinishDate(profile);
        UpdateBestTime(profile);
        profile->m_bFinished = 1;
        AutoSaveProfile(data->m_nCurrentProfile);
    }
    SetGameState(GameState::GAME_STATE_GAME_END, true);
}

void CKestruneWorld::ShowObjective() {
    if (CPopupText* popup = m_pPopupObjectif.get()) {
        popup->Clear();
        GivePopupGameText(popup, m_nObjectiveIndex);
        popup->BuildPage(true);
    }
    SetGameState(GameState::GAME_STATE_POPUP_OBJECTIVE, true);
}

void CKestruneWorld::SkipPuzzle() {
    switch (m_nGameState) {
    case GameState::GAME_STATE_POPUP_INGAME:
    case GameState::GAME_STATE_LEVEL_TEXT_3: {
        if (IsGameKeyDown(VK_SHIFT)) return;
        CPopupText* popup =
            m_nGameState == GameState::GAME_STATE_POPUP_INGAME ? m_pPopupIngame.get() : m_pPopupWaiting.get();
        if (popup) popup->Clear();
        SetGameState(GameState::GAME_STATE_PLAYING, false);
        return;
    }
    case GameState::GAME_STATE_POPUP_OBJECTIVE:
        if (!IsGameKeyDown(VK_SHIFT)) SetGameState(GameState::GAME_STATE_PLAYING, false);
        return;
    case GameState::GAME_STATE_HELP: {
        // A skipped help counts as seen, so that it does not come back by itself.
        auto* level = dynamic_cast<ScreenLayeredLevelBase*>(GetCurrentLevel());
        ProfileRecord* profile = GetCurrentProfile();
        const u32 kind = level ? level->GetHelpKind() : HELP_KIND_COUNT;
        if (profile && kind < HELP_KIND_COUNT) profile->m_abHelpSeen[kind] = 1;
        SetGameState(GameState::GAME_STATE_PLAYING, false);
        if (m_pPopupTuto) m_pPopupTuto->Clear();
        return;
    }
    case GameState::GAME_STATE_PLAYING:
        break;
    default:
        return;
    }
    if (auto* mini = dynamic_cast<ScreenLayeredLevelMiniGame*>(GetCurrentLevel())) {
        mini->SkipToGoal();
        return;
    }
    auto* zub = dynamic_cast<ScreenLayeredLevelZub*>(GetCurrentLevel());
    ZubRecord* record = zub ? zub->CurrentZubRecord() : nullptr;
    if (!record) return;
    const u32 mode = zub->m_nLevelState;
    if (IsZubFindingMode(mode)) {
        SkipFinding(*this, *zub, *record, mode);
    } else if (mode == ZUB_MODE_NAVIGATION) {
        SkipNavigation(*this, *zub, *record);
    }
}

// --- States 20 to 25 ---

void CKestruneWorld::UpdateGameEnd() {
    CScreenLayeredMenu* scene = m_pMenuScene;
    switch (m_nGameState) {
    case GameState::GAME_STATE_END_POPUP:
        if (StepPopup(m_pPopupIngame.get()) != MENU_NO_BUTTON) {
            UpdateParallax();
            SetScenePan();
            SetGameState(GameState::GAME_STATE_OUTRO, true);
        }
        break;
    case GameState::GAME_STATE_OUTRO:
        if (FadeDone() && (!scene || scene->StepTransitionSlow())) {
            UpdateParallax();
            SetScenePan();
            SetGameState(GameState::GAME_STATE_OUTRO_END, false);
        }
        break;
    case GameState::GAME_STATE_OUTRO_END:
        if (!scene || scene->StepTransitionFast()) SetGameState(GameState::GAME_STATE_GAME_END_MENU, false);
        break;
    case GameState::GAME_STATE_GAME_END_MENU: {
        UpdateParallax();
        CMenus* menus = m_pMenuDialog.get();
        if (!menus) {
            CloseToMainMenu();
            break;
        }
        menus->UpdateButtons();
        const u32 button = menus->GetPressedButton(0);
        if (button == NAV_CLOSE || button == NAV_CLOSE_EX) {
            menus->PlayClickSound();
            ProposeWebScoresOrClose(menus);
        }
        break;
    }
    default:
        break;
    }
}

void CKestruneWorld::ProposeWebScoresOrClose(CMenus* menus) {
    GameData* data = m_pContext->m_pGameData;
    if (m_pNetworkEngine && data && data->m_abFlags[GAME_DATA_WEB_ENABLED] && !data->m_abFlags[GAME_DATA_OPTION1]) {
        const ProfileRecord* profile = GetCurrentProfile();
        if (!data->m_bWebRegistered) {
            menus->OpenDialog(DLG_WEB_PROPOSE_REGISTER, 0);
            SetGameState(GameState::GAME_STATE_FADE_TO_MENU, true);
            return;
        }
        if (profile && !profile->m_bScoreSent) {
            menus->OpenDialog(DLG_WEB_PROPOSE_SEND, 0);
            SetGameState(GameState::GAME_STATE_FADE_TO_MENU, true);
            return;
        }
    }
    CloseToMainMenu();
}

void CKestruneWorld::DrawGameEnd() {
    CBackground* background = m_pBackground.get();
    switch (m_nGameState) {
    case GameState::GAME_STATE_GAME_END:
        if (m_pScreenshot) m_pScreenshot->SetAlpha(255);
        if (background) background->DrawLoadingScreen();
        if (FadeDone()) SetGameState(GameState::GAME_STATE_GAME_END_SCENE, false);
        break;
    case GameState::GAME_STATE_GAME_END_SCENE:
        if (m_pScreenshot) m_pScreenshot->SetAlpha(255);
        if (background) background->DrawLoadingScreen();
        LongStep([this] { m_pMenuScene = UseOutroScene(); });
        // The level's last words, when it left any, come first.
        if (!m_pPopupIngame || m_pPopupIngame->IsIdle()) {
            UpdateParallax();
            SetScenePan();
            SetGameState(GameState::GAME_STATE_OUTRO, false);
        } else {
            SetGameState(GameState::GAME_STATE_END_POPUP, true);
        }
        if (m_pMenuScene) m_pMenuScene->DrawZoomOut();
        RestartFrameTimer();
        m_bEndPopupOverlay = true;
        break;
    case GameState::GAME_STATE_END_POPUP:
        if (m_pPopupIngame) {
            m_pPopupIngame->DrawBackdrop(true, true, false);
            m_pPopupIngame->Draw();
        }
        if (m_pMenuDialog) m_pMenuDialog->DrawButtons();
        break;
    case GameState::GAME_STATE_OUTRO:
        if (m_pMenuScene) m_pMenuScene->DrawZoomOut();
        break;
    case GameState::GAME_STATE_OUTRO_END:
        if (m_pMenuScene) m_pMenuScene->DrawPan();
        break;
    case GameState::GAME_STATE_GAME_END_MENU:
        if (m_pMenuScene) m_pMenuScene->DrawAtViewPosition(false, false);
        if (CMenus* menus = m_pMenuDialog.get()) {
            menus->HideNavButtons();
            menus->ShowNavButtons(0, 0, 1, 0);
            menus->UpdateButtons();
            menus->DrawButtons();
        }
        break;
    default:
        break;
    }
}

void CKestruneWorld::DrawEndPopupOverlay() {
    if (!m_bEndPopupOverlay) return;
    m_bEndPopupOverlay = false;
    // The popup stands over the outro at once, without the cross-fade.
    if (m_pScreenshot) m_pScreenshot->m_fFade = 0.0f;
    if (m_pPopupIngame) {
        m_pPopupIngame->DrawBackdrop(true, true, false);
        m_pPopupIngame->Draw();
    }
    if (m_pMenuDialog) m_pMenuDialog->DrawButtons();
}
