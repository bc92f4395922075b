/*
 * A close-up panel slides in over a level and toggles, fades and draws its own objects. Release
 * data and meshes are loaded at design size and then scaled by the screen ratio. A four-state
 * cycle of closed, opening, open and closing drives m_fProgress, which UpdateObjectFades eases
 * with a sine into m_fSlideOffset each frame. Drawing and picking both shift x by that offset, so
 * what is hit matches what is seen. Opening one close-up through Open closes every other open one,
 * and a click on an unlocked zone object opens or closes it. TooltipLists holds the five action
 * lists that an owner runs when a record fires.
 */
#include "Kestrune/closeups/ScreenLayeredTooltipBase.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Kestrune/game/GameContext.h"
#include "Kestrune/game/GameData.h"
#include "Kestrune/overlay/Particules.h"
#include "Kestrune/overlay/Toolbar.h"
#include "Kestrune/screens/ScreenModels.h"
#include "Vask3D/3DObject.h"

namespace {

// sin(progress × kHalfPi) maps progress 0 to 1 onto 0 to 1, fast at first and slowing near the
// end.
constexpr f32 kHalfPi = 1.57079633f;
// The share of the slide one frame of ratio 1 moves.
constexpr f32 kSlideStep = 0.1f;
// Both fade flags, cleared together whenever a fade ends or is cut short.
constexpr u32 kFlagsOfFade = OBJECT_FADING_IN | OBJECT_FADING_OUT;
// The developer view's colours of the collision shapes.
constexpr u32 kShapeColour = 0xFFFFFFFFu;

// An absent list is skipped; 0xFFFFFFFF is passed as the argument that names no key.
void Run(const std::unique_ptr<ParamActionList>& list) {
    if (list) list->Execute(0xFFFFFFFFu);
}

// Every vertex of an object scaled in x and y, between Lock and Unlock.
void ScaleVertices(C3DObject* object, f32 scale) {
    // Returns before Lock, so Lock and its Unlock always stay paired.
    if (!object || object->m_nVertexCount == 0) return;
    object->Lock();
    for (u32 v = 0; v < object->m_nVertexCount; ++v) {
        f32 p[3];
        object->GetVertexPosition(p, v);
        // Only x and y scale; z keeps the depth order of the layers.
        object->SetVertexPosition(v, p[0] * scale, p[1] * scale, p[2]);
    }
    object->Unlock(1);
}

}  // namespace

// Builds the five lists in order; the first failure stops the rest and is reported as
// ERR_OUTOFMEMORY whatever its cause, and the lists made before it stay assigned.
Result TooltipLists::Make(WorldContext* context, const std::vector<u32>& unlockParams, const std::vector<u32>& show,
                          const std::vector<u32>& hide, const std::vector<u32>& lock,
                          const std::vector<u32>& unlock) {
    if (Failed(MakeActionList<ParamActionList_UnlockParams>(context, unlockParams, &m_pUnlockParams)) ||
        Failed(MakeActionList<ParamActionList_ShowObjects>(context, show, &m_pShowObjects)) ||
        Failed(MakeActionList<ParamActionList_HideObjects>(context, hide, &m_pHideObjects)) ||
        Failed(MakeActionList<ParamActionList_LockObjects>(context, lock, &m_pLockObjects)) ||
        Failed(MakeActionList<ParamActionList_UnlockObjects>(context, unlock, &m_pUnlockObjects))) {
        return ERR_OUTOFMEMORY;
    }
    return ERR_OK;
}

// Runs show, hide, lock and unlock in that fixed order, so a later list wins where two touch the
// same flag; m_pUnlockParams is not run here and is left to the caller.
void TooltipLists::ExecuteObjectLists() {
    Run(m_pShowObjects);
    Run(m_pHideObjects);
    Run(m_pLockObjects);
    Run(m_pUnlockObjects);
}

ScreenLayeredTooltipBase::ScreenLayeredTooltipBase(WorldContext* context, u32 index)
    : ScreenLayeredBase(context, index) {
    // Set after the base constructor has run, so it replaces the base's type.
    m_nType = SCREEN_TYPE_TOOLTIP;
}

ScreenLayeredTooltipBase::~ScreenLayeredTooltipBase() = default;

