// OpenGL objects and index tables: vertex records, state decisions, and the
// pixels the four kinds draw.
#include <cstring>
#include <vector>

#include "GLDrawKit.h"
#include "Vask3D/3DCamera.h"
#include "Vask3D_GL/3DObjectGL.h"
#include "Vask3D_GL/3DObjectIndexGL.h"

using namespace glkit;

namespace {

// Copies n floats into a vector so that EXPECT_EQ compares whole groups and prints every element
// when they differ.
std::vector<f32> Floats(const f32* v, int n) { return std::vector<f32>(v, v + n); }
// Builds the expected side of the same comparisons from a braced list.
std::vector<f32> Floats(std::initializer_list<f32> v) { return v; }

// DecideRenderStatesGL takes the render flags, a depth switch and a third argument that, when
// nonzero, turns on wireframe by itself; DecideCullGL maps a cull mode to whether to cull and
// which winding is the front face.
TEST(GLObjectDecisions, DepthCullAndPolygonMode) {
    const struct {
        u32 flags;
        u8 depthSwitch;
        // These are the expected depth test and depth write states for the flags and switch in the
        // same row.
        bool test, write;
    } depth[] = {{RENDER_DEPTH_TEST | RENDER_DEPTH_WRITE, 1, true, true},
                 {RENDER_DEPTH_TEST | RENDER_DEPTH_WRITE, 0, true, false},
                 {RENDER_DEPTH_TEST, 1, true, false},
                 {RENDER_DEPTH_WRITE, 1, true, true},
                 {0, 1, false, true},
                 {RENDER_DEPTH_WRITE, 0, false, true}};
    // By the rows, a depth write flag turns the depth test on only while the switch is 1, and
    // writing stays on except where the test flag is set without both the write flag and the
    // switch.
    for (const auto& r : depth) {
        const RenderStatesGL s = DecideRenderStatesGL(r.flags, r.depthSwitch, 0);
        EXPECT_EQ(s.m_bDepthTest, r.test) << std::hex << r.flags << " " << int(r.depthSwitch);
        EXPECT_EQ(s.m_bDepthWrite, r.write) << std::hex << r.flags << " " << int(r.depthSwitch);
        EXPECT_FALSE(s.m_bWireframe);
    }
    // Wireframe comes either from the RENDER_WIREFRAME flag or from a nonzero third argument,
    // whatever the depth settings.
    EXPECT_TRUE(DecideRenderStatesGL(RENDER_WIREFRAME, 1, 0).m_bWireframe);
    EXPECT_TRUE(DecideRenderStatesGL(0, 1, 1).m_bWireframe);

    const struct {
        u32 mode;
        // CULL_NONE still reports a clockwise front face, and CULL_CCW_ALT and CULL_CCW_ANY are
        // expected to decide exactly as CULL_CCW does.
        bool cull, cw;
    } cull[] = {{CULL_NONE, false, true}, {CULL_CCW, true, true}, {CULL_CW, true, false},
                {CULL_CCW_ALT, true, true}, {CULL_CCW_ANY, true, true}};
    for (const auto& r : cull) {
        EXPECT_EQ(DecideCullGL(r.mode).m_bCull, r.cull) << r.mode;
        EXPECT_EQ(DecideCullGL(r.mode).m_bFrontCW, r.cw) << r.mode;
    }
}

// The fixture supplies the engine, the GL context and the pixel, projection and quad helpers used
// below.
class GLObject : public GLDrawTest {};

TEST_F(GLObject, VertexRecordsOfEachKind) {
    const struct {
        u32 kind;
        u8 stride;
        // Each stride is the sum of the fields its row enables: 12 bytes of position and 4 of
        // diffuse, then 8 per UV set, 12 for a normal and 4 for specular, giving 16, 24, 40 and
        // 48.
        bool uv0, uv1, normal, specular;
    } kinds[] = {{OBJECT_SCREEN, 24, true, false, false, false},
                 {OBJECT_POINTSPRITE, 16, false, false, false, false},
                 {OBJECT_MULTITEXTURES, 48, true, true, true, true},
                 {OBJECT_NORMAL, 40, true, false, true, true}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        C3DObject* o = engine->CreateObject(k.kind, 0);
        ASSERT_NE(o, nullptr);
        // The object has three vertices, so vertex 3 is past the end in the checks at the bottom
        // of the loop.
        ASSERT_EQ(o->Create(1, 3, 3), ERR_OK);
        u8 stride = 0;
        auto* base = static_cast<u8*>(o->GetVertices(&stride));
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(stride, k.stride);
        // Every kind gets every field here, so the getters below show which fields the kind really
        // keeps and that the others read back as zeros.
        o->SetVertex(1, 1, 2, 3, 0xFF102030, 0.25f, 0.75f, 4, 5, 6, 0x80405060);
        o->SetVertexUV1(2, 0.5f, 0.125f);
        u32 stored = 0;
        // Vertex 1's diffuse follows its 12-byte position, and also its 12-byte normal when the
        // kind has one; 0xFF102030 is stored as 0xFF302010, while GetVertexDiffuse undoes the
        // swap.
        std::memcpy(&stored, base + stride + 12 + (k.normal ? 12 : 0), 4);
        EXPECT_EQ(stored, 0xFF302010u) << "red and blue exchanged";
        EXPECT_EQ(o->GetVertexDiffuse(1), 0xFF102030u);
        f32 v[3];
        EXPECT_EQ(Floats(o->GetVertexPosition(v, 1), 3), Floats({1, 2, 3}));
        o->GetVertexUV0(v, 1);
        EXPECT_EQ(Floats(v, 2), k.uv0 ? Floats({0.25f, 0.75f}) : Floats({0, 0}));
        if (k.uv0) {
            f32 raw[2];
            // UV0 starts 16 bytes into the record, or 32 bytes in when the kind has a normal; its
            // stored v is 1 - 0.75 = 0.25, while GetVertexUV0 returned 0.75 above.
            std::memcpy(raw, base + stride + (k.normal ? 32 : 16), 8);
            EXPECT_EQ(raw[1], 0.25f) << "v is stored flipped";
        }
        o->GetVertexUV1(v, 1);
        EXPECT_EQ(Floats(v, 2), k.uv1 ? Floats({0.25f, 0.75f}) : Floats({0, 0}))
            << "SetVertex fills both sets";
        o->GetVertexUV1(v, 2);
        EXPECT_EQ(Floats(v, 2), k.uv1 ? Floats({0.5f, 0.125f}) : Floats({0, 0}));
        o->GetVertexNormal(v, 1);
        EXPECT_EQ(Floats(v, 3), k.normal ? Floats({4, 5, 6}) : Floats({0, 0, 0}));
        EXPECT_EQ(o->GetVertexSpecular(1), k.specular ? 0x80405060u : 0u);
        EXPECT_EQ(o->GetVertexDiffuse(3), 0u) << "past the vertices reads zeros";
        // The following destroy must still succeed after this out-of-range write.
        o->SetVertexDiffuse(3, 0xFFFFFFFF);  // and writes nothing
        EXPECT_EQ(engine->DestroyObject(o), ERR_OK);
    }
}

// SetVertex stores what the single setters store, field by field, and
// nothing for a vertex past the end.
TEST_F(GLObject, SetVertexStoresWhatTheSingleSettersStore) {
    // Each kind is built twice, once with SetVertex and once with the single setters, and the raw
    // bytes of both are compared.
    for (u32 kind : {OBJECT_SCREEN, OBJECT_POINTSPRITE, OBJECT_MULTITEXTURES, OBJECT_NORMAL}) {
        SCOPED_TRACE(kind);
        C3DObject* whole = engine->CreateObject(kind, 0);
        C3DObject* fields = engine->CreateObject(kind, 0);
        ASSERT_NE(whole, nullptr);
        ASSERT_NE(fields, nullptr);
        ASSERT_EQ(whole->Create(1, 2, 3), ERR_OK);
        ASSERT_EQ(fields->Create(1, 2, 3), ERR_OK);
        whole->Lock();
        whole->SetVertex(1, 1.5f, -2, 3, 0xF1E2D3C4, 0.25f, 0.375f, 4, -5, 6, 0x8A7B6C5D);
        // Vertex 2 is filled only in the whole object; because the comparison covers just 2 *
        // stride bytes, it is never compared.
        whole->SetVertex(2, 9, 9, 9, 0xFFFFFFFF, 9, 9, 9, 9, 9, 0xFFFFFFFF);
        whole->Unlock(0);
        fields->Lock();
        fields->SetVertexPosition(1, 1.5f, -2, 3);
        fields->SetVertexDiffuse(1, 0xF1E2D3C4);
        fields->SetVertexUV0(1, 0.25f, 0.375f);
        fields->SetVertexUV1(1, 0.25f, 0.375f);
        fields->SetVertexNormal(1, 4, -5, 6);
        fields->SetVertexSpecular(1, 0x8A7B6C5D);
        fields->Unlock(0);
        u8 stride = 0;
        const auto* a = static_cast<const u8*>(whole->GetVertices(&stride));
        const auto* b = static_cast<const u8*>(fields->GetVertices(nullptr));
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        // This compares vertices 0 and 1 byte for byte, so padding and the swapped colour order
        // must also match.
        EXPECT_EQ(std::vector<u8>(a, a + 2 * stride), std::vector<u8>(b, b + 2 * stride));
        EXPECT_EQ(engine->DestroyObject(whole), ERR_OK);
        EXPECT_EQ(engine->DestroyObject(fields), ERR_OK);
    }
}

// An Unlock after vertex writes alone keeps the records' checks; any index
// or record written since still has them checked again, and an index or
// range that leaves the quad's vertices or indices is refused at the next draw.
TEST_F(GLObject, RecordsAreCheckedAgainAfterIndexOrRecordWrites) {
    const struct {
        const char* what;
        // Each entry corrupts a correct quad during a second Lock, either through a setter or
        // straight through the storage.
        void (*spoil)(C3DObject*);
    } writes[] = {
        {"index past the vertices", [](C3DObject* o) { o->SetIndex(5, 9); }},
        {"index past the vertices through the storage",
         [](C3DObject* o) { static_cast<u16*>(o->GetIndices(nullptr))[5] = 9; }},
        {"more primitives than indices",
         [](C3DObject* o) { o->m_pCurrentIndexTable->GetRecord(0)->m_nPrimitiveCount = 3; }},
        {"record past the vertices",
         [](C3DObject* o) { o->SetSubsetRecord(0, 1, 4, 0, 6, 2, PRIMITIVE_TRIANGLE_LIST, CULL_NONE, -1); }}};
    // Both the display-list path and the dynamic client-array path must refuse the same
    // corruptions.
    for (u32 kind : {OBJECT_SCREEN | OBJECT_INDEX16, OBJECT_SCREEN | OBJECT_INDEX16 | OBJECT_DYNAMIC}) {
        for (const auto& w : writes) {
            SCOPED_TRACE(::testing::Message() << kind << " " << w.what);
            engine->ClearAll();
            C3DObject* o = engine->CreateObject(kind, RENDER_STATE_BLOCK);
            ASSERT_NE(o, nullptr);
            ScreenQuad(o, 0, 0, 32, 24, 0xFFFFFFFF);
            o->Lock();
            for (u32 i = 0; i < 4; ++i) o->SetVertexDiffuse(i, 0xFF00FF00);
            // Only diffuse colours changed here, so the draw that follows must still pass the
            // checks and show green at (28, 4) inside the 32 by 24 quad.
            ASSERT_EQ(o->Unlock(1), ERR_OK);
            o->Render();
            EXPECT_TRUE(NearColour(PixelAt(28, 4), 0xFF00FF00)) << "vertices alone rewritten";
            o->Lock();
            w.spoil(o);
            ASSERT_EQ(o->Unlock(1), ERR_OK);
            engine->ClearAll();
            o->Render();
            // The pixel must stay at the cleared colour, showing that nothing at all was drawn
            // rather than a partial quad.
            EXPECT_TRUE(NearColour(PixelAt(28, 4), 0xFF183848)) << "refused";
            EXPECT_EQ(engine->DestroyObject(o), ERR_OK);
        }
    }
}

TEST_F(GLObject, IndexTablesKeepTheirWidthAndDrawFromTheStart) {
    // Both tables are asked for 16 entries, so index 16 is the first one past the end.
    auto* t16 = static_cast<C3DObjectIndex16GL*>(engine->CreateObjectIndex(16, INDEX_KIND_16));
    auto* t32 = static_cast<C3DObjectIndex32GL*>(engine->CreateObjectIndex(16, INDEX_KIND_32));
    ASSERT_NE(t16, nullptr);
    ASSERT_NE(t32, nullptr);
    ASSERT_EQ(t16->Create(1, 16), ERR_OK);
    ASSERT_EQ(t32->Create(1, 16), ERR_OK);
    u8 size = 0;
    // GetIndices gives back the storage itself and reports the width of each entry in bytes.
    EXPECT_EQ(t16->GetIndices(&size), t16->m_pIndices);
    EXPECT_EQ(size, 2);
    t32->GetIndices(&size);
    EXPECT_EQ(size, 4);
    // Reading from a table that is not locked returns 0xFFFFFFFF and not the stored entry.
    EXPECT_EQ(t16->GetIndex(0), 0xFFFFFFFFu) << "unlocked";
    t16->Lock();
    // A 16-bit table keeps only the low half: 0x12345 becomes 0x2345.
    t16->SetIndex(10, 0x12345);
    t16->SetIndex(16, 7);  // past the table: ignored
    EXPECT_EQ(t16->GetIndex(10), 0x2345u);
    t16->Unlock(0);
    // Entry 10 sits 20 bytes in, confirming 2-byte entries in the storage.
    EXPECT_EQ(reinterpret_cast<u8*>(&t16->m_pIndices[10]) - reinterpret_cast<u8*>(t16->m_pIndices), 20);
    // Locks nest: a write after an inner Unlock lands, and the outer one ends the lock.
    t32->Lock();
    t32->Lock();
    t32->SetIndex(1, 5);
    t32->Unlock(0);
    t32->SetIndex(2, 6);
    t32->Unlock(0);
    t32->SetIndex(3, 7);
    // The writes made inside the outer lock land, whether made before or after the inner Unlock.
    EXPECT_EQ(t32->m_pIndices[1], 5u);
    EXPECT_EQ(t32->m_pIndices[2], 6u);
    // After the outer Unlock, SetIndex writes nothing, so entry 3 keeps its zero.
    EXPECT_EQ(t32->m_pIndices[3], 0u) << "written after the outermost Unlock";
    EXPECT_EQ(engine->DestroyObjectIndex(t16), ERR_OK);
    EXPECT_EQ(engine->DestroyObjectIndex(t32), ERR_OK);
}

// Each kind draws its quad where it was put, from display lists and, when
// dynamic, from client arrays through glDrawElements.
TEST_F(GLObject, QuadOfEachKindShowsItsColour) {
    const struct {
        u32 kind;
        bool screen;
    } kinds[] = {{OBJECT_SCREEN, true}, {OBJECT_NORMAL, false}, {OBJECT_MULTITEXTURES, false},
                 {OBJECT_SCREEN | OBJECT_DYNAMIC, true}, {OBJECT_NORMAL | OBJECT_DYNAMIC, false},
                 {OBJECT_MULTITEXTURES | OBJECT_DYNAMIC, false}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        engine->ClearAll();
        C3DObject* o = engine->CreateObject(k.kind, RENDER_STATE_BLOCK);
        ASSERT_NE(o, nullptr);
        if (k.screen)
            ScreenQuad(o, 8, 8, 24, 20, 0xFF20C040);
        else
            WorldQuad(o, -1, -1, 0, 0, 2, 0xFF20C040);  // lower left of the centre
        auto* table = static_cast<C3DObjectIndexGL*>(o->m_pCurrentIndexTable);
        // Static kinds compile display list 0 for their record, while dynamic kinds leave it at 0
        // and draw from client arrays.
        EXPECT_EQ(table->m_pDisplayLists[0] != 0, !(k.kind & OBJECT_DYNAMIC));
        o->Render();
        if (k.screen) {
            EXPECT_TRUE(NearColour(PixelAt(16, 14), 0xFF20C040));
            EXPECT_TRUE(NearColour(PixelAt(40, 30), 0xFF183848)) << "outside the quad";
        } else {
            int x, y;
            // Project maps a world point to window pixels so that the test does not depend on the
            // camera's numbers; (-0.5, -0.5) falls inside the quad and (0.5, 0.5) falls outside
            // it.
            Project(-0.5f, -0.5f, 2, &x, &y);
            EXPECT_TRUE(NearColour(PixelAt(x, y), 0xFF20C040));
            Project(0.5f, 0.5f, 2, &x, &y);
            EXPECT_TRUE(NearColour(PixelAt(x, y), 0xFF183848)) << "outside the quad";
        }
        EXPECT_EQ(engine->DestroyObject(o), ERR_OK);
    }
    // Any GL error raised by either draw path stays pending until this point, so one check covers
    // all six kinds.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLObject, PointSpritesDrawTheirPoints) {
    C3DObject* o = engine->CreateObject(OBJECT_POINTSPRITE, RENDER_STATE_BLOCK);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->Create(1, 1, 1), ERR_OK);
    o->Lock();
    o->SetVertex(0, 0, 0, 2, 0xFFE03010, 0, 0, 0, 0, 0, 0);
    o->SetIndex(0, 0);
    // One point-list primitive draws the single vertex at depth 2, which the test expects at the
    // window centre.
    o->SetSubsetRecord(0, 0, 1, 0, 1, 1, PRIMITIVE_POINT_LIST, CULL_NONE, -1);
    ASSERT_EQ(o->Unlock(1), ERR_OK);
    // The size is set after Unlock and is expected to reach GL_POINT_SIZE at Render.
    o->m_fPointSize = 6.0f;
    o->Render();
    EXPECT_TRUE(NearColour(PixelAt(kWidth / 2, kHeight / 2), 0xFFE03010));
    // At 6 pixels, the point leaves the corner at (4, 4) untouched.
    EXPECT_TRUE(NearColour(PixelAt(4, 4), 0xFF183848));
    EXPECT_TRUE(glIsEnabled(GL_POINT_SPRITE));
    EXPECT_EQ(GetFloats(GL_POINT_SIZE, 1)[0], 6.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "no size 0 from a world without sizes";
}

TEST_F(GLObject, TintDrawsTheObjectColour) {
    C3DObject* o = engine->CreateObject(OBJECT_SCREEN, RENDER_STATE_BLOCK | RENDER_TINT);
    ASSERT_NE(o, nullptr);
    // Asking for RENDER_TINT is enough to make CreateObject set OBJECT_DYNAMIC in the kind flags.
    EXPECT_TRUE(o->m_nKindFlags & OBJECT_DYNAMIC) << "tinted objects skip the lists";
    ScreenQuad(o, 0, 0, kWidth, kHeight, 0xFFFFFFFF);
    // Every vertex is white, so the only source of the expected colour is SetColor.
    o->SetColor(0xFF4080C0);
    o->Render();
    EXPECT_TRUE(NearColour(PixelAt(10, 10), 0xFF4080C0));
}

// Visually clockwise quads: CullMode 0 draws both faces, 1 keeps clockwise
// faces, 2 culls them.
TEST_F(GLObject, CullModes) {
    const struct {
        CullMode cull;
        bool reversed;
        bool drawn;
    } rows[] = {{CULL_NONE, false, true},  {CULL_NONE, true, true}, {CULL_CCW, false, true},
                {CULL_CCW, true, false},   {CULL_CW, false, false}, {CULL_CW, true, true},
                {CULL_CCW_ANY, true, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.cull << " reversed " << r.reversed);
        engine->ClearAll();
        C3DObject* o = engine->CreateObject(OBJECT_SCREEN, RENDER_STATE_BLOCK);
        ASSERT_NE(o, nullptr);
        if (r.reversed) {
            // These corners run in the opposite order to the ones ScreenQuad uses, which reverses
            // the winding over the same full-window area.
            const f32 c[4][3] = {{0, kHeight, 0}, {kWidth, kHeight, 0}, {kWidth, 0, 0}, {0, 0, 0}};
            FillQuad(o, c, 0xFFFFFFFF, nullptr, r.cull);
        } else {
            ScreenQuad(o, 0, 0, kWidth, kHeight, 0xFFFFFFFF, nullptr, r.cull);
        }
        o->Render();
        EXPECT_TRUE(NearColour(PixelAt(20, 20), r.drawn ? 0xFFFFFFFF : 0xFF183848));
        EXPECT_EQ(engine->DestroyObject(o), ERR_OK);
    }
}

// Records from files may name indices or vertices that are not there: such
// records are skipped, the others still draw.
TEST_F(GLObject, RecordsOutOfRangeAreSkipped) {
    for (u32 kind : {OBJECT_SCREEN, OBJECT_SCREEN | OBJECT_DYNAMIC}) {
        SCOPED_TRACE(kind);
        engine->ClearAll();
        C3DObject* o = engine->CreateObject(kind, RENDER_STATE_BLOCK);
        ASSERT_NE(o, nullptr);
        // There are four records over 4 vertices and 6 indices, so only record 0 fits inside both.
        ASSERT_EQ(o->Create(4, 4, 6), ERR_OK);
        o->Lock();
        const f32 c[4][2] = {{0, 0}, {32, 0}, {32, 24}, {0, 24}};
        for (u32 i = 0; i < 4; ++i) o->SetVertex(i, c[i][0], c[i][1], 0, 0xFFFFFFFF, 0, 0, 0, 0, 0, 0);
        const u32 indices[6] = {0, 1, 2, 0, 2, 3};
        for (u32 k = 0; k < 6; ++k) o->SetIndex(k, indices[k]);
        o->SetSubsetRecord(0, 0, 4, 0, 6, 2, PRIMITIVE_TRIANGLE_LIST, CULL_NONE, -1);
        // This record starts at index 4 and uses 6 indices, ending at 10, which is past the 6
        // indices.
        o->SetSubsetRecord(1, 0, 4, 4, 6, 2, PRIMITIVE_TRIANGLE_LIST, CULL_NONE, -1);    // past the indices
        // This record starts at vertex 3 and uses 4 vertices, ending at 7, which is past the 4
        // vertices.
        o->SetSubsetRecord(2, 3, 4, 0, 6, 2, PRIMITIVE_TRIANGLE_LIST, CULL_NONE, -1);    // past the vertices
        // 100 triangles would need 300 indices, but the record names only 3.
        o->SetSubsetRecord(3, 0, 4, 0, 3, 100, PRIMITIVE_TRIANGLE_LIST, CULL_NONE, -1);  // too many primitives
        ASSERT_EQ(o->Unlock(1), ERR_OK);
        o->Render();
        // Drawing each record on its own must also skip the three bad ones without a GL error that
        // would stop record 0.
        for (u32 s = 0; s < 4; ++s) o->RenderEx(s);
        EXPECT_TRUE(NearColour(PixelAt(10, 10), 0xFFFFFFFF));
        // (50, 40) lies outside the 32 by 24 quad, so it shows that the bad records drew nothing
        // extra.
        EXPECT_TRUE(NearColour(PixelAt(50, 40), 0xFF183848));
        EXPECT_EQ(engine->DestroyObject(o), ERR_OK);
    }
}

// A subset that draws another record shares that record's display list;
// compiling never goes to list 0 (which would draw at Unlock).
TEST_F(GLObject, SubsetsNamingAnotherRecordShareItsList) {
    C3DObject* o = engine->CreateObject(OBJECT_SCREEN, RENDER_STATE_BLOCK);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->Create(2, 4, 6), ERR_OK);
    o->Lock();
    const f32 c[4][2] = {{0, 0}, {32, 0}, {32, 24}, {0, 24}};
    for (u32 i = 0; i < 4; ++i) o->SetVertex(i, c[i][0], c[i][1], 0, 0xFFFF0000, 0, 0, 0, 0, 0, 0);
    const u32 indices[6] = {0, 1, 2, 0, 2, 3};
    for (u32 k = 0; k < 6; ++k) o->SetIndex(k, indices[k]);
    // The last argument, 1, makes record 0 draw with record 1's list instead of compiling one of
    // its own.
    o->SetSubsetRecord(0, 0, 4, 0, 6, 2, PRIMITIVE_TRIANGLE_LIST, CULL_NONE, 1);
    o->SetSubsetRecord(1, 0, 4, 0, 6, 2, PRIMITIVE_TRIANGLE_LIST, CULL_NONE, -1);
    ASSERT_EQ(o->Unlock(1), ERR_OK);
    // Unlock compiles the lists; if it wrote into list 0, the quad would already show here.
    EXPECT_TRUE(NearColour(PixelAt(10, 10), 0xFF183848)) << "nothing drawn while compiling";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Record 0 draws red only if it really reaches record 1's compiled list.
    o->RenderEx(0);
    EXPECT_TRUE(NearColour(PixelAt(10, 10), 0xFFFF0000));
}

