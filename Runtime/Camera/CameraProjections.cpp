/*
 * Converts points between world, camera, viewport and screen space with the camera's projection
 * and view matrices. World to clip is projection times view, and the way back goes through the
 * full inverse of that product. The z of a screen point is its distance along the view direction
 * in world units, not a depth buffer value, so the result of a projection can be fed back in. Two
 * shared helpers do the work and report failure with false and a zero vector.
 */
#include <cmath>
#include "Runtime/Camera/Camera.h"

namespace
{
    constexpr float kTinyW = 1e-7f;

    float RowDot(const Matrix4x4f& m, int row, float x, float y, float z, float w)
    {
        return m.Get(row, 0) * x + m.Get(row, 1) * y + m.Get(row, 2) * z + m.Get(row, 3) * w;
    }

    Matrix4x4f Inverse(const Matrix4x4f& m)
    {
        Matrix4x4f out;
        // A matrix that can't be inverted becomes all zeros. Every w computed from it is then 0,
        // so the kTinyW tests in the callers catch the failure.
        if (!InvertMatrix4x4Full(m, out))
            out.SetZero();
        return out;
    }

    bool ProjectPoint(const Vector3f& p, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip, const RectInt& viewport, Vector3f& out)
    {
        // In a perspective view w is 0 in the plane through the camera, where the division has no
        // result. Points behind the camera still project and return true; their negative z tells
        // them apart.
        const float w = RowDot(worldToClip, 3, p.x, p.y, p.z, 1);
        if (std::fabs(w) <= kTinyW)
        {
            out = Vector3f(0, 0, 0);
            return false;
        }
        // Maps -1..1 onto the viewport: 0.5 in a viewport starting at 100 and 800 wide gives 100 +
        // 1.5 * 400 = 700.
        out.x = float(viewport.x) + (RowDot(worldToClip, 0, p.x, p.y, p.z, 1) / w + 1.0f) * float(viewport.width) * 0.5f;
        out.y = float(viewport.y) + (RowDot(worldToClip, 1, p.x, p.y, p.z, 1) / w + 1.0f) * float(viewport.height) * 0.5f;
        // Axis 2 points backward, so the minus sign makes distances in front of the camera
        // positive.
        out.z = -Dot(p - cameraToWorld.GetPosition(), cameraToWorld.GetAxis(2));
        return true;
    }

    bool UnprojectPoint(const Vector3f& s, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld, const RectInt& viewport, Vector3f& out)
    {
        out = Vector3f(0, 0, 0);
        if (viewport.width == 0 || viewport.height == 0)
            return false;
        // Undoes the mapping of ProjectPoint: 700 in the same viewport gives 600 * 2 / 800 - 1 =
        // 0.5.
        const float e = (s.x - float(viewport.x)) * 2.0f / float(viewport.width) - 1.0f;
        const float f = (s.y - float(viewport.y)) * 2.0f / float(viewport.height) - 1.0f;
        // The 0.95 just picks some point of the pixel's line inside the clip range; the requested
        // distance is applied at the end.
        const float w = RowDot(clipToWorld, 3, e, f, 0.95f, 1);
        if (std::fabs(w) <= kTinyW)
            return false;
        const Vector3f q(RowDot(clipToWorld, 0, e, f, 0.95f, 1) / w, RowDot(clipToWorld, 1, e, f, 0.95f, 1) / w, RowDot(clipToWorld, 2, e, f, 0.95f, 1) / w);
        const Vector3f position = cameraToWorld.GetPosition();
        const Vector3f axis = cameraToWorld.GetAxis(2);
        const Vector3f d = q - position;
        const float t = -Dot(d, axis);
        if (std::fabs(t) < 1e-6f)
            return false;
        // The inverse of an affine matrix keeps 0, 0, 0, 1 as its last row, while a perspective
        // one doesn't.
        const bool orthographic = clipToWorld.Get(3, 0) == 0 && clipToWorld.Get(3, 1) == 0 && clipToWorld.Get(3, 2) == 0 && clipToWorld.Get(3, 3) == 1;
        // With the sample at t = 50 and a wanted distance of 10, orthographic slides it 40 units
        // back along the axis, and perspective shortens the line from the camera to a fifth.
        out = orthographic ? q + (t - s.z) * axis : position + d * (s.z / t);
        return true;
    }
}

Matrix4x4f Camera::GetWorldToClipMatrix()
{
    Matrix4x4f m = GetProjectionMatrix();
    m *= GetWorldToCameraMatrix();
    return m;
}

Vector3f Camera::WorldToScreenPoint(const Vector3f& p, bool* ok)
{
    Vector3f out;
    const bool done = ProjectPoint(p, GetCameraToWorldMatrix(), GetWorldToClipMatrix(), GetScreenViewportRectInt(), out);
    if (ok != nullptr)
        *ok = done;
    return out;
}