Result ScreenLayeredTooltipBase::Release() {
    // Cleared before the base release, while the base's objects still exist.
    m_aTargets.clear();
    m_aQueue.clear();
    return ScreenLayeredBase::Release();
}

GameContext* ScreenLayeredTooltipBase::World() const {
    return GameOf(m_pContext);
}

// Only a screen whose record count equals TOOLTIP_RECORD_COUNT is accepted, and its single record
// table starts empty.
Result ScreenLayeredTooltipBase::AllocRecords() {
    if (m_nRecordCount != TOOLTIP_RECORD_COUNT) return ERR_FAIL;
    m_pRecordEntries.reset();
    return ERR_OK;
}

// Only record 0 exists; any other index gives null.
std::unique_ptr<ScreenEntryTable>* ScreenLayeredTooltipBase::GetRecord(u32 index) {
    return index == 0 ? &m_pRecordEntries : nullptr;
}

// The base data comes first because the close-up part is read with the record and object counts
// the base has just set.
Result ScreenLayeredTooltipBase::ReadReleaseData(CStream* stream) {
    if (Failed(ScreenLayeredBase::ReadReleaseData(stream))) return ERR_FAIL;
    TooltipPart part;
    if (Failed(ReadTooltipPart(stream, m_nRecordCount, m_nObjectCount, &part))) return ERR_FAIL;
    m_bLocked = part.m_bLocked;
    m_nState = part.m_nState;
    m_fSlideWidth = part.m_fSlideWidth;
    m_nSound = part.m_nSound;
    m_aTargets = std::move(part.m_aTargets);
    ScaleReleaseData();
    return ERR_OK;
}

// Multiplies in place, so it must run once per read. With m_fScreenRatio 1.5, a slide width of 200
// becomes 300 and an object at (100, 40) moves to (150, 60), with z unchanged. With no game data
// the ratio is 1 and nothing changes.
void ScreenLayeredTooltipBase::ScaleReleaseData() {
    const GameData* data = GetGameData();
    const f32 s = data ? data->m_fScreenRatio : 1.0f;
    m_fSlideWidth *= s;
    for (ScreenLayeredObject& o : m_aObjects) {
        for (u32 a = 0; a < 2; ++a) {
            o.m_vPosition[a] *= s;
            o.m_vReference[a] *= s;
        }
        o.m_fHintSize *= s;
    }
}

// The scene and collision meshes are both scaled before the base step, so drawn shapes and picked
// shapes keep matching the already scaled positions.
Result ScreenLayeredTooltipBase::LoadReleaseModel() {
    if (Failed(LoadScreenModels(this, u"tooltip", SCREEN_MODELS_ALL)) || Failed(CheckSubsetCount())) return ERR_FAIL;
    // The meshes are made at the design size, as the positions were.
    const GameData* data = GetGameData();
    const f32 s = data ? data->m_fScreenRatio : 1.0f;
    ScaleVertices(m_pSceneObject, s);
    ScaleVertices(m_pCollisionObject, s);
    return ScreenLayeredBase::LoadReleaseModel();
}

// The base state is written first and LoadState reads in the same order; changing either side
// alone breaks saved games.
Result ScreenLayeredTooltipBase::SaveState(CStream* stream) {
    if (Failed(ScreenLayeredBase::SaveState(stream))) return ERR_FAIL;
    TooltipState state;
    state.m_bCompleted = m_bCompleted;
    state.m_bLocked = m_bLocked;
    state.m_fProgress = m_fProgress;
    state.m_nState = m_nState;
    state.m_aQueue = m_aQueue;
    return WriteTooltipState(stream, state);
}

Result ScreenLayeredTooltipBase::LoadState(CStream* stream, u32 version) {
    if (Failed(ScreenLayeredBase::LoadState(stream, version))) return ERR_FAIL;
    TooltipState state;
    if (Failed(ReadTooltipState(stream, &state))) return ERR_FAIL;
    m_bCompleted = state.m_bCompleted;
    m_bLocked = state.m_bLocked;
    m_fProgress = state.m_fProgress;
    m_nState = state.m_nState;
    m_aQueue = std::move(state.m_aQueue);
    return ERR_OK;
}

