/*
 * Implements a doubly linked list of pointer-sized values with one shared cursor, m_pCurrent,
 * which navigation, insertion, search and removal all move. Value 0 doubles as the end marker:
 * GetFirst, GetNext and the removal calls return 0 past either end. Loops that stop on 0,
 * including Remove, Find and RemoveAll, therefore also stop at a stored 0. Nodes are GetNodeSize
 * bytes from MemAlloc, which lets C3DRefList keep RefListNode entries with a flag and two
 * counters. An entry with A references left survives an unforced removal.
 */
#include "VaskUtils/FIFOList.h"

#include <cstring>

#include "VaskUtils/Memory.h"

namespace {
// Turns a missing node into 0, the value every navigation call returns past the end.
uintptr_t ValueOf(const FIFOListNode* node) { return node ? node->nValue : 0; }
}  // namespace

CFIFOList::~CFIFOList() {
    // Follow the links rather than the values, so nodes behind a stored 0 are released too.
    FIFOListNode* node = m_pHead;
    while (node) {
        FIFOListNode* next = node->pNext;
        MemFree(node);
        node = next;
    }
    m_pHead = m_pTail = m_pCurrent = nullptr;
}

FIFOListNode* CFIFOList::NewNode(uintptr_t value) {
    // C3DRefList casts its nodes to RefListNode, which relies on this size being
    // sizeof(RefListNode) for them.
    const u32 size = GetNodeSize();
    void* memory = MemAlloc(size);
    if (!memory) return nullptr;
    // Zeroed, so the extra fields of a derived node never hold garbage.
    std::memset(memory, 0, size);
    auto* node = static_cast<FIFOListNode*>(memory);
    node->nValue = value;
    return node;
}

// Patches the neighbours, or the head and tail, so the list stays linked; the caller then frees or
// relinks the node. The cursor is left untouched.
void CFIFOList::Unlink(FIFOListNode* node) {
    if (node->pPrev)
        node->pPrev->pNext = node->pNext;
    else
        m_pHead = node->pNext;
    if (node->pNext)
        node->pNext->pPrev = node->pPrev;
    else
        m_pTail = node->pPrev;
    node->pNext = node->pPrev = nullptr;
}

Result CFIFOList::AddHead(uintptr_t value, u8 makeCurrent) {
    FIFOListNode* node = NewNode(value);
    if (!node) return ERR_FAIL;
    // With makeCurrent set the cursor lands on the new node; otherwise it stays where it was.
    if (makeCurrent) m_pCurrent = node;
    node->pNext = m_pHead;
    if (m_pHead)
        m_pHead->pPrev = node;
    else
        m_pTail = node;
    m_pHead = node;
    return ERR_OK;
}

uintptr_t CFIFOList::GetFirst() {
    m_pCurrent = m_pHead;
    return ValueOf(m_pCurrent);
}

uintptr_t CFIFOList::GetNext() {
    // Once the cursor has run off the end it stays null, so further GetNext calls keep returning 0
    // until GetFirst or GetLast resets it.
    if (!m_pCurrent) return 0;
    m_pCurrent = m_pCurrent->pNext;
    return ValueOf(m_pCurrent);
}

uintptr_t CFIFOList::RemoveCurrent(u8) {
    FIFOListNode* node = m_pCurrent;
    if (!node) return 0;
    // The cursor moves to the following node before the free, so a loop of RemoveCurrent calls
    // walks forward. The returned value is that next node's, or 0 at the end.
    m_pCurrent = node->pNext;
    Unlink(node);
    MemFree(node);
    return ValueOf(m_pCurrent);
}

Result CFIFOList::AddTail(uintptr_t value, u8 makeCurrent) {
    FIFOListNode* node = NewNode(value);
    if (!node) return ERR_FAIL;
    if (makeCurrent) m_pCurrent = node;
    node->pPrev = m_pTail;
    if (m_pTail)
        m_pTail->pNext = node;
    else
        m_pHead = node;
    m_pTail = node;
    return ERR_OK;
}

