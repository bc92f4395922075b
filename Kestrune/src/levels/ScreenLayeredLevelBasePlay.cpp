// The level base's sounds, exits and help pages: the record's sounds made
// ready, the two ambient timers, the end of the game, the exits the player
// clicks and the stepping through the help kinds' pages.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "Kestrune/game/GameContext.h"
#include "Kestrune/game/GameConstants.h"
#include "Kestrune/game/GameData.h"
#include "Kestrune/levels/ScreenLayeredLevelBase.h"
#include "Kestrune/overlay/PopupText.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/AudioEngine.h"
#include "Vask3D/AudioObject.h"
#include "Vask3D/Math.h"
#include "Vask3D/Random.h"
#include "Vask3D_ToolBox/SoundsManager.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/UtilsString.h"

namespace {

// GameText copies MISSING_STRING_TEXT whole into a caller's buffer of LEVEL_MISSING_TEXT_UNITS
// units, so the two sizes must match exactly at compile time.
static_assert(std::size(MISSING_STRING_TEXT) == LEVEL_MISSING_TEXT_UNITS);
// Tutorial line id meaning no line; TutorialText hands it to GameText, where any table with fewer
// entries than this value gives the fallback text.
constexpr u32 kNoLine = 0xFFFFFFFFu;

}  // namespace

// Plays a listed sound through the record's sounds manager; nothing happens when the record has no
// manager.
void ScreenLayeredLevelBase::PlayPinnedSound(u16 sound) {
    if (CSoundsManager* sounds = RecordSounds()) sounds->PlayListed(sound, true);
}

// m_aExits and the record's m_aExitSounds are read as parallel arrays: the index of the first exit
// leading to level picks the sound. A negative level, a level no exit leads to, or an index past
// the sound list plays nothing.
void ScreenLayeredLevelBase::PlayLevelPairSound(const LevelRecord* record, i32 level) {
    if (!record || level < 0) return;
    const auto exit = std::find_if(m_aExits.begin(), m_aExits.end(), [level](const LevelExit& e) {
        return e.m_nLevel == static_cast<u32>(level);
    });
    const std::size_t pair = static_cast<std::size_t>(exit - m_aExits.begin());
    if (exit != m_aExits.end() && pair < record->m_data.m_aExitSounds.size()) PlayPinnedSound(record->m_data.m_aExitSounds[pair]);
}

// Registers the record's sounds before play: the time-out sound with 0, each ambient sound with
// its own m_bLoop value, then every exit sound with 0. Bonus mode skips them all, as
// UpdateAmbientSounds does.
void ScreenLayeredLevelBase::PlayRecordSounds() {
    const GameData* data = GetGameData();
    const LevelRecord* record = CurrentRecord();
    if (!record || !RecordSounds() || (data && data->m_nPlayMode == PLAY_MODE_BONUS)) return;
    AddRecordSound(record->m_data.m_nTimeOutSound, 0);
    for (const LevelAmbientSound& sound : record->m_data.m_aAmbient) AddRecordSound(sound.m_nSound, sound.m_bLoop);
    for (u16 sound : record->m_data.m_aExitSounds) AddRecordSound(sound, 0);
}

// --- Ambient sounds ---

f32 ScreenLayeredLevelBase::DrawAmbientDelay(const LevelAmbientSound& sound) {
    // The draw, scaled by RANDOM_UNIT_SCALE, places the delay between m_fMinDelay and m_fMaxDelay:
    // min 2, max 6 and a scaled draw of 0.25 give 0.25 * 4 + 2 = 3. Equal bounds always give the
    // minimum.
    const f32 draw = static_cast<f32>(RandomNext(m_pContext));
    return draw * (sound.m_fMaxDelay - sound.m_fMinDelay) * RANDOM_UNIT_SCALE + sound.m_fMinDelay;
}

// Gives each of the LEVEL_AMBIENT_SOUND_COUNT timers a zero elapsed time, a fresh delay and a
// cleared played mark, so every ambient sound waits anew from this call.
void ScreenLayeredLevelBase::RestartAmbientTimers(LevelRecord* record) {
    if (!record) return;
    for (u32 a = 0; a < LEVEL_AMBIENT_SOUND_COUNT; ++a) {
        record->m_aAmbientTimers[a] = {0.0f, DrawAmbientDelay(record->m_data.m_aAmbient[a]), 0};
    }
}

