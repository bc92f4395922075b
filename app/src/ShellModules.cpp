// The modules that the shell offers the world, in registration order: the
// Direct3D 8.1 renderer, the OpenGL renderer, the DirectSound audio engine
// and the system's network engine.
#include "Shell.h"

// None of the four modules exists yet, so nothing is registered and the
// start stops at the module selection; each module adds its line here.
void RegisterShellModules(CWorld*) {}
