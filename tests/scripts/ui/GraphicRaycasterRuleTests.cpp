/*
 * Checks the pure geometry and blocking rules of GraphicRaycaster with plain numbers, so no scene,
 * camera or physics is needed.
 */
#include <gtest/gtest.h>

#include <cfloat>

#include "scripts/ui/eventsystems/GraphicRaycaster.h"

namespace VororEngine::EventSystems
{
namespace
{
using G = GraphicRaycaster;

TEST(GraphicRaycasterRules, BlockersOfTheChosenKindsSetTheDistance)
{
    struct Case
    {
        int32_t kind;
        bool hit3D, hit2D;
        float expected;
    };
    const Case cases[] = {
        {BlockingAll, true, true, 9},         // the 2D hit replaces the nearer 3D one
        {Blocking3D, true, true, 5},
        {Blocking2D, true, true, 9},
        {NoBlocking, true, true, FLT_MAX},
        {BlockingAll, false, false, FLT_MAX}, // a missing query blocks nothing
    };
    // The 3D hit is given as a distance of 5, the 2D hit as a fraction of the ray: 0.9 * 10 = 9.
    // FLT_MAX means that nothing blocks.
    for (const Case& c : cases)
        EXPECT_EQ(G::CombineBlockers(c.kind, c.hit3D, 5, c.hit2D, 0.9f, 10), c.expected) << c.kind;
}

TEST(GraphicRaycasterRules, ViewportEdgesAreInsideAndReversedGraphicsFaceAway)
{
    EXPECT_TRUE(G::InViewport(Vector3{0, 1, 0}));
    EXPECT_TRUE(G::InViewport(Vector3{1, 0, 0}));
    EXPECT_FALSE(G::InViewport(Vector3{1.0001f, 0.5f, 0}));
    EXPECT_FALSE(G::InViewport(Vector3{0.5f, -0.0001f, 0}));
    const Vector3 viewer{0, 0, 1};
    // A graphic faces the viewer when the dot product of the two directions is positive; edge on
    // it is 0, which does not count.
    EXPECT_TRUE(G::FacesViewer(viewer, Vector3{0, 0, 1}));
    EXPECT_FALSE(G::FacesViewer(viewer, Vector3{0, 0, -1})) << "turned 180 degrees about the vertical axis";
    EXPECT_FALSE(G::FacesViewer(viewer, Vector3{1, 0, 0})) << "edge on";
}

TEST(GraphicRaycasterRules, DistanceToTheGraphicsPlaneAlongTheRay)
{
    const Ray ray{Vector3{0, 0, -10}, Vector3{0, 0, 1}};
    // The plane lies at z = 5 and the ray starts at z = -10, so the distance is 15; the x and y of
    // the point do not matter.
    EXPECT_FLOAT_EQ(G::PlaneDistance(Vector3{0, 0, 1}, Vector3{3, 4, 5}, ray), 15.0f);
    EXPECT_LT(G::PlaneDistance(Vector3{0, 0, 1}, Vector3{0, 0, -20}, ray), 0.0f) << "behind the camera";
}
} // namespace
} // namespace VororEngine::EventSystems