void ScreenLayeredLevelBase::UpdateAmbientSounds() {
    const GameData* data = GetGameData();
    LevelRecord* record = CurrentRecord();
    // Bonus mode and a world without an audio engine leave the timers untouched, so no time
    // accrues for them.
    if (!record || !WorldAudioEngine(m_pContext) || (data && data->m_nPlayMode == PLAY_MODE_BONUS)) return;
    const CSoundsManager* sounds = RecordSounds();
    for (u32 a = 0; a < LEVEL_AMBIENT_SOUND_COUNT; ++a) {
        LevelAmbientProgress& ambient = record->m_aAmbientTimers[a];
        const LevelAmbientSound& sound = record->m_data.m_aAmbient[a];
        if (ambient.m_bPlayed || sound.m_nSound == LEVEL_SOUND_NONE) continue;
        // Elapsed time counts in frame ratios, the same unit the drawn delays are compared in.
        ambient.m_fElapsed += static_cast<f32>(m_pContext->m_fFrameRatio);
        // Strictly greater: even a delay of 0 needs one frame with a positive ratio before it
        // fires.
        if (!(ambient.m_fElapsed > ambient.m_fDelay)) continue;
        const SoundEntry* entry = RecordSoundEntry(sound.m_nSound);
        // A zero volume or a sound already playing skips the play, yet the delay is still redrawn
        // below, so the sound waits a whole new delay.
        if (entry && sounds->m_fVolume != 0.0f && entry->m_pObject && !entry->m_pObject->IsPlaying()) {
            entry->m_pObject->Play();
        }
        // A looping sound keeps playing by itself; equal delays play once.
        if (sound.m_bLoop || sound.m_fMinDelay == sound.m_fMaxDelay) ambient.m_bPlayed = 1;
        // A sound not marked played waits a new random delay and fires again, for as long as the
        // level runs.
        ambient.m_fDelay = DrawAmbientDelay(sound);
        ambient.m_fElapsed = 0.0f;
    }
}

void ScreenLayeredLevelBase::ResetAmbientSounds() {
    LevelRecord* record = CurrentRecord();
    if (!record) return;
    for (u32 a = 0; a < LEVEL_AMBIENT_SOUND_COUNT; ++a) {
        LevelAmbientProgress& ambient = record->m_aAmbientTimers[a];
        // Only looping sounds already started are cleared; their delay of 0 makes
        // UpdateAmbientSounds play them again on its next frame with a positive ratio. One-shot
        // sounds stay done.
        if (ambient.m_bPlayed && record->m_data.m_aAmbient[a].m_bLoop) ambient = {};
    }
}

// Stops every ambient sound of the current record, marking each entry not already SOUND_CLOSED as
// SOUND_PINNED, then asks the world to finish the game with false; without a record only the
// finish runs.
void ScreenLayeredLevelBase::EndGame() {
    if (const LevelRecord* record = CurrentRecord()) {
        for (const LevelAmbientSound& sound : record->m_data.m_aAmbient) {
            SoundEntry* entry = RecordSoundEntry(sound.m_nSound);
            if (!entry) continue;
            if (entry->m_nState != SOUND_CLOSED) entry->m_nState = SOUND_PINNED;
            if (entry->m_pObject) entry->m_pObject->Stop();
        }
    }
    if (GameContext* world = World()) world->FinishGame(false);
}

// --- Exits ---

Result ScreenLayeredLevelBase::ClickExit(f32, f32) {
    // Exits answer clicks only while the level waits for the player to choose one.
    if (m_nLevelState != LEVEL_STATE_CHOOSE_EXIT) return ERR_FAIL;
    const WorldContext* ctx = m_pContext;
    // Walks from the highest object index down, so where exits overlap the one with the higher
    // index is taken.
    for (u32 i = m_nObjectCount; i-- > 0;) {
        const ScreenLayeredObject& object = m_aObjects[i];
        // Skips objects that are not exits, are still locked, or carry OBJECT_TOOLTIP_UNLOCKED.
        if (object.m_nKind != OBJECT_KIND_EXIT || !(object.m_nFlags & OBJECT_UNLOCKED) ||
            (object.m_nFlags & OBJECT_TOOLTIP_UNLOCKED)) {
            continue;
        }
        // The point where the mouse was pressed and the point where it is now must both hit this
        // exit; a press that began elsewhere or has moved off it takes nothing.
        if (Failed(PickObjectAt(i, ctx->m_vMousePressPos[0], ctx->m_vMousePressPos[1], nullptr, nullptr)) ||
            Failed(PickObjectAt(i, ctx->m_vMousePos[0], ctx->m_vMousePos[1], nullptr, nullptr))) {
            continue;
        }
        return TakeExit(i);
    }
    return ERR_FAIL;
}

