/*
 * Checks how culling groups sort spheres into distance bands, decide visibility for their target
 * camera and report changes. Spheres and bands are set on a group, a cull updates the state of
 * each sphere, and a registered group passes its changes to a callback. The registry of groups is
 * shared by the whole process, so registered groups are tested relative to its current size.
 */
#include <gtest/gtest.h>
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/RenderLoops/CullingGroup.h"

namespace
{
struct Received
{
    // One inner list per callback call, kept even when it is empty, so tests can check the number
    // and order of calls.
    std::vector<std::vector<CullingGroupEvent>> calls;
};

void Record(CullingGroup&, const CullingGroupEvent* events, int count, void* userData)
{
    // Copies the events, so the checks do not depend on how long the caller's array lives.
    static_cast<Received*>(userData)->calls.emplace_back(events, events + count);
}

// A camera at the origin seeing z > 0 only.
CameraCullingParameters FrontHalfSpace()
{
    CameraCullingParameters p;
    p.planes[0] = Plane(Vector3f(0, 0, 1), 0);
    p.planeCount = 1;
    return p;
}
} // namespace

TEST(CullingGroupTest, BandsAreStrictAndBeyondTheLastBandIsHidden)
{
    CullingGroup g;
    // Squared centre distance minus squared radius: 4 - 0 = 4 (on the first edge), 9, 100.
    const Vector4f spheres[3] = { { 0, 0, 2, 0 }, { 0, 0, 3, 0 }, { 0, 0, 10, 0 } };
    g.SetSpheres(spheres, 3);
    // Compared squared, the edges are 4 and 25. Strictly, 4 is not beyond 4, so sphere 0 stays in
    // band 0; 9 falls in band 1 and 100 in band 2.
    const float bands[2] = { 2, 5 };
    g.SetDistanceBands(bands, 2);
    g.SetTargetCamera(7);
    g.Cull(FrontHalfSpace(), 7);
    EXPECT_EQ(g.GetState(0), kCullingGroupVisibleBit | 0);
    EXPECT_EQ(g.GetState(1), kCullingGroupVisibleBit | 1);
    EXPECT_EQ(g.GetState(2), 2); // beyond the last band: never visible
    g.SetKeepBeyondBands(true);
    g.Cull(FrontHalfSpace(), 7);
    EXPECT_EQ(g.GetState(2), kCullingGroupVisibleBit | 2);
    g.Cull(FrontHalfSpace(), 8); // another camera: bands only
    EXPECT_EQ(g.GetState(1), 1);
}

TEST(CullingGroupTest, VisibleChangesAreSentFirst)
{
    CullingGroup g;
    // The fourth value is the radius: sphere 2 reaches from z = -1.5 to 0.5.
    const Vector4f spheres[3] = { { 0, 0, 5, 1 }, { 0, 0, -5, 1 }, { 0, 0, -0.5f, 1 } };
    g.SetSpheres(spheres, 3);
    g.SetTargetCamera(3);
    Received received;
    g.SetDispatch(&Record, &received);
    g.SetRegistered(true);
    CullCullingGroupsForCamera(FrontHalfSpace(), 3);
    // A cull makes two calls, visible changes first. Sphere 1 starts and stays hidden, so the
    // second is empty.
    ASSERT_EQ(received.calls.size(), 2u);
    ASSERT_EQ(received.calls[0].size(), 2u); // sphere 2 straddles the plane: visible
    EXPECT_EQ(received.calls[0][0].index, 0);
    EXPECT_EQ(received.calls[0][1].index, 2);
    EXPECT_EQ(received.calls[0][0].currentState, kCullingGroupVisibleBit);
    EXPECT_TRUE(received.calls[1].empty());
    CullCullingGroupsForCamera(FrontHalfSpace(), 3); // nothing changed
    ASSERT_EQ(received.calls.size(), 4u);
    EXPECT_TRUE(received.calls[2].empty() && received.calls[3].empty());
}

TEST(CullingGroupTest, UnregisteringMovesTheLastGroupIntoTheSlot)
{
    CullingGroup a, b, c;
    for (CullingGroup* g : { &a, &b, &c })
        g->SetRegistered(true);
    // Groups registered elsewhere may come first, so the slot of a is computed from the end.
    const size_t base = GetCullingGroupRegistry().size() - 3;
    a.SetRegistered(false);
    EXPECT_EQ(a.GetRegistryIndex(), -1);
    EXPECT_EQ(c.GetRegistryIndex(), int32_t(base));
    EXPECT_EQ(GetCullingGroupRegistry()[base], &c);
    a.SetRegistered(false); // already out: nothing happens
    EXPECT_EQ(GetCullingGroupRegistry().size(), base + 2);
}
