#pragma once
// The toolbar: the menubar at the left edge, the strip of objects to find and its buttons.
// Until its own part arrives it opens nothing and draws nothing; the world
// creates, initialises and releases it at its place in the load order.
#include "Vask3D_ToolBox/ManagedObject.h"

class CToolbar : public CManagedObject {
public:
    using CManagedObject::CManagedObject;
    Result Init() override;
    Result Release() override;
    // Lays every item out again, as after a change of language.
    virtual void LayoutAllItems();
};
