#pragma once
// The more-games screen, open only while the player looks at it.
// Until its own part arrives it opens nothing and draws nothing; the world
// creates, initialises and releases it at its place in the load order.
#include "Vask3D_ToolBox/ManagedObject.h"

class CMoreGames : public CManagedObject {
public:
    using CManagedObject::CManagedObject;
    Result Init() override;
    Result Release() override;
    // Takes the description's text again from the current language.
    virtual void ReloadText();
};
