/*
 * Reads and writes a level's per-record zub data, a trailer of item sizes and masks, and a saved
 * play state on a CStream, rejecting counts and indices the play could not use. The public readers
 * build into a local value and move it into the caller's output only after every field and check
 * has passed, so a failed read leaves that output as it was. Records are read in one fixed order:
 * header values, the modes, per-object tables, companions, quiz answers, then sound tables, and
 * ReadZubPart then checks each record's targets against the record count before reading the
 * trailer. Writers check the indices, counts and sizes their readers check, mostly before the
 * first byte is written.
 */
#include "KestruneFormats/ZubPart.h"

#include "KestruneFormats/ActionListStream.h"

namespace {

// Smallest forms in the file: an answer has its wrong outcome's six lists
// and no right ones.
constexpr u64 kModeBytes = 2 + 2 * RECORD_ENTRY_SIZE + 1 + 4 + 3 + 3 * 4 + 2 * ACTION_LIST_MIN_BYTES + 2;
// Message u32, record i32, level i32 and sound u16, giving 14 bytes; the six lists are counted
// separately.
constexpr u64 kOutcomeBytes = 4 + 4 + 4 + 2;
// Text u32 and correct byte, both outcomes' fixed 14 bytes, and the six list counts of the wrong
// outcome, which are always present.
constexpr u64 kAnswerBytes = 4 + 1 + 2 * kOutcomeBytes + 6 * ACTION_LIST_MIN_BYTES;
// Smallest record part with no objects; ZubRecordPartMinSize adds the per-object bytes, so
// ReadZubPart can refuse a record count the stream cannot hold before it allocates anything.
constexpr u64 kRecordFixedBytes = 3 * 4 + ACTION_LIST_MIN_BYTES + 3 * 4 + RECORD_ENTRY_SIZE + ACTION_LIST_MIN_BYTES +
                                  ZUB_MODE_ENTRY_COUNT * kModeBytes + 2 + 1 + 1 + 4 + 4 +
                                  ZUB_ANSWER_COUNT * kAnswerBytes + 2 * ZUB_SOUND_KIND_COUNT * 2;
// Per object: no-effect byte, sparkle byte, companion value and count.
constexpr u64 kRecordObjectBytes = 1 + 1 + 2 + 2;
// Width and height, each an f32.
constexpr u64 kItemSizeBytes = 8;
// Negative message entry and negative effect byte, then three record entries per mode (objective,
// start, end).
constexpr u64 kStateRecordFixedBytes = RECORD_ENTRY_SIZE + 1 + ZUB_MODE_ENTRY_COUNT * 3 * RECORD_ENTRY_SIZE;
// Per object: effect-done byte, companion count.
constexpr u64 kStateObjectBytes = 1 + 2;

// An outcome's six lists in file order, each with its entry size.
template <class Outcome, class Visit>
bool ForEachOutcomeList(Outcome& o, Visit visit) {
    // Each list is visited in file order, and && stops at the first false, so a read stops at the
    // first failing list, and a check stops at the first list that does not pass.
    return visit(ZUB_ADDIN_LIST_ENTRY_SIZE, o.m_aAddinTooltips) &&
           visit(ZUB_OBJECT_LIST_ENTRY_SIZE, o.m_aShowObjects) && visit(ZUB_OBJECT_LIST_ENTRY_SIZE, o.m_aHideObjects) &&
           visit(ZUB_OBJECT_LIST_ENTRY_SIZE, o.m_aLockObjects) &&
           visit(ZUB_OBJECT_LIST_ENTRY_SIZE, o.m_aUnlockObjects) &&
           visit(ZUB_OBJECT_LIST_ENTRY_SIZE, o.m_aUnlockParams);
}

// Turns the Result into a bool so list reads can be chained with the stream's bool calls.
bool ReadList(CStream* stream, u32 entrySize, std::vector<u32>* list) {
    return Succeeded(ReadActionList(stream, entrySize, list));
}

bool WriteList(CStream* stream, u32 entrySize, const std::vector<u32>& list) {
    return Succeeded(WriteActionList(stream, entrySize, list));
}

// u16 count, then count u32 values; the count is checked against the bytes left.
bool ReadIndices(CStream* stream, std::vector<u32>* values) {
    u16 count = 0;
    // The Fits check comes before assign, so a count read from a short stream cannot allocate up
    // to 65535 values; for example, a count of 3 needs 12 bytes left.
    if (!stream->ReadU16(&count) || !stream->Fits(count, 4)) return false;
    values->assign(count, 0);
    // A count of 0 skips the bulk read, so data() of an empty vector is never passed.
    return count == 0 || stream->ReadU32s(values->data(), count);
}

bool WriteIndices(CStream* stream, const std::vector<u32>& values) {
    // The count is stored as a u16, so 65536 values would be written as count 0; anything above
    // 0xFFFF is refused instead.
    if (values.size() > 0xFFFF || !stream->WriteU16(static_cast<u16>(values.size()))) return false;
    return values.empty() || stream->WriteU32s(values.data(), static_cast<u32>(values.size()));
}

// The right outcome's lists are in the file only when the answer is correct.
bool ReadOutcome(CStream* stream, bool withLists, ZubOutcomeData* o) {
    // Field order: message, then the lists when present, then record, level and sound.
    if (!stream->ReadU32(&o->m_nMessage)) return false;
    // The lists are read in place into the outcome's own vectors; when withLists is false they are
    // left as they were.
    if (withLists && !ForEachOutcomeList(*o, [&](u32 size, std::vector<u32>& list) {
            return ReadList(stream, size, &list);
        })) {
        return false;
    }
    return stream->ReadI32(&o->m_nRecord) && stream->ReadI32(&o->m_nLevel) && stream->ReadU16(&o->m_nSound);
}

bool WriteOutcome(CStream* stream, bool withLists, const ZubOutcomeData& o) {
    // lists the file has no room for would be lost without a word
    if (!withLists && !ForEachOutcomeList(o, [](u32, const std::vector<u32>& list) { return list.empty(); })) {
        return false;
    }
    if (!stream->WriteU32(o.m_nMessage)) return false;
    if (withLists && !ForEachOutcomeList(o, [&](u32 size, const std::vector<u32>& list) {
            return WriteList(stream, size, list);
        })) {
        return false;
    }
    return stream->WriteI32(o.m_nRecord) && stream->WriteI32(o.m_nLevel) && stream->WriteU16(o.m_nSound);
}

bool ReadAnswer(CStream* stream, ZubAnswerData* a) {
    // m_bCorrect is read before the right outcome because it decides whether that outcome's lists
    // follow; any nonzero value counts as correct, and the wrong outcome always carries its lists.
    return stream->ReadU32(&a->m_nText) && stream->ReadU8(&a->m_bCorrect) &&
           ReadOutcome(stream, a->m_bCorrect != 0, &a->m_right) && ReadOutcome(stream, true, &a->m_wrong);
}

bool WriteAnswer(CStream* stream, const ZubAnswerData& a) {
    // Makes the same decision as ReadAnswer, so an incorrect answer whose right outcome has lists
    // is refused by WriteOutcome.
    return stream->WriteU32(a.m_nText) && stream->WriteU8(a.m_bCorrect) &&
           WriteOutcome(stream, a.m_bCorrect != 0, a.m_right) && WriteOutcome(stream, true, a.m_wrong);
}

// The field order must match WriteMode exactly; m_nNextMode is not checked here but later by
// RecordIndicesValid.
bool ReadMode(CStream* stream, ZubModeData* m) {
    return stream->ReadU8(&m->m_nBurstEffect) && stream->ReadU8(&m->m_nSparkleEffect) &&
           ReadRecordEntry(stream, &m->m_msgStart) && ReadRecordEntry(stream, &m->m_msgEnd) &&
           stream->ReadU8(&m->m_bRandom) && stream->ReadU32(&m->m_nTimerSeconds) &&
           stream->ReadU8(&m->m_bFlashlight) && stream->ReadU8(&m->m_nKept) && stream->ReadU8(&m->m_bAnyEnabled) &&
           stream->ReadI32(&m->m_nNextRecord) && stream->ReadI32(&m->m_nNextLevel) &&
           stream->ReadU32(&m->m_nNextMode) && ReadList(stream, ZUB_TOOLTIP_LIST_ENTRY_SIZE, &m->m_aLockTooltips) &&
           ReadList(stream, ZUB_TOOLTIP_LIST_ENTRY_SIZE, &m->m_aUnlockTooltips) &&
           ReadIndices(stream, &m->m_aListObjects);
}

bool WriteMode(CStream* stream, const ZubModeData& m) {
    return stream->WriteU8(m.m_nBurstEffect) && stream->WriteU8(m.m_nSparkleEffect) &&
           WriteRecordEntry(stream, m.m_msgStart) && WriteRecordEntry(stream, m.m_msgEnd) &&
           stream->WriteU8(m.m_bRandom) && stream->WriteU32(m.m_nTimerSeconds) && stream->WriteU8(m.m_bFlashlight) &&
           stream->WriteU8(m.m_nKept) && stream->WriteU8(m.m_bAnyEnabled) && stream->WriteI32(m.m_nNextRecord) &&
           stream->WriteI32(m.m_nNextLevel) && stream->WriteU32(m.m_nNextMode) &&
           WriteList(stream, ZUB_TOOLTIP_LIST_ENTRY_SIZE, m.m_aLockTooltips) &&
           WriteList(stream, ZUB_TOOLTIP_LIST_ENTRY_SIZE, m.m_aUnlockTooltips) &&
           WriteIndices(stream, m.m_aListObjects);
}

bool ReadCompanions(CStream* stream, ZubCompanionsData* c) {
    return stream->ReadU16(&c->m_nValue) && ReadIndices(stream, &c->m_aEntries);
}

bool WriteCompanions(CStream* stream, const ZubCompanionsData& c) {
    return stream->WriteU16(c.m_nValue) && WriteIndices(stream, c.m_aEntries);
}

// Object tables of one value per object.
bool ReadObjectBytes(CStream* stream, u32 objectCount, std::vector<u8>* values) {
    // The table always ends up exactly objectCount long, because the count comes from the caller
    // and not from the stream; a count of 0 reads nothing.
    values->assign(objectCount, 0);
    return objectCount == 0 || stream->ReadBytes(values->data(), objectCount);
}

bool WriteObjectBytes(CStream* stream, u32 objectCount, const std::vector<u8>& values) {
    // The reader takes its length from objectCount, so a vector of any other length would not read
    // back and is refused.
    if (values.size() != objectCount) return false;
    return objectCount == 0 || stream->WriteBytes(values.data(), objectCount);
}

// What the play indexes with: the modes it starts and the objects its lists
// and companions name. The writer refuses the same, so what it writes reads back.
bool RecordIndicesValid(const ZubRecordPart& r, u32 objectCount) {
    // The first mode must pass ZubModeValid; the negative mode may also be ZUB_MODE_RECORD_START.
    if (!ZubModeValid(r.m_nFirstMode) || !ZubNegativeModeValid(r.m_nNegativeMode)) return false;
    for (const ZubModeData& mode : r.m_aModes) {
        if (!ZubModeValid(mode.m_nNextMode)) return false;
        // Each list object must index one of this level's objects.
        for (u32 object : mode.m_aListObjects) {
            if (object >= objectCount) return false;
        }
    }
    for (const ZubCompanionsData& companions : r.m_aCompanions) {
        for (u32 entry : companions.m_aEntries) {
            // Only the low 16 bits of a companion entry are checked as an object index; for
            // example, 0x00020005 passes with 6 objects.
            if ((entry & 0xFFFF) >= objectCount) return false;
        }
    }
    return true;
}

// The records the negative click, the modes and the quiz answers go on to.
bool RecordTargetsValid(const ZubRecordPart& r, u32 recordCount) {
    if (!RecordTargetValid(r.m_nNegativeRecord, recordCount)) return false;
    for (const ZubModeData& mode : r.m_aModes) {
        if (!RecordTargetValid(mode.m_nNextRecord, recordCount)) return false;
    }
    // Both outcomes' records are checked, even for an answer not marked correct.
    for (const ZubAnswerData& answer : r.m_aAnswers) {
        if (!RecordTargetValid(answer.m_right.m_nRecord, recordCount) ||
            !RecordTargetValid(answer.m_wrong.m_nRecord, recordCount)) {
            return false;
        }
    }
    return true;
}

bool ReadModeState(CStream* stream, ZubModeState* m) {
    return ReadRecordEntry(stream, &m->m_objective) && ReadRecordEntry(stream, &m->m_msgStart) &&
           ReadRecordEntry(stream, &m->m_msgEnd);
}

bool WriteModeState(CStream* stream, const ZubModeState& m) {
    return WriteRecordEntry(stream, m.m_objective) && WriteRecordEntry(stream, m.m_msgStart) &&
           WriteRecordEntry(stream, m.m_msgEnd);
}

bool ReadRecordState(CStream* stream, u32 objectCount, ZubRecordState* r) {
    // Field order: negative message, negative effect, each mode's three entries, then per-object
    // effect-done bytes and companion counts.
    if (!ReadRecordEntry(stream, &r->m_msgNegative) || !stream->ReadU8(&r->m_nNegativeEffect)) return false;
    for (ZubModeState& mode : r->m_aModes) {
        if (!ReadModeState(stream, &mode)) return false;
    }
    if (!ReadObjectBytes(stream, objectCount, &r->m_aEffectDone)) return false;
    // Sized from objectCount before the bulk read, so the vector matches the object count whatever
    // the stream holds.
    r->m_aCompanionCounts.assign(objectCount, 0);
    return objectCount == 0 || stream->ReadU16s(r->m_aCompanionCounts.data(), objectCount);
}

bool WriteRecordState(CStream* stream, u32 objectCount, const ZubRecordState& r) {
    // Only the companion counts' length is checked up front; a wrong effect-done length is found
    // in WriteObjectBytes, after the earlier fields have already been written.
    if (r.m_aCompanionCounts.size() != objectCount) return false;
    if (!WriteRecordEntry(stream, r.m_msgNegative) || !stream->WriteU8(r.m_nNegativeEffect)) return false;
    for (const ZubModeState& mode : r.m_aModes) {
        if (!WriteModeState(stream, mode)) return false;
    }
    if (!WriteObjectBytes(stream, objectCount, r.m_aEffectDone)) return false;
    return objectCount == 0 || stream->WriteU16s(r.m_aCompanionCounts.data(), objectCount);
}

}  // namespace

