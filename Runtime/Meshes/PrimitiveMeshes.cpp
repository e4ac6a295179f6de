#include "Runtime/Meshes/PrimitiveMeshes.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Vector.h"
#include "Runtime/Meshes/Mesh.h"

namespace
{
constexpr float kPi = 3.14159265358979f;
constexpr int kSegments = 24;    // around the y axis
constexpr int kSphereRings = 16; // from pole to pole
constexpr int kCapRings = 8;     // from a capsule's pole to its equator

struct Builder
{
    std::vector<Vector3f> positions, normals;
    std::vector<float> uvs, tangents;
    std::vector<uint32_t> indices;

    // `along` is the way u grows and `up` the way v grows on the surface;
    // the tangent is `along` made perpendicular to the normal.
    uint32_t Vertex(const Vector3f& p, const Vector3f& n, float u, float v, const Vector3f& along, const Vector3f& up)
    {
        Vector3f t = along - n * Dot(n, along);
        if (SqrMagnitude(t) < 1e-12f)
            t = Cross(n, std::fabs(n.y) < 0.9f ? Vector3f(0, 1, 0) : Vector3f(1, 0, 0));
        t = Normalize(t);
        positions.push_back(p);
        normals.push_back(n);
        uvs.insert(uvs.end(), { u, v });
        tangents.insert(tangents.end(), { t.x, t.y, t.z, Dot(Cross(n, t), up) < 0.0f ? -1.0f : 1.0f });
        return uint32_t(positions.size() - 1);
    }

    // Wound to face the way its vertices' normals do; a triangle without area
    // (at a pole) is left out.
    void Triangle(uint32_t a, uint32_t b, uint32_t c)
    {
        const Vector3f face = Cross(positions[b] - positions[a], positions[c] - positions[a]);
        if (SqrMagnitude(face) < 1e-12f)
            return;
        if (Dot(face, normals[a] + normals[b] + normals[c]) < 0.0f)
            std::swap(b, c);
        indices.insert(indices.end(), { a, b, c });
    }

    // Corners in order around the quad.
    void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
    {
        Triangle(a, b, c);
        Triangle(a, c, d);
    }

    // A point of a profile revolved around the y axis: its distance from the
    // axis, its height, its normal in the profile's plane (outwards, up), the
    // direction v grows in that plane, and its v.
    struct ProfilePoint
    {
        float radius, y, normalOut, normalUp, alongOut, alongUp, v;
    };

    // Rings of kSegments + 1 vertices (the seam twice, for u 0 and 1) joined by quads.
    void Lathe(const std::vector<ProfilePoint>& profile)
    {
        const uint32_t first = uint32_t(positions.size()), columns = kSegments + 1;
        for (const ProfilePoint& p : profile)
            for (int j = 0; j <= kSegments; ++j)
            {
                const float phi = 2.0f * kPi * float(j) / float(kSegments);
                const Vector3f out(std::cos(phi), 0, std::sin(phi)), around(-std::sin(phi), 0, std::cos(phi));
                const Vector3f up(0, 1, 0);
                Vertex(out * p.radius + up * p.y, Normalize(out * p.normalOut + up * p.normalUp), float(j) / float(kSegments), p.v, around,
                    out * p.alongOut + up * p.alongUp);
            }
        for (uint32_t i = 0; i + 1 < profile.size(); ++i)
            for (uint32_t j = 0; j < uint32_t(kSegments); ++j)
            {
                const uint32_t a = first + i * columns + j;
                Quad(a, a + 1, a + columns + 1, a + columns);
            }
    }

    // A disc of radius 0.5 at height y facing up (+1) or down (-1).
    void Disc(float y, float facing)
    {
        const Vector3f n(0, facing, 0), right(1, 0, 0), up(0, 0, facing);
        const uint32_t centre = Vertex(Vector3f(0, y, 0), n, 0.5f, 0.5f, right, up);
        for (int j = 0; j < kSegments; ++j)
        {
            const float phi = 2.0f * kPi * float(j) / float(kSegments);
            const float x = 0.5f * std::cos(phi), z = 0.5f * std::sin(phi);
            Vertex(Vector3f(x, y, z), n, x + 0.5f, z * facing + 0.5f, right, up);
        }
        for (int j = 0; j < kSegments; ++j)
            Triangle(centre, centre + 1 + uint32_t(j), centre + 1 + uint32_t((j + 1) % kSegments));
    }

