/*
 * Float vector and 4x4 matrix helpers, with intermediate arithmetic in double. Matrices are 16
 * floats in row-vector form: a point is multiplied as (x, y, z, 1) x m, rows 0-2 hold the axes and
 * elements 12-14 the translation. Anonymous-namespace helpers supply the row products, row
 * rotations and frustum planes that the CMath methods build on. Composite methods such as Project,
 * IsSphereInFrustum and MatrixGetEulerAngles chain the simpler ones. Many degenerate inputs, such
 * as zero length, zero w or a singular matrix, give a fixed fallback result.
 */
#include "Vask3D/Math.h"

#include <bit>
#include <cmath>
#include <cstring>

// Intermediate sums and products run in double and are stored back as floats.

namespace {

// Below this ratio of |determinant| to the product of the row lengths (which
// bounds it) a matrix counts as singular: double rounding noise stays near
// 1e-15, while float matrices that are meant to be invertible stay far above.
constexpr double kSingularRatio = 1e-12;

double Dot3(double ax, double ay, double az, double bx, double by, double bz) {
    return ax * bx + ay * by + az * bz;
}

double Length3(const CVector3& v) {
    return std::sqrt(Dot3(v.x, v.y, v.z, v.x, v.y, v.z));
}

CVector3 Sub(const CVector3& a, const CVector3& b) {
    return CVector3(a.x - b.x, a.y - b.y, a.z - b.z);
}

// The diagonal of a row-major 4x4 is indices 0, 5, 10 and 15, exactly those with i % 5 == 0.
void SetIdentity(f32* m) {
    for (int i = 0; i < 16; ++i) {
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }
}

// The row is gathered in a temporary, so out may share storage with a; an out that aliases b would
// corrupt the later rows, which is why MatrixMultiply copies aliased operands first.
void MultiplyRow(int row, f32* out, const f32* a, const f32* b) {
    const f32* r = a + row * 4;
    f32 result[4];
    for (int j = 0; j < 4; ++j) {
        result[j] = static_cast<f32>(double(r[0]) * b[j] + double(r[1]) * b[4 + j] +
                                     double(r[2]) * b[8 + j] + double(r[3]) * b[12 + j]);
    }
    std::memcpy(out + row * 4, result, sizeof(result));
}

// Rows i and j become (c * row i + s * row j, -s * row i + c * row j).
void RotateRows(f32* m, int i, int j, f32 c, f32 s) {
    // Both old values in each column are read before either is written.
    f32* ri = m + i * 4;
    f32* rj = m + j * 4;
    for (int k = 0; k < 4; ++k) {
        const double a = ri[k];
        const double b = rj[k];
        ri[k] = static_cast<f32>(double(c) * a + double(s) * b);
        rj[k] = static_cast<f32>(-double(s) * a + double(c) * b);
    }
}

// atan(num / den) where the ratio is defined, 0 for 0 / 0; atan2 keeps the
// principal range of atan and avoids the division.
double AtanOfRatio(double num, double den) {
    if (num == 0.0 && den == 0.0) {
        return 0.0;
    }
    // Negating both arguments keeps the ratio and moves atan2 into atan's range: (1, -1) becomes
    // atan2(-1, 1) = -pi/4, which is atan(-1).
    return den < 0.0 ? std::atan2(-num, -den) : std::atan2(num, den);
}

// The frustum planes, for points inside <= 0, taken from the rows of
// transpose(view x projection).
void FrustumPlanes(const f32* m, double planes[6][4]) {
    // Plane coefficient k comes from element k of rows 0-3 of m, which dot a point into its clip
    // x, y, z and w. The plane values are then x - w, -x - w and the same for y and z, so a point
    // is inside when -w <= x, y, z <= w.
    for (int k = 0; k < 4; ++k) {
        const double c0 = m[k], c1 = m[4 + k], c2 = m[8 + k], c3 = m[12 + k];
        planes[0][k] = c0 - c3;
        planes[1][k] = -(c3 + c0);
        planes[2][k] = c1 - c3;
        planes[3][k] = -(c3 + c1);
        planes[4][k] = c2 - c3;
        planes[5][k] = -(c3 + c2);
    }
}

double PlaneValue(const double p[4], const CVector3& q) {
    return p[0] * q.x + p[1] * q.y + p[2] * q.z + p[3];
}

}  // namespace

// The w column of m is ignored, so there is no perspective divide; all of v is read before out is
// written, so out may equal v.
CVector3* Vec3TransformStatic(CVector3* out, const CVector3* v, const f32* m) {
    const double x = v->x, y = v->y, z = v->z;
    const f32 rx = static_cast<f32>(x * m[0] + y * m[4] + z * m[8] + m[12]);
    const f32 ry = static_cast<f32>(x * m[1] + y * m[5] + z * m[9] + m[13]);
    const f32 rz = static_cast<f32>(x * m[2] + y * m[6] + z * m[10] + m[14]);
    out->x = rx;
    out->y = ry;
    out->z = rz;
    return out;
}

