// The kit's sphere sweeps on Bullet: boxes and spheres in closed form agree
// with the geometry (faces, rotated boxes, spheres), edges and corners go
// through Bullet's convex sweep, starts inside are misses unless asked for.
#include <gtest/gtest.h>

#include <cmath>

#include "shims/PhysicsKit/PhysicsKit.h"

namespace
{
namespace kit_sweep_tests
{
using namespace PhysicsKit;

struct Case
{
    const char* what;
    Vec3 from, to;
    bool hits;
    float distance;
    Vec3 normal;
    float tolerance = 2e-3f;
};

class KitSweep : public ::testing::Test
{
protected:
    void SetUp() override { world = GetKit().CreateWorld(Vec3{ 0, -9.81f, 0 }); }
    void TearDown() override
    {
        for (Shape* s : shapes)
            GetKit().DestroyShape(s);
        GetKit().DestroyWorld(world);
    }
    Shape* Static(Shape* shape, const Pose& pose)
    {
        GetKit().AttachShape(shape, nullptr, pose);
        shapes.push_back(shape);
        return shape;
    }
    void Check(Shape* shape, const Case& c, float radius = 0.1f)
    {
        RayHit hit{};
        ASSERT_EQ(GetKit().SweepSphere(shape, radius, c.from, c.to, false, hit), c.hits) << c.what;
        if (!c.hits)
            return;
        EXPECT_NEAR(hit.distance, c.distance, c.tolerance) << c.what;
        EXPECT_NEAR(hit.normal.x, c.normal.x, 2e-2f) << c.what;
        EXPECT_NEAR(hit.normal.y, c.normal.y, 2e-2f) << c.what;
        EXPECT_NEAR(hit.normal.z, c.normal.z, 2e-2f) << c.what;
        EXPECT_EQ(hit.shape, shape);
    }
    World* world = nullptr;
    std::vector<Shape*> shapes;
};
} // namespace kit_sweep_tests
} // namespace

using namespace kit_sweep_tests;

TEST_F(KitSweep, SpheresAgainstBoxes)
{
    // A unit box turned a quarter about Y still has its faces on the axes.
    const float s = std::sqrt(0.5f);
    Shape* box = Static(GetKit().CreateBox(world, Vec3{ 0.5f, 0.5f, 1.0f }, nullptr), Pose{ { 0, 0, 0 }, { 0, s, 0, s } });
    const Case cases[] = {
        { "top face", { 0.2f, 3, 0.1f }, { 0.2f, -3, 0.1f }, true, 2.4f, { 0, 1, 0 } },
        { "turned long side", { 3, 0, 0.1f }, { -3, 0, 0.1f }, true, 1.9f, { 1, 0, 0 } },
        { "short side", { 0.1f, 0, -3 }, { 0.1f, 0, 3 }, true, 2.4f, { 0, 0, -1 } },
        { "falls short", { 0.2f, 3, 0.1f }, { 0.2f, 1, 0.1f }, false, 0, {} },
        { "passes beside", { 2, 3, 0 }, { 2, -3, 0 }, false, 0, {} },
        // The diagonal meets the edge along X (y = z = 0.5): Bullet's sweep,
        // whose boxes have edges rounded by their 0.04 margin.
        { "edge, diagonally", { 3, 3, 3 }, { 0, 0, 0 }, true, std::sqrt(3.0f) * (2.5f - 0.1f / std::sqrt(2.0f)), { 0, 0.7071f, 0.7071f }, 3e-2f },
        { "starts inside", { 0, 0, 0 }, { 0, 3, 0 }, false, 0, {} },
    };
    for (const Case& c : cases)
        Check(box, c);
}

TEST_F(KitSweep, SpheresAgainstSpheresAndInitialOverlaps)
{
    Shape* ball = Static(GetKit().CreateSphere(world, 1.0f, nullptr), Pose{ { 0, 1, 0 }, { 0, 0, 0, 1 } });
    const Case cases[] = {
        { "head on", { 0, 5, 0 }, { 0, -5, 0 }, true, 2.9f, { 0, 1, 0 } },
        { "from the side", { -5, 1, 0 }, { 5, 1, 0 }, true, 3.9f, { -1, 0, 0 } },
        { "misses", { 2, 5, 0 }, { 2, -5, 0 }, false, 0, {} },
        { "moving away", { 0, 2.5f, 0 }, { 0, 5, 0 }, false, 0, {} },
    };
    for (const Case& c : cases)
        Check(ball, c);
    RayHit hit{};
    EXPECT_FALSE(GetKit().SweepSphere(ball, 0.1f, Vec3{ 0, 1, 0 }, Vec3{ 0, 5, 0 }, false, hit));
    ASSERT_TRUE(GetKit().SweepSphere(ball, 0.1f, Vec3{ 0, 1, 0 }, Vec3{ 0, 5, 0 }, true, hit));
    EXPECT_EQ(hit.distance, 0.0f);
}
