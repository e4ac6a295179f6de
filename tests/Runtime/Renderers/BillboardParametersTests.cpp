#include <gtest/gtest.h>

#include <cmath>
#include "Runtime/Renderers/BillboardParameters.h"

namespace
{
    // A matrix with the given first and third rows.
    Matrix4x4f WithRows(Vector3f r0, Vector3f r2)
    {
        Matrix4x4f m = Matrix4x4f::identity;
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
    BillboardShaderState state;
    SetBillboardParameters(state, true, WithRows(Vector3f(1, 0, 0), Vector3f(0, 0, 1)), Vector3f(1, 2, 3));
    const BillboardShaderState before = state;
    {
        BillboardParameterGuard untouched(state);
    }
    EXPECT_TRUE(state.faceCameraPosition);
    {
        BillboardParameterGuard guard(state);
        guard.Set(false, WithRows(Vector3f(0, 0, 1), Vector3f(1, 0, 0)), Vector3f(9, 9, 9));
        EXPECT_FALSE(state.faceCameraPosition);
        EXPECT_EQ(state.cameraParams.x, 9.0f);
    }
    EXPECT_TRUE(state.faceCameraPosition);
    EXPECT_EQ(state.normal, before.normal);
    EXPECT_EQ(state.tangent, before.tangent);
    EXPECT_EQ(state.cameraParams, before.cameraParams);
}
