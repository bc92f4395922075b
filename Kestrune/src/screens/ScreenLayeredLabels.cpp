/*
 * Layered screen for labels that slide in from their anchored side. Init adds a black band quad to
 * the base objects, and ReadReleaseData reads the label records after the base data and scales
 * their coordinates. LoadReleaseModel loads the scene model, checks it and builds one group matrix
 * per label kind. DrawLabel draws a label's object, its companions from record 0, and optionally a
 * developer wireframe view.
 */
#include "Kestrune/screens/ScreenLayeredLabels.h"

#include <algorithm>
#include <cfloat>

#include "Kestrune/game/GameContext.h"
#include "Kestrune/game/GameData.h"
#include "Kestrune/interface/Menus.h"
#include "Kestrune/screens/ScreenModels.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D/Math.h"

namespace {

constexpr u32 kBandKinds = OBJECT_SCREEN | OBJECT_INDEX16;                          // 0x8010
constexpr u32 kBandRender = RENDER_STATE_BLOCK | RENDER_COLOR_MATERIAL | RENDER_LIGHTS;  // 0x421
constexpr u32 kBlack = 0xFF000000u;
constexpr u32 kKindLeft = 1;
constexpr u32 kKindWide = 2;
constexpr u32 kKindRight = 3;

}  // namespace

ScreenLayeredLabels::ScreenLayeredLabels(WorldContext* context, u32 index) : ScreenLayeredBase(context, index) {
    m_nType = SCREEN_TYPE_LABELS;
}

// The band is made after the base objects, and a failure there fails Init.
Result ScreenLayeredLabels::Init() {
    if (Failed(ScreenLayeredBase::Init())) return ERR_FAIL;
    return CreateBand();
}

Result ScreenLayeredLabels::CreateBand() {
    C3DEngine* engine = World3DEngine(m_pContext);
    if (!engine) return ERR_FAIL;
    // The band reaches up to the menus' close button, as the menus placed it; without menus there is none.
    const GameContext* world = GameOf(m_pContext);
    const CMenus* menus = world ? world->m_pMenuDialog.get() : nullptr;
    const f32 w = static_cast<f32>(m_pContext->m_nVirtualWidth);
    const f32 h = static_cast<f32>(m_pContext->m_nVirtualHeight);
    // Band height is the virtual height minus the first navigation button's y, floored at 0. For
    // example, height 768 and button y 700 give 68.
    m_fBandHeight = std::max(0.0f, menus ? h - menus->m_aNavButtons[0].y : 0.0f);
    m_pBand = engine->CreateObject(kBandKinds, kBandRender);
    if (!m_pBand || Failed(m_pBand->Create(1, 4, 4))) return ERR_FAIL;
    // The quad spans the full width and twice the band height up from the bottom: for the example
    // above, from 632 to 768.
    const f32 top = h - 2.0f * m_fBandHeight;
    const f32 corners[4][4] = {{0, top, 0, 0}, {w, top, 1, 0}, {0, h, 0, 1}, {w, h, 1, 1}};
    m_pBand->Lock();
    m_pBand->SetSubsetRecord(0, 0, 4, 0, 4, 2, PRIMITIVE_TRIANGLE_STRIP, CULL_CCW, -1);
    m_pBand->FillIndexRange(0, 4);
    for (u32 k = 0; k < 4; ++k) {
        m_pBand->SetVertex(k, corners[k][0], corners[k][1], 0.0f, kBlack, corners[k][2], corners[k][3], 0.0f, 0.0f,
                           0.0f, 0);
    }
    m_pBand->Unlock(1);
    return ERR_OK;
}

Result ScreenLayeredLabels::Release() {
    if (m_pBand) {
        if (C3DEngine* engine = World3DEngine(m_pContext)) engine->DestroyObject(m_pBand);
        m_pBand = nullptr;
    }
    m_aLabels.clear();
    m_aRecords.clear();
    // Records are cleared first, so the base class's reset loop finds no tables.
    return Failed(ScreenLayeredBase::Release()) ? ERR_FAIL : ERR_OK;
}

Result ScreenLayeredLabels::AllocRecords() {
    m_aRecords.clear();
    // One empty slot per record makes GetRecord(0) non-null whenever records exist, so this kind
    // always keeps entry tables.
    m_aRecords.resize(m_nRecordCount);
    return ERR_OK;
}

