/*
 * Tests which renderers a camera cull keeps and who is told about the result. The first tests hand
 * entries and boxes straight to CullRendererRange or CullRendererSources, with parameters from
 * DefaultParameters. The later ones put renderers in the global scene table and run Camera::Cull,
 * then look at visibility messages, culling groups, listeners and LOD selection. The table,
 * callbacks, group registry and managers are global, so each test takes out what it put in.
 */
#include <gtest/gtest.h>
#include <functional>
#include <memory>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/RendererSceneTable.h"
#include "Runtime/Camera/RenderLoops/CullingGroup.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Graphics/LODSelection.h"
#include "Runtime/Misc/GameManager.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/support/ManualClock.h"

// Keeps a reference to the time manager's class, which the LOD test at the end produces by type.
[[gnu::used]] static ModuleClassRegistrar* const kCullingTimeClass = &gTimeManagerClass;

namespace
{
    // A renderer without materials that counts its visibility messages. The 2 given to the base
    // class is its renderer type, the index under which its listeners are registered. The
    // onVisible hook runs inside the message, so while a cull is still under way.
    class TestRenderer : public BaseRenderer
    {
    public:
        TestRenderer() : BaseRenderer(2) {}
        int GetLayer() const override { return layer; }
        int GetMaterialCount() const override { return 0; }
        int32_t GetMaterialID(int) const override { return 0; }
        void RendererBecameVisible() override
        {
            BaseRenderer::RendererBecameVisible();
            ++becameVisible;
            if (onVisible)
                onVisible();
        }
        void RendererBecameInvisible() override
        {
            BaseRenderer::RendererBecameInvisible();
            ++becameInvisible;
        }
        int layer = 0;
        int becameVisible = 0, becameInvisible = 0;
        std::function<void()> onVisible;
    };

    // A camera at the origin looking along +z (its transform's forward), aspect 1.
    CameraCullingParameters DefaultParameters(Camera& camera)
    {
        // A fixed aspect keeps the frustum independent of the current screen size.
        camera.SetAspect(1.0f);
        CameraCullingParameters p;
        camera.CalculateCullingParameters(p);
        return p;
    }

    AABB BoxAt(float x, float y, float z) { return AABB(Vector3f(x, y, z), Vector3f(0.5f, 0.5f, 0.5f)); }

    // Two renderers in the scene table: one in front of a camera at the
    // origin looking along +z, one behind it.
    struct SeenAndHidden
    {
        SeenAndHidden()
        {
            RendererSceneTable& table = GetRendererSceneTable();
            h1 = table.AddRenderer(seen);
            h2 = table.AddRenderer(hidden);
            // The renderer has to know its handle as well as the table does, so both sides are set
            // before any cull.
            seen.SetSceneHandleInternal(h1);
            hidden.SetSceneHandleInternal(h2);
            table.GetBoundsArray()[h1] = BoxAt(0, 0, 10);
            table.GetBoundsArray()[h2] = BoxAt(0, 0, -10);
        }
        ~SeenAndHidden()
        {
            // The table refers to the two renderers, which are members here. The destructor body
            // runs before members are destroyed, so they leave the table while they still exist.
            GetRendererSceneTable().RemoveRenderer(h2);
            GetRendererSceneTable().RemoveRenderer(h1);
        }
        TestRenderer seen, hidden;
        int32_t h1 = -1, h2 = -1;
    };
}

