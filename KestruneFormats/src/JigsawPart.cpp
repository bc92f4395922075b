/*
 * Serialises the jigsaw mini-game: the part with its frame and board object indices and one record
 * per level record, plus the saved progress of one record. A record gives the board's columns and
 * rows, one byte mask per column and per row, two per-piece masks, an optional gap piece, mode
 * flags, and its textures, sounds and links. The JigsawCan predicates decide which kinds of move a
 * record's flags and size allow, and JigsawRecordValid requires at least one of them whenever a
 * mode flag is set. Progress is read or written only against a valid record, because its piece
 * count is that record's columns times rows.
 */
#include "KestruneFormats/JigsawPart.h"

#include <cmath>

namespace {

// Reads `count` bytes into *mask, checked against the bytes left first.
bool ReadMask(CStream* stream, u32 count, std::vector<u8>* mask) {
    // Fits runs before resize, so a mask length larger than the bytes left fails without
    // allocating it.
    if (!stream->Fits(count, 1)) return false;
    mask->resize(count);
    return count == 0 || stream->ReadBytes(mask->data(), count);
}

bool WriteMask(CStream* stream, const std::vector<u8>& mask) {
    return mask.empty() || stream->WriteBytes(mask.data(), static_cast<u32>(mask.size()));
}

// Each piece takes six bytes: a u16 number, then flipped, turn and slide marks, then one filler
// byte that is read and dropped; WritePiece writes zero there.
bool ReadPiece(CStream* stream, JigsawPieceData* p) {
    u8 filler = 0;
    return stream->ReadU16(&p->m_nPiece) && stream->ReadU8(&p->m_bFlipped) && stream->ReadU8(&p->m_nTurn) &&
           stream->ReadU8(&p->m_nSlideDirs) && stream->ReadU8(&filler);
}

bool WritePiece(CStream* stream, const JigsawPieceData& p) {
    return stream->WriteU16(p.m_nPiece) && stream->WriteU8(p.m_bFlipped) && stream->WriteU8(p.m_nTurn) &&
           stream->WriteU8(p.m_nSlideDirs) && stream->WriteU8(0);
}

bool Has(const JigsawRecordPart& r, u16 flag) { return (r.m_nModeFlags & flag) != 0; }

}  // namespace

// The widening makes the product unsigned; the largest board is 255 × 255 = 65025 pieces.
u32 JigsawPieceCount(const JigsawRecordPart& r) { return u32(r.m_nColumns) * r.m_nRows; }

bool JigsawHasGap(const JigsawRecordPart& r) { return r.m_nGapPiece != JIGSAW_NO_GAP; }

bool JigsawCanGapSlide(const JigsawRecordPart& r) {
    // Example: 4 columns by 1 row with only the vertical flag fails, because each column has a
    // single piece and there is no line to slide along.
    if (!JigsawHasGap(r) || !Has(r, JIGSAW_MODE_DRAG)) return false;
    return (Has(r, JIGSAW_MODE_HORIZONTAL) && r.m_nColumns >= 2) || (Has(r, JIGSAW_MODE_VERTICAL) && r.m_nRows >= 2);
}

bool JigsawCanTurnLine(const JigsawRecordPart& r) {
    // a drag record with a gap slides it instead of turning lines
    if ((JigsawHasGap(r) && Has(r, JIGSAW_MODE_DRAG)) || !Has(r, JIGSAW_MODE_LINE_TURN)) return false;
    // A line turn needs the line-turn flag and a line of at least two pieces in an enabled
    // direction.
    return (Has(r, JIGSAW_MODE_VERTICAL) && r.m_nRows >= 2) || (Has(r, JIGSAW_MODE_HORIZONTAL) && r.m_nColumns >= 2);
}

bool JigsawCanSwap(const JigsawRecordPart& r) { return Has(r, JIGSAW_MODE_SWAP) && JigsawPieceCount(r) >= 2; }

bool JigsawCanTurnOrFlipPiece(const JigsawRecordPart& r) {
    // a turned or flipped gap leaves the board solved
    const u32 pieces = JigsawPieceCount(r) - (JigsawHasGap(r) ? 1 : 0);
    return (Has(r, JIGSAW_MODE_TURN) || Has(r, JIGSAW_MODE_FLIP)) && pieces >= 1;
}

