#include <gtest/gtest.h>

#include "Runtime/Animation/Clip/GenericBinding.h"

#include <cstring>
#include "Runtime/Animation/Binding/GenericPropertyBinding.h"
#include "Runtime/Camera/RenderNodeBuilder.h"
#include "Runtime/Camera/RendererSceneTable.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Renderers/LineGeometry.h"
#include "Runtime/Renderers/LineParameters.h"
#include "Runtime/Renderers/RendererUpdateManager.h"
#include "Runtime/Renderers/TrailRenderer.h"
#include "tests/Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/Renderers/LineRenderer.h"
#include "Runtime/Renderers/RendererAnimationBinding.h"
#include "tests/Runtime/Renderers/RendererTestSupport.h"

namespace
{
    int s_Destroyed = 0;
}

TEST(TrailRenderer, PointsFollowTheMinimumDistanceAndTheLifetime)
{
    RendererOnObject<TrailRenderer> o;
    TrailRenderer& t = *o.renderer;
    EXPECT_EQ(t.GetRendererType(), kRendererTrail);
    EXPECT_FALSE(t.HasGeometry());
    t.SetMinVertexDistance(0.5f);
    t.SamplePosition(Vector3f(0, 0, 0), 10.0f);
    t.SamplePosition(Vector3f(0.5f, 0, 0), 10.5f); // exactly the minimum distance: no point
    EXPECT_EQ(t.GetPointCount(), 1u);
    EXPECT_TRUE(t.HasGeometry());
    t.SamplePosition(Vector3f(0.75f, 0, 0), 11.0f);
    EXPECT_EQ(t.GetPointCount(), 2u);
    Vector3f lo, hi;
    t.GetPointBounds(lo, hi);
    EXPECT_EQ(lo, Vector3f(0, 0, 0));
    EXPECT_EQ(hi, Vector3f(0.75f, 0, 0));
    // A point recorded at 10 goes at the first expiry strictly after 15.
    t.ExpirePoints(15.0f, false);
    EXPECT_EQ(t.GetPointCount(), 2u);
    t.ExpirePoints(15.5f, false);
    EXPECT_EQ(t.GetPointCount(), 1u);
    EXPECT_TRUE(t.HadPoints());
}

TEST(TrailRenderer, VertexCountsWithCornersAndCaps)
{
    RendererOnObject<TrailRenderer> o;
    TrailRenderer& t = *o.renderer;
    for (int i = 0; i < 3; ++i)
        t.SamplePosition(Vector3f(float(i), 0, 0), 1.0f);
    t.GetParametersForWrite().numCornerVertices = 2;
    EXPECT_EQ(t.GetVertexCount(), 16u);
    t.GetParametersForWrite().numCapVertices = 1;
    EXPECT_EQ(t.GetVertexCount(), 28u);
}

TEST(TrailRenderer, ConsistencyRepairsTheParametersOfItsOwnCopy)
{
    RendererOnObject<TrailRenderer> o;
    TrailRenderer& t = *o.renderer;
    LineParameters* held = const_cast<LineParameters*>(&t.GetParameters());
    held->AddRef(); // a geometry job still reads them
    t.GetParametersForWrite().numCornerVertices = 120;
    t.GetParametersForWrite().widthMultiplier = -1.0f;
    t.CheckConsistency();
    EXPECT_EQ(t.GetParameters().numCornerVertices, 90);
    EXPECT_EQ(t.GetParameters().widthMultiplier, 0.0f);
    // The job's record never changed under it.
    EXPECT_NE(&t.GetParameters(), held);
    EXPECT_EQ(held->numCornerVertices, 0);
    EXPECT_EQ(held->widthMultiplier, 1.0f);
    held->Release();
}

TEST(TrailRenderer, AutodestructOnlyAfterItHadPoints)
{
    TrailRenderer::SetAutodestructHandler([](GameObject&) { ++s_Destroyed; });
    RendererOnObject<TrailRenderer> o;
    TrailRenderer& t = *o.renderer;
    t.SetAutodestruct(true);
    s_Destroyed = 0;
    t.ExpirePoints(1.0f, false);
    EXPECT_EQ(s_Destroyed, 0); // never had a point
    t.SamplePosition(Vector3f(0, 0, 0), 1.0f);
    t.ExpirePoints(7.0f, true); // the transform update never destroys
    EXPECT_EQ(s_Destroyed, 0);
    t.ExpirePoints(7.0f, false);
    EXPECT_EQ(s_Destroyed, 1);
    TrailRenderer::SetAutodestructHandler(nullptr);
}

