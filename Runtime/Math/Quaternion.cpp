/*
 * Converts rotations between quaternions, Euler angles, matrices and direction pairs, and
 * interpolates quaternions and vectors. Several conversions go through a matrix: FromToQuaternion
 * and LookRotationToQuaternion build a Matrix3x3f and hand it to MatrixToQuaternion, and
 * SlerpVector3 rotates with one from AxisAngleToMatrix3x3. The functions share no mutable state.
 * Angles are in radians, and most of the formulas hold only for unit input, which is mostly left
 * to the caller; degenerate cases are caught by small thresholds ahead of the divisions they would
 * upset.
 */
#include "Runtime/Math/Quaternion.h"

#include <algorithm>
#include <cmath>
#include "Runtime/Math/Matrix.h"

Quaternionf operator*(const Quaternionf& p, const Quaternionf& q)
{
    return Quaternionf(
        p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y,
        p.w * q.y + p.y * q.w + p.z * q.x - p.x * q.z,
        p.w * q.z + p.z * q.w + p.x * q.y - p.y * q.x,
        p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z);
}

// The conjugate stands in for the inverse, which holds only for a unit q; a q of length 2 would
// also scale the result by 4.
Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v)
{
    const Quaternionf p = q * Quaternionf(v.x, v.y, v.z, 0) * Quaternionf(-q.x, -q.y, -q.z, q.w);
    return Vector3f(p.x, p.y, p.z);
}

Quaternionf NormalizeSafe(const Quaternionf& q)
{
    float len = std::sqrt(Dot(q, q));
    // Too short to carry a direction, and dividing by it could yield infinities or NaN, so the
    // identity is returned.
    if (len < 1e-5f)
        return Quaternionf::identity();
    return Quaternionf(q.x / len, q.y / len, q.z / len, q.w / len);
}

void MultiplyQuaternions3(const Quaternionf& a, const Quaternionf& b, const Quaternionf& c, Quaternionf& out)
{
    // The whole product is computed before the assignment, so out may be the same object as a, b
    // or c.
    out = (a * b) * c;
}

Quaternionf EulerToQuaternion(const Vector3f& euler, int order)
{
    float s[3], c[3];
    // A quaternion stores the sine and cosine of half the turn, hence the 0.5.
    for (int i = 0; i < 3; ++i)
        sincosf(euler[i] * 0.5f, &s[i], &c[i]);
    Quaternionf qx(s[0], 0, 0, c[0]), qy(0, s[1], 0, c[1]), qz(0, 0, s[2], c[2]);
    // The outermost (last applied) rotation comes first in the product.
    const Quaternionf* factors[6][3] = {
        { &qz, &qy, &qx }, { &qy, &qz, &qx }, { &qx, &qz, &qy },
        { &qz, &qx, &qy }, { &qy, &qx, &qz }, { &qx, &qy, &qz },
    };
    // Must come before factors is indexed, as the table has just six rows.
    if (order < 0 || order > 5)
        return Quaternionf::identity();
    Quaternionf out;
    MultiplyQuaternions3(*factors[order][0], *factors[order][1], *factors[order][2], out);
    return out;
}

namespace
{
    float Asin2(float s)
    {
        // s is half the sine of the middle angle. Rounding can push 2·s slightly past 1, where
        // asin would return NaN, so it is clamped first.
        double v = std::clamp(2.0 * double(s), -1.0, 1.0);
        return float(std::asin(v));
    }
}