bool ZubModeValid(u32 mode) {
    // Accepts every value up to ZUB_MODE_BONUS, plus the navigation and quiz values alone above
    // it.
    return mode <= ZUB_MODE_BONUS || mode == ZUB_MODE_NAVIGATION || mode == ZUB_MODE_QUIZ;
}

bool ZubNegativeModeValid(u32 mode) { return ZubModeValid(mode) || mode == ZUB_MODE_RECORD_START; }

// Computed in u64; for example, 10 objects add 60 bytes to kRecordFixedBytes.
u64 ZubRecordPartMinSize(u32 objectCount) { return kRecordFixedBytes + kRecordObjectBytes * objectCount; }

Result ReadZubRecordPart(CStream* stream, u32 objectCount, ZubRecordPart* record) {
    // The cap is checked before anything is sized by objectCount.
    if (objectCount > ZUB_MAX_OBJECTS) return ERR_FAIL;
    // Filled locally, so *record changes only when the whole record and its index checks pass.
    ZubRecordPart r;
    bool ok = stream->ReadU32(&r.m_nToolbarMaxShown) && stream->ReadU32(&r.m_nRandomGroups) &&
              stream->ReadU32(&r.m_nFirstMode) &&
              ReadList(stream, ZUB_OBJECT_LIST_ENTRY_SIZE, &r.m_aNegativeObjects) &&
              stream->ReadI32(&r.m_nNegativeRecord) && stream->ReadI32(&r.m_nNegativeLevel) &&
              stream->ReadU32(&r.m_nNegativeMode) && ReadRecordEntry(stream, &r.m_msgNegative) &&
              ReadList(stream, ZUB_OBJECT_LIST_ENTRY_SIZE, &r.m_aInterfaceObjects);
    // Once ok is false, the remaining modes are not read.
    for (ZubModeData& mode : r.m_aModes) ok = ok && ReadMode(stream, &mode);
    // Every object needs at least 6 more bytes, so 100 objects need 600 bytes left before the
    // per-object tables are allocated.
    if (!ok || !stream->Fits(objectCount, kRecordObjectBytes)) return ERR_FAIL;
    if (!ReadObjectBytes(stream, objectCount, &r.m_aNoEffect) || !ReadObjectBytes(stream, objectCount, &r.m_aSparkle)) {
        return ERR_FAIL;
    }
    // One companions entry per object, each read in object order.
    r.m_aCompanions.resize(objectCount);
    for (ZubCompanionsData& companions : r.m_aCompanions) {
        if (!ReadCompanions(stream, &companions)) return ERR_FAIL;
    }
    ok = stream->ReadU16(&r.m_nAnySound) && stream->ReadU8(&r.m_nAnySparkleEffect) &&
         stream->ReadU8(&r.m_nAnyBurstEffect) && stream->ReadU32(&r.m_nQuizQuestion) &&
         stream->ReadU32(&r.m_nQuizLayout);
    for (ZubAnswerData& answer : r.m_aAnswers) ok = ok && ReadAnswer(stream, &answer);
    ok = ok && stream->ReadU16s(r.m_aFoundSounds, ZUB_SOUND_KIND_COUNT) &&
         stream->ReadU16s(r.m_aListSounds, ZUB_SOUND_KIND_COUNT);
    // Indices are checked only after everything is read, since the modes and companions they check
    // come from different places in the record.
    if (!ok || !RecordIndicesValid(r, objectCount)) return ERR_FAIL;
    *record = std::move(r);
    return ERR_OK;
}