// The staged drawing of one subset: prepared, drawn whole whatever the extra
// arguments say, finished; and the untextured whole-object passes.
TEST_F(GLObject, StagedDrawingDrawsWholeRecords) {
    for (u32 kind : {OBJECT_SCREEN, OBJECT_SCREEN | OBJECT_DYNAMIC}) {
        SCOPED_TRACE(kind);
        C3DObject* o = engine->CreateObject(kind, RENDER_STATE_BLOCK);
        ASSERT_NE(o, nullptr);
        ScreenQuad(o, 0, 0, kWidth, kHeight, 0xFF8040C0);
        // The depth of the modelview stack before drawing, which each way of drawing must leave
        // unchanged.
        const GLint depth = GetInt(GL_MODELVIEW_STACK_DEPTH);
        const struct {
            const char* how;
            void (*draw)(C3DObject*);
        } ways[] = {
            {"textured subset", [](C3DObject* x) {
                 x->RenderSubsetTextured(0);
                 // The point list, the count of 99 and the CW cull are ignored, and the whole
                 // record still draws as a full-window triangle list.
                 x->DrawPrimitives(0, 99, 1, PRIMITIVE_POINT_LIST, CULL_CW);
                 // EndRender must pop the matrix that RenderSubsetTextured pushed, or the depth
                 // check below fails.
                 x->EndRender(0);
             }},
            {"draw subset", [](C3DObject* x) {
                 x->RenderSubsetTextured(0);
                 x->DrawSubset(0);
                 x->EndRender(0);
             }},
            {"all subsets", [](C3DObject* x) { x->RenderAllSubsets(); }},
            {"one subset", [](C3DObject* x) { x->RenderSubset(0); }}};
        for (const auto& w : ways) {
            engine->ClearAll();
            w.draw(o);
            // Two opposite corners are checked so that both triangles of the quad are shown to be
            // drawn.
            EXPECT_TRUE(NearColour(PixelAt(5, 40), 0xFF8040C0)) << w.how;
            EXPECT_TRUE(NearColour(PixelAt(60, 5), 0xFF8040C0)) << w.how;
            EXPECT_EQ(GetInt(GL_MODELVIEW_STACK_DEPTH), depth) << w.how << ": the matrix is popped";
        }
        EXPECT_EQ(engine->DestroyObject(o), ERR_OK);
    }
}

