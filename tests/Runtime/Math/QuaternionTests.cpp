/*
 * Tests conversions between quaternions, Euler angles and matrices, together with the rotation and
 * vector helpers built around them. Angles are in radians, quaternion components run x, y, z, w,
 * and an order from 0 to 5 selects how the three axis rotations are combined. Since q and -q are
 * the same rotation, many checks compare rotations and not components. The special cases get their
 * own tests: poles, half turns, opposite directions and zero vectors.
 */
#include <gtest/gtest.h>

#include <cmath>
#include "Runtime/Math/Matrix.h"

namespace
{
    void ExpectSameRotation(const Quaternionf& a, const Quaternionf& b, float eps)
    {
        // Needs unit quaternions. The dot product is the cosine of half the angle between them, so
        // it reacts weakly to small errors: an eps of 1e-6 still admits about 0.003 radians.
        EXPECT_NEAR(std::fabs(Dot(a, b)), 1.0f, eps);
    }
}

class EulerRoundTrip : public testing::TestWithParam<int> {};

TEST_P(EulerRoundTrip, AnglesSurviveWithinTheirRanges)
{
    const int order = GetParam();
    // The middle axis of each order: y, z, z, x, x, y.
    const int middle[6] = { 1, 2, 2, 0, 0, 1 };
    // The outer angles stay within ±π and the middle one within ±π/2. Beyond that the same
    // rotation has other angles, and the round trip would return those.
    const float outer[] = { -3.0f, -1.7f, -0.4f, 0.0f, 0.9f, 2.5f, 3.1f };
    const float inner[] = { -1.5f, -0.8f, 0.0f, 0.3f, 1.2f, 1.5f };
    for (float a : outer)
        for (float b : outer)
            for (float m : inner)
            {
                Vector3f e;
                // Counts the axes other than the middle one: the first gets a, the second b. For
                // order 0 that makes e = (a, m, b).
                int k = 0;
                for (int axis = 0; axis < 3; ++axis)
                    e[axis] = axis == middle[order] ? m : (k++ == 0 ? a : b);
                Vector3f back = QuaternionToEuler(EulerToQuaternion(e, order), order);
                // The tolerance is wide because a middle angle of 1.5 is near the pole, where the
                // cosine is only about 0.07 and rounding errors in the outer angles grow.
                for (int axis = 0; axis < 3; ++axis)
                    EXPECT_NEAR(back[axis], e[axis], 2e-3f) << "order " << order << " axis " << axis;
            }
}

INSTANTIATE_TEST_SUITE_P(Quaternion, EulerRoundTrip, testing::Range(0, 6));

TEST(Quaternion, EulerOrdersComposeSingleAxisRotations)
{
    const Vector3f e(0.3f, -0.7f, 1.1f);
    // With a single nonzero angle the order makes no difference, so order 0 serves for the three
    // of them.
    Quaternionf qx = EulerToQuaternion(Vector3f(e.x, 0, 0), 0);
    Quaternionf qy = EulerToQuaternion(Vector3f(0, e.y, 0), 0);
    Quaternionf qz = EulerToQuaternion(Vector3f(0, 0, e.z), 0);
    // The rightmost factor turns first, so order 0 applies x, then y, then z. The middle factor is
    // the axis whose angle is limited to ±π/2.
    const Quaternionf expected[6] = { qz * qy * qx, qy * qz * qx, qx * qz * qy, qz * qx * qy, qy * qx * qz, qx * qy * qz };
    for (int order = 0; order < 6; ++order)
        ExpectSameRotation(EulerToQuaternion(e, order), expected[order], 1e-6f);
}

TEST(Quaternion, PoleBranchForNinetyDegreesAboutY)
{
    Vector3f e = QuaternionToEuler(Quaternionf(0, 0.7071068f, 0, 0.7071068f), 0);
    // At the pole x and z turn about the same axis and only their combination is determined. The
    // conversion puts x at exactly 0 and leaves the rest to z.
    EXPECT_EQ(e.x, 0.0f);
    EXPECT_NEAR(e.y, 1.5707964f, 1e-6f);
    EXPECT_NEAR(e.z, 0.0f, 1e-6f);
}

TEST(Quaternion, PoleBranchKeepsTheRotation)
{
    for (int order = 0; order < 6; ++order)
    {
        const int middle[6] = { 1, 2, 2, 0, 0, 1 };
        Vector3f e(0.4f, 0.4f, 0.4f);
        e[middle[order]] = 1.5707964f;
        Quaternionf q = EulerToQuaternion(e, order);
        // The angles themselves need not come back at a pole, so they are converted again and the
        // rotations compared.
        ExpectSameRotation(EulerToQuaternion(QuaternionToEuler(q, order), order), q, 1e-5f);
    }
}

TEST(Quaternion, MatrixToQuaternionOfHalfTurnAboutX)
{
    Matrix3x3f m = Matrix3x3f::identity;
    // The trace is -1, which makes w 0. A conversion that divides by w would fail, so x has to be
    // found from the diagonal.
    m.Get(1, 1) = m.Get(2, 2) = -1.0f;
    Quaternionf q;
    MatrixToQuaternion(m, q);
    EXPECT_EQ(q, Quaternionf(1, 0, 0, 0));
}

TEST(Quaternion, MatrixRoundTrip)
{
    Quaternionf q = EulerToQuaternion(Vector3f(0.5f, 2.0f, -1.0f), 0), back;
    Matrix3x3f m;
    QuaternionToMatrix3x3(q, m);
    MatrixToQuaternion(m, back);
    ExpectSameRotation(q, back, 1e-6f);
}

