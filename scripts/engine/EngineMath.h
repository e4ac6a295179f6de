// The script API's math value types and helpers (assembly "VororEngine.dll"):
// compiled script code, plain 32-bit float arithmetic in the order written,
// inline so that per-frame vector work costs only the arithmetic.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace VororEngine
{
namespace Detail
{
// Copies the raw bits, which is the defined way to read a float as an integer; a pointer cast
// would break the aliasing rules. 1.0f gives 0x3F800000. The hash functions build on it.
inline int32_t FloatBits(float f)
{
    int32_t i;
    std::memcpy(&i, &f, sizeof i);
    return i;
}
// Exact float equality of Equals: NaN equals NaN, +0 equals -0.
inline bool SameFloat(float a, float b) { return a == b || (a != a && b != b); }
// Declared noreturn so that callers which must return a value can end with it.
[[noreturn]] void ThrowIndexError(const char* message);
} // namespace Detail

// The float constants the math library takes its epsilon from. The script
// statics are set by the class constructor from the same constants.
struct FloatLimits
{
    static constexpr uint32_t kSmallestNormalBits = 0x00800000;   // 1.17549435e-38
    static constexpr uint32_t kSmallestDenormalBits = 0x00000001; // 1.40129846e-45
    static constexpr bool kFlushToZero = true;                    // this build flushes denormals

    // These three hold zero or false until ClassConstructor runs. Native code that needs the value
    // takes it from Epsilon(), which works at compile time.
    static float smallestNormal;
    static float smallestDenormal;
    static bool flushToZero;
    static void ClassConstructor();

    // The smallest normal float while denormals flush to zero, else the smallest denormal.
    static constexpr float Epsilon() { return std::bit_cast<float>(kFlushToZero ? kSmallestNormalBits : kSmallestDenormalBits); }
};

// Scalar helpers over float and int32. The trigonometric functions and Pow compute in double and
// narrow once at the end, while Sqrt, Ceil and Floor stay in float.
struct Mathf
{
    static const float Epsilon; // FloatLimits::Epsilon()

    static float Sin(float f) { return float(std::sin(double(f))); }
    static float Cos(float f) { return float(std::cos(double(f))); }
    static float Tan(float f) { return float(std::tan(double(f))); }
    static float Acos(float f) { return float(std::acos(double(f))); }
    static float Atan2(float y, float x) { return float(std::atan2(double(y), double(x))); }
    static float Pow(float f, float p) { return float(std::pow(double(f), double(p))); }
    static float Log(float f, float p);
    static float Sqrt(float f) { return std::sqrt(f); }
    static float Abs(float f) { return std::fabs(f); }
    static float Ceil(float f) { return std::ceil(f); }
    static float Floor(float f) { return std::floor(f); }
    // When either argument is NaN the comparison is false and b is returned, here and in Max. The
    // order of arguments therefore matters: Min(NaN, 1) is 1, but Min(1, NaN) is NaN.
    static float Min(float a, float b) { return a < b ? a : b; }
    static float Max(float a, float b) { return a > b ? a : b; }
    static int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }
    static int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }
    static float Round(float f);
    static int32_t CeilToInt(float f);
    static int32_t FloorToInt(float f);
    static int32_t RoundToInt(float f);
    // Zero counts as positive and gives 1, so the result is never 0. NaN gives 1 as well.
    static float Sign(float f) { return f < 0.0f ? -1.0f : 1.0f; }
    // The lower bound is tested first, so with crossed bounds a value below min yields min:
    // Clamp(5, 10, 0) is 10. NaN fails both tests and passes through unchanged.
    static float Clamp(float v, float min, float max) { return v < min ? min : (v > max ? max : v); }
    static int32_t Clamp(int32_t v, int32_t min, int32_t max) { return v < min ? min : (v > max ? max : v); }
    static float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
    // t is held to 0..1, so the result does not run past either end beyond rounding: Lerp(10, 20,
    // 1.5) gives 20.
    static float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
    static float MoveTowards(float current, float target, float maxDelta);
    // Tolerant comparison, scaled to the size of the arguments; use it where rounding makes == too
    // strict.
    static bool Approximately(float a, float b);
    // The short form reads the frame time from the engine; the long one depends on its arguments
    // alone. In both, `velocity` is state the caller must hand back on the next call.
    static float SmoothDamp(float current, float target, float& velocity, float smoothTime);
    static float SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed, float deltaTime);
    // Floor rather than truncation makes negative input wrap upward: Repeat(-1, 3) is -1 - (-1 *
    // 3) = 2. The length must not be zero.
    static float Repeat(float t, float length) { return t - Floor(t / length) * length; }
    // The position of value between a and b, held to 0..1: (10, 20, 15) gives 0.5, and so does
    // (20, 10, 15). Equal ends return 0 instead of dividing by zero.
    static float InverseLerp(float a, float b, float value) { return a != b ? Clamp01((value - a) / (b - a)) : 0.0f; }
    static float GammaToLinearSpace(float value);
    static float LinearToGammaSpace(float value);
    static bool IsPowerOfTwo(int32_t value);
    static int32_t NextPowerOfTwo(int32_t value);
};

