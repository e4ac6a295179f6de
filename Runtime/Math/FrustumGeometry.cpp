/*
 * Builds and cuts frustum shapes: corners from an inverse view-projection, enclosing spheres, spot
 * light pyramids and polygons clipped by planes. The eight-corner arrays share one order, the near
 * face as 0 to 3 around the quad and the far face as 4 to 7, with i + 4 opposite i; slicing, the
 * slice sphere and the shadow face table rely on it. ClipByPlane does the cutting for both the
 * screen bounds and the shadow points, and the latter also uses its cut points to close the solid
 * between planes.
 */
#include "Runtime/Math/FrustumGeometry.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include "Runtime/Math/EngineServices.h"

void GetFrustumCorners(const Matrix4x4f& invViewProj, Vector3f out[8])
{
    static const float kCorner[4][2] = { { -1, -1 }, { 1, -1 }, { 1, 1 }, { -1, 1 } };
    for (int i = 0; i < 8; ++i)
    {
        // Normalised depth runs from −1 at the near face to 1 at the far face.
        Vector3f ndc(kCorner[i & 3][0], kCorner[i & 3][1], i < 4 ? -1.0f : 1.0f);
        invViewProj.PerspectiveMultiplyPoint3(ndc, out[i]);
    }
}

void InterpolateFrustumCorners(const Vector3f corners[8], Vector3f out[8], float a, float b)
{
    for (int i = 0; i < 4; ++i)
    {
        // Copies rather than references, so out may be the same array as corners.
        const Vector3f nearCorner = corners[i], farCorner = corners[i + 4];
        out[i] = Lerp(nearCorner, farCorner, a);
        out[i + 4] = Lerp(nearCorner, farCorner, b);
    }
}

void CircumsphereOf4Points(const Vector3f p[4], Vector3f& center, float& radius)
{
    Matrix4x4f a, dx, dy, dz, c;
    for (int i = 0; i < 4; ++i)
    {
        // Expands the sphere equation by determinants: each matrix gets one row per point, with
        // the squared length replacing one coordinate column in dx, dy and dz.
        const float len2 = SqrMagnitude(p[i]);
        const float rows[5][4] = {
            { p[i].x, p[i].y, p[i].z, 1 }, { len2, p[i].y, p[i].z, 1 }, { p[i].x, len2, p[i].z, 1 },
            { p[i].x, p[i].y, len2, 1 }, { len2, p[i].x, p[i].y, p[i].z },
        };
        Matrix4x4f* m[5] = { &a, &dx, &dy, &dz, &c };
        for (int k = 0; k < 5; ++k)
            for (int col = 0; col < 4; ++col)
                m[k]->Get(i, col) = rows[k][col];
    }
    // The points must not lie in one plane, since that makes this determinant, a divisor below,
    // zero.
    const double detA = a.GetDeterminant();
    const double half = 0.5 / detA;
    center = Vector3f(float(dx.GetDeterminant() * half), float(dy.GetDeterminant() * half), float(dz.GetDeterminant() * half));
    radius = std::sqrt(SqrMagnitude(center) - float(c.GetDeterminant() / detA));
}

void CalculateFrustumSliceSphere(const Vector3f corners[8], Vector3f& center, float& radius)
{
    // Four corners stand for all eight: in a frustum symmetric about its axis, a sphere centred on
    // that axis reaches equally far to every corner of a face.
    const Vector3f& p0 = corners[0];
    const Vector3f& p1 = corners[3];
    const Vector3f& p2 = corners[5];
    const Vector3f& p3 = corners[7];
    // The sphere on either diagonal, when it holds the other two points.
    const Vector3f* candidates[2][4] = { { &p2, &p3, &p0, &p1 }, { &p0, &p1, &p2, &p3 } };
    for (const auto& cand : candidates)
    {
        Vector3f c = (*cand[0] + *cand[1]) * 0.5f;
        float r2 = SqrMagnitude(*cand[0] - c);
        // The far corners 5 and 7 are tried first. If they lie 5 from the axis, and the near ones
        // lie 1 from it and 3 in front, 9 + 1 = 10 is within 25 and the far face alone sets the
        // sphere.
        if (SqrMagnitude(*cand[2] - c) <= r2 && SqrMagnitude(*cand[3] - c) <= r2)
        {
            center = c;
            radius = std::sqrt(r2);
            return;
        }
    }
    const Vector3f points[4] = { p0, p1, p2, p3 };
    CircumsphereOf4Points(points, center, radius);
}

