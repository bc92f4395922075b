#pragma once
// A world's audio engine over DirectSound with a pulled device: the tests mix
// its samples themselves.
#include "Vask3D_ToolBox/ManagedWorld.h"
#include "VaskAudio/AudioEngineDX81.h"

// Installs and loads the engine (the world unloads and deletes it); null when
// it does not load.
inline CAudioEngineDX81* InstallPulledAudio(CManagedWorld& world) {
    auto* engine = new CAudioEngineDX81(world.m_pContext);
    engine->m_pfnCreateDevice = &DirectSoundCreatePulled;
    world.m_pAudioEngine = engine;
    return engine->Load(nullptr) == ERR_OK ? engine : nullptr;
}