// A plain aggregate, so brace lists build it and a default-declared local holds indeterminate
// values until it is set.
struct Vector2
{
    float x, y;

    float get_Item(int32_t index) const;
    void set_Item(int32_t index, float value);
    float get_magnitude() const { return std::sqrt(x * x + y * y); }
    float get_sqrMagnitude() const { return x * x + y * y; }
    void Normalize();
    // Works on a copy and leaves this vector as it was, unlike Normalize, which changes it in
    // place.
    Vector2 get_normalized() const { Vector2 v = *this; v.Normalize(); return v; }
    // The shift makes the order of the components count: (1, 2) hashes to 0x3F800000, while (2, 1)
    // hashes to 0xBE000000.
    int32_t GetHashCode() const { return Detail::FloatBits(x) ^ (Detail::FloatBits(y) << 2); }
    bool Equals(const ScriptRuntime::Object* other) const;
    ScriptRuntime::String* ToString() const;

    static Vector2 Lerp(Vector2 a, Vector2 b, float t)
    {
        // Clamped once here and shared by both components.
        t = Mathf::Clamp01(t);
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    }
    static Vector2 Scale(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
    static float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
    static float Angle(Vector2 from, Vector2 to);
    void Construct(float newX, float newY) { x = newX, y = newY; }
    static Vector2 op_Addition(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
    static Vector2 op_Subtraction(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
    static Vector2 get_zero() { return {0, 0}; }
    static Vector2 get_one() { return {1, 1}; }
    static Vector2 get_up() { return {0, 1}; }
    static Vector2 get_right() { return {1, 0}; }

    friend Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
    friend Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
    friend Vector2 operator-(Vector2 a) { return {-a.x, -a.y}; }
    friend Vector2 operator*(Vector2 v, float d) { return {v.x * d, v.y * d}; }
    friend Vector2 operator/(Vector2 v, float d) { return {v.x / d, v.y / d}; }
    // Approximate: the squared distance must be under about 1e-10, so points closer than about
    // 1e-5 are equal. (0, 0) and (0.000005, 0) match here but not in Equals. Closeness does not
    // chain: a == b and b == c do not imply a == c. A NaN component gives false.
    friend bool operator==(Vector2 a, Vector2 b)
    {
        const float dx = a.x - b.x, dy = a.y - b.y;
        return dx * dx + dy * dy < 9.99999944e-11f;
    }
    friend bool operator!=(Vector2 a, Vector2 b) { return !(a == b); }
};

// Three-component vector. The member forms of length and normalization forward to the static ones,
// so there is a single place that holds the formula and its threshold.
struct Vector3
{
    float x, y, z;

    float get_Item(int32_t index) const;
    void set_Item(int32_t index, float value);
    float get_magnitude() const { return Magnitude(*this); }
    float get_sqrMagnitude() const { return SqrMagnitude(*this); }
    // Changes this vector; get_normalized returns a new one.
    void Normalize() { *this = Normalize(*this); }
    Vector3 get_normalized() const { return Normalize(*this); }
    int32_t GetHashCode() const
    {
        // FloatBits is signed, so the right shift copies the sign bit downward. Changing it to an
        // unsigned shift would change the hash of vectors with negative z.
        return Detail::FloatBits(x) ^ (Detail::FloatBits(y) << 2) ^ (Detail::FloatBits(z) >> 2);
    }
    bool Equals(const ScriptRuntime::Object* other) const;
    ScriptRuntime::String* ToString() const;

    static Vector3 Slerp(Vector3 a, Vector3 b, float t);
    static Vector3 Lerp(Vector3 a, Vector3 b, float t)
    {
        t = Mathf::Clamp01(t);
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    }
    static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta);
    static Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    // Swapping the arguments flips the sign of the result. Cross(right, up) gives (0, 0, 1), which
    // is get_forward.
    static Vector3 Cross(Vector3 l, Vector3 r)
    {
        return {l.y * r.z - l.z * r.y, l.z * r.x - l.x * r.z, l.x * r.y - l.y * r.x};
    }
    // The parentheses spell out the order of the additions. Regrouping them can change the last
    // bit of the result.
    static float Magnitude(Vector3 v) { return std::sqrt((v.x * v.x + v.y * v.y) + v.z * v.z); }
    static float SqrMagnitude(Vector3 v) { return (v.x * v.x + v.y * v.y) + v.z * v.z; }
    static Vector3 Normalize(Vector3 v)
    {
        const float m = Magnitude(v);
        // A length of 1e-5 or less, or NaN, yields the zero vector, so callers must be ready for a
        // result that is not of unit length. Angle and Ray::Make both build on this.
        return m > 1e-5f ? Vector3{v.x / m, v.y / m, v.z / m} : Vector3{0, 0, 0};
    }
    static float Dot(Vector3 a, Vector3 b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }
    static float Angle(Vector3 from, Vector3 to);
    // Takes a square root; comparing SqrMagnitude values is enough when only the order of
    // distances matters.
    static float Distance(Vector3 a, Vector3 b) { return Magnitude({a.x - b.x, a.y - b.y, a.z - b.z}); }
    static Vector3 ClampMagnitude(Vector3 v, float maxLength);
    // Works per component, so the result may equal neither input: Min of (1, 5, 0) and (2, 3, 0)
    // is (1, 3, 0). Bounds::Encapsulate uses this pair to grow its corners.
    static Vector3 Min(Vector3 a, Vector3 b) { return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z)}; }
    static Vector3 Max(Vector3 a, Vector3 b) { return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z)}; }
    static Vector3 get_zero() { return {0, 0, 0}; }
    static Vector3 get_one() { return {1, 1, 1}; }
    static Vector3 get_forward() { return {0, 0, 1}; }
    static Vector3 get_back() { return {0, 0, -1}; }
    static Vector3 get_up() { return {0, 1, 0}; }
    static Vector3 get_down() { return {0, -1, 0}; }
    static Vector3 get_left() { return {-1, 0, 0}; }
    static Vector3 get_right() { return {1, 0, 0}; }

    friend Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend Vector3 operator-(Vector3 a) { return {-a.x, -a.y, -a.z}; }
    friend Vector3 operator*(Vector3 v, float d) { return {v.x * d, v.y * d, v.z * d}; }
    friend Vector3 operator*(float d, Vector3 v) { return {v.x * d, v.y * d, v.z * d}; }
    friend Vector3 operator/(Vector3 v, float d) { return {v.x / d, v.y / d, v.z / d}; }
    // Same tolerance as for Vector2, about 1e-5 in distance; Equals is the exact test.
    friend bool operator==(Vector3 a, Vector3 b) { return SqrMagnitude(a - b) < 9.99999944e-11f; }
    friend bool operator!=(Vector3 a, Vector3 b) { return !(a == b); }
};

