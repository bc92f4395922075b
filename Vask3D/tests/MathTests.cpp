/*
 * Checks the CMath vector, matrix, projection and geometry routines against hand-worked values and
 * against double-precision reference products and inverses. Matrices are 16 floats in row-vector
 * form, with the translation in elements 12 to 14. The helpers build test matrices and compare
 * element by element, and the comparisons return gtest assertion results that name the first
 * element that differs. Each TEST creates its own CMath and runs tables of cases through the same
 * calls, so a new case only needs a new table row.
 */
#include "Vask3D/Math.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Mat = std::array<f32, 16>;

// pi/2 is the angle used wherever a rotation must land on exact axes.
constexpr f32 kPi = 3.14159265f;
constexpr f32 kTol = 1e-5f;

Mat Identity() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// A point (x, y, z, 1) multiplied by this matrix picks up the bottom row, which moves it by (x, y,
// z).
Mat Translation(f32 x, f32 y, f32 z) {
    Mat m = Identity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

// Rows given as the three axes (translation 0).
Mat Rows(CVector3 x, CVector3 y, CVector3 z) {
    return {x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, 0, 0, 0, 1};
}

// An affine, non-symmetric test matrix: rotation, scale and translation.
Mat SomeAffine(CMath& math) {
    // The call order matters because each call changes m in place. The result has no symmetry and
    // mixes rotation, unequal scale and translation, so order or aliasing mistakes change its
    // elements.
    Mat m = Identity();
    math.MatrixRotateX(m.data(), 0.4f);
    math.MatrixRotateY(m.data(), -1.1f);
    math.MatrixRotateZ(m.data(), 2.3f);
    math.MatrixScaleXYZ(m.data(), 2.0f, 0.5f, 3.0f);
    math.MatrixSetTranslationXYZ(m.data(), 4.0f, -5.0f, 6.0f);
    return m;
}

// General matrix inverse by Gauss-Jordan, independent of the code under test.
Mat ReferenceInverse(const Mat& in) {
    // Builds the augmented matrix [in | I] in double, so the right half becomes the inverse once
    // the left half is reduced to I.
    double a[4][8];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            a[i][j] = in[i * 4 + j];
            a[i][4 + j] = (i == j) ? 1.0 : 0.0;
        }
    }
    // Partial pivoting swaps in the row with the largest magnitude in the column, which keeps the
    // divisions well conditioned.
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r) {
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        }
        std::swap(a[col], a[pivot]);
        const double p = a[col][col];
        // Scales the pivot row so that its pivot becomes 1 before the other rows are cleared.
        for (double& v : a[col]) v /= p;
        // Clears the column in every other row, above and below, so no back-substitution is needed
        // afterwards.
        for (int r = 0; r < 4; ++r) {
            if (r == col) continue;
            const double f = a[r][col];
            for (int j = 0; j < 8; ++j) a[r][j] -= f * a[col][j];
        }
    }
    Mat out;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) out[i * 4 + j] = static_cast<f32>(a[i][4 + j]);
    }
    return out;
}

// out[i][j] = sum of a[i][k] * b[k][j], summed in double. With row vectors, a x b applies a first
// and then b.
Mat ReferenceMultiply(const Mat& a, const Mat& b) {
    Mat out{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += double(a[i * 4 + k]) * b[k * 4 + j];
            out[i * 4 + j] = static_cast<f32>(s);
        }
    }
    return out;
}

