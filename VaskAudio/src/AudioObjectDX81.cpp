/*
 * Plays one sound through a single DirectSound buffer, reaching the device through the block that
 * the engine publishes in the context. LoadFromFile reads a WAV file with CWaveReader into a
 * buffer sized to its data, adding a 3D interface for 3D objects; MakeFromRaw instead makes a
 * four-second 16-bit ring that UpdateAudioFromRaw writes into at m_nWritePos, wrapping at the end.
 * Every builder calls Release first, so building again drops the old buffers. The controls map
 * unit values to DirectSound units: pitch as a fraction of 44100 Hz, pan from -1..1 to
 * -10000..10000, volume through an exponential ease to attenuation.
 */
#include "VaskAudio/AudioObjectDX81.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Vask3D/Easing.h"
#include "VaskAudio/AudioEngineDX81.h"
#include "VaskAudio/WaveReader.h"
#include "platform/Time.h"

namespace {

// Passed as dwSize in every buffer description here.
constexpr DWORD kBufferDescSize = 36;
constexpr DWORD kPlainCaps = DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
// The 3D set has no pan control, which is why the pan calls return early for 3D objects.
constexpr DWORD k3DCaps = DSBCAPS_CTRL3D | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLVOLUME;
// Pitch 1 means 44100 Hz whatever the sound's own rate; pitch 0.5 gives 22050 Hz.
constexpr u32 kPitchRate = 44100;
// A stereo 44100 Hz ring holds 2 * 44100 * 2 * 4 = 705600 bytes.
constexpr u32 kRingSeconds = 4;
// A lost buffer gets half a second to come back before the load or update fails.
constexpr int kRestoreAttempts = 50;
constexpr u32 kRestoreWaitMs = 10;

// NaN reads as the lower bound, so no conversion below sees it.
f32 Clamp(f32 v, f32 low, f32 high) { return v >= low ? std::min(v, high) : low; }

}  // namespace

CAudioObjectDX81::CAudioObjectDX81(WorldContext* context) : CAudioObject(context) {}

CAudioObjectDX81::~CAudioObjectDX81() {
    // Normally the engine has released the buffers already.
    if (m_p3DBuffer) m_p3DBuffer->Release();
    if (m_pBuffer) m_pBuffer->Release();
}

IDirectSound8* CAudioObjectDX81::Device() const {
    // Null without a context or a published block; then no builder can make a buffer.
    const auto* device = m_pContext ? static_cast<AudioDeviceDX81*>(m_pContext->m_pAudioDevice) : nullptr;
    return device ? device->m_pDevice : nullptr;
}

// Nothing to set up: the buffers come from the builders.
Result CAudioObjectDX81::Init() { return ERR_OK; }

Result CAudioObjectDX81::Release() {
    if (m_p3DBuffer) {
        m_p3DBuffer->Release();
        m_p3DBuffer = nullptr;
    }
    if (m_pBuffer) {
        m_pBuffer->Release();
        m_pBuffer = nullptr;
    }
    // Reset so a new ring is written from its start.
    m_nWritePos = 0;
    return Failed(CAudioObject::Release()) ? ERR_FAIL : ERR_OK;
}

void CAudioObjectDX81::Play() {
    if (!m_pBuffer) return;
    SetVolume(GetVolume());
    // Play always rewinds, so Play after Pause starts the sound over.
    m_pBuffer->SetCurrentPosition(0);
    m_pBuffer->Play(0, 0, IsLooping() ? DSBPLAY_LOOPING : 0);
}

void CAudioObjectDX81::Stop() {
    if (!m_pBuffer) return;
    m_pBuffer->Stop();
    m_pBuffer->SetCurrentPosition(0);
}

void CAudioObjectDX81::Pause() {
    // Unlike Stop, the position is kept.
    if (m_pBuffer) m_pBuffer->Stop();
}

f32 CAudioObjectDX81::GetPitch() {
    DWORD frequency = 0;
    if (!m_pBuffer || m_pBuffer->GetFrequency(&frequency) != DS_OK) return 0.0f;
    // A buffer at 22050 Hz reads as pitch 0.5.
    return f32(frequency) / f32(kPitchRate);
}

void CAudioObjectDX81::SetPitch(f32 pitch) {
    if (!m_pBuffer) return;
    // Out-of-range rates are refused by the buffer, which then keeps its rate;
    // 0 is the file's own rate.
    const f32 hz = pitch * f32(kPitchRate);
    // Rejects negative pitches and NaN.
    if (!(hz >= 0.0f)) return;
    // The cap keeps the conversion to DWORD in range; for example, pitch 10 (441000 Hz) becomes
    // DSBFREQUENCY_MAX + 1.
    m_pBuffer->SetFrequency(DWORD(std::min(hz, f32(DSBFREQUENCY_MAX + 1))));
}

