#pragma once
// The touch feedback: a ring drawn where the player pressed.
// Until its own part arrives it opens nothing and draws nothing.
#include "Vask3D_ToolBox/ManagedObject.h"

class CTouchScreen : public CManagedObject {
public:
    using CManagedObject::CManagedObject;
    // halfWidth: half the ring's side; the texture is named by section/key.
    Result Create(f32 halfWidth, u32 colour, const char16_t* section, const char16_t* key);
    Result Release() override;
};
