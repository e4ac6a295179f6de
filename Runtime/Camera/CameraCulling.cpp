/*
 * Turns a camera's matrices and settings into per-source lists of visible renderer indices.
 * Camera::Cull adds its flags and calls CullScene, which fills the CullingResults that the other
 * steps share: parameters and planes first, then the renderer sources and LOD masks, then the
 * index lists. Each source is split into ranges that jobs cull into separate parts of one array,
 * and a combine step closes the gaps. Order matters: the scene table stays between BeginRendering
 * and EndRendering while its arrays are read for culling, and script messages go out after that,
 * from a list gathered beforehand.
 */
#include "Runtime/Camera/CameraCulling.h"

#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RendererSceneTable.h"
#include "Runtime/Camera/RenderLoops/CullingGroup.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Graphics/LODSelection.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/Camera/RenderLoops/DeferredShading.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Renderers/RendererUpdateManager.h"

namespace
{
    constexpr int kMinimumEntriesPerCullJob = 256;

    // Scales the whole equation, d included, so that the plane gives distances in world units. A
    // zero normal yields an all-zero plane instead of a division by zero.
    Plane MakePlane(float a, float b, float c, float d)
    {
        const float length = std::sqrt(a * a + b * b + c * c);
        const float inv = length > 0.0f ? 1.0f / length : 0.0f;
        return Plane(Vector3f(a * inv, b * inv, c * inv), d * inv);
    }

    // The tests that need no bounds: layer, live renderer, LOD level and shadows-only.
    bool PassesEntryTest(const RendererSceneEntry& e, uint32_t cullingMask, const LODFrameData* lod)
    {
        // Masking the layer with 31 keeps the shift within the 32 bits of the mask, whatever the
        // entry holds.
        if ((cullingMask & (1u << (uint32_t(e.layer) & 31))) == 0 || e.renderer == nullptr || (e.flags & kSceneEntryPendingRemoval) != 0)
            return false;
        // Group 0 means the entry belongs to no LOD group and skips the level test.
        const uint32_t group = e.flags & kSceneEntryLODGroupMask;
        if (group != 0)
        {
            // Stays 0 when the LOD data, the manager or the group can't be found, so a grouped
            // entry is then hidden rather than shown at every level. Otherwise one shared bit is
            // enough: an active mask of binary 010 hides an entry whose lodMask is 001 and shows
            // one whose lodMask is 011.
            uint8_t active = 0;
            if (lod != nullptr && e.lodManagerIndex < lod->managers.size() && group < lod->managers[e.lodManagerIndex].size())
                active = lod->managers[e.lodManagerIndex][group].activeMask;
            if ((active & e.lodMask) == 0)
                return false;
        }
        // Shadows-only renderers cast but are never seen.
        return (e.flags >> kSceneEntryCastShadowsShift) != 3;
    }

    // The meaning of layerCullDistances depends on the mode. Spherical mode holds plain distances
    // from the camera, planar mode holds the d term of a plane, both as prepared by
    // CalculateCullingParameters.
    bool PassesLayerDistance(const CameraCullingParameters& p, int layer, const AABB& box)
    {
        const float d = p.layerCullDistances[layer & 31];
        // Zero means no limit for the layer. The test uses the box centre alone, so a large box
        // disappears as a whole once its centre is beyond the distance.
        if (p.layerCullMode == kLayerCullSpherical)
            return d == 0.0f || SqrMagnitude(box.m_Center - p.position) <= d * d;
        if (p.layerCullMode == kLayerCullPlanar)
        {
            const Plane& far = p.planes[5];
            const Vector3f& n = far.normal;
            // The extent of the box projected onto the plane normal. Adding it below keeps a box
            // that still touches the plane, even if its centre is already behind it.
            const float r = std::fabs(n.x) * box.m_Extent.x + std::fabs(n.y) * box.m_Extent.y + std::fabs(n.z) * box.m_Extent.z;
            // The far plane moved to the layer's distance.
            return Dot(n, box.m_Center) + d + r >= 0.0f;
        }
        return true;
    }

