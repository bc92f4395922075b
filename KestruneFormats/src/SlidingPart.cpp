/*
 * Reads, writes and checks sliding-puzzle data. A part holds a picture texture, a board object
 * index and a list of records. Each record holds a grid of picture flag words, a table of shapes,
 * start and help layouts with their exits, and trailing fields. Saved progress holds one board
 * plus buttons and charges. The public readers fill a local object and move it into the output
 * only after every field is read and every check passes, so on failure the caller's object is left
 * as it was. SlidingBoardValid is the shared board rule, and the writers run the same checks
 * before writing anything.
 */
#include "KestruneFormats/SlidingPart.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

// Six u16 fields in file order: column, row, tile, shape, piece, flags. The four signed fields
// travel as their u16 bit pattern, so -1 is stored as 0xFFFF and comes back as -1. The casts still
// run when a read fails; the caller goes by the false return.
bool ReadCell(CStream* stream, SlidingCell* c) {
    u16 column = 0, row = 0, tile = 0, piece = 0;
    const bool ok = stream->ReadU16(&column) && stream->ReadU16(&row) && stream->ReadU16(&tile) &&
                    stream->ReadU16(&c->m_nShape) && stream->ReadU16(&piece) && stream->ReadU16(&c->m_nFlags);
    c->m_nColumn = static_cast<i16>(column);
    c->m_nRow = static_cast<i16>(row);
    c->m_nTile = static_cast<i16>(tile);
    c->m_nPiece = static_cast<i16>(piece);
    return ok;
}

// Must keep ReadCell's field order; casting the signed fields to u16 writes the same bit pattern
// that ReadCell casts back.
bool WriteCell(CStream* stream, const SlidingCell& c) {
    return stream->WriteU16(static_cast<u16>(c.m_nColumn)) && stream->WriteU16(static_cast<u16>(c.m_nRow)) &&
           stream->WriteU16(static_cast<u16>(c.m_nTile)) && stream->WriteU16(c.m_nShape) &&
           stream->WriteU16(static_cast<u16>(c.m_nPiece)) && stream->WriteU16(c.m_nFlags);
}

// columns x rows cells; the count is checked against the bytes left first.
bool ReadCells(CStream* stream, u32 count, std::vector<SlidingCell>* cells) {
    if (!stream->Fits(count, SLIDING_CELL_SIZE)) return false;
    cells->resize(count);
    // all_of stops at the first cell that fails to read, so any later cells keep their default
    // values.
    return std::all_of(cells->begin(), cells->end(), [stream](SlidingCell& c) { return ReadCell(stream, &c); });
}

bool WriteCells(CStream* stream, const std::vector<SlidingCell>& cells) {
    return std::all_of(cells.begin(), cells.end(), [stream](const SlidingCell& c) { return WriteCell(stream, c); });
}

// A shape is a u16 item count, then for each item an i32 column offset, an i32 row offset and a
// u32 m_nKept, then one u8 axes byte. The count is checked against the bytes left before the
// resize.
bool ReadShape(CStream* stream, SlidingShape* shape) {
    u16 count = 0;
    if (!stream->ReadU16(&count) || !stream->Fits(count, SLIDING_SHAPE_ITEM_SIZE)) return false;
    shape->m_aItems.resize(count);
    for (SlidingShapeItem& item : shape->m_aItems) {
        if (!stream->ReadI32(&item.m_nColumn) || !stream->ReadI32(&item.m_nRow) || !stream->ReadU32(&item.m_nKept)) {
            return false;
        }
    }
    return stream->ReadU8(&shape->m_nAxes);
}

bool WriteShape(CStream* stream, const SlidingShape& shape) {
    // The count goes out as u16, so more than 65535 items cannot be stored; such a shape is
    // refused before anything is written.
    if (shape.m_aItems.size() > 0xFFFF || !stream->WriteU16(static_cast<u16>(shape.m_aItems.size()))) return false;
    for (const SlidingShapeItem& item : shape.m_aItems) {
        if (!stream->WriteI32(item.m_nColumn) || !stream->WriteI32(item.m_nRow) || !stream->WriteU32(item.m_nKept)) {
            return false;
        }
    }
    return stream->WriteU8(shape.m_nAxes);
}

// Zero is refused, and so is anything above SLIDING_MAX_SIDE, which bounds every columns*rows
// product used for sizing.
bool SideValid(u16 side) { return side >= 1 && side <= SLIDING_MAX_SIDE; }