Result WriteZubRecordPart(CStream* stream, u32 objectCount, const ZubRecordPart& r) {
    // Only the companions' length is checked here; m_aNoEffect and m_aSparkle lengths are checked
    // in WriteObjectBytes partway through the write.
    if (objectCount > ZUB_MAX_OBJECTS || r.m_aCompanions.size() != objectCount) return ERR_FAIL;
    // Index validation comes before any byte, so an invalid record writes nothing.
    if (!RecordIndicesValid(r, objectCount)) return ERR_FAIL;
    bool ok = stream->WriteU32(r.m_nToolbarMaxShown) && stream->WriteU32(r.m_nRandomGroups) &&
              stream->WriteU32(r.m_nFirstMode) && WriteList(stream, ZUB_OBJECT_LIST_ENTRY_SIZE, r.m_aNegativeObjects) &&
              stream->WriteI32(r.m_nNegativeRecord) && stream->WriteI32(r.m_nNegativeLevel) &&
              stream->WriteU32(r.m_nNegativeMode) && WriteRecordEntry(stream, r.m_msgNegative) &&
              WriteList(stream, ZUB_OBJECT_LIST_ENTRY_SIZE, r.m_aInterfaceObjects);
    for (const ZubModeData& mode : r.m_aModes) ok = ok && WriteMode(stream, mode);
    ok = ok && WriteObjectBytes(stream, objectCount, r.m_aNoEffect) &&
         WriteObjectBytes(stream, objectCount, r.m_aSparkle);
    for (const ZubCompanionsData& companions : r.m_aCompanions) ok = ok && WriteCompanions(stream, companions);
    ok = ok && stream->WriteU16(r.m_nAnySound) && stream->WriteU8(r.m_nAnySparkleEffect) &&
         stream->WriteU8(r.m_nAnyBurstEffect) && stream->WriteU32(r.m_nQuizQuestion) &&
         stream->WriteU32(r.m_nQuizLayout);
    for (const ZubAnswerData& answer : r.m_aAnswers) ok = ok && WriteAnswer(stream, answer);
    ok = ok && stream->WriteU16s(r.m_aFoundSounds, ZUB_SOUND_KIND_COUNT) &&
         stream->WriteU16s(r.m_aListSounds, ZUB_SOUND_KIND_COUNT);
    return ok ? ERR_OK : ERR_FAIL;
}

