// The profile file's parts: hand-written bytes read to their fields and
// written back to the same bytes; each count that differs is named, the help
// flags past nine are skipped up to the cap, level indices out of range and
// every cut fail and leave the part alone.
#include <gtest/gtest.h>

#include <string>

#include "FormatBytes.h"
#include "KestruneFormats/ProfileFile.h"
#include "LimitedStream.h"
#include "StreamBytes.h"

using namespace formatbytes;

namespace {

// A time is six bytes: an f32 frame count, then minutes, then hours, each one byte.
std::string Time(f32 frames, u8 minutes, u8 hours) { return F32(frames) + U8(minutes) + U8(hours); }

// Active, unfinished, sent; play time 1:02 and 90 frames; no best time;
// finished 2024-03-09 13:45:30; then the help flags and two level times.
std::string RecordBytes(u32 helpCount, const std::string& flags) {
    // The fields follow the order the reader takes them. The u32 help count sets how many flag
    // bytes come next, and exactly two level times close the record because ReadRecord passes a
    // level count of 2.
    return U8(1) + U8(0) + U8(1) + Time(90.0f, 2, 1) + Time(3.4028235e38f, 0xFF, 0xFF) + U8(13) + U8(45) + U8(30) +
           U16(2024) + U8(3) + U8(9) + U8(1) + U32(helpCount) + flags + Time(12.5f, 3, 0) + Time(0.0f, 0, 0);
}
// The flags contain zero bytes, so every use gives the length 9 explicitly; built from the pointer
// alone, the string would stop at the first zero.
const char kNineFlags[] = "\x01\x00\x01\x00\x00\x01\x00\x00\x01";
std::string GoldenRecord() { return RecordBytes(9, std::string(kNineFlags, 9)); }

std::string WorldBytes(i32 current, i32 requested, i32 restore) {
    // Each level index is cast to u32, so -1 is stored as 0xFFFFFFFF. The tail holds the misclick
    // window 4.5 and count 2, three floats ending with the view Y of 0.75, objective 17, a waiting
    // string of all ones and an in-game string of 23.
    return U32(static_cast<u32>(current)) + U32(static_cast<u32>(requested)) + U32(static_cast<u32>(restore)) +
           F32(4.5f) + U8(2) + F32(1.25f) + F32(-0.5f) + F32(0.75f) + U32(17) + U32(0xFFFFFFFF) + U32(23);
}

Result ReadRecord(const std::string& bytes, ProfileRecordPart* r) {
    return ReadFrom(bytes, [&](CStream* s) { return ReadProfileRecordPart(s, 2, r); });
}

TEST(ProfileFileTest, TheRecordPartReadsItsFieldsAndWritesTheSameBytes) {
    ProfileRecordPart r;
    ASSERT_EQ(ReadRecord(GoldenRecord(), &r), ERR_OK);
    EXPECT_EQ(r.m_bActive, 1);
    EXPECT_EQ(r.m_bScoreSent, 1);
    EXPECT_EQ(r.m_tPlayTime.m_fFrames, 90.0f);
    EXPECT_EQ(r.m_tPlayTime.m_nMinutes, 2);
    EXPECT_EQ(r.m_tPlayTime.m_nHours, 1);
    EXPECT_EQ(r.m_tBestTime.m_nHours, 0xFF);
    EXPECT_EQ(r.m_nFinishYear, 2024);
    EXPECT_EQ(r.m_nFinishMonth, 3);
    EXPECT_EQ(r.m_nFinishDay, 9);
    EXPECT_EQ(r.m_nFinishSecond, 30);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.m_abHelpSeen), 9), std::string(kNineFlags, 9));
    ASSERT_EQ(r.m_aLevelTimes.size(), 2u);
    EXPECT_EQ(r.m_aLevelTimes[0].m_fFrames, 12.5f);
    EXPECT_EQ(r.m_aLevelTimes[0].m_nMinutes, 3);
    // Writing the part back with the same level count must give the golden bytes exactly.
    EXPECT_EQ(vasktest::StreamBytes([&](CStream* s) { return Succeeded(WriteProfileRecordPart(s, r, 2)); }),
              GoldenRecord());
    // The writer has to report failure whenever the output cannot take all of the golden bytes,
    // not merely stop short.
    ExpectEveryShortWriteFails(GoldenRecord().size(),
                               [&](CStream* s) { return WriteProfileRecordPart(s, r, 2); });
    // With a level count of 3 and only two level times, the writer must fail before it touches the
    // stream, which is why a null stream is enough here.
    EXPECT_EQ(WriteProfileRecordPart(nullptr, r, 3), ERR_FAIL) << "fewer level times than levels";
}

