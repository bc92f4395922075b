/*
 * Builds procedural shapes into a C3DObject. CreatePrimitive picks a builder by shape type. Each
 * builder checks or clamps its parameters, sizes and locks the object through Begin, writes
 * vertices and indices with SetVertex and SetIndex, records subsets with SetSubsetRecord, and ends
 * with Finish, which unlocks. Disc, grid, frustum, tube and dome check their counts in 64 bits
 * before narrowing to u32. Sphere, disc and tube write clamped values back into the caller's
 * struct, and the tube also sets its closed flag there.
 */
#include "Vask3D/3DPrimitive.h"

#include <cmath>

#include "Vask3D/Math.h"

namespace {

struct AxisNormal {
    f32 x, y, z;
};
// Indexed directly by the axis value once AxisValid has passed; it gives the one flat normal used
// for every vertex of discs, grids and domes.
constexpr AxisNormal kAxisNormals[3] = {
    {0.0f, 0.0f, -1.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};

// Being unsigned, an axis can only be out of range by being above PRIMITIVE_AXIS_XZ, and callers
// refuse it before indexing kAxisNormals or the disc's centre table.
bool AxisValid(u32 axis) { return axis <= PRIMITIVE_AXIS_XZ; }

// Counts are worked out in 64 bits, so that a huge segment count is refused
// instead of wrapping into a small allocation that the fill loops overrun.
bool CountsFit(u64 vertices, u64 indices) {
    // Example: a disc with 0xFFFFFFFF segments asks for 0x100000001 vertices here and is refused,
    // where u32 arithmetic would have wrapped to 1.
    return vertices <= PRIMITIVE_MAX_VERTICES && indices <= PRIMITIVE_MAX_INDICES;
}
// Each factor of a two-count product first, so the product cannot wrap 64 bits.
bool FactorsFit(u64 a, u64 b) { return a <= PRIMITIVE_MAX_VERTICES && b <= PRIMITIVE_MAX_VERTICES; }

// The flags are tried in a fixed order, so the first set one wins: RENDER_CULL_CW with
// RENDER_CULL_CCW yields CULL_CW, and none of the three yields CULL_NONE.
CullMode CullFromRenderFlags(u32 renderFlags) {
    if (renderFlags & RENDER_CULL_NONE) return CULL_NONE;
    if (renderFlags & RENDER_CULL_CW) return CULL_CW;
    if (renderFlags & RENDER_CULL_CCW) return CULL_CCW;
    return CULL_NONE;
}

// Create and Lock; the caller fills and calls Finish.
bool Begin(C3DObject* object, bool clearNormalFlags, u32 subsets, u64 vertices, u64 indices) {
    // The flags are cleared before Create, so they stay cleared even when Create then fails.
    if (clearNormalFlags)
        object->m_nKindFlags &= ~(OBJECT_RECOMPUTE_NORMALS | OBJECT_REBUILD_NORMALS);
    // Each caller bounds its counts first, by CountsFit or by the sphere's segment clamp, so these
    // narrowing casts keep the value.
    if (Failed(object->Create(subsets, static_cast<u32>(vertices), static_cast<u32>(indices))))
        return false;
    // Lock must come before any SetVertex or SetIndex; the builders write only between this and
    // Finish.
    object->Lock();
    return true;
}

Result Finish(C3DObject* object) {
    object->Unlock(1);
    return ERR_OK;
}

// One sphere for types 1 and 2: the half sphere turns half as far per step
// and mirrors x and z.
Result CreateSphere(C3DObject* o, S3DSphereParams* p, bool half) {
    // Clamped to 3..255 and written back to the caller's struct; 255 gives 65534 vertices and
    // 388620 indices.
    if (p->m_nSegments < 3) p->m_nSegments = 3;
    if (p->m_nSegments > 255) p->m_nSegments = 255;
    const u32 n = p->m_nSegments;
    // n copies of the top pole (0..n-1), then n-1 rings of n+1 vertices with a repeated seam
    // vertex, then n copies of the bottom pole: for n = 3, 3 + 2*4 + 3 = 14.
    const u32 vertexCount = (n + 1) * (n - 1) + 2 * n;
    // n cap triangles at each pole plus two per quad in n-2 bands gives 2n(n-1) triangles; n = 3
    // gives 36 indices.
    const u32 indexCount = 6 * n * (n - 1);
    if (!Begin(o, true, 1, vertexCount, indexCount)) return ERR_FAIL;

    const f32 r = p->m_fRadius;
    const u32 dif = p->m_nDiffuse, spe = p->m_nSpecular;
    const f32 fn = static_cast<f32>(n);
    const u32 bottom = n + (n - 1) * (n + 1);
    // Vertex of ring j (1..n-1) at step k (0..n); for n = 3, ring(1, 0) is 3 and ring(2, 3) is 10.
    auto ring = [n](u32 j, u32 k) { return n + (j - 1) * (n + 1) + k; };

    for (u32 i = 0; i < n; ++i) {
        // Each pole copy takes its own u = i/n, so every cap triangle gets its own texture column
        // at the pole.
        o->SetVertex(i, 0.0f, r, 0.0f, dif, static_cast<f32>(i) / fn, 0.0f, 0.0f, 1.0f, 0.0f, spe);
        o->SetVertex(bottom + i, 0.0f, -r, 0.0f, dif, static_cast<f32>(i) / fn, 1.0f, 0.0f, -1.0f,
                     0.0f, spe);
    }
    // Running single-precision sums, as the angles of stored meshes were made.
    const f32 phiStep = MATH_PI / fn;
    const f32 thetaStep = half ? (MATH_TWO_PI / fn) * 0.5f : MATH_TWO_PI / fn;
    const f32 mirror = half ? -1.0f : 1.0f;
    // phi grows before the first ring, so ring j sits at pi/2 + j*pi/n. sin(phi) therefore runs
    // from cos(pi/n) near the top to -cos(pi/n) near the bottom, and the poles themselves are only
    // the separate copies.
    f32 phi = MATH_HALF_PI;
    for (u32 j = 1; j < n; ++j) {
        phi += phiStep;
        f32 theta = 0.0f;
        // k runs to n inclusive, so the seam column exists twice, with u = 0 and with u = 1.
        for (u32 k = 0; k <= n; ++k) {
            // (dx, dy, dz) has unit length, cos²phi·(cos²+sin²)theta + sin²phi, so it is the
            // normal and, scaled by r, the position; for the half sphere theta only reaches pi.
            const f32 c = std::cos(phi);
            const f32 dx = mirror * std::cos(theta) * c, dy = std::sin(phi),
                      dz = mirror * std::sin(theta) * c;
            o->SetVertex(ring(j, k), r * dx, r * dy, r * dz, dif, static_cast<f32>(k) / fn,
                         static_cast<f32>(j) / fn, dx, dy, dz, spe);
            theta += thetaStep;
        }
    }

    u32 at = 0;
    auto tri = [&](u32 a, u32 b, u32 c) {
        o->SetIndex(at++, a);
        o->SetIndex(at++, b);
        o->SetIndex(at++, c);
    };
    for (u32 i = 0; i < n; ++i) tri(i, ring(1, i + 1), ring(1, i));
    // j + 1 < n keeps each band between two existing rings; for n = 3 only j = 1 runs.
    for (u32 j = 1; j + 1 < n; ++j) {
        for (u32 k = 0; k < n; ++k) {
            tri(ring(j, k), ring(j + 1, k + 1), ring(j + 1, k));
            tri(ring(j, k), ring(j, k + 1), ring(j + 1, k + 1));
        }
    }
    // Bottom cap: the last ring against bottom-pole copy i.
    for (u32 i = 0; i < n; ++i) tri(ring(n - 1, i), ring(n - 1, i + 1), bottom + i);

    o->SetSubsetRecord(0, 0, vertexCount, 0, indexCount, indexCount / 3, PRIMITIVE_TRIANGLE_LIST,
                       CullFromRenderFlags(o->m_nRenderFlags), -1);
    return Finish(o);
}

Result CreateDisc(C3DObject* o, S3DDiscParams* p) {
    if (!AxisValid(p->m_nAxis)) return ERR_FAIL;
    // Raised to at least 3 and written back; there is no upper clamp, so CountsFit alone refuses
    // overflowing counts.
    if (p->m_nSegments < 3) p->m_nSegments = 3;
    const u64 n = p->m_nSegments;
    if (!CountsFit(n + 2, n + 2)) return ERR_FAIL;
    // Centre plus n + 1 rim vertices. The rim vertex at k = n + 1 lies one full turn past the
    // first, which closes the fan of n triangles.
    const u32 count = static_cast<u32>(n + 2);
    if (!Begin(o, true, 1, count, count)) return ERR_FAIL;
    o->FillIndicesSequential();

    const AxisNormal nrm = kAxisNormals[p->m_nAxis];
    const u32 dif = p->m_nDiffuse, spe = p->m_nSpecular;
    // The rim sits half the height below the plane and the centre half above: height 2 puts the
    // rim at -1 and the centre at +1, and height 0 gives a flat disc.
    const f32 s = p->m_fDiameter * 0.5f, e = p->m_fHeight * -0.5f;
    // The centre sits on the disc's own axis, opposite the rim, so that a
    // disc with a height is a cone on every axis.
    const f32 top = -e;
    const f32 centre[3][3] = {{0.0f, 0.0f, top}, {top, 0.0f, 0.0f}, {0.0f, top, 0.0f}};
    const f32* c = centre[p->m_nAxis];
    // The centre keeps the flat axis normal and UV (0.5, 0.5) even when the disc is a cone.
    o->SetVertex(0, c[0], c[1], c[2], dif, 0.5f, 0.5f, nrm.x, nrm.y, nrm.z, spe);

    const f32 step = MATH_TWO_PI / static_cast<f32>(n);
    f32 a = 0.0f;
    for (u32 k = 1; k < count; ++k) {
        a += step;
        const f32 sa = std::sin(a) * s, ca = std::cos(a) * s;
        f32 x, y, z;
        switch (p->m_nAxis) {
            case PRIMITIVE_AXIS_XY: x = sa, y = ca, z = e; break;
            case PRIMITIVE_AXIS_YZ: x = e, y = ca, z = sa; break;
            default: x = sa, y = e, z = ca; break;
        }
        f32 u = 0.0f, v = 0.0f;
        // UV modes 0 and 1 map the rim onto a circle of radius 0.5 times the scale around (0.5,
        // 0.5), turned a quarter turn; any other mode leaves rim UVs at 0.
        if (p->m_nUVMode <= 1) {
            u = std::cos(a - MATH_HALF_PI) * 0.5f * p->m_fUScale + 0.5f;
            v = std::sin(a - MATH_HALF_PI) * 0.5f * p->m_fVScale + 0.5f;
        }
        o->SetVertex(k, x, y, z, dif, u, v, nrm.x, nrm.y, nrm.z, spe);
    }
    o->SetSubsetRecord(0, 0, count, 0, count, static_cast<u32>(n), PRIMITIVE_TRIANGLE_FAN,
                       CullFromRenderFlags(o->m_nRenderFlags), -1);
    return Finish(o);
}

Result CreateGrid(C3DObject* o, S3DGridParams* p) {
    const u64 nc = p->m_nColumns, nr = p->m_nRows;
    // Zero columns or rows are refused, since the cell sizes divide by them.
    if (!AxisValid(p->m_nAxis) || nc == 0 || nr == 0) return ERR_FAIL;
    // FactorsFit caps each factor first, so (nc+1)*(nr+1) and 6*nc*nr cannot wrap 64 bits before
    // CountsFit sees them.
    if (!FactorsFit(nc, nr) || !CountsFit((nc + 1) * (nr + 1), 6 * nc * nr)) return ERR_FAIL;
    const u32 cols = static_cast<u32>(nc), rows = static_cast<u32>(nr);
    const u32 vertexCount = (cols + 1) * (rows + 1), indexCount = 6 * cols * rows;
    if (!Begin(o, true, 1, vertexCount, indexCount)) return ERR_FAIL;

    const f32 w = p->m_fWidth / static_cast<f32>(cols), d = p->m_fDepth / static_cast<f32>(rows);
    // Half the width and depth, so the grid is centred: width 4 over 2 columns gives cells of 2 at
    // -2, 0 and 2.
    const f32 w2 = static_cast<f32>(cols) * w * 0.5f, d2 = static_cast<f32>(rows) * d * 0.5f;
    const AxisNormal nrm = kAxisNormals[p->m_nAxis];
    auto vtx = [cols](u32 r, u32 c) { return r * (cols + 1) + c; };
    for (u32 r = 0; r <= rows; ++r) {
        for (u32 c = 0; c <= cols; ++c) {
            const f32 a = static_cast<f32>(c) * w - w2;
            // Row 0 lies at +d2 and the last row at -d2.
            const f32 b = -(static_cast<f32>(r) * d - d2);
            f32 x, y, z;
            switch (p->m_nAxis) {
                case PRIMITIVE_AXIS_XY: x = a, y = b, z = 0.0f; break;
                case PRIMITIVE_AXIS_YZ: x = 0.0f, y = b, z = a; break;
                default: x = a, y = 0.0f, z = b; break;
            }
            // Both coordinates go over the column count: stored scenes are
            // textured that way.
            const f32 u = static_cast<f32>(c) / static_cast<f32>(cols) * p->m_fUScale;
            // With 2 columns and 4 rows, the last row's v is 4/2 = 2 times the V scale.
            const f32 v = static_cast<f32>(r) / static_cast<f32>(cols) * p->m_fVScale;
            o->SetVertex(vtx(r, c), x, y, z, p->m_nDiffuse, u, v, nrm.x, nrm.y, nrm.z,
                         p->m_nSpecular);
        }
    }
    u32 at = 0;
    // Quads go column by column, each as two triangles sharing the edge from vtx(r+1, c) to vtx(r,
    // c+1).
    for (u32 c = 0; c < cols; ++c) {
        for (u32 r = 0; r < rows; ++r) {
            const u32 quad[6] = {vtx(r + 1, c), vtx(r, c),     vtx(r, c + 1),
                                 vtx(r + 1, c), vtx(r, c + 1), vtx(r + 1, c + 1)};
            for (u32 q : quad) o->SetIndex(at++, q);
        }
    }
    o->SetSubsetRecord(0, 0, vertexCount, 0, indexCount, 2 * cols * rows, PRIMITIVE_TRIANGLE_LIST,
                       CullFromRenderFlags(o->m_nRenderFlags), -1);
    return Finish(o);
}

// Signs of the 24 box corners (x, y, z as -1 / +1) for the outward layouts
// and for the inward one; the same signs give the face normals.
struct BoxCorner {
    i8 x, y, z;
};
constexpr BoxCorner kBoxOut[24] = {
    {-1, 1, 1},  {-1, -1, 1},  {1, 1, 1},   {1, -1, 1},   {1, 1, -1},  {1, -1, -1},
    {-1, 1, -1}, {-1, -1, -1}, {1, 1, 1},   {1, -1, 1},   {1, 1, -1},  {1, -1, -1},
    {-1, 1, 1},  {-1, 1, -1},  {-1, -1, 1}, {-1, -1, -1}, {-1, -1, 1}, {-1, -1, -1},
    {1, -1, 1},  {1, -1, -1},  {-1, 1, 1},  {1, 1, 1},    {-1, 1, -1}, {1, 1, -1}};
constexpr BoxCorner kBoxIn[24] = {{1, 1, -1},   {1, -1, -1}, {1, 1, 1},    {1, -1, 1},  {-1, 1, 1},
                                  {-1, -1, 1},  {-1, 1, -1}, {-1, -1, -1}, {1, 1, 1},   {1, -1, 1},
                                  {-1, 1, 1},   {-1, -1, 1}, {1, 1, -1},   {-1, 1, -1}, {1, -1, -1},
                                  {-1, -1, -1}, {1, -1, -1}, {-1, -1, -1}, {1, -1, 1},  {-1, -1, 1},
                                  {1, 1, -1},   {1, 1, 1},   {-1, 1, -1},  {-1, 1, 1}};
// UV picks per layout and corner, u then v: 0 takes t0, 1 takes t1.
constexpr u8 kBoxUV[3][24][2] = {{{1, 0}, {1, 1}, {0, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 0}, {0, 1},
                                  {1, 0}, {1, 1}, {0, 0}, {0, 1}, {0, 0}, {1, 0}, {0, 1}, {1, 1},
                                  {0, 1}, {0, 0}, {1, 1}, {1, 0}, {0, 0}, {1, 0}, {0, 1}, {1, 1}},
                                 {{0, 1}, {0, 0}, {1, 1}, {1, 0}, {1, 0}, {1, 1}, {0, 0}, {0, 1},
                                  {0, 0}, {1, 0}, {0, 1}, {1, 1}, {1, 0}, {1, 1}, {0, 0}, {0, 1},
                                  {0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 1}, {0, 0}, {1, 1}, {1, 0}},
                                 {{1, 0}, {1, 1}, {0, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 0}, {0, 1},
                                  {1, 0}, {1, 1}, {0, 0}, {0, 1}, {0, 0}, {1, 0}, {0, 1}, {1, 1},
                                  {0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 0}, {1, 0}, {0, 1}, {1, 1}}};
constexpr BoxCorner kBoxNormalOut[6] = {{0, 0, 1},  {0, 0, -1}, {1, 0, 0},
                                        {-1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
constexpr BoxCorner kBoxNormalIn[6] = {{-1, 0, 0}, {1, 0, 0}, {0, 0, -1},
                                       {0, 0, 1},  {0, 1, 0}, {0, -1, 0}};

Result CreateBox(C3DObject* o, S3DBoxParams* p) {
    // The layout indexes the UV table's three rows, so only 0..2 pass; layout 2 also switches to
    // the inward corner and normal tables.
    if (p->m_nLayout > 2) return ERR_FAIL;
    if (!Begin(o, true, 6, 24, 24)) return ERR_FAIL;
    const bool inward = p->m_nLayout == 2;
    const BoxCorner* corners = inward ? kBoxIn : kBoxOut;
    const BoxCorner* normals = inward ? kBoxNormalIn : kBoxNormalOut;
    const f32 t[2] = {p->m_fT0, p->m_fT1};
    const CullMode cull = CullFromRenderFlags(o->m_nRenderFlags);
    for (u32 i = 0; i < 24; ++i) {
        const BoxCorner& c = corners[i];
        // Corners come four per face, so i / 4 is the face and selects its normal.
        const BoxCorner& n = normals[i / 4];
        const u8* uv = kBoxUV[p->m_nLayout][i];
        // Every face repeats indices 0..3, while its subset record gives it 4*s as both first
        // vertex and start index.
        o->SetIndex(i, i % 4);
        // Signs scale the half extents, so the box spans -half..+half on each axis; t[uv[0]] and
        // t[uv[1]] pick T0 or T1 for u and v.
        o->SetVertex(i, c.x * p->m_fHalfX, c.y * p->m_fHalfY, c.z * p->m_fHalfZ, p->m_nDiffuse,
                     t[uv[0]], t[uv[1]], n.x, n.y, n.z, p->m_nSpecular);
    }
    for (u32 s = 0; s < 6; ++s)
        o->SetSubsetRecord(s, 4 * s, 4, 4 * s, 4, 2, PRIMITIVE_TRIANGLE_STRIP, cull, -1);
    return Finish(o);
}

Result CreateAxes(C3DObject* o, const S3DAxesParams* p) {
    if (!Begin(o, false, 1, 6, 6)) return ERR_FAIL;
    o->FillIndicesSequential();
    const f32 l = p->m_fLength;
    const u32 colours[3] = {p->m_nColourX, p->m_nColourY, p->m_nColourZ};
    for (u32 a = 0; a < 3; ++a) {
        // Each axis is a line from the origin to the given length along it, in its own colour;
        // UVs, normals and specular stay zero.
        o->SetVertex(2 * a, 0.0f, 0.0f, 0.0f, colours[a], 0, 0, 0, 0, 0, 0);
        o->SetVertex(2 * a + 1, a == 0 ? l : 0.0f, a == 1 ? l : 0.0f, a == 2 ? l : 0.0f, colours[a],
                     0, 0, 0, 0, 0, 0);
    }
    o->SetSubsetRecord(0, 0, 6, 0, 6, 3, PRIMITIVE_LINE_LIST, CULL_CCW_ANY, -1);
    return Finish(o);
}

Result CreateFrustum(C3DObject* o, const S3DFrustumParams* p) {
    const u64 n = p->m_nSides;
    // Fewer than three sides is refused rather than clamped, since the struct is const.
    if (n < 3 || !CountsFit(n + 2, n + 2)) return ERR_FAIL;
    const u32 count = static_cast<u32>(n + 2);
    if (!Begin(o, false, 1, count, count)) return ERR_FAIL;
    o->FillIndicesSequential();

    // The apex sits at -near on z and the rim at length - near, so the rim is length away from the
    // apex.
    const f32 depth = p->m_fLength - p->m_fNear;
    o->SetVertex(0, 0.0f, 0.0f, -p->m_fNear, p->m_nApexColour, 0, 0, 0, 0, 0, 0);
    if (n == 4) {
        constexpr double kPiD = 3.14159265358979323846;
        // Five corners for four sides: 11pi/4 is 3pi/4 plus a full turn, repeating the first
        // corner to close the fan.
        static constexpr double kCorners[5] = {3 * kPiD / 4, 5 * kPiD / 4, 7 * kPiD / 4,
                                               9 * kPiD / 4, 11 * kPiD / 4};
        const WorldContext* ctx = o->m_pContext;
        // In floating point: an integer 1024 / 768 would give a square frustum.
        const f32 aspect = ctx->m_nVirtualHeight ? static_cast<f32>(ctx->m_nVirtualWidth) /
                                                       static_cast<f32>(ctx->m_nVirtualHeight)
                                                 : 1.0f;
        // x = cos(a)*h, so the corner at 3pi/4 has x about -0.707h. y is also stretched by the
        // aspect, about 1.333 for 1024 by 768, or 1 when the virtual height is 0.
        const f32 h = std::tan(p->m_fAngle) * p->m_fLength;
        for (u32 k = 1; k <= 5; ++k) {
            const double a = kCorners[k - 1];
            o->SetVertex(k, static_cast<f32>(std::cos(a)) * h,
                         static_cast<f32>(std::sin(a)) * aspect * h, depth, p->m_nRimColour, 0, 0,
                         0, 0, 0, 0);
        }
    } else {
        // The circle's radius is angle*length/2, with no tan and no aspect.
        const f32 radius = p->m_fAngle * p->m_fLength * 0.5f;
        const f32 step = MATH_TWO_PI / static_cast<f32>(n);
        f32 a = 0.0f;
        for (u32 k = 1; k < count; ++k) {
            // As with the disc, vertex n+1 lands one turn past vertex 1 and closes the fan.
            a += step;
            o->SetVertex(k, std::cos(a + MATH_HALF_PI) * radius, std::sin(a + MATH_HALF_PI) * radius, depth,
                         p->m_nRimColour, 0, 0, 0, 0, 0, 0);
        }
    }
    o->SetSubsetRecord(0, 0, count, 0, count, static_cast<u32>(n), PRIMITIVE_TRIANGLE_FAN,
                       CULL_CCW_ANY, -1);
    return Finish(o);
}

Result CreateTube(C3DObject* o, S3DTubeParams* p) {
    // Only UV modes 0 and 1 exist here; other modes are refused, not left at zero.
    if (!AxisValid(p->m_nAxis) || p->m_nUVMode > 1) return ERR_FAIL;
    if (p->m_nSegments < 3) p->m_nSegments = 3;
    const u64 n = p->m_nSegments;
    if (!CountsFit(2 * n, 2 * n)) return ERR_FAIL;
    // The closed flag is forced into the caller's struct on every call that gets this far.
    p->m_nClosed = 1;
    const u32 segments = static_cast<u32>(n), count = 2 * segments;
    if (!Begin(o, false, 1, count, count)) return ERR_FAIL;
    o->FillIndicesSequential();

    const f32 r1 = p->m_fTopDiameter * 0.5f, r2 = p->m_fBottomDiameter * 0.5f;
    const f32 h = p->m_fHeight * 0.5f;
    // Dividing by segments - 1 puts k = 0 at 0 and the last k at 2pi, so there are segments - 1
    // sides; 3 segments give angles 0, pi and 2pi, a flat double wall.
    const f32 last = static_cast<f32>(segments - 1);
    for (u32 k = 0; k < segments; ++k) {
        // A product, not a running sum: the last pair must land on the first.
        const f32 a = static_cast<f32>(k) * MATH_TWO_PI / last;
        const f32 s = std::sin(a), c = std::cos(a);
        f32 top[3], bottom[3];
        // The XZ axis lays the rings in x, y with height on z; XY and YZ both take y as the
        // height.
        if (p->m_nAxis == PRIMITIVE_AXIS_XZ) {
            top[0] = c * r1, top[1] = s * r1, top[2] = h;
            bottom[0] = c * r2, bottom[1] = s * r2, bottom[2] = -h;
        } else {
            top[0] = s * r1, top[1] = h, top[2] = c * r1;
            bottom[0] = s * r2, bottom[1] = -h, bottom[2] = c * r2;
        }
        f32 u = 1.0f, vTop = 0.0f, vBottom = 0.0f, uBottom = 0.0f;
        // Mode 0 runs u from the U scale down to 0 around the tube, with v 0 on top and the V
        // scale at the bottom. Mode 1 gives top vertices (1, 0) and bottom ones (0, 0). Every
        // vertex gets normal (0, 1, 0).
        if (p->m_nUVMode == 0) {
            u = (1.0f - static_cast<f32>(k) / last) * p->m_fUScale;
            uBottom = u;
            vBottom = p->m_fVScale;
        }
        o->SetVertex(2 * k, top[0], top[1], top[2], p->m_nDiffuse, u, vTop, 0.0f, 1.0f, 0.0f,
                     p->m_nSpecular);
        o->SetVertex(2 * k + 1, bottom[0], bottom[1], bottom[2], p->m_nDiffuse, uBottom, vBottom,
                     0.0f, 1.0f, 0.0f, p->m_nSpecular);
    }
    o->SetSubsetRecord(0, 0, count, 0, count, count - 2, PRIMITIVE_TRIANGLE_STRIP,
                       CullFromRenderFlags(o->m_nRenderFlags), -1);
    return Finish(o);
}

Result CreateDome(C3DObject* o, const S3DDomeParams* p) {
    const u64 n = p->m_nSegments, m = p->m_nRings;
    if (!AxisValid(p->m_nAxis) || n < 3 || m == 0) return ERR_FAIL;
    if (!FactorsFit(m, n) || !CountsFit(m * n + 1, 3 * (2 * m - 1) * n)) return ERR_FAIL;
    const u32 segments = static_cast<u32>(n), rings = static_cast<u32>(m);
    // The first ring is a fan of n triangles and each later ring adds 2n, n(2m-1) in all: 2 rings
    // of 4 segments give 9 vertices and 36 indices.
    const u32 vertexCount = rings * segments + 1, indexCount = 3 * (2 * rings - 1) * segments;
    if (!Begin(o, false, 1, vertexCount, indexCount)) return ERR_FAIL;

    const AxisNormal nrm = kAxisNormals[p->m_nAxis];
    const u32 dif = p->m_nDiffuse, spe = p->m_nSpecular;
    const f32 diameter = p->m_fDiameter, height = p->m_fHeight;
    const f32 step = MATH_TWO_PI / static_cast<f32>(segments);
    // Every ring lies in the axis's plane, raised along the axis; the UV
    // circle shrinks with the ring's share of the diameter.
    auto ringVertex = [&](u32 i, f32 a, f32 rho, f32 lift) {
        const f32 s = std::sin(a) * rho * 0.5f, c = std::cos(a) * rho * 0.5f;
        f32 x, y, z;
        switch (p->m_nAxis) {
            case PRIMITIVE_AXIS_XY: x = s, y = c, z = lift; break;
            case PRIMITIVE_AXIS_YZ: x = lift, y = c, z = s; break;
            default: x = s, y = lift, z = c; break;
        }
        // rho is a ring's diameter, so a ring at the full diameter reaches UV radius 0.5; a zero
        // diameter gives share 0 instead of dividing by zero.
        const f32 share = diameter != 0.0f ? rho / diameter : 0.0f;
        o->SetVertex(i, x, y, z, dif, std::cos(a - MATH_HALF_PI) * 0.5f * share + 0.5f,
                     std::sin(a - MATH_HALF_PI) * 0.5f * share + 0.5f, nrm.x, nrm.y, nrm.z, spe);
    };
    o->SetVertex(0, 0.0f, 0.0f, 0.0f, dif, 0.5f, 0.5f, nrm.x, nrm.y, nrm.z, spe);

    u32 at = 0;
    auto tri = [&](u32 a, u32 b, u32 c) {
        o->SetIndex(at++, a);
        o->SetIndex(at++, b);
        o->SetIndex(at++, c);
    };
    // The first ring has diameter/rings and lies at lift 0, in the centre's plane.
    f32 rho = diameter / static_cast<f32>(rings);
    f32 a = 0.0f;
    for (u32 k = 1; k <= segments; ++k) {
        a += step;
        ringVertex(k, a, rho, 0.0f);
    }
    for (u32 k = 1; k < segments; ++k) tri(0, k, k + 1);
    tri(0, segments, 1);

    f32 h = height;
    // Each later ring multiplies h by the ratio and moves rho that share of the way to the full
    // diameter: height 10, diameter 8, 2 rings and ratio 0.5 put ring 2 at lift 5 with diameter 6.
    for (u32 j = 2; j <= rings; ++j) {
        h *= p->m_fRatio;
        rho += (diameter - rho) * p->m_fRatio;
        a = 0.0f;
        // p0 starts the previous ring and q0 this one; the angle restarts, so q0 + k lines up with
        // p0 + k.
        const u32 p0 = (j - 2) * segments + 1, q0 = (j - 1) * segments + 1;
        for (u32 k = 0; k < segments; ++k) {
            a += step;
            ringVertex(q0 + k, a, rho, height - h);
        }
        for (u32 k = 0; k < segments; ++k) {
            // k1 wraps to 0, so the last quad joins the ring's first vertex.
            const u32 k1 = k + 1 == segments ? 0 : k + 1;
            tri(p0 + k, q0 + k, q0 + k1);
            tri(p0 + k1, p0 + k, q0 + k1);
        }
    }
    o->SetSubsetRecord(0, 0, vertexCount, 0, indexCount, (2 * rings - 1) * segments,
                       PRIMITIVE_TRIANGLE_LIST, CullFromRenderFlags(o->m_nRenderFlags), -1);
    return Finish(o);
}

}  // namespace

Result CreatePrimitive(C3DObject* object, u32 type, void* parameters) {
    if (!object || !parameters) return ERR_FAIL;
    // Parameters are cast by type alone, so the caller's struct must match the shape type; an
    // unknown type returns ERR_FAIL.
    switch (type) {
        case SHAPE_SPHERE:
            return CreateSphere(object, static_cast<S3DSphereParams*>(parameters), false);
        case SHAPE_HALF_SPHERE:
            return CreateSphere(object, static_cast<S3DSphereParams*>(parameters), true);
        case SHAPE_DISC: return CreateDisc(object, static_cast<S3DDiscParams*>(parameters));
        case SHAPE_GRID: return CreateGrid(object, static_cast<S3DGridParams*>(parameters));
        case SHAPE_BOX: return CreateBox(object, static_cast<S3DBoxParams*>(parameters));
        case SHAPE_AXES: return CreateAxes(object, static_cast<S3DAxesParams*>(parameters));
        case SHAPE_FRUSTUM:
            return CreateFrustum(object, static_cast<S3DFrustumParams*>(parameters));
        case SHAPE_TERRAIN:
            return CreateTerrain(object, static_cast<S3DTerrainParams*>(parameters));
        case SHAPE_TUBE: return CreateTube(object, static_cast<S3DTubeParams*>(parameters));
        case SHAPE_DOME: return CreateDome(object, static_cast<S3DDomeParams*>(parameters));
        default: return ERR_FAIL;
    }
}
