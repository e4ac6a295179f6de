/*
 * Builds, multiplies, classifies and inverts column-major 3×3 and 4×4 matrices that act on column
 * vectors, and applies them to strided arrays of vectors or points. Element (r, c) of a 4×4 matrix
 * sits at c * 4 + r, so the translation is in entries 12 to 14. A static object fills the shared
 * identity and zero matrices at start-up and registers the building of the truncating half tables.
 * The setters return the matrix itself, and the larger ones build on the smaller, as SetTRS does
 * on SetTR.
 */
#include "Runtime/Math/Matrix.h"

#include <cmath>
#include <cstring>
#include <utility>
#include "Runtime/Core/StaticInitializer.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Math/VectorKernels.h"

Matrix3x3f Matrix3x3f::identity;
Matrix3x3f Matrix3x3f::zero;
Matrix4x4f Matrix4x4f::identity;

void InitializeMathConstants()
{
    Matrix3x3f::identity.SetIdentity();
    std::memset(Matrix3x3f::zero.m_Data, 0, sizeof(Matrix3x3f::zero.m_Data));
    Matrix4x4f::identity.SetIdentity();
}

namespace
{
    void BuildTruncateTables(void*) { InitHalfTruncateTables(); }

    // The constants are ready before any other unit's start-up code runs that
    // could read them; the truncating half converter waits for the registry.
    struct MathUnitInitializer
    {
        MathUnitInitializer()
        {
            InitializeMathConstants();
            RegisterStaticInitializer(&BuildTruncateTables, nullptr, 0, nullptr);
        }
    } s_MathUnitInitializer;
}

// ---- Matrix3x3f ----

Matrix3x3f::Matrix3x3f(const Matrix4x4f& m)
{
    // Skips entries 3, 7 and 11, the bottom row of the first three columns.
    static const int kSource[9] = { 0, 1, 2, 4, 5, 6, 8, 9, 10 };
    for (int i = 0; i < 9; ++i)
        m_Data[i] = m.m_Data[kSource[i]];
}