f32 CAudioObjectDX81::GetPan() {
    LONG pan = 0;
    if (!m_pBuffer || Is3D() || m_pBuffer->GetPan(&pan) != DS_OK) return 0.0f;
    // Maps the buffer's -10000..10000 back to -1..1.
    return f32(pan) * 0.0001f;
}

void CAudioObjectDX81::SetPan(f32 pan) {
    if (!m_pBuffer || Is3D()) return;
    // Pan 0.5 becomes 5000.
    m_pBuffer->SetPan(LONG(Clamp(pan, -1.0f, 1.0f) * 10000.0f));
}

f32 CAudioObjectDX81::GetVolume() {
    LONG attenuation = 0;
    if (!m_pBuffer || m_pBuffer->GetVolume(&attenuation) != DS_OK) return 0.0f;
    // Zero attenuation is full volume.
    if (attenuation >= 0) return 1.0f;
    // Inverts the attenuation curve: -10000 reads as log2(1) / 10 = 0, -5000 as log2(2) / 10 =
    // 0.1.
    const f64 v = std::log2(10000.0 / -f64(attenuation)) / 10.0;
    return Clamp(f32(v), 0.0f, 1.0f);
}

void CAudioObjectDX81::SetVolume(f32 volume) {
    if (!m_pBuffer) return;
    const f32 v = Clamp(volume, 0.0f, 1.0f);
    // One minus the eased value, times -10000, so an eased 1 means no attenuation.
    m_pBuffer->SetVolume(LONG((1.0f - EaseOutExpo(v)) * -10000.0f));
}

bool CAudioObjectDX81::IsLooping() { return (m_nPlayFlags & AUDIO_PLAY_LOOP) != 0; }

void CAudioObjectDX81::SetLooping(u8 looping) {
    if (looping) {
        m_nPlayFlags |= AUDIO_PLAY_LOOP;
    } else {
        m_nPlayFlags &= ~AUDIO_PLAY_LOOP;
    }
    // Play on a buffer already playing changes only its looping flag; the position is kept.
    if (IsPlaying()) m_pBuffer->Play(0, 0, looping ? DSBPLAY_LOOPING : 0);
}

bool CAudioObjectDX81::IsPlaying() {
    DWORD status = 0;
    if (!m_pBuffer || m_pBuffer->GetStatus(&status) != DS_OK) return false;
    return (status & DSBSTATUS_PLAYING) != 0;
}

void CAudioObjectDX81::SetPlayPosition(u32 bytes) {
    // The offset is in bytes, not milliseconds.
    if (m_pBuffer) m_pBuffer->SetCurrentPosition(bytes);
}

u32 CAudioObjectDX81::GetPositionMs() {
    DWORD play = 0;
    WAVEFORMATEX format{};
    if (!m_pBuffer || m_pBuffer->GetCurrentPosition(&play, nullptr) != DS_OK ||
        m_pBuffer->GetFormat(&format, sizeof(format), nullptr) != DS_OK) {
        return 0;
    }
    // A stereo 44100 Hz buffer plays 176400 bytes a second, so play position 88200 gives 500 ms; a
    // zero rate or channel count gives 0 instead of dividing.
    const u64 bytesPerSecond = u64(format.nChannels) * format.nSamplesPerSec * 2;
    return bytesPerSecond ? u32(u64(play) * 1000 / bytesPerSecond) : 0;
}

u32 CAudioObjectDX81::GetElapsedMs() {
    const u32 p = GetPositionMs();
    // A position below the last one means the ring wrapped: last 3900, now 100 gives 4000 - 3900 +
    // 100 = 200 ms, using the four-second ring length for every buffer.
    const u32 elapsed = p >= m_nLastPosMs ? p - m_nLastPosMs
                                          : GetBufferSeconds() * 1000 - m_nLastPosMs + p;
    // Each call measures from the previous one; the first counts from 0.
    m_nLastPosMs = p;
    return elapsed;
}

void CAudioObjectDX81::SetPosition3D(f32 x, f32 y, f32 z) {
    if (!m_pBuffer) return;
    if (!Is3D()) {
        // A plain object takes x as its pan, clamped to -1..1.
        SetPan(x);
        return;
    }
    if (!m_p3DBuffer) return;
    m_ds3d.vPosition = {x, y, z};
    // The whole record goes out each time, with the object's apply mode.
    m_p3DBuffer->SetAllParameters(&m_ds3d, m_nApplyMode);
}

void CAudioObjectDX81::SetVelocity3D(f32 x, f32 y, f32 z) {
    if (!m_pBuffer || !Is3D() || !m_p3DBuffer) return;
    m_ds3d.vVelocity = {x, y, z};
    m_p3DBuffer->SetAllParameters(&m_ds3d, m_nApplyMode);
}

