// The profile reader over arbitrary bytes, as the world reads it: the header
// against the counts it names itself, the record part, the world part, the
// hint and toolbar blocks, the timer's state and the state of each close-up
// the header counts. Whatever is read stays within its caps, and a record or
// world part or a close-up's state read whole writes back to the same bytes.
//
// A close-up's kind and its target and action record counts come with its
// release data, not with the profile: the input's last three bytes per
// close-up give them (kind bit 0: inventory, else simple; then the counts).
//
// In front of those, "MINI" and the shape of a mini-game level (its kind,
// record count and the current record's board or slots) make the target read
// on through that level's state and, as the current level, its progress
// blocks: whatever the kind's block keeps fits the record, and writing it
// gives as many bytes as were read.
#include <cstring>
#include <vector>

#include "KestruneFormats/ConstructFile.h"
#include "KestruneFormats/JigsawPart.h"
#include "KestruneFormats/LevelPart.h"
#include "KestruneFormats/Match3Part.h"
#include "KestruneFormats/OverlayParts.h"
#include "KestruneFormats/ProfileFile.h"
#include "KestruneFormats/ScreenRelease.h"
#include "KestruneFormats/ShootPart.h"
#include "KestruneFormats/SlidingPart.h"
#include "KestruneFormats/ToolbarBlock.h"
#include "KestruneFormats/TooltipPart.h"
#include "VaskUtils/Stream.h"

namespace {

u32 U32At(const u8* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<u32>(p[3]) << 24); }

// The bytes from `from` to the stream's position written back must equal the input there.
template <class Write>
void ExpectSameBytes(const u8* input, u32 from, u32 to, Write write) {
    CStream_Static out(STREAM_WRITE | STREAM_NO_BUFFER | STREAM_GROWABLE, nullptr, 0);
    if (Failed(out.Open()) || !write(&out)) __builtin_trap();
    if (out.GetSize() != to - from || std::memcmp(out.GetData(), input + from, to - from) != 0) __builtin_trap();
}

// A screen's state block for as many objects as it names (the release data's count).
bool ReadAnyScreenState(CStream* stream, std::vector<ScreenLayeredObject>* objects) {
    const u32 at = stream->Tell();
    u32 count = 0;
    if (!stream->ReadU32(&count) || count > SCREEN_MAX_OBJECTS || !stream->Seek(static_cast<i32>(at), STREAM_SEEK_SET)) {
        return false;
    }
    objects->assign(count, ScreenLayeredObject{});
    return Succeeded(ReadScreenState(stream, objects->data(), count));
}

// One close-up's state blocks, as its kind reads them after the screen's;
// false when one does not read.
bool ReadTooltipStates(CStream* stream, const u8* input, const u8 shape[3]) {
    const bool inventory = (shape[0] & 1) != 0;
    const u32 targets = shape[1];
    const u32 records = shape[2];
    std::vector<ScreenLayeredObject> objects;
    TooltipState state;
    if (!ReadAnyScreenState(stream, &objects) || Failed(ReadTooltipState(stream, &state))) return false;
    // an unknown state reads as closed, and the progress stays in 0..1
    if (state.m_nState >= TOOLTIP_STORED_STATE_COUNT || !(state.m_fProgress >= 0.0f && state.m_fProgress <= 1.0f) ||
        state.m_aQueue.size() > TOOLTIP_MAX_QUEUED_TEXTS) {
        __builtin_trap();
    }
    if (!inventory) {
        TooltipSimpleState simple;
        return Succeeded(ReadTooltipSimpleState(stream, &simple));
    }
    const u32 at = stream->Tell();
    TooltipInventoryState kindState;
    if (Failed(ReadTooltipInventoryState(stream, targets, records, &kindState))) return false;
    if (kindState.m_aUsesLeft.size() != targets || kindState.m_aArmed.size() != records) __builtin_trap();
    ExpectSameBytes(input, at, stream->Tell(), [&](CStream* s) {
        return Succeeded(WriteTooltipInventoryState(s, targets, records, kindState));
    });
    return true;
}

// "MINI", kind (bit 1: jigsaw, else bit 2: sliding, else bit 0: shoot, else
// match-three), record count, then match-three: atlas columns, atlas rows,
// columns, rows, kinds, first kind; shoot: grid byte, columns, rows, target
// count and two unused bytes; jigsaw: columns, rows, gap piece (u16), mode
// flags, scramble moves; sliding: six unused bytes (the record is
// SlidingFuzzRecord).
constexpr char kMiniGameMark[4] = {'M', 'I', 'N', 'I'};
constexpr std::size_t kMiniGameShapeSize = 4 + 1 + 1 + 6;

// A screen's progress block for as many subsets as it names.
bool ReadAnyScreenProgress(CStream* stream) {
    const u32 at = stream->Tell();
    u32 count = 0;
    if (!stream->ReadU32(&count) || !stream->Seek(static_cast<i32>(at), STREAM_SEEK_SET)) return false;
    std::vector<u32> snapshot;
    return Succeeded(ReadScreenProgress(stream, count, &snapshot));
}

