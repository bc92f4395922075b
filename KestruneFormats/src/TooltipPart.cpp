/*
 * Reads and writes tooltip close-up data. There is a main part whose targets each carry an object
 * and two key words. There is an inventory part with per-target accepted items and action records
 * that watch targets. There is a simple part with one text per target. Each part has a matching
 * saved state. The inventory and simple parts and their states store no target count: the caller
 * passes one, and it bounds the watched indices and sizes the per-target tables. The public
 * readers fill a local object and move it out only on success; saved tooltip state is repaired
 * rather than refused when its state or progress is out of range.
 */
#include "KestruneFormats/TooltipPart.h"

#include <algorithm>
#include <cmath>

#include "KestruneFormats/ActionListStream.h"

namespace {

// Smallest forms in the file.
constexpr u64 kTargetBytes = 3 * 2;
// An inventory target with no accepted items: u16 accepted count, u16 uses, u32 use text, u16 use
// sound, u32 wrong text, u16 wrong sound, u32 last-use text, 20 bytes in all.
constexpr u64 kInventoryTargetBytes = 2 + 2 + 4 + 2 + 4 + 2 + 4;
// An action record with no watched targets: u16 watched count, u32 text, five minimal action
// lists, u16 sound.
constexpr u64 kActionRecordBytes = 2 + 4 + 5 * ACTION_LIST_MIN_BYTES + 2;

// The five lists of an action record or a simple record, in file order.
template <class Owner, class Visit>
bool ForEachList(Owner& o, Visit visit) {
    // && stops at the first list that fails, so later lists are neither read nor written. Any type
    // with these five u32-vector members works; the action record and the simple part both use
    // this.
    return visit(o.m_aUnlockParams) && visit(o.m_aShowObjects) && visit(o.m_aHideObjects) &&
           visit(o.m_aLockObjects) && visit(o.m_aUnlockObjects);
}

template <class Owner>
bool ReadLists(CStream* stream, Owner* o) {
    return ForEachList(*o, [stream](std::vector<u32>& list) {
        return Succeeded(ReadActionList(stream, TOOLTIP_LIST_ENTRY_SIZE, &list));
    });
}

template <class Owner>
bool WriteLists(CStream* stream, const Owner& o) {
    return ForEachList(o, [stream](const std::vector<u32>& list) {
        return Succeeded(WriteActionList(stream, TOOLTIP_LIST_ENTRY_SIZE, list));
    });
}

// What the close-up indexes with: its one record, a state of the machine,
// and target objects that are its own.
bool PartValid(const TooltipPart& p, u32 recordCount, u32 objectCount) {
    if (recordCount != TOOLTIP_RECORD_COUNT || p.m_nState >= TOOLTIP_STORED_STATE_COUNT) return false;
    if (p.m_aTargets.size() > TOOLTIP_MAX_TARGETS) return false;
    // TOOLTIP_NO_OBJECT marks a target without an object and skips the range check.
    return std::all_of(p.m_aTargets.begin(), p.m_aTargets.end(), [objectCount](const TooltipTarget& t) {
        return t.m_nObject == TOOLTIP_NO_OBJECT || t.m_nObject < objectCount;
    });
}

bool ReadInventoryTarget(CStream* stream, TooltipInventoryTargetData* t) {
    u16 accepted = 0;
    // The cap and Fits run before assign, at four bytes per accepted u32, so a damaged count
    // cannot allocate.
    if (!stream->ReadU16(&accepted) || accepted > TOOLTIP_MAX_ACCEPTED || !stream->Fits(accepted, 4)) return false;
    t->m_aAccepted.assign(accepted, 0);
    // The count guard skips the bulk read for an empty list, where data() may be null.
    if (accepted && !stream->ReadU32s(t->m_aAccepted.data(), accepted)) return false;
    return stream->ReadU16(&t->m_nUses) && stream->ReadU32(&t->m_nUseText) && stream->ReadU16(&t->m_nUseSound) &&
           stream->ReadU32(&t->m_nWrongText) && stream->ReadU16(&t->m_nWrongSound) &&
           stream->ReadU32(&t->m_nLastUseText);
}

bool WriteInventoryTarget(CStream* stream, const TooltipInventoryTargetData& t) {
    if (t.m_aAccepted.size() > TOOLTIP_MAX_ACCEPTED) return false;
    const u32 accepted = static_cast<u32>(t.m_aAccepted.size());
    if (!stream->WriteU16(static_cast<u16>(accepted)) || (accepted && !stream->WriteU32s(t.m_aAccepted.data(), accepted)))
        return false;
    // Same field order as ReadInventoryTarget; an empty accepted list writes only its zero count.
    return stream->WriteU16(t.m_nUses) && stream->WriteU32(t.m_nUseText) && stream->WriteU16(t.m_nUseSound) &&
           stream->WriteU32(t.m_nWrongText) && stream->WriteU16(t.m_nWrongSound) &&
           stream->WriteU32(t.m_nLastUseText);
}

// The watched targets are checked as they are read: the use step reads
// their uses left for every record.
bool ReadActionRecord(CStream* stream, u32 targetCount, TooltipActionRecordData* r) {
    u16 watched = 0;
    // Two bytes per watched index; Fits runs before the vector is sized.
    if (!stream->ReadU16(&watched) || !stream->Fits(watched, 2)) return false;
    r->m_aWatched.assign(watched, 0);
    if (watched && !stream->ReadU16s(r->m_aWatched.data(), watched)) return false;
    // Every watched index must name one of the targetCount inventory targets; with 3 targets, only
    // 0, 1 and 2 pass.
    if (std::any_of(r->m_aWatched.begin(), r->m_aWatched.end(), [targetCount](u16 t) { return t >= targetCount; }))
        return false;
    return stream->ReadU32(&r->m_nText) && ReadLists(stream, r) && stream->ReadU16(&r->m_nSound);
}

bool WriteActionRecord(CStream* stream, u32 targetCount, const TooltipActionRecordData& r) {
    // The count goes out as u16. The reader's index check runs here before any byte is written, so
    // a record the reader would refuse is not emitted.
    if (r.m_aWatched.size() > 0xFFFF) return false;
    if (std::any_of(r.m_aWatched.begin(), r.m_aWatched.end(), [targetCount](u16 t) { return t >= targetCount; }))
        return false;
    const u32 watched = static_cast<u32>(r.m_aWatched.size());
    if (!stream->WriteU16(static_cast<u16>(watched)) || (watched && !stream->WriteU16s(r.m_aWatched.data(), watched)))
        return false;
    return stream->WriteU32(r.m_nText) && WriteLists(stream, r) && stream->WriteU16(r.m_nSound);
}

// u32 count (capped and checked against the bytes left), then count u16 values.
bool ReadU16Table(CStream* stream, u32 count, std::vector<u16>* values) {
    // The count comes from the caller, not from the stream; Fits bounds it by the bytes left
    // before assign.
    if (!stream->Fits(count, 2)) return false;
    values->assign(count, 0);
    return count == 0 || stream->ReadU16s(values->data(), count);
}

bool WriteU16Table(CStream* stream, u32 count, const std::vector<u16>& values) {
    // No count is written, so the table must have exactly the size the reader will later be given.
    if (values.size() != count) return false;
    return count == 0 || stream->WriteU16s(values.data(), count);
}

}  // namespace

