// The match-three level's board geometry, its drawing (cells at rest, the
// dragged line and its wrap copy, the running animation, the frame, buttons,
// counter and point texts) and its help pages.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "Kestrune/game/GameContext.h"
#include "Kestrune/game/GameConstants.h"
#include "Kestrune/game/GameData.h"
#include "Kestrune/levels/match3/ScreenLayeredLevelMatch3.h"
#include "Kestrune/overlay/Borders.h"
#include "Kestrune/overlay/PopupText.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/3DTexture.h"
#include "Vask3D/Easing.h"
#include "Vask3D/Math.h"
#include "Vask3D_ToolBox/AutoLoad.h"
#include "Vask3D_ToolBox/Font.h"
#include "Vask3D_ToolBox/ManagedWorld.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/UtilsString.h"

namespace {

// The button each help page from 42 shows as its picture.
constexpr u32 kPagePictures[] = {18, 17, 17, 14, 15, 16};

}  // namespace

// --- Geometry ---

Result ScreenLayeredLevelMatch3::BuildBoardModel() {
    // Sizes one cell as the board object's rect divided by columns and rows. For example, a rect
    // spanning 320 across 8 columns gives cells 40 wide. It then builds one quad subset per
    // picture in the tile atlas, each centred on the origin and one cell in size. Finally it loads
    // the tile texture and builds the frame. Any missing record, data, object or board index fails
    // before anything is built.
    const Match3Record* record = CurrentMatch3Record();
    const GameData* data = GetGameData();
    if (!record || !data || !m_pPieceObject || !m_pFrameObject || m_nBoardObjectIndex >= m_aObjects.size()) {
        return ERR_FAIL;
    }
    const Match3RecordPart& part = record->m_part;
    const f32* rect = m_aObjects[m_nBoardObjectIndex].m_aRect;
    m_fCellWidth = (rect[2] - rect[0]) / static_cast<f32>(part.m_nColumns);
    m_fCellHeight = (rect[3] - rect[1]) / static_cast<f32>(part.m_nRows);
    m_fBoardLeft = rect[0];
    m_fBoardTop = rect[1];

    f32 uvMin[2];
    f32 uvMax[2];
    BoardUVRange(m_nBoardObjectIndex, uvMin, uvMax);
    const u32 columns = part.m_nAtlasColumns;
    const u32 rows = part.m_nAtlasRows;
    // A 4 × 2 atlas gives 8 subsets and 32 vertices. DrawCell renders subset number kind, so each
    // kind needs its own picture.
    const u32 pictures = columns * rows;
    const f32 du = (uvMax[0] - uvMin[0]) / static_cast<f32>(columns);
    const f32 dv = (uvMax[1] - uvMin[1]) / static_cast<f32>(rows);
    if (Failed(m_pPieceObject->Create(pictures, 4 * pictures, 4 * pictures))) return ERR_FAIL;
    m_pPieceObject->Lock();
    for (u32 p = 0; p < pictures; ++p) {
        // Each subset is drawn as itself; its indices count from its first vertex.
        m_pPieceObject->SetSubsetRecord(p, 4 * p, 4, 4 * p, 4, 2, PRIMITIVE_TRIANGLE_STRIP, CULL_CCW, -1);
        m_pPieceObject->FillIndexRange(4 * p, 4);
        // Picture p sits at atlas column p % columns and row p / columns. For example, p = 5 in 4
        // columns is column 1, row 1.
        const f32 u0 = uvMin[0] + static_cast<f32>(p % columns) * du;
        const f32 v0 = uvMin[1] + static_cast<f32>(p / columns) * dv;
        for (u32 k = 0; k < 4; ++k) {
            // Position and UV read the same corner table, so each tile lies on its quad the same
            // way round.
            m_pPieceObject->SetVertex(4 * p + k, QUAD_CORNER_X[k] * m_fCellWidth, QUAD_CORNER_Y[k] * m_fCellHeight,
                                      0.0f, COLOUR_WHITE, u0 + (QUAD_CORNER_X[k] + 0.5f) * du,
                                      v0 + (QUAD_CORNER_Y[k] + 0.5f) * dv, 0.0f, 0.0f, 0.0f, 0);
        }
    }
    m_pPieceObject->Unlock(1);

    if (Failed(LoadRecordTexture(m_pPictureTexture, part.m_szTilesTexture))) return ERR_FAIL;
    return BuildBoardFrame(m_pFrameObject, rect, m_nFrameObjectIndex);
}

