/*
 * Drives CFIFOList and its subclass C3DRefList through table-written scenarios and checks them
 * after every step. Each Scenario is a list of Steps. Apply performs a step's operation on a fresh
 * list of the chosen kind and returns its result as a number. Snapshot walks the nodes from head
 * to tail, checking each back link and the tail pointer, and reports the stored values and the
 * cursor's position. Two smaller tests check node sizes and that destruction frees every node.
 */
#include "VaskUtils/FIFOList.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Names the call a Step makes; Apply maps each entry to one list method, and the counter group
// works only on a C3DRefList.
enum class Op {
    AddHead,
    AddTail,
    GetFirst,
    GetNext,
    GetLast,
    GetPrev,
    RemoveCurrent,
    RemoveCurrentPrev,
    InsertBefore,
    InsertAfter,
    Remove,
    Find,  // result: value of the node returned, 0 for null
    MoveToHead,
    MoveToTail,
    Count,
    IsEmpty,
    RemoveAll,
    // C3DRefList only
    AddRefA,
    ReleaseRefA,
    GetRefA,
    AddRefB,
    ReleaseRefB,
    GetRefB,
    GetFlag,
};

constexpr int kNone = -1;  // no current node
// ERR_FAIL widened to the type of Apply's results, so expectations compare directly.
constexpr long long kFail = ERR_FAIL;

struct Step {
    Op op;
    // The value to add, insert or look up; for Find, Remove and the counter calls, a 0 selects the
    // current node instead.
    uintptr_t value;
    // The u8 second argument of AddHead and AddTail, and the argument of RemoveCurrent and
    // RemoveCurrentPrev. On a plain list, a nonzero arg makes the added node current; on a ref
    // list it is the node's flag, and for RemoveCurrent a 1 forces removal.
    u8 arg;
    long long expect;               // the operation's result
    std::vector<uintptr_t> after;   // the values from head to tail afterwards
    int current;                    // index of the current node in `after`, or kNone
};

struct Scenario {
    const char* name;
    bool refList;
    std::vector<Step> steps;
};

std::string Describe(const Scenario& s, size_t i) {
    return std::string(s.name) + ", step " + std::to_string(i);
}

// Walks the links both ways and checks the invariants; returns the values and
// the cursor's index (kNone when null, -2 when it points outside the list).
std::vector<uintptr_t> Snapshot(const CFIFOList& list, int* current) {
    std::vector<uintptr_t> values;
    *current = list.m_pCurrent ? -2 : kNone;
    const FIFOListNode* prev = nullptr;
    for (const FIFOListNode* n = list.m_pHead; n; n = n->pNext) {
        // Every node's back link must name the node before it, and the last node reached must be
        // the tail.
        EXPECT_EQ(n->pPrev, prev);
        if (n == list.m_pCurrent) *current = static_cast<int>(values.size());
        values.push_back(n->nValue);
        prev = n;
    }
    EXPECT_EQ(list.m_pTail, prev);
    return values;
}

long long Apply(CFIFOList& list, const Step& s) {
    // Null for a plain list, in which case the counter operations below record a failure instead
    // of running.
    auto* ref = dynamic_cast<C3DRefList*>(&list);
    switch (s.op) {
        case Op::AddHead: return list.AddHead(s.value, s.arg);
        case Op::AddTail: return list.AddTail(s.value, s.arg);
        // The walk calls return the value at the node they land on, and 0 when they run off the
        // list.
        case Op::GetFirst: return static_cast<long long>(list.GetFirst());
        case Op::GetNext: return static_cast<long long>(list.GetNext());
        case Op::GetLast: return static_cast<long long>(list.GetLast());
        case Op::GetPrev: return static_cast<long long>(list.GetPrev());
        case Op::RemoveCurrent: return static_cast<long long>(list.RemoveCurrent(s.arg));
        case Op::RemoveCurrentPrev: return static_cast<long long>(list.RemoveCurrentPrev(s.arg));
        case Op::InsertBefore: return list.InsertBefore(s.value);
        case Op::InsertAfter: return list.InsertAfter(s.value);
        case Op::Remove: return list.Remove(s.value);
        case Op::Find: {
            // Find must also leave the found node as the cursor; a null result is reported as 0.
            FIFOListNode* node = list.Find(s.value);
            if (node) {
                EXPECT_EQ(node, list.m_pCurrent);
            }
            return node ? static_cast<long long>(node->nValue) : 0;
        }
        case Op::MoveToHead: return static_cast<long long>(list.MoveCurrentToHead());
        case Op::MoveToTail: return static_cast<long long>(list.MoveCurrentToTail());
        case Op::Count: return list.GetCount();
        case Op::IsEmpty: return list.IsEmpty() ? 1 : 0;
        // RemoveAll has no result, so its step expects 0.
        case Op::RemoveAll: list.RemoveAll(); return 0;
        default: break;
    }
    if (!ref) {
        ADD_FAILURE() << "counter operation on a plain list";
        return 0;
    }
    switch (s.op) {
        case Op::AddRefA: return ref->AddRefA(s.value);
        case Op::ReleaseRefA: return ref->ReleaseRefA(s.value);
        case Op::GetRefA: return ref->GetRefA(s.value);
        case Op::AddRefB: return ref->AddRefB(s.value);
        case Op::ReleaseRefB: return ref->ReleaseRefB(s.value);
        case Op::GetRefB: return ref->GetRefB(s.value);
        case Op::GetFlag: return ref->GetFlag();
        default: return 0;
    }
}

