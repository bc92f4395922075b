/*
 * Reads and writes the shoot part and its progress. The part is a list of targets bound to screen
 * objects, a counter position, then recordCount records. Each record holds grid layout, timing,
 * scores, sounds, a table of target types and one type byte per target. The progress block belongs
 * to one record and holds slots, score, buttons and charges. The target count read first sizes
 * every record and progress block, and the number of slots also depends on the record's grid.
 * Readers build a local and assign it only after the field and index checks pass. Padding is read
 * and dropped, and written as zeros.
 */
#include "KestruneFormats/ShootPart.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr u32 kTargetPadding = 3;
constexpr u32 kSlotPaddingAfterTarget = 3;
constexpr u32 kSlotPaddingAfterStay = 3;
constexpr u32 kMaxTypes = 255;  // the count is a byte
// Zero bytes for padding writes; four of them cover each three-byte pad.
constexpr u8 kZeros[4] = {};

bool ReadType(CStream* stream, ShootTargetTypeData* t) {
    return stream->ReadI32(&t->m_nEscapePoints) && stream->ReadI32(&t->m_nHitPoints) && stream->ReadU8(&t->m_nEffect) &&
           stream->ReadU16(&t->m_nHitSound) && stream->ReadF32(&t->m_fAppearTime) &&
           stream->ReadF32(&t->m_fLeaveTime) && ReadRecordEntry(stream, &t->m_help) &&
           stream->ReadU8(&t->m_nPictureTarget);
}

bool WriteType(CStream* stream, const ShootTargetTypeData& t) {
    return stream->WriteI32(t.m_nEscapePoints) && stream->WriteI32(t.m_nHitPoints) && stream->WriteU8(t.m_nEffect) &&
           stream->WriteU16(t.m_nHitSound) && stream->WriteF32(t.m_fAppearTime) &&
           stream->WriteF32(t.m_fLeaveTime) && WriteRecordEntry(stream, t.m_help) &&
           stream->WriteU8(t.m_nPictureTarget);
}

// Each target's type and each type's picture target index the play's tables.
bool RecordIndicesValid(const ShootRecordPart& r, u32 targetCount) {
    // kMaxTypes matters when writing, where the type count is cast to a byte; on reading, the
    // byte-sized count already caps it. There must be exactly one type byte per target.
    if (r.m_aTypes.size() > kMaxTypes || r.m_aTargetType.size() != targetCount) return false;
    // Each target's type byte must index m_aTypes, so a record with targets but no types is
    // invalid.
    const auto typeValid = [&r](u8 type) { return type < r.m_aTypes.size(); };
    // Each type's picture target must be below targetCount.
    const auto pictureValid = [targetCount](const ShootTargetTypeData& t) { return t.m_nPictureTarget < targetCount; };
    return std::all_of(r.m_aTargetType.begin(), r.m_aTargetType.end(), typeValid) &&
           std::all_of(r.m_aTypes.begin(), r.m_aTypes.end(), pictureValid);
}

bool ReadSlot(CStream* stream, ShootSlotData* s) {
    // One scratch buffer takes both pads and is thrown away. WriteSlot writes zeros instead, so
    // stored padding does not survive a round trip.
    u8 padding[kSlotPaddingAfterTarget];
    return stream->ReadU8(&s->m_nTarget) && stream->ReadBytes(padding, kSlotPaddingAfterTarget) &&
           stream->ReadF32(&s->m_fPhase) && stream->ReadU8(&s->m_nStay) &&
           stream->ReadBytes(padding, kSlotPaddingAfterStay) && stream->ReadU32(&s->m_nState);
}

bool WriteSlot(CStream* stream, const ShootSlotData& s) {
    return stream->WriteU8(s.m_nTarget) && stream->WriteBytes(kZeros, kSlotPaddingAfterTarget) &&
           stream->WriteF32(s.m_fPhase) && stream->WriteU8(s.m_nStay) &&
           stream->WriteBytes(kZeros, kSlotPaddingAfterStay) && stream->WriteU32(s.m_nState);
}

}  // namespace