    // Which levels of every LOD group this camera shows, and how far each
    // group's cross-fade has gone, per LOD selection manager.
    void ComputeCameraLODData(const Camera& camera, const CameraCullingParameters& p, LODFrameData& out)
    {
        std::vector<LODSelectionManager*> managers;
        GetLODSelectionManagersForCamera(&camera, managers, false);
        const TimeManager* time = GetTimeManagerPtr();
        const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
        const double now = time != nullptr ? time->GetRealtimeSinceStartup() : 0.0;
        LODCullingParameters lod;
        lod.orthographic = p.orthographic;
        lod.position = p.lodPosition;
        lod.fieldOfView = p.fieldOfView;
        lod.orthographicSize = p.orthographicSize;
        // Slots keep the order of the manager list because entries look their manager up by index.
        // A null manager keeps an empty slot, so entries that refer to it fail the group range
        // check and are not drawn.
        out.managers.assign(managers.size(), {});
        for (size_t i = 0; i < managers.size(); ++i)
        {
            if (managers[i] == nullptr)
                continue;
            const LODSelectionManager::Results r = managers[i]->ComputeForCamera(lod, &camera, deltaTime, now);
            managers[i]->PruneCameraStates(now);
            std::vector<LODGroupFrameState>& groups = out.managers[i];
            groups.resize(size_t(r.count));
            for (int g = 0; g < r.count; ++g)
                groups[size_t(g)] = LODGroupFrameState{ r.masks[g], r.fades[g] };
        }
    }

    // Shared by the jobs of one source. A job writes just its own `written` slot and its own
    // stretch of the visible list, so the jobs need no lock. The arrays hold at most 16 ranges.
    struct SourceCullJob
    {
        CullingResults* results;
        int source;
        JobRange ranges[16];
        int32_t written[16];
        int rangeCount;
    };

    void CullJob(void* userData, unsigned index)
    {
        SourceCullJob& job = *static_cast<SourceCullJob*>(userData);
        CullingResults& r = *job.results;
        const JobRange& range = job.ranges[index];
        // Output starts at the range's own offset. A range can't yield more indices than it has
        // entries, so it never runs into the next one.
        int32_t* out = r.visible[job.source].data() + range.start;
        int32_t n = CullRendererRange(r.parameters, r.sources[job.source], &r.lodData, int32_t(range.start), int32_t(range.start + range.length), out);
        // The callback sees one range at a time, not the whole source, and may run once per range.
        // It edits the indices in place and returns how many remain; it is skipped when nothing
        // survived.
        if (r.userCulling != nullptr && n > 0)
            n = r.userCulling(r.userCullingData, r.sources[job.source], out, n);
        job.written[index] = n;
    }

    // Packs the ranges' results into one list without gaps. With ranges starting at 0 and 256 that
    // wrote 3 and 5 indices, the second block moves from 256 to 3 and the count becomes 8.
    void CombineCullJobs(void* userData)
    {
        SourceCullJob& job = *static_cast<SourceCullJob*>(userData);
        int32_t* list = job.results->visible[job.source].data();
        int32_t count = 0;
        for (int i = 0; i < job.rangeCount; ++i)
        {
            const int32_t* from = list + job.ranges[i].start;
            // A block already in place is skipped. Otherwise the target lies before the source,
            // which makes the forward copy correct even where the two overlap.
            if (from != list + count)
                std::copy(from, from + job.written[i], list + count);
            count += job.written[i];
        }
        job.results->visibleCount[job.source] = count;
    }
}

CullingResults::CullingResults() = default;

CullingResults::~CullingResults()
{
    if (sharedScene != nullptr)
        sharedScene->Release();
}

// The input holds pointers into these results, so they must outlive it and their lists must not be
// resized while it is in use.
RenderNodeBuildInput CullingResults::GetNodeBuildInput() const
{
    RenderNodeBuildInput input;
    for (int s = 0; s < kRendererSourceCount; ++s)
    {
        input.sources[s] = sources[s].entries;
        input.lists[s].indices = visible[s].data();
        input.lists[s].count = visibleCount[s];
    }
    input.lodData = &lodData;
    return input;
}

