/*
 * Serialises the level part and the level's saved state and progress, plus helpers shared with the
 * mini-game parts: record links, fixed-size name fields and record entries. A level part holds a
 * start record, a set of exits that each pair an object with a level, and one level record per
 * record, each carrying one exit sound per exit. Level state keeps the current record, a capped
 * text queue and five record entries per record. Level progress keeps ambient timers and a capped
 * star list. Star records and hint blocks pass through byte buffers laid out little-endian by the
 * Put and Get helpers, and counts are capped or checked with Fits before vectors are resized.
 */
#include "KestruneFormats/LevelPart.h"

#include <cstring>

bool RecordTargetValid(i32 record, u32 recordCount) {
    // The value -1 means there is no next record. Example with 4 records: -1 and 0 to 3 pass,
    // while 4 and -2 fail. Testing record >= 0 first keeps the cast from turning a negative value
    // into a large index.
    return record == -1 || (record >= 0 && static_cast<u32>(record) < recordCount);
}

bool ReadRecordEntry(CStream* stream, RecordEntry* e) {
    // The entry takes ten bytes in order: a u32 id, a u8 flag, a u32 second value and a u8 done.
    return stream->ReadU32(&e->m_nId) && stream->ReadU8(&e->m_bFlag) && stream->ReadU32(&e->m_nSecond) &&
           stream->ReadU8(&e->m_bDone);
}

bool WriteRecordEntry(CStream* stream, const RecordEntry& e) {
    return stream->WriteU32(e.m_nId) && stream->WriteU8(e.m_bFlag) && stream->WriteU32(e.m_nSecond) &&
           stream->WriteU8(e.m_bDone);
}

bool ReadNameField(CStream* stream, char name[LEVEL_NAME_SIZE]) {
    if (!stream->ReadBytes(name, LEVEL_NAME_SIZE)) return false;
    // Forcing the last byte to NUL keeps the name terminated even when the file fills all
    // LEVEL_NAME_SIZE bytes.
    name[LEVEL_NAME_SIZE - 1] = '\0';
    return true;
}

bool WriteNameField(CStream* stream, const char name[LEVEL_NAME_SIZE]) {
    // A name with no NUL inside the field is refused, because the reader would overwrite its last
    // byte and the name would not read back unchanged.
    return std::memchr(name, 0, LEVEL_NAME_SIZE) != nullptr && stream->WriteBytes(name, LEVEL_NAME_SIZE);
}

