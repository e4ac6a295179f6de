/*
 * Checks the triangle strips built for lines, first on the bare geometry functions and then
 * through the line renderer. The geometry tests go through one helper that sizes the buffer from
 * the vertex count function and verifies that the builder fills exactly that much. Vertices come
 * in pairs, one on each side of the line, which is why the tests index them by twice the point
 * number. The renderer tests cover input checking, parameter sharing with jobs, and the per-camera
 * path from a visible list to ranges in a common vertex buffer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Renderers/LineGeometry.h"
#include "Runtime/Renderers/LineParameters.h"
#include "Runtime/Renderers/LineRenderer.h"
#include "tests/Runtime/GfxDevice/RecordingGfxDevice.h"
#include "tests/Runtime/Renderers/RendererTestSupport.h"

namespace
{
    // The strip of a line in the XY plane (alignment 1, identity matrices),
    // with a fenced buffer: every counted vertex written, nothing past them.
    std::vector<LineVertex> Build(const LineParameters& p, const std::vector<Vector3f>& positions, bool loop)
    {
        const uint32_t count = LineVertexCount(uint32_t(positions.size()), loop, p.numCornerVertices, p.numCapVertices);
        const float nan = std::numeric_limits<float>::quiet_NaN();
        // Eight spare vertices form the fence. NaN marks a slot as unwritten, because valid input
        // gives finite positions and coordinates.
        std::vector<LineVertex> out(count + 8, LineVertex{ Vector3f(nan, nan, nan), ColorRGBA32(), nan, nan });
        BuildLineGeometry(out.data(), p, Matrix4x4f::identity, Matrix4x4f::identity, positions.data(), uint32_t(positions.size()), loop);
        for (uint32_t i = 0; i < out.size(); ++i)
        {
            const bool written = std::isfinite(out[i].position.x) && std::isfinite(out[i].u) && std::isfinite(out[i].v);
            // Works in both directions: a gap below the count fails, and so does a write beyond
            // it.
            EXPECT_EQ(written, i < count) << "vertex " << i << " of " << count;
        }
        out.resize(count);
        return out;
    }

    LineParameters Flat(int corners = 0, int caps = 0, int textureMode = 0)
    {
        LineParameters p;
        p.alignment = 1;
        p.numCornerVertices = corners;
        p.numCapVertices = caps;
        p.textureMode = textureMode;
        return p;
    }

    float Distance(const Vector3f& a, const Vector3f& b) { return Magnitude(a - b); }
}

TEST(LineGeometry, VertexCountsForSegmentsCornersCapsAndLoops)
{
    struct Case
    {
        int positions;
        bool loop;
        int corners, caps;
        uint32_t expected;
    };
    // An open line of n points has 2n vertices, plus 2 * corners for each of its n - 2 inner
    // points, plus 4 * caps + 8 when it has caps. For 3 points with 90 and 90 that is 6 + 180 +
    // 368 = 554. A loop repeats its first pair and bends at every point: 3 points with 3 corners
    // give 2 * 4 + 2 * 3 * 3 = 26. A single point gives nothing.
    const Case cases[] = {
        { 2, false, 0, 0, 4 },
        { 2, false, 0, 2, 20 },
        { 3, true, 3, 0, 26 },
        { 3, true, 0, 0, 8 },
        { 4, true, 0, 5, 10 }, // a loop has no caps
        { 5, false, 2, 1, 2 * 5 + 2 * 2 * 3 + 12 },
        { 3, false, 90, 90, 6 + 2 * 90 + 368 },
        { 1, false, 4, 4, 0 },
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(LineVertexCount(uint32_t(c.positions), c.loop, c.corners, c.caps), c.expected) << c.positions << " " << c.loop;
        std::vector<Vector3f> positions;
        for (int i = 0; i < c.positions; ++i)
            positions.push_back(Vector3f(float(i), float(i * i % 3), 0));
        // Also runs the builder, whose output must agree with the count. The y values 0, 1, 1, 0,
        // 1 make the longer lines bend.
        Build(Flat(c.corners, c.caps), positions, c.loop);
    }
}

TEST(LineGeometry, StraightSegmentHasTheWidthAcrossIt)
{
    LineParameters p = Flat();
    p.widthMultiplier = 2.0f;
    const std::vector<LineVertex> v = Build(p, { Vector3f(0, 0, 0), Vector3f(4, 0, 0) }, false);
    ASSERT_EQ(v.size(), 4u);
    // The full width is 2, so each side lies 1 from the line. The first vertex of a pair is on the
    // right of the direction of travel and has v = 1.
    EXPECT_NEAR(v[0].position.y, -1.0f, 1e-6f);
    EXPECT_NEAR(v[1].position.y, 1.0f, 1e-6f);
    EXPECT_EQ(v[0].v, 1.0f);
    EXPECT_EQ(v[1].v, 0.0f);
    EXPECT_EQ(v[0].u, 0.0f);
    EXPECT_EQ(v[3].u, 1.0f);
    EXPECT_EQ(v[0].color, ColorRGBA32(255, 255, 255, 255));
}

TEST(LineGeometry, TextureModesGiveTheirCoordinates)
{
    // The segments measure 1, 2, 3 and 4, so modes based on distance and on point index differ:
    // the third point is at 3 / 10 = 0.3 in mode 0 but at 2 / 4 = 0.5 in mode 2.
    const std::vector<Vector3f> five = { Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(3, 0, 0), Vector3f(6, 0, 0), Vector3f(10, 0, 0) };
    struct Case
    {
        int mode;
        float u[5];
    };
    const Case cases[] = {
        { 0, { 0.0f, 0.1f, 0.3f, 0.6f, 1.0f } }, // stretched over the length
        { 1, { 0.0f, 1.0f, 3.0f, 6.0f, 10.0f } }, // the running distance
        { 2, { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f } }, // per point, stretched
        { 3, { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f } }, // one unit per segment
    };
    for (const Case& c : cases)
    {
        const std::vector<LineVertex> v = Build(Flat(0, 0, c.mode), five, false);
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_NEAR(v[size_t(2 * i)].u, c.u[i], 1e-5f) << "mode " << c.mode << " point " << i;
            EXPECT_EQ(v[size_t(2 * i)].u, v[size_t(2 * i + 1)].u);
        }
    }
}

TEST(LineGeometry, CoincidentPointsTakeTheNextDirection)
{
    // The first segment has no length: the start's normal comes from the next one.
    const std::vector<LineVertex> v = Build(Flat(), { Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 2, 0) }, false);
    // Travel is along +y, whose right side is +x, and half of the unit width is 0.5.
    EXPECT_NEAR(v[0].position.x, 0.5f, 1e-5f);
    EXPECT_NEAR(v[1].position.x, -0.5f, 1e-5f);
    EXPECT_NEAR(v[0].position.y, 0.0f, 1e-5f);
    // Every point on one spot: the fallback direction (1, 0, 0) gives a normal along y.
    const std::vector<LineVertex> w = Build(Flat(), { Vector3f(1, 1, 0), Vector3f(1, 1, 0) }, false);
    // The absolute value leaves open which of the two vertices is on top.
    EXPECT_NEAR(std::fabs(w[0].position.y - w[1].position.y), 1.0f, 1e-5f);
}

TEST(LineGeometry, ReversalAndSharpTurnsKeepTheMiterBounded)
{
    // A full reversal: the corner offset is the incoming segment's negated normal.
    const std::vector<LineVertex> r = Build(Flat(), { Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 0, 0) }, false);
    // The normals of the two segments cancel out here, so their sum gives no miter direction and a
    // separate rule is needed.
    EXPECT_NEAR(r[2].position.x, 2.0f, 1e-5f);
    EXPECT_NEAR(r[2].position.y, -0.5f, 1e-5f);
    EXPECT_NEAR(r[3].position.y, 0.5f, 1e-5f);
    // A very sharp turn: the offset is at most four half-widths.
    const std::vector<LineVertex> s = Build(Flat(), { Vector3f(0, 0, 0), Vector3f(10, 0, 0), Vector3f(0, 0.3f, 0) }, false);
    const Vector3f corner(10, 0, 0);
    // The half-width is 0.5, so the limit is 4 * 0.5 = 2. An unlimited miter at this angle would
    // reach about 33 units. The lower bound below shows that the corner is still extended past two
    // half-widths.
    EXPECT_LE(Distance(s[2].position, corner), 2.0f + 1e-4f);
    EXPECT_GT(Distance(s[2].position, corner), 1.0f);
}

TEST(LineGeometry, ShortSegmentsAverageTheNeighbouringMiters)
{
    // The middle segment is shorter than half the width: its ends use the mean
    // of the two corner offsets, so they lie on one line across the strip.
    LineParameters p = Flat();
    // The half-width becomes 2 while the middle segment is 1 long. The separate miters would be
    // (2, -2) and (2, 2), which would cross over on the inner side; their mean is (2, 0).
    p.widthMultiplier = 4.0f;
    const std::vector<LineVertex> v = Build(p, { Vector3f(0, 0, 0), Vector3f(5, 0, 0), Vector3f(5, 1, 0), Vector3f(0, 1, 0) }, false);
    ASSERT_EQ(v.size(), 8u);
    const Vector3f a = v[2].position - Vector3f(5, 0, 0), b = v[4].position - Vector3f(5, 1, 0);
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
}

TEST(LineGeometry, LoopClosesOnItsFirstPair)
{
    // Rounded corners change which vertices surround the seam, so closing is checked both without
    // and with them.
    for (int corners : { 0, 3 })
    {
        const std::vector<LineVertex> v = Build(Flat(corners), { Vector3f(0, 0, 0), Vector3f(4, 0, 0), Vector3f(4, 4, 0) }, true);
        ASSERT_GE(v.size(), 4u);
        EXPECT_NEAR(Distance(v[0].position, v[v.size() - 2].position), 0.0f, 1e-4f) << corners;
        EXPECT_NEAR(Distance(v[1].position, v[v.size() - 1].position), 0.0f, 1e-4f) << corners;
    }
}

TEST(LineRenderer, ResetConsistencyAndPositions)
{
    RendererOnObject<LineRenderer> o;
    LineRenderer& line = *o.renderer;
    line.Reset();
    ASSERT_EQ(line.GetPositions().size(), 2u);
    EXPECT_EQ(line.GetPositions()[1].z, 1.0f);
    EXPECT_TRUE(line.GetUseWorldSpace());
    EXPECT_FALSE(line.GetLoop());
    EXPECT_EQ(line.GetVertexCount(), 4u);

    LineParameters& p = line.GetParametersForWrite();
    // The write access accepts any value. The limits are applied by CheckConsistency, which brings
    // 200 down to 90 and raises both negative values to 0.
    p.numCornerVertices = 200;
    p.numCapVertices = -3;
    p.widthMultiplier = -1.0f;
    line.CheckConsistency();
    EXPECT_EQ(line.GetParameters().numCornerVertices, 90);
    EXPECT_EQ(line.GetParameters().numCapVertices, 0);
    EXPECT_EQ(line.GetParameters().widthMultiplier, 0.0f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Vector3f bad[3] = { Vector3f(0, 0, 0), Vector3f(nan, 0, 0), Vector3f(1, 1, 1) };
    // One NaN coordinate rejects the whole array, and the two earlier positions stay as they were.
    EXPECT_FALSE(line.SetPositions(bad, 3));
    EXPECT_EQ(line.GetPositions().size(), 2u);
    const Vector3f good[3] = { Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 1) };
    EXPECT_TRUE(line.SetPositions(good, 3));
    // The 90 corner vertices set above would add 2 * 90 * 3 to the loop. After the reset the count
    // is 2 * (3 + 1) = 8.
    line.GetParametersForWrite().Reset();
    line.SetLoop(true);
    EXPECT_EQ(line.GetVertexCount(), 8u);
    // A single point is accepted as input even though it cannot form a strip.
    EXPECT_TRUE(line.SetPositions(good, 1));
    EXPECT_FALSE(line.HasGeometry());
}

TEST(LineRenderer, WriterCopiesParametersAJobStillHolds)
{
    RendererOnObject<LineRenderer> o;
    const LineParameters* held = &o.renderer->GetParameters();
    // The extra reference plays the part of a job still reading the block. Write access must then
    // give the renderer its own copy, so that the reader keeps seeing 1 while the renderer has 5.
    const_cast<LineParameters*>(held)->AddRef();
    o.renderer->GetParametersForWrite().widthMultiplier = 5.0f;
    EXPECT_EQ(held->widthMultiplier, 1.0f);
    EXPECT_EQ(o.renderer->GetParameters().widthMultiplier, 5.0f);
    // Gives back the extra reference. The held pointer must not be read after this, since it may
    // have been the last one.
    const_cast<LineParameters*>(held)->Release();
}

// A camera's cull hands its visible lines to the line class, which builds
// their strips for that camera into one shared chunk.
TEST(LineRenderer, VisibleLinesGetTheirGeometryPerCamera)
{
    CreateJobSystem();
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    RendererOnObject<LineRenderer> a, b;
    const Vector3f three[3] = { Vector3f(0, 0, 5), Vector3f(1, 0, 5), Vector3f(2, 0, 5) };
    ASSERT_TRUE(b.renderer->SetPositions(three, 3));
    const GlobalCallbacks::VisibleRendererList& list = GlobalCallbacks::Get().visibleRenderers[kRendererLine];
    // Two renderers exist but there is one callback: it belongs to the line class and receives the
    // whole list.
    ASSERT_EQ(list.GetNumRegistered(), 1u);
    BaseRenderer* const lines[2] = { a.renderer, b.renderer };
    list.Invoke(lines, 2, nullptr, Matrix4x4f::identity);
    // The strips are built by jobs, so these must finish before the results are examined.
    device.FinishDynamicGeometryJobs();
    EXPECT_EQ(a.renderer->GetGeometry().firstVertex, 0u);
    EXPECT_EQ(a.renderer->GetGeometry().vertexCount, a.renderer->GetVertexCount());
    // Both lines share one buffer in list order, so b starts where a ends. Its three points need 2
    // * 3 = 6 vertices.
    EXPECT_EQ(b.renderer->GetGeometry().firstVertex, a.renderer->GetVertexCount());
    EXPECT_EQ(b.renderer->GetGeometry().vertexCount, 6u);
    // The device lives on this test's stack, so the global pointer to it is cleared before it goes
    // out of scope.
    SetGfxDevice(nullptr);
    DestroyJobSystem();
}
