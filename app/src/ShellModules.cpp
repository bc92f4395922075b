// The modules that the shell offers the world, in registration order: the
// Direct3D 8.1 renderer, the OpenGL renderer, the DirectSound audio engine
// and the system's network engine. Each joins here once it exists on this
// platform; today that is the OpenGL renderer and the audio engine.
#include <new>

#include "Shell.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D/RegisterModules.h"
#include "Vask3D_GL/3DEngineGL.h"
#include "VaskAudio/AudioEngineDX81.h"

CModule* CreateModule_GLRenderer(WorldContext* context) { return CreateEngineGL(context); }

Result RegisterModule_GLRenderer(CWorld* world) {
    ModuleEntry* entry = world ? RegisterModule(MODULE_3D, world->m_pContext) : nullptr;
    if (!entry) return ERR_FAIL;
    entry->m_pDescriptor = &RendererDescriptors[4];  // "GL", "OpenGL"
    entry->m_pfnCreate = &CreateModule_GLRenderer;
    entry->m_pfnDestroy = &DestroyModule;
    return ERR_OK;
}

Result RegisterModule_DX81Audio(CWorld* world) {
    ModuleEntry* entry = world ? RegisterModule(MODULE_AUDIO, world->m_pContext) : nullptr;
    if (!entry) return ERR_FAIL;
    entry->m_pDescriptor = &AudioDescriptors[2];  // "DX81", "DirectX Audio 8.1"
    entry->m_pfnCreate = &CreateAudioEngineDX81;
    entry->m_pfnDestroy = &DestroyModule;
    return ERR_OK;
}

void RegisterShellModules(CWorld* world) {
    RegisterModule_GLRenderer(world);
    RegisterModule_DX81Audio(world);
}
