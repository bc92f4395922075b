// The typed little-endian fields of CStream: pinned bytes, clean failures at
// the end of a stream, and writes that report a stream that takes less.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "StreamBytes.h"
#include "TestSupport.h"
#include "VaskUtils/Stream.h"
#include "VaskUtils/UtilsString.h"

namespace {

using vasktest::Bytes;

// One of each field, as the formats lay them out.
const std::string kFixture = Bytes({0x12,                                // u8
                                    0x56, 0x34,                          // u16 0x3456
                                    0xDE, 0xBC, 0x9A, 0x78,              // u32 0x789ABCDE
                                    0xFE, 0xFF, 0xFF, 0xFF,              // i32 -2
                                    0x00, 0x00, 0xC0, 0x3F,              // f32 1.5
                                    0x41, 0x00, 0x2F, 0x04,              // UTF-16 "A", U+042F
                                    'a', 'b', 0, 0, 0});                 // "ab" in a 5-byte field

// Writes one of each field in the order of kFixture. && stops at the first writer that returns
// false, so any failure shows as a false result.
bool WriteFixture(CStream* s) {
    // U+042F goes out as the bytes 0x2F, 0x04, low byte first like the numeric fields.
    const char16_t chars[] = {u'A', u'\u042F'};
    return s->WriteU8(0x12) && s->WriteU16(0x3456) && s->WriteU32(0x789ABCDE) && s->WriteI32(-2) &&
           s->WriteF32(1.5f) && s->WriteChar16s(chars, 2) && s->WriteFixedString("ab", 5);
}

// A write callback that returns false comes back as the text "<failed>", which the fixed-string
// test below compares against.
std::string Written(const std::function<bool(CStream*)>& write) { return vasktest::StreamBytes(write); }

TEST(StreamFields, WritesThePinnedBytes) { EXPECT_EQ(Written(WriteFixture), kFixture); }

// The swap flags are for the old element reads: the typed fields stay little-endian.
TEST(StreamFields, ReadThePinnedBytesWhateverTheSwapFlags) {
    // The cast gives both list entries the type u8; the OR alone would yield an int.
    for (u8 flags : {STREAM_READ, u8(STREAM_READ | STREAM_SWAP_READ)}) {
        SCOPED_TRACE(int(flags));
        std::string bytes = kFixture;
        CStream_Static s(flags, bytes.data(), static_cast<u32>(bytes.size()));
        ASSERT_EQ(s.Open(), ERR_OK);
        u8 a = 0;
        u16 b = 0;
        u32 c = 0;
        i32 d = 0;
        f32 e = 0;
        char16_t chars[2] = {};
        // The buffer is larger than the 5-byte field, so the terminator fits. The read still
        // consumes all 5 bytes.
        char text[8];
        ASSERT_TRUE(s.ReadU8(&a) && s.ReadU16(&b) && s.ReadU32(&c) && s.ReadI32(&d) && s.ReadF32(&e) &&
                    s.ReadChar16s(chars, 2) && s.ReadFixedString(text, sizeof text, 5));
        EXPECT_EQ(a, 0x12);
        EXPECT_EQ(b, 0x3456);
        EXPECT_EQ(c, 0x789ABCDEu);
        EXPECT_EQ(d, -2);
        EXPECT_EQ(e, 1.5f);
        EXPECT_EQ(std::u16string(chars, 2), u"A\u042F");
        EXPECT_STREQ(text, "ab");
        // Nothing left over shows the fixed string consumed its padding too, not just the text.
        EXPECT_EQ(s.Remaining(), 0u);
    }
}

// A single value read over 7: "kept" when the read left it alone.
template <class T>
std::function<bool(CStream*, std::string*)> Scalar(bool (CStream::*read)(T*)) {
    // 7 is the sentinel: a read that touched the value on failure would leave something else
    // there.
    return [read](CStream* s, std::string* seen) {
        T v = 7;
        const bool ok = (s->*read)(&v);
        *seen = v == 7 ? "kept" : "changed";
        return ok;
    };
}

// Each field read from a stream one byte short of it: the read fails and
// nothing of the file reaches the value. Files and archive entries fill part
// of a buffer before they meet their end, so a file stream is read too.
TEST(StreamFields, AReadCutByTheEndLeavesNoPartOfTheField) {
    struct Case {
        const char* label;
        u32 bytes;
        std::function<bool(CStream*, std::string* seen)> read;
        const char* expected;  // what the value holds after the failed read
    };
    // The expectations differ by kind. A failed single value keeps what it held, while a failed
    // array, byte or fixed-string read leaves its whole destination zeroed.
    const Case cases[] = {
        {"u16", 2, Scalar<u16>(&CStream::ReadU16), "kept"},
        {"u32", 4, Scalar<u32>(&CStream::ReadU32), "kept"},
        {"i32", 4, Scalar<i32>(&CStream::ReadI32), "kept"},
        {"f32", 4, Scalar<f32>(&CStream::ReadF32), "kept"},
        {"300 u32 (past one chunk)", 1200, [](CStream* s, std::string* seen) {
             // 300 words are 1200 bytes, and the stream holds only 1199.
             std::vector<u32> v(300, 0xAAAAAAAAu);
             const bool ok = s->ReadU32s(v.data(), 300);
             *seen = v == std::vector<u32>(300, 0) ? "zeros" : "garbage";
             return ok;
         }, "zeros"},
        {"3 f32", 12, [](CStream* s, std::string* seen) {
             f32 v[3] = {7, 7, 7};
             const bool ok = s->ReadF32s(v, 3);
             *seen = v[0] == 0 && v[1] == 0 && v[2] == 0 ? "zeros" : "garbage";
             return ok;
         }, "zeros"},
        {"bytes", 6, [](CStream* s, std::string* seen) {
             char v[6] = {7, 7, 7, 7, 7, 7};
             const bool ok = s->ReadBytes(v, 6);
             *seen = std::string(v, 6) == std::string(6, '\0') ? "zeros" : "garbage";
             return ok;
         }, "zeros"},
        {"fixed string", 6, [](CStream* s, std::string* seen) {
             // All 8 bytes of the buffer come back zeroed, not only the 6 of the field, so the old
             // text and its terminator are gone too.
             char v[8] = "seven";
             const bool ok = s->ReadFixedString(v, sizeof v, 6);
             *seen = std::string(v, 8) == std::string(8, '\0') ? "zeros" : "garbage";
             return ok;
         }, "zeros"},
    };
    vasktest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // One byte fewer than the field, all 'x', so any zeros found afterwards were written by
        // the failed read, not copied from the source.
        std::string bytes(c.bytes - 1, 'x');
        std::string seen;
        CStream_Static memory(STREAM_READ, bytes.data(), static_cast<u32>(bytes.size()));
        ASSERT_EQ(memory.Open(), ERR_OK);
        EXPECT_FALSE(c.read(&memory, &seen));
        EXPECT_EQ(seen, c.expected) << "memory stream";

        // The same file name is rewritten in each case; the file stream of the previous case was
        // destroyed at the end of its iteration.
        const auto path = dir.Write("cut.bin", bytes);
        // CStream_File takes a UTF-16 path, hence the conversion from the UTF-8 path text.
        CStream_File file(STREAM_READ, FromUtf8(path.string()).c_str());
        ASSERT_EQ(file.Open(), ERR_OK);
        EXPECT_FALSE(c.read(&file, &seen));
        EXPECT_EQ(seen, c.expected) << "file stream";
    }
}

