// The jigsaw level's geometry (piece quads, frame strip, end-panel quad), its
// drawing (pieces at rest and dragged, the running move, the frame, buttons),
// the end panel's finished picture and its help pages.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "Kestrune/game/GameContext.h"
#include "Kestrune/game/GameConstants.h"
#include "Kestrune/game/GameData.h"
#include "Kestrune/levels/jigsaw/ScreenLayeredLevelJigsaw.h"
#include "Kestrune/overlay/Borders.h"
#include "Kestrune/overlay/PopupText.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/3DTexture.h"

namespace {

// Piece turns are stored as counts of quarter turns, and this value in radians converts them for
// RotateZ.
constexpr f32 kQuarterTurn = 1.57079633f;
// Each piece is one quad: four vertices drawn as a two-triangle strip.
constexpr u32 kQuadVertices = 4;
// The button each help page from 17 shows as its picture.
constexpr u32 kPagePictures[] = {18, 17, 17, 19, 20, 14, 15, 16};

}  // namespace

// --- Geometry ---

Result ScreenLayeredLevelJigsaw::BuildPieceModel() {
    const JigsawRecord* record = CurrentJigsawRecord();
    const GameData* data = GetGameData();
    // All three objects and the board's scene object must exist before anything is built, so a
    // failure leaves the piece model untouched.
    if (!record || !data || !m_pPieceObject || !m_pFrameObject || !m_pEndPanelObject ||
        m_nBoardObjectIndex >= m_aObjects.size()) {
        return ERR_FAIL;
    }
    const JigsawRecordPart& part = record->m_part;
    const u32 columns = part.m_nColumns;
    const u32 rows = part.m_nRows;
    const u32 pictures = columns * rows;
    // A zero column or row count would make the cell sizes below divide by zero, so it fails here.
    if (pictures == 0) return ERR_FAIL;
    const f32* rect = m_aObjects[m_nBoardObjectIndex].m_aRect;
    // The board rect is left, top, right, bottom; a 400-wide board with 4 columns gives cells 100
    // wide.
    m_fCellWidth = (rect[2] - rect[0]) / static_cast<f32>(columns);
    m_fCellHeight = (rect[3] - rect[1]) / static_cast<f32>(rows);
    m_fBoardLeft = rect[0];
    m_fBoardTop = rect[1];

    // The board picture's texture range cut into the pieces.
    f32 uvMin[2];
    f32 uvMax[2];
    BoardUVRange(m_nBoardObjectIndex, uvMin, uvMax);
    // The texture range is split the same way, so with u from 0 to 1 over 4 columns each piece
    // spans 0.25.
    const f32 du = (uvMax[0] - uvMin[0]) / static_cast<f32>(columns);
    const f32 dv = (uvMax[1] - uvMin[1]) / static_cast<f32>(rows);
    // Every picture gets its own subset with four private vertices and four indices, so each piece
    // can be textured and rendered alone by its picture number.
    if (Failed(m_pPieceObject->Create(pictures, kQuadVertices * pictures, kQuadVertices * pictures))) return ERR_FAIL;
    m_pPieceObject->Lock();
    for (u32 p = 0; p < pictures; ++p) {
        const u32 first = kQuadVertices * p;
        // Subset p draws its four vertices as two strip triangles with no culling, so a piece
        // still shows whatever its turn.
        m_pPieceObject->SetSubsetRecord(p, first, kQuadVertices, first, kQuadVertices, 2, PRIMITIVE_TRIANGLE_STRIP,
                                        CULL_NONE, -1);
        m_pPieceObject->FillIndexRange(first, kQuadVertices);
        // Picture p is cut from column p % columns and row p / columns; with 4 columns, p = 5 is
        // column 1, row 1, starting at uvMin plus one du and one dv.
        const f32 u0 = uvMin[0] + static_cast<f32>(p % columns) * du;
        const f32 v0 = uvMin[1] + static_cast<f32>(p / columns) * dv;
        for (u32 k = 0; k < kQuadVertices; ++k) {
            // Positions are corner offsets scaled by the cell size around the origin, because
            // DrawPiece translates each piece to a cell centre and rotates it there.
            m_pPieceObject->SetVertex(first + k, QUAD_CORNER_X[k] * m_fCellWidth, QUAD_CORNER_Y[k] * m_fCellHeight,
                                      0.0f, COLOUR_WHITE, u0 + (QUAD_CORNER_X[k] + 0.5f) * du,
                                      v0 + (QUAD_CORNER_Y[k] + 0.5f) * dv, 0.0f, 0.0f, 0.0f, 0);
        }
    }
    m_pPieceObject->Unlock(1);

    // The end panel's backing: a quad over the board with the frame's picture.
    const f32 quad[kQuadVertices][2] = {{rect[0], rect[1]}, {rect[2], rect[1]}, {rect[0], rect[3]}, {rect[2], rect[3]}};
    if (Failed(BuildBackgroundStrip(m_pEndPanelObject, quad, kQuadVertices, m_nFrameObjectIndex))) return ERR_FAIL;

    if (Failed(LoadRecordTexture(m_pPictureTexture, part.m_szPictureTexture))) return ERR_FAIL;
    // The flipped picture is loaded only in flip mode; otherwise this method leaves m_pBackTexture
    // unloaded.
    if ((part.m_nModeFlags & JIGSAW_MODE_FLIP) && Failed(LoadRecordTexture(m_pBackTexture, part.m_szFlippedTexture))) {
        return ERR_FAIL;
    }
    return BuildBoardFrame(m_pFrameObject, rect, m_nFrameObjectIndex);
}

