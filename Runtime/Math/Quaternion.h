/*
 * Defines the quaternion type and declares the rotation functions built on it, taking vectors,
 * Euler angles and matrices as input or output. Rotations are expected to be of unit length, but
 * neither the constructors nor the product enforces it; NormalizeSafe restores it. Functions that
 * return bool can fail on degenerate input, so the result must be checked before out is used.
 */
#pragma once

#include "Runtime/Math/Vector.h"

// A forward declaration is enough for references, and Matrix.h itself includes this header.
struct Matrix3x3f;

// w is the scalar part; q1·q2 applies q2 first.
struct Quaternionf
{
    float x, y, z, w;

    // Starts as the identity rotation, not as zeros.
    Quaternionf() : x(0), y(0), z(0), w(1) {}
    Quaternionf(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    // Relies on x, y, z and w being declared in this order, so that index 3 is w;
    // MatrixToQuaternion writes components this way.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
    // Compares exactly, so q and -q differ although they describe the same rotation.
    bool operator==(const Quaternionf& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }

    static Quaternionf identity() { return Quaternionf(0, 0, 0, 1); }
};

// Rotation orders: the axes applied in turn.
enum RotationOrder
{
    // The values index the six-row tables in EulerToQuaternion and QuaternionToEuler, so
    // renumbering them means reordering both.
    kOrderXYZ = 0,
    kOrderXZY = 1,
    kOrderYZX = 2,
    kOrderYXZ = 3,
    kOrderZXY = 4,
    kOrderZYX = 5,
};

// Hamilton product.
Quaternionf operator*(const Quaternionf& p, const Quaternionf& q);
inline float Dot(const Quaternionf& a, const Quaternionf& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
Quaternionf NormalizeSafe(const Quaternionf& q);
// q·v·q⁻¹ for a unit q, and the inverse rotation.
Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v);
// Negating x, y and z gives the conjugate, which is the inverse only when q has unit length.
inline Vector3f InverseRotateVectorByQuat(const Quaternionf& q, const Vector3f& v) { return RotateVectorByQuat(Quaternionf(-q.x, -q.y, -q.z, q.w), v); }

void MultiplyQuaternions3(const Quaternionf& a, const Quaternionf& b, const Quaternionf& c, Quaternionf& out);
// Orders outside 0…5 give the identity rotation / zero angles.
Quaternionf EulerToQuaternion(const Vector3f& euler, int order);
Vector3f QuaternionToEuler(const Quaternionf& q, int order);
void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& out);

void AxisAngleToMatrix3x3(Matrix3x3f& m, const Vector3f& axis, float angle);
void FromToRotation(const Vector3f& from, const Vector3f& to, Matrix3x3f& out);
Quaternionf FromToQuaternion(const Vector3f& from, const Vector3f& to);
bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f& out);
bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf& out);

Quaternionf Slerp(const Quaternionf& q1, const Quaternionf& q2, float t);
Vector3f SlerpVector3(const Vector3f& from, const Vector3f& to, float t);

Vector3f PerpendicularUnitVector(const Vector3f& v);
Vector3f NormalizeByLargestComponent(const Vector3f& v, float& invLenScaled, float& largest);
Vector3f NormalizeWithInverseLength(const Vector3f& v, float& invLength);
