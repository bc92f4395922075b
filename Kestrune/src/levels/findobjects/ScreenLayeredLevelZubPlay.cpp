// The find-the-objects play: a record's modes and the list each builds in the
// toolbar, the sparkles, the click and what taking an object sets off
// (chained objects, companions, negative objects), the per-frame step that
// ends a mode and moves the game on, the time-attack timer, the hint and
// picking through the objects' masks.
#include <algorithm>
#include <cmath>

#include "Kestrune/closeups/ScreenLayeredTooltipInventory.h"
#include "Kestrune/game/GameContext.h"
#include "Kestrune/game/GameData.h"
#include "Kestrune/game/GameLog.h"
#include "Kestrune/levels/findobjects/ScreenLayeredLevelZub.h"
#include "Kestrune/overlay/Flashlight.h"
#include "Kestrune/overlay/Hint.h"
#include "Kestrune/overlay/Particules.h"
#include "Kestrune/overlay/Toolbar.h"
#include "Kestrune/screens/ScreenLayeredTimer.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/3DTexture.h"
#include "Vask3D/AudioEngine.h"
#include "Vask3D/Math.h"
#include "Vask3D/Random.h"
#include "Vask3D_ToolBox/Particule.h"

namespace {

// A mode that keeps failing to start (a chain of modes with nothing to find,
// or one naming itself as its next) gives way to navigation after this many tries.
constexpr u32 kStartRecordTries = 8;
// The places a random list is laid out in: every group of a full scene fits.
constexpr u32 kMaxPlaces = 256;
// Sparkle and burst arguments of the particles.
constexpr u32 kSparkleTexture = 2;
constexpr u32 kSparkleSpriteBase = 16;
constexpr u32 kSparkleFade = 3;
constexpr f32 kSparkleLife = 4.0f;
constexpr u32 kBurstTexture = 1;
constexpr u32 kBurstSpriteBase = 4;
constexpr u32 kBurstFade = 3;
constexpr u32 kRocketTexture = 1;
constexpr u32 kRocketFade = 2;
constexpr u32 kNoColour = 0xFFFFFFFFu;

// OBJECT_TOOLTIP_UNLOCKED serves as the taken mark throughout: setting it takes an object, and
// StepNegative clearing it makes a negative object findable again.
bool IsTaken(const ScreenLayeredObject& o) { return (o.m_nFlags & OBJECT_TOOLTIP_UNLOCKED) != 0; }

// Findable means unlocked, not yet taken, and not negative. Negative objects are left out of
// lists, sparkles' lists and the time-attack count, but they can still be clicked in their own
// mode.
bool CanBeFound(const ScreenLayeredObject& o) {
    return (o.m_nFlags & OBJECT_UNLOCKED) && !(o.m_nFlags & (OBJECT_TOOLTIP_UNLOCKED | OBJECT_NEGATIVE));
}

// Only starts a fade toward the other state, with m_fFade at the opposite end. ZubUpdateFades
// moves m_fFade by steps and flips OBJECT_VISIBLE when it arrives, so the visible flag changes
// only once the fade finishes.
void ToggleWithFade(ScreenLayeredObject& o) {
    if (o.m_nFlags & OBJECT_VISIBLE) {
        o.m_nFlags = (o.m_nFlags | OBJECT_FADING_OUT) & ~OBJECT_FADING_IN;
        o.m_fFade = 1.0f;
    } else {
        o.m_nFlags = (o.m_nFlags | OBJECT_FADING_IN) & ~OBJECT_FADING_OUT;
        o.m_fFade = 0.0f;
    }
}

void SetTaken(ScreenLayeredObject& o) { o.m_nFlags |= OBJECT_TOOLTIP_UNLOCKED; }

bool IsDeveloper(const GameData* data) { return data && data->m_abFlags[GAME_DATA_DEVELOPER]; }

// An object's list in the record's entry table; a missing table lists nothing.
const ScreenObjectEntry* EntryOf(const ZubRecord* record, u32 index) {
    // A null record, a record without a table, or an index past the table's end all give null, so
    // callers treat the object as having no entry.
    const ScreenEntryTable* table = record ? record->m_pEntries.get() : nullptr;
    return table && index < table->size() ? &(*table)[index] : nullptr;
}

u8 EntryState(const ZubRecord* record, u32 index) {
    const ScreenObjectEntry* entry = EntryOf(record, index);
    // An object without an entry reads as state 0, the state BuildList and ZubTakeObject require
    // before they list it or remove it from the toolbar.
    return entry ? entry->m_nState : 0;
}

// One toolbar entry being built: the objects sharing an item key.
struct ListGroup {
    // The item key shared by every object in the group; the toolbar shows one item per object
    // under it.
    u32 m_nKey;
    u32 m_nCount;
    // The first object seen with this key; its index and item size stand for the whole group in
    // the toolbar.
    u32 m_nFirst;
};

// A linear search keeps groups in first-seen order. For example, objects 4, 9 and 11 with key 12
// give a single group {12, 3, 4}.
void AddToGroups(std::vector<ListGroup>& groups, u32 key, u32 object) {
    for (ListGroup& g : groups) {
        if (g.m_nKey == key) {
            ++g.m_nCount;
            return;
        }
    }
    groups.push_back({key, 1, object});
}

}  // namespace

// --- Messages ---

namespace {

// A message entry fires once unless it repeats.
void QueueEntry(ScreenLayeredLevelBase* level, RecordEntry& entry) {
    // A done entry is skipped, so a non-repeating message is queued at most once until something
    // clears m_bDone.
    if (entry.m_nId == RECORD_ENTRY_NONE || entry.m_bDone) return;
    level->QueueIngameText(entry.m_nId);
    // m_bFlag marks a repeating entry, which is never marked done.
    if (!entry.m_bFlag) entry.m_bDone = 1;
}

// A message entry pushed whether or not it was shown before.
void PushEntry(ScreenLayeredLevelBase* level, RecordEntry& entry) {
    // Unlike QueueEntry, this ignores m_bDone, so the message is queued on every call. It is used
    // for the negative-object and time-out messages.
    if (entry.m_nId == RECORD_ENTRY_NONE) return;
    level->QueueIngameText(entry.m_nId);
    if (!entry.m_bFlag) entry.m_bDone = 1;
}

}  // namespace

// --- Starting a record or a mode ---