std::unique_ptr<ScreenEntryTable>* ScreenLayeredLabels::GetRecord(u32 index) {
    return index < m_aRecords.size() ? &m_aRecords[index] : nullptr;
}

Result ScreenLayeredLabels::ReadReleaseData(CStream* stream) {
    if (Failed(ScreenLayeredBase::ReadReleaseData(stream))) return ERR_FAIL;
    std::vector<LabelRecord> labels;
    // The label part follows the base part in the same stream; label positions are then scaled by
    // the per-axis screen ratios.
    if (Failed(ReadLabelsPart(stream, m_nObjectCount, &labels))) return ERR_FAIL;
    const GameData* data = GetGameData();
    for (LabelRecord& label : labels) {
        label.m_fX *= data->m_fScreenRatioX;
        label.m_fY *= data->m_fScreenRatioY;
    }
    m_aLabels = std::move(labels);
    return ERR_OK;
}

Result ScreenLayeredLabels::LoadReleaseModel() {
    // The subset check needs the model, and the group matrices need m_aLabels and the object
    // rectangles, hence this order.
    if (Failed(LoadScreenModels(this, u"labels", SCREEN_MODELS_SCENE))) return ERR_FAIL;
    if (Failed(CheckSubsetCount())) return ERR_FAIL;
    if (Failed(ScreenLayeredBase::LoadReleaseModel())) return ERR_FAIL;
    ComputeGroupMatrices();
    return ERR_OK;
}

void ScreenLayeredLabels::ComputeGroupMatrices() {
    // Bounding box of each label kind's object rectangles, skipping labels with an out-of-range
    // kind or object.
    f32 minX[LABEL_KIND_COUNT], minY[LABEL_KIND_COUNT], maxX[LABEL_KIND_COUNT], maxY[LABEL_KIND_COUNT];
    std::fill(std::begin(minX), std::end(minX), FLT_MAX);
    std::fill(std::begin(minY), std::end(minY), FLT_MAX);
    std::fill(std::begin(maxX), std::end(maxX), FLT_MIN);
    std::fill(std::begin(maxY), std::end(maxY), FLT_MIN);
    for (const LabelRecord& label : m_aLabels) {
        if (label.m_nKind >= LABEL_KIND_COUNT || label.m_nObject >= m_aObjects.size()) continue;
        const f32* rect = m_aObjects[label.m_nObject].m_aRect;
        const u32 k = label.m_nKind;
        minX[k] = std::min(minX[k], rect[0]);
        minY[k] = std::min(minY[k], rect[1]);
        maxX[k] = std::max(maxX[k], rect[2]);
        maxY[k] = std::max(maxY[k], rect[3]);
    }
    const GameData* data = GetGameData();
    const f32 r = data->m_fScreenRatio;
    CMath* math = m_pContext->m_pMath;
    if (!math) return;
    for (u32 k = 0; k < LABEL_KIND_COUNT; ++k) {
        f32* m = m_aGroupMatrix[k];
        math->MatrixIdentity(m);
        // A kind's group keeps its anchored edges where the unequal ratios put them.
        const f32 x = k == kKindLeft ? minX[k] : maxX[k];
        const f32 y = k == kKindWide ? minY[k] : maxY[k];
        // The anchor edge is shifted by the ratio difference before the uniform scale. For
        // example, max x 1000, ratio x 1.2 and ratio 1.0 shift by 200.
        if (data->m_fScreenRatioX != r) math->MatrixTranslateXYZ(m, x * (data->m_fScreenRatioX - r), 0.0f, 0.0f);
        if (data->m_fScreenRatioY != r) math->MatrixTranslateXYZ(m, 0.0f, y * (data->m_fScreenRatioY - r), 0.0f);
        math->MatrixScaleXYZ(m, r, r, 1.0f);
    }
}

Result ScreenLayeredLabels::GetLabelPosition(f32* out, u32 label) const {
    if (label >= m_aLabels.size()) return ERR_FAIL;
    const LabelRecord& l = m_aLabels[label];
    out[0] = l.m_fX;
    // Band labels sit one band height lower in y.
    out[1] = l.m_bBand ? l.m_fY - m_fBandHeight : l.m_fY;
    out[2] = l.m_fZ;
    return ERR_OK;
}