Result ReadTooltipPart(CStream* stream, u32 recordCount, u32 objectCount, TooltipPart* part) {
    // the record's table is the one every click and list reads; two would leave one unread
    if (recordCount != TOOLTIP_RECORD_COUNT) return ERR_FAIL;
    TooltipPart read;
    u32 targetCount = 0;
    // Header order: locked byte, state, slide width, target count, sound. The targets follow the
    // sound, not the count.
    if (!stream->ReadU8(&read.m_bLocked) || !stream->ReadU32(&read.m_nState) || !stream->ReadF32(&read.m_fSlideWidth) ||
        !stream->ReadU32(&targetCount) || !stream->ReadU16(&read.m_nSound)) {
        return ERR_FAIL;
    }
    // Three u16 per target. The cap and Fits run before the resize.
    if (targetCount > TOOLTIP_MAX_TARGETS || !stream->Fits(targetCount, kTargetBytes)) return ERR_FAIL;
    read.m_aTargets.resize(targetCount);
    for (TooltipTarget& target : read.m_aTargets) {
        if (!stream->ReadU16(&target.m_nObject) || !stream->ReadU16(&target.m_nKey) ||
            !stream->ReadU16(&target.m_nKey2)) {
            return ERR_FAIL;
        }
    }
    // The state and target objects are checked only once the whole part is read.
    if (!PartValid(read, recordCount, objectCount)) return ERR_FAIL;
    *part = std::move(read);
    return ERR_OK;
}

