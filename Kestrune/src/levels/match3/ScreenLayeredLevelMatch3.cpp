// The match-three level's life, release data, progress and records,
// the deal, the goal and the per-frame board: charges, hint, animation and
// the points that count as their texts fade.
#include "Kestrune/levels/match3/ScreenLayeredLevelMatch3.h"

#include <algorithm>
#include <cmath>

#include "Kestrune/game/GameConstants.h"
#include "Kestrune/game/GameContext.h"
#include "Kestrune/game/GameData.h"
#include "Kestrune/overlay/Borders.h"
#include "Kestrune/overlay/Hint.h"
#include "Kestrune/overlay/Particules.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D/Math.h"
#include "Vask3D/Random.h"
#include "Vask3D_ToolBox/Particule.h"

namespace {

// A run is a cell and two more of its kind.
constexpr u32 kRunNeed = 2;
constexpr f32 kSecondsPerFrame = 0.033333335f;
constexpr u32 kHintSpriteBase = 16;
constexpr f32 kHintLife = 3.0f;
// Animation speeds per frame unit, by state.
constexpr f32 kAnimSpeed[] = {0.0f, 0.15f, 0.15f, 0.075f, 0.05f, 0.125f};

}  // namespace

ScreenLayeredLevelMatch3::ScreenLayeredLevelMatch3(WorldContext* context, u32 index)
    : ScreenLayeredLevelMiniGame(context, index, true) {
    m_nType = SCREEN_TYPE_LEVEL_MATCH3;
}

ScreenLayeredLevelMatch3::~ScreenLayeredLevelMatch3() = default;

ScreenLayeredBase* ScreenLayeredLevelMatch3::Make(WorldContext* context, u32 index) {
    return new (std::nothrow) ScreenLayeredLevelMatch3(context, index);
}

// Builds a view over m_aCells that uses the current record's columns, rows, kinds, first kind and
// mode flags. The view holds a pointer into the vector, so build it again after any resize:
// DealBoard assigns m_aCells before it calls Board(). With no record the params stay zero. If the
// cell count is not columns × rows, columns and rows are both set to 0. For example, an 8 × 8
// record over the cells emptied by Release gives a 0 × 0 board.
Match3Board ScreenLayeredLevelMatch3::Board() const {
    const Match3Record* record = CurrentMatch3Record();
    Match3BoardParams params{};
    if (record) {
        const Match3RecordPart& p = record->m_part;
        params = {p.m_nColumns, p.m_nRows, p.m_nKindCount, p.m_nFirstKind, p.m_nModeFlags, m_fCellHeight};
    }
    // A board that does not match the record is never handed to the rules.
    if (m_aCells.size() != std::size_t(params.m_nColumns) * params.m_nRows) params.m_nColumns = params.m_nRows = 0;
    // The const_cast lets the rule functions write into m_aCells through the view.
    // CollapseAndRefill, SettleCells and TurnLine change the board this way.
    return {m_pContext, const_cast<Match3Cell*>(m_aCells.data()), params};
}

u16 ScreenLayeredLevelMatch3::GetReleaseSound() const {
    const Match3Record* record = CurrentMatch3Record();
    return record ? record->m_part.m_nReleaseSound : LEVEL_SOUND_NONE;
}

// --- Life ---

Result ScreenLayeredLevelMatch3::Release() {
    // Cells and popups are cleared before the base release runs.
    m_aCells.clear();
    m_aPopups.clear();
    return ScreenLayeredLevelMiniGame::Release();
}

// --- Release data and progress ---

Result ScreenLayeredLevelMatch3::ReadKindPart(CStream* stream) {
    Match3Part part;
    // A failed read returns before any field or record is touched.
    if (Failed(ReadMatch3Part(stream, m_nRecordCount, m_nObjectCount, &part))) return ERR_FAIL;
    m_nFrameObjectIndex = part.m_nFrameObject;
    m_nBoardObjectIndex = part.m_nBoardObject;
    m_vCounterPos[0] = part.m_fCounterX;
    m_vCounterPos[1] = part.m_fCounterY;
    m_vCounterPos[2] = 0.0f;
    // Each of the m_nRecordCount records takes the part's entry with the same index.
    for (u32 r = 0; r < m_nRecordCount; ++r) GetMatch3Record(r)->m_part = part.m_aRecords[r];
    return ERR_OK;
}

