/*
 * Provides the two, three and four component float vectors and the small inline functions the
 * maths code builds on. Default construction gives zeros, and the binary operators return new
 * values. Nothing here checks its input: infinities and NaN pass through the arithmetic, and
 * IsFinite is there for callers that must detect them.
 */
#pragma once

#include <cmath>

// Plain float records; every operation is written out so that the rounding
// order is visible at the call site.
struct Vector2f
{
    float x, y;

    Vector2f() : x(0), y(0) {}
    Vector2f(float x_, float y_) : x(x_), y(y_) {}
    friend Vector2f operator+(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x + b.x, a.y + b.y); }
    friend Vector2f operator-(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x - b.x, a.y - b.y); }
    friend Vector2f operator*(const Vector2f& a, float s) { return Vector2f(a.x * s, a.y * s); }
    // Exact comparison without a tolerance: −0 equals 0, and a NaN component makes the vector
    // unequal even to itself.
    bool operator==(const Vector2f& o) const { return x == o.x && y == o.y; }
};
inline bool IsFinite(const Vector2f& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

struct Vector3f
{
    float x, y, z;

    Vector3f() : x(0), y(0), z(0) {}
    Vector3f(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
    Vector3f& operator+=(const Vector3f& o) { x += o.x; y += o.y; z += o.z; return *this; }
    Vector3f& operator-=(const Vector3f& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    Vector3f& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    Vector3f operator-() const { return Vector3f(-x, -y, -z); }
    friend Vector3f operator+(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x + b.x, a.y + b.y, a.z + b.z); }
    friend Vector3f operator-(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x - b.x, a.y - b.y, a.z - b.z); }
    friend Vector3f operator*(const Vector3f& a, float s) { return Vector3f(a.x * s, a.y * s, a.z * s); }
    friend Vector3f operator*(float s, const Vector3f& a) { return Vector3f(a.x * s, a.y * s, a.z * s); }
    // Divides each component instead of multiplying by 1 / s, which would round twice and could
    // change the last bit.
    friend Vector3f operator/(const Vector3f& a, float s) { return Vector3f(a.x / s, a.y / s, a.z / s); }
    bool operator==(const Vector3f& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const Vector3f& o) const { return !(*this == o); }

    static const Vector3f zero;
};
inline bool IsFinite(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

struct Vector4f
{
    float x, y, z, w;

    // w starts at 0 like the rest, so a point that needs w = 1 must set it.
    Vector4f() : x(0), y(0), z(0), w(0) {}
    Vector4f(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    bool operator==(const Vector4f& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
};

inline float Dot(const Vector3f& a, const Vector3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Swapping the arguments flips the sign. Cross of (1, 0, 0) and (0, 1, 0) is (0, 0, 1), since the
// last component is 1·1 − 0·0.
inline Vector3f Cross(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline float SqrMagnitude(const Vector3f& v) { return Dot(v, v); }
inline float Magnitude(const Vector3f& v) { return std::sqrt(Dot(v, v)); }
// The length must not be zero: a zero vector gives 0 / 0, which is NaN in each component.
inline Vector3f Normalize(const Vector3f& v) { return v / Magnitude(v); }
inline Vector3f Scale(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z); }
inline Vector3f Abs(const Vector3f& v) { return Vector3f(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)); }
// Per component; a NaN in b is passed over.
inline Vector3f Min(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(b.x < a.x ? b.x : a.x, b.y < a.y ? b.y : a.y, b.z < a.z ? b.z : a.z);
}
// As in Min, a NaN in b is passed over, because the comparison is false and a's component is kept.
// A NaN in a stays for the same reason, so the order of the arguments matters.
inline Vector3f Max(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x < b.x ? b.x : a.x, a.y < b.y ? b.y : a.y, a.z < b.z ? b.z : a.z);
}
// q·s + (1 − s)·p: the engine's lerp of points.
inline Vector3f Lerp(const Vector3f& p, const Vector3f& q, float s) { return q * s + p * (1.0f - s); }
