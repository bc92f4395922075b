/*
 * Reads and writes the fixed-layout parts of an overlay: menu scene layers and fixed records,
 * labels, and a timer's layout and state. A counted part starts with a u32 count, which
 * ReadRecordCount checks against a cap and against the bytes still left before any vector is
 * sized. Every record's object index must be below the objectCount the caller passes. Readers
 * build a local value and assign it only when everything has passed, so a failed read leaves the
 * output as it was.
 */
#include "KestruneFormats/OverlayParts.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr u32 kTimerStateLast = 3;  // fading out

// u32 count, capped and checked against what the stream still holds before
// anything is allocated.
bool ReadRecordCount(CStream* stream, u32 cap, u32 recordSize, u32* count) {
    // The cap and Fits both run before allocation, so a damaged count cannot size a vector. For
    // example, a count of 1000 needs room for 1000 times recordSize bytes.
    return stream->ReadU32(count) && *count <= cap && stream->Fits(*count, recordSize);
}

bool ReadMenuLayer(CStream* stream, MenuLayerRecord* r) {
    // A layer is a u32 object, two group bytes, two padding bytes, then the zoom and two parallax
    // floats. The padding is kept in m_aPadding and written back unchanged.
    return stream->ReadU32(&r->m_nObject) && stream->ReadU8(&r->m_bGroupA) && stream->ReadU8(&r->m_bGroupB) &&
           stream->ReadBytes(r->m_aPadding, 2) && stream->ReadF32(&r->m_fZoomFactor) &&
           stream->ReadF32(&r->m_fParallaxX) && stream->ReadF32(&r->m_fParallaxY);
}

bool WriteMenuLayer(CStream* stream, const MenuLayerRecord& r) {
    return stream->WriteU32(r.m_nObject) && stream->WriteU8(r.m_bGroupA) && stream->WriteU8(r.m_bGroupB) &&
           stream->WriteBytes(r.m_aPadding, 2) && stream->WriteF32(r.m_fZoomFactor) &&
           stream->WriteF32(r.m_fParallaxX) && stream->WriteF32(r.m_fParallaxY);
}

bool ReadLabel(CStream* stream, LabelRecord* r) {
    return stream->ReadU32(&r->m_nObject) && stream->ReadU8(&r->m_bBand) && stream->ReadU16(&r->m_nMargin) &&
           stream->ReadF32(&r->m_fX) && stream->ReadF32(&r->m_fY) && stream->ReadF32(&r->m_fZ) &&
           stream->ReadU32(&r->m_nKind);
}

bool WriteLabel(CStream* stream, const LabelRecord& r) {
    return stream->WriteU32(r.m_nObject) && stream->WriteU8(r.m_bBand) && stream->WriteU16(r.m_nMargin) &&
           stream->WriteF32(r.m_fX) && stream->WriteF32(r.m_fY) && stream->WriteF32(r.m_fZ) &&
           stream->WriteU32(r.m_nKind);
}

}  // namespace

Result ReadMenuScenePart(CStream* stream, u32 objectCount, MenuScenePart* part) {
    MenuScenePart read;
    u32 count = 0;
    if (!ReadRecordCount(stream, MENU_MAX_RECORDS, MENU_LAYER_RECORD_SIZE, &count)) return ERR_FAIL;
    read.m_aLayers.resize(count);
    for (MenuLayerRecord& layer : read.m_aLayers) {
        // An object index equal to objectCount is already out of range.
        if (!ReadMenuLayer(stream, &layer) || layer.m_nObject >= objectCount) return ERR_FAIL;
    }
    if (!ReadRecordCount(stream, MENU_MAX_RECORDS, MENU_FIXED_RECORD_SIZE, &count)) return ERR_FAIL;
    read.m_aFixed.resize(count);
    for (MenuFixedRecord& fixed : read.m_aFixed) {
        // The payload is sizeof(m_aData) raw bytes, passed through uninterpreted.
        if (!stream->ReadU32(&fixed.m_nObject) || !stream->ReadBytes(fixed.m_aData, sizeof(fixed.m_aData))) {
            return ERR_FAIL;
        }
        if (fixed.m_nObject >= objectCount) return ERR_FAIL;
    }
    *part = std::move(read);
    return ERR_OK;
}