// Reads the angles off products of q's components, with one table row per order. For a 90° turn
// about z in order 0, q is (0, 0, 0.707, 0.707): s is 0, so the middle angle is 0, and the z angle
// is atan2(1, 0) = 90°. q must be of unit length, since s is compared with a fixed limit.
Vector3f QuaternionToEuler(const Quaternionf& q, int order)
{
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z, ww = q.w * q.w;
    const float xy = q.x * q.y, xz = q.x * q.z, xw = q.x * q.w;
    const float yz = q.y * q.z, yw = q.y * q.w, zw = q.z * q.w;
    // For a unit q, s lies within ±0.5, and ±0.5 means a middle angle of ±90°. This limit starts
    // the pole band about 0.11° short of that.
    const float kPole = 0.499999f;

    // Per order: the deciding term s, the middle angle's axis and sign, the
    // two general-case outer angles, and for the pole band the outer axis
    // forced to zero, the one recomputed and A, B, C, D.
    struct Row
    {
        float s;
        int middle;
        float middleSign;
        int outer0; float y0, x0;
        int outer1; float y1, x1;
        int zeroAxis, poleAxis;
        float A, B, C, D;
    };
    const Row rows[6] = {
        { xz - yw, 1, -1.0f, 0, 2 * (yz + xw), ww - xx - yy + zz, 2, 2 * (xy + zw), ww + xx - yy - zz,
          0, 2, xz - yw, yz + xw, xw - yz, xz + yw },
        { xy + zw, 2, 1.0f, 0, 2 * (xw - yz), ww - xx + yy - zz, 1, 2 * (yw - xz), ww + xx - yy - zz,
          0, 1, xy + zw, xw - yz, yz + xw, xy - zw },
        { xy - zw, 2, -1.0f, 0, 2 * (yz + xw), ww - xx + yy - zz, 1, 2 * (xz + yw), ww + xx - yy - zz,
          1, 0, xy - zw, xz + yw, yw - xz, xy + zw },
        { yz + xw, 0, 1.0f, 1, 2 * (yw - xz), ww - xx - yy + zz, 2, 2 * (zw - xy), ww - xx + yy - zz,
          1, 2, yz + xw, yw - xz, xz + yw, yz - xw },
        { yz - xw, 0, -1.0f, 1, 2 * (xz + yw), ww - xx - yy + zz, 2, 2 * (xy + zw), ww - xx + yy - zz,
          2, 1, xy + zw, xw - yz, yz + xw, xy - zw },
        { xz + yw, 1, 1.0f, 0, 2 * (xw - yz), ww - xx - yy + zz, 2, 2 * (zw - xy), ww + xx - yy - zz,
          2, 0, xz + yw, zw - xy, xy + zw, xz - yw },
    };
    if (order < 0 || order > 5)
        return Vector3f(0, 0, 0);
    const Row& r = rows[order];
    Vector3f e;
    e[r.middle] = r.middleSign * Asin2(r.s);
    if (std::fabs(r.s) < kPole)
    {
        e[r.outer0] = std::atan2(r.y0, r.x0);
        e[r.outer1] = std::atan2(r.y1, r.x1);
    }
    else
    {
        // At the pole both outer axes line up and only their combined turn is defined, so one
        // angle is set to zero and the other carries it all. The general atan2 pairs would both be
        // close to (0, 0) here.
        e[r.zeroAxis] = 0.0f;
        e[r.poleAxis] = std::atan2(r.A * r.C + r.B * r.D, r.B * r.C - r.A * r.D);
    }
    return e;
}

// Expects a pure rotation; scale in m would distort the trace and the square roots.
void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& q)
{
    float trace = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
    if (trace > 0.0f)
    {
        // For a rotation, trace + 1 equals 4w², so r is 2w. The identity has trace 3, giving r = 2
        // and w = 1.
        float r = std::sqrt(trace + 1.0f);
        q.w = r * 0.5f;
        float f = 0.5f / r;
        q.x = f * (m.Get(2, 1) - m.Get(1, 2));
        q.y = f * (m.Get(0, 2) - m.Get(2, 0));
        q.z = f * (m.Get(1, 0) - m.Get(0, 1));
    }
    else
    {
        static const int kNext[3] = { 1, 2, 0 };
        // Starting from the largest diagonal element keeps r well away from zero, and f divides by
        // it. A half turn about x has the diagonal (1, -1, -1), so i = 0, r = 2 and x = 1.
        int i = m.Get(1, 1) > m.Get(0, 0) ? 1 : 0;
        if (m.Get(2, 2) > m.Get(i, i))
            i = 2;
        // j and k follow i cyclically, which keeps the sign of w right for each choice of i.
        int j = kNext[i], k = kNext[j];
        float r = std::sqrt(m.Get(i, i) - m.Get(j, j) - m.Get(k, k) + 1.0f);
        q[i] = r * 0.5f;
        float f = 0.5f / r;
        q.w = f * (m.Get(k, j) - m.Get(j, k));
        q[j] = f * (m.Get(j, i) + m.Get(i, j));
        q[k] = f * (m.Get(k, i) + m.Get(i, k));
    }
    float len = std::sqrt(Dot(q, q));
    q = Quaternionf(q.x / len, q.y / len, q.z / len, q.w / len);
}

