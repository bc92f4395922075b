// Ogg videos from arbitrary bytes: the demultiplexer, the header search, the
// decode loop, the sound feeding and looping, in a world with a pulled mixer.
#include "MemoryRenderer.h"
#include "Vask3D/3DCamera.h"
#include "Vask3D/3DVideoOgg.h"
#include "VaskAudio/AudioEngineDX81.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size) {
    if (size > (1u << 16)) return 0;
    static memrender::MemoryWorld<>* w = [] {
        auto* world = new memrender::MemoryWorld<>();
        auto* audio = new CAudioEngineDX81(world->ctx);
        audio->m_pfnCreateDevice = &DirectSoundCreatePulled;
        if (Failed(audio->Load(nullptr))) __builtin_trap();
        world->world.m_pAudioEngine = audio;
        return world;
    }();
    auto* audio = static_cast<CAudioEngineDX81*>(w->world.m_pAudioEngine);
    // the first byte picks looping, so both ends of a video are reached
    const u32 play = size && (data[0] & 1) ? VIDEO_LOOP : 0;
    C3DVideo* video = w->engine->CreateVideo(0, play);
    if (!video) return 0;
    if (Succeeded(video->MakeFromAddress(data, static_cast<u32>(size), u"f.ogg"))) {
        w->ctx->m_fFrameRatio = 9.0;
        std::int16_t mixed[2 * 4410];
        for (int i = 0; i < 12 && !video->IsStopped(); ++i) {
            video->Update();
            DirectSoundMix(audio->m_Device.m_pDevice, mixed, 4410);
        }
    }
    w->engine->DestroyVideo(video);
    return 0;
}
