#pragma once
// A doubly linked list of pointer-sized values with a built-in cursor (the
// current node). Getters return the stored value, 0 meaning "none", so values
// are meant to be non-zero: a stored 0 ends the walks of Remove, Find and
// RemoveAll.
#include <cstdint>

#include "VaskUtils/Types.h"

struct FIFOListNode {
    uintptr_t nValue;
    FIFOListNode* pNext;  // towards the tail, null at the tail
    FIFOListNode* pPrev;  // towards the head, null at the head
};

// The node of C3DRefList: the plain node followed by a flag and two counters.
struct RefListNode : FIFOListNode {
    u8 nFlag;
    u32 nRefA;  // use count; the entry goes when it falls to 0
    u32 nRefB;  // only stored and reported
};

class CFIFOList {
public:
    CFIFOList() = default;
    CFIFOList(const CFIFOList&) = delete;
    CFIFOList& operator=(const CFIFOList&) = delete;
    // Releases every node, including those behind a stored 0.
    virtual ~CFIFOList();

    virtual Result AddHead(uintptr_t value, u8 makeCurrent);
    virtual uintptr_t GetFirst();
    virtual uintptr_t GetNext();
    // The node after the removed one becomes current; `force` is read by C3DRefList only.
    virtual uintptr_t RemoveCurrent(u8 force);
    virtual Result AddTail(uintptr_t value, u8 makeCurrent);
    virtual uintptr_t GetLast();
    virtual uintptr_t GetPrev();
    // The node before the removed one becomes current; the argument is not read.
    virtual uintptr_t RemoveCurrentPrev(u8 unused);
    virtual Result InsertBefore(uintptr_t value);
    virtual Result InsertAfter(uintptr_t value);
    // Value 0 removes the current node.
    virtual Result Remove(uintptr_t value);
    // Value 0 returns the current node without moving the cursor.
    virtual FIFOListNode* Find(uintptr_t value);
    virtual uintptr_t MoveCurrentToHead();
    virtual uintptr_t MoveCurrentToTail();
    virtual u32 GetCount();
    virtual bool IsEmpty();
    // Stops at the first stored 0 (and removes nothing when the head holds 0).
    virtual void RemoveAll();
    virtual u32 GetNodeSize();

    FIFOListNode* m_pHead = nullptr;
    FIFOListNode* m_pTail = nullptr;
    FIFOListNode* m_pCurrent = nullptr;

protected:
    // A zeroed node of GetNodeSize() bytes holding the value, unlinked; null when out of memory.
    FIFOListNode* NewNode(uintptr_t value);
    // Takes the node out of the chain, fixing head and tail; the cursor is left alone.
    void Unlink(FIFOListNode* node);
};

// A list of shared resources: each entry carries a flag and two counters, and
// removing an entry only takes effect once its first counter reaches 0.
class C3DRefList : public CFIFOList {
public:
    // The second argument is the flag byte; the new entry always becomes current.
    Result AddHead(uintptr_t value, u8 flag) override;
    // Lowers the count; without force an entry still in use stays and the cursor moves on.
    uintptr_t RemoveCurrent(u8 force) override;
    Result AddTail(uintptr_t value, u8 flag) override;
    // Lowers the count; ERR_FAIL while the entry is still in use.
    Result Remove(uintptr_t value) override;
    u32 GetNodeSize() override;

    // The counter operations find the entry with Find (0: the current node),
    // which becomes current; an absent value gives 0.
    virtual u32 AddRefA(uintptr_t value);
    virtual u32 ReleaseRefA(uintptr_t value);
    virtual u32 GetRefA(uintptr_t value);
    virtual u32 AddRefB(uintptr_t value);
    virtual u32 ReleaseRefB(uintptr_t value);
    virtual u32 GetRefB(uintptr_t value);
    virtual u8 GetFlag();

private:
    RefListNode* FindEntry(uintptr_t value);
};
