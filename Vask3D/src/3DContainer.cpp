/*
 * Builds a scene tree of containers. Each container keeps child pointers as integer values in a
 * CFIFOList, along with local and world matrices, a colour, a hit rectangle, and root and group
 * pointers. UpdateTransform on a root copies its local matrix into its world matrix and pushes it
 * down, and each visible child multiplies its local matrix by its parent's world matrix. Render,
 * colour and visibility changes recurse downward, while AddChild and RemoveChild keep root, group,
 * subgroup and reference counts consistent. C3DContainerObject draws a drawable with an optional
 * texture and subset, and C3DContainerText draws a string through a callback, owning the text only
 * when it made a copy.
 */
#include "Vask3D/3DContainer.h"

#include <cstring>

#include "Vask3D/3DObject.h"
#include "Vask3D/Math.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/UtilsString.h"

namespace {
C3DContainer* ChildOf(const FIFOListNode* node) {
    // A node's value is the child's pointer stored as an integer, and this turns it back into the
    // container.
    return reinterpret_cast<C3DContainer*>(node->nValue);
}

template <class Visit>
void ForEachChild(const CFIFOList& children, Visit visit) {
    for (FIFOListNode* node = children.m_pHead; node; node = node->pNext) visit(ChildOf(node));
}

template <class Visit>
void ForEachVisibleChild(const CFIFOList& children, Visit visit) {
    ForEachChild(children, [&](C3DContainer* child) {
        // An invisible child is skipped together with its whole subtree.
        if (child->IsVisible()) visit(child);
    });
}

void CopyTranslation(CMath* math, const f32* matrix, f32* position) {
    CVector3 t;
    // Only the translation is kept, so m_vPosition becomes the container's world-space origin.
    math->MatrixGetTranslation(&t, matrix);
    position[0] = t.x;
    position[1] = t.y;
    position[2] = t.z;
}
}  // namespace

// A new container is its own root and its own group until AddChild places it under another.
C3DContainer::C3DContainer(WorldContext* context, u8 group)
    : C3DElement(context), m_bGroup(group), m_pRoot(this), m_pGroup(this) {
    // The own matrix starts as the identity; the world matrix starts the same.
    std::memcpy(m_matWorld, m_matLocal, sizeof(m_matWorld));
}

void C3DContainer::UpdateTransform() {
    // At the top of the tree there is no parent to multiply in, so the local matrix becomes the
    // world matrix.
    std::memcpy(m_matWorld, m_matLocal, sizeof(m_matWorld));
    CopyTranslation(m_pContext->m_pMath, m_matWorld, m_vPosition);
    // Invisible children keep their previous world matrix and position until a later update
    // reaches them while visible.
    ForEachVisibleChild(m_listChildren,
                        [&](C3DContainer* child) { child->UpdateFromParent(m_matWorld); });
}

void C3DContainer::UpdateFromParent(const f32* parentMatrix) {
    // The world matrix is the local matrix times the parent's world matrix, and the result is
    // passed on to this container's own visible children.
    m_pContext->m_pMath->MatrixMultiply(m_matWorld, m_matLocal, parentMatrix);
    CopyTranslation(m_pContext->m_pMath, m_matWorld, m_vPosition);
    ForEachVisibleChild(m_listChildren,
                        [&](C3DContainer* child) { child->UpdateFromParent(m_matWorld); });
}

void C3DContainer::Render(u32 arg) {
    ForEachVisibleChild(m_listChildren, [&](C3DContainer* child) { child->Render(arg); });
}

void C3DContainer::RenderAt(const f32* matrix) {
    ForEachVisibleChild(m_listChildren, [&](C3DContainer* child) { child->RenderAt(matrix); });
}

bool C3DContainer::HitTest(const f32* point) {
    const f32 x = m_vPosition[0];
    const f32 y = m_vPosition[1];
    // The rectangle holds extents around the position, as left, top, right, bottom, and the
    // comparisons are strict. For example, at (10,20) with rect (5,5,5,5), x must fall in (5,15)
    // and y in (15,25), so (5,20) misses.
    return x - m_aRect[0] < point[0] && point[0] < x + m_aRect[2] && y - m_aRect[1] < point[1] &&
           point[1] < y + m_aRect[3];
}

