// The find-the-objects level's data: construction, the silhouette model,
// the scene's part of the release file, the saved state and progress, the
// record's sounds and the answers to the world's questions about the level.
#include "Kestrune/levels/findobjects/ScreenLayeredLevelZub.h"

#include <algorithm>
#include <bit>
#include <new>

#include "Kestrune/game/GameContext.h"
#include "Kestrune/game/GameData.h"
#include "Kestrune/overlay/Particules.h"
#include "Kestrune/overlay/Toolbar.h"
#include "Vask3D/3DEngine.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D_ToolBox/SoundsManager.h"
#include "VaskUtils/Format.h"
#include "VaskUtils/Parameters.h"

namespace {

constexpr u32 kSilhouetteKinds = OBJECT_SCREEN | OBJECT_INDEX16;  // 0x8010
constexpr u32 kSilhouetteRender =
    RENDER_TEXTURE | RENDER_STATE_BLOCK | RENDER_COLOR_MATERIAL | RENDER_ALPHA | RENDER_LIGHTS;  // 0xC29

}  // namespace

// The type is set so that the world can tell this screen from the other level kinds.
ScreenLayeredLevelZub::ScreenLayeredLevelZub(WorldContext* context, u32 index)
    : ScreenLayeredLevelBase(context, index) {
    m_nType = SCREEN_TYPE_LEVEL_ZUB;
}

ScreenLayeredLevelZub::~ScreenLayeredLevelZub() = default;

ScreenLayeredBase* ScreenLayeredLevelZub::Make(WorldContext* context, u32 index) {
    // nothrow new gives null when the allocation fails, so the caller gets nullptr instead of an
    // exception.
    return new (std::nothrow) ScreenLayeredLevelZub(context, index);
}

ZubModeEntry* ScreenLayeredLevelZub::CurrentModeEntry() const {
    ZubRecord* record = CurrentZubRecord();
    // The level state is also the index into m_aModes, so the finding-mode test guards that index,
    // and every other state gives null.
    return record && IsZubFindingMode(m_nLevelState) ? &record->m_aModes[m_nLevelState] : nullptr;
}

const f32* ScreenLayeredLevelZub::ItemSize(u32 index) const {
    // The sizes are stored flat as width and height pairs. With 6 floats, index 2 reads elements 4
    // and 5, while index 3 would need element 7 and gives null.
    return std::size_t(index) * 2 + 1 < m_pItemSizes.size() ? &m_pItemSizes[std::size_t(index) * 2] : nullptr;
}

// --- Life ---

Result ScreenLayeredLevelZub::Init() {
    if (Failed(ScreenLayeredLevelBase::Init())) return ERR_FAIL;
    C3DEngine* engine = World3DEngine(m_pContext);
    if (!engine) return ERR_FAIL;
    // The silhouette is made only once; later calls keep it.
    if (!m_pSilhouette) m_pSilhouette = engine->CreateObject(kSilhouetteKinds, kSilhouetteRender);
    return m_pSilhouette ? ERR_OK : ERR_FAIL;
}

Result ScreenLayeredLevelZub::Release() {
    // The records' scene parts go with the records.
    const Result base = ScreenLayeredLevelBase::Release();
    if (m_pSilhouette) {
        // The pointer is cleared even when there is no engine to destroy the object through.
        if (C3DEngine* engine = World3DEngine(m_pContext)) engine->DestroyObject(m_pSilhouette);
        m_pSilhouette = nullptr;
    }
    m_pItemSizes.clear();
    m_pMasks.reset();
    m_nMaskCount = 0;
    m_pLinkedTooltip = nullptr;
    return Failed(base) ? ERR_FAIL : ERR_OK;
}

Result ScreenLayeredLevelZub::LoadReleaseModel() {
    if (Failed(ScreenLayeredLevelBase::LoadReleaseModel())) return ERR_FAIL;
    const GameData* data = GetGameData();
    if (!data || !m_pSilhouette) return ERR_FAIL;
    char16_t name[MAX_PATH_UNITS];
    // For example, the prefix "data" with index 7 gives "data_level_7.sil.3dx".
    FormatString(name, MAX_PATH_UNITS, u"%s_level_%d.sil.3dx", data->m_szRawFolderPrefix, static_cast<u32>(m_nIndex));
    return LoadModelFile(name, m_pSilhouette);
}

