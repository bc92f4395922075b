/*
 * Opens a WAVE file from memory or a path and parses its fmt chunk into a heap WAVEFORMATEX
 * followed by the chunk's extra bytes. It then leaves the RIFF reader at the start of the data
 * chunk, whose remaining size Read counts down. Every open calls Close first, and Close deletes
 * the reader, which closes and deletes the stream. PcmFormatOf reduces a plain PCM format, or an
 * extensible one carrying PCM, to a bare PCM header.
 */
#include "VaskAudio/WaveReader.h"

#include <cstring>
#include <new>

#include "VaskUtils/Bytes.h"
#include "VaskUtils/Memory.h"

namespace {

// KSDATAFORMAT_SUBTYPE_PCM as the file stores it.
constexpr u8 kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                  0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// Minimum cbSize of an extensible record: 2 bytes of valid bits, a 4-byte channel mask and the
// 16-byte sub-format.
constexpr u16 kExtensibleSize = 22;

}  // namespace

CWaveReader::CWaveReader(WorldContext* context) : m_pContext(context) {}

CWaveReader::~CWaveReader() { Close(); }

Result CWaveReader::Init() { return ERR_OK; }

Result CWaveReader::Close() {
    delete m_pRiff;
    m_pRiff = nullptr;
    MemFree(m_pFormat);
    m_pFormat = nullptr;
    m_nDataSize = 0;
    m_ckData = {};
    m_ckRiff = {};
    return ERR_OK;
}

Result CWaveReader::OpenFromMemory(const void* data, u32 size, const WAVEFORMATEX*) {
    Close();
    if (!data || size == 0) return ERR_FAIL;
    // A read-only stream: the bytes are never written through it.
    return OpenStream(new (std::nothrow) CStream_Static(STREAM_READ, const_cast<void*>(data), size));
}

Result CWaveReader::OpenFromPacker(PackerEntry*) { return ERR_FAIL; }

Result CWaveReader::Open(const char16_t* path) {
    Close();
    return OpenStream(new (std::nothrow) CStream_File(STREAM_READ, path));
}

// Takes ownership of stream: it is deleted on each failure path before the RIFF reader exists, and
// through the reader by Close afterwards.
Result CWaveReader::OpenStream(CStream* stream) {
    if (!stream) return ERR_FAIL;
    if (Failed(stream->Open())) {
        delete stream;
        return ERR_FAIL;
    }
    m_pRiff = new (std::nothrow) CRiffReader(stream);
    if (!m_pRiff) {
        stream->Close();
        delete stream;
        return ERR_FAIL;
    }
    // A data chunk of zero bytes fails the open just like a missing one.
    if (Failed(ReadFormatChunk()) || Failed(ResetToData()) || m_ckData.m_nSize == 0) {
        Close();
        return ERR_FAIL;
    }
    // Kept apart because Read counts m_ckData.m_nSize down.
    m_nDataSize = m_ckData.m_nSize;
    return ERR_OK;
}

Result CWaveReader::ReadFormatChunk() {
    if (!m_pRiff) return ERR_FAIL;
    RiffChunk fmt;
    if (Failed(m_pRiff->DescendRiff(RIFF_ID_WAVE, &m_ckRiff)) ||
        Failed(m_pRiff->FindChunk(RIFF_ID_FMT, m_ckRiff, &fmt)) || fmt.m_nSize < 16) {
        return ERR_FAIL;
    }
    u8 head[18];
    if (m_pRiff->Read(head, 16) != 16) return ERR_FAIL;
    u16 extra = 0;
    // Plain PCM reads only the 16 fixed bytes and ignores any cbSize. Other tags need cbSize, and
    // its bytes must fit the chunk: a 40-byte chunk allows at most 22.
    if (LoadLE16(head) != WAVE_FORMAT_PCM) {
        if (fmt.m_nSize < 18 || m_pRiff->Read(head + 16, 2) != 2) return ERR_FAIL;
        extra = LoadLE16(head + 16);
        if (extra > fmt.m_nSize - 18) return ERR_FAIL;
    }
    auto* format = static_cast<WAVEFORMATEX*>(MemCalloc(1, sizeof(WAVEFORMATEX) + extra));
    if (!format) return ERR_FAIL;
    format->wFormatTag = LoadLE16(head);
    format->nChannels = LoadLE16(head + 2);
    format->nSamplesPerSec = LoadLE32(head + 4);
    format->nAvgBytesPerSec = LoadLE32(head + 8);
    format->nBlockAlign = LoadLE16(head + 12);
    format->wBitsPerSample = LoadLE16(head + 14);
    format->cbSize = extra;
    if (extra && m_pRiff->Read(reinterpret_cast<u8*>(format + 1), extra) != extra) {
        MemFree(format);
        return ERR_FAIL;
    }
    if (Failed(m_pRiff->Ascend(fmt))) {
        MemFree(format);
        return ERR_FAIL;
    }
    // The old format is replaced only once every read has succeeded.
    MemFree(m_pFormat);
    m_pFormat = format;
    return ERR_OK;
}

Result CWaveReader::ResetToData() {
    if (!m_pRiff) return ERR_FAIL;
    // Offset 12 is just past the form type, so the scan covers every child whatever the order of
    // fmt and data. It also refills m_ckData, restoring the full data size for a fresh read.
    if (Failed(m_pRiff->Seek(m_ckRiff.m_nDataOffset + 4))) return ERR_FAIL;
    return m_pRiff->FindChunk(RIFF_ID_DATA, m_ckRiff, &m_ckData);
}

Result CWaveReader::Read(u8* buffer, u32 size, u32* bytesRead) {
    if (!m_pRiff || !buffer || !bytesRead) return ERR_FAIL;
    *bytesRead = 0;
    const u32 n = size < m_ckData.m_nSize ? size : m_ckData.m_nSize;
    // At the end of the data this returns ERR_OK with zero bytes read.
    if (n == 0) return ERR_OK;
    m_ckData.m_nSize -= n;
    if (m_pRiff->Read(buffer, n) != n) return ERR_FAIL;
    *bytesRead = n;
    return ERR_OK;
}

bool PcmFormatOf(const WAVEFORMATEX& format, WAVEFORMATEX* pcm) {
    *pcm = format;
    pcm->cbSize = 0;
    if (format.wFormatTag == WAVE_FORMAT_PCM) return true;
    // valid bits and the channel mask change nothing for one or two channels
    // of whole 8- or 16-bit samples, which is all the device plays
    const u8* extra = reinterpret_cast<const u8*>(&format + 1);
    // The sub-format sits 6 bytes into the extra data, after the valid bits and channel mask.
    // format must be followed by its cbSize bytes, as ReadFormatChunk allocates it.
    if (format.wFormatTag != WAVE_FORMAT_EXTENSIBLE || format.cbSize < kExtensibleSize ||
        std::memcmp(extra + 6, kPcmSubFormat, sizeof(kPcmSubFormat)) != 0)
        return false;
    pcm->wFormatTag = WAVE_FORMAT_PCM;
    return true;
}
