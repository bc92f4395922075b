/*
 * Reads and writes a screen part, plus a separate per-object state block and a progress snapshot.
 * The part is a header with visibility, background size and record and object counts, then that
 * many layered objects, optional per-record entry tables, and a draw order of object indices. The
 * header's counts decide how much the body reads, and WriteScreenPart requires its vectors to
 * match them. The file does not record whether record tables are present, so the caller must pass
 * the same recordTables on reading and writing.
 */
#include "KestruneFormats/ScreenRelease.h"

#include <cmath>

namespace {

// The smallest an object's entry can be in the file: state byte and count.
constexpr u64 kMinEntryBytes = 3;

// The view divides by the background size and no screen kind takes 0 as "none".
bool ValidBackgroundSize(f32 size) { return std::isfinite(size) && size > 0.0f; }

Result ReadEntryTable(CStream* stream, u32 objectCount, ScreenEntryTable* table) {
    // Each entry takes at least kMinEntryBytes, so objectCount entries must fit before the table
    // is sized: 1000 objects need 3000 bytes.
    if (!stream->Fits(objectCount, kMinEntryBytes)) return ERR_FAIL;
    table->resize(objectCount);
    for (ScreenObjectEntry& entry : *table) {
        u16 count = 0;
        if (!stream->ReadU8(&entry.m_nState) || !stream->ReadU16(&count)) return ERR_FAIL;
        // A zero count stores no list, so m_aList stays as the new table made it.
        if (count == 0) continue;
        // List values are u32, 4 bytes each.
        if (!stream->Fits(count, 4)) return ERR_FAIL;
        entry.m_aList.resize(count);
        if (!stream->ReadU32s(entry.m_aList.data(), count)) return ERR_FAIL;
    }
    return ERR_OK;
}

Result WriteEntryTable(CStream* stream, u32 objectCount, const ScreenEntryTable& table) {
    if (table.size() != objectCount) return ERR_FAIL;
    for (const ScreenObjectEntry& entry : table) {
        // The count is a u16 in the file, so a list longer than 65535 cannot be stored.
        if (entry.m_aList.size() > 0xFFFF) return ERR_FAIL;
        const u16 count = static_cast<u16>(entry.m_aList.size());
        if (!stream->WriteU8(entry.m_nState) || !stream->WriteU16(count)) return ERR_FAIL;
        if (count && !stream->WriteU32s(entry.m_aList.data(), count)) return ERR_FAIL;
    }
    return ERR_OK;
}

}  // namespace

Result ReadScreenPartHeader(CStream* stream, ScreenPartHeader* header) {
    ScreenPartHeader read;
    if (!stream->ReadU8(&read.m_bVisible) || !stream->ReadF32(&read.m_fBackgroundWidth) ||
        !stream->ReadF32(&read.m_fBackgroundHeight) || !stream->ReadU32(&read.m_nRecordCount) ||
        !stream->ReadU32(&read.m_nObjectCount)) {
        return ERR_FAIL;
    }
    // A zero, negative, NaN or infinite width or height is refused.
    if (!ValidBackgroundSize(read.m_fBackgroundWidth) || !ValidBackgroundSize(read.m_fBackgroundHeight)) return ERR_FAIL;
    if (read.m_nRecordCount > SCREEN_MAX_RECORDS || read.m_nObjectCount > SCREEN_MAX_OBJECTS) return ERR_FAIL;
    *header = read;
    return ERR_OK;
}

