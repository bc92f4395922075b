// What the board mini-games (match-three, jigsaw) share in drawing: the
// board picture's texture range, the frame strip around the board, the
// record's texture, the scene objects under and over the board, and the help
// texts of the tutorial entries.
#include <algorithm>
#include <iterator>
#include <string>

#include "Kestrune/game/GameContext.h"
#include "Kestrune/game/GameConstants.h"
#include "Kestrune/game/GameData.h"
#include "Kestrune/levels/ScreenLayeredLevelMiniGame.h"
#include "Kestrune/overlay/PopupText.h"
#include "KestruneFormats/LevelPart.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/3DTexture.h"
#include "Vask3D/Math.h"
#include "Vask3D_ToolBox/AutoLoad.h"
#include "Vask3D_ToolBox/Font.h"
#include "Vask3D_ToolBox/ManagedWorld.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/UtilsString.h"

namespace {

// Five pairs of an outer corner and its inner corner; the last pair repeats the first to close the
// ring, which gives 8 triangles.
constexpr u32 kFrameVertices = 10;
// Only objects of this kind are drawn in DrawBoardScene's background pass; it is also among the
// skipped kinds, so the other pass never draws them a second time.
constexpr u32 kKindBackground = 11;
constexpr u32 kSkippedKinds[] = {4, 6, 11, 12};

}  // namespace

// The bounds are strict, so a point on a cell's edge hits no cell, and the outputs stay untouched
// when nothing is hit. For example, with origin (10, 20) and cells 30 by 40, the point (55, 90) is
// in column 1 (40 to 70) and row 1 (60 to 100).
bool ScreenLayeredLevelMiniGame::HitTestGrid(f32 x, f32 y, const f32* origin, f32 w, f32 h, u32 columns, u32 rows,
                                             u32* column, u32* row) {
    for (u32 c = 0; c < columns; ++c) {
        const f32 left = origin[0] + static_cast<f32>(c) * w;
        if (!(left < x && x < left + w)) continue;
        for (u32 r = 0; r < rows; ++r) {
            const f32 top = origin[1] + static_cast<f32>(r) * h;
            if (top < y && y < top + h) {
                *column = c;
                *row = r;
                return true;
            }
        }
    }
    return false;
}

void ScreenLayeredLevelMiniGame::BoardUVRange(u32 boardObject, f32* uvMin, f32* uvMax) const {
    // Without a scene object, or with an object index past its subsets, the range is the whole
    // texture, 0 to 1.
    uvMin[0] = uvMin[1] = 0.0f;
    uvMax[0] = uvMax[1] = 1.0f;
    if (!m_pSceneObject || boardObject >= m_pSceneObject->m_nSubsetCount) return;
    f32 low[3];
    f32 high[3];
    m_pSceneObject->Lock();
    m_pSceneObject->GetSubsetUVBounds(boardObject, low, high);
    m_pSceneObject->Unlock(0);
    // The subset's bounds replace the defaults only when low is not above high on both axes;
    // otherwise the whole range stays.
    if (low[0] <= high[0] && low[1] <= high[1]) {
        uvMin[0] = low[0];
        uvMin[1] = low[1];
        uvMax[0] = high[0];
        uvMax[1] = high[1];
    }
}

// rect is the board's left, top, right and bottom in the background object's space. The strip
// alternates between a background corner and the matching board corner, going round the top-left,
// top-right, bottom-right and bottom-left corners and back, so it covers the band between the two.
Result ScreenLayeredLevelMiniGame::BuildBoardFrame(C3DObject* frame, const f32* rect, u32 frameObject) {
    const GameData* data = GetGameData();
    if (!data) return ERR_FAIL;
    const f32 w = data->m_fBackgroundObjectWidth;
    const f32 h = data->m_fBackgroundObjectHeight;
    const f32 right = rect[2];
    const f32 bottom = rect[3];
    const f32 strip[kFrameVertices][2] = {{0, 0},          {rect[0], rect[1]}, {w, 0}, {right, rect[1]},
                                          {w, h},          {right, bottom},    {0, h}, {rect[0], bottom},
                                          {0, 0},          {rect[0], rect[1]}};
    return BuildBackgroundStrip(frame, strip, kFrameVertices, frameObject);
}

