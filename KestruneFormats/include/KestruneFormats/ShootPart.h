#pragma once
// The shoot level's own part of its release file ("%s_level_%d.raw", right
// after the level part): the targets, the counter position, then each
// record's tail (323 + 30 K + T bytes with K target types and T targets).
// Also the kind's progress block (after the level's progress block): the
// slots of the current record, the score, the lose text, the buttons and the
// mini-game charges. Little-endian throughout, each field written on its own
// with padding as zero; every count is capped and checked against the bytes
// left, and every index the play follows is checked as it is read.
#include <vector>

#include "KestruneFormats/LevelPart.h"
#include "KestruneFormats/Match3Part.h"
#include "VaskUtils/Stream.h"
#include "VaskUtils/Types.h"

// A slot holds its target in a byte, 0xFF for none, so at most 255 targets.
constexpr u32 SHOOT_MAX_TARGETS = 255;
constexpr u8 SHOOT_NO_TARGET = 0xFF;
constexpr u32 SHOOT_TARGET_SIZE = 8;
constexpr u32 SHOOT_TARGET_TYPE_SIZE = 30;
constexpr u32 SHOOT_RECORD_TAIL_FIXED_SIZE = 323;
constexpr u32 SHOOT_SLOT_SIZE = 16;
constexpr u32 SHOOT_BUTTON_COUNT = 6;  // in-game buttons 0 to 5
// Slot states as stored: 0 appearing, 1 shown, 2 escaping, 3 hit.
constexpr u32 SHOOT_STORED_SLOT_STATE_COUNT = 4;
constexpr i32 SHOOT_NO_RECORD = -1;  // record or level not used

struct ShootTargetData {
    u32 m_nObject = 0;  // scene object index
    u8 m_bEnabled = 0;
};

// A target type, fields in file order (the picture target comes last).
struct ShootTargetTypeData {
    i32 m_nEscapePoints = 0;
    i32 m_nHitPoints = 0;
    u8 m_nEffect = 0;
    u16 m_nHitSound = LEVEL_SOUND_NONE;
    f32 m_fAppearTime = 0.0f;  // seconds
    f32 m_fLeaveTime = 0.0f;
    RecordEntry m_help;
    u8 m_nPictureTarget = 0;  // target index
};

// One record's tail, fields in file order.
struct ShootRecordPart {
    u8 m_bGrid = 0;
    u8 m_nColumns = 0;
    u8 m_nRows = 0;
    f32 m_fGridOffsetY = 0.0f;
    char m_szTexture[LEVEL_NAME_SIZE] = {};  // empty: the targets keep their textures
    u8 m_nMinDelay = 0;                       // seconds between waves
    u8 m_nMaxDelay = 0;
    u8 m_nMaxWave = 0;
    u8 m_nMinStay = 0;  // seconds shown
    u8 m_nMaxStay = 0;
    u32 m_nKept1 = 0;  // kept, not used by the play
    i32 m_nNextRecord = SHOOT_NO_RECORD;
    i32 m_nNextLevel = SHOOT_NO_RECORD;
    u32 m_nKept2 = 0;  // kept, not used by the play
    i32 m_nGoal = 0;
    i32 m_nSolvePoints = 0;
    i32 m_nLoseScore = 0;
    f32 m_fSolvePopupTime = 0.0f;
    u16 m_nReleaseSound = LEVEL_SOUND_NONE;
    u16 m_nMissSound = LEVEL_SOUND_NONE;
    u16 m_nGoalSound = LEVEL_SOUND_NONE;
    std::vector<ShootTargetTypeData> m_aTypes;  // at most 255
    std::vector<u8> m_aTargetType;              // one type index per target
    RecordEntry m_msgLose;
    u16 m_nHintReward = 0;
};

struct ShootPart {
    std::vector<ShootTargetData> m_aTargets;  // at most SHOOT_MAX_TARGETS
    f32 m_fCounterX = 0.0f;                   // scene coordinates
    f32 m_fCounterY = 0.0f;
    std::vector<ShootRecordPart> m_aRecords;
};

// The smallest a record's tail can be with targetCount targets.
u64 ShootRecordPartMinSize(u32 targetCount);

// One record's tail for targetCount targets. ERR_FAIL on a short read,
// targetCount above SHOOT_MAX_TARGETS, a type index not below the type count
// or a picture target not below targetCount; *record is unchanged on failure.
Result ReadShootRecordPart(CStream* stream, u32 targetCount, ShootRecordPart* record);
// ERR_FAIL for what the reader refuses, a target-type table that is not
// targetCount long, more than 255 types, a name without a terminator in its
// field, or a write that fails.
Result WriteShootRecordPart(CStream* stream, u32 targetCount, const ShootRecordPart& record);

// The whole part for recordCount records and objectCount scene objects.
// ERR_FAIL on a short read, more than SHOOT_MAX_TARGETS targets, targets or
// records beyond the bytes left, a target object not below objectCount, a tail
// the record reader refuses, or a next record neither -1 nor below
// recordCount; *part is unchanged on failure.
Result ReadShootPart(CStream* stream, u32 recordCount, u32 objectCount, ShootPart* part);
// ERR_FAIL for what the reader refuses, records that are not recordCount, or
// a write that fails.
Result WriteShootPart(CStream* stream, u32 recordCount, u32 objectCount, const ShootPart& part);

// The record's slot count: its grid's cells in a grid record, else one per target.
u32 ShootSlotCount(const ShootRecordPart& record, u32 targetCount);

// A slot as the progress block stores it (16 bytes with its padding).
struct ShootSlotData {
    u8 m_nTarget = SHOOT_NO_TARGET;
    f32 m_fPhase = 0.0f;  // 0 .. 1
    u8 m_nStay = 0;       // whole seconds
    u32 m_nState = 0;     // 0 appearing, 1 shown, 2 escaping, 3 hit
};

// The kind's progress block, after the level's progress block.
struct ShootProgress {
    std::vector<ShootSlotData> m_aSlots;  // ShootSlotCount of the current record
    i32 m_nScore = 0;
    u8 m_bGoalReached = 0;
    RecordEntry m_msgLose;  // the current record's, as it stands
    u8 m_abButtons[SHOOT_BUTTON_COUNT] = {};
    MiniGameCharges m_charges;
};

// Whether the slots fit the record: one per slot, each in a known state and
// empty or holding a target below targetCount with a finite phase in 0..1
// (an emptied slot keeps the phase it ended with), and finite charges.
bool ShootProgressValid(const ShootProgress& progress, const ShootRecordPart& record, u32 targetCount);

// The progress block for the current record of a level with targetCount
// targets. ERR_FAIL on a short read, slots beyond the bytes left, or a block
// ShootProgressValid refuses; *progress is unchanged on failure.
Result ReadShootProgress(CStream* stream, const ShootRecordPart& record, u32 targetCount, ShootProgress* progress);
// ERR_FAIL for what the reader refuses or a write that fails.
Result WriteShootProgress(CStream* stream, const ShootRecordPart& record, u32 targetCount,
                          const ShootProgress& progress);
