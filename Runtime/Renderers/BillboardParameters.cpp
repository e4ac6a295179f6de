#include "Runtime/Renderers/BillboardParameters.h"

#include <cmath>

float CalculateBillboardProperties(const Matrix4x4f& m, Vector3f& normal, Vector3f& tangent)
{
    // Rows of the column-major matrix.
    const Vector3f r0(m.m_Data[0], m.m_Data[4], m.m_Data[8]);
    const Vector3f r2(m.m_Data[2], m.m_Data[6], m.m_Data[10]);
    const Vector3f candidate(-r2.z, 0.0f, r2.x);
    const float length2 = candidate.x * candidate.x + candidate.z * candidate.z;
    // A z row pointing straight up or down has no horizontal direction.
    normal = length2 <= 1e-6f ? r0 : candidate * (1.0f / std::sqrt(length2));
    const float t2 = normal.z * normal.z + normal.x * normal.x;
    tangent = t2 > 0.0f ? Vector3f(normal.z, 0.0f, -normal.x) * (1.0f / std::sqrt(t2)) : Vector3f(0, 0, 0);
    float angle = std::atan2(-normal.x, normal.z);
    if (angle < 0.0f)
        angle += 6.2831855f;
    return angle;
}

float SetBillboardParameters(BillboardShaderState& state, bool faceCameraPosition, const Matrix4x4f& cameraMatrix, const Vector3f& cameraPosition)
{
    Vector3f normal, tangent;
    const float angle = CalculateBillboardProperties(cameraMatrix, normal, tangent);
    state.faceCameraPosition = faceCameraPosition;
    state.normal = Vector4f(normal.x, normal.y, normal.z, 0.0f);
    state.tangent = Vector4f(tangent.x, tangent.y, tangent.z, 0.0f);
    state.cameraParams = Vector4f(cameraPosition.x, cameraPosition.y, cameraPosition.z, angle);
    return angle;
}