// Needs a unit axis, otherwise the result is not a rotation. A 90° turn about z has c = 0 and s =
// 1, so element (1, 0) is 1 and x is carried to y.
void AxisAngleToMatrix3x3(Matrix3x3f& m, const Vector3f& axis, float angle)
{
    float s, c;
    sincosf(angle, &s, &c);
    float t = 1.0f - c;
    float x = axis.x, y = axis.y, z = axis.z;
    m.Get(0, 0) = c + t * x * x;
    m.Get(1, 1) = c + t * y * y;
    m.Get(2, 2) = c + t * z * z;
    float txy = t * x * y, txz = t * x * z, tyz = t * y * z;
    m.Get(0, 1) = txy - s * z;
    m.Get(1, 0) = txy + s * z;
    m.Get(0, 2) = txz + s * y;
    m.Get(2, 0) = txz - s * y;
    m.Get(1, 2) = tyz - s * x;
    m.Get(2, 1) = tyz + s * x;
}

void FromToRotation(const Vector3f& from, const Vector3f& to, Matrix3x3f& out)
{
    // With unit inputs this is the cosine of the angle between them; the thresholds below depend
    // on that.
    float e = Dot(from, to);
    if (double(e) > 1.0 - 1e-6)
    {
        out.SetIdentity();
        return;
    }
    if (double(e) < -1.0 + 1e-6)
    {
        // Opposite vectors leave the rotation axis open, so a perpendicular u is picked. It
        // vanishes when from lies along x, hence the second candidate. The matrix negates from and
        // u and keeps l, a half turn about l: from = (1, 0, 0) gives the diagonal (-1, 1, -1).
        Vector3f u(0.0f, from.z, -from.y);
        if (SqrMagnitude(u) < 1e-6f)
            u = Vector3f(-from.z, 0.0f, from.x);
        u = Normalize(u);
        Vector3f l = Cross(u, from);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                out.Get(r, c) = l[r] * l[c] - from[r] * from[c] - u[r] * u[c];
        return;
    }
    Vector3f v = Cross(from, to);
    // For unit vectors Dot(v, v) is 1 - e², so h equals 1 / (1 + e). The early returns above keep
    // this from dividing by zero.
    float h = (1.0f - e) / Dot(v, v);
    float hvx = h * v.x, hvz = h * v.z, hvxy = hvx * v.y, hvxz = hvx * v.z, hvyz = hvz * v.y;
    out.Get(0, 0) = e + hvx * v.x;
    out.Get(0, 1) = hvxy - v.z;
    out.Get(0, 2) = hvxz + v.y;
    out.Get(1, 0) = hvxy + v.z;
    out.Get(1, 1) = e + h * v.y * v.y;
    out.Get(1, 2) = hvyz - v.x;
    out.Get(2, 0) = hvxz - v.y;
    out.Get(2, 1) = hvyz + v.x;
    out.Get(2, 2) = e + hvz * v.z;
}

Quaternionf FromToQuaternion(const Vector3f& from, const Vector3f& to)
{
    Matrix3x3f m;
    FromToRotation(from, to, m);
    Quaternionf q;
    MatrixToQuaternion(m, q);
    return q;
}

bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f& out)
{
    float len = Magnitude(forward);
    if (len < 1e-5f)
    {
        out.SetIdentity();
        return false;
    }
    Vector3f f = forward / len;
    // This fails when up is zero or parallel to forward, as no sideways axis can be derived. Up is
    // only a hint: u is recomputed below to be perpendicular to f.
    Vector3f r = Cross(up, f);
    float rl = Magnitude(r);
    if (rl < 1e-5f)
    {
        out.SetIdentity();
        return false;
    }
    r = r / rl;
    Vector3f u = Cross(f, r);
    if (std::fabs(Dot(u, u) - 1.0f) > 1e-6f)
        return false;
    const Vector3f* cols[3] = { &r, &u, &f };
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k)
            out.Get(k, c) = (*cols[c])[k];
    return true;
}

bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf& out)
{
    Matrix3x3f m;
    // On failure out keeps its previous value, because the matrix is discarded.
    if (!LookRotationToMatrix(forward, up, m))
        return false;
    MatrixToQuaternion(m, out);
    return true;
}