void GetSpotLightPyramid(const Matrix4x4f& lightMatrix, Vector3f out[5], float range, float cotangent)
{
    // Half width of the base at full range: range 10 and cotangent 2 give 5.
    const float h = range / cotangent;
    const Vector3f x = lightMatrix.GetAxis(0) * h, y = lightMatrix.GetAxis(1) * h, z = lightMatrix.GetAxis(2) * range;
    const Vector3f p = lightMatrix.GetPosition();
    out[0] = p;
    out[1] = p - x - y + z;
    out[2] = p + x - y + z;
    out[3] = p + x + y + z;
    out[4] = p - x + y + z;
}

namespace
{
    // Sutherland–Hodgman against one plane. Only crossings that were found
    // are emitted, so no output vertex is ever left unset.
    size_t ClipByPlane(size_t count, const Vector3f* in, const Plane& plane, Vector3f* out, Vector3f* caps, size_t& capCount)
    {
        // Set before the early return, so callers can read it for a degenerate polygon too.
        capCount = 0;
        if (count < 3)
            return 0;
        size_t n = 0;
        // Each edge emits its crossing and its end point, never its start, so no vertex is
        // doubled. With corners 0 and 1 in front and 2 and 3 behind, the output is 1, hit, hit, 0.
        // An edge yields at most two vertices and one cap, so out needs 2 · count entries and caps
        // needs count; out must not overlap in.
        for (size_t k = 0; k < count; ++k)
        {
            const Vector3f& a = in[k];
            const Vector3f& b = in[(k + 1) % count];
            // A vertex exactly on the plane counts as in front.
            const bool aBehind = plane.GetDistanceToPoint(a) < 0.0f;
            const bool bBehind = plane.GetDistanceToPoint(b) < 0.0f;
            Vector3f hit;
            if (!aBehind && !bBehind)
                out[n++] = b;
            else if (aBehind != bBehind)
            {
                if (IntersectSegmentPlane(a, b, plane, hit))
                {
                    out[n++] = hit;
                    caps[capCount++] = hit;
                }
                if (!bBehind)
                    out[n++] = b;
            }
        }
        return n;
    }
}

bool ClipPolygonByPlane(int count, const Vector3f* in, const Plane& plane, uint8_t& outCount, Vector3f* out, int& capCount, Vector3f* capPoints)
{
    size_t caps = 0;
    size_t n = ClipByPlane(count > 0 ? size_t(count) : 0, in, plane, out, capPoints, caps);
    // Narrowed to a byte, so the clipped polygon must stay below 256 vertices.
    outCount = uint8_t(n);
    capCount = int(caps);
    return outCount != 0;
}

void ClipPolygonsScreenBounds(const Vector3f* points, const uint8_t* counts, int polygonCount, const Plane& plane,
    const Matrix4x4f& viewProj, MinMaxAABB& bounds)
{
    // One polygon at a time, so any number of polygons and vertices fits.
    Vector3f clipped[2 * 255], caps[255];
    for (int i = 0; i < polygonCount; ++i)
    {
        size_t capCount;
        const size_t n = ClipByPlane(counts[i], points, plane, clipped, caps, capCount);
        // Advances by the input count even when the polygon was clipped away, keeping points in
        // step with counts.
        points += counts[i];
        for (size_t k = 0; k < n; ++k)
        {
            Vector3f p;
            viewProj.PerspectiveMultiplyPoint3(clipped[k], p);
            // Grows the caller's box, which must therefore be initialised beforehand.
            bounds.Encapsulate(p);
        }
    }
    // Limits x and y to the screen and leaves depth alone. A box still empty stays empty, as its
    // infinities survive the clamp.
    bounds.m_Min.x = std::max(bounds.m_Min.x, -1.0f);
    bounds.m_Min.y = std::max(bounds.m_Min.y, -1.0f);
    bounds.m_Max.x = std::min(bounds.m_Max.x, 1.0f);
    bounds.m_Max.y = std::min(bounds.m_Max.y, 1.0f);
}

