#pragma once
// The profile file of a player slot, little-endian, fields packed one after
// the other: the header (version and the counts of the data it was written
// for), the record part (progress, times, help flags, one time per level)
// and the world part (level position, view, objective and popup texts),
// which the hint, toolbar and screen blocks follow. The blank profile that
// starts a game is the same format behind a raw header.
//
// Every reader fills its own output only when the whole part was read, so a
// short or damaged file leaves the caller's copy as it was.
#include <vector>

#include "VaskUtils/Stream.h"
#include "VaskUtils/Types.h"

constexpr u16 PROFILE_VERSION = 101;
// Help flags the game knows; a file may hold more or fewer.
constexpr u32 PROFILE_HELP_FLAG_COUNT = 9;
// A file with more help flags than this is refused as corrupt.
constexpr u32 PROFILE_MAX_HELP_FLAGS = 256;
// The raw header version in front of the blank profile.
constexpr u16 PROFILE_BLANK_RAW_VERSION = 325;
// Level and record indices of the world part: none.
constexpr i32 PROFILE_INDEX_NONE = -1;
constexpr u32 PROFILE_STRING_NONE = 0xFFFFFFFF;

// Bytes of the header, of the record part before the help flags, of one
// level time, and of the world part's fixed fields.
constexpr u32 PROFILE_HEADER_SIZE = 18;
constexpr u32 PROFILE_RECORD_FIXED_SIZE = 27;
constexpr u32 PROFILE_LEVEL_TIME_SIZE = 6;
constexpr u32 PROFILE_WORLD_FIXED_SIZE = 41;

// A time as stored: frames below one minute, minutes, hours; hours 0xFF
// marks "no time".
struct ProfileTime {
    f32 m_fFrames = 0.0f;
    u8 m_nMinutes = 0;
    u8 m_nHours = 0;
};

// The counts of the data a profile belongs to.
struct ProfileCounts {
    u32 m_nLevelCount = 0;
    u32 m_nTooltipCount = 0;
    u32 m_nElementCount = 0;
    u32 m_nParamCount = 0;
};

struct ProfileRecordPart {
    u8 m_bActive = 0;
    u8 m_bFinished = 0;
    u8 m_bScoreSent = 0;
    ProfileTime m_tPlayTime;
    ProfileTime m_tBestTime;
    u8 m_nFinishHour = 0;
    u8 m_nFinishMinute = 0;
    u8 m_nFinishSecond = 0;
    u16 m_nFinishYear = 0;
    u8 m_nFinishMonth = 0;
    u8 m_nFinishDay = 0;
    u8 m_bFinishDateSet = 0;
    // The first PROFILE_HELP_FLAG_COUNT flags of the file; those it lacks are 0.
    u8 m_abHelpSeen[PROFILE_HELP_FLAG_COUNT] = {};
    // One per level of the header.
    std::vector<ProfileTime> m_aLevelTimes;
};

struct ProfileWorldPart {
    i32 m_nCurrentLevel = PROFILE_INDEX_NONE;
    i32 m_nRequestedLevel = PROFILE_INDEX_NONE;
    i32 m_nRestoreRecord = PROFILE_INDEX_NONE;
    f32 m_fMisclickWindow = 0.0f;
    u8 m_nMisclickCount = 0;
    f32 m_fViewZoom = 0.0f;
    f32 m_fViewX = 0.0f;
    f32 m_fViewY = 0.0f;
    i32 m_nObjectiveIndex = PROFILE_INDEX_NONE;
    u32 m_nWaitingString = PROFILE_STRING_NONE;
    u32 m_nIngameString = PROFILE_STRING_NONE;
};

// What is wrong with a header, in the order the fields come.
enum class ProfileHeaderFault {
    NONE,
    VERSION,
    LEVEL_COUNT,
    TOOLTIP_COUNT,
    ELEMENT_COUNT,
    PARAM_COUNT,
};

// Reads the header field by field and stops at the first one that cannot be
// read or differs from PROFILE_VERSION or expected.
ProfileHeaderFault CheckProfileHeader(CStream* stream, const ProfileCounts& expected);
bool WriteProfileHeader(CStream* stream, const ProfileCounts& counts);

// The record part of a file for levelCount levels. ERR_FAIL on a short read,
// a help flag count above PROFILE_MAX_HELP_FLAGS or help flags or level
// times beyond the bytes left; flags past PROFILE_HELP_FLAG_COUNT are
// skipped. *record is unchanged on failure.
Result ReadProfileRecordPart(CStream* stream, u32 levelCount, ProfileRecordPart* record);
// Writes PROFILE_HELP_FLAG_COUNT help flags and levelCount level times;
// ERR_FAIL when the record holds fewer times or a write fails.
Result WriteProfileRecordPart(CStream* stream, const ProfileRecordPart& record, u32 levelCount);

// ERR_FAIL on a short read, or a current or requested level other than
// none or below levelCount, or a record to restore below none; *part is
// unchanged on failure. The record's upper bound belongs to the level and is
// the caller's to check.
Result ReadProfileWorldPart(CStream* stream, u32 levelCount, ProfileWorldPart* part);
Result WriteProfileWorldPart(CStream* stream, const ProfileWorldPart& part);
