/*
 * Tests the 64-bit position helpers FileSeek, FileTell and FileSize on temporary files. One test
 * writes a byte far past 4 GiB and checks that positions and the size come back whole. It also
 * checks that FileSize leaves the position where it was. The other test checks that a negative
 * absolute seek and a null file are refused, with -1 as the error value.
 */
#include "platform/File.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

namespace {

// 5·2^30 + 3 = 5368709123 is above 2^32 = 4294967296. A position cut to 32 bits would read
// 1073741827 instead.
constexpr std::int64_t kBeyond4GiB = (std::int64_t(5) << 30) + 3;

TEST(File, PositionsBeyondFourGibibytes) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // a sparse file: one byte far past 2^32
    ASSERT_TRUE(FileSeek(file, kBeyond4GiB, SEEK_SET));
    ASSERT_EQ(std::fputc('x', file), 'x');
    EXPECT_EQ(FileTell(file), kBeyond4GiB + 1);
    ASSERT_TRUE(FileSeek(file, 7, SEEK_SET));
    EXPECT_EQ(FileSize(file), kBeyond4GiB + 1);
    EXPECT_EQ(FileTell(file), 7) << "FileSize keeps the position";
    ASSERT_TRUE(FileSeek(file, -1, SEEK_END));
    EXPECT_EQ(FileTell(file), kBeyond4GiB);
    EXPECT_EQ(std::fgetc(file), 'x');
    std::fclose(file);
}

TEST(File, RefusesWhatCannotBe) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(FileSeek(file, -1, SEEK_SET));
    EXPECT_EQ(FileTell(file), 0);
    EXPECT_EQ(FileSize(file), 0);
    std::fclose(file);
    EXPECT_FALSE(FileSeek(nullptr, 0, SEEK_SET));
    EXPECT_EQ(FileTell(nullptr), -1);
    EXPECT_EQ(FileSize(nullptr), -1);
}

}  // namespace