Result ScreenLayeredLevelZub::UnloadReleaseModel() {
    // The base result is ignored, so unloading always succeeds; the silhouette object stays for
    // the next model load.
    ScreenLayeredLevelBase::UnloadReleaseModel();
    if (m_pSilhouette) m_pSilhouette->Release();
    return ERR_OK;
}

// --- Release data, state and progress ---

namespace {

// The lists of an outcome the file leaves out stay null.
Result AssignOutcome(WorldContext* context, const ZubOutcomeData& data, bool withLists, ZubOutcome* outcome) {
    outcome->m_nMessage = data.m_nMessage;
    outcome->m_nRecord = data.m_nRecord;
    outcome->m_nLevel = data.m_nLevel;
    outcome->m_nSound = data.m_nSound;
    // The scalar fields are always copied; the lists are built only when asked. The first list
    // that fails stops the rest, and any failure is reported as out of memory.
    if (!withLists) return ERR_OK;
    if (Failed(MakeActionList<ParamActionList_AddinTooltips>(context, data.m_aAddinTooltips, &outcome->m_pAddinTooltips)) ||
        Failed(MakeActionList<ParamActionList_ShowObjects>(context, data.m_aShowObjects, &outcome->m_pShowObjects)) ||
        Failed(MakeActionList<ParamActionList_HideObjects>(context, data.m_aHideObjects, &outcome->m_pHideObjects)) ||
        Failed(MakeActionList<ParamActionList_LockObjects>(context, data.m_aLockObjects, &outcome->m_pLockObjects)) ||
        Failed(MakeActionList<ParamActionList_UnlockObjects>(context, data.m_aUnlockObjects, &outcome->m_pUnlockObjects)) ||
        Failed(MakeActionList<ParamActionList_UnlockParams>(context, data.m_aUnlockParams, &outcome->m_pUnlockParams))) {
        return ERR_OUTOFMEMORY;
    }
    return ERR_OK;
}

Result AssignMode(WorldContext* context, const ZubModeData& data, ZubModeEntry* mode) {
    mode->m_nSparkleEffect = data.m_nSparkleEffect;
    mode->m_nBurstEffect = data.m_nBurstEffect;
    mode->m_msgStart = data.m_msgStart;
    mode->m_msgEnd = data.m_msgEnd;
    mode->m_bRandom = data.m_bRandom;
    mode->m_nTimerSeconds = data.m_nTimerSeconds;
    mode->m_bFlashlight = data.m_bFlashlight;
    mode->m_nKept = data.m_nKept;
    mode->m_bAnyEnabled = data.m_bAnyEnabled;
    // m_next holds the next record first and the next level second.
    mode->m_next[0] = data.m_nNextRecord;
    mode->m_next[1] = data.m_nNextLevel;
    mode->m_nNextMode = data.m_nNextMode;
    mode->m_pListObjects = data.m_aListObjects;
    mode->m_nListObjects = static_cast<u16>(data.m_aListObjects.size());
    if (Failed(MakeActionList<ParamActionList_LockTooltips>(context, data.m_aLockTooltips, &mode->m_pLockTooltips)) ||
        Failed(MakeActionList<ParamActionList_UnlockTooltips>(context, data.m_aUnlockTooltips, &mode->m_pUnlockTooltips))) {
        return ERR_OUTOFMEMORY;
    }
    return ERR_OK;
}

// The record's scene part, with its runtime tables zeroed for objectCount objects.
Result AssignRecord(WorldContext* context, const ZubRecordPart& data, u32 objectCount, ZubRecord* record) {
    record->m_nToolbarMaxShown = data.m_nToolbarMaxShown;
    record->m_nRandomGroups = data.m_nRandomGroups;
    record->m_nFirstMode = data.m_nFirstMode;
    record->m_pNoEffect = data.m_aNoEffect;
    // These runtime tables are indexed by object and start zeroed, one entry per object.
    record->m_pEffectDone.assign(objectCount, 0);
    record->m_pSparkle = data.m_aSparkle;
    record->m_pEmitters.assign(objectCount, nullptr);
    record->m_nNegativeRecord = data.m_nNegativeRecord;
    record->m_nNegativeLevel = data.m_nNegativeLevel;
    record->m_nNegativeMode = data.m_nNegativeMode;
    record->m_msgNegative = data.m_msgNegative;
    // The negative effect starts at 0 on every read; LoadState restores a saved value.
    record->m_nNegativeEffect = 0;
    record->m_pCompanions.clear();
    record->m_pCompanions.reserve(data.m_aCompanions.size());
    for (const ZubCompanionsData& c : data.m_aCompanions) {
        record->m_pCompanions.push_back({c.m_nValue, c.m_aEntries, static_cast<u16>(c.m_aEntries.size())});
    }
    record->m_pCompanionCounts.assign(objectCount, 0);
    record->m_nAnySound = data.m_nAnySound;
    record->m_nAnySparkleEffect = data.m_nAnySparkleEffect;
    record->m_nAnyBurstEffect = data.m_nAnyBurstEffect;
    record->m_nQuizQuestion = data.m_nQuizQuestion;
    record->m_nQuizLayout = data.m_nQuizLayout;
    std::copy(std::begin(data.m_aFoundSounds), std::end(data.m_aFoundSounds), record->m_aFoundSounds);
    std::copy(std::begin(data.m_aListSounds), std::end(data.m_aListSounds), record->m_aListSounds);
    if (Failed(MakeActionList<ParamActionList_NegativeObjects>(context, data.m_aNegativeObjects,
                                                         &record->m_pNegativeObjects)) ||
        Failed(MakeActionList<ParamActionList_InterfaceObjects>(context, data.m_aInterfaceObjects,
                                                          &record->m_pInterfaceObjects))) {
        return ERR_OUTOFMEMORY;
    }
    for (u32 m = 0; m < ZUB_MODE_ENTRY_COUNT; ++m) {
        if (Failed(AssignMode(context, data.m_aModes[m], &record->m_aModes[m]))) return ERR_OUTOFMEMORY;
    }
    for (u32 a = 0; a < ZUB_ANSWER_COUNT; ++a) {
        const ZubAnswerData& in = data.m_aAnswers[a];
        ZubAnswer& answer = record->m_aAnswers[a];
        answer.m_bCorrect = in.m_bCorrect;
        answer.m_nText = in.m_nText;
        // The right outcome gets its lists only when the answer is correct; the wrong outcome
        // always gets them.
        if (Failed(AssignOutcome(context, in.m_right, in.m_bCorrect != 0, &answer.m_right)) ||
            Failed(AssignOutcome(context, in.m_wrong, true, &answer.m_wrong))) {
            return ERR_OUTOFMEMORY;
        }
    }
    return ERR_OK;
}

}  // namespace