namespace {

// Gathers the current mode's findable objects into groups by item key and fills the toolbar with
// them. It returns ERR_FAIL when nothing is findable, and StartRecord then reports the failure so
// the caller tries the next mode. *oneGroup tells StartRecord whether to centre the toolbar.
Result BuildList(ScreenLayeredLevelZub& level, bool* oneGroup) {
    GameContext* world = level.World();
    CToolbar* toolbar = world ? world->m_pToolbar.get() : nullptr;
    ZubRecord* record = level.CurrentZubRecord();
    const u32 mode = level.m_nLevelState;
    ZubModeEntry* entry = level.CurrentModeEntry();
    std::vector<ListGroup> groups;
    // A mode entry with an explicit object list uses exactly those objects, whatever their kind.
    // Without one, objects are taken by kind from the level's order table.
    if (entry && !entry->m_pListObjects.empty()) {
        const auto findable = [&level](u32 i) { return i < level.m_nObjectCount && CanBeFound(level.m_aObjects[i]); };
        // The mode fails only when no listed object is findable at all; unfindable indexes are
        // simply skipped below.
        if (std::none_of(entry->m_pListObjects.begin(), entry->m_pListObjects.end(), findable)) return ERR_FAIL;
        // Explicit lists switch the toolbar to images and texts, and the level view is
        // reinitialised only when that switch succeeds.
        if (toolbar && Succeeded(toolbar->SetMode(TOOLBAR_MODE_IMAGES_AND_TEXTS))) world->InitLevelView();
        for (u32 i : entry->m_pListObjects) {
            if (findable(i)) AddToGroups(groups, level.m_aObjects[i].m_nItemKey, i);
        }
    } else {
        for (u16 i : level.m_aOrder) {
            if (i >= level.m_nObjectCount) continue;
            const ScreenLayeredObject& o = level.m_aObjects[i];
            // Objects whose entry state is non-zero stay off the list even when they match the
            // mode's kind.
            if (CanBeFound(o) && o.m_nKind == mode && EntryState(record, i) == 0) AddToGroups(groups, o.m_nItemKey, i);
        }
        if (groups.empty()) return ERR_FAIL;
    }
    *oneGroup = groups.size() == 1;

    std::vector<const ListGroup*> shown;
    if (entry && entry->m_bRandom) {
        const u32 count = static_cast<u32>(groups.size());
        // More places than groups leave some empty; the cap only bounds what a damaged record could ask for.
        const u32 limit = IsDeveloper(level.GetGameData()) ? count : std::min(record->m_nRandomGroups, kMaxPlaces);
        std::vector<u8> dropped(count, 0);
        // Picks random groups until only limit remain undropped; a pick that hits an
        // already-dropped group is simply repeated. When count is already at most limit, nothing
        // is dropped.
        for (u32 remaining = count; remaining > limit;) {
            const u32 r = RandomBelow(level.m_pContext, count);
            if (!dropped[r]) {
                dropped[r] = 1;
                --remaining;
            }
        }
        // Each kept group takes a random place; a taken place passes it to
        // the nearest free place below, else above.
        std::vector<const ListGroup*> places(limit, nullptr);
        for (u32 g = 0; g < count; ++g) {
            if (dropped[g]) continue;
            const u32 r = RandomBelow(level.m_pContext, limit);
            // i64 lets the downward search reach -1 without wrapping. For example, with places 1
            // and 2 taken and r = 2, p stops at 0. If 0 were taken too, the upward search from 2
            // would stop at 3.
            i64 p = r;
            while (p >= 0 && places[static_cast<u32>(p)]) --p;
            if (p < 0) {
                p = r;
                while (static_cast<u32>(p) < limit && places[static_cast<u32>(p)]) ++p;
            }
            // Kept groups never outnumber places, so a free place always exists and this test
            // always passes.
            if (static_cast<u32>(p) < limit) places[static_cast<u32>(p)] = &groups[g];
        }
        // Collecting the filled places in order gives the toolbar a random order; empty places
        // leave no gap.
        for (const ListGroup* g : places) {
            if (g) shown.push_back(g);
        }
    } else {
        for (const ListGroup& g : groups) shown.push_back(&g);
    }

    if (toolbar) {
        // Record flag 15 turns off the fade-in of new toolbar items; the same flag governs removal
        // animation and the strip height in UseHint.
        const bool fadeIn = !level.GetRecordFlag15();
        for (const ListGroup* g : shown) {
            // A group whose first object has no item size is added with a zero size.
            static const f32 kNoSize[2] = {0.0f, 0.0f};
            const f32* size = level.ItemSize(g->m_nFirst);
            // One toolbar item per object in the group, all referring to the group's first object,
            // so the toolbar holds as many items as there are objects to find.
            for (u32 k = 0; k < g->m_nCount; ++k) {
                toolbar->AddItem(g->m_nKey, level.m_nIndex, static_cast<u16>(g->m_nFirst), size ? size : kNoSize,
                                 fadeIn);
            }
        }
        // Resets the toolbar's scroll position once all groups are added.
        toolbar->ResetScroll();
    }
    return ERR_OK;
}

// "Start it, and while that fails start the next mode", with a bound: a
// failed start has stored its mode, so each try goes on from there.
Result StartRecordRetrying(ScreenLayeredLevelZub& level, u32 mode) {
    // Eight starts in all: this one plus seven in the loop. Each retry asks ZubNextMode, which
    // reads the entry of the mode the failed start just stored.
    if (Succeeded(level.StartRecord(mode))) return ERR_OK;
    for (u32 tries = 1; tries < kStartRecordTries; ++tries) {
        if (Succeeded(level.StartRecord(level.ZubNextMode()))) return ERR_OK;
    }
    GameLog(level.m_pContext,
            u"# ScreenLayeredLevelZub::StartRecord failed %d times! level %d record %d goes to navigation\n",
            kStartRecordTries, static_cast<u32>(level.m_nIndex), level.m_nCurrentRecord);
    // Navigation has no list to build, so this last start succeeds unless the base start or a quiz
    // setup fails.
    return level.StartRecord(ZUB_MODE_NAVIGATION);
}

}  // namespace

