#pragma once
// The close-ups' parts of their release files ("%s_tooltip_%d.raw", right
// after the screen part): the close-up part every kind has (locked byte,
// initial state, slide width, targets, the record's open/close sound), then
// the inventory or simple kind's own part. Also the three close-up blocks of
// the profile, each after the one before it: the close-up state after the
// screen state, then the kind's state. Little-endian throughout; every count
// is capped and checked against the bytes left before anything is allocated,
// and every object and target index is checked as it is read, so a close-up
// that would send the play out of its tables is refused at load.
#include <vector>

#include "KestruneFormats/LevelPart.h"
#include "VaskUtils/Stream.h"
#include "VaskUtils/Types.h"

// A close-up has exactly one record (its entry table and its open/close sound).
constexpr u32 TOOLTIP_RECORD_COUNT = 1;
// States as stored: 0 open, 1 closed, 2 opening, 3 closing.
constexpr u32 TOOLTIP_STORED_STATE_COUNT = 4;
constexpr u32 TOOLTIP_STORED_CLOSED = 1;
constexpr u16 TOOLTIP_NO_OBJECT = 0xFFFF;   // a target without its object
constexpr u32 TOOLTIP_NO_ITEM = 0xFFFFFFFF;  // no held item
// Entry size of the close-ups' action lists in the file (object references,
// and level and record for UnlockParams).
constexpr u32 TOOLTIP_LIST_ENTRY_SIZE = 2;
// Caps; a file or profile beyond them is refused as corrupt.
constexpr u32 TOOLTIP_MAX_TARGETS = 256;
constexpr u32 TOOLTIP_MAX_ACCEPTED = 256;        // accepted items of one target
constexpr u32 TOOLTIP_MAX_ACTION_RECORDS = 256;
constexpr u32 TOOLTIP_MAX_QUEUED_TEXTS = 256;

// The common part of every close-up target: its object and the two keys
// that name it (AddinTooltips lists, items).
struct TooltipTarget {
    u16 m_nObject = TOOLTIP_NO_OBJECT;  // object index of the close-up
    u16 m_nKey = 0;
    u16 m_nKey2 = 0;
};

// The close-up part, after the screen part, fields in file order (the
// targets come after the sound).
struct TooltipPart {
    u8 m_bLocked = 0;
    u32 m_nState = TOOLTIP_STORED_CLOSED;
    f32 m_fSlideWidth = 0.0f;  // as stored: the screen scales it
    u16 m_nSound = LEVEL_SOUND_NONE;  // the record's open/close sound
    std::vector<TooltipTarget> m_aTargets;
};

// An inventory target's own fields (its common part is the close-up part's
// target of the same index).
struct TooltipInventoryTargetData {
    std::vector<u32> m_aAccepted;  // item ids: level << 16 | item
    u16 m_nUses = 0;
    u32 m_nUseText = RECORD_ENTRY_NONE;  // string ids
    u16 m_nUseSound = LEVEL_SOUND_NONE;
    u32 m_nWrongText = RECORD_ENTRY_NONE;
    u16 m_nWrongSound = LEVEL_SOUND_NONE;
    u32 m_nLastUseText = RECORD_ENTRY_NONE;
};

// An inventory action record. Its armed value is not in the file: it
// travels in the state block only. The lists hold one value per entry (the
// action-list stream form, 2 bytes an entry).
struct TooltipActionRecordData {
    std::vector<u16> m_aWatched;  // target indices
    u32 m_nText = RECORD_ENTRY_NONE;
    std::vector<u32> m_aUnlockParams;
    std::vector<u32> m_aShowObjects;
    std::vector<u32> m_aHideObjects;
    std::vector<u32> m_aLockObjects;
    std::vector<u32> m_aUnlockObjects;
    u16 m_nSound = LEVEL_SOUND_NONE;
};

// The inventory close-up's part, after the close-up part: one entry per target.
struct TooltipInventoryPart {
    std::vector<TooltipInventoryTargetData> m_aTargets;
    std::vector<TooltipActionRecordData> m_aRecords;
};

// The simple close-up's part, after the close-up part: each target's text,
// then the rest of its single record.
struct TooltipSimplePart {
    std::vector<u32> m_aTargetTexts;  // one per target
    u32 m_nCompletionText = RECORD_ENTRY_NONE;
    std::vector<u32> m_aUnlockParams;
    std::vector<u32> m_aShowObjects;
    std::vector<u32> m_aHideObjects;
    std::vector<u32> m_aLockObjects;
    std::vector<u32> m_aUnlockObjects;
    u16 m_nCompletionSound = LEVEL_SOUND_NONE;
};

