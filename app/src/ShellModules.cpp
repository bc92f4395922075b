// The modules that the shell offers the world, in registration order: the
// Direct3D 8.1 renderer, the OpenGL renderer, the DirectSound audio engine
// and the system's network engine. Each joins here once it exists on this
// platform; today those are the OpenGL renderer and the network engine.
#include <new>

#include "Shell.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D/RegisterModules.h"
#include "Vask3D_GL/3DEngineGL.h"
#include "VaskNetwork/NetworkEngineWin32.h"

CModule* CreateModule_GLRenderer(WorldContext* context) { return CreateEngineGL(context); }

Result RegisterModule_GLRenderer(CWorld* world) {
    ModuleEntry* entry = world ? RegisterModule(MODULE_3D, world->m_pContext) : nullptr;
    if (!entry) return ERR_FAIL;
    entry->m_pDescriptor = &RendererDescriptors[4];  // "GL", "OpenGL"
    entry->m_pfnCreate = &CreateModule_GLRenderer;
    entry->m_pfnDestroy = &DestroyModule;
    return ERR_OK;
}

CModule* CreateModule_OSNetwork(WorldContext* context) { return CreateNetworkEngineWin32(context); }

Result RegisterModule_OSNetwork(CWorld* world) {
    ModuleEntry* entry = world ? RegisterModule(MODULE_NETWORK, world->m_pContext) : nullptr;
    if (!entry) return ERR_FAIL;
    entry->m_pDescriptor = &NetworkDescriptors[1];  // "OS", "Default OS Network"
    entry->m_pfnCreate = &CreateModule_OSNetwork;
    entry->m_pfnDestroy = &DestroyModule;
    return ERR_OK;
}

void RegisterShellModules(CWorld* world) {
    RegisterModule_GLRenderer(world);
    RegisterModule_OSNetwork(world);
}