// Snapshots each cell, the animation state and pair, the score, the goal and redeal flags, the
// selection, the buttons and the charges. m_fAnimProgress, the drag and the point popups are not
// written. Without a current record nothing is written and ERR_FAIL is returned.
Result ScreenLayeredLevelMatch3::SaveKindProgress(CStream* stream, const MiniGameCharges& charges) {
    const Match3Record* record = CurrentMatch3Record();
    if (!record) return ERR_FAIL;
    Match3Progress progress;
    progress.m_aCells.reserve(m_aCells.size());
    for (const Match3Cell& c : m_aCells) progress.m_aCells.push_back({c.m_fFall, c.m_nKind, c.m_nState, c.m_bMovable});
    progress.m_nAnimState = m_nAnimState;
    progress.m_nAnimA = m_nAnimA;
    progress.m_nAnimB = m_nAnimB;
    progress.m_fAnimOffset = m_fAnimOffset;
    progress.m_nScore = m_nScore;
    progress.m_bGoalReached = m_bGoalReached;
    progress.m_bRedealPending = m_bRedealPending;
    progress.m_nSelectedCell = m_nSelectedCell;
    std::copy(std::begin(m_abButtons), std::end(m_abButtons), progress.m_abButtons);
    progress.m_charges = charges;
    return WriteMatch3Progress(stream, record->m_part, progress);
}

Result ScreenLayeredLevelMatch3::LoadKindProgress(CStream* stream, MiniGameCharges* charges) {
    const Match3Record* record = CurrentMatch3Record();
    Match3Progress progress;
    // The progress is read into a local first, so on failure the level and *charges keep their old
    // values.
    if (!record || Failed(ReadMatch3Progress(stream, record->m_part, &progress))) return ERR_FAIL;
    m_aCells.clear();
    for (const Match3CellData& c : progress.m_aCells) m_aCells.push_back({c.m_fFall, c.m_nKind, c.m_nState, c.m_bMovable});
    m_nAnimState = progress.m_nAnimState;
    m_nAnimA = progress.m_nAnimA;
    m_nAnimB = progress.m_nAnimB;
    m_fAnimOffset = progress.m_fAnimOffset;
    // The progress is not saved, so a loaded animation restarts from its beginning.
    m_fAnimProgress = 0.0f;
    m_nScore = progress.m_nScore;
    m_bGoalReached = progress.m_bGoalReached;
    m_bRedealPending = progress.m_bRedealPending;
    m_nSelectedCell = progress.m_nSelectedCell;
    std::copy(std::begin(progress.m_abButtons), std::end(progress.m_abButtons), m_abButtons);
    *charges = progress.m_charges;
    // A drag in progress is never restored; its line, offset and popups start empty.
    m_nDragColumn = m_nDragRow = -1;
    std::fill(std::begin(m_vDrag), std::end(m_vDrag), 0.0f);
    m_aPopups.clear();
    return ERR_OK;
}

// --- Records ---

void ScreenLayeredLevelMatch3::PlayRecordSounds() {
    // The base sounds go first, then the release, goal and match sounds of the current record.
    ScreenLayeredLevelMiniGame::PlayRecordSounds();
    const Match3Record* record = CurrentMatch3Record();
    if (!record) return;
    AddRecordSound(record->m_part.m_nReleaseSound, 0);
    AddRecordSound(record->m_part.m_nGoalSound, 0);
    AddRecordSound(record->m_part.m_nMatchSound, 0);
}

Result ScreenLayeredLevelMatch3::StartKindRecord() {
    // The level base's start cleared every particle, the marker with them.
    m_pHintMarker = nullptr;
    // This is dealt as a new level, so the score is reset as well as the board.
    DealBoard(true);
    return ERR_OK;
}

// IsLive is also given the serial stored at spawn, so a pointer alone does not count as the marker
// being live.
bool ScreenLayeredLevelMatch3::HintMarkerLive() {
    GameContext* world = World();
    return m_pHintMarker && world && world->m_pParticules &&
           world->m_pParticules->IsLive(m_pHintMarker, m_nHintMarkerSerial);
}

void ScreenLayeredLevelMatch3::RemoveHintMarker() {
    // The pointer is cleared even when the particle is already gone, so no later call touches it.
    if (HintMarkerLive()) World()->m_pParticules->RemoveParticule(m_pHintMarker);
    m_pHintMarker = nullptr;
}