// The written block must be as long as the one read.
template <class Write>
void ExpectSameSize(u32 from, u32 to, Write write) {
    CStream_Static out(STREAM_WRITE | STREAM_NO_BUFFER | STREAM_GROWABLE, nullptr, 0);
    if (Failed(out.Open()) || !write(&out) || out.GetSize() != to - from) __builtin_trap();
}

// A jigsaw board of the shape's size, its masks clear: the pieces read are a
// permutation of it.
void ReadJigsawProgressOf(CStream* stream, const u8* f, u32 at) {
    JigsawRecordPart record;
    record.m_nColumns = f[0], record.m_nRows = f[1];
    record.m_nGapPiece = static_cast<u16>(f[2] | f[3] << 8);
    record.m_nModeFlags = f[4], record.m_nScrambleMoves = f[5];
    const u32 pieces = JigsawPieceCount(record);
    record.m_aColumnMask.assign(record.m_nColumns, 0);
    record.m_aRowMask.assign(record.m_nRows, 0);
    record.m_aMaskA.assign(pieces, 0);
    record.m_aMaskB.assign(pieces, 0);
    JigsawProgress board;
    if (Failed(ReadJigsawProgress(stream, record, &board))) return;
    if (!JigsawRecordValid(record) || board.m_aPieces.size() != pieces) __builtin_trap();
    std::vector<bool> seen(pieces, false);
    for (const JigsawPieceData& piece : board.m_aPieces) {
        if (piece.m_nPiece >= pieces || seen[piece.m_nPiece] || piece.m_nTurn >= JIGSAW_TURN_COUNT) __builtin_trap();
        seen[piece.m_nPiece] = true;
    }
    if (board.m_nSelectedPiece != JIGSAW_NO_SELECTION && board.m_nSelectedPiece >= pieces) __builtin_trap();
    ExpectSameSize(at, stream->Tell(), [&](CStream* s) { return Succeeded(WriteJigsawProgress(s, record, board)); });
}

// A sliding record too rich for the shape bytes: on a 3 x 3 board the key
// (two cells down, sliding vertically) at (0, 0), a crate (one cell, both
// axes) at (2, 2), goals at (0, 1) and (0, 2).
SlidingRecordPart SlidingFuzzRecord() {
    SlidingRecordPart r;
    r.m_nPictureColumns = r.m_nPictureRows = 3;
    r.m_aPictureCells.assign(9, 1);
    r.m_aShapes = {{{{0, 0, 0}, {0, 1, 0}}, SLIDING_AXIS_VERTICAL},
                   {{{0, 0, 0}}, SLIDING_AXIS_HORIZONTAL | SLIDING_AXIS_VERTICAL}};
    r.m_nColumns = r.m_nRows = 3;
    r.m_aStartLayout.assign(9, SlidingCell{});
    r.m_aStartLayout[0] = {0, 0, 0, 0, 0, SLIDING_FLAG_KEY};
    r.m_aStartLayout[3] = {0, 0, 3, 0, 0, SLIDING_FLAG_KEY | SLIDING_FLAG_GOAL};
    r.m_aStartLayout[6].m_nFlags = SLIDING_FLAG_GOAL;
    r.m_aStartLayout[8] = {2, 2, 8, 1, 1, 0};
    r.m_aHelpLayout = r.m_aStartLayout;
    return r;
}

