/*
 * Calls the maths bindings directly as native functions and checks their results at the edges of
 * their input as well as on ordinary values. Vectors, quaternions and matrices go in and out
 * through pointers, the result record last, so no scripting runtime is started. Comparisons are
 * exact where the arithmetic allows it and use a tolerance where trigonometry rounds. The tests
 * share no state except g_Printed, which the look rotation test clears before it installs the
 * print hook.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "EngineBindings.h"
#include "Runtime/Logging/LogAssert.h"

using namespace EngineBinding;

TEST(MathBindings, PowersOfTwo)
{
    // The edge rows follow 32-bit wraparound. 0x40000001 rounds up to 0x80000000, which reads as
    // INT32_MIN, and -1 rounds past the top bit to 0. Zero and INT32_MIN count as powers of two
    // because v & (v - 1) is 0 for both.
    const struct
    {
        int32_t value, next;
        bool isPower;
    } cases[] = {{0, 0, true}, {1, 1, true}, {2, 2, true}, {3, 4, false}, {5, 8, false}, {1024, 1024, true},
                 {1025, 2048, false}, {0x40000001, INT32_MIN, false}, {-1, 0, false}, {INT32_MIN, INT32_MIN, true}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(Mathf_NextPowerOfTwo(c.value), c.next) << c.value;
        EXPECT_EQ(Mathf_IsPowerOfTwo(c.value), c.isPower) << c.value;
    }
}

TEST(MathBindings, ColourSpaceCurves)
{
    // The two directions differ outside 0 to 1: below zero the linear curve continues its straight
    // part while the gamma curve clamps to 0. Above one both use a plain power, 2.2 and its
    // reciprocal, in place of the piecewise curve.
    const struct
    {
        float in, linear, gamma;
    } cases[] = {
        {-1.0f, -1.0f / 12.92f, 0.0f},
        {0.0f, 0.0f, 0.0f},
        {0.002f, 0.002f / 12.92f, 0.002f * 12.92f},
        {0.5f, std::pow((0.5f + 0.055f) / 1.055f, 2.4f), 1.055f * std::pow(0.5f, 0.4166667f) - 0.055f},
        {1.0f, 1.0f, 1.0f},
        {2.0f, std::pow(2.0f, 2.2f), std::pow(2.0f, 0.45454547f)},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Mathf_GammaToLinearSpace(c.in), c.linear) << c.in;
        EXPECT_EQ(Mathf_LinearToGammaSpace(c.in), c.gamma) << c.in;
    }
}

TEST(MathBindings, MatrixInverse)
{
    // A scale-and-translate matrix and its exact inverse (column-major).
    Matrix4x4f m, inverse;
    m.SetIdentity();
    m.Get(0, 0) = 2;
    m.Get(1, 1) = 4;
    m.Get(2, 2) = 0.5f;
    m.Get(0, 3) = 6;
    m.Get(1, 3) = -8;
    Matrix4x4_INTERNAL_CALL_Inverse(&m, &inverse);
    // The translation of the inverse is the negated one divided by the scale: -6 / 2 = -3 and 8 /
    // 4 = 2, stored at elements 12 and 13.
    const float expected[16] = {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 2, 0, -3, 2, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(inverse[i], expected[i]) << i;

    // In place: the result record may be the argument.
    Matrix4x4_INTERNAL_CALL_Inverse(&inverse, &inverse);
    // The scales are powers of two, so inverting twice loses nothing and m comes back exactly.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(inverse[i], m[i]) << i;

    // A singular matrix gives the zero matrix; a tiny pivot still inverts.
    Matrix4x4f zero, out;
    zero.SetZero();
    out.SetIdentity();
    Matrix4x4_INTERNAL_CALL_Inverse(&zero, &out);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], 0.0f) << i;
    Matrix4x4f tiny;
    tiny.SetIdentity();
    tiny.Get(2, 2) = 1e-20f;
    Matrix4x4_INTERNAL_CALL_Inverse(&tiny, &out);
    EXPECT_FLOAT_EQ(out.Get(2, 2), 1e20f);
}

TEST(MathBindings, TrsBuildsScaledRotationAndTranslation)
{
    Vector3f position(1, 2, 3), scale(2, 3, 4);
    Quaternionf rotation = Quaternionf::identity();
    Matrix4x4f m;
    Matrix4x4_INTERNAL_CALL_TRS(&position, &rotation, &scale, &m);
    // Scale sits on the diagonal at elements 0, 5 and 10. The translation at 12 to 14 is not
    // scaled.
    const float expected[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[i], expected[i]) << i;
}

namespace
{
std::string g_Printed;
// Output is appended, so a message printed twice would fail the exact comparison.
bool CapturePrint(int, const char* format, va_list args)
{
    char buffer[512];
    vsnprintf(buffer, sizeof buffer, format, args);
    g_Printed += buffer;
    return false;
}
} // namespace

TEST(MathBindings, LookRotationFallsBackOrLogsAZeroViewingVector)
{
    Vector3f up(0, 1, 0);
    // The fives are no valid rotation, so a call that left the result unwritten would be noticed.
    Quaternionf q(5, 5, 5, 5);
    // Forward parallel to up: the from-to rotation of +z onto forward.
    Quaternion_INTERNAL_CALL_LookRotation(&up, &up, &q);
    Matrix3x3f m;
    QuaternionToMatrix3x3(q, m);
    const Vector3f z = m.MultiplyVector3(Vector3f(0, 0, 1));
    EXPECT_NEAR(z.x, 0.0f, 1e-6f);
    EXPECT_NEAR(z.y, 1.0f, 1e-6f);
    EXPECT_NEAR(z.z, 0.0f, 1e-6f);

    g_Printed.clear();
    SetConsolePrintHook(&CapturePrint);
    Vector3f zero(0, 0, 0);
    q = Quaternionf(5, 5, 5, 5);
    Quaternion_INTERNAL_CALL_LookRotation(&zero, &up, &q);
    SetConsolePrintHook(nullptr);
    EXPECT_EQ(q, Quaternionf::identity());
    EXPECT_EQ(g_Printed, "Look rotation viewing vector is zero\n");
}

TEST(MathBindings, EulerConversionsUseOrderZxy)
{
    // The rotation of (x, y, z) radians is qy * qx * qz.
    Vector3f euler(0.3f, -1.1f, 2.0f);
    Quaternionf q;
    Quaternion_INTERNAL_CALL_Internal_FromEulerRad(&euler, &q);
    // Quaternions take half angles, so 0.3, -1.1 and 2.0 become 0.15, -0.55 and 1.0.
    const Quaternionf qx(std::sin(0.15f), 0, 0, std::cos(0.15f)), qy(0, std::sin(-0.55f), 0, std::cos(-0.55f)),
        qz(0, 0, std::sin(1.0f), std::cos(1.0f));
    const Quaternionf expected = qy * qx * qz;
    EXPECT_NEAR(q.x, expected.x, 1e-6f);
    EXPECT_NEAR(q.y, expected.y, 1e-6f);
    EXPECT_NEAR(q.z, expected.z, 1e-6f);
    EXPECT_NEAR(q.w, expected.w, 1e-6f);

    // Back to angles, also from a non-unit quaternion (normalised first).
    Quaternionf doubled(q.x * 2, q.y * 2, q.z * 2, q.w * 2);
    Vector3f back;
    Quaternion_INTERNAL_CALL_Internal_ToEulerRad(&doubled, &back);
    // The same angles come back because x, 0.3, lies well inside a quarter turn; beyond that
    // another triple describes the same rotation.
    EXPECT_NEAR(back.x, euler.x, 1e-5f);
    EXPECT_NEAR(back.y, euler.y, 1e-5f);
    EXPECT_NEAR(back.z, euler.z, 1e-5f);

    // A quaternion too short to normalise reads as the identity.
    Quaternionf tiny(1e-7f, 0, 0, 0);
    Quaternion_INTERNAL_CALL_Internal_ToEulerRad(&tiny, &back);
    EXPECT_EQ(back, Vector3f(0, 0, 0));
}
