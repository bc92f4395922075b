/*
 * Tests the raw model mesh C3DObjectRaw, and the memory renderer's objects that load and save it.
 * Model files are built as byte strings from little-endian words and floats: Header gives the
 * 20-byte header of mesh, vertex and index counts, kind and flags, and Read feeds the bytes
 * through MakeFromAddress under a .3dx name. The builder adds meshes and vertices in order and
 * BuildIndices finishes them. BuildTwoMeshes makes the shared two-mesh model, which Written turns
 * into kind 32 bytes for round trips, file saves and archive entries. Later tests hand that model
 * to objects and follow its texture to a folder, a compiled-in lookup or an archive.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include "MemoryRenderer.h"
#include "PictureFixtures.h"
#include "StreamBytes.h"
#include "TestSupport.h"
#include "Vask3D/3DCamera.h"
#include "Vask3D/3DObjectRaw.h"
#include "VaskUtils/Bytes.h"
#include "VaskUtils/UtilsString.h"

namespace {

using vasktest::F32;
using picturetest::PackEntry;
using vasktest::LE32;
// Low byte first: 0x0102 becomes the bytes 0x02, 0x01.
std::string LE16(u16 v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string Words(std::initializer_list<u32> words) {
    std::string s;
    for (u32 w : words) s += LE32(w);
    return s;
}
std::string Floats(std::initializer_list<f32> values) {
    std::string s;
    for (f32 v : values) s += F32(v);
    return s;
}
// Five words, 20 bytes, which is why tests skip a header with substr(20) and find the first record
// at offset 20.
std::string Header(u32 meshes, u32 vertices, u32 indices, u32 kind, u32 flags) {
    return Words({meshes, vertices, indices, kind, flags});
}

class Model : public ::testing::Test {
protected:
    // The .3dx name is what selects the model reader; FilesByExtension shows other extensions
    // refused.
    Result Read(C3DObjectRaw* raw, const std::string& bytes) {
        return raw->MakeFromAddress(bytes.data(), static_cast<u32>(bytes.size()), u"m.3dx");
    }

    std::string Written(C3DObjectRaw* raw, u32 flags) {
        // A growable stream with no initial buffer, so the result holds exactly the bytes
        // WriteStream produced.
        CStream_Static s(STREAM_WRITE | STREAM_NO_BUFFER | STREAM_GROWABLE, nullptr, 0);
        EXPECT_EQ(s.Open(), ERR_OK);
        EXPECT_EQ(raw->WriteStream(&s, flags), ERR_OK);
        return std::string(reinterpret_cast<const char*>(s.GetData()), s.GetSize());
    }

    // A red quad (triangle list, textured) and a green triangle, built mesh
    // by mesh.
    void BuildTwoMeshes(C3DObjectRaw* raw) {
        // Six vertices make the quad as two triangles; its CULL_CCW survives loading into an
        // object only when the object sets no cull flag.
        ASSERT_EQ(raw->AddMeshes(1, PRIMITIVE_TRIANGLE_LIST, CULL_CCW, 1, 2, 3, "quad"), ERR_OK);
        const f32 quad[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
        for (const auto& p : quad) {
            ASSERT_EQ(raw->AddVertex(0, p[0], p[1], 0.5f, 0xFFFF0000u, p[0], 1 - p[1], 0, 0, 1,
                                     0x11223344u),
                      ERR_OK);
        }
        // The triangle's x runs 2, 3, 4, with y 1 only for the last and z -1, so the model's box
        // reaches x 4 and z -1.
        ASSERT_EQ(raw->AddMeshes(1, PRIMITIVE_TRIANGLE_LIST, CULL_NONE, 0, 0, 0, "tri"), ERR_OK);
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(raw->AddVertex(1, 2.0f + k, k == 2 ? 1.0f : 0.0f, -1.0f, 0xFF00FF00u, 0, 0,
                                     0, 1, 0, 0),
                      ERR_OK);
        }
        ASSERT_EQ(raw->SetMeshTexture(0, "demo.png", CREATE_SHARED, 0x52), ERR_OK);
        // Set directly so that round trips compare a non-default material; the builder's default
        // power is 20.
        raw->m_pData->m_pMaterials[1].m_vDiffuse[0] = 0.25f;
        raw->m_pData->m_pMaterials[1].m_fPower = 7.0f;
        // After this the model has 9 vertices and 9 indices, with the triangle starting at vertex
        // 6 and index 6.
        ASSERT_EQ(raw->BuildIndices(), ERR_OK);
    }

    memrender::MemoryWorld<> w;
};

// ---- builder ----------------------------------------------------------------

TEST_F(Model, BuilderKeepsMeshesInOrder) {
    C3DObjectRaw raw(w.ctx);
    ASSERT_EQ(raw.AddMeshes(2, PRIMITIVE_TRIANGLE_LIST, CULL_NONE, 0, 0, 0, ""), ERR_OK);
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(raw.AddVertex(1, f32(k), 0, 0, 0, 0, 0, 0, 0, 0, 0), ERR_OK);
    }
    // a vertex for mesh 0 now would land in mesh 1's run
    EXPECT_EQ(raw.AddVertex(0, 9, 9, 9, 0, 0, 0, 0, 0, 0, 0), ERR_FAIL);
    // Only meshes 0 and 1 exist.
    EXPECT_EQ(raw.AddVertex(2, 9, 9, 9, 0, 0, 0, 0, 0, 0, 0), ERR_FAIL);
    ASSERT_EQ(raw.BuildIndices(), ERR_OK);
    const RawMeshData* d = raw.m_pData;
    ASSERT_EQ(d->m_nVertexCount, 3u);
    // Mesh 0 got no vertices, so mesh 1's run starts at vertex 0 and index 0, and its three
    // indices make one triangle.
    EXPECT_EQ(d->m_pRecords[0].m_nVertexCount, 0u);
    const S3DMeshRecord& r = d->m_pRecords[1];
    EXPECT_EQ(r.m_nId, 1u);
    EXPECT_EQ(r.m_nLink, -1);
    EXPECT_EQ(r.m_nStartIndex, 0u);
    EXPECT_EQ(r.m_nFirstVertex, 0u);
    EXPECT_EQ(r.m_nPrimitiveCount, 1u);
    EXPECT_EQ(std::vector<u32>(d->m_pIndices, d->m_pIndices + 3), (std::vector<u32>{0, 1, 2}));
    // Defaults for a mesh given nothing: power 20 and texture flags 0.
    EXPECT_FLOAT_EQ(d->m_pMaterials[0].m_fPower, 20.0f);
    EXPECT_EQ(d->m_pTextureFlags[0], 0u);
}

TEST_F(Model, PrimitiveCountsFollowTheType) {
    struct Case {
        u32 type, indices, primitives;
    };
    // Counts from the index totals: a strip of 2 gives 0, a line strip of 5 gives 4, 5 points give
    // 5, a list of 7 gives 2 whole triangles, a fan of 4 gives 2, and a line list of 5 gives 2
    // whole lines.
    const Case cases[] = {{PRIMITIVE_TRIANGLE_STRIP, 2, 0}, {PRIMITIVE_LINE_STRIP, 5, 4},
                          {PRIMITIVE_POINT_LIST, 5, 5},     {PRIMITIVE_TRIANGLE_LIST, 7, 2},
                          {PRIMITIVE_TRIANGLE_FAN, 4, 2},   {PRIMITIVE_LINE_LIST, 5, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        C3DObjectRaw raw(w.ctx);
        ASSERT_EQ(raw.AddMeshes(1, c.type, CULL_NONE, 0, 0, 0, nullptr), ERR_OK);
        // Each vertex added becomes one index after BuildIndices; the results are not checked
        // here.
        for (u32 k = 0; k < c.indices; ++k) raw.AddVertex(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        ASSERT_EQ(raw.BuildIndices(), ERR_OK);
        EXPECT_EQ(raw.m_pData->m_pRecords[0].m_nPrimitiveCount, c.primitives);
    }
}

TEST_F(Model, BoundsAndNamesStayInsideTheirArrays) {
    C3DObjectRaw raw(w.ctx);
    f32 min[3], max[3];
    // An empty model leaves min at FLT_MAX and max at FLT_MIN.
    raw.GetBoundingBox(min, max);
    EXPECT_EQ(min[0], FLT_MAX);
    EXPECT_EQ(max[2], FLT_MIN);
    BuildTwoMeshes(&raw);
    raw.GetBoundingBox(min, max);
    EXPECT_FLOAT_EQ(min[2], -1.0f);
    EXPECT_FLOAT_EQ(max[0], 4.0f);
    raw.GetMeshBoundingBox(1, min, max);
    EXPECT_FLOAT_EQ(min[0], 2.0f);
    raw.m_pData->m_pRecords[1].m_nId = 99;  // as a damaged file could hold
    raw.GetMeshBoundingBox(1, min, max);
    // With the record's id no longer 1, mesh 1's box comes back empty.
    EXPECT_EQ(min[0], FLT_MAX);

    const std::string longName(400, 'n');
    ASSERT_EQ(raw.SetMeshTexture(1, longName.c_str(), 0, 0), ERR_OK);
    // The 400-character name is cut to 259 characters, which with its terminator fill 260 bytes.
    EXPECT_EQ(std::strlen(raw.m_pData->m_pTextureNames[1]), 259u);
    ASSERT_EQ(raw.AddMeshes(1, 1, 0, 0, 0, 0, longName.c_str()), ERR_OK);
    EXPECT_EQ(std::strlen(raw.m_pData->m_pMeshNames[2]), 259u);
}

TEST_F(Model, CopyMeshFollowsTheIndices) {
    // one mesh whose indices name its vertices backwards from base vertex 1
    const std::string file = Header(1, 4, 3, 8, MODEL_POSITION) +
                             Words({0, 1, 3, 0, 3, 1, PRIMITIVE_TRIANGLE_LIST, 0}) +
                             Floats({9, 9, 9, 1, 0, 0, 2, 0, 0, 3, 0, 0}) + Words({2, 1, 0});
    // The record words are read as id, base vertex, vertex count, start index, index count,
    // primitive count and type, then one more word; here vertices 1 to 3 sit at x 1, 2, 3 behind
    // an unused vertex 0, and indices 2, 1, 0 from base 1 name vertices 3, 2, 1.
    C3DObjectRaw source(w.ctx), copy(w.ctx);
    ASSERT_EQ(Read(&source, file), ERR_OK);
    ASSERT_EQ(copy.CopyMesh(0, &source), ERR_OK);
    ASSERT_EQ(copy.m_pData->m_nVertexCount, 3u);
    // The copy takes vertices in index order, so its first vertex has x 3 and its third, at float
    // 6, has x 1.
    EXPECT_FLOAT_EQ(copy.m_pData->m_pPositions[0], 3.0f);
    EXPECT_FLOAT_EQ(copy.m_pData->m_pPositions[6], 1.0f);
    // The source has only mesh 0.
    EXPECT_EQ(copy.CopyMesh(1, &source), ERR_FAIL);
}

// ---- reading ----------------------------------------------------------------

TEST_F(Model, Kind8TriangleLoads) {
    const std::string file = Header(1, 3, 3, 8, MODEL_POSITION) +
                             Words({0, 0, 3, 0, 3, 1, 1, 0}) +
                             Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}) + Words({0, 1, 2});
    C3DObjectRaw raw(w.ctx);
    ASSERT_EQ(Read(&raw, file), ERR_OK);
    const RawMeshData* d = raw.m_pData;
    // The seventh record word, 1, comes back as PRIMITIVE_TRIANGLE_LIST.
    EXPECT_EQ(d->m_pRecords[0].m_nPrimitiveType, PRIMITIVE_TRIANGLE_LIST);
    EXPECT_EQ(d->m_pRecords[0].m_nLink, -1);
    EXPECT_FLOAT_EQ(d->m_pPositions[3], 1.0f);
    // Parts whose flag bits are absent come back zero, and a default material has ambient alpha 1.
    EXPECT_EQ(d->m_pDiffuse[1], 0u);
    EXPECT_EQ(d->m_pNormals[2], 0.0f);
    EXPECT_FLOAT_EQ(d->m_pMaterials[0].m_vAmbient[3], 1.0f);
    EXPECT_EQ(d->m_pIndices[2], 2u);
}

TEST_F(Model, Kind16IndexWidths) {
    const std::string head = Header(1, 3, 3, 16, MODEL_POSITION | MODEL_TEXTURE_NAME) +
                             Words({0, 0, 3, 0, 3, 1, 1, 0}) + LE32(5) + "a.png" +
                             Floats({0, 0, 0, 1, 0, 0, 0, 1, 0});
    C3DObjectRaw raw(w.ctx);
    // After the positions comes a width word: 1 reads 2-byte indices and 2 reads 4-byte ones; the
    // counted texture name before the positions is a length word followed by its bytes.
    ASSERT_EQ(Read(&raw, head + LE32(1) + LE16(2) + LE16(1) + LE16(0)), ERR_OK);
    EXPECT_EQ(raw.m_pData->m_pIndices[0], 2u);
    EXPECT_EQ(raw.m_pData->m_nIndexWidth, 1u);
    EXPECT_STREQ(raw.m_pData->m_pTextureNames[0], "a.png");
    ASSERT_EQ(Read(&raw, head + LE32(2) + Words({1, 2, 0})), ERR_OK);
    EXPECT_EQ(raw.m_pData->m_pIndices[0], 1u);
    // no indices: no width field either
    const std::string points = Header(1, 1, 0, 16, MODEL_POSITION) +
                               Words({0, 0, 1, 0, 0, 0, PRIMITIVE_POINT_LIST, 0}) +
                               Floats({1, 2, 3});
    ASSERT_EQ(Read(&raw, points), ERR_OK);
    EXPECT_EQ(raw.m_pData->m_nIndexCount, 0u);
}

std::string Kind2Mesh(const std::string& name, u32 type, std::vector<u32> indices, u32 vertices) {
    // A 512-byte zero-padded texture name, 21 material floats, seven words ending in cull, type,
    // vertex count and index count, then 72 bytes per vertex, then the indices.
    std::string s = name + std::string(512 - name.size(), '\0');
    s += Floats({0, 0, 0, 0.5f, 0.25f, 1, 0, 0, 0, 0.1f, 0.2f, 0.3f, 0, 0, 0, 1, 1, 1, 0, 0, 0});
    s += Words({0, 0, 0, CULL_CW, type, vertices, static_cast<u32>(indices.size())});
    // Every vertex is alike except its fourth float, v, which the reader takes as position x.
    for (u32 v = 0; v < vertices; ++v) {
        s += Floats({0, 0, 0, f32(v), 1, 2, 0, 0, 0, 0, 0, 1}) + Words({0xFF0000FFu, 7}) +
             Floats({0, 0, 0.5f, 0.75f});
    }
    for (u32 i : indices) s += LE32(i);
    return s;
}

TEST_F(Model, Kind2MeshesFollowEachOther) {
    const std::string file = Header(2, 5, 6, 2, MODEL_VERTEX_ALL) +
                             Kind2Mesh("one.png", PRIMITIVE_TRIANGLE_LIST, {0, 1, 2}, 3) +
                             Kind2Mesh("two.png", PRIMITIVE_TRIANGLE_STRIP, {1, 0, 1}, 2);
    C3DObjectRaw raw(w.ctx);
    ASSERT_EQ(Read(&raw, file), ERR_OK);
    const RawMeshData* d = raw.m_pData;
    // Mesh 1 follows mesh 0's 3 vertices and 3 indices; its strip of 3 indices makes 1 primitive.
    const S3DMeshRecord& r = d->m_pRecords[1];
    EXPECT_EQ(r.m_nId, 1u);
    EXPECT_EQ(r.m_nFirstVertex, 3u);
    EXPECT_EQ(r.m_nStartIndex, 3u);
    EXPECT_EQ(r.m_nPrimitiveCount, 1u);
    EXPECT_EQ(r.m_nCullMode, CULL_CW);
    EXPECT_STREQ(d->m_pTextureNames[1], "two.png");
    // The file holds no texture flags, yet these come back as CREATE_SHARED and 0x52.
    EXPECT_EQ(d->m_pTextureCreationFlags[1], CREATE_SHARED);
    EXPECT_EQ(d->m_pTextureFlags[1], 0x52u);
    // Diffuse is taken from the second material triple, with alpha 0, and ambient from the fourth.
    EXPECT_FLOAT_EQ(d->m_pMaterials[0].m_vDiffuse[1], 0.25f);
    EXPECT_EQ(d->m_pMaterials[0].m_vDiffuse[3], 0.0f);
    EXPECT_FLOAT_EQ(d->m_pMaterials[0].m_vAmbient[2], 0.3f);
    // Vertex 4 is mesh 1's second vertex, so its x is 1 and its specular is 7.
    EXPECT_FLOAT_EQ(d->m_pPositions[3 * 4], 1.0f);
    EXPECT_EQ(d->m_pSpecular[4], 7u);
    EXPECT_FLOAT_EQ(d->m_pUVs[2 * 4 + 1], 0.75f);

    // The same mesh bytes behind a header with other flags are refused.
    const std::string noUV = Header(2, 5, 6, 2, 0x000F0000) + file.substr(20);
    EXPECT_EQ(Read(&raw, noUV), ERR_FAIL);
}

TEST_F(Model, Kind4MeshesCarryTheirOwnArrays) {
    const u32 flags = MODEL_POSITION | MODEL_DIFFUSE | MODEL_TEXTURE_NAME | MODEL_TEXTURE_FLAGS |
                      MODEL_MATERIAL;
    std::string name(128, '\0');
    name.replace(0, 5, "k.png");
    std::string material;
    for (int i = 0; i < 17; ++i) material += F32(f32(i));
    // The 128-byte name and a texture-flags word come before the record; with base vertex 1, the
    // three entries of position and diffuse fill vertices 1 to 3, and the 17 material floats, 0 to
    // 16, end with power 16.
    const std::string file = Header(1, 4, 3, 4, flags) + name + LE32(0x99) +
                             Words({0, 1, 3, 0, 3, 1, 1, 2}) + material +
                             Floats({1, 1, 1}) + LE32(0xFF123456u) + Floats({2, 2, 2}) +
                             LE32(0) + Floats({3, 3, 3}) + LE32(0) + Words({0, 1, 2});
    C3DObjectRaw raw(w.ctx);
    ASSERT_EQ(Read(&raw, file), ERR_OK);
    const RawMeshData* d = raw.m_pData;
    EXPECT_FLOAT_EQ(d->m_pPositions[3], 1.0f);  // vertex 1 = base vertex + 0
    EXPECT_EQ(d->m_pDiffuse[1], 0xFF123456u);
    EXPECT_EQ(d->m_pTextureFlags[0], 0x99u);
    EXPECT_FLOAT_EQ(d->m_pMaterials[0].m_fPower, 16.0f);
    // Emissive starts at the thirteenth material float, value 12.
    EXPECT_FLOAT_EQ(d->m_pMaterials[0].m_vEmissive[0], 12.0f);
}

TEST_F(Model, DamagedFilesAreRefused) {
    auto kind8 = [](std::initializer_list<u32> record, std::initializer_list<u32> indices,
                    u32 vertices = 3) {
        // Every vertex gets a zero position, so only the record and the indices decide each case.
        std::string s = Header(1, vertices, static_cast<u32>(indices.size()), 8, MODEL_POSITION) +
                        Words(record);
        for (u32 v = 0; v < vertices; ++v) s += Floats({0, 0, 0});
        return s + Words(indices);
    };
    struct Case {
        const char* label;
        std::string file;
    };
    // Worked cases: base 1 plus 3 vertices needs 4 of the header's 3; start 1 plus 3 indices needs
    // 4; index 2 from base 1 is vertex 3, past the last; two triangles need 6 indices but only 3
    // are given; a name of 260 is one over the 259 kept.
    const Case cases[] = {
        {"kind 7", Header(0, 0, 0, 7, 0)},
        {"id past the meshes", kind8({1, 0, 3, 0, 3, 1, 1, 0}, {0, 1, 2})},
        {"vertices past the header's", kind8({0, 1, 3, 0, 3, 1, 1, 0}, {0, 1, 2})},
        {"indices past the header's", kind8({0, 0, 3, 1, 3, 1, 1, 0}, {0, 1, 2})},
        {"index past the vertices", kind8({0, 0, 3, 0, 3, 1, 1, 0}, {0, 1, 3})},
        {"index past the vertices from the base", kind8({0, 1, 2, 0, 3, 1, 1, 0}, {0, 1, 2})},
        {"more primitives than indices", kind8({0, 0, 3, 0, 3, 2, 1, 0}, {0, 1, 2})},
        {"header counts past the file", Header(1, 0x10000000u, 3, 8, MODEL_POSITION)},
        {"mesh count past the file", Header(0x08000000u, 0, 0, 32, 0)},
        {"vertex count without attributes past the file", Header(0, 0x7FFFFFFFu, 0, 32, 0)},
        {"counted name of 260",
         Header(1, 0, 0, 32, MODEL_MESH_NAME) + Words({0, 0, 0, 0, 0, 0, 0, 5, 0}) + LE32(260) +
             std::string(260, 'x')},
        {"kind 2 name of 300",
         Header(1, 3, 3, 2, MODEL_VERTEX_ALL) + Kind2Mesh(std::string(300, 'x'), 1, {0, 1, 2}, 3)},
        {"kind 2 totals past the header",
         Header(1, 2, 3, 2, MODEL_VERTEX_ALL) + Kind2Mesh("a", 1, {0, 1, 2}, 3)},
        {"kind 4 base vertex past the header",
         Header(1, 1, 1, 4, MODEL_POSITION) + Words({0, 5, 1, 0, 1, 1, 5, 0}) + Floats({0, 0, 0}) +
             LE32(0)},
        {"modifier frame count 0",
         Header(1, 0, 0, 32, MODEL_MODIFIERS) + Words({0, 0, 0, 0, 0, 0, 0, 5, 0}) +
             Words({7, 7, 7, 0}) + Words({2, 0}) + F32(1.0f) + Words({1, 0, 0})},
    };
    // A fresh raw per case, so no earlier success leaves data behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        C3DObjectRaw raw(w.ctx);
        EXPECT_EQ(Read(&raw, c.file), ERR_FAIL);
    }
}

TEST_F(Model, WriterLayouts) {
    C3DObjectRaw raw(w.ctx);
    BuildTwoMeshes(&raw);
    const RawMeshData* d = raw.m_pData;
    // flags 0: header, nine words per mesh, index width and indices
    const std::string bare = Written(&raw, 0);
    // 20 header bytes, 36 per mesh, a 4-byte width and nine 4-byte indices: 132 bytes.
    EXPECT_EQ(bare.size(), 20u + 2 * 36 + 4 + 9 * 4);
    // Bytes 12 to 19 hold the kind, 32, and the flags.
    EXPECT_EQ(bare.substr(12, 8), LE32(32) + LE32(0));
    // The second record opens with id 1, link -1 written as 0xFFFFFFFF, and 6.
    EXPECT_EQ(bare.substr(20 + 36, 12), Words({1, 0xFFFFFFFFu, 6}));

    raw.m_pData->m_nIndexWidth = 1;
    // Width 1 halves each index to 2 bytes: 114 bytes.
    const std::string narrow = Written(&raw, 0);
    EXPECT_EQ(narrow.size(), 20u + 2 * 36 + 4 + 9 * 2);

    // empty names with their bits: a zero length and no bytes
    const std::string names = Written(&raw, MODEL_MESH_NAME | MODEL_TEXTURE_NAME);
    EXPECT_EQ(names.substr(20 + 36, 4), LE32(4));  // "quad"
    // The second record starts after the first's 36 bytes and its two counted names: 4 plus "quad"
    // and 4 plus "demo.png".
    const std::size_t second = 20 + 36 + 8 + 4 + 8;
    EXPECT_EQ(names.substr(second + 36, 7), LE32(3) + "tri");
    EXPECT_EQ(names.substr(second + 36 + 7, 4), LE32(0));

    // modifier bit without a table: one 0
    const std::string mods = Written(&raw, MODEL_MODIFIERS);
    // The width is still 1 from above, so the only difference from narrow is the trailing 0.
    EXPECT_EQ(mods.size(), narrow.size() + 4);
    EXPECT_EQ(mods.substr(mods.size() - 4), LE32(0));
    EXPECT_EQ(d->m_nMeshCount, 2u);
}

TEST_F(Model, Kind32RoundTripsEveryPart) {
    C3DObjectRaw raw(w.ctx);
    BuildTwoMeshes(&raw);
    // Two alpha keys, the first valued 1, attached to mesh 1 only.
    S3DModifierKey3 alpha[2] = {{0, 2.0f, {}}, {0, 1.0f, {}}};
    alpha[0].m_fValue = 1.0f;
    C3DObjectModifier* fade = CreateObjectModifier(MODIFIER_DIRECT_ALPHA, w.ctx);
    ASSERT_EQ(fade->CreateKeys(nullptr, 1, alpha, 2, 0, 1.0f), ERR_OK);
    ASSERT_EQ(raw.SetModifier(1, MODIFIER_DIRECT_ALPHA, fade), ERR_OK);

    const std::string file = Written(&raw, MODEL_ALL);
    C3DObjectRaw back(w.ctx);
    ASSERT_EQ(Read(&back, file), ERR_OK);
    const RawMeshData *a = raw.m_pData, *b = back.m_pData;
    ASSERT_EQ(b->m_nMeshCount, 2u);
    // 6 quad vertices plus 3 triangle vertices, and as many indices.
    ASSERT_EQ(b->m_nVertexCount, 9u);
    ASSERT_EQ(b->m_nIndexCount, 9u);
    EXPECT_EQ(std::memcmp(a->m_pPositions, b->m_pPositions, 9 * 12), 0);
    EXPECT_EQ(std::memcmp(a->m_pNormals, b->m_pNormals, 9 * 12), 0);
    EXPECT_EQ(std::memcmp(a->m_pUVs, b->m_pUVs, 9 * 8), 0);
    EXPECT_EQ(std::memcmp(a->m_pDiffuse, b->m_pDiffuse, 9 * 4), 0);
    EXPECT_EQ(std::memcmp(a->m_pSpecular, b->m_pSpecular, 9 * 4), 0);
    EXPECT_EQ(std::memcmp(a->m_pIndices, b->m_pIndices, 9 * 4), 0);
    EXPECT_EQ(std::memcmp(a->m_pRecords, b->m_pRecords, 2 * sizeof(S3DMeshRecord)), 0);
    EXPECT_EQ(std::memcmp(a->m_pMaterials, b->m_pMaterials, 2 * sizeof(S3DMaterial)), 0);
    EXPECT_EQ(std::memcmp(a->m_pExtras, b->m_pExtras, 6 * 4), 0);
    EXPECT_STREQ(b->m_pMeshNames[0], "quad");
    EXPECT_STREQ(b->m_pTextureNames[0], "demo.png");
    EXPECT_EQ(b->m_pTextureCreationFlags[0], CREATE_SHARED);
    EXPECT_EQ(b->m_pTextureFlags[0], 0x52u);
    ASSERT_NE(back.GetModifier(1, MODIFIER_DIRECT_ALPHA), nullptr);
    EXPECT_EQ(back.GetModifier(0, MODIFIER_DIRECT_ALPHA), nullptr);
    EXPECT_EQ(back.GetModifier(1, MODIFIER_DIRECT_ALPHA)->m_nFrameCount, 2u);
    // Writing the reloaded model gives the same bytes.
    EXPECT_EQ(Written(&back, MODEL_ALL), file);

    // parts without their bit read back empty or default
    ASSERT_EQ(Read(&back, Written(&raw, MODEL_POSITION)), ERR_OK);
    EXPECT_EQ(back.m_pData->m_pDiffuse[0], 0u);
    EXPECT_STREQ(back.m_pData->m_pTextureNames[0], "");
    EXPECT_FLOAT_EQ(back.m_pData->m_pMaterials[1].m_fPower, 20.0f);
    EXPECT_EQ(back.m_pData->m_ppModifiers, nullptr);

    // a section that starts with 0, and a mesh marker 0: no modifiers
    std::string quiet = Written(&raw, MODEL_POSITION);
    // The position-only body is reused under a header that adds the modifier bit, followed by a
    // section that starts with 0.
    ASSERT_EQ(Read(&back, Header(2, 9, 9, 32, MODEL_POSITION | MODEL_MODIFIERS) + quiet.substr(20) +
                              LE32(0)),
              ERR_OK);
    EXPECT_EQ(back.m_pData->m_ppModifiers, nullptr);
    // Here the section's first word is not 0, but the mesh marker that follows is, so mesh 1 still
    // gets no modifier.
    ASSERT_EQ(Read(&back, Header(2, 9, 9, 32, MODEL_POSITION | MODEL_MODIFIERS) + quiet.substr(20) +
                              Words({7, 0, 0})),
              ERR_OK);
    EXPECT_EQ(back.GetModifier(1, MODIFIER_DIRECT_ALPHA), nullptr);

    // cut anywhere, the full file fails cleanly
    for (std::size_t n = 0; n < file.size(); ++n) {
        C3DObjectRaw cut(w.ctx);
        EXPECT_EQ(Read(&cut, file.substr(0, n)), ERR_FAIL) << n;
    }
}

TEST_F(Model, FilesByExtension) {
    vasktest::TempDir dir;
    C3DObjectRaw raw(w.ctx);
    BuildTwoMeshes(&raw);
    const std::u16string upper = FromUtf8((dir / "MODEL.3DX").string());
    // The upper-case .3DX extension is accepted for both save and load.
    ASSERT_EQ(raw.SaveToFile(upper.c_str(), MODEL_ALL), ERR_OK);
    C3DObjectRaw back(w.ctx);
    ASSERT_EQ(back.LoadFromFile(upper.c_str()), ERR_OK);
    EXPECT_EQ(back.m_pData->m_nVertexCount, 9u);

    // another format leaves an existing file as it was
    const auto other = dir.Write("model.3ds", "keep");
    const std::u16string otherPath = FromUtf8(other.string());
    EXPECT_EQ(raw.SaveToFile(otherPath.c_str(), MODEL_ALL), ERR_FAIL);
    EXPECT_EQ(vasktest::ReadFileBytes(other), "keep");
    EXPECT_EQ(back.LoadFromFile(otherPath.c_str()), ERR_FAIL);
    // When loading from an address the extension decides too: .obj is refused.
    EXPECT_EQ(back.MakeFromAddress("x", 1, u"a.obj"), ERR_FAIL);
    const std::u16string missing = FromUtf8((dir / "none.3dx").string());
    EXPECT_EQ(back.LoadFromFile(missing.c_str()), ERR_FAIL);
}

// ---- 3D objects -------------------------------------------------------------

TEST_F(Model, ObjectsLoadModelsWithTheirSubsets) {
    C3DObjectRaw raw(w.ctx);
    BuildTwoMeshes(&raw);
    const std::string file = Written(&raw, MODEL_ALL);

    // without texturing: a complete object and no texture asked for
    auto* plain = w.NewObject(OBJECT_NORMAL, RENDER_CULL_CW);
    ASSERT_EQ(plain->LoadFromAddress(file.data(), static_cast<u32>(file.size()), u"scene.3dx"),
              ERR_OK);
    EXPECT_EQ(std::u16string(plain->m_pszName), u"scene.3dx");
    ASSERT_EQ(plain->m_nSubsetCount, 2u);
    ASSERT_EQ(plain->m_Vertices.size(), 9u);
    // Vertex 7 is the triangle's second vertex, x 2 + 1 = 3.
    EXPECT_FLOAT_EQ(plain->m_Vertices[7].position[0], 3.0f);
    EXPECT_EQ(plain->m_Vertices[0].diffuse, 0xFFFF0000u);
    EXPECT_EQ(plain->m_Vertices[0].specular, 0x11223344u);
    S3DIndexRecord r{};
    plain->GetSubsetRecord(1, &r);
    // Subset 1 starts after the quad's 6 vertices and 6 indices.
    EXPECT_EQ(r.m_nFirstVertex, 6u);
    EXPECT_EQ(r.m_nStartIndex, 6u);
    EXPECT_EQ(r.m_nCullMode, CULL_CW);  // the object's cull flag wins
    EXPECT_FLOAT_EQ(plain->m_pMaterials[1].m_fPower, 7.0f);
    plain->Lock();
    // Index 8 is the triangle's third and reads 2, counted from the subset's first vertex; the
    // read is inside a lock, as the memory renderer requires.
    EXPECT_EQ(plain->GetIndex(8), 2u);
    plain->Unlock(0);

    // textured: the missing texture is reported, the object still complete
    auto* textured = w.NewObject(OBJECT_NORMAL, RENDER_TEXTURE);
    vasktest::TempDir dir;
    const std::u16string folder = FromUtf8(dir.Path().string() + "/");
    const std::u16string path = FromUtf8((dir / "scene.3dx").string());
    // The raw save replaces the plain one, so the file read next names demo.png.
    ASSERT_EQ(plain->SaveToFile(path.c_str(), MODEL_ALL & ~MODEL_TEXTURE_NAME), ERR_OK);
    ASSERT_EQ(raw.SaveToFile(path.c_str(), MODEL_ALL), ERR_OK);
    w.ctx->m_nPathPrefixLength = -1;
    // The folder holds no demo.png, so loading reports ERR_TEXTURE_MISSING and records "Missing
    // file: " followed by folder and name, yet keeps the name and the subsets.
    EXPECT_EQ(textured->LoadFromFile(path.c_str(), folder.c_str()), ERR_TEXTURE_MISSING);
    EXPECT_EQ(w.ctx->m_nLastError, ERR_TEXTURE_MISSING);
    EXPECT_EQ(std::u16string(w.ctx->m_szLastError), u"Missing file: " + folder + u"demo.png");
    EXPECT_EQ(std::u16string(textured->m_pszName), u"scene.3dx");
    EXPECT_EQ(textured->m_nSubsetCount, 2u);
    textured->GetSubsetRecord(0, &r);
    // With no cull flag on this object, the mesh's own CULL_CCW is kept.
    EXPECT_EQ(r.m_nCullMode, CULL_CCW);
    // no source for the texture at all
    EXPECT_EQ(textured->LoadFromFile(path.c_str(), nullptr), ERR_FAIL);
    EXPECT_EQ(textured->m_nSubsetCount, 2u);

    // a damaged model builds nothing and keeps the old name
    EXPECT_EQ(plain->LoadFromAddress(file.data(), 40, u"cut.3dx"), ERR_FAIL);
    EXPECT_EQ(std::u16string(plain->m_pszName), u"scene.3dx");
}

TEST_F(Model, ObjectsSaveWhatTheyHold) {
    C3DObjectRaw raw(w.ctx);
    BuildTwoMeshes(&raw);
    auto* o = w.NewObject();
    ASSERT_EQ(o->LoadFromRaw(&raw, nullptr, nullptr, nullptr), ERR_OK);
    C3DObjectRaw saved(w.ctx);
    // Saving takes the subsets, materials and vertices back out of the object.
    ASSERT_EQ(o->SaveToRaw(&saved, 0), ERR_OK);
    const RawMeshData *a = raw.m_pData, *b = saved.m_pData;
    EXPECT_EQ(b->m_nIndexWidth, 1u);  // the object's 16-bit table
    EXPECT_EQ(std::memcmp(a->m_pPositions, b->m_pPositions, 9 * 12), 0);
    EXPECT_EQ(std::memcmp(a->m_pUVs, b->m_pUVs, 9 * 8), 0);
    EXPECT_EQ(std::memcmp(a->m_pRecords, b->m_pRecords, 2 * sizeof(S3DMeshRecord)), 0);
    EXPECT_EQ(std::memcmp(a->m_pMaterials, b->m_pMaterials, 2 * sizeof(S3DMaterial)), 0);
    EXPECT_EQ(std::memcmp(a->m_pIndices, b->m_pIndices, 9 * 4), 0);

    auto* empty = w.NewObject();
    // An object with nothing loaded has nothing to save.
    EXPECT_EQ(empty->SaveToFile(u"never.3dx", MODEL_ALL), ERR_FAIL);
}

const u8 kPicture[3] = {1, 2, 3};

// Answers only for demo.png, handing out kPicture's address and size; every other name fails.
Result FindCompiledIn(const char16_t* name, StaticResource* record) {
    if (std::u16string(name) != u"demo.png") return ERR_FAIL;
    record->m_nSize = sizeof(kPicture);
    record->m_pData = kPicture;
    return ERR_OK;
}

TEST_F(Model, CompiledInTexturesAreHandedToTheObject) {
    C3DObjectRaw raw(w.ctx);
    BuildTwoMeshes(&raw);
    const std::string file = Written(&raw, MODEL_ALL);
    w.ctx->m_pfnStaticLookup = FindCompiledIn;
    auto* o = w.NewObject(OBJECT_NORMAL, RENDER_MULTITEXTURE);
    // found, but pictures cannot be decoded by this object: reported missing
    EXPECT_EQ(o->LoadFromAddress(file.data(), static_cast<u32>(file.size()), nullptr), ERR_FAIL);
    EXPECT_EQ(o->LoadFromAddress(file.data(), static_cast<u32>(file.size()), u"a.3dx"),
              ERR_TEXTURE_MISSING);
    // The found bytes reach the context's memory resource unchanged, by address and size.
    EXPECT_EQ(w.ctx->m_MemoryResource.m_pData, kPicture);
    EXPECT_EQ(w.ctx->m_MemoryResource.m_nSize, 3u);
    EXPECT_EQ(std::u16string(w.ctx->m_szLastError), u"Missing file: demo.png");
    EXPECT_EQ(std::u16string(o->m_pszName), u"a.3dx");
    raw.SetMeshTexture(0, "other.png", 0, 0);
    const std::string other = Written(&raw, MODEL_ALL);
    // Cleared so the next check can see whether other.png, which the lookup does not know, fills
    // it.
    w.ctx->m_MemoryResource = MemoryResource{};
    EXPECT_EQ(o->LoadFromAddress(other.data(), static_cast<u32>(other.size()), u"b.3dx"),
              ERR_TEXTURE_MISSING);
    EXPECT_EQ(w.ctx->m_MemoryResource.m_pData, nullptr);
    // The hook is removed before the world goes.
    w.ctx->m_pfnStaticLookup = nullptr;
}

TEST_F(Model, ObjectsLoadFromArchivesAndLookTexturesUpThere) {
    C3DObjectRaw raw(w.ctx);
    BuildTwoMeshes(&raw);
    const std::string model = Written(&raw, MODEL_ALL);
    vasktest::TempDir dir;
    // An archive of two entries; PackerFindEntry below points the main entry at one of them by
    // name.
    const auto pak = dir.Write("main.pak", PackEntry("scene.3dx", model) + PackEntry("x.bin", "x"));
    const std::u16string pakPath = FromUtf8(pak.string());

    PackerEntry& entry = w.ctx->m_MainPacker;
    entry.m_pFile = std::fopen(pak.string().c_str(), "rb");
    ASSERT_NE(entry.m_pFile, nullptr);
    // Installed so that lookups by name go through the archive.
    w.ctx->m_pfnPackerFindEntry = PackerFindEntry;
    ASSERT_EQ(PackerFindEntry(u"scene.3dx", &entry), ERR_OK);

    // the texture lookup reuses the record the model came from
    auto* o = w.NewObject(OBJECT_NORMAL, RENDER_TEXTURE);
    // demo.png is not in the archive, so the object is built but reports the texture missing.
    EXPECT_EQ(o->LoadFromPacker(&entry), ERR_TEXTURE_MISSING);
    EXPECT_EQ(std::u16string(o->m_pszName), u"scene.3dx");
    EXPECT_EQ(std::u16string(w.ctx->m_szLastError), u"Missing file: demo.png");
    EXPECT_EQ(o->m_nSubsetCount, 2u);

    // the model's raw mesh refuses entries of other formats
    ASSERT_EQ(PackerFindEntry(u"x.bin", &entry), ERR_OK);
    C3DObjectRaw other(w.ctx);
    EXPECT_EQ(other.LoadFromPacker(&entry), ERR_FAIL);
    // Closed and cleared so the context holds no open file after the test.
    std::fclose(entry.m_pFile);
    entry.m_pFile = nullptr;
}

}  // namespace
