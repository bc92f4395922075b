// The screen part of the release files and the screens' profile blocks: a
// hand-written part reads to its fields and writes back to the same bytes;
// counts, background sizes and order values out of range fail, and so does
// every cut.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "FormatBytes.h"
#include "KestruneFormats/ScreenRelease.h"
#include "StreamBytes.h"

using namespace formatbytes;

namespace {

// ObjectFields mirrors one object record field by field. It has no fade, because the record does
// not carry one.
struct ObjectFields {
    u8 header;
    u32 kind, flags, key;
    f32 position[3], reference[3];
    u8 occluder;
    f32 hint;
    u16 linked;
    f32 parallaxX, parallaxY;
    u8 occluder2, kept, mask;
    f32 rect[4];
};

const ObjectFields kObject0 = {0xA0, 4, 0x03, 9, {10.0f, 20.0f, 0.5f}, {11.0f, 21.0f, 0.0f}, 1, 1.5f, 2, 0.25f,
                               -0.5f, 0, 0x5A, 3, {-8.0f, -16.0f, 8.0f, 0.0f}};
const ObjectFields kObject1 = {0x00, 1, 0x41, 0x12345678, {-1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}, 0, 0.0f, 0,
                               1.0f, 1.0f, 1, 0, 0, {0.0f, 0.0f, 64.0f, 32.0f}};

// One 71-byte record in file order: kind, flags, then the item key.
std::string ObjectBytes(const ObjectFields& o) {
    // The sizes add up as 13 bytes of header, kind, flags and key, 24 bytes of position and
    // reference, 15 bytes from the occluder to parallax Y, 3 single bytes and a 16-byte rectangle.
    std::string b = U8(o.header) + U32(o.kind) + U32(o.flags) + U32(o.key);
    for (f32 v : o.position) b += F32(v);
    for (f32 v : o.reference) b += F32(v);
    b += U8(o.occluder) + F32(o.hint) + U16(o.linked) + F32(o.parallaxX) + F32(o.parallaxY);
    b += U8(o.occluder2) + U8(o.kept) + U8(o.mask);
    for (f32 v : o.rect) b += F32(v);
    return b;
}

// The header is 1 + 4 + 4 + 4 + 4 = 17 bytes, and the record count comes before the object count.
std::string HeaderBytes(u8 visible, f32 width, f32 height, u32 records, u32 objects) {
    return U8(visible) + F32(width) + F32(height) + U32(records) + U32(objects);
}

// Two objects and two records: record 0 without a table (presence 0), record
// 1 with object 0's entry empty (state 1, count 0) and object 1's holding
// two values; then the order table 1, 0.
std::string GoldenPart() {
    std::string b = HeaderBytes(0, 2048.0f, 768.0f, 2, 2);
    b += ObjectBytes(kObject0) + ObjectBytes(kObject1);
    b += U32(0);
    b += U32(1);
    // Each entry is a u8 state and a u16 count, followed by that many u32 values. A table holds
    // one entry per object, in object order.
    b += U8(1) + U16(0);
    b += U8(0) + U16(2) + U32(7) + U32(0x01020304);
    // The order table holds one u16 per object and has no count of its own; the object count in
    // the header sets its length.
    b += U16(1) + U16(0);
    return b;
}

void ExpectObject(const ScreenLayeredObject& o, const ObjectFields& f) {
    EXPECT_EQ(o.m_nHeader, f.header);
    EXPECT_EQ(o.m_nKind, f.kind);
    EXPECT_EQ(o.m_nFlags, f.flags);
    EXPECT_EQ(o.m_nItemKey, f.key);
    // The fade comes out as 0 because the release record holds no fade; fades come only from the
    // screen state.
    EXPECT_EQ(o.m_fFade, 0.0f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(o.m_vPosition[i], f.position[i]);
        EXPECT_EQ(o.m_vReference[i], f.reference[i]);
    }
    EXPECT_EQ(o.m_nOccluder, f.occluder);
    EXPECT_EQ(o.m_fHintSize, f.hint);
    EXPECT_EQ(o.m_nLinkedTooltip, f.linked);
    EXPECT_EQ(o.m_fParallaxX, f.parallaxX);
    EXPECT_EQ(o.m_fParallaxY, f.parallaxY);
    EXPECT_EQ(o.m_nOccluder2, f.occluder2);
    EXPECT_EQ(o.m_nKept, f.kept);
    EXPECT_EQ(o.m_nMaskIndex, f.mask);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(o.m_aRect[i], f.rect[i]);
}

Result ReadPart(const std::string& bytes, bool recordTables, ScreenPart* part) {
    return ReadFrom(bytes, [&](CStream* s) { return ReadScreenPart(s, recordTables, part); });
}

TEST(ScreenRelease, GoldenPartReadsToItsFieldsAndWritesBackTheSameBytes) {
    const std::string golden = GoldenPart();
    // The size works out as 17 header bytes, 142 bytes for two objects, two 4-byte presences, the
    // 3-byte empty entry, the 11-byte entry with two values and the 4-byte order table, 185 bytes
    // in all.
    ASSERT_EQ(golden.size(), 17u + 2 * SCREEN_OBJECT_RECORD_SIZE + 4 + 4 + 3 + 3 + 8 + 4);
    ScreenPart part;
    ASSERT_EQ(ReadPart(golden, true, &part), ERR_OK);

    EXPECT_EQ(part.m_header.m_bVisible, 0);
    EXPECT_EQ(part.m_header.m_fBackgroundWidth, 2048.0f);
    EXPECT_EQ(part.m_header.m_fBackgroundHeight, 768.0f);
    EXPECT_EQ(part.m_header.m_nRecordCount, 2u);
    ASSERT_EQ(part.m_aObjects.size(), 2u);
    ExpectObject(part.m_aObjects[0], kObject0);
    ExpectObject(part.m_aObjects[1], kObject1);

    ASSERT_EQ(part.m_aRecordTables.size(), 2u);
    // A record whose presence is 0 reads as a null table, which keeps the indices of
    // m_aRecordTables aligned with the records.
    EXPECT_EQ(part.m_aRecordTables[0], nullptr);
    ASSERT_NE(part.m_aRecordTables[1], nullptr);
    const ScreenEntryTable& table = *part.m_aRecordTables[1];
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].m_nState, 1);
    EXPECT_TRUE(table[0].m_aList.empty());
    EXPECT_EQ(table[1].m_nState, 0);
    EXPECT_EQ(table[1].m_aList, (std::vector<u32>{7, 0x01020304}));
    EXPECT_EQ(part.m_aOrder, (std::vector<u16>{1, 0}));

    EXPECT_EQ(vasktest::StreamBytes([&](CStream* s) { return !Failed(WriteScreenPart(s, part, true)); }), golden);
}

