// The DirectSound device's output: SDL audio pulls the mixer from its own
// thread. The callback touches nothing but the mixer.
#include <SDL.h>

#include <new>

#include "SoundMixer.h"

namespace platform_detail {

namespace {

constexpr int kOutputFrames = 1024;

void PullMix(void* userdata, Uint8* stream, int length) {
    auto* core = static_cast<MixerCore*>(userdata);
    core->Mix(reinterpret_cast<std::int16_t*>(stream), std::uint32_t(length) / 4);
}

}  // namespace

ULONG SoundDevice::Release() {
    delete this;
    return 0;
}

SoundDevice::~SoundDevice() {
    if (output != 0) {
        // Returns once the callback has finished; buffers still alive keep the core.
        SDL_CloseAudioDevice(output);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

}  // namespace platform_detail

HRESULT DirectSoundCreate8(const GUID* device, IDirectSound8** out, void* outer) {
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if ((device && !(*device == GUID_NULL)) || outer) return DSERR_INVALIDPARAM;
    auto* created = new (std::nothrow) platform_detail::SoundDevice;
    if (!created) return DSERR_OUTOFMEMORY;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        created->Release();
        return DSERR_NODRIVER;
    }
    SDL_AudioSpec want{};
    want.freq = int(DS_OUTPUT_RATE);
    want.format = AUDIO_S16SYS;
    want.channels = Uint8(DS_OUTPUT_CHANNELS);
    want.samples = platform_detail::kOutputFrames;
    want.callback = &platform_detail::PullMix;
    want.userdata = created->core.get();
    SDL_AudioSpec have{};
    // SDL converts to whatever the hardware wants; the mix stays 44100 Hz stereo.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        created->Release();
        return DSERR_NODRIVER;
    }
    created->output = id;
    SDL_PauseAudioDevice(id, 0);
    *out = created;
    return DS_OK;
}
