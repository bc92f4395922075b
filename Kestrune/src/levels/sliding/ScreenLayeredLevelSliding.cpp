// The sliding-block level's life, release data, progress and records,
// the board's reset, the drags and moves under the board rules, the win and
// the glide out, the in-game buttons.
#include "Kestrune/levels/sliding/ScreenLayeredLevelSliding.h"

#include <algorithm>
#include <cmath>

#include "Kestrune/game/GameContext.h"
#include "Kestrune/game/GameData.h"
#include "Kestrune/overlay/Borders.h"
#include "Kestrune/overlay/Hint.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D/Math.h"

ScreenLayeredLevelSliding::ScreenLayeredLevelSliding(WorldContext* context, u32 index)
    : ScreenLayeredLevelMiniGame(context, index, true) {
    m_nType = SCREEN_TYPE_LEVEL_SLIDING;
}

ScreenLayeredLevelSliding::~ScreenLayeredLevelSliding() = default;

// Allocation failure gives null instead of throwing, so the caller gets null when memory runs out.
ScreenLayeredBase* ScreenLayeredLevelSliding::Make(WorldContext* context, u32 index) {
    return new (std::nothrow) ScreenLayeredLevelSliding(context, index);
}

// Releasing a piece plays the current record's move sound; with no current record there is no
// sound.
u16 ScreenLayeredLevelSliding::GetReleaseSound() const {
    const SlidingRecord* record = CurrentSlidingRecord();
    return record ? record->m_part.m_nMoveSound : LEVEL_SOUND_NONE;
}

// The layout the player must reach: the help layout once the solve button was used, else the start
// layout. With no current record, a static empty vector is returned so the reference stays valid,
// and IsSlidingSolved then fails for any non-empty board.
const std::vector<SlidingCell>& ScreenLayeredLevelSliding::LayoutInUse() const {
    static const std::vector<SlidingCell> kNone;
    const SlidingRecord* record = CurrentSlidingRecord();
    if (!record) return kNone;
    return m_bHelpLayout ? record->m_part.m_aHelpLayout : record->m_part.m_aStartLayout;
}

// The side the key glides out through follows the same layout choice; with no record it falls back
// to the first row.
u32 ScreenLayeredLevelSliding::ExitInUse() const {
    const SlidingRecord* record = CurrentSlidingRecord();
    if (!record) return SLIDING_EXIT_FIRST_ROW;
    return m_bHelpLayout ? record->m_part.m_nHelpExit : record->m_part.m_nStartExit;
}

// --- Life ---

Result ScreenLayeredLevelSliding::Release() {
    m_aBoard.clear();
    return ScreenLayeredLevelMiniGame::Release();
}

// --- Release data and progress ---

Result ScreenLayeredLevelSliding::ReadKindPart(CStream* stream) {
    // ReadSlidingPart reads one part per record. The picture texture and board object index are
    // kept on the screen, and each record takes its own part by move, so part.m_aRecords must not
    // be read again after this loop.
    SlidingPart part;
    if (Failed(ReadSlidingPart(stream, m_nRecordCount, m_nObjectCount, &part))) return ERR_FAIL;
    m_nPictureTexture = part.m_nPictureTexture;
    m_nBoardObjectIndex = part.m_nBoardObject;
    for (u32 r = 0; r < m_nRecordCount; ++r) GetSlidingRecord(r)->m_part = std::move(part.m_aRecords[r]);
    return ERR_OK;
}

// Writes the board, the layout choice, the solve request, the button states and the charges passed
// in, formatted against the current record's part. Fails with no current record.
Result ScreenLayeredLevelSliding::SaveKindProgress(CStream* stream, const MiniGameCharges& charges) {
    const SlidingRecord* record = CurrentSlidingRecord();
    if (!record) return ERR_FAIL;
    SlidingProgress progress;
    progress.m_aBoard = m_aBoard;
    progress.m_bHelpLayout = m_bHelpLayout;
    // a request of an unsolved board (the skip) is not kept: the puzzle comes back
    progress.m_bSolveRequest = m_bSolveRequest && m_bSolved ? 1 : 0;
    std::copy(std::begin(m_abButtons), std::end(m_abButtons), progress.m_abButtons);
    progress.m_charges = charges;
    return WriteSlidingProgress(stream, record->m_part, progress);
}

