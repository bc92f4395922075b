#pragma once
// The find-the-objects level's own part of its release file ("%s_level_%d.raw",
// right after the level part): each record's scene part, then the trailer
// (toolbar item sizes, the switch and swing bytes, the pixel masks). Also the
// scene's additions to the level's state block. Little-endian throughout;
// every count is capped and checked against the bytes left before anything is
// allocated, and every mode and object index is checked as it is read, so a
// level that would send the play out of its tables is refused at load.
#include <vector>

#include "KestruneFormats/LevelPart.h"
#include "KestruneFormats/ScreenRelease.h"
#include "VaskUtils/Stream.h"
#include "VaskUtils/Types.h"

// Modes of the scene (the level state holds one).
constexpr u32 ZUB_MODE_EXTRA = 0;
constexpr u32 ZUB_MODE_HIDDEN = 1;
constexpr u32 ZUB_MODE_COLLECTION = 2;
constexpr u32 ZUB_MODE_BONUS = 3;
constexpr u32 ZUB_MODE_NAVIGATION = 6;
constexpr u32 ZUB_MODE_QUIZ = 7;
constexpr u32 ZUB_MODE_RECORD_START = 14;  // starts the record from its beginning; never stored as the mode

constexpr u32 ZUB_MODE_ENTRY_COUNT = 4;  // one entry per finding mode 0..3
constexpr u32 ZUB_ANSWER_COUNT = 4;
constexpr u32 ZUB_SOUND_KIND_COUNT = 4;  // found and list sounds, per object kind 0..3
constexpr u32 ZUB_NO_TIMER = 0xFFFFFFFF;
constexpr i32 ZUB_NO_TARGET = -1;  // record or level not used
constexpr u32 ZUB_QUIZ_NONE = 0xFFFFFFFF;
constexpr u32 ZUB_QUIZ_ONE_COLUMN = 1;
// Entry sizes of the scene's action lists in the file.
constexpr u32 ZUB_OBJECT_LIST_ENTRY_SIZE = 2;   // negative, interface, show, hide, lock, unlock, unlock params
constexpr u32 ZUB_TOOLTIP_LIST_ENTRY_SIZE = 1;  // lock and unlock close-ups
constexpr u32 ZUB_ADDIN_LIST_ENTRY_SIZE = 4;    // close-up additions
// Caps; a file or profile beyond them is refused as corrupt.
constexpr u32 ZUB_MAX_OBJECTS = 256;
constexpr u32 ZUB_MAX_MASKS = 255;              // the count is a byte
constexpr u32 ZUB_MAX_MASK_WORDS = 4096 * 4096 / 32;  // a 4096 x 4096 picture

// A mode the record starts in or goes on to: a finding mode, navigation or the quiz.
bool ZubModeValid(u32 mode);
// After a negative click: as ZubModeValid, or ZUB_MODE_RECORD_START.
bool ZubNegativeModeValid(u32 mode);

// One outcome of a quiz answer. The lists hold one value per entry (the
// action-list stream form): close-up additions 4 bytes, the others 2.
struct ZubOutcomeData {
    u32 m_nMessage = RECORD_ENTRY_NONE;  // string id
    std::vector<u32> m_aAddinTooltips;
    std::vector<u32> m_aShowObjects;
    std::vector<u32> m_aHideObjects;
    std::vector<u32> m_aLockObjects;
    std::vector<u32> m_aUnlockObjects;
    std::vector<u32> m_aUnlockParams;
    i32 m_nRecord = ZUB_NO_TARGET;
    i32 m_nLevel = ZUB_NO_TARGET;
    u16 m_nSound = LEVEL_SOUND_NONE;
};

// A quiz answer. The file holds m_right's six lists only when m_bCorrect is
// set, so they stay empty (and must be empty to be written) when it is clear.
struct ZubAnswerData {
    u32 m_nText = RECORD_ENTRY_NONE;  // string id; none: no answer in this place
    u8 m_bCorrect = 0;
    ZubOutcomeData m_right;
    ZubOutcomeData m_wrong;
};

// A finding mode's entry, fields in file order (burst before sparkle). Its
// objective is not in the file: it travels in the state block only.
struct ZubModeData {
    u8 m_nBurstEffect = 0;
    u8 m_nSparkleEffect = 0;
    RecordEntry m_msgStart;
    RecordEntry m_msgEnd;
    u8 m_bRandom = 0;
    u32 m_nTimerSeconds = ZUB_NO_TIMER;
    u8 m_bFlashlight = 0;
    u8 m_nKept = 0;  // kept, not used by the scene
    u8 m_bAnyEnabled = 0;
    i32 m_nNextRecord = ZUB_NO_TARGET;
    i32 m_nNextLevel = ZUB_NO_TARGET;
    u32 m_nNextMode = ZUB_MODE_NAVIGATION;
    std::vector<u32> m_aLockTooltips;    // 1-byte entries
    std::vector<u32> m_aUnlockTooltips;  // 1-byte entries
    std::vector<u32> m_aListObjects;     // object indices; empty: every object of the mode's kind
};

// An object's companions; the low 16 bits of each entry are an object index.
struct ZubCompanionsData {
    u16 m_nValue = 0;  // kept, not used by the scene
    std::vector<u32> m_aEntries;
};