// Returns 0 when both ends lie strictly outside one plane, 2 when both are strictly inside all
// six, and 1 otherwise, which includes ends touching a plane and ends outside different planes.
u32 IsSegmentInFrustum(const f32* m, const CVector3* a, const CVector3* b) {
    double planes[6][4];
    FrustumPlanes(m, planes);
    bool crossed = false;
    for (const auto& plane : planes) {
        const double va = PlaneValue(plane, *a);
        const double vb = PlaneValue(plane, *b);
        if (va > 0.0 && vb > 0.0) {
            return 0;
        }
        if (va >= 0.0 || vb >= 0.0) {
            crossed = true;
        }
    }
    return crossed ? 1 : 2;
}

// Both components are read first, so out may equal v; a zero vector is copied through unchanged
// instead of dividing by 0.
f32* CMath::Vec2Normalize(f32* out, const f32* v) {
    const f32 x = v[0], y = v[1];
    const f32 length = Vec2Length(v);
    if (length == 0.0f) {
        out[0] = x;
        out[1] = y;
        return out;
    }
    out[0] = static_cast<f32>(double(x) / length);
    out[1] = static_cast<f32>(double(y) / length);
    return out;
}

f32 CMath::Vec2Length(const f32* v) {
    return static_cast<f32>(std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1]));
}

// Both inputs are read into locals first, so out may alias a or b.
CVector3* CMath::Vec3Cross(CVector3* out, const CVector3* a, const CVector3* b) {
    const double ax = a->x, ay = a->y, az = a->z, bx = b->x, by = b->y, bz = b->z;
    const f32 x = static_cast<f32>(ay * bz - az * by);
    const f32 y = static_cast<f32>(az * bx - ax * bz);
    const f32 z = static_cast<f32>(ax * by - ay * bx);
    out->x = x;
    out->y = y;
    out->z = z;
    return out;
}

f32 CMath::Vec3Dot(const CVector3* a, const CVector3* b) {
    return static_cast<f32>(Dot3(a->x, a->y, a->z, b->x, b->y, b->z));
}

CVector3* CMath::Vec3Normalize(CVector3* out, const CVector3* v) {
    const CVector3 in = *v;
    // The double length does not overflow or underflow for any finite float vector.
    const double length = Length3(in);
    if (length == 0.0) {
        *out = in;
        return out;
    }
    out->x = static_cast<f32>(in.x / length);
    out->y = static_cast<f32>(in.y / length);
    out->z = static_cast<f32>(in.z / length);
    return out;
}

f32 CMath::Vec3Length(const CVector3* v) {
    return static_cast<f32>(Length3(*v));
}

CVector3* CMath::Vec3TransformXYZ(CVector3* out, f32 x, f32 y, f32 z, const f32* m) {
    const CVector3 v(x, y, z);
    return Vec3TransformStatic(out, &v, m);
}

CVector3* CMath::Vec3Transform(CVector3* out, const CVector3* v, const f32* m) {
    return Vec3TransformXYZ(out, v->x, v->y, v->z, m);
}

// Only the z column, with w taken as 1: the same z that Vec3TransformStatic gives.
f32 CMath::TransformDepthXYZ(f32 x, f32 y, f32 z, const f32* m) {
    return static_cast<f32>(double(x) * m[2] + double(y) * m[6] + double(z) * m[10] + m[14]);
}

f32 CMath::TransformDepth(const CVector3* v, const f32* m) {
    return TransformDepthXYZ(v->x, v->y, v->z, m);
}

CVector3* CMath::Vec3CrossProduct(CVector3* out, const CVector3* a, const CVector3* b) {
    return Vec3Cross(out, a, b);
}

// Applies world (the identity when null), then view and projection as a homogeneous point, divides
// by w, and maps -1..1 to pixels with y flipped and depth to 0..1. Example: 640 x 480 and a point
// at clip (0, 0, 0) gives (320, 240, 0.5).
CVector3* CMath::Project(CVector3* out, u32 width, u32 height, const f32* view,
                         const f32* projection, const CVector3* point, const f32* world) {
    f32 w[16];
    if (world != nullptr) {
        std::memcpy(w, world, sizeof(w));
    } else {
        SetIdentity(w);
    }
    CVector3 p;
    Vec3TransformStatic(&p, point, w);
    CVector4 c;
    Vec4TransformXYZW(&c, p.x, p.y, p.z, 1.0f, view);
    Vec4TransformXYZW(&c, c.x, c.y, c.z, c.w, projection);
    // Depth -1 lies outside the 0..1 range that a projected point gets.
    if (c.w == 0.0f) {
        out->x = 0.0f;
        out->y = 0.0f;
        out->z = -1.0f;
        return out;
    }
    const double nx = double(c.x) / c.w, ny = double(c.y) / c.w, nz = double(c.z) / c.w;
    // The halves are whole numbers on purpose: odd sizes round down.
    const double hw = width / 2, hh = height / 2;
    // With width 641, hw is 320, so x runs from 0 to 640.
    out->x = static_cast<f32>((nx + 1.0) * hw);
    out->y = static_cast<f32>(double(height) - (ny + 1.0) * hh);
    out->z = static_cast<f32>((nz + 1.0) * 0.5);
    return out;
}