Result CAudioObjectDX81::MakeFromRaw(u16 channels, u32 samplesPerSec, u32 sampleCount,
                                     const void* data, const char16_t* name) {
    // Drops any earlier buffer before the new one is made.
    if (Failed(Release())) return ERR_FAIL;
    CAudioObject::MakeFromRaw(channels, samplesPerSec, sampleCount, data, name);
    IDirectSound8* device = Device();
    // Computed in 64 bits so the size check itself cannot overflow; mono 22050 Hz gives 176400
    // bytes.
    const u64 ring = u64(channels) * samplesPerSec * 2 * kRingSeconds;
    if (!device || ring > DSBSIZE_MAX) return ERR_FAIL;
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = samplesPerSec;
    format.wBitsPerSample = 16;
    format.nBlockAlign = u16(channels * 2);
    format.nAvgBytesPerSec = u32(channels) * samplesPerSec * 2;
    format.cbSize = 18;
    DSBUFFERDESC desc{kBufferDescSize, kPlainCaps, DWORD(ring), 0, &format, GUID_NULL};
    if (device->CreateSoundBuffer(&desc, &m_pBuffer, nullptr) != DS_OK || !m_pBuffer) {
        // Nulled so IsCreated stays false after a failed creation.
        m_pBuffer = nullptr;
        return ERR_FAIL;
    }
    // The new buffer gets centre pan, full volume and the looping flag from m_nPlayFlags.
    SetPan(0.0f);
    SetVolume(1.0f);
    SetLooping(u8(m_nPlayFlags & AUDIO_PLAY_LOOP));
    return ERR_OK;
}

Result CAudioObjectDX81::UpdateAudioFromRaw(u16 channels, u32 samplesPerSec, u32 sampleCount,
                                            const void* data) {
    // A lost ring is restored before it is written.
    if (!m_pBuffer || !data || Failed(RestoreBuffer(m_pBuffer))) return ERR_FAIL;
    WAVEFORMATEX format{};
    if (m_pBuffer->GetFormat(&format, sizeof(format), nullptr) != DS_OK) return ERR_FAIL;
    // Frames of another layout, or more than the ring holds, would be written past its end.
    if (channels != format.nChannels || samplesPerSec != format.nSamplesPerSec) return ERR_FAIL;
    const u64 ring = u64(channels) * samplesPerSec * 2 * kRingSeconds;
    // 16-bit frames: 1000 stereo samples are 4000 bytes.
    const u64 n = u64(channels) * sampleCount * 2;
    if (n > ring || m_nWritePos >= ring) return ERR_FAIL;
    if (n == 0) return ERR_OK;
    void* part1 = nullptr;
    void* part2 = nullptr;
    DWORD bytes1 = 0;
    DWORD bytes2 = 0;
    // A span that crosses the ring's end comes back in two parts, the second starting at the
    // ring's start.
    if (m_pBuffer->Lock(m_nWritePos, DWORD(n), &part1, &bytes1, &part2, &bytes2, 0) != DS_OK) {
        return ERR_FAIL;
    }
    std::memcpy(part1, data, bytes1);
    if (bytes2) std::memcpy(part2, static_cast<const u8*>(data) + bytes1, bytes2);
    m_pBuffer->Unlock(part1, bytes1, part2, bytes2);
    // Wraps at exactly the end too, so the next lock starts inside the ring.
    m_nWritePos = u32((m_nWritePos + n) % ring);
    return ERR_OK;
}

u32 CAudioObjectDX81::GetBufferSeconds() { return kRingSeconds; }

Result CAudioObjectDX81::MakeFromAddress(const void* address, u32 size, const char16_t* name) {
    if (Failed(Release())) return ERR_FAIL;
    CAudioObject::MakeFromAddress(address, size, name);
    return ERR_OK;
}

Result CAudioObjectDX81::LoadFromPacker(PackerEntry* entry) {
    if (Failed(Release())) return ERR_FAIL;
    CAudioObject::LoadFromPacker(entry);
    return ERR_OK;
}

