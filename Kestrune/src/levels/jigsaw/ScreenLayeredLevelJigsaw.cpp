// The jigsaw level's life, release data, progress and records, the
// scramble, the moves, the solved test and the per-frame logic and input.
#include "Kestrune/levels/jigsaw/ScreenLayeredLevelJigsaw.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "Kestrune/game/GameContext.h"
#include "Kestrune/game/GameData.h"
#include "Kestrune/levels/match3/ScreenLayeredLevelMatch3.h"
#include "Kestrune/overlay/Borders.h"
#include "Kestrune/overlay/Hint.h"
#include "Vask3D/3DEngine.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/3DTexture.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D/Random.h"

namespace {

// Added to the animation progress each frame, scaled by the frame ratio. At ratio 1 a move
// animates for 7 frames, because 0.15 × 6 = 0.9 is not above 1 but 0.15 × 7 = 1.05 is.
constexpr f32 kAnimSpeed = 0.15f;
// The scramble's move types.
constexpr u32 kMoveGapOrLine = 0;
constexpr u32 kMoveSwap = 1;
constexpr u32 kMoveTurn = 2;
constexpr u32 kMoveFlip = 3;
// The number of move types. Draw(kMoveTypes) yields 0 to 3, one of the four values above.
constexpr u32 kMoveTypes = 4;
// Gap directions of the scramble: up, down, left, right.
constexpr u32 kDirections = 4;

// The mode buttons in the order the scramble selects the first present one.
struct ModeButton {
    // The bit of the record's mode flags that must be set for this entry to count. Entries whose
    // bit is clear are skipped by the scramble, by SelectMode and by PressButton.
    u16 flag;
    u32 selected;  // the even id; the odd one follows
};
// The order here is the priority the scramble uses: swap, then drag, then turn, then flip.
// PressButton finds an entry by matching selected + 1 against the pressed id, so each *_AVAILABLE
// id must equal its selected id plus one.
constexpr ModeButton kModeButtons[] = {{JIGSAW_MODE_SWAP, GAME_BUTTON_SWAP},
                                       {JIGSAW_MODE_DRAG, GAME_BUTTON_DRAG},
                                       {JIGSAW_MODE_TURN, GAME_BUTTON_TURN},
                                       {JIGSAW_MODE_FLIP, GAME_BUTTON_FLIP}};

// An animation's piece that is not there.
constexpr u32 kNoPiece = 0xFFFFFFFFu;

// Modulo that lands in [0, n) for negative values too. For example, Wrap(-1, 4) gives -1 % 4 = -1,
// then (-1 + 4) % 4 = 3. n must not be zero.
i32 Wrap(i32 value, i32 n) { return ((value % n) + n) % n; }

}  // namespace

ScreenLayeredLevelJigsaw::ScreenLayeredLevelJigsaw(WorldContext* context, u32 index)
    : ScreenLayeredLevelMiniGame(context, index, true) {
    m_nType = SCREEN_TYPE_LEVEL_JIGSAW;
}

ScreenLayeredLevelJigsaw::~ScreenLayeredLevelJigsaw() = default;

// Uses nothrow new, so an allocation failure returns null instead of throwing.
ScreenLayeredBase* ScreenLayeredLevelJigsaw::Make(WorldContext* context, u32 index) {
    return new (std::nothrow) ScreenLayeredLevelJigsaw(context, index);
}

// With no current record this is 0, so every mode test on the result fails.
u16 ScreenLayeredLevelJigsaw::ModeFlags() const {
    const JigsawRecord* record = CurrentJigsawRecord();
    return record ? record->m_part.m_nModeFlags : 0;
}

u16 ScreenLayeredLevelJigsaw::GetReleaseSound() const {
    const JigsawRecord* record = CurrentJigsawRecord();
    return record ? record->m_part.m_nMoveSound : LEVEL_SOUND_NONE;
}

void ScreenLayeredLevelJigsaw::PlaySolvedSound() {
    if (const JigsawRecord* record = CurrentJigsawRecord()) PlayIndexedSound(record->m_part.m_nSolvedSound);
}

// --- Life ---

Result ScreenLayeredLevelJigsaw::Init() {
    // The base is initialised first. The end panel object and back texture are created only when
    // absent, so a repeated Init reuses them. The call fails if either one is still missing.
    if (Failed(ScreenLayeredLevelMiniGame::Init())) return ERR_FAIL;
    if (!m_pEndPanelObject) m_pEndPanelObject = NewFrameObject();
    if (!m_pBackTexture) m_pBackTexture = NewPictureTexture();
    return m_pEndPanelObject && m_pBackTexture ? ERR_OK : ERR_FAIL;
}

// The engine objects are destroyed only while an engine exists, but the pointers are cleared
// either way so Init creates new ones. The piece list is emptied before the base releases.
Result ScreenLayeredLevelJigsaw::Release() {
    if (C3DEngine* engine = World3DEngine(m_pContext)) {
        if (m_pEndPanelObject) engine->DestroyObject(m_pEndPanelObject);
        if (m_pBackTexture) engine->DestroyTexture(m_pBackTexture, 1);
    }
    m_pEndPanelObject = nullptr;
    m_pBackTexture = nullptr;
    m_aPieces.clear();
    return ScreenLayeredLevelMiniGame::Release();
}

// The two objects get Release() but their pointers are kept, so Init will not recreate them. The
// base's result is returned whatever happens here.
Result ScreenLayeredLevelJigsaw::UnloadReleaseModel() {
    const Result base = ScreenLayeredLevelMiniGame::UnloadReleaseModel();
    if (m_pEndPanelObject) m_pEndPanelObject->Release();
    if (m_pBackTexture) m_pBackTexture->Release();
    return base;
}