Result ReadZubTrailer(CStream* stream, u32 objectCount, ZubTrailer* trailer) {
    // Each object has 8 bytes of item size, so objectCount times 8 must fit before the resize.
    if (objectCount > ZUB_MAX_OBJECTS || !stream->Fits(objectCount, kItemSizeBytes)) return ERR_FAIL;
    ZubTrailer read;
    read.m_aItemSizes.resize(objectCount);
    for (ZubItemSize& size : read.m_aItemSizes) {
        if (!stream->ReadF32(&size.m_fWidth) || !stream->ReadF32(&size.m_fHeight)) return ERR_FAIL;
    }
    u8 maskCount = 0;
    // The mask count is a single byte, so at most 255; Fits(maskCount, 4) covers each mask's
    // word-count field before resizing.
    if (!stream->ReadU8(&read.m_bToolbarSwitch) || !stream->ReadU8(&read.m_bSwingDone) ||
        !stream->ReadU8(&maskCount) || !stream->Fits(maskCount, 4)) {
        return ERR_FAIL;
    }
    read.m_aMasks.resize(maskCount);
    for (ZubMaskData& mask : read.m_aMasks) {
        u32 words = 0;
        // Each mask's word count is capped and checked against the bytes left before the mask is
        // allocated.
        if (!stream->ReadU32(&words) || words > ZUB_MAX_MASK_WORDS || !stream->Fits(words, 4)) return ERR_FAIL;
        mask.m_aWords.resize(words);
        if (words && !stream->ReadU32s(mask.m_aWords.data(), words)) return ERR_FAIL;
    }
    *trailer = std::move(read);
    return ERR_OK;
}

