#pragma once
// Ogg videos: Theora pictures into a 24-bit texture, Vorbis sound into a
// streaming audio object, paced by the sound's clock or, without sound, by
// the frame ratio.
#include "Vask3D/3DVideo.h"

class CStream;
struct OggDecoders;

// Bytes handed to the demultiplexer per read.
constexpr u32 VIDEO_READ_BLOCK = 16384;
// Largest picture side a video may have; larger ones are refused before
// anything is allocated for them.
constexpr u32 VIDEO_MAX_SIDE = 2048;

// A decoded sample as a 16-bit value: rounded, clamped.
i16 VideoSampleToPcm(f32 sample);

class C3DVideoOgg : public C3DVideo {
public:
    explicit C3DVideoOgg(WorldContext* context);
    ~C3DVideoOgg() override;

    Result Init() override;
    Result Release() override;
    void Update() override;
    Result MakeFromAddress(const void* data, u32 size, const char16_t* name) override;
    Result LoadFromPacker(PackerEntry* entry) override;
    Result LoadFromFile(const char16_t* path) override;

    // The picture, rows bottom first like every raw picture, R, G, B.
    const u8* GetFrame() const { return m_pRgb; }

private:
    Result LoadStream(CStream* stream, const char16_t* name);
    Result Load();
    // The demultiplexer and decoders up to the end of the headers.
    Result OpenDecoders();
    void CloseDecoders();
    Result OutOfMemory();
    bool Refill();
    Result Step();
    bool DecodeVideoPacket();
    // True once the PCM buffer is full or the sound has run out.
    bool DecodeAudio();
    // Hands the PCM buffer's bytes to the sound's ring.
    void QueuePcm();
    void ConvertFrame();
    // Back to the first frame with fresh decoders; the texture and sound stay.
    Result Restart();

    u8* m_pRgb = nullptr;
    CStream* m_pStream = nullptr;
    u32 m_nStreamSize = 0;
    OggDecoders* m_pDec = nullptr;
    f64 m_fFrameGate = 0;
    f64 m_fFramesPerThirtieth = 0;
    i32 m_nLastFrameMs = 0;
    f64 m_fElapsed = 0;  // thirtieths of a second
    u8* m_pPcm = nullptr;
    u32 m_nPcmSize = 0;
    u32 m_nPcmFilled = 0;
    i32 m_nAudioBudgetMs = 0;
    i32 m_nAudioThresholdMs = 0;
    i32 m_nAudioClockMs = 0;
    // Where on the sound clock the sound handed over so far runs out, and
    // where everything in the ring does, the silence after the sound included.
    i32 m_nSoundEndMs = 0;
    i32 m_nQueuedEndMs = 0;
    // The stream's sound is all decoded; silence follows it.
    bool m_bSoundOver = false;
    // Bytes into the sound's ring where the next hand-over goes.
    u32 m_nRingWritePos = 0;
};