Result WriteMenuScenePart(CStream* stream, const MenuScenePart& part) {
    // Both caps are checked before the first byte, so a refused part writes nothing.
    if (part.m_aLayers.size() > MENU_MAX_RECORDS || part.m_aFixed.size() > MENU_MAX_RECORDS) return ERR_FAIL;
    if (!stream->WriteU32(static_cast<u32>(part.m_aLayers.size()))) return ERR_FAIL;
    for (const MenuLayerRecord& layer : part.m_aLayers) {
        if (!WriteMenuLayer(stream, layer)) return ERR_FAIL;
    }
    if (!stream->WriteU32(static_cast<u32>(part.m_aFixed.size()))) return ERR_FAIL;
    for (const MenuFixedRecord& fixed : part.m_aFixed) {
        if (!stream->WriteU32(fixed.m_nObject) || !stream->WriteBytes(fixed.m_aData, sizeof(fixed.m_aData))) {
            return ERR_FAIL;
        }
    }
    return ERR_OK;
}

Result ReadLabelsPart(CStream* stream, u32 objectCount, std::vector<LabelRecord>* labels) {
    u32 count = 0;
    if (!ReadRecordCount(stream, LABELS_MAX_RECORDS, LABEL_RECORD_SIZE, &count)) return ERR_FAIL;
    std::vector<LabelRecord> read(count);
    for (LabelRecord& label : read) {
        if (!ReadLabel(stream, &label)) return ERR_FAIL;
        // Both the object and the kind are checked here. The writer checks only the kind, since it
        // has no objectCount.
        if (label.m_nObject >= objectCount || label.m_nKind >= LABEL_KIND_COUNT) return ERR_FAIL;
    }
    *labels = std::move(read);
    return ERR_OK;
}

Result WriteLabelsPart(CStream* stream, const std::vector<LabelRecord>& labels) {
    if (labels.size() > LABELS_MAX_RECORDS) return ERR_FAIL;
    for (const LabelRecord& label : labels) {
        // Every kind is checked before the count is written, so a bad label fails with nothing in
        // the stream.
        if (label.m_nKind >= LABEL_KIND_COUNT) return ERR_FAIL;
    }
    if (!stream->WriteU32(static_cast<u32>(labels.size()))) return ERR_FAIL;
    for (const LabelRecord& label : labels) {
        if (!WriteLabel(stream, label)) return ERR_FAIL;
    }
    return ERR_OK;
}

Result ReadTimerPart(CStream* stream, TimerPart* part) {
    f32 values[4] = {};
    // The four floats are text X, text Y, the m_fUnused value and text size, in the same order
    // WriteTimerPart uses.
    if (!stream->ReadF32s(values, 4)) return ERR_FAIL;
    *part = {values[0], values[1], values[2], values[3]};
    return ERR_OK;
}

Result WriteTimerPart(CStream* stream, const TimerPart& part) {
    const f32 values[4] = {part.m_fTextX, part.m_fTextY, part.m_fUnused, part.m_fTextSize};
    return stream->WriteF32s(values, 4) ? ERR_OK : ERR_FAIL;
}

Result ReadTimerState(CStream* stream, TimerState* state) {
    TimerState read;
    if (!stream->ReadF32(&read.m_fProgress) || !stream->ReadU32(&read.m_nState) ||
        !stream->ReadF32(&read.m_fFramesLeft)) {
        return ERR_FAIL;
    }
    // A NaN or infinite progress becomes 0, and finite values are clamped to 0..1, so 1.3 reads as
    // 1.
    read.m_fProgress = std::isfinite(read.m_fProgress) ? std::clamp(read.m_fProgress, 0.0f, 1.0f) : 0.0f;
    // A state above kTimerStateLast reads as kTimerStateLast, so 7 becomes 3.
    read.m_nState = std::min(read.m_nState, kTimerStateLast);
    // Frames left must be finite and not negative, or they become 0.
    if (!std::isfinite(read.m_fFramesLeft) || read.m_fFramesLeft < 0.0f) read.m_fFramesLeft = 0.0f;
    *state = read;
    return ERR_OK;
}

Result WriteTimerState(CStream* stream, const TimerState& state) {
    // Values are written as held; only reading applies the clamps.
    return stream->WriteF32(state.m_fProgress) && stream->WriteU32(state.m_nState) &&
                   stream->WriteF32(state.m_fFramesLeft)
               ? ERR_OK
               : ERR_FAIL;
}
