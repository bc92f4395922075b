// The mixer and the sound buffers of the DirectSound layer, without any
// output: DirectSound.cpp feeds the mix to SDL.
#include "SoundMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace platform_detail {

namespace {

// Voice positions are 32.32 fixed point: the high 32 bits are the source frame and the low 32 bits
// the fraction toward the next one, so kOne is one whole frame and kOne - 1 masks the fraction.
constexpr std::uint64_t kOne = std::uint64_t(1) << 32;

// The caller keeps frame below the voice's whole-frame count, since nothing here checks bounds. A
// mono voice ignores channel, so both output channels read the same sample. 8-bit PCM is unsigned
// around 128 and is scaled to the 16-bit range: 0 gives -32768 and 255 gives 32512.
std::int32_t SampleAt(const Voice& v, std::uint64_t frame, int channel) {
    const std::uint8_t* p = v.data.data() + frame * v.format.nBlockAlign;
    if (v.format.nChannels == 2) p += v.format.wBitsPerSample / 8 * channel;
    if (v.format.wBitsPerSample == 8) return (std::int32_t(*p) - 128) * 256;
    return std::int16_t(std::uint16_t(p[0] | (p[1] << 8)));
}

}  // namespace

// Converts hundredths of a decibel to linear amplitude, 10^(dB/20) = 10^(h/2000). For example,
// -600 gives 10^-0.3, about 0.501. Anything at or below the minimum is silence, and no value
// boosts above 1.
float AttenuationGain(LONG hundredthsOfDecibel) {
    if (hundredthsOfDecibel <= DSBVOLUME_MIN) return 0.0f;
    if (hundredthsOfDecibel >= 0) return 1.0f;
    return float(std::pow(10.0, hundredthsOfDecibel / 2000.0));
}

// The block-align check ties nBlockAlign to the sample layout that SampleAt assumes. 16-bit stereo
// must have 4 and 8-bit mono 1, so a frame read never runs past its block.
bool IsPlayableFormat(const WAVEFORMATEX& f) {
    return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
           (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) &&
           f.nSamplesPerSec >= DSBFREQUENCY_MIN && f.nSamplesPerSec <= DSBFREQUENCY_MAX &&
           f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8;
}

// Takes the mixer's lock so the mixing thread never walks the list while it changes. Duplicates
// are not checked, so each voice is added once, through SoundBuffer::Start.
void MixerCore::Add(Voice* voice) {
    std::lock_guard<std::mutex> lock(mutex);
    m_voices.push_back(voice);
}

// Removes every entry for this pointer. Once it returns, the mixer can no longer reach the voice,
// which lets its owner be destroyed.
void MixerCore::Remove(Voice* voice) {
    std::lock_guard<std::mutex> lock(mutex);
    m_voices.erase(std::remove(m_voices.begin(), m_voices.end(), voice), m_voices.end());
}

// out must hold frames * 2 interleaved stereo samples. Voices are summed in float so overlaps can
// exceed 16 bits before the final clamp: two voices at 30000 sum to 60000, which comes out as
// 32767. The whole mix holds the lock, so buffer calls on other threads wait for it.
void MixerCore::Mix(std::int16_t* out, std::uint32_t frames) {
    std::lock_guard<std::mutex> lock(mutex);
    // The scratch buffer only grows, so a steady block size allocates once.
    if (m_accumulator.size() < std::size_t(frames) * 2) m_accumulator.resize(std::size_t(frames) * 2);
    std::fill_n(m_accumulator.begin(), std::size_t(frames) * 2, 0.0f);
    for (Voice* voice : m_voices) {
        if (voice->playing) MixVoice(*voice, frames);
    }
    for (std::size_t i = 0; i < std::size_t(frames) * 2; ++i) {
        const float s = std::nearbyint(m_accumulator[i]);
        out[i] = std::int16_t(std::clamp(s, -32768.0f, 32767.0f));
    }
}