// Adds each of the first three matrix rows to the fourth, or subtracts it, which gives the planes
// where clip x, y and z equal -w and +w. They come out in pairs per axis, with near at 4 and far
// at 5; CalculateCullingParameters and PassesLayerDistance rely on those two positions.
void ExtractFrustumPlanes(const Matrix4x4f& m, Plane planes[6])
{
    auto row = [&m](int r, int c) { return m.Get(r, c); };
    for (int axis = 0; axis < 3; ++axis)
    {
        planes[axis * 2] = MakePlane(row(3, 0) + row(axis, 0), row(3, 1) + row(axis, 1), row(3, 2) + row(axis, 2), row(3, 3) + row(axis, 3));
        planes[axis * 2 + 1] = MakePlane(row(3, 0) - row(axis, 0), row(3, 1) - row(axis, 1), row(3, 2) - row(axis, 2), row(3, 3) - row(axis, 3));
    }
}

// Writes the surviving indices in ascending order and returns their number. They count from the
// start of the source, not from `begin`, and `out` needs room for end - begin values.
int32_t CullRendererRange(const CameraCullingParameters& p, const RendererCullingSource& source, const LODFrameData* lod,
    int32_t begin, int32_t end, int32_t* out)
{
    int32_t n = 0;
    for (int32_t i = begin; i < end; ++i)
    {
        const RendererSceneEntry& e = source.entries[i];
        if (!PassesEntryTest(e, p.cullingMask, lod))
            continue;
        const AABB& box = source.bounds[i];
        if (!IntersectAABBPlanes(box, p.planes, p.planeCount))
            continue;
        if (p.layerCullMode != kLayerCullNone && !PassesLayerDistance(p, e.layer, box))
            continue;
        out[n++] = i;
    }
    return n;
}

void CullRendererSources(CullingResults& results)
{
    for (int s = 0; s < kRendererSourceCount; ++s)
    {
        const int32_t count = results.sources[s].count;
        // Sized for the case that everything is visible, since the jobs write at their range
        // offsets. Afterwards only the first visibleCount elements are meaningful, so readers must
        // not go by the vector's size.
        results.visible[s].resize(size_t(count));
        results.visibleCount[s] = 0;
        if (count == 0)
            continue;
        SourceCullJob job{};
        job.results = &results;
        job.source = s;
        job.rangeCount = ConfigureJobRanges(job.ranges, count, kMinimumEntriesPerCullJob);
        // The job data lives on this stack frame, which works because the call waits for the jobs
        // to finish.
        RunJobForEachAndWait(&CullJob, &job, unsigned(job.rangeCount), &CombineCullJobs);
    }
}

// Gathers the renderers as pointers while the indices still match the table, so that the messages
// can be sent after culling has released it.
void CollectWillRenderObject(CullingResults& results)
{
    results.willRenderObject.clear();
    for (int s = 0; s < kRendererSourceCount; ++s)
        for (int32_t i = 0; i < results.visibleCount[s]; ++i)
        {
            const RendererSceneEntry& e = results.sources[s].entries[results.visible[s][size_t(i)]];
            if ((e.flags & kSceneEntryWillRenderObject) != 0 && e.renderer != nullptr)
                results.willRenderObject.push_back(e.renderer);
        }
}

void SendWillRenderObject(const std::vector<BaseRenderer*>& renderers)
{
    RendererSceneTable& table = GetRendererSceneTable();
    table.BeginRendering();
    // Renderers that are not Renderer components, or that have no game object, have nothing to
    // receive the message and are passed over.
    for (BaseRenderer* r : renderers)
        if (Renderer* component = dynamic_cast<Renderer*>(r))
            if (component->GetGameObjectPtr() != nullptr)
                component->SendMessage(kOnWillRenderObject);
    table.EndRendering();
}