TEST(ScreenRelease, WithoutRecordTablesNothingIsReadForTheRecords) {
    // a menu scene's part: R is read but goes straight to the order table
    const std::string bytes = HeaderBytes(1, 1024.0f, 768.0f, 3, 1) + ObjectBytes(kObject0) + U16(0);
    ScreenPart part;
    // The trailing "tail" shows the reader stops at the end of the part and does not need the
    // stream to end there. The write-back below produces the bytes without it.
    ASSERT_EQ(ReadPart(bytes + "tail", false, &part), ERR_OK);
    EXPECT_TRUE(part.m_aRecordTables.empty());
    EXPECT_EQ(part.m_aOrder, std::vector<u16>{0});
    EXPECT_EQ(vasktest::StreamBytes([&](CStream* s) { return !Failed(WriteScreenPart(s, part, false)); }), bytes);

    // R = 0 with tables: the same, and the stream stops right after the part
    const std::string noRecords = HeaderBytes(1, 1024.0f, 768.0f, 0, 1) + ObjectBytes(kObject1) + U16(0);
    u32 position = 0;
    ASSERT_EQ(ReadFrom(noRecords + "tail",
                       [&](CStream* s) {
                           const Result r = ReadScreenPart(s, true, &part);
                           position = s->Tell();
                           return r;
                       }),
              ERR_OK);
    // Tell must be 17 + 71 + 2 = 90. With a record count of 0, no presence words are read even
    // though tables are asked for.
    EXPECT_EQ(position, noRecords.size());
    EXPECT_TRUE(part.m_aRecordTables.empty());
}