TEST(TrailRenderer, TransformUpdateSamplesAndBoundsTheStrip)
{
    RendererOnObject<TrailRenderer> o;
    TrailRenderer& t = *o.renderer;
    t.GetParametersForWrite().widthMultiplier = 2.0f;
    o.transform->SetLocalTRS(Vector3f(4, 0, 0), Quaternionf(), Vector3f(1, 1, 1));
    AABB scene[1];
    RendererUpdateJobData data{ scene, 1 };
    Renderer* list[] = { &t };
    TrailRenderer::UpdateTransforms(data, list, 1);
    EXPECT_EQ(t.GetPointCount(), 1u);
    o.transform->SetLocalTRS(Vector3f(0, 2, 0), Quaternionf(), Vector3f(1, 1, 1));
    TrailRenderer::UpdateTransforms(data, list, 1);
    EXPECT_EQ(t.GetPointCount(), 2u);
    // Points (4, 0, 0) and (0, 2, 0), widened by half the width.
    EXPECT_EQ(t.m_WorldAABB.m_Center, Vector3f(2, 1, 0));
    EXPECT_EQ(t.m_WorldAABB.m_Extent, Vector3f(3, 2, 1));
    EXPECT_EQ(t.m_WorldMatrix.GetPosition(), Vector3f(0, 2, 0));
}

// One binding serves the width of trails and lines alike.
TEST(TrailRenderer, WidthIsAnimatableByName)
{
    RendererOnObject<TrailRenderer> trail;
    RendererOnObject<LineRenderer> line;
    GenericPropertyBinding binding;
    AddStripRendererGenericProperties(binding);
    animation::GenericBinding generated;
    ASSERT_TRUE(binding.GenerateBinding("m_Parameters.widthMultiplier", false, generated));
    BoundCurve trailCurve, lineCurve;
    ASSERT_EQ(binding.BindValue(*trail.renderer, generated, trailCurve), TypeOf<float>());
    ASSERT_EQ(binding.BindValue(*line.renderer, generated, lineCurve), TypeOf<float>());
    binding.SetFloatValue(trailCurve, 3.5f);
    binding.SetFloatValue(lineCurve, 0.25f);
    EXPECT_EQ(trail.renderer->GetParameters().widthMultiplier, 3.5f);
    EXPECT_EQ(line.renderer->GetParameters().widthMultiplier, 0.25f);
    EXPECT_EQ(binding.GetFloatValue(trailCurve), 3.5f);
    EXPECT_EQ(binding.GetFloatValue(lineCurve), 0.25f);
}

namespace
{
    // Moves the trail's object and runs the trail's transform update, as a frame does.
    void MoveTo(RendererOnObject<TrailRenderer>& o, const Vector3f& position)
    {
        o.transform->SetLocalTRS(position, Quaternionf(), Vector3f(1, 1, 1));
        AABB scene[1];
        RendererUpdateJobData data{ scene, 1 };
        Renderer* list[] = { o.renderer };
        TrailRenderer::UpdateTransforms(data, list, 1);
    }

    // A device that keeps its chunks in memory, and the job system the geometry runs on.
    struct RecordingDeviceScope
    {
        RecordingDeviceScope()
        {
            CreateJobSystem();
            SetGfxDevice(&device);
        }
        ~RecordingDeviceScope()
        {
            SetGfxDevice(nullptr);
            DestroyJobSystem();
        }
        std::vector<LineVertex> Vertices(const DynamicChunkNodeData& d)
        {
            device.FinishDynamicGeometryJobs();
            const RecordingDynamicVBO::Chunk& c = device.Vbo().chunks.at(size_t(d.chunk.id));
            std::vector<LineVertex> v(d.vertexCount);
            std::memcpy(v.data(), c.vertices.data() + size_t(d.firstVertex) * sizeof(LineVertex), v.size() * sizeof(LineVertex));
            return v;
        }
        RecordingGfxDevice device;
    };
}