CVector3* CMath::Unproject(CVector3* out, u32 width, u32 height, const f32* m,
                           const CVector3* screen) {
    // Pixels map to -1..1 by the full width and height, then m carries the point and its w is
    // divided out; a zero w gives the origin.
    const f32 nx = static_cast<f32>(2.0 * screen->x / width - 1.0);
    const f32 ny = static_cast<f32>(2.0 * screen->y / height - 1.0);
    const f32 nz = static_cast<f32>(2.0 * screen->z - 1.0);
    CVector4 c;
    Vec4TransformXYZW(&c, nx, ny, nz, 1.0f, m);
    if (c.w == 0.0f) {
        out->x = 0.0f;
        out->y = 0.0f;
        out->z = 0.0f;
        return out;
    }
    out->x = static_cast<f32>(double(c.x) / c.w);
    out->y = static_cast<f32>(double(c.y) / c.w);
    out->z = static_cast<f32>(double(c.z) / c.w);
    return out;
}

// Note the argument order, max before min. min is applied first, so when a bound pair crosses, max
// wins: min 5, max 3 and value 4 give 5, then 3.
CVector3* CMath::Vec3Clamp(CVector3* v, const CVector3* max, const CVector3* min) {
    f32* const values[3] = {&v->x, &v->y, &v->z};
    const f32 lows[3] = {min->x, min->y, min->z};
    const f32 highs[3] = {max->x, max->y, max->z};
    for (int i = 0; i < 3; ++i) {
        if (*values[i] < lows[i]) {
            *values[i] = lows[i];
        }
        if (*values[i] > highs[i]) {
            *values[i] = highs[i];
        }
    }
    return v;
}

CVector3* CMath::Vec3ClampCopy(CVector3* out, const CVector3* v, const CVector3* max,
                               const CVector3* min) {
    // Clamps a copy, so v is left unchanged and out may equal v.
    CVector3 copy = *v;
    Vec3Clamp(&copy, max, min);
    *out = copy;
    return out;
}

bool CMath::IsSphereInFrustum(const f32* view, const f32* projection, const CVector3* centre,
                              f32 radius) {
    f32 m[16];
    MatrixMultiply(m, view, projection);
    MatrixTranspose(m, m);
    const CVector3 c = *centre;
    // Only the three axis-aligned diameters are tested; the sphere counts as visible when any of
    // them is not wholly outside a single plane.
    const CVector3 segments[3][2] = {
        {CVector3(c.x - radius, c.y, c.z), CVector3(c.x + radius, c.y, c.z)},
        {CVector3(c.x, c.y - radius, c.z), CVector3(c.x, c.y + radius, c.z)},
        {CVector3(c.x, c.y, c.z - radius), CVector3(c.x, c.y, c.z + radius)},
    };
    for (const auto& s : segments) {
        if (IsSegmentInFrustum(m, &s[0], &s[1]) != 0) {
            return true;
        }
    }
    return false;
}

f32 CMath::PointSegmentDistance(const CVector3* p, const CVector3* a, const CVector3* b) {
    const CVector3 ab = Sub(*b, *a), pa = Sub(*p, *a), pb = Sub(*p, *b);
    const double length = Length3(ab);
    const double pa2 = Dot3(pa.x, pa.y, pa.z, pa.x, pa.y, pa.z);
    // A zero-length segment is just the point a.
    if (length == 0.0) {
        return static_cast<f32>(std::sqrt(pa2));
    }
    const double pb2 = Dot3(pb.x, pb.y, pb.z, pb.x, pb.y, pb.z);
    // Distance from a of p's foot on the line.
    const double k = (length * length + pa2 - pb2) / (2.0 * length);
    // A foot before a makes a nearest; a foot past the far end (below) makes b nearest.
    if (k < 0.0) {
        return static_cast<f32>(std::sqrt(pa2));
    }
    if (k <= length) {
        // Rounding may push a point on the line slightly below 0.
        const double h2 = pa2 - k * k;
        return static_cast<f32>(h2 > 0.0 ? std::sqrt(h2) : 0.0);
    }
    return static_cast<f32>(std::sqrt(pb2));
}

// Treats (x, y, z, w) as a row vector times m, writing to a temporary first.
CVector4* CMath::Vec4TransformXYZW(CVector4* out, f32 x, f32 y, f32 z, f32 w, const f32* m) {
    f32 r[4];
    for (int j = 0; j < 4; ++j) {
        r[j] = static_cast<f32>(double(x) * m[j] + double(y) * m[4 + j] + double(z) * m[8 + j] +
                                double(w) * m[12 + j]);
    }
    out->Set(r[0], r[1], r[2], r[3]);
    return out;
}

CVector4* CMath::Vec4Transform(CVector4* out, const CVector4* v, const f32* m) {
    return Vec4TransformXYZW(out, v->x, v->y, v->z, v->w, m);
}

f32* CMath::MatrixReset(f32* m) {
    return MatrixIdentity(m);
}

f32 CMath::MatrixDeterminant(const f32* m) {
    // Works on a double copy, and the sum is narrowed to float at the end, so a determinant beyond
    // float range becomes infinite.
    double a[16];
    for (int i = 0; i < 16; ++i) {
        a[i] = m[i];
    }
    // Laplace expansion over the 2x2 minors of the first two and last two rows.
    const double s0 = a[0] * a[5] - a[1] * a[4];
    const double s1 = a[0] * a[6] - a[2] * a[4];
    const double s2 = a[0] * a[7] - a[3] * a[4];
    const double s3 = a[1] * a[6] - a[2] * a[5];
    const double s4 = a[1] * a[7] - a[3] * a[5];
    const double s5 = a[2] * a[7] - a[3] * a[6];
    const double c5 = a[10] * a[15] - a[11] * a[14];
    const double c4 = a[9] * a[15] - a[11] * a[13];
    const double c3 = a[9] * a[14] - a[10] * a[13];
    const double c2 = a[8] * a[15] - a[11] * a[12];
    const double c1 = a[8] * a[14] - a[10] * a[12];
    const double c0 = a[8] * a[13] - a[9] * a[12];
    return static_cast<f32>(s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0);
}