    // A flat rectangle facing `n`, `width` along right = cross(n, up) and
    // `height` along up, in cells × cells quads.
    void Rectangle(const Vector3f& centre, const Vector3f& n, const Vector3f& up, float width, float height, int cells)
    {
        const Vector3f right = Cross(n, up);
        const uint32_t first = uint32_t(positions.size()), columns = uint32_t(cells) + 1;
        for (int row = 0; row <= cells; ++row)
            for (int column = 0; column <= cells; ++column)
            {
                const float u = float(column) / float(cells), v = float(row) / float(cells);
                Vertex(centre + right * ((u - 0.5f) * width) + up * ((v - 0.5f) * height), n, u, v, right, up);
            }
        for (uint32_t row = 0; row < uint32_t(cells); ++row)
            for (uint32_t column = 0; column < uint32_t(cells); ++column)
            {
                const uint32_t a = first + row * columns + column;
                Quad(a, a + 1, a + columns + 1, a + columns);
            }
    }
};

std::vector<Builder::ProfilePoint> SphereProfile()
{
    std::vector<Builder::ProfilePoint> profile;
    for (int i = 0; i <= kSphereRings; ++i)
    {
        const float theta = kPi * float(i) / float(kSphereRings);
        // The poles exactly on the axis: their rings collapse to one point.
        const float s = (i == 0 || i == kSphereRings) ? 0.0f : std::sin(theta), c = std::cos(theta);
        profile.push_back({ 0.5f * s, -0.5f * c, s, -c, c, s, float(i) / float(kSphereRings) });
    }
    return profile;
}

// Two half spheres, their equators 1 apart: the rings between them make the side.
std::vector<Builder::ProfilePoint> CapsuleProfile()
{
    std::vector<Builder::ProfilePoint> profile;
    for (int half = 0; half < 2; ++half)
        for (int i = 0; i <= kCapRings; ++i)
        {
            const int ring = half * kCapRings + i;
            const float theta = 0.5f * kPi * float(ring) / float(kCapRings);
            const float s = (ring == 0 || ring == 2 * kCapRings) ? 0.0f : std::sin(theta), c = std::cos(theta);
            const float y = (half == 0 ? -0.5f : 0.5f) - 0.5f * c;
            profile.push_back({ 0.5f * s, y, s, -c, c, s, (y + 1.0f) * 0.5f });
        }
    return profile;
}

// The icosahedron's faces split `levels` times, every vertex on a sphere
// made just large enough that the faces enclose the unit sphere.
void Icosphere(Builder& b, int levels)
{
    const float g = (1.0f + std::sqrt(5.0f)) * 0.5f;
    std::vector<Vector3f> points = { { -1, g, 0 }, { 1, g, 0 }, { -1, -g, 0 }, { 1, -g, 0 }, { 0, -1, g }, { 0, 1, g }, { 0, -1, -g },
        { 0, 1, -g }, { g, 0, -1 }, { g, 0, 1 }, { -g, 0, -1 }, { -g, 0, 1 } };
    for (Vector3f& p : points)
        p = Normalize(p);
    std::vector<uint32_t> faces = { 0, 11, 5, 0, 5, 1, 0, 1, 7, 0, 7, 10, 0, 10, 11, 1, 5, 9, 5, 11, 4, 11, 10, 2, 10, 7, 6, 7, 1, 8, 3, 9, 4,
        3, 4, 2, 3, 2, 6, 3, 6, 8, 3, 8, 9, 4, 9, 5, 2, 4, 11, 6, 2, 10, 8, 6, 7, 9, 8, 1 };
    for (int level = 0; level < levels; ++level)
    {
        std::map<std::pair<uint32_t, uint32_t>, uint32_t> middles;
        auto middle = [&](uint32_t i, uint32_t j) {
            const auto key = std::minmax(i, j);
            auto found = middles.find(key);
            if (found != middles.end())
                return found->second;
            points.push_back(Normalize(points[i] + points[j]));
            return middles[key] = uint32_t(points.size() - 1);
        };
        std::vector<uint32_t> split;
        for (size_t f = 0; f < faces.size(); f += 3)
        {
            const uint32_t a = faces[f], c = faces[f + 1], e = faces[f + 2];
            const uint32_t ac = middle(a, c), ce = middle(c, e), ea = middle(e, a);
            split.insert(split.end(), { a, ac, ea, c, ce, ac, e, ea, ce, ac, ce, ea });
        }
        faces.swap(split);
    }
    float nearest = 1.0f;
    for (size_t f = 0; f < faces.size(); f += 3)
    {
        const Vector3f& p = points[faces[f]];
        const Vector3f n = Normalize(Cross(points[faces[f + 1]] - p, points[faces[f + 2]] - p));
        nearest = std::min(nearest, std::fabs(Dot(n, p)));
    }
    const float radius = 1.0f / nearest;
    const uint32_t first = uint32_t(b.positions.size());
    for (const Vector3f& n : points)
    {
        const float phi = std::atan2(n.z, n.x);
        const float u = phi / (2.0f * kPi) + 0.5f, v = std::asin(std::max(-1.0f, std::min(1.0f, n.y))) / kPi + 0.5f;
        b.Vertex(n * radius, n, u, v, Vector3f(-std::sin(phi), 0, std::cos(phi)), Vector3f(0, 1, 0));
    }
    for (size_t f = 0; f < faces.size(); f += 3)
        b.Triangle(first + faces[f], first + faces[f + 1], first + faces[f + 2]);
}

// Flat faces from the apex at the origin to the base at z = 1; texture
// coordinates projected along z.
void Pyramid(Builder& b)
{
    const Vector3f apex(0, 0, 0), corners[4] = { { -1, -1, 1 }, { 1, -1, 1 }, { 1, 1, 1 }, { -1, 1, 1 } }, inside(0, 0, 0.75f);
    auto vertex = [&](const Vector3f& p, const Vector3f& n) {
        return b.Vertex(p, n, (p.x + 1.0f) * 0.5f, (p.y + 1.0f) * 0.5f, Vector3f(1, 0, 0), Vector3f(0, 1, 0));
    };
    for (int side = 0; side < 4; ++side)
    {
        const Vector3f& p = corners[side];
        const Vector3f& q = corners[(side + 1) % 4];
        Vector3f n = Normalize(Cross(p - apex, q - apex));
        if (Dot(n, apex - inside) < 0.0f)
            n = n * -1.0f;
        b.Triangle(vertex(apex, n), vertex(p, n), vertex(q, n));
    }
    const Vector3f n(0, 0, 1);
    b.Quad(vertex(corners[0], n), vertex(corners[1], n), vertex(corners[2], n), vertex(corners[3], n));
}

void Build(Builder& b, PrimitiveShape shape)
{
    const Vector3f x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    switch (shape)
    {
    case PrimitiveShape::kCube:
    {
        // Each face upright as seen from outside; the top and bottom turned towards +z and -z.
        const std::pair<Vector3f, Vector3f> faces[6] = { { x, y }, { x * -1.0f, y }, { z, y }, { z * -1.0f, y }, { y, z }, { y * -1.0f, z * -1.0f } };
        for (const auto& [n, up] : faces)
            b.Rectangle(n * 0.5f, n, up, 1.0f, 1.0f, 1);
        break;
    }
    case PrimitiveShape::kSphere:
        b.Lathe(SphereProfile());
        break;
    case PrimitiveShape::kCapsule:
        b.Lathe(CapsuleProfile());
        break;
    case PrimitiveShape::kCylinder:
        b.Lathe({ { 0.5f, -1.0f, 1, 0, 0, 1, 0.0f }, { 0.5f, 1.0f, 1, 0, 0, 1, 1.0f } });
        b.Disc(1.0f, 1.0f);
        b.Disc(-1.0f, -1.0f);
        break;
    case PrimitiveShape::kPlane:
        b.Rectangle(Vector3f(0, 0, 0), y, z, 10.0f, 10.0f, 10);
        break;
    case PrimitiveShape::kQuad:
        b.Rectangle(Vector3f(0, 0, 0), z * -1.0f, y, 1.0f, 1.0f, 1);
        break;
    case PrimitiveShape::kIcosphere:
        Icosphere(b, 2);
        break;
    case PrimitiveShape::kIcosahedron:
        Icosphere(b, 0);
        break;
    case PrimitiveShape::kPyramid:
        Pyramid(b);
        break;
    }
}
} // namespace

