/*
 * Tests the shape builder behind CreatePrimitive on an in-memory object. For each shape the tests
 * check vertex and index counts, subset records, winding, closure, UV ranges and normals. Shared
 * rules follow: cull mode, pending normal requests and the rejection of unusable parameter blocks.
 * Last come terrain seeding, wrap-around edges and height ranges. The Primitive fixture expands
 * every subset's strip, list or fan into absolute triangles, and the closure, facing and winding
 * checks all work from that list. Tests rebuild the same object again and again, and each check
 * reads only the mesh from the latest call.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <new>
#include <string>
#include <tuple>
#include <vector>

#include "MemoryRenderer.h"
#include "Vask3D/3DCamera.h"
#include "Vask3D/3DObjectIndex.h"
#include "Vask3D/3DPrimitive.h"
#include "Vask3D/Math.h"
#include "Vask3D/Random.h"

namespace {

using memrender::CMemoryObject;

// Minimal vector helpers on raw float triples. Cross is the right-handed product, so FaceNormal's
// length is twice the triangle's area, which the dome test relies on.
CVector3 Sub(const f32* a, const f32* b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
CVector3 Cross(CVector3 a, CVector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
f32 Dot(CVector3 a, const f32* b) { return a.x * b[0] + a.y * b[1] + a.z * b[2]; }

// w is declared before o, so the world exists by the time o's initialiser asks it for an object;
// swapping the two members would call NewObject on an unbuilt world.
class Primitive : public ::testing::Test {
protected:
    memrender::MemoryWorld<> w;
    CMemoryObject* o = w.NewObject();

    // Every triangle of every triangle subset, as absolute vertex numbers;
    // every second strip triangle swaps its first two corners, so all keep
    // one winding.
    std::vector<std::array<u32, 3>> Triangles() {
        std::vector<std::array<u32, 3>> out;
        // The lock is held across every GetIndex call in the loop.
        memrender::ScopedLock lock(o);
        for (u32 s = 0; s < o->m_nSubsetCount; ++s) {
            const S3DIndexRecord r = *o->m_pCurrentIndexTable->GetRecord(s);
            // Stored indices are relative to the subset's first vertex. In a box, for example,
            // subset 1 starts at vertex 4, so its index 2 is vertex 6.
            auto idx = [&](u32 k) { return o->GetIndex(k) + r.m_nFirstVertex; };
            const u32 start = r.m_nStartIndex;
            if (r.m_nPrimitiveType == PRIMITIVE_TRIANGLE_STRIP) {
                // A strip of m_nPrimitiveCount triangles reads a sliding window of three indices.
                // Strip 0,1,2,3 gives (0,1,2) and, swapped, (2,1,3).
                for (u32 k = 0; k < r.m_nPrimitiveCount; ++k) {
                    if (k % 2)
                        out.push_back({idx(start + k + 1), idx(start + k), idx(start + k + 2)});
                    else
                        out.push_back({idx(start + k), idx(start + k + 1), idx(start + k + 2)});
                }
            } else if (r.m_nPrimitiveType == PRIMITIVE_TRIANGLE_LIST) {
                // A list steps through its indices three at a time.
                for (u32 k = start; k < start + r.m_nIndexCount; k += 3)
                    out.push_back({idx(k), idx(k + 1), idx(k + 2)});
            } else if (r.m_nPrimitiveType == PRIMITIVE_TRIANGLE_FAN) {
                // A fan pairs its first index with each consecutive rim pair, so n indices give
                // n-2 triangles; the 5-index disc gives 3. Any other primitive type, such as line
                // lists, contributes no triangles.
                for (u32 k = start + 1; k + 1 < start + r.m_nIndexCount; ++k)
                    out.push_back({idx(start), idx(k), idx(k + 1)});
            }
        }
        return out;
    }

    const f32* Pos(u32 v) { return o->m_Vertices.at(v).position; }
    CVector3 FaceNormal(const std::array<u32, 3>& t) {
        return Cross(Sub(Pos(t[1]), Pos(t[0])), Sub(Pos(t[2]), Pos(t[0])));
    }

    // Closed with one winding: after welding equal positions, every edge is
    // used once in each direction, i.e. by exactly two triangles that agree.
    void ExpectClosed() {
        // Positions are rounded to thousandths, so vertices within about 0.0005 of each other
        // share one id. try_emplace hands out ids in first-seen order, taking the map's current
        // size as the new id.
        std::map<std::tuple<long, long, long>, u32> weld;
        auto id = [&](u32 v) {
            const f32* p = Pos(v);
            auto q = [](f32 f) { return std::lround(f * 1000.0f); };
            return weld.try_emplace({q(p[0]), q(p[1]), q(p[2])}, static_cast<u32>(weld.size()))
                .first->second;
        };
        std::map<std::pair<u32, u32>, int> directed;
        for (const auto& t : Triangles()) {
            // A closed mesh with one winding holds each directed edge exactly once and also its
            // reverse. A count of 2 means two triangles run the edge the same way.
            for (int e = 0; e < 3; ++e) ++directed[{id(t[e]), id(t[(e + 1) % 3])}];
        }
        for (const auto& [edge, count] : directed) {
            EXPECT_EQ(count, 1) << "edge " << edge.first << "-" << edge.second;
            EXPECT_EQ(directed.count({edge.second, edge.first}), 1u)
                << "open edge " << edge.first << "-" << edge.second;
        }
    }

    // Each triangle faces away from (or, inward, towards) the centre, and its
    // winding agrees with its corners' normals.
    void ExpectFacing(CVector3 centre, bool inward) {
        for (const auto& t : Triangles()) {
            const CVector3 n = FaceNormal(t);
            // c is the triangle's centroid measured from the given centre; a negative dot with the
            // face normal means the triangle faces that centre.
            const f32 c[3] = {(Pos(t[0])[0] + Pos(t[1])[0] + Pos(t[2])[0]) / 3 - centre.x,
                              (Pos(t[0])[1] + Pos(t[1])[1] + Pos(t[2])[1]) / 3 - centre.y,
                              (Pos(t[0])[2] + Pos(t[1])[2] + Pos(t[2])[2]) / 3 - centre.z};
            EXPECT_EQ(Dot(n, c) < 0, inward) << t[0] << " " << t[1] << " " << t[2];
            // Every corner's stored normal must point to the same side as the face normal, so
            // lighting and winding agree.
            for (u32 v : t) EXPECT_GT(Dot(n, o->m_Vertices[v].normal), 0.0f) << v;
        }
    }

    // Flat shapes: every triangle winds towards the axis normal.
    void ExpectWindingAlong(const f32* normal) {
        const auto triangles = Triangles();
        // An empty triangle list would pass the loop without checking anything, so it fails here
        // instead.
        ASSERT_FALSE(triangles.empty());
        for (const auto& t : triangles) EXPECT_GT(Dot(FaceNormal(t), normal), 0.0f);
    }

    void ExpectUVWithin(f32 umin, f32 umax, f32 vmin, f32 vmax) {
        for (const auto& v : o->m_Vertices) {
            EXPECT_GE(v.uv0[0], umin - 1e-5f);
            EXPECT_LE(v.uv0[0], umax + 1e-5f);
            EXPECT_GE(v.uv0[1], vmin - 1e-5f);
            EXPECT_LE(v.uv0[1], vmax + 1e-5f);
        }
    }

    S3DIndexRecord Record(u32 s) { return *o->m_pCurrentIndexTable->GetRecord(s); }
};

// Indexed by the axis value 0, 1, 2, the rows hold the normals the flat shapes must face: -Z, +X
// and +Y.
constexpr f32 kTwoPiF = 6.28318530718f;
constexpr f32 kAxisNormal[3][3] = {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}};

void ExpectRecord(const S3DIndexRecord& r, u32 first, u32 vertices, u32 start, u32 indices,
                  u32 primitives, u32 type) {
    EXPECT_EQ(r.m_nFirstVertex, first);
    EXPECT_EQ(r.m_nVertexCount, vertices);
    EXPECT_EQ(r.m_nStartIndex, start);
    EXPECT_EQ(r.m_nIndexCount, indices);
    EXPECT_EQ(r.m_nPrimitiveCount, primitives);
    EXPECT_EQ(r.m_nPrimitiveType, type);
}

// ---- spheres ----------------------------------------------------------------

TEST_F(Primitive, SphereSegmentsAreClampedWrittenBackAndGiveAClosedOutwardMesh) {
    // Segment requests of 0 and 2 are raised to 3, and 1000 is cut to 255. The count actually
    // built is written back into the block.
    const struct { u32 asked, built; } rows[] = {{0, 3}, {2, 3}, {3, 3}, {12, 12}, {1000, 255}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.asked);
        S3DSphereParams p{2.0f, row.asked, 0xFF102030u, 0xFF405060u};
        ASSERT_EQ(o->CreatePrimitive(SHAPE_SPHERE, &p), ERR_OK);
        const u32 n = row.built;
        EXPECT_EQ(p.m_nSegments, n);
        // n-1 inner rings of n+1 vertices (the seam is doubled) plus n copies at each pole. With n
        // = 3 that is 4*2 + 6 = 14. The triangles are 2n at the poles plus 2n(n-2) in the bands,
        // which makes 2n(n-1).
        EXPECT_EQ(o->m_nVertexCount, (n + 1) * (n - 1) + 2 * n);
        ExpectRecord(Record(0), 0, o->m_nVertexCount, 0, 6 * n * (n - 1), 2 * n * (n - 1),
                     PRIMITIVE_TRIANGLE_LIST);
        // At 255 segments the pole ring is finer than the weld grid.
        if (n < 255) ExpectClosed();
        ExpectFacing({0, 0, 0}, false);
        ExpectUVWithin(0, 1, 0, 1);
        for (const auto& v : o->m_Vertices) {
            // Each position is the radius, 2, times its normal, so normals are radial and of unit
            // length.
            EXPECT_NEAR(v.position[0], 2.0f * v.normal[0], 1e-5f);
            EXPECT_NEAR(v.position[1], 2.0f * v.normal[1], 1e-5f);
            EXPECT_NEAR(v.position[2], 2.0f * v.normal[2], 1e-5f);
            EXPECT_EQ(v.diffuse, 0xFF102030u);
            EXPECT_EQ(v.specular, 0xFF405060u);
        }
    }
}

TEST_F(Primitive, SphereOfThreeSegmentsHasSeparatePoleCopies) {
    S3DSphereParams p{1.0f, 2, 0, 0};
    ASSERT_EQ(o->CreatePrimitive(SHAPE_SPHERE, &p), ERR_OK);
    EXPECT_EQ(o->m_nVertexCount, 14u);
    EXPECT_EQ(Triangles().size(), 12u);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(o->m_Vertices[i].position[1], 1.0f);
        // Each pole copy carries its own U of i/3, which is why the first three triangles must
        // each begin at a different copy.
        EXPECT_FLOAT_EQ(o->m_Vertices[i].uv0[0], i / 3.0f);
        EXPECT_EQ(Triangles()[i][0], i) << "pole triangle " << i << " uses its own copy";
    }
}

TEST_F(Primitive, HalfSphereSpansHalfATurnWithOutwardNormals) {
    S3DSphereParams p{1.0f, 8, 0, 0};
    ASSERT_EQ(o->CreatePrimitive(SHAPE_HALF_SPHERE, &p), ERR_OK);
    // Same counts as a full 8-segment sphere (9*7 + 2*8 vertices, 6*8*7 indices), but every vertex
    // lies at z >= 0. A unit radial normal gives a dot of exactly the radius, 1.
    EXPECT_EQ(o->m_nVertexCount, 9u * 7u + 16u);
    EXPECT_EQ(Record(0).m_nIndexCount, 6u * 8u * 7u);
    for (const auto& v : o->m_Vertices) {
        EXPECT_GE(v.position[2], -1e-5f);
        EXPECT_NEAR(Dot({v.position[0], v.position[1], v.position[2]}, v.normal), 1.0f, 1e-5f);
    }
    ExpectFacing({0, 0, 0}, false);
}

// ---- discs, grids, tubes, domes ----------------------------------------------

TEST_F(Primitive, DiscIsAFanWhoseLastRimVertexRepeatsTheFirst) {
    for (u32 axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE(axis);
        S3DDiscParams p{4.0f, 1, 0.0f, axis, 0, 0xFFFFFFFFu, 0, 1.0f, 1.0f};
        ASSERT_EQ(o->CreatePrimitive(SHAPE_DISC, &p), ERR_OK);
        // One segment is raised to 3, so the disc has a centre, three rim vertices and a repeat of
        // the first rim vertex: 5 vertices and a 5-index fan of 3 triangles.
        EXPECT_EQ(p.m_nSegments, 3u);
        EXPECT_EQ(o->m_nVertexCount, 5u);
        ExpectRecord(Record(0), 0, 5, 0, 5, 3, PRIMITIVE_TRIANGLE_FAN);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(Pos(4)[c], Pos(1)[c], 1e-5f);
        ExpectWindingAlong(kAxisNormal[axis]);
        ExpectUVWithin(0, 1, 0, 1);
        for (const auto& v : o->m_Vertices)
            for (int c = 0; c < 3; ++c) EXPECT_EQ(v.normal[c], kAxisNormal[axis][c]);
    }
}

TEST_F(Primitive, DiscWithAHeightIsAConeAlongItsAxis) {
    S3DDiscParams p{2.0f, 16, 2.0f, PRIMITIVE_AXIS_XY, 0, 0, 0, 1.0f, 1.0f};
    ASSERT_EQ(o->CreatePrimitive(SHAPE_DISC, &p), ERR_OK);
    // With a height of 2 the centre becomes an apex at z = +1 and the rim drops to z = -1, split
    // evenly about the origin along the XY disc's Z axis.
    EXPECT_EQ(Pos(0)[0], 0.0f);
    EXPECT_EQ(Pos(0)[1], 0.0f);
    EXPECT_EQ(Pos(0)[2], 1.0f);
    for (u32 k = 1; k < o->m_nVertexCount; ++k) EXPECT_EQ(Pos(k)[2], -1.0f);
}

TEST_F(Primitive, GridCornersWindingAndUVs) {
    S3DGridParams p{4.0f, 2.0f, 1, 1, PRIMITIVE_AXIS_XZ, 0, 0, 1.0f, 1.0f};
    ASSERT_EQ(o->CreatePrimitive(SHAPE_GRID, &p), ERR_OK);
    ASSERT_EQ(o->m_nVertexCount, 4u);
    EXPECT_EQ(Triangles().size(), 2u);
    for (const auto& v : o->m_Vertices) {
        // The 4 by 2 grid in the XZ plane has its corners at x = ±2 and z = ±1, half the sizes
        // given, and lies at y = 0.
        EXPECT_EQ(std::fabs(v.position[0]), 2.0f);
        EXPECT_EQ(v.position[1], 0.0f);
        EXPECT_EQ(std::fabs(v.position[2]), 1.0f);
    }

    for (u32 axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE(axis);
        S3DGridParams q{3.0f, 1.0f, 3, 1, axis, 0, 0, 1.0f, 2.0f};
        ASSERT_EQ(o->CreatePrimitive(SHAPE_GRID, &q), ERR_OK);
        // 3 columns by 1 row give (3+1)*(1+1) = 8 vertices and 3*1*2 = 6 triangles. Vertex 4 opens
        // the far row.
        EXPECT_EQ(o->m_nVertexCount, 8u);
        ExpectRecord(Record(0), 0, 8, 0, 18, 6, PRIMITIVE_TRIANGLE_LIST);
        ExpectWindingAlong(kAxisNormal[axis]);
        // The far row's V goes over the column count: 1/3 of the V scale.
        EXPECT_FLOAT_EQ(o->m_Vertices[4].uv0[1], 2.0f / 3.0f);
        ExpectUVWithin(0, 1, 0, 2.0f / 3.0f);
    }
}

TEST_F(Primitive, TubeRepeatsItsFirstPairAndMarksTheBlock) {
    S3DTubeParams p{2.0f, 4.0f, 3.0f, 0, 2, PRIMITIVE_AXIS_XY, 0, 0, 0, 1.0f, 1.0f};
    ASSERT_EQ(o->CreatePrimitive(SHAPE_TUBE, &p), ERR_OK);
    // Both the segment count and the closed flag are written back into the block.
    EXPECT_EQ(p.m_nSegments, 3u);
    EXPECT_EQ(p.m_nClosed, 1u);
    ASSERT_EQ(o->m_nVertexCount, 6u);
    ExpectRecord(Record(0), 0, 6, 0, 6, 4, PRIMITIVE_TRIANGLE_STRIP);
    // The strip's last pair repeats the first pair, which closes the loop; 6 indices give 4
    // triangles.
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(Pos(4)[c], Pos(0)[c], 1e-5f);
        EXPECT_NEAR(Pos(5)[c], Pos(1)[c], 1e-5f);
    }
    EXPECT_EQ(Pos(0)[1], 1.5f);
    EXPECT_EQ(Pos(1)[1], -1.5f);
    ExpectUVWithin(0, 1, 0, 1);

    S3DTubeParams z{2.0f, 2.0f, 2.0f, 0, 24, PRIMITIVE_AXIS_XZ, 1, 0, 0, 1.0f, 1.0f};
    ASSERT_EQ(o->CreatePrimitive(SHAPE_TUBE, &z), ERR_OK);
    // With 24 segments the first 48 vertices alternate between z = +1 and z = -1 and all lie on
    // the unit circle in XY.
    for (u32 k = 0; k < 48; ++k) {
        EXPECT_NEAR(std::hypot(Pos(k)[0], Pos(k)[1]), 1.0f, 1e-5f);
        EXPECT_EQ(Pos(k)[2], k % 2 ? -1.0f : 1.0f);
    }
}

TEST_F(Primitive, DomeCountsRingsAndWinding) {
    S3DDomeParams one{2.0f, 6, 1.0f, 0.5f, 1, PRIMITIVE_AXIS_XY, 0, 0};
    ASSERT_EQ(o->CreatePrimitive(SHAPE_DOME, &one), ERR_OK);
    // One ring of 6 segments gives a centre plus 6 rim vertices, and a list of 6 triangles (18
    // indices).
    EXPECT_EQ(o->m_nVertexCount, 7u);
    ExpectRecord(Record(0), 0, 7, 0, 18, 6, PRIMITIVE_TRIANGLE_LIST);

    for (u32 axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE(axis);
        // Flat: every ring in the axis's plane.
        S3DDomeParams flat{4.0f, 8, 0.0f, 0.5f, 3, axis, 0, 0};
        ASSERT_EQ(o->CreatePrimitive(SHAPE_DOME, &flat), ERR_OK);
        // 1 + 3*8 = 25 vertices. The triangles are 8 around the centre plus 2*8 in each of the two
        // outer bands, 40 in all, or 120 indices.
        EXPECT_EQ(o->m_nVertexCount, 25u);
        EXPECT_EQ(Record(0).m_nIndexCount, 3u * 5u * 8u);
        ExpectWindingAlong(kAxisNormal[axis]);
        ExpectUVWithin(0, 1, 0, 1);
        // The triangles tile the outer ring's polygon without gaps or overlaps.
        const f32 outer = std::hypot(Pos(17)[0], Pos(17)[1], Pos(17)[2]);
        f32 area = 0.0f;
        for (const auto& t : Triangles()) {
            const CVector3 n = FaceNormal(t);
            area += 0.5f * std::hypot(n.x, n.y, n.z);
        }
        EXPECT_NEAR(area, 4.0f * outer * outer * std::sin(kTwoPiF / 8.0f), 1e-3f);

        // Raised: the outer rings are rings around the axis, lifted along it.
        S3DDomeParams raised{4.0f, 8, 2.0f, 0.5f, 3, axis, 0, 0};
        ASSERT_EQ(o->CreatePrimitive(SHAPE_DOME, &raised), ERR_OK);
        // The coordinate index of each axis's normal from kAxisNormal: axis 0 lifts along z, axis
        // 1 along x, axis 2 along y.
        const int along = axis == 0 ? 2 : axis == 1 ? 0 : 1;
        for (u32 ring = 1; ring <= 3; ++ring) {
            // Ring r's vertices follow the centre at (r-1)*8 + 1. All of them share one lift and
            // one distance from the axis.
            const u32 first = (ring - 1) * 8 + 1;
            const f32 lift = Pos(first)[along];
            const f32 r0 = std::hypot(Pos(first)[(along + 1) % 3], Pos(first)[(along + 2) % 3]);
            EXPECT_GT(r0, 0.0f);
            for (u32 k = first; k < first + 8; ++k) {
                EXPECT_EQ(Pos(k)[along], lift);
                EXPECT_NEAR(std::hypot(Pos(k)[(along + 1) % 3], Pos(k)[(along + 2) % 3]), r0,
                            1e-5f);
            }
        }
        // With H = 2 and f = 0.5 the three rings sit at 0, 2 - 1 = 1 and 2 - 0.5 = 1.5.
        EXPECT_EQ(Pos(1)[along], 0.0f);
        EXPECT_FLOAT_EQ(Pos(9)[along], 1.0f);   // H - H f
        EXPECT_FLOAT_EQ(Pos(17)[along], 1.5f);  // H - H f f
    }
}

// ---- boxes, axes, frustums ---------------------------------------------------

TEST_F(Primitive, BoxIsSixStripsClosedAndFacingOutOrIn) {
    for (u32 layout = 0; layout < 3; ++layout) {
        SCOPED_TRACE(layout);
        S3DBoxParams p{1.0f, 2.0f, 3.0f, layout, 0xFF00FF00u, 0, 0.25f, 0.75f};
        ASSERT_EQ(o->CreatePrimitive(SHAPE_BOX, &p), ERR_OK);
        // Six faces of 4 vertices each. Every subset is a 4-index strip of 2 triangles, starting
        // at vertex 4s with its own indices 0 to 3.
        ASSERT_EQ(o->m_nVertexCount, 24u);
        ASSERT_EQ(o->m_nSubsetCount, 6u);
        for (u32 s = 0; s < 6; ++s)
            ExpectRecord(Record(s), 4 * s, 4, 4 * s, 4, 2, PRIMITIVE_TRIANGLE_STRIP);
        {
            memrender::ScopedLock lock(o);
            for (u32 i = 0; i < 24; ++i) EXPECT_EQ(o->GetIndex(i), i % 4);
        }
        ExpectClosed();
        // Layouts 0 and 1 face outwards and layout 2 inwards; each is closed with one winding.
        ExpectFacing({0, 0, 0}, layout == 2);
        for (const auto& v : o->m_Vertices) {
            // Every UV coordinate is one of the two values in the block. The sizes 1 and 3 show up
            // directly as half-extents in x and z.
            for (f32 t : v.uv0) EXPECT_TRUE(t == 0.25f || t == 0.75f);
            EXPECT_EQ(std::fabs(v.position[0]), 1.0f);
            EXPECT_EQ(std::fabs(v.position[2]), 3.0f);
        }
    }
}

TEST_F(Primitive, AxesAreOneSubsetOfThreeColouredLines) {
    S3DAxesParams p{5.0f, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    ASSERT_EQ(o->CreatePrimitive(SHAPE_AXES, &p), ERR_OK);
    // Three lines from 6 vertices. Triangles() yields nothing for a line list, so only the record
    // and the vertices are checked.
    ExpectRecord(Record(0), 0, 6, 0, 6, 3, PRIMITIVE_LINE_LIST);
    EXPECT_EQ(Record(0).m_nCullMode, CULL_CCW_ANY);
    // Vertices 1, 3 and 5 are the far ends on x, y and z. Each line's vertices take that axis's
    // colour, so vertex 2 is green and vertex 5 blue.
    EXPECT_EQ(Pos(1)[0], 5.0f);
    EXPECT_EQ(Pos(3)[1], 5.0f);
    EXPECT_EQ(Pos(5)[2], 5.0f);
    EXPECT_EQ(o->m_Vertices[2].diffuse, 0xFF00FF00u);
    EXPECT_EQ(o->m_Vertices[5].diffuse, 0xFF0000FFu);
}

TEST_F(Primitive, CameraFrustumTakesTheVirtualScreensAspect) {
    w.ctx->m_nVirtualWidth = 1024;
    w.ctx->m_nVirtualHeight = 768;
    S3DFrustumParams p{4, 1.0f, 10.0f, 0.5f, 0xFFFFFFFFu, 0xFF808080u};
    ASSERT_EQ(o->CreatePrimitive(SHAPE_FRUSTUM, &p), ERR_OK);
    // Four sides give an apex, 4 base corners and a repeat of the first corner: a 6-index fan of 4
    // triangles.
    ExpectRecord(Record(0), 0, 6, 0, 6, 4, PRIMITIVE_TRIANGLE_FAN);
    EXPECT_EQ(Pos(0)[2], -1.0f);
    f32 maxX = 0, maxY = 0;
    for (u32 k = 1; k <= 5; ++k) {
        maxX = std::max(maxX, std::fabs(Pos(k)[0]));
        maxY = std::max(maxY, std::fabs(Pos(k)[1]));
        EXPECT_EQ(Pos(k)[2], 9.0f);
        EXPECT_EQ(o->m_Vertices[k].diffuse, 0xFF808080u);
    }
    // The ratio of the base's Y extent to its X extent must equal 1024/768.
    EXPECT_NEAR(maxY / maxX, 4.0f / 3.0f, 1e-4f);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(Pos(5)[c], Pos(1)[c], 1e-4f);

    S3DFrustumParams round{6, 0.0f, 4.0f, 0.5f, 0, 0};
    ASSERT_EQ(o->CreatePrimitive(SHAPE_FRUSTUM, &round), ERR_OK);
    // Six sides give an apex, 6 rim vertices and the repeated first: 8 vertices, all rim vertices
    // on the unit circle.
    EXPECT_EQ(o->m_nVertexCount, 8u);
    for (u32 k = 1; k <= 7; ++k) EXPECT_NEAR(std::hypot(Pos(k)[0], Pos(k)[1]), 1.0f, 1e-5f);
}

// ---- shared rules --------------------------------------------------------------

TEST_F(Primitive, CullModeFollowsTheRenderFlags) {
    const struct {
        u32 flags;
        u32 cull;
    } rows[] = {{0, CULL_NONE},
                {RENDER_CULL_CCW, CULL_CCW},
                {RENDER_CULL_CW | RENDER_CULL_CCW, CULL_CW},
                {RENDER_CULL_NONE | RENDER_CULL_CW, CULL_NONE}};
    for (const auto& row : rows) {
        o->m_nRenderFlags = row.flags;
        S3DGridParams p{1.0f, 1.0f, 2, 2, 0, 0, 0, 1.0f, 1.0f};
        ASSERT_EQ(o->CreatePrimitive(SHAPE_GRID, &p), ERR_OK);
        EXPECT_EQ(Record(0).m_nCullMode, row.cull) << row.flags;
        EXPECT_EQ(Record(0).m_nId, 0u);
    }
}

// Counts the normal requests that reach the object.
class CNormalCountingObject : public CMemoryObject {
public:
    using CMemoryObject::CMemoryObject;
    // Counts both normal entry points before passing on to the base object, so the test sees
    // whether either one ran.
    void ComputeNormals() override {
        ++m_nNormalRuns;
        CMemoryObject::ComputeNormals();
    }
    void RebuildNormals() override {
        ++m_nNormalRuns;
        CMemoryObject::RebuildNormals();
    }
    int m_nNormalRuns = 0;
};

class CCountingEngine : public memrender::CMemoryEngine {
public:
    using CMemoryEngine::CMemoryEngine;

protected:
    // Makes every object this engine creates a counting object, which the static_cast in the test
    // relies on.
    C3DObject* NewObject() override { return new (std::nothrow) CNormalCountingObject(m_pContext); }
};

// The surface shapes drop a pending normal request; the others leave it to
// their final Unlock, which carries it out. Either way none stays pending.
TEST(PrimitiveNormals, OnlyTheSurfaceShapesDropAPendingNormalRequest) {
    memrender::MemoryWorld<CCountingEngine> w;
    auto* o = static_cast<CNormalCountingObject*>(w.NewObject());
    S3DSphereParams sphere{1.0f, 4, 0, 0};
    S3DDiscParams disc{1.0f, 4, 0.0f, 0, 0, 0, 0, 1.0f, 1.0f};
    S3DGridParams grid{1.0f, 1.0f, 1, 1, 0, 0, 0, 1.0f, 1.0f};
    S3DBoxParams box{1.0f, 1.0f, 1.0f, 0, 0, 0, 0.0f, 1.0f};
    S3DAxesParams axes{1.0f, 0, 0, 0};
    S3DFrustumParams frustum{4, 1.0f, 2.0f, 0.5f, 0, 0};
    S3DTubeParams tube{1.0f, 1.0f, 1.0f, 0, 4, 0, 0, 0, 0, 1.0f, 1.0f};
    S3DDomeParams dome{1.0f, 4, 1.0f, 0.5f, 2, 0, 0, 0};
    const struct {
        u32 type;
        void* block;
        bool clears;
    } rows[] = {{SHAPE_SPHERE, &sphere, true},    {SHAPE_HALF_SPHERE, &sphere, true},
                {SHAPE_DISC, &disc, true},        {SHAPE_GRID, &grid, true},
                {SHAPE_BOX, &box, true},          {SHAPE_AXES, &axes, false},
                {SHAPE_FRUSTUM, &frustum, false}, {SHAPE_TUBE, &tube, false},
                {SHAPE_DOME, &dome, false}};
    constexpr u32 kNormalFlags = OBJECT_RECOMPUTE_NORMALS | OBJECT_REBUILD_NORMALS;
    for (const auto& row : rows) {
        // Both normal flags are set again and the counter zeroed before each shape. The surface
        // shapes must finish with no run; the others must run once during their final Unlock.
        o->m_nKindFlags |= kNormalFlags;
        o->m_nNormalRuns = 0;
        ASSERT_EQ(o->CreatePrimitive(row.type, row.block), ERR_OK) << row.type;
        EXPECT_EQ(o->m_nNormalRuns, row.clears ? 0 : 1) << row.type;
        EXPECT_EQ(o->m_nKindFlags & kNormalFlags, 0u) << row.type;
    }
}

TEST_F(Primitive, BlocksWithoutAUsableMeshFailBeforeTouchingTheObject) {
    S3DSphereParams sphere{1.0f, 5, 0, 0};
    // A valid 5-segment sphere comes first, so every refused block can be checked against a known
    // vertex count and a single subset.
    ASSERT_EQ(o->CreatePrimitive(SHAPE_SPHERE, &sphere), ERR_OK);
    const u32 vertices = o->m_nVertexCount;

    S3DDiscParams hugeDisc{1.0f, 0xFFFFFFFFu, 0.0f, 0, 0, 0, 0, 1.0f, 1.0f};
    // 0xFFFFFFFE segments plus the centre and the repeated rim vertex wrap around to 0 vertices.
    S3DDiscParams wrappingDisc{1.0f, 0xFFFFFFFEu, 0.0f, 0, 0, 0, 0, 1.0f, 1.0f};
    S3DDiscParams discAxis{1.0f, 8, 0.0f, 3, 0, 0, 0, 1.0f, 1.0f};
    S3DGridParams noColumns{1.0f, 1.0f, 0, 4, 0, 0, 0, 1.0f, 1.0f};
    S3DGridParams noRows{1.0f, 1.0f, 4, 0, 0, 0, 0, 1.0f, 1.0f};
    // 0x10000 * 0x10000 cells is 2^32, one past the u32 range; the dome and terrain rows test the
    // same overflow.
    S3DGridParams hugeGrid{1.0f, 1.0f, 0x10000u, 0x10000u, 0, 0, 0, 1.0f, 1.0f};
    S3DGridParams widestGrid{1.0f, 1.0f, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, 0, 1.0f, 1.0f};
    S3DGridParams gridAxis{1.0f, 1.0f, 2, 2, 7, 0, 0, 1.0f, 1.0f};
    S3DBoxParams boxLayout{1.0f, 1.0f, 1.0f, 3, 0, 0, 0.0f, 1.0f};
    S3DFrustumParams noSides{0, 1.0f, 2.0f, 0.5f, 0, 0};
    S3DFrustumParams twoSides{2, 1.0f, 2.0f, 0.5f, 0, 0};
    S3DFrustumParams hugeFrustum{0xFFFFFFFFu, 1.0f, 2.0f, 0.5f, 0, 0};
    S3DTubeParams hugeTube{1.0f, 1.0f, 1.0f, 0, 0x80000000u, 0, 0, 0, 0, 1.0f, 1.0f};
    S3DTubeParams tubeAxis{1.0f, 1.0f, 1.0f, 0, 8, 3, 0, 0, 0, 1.0f, 1.0f};
    S3DTubeParams tubeUV{1.0f, 1.0f, 1.0f, 0, 8, 0, 2, 0, 0, 1.0f, 1.0f};
    S3DDomeParams noRings{1.0f, 8, 1.0f, 0.5f, 0, 0, 0, 0};
    S3DDomeParams noSegments{1.0f, 0, 1.0f, 0.5f, 3, 0, 0, 0};
    S3DDomeParams hugeDome{1.0f, 0x10000u, 1.0f, 0.5f, 0x10000u, 0, 0, 0};
    S3DDomeParams widestDome{1.0f, 0xFFFFFFFFu, 1.0f, 0.5f, 0xFFFFFFFFu, 0, 0, 0};
    S3DDomeParams domeAxis{1.0f, 8, 1.0f, 0.5f, 2, 3, 0, 0};
    S3DTerrainParams noCells{10.0f, 0, 0.0f, 1.0f, 1, 0, 0, 1.0f, 1.0f};
    S3DTerrainParams hugeTerrain{10.0f, TERRAIN_MAX_CELLS + 1, 0.0f, 1.0f, 1, 0, 0, 1.0f, 1.0f};
    S3DTerrainParams wrappingTerrain{10.0f, 0xFFFFFFFFu, 0.0f, 1.0f, 1, 0, 0, 1.0f, 1.0f};
    const struct {
        const char* label;
        u32 type;
        void* block;
    } rows[] = {
        {"type 0", 0, &sphere},
        {"type 11", 11, &sphere},
        {"no block", SHAPE_SPHERE, nullptr},
        {"disc of 2^32-1 segments", SHAPE_DISC, &hugeDisc},
        {"disc whose count wraps", SHAPE_DISC, &wrappingDisc},
        {"disc axis 3", SHAPE_DISC, &discAxis},
        {"grid of 0 columns", SHAPE_GRID, &noColumns},
        {"grid of 0 rows", SHAPE_GRID, &noRows},
        {"grid of 2^32 cells", SHAPE_GRID, &hugeGrid},
        {"grid of the largest counts", SHAPE_GRID, &widestGrid},
        {"grid axis 7", SHAPE_GRID, &gridAxis},
        {"box layout 3", SHAPE_BOX, &boxLayout},
        {"frustum of 0 sides", SHAPE_FRUSTUM, &noSides},
        {"frustum of 2 sides", SHAPE_FRUSTUM, &twoSides},
        {"frustum of 2^32-1 sides", SHAPE_FRUSTUM, &hugeFrustum},
        {"tube of 2^31 segments", SHAPE_TUBE, &hugeTube},
        {"tube axis 3", SHAPE_TUBE, &tubeAxis},
        {"tube UV mode 2", SHAPE_TUBE, &tubeUV},
        {"dome of 0 rings", SHAPE_DOME, &noRings},
        {"dome of 0 segments", SHAPE_DOME, &noSegments},
        {"dome of 2^32 vertices", SHAPE_DOME, &hugeDome},
        {"dome of the largest counts", SHAPE_DOME, &widestDome},
        {"dome axis 3", SHAPE_DOME, &domeAxis},
        {"terrain of 0 cells", SHAPE_TERRAIN, &noCells},
        {"terrain over the cell limit", SHAPE_TERRAIN, &hugeTerrain},
        {"terrain whose count wraps", SHAPE_TERRAIN, &wrappingTerrain},
    };
    // Each refusal must return ERR_FAIL and leave the earlier sphere's vertex count and subset
    // count unchanged.
    for (const auto& row : rows) {
        EXPECT_EQ(o->CreatePrimitive(row.type, row.block), ERR_FAIL) << row.label;
        EXPECT_EQ(o->m_nVertexCount, vertices) << row.label;
        EXPECT_EQ(o->m_nSubsetCount, 1u) << row.label;
    }
    // The free function refuses a null object.
    EXPECT_EQ(CreatePrimitive(nullptr, SHAPE_SPHERE, &sphere), ERR_FAIL);
}

// ---- terrain ---------------------------------------------------------------------

class Terrain : public Primitive {
protected:
    // The size is fixed at 16 and the UV scales at 2 and 3, which bound the X/Z positions to ±8
    // and the UVs to 2 by 3.
    S3DTerrainParams Params(u32 cells, f32 low, f32 high, u8 keepBorder) {
        return {16.0f, cells, low, high, keepBorder, 0, 0, 2.0f, 3.0f};
    }
    std::vector<f32> Heights() {
        std::vector<f32> h;
        for (const auto& v : o->m_Vertices) h.push_back(v.position[1]);
        return h;
    }
    f32 HeightAt(u32 n, u32 column, u32 row) {
        // Vertices run row by row with n+1 per row, so column c of row r is (n+1)*r + c.
        return o->m_Vertices[(n + 1) * row + column].position[1];
    }
    const f32* NormalAt(u32 n, u32 column, u32 row) {
        return o->m_Vertices[(n + 1) * row + column].normal;
    }
};

TEST_F(Terrain, OneSeedGivesOneTerrain) {
    S3DTerrainParams p = Params(12, -5.0f, 20.0f, 1);
    // Terrain draws from the context's random state, so reseeding with 1234 must reproduce the
    // same heights and 4321 must change them.
    RandomSeed(w.ctx, 1234);
    ASSERT_EQ(o->CreatePrimitive(SHAPE_TERRAIN, &p), ERR_OK);
    const std::vector<f32> first = Heights();
    RandomSeed(w.ctx, 1234);
    ASSERT_EQ(o->CreatePrimitive(SHAPE_TERRAIN, &p), ERR_OK);
    EXPECT_EQ(Heights(), first);
    RandomSeed(w.ctx, 4321);
    ASSERT_EQ(o->CreatePrimitive(SHAPE_TERRAIN, &p), ERR_OK);
    EXPECT_NE(Heights(), first);
}

TEST_F(Terrain, OppositeEdgesCarryEqualHeightsAndNormals) {
    for (u32 seed : {1u, 77u, 90210u}) {
        SCOPED_TRACE(seed);
        constexpr u32 n = 10;
        S3DTerrainParams p = Params(n, 0.0f, 30.0f, 1);
        RandomSeed(w.ctx, seed);
        ASSERT_EQ(o->CreatePrimitive(SHAPE_TERRAIN, &p), ERR_OK);
        bool hilly = false;
        for (u32 k = 0; k <= n; ++k) {
            EXPECT_EQ(HeightAt(n, 0, k), HeightAt(n, n, k)) << "row " << k;
            EXPECT_EQ(HeightAt(n, k, 0), HeightAt(n, k, n)) << "column " << k;
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(NormalAt(n, 0, k)[c], NormalAt(n, n, k)[c]) << "row " << k;
                EXPECT_EQ(NormalAt(n, k, 0)[c], NormalAt(n, k, n)[c]) << "column " << k;
            }
            // hilly makes sure that equal edges do not come from a completely flat terrain.
            hilly |= HeightAt(n, k, 3) != HeightAt(n, 0, 3);
        }
        EXPECT_TRUE(hilly);
        for (const auto& v : o->m_Vertices) {
            EXPECT_GT(v.normal[1], 0.0f);
            EXPECT_NEAR(std::hypot(v.normal[0], v.normal[1], v.normal[2]), 1.0f, 1e-5f);
            EXPECT_LE(v.position[1], 30.0f);
            EXPECT_GE(std::fabs(v.position[0]), 0.0f);
            EXPECT_LE(std::fabs(v.position[0]), 8.0f);
            EXPECT_LE(std::fabs(v.position[2]), 8.0f);
        }
        ExpectUVWithin(0, 2.0f, 0, 3.0f);
        // n = 10 gives 11*11 = 121 vertices and 2*10*10 = 200 triangles.
        ExpectRecord(Record(0), 0, 121, 0, 600, 200, PRIMITIVE_TRIANGLE_LIST);
        EXPECT_EQ(Record(0).m_nCullMode, CULL_CCW);
    }
}

TEST_F(Terrain, HeightRangeBorderAndFlatCases) {
    constexpr u32 n = 6;
    // Equal limits: flat at the minimum, or at 0 on a flattened border.
    S3DTerrainParams flat = Params(n, 3.0f, 3.0f, 1);
    ASSERT_EQ(o->CreatePrimitive(SHAPE_TERRAIN, &flat), ERR_OK);
    // Equal limits leave every height at that limit, 3.
    for (f32 h : Heights()) EXPECT_EQ(h, 3.0f);

    S3DTerrainParams border = Params(n, 5.0f, 7.0f, 0);
    ASSERT_EQ(o->CreatePrimitive(SHAPE_TERRAIN, &border), ERR_OK);
    for (u32 k = 0; k <= n; ++k) {
        // With keepBorder 0 the whole outer border is flattened to 0, while the centre vertex is
        // not.
        EXPECT_EQ(HeightAt(n, k, 0), 0.0f);
        EXPECT_EQ(HeightAt(n, k, n), 0.0f);
        EXPECT_EQ(HeightAt(n, 0, k), 0.0f);
        EXPECT_EQ(HeightAt(n, n, k), 0.0f);
    }
    EXPECT_NE(HeightAt(n, 3, 3), 0.0f);

    // A seed whose first four draws all stay under the threshold: every
    // height stays 0, which the range maps to the maximum.
    u32 lowSeed = 0;
    // Probes seeds 1 to 999 on a scratch state, leaving the context untouched. The ASSERT fails
    // the test if no seed keeps all four first draws under 0.55.
    for (u32 seed = 1; seed < 1000 && !lowSeed; ++seed) {
        RandomState probe{};
        RandomSeed(&probe, seed);
        bool low = true;
        for (int k = 0; k < 4; ++k) low &= RandomNext(&probe) * 2.3283064e-10 < 0.55;
        if (low) lowSeed = seed;
    }
    ASSERT_NE(lowSeed, 0u);
    RandomSeed(w.ctx, lowSeed);
    S3DTerrainParams calm = Params(1, 0.0f, 10.0f, 1);
    ASSERT_EQ(o->CreatePrimitive(SHAPE_TERRAIN, &calm), ERR_OK);
    for (f32 h : Heights()) EXPECT_EQ(h, 10.0f);

    // One cell: every vertex is every other one's wrapped neighbour.
    S3DTerrainParams one = Params(1, 0.0f, 10.0f, 1);
    // No reseed here, so this terrain continues from the state the calm build left. Its four
    // vertices are each other's wrapped neighbours and must share one height no higher than 10.
    ASSERT_EQ(o->CreatePrimitive(SHAPE_TERRAIN, &one), ERR_OK);
    ASSERT_EQ(o->m_nVertexCount, 4u);
    EXPECT_EQ(Triangles().size(), 2u);
    for (f32 h : Heights()) {
        EXPECT_EQ(h, Heights()[0]);
        EXPECT_LE(h, 10.0f);
    }
}

}  // namespace