// The smallest size a record can take: the fixed tail plus one type byte per target. ReadShootPart
// uses it to check all records fit before sizing the vector.
u64 ShootRecordPartMinSize(u32 targetCount) { return u64(SHOOT_RECORD_TAIL_FIXED_SIZE) + targetCount; }

Result ReadShootRecordPart(CStream* stream, u32 targetCount, ShootRecordPart* record) {
    if (targetCount > SHOOT_MAX_TARGETS) return ERR_FAIL;
    ShootRecordPart r;
    u8 typeCount = 0;
    bool ok = stream->ReadU8(&r.m_bGrid) && stream->ReadU8(&r.m_nColumns) && stream->ReadU8(&r.m_nRows) &&
              stream->ReadF32(&r.m_fGridOffsetY) && ReadNameField(stream, r.m_szTexture) &&
              stream->ReadU8(&r.m_nMinDelay) && stream->ReadU8(&r.m_nMaxDelay) && stream->ReadU8(&r.m_nMaxWave) &&
              stream->ReadU8(&r.m_nMinStay) && stream->ReadU8(&r.m_nMaxStay) && stream->ReadU32(&r.m_nKept1) &&
              stream->ReadI32(&r.m_nNextRecord) && stream->ReadI32(&r.m_nNextLevel) && stream->ReadU32(&r.m_nKept2) &&
              stream->ReadI32(&r.m_nGoal) && stream->ReadI32(&r.m_nSolvePoints) && stream->ReadI32(&r.m_nLoseScore) &&
              stream->ReadF32(&r.m_fSolvePopupTime) && stream->ReadU16(&r.m_nReleaseSound) &&
              stream->ReadU16(&r.m_nMissSound) && stream->ReadU16(&r.m_nGoalSound) && stream->ReadU8(&typeCount);
    // The type count is a byte, so at most 255 types, and they must fit before the vector is
    // sized.
    if (!ok || !stream->Fits(typeCount, SHOOT_TARGET_TYPE_SIZE)) return ERR_FAIL;
    r.m_aTypes.resize(typeCount);
    for (ShootTargetTypeData& type : r.m_aTypes) {
        if (!ReadType(stream, &type)) return ERR_FAIL;
    }
    // The vector is filled with zeros, so zero targets leave it empty and the byte read is
    // skipped.
    r.m_aTargetType.assign(targetCount, 0);
    ok = (targetCount == 0 || stream->ReadBytes(r.m_aTargetType.data(), targetCount)) &&
         ReadRecordEntry(stream, &r.m_msgLose) && stream->ReadU16(&r.m_nHintReward);
    // Indices are checked only after the whole record is in, because the type bytes follow the
    // types they index.
    if (!ok || !RecordIndicesValid(r, targetCount)) return ERR_FAIL;
    *record = std::move(r);
    return ERR_OK;
}

Result WriteShootRecordPart(CStream* stream, u32 targetCount, const ShootRecordPart& r) {
    // The record is validated first, so a bad record writes nothing.
    if (targetCount > SHOOT_MAX_TARGETS || !RecordIndicesValid(r, targetCount)) return ERR_FAIL;
    bool ok = stream->WriteU8(r.m_bGrid) && stream->WriteU8(r.m_nColumns) && stream->WriteU8(r.m_nRows) &&
              stream->WriteF32(r.m_fGridOffsetY) && WriteNameField(stream, r.m_szTexture) &&
              stream->WriteU8(r.m_nMinDelay) && stream->WriteU8(r.m_nMaxDelay) && stream->WriteU8(r.m_nMaxWave) &&
              stream->WriteU8(r.m_nMinStay) && stream->WriteU8(r.m_nMaxStay) && stream->WriteU32(r.m_nKept1) &&
              stream->WriteI32(r.m_nNextRecord) && stream->WriteI32(r.m_nNextLevel) && stream->WriteU32(r.m_nKept2) &&
              stream->WriteI32(r.m_nGoal) && stream->WriteI32(r.m_nSolvePoints) && stream->WriteI32(r.m_nLoseScore) &&
              stream->WriteF32(r.m_fSolvePopupTime) && stream->WriteU16(r.m_nReleaseSound) &&
              stream->WriteU16(r.m_nMissSound) && stream->WriteU16(r.m_nGoalSound) &&
              stream->WriteU8(static_cast<u8>(r.m_aTypes.size()));
    // After a failure the loop keeps running, but short-circuiting stops further writes.
    for (const ShootTargetTypeData& type : r.m_aTypes) ok = ok && WriteType(stream, type);
    ok = ok && (targetCount == 0 || stream->WriteBytes(r.m_aTargetType.data(), targetCount)) &&
         WriteRecordEntry(stream, r.m_msgLose) && stream->WriteU16(r.m_nHintReward);
    return ok ? ERR_OK : ERR_FAIL;
}