// --- Release data and progress ---

Result ScreenLayeredLevelJigsaw::ReadKindPart(CStream* stream) {
    // The part is read into a temporary, so a failed read stores nothing. On success the frame and
    // board object indices are taken, and each record's part is moved into its record.
    JigsawPart part;
    if (Failed(ReadJigsawPart(stream, m_nRecordCount, m_nObjectCount, &part))) return ERR_FAIL;
    m_nFrameObjectIndex = part.m_nFrameObject;
    m_nBoardObjectIndex = part.m_nBoardObject;
    for (u32 r = 0; r < m_nRecordCount; ++r) GetJigsawRecord(r)->m_part = std::move(part.m_aRecords[r]);
    return ERR_OK;
}

// Snapshots the pieces, solved flag, selection, buttons and the given charges. The writer is given
// the record's part alongside the progress. Fails without a current record.
Result ScreenLayeredLevelJigsaw::SaveKindProgress(CStream* stream, const MiniGameCharges& charges) {
    const JigsawRecord* record = CurrentJigsawRecord();
    if (!record) return ERR_FAIL;
    JigsawProgress progress;
    progress.m_aPieces = m_aPieces;
    progress.m_bSolved = m_bSolved;
    progress.m_nSelectedPiece = m_nSelectedPiece;
    std::copy(std::begin(m_abButtons), std::end(m_abButtons), progress.m_abButtons);
    progress.m_charges = charges;
    return WriteJigsawProgress(stream, record->m_part, progress);
}

// Progress is read into a temporary first, so members change only when the read succeeds.
Result ScreenLayeredLevelJigsaw::LoadKindProgress(CStream* stream, MiniGameCharges* charges) {
    const JigsawRecord* record = CurrentJigsawRecord();
    JigsawProgress progress;
    if (!record || Failed(ReadJigsawProgress(stream, record->m_part, &progress))) return ERR_FAIL;
    m_aPieces = std::move(progress.m_aPieces);
    m_bSolved = progress.m_bSolved;
    m_nSelectedPiece = progress.m_nSelectedPiece;
    std::copy(std::begin(progress.m_abButtons), std::end(progress.m_abButtons), m_abButtons);
    *charges = progress.m_charges;
    StartAnimation(JIGSAW_ANIM_IDLE, kNoPiece, kNoPiece);
    // The drag columns and drag offset are cleared so that a drag cut off by the save is not
    // resumed.
    m_nDragColumn = m_nDragRow = -1;
    std::fill(std::begin(m_vDrag), std::end(m_vDrag), 0.0f);
    return ERR_OK;
}

// --- Records ---

void ScreenLayeredLevelJigsaw::PlayRecordSounds() {
    // The base's sounds come first; the record's move and solved sounds are added after them.
    ScreenLayeredLevelMiniGame::PlayRecordSounds();
    const JigsawRecord* record = CurrentJigsawRecord();
    if (!record) return;
    AddRecordSound(record->m_part.m_nMoveSound, 0);
    AddRecordSound(record->m_part.m_nSolvedSound, 0);
}

// --- Scramble ---

void ScreenLayeredLevelJigsaw::StartAnimation(u32 state, u32 a, u32 b) {
    // Restarts progress at 0. Update advances it and returns to idle once it passes 1; a and b are
    // the positions the animation involves, or kNoPiece.
    m_nAnimState = state;
    m_nAnimA = a;
    m_nAnimB = b;
    m_fAnimProgress = 0.0f;
}

// Maps a random value to [0, n) by multiply and shift: (r × n) >> 32. For example, r = 0x80000000
// with n = 4 gives 2. When n is 0 the result is 0.
u32 ScreenLayeredLevelJigsaw::Draw(u32 n) const {
    return static_cast<u32>((static_cast<u64>(RandomNext(m_pContext)) * n) >> 32);
}

// Pass the even selected id. For each mode present in the flags, the chosen mode gets selected = 1
// and available = 0, and every other present mode gets the reverse. Modes absent from the flags
// keep their button values.
void ScreenLayeredLevelJigsaw::SelectMode(u32 selected) {
    const u16 flags = ModeFlags();
    for (const ModeButton& mode : kModeButtons) {
        if (!(flags & mode.flag)) continue;
        const bool chosen = mode.selected == selected;
        m_abButtons[mode.selected] = chosen ? 1 : 0;
        m_abButtons[mode.selected + 1] = chosen ? 0 : 1;
    }
}

// Resets selection, drag and level state. It selects the first present mode, resets the buttons,
// lays the pieces out in solved order and then scrambles them with random moves. It ends with no
// animation running.
Result ScreenLayeredLevelJigsaw::ScramblePieces(bool newLevel) {
    const JigsawRecord* record = CurrentJigsawRecord();
    m_bSolved = 0;
    m_nSelectedPiece = JIGSAW_NO_SELECTION;
    m_nLevelState = LEVEL_STATE_RECORD_START;
    m_nDragColumn = m_nDragRow = -1;
    std::fill(std::begin(m_vDrag), std::end(m_vDrag), 0.0f);
    const u16 flags = ModeFlags();
    for (const ModeButton& mode : kModeButtons) {
        if (flags & mode.flag) {
            SelectMode(mode.selected);
            break;
        }
    }
    ResetGameButtons(m_abButtons, newLevel);
    m_aPieces.assign(record ? JigsawPieceCount(record->m_part) : 0, JigsawPieceData{});
    // Each position holds its own piece number, which IsSolved reads as home.
    for (u32 i = 0; i < m_aPieces.size(); ++i) m_aPieces[i].m_nPiece = static_cast<u16>(i);
    // The reader refused records whose modes allow no move; passes and
    // redraws are still bounded, so an unlucky or tiny board ends with one
    // deterministic move instead of looping.
    if (record && flags != 0 && JigsawRecordValid(record->m_part)) {
        // Each pass makes m_nScrambleMoves moves. The loop runs a further pass only while the
        // board still reads solved, and the first pass always runs because the board starts in
        // solved order.
        const u32 moves = record->m_part.m_nScrambleMoves;
        for (u32 pass = 0; pass < JIGSAW_MAX_PASSES && IsSolved(); ++pass) {
            for (u32 m = 0; m < moves; ++m) {
                bool moved = false;
                // Up to JIGSAW_MAX_DRAWS random move types are tried. A type that cannot apply
                // returns false and another is drawn.
                for (u32 d = 0; d < JIGSAW_MAX_DRAWS && !moved; ++d) moved = ScrambleMove(Draw(kMoveTypes));
                if (!moved) ScrambleFallback();
            }
        }
        // A last deterministic move keeps the level from starting already solved.
        if (IsSolved()) ScrambleFallback();
    }
    StartAnimation(JIGSAW_ANIM_IDLE, kNoPiece, kNoPiece);
    return ERR_OK;
}

