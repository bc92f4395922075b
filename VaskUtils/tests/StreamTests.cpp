/*
 * Tests the element reads and writes of CStream and its two streams. CStream_Static works over a
 * caller's buffer or over memory it grows itself, and CStream_File works over a path given in
 * UTF-16. Each stream is built with flags, opened, used through Read, Write, Seek and Tell, and
 * closed. The flags choose reading, writing, byte swapping by element size, whether a buffer is
 * needed and whether memory may grow. A StreamReference lets a memory stream compare what it
 * writes against reference bytes, and expected bytes assume a little-endian host.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "StreamBytes.h"
#include "TestSupport.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/Stream.h"
#include "VaskUtils/UtilsString.h"

namespace {

// CStream_File takes its path as UTF-16.
std::u16string WidePath(const std::filesystem::path& p) { return FromUtf8(p.string()); }

using vasktest::Bytes;

// ---- byte swapping --------------------------------------------------------

TEST(Stream, SwapOnReadDependsOnFlagAndElementSize) {
    struct Case {
        u8 flags;
        u32 elementSize;
        u32 count;
        std::string expected;
    };
    const std::string data = Bytes({1, 2, 3, 4, 5, 6});
    // Only elements of 2 or 4 bytes are reversed, each on its own: size 2 with count 3 turns
    // 1,2,3,4,5,6 into 2,1,4,3,6,5. Sizes 1, 3 and 6 pass through unchanged even with the swap
    // flag.
    const Case cases[] = {
        {STREAM_READ | STREAM_SWAP_READ, 4, 1, Bytes({4, 3, 2, 1})},
        {STREAM_READ, 4, 1, Bytes({1, 2, 3, 4})},
        {STREAM_READ | STREAM_SWAP_READ, 2, 3, Bytes({2, 1, 4, 3, 6, 5})},
        {STREAM_READ | STREAM_SWAP_READ, 1, 6, data},
        {STREAM_READ | STREAM_SWAP_READ, 3, 2, data},
        {STREAM_READ | STREAM_SWAP_READ, 6, 1, data},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << int(c.flags) << " size " << c.elementSize);
        std::string buffer = data;
        CStream_Static stream(c.flags, buffer.data(), static_cast<u32>(buffer.size()));
        ASSERT_EQ(stream.Open(), ERR_OK);
        std::string out(c.expected.size(), '\0');
        ASSERT_TRUE(stream.Read(out.data(), c.elementSize, c.count));
        EXPECT_EQ(out, c.expected);
        // Swapping happens in the destination, so the source memory stays as given.
        EXPECT_EQ(buffer, data) << "the source buffer is never swapped";
    }
}

TEST(Stream, SwapOnReadGivesBigEndianValue) {
    u8 data[4] = {1, 2, 3, 4};
    u32 value = 0;
    // On a little-endian host, a plain read of 1,2,3,4 gives 0x04030201, while swapping gives the
    // big-endian reading 0x01020304.
    CStream_Static swapped(STREAM_READ | STREAM_SWAP_READ, data, 4);
    ASSERT_TRUE(swapped.Read(&value, 4, 1));
    EXPECT_EQ(value, 0x01020304u);
    CStream_Static plain(STREAM_READ, data, 4);
    ASSERT_TRUE(plain.Read(&value, 4, 1));
    EXPECT_EQ(value, 0x04030201u);
}

TEST(Stream, SwapElementsContract) {
    CStream_Static plain(STREAM_READ, nullptr, 0);
    u16 v = 0x1234;
    // Without STREAM_SWAP_READ, SwapElements refuses and leaves the value as it was.
    EXPECT_FALSE(plain.SwapElements(&v, 2, 1));
    EXPECT_EQ(v, 0x1234);

    CStream_Static swapping(STREAM_READ | STREAM_SWAP_READ, nullptr, 0);
    EXPECT_TRUE(swapping.SwapElements(&v, 2, 1));
    EXPECT_EQ(v, 0x3412);
    // A count of zero succeeds with nothing to do. An element size of 3 is refused and the bytes
    // stay.
    EXPECT_TRUE(swapping.SwapElements(&v, 2, 0));
    u8 three[3] = {1, 2, 3};
    EXPECT_FALSE(swapping.SwapElements(three, 3, 1));
    EXPECT_EQ(three[0], 1);
    // unaligned elements are legal
    u8 raw[5] = {9, 1, 2, 3, 4};
    // The element starts one byte into the array, so the swap needs no alignment.
    EXPECT_TRUE(swapping.SwapElements(raw + 1, 4, 1));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), 5), Bytes({9, 4, 3, 2, 1}));
}

TEST(Stream, FileWriteSwapsACopyOnly) {
    struct Case {
        u8 flags;
        u32 elementSize;
        std::string expected;
    };
    // u16 0x1234 and u32 0x11223344 as the host stores them (little-endian)
    const Case cases[] = {
        {STREAM_WRITE | STREAM_SWAP_WRITE | STREAM_SWAP_READ, 2, Bytes({0x12, 0x34})},
        {STREAM_WRITE | STREAM_SWAP_WRITE, 2, Bytes({0x12, 0x34})},
        {STREAM_WRITE, 2, Bytes({0x34, 0x12})},
        {STREAM_WRITE | STREAM_SWAP_WRITE, 4, Bytes({0x11, 0x22, 0x33, 0x44})},
        {STREAM_WRITE | STREAM_SWAP_WRITE, 1, Bytes({0x44, 0x33, 0x22, 0x11})},
    };
    vasktest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << int(c.flags) << " size " << c.elementSize);
        const u16 v16 = 0x1234;
        const u32 v32 = 0x11223344;
        // The same values are written in every case, and the checks after each write show the
        // caller's values were never swapped.
        const void* value = c.elementSize == 2 ? static_cast<const void*>(&v16) : &v32;
        // Element size 1 with count 4 writes the u32 as stored, 44 33 22 11, since single bytes
        // are never swapped.
        const u32 count = c.elementSize == 1 ? 4 : 1;
        const auto path = WidePath(dir / "swap.bin");
        CStream_File stream(c.flags, path.c_str());
        ASSERT_EQ(stream.Open(), ERR_OK);
        ASSERT_TRUE(stream.Write(value, c.elementSize, count));
        EXPECT_EQ(stream.Close(), ERR_OK);
        // STREAM_SWAP_READ has no effect on a write: the first two cases give the same bytes.
        EXPECT_EQ(vasktest::ReadFileBytes(dir / "swap.bin"), c.expected);
        EXPECT_EQ(v16, 0x1234);
        EXPECT_EQ(v32, 0x11223344u);
    }
}

// ---- element counts -------------------------------------------------------

TEST(Stream, OverflowingElementCountsFail) {
    std::vector<u8> data(64, 7);
    u8 out[64] = {};
    CStream_Static memory(STREAM_READ | STREAM_WRITE, data.data(), 64);
    // 0x10000 * 0x10001 does not fit in 32 bits; the call fails and the position stays at 0.
    EXPECT_FALSE(memory.Read(out, 0x10000, 0x10001));
    EXPECT_FALSE(memory.Write(out, 0x10000, 0x10001));
    EXPECT_EQ(memory.Tell(), 0u);

    CStream_Static growable(STREAM_WRITE | STREAM_NO_BUFFER | STREAM_GROWABLE, nullptr, 0);
    ASSERT_EQ(growable.Open(), ERR_OK);
    // 2 * 0x80000000 wraps to 0 in 32 bits, which would look like an empty write. The call fails
    // instead and the stream stays empty.
    EXPECT_FALSE(growable.Write(out, 0x80000000u, 2));
    EXPECT_EQ(growable.GetSize(), 0u);

    vasktest::TempDir dir;
    const auto path = WidePath(dir.Write("f.bin", std::string(64, 'x')));
    CStream_File file(STREAM_READ, path.c_str());
    ASSERT_EQ(file.Open(), ERR_OK);
    EXPECT_FALSE(file.Read(out, 0x10000, 0x10001));
    EXPECT_EQ(file.Tell(), 0u);
    file.Close();
}

TEST(Stream, ZeroElementsSucceedWithoutMoving) {
    u8 data[4] = {1, 2, 3, 4};
    CStream_Static memory(STREAM_READ, data, 4);
    // A null pointer is accepted when the element count or size is zero, since no byte is read or
    // written.
    EXPECT_TRUE(memory.Read(nullptr, 4, 0));
    EXPECT_TRUE(memory.Write(nullptr, 0, 10));
    EXPECT_EQ(memory.Tell(), 0u);
}

// ---- memory stream --------------------------------------------------------

TEST(StreamStatic, BoundsOfReadAndSeek) {
    u8 data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    CStream_Static stream(STREAM_READ, data, 10);
    ASSERT_EQ(stream.Open(), ERR_OK);
    u8 out[12] = {};
    // Twelve bytes are asked of ten: the read fails whole and leaves the position.
    EXPECT_FALSE(stream.Read(out, 3, 4));
    EXPECT_EQ(stream.Tell(), 0u);
    EXPECT_EQ(out[0], 0);

    struct SeekCase {
        i32 offset;
        u32 origin;
        bool ok;
        u32 tell;
        bool eof;
    };
    // A seek may go past the end, and IsEOF is true only beyond the size, not at it. A failed
    // seek, to a negative position or from the unknown origin 3, leaves the position where it was:
    // from 6, -7 would give -1 and fails, while -6 gives 0.
    const SeekCase seeks[] = {
        {12, STREAM_SEEK_SET, true, 12, true},   {10, STREAM_SEEK_SET, true, 10, false},
        {-1, STREAM_SEEK_SET, false, 10, false}, {-11, STREAM_SEEK_END, false, 10, false},
        {-4, STREAM_SEEK_END, true, 6, false},   {-7, STREAM_SEEK_CUR, false, 6, false},
        {-6, STREAM_SEEK_CUR, true, 0, false},   {3, STREAM_SEEK_CUR, true, 3, false},
        {0, 3, false, 3, false},                 {0x7FFFFFFF, STREAM_SEEK_SET, true, 0x7FFFFFFF, true},
    };
    for (const SeekCase& c : seeks) {
        SCOPED_TRACE(testing::Message() << "seek " << c.offset << " from " << c.origin);
        EXPECT_EQ(stream.Seek(c.offset, c.origin), c.ok);
        EXPECT_EQ(stream.Tell(), c.tell);
        EXPECT_EQ(stream.IsEOF(), c.eof);
    }
    // beyond the end nothing can be read
    EXPECT_FALSE(stream.Read(out, 1, 1));
    ASSERT_TRUE(stream.Seek(8, STREAM_SEEK_SET));
    // Bytes 8 to 10 would pass the end at 10, so nothing is read and the position stays; two bytes
    // then fit exactly.
    EXPECT_FALSE(stream.Read(out, 1, 3));
    EXPECT_EQ(stream.Tell(), 8u);
    EXPECT_TRUE(stream.Read(out, 1, 2));
    EXPECT_EQ(out[1], 9);
    EXPECT_FALSE(stream.IsEOF());
    EXPECT_TRUE(stream.Rewind());
    EXPECT_EQ(stream.Tell(), 0u);
}

TEST(StreamStatic, WritesIntoACallersBufferStayInside) {
    u8 data[6] = {};
    CStream_Static stream(STREAM_WRITE, data, 6);
    ASSERT_EQ(stream.Open(), ERR_OK);
    EXPECT_TRUE(stream.Write("abcd", 1, 4));
    // Four bytes written leave two, so the 3-byte write fails without writing any part of it.
    EXPECT_FALSE(stream.Write("xyz", 1, 3));
    EXPECT_EQ(stream.Tell(), 4u);
    EXPECT_TRUE(stream.Write("ef", 1, 2));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 6), "abcdef");
    ASSERT_TRUE(stream.Seek(8, STREAM_SEEK_SET));
    // A fixed buffer never grows: after a seek past its end the write fails and the size stays 6.
    EXPECT_FALSE(stream.Write("g", 1, 1));
    EXPECT_EQ(stream.GetSize(), 6u);
    EXPECT_EQ(stream.Close(), ERR_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 6), "abcdef") << "a caller's buffer is kept";
}

TEST(StreamStatic, OpenNeedsABufferUnlessToldOtherwise) {
    struct Case {
        u8 flags;
        bool withBuffer;
        Result expected;
    };
    u8 data[1] = {};
    // A null buffer makes Open fail unless STREAM_NO_BUFFER says none is wanted.
    const Case cases[] = {
        {STREAM_READ, false, ERR_FAIL},
        {STREAM_READ, true, ERR_OK},
        {STREAM_READ | STREAM_NO_BUFFER, false, ERR_OK},
        {STREAM_WRITE | STREAM_NO_BUFFER | STREAM_GROWABLE, false, ERR_OK},
    };
    for (const Case& c : cases) {
        CStream_Static stream(c.flags, c.withBuffer ? data : nullptr, 1);
        EXPECT_EQ(stream.Open(), c.expected) << int(c.flags);
        stream.Close();
    }
    // without a buffer the given size means nothing
    CStream_Static empty(STREAM_READ | STREAM_WRITE | STREAM_NO_BUFFER, nullptr, 100);
    ASSERT_EQ(empty.Open(), ERR_OK);
    EXPECT_EQ(empty.GetSize(), 0u);
    u8 b = 0;
    EXPECT_FALSE(empty.Read(&b, 1, 1));
    EXPECT_FALSE(empty.Write(&b, 1, 1));
}

TEST(StreamStatic, GrowableWritesAndReadsBack) {
    CStream_Static stream(STREAM_READ | STREAM_WRITE | STREAM_NO_BUFFER | STREAM_GROWABLE, nullptr, 0);
    ASSERT_EQ(stream.Open(), ERR_OK);
    // The size follows the furthest byte written, and the position sits after the last write.
    ASSERT_TRUE(stream.Write("0123456789", 1, 10));
    EXPECT_EQ(stream.GetSize(), 10u);
    EXPECT_EQ(stream.Tell(), 10u);
    EXPECT_TRUE(stream.Rewind());
    char out[10];
    ASSERT_TRUE(stream.Read(out, 1, 10));
    EXPECT_EQ(std::string(out, 10), "0123456789");

    // an overwrite inside the data does not grow it; one across the end grows it to the end
    ASSERT_TRUE(stream.Seek(2, STREAM_SEEK_SET));
    ASSERT_TRUE(stream.Write("ab", 1, 2));
    EXPECT_EQ(stream.GetSize(), 10u);
    ASSERT_TRUE(stream.Seek(8, STREAM_SEEK_SET));
    // Bytes 8 to 10 overwrite two bytes and append one, so the size goes from 10 to 11.
    ASSERT_TRUE(stream.Write("XYZ", 1, 3));
    EXPECT_EQ(stream.GetSize(), 11u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.GetData()), 11), "01ab4567XYZ");

    // a gap left by a seek past the end reads as zeros
    ASSERT_TRUE(stream.Seek(5000, STREAM_SEEK_SET));
    // Writing at 5000 grows the data to 5001 bytes and fills positions 11 to 4999 with zeros.
    ASSERT_TRUE(stream.Write("!", 1, 1));
    EXPECT_EQ(stream.GetSize(), 5001u);
    const u8* data = stream.GetData();
    for (u32 i = 11; i < 5000; ++i) ASSERT_EQ(data[i], 0) << i;
    EXPECT_EQ(data[5000], '!');

    EXPECT_EQ(stream.Close(), ERR_OK);
    // Close releases the grown memory and resets both the size and the data pointer.
    EXPECT_EQ(stream.GetSize(), 0u);
    EXPECT_EQ(stream.GetData(), nullptr);
}

TEST(StreamStatic, GrowableKeepsManySmallWrites) {
    CStream_Static stream(STREAM_WRITE | STREAM_NO_BUFFER | STREAM_GROWABLE, nullptr, 0);
    ASSERT_EQ(stream.Open(), ERR_OK);
    for (u32 i = 0; i < 20000; ++i) {
        // The multiplier wraps in u32 and gives each word a different value, so a lost or
        // misplaced write would show.
        const u32 v = i * 2654435761u;
        ASSERT_TRUE(stream.Write(&v, 4, 1));
    }
    ASSERT_EQ(stream.GetSize(), 80000u);
    for (u32 i = 0; i < 20000; ++i) {
        u32 v;
        std::memcpy(&v, stream.GetData() + 4 * i, 4);
        ASSERT_EQ(v, i * 2654435761u);
    }
    u32 size = 0;
    // DetachData hands the buffer and its size to the caller, who frees it with MemFree; the
    // stream is left empty.
    u8* owned = stream.DetachData(&size);
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(size, 80000u);
    EXPECT_EQ(stream.GetSize(), 0u);
    MemFree(owned);
    // an owned buffer left without Close is released with the stream
    auto leaky = std::make_unique<CStream_Static>(STREAM_WRITE | STREAM_NO_BUFFER | STREAM_GROWABLE, nullptr, 0);
    ASSERT_TRUE(leaky->Write("x", 1, 1));
}

TEST(StreamStatic, ReferenceComparison) {
    const u8 ref[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
    struct Case {
        u32 offset;
        u32 count;
        const char* bytes;
        bool result;
        u32 offsetAfter;
    };
    // The offset moves by count whenever count bytes fit in the reference, even when they differ:
    // "abx" still ends at 3. When they would pass its end (4 + 3 > 6) the call fails and the
    // offset stays. A count of 0 at the end matches.
    const Case cases[] = {
        {0, 3, "abc", true, 3},  {0, 3, "abx", false, 3}, {4, 2, "ef", true, 6},
        {4, 3, "efg", false, 4}, {6, 0, "", true, 6},     {6, 1, "x", false, 6},
    };
    for (const Case& c : cases) {
        StreamReference reference{ref, 6, c.offset};
        EXPECT_EQ(StreamCompareAdvance(&reference, c.count, c.bytes), c.result) << c.bytes;
        EXPECT_EQ(reference.m_nOffset, c.offsetAfter) << c.bytes;
    }
    // A null reference compares as false.
    EXPECT_FALSE(StreamCompareAdvance(nullptr, 0, ""));

    // memory stream writes advance the reference whatever they compare to
    StreamReference reference{ref, 6, 0};
    // The reference is passed as the last constructor argument, and every write is compared
    // against it.
    CStream_Static stream(STREAM_WRITE | STREAM_NO_BUFFER | STREAM_GROWABLE, nullptr, 0, &reference);
    ASSERT_EQ(stream.Open(), ERR_OK);
    EXPECT_TRUE(stream.Write("ab", 1, 2));
    // The write succeeds and moves the reference offset from 2 to 4, even though "zz" differs from
    // "cd".
    EXPECT_TRUE(stream.Write("zz", 1, 2));
    EXPECT_EQ(reference.m_nOffset, 4u);
    // At offset 4 only two reference bytes are left, so a 3-byte write leaves the offset at 4; the
    // write itself still succeeds.
    EXPECT_TRUE(stream.Write("xyz", 1, 3));
    EXPECT_EQ(reference.m_nOffset, 4u);
    stream.Close();
}

// ---- file stream ----------------------------------------------------------

TEST(StreamFile, OpenModes) {
    vasktest::TempDir dir;
    const auto existing = WidePath(dir.Write("old.bin", "abcdef"));
    const auto missing = WidePath(dir / "missing.bin");
    struct Case {
        u8 flags;
        const std::u16string* path;
        Result expected;
        const char* contentAfter;  // of old.bin, when the case used it
    };
    // A mode needs STREAM_READ or STREAM_WRITE, and the swap flags alone fail. A missing file is
    // not created for reading or for reading and writing, while STREAM_WRITE alone empties an
    // existing file. Close returns ERR_OK even after a failed Open.
    const Case cases[] = {
        {0, &existing, ERR_FAIL, "abcdef"},
        {STREAM_SWAP_READ | STREAM_SWAP_WRITE, &existing, ERR_FAIL, "abcdef"},
        {STREAM_READ, &missing, ERR_FAIL, nullptr},
        {STREAM_READ | STREAM_WRITE, &missing, ERR_FAIL, nullptr},
        {STREAM_READ, &existing, ERR_OK, "abcdef"},
        {STREAM_READ | STREAM_WRITE, &existing, ERR_OK, "abcdef"},
        {STREAM_WRITE, &existing, ERR_OK, ""},
    };
    for (const Case& c : cases) {
        CStream_File stream(c.flags, c.path->c_str());
        EXPECT_EQ(stream.Open(), c.expected) << int(c.flags);
        EXPECT_EQ(stream.Close(), ERR_OK);
        if (c.contentAfter) {
            EXPECT_EQ(vasktest::ReadFileBytes(dir / "old.bin"), c.contentAfter) << int(c.flags);
        }
    }
    // A null path fails to open.
    CStream_File noPath(STREAM_READ, nullptr);
    EXPECT_EQ(noPath.Open(), ERR_FAIL);
    noPath.Close();
}

TEST(StreamFile, ReadSeekTellAndEndOfFile) {
    vasktest::TempDir dir;
    const auto path = WidePath(dir.Write("data.bin", "0123456789"));
    CStream_File stream(STREAM_READ, path.c_str());
    ASSERT_EQ(stream.Open(), ERR_OK);
    char out[16] = {};
    // Two elements of 5 bytes read the whole 10-byte file.
    ASSERT_TRUE(stream.Read(out, 5, 2));
    EXPECT_EQ(std::string(out, 10), "0123456789");
    EXPECT_FALSE(stream.IsEOF()) << "being at the end is not the end-of-file state";
    EXPECT_FALSE(stream.Read(out, 1, 1));
    // Only a read that finds no more bytes sets the end-of-file state, and the seek below clears
    // it again.
    EXPECT_TRUE(stream.IsEOF());

    EXPECT_TRUE(stream.Seek(-3, STREAM_SEEK_END));
    EXPECT_EQ(stream.Tell(), 7u);
    EXPECT_FALSE(stream.IsEOF());
    // a short read keeps what arrived and moves the position by it
    EXPECT_FALSE(stream.Read(out, 2, 2));
    // From 7 only 3 of the 4 bytes exist, so the position ends at 10.
    EXPECT_EQ(stream.Tell(), 10u);
    EXPECT_TRUE(stream.Seek(2, STREAM_SEEK_SET));
    // 2 from the start, then 3 forward, gives 5, which reads as '5'.
    EXPECT_TRUE(stream.Seek(3, STREAM_SEEK_CUR));
    ASSERT_TRUE(stream.Read(out, 1, 1));
    EXPECT_EQ(out[0], '5');
    EXPECT_FALSE(stream.Seek(-1, STREAM_SEEK_SET));
    EXPECT_FALSE(stream.Seek(0, 7));
    EXPECT_TRUE(stream.Rewind());
    EXPECT_EQ(stream.Tell(), 0u);
    EXPECT_FALSE(stream.Write("x", 1, 1)) << "opened for reading only";
    EXPECT_EQ(stream.Close(), ERR_OK);
    EXPECT_FALSE(stream.Read(out, 1, 1));
    EXPECT_EQ(stream.Open(), ERR_FAIL) << "Close drops the path";
}

TEST(StreamFile, ReadWriteModeUpdatesInPlace) {
    vasktest::TempDir dir;
    const auto path = WidePath(dir.Write("rw.bin", "abcdef"));
    // Reading and writing together opens the file without emptying it, and STREAM_SWAP_READ swaps
    // 2-byte reads.
    CStream_File stream(STREAM_READ | STREAM_WRITE | STREAM_SWAP_READ, path.c_str());
    ASSERT_EQ(stream.Open(), ERR_OK);
    ASSERT_TRUE(stream.Seek(2, STREAM_SEEK_SET));
    ASSERT_TRUE(stream.Write("XY", 1, 2));
    ASSERT_TRUE(stream.Rewind());
    u16 v = 0;
    ASSERT_TRUE(stream.Read(&v, 2, 1));
    // 'a' and 'b' are 0x61 and 0x62; swapped, they read as 0x6162 instead of 0x6261.
    EXPECT_EQ(v, 0x6162) << "read swaps with STREAM_SWAP_READ";
    stream.Close();
    EXPECT_EQ(vasktest::ReadFileBytes(dir / "rw.bin"), "abXYef");
}

TEST(StreamFile, DestructorClosesAForgottenFile) {
    vasktest::TempDir dir;
    const auto path = WidePath(dir / "late.bin");
    {
        CStream_File stream(STREAM_WRITE, path.c_str());
        ASSERT_EQ(stream.Open(), ERR_OK);
        ASSERT_TRUE(stream.Write("pending", 1, 7));
    }
    // The stream left scope without Close, yet the file holds all 7 bytes, so the destructor wrote
    // out what was pending.
    EXPECT_EQ(vasktest::ReadFileBytes(dir / "late.bin"), "pending");
}

}  // namespace