Matrix3x3f& Matrix3x3f::SetIdentity()
{
    for (int i = 0; i < 9; ++i)
        m_Data[i] = (i % 4 == 0) ? 1.0f : 0.0f;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetAxisAngle(const Vector3f& axis, float angle)
{
    AxisAngleToMatrix3x3(*this, axis, angle);
    return *this;
}

// Goes through the general 4×4 inverse, with the same array as input and output. A singular matrix
// becomes all zeros and gives false.
bool Matrix3x3f::Invert()
{
    Matrix4x4f m(*this);
    bool ok = InvertMatrix4x4Full(m.m_Data, m.m_Data);
    *this = Matrix3x3f(m);
    return ok;
}

// The inverse transpose is what carries normals through a non-uniform scale. After a failed
// inversion the transposed result is still zero.
bool Matrix3x3f::InvertTranspose()
{
    bool ok = Invert();
    Transpose();
    return ok;
}

void Matrix3x3f::Transpose()
{
    std::swap(Get(0, 1), Get(1, 0));
    std::swap(Get(0, 2), Get(2, 0));
    std::swap(Get(1, 2), Get(2, 1));
}

Matrix3x3f& Matrix3x3f::operator*=(const Matrix3x3f& other)
{
    for (int i = 0; i < 3; ++i)
    {
        // The whole old row is read before any of it is replaced.
        float v[3] = { Get(i, 0), Get(i, 1), Get(i, 2) };
        for (int j = 0; j < 3; ++j)
            Get(i, j) = v[0] * other.Get(0, j) + v[1] * other.Get(1, j) + v[2] * other.Get(2, j);
    }
    return *this;
}

namespace
{
    // The upper 3×3 of a column-major matrix whose columns are Stride apart.
    template<int Stride>
    Vector3f MultiplyColumns(const float* m, const Vector3f& v)
    {
        Vector3f r;
        for (int i = 0; i < 3; ++i)
            r[i] = m[i] * v.x + m[Stride + i] * v.y + m[2 * Stride + i] * v.z;
        return r;
    }
}

Vector3f Matrix3x3f::MultiplyVector3(const Vector3f& v) const
{
    return MultiplyColumns<3>(m_Data, v);
}

// ---- Matrix4x4f construction ----

Matrix4x4f::Matrix4x4f(const Matrix3x3f& m)
{
    SetIdentity();
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
}

Matrix4x4f& Matrix4x4f::SetIdentity()
{
    for (int i = 0; i < 16; ++i)
        m_Data[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetZero()
{
    std::memset(m_Data, 0, sizeof(m_Data));
    return *this;
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& s)
{
    SetZero();
    m_Data[0] = s.x;
    m_Data[5] = s.y;
    m_Data[10] = s.z;
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& t)
{
    SetIdentity();
    m_Data[12] = t.x;
    m_Data[13] = t.y;
    m_Data[14] = t.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPositionAndBasis(const Vector3f& pos, const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    const Vector3f* cols[4] = { &x, &y, &z, &pos };
    for (int c = 0; c < 4; ++c)
    {
        Get(0, c) = cols[c]->x;
        Get(1, c) = cols[c]->y;
        Get(2, c) = cols[c]->z;
        Get(3, c) = c == 3 ? 1.0f : 0.0f;
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    return SetPositionAndBasis(Vector3f(0, 0, 0), x, y, z);
}

// The vectors become rows instead of columns, which for an orthonormal basis is the inverse of
// SetBasis.
Matrix4x4f& Matrix4x4f::SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    SetBasis(x, y, z);
    return Transpose();
}

// Expects a unit quaternion, since nothing is normalised here. For a quarter turn about z, z and w
// are about 0.7071, so zz and wz are about 1 and the first column becomes (0, 1, 0): x turns into
// y.
void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& out)
{
    // Each product is a·(2b) so that the rounding matches the 4×4 form.
    float x = q.x * 2.0f, y = q.y * 2.0f, z = q.z * 2.0f;
    float xx = q.x * x, yy = q.y * y, zz = q.z * z;
    float xy = q.x * y, xz = q.x * z, yz = q.y * z;
    float wx = q.w * x, wy = q.w * y, wz = q.w * z;
    out.m_Data[0] = 1.0f - (yy + zz);
    out.m_Data[1] = xy + wz;
    out.m_Data[2] = xz - wy;
    out.m_Data[3] = xy - wz;
    out.m_Data[4] = 1.0f - (xx + zz);
    out.m_Data[5] = yz + wx;
    out.m_Data[6] = xz + wy;
    out.m_Data[7] = yz - wx;
    out.m_Data[8] = 1.0f - (xx + yy);
}

void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& out)
{
    Matrix3x3f r;
    QuaternionToMatrix3x3(q, r);
    out = Matrix4x4f(r);
}

Matrix4x4f& Matrix4x4f::SetTR(const Vector3f& t, const Quaternionf& q)
{
    QuaternionToMatrix(q, *this);
    m_Data[12] = t.x;
    m_Data[13] = t.y;
    m_Data[14] = t.z;
    return *this;
}

// Scaling the rotation's columns gives translation × rotation × scale, so the scale acts first.
// The translation column is left out of the loop and stays unscaled.
Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& t, const Quaternionf& q, const Vector3f& s)
{
    SetTR(t, q);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) *= s[c];
    return *this;
}

// ---- Projections ----