CVector3* CMath::MatrixGetTranslation(CVector3* out, const f32* m) {
    *out = CVector3(m[12], m[13], m[14]);
    return out;
}

f32* CMath::MatrixSetTranslation(f32* m, const CVector3* v) {
    return MatrixSetTranslationXYZ(m, v->x, v->y, v->z);
}

f32* CMath::MatrixSetTranslationXYZ(f32* m, f32 x, f32 y, f32 z) {
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

f32* CMath::MatrixIdentity(f32* m) {
    SetIdentity(m);
    return m;
}

// Diagonal entries must match the float 1.0 bit pattern, while off-diagonal ones compare by value,
// so -0.0 passes and any NaN fails.
u32 CMath::MatrixIsIdentity(const f32* m) {
    constexpr u32 kOneBits = 0x3F800000u;
    for (int i = 0; i < 16; ++i) {
        if (i % 5 == 0) {
            if (std::bit_cast<u32>(m[i]) != kOneBits) {
                return 0;
            }
        } else if (m[i] != 0.0f) {
            return 0;
        }
    }
    return 1;
}

u32 CMath::MatrixEqual(const f32* a, const f32* b) {
    for (int i = 0; i < 16; ++i) {
        // Written as !(==), so a NaN element makes the matrices unequal, even a matrix compared
        // with itself.
        if (!(a[i] == b[i])) {
            return 0;
        }
    }
    return 1;
}

f32* CMath::MatrixTranspose(f32* out, const f32* m) {
    // Built in a temporary, so out may equal m.
    f32 t[16];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            t[j * 4 + i] = m[i * 4 + j];
        }
    }
    std::memcpy(out, t, sizeof(t));
    return out;
}

f32* CMath::MatrixMultiply(f32* out, const f32* a, const f32* b) {
    // Rows of out are written one at a time, so an aliased operand is read
    // from a copy.
    f32 copyA[16];
    f32 copyB[16];
    if (a == out) {
        std::memcpy(copyA, a, sizeof(copyA));
        a = copyA;
    }
    if (b == out) {
        std::memcpy(copyB, b, sizeof(copyB));
        b = copyB;
    }
    MatrixMultiplyRow0(out, a, b);
    MatrixMultiplyRow1(out, a, b);
    MatrixMultiplyRow2(out, a, b);
    MatrixMultiplyRow3(out, a, b);
    return out;
}

// The 3x3 block is inverted by cofactors scaled by 1/det of the full 4x4, the translation row
// becomes -t x that inverse, and column 3 is copied as it stands. This is the true inverse when
// column 3 is (0, 0, 0, 1), where the 4x4 and 3x3 determinants agree.
f32* CMath::MatrixInverse(f32* out, f32* reciprocal, const f32* m) {
    double a[16];
    for (int i = 0; i < 16; ++i) {
        a[i] = m[i];
    }
    const double d = MatrixDeterminant(m);
    // The product of the row lengths bounds |d|, so their ratio does not depend on scale. Example:
    // a 3x3 block scaled by 1e-4 has d = 1e-12 and bound 1e-12, ratio 1, so it is not singular.
    double bound = 1.0;
    for (int row = 0; row < 4; ++row) {
        const double* r = a + row * 4;
        bound *= std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3]);
    }
    // Narrowed to float first: a tiny d that passes as a double can still overflow 1/d in float,
    // which the isfinite check catches.
    const f32 r = static_cast<f32>(1.0 / d);
    bool singular = !std::isfinite(d) || d == 0.0 || std::fabs(d) <= kSingularRatio * bound ||
                    !std::isfinite(r);

    f32 result[16];
    if (!singular) {
        const double rr = r;
        double inv[16];
        inv[0] = (a[5] * a[10] - a[6] * a[9]) * rr;
        inv[1] = (a[2] * a[9] - a[1] * a[10]) * rr;
        inv[2] = (a[1] * a[6] - a[2] * a[5]) * rr;
        inv[4] = (a[6] * a[8] - a[4] * a[10]) * rr;
        inv[5] = (a[0] * a[10] - a[2] * a[8]) * rr;
        inv[6] = (a[2] * a[4] - a[0] * a[6]) * rr;
        inv[8] = (a[4] * a[9] - a[5] * a[8]) * rr;
        inv[9] = (a[1] * a[8] - a[0] * a[9]) * rr;
        inv[10] = (a[0] * a[5] - a[1] * a[4]) * rr;
        for (int j = 0; j < 3; ++j) {
            // From the stored (float) block, as the result is used.
            const double o0 = static_cast<f32>(inv[j]);
            const double o1 = static_cast<f32>(inv[4 + j]);
            const double o2 = static_cast<f32>(inv[8 + j]);
            inv[12 + j] = -(a[12] * o0 + a[13] * o1 + a[14] * o2);
        }
        // Column 3 is copied, not inverted.
        inv[3] = a[3];
        inv[7] = a[7];
        inv[11] = a[11];
        inv[15] = a[15];
        // A cofactor that overflows float also falls back to the identity.
        for (int i = 0; i < 16; ++i) {
            result[i] = static_cast<f32>(inv[i]);
            singular = singular || !std::isfinite(result[i]);
        }
    }
    // A singular (or overflowing) matrix gives the identity and 0 rather than
    // spreading inf and NaN through every later transform.
    if (singular) {
        SetIdentity(result);
    }
    std::memcpy(out, result, sizeof(result));
    // A reciprocal of 0 reports the fallback.
    if (reciprocal != nullptr) {
        *reciprocal = singular ? 0.0f : r;
    }
    return out;
}