Result ReadShootPart(CStream* stream, u32 recordCount, u32 objectCount, ShootPart* part) {
    ShootPart read;
    u32 targetCount = 0;
    // The target count is capped and checked to fit before resizing. Each target is a u32 object,
    // an enabled byte and three padding bytes.
    if (!stream->ReadU32(&targetCount) || targetCount > SHOOT_MAX_TARGETS ||
        !stream->Fits(targetCount, SHOOT_TARGET_SIZE)) {
        return ERR_FAIL;
    }
    read.m_aTargets.resize(targetCount);
    for (ShootTargetData& target : read.m_aTargets) {
        u8 padding[kTargetPadding];
        if (!stream->ReadU32(&target.m_nObject) || !stream->ReadU8(&target.m_bEnabled) ||
            !stream->ReadBytes(padding, kTargetPadding)) {
            return ERR_FAIL;
        }
        // the target is drawn, picked and placed as this object
        if (target.m_nObject >= objectCount) return ERR_FAIL;
    }
    // Every record must still fit at its minimum size: with 10 targets, each needs the fixed tail
    // plus 10 bytes.
    if (!stream->ReadF32(&read.m_fCounterX) || !stream->ReadF32(&read.m_fCounterY) ||
        !stream->Fits(recordCount, ShootRecordPartMinSize(targetCount))) {
        return ERR_FAIL;
    }
    read.m_aRecords.resize(recordCount);
    for (ShootRecordPart& record : read.m_aRecords) {
        // Each record's next-record value is passed to RecordTargetValid with recordCount after
        // the record itself has been read.
        if (Failed(ReadShootRecordPart(stream, targetCount, &record)) ||
            !RecordTargetValid(record.m_nNextRecord, recordCount)) {
            return ERR_FAIL;
        }
    }
    *part = std::move(read);
    return ERR_OK;
}

Result WriteShootPart(CStream* stream, u32 recordCount, u32 objectCount, const ShootPart& part) {
    // The record count must match the caller's, while the target count is taken from the vector.
    if (part.m_aTargets.size() > SHOOT_MAX_TARGETS || part.m_aRecords.size() != recordCount) return ERR_FAIL;
    const u32 targetCount = static_cast<u32>(part.m_aTargets.size());
    if (!stream->WriteU32(targetCount)) return ERR_FAIL;
    for (const ShootTargetData& target : part.m_aTargets) {
        // Targets are checked one by one while writing, so an out-of-range object fails after the
        // count and earlier targets are already in the stream.
        if (target.m_nObject >= objectCount || !stream->WriteU32(target.m_nObject) ||
            !stream->WriteU8(target.m_bEnabled) || !stream->WriteBytes(kZeros, kTargetPadding)) {
            return ERR_FAIL;
        }
    }
    if (!stream->WriteF32(part.m_fCounterX) || !stream->WriteF32(part.m_fCounterY)) return ERR_FAIL;
    for (const ShootRecordPart& record : part.m_aRecords) {
        if (!RecordTargetValid(record.m_nNextRecord, recordCount) ||
            Failed(WriteShootRecordPart(stream, targetCount, record))) {
            return ERR_FAIL;
        }
    }
    return ERR_OK;
}

