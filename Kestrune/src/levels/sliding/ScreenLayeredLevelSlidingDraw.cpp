// The sliding-block level's board geometry, its drawing (the scene around the
// tiles, the dragged piece, the key's glide out, the buttons), the end panel's
// finished board and the help pages.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "Kestrune/game/GameContext.h"
#include "Kestrune/game/GameConstants.h"
#include "Kestrune/game/GameData.h"
#include "Kestrune/levels/sliding/ScreenLayeredLevelSliding.h"
#include "Kestrune/overlay/Borders.h"
#include "Kestrune/overlay/PopupText.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/3DTexture.h"
#include "Vask3D_ToolBox/AutoLoad.h"
#include "Vask3D_ToolBox/Font.h"
#include "Vask3D_ToolBox/ManagedWorld.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/UtilsString.h"

// --- Geometry ---

Result ScreenLayeredLevelSliding::BuildBoard() {
    // Builds the frame quad over the board and one quad per picture tile. It also sets the cell
    // size and board origin that HitTestCell and DrawTiles use. Fails when the record, the data,
    // either object or a valid board object index is missing.
    const SlidingRecord* record = CurrentSlidingRecord();
    const GameData* data = GetGameData();
    if (!record || !data || !m_pPieceObject || !m_pFrameObject || m_nBoardObjectIndex >= m_aObjects.size()) {
        return ERR_FAIL;
    }
    const SlidingRecordPart& part = record->m_part;
    const ScreenLayeredObject& board = m_aObjects[m_nBoardObjectIndex];
    // The board is the board object as drawn; without its model, its rectangle.
    f32 low[3] = {board.m_aRect[0], board.m_aRect[1], 0.0f};
    f32 high[3] = {board.m_aRect[2], board.m_aRect[3], 0.0f};
    // The model's subset box replaces the rectangle only when it has positive width and height.
    // The box is object-local, so the object's position is added to it.
    if (m_pSceneObject && m_bModelLoaded && m_nBoardObjectIndex < m_pSceneObject->m_nSubsetCount) {
        f32 a[3];
        f32 b[3];
        m_pSceneObject->Lock();
        m_pSceneObject->GetSubsetBoundingBox(m_nBoardObjectIndex, a, b, 0);
        m_pSceneObject->Unlock(0);
        if (a[0] < b[0] && a[1] < b[1]) {
            for (u32 k = 0; k < 3; ++k) {
                low[k] = a[k] + board.m_vPosition[k];
                high[k] = b[k] + board.m_vPosition[k];
            }
        }
    }
    const f32 w = data->m_fBackgroundObjectWidth;
    const f32 h = data->m_fBackgroundObjectHeight;
    // Texture coordinates are the board rectangle as a fraction of the background object's size.
    // Example: a left edge of 200 in a width of 800 gives u0 0.25. A zero size gives 0.
    const f32 u0 = w != 0.0f ? board.m_aRect[0] / w : 0.0f;
    const f32 v0 = h != 0.0f ? board.m_aRect[1] / h : 0.0f;
    const f32 u1 = w != 0.0f ? board.m_aRect[2] / w : 0.0f;
    const f32 v1 = h != 0.0f ? board.m_aRect[3] / h : 0.0f;
    if (Failed(m_pFrameObject->Create(1, 4, 4))) return ERR_FAIL;
    m_pFrameObject->Lock();
    m_pFrameObject->SetSubsetRecord(0, 0, 4, 0, 4, 2, PRIMITIVE_TRIANGLE_STRIP, CULL_NONE, -1);
    m_pFrameObject->FillIndexRange(0, 4);
    for (u32 k = 0; k < 4; ++k) {
        // Each corner takes the high or low bound by the sign of the shared corner tables, so the
        // strip follows their vertex order.
        const bool right = QUAD_CORNER_X[k] > 0.0f;
        const bool bottom = QUAD_CORNER_Y[k] > 0.0f;
        m_pFrameObject->SetVertex(k, right ? high[0] : low[0], bottom ? high[1] : low[1], 0.0f, COLOUR_WHITE,
                                  right ? u1 : u0, bottom ? v1 : v0, 0.0f, 0.0f, 0.0f, 0);
    }
    m_pFrameObject->Unlock(1);
    if (m_pSceneObject && m_nPictureTexture < m_pSceneObject->m_nSubsetCount) {
        m_pFrameObject->SetTexture(m_pSceneObject->GetTexture(m_nPictureTexture, 0), 0, 0);
    }

    if (part.m_szPicture[0] && Failed(LoadRecordTexture(m_pPictureTexture, part.m_szPicture))) return ERR_FAIL;

    // The reader refused boards and pictures of no cells.
    m_fCellWidth = (high[0] - low[0]) / static_cast<f32>(part.m_nColumns);
    m_fCellHeight = (high[1] - low[1]) / static_cast<f32>(part.m_nRows);
    // Example: a board 400 wide with 4 columns has cells 100 wide. The low corner is the origin
    // HitTestCell and DrawTiles measure from.
    m_fBoardLeft = low[0];
    m_fBoardTop = low[1];
    // The picture grid is separate from the board grid. Tile t lies at picture column t % columns
    // and row t / columns. Example: with 3 columns, tile 5 is column 2, row 1, so tu is 2/3.
    const u32 columns = part.m_nPictureColumns;
    const u32 tiles = columns * part.m_nPictureRows;
    const f32 du = 1.0f / static_cast<f32>(columns);
    const f32 dv = 1.0f / static_cast<f32>(part.m_nPictureRows);
    if (Failed(m_pPieceObject->Create(tiles, 4 * tiles, 4 * tiles))) return ERR_FAIL;
    m_pPieceObject->Lock();
    for (u32 t = 0; t < tiles; ++t) {
        m_pPieceObject->SetSubsetRecord(t, 4 * t, 4, 4 * t, 4, 2, PRIMITIVE_TRIANGLE_STRIP, CULL_NONE, -1);
        m_pPieceObject->FillIndexRange(4 * t, 4);
        // a picture cell without its flag keeps an empty quad
        const f32 size = t < part.m_aPictureCells.size() && part.m_aPictureCells[t] ? 1.0f : 0.0f;
        const f32 tu = static_cast<f32>(t % columns) * du;
        const f32 tv = static_cast<f32>(t / columns) * dv;
        for (u32 k = 0; k < 4; ++k) {
            // Vertices sit around the tile's own origin at one cell's size, and DrawTiles
            // translates that origin to the cell centre. A size of 0 collapses all four corners to
            // one point.
            m_pPieceObject->SetVertex(4 * t + k, size * QUAD_CORNER_X[k] * m_fCellWidth,
                                      size * QUAD_CORNER_Y[k] * m_fCellHeight, 0.0f, COLOUR_WHITE,
                                      tu + (QUAD_CORNER_X[k] + 0.5f) * du, tv + (QUAD_CORNER_Y[k] + 0.5f) * dv, 0.0f,
                                      0.0f, 0.0f, 0);
        }
    }
    m_pPieceObject->Unlock(1);
    m_pPieceObject->SetTextureAll(m_pPictureTexture, 0);
    return ERR_OK;
}