f32* CMath::MatrixInvert(f32* m) {
    // Works in place because MatrixInverse reads m into doubles before writing out; the reciprocal
    // is discarded.
    f32 reciprocal = 0.0f;
    return MatrixInverse(m, &reciprocal, m);
}

f32* CMath::MatrixNormalizeAxes(f32* m) {
    CVector3 axes[3];
    for (int i = 0; i < 3; ++i) {
        axes[i] = CVector3(m[i * 4], m[i * 4 + 1], m[i * 4 + 2]);
        // One zero axis resets the whole upper 3x3 to the identity before any row is normalised;
        // the translation and column 3 are left alone.
        if (axes[i].x == 0.0f && axes[i].y == 0.0f && axes[i].z == 0.0f) {
            for (int k = 0; k < 3; ++k) {
                for (int j = 0; j < 3; ++j) {
                    m[k * 4 + j] = (k == j) ? 1.0f : 0.0f;
                }
            }
            return m;
        }
    }
    for (int i = 0; i < 3; ++i) {
        Vec3Normalize(&axes[i], &axes[i]);
        m[i * 4] = axes[i].x;
        m[i * 4 + 1] = axes[i].y;
        m[i * 4 + 2] = axes[i].z;
    }
    return m;
}

CVector3* CMath::MatrixGetScale(CVector3* out, const f32* m) {
    // Lengths of the axis rows, so the sign of a negative scale is lost.
    const CVector3 x(m[0], m[1], m[2]), y(m[4], m[5], m[6]), z(m[8], m[9], m[10]);
    *out = CVector3(Vec3Length(&x), Vec3Length(&y), Vec3Length(&z));
    return out;
}

f32* CMath::MatrixScaleUniform(f32* m, f32 s) {
    return MatrixScaleXYZ(m, s, s, s);
}

f32* CMath::MatrixScale(f32* m, const CVector3* v) {
    return MatrixScaleXYZ(m, v->x, v->y, v->z);
}

f32* CMath::MatrixScaleXYZ(f32* m, f32 sx, f32 sy, f32 sz) {
    // S x m scales the three axis rows.
    const f32 s[3] = {sx, sy, sz};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            m[i * 4 + j] *= s[i];
        }
    }
    return m;
}

f32* CMath::MatrixTranslateX(f32* m, f32 t) {
    return MatrixTranslateXYZ(m, t, 0.0f, 0.0f);
}

f32* CMath::MatrixTranslateY(f32* m, f32 t) {
    return MatrixTranslateXYZ(m, 0.0f, t, 0.0f);
}

f32* CMath::MatrixTranslateZ(f32* m, f32 t) {
    return MatrixTranslateXYZ(m, 0.0f, 0.0f, t);
}

f32* CMath::MatrixTranslate(f32* m, const CVector3* v) {
    return MatrixTranslateXYZ(m, v->x, v->y, v->z);
}

f32* CMath::MatrixTranslateXYZ(f32* m, f32 x, f32 y, f32 z) {
    // T x m changes only row 3: (x, y, z, 1) x m, so the move follows m's axes.
    for (int j = 0; j < 4; ++j) {
        m[12 + j] = static_cast<f32>(double(x) * m[j] + double(y) * m[4 + j] +
                                     double(z) * m[8 + j] + m[12 + j]);
    }
    return m;
}

f32* CMath::MatrixRotateXYZ(f32* m, const CVector3* angles) {
    const CVector3 a = *angles;
    // Applied in X, Y, Z order, each as R x m on the rows of m.
    MatrixRotateX(m, a.x);
    MatrixRotateY(m, a.y);
    MatrixRotateZ(m, a.z);
    return m;
}

// The row-wise and full-product rotations use the same float sine and cosine,
// so both give the same results.
f32* CMath::MatrixRotateX(f32* m, f32 angle) {
    // Rows 1 and 2 take the X rotation's (0, c, s) and (0, -s, c).
    RotateRows(m, 1, 2, std::cos(angle), std::sin(angle));
    return m;
}

f32* CMath::MatrixRotateY(f32* m, f32 angle) {
    // Ry's rows 0 and 2 are (c, 0, -s) and (s, 0, c).
    RotateRows(m, 0, 2, std::cos(angle), -std::sin(angle));
    return m;
}