// The kind and the id share m_nId and are split by the two masks. MakeContainer in the engine
// joins them.
u32 C3DContainer::GetKind() { return m_nId & CONTAINER_KIND_MASK; }

u32 C3DContainer::GetId() { return m_nId & CONTAINER_ID_MASK; }

f32* C3DContainer::GetPosition(f32* out) {
    std::memcpy(out, m_vPosition, sizeof(m_vPosition));
    return out;
}

f32* C3DContainer::GetWorldMatrix() { return m_matWorld; }

void C3DContainer::SetAlpha(u8 alpha) {
    // Only the top byte changes. For example, alpha 0x80 on 0xFF112233 gives 0x80112233.
    m_nColor = (static_cast<u32>(alpha) << 24) | (m_nColor & 0x00FFFFFFu);
    const u32 colour = m_nColor;
    // A visible child takes the full colour only if its own colour is exactly 0xFFFFFFFF, so
    // children that were given another colour keep it.
    ForEachVisibleChild(m_listChildren,
                        [&](C3DContainer* child) { child->SetColor(colour, 1, 0xFFFFFFFFu); });
}

void C3DContainer::SetColor(u32 colour, u8 onlyIfEqual, u32 expected) {
    // With onlyIfEqual set, only colours equal to expected are replaced. Children are visited
    // either way, so a match deeper down changes even under a parent that did not match.
    if (!onlyIfEqual || m_nColor == expected) m_nColor = colour;
    ForEachVisibleChild(m_listChildren, [&](C3DContainer* child) {
        child->SetColor(colour, onlyIfEqual, expected);
    });
}

u8 C3DContainer::GetAlpha() { return static_cast<u8>(m_nColor >> 24); }
u32 C3DContainer::GetColor() { return m_nColor; }

f32* C3DContainer::GetRect(f32* out) {
    std::memcpy(out, m_aRect, sizeof(m_aRect));
    return out;
}

void C3DContainer::SetRect(const f32* rect) { std::memcpy(m_aRect, rect, sizeof(m_aRect)); }

Result C3DContainer::ClearRect() {
    std::memset(m_aRect, 0, sizeof(m_aRect));
    return ERR_OK;
}

void C3DContainer::SetVisible(u8 visible) {
    m_bVisible = visible;
    // Every descendant, visible or not, gets the same flag, and any visibility it had of its own
    // is lost.
    for (FIFOListNode* node = m_listChildren.m_pHead; node; node = node->pNext) {
        reinterpret_cast<C3DContainer*>(node->nValue)->SetVisible(visible);
    }
}

u8 C3DContainer::IsVisible() { return m_bVisible; }

Result C3DContainer::AddChild(C3DContainer* child, u8 visible) {
    // A container above this one as its child would close a loop that every
    // walk down the tree follows for ever.
    if (!child || child->Contains(this)) return ERR_FAIL;
    // Root, group, visibility and references change only after the list add succeeds, so a failure
    // leaves the child untouched.
    if (Failed(m_listChildren.AddTail(reinterpret_cast<uintptr_t>(child), 0))) return ERR_FAIL;
    child->SetRoot(m_pRoot);
    // A group child stays its own group and only raises this group's subgroup count. Any other
    // child joins this group along with its subtree.
    if (child->IsGroup())
        m_pGroup->AddSubgroup();
    else
        child->SetGroup(m_pGroup);
    // The argument overwrites visibility for the child's whole subtree.
    child->SetVisible(visible);
    // The count tracks how many parents hold the child, and the engine's DestroyContainer checks
    // it.
    child->AddRef();
    return ERR_OK;
}

Result C3DContainer::RemoveChild(C3DContainer* child) {
    if (!child || child == this) return ERR_FAIL;
    // A container that is not a child makes Remove fail, and nothing else changes.
    if (Failed(m_listChildren.Remove(reinterpret_cast<uintptr_t>(child)))) return ERR_FAIL;
    // The detached child becomes its own root again and, unless it is a group, its own group, for
    // its whole subtree.
    child->SetRoot(child);
    if (child->IsGroup())
        m_pGroup->RemoveSubgroup();
    else
        child->SetGroup(child);
    child->ReleaseRef();
    return ERR_OK;
}

