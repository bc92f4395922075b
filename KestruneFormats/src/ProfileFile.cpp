/*
 * Reads and writes a player profile's parts: a header, a record part and a world part. The header
 * must match the version and the counts the caller expects. The record part holds play times, a
 * finish date, help flags and one time per level, and the world part holds level indices and view
 * state. The record and world readers take the level count from the caller, check sizes and
 * indices against it, and assign their result only after every check has passed.
 */
#include "KestruneFormats/ProfileFile.h"

#include <algorithm>

namespace {

bool ReadTime(CStream* stream, ProfileTime* t) {
    // A time is a float frame count followed by minute and hour bytes, 6 bytes in all.
    return stream->ReadF32(&t->m_fFrames) && stream->ReadU8(&t->m_nMinutes) && stream->ReadU8(&t->m_nHours);
}

bool WriteTime(CStream* stream, const ProfileTime& t) {
    return stream->WriteF32(t.m_fFrames) && stream->WriteU8(t.m_nMinutes) && stream->WriteU8(t.m_nHours);
}

bool IsLevelIndex(i32 index, u32 levelCount) {
    // PROFILE_INDEX_NONE means no level; any other index must satisfy 0 <= index < levelCount.
    // With 5 levels, 4 passes, while 5 and a negative value other than NONE are refused.
    return index == PROFILE_INDEX_NONE || (index >= 0 && static_cast<u32>(index) < levelCount);
}

}  // namespace

ProfileHeaderFault CheckProfileHeader(CStream* stream, const ProfileCounts& expected) {
    u16 version = 0;
    // The first mismatch decides the result. A wrong version stops before any count is read, and
    // the counts are compared in the order level, tooltip, element, param, so a file wrong in two
    // counts reports the earlier one.
    if (!stream->ReadU16(&version) || version != PROFILE_VERSION) return ProfileHeaderFault::VERSION;
    const struct {
        u32 expected;
        ProfileHeaderFault fault;
    } counts[] = {
        {expected.m_nLevelCount, ProfileHeaderFault::LEVEL_COUNT},
        {expected.m_nTooltipCount, ProfileHeaderFault::TOOLTIP_COUNT},
        {expected.m_nElementCount, ProfileHeaderFault::ELEMENT_COUNT},
        {expected.m_nParamCount, ProfileHeaderFault::PARAM_COUNT},
    };
    for (const auto& c : counts) {
        u32 value = 0;
        // A short read reports the fault of the count being read, just as a wrong value would.
        if (!stream->ReadU32(&value) || value != c.expected) return c.fault;
    }
    return ProfileHeaderFault::NONE;
}

bool WriteProfileHeader(CStream* stream, const ProfileCounts& counts) {
    return stream->WriteU16(PROFILE_VERSION) && stream->WriteU32(counts.m_nLevelCount) &&
           stream->WriteU32(counts.m_nTooltipCount) && stream->WriteU32(counts.m_nElementCount) &&
           stream->WriteU32(counts.m_nParamCount);
}

Result ReadProfileRecordPart(CStream* stream, u32 levelCount, ProfileRecordPart* record) {
    ProfileRecordPart read;
    u32 helpCount = 0;
    if (!stream->ReadU8(&read.m_bActive) || !stream->ReadU8(&read.m_bFinished) || !stream->ReadU8(&read.m_bScoreSent) ||
        !ReadTime(stream, &read.m_tPlayTime) || !ReadTime(stream, &read.m_tBestTime) ||
        !stream->ReadU8(&read.m_nFinishHour) || !stream->ReadU8(&read.m_nFinishMinute) ||
        !stream->ReadU8(&read.m_nFinishSecond) || !stream->ReadU16(&read.m_nFinishYear) ||
        !stream->ReadU8(&read.m_nFinishMonth) || !stream->ReadU8(&read.m_nFinishDay) ||
        !stream->ReadU8(&read.m_bFinishDateSet) || !stream->ReadU32(&helpCount)) {
        return ERR_FAIL;
    }
    // The stored count may be larger than the number of flags kept, up to PROFILE_MAX_HELP_FLAGS,
    // and the whole stored run must still be in the stream.
    if (helpCount > PROFILE_MAX_HELP_FLAGS || !stream->Fits(helpCount, 1)) return ERR_FAIL;
    // Only PROFILE_HELP_FLAG_COUNT flags are kept. If fewer are stored, the remaining m_abHelpSeen
    // entries keep whatever a new ProfileRecordPart holds.
    const u32 kept = std::min(helpCount, PROFILE_HELP_FLAG_COUNT);
    if (!stream->ReadBytes(read.m_abHelpSeen, kept)) return ERR_FAIL;
    // Surplus flags are skipped with a relative seek. The i32 cast stays in range because
    // helpCount has already been capped.
    if (helpCount > kept && !stream->Seek(static_cast<i32>(helpCount - kept), STREAM_SEEK_CUR)) return ERR_FAIL;
    // The number of level times comes from the caller's levelCount, not from anything stored in
    // the record.
    if (!stream->Fits(levelCount, PROFILE_LEVEL_TIME_SIZE)) return ERR_FAIL;
    read.m_aLevelTimes.resize(levelCount);
    for (ProfileTime& t : read.m_aLevelTimes) {
        if (!ReadTime(stream, &t)) return ERR_FAIL;
    }
    *record = std::move(read);
    return ERR_OK;
}