// Returns false when the drawn type cannot apply to this record, so the caller draws again. It
// also refuses when the board size does not match the record's piece count.
bool ScreenLayeredLevelJigsaw::ScrambleMove(u32 type) {
    const JigsawRecord* record = CurrentJigsawRecord();
    if (!record || PieceCount() != JigsawPieceCount(record->m_part)) return false;
    const JigsawRecordPart& part = record->m_part;
    const u32 columns = part.m_nColumns;
    const u32 rows = part.m_nRows;
    const u32 n = PieceCount();
    switch (type) {
        case kMoveGapOrLine: {
            // With a gap and drag mode, a move swaps the gap with a neighbour. Otherwise the move
            // turns a whole line.
            if (JigsawHasGap(part) && (part.m_nModeFlags & JIGSAW_MODE_DRAG)) {
                u32 gap = 0;
                if (!JigsawCanGapSlide(part) || !FindGap(&gap)) return false;
                const u32 c = gap % columns;
                const u32 r = gap / columns;
                const bool vertical = (part.m_nModeFlags & JIGSAW_MODE_VERTICAL) != 0;
                const bool horizontal = (part.m_nModeFlags & JIGSAW_MODE_HORIZONTAL) != 0;
                // The directions are up, down, left and right, each allowed only when its axis is
                // enabled and the neighbour exists. For a gap at (c=2, r=1) on a 3×3 board, right
                // is refused because 2 + 1 is not below 3.
                const bool allowed[kDirections] = {vertical && r > 0, vertical && r + 1 < rows,
                                                   horizontal && c > 0, horizontal && c + 1 < columns};
                const i32 step[kDirections] = {-static_cast<i32>(columns), static_cast<i32>(columns), -1, 1};
                u32 d = kDirections;
                for (u32 k = 0; k < JIGSAW_MAX_DRAWS && d == kDirections; ++k) {
                    const u32 drawn = Draw(kDirections);
                    if (allowed[drawn]) d = drawn;
                }
                // After the random draws fail, the first allowed direction is taken, so a move is
                // found whenever any direction is allowed.
                for (u32 k = 0; k < kDirections && d == kDirections; ++k) {
                    if (allowed[k]) d = k;
                }
                if (d == kDirections) return false;
                std::swap(m_aPieces[gap], m_aPieces[static_cast<u32>(static_cast<i32>(gap) + step[d])]);
                return true;
            }
            if (!JigsawCanTurnLine(part)) return false;
            // A line turns by 1 to its length - 1 places, so the move always changes it.
            if (Draw(4) < 2) {
                // Draw(4) < 2 picks a column turn half the time. When the chosen axis is disabled
                // or its line is too short, the call returns false and the caller redraws.
                if (!(part.m_nModeFlags & JIGSAW_MODE_VERTICAL) || rows < 2) return false;
                const u32 column = Draw(columns);
                // The shift lies in 1 to rows − 1. For example, with rows = 4, Draw(3) gives 0 to
                // 2, so the shift is 1 to 3.
                TurnColumn(column, static_cast<i32>(1 + Draw(rows - 1)));
            } else {
                if (!(part.m_nModeFlags & JIGSAW_MODE_HORIZONTAL) || columns < 2) return false;
                const u32 row = Draw(rows);
                TurnRow(row, static_cast<i32>(1 + Draw(columns - 1)));
            }
            return true;
        }
        case kMoveSwap: {
            if (!JigsawCanSwap(part)) return false;
            const u32 a = Draw(n);
            u32 b = a;
            // b is redrawn until it differs from a. If every draw matched, the next position is
            // taken: with n = 5 and a = 4, b becomes 0.
            for (u32 k = 0; k < JIGSAW_MAX_DRAWS && b == a; ++k) b = Draw(n);
            if (b == a) b = (a + 1) % n;
            std::swap(m_aPieces[a], m_aPieces[b]);
            return true;
        }
        case kMoveTurn: {
            if (!(part.m_nModeFlags & JIGSAW_MODE_TURN) || n == 0) return false;
            JigsawPieceData& piece = m_aPieces[Draw(n)];
            // One quarter-step of turn, wrapping at JIGSAW_TURN_COUNT.
            piece.m_nTurn = static_cast<u8>((piece.m_nTurn + 1) % JIGSAW_TURN_COUNT);
            return true;
        }
        case kMoveFlip:
            if (!(part.m_nModeFlags & JIGSAW_MODE_FLIP) || n == 0) return false;
            m_aPieces[Draw(n)].m_bFlipped ^= 1;
            return true;
        default:
            return false;
    }
}