// m_bSolved is not read from the save. It is recomputed by comparing the board with the layout in
// use. m_fProgress restarts at zero, so a board saved mid-glide glides again from the start, and
// any drag is dropped.
Result ScreenLayeredLevelSliding::LoadKindProgress(CStream* stream, MiniGameCharges* charges) {
    const SlidingRecord* record = CurrentSlidingRecord();
    SlidingProgress progress;
    if (!record || Failed(ReadSlidingProgress(stream, record->m_part, &progress))) return ERR_FAIL;
    m_aBoard = std::move(progress.m_aBoard);
    m_bHelpLayout = progress.m_bHelpLayout ? 1 : 0;
    m_bSolveRequest = progress.m_bSolveRequest ? 1 : 0;
    m_bSolved = IsSlidingSolved(m_aBoard, LayoutInUse()) ? 1 : 0;
    std::copy(std::begin(progress.m_abButtons), std::end(progress.m_abButtons), m_abButtons);
    *charges = progress.m_charges;
    m_fProgress = 0.0f;
    ClearDrag();
    return ERR_OK;
}

// --- Records ---

void ScreenLayeredLevelSliding::PlayRecordSounds() {
    // Adds the record's move and solved sounds after those of the shared mini-game.
    ScreenLayeredLevelMiniGame::PlayRecordSounds();
    const SlidingRecord* record = CurrentSlidingRecord();
    if (!record) return;
    AddRecordSound(record->m_part.m_nMoveSound, 0);
    AddRecordSound(record->m_part.m_nSolvedSound, 0);
}

// A new record always opens on the start layout with the buttons fully reset. BuildBoard's result
// is then the result of the start.
Result ScreenLayeredLevelSliding::StartKindRecord() {
    m_bHelpLayout = 0;
    ResetBoard(true);
    return BuildBoard();
}

// Shared by record start, redeal and solve. It clears the solve flags and the glide, returns the
// level state to record start, copies the layout in use into the board and drops any drag.
// m_bHelpLayout is left alone, so a redeal after solve deals the help layout again.
void ScreenLayeredLevelSliding::ResetBoard(bool resetButtons) {
    m_bSolveRequest = 0;
    m_bSolved = 0;
    m_fProgress = 0.0f;
    m_nLevelState = LEVEL_STATE_RECORD_START;
    m_aBoard = LayoutInUse();
    ClearDrag();
    ResetGameButtons(m_abButtons, resetButtons);
}

// Setting m_bSolved is what lets UpdateLevelEnd start the key's glide. Hints are rewarded only for
// a board solved from the start layout, not after the solve button switched to the help layout.
void ScreenLayeredLevelSliding::OnSolved() {
    const SlidingRecord* record = CurrentSlidingRecord();
    if (!record) return;
    m_bSolved = 1;
    GameContext* world = World();
    if (!m_bHelpLayout && world && world->m_pHint) world->m_pHint->AddHints(record->m_part.m_nHintReward);
    PlayIndexedSound(record->m_part.m_nSolvedSound);
}

void ScreenLayeredLevelSliding::PlayMoveSound() { PlayReleaseSound(); }

// --- The frame ---

Result ScreenLayeredLevelSliding::UpdateLevelEnd() {
    const SlidingRecord* record = CurrentSlidingRecord();
    if (!record) return ERR_OK;
    if (m_bSolveRequest) {
        if (CanLeaveWonRecord()) LeaveWonRecord(record->m_part.m_nNextLevel, record->m_part.m_nNextRecord);
        return ERR_OK;
    }
    if (!m_bSolved) return ERR_OK;
    // the key glides out for 1 / SLIDING_GLIDE_SPEED frames before the level moves on
    m_fProgress += static_cast<f32>(m_pContext->m_fFrameRatio) * SLIDING_GLIDE_SPEED;
    // Progress must pass 1.0, not only reach it. A non-finite value from a bad frame ratio also
    // ends the glide instead of leaving it stuck.
    if (m_fProgress > 1.0f || !std::isfinite(m_fProgress)) {
        m_bSolveRequest = 1;
        m_fProgress = 0.0f;
        // A way the player cleared ends on the end panel, which says so; the
        // level moves on once the player goes on from it. A skip does not
        // solve the board and moves on at once.
        if (GameContext* world = World()) world->EnterLevelEndPanel();
    }
    return ERR_OK;
}