::testing::AssertionResult MatNear(const Mat& actual, const Mat& expected, f32 tol = kTol) {
    // The test is written as !(diff <= tol), so a NaN on either side fails. A tolerance of 0 asks
    // for exact equality.
    for (int i = 0; i < 16; ++i) {
        if (!(std::fabs(actual[i] - expected[i]) <= tol)) {
            return ::testing::AssertionFailure()
                   << "element " << i << ": " << actual[i] << " vs " << expected[i];
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult VecNear(const CVector3& actual, const CVector3& expected,
                                   f32 tol = kTol) {
    // A NaN component makes every comparison false, so it falls through to the failure message.
    if (std::fabs(actual.x - expected.x) <= tol && std::fabs(actual.y - expected.y) <= tol &&
        std::fabs(actual.z - expected.z) <= tol) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", "
                                         << actual.z << ") vs (" << expected.x << ", "
                                         << expected.y << ", " << expected.z << ")";
}

TEST(MathVector, NormalizeClampAndDistance) {
    CMath math;
    CVector3 out;
    const CVector3 zero(0, 0, 0);
    // A zero vector must normalise to zero and not to NaN.
    EXPECT_TRUE(VecNear(*math.Vec3Normalize(&out, &zero), zero));
    CVector3 v(3, 0, 4);
    // Source and destination are the same vector here. (3, 0, 4) has length 5, so it becomes (0.6,
    // 0, 0.8).
    EXPECT_TRUE(VecNear(*math.Vec3Normalize(&v, &v), CVector3(0.6f, 0, 0.8f)));
    f32 v2[2] = {0, 0};
    math.Vec2Normalize(v2, v2);
    EXPECT_EQ(v2[0], 0.0f);
    EXPECT_EQ(v2[1], 0.0f);
    f32 w2[2] = {-3, 4};
    math.Vec2Normalize(w2, w2);
    EXPECT_NEAR(w2[0], -0.6f, kTol);
    EXPECT_NEAR(w2[1], 0.8f, kTol);

    // Cross product handedness: x cross y = z.
    const CVector3 ex(1, 0, 0), ey(0, 1, 0);
    // Both cross-product entry points are checked. Swapping the operands flips the sign.
    EXPECT_TRUE(VecNear(*math.Vec3Cross(&out, &ex, &ey), CVector3(0, 0, 1)));
    EXPECT_TRUE(VecNear(*math.Vec3CrossProduct(&out, &ey, &ex), CVector3(0, 0, -1)));

    struct ClampCase {
        CVector3 v, max, min, expected;
    };
    // Arguments are passed as max and then min. In the second case (0, 5, -5) is first raised to
    // (2, 2, 2) and then lowered to (1, 1, 1).
    const ClampCase clamps[] = {
        {{-1, 2, 0.5f}, {1, 1, 1}, {0, 0, 0}, {0, 1, 0.5f}},
        // Raised to min first, then lowered to max: max wins when min > max.
        {{0, 5, -5}, {1, 1, 1}, {2, 2, 2}, {1, 1, 1}},
    };
    for (const auto& c : clamps) {
        CVector3 copy;
        math.Vec3ClampCopy(&copy, &c.v, &c.max, &c.min);
        EXPECT_TRUE(VecNear(copy, c.expected));
        CVector3 inPlace = c.v;
        // The in-place clamp must return the same pointer it was given.
        EXPECT_EQ(math.Vec3Clamp(&inPlace, &c.max, &c.min), &inPlace);
        EXPECT_TRUE(VecNear(inPlace, c.expected));
    }

    struct DistanceCase {
        CVector3 p, a, b;
        f32 expected;
    };
    // Beyond b, the nearest point is b = (2, 0, 0), so the offset is (3, 1, 0) and the distance is
    // sqrt 10. Before a, the offset from (0, 0, 0) is (-3, 4, 0), giving 5. When a = b, the
    // distance from (1, 2, 2) to (1, 0, 0) is sqrt 8.
    const DistanceCase distances[] = {
        {{5, 1, 0}, {0, 0, 0}, {2, 0, 0}, std::sqrt(10.0f)},  // beyond b
        {{1, 1, 0}, {0, 0, 0}, {2, 0, 0}, 1.0f},              // over the segment
        {{-3, 4, 0}, {0, 0, 0}, {2, 0, 0}, 5.0f},             // before a
        {{0.7f, 0, 0}, {0, 0, 0}, {2, 0, 0}, 0.0f},           // on it
        {{1, 2, 2}, {1, 0, 0}, {1, 0, 0}, 2.8284271f},        // a = b
    };
    for (const auto& d : distances) {
        const f32 got = math.PointSegmentDistance(&d.p, &d.a, &d.b);
        EXPECT_NEAR(got, d.expected, kTol) << d.p.x << "," << d.p.y;
    }
}

TEST(MathMatrix, MultiplyOrderAndAliasing) {
    CMath math;
    const Mat a = SomeAffine(math);
    Mat b = Identity();
    math.MatrixRotateZ(b.data(), 0.7f);
    math.MatrixSetTranslationXYZ(b.data(), 1, 2, 3);
    // A nonzero element 3 makes b non-affine, so any multiply that assumes a bottom row of (0, 0,
    // 0, 1) would fail here.
    b[3] = 0.25f;  // a full 4x4 operand

    // a x b applies a first: translate by (1, 2, 3), then scale by 2.
    Mat t = Translation(1, 2, 3), s = Identity(), out{};
    math.MatrixScaleUniform(s.data(), 2.0f);
    // The translation row (1, 2, 3, 1) times a uniform scale of 2 gives (2, 4, 6, 1), which shows
    // that t is applied first.
    math.MatrixMultiply(out.data(), t.data(), s.data());
    EXPECT_TRUE(MatNear(out, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 2, 4, 6, 1}));

    struct AliasCase {
        const char* name;
        std::function<void(Mat&)> run;
        Mat expected;
    };
    // Each case writes into a matrix that is also an input. The expected values come from
    // ReferenceMultiply on untouched copies of a and b.
    const AliasCase cases[] = {
        {"m = m x m", [&](Mat& m) { math.MatrixMultiply(m.data(), m.data(), m.data()); },
         ReferenceMultiply(a, a)},
        {"m = m x b", [&](Mat& m) { math.MatrixMultiply(m.data(), m.data(), b.data()); },
         ReferenceMultiply(a, b)},
        {"m = b x m", [&](Mat& m) { math.MatrixMultiply(m.data(), b.data(), m.data()); },
         ReferenceMultiply(b, a)},
        {"keep translation",
         [&](Mat& m) { math.MatrixMultiplyKeepTranslation(m.data(), b.data()); },
         [&] {
             // The expected value is the full product a x b with elements 12 to 14 restored from
             // a. Element 15 still comes from the product.
             Mat r = ReferenceMultiply(a, b);
             r[12] = a[12];
             r[13] = a[13];
             r[14] = a[14];
             return r;
         }()},
    };
    for (const auto& c : cases) {
        Mat m = a;
        c.run(m);
        // The looser 1e-4 allows for the scales of up to 3 and translations of up to 6 in a.
        EXPECT_TRUE(MatNear(m, c.expected, 1e-4f)) << c.name;
    }
}

TEST(MathMatrix, RotationsAndTranslations) {
    CMath math;
    const f32 h = kPi / 2;
    using RotateFn = f32* (CMath::*)(f32*, f32);
    struct RotationCase {
        const char* name;
        RotateFn rowWise, fullProduct;
        Mat expected;  // the identity turned by pi/2
    };
    // Each expected matrix is the identity turned a quarter turn. For X, the y axis row becomes
    // (0, 0, 1) and the z row becomes (0, -1, 0).
    const RotationCase rotations[] = {
        {"X", &CMath::MatrixRotateX, &CMath::MatrixMulRotationX,
         Rows({1, 0, 0}, {0, 0, 1}, {0, -1, 0})},
        {"Y", &CMath::MatrixRotateY, &CMath::MatrixMulRotationY,
         Rows({0, 0, -1}, {0, 1, 0}, {1, 0, 0})},
        {"Z", &CMath::MatrixRotateZ, &CMath::MatrixMulRotationZ,
         Rows({0, 1, 0}, {-1, 0, 0}, {0, 0, 1})},
    };
    const Mat start = SomeAffine(math);
    // The two entry points for each axis must agree, both from the identity and from a general
    // matrix.
    for (const auto& r : rotations) {
        Mat rowWise = Identity(), full = Identity();
        (math.*r.rowWise)(rowWise.data(), h);
        (math.*r.fullProduct)(full.data(), h);
        EXPECT_TRUE(MatNear(rowWise, r.expected)) << r.name;
        EXPECT_TRUE(MatNear(full, r.expected)) << r.name;

        // On any matrix both pre-multiply: m = R x m, the translation unchanged.
        rowWise = start;
        full = start;
        (math.*r.rowWise)(rowWise.data(), 0.9f);
        (math.*r.fullProduct)(full.data(), 0.9f);
        // Turning the identity yields the bare rotation R, which lets the reference compute R x
        // start on its own.
        Mat rotation = Identity();
        (math.*r.rowWise)(rotation.data(), 0.9f);
        EXPECT_TRUE(MatNear(rowWise, ReferenceMultiply(rotation, start))) << r.name;
        EXPECT_TRUE(MatNear(full, rowWise)) << r.name;
        // The bottom row of R is (0, 0, 0, 1), so R x start copies the bottom row of start
        // unchanged. That is why exact equality holds.
        EXPECT_EQ(rowWise[12], start[12]);
    }

    // Composite rotation: X first, then Y, then Z, each pre-multiplying.
    const CVector3 angles(0.3f, -0.8f, 1.9f);
    Mat composite = start, manual = start, viaProduct = start;
    math.MatrixRotateXYZ(composite.data(), &angles);
    math.MatrixMulRotationXYZ(viaProduct.data(), &angles);
    Mat rx = Identity(), ry = Identity(), rz = Identity();
    math.MatrixRotateX(rx.data(), angles.x);
    math.MatrixRotateY(ry.data(), angles.y);
    math.MatrixRotateZ(rz.data(), angles.z);
    // Nesting the products as Rz x (Ry x (Rx x start)) puts X innermost.
    manual = ReferenceMultiply(rz, ReferenceMultiply(ry, ReferenceMultiply(rx, start)));
    EXPECT_TRUE(MatNear(composite, manual, 1e-4f));
    EXPECT_TRUE(MatNear(viaProduct, manual, 1e-4f));

    // Pre-multiplied moves and scales follow the matrix's own axes.
    using MoveFn = std::function<void(f32*)>;
    // After a quarter turn about Z, the local x axis is (0, 1, 0) and the local y axis is (-1, 0,
    // 0). Moving by (1, 1, 0) therefore lands at (0, 1, 0) + (-1, 0, 0) = (-1, 1, 0).
    const std::pair<MoveFn, CVector3> moves[] = {
        {[&](f32* m) { math.MatrixTranslateXYZ(m, 1, 0, 0); }, {0, 1, 0}},
        {[&](f32* m) { math.MatrixTranslateX(m, 1); }, {0, 1, 0}},
        {[&](f32* m) { math.MatrixTranslateY(m, 1); }, {-1, 0, 0}},
        {[&](f32* m) { math.MatrixTranslateZ(m, 2); }, {0, 0, 2}},
        {[&](f32* m) {
             const CVector3 v(1, 1, 0);
             math.MatrixTranslate(m, &v);
         },
         {-1, 1, 0}},
    };
    for (const auto& [move, expected] : moves) {
        Mat m = Identity();
        math.MatrixRotateZ(m.data(), h);
        move(m.data());
        CVector3 t;
        EXPECT_TRUE(VecNear(*math.MatrixGetTranslation(&t, m.data()), expected));
    }
    // The scale read back must equal the factors even though the matrix is rotated first, and the
    // translation must survive both steps.
    Mat scaled = Translation(7, 8, 9);
    math.MatrixRotateY(scaled.data(), 0.6f);
    const CVector3 factors(2, 3, 4);
    math.MatrixScale(scaled.data(), &factors);
    CVector3 scale;
    EXPECT_TRUE(VecNear(*math.MatrixGetScale(&scale, scaled.data()), factors));
    EXPECT_TRUE(VecNear(*math.MatrixGetTranslation(&scale, scaled.data()), CVector3(7, 8, 9)));
}

TEST(MathMatrix, InverseAndDeterminant) {
    CMath math;
    Mat tiny = Identity();
    // The scale is tiny but not zero, so this matrix must still count as invertible.
    math.MatrixScaleUniform(tiny.data(), 1e-5f);
    Mat flat = SomeAffine(math);
    // Zeroing the y scale collapses one axis and makes the matrix singular.
    math.MatrixScaleXYZ(flat.data(), 1, 0, 1);
    Mat nan = Identity();
    nan[5] = std::nanf("");
    Mat projection{};
    math.MatrixPerspectiveLH(projection.data(), kPi / 2, 1, 1, 3);

    struct InverseCase {
        const char* name;
        Mat m;
        bool singular;
    };
    const InverseCase cases[] = {
        {"translation", Translation(1, 2, 3), false},
        {"rotation, scale, translation", SomeAffine(math), false},
        {"small uniform scale", tiny, false},
        {"flattened axis", flat, true},
        {"zero", Mat{}, true},
        {"NaN", nan, true},
    };
    for (const auto& c : cases) {
        Mat out;
        // The reciprocal starts at a nonzero value, so the singular cases prove it is overwritten
        // with 0.
        f32 reciprocal = 123.0f;
        math.MatrixInverse(out.data(), &reciprocal, c.m.data());
        if (c.singular) {
            // A singular input must give exactly the identity and a reciprocal of exactly 0.
            EXPECT_TRUE(MatNear(out, Identity(), 0.0f)) << c.name;
            EXPECT_EQ(reciprocal, 0.0f) << c.name;
            continue;
        }
        const f32 det = math.MatrixDeterminant(c.m.data());
        // The reciprocal returned is 1 / det, so multiplying it by the determinant must give 1.
        EXPECT_NEAR(reciprocal * det, 1.0f, 1e-5f) << c.name;
        const Mat product = ReferenceMultiply(c.m, out);
        EXPECT_TRUE(MatNear(product, Identity(), 1e-4f)) << c.name;
        // In place gives the same.
        Mat inPlace = c.m;
        // The in-place inverse must match the separate-output inverse bit for bit.
        math.MatrixInvert(inPlace.data());
        EXPECT_TRUE(MatNear(inPlace, out, 0.0f)) << c.name;
    }

    Mat out;
    f32 reciprocal = 0.0f;
    // A pure translation inverts exactly to the negated translation, with a reciprocal of exactly
    // 1.
    math.MatrixInverse(out.data(), &reciprocal, Translation(1, 2, 3).data());
    EXPECT_TRUE(MatNear(out, Translation(-1, -2, -3), 0.0f));
    EXPECT_EQ(reciprocal, 1.0f);

    // The determinant covers all sixteen elements: here -m0 m5 m14 = 3, while
    // the upper 3x3 block alone gives 2.
    EXPECT_NEAR(math.MatrixDeterminant(projection.data()), 3.0f, 1e-5f);
}

TEST(MathMatrix, ProjectionMatrices) {
    CMath math;
    struct Case {
        const char* name;
        std::function<void(f32*)> build;
        Mat expected;
    };
    // Ortho uses 2 / 800 = 0.0025 for element 0 and 2 / (0 - 600) = -1/300 for element 5. For the
    // RH perspective with near 1 and far 3, element 10 is (3 + 1) / (1 - 3) = -2 and element 14 is
    // 2 * 3 * 1 / (1 - 3) = -3. The LH case flips both signs of element 10 and element 11. An
    // aspect of 2 halves element 0. With near at 0, element 14 becomes 0 and element 10 becomes 1.
    const Case cases[] = {
        {"ortho",
         [&](f32* m) { math.MatrixOrtho(m, 0, 800, 600, 0, -1000, 1000); },
         {0.0025f, 0, 0, 0, 0, -1.0f / 300, 0, 0, 0, 0, 0.0005f, 0.5f, 0, 0, 0, 1}},
        {"perspective RH",
         [&](f32* m) { math.MatrixPerspectiveRH(m, kPi / 2, 1, 1, 3); },
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -1, 0, 0, -3, 0}},
        {"perspective LH",
         [&](f32* m) { math.MatrixPerspectiveLH(m, kPi / 2, 1, 1, 3); },
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 1, 0, 0, -3, 0}},
        {"perspective LH, aspect 2",
         [&](f32* m) { math.MatrixPerspectiveLH(m, kPi / 2, 2, 1, 3); },
         {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 1, 0, 0, -3, 0}},
        {"perspective with the near plane at 0 stays finite",
         [&](f32* m) { math.MatrixPerspectiveLH(m, kPi / 2, 1, 0, 3); },
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0}},
        {"viewport screen",
         [&](f32* m) {
             Mat bias;
             // The screen matrix is written to m, the second argument. It maps x to 800x and y to
             // 600 - 600y, and the bias output is not checked.
             math.MatrixViewportBias(bias.data(), m, 800, 600);
         },
         {800, 0, 0, 0, 0, -600, 0, 0, 0, 0, 1, 0, 0, 600, 0, 1}},
    };
    for (const auto& c : cases) {
        Mat m;
        // Any element the builder skips keeps the value 7 and fails the comparison.
        m.fill(7.0f);  // every element must be replaced
        c.build(m.data());
        EXPECT_TRUE(MatNear(m, c.expected, 1e-6f)) << c.name;
    }

    // Depth runs from -1 at near to +1 at far in both handednesses.
    Mat rh, lh;
    math.MatrixPerspectiveRH(rh.data(), 1.0f, 1.5f, 2, 50);
    math.MatrixPerspectiveLH(lh.data(), 1.0f, 1.5f, 2, 50);
    const std::pair<f32, f32> depths[] = {{2, -1}, {50, 1}};
    for (const auto& [distance, ndc] : depths) {
        CVector4 c;
        // The RH camera looks along -z, so the point sits at -distance. The LH point sits at
        // +distance.
        math.Vec4TransformXYZW(&c, 0, 0, -distance, 1, rh.data());
        EXPECT_NEAR(c.z / c.w, ndc, 1e-5f);
        math.Vec4TransformXYZW(&c, 0, 0, distance, 1, lh.data());
        EXPECT_NEAR(c.z / c.w, ndc, 1e-5f);
    }
}

