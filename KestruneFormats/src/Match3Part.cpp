/*
 * Serialises the match-3 mini-game: the part with its frame and board objects, a counter position
 * and one record per level record, plus one record's saved progress. It also holds the solve and
 * skip charge helpers that the jigsaw code uses. A record sets the atlas grid, the board size, a
 * range of cell kinds inside the atlas, flags, a texture name, timings, sounds and links. Progress
 * is one cell per board square, followed by animation, score, selection, button bytes and charges.
 * The progress readers and writers validate the record first, because the cell count and the
 * allowed kinds both come from it.
 */
#include "KestruneFormats/Match3Part.h"

#include <algorithm>
#include <cmath>

namespace {

// These are the filler runs in each stored cell; together with an f32, a u16, a u32 and a u8, they
// make 16 bytes per cell.
constexpr u32 kCellFillerAfterKind = 2;
constexpr u32 kCellFillerAfterMovable = 3;
// Source of zeros for the written filler; four bytes are enough for both filler runs.
constexpr u8 kZeros[4] = {};

u32 CellCount(const Match3RecordPart& r) { return u32(r.m_nColumns) * r.m_nRows; }

bool ReadCell(CStream* stream, Match3CellData* c) {
    // One buffer of the larger filler size takes both runs, and its contents are dropped.
    u8 filler[kCellFillerAfterMovable];
    return stream->ReadF32(&c->m_fFall) && stream->ReadU16(&c->m_nKind) &&
           stream->ReadBytes(filler, kCellFillerAfterKind) && stream->ReadU32(&c->m_nState) &&
           stream->ReadU8(&c->m_bMovable) && stream->ReadBytes(filler, kCellFillerAfterMovable);
}

bool WriteCell(CStream* stream, const Match3CellData& c) {
    return stream->WriteF32(c.m_fFall) && stream->WriteU16(c.m_nKind) &&
           stream->WriteBytes(kZeros, kCellFillerAfterKind) && stream->WriteU32(c.m_nState) &&
           stream->WriteU8(c.m_bMovable) && stream->WriteBytes(kZeros, kCellFillerAfterMovable);
}

// The snap-back names a column and a row (one of them unused); the swaps name
// two cells. The other states keep what the last animation left and read none.
bool AnimationValid(const Match3Progress& p, const Match3RecordPart& r) {
    // The offset must be finite, and the state must be below MATCH3_STORED_ANIM_STATE_COUNT.
    if (p.m_nAnimState >= MATCH3_STORED_ANIM_STATE_COUNT || !std::isfinite(p.m_fAnimOffset)) return false;
    if (p.m_nAnimState == MATCH3_ANIM_SNAP_BACK) {
        // MATCH3_NO_LINE marks the unused one. Example on 6 columns by 5 rows: A = 3 with B =
        // MATCH3_NO_LINE passes, and A = 6 fails.
        return (p.m_nAnimA == MATCH3_NO_LINE || p.m_nAnimA < r.m_nColumns) &&
               (p.m_nAnimB == MATCH3_NO_LINE || p.m_nAnimB < r.m_nRows);
    }
    if (p.m_nAnimState == MATCH3_ANIM_SWAP || p.m_nAnimState == MATCH3_ANIM_SWAP_BACK) {
        // Example on a 6×5 board: both cells must be in 0 to 29, so a cell of 30 fails.
        return p.m_nAnimA < CellCount(r) && p.m_nAnimB < CellCount(r);
    }
    return true;
}

}  // namespace

bool Match3RecordValid(const Match3RecordPart& r) {
    // Both board sides must reach MATCH3_MIN_LINE, and the kind count must reach MATCH3_MIN_KINDS.
    if (r.m_nColumns < MATCH3_MIN_LINE || r.m_nRows < MATCH3_MIN_LINE || r.m_nKindCount < MATCH3_MIN_KINDS) {
        return false;
    }
    // the kind is the cell's picture: a kind past the atlas draws outside its subsets
    const u32 pictures = u32(r.m_nAtlasColumns) * r.m_nAtlasRows;
    // The u32 sum avoids a u8 wrap. Example: a 4×2 atlas has 8 pictures; first kind 3 with 5 kinds
    // ends at 8 and passes, while 6 kinds ends at 9 and fails.
    return pictures > 0 && u32(r.m_nFirstKind) + r.m_nKindCount <= pictures;
}

