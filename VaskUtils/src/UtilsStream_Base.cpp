/*
 * Holds the stream pieces every kind shares: a bounded compare-and-advance over a memory
 * reference, a checked byte count, and byte swapping for 2- and 4-byte elements. Derived kinds do
 * their own transfer and then call CStream::Read, so that STREAM_SWAP_READ takes effect on the
 * filled buffer. The other base operations refuse or report nothing.
 */
#include <cstring>

#include "VaskUtils/Bytes.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/Stream.h"

bool StreamCompareAdvance(StreamReference* reference, u32 count, const void* bytes) {
    if (!reference) return false;
    // The bound is checked in 64 bits so that offset + count cannot wrap: offset 10, count 4 and
    // size 12 fail and leave the offset alone.
    if (u64(reference->m_nOffset) + count > reference->m_nSize) return false;
    const u32 at = reference->m_nOffset;
    // The offset moves before the compare, so a mismatch still consumes count bytes.
    reference->m_nOffset = at + count;
    if (count == 0) return true;
    if (!reference->m_pData || !bytes) return false;
    return std::memcmp(reference->m_pData + at, bytes, count) == 0;
}

bool CStream::ByteCount(u32 elementSize, u32 count, u32* out) {
    std::size_t n = 0;
    // The product must fit in 32 bits: 65536 elements of 65536 bytes fail.
    if (!CheckedMul(elementSize, count, &n) || n > 0xFFFFFFFFu) return false;
    *out = static_cast<u32>(n);
    return true;
}

bool CStream::SwapBytes(void* buffer, u32 elementSize, u32 count) {
    // Only 2- and 4-byte elements can be swapped; 1-byte reads, as the typed fields use, are
    // refused and stay untouched.
    if (elementSize != 2 && elementSize != 4) return false;
    if (count == 0) return true;
    if (!buffer) return false;
    u8* p = static_cast<u8*>(buffer);
    // memcpy keeps unaligned caller buffers legal
    if (elementSize == 2) {
        for (u32 i = 0; i < count; ++i, p += 2) {
            u16 v;
            std::memcpy(&v, p, 2);
            v = ByteSwap16(v);
            std::memcpy(p, &v, 2);
        }
    } else {
        for (u32 i = 0; i < count; ++i, p += 4) {
            u32 v;
            std::memcpy(&v, p, 4);
            v = ByteSwap32(v);
            std::memcpy(p, &v, 4);
        }
    }
    return true;
}

bool CStream::Read(void* buffer, u32 elementSize, u32 count) {
    // Fills nothing itself; derived Reads call it last, once their bytes are in the buffer, and
    // the swap result is not used.
    if (m_nFlags & STREAM_SWAP_READ) SwapElements(buffer, elementSize, count);
    return true;
}

bool CStream::Write(const void*, u32, u32) { return false; }
bool CStream::Seek(i32, u32) { return false; }
u32 CStream::Tell() { return 0; }
bool CStream::Rewind() { return false; }
bool CStream::IsEOF() { return false; }

bool CStream::SwapElements(void* buffer, u32 elementSize, u32 count) {
    if (!(m_nFlags & STREAM_SWAP_READ)) return false;
    return SwapBytes(buffer, elementSize, count);
}
