// The parts after the screen part of the menu-scene, labels and timer
// release files, and the timer's profile block with its clamps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "FormatBytes.h"
#include "KestruneFormats/OverlayParts.h"
#include "StreamBytes.h"

using namespace formatbytes;

namespace {

std::string LayerBytes(u32 object, u8 a, u8 b, f32 zoom, f32 px, f32 py) {
    // The two bytes after the group flags are 0xEE and 0xDD. The round trip expects them back
    // unchanged.
    return U32(object) + U8(a) + U8(b) + U8(0xEE) + U8(0xDD) + F32(zoom) + F32(px) + F32(py);
}

std::string FixedBytes(u32 object) {
    std::string b = U32(object);
    // Data bytes 0..51 follow the object, so m_aData[51] == 51 shows that the last byte landed in
    // place.
    for (u8 i = 0; i < 52; ++i) b += U8(i);
    return b;
}

std::string LabelBytes(u32 object, u8 band, u16 margin, f32 x, f32 y, f32 z, u32 kind) {
    // The layout is object (4), band (1), a u16 margin, x, y and z, then the u32 kind. The test
    // below asserts that this is LABEL_RECORD_SIZE.
    return U32(object) + U8(band) + U16(margin) + F32(x) + F32(y) + F32(z) + U32(kind);
}

TEST(MenuScenePart, LayersAndFixedRecordsRoundTrip) {
    // There is a layer count of 2, the two layers, a fixed count of 1 and the one fixed record.
    // With 3 objects, objects 0, 2 and 1 are all in range.
    const std::string bytes = U32(2) + LayerBytes(0, 1, 0, 0.5f, 0.0f, 0.25f) + LayerBytes(2, 0, 1, 0.0f, 1.0f, 0.0f) +
                              U32(1) + FixedBytes(1);
    ASSERT_EQ(bytes.size(), 4 + 2 * MENU_LAYER_RECORD_SIZE + 4 + MENU_FIXED_RECORD_SIZE);
    MenuScenePart part;
    ASSERT_EQ(ReadFrom(bytes, [&](CStream* s) { return ReadMenuScenePart(s, 3, &part); }), ERR_OK);
    ASSERT_EQ(part.m_aLayers.size(), 2u);
    EXPECT_EQ(part.m_aLayers[0].m_nObject, 0u);
    EXPECT_EQ(part.m_aLayers[0].m_bGroupA, 1);
    EXPECT_EQ(part.m_aLayers[0].m_bGroupB, 0);
    EXPECT_EQ(part.m_aLayers[0].m_fZoomFactor, 0.5f);
    EXPECT_EQ(part.m_aLayers[0].m_fParallaxY, 0.25f);
    EXPECT_EQ(part.m_aLayers[1].m_nObject, 2u);
    EXPECT_EQ(part.m_aLayers[1].m_bGroupB, 1);
    EXPECT_EQ(part.m_aLayers[1].m_fParallaxX, 1.0f);
    ASSERT_EQ(part.m_aFixed.size(), 1u);
    EXPECT_EQ(part.m_aFixed[0].m_nObject, 1u);
    EXPECT_EQ(part.m_aFixed[0].m_aData[51], 51);
    EXPECT_EQ(vasktest::StreamBytes([&](CStream* s) { return !Failed(WriteMenuScenePart(s, part)); }), bytes);
    ExpectEveryCutFails(bytes, [](CStream* s) {
        MenuScenePart p;
        return ReadMenuScenePart(s, 3, &p);
    });

    MenuScenePart none;
    // Both counts may be zero even with no objects, and both lists read empty.
    ASSERT_EQ(ReadFrom(U32(0) + U32(0), [&](CStream* s) { return ReadMenuScenePart(s, 0, &none); }), ERR_OK);
    EXPECT_TRUE(none.m_aLayers.empty());
    EXPECT_TRUE(none.m_aFixed.empty());
}

TEST(LabelsPart, RecordsRoundTrip) {
    const std::string bytes =
        U32(2) + LabelBytes(0, 0, 120, 100.0f, 500.0f, 0.0f, 1) + LabelBytes(3, 1, 0, 900.0f, 480.0f, 0.5f, 4);
    ASSERT_EQ(bytes.size(), 4 + 2 * LABEL_RECORD_SIZE);
    std::vector<LabelRecord> labels;
    ASSERT_EQ(ReadFrom(bytes, [&](CStream* s) { return ReadLabelsPart(s, 4, &labels); }), ERR_OK);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].m_nMargin, 120);
    EXPECT_EQ(labels[0].m_fX, 100.0f);
    EXPECT_EQ(labels[0].m_nKind, 1u);
    EXPECT_EQ(labels[1].m_nObject, 3u);
    EXPECT_EQ(labels[1].m_bBand, 1);
    EXPECT_EQ(labels[1].m_fY, 480.0f);
    EXPECT_EQ(labels[1].m_fZ, 0.5f);
    EXPECT_EQ(labels[1].m_nKind, 4u);
    EXPECT_EQ(vasktest::StreamBytes([&](CStream* s) { return !Failed(WriteLabelsPart(s, labels)); }), bytes);
    ExpectEveryCutFails(bytes, [](CStream* s) {
        std::vector<LabelRecord> l;
        return ReadLabelsPart(s, 4, &l);
    });

    // The list starts with one record. Reading zero labels leaves it empty, so the reader replaces
    // the list rather than appending to it.
    std::vector<LabelRecord> none = {LabelRecord{}};
    ASSERT_EQ(ReadFrom(U32(0), [&](CStream* s) { return ReadLabelsPart(s, 0, &none); }), ERR_OK);
    EXPECT_TRUE(none.empty());
}