// A mini-game level's state (the screen's and the level's blocks: the kinds
// add nothing), then its progress as the current level.
void ReadMiniGame(CStream* stream, const u8 shape[kMiniGameShapeSize]) {
    const bool jigsaw = (shape[4] & 2) != 0;
    const bool sliding = (shape[4] & 4) != 0;
    const bool shoot = (shape[4] & 1) != 0;
    const u32 records = shape[5];
    const u8* f = shape + 6;
    std::vector<ScreenLayeredObject> objects;
    LevelState state;
    LevelProgress progress;
    if (!ReadAnyScreenState(stream, &objects) || Failed(ReadLevelState(stream, records, &state))) return;
    if (!ReadAnyScreenProgress(stream) || Failed(ReadLevelProgress(stream, &progress))) return;
    const u32 at = stream->Tell();
    if (jigsaw) {
        ReadJigsawProgressOf(stream, f, at);
        return;
    }
    if (sliding) {
        const SlidingRecordPart record = SlidingFuzzRecord();
        SlidingProgress board;
        if (Failed(ReadSlidingProgress(stream, record, &board))) return;
        if (!SlidingBoardValid(board.m_aBoard, record)) __builtin_trap();
        ExpectSameSize(at, stream->Tell(), [&](CStream* s) { return Succeeded(WriteSlidingProgress(s, record, board)); });
        return;
    }
    if (!shoot) {
        Match3RecordPart record;
        record.m_nAtlasColumns = f[0], record.m_nAtlasRows = f[1], record.m_nColumns = f[2], record.m_nRows = f[3];
        record.m_nKindCount = f[4], record.m_nFirstKind = f[5];
        Match3Progress board;
        if (Failed(ReadMatch3Progress(stream, record, &board))) return;
        const u32 cells = u32(record.m_nColumns) * record.m_nRows;
        if (!Match3RecordValid(record) || board.m_aCells.size() != cells) __builtin_trap();
        for (const Match3CellData& cell : board.m_aCells) {
            if (cell.m_nKind < record.m_nFirstKind || cell.m_nKind >= record.m_nFirstKind + record.m_nKindCount) {
                __builtin_trap();
            }
        }
        if (board.m_nSelectedCell != MATCH3_NO_SELECTION && board.m_nSelectedCell >= cells) __builtin_trap();
        ExpectSameSize(at, stream->Tell(), [&](CStream* s) { return Succeeded(WriteMatch3Progress(s, record, board)); });
        return;
    }
    ShootRecordPart record;
    record.m_bGrid = f[0], record.m_nColumns = f[1], record.m_nRows = f[2];
    const u32 targets = f[3];
    ShootProgress slots;
    if (Failed(ReadShootProgress(stream, record, targets, &slots))) return;
    if (slots.m_aSlots.size() != ShootSlotCount(record, targets)) __builtin_trap();
    for (const ShootSlotData& slot : slots.m_aSlots) {
        if (slot.m_nState >= SHOOT_STORED_SLOT_STATE_COUNT) __builtin_trap();
        if (slot.m_nTarget != SHOOT_NO_TARGET && slot.m_nTarget >= targets) __builtin_trap();
    }
    ExpectSameSize(at, stream->Tell(),
                   [&](CStream* s) { return Succeeded(WriteShootProgress(s, record, targets, slots)); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size) {
    if (size < PROFILE_HEADER_SIZE || size > 65536) return 0;
    std::vector<u8> bytes(data, data + size);
    const ProfileCounts counts{U32At(&bytes[2]), U32At(&bytes[6]), U32At(&bytes[10]), U32At(&bytes[14])};
    // the close-ups' shapes at the end, when the input holds them
    const bool shaped = counts.m_nTooltipCount <= CONSTRUCT_MAX_TOOLTIPS &&
                        PROFILE_HEADER_SIZE + 3 * std::size_t(counts.m_nTooltipCount) <= size;
    const std::size_t closeUpShapes = shaped ? size - 3 * std::size_t(counts.m_nTooltipCount) : size;
    std::size_t profileSize = closeUpShapes;
    const u8* miniGame = nullptr;
    if (shaped && profileSize >= PROFILE_HEADER_SIZE + kMiniGameShapeSize &&
        std::memcmp(&bytes[profileSize - kMiniGameShapeSize], kMiniGameMark, sizeof kMiniGameMark) == 0) {
        profileSize -= kMiniGameShapeSize;
        miniGame = &bytes[profileSize];
    }
    CStream_Static stream(STREAM_READ, bytes.data(), static_cast<u32>(profileSize));
    if (Failed(stream.Open())) return 0;
    if (CheckProfileHeader(&stream, counts) != ProfileHeaderFault::NONE) return 0;

    u32 start = stream.Tell();
    ProfileRecordPart record;
    if (Failed(ReadProfileRecordPart(&stream, counts.m_nLevelCount, &record))) return 0;
    if (record.m_aLevelTimes.size() != counts.m_nLevelCount) __builtin_trap();
    if (U32At(&bytes[start + PROFILE_RECORD_FIXED_SIZE - 4]) == PROFILE_HELP_FLAG_COUNT) {
        ExpectSameBytes(bytes.data(), start, stream.Tell(), [&](CStream* s) {
            return Succeeded(WriteProfileRecordPart(s, record, counts.m_nLevelCount));
        });
    }

    start = stream.Tell();
    ProfileWorldPart world;
    if (Failed(ReadProfileWorldPart(&stream, counts.m_nLevelCount, &world))) return 0;
    if (world.m_nCurrentLevel >= static_cast<i64>(counts.m_nLevelCount) || world.m_nCurrentLevel < -1) __builtin_trap();
    if (world.m_nRequestedLevel >= static_cast<i64>(counts.m_nLevelCount) || world.m_nRestoreRecord < -1) {
        __builtin_trap();
    }
    ExpectSameBytes(bytes.data(), start, stream.Tell(),
                    [&](CStream* s) { return Succeeded(WriteProfileWorldPart(s, world)); });

    HintBlock hint;
    ToolbarProfileBlock toolbar;
    if (Failed(ReadHintBlock(&stream, &hint)) || Failed(ReadToolbarProfileBlock(&stream, &toolbar))) return 0;
    if (toolbar.m_aRecords.size() > TOOLBAR_MAX_RECORDS) __builtin_trap();

    std::vector<ScreenLayeredObject> timerObjects;
    TimerState timer;
    if (!shaped || !ReadAnyScreenState(&stream, &timerObjects) || Failed(ReadTimerState(&stream, &timer))) return 0;
    for (u32 t = 0; t < counts.m_nTooltipCount; ++t) {
        if (!ReadTooltipStates(&stream, bytes.data(), &bytes[closeUpShapes + 3 * t])) return 0;
    }
    if (miniGame) ReadMiniGame(&stream, miniGame);
    return 0;
}