// A cell with no tile must have every other field unset and no key flag. Other flag bits, such as
// the goal flag, may still be set on it.
bool EmptyCell(const SlidingCell& c) {
    return c.m_nColumn == SLIDING_NONE && c.m_nRow == SLIDING_NONE && c.m_nTile == SLIDING_NONE &&
           c.m_nShape == SLIDING_NO_SHAPE && c.m_nPiece == SLIDING_NONE && (c.m_nFlags & SLIDING_FLAG_KEY) == 0;
}

}  // namespace

bool SlidingBoardValid(const std::vector<SlidingCell>& cells, const SlidingRecordPart& r) {
    // Widened to i64 so that anchor plus offset, and row*columns further down, cannot overflow.
    const i64 columns = r.m_nColumns, rows = r.m_nRows;
    if (cells.size() != u64(columns) * u64(rows)) return false;
    const i64 tiles = i64(r.m_nPictureColumns) * r.m_nPictureRows;
    // the first cell seen of each piece, whose anchor, shape and key flag the others repeat
    std::unordered_map<i16, const SlidingCell*> pieces;
    std::unordered_map<i16, u32> cellCounts;
    for (const SlidingCell& c : cells) {
        if (c.m_nTile == SLIDING_NONE) {
            if (!EmptyCell(c)) return false;
            continue;
        }
        // Tile indexes the picture grid and shape indexes m_aShapes. m_nShape is unsigned, so only
        // its upper bound is checked.
        if (c.m_nTile < 0 || c.m_nTile >= tiles || c.m_nShape >= r.m_aShapes.size() || c.m_nPiece < 0) return false;
        // m_nColumn and m_nRow are the piece's anchor, not this cell's own position, so they only
        // need to lie on the board.
        if (c.m_nColumn < 0 || c.m_nColumn >= columns || c.m_nRow < 0 || c.m_nRow >= rows) return false;
        // emplace keeps the earlier entry when the piece was already seen, so first always points
        // at the piece's first cell. The pointer stays valid because cells is never modified.
        const auto [first, inserted] = pieces.emplace(c.m_nPiece, &c);
        const SlidingCell& f = *first->second;
        if (!inserted && (f.m_nColumn != c.m_nColumn || f.m_nRow != c.m_nRow || f.m_nShape != c.m_nShape ||
                          (f.m_nFlags & SLIDING_FLAG_KEY) != (c.m_nFlags & SLIDING_FLAG_KEY))) {
            return false;
        }
        ++cellCounts[c.m_nPiece];
    }
    u32 keyPieces = 0;
    for (const auto& [piece, first] : pieces) {
        // The shape index was range-checked in the first loop.
        const SlidingShape& shape = r.m_aShapes[first->m_nShape];
        // every item lands on a cell of this piece, and the piece has no other cell
        if (cellCounts[piece] != shape.m_aItems.size()) return false;
        for (const SlidingShapeItem& item : shape.m_aItems) {
            // Worked case: anchor (1,2) on a 4-column board with items (0,0) and (1,0) reaches
            // row-major indices 2*4+1=9 and 2*4+2=10. Both of those cells must carry this piece.
            const i64 column = i64(first->m_nColumn) + item.m_nColumn;
            const i64 row = i64(first->m_nRow) + item.m_nRow;
            if (column < 0 || column >= columns || row < 0 || row >= rows) return false;
            if (cells[u64(row * columns + column)].m_nPiece != piece) return false;
        }
        if (first->m_nFlags & SLIDING_FLAG_KEY) ++keyPieces;
    }
    // Exactly one piece must carry the key flag; a board with none or with several fails.
    return keyPieces == 1;
}

bool SlidingLayoutValid(const std::vector<SlidingCell>& cells, u32 exit, const SlidingRecordPart& record) {
    // The exit must lie in the inclusive range from SLIDING_EXIT_FIRST_ROW to
    // SLIDING_EXIT_LAST_COLUMN.
    if (exit < SLIDING_EXIT_FIRST_ROW || exit > SLIDING_EXIT_LAST_COLUMN) return false;
    // A layout needs at least one goal-flagged cell. Saved progress boards go through
    // SlidingBoardValid alone and skip this check and the exit check.
    const bool goal =
        std::any_of(cells.begin(), cells.end(), [](const SlidingCell& c) { return (c.m_nFlags & SLIDING_FLAG_GOAL) != 0; });
    return goal && SlidingBoardValid(cells, record);
}

