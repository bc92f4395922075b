#pragma once
// The web scoring client: account and score requests to the game's scoring service.
// Until its own part arrives it opens nothing and draws nothing; the world
// creates, initialises and releases it at its place in the load order.
#include "Vask3D_ToolBox/ManagedObject.h"

class CWebScoring : public CManagedObject {
public:
    using CManagedObject::CManagedObject;
    Result Init() override;
    Result Release() override;
    // Drops the request in flight, if any.
    void Cancel();
};
