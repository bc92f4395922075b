#include "Vask3D/3DContainer.h"

#include <cstring>

#include "VaskUtils/Memory.h"
#include "VaskUtils/UtilsString.h"

C3DContainer::C3DContainer(WorldContext* context, u8 group)
    : C3DElement(context), m_bGroup(group), m_pRoot(this), m_pGroup(this) {
    // The own matrix starts as the identity; the world matrix starts the same.
    std::memcpy(m_matWorld, m_matLocal, sizeof(m_matWorld));
}

u32 C3DContainer::GetKind() { return m_nId & CONTAINER_KIND_MASK; }

u32 C3DContainer::GetId() { return m_nId & CONTAINER_ID_MASK; }

void C3DContainer::SetVisible(u8 visible) {
    m_bVisible = visible;
    for (FIFOListNode* node = m_listChildren.m_pHead; node; node = node->pNext) {
        reinterpret_cast<C3DContainer*>(node->nValue)->SetVisible(visible);
    }
}

u8 C3DContainer::IsVisible() { return m_bVisible; }

Result C3DContainer::AddChild(C3DContainer* child, u8 visible) {
    if (!child || child == this) return ERR_FAIL;
    if (Failed(m_listChildren.AddTail(reinterpret_cast<uintptr_t>(child), 0))) return ERR_FAIL;
    child->SetRoot(m_pRoot);
    if (child->IsGroup())
        m_pGroup->AddSubgroup();
    else
        child->SetGroup(m_pGroup);
    child->SetVisible(visible);
    child->AddRef();
    return ERR_OK;
}

Result C3DContainer::RemoveChild(C3DContainer* child) {
    if (!child || child == this) return ERR_FAIL;
    if (Failed(m_listChildren.Remove(reinterpret_cast<uintptr_t>(child)))) return ERR_FAIL;
    child->SetRoot(child);
    if (child->IsGroup())
        m_pGroup->RemoveSubgroup();
    else
        child->SetGroup(child);
    child->ReleaseRef();
    return ERR_OK;
}

void C3DContainer::SetRoot(C3DContainer* root) {
    m_pRoot = root;
    for (FIFOListNode* node = m_listChildren.m_pHead; node; node = node->pNext) {
        reinterpret_cast<C3DContainer*>(node->nValue)->SetRoot(root);
    }
}

void C3DContainer::SetGroup(C3DContainer* group) {
    m_pGroup = group;
    for (FIFOListNode* node = m_listChildren.m_pHead; node; node = node->pNext) {
        reinterpret_cast<C3DContainer*>(node->nValue)->SetGroup(group);
    }
}

i32 C3DContainer::AddRef() { return ++m_nRefCount; }
i32 C3DContainer::ReleaseRef() { return --m_nRefCount; }
i32 C3DContainer::GetRefCount() { return m_nRefCount; }
u8 C3DContainer::IsGroup() { return m_bGroup; }
i32 C3DContainer::AddSubgroup() { return ++m_nSubgroupCount; }
i32 C3DContainer::RemoveSubgroup() { return --m_nSubgroupCount; }
i32 C3DContainer::GetSubgroupCount() { return m_nSubgroupCount; }

// --- C3DContainerObject ---

void C3DContainerObject::SetObject(C3DObject* object) { m_pObject = object; }
void C3DContainerObject::SetTexture(C3DTexture* texture) { m_pTexture = texture; }
void C3DContainerObject::SetSubset(i32 subset) { m_nSubset = subset; }
C3DObject* C3DContainerObject::GetObject() { return m_pObject; }
C3DTexture* C3DContainerObject::GetTexture() { return m_pTexture; }
i32 C3DContainerObject::GetSubset() { return m_nSubset; }

// --- C3DContainerText ---

namespace {
void FreeOwnedText(C3DContainerText* container) {
    if (container->m_bOwnsText) MemFree(const_cast<char16_t*>(container->m_pszText));
    container->m_pszText = nullptr;
    container->m_bOwnsText = 0;
}
}  // namespace

C3DContainerText::~C3DContainerText() { FreeOwnedText(this); }

void C3DContainerText::SetDrawFunction(ContainerDrawTextFn function) { m_pfnDrawText = function; }
void C3DContainerText::SetDrawContext(void* drawContext) { m_pDrawContext = drawContext; }

void C3DContainerText::SetScale(f32 x, f32 y) {
    m_vTextScale[0] = x;
    m_vTextScale[1] = y;
}

void C3DContainerText::SetParam1(u16 param) { m_nTextParam = param; }
void C3DContainerText::SetParam2(u16 param) { m_nTextParam2 = param; }

void C3DContainerText::SetTextPointer(const char16_t* text) {
    FreeOwnedText(this);
    m_pszText = text;
}

u32 C3DContainerText::SetText(const char16_t* text) {
    // Copied before the old text goes, in case the argument is the old text.
    char16_t* copy = text ? StringDuplicate(text) : nullptr;
    FreeOwnedText(this);
    if (!copy) return 0;
    m_pszText = copy;
    m_bOwnsText = 1;
    return static_cast<u32>(StringLength(copy) * sizeof(char16_t));
}

u16 C3DContainerText::GetParam2() { return m_nTextParam2; }
const char16_t* C3DContainerText::GetText() { return m_pszText; }