Result ReadScreenPartBody(CStream* stream, bool recordTables, ScreenPart* part) {
    const u32 objectCount = part->m_header.m_nObjectCount;
    const u32 recordCount = part->m_header.m_nRecordCount;
    // The limits are checked again because the header comes from part, which the caller may have
    // filled without ReadScreenPartHeader.
    if (objectCount > SCREEN_MAX_OBJECTS || recordCount > SCREEN_MAX_RECORDS) return ERR_FAIL;

    // These are cleared so that data from an earlier read is not kept. A failure further on leaves
    // the part partly filled.
    part->m_aObjects.clear();
    part->m_aRecordTables.clear();
    part->m_aOrder.clear();
    // Enough bytes for every fixed-size object record must remain before the vector is sized.
    if (!stream->Fits(objectCount, SCREEN_OBJECT_RECORD_SIZE)) return ERR_FAIL;
    part->m_aObjects.resize(objectCount);
    for (ScreenLayeredObject& object : part->m_aObjects) {
        if (Failed(ReadScreenObject(stream, &object))) return ERR_FAIL;
    }

    if (recordTables) {
        part->m_aRecordTables.resize(recordCount);
        for (auto& table : part->m_aRecordTables) {
            u32 presence = 0;
            // A u32 presence word comes before each record's table. Zero means there is no table,
            // and that pointer stays null from the resize.
            if (!stream->ReadU32(&presence)) return ERR_FAIL;
            if (presence == 0) continue;
            table = std::make_unique<ScreenEntryTable>();
            // Each table holds one entry per object of this part.
            if (Failed(ReadEntryTable(stream, objectCount, table.get()))) return ERR_FAIL;
        }
    }

    std::vector<u16> order(objectCount);
    // The order is one u16 per object, and the read is skipped when there are no objects.
    if (objectCount && !stream->ReadU16s(order.data(), objectCount)) return ERR_FAIL;
    for (u16 value : order) {
        // Each order value must index an object, so with 3 objects the value 3 is refused.
        if (value >= objectCount) return ERR_FAIL;
    }
    part->m_aOrder = std::move(order);
    return ERR_OK;
}

Result ReadScreenPart(CStream* stream, bool recordTables, ScreenPart* part) {
    // ReadScreenPartHeader assigns only on success, so a bad header leaves m_header as it was.
    if (Failed(ReadScreenPartHeader(stream, &part->m_header))) return ERR_FAIL;
    return ReadScreenPartBody(stream, recordTables, part);
}

Result WriteScreenPart(CStream* stream, const ScreenPart& part, bool recordTables) {
    const ScreenPartHeader& header = part.m_header;
    const u32 objectCount = header.m_nObjectCount;
    // Sizes are checked before anything is written, so a mismatched part writes nothing.
    if (part.m_aObjects.size() != objectCount || part.m_aOrder.size() != objectCount) return ERR_FAIL;
    if (recordTables && part.m_aRecordTables.size() != header.m_nRecordCount) return ERR_FAIL;
    if (!stream->WriteU8(header.m_bVisible) || !stream->WriteF32(header.m_fBackgroundWidth) ||
        !stream->WriteF32(header.m_fBackgroundHeight) || !stream->WriteU32(header.m_nRecordCount) ||
        !stream->WriteU32(objectCount)) {
        return ERR_FAIL;
    }
    for (const ScreenLayeredObject& object : part.m_aObjects) {
        if (Failed(WriteScreenObject(stream, object))) return ERR_FAIL;
    }
    if (recordTables) {
        for (const auto& table : part.m_aRecordTables) {
            // Presence is written as 1 or 0, and the reader takes any nonzero word as present.
            if (!stream->WriteU32(table ? 1 : 0)) return ERR_FAIL;
            if (table && Failed(WriteEntryTable(stream, objectCount, *table))) return ERR_FAIL;
        }
    }
    if (objectCount && !stream->WriteU16s(part.m_aOrder.data(), objectCount)) return ERR_FAIL;
    return ERR_OK;
}

Result ReadScreenObject(CStream* stream, ScreenLayeredObject* object) {
    ScreenLayeredObject o;
    // This field order is the stored layout and must match WriteScreenObject field for field.
    const bool ok = stream->ReadU8(&o.m_nHeader) && stream->ReadU32(&o.m_nKind) && stream->ReadU32(&o.m_nFlags) &&
                    stream->ReadU32(&o.m_nItemKey) && stream->ReadF32s(o.m_vPosition, 3) &&
                    stream->ReadF32s(o.m_vReference, 3) && stream->ReadU8(&o.m_nOccluder) &&
                    stream->ReadF32(&o.m_fHintSize) && stream->ReadU16(&o.m_nLinkedTooltip) &&
                    stream->ReadF32(&o.m_fParallaxX) && stream->ReadF32(&o.m_fParallaxY) &&
                    stream->ReadU8(&o.m_nOccluder2) && stream->ReadU8(&o.m_nKept) && stream->ReadU8(&o.m_nMaskIndex) &&
                    stream->ReadF32s(o.m_aRect, 4);
    if (!ok) return ERR_FAIL;
    *object = o;
    return ERR_OK;
}

