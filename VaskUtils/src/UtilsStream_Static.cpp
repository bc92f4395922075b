/*
 * Serves reads and writes from one memory block at m_pStart, with m_nSize bytes of data,
 * m_nCapacity bytes allocated and m_nCursor as the position. A block the stream owns, as Owns()
 * decides, grows on writes past the data, and it is freed by Close or the destructor or handed out
 * by DetachData. A block it does not own is never resized or freed, so writes must fit inside it.
 * When a reference stream is given, each write also passes its bytes to StreamCompareAdvance.
 */
#include <cstring>

#include "VaskUtils/Memory.h"
#include "VaskUtils/Stream.h"

CStream_Static::CStream_Static(u8 flags, void* buffer, u32 size, StreamReference* reference)
    : CStream(flags),
      // a null buffer has no bytes, whatever size came with it
      m_nSize(buffer ? size : 0),
      m_pStart(static_cast<u8*>(buffer)),
      m_nCapacity(buffer ? size : 0),
      m_pReference(reference) {}

CStream_Static::~CStream_Static() {
    if (Owns()) MemFree(m_pStart);
}

// With STREAM_NO_BUFFER set, the stream opens with no block at all; otherwise a block is required.
Result CStream_Static::Open() {
    if (m_nFlags & STREAM_NO_BUFFER) return ERR_OK;
    return m_pStart ? ERR_OK : ERR_FAIL;
}

Result CStream_Static::Close() {
    if (Owns()) MemFree(m_pStart);
    m_pStart = nullptr;
    m_nSize = 0;
    m_nCursor = 0;
    m_nCapacity = 0;
    return ERR_OK;
}

// Hands the owned block to the caller together with its data length, not its capacity, and leaves
// the stream empty. A stream that does not own its block returns null and keeps the block.
u8* CStream_Static::DetachData(u32* size) {
    if (!Owns()) return nullptr;
    u8* data = m_pStart;
    if (size) *size = m_nSize;
    m_pStart = nullptr;
    m_nSize = 0;
    m_nCursor = 0;
    m_nCapacity = 0;
    return data;
}

bool CStream_Static::Read(void* buffer, u32 elementSize, u32 count) {
    u32 n = 0;
    if (!ByteCount(elementSize, count, &n)) return false;
    // The first test keeps the subtraction from wrapping when a Seek has left the cursor past the
    // data. Reads are all or nothing: with 10 bytes and the cursor at 8, asking for 4 fails and
    // copies none.
    if (m_nCursor > m_nSize || n > m_nSize - m_nCursor) return false;
    if (n) {
        if (!buffer) return false;
        std::memcpy(buffer, m_pStart + m_nCursor, n);
        m_nCursor += n;
    }
    return CStream::Read(buffer, elementSize, count);
}

bool CStream_Static::Write(const void* buffer, u32 elementSize, u32 count) {
    u32 n = 0;
    if (!ByteCount(elementSize, count, &n)) return false;
    if (n && !buffer) return false;
    const bool fits = m_pStart && m_nCursor <= m_nSize && n <= m_nSize - m_nCursor;
    // A zero-byte write succeeds when a block exists and the cursor lies within the data, or when
    // the block can grow.
    if (n == 0) return fits || Owns();
    if (!fits) {
        if (!Owns()) return false;
        const u64 end = u64(m_nCursor) + n;
        if (end > 0xFFFFFFFFu) return false;
        if (end > m_nCapacity) {
            // slack of at least 4096 bytes, and geometric growth for many small writes
            u64 capacity = end + (n > 4096 ? n : 4096);
            // Example: capacity 10000, cursor 10000 and 100 bytes give end 10100 and a first guess
            // of 14196, which the half-again rule raises to 15000. From an empty block, 10 bytes
            // give 4106.
            if (capacity < u64(m_nCapacity) + m_nCapacity / 2) capacity = u64(m_nCapacity) + m_nCapacity / 2;
            // The clamp never drops below end, because end was checked against the same limit
            // above.
            if (capacity > 0xFFFFFFFFu) capacity = 0xFFFFFFFFu;
            u8* grown = static_cast<u8*>(MemRealloc(m_pStart, static_cast<std::size_t>(capacity)));
            if (!grown) return false;
            m_pStart = grown;
            m_nCapacity = static_cast<u32>(capacity);
        }
        // a Seek past the end leaves a gap that must not show old heap bytes
        if (m_nCursor > m_nSize) std::memset(m_pStart + m_nSize, 0, m_nCursor - m_nSize);
        // Size grows only to the end of this write; bytes beyond it, up to the capacity, are not
        // data.
        if (end > m_nSize) m_nSize = static_cast<u32>(end);
    }
    std::memcpy(m_pStart + m_nCursor, buffer, n);
    // The reference is advanced after the copy, with the bytes as they now sit in the block.
    if (m_pReference) StreamCompareAdvance(m_pReference, n, m_pStart + m_nCursor);
    m_nCursor += n;
    return true;
}

bool CStream_Static::Seek(i32 offset, u32 origin) {
    i64 base;
    switch (origin) {
        case STREAM_SEEK_SET: base = 0; break;
        case STREAM_SEEK_CUR: base = m_nCursor; break;
        case STREAM_SEEK_END: base = m_nSize; break;
        default: return false;
    }
    // The target is computed in 64 bits, so negative offsets from the cursor or the end work, and
    // out-of-range targets fail with the cursor unchanged. Positions past the data are allowed:
    // with size 100, Seek(-10, END) gives 90 and Seek(50, END) gives 150.
    const i64 target = base + offset;
    if (target < 0 || target > i64(0xFFFFFFFF)) return false;
    m_nCursor = static_cast<u32>(target);
    return true;
}

u32 CStream_Static::Tell() { return m_nCursor; }

bool CStream_Static::Rewind() {
    m_nCursor = 0;
    return true;
}

bool CStream_Static::IsEOF() { return m_nCursor > m_nSize; }
