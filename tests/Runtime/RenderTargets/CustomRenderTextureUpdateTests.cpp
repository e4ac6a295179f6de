/*
 * Checks the rules by which custom render textures are updated, on plain values and without a
 * graphics device. Zones become parallel arrays cut into batches, the same zones give the range of
 * volume slices to draw, and a list of reads gives the order of the textures. A frame guard and a
 * timer then decide whether a step is due. The tests build their own inputs and share no state, so
 * they can run in any order.
 */
#include <gtest/gtest.h>

#include "Runtime/RenderTargets/CustomRenderTextureUpdate.h"

namespace
{
    // Depth is fixed at centre 0.5 and size 1, the whole depth in normalised space. A pass of -1
    // stands for the texture's own pass.
    CustomRenderTextureUpdateZone Zone(float x, float y, float size, int pass = -1, bool swap = false)
    {
        CustomRenderTextureUpdateZone z;
        z.center = Vector3f(x, y, 0.5f);
        z.size = Vector3f(size, size, 1.0f);
        z.pass = pass;
        z.needSwap = swap;
        return z;
    }

    std::vector<int> BatchSizes(const CustomRenderTextureZoneArrays& a)
    {
        std::vector<int> sizes;
        for (const CustomRenderTextureZoneBatch& b : a.batches)
            sizes.push_back(b.zoneCount);
        return sizes;
    }
}

TEST(CustomRenderTextureZones, BatchesSplitByCountPassAndSwap)
{
    struct Case
    {
        const char* name;
        std::vector<CustomRenderTextureUpdateZone> zones;
        std::vector<int> batches;
    };
    std::vector<CustomRenderTextureUpdateZone> seventeen(17, Zone(0.5f, 0.5f, 0.1f));
    // With the texture's pass set to 2, the passes read 2, 2, 1, 1, which makes two batches of
    // two.
    std::vector<CustomRenderTextureUpdateZone> passes = { Zone(0.5f, 0.5f, 0.1f, -1), Zone(0.5f, 0.5f, 0.1f, 2), Zone(0.5f, 0.5f, 0.1f, 1),
        Zone(0.5f, 0.5f, 0.1f, 1) };
    // The middle zone's swap closes the first batch after one zone. The third zone asks for no
    // swap and joins the batch the second one opened.
    std::vector<CustomRenderTextureUpdateZone> swaps = { Zone(0.5f, 0.5f, 0.1f), Zone(0.5f, 0.5f, 0.1f, -1, true), Zone(0.5f, 0.5f, 0.1f) };
    const Case cases[] = {
        { "seventeen zones of one pass", seventeen, { 16, 1 } },
        { "-1 is the texture's pass (2)", passes, { 2, 2 } },
        { "a swap opens a batch", swaps, { 1, 2 } },
    };
    CustomRenderTextureZoneSpace space;
    space.texturePass = 2;
    for (const Case& c : cases)
    {
        CustomRenderTextureZoneArrays a;
        BuildCustomRenderTextureZones(c.zones, space, a);
        EXPECT_EQ(BatchSizes(a), c.batches) << c.name;
        EXPECT_EQ(a.centers.size(), c.zones.size()) << c.name;
        // IDs are zone indices stored as floats and run on across batches: 17 zones end at 16, not
        // at 0 for the second batch.
        EXPECT_EQ(a.primitiveIDs.back(), float(c.zones.size() - 1)) << c.name;
    }
    CustomRenderTextureZoneArrays a;
    BuildCustomRenderTextureZones(swaps, space, a);
    EXPECT_TRUE(a.batches[1].needSwap);
    EXPECT_EQ(a.batches[1].firstZone, 1);
}

TEST(CustomRenderTextureZones, NoZonesCoverTheWholeTexture)
{
    CustomRenderTextureZoneSpace space;
    space.width = 64;
    space.height = 32;
    space.volumeDepth = 4;
    for (bool pixels : { false, true })
    {
        space.pixelSpace = pixels;
        CustomRenderTextureZoneArrays a;
        BuildCustomRenderTextureZones({}, space, a);
        ASSERT_EQ(a.centers.size(), 1u);
        // The centre is half the size in either space: 64 × 32 × 4 pixels gives 32, 16, 2. An
        // empty zone list thus acts as one zone over everything.
        const Vector4f center = pixels ? Vector4f(32, 16, 2, 0) : Vector4f(0.5f, 0.5f, 0.5f, 0);
        const Vector4f size = pixels ? Vector4f(64, 32, 4, 0) : Vector4f(1, 1, 1, 0);
        EXPECT_EQ(a.centers[0], center) << pixels;
        EXPECT_EQ(a.sizesAndRotations[0], size) << pixels;
        EXPECT_EQ(a.batches.size(), 1u);
    }
}

