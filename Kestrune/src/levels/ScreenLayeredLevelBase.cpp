// The level base's records, release data, saved blocks, in-game text queue
// and the answers to the world's record questions.
#include "Kestrune/levels/ScreenLayeredLevelBase.h"

#include <algorithm>
#include <new>

#include "Kestrune/game/GameContext.h"
#include "Kestrune/game/GameData.h"
#include "Kestrune/overlay/Hint.h"
#include "Kestrune/overlay/Particules.h"
#include "Kestrune/screens/ScreenLayeredTimer.h"
#include "Kestrune/screens/ScreenModels.h"
#include "Vask3D/AudioEngine.h"
#include "Vask3D_ToolBox/MusicManager.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/UtilsString.h"

namespace {

// The list kinds, in LevelListIndex order.
std::unique_ptr<ParamActionList> NewList(WorldContext* context, u32 index) {
    // Each open list and its close list share one class. LEVEL_LIST_CLOSE_UNLOCK_PARAMS has no
    // open counterpart. Any other index gives null, so every index below LEVEL_LIST_COUNT needs a
    // case here.
    switch (index) {
        case LEVEL_LIST_OPEN_SHOW:
        case LEVEL_LIST_CLOSE_SHOW:
            return std::unique_ptr<ParamActionList>(new (std::nothrow) ParamActionList_ShowObjects(context));
        case LEVEL_LIST_OPEN_HIDE:
        case LEVEL_LIST_CLOSE_HIDE:
            return std::unique_ptr<ParamActionList>(new (std::nothrow) ParamActionList_HideObjects(context));
        case LEVEL_LIST_OPEN_LOCK:
        case LEVEL_LIST_CLOSE_LOCK:
            return std::unique_ptr<ParamActionList>(new (std::nothrow) ParamActionList_LockObjects(context));
        case LEVEL_LIST_OPEN_UNLOCK:
        case LEVEL_LIST_CLOSE_UNLOCK:
            return std::unique_ptr<ParamActionList>(new (std::nothrow) ParamActionList_UnlockObjects(context));
        case LEVEL_LIST_OPEN_LOCK_TOOLTIPS:
        case LEVEL_LIST_CLOSE_LOCK_TOOLTIPS:
            return std::unique_ptr<ParamActionList>(new (std::nothrow) ParamActionList_LockTooltips(context));
        case LEVEL_LIST_OPEN_UNLOCK_TOOLTIPS:
        case LEVEL_LIST_CLOSE_UNLOCK_TOOLTIPS:
            return std::unique_ptr<ParamActionList>(new (std::nothrow) ParamActionList_UnlockTooltips(context));
        case LEVEL_LIST_CLOSE_UNLOCK_PARAMS:
            return std::unique_ptr<ParamActionList>(new (std::nothrow) ParamActionList_UnlockParams(context));
        default:
            return nullptr;
    }
}

template <class T>
void AssignEntries(ParamActionList* list, const std::vector<T>& entries) {
    list->m_aEntries.assign(entries.begin(), entries.end());
}

}  // namespace