// The close-up part for the screen part's recordCount records and
// objectCount objects. ERR_FAIL on a short read, a record count other than
// TOOLTIP_RECORD_COUNT, a state outside 0..3, a target count above its cap or
// beyond the bytes left, or a target object neither below objectCount nor
// TOOLTIP_NO_OBJECT; *part is unchanged on failure.
Result ReadTooltipPart(CStream* stream, u32 recordCount, u32 objectCount, TooltipPart* part);
// ERR_FAIL for what the reader refuses, or a write that fails.
Result WriteTooltipPart(CStream* stream, u32 recordCount, u32 objectCount, const TooltipPart& part);

// The inventory part for targetCount targets (the close-up part's). ERR_FAIL
// on a short read, an accepted or record count above its cap or beyond the
// bytes left, a watched target not below targetCount, or a list that does not
// read; *part is unchanged on failure.
Result ReadTooltipInventoryPart(CStream* stream, u32 targetCount, TooltipInventoryPart* part);
// ERR_FAIL for what the reader refuses, targets that are not targetCount, a
// list too long for its count byte, or a write that fails.
Result WriteTooltipInventoryPart(CStream* stream, u32 targetCount, const TooltipInventoryPart& part);

// The simple part for targetCount targets. ERR_FAIL on a short read or a
// list that does not read; *part is unchanged on failure.
Result ReadTooltipSimplePart(CStream* stream, u32 targetCount, TooltipSimplePart* part);
// ERR_FAIL when the texts are not targetCount, a list is too long, or a write fails.
Result WriteTooltipSimplePart(CStream* stream, u32 targetCount, const TooltipSimplePart& part);

// The close-up's state block, after the screen state block.
struct TooltipState {
    u8 m_bCompleted = 0;
    u8 m_bLocked = 0;
    f32 m_fProgress = 0.0f;  // opening progress, 0 closed .. 1 open
    u32 m_nState = TOOLTIP_STORED_CLOSED;
    std::vector<u32> m_aQueue;  // pending in-game text ids, oldest first
};

// ERR_FAIL on a short read, or a queue count above its cap or beyond the
// bytes left. A stored state outside 0..3 is read as closed with progress 0;
// a progress that is not finite becomes 0 and one outside 0..1 is clamped.
// *state is unchanged on failure.
Result ReadTooltipState(CStream* stream, TooltipState* state);
// ERR_FAIL for more than TOOLTIP_MAX_QUEUED_TEXTS texts or a write that fails.
Result WriteTooltipState(CStream* stream, const TooltipState& state);

// The inventory close-up's state block, after the close-up state block.
struct TooltipInventoryState {
    u32 m_nHeldItem = TOOLTIP_NO_ITEM;  // level << 16 | item
    std::vector<u16> m_aUsesLeft;       // one per target
    std::vector<u16> m_aArmed;          // one per action record
};

// For the close-up's targetCount targets and recordCount action records.
// ERR_FAIL on a short read or a count above its cap; *state is unchanged on
// failure. The held item is kept as stored: it names a level and one of its
// objects, which only the world can check (TooltipHeldItemValid).
Result ReadTooltipInventoryState(CStream* stream, u32 targetCount, u32 recordCount, TooltipInventoryState* state);
// ERR_FAIL when the tables are not targetCount and recordCount long, or a write fails.
Result WriteTooltipInventoryState(CStream* stream, u32 targetCount, u32 recordCount,
                                  const TooltipInventoryState& state);

// Whether a held item names an existing object of an existing level:
// levelObjectCounts holds each level's object count (0 for a level without
// objects). TOOLTIP_NO_ITEM is valid. A loaded item that is not valid must be
// dropped (TOOLTIP_NO_ITEM), or using it would index past that level's objects.
bool TooltipHeldItemValid(u32 heldItem, const std::vector<u32>& levelObjectCounts);

// The simple close-up's state block, after the close-up state block.
struct TooltipSimpleState {
    u32 m_nCompletionText = RECORD_ENTRY_NONE;
};

Result ReadTooltipSimpleState(CStream* stream, TooltipSimpleState* state);
Result WriteTooltipSimpleState(CStream* stream, const TooltipSimpleState& state);
