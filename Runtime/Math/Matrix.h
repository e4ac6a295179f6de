/*
 * Holds 3×3 and 4×4 float matrices as flat column-major arrays and declares the free functions
 * that build, invert, classify and apply them. Both types expose their storage by row and column
 * through Get, or by flat position through operator[]. The Set methods return a matrix reference
 * so that calls can be chained, while the inversions return a bool that callers need to check. The
 * shared constants should be read only after InitializeMathConstants has filled them.
 */
#pragma once

#include <cstddef>
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector.h"

// Declared ahead because Matrix3x3f has a constructor that takes one by reference before the full
// type appears.
struct Matrix4x4f;

// Column-major: element (row r, column c) at index c·3 + r.
struct Matrix3x3f
{
    float m_Data[9];

    // Leaves all nine elements indeterminate: a local costs nothing to create but must be written
    // in full before it is read.
    Matrix3x3f() {}
    // explicit keeps a 4×4 matrix from being narrowed silently when passed where a 3×3 one is
    // expected.
    explicit Matrix3x3f(const Matrix4x4f& m);

    float& Get(int r, int c) { return m_Data[c * 3 + r]; }
    float Get(int r, int c) const { return m_Data[c * 3 + r]; }
    // The index is flat and runs down the columns: m[3] is row 0 of column 1, not the start of row
    // 1.
    float& operator[](int i) { return m_Data[i]; }
    float operator[](int i) const { return m_Data[i]; }

    Matrix3x3f& SetIdentity();
    Matrix3x3f& SetAxisAngle(const Vector3f& axis, float angle);
    bool Invert();
    bool InvertTranspose();
    void Transpose();
    Matrix3x3f& operator*=(const Matrix3x3f& other);
    Vector3f MultiplyVector3(const Vector3f& v) const;
    Vector3f GetColumn(int c) const { return Vector3f(m_Data[c * 3], m_Data[c * 3 + 1], m_Data[c * 3 + 2]); }

    // Shared and not const, so calling a setter on it would change the constant for every reader.
    static Matrix3x3f identity;
    static Matrix3x3f zero;
};

// Column-major with column vectors: element (row r, column c) at index c·4 + r,
// translation in indices 12, 13, 14.
struct Matrix4x4f
{
    float m_Data[16];

    Matrix4x4f() {}
    explicit Matrix4x4f(const Matrix3x3f& m);

    // Get(0, 3) reads index 3·4 + 0 = 12, the x translation.
    float& Get(int r, int c) { return m_Data[c * 4 + r]; }
    float Get(int r, int c) const { return m_Data[c * 4 + r]; }
    float& operator[](int i) { return m_Data[i]; }
    float operator[](int i) const { return m_Data[i]; }
    // Takes rows 0 to 2 of a column and leaves out row 3, which is why GetAxis(3) can serve as the
    // position.
    Vector3f GetAxis(int c) const { return Vector3f(m_Data[c * 4], m_Data[c * 4 + 1], m_Data[c * 4 + 2]); }
    Vector3f GetPosition() const { return GetAxis(3); }

    Matrix4x4f& SetIdentity();
    Matrix4x4f& SetZero();
    Matrix4x4f& SetScale(const Vector3f& s);
    Matrix4x4f& SetTranslate(const Vector3f& t);
    Matrix4x4f& SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetPositionAndBasis(const Vector3f& pos, const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetTR(const Vector3f& t, const Quaternionf& q);
    Matrix4x4f& SetTRS(const Vector3f& t, const Quaternionf& q, const Vector3f& s);

    Matrix4x4f& SetPerspective(float fovYDegrees, float aspect, float zNear, float zFar);
    Matrix4x4f& SetPerspectiveCotan(float cotangent, float zNear, float zFar);
    // Argument order: the third is the top plane, the fourth the bottom plane.
    Matrix4x4f& SetFrustum(float left, float right, float top, float bottom, float zNear, float zFar);
    // Bottom precedes top here, the reverse of SetFrustum; as all arguments are floats, a swapped
    // pair still compiles.
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);
    void AdjustDepthRange(float origNear, float newNear, float newFar);

    Matrix4x4f& operator*=(const Matrix4x4f& other);
    float GetDeterminant() const;
    Matrix4x4f& Transpose();
    bool CompareApproximately(const Matrix4x4f& other, float epsilon) const;
    Matrix4x4f& Scale(const Vector3f& v);

    Vector3f MultiplyPoint3(const Vector3f& p) const;
    Vector3f MultiplyVector3(const Vector3f& v) const;
    // m·(p, 1) divided by w; false (and zero) when |w| ≤ 1e-7.
    bool PerspectiveMultiplyPoint3(const Vector3f& p, Vector3f& out) const;

    static Matrix4x4f identity;
};

void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& out);
void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& out);
void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);
bool InvertMatrix4x4Full(const float* in, float* out);
bool InvertMatrix4x4Affine(const Matrix4x4f& in, Matrix4x4f& out);
inline bool InvertMatrix4x4Full(const Matrix4x4f& in, Matrix4x4f& out) { return InvertMatrix4x4Full(in.m_Data, out.m_Data); }

enum MatrixScaleKind { kNoScaleTransform = 0, kUniformScaleTransform = 1, kNonUniformScaleTransform = 2 };
int ClassifyMatrixScale(const Matrix4x4f& m, float epsilon);
void CopyMatrix4x4(const float* src, float* dst);

// Strides are in bytes; nothing happens for count ≤ 0.
void TransformVectorsStrided(const Matrix4x4f& m, const void* in, int inStride, void* out, int outStride, int count);
// Byte strides let points sit inside larger records: with inStride 32, element 2 is read at byte
// 64.
void TransformPointsStrided(const Matrix4x4f& m, const void* in, int inStride, void* out, int outStride, int count);

// Fills the matrix constants and registers the half-float truncation tables
// with the static-initialiser registry; idempotent.
void InitializeMathConstants();