Result ScreenLayeredLevelZub::StartRecord(u32 mode) {
    GameContext* world = World();
    CToolbar* toolbar = world ? world->m_pToolbar.get() : nullptr;
    // The toolbar drops back to simple texts before anything else; BuildList switches it to images
    // only for modes with explicit lists.
    if (toolbar && Succeeded(toolbar->SetMode(TOOLBAR_MODE_SIMPLE_TEXTS))) world->InitLevelView();
    // Everything below relies on the base start having selected the record that CurrentZubRecord
    // returns.
    if (Failed(ScreenLayeredLevelBase::StartRecord(mode))) return ERR_FAIL;
    ZubRecord* record = CurrentZubRecord();
    // Clears any pending negative blink, linked close-up and hint target left by the previous
    // mode, so nothing from it survives into the new one.
    m_nPendingNegative = -1;
    m_bNegativeWasVisible = 1;
    m_pLinkedTooltip = nullptr;
    m_nTargetObject = -1;
    // Clearing m_pEffectDone allows sparkles that were removed earlier to be spawned again for the
    // new mode.
    std::fill(record->m_pEffectDone.begin(), record->m_pEffectDone.end(), u8{0});

    u32 next = mode;
    if (mode != ZUB_MODE_RECORD_START) {
        // The flashlight is reset when the new mode is a finding mode that uses it.
        if (IsZubFindingMode(mode) && record->m_aModes[mode].m_bFlashlight && world && world->m_pFlashlight) {
            world->m_pFlashlight->Reset();
        }
        // This reads the entry before m_nLevelState is set to next below, so it gets the end
        // message and runs the lock and unlock scripts.
        if (ZubModeEntry* old = CurrentModeEntry()) {
            // An aborted record, for example one ended by a negative object, skips its end
            // message.
            if (!m_bRecordAborted) QueueEntry(this, old->m_msgEnd);
            if (old->m_pLockTooltips) old->m_pLockTooltips->Execute(0xFFFFFFFFu);
            if (old->m_pUnlockTooltips) old->m_pUnlockTooltips->Execute(0xFFFFFFFFu);
        }
    } else {
        // A record start runs the record's negative and interface object scripts, then moves on to
        // its first mode instead of the one passed in.
        if (record->m_pNegativeObjects) record->m_pNegativeObjects->Execute(0xFFFFFFFFu);
        if (record->m_pInterfaceObjects) record->m_pInterfaceObjects->Execute(0xFFFFFFFFu);
        next = record->m_nFirstMode;
    }

    m_nLevelState = next;
    // The world timer is always stopped; StopTimer then restarts it only for entries with a time
    // limit.
    if (world && world->m_pTimer) world->m_pTimer->Stop();
    if (ZubModeEntry* entry = CurrentModeEntry()) {
        if (entry->m_nTimerSeconds != ZUB_NO_TIMER) StopTimer(entry->m_nTimerSeconds);
        if (world) world->SetObjective(&entry->m_objective);
        if (!m_bRecordAborted) QueueEntry(this, entry->m_msgStart);
    }

    if (toolbar) {
        toolbar->RemoveAllItems();
        toolbar->m_nMaxShown = record->m_nToolbarMaxShown;
        toolbar->m_fEntrySpeedFactor = GetRecordFloat();
    }
    // Sparkles are rebuilt after m_nLevelState is set, because ZubStartSparkles chooses them by
    // the current mode.
    ZubStartSparkles();
    // Cleared after the start message so that only the mode being left, not the one starting, is
    // affected by an abort.
    m_bRecordAborted = 0;
    if (world) world->CloseTooltips(SCREEN_TYPE_TOOLTIP_INVENTORY);

    if (next == ZUB_MODE_QUIZ) {
        // A quiz with no question fails, which makes StartRecordRetrying move to the next mode.
        if (record->m_nQuizQuestion == ZUB_QUIZ_NONE) return ERR_FAIL;
        if (world) world->MoveViewToRightTop();
        m_fProgress = 0.0f;
        ZubLayoutQuiz();
        return ERR_OK;
    }
    if (next == ZUB_MODE_NAVIGATION) {
        // The view moves only when navigation follows a mode, not when a record opens straight
        // into navigation.
        if (mode != ZUB_MODE_RECORD_START && world) world->MoveViewToRightBottom();
        return ERR_OK;
    }
    // The toolbar swing plays once, on the first record start with the toolbar switch on.
    // ZubUpdateFades then brings it down from 1.0, and clicks are ignored until it reaches 0.
    m_fSwing = m_bToolbarSwitch && !m_bSwingDone && mode == ZUB_MODE_RECORD_START ? 1.0f : 0.0f;
    m_bSwingDone = 1;
    bool oneGroup = false;
    if (Failed(BuildList(*this, &oneGroup))) return ERR_FAIL;
    if (toolbar) {
        // A single group or a one-item toolbar is shown centred.
        toolbar->m_bCentred = oneGroup || record->m_nToolbarMaxShown == 1;
        toolbar->m_bAnimateLastRemoval = !GetRecordFlag15();
    }
    return ERR_OK;
}

// --- Sparkles ---

namespace {

// Stores the new emitter under the object's index so RemoveSparkle can find it later. randomStart
// is 1 when sparkles are rebuilt for a mode and 0 when a linked close-up opens.
void SpawnSparkle(ScreenLayeredLevelZub& level, u32 index, u8 effect, u8 randomStart) {
    GameContext* world = level.World();
    ZubRecord* record = level.CurrentZubRecord();
    GameData* data = level.GetGameData();
    // Out-of-range indexes and a missing particle system, record or game data spawn nothing.
    if (!world || !world->m_pParticules || !record || !data || index >= record->m_pEmitters.size()) return;
    // The sprite is the effect number plus 16, so effect 2 uses sprite 18.
    record->m_pEmitters[index] = world->m_pParticules->SpawnKind4Ex(
        level.m_aObjects[index].m_vReference, kSparkleTexture, effect + kSparkleSpriteBase, kSparkleFade, kSparkleLife,
        randomStart, kNoColour, data->m_mLevelView);
}

void RemoveSparkle(ScreenLayeredLevelZub& level, u32 index) {
    GameContext* world = level.World();
    ZubRecord* record = level.CurrentZubRecord();
    // Objects without an emitter are left alone, so their m_pEffectDone stays unset.
    if (!record || index >= record->m_pEmitters.size() || !record->m_pEmitters[index]) return;
    if (world && world->m_pParticules) world->m_pParticules->RemoveParticule(record->m_pEmitters[index]);
    record->m_pEmitters[index] = nullptr;
    // Marks the sparkle as finished so ZubStartSparkles does not spawn it again until StartRecord
    // clears the marks.
    if (index < record->m_pEffectDone.size()) record->m_pEffectDone[index] = 1;
}

}  // namespace

void ScreenLayeredLevelZub::ZubStartSparkles() {
    ZubRecord* record = CurrentZubRecord();
    if (!record) return;
    // Drops the emitter pointers of the previous mode without removing their particles.
    std::fill(record->m_pEmitters.begin(), record->m_pEmitters.end(), nullptr);
    const u32 mode = m_nLevelState;
    const ZubModeEntry* entry = CurrentModeEntry();
    // The walk is bounded by the emitter table as well as the object count, since emitters are
    // indexed by object.
    const u32 n = std::min<u32>(m_nObjectCount, static_cast<u32>(record->m_pEmitters.size()));
    for (u32 i = 0; i < n; ++i) {
        if (!record->m_pSparkle[i] || record->m_pEffectDone[i] || record->m_pEmitters[i]) continue;
        const ScreenLayeredObject& o = m_aObjects[i];
        // In navigation, only visible any-kind objects sparkle, and only when the record allows
        // taking in navigation, matching what OnMouseClick lets the player take.
        if (mode == ZUB_MODE_NAVIGATION) {
            if (o.m_nKind == OBJECT_KIND_ANY && record->m_data.m_bNavigationTake && (o.m_nFlags & OBJECT_VISIBLE)) {
                SpawnSparkle(*this, i, record->m_nAnySparkleEffect, 1);
            }
            continue;
        }
        // A mode without an entry has no sparkle of its own for its kind.
        if (o.m_nKind == mode) {
            if (entry) SpawnSparkle(*this, i, entry->m_nSparkleEffect, 1);
        } else if (o.m_nKind == OBJECT_KIND_ANY && (!entry || entry->m_bAnyEnabled) &&
                   (o.m_nFlags & (OBJECT_VISIBLE | OBJECT_FADING_IN))) {
            SpawnSparkle(*this, i, record->m_nAnySparkleEffect, 1);
        }
    }
}

// --- Clicks ---