Vector3f Camera::ScreenToViewportPoint(const Vector3f& p) const
{
    // An empty rect yields 0 on that axis instead of a division by zero; z passes through
    // unchanged.
    const Rectf r = GetCameraRect();
    return Vector3f(r.width != 0 ? (p.x - r.x) / r.width : 0.0f, r.height != 0 ? (p.y - r.y) / r.height : 0.0f, p.z);
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& p)
{
    return ScreenToViewportPoint(WorldToScreenPoint(p));
}

Vector3f Camera::ScreenToWorldPoint(const Vector3f& p, bool* ok)
{
    Vector3f out;
    const bool done = UnprojectPoint(p, GetCameraToWorldMatrix(), Inverse(GetWorldToClipMatrix()), GetScreenViewportRectInt(), out);
    if (ok != nullptr)
        *ok = done;
    return out;
}

Vector3f Camera::ViewportToWorldPoint(const Vector3f& v)
{
    const Rectf r = GetCameraRect();
    return ScreenToWorldPoint(Vector3f(r.x + v.x * r.width, r.y + v.y * r.height, v.z));
}

Vector3f Camera::ViewportToCameraPoint(const Vector3f& v)
{
    const Matrix4x4f inverse = Inverse(GetProjectionMatrix());
    const float d = (v.z - m_NearClip) / m_FarClip;
    const float x = 2 * v.x - 1, y = 2 * v.y - 1, z = 2 * d - 1;
    const float w = RowDot(inverse, 3, x, y, z, 1);
    if (std::fabs(w) <= kTinyW)
        return Vector3f(0, 0, v.z);
    return Vector3f(RowDot(inverse, 0, x, y, z, 1) / w, RowDot(inverse, 1, x, y, z, 1) / w, v.z);
}

Ray Camera::ScreenPointToRay(float x, float y)
{
    // Returned whenever a point can't be unprojected: from the camera position along world +Z,
    // whatever the camera's rotation.
    const Ray fallback{ GetTransformPosition(), Vector3f(0, 0, 1) };
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    const Matrix4x4f clipToWorld = Inverse(GetWorldToClipMatrix());
    const RectInt viewport = GetScreenViewportRectInt();
    Ray ray;
    if (!UnprojectPoint(Vector3f(x, y, m_NearClip), cameraToWorld, clipToWorld, viewport, ray.origin))
        return fallback;
    // Orthographic rays are parallel, so one direction serves every pixel. Perspective needs a
    // second point, 1000 units beyond the near plane, to get the slope.
    if (m_Orthographic)
    {
        ray.direction = Normalize(-cameraToWorld.GetAxis(2));
        return ray;
    }
    Vector3f far;
    if (!UnprojectPoint(Vector3f(x, y, m_NearClip + 1000.0f), cameraToWorld, clipToWorld, viewport, far))
        return fallback;
    ray.direction = Normalize(far - ray.origin);
    return ray;
}

void Camera::CalculateFrustumCorners(const Rectf& r, float distance, Vector3f out[4])
{
    const Matrix4x4f inverse = Inverse(GetProjectionMatrix());
    // The rect is in viewport units from 0 to 1. Corners run from (x, y) up, across and down
    // again, and callers rely on that order in `out`.
    const float corners[4][2] = { { r.x, r.y }, { r.x, r.y + r.height }, { r.x + r.width, r.y + r.height }, { r.x + r.width, r.y } };
    for (int i = 0; i < 4; ++i)
    {
        const float x = 2 * corners[i][0] - 1, y = 2 * corners[i][1] - 1;
        const float w = RowDot(inverse, 3, x, y, 0.95f, 1);
        Vector3f c(0, 0, 0);
        if (std::fabs(w) > kTinyW)
            c = Vector3f(RowDot(inverse, 0, x, y, 0.95f, 1) / w, RowDot(inverse, 1, x, y, 0.95f, 1) / w, -RowDot(inverse, 2, x, y, 0.95f, 1) / w);
        // Stretches the corner until its forward z equals `distance`: (2, 1, 4) at 10 becomes (5,
        // 2.5, 10). A corner with z 0 can't be scaled and stays as it is.
        out[i] = c.z != 0 ? c * (distance / c.z) : c;
    }
}

float Camera::GetFarPlaneWidth()
{
    const Rectf r = GetCameraRect();
    // Measures between the two corners of the rect's lower edge, both at the far distance.
    const Vector3f a = ScreenToWorldPoint(Vector3f(r.x, r.y, m_FarClip));
    const Vector3f b = ScreenToWorldPoint(Vector3f(r.x + r.width, r.y, m_FarClip));
    return Magnitude(b - a);
}
