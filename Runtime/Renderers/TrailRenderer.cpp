/*
 * Records the world positions of a moving transform, ages them out, and turns the remaining points
 * into a strip for each camera. UpdateTransforms samples moved trails and then refreshes their
 * matrices and bounds. PrepareGeometry expires points again and queues one strip job per trail,
 * whose result lands in m_Geometry, which the render node builders read. The point ring and the
 * line parameters sit in reference-counted objects that jobs may still hold, so changes go through
 * GetPointsForWrite and GetParametersForWrite.
 */
#include "Runtime/Renderers/TrailRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/Renderers/RendererAnimationBinding.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/BaseClasses/TransformHierarchy.h"
#include "Runtime/Camera/RenderNodeBuilder.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/Renderers/LineParameters.h"
#include "Runtime/Renderers/RendererUpdateManager.h"

namespace
{
    // Null until a handler is installed; ExpirePoints tests it before calling.
    void (*s_AutodestructHandler)(GameObject&) = nullptr;

    constexpr float kInfinity = std::numeric_limits<float>::infinity();

    // Falls back to 0 when there is no time manager, so points recorded and expired then share the
    // same time.
    float Now()
    {
        const TimeManager* time = GetTimeManagerPtr();
        return time != nullptr ? float(time->GetCurTime()) : 0.0f;
    }
}

// The bounds start inverted (minimum at +infinity, maximum at -infinity), which marks them as
// unset; UpdateTransforms tests for exactly these values.
TrailRenderer::TrailRenderer(MemLabel label, ObjectCreationMode mode)
    : Renderer(label, mode, kRendererTrail), m_Points(new TrailPoints()), m_Parameters(new LineParameters()),
      m_PointBoundsMin(kInfinity, kInfinity, kInfinity), m_PointBoundsMax(-kInfinity, -kInfinity, -kInfinity)
{
}

TrailRenderer::~TrailRenderer()
{
    // Released rather than deleted, because a geometry job can still hold a reference to either
    // object.
    m_Parameters->Release();
    m_Points->Release();
}

namespace
{
    // The returned pointer refers to the renderer's own m_Geometry, not to a copy. The cast relies
    // on the builders being registered for kRendererTrail only.
    const DynamicChunkNodeData* TrailGeometryOf(Renderer& renderer)
    {
        const TrailRenderer& trail = static_cast<TrailRenderer&>(renderer);
        return trail.HasGeometry() ? &trail.GetGeometry() : nullptr;
    }

    // Trails of one camera share one chunk, so neighbours draw together.
    void BuildTrailNodesMain(RenderNodeBuildJob& job) { BuildDynamicChunkNodes(job, false, kRendererTrail, &TrailGeometryOf, kBatchNodeBatchable); }
    void BuildTrailNodesThreaded(RenderNodeBuildJob& job) { BuildDynamicChunkNodes(job, true, kRendererTrail, &TrailGeometryOf, kBatchNodeBatchable); }

    // Fills m_Geometry for the visible trails of one camera; the node builders above only read it,
    // so this has to come before them.
    void PrepareVisibleTrails(BaseRenderer* const* renderers, size_t count, Camera*, const Matrix4x4f& worldToCamera)
    {
        const std::vector<TrailRenderer*> trails = StripRenderersOfType<TrailRenderer>(renderers, count, kRendererTrail);
        TrailRenderer::PrepareGeometry(trails.data(), trails.size(), worldToCamera);
    }
}

void TrailRenderer::InitializeClass()
{
    GetRendererUpdateManager().RegisterDispatchUpdate(kRendererTrail, &TrailRenderer::UpdateTransforms);
    RegisterRendererNodeBuilder(kRendererTrail, &BuildTrailNodesMain, &BuildTrailNodesThreaded);
    GlobalCallbacks::Get().visibleRenderers[kRendererTrail].Register(&PrepareVisibleTrails);
    RegisterStripRendererAnimationBinding(TypeOf<TrailRenderer>());
}

void TrailRenderer::CleanupClass()
{
    UnregisterRendererNodeBuilder(kRendererTrail);
    GlobalCallbacks::Get().visibleRenderers[kRendererTrail].Unregister(&PrepareVisibleTrails);
    UnregisterStripRendererAnimationBinding();
}

void TrailRenderer::PrepareForRender()
{
    Super::PrepareForRender();
    // PrepareGeometry takes an array of pointers, so a local copy of `this` serves as an array of
    // one.
    TrailRenderer* self = this;
    if (GfxDevice* device = GetGfxDevice())
        PrepareGeometry(&self, 1, device->GetViewMatrix());
}