// Every frame with a current record, this updates the borders and the button charges.
void ScreenLayeredLevelSliding::Update() {
    GameContext* world = World();
    if (!world || !CurrentSlidingRecord()) return;
    if (world->m_pBorders) world->m_pBorders->Update();
    UpdateCharges(m_abButtons);
}

// --- Input ---

void ScreenLayeredLevelSliding::ClearDrag() {
    // -1 in both cell fields means no piece is held. Zero slide limits mean neither axis is open,
    // which OnMouseMove tests.
    m_nHorizontalCell = m_nVerticalCell = -1;
    std::fill(std::begin(m_vDrag), std::end(m_vDrag), 0.0f);
    std::fill(std::begin(m_vLastPoint), std::end(m_vLastPoint), 0.0f);
    std::fill(std::begin(m_vSlideMin), std::end(m_vSlideMin), 0.0f);
    std::fill(std::begin(m_vSlideMax), std::end(m_vSlideMax), 0.0f);
}

// Maps a board point to the cell index row * columns + column, or -1. The bounds are strict, so a
// point exactly on a cell edge hits no cell. Example: with 4 columns, a point in column 1 of row 2
// gives 9.
i32 ScreenLayeredLevelSliding::HitTestCell(f32 x, f32 y) const {
    const SlidingRecord* record = CurrentSlidingRecord();
    if (!record) return -1;
    const u32 columns = record->m_part.m_nColumns;
    const u32 rows = record->m_part.m_nRows;
    for (u32 c = 0; c < columns; ++c) {
        const f32 left = m_fBoardLeft + static_cast<f32>(c) * m_fCellWidth;
        if (!(left < x && x < left + m_fCellWidth)) continue;
        for (u32 r = 0; r < rows; ++r) {
            const f32 top = m_fBoardTop + static_cast<f32>(r) * m_fCellHeight;
            if (top < y && y < top + m_fCellHeight) return static_cast<i32>(r * columns + c);
        }
    }
    return -1;
}

// Turns the hit cell's slide range in whole cells into pixel limits for the drag.
Result ScreenLayeredLevelSliding::OnMouseDown(f32 x, f32 y) {
    const SlidingRecord* record = CurrentSlidingRecord();
    if (!record || !Playing()) return ERR_FAIL;
    ClearDrag();
    f32 p[3];
    ToBoardPoint(x, y, p);
    const i32 cell = HitTestCell(p[0], p[1]);
    if (cell >= 0 && static_cast<u32>(cell) < m_aBoard.size() && m_aBoard[cell].m_nTile != SLIDING_NONE) {
        const SlidingRange range = SlideRange(m_aBoard, record->m_part, static_cast<u32>(cell));
        m_vSlideMin[0] = static_cast<f32>(range.m_nMinColumns) * m_fCellWidth;
        m_vSlideMax[0] = static_cast<f32>(range.m_nMaxColumns) * m_fCellWidth;
        m_vSlideMin[1] = static_cast<f32>(range.m_nMinRows) * m_fCellHeight;
        m_vSlideMax[1] = static_cast<f32>(range.m_nMaxRows) * m_fCellHeight;
        // A cell is held on an axis only when its range on that axis is not zero, so a piece with
        // no room on one axis can only be dragged along the other.
        if (range.m_nMinColumns != 0 || range.m_nMaxColumns != 0) m_nHorizontalCell = cell;
        if (range.m_nMinRows != 0 || range.m_nMaxRows != 0) m_nVerticalCell = cell;
    }
    // The pressed point is stored even when no tile is hit, so the next move measures its change
    // from here.
    std::copy(p, p + 3, m_vLastPoint);
    return ERR_FAIL;
}