// Resets the drag, goal, selection and level state. It then sets the mode buttons, resizes the
// cells to columns × rows and deals them. The animation starts at FALLING with progress 0, so the
// new cells drop in. A redeal (newLevel false) keeps the score; a new level sets it to 0.
void ScreenLayeredLevelMatch3::DealBoard(bool newLevel) {
    Match3Record* record = CurrentMatch3Record();
    m_nDragColumn = m_nDragRow = -1;
    m_bGoalReached = 0;
    m_nSelectedCell = MATCH3_NO_SELECTION;
    m_nLevelState = LEVEL_STATE_RECORD_START;
    const u8 flags = record ? record->m_part.m_nModeFlags : 0;
    // With swap only, swap is on. With rotate only, drag is on. With both, swap is on and drag is
    // offered as available.
    if (flags & MATCH3_MODE_SWAP) {
        m_abButtons[GAME_BUTTON_SWAP] = 1;
        m_abButtons[GAME_BUTTON_SWAP_AVAILABLE] = 0;
    }
    if (flags & MATCH3_MODE_ROTATE) {
        // A level with both modes starts in swap mode.
        const bool both = (flags & MATCH3_MODE_SWAP) != 0;
        m_abButtons[GAME_BUTTON_DRAG] = both ? 0 : 1;
        m_abButtons[GAME_BUTTON_DRAG_AVAILABLE] = both ? 1 : 0;
    }
    ResetGameButtons(m_abButtons, newLevel);
    if (record) {
        // Fresh default cells are assigned before Board() is built, so the view's size check
        // passes.
        m_aCells.assign(std::size_t(record->m_part.m_nColumns) * record->m_part.m_nRows, Match3Cell{});
        DealCells(Board(), 0);
    } else {
        m_aCells.clear();
    }
    if (newLevel) m_nScore = 0;
    // All-ones is beyond any cell index, so no swap pair is drawn.
    m_nAnimA = m_nAnimB = 0xFFFFFFFFu;
    m_nAnimState = MATCH3_ANIM_FALLING;
    m_fAnimProgress = 0.0f;
    m_fAnimOffset = 0.0f;
    m_fHintTimer = 0.0f;
    RemoveHintMarker();
}

// Succeeds only when the score first reaches the goal. A score below the goal, no record, or a
// goal already reached returns ERR_FAIL. This way the goal sound and the hint reward come once per
// deal, until DealBoard clears m_bGoalReached.
Result ScreenLayeredLevelMatch3::CheckGoal() {
    const Match3Record* record = CurrentMatch3Record();
    if (!record || m_nScore < record->m_part.m_nGoal || m_bGoalReached) return ERR_FAIL;
    m_bGoalReached = 1;
    PlayIndexedSound(record->m_part.m_nGoalSound);
    GameContext* world = World();
    if (world && world->m_pHint) world->m_pHint->AddHints(record->m_part.m_nHintReward);
    return ERR_OK;
}

// One of column and row is MATCH3_NO_LINE. DrawBoard shrinks the given drag offset to zero as the
// progress runs. m_fAnimProgress is not reset here.
bool ScreenLayeredLevelMatch3::StartSnapBack(u16 column, u16 row, f32 offset) {
    m_nAnimState = MATCH3_ANIM_SNAP_BACK;
    m_nAnimA = column;
    m_nAnimB = row;
    m_fAnimOffset = offset;
    return true;
}

bool ScreenLayeredLevelMatch3::StartSwap(u16 a, u16 b, bool valid) {
    // A valid swap exchanges the cells before the animation starts, so the drawing slides them
    // home from each other's place. An invalid swap leaves the data as it is, and SWAP_BACK moves
    // the pair out and back.
    if (valid && a < m_aCells.size() && b < m_aCells.size()) std::swap(m_aCells[a], m_aCells[b]);
    m_nAnimA = a;
    m_nAnimB = b;
    m_nAnimState = valid ? MATCH3_ANIM_SWAP : MATCH3_ANIM_SWAP_BACK;
    return true;
}

// The popup's points count only later, in UpdateLevelEnd, when its alpha falls below zero. Without
// game data or the math module no popup is added, so those points never reach the score.
void ScreenLayeredLevelMatch3::AddScorePopup(i32 points) {
    const GameData* data = GetGameData();
    if (!data || !m_pContext->m_pMath) return;
    CVector3 at;
    m_pContext->m_pMath->Vec3TransformXYZ(&at, m_vCounterPos[0], m_vCounterPos[1], m_vCounterPos[2],
                                          data->m_mLevelView);
    // It starts at full alpha, placed at the counter's view position raised by one timer font
    // height.
    m_aPopups.push_back({1.0f, {at.x, at.y + data->m_fTimerFontHeight, 0.0f}, points});
}

