#pragma once
// The screen part that opens every screen's release file (after the raw
// header): visibility, background size, record and object counts, the
// 71-byte object records, each record's object entries and the per-object
// order table. Also the two profile blocks of a screen (state and progress).
// Little-endian throughout; every count is capped and every index checked
// before anything is allocated or indexed with it.
#include <memory>
#include <vector>

#include "VaskUtils/Stream.h"
#include "VaskUtils/Types.h"

constexpr u32 SCREEN_OBJECT_RECORD_SIZE = 71;
// Caps of a screen part; a file beyond them is refused as corrupt.
constexpr u32 SCREEN_MAX_OBJECTS = 4096;
constexpr u32 SCREEN_MAX_RECORDS = 1024;

// Flag word of a scene object.
constexpr u32 OBJECT_VISIBLE = 0x01;
constexpr u32 OBJECT_UNLOCKED = 0x02;
constexpr u32 OBJECT_TOOLTIP_UNLOCKED = 0x04;
constexpr u32 OBJECT_FADING_IN = 0x08;
constexpr u32 OBJECT_FADING_OUT = 0x10;
constexpr u32 OBJECT_NEGATIVE = 0x20;
constexpr u32 OBJECT_INTERFACE = 0x40;

// Object kinds the screen framework tests.
constexpr u32 OBJECT_KIND_HIDDEN = 1;
constexpr u32 OBJECT_KIND_EXIT = 6;
constexpr u32 OBJECT_KIND_ANY = 8;

// One scene object, in memory order (the file has the flag word before the
// item key).
struct ScreenLayeredObject {
    u8 m_nHeader = 0;
    u32 m_nKind = 0;
    u32 m_nItemKey = 0;
    u32 m_nFlags = 0;
    f32 m_fFade = 0.0f;  // not in the file
    f32 m_vPosition[3] = {};   // drawing position
    f32 m_vReference[3] = {};  // picking position
    u8 m_nOccluder = 0;
    f32 m_fHintSize = 0.0f;
    u16 m_nLinkedTooltip = 0;  // 1-based, 0: none
    f32 m_fParallaxX = 0.0f;
    f32 m_fParallaxY = 0.0f;
    u8 m_nOccluder2 = 0;
    u8 m_nKept = 0;
    u8 m_nMaskIndex = 0;
    f32 m_aRect[4] = {};  // left, top, right, bottom
};

// An object's entry in one record: its state byte and its list (count = size, at most 0xFFFF).
struct ScreenObjectEntry {
    u8 m_nState = 0;
    std::vector<u32> m_aList;
};
// A record's entry table: one entry per scene object.
using ScreenEntryTable = std::vector<ScreenObjectEntry>;

struct ScreenPartHeader {
    u8 m_bVisible = 1;
    f32 m_fBackgroundWidth = 0.0f;
    f32 m_fBackgroundHeight = 0.0f;
    u32 m_nRecordCount = 0;
    u32 m_nObjectCount = 0;
};

struct ScreenPart {
    ScreenPartHeader m_header;
    std::vector<ScreenLayeredObject> m_aObjects;
    // With record tables: one slot per record, null where the presence word
    // was 0. Without: empty, and nothing is stored for the records.
    std::vector<std::unique_ptr<ScreenEntryTable>> m_aRecordTables;
    std::vector<u16> m_aOrder;
};

// The first 17 bytes. ERR_FAIL on a short read, a count above its cap, or a
// background size that is not finite or not above 0 (the view divides by it).
Result ReadScreenPartHeader(CStream* stream, ScreenPartHeader* header);
// The rest, for part->m_header's counts. recordTables: whether the screen
// kind keeps entry tables for its records (levels, close-ups, labels); when
// false nothing is read for the records. ERR_FAIL on a short read or an order
// value not below the object count; what was read stays in part.
Result ReadScreenPartBody(CStream* stream, bool recordTables, ScreenPart* part);
Result ReadScreenPart(CStream* stream, bool recordTables, ScreenPart* part);
// With recordTables, m_aRecordTables must hold one slot per record.
Result WriteScreenPart(CStream* stream, const ScreenPart& part, bool recordTables);

Result ReadScreenObject(CStream* stream, ScreenLayeredObject* object);
Result WriteScreenObject(CStream* stream, const ScreenLayeredObject& object);

// State block: u32 count, then each object's flag word and fade value. A
// count other than objectCount is ERR_FAIL before anything is stored.
Result WriteScreenState(CStream* stream, const ScreenLayeredObject* objects, u32 objectCount);
Result ReadScreenState(CStream* stream, ScreenLayeredObject* objects, u32 objectCount);
// Progress block: u32 n, then n flag words; an empty snapshot writes a single 0.
Result WriteScreenProgress(CStream* stream, const std::vector<u32>& snapshot);
// n must be 0 (no snapshot: *snapshot left empty) or subsetCount.
Result ReadScreenProgress(CStream* stream, u32 subsetCount, std::vector<u32>* snapshot);