TEST(Culling, EntryTestsComeBeforeTheFrustum)
{
    ComponentOnObject<Camera> o;
    CameraCullingParameters p = DefaultParameters(*o.component);
    // Clears the bit of layer 5 and leaves the other 31 layers visible.
    p.cullingMask = ~(1u << 5);
    TestRenderer r;
    LODFrameData lod;
    // The first state only fills index 0, because entries name their group by number and group 1
    // has to be the second element. The 2 is a mask with bit 1 set, which means LOD 1.
    lod.managers.push_back({ LODGroupFrameState{}, LODGroupFrameState{ 2, 0.0f } }); // group 1 shows LOD 1
    struct Case
    {
        const char* what;
        int layer;
        uint32_t flags;
        uint8_t lodMask;
        AABB box;
        bool visible;
    };
    // Apart from the two rows about position, every box is in front of the camera, so only the
    // entry's own data can reject it. In the LOD rows the flags value 1 names group 1, and the
    // mask is 1 for LOD 0 or 2 for LOD 1; only mask 2 shares a bit with what the group shows. The
    // box at 2000 is past the default far plane of 1000.
    const Case cases[] = {
        { "in front", 0, 0, 0, BoxAt(0, 0, 10), true },
        { "behind", 0, 0, 0, BoxAt(0, 0, -10), false },
        { "beyond the far plane", 0, 0, 0, BoxAt(0, 0, 2000), false },
        { "masked layer", 5, 0, 0, BoxAt(0, 0, 10), false },
        { "shadows only", 0, 3u << kSceneEntryCastShadowsShift, 0, BoxAt(0, 0, 10), false },
        { "casts and is seen", 0, 1u << kSceneEntryCastShadowsShift, 0, BoxAt(0, 0, 10), true },
        { "LOD 0 while LOD 1 shows", 0, 1, 1, BoxAt(0, 0, 10), false },
        { "LOD 1 while LOD 1 shows", 0, 1, 2, BoxAt(0, 0, 10), true },
        { "pending removal", 0, kSceneEntryPendingRemoval, 0, BoxAt(0, 0, 10), false },
    };
    for (const Case& k : cases)
    {
        RendererSceneEntry e;
        e.renderer = &r;
        e.layer = k.layer;
        e.flags = k.flags;
        e.lodMask = k.lodMask;
        const RendererCullingSource source{ &k.box, &e, 1 };
        int32_t out = -1;
        // The return value is the number of visible entries, and their indices are written to out.
        EXPECT_EQ(CullRendererRange(p, source, &lod, 0, 1, &out), k.visible ? 1 : 0) << k.what;
    }
    // A default entry has no renderer. Its box is in plain view, so the missing renderer is the
    // only reason to skip it.
    RendererSceneEntry empty;
    const AABB box = BoxAt(0, 0, 10);
    int32_t out;
    EXPECT_EQ(CullRendererRange(p, RendererCullingSource{ &box, &empty, 1 }, &lod, 0, 1, &out), 0) << "no renderer";
}

TEST(Culling, LayerDistances)
{
    ComponentOnObject<Camera> o;
    Camera& c = *o.component;
    float distances[32] = {};
    // Only layer 3 gets a limit of its own; the other 31 stay at 0.
    distances[3] = 20.0f;
    c.SetLayerCullDistances(distances);
    TestRenderer r;
    struct Case
    {
        bool spherical;
        int layer;
        AABB box;
        bool visible;
    };
    // Without the spherical option the limit works on depth: 30 is past 20 though well before the
    // far plane. With it the distance from the camera counts: the box at (10, 0, 25) is sqrt(725),
    // about 26.9, away. At depth 25 the frustum reaches about 14.4 to each side, so that box is
    // inside it and only the layer limit removes it.
    const Case cases[] = {
        { false, 3, BoxAt(0, 0, 15), true },
        { false, 3, BoxAt(0, 0, 30), false },
        { false, 0, BoxAt(0, 0, 900), true }, // 0 means the far plane
        { true, 3, BoxAt(0, 0, 15), true },
        { true, 3, BoxAt(10, 0, 25), false },
        { true, 0, BoxAt(0, 0, 900), true }, // 0 keeps every renderer
    };
    for (const Case& k : cases)
    {
        c.SetLayerCullSpherical(k.spherical);
        // The parameters are a snapshot of the camera, so they are computed again after the
        // spherical setting changes.
        const CameraCullingParameters p = DefaultParameters(c);
        RendererSceneEntry e;
        e.renderer = &r;
        e.layer = k.layer;
        int32_t out;
        // The entries name no LOD group, so the range can be culled without LOD data.
        EXPECT_EQ(CullRendererRange(p, RendererCullingSource{ &k.box, &e, 1 }, nullptr, 0, 1, &out), k.visible ? 1 : 0)
            << k.spherical << " " << k.box.m_Center.z;
    }
}