// --- Drawing ---

void ScreenLayeredLevelJigsaw::DrawPiece(u32 position, f32 x, f32 y, f32 angle, bool ownPicture) {
    const GameData* data = GetGameData();
    const JigsawRecord* record = CurrentJigsawRecord();
    if (!data || !record || position >= m_aPieces.size() || !m_pPieceObject) return;
    const JigsawPieceData& piece = m_aPieces[position];
    // With ownPicture the cell's own picture is drawn, as in the solved layout; otherwise the
    // picture currently lying there.
    const u32 picture = ownPicture ? position : piece.m_nPiece;
    if (picture >= m_pPieceObject->m_nSubsetCount) return;
    // The back texture is used only in play, for a piece marked flipped.
    const bool back = !ownPicture && piece.m_bFlipped;
    // Each draw starts from the level view, so the translate and turn of one piece never carry
    // over to the next.
    m_pPieceObject->UseOwnMatrix();
    m_pPieceObject->SetMatrix(data->m_mLevelView);
    m_pPieceObject->Translate(x, y, 0.0f);
    if (angle != 0.0f) m_pPieceObject->RotateZ(angle);
    m_pPieceObject->SetTexture(back ? m_pBackTexture : m_pPictureTexture, picture, 0);
    const bool selected = !ownPicture && position == m_nSelectedPiece;
    m_pPieceObject->SetColor(selected ? record->m_part.m_nSelectedColor : COLOUR_WHITE);
    m_pPieceObject->RenderEx(picture);
}