Quaternionf Slerp(const Quaternionf& q1, const Quaternionf& q2in, float t)
{
    Quaternionf q2 = q2in;
    float d = Dot(q1, q2);
    // q and -q are the same rotation; flipping the sign makes the blend take the shorter arc.
    if (d < 0.0f)
    {
        d = -d;
        q2 = Quaternionf(-q2.x, -q2.y, -q2.z, -q2.w);
    }
    // The angle here exceeds about 18°, so s is above 0.31 and dividing by it is stable. Closer
    // pairs take the linear blend below, which is then renormalised.
    if (d < 0.95f)
    {
        float angle = std::acos(d);
        float s = std::sin(angle);
        float a = std::sin((1.0f - t) * angle), b = std::sin(t * angle);
        Quaternionf r;
        for (int i = 0; i < 4; ++i)
            r[i] = (q2[i] * b + q1[i] * a) / s;
        return r;
    }
    Quaternionf r;
    for (int i = 0; i < 4; ++i)
        r[i] = q1[i] + (q2[i] - q1[i]) * t;
    float len = std::sqrt(Dot(r, r));
    for (int i = 0; i < 4; ++i)
        r[i] /= len;
    return r;
}

Vector3f SlerpVector3(const Vector3f& from, const Vector3f& to, float t)
{
    float la = Magnitude(from), lb = Magnitude(to);
    Vector3f linear = from * (1.0f - t) + to * t;
    if (la < 1e-5f || lb < 1e-5f)
        return linear;
    // Nearly parallel vectors have a cross product too short to give an axis, so they blend
    // linearly; nearly opposite ones turn about an arbitrary perpendicular. What remains for acos
    // is inside its domain.
    float cosAngle = Dot(from, to) / (la * lb);
    if (cosAngle > 0.99999f)
        return linear;
    Vector3f dir = from / la;
    Matrix3x3f m;
    if (cosAngle < -0.99999f)
        AxisAngleToMatrix3x3(m, PerpendicularUnitVector(dir), t * 3.1415927f);
    else
        AxisAngleToMatrix3x3(m, Normalize(Cross(from, to)), std::acos(cosAngle) * t);
    return m.MultiplyVector3(dir) * ((1.0f - t) * la + t * lb);
}

Vector3f PerpendicularUnitVector(const Vector3f& v)
{
    // For a unit v, whichever pair of components is chosen has squares summing to at least about
    // 0.5, so the root is never near zero.
    if (std::fabs(v.z) > 0.70710677f)
    {
        float k = 1.0f / std::sqrt(v.y * v.y + v.z * v.z);
        return Vector3f(0.0f, -v.z * k, v.y * k);
    }
    float k = 1.0f / std::sqrt(v.x * v.x + v.y * v.y);
    return Vector3f(-v.y * k, v.x * k, 0.0f);
}

Vector3f NormalizeByLargestComponent(const Vector3f& v, float& invLenScaled, float& largest)
{
    Vector3f a = Abs(v);
    Vector3f c = v;
    for (int i = 0; i < 3; ++i)
        if (a[i] <= 1e-5f)
        {
            a[i] = 0.0f;
            c[i] = 0.0f;
        }
    int k;
    if (a.y > a.x)
        k = a.z > a.y ? 2 : 1;
    else
        k = a.z > a.x ? 2 : 0;
    if (a[k] == 0.0f)
    {
        invLenScaled = 0.0f;
        largest = 1.0f;
        return Vector3f(0.0f, 1.0f, 0.0f);
    }
    // Dividing by the largest component first keeps the squares from overflowing or underflowing.
    // For (3, 0, 4), big is 4, r0 is 0.75 and l is 0.8, giving (0.6, 0, 0.8).
    float big = a[k];
    int i0 = (k + 1) % 3, i1 = (k + 2) % 3;
    float r0 = c[i0] / big, r1 = c[i1] / big;
    float l = float(1.0 / std::sqrt(double(r0) * r0 + double(r1) * r1 + 1.0));
    Vector3f out;
    out[i0] = r0 * l;
    out[i1] = r1 * l;
    out[k] = std::copysign(std::fabs(l), c[k]);
    invLenScaled = l;
    largest = big;
    return out;
}

Vector3f NormalizeWithInverseLength(const Vector3f& v, float& invLength)
{
    float l, big;
    Vector3f out = NormalizeByLargestComponent(v, l, big);
    // l is zero only for the fallback direction (0, 1, 0), returned when no component exceeds
    // 1e-5. Otherwise l / big is the inverse length: 0.8 / 4 = 0.2 for (3, 0, 4).
    invLength = l == 0.0f ? 0.0f : l / big;
    return out;
}