TEST(Culling, JobsKeepTheOrderOfEverySource)
{
    ComponentOnObject<Camera> o;
    CullingResults results;
    results.parameters = DefaultParameters(*o.component);
    TestRenderer r;
    // Every third box is in front, which leaves 1000 visible indices: 0, 3, 6 and so on up to
    // 2997. They must come out in rising order however the work was divided.
    const int n = 3000;
    std::vector<RendererSceneEntry> entries(n);
    std::vector<AABB> bounds(n);
    std::vector<int32_t> expected;
    for (int i = 0; i < n; ++i)
    {
        entries[size_t(i)].renderer = &r;
        bounds[size_t(i)] = BoxAt(0, 0, i % 3 == 0 ? 5.0f : -5.0f);
        if (i % 3 == 0)
            expected.push_back(i);
    }
    // The source keeps raw pointers into both vectors, so neither may grow from here until the
    // cull is done.
    results.sources[kSourceDynamicScene] = RendererCullingSource{ bounds.data(), entries.data(), n };
    CullRendererSources(results);
    // The count has to be right before the contents are compared, because std::equal reads as many
    // visible elements as there are expected ones.
    ASSERT_EQ(results.visibleCount[kSourceDynamicScene], int32_t(expected.size()));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), results.visible[kSourceDynamicScene].begin()));
}

TEST(Culling, SceneCullMarksVisibilityAndRefusesRecursion)
{
    ComponentOnObject<Camera> o;
    Camera& camera = *o.component;
    camera.SetAspect(1.0f);
    RendererSceneTable& table = GetRendererSceneTable();
    SeenAndHidden two;
    TestRenderer& seen = two.seen;
    TestRenderer& hidden = two.hidden;
    const int32_t h1 = two.h1, h2 = two.h2;
    // Both renderers ask for the will-render call, so finding only the seen one in the list shows
    // that visibility decides.
    table.GetEntry(h1).flags |= kSceneEntryWillRenderObject;
    table.GetEntry(h2).flags |= kSceneEntryWillRenderObject;
    int innerCulls = 0;
    // Runs in the middle of the outer cull and tries to cull with the same camera again. The inner
    // call must leave cullingDone false and print its message, while the outer cull still
    // completes.
    seen.onVisible = [&] {
        CullingResults inner;
        camera.CullScene(inner, 0);
        innerCulls += inner.cullingDone ? 1 : 0;
    };
    PrintedText printed;
    {
        CullingResults results;
        camera.Cull(results);
        EXPECT_TRUE(results.cullingDone);
        ASSERT_EQ(results.visibleCount[kSourceDynamicScene], 1);
        EXPECT_EQ(results.visible[kSourceDynamicScene][0], h1);
        EXPECT_EQ(results.willRenderObject, std::vector<BaseRenderer*>{ &seen });
    }
    EXPECT_EQ(printed.Count("Recursive culling with the same camera is not possible."), 1u);
    EXPECT_EQ(innerCulls, 0);
    EXPECT_EQ(seen.becameVisible, 1);
    EXPECT_EQ(hidden.becameVisible, 0);

    // Visible again the next frame: told nothing; then not visible: told once.
    table.EndFrameVisibility();
    {
        CullingResults results;
        camera.Cull(results);
    }
    EXPECT_EQ(seen.becameVisible, 1);
    // The first call closes the frame in which the renderer was seen. The second ends a frame
    // without any cull, and only then is the renderer told that it became invisible.
    table.EndFrameVisibility();
    table.EndFrameVisibility();
    EXPECT_EQ(seen.becameInvisible, 1);
}