// --- Drawing ---

void ScreenLayeredLevelSliding::DrawTiles() {
    // Draws each tile at its cell centre. The drag offset is added to every cell of the held
    // piece, and once the board is solved the key moves out through the exit while fading.
    const SlidingRecord* record = CurrentSlidingRecord();
    const GameData* data = GetGameData();
    if (!record || !data || !m_pPieceObject || m_pPieceObject->m_nSubsetCount == 0) return;
    const u32 columns = record->m_part.m_nColumns;
    const i32 selected = SelectedCell();
    const i16 piece = selected >= 0 && static_cast<u32>(selected) < m_aBoard.size() ? m_aBoard[selected].m_nPiece
                                                                                     : SLIDING_NONE;
    const f32 t = std::clamp(m_fProgress, 0.0f, 1.0f);
    f32 glide[2] = {0.0f, 0.0f};
    switch (ExitInUse()) {
        case SLIDING_EXIT_FIRST_ROW: glide[1] = -t * m_fCellHeight; break;
        case SLIDING_EXIT_LAST_ROW: glide[1] = t * m_fCellHeight; break;
        case SLIDING_EXIT_FIRST_COLUMN: glide[0] = -t * m_fCellWidth; break;
        case SLIDING_EXIT_LAST_COLUMN: glide[0] = t * m_fCellWidth; break;
        default: break;
    }
    // Alpha falls from 255 to 0 over the glide. At t 0.5 the cast truncates 127.5 to 127, giving
    // the colour 0x7FFFFFFF.
    const u32 glideAlpha = static_cast<u32>((1.0f - t) * 255.0f);
    m_pPieceObject->UseOwnMatrix();
    for (u32 i = 0; i < m_aBoard.size(); ++i) {
        const SlidingCell& cell = m_aBoard[i];
        // Tile values index subsets, so values beyond the built picture tiles are skipped.
        if (cell.m_nTile == SLIDING_NONE || static_cast<u32>(cell.m_nTile) >= m_pPieceObject->m_nSubsetCount) continue;
        const bool key = (cell.m_nFlags & SLIDING_FLAG_KEY) != 0;
        // Once the glide sets the solve request the key is no longer drawn, and a skip hides it at
        // once.
        if (key && m_bSolveRequest) continue;
        f32 x = m_fBoardLeft + (static_cast<f32>(i % columns) + 0.5f) * m_fCellWidth;
        f32 y = m_fBoardTop + (static_cast<f32>(i / columns) + 0.5f) * m_fCellHeight;
        u32 colour = COLOUR_WHITE;
        if (piece != SLIDING_NONE && cell.m_nPiece == piece) {
            x += m_vDrag[0];
            y += m_vDrag[1];
        }
        if (key && m_bSolved) {
            x += glide[0];
            y += glide[1];
            colour = glideAlpha << 24 | 0x00FFFFFFu;
        }
        m_pPieceObject->SetMatrix(data->m_mLevelView);
        m_pPieceObject->Translate(x, y, 0.0f);
        m_pPieceObject->SetColor(colour);
        m_pPieceObject->RenderEx(static_cast<u32>(cell.m_nTile));
    }
}

