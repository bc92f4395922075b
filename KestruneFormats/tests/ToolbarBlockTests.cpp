// The toolbar's profile block: hand-written bytes read to their fields and
// write back to the same bytes; a bad mode or state, a count above the cap or
// beyond the bytes left, and every cut fail and leave the block alone.
#include <gtest/gtest.h>

#include <string>

#include "FormatBytes.h"
#include "KestruneFormats/ToolbarBlock.h"
#include "LimitedStream.h"
#include "StreamBytes.h"

using namespace formatbytes;

namespace {

// Builds one 44-byte record. Id, screen, subset, count and state are parameters. The text size
// (40.5 by 12), the picture size (64 by 48), and the animation, offset and slide values are fixed,
// because no case varies them.
std::string Record(u32 id, u16 screen, u16 subset, u32 count, u32 state) {
    return U32(id) + U16(screen) + U16(subset) + U32(count) + F32(40.5f) + F32(12.0f) + F32(64.0f) + F32(48.0f) +
           U32(state) + F32(0.25f) + F32(-3.5f) + F32(8.0f);
}

// Builds the 18-byte header: the record count first, then animate flag 1, at most 5 shown, not
// centred, speed factor 1.5, and the mode the reader checks.
std::string Header(u32 count, u32 mode) {
    return U32(count) + U8(1) + U32(5) + U8(0) + F32(1.5f) + U32(mode);
}

// Two entries in the images mode: a pair of id 0x0102 and a single wobbling id 7.
std::string GoldenBlock() { return Header(2, 1) + Record(0x0102, 3, 0x0405, 2, 1) + Record(7, 0, 1, 1, 4); }

// Runs the block reader over a stream holding `bytes` and hands back its Result unchanged.
Result Read(const std::string& bytes, ToolbarProfileBlock* block) {
    return ReadFrom(bytes, [&](CStream* s) { return ReadToolbarProfileBlock(s, block); });
}

// A refused or short write comes back as the text "<failed>" instead of bytes, which is what the
// writer cases compare against.
std::string Written(const ToolbarProfileBlock& block) {
    return vasktest::StreamBytes([&](CStream* s) { return !Failed(WriteToolbarProfileBlock(s, block)); });
}

TEST(ToolbarProfileBlock, GoldenBlockReadsToItsFieldsAndWritesBackTheSameBytes) {
    // Ties the size constants to the hand sums: 18 + 2 × 44 = 106 bytes.
    ASSERT_EQ(GoldenBlock().size(), TOOLBAR_BLOCK_HEADER_SIZE + 2 * TOOLBAR_RECORD_SIZE);
    ToolbarProfileBlock block;
    // Four trailing bytes after the block must not make the read fail.
    ASSERT_EQ(Read(GoldenBlock() + "next", &block), ERR_OK);
    EXPECT_EQ(block.m_bAnimateLastRemoval, 1);
    EXPECT_EQ(block.m_nMaxShown, 5u);
    EXPECT_EQ(block.m_bCentred, 0);
    EXPECT_EQ(block.m_fEntrySpeedFactor, 1.5f);
    EXPECT_EQ(block.m_nMode, 1u);
    ASSERT_EQ(block.m_aRecords.size(), 2u);
    const ToolbarRecord& r = block.m_aRecords[0];
    EXPECT_EQ(r.m_nItemId, 0x0102u);
    EXPECT_EQ(r.m_nScreen, 3);
    EXPECT_EQ(r.m_nSubset, 0x0405);
    EXPECT_EQ(r.m_nCount, 2u);
    EXPECT_EQ(r.m_fTextWidth, 40.5f);
    EXPECT_EQ(r.m_fTextHeight, 12.0f);
    EXPECT_EQ(r.m_fPictureWidth, 64.0f);
    EXPECT_EQ(r.m_fPictureHeight, 48.0f);
    EXPECT_EQ(r.m_nState, 1u);
    EXPECT_EQ(r.m_fAnimation, 0.25f);
    EXPECT_EQ(r.m_fOffset, -3.5f);
    EXPECT_EQ(r.m_fSlide, 8.0f);
    EXPECT_EQ(block.m_aRecords[1].m_nItemId, 7u);
    EXPECT_EQ(block.m_aRecords[1].m_nState, 4u);
    // Writing the block just read must give back exactly the block's bytes, without the trailing
    // text.
    EXPECT_EQ(Written(block), GoldenBlock());
}

TEST(ToolbarProfileBlock, AnEmptyListIsTheEighteenByteHeaderAlone) {
    ToolbarProfileBlock block;
    // Three stale records before the read show that reading replaces the list rather than
    // appending to it.
    block.m_aRecords.resize(3);
    ASSERT_EQ(Read(Header(0, 0), &block), ERR_OK);
    EXPECT_TRUE(block.m_aRecords.empty());
    EXPECT_EQ(Written(block), Header(0, 0));
}

TEST(ToolbarProfileBlock, CorruptBlocksFailAndLeaveTheBlockAlone) {
    std::string capped;
    // Builds cap + 1 records with ids 0 up to the cap, all in range, so the count is the only
    // thing wrong with `capped`.
    for (u32 i = 0; i < TOOLBAR_MAX_RECORDS + 1; ++i) capped += Record(i, 0, 0, 1, 1);
    // Dropping the first 44 bytes leaves exactly the cap's worth of records.
    const std::string atCap = capped.substr(TOOLBAR_RECORD_SIZE);
    struct Case {
        const char* label;
        std::string bytes;
        Result result;
        std::size_t records;
    };
    // A count of all ones fails even though a valid record follows it, and a count of three over
    // only two records fails at the end of the bytes.
    const Case cases[] = {
        {"text mode", Header(1, 0) + Record(1, 0, 0, 1, 0), ERR_OK, 1},
        {"mode 2", Header(1, 2) + Record(1, 0, 0, 1, 0), ERR_FAIL, 0},
        {"mode all ones", Header(0, 0xFFFFFFFF), ERR_FAIL, 0},
        {"state 4, the highest", Header(1, 1) + Record(1, 0, 0, 1, 4), ERR_OK, 1},
        {"state 5", Header(1, 1) + Record(1, 0, 0, 1, 5), ERR_FAIL, 0},
        {"second record's state out of range", Header(2, 1) + Record(1, 0, 0, 1, 1) + Record(2, 0, 0, 1, 99), ERR_FAIL,
         0},
        {"records at the cap", Header(TOOLBAR_MAX_RECORDS, 0) + atCap, ERR_OK, TOOLBAR_MAX_RECORDS},
        {"records above the cap", Header(TOOLBAR_MAX_RECORDS + 1, 0) + capped, ERR_FAIL, 0},
        {"a huge count", Header(0xFFFFFFFF, 0) + Record(1, 0, 0, 1, 1), ERR_FAIL, 0},
        {"more records than the bytes left", Header(3, 0) + Record(1, 0, 0, 1, 1) + Record(2, 0, 0, 1, 1), ERR_FAIL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ToolbarProfileBlock block;
        // These sentinels let the checks below see whether a refused read touched the block. On
        // success only the record count is compared.
        block.m_nMaxShown = 77;
        block.m_aRecords.resize(9);
        EXPECT_EQ(Read(c.bytes, &block), c.result);
        EXPECT_EQ(block.m_aRecords.size(), c.result == ERR_OK ? c.records : 9u);
        if (c.result != ERR_OK) {
            EXPECT_EQ(block.m_nMaxShown, 77u);
        }
    }
    // Each cut of the golden bytes must make the read fail.
    ExpectEveryCutFails(GoldenBlock(), [](CStream* s) {
        ToolbarProfileBlock block;
        return ReadToolbarProfileBlock(s, &block);
    });
}

TEST(ToolbarProfileBlock, WriterRefusesMoreRecordsThanTheCapAndFailsOnAFullDisk) {
    ToolbarProfileBlock tooMany;
    tooMany.m_aRecords.resize(TOOLBAR_MAX_RECORDS + 1);
    // One record above the cap is refused on writing, not written out.
    EXPECT_EQ(Written(tooMany), "<failed>");
    ToolbarProfileBlock block;
    ASSERT_EQ(Read(GoldenBlock(), &block), ERR_OK);
    // Each output that takes fewer than the 106 bytes must make the writer fail.
    ExpectEveryShortWriteFails(GoldenBlock().size(), [&](CStream* s) { return WriteToolbarProfileBlock(s, block); });
}

}  // namespace
