#pragma once
// The borders drawn around a scene where it does not fill the screen.
// Until its own part arrives it opens nothing and draws nothing; the world
// creates, initialises and releases it at its place in the load order.
#include "Vask3D_ToolBox/ManagedObject.h"

class CBorders : public CManagedObject {
public:
    using CManagedObject::CManagedObject;
    Result Init() override;
    Result Release() override;
};