// --- Drawing ---

void ScreenLayeredLevelMatch3::DrawCell(u32 index, f32 x, f32 y, f32 scale) {
    const GameData* data = GetGameData();
    const Match3Record* record = CurrentMatch3Record();
    if (!data || !record || index >= m_aCells.size() || !m_pPieceObject) return;
    const u16 kind = m_aCells[index].m_nKind;
    if (kind >= m_pPieceObject->m_nSubsetCount) return;
    m_pPieceObject->UseOwnMatrix();
    m_pPieceObject->SetMatrix(data->m_mLevelView);
    m_pPieceObject->Translate(x, y, 0.0f);
    // The scale is below 1 only for cells that are vanishing.
    if (scale != 1.0f) m_pPieceObject->Scale(scale, scale, 1.0f);
    m_pPieceObject->SetTexture(m_pPictureTexture, kind, 0);
    m_pPieceObject->SetColor(index == m_nSelectedCell ? record->m_part.m_nSelectedColor : COLOUR_WHITE);
    m_pPieceObject->RenderEx(kind);
}

// Draws in two steps. First come cells at rest that the running animation does not move, following
// any drag. Then the animated cells are drawn.
void ScreenLayeredLevelMatch3::DrawBoard() {
    const Match3Record* record = CurrentMatch3Record();
    if (!record || m_aCells.empty()) return;
    const Match3RecordPart& part = record->m_part;
    const u32 columns = part.m_nColumns;
    const u32 rows = part.m_nRows;
    const f32 boardWidth = m_fCellWidth * static_cast<f32>(columns);
    const f32 boardHeight = m_fCellHeight * static_cast<f32>(rows);
    const bool rotate = (part.m_nModeFlags & MATCH3_MODE_ROTATE) != 0;
    const f32 t = std::clamp(m_fAnimProgress, 0.0f, 1.0f);
    auto centreX = [&](u32 c) { return m_fBoardLeft + (static_cast<f32>(c) + 0.5f) * m_fCellWidth; };
    auto centreY = [&](u32 r) { return m_fBoardTop + (static_cast<f32>(r) + 0.5f) * m_fCellHeight; };
    // Whether cell i moves in the running animation (drawn in step 4).
    auto animated = [&](u32 i) {
        const u32 c = i % columns;
        const u32 r = i / columns;
        switch (m_nAnimState) {
            case MATCH3_ANIM_SNAP_BACK:
                return (m_nAnimA != MATCH3_NO_LINE && c == m_nAnimA) || (m_nAnimB != MATCH3_NO_LINE && r == m_nAnimB);
            case MATCH3_ANIM_SWAP:
            case MATCH3_ANIM_SWAP_BACK:
                return i == m_nAnimA || i == m_nAnimB;
            default:
                return false;
        }
    };
    // Cells at rest, the held line following the drag with its wrap copy.
    for (u32 i = 0; i < m_aCells.size(); ++i) {
        // Falling and matched cells are left to the animation step.
        if (m_aCells[i].m_nState != MATCH3_CELL_AT_REST || animated(i)) continue;
        const u32 c = i % columns;
        const u32 r = i / columns;
        f32 x = centreX(c);
        f32 y = centreY(r);
        if (rotate && m_nDragColumn >= 0 && c == static_cast<u32>(m_nDragColumn)) y += m_vDrag[1];
        if (rotate && m_nDragRow >= 0 && r == static_cast<u32>(m_nDragRow)) x += m_vDrag[0];
        DrawCell(i, x, y, 1.0f);
        // Once a row is locked, a copy is drawn one board width to the other side, so the row
        // wraps as it turns. For example, a drag of +30 also draws each cell at x + 30 −
        // boardWidth.
        if (rotate && m_nDragColumn < 0 && m_nDragRow >= 0 && r == static_cast<u32>(m_nDragRow) && m_vDrag[0] != 0.0f) {
            DrawCell(i, x + (m_vDrag[0] < 0.0f ? boardWidth : -boardWidth), y, 1.0f);
        }
        if (rotate && m_nDragRow < 0 && m_nDragColumn >= 0 && c == static_cast<u32>(m_nDragColumn) &&
            m_vDrag[1] != 0.0f) {
            DrawCell(i, x, y + (m_vDrag[1] < 0.0f ? boardHeight : -boardHeight), 1.0f);
        }
    }
    // The running animation's cells.
    switch (m_nAnimState) {
        case MATCH3_ANIM_SNAP_BACK: {
            // The offset shrinks linearly, so at t = 0.25 the line is still displaced by three
            // quarters of the drag.
            const f32 offset = (1.0f - t) * m_fAnimOffset;
            // m_nAnimA set to MATCH3_NO_LINE marks a row snap-back.
            const bool row = m_nAnimA == MATCH3_NO_LINE;
            for (u32 i = 0; i < m_aCells.size(); ++i) {
                if (!animated(i)) continue;
                const f32 x = centreX(i % columns) + (row ? offset : 0.0f);
                const f32 y = centreY(i / columns) + (row ? 0.0f : offset);
                DrawCell(i, x, y, 1.0f);
                if (offset != 0.0f) {
                    const f32 span = (offset < 0.0f ? 1.0f : -1.0f) * (row ? boardWidth : boardHeight);
                    DrawCell(i, row ? x + span : x, row ? y : y + span, 1.0f);
                }
            }
            break;
        }
        case MATCH3_ANIM_SWAP:
        case MATCH3_ANIM_SWAP_BACK: {
            if (m_nAnimA >= m_aCells.size() || m_nAnimB >= m_aCells.size()) break;
            // SWAP starts at weight 1 because the data is already swapped, so each cell slides
            // from the other's place to its own. SWAP_BACK's (1 − cos 2πt) / 2 is 0 at t = 0, 1 at
            // t = 0.5 and 0 again at t = 1: out to the other cell and back.
            const f32 weight =
                m_nAnimState == MATCH3_ANIM_SWAP ? 1.0f - t : (1.0f - std::cos(2.0f * MATH_PI * t)) / 2.0f;
            const u32 pair[2] = {m_nAnimA, m_nAnimB};
            for (u32 k = 0; k < 2; ++k) {
                const u32 self = pair[k];
                const u32 other = pair[1 - k];
                const f32 x = centreX(self % columns) + weight * (centreX(other % columns) - centreX(self % columns));
                const f32 y = centreY(self / columns) + weight * (centreY(other / columns) - centreY(self / columns));
                DrawCell(self, x, y, 1.0f);
            }
            break;
        }
        case MATCH3_ANIM_FALLING:
            for (u32 i = 0; i < m_aCells.size(); ++i) {
                const Match3Cell& cell = m_aCells[i];
                if (cell.m_fFall == 0.0f) continue;
                const u32 c = i % columns;
                const u32 r = i / columns;
                // Cells further right and lower get a larger factor and land sooner. On an 8 × 8
                // board at t = 0.5, cell (0,0) has p = 0.5 while cell (7,7) has p ≈ 0.94.
                const f32 p = std::clamp(t * (1.0f + (static_cast<f32>(c) / static_cast<f32>(columns) +
                                                      static_cast<f32>(r) / static_cast<f32>(rows)) /
                                                         2.0f),
                                         0.0f, 1.0f);
                DrawCell(i, centreX(c), centreY(r) - (1.0f - EaseOutBounce(p)) * cell.m_fFall, 1.0f);
            }
            break;
        case MATCH3_ANIM_VANISHING:
            for (u32 i = 0; i < m_aCells.size(); ++i) {
                // Matched cells shrink from full size to nothing as t runs to 1.
                if (m_aCells[i].m_nState == MATCH3_CELL_MATCHED) DrawCell(i, centreX(i % columns), centreY(i / columns), 1.0f - t);
            }
            break;
        default:
            break;
    }
}

