// A body's mass properties over Bullet: a mesh shape's centre of mass and
// inertia come from the solid its cooked mesh closes, whatever its winding,
// its split corners or its scale; an open mesh stands on its bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "shims/PhysicsKit/PhysicsKit.h"

namespace
{
namespace bullet_mass_tests
{
using namespace PhysicsKit;

struct Surface
{
    std::vector<Vec3> positions;
    std::vector<uint32_t> indices;
};

// A box from lo to hi: 8 shared corners, or 24 (four a face, as a rendered
// cube keeps them for its normals); outward winding unless `inward`.
Surface BoxSurface(Vec3 lo, Vec3 hi, bool split = false, bool inward = false)
{
    auto corner = [&](int i) { return Vec3{ (i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z }; };
    // Faces as corner quads, counter-clockwise seen from outside.
    const int faces[6][4] = { { 0, 2, 3, 1 }, { 4, 5, 7, 6 }, { 0, 1, 5, 4 }, { 2, 6, 7, 3 }, { 0, 4, 6, 2 }, { 1, 3, 7, 5 } };
    Surface s;
    for (int i = 0; i < 8 && !split; ++i)
        s.positions.push_back(corner(i));
    for (const auto& f : faces)
    {
        uint32_t q[4];
        for (int k = 0; k < 4; ++k)
        {
            if (split)
            {
                q[k] = uint32_t(s.positions.size());
                s.positions.push_back(corner(f[k]));
            }
            else
                q[k] = uint32_t(f[k]);
        }
        const uint32_t tris[6] = { q[0], q[1], q[2], q[0], q[2], q[3] };
        for (int k = 0; k < 6; k += 3)
        {
            s.indices.push_back(tris[k]);
            s.indices.push_back(inward ? tris[k + 2] : tris[k + 1]);
            s.indices.push_back(inward ? tris[k + 1] : tris[k + 2]);
        }
    }
    return s;
}

// The corner tetrahedron (0,0,0), (1,0,0), (0,1,0), (0,0,1).
Surface Tetrahedron()
{
    return Surface{ { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } }, { 0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3 } };
}

// One open square in the plane y = 0 from (0, 0) to (2, 1) in x, z.
Surface OpenSquare() { return Surface{ { { 0, 0, 0 }, { 2, 0, 0 }, { 2, 0, 1 }, { 0, 0, 1 } }, { 0, 2, 1, 0, 3, 2 } }; }

struct Case
{
    const char* what;
    Surface surface;
    bool convex;
    Vec3 scale;
    bool withBox; // a unit box primitive beside it at (2, 0, 0)
    Vec3 centre;
    std::array<float, 3> moments; // ascending
};

TEST(PhysicsKitBulletMass, AMeshShapesMassComesFromItsSolid)
{
    const float box211[3] = { 2.0f / 12, 5.0f / 12, 5.0f / 12 };
    const Case cases[] = {
        { "a 2 x 1 x 1 box beside the origin", BoxSurface({ 2, -0.5f, -0.5f }, { 4, 0.5f, 0.5f }), false, { 1, 1, 1 }, false, { 3, 0, 0 },
            { box211[0], box211[1], box211[2] } },
        { "the same box with its corners split by face", BoxSurface({ 2, -0.5f, -0.5f }, { 4, 0.5f, 0.5f }, true), false, { 1, 1, 1 }, false,
            { 3, 0, 0 }, { box211[0], box211[1], box211[2] } },
        { "the same box wound inwards", BoxSurface({ 2, -0.5f, -0.5f }, { 4, 0.5f, 0.5f }, false, true), false, { 1, 1, 1 }, false,
            { 3, 0, 0 }, { box211[0], box211[1], box211[2] } },
        { "a unit cube stretched to 2 x 1 x 1", BoxSurface({ 1, -0.5f, -0.5f }, { 2, 0.5f, 0.5f }), false, { 2, 1, 1 }, false, { 3, 0, 0 },
            { box211[0], box211[1], box211[2] } },
        { "the tetrahedron: its centroid, not its bounds' centre", Tetrahedron(), false, { 1, 1, 1 }, false, { 0.25f, 0.25f, 0.25f },
            { 0.0625f, 0.0625f, 0.1f } },
        { "the tetrahedron as a convex hull", Tetrahedron(), true, { 1, 1, 1 }, false, { 0.25f, 0.25f, 0.25f }, { 0.0625f, 0.0625f, 0.1f } },
        { "the 2 x 1 x 1 box as a convex hull", BoxSurface({ 2, -0.5f, -0.5f }, { 4, 0.5f, 0.5f }), true, { 1, 1, 1 }, false, { 3, 0, 0 },
            { box211[0], box211[1], box211[2] } },
        { "a unit cube mesh beside a unit box, half the mass each", BoxSurface({ -0.5f, -0.5f, -0.5f }, { 0.5f, 0.5f, 0.5f }), false,
            { 1, 1, 1 }, true, { 1, 0, 0 }, { 1.0f / 6, 7.0f / 6, 7.0f / 6 } },
        // Open: a solid box of its bounds (Bullet's bounds of a flat mesh keep a margin's depth).
        { "an open square stands on its bounds", OpenSquare(), false, { 1, 1, 1 }, false, { 1, 0, 0.5f }, { 1.0f / 12, 4.0f / 12, 5.0f / 12 } },
    };
    Kit& kit = GetKit();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        World* world = kit.CreateWorld(Vec3{ 0, -9.81f, 0 });
        Mesh* mesh = c.convex ? kit.CreateConvexMesh(c.surface.positions.data(), uint32_t(c.surface.positions.size()))
                              : kit.CreateTriangleMesh(c.surface.positions.data(), uint32_t(c.surface.positions.size()), c.surface.indices.data(),
                                    uint32_t(c.surface.indices.size()));
        ASSERT_NE(mesh, nullptr);
        Body* body = kit.CreateBody(world, nullptr);
        Shape* shape = kit.CreateMeshShape(world, mesh, c.scale, nullptr);
        ASSERT_NE(shape, nullptr);
        kit.AttachShape(shape, body, Pose{ { 0, 0, 0 }, { 0, 0, 0, 1 } });
        Shape* box = nullptr;
        if (c.withBox)
        {
            box = kit.CreateBox(world, Vec3{ 0.5f, 0.5f, 0.5f }, nullptr);
            kit.AttachShape(box, body, Pose{ { 2, 0, 0 }, { 0, 0, 0, 1 } });
        }
        kit.SetMassFromShapes(body, 1.0f, true);
        const Vec3 centre = kit.GetCenterOfMass(body).position;
        EXPECT_NEAR(centre.x, c.centre.x, 1e-4);
        EXPECT_NEAR(centre.y, c.centre.y, 1e-4);
        EXPECT_NEAR(centre.z, c.centre.z, 1e-4);
        const Vec3 inertia = kit.GetInertia(body);
        std::array<float, 3> moments = { inertia.x, inertia.y, inertia.z };
        std::sort(moments.begin(), moments.end());
        const float tolerance = c.surface.indices.size() == 6 ? 0.02f : 1e-4f;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(moments[size_t(i)], c.moments[size_t(i)], tolerance) << "moment " << i;
        if (box)
            kit.DestroyShape(box);
        kit.DestroyShape(shape);
        kit.DestroyBody(body);
        kit.ReleaseMesh(mesh);
        kit.DestroyWorld(world);
    }
}
} // namespace bullet_mass_tests
} // namespace