void ScreenLayeredLabels::DrawLabelObject(u32 label, u32 object, f32 progress) {
    C3DObject* scene = m_pSceneObject;
    if (!scene || !m_bModelLoaded || label >= m_aLabels.size() || object >= m_aObjects.size() ||
        object >= scene->m_nSubsetCount) {
        return;
    }
    const LabelRecord& l = m_aLabels[label];
    scene->UseOwnMatrix();
    scene->SetMatrix(m_aGroupMatrix[std::min<u32>(l.m_nKind, LABEL_KIND_COUNT - 1)]);
    const f32* base = m_aObjects[object].m_vPosition;
    f32 position[3] = {base[0], base[1], base[2]};
    // Slide is margin*(1-progress): margin 40 at progress 0.25 gives 30. Left labels start that
    // far left, right labels that far right, and wide labels do not slide.
    const f32 slide = static_cast<f32>(l.m_nMargin) * (1.0f - progress);
    if (l.m_nKind == kKindLeft) position[0] -= slide;
    if (l.m_nKind == kKindRight) position[0] += slide;
    const f32 r = GetGameData()->m_fScreenRatio;
    // The group matrix scales by r, so the offset of two band heights is divided by r to stay in
    // model units.
    if (l.m_bBand && r > 0.0f) position[1] -= 2.0f * m_fBandHeight / r;
    AddAnimatedPosition(object, position);
    scene->Translate(position[0], position[1], position[2]);
    ApplyAnimatedScaleAndRotation(object);
    scene->SetColor(GetAnimatedColour(object));
    u8 alpha = 255;
    GetAnimatedAlpha(object, &alpha);
    scene->SetAlpha(alpha);
    EvaluateMeshTracks(object, true);
    scene->RenderEx(object);
    // The band is drawn after each band object's subset.
    if (l.m_bBand && m_pBand) m_pBand->Render();
}

void ScreenLayeredLabels::DrawLabel(i32 label, f32 progress) {
    if (label < 0 || static_cast<u32>(label) >= m_aLabels.size()) return;
    const u32 object = m_aLabels[label].m_nObject;
    DrawLabelObject(static_cast<u32>(label), object, progress);
    // Companions come from record 0; without it, or without its table, there are none.
    const ScreenEntryTable* table = m_aRecords.empty() ? nullptr : m_aRecords[0].get();
    if (table && object < table->size()) {
        for (u32 companion : (*table)[object].m_aList) {
            if (companion < m_aObjects.size()) DrawLabelObject(static_cast<u32>(label), companion, progress);
        }
    }
    const GameData* data = GetGameData();
    if (data->m_abFlags[GAME_DATA_DEVELOPER] && data->m_abFlags[GAME_DATA_LEVEL_SHORTCUT]) {
        DrawDeveloperView(static_cast<u32>(label));
    }
}

// Each label's subset in its own colour, as a wireframe.
void ScreenLayeredLabels::DrawDeveloperView(u32 label) {
    C3DObject* scene = m_pSceneObject;
    if (!scene || !m_bModelLoaded || label >= scene->m_nSubsetCount) return;
    // f is the label's share of the subset count. With 10 subsets, label 2 gives f 0.2, so a 0.6,
    // b 0 and c 0, and the colour is red 219, green 99, blue 48.
    const f32 f = static_cast<f32>(label) / static_cast<f32>(scene->m_nSubsetCount);
    f32 a = 1.0f, b = 1.0f, c = 1.0f;
    if (f < 1.0f / 3.0f) {
        a = 3.0f * f, b = 0.0f, c = 0.0f;
    } else if (f < 2.0f / 3.0f) {
        b = 1.5f * f, c = 0.0f;
    } else if (f < 1.0f) {
        c = f;
    }
    const u32 red = static_cast<u32>((0.35f * a + 0.65f) * 255.0f);
    const u32 green = static_cast<u32>((0.41f * b + 0.39f) * 255.0f);
    const u32 blue = static_cast<u32>((0.61f * c + 0.19f) * 255.0f);
    const u32 flags = scene->m_nRenderFlags;
    // Wireframe without texture is set only for this draw, and the previous flags are put back
    // afterwards.
    scene->m_nRenderFlags = (flags | RENDER_WIREFRAME) & ~RENDER_TEXTURE;
    scene->SetColor(0xFF000000u | red << 16 | green << 8 | blue);
    scene->RenderEx(label);
    scene->m_nRenderFlags = flags;
}
