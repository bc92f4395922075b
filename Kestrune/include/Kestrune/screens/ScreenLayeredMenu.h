#pragma once
// A menu scene (index 0 intro, 1 outro): the layered picture behind the
// menus. Each layer record names a scene object drawn with its own zoom
// factor and parallax; fixed records are drawn after the layers at rest.
// Group B layers wider than the display are fitted to it when the model loads.
#include <vector>

#include "Kestrune/screens/ScreenLayeredBase.h"
#include "KestruneFormats/OverlayParts.h"

class CScreenLayeredMenu : public ScreenLayeredBase {
public:
    CScreenLayeredMenu(WorldContext* context, u32 index);
    ~CScreenLayeredMenu() override;

    Result Init() override;
    Result Release() override;
    // The scene, animation and collision models, then the fitting.
    Result LoadReleaseModel() override;
    // The screen part, then the layer and fixed records.
    Result ReadReleaseData(CStream* stream) override;
    // The menu scene keeps no level records.
    Result AllocRecords() override { return ERR_OK; }
    std::unique_ptr<ScreenEntryTable>* GetRecord(u32) override { return nullptr; }

    // Draws the layers and the fixed records; a layer whose zoom divisor
    // (zoom x zoom factor + 1) is next to 0 shows nothing and is skipped.
    Result DrawLayers(const f32* offset, f32 zoom, bool excludeA, bool excludeB);
    void ResetTransition();
    // 1 once the transition time passes 1.0 (it then starts again at 0).
    u32 StepTransitionSlow();
    u32 StepTransitionFast();
    void DrawZoomIn();
    void DrawZoomOut();
    void DrawPan();
    void DrawAtViewPosition(bool excludeA, bool excludeB);
    // Where the pan step moves the scene to.
    void SetPanVector(const f32* pan);

    // Scales from the screen ratios (LoadReleaseModel's step).
    void ComputeScales();
    // Fits the group B layers wider than the display: each vertex of their
    // subsets once, and the keys of their position and vertex animations;
    // vertices are written between Lock and Unlock.
    void FitWideLayers();

    std::vector<MenuLayerRecord> m_aLayers;
    std::vector<MenuFixedRecord> m_aFixed;
    f32 m_vPan[3] = {};
    f32 m_fWidthScale = 1.0f;
    f32 m_fHeightScale = 1.0f;
    f32 m_fExtraFactor = 1.0f;

private:
    u32 StepTransition(f32 step);
    // Every record names a subset of the loaded scene model.
    bool RecordsFitModel() const;
    // The keys of an object's position and vertex-position animations, as its vertices.
    void FitAnimationKeys(u32 object, f32 f, f32 bottom);
};
