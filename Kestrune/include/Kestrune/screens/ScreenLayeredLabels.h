#pragma once
// The speaking labels: pictures that slide in beside the popup texts. Each
// label names a scene object of the labels model, its bubble anchor, how far
// it slides, which screen edges its group keeps to and whether it stands on
// the black band above the menus' navigation buttons. Record 0's entry of a
// label's object lists the objects drawn with it.
#include <vector>

#include "Kestrune/screens/ScreenLayeredBase.h"
#include "KestruneFormats/OverlayParts.h"

class ScreenLayeredLabels : public ScreenLayeredBase {
public:
    ScreenLayeredLabels(WorldContext* context, u32 index);

    // The base's Init, then the band.
    Result Init() override;
    Result Release() override;
    // The labels model and its animation, then the group matrices.
    Result LoadReleaseModel() override;
    // The screen part, then the label records (anchors scaled to the screen).
    Result ReadReleaseData(CStream* stream) override;
    Result AllocRecords() override;
    // Null beyond the record count.
    std::unique_ptr<ScreenEntryTable>* GetRecord(u32 index) override;

    // The label's anchor, raised by the band height when it stands on the
    // band; ERR_FAIL ("no label") for a label not below the count.
    Result GetLabelPosition(f32* out, u32 label) const;
    // Nothing for -1 or a label not below the count.
    void DrawLabel(i32 label, f32 progress);
    void DrawLabelObject(u32 label, u32 object, f32 progress);
    // The five group matrices for the screen ratios of the moment.
    void ComputeGroupMatrices();

    C3DObject* m_pBand = nullptr;
    f32 m_fBandHeight = 0.0f;
    std::vector<LabelRecord> m_aLabels;
    f32 m_aGroupMatrix[LABEL_KIND_COUNT][16] = {};
    std::vector<std::unique_ptr<ScreenEntryTable>> m_aRecords;

private:
    Result CreateBand();
    void DrawDeveloperView(u32 label);
};