Result ScreenLayeredLevelBase::TakeExit(u32 object) {
    // The exit entry's index also picks its sound from the record's m_aExitSounds, as in
    // PlayLevelPairSound.
    const auto exit = std::find_if(m_aExits.begin(), m_aExits.end(),
                                   [object](const LevelExit& e) { return e.m_nObject == object; });
    if (exit == m_aExits.end()) return ERR_FAIL;
    const std::size_t pair = static_cast<std::size_t>(exit - m_aExits.begin());
    const LevelRecord* record = CurrentRecord();
    if (record && pair < record->m_data.m_aExitSounds.size()) PlayPinnedSound(record->m_data.m_aExitSounds[pair]);
    GameContext* world = World();
    // When the world is missing or refuses the requested level the game ends instead; either way
    // the exit counts as taken and ERR_OK is returned.
    if (!world || Failed(world->RequestLevel(static_cast<i32>(exit->m_nLevel)))) EndGame();
    return ERR_OK;
}

void ScreenLayeredLevelBase::ExitPosition(const ScreenLayeredObject& object, bool sway, f32 t, f32* position) const {
    const GameData* data = GetGameData();
    std::copy(std::begin(object.m_vPosition), std::end(object.m_vPosition), position);
    const f32* view = data->m_vViewPosition;
    // At rest, x and y shift by the view position times each axis's parallax factor; z stays as
    // copied.
    if (!sway || t <= 0.0f) {
        position[0] += object.m_fParallaxX * view[0];
        position[1] += object.m_fParallaxY * view[1];
        return;
    }
    // The ease runs from 0 at t = 0 to 1 at t = 1, and cos(ease * 2 pi - pi / 2) equals sin(2 pi
    // ease), one full swing back at 0 when t reaches 1: t = 2/3 gives ease 0.5 and a swing of 0.
    // The swing plus view[0] is clamped to [-1, 1] before the x factor scales it; y does not move
    // while swaying.
    const f32 ease = 1.0f - std::cos(t * MATH_PI / 2.0f);
    position[0] +=
        std::clamp(std::cos(ease * 2.0f * MATH_PI - MATH_PI / 2.0f) + view[0], -1.0f, 1.0f) * object.m_fParallaxX;
}

void ScreenLayeredLevelBase::DrawExitObjects(bool sway, f32 t) {
    if (!m_pSceneObject || !GetGameData() || !m_bModelLoaded) return;
    m_pSceneObject->UseOwnMatrix();
    // Objects past the scene's subset count have no subset to draw, and subsets past
    // m_nObjectCount have no object data, so the smaller count bounds the loop.
    const u32 subsets = std::min(GetSubsetCount(), m_nObjectCount);
    for (u32 i = 0; i < subsets; ++i) {
        if (m_aObjects[i].m_nKind == OBJECT_KIND_EXIT) DrawAnimatedObject(i, sway, t);
    }
}

// Draws subset i under the level view matrix at the position ExitPosition gives, swaying or at
// rest.
void ScreenLayeredLevelBase::DrawAnimatedObject(u32 i, bool sway, f32 t) {
    f32 position[3];
    ExitPosition(m_aObjects[i], sway, t, position);
    DrawAnimatedSubset(i, GetGameData()->m_mLevelView, position);
}

// --- Help pages ---

namespace {

// The page number is read signed: a walk below a first page of 0 keeps -1.
i64 HelpPageOf(const GameData* data) { return static_cast<i32>(data->m_nHelpPage); }

}  // namespace

// Help pages are shown in the world's tutorial popup; null when there is no world.
CPopupText* ScreenLayeredLevelBase::HelpPopup() const {
    GameContext* world = World();
    return world ? world->m_pPopupTuto.get() : nullptr;
}

const char16_t* ScreenLayeredLevelBase::GameText(u32 id, char16_t (&missing)[LEVEL_MISSING_TEXT_UNITS]) const {
    GameContext* world = World();
    CStringsRaw* table = world && world->m_pStringsManager ? world->m_pStringsManager->m_pTable : nullptr;
    // The fallback is rebuilt in the caller's buffer on every call, with symbols turned into text
    // for FONT_TYPE_CHARSET fonts; the result may point into missing, so that buffer must outlive
    // its use.
    StringCopy(missing, MISSING_STRING_TEXT);
    if (world && world->m_nFontType == FONT_TYPE_CHARSET && world->m_pStringsManager) {
        world->m_pStringsManager->SymbolsToText(missing);
    }
    // An id at or past the table's count, or no table at all, yields the fallback.
    return table && id < table->m_nCount ? table->Get(id) : missing;
}