Result ScreenLayeredLevelMiniGame::BuildBackgroundStrip(C3DObject* object, const f32 (*points)[2], u32 count,
                                                        u32 textureObject) {
    const GameData* data = GetGameData();
    // At least 3 points are needed for a single triangle.
    if (!data || !object || count < 3) return ERR_FAIL;
    const f32 w = data->m_fBackgroundObjectWidth;
    const f32 h = data->m_fBackgroundObjectHeight;
    if (Failed(object->Create(1, count, count))) return ERR_FAIL;
    object->Lock();
    // One subset with count-2 strip triangles and no culling, so the band shows from either side.
    object->SetSubsetRecord(0, 0, count, 0, count, count - 2, PRIMITIVE_TRIANGLE_STRIP, CULL_NONE, -1);
    for (u32 k = 0; k < count; ++k) {
        // The texture coordinates are the points divided by the background's size, so with a width
        // of 800 an x of 200 gives u 0.25; a zero size gives 0 rather than a division by zero.
        const f32 u = w != 0.0f ? points[k][0] / w : 0.0f;
        const f32 v = h != 0.0f ? points[k][1] / h : 0.0f;
        object->SetVertex(k, points[k][0], points[k][1], 0.0f, COLOUR_WHITE, u, v, 0.0f, 0.0f, 0.0f, 0);
    }
    object->FillIndexRange(0, count);
    object->Unlock(1);
    // The texture comes from the scene's subset at textureObject; with an index out of range, the
    // object keeps the texture it already has.
    if (m_pSceneObject && textureObject < m_pSceneObject->m_nSubsetCount) {
        object->SetTexture(m_pSceneObject->GetTexture(textureObject, 0), 0, 0);
    }
    return ERR_OK;
}

Result ScreenLayeredLevelMiniGame::LoadRecordTexture(C3DTexture* texture, const char* name) {
    CManagedWorld* world = ManagedWorldOf(m_pContext);
    // An empty name, or no texture or world, loads nothing and counts as a success.
    if (!name[0] || !texture || !world) return ERR_OK;
    // The name ends inside its field: the reader refused it otherwise.
    char16_t wide[LEVEL_NAME_SIZE];
    std::size_t n = 0;
    // Each byte is widened as unsigned, so bytes above 127 become U+0080 to U+00FF and are not
    // sign-extended. The loop stops one short of LEVEL_NAME_SIZE so the end mark always fits.
    for (; n + 1 < LEVEL_NAME_SIZE && name[n]; ++n) wide[n] = static_cast<char16_t>(static_cast<u8>(name[n]));
    wide[n] = 0;
    return AutoLoadTexture(static_cast<u8>(ResourceTextureSource(world->m_nResourceMode)), texture, wide, m_pContext);
}

void ScreenLayeredLevelMiniGame::DrawBoardScene(bool background) {
    const GameData* data = GetGameData();
    if (!data || !m_pSceneObject || !m_bModelLoaded) return;
    // Only indices that have both an object entry and a subset are drawn.
    const u32 count = std::min<u32>(static_cast<u32>(m_aObjects.size()), m_pSceneObject->m_nSubsetCount);
    m_pSceneObject->UseOwnMatrix();
    m_pSceneObject->SetColor(COLOUR_WHITE);
    for (u32 i = 0; i < count; ++i) {
        const ScreenLayeredObject& o = m_aObjects[i];
        const bool skipped = std::find(std::begin(kSkippedKinds), std::end(kSkippedKinds), o.m_nKind) !=
                             std::end(kSkippedKinds);
        // The background pass draws only the background kind; the other pass draws every kind that
        // is not on the skipped list.
        if (background ? o.m_nKind != kKindBackground : skipped) continue;
        // The view is set again for each object before its translation, so each object is placed
        // from the view alone.
        m_pSceneObject->SetMatrix(data->m_mLevelView);
        m_pSceneObject->Translate(o.m_vPosition[0], o.m_vPosition[1], o.m_vPosition[2]);
        m_pSceneObject->RenderEx(i);
    }
}