// Four floats compared and measured over all four components, so w counts toward the length, the
// dot product and equality.
struct Vector4
{
    float x, y, z, w;

    float get_Item(int32_t index) const;
    void set_Item(int32_t index, float value);
    float get_magnitude() const { return std::sqrt(Dot(*this, *this)); }
    float get_sqrMagnitude() const { return SqrMagnitude(*this); }
    int32_t GetHashCode() const
    {
        // Extends the three-component hash by w shifted right by one. Quaternion hashes through
        // this function, so a change here changes its hashes too.
        return Detail::FloatBits(x) ^ (Detail::FloatBits(y) << 2) ^ (Detail::FloatBits(z) >> 2) ^ (Detail::FloatBits(w) >> 1);
    }
    bool Equals(const ScriptRuntime::Object* other) const;
    ScriptRuntime::String* ToString() const;

    static float Dot(Vector4 a, Vector4 b) { return ((a.x * b.x + a.y * b.y) + a.z * b.z) + a.w * b.w; }
    static float SqrMagnitude(Vector4 v) { return ((v.x * v.x + v.y * v.y) + v.z * v.z) + v.w * v.w; }
    static Vector4 get_zero() { return {0, 0, 0, 0}; }
    static Vector4 get_one() { return {1, 1, 1, 1}; }