namespace {

// An object counts as listed if the toolbar has an item for it, or for any object in its entry
// list, so an object can be taken through a partner's toolbar item.
bool ListsKeyOf(const ScreenLayeredLevelZub& level, u32 index, CToolbar* toolbar) {
    if (!toolbar) return false;
    if (toolbar->GetItemFlag(level.m_aObjects[index].m_nItemKey, level.m_nIndex, index)) return true;
    const ScreenObjectEntry* entry = EntryOf(level.CurrentZubRecord(), index);
    if (!entry) return false;
    return std::any_of(entry->m_aList.begin(), entry->m_aList.end(), [&](u32 value) {
        // Entry list values carry the object index in their low 16 bits.
        const u32 j = value & 0xFFFF;
        return j < level.m_nObjectCount && toolbar->GetItemFlag(level.m_aObjects[j].m_nItemKey, level.m_nIndex, j);
    });
}

}  // namespace

Result ScreenLayeredLevelZub::OnMouseClick(f32 x, f32 y) {
    // Clicks are ignored while a fade-driven change is busy or a negative object's blink is still
    // running.
    if (m_bBusy || m_nPendingNegative != -1) return ERR_OK;
    const u32 mode = m_nLevelState;
    if (mode == ZUB_MODE_QUIZ) return ERR_FAIL;
    // Clicks are also ignored while the toolbar swing is still animating.
    if (m_bToolbarSwitch && m_fSwing > 0.0f) return ERR_OK;
    // Stars are tried first, once without an object and then per object inside the loop, so a star
    // in front always takes the click.
    if (Succeeded(TryCollectStar(x, y, -1))) return ERR_OK;
    ZubRecord* record = CurrentZubRecord();
    GameContext* world = World();
    CToolbar* toolbar = world ? world->m_pToolbar.get() : nullptr;
    const ZubModeEntry* entry = CurrentModeEntry();
    const WorldContext* ctx = m_pContext;
    // Walks from the highest index down, so objects drawn later are tried first.
    for (u32 i = m_nObjectCount; i-- > 0;) {
        if (Succeeded(TryCollectStar(x, y, static_cast<i32>(i)))) return ERR_OK;
        f32 u = 0.0f, v = 0.0f;
        // Both the current mouse position and the press position must hit the object, so a drag
        // that ends over a different object does nothing.
        if (Failed(PickObjectAt(i, ctx->m_vMousePos[0], ctx->m_vMousePos[1], &u, &v)) ||
            Failed(PickObjectAt(i, ctx->m_vMousePressPos[0], ctx->m_vMousePressPos[1], nullptr, nullptr))) {
            continue;
        }
        const ScreenLayeredObject& o = m_aObjects[i];
        if (o.m_nKind == OBJECT_KIND_EXIT && mode != ZUB_MODE_NAVIGATION) continue;
        // With the toolbar switch on, a visible object that is marked as an occluder, or whose
        // mask covers the point, stops the walk below even when it cannot be taken. The mask is
        // checked only when neither occluder field is set.
        const bool occludes = m_bToolbarSwitch && (o.m_nFlags & OBJECT_VISIBLE) &&
                              (o.m_nOccluder || o.m_nOccluder2 || Succeeded(OnObjectFound(i, u, v)));
        if ((o.m_nFlags & OBJECT_UNLOCKED) && !IsTaken(o)) {
            bool take = false;
            u8 effect = 0;
            if (o.m_nKind == OBJECT_KIND_ANY) {
                if (mode == ZUB_MODE_NAVIGATION && record->m_data.m_bNavigationTake) {
                    take = true;
                    effect = record->m_nAnySparkleEffect;
                } else if (entry && entry->m_bAnyEnabled) {
                    take = true;
                    effect = entry->m_nSparkleEffect;
                }
            } else if (o.m_nKind == OBJECT_KIND_EXIT && mode == ZUB_MODE_NAVIGATION) {
                return TakeExit(i);
            } else if (o.m_nKind == mode && entry) {
                // In the mode's own kind, a negative object is always taken; other objects need a
                // listed toolbar item.
                take = (o.m_nFlags & OBJECT_NEGATIVE) || ListsKeyOf(*this, i, toolbar);
                effect = entry->m_nSparkleEffect;
            }
            if (take) {
                // An object with an inventory close-up opens it instead of being taken.
                if (Failed(ZubOpenLinkedTooltip(static_cast<u16>(i), effect))) {
                    ZubTakeObject(static_cast<u16>(i), false, 0xFFFF);
                }
                return ERR_OK;
            }
        }
        if (occludes) return ERR_FAIL;
    }
    return ERR_FAIL;
}

// The object is not taken here: it is finished in the close-up, where it is used.
Result ScreenLayeredLevelZub::ZubOpenLinkedTooltip(u16 index, u8 sparkleEffect) {
    // m_nLinkedTooltip is 1-based, so 0 means no close-up and 3 means the close-up at index 2.
    if (index >= m_nObjectCount || m_aObjects[index].m_nLinkedTooltip == 0) return ERR_FAIL;
    GameContext* world = World();
    const u32 link = m_aObjects[index].m_nLinkedTooltip - 1u;
    auto* tooltip = world && link < world->m_ppTooltips.size()
                        ? dynamic_cast<ScreenLayeredTooltipInventory*>(world->m_ppTooltips[link].get())
                        : nullptr;
    // The close-up is opened with the level in the high 16 bits and the object in the low 16, so
    // level 3 object 7 gives 0x30007. A locked close-up or a refused open makes the click fall
    // back to taking the object.
    if (!tooltip || tooltip->m_bLocked || !tooltip->Open(static_cast<u32>(m_nIndex) << 16 | index)) return ERR_FAIL;
    m_pLinkedTooltip = tooltip;
    const ZubRecord* record = CurrentZubRecord();
    // Makes sure the object sparkles while its close-up is open, reusing any emitter it already
    // has.
    if (record && index < record->m_pEmitters.size() && !record->m_pEmitters[index]) {
        SpawnSparkle(*this, index, sparkleEffect, 0);
    }
    // Only one object is targeted at a time; the previous target loses its sparkle.
    if (m_nTargetObject >= 0 && m_nTargetObject != index) RemoveSparkle(*this, static_cast<u32>(m_nTargetObject));
    m_nTargetObject = index;
    return ERR_OK;
}

// --- Taking ---

namespace {

// The close-up object waiting for a collection object, or none.
struct TooltipPlace {
    ScreenLayeredTooltipBase* m_pTooltip = nullptr;
    u32 m_nObject = 0;