// Copies the record data, clears the ambient timers, and makes a new list for every index. It
// stops with out-of-memory at the first list that cannot be made, leaving the lists made before it
// in place.
Result LevelRecord::Assign(WorldContext* context, const LevelRecordData& data) {
    m_data = data;
    // The reader keeps both names terminated; a record built elsewhere is cut too.
    m_data.m_szText[LEVEL_NAME_SIZE - 1] = 0;
    m_data.m_szMusic[LEVEL_NAME_SIZE - 1] = 0;
    std::fill(std::begin(m_aAmbientTimers), std::end(m_aAmbientTimers), LevelAmbientProgress{});
    for (u32 i = 0; i < LEVEL_LIST_COUNT; ++i) {
        m_apLists[i] = NewList(context, i);
        if (!m_apLists[i]) return ERR_OUTOFMEMORY;
    }
    AssignEntries(m_apLists[LEVEL_LIST_OPEN_SHOW].get(), data.m_aOpenShow);
    AssignEntries(m_apLists[LEVEL_LIST_OPEN_HIDE].get(), data.m_aOpenHide);
    AssignEntries(m_apLists[LEVEL_LIST_OPEN_LOCK].get(), data.m_aOpenLock);
    AssignEntries(m_apLists[LEVEL_LIST_OPEN_UNLOCK].get(), data.m_aOpenUnlock);
    AssignEntries(m_apLists[LEVEL_LIST_OPEN_LOCK_TOOLTIPS].get(), data.m_aOpenLockTooltips);
    AssignEntries(m_apLists[LEVEL_LIST_OPEN_UNLOCK_TOOLTIPS].get(), data.m_aOpenUnlockTooltips);
    AssignEntries(m_apLists[LEVEL_LIST_CLOSE_LOCK_TOOLTIPS].get(), data.m_aCloseLockTooltips);
    AssignEntries(m_apLists[LEVEL_LIST_CLOSE_UNLOCK_TOOLTIPS].get(), data.m_aCloseUnlockTooltips);
    AssignEntries(m_apLists[LEVEL_LIST_CLOSE_UNLOCK_PARAMS].get(), data.m_aCloseUnlockParams);
    AssignEntries(m_apLists[LEVEL_LIST_CLOSE_SHOW].get(), data.m_aCloseShow);
    AssignEntries(m_apLists[LEVEL_LIST_CLOSE_HIDE].get(), data.m_aCloseHide);
    AssignEntries(m_apLists[LEVEL_LIST_CLOSE_LOCK].get(), data.m_aCloseLock);
    AssignEntries(m_apLists[LEVEL_LIST_CLOSE_UNLOCK].get(), data.m_aCloseUnlock);
    return ERR_OK;
}

// The level type is set at construction, before Init.
ScreenLayeredLevelBase::ScreenLayeredLevelBase(WorldContext* context, u32 index) : ScreenLayeredBase(context, index) {
    m_nType = SCREEN_TYPE_LEVEL;
}

ScreenLayeredLevelBase::~ScreenLayeredLevelBase() = default;

GameContext* ScreenLayeredLevelBase::World() const {
    return GameOf(m_pContext);
}

Result ScreenLayeredLevelBase::Init() {
    if (Failed(ScreenLayeredBase::Init())) return ERR_FAIL;
    const CParameters* params = m_pContext ? m_pContext->m_pParamsGame : nullptr;
    // Stars per level come from the STARS section and are clamped to 0 to LEVEL_STAR_CAP, so -3
    // gives no stars. Each star starts as a default StarRecord.
    const i32 stars = params ? const_cast<CParameters*>(params)->GetInt(u"STARS", u"STARS_COUNT_PER_LEVEL", 0) : 0;
    m_aStars.assign(static_cast<std::size_t>(std::clamp<i32>(stars, 0, static_cast<i32>(LEVEL_STAR_CAP))),
                    StarRecord{});
    m_nActiveStar = LEVEL_NO_ACTIVE_STAR;
    return ERR_OK;
}

Result ScreenLayeredLevelBase::Release() {
    // The base clears each record's entry table through GetRecord first.
    const Result r = ScreenLayeredBase::Release();
    // Clearing the records before the base Release would leave GetRecord returning null for it.
    m_apRecords.clear();
    m_aExits.clear();
    m_aQueue.clear();
    m_aStars.clear();
    m_nActiveStar = LEVEL_NO_ACTIVE_STAR;
    return r;
}

// The level models load and the subset count is checked before the base model step runs.
Result ScreenLayeredLevelBase::LoadReleaseModel() {
    if (Failed(LoadScreenModels(this, u"level", SCREEN_MODELS_ALL | SCREEN_MODELS_FULL_SIZE)) ||
        Failed(CheckSubsetCount())) {
        return ERR_FAIL;
    }
    return ScreenLayeredBase::LoadReleaseModel();
}

// Records come from the overridable NewRecord. A failure leaves fewer records than m_nRecordCount,
// and ReadReleaseData and LoadState refuse that.
Result ScreenLayeredLevelBase::AllocRecords() {
    m_apRecords.clear();
    m_apRecords.reserve(m_nRecordCount);
    for (u32 r = 0; r < m_nRecordCount; ++r) {
        std::unique_ptr<LevelRecord> record = NewRecord();
        if (!record) return ERR_OUTOFMEMORY;
        m_apRecords.push_back(std::move(record));
    }
    return ERR_OK;
}

