// The developer file: stored whole when its version is 2 and all six bytes
// are there, ignored otherwise.
#include <gtest/gtest.h>

#include <string>

#include "KestruneFormats/PrefetchFile.h"
#include "StreamBytes.h"

namespace prefetchfiletest {

// Read wraps the bytes in a read-only static stream over the string's own buffer, so the string is
// taken by value to keep it alive for the whole read. A stream that fails to open is reported, but
// the read still runs on it.
Result Read(std::string bytes, PrefetchFile* out) {
    CStream_Static stream(STREAM_READ, bytes.data(), static_cast<u32>(bytes.size()));
    EXPECT_EQ(stream.Open(), ERR_OK);
    return ReadPrefetch(&stream, out);
}

TEST(PrefetchFile, ReadsTheFlagsAtTheirOffsets) {
    // The cases trace the byte layout: byte 0 is the version, bytes 1 to 3 are the developer, web
    // and prefetch6 flags, and byte 5 is the charset-font flag. In "byte 4 is not used", 0xFF
    // there changes nothing.
    const struct {
        const char* label;
        std::string bytes;
        Result result;
        PrefetchFile expected;
    } cases[] = {
        {"version 2", std::string("\x02\x01\x01\x00\x07\x00", 6), ERR_OK, {1, 1, 0, 0}},
        {"byte 4 is not used", std::string("\x02\x00\x01\x01\xFF\x01", 6), ERR_OK, {0, 1, 1, 1}},
        {"version 3 is ignored", std::string("\x03\x01\x01\x00\x00\x00", 6), ERR_FAIL, {9, 9, 9, 9}},
        {"a short file is ignored", std::string("\x02\x01\x01\x00\x00", 5), ERR_FAIL, {9, 9, 9, 9}},
        {"an empty file", std::string(), ERR_FAIL, {9, 9, 9, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Filling every field with 9, a value no case expects from a good read, shows that a
        // failed read wrote nothing into the part.
        PrefetchFile p{9, 9, 9, 9};
        EXPECT_EQ(Read(c.bytes, &p), c.result);
        EXPECT_EQ(p.m_bDeveloper, c.expected.m_bDeveloper);
        EXPECT_EQ(p.m_bWebEnabled, c.expected.m_bWebEnabled);
        EXPECT_EQ(p.m_bPrefetch6, c.expected.m_bPrefetch6);
        EXPECT_EQ(p.m_bForceCharsetFont, c.expected.m_bForceCharsetFont);
    }
}

TEST(PrefetchFile, RoundTrips) {
    const PrefetchFile written{1, 0, 1, 0};
    // The writer's bytes show the version 2 first, with byte 4 written as zero.
    const std::string bytes = vasktest::StreamBytes([&](CStream* s) { return !Failed(WritePrefetch(s, written)); });
    EXPECT_EQ(bytes, std::string("\x02\x01\x00\x01\x00\x00", 6));
    PrefetchFile read{9, 9, 9, 9};
    ASSERT_EQ(Read(bytes, &read), ERR_OK);
    EXPECT_EQ(read.m_bDeveloper, 1);
    EXPECT_EQ(read.m_bWebEnabled, 0);
    EXPECT_EQ(read.m_bPrefetch6, 1);
    EXPECT_EQ(read.m_bForceCharsetFont, 0);
}

}  // namespace prefetchfiletest