// Groups aimed at the culling camera hear about their spheres; a handler may
// dispose of another group without the cull touching it afterwards.
TEST(Culling, CameraCullUpdatesItsCullingGroups)
{
    ComponentOnObject<Camera> o;
    Camera& camera = *o.component;
    camera.SetAspect(1.0f);
    // Declared before the groups and so destroyed after them; the group that is given a pointer to
    // it never outlives it.
    struct Heard
    {
        std::vector<int32_t> visible;
        std::unique_ptr<CullingGroup> victim;
    } heard;
    // The lambda captures nothing and reaches the test's state through the data pointer. Resetting
    // victim destroys a registered group while the camera is still going through its groups; a
    // later call finds the pointer empty and does nothing.
    auto record = [](CullingGroup&, const CullingGroupEvent* events, int count, void* data) {
        Heard& h = *static_cast<Heard*>(data);
        for (int i = 0; i < count; ++i)
            if ((events[i].currentState & kCullingGroupVisibleBit) != 0)
                h.visible.push_back(events[i].index);
        h.victim.reset();
    };
    CullingGroup mine, other;
    // Sphere 0 is ahead of the camera and sphere 1 behind it, so index 0 is the only one to be
    // reported visible.
    const Vector4f spheres[2] = { { 0, 0, 10, 1 }, { 0, 0, -10, 1 } };
    mine.SetSpheres(spheres, 2);
    mine.SetTargetCamera(camera.GetInstanceID());
    mine.SetDispatch(record, &heard);
    mine.SetRegistered(true);
    other.SetSpheres(spheres, 2);
    // Any ID but this camera's will do here; no camera is looked up by the test.
    other.SetTargetCamera(camera.GetInstanceID() + 1);
    other.SetRegistered(true);
    // Aimed at the same camera and registered after the group whose handler destroys it.
    heard.victim = std::make_unique<CullingGroup>();
    heard.victim->SetTargetCamera(camera.GetInstanceID());
    heard.victim->SetRegistered(true);

    CullingResults results;
    camera.Cull(results);
    EXPECT_TRUE(results.cullingDone);
    EXPECT_EQ(heard.visible, std::vector<int32_t>{ 0 });
    EXPECT_EQ(mine.GetState(1) & kCullingGroupVisibleBit, 0);
    EXPECT_EQ(other.GetState(0) & kCullingGroupVisibleBit, 0); // another camera's group: bands only
    // Three groups were registered. Two are left, so destroying the victim also took it out of the
    // registry.
    EXPECT_EQ(GetCullingGroupRegistry().size(), 2u);
    mine.SetRegistered(false);
    other.SetRegistered(false);
}

// After the cull, each renderer type with listeners hears its visible
// renderers with the camera and its world-to-camera matrix; types with
// nothing visible are not called.
TEST(Culling, VisibleRenderersReachTheirTypesListeners)
{
    ComponentOnObject<Camera> o;
    Camera& camera = *o.component;
    camera.SetAspect(1.0f);
    SeenAndHidden two;

    struct Heard
    {
        std::vector<BaseRenderer*> renderers;
        Camera* camera = nullptr;
        Matrix4x4f worldToCamera;
        int calls = 0;
    };
    // The listeners are plain functions without a data pointer, so what they hear goes into static
    // storage. It is cleared first because statics keep their values if the test runs again in the
    // same process.
    static Heard s_Heard[2];
    s_Heard[0] = s_Heard[1] = Heard();
    struct Listen
    {
        static void Record(int which, BaseRenderer* const* renderers, size_t count, Camera* camera, const Matrix4x4f& m)
        {
            // The list is copied, since the checks run after the cull and its results are gone.
            s_Heard[which].renderers.assign(renderers, renderers + count);
            s_Heard[which].camera = camera;
            s_Heard[which].worldToCamera = m;
            ++s_Heard[which].calls;
        }
        static void Type2(BaseRenderer* const* r, size_t n, Camera* c, const Matrix4x4f& m) { Record(0, r, n, c, m); }
        static void Type3(BaseRenderer* const* r, size_t n, Camera* c, const Matrix4x4f& m) { Record(1, r, n, c, m); }
    };
    GlobalCallbacks::Get().visibleRenderers[2].Register(&Listen::Type2);
    GlobalCallbacks::Get().visibleRenderers[3].Register(&Listen::Type3);
    {
        CullingResults results;
        camera.Cull(results);
    }
    // Unregistered before the checks; a listener left behind would be called by the culls of later
    // tests.
    GlobalCallbacks::Get().visibleRenderers[2].Unregister(&Listen::Type2);
    GlobalCallbacks::Get().visibleRenderers[3].Unregister(&Listen::Type3);

    // Both renderers are of type 2, but only the seen one is handed over. Type 3 has a listener
    // and no renderer, so its count stays at 0.
    EXPECT_EQ(s_Heard[0].calls, 1);
    EXPECT_EQ(s_Heard[0].renderers, std::vector<BaseRenderer*>{ &two.seen });
    EXPECT_EQ(s_Heard[0].camera, &camera);
    // A tolerance of 0 asks for the very same matrix, not a close one.
    EXPECT_TRUE(s_Heard[0].worldToCamera.CompareApproximately(camera.GetWorldToCameraMatrix(), 0));
    EXPECT_EQ(s_Heard[1].calls, 0);
}

