#pragma once
// The star sprite and its sound, shown when an object is found.
// Until its own part arrives it opens nothing and draws nothing; its sound
// index is read already, from the file the world opens for it.
#include "Kestrune/SoundIndex.h"
#include "Vask3D_ToolBox/ManagedObject.h"

class CStars : public CManagedObject {
public:
    using CManagedObject::CManagedObject;
    Result Init() override;
    Result Release() override;
    Result ReadSoundIndex(CStream* stream);

    u16 m_nSound = SOUND_NONE;
};