int32_t TrailRenderer::AddAsRenderNode(RenderNodeQueue& queue, RenderNodeBuildItem& item)
{
    // -1 tells the caller that no node was added; FillRenderNode must not run for a trail without
    // a strip.
    if (!HasGeometry())
        return -1;
    const uint32_t index = FillRenderNode(queue, item);
    FinishDynamicChunkNode(queue.GetNode(index), m_Geometry, *item.cursor, kBatchNodeBatchable);
    return int32_t(index);
}

namespace
{
    // The strip runs from the current position through the points, newest first.
    void GatherTrailPositions(const StripGeometryJob& job, Vector3f* out)
    {
        // With three points p0 (oldest), p1 and p2, this writes current, p2, p1, p0. That is one
        // entry more than the ring holds, matching the positionCount set in PrepareGeometry.
        const TrailPointRing& ring = static_cast<const TrailRenderer::TrailPoints*>(job.owner)->ring;
        const uint32_t n = ring.GetCount();
        out[0] = job.current;
        for (uint32_t i = 0; i < n; ++i)
            out[i + 1] = ring.GetPoint(n - 1 - i).position;
    }
}

void TrailRenderer::PrepareGeometry(TrailRenderer* const* trails, size_t count, const Matrix4x4f& worldToCamera)
{
    if (!StripGeometry::Begin(worldToCamera))
        return;
    // Read once, so that all trails of the batch expire against the same time.
    const float now = Now();
    for (size_t i = 0; i < count; ++i)
    {
        TrailRenderer& r = *trails[i];
        // Transform updates come only with movement, so a trail at rest loses its old points here.
        // Passing false also makes this the call that can trigger autodestruct.
        r.ExpirePoints(now, false);
        // Cleared before the vertex test, so a trail that has run out does not keep the chunk of
        // an earlier camera.
        r.m_Geometry = DynamicChunkNodeData{ DynamicVBOChunkHandle(), 0, 0 };
        const uint32_t vertices = r.GetVertexCount();
        if (vertices == 0)
            continue;
        StripGeometryJob j{};
        j.parameters = r.m_Parameters;
        j.owner = r.m_Points;
        j.gather = &GatherTrailPositions;
        j.positionCount = r.GetPointCount() + 1;
        // The head of the strip comes from the matrix stored by the last UpdateTransforms, not
        // from the transform itself.
        j.current = r.m_WorldMatrix.GetPosition();
        j.loop = false;
        StripGeometry::SetAlignment(j, j.parameters->alignment, r.m_WorldMatrix);
        StripGeometry::Add(j, vertices, r.m_Geometry);
    }
    StripGeometry::Schedule();
}

void TrailRenderer::SetAutodestructHandler(void (*destroy)(GameObject&))
{
    s_AutodestructHandler = destroy;
}

void TrailRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    GetParametersForWrite().Repair();
}

void TrailRenderer::Reset()
{
    Super::Reset();
    m_Time = 5.0f;
    m_MinVertexDistance = 0.1f;
    GetParametersForWrite().Reset();
    // A new ring replaces the old one instead of being cleared in place, so a job still reading
    // the old points is undisturbed.
    m_Points->Release();
    m_Points = new TrailPoints();
    m_PointBoundsMin = Vector3f(kInfinity, kInfinity, kInfinity);
    m_PointBoundsMax = Vector3f(-kInfinity, -kInfinity, -kInfinity);
}

LineParameters& TrailRenderer::GetParametersForWrite()
{
    // Unsharing can put a different object into m_Parameters, so do not keep a reference from
    // GetParameters across this call.
    return LineParameters::Unshare(m_Parameters);
}

TrailRenderer::TrailPoints& TrailRenderer::GetPointsForWrite()
{
    return UnshareThreadShared(m_Points);
}

uint32_t TrailRenderer::GetVertexCount() const
{
    // Pass only the live points: TrailVertexCount accounts for the current position itself.
    return TrailVertexCount(GetPointCount(), m_Parameters->numCornerVertices, m_Parameters->numCapVertices);
}

void TrailRenderer::AddPoint(const Vector3f& position, float now)
{
    // A point too close changes nothing, so a shared ring is not copied for it.
    if (!m_Points->ring.IsFurtherThan(position, m_MinVertexDistance))
        return;
    GetPointsForWrite().ring.AddPoint(position, now, m_MinVertexDistance);
}