TEST(MathProjection, ProjectUnprojectAndLookAt) {
    CMath math;
    Mat lh;
    math.MatrixPerspectiveLH(lh.data(), kPi / 2, 1, 1, 3);
    const Mat view = Identity();
    const Mat world = Translation(0, 0, 1);

    struct ProjectCase {
        const char* name;
        u32 width, height;
        CVector3 point;
        const f32* world;
        CVector3 expected;
    };
    // With view as the identity, the point (1, 0.5, 2) gives clip (1, 0.5, 1, 2). The expected
    // screen values follow from halves of 400 and 300: x = 400 + 0.5 * 400 = 600, y = 601 - (300 +
    // 0.25 * 300) = 226, z = 0.5 * 0.5 + 0.5 = 0.75. The world case moves (1, 0.5, 1) to the same
    // clip point, and with a height of 600 gives y = 225. A point at z = 0 gives clip w = 0 and
    // must come out as (0, 0, -1).
    const ProjectCase projects[] = {
        // clip (1, 0.5, 1, 2): ndc (0.5, 0.25, 0.5); halves of odd sizes round down.
        {"odd sizes", 801, 601, {1, 0.5f, 2}, nullptr, {600, 226, 0.75f}},
        {"world matrix", 800, 600, {1, 0.5f, 1}, world.data(), {600, 225, 0.75f}},
        {"clip w = 0", 800, 600, {3, 4, 0}, nullptr, {0, 0, -1}},
    };
    for (const auto& p : projects) {
        CVector3 out;
        math.Project(&out, p.width, p.height, view.data(), lh.data(), &p.point, p.world);
        EXPECT_TRUE(VecNear(out, p.expected, 1e-4f)) << p.name;
    }

    Mat noW = Identity();
    // A zero element 15 makes the identity's w come out as 0 in Unproject.
    noW[15] = 0;
    struct UnprojectCase {
        const char* name;
        Mat m;
        CVector3 screen, expected;
    };
    // With the identity matrix, x = 600 / 400 - 1 = 0.5, y = 150 / 300 - 1 = -0.5 and z = 0.75 * 2
    // - 1 = 0.5. The y value is not flipped.
    const UnprojectCase unprojects[] = {
        {"y not flipped", Identity(), {600, 150, 0.75f}, {0.5f, -0.5f, 0.5f}},
        {"w = 0", noW, {600, 150, 0.75f}, {0, 0, 0}},
    };
    for (const auto& u : unprojects) {
        CVector3 out;
        math.Unproject(&out, 800, 600, u.m.data(), &u.screen);
        EXPECT_TRUE(VecNear(out, u.expected)) << u.name;
    }

    // A camera turned towards the origin: the target lands on the screen's
    // centre, and points come back through the inverse view-projection.
    Mat camera = Translation(3, 5, -20);
    const CVector3 origin(0, 0, 0);
    // LookAt works in place, returns its own matrix and keeps the translation.
    EXPECT_EQ(math.MatrixLookAt(camera.data(), &origin), camera.data());
    CVector3 axis;
    EXPECT_TRUE(VecNear(*math.MatrixGetTranslation(&axis, camera.data()), CVector3(3, 5, -20)));
    // The z axis points from the camera at (3, 5, -20) to the origin: (-3, -5, 20) divided by sqrt
    // 434.
    const f32 len = std::sqrt(9.0f + 25.0f + 400.0f);
    EXPECT_TRUE(VecNear(*math.MatrixGetAxisZ(&axis, camera.data()),
                        CVector3(-3 / len, -5 / len, 20 / len)));
    EXPECT_NEAR(math.MatrixGetAxisX(&axis, camera.data())->y, 0.0f, kTol);  // stays level

    Mat camView, projection, viewProjection;
    f32 reciprocal;
    // The view matrix is the inverse of the camera's own placement matrix.
    math.MatrixInverse(camView.data(), &reciprocal, camera.data());
    math.MatrixPerspectiveLH(projection.data(), 0.8f, 4.0f / 3.0f, 1, 100);
    // Because of the row-vector convention, camView x projection applies the view first.
    math.MatrixMultiply(viewProjection.data(), camView.data(), projection.data());
    // Unproject takes one matrix, so it gets the double-precision inverse of the combined
    // view-projection.
    const Mat unprojectMatrix = ReferenceInverse(viewProjection);
    CVector3 centre;
    // The look-at target must land on the screen centre, (400, 300).
    math.Project(&centre, 800, 600, camView.data(), projection.data(), &origin, nullptr);
    EXPECT_NEAR(centre.x, 400.0f, 1e-3f);
    EXPECT_NEAR(centre.y, 300.0f, 1e-3f);

    const CVector3 points[] = {{0, 0, 0}, {2, -1, 3}, {-4, 2, -5}, {1, 1, 10}};
    for (const auto& p : points) {
        CVector3 screen, back;
        math.Project(&screen, 800, 600, camView.data(), projection.data(), &p, nullptr);
        // ASSERT ends the test early if a point falls outside the near-to-far depth range, because
        // the round trip would then mean nothing.
        ASSERT_GT(screen.z, 0.0f);
        ASSERT_LT(screen.z, 1.0f);
        screen.y = 600 - screen.y;  // Project flips y, Unproject does not
        math.Unproject(&back, 800, 600, unprojectMatrix.data(), &screen);
        EXPECT_TRUE(VecNear(back, p, 2e-3f)) << p.x << "," << p.y << "," << p.z;
    }

    // Degenerate targets leave zero axes rather than NaN; elements 3, 7, 11, 15 stay.
    const std::pair<CVector3, Mat> degenerate[] = {
        {{3, 5, -20}, Rows({0, 0, 0}, {0, 0, 0}, {0, 0, 0})},
        {{3, 9, -20}, Rows({0, 0, 0}, {0, 0, 0}, {0, 1, 0})},
    };
    for (const auto& [target, rows] : degenerate) {
        Mat m = Translation(3, 5, -20);
        // A marker in element 7 checks that LookAt leaves the fourth column alone. A target equal
        // to the position gives all-zero axes. A target straight above gives only a z axis of (0,
        // 1, 0).
        m[7] = 0.5f;
        math.MatrixLookAt(m.data(), &target);
        Mat expected = rows;
        expected[7] = 0.5f;
        expected[12] = 3;
        expected[13] = 5;
        expected[14] = -20;
        EXPECT_TRUE(MatNear(m, expected, 0.0f));
    }
}