Matrix4x4f& Matrix4x4f::SetPerspectiveCotan(float cotangent, float zNear, float zFar)
{
    // The view looks down negative z, and w becomes -z. Depth maps to −1 at the near plane and +1
    // at the far plane: at z = -zNear the third row gives -zNear, divided by w = zNear.
    SetZero();
    m_Data[0] = cotangent;
    m_Data[5] = cotangent;
    float depth = zNear - zFar;
    Get(2, 2) = (zNear + zFar) / depth;
    Get(2, 3) = 2.0f * zNear * zFar / depth;
    Get(3, 2) = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspective(float fovYDegrees, float aspect, float zNear, float zFar)
{
    // Half the field of view in radians; 90 degrees gives a cotangent of about 1. Only the x scale
    // is then divided by the aspect, so the angle is the vertical one.
    float h = fovYDegrees * 0.5f / 360.0f * 2.0f * 3.1415927f;
    float s, c;
    sincosf(h, &s, &c);
    float f = c / s;
    SetPerspectiveCotan(f, zNear, zFar);
    m_Data[0] = f / aspect;
    return *this;
}

// Takes top before bottom, while SetOrtho takes bottom before top.
Matrix4x4f& Matrix4x4f::SetFrustum(float left, float right, float top, float bottom, float zNear, float zFar)
{
    SetZero();
    float w = right - left, h = top - bottom, d = zFar - zNear;
    Get(0, 0) = 2.0f * zNear / w;
    Get(0, 2) = (left + right) / w;
    Get(1, 1) = 2.0f * zNear / h;
    Get(1, 2) = (top + bottom) / h;
    Get(2, 2) = -(zNear + zFar) / d;
    Get(2, 3) = -(2.0f * zFar * zNear) / d;
    Get(3, 2) = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    SetZero();
    float w = right - left, h = top - bottom, d = zFar - zNear;
    Get(0, 0) = 2.0f / w;
    Get(0, 3) = -(left + right) / w;
    Get(1, 1) = 2.0f / h;
    Get(1, 3) = -(bottom + top) / h;
    Get(2, 2) = -2.0f / d;
    Get(2, 3) = -(zNear + zFar) / d;
    Get(3, 3) = 1.0f;
    return *this;
}

void Matrix4x4f::AdjustDepthRange(float origNear, float newNear, float newFar)
{
    // A bottom row of 0, 0, 0, 1 means no perspective divide, so only the depth entries need to
    // change.
    bool ortho = Get(3, 0) == 0.0f && Get(3, 1) == 0.0f && Get(3, 2) == 0.0f && Get(3, 3) == 1.0f;
    if (ortho)
    {
        float d = newFar - newNear;
        Get(2, 2) = -2.0f / d;
        Get(2, 3) = -(newNear + newFar) / d;
        return;
    }
    // Undoes SetFrustum: the scales give the near plane's width and height, and gx is right /
    // width. Scaling the edges by newNear / origNear keeps the view angles. With origNear 1, a
    // width of 2 and gx 0.5 the edges are −1 and 1; a new near plane at 2 moves them to −2 and 2.
    float width = 2.0f * origNear / Get(0, 0);
    float height = 2.0f * origNear / Get(1, 1);
    float gx = (Get(0, 2) + 1.0f) * 0.5f;
    float gy = (Get(1, 2) + 1.0f) * 0.5f;
    float scale = newNear / origNear;
    SetFrustum(width * (gx - 1.0f) * scale, width * gx * scale, height * gy * scale, height * (gy - 1.0f) * scale, newNear, newFar);
}

// ---- Products and queries ----

Matrix4x4f& Matrix4x4f::operator*=(const Matrix4x4f& other)
{
    // this is both the first operand and the destination, so the product relies on
    // MultiplyMatrices4x4 allowing that overlap.
    MultiplyMatrices4x4(this, &other, this);
    return *this;
}

// Treats both bottom rows as 0, 0, 0, 1 without reading them, so it suits affine matrices only.
// out is written while a and b are still being read and must be a separate matrix.
void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    for (int c = 0; c < 4; ++c)
    {
        for (int r = 0; r < 3; ++r)
        {
            float v = a.Get(r, 0) * b.Get(0, c) + a.Get(r, 1) * b.Get(1, c) + a.Get(r, 2) * b.Get(2, c);
            out.Get(r, c) = c == 3 ? v + a.Get(r, 3) : v;
        }
        out.Get(3, c) = c == 3 ? 1.0f : 0.0f;
    }
}

float Matrix4x4f::GetDeterminant() const
{
    // Sum over the 24 permutations of the columns, all in double.
    static const int kPerm[24][4] = {
        { 0, 1, 2, 3 }, { 0, 1, 3, 2 }, { 0, 2, 1, 3 }, { 0, 2, 3, 1 }, { 0, 3, 1, 2 }, { 0, 3, 2, 1 },
        { 1, 0, 2, 3 }, { 1, 0, 3, 2 }, { 1, 2, 0, 3 }, { 1, 2, 3, 0 }, { 1, 3, 0, 2 }, { 1, 3, 2, 0 },
        { 2, 0, 1, 3 }, { 2, 0, 3, 1 }, { 2, 1, 0, 3 }, { 2, 1, 3, 0 }, { 2, 3, 0, 1 }, { 2, 3, 1, 0 },
        { 3, 0, 1, 2 }, { 3, 0, 2, 1 }, { 3, 1, 0, 2 }, { 3, 1, 2, 0 }, { 3, 2, 0, 1 }, { 3, 2, 1, 0 },
    };
    double sum = 0.0;
    for (const int* p : kPerm)
    {
        // The parity of the inversions gives a term its sign: 1, 0, 2, 3 has one inversion and is
        // subtracted.
        int inversions = 0;
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j)
                inversions += p[i] > p[j];
        double product = 1.0;
        for (int r = 0; r < 4; ++r)
            product *= double(Get(r, p[r]));
        sum += (inversions & 1) ? -product : product;
    }
    return float(sum);
}

Matrix4x4f& Matrix4x4f::Transpose()
{
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c)
            std::swap(Get(r, c), Get(c, r));
    return *this;
}