// Makes one deterministic move, tried in this order: slide the gap, turn a line, swap positions 0
// and 1, then turn or flip one piece. It does nothing when no option applies or the board size
// does not match.
void ScreenLayeredLevelJigsaw::ScrambleFallback() {
    const JigsawRecord* record = CurrentJigsawRecord();
    if (!record || PieceCount() != JigsawPieceCount(record->m_part) || !JigsawRecordValid(record->m_part)) return;
    const JigsawRecordPart& part = record->m_part;
    const u32 n = PieceCount();
    u32 gap = 0;
    const bool hasGap = FindGap(&gap);
    if (JigsawCanGapSlide(part) && hasGap) {
        const u32 columns = part.m_nColumns;
        const u32 c = gap % columns;
        const u32 r = gap / columns;
        u32 other = gap;
        // A horizontal neighbour is preferred: the right one, or the left one for a gap in the
        // last column. For example, with 3 columns and the gap at 2, the other position is 1.
        // Without horizontal mode the cell below is used, or the one above in the last row.
        if ((part.m_nModeFlags & JIGSAW_MODE_HORIZONTAL) && columns >= 2) {
            other = c + 1 < columns ? gap + 1 : gap - 1;
        } else {
            other = r + 1 < part.m_nRows ? gap + columns : gap - columns;
        }
        std::swap(m_aPieces[gap], m_aPieces[other]);
    } else if (JigsawCanTurnLine(part)) {
        // Turns column 0 down by one when vertical turns are possible; otherwise turns row 0 right
        // by one.
        if ((part.m_nModeFlags & JIGSAW_MODE_VERTICAL) && part.m_nRows >= 2) {
            TurnColumn(0, 1);
        } else {
            TurnRow(0, 1);
        }
    } else if (JigsawCanSwap(part)) {
        std::swap(m_aPieces[0], m_aPieces[1]);
    } else if (JigsawCanTurnOrFlipPiece(part)) {
        // the first position that is not the gap's number counts in the solved test
        const u32 p = JigsawHasGap(part) && part.m_nGapPiece == 0 && n > 1 ? 1 : 0;
        // A turn is preferred when turn mode is set; otherwise the piece is flipped.
        if (part.m_nModeFlags & JIGSAW_MODE_TURN) {
            m_aPieces[p].m_nTurn = static_cast<u8>((m_aPieces[p].m_nTurn + 1) % JIGSAW_TURN_COUNT);
        } else {
            m_aPieces[p].m_bFlipped ^= 1;
        }
    }
}

// --- Board ---

bool ScreenLayeredLevelJigsaw::IsSolved() const {
    // Solved when every position holds its own piece unturned and unflipped. The position whose
    // index equals the gap piece number is skipped whatever it holds. An empty board reads solved.
    const JigsawRecord* record = CurrentJigsawRecord();
    const u32 gap = record ? record->m_part.m_nGapPiece : JIGSAW_NO_GAP;
    for (u32 i = 0; i < m_aPieces.size(); ++i) {
        if (i == gap) continue;
        const JigsawPieceData& p = m_aPieces[i];
        if (p.m_nPiece != i || p.m_bFlipped || p.m_nTurn) return false;
    }
    return true;
}

// A linear search for the gap piece's number; the position returned is a board index. On false,
// *position is left untouched.
bool ScreenLayeredLevelJigsaw::FindGap(u32* position) const {
    const JigsawRecord* record = CurrentJigsawRecord();
    if (!record || !JigsawHasGap(record->m_part)) return false;
    for (u32 i = 0; i < m_aPieces.size(); ++i) {
        if (m_aPieces[i].m_nPiece == record->m_part.m_nGapPiece) {
            *position = i;
            return true;
        }
    }
    return false;
}

// Gives the side on which cell (column, row) may enter the gap: UP when the cell is directly below
// the gap. For example, a gap at (1,0) and a cell at (1,1) give UP. Returns 0 for non-neighbours,
// for the gap itself and when there is no gap.
u8 ScreenLayeredLevelJigsaw::GapDirections(u32 column, u32 row) const {
    const JigsawRecord* record = CurrentJigsawRecord();
    u32 gap = 0;
    if (!record || !FindGap(&gap)) return 0;
    const u32 columns = record->m_part.m_nColumns;
    const u32 gc = gap % columns;
    const u32 gr = gap / columns;
    if (gc == column && gr + 1 == row) return JIGSAW_MARK_UP;
    if (gc == column && gr == row + 1) return JIGSAW_MARK_DOWN;
    if (gr == row && gc + 1 == column) return JIGSAW_MARK_LEFT;
    if (gr == row && gc == column + 1) return JIGSAW_MARK_RIGHT;
    return 0;
}

// position must be the board index of (column, row). The slide happens only when that cell touches
// the gap on an axis whose mode is enabled; it then starts a slide animation from the position to
// the gap.
bool ScreenLayeredLevelJigsaw::SlideIntoGap(u32 column, u32 row, u32 position) {
    const JigsawRecord* record = CurrentJigsawRecord();
    u32 gap = 0;
    if (!record || position >= m_aPieces.size() || !FindGap(&gap)) return false;
    const u16 flags = record->m_part.m_nModeFlags;
    const u8 side = GapDirections(column, row);
    const bool vertical = (flags & JIGSAW_MODE_VERTICAL) && (side == JIGSAW_MARK_UP || side == JIGSAW_MARK_DOWN);
    const bool horizontal =
        (flags & JIGSAW_MODE_HORIZONTAL) && (side == JIGSAW_MARK_LEFT || side == JIGSAW_MARK_RIGHT);
    if (!vertical && !horizontal) return false;
    std::swap(m_aPieces[position], m_aPieces[gap]);
    StartAnimation(JIGSAW_ANIM_SLIDE, position, gap);
    return true;
}

