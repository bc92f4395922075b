#pragma once
// The level part of a level's release file ("%s_level_%d.raw", right after
// the screen part): the start record, the exit pairs and the common part of
// every record; the level's two profile blocks (state and progress, each
// after the screen's own block); the 24-byte star record and the hint's
// 7-byte profile block. Little-endian throughout; every count is capped and
// checked against the bytes left before anything is allocated, and every
// stored index is checked before it is kept.
#include <vector>

#include "VaskUtils/Stream.h"
#include "VaskUtils/Types.h"

constexpr u32 RECORD_ENTRY_SIZE = 10;
constexpr u32 LEVEL_NAME_SIZE = 260;
// A record's fixed fields; its 13 lists and its exit sounds come on top.
constexpr u32 LEVEL_RECORD_FIXED_SIZE = 605;
constexpr u32 LEVEL_RECORD_LIST_COUNT = 13;
constexpr u32 LEVEL_AMBIENT_SOUND_COUNT = 2;
constexpr u32 STAR_RECORD_SIZE = 24;
constexpr u32 HINT_BLOCK_SIZE = 7;
// Caps; a file or profile beyond them is refused as corrupt.
constexpr u32 LEVEL_MAX_EXITS = 1024;
constexpr u32 LEVEL_MAX_QUEUED_TEXTS = 4096;
constexpr u32 LEVEL_MAX_STARS = 256;

constexpr u32 RECORD_ENTRY_NONE = 0xFFFFFFFF;  // no string
constexpr u16 LEVEL_SOUND_NONE = 0xFFFF;
constexpr u16 LEVEL_NO_ACTIVE_STAR = 0xFFFF;
constexpr u32 STAR_NO_OBJECT = 0xFFFFFFFF;

// A text or objective entry of a record.
struct RecordEntry {
    u32 m_nId = RECORD_ENTRY_NONE;  // string id
    u8 m_bFlag = 0;                 // text: repeats; objective: clears it
    u32 m_nSecond = 0;              // kept and saved
    u8 m_bDone = 0;                 // set once a non-repeating entry has fired
};

// An entry's 10 bytes: id, flag, second value, done.
bool ReadRecordEntry(CStream* stream, RecordEntry* entry);
bool WriteRecordEntry(CStream* stream, const RecordEntry& entry);

// A narrow name in a LEVEL_NAME_SIZE field. Read as stored with its last byte
// forced to 0, so the name always ends inside the field before it is widened;
// written only when it ends inside the field.
bool ReadNameField(CStream* stream, char name[LEVEL_NAME_SIZE]);
bool WriteNameField(CStream* stream, const char name[LEVEL_NAME_SIZE]);

// A field that sends the play to a record of the same level: -1 for none, or
// one of its recordCount records. Any other value would leave the level with
// no record to start, so the kinds' readers refuse it and their writers too.
bool RecordTargetValid(i32 record, u32 recordCount);

// An ambient sound of a record as the file gives it (the runtime elapsed,
// delay and played values travel in the progress block).
struct LevelAmbientSound {
    f32 m_fMinDelay = 0.0f;  // frame-ratio units, 30 per second
    f32 m_fMaxDelay = 0.0f;
    u16 m_nSound = LEVEL_SOUND_NONE;
    u8 m_bLoop = 0;
};

// The common part of one record, fields in file order. The two names are
// always zero-terminated within their field once read.
struct LevelRecordData {
    u8 m_nByte4 = 0;
    u32 m_nViewLock = 0;          // non-zero: the view is locked, no zoom
    u8 m_aBytes12[4] = {};        // record bytes 12, 13, 14, 15
    u32 m_nKept = 0;
    f32 m_fValue = 0.0f;
    u8 m_nByte24 = 0;
    u16 m_nWaitingSound = LEVEL_SOUND_NONE;
    RecordEntry m_waiting;
    char m_szText[LEVEL_NAME_SIZE] = {};   // the record's extra background picture
    char m_szMusic[LEVEL_NAME_SIZE] = {};  // music file name
    RecordEntry m_start;
    // Opening lists.
    std::vector<u16> m_aOpenShow;
    std::vector<u16> m_aOpenHide;
    std::vector<u16> m_aOpenLock;
    std::vector<u16> m_aOpenUnlock;
    std::vector<u8> m_aOpenLockTooltips;
    std::vector<u8> m_aOpenUnlockTooltips;
    RecordEntry m_timeOut;
    u16 m_nTimeOutSound = LEVEL_SOUND_NONE;
    RecordEntry m_leave;
    // Closing lists.
    std::vector<u8> m_aCloseLockTooltips;
    std::vector<u8> m_aCloseUnlockTooltips;
    std::vector<u16> m_aCloseUnlockParams;
    std::vector<u16> m_aCloseShow;
    std::vector<u16> m_aCloseHide;
    std::vector<u16> m_aCloseLock;
    std::vector<u16> m_aCloseUnlock;
    LevelAmbientSound m_aAmbient[LEVEL_AMBIENT_SOUND_COUNT];
    std::vector<u16> m_aExitSounds;  // one per exit pair; nothing in the file without exits
    u8 m_bNavigationTake = 0;
};