bool Matrix4x4f::CompareApproximately(const Matrix4x4f& other, float epsilon) const
{
    // Written as a negated comparison so that a NaN element counts as different.
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(m_Data[i] - other.m_Data[i]) <= epsilon))
            return false;
    return true;
}

// Multiplies a scale on the right, so it acts before the existing transform; the translation
// column stays as it is.
Matrix4x4f& Matrix4x4f::Scale(const Vector3f& v)
{
    for (int r = 0; r < 4; ++r)
    {
        Get(r, 0) *= v.x;
        Get(r, 1) *= v.y;
        Get(r, 2) *= v.z;
    }
    return *this;
}

Vector3f Matrix4x4f::MultiplyVector3(const Vector3f& v) const
{
    return MultiplyColumns<4>(m_Data, v);
}

Vector3f Matrix4x4f::MultiplyPoint3(const Vector3f& p) const
{
    Vector3f v = MultiplyVector3(p);
    return Vector3f(v.x + m_Data[12], v.y + m_Data[13], v.z + m_Data[14]);
}

bool Matrix4x4f::PerspectiveMultiplyPoint3(const Vector3f& p, Vector3f& out) const
{
    Vector3f v = MultiplyPoint3(p);
    float w = m_Data[3] * p.x + m_Data[7] * p.y + m_Data[11] * p.z + m_Data[15];
    // A point with w near zero has no finite projection, so out is set to the origin and the
    // caller is told by the result.
    if (std::fabs(w) <= 1e-7f)
    {
        out = Vector3f(0, 0, 0);
        return false;
    }
    float inv = 1.0f / w;
    out = v * inv;
    return true;
}

// Looks at squared axis lengths first, then at the ratio of longest to shortest. A scale of (2, 2,
// 2) has ratio 1 and is uniform, (1, 1, 2) has ratio 2 and is not. A zero axis is sorted out
// before the division.
int ClassifyMatrixScale(const Matrix4x4f& m, float epsilon)
{
    float l0 = SqrMagnitude(m.GetAxis(0)), l1 = SqrMagnitude(m.GetAxis(1)), l2 = SqrMagnitude(m.GetAxis(2));
    float lo = std::min(l0, std::min(l1, l2));
    float hi = std::max(l0, std::max(l1, l2));
    if (lo >= 1.0f - epsilon && hi <= 1.0f + epsilon)
        return kNoScaleTransform;
    if (lo == 0.0f)
        return kNonUniformScaleTransform;
    return std::sqrt(hi) / std::sqrt(lo) < 1.0f + epsilon ? kUniformScaleTransform : kNonUniformScaleTransform;
}

void CopyMatrix4x4(const float* src, float* dst)
{
    std::memmove(dst, src, 16 * sizeof(float));
}

// ---- Inverses ----

bool InvertMatrix4x4Full(const float* m, float* out)
{
    // Gauss elimination on the matrix with the identity beside it. Rows are swapped through the
    // pointers in r, so no elements are moved.
    float rows[4][8];
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 4; ++c)
        {
            rows[i][c] = m[c * 4 + i];
            rows[i][c + 4] = i == c ? 1.0f : 0.0f;
        }
    float* r[4] = { rows[0], rows[1], rows[2], rows[3] };

    for (int k = 0; k < 4; ++k)
    {
        // Bottom-up pairwise pivot choice; ties keep the current order.
        for (int i = 3; i > k; --i)
            if (std::fabs(r[i][k]) > std::fabs(r[i - 1][k]))
                std::swap(r[i], r[i - 1]);
        // After the pivot choice a zero here means the column has nothing left to eliminate with:
        // the matrix is singular.
        if (r[k][k] == 0.0f)
        {
            std::memset(out, 0, 16 * sizeof(float));
            return false;
        }
        for (int i = k + 1; i < 4; ++i)
        {
            float f = r[i][k] / r[k][k];
            // Column k below the pivot is not cleared, because later steps never read it again.
            for (int j = k + 1; j < 4; ++j)
                r[i][j] -= f * r[k][j];
            for (int j = 4; j < 8; ++j)
                if (r[k][j] != 0.0f)
                    r[i][j] -= f * r[k][j];
        }
    }

    // Back substitution from the last row up. The rows below are already finished, so only the
    // right half needs updating before the division by the pivot.
    for (int k = 3; k >= 0; --k)
    {
        for (int i = 3; i > k; --i)
            for (int j = 4; j < 8; ++j)
                r[k][j] -= r[i][j] * r[k][i];
        float s = 1.0f / r[k][k];
        for (int j = 4; j < 8; ++j)
            r[k][j] *= s;
    }

    // out is written only after m has been copied and used, so both may be the same array, as
    // Matrix3x3f::Invert needs.
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 4; ++c)
            out[c * 4 + i] = r[i][c + 4];
    return true;
}