namespace {

// Smallest a list can be: its u8 count.
constexpr u64 kMinListBytes = 1;
// The five entries the state block keeps per record.
constexpr u64 kStateRecordBytes = 5 * RECORD_ENTRY_SIZE;

// u8 count, then count entries of 1 or 2 bytes.
bool ReadList(CStream* stream, std::vector<u8>* list) {
    u8 count = 0;
    if (!stream->ReadU8(&count)) return false;
    // The assign resets the list to count zeros, so no earlier contents survive a read.
    list->assign(count, 0);
    return count == 0 || stream->ReadBytes(list->data(), count);
}

bool ReadList(CStream* stream, std::vector<u16>* list) {
    u8 count = 0;
    if (!stream->ReadU8(&count)) return false;
    list->assign(count, 0);
    return count == 0 || stream->ReadU16s(list->data(), count);
}

bool WriteList(CStream* stream, const std::vector<u8>& list) {
    // The count is stored in one byte, so a list of more than 255 entries fails before any output.
    if (list.size() > 0xFF || !stream->WriteU8(static_cast<u8>(list.size()))) return false;
    return list.empty() || stream->WriteBytes(list.data(), static_cast<u32>(list.size()));
}

bool WriteList(CStream* stream, const std::vector<u16>& list) {
    if (list.size() > 0xFF || !stream->WriteU8(static_cast<u8>(list.size()))) return false;
    return list.empty() || stream->WriteU16s(list.data(), static_cast<u32>(list.size()));
}

bool ReadAmbient(CStream* stream, LevelAmbientSound* a) {
    return stream->ReadF32(&a->m_fMinDelay) && stream->ReadF32(&a->m_fMaxDelay) && stream->ReadU16(&a->m_nSound) &&
           stream->ReadU8(&a->m_bLoop);
}

bool WriteAmbient(CStream* stream, const LevelAmbientSound& a) {
    return stream->WriteF32(a.m_fMinDelay) && stream->WriteF32(a.m_fMaxDelay) && stream->WriteU16(a.m_nSound) &&
           stream->WriteU8(a.m_bLoop);
}

bool ReadRecordEntries(CStream* stream, LevelRecordEntries* e) {
    // Entries are read in the order waiting, start, objective, leave, then leave objective; these
    // are the five entries that kStateRecordBytes counts per record.
    return ReadRecordEntry(stream, &e->m_waiting) && ReadRecordEntry(stream, &e->m_start) && ReadRecordEntry(stream, &e->m_objective) &&
           ReadRecordEntry(stream, &e->m_leave) && ReadRecordEntry(stream, &e->m_leaveObjective);
}

bool WriteRecordEntries(CStream* stream, const LevelRecordEntries& e) {
    return WriteRecordEntry(stream, e.m_waiting) && WriteRecordEntry(stream, e.m_start) && WriteRecordEntry(stream, e.m_objective) &&
           WriteRecordEntry(stream, e.m_leave) && WriteRecordEntry(stream, e.m_leaveObjective);
}

bool ReadAmbientProgress(CStream* stream, LevelAmbientProgress* a) {
    return stream->ReadF32(&a->m_fElapsed) && stream->ReadF32(&a->m_fDelay) && stream->ReadU8(&a->m_bPlayed);
}

bool WriteAmbientProgress(CStream* stream, const LevelAmbientProgress& a) {
    return stream->WriteF32(a.m_fElapsed) && stream->WriteF32(a.m_fDelay) && stream->WriteU8(a.m_bPlayed);
}

void PutU16(u8* out, u16 v) {
    out[0] = static_cast<u8>(v);
    out[1] = static_cast<u8>(v >> 8);
}

void PutU32(u8* out, u32 v) {
    // Bytes go least significant first, whatever the host's byte order; PutU16 and the Get helpers
    // use the same order.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<u8>(v >> (8 * i));
}

void PutF32(u8* out, f32 v) {
    u32 bits = 0;
    // The memcpy copies the float's bit pattern without an aliasing cast, and GetF32 reverses it.
    std::memcpy(&bits, &v, 4);
    PutU32(out, bits);
}

u16 GetU16(const u8* in) { return static_cast<u16>(in[0] | (in[1] << 8)); }

u32 GetU32(const u8* in) {
    return u32(in[0]) | (u32(in[1]) << 8) | (u32(in[2]) << 16) | (u32(in[3]) << 24);
}

f32 GetF32(const u8* in) {
    const u32 bits = GetU32(in);
    f32 v = 0.0f;
    std::memcpy(&v, &bits, 4);
    return v;
}

// A packed block of `size` bytes through its byte serialisers; a short read
// leaves *out alone.
template <u32 size, class T, class Decode>
Result ReadPacked(CStream* stream, Decode decode, T* out) {
    // The buffer size comes from the template argument, so each block type gets a stack buffer of
    // exactly its size.
    u8 bytes[size];
    if (!stream->ReadBytes(bytes, size)) return ERR_FAIL;
    *out = decode(bytes);
    return ERR_OK;
}

template <u32 size, class T, class Encode>
Result WritePacked(CStream* stream, Encode encode, const T& value) {
    u8 bytes[size];
    encode(value, bytes);
    return stream->WriteBytes(bytes, size) ? ERR_OK : ERR_FAIL;
}

}  // namespace

u64 LevelRecordMinSize(u32 exitCount) {
    // Each list needs at least its count byte, and each exit needs one u16 sound. Example: 3 exits
    // give LEVEL_RECORD_FIXED_SIZE + LEVEL_RECORD_LIST_COUNT + 6 bytes, and the u64 keeps the sum
    // from wrapping.
    return LEVEL_RECORD_FIXED_SIZE + LEVEL_RECORD_LIST_COUNT * kMinListBytes + 2 * u64(exitCount);
}