// Nine flags are kept. Twelve flags keep the first nine and step over three, five leave the last
// four zero, and 256 is the most allowed. A count of 0x7FFFFFFF fails because far fewer bytes
// remain than it claims.
TEST(ProfileFileTest, HelpFlagsPastNineAreSkippedAndMissingOnesAreZero) {
    const struct {
        const char* label;
        u32 count;
        std::string flags;
        Result result;
        std::string kept;
    } rows[] = {
        {"twelve: the last three skipped", 12, std::string(kNineFlags, 9) + "\x01\x01\x01", ERR_OK,
         std::string(kNineFlags, 9)},
        {"five: the other four zero", 5, std::string("\x01\x01\x00\x01\x01", 5), ERR_OK, std::string("\x01\x01\x00\x01\x01\0\0\0\0", 9)},
        {"none", 0, "", ERR_OK, std::string(9, '\0')},
        {"the cap", 256, std::string(256, '\x01'), ERR_OK, std::string(9, '\x01')},
        {"above the cap", 257, std::string(257, '\x01'), ERR_FAIL, ""},
        {"more than the bytes left", 0x7FFFFFFF, std::string(kNineFlags, 9), ERR_FAIL, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        ProfileRecordPart r;
        // Seven marks the record so that a failed read can be seen to have left it unchanged.
        r.m_bFinishDateSet = 7;
        ASSERT_EQ(ReadRecord(RecordBytes(row.count, row.flags), &r), row.result);
        if (Failed(row.result)) {
            EXPECT_EQ(r.m_bFinishDateSet, 7) << "unchanged";
            continue;
        }
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.m_abHelpSeen), 9), row.kept);
        // A correct first level time shows the reader consumed exactly count flag bytes; for a
        // count of 12, it skipped three before reading the times.
        EXPECT_EQ(r.m_aLevelTimes[0].m_fFrames, 12.5f) << "the level times follow the flags";
    }
}

TEST(ProfileFileTest, EveryCutOfTheRecordPartFailsAndLeavesTheRecord) {
    // A marked year and an empty level-time list after each cut show that the reader fills the
    // record only once the whole part has been read.
    ExpectEveryCutFails(GoldenRecord(), [](CStream* s) {
        ProfileRecordPart r;
        r.m_nFinishYear = 1999;
        const Result result = ReadProfileRecordPart(s, 2, &r);
        EXPECT_EQ(r.m_nFinishYear, 1999);
        EXPECT_TRUE(r.m_aLevelTimes.empty());
        return result;
    });
}

