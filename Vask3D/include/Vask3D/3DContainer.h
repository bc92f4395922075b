#pragma once
// Containers: the engine's scene-graph nodes for two-dimensional interfaces.
// A plain node, an object node that draws a 3D object with an optional
// texture, and a text node that draws through its owner's function. The
// engine creates, lists and destroys all of them (C3DEngine::CreateContainer*,
// DestroyContainer); each attachment to a parent holds one reference.
#include "Vask3D/3DElement.h"
#include "VaskUtils/FIFOList.h"

class C3DObject;
class C3DTexture;

// Kinds, in the high byte of the id.
constexpr u32 CONTAINER_KIND_PLAIN = 0x00000000u;
constexpr u32 CONTAINER_KIND_OBJECT = 0x01000000u;
constexpr u32 CONTAINER_KIND_TEXT = 0x02000000u;
constexpr u32 CONTAINER_KIND_MASK = 0xFF000000u;
constexpr u32 CONTAINER_ID_MASK = 0x00FFFFFFu;

class C3DContainer : public C3DElement {
public:
    // group: the container heads a group of its own.
    C3DContainer(WorldContext* context, u8 group);
    // Destroys the child list, not the children.
    ~C3DContainer() override = default;

    // m_matWorld = m_matLocal, then every visible child from it.
    virtual void UpdateTransform();
    // Drawing: the visible children, in list order (object and text kinds
    // draw themselves first).
    virtual void Render(u32 arg);
    virtual void RenderAt(const f32* matrix);
    // Strictly inside the hit rectangle around m_vPosition (point: x, y).
    virtual bool HitTest(const f32* point);
    virtual u32 GetKind();  // m_nId & 0xFF000000
    virtual u32 GetId();    // m_nId & 0xFFFFFF
    virtual f32* GetPosition(f32* out);  // three floats
    virtual f32* GetWorldMatrix();
    // The top byte of m_nColor; visible children still at 0xFFFFFFFF follow.
    virtual void SetAlpha(u8 alpha);
    // Sets the colour unless onlyIfEqual is set and the colour is not
    // `expected`; then the same on every visible child.
    virtual void SetColor(u32 colour, u8 onlyIfEqual, u32 expected);
    virtual u8 GetAlpha();
    virtual u32 GetColor();
    virtual f32* GetRect(f32* out);  // left, up, right, down
    virtual void SetRect(const f32* rect);
    virtual Result ClearRect();
    // Also on every child.
    virtual void SetVisible(u8 visible);
    virtual u8 IsVisible();
    // Appends the child, moves it into this tree and group, sets its
    // visibility and takes a reference on it. ERR_FAIL for itself or any
    // container above this one (the tree must stay a tree).
    virtual Result AddChild(C3DContainer* child, u8 visible);
    // The reverse of AddChild; ERR_FAIL for itself or a container that is not a child.
    virtual Result RemoveChild(C3DContainer* child);
    // The subtree's container with this 24-bit id, descendants before their
    // ancestors; null when none.
    virtual C3DContainer* FindById(u32 id);
    // The topmost visible container hit at the point: children from the last
    // to the first, each subtree before its head; then this container.
    virtual C3DContainer* FindAt(const f32* point);
    // (min x, min y, max x, max y) over the own rectangle's inner corners and
    // the positions of the visible children of the kind.
    virtual void GetChildrenBounds(f32* out, u32 kind);
    // m_matWorld = m_matLocal x parent, then every visible child from it.
    virtual void UpdateFromParent(const f32* parentMatrix);
    // Both also on every child.
    virtual void SetRoot(C3DContainer* root);
    virtual void SetGroup(C3DContainer* group);
    // Parents holding the container; the new count is returned.
    virtual i32 AddRef();
    virtual i32 ReleaseRef();
    virtual i32 GetRefCount();
    virtual u8 IsGroup();
    // Group heads attached below the members of this group.
    virtual i32 AddSubgroup();
    virtual i32 RemoveSubgroup();
    virtual i32 GetSubgroupCount();
    // No effect.
    virtual void NotifyGroup();

    // True when `container` is this one or lies below it.
    bool Contains(const C3DContainer* container) const;

    u32 m_nId = 0;  // kind byte | 24-bit id, set by the engine
    u8 m_bGroup;
    i32 m_nSubgroupCount = 0;
    i32 m_nRefCount = 0;
    C3DContainer* m_pRoot;   // itself when detached
    C3DContainer* m_pGroup;  // itself at construction
    f32 m_vPosition[3] = {};
    f32 m_matWorld[16];
    u32 m_nColor = 0xFFFFFFFFu;
    f32 m_aRect[4] = {};  // left, up, right, down extents around m_vPosition
    u8 m_bVisible = 1;
    CFIFOList m_listChildren;  // drawing order
};

class C3DContainerObject : public C3DContainer {
public:
    using C3DContainer::C3DContainer;

    // The object (the whole of it or the subset) in this container's colour
    // with its world matrix or the given one; nothing without an object.
    void Render(u32 arg) override;
    void RenderAt(const f32* matrix) override;

    // The setters only store.
    virtual void SetObject(C3DDrawable* object);
    virtual void SetTexture(C3DTexture* texture);
    virtual void SetSubset(i32 subset);
    virtual C3DDrawable* GetObject();
    virtual C3DTexture* GetTexture();
    virtual i32 GetSubset();

    C3DDrawable* m_pObject = nullptr;  // a 3D object, or anything drawn the same way
    C3DTexture* m_pTexture = nullptr;  // cleared by the engine when the texture goes
    i32 m_nSubset = -1;                // -1: the whole object
};

// (position[3], colour ARGB, scale[2], parameter, text, draw context); the result is not used.
using ContainerDrawTextFn = void (*)(const f32* position, u32 colour, const f32* scale, u16 param,
                                     const char16_t* text, void* drawContext);

class C3DContainerText : public C3DContainer {
public:
    using C3DContainer::C3DContainer;
    // Frees an owned text.
    ~C3DContainerText() override;

    // The drawing function at the world position (or the given matrix's),
    // scaled by the world matrix's scale times the text scale; nothing
    // without a function.
    void Render(u32 arg) override;
    void RenderAt(const f32* matrix) override;

    virtual void SetDrawFunction(ContainerDrawTextFn function);
    virtual void SetDrawContext(void* drawContext);
    virtual void SetScale(f32 x, f32 y);
    virtual void SetParam1(u16 param);
    virtual void SetParam2(u16 param);
    // Borrows the text.
    virtual void SetTextPointer(const char16_t* text);
    // Keeps a copy; returns its byte length without the terminator (0 and no
    // text when the copy cannot be made).
    virtual u32 SetText(const char16_t* text);
    virtual u16 GetParam2();
    virtual const char16_t* GetText();

    ContainerDrawTextFn m_pfnDrawText = nullptr;
    void* m_pDrawContext = nullptr;
    f32 m_vTextScale[2] = {};
    u16 m_nTextParam = 0;
    u16 m_nTextParam2 = 0;
    u8 m_bOwnsText = 0;
    const char16_t* m_pszText = nullptr;  // owned when m_bOwnsText is set
};
