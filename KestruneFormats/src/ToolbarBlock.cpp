/*
 * Reads and writes a toolbar profile block. The block has a header (record count, last-removal
 * animation flag, maximum shown, centred flag, entry speed factor, mode) followed by fixed-size
 * toolbar records. ReadRecord and WriteRecord keep the record fields in one shared order. The
 * reader replaces the caller's block only after the mode and every record state pass their upper
 * bounds.
 */
#include "KestruneFormats/ToolbarBlock.h"

namespace {

// Twelve fields in a fixed order. ReadRecord and WriteRecord must change together, or saved
// profiles stop lining up.
bool ReadRecord(CStream* stream, ToolbarRecord* r) {
    return stream->ReadU32(&r->m_nItemId) && stream->ReadU16(&r->m_nScreen) && stream->ReadU16(&r->m_nSubset) &&
           stream->ReadU32(&r->m_nCount) && stream->ReadF32(&r->m_fTextWidth) && stream->ReadF32(&r->m_fTextHeight) &&
           stream->ReadF32(&r->m_fPictureWidth) && stream->ReadF32(&r->m_fPictureHeight) &&
           stream->ReadU32(&r->m_nState) && stream->ReadF32(&r->m_fAnimation) && stream->ReadF32(&r->m_fOffset) &&
           stream->ReadF32(&r->m_fSlide);
}

bool WriteRecord(CStream* stream, const ToolbarRecord& r) {
    return stream->WriteU32(r.m_nItemId) && stream->WriteU16(r.m_nScreen) && stream->WriteU16(r.m_nSubset) &&
           stream->WriteU32(r.m_nCount) && stream->WriteF32(r.m_fTextWidth) && stream->WriteF32(r.m_fTextHeight) &&
           stream->WriteF32(r.m_fPictureWidth) && stream->WriteF32(r.m_fPictureHeight) &&
           stream->WriteU32(r.m_nState) && stream->WriteF32(r.m_fAnimation) && stream->WriteF32(r.m_fOffset) &&
           stream->WriteF32(r.m_fSlide);
}

}  // namespace

Result ReadToolbarProfileBlock(CStream* stream, ToolbarProfileBlock* block) {
    ToolbarProfileBlock read;
    u32 count = 0;
    if (!stream->ReadU32(&count) || !stream->ReadU8(&read.m_bAnimateLastRemoval) ||
        !stream->ReadU32(&read.m_nMaxShown) || !stream->ReadU8(&read.m_bCentred) ||
        !stream->ReadF32(&read.m_fEntrySpeedFactor) || !stream->ReadU32(&read.m_nMode)) {
        return ERR_FAIL;
    }
    // The count is read first but is checked after the mode, once the header is complete.
    if (read.m_nMode > TOOLBAR_BLOCK_MAX_MODE) return ERR_FAIL;
    // The cap and Fits both run before the resize, so a damaged count cannot allocate past
    // TOOLBAR_MAX_RECORDS or the bytes left.
    if (count > TOOLBAR_MAX_RECORDS || !stream->Fits(count, TOOLBAR_RECORD_SIZE)) return ERR_FAIL;
    read.m_aRecords.resize(count);
    for (ToolbarRecord& record : read.m_aRecords) {
        // A record state above TOOLBAR_BLOCK_MAX_STATE fails the whole block, not just that
        // record.
        if (!ReadRecord(stream, &record) || record.m_nState > TOOLBAR_BLOCK_MAX_STATE) return ERR_FAIL;
    }
    *block = std::move(read);
    return ERR_OK;
}

Result WriteToolbarProfileBlock(CStream* stream, const ToolbarProfileBlock& block) {
    // The same cap as the reader, applied before the u32 count is written.
    if (block.m_aRecords.size() > TOOLBAR_MAX_RECORDS) return ERR_FAIL;
    if (!stream->WriteU32(static_cast<u32>(block.m_aRecords.size())) || !stream->WriteU8(block.m_bAnimateLastRemoval) ||
        !stream->WriteU32(block.m_nMaxShown) || !stream->WriteU8(block.m_bCentred) ||
        !stream->WriteF32(block.m_fEntrySpeedFactor) || !stream->WriteU32(block.m_nMode)) {
        return ERR_FAIL;
    }
    for (const ToolbarRecord& record : block.m_aRecords) {
        if (!WriteRecord(stream, record)) return ERR_FAIL;
    }
    return ERR_OK;
}
