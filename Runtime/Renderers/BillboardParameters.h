#pragma once

#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/Vector.h"

// The built-in billboard values a camera (or a shadow cascade) sets for the
// billboard shaders, with the "BILLBOARD_FACE_CAMERA_POS" keyword bit.
struct BillboardShaderState
{
    bool faceCameraPosition = false;
    Vector4f normal;
    Vector4f tangent;
    Vector4f cameraParams; // camera position, facing angle in radians
};

// Normal and tangent in the horizontal plane facing the matrix's z row, and the
// facing angle in [0, 2π).
float CalculateBillboardProperties(const Matrix4x4f& cameraMatrix, Vector3f& normal, Vector3f& tangent);
float SetBillboardParameters(BillboardShaderState& state, bool faceCameraPosition, const Matrix4x4f& cameraMatrix, const Vector3f& cameraPosition);

// Saves the state; puts it back on destruction only when Set was called.
class BillboardParameterGuard
{
public:
    explicit BillboardParameterGuard(BillboardShaderState& state) : m_State(state), m_Saved(state) {}
    ~BillboardParameterGuard() { Restore(); }
    BillboardParameterGuard(const BillboardParameterGuard&) = delete;
    BillboardParameterGuard& operator=(const BillboardParameterGuard&) = delete;

    void Set(bool faceCameraPosition, const Matrix4x4f& cameraMatrix, const Vector3f& cameraPosition)
    {
        SetBillboardParameters(m_State, faceCameraPosition, cameraMatrix, cameraPosition);
        m_Changed = true;
    }
    void Restore()
    {
        if (m_Changed)
            m_State = m_Saved;
        m_Changed = false;
    }

private:
    BillboardShaderState& m_State;
    BillboardShaderState m_Saved;
    bool m_Changed = false;
};