    // The object's drawing position in the close-up as it slides, beside the toolbar unless left out.
    void Position(bool besideToolbar, f32* to) const {
        // The object is looked up in the close-up's own object array; m_nObject is its index
        // there.
        const ScreenLayeredObject& o = m_pTooltip->m_aObjects[m_nObject];
        GameContext* world = m_pTooltip->World();
        const f32 toolbar = besideToolbar && world && world->m_pToolbar ? world->m_pToolbar->m_fMenubarWidth : 0.0f;
        // x follows the close-up's slide offset, and also the toolbar's menubar width unless
        // record flag 14 leaves that width out.
        to[0] = o.m_vPosition[0] + m_pTooltip->m_fSlideOffset + toolbar;
        to[1] = o.m_vPosition[1];
        to[2] = o.m_vPosition[2];
    }
};

// Every close-up toggles its place for the object; the last unlocked one with a place keeps it.
TooltipPlace OfferToTooltips(GameContext& world, u32 level, u32 index) {
    TooltipPlace place;
    for (const std::unique_ptr<ScreenLayeredBase>& screen : world.m_ppTooltips) {
        if (!screen) continue;
        // AddinObject is called on every close-up, even those that are locked or not ones that
        // take the object. A non-negative result is the object's index inside that close-up.
        const Result object = screen->AddinObject(level, index, 1);
        auto* tooltip = dynamic_cast<ScreenLayeredTooltipBase*>(screen.get());
        // A later close-up that qualifies replaces an earlier one. With no qualifying close-up,
        // m_pTooltip stays null and the caller bursts the object in place.
        if (object >= 0 && tooltip && !tooltip->m_bLocked && static_cast<u32>(object) < tooltip->m_nObjectCount) {
            place.m_pTooltip = tooltip;
            place.m_nObject = static_cast<u32>(object);
        }
    }
    return place;
}

// Record flag 14 set means the menubar width is left out of positions, here and in UseHint.
bool IsInterfaceWidthUsed(ScreenLayeredLevelZub& level) { return !level.GetRecordFlag14(); }

void ScreenPosition(const ScreenLayeredLevelZub& level, u32 index, f32* position) {
    const GameData* data = level.GetGameData();
    const ScreenLayeredObject& o = level.m_aObjects[index];
    // The view offset is scaled by the object's parallax. For example, x 100 with view x 50 and
    // parallax 0.5 gives 125.
    position[0] = o.m_vPosition[0] + data->m_vViewPosition[0] * o.m_fParallaxX;
    position[1] = o.m_vPosition[1] + data->m_vViewPosition[1] * o.m_fParallaxY;
    position[2] = o.m_vPosition[2];
}

// Where a rocket starts: the origin object's drawing position through the
// level's matrix, moved by the view as the taken object's parallax moves it.
void FlightStart(const ScreenLayeredLevelZub& level, u32 origin, const ScreenLayeredObject& taken, f32* from) {
    const GameData* data = level.GetGameData();
    const f32* p = level.m_aObjects[origin].m_vPosition;
    CVector3 moved(p[0], p[1], p[2]);
    // Without a math object the origin's untransformed position is used.
    if (CMath* math = level.m_pContext->m_pMath) math->Vec3TransformXYZ(&moved, p[0], p[1], p[2], data->m_mLevelView);
    from[0] = moved.x + data->m_vViewPosition[0] * taken.m_fParallaxX;
    from[1] = moved.y + data->m_vViewPosition[1] * taken.m_fParallaxY;
    from[2] = moved.z;
}

}  // namespace

// Takes one object and sets off its effects: toggling its fade, marking it taken, removing its
// toolbar item, playing sounds and particles, taking chained objects and counting down companions.
// chained is true for objects taken through another's list; those play no sounds and start no
// chains of their own. origin is the object the chain started from, or 0xFFFF.
void ScreenLayeredLevelZub::ZubTakeObject(u16 index, bool chained, u16 origin) {
    // Any linked close-up and hint target end with a take, including a take made from the
    // close-up.
    m_pLinkedTooltip = nullptr;
    m_nTargetObject = -1;
    ZubRecord* record = CurrentZubRecord();
    if (!record || index >= m_nObjectCount) return;
    GameContext* world = World();
    CToolbar* toolbar = world ? world->m_pToolbar.get() : nullptr;
    CParticules* particules = world ? world->m_pParticules.get() : nullptr;
    GameData* data = GetGameData();
    ScreenLayeredObject& o = m_aObjects[index];
    // Objects marked in m_pNoEffect are taken without bursts or rockets.
    const bool noEffect = index < record->m_pNoEffect.size() && record->m_pNoEffect[index];
    f32 position[3];
    ScreenPosition(*this, index, position);
    TooltipPlace place;
    if (o.m_nKind == OBJECT_KIND_ANY) {
        if (!chained) PlayIndexedSound(record->m_nAnySound);
        ToggleWithFade(o);
        SetTaken(o);
        if (!noEffect && particules) {
            particules->ExplodeUp(position, kBurstTexture, record->m_nAnyBurstEffect + kBurstSpriteBase, kBurstFade,
                                  1.0f, 0xFFFFFFFFu, data->m_mLevelView);
        }
    } else {
        // Only the finding kinds have sounds of their own.
        const bool findingKind = IsZubFindingMode(o.m_nKind);
        if (!chained && findingKind) PlayIndexedSound(record->m_aFoundSounds[o.m_nKind]);
        const bool negative = (o.m_nFlags & OBJECT_NEGATIVE) != 0;
        // A negative object is taken only for the length of a blink. m_nPendingNegative holds it
        // until StepNegative fades it back and calls ZubOnNegativeDone.
        if (negative) {
            // Remembers the state before the toggle, so StepNegative knows when the blink back has
            // finished.
            m_bNegativeWasVisible = (o.m_nFlags & OBJECT_VISIBLE) ? 1 : 0;
            ToggleWithFade(o);
            SetTaken(o);
            m_nPendingNegative = index;
        } else {
            ToggleWithFade(o);
            SetTaken(o);
            // Only collection objects are offered to close-ups. If one takes it, the object flies
            // there as a rocket instead of bursting in place.
            if (o.m_nKind == OBJECT_KIND_COLLECTION && world) place = OfferToTooltips(*world, m_nIndex, index);
            // The list sound plays only when the toolbar actually removed an item for a direct
            // take of a finding kind, and only with an audio engine present.
            if (EntryState(record, index) == 0 && toolbar &&
                toolbar->RemoveItem(o.m_nItemKey, m_nIndex, index, !GetRecordFlag15()) && !chained &&
                findingKind && WorldAudioEngine(m_pContext)) {
                PlayIndexedSound(record->m_aListSounds[o.m_nKind]);
            }
        }
        if (findingKind && !noEffect && particules) {
            // A negative take uses the record's negative effect; other takes use the burst effect
            // of the object's own mode.
            const u8 effect = negative ? record->m_nNegativeEffect : record->m_aModes[o.m_nKind].m_nBurstEffect;
            if (place.m_pTooltip) {
                // The object flies from where it was picked to its place in the close-up.
                f32 from[3];
                // A chained take flies from the object that started the chain; a direct take, with
                // origin 0xFFFF, flies from itself.
                FlightStart(*this, origin < m_nObjectCount ? origin : index, o, from);
                f32 to[3];
                place.Position(IsInterfaceWidthUsed(*this), to);
                particules->LaunchRocket(from, to, kRocketTexture, effect + kBurstSpriteBase, kRocketFade, 1.0f,
                                         0xFFFFFFFFu, nullptr);
            } else {
                particules->ExplodeUp(position, kBurstTexture, effect + kBurstSpriteBase, kBurstFade, 1.0f,
                                      0xFFFFFFFFu, data->m_mLevelView);
            }
        }
    }
    if (!chained) {
        if (const ScreenObjectEntry* entry = EntryOf(record, index)) {
            // A copy of the list is walked, so changes made by the takes below cannot upset the
            // loop.
            const std::vector<u32> list = entry->m_aList;  // taking may not change it, but the walk stays safe
            for (u32 value : list) {
                const u32 j = value & 0xFFFF;
                if (j >= m_nObjectCount) continue;
                // Collection objects are chained only once the toolbar holds no items; every other
                // kind is always chained.
                if (m_aObjects[j].m_nKind != OBJECT_KIND_COLLECTION || (toolbar && toolbar->GetTotalItemCount() == 0)) {
                    // Passing chained = true keeps a chained object from starting a chain of its
                    // own, so a chain is only one step deep.
                    ZubTakeObject(static_cast<u16>(j), true, index);
                }
            }
        }
    }
    if (index < record->m_pCompanions.size()) {
        // Each object this one is companion to loses one count. When a count falls from 1 to 0,
        // that object's fade toggles, undoing the toggle ApplyObjectFlagChanges made when the
        // count left 0.
        for (u32 value : record->m_pCompanions[index].m_pEntries) {
            const u32 j = value & 0xFFFF;
            if (j >= m_nObjectCount || j >= record->m_pCompanionCounts.size()) continue;
            u16& count = record->m_pCompanionCounts[j];
            if (count > 0 && --count == 0) ToggleWithFade(m_aObjects[j]);
        }
    }
    // Always last, so the object's sparkle is gone and marked done however it was taken.
    RemoveSparkle(*this, index);
}

