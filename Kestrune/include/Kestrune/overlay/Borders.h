#pragma once
// A plain-coloured frame around the background picture, so that nothing
// outside the picture shows when the view is zoomed out or the display's
// proportions differ from the picture's. The level scenes update and draw it.
#include "Vask3D_ToolBox/ManagedObject.h"

class C3DObject;

class CBorders : public CManagedObject {
public:
    using CManagedObject::CManagedObject;
    ~CBorders() override = default;
    CBorders(const CBorders&) = delete;
    CBorders& operator=(const CBorders&) = delete;

    // The frame: a strip between the background rectangle and one half a
    // background larger on each side, in the "BORDER" colour; ERR_FAIL when
    // the object cannot be made.
    Result Init() override;
    // Gives the frame back to the engine.
    Result Release() override;
    // The frame follows the current screen's scene-to-screen matrix.
    void Update() override;
    void Draw() override;

    C3DObject* m_pFrame = nullptr;
};