void ScreenLayeredLevelSliding::Draw() {
    // The tiles are drawn between the scene's two passes. While the player chooses an exit, the
    // exit objects take the place of the game buttons.
    GameContext* world = World();
    if (!world || !CurrentSlidingRecord()) return;
    DrawBoardScene(true);
    DrawTiles();
    DrawBoardScene(false);
    if (world->m_pBorders) world->m_pBorders->Draw();
    if (m_nLevelState == LEVEL_STATE_CHOOSE_EXIT) {
        DrawExitObjects(false, 0.0f);
    } else {
        DrawGameButtons(m_abButtons, SLIDING_BUTTON_COUNT);
    }
}

void ScreenLayeredLevelSliding::DrawEndPanel() {
    // Unlike Draw, the end panel renders the whole picture frame under the tiles. It then labels
    // the board rectangle rebuilt from the cell sizes and counts.
    const GameData* data = GetGameData();
    if (!data || !m_pFrameObject || m_pFrameObject->m_nSubsetCount == 0) return;
    DrawBoardScene(true);
    m_pFrameObject->UseOwnMatrix();
    m_pFrameObject->SetMatrix(data->m_mLevelView);
    m_pFrameObject->SetColor(COLOUR_WHITE);
    m_pFrameObject->RenderEx(0);
    DrawTiles();
    DrawBoardScene(false);
    const SlidingRecord* record = CurrentSlidingRecord();
    if (!record) return;
    const f32 board[4] = {m_fBoardLeft, m_fBoardTop,
                          m_fBoardLeft + static_cast<f32>(record->m_part.m_nColumns) * m_fCellWidth,
                          m_fBoardTop + static_cast<f32>(record->m_part.m_nRows) * m_fCellHeight};
    DrawSolvedTexts(SLIDING_HELP_SOLVED_PAGE, board, false);
}

// --- Help ---

i32 ScreenLayeredLevelSliding::HintReward() const { return CurrentSlidingRecord()->m_part.m_nHintReward; }

void ScreenLayeredLevelSliding::DrawHelpPage() {
    // Every page shows the board. Page 32 adds the hint reward text and the solved page repeats
    // the end panel's texts. Pages 34 up to SLIDING_HELP_LAST_PAGE map in order onto the button
    // pictures from GAME_BUTTON_PICTURE_FIRST, with page 34 giving the first.
    const GameData* data = GetGameData();
    const SlidingRecord* record = CurrentSlidingRecord();
    CPopupText* popup = HelpPopup();
    if (!data || !record) return;
    DrawBoardScene(true);
    DrawTiles();
    DrawBoardScene(false);
    const u32 page = data->m_nHelpPage;
    if (page == 32) {
        DrawRewardHelpText(record->m_part.m_nHintReward);
    } else if (page == SLIDING_HELP_SOLVED_PAGE) {
        DrawEndPanelTexts();
    } else if (page >= 34 && page <= SLIDING_HELP_LAST_PAGE) {
        // the restart, solve and skip buttons' pictures
        DrawGameButtonPicture(GAME_BUTTON_PICTURE_FIRST + page - 34);
        if (popup) popup->Draw();
    }
}
