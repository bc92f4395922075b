// The Direct3D renderer's subset tables.
#include <cstring>

#include "DX81TestKit.h"
#include "Vask3D_DX81/3DObjectIndexDX81.h"

namespace {

using dx81kit::kHeight;
using dx81kit::kWidth;
using glkit::ReadPixel;

class DX81Index : public dx81kit::DX81WindowTest {
protected:
    void SetUp() override {
        DX81WindowTest::SetUp();
        // The base SetUp may skip the test or fail fatally; loading a device in either case would
        // only add more failures.
        if (IsSkipped() || HasFatalFailure()) return;
        LoadDevice();
        if (HasFatalFailure()) return;
    }
};

TEST_F(DX81Index, SixteenBitTablesKeepTheLowBitsAndOnlyTakeIndicesWhileLocked) {
    // Kind INDEX_KIND_16 yields the u16 table, so this cast gives access to m_nUsage.
    auto* table = static_cast<C3DObjectIndexDX81Of<u16>*>(engine->CreateObjectIndex(4, INDEX_KIND_16));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->m_nUsage, D3DUSAGE_DYNAMIC);
    // One record and four indices, so index 4 is past the table.
    ASSERT_EQ(table->Create(1, 4), ERR_OK);
    u8 size = 0;
    // While the table is unlocked, GetIndices returns no pointer but still reports the element
    // size of 2 bytes.
    EXPECT_EQ(table->GetIndices(&size), nullptr);
    EXPECT_EQ(size, 2);
    table->SetIndex(0, 7);  // not locked: dropped
    table->Lock();
    // Indices of a new table read as 0 once it is locked.
    EXPECT_EQ(table->GetIndex(0), 0u);
    table->SetIndex(1, 0x12345);
    table->SetIndex(4, 9);  // past the table: dropped
    // A 16-bit table keeps only the low 16 bits: 0x12345 is stored as 0x2345.
    EXPECT_EQ(table->GetIndex(1), 0x2345u);
    // A read past the table, or one made while unlocked, returns 0xFFFFFFFF.
    EXPECT_EQ(table->GetIndex(4), 0xFFFFFFFFu);
    EXPECT_NE(table->GetIndices(&size), nullptr);
    table->Unlock(0);
    EXPECT_EQ(table->GetIndex(1), 0xFFFFFFFFu);
    EXPECT_EQ(engine->DestroyObjectIndex(table), ERR_OK);
}

TEST_F(DX81Index, ThirtyTwoBitTablesKeepWholeValuesAndCreateTwiceMakesANewBuffer) {
    C3DObjectIndex* table = engine->CreateObjectIndex(4, INDEX_KIND_32);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->Create(1, 2), ERR_OK);
    table->Lock();
    table->SetIndex(1, 0x12345);
    EXPECT_EQ(table->GetIndex(1), 0x12345u);
    table->Unlock(0);
    // A second Create replaces the buffer: index 1, which was written with 0x12345 before, now
    // reads 0.
    ASSERT_EQ(table->Create(2, 3), ERR_OK);
    EXPECT_EQ(table->m_nRecordCount, 2u);
    table->Lock();
    EXPECT_EQ(table->GetIndex(1), 0u);
    EXPECT_EQ(table->GetIndex(2), 0u);
    table->Unlock(0);
    EXPECT_EQ(engine->DestroyObjectIndex(table), ERR_OK);
}

TEST_F(DX81Index, AnUncreatedTableIgnoresLocksAndUnlocks) {
    // Without Create the table has no buffer, so Lock does nothing, writes are dropped, and the
    // device loss and reset calls succeed with nothing to do.
    C3DObjectIndex* table = engine->CreateObjectIndex(0, INDEX_KIND_16);
    ASSERT_NE(table, nullptr);
    table->Lock();
    table->SetIndex(0, 1);
    EXPECT_EQ(table->GetIndex(0), 0xFFFFFFFFu);
    table->Unlock(0);
    EXPECT_EQ(table->OnLostDevice(1), ERR_OK);
    EXPECT_EQ(table->OnResetDevice(1), ERR_OK);
    EXPECT_EQ(engine->DestroyObjectIndex(table), ERR_OK);
}

