#pragma once
// The speech bubble that shows a short text beside a point of the scene.
// Until its own part arrives it opens nothing and draws nothing; the world
// creates, initialises and releases it at its place in the load order.
#include "Vask3D_ToolBox/ManagedObject.h"

class CBubbleText : public CManagedObject {
public:
    using CManagedObject::CManagedObject;
    Result Init() override;
    Result Release() override;
};