TEST(ScreenRelease, AnEmptyScreenIsSeventeenBytes) {
    // With no objects, there are no object records, no presence words and no order table, only the
    // header.
    const std::string bytes = HeaderBytes(1, 1024.0f, 768.0f, 0, 0);
    ScreenPart part;
    ASSERT_EQ(ReadPart(bytes, true, &part), ERR_OK);
    EXPECT_TRUE(part.m_aObjects.empty());
    EXPECT_TRUE(part.m_aOrder.empty());
}

TEST(ScreenRelease, OutOfRangeValuesFail) {
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const f32 inf = std::numeric_limits<f32>::infinity();
    const std::string objects = ObjectBytes(kObject0) + ObjectBytes(kObject1);
    // The body fits the header that each case alters: two objects, two absent record tables and
    // the order table 1, 0. Each case changes one thing from a valid part.
    const std::string body = objects + U32(0) + U32(0) + U16(1) + U16(0);
    const struct {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"records above the cap", HeaderBytes(1, 1024.0f, 768.0f, SCREEN_MAX_RECORDS + 1, 2) + body},
        {"objects above the cap", HeaderBytes(1, 1024.0f, 768.0f, 2, SCREEN_MAX_OBJECTS + 1) + body},
        {"all objects", HeaderBytes(1, 1024.0f, 768.0f, 0, 0xFFFFFFFF) + body},
        {"width 0", HeaderBytes(1, 0.0f, 768.0f, 2, 2) + body},
        {"negative height", HeaderBytes(1, 1024.0f, -768.0f, 2, 2) + body},
        {"width not a number", HeaderBytes(1, nan, 768.0f, 2, 2) + body},
        {"infinite height", HeaderBytes(1, 1024.0f, inf, 2, 2) + body},
        {"order value equal to the object count", HeaderBytes(1, 1024.0f, 768.0f, 2, 2) + objects + U32(0) + U32(0) +
                                                      U16(2) + U16(0)},
        {"order value 0xFFFF", HeaderBytes(1, 1024.0f, 768.0f, 0, 2) + objects + U16(0) + U16(0xFFFF)},
        {"objects the file does not hold", HeaderBytes(1, 1024.0f, 768.0f, 0, SCREEN_MAX_OBJECTS)},
        {"entry tables the file does not hold",
         HeaderBytes(1, 1024.0f, 768.0f, SCREEN_MAX_RECORDS, 2) + objects + U32(1) + U32(1)},
        {"an entry list the file does not hold",
         HeaderBytes(1, 1024.0f, 768.0f, 1, 2) + objects + U32(1) + U8(0) + U16(0xFFFF) + U32(1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScreenPart part;
        EXPECT_EQ(ReadPart(c.bytes, true, &part), ERR_FAIL);
    }
}

TEST(ScreenRelease, EveryCutFails) {
    ExpectEveryCutFails(GoldenPart(), [](CStream* s) {
        ScreenPart part;
        return ReadScreenPart(s, true, &part);
    });
}

// Every case damages a fresh copy of the golden part, so one damage cannot mask another. The bytes
// are "<failed>" whenever the writer reports failure.
TEST(ScreenRelease, WriterRefusesPartsItsReaderWouldMisread) {
    ScreenPart part;
    ASSERT_EQ(ReadPart(GoldenPart(), true, &part), ERR_OK);
    const struct {
        const char* label;
        void (*damage)(ScreenPart*);
    } cases[] = {
        {"object count beside the objects", [](ScreenPart* p) { p->m_header.m_nObjectCount = 3; }},
        {"order table shorter", [](ScreenPart* p) { p->m_aOrder.pop_back(); }},
        {"record count beside the tables", [](ScreenPart* p) { p->m_header.m_nRecordCount = 1; }},
        {"entry table of another size", [](ScreenPart* p) { p->m_aRecordTables[1]->pop_back(); }},
        {"an entry list longer than a u16 count",
         [](ScreenPart* p) { (*p->m_aRecordTables[1])[0].m_aList.assign(0x10000, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScreenPart damaged;
        ASSERT_EQ(ReadPart(GoldenPart(), true, &damaged), ERR_OK);
        c.damage(&damaged);
        EXPECT_EQ(vasktest::StreamBytes([&](CStream* s) { return !Failed(WriteScreenPart(s, damaged, true)); }),
                  "<failed>");
    }
}

TEST(ScreenState, RoundTripsFlagsAndFades) {
    ScreenLayeredObject objects[2];
    objects[0].m_nFlags = OBJECT_VISIBLE | OBJECT_FADING_IN;
    objects[0].m_fFade = 0.25f;
    objects[1].m_nFlags = OBJECT_INTERFACE;
    objects[1].m_fFade = 1.0f;
    const std::string bytes =
        vasktest::StreamBytes([&](CStream* s) { return !Failed(WriteScreenState(s, objects, 2)); });
    // The layout is a u32 count, then a u32 of flags and an f32 fade for each object.
    // OBJECT_VISIBLE with OBJECT_FADING_IN comes out as 0x09, and OBJECT_INTERFACE as 0x40.
    EXPECT_EQ(bytes, U32(2) + U32(0x09) + F32(0.25f) + U32(0x40) + F32(1.0f));

    ScreenLayeredObject read[2];
    ASSERT_EQ(ReadFrom(bytes, [&](CStream* s) { return ReadScreenState(s, read, 2); }), ERR_OK);
    EXPECT_EQ(read[0].m_nFlags, 0x09u);
    EXPECT_EQ(read[0].m_fFade, 0.25f);
    EXPECT_EQ(read[1].m_nFlags, 0x40u);
    EXPECT_EQ(read[1].m_fFade, 1.0f);

    ExpectEveryCutFails(bytes, [](CStream* s) {
        ScreenLayeredObject objects[2];
        return ReadScreenState(s, objects, 2);
    });
}

// The stored count must equal the number of objects given. On any failure, including a cut in the
// second object, the first object's marked flags and default fade stay as they were.
TEST(ScreenState, ACountOtherThanTheObjectsFailsAndLeavesThemAlone) {
    const struct {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"one object fewer", U32(1) + U32(0x01) + F32(0.5f)},
        {"one object more", U32(3) + U32(0x01) + F32(0.5f) + U32(0x01) + F32(0.5f) + U32(0x01) + F32(0.5f)},
        {"cut in the second object", U32(2) + U32(0x01) + F32(0.5f) + U32(0x01)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScreenLayeredObject objects[2];
        objects[0].m_nFlags = 0x77;
        ASSERT_EQ(ReadFrom(c.bytes, [&](CStream* s) { return ReadScreenState(s, objects, 2); }), ERR_FAIL);
        EXPECT_EQ(objects[0].m_nFlags, 0x77u);
        EXPECT_EQ(objects[0].m_fFade, 0.0f);
    }
}

TEST(ScreenProgress, SnapshotIsEmptyOrOneValuePerSubset) {
    // An empty snapshot is written as a count of 0 with no values.
    EXPECT_EQ(vasktest::StreamBytes([](CStream* s) { return !Failed(WriteScreenProgress(s, {})); }), U32(0));
    const std::vector<u32> snapshot = {0x03, 0x00, 0x41};
    const std::string bytes =
        vasktest::StreamBytes([&](CStream* s) { return !Failed(WriteScreenProgress(s, snapshot)); });
    EXPECT_EQ(bytes, U32(3) + U32(0x03) + U32(0) + U32(0x41));

    const struct {
        const char* label;
        std::string bytes;
        u32 subsets;
        Result result;
        std::vector<u32> expected;
    } cases[] = {
        {"no snapshot", U32(0), 3, ERR_OK, {}},
        {"one value per subset", bytes, 3, ERR_OK, snapshot},
        {"fewer values than subsets", bytes, 4, ERR_FAIL, {}},
        {"more values than subsets", bytes, 2, ERR_FAIL, {}},
        {"a count the file does not hold", U32(0xFFFFFFFF), 0xFFFFFFFF, ERR_FAIL, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The vector starts as {9, 9}. Every case expects it either filled or empty, so a failed
        // read leaves it cleared and not partly filled.
        std::vector<u32> read = {9, 9};
        EXPECT_EQ(ReadFrom(c.bytes, [&](CStream* s) { return ReadScreenProgress(s, c.subsets, &read); }), c.result);
        EXPECT_EQ(read, c.expected);
    }
    ExpectEveryCutFails(bytes, [](CStream* s) {
        std::vector<u32> read;
        return ReadScreenProgress(s, 3, &read);
    });
}

}  // namespace