bool ScreenLayeredLevelJigsaw::SwapPieces(u32 a, u32 b) {
    if (a >= m_aPieces.size() || b >= m_aPieces.size()) return false;
    std::swap(m_aPieces[a], m_aPieces[b]);
    StartAnimation(JIGSAW_ANIM_SWAP, a, b);
    return true;
}

bool ScreenLayeredLevelJigsaw::TurnPiece(u32 position) {
    if (position >= m_aPieces.size()) return false;
    JigsawPieceData& p = m_aPieces[position];
    p.m_nTurn = static_cast<u8>((p.m_nTurn + 1) % JIGSAW_TURN_COUNT);
    StartAnimation(JIGSAW_ANIM_TURN, position, kNoPiece);
    return true;
}

// Starts no animation, unlike the other moves, so AfterMove can test for solved straight away.
bool ScreenLayeredLevelJigsaw::FlipPiece(u32 position) {
    if (position >= m_aPieces.size()) return false;
    m_aPieces[position].m_bFlipped ^= 1;
    return true;
}

// The piece in row r moves to row Wrap(r + shift), so a positive shift moves pieces down. With 3
// rows and shift 1: 0→1, 1→2, 2→0. A temporary line keeps sources from being overwritten, and
// nothing happens if the column is out of range or the board size does not match.
void ScreenLayeredLevelJigsaw::TurnColumn(u32 column, i32 shift) {
    const JigsawRecord* record = CurrentJigsawRecord();
    if (!record) return;
    const u32 columns = record->m_part.m_nColumns;
    const i32 rows = record->m_part.m_nRows;
    if (column >= columns || m_aPieces.size() != std::size_t(columns) * u32(rows)) return;
    std::vector<JigsawPieceData> line(static_cast<std::size_t>(rows));
    for (i32 r = 0; r < rows; ++r) line[static_cast<std::size_t>(Wrap(r + shift, rows))] = m_aPieces[u32(r) * columns + column];
    for (i32 r = 0; r < rows; ++r) m_aPieces[u32(r) * columns + column] = line[static_cast<std::size_t>(r)];
}

// The same as TurnColumn along a row: a positive shift moves pieces right, a negative one left
// through Wrap. The row is copied out first because its destination cells overlap its source.
void ScreenLayeredLevelJigsaw::TurnRow(u32 row, i32 shift) {
    const JigsawRecord* record = CurrentJigsawRecord();
    if (!record) return;
    const i32 columns = record->m_part.m_nColumns;
    if (row >= record->m_part.m_nRows || m_aPieces.size() != std::size_t(u32(columns)) * record->m_part.m_nRows) return;
    const auto first = m_aPieces.begin() + static_cast<std::ptrdiff_t>(row * u32(columns));
    std::vector<JigsawPieceData> line(first, first + columns);
    for (i32 c = 0; c < columns; ++c) *(first + Wrap(c + shift, columns)) = line[static_cast<std::size_t>(c)];
}

// Hints are awarded only when reward is set, and only with a world, its hint object and a record
// present.
void ScreenLayeredLevelJigsaw::OnSolved(bool reward) {
    GameContext* world = World();
    const JigsawRecord* record = CurrentJigsawRecord();
    if (world) world->EnterLevelEndPanel();
    if (reward && world && world->m_pHint && record) world->m_pHint->AddHints(record->m_part.m_nHintReward);
    PlaySolvedSound();
}

// Every piece is put home at once and marked solved without a hint reward. The animation is
// stopped so Update does not re-test the board.
void ScreenLayeredLevelJigsaw::SolveAtOnce() {
    for (u32 i = 0; i < m_aPieces.size(); ++i) m_aPieces[i] = {static_cast<u16>(i), 0, 0, 0};
    m_nAnimState = JIGSAW_ANIM_IDLE;
    m_nSelectedPiece = JIGSAW_NO_SELECTION;
    m_bSolved = 1;
    OnSolved(false);
}

// While an animation runs, the solved test is left to Update, which runs it when the animation
// ends. The selection is cleared either way.
void ScreenLayeredLevelJigsaw::AfterMove() {
    if (m_nAnimState == JIGSAW_ANIM_IDLE) {
        m_bSolved = IsSolved() ? 1 : 0;
        if (m_bSolved) OnSolved(true);
    }
    m_nSelectedPiece = JIGSAW_NO_SELECTION;
}

// Position (c, r) shows only if it is on the board, is not the gap's number, and is clear in the
// column mask, the row mask and both cell masks. MaskA is indexed column-major and MaskB
// row-major: on a 3×2 board, position 4 is (1,1), MaskA[3] and MaskB[4].
bool ScreenLayeredLevelJigsaw::EndPanelShows(u32 position) const {
    const JigsawRecord* record = CurrentJigsawRecord();
    if (!record) return false;
    const JigsawRecordPart& part = record->m_part;
    const u32 columns = part.m_nColumns;
    const u32 rows = part.m_nRows;
    if (position >= columns * rows || position == part.m_nGapPiece) return false;
    const u32 c = position % columns;
    const u32 r = position / columns;
    return !part.m_aColumnMask[c] && !part.m_aRowMask[r] && !part.m_aMaskA[c * rows + r] &&
           !part.m_aMaskB[r * columns + c];
}

// --- The frame ---