bool SlidingRecordValid(const SlidingRecordPart& r) {
    if (!SideValid(r.m_nPictureColumns) || !SideValid(r.m_nPictureRows) || !SideValid(r.m_nColumns) ||
        !SideValid(r.m_nRows) || r.m_aShapes.size() > 0xFFFF) {
        return false;
    }
    // The picture grid holds one u16 per picture cell. The start and help layouts are each checked
    // against their own exit.
    return r.m_aPictureCells.size() == u32(r.m_nPictureColumns) * r.m_nPictureRows &&
           SlidingLayoutValid(r.m_aStartLayout, r.m_nStartExit, r) && SlidingLayoutValid(r.m_aHelpLayout, r.m_nHelpExit, r);
}

// ReadSlidingPart multiplies this by the record count to reject counts the stream cannot hold
// before it resizes.
u64 SlidingRecordPartMinSize() { return SLIDING_RECORD_TAIL_FIXED_SIZE; }

Result ReadSlidingRecordPart(CStream* stream, SlidingRecordPart* record) {
    SlidingRecordPart r;
    // Each side is checked before the multiplication, so pictureCells stays within
    // SLIDING_MAX_SIDE squared.
    if (!stream->ReadU16(&r.m_nPictureColumns) || !stream->ReadU16(&r.m_nPictureRows) ||
        !SideValid(r.m_nPictureColumns) || !SideValid(r.m_nPictureRows)) {
        return ERR_FAIL;
    }
    const u32 pictureCells = u32(r.m_nPictureColumns) * r.m_nPictureRows;
    if (!stream->Fits(pictureCells, 2)) return ERR_FAIL;
    r.m_aPictureCells.resize(pictureCells);
    for (u16& flags : r.m_aPictureCells) {
        if (!stream->ReadU16(&flags)) return ERR_FAIL;
    }
    u16 shapeCount = 0;
    // Three bytes is the smallest shape: a zero u16 item count plus the u8 axes byte.
    if (!stream->ReadU16(&shapeCount) || !stream->Fits(shapeCount, 3)) return ERR_FAIL;
    r.m_aShapes.resize(shapeCount);
    for (SlidingShape& shape : r.m_aShapes) {
        if (!ReadShape(stream, &shape)) return ERR_FAIL;
    }
    if (!stream->ReadU16(&r.m_nColumns) || !stream->ReadU16(&r.m_nRows) || !SideValid(r.m_nColumns) ||
        !SideValid(r.m_nRows)) {
        return ERR_FAIL;
    }
    const u32 cells = u32(r.m_nColumns) * r.m_nRows;
    // After the shapes come the start layout and exit, the help layout and exit, the picture name,
    // next record, next level, m_nKept, and then the move sound, solved sound and hint reward.
    // Both layouts use the same cell count.
    const bool ok = ReadCells(stream, cells, &r.m_aStartLayout) && stream->ReadU32(&r.m_nStartExit) &&
                    ReadCells(stream, cells, &r.m_aHelpLayout) && stream->ReadU32(&r.m_nHelpExit) &&
                    ReadNameField(stream, r.m_szPicture) && stream->ReadI32(&r.m_nNextRecord) &&
                    stream->ReadI32(&r.m_nNextLevel) && stream->ReadU32(&r.m_nKept) &&
                    stream->ReadU16(&r.m_nMoveSound) && stream->ReadU16(&r.m_nSolvedSound) &&
                    stream->ReadU16(&r.m_nHintReward);
    // Full validation runs on the finished record; only then is it moved out.
    if (!ok || !SlidingRecordValid(r)) return ERR_FAIL;
    *record = std::move(r);
    return ERR_OK;
}

Result WriteSlidingRecordPart(CStream* stream, const SlidingRecordPart& r) {
    // An invalid record writes nothing. A stream failure partway through still leaves bytes
    // written; the ok chain then skips every later step.
    if (!SlidingRecordValid(r)) return ERR_FAIL;
    bool ok = stream->WriteU16(r.m_nPictureColumns) && stream->WriteU16(r.m_nPictureRows);
    for (u16 flags : r.m_aPictureCells) ok = ok && stream->WriteU16(flags);
    ok = ok && stream->WriteU16(static_cast<u16>(r.m_aShapes.size()));
    for (const SlidingShape& shape : r.m_aShapes) ok = ok && WriteShape(stream, shape);
    ok = ok && stream->WriteU16(r.m_nColumns) && stream->WriteU16(r.m_nRows) && WriteCells(stream, r.m_aStartLayout) &&
         stream->WriteU32(r.m_nStartExit) && WriteCells(stream, r.m_aHelpLayout) && stream->WriteU32(r.m_nHelpExit) &&
         WriteNameField(stream, r.m_szPicture) && stream->WriteI32(r.m_nNextRecord) &&
         stream->WriteI32(r.m_nNextLevel) && stream->WriteU32(r.m_nKept) && stream->WriteU16(r.m_nMoveSound) &&
         stream->WriteU16(r.m_nSolvedSound) && stream->WriteU16(r.m_nHintReward);
    return ok ? ERR_OK : ERR_FAIL;
}

