// The DirectSound device's output: SDL audio pulls the mixer from its own
// thread. The callback touches nothing but the mixer.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <new>

#include "SoundMixer.h"

namespace platform_detail {

namespace {

constexpr int kOutputFrames = 1024;

void PullMix(void* userdata, Uint8* stream, int length) {
    auto* core = static_cast<MixerCore*>(userdata);
    core->Mix(reinterpret_cast<std::int16_t*>(stream), std::uint32_t(length) / 4);
}

// While the output opens, the sound libraries under SDL (ALSA, JACK, ...)
// write their own errors to the terminal, many lines for one missing card:
// the program says it in one line of its own instead. Holds stderr on
// /dev/null for its life; when that cannot be done, stderr stays as it is.
class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (quiet < 0) return;
        m_nSaved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        if (m_nSaved >= 0 && dup2(quiet, STDERR_FILENO) < 0) {
            close(m_nSaved);
            m_nSaved = -1;
        }
        close(quiet);
    }
    ~QuietStderr() {
        if (m_nSaved < 0) return;
        std::fflush(stderr);
        dup2(m_nSaved, STDERR_FILENO);
        close(m_nSaved);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int m_nSaved = -1;
};

// The one line for a missing device, once per run.
void ReportNoSoundDevice() {
    static bool reported = false;
    if (reported) return;
    reported = true;
    std::fputs("No sound device: the game runs silent.\n", stderr);
    std::fflush(stderr);
}

// SDL's output at 44100 Hz stereo pulling the core, started; 0 when there is none.
SDL_AudioDeviceID OpenOutput(MixerCore* core) {
    const QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
    SDL_AudioSpec want{};
    want.freq = int(DS_OUTPUT_RATE);
    want.format = AUDIO_S16SYS;
    want.channels = Uint8(DS_OUTPUT_CHANNELS);
    want.samples = kOutputFrames;
    want.callback = &PullMix;
    want.userdata = core;
    SDL_AudioSpec have{};
    // SDL converts to whatever the hardware wants; the mix stays 44100 Hz stereo.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return id;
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
    const SDL_AudioDeviceID id = platform_detail::OpenOutput(created->core.get());
    if (id == 0) {
        platform_detail::ReportNoSoundDevice();
        created->Release();
        return DSERR_NODRIVER;
    }
    created->output = id;
    SDL_PauseAudioDevice(id, 0);
    *out = created;
    return DS_OK;
}