// After the base flag changes, each object whose flags differ from the snapshot and that is now
// fading adds one count to each of its companions. A companion whose count leaves 0 starts a fade.
// Returns whether anything started fading, which callers store in m_bBusy.
bool ScreenLayeredLevelZub::ApplyObjectFlagChanges(u32 kind, u32 exceptIndex) {
    bool faded = ScreenLayeredLevelBase::ApplyObjectFlagChanges(kind, exceptIndex);
    ZubRecord* record = CurrentZubRecord();
    if (m_aSnapshot.empty() || !record) return faded;
    const u32 n = std::min<u32>({m_nObjectCount, static_cast<u32>(m_aSnapshot.size()),
                                 static_cast<u32>(record->m_pCompanions.size())});
    for (u32 i = 0; i < n; ++i) {
        const ScreenLayeredObject& o = m_aObjects[i];
        // exceptIndex, the object that triggered the change, is skipped so its own companions are
        // not counted again.
        if (i == exceptIndex || o.m_nFlags == m_aSnapshot[i] || !IsFading(o)) continue;
        for (u32 value : record->m_pCompanions[i].m_pEntries) {
            const u32 j = value & 0xFFFF;
            if (j >= m_nObjectCount || j >= record->m_pCompanionCounts.size()) continue;
            if (record->m_pCompanionCounts[j] == 0) {
                ToggleWithFade(m_aObjects[j]);
                faded = true;
            }
            // Counts go up for every changed object, so a companion shared by two objects needs
            // both taken before ZubTakeObject fades it back.
            ++record->m_pCompanionCounts[j];
        }
    }
    return faded;
}

// --- Negative objects ---

namespace {

void StepNegative(ScreenLayeredLevelZub& level) {
    const u32 index = static_cast<u32>(level.m_nPendingNegative);
    // A stale index just clears the pending state.
    if (index >= level.m_nObjectCount) {
        level.m_nPendingNegative = -1;
        return;
    }
    ScreenLayeredObject& o = level.m_aObjects[index];
    const bool visible = (o.m_nFlags & OBJECT_VISIBLE) != 0;
    // While the object's visibility differs from before the take, the first fade has finished and
    // it fades back. UpdateLevelEnd calls this only once fades are settled.
    if (visible != (level.m_bNegativeWasVisible != 0)) {
        ToggleWithFade(o);  // the blink back
        return;
    }
    // Once back where it started, the object is unlocked and no longer taken, so it can be found
    // again.
    o.m_nFlags = (o.m_nFlags | OBJECT_UNLOCKED) & ~OBJECT_TOOLTIP_UNLOCKED;
    level.ZubOnNegativeDone(index);
    level.m_nPendingNegative = -1;
}

}  // namespace

Result ScreenLayeredLevelZub::ZubOnNegativeDone(u32 index) {
    GameContext* world = World();
    ZubRecord* record = CurrentZubRecord();
    // An empty toolbar means the mode is finished anyway, so the negative object has no
    // consequence.
    if (!record || (world && world->m_pToolbar && world->m_pToolbar->IsEmpty(true))) return ERR_OK;
    // The negative message is pushed even if it was shown before.
    PushEntry(this, record->m_msgNegative);
    // Marks the record as aborted so the end and leave messages of the mode being left are not
    // queued.
    m_bRecordAborted = 1;
    const u32 mode = m_nLevelState;
    // The consequence is chosen in order: another level, then another record, then another mode,
    // and otherwise a restart of the current mode. A failed level request ends the game.
    if (record->m_nNegativeLevel != -1) {
        if (!world || Failed(world->RequestLevel(record->m_nNegativeLevel))) EndGame();
    } else if (record->m_nNegativeRecord != -1) {
        if (world) world->RequestRecord(record->m_nNegativeRecord);
        // When the requested record is the current one, flag changes are applied here and m_bBusy
        // holds clicks while their fades run.
        if (static_cast<u32>(record->m_nNegativeRecord) == m_nCurrentRecord) {
            m_bBusy = ApplyObjectFlagChanges(mode, index) ? 1 : 0;
        }
    } else if (record->m_nNegativeMode != ZUB_MODE_RECORD_START) {
        StartRecordRetrying(*this, record->m_nNegativeMode);
    } else {
        m_bBusy = ApplyObjectFlagChanges(mode, index) ? 1 : 0;
        // Restarts the same mode, which rebuilds its list and sparkles.
        StartRecord(mode);
    }
    return ERR_OK;
}

// --- The per-frame step ---