bool JigsawRecordValid(const JigsawRecordPart& r) {
    const u32 pieces = JigsawPieceCount(r);
    // The mask sizes must match the board exactly, because the readers size them from columns,
    // rows and pieces. A 3×2 board needs 3 column bytes, 2 row bytes and 6 bytes in each piece
    // mask.
    if (pieces == 0 || r.m_aColumnMask.size() != r.m_nColumns || r.m_aRowMask.size() != r.m_nRows ||
        r.m_aMaskA.size() != pieces || r.m_aMaskB.size() != pieces) {
        return false;
    }
    if (JigsawHasGap(r) && r.m_nGapPiece >= pieces) return false;
    // A record with no mode flags is accepted without any scramble moves or possible moves.
    if (r.m_nModeFlags == 0) return true;
    return r.m_nScrambleMoves >= 1 &&
           (JigsawCanGapSlide(r) || JigsawCanTurnLine(r) || JigsawCanSwap(r) || JigsawCanTurnOrFlipPiece(r));
}

Result ReadJigsawRecordPart(CStream* stream, JigsawRecordPart* record) {
    JigsawRecordPart r;
    if (!stream->ReadU8(&r.m_nColumns) || !stream->ReadU8(&r.m_nRows)) return ERR_FAIL;
    // The piece count is computed from the two bytes just read, because the two per-piece masks
    // that follow have that length.
    const u32 pieces = JigsawPieceCount(r);
    const bool ok = ReadMask(stream, r.m_nColumns, &r.m_aColumnMask) && ReadMask(stream, r.m_nRows, &r.m_aRowMask) &&
                    ReadMask(stream, pieces, &r.m_aMaskA) && ReadMask(stream, pieces, &r.m_aMaskB) &&
                    stream->ReadU16(&r.m_nGapPiece) && stream->ReadU16(&r.m_nModeFlags) &&
                    stream->ReadU32(&r.m_nSelectedColor) && stream->ReadU8(&r.m_nScrambleMoves) &&
                    ReadNameField(stream, r.m_szPictureTexture) && ReadNameField(stream, r.m_szFlippedTexture) &&
                    stream->ReadU8(&r.m_bShowBoardObject) && stream->ReadI32(&r.m_nNextRecord) &&
                    stream->ReadI32(&r.m_nNextLevel) && stream->ReadU32(&r.m_nKept) &&
                    stream->ReadU16(&r.m_nMoveSound) && stream->ReadU16(&r.m_nSolvedSound) &&
                    stream->ReadU16(&r.m_nHintReward);
    // Validation runs on the local copy, so *record changes only when the record is well formed.
    if (!ok || !JigsawRecordValid(r)) return ERR_FAIL;
    *record = std::move(r);
    return ERR_OK;
}

Result WriteJigsawRecordPart(CStream* stream, const JigsawRecordPart& r) {
    if (!JigsawRecordValid(r)) return ERR_FAIL;
    const bool ok = stream->WriteU8(r.m_nColumns) && stream->WriteU8(r.m_nRows) &&
                    WriteMask(stream, r.m_aColumnMask) && WriteMask(stream, r.m_aRowMask) &&
                    WriteMask(stream, r.m_aMaskA) && WriteMask(stream, r.m_aMaskB) &&
                    stream->WriteU16(r.m_nGapPiece) && stream->WriteU16(r.m_nModeFlags) &&
                    stream->WriteU32(r.m_nSelectedColor) && stream->WriteU8(r.m_nScrambleMoves) &&
                    WriteNameField(stream, r.m_szPictureTexture) && WriteNameField(stream, r.m_szFlippedTexture) &&
                    stream->WriteU8(r.m_bShowBoardObject) && stream->WriteI32(r.m_nNextRecord) &&
                    stream->WriteI32(r.m_nNextLevel) && stream->WriteU32(r.m_nKept) &&
                    stream->WriteU16(r.m_nMoveSound) && stream->WriteU16(r.m_nSolvedSound) &&
                    stream->WriteU16(r.m_nHintReward);
    return ok ? ERR_OK : ERR_FAIL;
}

Result ReadJigsawPart(CStream* stream, u32 recordCount, u32 objectCount, JigsawPart* part) {
    JigsawPart read;
    if (!stream->ReadU32(&read.m_nFrameObject) || !stream->ReadU32(&read.m_nBoardObject)) return ERR_FAIL;
    if (read.m_nFrameObject >= objectCount || read.m_nBoardObject >= objectCount) return ERR_FAIL;
    // Bounds the resize by checking the record count against the remaining bytes at the fixed
    // record size.
    if (!stream->Fits(recordCount, JIGSAW_RECORD_FIXED_SIZE)) return ERR_FAIL;
    read.m_aRecords.resize(recordCount);
    for (JigsawRecordPart& record : read.m_aRecords) {
        // The next-record link is checked against this part's record count, so only -1 or an index
        // below recordCount passes.
        if (Failed(ReadJigsawRecordPart(stream, &record)) || !RecordTargetValid(record.m_nNextRecord, recordCount)) {
            return ERR_FAIL;
        }
    }
    *part = std::move(read);
    return ERR_OK;
}

