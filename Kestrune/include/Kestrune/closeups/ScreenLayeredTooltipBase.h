#pragma once
// A close-up: a small layered scene that slides in over the current level
// from the toolbar's side, in which the player toggles objects or uses the
// items taken in the level. The base owns the open/close state machine with
// its slide and the objects' fades, the targets (close-up objects named by
// two keys), the click zones that open and close it, the queue of texts the
// world's "ingame" popup shows after the level's, and the state block of the
// profile. One close-up is open at a time. The kinds are the simple close-up
// (targets toggled by the AddinTooltips lists) and the inventory close-up
// (targets on which items are used).
#include <memory>
#include <vector>

#include "Kestrune/actions/ParamActionList.h"
#include "Kestrune/screens/ScreenLayeredBase.h"
#include "KestruneFormats/TooltipPart.h"

class GameContext;

// Object kinds of a close-up: a target's object, and a click zone that opens
// and closes it.
constexpr u32 OBJECT_KIND_TOOLTIP_TARGET = 2;
constexpr u32 OBJECT_KIND_TOOLTIP_ZONE = 4;

// The five lists a close-up runs when an action record fires or it completes.
struct TooltipLists {
    std::unique_ptr<ParamActionList> m_pUnlockParams;
    std::unique_ptr<ParamActionList> m_pShowObjects;
    std::unique_ptr<ParamActionList> m_pHideObjects;
    std::unique_ptr<ParamActionList> m_pLockObjects;
    std::unique_ptr<ParamActionList> m_pUnlockObjects;

    // The lists with the file's entries; ERR_OUTOFMEMORY when one cannot be made.
    template <class Data>
    Result Assign(WorldContext* context, const Data& data) {
        return Make(context, data.m_aUnlockParams, data.m_aShowObjects, data.m_aHideObjects, data.m_aLockObjects,
                    data.m_aUnlockObjects);
    }
    // Show, hide, lock and unlock with -1 each.
    void ExecuteObjectLists();

private:
    Result Make(WorldContext* context, const std::vector<u32>& unlockParams, const std::vector<u32>& show,
                const std::vector<u32>& hide, const std::vector<u32>& lock, const std::vector<u32>& unlock);
};

class ScreenLayeredTooltipBase : public ScreenLayeredBase {
public:
    ScreenLayeredTooltipBase(WorldContext* context, u32 index);
    ~ScreenLayeredTooltipBase() override;

    Result Release() override;
    // The world updates and draws a close-up through UpdateObjectFades and DrawObjects.
    void Update() override {}
    void Draw() override {}
    // The closing click of an open close-up: its first unlocked click zone
    // under the press and the release, not yet toggled, closes it.
    Result OnMouseClick(f32 x, f32 y) override;
    // The opening click of a close-up that is not open, by the same search.
    Result OnMouseClickClosed(f32 x, f32 y) override;
    // "%s_tooltip_%d" .obj, .ani and .col models; then every vertex of both
    // is scaled in x and y by the screen ratio, under a lock.
    Result LoadReleaseModel() override;
    // The screen state, then the close-up's; a loaded state keeps the
    // reader's clamping (a stored state outside 0..3 reads as closed).
    Result SaveState(CStream* stream) override;
    Result LoadState(CStream* stream, u32 version) override;
    // The screen part, then the close-up part; the slide width and the
    // objects' positions and hint sizes take the screen ratio.
    Result ReadReleaseData(CStream* stream) override;
    // The flag snapshot is copied back into every object except exceptIndex;
    // nothing fades. False.
    bool ApplyObjectFlagChanges(u32 kind, u32 exceptIndex) override;
    // The single record: ERR_FAIL for any other record count.
    Result AllocRecords() override;
    std::unique_ptr<ScreenEntryTable>* GetRecord(u32 index) override;

    u32 GetTooltipState() const override { return m_nState; }
    void SetTooltipState(u32 state) override { m_nState = state; }
    void SetTooltipLocked(u8 locked) override { m_bLocked = locked; }
    // The object of the target with keys (key, key2) is shown or hidden (with
    // fade: faded) and marked as toggled; an unlocked close-up that is not
    // open starts opening. The object's index, or -1 without such a target.
    Result AddinObject(u32 key, u32 key2, u8 fade) override;
    i32 PeekText() const override;
    void PopText() override;

    // State open or opening.
    virtual bool IsOpen() const;
    // The object index of the first target with an object and the keys (key, key2), or -1.
    virtual i32 FindTargetObject(u32 key, u32 key2) const;
    // The simple kind runs its completion; false here.
    virtual bool CheckCompletion() { return false; }
    // A closed or closing close-up starts opening and every other open or
    // opening one of the world starts closing. The inventory kind takes the
    // item (not TOOLTIP_NO_ITEM) as its held item and answers true.
    virtual bool Open(u32 item);
    // The inventory kind's hint on the target of its held item.
    virtual void ShowItemHint() {}
    // One frame of the slide and the objects' fades: 3 when anything moved, else 0.
    virtual u32 UpdateObjectFades();
    // The objects at their drawing positions moved by the slide; nothing
    // while locked. In developer mode with the level shortcut flag, the
    // collision shapes at the reference positions too.
    virtual void DrawObjects();

    // Open or opening starts closing.
    void Close();
    // Progress 0 and closed, as a level starts.
    void ResetClosed();
    // The record's open/close sound.
    void PlayOpenCloseSound();
    void QueueText(u32 id);
    // The objects without animations at the slide of the fully open (or
    // closed) close-up: the help's picture of it.
    void DrawAtRest(bool open);
    // The slide of a fully open close-up: its width and, unless the current
    // level's record leaves it out, the toolbar's.
    f32 GetOpenSlide() const;
    GameContext* World() const;

    u8 m_bLocked = 0;
    u8 m_bCompleted = 0;
    u32 m_nState = TOOLTIP_STATE_CLOSED;
    f32 m_fSlideWidth = 0.0f;
    f32 m_fSlideOffset = 0.0f;
    std::vector<u32> m_aQueue;  // oldest first
    std::vector<TooltipTarget> m_aTargets;
    // The single record: its entry table and open/close sound.
    std::unique_ptr<ScreenEntryTable> m_pRecordEntries;
    u16 m_nSound = LEVEL_SOUND_NONE;

protected:
    // The search of both clicks: the first click zone (object order) that is
    // unlocked, not toggled and under the press and the release (the slide
    // taken off x) toggles the close-up's state and plays its sound.
    Result ClickZone(bool open);
    // Both positions of the gesture picked on object i, the slide taken off x.
    bool PickedAtBoth(u32 i);
    // The screen ratio's scale of the release data, once it is read.
    void ScaleReleaseData();
    // The colour of object i's collision shape in the developer view.
    virtual u32 ShapeColour(u32 i) const;
};