Result WriteZubTrailer(CStream* stream, u32 objectCount, const ZubTrailer& trailer) {
    // The mask count is checked against ZUB_MAX_MASKS before it is written as a u8.
    if (objectCount > ZUB_MAX_OBJECTS || trailer.m_aItemSizes.size() != objectCount ||
        trailer.m_aMasks.size() > ZUB_MAX_MASKS) {
        return ERR_FAIL;
    }
    for (const ZubItemSize& size : trailer.m_aItemSizes) {
        if (!stream->WriteF32(size.m_fWidth) || !stream->WriteF32(size.m_fHeight)) return ERR_FAIL;
    }
    if (!stream->WriteU8(trailer.m_bToolbarSwitch) || !stream->WriteU8(trailer.m_bSwingDone) ||
        !stream->WriteU8(static_cast<u8>(trailer.m_aMasks.size()))) {
        return ERR_FAIL;
    }
    for (const ZubMaskData& mask : trailer.m_aMasks) {
        // A mask with too many words is found here, after earlier masks have already been written.
        if (mask.m_aWords.size() > ZUB_MAX_MASK_WORDS) return ERR_FAIL;
        const u32 words = static_cast<u32>(mask.m_aWords.size());
        if (!stream->WriteU32(words) || (words && !stream->WriteU32s(mask.m_aWords.data(), words))) return ERR_FAIL;
    }
    return ERR_OK;
}