    friend Vector4 operator+(Vector4 a, Vector4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
    friend Vector4 operator-(Vector4 a, Vector4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
    friend Vector4 operator*(Vector4 v, float d) { return {v.x * d, v.y * d, v.z * d, v.w * d}; }
    friend Vector4 operator*(float d, Vector4 v) { return {v.x * d, v.y * d, v.z * d, v.w * d}; }
    friend Vector4 operator/(Vector4 v, float d) { return {v.x / d, v.y / d, v.z / d, v.w / d}; }
    friend bool operator==(Vector4 a, Vector4 b) { return SqrMagnitude(a - b) < 9.99999944e-11f; }
};

// The implicit conversions between the vector types.
inline Vector2 ToVector2(Vector3 v) { return {v.x, v.y}; }
// Missing components are filled with 0, including w in the conversions to four components; code
// that needs a point with w = 1 must set it itself.
inline Vector3 ToVector3(Vector2 v) { return {v.x, v.y, 0}; }
inline Vector4 ToVector4(Vector3 v) { return {v.x, v.y, v.z, 0}; }
inline Vector4 ToVector4(Vector2 v) { return {v.x, v.y, 0, 0}; }

// A rotation with the vector part in x, y, z and the scalar part in w. The rotation operator and
// operator== below assume unit length, and nothing here normalizes.
struct Quaternion
{
    float x, y, z, w;

    Vector3 get_eulerAngles() const;
    int32_t GetHashCode() const { return Vector4{x, y, z, w}.GetHashCode(); }
    bool Equals(const ScriptRuntime::Object* other) const;
    ScriptRuntime::String* ToString() const;

    static Quaternion AngleAxis(float angle, Vector3 axis);
    static Quaternion LookRotation(Vector3 forward, Vector3 upwards);
    // Uses the world's up axis, (0, 1, 0), as the reference for roll.
    static Quaternion LookRotation(Vector3 forward) { return LookRotation(forward, Vector3::get_up()); }
    static Quaternion Inverse(Quaternion rotation);
    static Quaternion Euler(float x, float y, float z) { return Euler(Vector3{x, y, z}); }
    // Takes degrees and converts by pi / 180 before the engine call, which works in radians: 90
    // becomes about 1.5708. get_eulerAngles does the reverse.
    static Quaternion Euler(Vector3 euler) { return Internal_FromEulerRad(euler * 0.017453292f); }
    static Vector3 Internal_ToEulerRad(Quaternion rotation);
    static Quaternion Internal_FromEulerRad(Vector3 euler);
    // Expects degrees, not radians like its two neighbours.
    static Vector3 Internal_MakePositive(Vector3 euler);
    static Quaternion get_identity() { return {0, 0, 0, 1}; }
    static float Dot(Quaternion a, Quaternion b) { return ((a.x * b.x + a.y * b.y) + a.z * b.z) + a.w * b.w; }

    // Combines two rotations so that (l * r) applied to a vector turns it by r first and then by
    // l. The order matters, as the product is not commutative.
    friend Quaternion operator*(Quaternion l, Quaternion r)
    {
        return {((l.w * r.x + l.x * r.w) + l.y * r.z) - l.z * r.y, ((l.w * r.y + l.y * r.w) + l.z * r.x) - l.x * r.z,
                ((l.w * r.z + l.z * r.w) + l.x * r.y) - l.y * r.x, ((l.w * r.w - l.x * r.x) - l.y * r.y) - l.z * r.z};
    }
    // Expands the unit quaternion into its 3x3 rotation matrix and multiplies p by it. A quarter
    // turn about z, with z and w about 0.7071, has zz and wz equal to 1, so (1, 0, 0) becomes (0,
    // 1, 0).
    friend Vector3 operator*(Quaternion q, Vector3 p)
    {
        const float a = q.x * 2.0f, b = q.y * 2.0f, c = q.z * 2.0f;
        const float xx = q.x * a, yy = q.y * b, zz = q.z * c, xy = q.x * b, xz = q.x * c, yz = q.y * c;
        const float wx = q.w * a, wy = q.w * b, wz = q.w * c;
        return {((1.0f - (yy + zz)) * p.x + (xy - wz) * p.y) + (xz + wy) * p.z,
                ((xy + wz) * p.x + (1.0f - (xx + zz)) * p.y) + (yz - wx) * p.z,
                ((xz - wy) * p.x + (yz + wx) * p.y) + (1.0f - (xx + yy)) * p.z};
    }
    // For unit quaternions this accepts rotations up to about 0.16 degrees apart. The sign counts:
    // q and -q turn vectors alike, but their dot product is -1, so they compare unequal.
    friend bool operator==(Quaternion a, Quaternion b) { return Dot(a, b) > 0.999998987f; }
    friend bool operator!=(Quaternion a, Quaternion b) { return !(a == b); }
};

// Column-major: element (row r, column c) at index r + 4c.
struct Matrix4x4
{
    // The order of declaration is the index order, column after column. get_Item, set_Item and
    // operator* step through these members from m00 by pointer, so they must not be reordered or
    // have anything placed between them.
    float m00, m10, m20, m30, m01, m11, m21, m31, m02, m12, m22, m32, m03, m13, m23, m33;

    // Row 1, column 3 becomes index 13, which is m13. Only the combined index is range-checked, so
    // the caller must keep row within 0 to 3: row 4 of column 0 would name m01.
    float get_Item(int32_t row, int32_t column) const { return get_Item(row + column * 4); }
    void set_Item(int32_t row, int32_t column, float value) { set_Item(row + column * 4, value); }
    float get_Item(int32_t index) const;
    void set_Item(int32_t index, float value);
    // Four consecutive indices; column 3 is 12 to 15, where MultiplyPoint3x4 finds the translation
    // in its first three entries.
    Vector4 GetColumn(int32_t i) const { return {get_Item(4 * i), get_Item(4 * i + 1), get_Item(4 * i + 2), get_Item(4 * i + 3)}; }
    // A row is spread over the columns, hence the steps of 4: row 1 fills indices 1, 5, 9 and 13.
    // i must be 0 to 3.
    void SetRow(int32_t i, Vector4 v)
    {
        set_Item(i, v.x);
        set_Item(i + 4, v.y);
        set_Item(i + 8, v.z);
        set_Item(i + 12, v.w);
    }
    // Rotates, scales and translates a point, skipping the bottom row and the division by w. That
    // is exact for matrices whose bottom row is (0, 0, 0, 1), but not for projections.
    Vector3 MultiplyPoint3x4(Vector3 p) const
    {
        return {m03 + ((p.x * m00 + p.y * m01) + p.z * m02), m13 + ((p.x * m10 + p.y * m11) + p.z * m12),
                m23 + ((p.x * m20 + p.y * m21) + p.z * m22)};
    }
    Matrix4x4 get_inverse() const { return Inverse(*this); }
    // Replaces the whole matrix; nothing of its former content remains.
    void SetTRS(Vector3 position, Quaternion rotation, Vector3 scale) { *this = TRS(position, rotation, scale); }
    int32_t GetHashCode() const;
    bool Equals(const ScriptRuntime::Object* other) const;
    ScriptRuntime::String* ToString() const;

    static Matrix4x4 Inverse(Matrix4x4 m);
    static Matrix4x4 TRS(Vector3 position, Quaternion rotation, Vector3 scale);
    static Matrix4x4 get_identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

    friend Matrix4x4 operator*(const Matrix4x4& l, const Matrix4x4& r);
};

// Forwards to the engine's random generator and holds no state of its own.
struct Random
{
    static float Range(float min, float max);
    // Argument types choose the overload: two ints come here, two floats go to the version above.
    // Changing a literal from 1 to 1.0f on both arguments therefore switches the kind of result.
    static int32_t Range(int32_t min, int32_t max) { return RandomRangeInt(min, max); }
    static int32_t RandomRangeInt(int32_t min, int32_t max);
    static float get_value();
};

// An axis-aligned box kept as its centre and half its size. Sizes and corners are derived on
// demand, so the getters and setters convert by a factor of two.
struct Bounds
{
    Vector3 center, extents;

    // Takes the full size, whereas a brace list would take the half size directly.
    static Bounds Make(Vector3 center, Vector3 size) { return {center, size * 0.5f}; }
    Vector3 get_size() const { return extents * 2.0f; }
    void set_size(Vector3 v) { extents = v * 0.5f; }
    Vector3 get_min() const { return center - extents; }
    Vector3 get_max() const { return center + extents; }
    // The centre is derived from the new extents, so they must be set first. Corners (0, 0, 0) and
    // (4, 2, 2) give extents (2, 1, 1) and centre (2, 1, 1). Corners are not sorted, so min above
    // max gives negative extents.
    void SetMinMax(Vector3 min, Vector3 max)
    {
        extents = (max - min) * 0.5f;
        center = min + extents;
    }
    // Grows the box just enough to contain the point. Both corners are computed from the old
    // fields and passed by value before SetMinMax overwrites anything. Since the old box is kept,
    // start from a first point rather than an empty box at the origin if the origin should not be
    // included.
    void Encapsulate(Vector3 point) { SetMinMax(Vector3::Min(center - extents, point), Vector3::Max(center + extents, point)); }
    int32_t GetHashCode() const { return center.GetHashCode() ^ (extents.GetHashCode() << 2); }
    bool Equals(const ScriptRuntime::Object* other) const;
    ScriptRuntime::String* ToString() const;

    // Uses the tolerant vector comparison, so boxes that differ by rounding match here but not in
    // Equals.
    friend bool operator==(const Bounds& a, const Bounds& b) { return a.center == b.center && a.extents == b.extents; }
    friend bool operator!=(const Bounds& a, const Bounds& b) { return !(a == b); }
};

// A name as the engine's id of it.
struct PropertyName
{
    int32_t id;
};

// Wraps a bare int32; both conversions pass the bits through unchanged.
struct LayerMask
{
    int32_t mask;

    int32_t get_value() const { return mask; }
    static LayerMask FromInt(int32_t value) { return {value}; }
};

struct Ray
{
    Vector3 origin, direction;

    // Normalizing the direction makes the distance in GetPoint a true length: direction (0, 0, 5)
    // and distance 2 end 2 units away, not 10. A direction too short to normalize becomes zero,
    // and GetPoint then returns the origin for finite distances. A brace list skips this step.
    static Ray Make(Vector3 origin, Vector3 direction) { return {origin, direction.get_normalized()}; }
    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
    ScriptRuntime::String* ToString() const;
};

// Stored as one corner and a size; the max edges are derived. The size may be negative, which
// Contains and the plain Overlaps do not correct for.
struct Rect
{
    float x, y, width, height;

    static Rect MinMaxRect(float xmin, float ymin, float xmax, float ymax) { return {xmin, ymin, xmax - xmin, ymax - ymin}; }
    Vector2 get_position() const { return {x, y}; }
    Vector2 get_size() const { return {width, height}; }
    Vector2 get_center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    Vector2 get_max() const { return {x + width, y + height}; }
    float get_xMin() const { return x; }
    float get_yMin() const { return y; }
    float get_xMax() const { return width + x; }
    float get_yMax() const { return height + y; }
    // Moves the left edge and leaves the right one in place. The width must be updated first,
    // while x is still the old edge: x 2 and width 8 set to 4 give width 6 and x 4, and the right
    // edge stays at 10.
    void set_xMin(float v)
    {
        width = (width + x) - v;
        x = v;
    }
    void set_yMin(float v)
    {
        height = (height + y) - v;
        y = v;
    }
    // Changes only the width, so x stays put. A value left of x makes the width negative.
    void set_xMax(float v) { width = v - x; }
    void set_yMax(float v) { height = v - y; }
    // The min edges belong to the rectangle and the max edges do not, so a point on the border of
    // two adjoining rectangles falls in just one. Zero or negative sizes contain nothing.
    bool Contains(Vector2 p) const { return x <= p.x && p.x < x + width && y <= p.y && p.y < y + height; }
    bool Contains(Vector3 p) const { return Contains(ToVector2(p)); }
    static Rect OrderMinMax(Rect r);
    // All comparisons are strict, so touching is not overlapping: spans 0 to 5 and 5 to 10 give
    // false because 5 < 5 fails.
    bool Overlaps(Rect o) const { return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height; }
    // With allowInverse, both rectangles are put in order first, so negative sizes count as the
    // area they cover.
    bool Overlaps(Rect o, bool allowInverse) const { return allowInverse ? OrderMinMax(*this).Overlaps(OrderMinMax(o)) : Overlaps(o); }
    int32_t GetHashCode() const
    {
        using Detail::FloatBits;
        // The fields are mixed in the order x, width, y, height, not in the order they are
        // declared; keep it if hashes have to stay the same.
        return FloatBits(x) ^ (FloatBits(width) << 2) ^ (FloatBits(y) >> 2) ^ (FloatBits(height) >> 1);
    }
    bool Equals(const ScriptRuntime::Object* other) const;
    ScriptRuntime::String* ToString() const;

    // Exact, unlike the tolerant comparison of the vectors. A NaN field makes a rectangle unequal
    // even to itself here, while Equals treats NaN as equal to NaN.
    friend bool operator==(const Rect& a, const Rect& b) { return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height; }
    friend bool operator!=(const Rect& a, const Rect& b) { return !(a == b); }
};

// A 128-bit value as four words, equal only when all four match.
struct Hash128
{
    uint32_t u32_0, u32_1, u32_2, u32_3;

    ScriptRuntime::String* ToString() const;
    bool Equals(const ScriptRuntime::Object* other) const;
    // Equal values give equal hashes, but the order of the words is lost, so values with exchanged
    // words collide and need operator== to tell them apart.
    int32_t GetHashCode() const { return int32_t(u32_0 ^ u32_1 ^ u32_2 ^ u32_3); }
    friend bool operator==(const Hash128& a, const Hash128& b)
    {
        return a.u32_0 == b.u32_0 && a.u32_1 == b.u32_1 && a.u32_2 == b.u32_2 && a.u32_3 == b.u32_3;
    }
};

struct RangeInt
{
    int32_t start, length;

    // One past the last element. Adding as unsigned makes overflow wrap instead of being
    // undefined: start 2147483647 with length 1 gives -2147483648.
    int32_t get_end() const { return int32_t(uint32_t(start) + uint32_t(length)); }
};
} // namespace VororEngine