bool InvertMatrix4x4Affine(const Matrix4x4f& in, Matrix4x4f& out)
{
    auto e = [&](int r, int c) { return in.Get(r, c); };
    float products[6] = {
        e(0, 0) * e(1, 1) * e(2, 2),
        e(1, 0) * e(2, 1) * e(0, 2),
        e(2, 0) * e(0, 1) * e(1, 2),
        -e(2, 0) * e(1, 1) * e(0, 2),
        -e(1, 0) * e(0, 1) * e(2, 2),
        -e(0, 0) * e(2, 1) * e(1, 2),
    };
    // Separate partial sums keep cancellation to the single final addition.
    float pos = 0.0f, neg = 0.0f;
    for (float p : products)
    {
        if (p > -0.0f)
            pos += p;
        else
            neg += p;
    }
    // Only the upper 3×3 enters the determinant, as the bottom row is taken to be 0, 0, 0, 1.
    float det = pos + neg;
    float det2 = det * det;
    // Rejects determinants smaller than about 3.2e-13 in size. A uniform scale of 1e-4 has
    // determinant 1e-12 and passes; 5e-5 has 1.25e-13 and gives the zero matrix.
    if (double(det2) < 1e-25)
    {
        out.SetZero();
        return false;
    }
    float inv = 1.0f / det;
    // The transposed cofactors divided by the determinant. The elements of in are still read after
    // out is first written, so unlike in InvertMatrix4x4Full the two must be different matrices.
    out.Get(0, 0) = (e(1, 1) * e(2, 2) - e(2, 1) * e(1, 2)) * inv;
    out.Get(1, 0) = -(e(1, 0) * e(2, 2) - e(2, 0) * e(1, 2)) * inv;
    out.Get(2, 0) = (e(1, 0) * e(2, 1) - e(2, 0) * e(1, 1)) * inv;
    out.Get(0, 1) = -(e(0, 1) * e(2, 2) - e(2, 1) * e(0, 2)) * inv;
    out.Get(1, 1) = (e(0, 0) * e(2, 2) - e(2, 0) * e(0, 2)) * inv;
    out.Get(2, 1) = -(e(0, 0) * e(2, 1) - e(2, 0) * e(0, 1)) * inv;
    out.Get(0, 2) = (e(0, 1) * e(1, 2) - e(1, 1) * e(0, 2)) * inv;
    out.Get(1, 2) = -(e(0, 0) * e(1, 2) - e(1, 0) * e(0, 2)) * inv;
    out.Get(2, 2) = (e(0, 0) * e(1, 1) - e(1, 0) * e(0, 1)) * inv;
    // The inverse's translation is the negated original one, passed through the inverted 3×3 just
    // computed.
    Vector3f t(e(0, 3), e(1, 3), e(2, 3));
    for (int r = 0; r < 3; ++r)
        out.Get(r, 3) = -(out.Get(r, 0) * t.x + out.Get(r, 1) * t.y + out.Get(r, 2) * t.z);
    out.Get(3, 0) = out.Get(3, 1) = out.Get(3, 2) = 0.0f;
    out.Get(3, 3) = 1.0f;
    return true;
}

// ---- Strided transforms ----

namespace
{
    // Strides are in bytes, and what lies between the vectors is left untouched. memcpy avoids any
    // alignment demand on the data. Each vector is read whole before it is written, so working in
    // place with equal strides is possible.
    template<class Op>
    void TransformStrided(const void* in, int inStride, void* out, int outStride, int count, Op op)
    {
        const char* src = static_cast<const char*>(in);
        char* dst = static_cast<char*>(out);
        for (int i = 0; i < count; ++i, src += inStride, dst += outStride)
        {
            Vector3f v;
            std::memcpy(&v, src, sizeof(v));
            v = op(v);
            std::memcpy(dst, &v, sizeof(v));
        }
    }
}

// Leaves out the translation, as suits directions; TransformPointsStrided adds it.
void TransformVectorsStrided(const Matrix4x4f& m, const void* in, int inStride, void* out, int outStride, int count)
{
    TransformStrided(in, inStride, out, outStride, count, [&](const Vector3f& v) { return m.MultiplyVector3(v); });
}

void TransformPointsStrided(const Matrix4x4f& m, const void* in, int inStride, void* out, int outStride, int count)
{
    TransformStrided(in, inStride, out, outStride, count, [&](const Vector3f& v) { return m.MultiplyPoint3(v); });
}