Result ScreenLayeredLevelJigsaw::UpdateLevelEnd() {
    const JigsawRecord* record = CurrentJigsawRecord();
    if (!record) return ERR_OK;
    // Leaves for the record's next level or record only once solved and when the base allows it.
    if (m_bSolved && CanLeaveWonRecord()) LeaveWonRecord(record->m_part.m_nNextLevel, record->m_part.m_nNextRecord);
    return ERR_OK;
}

// Borders and charges update every frame, idle or not. The !(> 1) test also keeps a NaN progress
// from ending the animation.
void ScreenLayeredLevelJigsaw::Update() {
    GameContext* world = World();
    if (!world || !CurrentJigsawRecord()) return;
    if (world->m_pBorders) world->m_pBorders->Update();
    UpdateCharges(m_abButtons);
    if (m_nAnimState == JIGSAW_ANIM_IDLE) return;
    m_fAnimProgress += static_cast<f32>(m_pContext->m_fFrameRatio) * kAnimSpeed;
    if (!(m_fAnimProgress > 1.0f)) return;
    m_nAnimState = JIGSAW_ANIM_IDLE;
    m_fAnimProgress = 0.0f;
    m_bSolved = IsSolved() ? 1 : 0;
    if (m_bSolved) OnSolved(true);
}

// --- Input ---

bool ScreenLayeredLevelJigsaw::HitTestPiece(f32 x, f32 y, u32* column, u32* row) const {
    const JigsawRecord* record = CurrentJigsawRecord();
    if (!record) return false;
    const f32 origin[2] = {m_fBoardLeft, m_fBoardTop};
    // Coordinates are in board space (callers pass ToBoardPoint's result). The grid starts at the
    // board's top-left corner with the current cell size.
    return HitTestGrid(x, y, origin, m_fCellWidth, m_fCellHeight, record->m_part.m_nColumns, record->m_part.m_nRows,
                       column, row);
}

// Clears all slide marks and records the pressed cell, unless it is the gap or off the board. In
// slide mode it marks the pieces a drag would move. It stores the point for OnMouseMove's deltas.
Result ScreenLayeredLevelJigsaw::OnMouseDown(f32 x, f32 y) {
    const JigsawRecord* record = CurrentJigsawRecord();
    if (!record || !Playing()) return ERR_FAIL;
    f32 p[3];
    ToBoardPoint(x, y, p);
    for (JigsawPieceData& piece : m_aPieces) piece.m_nSlideDirs = 0;
    const JigsawRecordPart& part = record->m_part;
    const u32 columns = part.m_nColumns;
    const u32 rows = part.m_nRows;
    u32 column = 0;
    u32 row = 0;
    const bool hit = HitTestPiece(p[0], p[1], &column, &row) && row * columns + column < m_aPieces.size();
    u32 gap = 0;
    const bool hasGap = FindGap(&gap);
    if (hit && !(hasGap && gap == row * columns + column)) {
        m_nDragColumn = static_cast<i32>(column);
        m_nDragRow = static_cast<i32>(row);
    } else {
        m_nDragColumn = m_nDragRow = -1;
    }
    const u16 flags = part.m_nModeFlags;
    // Slide mode needs the drag button and drag flag, and no line turning, which uses drags
    // differently.
    const bool slideMode = m_abButtons[GAME_BUTTON_DRAG] && (flags & JIGSAW_MODE_DRAG) && !(flags & JIGSAW_MODE_LINE_TURN);
    if (slideMode && m_nDragColumn >= 0 && hasGap) {
        const u32 held = row * columns + column;
        m_aPieces[held].m_nSlideDirs = GapDirections(column, row);
        if (m_aPieces[held].m_nSlideDirs == 0) {
            // A farther gap in line: every piece between it and the pressed one moves with it.
            const u32 gc = gap % columns;
            const u32 gr = gap / columns;
            // A farther gap in the same column or row marks the whole run. For example, with the
            // gap at row 0 and row 3 pressed, rows 1 to 3 get UP.
            if (gc == column && gr < row) {
                for (u32 r = gr + 1; r <= row; ++r) m_aPieces[r * columns + column].m_nSlideDirs = JIGSAW_MARK_UP;
            } else if (gc == column && gr > row && gr < rows) {
                for (u32 r = row; r < gr; ++r) m_aPieces[r * columns + column].m_nSlideDirs = JIGSAW_MARK_DOWN;
            } else if (gr == row && gc < column) {
                for (u32 c = gc + 1; c <= column; ++c) m_aPieces[row * columns + c].m_nSlideDirs = JIGSAW_MARK_LEFT;
            } else if (gr == row && gc > column) {
                for (u32 c = column; c < gc; ++c) m_aPieces[row * columns + c].m_nSlideDirs = JIGSAW_MARK_RIGHT;
            }
        }
    }
    std::fill(std::begin(m_vDrag), std::end(m_vDrag), 0.0f);
    std::copy(p, p + 3, m_vLastPoint);
    return ERR_FAIL;
}