void TrailRenderer::ExpirePoints(float now, bool fromTransformUpdate)
{
    // Points are in time order, so testing the oldest is enough, and a shared ring is not copied
    // when nothing expires. With m_Time 5, a point recorded at 2 survives at 7 and goes just
    // after.
    if (m_Points->ring.GetCount() != 0 && now > m_Points->ring.GetPoint(0).time + m_Time)
    {
        GetPointsForWrite().ring.ExpirePoints(now, m_Time);
        // Merging can only grow the bounds, so losing a point calls for a full rebuild.
        m_BoundsDirty = true;
    }
    if (m_Points->ring.GetCount() != 0)
    {
        // Remembered so that a trail that has not yet recorded anything is not taken for one that
        // has run out.
        m_HadPoints = true;
        return;
    }
    // The transform update is excluded because UpdateTransforms goes on using the renderer after
    // SamplePosition returns.
    if (!fromTransformUpdate && m_Autodestruct && m_HadPoints && IsPlayMode() && GetGameObjectPtr() != nullptr && s_AutodestructHandler != nullptr)
        s_AutodestructHandler(GetGameObject());
}

void TrailRenderer::RecomputePointBounds(const Vector3f& current)
{
    const TrailPointRing& ring = m_Points->ring;
    if (m_BoundsDirty)
    {
        // Starting from the current position keeps the bounds finite even when the ring is empty.
        m_PointBoundsMin = m_PointBoundsMax = current;
        for (uint32_t i = 0; i < ring.GetCount(); ++i)
        {
            m_PointBoundsMin = Min(m_PointBoundsMin, ring.GetPoint(i).position);
            m_PointBoundsMax = Max(m_PointBoundsMax, ring.GetPoint(i).position);
        }
        m_BoundsDirty = false;
    }
    else if (ring.GetCount() != 0)
    {
        // Earlier points were merged by earlier samples, and one sample adds at most one point, so
        // only the newest is needed.
        const Vector3f& newest = ring.GetSlot(ring.GetHeadIndex()).position;
        m_PointBoundsMin = Min(m_PointBoundsMin, newest);
        m_PointBoundsMax = Max(m_PointBoundsMax, newest);
    }
}

void TrailRenderer::SamplePosition(const Vector3f& position, float now)
{
    // The bounds come last because ExpirePoints may set m_BoundsDirty, which RecomputePointBounds
    // consumes.
    AddPoint(position, now);
    ExpirePoints(now, true);
    RecomputePointBounds(position);
}

void TrailRenderer::UpdateTransforms(RendererUpdateJobData& data, Renderer* const* renderers, size_t count)
{
    const float now = Now();
    for (size_t i = 0; i < count; ++i)
    {
        TrailRenderer& r = static_cast<TrailRenderer&>(*renderers[i]);
        Transform* t = r.GetTransformForRendering();
        const Matrix4x4f world = t != nullptr ? t->GetLocalToWorldMatrix() : Matrix4x4f::identity;
        const Vector3f position = world.GetPosition();
        r.SamplePosition(position, now);

        // Unset point bounds count as the origin.
        const bool unset = r.m_PointBoundsMin.x == kInfinity && r.m_PointBoundsMin.y == kInfinity && r.m_PointBoundsMin.z == kInfinity;
        const bool unsetMax = r.m_PointBoundsMax.x == -kInfinity && r.m_PointBoundsMax.y == -kInfinity && r.m_PointBoundsMax.z == -kInfinity;
        const Vector3f lo = (unset || unsetMax) ? Vector3f(0, 0, 0) : r.m_PointBoundsMin;
        const Vector3f hi = (unset || unsetMax) ? Vector3f(0, 0, 0) : r.m_PointBoundsMax;
        // The current position is added separately, since it may be too close to the newest point
        // to have been recorded.
        const Vector3f mn = Min(lo, position), mx = Max(hi, position);
        const float halfWidth = r.m_Parameters->widthMultiplier * 0.5f;
        // For example, bounds from (0,0,0) to (4,0,0) with a widthMultiplier of 2 give centre
        // (2,0,0) and extents (3,1,1).
        r.m_WorldAABB = AABB((mn + mx) * 0.5f, (mx - mn) * 0.5f + Vector3f(halfWidth, halfWidth, halfWidth));
        // A negative handle means the renderer has no slot in sceneBounds.
        if (r.GetSceneHandle() >= 0)
            data.sceneBounds[r.GetSceneHandle()] = r.m_WorldAABB;
        Matrix4x4f toLocal = t != nullptr ? t->GetWorldToLocalMatrix() : Matrix4x4f::identity;
        TransformAABB(r.m_WorldAABB, toLocal, r.m_LocalAABB);

        if (r.m_LastUpdateFrame != data.frame)
        {
            // The first update has no earlier matrix and uses the current one, so it shows no
            // motion. A second update in the same frame leaves the previous matrix alone. This
            // must run before m_WorldMatrix is overwritten.
            r.m_PreviousWorldMatrix = r.m_LastUpdateFrame == -1 ? world : r.m_WorldMatrix;
            r.m_LastUpdateFrame = data.frame;
        }
        r.m_WorldMatrix = world;
    }
}