Result WriteTooltipPart(CStream* stream, u32 recordCount, u32 objectCount, const TooltipPart& part) {
    // The same checks as the reader run before any byte is written.
    if (!PartValid(part, recordCount, objectCount)) return ERR_FAIL;
    if (!stream->WriteU8(part.m_bLocked) || !stream->WriteU32(part.m_nState) || !stream->WriteF32(part.m_fSlideWidth) ||
        !stream->WriteU32(static_cast<u32>(part.m_aTargets.size())) || !stream->WriteU16(part.m_nSound)) {
        return ERR_FAIL;
    }
    for (const TooltipTarget& target : part.m_aTargets) {
        if (!stream->WriteU16(target.m_nObject) || !stream->WriteU16(target.m_nKey) ||
            !stream->WriteU16(target.m_nKey2)) {
            return ERR_FAIL;
        }
    }
    return ERR_OK;
}

Result ReadTooltipInventoryPart(CStream* stream, u32 targetCount, TooltipInventoryPart* part) {
    // targetCount comes from the caller. Each inventory target takes at least
    // kInventoryTargetBytes, so Fits rejects counts the stream cannot hold.
    if (targetCount > TOOLTIP_MAX_TARGETS || !stream->Fits(targetCount, kInventoryTargetBytes)) return ERR_FAIL;
    TooltipInventoryPart read;
    read.m_aTargets.resize(targetCount);
    for (TooltipInventoryTargetData& target : read.m_aTargets) {
        if (!ReadInventoryTarget(stream, &target)) return ERR_FAIL;
    }
    u32 recordCount = 0;
    if (!stream->ReadU32(&recordCount) || recordCount > TOOLTIP_MAX_ACTION_RECORDS ||
        !stream->Fits(recordCount, kActionRecordBytes)) {
        return ERR_FAIL;
    }
    read.m_aRecords.resize(recordCount);
    for (TooltipActionRecordData& record : read.m_aRecords) {
        // targetCount is passed on so that each record's watched indices are checked against it.
        if (!ReadActionRecord(stream, targetCount, &record)) return ERR_FAIL;
    }
    *part = std::move(read);
    return ERR_OK;
}

Result WriteTooltipInventoryPart(CStream* stream, u32 targetCount, const TooltipInventoryPart& part) {
    // The target count is not written, so the vector must match the caller's count. The record
    // count is written, so it is only capped.
    if (targetCount > TOOLTIP_MAX_TARGETS || part.m_aTargets.size() != targetCount ||
        part.m_aRecords.size() > TOOLTIP_MAX_ACTION_RECORDS) {
        return ERR_FAIL;
    }
    for (const TooltipInventoryTargetData& target : part.m_aTargets) {
        if (!WriteInventoryTarget(stream, target)) return ERR_FAIL;
    }
    if (!stream->WriteU32(static_cast<u32>(part.m_aRecords.size()))) return ERR_FAIL;
    for (const TooltipActionRecordData& record : part.m_aRecords) {
        if (!WriteActionRecord(stream, targetCount, record)) return ERR_FAIL;
    }
    return ERR_OK;
}

Result ReadTooltipSimplePart(CStream* stream, u32 targetCount, TooltipSimplePart* part) {
    if (targetCount > TOOLTIP_MAX_TARGETS || !stream->Fits(targetCount, 4)) return ERR_FAIL;
    TooltipSimplePart read;
    // The texts start as RECORD_ENTRY_NONE and are then overwritten by the bulk read.
    read.m_aTargetTexts.assign(targetCount, RECORD_ENTRY_NONE);
    if (targetCount && !stream->ReadU32s(read.m_aTargetTexts.data(), targetCount)) return ERR_FAIL;
    // After the texts come the completion text, the five action lists and the completion sound.
    if (!stream->ReadU32(&read.m_nCompletionText) || !ReadLists(stream, &read) ||
        !stream->ReadU16(&read.m_nCompletionSound)) {
        return ERR_FAIL;
    }
    *part = std::move(read);
    return ERR_OK;
}

Result WriteTooltipSimplePart(CStream* stream, u32 targetCount, const TooltipSimplePart& part) {
    if (targetCount > TOOLTIP_MAX_TARGETS || part.m_aTargetTexts.size() != targetCount) return ERR_FAIL;
    if (targetCount && !stream->WriteU32s(part.m_aTargetTexts.data(), targetCount)) return ERR_FAIL;
    return stream->WriteU32(part.m_nCompletionText) && WriteLists(stream, part) &&
                   stream->WriteU16(part.m_nCompletionSound)
               ? ERR_OK
               : ERR_FAIL;
}

