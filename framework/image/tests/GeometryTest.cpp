// The 3 × 3 matrices, the vector helpers and the tilted plane: inverses of the identity and of
// rotations, the in-place product, the written order of terms, and the plane's construction.

#include <cmath>
#include <initializer_list>

#include <gtest/gtest.h>

#include "image/geometry/Matrix3.h"
#include "image/geometry/TiltedPlane.h"

namespace quorvane {
namespace {

void expectSameMatrix(const Matrix3& a, const Matrix3& b)
{
    EXPECT_EQ(a.m00, b.m00);
    EXPECT_EQ(a.m01, b.m01);
    EXPECT_EQ(a.m02, b.m02);
    EXPECT_EQ(a.m10, b.m10);
    EXPECT_EQ(a.m11, b.m11);
    EXPECT_EQ(a.m12, b.m12);
    EXPECT_EQ(a.m20, b.m20);
    EXPECT_EQ(a.m21, b.m21);
    EXPECT_EQ(a.m22, b.m22);
}

void expectNearMatrix(const Matrix3& a, const Matrix3& b, double tolerance)
{
    EXPECT_NEAR(a.m00, b.m00, tolerance);
    EXPECT_NEAR(a.m01, b.m01, tolerance);
    EXPECT_NEAR(a.m02, b.m02, tolerance);
    EXPECT_NEAR(a.m10, b.m10, tolerance);
    EXPECT_NEAR(a.m11, b.m11, tolerance);
    EXPECT_NEAR(a.m12, b.m12, tolerance);
    EXPECT_NEAR(a.m20, b.m20, tolerance);
    EXPECT_NEAR(a.m21, b.m21, tolerance);
    EXPECT_NEAR(a.m22, b.m22, tolerance);
}

Matrix3 transposed(const Matrix3& m)
{
    return {m.m00, m.m10, m.m20, m.m01, m.m11, m.m21, m.m02, m.m12, m.m22};
}

// A rotation about the x axis followed by one about the z axis.
Matrix3 rotation(double a, double b)
{
    Matrix3 r(1, 0, 0, 0, std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a));
    r.multiply({std::cos(b), -std::sin(b), 0, std::sin(b), std::cos(b), 0, 0, 0, 1});
    return r;
}

const Matrix3 kAwkward(0.3, -1.7, 2.9, 4.1, 0.7, -0.2, -3.3, 1.1, 5.5);

TEST(Matrix3, TheInverseOfTheIdentityIsTheIdentity)
{
    expectSameMatrix(Matrix3::inverse(Matrix3::identity()), Matrix3::identity());
}

TEST(Matrix3, TheInverseOfARotationIsItsTransposeToRounding)
{
    for (double a : {0.0, 0.4, 1.5707963267948966, 2.5, -3.0})
        for (double b : {0.0, 1.1, -0.7}) {
            SCOPED_TRACE(::testing::Message() << a << ", " << b);
            const Matrix3 r = rotation(a, b);
            expectNearMatrix(Matrix3::inverse(r), transposed(r), 1e-15);
        }
}

TEST(Matrix3, MultiplyingInPlaceByTheIdentityLeavesTheMatrix)
{
    Matrix3 m = kAwkward;
    m.multiply(Matrix3::identity());
    expectSameMatrix(m, kAwkward);
}

TEST(Matrix3, MultiplyInPlaceIsTheRowByColumnProduct)
{
    const Matrix3 o(1.5, 0.25, -2, 0, 3, 1, -1, 0.5, 2);
    Matrix3 m = kAwkward;
    m.multiply(o);
    const double a[3][3] = {{0.3, -1.7, 2.9}, {4.1, 0.7, -0.2}, {-3.3, 1.1, 5.5}};
    const double b[3][3] = {{1.5, 0.25, -2}, {0, 3, 1}, {-1, 0.5, 2}};
    const double* got[3][3] = {{&m.m00, &m.m01, &m.m02}, {&m.m10, &m.m11, &m.m12},
                               {&m.m20, &m.m21, &m.m22}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(*got[r][c], a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c]);
}

// The determinant, the inverse's own determinant and the adjugate keep their written order
// of terms; a general matrix shows any reordering in the last bits.
TEST(Matrix3, DeterminantAndInverseKeepTheirOrderOfTerms)
{
    const Matrix3& m = kAwkward;
    EXPECT_EQ(m.determinant(), m.m11 * (m.m00 * m.m22 - m.m02 * m.m20) +
                                   m.m12 * (m.m01 * m.m20 - m.m00 * m.m21) +
                                   m.m10 * (m.m02 * m.m21 - m.m01 * m.m22));
    const double det = (m.m20 * m.m01 - m.m00 * m.m21) * m.m12 +
                       (m.m02 * m.m21 - m.m01 * m.m22) * m.m10 +
                       m.m11 * (m.m00 * m.m22 - m.m20 * m.m02);
    const double r = 1 / det;
    const Matrix3 expected(
        (m.m11 * m.m22 - m.m12 * m.m21) * r, -(m.m01 * m.m22 - m.m02 * m.m21) * r,
        (m.m12 * m.m01 - m.m11 * m.m02) * r, -(m.m10 * m.m22 - m.m12 * m.m20) * r,
        (m.m00 * m.m22 - m.m20 * m.m02) * r, -(m.m12 * m.m00 - m.m10 * m.m02) * r,
        (m.m10 * m.m21 - m.m11 * m.m20) * r, -(m.m00 * m.m21 - m.m20 * m.m01) * r,
        (m.m11 * m.m00 - m.m10 * m.m01) * r);
    expectSameMatrix(Matrix3::inverse(m), expected);
    // And it is the inverse.
    Matrix3 product = m;
    product.multiply(Matrix3::inverse(m));
    expectNearMatrix(product, Matrix3::identity(), 1e-14);
}

TEST(Matrix3, ScaledByReciprocalFormsTheReciprocalFirst)
{
    // 1/3 rounded first, then each product rounded: not the same as dividing by 3.
    const Matrix3 s = Matrix3::scaledByReciprocal(kAwkward, 3);
    const double r = 1.0 / 3;
    EXPECT_EQ(s.m00, 0.3 * r);
    EXPECT_EQ(s.m01, -1.7 * r);
    EXPECT_EQ(s.m22, 5.5 * r);
}

TEST(Vector3, ScaleAndAddComponentwise)
{
    Vector3 scaled;
    scaleVector(scaled, {1, -2, 0.5}, 3);
    EXPECT_EQ(scaled.x, 3);
    EXPECT_EQ(scaled.y, -6);
    EXPECT_EQ(scaled.z, 1.5);
    Vector3 sum;
    addVectors(scaled, {0.25, 1, -1.5}, sum);
    EXPECT_EQ(sum.x, 3.25);
    EXPECT_EQ(sum.y, -5);
    EXPECT_EQ(sum.z, 0);
    // The destination may be one of the operands.
    addVectors(sum, sum, sum);
    EXPECT_EQ(sum.x, 6.5);
}

// T = B · Rp · B⁻¹ built by hand from the axis basis and the tilt, Ti its inverse, the normal
// T's last row with tiny components set to 0.
TEST(TiltedPlane, IsTheTiltConjugatedByTheAxisBasis)
{
    for (double plane : {0.0, 0.3, -1.2, 2.0})
        for (double axis : {1.5707963267948966, 0.0, 0.8, 2.6, -2.2}) {
            SCOPED_TRACE(::testing::Message() << "plane " << plane << ", axis " << axis);
            const double cT = std::cos(axis);
            const double sT = std::sin(axis);
            const double a = std::sqrt(cT * cT);
            const double sg = cT / a;
            const Matrix3 B(0, sg * sT, sg * a, 0, a, -sT, -sg, 0, 0);
            const Matrix3 Rp(std::cos(plane), -std::sin(plane), 0, std::sin(plane),
                             std::cos(plane), 0, 0, 0, 1);
            Matrix3 T = B;
            T.multiply(Rp);
            T.multiply(Matrix3::inverse(B));
            const TiltedPlane p = tiltedPlane(plane, axis);
            expectSameMatrix(p.T, T);
            expectSameMatrix(p.Ti, Matrix3::inverse(T));
            for (auto [got, want] : {std::pair{p.nx, T.m20}, {p.ny, T.m21}, {p.nz, T.m22}})
                EXPECT_EQ(got, std::fabs(want) < 0.00001 ? 0.0 : want);
            // A rotation: its inverse is its transpose.
            expectNearMatrix(p.Ti, transposed(p.T), 1e-14);
        }
}

TEST(TiltedPlane, UntiltedFacesTheViewerWithTinyComponentsDropped)
{
    // The axis a quarter turn on, as the effects use it: cos is 6e-17, not 0.
    const TiltedPlane p = tiltedPlane(0, 1.5707963267948966);
    expectNearMatrix(p.T, Matrix3::identity(), 1e-15);
    EXPECT_EQ(p.nx, 0);
    EXPECT_EQ(p.ny, 0);
    EXPECT_EQ(p.nz, 1);
}

TEST(TiltedPlane, NormalComponentsBelowTheThresholdBecomeZero)
{
    EXPECT_EQ(withoutTinyComponent(0.0000099), 0);
    EXPECT_EQ(withoutTinyComponent(-0.0000099), 0);
    EXPECT_EQ(withoutTinyComponent(0.00001), 0.00001);
    EXPECT_EQ(withoutTinyComponent(-0.5), -0.5);
}

} // namespace
} // namespace quorvane