// Returns the slot that owns the record's entry table, or null past the last record.
std::unique_ptr<ScreenEntryTable>* ScreenLayeredLevelBase::GetRecord(u32 index) {
    LevelRecord* record = GetLevelRecord(index);
    return record ? &record->m_pEntries : nullptr;
}

LevelRecord* ScreenLayeredLevelBase::GetLevelRecord(u32 index) const {
    return index < m_apRecords.size() ? m_apRecords[index].get() : nullptr;
}

// The base data is read first. The records must already match m_nRecordCount, because each record
// is then filled from the part that ReadLevelPart reads.
Result ScreenLayeredLevelBase::ReadReleaseData(CStream* stream) {
    if (Failed(ScreenLayeredBase::ReadReleaseData(stream))) return ERR_FAIL;
    if (m_apRecords.size() != m_nRecordCount) return ERR_FAIL;
    // Every record adds one to the game's parameter count.
    if (GameData* data = GetGameData()) data->m_nParamCount += m_nRecordCount;
    LevelPart part;
    if (Failed(ReadLevelPart(stream, m_nRecordCount, m_nObjectCount, &part))) return ERR_FAIL;
    m_nCurrentRecord = part.m_nStartRecord;
    m_aExits = std::move(part.m_aExits);
    for (u32 r = 0; r < m_nRecordCount; ++r) {
        if (Failed(m_apRecords[r]->Assign(m_pContext, part.m_aRecords[r]))) return ERR_FAIL;
    }
    return ERR_OK;
}

// Written after the base state. Per record it stores the waiting, start and leave entries with
// both objectives, and LoadState reads them back in the same order.
Result ScreenLayeredLevelBase::SaveState(CStream* stream) {
    if (Failed(ScreenLayeredBase::SaveState(stream))) return ERR_FAIL;
    LevelState state;
    state.m_nLevelState = m_nLevelState;
    state.m_nCurrentRecord = m_nCurrentRecord;
    state.m_nWaitingText = m_nWaitingText;
    state.m_aQueue = m_aQueue;
    state.m_bAborted = m_bRecordAborted;
    state.m_bTimeOut = m_bTimeOut;
    state.m_aRecords.reserve(m_apRecords.size());
    for (const std::unique_ptr<LevelRecord>& r : m_apRecords) {
        state.m_aRecords.push_back(
            {r->m_data.m_waiting, r->m_data.m_start, r->m_objective, r->m_data.m_leave, r->m_leaveObjective});
    }
    return WriteLevelState(stream, state);
}

Result ScreenLayeredLevelBase::LoadState(CStream* stream, u32 version) {
    if (Failed(ScreenLayeredBase::LoadState(stream, version))) return ERR_FAIL;
    LevelState state;
    // The reader refuses a record count other than the level's and a current record beyond it.
    if (m_apRecords.size() != m_nRecordCount ||
        Failed(ReadLevelState(stream, static_cast<u32>(m_apRecords.size()), &state))) {
        return ERR_FAIL;
    }
    // Applied only after the whole block has been read and checked.
    m_nLevelState = state.m_nLevelState;
    m_nCurrentRecord = state.m_nCurrentRecord;
    m_nWaitingText = state.m_nWaitingText;
    m_aQueue = std::move(state.m_aQueue);
    m_bRecordAborted = state.m_bAborted;
    m_bTimeOut = state.m_bTimeOut;
    for (std::size_t r = 0; r < m_apRecords.size(); ++r) {
        LevelRecord& record = *m_apRecords[r];
        const LevelRecordEntries& e = state.m_aRecords[r];
        record.m_data.m_waiting = e.m_waiting;
        record.m_data.m_start = e.m_start;
        record.m_objective = e.m_objective;
        record.m_data.m_leave = e.m_leave;
        record.m_leaveObjective = e.m_leaveObjective;
    }
    // The active star is not part of the state block, so it is cleared here.
    m_nActiveStar = LEVEL_NO_ACTIVE_STAR;
    return ERR_OK;
}