Result ReadTooltipState(CStream* stream, TooltipState* state) {
    TooltipState read;
    u32 queueCount = 0;
    // Order: completed flag, locked flag, progress, state, queue count, then the queued u32 texts.
    if (!stream->ReadU8(&read.m_bCompleted) || !stream->ReadU8(&read.m_bLocked) || !stream->ReadF32(&read.m_fProgress) ||
        !stream->ReadU32(&read.m_nState) || !stream->ReadU32(&queueCount)) {
        return ERR_FAIL;
    }
    if (queueCount > TOOLTIP_MAX_QUEUED_TEXTS || !stream->Fits(queueCount, 4)) return ERR_FAIL;
    read.m_aQueue.resize(queueCount);
    if (queueCount && !stream->ReadU32s(read.m_aQueue.data(), queueCount)) return ERR_FAIL;
    // a state the machine does not know would never move again; its progress means nothing
    if (read.m_nState >= TOOLTIP_STORED_STATE_COUNT) {
        // An unknown state is repaired rather than refused: it becomes closed and its progress
        // restarts at 0.
        read.m_nState = TOOLTIP_STORED_CLOSED;
        read.m_fProgress = 0.0f;
    }
    // the slide offset follows the progress: a damaged one would throw the panel off screen
    read.m_fProgress = std::isfinite(read.m_fProgress) ? std::clamp(read.m_fProgress, 0.0f, 1.0f) : 0.0f;
    *state = std::move(read);
    return ERR_OK;
}

Result WriteTooltipState(CStream* stream, const TooltipState& state) {
    // The writer does no repair: state and progress go out exactly as held.
    if (state.m_aQueue.size() > TOOLTIP_MAX_QUEUED_TEXTS) return ERR_FAIL;
    const u32 queueCount = static_cast<u32>(state.m_aQueue.size());
    if (!stream->WriteU8(state.m_bCompleted) || !stream->WriteU8(state.m_bLocked) ||
        !stream->WriteF32(state.m_fProgress) || !stream->WriteU32(state.m_nState) || !stream->WriteU32(queueCount)) {
        return ERR_FAIL;
    }
    return queueCount == 0 || stream->WriteU32s(state.m_aQueue.data(), queueCount) ? ERR_OK : ERR_FAIL;
}

Result ReadTooltipInventoryState(CStream* stream, u32 targetCount, u32 recordCount, TooltipInventoryState* state) {
    // Both counts come from the caller and size the uses-left and armed tables. The held item is
    // read but not checked here; TooltipHeldItemValid does that.
    if (targetCount > TOOLTIP_MAX_TARGETS || recordCount > TOOLTIP_MAX_ACTION_RECORDS) return ERR_FAIL;
    TooltipInventoryState read;
    if (!stream->ReadU32(&read.m_nHeldItem) || !ReadU16Table(stream, targetCount, &read.m_aUsesLeft) ||
        !ReadU16Table(stream, recordCount, &read.m_aArmed)) {
        return ERR_FAIL;
    }
    *state = std::move(read);
    return ERR_OK;
}

Result WriteTooltipInventoryState(CStream* stream, u32 targetCount, u32 recordCount,
                                  const TooltipInventoryState& state) {
    if (targetCount > TOOLTIP_MAX_TARGETS || recordCount > TOOLTIP_MAX_ACTION_RECORDS) return ERR_FAIL;
    return stream->WriteU32(state.m_nHeldItem) && WriteU16Table(stream, targetCount, state.m_aUsesLeft) &&
                   WriteU16Table(stream, recordCount, state.m_aArmed)
               ? ERR_OK
               : ERR_FAIL;
}

bool TooltipHeldItemValid(u32 heldItem, const std::vector<u32>& levelObjectCounts) {
    if (heldItem == TOOLTIP_NO_ITEM) return true;
    // The upper 16 bits pick the level and the lower 16 the object. For example, 0x00020005 needs
    // at least three levels and more than five objects in level 2.
    const u32 level = heldItem >> 16;
    return level < levelObjectCounts.size() && (heldItem & 0xFFFF) < levelObjectCounts[level];
}

Result ReadTooltipSimpleState(CStream* stream, TooltipSimpleState* state) {
    u32 text = 0;
    // Reading into a local first leaves *state as it was if the read fails.
    if (!stream->ReadU32(&text)) return ERR_FAIL;
    state->m_nCompletionText = text;
    return ERR_OK;
}

Result WriteTooltipSimpleState(CStream* stream, const TooltipSimpleState& state) {
    return stream->WriteU32(state.m_nCompletionText) ? ERR_OK : ERR_FAIL;
}