Result ScreenLayeredLevelZub::UpdateLevelEnd() {
    const u32 mode = m_nLevelState;
    u32 status = 0;
    if (IsZubFindingMode(mode) || mode == ZUB_MODE_NAVIGATION) {
        // Finding modes and navigation run the fades. Status 3 means at least one fade is still
        // moving.
        status = ZubUpdateFades();
    } else if (mode == ZUB_MODE_QUIZ) {
        status = static_cast<u32>(ZubUpdateQuiz());
    }
    GameContext* world = World();
    CToolbar* toolbar = world ? world->m_pToolbar.get() : nullptr;
    // Only the finding modes have an entry to end and go on from.
    ZubModeEntry* entry = CurrentModeEntry();
    // A mode ends when its toolbar is empty, no level or close-up change is pending, and time has
    // not run out. Fades must be finished, unless the entry goes on to another record, in which
    // case fades may still be running.
    if (entry && world && toolbar && world->m_nLevelStatus == 0 && world->m_nTooltipStatus == 0 &&
        (status == 0 || (status == 3 && entry->m_next[0] != -1)) && toolbar->IsEmpty(false) && !m_bTimeOut) {
        const i32 next[2] = {entry->m_next[0], entry->m_next[1]};
        ZubAdvanceMode(false, next);
        // Leaving a collection mode lets the world check whether its close-ups are complete.
        if (mode == ZUB_MODE_COLLECTION) world->CheckTooltipCompletion();
    }
    // m_bBusy, set when flag changes started fades, is cleared as soon as no fade is running.
    if (status != 3) m_bBusy = 0;
    if (m_nPendingNegative != -1 && status != 3) StepNegative(*this);
    return static_cast<Result>(status);
}

u32 ScreenLayeredLevelZub::ZubUpdateFades() {
    const GameData* data = GetGameData();
    // The per-frame step scales the game's fade speed by the frame ratio. With speed 0.05 and
    // ratio 1, a full fade takes 20 frames.
    const f32 step = static_cast<f32>(m_pContext->m_fFrameRatio) * (data ? data->m_fObjectsFadeOutSpeed : 0.0f);
    u32 status = 0;
    for (u32 i = 0; i < m_nObjectCount; ++i) {
        ScreenLayeredObject& o = m_aObjects[i];
        // Exits and OBJECT_KIND_UNPICKED_10 objects never fade here.
        if (o.m_nKind == OBJECT_KIND_EXIT || o.m_nKind == OBJECT_KIND_UNPICKED_10) continue;
        if ((o.m_nFlags & OBJECT_FADING_OUT) && o.m_fFade > 0.0f) {
            o.m_fFade -= step;
            // A fade that lands on its end exactly ends too, or the object would stay half-done.
            if (o.m_fFade <= 0.0f) {
                o.m_fFade = 0.0f;
                o.m_nFlags &= ~(OBJECT_VISIBLE | OBJECT_FADING_IN | OBJECT_FADING_OUT);
            }
            status = 3;
        } else if ((o.m_nFlags & OBJECT_FADING_IN) && o.m_fFade < 1.0f) {
            o.m_fFade += step;
            if (o.m_fFade >= 1.0f) {
                o.m_fFade = 1.0f;
                o.m_nFlags = (o.m_nFlags | OBJECT_VISIBLE) & ~(OBJECT_FADING_IN | OBJECT_FADING_OUT);
            }
            status = 3;
        }
    }
    if (m_bToolbarSwitch && m_fSwing > 0.0f) {
        // The swing falls by 0.025 per unit of frame ratio, so from 1.0 it lasts 40 frames at
        // ratio 1 and never goes below 0.
        m_fSwing = std::max(0.0f, m_fSwing - static_cast<f32>(m_pContext->m_fFrameRatio) * 0.025f);
    }
    return status;
}

// --- Advancing ---

Result ScreenLayeredLevelZub::ZubAdvanceMode(bool restart, const i32 next[2]) {
    // next[1] names a level and next[0] a record; -1 means none. A level takes precedence over a
    // record, and with neither the record moves to its next mode.
    GameContext* world = World();
    if (restart) {
        StartRecordRetrying(*this, ZUB_MODE_RECORD_START);
    } else if (next[1] != -1) {
        // Before leaving for another level, the mode's end message, sound and timers are handled
        // here, because StartRecord will not run for it.
        PlayLevelPairSound(CurrentRecord(), next[1]);
        ZubModeEntry* entry = CurrentModeEntry();
        if (entry && !m_bRecordAborted) QueueEntry(this, entry->m_msgEnd);
        if (world && world->m_pTimer) world->m_pTimer->Stop();
        if (entry && entry->m_nTimerSeconds != ZUB_NO_TIMER) StopTimer(entry->m_nTimerSeconds);
        if (!world || Failed(world->RequestLevel(next[1]))) EndGame();
    } else if (next[0] != -1) {
        if (world) world->RequestRecord(next[0]);
    } else {
        StartRecordRetrying(*this, ZubNextMode());
    }
    return ERR_OK;
}

u32 ScreenLayeredLevelZub::ZubNextMode() {
    // A quiz always goes to navigation; so does a mode without an entry.
    if (m_nLevelState == ZUB_MODE_QUIZ) return ZUB_MODE_NAVIGATION;
    const ZubModeEntry* entry = CurrentModeEntry();
    return entry ? entry->m_nNextMode : ZUB_MODE_NAVIGATION;
}

// --- Time attack and leaving ---

Result ScreenLayeredLevelZub::StopTimer(u32 seconds) {
    // After the base call, finding modes with findable objects restart the world timer with a
    // per-object allowance plus the entry's seconds.
    ScreenLayeredLevelBase::StopTimer(seconds);
    const u32 mode = m_nLevelState;
    const GameData* data = GetGameData();
    GameContext* world = World();
    if (!IsZubFindingMode(mode) || !data || !world || !world->m_pTimer) return ERR_OK;
    // Only findable objects of the mode's own kind count; taken and negative ones do not add time.
    const u32 n = static_cast<u32>(std::count_if(m_aObjects.begin(), m_aObjects.begin() + m_nObjectCount,
                                                 [mode](const ScreenLayeredObject& o) {
                                                     return o.m_nKind == mode && CanBeFound(o);
                                                 }));
    if (n == 0) return ERR_OK;
    // Indexed by mode, so the finding modes are the first four values; IsZubFindingMode above
    // ensures mode is one of them.
    const u32 perObject[ZUB_MODE_ENTRY_COUNT] = {data->m_nSecondsPerExtraObject, data->m_nSecondsPerHiddenObject,
                                                   data->m_nSecondsPerCollectionObject,
                                                   data->m_nSecondsPerBonusObject};
    // For example, 5 hidden objects at 10 seconds each plus 30 seconds gives a 80-second timer.
    world->m_pTimer->Start(perObject[mode] * n + seconds);
    return ERR_OK;
}

void ScreenLayeredLevelZub::StartTimer() {
    ScreenLayeredLevelBase::StartTimer();
    LevelRecord* record = CurrentRecord();
    if (!record) return;
    // The time-out message is pushed even if shown before, and its sound plays with it.
    PushEntry(this, record->m_data.m_timeOut);
    PlayPinnedSound(record->m_data.m_nTimeOutSound);
}

void ScreenLayeredLevelZub::OnLeaveLevel() {
    LevelRecord* record = CurrentRecord();
    // Leaving during a quiz queues no message and sets no objective.
    if (!record || m_nLevelState == ZUB_MODE_QUIZ) return;
    // The leave message is skipped when a negative object aborted the record.
    if (!m_bRecordAborted) QueueEntry(this, record->m_data.m_leave);
    if (GameContext* world = World()) world->SetObjective(&record->m_leaveObjective);
}

// --- Hint ---