Result ReadLevelRecord(CStream* stream, u32 exitCount, LevelRecordData* record) {
    // Fields are read straight into *record, so on ERR_FAIL it may hold part of a record.
    // ReadLevelPart passes an element of a local part, which it drops on failure.
    LevelRecordData& r = *record;
    bool ok = stream->ReadU8(&r.m_nByte4) && stream->ReadU32(&r.m_nViewLock) && stream->ReadBytes(r.m_aBytes12, 4) &&
              stream->ReadU32(&r.m_nKept) && stream->ReadF32(&r.m_fValue) && stream->ReadU8(&r.m_nByte24) &&
              stream->ReadU16(&r.m_nWaitingSound) && ReadRecordEntry(stream, &r.m_waiting) &&
              ReadNameField(stream, r.m_szText) && ReadNameField(stream, r.m_szMusic) && ReadRecordEntry(stream, &r.m_start) &&
              ReadList(stream, &r.m_aOpenShow) && ReadList(stream, &r.m_aOpenHide) &&
              ReadList(stream, &r.m_aOpenLock) && ReadList(stream, &r.m_aOpenUnlock) &&
              ReadList(stream, &r.m_aOpenLockTooltips) && ReadList(stream, &r.m_aOpenUnlockTooltips) &&
              ReadRecordEntry(stream, &r.m_timeOut) && stream->ReadU16(&r.m_nTimeOutSound) &&
              ReadRecordEntry(stream, &r.m_leave) && ReadList(stream, &r.m_aCloseLockTooltips) &&
              ReadList(stream, &r.m_aCloseUnlockTooltips) && ReadList(stream, &r.m_aCloseUnlockParams) &&
              ReadList(stream, &r.m_aCloseShow) && ReadList(stream, &r.m_aCloseHide) &&
              ReadList(stream, &r.m_aCloseLock) && ReadList(stream, &r.m_aCloseUnlock);
    // Once a read fails, ok stays false, so the && skips the remaining ambient reads.
    for (LevelAmbientSound& ambient : r.m_aAmbient) ok = ok && ReadAmbient(stream, &ambient);
    if (!ok) return ERR_FAIL;
    // The list is cleared first, so a record without exits keeps no sounds from earlier contents.
    r.m_aExitSounds.clear();
    if (exitCount) {
        if (!stream->Fits(exitCount, 2)) return ERR_FAIL;
        r.m_aExitSounds.resize(exitCount);
        if (!stream->ReadU16s(r.m_aExitSounds.data(), exitCount)) return ERR_FAIL;
    }
    return stream->ReadU8(&r.m_bNavigationTake) ? ERR_OK : ERR_FAIL;
}

Result WriteLevelRecord(CStream* stream, u32 exitCount, const LevelRecordData& r) {
    // The reader takes the exit count from the part, so every record must carry exactly one sound
    // per exit.
    if (r.m_aExitSounds.size() != exitCount) return ERR_FAIL;
    bool ok = stream->WriteU8(r.m_nByte4) && stream->WriteU32(r.m_nViewLock) && stream->WriteBytes(r.m_aBytes12, 4) &&
              stream->WriteU32(r.m_nKept) && stream->WriteF32(r.m_fValue) && stream->WriteU8(r.m_nByte24) &&
              stream->WriteU16(r.m_nWaitingSound) && WriteRecordEntry(stream, r.m_waiting) &&
              WriteNameField(stream, r.m_szText) && WriteNameField(stream, r.m_szMusic) && WriteRecordEntry(stream, r.m_start) &&
              WriteList(stream, r.m_aOpenShow) && WriteList(stream, r.m_aOpenHide) &&
              WriteList(stream, r.m_aOpenLock) && WriteList(stream, r.m_aOpenUnlock) &&
              WriteList(stream, r.m_aOpenLockTooltips) && WriteList(stream, r.m_aOpenUnlockTooltips) &&
              WriteRecordEntry(stream, r.m_timeOut) && stream->WriteU16(r.m_nTimeOutSound) &&
              WriteRecordEntry(stream, r.m_leave) && WriteList(stream, r.m_aCloseLockTooltips) &&
              WriteList(stream, r.m_aCloseUnlockTooltips) && WriteList(stream, r.m_aCloseUnlockParams) &&
              WriteList(stream, r.m_aCloseShow) && WriteList(stream, r.m_aCloseHide) &&
              WriteList(stream, r.m_aCloseLock) && WriteList(stream, r.m_aCloseUnlock);
    for (const LevelAmbientSound& ambient : r.m_aAmbient) ok = ok && WriteAmbient(stream, ambient);
    if (ok && exitCount) ok = stream->WriteU16s(r.m_aExitSounds.data(), exitCount);
    return ok && stream->WriteU8(r.m_bNavigationTake) ? ERR_OK : ERR_FAIL;
}

