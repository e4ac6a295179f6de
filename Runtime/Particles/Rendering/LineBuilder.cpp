#include "Runtime/Particles/Rendering/LineBuilder.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The unit normal of a camera-space segment in x-y; false when it has no extent there.
    bool SideOf(const Vector3f& a, const Vector3f& b, Vector2f& out)
    {
        const float dx = b.x - a.x, dy = b.y - a.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        if (!(length > 1e-12f))
            return false;
        out = Vector2f(-dy / length, dx / length);
        return true;
    }
}

LineBuilder::LineBuilder(MemLabel label) : cameraPoints(label), segmentLengths(label), sides(label), joints(label) {}

float LineBuilder::Prepare(const Matrix4x4f& toCamera, const Vector3f* points, uint32_t count)
{
    cameraPoints.resize_uninitialized(count);
    segmentLengths.resize_uninitialized(count);
    sides.resize_uninitialized(count);
    joints.resize_uninitialized(count > 2 ? count - 2 : 0);
    float total = 0.0f;
    for (uint32_t k = 0; k < count; ++k)
    {
        cameraPoints[k] = toCamera.MultiplyPoint3(points[k]);
        segmentLengths[k] = k == 0 ? 0.0f : Magnitude(cameraPoints[k] - cameraPoints[k - 1]);
        total += segmentLengths[k];
    }
    // Each point takes its outgoing segment's side (the last its incoming one);
    // a segment seen end-on keeps the side before it.
    Vector2f side(0.0f, 1.0f);
    bool found = false;
    for (uint32_t k = 0; k + 1 < count && !found; ++k)
        found = SideOf(cameraPoints[k], cameraPoints[k + 1], side);
    for (uint32_t k = 0; k < count; ++k)
    {
        Vector2f s;
        const uint32_t a = k + 1 < count ? k : (k > 0 ? k - 1 : 0);
        if (a + 1 < count && SideOf(cameraPoints[a], cameraPoints[a + 1], s))
            side = s;
        sides[k] = side;
    }
    for (uint32_t k = 1; k + 1 < count; ++k)
    {
        const Vector2f in = sides[k - 1], out = sides[k];
        Vector2f sum(in.x + out.x, in.y + out.y);
        const float length = std::sqrt(sum.x * sum.x + sum.y * sum.y);
        if (!(length > 1e-6f))
        {
            joints[k - 1] = out;
            continue;
        }
        sum = Vector2f(sum.x / length, sum.y / length);
        // Longer at a bend so that the ribbon keeps its width; a hairpin is held to 4×.
        const float cosine = std::max(sum.x * out.x + sum.y * out.y, 0.25f);
        joints[k - 1] = Vector2f(sum.x / cosine, sum.y / cosine);
    }
    return std::max(total, 1e-6f);
}

LineBuilderVertex* LineBuilder::EmitVertex(LineBuilderVertex* out, const Matrix4x4f& toWorld, const Vector3f& cameraPosition, ColorRGBA32 color,
    float u, float v)
{
    out->position = toWorld.MultiplyPoint3(cameraPosition);
    out->color = color;
    out->u = u;
    out->v = v;
    return out + 1;
}
