#include <gtest/gtest.h>

#include <limits>

#include "Runtime/Renderers/LineParameters.h"
#include "Runtime/Renderers/TrailGeometry.h"

TEST(TrailGeometry, VertexCountsWithCornersAndCaps)
{
    struct Case
    {
        uint32_t points;
        int corners, caps;
        uint32_t vertices;
    };
    const Case cases[] = {
        { 0, 2, 1, 0 },
        { 1, 0, 0, 4 },    // one point and the current position
        { 1, 5, 0, 4 },    // no inner corner yet
        { 3, 2, 0, 16 },
        { 3, 2, 1, 28 },
        { 3, 0, 90, 376 },
        { 10, -4, -1, 22 }, // negative settings add nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrailVertexCount(c.points, c.corners, c.caps), c.vertices) << c.points << " " << c.corners << " " << c.caps;
}

TEST(TrailGeometry, SettingsRepair)
{
    LineParameters s;
    s.widthMultiplier = -1.0f;
    s.numCornerVertices = 120;
    s.numCapVertices = -3;
    s.Repair();
    EXPECT_EQ(s.widthMultiplier, 0.0f);
    EXPECT_EQ(s.numCornerVertices, 90);
    EXPECT_EQ(s.numCapVertices, 0);
}

TEST(TrailGeometry, PointsFollowDistanceAndLifetime)
{
    TrailPointRing ring;
    EXPECT_TRUE(ring.AddPoint(Vector3f(0, 0, 0), 10.0f, 0.5f));
    EXPECT_FALSE(ring.AddPoint(Vector3f(0.5f, 0, 0), 10.5f, 0.5f)); // exactly the minimum distance
    EXPECT_TRUE(ring.AddPoint(Vector3f(0.75f, 0, 0), 11.0f, 0.5f));
    EXPECT_EQ(ring.GetCount(), 2u);
    EXPECT_FALSE(ring.ExpirePoints(15.0f, 5.0f)); // not strictly later
    EXPECT_TRUE(ring.ExpirePoints(15.5f, 5.0f));
    EXPECT_EQ(ring.GetCount(), 1u);
    EXPECT_EQ(ring.GetPoint(0).time, 11.0f);
}

TEST(TrailGeometry, AFullRingGrowsKeepingTheOrder)
{
    TrailPointRing ring;
    for (int i = 0; i < 4; ++i)
        ring.AddPoint(Vector3f(float(i), 0, 0), float(i), 0.1f);
    ASSERT_EQ(ring.GetCapacity(), 4u);
    // Expire two and add two: the ring wraps without growing.
    ring.ExpirePoints(1.5f, 0.0f);
    ring.AddPoint(Vector3f(10, 0, 0), 10, 0.1f);
    ring.AddPoint(Vector3f(11, 0, 0), 11, 0.1f);
    EXPECT_EQ(ring.GetCapacity(), 4u);
    EXPECT_EQ(ring.GetCount(), 4u);
    // A fifth point grows the ring to five slots, oldest first from slot 0.
    ring.AddPoint(Vector3f(12, 0, 0), 12, 0.1f);
    ASSERT_EQ(ring.GetCapacity(), 5u);
    EXPECT_EQ(ring.GetStartIndex(), 0u);
    EXPECT_EQ(ring.GetHeadIndex(), 4u);
    const float expected[5] = { 2, 3, 10, 11, 12 };
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(ring.GetSlot(i).time, expected[i]);
}

TEST(TrailGeometry, PointsAreCapped)
{
    TrailPointRing ring;
    for (uint32_t i = 0; i < TrailPointRing::kMaxPoints + 10; ++i)
        ring.AddPoint(Vector3f(float(i), 0, 0), float(i), 0.1f);
    EXPECT_EQ(ring.GetCount(), TrailPointRing::kMaxPoints);
    EXPECT_EQ(ring.GetPoint(0).time, 10.0f);
    EXPECT_EQ(ring.GetPoint(ring.GetCount() - 1).time, float(TrailPointRing::kMaxPoints + 9));
}

TEST(TrailGeometry, WidthsAtTheEnds)
{
    LineParameters p; // one key (0, 1), multiplier 1
    EXPECT_EQ(p.GetStartWidth(), 1.0f);
    EXPECT_EQ(p.GetEndWidth(), 1.0f);
    // A one-key curve gets its end key at time 1; the start stays.
    p.SetEndWidth(0.5f);
    ASSERT_EQ(p.widthCurve.GetKeyCount(), 2u);
    EXPECT_EQ(p.widthCurve.GetKey(1).time, 1.0f);
    EXPECT_EQ(p.GetStartWidth(), 1.0f);
    EXPECT_EQ(p.GetEndWidth(), 0.5f);
    // Widths are stored over the multiplier.
    p.widthMultiplier = 2.0f;
    p.SetStartWidth(3.0f);
    EXPECT_EQ(p.widthCurve.GetKey(0).value, 1.5f);
    EXPECT_EQ(p.GetStartWidth(), 3.0f);
    p.SetEndWidth(4.0f);
    EXPECT_EQ(p.widthCurve.GetKey(1).value, 2.0f);

    // A curve whose only key is at time 1 has no room for an end key.
    LineParameters late;
    late.widthCurve = AnimationCurve();
    late.widthCurve.AddKey(Keyframe(1.0f, 0.25f));
    late.SetEndWidth(3.0f);
    ASSERT_EQ(late.widthCurve.GetKeyCount(), 1u);
    EXPECT_EQ(late.GetEndWidth(), 0.25f);

    // Nothing can be stored against a zero multiplier, nor a width that is not finite.
    LineParameters zero;
    zero.widthMultiplier = 0.0f;
    zero.SetStartWidth(2.0f);
    zero.SetEndWidth(2.0f);
    EXPECT_EQ(zero.widthCurve.GetKeyCount(), 1u);
    EXPECT_EQ(zero.widthCurve.GetKey(0).value, 1.0f);
    p.SetStartWidth(std::numeric_limits<float>::infinity());
    p.SetEndWidth(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(p.GetStartWidth(), 3.0f);
    EXPECT_EQ(p.GetEndWidth(), 4.0f);
}
