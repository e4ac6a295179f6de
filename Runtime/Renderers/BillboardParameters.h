#pragma once

#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/Vector.h"

struct BuiltinShaderParamValues;
struct ShaderKeywordSet;

// The built-in billboard values a camera (or a shadow cascade) sets for the
// billboard shaders: "voror_BillboardNormal", "voror_BillboardTangent",
// "voror_BillboardCameraParams" (camera position, facing angle in radians),
// with the "BILLBOARD_FACE_CAMERA_POS" keyword.

// Normal and tangent in the horizontal plane facing the matrix's z row, and the
// facing angle in [0, 2π).
float CalculateBillboardProperties(const Matrix4x4f& cameraMatrix, Vector3f& normal, Vector3f& tangent);
// Sets the keyword from the flag and the three vectors in `params`; returns the angle.
float SetBillboardParameters(ShaderKeywordSet& keywords, BuiltinShaderParamValues& params, bool faceCameraPosition,
    const Matrix4x4f& cameraMatrix, const Vector3f& cameraPosition);

// Saves the keyword and the vectors; puts them back on destruction only when Set was called.
class BillboardParameterGuard
{
public:
    BillboardParameterGuard(ShaderKeywordSet& keywords, BuiltinShaderParamValues& params);
    ~BillboardParameterGuard() { Restore(); }
    BillboardParameterGuard(const BillboardParameterGuard&) = delete;
    BillboardParameterGuard& operator=(const BillboardParameterGuard&) = delete;

    void Set(bool faceCameraPosition, const Matrix4x4f& cameraMatrix, const Vector3f& cameraPosition);
    void Restore();

private:
    ShaderKeywordSet& m_Keywords;
    BuiltinShaderParamValues& m_Params;
    Vector4f m_Saved[3];
    bool m_SavedFaceCameraPosition = false;
    bool m_Changed = false;
};
