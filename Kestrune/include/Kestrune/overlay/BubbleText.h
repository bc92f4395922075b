#pragma once
// The speech bubble behind the popup texts of speaking labels: a nine-part
// frame sized to the text, with an arrow under it pointing left or right at
// the speaker in one of several pictures. The world makes one; the popups share it.
#include <vector>

#include "Vask3D_ToolBox/ManagedObject.h"

class C3DObject;
class C3DTexture;
class CDialogFrame;

class CBubbleText : public CManagedObject {
public:
    explicit CBubbleText(WorldContext* context);
    ~CBubbleText() override;
    CBubbleText(const CBubbleText&) = delete;
    CBubbleText& operator=(const CBubbleText&) = delete;

    // Sizes and pictures from "BUBBLE_TEXT", the frame and the arrow;
    // ERR_FAIL at the first texture, frame or sprite that cannot be made.
    Result Init() override;
    Result Release() override;
    // The frame centred on the screen point (display width / 2 + x, display height / 2 + y).
    virtual void SetPosition(const f32* position);
    // The arrow, then the frame, at this alpha.
    virtual void RenderWithAlpha(u8 alpha);
    // Sizes the frame around a text of w x h (at least the minimum size) and
    // hangs the arrow under it; a picture not below the count shows picture 0.
    virtual void Layout(f32 width, f32 height, bool arrowLeft, u32 picture);

    f32 m_fBorder = 0.0f;
    CDialogFrame* m_pFrame = nullptr;
    f32 m_fArrowWidth = 0.0f;
    f32 m_fArrowHeight = 0.0f;
    C3DObject* m_pArrow = nullptr;
    std::vector<C3DTexture*> m_apArrowTextures;
    u32 m_nArrowTextureCount = 0;
    f32 m_fMinWidth = 0.0f;
    f32 m_fMinHeight = 0.0f;
};
