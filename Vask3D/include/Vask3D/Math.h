#pragma once
// The engine's vector, matrix and geometry service.
//
// Matrices are sixteen floats in row-major order used with row vectors: a point
// is the row (x, y, z, 1) times the matrix, the translation is in elements
// 12-14, and MatrixMultiply(out, a, b) gives a x b (a applies first). The
// transform operations pre-multiply (m = T x m), so a new transform acts in the
// matrix's own local frame. Angles are radians. Unless a comment says
// otherwise, an output may be the same object as an input, and an operation
// that fills an output returns it.
#include "VaskUtils/Types.h"

// Pi and its multiples as floats, as the engine and the game compute with them.
constexpr f32 MATH_PI = 3.1415927f;
constexpr f32 MATH_HALF_PI = 1.5707964f;
constexpr f32 MATH_TWO_PI = 6.2831855f;

struct CVector3 {
    f32 x = 0.0f;
    f32 y = 0.0f;
    f32 z = 0.0f;

    CVector3() = default;
    CVector3(f32 vx, f32 vy, f32 vz) : x(vx), y(vy), z(vz) {}
};

struct CVector4 {
    f32 x = 0.0f;
    f32 y = 0.0f;
    f32 z = 0.0f;
    f32 w = 0.0f;

    void Set(f32 vx, f32 vy, f32 vz, f32 vw) {
        x = vx;
        y = vy;
        z = vz;
        w = vw;
    }
};

// Stateless; every operation is virtual so that one instance can be shared
// through the world context and replaced as a whole.
class CMath : public CRootObject {
public:
    ~CMath() override = default;

