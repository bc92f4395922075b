#pragma once
// The software mixer behind the DirectSound layer. Its state is the one place
// where the audio thread meets the frame thread: every field below is read and
// written only under MixerCore::mutex, held for one call or one mix pass.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/DirectSound.h"

namespace platform_detail {

struct Voice {
    std::vector<std::uint8_t> data;
    WAVEFORMATEX format{};
    LONG volume = DSBVOLUME_MAX;
    LONG pan = 0;
    DWORD frequency = DSBFREQUENCY_ORIGINAL;
    bool playing = false;
    bool looping = false;
    // Frames in 32.32 fixed point, so that any rate ratio advances exactly.
    std::uint64_t position = 0;
};

class MixerCore {
public:
    void Add(Voice* voice);
    void Remove(Voice* voice);
    // Sums the playing voices into interleaved stereo, clipping at 16 bits.
    void Mix(std::int16_t* out, std::uint32_t frames);

    std::mutex mutex;

private:
    void MixVoice(Voice& voice, std::uint32_t frames);

    std::vector<Voice*> m_voices;
    std::vector<float> m_accumulator;  // kept between passes: the audio thread does not allocate
};

// The device behind both ways of making one; `Output` is opened by
// DirectSoundCreate8 only.
class SoundDevice : public IDirectSound8 {
public:
    SoundDevice();
    ULONG Release() override;
    HRESULT SetCooperativeLevel(HWND window, DWORD level) override;
    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out,
                              void* outer) override;

    std::shared_ptr<MixerCore> core;
    std::uint32_t output = 0;  // the SDL audio device, 0 when pulled

private:
    ~SoundDevice() override;
};

// Checked PCM format: 1-2 channels, 8 or 16 bits, a rate the buffers can
// play and a block align that matches.
bool IsPlayableFormat(const WAVEFORMATEX& format);

// 10^(hundredths of a decibel / 2000); DSBVOLUME_MIN and below are silence.
float AttenuationGain(LONG hundredthsOfDecibel);

}  // namespace platform_detail