// Only the current record's ambient timers are saved. Without a current record, the progress keeps
// its defaults for them.
Result ScreenLayeredLevelBase::SaveProgress(CStream* stream) {
    if (Failed(ScreenLayeredBase::SaveProgress(stream))) return ERR_FAIL;
    LevelProgress progress;
    if (const LevelRecord* record = CurrentRecord()) {
        std::copy(std::begin(record->m_aAmbientTimers), std::end(record->m_aAmbientTimers), progress.m_aAmbient);
    }
    progress.m_nActiveStar = m_nActiveStar;
    progress.m_aStars = m_aStars;
    return WriteLevelProgress(stream, progress);
}

Result ScreenLayeredLevelBase::LoadProgress(CStream* stream, u32 version) {
    if (Failed(ScreenLayeredBase::LoadProgress(stream, version))) return ERR_FAIL;
    LevelProgress progress;
    // The reader checks the star count against its cap and the bytes left,
    // and the active star against the count.
    if (Failed(ReadLevelProgress(stream, &progress))) return ERR_FAIL;
    // A star sits on none of the level's objects or on one of them.
    for (const StarRecord& star : progress.m_aStars) {
        // Every star is checked before anything changes, so a refused block leaves the stars and
        // timers as they were.
        if (star.m_nObject != STAR_NO_OBJECT && star.m_nObject >= m_nObjectCount) return ERR_FAIL;
    }
    LevelRecord* record = CurrentRecord();
    if (record) {
        std::copy(std::begin(progress.m_aAmbient), std::end(progress.m_aAmbient), record->m_aAmbientTimers);
    }
    m_aStars = std::move(progress.m_aStars);
    m_nActiveStar = progress.m_nActiveStar;
    // Restarts the current record's music without force. It does nothing when there is no current
    // record.
    PlayRecordMusic(record, false);
    return ERR_OK;
}

// --- Record questions ---

u32 ScreenLayeredLevelBase::GetRecordParam() {
    // Each of these questions reads the current record and answers 0 or false when there is none.
    const LevelRecord* r = CurrentRecord();
    return r ? r->m_data.m_nViewLock : 0;
}

f32 ScreenLayeredLevelBase::GetRecordFloat() {
    const LevelRecord* r = CurrentRecord();
    return r ? r->m_data.m_fValue : 0.0f;
}

bool ScreenLayeredLevelBase::GetRecordFlag4() {
    const LevelRecord* r = CurrentRecord();
    return r && r->m_data.m_nByte4 != 0;
}

bool ScreenLayeredLevelBase::GetRecordFlag12() {
    const LevelRecord* r = CurrentRecord();
    return r && r->m_data.m_aBytes12[0] != 0;
}

bool ScreenLayeredLevelBase::GetRecordFlag13() {
    const LevelRecord* r = CurrentRecord();
    return r && r->m_data.m_aBytes12[1] != 0;
}

bool ScreenLayeredLevelBase::GetRecordFlag14() {
    const LevelRecord* r = CurrentRecord();
    return r && r->m_data.m_aBytes12[2] != 0;
}

bool ScreenLayeredLevelBase::GetRecordFlag15() {
    const LevelRecord* r = CurrentRecord();
    return r && r->m_data.m_aBytes12[3] != 0;
}

// Gives the same answer as GetRecordFlag14.
bool ScreenLayeredLevelBase::GetRecordFlag14Ex() { return GetRecordFlag14(); }

// Also true while the level waits for the player to choose an exit.
bool ScreenLayeredLevelBase::IsPausedOrFlag14() {
    return GetRecordFlag14() || m_nLevelState == LEVEL_STATE_CHOOSE_EXIT;
}

bool ScreenLayeredLevelBase::GetRecordFlag24() {
    const LevelRecord* r = CurrentRecord();
    return r && r->m_data.m_nByte24 != 0;
}

