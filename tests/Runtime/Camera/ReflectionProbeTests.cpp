/*
 * Checks how reflection probes are chosen for a renderer and how the probe manager schedules their
 * refreshes. The selection tests build a small data set by hand, run the selection on one
 * renderer's bounds and read back two probe entries and a blend weight. The manager tests share a
 * fixture that installs a recording graphics device, quality settings and one registered real-time
 * probe. They request updates, call the queue processing once per simulated frame and check what
 * stays queued and what was rendered. Managers, the GI query and the device are global, so set-up
 * installs them and tear-down takes them out again.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/RenderTargets/TempBufferPool.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/GfxDevice/RecordingGfxDevice.h"

namespace
{
// A data set of cube probes given as (centre, half size, importance, box projection).
struct ProbeSpec
{
    Vector3f centre, half;
    int importance;
    // Has a default, so a spec written with three values describes a probe without box projection.
    bool boxProjection = false;
};

// Builds the data without a manager. Texture ids count up from 1 in list order, so the probe at
// index 0 has texture 1 and the one at index 1 has texture 2. The default record gets texture 99,
// which lets a test tell a chosen probe from the fallback by its id alone.
ReflectionProbeDataSet MakeData(std::initializer_list<ProbeSpec> probes)
{
    ReflectionProbeDataSet data;
    ResetReflectionProbeNodeData(data.defaultRecord);
    const float inf = std::numeric_limits<float>::infinity();
    // The reset above fills in the fields that this loop leaves alone. An infinite half size gives
    // the default entries a box without an edge, the same as the manager's own default record.
    for (ReflectionProbeEntry& e : data.defaultRecord.probes)
    {
        e.halfSize = Vector3f(inf, inf, inf);
        e.textureID = 99;
    }
    int texture = 1;
    for (const ProbeSpec& p : probes)
    {
        // Boxes and records are parallel arrays: index i in both must describe the same probe, so
        // they are pushed in the same pass.
        data.boxes.push_back({ p.centre, p.half });
        ReflectionProbeShadingRecord r;
        r.textureID = texture++;
        r.importance = p.importance;
        r.localToWorld.SetTranslate(p.centre);
        r.boxProjection = p.boxProjection ? 1 : 0;
        data.records.push_back(r);
    }
    return data;
}

// Runs the selection without an anchor: the two -1 arguments stand for no anchor probe index and
// no anchor importance.
ReflectionProbeNodeData Select(const ReflectionProbeDataSet& data, const AABB& bounds, int usage = kReflectionProbeUsageBlendProbes)
{
    ReflectionProbeNodeData out;
    ResetReflectionProbeNodeData(out);
    SelectReflectionProbes(data, bounds, -1, -1, usage, out);
    return out;
}
} // namespace

// The renderer's bounds are the unit box around the origin (volume 8 for half size 1).
TEST(ReflectionProbeSelection, ChoiceAndBlendWeight)
{
    const AABB bounds(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    struct Case
    {
        const char* what;
        // In the second case the importance 2 probe spans x from 0 to 2 and the renderer spans -1
        // to 1, so the overlap is 1 x 2 x 2 = 4 of 8, or 0.5. It comes first although the other
        // probe covers the whole renderer, because importance is compared before overlap.
        ReflectionProbeDataSet data;
        // The last two cases differ in usage alone. The overlap is 1 x 1 x 2 = 2 of 8: usage 2
        // keeps 0.25 and blends the rest with the default, while usage 1 gives a lone probe the
        // full weight.
        int usage;
        int32_t first, second; // texture ids of the two entries
        // Share of the first entry. Two probes that tie, both covering the renderer completely,
        // get 0.5.
        float weight;
    } const cases[] = {
        { "no probe overlaps: the default reflection", MakeData({ { Vector3f(10, 0, 0), Vector3f(1, 1, 1), 1 } }), 1, 99, 99, 0.0f },
        { "importance 2 over half, importance 1 over all",
            MakeData({ { Vector3f(0, 0, 0), Vector3f(5, 5, 5), 1 }, { Vector3f(1, 0, 0), Vector3f(1, 1, 1), 2 } }), 1, 2, 1, 0.5f },
        { "equal importance and overlap: the nearer centre first",
            MakeData({ { Vector3f(0, 3, 0), Vector3f(5, 5, 5), 1 }, { Vector3f(0, 1, 0), Vector3f(5, 5, 5), 1 } }), 1, 2, 1, 0.5f },
        { "usage 2, one probe over a quarter", MakeData({ { Vector3f(1, 1, 0), Vector3f(1, 1, 5), 1 } }), 2, 1, 99, 0.25f },
        { "usage 1, one probe over a quarter", MakeData({ { Vector3f(1, 1, 0), Vector3f(1, 1, 5), 1 } }), 1, 1, 99, 1.0f },
    };
    for (const Case& c : cases)
    {
        const ReflectionProbeNodeData r = Select(c.data, bounds, c.usage);
        EXPECT_EQ(r.probes[0].textureID, c.first) << c.what;
        EXPECT_EQ(r.probes[1].textureID, c.second) << c.what;
        EXPECT_FLOAT_EQ(r.blend, c.weight) << c.what;
    }
}

// The probe at index 0 encloses the bounds and has the higher importance, yet the anchor's index 1
// wins although its box, around x = 50, does not touch the renderer. An anchor therefore overrides
// both overlap and importance.
TEST(ReflectionProbeSelection, AnAnchorProbeIsTheOnlyChoiceWithFullWeight)
{
    const ReflectionProbeDataSet data = MakeData({ { Vector3f(0, 0, 0), Vector3f(5, 5, 5), 3 }, { Vector3f(50, 0, 0), Vector3f(1, 1, 1), 1 } });
    ReflectionProbeNodeData out;
    SelectReflectionProbes(data, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), 1, 1, kReflectionProbeUsageBlendProbes, out);
    EXPECT_EQ(out.probes[0].textureID, 2);
    EXPECT_EQ(out.probes[1].textureID, 99);
    EXPECT_EQ(out.blend, 1.0f);
    // An index beyond the data set (a stale anchor) falls back to the default.
    SelectReflectionProbes(data, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), 7, 1, kReflectionProbeUsageBlendProbes, out);
    // Index 7 is outside the two probes. The result is the default even though the probe at index
    // 0 encloses the bounds, so a stale index does not restart the search by overlap.
    EXPECT_EQ(out.probes[0].textureID, 99);
}

TEST(ReflectionProbeSelection, BoxProjectionGrowsTheBoxAroundTheRenderer)
{
    const ReflectionProbeDataSet data = MakeData({ { Vector3f(0, 0, 0), Vector3f(2, 2, 2), 1, true } });
    const ReflectionProbeNodeData r = Select(data, AABB(Vector3f(2, 0, 0), Vector3f(1, 1, 1)));
    EXPECT_EQ(r.probes[0].boxProjection, 1.0f);
    // The probe spans x from -2 to 2 and the renderer from 1 to 3, so the box grows to -2 to 3:
    // centre 0.5, half size 2.5. In y the renderer's -1 to 1 already lies inside -2 to 2, so that
    // half size stays 2.
    EXPECT_FLOAT_EQ(r.probes[0].centre.x - r.probes[0].halfSize.x, -2.0f);
    EXPECT_FLOAT_EQ(r.probes[0].centre.x + r.probes[0].halfSize.x, 3.0f);
    EXPECT_FLOAT_EQ(r.probes[0].halfSize.y, 2.0f);
}

TEST(ReflectionProbeSelection, NodesTakeTheirUsageFromTheRendererFlags)
{
    const ReflectionProbeDataSet data = MakeData({ { Vector3f(0, 0, 0), Vector3f(5, 5, 5), 1 } });
    RenderNode node{};
    node.probeSelectionBounds = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    // Zero-initialising the node leaves 0 here, which is a valid probe index, so the "no anchor"
    // value has to be set explicitly.
    node.anchorReflectionProbe = -1;
    ReflectionProbeNodeData out;
    FillReflectionProbeNodeData(data, node, data.defaultRecord, out);
    EXPECT_EQ(out.probes[0].textureID, 99); // usage 0: the default record
    node.rendererFlags = 1u << kReflectionProbeUsageShift;
    FillReflectionProbeNodeData(data, node, data.defaultRecord, out);
    EXPECT_EQ(out.probes[0].textureID, 1);

    // 0xFFFF in both fields means that the node has no lightmap. Zero would count as a lightmap
    // index and rule out light probes.
    node.lightmapIndex = node.lightmapIndexDynamic = 0xFFFF;
    node.rendererFlags = 1u << kLightProbeUsageShift;
    // The first flag has to be set for the answer to be true; the second does not stand in for it.
    // A real lightmap index, 3 below, turns light probes off even with both flags set.
    EXPECT_TRUE(NodeUsesLightProbes(node, true, false));
    EXPECT_FALSE(NodeUsesLightProbes(node, false, true));
    node.lightmapIndex = 3;
    EXPECT_FALSE(NodeUsesLightProbes(node, true, true));
}

namespace
{
// The GI query is a plain function pointer without user data, so the state it reports has to live
// outside the test.
GIDataState s_GIState = kGINotRunning;
GIDataState ReportGI()
{
    return s_GIState;
}

// Sets up the globals that the manager reads and registers one probe with it. The probe is
// declared after the manager and so is destroyed first, which is why tear-down unregisters it
// before the members go away.
class ReflectionProbeManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartObjectModel();
        SetGfxDevice(&device);
        // Remembers whether the pool was created here, so that tear-down destroys the pool it made
        // and leaves an existing one alone.
        ownPool = GetTempBufferPool() == nullptr;
        if (ownPool)
            CreateTempBufferPool();
        quality = MakeObject<QualitySettings>();
        quality->Reset();
        // Refreshes run only while the current quality level allows real-time probes; with this
        // flag off the queue would stay as it is.
        quality->m_QualitySettings[size_t(quality->m_CurrentQuality)].realtimeReflectionProbes = true;
        SetManagerInTable(kQualitySettingsIndex, quality);
        probe.instanceID = 4242;
        // The name is part of the warnings that later tests match word for word.
        probe.name = "Hall";
        probe.mode = kReflectionProbeRealtime;
        // 16 is the smallest resolution accepted, so no clamp warning is printed and the renders
        // stay small.
        probe.resolution = 16;
        manager.AddProbe(probe);
    }
    void TearDown() override
    {
        manager.RemoveProbe(probe);
        // Texture sets are released while the device and the temporary buffer pool are still in
        // place; both go away further down.
        manager.PurgeTextureSets(true);
        // The query is global, so one set by a test would otherwise answer for the tests that
        // follow.
        SetReflectionProbeGIQuery(nullptr);
        // The table entry is cleared before the object is destroyed, so the table does not keep a
        // dangling pointer.
        SetManagerInTable(kQualitySettingsIndex, nullptr);
        Object::DestroySingle(quality);
        if (ownPool)
            DestroyTempBufferPool();
        SetGfxDevice(nullptr);
    }
    RecordingGfxDevice device;
    bool ownPool = false;
    QualitySettings* quality = nullptr;
    ReflectionProbes manager;
    ReflectionProbe probe;
};
} // namespace

TEST_F(ReflectionProbeManagerTest, RepeatedRequestsReturnTheSameIdAndQueueNothingMore)
{
    const int32_t id = manager.RequestUpdate(probe, kReflectionProbeIndividualFaces, 0, false);
    ASSERT_EQ(manager.GetQueuedCount(), 8u);
    // With individual faces the refresh takes eight steps: six with one face bit set (1 to 32),
    // then two with the full mask 63 = 1 + 2 + 4 + 8 + 16 + 32.
    const int masks[] = { 1, 2, 4, 8, 16, 32, 63, 63 };
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(manager.GetQueue()[i].faceMask, masks[i]);
    // The probe is still pending, so an unforced request hands back the id of the running refresh.
    EXPECT_EQ(manager.RequestUpdate(probe, kReflectionProbeIndividualFaces, 0, false), id);
    EXPECT_EQ(manager.GetQueuedCount(), 8u);
    // Forced, it schedules again.
    manager.RequestUpdate(probe, kReflectionProbeAllFacesAtOnce, 0, true);
    // All faces at once takes three steps, added behind the eight already waiting: 8 + 3 = 11.
    EXPECT_EQ(manager.GetQueuedCount(), 11u);

    // A disabled probe is warned about and gets nothing queued.
    ReflectionProbe other;
    PrintedText printed;
    // This probe has not been passed to AddProbe, unlike the fixture's.
    manager.RequestUpdate(other, kReflectionProbeAllFacesAtOnce, 0, false);
    EXPECT_EQ(printed.Count("Attempting to update a disabled Reflection Probe. Action will be ignored."), 1u);
    EXPECT_EQ(manager.GetQueuedCount(), 11u);
}

// The request queues three steps and a call to ProcessRefreshQueue runs one of them. The first two
// calls return false and leave the probe pending; the third finishes the refresh, returns true and
// marks the probe as rendered.
TEST_F(ReflectionProbeManagerTest, TimeSlicedStepsRunOnePerFrameAndFinishOnTheLast)
{
    manager.RequestUpdate(probe, kReflectionProbeAllFacesAtOnce, 0, false);
    EXPECT_FALSE(manager.ProcessRefreshQueue());
    EXPECT_FALSE(manager.ProcessRefreshQueue());
    EXPECT_TRUE(probe.pending);
    EXPECT_TRUE(manager.ProcessRefreshQueue());
    EXPECT_FALSE(probe.pending);
    EXPECT_TRUE(probe.rendered);
    EXPECT_NE(probe.ownRealtimeTexture, 0);
    // Its texture set is free again for the next probe of the same key.
    ASSERT_EQ(manager.GetTextureSets().size(), 1u);
    EXPECT_TRUE(manager.GetTextureSets()[0]->free);

    // With real-time probes off, queued work waits and nothing is lost.
    manager.RequestUpdate(probe, kReflectionProbeAllFacesAtOnce, 0, false);
    // Switched off after the request, so the three steps are already queued and must still be
    // there after processing.
    quality->m_QualitySettings[size_t(quality->m_CurrentQuality)].realtimeReflectionProbes = false;
    EXPECT_FALSE(manager.ProcessRefreshQueue());
    EXPECT_EQ(manager.GetQueuedCount(), 3u);
}

// A probe that refreshes on awake is held back in one case: a query is installed and reports
// incomplete data. Without a query, with GI not running, or with complete data, it renders at
// once.
TEST_F(ReflectionProbeManagerTest, ProbesThatRefreshOnceWaitOnlyForARunningGI)
{
    struct Case
    {
        GIDataStateQuery query;
        GIDataState state;
        bool runs;
    } const cases[] = {
        { nullptr, kGINotRunning, true },
        { &ReportGI, kGINotRunning, true },
        { &ReportGI, kGIDataIncomplete, false },
        { &ReportGI, kGIDataComplete, true },
    };
    probe.refreshMode = kReflectionProbeRefreshOnAwake;
    for (const Case& c : cases)
    {
        SetReflectionProbeGIQuery(c.query);
        s_GIState = c.state;
        // Cleared for each case, since the previous one ends with the probe rendered and would
        // hide a refresh that did not run.
        probe.rendered = false;
        manager.RequestUpdate(probe, kReflectionProbeNoTimeSlicing, 0, true);
        // Without time slicing the request goes into the immediate list and not into the queue of
        // steps.
        ASSERT_EQ(manager.GetImmediateCount(), 1u);
        manager.ProcessRefreshQueue();
        EXPECT_EQ(probe.rendered, c.runs) << int(c.state);
        EXPECT_EQ(manager.GetImmediateCount(), c.runs ? 0u : 1u);
        // Once the data is complete the held entry runs.
        s_GIState = kGIDataComplete;
        // Where the entry has already run, this call finds nothing to do; where it was held, it
        // runs now. Either way the list is empty again for the next case's count of 1.
        manager.ProcessRefreshQueue();
        EXPECT_TRUE(probe.rendered);
    }
}

TEST_F(ReflectionProbeManagerTest, EveryBounceRendersTheProbeOnceWithoutTimeSlicing)
{
    RenderSettings* settings = MakeObject<RenderSettings>();
    settings->m_ReflectionBounces = 3;
    SetManagerInTable(kRenderSettingsIndex, settings);
    manager.RequestUpdate(probe, kReflectionProbeNoTimeSlicing, 0, false);
    // The render count is a running total, so the test compares the difference: three bounces give
    // three renders within a single processing call.
    const int before = manager.GetRenderCount();
    manager.ProcessRefreshQueue();
    EXPECT_EQ(manager.GetRenderCount() - before, 3);
    // Cleared before the settings are destroyed, so the table is not left pointing at them.
    SetManagerInTable(kRenderSettingsIndex, nullptr);
    Object::DestroySingle(settings);
}

namespace
{
// The render callback is registered with null user data, so it reaches the manager and the probe
// through these pointers. The test must set them before it renders.
ReflectionProbes* s_Manager = nullptr;
ReflectionProbe* s_Probe = nullptr;
int s_Requests = 0;
// Asks for a forced refresh of the probe being rendered. Force gets past the check for a pending
// refresh, so it is the recursion check that has to refuse.
void RequestFromInsideTheRender(Camera&, void*)
{
    ++s_Requests;
    s_Manager->RequestUpdate(*s_Probe, kReflectionProbeAllFacesAtOnce, 0, true);
}
} // namespace

TEST_F(ReflectionProbeManagerTest, AProbeCannotScheduleItselfFromInsideItsRender)
{
    s_Manager = &manager;
    s_Probe = &probe;
    s_Requests = 0;
    Camera* camera = manager.GetProbesCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(manager.GetProbesCamera(), camera); // made once
    // The callback is hooked to stages 0 to 7, so the test does not depend on which of them a
    // probe render reaches. The assertion on s_Requests below makes sure that at least one did.
    for (int stage = 0; stage < 8; ++stage)
        camera->AddRenderCallback(&RequestFromInsideTheRender, nullptr, stage);
    manager.RequestUpdate(probe, kReflectionProbeNoTimeSlicing, 0, false);
    PrintedText printed;
    manager.ProcessRefreshQueue();
    for (int stage = 0; stage < 8; ++stage)
        camera->RemoveRenderCallback(&RequestFromInsideTheRender, nullptr, stage);
    ASSERT_GT(s_Requests, 0);
    // More than one stage may make the request and print the warning, hence at least one and not
    // an exact count.
    EXPECT_GE(printed.Count("Reflection Probe 'Hall' cannot schedule a refresh at this point. Recursive rendering has been detected."), 1u);
    EXPECT_EQ(manager.GetQueuedCount(), 0u);
    EXPECT_EQ(manager.GetImmediateCount(), 0u);
    EXPECT_FALSE(probe.pending);
}

TEST_F(ReflectionProbeManagerTest, ResolutionsAreClampedWithAWarning)
{
    struct Case
    {
        int resolution, expected;
        const char* warning;
    } const cases[] = {
        { 8, 16, "The minimum cubemap resolution is 16. The reflection probe 'Hall' will use this resolution instead when baking the cubemap." },
        { 4096, 2048, "The maximum cubemap resolution is 2048. The reflection probe 'Hall' will use this resolution instead when baking the cubemap." },
        { 64, 64, nullptr },
    };
    for (const Case& c : cases)
    {
        probe.resolution = c.resolution;
        PrintedText printed;
        // The test owns the returned texture and destroys it at the end of each pass.
        RenderTexture* texture = manager.CreateProbeTexture(probe, true);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetDataWidth(), c.expected);
        EXPECT_EQ(texture->GetDimension(), kTexDimCube);
        // A null warning marks the case whose resolution is already in range; the count is skipped
        // there.
        if (c.warning != nullptr)
        {
            EXPECT_EQ(printed.Count(c.warning), 1u);
        }
        Object::DestroySingle(texture);
    }
}

TEST_F(ReflectionProbeManagerTest, TheDataSetHoldsCubeProbesOnly)
{
    ReflectionProbe card;
    card.type = kReflectionProbeCard;
    manager.AddProbe(card);
    probe.localToWorld.SetTranslate(Vector3f(1, 2, 3));
    probe.boxOffset = Vector3f(1, 0, 0);
    // The centre is the probe's position plus the box offset, 1 + 1 = 2 in x. The negative size
    // checks that the half size comes out positive: 4 / 2 = 2.
    probe.boxSize = Vector3f(-4, 2, 2);
    manager.RebuildProbeData();
    const ReflectionProbeDataSet& data = manager.GetDataSet();
    ASSERT_EQ(data.boxes.size(), 1u);
    // Rebuilding writes each probe's position in the data set back into the probe; -1 marks the
    // card, which is left out.
    EXPECT_EQ(probe.dataIndex, 0);
    EXPECT_EQ(card.dataIndex, -1);
    EXPECT_EQ(data.boxes[0].centre.x, 2.0f);
    EXPECT_EQ(data.boxes[0].halfSize.x, 2.0f);
    EXPECT_EQ(data.defaultRecord.blend, 0.0f);
    EXPECT_TRUE(std::isinf(data.defaultRecord.probes[0].halfSize.x));
    // The card is local to the test, so it has to leave the manager before it goes out of scope.
    manager.RemoveProbe(card);
    manager.RemoveProbe(probe);
    manager.RebuildProbeData();
    EXPECT_TRUE(manager.GetDataSet().boxes.empty());
}

TEST(ReflectionProbeSelection, AnAnchorPicksItsCubeProbeOrMovesTheBounds)
{
    StartObjectModel();
    // ResolveProbeAnchor takes no manager and looks its probes up in the global one. The flag
    // records whether that manager existed before, so the test destroys it only if it was created
    // here.
    const bool made = GetReflectionProbesPtr() == nullptr;
    ReflectionProbes::Create();
    ReflectionProbes& manager = *GetReflectionProbesPtr();
    ComponentOnObject<Camera> withProbe, plain; // any game objects with transforms
    withProbe.transform->SetPosition(Vector3f(5, 0, 0));
    plain.transform->SetPosition(Vector3f(0, 7, 0));
    ReflectionProbe probe;
    // Sharing the transform is what ties the probe to its anchor: the lookup goes from the anchor
    // to a probe on the same object.
    probe.transform = withProbe.transform;
    probe.importance = 4;
    manager.AddProbe(probe);
    manager.RebuildProbeData();
    const AABB world(Vector3f(1, 1, 1), Vector3f(2, 2, 2));
    struct Case
    {
        const Transform* anchor;
        int16_t index, importance;
        // An anchor without a probe moves the bounds to its own position. An anchor with a probe
        // returns the probe's index and importance and leaves the bounds where they were.
        Vector3f centre;
        bool returnsProbe;
    } const cases[] = {
        { nullptr, -1, -1, Vector3f(1, 1, 1), false },
        { withProbe.transform, 0, 4, Vector3f(1, 1, 1), true },
        { plain.transform, -1, -1, Vector3f(0, 7, 0), false },
    };
    for (const Case& c : cases)
    {
        AABB bounds;
        // Starts at 9, a value no case expects, so a result of -1 shows that the call wrote it.
        int16_t index = 9, importance = 9;
        const ReflectionProbe* found = ResolveProbeAnchor(c.anchor, world, bounds, index, importance);
        EXPECT_EQ(found != nullptr, c.returnsProbe);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(importance, c.importance);
        EXPECT_EQ(bounds.m_Center.y, c.centre.y);
        // The extent stays that of the world bounds in every case; an anchor can move the box but
        // does not resize it.
        EXPECT_EQ(bounds.m_Extent.x, 2.0f);
    }
    manager.RemoveProbe(probe);
    if (made)
        ReflectionProbes::Destroy();
}
