#pragma once
// The touch feedback: a small picture where the player touched or clicked
// that fades out within a fraction of a second. Two points are kept, so that
// both fingers of a gesture show; each fades on its own.
#include "Vask3D_ToolBox/ManagedObject.h"

class C3DObject;

struct TouchRecord {
    u8 m_bActive = 0;
    f32 m_fAlpha = 0.0f;  // 1 when set, fading to 0
    f32 m_vPosition[3] = {};
};

constexpr u32 TOUCH_RECORD_COUNT = 2;

class CTouchScreen : public CManagedObject {
public:
    explicit CTouchScreen(WorldContext* context);
    ~CTouchScreen() override;
    CTouchScreen(const CTouchScreen&) = delete;
    CTouchScreen& operator=(const CTouchScreen&) = delete;

    // Makes the sprite, a square of the half size, with the picture that the
    // key of the main parameters' section names and the ARGB colour.
    // ERR_FAIL when the sprite or the picture cannot be made.
    virtual Result Create(f32 halfSize, u32 colour, const char16_t* section, const char16_t* key);
    // Destroys the sprite.
    Result Release() override;
    // Record 1 for any non-zero point, else record 0: it shows at (x, y) at full alpha.
    virtual void SetTouch(f32 x, f32 y, u32 point);
    // The fades of the active records.
    void Update() override;
    // Each record still showing, at its own place and alpha.
    void Draw() override;

    u8 m_bAnyActive = 0;
    C3DObject* m_pSprite = nullptr;
    TouchRecord m_aRecords[TOUCH_RECORD_COUNT];
};