// Builds a plain list holding the values, with no current node.
std::vector<Step> Fill(std::initializer_list<uintptr_t> values) {
    std::vector<Step> steps;
    std::vector<uintptr_t> sofar;
    for (uintptr_t v : values) {
        sofar.push_back(v);
        // AddTail with arg 0 leaves the cursor unset, hence kNone on every step.
        steps.push_back({Op::AddTail, v, 0, ERR_OK, sofar, kNone});
    }
    return steps;
}

// Joins two step lists, with a's steps first.
std::vector<Step> Then(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each step's expectations describe the list right after that step, so the order of steps is part
// of every expectation.
const std::vector<Scenario>& Scenarios() {
    // Plain-list rules the table pins down: RemoveCurrent returns the successor's value and moves
    // the cursor there, and RemoveCurrentPrev does the same with the predecessor, so {8, 2, 5}
    // with the cursor on 2 gives {8, 5} with 8 current. Removing at either end leaves no cursor.
    // Remove and Find by value stop at a stored 0 and leave the cursor on it. RemoveAll removes
    // from the head until it meets a 0 node, so {4, 0, 6} becomes {0, 6} with the 0 current.
    static const std::vector<Scenario> scenarios = {
        {"empty list", false,
         {{Op::GetFirst, 0, 0, 0, {}, kNone},
          {Op::GetLast, 0, 0, 0, {}, kNone},
          {Op::GetNext, 0, 0, 0, {}, kNone},
          {Op::GetPrev, 0, 0, 0, {}, kNone},
          {Op::IsEmpty, 0, 0, 1, {}, kNone},
          {Op::Count, 0, 0, 0, {}, kNone},
          {Op::RemoveAll, 0, 0, 0, {}, kNone},
          {Op::RemoveCurrent, 0, 0, 0, {}, kNone},
          {Op::RemoveCurrentPrev, 0, 0, 0, {}, kNone},
          {Op::MoveToHead, 0, 0, 0, {}, kNone},
          {Op::MoveToTail, 0, 0, 0, {}, kNone},
          {Op::Find, 5, 0, 0, {}, kNone},
          {Op::Remove, 9, 0, kFail, {}, kNone},
          // value 0 means "the current node"; nothing to remove is still ERR_OK
          {Op::Remove, 0, 0, ERR_OK, {}, kNone}}},
        {"add at both ends and walk", false,
         {{Op::AddTail, 5, 0, ERR_OK, {5}, kNone},
          {Op::AddTail, 7, 1, ERR_OK, {5, 7}, 1},
          {Op::Count, 0, 0, 2, {5, 7}, 1},
          {Op::IsEmpty, 0, 0, 0, {5, 7}, 1},
          {Op::AddHead, 3, 0, ERR_OK, {3, 5, 7}, 2},
          {Op::AddHead, 2, 1, ERR_OK, {2, 3, 5, 7}, 0},
          {Op::GetFirst, 0, 0, 2, {2, 3, 5, 7}, 0},
          {Op::GetNext, 0, 0, 3, {2, 3, 5, 7}, 1},
          {Op::GetLast, 0, 0, 7, {2, 3, 5, 7}, 3},
          {Op::GetPrev, 0, 0, 5, {2, 3, 5, 7}, 2},
          {Op::GetNext, 0, 0, 7, {2, 3, 5, 7}, 3},
          {Op::GetNext, 0, 0, 0, {2, 3, 5, 7}, kNone},
          {Op::GetNext, 0, 0, 0, {2, 3, 5, 7}, kNone},
          {Op::GetFirst, 0, 0, 2, {2, 3, 5, 7}, 0},
          {Op::GetPrev, 0, 0, 0, {2, 3, 5, 7}, kNone}}},
        {"insert before", false,
         {{Op::InsertBefore, 5, 0, ERR_OK, {5}, 0},  // empty list
          {Op::InsertBefore, 4, 0, ERR_OK, {4, 5}, 0},  // cursor on the head
          {Op::GetNext, 0, 0, 5, {4, 5}, 1},
          {Op::InsertBefore, 9, 0, ERR_OK, {4, 9, 5}, 1},  // in the middle
          {Op::GetLast, 0, 0, 5, {4, 9, 5}, 2},
          {Op::GetNext, 0, 0, 0, {4, 9, 5}, kNone},
          {Op::InsertBefore, 6, 0, ERR_OK, {4, 9, 5, 6}, 3}}},  // no cursor: at the tail
        {"insert after", false,
         {{Op::InsertAfter, 5, 0, ERR_OK, {5}, 0},  // empty list
          {Op::InsertAfter, 6, 0, ERR_OK, {5, 6}, 1},  // cursor on the tail
          {Op::GetFirst, 0, 0, 5, {5, 6}, 0},
          {Op::InsertAfter, 9, 0, ERR_OK, {5, 9, 6}, 1},  // in the middle
          {Op::GetLast, 0, 0, 6, {5, 9, 6}, 2},
          {Op::GetNext, 0, 0, 0, {5, 9, 6}, kNone},
          {Op::InsertAfter, 7, 0, ERR_OK, {5, 9, 6, 7}, 3}}},  // no cursor: at the tail
        {"remove at the cursor", false,
         Then(Fill({1, 2, 3, 4}),
              {{Op::GetLast, 0, 0, 4, {1, 2, 3, 4}, 3},
               {Op::RemoveCurrent, 0, 0, 0, {1, 2, 3}, kNone},  // tail: no current left
               {Op::GetFirst, 0, 0, 1, {1, 2, 3}, 0},
               {Op::RemoveCurrentPrev, 0, 0, 0, {2, 3}, kNone},  // head: no current left
               {Op::AddTail, 5, 0, ERR_OK, {2, 3, 5}, kNone},
               {Op::GetFirst, 0, 0, 2, {2, 3, 5}, 0},
               {Op::GetNext, 0, 0, 3, {2, 3, 5}, 1},
               {Op::RemoveCurrent, 0, 0, 5, {2, 5}, 1},
               {Op::AddHead, 8, 0, ERR_OK, {8, 2, 5}, 2},
               {Op::GetPrev, 0, 0, 2, {8, 2, 5}, 1},
               {Op::RemoveCurrentPrev, 0, 0, 8, {8, 5}, 0},
               {Op::RemoveCurrent, 0, 0, 5, {5}, 0},
               {Op::RemoveCurrent, 0, 0, 0, {}, kNone},
               {Op::IsEmpty, 0, 0, 1, {}, kNone},
               {Op::AddTail, 6, 0, ERR_OK, {6}, kNone}}),  // head and tail were both reset
        },
        {"move the cursor's node", false,
         Then(Fill({1, 2, 3}),
              {{Op::GetLast, 0, 0, 3, {1, 2, 3}, 2},
               {Op::MoveToHead, 0, 0, 3, {3, 1, 2}, 0},
               {Op::GetLast, 0, 0, 2, {3, 1, 2}, 2},  // the old second node is the tail
               {Op::GetFirst, 0, 0, 3, {3, 1, 2}, 0},
               {Op::MoveToHead, 0, 0, 3, {3, 1, 2}, 0},  // already the head
               {Op::MoveToTail, 0, 0, 3, {1, 2, 3}, 2},
               {Op::MoveToTail, 0, 0, 3, {1, 2, 3}, 2},  // already the tail
               {Op::GetFirst, 0, 0, 1, {1, 2, 3}, 0},
               {Op::GetNext, 0, 0, 2, {1, 2, 3}, 1},
               {Op::MoveToTail, 0, 0, 2, {1, 3, 2}, 2},
               {Op::GetPrev, 0, 0, 3, {1, 3, 2}, 1},
               {Op::MoveToHead, 0, 0, 3, {3, 1, 2}, 0}})},
        {"remove and find by value", false,
         Then(Fill({3, 5, 7}),
              {{Op::Remove, 9, 0, kFail, {3, 5, 7}, kNone},
               {Op::Find, 7, 0, 7, {3, 5, 7}, 2},
               {Op::GetFirst, 0, 0, 3, {3, 5, 7}, 0},
               {Op::Find, 0, 0, 3, {3, 5, 7}, 0},  // 0: the current node, cursor kept
               {Op::Remove, 5, 0, ERR_OK, {3, 7}, 1},  // the cursor moves to the successor
               {Op::Remove, 0, 0, ERR_OK, {3}, kNone},  // 0 removes the current node
               {Op::Find, 8, 0, 0, {3}, kNone},
               {Op::Remove, 3, 0, ERR_OK, {}, kNone}})},
        {"a stored 0 ends the walks", false,
         Then(Fill({3, 0, 9}),
              {{Op::Count, 0, 0, 3, {3, 0, 9}, kNone},
               {Op::Remove, 9, 0, kFail, {3, 0, 9}, 1},  // the walk stops on the 0
               {Op::Find, 9, 0, 0, {3, 0, 9}, 1},
               {Op::GetLast, 0, 0, 9, {3, 0, 9}, 2},
               {Op::GetPrev, 0, 0, 0, {3, 0, 9}, 1},  // a 0 value with a current node
               {Op::GetPrev, 0, 0, 3, {3, 0, 9}, 0}})},
        {"remove all", false,
         Then(Fill({4, 0, 6}),
              {{Op::RemoveAll, 0, 0, 0, {0, 6}, 0},  // only the 4 goes
               {Op::RemoveAll, 0, 0, 0, {0, 6}, 0},  // a 0 at the head: nothing goes
               {Op::GetLast, 0, 0, 6, {0, 6}, 1},
               {Op::MoveToHead, 0, 0, 6, {6, 0}, 0},
               {Op::RemoveAll, 0, 0, 0, {0}, 0},
               {Op::RemoveCurrent, 0, 0, 0, {}, kNone},
               {Op::AddTail, 1, 0, ERR_OK, {1}, kNone},
               {Op::AddTail, 2, 0, ERR_OK, {1, 2}, kNone},
               {Op::RemoveAll, 0, 0, 0, {}, kNone}})},
        {"ref list counters", true,
         {{Op::AddTail, 11, 1, ERR_OK, {11}, 0},  // the flag byte; always current
          {Op::GetRefA, 11, 0, 1, {11}, 0},
          {Op::GetRefB, 11, 0, 0, {11}, 0},
          {Op::GetFlag, 0, 0, 1, {11}, 0},
          {Op::AddHead, 22, 0, ERR_OK, {22, 11}, 0},
          {Op::GetFlag, 0, 0, 0, {22, 11}, 0},
          {Op::AddRefA, 11, 0, 2, {22, 11}, 1},  // found entries become current
          {Op::Remove, 11, 0, kFail, {22, 11}, 1},  // still in use
          {Op::GetRefA, 11, 0, 1, {22, 11}, 1},
          {Op::Remove, 11, 0, ERR_OK, {22}, kNone},
          {Op::GetRefA, 11, 0, 0, {22}, kNone},  // absent
          {Op::AddRefA, 11, 0, 0, {22}, kNone},
          {Op::Remove, 11, 0, kFail, {22}, kNone},
          {Op::GetFlag, 0, 0, 0, {22}, kNone},
          {Op::ReleaseRefA, 22, 0, 0, {22}, 0},
          {Op::ReleaseRefA, 22, 0, 0, {22}, 0},  // stays at 0
          {Op::AddRefB, 0, 0, 1, {22}, 0},  // 0: the current node
          {Op::AddRefB, 22, 0, 2, {22}, 0},
          {Op::ReleaseRefB, 22, 0, 1, {22}, 0},
          {Op::GetRefB, 22, 0, 1, {22}, 0},
          {Op::GetRefA, 22, 0, 0, {22}, 0},
          {Op::Remove, 0, 0, ERR_OK, {}, kNone}}},  // a count of 0 goes at once
        {"ref list remove at the cursor", true,
         {{Op::AddTail, 1, 7, ERR_OK, {1}, 0},
          {Op::AddTail, 2, 0, ERR_OK, {1, 2}, 1},
          {Op::AddTail, 3, 0, ERR_OK, {1, 2, 3}, 2},
          {Op::AddRefA, 1, 0, 2, {1, 2, 3}, 0},
          {Op::AddRefA, 1, 0, 3, {1, 2, 3}, 0},
          {Op::RemoveCurrent, 0, 0, 2, {1, 2, 3}, 1},  // still in use: the cursor moves on
          {Op::GetRefA, 1, 0, 2, {1, 2, 3}, 0},
          {Op::RemoveCurrent, 0, 1, 2, {2, 3}, 0},  // forced, whatever the count
          {Op::RemoveCurrent, 0, 0, 3, {3}, 0},
          {Op::Count, 0, 0, 1, {3}, 0}}},
        {"ref list remove all lowers counts", true,
         {{Op::AddTail, 1, 0, ERR_OK, {1}, 0},
          {Op::AddTail, 2, 0, ERR_OK, {1, 2}, 1},
          {Op::AddTail, 3, 0, ERR_OK, {1, 2, 3}, 2},
          {Op::AddRefA, 2, 0, 2, {1, 2, 3}, 1},
          {Op::RemoveAll, 0, 0, 0, {2}, kNone},
          {Op::GetRefA, 2, 0, 1, {2}, 0},
          {Op::RemoveAll, 0, 0, 0, {}, kNone}}},
        {"ref list inserts", true,
         {{Op::AddTail, 1, 0, ERR_OK, {1}, 0},
          {Op::AddTail, 3, 0, ERR_OK, {1, 3}, 1},
          {Op::InsertBefore, 2, 0, ERR_OK, {1, 2, 3}, 1},  // a plain node: zero flag and counts
          {Op::GetFlag, 0, 0, 0, {1, 2, 3}, 1},
          {Op::GetRefA, 0, 0, 0, {1, 2, 3}, 1},
          {Op::GetFirst, 0, 0, 1, {1, 2, 3}, 0},
          {Op::InsertBefore, 9, 0, ERR_OK, {9, 1, 2, 3}, 0},  // at the head: the ref list's AddHead
          {Op::GetFlag, 0, 0, 1, {9, 1, 2, 3}, 0},
          {Op::GetRefA, 9, 0, 1, {9, 1, 2, 3}, 0}}},
    };
    // Ref-list rules in the table: AddHead and AddTail start count A at 1 and make the node
    // current. Remove and RemoveCurrent lower count A, never below 0, and unlink the entry only
    // when it ends at 0, so an entry raised to 2 needs two Removes, while RemoveCurrent with arg 1
    // unlinks at once. RemoveAll lowers every count A by one and keeps entries still above 0.
    // InsertBefore away from the head adds a node with zero flag and counts.
    return scenarios;
}

TEST(FIFOList, OperationSequences) {
    for (const Scenario& scenario : Scenarios()) {
        // Both lists are built fresh for each scenario, and only the one the scenario names is
        // used.
        C3DRefList refList;
        CFIFOList plainList;
        CFIFOList& list = scenario.refList ? refList : plainList;
        for (size_t i = 0; i < scenario.steps.size(); ++i) {
            const Step& step = scenario.steps[i];
            SCOPED_TRACE(Describe(scenario, i));
            EXPECT_EQ(Apply(list, step), step.expect);
            int current = kNone;
            // Contents and cursor are checked after every step, not only at the end, so the first
            // step that goes wrong is the one reported.
            EXPECT_EQ(Snapshot(list, &current), step.after);
            EXPECT_EQ(current, step.current);
        }
    }
}

// Each list reports the size of its own node type, and a ref-list node is the larger.
TEST(FIFOList, NodeSizes) {
    CFIFOList plain;
    C3DRefList ref;
    EXPECT_EQ(plain.GetNodeSize(), sizeof(FIFOListNode));
    EXPECT_EQ(ref.GetNodeSize(), sizeof(RefListNode));
    EXPECT_GT(ref.GetNodeSize(), plain.GetNodeSize());
}

// The destructor releases every node even behind a stored 0 and whatever the
// counts; the leak checker of the sanitizer build reports any node left.
TEST(FIFOList, DestructorReleasesEveryNode) {
    auto* plain = new CFIFOList;
    for (uintptr_t v : {0u, 1u, 0u, 2u}) ASSERT_EQ(plain->AddTail(v, 0), ERR_OK);
    // The 0 at the head makes RemoveAll remove nothing, so all four nodes are left for the
    // destructor.
    plain->RemoveAll();
    EXPECT_EQ(plain->GetCount(), 4u);
    delete plain;

    // A ref list with a 0 at its head and a second count on 5 keeps both nodes through RemoveAll,
    // and it is deleted through a CFIFOList pointer.
    CFIFOList* ref = new C3DRefList;
    ASSERT_EQ(ref->AddTail(0, 1), ERR_OK);
    ASSERT_EQ(ref->AddTail(5, 1), ERR_OK);
    static_cast<C3DRefList*>(ref)->AddRefA(5);
    ref->RemoveAll();
    EXPECT_EQ(ref->GetCount(), 2u);
    delete ref;
}

}  // namespace