// Runs under the mixer's lock from Mix. Trailing bytes short of a whole frame are never played.
void MixerCore::MixVoice(Voice& v, std::uint32_t frames) {
    const std::uint64_t count = v.data.size() / v.format.nBlockAlign;
    if (count == 0) {
        v.playing = false;
        return;
    }
    const DWORD rate = v.frequency ? v.frequency : v.format.nSamplesPerSec;
    // Step is the source rate over the output rate in 32.32 form. A voice at half the output rate
    // gets kOne / 2, so each source frame spans two output frames.
    const std::uint64_t step = (std::uint64_t(rate) << 32) / DS_OUTPUT_RATE;
    const float gain = AttenuationGain(v.volume);
    // Positive pan (toward the right) attenuates only the left side by its amount, and negative
    // pan only the right. A pan of 600 leaves the right at full gain and the left at about 0.501
    // of it.
    const float left = gain * AttenuationGain(v.pan > 0 ? -v.pan : 0);
    const float right = gain * AttenuationGain(v.pan < 0 ? v.pan : 0);
    float* acc = m_accumulator.data();
    for (std::uint32_t i = 0; i < frames; ++i) {
        const std::uint64_t frame = v.position >> 32;
        // Reached when a non-looping voice has stepped past its last frame, possibly in an earlier
        // Mix call.
        if (frame >= count) {
            // a one-shot sound has ended: it stops with the cursor back at the start
            v.playing = false;
            v.position = 0;
            return;
        }
        std::uint64_t next = frame + 1;
        // At the last frame, a looping voice blends toward frame 0. A one-shot voice blends with
        // itself, holding the last sample instead of reading past the end.
        if (next >= count) next = v.looping ? 0 : frame;
        // t is the fraction between the two frames, used for linear interpolation.
        const float t = float(v.position & (kOne - 1)) / float(kOne);
        for (int c = 0; c < 2; ++c) {
            const float a = float(SampleAt(v, frame, c));
            const float b = float(SampleAt(v, next, c));
            acc[2 * i + c] += (a + (b - a) * t) * (c == 0 ? left : right);
        }
        v.position += step;
        // Wrapping subtracts whole frames and keeps the fraction, so a loop carries no phase jump
        // at its seam.
        if (v.looping && (v.position >> 32) >= count) v.position -= count << 32;
    }
}

namespace {

// 3D parameters are kept and handed back, not rendered: nothing in the game
// places sounds in space.
template <class Interface, class Parameters>
class KeptParameters : public Interface {
public:
    // Each QueryInterface makes a new object starting from the defaults, so parameters set through
    // one object are not seen through another.
    explicit KeptParameters(const Parameters& defaults) : m_params(defaults) {}
    // There is no reference count: the first Release destroys the object.
    ULONG Release() override {
        delete this;
        return 0;
    }
    // Every field but the caller's dwSize.
    HRESULT GetAllParameters(Parameters* out) override {
        if (!out) return DSERR_INVALIDPARAM;
        const DWORD size = out->dwSize;
        *out = m_params;
        out->dwSize = size;
        return DS_OK;
    }
    // The whole struct is stored, dwSize included. The apply-timing argument is ignored because
    // nothing is rendered.
    HRESULT SetAllParameters(const Parameters* params, DWORD) override {
        if (!params) return DSERR_INVALIDPARAM;
        m_params = *params;
        return DS_OK;
    }

private:
    // A private destructor means the object can only be destroyed through Release.
    ~KeptParameters() override = default;
    Parameters m_params;
};

using Listener = KeptParameters<IDirectSound3DListener, DS3DLISTENER>;
using Buffer3D = KeptParameters<IDirectSound3DBuffer, DS3DBUFFER>;

// Facing +z with +y up, distance, rolloff and Doppler factors 1.
constexpr DS3DLISTENER kListenerDefaults{
    sizeof(DS3DLISTENER), {}, {}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, 1.0f, 1.0f, 1.0f};
// Cones all round, heard from 1 unit on.
constexpr DS3DBUFFER kBufferDefaults{
    sizeof(DS3DBUFFER), {}, {}, 360, 360, {0.0f, 0.0f, 1.0f}, 0, 1.0f, 1e9f, DS3DMODE_NORMAL};

// Owns the Voice that the mixer reads through a raw pointer. Every read or write of voice fields
// here happens under the mixer's mutex, because the mixing thread reads them too.
class SoundBuffer : public IDirectSoundBuffer {
public:
    SoundBuffer(std::shared_ptr<MixerCore> core, DWORD flags, bool primary)
        : m_core(std::move(core)), m_flags(flags), m_primary(primary) {}

    // Registers the voice with the mixer once it holds its samples.
    void Start() {
        m_registered = true;
        m_core->Add(&m_voice);
    }
    Voice& GetVoice() { return m_voice; }