Result ReadZubPart(CStream* stream, u32 recordCount, u32 objectCount, ZubPart* part) {
    // Every record takes at least ZubRecordPartMinSize(objectCount) bytes; for example, 3 records
    // with no objects need 3 times kRecordFixedBytes left before the records are allocated.
    if (objectCount > ZUB_MAX_OBJECTS || !stream->Fits(recordCount, ZubRecordPartMinSize(objectCount))) {
        return ERR_FAIL;
    }
    ZubPart read;
    read.m_aRecords.resize(recordCount);
    for (ZubRecordPart& record : read.m_aRecords) {
        // A record's targets are checked right after it is read, against the full record count.
        if (Failed(ReadZubRecordPart(stream, objectCount, &record)) || !RecordTargetsValid(record, recordCount)) {
            return ERR_FAIL;
        }
    }
    if (Failed(ReadZubTrailer(stream, objectCount, &read.m_trailer))) return ERR_FAIL;
    *part = std::move(read);
    return ERR_OK;
}

Result WriteZubPart(CStream* stream, u32 recordCount, u32 objectCount, const ZubPart& part) {
    // Only the record count is checked here; the object cap is checked in WriteZubRecordPart.
    if (part.m_aRecords.size() != recordCount) return ERR_FAIL;
    for (const ZubRecordPart& record : part.m_aRecords) {
        // Records are validated one at a time, so a bad later record fails after earlier records
        // were written.
        if (!RecordTargetsValid(record, recordCount) || Failed(WriteZubRecordPart(stream, objectCount, record))) {
            return ERR_FAIL;
        }
    }
    return WriteZubTrailer(stream, objectCount, part.m_trailer);
}