uintptr_t CFIFOList::GetLast() {
    m_pCurrent = m_pTail;
    return ValueOf(m_pCurrent);
}

uintptr_t CFIFOList::GetPrev() {
    if (!m_pCurrent) return 0;
    m_pCurrent = m_pCurrent->pPrev;
    return ValueOf(m_pCurrent);
}

uintptr_t CFIFOList::RemoveCurrentPrev(u8) {
    FIFOListNode* node = m_pCurrent;
    if (!node) return 0;
    // Works like RemoveCurrent, but the cursor steps backwards, for loops that remove while
    // walking from the tail.
    m_pCurrent = node->pPrev;
    Unlink(node);
    MemFree(node);
    return ValueOf(m_pCurrent);
}

Result CFIFOList::InsertBefore(uintptr_t value) {
    // An empty list or a cursor on the head puts the new node first. A null cursor counts as past
    // the end, so the value is appended. In every case the new node becomes current.
    if (!m_pHead || m_pCurrent == m_pHead) return AddHead(value, 1);
    if (!m_pCurrent) return AddTail(value, 1);
    FIFOListNode* node = NewNode(value);
    if (!node) return ERR_FAIL;
    node->pPrev = m_pCurrent->pPrev;
    node->pNext = m_pCurrent;
    // pPrev is non-null here because the cursor is not the head.
    m_pCurrent->pPrev->pNext = node;
    m_pCurrent->pPrev = node;
    m_pCurrent = node;
    return ERR_OK;
}

Result CFIFOList::InsertAfter(uintptr_t value) {
    // A null cursor or one on the tail appends, so an InsertAfter after walking past the end still
    // adds at the back.
    if (!m_pHead || !m_pCurrent || m_pCurrent == m_pTail) return AddTail(value, 1);
    FIFOListNode* node = NewNode(value);
    if (!node) return ERR_FAIL;
    node->pPrev = m_pCurrent;
    node->pNext = m_pCurrent->pNext;
    m_pCurrent->pNext->pPrev = node;
    m_pCurrent->pNext = node;
    m_pCurrent = node;
    return ERR_OK;
}

Result CFIFOList::Remove(uintptr_t value) {
    // Remove(0) removes the cursor node instead of searching, and returns ERR_OK even when there
    // is no cursor.
    if (value == 0) {
        RemoveCurrent(0);
        return ERR_OK;
    }
    // The search leaves the cursor on the match, or null when nothing matches. On a match,
    // RemoveCurrent then moves the cursor to the next node.
    for (uintptr_t v = GetFirst(); v != 0; v = GetNext()) {
        if (v == value) {
            RemoveCurrent(0);
            return ERR_OK;
        }
    }
    return ERR_FAIL;
}

FIFOListNode* CFIFOList::Find(uintptr_t value) {
    // Find(0) returns the cursor node. Otherwise it scans from the head and leaves the cursor on
    // the match, or null when there is none.
    if (value == 0) return m_pCurrent;
    for (uintptr_t v = GetFirst(); v != 0; v = GetNext()) {
        if (v == value) return m_pCurrent;
    }
    return nullptr;
}

uintptr_t CFIFOList::MoveCurrentToHead() {
    FIFOListNode* node = m_pCurrent;
    if (!node) return 0;
    // m_pHead is non-null here, since node is in the list and is not the head. The cursor stays on
    // the moved node.
    if (node != m_pHead) {
        Unlink(node);
        node->pNext = m_pHead;
        m_pHead->pPrev = node;
        m_pHead = node;
    }
    return node->nValue;
}

uintptr_t CFIFOList::MoveCurrentToTail() {
    FIFOListNode* node = m_pCurrent;
    if (!node) return 0;
    if (node != m_pTail) {
        Unlink(node);
        node->pPrev = m_pTail;
        m_pTail->pNext = node;
        m_pTail = node;
    }
    return node->nValue;
}

u32 CFIFOList::GetCount() {
    u32 count = 0;
    for (FIFOListNode* node = m_pHead; node; node = node->pNext) ++count;
    return count;
}