    // Two floats; out = v when the length is 0.
    virtual f32* Vec2Normalize(f32* out, const f32* v);
    virtual f32 Vec2Length(const f32* v);
    virtual CVector3* Vec3Cross(CVector3* out, const CVector3* a, const CVector3* b);
    virtual f32 Vec3Dot(const CVector3* a, const CVector3* b);
    // out = v when the length is 0.
    virtual CVector3* Vec3Normalize(CVector3* out, const CVector3* v);
    virtual f32 Vec3Length(const CVector3* v);
    // First three components of (x, y, z, 1) x m, without division by w.
    virtual CVector3* Vec3TransformXYZ(CVector3* out, f32 x, f32 y, f32 z, const f32* m);
    virtual CVector3* Vec3Transform(CVector3* out, const CVector3* v, const f32* m);
    // Third component of (x, y, z, 1) x m.
    virtual f32 TransformDepthXYZ(f32 x, f32 y, f32 z, const f32* m);
    virtual f32 TransformDepth(const CVector3* v, const f32* m);
    virtual CVector3* Vec3CrossProduct(CVector3* out, const CVector3* a, const CVector3* b);
    // Screen position (y downwards, depth 0-1) of a point; world may be null.
    // (0, 0, -1) when the clip w is 0.
    virtual CVector3* Project(CVector3* out, u32 width, u32 height, const f32* view,
                              const f32* projection, const CVector3* point, const f32* world);
    // Point for a screen position through m, the inverse of view x projection;
    // the screen y is not flipped. (0, 0, 0) when the resulting w is 0.
    virtual CVector3* Unproject(CVector3* out, u32 width, u32 height, const f32* m,
                                const CVector3* screen);
    // In place, per component: raised to min, then lowered to max (max wins).
    virtual CVector3* Vec3Clamp(CVector3* v, const CVector3* max, const CVector3* min);
    virtual CVector3* Vec3ClampCopy(CVector3* out, const CVector3* v, const CVector3* max,
                                    const CVector3* min);
    virtual bool IsSphereInFrustum(const f32* view, const f32* projection, const CVector3* centre,
                                   f32 radius);
    virtual f32 PointSegmentDistance(const CVector3* p, const CVector3* a, const CVector3* b);
    virtual CVector4* Vec4TransformXYZW(CVector4* out, f32 x, f32 y, f32 z, f32 w, const f32* m);
    virtual CVector4* Vec4Transform(CVector4* out, const CVector4* v, const f32* m);
    virtual f32* MatrixReset(f32* m);
    virtual f32 MatrixDeterminant(const f32* m);
    virtual CVector3* MatrixGetTranslation(CVector3* out, const f32* m);
    virtual f32* MatrixSetTranslation(f32* m, const CVector3* v);
    virtual f32* MatrixSetTranslationXYZ(f32* m, f32 x, f32 y, f32 z);
    virtual f32* MatrixIdentity(f32* m);
    // 1 when the diagonal holds exactly 1.0 and the rest compares equal to 0.0.
    virtual u32 MatrixIsIdentity(const f32* m);
    virtual u32 MatrixEqual(const f32* a, const f32* b);
    virtual f32* MatrixTranspose(f32* out, const f32* m);
    virtual f32* MatrixMultiply(f32* out, const f32* a, const f32* b);
    // Affine inverse (the last column is taken as (0, 0, 0, 1)); reciprocal
    // (may be null) receives 1 / determinant. A singular matrix gives the
    // identity and a reciprocal of 0.
    virtual f32* MatrixInverse(f32* out, f32* reciprocal, const f32* m);
    virtual f32* MatrixInvert(f32* m);
    // Unit axis rows; the identity axes when any row is zero.
    virtual f32* MatrixNormalizeAxes(f32* m);
    virtual CVector3* MatrixGetScale(CVector3* out, const f32* m);
    virtual f32* MatrixScaleUniform(f32* m, f32 s);
    virtual f32* MatrixScale(f32* m, const CVector3* v);
    virtual f32* MatrixScaleXYZ(f32* m, f32 sx, f32 sy, f32 sz);
    virtual f32* MatrixTranslateX(f32* m, f32 t);
    virtual f32* MatrixTranslateY(f32* m, f32 t);
    virtual f32* MatrixTranslateZ(f32* m, f32 t);
    virtual f32* MatrixTranslate(f32* m, const CVector3* v);
    virtual f32* MatrixTranslateXYZ(f32* m, f32 x, f32 y, f32 z);
    // X, then Y, then Z, each pre-multiplying.
    virtual f32* MatrixRotateXYZ(f32* m, const CVector3* angles);
    // Row-wise: only the two rows that change are computed.
    virtual f32* MatrixRotateX(f32* m, f32 angle);
    virtual f32* MatrixRotateY(f32* m, f32 angle);
    virtual f32* MatrixRotateZ(f32* m, f32 angle);
    virtual f32* MatrixMulRotationXYZ(f32* m, const CVector3* angles);
    // Through a full MatrixMultiply; same results as the row-wise forms.
    virtual f32* MatrixMulRotationX(f32* m, f32 angle);
    virtual f32* MatrixMulRotationY(f32* m, f32 angle);
    virtual f32* MatrixMulRotationZ(f32* m, f32 angle);
    // Turns the axis rows so that Z points at target (Y kept towards world up),
    // keeping the position.
    virtual f32* MatrixLookAt(f32* m, const CVector3* target);
    virtual f32* MatrixSetLookAt(f32* m, const CVector3* target);
    // m = m x b with m's former translation put back.
    virtual f32* MatrixMultiplyKeepTranslation(f32* m, const f32* b);
    // Depth -1 at near and +1 at far; fov in radians; replaces all of m.
    virtual f32* MatrixPerspectiveRH(f32* m, f32 fov, f32 aspect, f32 zNear, f32 zFar);
    virtual f32* MatrixPerspectiveLH(f32* m, f32 fov, f32 aspect, f32 zNear, f32 zFar);
    // Fixed bias matrix, and the screen matrix for width x height; returns bias.
    virtual f32* MatrixViewportBias(f32* bias, f32* screen, u32 width, u32 height);
    // No x/y offset terms (callers translate off-centre volumes themselves);
    // the depth offset goes to element 11.
    virtual f32* MatrixOrtho(f32* m, f32 left, f32 right, f32 bottom, f32 top, f32 zNear,
                             f32 zFar);
    virtual CVector3* MatrixGetAxisZ(CVector3* out, const f32* m);
    virtual CVector3* MatrixGetAxisY(CVector3* out, const f32* m);
    virtual CVector3* MatrixGetAxisX(CVector3* out, const f32* m);
    virtual f32* MatrixSetAxisZ(f32* m, const CVector3* v);
    virtual f32* MatrixSetAxisY(f32* m, const CVector3* v);
    virtual f32* MatrixSetAxisX(f32* m, const CVector3* v);
    virtual CVector3* MatrixGetRotation(CVector3* out, const f32* m);
    virtual f32 MatrixGetAngleY(const f32* m);
    // Any output pointer may be null. Never NaN for finite input.
    virtual void MatrixGetEulerAngles(const f32* m, f32* x, f32* y, f32* z);
    // Mode 0: ERR_OK. Mode 2: ERR_OK when the z of (p0 - p1) x (p0 - p2) is
    // <= 0. Any other mode: ERR_OK when it is > 0. `unused` is not read.
    virtual Result TriangleCullTest(const CVector3* p0, const CVector3* p1, const CVector3* p2,
                                    const void* unused, u32 mode);
    // Two-sided Moller-Trumbore. Distance along the normalised direction,
    // negative behind the origin; 0 on a miss (u and v, may be null, are then
    // left alone).
    virtual f32 RayTriangleIntersect(const CVector3* origin, const CVector3* direction,
                                     const CVector3* p0, const CVector3* p1, const CVector3* p2,
                                     f32* u, f32* v);
    // True when a vertex is in the circle, the centre is in the triangle
    // (either winding) or the circle reaches an edge.
    virtual bool TriangleCircleIntersect2D(f32 cx, f32 cy, f32 radius, f32 x1, f32 y1, f32 x2,
                                           f32 y2, f32 x3, f32 y3);
    // Row i of a x b into row i of out.
    virtual f32* MatrixMultiplyRow0(f32* out, const f32* a, const f32* b);
    virtual f32* MatrixMultiplyRow1(f32* out, const f32* a, const f32* b);
    virtual f32* MatrixMultiplyRow2(f32* out, const f32* a, const f32* b);
    virtual f32* MatrixMultiplyRow3(f32* out, const f32* a, const f32* b);
};

// Vec3Transform without the virtual call.
CVector3* Vec3TransformStatic(CVector3* out, const CVector3* v, const f32* m);

// m is transpose(view x projection). 0: the segment ab is outside one of the
// six frustum planes; 1: it crosses the boundary; 2: it is wholly inside.
u32 IsSegmentInFrustum(const f32* m, const CVector3* a, const CVector3* b);