const char16_t* ScreenLayeredLevelBase::TutorialText(u32 entry, u32* id,
                                                     char16_t (&missing)[LEVEL_MISSING_TEXT_UNITS]) const {
    // An entry at or past TUTO_STRING_COUNT, or no game data, stores kNoLine in *id and so gives
    // the fallback text.
    const GameData* data = GetGameData();
    *id = data && entry < TUTO_STRING_COUNT ? data->m_aTutoStringIds[entry] : kNoLine;
    return GameText(*id, missing);
}

void ScreenLayeredLevelBase::DrawHelpPopup() {
    if (CPopupText* popup = HelpPopup()) popup->Draw();
}

// Signed, so that a first page of 0 does not wrap below it.
i64 ScreenLayeredLevelBase::SkipHelpPages(i64 page, bool down) {
    const i64 first = GetFirstHelpPage();
    const i64 last = GetLastHelpPage();
    // Walking down from last, each skipped page equal to page moves it one lower, so a run of
    // skipped pages is passed in one call: first 0, last 5, pages 3 and 2 skipped and page 3 give
    // 1. A page outside first..last comes back unchanged.
    if (down) {
        for (i64 p = last; p >= first; --p) {
            if (page == p && IsHelpPageSkipped(static_cast<u32>(p))) --page;
        }
    } else {
        // The upward walk mirrors it: page 2 with pages 2 and 3 skipped gives 4, and a skipped
        // last page carries the result past last.
        for (i64 p = first; p <= last; ++p) {
            if (page == p && IsHelpPageSkipped(static_cast<u32>(p))) ++page;
        }
    }
    return page;
}

void ScreenLayeredLevelBase::ShowFirstHelpPage(u32, u32) {
    // Sets the first page directly, without SkipHelpPages.
    if (GameData* data = GetGameData()) data->m_nHelpPage = GetFirstHelpPage();
    ShowHelpPage();
}

bool ScreenLayeredLevelBase::CanShowPreviousHelpPage() {
    const CPopupText* popup = HelpPopup();
    // A popup still holding an earlier page of its own text can step back without changing the
    // help page.
    if (popup && popup->m_pCurrentPage && popup->m_pCurrentPage != popup->m_pText) return true;
    const GameData* data = GetGameData();
    if (!data) return false;
    // Otherwise a previous page exists only if the walk down from one below the current page stays
    // at or above the first page.
    return SkipHelpPages(HelpPageOf(data) - 1, true) >= static_cast<i64>(GetFirstHelpPage());
}

bool ScreenLayeredLevelBase::CanShowNextHelpPage() {
    const CPopupText* popup = HelpPopup();
    // A popup with a further page of its own text can step forward before the help page changes.
    if (popup && popup->m_pNextPage) return true;
    const GameData* data = GetGameData();
    if (!data) return false;
    return SkipHelpPages(HelpPageOf(data) + 1, false) <= static_cast<i64>(GetLastHelpPage());
}

namespace {

// The page the walk reached is kept as it is, even outside the pages; it is
// never shown from there.
Result StepHelpPage(GameData* data, i64 page, bool inside) {
    // Stored through i32, so a negative page reads back as the same value in HelpPageOf.
    data->m_nHelpPage = static_cast<u32>(static_cast<i32>(page));
    return inside ? ERR_OK : ERR_FAIL;
}

}  // namespace

Result ScreenLayeredLevelBase::ShowPreviousHelpPage() {
    GameData* data = GetGameData();
    if (!data) return ERR_FAIL;
    const i64 page = SkipHelpPages(HelpPageOf(data) - 1, true);
    // A walk that left the pages stores its page but shows nothing and fails.
    if (Failed(StepHelpPage(data, page, page >= static_cast<i64>(GetFirstHelpPage())))) return ERR_FAIL;
    ShowHelpPage();
    return ERR_OK;
}

Result ScreenLayeredLevelBase::ShowNextHelpPage() {
    GameData* data = GetGameData();
    if (!data) return ERR_FAIL;
    const i64 page = SkipHelpPages(HelpPageOf(data) + 1, false);
    // Past the last page the stored page still moves, and nothing is shown.
    if (Failed(StepHelpPage(data, page, page <= static_cast<i64>(GetLastHelpPage())))) return ERR_FAIL;
    ShowHelpPage();
    return ERR_OK;
}