// The visible renderers of each type that has listeners, handed to them with
// the camera and its world-to-camera matrix.
void InvokeVisibleRendererCallbacks(const CullingResults& results, Camera& camera)
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    bool any = false;
    for (const GlobalCallbacks::VisibleRendererList& list : callbacks.visibleRenderers)
        any |= list.GetNumRegistered() != 0;
    // Without listeners the visible lists are not walked at all.
    if (!any)
        return;
    std::vector<BaseRenderer*> byType[GlobalCallbacks::kRendererListCount];
    for (int s = 0; s < kRendererSourceCount; ++s)
        for (int32_t i = 0; i < results.visibleCount[s]; ++i)
        {
            BaseRenderer* r = results.sources[s].entries[results.visible[s][size_t(i)]].renderer;
            const int type = r != nullptr ? r->GetRendererType() : -1;
            if (type >= 0 && type < GlobalCallbacks::kRendererListCount && callbacks.visibleRenderers[type].GetNumRegistered() != 0)
                byType[type].push_back(r);
        }
    // Taken by value, so listeners for every type get the same matrix even if one of them changes
    // the camera.
    const Matrix4x4f worldToCamera = camera.GetWorldToCameraMatrix();
    for (int type = 0; type < GlobalCallbacks::kRendererListCount; ++type)
        if (!byType[type].empty())
            callbacks.visibleRenderers[type].Invoke(byType[type].data(), byType[type].size(), &camera, worldToCamera);
}

// Shadows are requested whatever the caller passes, and occlusion follows the camera's setting;
// extraFlags can add to these but not remove them.
void Camera::Cull(CullingResults& results, uint32_t extraFlags)
{
    uint32_t flags = extraFlags | kCullShadows;
    if (m_OcclusionCulling)
        flags |= kCullUseOcclusion;
    CullScene(results, flags);
}

void Camera::CalculateCullingParameters(CameraCullingParameters& p)
{
    const Matrix4x4f cullingMatrix = GetCullingMatrix();
    p.cullingMatrix = cullingMatrix;
    ExtractFrustumPlanes(cullingMatrix, p.planes);
    float farOffset = 0.0f;
    if (!m_ImplicitWorldToCamera)
        farOffset = GetProjectionFar() - m_FarClip;
    else
    {
        const Matrix4x4f toWorld = GetCameraToWorldMatrix();
        Vector3f z = toWorld.GetAxis(2);
        const float length = Magnitude(z);
        z = length > 1e-5f ? z / length : Vector3f(0, 0, 0);
        const Vector3f pos = toWorld.GetPosition();
        // With an implicit view, near and far are rebuilt from the clip distances along the
        // camera's axis; the camera looks along -z. For a camera at z = 10 with an unrotated axis,
        // near 0.3 and far 1000, the near plane is (0, 0, -1) with d = 9.7 and the far plane (0,
        // 0, 1) with d = 990.
        p.planes[4] = Plane(-z, Dot(pos, z) - m_NearClip);
        p.planes[5] = Plane(z, -Dot(pos, z) + m_FarClip);
        // The far plane's d without the clip distance, so a layer distance can be added to it. In
        // the same example it is -10; a layer distance of 50 gives d = 40, which puts the plane at
        // z = -40, 50 units in front of the camera.
        farOffset = -Dot(pos, z);
    }
    p.position = GetTransformPosition();
    p.lodPosition = p.position;
    p.orthographic = m_Orthographic;
    p.fieldOfView = m_FieldOfView;
    p.orthographicSize = m_OrthographicSize;
    p.pixelHeight = int32_t(std::floor(GetCameraRect().height));
    p.planeCount = 6;
    p.cullingMask = m_CullingMask;
    // Spherical distances are passed on unchanged, with 0 still meaning no limit. The planar
    // branch replaces 0 by the far clip distance, because its test has no special case for 0.
    if (m_LayerCullSpherical)
    {
        std::copy(m_LayerCullDistances, m_LayerCullDistances + 32, p.layerCullDistances);
        p.layerCullMode = kLayerCullSpherical;
    }
    else
    {
        for (int i = 0; i < 32; ++i)
            p.layerCullDistances[i] = farOffset + (m_LayerCullDistances[i] == 0.0f ? m_FarClip : m_LayerCullDistances[i]);
        p.layerCullMode = kLayerCullPlanar;
    }
}

