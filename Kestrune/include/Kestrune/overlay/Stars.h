#pragma once
// The stars a level hands out as rewards: one sprite showing the lower-left
// quarter of its texture, its size and the star sound. The level base places,
// draws and counts the stars with it; the world makes one at load.
#include "Kestrune/overlay/SoundIndex.h"
#include "Vask3D_ToolBox/ManagedObject.h"

class C3DObject;

class CStars : public CManagedObject {
public:
    using CManagedObject::CManagedObject;
    ~CStars() override = default;
    CStars(const CStars&) = delete;
    CStars& operator=(const CStars&) = delete;

    // Size from "STARS_WIDTH" of the external parameters' "HINT" section, the
    // sprite and its texture; ERR_FAIL when the sprite or the texture cannot be made.
    Result Init() override;
    // Gives the sprite back to the engine.
    Result Release() override;
    // The u32 after the header of "%s_menu_stars.raw"; only its low 16 bits count.
    virtual Result ReadSoundIndex(CStream* stream);
    // The star sound, unless there is no audio, no sound (0xFFFF) or the sound volume is 0.
    virtual void PlaySound();

    C3DObject* m_pSprite = nullptr;
    f32 m_fHalfSize = 0.0f;
    // From the centre to a corner: the half size times the square root of 2.
    f32 m_fCornerDistance = 0.0f;
    u32 m_nSound = 0xFFFFFFFFu;
};