struct LevelExit {
    u32 m_nObject = 0;  // scene object index
    u32 m_nLevel = 0;   // target level index
};

struct LevelPart {
    u32 m_nStartRecord = 0;
    std::vector<LevelExit> m_aExits;
    std::vector<LevelRecordData> m_aRecords;
};

// The smallest a record can be in the file with exitCount exits.
u64 LevelRecordMinSize(u32 exitCount);

// One record's common part; exitCount exit sounds are read (none when 0). A
// name without a terminator in its field keeps its first 259 bytes.
Result ReadLevelRecord(CStream* stream, u32 exitCount, LevelRecordData* record);
// ERR_FAIL when a list holds more than 255 entries, the exit sounds are not
// exitCount, a name has no terminator in its field, or a write fails.
Result WriteLevelRecord(CStream* stream, u32 exitCount, const LevelRecordData& record);

// The level part for recordCount records (the screen part's) and
// objectCount scene objects. ERR_FAIL on a short read, an exit count above
// its cap or beyond the bytes left, an exit object not below objectCount, or
// a start record not below recordCount (a level needs a record to play);
// *part is unchanged on failure.
Result ReadLevelPart(CStream* stream, u32 recordCount, u32 objectCount, LevelPart* part);
Result WriteLevelPart(CStream* stream, const LevelPart& part);

// The five entries a state block saves per record.
struct LevelRecordEntries {
    RecordEntry m_waiting;
    RecordEntry m_start;
    RecordEntry m_objective;
    RecordEntry m_leave;
    RecordEntry m_leaveObjective;
};

// The level's state block, after the screen state block.
struct LevelState {
    u32 m_nLevelState = 14;
    u32 m_nCurrentRecord = 0;
    u32 m_nWaitingText = RECORD_ENTRY_NONE;
    std::vector<u32> m_aQueue;  // queued in-game text ids, oldest first
    u8 m_bAborted = 0;
    u8 m_bTimeOut = 0;
    std::vector<LevelRecordEntries> m_aRecords;
};

// ERR_FAIL on a short read, a stored record count other than recordCount
// (the level's own), a current record not below it, or a queue count above
// its cap or beyond the bytes left; *state is unchanged on failure.
Result ReadLevelState(CStream* stream, u32 recordCount, LevelState* state);
// ERR_FAIL for what the reader refuses (a current record not below the
// records, a queue above its cap) or a write that fails.
Result WriteLevelState(CStream* stream, const LevelState& state);

// A star as the progress block stores it.
struct StarRecord {
    f32 m_fX = 0.0f;
    f32 m_fY = 0.0f;
    f32 m_fZ = 0.0f;
    u32 m_nFlags = 0;  // the scene objects' flag bits
    f32 m_fFade = 0.0f;
    u32 m_nObject = STAR_NO_OBJECT;  // the object it sits on
};

void EncodeStarRecord(const StarRecord& star, u8 out[STAR_RECORD_SIZE]);
StarRecord DecodeStarRecord(const u8 in[STAR_RECORD_SIZE]);
Result ReadStarRecord(CStream* stream, StarRecord* star);
Result WriteStarRecord(CStream* stream, const StarRecord& star);

// An ambient sound's runtime values for the current record.
struct LevelAmbientProgress {
    f32 m_fElapsed = 0.0f;
    f32 m_fDelay = 0.0f;
    u8 m_bPlayed = 0;
};

// The level's progress block, after the screen progress block.
struct LevelProgress {
    LevelAmbientProgress m_aAmbient[LEVEL_AMBIENT_SOUND_COUNT];
    u16 m_nActiveStar = LEVEL_NO_ACTIVE_STAR;
    std::vector<StarRecord> m_aStars;
};

// ERR_FAIL on a short read, a star count above LEVEL_MAX_STARS or beyond the
// bytes left, or an active star neither below the count nor
// LEVEL_NO_ACTIVE_STAR; *progress is unchanged on failure.
Result ReadLevelProgress(CStream* stream, LevelProgress* progress);
// ERR_FAIL for more than LEVEL_MAX_STARS stars or a write that fails.
Result WriteLevelProgress(CStream* stream, const LevelProgress& progress);

// The hint's profile block, 7 packed bytes.
struct HintBlock {
    u8 m_bEnabled = 0;
    f32 m_fElapsed = 0.0f;
    u16 m_nCount = 0xFFFF;  // 0xFFFF: not set
};

void EncodeHintBlock(const HintBlock& block, u8 out[HINT_BLOCK_SIZE]);
HintBlock DecodeHintBlock(const u8 in[HINT_BLOCK_SIZE]);
Result ReadHintBlock(CStream* stream, HintBlock* block);
Result WriteHintBlock(CStream* stream, const HintBlock& block);