bool CFIFOList::IsEmpty() { return m_pHead == nullptr; }

void CFIFOList::RemoveAll() {
    // Each RemoveCurrent returns the next value, so the loop ends at the list's end or at the
    // first stored 0, whichever comes first.
    for (uintptr_t v = GetFirst(); v != 0;) v = RemoveCurrent(0);
}

u32 CFIFOList::GetNodeSize() { return sizeof(FIFOListNode); }

// --- C3DRefList ---

Result C3DRefList::AddHead(uintptr_t value, u8 flag) {
    // makeCurrent is forced to 1 so that m_pCurrent is the new node; the flag parameter is stored
    // on that node instead. A new entry starts with one A reference and no B references.
    if (CFIFOList::AddHead(value, 1) < 0) return ERR_FAIL;
    auto* node = static_cast<RefListNode*>(m_pCurrent);
    node->nFlag = flag;
    node->nRefA = 1;
    node->nRefB = 0;
    return ERR_OK;
}

Result C3DRefList::AddTail(uintptr_t value, u8 flag) {
    if (CFIFOList::AddTail(value, 1) < 0) return ERR_FAIL;
    auto* node = static_cast<RefListNode*>(m_pCurrent);
    node->nFlag = flag;
    node->nRefA = 1;
    node->nRefB = 0;
    return ERR_OK;
}

uintptr_t C3DRefList::RemoveCurrent(u8 force) {
    auto* node = static_cast<RefListNode*>(m_pCurrent);
    if (!node) return 0;
    // Drops one A reference. Unless forced, a node that is still referenced is kept and the cursor
    // just advances: A=2 becomes 1 and the node stays. With force the node is removed whatever its
    // count.
    if (node->nRefA) --node->nRefA;
    if (!force && node->nRefA > 0) return GetNext();
    return CFIFOList::RemoveCurrent(force);
}

Result C3DRefList::Remove(uintptr_t value) {
    // FindEntry leaves the cursor on the entry, which the base RemoveCurrent below removes. If A
    // references remain, the node is kept and ERR_FAIL is returned.
    RefListNode* node = FindEntry(value);
    if (!node) return ERR_FAIL;
    if (node->nRefA) --node->nRefA;
    if (node->nRefA > 0) return ERR_FAIL;
    CFIFOList::RemoveCurrent(0);
    return ERR_OK;
}

u32 C3DRefList::GetNodeSize() { return sizeof(RefListNode); }

RefListNode* C3DRefList::FindEntry(uintptr_t value) {
    return static_cast<RefListNode*>(Find(value));
}

// The counter calls look the entry up by value, with 0 meaning the cursor node, and return 0 when
// there is none. Releases stop at 0 rather than wrapping.
u32 C3DRefList::AddRefA(uintptr_t value) {
    RefListNode* node = FindEntry(value);
    return node ? ++node->nRefA : 0;
}

u32 C3DRefList::ReleaseRefA(uintptr_t value) {
    RefListNode* node = FindEntry(value);
    if (!node) return 0;
    if (node->nRefA) --node->nRefA;
    return node->nRefA;
}

u32 C3DRefList::GetRefA(uintptr_t value) {
    RefListNode* node = FindEntry(value);
    return node ? node->nRefA : 0;
}

u32 C3DRefList::AddRefB(uintptr_t value) {
    RefListNode* node = FindEntry(value);
    return node ? ++node->nRefB : 0;
}

u32 C3DRefList::ReleaseRefB(uintptr_t value) {
    RefListNode* node = FindEntry(value);
    if (!node) return 0;
    if (node->nRefB) --node->nRefB;
    return node->nRefB;
}

u32 C3DRefList::GetRefB(uintptr_t value) {
    RefListNode* node = FindEntry(value);
    return node ? node->nRefB : 0;
}

u8 C3DRefList::GetFlag() {
    // Reads the flag of the cursor node, or 0 when the cursor is null.
    const auto* node = static_cast<const RefListNode*>(m_pCurrent);
    return node ? node->nFlag : 0;
}