// Checks a screen part against the trailer: each record table has one entry per object, chained
// entries index objects, and mask indices fit the trailer's masks.
Result CheckZubScreenPart(const ScreenPart& screen, const ZubTrailer& trailer) {
    const u32 objectCount = static_cast<u32>(screen.m_aObjects.size());
    // list building, clicks and taking read every record's entries
    if (screen.m_aRecordTables.size() != screen.m_header.m_nRecordCount) return ERR_FAIL;
    for (const auto& table : screen.m_aRecordTables) {
        // A null table or one of the wrong length fails.
        if (!table || table->size() != objectCount) return ERR_FAIL;
        for (const ScreenObjectEntry& entry : *table) {
            for (u32 chained : entry.m_aList) {
                // Only the low 16 bits of a chained value are checked as an object index.
                if ((chained & 0xFFFF) >= objectCount) return ERR_FAIL;
            }
        }
    }
    // With no masks in the trailer, the objects' mask indices are not checked.
    if (trailer.m_aMasks.empty()) return ERR_OK;
    for (const ScreenLayeredObject& object : screen.m_aObjects) {
        if (object.m_nMaskIndex >= trailer.m_aMasks.size()) return ERR_FAIL;
    }
    return ERR_OK;
}

Result ReadZubState(CStream* stream, u32 recordCount, u32 objectCount, ZubState* state) {
    if (objectCount > ZUB_MAX_OBJECTS) return ERR_FAIL;
    ZubState read;
    // Read as u32 and stored as i32, so the bytes 0xFFFFFFFF become -1.
    u32 pending = 0;
    u32 storedRecords = 0;
    if (!stream->ReadU32(&pending) || !stream->ReadU8(&read.m_bBusy) || !stream->ReadU8(&read.m_bNegativeWasVisible) ||
        !stream->ReadU32(&storedRecords)) {
        return ERR_FAIL;
    }
    read.m_nPendingNegative = static_cast<i32>(pending);
    // another level's count would run past this level's records
    if (storedRecords != recordCount) return ERR_FAIL;
    // Any value other than -1 must index an object.
    if (read.m_nPendingNegative != -1 && pending >= objectCount) return ERR_FAIL;
    // Each stored record needs its fixed bytes plus 3 per object, and all of them must fit before
    // the resize.
    if (!stream->Fits(storedRecords, kStateRecordFixedBytes + kStateObjectBytes * objectCount)) return ERR_FAIL;
    read.m_aRecords.resize(storedRecords);
    for (ZubRecordState& record : read.m_aRecords) {
        if (!ReadRecordState(stream, objectCount, &record)) return ERR_FAIL;
    }
    *state = std::move(read);
    return ERR_OK;
}

Result WriteZubState(CStream* stream, u32 recordCount, u32 objectCount, const ZubState& state) {
    if (objectCount > ZUB_MAX_OBJECTS || state.m_aRecords.size() != recordCount) return ERR_FAIL;
    // Mirrors the read check, so a pending value the reader would refuse is never written.
    if (state.m_nPendingNegative != -1 && static_cast<u32>(state.m_nPendingNegative) >= objectCount) return ERR_FAIL;
    // The count written is recordCount, which already equals the number of records, so
    // ReadZubState's count check passes.
    if (!stream->WriteU32(static_cast<u32>(state.m_nPendingNegative)) || !stream->WriteU8(state.m_bBusy) ||
        !stream->WriteU8(state.m_bNegativeWasVisible) || !stream->WriteU32(recordCount)) {
        return ERR_FAIL;
    }
    for (const ZubRecordState& record : state.m_aRecords) {
        if (!WriteRecordState(stream, objectCount, record)) return ERR_FAIL;
    }
    return ERR_OK;
}