Result WriteJigsawPart(CStream* stream, u32 recordCount, u32 objectCount, const JigsawPart& part) {
    // All checks run before any byte is written, so a mismatch produces no output.
    if (part.m_aRecords.size() != recordCount || part.m_nFrameObject >= objectCount ||
        part.m_nBoardObject >= objectCount) {
        return ERR_FAIL;
    }
    if (!stream->WriteU32(part.m_nFrameObject) || !stream->WriteU32(part.m_nBoardObject)) return ERR_FAIL;
    for (const JigsawRecordPart& record : part.m_aRecords) {
        if (!RecordTargetValid(record.m_nNextRecord, recordCount) || Failed(WriteJigsawRecordPart(stream, record))) {
            return ERR_FAIL;
        }
    }
    return ERR_OK;
}

bool JigsawProgressValid(const JigsawProgress& p, const JigsawRecordPart& r) {
    const u32 pieces = JigsawPieceCount(r);
    if (p.m_aPieces.size() != pieces) return false;
    // JIGSAW_NO_SELECTION is the only selection allowed at or past the piece count.
    if (p.m_nSelectedPiece != JIGSAW_NO_SELECTION && p.m_nSelectedPiece >= pieces) return false;
    if (!std::isfinite(p.m_charges.m_fSolveCharge) || !std::isfinite(p.m_charges.m_fSkipCharge)) return false;
    // the numbers index the pictures and are searched for the gap: each once
    std::vector<bool> seen(pieces, false);
    for (const JigsawPieceData& piece : p.m_aPieces) {
        // Example: with 4 pieces, the numbers 2,0,3,1 pass, while 2,0,2,1 fails on the second 2.
        // Flipped must be 0 or 1, the turn must stay below JIGSAW_TURN_COUNT, and slide marks may
        // use only JIGSAW_ALL_SLIDE_MARKS bits.
        if (piece.m_nPiece >= pieces || seen[piece.m_nPiece] || piece.m_bFlipped > 1 ||
            piece.m_nTurn >= JIGSAW_TURN_COUNT || (piece.m_nSlideDirs & ~JIGSAW_ALL_SLIDE_MARKS) != 0) {
            return false;
        }
        seen[piece.m_nPiece] = true;
    }
    return true;
}

Result ReadJigsawProgress(CStream* stream, const JigsawRecordPart& record, JigsawProgress* progress) {
    // The record is validated first, because both the piece count and the Fits bound come from it.
    if (!JigsawRecordValid(record) || !stream->Fits(JigsawPieceCount(record), JIGSAW_PIECE_SIZE)) return ERR_FAIL;
    JigsawProgress read;
    read.m_aPieces.resize(JigsawPieceCount(record));
    for (JigsawPieceData& piece : read.m_aPieces) {
        if (!ReadPiece(stream, &piece)) return ERR_FAIL;
    }
    // The charges go through ReadMiniGameCharges, which already refuses non-finite values;
    // JigsawProgressValid repeats that check so the writer enforces it too.
    const bool ok = stream->ReadU8(&read.m_bSolved) && stream->ReadU16(&read.m_nSelectedPiece) &&
                    stream->ReadBytes(read.m_abButtons, JIGSAW_BUTTON_COUNT) &&
                    Succeeded(ReadMiniGameCharges(stream, &read.m_charges));
    if (!ok || !JigsawProgressValid(read, record)) return ERR_FAIL;
    *progress = std::move(read);
    return ERR_OK;
}

Result WriteJigsawProgress(CStream* stream, const JigsawRecordPart& record, const JigsawProgress& p) {
    if (!JigsawRecordValid(record) || !JigsawProgressValid(p, record)) return ERR_FAIL;
    for (const JigsawPieceData& piece : p.m_aPieces) {
        if (!WritePiece(stream, piece)) return ERR_FAIL;
    }
    const bool ok = stream->WriteU8(p.m_bSolved) && stream->WriteU16(p.m_nSelectedPiece) &&
                    stream->WriteBytes(p.m_abButtons, JIGSAW_BUTTON_COUNT) &&
                    Succeeded(WriteMiniGameCharges(stream, p.m_charges));
    return ok ? ERR_OK : ERR_FAIL;
}