Result ScreenLayeredLevelZub::CheckEntryTables(const ZubTrailer& trailer) {
    // The check reads a screen part: the records lend it their tables.
    ScreenPart screen;
    screen.m_header.m_nRecordCount = m_nRecordCount;
    // The objects are copied, but the records' tables are moved, so nothing large is duplicated.
    screen.m_aObjects = m_aObjects;
    for (u32 r = 0; r < m_nRecordCount; ++r) screen.m_aRecordTables.push_back(std::move(*GetRecord(r)));
    const Result checked = CheckZubScreenPart(screen, trailer);
    // The tables are moved back whatever the check found; skipping this step would leave every
    // record moved-from.
    for (u32 r = 0; r < m_nRecordCount; ++r) *GetRecord(r) = std::move(screen.m_aRecordTables[r]);
    return checked;
}

Result ScreenLayeredLevelZub::ReadReleaseData(CStream* stream) {
    if (Failed(ScreenLayeredLevelBase::ReadReleaseData(stream))) return ERR_FAIL;
    ZubPart part;
    // The record and object tables must already match the counts that the base part read, before
    // the scene part is read against them.
    if (m_apRecords.size() != m_nRecordCount || m_aObjects.size() != m_nObjectCount ||
        Failed(ReadZubPart(stream, m_nRecordCount, m_nObjectCount, &part)) ||
        Failed(CheckEntryTables(part.m_trailer))) {
        return ERR_FAIL;
    }
    // Every record is checked before any is assigned, so a failed check changes none; a failing
    // assignment stops partway through.
    for (u32 r = 0; r < m_nRecordCount; ++r) {
        if (Failed(AssignRecord(m_pContext, part.m_aRecords[r], m_nObjectCount, GetZubRecord(r)))) return ERR_FAIL;
    }
    const ZubTrailer& trailer = part.m_trailer;
    m_pItemSizes.clear();
    m_pItemSizes.reserve(trailer.m_aItemSizes.size() * 2);
    for (const ZubItemSize& size : trailer.m_aItemSizes) {
        m_pItemSizes.push_back(size.m_fWidth);
        m_pItemSizes.push_back(size.m_fHeight);
    }
    m_bToolbarSwitch = trailer.m_bToolbarSwitch;
    m_bSwingDone = trailer.m_bSwingDone;
    // The count is zeroed before the new array, so a failed allocation leaves no masks and a count
    // of 0. An empty mask list still gets a non-null zero-length array, so a file without masks
    // passes.
    m_nMaskCount = 0;
    m_pMasks.reset(new (std::nothrow) ZubMask[trailer.m_aMasks.size()]);
    if (!m_pMasks) return ERR_FAIL;
    for (const ZubMaskData& mask : trailer.m_aMasks) {
        ZubMask& kept = m_pMasks[m_nMaskCount++];
        kept.m_pWords = mask.m_aWords;
        kept.m_nCount = static_cast<u32>(mask.m_aWords.size());
    }
    return ERR_OK;
}