TEST(CustomRenderTextureZones, WrappedZonesRepeatAcrossCrossedEdges)
{
    struct Case
    {
        CustomRenderTextureUpdateZone zone;
        std::vector<Vector4f> centers;
    };
    // At x 0.05 with size 0.2 a zone spans -0.05 to 0.15, so a copy is placed one texture width
    // further on, at 1.05. At 0.95 on both axes it crosses two edges and needs three copies: one
    // for each axis and one for the corner.
    const Case cases[] = {
        { Zone(0.5f, 0.5f, 0.2f), { Vector4f(0.5f, 0.5f, 0.5f, 0) } },
        { Zone(0.05f, 0.5f, 0.2f), { Vector4f(0.05f, 0.5f, 0.5f, 0), Vector4f(1.05f, 0.5f, 0.5f, 0) } },
        { Zone(0.95f, 0.95f, 0.2f), { Vector4f(0.95f, 0.95f, 0.5f, 0), Vector4f(-0.05f, 0.95f, 0.5f, 0), Vector4f(0.95f, -0.05f, 0.5f, 0),
                                        Vector4f(-0.05f, -0.05f, 0.5f, 0) } },
    };
    CustomRenderTextureZoneSpace space;
    space.wrap = true;
    for (const Case& c : cases)
    {
        CustomRenderTextureZoneArrays a;
        BuildCustomRenderTextureZones({ c.zone }, space, a);
        ASSERT_EQ(a.centers.size(), c.centers.size()) << c.zone.center.x;
        for (size_t i = 0; i < c.centers.size(); ++i)
        {
            // Compared with a tolerance because 0.95 - 1 is not exactly -0.05 in floating point.
            EXPECT_NEAR(a.centers[i].x, c.centers[i].x, 1e-6f) << i;
            EXPECT_NEAR(a.centers[i].y, c.centers[i].y, 1e-6f) << i;
            // A copy keeps the ID of the zone it came from, so here IDs do not count array
            // entries.
            EXPECT_EQ(a.primitiveIDs[i], 0.0f);
        }
    }
}

TEST(CustomRenderTextureZones, VolumeSlicesFollowTheZonesDepth)
{
    struct Case
    {
        std::vector<CustomRenderTextureUpdateZone> zones;
        bool pixels;
        int first, last;
    };
    // The other three copy front as it is at this point, so the changes to front below do not
    // reach them.
    CustomRenderTextureUpdateZone front = Zone(0.5f, 0.5f, 1.0f), deep = front, outside = front, pixel = front;
    front.center.z = 0.25f;
    front.size.z = 0.5f;
    deep.center.z = 0.8f;
    deep.size.z = 0.1f;
    outside.center.z = 3.0f;
    outside.size.z = 1.0f;
    pixel.center.z = 2.5f;
    pixel.size.z = 3.0f;
    // The range runs from first up to but not including last and spans all the zones. Front covers
    // depth 0 to 0.5, which is slices 0 to 4 of 8, and deep ends at 0.85 and extends that to 6. In
    // pixel space nothing is scaled: 2.5 ± 1.5 is 1 to 4.
    const Case cases[] = {
        { {}, false, 0, 8 },
        { { front }, false, 0, 4 },
        { { front, deep }, false, 0, 6 }, // 0.85 × 8 truncates to 6
        { { outside }, false, 8, 8 }, // past the texture: nothing drawn
        { { pixel }, true, 1, 4 },
    };
    CustomRenderTextureZoneSpace space;
    space.volumeDepth = 8;
    for (const Case& c : cases)
    {
        space.pixelSpace = c.pixels;
        // Starts at -1, a value no case expects, so an output left unwritten fails.
        int first = -1, last = -1;
        GetCustomRenderTextureSliceRange(c.zones, space, first, last);
        EXPECT_EQ(first, c.first) << c.zones.size();
        EXPECT_EQ(last, c.last) << c.zones.size();
    }
}

// Each entry pairs a texture's ID with the IDs it reads. Cycles must neither hang the sort nor
// lose an entry; for the cycle of three just the count is checked, so its order is not fixed here.
TEST(CustomRenderTextureOrder, TexturesFollowWhatTheyRead)
{
    // C reads nothing, B reads C, A reads B and C: C, then B, then A.
    EXPECT_EQ(SortCustomRenderTexturesByDependencies({ { 1, { 2, 3 } }, { 2, { 3 } }, { 3, {} } }), (std::vector<int32_t>{ 3, 2, 1 }));
    // Two that read each other keep their order; a reader of nothing still goes first.
    EXPECT_EQ(SortCustomRenderTexturesByDependencies({ { 1, { 2 } }, { 2, { 1 } }, { 3, {} } }), (std::vector<int32_t>{ 3, 1, 2 }));
    // A three-way cycle yields every texture once.
    EXPECT_EQ(SortCustomRenderTexturesByDependencies({ { 1, { 2 } }, { 2, { 3 } }, { 3, { 1 } } }).size(), 3u);
}

TEST(CustomRenderTextureSchedule, OnceAFrameAndEveryPeriod)
{
    CustomRenderTextureFrameGuard guard;
    // The guard compares with the last frame begun: 5 is new, 5 again is refused unless forced,
    // and 6 is new.
    EXPECT_TRUE(guard.Begin(5, false));
    EXPECT_FALSE(guard.Begin(5, false));
    EXPECT_TRUE(guard.Begin(5, true));
    EXPECT_TRUE(guard.Begin(6, false));

    CustomRenderTextureUpdateTimer timer;
    timer.period = 0.5f;
    int updates = 0;
    // TakeUpdate restarts the time at zero and drops what exceeds the period. Carrying the extra
    // 0.1 s over would bring updates near 0.6, 1.0, 1.6 and 2.0 s, four instead of three.
    for (int frame = 0; frame < 10; ++frame)
    {
        timer.Advance(0.2f);
        updates += timer.TakeUpdate() ? 1 : 0;
        if (frame == 2)
        {
            EXPECT_EQ(updates, 1); // 0.6 s passed
        }
    }
    EXPECT_EQ(updates, 3); // at 0.6, 1.2 and 1.8 s
}
