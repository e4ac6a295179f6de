/*
 * Builds the planes that bound every place from which a caster can shadow the view frustum.
 * Frustum planes that the light leaves through are kept, those it enters through are dropped, and
 * each edge between a kept and a dropped plane gets a new plane stretched towards the light. A
 * caster wholly behind one of the results can be left out.
 */
#include <cmath>
#include "Runtime/Camera/Shadows/Shadows.h"

namespace
{
// Clip-space directions of the frustum planes: left, right, bottom, top, near, far.
const Vector3f kPlaneDirection[6] = { { -1, 0, 0 }, { 1, 0, 0 }, { 0, -1, 0 }, { 0, 1, 0 }, { 0, 0, -1 }, { 0, 0, 1 } };
// Side planes in the order their shared edges go round.
const int kSideWalk[4] = { 0, 2, 1, 3 };

struct EdgeContext
{
    bool orthographic;
    const Matrix4x4f* clipToWorld;
    Vector3f cameraPosition;
    bool directional;
    Vector3f lightVector;
    float nearFraction, farFraction;
    const Plane* planes;
};

Vector3f Unproject(const EdgeContext& c, const Vector3f& clip)
{
    Vector3f p;
    if (!c.clipToWorld->PerspectiveMultiplyPoint3(clip, p))
        p = Vector3f(0, 0, 0);
    // Perspective points are pulled along their ray from the camera: with a far fraction of 0.5, a
    // far corner 100 units away ends up at 50. Orthographic points stay as they are.
    if (!c.orthographic)
        p = c.cameraPosition + (p - c.cameraPosition) * (clip.z < 0 ? c.nearFraction : c.farFraction);
    return p;
}

// The plane through the edge shared by planes a and b and the light, facing into the volume.
bool EdgePlane(const EdgeContext& c, int a, int b, int third, Plane& out)
{
    // Adding two plane directions gives the middle of their shared edge in clip space. Left and
    // bottom give (-1, -1, 0), and with far as the third the ends are (-1, -1, -1) and (-1, -1,
    // 1).
    const Vector3f mid = kPlaneDirection[a] + kPlaneDirection[b];
    const Vector3f p0 = Unproject(c, mid - kPlaneDirection[third]);
    const Vector3f p1 = Unproject(c, mid + kPlaneDirection[third]);
    Vector3f edge = p1 - p0;
    const float length = Magnitude(edge);
    edge = length < 1e-5f ? Vector3f(0, 0, 0) : edge / length;
    const Vector3f n = Cross(edge, c.directional ? c.lightVector : c.lightVector - p0);
    const float nl = Magnitude(n);
    // The light runs along the edge, or the edge has no length, so no plane is defined.
    if (nl < 0.001f)
        return false;
    Vector3f normal = n / nl;
    if (Dot(normal, c.planes[a].normal + c.planes[b].normal) < 0)
        normal = -normal;
    out = Plane(normal, -Dot(normal, p0));
    return true;
}
} // namespace

int CalculateShadowCasterCullPlanes(bool orthographic, const Plane frustum[6], const Matrix4x4f& clipToWorld, const Vector3f& cameraPosition,
    bool directional, const Vector3f& lightVector, Plane out[10], const bool skip[6], float nearFraction, float farFraction)
{
    Plane planes[6];
    bool selected[6], usable[6];
    int count = 0;
    for (int i = 0; i < 6; ++i)
    {
        planes[i] = frustum[i];
        // Plane normals point into the frustum. A negative value means a directional light travels
        // out through the plane, or a local light lies outside it.
        const float d = directional ? Dot(planes[i].normal, lightVector) : planes[i].GetDistanceToPoint(lightVector);
        if (directional)
        {
            selected[i] = d < 0;
            usable[i] = true;
        }
        else if (d <= -0.01f)
        {
            selected[i] = false;
            usable[i] = true;
        }
        else
        {
            selected[i] = true;
            // Within 0.01 of the plane a local light gives no dependable edge planes. At -0.005
            // the plane is kept but moved out by 0.005, so that it passes through the light.
            usable[i] = !(d < 0.01f);
            if (d < 0)
                planes[i].distance -= d;
        }
        if (selected[i] && !skip[i])
            out[count++] = planes[i];
    }
    const EdgeContext c{ orthographic, &clipToWorld, cameraPosition, directional, lightVector, nearFraction, farFraction, planes };
    // A skipped plane still counts as selected here, so leaving it out of the result does not
    // change which edges form the outline.
    auto silhouette = [&](int a, int b) { return selected[a] != selected[b] && usable[a] && usable[b]; };
    for (int k = 0; k < 4 && count < 10; ++k)
    {
        const int a = kSideWalk[k], b = kSideWalk[(k + 1) % 4];
        if (!skip[a] && silhouette(a, b) && EdgePlane(c, a, b, 5, out[count]))
            ++count;
    }
    // The near and far planes each meet all four sides; the next side in the walk gives the
    // direction the shared edge runs in.
    for (int a : { 4, 5 })
        for (int k = 0; k < 4 && count < 10; ++k)
        {
            const int b = kSideWalk[k];
            if (!skip[a] && silhouette(a, b) && EdgePlane(c, a, b, kSideWalk[(k + 1) % 4], out[count]))
                ++count;
        }
    return count;
}
