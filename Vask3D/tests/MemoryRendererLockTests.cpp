// The memory renderer takes vertices and indices only between Lock and Unlock,
// as Direct3D 8 does, and reports what was touched outside.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <cstring>
#include <string>
#include <vector>

#include "LockCheck.h"
#include "MemoryRenderer.h"
#include "VaskUtils/UtilsString.h"

namespace {

using memrender::CMemoryIndex;
using memrender::CMemoryObject;
using memrender::UnlockedAccessRecorder;
using Reports = std::vector<std::string>;

// Each test builds its objects in the fixture's world w; NewFilled hands back an object whose lock
// has already ended, so any touch that follows starts outside a lock.
class MemoryRendererLock : public ::testing::Test {
protected:
    // A named object of two vertices and three indices, filled while locked.
    CMemoryObject* NewFilled() {
        CMemoryObject* o = w.NewObject();
        EXPECT_EQ(o->Create(1, 2, 3), ERR_OK);
        // The name is what reports quote as object 'probe'; an object without one is described by
        // its kind and vertex count instead.
        o->m_pszName = StringDuplicate(u"probe");
        o->Lock();
        // Vertex 0 gets position (1, 2, 3) and diffuse 0xFF112233, which the first test reads back
        // inside a lock.
        o->SetVertex(0, 1, 2, 3, 0xFF112233u, 0.5f, 0.25f, 0, 0, 1, 0xFF445566u);
        o->SetVertexUV1(1, 0.75f, 0.125f);
        // Index 2 holds 1, so a refused read answering 0xFFFFFFFF cannot be mistaken for the
        // stored value.
        o->SetIndex(2, 1);
        o->Unlock(0);
        return o;
    }
    // Reads the 16-bit table straight from storage rather than through GetIndex, so a snapshot
    // taken outside a lock neither changes the answer nor adds a report.
    static const std::vector<u16>& Indices(CMemoryObject* o) {
        return static_cast<CMemoryIndex*>(o->m_pIndexTable)->m_Indices16;
    }