TEST(StreamFields, FixedStrings) {
    struct Case {
        const char* label;
        std::string field;
        u32 capacity;
        bool ok;
        const char* text;
    };
    // Every field is 6 bytes on the stream, and capacity is the size of the caller's buffer. Six
    // text bytes with no zero need a capacity of 7, so capacity 6 fails and leaves an empty
    // string. Capacity 1 is enough for an empty field.
    const Case cases[] = {
        {"text and padding", std::string("abc\0\0\0", 6), 8, true, "abc"},
        {"text filling the field", "abcdef", 8, true, "abcdef"},
        {"bytes after the terminator are padding", std::string("ab\0xyz", 6), 8, true, "ab"},
        {"text exactly the capacity without its 0", "abcdef", 6, false, ""},
        {"empty", std::string(6, '\0'), 1, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string bytes = c.field;
        CStream_Static s(STREAM_READ, bytes.data(), static_cast<u32>(bytes.size()));
        ASSERT_EQ(s.Open(), ERR_OK);
        // Filled with 'z' so that a result left without its terminator would show in the
        // comparison.
        std::vector<char> out(c.capacity, 'z');
        EXPECT_EQ(s.ReadFixedString(out.data(), c.capacity, 6), c.ok);
        EXPECT_STREQ(out.data(), c.text);
    }
    // Text exactly as long as the field is written without a terminator; one byte more is refused.
    EXPECT_EQ(Written([](CStream* s) { return s->WriteFixedString("abcdef", 6); }), "abcdef");
    EXPECT_EQ(Written([](CStream* s) { return s->WriteFixedString("abcdefg", 6); }), "<failed>");
}

TEST(StreamFields, ArraysRoundTripPastOneChunk) {
    std::vector<u32> words(700);
    std::vector<f32> floats(700);
    std::vector<u16> halves(1300);
    for (u32 i = 0; i < 700; ++i) {
        // i * 0x01010101 repeats the low byte of i in all four bytes, so word 5 is the bytes 5, 5,
        // 5, 5 at offset 20, which the check below looks for.
        words[i] = i * 0x01010101u;
        floats[i] = static_cast<f32>(i) / 3.0f;
    }
    // i * 51 passes 65535 from i = 1286 and wraps: i = 1299 gives 66249, stored as 713. The writer
    // and the reader see the same wrapped values.
    for (u32 i = 0; i < 1300; ++i) halves[i] = static_cast<u16>(i * 51);
    std::string bytes = Written([&](CStream* s) {
        return s->WriteU32s(words.data(), 700) && s->WriteF32s(floats.data(), 700) && s->WriteU16s(halves.data(), 1300);
    });
    // 700 words and 700 floats of 4 bytes each, then 1300 halves of 2 bytes.
    ASSERT_EQ(bytes.size(), 700u * 8 + 1300u * 2);
    EXPECT_EQ(bytes.substr(4 * 5, 4), Bytes({5, 5, 5, 5}));
    CStream_Static s(STREAM_READ, bytes.data(), static_cast<u32>(bytes.size()));
    ASSERT_EQ(s.Open(), ERR_OK);
    std::vector<u32> w(700);
    std::vector<f32> f(700);
    std::vector<u16> h(1300);
    ASSERT_TRUE(s.ReadU32s(w.data(), 700) && s.ReadF32s(f.data(), 700) && s.ReadU16s(h.data(), 1300));
    EXPECT_EQ(w, words);
    EXPECT_EQ(f, floats);
    EXPECT_EQ(h, halves);
}

TEST(StreamFields, WritesReportAStreamThatTakesLess) {
    char buffer[5] = {};
    // Five bytes: the first u32 takes four, and every later multi-byte field needs more than the
    // one byte left.
    CStream_Static full(STREAM_WRITE, buffer, sizeof buffer);
    ASSERT_EQ(full.Open(), ERR_OK);
    EXPECT_TRUE(full.WriteU32(1));
    EXPECT_FALSE(full.WriteU16(2));
    EXPECT_FALSE(full.WriteF32(3));
    const u32 words[2] = {1, 2};
    EXPECT_FALSE(full.WriteU32s(words, 2));
    // The field takes four bytes even though the text is two.
    EXPECT_FALSE(full.WriteFixedString("ab", 4));

    vasktest::TempDir dir;
    // A file opened for reading only refuses the write and reports it as false.
    CStream_File readOnly(STREAM_READ, FromUtf8(dir.Write("r.bin", "abcd").string()).c_str());
    ASSERT_EQ(readOnly.Open(), ERR_OK);
    EXPECT_FALSE(readOnly.WriteU32(1));
}

}  // namespace