// A camera's cull hands its visible trails to the trail class, which builds
// each strip from the current position back to the oldest point, all in one chunk.
TEST(TrailRenderer, VisibleTrailsGetTheirStripsInOneChunk)
{
    RecordingDeviceScope scope;
    RendererOnObject<TrailRenderer> a, b, empty;
    for (const Vector3f& p : { Vector3f(0, 0, 5), Vector3f(1, 0, 5), Vector3f(2, 0, 5) })
        MoveTo(a, p);
    MoveTo(b, Vector3f(0, 3, 5));
    MoveTo(b, Vector3f(0, 4, 5));
    // The points' bounds are current; the object moves on by less than the minimum distance.
    a.renderer->SetMinVertexDistance(0.5f);
    MoveTo(a, Vector3f(2.25f, 0, 5));
    ASSERT_EQ(a.renderer->GetPointCount(), 3u);
    Gradient& g = a.renderer->GetParametersForWrite().colorGradient;
    const GradientColorKey colors[2] = { { ColorRGBAf(1, 0, 0, 1), 0.0f }, { ColorRGBAf(0, 0, 1, 1), 1.0f } };
    g.SetColorKeys(colors, 2);

    const GlobalCallbacks::VisibleRendererList& list = GlobalCallbacks::Get().visibleRenderers[kRendererTrail];
    ASSERT_EQ(list.GetNumRegistered(), 1u);
    BaseRenderer* const trails[3] = { empty.renderer, a.renderer, b.renderer };
    list.Invoke(trails, 3, nullptr, Matrix4x4f::identity);

    EXPECT_EQ(empty.renderer->GetGeometry().vertexCount, 0u);
    const DynamicChunkNodeData& ga = a.renderer->GetGeometry();
    const DynamicChunkNodeData& gb = b.renderer->GetGeometry();
    EXPECT_EQ(ga.firstVertex, 0u);
    EXPECT_EQ(ga.vertexCount, 8u); // four positions
    EXPECT_EQ(gb.firstVertex, 8u);
    EXPECT_EQ(gb.vertexCount, 6u);
    ASSERT_TRUE(ga.chunk.IsValid());
    EXPECT_EQ(ga.chunk.id, gb.chunk.id);
    EXPECT_EQ(scope.device.Vbo().chunks.size(), 1u);
    EXPECT_EQ(scope.device.Vbo().chunks[0].topology, int(kPrimitiveTriangleStrip));

    // Each pair of vertices straddles its position: the current one first, then newest to oldest.
    const std::vector<LineVertex> v = scope.Vertices(ga);
    const Vector3f expected[4] = { Vector3f(2.25f, 0, 5), Vector3f(2, 0, 5), Vector3f(1, 0, 5), Vector3f(0, 0, 5) };
    for (int k = 0; k < 4; ++k)
    {
        const Vector3f mid = (v[size_t(2 * k)].position + v[size_t(2 * k + 1)].position) * 0.5f;
        EXPECT_NEAR(Magnitude(mid - expected[k]), 0.0f, 1e-4f) << k;
        EXPECT_NEAR(Magnitude(v[size_t(2 * k)].position - v[size_t(2 * k + 1)].position), 1.0f, 1e-4f) << k;
    }
    // The gradient runs from the head (red) to the tail (blue).
    EXPECT_EQ(v[0].color.r, 255);
    EXPECT_EQ(v[0].color.b, 0);
    EXPECT_EQ(v[7].color.r, 0);
    EXPECT_EQ(v[7].color.b, 255);
}

TEST(TrailRenderer, NodesOnlyForTrailsWithPoints)
{
    RecordingDeviceScope scope;
    RendererOnObject<TrailRenderer> with, without;
    MoveTo(with, Vector3f(0, 0, 0));
    BaseRenderer* const trails[2] = { with.renderer, without.renderer };
    GlobalCallbacks::Get().visibleRenderers[kRendererTrail].Invoke(trails, 2, nullptr, Matrix4x4f::identity);

    RenderNodeQueue queue;
    BuildNodesOf(queue, { without.renderer, with.renderer });
    ASSERT_EQ(queue.GetSize(), 1u);
    const RenderNode& node = queue.GetNode(0);
    EXPECT_EQ(node.renderer, with.renderer);
    EXPECT_EQ(node.GetRendererType(), kRendererTrail);
    EXPECT_EQ(node.batchFlags, uint32_t(kBatchNodeBatchable));
    const DynamicChunkNodeData* d = static_cast<const DynamicChunkNodeData*>(node.typeData);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->vertexCount, 4u);
    EXPECT_EQ(d->chunk.id, with.renderer->GetGeometry().chunk.id);

    // Drawing the node draws its range of the chunk as one strip.
    const RenderNodePass pass{ kStripVertexChannels };
    node.drawCallback(queue, 0, &pass, 0);
    ASSERT_EQ(scope.device.Vbo().draws.size(), 1u);
    const RecordingDynamicVBO::Draw& draw = scope.device.Vbo().draws[0];
    EXPECT_EQ(draw.chunk, d->chunk.id);
    ASSERT_EQ(draw.ranges.size(), 1u);
    EXPECT_EQ(draw.ranges[0].firstVertex, 0);
    EXPECT_EQ(draw.ranges[0].vertexCount, 4);
    queue.Cleanup();

    // One node for one renderer: none without a point.
    EXPECT_EQ(SingleRenderNode(*without.renderer).index, -1);
    const SingleRenderNode single(*with.renderer);
    ASSERT_EQ(single.index, 0);
    EXPECT_EQ(single.Node().drawCallback, &DrawDynamicChunkNode);
}