Result WriteScreenObject(CStream* stream, const ScreenLayeredObject& o) {
    const bool ok = stream->WriteU8(o.m_nHeader) && stream->WriteU32(o.m_nKind) && stream->WriteU32(o.m_nFlags) &&
                    stream->WriteU32(o.m_nItemKey) && stream->WriteF32s(o.m_vPosition, 3) &&
                    stream->WriteF32s(o.m_vReference, 3) && stream->WriteU8(o.m_nOccluder) &&
                    stream->WriteF32(o.m_fHintSize) && stream->WriteU16(o.m_nLinkedTooltip) &&
                    stream->WriteF32(o.m_fParallaxX) && stream->WriteF32(o.m_fParallaxY) &&
                    stream->WriteU8(o.m_nOccluder2) && stream->WriteU8(o.m_nKept) &&
                    stream->WriteU8(o.m_nMaskIndex) && stream->WriteF32s(o.m_aRect, 4);
    return ok ? ERR_OK : ERR_FAIL;
}

Result WriteScreenState(CStream* stream, const ScreenLayeredObject* objects, u32 objectCount) {
    // Only the flags and fade of each object are stored: 8 bytes per object after the count.
    if (!stream->WriteU32(objectCount)) return ERR_FAIL;
    for (u32 i = 0; i < objectCount; ++i) {
        if (!stream->WriteU32(objects[i].m_nFlags) || !stream->WriteF32(objects[i].m_fFade)) return ERR_FAIL;
    }
    return ERR_OK;
}

Result ReadScreenState(CStream* stream, ScreenLayeredObject* objects, u32 objectCount) {
    u32 count = 0;
    // The count must equal the caller's objectCount, and objects must have at least that many
    // elements.
    if (!stream->ReadU32(&count) || count != objectCount) return ERR_FAIL;
    // read whole before storing, so a cut profile leaves the objects as they were
    struct Stored {
        u32 flags;
        f32 fade;
    };
    // Enough bytes for every pair must remain before any of them is read.
    if (!stream->Fits(count, 8)) return ERR_FAIL;
    std::vector<Stored> stored(count);
    for (Stored& s : stored) {
        if (!stream->ReadU32(&s.flags) || !stream->ReadF32(&s.fade)) return ERR_FAIL;
    }
    // Values are stored into objects only after every pair has been read.
    for (u32 i = 0; i < count; ++i) {
        objects[i].m_nFlags = stored[i].flags;
        objects[i].m_fFade = stored[i].fade;
    }
    return ERR_OK;
}

Result WriteScreenProgress(CStream* stream, const std::vector<u32>& snapshot) {
    const u32 count = static_cast<u32>(snapshot.size());
    if (!stream->WriteU32(count)) return ERR_FAIL;
    // A zero count writes no values.
    return count == 0 || stream->WriteU32s(snapshot.data(), count) ? ERR_OK : ERR_FAIL;
}

Result ReadScreenProgress(CStream* stream, u32 subsetCount, std::vector<u32>* snapshot) {
    snapshot->clear();
    u32 count = 0;
    if (!stream->ReadU32(&count)) return ERR_FAIL;
    // A stored count of zero is accepted whatever subsetCount is, and the snapshot stays empty.
    // Any other count must equal subsetCount.
    if (count == 0) return ERR_OK;
    if (count != subsetCount || !stream->Fits(count, 4)) return ERR_FAIL;
    std::vector<u32> values(count);
    if (!stream->ReadU32s(values.data(), count)) return ERR_FAIL;
    *snapshot = std::move(values);
    return ERR_OK;
}
