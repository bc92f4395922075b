#pragma once
// The flashlight that lights part of a dark scene around the pointer.
// Until its own part arrives it opens nothing and draws nothing; the world
// creates, initialises and releases it at its place in the load order.
#include "Vask3D_ToolBox/ManagedObject.h"

class CFlashlight : public CManagedObject {
public:
    using CManagedObject::CManagedObject;
    Result Init() override;
    Result Release() override;
};
