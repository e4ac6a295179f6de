/*
 * Pins down the conventions of the quaternion and 4x4 matrix maths: rotation order, angle ranges,
 * what equality means and what degenerate input gives. Rotations are mostly judged by where they
 * send a known vector, compared through ExpectNear because the components carry rounding errors.
 * The matrix cases build their rotation with Quaternion::Euler, so a change there can show up in
 * them too.
 */
#include <cmath>

#include "scripts/engine/EngineMath.h"
#include "tests/scripts/engine/EngineApiFixture.h"

using namespace VororEngine;

namespace
{
using QuaternionMatrixTest = EngineApiTest;

// The tolerance applies to each axis separately; zero demands an exact match.
void ExpectNear(Vector3 actual, Vector3 expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}
} // namespace

TEST_F(QuaternionMatrixTest, EulerRotatesZThenXThenY)
{
    ExpectNear(Quaternion::Euler(0, 90, 0) * Vector3{0, 0, 1}, {1, 0, 0}, 1e-6f);
    ExpectNear(Quaternion::Euler(90, 0, 0) * Vector3{0, 0, 1}, {0, -1, 0}, 1e-6f);
    ExpectNear(Quaternion::Euler(0, 0, 90) * Vector3{1, 0, 0}, {0, 1, 0}, 1e-6f);

    // In a product the rightmost rotation acts first, so a vector is turned 70 about z, then -25
    // about x, then 40 about y.
    const Quaternion composed = Quaternion::Euler(0, 40, 0) * Quaternion::Euler(-25, 0, 0) * Quaternion::Euler(0, 0, 70);
    EXPECT_TRUE(Quaternion::Euler(-25, 40, 70) == composed);
}

TEST_F(QuaternionMatrixTest, EulerAnglesRoundTrip)
{
    const struct
    {
        // Negative angles come back wrapped, -10 as 350 and -90 as 270, but a tiny one such as
        // -0.001 stays as it is instead of becoming 359.999.
        Vector3 in, out;
    } cases[] = {
        {{-10, 0, 0}, {350, 0, 0}},     {{10, 20, 30}, {10, 20, 30}},   {{0, -90, 0}, {0, 270, 0}},
        {{45, 180, 270}, {45, 180, 270}}, {{-0.001f, 0, 0}, {-0.001f, 0, 0}}, {{80, 350, 5}, {80, 350, 5}},
        {{0, 0, 0}, {0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        const Vector3 e = Quaternion::Euler(c.in).get_eulerAngles();
        ExpectNear(e, c.out, 2e-3f);
    }
    // Near the poles the conversion still gives a rotation equal to the input.
    const Quaternion pole = Quaternion::Euler(90, 30, 10);
    // With x at 90 degrees, the y and z turns share one axis and many angle triples give the same
    // rotation, so the rotations are compared and not the angles.
    EXPECT_TRUE(Quaternion::Euler(pole.get_eulerAngles()) == pole);
}

TEST_F(QuaternionMatrixTest, AngleAxisLookRotationInverseAndEquality)
{
    // A zero axis has no direction to normalise and gives the identity; the next check shows that
    // an axis of length 2 acts like a unit one.
    EXPECT_EQ(Quaternion::AngleAxis(90, {0, 0, 0}).w, 1.0f);
    EXPECT_TRUE(Quaternion::AngleAxis(90, {0, 0, 2}) == Quaternion::AngleAxis(90, {0, 0, 1}));
    ExpectNear(Quaternion::AngleAxis(90, {0, 1, 0}) * Vector3{0, 0, 1}, {1, 0, 0}, 1e-6f);

    const Quaternion q{1, 2, 3, 4};
    // The squared length of q is 30, so a true reciprocal would have w = 4/30. The conjugate
    // undoes a rotation only for unit quaternions.
    const Quaternion inverse = Quaternion::Inverse(q);
    EXPECT_EQ(inverse.x, -1.0f);
    EXPECT_EQ(inverse.w, 4.0f); // the conjugate, not the reciprocal

    const Quaternion r = Quaternion::Euler(10, 20, 30);
    const Quaternion negated{-r.x, -r.y, -r.z, -r.w};
    EXPECT_TRUE(r != negated); // the same rotation, but the dot is -1

    // Forward and up are parallel, so their cross product is zero and gives no sideways axis; the
    // result must still turn +z onto forward.
    const Quaternion look = Quaternion::LookRotation({0, 1, 0}, {0, 1, 0});
    ExpectNear(look * Vector3{0, 0, 1}, {0, 1, 0}, 1e-6f);
    const Quaternion along = Quaternion::LookRotation({1, 0, 0});
    ExpectNear(along * Vector3{0, 0, 1}, {1, 0, 0}, 1e-6f);
    ExpectNear(along * Vector3{0, 1, 0}, {0, 1, 0}, 1e-6f);
}

TEST_F(QuaternionMatrixTest, MatrixInverseTrsAndProducts)
{
    const Matrix4x4 trs = Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(0, 90, 0), {2, 2, 2});
    // Scale, then rotation, then translation: (0,0,1) becomes (0,0,2), then (2,0,0), then (3,2,3).
    ExpectNear(trs.MultiplyPoint3x4({0, 0, 1}), {3, 2, 3}, 1e-6f);
    const Matrix4x4 product = trs * trs.get_inverse();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(product.get_Item(r, c), r == c ? 1.0f : 0.0f, 1e-6f) << r << "," << c;

    const Matrix4x4 translate = Matrix4x4::TRS({5, 6, 7}, Quaternion::get_identity(), {1, 1, 1});
    ExpectNear(translate.MultiplyPoint3x4({1, 1, 1}), {6, 7, 8}, 0.0f);

    Matrix4x4 zero{};
    // A matrix of determinant zero has no inverse; the answer is all zeros, not an exception or
    // NaN.
    const Matrix4x4 zeroInverse = Matrix4x4::Inverse(zero);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(zeroInverse.get_Item(i), 0.0f);

    Matrix4x4 m = Matrix4x4::get_identity();
    EXPECT_EQ(m.get_Item(3, 3), m.m33);
    m.SetRow(1, {1, 2, 3, 4});
    EXPECT_EQ(m.m13, 4.0f);
    // The first index is the row: SetRow(1) puts 3 at row 1, column 2, which is the y of column 2.
    EXPECT_EQ(m.GetColumn(2).y, 3.0f);
    EXPECT_EQ(RaisedBy([&] { m.get_Item(16); }), "System.IndexOutOfRangeException: Invalid matrix index!");
    // A row outside 0..3 that still lands inside the 16 elements addresses that element.
    EXPECT_EQ(m.get_Item(4, 0), m.m01);

    const Matrix4x4 copy = m;
    // Equality goes by value through the boxed copy, and equal matrices must then also share a
    // hash code.
    EXPECT_TRUE(m.Equals(ScriptRuntime::Box(EngineClass("Matrix4x4"), &copy)));
    EXPECT_EQ(m.GetHashCode(), copy.GetHashCode());
}
