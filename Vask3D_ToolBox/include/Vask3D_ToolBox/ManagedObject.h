#pragma once
// The interface of the objects that a world owns: the toolbox's managers and
// the game's objects and screens. Derived classes add their own operations
// after these thirteen slots.
#include "Vask3D/WorldContext.h"

class CManagedObject : public CRootObject {
public:
    explicit CManagedObject(WorldContext* context = nullptr) : m_pContext(context) {}
    ~CManagedObject() override = default;

    virtual Result Init() { return ERR_OK; }
    virtual Result Release() { return ERR_OK; }
    virtual Result Load() { return ERR_OK; }
    virtual Result Unload() { return ERR_OK; }
    virtual void Update() {}
    virtual void Draw() {}
    // Input events: no class of the program answers them.
    virtual Result OnInputEvent1(f32, f32, u32) { return ERR_FAIL; }
    virtual Result OnInputEvent2(f32, f32, u32) { return ERR_FAIL; }
    virtual Result OnInputEvent3(f32, f32, u32) { return ERR_FAIL; }
    virtual Result OnInputEvent4(f32, f32, f32, f32) { return ERR_FAIL; }
    virtual Result OnInputEvent5(f32, f32, u32) { return ERR_FAIL; }
    virtual void OnInputEvent6(f32) {}

    WorldContext* m_pContext;
};