// The last point is updated before the mode checks, so deltas stay right even while no drag
// applies.
Result ScreenLayeredLevelJigsaw::OnMouseMove(f32 x, f32 y, f32) {
    const JigsawRecord* record = CurrentJigsawRecord();
    if (!record || !Playing()) return ERR_FAIL;
    f32 p[3];
    ToBoardPoint(x, y, p);
    const f32 dx = p[0] - m_vLastPoint[0];
    const f32 dy = p[1] - m_vLastPoint[1];
    std::copy(p, p + 3, m_vLastPoint);
    const u16 flags = record->m_part.m_nModeFlags;
    if (!m_abButtons[GAME_BUTTON_DRAG] || !(flags & JIGSAW_MODE_DRAG)) return ERR_FAIL;
    if (m_nDragColumn < 0 && m_nDragRow < 0) return ERR_FAIL;
    const bool lines = (flags & JIGSAW_MODE_LINE_TURN) != 0;
    // While both coordinates are held, each move picks the axis of larger motion (x if horizontal,
    // otherwise y if vertical). In line mode, picking an axis drops the other coordinate, so later
    // moves follow the else branches along that axis only.
    if (m_nDragColumn >= 0 && m_nDragRow >= 0) {
        if (std::fabs(dy) < std::fabs(dx) && (flags & JIGSAW_MODE_HORIZONTAL)) {
            m_vDrag[0] += dx;
            if (lines) m_nDragColumn = -1;
        } else if (flags & JIGSAW_MODE_VERTICAL) {
            m_vDrag[1] += dy;
            if (lines) m_nDragRow = -1;
        }
    } else if (m_vDrag[0] != 0.0f && (flags & JIGSAW_MODE_HORIZONTAL)) {
        m_vDrag[0] += dx;
    } else if (m_vDrag[1] != 0.0f && (flags & JIGSAW_MODE_VERTICAL)) {
        m_vDrag[1] += dy;
    }
    // A slide moves at most one cell, so the offset is held within one cell each way. For example,
    // with a cell width of 64, a drag of 100 becomes 64.
    if (!lines) {
        m_vDrag[0] = std::clamp(m_vDrag[0], -m_fCellWidth, m_fCellWidth);
        m_vDrag[1] = std::clamp(m_vDrag[1], -m_fCellHeight, m_fCellHeight);
    }
    return ERR_FAIL;
}

// Callers must have a current record. The held piece must carry the mark, share the gap's column
// or row, and move towards the gap. Each piece steps into the next cell and the gap takes the held
// position. With 4 columns, gap 1, held 9 and UP: 1←5, 5←9, 9←gap.
bool ScreenLayeredLevelJigsaw::SlideRun(u32 gap, u32 held, u8 mark) {
    const u32 columns = CurrentJigsawRecord()->m_part.m_nColumns;
    if (held >= m_aPieces.size() || !(m_aPieces[held].m_nSlideDirs & mark)) return false;
    // The run from the gap's neighbour to the held piece, all in the gap's line.
    const bool vertical = mark == JIGSAW_MARK_UP || mark == JIGSAW_MARK_DOWN;
    if (vertical ? gap % columns != held % columns : gap / columns != held / columns) return false;
    const i32 step = (vertical ? static_cast<i32>(columns) : 1) * (gap < held ? 1 : -1);
    const bool towardsGap = (mark == JIGSAW_MARK_UP || mark == JIGSAW_MARK_LEFT) ? gap < held : gap > held;
    if (!towardsGap) return false;
    const JigsawPieceData empty = m_aPieces[gap];
    u32 at = gap;
    while (at != held) {
        const u32 next = static_cast<u32>(static_cast<i32>(at) + step);
        m_aPieces[at] = m_aPieces[next];
        at = next;
    }
    m_aPieces[held] = empty;
    return true;
}

// A drag past half a cell picks the side, tested in the order left, right, up, down, and only when
// a cell exists beyond the gap on that side. For example, with a width of 80, a drag of -50 < -40
// gives LEFT. The true result reports the threshold was crossed, whatever SlideRun then does.
bool ScreenLayeredLevelJigsaw::ReleaseSlide() {
    const JigsawRecordPart& part = CurrentJigsawRecord()->m_part;
    const u16 flags = part.m_nModeFlags;
    const u32 columns = part.m_nColumns;
    const u32 rows = part.m_nRows;
    u32 gap = 0;
    // A board without its gap piece slides nothing.
    if (!FindGap(&gap)) return false;
    const u32 gc = gap % columns;
    const u32 gr = gap / columns;
    const f32 halfW = m_fCellWidth / 2.0f;
    const f32 halfH = m_fCellHeight / 2.0f;
    u8 mark = 0;
    if ((flags & JIGSAW_MODE_HORIZONTAL) && m_vDrag[0] < -halfW && gc + 1 < columns) {
        mark = JIGSAW_MARK_LEFT;
    } else if ((flags & JIGSAW_MODE_HORIZONTAL) && m_vDrag[0] > halfW && gc > 0) {
        mark = JIGSAW_MARK_RIGHT;
    } else if ((flags & JIGSAW_MODE_VERTICAL) && m_vDrag[1] < -halfH && gr + 1 < rows) {
        mark = JIGSAW_MARK_UP;
    } else if ((flags & JIGSAW_MODE_VERTICAL) && m_vDrag[1] > halfH && gr > 0) {
        mark = JIGSAW_MARK_DOWN;
    }
    if (mark == 0) return false;
    if (m_nDragColumn >= 0 && m_nDragRow >= 0) {
        SlideRun(gap, static_cast<u32>(m_nDragRow) * columns + static_cast<u32>(m_nDragColumn), mark);
    }
    return true;
}