Result ReadMatch3RecordPart(CStream* stream, Match3RecordPart* record) {
    Match3RecordPart r;
    const bool ok = stream->ReadU8(&r.m_nAtlasColumns) && stream->ReadU8(&r.m_nAtlasRows) &&
                    stream->ReadU8(&r.m_nColumns) && stream->ReadU8(&r.m_nRows) && stream->ReadU8(&r.m_nKindCount) &&
                    stream->ReadU8(&r.m_nFirstKind) && stream->ReadU8(&r.m_nModeFlags) &&
                    stream->ReadU32(&r.m_nSelectedColor) && ReadNameField(stream, r.m_szTilesTexture) &&
                    stream->ReadU8(&r.m_bShowBoardObject) && stream->ReadU8(&r.m_nHintParticule) &&
                    stream->ReadF32(&r.m_fHintDelay) && stream->ReadU32(&r.m_nKept1) &&
                    stream->ReadI32(&r.m_nNextRecord) && stream->ReadI32(&r.m_nNextLevel) &&
                    stream->ReadU32(&r.m_nKept2) && stream->ReadU32(&r.m_nPointsPerCell) &&
                    stream->ReadU32(&r.m_nGoal) && stream->ReadU32(&r.m_nHelpNumber) &&
                    stream->ReadF32(&r.m_fPopupSeconds) && stream->ReadU16(&r.m_nReleaseSound) &&
                    stream->ReadU16(&r.m_nGoalSound) && stream->ReadU16(&r.m_nMatchSound) &&
                    stream->ReadU16(&r.m_nHintReward);
    // *record is assigned only after the record validates.
    if (!ok || !Match3RecordValid(r)) return ERR_FAIL;
    *record = r;
    return ERR_OK;
}

Result WriteMatch3RecordPart(CStream* stream, const Match3RecordPart& r) {
    if (!Match3RecordValid(r)) return ERR_FAIL;
    const bool ok = stream->WriteU8(r.m_nAtlasColumns) && stream->WriteU8(r.m_nAtlasRows) &&
                    stream->WriteU8(r.m_nColumns) && stream->WriteU8(r.m_nRows) && stream->WriteU8(r.m_nKindCount) &&
                    stream->WriteU8(r.m_nFirstKind) && stream->WriteU8(r.m_nModeFlags) &&
                    stream->WriteU32(r.m_nSelectedColor) && WriteNameField(stream, r.m_szTilesTexture) &&
                    stream->WriteU8(r.m_bShowBoardObject) && stream->WriteU8(r.m_nHintParticule) &&
                    stream->WriteF32(r.m_fHintDelay) && stream->WriteU32(r.m_nKept1) &&
                    stream->WriteI32(r.m_nNextRecord) && stream->WriteI32(r.m_nNextLevel) &&
                    stream->WriteU32(r.m_nKept2) && stream->WriteU32(r.m_nPointsPerCell) &&
                    stream->WriteU32(r.m_nGoal) && stream->WriteU32(r.m_nHelpNumber) &&
                    stream->WriteF32(r.m_fPopupSeconds) && stream->WriteU16(r.m_nReleaseSound) &&
                    stream->WriteU16(r.m_nGoalSound) && stream->WriteU16(r.m_nMatchSound) &&
                    stream->WriteU16(r.m_nHintReward);
    return ok ? ERR_OK : ERR_FAIL;
}

Result ReadMatch3Part(CStream* stream, u32 recordCount, u32 objectCount, Match3Part* part) {
    Match3Part read;
    if (!stream->ReadU32(&read.m_nFrameObject) || !stream->ReadU32(&read.m_nBoardObject) ||
        !stream->ReadF32(&read.m_fCounterX) || !stream->ReadF32(&read.m_fCounterY)) {
        return ERR_FAIL;
    }
    // the frame takes its texture and the board its rectangle from these objects
    if (read.m_nFrameObject >= objectCount || read.m_nBoardObject >= objectCount) return ERR_FAIL;
    // Bounds the resize by checking the record count against the bytes left at the per-record tail
    // size.
    if (!stream->Fits(recordCount, MATCH3_RECORD_TAIL_SIZE)) return ERR_FAIL;
    read.m_aRecords.resize(recordCount);
    for (Match3RecordPart& record : read.m_aRecords) {
        // Each record's next-record link must be -1 or an index within this part.
        if (Failed(ReadMatch3RecordPart(stream, &record)) || !RecordTargetValid(record.m_nNextRecord, recordCount)) {
            return ERR_FAIL;
        }
    }
    *part = std::move(read);
    return ERR_OK;
}

Result WriteMatch3Part(CStream* stream, u32 recordCount, u32 objectCount, const Match3Part& part) {
    // All checks come before writing, so an invalid part leaves the stream untouched.
    if (part.m_aRecords.size() != recordCount || part.m_nFrameObject >= objectCount ||
        part.m_nBoardObject >= objectCount) {
        return ERR_FAIL;
    }
    if (!stream->WriteU32(part.m_nFrameObject) || !stream->WriteU32(part.m_nBoardObject) ||
        !stream->WriteF32(part.m_fCounterX) || !stream->WriteF32(part.m_fCounterY)) {
        return ERR_FAIL;
    }
    for (const Match3RecordPart& record : part.m_aRecords) {
        if (!RecordTargetValid(record.m_nNextRecord, recordCount) || Failed(WriteMatch3RecordPart(stream, record))) {
            return ERR_FAIL;
        }
    }
    return ERR_OK;
}

