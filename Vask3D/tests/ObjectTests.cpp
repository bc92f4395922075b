/*
 * Tests object building, subset records, bounding boxes and ray picking through the memory
 * renderer with CTestEngine. SetUp clears g_Kinds, whose per-kind deletion counts show what a
 * rebuild or release gave back through the engine, and sets the point sprite size limits. NewQuads
 * builds a two-subset object, a triangle list and a strip, used by the bounds and picking tests.
 * Other tests drive CMemoryIndex tables, or the bare C3DObject and C3DObjectIndex bases, directly
 * to see their defaults and range checks.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "EngineTestKinds.h"
#include "MemoryRenderer.h"
#include "Vask3D/Math.h"

using namespace enginetest;

namespace {

class ObjectTest : public ::testing::Test {
protected:
    // Deletion counts start at zero for each test.
    void SetUp() override {
        g_Kinds.Reset();
        // Limits SetPointSize works within; with these, SetPointSize(0.5) yields 4.
        w.ctx->m_fPointSpriteMinSize = 1.0f;
        w.ctx->m_fPointSpriteMaxSize = 9.0f;
    }

    CTestObject* NewObject(u32 kindFlags = OBJECT_NORMAL, u32 renderFlags = 0) {
        return static_cast<CTestObject*>(w.engine->CreateObject(kindFlags, renderFlags));
    }

    // A unit quad in z = 0 as one triangle-list subset (two triangles), plus
    // a second quad at x + 2 drawn as a strip; UVs follow x and y, the second
    // UV set is twice the first.
    CTestObject* NewQuads() {
        CTestObject* o = NewObject();
        // Two subsets over 8 vertices and 10 indices: 6 for the list and 4 for the strip.
        EXPECT_EQ(o->Create(2, 8, 10), ERR_OK);
        o->Lock();
        const f32 corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (u32 q = 0; q < 2; ++q) {
            for (u32 c = 0; c < 4; ++c) {
                const f32 x = corners[c][0] + 2.0f * q, y = corners[c][1];
                // UV0 equals (x, y), so the UV bounds match the positions; each normal is (0,0,1).
                o->SetVertex(4 * q + c, x, y, 0.0f, 0xFFFFFFFFu, x, y, 0, 0, 1, 0);
                o->SetVertexUV1(4 * q + c, 2 * x, 2 * y);
            }
        }
        const u32 list[6] = {0, 1, 2, 0, 2, 3};
        for (u32 k = 0; k < 6; ++k) o->SetIndex(k, list[k]);
        // Writes 0, 1, 2, 3 at index positions 6 to 9, as RecordsFillAndRanges shows for
        // FillRange; the strip's first vertex 4 is added to them.
        o->FillIndexRange(6, 4);
        o->SetSubsetRecord(0, 0, 4, 0, 6, 2, PRIMITIVE_TRIANGLE_LIST, CULL_NONE, -1);
        // Subset 1 starts at vertex 4 and index 6.
        o->SetSubsetRecord(1, 4, 4, 6, 4, 2, PRIMITIVE_TRIANGLE_STRIP, CULL_NONE, -1);
        o->Unlock(1);
        return o;
    }

    memrender::MemoryWorld<CTestEngine> w;
};

using ObjectCreate = ObjectTest;
using ObjectBounds = ObjectTest;
using ObjectPicking = ObjectTest;
using SubsetTable = ObjectTest;

// ---- building ---------------------------------------------------------------

TEST_F(ObjectCreate, IndexKindFollowsTheFlagsAndTheCounts) {
    struct Case {
        const char* label;
        u32 kindFlags;
        u32 vertices, indices;
        u32 wantKind;
        u32 wantFlags;
    };
    // A 16-bit request turns into 32 bits once vertex numbers need more than 16 bits. Without a
    // bit, the index count decides, and 65535 still fits in 16.
    const Case cases[] = {
        {"many vertices turn 16 into 32", OBJECT_INDEX16, 70000, 6, INDEX_KIND_32, OBJECT_INDEX32},
        {"no bit, many indices", 0, 100, 70000, INDEX_KIND_32, 0},
        {"no bit, indices that fit", 0, 100, 65535, INDEX_KIND_16, 0},
        {"32-bit asked for", OBJECT_INDEX32, 100, 6, INDEX_KIND_32, OBJECT_INDEX32},
        {"16-bit asked for wins over the index count", OBJECT_INDEX16, 100, 70000, INDEX_KIND_16,
         OBJECT_INDEX16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CTestObject* o = NewObject(OBJECT_NORMAL | c.kindFlags);
        ASSERT_EQ(o->Create(3, c.vertices, c.indices), ERR_OK);
        EXPECT_EQ(o->m_nKindFlags & (OBJECT_INDEX16 | OBJECT_INDEX32), c.wantFlags);
        ASSERT_NE(o->m_pIndexTable, nullptr);
        // A fresh object draws its own table.
        EXPECT_EQ(o->m_pCurrentIndexTable, o->m_pIndexTable);
        EXPECT_EQ(o->m_pIndexTable->m_nIndexKind, c.wantKind);
        EXPECT_EQ(o->m_pIndexTable->m_nIndexCount, c.indices);
        EXPECT_EQ(o->m_nVertexCount, c.vertices);
        EXPECT_EQ(o->m_Vertices.size(), c.vertices);
        u8 width = 0;
        o->Lock();
        EXPECT_NE(o->GetIndices(&width), nullptr);
        o->Unlock(0);
        // Bytes per index: 2 or 4.
        EXPECT_EQ(width, c.wantKind == INDEX_KIND_16 ? 2 : 4);
        EXPECT_EQ(w.engine->DestroyObject(o), ERR_OK);
    }
}

// Every build starts each subset with the default material, empty texture
// slots and an empty record, also over the used ones of an earlier build (a
// one-subset object keeps them inline, a larger one in blocks of their own).
TEST_F(ObjectCreate, SubsetsStartWithDefaultMaterialsAndEmptyRecords) {
    const struct {
        const char* label;
        std::vector<u32> builds;  // subset counts, the last one checked
    } cases[] = {
        {"three subsets", {3}},
        {"one subset", {1}},
        {"one subset over one", {1, 1}},
        {"one subset over three", {3, 1}},
        {"three subsets over one", {1, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CTestObject* o = NewObject();
        // Every build but the last dirties subset 0, so the last build has something to reset.
        for (std::size_t b = 0; b + 1 < c.builds.size(); ++b) {
            ASSERT_EQ(o->Create(c.builds[b], 4, 12), ERR_OK);
            // Non-default values the final build must overwrite.
            o->m_pMaterials[0].m_fPower = 3.0f;
            o->m_pMaterials[0].m_vDiffuse[3] = 0.5f;
            // The rebuild gives the texture back, which then goes.
            o->Show(0, 1, w.engine->FindTextureFromFile(CREATE_SHARED | CREATE_PINNED, 0, u"t.png"));
            // A record with every field set, id 0 and strip type.
            o->SetSubsetRecord(0, 1, 2, 3, 4, 5, PRIMITIVE_TRIANGLE_STRIP, CULL_CW, 0);
        }
        const u32 subsets = c.builds.back();
        ASSERT_EQ(o->Create(subsets, 4, 12), ERR_OK);
        EXPECT_EQ(o->m_nSubsetCount, subsets);
        for (u32 s = 0; s < subsets; ++s) {
            const S3DMaterial& m = o->m_pMaterials[s];
            // Defaults: diffuse white with alpha 0, ambient white, specular and emissive black
            // with alpha 1, power 20.
            EXPECT_EQ(std::vector<f32>(m.m_vDiffuse, m.m_vDiffuse + 4), (std::vector<f32>{1, 1, 1, 0}));
            EXPECT_EQ(std::vector<f32>(m.m_vAmbient, m.m_vAmbient + 4), (std::vector<f32>{1, 1, 1, 1}));
            EXPECT_EQ(std::vector<f32>(m.m_vSpecular, m.m_vSpecular + 4), (std::vector<f32>{0, 0, 0, 1}));
            EXPECT_EQ(std::vector<f32>(m.m_vEmissive, m.m_vEmissive + 4), (std::vector<f32>{0, 0, 0, 1}));
            EXPECT_EQ(m.m_fPower, 20.0f);
            for (u32 stage = 0; stage < OBJECT_TEXTURE_STAGES; ++stage) EXPECT_EQ(o->Slot(s, stage), nullptr);
            const S3DIndexRecord* r = o->m_pCurrentIndexTable->GetRecord(s);
            EXPECT_EQ(r->m_nId, 0u);
            EXPECT_EQ(r->m_nLink, -1);
            EXPECT_EQ(r->m_nFirstVertex, 0u);
            EXPECT_EQ(r->m_nIndexCount, 0u);
            EXPECT_EQ(r->m_nPrimitiveType, 0u);
        }
        EXPECT_EQ(o->Release(), ERR_OK);
        // Release leaves no material or texture arrays.
        EXPECT_EQ(o->m_pMaterials, nullptr);
        EXPECT_EQ(o->m_ppTextures, nullptr);
    }
}

// Rebuilding or releasing an object gives back every texture its slots hold:
// otherwise the use counts never drop and the textures can never go.
TEST_F(ObjectCreate, RebuildAndReleaseGiveBackEveryTexture) {
    CTestObject* o = NewObject(OBJECT_NORMAL, RENDER_TEXTURE);
    ASSERT_EQ(o->Create(2, 4, 6), ERR_OK);
    // Pinned shared textures, so each is deleted when its last slot gives it back.
    auto pinned = [&](const char16_t* name) {
        return w.engine->FindTextureFromFile(CREATE_SHARED | CREATE_PINNED, 0, name);
    };
    C3DTexture* a = pinned(u"a.png");
    C3DTexture* b = pinned(u"b.png");
    o->Show(0, 0, a);
    o->Show(1, 3, b);

    // Rebuilding with one subset must give back both textures, including subset 1's, which the new
    // object no longer has.
    ASSERT_EQ(o->Create(1, 4, 6), ERR_OK);
    EXPECT_NE(o->m_pIndexTable, nullptr);
    EXPECT_EQ(g_Kinds.deleted[kIndex], 1) << "the old table goes through the engine";
    EXPECT_EQ(g_Kinds.deleted[kTexture], 2);
    EXPECT_TRUE(w.engine->m_plistTextures->IsEmpty());

    C3DTexture* c = pinned(u"c.png");
    o->Show(0, 2, c);
    EXPECT_EQ(o->Release(), ERR_OK);
    // c.png is the third texture deleted.
    EXPECT_EQ(g_Kinds.deleted[kTexture], 3);
    EXPECT_TRUE(w.engine->m_plistTextures->IsEmpty());
}

// The renderer frees the vertices with Release, so the count goes too: a
// later bounds or picking walk finds nothing to read.
TEST_F(ObjectCreate, ReleaseForgetsTheVerticesAndCanRunTwice) {
    CTestObject* o = NewQuads();
    ASSERT_EQ(o->m_nVertexCount, 8u);
    EXPECT_EQ(o->Release(), ERR_OK);
    EXPECT_EQ(o->m_nVertexCount, 0u);
    EXPECT_EQ(o->m_nSubsetCount, 0u);
    EXPECT_EQ(o->m_pCurrentIndexTable, nullptr);
    EXPECT_EQ(o->Release(), ERR_OK);
    f32 min[3], max[3];
    o->GetBoundingBox(min, max, 0);
    // An empty box starts at FLT_MAX, so nothing was read.
    EXPECT_EQ(min[0], FLT_MAX);
    const f32 from[3] = {0.25f, 0.25f, 1.0f}, to[3] = {0.25f, 0.25f, -1.0f};
    // 0 means no hit.
    EXPECT_EQ(o->IntersectRay(from, to, nullptr), 0.0f);

    // A released object can be built again.
    ASSERT_EQ(o->Create(1, 3, 3), ERR_OK);
    EXPECT_EQ(o->m_nVertexCount, 3u);
}

TEST_F(ObjectCreate, ColourAlphaPointSizeAndForwarding) {
    CTestObject* o = NewObject();
    o->SetColor(0x11223344u);
    o->SetAlpha(0x80);
    // SetAlpha replaces only the top byte: 0x11223344 becomes 0x80223344.
    EXPECT_EQ(o->m_nColor, 0x80223344u);
    o->SetPointSize(0.5f);
    EXPECT_EQ(o->m_fPointSize, 4.0f);

    // Without a table nothing is forwarded and nothing breaks.
    EXPECT_EQ(o->GetIndex(0), 0xFFFFFFFFu);
    // With no table, the type read back is the strip default.
    EXPECT_EQ(o->GetPrimitiveType(0), PRIMITIVE_TRIANGLE_STRIP);
    o->SetSubsetRecord(0, 1, 2, 3, 4, 5, PRIMITIVE_LINE_LIST, CULL_CW, -1);

    ASSERT_EQ(o->Create(2, 4, 4), ERR_OK);
    // Sets all subsets before subset 1 is changed alone.
    o->SetPrimitiveTypeAll(PRIMITIVE_TRIANGLE_FAN);
    o->SetCullModeAll(CULL_CW);
    o->SetPrimitiveType(1, PRIMITIVE_POINT_LIST);
    EXPECT_EQ(o->GetPrimitiveType(0), PRIMITIVE_TRIANGLE_FAN);
    EXPECT_EQ(o->GetPrimitiveType(1), PRIMITIVE_POINT_LIST);
    EXPECT_EQ(o->GetCullMode(1), CULL_CW);
    o->Lock();
    // Writes 0 to 3 and returns the count.
    EXPECT_EQ(o->FillIndicesSequential(), 4u);
    EXPECT_EQ(o->GetIndex(3), 3u);

    // The last argument 0 makes the record's id 0 rather than its own number 1.
    o->SetSubsetRecord(1, 7, 6, 5, 4, 3, PRIMITIVE_LINE_STRIP, CULL_CCW, 0);
    // Set afterwards, so the test can see whether GetSubsetRecord copies it.
    o->m_pCurrentIndexTable->GetRecord(1)->m_nLink = 9;
    S3DIndexRecord out{};
    out.m_nLink = -5;
    o->GetSubsetRecord(1, &out);
    EXPECT_EQ(out.m_nId, 0u);
    EXPECT_EQ(out.m_nLink, -5) << "the link is not copied";
    EXPECT_EQ(out.m_nFirstVertex, 7u);
    EXPECT_EQ(out.m_nVertexCount, 6u);
    EXPECT_EQ(out.m_nStartIndex, 5u);
    EXPECT_EQ(out.m_nIndexCount, 4u);
    EXPECT_EQ(out.m_nPrimitiveCount, 3u);
    EXPECT_EQ(out.m_nPrimitiveType, PRIMITIVE_LINE_STRIP);
    EXPECT_EQ(out.m_nCullMode, CULL_CCW);

    // Vertices round-trip through the memory renderer.
    o->SetVertex(2, 1, 2, 3, 0xAABBCCDDu, 0.5f, 0.25f, 0, 1, 0, 0x11111111u);
    f32 p[3], uv[2], n[3];
    u32 diffuse = 0, specular = 0;
    o->GetVertex(2, p, &diffuse, uv, n, &specular);
    EXPECT_EQ(std::vector<f32>(p, p + 3), (std::vector<f32>{1, 2, 3}));
    EXPECT_EQ(std::vector<f32>(uv, uv + 2), (std::vector<f32>{0.5f, 0.25f}));
    EXPECT_EQ(n[1], 1.0f);
    EXPECT_EQ(diffuse, 0xAABBCCDDu);
    EXPECT_EQ(specular, 0x11111111u);
    o->Unlock(0);
    u8 stride = 0;
    EXPECT_NE(o->GetVertices(&stride), nullptr);
    // The stride is the memory renderer's vertex size.
    EXPECT_EQ(stride, sizeof(memrender::Vertex));
}

TEST_F(ObjectCreate, BaseKeepsItsFailingSlots) {
    // The base C3DObject itself; each call below checks its default result.
    C3DObject base(w.ctx);
    EXPECT_EQ(base.LoadFromFile(u"a.3dx", nullptr), ERR_FAIL);
    EXPECT_EQ(base.SaveToFile(u"a.3dx", 0), ERR_FAIL);
    EXPECT_EQ(base.LoadFromRaw(nullptr, nullptr, nullptr, nullptr), ERR_FAIL);
    EXPECT_EQ(base.CreatePrimitive(0, nullptr), ERR_FAIL);
    EXPECT_EQ(base.MakeTexture(0, 0, ALL_SUBSETS, 0), ERR_FAIL);
    EXPECT_EQ(base.RecordRenderStates(), ERR_FAIL);
    EXPECT_EQ(base.GetTexture(0, 0), nullptr);
    u8 stride = 7;
    EXPECT_EQ(base.GetVertices(&stride), nullptr);
    // Stride is set to 0 as well as the pointer being null.
    EXPECT_EQ(stride, 0);
    f32 p[3] = {5, 5, 5};
    base.GetVertexPosition(p, 3);
    // The position comes back all zero.
    EXPECT_EQ(p[0] + p[1] + p[2], 0.0f);
}

// ---- subset tables --------------------------------------------------------------

TEST_F(SubsetTable, RecordsFillAndRanges) {
    memrender::CMemoryIndex table(w.ctx);
    table.m_nIndexKind = INDEX_KIND_16;
    ASSERT_EQ(table.Create(3, 12), ERR_OK);
    // A second Create replaces the records (the sanitizer build sees a leak otherwise).
    ASSERT_EQ(table.Create(3, 12), ERR_OK);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(table.GetRecord(i)->m_nId, 0u);
        EXPECT_EQ(table.GetRecord(i)->m_nLink, -1);
    }
    // Record 3 is past the three records, so the result is null.
    EXPECT_EQ(table.GetRecord(3), nullptr);

    table.GetRecord(2)->m_nLink = 4;
    // The last argument -1 makes the id the record's own number, 2.
    table.SetRecord(2, 1, 2, 3, 4, 5, 6, 7, -1);
    EXPECT_EQ(table.GetRecord(2)->m_nId, 2u);
    EXPECT_EQ(table.GetRecord(2)->m_nLink, 4) << "SetRecord leaves the link alone";
    // 0 sets the id to 0.
    table.SetRecord(2, 1, 2, 3, 4, 5, 6, 7, 0);
    EXPECT_EQ(table.GetRecord(2)->m_nId, 0u);
    table.SetRecord(3, 1, 2, 3, 4, 5, 6, 7, -1);  // out of range: ignored

    u32 fields[9];
    for (u32& f : fields) f = 0xDEADu;
    i32 link = 0;
    // Seven given values, then the id 0 as the eighth field, and the link.
    table.GetRecordFields(2, &fields[0], &fields[1], &fields[2], &fields[3], &fields[4],
                          &fields[5], &fields[6], &fields[7], &link);
    EXPECT_EQ(std::vector<u32>(fields, fields + 8), (std::vector<u32>{1, 2, 3, 4, 5, 6, 7, 0}));
    EXPECT_EQ(link, 4);
    // Null outputs are skipped.
    table.GetRecordFields(2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr);
    // Record 9 is out of range, so nothing is written and fields[0] keeps 1.
    table.GetRecordFields(9, &fields[0], nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr);
    EXPECT_EQ(fields[0], 1u);

    table.Lock();
    // Fills every index position with its own number and returns the count.
    EXPECT_EQ(table.FillSequential(), 12u);
    EXPECT_EQ(table.GetIndex(11), 11u);
    // A zero count writes nothing and returns the start, 8.
    EXPECT_EQ(table.FillRange(8, 0), 8u);
    EXPECT_EQ(table.GetIndex(8), 8u);
    // Writes 0 to 3 at positions 8 to 11 and returns the end, 12.
    EXPECT_EQ(table.FillRange(8, 4), 12u);
    EXPECT_EQ(table.GetIndex(9), 1u);
    // Reading past the 12 indices gives 0xFFFFFFFF.
    EXPECT_EQ(table.GetIndex(12), 0xFFFFFFFFu);
    table.Unlock(0);

    // The bare index base has no indices to read.
    C3DObjectIndex base(w.ctx);
    EXPECT_EQ(base.GetIndex(0), 0xFFFFFFFFu);
    u8 width = 9;
    EXPECT_EQ(base.GetIndices(&width), nullptr);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(table.Release(), ERR_OK);
    EXPECT_EQ(table.GetRecord(0), nullptr);
}

// Records can come from files: a subset's record number and index range are
// checked before anything walks them.
TEST_F(SubsetTable, DrawnRecordRefusesWhatLiesOutside) {
    memrender::CMemoryIndex table(w.ctx);
    table.m_nIndexKind = INDEX_KIND_32;
    ASSERT_EQ(table.Create(2, 10), ERR_OK);
    struct Case {
        const char* label;
        u32 id, start, count;
        bool drawn;
    };
    // Record 0's id picks which record is drawn; both records get the case's range on a table of
    // 10 indices.
    const Case cases[] = {
        {"whole table", 0, 0, 10, true},
        {"empty range at the end", 0, 10, 0, true},
        {"other record drawn", 1, 0, 4, true},
        {"record number past the table", 2, 0, 4, false},
        {"range past the end", 0, 6, 5, false},
        {"start past the end", 0, 11, 0, false},
        {"count that wraps", 0, 4, 0xFFFFFFFEu, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        table.SetRecord(0, 0, 0, c.start, c.count, 0, 1, 0, static_cast<i32>(c.id));
        table.SetRecord(1, 0, 0, c.start, c.count, 0, 1, 0, -1);
        // In the wrapping case, 4 + 0xFFFFFFFE overflows to 2, which a plain sum check against 10
        // would pass; it is still refused.
        EXPECT_EQ(table.DrawnRecord(0) != nullptr, c.drawn);
    }
    // Record 2 is past the two records.
    EXPECT_EQ(table.DrawnRecord(2), nullptr);
}

// ---- bounds ---------------------------------------------------------------------

TEST_F(ObjectBounds, BoxesOfTheObjectAndItsSubsets) {
    CTestObject* o = NewQuads();
    f32 min[3], max[3];
    o->GetBoundingBox(min, max, 0);
    EXPECT_EQ(std::vector<f32>(min, min + 3), (std::vector<f32>{0, 0, 0}));
    // Both quads: x from 0 to 3, y from 0 to 1, flat in z.
    EXPECT_EQ(std::vector<f32>(max, max + 3), (std::vector<f32>{3, 1, 0}));
    o->GetSubsetBoundingBox(1, min, max, 0);
    EXPECT_EQ(std::vector<f32>(min, min + 3), (std::vector<f32>{2, 0, 0}));
    EXPECT_EQ(std::vector<f32>(max, max + 3), (std::vector<f32>{3, 1, 0}));

    f32 uvMin[2], uvMax[2];
    o->GetUVBounds(uvMin, uvMax);
    // UV0 equals the position, so its maximum matches the box's x and y.
    EXPECT_EQ(std::vector<f32>(uvMax, uvMax + 2), (std::vector<f32>{3, 1}));
    o->GetSubsetUVBounds(0, uvMin, uvMax);
    EXPECT_EQ(std::vector<f32>(uvMax, uvMax + 2), (std::vector<f32>{1, 1}));
    o->GetUV1Bounds(uvMin, uvMax);
    // UV1 is twice UV0.
    EXPECT_EQ(std::vector<f32>(uvMax, uvMax + 2), (std::vector<f32>{6, 2}));
    o->GetSubsetUV1Bounds(1, uvMin, uvMax);
    EXPECT_EQ(std::vector<f32>(uvMin, uvMin + 2), (std::vector<f32>{4, 0}));

    // Subset 1 drawing record 0 takes record 0's vertices.
    o->SetSubsetRecord(1, 4, 4, 6, 4, 2, PRIMITIVE_TRIANGLE_STRIP, CULL_NONE, 0);
    // Record 0's vertices reach only x = 1.
    o->GetSubsetBoundingBox(1, min, max, 0);
    EXPECT_EQ(max[0], 1.0f);
}

TEST_F(ObjectBounds, TransformedBoxIsSortedAgain) {
    CTestObject* o = NewQuads();
    struct Case {
        const char* label;
        void (*transform)(C3DObject*);
        std::vector<f32> min, max;
    };
    // A quarter turn maps (x, y) to (-y, x): x in [0,3] and y in [0,1] become x' in [-1,0] and y'
    // in [0,3].
    const Case cases[] = {
        {"translated", [](C3DObject* x) { x->Translate(10, 20, 30); }, {10, 20, 30}, {13, 21, 30}},
        {"quarter turn about z", [](C3DObject* x) { x->RotateZ(1.5707964f); }, {-1, 0, 0}, {0, 3, 0}},
        {"mirrored in x", [](C3DObject* x) { x->ScaleXYZ(-1, 1, 1); }, {-3, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The cases share one object, so each starts from the identity.
        o->Identity();
        c.transform(o);
        f32 min[3], max[3];
        // 1 applies the matrix; the transformed corners are sorted again, so a mirror or a turn
        // still gives min <= max.
        o->GetBoundingBox(min, max, 1);
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(min[a], c.min[a], 1e-5f) << a;
            EXPECT_NEAR(max[a], c.max[a], 1e-5f) << a;
            EXPECT_LE(min[a], max[a]);
        }
    }
}

TEST_F(ObjectBounds, EmptyBoxesAndRecordsFromOutside) {
    CTestObject* o = NewObject();
    f32 min[3], max[3];
    o->GetBoundingBox(min, max, 1);
    EXPECT_EQ(std::vector<f32>(min, min + 3), (std::vector<f32>(3, FLT_MAX)));
    // An empty box has min FLT_MAX and max FLT_MIN, the smallest positive float, so min lies above
    // max on every axis.
    EXPECT_EQ(std::vector<f32>(max, max + 3), (std::vector<f32>(3, FLT_MIN)));

    o = NewQuads();
    struct Case {
        const char* label;
        u32 first, start, count;
        i32 id;
        u32 badIndex;  // written at index position 0 when not 0
        f32 wantMaxX;  // FLT_MIN: nothing walked
    };
    // Each case rewrites record 0 and index 0, so the cases do not carry over.
    const Case cases[] = {
        {"record number past the table", 0, 0, 6, 5, 0, FLT_MIN},
        {"indices past the table", 0, 6, 6, -1, 0, FLT_MIN},
        {"first vertex past the mesh", 8, 0, 6, -1, 0, FLT_MIN},
        {"one index value past the mesh", 0, 0, 6, -1, 9, 1.0f},
        {"first vertex plus index wraps", 0xFFFFFFFFu, 0, 6, -1, 0, FLT_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        o->Lock();
        // Index 0 is 0 in the list NewQuads wrote, so writing 0 restores it.
        o->SetIndex(0, c.badIndex);
        o->Unlock(0);
        o->SetSubsetRecord(0, c.first, 4, c.start, c.count, 2, PRIMITIVE_TRIANGLE_LIST, CULL_NONE,
                           c.id);
        o->GetSubsetBoundingBox(0, min, max, 0);
        // With index 0 set to 9, past the 8 vertices, the other indices still reach x = 1. In the
        // wrapping case, 0xFFFFFFFF + 1 wraps to 0 and is refused like the others.
        EXPECT_EQ(max[0], c.wantMaxX);
    }
}

// ---- picking ----------------------------------------------------------------------

TEST_F(ObjectPicking, RayThroughTheTriangleLists) {
    CTestObject* o = NewQuads();
    struct Case {
        const char* label;
        f32 from[3], to[3];
        bool hit;
        f32 value;
    };
    // Subset 1 is a strip and is not tested against, so a ray through it alone misses.
    const Case cases[] = {
        // The ray starts at `to`: a surface between the two points lies behind it.
        {"through the first quad", {0.25f, 0.75f, 1}, {0.25f, 0.75f, -1}, true, -1.0f},
        {"at a vertex", {1, 1, 2}, {1, 1, -2}, true, -2.0f},
        {"beside it", {5, 5, 1}, {5, 5, -1}, false, 0.0f},
        {"before both points", {0.25f, 0.75f, 3}, {0.25f, 0.75f, 1}, false, 1.0f},
        {"behind both points", {0.25f, 0.75f, -1}, {0.25f, 0.75f, -3}, true, -3.0f},
        {"through the strip subset only", {2.5f, 0.5f, 1}, {2.5f, 0.5f, -1}, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        i32 triangle[3] = {-1, -1, -1};
        // A negative value marks a hit and fills triangle with the hit triangle's vertex numbers;
        // a miss gives -1 at triangle[0].
        const f32 value = o->IntersectRay(c.from, c.to, triangle);
        EXPECT_NEAR(value, c.value, 1e-5f);
        EXPECT_EQ(value < 0.0f, c.hit);
        EXPECT_EQ(triangle[0] != -1, c.hit);
    }

    // The object's matrix moves what is picked.
    o->Translate(10, 0, 0);
    // The ray through (10.25, 0.75) hits only because the matrix moves the quad 10 along x.
    const f32 from[3] = {10.25f, 0.75f, 1}, to[3] = {10.25f, 0.75f, -1};
    EXPECT_LT(o->IntersectRay(from, to, nullptr), 0.0f);
}

TEST_F(ObjectPicking, TriangleCacheIsTriedFirstAndChecked) {
    CTestObject* o = NewQuads();
    const f32 from[3] = {0.75f, 0.25f, 1}, to[3] = {0.75f, 0.25f, -1};
    i32 triangle[3] = {-1, -1, -1};
    // (0.75, 0.25) lies in triangle (0,1,2), where x > y.
    ASSERT_LT(o->IntersectRay(from, to, triangle), 0.0f);
    EXPECT_EQ(std::vector<i32>(triangle, triangle + 3), (std::vector<i32>{0, 1, 2}));

    // A cached triangle that still hits answers without a scan, even one no
    // subset names.
    i32 cached[3] = {1, 2, 3};
    // Triangle (1,2,3) has (0.75, 0.25) on its edge x + y = 1, so it still hits and is kept.
    EXPECT_LT(o->IntersectRay(from, to, cached), 0.0f);
    EXPECT_EQ(std::vector<i32>(cached, cached + 3), (std::vector<i32>{1, 2, 3}));

    struct Case {
        const char* label;
        i32 cache[3];
    };
    // Each bad cache is replaced by the scan's result, (0,1,2); 40 is past the 8 vertices.
    const Case cases[] = {
        {"cached triangle misses", {0, 2, 3}},
        {"cache from a bigger mesh", {0, 1, 40}},
        {"negative vertex number", {0, -2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        i32 t[3] = {c.cache[0], c.cache[1], c.cache[2]};
        EXPECT_LT(o->IntersectRay(from, to, t), 0.0f);
        EXPECT_EQ(std::vector<i32>(t, t + 3), (std::vector<i32>{0, 1, 2}));
    }
    const f32 missFrom[3] = {5, 5, 1}, missTo[3] = {5, 5, -1};
    i32 t[3] = {0, 1, 2};
    // A miss returns 0 and marks the cache empty with -1.
    EXPECT_EQ(o->IntersectRay(missFrom, missTo, t), 0.0f);
    EXPECT_EQ(t[0], -1);
}

}  // namespace
