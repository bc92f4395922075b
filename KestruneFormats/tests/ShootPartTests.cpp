// The shoot part of a level's release file and the kind's progress block:
// hand-written bytes read to their fields and write back to the same bytes,
// padding written as zeros; more targets than a slot can name, objects, types
// and picture targets past their tables, slots that do not fit the current
// record and every cut fail and leave the output as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "FormatBytes.h"
#include "KestruneFormats/ShootPart.h"
#include "LimitedStream.h"
#include "StreamBytes.h"

using namespace formatbytes;

namespace shootparttest {

// Counts handed to the readers and writers: two records in the part, four objects a target may sit
// on, and three targets, which bound picture targets, type-index tables and the slots of a
// free-placement record.
constexpr u32 kRecords = 2;
constexpr u32 kObjects = 4;
constexpr u32 kTargets = 3;

// A target type whose help page shows target `picture`.
std::string Type(i32 escape, i32 hit, u8 picture) {
    // Fields in read order: escape and hit points as raw 32-bit words, so -1 goes out as all ones
    // and reads back as -1. Then come the effect byte, hit sound, appear and leave times, the help
    // entry, and the picture-target byte that the readers check against the target count.
    return U32(u32(escape)) + U32(u32(hit)) + U8(6) + U16(14) + F32(0.5f) + F32(0.25f) + Entry(801, 0, 0, 0) + U8(picture);
}

// The values of a record tail that the cases change.
struct TailValues {
    // 0 selects free placement with one slot per target; 1 makes the record a grid whose slot
    // count is columns times rows.
    u8 grid = 0;
    // A one-byte count followed by that many type records; the default's second type names picture
    // target 2.
    std::string types = U8(2) + Type(-1, 1, 0) + Type(0, 5, 2);
    // One type index per target with no count before it, so its length has to match the target
    // count the record is read with.
    std::string targetTypes = U8(0) + U8(1) + U8(0);
    // The name field takes LEVEL_NAME_SIZE bytes, which is why the unterminated-name test can swap
    // in exactly that many raw bytes.
    std::string name = Name("target.png");
};

// Free placement, two types, every other field its own value.
std::string Tail(const TailValues& v = {}) {
    // After the grid flag come 4 columns, 3 rows, the grid offset and the texture name, then the
    // delay, wave and stay limits and a kept word. Next come next record 1, next level as all ones
    // (read as SHOOT_NO_RECORD), a second kept word, goal, solve points, lose score -2 and popup
    // time. The three sounds follow with 0xFFFF for none, then the type table, the per-target type
    // bytes, the lose message and the hint reward.
    return U8(v.grid) + U8(4) + U8(3) + F32(-20.0f) + v.name + U8(1) + U8(3) + U8(2) + U8(2) + U8(5) + U32(0xDEADBEEF) +
           U32(1) + U32(0xFFFFFFFF) + U32(0x01020304) + U32(3) + U32(2) + U32(u32(-2)) + F32(1.25f) + U16(7) + U16(8) +
           U16(0xFFFF) + v.types + v.targetTypes + Entry(802, 1, 0, 0) + U16(4);
}

// Three targets on objects 1, 3, 0 (the last disabled), counter (900, 60).
std::string Part(const std::string& tails = Tail() + Tail({1, U8(1) + Type(-1, 1, 2), U8(0) + U8(0) + U8(0), Name("")})) {
    // Each target takes eight bytes: a 32-bit object index, an enabled byte and three pad bytes.
    // The counter position follows the targets, and the record tails come last with no count, so
    // the reader needs the record count from outside.
    return U32(kTargets) + U32(1) + U8(1) + std::string(3, '\0') + U32(3) + U8(1) + std::string(3, '\0') + U32(0) +
           U8(0) + std::string(3, '\0') + F32(900.0f) + F32(60.0f) + tails;
}

// Sixteen bytes per slot: target byte, three pad bytes, phase, stay byte, three pad bytes, state
// word. A nonzero padding lets a test feed dirty pad bytes and check that they are written back as
// zeros.
std::string Slot(u8 target, f32 phase, u8 stay, u32 state, u8 padding = 0) {
    return U8(target) + std::string(3, char(padding)) + F32(phase) + U8(stay) + std::string(3, char(padding)) + U32(state);
}

// One slot per target: target 2 appearing, an emptied slot, target 0 hit.
std::string Progress(const std::string& slots = Slot(2, 0.25f, 3, 0) + Slot(0xFF, -0.03f, 2, 2) + Slot(0, 1.0f, 0, 3),
                     f32 solve = 0.0f, f32 skip = 900.0f) {
    // After the slots come the score word (all ones reads as -1), the goal-reached byte, the lose
    // message entry, six button bytes and the solve and skip charges. The slot count is not
    // stored; it comes from the record.
    return slots + U32(u32(-1)) + U8(0) + Entry(802, 1, 0, 1) + std::string("\1\0\1\0\0\1", 6) + F32(solve) + F32(skip);
}

// The record count is a parameter so the corrupt cases can claim fewer or more records than the
// bytes hold.
Result ReadPart(const std::string& bytes, ShootPart* part, u32 records = kRecords) {
    return ReadFrom(bytes, [&](CStream* s) { return ReadShootPart(s, records, kObjects, part); });
}

// Parses a lone tail with three targets; a failed read is flagged through EXPECT_EQ, yet the
// record is still returned and the calling test goes on with it.
ShootRecordPart Record(const TailValues& v = {}) {
    ShootRecordPart record;
    EXPECT_EQ(ReadFrom(Tail(v), [&](CStream* s) { return ReadShootRecordPart(s, kTargets, &record); }), ERR_OK);
    return record;
}

// The default record places targets freely, so the progress block holds one slot per target, three
// in all.
Result ReadProgress(const std::string& bytes, ShootProgress* progress, const ShootRecordPart& record = Record()) {
    return ReadFrom(bytes, [&](CStream* s) { return ReadShootProgress(s, record, kTargets, progress); });
}

// Collects what the writer puts on a stream; a refused write is expected to come out as the text
// "<failed>", which the unterminated-name tests compare against.
template <class Write>
std::string Written(Write write) {
    return vasktest::StreamBytes([&](CStream* s) { return Succeeded(write(s)); });
}

TEST(ShootPart, GoldenPartReadsToItsFieldsAndWritesBackTheSameBytes) {
    ShootPart part;
    ASSERT_EQ(ReadPart(Part(), &part), ERR_OK);
    ASSERT_EQ(part.m_aTargets.size(), kTargets);
    EXPECT_EQ(part.m_aTargets[0].m_nObject, 1u);
    EXPECT_EQ(part.m_aTargets[1].m_nObject, 3u);
    EXPECT_EQ(part.m_aTargets[2].m_bEnabled, 0);
    EXPECT_EQ(part.m_fCounterX, 900.0f);
    EXPECT_EQ(part.m_fCounterY, 60.0f);
    ASSERT_EQ(part.m_aRecords.size(), kRecords);
    const ShootRecordPart& r = part.m_aRecords[0];
    EXPECT_EQ(r.m_bGrid, 0);
    EXPECT_EQ(r.m_nColumns, 4);
    EXPECT_EQ(r.m_nRows, 3);
    EXPECT_EQ(r.m_fGridOffsetY, -20.0f);
    EXPECT_STREQ(r.m_szTexture, "target.png");
    EXPECT_EQ(r.m_nMinDelay, 1);
    EXPECT_EQ(r.m_nMaxDelay, 3);
    EXPECT_EQ(r.m_nMaxWave, 2);
    EXPECT_EQ(r.m_nMinStay, 2);
    EXPECT_EQ(r.m_nMaxStay, 5);
    // Kept words are carried through as they stand, and the all-ones next-level word reads as
    // SHOOT_NO_RECORD.
    EXPECT_EQ(r.m_nKept1, 0xDEADBEEFu);
    EXPECT_EQ(r.m_nNextRecord, 1);
    EXPECT_EQ(r.m_nNextLevel, SHOOT_NO_RECORD);
    EXPECT_EQ(r.m_nKept2, 0x01020304u);
    EXPECT_EQ(r.m_nGoal, 3);
    EXPECT_EQ(r.m_nSolvePoints, 2);
    EXPECT_EQ(r.m_nLoseScore, -2);
    EXPECT_EQ(r.m_fSolvePopupTime, 1.25f);
    EXPECT_EQ(r.m_nReleaseSound, 7);
    EXPECT_EQ(r.m_nMissSound, 8);
    EXPECT_EQ(r.m_nGoalSound, LEVEL_SOUND_NONE);
    ASSERT_EQ(r.m_aTypes.size(), 2u);
    const ShootTargetTypeData& t = r.m_aTypes[1];
    EXPECT_EQ(t.m_nEscapePoints, 0);
    EXPECT_EQ(t.m_nHitPoints, 5);
    EXPECT_EQ(t.m_nEffect, 6);
    EXPECT_EQ(t.m_nHitSound, 14);
    EXPECT_EQ(t.m_fAppearTime, 0.5f);
    EXPECT_EQ(t.m_fLeaveTime, 0.25f);
    ExpectEntry(t.m_help, 801, 0, 0, 0);
    EXPECT_EQ(t.m_nPictureTarget, 2);
    EXPECT_EQ(r.m_aTypes[0].m_nEscapePoints, -1);
    // One type index per target, in target order.
    EXPECT_EQ(r.m_aTargetType, (std::vector<u8>{0, 1, 0}));
    ExpectEntry(r.m_msgLose, 802, 1, 0, 0);
    EXPECT_EQ(r.m_nHintReward, 4);
    // The second record is the grid one, with a single type.
    EXPECT_EQ(part.m_aRecords[1].m_bGrid, 1);
    EXPECT_EQ(part.m_aRecords[1].m_aTypes.size(), 1u);
    // Writing the parsed part must reproduce the hand-written bytes exactly, pad bytes included.
    EXPECT_EQ(Written([&](CStream* s) { return WriteShootPart(s, kRecords, kObjects, part); }), Part());
}

TEST(ShootPart, GoldenProgressReadsToItsFieldsAndWritesBackTheSameBytes) {
    ShootProgress p;
    ASSERT_EQ(ReadProgress(Progress(), &p), ERR_OK);
    ASSERT_EQ(p.m_aSlots.size(), kTargets);
    EXPECT_EQ(p.m_aSlots[0].m_nTarget, 2);
    EXPECT_EQ(p.m_aSlots[0].m_fPhase, 0.25f);
    EXPECT_EQ(p.m_aSlots[0].m_nStay, 3);
    EXPECT_EQ(p.m_aSlots[0].m_nState, 0u);
    // The 0xFF target byte reads as SHOOT_NO_TARGET, and that emptied slot keeps its phase of
    // -0.03 and writes it back unchanged.
    EXPECT_EQ(p.m_aSlots[1].m_nTarget, SHOOT_NO_TARGET);
    EXPECT_EQ(p.m_aSlots[1].m_fPhase, -0.03f);
    EXPECT_EQ(p.m_aSlots[2].m_nState, 3u);
    EXPECT_EQ(p.m_nScore, -1);
    EXPECT_EQ(p.m_bGoalReached, 0);
    ExpectEntry(p.m_msgLose, 802, 1, 0, 1);
    const u8 buttons[SHOOT_BUTTON_COUNT] = {1, 0, 1, 0, 0, 1};
    EXPECT_EQ(std::memcmp(p.m_abButtons, buttons, SHOOT_BUTTON_COUNT), 0);
    EXPECT_EQ(p.m_charges.m_fSolveCharge, 0.0f);
    EXPECT_EQ(p.m_charges.m_fSkipCharge, 900.0f);
    EXPECT_EQ(Written([&](CStream* s) { return WriteShootProgress(s, Record(), kTargets, p); }), Progress());
}

TEST(ShootPart, ReadingStopsAtTheEndOfEachForm) {
    ShootPart part;
    ShootRecordPart record;
    ShootProgress progress;
    // The tail reader stops right after its fixed fields, two type records and one type byte per
    // target, leaving any later record to the part reader.
    EXPECT_EQ(PositionAfter(Tail(), [&](CStream* s) { return ReadShootRecordPart(s, kTargets, &record); }),
              SHOOT_RECORD_TAIL_FIXED_SIZE + 2 * SHOOT_TARGET_TYPE_SIZE + kTargets);
    EXPECT_EQ(PositionAfter(Part(), [&](CStream* s) { return ReadShootPart(s, kRecords, kObjects, &part); }),
              Part().size());
    // Three 16-byte slots, the 4-byte score, the goal byte, the lose entry, six buttons and two
    // 4-byte charges.
    EXPECT_EQ(PositionAfter(Progress(), [&](CStream* s) { return ReadShootProgress(s, Record(), kTargets, &progress); }),
              kTargets * SHOOT_SLOT_SIZE + 4 + 1 + RECORD_ENTRY_SIZE + SHOOT_BUTTON_COUNT + 8);
}

TEST(ShootPart, AGridRecordHasASlotPerCellAndPaddingIsWrittenAsZeros) {
    const ShootRecordPart grid = Record({1});
    // A grid of 4 columns by 3 rows gives 4 x 3 = 12 slots whatever the target count, while free
    // placement gives one per target.
    ASSERT_EQ(ShootSlotCount(grid, kTargets), 12u);
    EXPECT_EQ(ShootSlotCount(Record(), kTargets), kTargets);
    std::string dirty;
    std::string clean;
    // Slots 0, 4 and 8 hold targets 0, 1 and 2 (s % 3) in state 0, and the rest are empty with
    // states 1 to 3; dirty pads with 0xCD, clean with zeros.
    for (u8 s = 0; s < 12; ++s) {
        dirty += Slot(s % 4 == 0 ? s % 3 : 0xFF, 0.5f, s, s % 4, 0xCD);
        clean += Slot(s % 4 == 0 ? s % 3 : 0xFF, 0.5f, s, s % 4);
    }
    ShootProgress p;
    ASSERT_EQ(ReadProgress(Progress(dirty), &p, grid), ERR_OK);
    // Reading the dirty pads and writing again must give zero pads, so the padding is not kept.
    EXPECT_EQ(Written([&](CStream* s) { return WriteShootProgress(s, grid, kTargets, p); }), Progress(clean));

    // an empty grid has no slots, and a level without targets none either
    ShootRecordPart none = grid;
    // With no rows the grid has 4 x 0 = 0 slots, so an empty slot block reads.
    none.m_nRows = 0;
    ASSERT_EQ(ReadProgress(Progress(""), &p, none), ERR_OK);
    EXPECT_TRUE(p.m_aSlots.empty());
}

TEST(ShootPart, ALevelWithoutTargetsRoundTrips) {
    // No types, no type bytes for zero targets, and an empty name.
    const std::string tail = Tail({0, U8(0), "", Name("")});
    const std::string bytes = U32(0) + F32(0.0f) + F32(0.0f) + tail + tail;
    ShootPart part;
    // An object count of 0 passes because no target has an object for it to bound.
    ASSERT_EQ(ReadFrom(bytes, [&](CStream* s) { return ReadShootPart(s, 2, 0, &part); }), ERR_OK);
    EXPECT_TRUE(part.m_aTargets.empty());
    EXPECT_TRUE(part.m_aRecords[0].m_aTypes.empty());
    EXPECT_EQ(Written([&](CStream* s) { return WriteShootPart(s, 2, 0, part); }), bytes);
}

TEST(ShootPart, ATextureNameWithoutTerminatorEndsInsideItsField) {
    TailValues v;
    v.name = std::string(LEVEL_NAME_SIZE, 't');
    ShootRecordPart record = Record(v);
    // The reader keeps LEVEL_NAME_SIZE - 1 characters, and the field's last byte ends the string.
    EXPECT_EQ(std::strlen(record.m_szTexture), LEVEL_NAME_SIZE - 1);
    // Filling the whole field leaves no terminator, which the writer refuses.
    std::memset(record.m_szTexture, 't', LEVEL_NAME_SIZE);
    EXPECT_EQ(Written([&](CStream* s) { return WriteShootRecordPart(s, kTargets, record); }), "<failed>");
}

// Bytes a reader refuses, with the output it must leave alone.
struct Corrupt {
    // Shown by SCOPED_TRACE when its case does not fail.
    const char* label;
    // Reads into the output object the test shares across its cases.
    std::function<Result()> read;
};

TEST(ShootPart, CorruptPartsFailAndLeaveTheOutputAlone) {
    ShootPart part;
    // A value no case's bytes hold, to show that failed reads do not touch the output.
    part.m_fCounterX = 77.0f;
    // Keeps the first record valid and varies only the second, so a failure comes from the changed
    // field.
    const auto withTail = [&part](const TailValues& v) {
        return [&part, v] { return ReadPart(Part(Tail() + Tail(v)), &part); };
    };
    // Builds a block of count enabled targets, all on one object, followed by a zero counter
    // position.
    const auto targets = [](u32 count, u32 object) {
        std::string b = U32(count);
        for (u32 t = 0; t < count; ++t) b += U32(object) + U8(1) + std::string(3, '\0');
        return b + F32(0.0f) + F32(0.0f);
    };
    // 256 targets are refused even with a type byte for each. The type and picture cases use
    // indices equal to their table sizes, 2 and 3, one past the last valid one. The record-count
    // cases read the two-tail golden part as one, three or 2^32 - 1 records.
    const Corrupt cases[] = {
        {"256 targets", [&] { return ReadPart(targets(256, 0) + Tail({0, U8(0), std::string(256, '\0')}), &part, 1); }},
        {"targets past the bytes", [&] { return ReadPart(U32(40) + Part().substr(4), &part); }},
        {"target object equal to the object count", [&] { return ReadPart(targets(1, kObjects) + Tail(), &part, 1); }},
        {"type index equal to the type count", withTail({0, TailValues().types, U8(0) + U8(2) + U8(0)})},
        {"a type index without types", withTail({0, U8(0), U8(0) + U8(0) + U8(0)})},
        {"picture target equal to the target count", withTail({0, U8(1) + Type(0, 1, kTargets), U8(0) + U8(0) + U8(0)})},
        {"types past the bytes", withTail({0, U8(200) + Type(0, 1, 0), U8(0) + U8(0) + U8(0)})},
        {"next record (1) equal to the record count", [&] { return ReadPart(Part(), &part, 1); }},
        {"records past the bytes", [&] { return ReadPart(Part(), &part, 3); }},
        {"records far past the bytes", [&] { return ReadPart(Part(), &part, 0xFFFFFFFF); }},
    };
    for (const Corrupt& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.read(), ERR_FAIL);
    }
    // After every refused read, the counter and the target list still hold what they had before.
    EXPECT_EQ(part.m_fCounterX, 77.0f);
    EXPECT_TRUE(part.m_aTargets.empty());
    ShootRecordPart record;
    // The tail reader refuses a target count of 256 on its own, with no part around it.
    EXPECT_EQ(ReadFrom(Tail(), [&](CStream* s) { return ReadShootRecordPart(s, 256, &record); }), ERR_FAIL);
}