// Eight vertices, four red at the origin then a blue quad over the window,
// and a table whose one subset draws the quad from its fifth vertex on.
class DX81IndexedQuad : public DX81Index {
protected:
    // Matches D3DFVF_XYZRHW | D3DFVF_DIFFUSE: a screen position already transformed, then a
    // colour, 20 bytes in all.
    struct Vertex {
        float x, y, z, rhw;
        DWORD colour;
    };

    void SetUp() override {
        DX81Index::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        d = Device();
        ASSERT_EQ(d->CreateVertexBuffer(8 * sizeof(Vertex), 0x208, D3DFVF_XYZRHW | D3DFVF_DIFFUSE,
                                        D3DPOOL_SYSTEMMEM, &vb),
                  D3D_OK);
        BYTE* p = nullptr;
        vb->Lock(0, 0, &p, 0);
        auto* v = reinterpret_cast<Vertex*>(p);
        const float w = kWidth, h = kHeight;
        // Vertices 0 to 3 collapse to the origin, so the blue quad shows only if the subset's
        // indices are counted from vertex 4.
        for (int i = 0; i < 4; ++i) v[i] = Vertex{0, 0, 0.5f, 1, 0xFFFF0000};
        v[4] = {0, 0, 0.5f, 1, 0xFF0000FF};
        v[5] = {w, 0, 0.5f, 1, 0xFF0000FF};
        v[6] = {0, h, 0.5f, 1, 0xFF0000FF};
        v[7] = {w, h, 0.5f, 1, 0xFF0000FF};
        vb->Unlock();

        table = engine->CreateObjectIndex(6, INDEX_KIND_16);
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->Create(1, 6), ERR_OK);
        // Record 0 begins at vertex 4 and covers 4 vertices, 6 indices from 0 and 2 triangles.
        table->SetRecord(0, 4, 4, 0, 6, 2, PRIMITIVE_TRIANGLE_LIST, CULL_NONE, -1);
        table->Lock();
        // These indices are relative to the record's first vertex, not to the buffer's start.
        const u32 indices[6] = {0, 1, 2, 2, 1, 3};
        for (u32 i = 0; i < 6; ++i) table->SetIndex(i, indices[i]);
        table->Unlock(0);

        // Lighting, culling and depth are off and the target is cleared to black, so any blue
        // pixel comes from the quad.
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d->SetRenderState(D3DRS_ZENABLE, FALSE);
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        d->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        d->SetStreamSource(0, vb, sizeof(Vertex));
    }

    void TearDown() override {
        if (table) {
            EXPECT_EQ(engine->DestroyObjectIndex(table), ERR_OK);
        }
        if (vb) vb->Release();
        DX81Index::TearDown();
    }

    // The OpenGL calls of one draw of the subset.
    unsigned long DrawCalls() {
        // Apply runs before the count starts, so the returned count covers only the draw.
        table->Apply(table->GetRecord(0));
        const unsigned long before = D3D8GLCallCount();
        EXPECT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);
        return D3D8GLCallCount() - before;
    }

    IDirect3DDevice8* d = nullptr;
    IDirect3DVertexBuffer8* vb = nullptr;
    C3DObjectIndex* table = nullptr;
};

TEST_F(DX81IndexedQuad, ApplyMakesTheFirstVertexTheBaseOfTheSubsetsIndices) {
    DrawCalls();
    EXPECT_EQ(ReadPixel(kWidth / 2, kHeight / 2) & 0xFFFFFF, 0x0000FFu);
}

// An object locks its table with its vertices each time it rewrites them; a
// lock that touches no index must not send the unchanged indices again.
TEST_F(DX81IndexedQuad, ALockThatTouchesNoIndexSendsNothingToTheNextDraw) {
    DrawCalls();
    // After the first draw has sent everything, the second draw's count is the baseline for a draw
    // with nothing new to send.
    const unsigned long unchanged = DrawCalls();
    table->Lock();
    table->Unlock(0);
    EXPECT_EQ(DrawCalls(), unchanged);
    table->Lock();
    // Index 5 is written with the value it already holds, 3, so the picture stays blue even though
    // the write has to reach the draw.
    table->SetIndex(5, 3);
    table->Unlock(0);
    EXPECT_GT(DrawCalls(), unchanged) << "a written index still reaches the draw";
    EXPECT_EQ(ReadPixel(kWidth / 2, kHeight / 2) & 0xFFFFFF, 0x0000FFu);
}

}  // namespace