// Draws in this order: the scene's back, the optional board object, cells, frame and the scene's
// front. Then come the borders, the exit objects or game buttons, the score counter and the point
// popups.
void ScreenLayeredLevelMatch3::Draw() {
    GameContext* world = World();
    const GameData* data = GetGameData();
    const Match3Record* record = CurrentMatch3Record();
    if (!world || !data || !record) return;
    DrawBoardScene(true);
    if (record->m_part.m_bShowBoardObject) DrawSceneObject(m_nBoardObjectIndex);
    DrawBoard();
    DrawBoardFrame(m_pFrameObject);
    DrawBoardScene(false);
    if (world->m_pBorders) world->m_pBorders->Draw();
    if (m_nLevelState == LEVEL_STATE_CHOOSE_EXIT) {
        DrawExitObjects(false, 0.0f);
    } else {
        DrawGameButtons(m_abButtons, MATCH3_BUTTON_COUNT);
    }
    DrawCounter(m_vCounterPos, static_cast<i32>(m_nScore), static_cast<i32>(record->m_part.m_nGoal));
    for (const Match3Popup& popup : m_aPopups) DrawPointPopup(popup.m_vPosition, popup.m_fAlpha, popup.m_nPoints);
}

// --- Help ---

bool ScreenLayeredLevelMatch3::IsHelpPageSkipped(u32 page) {
    const Match3Record* record = CurrentMatch3Record();
    const u8 flags = record ? record->m_part.m_nModeFlags : 0;
    switch (page) {
        // Page 40 is always skipped, page 41 only while paused. Pages 42 to 44 show only for
        // levels with swap, with rotate but not one-cell, and with one-cell.
        case 40: return true;
        case 41: return IsPaused();
        case 42: return !(flags & MATCH3_MODE_SWAP);
        case 43: return !((flags & MATCH3_MODE_ROTATE) && !(flags & MATCH3_MODE_ONE_CELL));
        case 44: return !(flags & MATCH3_MODE_ONE_CELL);
        default: return false;
    }
}