bool ScreenLayeredLevelBase::IsWaiting() {
    // A zoom of 0 is treated as unset and replaced by the game's default. With that default at 1,
    // the level is not waiting.
    f32 zoom = GetZoomRatio();
    if (zoom == 0.0f) {
        const GameData* data = GetGameData();
        zoom = data ? data->m_fDefaultZoomRatio : 0.0f;
    }
    // Waiting needs no view lock, a zoom other than 1, and flag 12 clear.
    return GetRecordParam() == 0 && zoom != 1.0f && !GetRecordFlag12();
}

// --- Texts ---

void ScreenLayeredLevelBase::QueueIngameText(u32 id) { m_aQueue.push_back(id); }

// The queue is first in, first out. When it is empty the answer is -1.
i32 ScreenLayeredLevelBase::PeekIngameText() const {
    return m_aQueue.empty() ? -1 : static_cast<i32>(m_aQueue.front());
}

void ScreenLayeredLevelBase::PopIngameText() {
    // Removes from the front, matching PeekIngameText; with an empty queue it does nothing.
    if (!m_aQueue.empty()) m_aQueue.erase(m_aQueue.begin());
}

namespace {

bool IsBonusMode(const GameData* data) { return data && data->m_nPlayMode == PLAY_MODE_BONUS; }

// An entry that fires: not done, with a string, outside the bonus mode. It
// is done afterwards unless it repeats.
bool FireEntry(RecordEntry* entry, const GameData* data) {
    if (entry->m_bDone || entry->m_nId == RECORD_ENTRY_NONE || IsBonusMode(data)) return false;
    // m_bFlag keeps the entry repeating; without it, the entry fires once.
    if (!entry->m_bFlag) entry->m_bDone = 1;
    return true;
}

}  // namespace

// A negative record means the current one. The last fired id is remembered, so the same id comes
// back on later calls even when nothing fires.
i32 ScreenLayeredLevelBase::GetWaitingText(i32 record) {
    LevelRecord* r = record < 0 ? CurrentRecord() : GetLevelRecord(static_cast<u32>(record));
    if (r && FireEntry(&r->m_data.m_waiting, GetGameData())) m_nWaitingText = r->m_data.m_waiting.m_nId;
    return static_cast<i32>(m_nWaitingText);
}

u16 ScreenLayeredLevelBase::GetWaitingTextSound() const {
    const LevelRecord* r = CurrentRecord();
    return r ? r->m_data.m_nWaitingSound : LEVEL_SOUND_NONE;
}

// --- Records ---

void ScreenLayeredLevelBase::PlayRecordMusic(const LevelRecord* record, bool force) {
    GameContext* world = World();
    CMusicManager* music = world ? world->m_pMusicManager : nullptr;
    // Needs both the music manager and the audio engine. The fade is set to full before the
    // record's narrow music name is widened and played with force passed on.
    if (!record || !music || !WorldAudioEngine(m_pContext)) return;
    music->m_bFadingIn = 1;
    music->m_fFadeLevel = 1.0f;
    music->Play(Widen(record->m_data.m_szMusic).c_str(), force);
    music->SetVolume(-1.0f, true);
}

void ScreenLayeredLevelBase::ExecuteLists(LevelRecord* record, std::initializer_list<LevelListIndex> lists) {
    for (LevelListIndex i : lists) {
        // The lists run in the order given, each with every bit of the mask set. Tooltip
        // completion is checked once, after all of them.
        if (ParamActionList* list = record->m_apLists[i].get()) list->Execute(0xFFFFFFFFu);
    }
    if (GameContext* world = World()) world->CheckTooltipCompletion();
}

