// The world's menu scenes: which one is current, the view position that the
// mouse gives them and the pan they end on.
#include <algorithm>

#include "Kestrune/GameLog.h"
#include "Kestrune/KestruneWorld.h"
#include "Kestrune/Menus.h"
#include "Kestrune/ScreenLayeredBase.h"
#include "Kestrune/ScreenLayeredMenu.h"
#include "Vask3D_ToolBox/MusicManager.h"
#include "Vask3D_ToolBox/SoundsManager.h"

// The outro is passed as the other scene, so its model is unloaded before the intro's model is
// loaded.
CScreenLayeredMenu* CKestruneWorld::UseIntroScene() { return UseMenuScene(m_pMenuIntro.get(), m_pMenuOutro.get()); }

CScreenLayeredMenu* CKestruneWorld::UseOutroScene() {
    // The level that ends the story gives its last words before the scene changes.
    const GameData* data = GetGameData();
    // This runs only in story mode, with a current level index inside m_ppLevels and a non-null
    // level there. The profile index is taken modulo PROFILE_COUNT, so an out-of-range value wraps
    // instead of reading past the array. The check must come before UseMenuScene, which unloads
    // the level and sets the play mode to none.
    if (data->m_nPlayMode == PLAY_MODE_STORY && m_nCurrentLevel >= 0 &&
        static_cast<u32>(m_nCurrentLevel) < m_ppLevels.size() && m_ppLevels[m_nCurrentLevel] &&
        data->m_aProfiles[data->m_nCurrentProfile % PROFILE_COUNT].m_bFinishDateSet) {
        m_ppLevels[m_nCurrentLevel]->EndRecord();
    }
    return UseMenuScene(m_pMenuOutro.get(), m_pMenuIntro.get());
}

// The other scene and the current level's models are unloaded first, even when scene is null; null
// is then returned. Otherwise the scene's model is loaded if needed, its transition is reset, the
// sounds and music are restarted, and the play mode is cleared.
CScreenLayeredMenu* CKestruneWorld::UseMenuScene(CScreenLayeredMenu* scene, CScreenLayeredMenu* other) {
    if (other && other->m_bModelLoaded) other->UnloadReleaseModel();
    if (m_nCurrentLevel >= 0 && static_cast<u32>(m_nCurrentLevel) < m_ppLevels.size()) {
        ScreenLayeredBase* level = m_ppLevels[m_nCurrentLevel].get();
        if (level && level->m_bModelLoaded) level->UnloadReleaseModel();
    }
    if (!scene) return nullptr;
    // A scene whose models do not load draws nothing; the menus still work over it.
    if (!scene->m_bModelLoaded && Failed(scene->LoadReleaseModel())) {
        GameLog(m_pContext, u"# CKestruneWorld::UseMenuScene failed! menu scene %d LoadReleaseModel !!!\n",
                static_cast<u32>(scene->m_nIndex));
    }
    // Runs even when the model load failed, so the scene is still used.
    scene->ResetTransition();
    if (m_pAudioEngine) {
        if (m_pMenuDialog) m_pMenuDialog->LoadClickSound();
        if (m_pSoundsManager) m_pSoundsManager->ReleaseUnusedSounds();
        if (m_pMusicManager) {
            // The fade-in flag is set before Play is called.
            m_pMusicManager->m_bFadingIn = 1;
            m_pMusicManager->Play(nullptr, false);
            m_pMusicManager->SetVolume(-1.0f, true);
        }
    }
    // Cleared last, after UseOutroScene has already read the story mode.
    GetGameData()->m_nPlayMode = PLAY_MODE_NONE;
    return scene;
}

void CKestruneWorld::SetViewPosition(f32 x, f32 y, f32 z) {
    f32* view = GetGameData()->m_vViewPosition;
    const f32 values[3] = {x, y, z};
    // Each axis is clamped to -1..1, so callers may pass out-of-range values.
    for (u32 a = 0; a < 3; ++a) view[a] = std::clamp(values[a], -1.0f, 1.0f);
}

void CKestruneWorld::UpdateParallax() {
    // While m_bStateFlag2 is set, the view position keeps its last value.
    if (m_bStateFlag2) return;
    const WorldContext* ctx = m_pContext;
    const f32 w = static_cast<f32>(ctx->m_nVirtualWidth);
    const f32 h = static_cast<f32>(ctx->m_nVirtualHeight);
    // A zero virtual size would divide by zero, so the update is skipped.
    if (!(w > 0.0f) || !(h > 0.0f)) return;
    // Maps the mouse to -1..1 with the sign flipped. For example, with a width of 1024 and x at
    // 256, (0.25 - 0.5) * -2 gives 0.5; the centre gives 0 and the right edge gives -1. z is
    // always 0.
    SetViewPosition((ctx->m_vMousePos[0] / w - 0.5f) * -2.0f, (ctx->m_vMousePos[1] / h - 0.5f) * -2.0f, 0.0f);
}

void CKestruneWorld::SetScenePan() {
    // The stored view position goes to the current menu scene; with no scene nothing happens.
    if (m_pMenuScene) m_pMenuScene->SetPanVector(GetGameData()->m_vViewPosition);
}