C3DContainer* C3DContainer::FindById(u32 id) {
    // The mask lets a full m_nId, kind bits included, be passed. Children are searched depth first
    // before this container, so a descendant with the same id is returned first.
    id &= CONTAINER_ID_MASK;
    for (FIFOListNode* node = m_listChildren.m_pHead; node; node = node->pNext) {
        if (C3DContainer* found = ChildOf(node)->FindById(id)) return found;
    }
    return GetId() == id ? this : nullptr;
}

C3DContainer* C3DContainer::FindAt(const f32* point) {
    // The walk runs tail to head, the reverse of Render's order, so the child drawn last is tested
    // first.
    for (FIFOListNode* node = m_listChildren.m_pTail; node; node = node->pPrev) {
        C3DContainer* child = ChildOf(node);
        // An invisible child is not there for the pointer, nor is anything below it.
        if (!child->IsVisible()) continue;
        if (C3DContainer* found = child->FindAt(point)) return found;
    }
    // This container's own rectangle is tested only when no visible child claims the point.
    return HitTest(point) ? this : nullptr;
}

void C3DContainer::GetChildrenBounds(f32* out, u32 kind) {
    f32 minX = m_vPosition[0] + m_aRect[2];
    f32 minY = m_vPosition[1] + m_aRect[3];
    f32 maxX = m_vPosition[0] - m_aRect[0];
    // The search starts from the rectangle turned inside out, with min at its right and bottom
    // edges and max at its left and top edges. For example, at (10,10) with rect (2,2,3,3) it
    // starts at min (13,13) and max (8,8). With no matching child, that box is the result.
    f32 maxY = m_vPosition[1] - m_aRect[1];
    // Min and max are updated independently: a single child is both.
    ForEachVisibleChild(m_listChildren, [&](C3DContainer* child) {
        // Only visible children of the given kind count, and each counts only by its position, not
        // its rectangle.
        if (child->GetKind() != kind) return;
        f32 p[3];
        child->GetPosition(p);
        if (p[0] < minX) minX = p[0];
        if (p[0] > maxX) maxX = p[0];
        if (p[1] < minY) minY = p[1];
        if (p[1] > maxY) maxY = p[1];
    });
    out[0] = minX;
    out[1] = minY;
    out[2] = maxX;
    out[3] = maxY;
}

