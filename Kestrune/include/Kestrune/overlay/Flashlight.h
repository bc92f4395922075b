#pragma once
// The flashlight of dark find-the-objects scenes: a black ring with a hole
// covers the scene but for a circle of light at the pointer, and a black
// patch over the hole fades out while the light is on. A press switches the
// light on; moves carry it and keep it alive; some seconds after the last
// move, with the button up, it fades out again. Where the level allows it,
// moving the light also pans the view towards it.
#include "Vask3D_ToolBox/ManagedObject.h"

class C3DObject;

enum FlashlightState : u32 {
    FLASHLIGHT_TURNING_ON = 0,
    FLASHLIGHT_ON = 1,
    FLASHLIGHT_TURNING_OFF = 2,
    FLASHLIGHT_OFF = 3,
};

// The light object's subsets.
constexpr u32 FLASHLIGHT_RING_SUBSET = 0;
constexpr u32 FLASHLIGHT_LIGHT_SUBSET = 1;

class CFlashlight : public CManagedObject {
public:
    explicit CFlashlight(WorldContext* context);
    ~CFlashlight() override;
    CFlashlight(const CFlashlight&) = delete;
    CFlashlight& operator=(const CFlashlight&) = delete;

    // Reads the "FLASHLIGHT" keys and builds the ring, the light and the dark
    // patch around the background's size. ERR_FAIL when an object or the
    // light picture cannot be made.
    Result Init() override;
    // Destroys both objects.
    Result Release() override;
    // The fade by state, the timer after the last move and the patch's alpha.
    void Update() override;
    // The light object, then the dark patch.
    void Draw() override;
    // A press: the light moves to (x, y) and switches on. Never consumes the
    // input (always ERR_FAIL), so the level sees the press too.
    virtual Result SetTarget(f32 x, f32 y);
    // A move: as SetTarget, but the state is left as it is.
    virtual Result SetTargetEx(f32 x, f32 y, u32 unused);
    // A release: nothing, not consumed.
    virtual Result OnRelease(f32 x, f32 y, u32 unused);
    // The light at a given place with the patch clear (the help page).
    virtual void RenderAt(const f32* position);
    // Off, in the middle of the background.
    virtual void Reset();

    C3DObject* m_pLight = nullptr;  // the ring and the light picture
    C3DObject* m_pPatch = nullptr;  // the black quad over the hole
    f32 m_fRestartDistance = 32.0f;
    f32 m_fTimerRate = 1.0f / 90.0f;  // per frame
    u32 m_nState = FLASHLIGHT_OFF;
    f32 m_fLevel = 0.0f;  // 0..1
    f32 m_fTimer = 0.0f;  // 1..0
    f32 m_vPosition[3] = {};

private:
    Result Move(f32 x, f32 y, bool switchOn);
    void PlaceAt(const f32* position, u8 patchAlpha);
};