bool FindPrimitiveShape(const std::string& name, PrimitiveShape& out)
{
    static const std::pair<const char*, PrimitiveShape> kNames[] = { { "cube", PrimitiveShape::kCube }, { "sphere", PrimitiveShape::kSphere },
        { "capsule", PrimitiveShape::kCapsule }, { "cylinder", PrimitiveShape::kCylinder }, { "plane", PrimitiveShape::kPlane },
        { "quad", PrimitiveShape::kQuad }, { "icosphere", PrimitiveShape::kIcosphere }, { "icosahedron", PrimitiveShape::kIcosahedron },
        { "pyramid", PrimitiveShape::kPyramid } };
    for (const auto& [shapeName, shape] : kNames)
        if (name == shapeName)
        {
            out = shape;
            return true;
        }
    return false;
}

void BuildPrimitiveMesh(Mesh& mesh, PrimitiveShape shape)
{
    Builder b;
    Build(b, shape);
    const uint32_t count = uint32_t(b.positions.size());
    mesh.Clear(false);
    mesh.SetVertices(b.positions.data(), count);
    mesh.SetNormals(b.normals.data(), count);
    mesh.SetUVs(0, b.uvs.data(), 2, count);
    mesh.SetTangents(b.tangents.data(), count);
    mesh.SetIndices(b.indices.data(), uint32_t(b.indices.size()), 0, kPrimitiveTriangles, 0);
    mesh.RecalculateBounds();
}