Result ReadLevelPart(CStream* stream, u32 recordCount, u32 objectCount, LevelPart* part) {
    LevelPart read;
    u32 exitCount = 0;
    if (!stream->ReadU32(&read.m_nStartRecord) || !stream->ReadU32(&exitCount)) return ERR_FAIL;
    // the start record becomes the current one, which every record query indexes with
    if (read.m_nStartRecord >= recordCount) return ERR_FAIL;
    // Each exit is two u32s, which is why the Fits check uses 8 bytes per exit.
    if (exitCount > LEVEL_MAX_EXITS || !stream->Fits(exitCount, 8)) return ERR_FAIL;
    read.m_aExits.resize(exitCount);
    for (LevelExit& exit : read.m_aExits) {
        if (!stream->ReadU32(&exit.m_nObject) || !stream->ReadU32(&exit.m_nLevel)) return ERR_FAIL;
        // Only the exit's object index is checked here; its level number is not.
        if (exit.m_nObject >= objectCount) return ERR_FAIL;
    }
    // Bounds the records resize using the smallest size a record can take for this exit count.
    if (!stream->Fits(recordCount, LevelRecordMinSize(exitCount))) return ERR_FAIL;
    read.m_aRecords.resize(recordCount);
    for (LevelRecordData& record : read.m_aRecords) {
        if (Failed(ReadLevelRecord(stream, exitCount, &record))) return ERR_FAIL;
    }
    *part = std::move(read);
    return ERR_OK;
}

Result WriteLevelPart(CStream* stream, const LevelPart& part) {
    // The part writer checks only the exit cap; WriteLevelRecord checks each record's exit sounds
    // against the exit count.
    if (part.m_aExits.size() > LEVEL_MAX_EXITS) return ERR_FAIL;
    const u32 exitCount = static_cast<u32>(part.m_aExits.size());
    if (!stream->WriteU32(part.m_nStartRecord) || !stream->WriteU32(exitCount)) return ERR_FAIL;
    for (const LevelExit& exit : part.m_aExits) {
        if (!stream->WriteU32(exit.m_nObject) || !stream->WriteU32(exit.m_nLevel)) return ERR_FAIL;
    }
    for (const LevelRecordData& record : part.m_aRecords) {
        if (Failed(WriteLevelRecord(stream, exitCount, record))) return ERR_FAIL;
    }
    return ERR_OK;
}

Result ReadLevelState(CStream* stream, u32 recordCount, LevelState* state) {
    LevelState read;
    u32 queueCount = 0;
    if (!stream->ReadU32(&read.m_nLevelState) || !stream->ReadU32(&read.m_nCurrentRecord) ||
        !stream->ReadU32(&read.m_nWaitingText) || !stream->ReadU32(&queueCount)) {
        return ERR_FAIL;
    }
    // Queue entries are u32s, so the Fits check uses 4 bytes each.
    if (queueCount > LEVEL_MAX_QUEUED_TEXTS || !stream->Fits(queueCount, 4)) return ERR_FAIL;
    read.m_aQueue.resize(queueCount);
    if (queueCount && !stream->ReadU32s(read.m_aQueue.data(), queueCount)) return ERR_FAIL;
    u32 storedRecords = 0;
    if (!stream->ReadU8(&read.m_bAborted) || !stream->ReadU8(&read.m_bTimeOut) || !stream->ReadU32(&storedRecords)) {
        return ERR_FAIL;
    }
    // another level's count (two levels' counts swapped pass the profile's total)
    if (storedRecords != recordCount || read.m_nCurrentRecord >= recordCount) return ERR_FAIL;
    if (!stream->Fits(storedRecords, kStateRecordBytes)) return ERR_FAIL;
    read.m_aRecords.resize(storedRecords);
    for (LevelRecordEntries& entries : read.m_aRecords) {
        if (!ReadRecordEntries(stream, &entries)) return ERR_FAIL;
    }
    *state = std::move(read);
    return ERR_OK;
}

Result WriteLevelState(CStream* stream, const LevelState& state) {
    // a state the reader refuses would cost the player the whole slot
    if (state.m_aQueue.size() > LEVEL_MAX_QUEUED_TEXTS || state.m_nCurrentRecord >= state.m_aRecords.size()) {
        return ERR_FAIL;
    }
    const u32 queueCount = static_cast<u32>(state.m_aQueue.size());
    if (!stream->WriteU32(state.m_nLevelState) || !stream->WriteU32(state.m_nCurrentRecord) ||
        !stream->WriteU32(state.m_nWaitingText) || !stream->WriteU32(queueCount)) {
        return ERR_FAIL;
    }
    if (queueCount && !stream->WriteU32s(state.m_aQueue.data(), queueCount)) return ERR_FAIL;
    if (!stream->WriteU8(state.m_bAborted) || !stream->WriteU8(state.m_bTimeOut) ||
        !stream->WriteU32(static_cast<u32>(state.m_aRecords.size()))) {
        return ERR_FAIL;
    }
    for (const LevelRecordEntries& entries : state.m_aRecords) {
        if (!WriteRecordEntries(stream, entries)) return ERR_FAIL;
    }
    return ERR_OK;
}