Result ReadMiniGameCharges(CStream* stream, MiniGameCharges* charges) {
    MiniGameCharges read;
    if (!stream->ReadF32(&read.m_fSolveCharge) || !stream->ReadF32(&read.m_fSkipCharge)) return ERR_FAIL;
    // NaN and infinite values are refused, and *charges changes only on success.
    if (!std::isfinite(read.m_fSolveCharge) || !std::isfinite(read.m_fSkipCharge)) return ERR_FAIL;
    *charges = read;
    return ERR_OK;
}

Result WriteMiniGameCharges(CStream* stream, const MiniGameCharges& charges) {
    // Refuses the same values the reader refuses, so written charges always read back.
    if (!std::isfinite(charges.m_fSolveCharge) || !std::isfinite(charges.m_fSkipCharge)) return ERR_FAIL;
    return stream->WriteF32(charges.m_fSolveCharge) && stream->WriteF32(charges.m_fSkipCharge) ? ERR_OK : ERR_FAIL;
}

bool Match3ProgressValid(const Match3Progress& p, const Match3RecordPart& r) {
    if (p.m_aCells.size() != CellCount(r) || !AnimationValid(p, r)) return false;
    // MATCH3_NO_SELECTION is the only selection allowed at or past the cell count.
    if (p.m_nSelectedCell != MATCH3_NO_SELECTION && p.m_nSelectedCell >= CellCount(r)) return false;
    if (!std::isfinite(p.m_charges.m_fSolveCharge) || !std::isfinite(p.m_charges.m_fSkipCharge)) return false;
    const u32 firstKind = r.m_nFirstKind;
    return std::all_of(p.m_aCells.begin(), p.m_aCells.end(), [&](const Match3CellData& c) {
        // Example: first kind 2 with 4 kinds allows kinds 2 to 5. Cell states must be below
        // MATCH3_STORED_CELL_STATE_COUNT, and fall offsets must be finite.
        return c.m_nKind >= firstKind && c.m_nKind < firstKind + r.m_nKindCount &&
               c.m_nState < MATCH3_STORED_CELL_STATE_COUNT && std::isfinite(c.m_fFall);
    });
}

Result ReadMatch3Progress(CStream* stream, const Match3RecordPart& record, Match3Progress* progress) {
    // Fits bounds the cell count against the bytes left before the resize.
    if (!Match3RecordValid(record) || !stream->Fits(CellCount(record), MATCH3_CELL_SIZE)) return ERR_FAIL;
    Match3Progress read;
    read.m_aCells.resize(CellCount(record));
    for (Match3CellData& cell : read.m_aCells) {
        if (!ReadCell(stream, &cell)) return ERR_FAIL;
    }
    const bool ok = stream->ReadU32(&read.m_nAnimState) && stream->ReadU32(&read.m_nAnimA) &&
                    stream->ReadU32(&read.m_nAnimB) && stream->ReadF32(&read.m_fAnimOffset) &&
                    stream->ReadU32(&read.m_nScore) && stream->ReadU8(&read.m_bGoalReached) &&
                    stream->ReadU8(&read.m_bRedealPending) && stream->ReadU16(&read.m_nSelectedCell) &&
                    stream->ReadBytes(read.m_abButtons, MATCH3_BUTTON_COUNT) &&
                    Succeeded(ReadMiniGameCharges(stream, &read.m_charges));
    // Validation waits until every field is read, because the animation and selection checks need
    // the whole progress.
    if (!ok || !Match3ProgressValid(read, record)) return ERR_FAIL;
    *progress = std::move(read);
    return ERR_OK;
}

Result WriteMatch3Progress(CStream* stream, const Match3RecordPart& record, const Match3Progress& p) {
    if (!Match3RecordValid(record) || !Match3ProgressValid(p, record)) return ERR_FAIL;
    for (const Match3CellData& cell : p.m_aCells) {
        if (!WriteCell(stream, cell)) return ERR_FAIL;
    }
    const bool ok = stream->WriteU32(p.m_nAnimState) && stream->WriteU32(p.m_nAnimA) &&
                    stream->WriteU32(p.m_nAnimB) && stream->WriteF32(p.m_fAnimOffset) &&
                    stream->WriteU32(p.m_nScore) && stream->WriteU8(p.m_bGoalReached) &&
                    stream->WriteU8(p.m_bRedealPending) && stream->WriteU16(p.m_nSelectedCell) &&
                    stream->WriteBytes(p.m_abButtons, MATCH3_BUTTON_COUNT) &&
                    Succeeded(WriteMiniGameCharges(stream, p.m_charges));
    return ok ? ERR_OK : ERR_FAIL;
}