u32 ShootSlotCount(const ShootRecordPart& record, u32 targetCount) {
    // With a grid, the slot count is columns times rows, so 4 by 3 gives 12 whatever targetCount
    // is, and 255 by 255 gives 65025. Without a grid there is one slot per target.
    return record.m_bGrid ? u32(record.m_nColumns) * record.m_nRows : targetCount;
}

bool ShootProgressValid(const ShootProgress& p, const ShootRecordPart& record, u32 targetCount) {
    if (p.m_aSlots.size() != ShootSlotCount(record, targetCount)) return false;
    // A non-finite solve or skip charge makes the block invalid.
    if (!std::isfinite(p.m_charges.m_fSolveCharge) || !std::isfinite(p.m_charges.m_fSkipCharge)) return false;
    return std::all_of(p.m_aSlots.begin(), p.m_aSlots.end(), [targetCount](const ShootSlotData& s) {
        // Every slot, even an empty one, needs a state below SHOOT_STORED_SLOT_STATE_COUNT.
        if (s.m_nState >= SHOOT_STORED_SLOT_STATE_COUNT) return false;
        // An empty slot skips the target and phase checks.
        if (s.m_nTarget == SHOOT_NO_TARGET) return true;
        // A NaN phase fails both comparisons and is refused. Target 2 of 5 at phase 0.5 passes,
        // while phase 1.2 fails.
        return s.m_nTarget < targetCount && s.m_fPhase >= 0.0f && s.m_fPhase <= 1.0f;
    });
}

Result ReadShootProgress(CStream* stream, const ShootRecordPart& record, u32 targetCount, ShootProgress* progress) {
    if (targetCount > SHOOT_MAX_TARGETS) return ERR_FAIL;
    const u32 slotCount = ShootSlotCount(record, targetCount);
    // The slot count comes from the record, not the stream, and each slot takes 16 bytes by
    // ReadSlot's fields.
    if (!stream->Fits(slotCount, SHOOT_SLOT_SIZE)) return ERR_FAIL;
    ShootProgress read;
    read.m_aSlots.resize(slotCount);
    for (ShootSlotData& slot : read.m_aSlots) {
        if (!ReadSlot(stream, &slot)) return ERR_FAIL;
    }
    const bool ok = stream->ReadI32(&read.m_nScore) && stream->ReadU8(&read.m_bGoalReached) &&
                    ReadRecordEntry(stream, &read.m_msgLose) &&
                    stream->ReadBytes(read.m_abButtons, SHOOT_BUTTON_COUNT) &&
                    Succeeded(ReadMiniGameCharges(stream, &read.m_charges));
    // Progress that does not fit the record fails here and leaves progress untouched.
    if (!ok || !ShootProgressValid(read, record, targetCount)) return ERR_FAIL;
    *progress = std::move(read);
    return ERR_OK;
}

Result WriteShootProgress(CStream* stream, const ShootRecordPart& record, u32 targetCount, const ShootProgress& p) {
    // The same checks as reading run before any slot is written, so invalid progress writes
    // nothing.
    if (targetCount > SHOOT_MAX_TARGETS || !ShootProgressValid(p, record, targetCount)) return ERR_FAIL;
    for (const ShootSlotData& slot : p.m_aSlots) {
        if (!WriteSlot(stream, slot)) return ERR_FAIL;
    }
    const bool ok = stream->WriteI32(p.m_nScore) && stream->WriteU8(p.m_bGoalReached) &&
                    WriteRecordEntry(stream, p.m_msgLose) && stream->WriteBytes(p.m_abButtons, SHOOT_BUTTON_COUNT) &&
                    Succeeded(WriteMiniGameCharges(stream, p.m_charges));
    return ok ? ERR_OK : ERR_FAIL;
}
