/*
 * Builds stencil shadow volumes on an in-memory engine and checks their shape, limits and edge
 * bookkeeping, then checks how shaders take their names. Each test gets a shadow with two caster
 * slots. Mesh writes a one-subset object between Lock and Unlock, Bind passes it to SetCaster with
 * the fixture's world matrix and a clamp box, and Build fills that caster's side and cap vertex
 * lists from light 0. Each silhouette edge adds six vertices to each list, so one lit triangle
 * gives 18. The cases cover facing, primitive types, bad counts and indices, capacity, Release,
 * large vertex numbers and a closed cube.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "EngineTestKinds.h"
#include "MemoryRenderer.h"
#include "Vask3D/Math.h"
#include "VaskUtils/Packer.h"

using namespace enginetest;

namespace {

using Point = std::tuple<f32, f32, f32>;

// Unpacks count xyz triples from a flat float array, so positions compare whole.
std::vector<Point> Points(const f32* list, u32 count) {
    std::vector<Point> out;
    for (u32 i = 0; i < count; ++i) out.emplace_back(list[3 * i], list[3 * i + 1], list[3 * i + 2]);
    return out;
}

class ShadowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // g_Kinds is shared across tests, so it is reset before each shadow is made.
        g_Kinds.Reset();
        // Two slots: casters 0 and 1 are valid, and index 2 is out of range below.
        shadow = w.engine->CreateStencilShadow(2, 0x80000000u);
        ASSERT_NE(shadow, nullptr);
        // Identity, so volumes start in object space until a test moves the matrix.
        w.math.MatrixIdentity(world);
    }

    void Light(f32 x, f32 y, f32 z) {
        f32* p = w.ctx->m_aLights[0].m_vPosition;
        p[0] = x;
        p[1] = y;
        p[2] = z;
    }

    // One subset over the given positions and indices.
    CTestObject* Mesh(const std::vector<Point>& points, const std::vector<u32>& indices,
                      PrimitiveType type, u32 primitives) {
        // Create takes one subset, the vertex count and the index count. The record spans every
        // vertex and index with the caller's primitive type and count, which some cases set to
        // disagree with the indices on purpose.
        auto* o = static_cast<CTestObject*>(w.engine->CreateObject(OBJECT_NORMAL, 0));
        EXPECT_EQ(o->Create(1, static_cast<u32>(points.size()), static_cast<u32>(indices.size())),
                  ERR_OK);
        o->Lock();
        for (u32 i = 0; i < points.size(); ++i)
            o->SetVertexPosition(i, std::get<0>(points[i]), std::get<1>(points[i]),
                                 std::get<2>(points[i]));
        for (u32 k = 0; k < indices.size(); ++k) o->SetIndex(k, indices[k]);
        o->SetSubsetRecord(0, 0, static_cast<u32>(points.size()), 0,
                           static_cast<u32>(indices.size()), primitives, type, CULL_NONE, -1);
        o->Unlock(0);
        return o;
    }

    // The clamp box is a cube of half-size limit around the origin; the FLT_MAX default leaves
    // points unclamped in effect.
    void Bind(u32 i, C3DObject* o, f32 limit = FLT_MAX) {
        const f32 max[3] = {limit, limit, limit};
        const f32 min[3] = {-limit, -limit, -limit};
        // world is passed by pointer and the object keeps that same array, so editing world
        // changes later builds.
        shadow->SetCaster(i, o, world, max, min);
    }

    // Returns the slot by reference; tests also write its fields directly through
    // shadow->m_pCasters.
    const S3DShadowCaster& Caster(u32 i) { return shadow->m_pCasters[i]; }

    memrender::MemoryWorld<CTestEngine> w;
    C3DStencilShadow* shadow = nullptr;
    f32 world[16];
};

using ShadowBuild = ShadowTest;
using ShadowEdges = ShadowTest;

const std::vector<Point> kTriangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

TEST_F(ShadowBuild, OneTriangleFromThreeLights) {
    CTestObject* o = Mesh(kTriangle, {0, 1, 2}, PRIMITIVE_TRIANGLE_LIST, 1);
    Bind(0, o);
    // Three vertices give a capacity of 600 per list; the ten-vertex case below gives 2000, and
    // both fit 200 per mesh vertex.
    EXPECT_EQ(Caster(0).m_nVertexCapacity, 600u);

    struct Case {
        const char* label;
        f32 light[3];
        u32 vertices;
    };
    // 18 is three edges times six vertices. A triangle turned away builds nothing, while a light
    // in its plane still builds.
    const Case cases[] = {
        {"facing the light", {0, 0, -1}, 18},
        {"facing away", {0, 0, 1}, 0},
        {"edge on: counts as facing", {1, 0, 0}, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Light(c.light[0], c.light[1], c.light[2]);
        shadow->Build(0);
        EXPECT_EQ(Caster(0).m_nSideVertexCount, c.vertices);
        EXPECT_EQ(Caster(0).m_nCapVertexCount, c.vertices);
    }

    Light(0, 0, -1);
    shadow->Build(0);
    EXPECT_EQ(o->m_pMatrix, world) << "the object is left on the caster's matrix";
    // With the light at (0, 0, -1), each extruded point here lies 10 units further along +z than
    // its source. The first cap vertex is the triangle's centroid (1/3, 1/3, 0).
    const std::vector<Point> caps = Points(Caster(0).m_pCapVertices, 6);
    const f32 third = 1.0f / 3.0f;
    EXPECT_NEAR(std::get<0>(caps[0]), third, 1e-6f);
    EXPECT_NEAR(std::get<1>(caps[0]), third, 1e-6f);
    EXPECT_NEAR(std::get<2>(caps[0]), 0.0f, 1e-6f);
    EXPECT_NEAR(std::get<0>(caps[3]), third, 1e-6f);
    EXPECT_NEAR(std::get<2>(caps[3]), 10.0f, 1e-6f);
    // Sides: A, A', B then B, A', B' for the first edge (0, 1).
    const std::vector<Point> sides = Points(Caster(0).m_pSideVertices, 6);
    EXPECT_EQ(sides[0], Point(0, 0, 0));
    EXPECT_EQ(sides[1], Point(0, 0, 10));
    EXPECT_EQ(sides[2], Point(1, 0, 0));
    EXPECT_EQ(sides[5], Point(1, 0, 10));

    // The caster's world matrix moves the volume.
    w.math.MatrixTranslateXYZ(world, 5, 0, 0);
    shadow->Build(0);
    EXPECT_EQ(Points(Caster(0).m_pSideVertices, 1)[0], Point(5, 0, 0));
}

TEST_F(ShadowBuild, PrimitiveTypesAndSharedEdges) {
    // Two triangles of a square in z = 0, sharing the edge (1, 2) once each way.
    const std::vector<Point> square = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    // A flat fan of four triangles around the centre vertex 0.
    const std::vector<Point> fan = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {-1, 1, 0}, {-1, 0, 0}};
    struct Case {
        const char* label;
        const std::vector<Point>* points;
        std::vector<u32> indices;
        PrimitiveType type;
        u32 primitives;
        u32 vertices;
    };
    // Each remaining edge gives six vertices. The square's two triangles have six edges, the
    // shared pair cancels, and the four left give 24. Strips, lines and points give none. A
    // primitive count of 40 over three indices still builds the one whole triangle, while an index
    // past the four vertices drops it.
    const Case cases[] = {
        {"a shared edge cancels: four edges left", &square, {0, 1, 2, 2, 1, 3},
         PRIMITIVE_TRIANGLE_LIST, 2, 24},
        {"a fan gives its rim only", &fan, {0, 1, 2, 3, 4, 5}, PRIMITIVE_TRIANGLE_FAN, 4, 24},
        {"strip", &square, {0, 1, 2, 3}, PRIMITIVE_TRIANGLE_STRIP, 2, 0},
        {"line list", &square, {0, 1, 2, 3}, PRIMITIVE_LINE_LIST, 2, 0},
        {"line strip", &square, {0, 1, 2, 3}, PRIMITIVE_LINE_STRIP, 3, 0},
        {"point list", &square, {0, 1, 2, 3}, PRIMITIVE_POINT_LIST, 4, 0},
        // Records from a file: counts beyond the indices are not followed.
        {"primitive count beyond the indices", &square, {0, 1, 2}, PRIMITIVE_TRIANGLE_LIST, 40, 18},
        {"index value beyond the mesh", &square, {0, 1, 9}, PRIMITIVE_TRIANGLE_LIST, 1, 0},
    };
    // Every mesh here lies in z = 0, facing the light.
    Light(0, 0, -1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CTestObject* o = Mesh(*c.points, c.indices, c.type, c.primitives);
        // Rebinding slot 0 sizes its lists for each new mesh.
        Bind(0, o);
        shadow->Build(0);
        EXPECT_EQ(Caster(0).m_nSideVertexCount, c.vertices);
        EXPECT_EQ(Caster(0).m_nCapVertexCount, c.vertices);
    }
}

TEST_F(ShadowBuild, ClampBoxHoldsEveryPoint) {
    const std::vector<Point> big = {{-5, -5, 0}, {5, -5, 0}, {-5, 5, 0}};
    CTestObject* o = Mesh(big, {0, 1, 2}, PRIMITIVE_TRIANGLE_LIST, 1);
    // Limit 1 clamps every coordinate to [-1, 1], while the triangle reaches ±5 before extrusion.
    Bind(0, o, 1.0f);
    Light(0.2f, 0.1f, -1);
    shadow->Build(0);
    ASSERT_EQ(Caster(0).m_nSideVertexCount, 18u);
    for (const f32* list : {Caster(0).m_pSideVertices, Caster(0).m_pCapVertices}) {
        for (u32 k = 0; k < 18 * 3; ++k) {
            EXPECT_GE(list[k], -1.0f) << k;
            EXPECT_LE(list[k], 1.0f) << k;
        }
    }
}

// The lists hold what SetCaster sized them for: a volume needing more stops
// at the room it has instead of writing past it.
TEST_F(ShadowBuild, CasterRoomAndIndicesAreChecked) {
    CTestObject* o = Mesh(kTriangle, {0, 1, 2}, PRIMITIVE_TRIANGLE_LIST, 1);
    Light(0, 0, -1);
    Bind(0, o);
    // At six vertices per edge, a capacity of 12 stops after two edges, and both counts end at the
    // capacity, not beyond it.
    shadow->m_pCasters[0].m_nVertexCapacity = 12;  // room for two of three edges
    shadow->Build(0);
    EXPECT_EQ(Caster(0).m_nSideVertexCount, 12u);
    EXPECT_EQ(Caster(0).m_nCapVertexCount, 12u);

    // Out of range casters are ignored; an empty caster keeps its lists.
    shadow->SetCaster(2, o, world, world, world);
    shadow->Build(7);
    Bind(1, o);
    shadow->Build(1);
    const u32 built = Caster(1).m_nSideVertexCount;
    ASSERT_EQ(built, 18u);
    const f32 huge[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    // Rebinding with no object sets the capacity to 0, so the next Build writes nothing.
    shadow->SetCaster(1, nullptr, world, huge, huge);
    EXPECT_EQ(Caster(1).m_nVertexCapacity, 0u);
    shadow->Build(1);
    EXPECT_EQ(Caster(1).m_nSideVertexCount, 0u);

    // Ten vertices give each list room for 2000.
    std::vector<Point> ten(10, Point(0, 0, 0));
    Bind(1, Mesh(ten, {0, 1, 2}, PRIMITIVE_TRIANGLE_LIST, 1));
    EXPECT_EQ(Caster(1).m_nVertexCapacity, 2000u);

    // After Release nothing is built into or drawn from the freed lists.
    EXPECT_EQ(shadow->Release(), ERR_OK);
    EXPECT_EQ(Caster(0).m_nSideVertexCount, 0u);
    EXPECT_EQ(Caster(0).m_nVertexCapacity, 0u);
    shadow->Build(0);
    EXPECT_EQ(Caster(0).m_nSideVertexCount, 0u);
}

// Meshes past 32767 vertices keep their vertex numbers in the edge list.
TEST_F(ShadowBuild, EdgesOfALargeMesh) {
    // 40000 vertices force indices above 32767. Only the last two vertices differ from the origin,
    // so a wrong index would read a zero vertex and sides[2] would not be (1, 0, 0).
    std::vector<Point> points(40000, Point(0, 0, 0));
    points[39997] = Point(0, 0, 0);
    points[39998] = Point(1, 0, 0);
    points[39999] = Point(0, 1, 0);
    CTestObject* o = Mesh(points, {39997, 39998, 39999}, PRIMITIVE_TRIANGLE_LIST, 1);
    Bind(0, o);
    Light(0, 0, -1);
    shadow->Build(0);
    ASSERT_EQ(Caster(0).m_nSideVertexCount, 18u);
    const std::vector<Point> sides = Points(Caster(0).m_pSideVertices, 3);
    EXPECT_EQ(sides[0], Point(0, 0, 0));
    EXPECT_EQ(sides[2], Point(1, 0, 0));
}

// A cube seen from a light gives a closed volume whose faces all point out,
// as the renderers' front and back passes count on.
TEST_F(ShadowBuild, CubeVolumeIsClosedAndFacesOutwards) {
    std::vector<Point> corners;
    // Bits 0, 1 and 2 of i pick x, y and z, giving the eight corners of a cube from -1 to 1.
    for (int i = 0; i < 8; ++i)
        corners.emplace_back((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f);
    // Each face's corners counter-clockwise seen from outside; the mesh takes
    // them clockwise, the engine's front faces.
    const u32 faces[6][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3},
                             {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
    std::vector<u32> indices;
    for (const auto& f : faces) {
        // Taking f0, f2, f1 and f0, f3, f2 reverses each counter-clockwise quad into two clockwise
        // triangles.
        for (u32 k : {f[0], f[2], f[1], f[0], f[3], f[2]}) indices.push_back(k);
    }
    CTestObject* cube = Mesh(corners, indices, PRIMITIVE_TRIANGLE_LIST, 12);
    Bind(0, cube);
    // The assertion below expects six silhouette edges from this off-axis light, each adding six
    // side vertices.
    Light(0.3f, 0.2f, 1.0f);
    shadow->Build(0);
    ASSERT_EQ(Caster(0).m_nSideVertexCount, 36u) << "six silhouette edges";

    std::vector<Point> volume = Points(Caster(0).m_pSideVertices, 36);
    const std::vector<Point> caps = Points(Caster(0).m_pCapVertices, 36);
    volume.insert(volume.end(), caps.begin(), caps.end());

    // The normal is (p2 - p1) crossed with (p1 - p0), the order that the cube check below shows
    // gives outward normals for the engine's clockwise front faces.
    auto normal = [&](const Point& p0, const Point& p1, const Point& p2) {
        const CVector3 a(std::get<0>(p2) - std::get<0>(p1), std::get<1>(p2) - std::get<1>(p1),
                         std::get<2>(p2) - std::get<2>(p1));
        const CVector3 b(std::get<0>(p1) - std::get<0>(p0), std::get<1>(p1) - std::get<1>(p0),
                         std::get<2>(p1) - std::get<2>(p0));
        CVector3 n;
        w.math.Vec3Cross(&n, &a, &b);
        return n;
    };
    // The cube itself is wound as the engine's front faces: its normals point out.
    for (size_t t = 0; t < indices.size(); t += 3) {
        const Point& p0 = corners[indices[t]];
        const Point& p1 = corners[indices[t + 1]];
        const Point& p2 = corners[indices[t + 2]];
        const CVector3 n = normal(p0, p1, p2);
        const f32 cx = std::get<0>(p0) + std::get<0>(p1) + std::get<0>(p2);
        const f32 cy = std::get<1>(p0) + std::get<1>(p1) + std::get<1>(p2);
        const f32 cz = std::get<2>(p0) + std::get<2>(p1) + std::get<2>(p2);
        // The cube is centred on the origin, so a triangle's centroid points outward. The summed
        // corners are three times the centroid, which keeps the sign.
        ASSERT_GT(n.x * cx + n.y * cy + n.z * cz, 0.0f) << "cube triangle " << t / 3;
    }
    // Closed and consistently wound: every directed edge is met exactly once
    // by its reverse.
    std::map<std::pair<Point, Point>, int> directed;
    for (size_t t = 0; t < volume.size(); t += 3) {
        // Each triangle adds its three directed edges, so a closed, consistently wound surface
        // counts each directed edge once and its reverse once.
        for (int e = 0; e < 3; ++e) ++directed[{volume[t + e], volume[t + (e + 1) % 3]}];
    }
    for (const auto& [edge, count] : directed) {
        EXPECT_EQ(count, 1);
        EXPECT_EQ(directed.count({edge.second, edge.first}), 1u);
    }
    // Outwards: the engine's normal of each triangle points away from the
    // volume's inside, taken as the mean of its points.
    f32 inside[3] = {};
    // Dividing each coordinate by the count while summing gives the mean point, used as the
    // inside.
    for (const Point& p : volume) {
        inside[0] += std::get<0>(p) / volume.size();
        inside[1] += std::get<1>(p) / volume.size();
        inside[2] += std::get<2>(p) / volume.size();
    }
    for (size_t t = 0; t < volume.size(); t += 3) {
        const CVector3 n = normal(volume[t], volume[t + 1], volume[t + 2]);
        const f32 cx = (std::get<0>(volume[t]) + std::get<0>(volume[t + 1]) + std::get<0>(volume[t + 2])) / 3;
        const f32 cy = (std::get<1>(volume[t]) + std::get<1>(volume[t + 1]) + std::get<1>(volume[t + 2])) / 3;
        const f32 cz = (std::get<2>(volume[t]) + std::get<2>(volume[t + 1]) + std::get<2>(volume[t + 2])) / 3;
        // This is positive when the normal points from the inside toward the triangle's centroid.
        const f32 out = n.x * (cx - inside[0]) + n.y * (cy - inside[1]) + n.z * (cz - inside[2]);
        EXPECT_GT(out, 0.0f) << "triangle " << t / 3;
    }
}

// ---- the edge list ----------------------------------------------------------------------

TEST_F(ShadowEdges, ToggleAddsRemovesAndMovesTheLastEntry) {
    SSilhouetteEdge edges[4];
    u32 count = 0;
    // (1, 2) and (2, 1) are the same edge, so the second call removes the first and leaves the
    // count at 0.
    EXPECT_TRUE(C3DStencilShadow::ToggleSilhouetteEdge(edges, &count, 4, 1, 2));
    EXPECT_TRUE(C3DStencilShadow::ToggleSilhouetteEdge(edges, &count, 4, 2, 1));
    EXPECT_EQ(count, 0u) << "the same edge twice leaves the list as it was";
    for (auto [a, b] : {std::pair{1u, 2u}, {3u, 4u}, {5u, 6u}})
        C3DStencilShadow::ToggleSilhouetteEdge(edges, &count, 4, a, b);
    // Removing (2, 1) from slot 0 fills the slot with the last entry, (5, 6), so the list stays
    // packed but its order is not kept.
    C3DStencilShadow::ToggleSilhouetteEdge(edges, &count, 4, 2, 1);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(edges[0].a, 5u);
    EXPECT_EQ(edges[0].b, 6u);
    EXPECT_EQ(edges[1].a, 3u);
    C3DStencilShadow::ToggleSilhouetteEdge(edges, &count, 4, 7, 8);
    C3DStencilShadow::ToggleSilhouetteEdge(edges, &count, 4, 9, 10);
    // A full list refuses a new edge, returning false with the count still 4.
    EXPECT_FALSE(C3DStencilShadow::ToggleSilhouetteEdge(edges, &count, 4, 11, 12));
    EXPECT_EQ(count, 4u);
    // Removal still works on a full list.
    EXPECT_TRUE(C3DStencilShadow::ToggleSilhouetteEdge(edges, &count, 4, 10, 9));
    EXPECT_EQ(count, 3u);
}

// ---- shaders --------------------------------------------------------------------------------

TEST(ShaderNames, TakenFromTheirSources) {
    memrender::MemoryWorld<> w;
    C3DShader* shader = w.engine->CreateShader(0, 0);
    ASSERT_NE(shader, nullptr);
    // A null name reads as "(null)" so a failed comparison prints readable text.
    auto name = [&] { return std::u16string(shader->m_pszName ? shader->m_pszName : u"(null)"); };

    struct Case {
        const char* label;
        i32 prefix;
        const char16_t* path;
        const char16_t* want;
    };
    const Case cases[] = {
        {"file name part", -1, u"fx/a.txt", u"a.txt"},
        {"prefix of three", 3, u"fx/a.txt", u"a.txt"},
        {"no prefix", 0, u"fx/a.txt", u"fx/a.txt"},
        {"backslashes", -1, u"fx\\sub\\b.txt", u"b.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The prefix length sets how LoadFromFile names the shader. With -1 it keeps the part
        // after the last slash or backslash, a positive value drops that many leading characters,
        // and 0 keeps the whole path.
        w.ctx->m_nPathPrefixLength = c.prefix;
        EXPECT_EQ(shader->LoadFromFile(c.path), ERR_OK);
        EXPECT_EQ(name(), c.want);
    }

    const u8 source[] = "ps";
    // MakeFromAddress keeps only the file name part, with backslash as a separator; a null name
    // leaves the previous name in place.
    EXPECT_EQ(shader->MakeFromAddress(source, 2, u"dir\\glow.ps"), ERR_OK);
    EXPECT_EQ(name(), u"glow.ps");
    EXPECT_EQ(shader->MakeFromAddress(source, 2, nullptr), ERR_OK);
    EXPECT_EQ(name(), u"glow.ps") << "no name changes nothing";
    // entry{} zeroes m_szName, so copying the characters alone leaves the name terminated.
    PackerEntry entry{};
    std::u16string entryName = u"shaders/blur.fs";
    std::copy(entryName.begin(), entryName.end(), entry.m_szName);
    EXPECT_EQ(shader->LoadFromPacker(&entry), ERR_OK);
    // Packer entry names are kept whole, directory included.
    EXPECT_EQ(name(), u"shaders/blur.fs");

    // In the memory world saving and setting parameters fail, while Release succeeds and clears
    // the name.
    EXPECT_EQ(shader->SaveToFile(u"x"), ERR_FAIL);
    EXPECT_EQ(shader->SetInt("a", 1), ERR_FAIL);
    EXPECT_EQ(shader->SetFloat4("a", 1, 2, 3, 4), ERR_FAIL);
    EXPECT_EQ(shader->Release(), ERR_OK);
    EXPECT_EQ(shader->m_pszName, nullptr);
}

}  // namespace
