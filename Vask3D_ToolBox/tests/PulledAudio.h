#pragma once
// A world's audio engine over DirectSound with a pulled device: the tests mix
// its samples themselves.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Vask3D_ToolBox/ManagedWorld.h"
#include "Vask3D_ToolBox/SoundsManager.h"
#include "VaskAudio/AudioEngineDX81.h"
#include "VaskUtils/Packer.h"
#include "VaskUtils/UtilsString.h"

// Installs and loads the engine (the world unloads and deletes it); null when
// it does not load.
inline CAudioEngineDX81* InstallPulledAudio(CManagedWorld& world) {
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

#ifdef VASK_DEMO_DATA_DIR
// The demo archive behind the world (pack mode) with these game parameters,
// and the demo sound list loaded: true when all of it loads.
inline bool LoadDemoSoundList(CManagedWorld& world, CParameters* params) {
    const std::string demo = VASK_DEMO_DATA_DIR;
    world.m_nResourceMode = 0x42422;
    if (world.SetParameters(nullptr, params, nullptr, FromUtf8(demo + "Kestrune_full_Win32.pak").c_str(), 0,
                            &PackerFindEntry, nullptr) != ERR_OK) {
        return false;
    }
    StringCopy(world.m_pContext->m_szDataPath, FromUtf8(demo).c_str());
    return world.LoadSoundsManager() == ERR_OK && world.m_pSoundsManager->OnRawSounds(u"strings/") == ERR_OK;
}
#endif