void ScreenLayeredLevelZub::UseHint() {
    // The base hint runs first, whatever this method then does.
    ScreenLayeredLevelBase::UseHint();
    GameContext* world = World();
    // An open inventory close-up gives the hint on its own target.
    auto* linked = dynamic_cast<ScreenLayeredTooltipBase*>(m_pLinkedTooltip);
    // While an inventory close-up opened from this level is open, the hint goes to that close-up
    // and the scene shows none.
    if (linked && linked->IsOpen()) {
        linked->ShowItemHint();
        return;
    }
    const GameData* data = GetGameData();
    CToolbar* toolbar = world ? world->m_pToolbar.get() : nullptr;
    if (!world || !data || !toolbar) return;
    const u32 mode = m_nLevelState;
    std::vector<u32> candidates;
    for (u32 i = 0; i < m_nObjectCount; ++i) {
        const ScreenLayeredObject& o = m_aObjects[i];
        // Candidates are objects of the current mode's kind, still unlocked and untaken, that have
        // an item in the toolbar.
        if (o.m_nKind == mode && !IsTaken(o) && (o.m_nFlags & OBJECT_UNLOCKED) &&
            toolbar->GetItemFlag(o.m_nItemKey, m_nIndex, i)) {
            candidates.push_back(i);
        }
    }
    if (candidates.empty()) return;
    // One candidate is picked at random.
    const u32 target = candidates[RandomBelow(m_pContext, static_cast<u32>(candidates.size()))];
    const ScreenLayeredObject& o = m_aObjects[target];
    if (IsDeveloper(data)) toolbar->HighlightItem(o.m_nItemKey, m_nIndex, target);
    if (world->m_pHint) {
        // The third value carries the object's hint size instead of its depth.
        const f32 at[3] = {o.m_vPosition[0], o.m_vPosition[1], o.m_fHintSize};
        world->m_pHint->ShowHint(at, o.m_fParallaxX, o.m_fParallaxY, 0);
    }
    // With the sub-mode and a flashlight, the point is mapped from background coordinates to the
    // screen beside the menubar and above the strip. For example, width 1024, menubar 100 and
    // background width 2048 map x 1024 to 100 + 924 × 0.5 = 562.
    if (IsSubModeEnabled() && world->m_pFlashlight && m_fBackgroundWidth > 0.0f && m_fBackgroundHeight > 0.0f) {
        const f32 width = static_cast<f32>(m_pContext->m_nVirtualWidth);
        const f32 height = static_cast<f32>(m_pContext->m_nVirtualHeight);
        const f32 m = GetRecordFlag14() ? 0.0f : toolbar->m_fMenubarWidth;
        const f32 h = GetRecordFlag15() ? 0.0f : toolbar->GetStripHeight();
        world->m_pFlashlight->SetTarget(m + (width - m) * o.m_vPosition[0] / m_fBackgroundWidth,
                                        (height - h) * o.m_vPosition[1] / m_fBackgroundHeight);
    } else {
        // Otherwise the view moves to the object; the -1 is passed as given.
        world->MoveViewToPoint(o.m_vPosition[0], o.m_vPosition[1], -1.0f);
    }
    // Close-ups are closed after every scene hint.
    world->CloseTooltips(0);
}

// --- Picking ---

i32 ScreenLayeredLevelZub::PickObject(f32 x, f32 y) {
    // Index 0 is the fallback result, so an empty level has nothing to return.
    if (m_nObjectCount == 0) return -1;
    // Objects of OBJECT_KIND_UNPICKED_5, OBJECT_KIND_UNPICKED_10, exits and interface objects are
    // never picked.
    const auto layered = [this](u32 i) {
        const ScreenLayeredObject& o = m_aObjects[i];
        return o.m_nKind != OBJECT_KIND_UNPICKED_5 && o.m_nKind != OBJECT_KIND_EXIT &&
               o.m_nKind != OBJECT_KIND_UNPICKED_10 && !(o.m_nFlags & OBJECT_INTERFACE);
    };
    u32 hit = 0;
    // Walks from the top down to index 1. Index 0 is never tested and is the result when nothing
    // else is hit.
    for (u32 i = m_nObjectCount - 1; i >= 1; --i) {
        f32 u = 0.0f, v = 0.0f;
        if ((m_aObjects[i].m_nFlags & OBJECT_VISIBLE) && layered(i) && Succeeded(PickObjectAt(i, x, y, &u, &v)) &&
            Succeeded(OnObjectFound(i, u, v))) {
            hit = i;
            break;
        }
    }
    const ScreenLayeredObject& h = m_aObjects[hit];
    // Returns the highest-indexed pickable object whose parallax equals that of the object hit, or
    // of object 0. When none matches, the hit itself is returned.
    for (u32 i = m_nObjectCount; i-- > 0;) {
        const ScreenLayeredObject& o = m_aObjects[i];
        if (layered(i) && o.m_fParallaxX == h.m_fParallaxX && o.m_fParallaxY == h.m_fParallaxY) {
            return static_cast<i32>(i);
        }
    }
    return static_cast<i32>(hit);
}

Result ScreenLayeredLevelZub::OnObjectFound(u32 index, f32 u, f32 v) {
    // u and v both 0 count as no hit. A missing scene object, mask table or texture, or an index
    // beyond them, also fails.
    if ((u == 0.0f && v == 0.0f) || index >= m_nObjectCount || !m_pSceneObject || !m_pMasks) return ERR_FAIL;
    const u32 mask = m_aObjects[index].m_nMaskIndex;
    if (mask >= m_nMaskCount) return ERR_FAIL;
    const ZubMask& m = m_pMasks[mask];
    // Only words present in both the count and the storage are read.
    const u32 words = std::min<u32>(m.m_nCount, static_cast<u32>(m.m_pWords.size()));
    if (words == 0 || index >= m_pSceneObject->m_nSubsetCount) return ERR_FAIL;
    const C3DTexture* texture = m_pSceneObject->GetTexture(index, 0);
    if (!texture || texture->m_nWidth == 0 || texture->m_nHeight == 0) return ERR_FAIL;
    const i64 w = texture->m_nWidth;
    const i64 h = texture->m_nHeight;
    // Rows run in the order the engine keeps the picture's rows: v = 1 is row -1, outside.
    const i64 row = h - static_cast<i64>(std::trunc(static_cast<f64>(h) * v)) - 1;
    const i64 column = static_cast<i64>(std::trunc(static_cast<f64>(w) * u));
    if (!std::isfinite(u) || !std::isfinite(v) || row < 0 || row >= h || column < 0 || column >= w) return ERR_FAIL;
    // Bits run row by row across the texture width. Row 31, column 32 in a 128-wide mask is bit
    // 4000: word 125, bit 0.
    const u64 bit = static_cast<u64>(row * w + column);
    const u64 word = bit / 32;
    if (word >= words) return ERR_FAIL;
    // Bits are read from the low end of each 32-bit word; a set bit means the object covers that
    // texel.
    return (m.m_pWords[word] >> (bit % 32)) & 1u ? ERR_OK : ERR_FAIL;
}