Result WriteProfileRecordPart(CStream* stream, const ProfileRecordPart& r, u32 levelCount) {
    // Fewer stored times than levelCount is refused, and times beyond levelCount are not written.
    if (r.m_aLevelTimes.size() < levelCount) return ERR_FAIL;
    // The help count written is always PROFILE_HELP_FLAG_COUNT, so flags skipped on reading are
    // dropped when the record is written back.
    if (!stream->WriteU8(r.m_bActive) || !stream->WriteU8(r.m_bFinished) || !stream->WriteU8(r.m_bScoreSent) ||
        !WriteTime(stream, r.m_tPlayTime) || !WriteTime(stream, r.m_tBestTime) || !stream->WriteU8(r.m_nFinishHour) ||
        !stream->WriteU8(r.m_nFinishMinute) || !stream->WriteU8(r.m_nFinishSecond) ||
        !stream->WriteU16(r.m_nFinishYear) || !stream->WriteU8(r.m_nFinishMonth) || !stream->WriteU8(r.m_nFinishDay) ||
        !stream->WriteU8(r.m_bFinishDateSet) || !stream->WriteU32(PROFILE_HELP_FLAG_COUNT) ||
        !stream->WriteBytes(r.m_abHelpSeen, PROFILE_HELP_FLAG_COUNT)) {
        return ERR_FAIL;
    }
    for (u32 i = 0; i < levelCount; ++i) {
        if (!WriteTime(stream, r.m_aLevelTimes[i])) return ERR_FAIL;
    }
    return ERR_OK;
}

Result ReadProfileWorldPart(CStream* stream, u32 levelCount, ProfileWorldPart* part) {
    ProfileWorldPart read;
    if (!stream->ReadI32(&read.m_nCurrentLevel) || !stream->ReadI32(&read.m_nRequestedLevel) ||
        !stream->ReadI32(&read.m_nRestoreRecord) || !stream->ReadF32(&read.m_fMisclickWindow) ||
        !stream->ReadU8(&read.m_nMisclickCount) || !stream->ReadF32(&read.m_fViewZoom) ||
        !stream->ReadF32(&read.m_fViewX) || !stream->ReadF32(&read.m_fViewY) ||
        !stream->ReadI32(&read.m_nObjectiveIndex) || !stream->ReadU32(&read.m_nWaitingString) ||
        !stream->ReadU32(&read.m_nIngameString)) {
        return ERR_FAIL;
    }
    // The current and requested levels must be NONE or a valid level; the restore record only has
    // to be PROFILE_INDEX_NONE or above.
    if (!IsLevelIndex(read.m_nCurrentLevel, levelCount) || !IsLevelIndex(read.m_nRequestedLevel, levelCount) ||
        read.m_nRestoreRecord < PROFILE_INDEX_NONE) {
        return ERR_FAIL;
    }
    *part = read;
    return ERR_OK;
}

Result WriteProfileWorldPart(CStream* stream, const ProfileWorldPart& p) {
    // Values are written as held; only reading applies the index checks.
    return stream->WriteI32(p.m_nCurrentLevel) && stream->WriteI32(p.m_nRequestedLevel) &&
                   stream->WriteI32(p.m_nRestoreRecord) && stream->WriteF32(p.m_fMisclickWindow) &&
                   stream->WriteU8(p.m_nMisclickCount) && stream->WriteF32(p.m_fViewZoom) &&
                   stream->WriteF32(p.m_fViewX) && stream->WriteF32(p.m_fViewY) &&
                   stream->WriteI32(p.m_nObjectiveIndex) && stream->WriteU32(p.m_nWaitingString) &&
                   stream->WriteU32(p.m_nIngameString)
               ? ERR_OK
               : ERR_FAIL;
}
