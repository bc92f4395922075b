#pragma once
// Byte streams over a file, a memory buffer and one pack archive entry. Reads
// and writes move counted elements; 2- and 4-byte elements can be byte-swapped.
// Binary formats read and write their fields through the typed little-endian
// calls of CStream, which every kind of stream shares.
#include <cstdio>

#include "VaskUtils/Packer.h"
#include "VaskUtils/Types.h"

constexpr u8 STREAM_READ = 1;
constexpr u8 STREAM_WRITE = 2;
constexpr u8 STREAM_SWAP_READ = 16;    // swap 2/4-byte elements after each read
constexpr u8 STREAM_SWAP_WRITE = 32;   // file stream: write swapped copies of 2/4-byte elements
constexpr u8 STREAM_NO_BUFFER = 64;    // memory stream: Open succeeds without a buffer
constexpr u8 STREAM_GROWABLE = 128;    // with STREAM_NO_BUFFER: the stream owns and grows its buffer

// Seek origins.
constexpr u32 STREAM_SEEK_SET = 0;
constexpr u32 STREAM_SEEK_CUR = 1;
constexpr u32 STREAM_SEEK_END = 2;

// A buffer that memory stream writes are compared against.
struct StreamReference {
    const u8* m_pData = nullptr;
    u32 m_nSize = 0;
    u32 m_nOffset = 0;
};

// False (nothing changed) when fewer than `count` bytes remain after the offset;
// otherwise advances the offset by `count` and tells whether those bytes equal `bytes`.
bool StreamCompareAdvance(StreamReference* reference, u32 count, const void* bytes);

class CStream : public CRootObject {
public:
    explicit CStream(u8 flags) : m_nFlags(flags) {}
    ~CStream() override = default;
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    virtual Result Open() = 0;
    virtual Result Close() = 0;
    // The base Read is the hook every kind calls after a complete read: it
    // swaps the elements when STREAM_SWAP_READ is set and returns true.
    virtual bool Read(void* buffer, u32 elementSize, u32 count);
    virtual bool Write(const void* buffer, u32 elementSize, u32 count);
    // origin: STREAM_SEEK_SET, STREAM_SEEK_CUR or STREAM_SEEK_END.
    virtual bool Seek(i32 offset, u32 origin);
    virtual u32 Tell();
    virtual bool Rewind();
    virtual bool IsEOF();
    // Acts only while STREAM_SWAP_READ is set, and only on 2- and 4-byte elements.
    virtual bool SwapElements(void* buffer, u32 elementSize, u32 count);

    u8 GetFlags() const { return m_nFlags; }

    // Little-endian fields, whatever the host and the swap flags. A read that
    // meets the end of the stream fails and leaves no part of the field
    // behind: a single value keeps what it held, arrays and strings are
    // zero-filled. Writes return false when the stream takes less than all.
    bool ReadU8(u8* out);
    bool ReadU16(u16* out);
    bool ReadU32(u32* out);
    bool ReadI32(i32* out);
    bool ReadF32(f32* out);
    bool ReadBytes(void* out, u32 count);
    bool ReadU16s(u16* out, u32 count);
    bool ReadChar16s(char16_t* out, u32 count);
    bool ReadU32s(u32* out, u32 count);
    bool ReadF32s(f32* out, u32 count);
    // A field of `size` bytes holding a text and zero padding. The text runs
    // to the first 0 or the field's end and must fit `capacity` with its
    // terminator, else the read fails.
    bool ReadFixedString(char* out, u32 capacity, u32 size);

    bool WriteU8(u8 value);
    bool WriteU16(u16 value);
    bool WriteU32(u32 value);
    bool WriteI32(i32 value);
    bool WriteF32(f32 value);
    bool WriteBytes(const void* in, u32 count);
    bool WriteU16s(const u16* in, u32 count);
    bool WriteChar16s(const char16_t* in, u32 count);
    bool WriteU32s(const u32* in, u32 count);
    bool WriteF32s(const f32* in, u32 count);
    // The text and zero padding to `size` bytes; false when the text is longer.
    bool WriteFixedString(const char* text, u32 size);

    // Bytes from the position to the end, the position kept: 0 when the
    // stream cannot seek. Counts read from a file are checked against it
    // before anything is allocated.
    u64 Remaining();
    // True when `count` elements of `size` bytes each can still be read.
    bool Fits(u64 count, u64 size);

protected:
    // elementSize x count as a u32; false when it does not fit.
    static bool ByteCount(u32 elementSize, u32 count, u32* out);
    // Unconditional in-place swap of 2- or 4-byte elements; false for other sizes.
    static bool SwapBytes(void* buffer, u32 elementSize, u32 count);

    u8 m_nFlags;
};

class CStream_File : public CStream {
public:
    CStream_File(u8 flags, const char16_t* path);
    ~CStream_File() override;  // closes the file when Close was not called

    Result Open() override;
    Result Close() override;
    bool Read(void* buffer, u32 elementSize, u32 count) override;
    bool Write(const void* buffer, u32 elementSize, u32 count) override;
    bool Seek(i32 offset, u32 origin) override;
    u32 Tell() override;  // saturates at 0xFFFFFFFF
    bool Rewind() override;
    bool IsEOF() override;

    std::FILE* GetFile() const { return m_pFile; }

protected:
    char16_t* m_szPath = nullptr;
    std::FILE* m_pFile = nullptr;
};

class CStream_Static : public CStream {
public:
    // The buffer stays the caller's unless the stream is growable without a buffer.
    CStream_Static(u8 flags, void* buffer, u32 size, StreamReference* reference = nullptr);
    ~CStream_Static() override;  // releases an owned buffer that Close did not

    Result Open() override;
    Result Close() override;
    bool Read(void* buffer, u32 elementSize, u32 count) override;
    bool Write(const void* buffer, u32 elementSize, u32 count) override;
    bool Seek(i32 offset, u32 origin) override;
    u32 Tell() override;
    bool Rewind() override;
    bool IsEOF() override;

    // The data written or given so far; valid until the next write or Close.
    const u8* GetData() const { return m_pStart; }
    u32 GetSize() const { return m_nSize; }
    // Hands an owned buffer (MemFree it) to the caller; the stream is empty afterwards.
    u8* DetachData(u32* size);

protected:
    bool Owns() const {
        return (m_nFlags & (STREAM_NO_BUFFER | STREAM_GROWABLE)) == (STREAM_NO_BUFFER | STREAM_GROWABLE);
    }

    u32 m_nSize = 0;
    u8* m_pStart = nullptr;
    u32 m_nCursor = 0;    // offset from m_pStart; may lie beyond the end after Seek
    u32 m_nCapacity = 0;  // allocated bytes of an owned buffer
    StreamReference* m_pReference = nullptr;
};

// Read-only stream over the entry found by the last lookup on the record. It
// keeps its own copy of the entry's data offset and size, so later lookups on
// the same record do not disturb it.
class CStream_Packer : public CStream {
public:
    CStream_Packer(u8 flags, PackerEntry* entry);

    Result Open() override;
    Result Close() override;
    bool Read(void* buffer, u32 elementSize, u32 count) override;
    bool Seek(i32 offset, u32 origin) override;
    u32 Tell() override;
    bool Rewind() override;
    bool IsEOF() override;

    u32 GetSize() const { return m_nSize; }

protected:
    PackerEntry* m_pEntry = nullptr;
    u32 m_nPosition = 0;
    u32 m_nSize = 0;
    i64 m_nDataOffset = 0;
};