// The camera's cull asks the LOD selection which levels of a group it draws,
// by the group's distance (in view heights of a 60 degree camera: 1.155 a
// unit): LOD 0 ends at 20 with a fade band of 5, LOD 1 at 40. In the band both
// levels are drawn and the frame's LOD data holds how far the fade has gone.
TEST(Culling, TheLODSelectionChoosesTheLevelsACameraDraws)
{
    ManualClock clock;
    StartObjectModel();
    TimeManager* time = static_cast<TimeManager*>(Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    time->Reset();
    time->ResetTime();
    SetManagerInTable(kTimeManagerIndex, time);
    // Remembered so that the end of the test can leave a selection manager in place if there was
    // one; that will be a new one, without the old groups.
    const bool hadManager = GetLODSelectionManager() != nullptr;
    CreateLODSelectionManager();
    LODSelectionManager& lod = *GetLODSelectionManager();
    LODSelectionRecord record;
    record.lodCount = 2;
    record.cullDistance = 1000;
    record.endDistances[0] = 20;
    record.endDistances[1] = 40;
    const float band = 5;
    // Copies the bits of the float into the slot as they are, with no numeric conversion.
    std::memcpy(&record.fadeParameters[0], &band, 4);
    const int group = lod.AddGroup(record);

    {
        // The inner scope ends the camera's life before the state count is read for the last time.
        ComponentOnObject<Camera> o;
        Camera& camera = *o.component;
        camera.SetAspect(1.0f);
        SeenAndHidden two;
        RendererSceneTable& table = GetRendererSceneTable();
        // Both in front of the camera, in the group: "seen" is LOD 0, "hidden" LOD 1.
        table.GetBoundsArray()[two.h2] = BoxAt(0, 0, 10);
        // The group number occupies the low bits of the flags, so it is added with an OR that
        // leaves the other bits alone.
        table.GetEntry(two.h1).flags |= uint32_t(group);
        table.GetEntry(two.h1).lodMask = 1;
        table.GetEntry(two.h2).flags |= uint32_t(group);
        table.GetEntry(two.h2).lodMask = 2;
        struct Case
        {
            float distance;
            bool lod0, lod1;
            float fade;
        };
        // Each distance is multiplied by 2 * tan(30 degrees) = 1.1547. 10 gives 11.5, before the
        // band that runs from 15 to 20, so LOD 0 is drawn alone. 16 gives 18.48, inside the band:
        // both are drawn and the fade is (20 - 18.48) / 5, about 0.305. 30 gives 34.6, which
        // belongs to LOD 1. 60 gives 69.3, past the last end distance of 40, so neither is drawn.
        const Case cases[] = { { 10, true, false, 0 }, { 16, true, true, (20 - 16 * 1.1547005f) / band }, { 30, false, true, 0 }, { 60, false, false, 0 } };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.distance);
            // Only the group's reference point moves. Both boxes stay at z = 10 inside the
            // frustum, so any change in what is drawn comes from the LOD selection.
            lod.GetGroup(group).referencePoint = Vector3f(0, 0, c.distance);
            clock.Advance(0.1);
            CullingResults results;
            camera.Cull(results);
            const int32_t* visible = results.visible[kSourceDynamicScene].data();
            const int32_t count = results.visibleCount[kSourceDynamicScene];
            EXPECT_EQ(std::count(visible, visible + count, two.h1) == 1, c.lod0);
            EXPECT_EQ(std::count(visible, visible + count, two.h2) == 1, c.lod1);
            // These two checks stop the test before the fade is read, as the indexing below needs
            // one manager with an element for this group.
            ASSERT_EQ(results.lodData.managers.size(), 1u);
            ASSERT_GT(results.lodData.managers[0].size(), size_t(group));
            EXPECT_NEAR(results.lodData.managers[0][size_t(group)].fade, c.fade, 1e-4f);
            table.EndFrameVisibility();
        }
        // Four culls with one camera share a single state instead of adding one each.
        EXPECT_EQ(lod.GetCameraStateCount(), 1);
    }
    // The camera went: it left every manager.
    EXPECT_EQ(lod.GetCameraStateCount(), 0);

    DestroyLODSelectionManager();
    if (hadManager)
        CreateLODSelectionManager();
    // The table lets go of the time manager before it is destroyed, so it never holds a pointer to
    // a dead object.
    SetManagerInTable(kTimeManagerIndex, nullptr);
    Object::DestroySingle(time);
}
