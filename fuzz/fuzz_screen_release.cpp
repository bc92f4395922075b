// A release file body over arbitrary bytes: the screen part (with or without
// record tables, by bit 0 of the first byte), then the menu-scene, labels,
// timer or level part, the level part followed by a level's state and
// progress blocks, a find-the-objects level's release data (level part,
// scene part) alone or followed by its state blocks, or an inventory or a
// simple close-up's release data (close-up part, kind part) alone or followed
// by its state blocks, or a match-three, shoot or sliding level's release data (level
// part, kind part) alone or followed by the level's state block and the
// progress blocks of its current record, or a jigsaw level's likewise (by
// the first byte's next bits). What a successful read
// keeps indexes only inside the screen's objects and records, and writing it
// gives as many bytes as were read, which read back to the same write.
//
// The game's own screen of the kind (all but the plain level, which no
// construction file names) then reads the same bytes, when they are small,
// through its ReadReleaseData as the world's load does: it never keeps what the format
// library refuses, and what it keeps has the library's counts and order.
#include <algorithm>
#include <memory>
#include <vector>

#include "Kestrune/closeups/ScreenLayeredTooltipInventory.h"
#include "Kestrune/closeups/ScreenLayeredTooltipSimple.h"
#include "Kestrune/game/GameData.h"
#include "Kestrune/levels/findobjects/ScreenLayeredLevelZub.h"
#include "Kestrune/levels/jigsaw/ScreenLayeredLevelJigsaw.h"
#include "Kestrune/levels/match3/ScreenLayeredLevelMatch3.h"
#include "Kestrune/levels/shoot/ScreenLayeredLevelShoot.h"
#include "Kestrune/levels/sliding/ScreenLayeredLevelSliding.h"
#include "Kestrune/screens/ScreenLayeredLabels.h"
#include "Kestrune/screens/ScreenLayeredMenu.h"
#include "Kestrune/screens/ScreenLayeredTimer.h"

#include "KestruneFormats/JigsawPart.h"
#include "KestruneFormats/LevelPart.h"
#include "KestruneFormats/Match3Part.h"
#include "KestruneFormats/OverlayParts.h"
#include "KestruneFormats/ScreenRelease.h"
#include "KestruneFormats/ShootPart.h"
#include "KestruneFormats/SlidingPart.h"
#include "KestruneFormats/TooltipPart.h"
#include "KestruneFormats/ZubPart.h"
#include "MemoryRenderer.h"
#include "VaskUtils/Bytes.h"
#include "VaskUtils/Stream.h"

