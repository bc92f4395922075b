/*
 * Plays one looping music track through a single audio object. Load recreates that object and
 * plays the default track named by MUSIC/MUSIC_FILE_NAME. Play loads a file from the data path
 * only when its file name differs from the loaded one. SetVolume and UpdateFade apply m_fVolume,
 * with UpdateFade scaling it by the fade level, and start or stop playback.
 */
#include "Vask3D_ToolBox/MusicManager.h"

#include <algorithm>

#include "Vask3D/AudioEngine.h"
#include "Vask3D/AudioObject.h"
#include "VaskUtils/Format.h"
#include "VaskUtils/Log.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/UtilsString.h"

namespace {

constexpr u8 kLogOff = 0;
// Passing this to SetVolume keeps the stored volume and only applies it again.
constexpr f32 kKeepVolume = -1.0f;

// Tracks are the same file when their file names match without regard to case.
bool SameTrack(const char16_t* a, const char16_t* b) {
    // Only file names are compared, so the same name in different folders counts as the same
    // track.
    return StringEqualNoCase(GetFileName(a), GetFileName(b)) == ERR_OK;
}

}  // namespace

CMusicManager::CMusicManager(WorldContext* context) : m_pContext(context) {}

Result CMusicManager::Load() {
    WorldContext* ctx = m_pContext;
    CAudioEngine* audio = WorldAudioEngine(ctx);
    if (!audio) return ERR_FAIL;
    if (m_pMusic) audio->DestroyAudioObject(m_pMusic);
    m_pMusic = audio->CreateAudioObject(AUDIO_CREATE_PLAY_ON_LOAD, 0);
    if (!m_pMusic) return ERR_FAIL;
    m_pMusic->SetLooping(1);
    m_szTrack[0] = 0;
    if (ctx->m_pParamsGame) {
        ctx->m_pParamsGame->GetString(u"MUSIC", u"MUSIC_FILE_NAME", u"", m_szTrack, MAX_PATH_UNITS);
    }
    if (m_szTrack[0] && Failed(Play(m_szTrack, false))) {
        // The scratch path holds the full path that Play tried to load.
        LogWrite(ctx->m_szLogPath, kLogOff, u"# CMusicManager::Load failed! (\"%s\")\n", ctx->m_szScratchPath);
        return ERR_FAIL;
    }
    return ERR_OK;
}

Result CMusicManager::Release() {
    if (CAudioEngine* audio = WorldAudioEngine(m_pContext); audio && m_pMusic) audio->DestroyAudioObject(m_pMusic);
    m_pMusic = nullptr;
    return ERR_OK;
}

// With nothing loaded, any name counts as other. A null name compares against the default track,
// and an empty name without force keeps the current one.
bool CMusicManager::IsOtherTrack(const char16_t* name, bool force) const {
    const char16_t* loaded = m_pMusic ? m_pMusic->m_pszName : nullptr;
    if (!loaded) return true;
    if (!name) return !SameTrack(loaded, m_szTrack);
    if (!*name && !force) return false;
    return !SameTrack(loaded, name);
}

Result CMusicManager::Play(const char16_t* name, bool force) {
    WorldContext* ctx = m_pContext;
    if (!m_pMusic || !IsOtherTrack(name, force)) return ERR_OK;
    // An empty name falls back to the default track.
    if (!name || !*name) {
        if (!m_szTrack[0] || !IsOtherTrack(nullptr, force)) return ERR_OK;
        name = m_szTrack;
    }
    FormatString(ctx->m_szScratchPath, u"%s%s", ctx->m_szDataPath, name);
    if (Failed(m_pMusic->LoadFromFile(ctx->m_szScratchPath, 0))) return ERR_FAIL;
    m_pMusic->SetVolume(m_fVolume);
    return ERR_OK;
}

void CMusicManager::SetVolume(f32 volume, bool stopAtZero) {
    if (volume != kKeepVolume) m_fVolume = volume;
    if (!WorldAudioEngine(m_pContext) || !m_pMusic) return;
    m_pMusic->SetVolume(m_fVolume);
    if (m_fVolume == 0.0f) {
        if (stopAtZero && m_pMusic->IsPlaying()) m_pMusic->Stop();
    } else if (!m_pMusic->IsPlaying()) {
        m_pMusic->Play();
    }
}

// Moves the fade level toward 1 or 0 by frame ratio times rate, clamped; level 0.9 with a step of
// 0.25 gives 1.0. It restarts playback when the volume is non-zero but never stops it.
void CMusicManager::UpdateFade(f32 rate) {
    const f32 target = m_bFadingIn ? 1.0f : 0.0f;
    if (m_fFadeLevel == target) return;
    const f32 step = static_cast<f32>(m_pContext->m_fFrameRatio) * rate;
    m_fFadeLevel = m_bFadingIn ? std::min(m_fFadeLevel + step, 1.0f) : std::max(m_fFadeLevel - step, 0.0f);
    if (!WorldAudioEngine(m_pContext) || !m_pMusic) return;
    const f32 volume = m_fVolume * m_fFadeLevel;
    m_pMusic->SetVolume(volume);
    if (volume != 0.0f && !m_pMusic->IsPlaying()) m_pMusic->Play();
}