    ULONG Release() override {
        delete this;
        return 0;
    }

    // 3D interfaces are given out only to buffers created with DSBCAPS_CTRL3D: a listener from the
    // primary and a 3D buffer from a secondary. Any other iid gets DSERR_NOINTERFACE.
    HRESULT QueryInterface(const GUID& iid, void** out) override {
        if (!out) return DSERR_INVALIDPARAM;
        *out = nullptr;
        if (!(m_flags & DSBCAPS_CTRL3D)) return DSERR_NOINTERFACE;
        if (m_primary && iid == IID_IDirectSound3DListener) {
            *out = static_cast<IDirectSound3DListener*>(new (std::nothrow) Listener(kListenerDefaults));
        } else if (!m_primary && iid == IID_IDirectSound3DBuffer) {
            *out = static_cast<IDirectSound3DBuffer*>(new (std::nothrow) Buffer3D(kBufferDefaults));
        } else {
            return DSERR_NOINTERFACE;
        }
        return *out ? DS_OK : DSERR_OUTOFMEMORY;
    }

    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override {
        if (m_primary) return DSERR_INVALIDCALL;
        std::lock_guard<std::mutex> lock(m_core->mutex);
        // Reports the byte offset of the current whole frame, with the play and write cursors the
        // same. Frame 100 with a 4-byte block gives 400.
        const DWORD cursor = DWORD((m_voice.position >> 32) * m_voice.format.nBlockAlign);
        if (play) *play = cursor;
        if (write) *write = cursor;
        return DS_OK;
    }

    HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) override {
        if (!format && !written) return DSERR_INVALIDPARAM;
        WAVEFORMATEX copy;
        {
            std::lock_guard<std::mutex> lock(m_core->mutex);
            copy = m_voice.format;
        }
        const DWORD n = std::min<DWORD>(size, sizeof(WAVEFORMATEX));
        if (format) std::memcpy(format, &copy, n);
        // With no format pointer, only the full struct size is reported. Otherwise it is the count
        // actually copied, at most size.
        if (written) *written = format ? n : DWORD(sizeof(WAVEFORMATEX));
        return DS_OK;
    }

