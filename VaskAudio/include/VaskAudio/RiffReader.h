#pragma once
// The chunk navigation of RIFF files over a stream: the one reading of the
// container under the WAV reader. Every chunk size is clamped to what its
// parent and the stream really hold, so a declared size never leads a reader
// past the end.
#include "VaskUtils/Stream.h"
#include "VaskUtils/Types.h"

constexpr u32 RiffId(char a, char b, char c, char d) {
    return u32(u8(a)) | (u32(u8(b)) << 8) | (u32(u8(c)) << 16) | (u32(u8(d)) << 24);
}

constexpr u32 RIFF_ID_RIFF = RiffId('R', 'I', 'F', 'F');
constexpr u32 RIFF_ID_WAVE = RiffId('W', 'A', 'V', 'E');
constexpr u32 RIFF_ID_FMT = RiffId('f', 'm', 't', ' ');
constexpr u32 RIFF_ID_DATA = RiffId('d', 'a', 't', 'a');
constexpr u32 RIFF_ID_LIST = RiffId('L', 'I', 'S', 'T');

struct RiffChunk {
    u32 m_nId = 0;
    u32 m_nSize = 0;         // body bytes, clamped to the parent and the stream
    u32 m_nDeclaredSize = 0;  // as the file says
    u32 m_nFormType = 0;      // RIFF chunks only
    u32 m_nDataOffset = 0;    // stream offset of the body
};

class CRiffReader {
public:
    // Takes the stream, opened for reading, and deletes it.
    explicit CRiffReader(CStream* stream);
    ~CRiffReader();
    CRiffReader(const CRiffReader&) = delete;
    CRiffReader& operator=(const CRiffReader&) = delete;

    // Enters the stream's first chunk, which must be "RIFF" with the form
    // type; the stream then stands just after the form type.
    Result DescendRiff(u32 formType, RiffChunk* riff);
    // Searches the parent's body from the stream's position for the chunk
    // `id`, skipping others and their pad bytes; the stream then stands at
    // the found body.
    Result FindChunk(u32 id, const RiffChunk& parent, RiffChunk* out);
    // Moves past the chunk's body and its pad byte.
    Result Ascend(const RiffChunk& chunk);
    Result Seek(u32 offset);
    // Bytes read, fewer only at the stream's end.
    u32 Read(void* buffer, u32 size);

    u32 GetStreamSize() const { return m_nStreamSize; }

private:
    CStream* m_pStream;
    u32 m_nStreamSize = 0;
    u32 m_nPosition = 0;
};