TEST(MathMatrix, EulerAngles) {
    CMath math;
    struct Case {
        CVector3 angles;  // built as Rz x Rx x Ry, exact when x or z is 0
    };
    const Case cases[] = {
        {{0, 0, 0}},         {{0.5f, 0, 0}},   {{0, 2.4f, 0}},      {{0, -2.4f, 0}},
        {{0, 0, -2.0f}},     {{0, 0, 2.8f}},   {{0.3f, 1.0f, 0}},   {{-1.2f, -0.4f, 0}},
        {{0, 0.7f, -2.5f}},  {{0, -2.9f, 1.1f}},
    };
    for (const auto& c : cases) {
        // Rotating Y, then X, then Z, each pre-multiplying, builds Rz x Rx x Ry. The translation
        // row must not affect the angles read back.
        Mat m = Translation(5, -6, 7);  // the translation is ignored
        math.MatrixRotateY(m.data(), c.angles.y);
        math.MatrixRotateX(m.data(), c.angles.x);
        math.MatrixRotateZ(m.data(), c.angles.z);
        f32 x, y, z;
        math.MatrixGetEulerAngles(m.data(), &x, &y, &z);
        EXPECT_TRUE(VecNear(CVector3(x, y, z), c.angles, 1e-5f))
            << c.angles.x << "," << c.angles.y << "," << c.angles.z;
        CVector3 rotation;
        // The rotation getter must return exactly the Euler angles, and the Y getter exactly the y
        // angle.
        EXPECT_TRUE(VecNear(*math.MatrixGetRotation(&rotation, m.data()), CVector3(x, y, z), 0));
        EXPECT_EQ(math.MatrixGetAngleY(m.data()), y);
    }

    // Zero axes (0 / 0 in every ratio, of either sign) give 0, not NaN or +-pi.
    for (const f32 zero : {0.0f, -0.0f}) {
        Mat m;
        // A matrix of all zeros (of either sign) makes every ratio 0 / 0, and the angles must
        // still come out finite.
        m.fill(zero);
        f32 x, y, z;
        math.MatrixGetEulerAngles(m.data(), &x, &y, &z);
        EXPECT_EQ(x, 0.0f) << zero;
        EXPECT_EQ(y, 0.0f) << zero;
        EXPECT_TRUE(std::isfinite(z)) << zero;
    }
}

