#pragma once
// Reads RIFF WAVE sound files for the sound objects: the format record, then
// the sample data in pieces. Reads never go past the data chunk, and the data
// chunk never past the file's end.
#include "Vask3D/WorldContext.h"
#include "VaskAudio/RiffReader.h"
#include "platform/DirectSound.h"

// The tag of the extensible record: 22 extra bytes, the last 16 of them the
// sub-format's GUID.
constexpr WORD WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

// The PCM record that a reader's format stands for: itself when it is PCM,
// the PCM it wraps when it is extensible with the PCM sub-format (the extra
// bytes follow the record). False for every other format.
bool PcmFormatOf(const WAVEFORMATEX& format, WAVEFORMATEX* pcm);

class CWaveReader : public CRootObject {
public:
    explicit CWaveReader(WorldContext* context);
    // Frees what Close did not.
    ~CWaveReader() override;
    CWaveReader(const CWaveReader&) = delete;
    CWaveReader& operator=(const CWaveReader&) = delete;

    virtual Result Init();
    // Closes the file and frees the format.
    virtual Result Close();
    // Reads a whole WAV file held in memory, which stays the caller's while
    // the reader is open; `format` is not used (the file has its own).
    virtual Result OpenFromMemory(const void* data, u32 size, const WAVEFORMATEX* format);
    // Not supported: ERR_FAIL.
    virtual Result OpenFromPacker(PackerEntry* entry);
    // ERR_FAIL for a file that is not RIFF WAVE, lacks "fmt " or "data", has
    // a format chunk under 16 bytes or a truncated extra part, or no samples.
    virtual Result Open(const char16_t* path);
    // Up to `size` bytes of samples; 0 bytes with ERR_OK once the data is used up.
    virtual Result Read(u8* buffer, u32 size, u32* bytesRead);

    // Back to the first sample.
    Result ResetToData();
    Result ReadFormatChunk();

    WorldContext* m_pContext;
    // The 16 format bytes, cbSize, then cbSize extra bytes; null until parsed.
    WAVEFORMATEX* m_pFormat = nullptr;
    CRiffReader* m_pRiff = nullptr;
    RiffChunk m_ckData;  // m_nSize counts the data bytes not yet read
    RiffChunk m_ckRiff;
    u32 m_nDataSize = 0;  // the data chunk's size as present in the file

private:
    Result OpenStream(CStream* stream);
};