int Camera::GetRenderingPath() const
{
    int path = m_RenderingPath;
    // -1 defers to the active graphics tier, or to path 1 when there are no graphics settings. The
    // tier's choice goes through the same deferred check below.
    if (path == -1)
    {
        const GraphicsSettings* settings = GetGraphicsSettingsPtr();
        path = settings != nullptr ? settings->GetActiveTierSettings().renderingPath : 1;
    }
    // A deferred path whose built-in shader is missing renders forward, as on a device without it.
    if ((path == 2 || path == 3) && !IsDeferredPathAvailable(path))
        return 1;
    return path;
}

void Camera::CullScene(CullingResults& results, uint32_t requestFlags)
{
    // The flag is held from the parameter calculation to the end of this method, so a handler that
    // culls the same camera in that time is turned away here with its results untouched.
    if (m_IsCulling)
    {
        LogCameraMessage("Recursive culling with the same camera is not possible.", GetInstanceID(), true);
        return;
    }
    if (!IsValidToRender())
        return;
    CameraRegistry& registry = GetCameraRegistry();
    // The pre-cull handlers may make another camera current. The camera is remembered by ID and
    // looked up again afterwards, rather than held as a pointer across script code.
    const int32_t rememberedCamera = registry.GetCurrentCameraID();
    void* rememberedStack = registry.GetCurrentStackState();
    if (GetGameObjectPtr() != nullptr)
        SendMessage(kOnPreCull);
    // Tested after the message, because a handler may have disabled the camera or its object.
    if (!IsActiveAndEnabled() && (requestFlags & kCullEvenWhenInactive) == 0)
        return;
    if (registry.GetCurrentCameraID() != rememberedCamera)
        registry.SetCurrentCamera(dynamic_object_cast<Camera>(Object::IDToPointer(rememberedCamera)), rememberedStack);

    m_IsCulling = true;
    results.requestFlags = requestFlags;
    CalculateCullingParameters(results.parameters);
    results.renderingPath = GetRenderingPath();
    CullCullingGroupsForCamera(results.parameters, GetInstanceID());

    RendererSceneTable& table = GetRendererSceneTable();
    // Brings the table up to date before its arrays are handed out, so that the bounds tests see
    // current positions.
    GetRendererUpdateManager().UpdateAll(table);
    table.BeginRendering();
    // These are raw pointers into the table, usable for culling while the table is frozen.
    results.sources[kSourceDynamicScene] = RendererCullingSource{ table.GetBoundsArray(), table.GetEntries(), table.GetCount() };
    results.sources[kSourceSceneIntermediate] = GetSceneIntermediateRenderers().GetCullingSource();
    results.sources[kSourceCameraIntermediate] = GetCameraIntermediateRenderers(*this).GetCullingSource();
    // Needs the finished parameters and must precede the culling jobs, which read the active LOD
    // masks from it.
    ComputeCameraLODData(*this, results.parameters, results.lodData);
    CullRendererSources(results);
    // Culling runs with the table frozen; handlers that add or remove renderers are queued.
    table.MarkVisible(results.visible[kSourceDynamicScene].data(), results.visibleCount[kSourceDynamicScene]);
    CollectWillRenderObject(results);
    table.EndRendering();
    SendWillRenderObject(results.willRenderObject);
    CullCameraLights(*this, results);
    // Scripts may have moved renderers in their handlers.
    GetRendererUpdateManager().UpdateAll(table);
    InvokeVisibleRendererCallbacks(results, *this);
    // Set only when the whole pass has run; the early returns above leave it as it was.
    results.cullingDone = true;
    m_IsCulling = false;
}
