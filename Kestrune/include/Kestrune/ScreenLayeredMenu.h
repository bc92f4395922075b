#pragma once
// A menu scene (number 0 intro, 1 outro): the layered picture behind the menus.
// Until its own part arrives it opens nothing and draws nothing, and it has
// no release data to read.
#include "Vask3D_ToolBox/ManagedObject.h"

class CStream;

class CScreenLayeredMenu : public CManagedObject {
public:
    CScreenLayeredMenu(WorldContext* context, u32 number) : CManagedObject(context), m_nNumber(number) {}
    Result Init() override;
    Result Release() override;
    Result ReadReleaseData(CStream* stream);
    // Load and unload the scene's models; only the model flag changes until
    // the scene has models of its own.
    virtual Result LoadReleaseModel();
    virtual Result UnloadReleaseModel();

    // Whether the world opens "%s_menu_%d.raw" for it.
    static constexpr bool HAS_RELEASE_DATA = false;

    u32 m_nNumber;
    u8 m_bModelLoaded = 0;
};