TEST(ShootPart, CorruptProgressFailsAndLeavesTheOutputAlone) {
    ShootProgress progress;
    // A score no case's bytes hold, to show that failed reads do not touch the output.
    progress.m_nScore = 77;
    // Varies the first slot only; the other two stay valid, one empty and one holding target 1.
    const auto slots = [&progress](const std::string& first) {
        return [&progress, first] {
            return ReadProgress(Progress(first + Slot(0xFF, 0.0f, 0, 0) + Slot(1, 0.5f, 1, 1)), &progress);
        };
    };
    // Progress().substr(0, 48) is the three 16-byte slots of the golden block, so the charge cases
    // change only the charges. State 4, even in an empty slot, is refused, as are target bytes 3
    // and 0xFE and phases of 1.5, -0.5 or NaN on an occupied slot.
    const Corrupt cases[] = {
        {"a slot fewer than the record's", [&] { return ReadProgress(Progress(Slot(0, 0.5f, 1, 1)), &progress); }},
        {"another record's grid", [&] { return ReadProgress(Progress(), &progress, Record({1})); }},
        {"target equal to the target count", slots(Slot(kTargets, 0.5f, 1, 1))},
        {"target 0xFE", slots(Slot(0xFE, 0.5f, 1, 1))},
        {"state 4", slots(Slot(0, 0.5f, 1, 4))},
        {"state 4 in an empty slot", slots(Slot(0xFF, 0.0f, 0, 4))},
        {"phase above 1", slots(Slot(0, 1.5f, 1, 0))},
        {"phase below 0", slots(Slot(0, -0.5f, 1, 1))},
        {"phase not a number", slots(Slot(0, kNaN, 1, 2))},
        {"solve charge not a number", [&] { return ReadProgress(Progress(Progress().substr(0, 48), kNaN), &progress); }},
        {"skip charge infinite",
         [&] {
             return ReadProgress(Progress(Progress().substr(0, 48), 0.0f, std::numeric_limits<f32>::infinity()),
                                 &progress);
         }},
    };
    for (const Corrupt& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.read(), ERR_FAIL);
    }
    // The score and slot list are untouched by all the refused reads.
    EXPECT_EQ(progress.m_nScore, 77);
    EXPECT_TRUE(progress.m_aSlots.empty());
}