// Only moves of a trail in the scene are recorded, and only when its transform moved.
TEST(TrailRenderer, TheSceneUpdateRecordsMovesOfTrailsInTheScene)
{
    RendererUpdateManager& m = GetRendererUpdateManager();
    RendererSceneTable& table = GetRendererSceneTable();
    RendererOnObject<TrailRenderer> o;
    o.renderer->RefreshSceneState();
    ASSERT_TRUE(o.renderer->IsInScene());
    m.UpdateAll(table);
    EXPECT_EQ(o.renderer->GetPointCount(), 1u);
    m.UpdateAll(table);
    EXPECT_EQ(o.renderer->GetPointCount(), 1u);
    for (float x : { 1.0f, 2.0f })
    {
        o.transform->SetLocalPosition(Vector3f(x, 0, 0));
        m.UpdateAll(table);
    }
    EXPECT_EQ(o.renderer->GetPointCount(), 3u);
    EXPECT_EQ(o.renderer->m_WorldMatrix.GetPosition(), Vector3f(2, 0, 0));
    // Asked for its matrix between scene updates, a moved trail samples at once.
    o.transform->SetLocalPosition(Vector3f(2.5f, 0, 0));
    EXPECT_EQ(o.renderer->GetWorldMatrix().GetPosition(), Vector3f(2.5f, 0, 0));
    EXPECT_EQ(o.renderer->GetPointCount(), 4u);
    m.UpdateAll(table);
    EXPECT_EQ(o.renderer->GetPointCount(), 4u);

    o.renderer->SetEnabled(false);
    o.transform->SetLocalPosition(Vector3f(3, 0, 0));
    m.UpdateAll(table);
    EXPECT_EQ(o.renderer->GetPointCount(), 4u);
}

// Texture coordinates along the trail, from the head (the current position) to the tail.
TEST(TrailRenderer, TextureModesLayCoordinatesFromTheHead)
{
    struct Case
    {
        int mode;
        float u[4];
    };
    // Positions 2.25 (current), 2, 1, 0: segments of 0.25, 1 and 1.
    const Case cases[] = {
        { 0, { 0.0f, 0.25f / 2.25f, 1.25f / 2.25f, 1.0f } }, // stretched over the length
        { 1, { 0.0f, 0.25f, 1.25f, 2.25f } },               // tiled by world distance
        { 2, { 0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f } },    // stretched per segment
        { 3, { 0.0f, 1.0f, 2.0f, 3.0f } },                  // one tile a segment
    };
    RecordingDeviceScope scope;
    RendererOnObject<TrailRenderer> o;
    for (const Vector3f& p : { Vector3f(0, 0, 5), Vector3f(1, 0, 5), Vector3f(2, 0, 5) })
        MoveTo(o, p);
    o.renderer->SetMinVertexDistance(0.5f);
    MoveTo(o, Vector3f(2.25f, 0, 5)); // the current position only
    ASSERT_EQ(o.renderer->GetPointCount(), 3u);
    for (const Case& c : cases)
    {
        o.renderer->GetParametersForWrite().textureMode = c.mode;
        BaseRenderer* const trails[1] = { o.renderer };
        GlobalCallbacks::Get().visibleRenderers[kRendererTrail].Invoke(trails, 1, nullptr, Matrix4x4f::identity);
        const std::vector<LineVertex> v = scope.Vertices(o.renderer->GetGeometry());
        ASSERT_EQ(v.size(), 8u) << c.mode;
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_NEAR(v[size_t(2 * k)].u, c.u[k], 1e-5f) << c.mode << " " << k;
            EXPECT_NEAR(v[size_t(2 * k + 1)].u, c.u[k], 1e-5f) << c.mode << " " << k;
        }
    }
}