i32 ScreenLayeredLevelMatch3::HintReward() const { return CurrentMatch3Record()->m_part.m_nHintReward; }

// Only page 40 fills its text with the record's help number.
void ScreenLayeredLevelMatch3::ShowOtherHelpText(u32 page, u32 entry) {
    if (page == 40) {
        ShowHelpText(entry, {static_cast<i32>(CurrentMatch3Record()->m_part.m_nHelpNumber)});
    } else {
        ShowHelpText(entry, {});
    }
}

void ScreenLayeredLevelMatch3::DrawHelpPage() {
    GameContext* world = World();
    const GameData* data = GetGameData();
    const Match3Record* record = CurrentMatch3Record();
    CPopupText* popup = HelpPopup();
    if (!world || !data || !record) return;
    // The scene's pictures only: the cells would show mid-deal, since the help opens before they fall in.
    DrawBoardScene(true);
    DrawBoardScene(false);
    const u32 page = data->m_nHelpPage;
    // Page 39 shows the hint reward and page 41 the end panel texts. From page 42 on, each page
    // shows its button picture from kPagePictures, indexed from 42, and then the help popup.
    if (page == 39) {
        DrawRewardHelpText(record->m_part.m_nHintReward);
    } else if (page == 41) {
        DrawEndPanelTexts();
    } else if (page >= 42 && page <= MATCH3_HELP_LAST_PAGE) {
        DrawGameButtonPicture(kPagePictures[page - 42]);
        if (popup) popup->Draw();
    }
}
