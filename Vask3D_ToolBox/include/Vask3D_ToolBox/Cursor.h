#pragma once
// A drawn mouse pointer and, in a window, a grip in the corner of the virtual
// screen: two quads of one screen object. A game that wants it instead of the
// system cursor loads it through the managed world's LoadCursor.
#include "Vask3D_ToolBox/ManagedObject.h"

class C3DObject;

constexpr u32 CURSOR_POINTER = 1;  // the mouse pointer
constexpr u32 CURSOR_CORNER = 2;   // the window corner

class CCursor : public CManagedObject {
public:
    explicit CCursor(WorldContext* context) : CManagedObject(context) {}
    ~CCursor() override = default;

    // The engine destroys the sprite object.
    Result Release() override;
    // The corner (only in a window), then the pointer at the mouse position.
    void Draw() override;
    // Builds the parts that flags ask for, with the "EXTRA_PLATFORM" sizes and
    // textures from the pack archive. ERR_FAIL without an object or with a
    // missing texture; the parts that did load are still drawn.
    virtual Result LoadParams(u32 flags);

    u32 m_nFlags = 0;
    C3DObject* m_pObject = nullptr;
    // The parts whose texture loaded (CURSOR_POINTER, CURSOR_CORNER).
    u32 m_nLoaded = 0;
    // The pointer's placement; the object points at it only while it draws.
    f32 m_matPointer[16] = {};
};
