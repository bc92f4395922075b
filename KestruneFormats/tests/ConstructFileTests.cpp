// The construction file and the tutorial table: field order, the caps
// checked before anything is allocated, and cuts.
#include <gtest/gtest.h>

#include <string>

#include "FormatBytes.h"
#include "KestruneFormats/ConstructFile.h"
#include "KestruneFormats/ScreenTypes.h"
#include "StreamBytes.h"

using namespace formatbytes;

namespace {

// Builds the file in field order: build number, level count, first level, level types, tooltip
// count, tooltip types, two flag bytes, then the bonus and more-games atlas sizes.
std::string ConstructBytes(u32 build, u32 levels, u32 first, const std::string& levelTypes, u32 tooltips,
                           const std::string& tooltipTypes) {
    return U32(build) + U32(levels) + U32(first) + levelTypes + U32(tooltips) + tooltipTypes + U8(1) + U8(0) +
           U32(512) + U32(256) + U32(1024) + U32(128);
}

Result Read(const std::string& bytes, ConstructFile* file) {
    return ReadFrom(bytes, [&](CStream* s) { return ReadConstructFile(s, file); });
}

TEST(ConstructFile, ReadsItsFieldsInOrderAndWritesThemBack) {
    const std::string bytes =
        ConstructBytes(7, 2, 1, U32(SCREEN_TYPE_LEVEL_ZUB) + U32(SCREEN_TYPE_LEVEL_MATCH3), 1,
                       U32(SCREEN_TYPE_TOOLTIP_INVENTORY));
    ConstructFile file;
    ASSERT_EQ(Read(bytes, &file), ERR_OK);
    EXPECT_EQ(file.m_nBuildNumber, 7u);
    EXPECT_EQ(file.m_nFirstLevel, 1u);
    EXPECT_EQ(file.m_aLevelTypes, (std::vector<u32>{SCREEN_TYPE_LEVEL_ZUB, SCREEN_TYPE_LEVEL_MATCH3}));
    EXPECT_EQ(file.m_aTooltipTypes, std::vector<u32>{SCREEN_TYPE_TOOLTIP_INVENTORY});
    EXPECT_EQ(file.m_bFlag1, 1);
    EXPECT_EQ(file.m_bFlag2, 0);
    EXPECT_EQ(file.m_aBonusAtlasSize[0], 512u);
    EXPECT_EQ(file.m_aBonusAtlasSize[1], 256u);
    EXPECT_EQ(file.m_aMoreGamesAtlasSize[0], 1024u);
    EXPECT_EQ(file.m_aMoreGamesAtlasSize[1], 128u);
    // Writing the value read back gives the same bytes.
    EXPECT_EQ(vasktest::StreamBytes([&](CStream* s) { return !Failed(WriteConstructFile(s, file)); }), bytes);
    ExpectEveryCutFails(bytes, [](CStream* s) {
        ConstructFile f;
        return ReadConstructFile(s, &f);
    });
}

TEST(ConstructFile, NoLevelsAndNoCloseUpsIsThirtyFourBytes) {
    const std::string bytes = ConstructBytes(1, 0, 0, "", 0, "");
    // Four u32s for build, counts and first level (16 bytes), two flag bytes and four atlas u32s
    // (16 bytes) give 34.
    ASSERT_EQ(bytes.size(), 34u);
    ConstructFile file;
    ASSERT_EQ(Read(bytes, &file), ERR_OK);
    EXPECT_TRUE(file.m_aLevelTypes.empty());
    EXPECT_TRUE(file.m_aTooltipTypes.empty());
}

TEST(ConstructFile, CountsAboveTheirCapsAndAFirstLevelBeyondTheLevelsFail) {
    // Gives the 129-level cases enough bytes, so only the count cap can make them fail.
    const std::string manyLevels(4 * (CONSTRUCT_MAX_LEVELS + 1), '\x01');
    const struct {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"129 levels", ConstructBytes(1, CONSTRUCT_MAX_LEVELS + 1, 0, manyLevels, 0, "")},
        {"all levels", ConstructBytes(1, 0xFFFFFFFF, 0, "", 0, "")},
        {"129 close-ups", ConstructBytes(1, 0, 0, "", CONSTRUCT_MAX_TOOLTIPS + 1, manyLevels)},
        {"all close-ups", ConstructBytes(1, 0, 0, "", 0x40000000, "")},
        {"first level equal to the count", ConstructBytes(1, 1, 1, U32(SCREEN_TYPE_LEVEL_ZUB), 0, "")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ConstructFile file;
        // A sentinel showing that a failed read leaves the file untouched.
        file.m_nBuildNumber = 99;
        EXPECT_EQ(Read(c.bytes, &file), ERR_FAIL);
        EXPECT_EQ(file.m_nBuildNumber, 99u);
    }
    ConstructFile tooMany;
    tooMany.m_aLevelTypes.assign(CONSTRUCT_MAX_LEVELS + 1, SCREEN_TYPE_LEVEL_ZUB);
    // The writer refuses more level types than the reader would accept.
    EXPECT_EQ(vasktest::StreamBytes([&](CStream* s) { return !Failed(WriteConstructFile(s, tooMany)); }), "<failed>");
}

TEST(TutoTable, FiftyOneStringNumbers) {
    u32 ids[TUTO_TABLE_COUNT];
    for (u32 i = 0; i < TUTO_TABLE_COUNT; ++i) ids[i] = 1000 + i;
    const std::string bytes = vasktest::StreamBytes([&](CStream* s) { return !Failed(WriteTutoTable(s, ids)); });
    // The table is bare u32 values with no count in front of them.
    ASSERT_EQ(bytes.size(), 4u * TUTO_TABLE_COUNT);
    // The value at offset 200 is 1050, which puts the last entry, index 50, at the end of the
    // table.
    EXPECT_EQ(bytes.substr(4 * 50), U32(1050));
    u32 read[TUTO_TABLE_COUNT] = {};
    ASSERT_EQ(ReadFrom(bytes, [&](CStream* s) { return ReadTutoTable(s, read); }), ERR_OK);
    EXPECT_TRUE(std::equal(read, read + TUTO_TABLE_COUNT, ids));
    ExpectEveryCutFails(bytes, [&](CStream* s) {
        u32 kept[TUTO_TABLE_COUNT] = {};
        // A sentinel showing that a cut read leaves the output array unchanged.
        kept[0] = 5;
        const Result r = ReadTutoTable(s, kept);
        EXPECT_EQ(kept[0], 5u);
        return r;
    });
}

}  // namespace