namespace
{
    // Where the ray v − s·dir (s ≥ 0) leaves the box; false when it never
    // runs inside it.
    bool RayExitFromBox(const Vector3f& v, const Vector3f& dir, const MinMaxAABB& box, Vector3f& exit)
    {
        // Starting at 0 ignores the part of the line behind v.
        float enter = 0.0f, leave = 1e30f;
        for (int i = 0; i < 3; ++i)
        {
            const float d = -dir[i];
            if (std::fabs(dir[i]) <= 1e-10f)
            {
                if (v[i] < box.m_Min[i] || v[i] > box.m_Max[i])
                    return false;
                continue;
            }
            // Slab test. For a box from 0 to 10, v = 4 and dir = 1, the parameters are 4 and −6,
            // so the ray leaves at 4, where the coordinate is 0.
            float t1 = (box.m_Min[i] - v[i]) / d, t2 = (box.m_Max[i] - v[i]) / d;
            enter = std::max(enter, std::min(t1, t2));
            leave = std::min(leave, std::max(t1, t2));
        }
        if (enter > leave || leave < 0.0f)
            return false;
        exit = v - dir * leave;
        return true;
    }
}

void CalculateShadowFocusPoints(const Vector3f corners[8], const Vector3f& lightDir, const MinMaxAABB& sceneBounds, dynamic_array<Vector3f>& out)
{
    // Each row walks around its quad, because the clipper joins consecutive points as edges.
    static const int kFaces[6][4] = { { 0, 1, 2, 3 }, { 7, 6, 5, 4 }, { 0, 3, 7, 4 }, { 1, 5, 6, 2 }, { 4, 5, 1, 0 }, { 6, 7, 3, 2 } };
    struct Polygons
    {
        std::vector<Vector3f> points;
        std::vector<size_t> counts;
    };
    Polygons current, next;
    for (const int* face : kFaces)
    {
        for (int k = 0; k < 4; ++k)
            current.points.push_back(corners[face[k]]);
        current.counts.push_back(4);
    }
    const Vector3f& mn = sceneBounds.m_Min;
    const Vector3f& mx = sceneBounds.m_Max;
    // Normals point into the bounds: with a minimum y of −2, a point at y = 3 has distance 5.
    const Plane planes[6] = {
        Plane(Vector3f(0, 1, 0), -mn.y), Plane(Vector3f(0, -1, 0), mx.y), Plane(Vector3f(1, 0, 0), -mn.x),
        Plane(Vector3f(-1, 0, 0), mx.x), Plane(Vector3f(0, 0, 1), -mn.z), Plane(Vector3f(0, 0, -1), mx.z),
    };
    size_t handled = 0;
    std::vector<Vector3f> clipped, caps, passCaps;
    for (int p = 0; p < 6; ++p)
    {
        // After the swap next holds the previous pass's input, so it is emptied first.
        next.points.clear();
        next.counts.clear();
        passCaps.clear();
        const Vector3f* src = current.points.data();
        for (size_t count : current.counts)
        {
            handled += count;
            clipped.resize(2 * count);
            caps.resize(count);
            // The polygons are a convex solid's faces and cuts: far fewer than 256 corners each.
            uint8_t n;
            int capCount;
            ClipPolygonByPlane(int(count), src, planes[p], n, clipped.data(), capCount, caps.data());
            src += count;
            if (n > 0)
            {
                next.points.insert(next.points.end(), clipped.begin(), clipped.begin() + n);
                next.counts.push_back(n);
            }
            passCaps.insert(passCaps.end(), caps.begin(), caps.begin() + capCount);
        }
        // The cut surface closes the volume for the planes still to come.
        if (p < 5 && !passCaps.empty())
        {
            next.points.insert(next.points.end(), passCaps.begin(), passCaps.end());
            next.counts.push_back(passCaps.size());
        }
        std::swap(current, next);
    }
    // Nothing of the frustum lies inside the bounds, so out is left as it was.
    if (current.counts.empty())
        return;
    out.reserve(out.size() + 2 * handled);
    for (const Vector3f& v : current.points)
    {
        out.push_back(v);
        Vector3f exit;
        // Adds the point where the path against lightDir leaves the bounds, so the result also
        // spans the space between the surviving corner and the light.
        if (RayExitFromBox(v, lightDir, sceneBounds, exit))
            out.push_back(exit);
    }
}