// Moves the held piece by the pointer's change since the last event, clamped to the limits found
// on press. Horizontal wins only when |dx| > |dy|, so a diagonal tie goes vertical. Example: a
// range of -1..2 columns at cell width 50 keeps m_vDrag[0] within -50..100.
Result ScreenLayeredLevelSliding::OnMouseMove(f32 x, f32 y, f32) {
    const SlidingRecord* record = CurrentSlidingRecord();
    if (!record || !Playing()) return ERR_FAIL;
    f32 p[3];
    ToBoardPoint(x, y, p);
    const f32 dx = p[0] - m_vLastPoint[0];
    const f32 dy = p[1] - m_vLastPoint[1];
    std::copy(p, p + 3, m_vLastPoint);
    const i32 cell = SelectedCell();
    if (cell < 0 || static_cast<u32>(cell) >= m_aBoard.size()) return ERR_FAIL;
    const u16 shape = m_aBoard[cell].m_nShape;
    const u8 axes = shape < record->m_part.m_aShapes.size() ? record->m_part.m_aShapes[shape].m_nAxes : 0;
    const bool horizontalRange = m_vSlideMin[0] != 0.0f || m_vSlideMax[0] != 0.0f;
    const bool verticalRange = m_vSlideMin[1] != 0.0f || m_vSlideMax[1] != 0.0f;
    // the first real move locks the axis for the rest of the drag
    if (horizontalRange && (axes & SLIDING_AXIS_HORIZONTAL) && std::fabs(dx) > std::fabs(dy) && m_nHorizontalCell >= 0) {
        // Dropping the other axis' cell is what locks the drag, since the other branch needs its
        // cell to be 0 or more.
        m_nVerticalCell = -1;
        m_vDrag[0] = std::clamp(m_vDrag[0] + dx, m_vSlideMin[0], m_vSlideMax[0]);
    } else if (verticalRange && (axes & SLIDING_AXIS_VERTICAL) && m_nVerticalCell >= 0) {
        m_nHorizontalCell = -1;
        m_vDrag[1] = std::clamp(m_vDrag[1] + dy, m_vSlideMin[1], m_vSlideMax[1]);
    }
    return ERR_FAIL;
}

// Turns the drag into whole cells and tries the move; MovePiece refuses anything outside the
// piece's range or blocked. The move sound plays even when the move is refused.
Result ScreenLayeredLevelSliding::OnMouseUp(f32, f32) {
    SlidingRecord* record = CurrentSlidingRecord();
    if (!record || !Playing()) return ERR_FAIL;
    const i32 cell = SelectedCell();
    if (cell >= 0) {
        // vertically first; the horizontal offset counts only within half a cell vertically
        i32 dy = SlidingCellsMoved(m_vDrag[1], m_fCellHeight);
        // The horizontal offset is read only when the vertical one rounds to zero, because
        // MovePiece accepts only one axis at a time.
        i32 dx = dy == 0 ? SlidingCellsMoved(m_vDrag[0], m_fCellWidth) : 0;
        if ((dx != 0 || dy != 0) && MovePiece(&m_aBoard, record->m_part, static_cast<u32>(cell), dx, dy)) {
            if (IsSlidingSolved(m_aBoard, LayoutInUse())) OnSolved();
        }
        PlayMoveSound();
    }
    ClearDrag();
    return ERR_FAIL;
}

// Redeal restarts the layout in use. Solve switches to the help layout, turns off the solve button
// and its charging state, and restarts. Skip only sets the solve request, so UpdateLevelEnd leaves
// with no glide and no hints. Unknown ids fail.
Result ScreenLayeredLevelSliding::PressButton(u32 id) {
    switch (id) {
        case GAME_BUTTON_REDEAL:
            ResetBoard(false);
            PlayMoveSound();
            return ERR_OK;
        case GAME_BUTTON_SOLVE:
            m_bHelpLayout = 1;
            m_abButtons[GAME_BUTTON_SOLVE] = 0;
            m_abButtons[GAME_BUTTON_SOLVE_CHARGING] = 0;
            BurstBesideButton(GAME_BUTTON_SOLVE);
            ResetBoard(false);
            PlayMoveSound();
            return ERR_OK;
        case GAME_BUTTON_SKIP:
            m_bSolveRequest = 1;
            PlayMoveSound();
            return ERR_OK;
        default:
            return ERR_FAIL;
    }
}

Result ScreenLayeredLevelSliding::OnMouseClick(f32 x, f32 y) {
    // Stars and the exit take the click first; the game buttons answer only while playing.
    if (Succeeded(TryCollectStar(x, y, -1)) || Succeeded(ClickExit(x, y))) return ERR_OK;
    if (!Playing()) return ERR_FAIL;
    return PressButton(ClickedGameButton());
}
