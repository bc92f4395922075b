#pragma once
// A sound over one DirectSound buffer: a whole WAV file, or a four-second
// ring of 16-bit sound that a video streams into.
#include "Vask3D/AudioObject.h"
#include "platform/DirectSound.h"

class CWaveReader;

class CAudioObjectDX81 : public CAudioObject {
public:
    explicit CAudioObjectDX81(WorldContext* context);
    ~CAudioObjectDX81() override;

    Result Init() override;
    Result Release() override;
    void Play() override;
    void Stop() override;
    void Pause() override;
    f32 GetPitch() override;
    void SetPitch(f32 pitch) override;
    f32 GetPan() override;
    void SetPan(f32 pan) override;
    f32 GetVolume() override;
    void SetVolume(f32 volume) override;
    bool IsLooping() override;
    void SetLooping(u8 looping) override;
    bool IsPlaying() override;
    void SetPlayPosition(u32 bytes) override;
    u32 GetElapsedMs() override;
    // Assumes 16-bit samples, as the stream ring has.
    u32 GetPositionMs() override;
    void SetPosition3D(f32 x, f32 y, f32 z) override;
    void SetVelocity3D(f32 x, f32 y, f32 z) override;
    Result MakeFromRaw(u16 channels, u32 samplesPerSec, u32 sampleCount, const void* data,
                       const char16_t* name) override;
    // ERR_FAIL for more than the ring holds or a layout other than the ring's.
    Result UpdateAudioFromRaw(u16 channels, u32 samplesPerSec, u32 sampleCount,
                              const void* data) override;
    u32 GetBufferSeconds() override;
    Result MakeFromAddress(const void* address, u32 size, const char16_t* name) override;
    Result LoadFromPacker(PackerEntry* entry) override;
    Result LoadFromFile(const char16_t* path, u8 keepPath) override;
    Result Reserved26() override;
    bool IsCreated() override;

    // Fills `size` bytes from the start of the buffer with the reader's
    // samples, repeated when looping, else followed by silence.
    Result FillBuffer(IDirectSoundBuffer* buffer, u8 loop, CWaveReader* reader, u32 size);
    // Restores a lost buffer, giving up after a bounded number of tries.
    Result RestoreBuffer(IDirectSoundBuffer* buffer);

    IDirectSoundBuffer* m_pBuffer = nullptr;
    u32 m_nWritePos = 0;
    IDirectSound3DBuffer* m_p3DBuffer = nullptr;
    DS3DBUFFER m_ds3d{};
    u32 m_nApplyMode = DS3D_IMMEDIATE;
    u32 m_nLastPosMs = 0;

private:
    bool Is3D() const { return (m_nCreationFlags & AUDIO_CREATE_3D) != 0; }
    IDirectSound8* Device() const;
};