void C3DContainer::SetRoot(C3DContainer* root) {
    // The root is set on every descendant, visible or not, and SetGroup does the same for the
    // group.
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

// These are plain counters, and nothing here deletes at zero. The engine decides that in
// DestroyContainer.
i32 C3DContainer::AddRef() { return ++m_nRefCount; }
i32 C3DContainer::ReleaseRef() { return --m_nRefCount; }
i32 C3DContainer::GetRefCount() { return m_nRefCount; }
u8 C3DContainer::IsGroup() { return m_bGroup; }
// This counts group children added directly under this container as their group.
i32 C3DContainer::AddSubgroup() { return ++m_nSubgroupCount; }
i32 C3DContainer::RemoveSubgroup() { return --m_nSubgroupCount; }
i32 C3DContainer::GetSubgroupCount() { return m_nSubgroupCount; }
void C3DContainer::NotifyGroup() {}

bool C3DContainer::Contains(const C3DContainer* container) const {
    // The search covers the whole subtree, including this container itself, following every child
    // whether visible or not.
    if (container == this) return true;
    for (FIFOListNode* node = m_listChildren.m_pHead; node; node = node->pNext) {
        if (ChildOf(node)->Contains(container)) return true;
    }
    return false;
}

// --- C3DContainerObject ---

namespace {
void DrawObject(C3DContainerObject* container, f32* matrix) {
    C3DDrawable* object = container->m_pObject;
    // Colour and matrix pointer are set on the drawable before each draw, so several containers
    // can draw one drawable with their own colour and matrix.
    object->SetColor(container->m_nColor);
    object->SetMatrixPointer(matrix);
    // A subset of -1 draws every subset with the texture on all of them. Otherwise, for example
    // with subset 2, it calls SetTexture(tex, 2, 0) and then RenderEx(2).
    if (container->m_nSubset == -1) {
        // A null texture leaves the drawable with whatever texture it already had.
        if (container->m_pTexture) object->SetTextureAll(container->m_pTexture, 0);
        object->Render();
    } else {
        const u32 subset = static_cast<u32>(container->m_nSubset);
        if (container->m_pTexture) object->SetTexture(container->m_pTexture, subset, 0);
        object->RenderEx(subset);
    }
}
}  // namespace

void C3DContainerObject::Render(u32 arg) {
    // The object is drawn before its children, at the world matrix from the last transform update.
    if (m_pObject) DrawObject(this, m_matWorld);
    C3DContainer::Render(arg);
}

void C3DContainerObject::RenderAt(const f32* matrix) {
    // The object only reads the matrix it is pointed at.
    if (m_pObject) DrawObject(this, const_cast<f32*>(matrix));
    C3DContainer::RenderAt(matrix);
}

void C3DContainerObject::SetObject(C3DDrawable* object) { m_pObject = object; }
void C3DContainerObject::SetTexture(C3DTexture* texture) { m_pTexture = texture; }
void C3DContainerObject::SetSubset(i32 subset) { m_nSubset = subset; }
C3DDrawable* C3DContainerObject::GetObject() { return m_pObject; }
C3DTexture* C3DContainerObject::GetTexture() { return m_pTexture; }
i32 C3DContainerObject::GetSubset() { return m_nSubset; }

// --- C3DContainerText ---

namespace {
void FreeOwnedText(C3DContainerText* container) {
    // Only owned text is freed. A borrowed pointer is simply forgotten.
    if (container->m_bOwnsText) MemFree(const_cast<char16_t*>(container->m_pszText));
    container->m_pszText = nullptr;
    container->m_bOwnsText = 0;
}
}  // namespace

C3DContainerText::~C3DContainerText() { FreeOwnedText(this); }

namespace {
void DrawText(C3DContainerText* container, const f32* position) {
    CVector3 worldScale;
    container->m_pContext->m_pMath->MatrixGetScale(&worldScale, container->m_matWorld);
    // The scale combines the world matrix's scale with the container's text scale. For example, a
    // world scale of 2 and a text scale of 0.5 give 1.
    const f32 scale[2] = {worldScale.x * container->m_vTextScale[0],
                          worldScale.y * container->m_vTextScale[1]};
    container->m_pfnDrawText(position, container->m_nColor, scale, container->m_nTextParam,
                             container->m_pszText, container->m_pDrawContext);
}
}  // namespace

void C3DContainerText::Render(u32 arg) {
    // Render draws at the last update's position. RenderAt draws at the given matrix's translation
    // but still scales by m_matWorld.
    if (m_pfnDrawText) DrawText(this, m_vPosition);
    C3DContainer::Render(arg);
}

void C3DContainerText::RenderAt(const f32* matrix) {
    if (m_pfnDrawText) {
        f32 position[3];
        CopyTranslation(m_pContext->m_pMath, matrix, position);
        DrawText(this, position);
    }
    C3DContainer::RenderAt(matrix);
}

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
    // The caller keeps ownership, so the text must outlive its use by this container or the next
    // SetText/SetTextPointer.
    m_pszText = text;
}

u32 C3DContainerText::SetText(const char16_t* text) {
    // Copied before the old text goes, in case the argument is the old text.
    char16_t* copy = text ? StringDuplicate(text) : nullptr;
    FreeOwnedText(this);
    // A null argument leaves the container with no text and returns 0.
    if (!copy) return 0;
    m_pszText = copy;
    m_bOwnsText = 1;
    // The result is the byte length without the terminator. For example, three characters give 6.
    return static_cast<u32>(StringLength(copy) * sizeof(char16_t));
}

u16 C3DContainerText::GetParam2() { return m_nTextParam2; }
const char16_t* C3DContainerText::GetText() { return m_pszText; }
