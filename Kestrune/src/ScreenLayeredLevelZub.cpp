// The find-the-objects level's data: construction, the silhouette model,
// the scene's part of the release file, the saved state and progress, the
// record's sounds and the answers to the world's questions about the level.
#include "Kestrune/ScreenLayeredLevelZub.h"

#include <new>

#include "Kestrune/GameData.h"
#include "Kestrune/KestruneWorld.h"
#include "Kestrune/Particules.h"
#include "Kestrune/Toolbar.h"
#include "Vask3D/3DEngine.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D_ToolBox/SoundsManager.h"
#include "VaskUtils/Format.h"

namespace {

// OR-ed object kinds that Init passes to CreateObject when it first makes the silhouette.
constexpr u32 kSilhouetteKinds = OBJECT_SCREEN | OBJECT_INDEX16;  // 0x8010
// Render flags that go with the kinds above in the same CreateObject call.
constexpr u32 kSilhouetteRender =
    RENDER_TEXTURE | RENDER_STATE_BLOCK | RENDER_COLOR_MATERIAL | RENDER_ALPHA | RENDER_LIGHTS;  // 0xC29

}  // namespace

// The type is assigned after the base constructor, which marks the screen as this level kind.
ScreenLayeredLevelZub::ScreenLayeredLevelZub(WorldContext* context, u32 index)
    : ScreenLayeredLevelBase(context, index) {
    m_nType = SCREEN_TYPE_LEVEL_ZUB;
}

ScreenLayeredLevelZub::~ScreenLayeredLevelZub() = default;

// Uses nothrow new, so a failed allocation returns null rather than throwing, and callers must
// check for null.
ScreenLayeredBase* ScreenLayeredLevelZub::Make(WorldContext* context, u32 index) {
    return new (std::nothrow) ScreenLayeredLevelZub(context, index);
}

// The level state indexes m_aModes directly, but only when a record exists and the state is a
// finding mode; any other state, or no record, gives null.
ZubModeEntry* ScreenLayeredLevelZub::CurrentModeEntry() const {
    ZubRecord* record = CurrentZubRecord();
    return record && IsZubFindingMode(m_nLevelState) ? &record->m_aModes[m_nLevelState] : nullptr;
}

// Sizes are stored flat as width/height pairs. For index 3, both elements 6 and 7 must exist (7 <
// size), and &m_pItemSizes[6] is returned. A shorter vector gives null.
const f32* ScreenLayeredLevelZub::ItemSize(u32 index) const {
    return std::size_t(index) * 2 + 1 < m_pItemSizes.size() ? &m_pItemSizes[std::size_t(index) * 2] : nullptr;
}

// --- Life ---

Result ScreenLayeredLevelZub::Init() {
    // Base init runs first; if it fails, no silhouette is created.
    if (Failed(ScreenLayeredLevelBase::Init())) return ERR_FAIL;
    C3DEngine* engine = World3DEngine(m_pContext);
    if (!engine) return ERR_FAIL;
    // The silhouette is created only once, so a repeated Init keeps the existing object.
    if (!m_pSilhouette) m_pSilhouette = engine->CreateObject(kSilhouetteKinds, kSilhouetteRender);
    return m_pSilhouette ? ERR_OK : ERR_FAIL;
}

Result ScreenLayeredLevelZub::Release() {
    // The records' scene parts go with the records.
    const Result base = ScreenLayeredLevelBase::Release();
    if (m_pSilhouette) {
        if (C3DEngine* engine = World3DEngine(m_pContext)) engine->DestroyObject(m_pSilhouette);
        m_pSilhouette = nullptr;
    }
    m_pItemSizes.clear();
    m_pMasks.reset();
    m_nMaskCount = 0;
    // The tooltip pointer is only dropped here; nothing is freed through it.
    m_pLinkedTooltip = nullptr;
    // Fails only when the base release failed.
    return Failed(base) ? ERR_FAIL : ERR_OK;
}

Result ScreenLayeredLevelZub::LoadReleaseModel() {
    // Base models load first; if they fail, the silhouette file is not tried.
    if (Failed(ScreenLayeredLevelBase::LoadReleaseModel())) return ERR_FAIL;
    const GameData* data = GetGameData();
    // Needs Init to have created the silhouette object first.
    if (!data || !m_pSilhouette) return ERR_FAIL;
    char16_t name[MAX_PATH_UNITS];
    // Built from the raw folder prefix and the level index; for example, index 3 gives the prefix
    // followed by _level_3.sil.3dx.
    FormatString(name, MAX_PATH_UNITS, u"%s_level_%d.sil.3dx", data->m_szRawFolderPrefix, static_cast<u32>(m_nIndex));
    return LoadModelFile(name, m_pSilhouette);
}

Result ScreenLayeredLevelZub::UnloadReleaseModel() {
    // The base result is ignored, so unloading always reports ERR_OK.
    ScreenLayeredLevelBase::UnloadReleaseModel();
    // Only the loaded model data is released. m_pSilhouette still points at the object for the
    // next load; only Release destroys it.
    if (m_pSilhouette) m_pSilhouette->Release();
    return ERR_OK;
}

// --- Release data, state and progress ---

Result ScreenLayeredLevelZub::ReadReleaseData(CStream* stream) {
    return ScreenLayeredLevelBase::ReadReleaseData(stream);
}

Result ScreenLayeredLevelZub::SaveState(CStream* stream) { return ScreenLayeredLevelBase::SaveState(stream); }

Result ScreenLayeredLevelZub::LoadState(CStream* stream, u32 version) {
    // The selected answer is reset before the base reads state, so a choice made before the load
    // does not carry over.
    m_nSelectedAnswer = ZUB_NO_ANSWER;
    return ScreenLayeredLevelBase::LoadState(stream, version);
}