Result ScreenLayeredLevelZub::SaveState(CStream* stream) {
    if (Failed(ScreenLayeredLevelBase::SaveState(stream))) return ERR_FAIL;
    ZubState state;
    state.m_nPendingNegative = m_nPendingNegative;
    state.m_bBusy = m_bBusy;
    state.m_bNegativeWasVisible = m_bNegativeWasVisible;
    // Each record's negative message and effect, each mode's objective and messages, and both
    // per-object tables are saved; the writer is given the record and object counts to check the
    // sizes.
    state.m_aRecords.resize(m_apRecords.size());
    for (u32 r = 0; r < m_apRecords.size(); ++r) {
        const ZubRecord& record = *GetZubRecord(r);
        ZubRecordState& out = state.m_aRecords[r];
        out.m_msgNegative = record.m_msgNegative;
        out.m_nNegativeEffect = record.m_nNegativeEffect;
        for (u32 m = 0; m < ZUB_MODE_ENTRY_COUNT; ++m) {
            const ZubModeEntry& mode = record.m_aModes[m];
            out.m_aModes[m] = {mode.m_objective, mode.m_msgStart, mode.m_msgEnd};
        }
        out.m_aEffectDone = record.m_pEffectDone;
        out.m_aCompanionCounts = record.m_pCompanionCounts;
    }
    return WriteZubState(stream, static_cast<u32>(m_apRecords.size()), m_nObjectCount, state);
}