// Puts back each object's flags from m_aSnapshot except the one at exceptIndex, bounded by both
// the snapshot size and the object count; the first argument is unused and the result is always
// false.
bool ScreenLayeredTooltipBase::ApplyObjectFlagChanges(u32, u32 exceptIndex) {
    const u32 count = std::min<u32>(static_cast<u32>(m_aSnapshot.size()), m_nObjectCount);
    for (u32 i = 0; i < count; ++i) {
        if (i != exceptIndex) m_aObjects[i].m_nFlags = m_aSnapshot[i];
    }
    return false;
}

bool ScreenLayeredTooltipBase::IsOpen() const {
    // An opening close-up already counts as open.
    return m_nState == TOOLTIP_STATE_OPEN || m_nState == TOOLTIP_STATE_OPENING;
}

// Gives the object of the first target that names one and matches both keys, or -1.
i32 ScreenLayeredTooltipBase::FindTargetObject(u32 key, u32 key2) const {
    for (const TooltipTarget& t : m_aTargets) {
        if (t.m_nObject != TOOLTIP_NO_OBJECT && t.m_nKey == key && t.m_nKey2 == key2) return t.m_nObject;
    }
    return -1;
}

// Without fade, visibility flips at once. With fade, a visible object starts fading out from 1 and
// a hidden one fading in from 0. The object is marked OBJECT_TOOLTIP_UNLOCKED either way. Returns
// the object's index, or -1 when no target matches or the index is past the object count.
Result ScreenLayeredTooltipBase::AddinObject(u32 key, u32 key2, u8 fade) {
    const i32 index = FindTargetObject(key, key2);
    if (index < 0 || static_cast<u32>(index) >= m_nObjectCount) return -1;
    ScreenLayeredObject& o = m_aObjects[static_cast<u32>(index)];
    if (!fade) {
        o.m_nFlags = (o.m_nFlags ^ OBJECT_VISIBLE) & ~kFlagsOfFade;
    } else if (o.m_nFlags & OBJECT_VISIBLE) {
        o.m_nFlags = (o.m_nFlags | OBJECT_FADING_OUT) & ~OBJECT_FADING_IN;
        o.m_fFade = 1.0f;
    } else {
        o.m_nFlags = (o.m_nFlags | OBJECT_FADING_IN) & ~OBJECT_FADING_OUT;
        o.m_fFade = 0.0f;
    }
    o.m_nFlags |= OBJECT_TOOLTIP_UNLOCKED;
    // An unlocked close-up that is closed or closing starts opening so the change is seen.
    if (!m_bLocked && !IsOpen()) m_nState = TOOLTIP_STATE_OPENING;
    return index;
}

// A closed or closing close-up starts opening, while an open or opening one is left as it is. Then
// every other open close-up of the world starts closing, so opening through here leaves no other
// one open. The argument is unused here and the result is false.
bool ScreenLayeredTooltipBase::Open(u32) {
    if (m_nState == TOOLTIP_STATE_CLOSED || m_nState == TOOLTIP_STATE_CLOSING) m_nState = TOOLTIP_STATE_OPENING;
    if (GameContext* world = World()) {
        for (const std::unique_ptr<ScreenLayeredBase>& screen : world->m_ppTooltips) {
            auto* other = dynamic_cast<ScreenLayeredTooltipBase*>(screen.get());
            if (other && other != this && other->IsOpen()) other->Close();
        }
    }
    return false;
}

void ScreenLayeredTooltipBase::Close() {
    // Only an open or opening close-up switches to closing.
    if (IsOpen()) m_nState = TOOLTIP_STATE_CLOSING;
}

// Jumps straight to closed with no slide back.
void ScreenLayeredTooltipBase::ResetClosed() {
    m_fProgress = 0.0f;
    m_nState = TOOLTIP_STATE_CLOSED;
}

void ScreenLayeredTooltipBase::PlayOpenCloseSound() { PlayIndexedSound(m_nSound); }

// m_aQueue is first in, first out: PeekText gives -1 when it is empty, and PopText on an empty
// queue does nothing.
void ScreenLayeredTooltipBase::QueueText(u32 id) { m_aQueue.push_back(id); }

i32 ScreenLayeredTooltipBase::PeekText() const { return m_aQueue.empty() ? -1 : static_cast<i32>(m_aQueue.front()); }

void ScreenLayeredTooltipBase::PopText() {
    if (!m_aQueue.empty()) m_aQueue.erase(m_aQueue.begin());
}