    memrender::MemoryWorld<> w;
};

TEST_F(MemoryRendererLock, InsideALockEverythingIsStoredAndReadWithoutAReport) {
    // The recorder is made before NewFilled, so the empty list at the end also shows that filling
    // between Lock and Unlock reported nothing.
    UnlockedAccessRecorder recorder;
    CMemoryObject* o = NewFilled();
    o->Lock();
    f32 p[3] = {}, uv1[2] = {};
    o->GetVertexPosition(p, 0);
    o->GetVertexUV1(uv1, 1);
    EXPECT_EQ(p[1], 2.0f);
    EXPECT_EQ(uv1[0], 0.75f);
    EXPECT_EQ(o->GetVertexDiffuse(0), 0xFF112233u);
    EXPECT_EQ(o->GetIndex(2), 1u);
    u8 width = 0;
    EXPECT_NE(o->GetIndices(&width), nullptr);
    o->Unlock(0);
    EXPECT_EQ(recorder.Take(), Reports{});
}

// Each row touches the filled object outside a lock: a write leaves the
// storage as it was, a read answers as Direct3D 8 does (zeros for vertices,
// 0xFFFFFFFF for an index, no index memory), and one report names the object
// and the call.
TEST_F(MemoryRendererLock, AccessOutsideALockIsRefusedAndReported) {
    struct Row {
        const char* operation;
        const char* access;
        u32 (*touch)(CMemoryObject*);  // what a read answered (0 for writes)
        u32 answer;
    };
    // Writes use the comma operator to return 0 after the call; reads return the answer itself, or
    // 1 when any checked output is not zero.
    const Row rows[] = {
        {"SetVertex", "vertex write",
         [](CMemoryObject* o) { return o->SetVertex(0, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9), 0u; }, 0},
        {"SetVertexPosition", "vertex write", [](CMemoryObject* o) { return o->SetVertexPosition(0, 9, 9, 9), 0u; },
         0},
        {"SetVertexNormal", "vertex write", [](CMemoryObject* o) { return o->SetVertexNormal(0, 9, 9, 9), 0u; }, 0},
        {"SetVertexUV0", "vertex write", [](CMemoryObject* o) { return o->SetVertexUV0(0, 9, 9), 0u; }, 0},
        {"SetVertexUV1", "vertex write", [](CMemoryObject* o) { return o->SetVertexUV1(1, 9, 9), 0u; }, 0},
        {"SetVertexDiffuse", "vertex write", [](CMemoryObject* o) { return o->SetVertexDiffuse(0, 9), 0u; }, 0},
        {"SetVertexSpecular", "vertex write", [](CMemoryObject* o) { return o->SetVertexSpecular(0, 9), 0u; }, 0},
        {"SetIndex", "index write", [](CMemoryObject* o) { return o->SetIndex(2, 0), 0u; }, 0},
        {"GetVertex", "vertex read",
         [](CMemoryObject* o) {
             // Outputs start at 7 so that a read which leaves them untouched fails: the refusal
             // must overwrite them with zeros.
             f32 p[3] = {7, 7, 7}, uv[2] = {7, 7}, n[3] = {7, 7, 7};
             u32 diffuse = 7, specular = 7;
             o->GetVertex(0, p, &diffuse, uv, n, &specular);
             return u32(p[0] != 0 || p[1] != 0 || uv[0] != 0 || n[2] != 0 || diffuse || specular);
         },
         0},
        {"GetVertexPosition", "vertex read",
         [](CMemoryObject* o) {
             f32 p[3] = {7, 7, 7};
             o->GetVertexPosition(p, 0);
             return u32(p[0] != 0 || p[1] != 0 || p[2] != 0);
         },
         0},
        {"GetVertexUV1", "vertex read",
         [](CMemoryObject* o) {
             f32 uv[2] = {7, 7};
             o->GetVertexUV1(uv, 1);
             return u32(uv[0] != 0 || uv[1] != 0);
         },
         0},
        {"GetVertexDiffuse", "vertex read", [](CMemoryObject* o) { return o->GetVertexDiffuse(0); }, 0},
        {"GetVertexSpecular", "vertex read", [](CMemoryObject* o) { return o->GetVertexSpecular(0); }, 0},
        {"GetIndex", "index read", [](CMemoryObject* o) { return o->GetIndex(2); }, 0xFFFFFFFFu},
        {"GetIndices", "index read",
         [](CMemoryObject* o) {
             u8 width = 0;
             // Width starts at 0, so the row answers 0 only when no memory comes back and the
             // width is still written as 2.
             return u32(o->GetIndices(&width) != nullptr || width != 2);
         },
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.operation);
        // A fresh object per row keeps one row's touch out of the next row's snapshot and report.
        CMemoryObject* o = NewFilled();
        const std::vector<memrender::Vertex> vertices = o->m_Vertices;
        const std::vector<u16> indices = Indices(o);
        UnlockedAccessRecorder recorder;
        EXPECT_EQ(row.touch(o), row.answer);
        EXPECT_EQ(recorder.Take(), Reports{std::string(row.access) + " outside Lock on object 'probe' (" +
                                          row.operation + ")"});
        EXPECT_EQ(std::memcmp(vertices.data(), o->m_Vertices.data(), sizeof(memrender::Vertex) * 2), 0)
            << "a refused write leaves the vertices as they were";
        EXPECT_EQ(Indices(o), indices);
        EXPECT_EQ(w.engine->DestroyObject(o), ERR_OK);
    }
}

// A new Create drops the lock, as a new vertex buffer is unlocked; Unlock
// ends index access as well as vertex access.
TEST_F(MemoryRendererLock, CreateAndUnlockEndTheLock) {
    UnlockedAccessRecorder recorder;
    CMemoryObject* o = w.NewObject(OBJECT_SCREEN);
    // Lock comes before Create, so it is the Create that drops it, and the next two writes are
    // outside a lock.
    o->Lock();
    ASSERT_EQ(o->Create(1, 4, 6), ERR_OK);
    o->SetVertexDiffuse(3, 0xFF00FF00u);
    o->SetIndex(0, 5);
    // Read from storage directly: GetVertexDiffuse here would be refused and add a third report.
    EXPECT_EQ(o->m_Vertices[3].diffuse, 0u);
    EXPECT_EQ(recorder.Take(),
              (Reports{"vertex write outside Lock on an unnamed object (kind 0x10, 4 vertices) (SetVertexDiffuse)",
                       "index write outside Lock on an unnamed object (kind 0x10, 4 vertices) (SetIndex)"}));
    // This time the write is inside the lock and stores 5; after Unlock the read is refused,
    // showing that Unlock ended index access, and only that read is reported.
    o->Lock();
    o->SetIndex(0, 5);
    o->Unlock(0);
    EXPECT_EQ(o->GetIndex(0), 0xFFFFFFFFu);
    EXPECT_EQ(recorder.Take().size(), 1u);
}

TEST_F(MemoryRendererLock, ATableOfNoObjectIsNamedSo) {
    UnlockedAccessRecorder recorder;
    // A table made by the engine itself has no owning object, so its reports use the words 'a
    // table of no object'.
    C3DObjectIndex* table = w.engine->CreateObjectIndex(4, INDEX_KIND_32);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->Create(1, 4), ERR_OK);
    table->SetIndex(1, 3);
    // The lock starts only after the refused write, so the read that follows is allowed and shows
    // index 1 still at 0.
    table->Lock();
    EXPECT_EQ(table->GetIndex(1), 0u) << "the refused write stored nothing";
    table->Unlock(0);
    EXPECT_EQ(recorder.Take(), Reports{"index write outside Lock on a table of no object (SetIndex)"});
    EXPECT_EQ(w.engine->DestroyObjectIndex(table), ERR_OK);
}

// Without a recorder the report fails the running test; outside a test
// program it ends the program with the message.
CMemoryObject* g_pTouched = nullptr;

TEST_F(MemoryRendererLock, AnUnrecordedReportFailsTheTestOrEndsTheProgram) {
    // The object sits in a global because the statement inside EXPECT_NONFATAL_FAILURE cannot
    // refer to local variables of the test.
    g_pTouched = NewFilled();
    // No recorder is alive here, so the report turns into a nonfatal failure of the running test.
    EXPECT_NONFATAL_FAILURE(g_pTouched->SetVertexPosition(0, 1, 1, 1),
                            "vertex write outside Lock on object 'probe' (SetVertexPosition)");
    // The statement runs in a child process, where clearing the handler makes the next report end
    // the program; the parentheses in the expected text are escaped because it is a regular
    // expression.
    EXPECT_DEATH(
        {
            memrender::SetUnlockedAccessHandler(nullptr);
            f32 normal[3];
            g_pTouched->GetVertexNormal(normal, 0);
        },
        "memory renderer: vertex read outside Lock on object 'probe' \\(GetVertexNormal\\)");
    // Cleared so that no pointer outlives the world that owns the object.
    g_pTouched = nullptr;
}

}  // namespace
