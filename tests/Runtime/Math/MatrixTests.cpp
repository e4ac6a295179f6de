/*
 * Tests inversion, scale classification, projection set-up and strided transforms on small
 * matrices whose results can be worked out by hand. The tested 4x4 inverse functions report
 * failure by returning false and also clear their output, so a caller cannot go on with the old
 * contents. Where the arithmetic is exact the results are compared for equality or as bytes, and
 * elsewhere within a tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include "Runtime/Math/Matrix.h"

namespace
{
    Matrix4x4f Diagonal(float a, float b, float c)
    {
        return Matrix4x4f().SetScale(Vector3f(a, b, c));
    }

    void ExpectNear(const Matrix4x4f& a, const Matrix4x4f& b, float eps)
    {
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(a[i], b[i], eps) << "element " << i;
    }

    bool AllZero(const Matrix4x4f& m)
    {
        for (float f : m.m_Data)
            if (f != 0.0f)
                return false;
        return true;
    }
}

TEST(Matrix, FullInverseOfGeneralMatrixMultipliesToIdentity)
{
    Matrix4x4f m;
    // Neither the last row nor the last column is 0, 0, 0, 1, so an inverse that handles only
    // affine matrices would not pass.
    const float values[16] = { 2, 1, 0, 3, 0, 4, 1, 0, 5, 0, 6, 1, 1, 2, 0, 7 };
    std::memcpy(m.m_Data, values, sizeof(values));
    Matrix4x4f inv;
    ASSERT_TRUE(InvertMatrix4x4Full(m, inv));
    Matrix4x4f p = m;
    p *= inv;
    ExpectNear(p, Matrix4x4f::identity, 1e-5f);
    // In place gives the same result.
    Matrix4x4f same = m;
    // Input and output are the same array, so the input must be read in full before the result is
    // stored.
    ASSERT_TRUE(InvertMatrix4x4Full(same.m_Data, same.m_Data));
    EXPECT_EQ(0, std::memcmp(&same, &inv, sizeof(inv)));
}

TEST(Matrix, FullInverseOfSingularMatrixFailsWithZeros)
{
    Matrix4x4f m = Diagonal(1, 2, 3);
    m.Get(0, 1) = 4;
    // Clearing column 2 also wipes the 3 on the diagonal and makes the determinant 0.
    for (int r = 0; r < 4; ++r)
        m.Get(r, 2) = 0.0f;
    // Starts as identity so that the zeros found afterwards must have been written by the failed
    // call.
    Matrix4x4f out = Matrix4x4f::identity;
    EXPECT_FALSE(InvertMatrix4x4Full(m, out));
    EXPECT_TRUE(AllZero(out));
    // In place, a failed inversion destroys the input: a caller that still needs the matrix must
    // keep a copy.
    EXPECT_FALSE(InvertMatrix4x4Full(m.m_Data, m.m_Data));
    EXPECT_TRUE(AllZero(m));
}

TEST(Matrix, PivotingHandlesZeroLeadingElement)
{
    // A permutation matrix: the first pivot must come from another row.
    Matrix4x4f m;
    m.SetZero();
    // Swaps axes 0 with 1 and 2 with 3, so the diagonal is all zero. Swapping twice restores the
    // order, which makes the matrix its own inverse.
    m.Get(0, 1) = m.Get(1, 0) = m.Get(2, 3) = m.Get(3, 2) = 1.0f;
    Matrix4x4f inv;
    ASSERT_TRUE(InvertMatrix4x4Full(m, inv));
    EXPECT_EQ(0, std::memcmp(&inv, &m, sizeof(m)));
}

struct AffineCase
{
    float det;
    bool invertible;
};

class AffineInverse : public testing::TestWithParam<AffineCase> {};

TEST_P(AffineInverse, DeterminantThreshold)
{
    // With the other two scales at 1, the x scale is also the determinant.
    Matrix4x4f m = Diagonal(GetParam().det, 1, 1);
    m.Get(0, 3) = 5.0f;
    Matrix4x4f out = Matrix4x4f::identity;
    EXPECT_EQ(InvertMatrix4x4Affine(m, out), GetParam().invertible);
    if (GetParam().invertible)
    {
        EXPECT_FLOAT_EQ(out.Get(0, 0), 1.0f / GetParam().det);
        // Solving x' = det * x + 5 for x gives a translation of -5 / det, which is -2.5 for a
        // determinant of 2.
        EXPECT_FLOAT_EQ(out.Get(0, 3), -5.0f / GetParam().det);
        EXPECT_EQ(out.Get(3, 3), 1.0f);
    }
    else
    {
        EXPECT_TRUE(AllZero(out));
    }
}

// The limit lies above 1e-13, and 1e-12 itself still counts as invertible.
INSTANTIATE_TEST_SUITE_P(Matrix, AffineInverse,
    testing::Values(AffineCase{ 1e-13f, false }, AffineCase{ 1e-12f, true }, AffineCase{ 2.0f, true }));

TEST(Matrix, AffineInverseOfRotationTranslation)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(1, 2, 3), Quaternionf(0.1825742f, 0.3651484f, 0.5477226f, 0.7302967f), Vector3f(2, 2, 2));
    Matrix4x4f inv, p;
    ASSERT_TRUE(InvertMatrix4x4Affine(m, inv));
    MultiplyMatrices3x4(m, inv, p);
    // Compares 16 elements, so the 3x4 product must also end up with 0, 0, 0, 1 in the last row.
    ExpectNear(p, Matrix4x4f::identity, 1e-5f);
}

struct ScaleCase
{
    Vector3f scale;
    // 0 for no scale, 1 for the same scale on the three axes, 2 for differing scales, including a
    // zero on one axis.
    int kind;
};

class ScaleClassification : public testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleClassification, Kinds)
{
    EXPECT_EQ(ClassifyMatrixScale(Diagonal(GetParam().scale.x, GetParam().scale.y, GetParam().scale.z), 1e-5f), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(Matrix, ScaleClassification,
    testing::Values(ScaleCase{ Vector3f(1, 1, 1), 0 }, ScaleCase{ Vector3f(2, 2, 2), 1 }, ScaleCase{ Vector3f(1, 1, 2), 2 },
        ScaleCase{ Vector3f(1, 0, 1), 2 }));

TEST(Matrix, CompareApproximatelyWithZeroEpsilonIsExactAndNaNNeverEqual)
{
    Matrix4x4f a = Matrix4x4f::identity, b = a;
    EXPECT_TRUE(a.CompareApproximately(b, 0.0f));
    // The next float above 1 is the smallest possible difference, and an epsilon of 0 must still
    // notice it.
    b[5] = std::nextafter(1.0f, 2.0f);
    EXPECT_FALSE(a.CompareApproximately(b, 0.0f));
    // Comparisons with NaN are false, so even a matrix compared with itself must not count as
    // equal, however large the epsilon.
    a[7] = b[7] = NAN;
    EXPECT_FALSE(a.CompareApproximately(a, 1.0f));
}

TEST(Matrix, FrustumTakesTopBeforeBottom)
{
    Matrix4x4f m;
    // The third argument is the top and the fourth the bottom: 2 * 1 / (1 - (-1)) = 1. Swapped,
    // element (1, 1) would be -1.
    m.SetFrustum(-1, 1, 1, -1, 1, 10);
    EXPECT_EQ(m.Get(1, 1), 1.0f);
    EXPECT_EQ(m.Get(1, 2), 0.0f);
    EXPECT_EQ(m.Get(3, 2), -1.0f);
}

TEST(Matrix, AdjustDepthRangeRebuildsPerspective)
{
    Matrix4x4f m, expected;
    m.SetPerspective(60, 1.5f, 0.3f, 1000);
    // The first argument is the near plane the matrix was built with, followed by the new near and
    // far planes.
    m.AdjustDepthRange(0.3f, 1, 50);
    expected.SetPerspective(60, 1.5f, 1, 50);
    ExpectNear(m, expected, 1e-5f);
}

TEST(Matrix, AdjustDepthRangeOfOrthoChangesOnlyDepth)
{
    Matrix4x4f m, expected;
    m.SetOrtho(-2, 2, -1, 1, 0.1f, 10);
    m.AdjustDepthRange(0.1f, 1, 20);
    expected.SetOrtho(-2, 2, -1, 1, 1, 20);
    EXPECT_EQ(0, std::memcmp(&m, &expected, sizeof(m)));
}

TEST(Matrix, DeterminantInDouble)
{
    Matrix4x4f m = Diagonal(2, 3, 4);
    EXPECT_EQ(m.GetDeterminant(), 24.0f);
    // The upper left block becomes 2 * 3 - 1 * 6 = 0, so the whole determinant vanishes exactly.
    m.Get(0, 1) = 1.0f;
    m.Get(1, 0) = 6.0f;
    EXPECT_EQ(m.GetDeterminant(), 0.0f);
}

TEST(Matrix, QuaternionToMatrixRotatesLikeTheQuaternion)
{
    // 90° about z takes x to y.
    Quaternionf q(0, 0, 0.70710677f, 0.70710677f);
    Matrix4x4f m;
    QuaternionToMatrix(q, m);
    Vector3f v = m.MultiplyPoint3(Vector3f(1, 0, 0));
    EXPECT_NEAR(v.x, 0, 1e-6f);
    EXPECT_NEAR(v.y, 1, 1e-6f);
}

TEST(Matrix, StridedTransformsRespectStridesAndNonPositiveCounts)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(1, 0, 0), Quaternionf(), Vector3f(2, 2, 2));
    // Strides are in bytes: 16 covers three floats and one of padding. The -1 entries in the
    // output reveal a write into the padding.
    float in[8] = { 1, 2, 3, 99, 4, 5, 6, 99 };
    float out[8] = { 0, 0, 0, -1, 0, 0, 0, -1 };
    TransformPointsStrided(m, in, 16, out, 16, 0);
    TransformPointsStrided(m, in, 16, out, 16, -3);
    EXPECT_EQ(out[0], 0.0f);
    TransformPointsStrided(m, in, 16, out, 16, 2);
    // A point is scaled and moved, 2 * 4 + 1 = 9. The vector version below leaves out the
    // translation and gives 8.
    EXPECT_EQ(out[4], 9.0f);
    EXPECT_EQ(out[7], -1.0f);
    TransformVectorsStrided(m, in, 16, out, 16, 2);
    EXPECT_EQ(out[4], 8.0f);
}

TEST(Matrix, Matrix3x3InvertTransposeAndProduct)
{
    // Powers of two have exact reciprocals, so the product can be compared with identity without a
    // tolerance.
    Matrix3x3f m(Diagonal(2, 4, 8));
    Matrix3x3f inv = m;
    ASSERT_TRUE(inv.InvertTranspose());
    EXPECT_EQ(inv.Get(1, 1), 0.25f);
    m *= inv;
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(m[i], Matrix3x3f::identity[i]);
    Matrix3x3f singular = Matrix3x3f::zero;
    EXPECT_FALSE(singular.Invert());
}