TEST(Quaternion, FromToRotation)
{
    Matrix3x3f m;
    FromToRotation(Vector3f(0, 1, 0), Vector3f(0, 1, 0), m);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(m[i], Matrix3x3f::identity[i]);
    // Opposite x: u = from × (0, 1, 0) = z, and the half turn is about u × from = y.
    FromToRotation(Vector3f(1, 0, 0), Vector3f(-1, 0, 0), m);
    const float halfTurnAboutY[9] = { -1, 0, 0, 0, 1, 0, 0, 0, -1 };
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(m[i], halfTurnAboutY[i]) << i;
    Vector3f v;
    // Both directions are brought to unit length first, and the matrix must then carry one onto
    // the other.
    Vector3f from = Normalize(Vector3f(1, 2, 3)), to = Normalize(Vector3f(-2, 0.5f, 1));
    FromToRotation(from, to, m);
    v = m.MultiplyVector3(from);
    EXPECT_NEAR(v.x, to.x, 1e-5f);
    EXPECT_NEAR(v.y, to.y, 1e-5f);
    EXPECT_NEAR(v.z, to.z, 1e-5f);
}

TEST(Quaternion, LookRotationFailures)
{
    // Values no rotation has, to show that a failed call leaves q as it was. The failures are a
    // forward direction parallel to up and one of zero length.
    Quaternionf q(9, 9, 9, 9);
    EXPECT_FALSE(LookRotationToQuaternion(Vector3f(0, 1, 0), Vector3f(0, 1, 0), q));
    EXPECT_FALSE(LookRotationToQuaternion(Vector3f(0, 0, 0), Vector3f(0, 1, 0), q));
    EXPECT_EQ(q, Quaternionf(9, 9, 9, 9));
    Matrix3x3f m = Matrix3x3f::zero;
    EXPECT_FALSE(LookRotationToMatrix(Vector3f(0, 0, 0), Vector3f(0, 1, 0), m));
    // Unlike the quaternion version, the matrix version does write on failure: this element was 0
    // before the call.
    EXPECT_EQ(m[0], 1.0f);
    ASSERT_TRUE(LookRotationToQuaternion(Vector3f(0, 0, 1), Vector3f(0, 1, 0), q));
    ExpectSameRotation(q, Quaternionf(0, 0, 0, 1), 1e-6f);
}

TEST(Quaternion, SlerpOfOppositeSignsReturnsFirst)
{
    Quaternionf q1 = EulerToQuaternion(Vector3f(0.2f, 0.3f, 0.4f), 0);
    // The same rotation with a dot product of -1. Slerp has to flip one sign, after which both
    // ends coincide and the result is q1 for whatever t.
    Quaternionf q2(-q1.x, -q1.y, -q1.z, -q1.w);
    Quaternionf r = Slerp(q1, q2, 0.7f);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(r[i], q1[i], 1e-6f);
    Quaternionf a = Quaternionf::identity(), b = EulerToQuaternion(Vector3f(0, 2.0f, 0), 0);
    // Halfway to 2 radians is 1, which is inside ±π/2 and so can be read back as the y angle.
    Vector3f half = QuaternionToEuler(Slerp(a, b, 0.5f), 0);
    EXPECT_NEAR(half.y, 1.0f, 1e-5f);
}

TEST(Quaternion, SlerpVector3)
{
    // Length and direction are interpolated separately: the length goes from 1 to 2 and is 1.5
    // halfway, where x equals y.
    Vector3f r = SlerpVector3(Vector3f(1, 0, 0), Vector3f(0, 2, 0), 0.5f);
    EXPECT_NEAR(Magnitude(r), 1.5f, 1e-5f);
    EXPECT_NEAR(r.x, r.y, 1e-5f);
    // Opposite directions define no plane to turn in, so the test asks only for unit length and no
    // x component, not for a particular direction.
    Vector3f opposite = SlerpVector3(Vector3f(1, 0, 0), Vector3f(-1, 0, 0), 0.5f);
    EXPECT_NEAR(opposite.x, 0.0f, 1e-5f);
    EXPECT_NEAR(Magnitude(opposite), 1.0f, 1e-5f);
}

TEST(Quaternion, NormalizeByLargestComponent)
{
    float inv = -1, largest = -1;
    EXPECT_EQ(NormalizeByLargestComponent(Vector3f(0, 0, 0), inv, largest), Vector3f(0, 1, 0));
    EXPECT_EQ(inv, 0.0f);
    EXPECT_EQ(largest, 1.0f);
    // Dividing by the largest magnitude, 4, gives (0.75, 0, -1) of length 1.25, so inv is 0.8. The
    // inverse of the original length is inv / largest = 0.2, which the last call returns directly.
    Vector3f v = NormalizeByLargestComponent(Vector3f(3, 0, -4), inv, largest);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_FLOAT_EQ(v.z, -0.8f);
    EXPECT_EQ(largest, 4.0f);
    EXPECT_FLOAT_EQ(inv, 0.8f);
    NormalizeWithInverseLength(Vector3f(3, 0, -4), inv);
    EXPECT_FLOAT_EQ(inv, 0.2f);
}

TEST(Quaternion, PerpendicularUnitVector)
{
    // The second vector is not of unit length, but the result must be.
    for (Vector3f v : { Vector3f(0, 0, 1), Vector3f(1, 2, 0.5f), Vector3f(0, 1, 0) })
    {
        Vector3f p = PerpendicularUnitVector(v);
        EXPECT_NEAR(Dot(p, v), 0.0f, 1e-6f);
        EXPECT_NEAR(Magnitude(p), 1.0f, 1e-6f);
    }
}
