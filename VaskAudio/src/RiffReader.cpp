/*
 * Reads a RIFF container from a stream it owns, tracking its own read position beside a stream
 * size capped at kMaxStreamSize. DescendRiff checks the header at offset 0. FindChunk scans
 * sibling chunks from the current position to a parent's end, and Ascend moves past a chunk and
 * its pad byte. Sizes taken from the file are clamped to the bytes present, so a header claiming
 * more than the stream holds shrinks instead of reading past the end.
 */
#include "VaskAudio/RiffReader.h"

#include <algorithm>

#include "VaskUtils/Bytes.h"

namespace {

// Stream seeks take signed 32-bit offsets.
constexpr u32 kMaxStreamSize = 0x7FFFFFFFu;

}  // namespace

CRiffReader::CRiffReader(CStream* stream) : m_pStream(stream) {
    if (m_pStream && m_pStream->Seek(0, STREAM_SEEK_END)) {
        m_nStreamSize = std::min(m_pStream->Tell(), kMaxStreamSize);
    }
    if (m_pStream) m_pStream->Seek(0, STREAM_SEEK_SET);
}

CRiffReader::~CRiffReader() {
    if (!m_pStream) return;
    m_pStream->Close();
    delete m_pStream;
}

Result CRiffReader::Seek(u32 offset) {
    // An offset equal to the size is allowed, leaving the reader at the end with nothing left to
    // read.
    if (!m_pStream || offset > m_nStreamSize) return ERR_FAIL;
    if (!m_pStream->Seek(i32(offset), STREAM_SEEK_SET)) return ERR_FAIL;
    m_nPosition = offset;
    return ERR_OK;
}

u32 CRiffReader::Read(void* buffer, u32 size) {
    if (!m_pStream || !buffer) return 0;
    // Clamped to the bytes left: asking for 100 at position 90 of 95 reads 5. A failed read leaves
    // the position where it was.
    const u32 n = std::min(size, m_nStreamSize - m_nPosition);
    if (n == 0 || !m_pStream->Read(buffer, 1, n)) return 0;
    m_nPosition += n;
    return n;
}

Result CRiffReader::DescendRiff(u32 formType, RiffChunk* riff) {
    u8 header[12];
    if (Failed(Seek(0)) || Read(header, 12) != 12) return ERR_FAIL;
    if (LoadLE32(header) != RIFF_ID_RIFF || LoadLE32(header + 8) != formType) return ERR_FAIL;
    riff->m_nId = RIFF_ID_RIFF;
    riff->m_nDeclaredSize = LoadLE32(header + 4);
    // The 12-byte read succeeded, so subtracting 8 cannot wrap. Data offset 8 makes the form type
    // the first 4 data bytes, hence the 4-byte minimum below.
    riff->m_nSize = std::min(riff->m_nDeclaredSize, m_nStreamSize - 8);
    riff->m_nFormType = formType;
    riff->m_nDataOffset = 8;
    return riff->m_nSize >= 4 ? ERR_OK : ERR_FAIL;
}

Result CRiffReader::FindChunk(u32 id, const RiffChunk& parent, RiffChunk* out) {
    const u64 end = u64(parent.m_nDataOffset) + parent.m_nSize;
    // Scanning starts at the current position rather than the parent's start, so callers seek
    // first. u64 keeps at + 8 + size from wrapping for sizes near 4 GB.
    u64 at = m_nPosition;
    while (at + 8 <= end) {
        u8 header[8];
        if (Failed(Seek(u32(at))) || Read(header, 8) != 8) return ERR_FAIL;
        const u32 size = LoadLE32(header + 4);
        const u64 body = at + 8;
        if (LoadLE32(header) == id) {
            out->m_nId = id;
            out->m_nDeclaredSize = size;
            // A data chunk declaring 0x7FFFFFFF bytes but ending 64 bytes later in the file
            // reports 64. The reader is left at the body's start.
            out->m_nSize = u32(std::min<u64>(size, end - body));
            out->m_nFormType = 0;
            out->m_nDataOffset = u32(body);
            return ERR_OK;
        }
        // Odd-sized bodies are followed by one pad byte.
        at = body + size + (size & 1u);
    }
    return ERR_FAIL;
}

Result CRiffReader::Ascend(const RiffChunk& chunk) {
    // The pad follows the declared size's parity, since the clamped size may differ.
    const u64 end = u64(chunk.m_nDataOffset) + chunk.m_nSize + (chunk.m_nDeclaredSize & 1u);
    return Seek(u32(std::min<u64>(end, m_nStreamSize)));
}