f32* CMath::MatrixRotateZ(f32* m, f32 angle) {
    // Rows 0 and 1 take (c, s, 0) and (-s, c, 0).
    RotateRows(m, 0, 1, std::cos(angle), std::sin(angle));
    return m;
}

f32* CMath::MatrixMulRotationXYZ(f32* m, const CVector3* angles) {
    const CVector3 a = *angles;
    MatrixMulRotationX(m, a.x);
    MatrixMulRotationY(m, a.y);
    MatrixMulRotationZ(m, a.z);
    return m;
}

f32* CMath::MatrixMulRotationX(f32* m, f32 angle) {
    const f32 c = std::cos(angle), s = std::sin(angle);
    f32 r[16];
    SetIdentity(r);
    r[5] = c;
    r[6] = s;
    r[9] = -s;
    r[10] = c;
    // R x m with out aliasing b; MatrixMultiply copies m before writing.
    return MatrixMultiply(m, r, m);
}

f32* CMath::MatrixMulRotationY(f32* m, f32 angle) {
    const f32 c = std::cos(angle), s = std::sin(angle);
    f32 r[16];
    SetIdentity(r);
    r[0] = c;
    r[2] = -s;
    r[8] = s;
    r[10] = c;
    return MatrixMultiply(m, r, m);
}

f32* CMath::MatrixMulRotationZ(f32* m, f32 angle) {
    const f32 c = std::cos(angle), s = std::sin(angle);
    f32 r[16];
    SetIdentity(r);
    r[0] = c;
    r[1] = s;
    r[4] = -s;
    r[5] = c;
    return MatrixMultiply(m, r, m);
}

// Keeps the position and points the z axis toward target, with x axis = up x direction and y axis
// = direction x x axis, all normalised. A target straight above or below, or at the position
// itself, gives zero x and y axes, which Vec3Normalize leaves at zero.
f32* CMath::MatrixLookAt(f32* m, const CVector3* target) {
    const CVector3 p(m[12], m[13], m[14]);
    CVector3 d = Sub(*target, p);
    const CVector3 up(0.0f, 1.0f, 0.0f);
    CVector3 s, v;
    Vec3CrossProduct(&s, &up, &d);
    Vec3CrossProduct(&v, &d, &s);
    Vec3Normalize(&s, &s);
    Vec3Normalize(&v, &v);
    Vec3Normalize(&d, &d);
    MatrixSetAxisX(m, &s);
    MatrixSetAxisY(m, &v);
    MatrixSetAxisZ(m, &d);
    MatrixSetTranslation(m, &p);
    return m;
}

f32* CMath::MatrixSetLookAt(f32* m, const CVector3* target) {
    return MatrixLookAt(m, target);
}

f32* CMath::MatrixMultiplyKeepTranslation(f32* m, const f32* b) {
    // Element 15 still comes from the product; only elements 12-14 are restored.
    const f32 t[3] = {m[12], m[13], m[14]};
    MatrixMultiply(m, m, b);
    m[12] = t[0];
    m[13] = t[1];
    m[14] = t[2];
    return m;
}

namespace {

// depthSign is -1 for right-handed (the camera looks down -z), +1 for
// left-handed.
void BuildPerspective(f32* m, f32 fov, f32 aspect, f32 zNear, f32 zFar, double depthSign) {
    const double n = zNear, f = zFar;
    // 2n/(r-l) and 2n/(t-b) of the symmetric volume, in the form that stays
    // finite for a near plane at 0
    const double cot = 1.0 / std::tan(double(fov) / 2.0);
    // Example: fov pi/2 gives cot 1; aspect 2, near 1, far 3 and right-handed then give p[0] =
    // 0.5, p[10] = -2, p[11] = -1, p[14] = -3.
    f32 p[16] = {};
    p[0] = static_cast<f32>(cot / aspect);
    p[5] = static_cast<f32>(cot);
    p[10] = static_cast<f32>(depthSign * (f + n) / (f - n));
    p[11] = static_cast<f32>(depthSign);
    p[14] = static_cast<f32>(-2.0 * n * f / (f - n));
    std::memcpy(m, p, sizeof(p));
}

}  // namespace

f32* CMath::MatrixPerspectiveRH(f32* m, f32 fov, f32 aspect, f32 zNear, f32 zFar) {
    BuildPerspective(m, fov, aspect, zNear, zFar, -1.0);
    return m;
}

f32* CMath::MatrixPerspectiveLH(f32* m, f32 fov, f32 aspect, f32 zNear, f32 zFar) {
    BuildPerspective(m, fov, aspect, zNear, zFar, 1.0);
    return m;
}

f32* CMath::MatrixViewportBias(f32* bias, f32* screen, u32 width, u32 height) {
    // bias gets fixed scale and offset constants; screen maps 0..1 to pixels with y flipped, y' =
    // height - height * y.
    SetIdentity(bias);
    bias[0] = 0.49382713f;
    bias[5] = 0.42735043f;
    bias[10] = 0.5f;
    bias[12] = -0.0098765334f;
    bias[13] = 0.94658118f;
    bias[14] = 0.5f;
    SetIdentity(screen);
    screen[0] = static_cast<f32>(width);
    screen[5] = -static_cast<f32>(height);
    screen[13] = static_cast<f32>(height);
    return bias;
}