Result ScreenLayeredLevelZub::SaveProgress(CStream* stream) { return ScreenLayeredLevelBase::SaveProgress(stream); }

Result ScreenLayeredLevelZub::LoadProgress(CStream* stream, u32 version) {
    if (Failed(ScreenLayeredLevelBase::LoadProgress(stream, version))) return ERR_FAIL;
    const ZubRecord* record = CurrentZubRecord();
    // Only in the quiz state with a question set is progress zeroed and the quiz laid out again.
    if (m_nLevelState == ZUB_MODE_QUIZ && record && record->m_nQuizQuestion != ZUB_NO_QUIZ) {
        m_fProgress = 0.0f;
        ZubLayoutQuiz();
    }
    CKestruneWorld* world = World();
    // Particles are cleared and sparkles restarted on every successful load, quiz or not.
    if (world && world->m_pParticules) world->m_pParticules->Clear();
    ZubStartSparkles();
    return ERR_OK;
}

// --- Questions ---

bool ScreenLayeredLevelZub::IsFinishing() { return m_nLevelState == ZUB_MODE_QUIZ; }

// In this level, paused means the navigation state.
bool ScreenLayeredLevelZub::IsPaused() { return m_nLevelState == ZUB_MODE_NAVIGATION; }

// True only when the current finding mode's entry has its flashlight flag set; without a finding
// mode it is false.
bool ScreenLayeredLevelZub::IsSubModeEnabled() {
    const ZubModeEntry* mode = CurrentModeEntry();
    return mode && mode->m_bFlashlight != 0;
}

// The sub-mode counts as waiting, alongside the base level's own waiting.
bool ScreenLayeredLevelZub::IsWaiting() { return IsSubModeEnabled() || ScreenLayeredLevelBase::IsWaiting(); }

bool ScreenLayeredLevelZub::GetRecordFlag14Ex() {
    const CKestruneWorld* world = World();
    const CToolbar* toolbar = world ? world->m_pToolbar.get() : nullptr;
    // Also true when there is no world or toolbar, or when the toolbar's staying count is zero.
    return GetRecordFlag14() || !toolbar || toolbar->m_nStayingCount == 0;
}

bool ScreenLayeredLevelZub::IsPausedOrFlag14() {
    return GetRecordFlag14Ex() || m_nLevelState == ZUB_MODE_NAVIGATION;
}

bool ScreenLayeredLevelZub::GetScreenFlag47() {
    // The toolbar switch forces true. Otherwise a sub-mode, navigation or record flag 12 gives
    // true, unless record flag 24 is set.
    if (m_bToolbarSwitch) return true;
    return (IsSubModeEnabled() || m_nLevelState == ZUB_MODE_NAVIGATION || GetRecordFlag12()) && !GetRecordFlag24();
}

// --- Sounds ---

void ScreenLayeredLevelZub::PlayRecordSounds() {
    // After the base sounds, each answer's right and wrong sounds, the found and list sounds, and
    // the any-sound are added, each with 0.
    ScreenLayeredLevelBase::PlayRecordSounds();
    const ZubRecord* record = CurrentZubRecord();
    if (!record) return;
    for (const ZubAnswer& answer : record->m_aAnswers) {
        AddRecordSound(answer.m_right.m_nSound, 0);
        AddRecordSound(answer.m_wrong.m_nSound, 0);
    }
    for (u16 sound : record->m_aFoundSounds) AddRecordSound(sound, 0);
    for (u16 sound : record->m_aListSounds) AddRecordSound(sound, 0);
    AddRecordSound(record->m_nAnySound, 0);
}

void ScreenLayeredLevelZub::EndRecord() {
    // The record that ends, whatever its closing lists make current.
    const ZubRecord* record = CurrentZubRecord();
    ScreenLayeredLevelBase::EndRecord();
    // Without a record, or without record sounds, nothing more is done.
    if (!record || !RecordSounds()) return;
    // Leaving an open quiz before an answer is chosen selects none: no outcome sound.
    if (m_nLevelState == ZUB_MODE_QUIZ && m_nSelectedAnswer < ZUB_ANSWER_COUNT) {
        const ZubAnswer& answer = record->m_aAnswers[m_nSelectedAnswer];
        // Which outcome plays depends on the chosen answer's m_bCorrect flag; that outcome's level
        // picks the pair sound.
        const ZubOutcome& outcome = answer.m_bCorrect ? answer.m_right : answer.m_wrong;
        PlayLevelPairSound(record, outcome.m_nLevel);
    }
    // Both the found and the list arrays are walked over their first ZUB_FINDING_MODE_COUNT
    // entries each.
    for (const u16* sounds : {record->m_aFoundSounds, record->m_aListSounds}) {
        for (u32 k = 0; k < ZUB_FINDING_MODE_COUNT; ++k) {
            SoundEntry* entry = RecordSoundEntry(sounds[k]);
            // Entries that are not closed become pinned; closed entries and indexes without an
            // entry are left alone.
            if (entry && entry->m_nState != SOUND_CLOSED) entry->m_nState = SOUND_PINNED;
        }
    }
}

// --- Quiz: laid out and played with the close-ups ---

void ScreenLayeredLevelZub::ZubLayoutQuiz() {}

// Quiz update reports success, while drawing and validating below always fail.
Result ScreenLayeredLevelZub::ZubUpdateQuiz() { return ERR_OK; }

Result ScreenLayeredLevelZub::ZubDrawQuiz() { return ERR_FAIL; }

Result ScreenLayeredLevelZub::ZubValidateAnswer() { return ERR_FAIL; }