Result ScreenLayeredLevelZub::LoadState(CStream* stream, u32 version) {
    // Both answers are cleared first, so they stay cleared even when the load fails.
    m_nSelectedAnswer = ZUB_NO_ANSWER;
    m_nValidatedAnswer = ZUB_NO_ANSWER;
    if (Failed(ScreenLayeredLevelBase::LoadState(stream, version))) return ERR_FAIL;
    ZubState state;
    // The reader refuses a state written for another record count.
    if (Failed(ReadZubState(stream, static_cast<u32>(m_apRecords.size()), m_nObjectCount, &state))) return ERR_FAIL;
    m_nPendingNegative = state.m_nPendingNegative;
    m_bBusy = state.m_bBusy;
    m_bNegativeWasVisible = state.m_bNegativeWasVisible;
    for (u32 r = 0; r < m_apRecords.size(); ++r) {
        ZubRecord& record = *GetZubRecord(r);
        ZubRecordState& in = state.m_aRecords[r];
        record.m_msgNegative = in.m_msgNegative;
        record.m_nNegativeEffect = in.m_nNegativeEffect;
        for (u32 m = 0; m < ZUB_MODE_ENTRY_COUNT; ++m) {
            ZubModeEntry& mode = record.m_aModes[m];
            mode.m_objective = in.m_aModes[m].m_objective;
            mode.m_msgStart = in.m_aModes[m].m_msgStart;
            mode.m_msgEnd = in.m_aModes[m].m_msgEnd;
        }
        // The tables are moved in with the sizes they were read at, which the reader checked
        // against the object count.
        record.m_pEffectDone = std::move(in.m_aEffectDone);
        record.m_pCompanionCounts = std::move(in.m_aCompanionCounts);
    }
    return ERR_OK;
}

Result ScreenLayeredLevelZub::SaveProgress(CStream* stream) { return ScreenLayeredLevelBase::SaveProgress(stream); }

const char16_t* ZubModeCode(u32 mode) {
    static constexpr const char16_t* kCodes[ZUB_MODE_ENTRY_COUNT] = {u"XO", u"HO", u"CO", u"BO"};
    // Finding modes get two-letter codes; navigation and quiz get their names, and any other value
    // gives "?".
    if (IsZubFindingMode(mode)) return kCodes[mode];
    if (mode == ZUB_MODE_NAVIGATION) return u"NAV";
    if (mode == ZUB_MODE_QUIZ) return u"QUIZ";
    return u"?";
}

void ScreenLayeredLevelZub::ReadTimeAttackKeys(CParameters* external, u32 level) {
    char16_t key[64];
    for (u32 r = 0; r < m_apRecords.size(); ++r) {
        ZubRecord& record = *GetZubRecord(r);
        // A chain back to a mode already walked would loop here: the walk stops there.
        bool walked[ZUB_MODE_ENTRY_COUNT] = {};
        // The walk follows each mode's next mode from the record's first, so a chain from XO to HO
        // and back to XO reads XO and HO once each.
        for (u32 mode = record.m_nFirstMode; IsZubFindingMode(mode) && !walked[mode];
             mode = record.m_aModes[mode].m_nNextMode) {
            walked[mode] = true;
            // Records are numbered from 1 in the keys; level 3, record 0 and mode XO give
            // "LEVEL_3_PARAM_1_EXTRA_SECONDS_ON_XO".
            FormatString(key, 64, u"LEVEL_%d_PARAM_%d_EXTRA_SECONDS_ON_%s", level, r + 1, ZubModeCode(mode));
            // A missing key returns -1, which the cast stores as 4294967295.
            record.m_aModes[mode].m_nTimerSeconds = static_cast<u32>(external->GetInt(u"TIME_ATTACK", key, -1));
        }
        if (IsZubFindingMode(record.m_nFirstMode)) {
            FormatString(key, 64, u"LEVEL_%d_PARAM_%d_EXTRA_ZOOM", level, r + 1);
            // The float's bits, not a rounded value, go into m_nKept; a missing key gives 0.0f,
            // whose bits are 0. Only records that start in a finding mode get the zoom.
            record.m_data.m_nKept = std::bit_cast<u32>(external->GetFloat(u"ZOOM_RATIO", key, 0.0f));
        }
    }
}

Result ScreenLayeredLevelZub::LoadProgress(CStream* stream, u32 version) {
    if (Failed(ScreenLayeredLevelBase::LoadProgress(stream, version))) return ERR_FAIL;
    const ZubRecord* record = CurrentZubRecord();
    // In a quiz with a question, progress starts over and the quiz is laid out again.
    if (m_nLevelState == ZUB_MODE_QUIZ && record && record->m_nQuizQuestion != ZUB_QUIZ_NONE) {
        m_fProgress = 0.0f;
        ZubLayoutQuiz();
    }
    GameContext* world = World();
    // Old particles are cleared before the sparkles start again, so the restored level shows only
    // its own.
    if (world && world->m_pParticules) world->m_pParticules->Clear();
    ZubStartSparkles();
    return ERR_OK;
}