f32* CMath::MatrixOrtho(f32* m, f32 left, f32 right, f32 bottom, f32 top, f32 zNear, f32 zFar) {
    f32 o[16] = {};
    // Example: left -1 and right 1 give o[0] = 1; near 0 and far 10 give o[10] = 0.1 and o[11] =
    // 0.
    o[0] = static_cast<f32>(2.0 / (double(right) - left));
    o[5] = static_cast<f32>(2.0 / (double(top) - bottom));
    o[10] = static_cast<f32>(1.0 / (double(zFar) - zNear));
    // Element 11, not 14: callers rely on this placement (screen geometry
    // sits at z = 0, where it does not matter).
    o[11] = static_cast<f32>(-double(zNear) / (double(zFar) - zNear));
    o[15] = 1.0f;
    std::memcpy(m, o, sizeof(o));
    return m;
}

CVector3* CMath::MatrixGetAxisZ(CVector3* out, const f32* m) {
    *out = CVector3(m[8], m[9], m[10]);
    return out;
}

CVector3* CMath::MatrixGetAxisY(CVector3* out, const f32* m) {
    *out = CVector3(m[4], m[5], m[6]);
    return out;
}

CVector3* CMath::MatrixGetAxisX(CVector3* out, const f32* m) {
    *out = CVector3(m[0], m[1], m[2]);
    return out;
}

// The axis setters write only the first three elements of a row, leaving column 3 as it was.
f32* CMath::MatrixSetAxisZ(f32* m, const CVector3* v) {
    m[8] = v->x;
    m[9] = v->y;
    m[10] = v->z;
    return m;
}

f32* CMath::MatrixSetAxisY(f32* m, const CVector3* v) {
    m[4] = v->x;
    m[5] = v->y;
    m[6] = v->z;
    return m;
}

f32* CMath::MatrixSetAxisX(f32* m, const CVector3* v) {
    m[0] = v->x;
    m[1] = v->y;
    m[2] = v->z;
    return m;
}

CVector3* CMath::MatrixGetRotation(CVector3* out, const f32* m) {
    CVector3 angles;
    MatrixGetEulerAngles(m, &angles.x, &angles.y, &angles.z);
    *out = angles;
    return out;
}

f32 CMath::MatrixGetAngleY(const f32* m) {
    f32 y = 0.0f;
    // Null outputs are skipped, so only the yaw is stored.
    MatrixGetEulerAngles(m, nullptr, &y, nullptr);
    return y;
}

void CMath::MatrixGetEulerAngles(const f32* m, f32* x, f32* y, f32* z) {
    f32 rotation[16];
    std::memcpy(rotation, m, sizeof(rotation));
    rotation[12] = rotation[13] = rotation[14] = 0.0f;

    // Yaw comes from the z axis row: atan2 covers (-pi/2, pi/2], and a negative z adds plus or
    // minus pi to reach the back half. Example: axisZ = (1, 0, 0) gives pi/2.
    const CVector3 axisZ(rotation[8], rotation[9], rotation[10]);
    double angleY = AtanOfRatio(axisZ.x, axisZ.z);
    if (axisZ.z < 0.0f) {
        angleY += axisZ.x > 0.0f ? double(MATH_PI) : -double(MATH_PI);
    }
    const f32 fy = static_cast<f32>(angleY);

    // The yaw is undone on copies of the y and x axes, so the pitch comes from the turned y axis
    // and the roll from the turned x axis.
    f32 undoY[16];
    SetIdentity(undoY);
    MatrixRotateY(undoY, -fy);

    const CVector3 axisY(rotation[4], rotation[5], rotation[6]);
    const CVector3 axisX(rotation[0], rotation[1], rotation[2]);
    CVector3 y2, x2;
    Vec3Transform(&y2, &axisY, undoY);
    Vec3Transform(&x2, &axisX, undoY);
    const double angleX = AtanOfRatio(y2.z, y2.y);
    // Example: for the identity, x2 = (1, 0, 0) gives atan2(1, 0) = pi/2, so z = pi/2 - pi/2 = 0.
    double a = AtanOfRatio(x2.x, x2.y);
    if (x2.y < 0.0f) {
        a += double(MATH_PI);
    }
    if (x != nullptr) {
        *x = static_cast<f32>(angleX);
    }
    if (y != nullptr) {
        *y = fy;
    }
    if (z != nullptr) {
        *z = static_cast<f32>(double(MATH_HALF_PI) - a);
    }
}

Result CMath::TriangleCullTest(const CVector3* p0, const CVector3* p1, const CVector3* p2,
                               const void* /*unused*/, u32 mode) {
    // Mode 0 accepts every triangle. Otherwise d is the z of (p0 - p1) x (p0 - p2): mode 2 accepts
    // d <= 0 and any other mode accepts d > 0. Example: p0 = (0, 0), p1 = (1, 0), p2 = (0, 1)
    // gives d = 1, accepted except in mode 2.
    if (mode == 0) {
        return ERR_OK;
    }
    const CVector3 a = Sub(*p0, *p1), b = Sub(*p0, *p2);
    const double d = double(a.x) * b.y - double(a.y) * b.x;
    if (mode == 2) {
        return d <= 0.0 ? ERR_OK : ERR_FAIL;
    }
    return d > 0.0 ? ERR_OK : ERR_FAIL;
}

