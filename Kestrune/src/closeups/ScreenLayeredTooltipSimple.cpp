/*
 * Adds per-target texts and a one-time completion step to the tooltip screen that
 * ScreenLayeredTooltipBase provides. ReadReleaseData reads the base data first and then this
 * variant's part. That part holds a text per target, a completion text and sound, and lists that
 * go into m_lists. SaveState and LoadState carry only the completion text after the base state.
 * Adding an object queues the text of its first matching target. CheckCompletion fires once, after
 * the object of every in-range target carries OBJECT_TOOLTIP_UNLOCKED, and then runs the lists,
 * the unlock parameters and the sound.
 */
#include "Kestrune/closeups/ScreenLayeredTooltipSimple.h"

#include <new>

#include "Kestrune/game/GameContext.h"

ScreenLayeredTooltipSimple::ScreenLayeredTooltipSimple(WorldContext* context, u32 index)
    : ScreenLayeredTooltipBase(context, index) {
    m_nType = SCREEN_TYPE_TOOLTIP_SIMPLE;
}

ScreenLayeredTooltipSimple::~ScreenLayeredTooltipSimple() = default;

// Uses nothrow new, so it returns null when allocation fails and callers must check it.
ScreenLayeredBase* ScreenLayeredTooltipSimple::Make(WorldContext* context, u32 index) {
    return new (std::nothrow) ScreenLayeredTooltipSimple(context, index);
}

// This variant's own data is cleared before the base releases, so a later ReadReleaseData starts
// from empty lists and texts.
Result ScreenLayeredTooltipSimple::Release() {
    m_aTargetTexts.clear();
    m_lists = TooltipLists{};
    return ScreenLayeredTooltipBase::Release();
}

// The part is read into a local and moved into members only after both the read and the m_lists
// assignment succeed, so a failure leaves the texts and completion fields as they were; the target
// count comes from m_aTargets as it stands after the base read.
Result ScreenLayeredTooltipSimple::ReadReleaseData(CStream* stream) {
    if (Failed(ScreenLayeredTooltipBase::ReadReleaseData(stream))) return ERR_FAIL;
    TooltipSimplePart part;
    if (Failed(ReadTooltipSimplePart(stream, static_cast<u32>(m_aTargets.size()), &part)) ||
        Failed(m_lists.Assign(m_pContext, part))) {
        return ERR_FAIL;
    }
    m_aTargetTexts = std::move(part.m_aTargetTexts);
    m_nCompletionText = part.m_nCompletionText;
    m_nCompletionSound = part.m_nCompletionSound;
    return ERR_OK;
}

Result ScreenLayeredTooltipSimple::SaveState(CStream* stream) {
    if (Failed(ScreenLayeredTooltipBase::SaveState(stream))) return ERR_FAIL;
    TooltipSimpleState state;
    state.m_nCompletionText = m_nCompletionText;
    return WriteTooltipSimpleState(stream, state);
}

Result ScreenLayeredTooltipSimple::LoadState(CStream* stream, u32 version) {
    if (Failed(ScreenLayeredTooltipBase::LoadState(stream, version))) return ERR_FAIL;
    TooltipSimpleState state;
    if (Failed(ReadTooltipSimpleState(stream, &state))) return ERR_FAIL;
    m_nCompletionText = state.m_nCompletionText;
    return ERR_OK;
}

// The screen's own sound is recorded only while it is not locked; the completion sound is recorded
// in both cases.
void ScreenLayeredTooltipSimple::PlayRecordSounds() {
    if (!m_bLocked) AddRecordSound(m_nSound, 0);
    AddRecordSound(m_nCompletionSound, 0);
}

// A negative base result is an error and is returned unchanged; otherwise it is an object index.
// Only the first target on that object counts, and the loop stops at the shorter array. Example:
// target objects {4, 7} with texts {T0, RECORD_ENTRY_NONE}; adding object 7 matches t = 1, queues
// nothing and stops.
Result ScreenLayeredTooltipSimple::AddinObject(u32 key, u32 key2, u8 fade) {
    const Result object = ScreenLayeredTooltipBase::AddinObject(key, key2, fade);
    if (object < 0) return object;
    for (u32 t = 0; t < m_aTargets.size() && t < m_aTargetTexts.size(); ++t) {
        if (m_aTargets[t].m_nObject != static_cast<u32>(object)) continue;
        if (m_aTargetTexts[t] != RECORD_ENTRY_NONE) QueueText(m_aTargetTexts[t]);
        break;
    }
    return object;
}

// Returns true only on the completing call; afterwards m_bCompleted makes it return false. Targets
// with no object, or with an index at or above m_nObjectCount, are skipped, so a screen whose
// targets are all skipped completes on its first call. Without a game world the unlock parameters
// get all bits set instead of a level.
bool ScreenLayeredTooltipSimple::CheckCompletion() {
    if (m_bCompleted) return false;
    for (const TooltipTarget& t : m_aTargets) {
        if (t.m_nObject == TOOLTIP_NO_OBJECT || t.m_nObject >= m_nObjectCount) continue;
        if (!(m_aObjects[t.m_nObject].m_nFlags & OBJECT_TOOLTIP_UNLOCKED)) return false;
    }
    if (m_nCompletionText != RECORD_ENTRY_NONE) QueueText(m_nCompletionText);
    m_lists.ExecuteObjectLists();
    // UnlockParams names its levels itself; the argument is only passed along.
    GameContext* world = World();
    if (m_lists.m_pUnlockParams) {
        m_lists.m_pUnlockParams->Execute(world ? static_cast<u32>(world->m_nCurrentLevel) : 0xFFFFFFFFu);
    }
    PlayIndexedSound(m_nCompletionSound);
    m_bCompleted = 1;
    return true;
}
