// Bindings of the math value types: the few operations that need the math
// library's care (spherical interpolation, rotations, inverses) or colour-space
// curves. Value types arrive and leave by address.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "EngineBindings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Quaternion.h"

namespace EngineBinding
{
void Vector3_INTERNAL_CALL_Slerp(Vector3f* from, Vector3f* to, float t, Vector3f* result)
{
    // Keeps the result between the two inputs: a t of 1.5 counts as 1 and -0.2 as 0.
    const float clamped = t < 0.0f ? 0.0f : std::min(t, 1.0f);
    *result = SlerpVector3(*from, *to, clamped);
}

void Quaternion_INTERNAL_CALL_AngleAxis(float angle, Vector3f* axis, Quaternionf* result)
{
    // The axis may have any usable length, because dividing by m below normalises it.
    const float m = std::sqrt((axis->x * axis->x + axis->y * axis->y) + axis->z * axis->z);
    if (m > 1e-6f)
    {
        // Degrees become half the angle in radians, as a quaternion needs: 90 gives 0.25, 0.5,
        // 1.5708 and finally 0.7854.
        const float half = ((angle / 360.0f) * 2.0f) * 3.1415927f * 0.5f;
        const float s = std::sin(half) / m;
        *result = Quaternionf(axis->x * s, axis->y * s, axis->z * s, std::cos(half));
    }
    else
        *result = Quaternionf::identity();
}

void Quaternion_INTERNAL_CALL_LookRotation(Vector3f* forward, Vector3f* upwards, Quaternionf* result)
{
    Quaternionf q = Quaternionf::identity();
    // If forward and upwards together yield no rotation, upwards is ignored and +z is turned
    // straight onto forward.
    if (!LookRotationToQuaternion(*forward, *upwards, q))
    {
        const float length = Magnitude(*forward);
        // Guards the division by length: a shorter vector has no usable direction.
        if (length > 1e-5f)
        {
            Matrix3x3f m;
            FromToRotation(Vector3f(0, 0, 1), *forward / length, m);
            MatrixToQuaternion(m, q);
        }
        else
        {
            // The failed call above was given q to fill, so it is set back to identity before it
            // is returned.
            q = Quaternionf::identity();
            DebugLogMessage("Look rotation viewing vector is zero", 0, __FILE__, __LINE__, kLogModeLog);
        }
    }
    *result = q;
}

// Flips the vector part only, which equals the inverse for quaternions of unit length.
void Quaternion_INTERNAL_CALL_Inverse(Quaternionf* q, Quaternionf* result)
{
    *result = Quaternionf(-q->x, -q->y, -q->z, q->w);
}

void Quaternion_INTERNAL_CALL_Internal_ToEulerRad(Quaternionf* q, Vector3f* result)
{
    const float length = std::sqrt(Dot(*q, *q));
    // Normalised before the conversion; a quaternion too short to divide by its length counts as
    // no rotation.
    const Quaternionf unit = length < 1e-5f ? Quaternionf::identity()
                                            : Quaternionf(q->x / length, q->y / length, q->z / length, q->w / length);
    *result = QuaternionToEuler(unit, kOrderZXY);
}

void Quaternion_INTERNAL_CALL_Internal_FromEulerRad(Vector3f* euler, Quaternionf* result)
{
    *result = EulerToQuaternion(*euler, kOrderZXY);
}

void Matrix4x4_INTERNAL_CALL_Inverse(Matrix4x4f* m, Matrix4x4f* result)
{
    // The input may be the output record: invert a copy.
    float in[16];
    std::memcpy(in, m->m_Data, sizeof in);
    InvertMatrix4x4Full(in, result->m_Data);
}

void Matrix4x4_INTERNAL_CALL_TRS(Vector3f* position, Quaternionf* rotation, Vector3f* scale, Matrix4x4f* result)
{
    result->SetTRS(*position, *rotation, *scale);
}

float Mathf_GammaToLinearSpace(float v)
{
    return GammaToLinearSpace(v);
}

float Mathf_LinearToGammaSpace(float v)
{
    return LinearToGammaSpace(v);
}

bool Mathf_IsPowerOfTwo(int32_t value)
{
    const uint32_t u = uint32_t(value);
    // Subtracting 1 flips the lowest set bit and the zeros below it: 64 & 63 is 0, while 6 & 5 is
    // 4. Zero also gives true.
    return (u & (u - 1u)) == 0;
}

int32_t Mathf_NextPowerOfTwo(int32_t value)
{
    // Subtracting 1 first keeps exact powers as they are: 64 becomes 63, then 64 again. For 0 the
    // value wraps to all ones and the final addition brings it back to 0.
    uint32_t u = uint32_t(value) - 1u;
    // The shifts copy the highest set bit into every place below it: 100 starts as 99, fills up to
    // 127 and returns 128.
    u |= u >> 16;
    u |= u >> 8;
    u |= u >> 4;
    u |= u >> 2;
    u |= u >> 1;
    return int32_t(u + 1u);
}
} // namespace EngineBinding
