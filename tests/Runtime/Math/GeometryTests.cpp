/*
 * Tests 2D polygon paths, the geometry of view frustums and shadow volumes, a transform's inverse
 * matrix, and the table of required components. Most frustum tests start from the eight corners
 * obtained with an identity or perspective matrix and pass them on to slicing, bounding spheres or
 * shadow points. Error reports are counted through a console hook that has to be removed again
 * afterwards. Tests that create engine objects must register the classes first, which a helper
 * does once per process.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/EngineServices.h"
#include "Runtime/Math/FrustumGeometry.h"
#include "Runtime/Math/Polygon2D.h"
#include "Runtime/Math/RequiredComponents.h"
#include "Runtime/Renderers/RendererClasses.h"
#include "Runtime/Sprites/Sprite.h"

// The required-component table names renderer and sprite classes their modules register.
[[gnu::used]] static ModuleClassRegistrar* const kRegistrars[] = { &gRendererClasses, &gSpriteClasses };

namespace
{
    // The tolerance is absolute and applies to each component, not to the distance between the
    // points.
    void ExpectNear(const Vector3f& a, const Vector3f& b, float eps)
    {
        EXPECT_NEAR(a.x, b.x, eps);
        EXPECT_NEAR(a.y, b.y, eps);
        EXPECT_NEAR(a.z, b.z, eps);
    }

    int g_Errors = 0;
    bool CountErrors(int, const char* format, va_list args)
    {
        char text[512];
        va_list copy;
        // Formatting consumes an argument list, so it works on a copy and leaves the caller's list
        // usable.
        va_copy(copy, args);
        std::vsnprintf(text, sizeof(text), format, copy);
        va_end(copy);
        // Other messages may pass through the same hook, so only the expected text is counted.
        if (std::strstr(text, "Failed setting path. Index is out of bounds.") != nullptr)
            ++g_Errors;
        return false;
    }
}

TEST(Polygon2D, SetPathBoundsAndSquare)
{
    Polygon2D poly;
    const Vector2f pts[3] = { Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1) };
    poly.SetPath(0, pts, 3);
    ASSERT_EQ(poly.GetPathCount(), 1u);
    EXPECT_EQ(poly.GetPath(0).size(), 3u);
    SetConsolePrintHook(&CountErrors);
    // Index 1 equals the path count and -1 lies below zero. Each raises one error and leaves the
    // paths unchanged; the polygon does not grow to fit.
    poly.SetPath(1, pts, 3);
    poly.SetPath(-1, pts, 3);
    SetConsolePrintHook(nullptr);
    EXPECT_EQ(g_Errors, 2);
    EXPECT_EQ(poly.GetPathCount(), 1u);
    // Growing adds empty paths, so each one can be queried before it is set.
    poly.SetPathCount(3);
    EXPECT_EQ(poly.GetPath(2).size(), 0u);
    // With no paths left, the reset has to create one and not merely refill an existing one.
    poly.SetPathCount(0);
    poly.ResetToSquare();
    ASSERT_EQ(poly.GetPathCount(), 1u);
    ASSERT_EQ(poly.GetPath(0).size(), 4u);
    EXPECT_EQ(poly.GetPath(0)[2], Vector2f(1, 1));
}

TEST(Polygon2D, SegmentLineIntersection)
{
    Vector2f out;
    // t = 1.000005 is inside the tolerance, 1.0001 is not.
    EXPECT_TRUE(IntersectSegmentLine2D(Vector2f(0, 0), Vector2f(1, 0), Vector2f(1.000005f, -1), Vector2f(1.000005f, 1), out));
    // The crossing is returned where it was found, slightly past the end; it is not pulled back
    // onto the segment.
    EXPECT_NEAR(out.x, 1.000005f, 1e-6f);
    EXPECT_FALSE(IntersectSegmentLine2D(Vector2f(0, 0), Vector2f(1, 0), Vector2f(1.0001f, -1), Vector2f(1.0001f, 1), out));
    // These two are parallel, so there is no single crossing to return.
    EXPECT_FALSE(IntersectSegmentLine2D(Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(1, 1), out));
    // The second pair is a line: a crossing far outside b1–b2 still counts.
    EXPECT_TRUE(IntersectSegmentLine2D(Vector2f(0, 0), Vector2f(1, 0), Vector2f(0.5f, 5), Vector2f(0.5f, 6), out));
}

TEST(FrustumGeometry, IdentityCornersAndSlices)
{
    Vector3f c[8];
    // An identity matrix gives the corners of the clip cube: the first four are the near face in
    // order around it, the last four the far face in the same order.
    GetFrustumCorners(Matrix4x4f::identity, c);
    const Vector3f expected[8] = { Vector3f(-1, -1, -1), Vector3f(1, -1, -1), Vector3f(1, 1, -1), Vector3f(-1, 1, -1),
        Vector3f(-1, -1, 1), Vector3f(1, -1, 1), Vector3f(1, 1, 1), Vector3f(-1, 1, 1) };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(c[i], expected[i]) << i;
    Vector3f s[8];
    // The two fractions run from near to far: -1 + 0.25 * 2 = -0.5 and -1 + 0.5 * 2 = 0. The slice
    // keeps the corner order.
    InterpolateFrustumCorners(c, s, 0.25f, 0.5f);
    EXPECT_EQ(s[0], Vector3f(-1, -1, -0.5f));
    EXPECT_EQ(s[4], Vector3f(-1, -1, 0));
    Vector3f centre;
    float radius;
    CalculateFrustumSliceSphere(c, centre, radius);
    ExpectNear(centre, Vector3f(0, 0, 0), 1e-5f);
    EXPECT_NEAR(radius, std::sqrt(3.0f), 1e-5f);
}

TEST(FrustumGeometry, PerspectiveCornersAndSliceSphereHoldsAllCorners)
{
    Matrix4x4f proj, inv;
    proj.SetPerspective(60, 1.5f, 1, 10);
    // The corners come from the inverse projection. The camera looks along -z, so the near and far
    // distances 1 and 10 appear as -1 and -10.
    ASSERT_TRUE(InvertMatrix4x4Full(proj, inv));
    Vector3f c[8];
    GetFrustumCorners(inv, c);
    EXPECT_NEAR(c[0].z, -1.0f, 1e-4f);
    EXPECT_NEAR(c[6].z, -10.0f, 1e-3f);
    Vector3f centre;
    float radius;
    CalculateFrustumSliceSphere(c, centre, radius);
    for (const Vector3f& p : c)
        EXPECT_LE(Magnitude(p - centre), radius * 1.0001f);
}

TEST(FrustumGeometry, CircumsphereOfTetrahedron)
{
    // All four points are one unit from the origin and don't share a plane, so exactly one sphere
    // passes through them.
    const Vector3f p[4] = { Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1) };
    Vector3f centre;
    float radius;
    CircumsphereOf4Points(p, centre, radius);
    ExpectNear(centre, Vector3f(0, 0, 0), 1e-6f);
    EXPECT_NEAR(radius, 1.0f, 1e-6f);
}

TEST(FrustumGeometry, SpotLightPyramid)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(0, 0, 5));
    Vector3f out[5];
    // At range 10 the half width is 10 / 2 = 5, and the base lies at z = 5 + 10 = 15. The apex
    // comes first in the output.
    GetSpotLightPyramid(m, out, 10, 2);
    EXPECT_EQ(out[0], Vector3f(0, 0, 5));
    EXPECT_EQ(out[1], Vector3f(-5, -5, 15));
    EXPECT_EQ(out[3], Vector3f(5, 5, 15));
}

TEST(FrustumGeometry, ClipPolygonByPlane)
{
    const Plane plane(Vector3f(1, 0, 0), 0);
    Vector3f out[8], caps[4];
    // The odd starting values for both counts let the test tell a written zero from an untouched
    // variable.
    uint8_t n = 9;
    int capCount = -1;
    const Vector3f behind[3] = { Vector3f(-1, 0, 0), Vector3f(-2, 0, 0), Vector3f(-1, 1, 0) };
    EXPECT_FALSE(ClipPolygonByPlane(3, behind, plane, n, out, capCount, caps));
    EXPECT_EQ(n, 0);
    const Vector3f square[4] = { Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0), Vector3f(-1, 1, 0) };
    // Two corners at x = 1 survive and two edges are cut at x = 0, making four points. The two
    // cuts are also returned as cap points.
    EXPECT_TRUE(ClipPolygonByPlane(4, square, plane, n, out, capCount, caps));
    EXPECT_EQ(n, 4);
    EXPECT_EQ(capCount, 2);
    for (int i = 0; i < n; ++i)
        EXPECT_GE(out[i].x, 0.0f);
    // Two points don't form a polygon, so the call refuses them before clipping.
    EXPECT_FALSE(ClipPolygonByPlane(2, square, plane, n, out, capCount, caps));
}

TEST(FrustumGeometry, ScreenBoundsStayInsideUnitSquare)
{
    Matrix4x4f proj;
    proj.SetPerspective(90, 1, 0.1f, 100);
    // A wide quad in front of the camera, partly behind the near plane.
    const Vector3f pts[4] = { Vector3f(-50, -50, -1), Vector3f(50, -50, -1), Vector3f(50, 50, 5), Vector3f(-50, 50, 5) };
    const uint8_t counts[1] = { 4 };
    MinMaxAABB b;
    // The plane keeps z at or below -0.1. Clipping has to come before projection, because points
    // behind the camera would come out mirrored by the divide. The corners at x = 50 and z = -1
    // project far outside and are limited to 1.
    ClipPolygonsScreenBounds(pts, counts, 1, Plane(Vector3f(0, 0, -1), -0.1f), proj, b);
    EXPECT_EQ(b.m_Min.x, -1.0f);
    EXPECT_EQ(b.m_Max.x, 1.0f);
    EXPECT_GE(b.m_Min.y, -1.0f);
    EXPECT_LE(b.m_Max.y, 1.0f);
}

TEST(FrustumGeometry, ShadowFocusPoints)
{
    Vector3f c[8];
    GetFrustumCorners(Matrix4x4f::identity, c);
    dynamic_array<Vector3f> out;
    // The scene box doesn't touch the frustum cube, so nothing can receive or cast a shadow in
    // view and the list stays empty.
    CalculateShadowFocusPoints(c, Vector3f(0, -1, 0), MinMaxAABB(Vector3f(10, 10, 10), Vector3f(20, 20, 20)), out);
    EXPECT_TRUE(out.empty());
    // A scene box cutting the cube in half: every point lies inside it, and
    // each gets its exit point on the box's top face (y = max), the light
    // pointing down.
    CalculateShadowFocusPoints(c, Vector3f(0, -1, 0), MinMaxAABB(Vector3f(-5, -5, -5), Vector3f(5, 0, 5)), out);
    ASSERT_FALSE(out.empty());
    // Points come in pairs: one on the clipped volume, then its exit point towards the light. The
    // count is therefore even and the loop steps by two.
    ASSERT_EQ(out.size() % 2, 0u);
    for (size_t i = 0; i < out.size(); i += 2)
    {
        EXPECT_LE(out[i].y, 1e-6f);
        EXPECT_NEAR(out[i + 1].y, 0.0f, 1e-6f);
        EXPECT_EQ(out[i + 1].x, out[i].x);
    }
}

namespace
{
    void RegisterClassesOnce()
    {
        // Registration must not run twice in a process, whichever test asks first.
        static bool done = false;
        if (done)
            return;
        done = true;
        RegisterAllClasses();
        TypeRegistry::InitializeAllTypes();
    }

    template<class T>
    T& Make()
    {
        // The cast is valid because the object is produced with T's own type. The caller owns the
        // result and has to destroy it.
        return *static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    }
}

TEST(FrustumGeometry, WorldToLocalTreatsTinyScaleAsOne)
{
    RegisterClassesOnce();
    Transform& t = Make<Transform>();
    // The y scale's true reciprocal would be 1e10, which would swamp the matrix; it is replaced by
    // 1. The other axes invert to 1/2 and 1/4, and the x translation becomes -1 * 0.5.
    t.SetLocalTRS(Vector3f(1, 2, 3), Quaternionf(), Vector3f(2, 1e-10f, 4));
    Matrix4x4f m = t.GetWorldToLocalMatrix();
    EXPECT_FLOAT_EQ(m.Get(0, 0), 0.5f);
    EXPECT_FLOAT_EQ(m.Get(1, 1), 1.0f);
    EXPECT_FLOAT_EQ(m.Get(2, 2), 0.25f);
    EXPECT_FLOAT_EQ(m.Get(0, 3), -0.5f);
    EXPECT_EQ(m.Get(3, 3), 1.0f);
    Object::DestroySingle(&t);
}

TEST(RequiredComponents, TableShape)
{
    const RequiredComponentTable& t = GetRequiredComponentTable();
    ASSERT_EQ(t.count, 88);
    int named = 0, transform = 0;
    // A class may need several components and so fill several rows. The set counts each class
    // once: 72 classes for 88 rows.
    std::set<const TypeRecord*> requiring;
    for (int i = 0; i < t.count; ++i)
    {
        ASSERT_NE(t.rows[i].requiring, nullptr);
        ASSERT_NE(t.rows[i].required, nullptr);
        requiring.insert(t.rows[i].requiring);
        // Rows of classes without a class of their own are never registered.
        if (t.rows[i].requiring->className)
            ++named;
        else
            EXPECT_FALSE(t.rows[i].requiring->IsRegistered());
        if (t.rows[i].required == TypeOf<Transform>())
            ++transform;
    }
    // The other 63 rows belong to classes that carry no name here.
    EXPECT_EQ(named, 25);
    EXPECT_EQ(transform, 22 + 35);
    EXPECT_EQ(requiring.size(), 23u + 49u);
    // Pins one row by position, so reordering the table fails even when all the totals still
    // agree.
    EXPECT_EQ(t.rows[23].requiring, TypeOf<UI::Canvas>());
    EXPECT_EQ(t.rows[23].required, TypeOf<UI::RectTransform>());
}