    HRESULT GetVolume(LONG* volume) override {
        if (!volume) return DSERR_INVALIDPARAM;
        if (!(m_flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
        std::lock_guard<std::mutex> lock(m_core->mutex);
        *volume = m_voice.volume;
        return DS_OK;
    }

    HRESULT GetPan(LONG* pan) override {
        if (!pan) return DSERR_INVALIDPARAM;
        if (!(m_flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
        std::lock_guard<std::mutex> lock(m_core->mutex);
        *pan = m_voice.pan;
        return DS_OK;
    }

    HRESULT GetFrequency(DWORD* frequency) override {
        if (!frequency) return DSERR_INVALIDPARAM;
        if (!(m_flags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
        std::lock_guard<std::mutex> lock(m_core->mutex);
        *frequency = m_voice.frequency ? m_voice.frequency : m_voice.format.nSamplesPerSec;
        return DS_OK;
    }

    HRESULT GetStatus(DWORD* status) override {
        if (!status) return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(m_core->mutex);
        *status = 0;
        if (m_voice.playing) *status = DSBSTATUS_PLAYING | (m_voice.looping ? DSBSTATUS_LOOPING : 0);
        return DS_OK;
    }

    // Only one lock may be open at a time, and no flags are accepted. A region running past the
    // end wraps to the start. In a 1000-byte buffer, offset 900 with 300 bytes gives 100 bytes at
    // 900 and 200 bytes at 0.
    HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2,
                 DWORD* bytes2, DWORD flags) override {
        if (!part1 || !bytes1 || flags != 0) return DSERR_INVALIDPARAM;
        if (m_primary || m_locked) return DSERR_INVALIDCALL;
        const DWORD size = DWORD(m_voice.data.size());
        if (bytes == 0 || bytes > size || offset >= size) return DSERR_INVALIDPARAM;
        const DWORD first = std::min(bytes, size - offset);
        // A wrapping region needs somewhere to report its second part.
        if (first < bytes && (!part2 || !bytes2)) return DSERR_INVALIDPARAM;
        // The caller writes into a copy, so the mixer never reads half-written
        // samples; Unlock puts it in place under the mixer's lock.
        try {
            m_staging.resize(bytes);
        } catch (const std::bad_alloc&) {
            return DSERR_OUTOFMEMORY;
        }
        {
            std::lock_guard<std::mutex> lock(m_core->mutex);
            // The current samples are copied in, so bytes the caller leaves untouched are written
            // back unchanged.
            std::memcpy(m_staging.data(), m_voice.data.data() + offset, first);
            std::memcpy(m_staging.data() + first, m_voice.data.data(), bytes - first);
        }
        m_locked = true;
        m_lockOffset = offset;
        m_lockFirst = first;
        m_lockSecond = bytes - first;
        *part1 = m_staging.data();
        *bytes1 = first;
        if (part2) *part2 = m_lockSecond ? m_staging.data() + first : nullptr;
        if (bytes2) *bytes2 = m_lockSecond;
        return DS_OK;
    }

    // The pointers must be the ones Lock handed out. Write-back is clamped to what was locked:
    // reporting 50 of 100 locked bytes stores only the first 50.
    HRESULT Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) override {
        if (!m_locked || part1 != m_staging.data()) return DSERR_INVALIDPARAM;
        if (bytes2 && part2 != m_staging.data() + m_lockFirst) return DSERR_INVALIDPARAM;
        const DWORD first = std::min(bytes1, m_lockFirst);
        const DWORD second = std::min(bytes2, m_lockSecond);
        {
            std::lock_guard<std::mutex> lock(m_core->mutex);
            std::memcpy(m_voice.data.data() + m_lockOffset, m_staging.data(), first);
            std::memcpy(m_voice.data.data(), m_staging.data() + m_lockFirst, second);
        }
        m_locked = false;
        return DS_OK;
    }

    HRESULT Play(DWORD, DWORD, DWORD flags) override {
        // The primary buffer is never mixed, so Play on it has nothing to start.
        if (m_primary) return DS_OK;  // the output runs from the device's creation
        std::lock_guard<std::mutex> lock(m_core->mutex);
        // The cursor is left where it is, so Play after Stop resumes, and the looping choice is
        // replaced on each call.
        m_voice.playing = true;
        m_voice.looping = (flags & DSBPLAY_LOOPING) != 0;
        return DS_OK;
    }

    HRESULT SetCurrentPosition(DWORD position) override {
        if (m_primary) return DSERR_INVALIDCALL;
        std::lock_guard<std::mutex> lock(m_core->mutex);
        if (position >= m_voice.data.size()) return DSERR_INVALIDPARAM;
        // Rounds down to the start of a frame and clears the fraction. Byte 1001 with a 4-byte
        // block becomes frame 250.
        m_voice.position = std::uint64_t(position / m_voice.format.nBlockAlign) << 32;
        return DS_OK;
    }

    HRESULT SetFormat(const WAVEFORMATEX* format) override {
        if (!m_primary) return DSERR_INVALIDCALL;
        if (!format || !IsPlayableFormat(*format)) return DSERR_BADFORMAT;
        // The mix stays at the output format; the request is only kept.
        std::lock_guard<std::mutex> lock(m_core->mutex);
        // Only the primary's stored format changes, and the primary is never mixed.
        m_voice.format = *format;
        m_voice.format.cbSize = 0;
        return DS_OK;
    }

    HRESULT SetVolume(LONG volume) override {
        if (!(m_flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(m_core->mutex);
        m_voice.volume = volume;
        return DS_OK;
    }

    HRESULT SetPan(LONG pan) override {
        if (!(m_flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
        if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(m_core->mutex);
        m_voice.pan = pan;
        return DS_OK;
    }

    HRESULT SetFrequency(DWORD frequency) override {
        if (!(m_flags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
        if (frequency != DSBFREQUENCY_ORIGINAL &&
            (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX)) {
            return DSERR_INVALIDPARAM;
        }
        std::lock_guard<std::mutex> lock(m_core->mutex);
        // Stored as given. GetFrequency and MixVoice read a zero frequency as the format's own
        // rate.
        m_voice.frequency = frequency;
        return DS_OK;
    }

    HRESULT Stop() override {
        std::lock_guard<std::mutex> lock(m_core->mutex);
        // Only stops the voice. The position stays, and the voice stays registered with the mixer.
        m_voice.playing = false;
        return DS_OK;
    }

    HRESULT Restore() override { return DS_OK; }

private:
    // Removing first, under the mixer's lock, makes sure the mixing thread is done with m_voice
    // before its storage goes.
    ~SoundBuffer() override {
        if (m_registered) m_core->Remove(&m_voice);
    }

    std::shared_ptr<MixerCore> m_core;
    DWORD m_flags;
    bool m_primary;
    bool m_registered = false;
    Voice m_voice;
    // The frame thread's side of a lock; the mixer never reads these.
    std::vector<std::uint8_t> m_staging;
    bool m_locked = false;
    DWORD m_lockOffset = 0;
    DWORD m_lockFirst = 0;
    DWORD m_lockSecond = 0;
};

// A valid primary format before any SetFormat: the output's own.
constexpr WAVEFORMATEX kOutputFormat{WAVE_FORMAT_PCM, DS_OUTPUT_CHANNELS, DS_OUTPUT_RATE,
                                     DS_OUTPUT_RATE * 4, 4, 16, 0};

// The layout the engine fills in; a description of our own size is accepted too.
constexpr DWORD kDescriptionSize = 36;

}  // namespace

// Buffers share ownership of the mixer core, so it outlives the device for as long as any buffer
// exists.
SoundDevice::SoundDevice() : core(std::make_shared<MixerCore>()) {}

HRESULT SoundDevice::SetCooperativeLevel(HWND, DWORD level) {
    // Levels 1 to 3 are accepted and not stored, because nothing depends on them.
    return level >= 1 && level <= 3 ? DS_OK : DSERR_INVALIDPARAM;
}

HRESULT SoundDevice::CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out,
                                       void* outer) {
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    // Aggregation through outer is refused.
    if (!desc || outer || (desc->dwSize != kDescriptionSize && desc->dwSize != sizeof(DSBUFFERDESC))) {
        return DSERR_INVALIDPARAM;
    }
    if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
        if (desc->dwBufferBytes != 0 || desc->lpwfxFormat) return DSERR_INVALIDPARAM;
        // The primary takes the output format so that GetFormat answers sensibly before any
        // SetFormat call.
        auto* primary = new (std::nothrow) SoundBuffer(core, desc->dwFlags, true);
        if (!primary) return DSERR_OUTOFMEMORY;
        primary->GetVoice().format = kOutputFormat;
        *out = primary;
        return DS_OK;
    }
    const WAVEFORMATEX* format = desc->lpwfxFormat;
    if (!format || desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX) {
        return DSERR_INVALIDPARAM;
    }
    if (!IsPlayableFormat(*format)) return DSERR_BADFORMAT;
    // A 3D buffer must be mono.
    if ((desc->dwFlags & DSBCAPS_CTRL3D) && format->nChannels != 1) return DSERR_INVALIDPARAM;
    auto* buffer = new (std::nothrow) SoundBuffer(core, desc->dwFlags, false);
    if (!buffer) return DSERR_OUTOFMEMORY;
    Voice& voice = buffer->GetVoice();
    voice.format = *format;
    voice.format.cbSize = 0;
    try {
        // Filled with silence, which is 0x80 for unsigned 8-bit samples and 0 for 16-bit ones.
        voice.data.assign(desc->dwBufferBytes, format->wBitsPerSample == 8 ? 0x80 : 0);
    } catch (const std::bad_alloc&) {
        // The buffer is not registered yet, so Release only frees it.
        buffer->Release();
        return DSERR_OUTOFMEMORY;
    }
    // Registered only once its samples exist, so the mixer never sees a half-built voice.
    buffer->Start();
    *out = buffer;
    return DS_OK;
}

}  // namespace platform_detail

// Byte-wise comparison, used by QueryInterface to match interface ids.
bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

// The device makes no sound by itself: its output exists only when DirectSoundMix pulls it.
HRESULT DirectSoundCreatePulled(IDirectSound8** out) {
    if (!out) return DSERR_INVALIDPARAM;
    *out = new (std::nothrow) platform_detail::SoundDevice;
    return *out ? DS_OK : DSERR_OUTOFMEMORY;
}

void DirectSoundMix(IDirectSound8* device, std::int16_t* out, std::uint32_t frames) {
    if (!device || !out) return;
    // The device must come from DirectSoundCreatePulled for this cast to hold.
    static_cast<platform_detail::SoundDevice*>(device)->core->Mix(out, frames);
}