namespace {

// The body's layout, picked from the first byte. Each Profile kind is its release kind followed by
// the state or progress blocks a profile stores for it. IsTooltip and IsMiniGame test ranges of
// this order, so moving a value changes which kinds they cover.
enum class Kind {
    Menu,
    Labels,
    Timer,
    Level,
    LevelProfile,
    Zub,
    ZubProfile,
    TooltipInventory,
    TooltipInventoryProfile,
    TooltipSimple,
    TooltipSimpleProfile,
    Match3,
    Match3Profile,
    Shoot,
    ShootProfile,
    Jigsaw,
    JigsawProfile,
    Sliding,
    SlidingProfile,
};
// Must equal the number of Kind values: the entry point takes the first byte's upper seven bits
// modulo this, so a kind past the count would never be picked.
constexpr u8 kKindCount = 19;

// Every part of every kind side by side. A read fills only its kind's fields and leaves the rest
// default-built, and the checks tell kinds apart by those defaults, such as an empty record list.
struct Release {
    ScreenPart screen;
    MenuScenePart menu;
    std::vector<LabelRecord> labels;
    TimerPart timer;
    LevelPart level;
    LevelState levelState;
    LevelProgress levelProgress;
    ZubPart zub;
    ZubState zubState;
    TooltipPart tooltip;
    TooltipInventoryPart inventory;
    TooltipSimplePart simple;
    TooltipState tooltipState;
    TooltipInventoryState inventoryState;
    TooltipSimpleState simpleState;
    Match3Part match3;
    Match3Progress match3Progress;
    ShootPart shoot;
    ShootProgress shootProgress;
    JigsawPart jigsaw;
    JigsawProgress jigsawProgress;
    SlidingPart sliding;
    SlidingProgress slidingProgress;
};

bool IsInventory(Kind kind) { return kind == Kind::TooltipInventory || kind == Kind::TooltipInventoryProfile; }
// Relies on the four close-up kinds being contiguous in the enum.
bool IsTooltip(Kind kind) { return kind >= Kind::TooltipInventory && kind <= Kind::TooltipSimpleProfile; }
// Match3 to ShootProfile covers four kinds, plus the sliding pair; the jigsaw kinds sit between
// them and are left to their own functions.
bool IsMiniGame(Kind kind) {
    return (kind >= Kind::Match3 && kind <= Kind::ShootProfile) || kind == Kind::Sliding || kind == Kind::SlidingProfile;
}
bool IsJigsaw(Kind kind) { return kind == Kind::Jigsaw || kind == Kind::JigsawProfile; }
bool IsShoot(Kind kind) { return kind == Kind::Shoot || kind == Kind::ShootProfile; }
bool IsSliding(Kind kind) { return kind == Kind::Sliding || kind == Kind::SlidingProfile; }
// JigsawProfile is not here: ReadJigsaw and WriteJigsaw test for it themselves.
bool IsMiniGameProfile(Kind kind) {
    return kind == Kind::Match3Profile || kind == Kind::ShootProfile || kind == Kind::SlidingProfile;
}
// Covers only the two close-up profile kinds; the level kinds use their own tests.
bool WithProfile(Kind kind) { return kind == Kind::TooltipInventoryProfile || kind == Kind::TooltipSimpleProfile; }

// As a close-up reads its release data and then, from a profile, its state blocks.
Result ReadTooltip(CStream* stream, Kind kind, Release* r) {
    // The screen part read before this supplies the record and object counts the close-up part is
    // checked against.
    const u32 records = r->screen.m_header.m_nRecordCount;
    if (Failed(ReadTooltipPart(stream, records, r->screen.m_header.m_nObjectCount, &r->tooltip))) return ERR_FAIL;
    // The kind part and both state blocks are sized by the targets the close-up part actually
    // held.
    const u32 targets = static_cast<u32>(r->tooltip.m_aTargets.size());
    const Result kindPart = IsInventory(kind) ? ReadTooltipInventoryPart(stream, targets, &r->inventory)
                                              : ReadTooltipSimplePart(stream, targets, &r->simple);
    // A release-only kind stops after the kind part, whose result, success or failure, becomes the
    // function's result.
    if (Failed(kindPart) || !WithProfile(kind)) return kindPart;
    if (Failed(ReadTooltipState(stream, &r->tooltipState))) return ERR_FAIL;
    if (!IsInventory(kind)) return ReadTooltipSimpleState(stream, &r->simpleState);
    // The inventory state needs two counts, targets from the close-up part and action records from
    // the inventory part, so it can only follow both.
    const u32 actions = static_cast<u32>(r->inventory.m_aRecords.size());
    return ReadTooltipInventoryState(stream, targets, actions, &r->inventoryState);
}

// Writes in ReadTooltip's order with the same counts, so what it writes reads back under the same
// kind; false on the first failed write.
bool WriteTooltip(CStream* stream, Kind kind, const Release& r) {
    const u32 records = r.screen.m_header.m_nRecordCount;
    const u32 targets = static_cast<u32>(r.tooltip.m_aTargets.size());
    if (Failed(WriteTooltipPart(stream, records, r.screen.m_header.m_nObjectCount, r.tooltip))) return false;
    const Result kindPart = IsInventory(kind) ? WriteTooltipInventoryPart(stream, targets, r.inventory)
                                              : WriteTooltipSimplePart(stream, targets, r.simple);
    if (Failed(kindPart)) return false;
    if (!WithProfile(kind)) return true;
    if (Failed(WriteTooltipState(stream, r.tooltipState))) return false;
    if (!IsInventory(kind)) return Succeeded(WriteTooltipSimpleState(stream, r.simpleState));
    const u32 actions = static_cast<u32>(r.inventory.m_aRecords.size());
    return Succeeded(WriteTooltipInventoryState(stream, targets, actions, r.inventoryState));
}

// As the find-the-objects level reads its release data: the level part, the
// scene part, then what needs both the screen and the scene part.
Result ReadZubRelease(CStream* stream, Release* r) {
    const u32 records = r->screen.m_header.m_nRecordCount;
    const u32 objects = r->screen.m_header.m_nObjectCount;
    if (Failed(ReadLevelPart(stream, records, objects, &r->level))) return ERR_FAIL;
    if (Failed(ReadZubPart(stream, records, objects, &r->zub))) return ERR_FAIL;
    // This last step takes no stream: it checks the screen part against the scene part's trailer,
    // and its result decides the whole read.
    return CheckZubScreenPart(r->screen, r->zub.m_trailer);
}

// As a mini-game level reads its release data and then, from a profile, its
// state block (the level's alone) and the progress blocks of its current record.
Result ReadMiniGame(CStream* stream, Kind kind, Release* r) {
    const u32 records = r->screen.m_header.m_nRecordCount;
    const u32 objects = r->screen.m_header.m_nObjectCount;
    if (Failed(ReadLevelPart(stream, records, objects, &r->level))) return ERR_FAIL;
    // Sliding, then shoot, else match-three, the same choice as in WriteMiniGame, so a kind writes
    // the part it read.
    const Result kindPart = IsSliding(kind) ? ReadSlidingPart(stream, records, objects, &r->sliding)
                            : IsShoot(kind) ? ReadShootPart(stream, records, objects, &r->shoot)
                                            : ReadMatch3Part(stream, records, objects, &r->match3);
    // Only the profile kinds go on past the kind part.
    if (Failed(kindPart) || !IsMiniGameProfile(kind)) return kindPart;
    if (Failed(ReadLevelState(stream, records, &r->levelState))) return ERR_FAIL;
    if (Failed(ReadLevelProgress(stream, &r->levelProgress))) return ERR_FAIL;
    // The state's current record picks which record's shape sizes the progress block; a current
    // record of 2 reads the board of the third record.
    const u32 current = r->levelState.m_nCurrentRecord;
    if (IsSliding(kind)) return ReadSlidingProgress(stream, r->sliding.m_aRecords[current], &r->slidingProgress);
    if (!IsShoot(kind)) return ReadMatch3Progress(stream, r->match3.m_aRecords[current], &r->match3Progress);
    // Shoot progress also needs the target count, taken from the shoot part's target list.
    const u32 targets = static_cast<u32>(r->shoot.m_aTargets.size());
    return ReadShootProgress(stream, r->shoot.m_aRecords[current], targets, &r->shootProgress);
}

// Mirror of ReadMiniGame; the level part writer takes no counts, while the kind part writers get
// the screen's record and object counts as on reading.
bool WriteMiniGame(CStream* stream, Kind kind, const Release& r) {
    const u32 records = r.screen.m_header.m_nRecordCount;
    const u32 objects = r.screen.m_header.m_nObjectCount;
    if (Failed(WriteLevelPart(stream, r.level))) return false;
    const Result kindPart = IsSliding(kind) ? WriteSlidingPart(stream, records, objects, r.sliding)
                            : IsShoot(kind) ? WriteShootPart(stream, records, objects, r.shoot)
                                            : WriteMatch3Part(stream, records, objects, r.match3);
    if (Failed(kindPart)) return false;
    if (!IsMiniGameProfile(kind)) return true;
    if (Failed(WriteLevelState(stream, r.levelState)) || Failed(WriteLevelProgress(stream, r.levelProgress))) {
        return false;
    }
    const u32 current = r.levelState.m_nCurrentRecord;
    if (IsSliding(kind)) {
        return Succeeded(WriteSlidingProgress(stream, r.sliding.m_aRecords[current], r.slidingProgress));
    }
    if (!IsShoot(kind)) return Succeeded(WriteMatch3Progress(stream, r.match3.m_aRecords[current], r.match3Progress));
    const u32 targets = static_cast<u32>(r.shoot.m_aTargets.size());
    return Succeeded(WriteShootProgress(stream, r.shoot.m_aRecords[current], targets, r.shootProgress));
}

// As a jigsaw level reads its release data and then, from a profile, its
// state block and the progress blocks of its current record.
Result ReadJigsaw(CStream* stream, Kind kind, Release* r) {
    const u32 records = r->screen.m_header.m_nRecordCount;
    const u32 objects = r->screen.m_header.m_nObjectCount;
    if (Failed(ReadLevelPart(stream, records, objects, &r->level)) ||
        Failed(ReadJigsawPart(stream, records, objects, &r->jigsaw))) {
        return ERR_FAIL;
    }
    // The release-only jigsaw kind ends here; only the profile kind reads the state and progress.
    if (kind != Kind::JigsawProfile) return ERR_OK;
    if (Failed(ReadLevelState(stream, records, &r->levelState))) return ERR_FAIL;
    if (Failed(ReadLevelProgress(stream, &r->levelProgress))) return ERR_FAIL;
    // The state read just before picks the record whose board sizes the progress block.
    return ReadJigsawProgress(stream, r->jigsaw.m_aRecords[r->levelState.m_nCurrentRecord], &r->jigsawProgress);
}

// Mirror of ReadJigsaw, step for step, with the same current record choosing the board.
bool WriteJigsaw(CStream* stream, Kind kind, const Release& r) {
    const u32 records = r.screen.m_header.m_nRecordCount;
    const u32 objects = r.screen.m_header.m_nObjectCount;
    if (Failed(WriteLevelPart(stream, r.level)) || Failed(WriteJigsawPart(stream, records, objects, r.jigsaw))) {
        return false;
    }
    if (kind != Kind::JigsawProfile) return true;
    if (Failed(WriteLevelState(stream, r.levelState)) || Failed(WriteLevelProgress(stream, r.levelProgress))) {
        return false;
    }
    const JigsawRecordPart& record = r.jigsaw.m_aRecords[r.levelState.m_nCurrentRecord];
    return Succeeded(WriteJigsawProgress(stream, record, r.jigsawProgress));
}

// The screen part comes first, with record tables only when `tables` is set, because every kind's
// blocks are read against counts from its header.
Result ReadRelease(CStream* stream, bool tables, Kind kind, Release* r) {
    if (Failed(ReadScreenPart(stream, tables, &r->screen))) return ERR_FAIL;
    const u32 objects = r->screen.m_header.m_nObjectCount;
    switch (kind) {
        case Kind::Menu: return ReadMenuScenePart(stream, objects, &r->menu);
        case Kind::Labels: return ReadLabelsPart(stream, objects, &r->labels);
        case Kind::Timer: return ReadTimerPart(stream, &r->timer);
        // A plain level reads only its level part.
        case Kind::Level: return ReadLevelPart(stream, r->screen.m_header.m_nRecordCount, objects, &r->level);
        case Kind::LevelProfile:
            if (Failed(ReadLevelPart(stream, r->screen.m_header.m_nRecordCount, objects, &r->level))) return ERR_FAIL;
            // The state is sized by the header's record count.
            if (Failed(ReadLevelState(stream, r->screen.m_header.m_nRecordCount, &r->levelState))) return ERR_FAIL;
            return ReadLevelProgress(stream, &r->levelProgress);
        case Kind::Zub: return ReadZubRelease(stream, r);
        case Kind::ZubProfile:
            if (Failed(ReadZubRelease(stream, r))) return ERR_FAIL;
            if (Failed(ReadLevelState(stream, r->screen.m_header.m_nRecordCount, &r->levelState))) return ERR_FAIL;
            return ReadZubState(stream, r->screen.m_header.m_nRecordCount, objects, &r->zubState);
        case Kind::TooltipInventory:
        case Kind::TooltipInventoryProfile:
        case Kind::TooltipSimple:
        case Kind::TooltipSimpleProfile: return ReadTooltip(stream, kind, r);
        case Kind::Match3:
        case Kind::Match3Profile:
        case Kind::Shoot:
        case Kind::ShootProfile:
        case Kind::Sliding:
        case Kind::SlidingProfile: return ReadMiniGame(stream, kind, r);
        case Kind::Jigsaw:
        case Kind::JigsawProfile: return ReadJigsaw(stream, kind, r);
    }
    // Reached only for a value outside the enum, which the entry point's modulo never makes.
    return ERR_FAIL;
}

// Same order and counts as ReadRelease, so the written stream reads back under the same kind and
// flag; false on the first failed write.
bool WriteRelease(CStream* stream, bool tables, Kind kind, const Release& r) {
    if (Failed(WriteScreenPart(stream, r.screen, tables))) return false;
    const u32 records = r.screen.m_header.m_nRecordCount;
    const u32 objects = r.screen.m_header.m_nObjectCount;
    switch (kind) {
        case Kind::Menu: return Succeeded(WriteMenuScenePart(stream, r.menu));
        case Kind::Labels: return Succeeded(WriteLabelsPart(stream, r.labels));
        case Kind::Timer: return Succeeded(WriteTimerPart(stream, r.timer));
        case Kind::Level: return Succeeded(WriteLevelPart(stream, r.level));
        case Kind::LevelProfile:
            return Succeeded(WriteLevelPart(stream, r.level)) && Succeeded(WriteLevelState(stream, r.levelState)) &&
                   Succeeded(WriteLevelProgress(stream, r.levelProgress));
        // The screen check that ends ReadZubRelease reads no bytes, so writing needs only the two
        // parts.
        case Kind::Zub:
            return Succeeded(WriteLevelPart(stream, r.level)) &&
                   Succeeded(WriteZubPart(stream, records, objects, r.zub));
        case Kind::ZubProfile:
            return Succeeded(WriteLevelPart(stream, r.level)) &&
                   Succeeded(WriteZubPart(stream, records, objects, r.zub)) &&
                   Succeeded(WriteLevelState(stream, r.levelState)) &&
                   Succeeded(WriteZubState(stream, records, objects, r.zubState));
        case Kind::TooltipInventory:
        case Kind::TooltipInventoryProfile:
        case Kind::TooltipSimple:
        case Kind::TooltipSimpleProfile: return WriteTooltip(stream, kind, r);
        case Kind::Match3:
        case Kind::Match3Profile:
        case Kind::Shoot:
        case Kind::ShootProfile:
        case Kind::Sliding:
        case Kind::SlidingProfile: return WriteMiniGame(stream, kind, r);
        case Kind::Jigsaw:
        case Kind::JigsawProfile: return WriteJigsaw(stream, kind, r);
    }
    return false;
}

// Checks the level part and, when read, the level's state and progress; kinds without them leave
// these empty, which the early return and the emptiness tests rely on.
void CheckLevel(const Release& r, u32 records, u32 objects) {
    const LevelPart& level = r.level;
    if (level.m_aRecords.empty()) return;  // not a level
    // One record per header record, and a start record inside them.
    if (level.m_aRecords.size() != records || level.m_nStartRecord >= records) __builtin_trap();
    for (const LevelExit& exit : level.m_aExits) {
        if (exit.m_nObject >= objects) __builtin_trap();
    }
    for (const LevelRecordData& record : level.m_aRecords) {
        // Each record holds one exit sound per exit.
        if (record.m_aExitSounds.size() != level.m_aExits.size()) __builtin_trap();
        // Fixed-size names must have a zero in their last byte, so they end as C strings.
        if (record.m_szText[LEVEL_NAME_SIZE - 1] || record.m_szMusic[LEVEL_NAME_SIZE - 1]) __builtin_trap();
    }
    const LevelState& state = r.levelState;
    // An empty state means no state block was read; a read one holds one entry per record and a
    // current record below the count.
    if (!state.m_aRecords.empty() && (state.m_aRecords.size() != records || state.m_nCurrentRecord >= records)) {
        __builtin_trap();
    }
    const LevelProgress& progress = r.levelProgress;
    if (progress.m_aStars.size() > LEVEL_MAX_STARS) __builtin_trap();
    // The no-star marker passes; any other active star must index the stars read, so with 3 stars
    // only 0, 1 or 2.
    if (progress.m_nActiveStar != LEVEL_NO_ACTIVE_STAR && progress.m_nActiveStar >= progress.m_aStars.size()) {
        __builtin_trap();
    }
}

// What the play indexes with: modes of its set, objects below the count, one
// value per object in every table.
void CheckZub(const Release& r, u32 records, u32 objects) {
    const ZubPart& zub = r.zub;
    if (zub.m_aRecords.empty()) return;  // not a find-the-objects level
    // One record per header record, and no more objects than ZUB_MAX_OBJECTS.
    if (zub.m_aRecords.size() != records || objects > ZUB_MAX_OBJECTS) __builtin_trap();
    for (const ZubRecordPart& record : zub.m_aRecords) {
        if (!ZubModeValid(record.m_nFirstMode) || !ZubNegativeModeValid(record.m_nNegativeMode)) __builtin_trap();
        // Each per-object table has exactly one value per screen object.
        if (record.m_aNoEffect.size() != objects || record.m_aSparkle.size() != objects ||
            record.m_aCompanions.size() != objects) {
            __builtin_trap();
        }
        for (const ZubModeData& mode : record.m_aModes) {
            // A mode's next mode must be a valid mode as well as its first.
            if (!ZubModeValid(mode.m_nNextMode)) __builtin_trap();
            for (u32 object : mode.m_aListObjects) {
                if (object >= objects) __builtin_trap();
            }
        }
        for (const ZubCompanionsData& companions : record.m_aCompanions) {
            for (u32 entry : companions.m_aEntries) {
                // Only the low 16 bits of a companion entry are tested as an object index; the
                // high bits are not checked.
                if ((entry & 0xFFFF) >= objects) __builtin_trap();
            }
        }
    }
    const ZubTrailer& trailer = zub.m_trailer;
    // One item size per object, and mask and word counts within their caps.
    if (trailer.m_aItemSizes.size() != objects || trailer.m_aMasks.size() > ZUB_MAX_MASKS) __builtin_trap();
    for (const ZubMaskData& mask : trailer.m_aMasks) {
        if (mask.m_aWords.size() > ZUB_MAX_MASK_WORDS) __builtin_trap();
    }
    // For this kind every record table read must be present; CheckIndices alone lets a null one
    // pass.
    for (const auto& table : r.screen.m_aRecordTables) {
        if (!table) __builtin_trap();
    }
    for (const ScreenLayeredObject& object : r.screen.m_aObjects) {
        // Mask indexes are tested only when the trailer holds masks; with none, any index passes.
        if (!trailer.m_aMasks.empty() && object.m_nMaskIndex >= trailer.m_aMasks.size()) __builtin_trap();
    }
    const ZubState& state = r.zubState;
    // No state block was read for the release-only kind.
    if (state.m_aRecords.empty()) return;
    if (state.m_aRecords.size() != records) __builtin_trap();
    // -1 marks no pending object; any other value must be an object index, so with 10 objects 0 to
    // 9.
    if (state.m_nPendingNegative != -1 && (state.m_nPendingNegative < 0 || u32(state.m_nPendingNegative) >= objects)) {
        __builtin_trap();
    }
    for (const ZubRecordState& record : state.m_aRecords) {
        // Each record state holds one flag and one count per object.
        if (record.m_aEffectDone.size() != objects || record.m_aCompanionCounts.size() != objects) __builtin_trap();
    }
}

// What the close-up indexes with: its one record, a state of the machine,
// its own objects, targets within the kind's tables, a progress in 0..1.
void CheckTooltip(const Release& r, Kind kind, u32 records, u32 objects) {
    // Returns at once for every kind but the four close-up kinds.
    if (!IsTooltip(kind)) return;
    const TooltipPart& part = r.tooltip;
    // A close-up screen has exactly TOOLTIP_RECORD_COUNT records, and its stored state is one of
    // the stored states.
    if (records != TOOLTIP_RECORD_COUNT || part.m_nState >= TOOLTIP_STORED_STATE_COUNT) __builtin_trap();
    if (part.m_aTargets.size() > TOOLTIP_MAX_TARGETS) __builtin_trap();
    for (const TooltipTarget& target : part.m_aTargets) {
        // TOOLTIP_NO_OBJECT marks a target with no object; any other must index the screen's
        // objects.
        if (target.m_nObject != TOOLTIP_NO_OBJECT && target.m_nObject >= objects) __builtin_trap();
    }
    const std::size_t targets = part.m_aTargets.size();
    if (IsInventory(kind)) {
        // The inventory part holds one entry per close-up target and at most the capped number of
        // action records.
        if (r.inventory.m_aTargets.size() != targets || r.inventory.m_aRecords.size() > TOOLTIP_MAX_ACTION_RECORDS) {
            __builtin_trap();
        }
        for (const TooltipInventoryTargetData& target : r.inventory.m_aTargets) {
            if (target.m_aAccepted.size() > TOOLTIP_MAX_ACCEPTED) __builtin_trap();
        }
        for (const TooltipActionRecordData& record : r.inventory.m_aRecords) {
            for (u16 watched : record.m_aWatched) {
                // Watched values are close-up target indexes.
                if (watched >= targets) __builtin_trap();
            }
        }
    } else if (r.simple.m_aTargetTexts.size() != targets) {
        __builtin_trap();
    }
    // Release-only close-ups have no state blocks to check.
    if (!WithProfile(kind)) return;
    const TooltipState& state = r.tooltipState;
    // Written as a negated range so that a NaN progress fails too.
    if (state.m_nState >= TOOLTIP_STORED_STATE_COUNT || !(state.m_fProgress >= 0.0f && state.m_fProgress <= 1.0f)) {
        __builtin_trap();
    }
    if (state.m_aQueue.size() > TOOLTIP_MAX_QUEUED_TEXTS) __builtin_trap();
    // The inventory state holds one count per target and one flag per action record, as
    // ReadTooltip sized them.
    if (IsInventory(kind) && (r.inventoryState.m_aUsesLeft.size() != targets ||
                              r.inventoryState.m_aArmed.size() != r.inventory.m_aRecords.size())) {
        __builtin_trap();
    }
}

// What the board and the slots index with: boards the rules can play, cells
// of the record's kinds, animated and selected cells on the board; targets on
// the scene's objects, types and picture targets within their tables, slot
// targets below the target count.
void CheckMiniGame(const Release& r, Kind kind, u32 records, u32 objects) {
    if (!IsMiniGame(kind)) return;
    const bool profile = IsMiniGameProfile(kind);
    // Read even for release-only kinds, where the state is default-built; only profile kinds test
    // and use it.
    const u32 current = r.levelState.m_nCurrentRecord;
    if (profile && current >= records) __builtin_trap();
    if (IsSliding(kind)) {
        const SlidingPart& part = r.sliding;
        // One record per header record, and the board object among the screen's objects.
        if (part.m_aRecords.size() != records || part.m_nBoardObject >= objects) __builtin_trap();
        for (const SlidingRecordPart& record : part.m_aRecords) {
            if (!SlidingRecordValid(record) || record.m_szPicture[LEVEL_NAME_SIZE - 1]) __builtin_trap();
        }
        // The stored board must be playable under the current record's rules.
        if (profile && !SlidingBoardValid(r.slidingProgress.m_aBoard, part.m_aRecords[current])) __builtin_trap();
        return;
    }
    if (!IsShoot(kind)) {
        const Match3Part& part = r.match3;
        // Both the frame and the board object must be screen objects.
        if (part.m_aRecords.size() != records || part.m_nFrameObject >= objects || part.m_nBoardObject >= objects) {
            __builtin_trap();
        }
        for (const Match3RecordPart& record : part.m_aRecords) {
            if (!Match3RecordValid(record) || record.m_szTilesTexture[LEVEL_NAME_SIZE - 1]) __builtin_trap();
        }
        if (!profile) return;
        const Match3RecordPart& record = part.m_aRecords[current];
        const Match3Progress& p = r.match3Progress;
        // The cell count is columns times rows in 32 bits; an 8 x 6 board has 48 cells.
        const u32 cells = u32(record.m_nColumns) * record.m_nRows;
        if (p.m_aCells.size() != cells) __builtin_trap();
        for (const Match3CellData& cell : p.m_aCells) {
            // Kinds run from the first kind up to but not including the first plus the count; with
            // first 2 and count 5 they are 2 to 6.
            if (cell.m_nKind < record.m_nFirstKind || cell.m_nKind >= record.m_nFirstKind + record.m_nKindCount) {
                __builtin_trap();
            }
        }
        if (p.m_nSelectedCell != MATCH3_NO_SELECTION && p.m_nSelectedCell >= cells) __builtin_trap();
        // The two animated cells are tested only while a swap or a swap back plays; in other
        // states they are not checked.
        const bool swap = p.m_nAnimState == MATCH3_ANIM_SWAP || p.m_nAnimState == MATCH3_ANIM_SWAP_BACK;
        if (swap && (p.m_nAnimA >= cells || p.m_nAnimB >= cells)) __builtin_trap();
        return;
    }
    const ShootPart& part = r.shoot;
    const u32 targets = static_cast<u32>(part.m_aTargets.size());
    // The shoot kind keeps at most SHOOT_MAX_TARGETS targets and one record per header record.
    if (targets > SHOOT_MAX_TARGETS || part.m_aRecords.size() != records) __builtin_trap();
    for (const ShootTargetData& target : part.m_aTargets) {
        if (target.m_nObject >= objects) __builtin_trap();
    }
    for (const ShootRecordPart& record : part.m_aRecords) {
        // Each record gives every target a type and ends its texture name in a zero byte.
        if (record.m_aTargetType.size() != targets || record.m_szTexture[LEVEL_NAME_SIZE - 1]) __builtin_trap();
        for (u8 type : record.m_aTargetType) {
            // Each target's type indexes the record's own type table.
            if (type >= record.m_aTypes.size()) __builtin_trap();
        }
        for (const ShootTargetTypeData& type : record.m_aTypes) {
            // A type's picture target indexes the shoot part's targets.
            if (type.m_nPictureTarget >= targets) __builtin_trap();
        }
    }
    if (!profile) return;
    const ShootProgress& p = r.shootProgress;
    // The slot count comes from ShootSlotCount over the current record and the target count.
    if (p.m_aSlots.size() != ShootSlotCount(part.m_aRecords[current], targets)) __builtin_trap();
    for (const ShootSlotData& slot : p.m_aSlots) {
        if (slot.m_nState >= SHOOT_STORED_SLOT_STATE_COUNT) __builtin_trap();
        // A slot with a target must also have a phase of at least 0; the negated test fails NaN as
        // well.
        if (slot.m_nTarget != SHOOT_NO_TARGET && (slot.m_nTarget >= targets || !(slot.m_fPhase >= 0.0f))) {
            __builtin_trap();
        }
    }
}

// Records whose scramble can end, with masks of their lengths and terminated
// names; pieces a permutation of the current record's board.
void CheckJigsaw(const Release& r, Kind kind, u32 records, u32 objects) {
    if (!IsJigsaw(kind)) return;
    const JigsawPart& part = r.jigsaw;
    // One record per header record, and the frame and board objects among the screen's objects.
    if (part.m_aRecords.size() != records || part.m_nFrameObject >= objects || part.m_nBoardObject >= objects) {
        __builtin_trap();
    }
    for (const JigsawRecordPart& record : part.m_aRecords) {
        if (!JigsawRecordValid(record) || record.m_szPictureTexture[LEVEL_NAME_SIZE - 1] ||
            record.m_szFlippedTexture[LEVEL_NAME_SIZE - 1]) {
            __builtin_trap();
        }
    }
    if (kind != Kind::JigsawProfile) return;
    const u32 current = r.levelState.m_nCurrentRecord;
    // Only the profile kind read a state, so only it has a current record to test.
    if (current >= records) __builtin_trap();
    const JigsawProgress& p = r.jigsawProgress;
    const u32 pieces = JigsawPieceCount(part.m_aRecords[current]);
    if (p.m_aPieces.size() != pieces) __builtin_trap();
    // One seen flag per piece: a repeat or an out-of-range piece traps, so with the size check the
    // pieces are a permutation; for 3 pieces, 2, 0, 1 passes and 0, 0, 1 traps at the second 0.
    std::vector<bool> seen(pieces, false);
    for (const JigsawPieceData& piece : p.m_aPieces) {
        if (piece.m_nPiece >= pieces || seen[piece.m_nPiece] || piece.m_nTurn >= JIGSAW_TURN_COUNT) __builtin_trap();
        seen[piece.m_nPiece] = true;
    }
    if (p.m_nSelectedPiece != JIGSAW_NO_SELECTION && p.m_nSelectedPiece >= pieces) __builtin_trap();
}

// Checks the screen part and the menu and label lists, empty unless read, then hands the counts to
// each kind's check, each returning early when its kind does not apply.
void CheckIndices(const Release& r, bool tables, Kind kind) {
    const ScreenPart& s = r.screen;
    const u32 n = s.m_header.m_nObjectCount;
    // One object and one order entry per header object.
    if (s.m_aObjects.size() != n || s.m_aOrder.size() != n) __builtin_trap();
    // Negated so that a NaN width or height fails too.
    if (!(s.m_header.m_fBackgroundWidth > 0.0f) || !(s.m_header.m_fBackgroundHeight > 0.0f)) __builtin_trap();
    for (u16 v : s.m_aOrder) {
        // The order lists object indexes.
        if (v >= n) __builtin_trap();
    }
    // Record tables exist only with the flag: one per header record with it, none without.
    if (s.m_aRecordTables.size() != (tables ? s.m_header.m_nRecordCount : 0)) __builtin_trap();
    for (const auto& table : s.m_aRecordTables) {
        // A null table passes here; a present one holds one entry per object.
        if (table && table->size() != n) __builtin_trap();
    }
    for (const MenuLayerRecord& layer : r.menu.m_aLayers) {
        if (layer.m_nObject >= n) __builtin_trap();
    }
    for (const MenuFixedRecord& fixed : r.menu.m_aFixed) {
        if (fixed.m_nObject >= n) __builtin_trap();
    }
    for (const LabelRecord& label : r.labels) {
        if (label.m_nObject >= n || label.m_nKind >= LABEL_KIND_COUNT) __builtin_trap();
    }
    CheckLevel(r, s.m_header.m_nRecordCount, n);
    CheckZub(r, s.m_header.m_nRecordCount, n);
    CheckTooltip(r, kind, s.m_header.m_nRecordCount, n);
    CheckMiniGame(r, kind, s.m_header.m_nRecordCount, n);
    CheckJigsaw(r, kind, s.m_header.m_nRecordCount, n);
}

// The release data alone of a kind that a profile's blocks follow.
Kind ReleaseKind(Kind kind) {
    switch (kind) {
        case Kind::LevelProfile: return Kind::Level;
        case Kind::ZubProfile: return Kind::Zub;
        case Kind::TooltipInventoryProfile: return Kind::TooltipInventory;
        case Kind::TooltipSimpleProfile: return Kind::TooltipSimple;
        case Kind::Match3Profile: return Kind::Match3;
        case Kind::ShootProfile: return Kind::Shoot;
        case Kind::JigsawProfile: return Kind::Jigsaw;
        case Kind::SlidingProfile: return Kind::Sliding;
        // Release kinds map to themselves.
        default: return kind;
    }
}

// The screen the world's load makes for the kind, and whether its records
// carry entry tables; null for the plain level.
ScreenLayeredBase* MakeScreen(WorldContext* ctx, Kind kind, bool* tables) {
    *tables = kind != Kind::Menu && kind != Kind::Timer;
    // Profile kinds get the screen of their release kind; Level and LevelProfile fall to the
    // default and get none.
    switch (ReleaseKind(kind)) {
        case Kind::Menu: return new CScreenLayeredMenu(ctx, 0);
        case Kind::Labels: return new ScreenLayeredLabels(ctx, 0);
        case Kind::Timer: return new ScreenLayeredTimer(ctx, 0);
        case Kind::Zub: return ScreenLayeredLevelZub::Make(ctx, 0);
        case Kind::TooltipInventory: return ScreenLayeredTooltipInventory::Make(ctx, 0);
        case Kind::TooltipSimple: return ScreenLayeredTooltipSimple::Make(ctx, 0);
        case Kind::Match3: return ScreenLayeredLevelMatch3::Make(ctx, 0);
        case Kind::Shoot: return ScreenLayeredLevelShoot::Make(ctx, 0);
        case Kind::Jigsaw: return ScreenLayeredLevelJigsaw::Make(ctx, 0);
        case Kind::Sliding: return ScreenLayeredLevelSliding::Make(ctx, 0);
        default: return nullptr;
    }
}

// A memory renderer and a game data block at the design size.
memrender::MemoryWorld<>* ScreenWorld() {
    // Built once and kept for every later input; its 1024 x 768 virtual size and ratios of 1 set
    // the design size.
    static memrender::MemoryWorld<>* w = [] {
        auto* world = new memrender::MemoryWorld<>();
        auto* data = new GameData();
        world->ctx->m_pGameData = data;
        world->ctx->m_nVirtualWidth = 1024;
        world->ctx->m_nVirtualHeight = 768;
        data->m_fVirtualWidth = 1024.0f;
        data->m_fVirtualHeight = 768.0f;
        data->m_fScreenRatioX = data->m_fScreenRatioY = data->m_fScreenRatio = data->m_fFontRatio = 1.0f;
        return world;
    }();
    return w;
}

// What the screen reads: a level screen makes its records, about 2 KB each,
// from the header's count before the body shows whether the file holds them
// (the count is capped at 1,024), and a large level costs milliseconds a read
// under the sanitizers. The library's reading covers the large ones.
constexpr u32 kMaxScreenRecords = 16;
// Larger bodies skip the screen path; the library path in the entry point still reads them.
constexpr std::size_t kMaxScreenInput = 2048;

void ReadIntoScreen(const std::vector<u8>& bytes, bool tables, Kind kind) {
    if (bytes.size() > kMaxScreenInput) return;
    // The little-endian word at bytes 9 to 12 is held to the record cap; bodies under 13 bytes
    // skip this test.
    if (bytes.size() >= 13 && LoadLE32(bytes.data() + 9) > kMaxScreenRecords) return;
    bool kindTables = false;
    std::unique_ptr<ScreenLayeredBase> screen(MakeScreen(ScreenWorld()->ctx, kind, &kindTables));
    // The plain level kinds have no screen here.
    if (!screen) return;
    // Every screen must initialise before reading; a failure traps whatever the input.
    if (Failed(screen->Init())) __builtin_trap();
    CStream_Static stream(STREAM_READ, const_cast<u8*>(bytes.data()), static_cast<u32>(bytes.size()));
    if (Failed(stream.Open())) __builtin_trap();
    // The screen may refuse the bytes; only an accepted read is compared.
    const bool read = Succeeded(screen->ReadReleaseData(&stream));
    // The same bytes as the format library reads them for the screen's kind.
    if (read && tables == kindTables) {
        // Compared only when the input's table flag matches the kind's, as the screen always reads
        // with its own; the library must then accept the same bytes and agree on object count,
        // record count and order.
        CStream_Static again(STREAM_READ, const_cast<u8*>(bytes.data()), static_cast<u32>(bytes.size()));
        Release release;
        // ReleaseKind, because the screen reads release data alone, without profile blocks.
        if (Failed(again.Open()) || Failed(ReadRelease(&again, tables, ReleaseKind(kind), &release))) __builtin_trap();
        const ScreenPart& part = release.screen;
        if (screen->m_nObjectCount != part.m_header.m_nObjectCount ||
            screen->m_nRecordCount != part.m_header.m_nRecordCount || screen->m_aOrder != part.m_aOrder) {
            __builtin_trap();
        }
    }
    screen->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size) {
    // At least the kind byte, at most 64 KiB.
    if (size < 1 || size > (1u << 16)) return 0;
    const bool tables = (data[0] & 1) != 0;
    // Bit 0 is the table flag, the other seven bits modulo 19 the kind; 0x2B sets the flag and
    // gives 21 % 19 = 2, the timer.
    const Kind kind = static_cast<Kind>((data[0] >> 1) % kKindCount);
    // The body without that byte is what both readers see.
    std::vector<u8> bytes(data + 1, data + size);
    if (!bytes.empty()) ReadIntoScreen(bytes, tables, kind);
    // An empty body passes a null pointer with size 0.
    CStream_Static stream(STREAM_READ, bytes.empty() ? nullptr : bytes.data(), static_cast<u32>(bytes.size()));
    if (Failed(stream.Open())) return 0;
    Release release;
    // A refused body ends the run quietly; only accepted ones are checked and written.
    if (Failed(ReadRelease(&stream, tables, kind, &release))) return 0;
    // Every index the accepted release keeps is checked before it is written back.
    CheckIndices(release, tables, kind);

    CStream_Static out(STREAM_WRITE | STREAM_NO_BUFFER | STREAM_GROWABLE, nullptr, 0);
    if (Failed(out.Open()) || !WriteRelease(&out, tables, kind, release)) __builtin_trap();
    // The written size must equal the bytes the read consumed, not the body's size: a 40-byte body
    // read up to offset 32 must write 32 bytes, the last 8 ignored.
    if (out.GetSize() != stream.Tell()) __builtin_trap();
    std::vector<u8> first(out.GetData(), out.GetData() + out.GetSize());
    // The first write is read back under the same flag and kind, which must succeed.
    CStream_Static again(STREAM_READ, first.empty() ? nullptr : first.data(), static_cast<u32>(first.size()));
    Release reread;
    if (Failed(again.Open()) || Failed(ReadRelease(&again, tables, kind, &reread))) __builtin_trap();
    CStream_Static second(STREAM_WRITE | STREAM_NO_BUFFER | STREAM_GROWABLE, nullptr, 0);
    if (Failed(second.Open()) || !WriteRelease(&second, tables, kind, reread)) __builtin_trap();
    // The second write must equal the first byte for byte; the first is not compared with the
    // input, so one write and read round must reach a fixed point.
    if (second.GetSize() != first.size() || !std::equal(first.begin(), first.end(), second.GetData())) __builtin_trap();
    return 0;
}