TEST(MathGeometry, RayTriangle) {
    CMath math;
    const CVector3 p0(0, 0, 0), p1(1, 0, 0), p2(0, 1, 0);
    constexpr f32 kUntouched = -7.0f;
    struct Case {
        const char* name;
        CVector3 origin, direction;
        // Only a hit writes u and v, so the value kUntouched shows that a miss left them alone.
        f32 t, u, v;  // u and v are kUntouched on a miss
    };
    // For the unnormalised case, the hit is 1 unit away along (0, 0, 5), so t is the distance 1
    // and not the step count 0.2. A hit behind the origin is still reported, with a negative t and
    // u and v filled in. Misses return 0.
    const Case cases[] = {
        {"vertex hit", {0, 0, -1}, {0, 0, 1}, 1, 0, 0},
        {"unnormalised direction", {0.25f, 0.5f, -1}, {0, 0, 5}, 1, 0.25f, 0.5f},
        {"from the other side", {0.25f, 0.5f, 2}, {0, 0, -1}, 2, 0.25f, 0.5f},
        {"behind the origin", {0.25f, 0.25f, 1}, {0, 0, 1}, -1, 0.25f, 0.25f},
        {"parallel above", {-1, 0.2f, 1}, {1, 0, 0}, 0, kUntouched, kUntouched},
        {"parallel in the plane", {-1, 0.2f, 0}, {1, 0, 0}, 0, kUntouched, kUntouched},
        {"outside the hypotenuse", {0.6f, 0.6f, -1}, {0, 0, 1}, 0, kUntouched, kUntouched},
        {"outside u < 0", {-0.1f, 0.5f, -1}, {0, 0, 1}, 0, kUntouched, kUntouched},
        {"zero direction", {0.25f, 0.25f, -1}, {0, 0, 0}, 0, kUntouched, kUntouched},
        // |det| = 5e-5: below the threshold, so a grazing ray misses.
        {"grazing", {-1, 0.25f, -0.0000625f}, {1, 0, 0.00005f}, 0, kUntouched, kUntouched},
    };
    for (const auto& c : cases) {
        f32 u = kUntouched, v = kUntouched;
        const f32 t = math.RayTriangleIntersect(&c.origin, &c.direction, &p0, &p1, &p2, &u, &v);
        EXPECT_NEAR(t, c.t, kTol) << c.name;
        EXPECT_NEAR(u, c.u, kTol) << c.name;
        EXPECT_NEAR(v, c.v, kTol) << c.name;
        // Null u and v pointers are allowed and must not change the returned t.
        EXPECT_EQ(math.RayTriangleIntersect(&c.origin, &c.direction, &p0, &p1, &p2, nullptr,
                                            nullptr),
                  t)
            << c.name;
    }
}