// The scene's part of one record (it follows the common part), fields in
// file order. The per-object tables hold one value per scene object.
struct ZubRecordPart {
    u32 m_nToolbarMaxShown = 0;
    u32 m_nRandomGroups = 0;
    u32 m_nFirstMode = ZUB_MODE_NAVIGATION;
    std::vector<u32> m_aNegativeObjects;  // low byte object, high byte level
    i32 m_nNegativeRecord = ZUB_NO_TARGET;
    i32 m_nNegativeLevel = ZUB_NO_TARGET;
    u32 m_nNegativeMode = ZUB_MODE_RECORD_START;
    RecordEntry m_msgNegative;
    std::vector<u32> m_aInterfaceObjects;  // low byte object, high byte level
    ZubModeData m_aModes[ZUB_MODE_ENTRY_COUNT];
    std::vector<u8> m_aNoEffect;
    std::vector<u8> m_aSparkle;
    std::vector<ZubCompanionsData> m_aCompanions;
    u16 m_nAnySound = LEVEL_SOUND_NONE;
    u8 m_nAnySparkleEffect = 0;
    u8 m_nAnyBurstEffect = 0;
    u32 m_nQuizQuestion = ZUB_QUIZ_NONE;
    u32 m_nQuizLayout = 0;
    ZubAnswerData m_aAnswers[ZUB_ANSWER_COUNT];
    u16 m_aFoundSounds[ZUB_SOUND_KIND_COUNT] = {LEVEL_SOUND_NONE, LEVEL_SOUND_NONE, LEVEL_SOUND_NONE,
                                                 LEVEL_SOUND_NONE};
    u16 m_aListSounds[ZUB_SOUND_KIND_COUNT] = {LEVEL_SOUND_NONE, LEVEL_SOUND_NONE, LEVEL_SOUND_NONE,
                                                LEVEL_SOUND_NONE};
};

// A 1-bit mask of an object's picture, 32 pixels a word, low bit first.
struct ZubMaskData {
    std::vector<u32> m_aWords;
};

struct ZubItemSize {
    f32 m_fWidth = 0.0f;
    f32 m_fHeight = 0.0f;
};

// What follows the last record.
struct ZubTrailer {
    std::vector<ZubItemSize> m_aItemSizes;  // one per scene object
    u8 m_bToolbarSwitch = 0;
    u8 m_bSwingDone = 0;
    std::vector<ZubMaskData> m_aMasks;  // at most ZUB_MAX_MASKS
};

struct ZubPart {
    std::vector<ZubRecordPart> m_aRecords;
    ZubTrailer m_trailer;
};

// The smallest a record's scene part can be with objectCount objects.
u64 ZubRecordPartMinSize(u32 objectCount);

// One record's scene part for objectCount objects. ERR_FAIL on a short read,
// a count beyond the bytes left, a first or next mode outside ZubModeValid, a
// negative mode outside ZubNegativeModeValid, a list object or companion
// entry not naming an object below objectCount. The m_right lists of an
// answer whose m_bCorrect is clear are not in the file and stay empty.
// *record is unchanged on failure.
Result ReadZubRecordPart(CStream* stream, u32 objectCount, ZubRecordPart* record);
// ERR_FAIL for what the reader refuses, per-object tables whose size is not
// objectCount, m_right lists on an answer whose m_bCorrect is clear, a list
// too long for its count, or a write that fails.
Result WriteZubRecordPart(CStream* stream, u32 objectCount, const ZubRecordPart& record);

// ERR_FAIL on a short read, a mask count above ZUB_MAX_MASKS, or a word count
// above ZUB_MAX_MASK_WORDS or beyond the bytes left; *trailer is unchanged on
// failure.
Result ReadZubTrailer(CStream* stream, u32 objectCount, ZubTrailer* trailer);
Result WriteZubTrailer(CStream* stream, u32 objectCount, const ZubTrailer& trailer);

// The whole part: recordCount record parts, then the trailer. ERR_FAIL when
// objectCount is above ZUB_MAX_OBJECTS, a negative, next or answer record is
// neither -1 nor below recordCount, or as the readers above; *part is
// unchanged on failure.
Result ReadZubPart(CStream* stream, u32 recordCount, u32 objectCount, ZubPart* part);
// ERR_FAIL when the part does not hold recordCount records, or as the writers above.
Result WriteZubPart(CStream* stream, u32 recordCount, u32 objectCount, const ZubPart& part);

// What the scene part alone cannot check, once the screen part is read: every
// record has its object entry table, every chained entry (low 16 bits) names
// an object, and, when the level has masks, every object's mask index is below
// their count (a level without masks makes no mask tests).
Result CheckZubScreenPart(const ScreenPart& screen, const ZubTrailer& trailer);

// A mode entry's three entries as the state block saves them.
struct ZubModeState {
    RecordEntry m_objective;
    RecordEntry m_msgStart;
    RecordEntry m_msgEnd;
};

// What the state block saves per record; the tables hold one value per scene object.
struct ZubRecordState {
    RecordEntry m_msgNegative;
    u8 m_nNegativeEffect = 0;
    ZubModeState m_aModes[ZUB_MODE_ENTRY_COUNT];
    std::vector<u8> m_aEffectDone;
    std::vector<u16> m_aCompanionCounts;
};

// The scene's state, after the level's state block.
struct ZubState {
    i32 m_nPendingNegative = -1;  // object index, -1 none
    u8 m_bBusy = 0;
    u8 m_bNegativeWasVisible = 1;
    std::vector<ZubRecordState> m_aRecords;
};

// ERR_FAIL on a short read, a stored record count other than recordCount, a
// pending negative object neither -1 nor below objectCount, or objectCount
// above ZUB_MAX_OBJECTS; *state is unchanged on failure.
Result ReadZubState(CStream* stream, u32 recordCount, u32 objectCount, ZubState* state);
// ERR_FAIL for what the reader refuses, records that are not recordCount or
// tables whose size is not objectCount, or a write that fails.
Result WriteZubState(CStream* stream, u32 recordCount, u32 objectCount, const ZubState& state);
