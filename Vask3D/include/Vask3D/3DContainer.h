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

    virtual u32 GetKind();  // m_nId & 0xFF000000
    virtual u32 GetId();    // m_nId & 0xFFFFFF
    // Also on every child.
    virtual void SetVisible(u8 visible);
    virtual u8 IsVisible();
    // Appends the child, moves it into this tree and group, sets its
    // visibility and takes a reference on it. ERR_FAIL for itself.
    virtual Result AddChild(C3DContainer* child, u8 visible);
    // The reverse of AddChild; ERR_FAIL for itself or a container that is not a child.
    virtual Result RemoveChild(C3DContainer* child);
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

    // The setters only store.
    virtual void SetObject(C3DObject* object);
    virtual void SetTexture(C3DTexture* texture);
    virtual void SetSubset(i32 subset);
    virtual C3DObject* GetObject();
    virtual C3DTexture* GetTexture();
    virtual i32 GetSubset();

    C3DObject* m_pObject = nullptr;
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