TEST_F(GLObject, ScissorTakesDesignCoordinates) {
    ctx->m_nVirtualWidth = 128;
    ctx->m_nVirtualHeight = 96;
    // A 128 by 96 design at scale 0.5 maps design coordinates to pixels at half size.
    ctx->m_vScale[0] = ctx->m_vScale[1] = 0.5f;
    // The design rectangle of 64 by 48 becomes the pixel rectangle from (0, 0) to (32, 24).
    engine->m_pCamera->SetScissor(0, 0, 64, 48);  // the design's top-left quarter
    C3DObject* o = engine->CreateObject(OBJECT_SCREEN, RENDER_STATE_BLOCK);
    ASSERT_NE(o, nullptr);
    ScreenQuad(o, 0, 0, kWidth, kHeight, 0xFFFFFFFF);
    o->Render();
    // Scissoring is switched off before any pixel is read; the draw has already been clipped, so
    // this does not change the result.
    engine->m_pCamera->DisableScissor();
    EXPECT_TRUE(NearColour(PixelAt(8, 8), 0xFFFFFFFF));
    // x = 40 is past the 32-pixel edge of the scissor, and in the next check y = 30 is past its
    // 24-pixel edge.
    EXPECT_TRUE(NearColour(PixelAt(40, 8), 0xFF183848));
    EXPECT_TRUE(NearColour(PixelAt(8, 30), 0xFF183848));
}

}  // namespace
