/*
 * Checks how a billboard's normal, tangent and angle are derived from a view matrix, and how they
 * reach the shader state as a keyword and three vectors. A scoped guard can override that state
 * temporarily, and the second test compares snapshots taken before and after its lifetime.
 */
#include <gtest/gtest.h>

#include <cmath>
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Renderers/BillboardParameters.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
    // A matrix with the given first and third rows.
    Matrix4x4f WithRows(Vector3f r0, Vector3f r2)
    {
        Matrix4x4f m = Matrix4x4f::identity;
        // Storage is by column, so row r, column c sits at r + 4 * c: the first row is 0, 4, 8 and
        // the third is 2, 6, 10.
        m.m_Data[0] = r0.x;
        m.m_Data[4] = r0.y;
        m.m_Data[8] = r0.z;
        m.m_Data[2] = r2.x;
        m.m_Data[6] = r2.y;
        m.m_Data[10] = r2.z;
        return m;
    }
}

TEST(BillboardParameters, FacingFromTheZRow)
{
    Vector3f n, t;
    const float angle = CalculateBillboardProperties(WithRows(Vector3f(1, 0, 0), Vector3f(0, 0, 1)), n, t);
    EXPECT_EQ(n, Vector3f(-1, 0, 0));
    EXPECT_EQ(t, Vector3f(0, 0, 1));
    EXPECT_FLOAT_EQ(angle, 1.5707964f);

    // Straight up: the first row stands in for the normal.
    CalculateBillboardProperties(WithRows(Vector3f(0.6f, 0, 0.8f), Vector3f(0, 1, 0)), n, t);
    EXPECT_EQ(n, Vector3f(0.6f, 0, 0.8f));

    // The angle stays within [0, 2π).
    const float back = CalculateBillboardProperties(WithRows(Vector3f(1, 0, 0), Vector3f(0, 0, -1)), n, t);
    EXPECT_GE(back, 0.0f);
    EXPECT_LT(back, 6.2831855f);
}

TEST(BillboardParameters, GuardRestoresOnlyWhenSet)
{
    ShaderKeywordRegistry::Initialize();
    ShaderKeywordSet keywords;
    BuiltinShaderParamValues params;
    const int keyword = ShaderKeywordRegistry::GetIndex("BILLBOARD_FACE_CAMERA_POS");
    // The slots are asserted because they index the parameter array below.
    int slots[3];
    ASSERT_TRUE(FindBuiltinVector("voror_BillboardNormal", slots[0]));
    ASSERT_TRUE(FindBuiltinVector("voror_BillboardTangent", slots[1]));
    ASSERT_TRUE(FindBuiltinVector("voror_BillboardCameraParams", slots[2]));
    auto vector = [&](int i) {
        const BuiltinVector4& v = params.vectors[slots[i]];
        return Vector4f(v.x, v.y, v.z, v.w);
    };
    SetBillboardParameters(keywords, params, true, WithRows(Vector3f(1, 0, 0), Vector3f(0, 0, 1)), Vector3f(1, 2, 3));
    EXPECT_TRUE(keywords.IsEnabled(keyword));
    EXPECT_EQ(vector(0), Vector4f(-1, 0, 0, 0));
    EXPECT_EQ(vector(1), Vector4f(0, 0, 1, 0));
    EXPECT_EQ(vector(2), Vector4f(1, 2, 3, 1.5707964f));
    const Vector4f before[3] = { vector(0), vector(1), vector(2) };
    {
        // No Set call, so its destructor must leave everything alone.
        BillboardParameterGuard untouched(keywords, params);
    }
    EXPECT_TRUE(keywords.IsEnabled(keyword));
    {
        BillboardParameterGuard guard(keywords, params);
        // Every input differs from the earlier call, so a missing restore would show. The guard's
        // destructor brings back the keyword and all three vectors.
        guard.Set(false, WithRows(Vector3f(0, 0, 1), Vector3f(1, 0, 0)), Vector3f(9, 9, 9));
        EXPECT_FALSE(keywords.IsEnabled(keyword));
        EXPECT_EQ(vector(2).x, 9.0f);
    }
    EXPECT_TRUE(keywords.IsEnabled(keyword));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(vector(i), before[i]) << i;
}