void ScreenLayeredLevelJigsaw::DrawPieces() {
    const JigsawRecord* record = CurrentJigsawRecord();
    if (!record || m_aPieces.empty()) return;
    const JigsawRecordPart& part = record->m_part;
    const u32 columns = part.m_nColumns;
    const u32 rows = part.m_nRows;
    const f32 boardWidth = m_fCellWidth * static_cast<f32>(columns);
    const f32 boardHeight = m_fCellHeight * static_cast<f32>(rows);
    // In line-turn mode a drag moves a whole column or row; otherwise a piece follows the drag
    // only on an axis it is marked to slide along, and only when the drag points that way.
    const bool lines = (part.m_nModeFlags & JIGSAW_MODE_LINE_TURN) != 0;
    const f32 t = std::clamp(m_fAnimProgress, 0.0f, 1.0f);
    auto centreX = [&](u32 p) { return m_fBoardLeft + (static_cast<f32>(p % columns) + 0.5f) * m_fCellWidth; };
    auto centreY = [&](u32 p) { return m_fBoardTop + (static_cast<f32>(p / columns) + 0.5f) * m_fCellHeight; };
    auto turn = [&](u32 p) { return static_cast<f32>(m_aPieces[p].m_nTurn) * kQuarterTurn; };
    auto animated = [&](u32 p) {
        if (m_nAnimState == JIGSAW_ANIM_SLIDE || m_nAnimState == JIGSAW_ANIM_SWAP) return p == m_nAnimA || p == m_nAnimB;
        return m_nAnimState == JIGSAW_ANIM_TURN && p == m_nAnimA;
    };
    for (u32 p = 0; p < m_aPieces.size(); ++p) {
        const JigsawPieceData& piece = m_aPieces[p];
        // The gap is never drawn. Pieces in the running move are drawn after this loop at their
        // animated places, so they lie on top.
        if (piece.m_nPiece == part.m_nGapPiece || animated(p)) continue;
        const u32 c = p % columns;
        const u32 r = p / columns;
        f32 x = centreX(p);
        f32 y = centreY(p);
        if (lines) {
            // A dragged column moves vertically and a dragged row horizontally.
            if (m_nDragColumn >= 0 && c == static_cast<u32>(m_nDragColumn)) y += m_vDrag[1];
            if (m_nDragRow >= 0 && r == static_cast<u32>(m_nDragRow)) x += m_vDrag[0];
        } else {
            if ((piece.m_nSlideDirs & JIGSAW_MARK_UP) && m_vDrag[1] < 0.0f) y += m_vDrag[1];
            if ((piece.m_nSlideDirs & JIGSAW_MARK_DOWN) && m_vDrag[1] > 0.0f) y += m_vDrag[1];
            if ((piece.m_nSlideDirs & JIGSAW_MARK_LEFT) && m_vDrag[0] < 0.0f) x += m_vDrag[0];
            if ((piece.m_nSlideDirs & JIGSAW_MARK_RIGHT) && m_vDrag[0] > 0.0f) x += m_vDrag[0];
        }
        DrawPiece(p, x, y, turn(p), false);
        // The dragged line wraps around the board.
        if (lines && m_nDragColumn < 0 && m_nDragRow >= 0 && r == static_cast<u32>(m_nDragRow) && m_vDrag[0] != 0.0f) {
            DrawPiece(p, x + (m_vDrag[0] < 0.0f ? boardWidth : -boardWidth), y, turn(p), false);
        }
        if (lines && m_nDragRow < 0 && m_nDragColumn >= 0 && c == static_cast<u32>(m_nDragColumn) &&
            m_vDrag[1] != 0.0f) {
            DrawPiece(p, x, y + (m_vDrag[1] < 0.0f ? boardHeight : -boardHeight), turn(p), false);
        }
    }
    // The exchange is already in m_aPieces, so each piece slides from the other's centre to its
    // own. At t = 0.25 it is three quarters of the way back at the other cell.
    if ((m_nAnimState == JIGSAW_ANIM_SLIDE || m_nAnimState == JIGSAW_ANIM_SWAP) && m_nAnimA < m_aPieces.size() &&
        m_nAnimB < m_aPieces.size()) {
        const u32 pair[2] = {m_nAnimA, m_nAnimB};
        for (u32 k = 0; k < 2; ++k) {
            const u32 self = pair[k];
            const u32 other = pair[1 - k];
            // A gap taking part in a slide stays invisible.
            if (m_aPieces[self].m_nPiece == part.m_nGapPiece) continue;
            const f32 x = centreX(self) + (centreX(other) - centreX(self)) * (1.0f - t);
            const f32 y = centreY(self) + (centreY(other) - centreY(self)) * (1.0f - t);
            DrawPiece(self, x, y, turn(self), false);
        }
    } else if (m_nAnimState == JIGSAW_ANIM_TURN && m_nAnimA < m_aPieces.size()) {
        // The turned piece starts a quarter turn short of its stored turn and reaches it at t = 1.
        DrawPiece(m_nAnimA, centreX(m_nAnimA), centreY(m_nAnimA), turn(m_nAnimA) + t * kQuarterTurn - kQuarterTurn,
                  false);
    }
}

