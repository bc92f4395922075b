// Action lists in their stream form: a count byte, then entries of 1, 2 or
// 4 bytes, little-endian.
#include <gtest/gtest.h>

#include <string>

#include "FormatBytes.h"
#include "KestruneFormats/ActionListStream.h"
#include "StreamBytes.h"

using namespace formatbytes;

namespace {

// Returns the written bytes, or "<failed>" when the write fails.
std::string Written(u32 entrySize, const std::vector<u32>& entries) {
    return vasktest::StreamBytes([&](CStream* s) { return !Failed(WriteActionList(s, entrySize, entries)); });
}

TEST(ActionListStream, EachEntrySizeRoundTrips) {
    const struct {
        const char* label;
        u32 entrySize;
        std::vector<u32> entries;
        std::string bytes;
    } cases[] = {
        {"empty list", 2, {}, U8(0)},
        {"empty list of 4-byte entries", 4, {}, U8(0)},
        {"close-up indices", 1, {0, 127}, U8(2) + U8(0) + U8(127)},
        {"object references", 2, {0x8103, 0x0103}, U8(2) + U16(0x8103) + U16(0x0103)},
        {"target key and close-up", 4, {0x00020009}, U8(1) + U32(0x00020009)},
        {"255 entries", 1, std::vector<u32>(255, 5), U8(255) + std::string(255, '\x05')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Written(c.entrySize, c.entries), c.bytes);
        // Starts non-empty so the check shows a successful read replaces old contents.
        std::vector<u32> read = {42};
        // The "tail" bytes after the list make the reader stop at the list's own end.
        ASSERT_EQ(ReadFrom(c.bytes + "tail", [&](CStream* s) { return ReadActionList(s, c.entrySize, &read); }),
                  ERR_OK);
        EXPECT_EQ(read, c.entries);
        // Every cut must fail and also leave the list empty, rather than still holding 42.
        ExpectEveryCutFails(c.bytes, [&](CStream* s) {
            std::vector<u32> entries = {42};
            const Result r = ReadActionList(s, c.entrySize, &entries);
            EXPECT_TRUE(entries.empty());
            return r;
        });
    }
}

TEST(ActionListStream, WrongShapesFail) {
    const struct {
        const char* label;
        u32 entrySize;
        std::vector<u32> entries;
    } cases[] = {
        {"256 entries", 2, std::vector<u32>(256, 1)},
        {"an entry size of 3", 3, {1}},
        {"an entry size of 0", 0, {}},
        {"a close-up index above a byte", 1, {256}},
        {"a reference above 16 bits", 2, {0x10000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Written(c.entrySize, c.entries), "<failed>");
    }
    // The reader refuses entry sizes 0, 3 and 8, even with enough bytes for a 4-byte entry.
    for (u32 entrySize : {0u, 3u, 8u}) {
        SCOPED_TRACE(entrySize);
        std::vector<u32> read;
        EXPECT_EQ(ReadFrom(U8(1) + U32(1) + U32(1), [&](CStream* s) { return ReadActionList(s, entrySize, &read); }),
                  ERR_FAIL);
    }
}

}  // namespace
