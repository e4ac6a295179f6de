/*
 * Implements the script math operations that are too long for inline code or that need the engine:
 * rounding and smoothing of scalars, checked component access, equality against boxed values, and
 * rotation and matrix work. A boxed argument first goes through Unboxed, which yields a typed
 * pointer or null, and the float types then compare component by component with SameFloat. Slerp,
 * the rotation builders and the matrix inverse and TRS hand addresses of local copies to
 * EngineCall and return the local result. A bad index ends in ThrowIndexError, which does not
 * return. The only mutable statics defined here are those of FloatLimits, set by its
 * ClassConstructor.
 */
#include "scripts/engine/EngineMath.h"
#include "scripts/engine/EngineColor.h"

#include <cfloat>
#include <limits>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineText.h"

namespace VororEngine
{
namespace Detail
{
// Being noreturn, it lets the get_Item methods end on this call without a return value on that
// path.
[[noreturn]] void ThrowIndexError(const char* message)
{
    ScriptRuntime::ThrowSystemException("IndexOutOfRangeException", message);
}

namespace
{
// The value of a boxed argument when it is a boxed T of the engine class `name`, else null.
template <class T> const T* Unboxed(const ScriptRuntime::Object* other, const char* name)
{
    // A null argument is a legal input to Equals and must leave before its class is asked for.
    if (other == nullptr)
        return nullptr;
    ScriptRuntime::Class* klass = ScriptRuntime::GetObjectClass(other);
    // The cast below checks nothing by itself, so `name` has to be the script name of T. The
    // namespace is compared too, because a class of the same name elsewhere may have another
    // layout.
    if (std::strcmp(ScriptRuntime::GetClassName(klass), name) != 0 || std::strcmp(ScriptRuntime::GetClassNamespace(klass), "VororEngine") != 0)
        return nullptr;
    return static_cast<const T*>(ScriptRuntime::Unbox(const_cast<ScriptRuntime::Object*>(other)));
}

// float -> int32 rounding toward the given direction: out-of-range values saturate, NaN gives 0.
int32_t SaturatingToInt(double rounded)
{
    // NaN is the one value unequal to itself. It has to be caught first, since it would fail both
    // range tests and reach a cast that is undefined for it.
    if (rounded != rounded)
        return 0;
    // A double holds both int32 limits exactly, so the bounds are precise: 3e9 gives 2147483647
    // and -3e9 gives -2147483648. The cast then sees only values that fit.
    if (rounded >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (rounded <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return int32_t(rounded);
}
} // namespace
} // namespace Detail

using Detail::SameFloat;
using Detail::Unboxed;

// ---- Mathf ----

float FloatLimits::smallestNormal = 0;
float FloatLimits::smallestDenormal = 0;
bool FloatLimits::flushToZero = false;

// Fills the script-visible statics, which read 0 and false until this has run. Mathf::Epsilon does
// not depend on it.
void FloatLimits::ClassConstructor()
{
    smallestNormal = std::bit_cast<float>(kSmallestNormalBits);
    smallestDenormal = std::bit_cast<float>(kSmallestDenormalBits);
    flushToZero = kFlushToZero;
}

// Computed from the constexpr function rather than from the statics above, so its value does not
// wait for ClassConstructor.
const float Mathf::Epsilon = FloatLimits::Epsilon();

// Logarithm of f to base p as a quotient of natural logarithms, so Log(8, 2) gives 3.
float Mathf::Log(float f, float p)
{
    const double q = std::log(double(f)) / std::log(double(p));
    // A negative zero becomes plain zero: Log(1, 0.5) divides 0 by a negative number and would
    // otherwise return -0.
    return q == 0.0 ? 0.0f : float(q);
}

// Rounds to the nearest whole number with exact halves going to the even neighbour: 2.5 gives 2,
// 3.5 gives 4, -2.5 gives -2. NaN takes the negative path and comes out as NaN.
float Mathf::Round(float f)
{
    // Working in double keeps the added 0.5 exact where it matters. In float, 0.49999997 + 0.5
    // would round up to 1 and the result would be 1 instead of 0.
    const double d = f;
    double integral;
    const double fraction = std::modf(d, &integral);
    if (d >= 0.0)
    {
        // modf leaves the whole part in `integral`. For 3.5 that is 3, which is odd, so one is
        // added and 4 is returned.
        if (fraction == 0.5)
            return float(std::fmod(integral, 2.0) == 0.0 ? integral : integral + 1.0);
        return float(std::floor(d + 0.5));
    }
    // The mirror of the branch above, with the whole part already cut toward zero: -3.5 has -3,
    // which is odd, so it steps away from zero to -4.
    if (fraction == -0.5)
        return float(std::fmod(integral, 2.0) == 0.0 ? integral : integral - 1.0);
    return float(std::ceil(d - 0.5));
}

// The three conversions differ only in the rounding done before the shared saturation: -2.5 gives
// -2 here, -3 in FloorToInt and -2 in RoundToInt.
int32_t Mathf::CeilToInt(float f) { return Detail::SaturatingToInt(std::ceil(double(f))); }
int32_t Mathf::FloorToInt(float f) { return Detail::SaturatingToInt(std::floor(double(f))); }
int32_t Mathf::RoundToInt(float f) { return Detail::SaturatingToInt(double(Round(f))); }

// Steps toward the target without passing it: from 0 to 10 by 3 gives 3, from 9 to 10 by 3 gives
// 10. A negative maxDelta fails the first test and moves away from the target.
float Mathf::MoveTowards(float current, float target, float maxDelta)
{
    if (Abs(target - current) <= maxDelta)
        return target;
    return current + Sign(target - current) * maxDelta;
}

bool Mathf::Approximately(float a, float b)
{
    // The tolerance is a millionth of the larger magnitude, so 1000 and 1000.0005 match (0.0005
    // against 0.001). The Epsilon term is a floor near zero; without it the strict comparison
    // would call 0 and 0 different.
    return Abs(b - a) < Max(Max(Abs(a), Abs(b)) * 1e-6f, Epsilon * 8.0f);
}

// Takes the frame time from the engine and sets no speed limit: an infinite maxSpeed makes the
// clamp on the distance do nothing.
float Mathf::SmoothDamp(float current, float target, float& velocity, float smoothTime)
{
    return SmoothDamp(current, target, velocity, smoothTime, std::numeric_limits<float>::infinity(), EngineCall::Time_get_deltaTime());
}

// Eases toward the target like a critically damped spring. The caller keeps `velocity` between
// calls, because each step reads the last speed and writes the new one. With current 0, target 10,
// velocity 0, smoothTime 0.5 and deltaTime 0.25, the output is about 2.63 and the velocity about
// 14.7.
float Mathf::SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed, float deltaTime)
{
    // The lower limit keeps the division on the next line away from zero and from negative times.
    smoothTime = Max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    const float k = 1.0f / (((x + 1.0f) + x * (x * 0.48f)) + x * (x * (x * 0.235f)));
    const float maxChange = maxSpeed * smoothTime;
    float change = current - target;
    // Limits the distance the spring sees to maxSpeed * smoothTime, which bounds the speed. The
    // working target is then moved to match, so the real one has to be saved first.
    change = change > maxChange ? maxChange : change;
    change = change < -maxChange ? -maxChange : change;
    const float originalTarget = target;
    target = current - change;
    const float temp = (velocity + omega * change) * deltaTime;
    float output = target + (change + temp) * k;
    // True when the output has passed the real target in the direction of travel, or when it
    // started there and has not gone above it. The output is then pinned to the target.
    if ((originalTarget - current > 0.0f) == (output > originalTarget))
    {
        output = originalTarget;
        velocity = (output - originalTarget) / deltaTime;
    }
    else
        velocity = (velocity - omega * temp) * k;
    return output;
}

float Mathf::GammaToLinearSpace(float value) { return EngineCall::Mathf_GammaToLinearSpace(value); }
float Mathf::LinearToGammaSpace(float value) { return EngineCall::Mathf_LinearToGammaSpace(value); }
bool Mathf::IsPowerOfTwo(int32_t value) { return EngineCall::Mathf_IsPowerOfTwo(value); }
int32_t Mathf::NextPowerOfTwo(int32_t value) { return EngineCall::Mathf_NextPowerOfTwo(value); }

// ---- Random ----

float Random::Range(float min, float max) { return EngineCall::Random_Range(min, max); }
int32_t Random::RandomRangeInt(int32_t min, int32_t max) { return EngineCall::Random_RandomRangeInt(min, max); }
float Random::get_value() { return EngineCall::Random_get_value(); }

// ---- vectors ----

float Vector2::get_Item(int32_t index) const
{
    if (index == 0) return x;
    if (index == 1) return y;
    // Reached for an index other than 0 or 1, negative ones included.
    Detail::ThrowIndexError("Invalid Vector2 index!");
}

void Vector2::set_Item(int32_t index, float value)
{
    if (index == 0) x = value;
    else if (index == 1) y = value;
    else Detail::ThrowIndexError("Invalid Vector2 index!");
}

void Vector2::Normalize()
{
    const float m = get_magnitude();
    // Vectors of length 1e-5 or less become zero instead of being divided by a tiny number. A NaN
    // length fails the test as well and also gives zero.
    if (m > 1e-5f)
        *this = *this / m;
    else
        *this = get_zero();
}

float Vector2::Angle(Vector2 from, Vector2 to)
{
    const Vector2 f = from.get_normalized(), t = to.get_normalized();
    // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN,
    // hence the clamp. The factor turns radians into degrees. A zero vector stays zero when
    // normalized, so its dot is 0 and the angle is 90.
    return std::acos(Mathf::Clamp(f.x * t.x + f.y * t.y, -1.0f, 1.0f)) * 57.29578f;
}

// Exact comparison, stricter than operator==, which accepts a small distance. Null or a box of
// another type gives false.
bool Vector2::Equals(const ScriptRuntime::Object* other) const
{
    const Vector2* o = Unboxed<Vector2>(other, "Vector2");
    return o && SameFloat(x, o->x) && SameFloat(y, o->y);
}

float Vector3::get_Item(int32_t index) const
{
    switch (index)
    {
        case 0: return x;
        case 1: return y;
        case 2: return z;
        default: Detail::ThrowIndexError("Invalid Vector3 index!");
    }
}

void Vector3::set_Item(int32_t index, float value)
{
    switch (index)
    {
        case 0: x = value; break;
        case 1: y = value; break;
        case 2: z = value; break;
        default: Detail::ThrowIndexError("Invalid Vector3 index!");
    }
}

Vector3 Vector3::Slerp(Vector3 a, Vector3 b, float t)
{
    Vector3 result{};
    EngineCall::Vector3_INTERNAL_CALL_Slerp(&a, &b, t, &result);
    return result;
}

// Moves along the straight line by at most maxDistanceDelta: from the origin to (3, 4, 0) by 1 has
// length 5 and gives (0.6, 0.8, 0).
Vector3 Vector3::MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta)
{
    const Vector3 d = target - current;
    const float m = d.get_magnitude();
    // The zero test matters when the step is negative and both points coincide: the first test
    // fails then, and the division below would be by zero.
    if (m <= maxDistanceDelta || m == 0.0f)
        return target;
    return current + d / m * maxDistanceDelta;
}

float Vector3::Angle(Vector3 from, Vector3 to)
{
    return std::acos(Mathf::Clamp(Dot(Normalize(from), Normalize(to)), -1.0f, 1.0f)) * 57.29578f;
}

Vector3 Vector3::ClampMagnitude(Vector3 v, float maxLength)
{
    // Comparing squares spares short vectors the square root. (3, 4, 0) with limit 2 has 25 > 4
    // and becomes (1.2, 1.6, 0).
    return SqrMagnitude(v) > maxLength * maxLength ? Normalize(v) * maxLength : v;
}

bool Vector3::Equals(const ScriptRuntime::Object* other) const
{
    const Vector3* o = Unboxed<Vector3>(other, "Vector3");
    return o && SameFloat(x, o->x) && SameFloat(y, o->y) && SameFloat(z, o->z);
}

float Vector4::get_Item(int32_t index) const
{
    switch (index)
    {
        case 0: return x;
        case 1: return y;
        case 2: return z;
        case 3: return w;
        default: Detail::ThrowIndexError("Invalid Vector4 index!");
    }
}

void Vector4::set_Item(int32_t index, float value)
{
    switch (index)
    {
        case 0: x = value; break;
        case 1: y = value; break;
        case 2: z = value; break;
        case 3: w = value; break;
        default: Detail::ThrowIndexError("Invalid Vector4 index!");
    }
}

bool Vector4::Equals(const ScriptRuntime::Object* other) const
{
    const Vector4* o = Unboxed<Vector4>(other, "Vector4");
    return o && SameFloat(x, o->x) && SameFloat(y, o->y) && SameFloat(z, o->z) && SameFloat(w, o->w);
}

// Channel by channel in order r, g, b, a, NaN equal to NaN.
bool Color::Equals(const ScriptRuntime::Object* other) const
{
    const Color* o = Unboxed<Color>(other, "Color");
    return o && SameFloat(r, o->r) && SameFloat(g, o->g) && SameFloat(b, o->b) && SameFloat(a, o->a);
}

// ---- quaternions and matrices ----

Vector3 Quaternion::get_eulerAngles() const
{
    // The engine answers in radians, so the scaling comes first: Internal_MakePositive works with
    // limits in degrees.
    return Internal_MakePositive(Internal_ToEulerRad(*this) * 57.29578f);
}

bool Quaternion::Equals(const ScriptRuntime::Object* other) const
{
    const Quaternion* o = Unboxed<Quaternion>(other, "Quaternion");
    return o && SameFloat(x, o->x) && SameFloat(y, o->y) && SameFloat(z, o->z) && SameFloat(w, o->w);
}

Quaternion Quaternion::AngleAxis(float angle, Vector3 axis)
{
    Quaternion result{};
    EngineCall::Quaternion_INTERNAL_CALL_AngleAxis(angle, &axis, &result);
    return result;
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 upwards)
{
    Quaternion result{};
    EngineCall::Quaternion_INTERNAL_CALL_LookRotation(&forward, &upwards, &result);
    return result;
}

Quaternion Quaternion::Inverse(Quaternion rotation)
{
    Quaternion result{};
    EngineCall::Quaternion_INTERNAL_CALL_Inverse(&rotation, &result);
    return result;
}

Vector3 Quaternion::Internal_ToEulerRad(Quaternion rotation)
{
    Vector3 result{};
    EngineCall::Quaternion_INTERNAL_CALL_Internal_ToEulerRad(&rotation, &result);
    return result;
}

Quaternion Quaternion::Internal_FromEulerRad(Vector3 euler)
{
    Quaternion result{};
    EngineCall::Quaternion_INTERNAL_CALL_Internal_FromEulerRad(&euler, &result);
    return result;
}

// Shifts each angle by one turn at most: -90 becomes 270, while -400 becomes only -40.
Vector3 Quaternion::Internal_MakePositive(Vector3 euler)
{
    // A slack of about 0.0057 degrees below zero. An angle of -0.001 stays as it is and 359.999
    // turns into about -0.001, so tiny rounding noise around zero does not flip between 0 and 360.
    const float low = -0.005729578f;
    const float high = 360.0f + low;
    for (int32_t i = 0; i < 3; ++i)
    {
        const float v = euler.get_Item(i);
        euler.set_Item(i, v < low ? v + 360.0f : (v > high ? v - 360.0f : v));
    }
    return euler;
}

float Matrix4x4::get_Item(int32_t index) const
{
    if (index < 0 || index > 15)
        Detail::ThrowIndexError("Invalid matrix index!");
    // Treats the sixteen members as one array starting at m00, which relies on their declared
    // order; index 12 is m03. The range test above is what keeps the read inside the matrix.
    return (&m00)[index];
}

void Matrix4x4::set_Item(int32_t index, float value)
{
    if (index < 0 || index > 15)
        Detail::ThrowIndexError("Invalid matrix index!");
    (&m00)[index] = value;
}

// Mixes the column hashes with different shifts so that exchanging columns generally changes the
// result.
int32_t Matrix4x4::GetHashCode() const
{
    return GetColumn(0).GetHashCode() ^ (GetColumn(1).GetHashCode() << 2) ^ (GetColumn(2).GetHashCode() >> 2) ^
           (GetColumn(3).GetHashCode() >> 1);
}

bool Matrix4x4::Equals(const ScriptRuntime::Object* other) const
{
    const Matrix4x4* o = Unboxed<Matrix4x4>(other, "Matrix4x4");
    if (o == nullptr)
        return false;
    for (int32_t i = 0; i < 4; ++i)
    {
        const Vector4 a = GetColumn(i), b = o->GetColumn(i);
        if (!(SameFloat(a.x, b.x) && SameFloat(a.y, b.y) && SameFloat(a.z, b.z) && SameFloat(a.w, b.w)))
            return false;
    }
    return true;
}

Matrix4x4 Matrix4x4::Inverse(Matrix4x4 m)
{
    Matrix4x4 result{};
    EngineCall::Matrix4x4_INTERNAL_CALL_Inverse(&m, &result);
    return result;
}

Matrix4x4 Matrix4x4::TRS(Vector3 position, Quaternion rotation, Vector3 scale)
{
    Matrix4x4 result{};
    EngineCall::Matrix4x4_INTERNAL_CALL_TRS(&position, &rotation, &scale, &result);
    return result;
}

// In l * r the right matrix acts first on a column vector. The result is built in a separate
// object, so both operands may be the same matrix.
Matrix4x4 operator*(const Matrix4x4& l, const Matrix4x4& r)
{
    const float* a = &l.m00;
    const float* b = &r.m00;
    Matrix4x4 out;
    float* o = &out.m00;
    // Here i is the row and j the column of the result: row i of `a` is read in steps of 4, column
    // j of `b` in steps of 1. The parentheses fix the order of the additions and with it the
    // rounding.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            o[i + 4 * j] = ((a[i] * b[4 * j] + a[i + 4] * b[4 * j + 1]) + a[i + 8] * b[4 * j + 2]) + a[i + 12] * b[4 * j + 3];
    return out;
}

// ---- small value types ----

bool Bounds::Equals(const ScriptRuntime::Object* other) const
{
    const Bounds* o = Unboxed<Bounds>(other, "Bounds");
    return o && SameFloat(center.x, o->center.x) && SameFloat(center.y, o->center.y) && SameFloat(center.z, o->center.z) &&
           SameFloat(extents.x, o->extents.x) && SameFloat(extents.y, o->extents.y) && SameFloat(extents.z, o->extents.z);
}

// Turns a rectangle with negative width or height into the same area with positive sizes: x 10 and
// width -4 become x 6 and width 4.
Rect Rect::OrderMinMax(Rect r)
{
    if (r.x > r.x + r.width)
    {
        // The far edge is saved before width and x are overwritten, since both new values come
        // from it.
        const float right = r.x + r.width;
        r.width = r.x - right;
        r.x = right;
    }
    if (r.y > r.y + r.height)
    {
        const float top = r.y + r.height;
        r.height = r.y - top;
        r.y = top;
    }
    return r;
}

ScriptRuntime::String* Hash128::ToString() const
{
    return EngineCall::Hash128_Internal_Hash128ToString(u32_0, u32_1, u32_2, u32_3);
}

bool Hash128::Equals(const ScriptRuntime::Object* other) const
{
    const Hash128* o = Unboxed<Hash128>(other, "Hash128");
    // Integer words need no NaN rule, so operator== serves here. The null test must come first,
    // before the pointer is followed.
    return o && *this == *o;
}

bool Rect::Equals(const ScriptRuntime::Object* other) const
{
    const Rect* o = Unboxed<Rect>(other, "Rect");
    return o && SameFloat(x, o->x) && SameFloat(y, o->y) && SameFloat(width, o->width) && SameFloat(height, o->height);
}
} // namespace VororEngine