// The slide width plus the toolbar's width when a toolbar exists and the current level's record
// flag 14 is clear; for example, 300 plus a menubar of 64 gives 364.
f32 ScreenLayeredTooltipBase::GetOpenSlide() const {
    GameContext* world = World();
    ScreenLayeredBase* level = world ? world->GetCurrentLevel() : nullptr;
    const CToolbar* toolbar = world ? world->m_pToolbar.get() : nullptr;
    const f32 toolbarWidth = toolbar && !(level && level->GetRecordFlag14()) ? toolbar->m_fMenubarWidth : 0.0f;
    return m_fSlideWidth + toolbarWidth;
}

// At frame ratio 1 the step is 0.1, so an opening progress of 0.95 becomes 1.05, is clamped to 1
// and turns the state to open, and the eased value is sin(π/2) = 1. A closed state leaves eased at
// 0 and the offset at 0. Returns 3 when the slide or any fade moved this frame, else 0.
u32 ScreenLayeredTooltipBase::UpdateObjectFades() {
    bool moved = false;
    // The progress adds up in f32, so that ten steps of 0.1 pass 1.0.
    const f32 step = static_cast<f32>(m_pContext->m_fFrameRatio) * kSlideStep;
    f32 eased = 0.0f;
    switch (m_nState) {
        case TOOLTIP_STATE_OPEN:
            eased = 1.0f;
            break;
        case TOOLTIP_STATE_OPENING:
            m_fProgress += step;
            if (m_fProgress > 1.0f) {
                m_fProgress = 1.0f;
                m_nState = TOOLTIP_STATE_OPEN;
            }
            eased = std::sin(m_fProgress * kHalfPi);
            moved = true;
            break;
        case TOOLTIP_STATE_CLOSING:
            m_fProgress -= step;
            if (m_fProgress < 0.0f) {
                m_fProgress = 0.0f;
                m_nState = TOOLTIP_STATE_CLOSED;
            }
            eased = std::sin(m_fProgress * kHalfPi);
            moved = true;
            break;
        default:
            break;
    }
    const GameData* data = GetGameData();
    // With no game data the speed is 0, and fades stay where they are.
    const f32 fade = static_cast<f32>(m_pContext->m_fFrameRatio) * (data ? data->m_fObjectsFadeOutSpeed : 0.0f);
    for (ScreenLayeredObject& o : m_aObjects) {
        // A fade-out that ends clears the visible flag and both fade flags; a fade-in that ends
        // sets the visible flag and clears the fade flags.
        if ((o.m_nFlags & OBJECT_FADING_OUT) && o.m_fFade > 0.0f) {
            o.m_fFade -= fade;
            if (o.m_fFade < 0.0f) {
                o.m_fFade = 0.0f;
                o.m_nFlags &= ~(OBJECT_VISIBLE | kFlagsOfFade);
            }
            moved = true;
        } else if ((o.m_nFlags & OBJECT_FADING_IN) && o.m_fFade < 1.0f) {
            o.m_fFade += fade;
            if (o.m_fFade > 1.0f) {
                o.m_fFade = 1.0f;
                o.m_nFlags = (o.m_nFlags | OBJECT_VISIBLE) & ~kFlagsOfFade;
            }
            moved = true;
        }
    }
    // Offset = open slide × eased; at progress 0.5 with a slide of 364 this is 364 × 0.7071 ≈
    // 257.4.
    m_fSlideOffset = GetOpenSlide() * eased;
    return moved ? 3 : 0;
}

// Draws nothing while locked or before the model loads. Only as many subsets as both counts allow
// are drawn, each shifted by the slide offset. The collision shapes are drawn at their reference
// points only when both the developer and level-shortcut flags are set.
void ScreenLayeredTooltipBase::DrawObjects() {
    if (m_bLocked || !m_bModelLoaded || !m_pSceneObject) return;
    m_pSceneObject->UseOwnMatrix();
    const u32 count = std::min(m_nObjectCount, GetSubsetCount());
    for (u32 i = 0; i < count; ++i) {
        const ScreenLayeredObject& o = m_aObjects[i];
        const f32 position[3] = {o.m_vPosition[0] + m_fSlideOffset, o.m_vPosition[1], o.m_vPosition[2]};
        DrawAnimatedSubset(i, nullptr, position);
    }
    const GameData* data = GetGameData();
    if (!data || !data->m_abFlags[GAME_DATA_DEVELOPER] || !data->m_abFlags[GAME_DATA_LEVEL_SHORTCUT]) return;
    C3DObject* shapes = m_pCollisionObject;
    if (!shapes) return;
    shapes->UseOwnMatrix();
    const u32 shapeCount = std::min(m_nObjectCount, shapes->m_nSubsetCount);
    for (u32 i = 0; i < shapeCount; ++i) {
        const ScreenLayeredObject& o = m_aObjects[i];
        shapes->Identity();
        shapes->Translate(o.m_vReference[0] + m_fSlideOffset, o.m_vReference[1], o.m_vReference[2]);
        shapes->SetColor(ShapeColour(i));
        shapes->RenderEx(i);
    }
}

