/*
 * Draws a menu scene made of layered objects. Each layer record names one subset of the loaded
 * scene model and carries parallax and zoom factors, and fixed records are drawn at rest.
 * ReadReleaseData fills the two record lists. LoadReleaseModel loads the menu models and rejects
 * records that point past the model's subsets, then derives the screen scales and shrinks the
 * group B layers when they are too wide for the display. A transition value, m_fProgress, is
 * advanced by StepTransition in step with the frame ratio, and it drives the zoom-in, zoom-out and
 * pan draws, each of which ends in DrawLayers.
 */
#include "Kestrune/screens/ScreenLayeredMenu.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Kestrune/game/GameData.h"
#include "Kestrune/screens/ScreenModels.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/3DObjectIndex.h"
#include "Vask3D/3DObjectModifier.h"

namespace {

constexpr f32 kHalfPi = 1.5707964f;
constexpr f32 kSlowStep = 0.01f;
constexpr f32 kFastStep = 0.5f;
constexpr f32 kWideLimit = 1.05f;
// Below this the zoom divisor would throw the layer out of sight or divide by zero.
constexpr f32 kMinDivisor = 1.0e-6f;

}  // namespace

CScreenLayeredMenu::CScreenLayeredMenu(WorldContext* context, u32 index) : ScreenLayeredBase(context, index) {
    m_nType = SCREEN_TYPE_MENU_SCENE;
}

CScreenLayeredMenu::~CScreenLayeredMenu() = default;

Result CScreenLayeredMenu::Init() { return Failed(ScreenLayeredBase::Init()) ? ERR_FAIL : ERR_OK; }

Result CScreenLayeredMenu::Release() {
    m_aLayers.clear();
    m_aFixed.clear();
    return Failed(ScreenLayeredBase::Release()) ? ERR_FAIL : ERR_OK;
}

Result CScreenLayeredMenu::ReadReleaseData(CStream* stream) {
    if (Failed(ScreenLayeredBase::ReadReleaseData(stream))) return ERR_FAIL;
    MenuScenePart part;
    if (Failed(ReadMenuScenePart(stream, m_nObjectCount, &part))) return ERR_FAIL;
    m_aLayers = std::move(part.m_aLayers);
    m_aFixed = std::move(part.m_aFixed);
    return ERR_OK;
}

// True only when every layer and fixed record names a subset below GetSubsetCount. Empty lists
// pass.
bool CScreenLayeredMenu::RecordsFitModel() const {
    const u32 subsets = GetSubsetCount();
    const auto fits = [subsets](const auto& record) { return record.m_nObject < subsets; };
    return std::all_of(m_aLayers.begin(), m_aLayers.end(), fits) &&
           std::all_of(m_aFixed.begin(), m_aFixed.end(), fits);
}

// The order matters. Records are checked against the loaded model before ComputeScales and
// FitWideLayers read scales or move vertices, and the base load runs last, on the fitted geometry.
Result CScreenLayeredMenu::LoadReleaseModel() {
    if (Failed(LoadScreenModels(this, u"menu", SCREEN_MODELS_ALL))) return ERR_FAIL;
    if (Failed(CheckSubsetCount()) || !RecordsFitModel()) return ERR_FAIL;
    ComputeScales();
    FitWideLayers();
    return Failed(ScreenLayeredBase::LoadReleaseModel()) ? ERR_FAIL : ERR_OK;
}

// Both scales take the larger of the two screen ratios. When y wins, m_fExtraFactor maps the
// scaled virtual width onto the context's width: a virtual width of 640 with ry 1.5 and a context
// width of 1280 gives 1280 / 960, about 1.333. A scaled width of zero or less leaves the factor at
// 1.
void CScreenLayeredMenu::ComputeScales() {
    const GameData* data = GetGameData();
    const f32 rx = data->m_fScreenRatioX;
    const f32 ry = data->m_fScreenRatioY;
    if (rx < ry) {
        m_fWidthScale = m_fHeightScale = ry;
        const f32 virtualWidth = data->m_fVirtualWidth * ry;
        m_fExtraFactor = virtualWidth > 0.0f ? static_cast<f32>(m_pContext->m_nVirtualWidth) / virtualWidth : 1.0f;
    } else {
        m_fWidthScale = m_fHeightScale = rx;
        m_fExtraFactor = 1.0f;
    }
}

