#pragma once
// A world's audio engine over DirectSound with a pulled device: the tests mix
// its samples themselves.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Vask3D/3DWorld.h"
#include "VaskAudio/AudioEngineDX81.h"

// Installs and loads the engine (the world unloads and deletes it); null when
// it does not load.
inline CAudioEngineDX81* InstallPulledAudio(CWorld& world) {
    auto* engine = new CAudioEngineDX81(world.m_pContext);
    engine->m_pfnCreateDevice = &DirectSoundCreatePulled;
    world.m_pAudioEngine = engine;
    return engine->Load(nullptr) == ERR_OK ? engine : nullptr;
}

// The loudest sample of the next frames that the engine's device mixes.
inline int MixPeak(CAudioEngineDX81* engine, u32 frames = 2205) {
    std::vector<std::int16_t> out(frames * 2);
    DirectSoundMix(engine->m_Device.m_pDevice, out.data(), frames);
    int peak = 0;
    for (std::int16_t s : out) peak = std::max(peak, std::abs(int(s)));
    return peak;
}
