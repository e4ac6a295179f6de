/*
 * Pins down the edge cases of box, plane, ray, triangle and sphere tests using numbers small
 * enough to check by hand. Most tests reuse one shared constant box and place the other shape just
 * inside or just outside it. Where two routes lead to one answer, as with the two box transforms,
 * the results are compared with each other. The box-against-sphere cases run from a table, and the
 * matrix is classified first because the chosen kind is passed on to the intersection call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include "Runtime/Math/Bounds.h"
#include "Runtime/Math/Matrix.h"

namespace
{
    // Built from centre and half extent, so it spans -1 to 1 on each axis, not 0 to 1.
    const AABB kUnit(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
}

TEST(Bounds, TouchingBoxesIntersectOnlyInclusively)
{
    // Spans x from 1 to 3, so the two boxes share only the face x = 1.
    AABB other(Vector3f(2, 0, 0), Vector3f(1, 1, 1));
    EXPECT_FALSE(IntersectAABBAABB(kUnit, other));
    EXPECT_TRUE(IntersectAABBAABBInclusive(kUnit, other));
    EXPECT_TRUE(IntersectMinMaxAABB(MinMaxAABB(kUnit.GetMin(), kUnit.GetMax()), MinMaxAABB(other.GetMin(), other.GetMax())));
    MinMaxAABB cut;
    // The overlap takes the larger minimum and the smaller maximum per axis: for y that is max(0,
    // -1) = 0 and min(2, 1) = 1.
    ASSERT_TRUE(IntersectionMinMaxAABB(MinMaxAABB(Vector3f(0, 0, 0), Vector3f(2, 2, 2)), MinMaxAABB(Vector3f(1, -1, 1), Vector3f(3, 1, 3)), cut));
    EXPECT_EQ(cut.m_Min, Vector3f(1, 0, 1));
    EXPECT_EQ(cut.m_Max, Vector3f(2, 1, 2));
    EXPECT_TRUE(AABBContainsAABB(cut, MinMaxAABB(Vector3f(0, 0, 0), Vector3f(2, 2, 2))));
}

TEST(Bounds, PlaneTests)
{
    const Plane planes[3] = { Plane(Vector3f(1, 0, 0), 5.0f), Plane(Vector3f(1, 0, 0), -3.0f), Plane(Vector3f(0, 1, 0), 0.5f) };
    // With a count of zero no plane can reject the box.
    EXPECT_TRUE(IntersectAABBPlanes(kUnit, planes, 0));
    // Straddling plane 2 passes, plane 1 (x ≥ 3) rejects.
    EXPECT_TRUE(IntersectAABBPlanes(kUnit, planes + 2, 1));
    // The farthest box point along +x is 1, and 1 - 3 = -2 is still behind plane 1, so one plane
    // is enough to reject.
    EXPECT_FALSE(IntersectAABBPlanes(kUnit, planes, 3));
    // Bit i of the mask enables plane i: 0b101 skips the rejecting plane 1, 0b010 tests it alone,
    // and an empty mask accepts.
    EXPECT_TRUE(IntersectAABBPlanesMasked(kUnit, planes, 0b101));
    EXPECT_FALSE(IntersectAABBPlanesMasked(kUnit, planes, 0b010));
    EXPECT_TRUE(IntersectAABBPlanesMasked(kUnit, planes, 0));
}

TEST(Bounds, SoAPlanesPadWithTheLastPlane)
{
    Plane planes[6];
    for (int i = 0; i < 6; ++i)
        planes[i] = Plane(Vector3f(0, 0, 1), float(i));
    PlanesSoA soa[2];
    // Six planes round up to two groups of four. The two spare lanes repeat plane 5, so they can't
    // change a result, whereas zeroed lanes would not be real planes.
    ASSERT_EQ(TransposePlanesToSoA(planes, 6, soa), 8);
    EXPECT_EQ(soa[1].d[0], 4.0f);
    EXPECT_EQ(soa[1].d[2], 5.0f);
    EXPECT_EQ(soa[1].d[3], 5.0f);
    EXPECT_EQ(soa[1].c[3], 1.0f);
    // Plane 5 now demands z of at least 10. The unit box reaches 1 and fails, while the box
    // centred at 9.5 reaches 10.5. The spheres at the origin need a radius above 10.
    planes[5] = Plane(Vector3f(0, 0, 1), -10.0f);
    TransposePlanesToSoA(planes, 6, soa);
    EXPECT_FALSE(IntersectAABBPlanesSoA(kUnit, soa, 8));
    EXPECT_TRUE(IntersectAABBPlanesSoA(AABB(Vector3f(0, 0, 9.5f), Vector3f(1, 1, 1)), soa, 8));
    EXPECT_FALSE(IntersectSpherePlanesSoA(Sphere{ Vector3f(0, 0, 0), 9.9f }, soa, 8));
    EXPECT_TRUE(IntersectSpherePlanesSoA(Sphere{ Vector3f(0, 0, 0), 10.1f }, soa, 8));
}

TEST(Bounds, PointDistanceBehindPlanesTakesClosest)
{
    const Plane planes[3] = { Plane(Vector3f(1, 0, 0), -3.0f), Plane(Vector3f(0, 1, 0), -1.0f), Plane(Vector3f(0, 0, 1), 4.0f) };
    // Signed distances are -3, -1 and 4. Of the planes the point is behind, the nearest is 1 away.
    // At (5, 5, 0) all distances are positive, which gives 0, as does an empty plane list.
    EXPECT_EQ(PointDistanceBehindPlanes(Vector3f(0, 0, 0), planes, 3), 1.0f);
    EXPECT_EQ(PointDistanceBehindPlanes(Vector3f(5, 5, 0), planes, 3), 0.0f);
    EXPECT_EQ(PointDistanceBehindPlanes(Vector3f(0, 0, 0), planes, 0), 0.0f);
}

TEST(Bounds, RayAndSegmentAgainstPlane)
{
    const Plane plane(Vector3f(0, 1, 0), -2.0f);
    float t = -1;
    // A parallel ray leaves t alone, which the starting value of -1 makes visible.
    EXPECT_FALSE(IntersectRayPlane(Ray{ Vector3f(0, 0, 0), Vector3f(1, 0, 0) }, plane, t));
    EXPECT_EQ(t, -1.0f);
    // t counts multiples of the direction vector, not distance: the direction has length 2 and the
    // plane is 2 away, so t is 1.
    EXPECT_TRUE(IntersectRayPlane(Ray{ Vector3f(0, 0, 0), Vector3f(0, 2, 0) }, plane, t));
    EXPECT_EQ(t, 1.0f);
    // Behind the origin: false, but t is still written.
    EXPECT_FALSE(IntersectRayPlane(Ray{ Vector3f(0, 0, 0), Vector3f(0, -1, 0) }, plane, t));
    EXPECT_EQ(t, -2.0f);
    Vector3f hit;
    // Going from y = 0 to 4 crosses y = 2 halfway. The second segment ends at y = 1, short of the
    // plane.
    EXPECT_TRUE(IntersectSegmentPlane(Vector3f(1, 0, 0), Vector3f(1, 4, 0), plane, hit));
    EXPECT_EQ(hit, Vector3f(1, 2, 0));
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(1, 0, 0), Vector3f(1, 1, 0), plane, hit));
}

TEST(Bounds, RayTriangleHitsBothFacesAndEdges)
{
    const Vector3f a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    float t = 0;
    EXPECT_TRUE(IntersectRayTriangle(Ray{ Vector3f(0.2f, 0.2f, 1), Vector3f(0, 0, -1) }, a, b, c, t));
    EXPECT_EQ(t, 1.0f);
    EXPECT_TRUE(IntersectRayTriangle(Ray{ Vector3f(0.2f, 0.2f, -3), Vector3f(0, 0, 1) }, a, b, c, t));
    EXPECT_EQ(t, 3.0f);
    // This ray meets edge a-b exactly, and edges count as hits. The next one fails since 0.8 + 0.8
    // exceeds 1, and the last points away from the triangle.
    EXPECT_TRUE(IntersectRayTriangle(Ray{ Vector3f(0.5f, 0.0f, 1), Vector3f(0, 0, -1) }, a, b, c));
    EXPECT_FALSE(IntersectRayTriangle(Ray{ Vector3f(0.8f, 0.8f, 1), Vector3f(0, 0, -1) }, a, b, c));
    EXPECT_FALSE(IntersectRayTriangle(Ray{ Vector3f(0.2f, 0.2f, 1), Vector3f(0, 0, 1) }, a, b, c));
    EXPECT_EQ(TriangleArea(a, b, c), 0.5f);
}

TEST(Bounds, TransformsAndCorners)
{
    Vector3f corners[8];
    GetAABBCorners(AABB(Vector3f(1, 2, 3), Vector3f(1, 1, 1)), corners);
    EXPECT_EQ(corners[0], Vector3f(0, 1, 2));
    EXPECT_EQ(corners[1], Vector3f(2, 1, 2));
    EXPECT_EQ(corners[6], Vector3f(0, 3, 4));
    Matrix4x4f m;
    // A turn of 45 degrees about z widens the x half extent to cos + sin = 1.4142, so a wrong use
    // of signed matrix entries would show up.
    m.SetTRS(Vector3f(5, 0, 0), EulerToQuaternion(Vector3f(0, 0, 0.7853982f), 0), Vector3f(1, 1, 1));
    AABB a, b;
    TransformAABB(kUnit, m, a);
    TransformAABBByCorners(kUnit, m, b);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(a.m_Center[i], b.m_Center[i], 1e-5f);
        EXPECT_NEAR(a.m_Extent[i], b.m_Extent[i], 1e-5f);
    }
    EXPECT_NEAR(a.m_Extent.x, 1.4142135f, 1e-5f);
    MinMaxAABB mm;
    TransformMinMaxAABB(MinMaxAABB(kUnit.GetMin(), kUnit.GetMax()), m, mm);
    EXPECT_NEAR(mm.m_Min.x, 5 - 1.4142135f, 1e-5f);
}

struct SphereCase
{
    // Shown on failure and also turned into the test's name, so it must stay unique within the
    // table.
    const char* name;
    Vector3f scale;
    Quaternionf rotation;
    Vector3f sphereCenter;
    float radius;
    bool hit;
};

class TransformedBoxSphere : public testing::TestWithParam<SphereCase> {};

TEST_P(TransformedBoxSphere, AgreesWithGeometry)
{
    const SphereCase& c = GetParam();
    Matrix4x4f m;
    m.SetTRS(Vector3f(10, 0, 0), c.rotation, c.scale);
    int kind = ClassifyMatrixScale(m, 1e-5f);
    EXPECT_EQ(IntersectTransformedAABBSphere(kUnit, m, kind, Sphere{ c.sphereCenter, c.radius }), c.hit) << c.name;
}

// All boxes are centred at x = 10. Scale 1 puts the face at 11, scale 2 at 12 and scale 3 at 13,
// so a "near" sphere of radius 0.6 bridges a gap of 0.5. The "stretched far" case uses the
// unscaled y axis, where the face is at 1.
INSTANTIATE_TEST_SUITE_P(Bounds, TransformedBoxSphere,
    testing::Values(SphereCase{ "plain near", Vector3f(1, 1, 1), Quaternionf(), Vector3f(11.5f, 0, 0), 0.6f, true },
        SphereCase{ "plain far", Vector3f(1, 1, 1), Quaternionf(), Vector3f(11.5f, 0, 0), 0.4f, false },
        SphereCase{ "uniform near", Vector3f(2, 2, 2), Quaternionf(), Vector3f(12.5f, 0, 0), 0.6f, true },
        SphereCase{ "uniform far", Vector3f(2, 2, 2), Quaternionf(), Vector3f(13.0f, 0, 0), 0.9f, false },
        SphereCase{ "stretched near", Vector3f(3, 1, 1), Quaternionf(), Vector3f(13.5f, 0, 0), 0.6f, true },
        SphereCase{ "stretched far", Vector3f(3, 1, 1), Quaternionf(), Vector3f(10, 1.5f, 0), 0.4f, false },
        SphereCase{ "centre inside", Vector3f(3, 1, 1), Quaternionf(), Vector3f(10, 0, 0), 0.1f, true }),
    [](const testing::TestParamInfo<SphereCase>& i) {
        // GoogleTest accepts only letters, digits and underscores in these names, so spaces have
        // to go.
        std::string n = i.param.name;
        for (char& ch : n)
            if (ch == ' ')
                ch = '_';
        return n;
    });

TEST(Bounds, TransformedBoxSphereWithSkewedAxes)
{
    // Sheared box: the y axis leans into x, so the face-normal test applies.
    Matrix4x4f m = Matrix4x4f::identity;
    // Makes x' = x + y while z stays as it was, so the face at z = 1 is 0.5 away from a sphere
    // centred at z = 1.5.
    m.Get(0, 1) = 1.0f;
    ASSERT_EQ(ClassifyMatrixScale(m, 1e-5f), kNonUniformScaleTransform);
    EXPECT_TRUE(IntersectTransformedAABBSphere(kUnit, m, kNonUniformScaleTransform, Sphere{ Vector3f(0, 0, 1.5f), 0.6f }));
    EXPECT_FALSE(IntersectTransformedAABBSphere(kUnit, m, kNonUniformScaleTransform, Sphere{ Vector3f(0, 0, 1.5f), 0.4f }));
    EXPECT_FALSE(IntersectTransformedAABBSphere(kUnit, m, kNonUniformScaleTransform, Sphere{ Vector3f(10, 10, 10), 1.0f }));
}