// When the joined box of the group B layers, times m_fWidthScale, is wider than the context's
// virtual width, every group B vertex gets y shifted by f·bottom and then all three axes scaled by
// f. Up to kWideLimit times the display, f stays 1 and only the shift applies. At display 1280 and
// width 1600, f = 1344 / 1600 = 0.84.
void CScreenLayeredMenu::FitWideLayers() {
    C3DObject* scene = m_pSceneObject;
    if (!scene) return;
    // The box of every group B layer's object rectangle; in the y-down space
    // the rectangle's fourth value is its bottom, the largest y.
    bool any = false;
    f32 left = 0.0f, right = 0.0f, bottom = 0.0f;
    for (const MenuLayerRecord& layer : m_aLayers) {
        if (!layer.m_bGroupB || layer.m_nObject >= m_aObjects.size()) continue;
        const f32* rect = m_aObjects[layer.m_nObject].m_aRect;
        left = any ? std::min(left, rect[0]) : rect[0];
        right = any ? std::max(right, rect[2]) : rect[2];
        bottom = any ? std::max(bottom, rect[3]) : rect[3];
        any = true;
    }
    if (!any) return;
    const f32 display = static_cast<f32>(m_pContext->m_nVirtualWidth);
    const f32 w = (right - left) * m_fWidthScale;
    // Written as a negated test so that a NaN width also returns early.
    if (!(w > display)) return;
    const f32 f = w <= kWideLimit * display ? 1.0f : kWideLimit * display / w;

    scene->Lock();
    // One flag array serves all layers, so a vertex used by two group B subsets is moved only once
    // as well.
    std::vector<bool> done(scene->m_nVertexCount, false);
    for (const MenuLayerRecord& layer : m_aLayers) {
        if (!layer.m_bGroupB || layer.m_nObject >= scene->m_nSubsetCount) continue;
        S3DIndexRecord record{};
        scene->GetSubsetRecord(layer.m_nObject, &record);
        // A vertex that several triangles share is moved once.
        for (u32 k = 0; k < record.m_nIndexCount; ++k) {
            u32 v = 0;
            if (!scene->SubsetVertex(record, k, &v) || done[v]) continue;
            done[v] = true;
            f32 p[3];
            scene->GetVertexPosition(p, v);
            scene->SetVertexPosition(v, p[0] * f, (p[1] - f * bottom) * f, p[2] * f);
        }
        // The animation data gets the same shift and scale; otherwise animated frames would pull
        // the vertices back to their unfitted places.
        FitAnimationKeys(layer.m_nObject, f, bottom);
    }
    scene->Unlock(1);
}

// For each face corner in every vertex-position frame (three corners of three floats), and for
// every position key, y is lowered by f·bottom and then x, y and z are scaled by f. A missing
// modifier, or a null frame or face array, is skipped.
void CScreenLayeredMenu::FitAnimationKeys(u32 object, f32 f, f32 bottom) {
    if (C3DObjectModifier* vertices = GetAnimation(object, MODIFIER_VERTEX_POSITION)) {
        auto* frames = static_cast<S3DModifierFrame*>(vertices->m_pFrames);
        for (u32 i = 0; frames && i < vertices->m_nFrameCount; ++i) {
            auto* faces = static_cast<S3DModifierFace*>(frames[i].m_pFaces);
            for (u32 n = 0; faces && n < frames[i].m_nFaceCount; ++n) {
                for (u32 p = 0; p < 3; ++p) {
                    f32* point = &faces[n].m_vPositions[3 * p];
                    point[1] -= f * bottom;
                    for (u32 a = 0; a < 3; ++a) point[a] *= f;
                }
            }
        }
    }
    if (C3DObjectModifier* position = GetAnimation(object, MODIFIER_POSITION)) {
        auto* keys = static_cast<S3DModifierKey5*>(position->m_pFrames);
        for (u32 i = 0; keys && i < position->m_nFrameCount; ++i) {
            keys[i].m_vValue[1] -= f * bottom;
            for (f32& value : keys[i].m_vValue) value *= f;
        }
    }
}

