#pragma once
// The contract of every module object that the world installs through the
// module registry (renderer, audio, input, network).
#include "VaskUtils/Types.h"
#include "platform/Handles.h"

class CModule : public CRootObject {
public:
    ~CModule() override = default;

    // Brings the module up for the window; negative when the device is missing.
    virtual Result Load(HWND window) = 0;
    // Releases what Load set up; the object stays until its destroy function.
    virtual Result Unload() = 0;
};
