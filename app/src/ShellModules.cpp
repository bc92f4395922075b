// The modules that the shell offers the world, in registration order: the
// Direct3D 8.1 renderer, the OpenGL renderer, the DirectSound audio engine
// and the system's network engine. Each joins here once it exists on this
// platform; today those are both renderers, the audio engine and the network
// engine.
#include <new>

#include "Shell.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D/RegisterModules.h"
#include "Vask3D_DX81/3DEngineDX81.h"
#include "Vask3D_GL/3DEngineGL.h"
#include "VaskAudio/AudioEngineDX81.h"
#include "VaskNetwork/NetworkEngineWin32.h"

namespace {

Result RegisterEntry(CWorld* world, u32 kind, const ModuleDescriptor* descriptor,
                     ModuleCreateFn create) {
    ModuleEntry* entry = world ? RegisterModule(kind, world->m_pContext) : nullptr;
    if (!entry) return ERR_FAIL;
    entry->m_pDescriptor = descriptor;
    entry->m_pfnCreate = create;
    entry->m_pfnDestroy = &DestroyModule;
    return ERR_OK;
}

}  // namespace

CModule* CreateModule_DX81Renderer(WorldContext* context) { return CreateEngineDX81(context); }

Result RegisterModule_DX81Renderer(CWorld* world) {
    return RegisterEntry(world, MODULE_3D, &RendererDescriptors[2],  // "DX81", "DirectX 8.1"
                         &CreateModule_DX81Renderer);
}

CModule* CreateModule_GLRenderer(WorldContext* context) { return CreateEngineGL(context); }

Result RegisterModule_GLRenderer(CWorld* world) {
    return RegisterEntry(world, MODULE_3D, &RendererDescriptors[4],  // "GL", "OpenGL"
                         &CreateModule_GLRenderer);
}

Result RegisterModule_DX81Audio(CWorld* world) {
    return RegisterEntry(world, MODULE_AUDIO, &AudioDescriptors[2],  // "DX81", "DirectX Audio 8.1"
                         &CreateAudioEngineDX81);
}

CModule* CreateModule_OSNetwork(WorldContext* context) { return CreateNetworkEngineWin32(context); }

Result RegisterModule_OSNetwork(CWorld* world) {
    return RegisterEntry(world, MODULE_NETWORK, &NetworkDescriptors[1],  // "OS", "Default OS Network"
                         &CreateModule_OSNetwork);
}

void RegisterShellModules(CWorld* world) {
    RegisterModule_DX81Renderer(world);
    RegisterModule_GLRenderer(world);
    RegisterModule_DX81Audio(world);
    RegisterModule_OSNetwork(world);
}