void ScreenLayeredLevelMatch3::PlayMatchSound() {
    if (const Match3Record* record = CurrentMatch3Record()) PlayIndexedSound(record->m_part.m_nMatchSound);
}

// Returns how many cells FindMatches marked. For example, 4 cells at 10 points each add a popup of
// 40. CheckGoal here sees the score before that popup counts, so it only fires if the goal was
// already met.
u16 ScreenLayeredLevelMatch3::ScoreMatches() {
    const Match3Record* record = CurrentMatch3Record();
    const u16 n = FindMatches(Board());
    if (n > 0 && record) {
        AddScorePopup(static_cast<i32>(record->m_part.m_nPointsPerCell * n));
        CheckGoal();
        PlayMatchSound();
    }
    return n;
}

// --- The frame ---

Result ScreenLayeredLevelMatch3::UpdateLevelEnd() {
    const Match3Record* record = CurrentMatch3Record();
    if (!record) return ERR_OK;
    const Match3RecordPart& part = record->m_part;
    // A reached goal leaves the record when the base allows it. Otherwise the popups keep fading.
    if (m_bGoalReached && CanLeaveWonRecord() && LeaveWonRecord(part.m_nNextLevel, part.m_nNextRecord)) return ERR_OK;
    // A lifetime of 0 or less (or none at all) lets a text count at once.
    const f32 seconds = part.m_fPopupSeconds;
    const bool atOnce = !(seconds > 0.0f) || !std::isfinite(seconds);
    // step is the seconds that elapsed this frame: the frame ratio times about a thirtieth of a
    // second.
    const f32 step = static_cast<f32>(m_pContext->m_fFrameRatio) * kSecondsPerFrame;
    for (std::size_t i = 0; i < m_aPopups.size();) {
        Match3Popup& popup = m_aPopups[i];
        // Alpha drops by step / seconds each frame. With a popup life of 1.5 s and a ratio of 1,
        // it loses about 0.022 per frame and runs out after roughly 45 frames.
        popup.m_fAlpha = atOnce ? -1.0f : popup.m_fAlpha - step / seconds;
        if (popup.m_fAlpha >= 0.0f) {
            ++i;
            continue;
        }
        // The score is kept within 0 to the goal. For example, a score of 95, a goal of 100 and a
        // popup of 20 give 100.
        const i64 score = std::clamp<i64>(i64(m_nScore) + popup.m_nPoints, 0, part.m_nGoal);
        m_nScore = static_cast<u32>(score);
        // The points are zeroed before the early return. A popup left in the list after reaching
        // the goal is erased on a later frame without adding anything again.
        popup.m_nPoints = 0;
        if (m_nLevelState != LEVEL_STATE_CHOOSE_EXIT && Succeeded(CheckGoal())) return ERR_OK;
        // i is not advanced, because erase moves the next popup into slot i.
        m_aPopups.erase(m_aPopups.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return ERR_OK;
}

// Runs the frame in this order: borders, the pending redeal, charges, hint, animation. A redeal
// flagged by UpdateAnimation runs at the start of the next frame, after its no-move text was
// queued.
void ScreenLayeredLevelMatch3::Update() {
    GameContext* world = World();
    const Match3Record* record = CurrentMatch3Record();
    if (!world || !record) return;
    if (world->m_pBorders) world->m_pBorders->Update();
    if (m_bRedealPending) {
        DealBoard(false);
        m_bRedealPending = 0;
    }
    UpdateCharges(m_abButtons);
    // A marker whose life ran out is forgotten with its particle.
    if (m_pHintMarker && !HintMarkerLive()) m_pHintMarker = nullptr;
    UpdateHint(record->m_part);
    UpdateAnimation();
}

void ScreenLayeredLevelMatch3::UpdateHint(const Match3RecordPart& part) {
    // The hint only counts down while the board is idle or an invalid swap is returning, and not
    // once the goal is reached.
    if (m_bGoalReached || (m_nAnimState != MATCH3_ANIM_IDLE && m_nAnimState != MATCH3_ANIM_SWAP_BACK)) return;
    m_fHintTimer += static_cast<f32>(m_pContext->m_fFrameRatio);
    if (!(m_fHintTimer > part.m_fHintDelay)) return;
    // The timer restarts even when no marker is shown because a line is held or nothing is
    // movable.
    m_fHintTimer = 0.0f;
    const u32 movable = static_cast<u32>(
        std::count_if(m_aCells.begin(), m_aCells.end(), [](const Match3Cell& c) { return c.m_bMovable != 0; }));
    if (m_nDragColumn >= 0 || m_nDragRow >= 0 || movable == 0) return;
    // j is a random number scaled to about 1 to movable. The min below caps it at movable, so with
    // 5 movable cells it always names one of the five.
    const u32 j = 1 + static_cast<u32>(static_cast<f32>(RandomNext(m_pContext)) * RANDOM_UNIT_SCALE * movable);
    u32 seen = 0;
    u32 cell = 0;
    // Walks the cells, counting only movable ones, and stops at the j-th.
    for (u32 i = 0; i < m_aCells.size(); ++i) {
        if (m_aCells[i].m_bMovable && ++seen == std::min(j, movable)) {
            cell = i;
            break;
        }
    }
    RemoveHintMarker();
    GameContext* world = World();
    const GameData* data = GetGameData();
    if (!world || !world->m_pParticules || !data || !m_pContext->m_pMath) return;
    const u32 columns = part.m_nColumns;
    CVector3 at;
    // The marker goes at the cell's centre in board space, transformed by the level view.
    m_pContext->m_pMath->Vec3TransformXYZ(&at, m_fBoardLeft + (static_cast<f32>(cell % columns) + 0.5f) * m_fCellWidth,
                                          m_fBoardTop + (static_cast<f32>(cell / columns) + 0.5f) * m_fCellHeight,
                                          0.0f, data->m_mLevelView);
    const f32 position[3] = {at.x, at.y, at.z};
    m_pHintMarker = world->m_pParticules->SpawnKind2Ex(position, 1, part.m_nHintParticule + kHintSpriteBase, 0,
                                                       kHintLife, 0xFFFFFFFFu, nullptr);
    // HintMarkerLive compares against this serial later. No particle stores 0.
    m_nHintMarkerSerial = m_pHintMarker ? m_pHintMarker->m_nSerial : 0;
}

void ScreenLayeredLevelMatch3::UpdateAnimation() {
    if (m_nAnimState == MATCH3_ANIM_IDLE || m_nAnimState >= std::size(kAnimSpeed)) return;
    m_fAnimProgress += static_cast<f32>(m_pContext->m_fFrameRatio) * kAnimSpeed[m_nAnimState];
    if (!(m_fAnimProgress > 1.0f)) return;
    // Completed moves restart the hint delay. A snap-back or a swap-back does not.
    if (m_nAnimState != MATCH3_ANIM_SNAP_BACK && m_nAnimState != MATCH3_ANIM_SWAP_BACK) m_fHintTimer = 0.0f;
    switch (m_nAnimState) {
        case MATCH3_ANIM_SNAP_BACK:
        case MATCH3_ANIM_SWAP_BACK:
            m_nAnimState = MATCH3_ANIM_IDLE;
            break;
        case MATCH3_ANIM_SWAP:
            // After a valid swap the matches are scored and the marked cells shrink away.
            m_nAnimState = MATCH3_ANIM_VANISHING;
            ScoreMatches();
            break;
        case MATCH3_ANIM_VANISHING:
            m_nAnimState = MATCH3_ANIM_FALLING;
            // Once they have vanished, the board collapses and refills, and the new cells fall.
            CollapseAndRefill(Board());
            break;
        case MATCH3_ANIM_FALLING: {
            const Match3Board board = Board();
            SettleCells(board, MATCH3_CELL_FALLING, MATCH3_CELL_AT_REST);
            // A cascade loops back to VANISHING while matches keep forming. Only a board that has
            // settled is checked for possible moves.
            if (ScoreMatches() > 0) {
                m_nAnimState = MATCH3_ANIM_VANISHING;
            } else {
                m_nAnimState = MATCH3_ANIM_IDLE;
                if (FindPossibleMoves(board) == 0) {
                    if (const GameData* data = GetGameData()) QueueIngameText(data->m_aTutoStringIds[MATCH3_TUTO_NO_MOVE]);
                    // The redeal is left to the next Update, so the no-move text is queued first.
                    m_bRedealPending = 1;
                }
            }
            break;
        }
        default:
            break;
    }
    m_fAnimProgress = 0.0f;
    m_fAnimOffset = 0.0f;
}

// --- Input ---

bool ScreenLayeredLevelMatch3::HitTestCell(f32 x, f32 y, u32* column, u32* row) const {
    const Match3Record* record = CurrentMatch3Record();
    if (!record) return false;
    const f32 origin[2] = {m_fBoardLeft, m_fBoardTop};
    // The grid starts at the board's top-left, with one cell per step in each axis.
    return HitTestGrid(x, y, origin, m_fCellWidth, m_fCellHeight, record->m_part.m_nColumns, record->m_part.m_nRows,
                       column, row);
}

// Turns a drag length into a signed count of whole cells. A drag must pass half a cell to count.
// For a 40-wide cell: 25 gives 1, 90 gives 2 (rest 70, ceil(30/40) = 1 more), and -130 gives -3. A
// cell size that is not positive, a non-finite length, or a length up to half a cell gives 0. The
// extra count is capped at 255.
i32 ScreenLayeredLevelMatch3::DragCells(f32 offset, f32 cell) {
    const f32 length = std::fabs(offset);
    if (!(cell > 0.0f) || !(length > cell / 2.0f) || !std::isfinite(length)) return 0;
    // One cell past the half, one more for every further cell the rest exceeds.
    const f32 rest = length - cell / 2.0f;
    const f32 further = rest > cell ? std::ceil((rest - cell) / cell) : 0.0f;
    const i32 k = 1 + static_cast<i32>(std::min(further, 255.0f));
    return offset < 0.0f ? -k : k;
}

Result ScreenLayeredLevelMatch3::OnMouseDown(f32 x, f32 y) {
    if (!Playing()) return ERR_FAIL;
    f32 p[3];
    // Screen coordinates are mapped into the board's plane before hit testing.
    ToBoardPoint(x, y, p);
    u32 column = 0;
    u32 row = 0;
    if (HitTestCell(p[0], p[1], &column, &row)) {
        m_nDragColumn = static_cast<i32>(column);
        m_nDragRow = static_cast<i32>(row);
    } else {
        m_nDragColumn = m_nDragRow = -1;
    }
    std::fill(std::begin(m_vDrag), std::end(m_vDrag), 0.0f);
    // The pressed point becomes the reference for the first move's delta.
    std::copy(p, p + 3, m_vLastPoint);
    return ERR_FAIL;
}

Result ScreenLayeredLevelMatch3::OnMouseMove(f32 x, f32 y, f32) {
    const Match3Record* record = CurrentMatch3Record();
    if (!record || !Playing()) return ERR_FAIL;
    f32 p[3];
    ToBoardPoint(x, y, p);
    const f32 dx = p[0] - m_vLastPoint[0];
    const f32 dy = p[1] - m_vLastPoint[1];
    // The last point is updated before the mode check, so deltas stay current even while drag mode
    // is off.
    std::copy(p, p + 3, m_vLastPoint);
    const u8 flags = record->m_part.m_nModeFlags;
    if (!m_abButtons[GAME_BUTTON_DRAG] || !(flags & MATCH3_MODE_ROTATE)) return ERR_FAIL;
    RemoveHintMarker();
    if (m_nDragColumn < 0 && m_nDragRow < 0) return ERR_FAIL;
    bool horizontal = false;
    bool changed = true;
    // The first move decides the axis. A vertical move at least as large as the horizontal one
    // keeps the column and drops the row; otherwise the row is kept. For example, dx 3 and dy 5
    // locks the column.
    if (m_nDragColumn >= 0 && m_nDragRow >= 0) {
        if (std::fabs(dy) >= std::fabs(dx)) {
            m_vDrag[1] += dy;
            m_nDragRow = -1;
        } else {
            m_vDrag[0] += dx;
            m_nDragColumn = -1;
            horizontal = true;
        }
    } else if (m_vDrag[0] != 0.0f) {
        m_vDrag[0] += dx;
        horizontal = true;
    } else if (m_vDrag[1] != 0.0f) {
        m_vDrag[1] += dy;
    } else {
        changed = false;
    }
    // In one-cell mode the drag is held within one cell either way.
    if (changed && (flags & MATCH3_MODE_ONE_CELL)) {
        if (horizontal) {
            m_vDrag[0] = std::clamp(m_vDrag[0], -m_fCellWidth, m_fCellWidth);
        } else {
            m_vDrag[1] = std::clamp(m_vDrag[1], -m_fCellHeight, m_fCellHeight);
        }
    }
    return ERR_FAIL;
}

Result ScreenLayeredLevelMatch3::OnMouseUp(f32, f32) {
    const Match3Record* record = CurrentMatch3Record();
    if (!record || !Playing()) return ERR_FAIL;
    const bool held = m_nDragColumn >= 0 || m_nDragRow >= 0;
    bool moved = false;
    if (record->m_part.m_nModeFlags & MATCH3_MODE_ROTATE) {
        const f32 w = m_fCellWidth;
        const f32 h = m_fCellHeight;
        // A vertical offset of at most half a cell counts as a drag along the row. A column drag
        // that barely moved therefore ends with both line indices negative and does nothing.
        const bool alongRow = -h / 2.0f <= m_vDrag[1] && m_vDrag[1] <= h / 2.0f;
        const i32 k = alongRow ? DragCells(m_vDrag[0], w) : DragCells(m_vDrag[1], h);
        const i32 column = alongRow ? -1 : m_nDragColumn;
        const i32 row = alongRow ? m_nDragRow : -1;
        if (k != 0 && (column >= 0 || row >= 0)) {
            const Match3Board board = Board();
            // Only a turn that TestLineRotation accepts is applied and scored. A rejected one
            // snaps back from the drag offset. For example, with 40-wide cells a row drag of 90
            // turns the row by 2.
            if (TestLineRotation(board, column, row, -k, kRunNeed)) {
                TurnLine(board, column, row, k);
                m_nAnimState = MATCH3_ANIM_VANISHING;
                ScoreMatches();
            } else if (alongRow) {
                StartSnapBack(MATCH3_NO_LINE, static_cast<u16>(row), m_vDrag[0]);
            } else {
                StartSnapBack(static_cast<u16>(column), MATCH3_NO_LINE, m_vDrag[1]);
            }
            moved = true;
        }
    }
    // The release sound plays whenever a cell was held, whether or not anything turned.
    if (held) PlayReleaseSound();
    if (moved) m_nSelectedCell = MATCH3_NO_SELECTION;
    m_nDragColumn = m_nDragRow = -1;
    std::fill(std::begin(m_vDrag), std::end(m_vDrag), 0.0f);
    std::fill(std::begin(m_vLastPoint), std::end(m_vLastPoint), 0.0f);
    return ERR_FAIL;
}

Result ScreenLayeredLevelMatch3::OnMouseClick(f32 x, f32 y) {
    // A star or the exit takes the click before the board sees it.
    if (Succeeded(TryCollectStar(x, y, -1)) || Succeeded(ClickExit(x, y))) return ERR_OK;
    Match3Record* record = CurrentMatch3Record();
    GameData* data = GetGameData();
    if (!record || !data || !Playing()) return ERR_FAIL;
    const Match3RecordPart& part = record->m_part;
    const u8 flags = part.m_nModeFlags;
    f32 p[3];
    ToBoardPoint(x, y, p);
    // Switches between drag and swap for the modes the level has. The chosen mode turns on, and
    // the other is offered as available. The drag and the selection are cleared.
    auto chooseMode = [&](bool drag) {
        if (flags & MATCH3_MODE_ROTATE) {
            m_abButtons[GAME_BUTTON_DRAG] = drag ? 1 : 0;
            m_abButtons[GAME_BUTTON_DRAG_AVAILABLE] = drag ? 0 : 1;
        }
        if (flags & MATCH3_MODE_SWAP) {
            m_abButtons[GAME_BUTTON_SWAP] = drag ? 0 : 1;
            m_abButtons[GAME_BUTTON_SWAP_AVAILABLE] = drag ? 1 : 0;
        }
        m_nDragColumn = m_nDragRow = -1;
        m_nSelectedCell = MATCH3_NO_SELECTION;
        PlayReleaseSound();
    };
    switch (ClickedGameButton()) {
        case GAME_BUTTON_REDEAL:
            DealBoard(false);
            PlayReleaseSound();
            // If the solve button is marked charging with no charge left, a redeal restarts its
            // full charge.
            if (m_abButtons[GAME_BUTTON_SOLVE_CHARGING] && data->m_fSolveCharge == 0.0f) {
                m_abButtons[GAME_BUTTON_SOLVE] = 0;
                m_abButtons[GAME_BUTTON_SOLVE_CHARGING] = 1;
                data->m_fSolveCharge = data->m_fSolveChargeFrames;
            }
            break;
        case GAME_BUTTON_SOLVE: {
            u16 marked = 0;
            // The most common kind is marked and scored. VANISHING then shrinks it, and the usual
            // collapse and refill follow.
            RemoveMostCommonKind(Board(), &marked);
            if (marked > 0) {
                AddScorePopup(static_cast<i32>(part.m_nPointsPerCell * marked));
                CheckGoal();
            }
            if (!m_aCells.empty()) m_nAnimState = MATCH3_ANIM_VANISHING;
            PlayReleaseSound();
            // Solve always restarts its charge, even when nothing was marked.
            m_abButtons[GAME_BUTTON_SOLVE] = 0;
            m_abButtons[GAME_BUTTON_SOLVE_CHARGING] = 1;
            data->m_fSolveCharge = data->m_fSolveChargeFrames;
            break;
        }
        case GAME_BUTTON_SKIP:
            // Marking the goal as reached lets UpdateLevelEnd leave the record.
            m_bGoalReached = 1;
            PlayReleaseSound();
            break;
        case GAME_BUTTON_DRAG_AVAILABLE:
            chooseMode(true);
            break;
        case GAME_BUTTON_SWAP_AVAILABLE:
            chooseMode(false);
            break;
        default:
            break;
    }
    u32 column = 0;
    u32 row = 0;
    if (!HitTestCell(p[0], p[1], &column, &row)) return ERR_FAIL;
    const u32 columns = part.m_nColumns;
    // Cells are stored row by row: index = row × columns + column.
    const u32 i = row * columns + column;
    if (i >= m_aCells.size()) return ERR_FAIL;
    const bool swapMode = m_abButtons[GAME_BUTTON_SWAP] && (flags & MATCH3_MODE_SWAP);
    // Clicking the selected cell again clears the selection.
    if (i == m_nSelectedCell) {
        m_nSelectedCell = MATCH3_NO_SELECTION;
        return ERR_FAIL;
    }
    if (m_nSelectedCell == MATCH3_NO_SELECTION || m_nSelectedCell >= m_aCells.size()) {
        // A first pick is kept only in swap mode.
        if (swapMode) m_nSelectedCell = static_cast<u16>(i);
        return ERR_FAIL;
    }
    if (!swapMode) return ERR_FAIL;
    const u32 s = m_nSelectedCell;
    const u32 sc = s % columns;
    const u32 sr = s / columns;
    // The cells must be orthogonal neighbours. For example, with 8 columns, cell 10 neighbours 9,
    // 11, 2 and 18. Adding 1 instead of subtracting avoids unsigned wraparound.
    const bool neighbours = (sr == row && (sc + 1 == column || column + 1 == sc)) ||
                            (sc == column && (sr + 1 == row || row + 1 == sr));
    if (!neighbours) {
        // A click on a cell that is not a neighbour moves the selection there.
        m_nSelectedCell = static_cast<u16>(i);
        return ERR_FAIL;
    }
    const Match3Board board = Board();
    const u16 kindS = m_aCells[s].m_nKind;
    const u16 kindI = m_aCells[i].m_nKind;
    // The swap is valid only for different kinds, and only if either cell would form a run with
    // the other's kind.
    const bool valid = kindS != kindI && (WouldFormRun(board, s, kRunNeed, kindI, s, i) ||
                                          WouldFormRun(board, i, kRunNeed, kindS, s, i));
    StartSwap(static_cast<u16>(s), static_cast<u16>(i), valid);
    m_nSelectedCell = MATCH3_NO_SELECTION;
    if (valid) RemoveHintMarker();
    PlayReleaseSound();
    m_nDragColumn = m_nDragRow = -1;
    return ERR_OK;
}

bool ScreenLayeredLevelMatch3::IsWaiting() {
    // Drag mode reports waiting, swap mode does not, and otherwise the base decides.
    if (m_abButtons[GAME_BUTTON_DRAG]) return true;
    if (m_abButtons[GAME_BUTTON_SWAP]) return false;
    return ScreenLayeredLevelMiniGame::IsWaiting();
}