TEST(MathGeometry, CullTestAndCircleTriangle) {
    CMath math;
    const CVector3 a(0, 0, 5), b(1, 0, 5), c(0, 1, 5), d(2, 0, 5);
    struct CullCase {
        const char* name;
        CVector3 p0, p1, p2;
        Result modes[4];  // modes 0, 1, 2 and 7
    };
    // All three triangles lie in the plane z = 5. Mode 0 passes every winding. Modes 1 and 7 pass
    // only the counter-clockwise one. Mode 2 passes the clockwise and degenerate ones. The third
    // pointer is null throughout.
    const CullCase culls[] = {
        {"counter-clockwise", a, b, c, {ERR_OK, ERR_OK, ERR_FAIL, ERR_OK}},
        {"clockwise", a, c, b, {ERR_OK, ERR_FAIL, ERR_OK, ERR_FAIL}},
        {"degenerate", a, b, d, {ERR_OK, ERR_FAIL, ERR_OK, ERR_FAIL}},
    };
    const u32 modes[4] = {0, 1, 2, 7};
    for (const auto& cc : culls) {
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(math.TriangleCullTest(&cc.p0, &cc.p1, &cc.p2, nullptr, modes[i]),
                      cc.modes[i])
                << cc.name << ", mode " << modes[i];
        }
    }

    // Triangle (0, 0), (0, 10), (10, 0), given in both windings.
    struct CircleCase {
        const char* name;
        f32 cx, cy, r;
        bool expected;
    };
    // Touching counts as a hit: (0, 12) with radius 2 just reaches the vertex (0, 10). For (-0.5,
    // 11.5), the line x = 0 is only 0.5 away, but the nearest point on the edge is (0, 10), which
    // is sqrt 2.5 (about 1.58) away and beyond the radius of 1.
    const CircleCase circles[] = {
        {"vertex inside", 10.5f, 0.5f, 1, true},
        {"vertex on the circle", 0, 12, 2, true},
        {"centre inside", 2, 2, 0.5f, true},
        {"reaches an edge", -1, 5, 1.5f, true},
        {"short of an edge", -1, 5, 0.9f, false},
        {"beside the line beyond an edge's end", -0.5f, 11.5f, 1.0f, false},
        {"far away", 20, 20, 3, false},
    };
    // Both windings of the same triangle must give the same answer.
    for (const auto& cc : circles) {
        EXPECT_EQ(math.TriangleCircleIntersect2D(cc.cx, cc.cy, cc.r, 0, 0, 0, 10, 10, 0),
                  cc.expected)
            << cc.name;
        EXPECT_EQ(math.TriangleCircleIntersect2D(cc.cx, cc.cy, cc.r, 0, 0, 10, 0, 0, 10),
                  cc.expected)
            << cc.name << ", other winding";
    }
}