void ScreenLayeredLevelJigsaw::Draw() {
    GameContext* world = World();
    const JigsawRecord* record = CurrentJigsawRecord();
    if (!world || !record) return;
    // The scene is drawn in two passes, with the board object, pieces and frame layered between
    // them.
    DrawBoardScene(true);
    if (record->m_part.m_bShowBoardObject) DrawSceneObject(m_nBoardObjectIndex);
    DrawPieces();
    DrawBoardFrame(m_pFrameObject);
    DrawBoardScene(false);
    if (world->m_pBorders) world->m_pBorders->Draw();
    // While an exit is being chosen, the exit objects replace the game buttons.
    if (m_nLevelState == LEVEL_STATE_CHOOSE_EXIT) {
        DrawExitObjects(false, 0.0f);
    } else {
        DrawGameButtons(m_abButtons, JIGSAW_BUTTON_COUNT);
    }
}

void ScreenLayeredLevelJigsaw::DrawEndPanel() {
    const JigsawRecord* record = CurrentJigsawRecord();
    if (!record) return;
    DrawBoardFrame(m_pEndPanelObject);
    DrawBoardScene(true);
    DrawBoardScene(false);
    const u32 columns = record->m_part.m_nColumns;
    for (u32 p = 0; p < m_aPieces.size(); ++p) {
        // Only cells EndPanelShows accepts are drawn, each with its own picture, unturned and
        // untinted.
        if (!EndPanelShows(p)) continue;
        DrawPiece(p, m_fBoardLeft + (static_cast<f32>(p % columns) + 0.5f) * m_fCellWidth,
                  m_fBoardTop + (static_cast<f32>(p / columns) + 0.5f) * m_fCellHeight, 0.0f, true);
    }
    // The board rect is rebuilt from the cell sizes BuildPieceModel stored, giving the same bounds
    // as the board object's rect.
    const f32 board[4] = {m_fBoardLeft, m_fBoardTop, m_fBoardLeft + static_cast<f32>(columns) * m_fCellWidth,
                          m_fBoardTop + static_cast<f32>(record->m_part.m_nRows) * m_fCellHeight};
    DrawSolvedTexts(JIGSAW_HELP_SOLVED_PAGE, board, true);
}

// --- Help ---

bool ScreenLayeredLevelJigsaw::IsHelpPageSkipped(u32 page) {
    const u16 flags = ModeFlags();
    switch (page) {
        // Page 16 is left out while the game is paused; every other page not listed below always
        // shows.
        case 16: return IsPaused();
        case 17: return !(flags & JIGSAW_MODE_SWAP);
        // The drag page shows only in drag mode without line turns, since page 19 covers line
        // dragging.
        case 18: return !((flags & JIGSAW_MODE_DRAG) && !(flags & JIGSAW_MODE_LINE_TURN));
        case 19: return !(flags & JIGSAW_MODE_LINE_TURN);
        case 20: return !(flags & JIGSAW_MODE_TURN);
        case 21: return !(flags & JIGSAW_MODE_FLIP);
        default: return false;
    }
}

i32 ScreenLayeredLevelJigsaw::HintReward() const { return CurrentJigsawRecord()->m_part.m_nHintReward; }

void ScreenLayeredLevelJigsaw::DrawHelpPage() {
    const GameData* data = GetGameData();
    const JigsawRecord* record = CurrentJigsawRecord();
    CPopupText* popup = HelpPopup();
    if (!data || !record) return;
    // The scene's pictures only: the pieces belong to the play behind the help.
    DrawBoardScene(true);
    DrawBoardScene(false);
    const u32 page = data->m_nHelpPage;
    if (page == JIGSAW_HELP_FIRST_PAGE) {
        DrawRewardHelpText(record->m_part.m_nHintReward);
    } else if (page == JIGSAW_HELP_SOLVED_PAGE) {
        DrawEndPanelTexts();
    } else if (page >= 17 && page <= JIGSAW_HELP_LAST_PAGE) {
        DrawGameButtonPicture(kPagePictures[page - 17]);
        if (popup) popup->Draw();
    }
}