// Each layer that its group flags don't exclude is drawn with divisor s = zoom · m_fZoomFactor +
// 1. The object is scaled by s while its stored position is divided by s. A layer with zoom factor
// 1 at zoom 1 is drawn twice as large at half its offset. Parallax adds offset × factor × screen
// scale on x and y. Then every fixed record is drawn. The method returns ERR_OK even when nothing
// is drawn.
Result CScreenLayeredMenu::DrawLayers(const f32* offset, f32 zoom, bool excludeA, bool excludeB) {
    C3DObject* scene = m_pSceneObject;
    if (!scene || !m_bModelLoaded) return ERR_OK;
    for (const MenuLayerRecord& layer : m_aLayers) {
        if ((excludeA && layer.m_bGroupA) || (excludeB && layer.m_bGroupB)) continue;
        const u32 o = layer.m_nObject;
        if (o >= m_aObjects.size()) continue;
        const f32 s = zoom * layer.m_fZoomFactor + 1.0f;
        // Skips a layer whose divisor is near zero or NaN.
        if (!(std::fabs(s) >= kMinDivisor)) continue;
        scene->UseOwnMatrix();
        scene->Identity();
        const ScreenLayeredObject& object = m_aObjects[o];
        f32 position[3] = {object.m_vPosition[0] / s, object.m_vPosition[1] / s, object.m_vPosition[2] / s};
        position[0] += layer.m_fParallaxX * offset[0] * m_fWidthScale;
        position[1] += layer.m_fParallaxY * offset[1] * m_fHeightScale;
        EvaluateMeshTracks(o, true);
        AddAnimatedPosition(o, position);
        scene->Scale(s * m_fWidthScale, s * m_fHeightScale, 1.0f);
        // Only x takes m_fExtraFactor, because ComputeScales sets it only to correct the width.
        scene->Translate(position[0] * m_fExtraFactor, position[1], position[2]);
        ApplyAnimatedScaleAndRotation(o);
        // Colour and alpha come from the layer's own object.
        scene->SetColor(GetAnimatedColour(o));
        u8 alpha = 0;
        if (GetAnimatedAlpha(o, &alpha)) scene->SetAlpha(alpha);
        scene->RenderEx(o);
    }
    // Fixed records ignore zoom, parallax and the group flags, and are drawn in opaque white.
    for (const MenuFixedRecord& fixed : m_aFixed) {
        const u32 o = fixed.m_nObject;
        if (o >= m_aObjects.size()) continue;
        scene->UseOwnMatrix();
        scene->Identity();
        EvaluateMeshTracks(o, false);
        // At rest at the object's own position, scaled as the layers are.
        const f32* base = m_aObjects[o].m_vPosition;
        scene->Scale(m_fWidthScale, m_fHeightScale, 1.0f);
        scene->Translate(base[0] * m_fExtraFactor, base[1], base[2]);
        scene->SetColor(0xFFFFFFFFu);
        scene->RenderEx(o);
    }
    return ERR_OK;
}

void CScreenLayeredMenu::ResetTransition() {
    m_fProgress = 0.0f;
    m_fCounter = 0.0f;
}

// Adds step × frame ratio to the progress. It returns 1, and restarts the progress at 0, only once
// the progress passes 1. With kFastStep at ratio 1, the third call reaches 1.5 and returns 1.
// kSlowStep needs about a hundred frames.
u32 CScreenLayeredMenu::StepTransition(f32 step) {
    m_fProgress += step * static_cast<f32>(m_pContext->m_fFrameRatio);
    if (!(m_fProgress > 1.0f)) return 0;
    m_fProgress = 0.0f;
    return 1;
}

u32 CScreenLayeredMenu::StepTransitionSlow() { return StepTransition(kSlowStep); }

u32 CScreenLayeredMenu::StepTransitionFast() { return StepTransition(kFastStep); }

// Zoom rises from 0 to 1 along sin(progress·π/2), easing out, and group A layers are left out.
void CScreenLayeredMenu::DrawZoomIn() {
    const f32 rest[3] = {};
    DrawLayers(rest, std::sin(m_fProgress * kHalfPi), true, false);
}

// Zoom falls from 2 to 1 along the same eased curve.
void CScreenLayeredMenu::DrawZoomOut() {
    const f32 rest[3] = {};
    DrawLayers(rest, 2.0f - std::sin(m_fProgress * kHalfPi), true, false);
}

// The offset grows linearly with progress towards m_vPan, with the zoom held at 1.
void CScreenLayeredMenu::DrawPan() {
    const f32 offset[3] = {m_fProgress * m_vPan[0], m_fProgress * m_vPan[1], m_fProgress * m_vPan[2]};
    DrawLayers(offset, 1.0f, true, false);
}

void CScreenLayeredMenu::DrawAtViewPosition(bool excludeA, bool excludeB) {
    DrawLayers(GetGameData()->m_vViewPosition, 1.0f, excludeA, excludeB);
}

void CScreenLayeredMenu::SetPanVector(const f32* pan) {
    for (u32 a = 0; a < 3; ++a) m_vPan[a] = pan[a];
}