TEST(MathGeometry, Frustum) {
    CMath math;
    Mat projection;
    math.MatrixPerspectiveLH(projection.data(), kPi / 2, 1, 1, 100);
    const Mat view = Identity();
    // The camera at z = -50 looking along +z.
    const Mat movedView = Translation(0, 0, 50);

    struct SphereCase {
        const char* name;
        const Mat* view;
        CVector3 centre;
        f32 radius;
        bool expected;
    };
    // With a 90-degree view, a side plane runs along x = z. The centre (11, 0, 10) lies 1 unit
    // past it in x, and radius 2 reaches back inside. The moved view adds 50 to z, so -45 ends up
    // 5 in front of the camera and -55 ends up 5 behind it.
    const SphereCase spheres[] = {
        {"in front", &view, {0, 0, 10}, 1, true},
        {"behind", &view, {0, 0, -10}, 1, false},
        {"beyond far", &view, {0, 0, 200}, 1, false},
        {"off to the side", &view, {50, 0, 10}, 1, false},
        {"across the side plane", &view, {11, 0, 10}, 2, true},
        {"around the whole frustum", &view, {0, 0, 10}, 500, true},
        {"through a moved view", &movedView, {0, 0, -45}, 1, true},
        {"behind a moved view", &movedView, {0, 0, -55}, 1, false},
    };
    for (const auto& s : spheres) {
        EXPECT_EQ(math.IsSphereInFrustum(s.view->data(), projection.data(), &s.centre, s.radius),
                  s.expected)
            << s.name;
    }

    Mat m;
    // The segment test takes the projection in transposed form.
    math.MatrixTranspose(m.data(), projection.data());
    const Mat cube = Identity();  // the frustum [-1, 1] on every axis, exact values
    struct SegmentCase {
        const Mat* m;
        CVector3 a, b;
        u32 expected;
    };
    // The result is 2 when the whole segment is inside, 1 when it crosses or ends on a plane, and
    // 0 when it is outside. The segment from z = -5 to 0.5 lies entirely before the near plane at
    // 1.
    const SegmentCase segments[] = {
        {&m, {0, 0, 5}, {1, 1, 6}, 2},
        {&m, {0, 0, 5}, {0, 0, 500}, 1},
        {&m, {0, 0, -5}, {0, 0, 0.5f}, 0},
        {&m, {20, 0, 5}, {30, 0, 5}, 0},
        {&cube, {0, 0, 0}, {0.5f, -0.5f, 0.5f}, 2},
        {&cube, {0, 0, 0}, {1, 0, 0}, 1},  // ends on a plane
        {&cube, {-2, 0, 0}, {2, 0, 0}, 1},
        {&cube, {0, 1.5f, 0}, {0, 3, 0}, 0},
    };
    for (const auto& s : segments) {
        EXPECT_EQ(IsSegmentInFrustum(s.m->data(), &s.a, &s.b), s.expected)
            << s.a.x << "," << s.a.y << "," << s.a.z << " - " << s.b.x << "," << s.b.y << ","
            << s.b.z;
    }
}