TEST(OverlayParts, IndicesAndCountsOutOfRangeFail) {
    const struct {
        const char* label;
        bool labels;
        std::string bytes;
    } cases[] = {
        {"layer object equal to the object count", false, U32(1) + LayerBytes(3, 0, 0, 0, 0, 0) + U32(0)},
        {"fixed object far beyond", false, U32(0) + U32(1) + FixedBytes(0xFFFFFFFF)},
        {"layers above the cap", false, U32(MENU_MAX_RECORDS + 1)},
        {"layers the file does not hold", false, U32(MENU_MAX_RECORDS) + LayerBytes(0, 0, 0, 0, 0, 0)},
        {"fixed records the file does not hold", false, U32(0) + U32(3) + FixedBytes(0)},
        {"label kind 5", true, U32(1) + LabelBytes(0, 0, 0, 0, 0, 0, 5)},
        {"label kind far beyond", true, U32(1) + LabelBytes(0, 0, 0, 0, 0, 0, 0x80000000)},
        {"label object equal to the object count", true, U32(1) + LabelBytes(3, 0, 0, 0, 0, 0, 0)},
        {"labels above the cap", true, U32(LABELS_MAX_RECORDS + 1)},
        {"labels the file does not hold", true, U32(2) + LabelBytes(0, 0, 0, 0, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Result r = ReadFrom(c.bytes, [&](CStream* s) {
            if (c.labels) {
                std::vector<LabelRecord> labels;
                return ReadLabelsPart(s, 3, &labels);
            }
            MenuScenePart part;
            return ReadMenuScenePart(s, 3, &part);
        });
        EXPECT_EQ(r, ERR_FAIL);
    }
    LabelRecord wrongKind;
    // The writer refuses a kind of LABEL_KIND_COUNT just as the reader does.
    wrongKind.m_nKind = LABEL_KIND_COUNT;
    EXPECT_EQ(vasktest::StreamBytes([&](CStream* s) { return !Failed(WriteLabelsPart(s, {wrongKind})); }),
              "<failed>");
}

TEST(TimerPart, FourValuesRoundTrip) {
    // The values are four floats in order: text x, text y, an unused value and text size. The -1
    // in the unused field survives the round trip.
    const std::string bytes = F32(512.0f) + F32(40.0f) + F32(-1.0f) + F32(24.0f);
    TimerPart part;
    ASSERT_EQ(ReadFrom(bytes, [&](CStream* s) { return ReadTimerPart(s, &part); }), ERR_OK);
    EXPECT_EQ(part.m_fTextX, 512.0f);
    EXPECT_EQ(part.m_fTextY, 40.0f);
    EXPECT_EQ(part.m_fUnused, -1.0f);
    EXPECT_EQ(part.m_fTextSize, 24.0f);
    EXPECT_EQ(vasktest::StreamBytes([&](CStream* s) { return !Failed(WriteTimerPart(s, part)); }), bytes);
    ExpectEveryCutFails(bytes, [](CStream* s) {
        TimerPart p;
        return ReadTimerPart(s, &p);
    });
}

TEST(TimerState, StoredValuesAreBroughtIntoRange) {
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const f32 inf = std::numeric_limits<f32>::infinity();
    const struct {
        const char* label;
        f32 progress;
        u32 state;
        f32 frames;
        TimerState expected;
    } cases[] = {
        {"in range", 0.5f, 2, 2700.0f, {0.5f, 2, 2700.0f}},
        {"state 4 is fading out", 0.5f, 4, 10.0f, {0.5f, 3, 10.0f}},
        {"state far beyond", 1.0f, 0xFFFFFFFF, 10.0f, {1.0f, 3, 10.0f}},
        {"negative frames", 0.0f, 0, -5.0f, {0.0f, 0, 0.0f}},
        {"frames not a number", 0.0f, 0, nan, {0.0f, 0, 0.0f}},
        {"infinite frames", 0.0f, 0, inf, {0.0f, 0, 0.0f}},
        {"progress above 1", 1.5f, 2, 1.0f, {1.0f, 2, 1.0f}},
        {"negative progress", -0.5f, 3, 1.0f, {0.0f, 3, 1.0f}},
        {"progress not a number", nan, 3, 1.0f, {0.0f, 3, 1.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TimerState read;
        ASSERT_EQ(ReadFrom(F32(c.progress) + U32(c.state) + F32(c.frames),
                           [&](CStream* s) { return ReadTimerState(s, &read); }),
                  ERR_OK);
        EXPECT_EQ(read.m_fProgress, c.expected.m_fProgress);
        EXPECT_EQ(read.m_nState, c.expected.m_nState);
        EXPECT_EQ(read.m_fFramesLeft, c.expected.m_fFramesLeft);
    }
}

TEST(TimerState, RoundTripsAndFailsWhenCut) {
    const TimerState state{0.25f, 2, 123.5f};
    const std::string bytes = vasktest::StreamBytes([&](CStream* s) { return !Failed(WriteTimerState(s, state)); });
    EXPECT_EQ(bytes, F32(0.25f) + U32(2) + F32(123.5f));
    ExpectEveryCutFails(bytes, [](CStream* s) {
        // At every cut, state and frames keep their prior values of 1 and 9, so a short read does
        // not set them.
        TimerState kept{0.75f, 1, 9.0f};
        const Result r = ReadTimerState(s, &kept);
        EXPECT_EQ(kept.m_nState, 1u);
        EXPECT_EQ(kept.m_fFramesLeft, 9.0f);
        return r;
    });
}

}  // namespace