// Every shape gets the same colour here; the inventory close-up overrides this.
u32 ScreenLayeredTooltipBase::ShapeColour(u32) const { return kShapeColour; }

// Draws only visible objects, opaque and untinted, either fully slid out or at rest, without the
// animated path.
void ScreenLayeredTooltipBase::DrawAtRest(bool open) {
    if (!m_bModelLoaded || !m_pSceneObject) return;
    const f32 slide = open ? GetOpenSlide() : 0.0f;
    C3DObject* scene = m_pSceneObject;
    scene->UseOwnMatrix();
    const u32 count = std::min(m_nObjectCount, GetSubsetCount());
    for (u32 i = 0; i < count; ++i) {
        const ScreenLayeredObject& o = m_aObjects[i];
        if (!(o.m_nFlags & OBJECT_VISIBLE)) continue;
        scene->Identity();
        scene->Translate(o.m_vPosition[0] + slide, o.m_vPosition[1], o.m_vPosition[2]);
        scene->SetColor(0xFFFFFFFFu);
        scene->SetAlpha(255);
        scene->RenderEx(i);
    }
}

// Both the current pointer and the press point must hit the object; the slide offset is taken off
// x to reach model space, so a press dragged off the object is not a click.
bool ScreenLayeredTooltipBase::PickedAtBoth(u32 i) {
    const WorldContext* ctx = m_pContext;
    return Succeeded(PickObjectAt(i, ctx->m_vMousePos[0] - m_fSlideOffset, ctx->m_vMousePos[1], nullptr, nullptr)) &&
           Succeeded(PickObjectAt(i, ctx->m_vMousePressPos[0] - m_fSlideOffset, ctx->m_vMousePressPos[1], nullptr,
                                  nullptr));
}

// Picks the first zone object in index order that is unlocked in the level, not close-up unlocked,
// and hit at both points. It opens or closes the close-up and plays its sound. Gives ERR_FAIL when
// no zone qualifies. The collision object is reset to identity first, so the picks use no earlier
// transform.
Result ScreenLayeredTooltipBase::ClickZone(bool open) {
    if (m_pCollisionObject) {
        m_pCollisionObject->UseOwnMatrix();
        m_pCollisionObject->Identity();
    }
    for (u32 i = 0; i < m_nObjectCount; ++i) {
        const ScreenLayeredObject& o = m_aObjects[i];
        if (o.m_nKind != OBJECT_KIND_TOOLTIP_ZONE || !(o.m_nFlags & OBJECT_UNLOCKED) ||
            (o.m_nFlags & OBJECT_TOOLTIP_UNLOCKED) || !PickedAtBoth(i)) {
            continue;
        }
        if (open) {
            Open(TOOLTIP_NO_ITEM);
        } else {
            Close();
        }
        PlayOpenCloseSound();
        return ERR_OK;
    }
    return ERR_FAIL;
}

Result ScreenLayeredTooltipBase::OnMouseClick(f32, f32) {
    // Only an unlocked, open close-up can be closed by a click.
    if (m_bLocked || !IsOpen()) return ERR_FAIL;
    GameContext* world = World();
    // A rocket still flying into the close-up keeps it open.
    if (world && world->m_pParticules && !world->m_pParticules->IsPendingEmpty()) return ERR_FAIL;
    return ClickZone(false);
}

Result ScreenLayeredTooltipBase::OnMouseClickClosed(f32, f32) {
    // Only an unlocked, closed close-up can be opened by a click, and it opens with no held item.
    if (m_bLocked || IsOpen()) return ERR_FAIL;
    return ClickZone(true);
}