TEST(MathMatrix, QueriesAndAxes) {
    CMath math;
    Mat negZero = Identity();
    negZero[1] = -0.0f;
    Mat nearOne = Identity();
    nearOne[10] = std::nextafter(1.0f, 2.0f);
    Mat nan = Identity();
    nan[4] = std::nanf("");
    // Negative zero counts as zero. A value one float step above 1, or a NaN, is not the identity.
    const std::pair<Mat, u32> identities[] = {
        {Identity(), 1}, {negZero, 1}, {nearOne, 0}, {nan, 0}, {Translation(0, 0, 1), 0}};
    for (const auto& [m, expected] : identities) {
        EXPECT_EQ(math.MatrixIsIdentity(m.data()), expected);
        EXPECT_EQ(math.MatrixEqual(m.data(), Identity().data()), expected);
    }
    // A NaN matrix is unequal even to itself.
    EXPECT_EQ(math.MatrixEqual(nan.data(), nan.data()), 0u);

    Mat reset;
    reset.fill(3.0f);
    // Reset returns its argument and overwrites every element.
    EXPECT_EQ(math.MatrixIsIdentity(math.MatrixReset(reset.data())), 1u);

    Mat t = SomeAffine(math);
    Mat tt = t;
    // Transposing in place must swap the pairs exactly, including the translation row with column
    // 3.
    math.MatrixTranspose(tt.data(), tt.data());
    EXPECT_EQ(tt[1], t[4]);
    EXPECT_EQ(tt[12], t[3]);
    EXPECT_EQ(tt[3], t[12]);

    // Axis normalisation keeps the fourth column and the translation.
    Mat axes = SomeAffine(math);
    axes[7] = 0.25f;
    // Each axis row must come out with length 1, while element 7 and the translation stay as they
    // were.
    math.MatrixNormalizeAxes(axes.data());
    CVector3 scale;
    EXPECT_TRUE(VecNear(*math.MatrixGetScale(&scale, axes.data()), CVector3(1, 1, 1)));
    EXPECT_EQ(axes[7], 0.25f);
    EXPECT_EQ(axes[12], 4.0f);
    Mat zeroAxis = SomeAffine(math);
    const CVector3 zero(0, 0, 0);
    math.MatrixSetAxisY(zeroAxis.data(), &zero);
    // With one zero axis, normalising resets all three axes to the identity but keeps the
    // translation.
    math.MatrixNormalizeAxes(zeroAxis.data());
    Mat expected = Identity();
    expected[12] = 4;
    expected[13] = -5;
    expected[14] = 6;
    EXPECT_TRUE(MatNear(zeroAxis, expected, 0.0f));

    // Transforms use the row (x, y, z, 1); no division by w.
    Mat m = Translation(1, 2, 3);
    m[5] = 2;
    m[11] = 4;
    CVector3 out;
    // With the row (1, 1, 1, 1): x = 1 + 1 = 2, y = 2 * 1 + 2 = 4, z = 1 + 3 = 4. Element 11 does
    // not reach the result.
    EXPECT_TRUE(VecNear(*math.Vec3TransformXYZ(&out, 1, 1, 1, m.data()), CVector3(2, 4, 4)));
    const CVector3 p(1, 1, 1);
    EXPECT_TRUE(VecNear(*Vec3TransformStatic(&out, &p, m.data()), CVector3(2, 4, 4)));
    EXPECT_EQ(math.TransformDepth(&p, m.data()), 4.0f);
    CVector4 v4;
    v4.Set(1, 1, 1, 0);
    // With w = 0, the translation drops out: x = 1 and y = 2, while w = m[3] + m[7] + m[11] = 4.
    math.Vec4Transform(&v4, &v4, m.data());
    EXPECT_EQ(v4.x, 1.0f);
    EXPECT_EQ(v4.y, 2.0f);
    EXPECT_EQ(v4.w, 4.0f);
}

}  // namespace