Result CAudioObjectDX81::LoadFromFile(const char16_t* path, u8 keepPath) {
    if (Failed(Release())) return ERR_FAIL;
    CAudioObject::LoadFromFile(path, keepPath);
    IDirectSound8* device = Device();
    if (!device) return ERR_FAIL;
    // 3D objects use full HRTF processing; plain ones take the default algorithm.
    DSBUFFERDESC desc{kBufferDescSize, Is3D() ? k3DCaps : kPlainCaps, 0, 0, nullptr,
                      Is3D() ? DS3DALG_HRTF_FULL : GUID_NULL};
    CWaveReader* reader = new (std::nothrow) CWaveReader(m_pContext);
    if (!reader) return ERR_FAIL;
    // Closes and frees the reader and releases any buffer made so far, so every failure leaves the
    // object empty.
    auto fail = [&] {
        reader->Close();
        delete reader;
        Release();
        return ERR_FAIL;
    };
    if (Failed(reader->Open(path)) || !reader->m_pFormat) return fail();
    // the buffer gets the PCM that an extensible record wraps; nothing else plays
    WAVEFORMATEX pcm;
    // A 3D object accepts only mono sound.
    if (!PcmFormatOf(*reader->m_pFormat, &pcm) || (Is3D() && pcm.nChannels > 1)) return fail();
    // The reader has clamped the size to the bytes present; the buffer refuses
    // sizes outside its range, so a huge declared size allocates nothing.
    desc.dwBufferBytes = reader->m_nDataSize;
    desc.lpwfxFormat = &pcm;
    if (device->CreateSoundBuffer(&desc, &m_pBuffer, nullptr) != DS_OK || !m_pBuffer) {
        m_pBuffer = nullptr;
        return fail();
    }
    // Loop 0: the data once, any rest of the buffer silent.
    if (Failed(FillBuffer(m_pBuffer, 0, reader, desc.dwBufferBytes))) return fail();
    m_pBuffer->SetCurrentPosition(0);
    if (Is3D()) {
        void* buffer3d = nullptr;
        if (m_pBuffer->QueryInterface(IID_IDirectSound3DBuffer, &buffer3d) != DS_OK || !buffer3d) {
            return fail();
        }
        m_p3DBuffer = static_cast<IDirectSound3DBuffer*>(buffer3d);
        m_ds3d.dwSize = sizeof(DS3DBUFFER);
        if (m_p3DBuffer->GetAllParameters(&m_ds3d) != DS_OK) return fail();
        // Positions are then taken relative to the listener.
        m_ds3d.dwMode = DS3DMODE_HEADRELATIVE;
        if (m_p3DBuffer->SetAllParameters(&m_ds3d, m_nApplyMode) != DS_OK) return fail();
    }
    reader->Close();
    delete reader;
    SetPan(0.0f);
    SetVolume(1.0f);
    SetLooping(u8(m_nPlayFlags & AUDIO_PLAY_LOOP));
    return ERR_OK;
}

Result CAudioObjectDX81::FillBuffer(IDirectSoundBuffer* buffer, u8 loop, CWaveReader* reader,
                                    u32 size) {
    // Needs an open reader with a parsed format; a lost buffer is restored first.
    if (!buffer || !reader || !reader->m_pFormat || Failed(RestoreBuffer(buffer))) return ERR_FAIL;
    void* block = nullptr;
    DWORD blockSize = 0;
    // The loop fills blockSize, the size the lock actually granted.
    if (buffer->Lock(0, size, &block, &blockSize, nullptr, nullptr, 0) != DS_OK) return ERR_FAIL;
    u8* bytes = static_cast<u8*>(block);
    // 8-bit samples are unsigned, so their silence is the midpoint 0x80; 16-bit silence is 0.
    const u8 silence = reader->m_pFormat->wBitsPerSample == 8 ? 0x80 : 0;
    u32 filled = 0;
    Result result = reader->ResetToData();
    // Data of 1000 bytes into 2500 with loop: 1000, rewind, 1000, rewind, 500, then the buffer is
    // full.
    while (Succeeded(result) && filled < blockSize) {
        u32 got = 0;
        result = reader->Read(bytes + filled, blockSize - filled, &got);
        filled += got;
        // Without loop, or with nothing more to come, the rest stays silent.
        if (got == 0 || !loop || filled == blockSize) break;
        result = reader->ResetToData();
    }
    // Writes nothing when the data filled the buffer.
    std::memset(bytes + filled, silence, blockSize - filled);
    buffer->Unlock(block, blockSize, nullptr, 0);
    // The reader's last result, so a failed read fails the fill though the buffer is unlocked.
    return result;
}

Result CAudioObjectDX81::RestoreBuffer(IDirectSoundBuffer* buffer) {
    DWORD status = 0;
    if (!buffer || buffer->GetStatus(&status) != DS_OK) return ERR_FAIL;
    // A buffer that is not lost needs no Restore.
    if (!(status & DSBSTATUS_BUFFERLOST)) return ERR_OK;
    for (int attempt = 0; attempt < kRestoreAttempts; ++attempt) {
        const HRESULT hr = buffer->Restore();
        if (hr == DS_OK) return ERR_OK;
        // Waits only while the buffer is still lost; other errors retry at once.
        if (hr == DSERR_BUFFERLOST) Sleep(kRestoreWaitMs);
    }
    return ERR_FAIL;
}

// Always ERR_FAIL.
Result CAudioObjectDX81::Reserved26() { return ERR_FAIL; }

// Having a buffer is enough; the 3D interface is not checked.
bool CAudioObjectDX81::IsCreated() { return m_pBuffer != nullptr; }
