#pragma once
// Action lists: the stored consequences of play (show, hide, lock or unlock
// objects, move a level to a record, mark objects, lock, unlock or fill
// close-ups), kept in the release data and run with Execute. They reach the
// world's level and close-up screens through the context.
//
// An object reference is object | screen << 8, with 0x8000 for a close-up;
// a reference into a level acts only on a find-the-objects level. Lists are
// read while the screens they name are still being built, so every index is
// checked when the list runs: an entry naming a missing screen, object or
// record is skipped.
#include <memory>
#include <new>
#include <vector>

#include "Vask3D/WorldContext.h"

class GameContext;
class CStream;
class ScreenLayeredBase;
struct ScreenLayeredObject;

class ParamActionList : public CRootObject {
public:
    ParamActionList(WorldContext* context, u32 entrySize) : m_pContext(context), m_nEntrySize(entrySize) {}

    // Applies every entry in order.
    virtual Result Execute(u32 argument) = 0;
    virtual void Clear() { m_aEntries.clear(); }
    // u8 count, then the entries of the kind's size.
    virtual Result Save(CStream* stream);
    virtual Result Load(CStream* stream);

    u32 GetCount() const { return static_cast<u32>(m_aEntries.size()); }

    WorldContext* m_pContext;
    std::vector<u32> m_aEntries;
    u32 m_nEntrySize;

protected:
    GameContext* World() const;
    // The object an object reference names, or null when it is to be skipped;
    // tooltip tells which array it came from.
    ScreenLayeredObject* ReferencedObject(u32 reference, bool* tooltip) const;
    // Object (low byte) of a level of any kind (high byte), or null.
    ScreenLayeredObject* LevelObject(u32 entry) const;
    ScreenLayeredBase* Level(u32 index) const;
    ScreenLayeredBase* Tooltip(u32 index) const;
    // Runs apply(object, tooltip) on each object the entries name.
    template <class Apply>
    void ForEachReferencedObject(Apply apply) const {
        for (u32 entry : m_aEntries) {
            bool tooltip = false;
            if (ScreenLayeredObject* object = ReferencedObject(entry, &tooltip)) apply(*object, tooltip);
        }
    }
};

// Object references: made visible (a running fade ends).
class ParamActionList_ShowObjects : public ParamActionList {
public:
    explicit ParamActionList_ShowObjects(WorldContext* context) : ParamActionList(context, 2) {}
    Result Execute(u32 argument) override;
};

// Object references: hidden (a running fade ends).
class ParamActionList_HideObjects : public ParamActionList {
public:
    explicit ParamActionList_HideObjects(WorldContext* context) : ParamActionList(context, 2) {}
    Result Execute(u32 argument) override;
};

// Object references: a level object is no longer unlocked; a close-up
// object loses its toggled mark.
class ParamActionList_LockObjects : public ParamActionList {
public:
    explicit ParamActionList_LockObjects(WorldContext* context) : ParamActionList(context, 2) {}
    Result Execute(u32 argument) override;
};

// Object references: a level object is unlocked; a close-up object is marked
// as toggled, as AddinObject marks it (a simple close-up counts it towards
// its completion).
class ParamActionList_UnlockObjects : public ParamActionList {
public:
    explicit ParamActionList_UnlockObjects(WorldContext* context) : ParamActionList(context, 2) {}
    Result Execute(u32 argument) override;
};

// Record (low byte) that a level (high byte) takes as its current one.
class ParamActionList_UnlockParams : public ParamActionList {
public:
    explicit ParamActionList_UnlockParams(WorldContext* context) : ParamActionList(context, 2) {}
    Result Execute(u32 argument) override;
};

// Target key (low half) and close-up (high half): the close-up toggles the
// object of the target with the argument as its other key. ERR_FAIL for the
// argument 0xFFFFFFFF (no key).
class ParamActionList_AddinTooltips : public ParamActionList {
public:
    explicit ParamActionList_AddinTooltips(WorldContext* context) : ParamActionList(context, 4) {}
    Result Execute(u32 argument) override;
};

// Close-up indices to unlock (and open) or lock (and close).
class ParamActionList_UnlockTooltips : public ParamActionList {
public:
    explicit ParamActionList_UnlockTooltips(WorldContext* context) : ParamActionList(context, 1) {}
    Result Execute(u32 argument) override;
};

class ParamActionList_LockTooltips : public ParamActionList {
public:
    explicit ParamActionList_LockTooltips(WorldContext* context) : ParamActionList(context, 1) {}
    Result Execute(u32 argument) override;
};

// Object (low byte) of a level (high byte) placed in interface space or
// marked negative.
class ParamActionList_InterfaceObjects : public ParamActionList {
public:
    explicit ParamActionList_InterfaceObjects(WorldContext* context) : ParamActionList(context, 2) {}
    Result Execute(u32 argument) override;
};

class ParamActionList_NegativeObjects : public ParamActionList {
public:
    explicit ParamActionList_NegativeObjects(WorldContext* context) : ParamActionList(context, 2) {}
    Result Execute(u32 argument) override;
};

// A list of the given kind holding the file's entries; ERR_OUTOFMEMORY when it cannot be made.
template <class List>
Result MakeActionList(WorldContext* context, const std::vector<u32>& entries, std::unique_ptr<ParamActionList>* list) {
    list->reset(new (std::nothrow) List(context));
    if (!*list) return ERR_OUTOFMEMORY;
    (*list)->m_aEntries = entries;
    return ERR_OK;
}