TEST(ShootPart, EveryCutFails) {
    // Each call builds a fresh output, so nothing read from one cut carries into the next.
    ExpectEveryCutFails(Part(), [](CStream* s) {
        ShootPart part;
        return ReadShootPart(s, kRecords, kObjects, &part);
    });
    ExpectEveryCutFails(Progress(), [](CStream* s) {
        ShootProgress progress;
        return ReadShootProgress(s, Record(), kTargets, &progress);
    });
}

TEST(ShootPart, WritersRefuseWhatTheirReadersWouldRefuse) {
    // Each damage is applied to a part read from the golden bytes, and the writer must then refuse
    // it. A fourth target fails because the type-index table still has three entries, and index 1
    // fails in the second record because that record has a single type.
    ExpectDamagedWritesFail<ShootPart>(
        {
            {"a record fewer", [](ShootPart* p) { p->m_aRecords.pop_back(); }},
            {"target object past the objects", [](ShootPart* p) { p->m_aTargets[1].m_nObject = kObjects; }},
            {"256 targets", [](ShootPart* p) { p->m_aTargets.resize(256); }},
            {"next record past the records", [](ShootPart* p) { p->m_aRecords[1].m_nNextRecord = kRecords; }},
            {"a target more than the type table", [](ShootPart* p) { p->m_aTargets.push_back({}); }},
            {"type index past the types", [](ShootPart* p) { p->m_aRecords[1].m_aTargetType[2] = 1; }},
            {"picture target past the targets", [](ShootPart* p) { p->m_aRecords[0].m_aTypes[0].m_nPictureTarget = 3; }},
            {"256 types", [](ShootPart* p) { p->m_aRecords[0].m_aTypes.resize(256); }},
            {"an unterminated name", [](ShootPart* p) { std::memset(p->m_aRecords[0].m_szTexture, 'x', LEVEL_NAME_SIZE); }},
        },
        [](ShootPart* part) { return ReadPart(Part(), part); },
        [](CStream* s, const ShootPart& part) { return WriteShootPart(s, kRecords, kObjects, part); });

    // A slot beyond the three of the free-placement record, or a target, state, phase or charge
    // the reader would refuse, must make the writer fail.
    ExpectDamagedWritesFail<ShootProgress>(
        {
            {"a slot more", [](ShootProgress* p) { p->m_aSlots.push_back({}); }},
            {"target past the targets", [](ShootProgress* p) { p->m_aSlots[0].m_nTarget = kTargets; }},
            {"state 4", [](ShootProgress* p) { p->m_aSlots[2].m_nState = 4; }},
            {"phase above 1", [](ShootProgress* p) { p->m_aSlots[0].m_fPhase = 2.0f; }},
            {"charge not a number", [](ShootProgress* p) { p->m_charges.m_fSolveCharge = kNaN; }},
        },
        [](ShootProgress* progress) { return ReadProgress(Progress(), progress); },
        [](CStream* s, const ShootProgress& progress) { return WriteShootProgress(s, Record(), kTargets, progress); });
}

TEST(ShootPart, EveryShortWriteFails) {
    ShootPart part;
    ShootProgress progress;
    // Both objects come from the golden bytes, so a failure here points at the stream's room
    // rather than at the data.
    ASSERT_EQ(ReadPart(Part(), &part), ERR_OK);
    ASSERT_EQ(ReadProgress(Progress(), &progress), ERR_OK);
    ExpectEveryShortWriteFails(Part().size(), [&](CStream* s) { return WriteShootPart(s, kRecords, kObjects, part); });
    ExpectEveryShortWriteFails(Progress().size(),
                               [&](CStream* s) { return WriteShootProgress(s, Record(), kTargets, progress); });
}

}  // namespace shootparttest
