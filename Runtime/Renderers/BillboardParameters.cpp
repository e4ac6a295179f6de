/*
 * Turns a camera matrix into the billboard shaders' facing vectors and angle, and lets a caller
 * undo that change. SetBillboardParameters computes the values, switches the keyword and writes
 * the vectors into the slots that Names looks up by name. BillboardParameterGuard reads the same
 * slots and keyword when it is built, passes Set on to that function and writes the saved state
 * back in Restore. The keyword set and parameter block belong to the caller and must outlive the
 * guard.
 */
#include "Runtime/Renderers/BillboardParameters.h"

#include <cmath>
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
// The three vectors' slots, in the order normal, tangent, camera parameters;
// looked up once.
struct BillboardNames
{
    int slots[3] = { -1, -1, -1 };
};

const BillboardNames& Names()
{
    // Built on the first call and kept for the rest of the process, so a vector that the lookup
    // does not find then stays at -1.
    static const BillboardNames names = [] {
        BillboardNames n;
        const char* const vectors[3] = { "voror_BillboardNormal", "voror_BillboardTangent", "voror_BillboardCameraParams" };
        for (int i = 0; i < 3; ++i)
            if (!FindBuiltinVector(vectors[i], n.slots[i]))
                n.slots[i] = -1;
        return n;
    }();
    return names;
}

void StoreVector(BuiltinShaderParamValues& params, int slot, const Vector4f& v)
{
    if (slot >= 0)
        params.vectors[slot] = BuiltinVector4{ v.x, v.y, v.z, v.w };
}

Vector4f LoadVector(const BuiltinShaderParamValues& params, int slot)
{
    // An unknown slot reads as zero, and StoreVector ignores the same slot, so saving and
    // restoring it changes nothing.
    if (slot < 0)
        return Vector4f(0, 0, 0, 0);
    const BuiltinVector4& v = params.vectors[slot];
    return Vector4f(v.x, v.y, v.z, v.w);
}

// Asked of the registry each time: its indices start again when it does.
int Keyword()
{
    return ShaderKeywordRegistry::GetIndex("BILLBOARD_FACE_CAMERA_POS");
}

void SetKeyword(ShaderKeywordSet& keywords, bool on)
{
    if (on)
        keywords.Enable(Keyword());
    else
        keywords.Disable(Keyword());
}
} // namespace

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
    // The test matters when normal was taken from r0, which may be vertical: the tangent is then
    // zero instead of a division by zero.
    tangent = t2 > 0.0f ? Vector3f(normal.z, 0.0f, -normal.x) * (1.0f / std::sqrt(t2)) : Vector3f(0, 0, 0);
    // atan2 gives -π to π, and negative results move up one turn: normal (1, 0, 0) gives -π/2,
    // returned as 3π/2.
    float angle = std::atan2(-normal.x, normal.z);
    if (angle < 0.0f)
        angle += 6.2831855f;
    return angle;
}

float SetBillboardParameters(ShaderKeywordSet& keywords, BuiltinShaderParamValues& params, bool faceCameraPosition,
    const Matrix4x4f& cameraMatrix, const Vector3f& cameraPosition)
{
    Vector3f normal, tangent;
    const float angle = CalculateBillboardProperties(cameraMatrix, normal, tangent);
    SetKeyword(keywords, faceCameraPosition);
    const BillboardNames& names = Names();
    StoreVector(params, names.slots[0], Vector4f(normal.x, normal.y, normal.z, 0.0f));
    StoreVector(params, names.slots[1], Vector4f(tangent.x, tangent.y, tangent.z, 0.0f));
    StoreVector(params, names.slots[2], Vector4f(cameraPosition.x, cameraPosition.y, cameraPosition.z, angle));
    return angle;
}

BillboardParameterGuard::BillboardParameterGuard(ShaderKeywordSet& keywords, BuiltinShaderParamValues& params)
    : m_Keywords(keywords), m_Params(params)
{
    const BillboardNames& names = Names();
    for (int i = 0; i < 3; ++i)
        m_Saved[i] = LoadVector(params, names.slots[i]);
    m_SavedFaceCameraPosition = keywords.IsEnabled(Keyword());
}

void BillboardParameterGuard::Set(bool faceCameraPosition, const Matrix4x4f& cameraMatrix, const Vector3f& cameraPosition)
{
    SetBillboardParameters(m_Keywords, m_Params, faceCameraPosition, cameraMatrix, cameraPosition);
    m_Changed = true;
}

void BillboardParameterGuard::Restore()
{
    // An explicit Restore clears the flag, so the destructor's call does not write again over
    // values set by others in between.
    if (!m_Changed)
        return;
    const BillboardNames& names = Names();
    SetKeyword(m_Keywords, m_SavedFaceCameraPosition);
    for (int i = 0; i < 3; ++i)
        StoreVector(m_Params, names.slots[i], m_Saved[i]);
    m_Changed = false;
}