void EncodeStarRecord(const StarRecord& star, u8 out[STAR_RECORD_SIZE]) {
    // Fills bytes 0 to 23: x, y, z, flags, fade and object at 4-byte steps, each stored
    // little-endian.
    PutF32(out + 0, star.m_fX);
    PutF32(out + 4, star.m_fY);
    PutF32(out + 8, star.m_fZ);
    PutU32(out + 12, star.m_nFlags);
    PutF32(out + 16, star.m_fFade);
    PutU32(out + 20, star.m_nObject);
}

StarRecord DecodeStarRecord(const u8 in[STAR_RECORD_SIZE]) {
    StarRecord star;
    star.m_fX = GetF32(in + 0);
    star.m_fY = GetF32(in + 4);
    star.m_fZ = GetF32(in + 8);
    star.m_nFlags = GetU32(in + 12);
    star.m_fFade = GetF32(in + 16);
    star.m_nObject = GetU32(in + 20);
    return star;
}

Result ReadStarRecord(CStream* stream, StarRecord* star) {
    return ReadPacked<STAR_RECORD_SIZE>(stream, DecodeStarRecord, star);
}

Result WriteStarRecord(CStream* stream, const StarRecord& star) {
    return WritePacked<STAR_RECORD_SIZE>(stream, EncodeStarRecord, star);
}

Result ReadLevelProgress(CStream* stream, LevelProgress* progress) {
    LevelProgress read;
    // m_aAmbient has a fixed number of entries, so no count is stored for it.
    for (LevelAmbientProgress& ambient : read.m_aAmbient) {
        if (!ReadAmbientProgress(stream, &ambient)) return ERR_FAIL;
    }
    u16 starCount = 0;
    if (!stream->ReadU16(&starCount) || !stream->ReadU16(&read.m_nActiveStar)) return ERR_FAIL;
    // The u16 count is capped at LEVEL_MAX_STARS and bounded by the bytes left before the resize.
    if (starCount > LEVEL_MAX_STARS || !stream->Fits(starCount, STAR_RECORD_SIZE)) return ERR_FAIL;
    // LEVEL_NO_ACTIVE_STAR is the only active-star value allowed at or past the star count; with 2
    // stars, only 0 and 1 pass otherwise.
    if (read.m_nActiveStar != LEVEL_NO_ACTIVE_STAR && read.m_nActiveStar >= starCount) return ERR_FAIL;
    read.m_aStars.resize(starCount);
    for (StarRecord& star : read.m_aStars) {
        if (Failed(ReadStarRecord(stream, &star))) return ERR_FAIL;
    }
    *progress = std::move(read);
    return ERR_OK;
}

Result WriteLevelProgress(CStream* stream, const LevelProgress& progress) {
    // The cap is checked before any output, so the count written below stays within what
    // ReadLevelProgress accepts.
    if (progress.m_aStars.size() > LEVEL_MAX_STARS) return ERR_FAIL;
    for (const LevelAmbientProgress& ambient : progress.m_aAmbient) {
        if (!WriteAmbientProgress(stream, ambient)) return ERR_FAIL;
    }
    if (!stream->WriteU16(static_cast<u16>(progress.m_aStars.size())) || !stream->WriteU16(progress.m_nActiveStar)) {
        return ERR_FAIL;
    }
    for (const StarRecord& star : progress.m_aStars) {
        if (Failed(WriteStarRecord(stream, star))) return ERR_FAIL;
    }
    return ERR_OK;
}

void EncodeHintBlock(const HintBlock& block, u8 out[HINT_BLOCK_SIZE]) {
    // The block takes seven bytes with no padding: enabled at offset 0, elapsed as an f32 at 1 to
    // 4, and the count as a u16 at 5 and 6.
    out[0] = block.m_bEnabled;
    PutF32(out + 1, block.m_fElapsed);
    PutU16(out + 5, block.m_nCount);
}

HintBlock DecodeHintBlock(const u8 in[HINT_BLOCK_SIZE]) {
    HintBlock block;
    block.m_bEnabled = in[0];
    block.m_fElapsed = GetF32(in + 1);
    block.m_nCount = GetU16(in + 5);
    return block;
}

Result ReadHintBlock(CStream* stream, HintBlock* block) {
    return ReadPacked<HINT_BLOCK_SIZE>(stream, DecodeHintBlock, block);
}

Result WriteHintBlock(CStream* stream, const HintBlock& block) {
    return WritePacked<HINT_BLOCK_SIZE>(stream, EncodeHintBlock, block);
}
