#pragma once
// A resizable frame drawn from nine textures: four fixed corners, four edges
// that stretch (or tile) along one axis and a body that stretches along both.
// The nine parts are the subsets of one screen object, drawn with one Render,
// tinted by the frame's colour and placed by the frame's matrix.
#include "Vask3D/3DElement.h"

class C3DObject;
class C3DTexture;

// Parts in subset order: row = part / 3 (upper, middle, lower), column = part % 3.
constexpr u32 DIALOG_FRAME_PARTS = 9;

// The parameter keys that name the nine textures, in part order.
inline constexpr const char16_t* DIALOG_FRAME_TEXTURE_KEYS[DIALOG_FRAME_PARTS] = {
    u"DLG_UPPER_LEFT_TEXTURE_FILE_NAME", u"DLG_UPPER_TEXTURE_FILE_NAME",
    u"DLG_UPPER_RIGHT_TEXTURE_FILE_NAME", u"DLG_LEFT_TEXTURE_FILE_NAME",
    u"DLG_BODY_TEXTURE_FILE_NAME",       u"DLG_RIGHT_TEXTURE_FILE_NAME",
    u"DLG_LOWER_LEFT_TEXTURE_FILE_NAME", u"DLG_LOWER_TEXTURE_FILE_NAME",
    u"DLG_LOWER_RIGHT_TEXTURE_FILE_NAME",
};

class CDialogFrame : public C3DDrawable {
public:
    explicit CDialogFrame(WorldContext* context);
    // Frees nothing: the frame object goes back with Release.
    ~CDialogFrame() override = default;

    Result Reset() override;
    Result Release() override;
    virtual void Reserved13();
    // Hands colour and matrix to the frame object and draws all nine parts.
    void Render() override;
    void RenderEx(u32 subset) override;
    void SetTextureAll(C3DTexture* texture, u32 stage) override;
    void SetTexture(C3DTexture* texture, u32 subset, u32 stage) override;
    void SetAlpha(u8 alpha) override;
    void SetColor(u32 argb) override;
    // The frame object with its nine subsets and textures; ERR_FAIL when the
    // engine cannot make it. The vertices stay unset until BuildGeometry.
    virtual Result Create(C3DTexture* const textures[DIALOG_FRAME_PARTS]);

    // Lays the parts out for a frame of this size centred on the origin, in
    // whole pixels; outRect gets left, top, right, bottom. With tile set the
    // edges and body repeat the upper edge's texture instead of stretching.
    // Does nothing before Create.
    void BuildGeometry(f32* outRect, f32 width, f32 height, f32 border, u32 colour, u8 tile);

    u32 m_nColor = 0xFFFFFFFFu;
    f32 m_fWidth = 0.0f;
    f32 m_fHeight = 0.0f;
    C3DObject* m_pFrameObject = nullptr;
};