Result ReadSlidingPart(CStream* stream, u32 recordCount, u32 objectCount, SlidingPart* part) {
    SlidingPart read;
    // m_nBoardObject must index one of objectCount objects. Fits bounds recordCount by the
    // smallest record before the vector is resized.
    if (!stream->ReadU32(&read.m_nPictureTexture) || !stream->ReadU32(&read.m_nBoardObject) ||
        read.m_nBoardObject >= objectCount || !stream->Fits(recordCount, SlidingRecordPartMinSize())) {
        return ERR_FAIL;
    }
    read.m_aRecords.resize(recordCount);
    for (SlidingRecordPart& record : read.m_aRecords) {
        // Each record's next-record link is checked against recordCount as soon as that record is
        // read.
        if (Failed(ReadSlidingRecordPart(stream, &record)) || !RecordTargetValid(record.m_nNextRecord, recordCount)) {
            return ERR_FAIL;
        }
    }
    *part = std::move(read);
    return ERR_OK;
}

Result WriteSlidingPart(CStream* stream, u32 recordCount, u32 objectCount, const SlidingPart& part) {
    // The record count is not stored in this part: the caller passes it to both reader and writer,
    // so the vector must match it.
    if (part.m_nBoardObject >= objectCount || part.m_aRecords.size() != recordCount) return ERR_FAIL;
    if (!stream->WriteU32(part.m_nPictureTexture) || !stream->WriteU32(part.m_nBoardObject)) return ERR_FAIL;
    for (const SlidingRecordPart& record : part.m_aRecords) {
        if (!RecordTargetValid(record.m_nNextRecord, recordCount) || Failed(WriteSlidingRecordPart(stream, record))) {
            return ERR_FAIL;
        }
    }
    return ERR_OK;
}

// Both charges must be finite, which refuses NaN and infinity. The board follows the record's
// shape and piece rules.
bool SlidingProgressValid(const SlidingProgress& p, const SlidingRecordPart& record) {
    return std::isfinite(p.m_charges.m_fSolveCharge) && std::isfinite(p.m_charges.m_fSkipCharge) &&
           SlidingBoardValid(p.m_aBoard, record);
}

Result ReadSlidingProgress(CStream* stream, const SlidingRecordPart& record, SlidingProgress* progress) {
    // The record is validated first because its columns and rows size the board read below.
    if (!SlidingRecordValid(record)) return ERR_FAIL;
    SlidingProgress read;
    // Order: board cells, help-layout byte, solve-request byte, SLIDING_BUTTON_COUNT button bytes,
    // then the charges.
    const bool ok = ReadCells(stream, u32(record.m_nColumns) * record.m_nRows, &read.m_aBoard) &&
                    stream->ReadU8(&read.m_bHelpLayout) && stream->ReadU8(&read.m_bSolveRequest) &&
                    stream->ReadBytes(read.m_abButtons, SLIDING_BUTTON_COUNT) &&
                    Succeeded(ReadMiniGameCharges(stream, &read.m_charges));
    if (!ok || !SlidingProgressValid(read, record)) return ERR_FAIL;
    *progress = std::move(read);
    return ERR_OK;
}

Result WriteSlidingProgress(CStream* stream, const SlidingRecordPart& record, const SlidingProgress& p) {
    // The same checks as the reader run before any byte is written.
    if (!SlidingRecordValid(record) || !SlidingProgressValid(p, record)) return ERR_FAIL;
    const bool ok = WriteCells(stream, p.m_aBoard) && stream->WriteU8(p.m_bHelpLayout) &&
                    stream->WriteU8(p.m_bSolveRequest) && stream->WriteBytes(p.m_abButtons, SLIDING_BUTTON_COUNT) &&
                    Succeeded(WriteMiniGameCharges(stream, p.m_charges));
    return ok ? ERR_OK : ERR_FAIL;
}