f32 CMath::RayTriangleIntersect(const CVector3* origin, const CVector3* direction,
                                const CVector3* p0, const CVector3* p1, const CVector3* p2,
                                f32* u, f32* v) {
    CVector3 dirF;
    // The direction is normalised, so the result is a distance along it; 0 also means no hit, and
    // a hit behind the origin comes out negative.
    Vec3Normalize(&dirF, direction);
    const double d[3] = {dirF.x, dirF.y, dirF.z};
    const double e1[3] = {double(p1->x) - p0->x, double(p1->y) - p0->y, double(p1->z) - p0->z};
    const double e2[3] = {double(p2->x) - p0->x, double(p2->y) - p0->y, double(p2->z) - p0->z};
    auto cross = [](const double* a, const double* b, double* out) {
        out[0] = a[1] * b[2] - a[2] * b[1];
        out[1] = a[2] * b[0] - a[0] * b[2];
        out[2] = a[0] * b[1] - a[1] * b[0];
    };
    auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };

    double p[3];
    cross(d, e2, p);
    double det = dot(e1, p);
    double t[3];
    // For det <= 0, both the origin offset and det are negated, so the u and v tests below hold
    // for either winding.
    if (det > 0.0) {
        t[0] = double(origin->x) - p0->x;
        t[1] = double(origin->y) - p0->y;
        t[2] = double(origin->z) - p0->z;
    } else {
        t[0] = double(p0->x) - origin->x;
        t[1] = double(p0->y) - origin->y;
        t[2] = double(p0->z) - origin->z;
        det = -det;
    }
    // Near-parallel rays, and triangles whose det falls below this absolute threshold, count as
    // misses.
    if (det < 0.0001) {
        return 0.0f;
    }
    // u and v stay scaled by det and are compared with det, so the division happens only for a
    // hit.
    const double uu = dot(t, p);
    if (uu < 0.0 || uu > det) {
        return 0.0f;
    }
    double q[3];
    cross(t, e1, q);
    const double vv = dot(d, q);
    if (vv < 0.0 || uu + vv > det) {
        return 0.0f;
    }
    if (u != nullptr) {
        *u = static_cast<f32>(uu / det);
    }
    if (v != nullptr) {
        *v = static_cast<f32>(vv / det);
    }
    return static_cast<f32>(dot(e2, q) / det);
}

bool CMath::TriangleCircleIntersect2D(f32 cx, f32 cy, f32 radius, f32 x1, f32 y1, f32 x2, f32 y2,
                                      f32 x3, f32 y3) {
    const double px[3] = {x1, x2, x3};
    const double py[3] = {y1, y2, y3};
    const double r2 = double(radius) * radius;
    for (int i = 0; i < 3; ++i) {
        // First case: a vertex inside or on the circle.
        const double dx = cx - px[i], dy = cy - py[i];
        if (dx * dx + dy * dy - r2 <= 0.0) {
            return true;
        }
    }
    // Edge i runs from vertex i to vertex i + 1 (the last back to the first).
    double ex[3], ey[3];
    for (int i = 0; i < 3; ++i) {
        ex[i] = px[(i + 1) % 3] - px[i];
        ey[i] = py[(i + 1) % 3] - py[i];
    }
    bool allNonNegative = true, allNonPositive = true;
    for (int i = 0; i < 3; ++i) {
        // Second case: the centre is inside when it lies on one side of all three edges.
        const double side = ey[i] * (cx - px[i]) - ex[i] * (cy - py[i]);
        allNonNegative = allNonNegative && side >= 0.0;
        allNonPositive = allNonPositive && side <= 0.0;
    }
    // Both windings: callers pass triangles in either order.
    if (allNonNegative || allNonPositive) {
        return true;
    }
    // Third case: the centre's projection k falls strictly within edge i, and k^2 >= e2 (|w|^2 -
    // r^2) means the squared distance to the line, |w|^2 - k^2 / e2, is at most r^2. Example:
    // triangle (0, 0), (4, 0), (0, 4) and circle (2, -1), radius 1.5: edge 0 has k = 8 and e2 =
    // 16, and 64 >= 16 x 2.75 = 44.
    for (int i = 0; i < 3; ++i) {
        const double wx = cx - px[i], wy = cy - py[i];
        const double k = ex[i] * wx + ey[i] * wy;
        const double e2 = ex[i] * ex[i] + ey[i] * ey[i];
        if (k > 0.0 && k < e2 && k * k >= e2 * (wx * wx + wy * wy - r2)) {
            return true;
        }
    }
    return false;
}

// Each of the four row methods writes one row of a x b; MatrixMultiply calls them after copying
// aliased operands.
f32* CMath::MatrixMultiplyRow0(f32* out, const f32* a, const f32* b) {
    MultiplyRow(0, out, a, b);
    return out;
}

f32* CMath::MatrixMultiplyRow1(f32* out, const f32* a, const f32* b) {
    MultiplyRow(1, out, a, b);
    return out;
}

f32* CMath::MatrixMultiplyRow2(f32* out, const f32* a, const f32* b) {
    MultiplyRow(2, out, a, b);
    return out;
}

f32* CMath::MatrixMultiplyRow3(f32* out, const f32* a, const f32* b) {
    MultiplyRow(3, out, a, b);
    return out;
}
