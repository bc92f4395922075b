/*
 * Backs the stream interface with a stdio FILE opened from a UTF-16 path. The constructor copies
 * the path, Open picks a mode from the read and write flags, and Read, Write, Seek and Tell
 * forward to stdio and the platform file calls. The handle in m_pFile is the shared state: Read,
 * Write, Seek, Tell and IsEOF fail or return zero while it is null. Close frees the path as well
 * as the handle, so a closed stream cannot be opened again.
 */
#include <cstdio>
#include <cstring>

#include "VaskUtils/Memory.h"
#include "platform/File.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/Stream.h"
#include "VaskUtils/UtilsString.h"

CStream_File::CStream_File(u8 flags, const char16_t* path) : CStream(flags) {
    m_szPath = StringDuplicate(path);
}

CStream_File::~CStream_File() {
    // a forgotten Close must not leak the handle or lose buffered writes
    if (m_pFile) std::fclose(m_pFile);
    MemFree(m_szPath);
}

// Fails when a handle is already open, when Close has already freed the path, or when neither
// STREAM_READ nor STREAM_WRITE is set. In stdio mode terms, both flags give r+b, which updates the
// file in place rather than truncating it as wb does.
Result CStream_File::Open() {
    if (m_pFile || !m_szPath) return ERR_FAIL;
    const bool read = (m_nFlags & STREAM_READ) != 0;
    const bool write = (m_nFlags & STREAM_WRITE) != 0;
    const char* mode = nullptr;
    if (read && write) mode = "r+b";
    else if (read) mode = "rb";
    else if (write) mode = "wb";
    else return ERR_FAIL;
    m_pFile = OpenFile(m_szPath, mode);
    return m_pFile ? ERR_OK : ERR_FAIL;
}

Result CStream_File::Close() {
    if (m_pFile) {
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
    MemFree(m_szPath);
    m_szPath = nullptr;
    return ERR_OK;
}

bool CStream_File::Read(void* buffer, u32 elementSize, u32 count) {
    u32 n = 0;
    if (!m_pFile || !ByteCount(elementSize, count, &n)) return false;
    // A zero-byte request skips fread and the buffer check, so a null buffer is accepted here, but
    // it still reaches the base Read.
    if (n == 0) return CStream::Read(buffer, elementSize, count);
    if (!buffer) return false;
    // A short read, at end of file or otherwise, fails the call and skips the base Read; any bytes
    // that did arrive stay in the buffer.
    if (std::fread(buffer, elementSize, count, m_pFile) != count) return false;
    return CStream::Read(buffer, elementSize, count);
}

bool CStream_File::Write(const void* buffer, u32 elementSize, u32 count) {
    u32 n = 0;
    if (!m_pFile || !ByteCount(elementSize, count, &n)) return false;
    // Zero bytes succeed without touching the file or the buffer.
    if (n == 0) return true;
    // After the null check, only elements of 2 or 4 bytes are byte-swapped, and only when
    // STREAM_SWAP_WRITE is set; every other size goes out unchanged.
    if (!buffer) return false;
    if (!(m_nFlags & STREAM_SWAP_WRITE) || (elementSize != 2 && elementSize != 4))
        return std::fwrite(buffer, elementSize, count, m_pFile) == count;
    // swap a copy: the caller's buffer stays as it was
    void* copy = MemAlloc(n);
    if (!copy) return false;
    std::memcpy(copy, buffer, n);
    SwapBytes(copy, elementSize, count);
    const bool ok = std::fwrite(copy, elementSize, count, m_pFile) == count;
    MemFree(copy);
    return ok;
}

bool CStream_File::Seek(i32 offset, u32 origin) {
    if (!m_pFile) return false;
    int whence;
    // Stream origins map to the stdio ones, and an unknown origin fails before the file is
    // touched.
    switch (origin) {
        case STREAM_SEEK_SET: whence = SEEK_SET; break;
        case STREAM_SEEK_CUR: whence = SEEK_CUR; break;
        case STREAM_SEEK_END: whence = SEEK_END; break;
        default: return false;
    }
    return FileSeek(m_pFile, offset, whence);
}

u32 CStream_File::Tell() {
    if (!m_pFile) return 0;
    const i64 pos = FileTell(m_pFile);
    if (pos < 0) return 0;
    // Positions past 32 bits saturate, so a position of 5,000,000,000 reports 4294967295. A
    // negative FileTell result reports 0, just as a closed stream does.
    return pos > i64(0xFFFFFFFF) ? 0xFFFFFFFFu : static_cast<u32>(pos);
}

bool CStream_File::Rewind() {
    return FileSeek(m_pFile, 0, SEEK_SET);
}

bool CStream_File::IsEOF() {
    return m_pFile && std::feof(m_pFile) != 0;
}
