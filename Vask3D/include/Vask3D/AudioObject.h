#pragma once
// A sound: one loaded WAV file, or the ring into which a video streams its
// decoded sound. Created, owned and destroyed by the audio engine. Volume
// runs 0 (silent) to 1, pan -1 (left) to 1, pitch is a rate over 44100 Hz.
#include "Vask3D/WorldContext.h"

// Creation flag bits.
constexpr u32 AUDIO_CREATE_LIST_FLAG = 0x1;     // the engine list entry's flag
constexpr u32 AUDIO_CREATE_PLAY_ON_LOAD = 0x2;  // read by the sounds manager
constexpr u32 AUDIO_CREATE_3D = 0x4;
// Play flag bits.
constexpr u32 AUDIO_PLAY_LOOP = 0x1;

class CAudioObject : public CRootObject {
public:
    explicit CAudioObject(WorldContext* context);
    // Frees the name.
    ~CAudioObject() override;
    CAudioObject(const CAudioObject&) = delete;
    CAudioObject& operator=(const CAudioObject&) = delete;

    virtual Result Init();
    // Frees the name.
    virtual Result Release();
    virtual void Play() = 0;
    virtual void Stop() = 0;
    // Stops; the next Play starts from the beginning again.
    virtual void Pause() = 0;
    virtual f32 GetPitch() = 0;
    virtual void SetPitch(f32 pitch) = 0;
    virtual f32 GetPan() = 0;
    virtual void SetPan(f32 pan) = 0;
    virtual f32 GetVolume() = 0;
    virtual void SetVolume(f32 volume) = 0;
    virtual bool IsLooping() = 0;
    virtual void SetLooping(u8 looping) = 0;
    virtual bool IsPlaying() = 0;
    virtual void SetPlayPosition(u32 bytes) = 0;
    // Milliseconds played since the previous call, across a wrap of the ring.
    virtual u32 GetElapsedMs() = 0;
    virtual u32 GetPositionMs() = 0;
    virtual void SetPosition3D(f32 x, f32 y, f32 z) = 0;
    virtual void SetVelocity3D(f32 x, f32 y, f32 z) = 0;
    // Keeps the file name part of `name` (nothing when null).
    virtual Result MakeFromRaw(u16 channels, u32 samplesPerSec, u32 sampleCount, const void* data,
                               const char16_t* name);
    // Appends 16-bit frames to the stream ring.
    virtual Result UpdateAudioFromRaw(u16 channels, u32 samplesPerSec, u32 sampleCount,
                                      const void* data);
    virtual u32 GetBufferSeconds();
    // Keeps the file name part of `name` (nothing when null).
    virtual Result MakeFromAddress(const void* address, u32 size, const char16_t* name);
    // Keeps the archive entry's name.
    virtual Result LoadFromPacker(PackerEntry* entry);
    // Keeps the name: the path less the context's prefix length, or with no
    // prefix set the whole path (keepPath) or its file name part.
    virtual Result LoadFromFile(const char16_t* path, u8 keepPath);
    virtual Result Reserved26();
    virtual bool IsCreated();

    WorldContext* m_pContext;
    u32 m_nCreationFlags = 0;
    u32 m_nPlayFlags = 0;
    char16_t* m_pszName = nullptr;  // owned

protected:
    void SetName(const char16_t* name);
};