// In line mode, a vertical offset within half a cell counts as a row drag and is turned by the
// cells DragCells returns. Otherwise a slide is released. The move sound plays whenever a cell was
// held, and all drag state is cleared afterwards.
Result ScreenLayeredLevelJigsaw::OnMouseUp(f32, f32) {
    const JigsawRecord* record = CurrentJigsawRecord();
    if (!record || !Playing()) return ERR_FAIL;
    const JigsawRecordPart& part = record->m_part;
    const u16 flags = part.m_nModeFlags;
    const bool held = m_nDragColumn >= 0 || m_nDragRow >= 0;
    bool settle = false;
    if (flags & JIGSAW_MODE_LINE_TURN) {
        const f32 w = m_fCellWidth;
        const f32 h = m_fCellHeight;
        const bool alongRow = -h / 2.0f <= m_vDrag[1] && m_vDrag[1] <= h / 2.0f;
        const i32 k = alongRow ? ScreenLayeredLevelMatch3::DragCells(m_vDrag[0], w)
                               : ScreenLayeredLevelMatch3::DragCells(m_vDrag[1], h);
        if (k != 0 && alongRow && m_nDragRow >= 0) {
            TurnRow(static_cast<u32>(m_nDragRow), k);
            settle = true;
        } else if (k != 0 && !alongRow && m_nDragColumn >= 0) {
            TurnColumn(static_cast<u32>(m_nDragColumn), k);
            settle = true;
        }
    } else if (m_abButtons[GAME_BUTTON_DRAG] && (flags & JIGSAW_MODE_DRAG)) {
        settle = ReleaseSlide();
    }
    if (held) PlayMoveSound();
    if (settle) AfterMove();
    for (JigsawPieceData& piece : m_aPieces) piece.m_nSlideDirs = 0;
    m_nDragColumn = m_nDragRow = -1;
    std::fill(std::begin(m_vDrag), std::end(m_vDrag), 0.0f);
    std::fill(std::begin(m_vLastPoint), std::end(m_vLastPoint), 0.0f);
    return ERR_FAIL;
}

// Redeal rescrambles with newLevel false. Solve only opens the end panel. Skip solves at once
// without hints. The *_AVAILABLE buttons switch to the mode whose selected id is button − 1 and
// drop the selection.
void ScreenLayeredLevelJigsaw::PressButton(u32 button) {
    switch (button) {
        case GAME_BUTTON_REDEAL:
            ScramblePieces(false);
            PlayMoveSound();
            break;
        case GAME_BUTTON_SOLVE:
            if (GameContext* world = World()) world->EnterLevelEndPanel();
            PlayMoveSound();
            break;
        case GAME_BUTTON_SKIP:
            SolveAtOnce();
            break;
        case GAME_BUTTON_DRAG_AVAILABLE:
        case GAME_BUTTON_SWAP_AVAILABLE:
        case GAME_BUTTON_TURN_AVAILABLE:
        case GAME_BUTTON_FLIP_AVAILABLE: {
            const auto mode = std::find_if(std::begin(kModeButtons), std::end(kModeButtons),
                                           [&](const ModeButton& m) { return m.selected + 1 == button; });
            if (!(ModeFlags() & mode->flag)) break;
            SelectMode(button - 1);
            m_nSelectedPiece = JIGSAW_NO_SELECTION;
            PlayMoveSound();
            break;
        }
        default:
            break;
    }
}

// Stars and the exit take the click first. Game buttons are pressed before the board is tested.
// Clicking the gap or off the board does nothing, and clicking the selected piece deselects it.
Result ScreenLayeredLevelJigsaw::OnMouseClick(f32 x, f32 y) {
    if (Succeeded(TryCollectStar(x, y, -1)) || Succeeded(ClickExit(x, y))) return ERR_OK;
    const JigsawRecord* record = CurrentJigsawRecord();
    if (!record || !Playing()) return ERR_FAIL;
    const JigsawRecordPart& part = record->m_part;
    const u16 flags = part.m_nModeFlags;
    f32 p[3];
    ToBoardPoint(x, y, p);
    PressButton(ClickedGameButton());
    u32 column = 0;
    u32 row = 0;
    if (!HitTestPiece(p[0], p[1], &column, &row)) return ERR_FAIL;
    const u32 i = row * part.m_nColumns + column;
    u32 gap = 0;
    if (i >= m_aPieces.size() || (FindGap(&gap) && gap == i)) return ERR_FAIL;
    if (i == m_nSelectedPiece) {
        m_nSelectedPiece = JIGSAW_NO_SELECTION;
        return ERR_FAIL;
    }
    bool moved = false;
    // A selection outside the board counts as none. The first enabled mode among drag (with a
    // gap), swap, turn and flip decides; in swap mode the first click only selects.
    if (m_nSelectedPiece == JIGSAW_NO_SELECTION || m_nSelectedPiece >= m_aPieces.size()) {
        if (m_abButtons[GAME_BUTTON_DRAG] && JigsawHasGap(part) && (flags & JIGSAW_MODE_DRAG)) {
            moved = SlideIntoGap(column, row, i);
        } else if (m_abButtons[GAME_BUTTON_SWAP] && (flags & JIGSAW_MODE_SWAP)) {
            m_nSelectedPiece = static_cast<u16>(i);
        } else if (m_abButtons[GAME_BUTTON_TURN] && (flags & JIGSAW_MODE_TURN)) {
            moved = TurnPiece(i);
        } else if (m_abButtons[GAME_BUTTON_FLIP] && (flags & JIGSAW_MODE_FLIP)) {
            moved = FlipPiece(i);
        }
    } else if (m_abButtons[GAME_BUTTON_SWAP]) {
        if (flags & JIGSAW_MODE_SWAP) {
            moved = SwapPieces(m_nSelectedPiece, i);
            m_nSelectedPiece = JIGSAW_NO_SELECTION;
        } else {
            m_nSelectedPiece = static_cast<u16>(i);
        }
    }
    if (!moved) return ERR_FAIL;
    PlayMoveSound();
    AfterMove();
    return ERR_OK;
}

// Drag mode always waits and swap, turn or flip never do; otherwise the base decides.
bool ScreenLayeredLevelJigsaw::IsWaiting() {
    if (m_abButtons[GAME_BUTTON_DRAG]) return true;
    if (m_abButtons[GAME_BUTTON_SWAP] || m_abButtons[GAME_BUTTON_TURN] || m_abButtons[GAME_BUTTON_FLIP]) return false;
    return ScreenLayeredLevelMiniGame::IsWaiting();
}