// --- Questions ---

bool ScreenLayeredLevelZub::IsFinishing() { return m_nLevelState == ZUB_MODE_QUIZ; }

bool ScreenLayeredLevelZub::IsPaused() { return m_nLevelState == ZUB_MODE_NAVIGATION; }

bool ScreenLayeredLevelZub::IsSubModeEnabled() {
    const ZubModeEntry* mode = CurrentModeEntry();
    // Outside finding modes there is no mode entry, so this is false.
    return mode && mode->m_bFlashlight != 0;
}

// Waiting also holds while the current finding mode uses the flashlight.
bool ScreenLayeredLevelZub::IsWaiting() { return IsSubModeEnabled() || ScreenLayeredLevelBase::IsWaiting(); }

bool ScreenLayeredLevelZub::GetRecordFlag14Ex() {
    const GameContext* world = World();
    const CToolbar* toolbar = world ? world->m_pToolbar.get() : nullptr;
    // A missing toolbar, or one with no staying items, also counts as set.
    return GetRecordFlag14() || !toolbar || toolbar->m_nStayingCount == 0;
}

bool ScreenLayeredLevelZub::IsPausedOrFlag14() {
    return GetRecordFlag14Ex() || m_nLevelState == ZUB_MODE_NAVIGATION;
}

bool ScreenLayeredLevelZub::GetScreenFlag47() {
    // The toolbar switch forces true; otherwise, one of the flashlight, navigation or flag 12 is
    // needed, and flag 24 must be clear.
    if (m_bToolbarSwitch) return true;
    return (IsSubModeEnabled() || m_nLevelState == ZUB_MODE_NAVIGATION || GetRecordFlag12()) && !GetRecordFlag24();
}

// --- Sounds ---

void ScreenLayeredLevelZub::PlayRecordSounds() {
    ScreenLayeredLevelBase::PlayRecordSounds();
    const ZubRecord* record = CurrentZubRecord();
    if (!record) return;
    // Each answer adds both its right and its wrong outcome sounds, whether or not it is correct.
    for (const ZubAnswer& answer : record->m_aAnswers) {
        AddRecordSound(answer.m_right.m_nSound, 0);
        AddRecordSound(answer.m_wrong.m_nSound, 0);
    }
    for (u16 sound : record->m_aFoundSounds) AddRecordSound(sound, 0);
    for (u16 sound : record->m_aListSounds) AddRecordSound(sound, 0);
    // Every entry is passed as it is, repeats included.
    AddRecordSound(record->m_nAnySound, 0);
}

void ScreenLayeredLevelZub::EndRecord() {
    // The record that ends, whatever its closing lists make current.
    const ZubRecord* record = CurrentZubRecord();
    ScreenLayeredLevelBase::EndRecord();
    if (!record || !RecordSounds()) return;
    // Leaving an open quiz before an answer's outcome ran plays no outcome sound.
    if (m_nLevelState == ZUB_MODE_QUIZ && m_nValidatedAnswer < ZUB_ANSWER_COUNT) {
        const ZubAnswer& answer = record->m_aAnswers[m_nValidatedAnswer];
        const ZubOutcome& outcome = answer.m_bCorrect ? answer.m_right : answer.m_wrong;
        // The sound pairs with the validated answer's outcome level: the right outcome for a
        // correct answer, the wrong one otherwise.
        PlayLevelPairSound(record, outcome.m_nLevel);
    }
    for (const u16* sounds : {record->m_aFoundSounds, record->m_aListSounds}) {
        for (u32 k = 0; k < ZUB_SOUND_KIND_COUNT; ++k) {
            SoundEntry* entry = RecordSoundEntry(sounds[k]);
            // The found and list sounds that are still open are pinned; closed ones stay closed.
            if (entry && entry->m_nState != SOUND_CLOSED) entry->m_nState = SOUND_PINNED;
        }
    }
}