void ScreenLayeredLevelMiniGame::DrawSceneObject(u32 object) {
    const GameData* data = GetGameData();
    // An index past either the subsets or the object table draws nothing.
    if (!data || !m_pSceneObject || !m_bModelLoaded || object >= m_pSceneObject->m_nSubsetCount ||
        object >= m_aObjects.size()) {
        return;
    }
    const f32* at = m_aObjects[object].m_vPosition;
    m_pSceneObject->UseOwnMatrix();
    m_pSceneObject->SetMatrix(data->m_mLevelView);
    m_pSceneObject->Translate(at[0], at[1], at[2]);
    m_pSceneObject->RenderEx(object);
}

void ScreenLayeredLevelMiniGame::DrawBoardFrame(C3DObject* frame) {
    const GameData* data = GetGameData();
    // A frame with no subsets, such as one never built by BuildBackgroundStrip, is skipped;
    // otherwise its subset 0, the only one that function makes, is drawn.
    if (!data || !frame || frame->m_nSubsetCount == 0) return;
    frame->UseOwnMatrix();
    frame->SetMatrix(data->m_mLevelView);
    frame->SetColor(COLOUR_WHITE);
    frame->RenderEx(0);
}

void ScreenLayeredLevelMiniGame::DrawSolvedTexts(u32 page, const f32* board, bool aroundBoard) {
    GameContext* world = World();
    const GameData* data = GetGameData();
    if (!world || !data || !m_pContext->m_pMath) return;
    u32 id = 0;
    char16_t missing[LEVEL_MISSING_TEXT_UNITS];
    std::u16string text = TutorialText(HelpTextEntry(page), &id, missing);
    // As the help popup does, the table's line-break symbol becomes a line feed.
    char16_t lineBreak[2] = {u'|', 0};
    // With the charset font, the break symbol is turned into its symbol form so that the
    // replacement finds it in the converted text.
    if (world->m_nFontType == FONT_TYPE_CHARSET && world->m_pStringsManager) {
        world->m_pStringsManager->TextToSymbols(lineBreak);
    }
    std::replace(text.begin(), text.end(), lineBreak[0], u'\n');
    // The words speak of the board: they and the star stand over its middle,
    // wherever the level's view draws it.
    CVector3 topLeft, bottomRight;
    m_pContext->m_pMath->Vec3TransformXYZ(&topLeft, board[0], board[1], 0.0f, data->m_mLevelView);
    m_pContext->m_pMath->Vec3TransformXYZ(&bottomRight, board[2], board[3], 0.0f, data->m_mLevelView);
    const f32 x = (topLeft.x + bottomRight.x) / 2.0f;
    const f32 height = static_cast<f32>(m_pContext->m_nVirtualHeight);
    if (!aroundBoard) {
        // Away from the board, the texts use fixed parts of the window's height; at 768 these are
        // 115.2, 307.2 and 384.
        DrawEndPanelTexts(text.c_str(), x, 0.15f * height, 0.4f * height, 0.5f * height);
        return;
    }
    // Around the board, the first text sits halfway between the window's top and the board's top,
    // and the last halfway between the board's bottom and the window's bottom. For example, with
    // the board from 200 to 600 in a window 768 high, these are 100 and 684.
    DrawEndPanelTexts(text.c_str(), x, topLeft.y / 2.0f, -1.0f, (bottomRight.y + height) / 2.0f);
}

void ScreenLayeredLevelMiniGame::DrawRewardHelpText(u16 reward) {
    GameContext* world = World();
    const GameData* data = GetGameData();
    CPopupText* popup = HelpPopup();
    if (!world || !data || !popup || !popup->m_pText || !world->m_pFont) return;
    // The popup has made a line break of the text's line-break symbol; the
    // sentence after it, on the reward, shows only when there is one.
    std::u16string text(popup->m_pText);
    const std::size_t at = text.find(u'\n');
    // With no reward, the text is cut at the first line feed; without a line feed, the whole text
    // is drawn either way.
    if (at != std::u16string::npos && reward == 0) text.resize(at);
    const TextStyle& style = world->m_GameTextStyle;
    f32 end[3];
    world->m_pFont->BuildText(end, text.c_str(), 0.0f, 0.0f, 0.0f, data->m_nTextAlignFlags, style.m_nColor,
                              style.m_fCharWidth, style.m_fCharHeight, nullptr, nullptr, 0);
}