Result ScreenLayeredLevelBase::StartRecord(u32 state) {
    ScreenLayeredBase::StartRecord(state);
    LevelRecord* record = CurrentRecord();
    if (!record) return ERR_FAIL;
    const GameData* data = GetGameData();
    const bool bonus = IsBonusMode(data);
    // In bonus mode the music is forced, and the start text, objective and open lists are skipped.
    PlayRecordMusic(record, bonus);
    if (state == LEVEL_STATE_RECORD_START && !bonus) {
        // Order matters here: the start text is queued and the objective set before the open lists
        // run, tooltip lists first.
        if (FireEntry(&record->m_data.m_start, data)) QueueIngameText(record->m_data.m_start.m_nId);
        if (GameContext* world = World()) world->SetObjective(&record->m_objective);
        ExecuteLists(record, {LEVEL_LIST_OPEN_LOCK_TOOLTIPS, LEVEL_LIST_OPEN_UNLOCK_TOOLTIPS, LEVEL_LIST_OPEN_SHOW,
                              LEVEL_LIST_OPEN_HIDE, LEVEL_LIST_OPEN_LOCK, LEVEL_LIST_OPEN_UNLOCK});
    }
    RestartAmbientTimers(record);
    GameContext* world = World();
    CParticules* particules = world ? world->m_pParticules.get() : nullptr;
    if (!bonus) {
        CHint* hint = world ? world->m_pHint.get() : nullptr;
        if (state == LEVEL_STATE_RECORD_START && hint) {
            // Stars are placed only when none is active. The next star shows when the hint count
            // is at or below m_nMinStar. A paused level with no hints is given one hint.
            if (!IsPaused() && m_nActiveStar == LEVEL_NO_ACTIVE_STAR) PlaceStars();
            if (!IsPaused() && hint->m_nCount <= hint->m_nMinStar) ShowNextStar();
            if (IsPaused() && hint->m_nCount == 0) hint->AddHints(1);
        }
        if (hint) hint->SetEnabled(IsHintEnabled());
    }
    // Particles are cleared on every record start, in bonus mode too.
    if (particules) particules->Clear();
    return ERR_OK;
}

void ScreenLayeredLevelBase::EndRecord() {
    ScreenLayeredBase::EndRecord();
    LevelRecord* record = CurrentRecord();
    if (!record) return;
    // An aborted record skips its close lists, but the fades below are still resolved.
    if (!m_bRecordAborted) {
        ExecuteLists(record, {LEVEL_LIST_CLOSE_LOCK_TOOLTIPS, LEVEL_LIST_CLOSE_UNLOCK_TOOLTIPS, LEVEL_LIST_CLOSE_SHOW,
                              LEVEL_LIST_CLOSE_HIDE, LEVEL_LIST_CLOSE_LOCK, LEVEL_LIST_CLOSE_UNLOCK,
                              LEVEL_LIST_CLOSE_UNLOCK_PARAMS});
    }
    RestartAmbientTimers(record);
    for (ScreenLayeredObject& object : m_aObjects) {
        // A fade still in progress is settled at once. An object fading in becomes visible, and
        // one fading out becomes hidden.
        if ((object.m_nFlags & OBJECT_FADING_IN) && object.m_fFade < 1.0f) {
            object.m_nFlags |= OBJECT_VISIBLE;
        } else if ((object.m_nFlags & OBJECT_FADING_OUT) && object.m_fFade > 0.0f) {
            object.m_nFlags &= ~OBJECT_VISIBLE;
        }
        object.m_nFlags &= ~(OBJECT_FADING_IN | OBJECT_FADING_OUT);
        if (object.m_nKind == OBJECT_KIND_HIDDEN && (object.m_nFlags & OBJECT_TOOLTIP_UNLOCKED)) {
            // A hidden-kind object whose tooltip was unlocked becomes unlocked, loses the tooltip
            // bit and has its visible bit flipped, so a visible object ends up hidden.
            object.m_nFlags = ((object.m_nFlags | OBJECT_UNLOCKED) & ~OBJECT_TOOLTIP_UNLOCKED) ^ OBJECT_VISIBLE;
        }
        object.m_nFlags &= ~(OBJECT_NEGATIVE | OBJECT_INTERFACE);
    }
    m_nActiveStar = LEVEL_NO_ACTIVE_STAR;
}

Result ScreenLayeredLevelBase::StopTimer(u32) {
    GameContext* world = World();
    if (world && world->m_pTimer) world->m_pTimer->Stop();
    // Only the time-out flag is cleared. m_bRecordAborted keeps its value.
    m_bTimeOut = 0;
    return ERR_OK;
}

void ScreenLayeredLevelBase::StartTimer() {
    // Setting m_bRecordAborted makes the next EndRecord skip the close lists. m_bTimeOut is saved
    // with the level state.
    m_bRecordAborted = 1;
    m_bTimeOut = 1;
}