TEST(ProfileFileTest, TheHeaderNamesTheFirstFieldThatDiffers) {
    // The counts are levels, close-ups, elements and params, in the order they follow the u16
    // version 101.
    const ProfileCounts counts{2, 3, 40, 50};
    const struct {
        const char* label;
        std::string bytes;
        ProfileHeaderFault fault;
    } rows[] = {
        {"same", U16(101) + U32(2) + U32(3) + U32(40) + U32(50), ProfileHeaderFault::NONE},
        {"version", U16(100) + U32(2) + U32(3) + U32(40) + U32(50), ProfileHeaderFault::VERSION},
        {"levels", U16(101) + U32(1) + U32(3) + U32(40) + U32(50), ProfileHeaderFault::LEVEL_COUNT},
        {"close-ups", U16(101) + U32(2) + U32(4) + U32(40) + U32(50), ProfileHeaderFault::TOOLTIP_COUNT},
        {"elements", U16(101) + U32(2) + U32(3) + U32(41) + U32(50), ProfileHeaderFault::ELEMENT_COUNT},
        {"params", U16(101) + U32(2) + U32(3) + U32(40) + U32(0), ProfileHeaderFault::PARAM_COUNT},
        {"cut in the version", "\x65", ProfileHeaderFault::VERSION},
        {"cut in the params", U16(101) + U32(2) + U32(3) + U32(40) + "\x32", ProfileHeaderFault::PARAM_COUNT},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        ProfileHeaderFault fault = ProfileHeaderFault::NONE;
        ReadFrom(row.bytes, [&](CStream* s) {
            fault = CheckProfileHeader(s, counts);
            // Returning OK here means only the fault the check reports is compared.
            return ERR_OK;
        });
        EXPECT_EQ(fault, row.fault);
    }
    EXPECT_EQ(vasktest::StreamBytes([&](CStream* s) { return WriteProfileHeader(s, counts); }), rows[0].bytes);
}

// Current and requested levels must be -1 or below the level count of 2. The restore record must
// be -1 or higher, but it is not held to the level count: 3 passes while the levels are 2.
TEST(ProfileFileTest, TheWorldPartKeepsItsLevelsInRange) {
    const struct {
        const char* label;
        i32 current, requested, restore;
        Result result;
    } rows[] = {
        {"all set", 1, 0, 3, ERR_OK},
        {"none", -1, -1, -1, ERR_OK},
        {"current at the level count", 2, 0, -1, ERR_FAIL},
        {"current below none", -2, 0, -1, ERR_FAIL},
        {"requested at the level count", 0, 2, -1, ERR_FAIL},
        {"requested far out", 0, 0x7FFFFFFF, -1, ERR_FAIL},
        {"record below none", 0, 0, -5, ERR_FAIL},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        ProfileWorldPart w;
        // Ninety-nine marks the part, so a failed read can be seen to have left it alone.
        w.m_nObjectiveIndex = 99;
        const std::string bytes = WorldBytes(row.current, row.requested, row.restore);
        ASSERT_EQ(ReadFrom(bytes, [&](CStream* s) { return ReadProfileWorldPart(s, 2, &w); }), row.result);
        if (Failed(row.result)) {
            EXPECT_EQ(w.m_nObjectiveIndex, 99) << "unchanged";
            continue;
        }
        EXPECT_EQ(w.m_nCurrentLevel, row.current);
        EXPECT_EQ(w.m_nRestoreRecord, row.restore);
        EXPECT_EQ(w.m_fMisclickWindow, 4.5f);
        EXPECT_EQ(w.m_nMisclickCount, 2);
        EXPECT_EQ(w.m_fViewY, 0.75f);
        EXPECT_EQ(w.m_nObjectiveIndex, 17);
        // A stored 0xFFFFFFFF for the waiting string reads as PROFILE_STRING_NONE.
        EXPECT_EQ(w.m_nWaitingString, PROFILE_STRING_NONE);
        EXPECT_EQ(w.m_nIngameString, 23u);
        // Writing back gives the same bytes, so indices of -1 go out as 0xFFFFFFFF again.
        EXPECT_EQ(vasktest::StreamBytes([&](CStream* s) { return Succeeded(WriteProfileWorldPart(s, w)); }), bytes);
    }
    ExpectEveryCutFails(WorldBytes(1, 0, 3), [](CStream* s) {
        ProfileWorldPart w;
        return ReadProfileWorldPart(s, 2, &w);
    });
}

}  // namespace
