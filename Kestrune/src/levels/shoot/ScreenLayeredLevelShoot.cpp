// The shooting mini-game's data: construction, the target texture, the
// kind's part of the release file, the progress block, the record's sounds
// and the answers to the world's questions about the level.
#include "Kestrune/levels/shoot/ScreenLayeredLevelShoot.h"

#include <algorithm>
#include <new>

#include "Kestrune/game/GameContext.h"
#include "Kestrune/game/GameData.h"
#include "Vask3D/3DEngine.h"
#include "Vask3D/3DTexture.h"
#include "Vask3D/3DWorld.h"

ScreenLayeredLevelShoot::ScreenLayeredLevelShoot(WorldContext* context, u32 index)
    : ScreenLayeredLevelMiniGame(context, index) {
    m_nType = SCREEN_TYPE_LEVEL_SHOOT;
}

ScreenLayeredLevelShoot::~ScreenLayeredLevelShoot() = default;

ScreenLayeredBase* ScreenLayeredLevelShoot::Make(WorldContext* context, u32 index) {
    return new (std::nothrow) ScreenLayeredLevelShoot(context, index);
}

u32 ScreenLayeredLevelShoot::SlotCount() const {
    const ShootRecord* record = CurrentShootRecord();
    return record ? ShootSlotCount(*record, m_nTargetCount) : 0;
}

const ShootTargetType* ScreenLayeredLevelShoot::TargetType(u32 target) const {
    const ShootRecord* record = CurrentShootRecord();
    if (!record || target >= record->m_aTargetType.size()) return nullptr;
    const u8 type = record->m_aTargetType[target];
    return type < record->m_aTypes.size() ? &record->m_aTypes[type] : nullptr;
}

// --- Life ---

Result ScreenLayeredLevelShoot::Init() {
    if (Failed(ScreenLayeredLevelMiniGame::Init())) return ERR_FAIL;
    // The targets show a picture as the board kinds' pieces do.
    if (!m_pTargetTexture) m_pTargetTexture = NewPictureTexture();
    return m_pTargetTexture ? ERR_OK : ERR_FAIL;
}

Result ScreenLayeredLevelShoot::Release() {
    if (m_pTargetTexture) {
        if (C3DEngine* engine = World3DEngine(m_pContext)) engine->DestroyTexture(m_pTargetTexture, 1);
        m_pTargetTexture = nullptr;
    }
    m_aSlots.clear();
    m_aTargets.clear();
    m_nTargetCount = 0;
    m_lPopups.clear();
    // The records' types, target types and grid cells go with the records.
    return ScreenLayeredLevelMiniGame::Release();
}

Result ScreenLayeredLevelShoot::UnloadReleaseModel() {
    if (Failed(ScreenLayeredLevelMiniGame::UnloadReleaseModel())) return ERR_FAIL;
    if (m_pTargetTexture) m_pTargetTexture->Release();
    m_lPopups.clear();
    return ERR_OK;
}

// --- Release data and progress ---

Result ScreenLayeredLevelShoot::ReadKindPart(CStream* stream) {
    ShootPart part;
    // The reader refuses targets past the objects or the slot byte, types and
    // picture targets past their tables.
    if (Failed(ReadShootPart(stream, m_nRecordCount, m_nObjectCount, &part))) return ERR_FAIL;
    m_aTargets = std::move(part.m_aTargets);
    m_nTargetCount = static_cast<u32>(m_aTargets.size());
    m_vCounterPos[0] = part.m_fCounterX;
    m_vCounterPos[1] = part.m_fCounterY;
    m_vCounterPos[2] = 0.0f;
    for (u32 r = 0; r < m_nRecordCount; ++r) {
        ShootRecord& record = *GetShootRecord(r);
        static_cast<ShootRecordPart&>(record) = std::move(part.m_aRecords[r]);
        record.m_szTexture[LEVEL_NAME_SIZE - 1] = 0;
        record.m_aGridPositions.clear();
    }
    return ERR_OK;
}

Result ScreenLayeredLevelShoot::SaveKindProgress(CStream* stream, const MiniGameCharges& charges) {
    const ShootRecord* record = CurrentShootRecord();
    if (!record) return ERR_FAIL;
    ShootProgress progress;
    progress.m_aSlots = m_aSlots;
    progress.m_nScore = m_nScore;
    progress.m_bGoalReached = m_bGoalReached;
    progress.m_msgLose = record->m_msgLose;
    std::copy(std::begin(m_abButtons), std::end(m_abButtons), progress.m_abButtons);
    progress.m_charges = charges;
    return WriteShootProgress(stream, *record, m_nTargetCount, progress);
}

Result ScreenLayeredLevelShoot::LoadKindProgress(CStream* stream, MiniGameCharges* charges) {
    ShootRecord* record = CurrentShootRecord();
    ShootProgress progress;
    // The reader refuses slots for another record, unknown states, targets
    // past the table and charges that are not numbers.
    if (!record || Failed(ReadShootProgress(stream, *record, m_nTargetCount, &progress))) return ERR_FAIL;
    m_aSlots = std::move(progress.m_aSlots);
    m_nScore = progress.m_nScore;
    m_bGoalReached = progress.m_bGoalReached;
    record->m_msgLose = progress.m_msgLose;
    std::copy(std::begin(progress.m_abButtons), std::end(progress.m_abButtons), m_abButtons);
    *charges = progress.m_charges;
    m_lPopups.clear();
    // The loaded record may be a grid record that no model load prepared.
    ShootBuildGridPositions();
    return ERR_OK;
}

// --- Records and sounds ---

u16 ScreenLayeredLevelShoot::GetReleaseSound() const {
    const ShootRecord* record = CurrentShootRecord();
    return record ? record->m_nReleaseSound : LEVEL_SOUND_NONE;
}

void ScreenLayeredLevelShoot::PlayRecordSounds() {
    ScreenLayeredLevelMiniGame::PlayRecordSounds();
    const ShootRecord* record = CurrentShootRecord();
    if (!record || !RecordSounds()) return;
    for (u32 t = 0; t < m_nTargetCount; ++t) {
        const ShootTargetType* type = TargetType(t);
        if (m_aTargets[t].m_bEnabled && type) AddRecordSound(type->m_nHitSound, 0);
    }
    AddRecordSound(record->m_nReleaseSound, 0);
    AddRecordSound(record->m_nMissSound, 0);
    AddRecordSound(record->m_nGoalSound, 0);
}

Result ScreenLayeredLevelShoot::StartKindRecord() {
    // A record reached after the model was loaded needs its cells too.
    ShootBuildGridPositions();
    ShootResetBoard(true);
    return ERR_OK;
}
