#pragma once
// A copy of the last drawn frame, drawn back over the screen as a full-screen
// quad that fades out: the old picture fades over the new screen. One quad
// per screen orientation.
#include "Vask3D_ToolBox/ManagedObject.h"

class C3DObject;
class C3DTexture;

constexpr f32 SCREENSHOT_DEFAULT_FADE_SPEED = 0.075f;

class CScreenshot : public CManagedObject {
public:
    explicit CScreenshot(WorldContext* context) : CManagedObject(context) {}
    ~CScreenshot() override = default;

    // The engine destroys the object and the texture.
    Result Release() override;
    // Texture and quads for the current real size: ERR_OUTOFMEMORY when the
    // blank picture cannot be allocated, ERR_FAIL when the texture cannot be
    // made from it.
    Result Load() override;
    // Lowers the fade by the frame ratio; stops at 0.
    void Update() override;
    // Draws with the fade's alpha while it is above 0.
    void Draw() override;
    virtual Result LoadParams(u32 resourceMode);

    // Draws the quad of the camera's orientation with this alpha.
    void SetAlpha(u8 alpha);
    // Copies the current frame (rebuilding first when the real size changed)
    // and restarts the fade; a failed copy leaves the fade as it was.
    void Capture(u8 subImage, u8 screenSize, u8 luminance, u32 level);

    u32 m_nResourceMode = 0x40400;
    u16 m_nWidth = 0;   // the real size at the last Load
    u16 m_nHeight = 0;
    f32 m_fFade = 0.0f;
    f32 m_fFadeSpeed = SCREENSHOT_DEFAULT_FADE_SPEED;
    C3DObject* m_pObject = nullptr;
    C3DTexture* m_pTexture = nullptr;
};
