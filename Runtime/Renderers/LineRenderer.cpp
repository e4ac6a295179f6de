/*
 * Keeps a line's points and drawing parameters, maintains its bounds and hands its geometry to the
 * strip jobs. Changes to the positions or their space mark the renderer dirty, and
 * UpdateTransforms then refreshes matrices and boxes. For a camera, PrepareVisibleLines picks the
 * lines out of the visible renderers and PrepareGeometry queues their strips; the node builders
 * and AddAsRenderNode then use m_Geometry, so preparation has to come first. Points and parameters
 * sit in reference-counted records shared with the jobs, which is why writes go through the two
 * ForWrite methods.
 */
#include "Runtime/Renderers/LineRenderer.h"

#include <cmath>
#include "Runtime/Renderers/RendererAnimationBinding.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/RenderNodeBuilder.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Renderers/LineGeometry.h"
#include "Runtime/Renderers/LineParameters.h"
#include "Runtime/Renderers/RendererUpdateManager.h"
#include "Runtime/Serialize/TypeTreeReader.h"

namespace
{
    bool AllFinite(const Vector3f* p, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            if (!std::isfinite(p[i].x) || !std::isfinite(p[i].y) || !std::isfinite(p[i].z))
                return false;
        return true;
    }
}

LineRenderer::LineRenderer(MemLabel label, ObjectCreationMode mode)
    : Renderer(label, mode, kRendererLine), m_Parameters(new LineParameters()), m_Points(new LinePoints())
{
    m_Geometry.chunk = DynamicVBOChunkHandle();
}

LineRenderer::~LineRenderer()
{
    // Released, not deleted, because a geometry job may still hold a reference to either record.
    m_Parameters->Release();
    m_Points->Release();
}

LineParameters& LineRenderer::GetParametersForWrite()
{
    return LineParameters::Unshare(m_Parameters);
}

LineRenderer::LinePoints& LineRenderer::GetPointsForWrite()
{
    return UnshareThreadShared(m_Points);
}

void LineRenderer::Reset()
{
    Super::Reset();
    m_UseWorldSpace = true;
    m_Loop = false;
    GetParametersForWrite().Reset();
    const Vector3f initial[2] = { Vector3f(0, 0, 0), Vector3f(0, 0, 1) };
    GetPointsForWrite().positions.assign(initial, initial + 2);
}

void LineRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    GetParametersForWrite().Repair();
}

void LineRenderer::Awake(int awakeMode)
{
    Super::Awake(awakeMode);
    if (IsInScene())
        GetRendererUpdateManager().DirtyDispatchUpdate(*this);
}

bool LineRenderer::SetPositions(const Vector3f* positions, size_t count)
{
    // One bad coordinate refuses the whole list and leaves the old points in place. A null pointer
    // is accepted with a count of 0, which clears the line.
    if (count != 0 && (positions == nullptr || !AllFinite(positions, count)))
    {
        LogFormat(kLogModeError, 0, "LineRenderer positions must be finite numbers");
        return false;
    }
    GetPointsForWrite().positions.assign(positions, positions + count);
    if (IsInScene())
        GetRendererUpdateManager().DirtyDispatchUpdate(*this);
    return true;
}

void LineRenderer::SetUseWorldSpace(bool on)
{
    m_UseWorldSpace = on;
    if (IsInScene())
        GetRendererUpdateManager().DirtyDispatchUpdate(*this);
}

bool LineRenderer::HasGeometry() const
{
    // Scans the positions on each call, so the cost grows with the length of the line; a single
    // point is valid data but draws nothing.
    const std::vector<Vector3f>& p = m_Points->positions;
    return p.size() >= 2 && AllFinite(p.data(), p.size());
}

uint32_t LineRenderer::GetVertexCount() const
{
    if (!HasGeometry())
        return 0;
    return LineVertexCount(uint32_t(std::min<size_t>(m_Points->positions.size(), UINT32_MAX)), m_Loop, m_Parameters->numCornerVertices,
        m_Parameters->numCapVertices);
}

// ---- Bounds ----

void LineRenderer::UpdateBounds()
{
    Transform* t = GetTransformForRendering();
    const Matrix4x4f world = t != nullptr ? t->GetLocalToWorldMatrix() : Matrix4x4f::identity;
    const std::vector<Vector3f>& p = m_Points->positions;
    AABB box(world.GetPosition(), Vector3f(0, 0, 0));
    if (!p.empty() && AllFinite(p.data(), p.size()))
    {
        Vector3f mn = p[0], mx = p[0];
        for (const Vector3f& v : p)
        {
            mn = Min(mn, v);
            mx = Max(mx, v);
        }
        // The box grows by half the multiplier on every axis: points (0, 0, 0) and (4, 0, 0) with
        // multiplier 2 give centre (2, 0, 0) and extents (3, 1, 1).
        const float half = m_Parameters->widthMultiplier * 0.5f;
        box = AABB((mn + mx) * 0.5f, (mx - mn) * 0.5f + Vector3f(half, half, half));
    }
    if (m_UseWorldSpace)
    {
        m_WorldAABB = box;
        Matrix4x4f inverse = Matrix4x4f::identity;
        // A transform with a zero scale has no inverse; the identity is used then, and the local
        // box equals the world box.
        if (std::fabs(world.GetDeterminant()) > 1e-30f)
            InvertMatrix4x4Affine(world, inverse);
        TransformAABB(box, inverse, m_LocalAABB);
    }
    else
    {
        m_LocalAABB = box;
        TransformAABB(box, world, m_WorldAABB);
    }
    m_WorldMatrix = world;
}

void LineRenderer::UpdateTransforms(RendererUpdateJobData& data, Renderer* const* renderers, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        LineRenderer& r = static_cast<LineRenderer&>(*renderers[i]);
        // Read before UpdateBounds overwrites m_WorldMatrix with the current transform.
        const Matrix4x4f before = r.m_WorldMatrix;
        r.UpdateBounds();
        if (r.m_LastUpdateFrame != data.frame)
        {
            // Only the first update in a frame moves the previous matrix, so a second one does not
            // erase the frame's motion. A renderer updated for the first time gets its current
            // matrix and shows no motion.
            r.m_PreviousWorldMatrix = r.m_LastUpdateFrame == -1 ? r.m_WorldMatrix : before;
            r.m_LastUpdateFrame = data.frame;
        }
        // A negative handle means there is no entry in the scene's bounds array to write.
        if (r.GetSceneHandle() >= 0)
            data.sceneBounds[r.GetSceneHandle()] = r.m_WorldAABB;
    }
}

// ---- Render nodes ----

namespace
{
    const DynamicChunkNodeData* LineGeometryOf(Renderer& renderer)
    {
        const LineRenderer& line = static_cast<LineRenderer&>(renderer);
        // The cast relies on the builders below being registered for kRendererLine alone.
        return line.HasGeometry() ? &line.GetGeometry() : nullptr;
    }

    void BuildLineNodesMain(RenderNodeBuildJob& job) { BuildDynamicChunkNodes(job, false, kRendererLine, &LineGeometryOf, 0); }
    void BuildLineNodesThreaded(RenderNodeBuildJob& job) { BuildDynamicChunkNodes(job, true, kRendererLine, &LineGeometryOf, 0); }
}

void LineRenderer::PrepareForRender()
{
    Super::PrepareForRender();
    LineRenderer* self = this;
    // Prepares this one line with the device's current view matrix; without a device nothing is
    // built.
    if (GfxDevice* device = GetGfxDevice())
        PrepareGeometry(&self, 1, device->GetViewMatrix());
}

int32_t LineRenderer::AddAsRenderNode(RenderNodeQueue& queue, RenderNodeBuildItem& item)
{
    // Tested before FillRenderNode, so a line with nothing to draw takes no node in the queue.
    if (!HasGeometry())
        return -1;
    const uint32_t index = FillRenderNode(queue, item);
    FinishDynamicChunkNode(queue.GetNode(index), m_Geometry, *item.cursor, 0);
    return int32_t(index);
}

namespace
{
    void PrepareVisibleLines(BaseRenderer* const* renderers, size_t count, Camera*, const Matrix4x4f& worldToCamera)
    {
        const std::vector<LineRenderer*> lines = StripRenderersOfType<LineRenderer>(renderers, count, kRendererLine);
        LineRenderer::PrepareGeometry(lines.data(), lines.size(), worldToCamera);
    }
}

void LineRenderer::InitializeClass()
{
    // Data that names the field m_WorldSpace is read into m_UseWorldSpace.
    RegisterFieldNameConversion("LineRenderer", "m_WorldSpace", "m_UseWorldSpace");
    GetRendererUpdateManager().RegisterDispatchUpdate(kRendererLine, &LineRenderer::UpdateTransforms);
    RegisterRendererNodeBuilder(kRendererLine, &BuildLineNodesMain, &BuildLineNodesThreaded);
    GlobalCallbacks::Get().visibleRenderers[kRendererLine].Register(&PrepareVisibleLines);
    RegisterStripRendererAnimationBinding(TypeOf<LineRenderer>());
}

void LineRenderer::CleanupClass()
{
    UnregisterRendererNodeBuilder(kRendererLine);
    GlobalCallbacks::Get().visibleRenderers[kRendererLine].Unregister(&PrepareVisibleLines);
    UnregisterStripRendererAnimationBinding();
}

// ---- Geometry ----

void LineRenderer::PrepareGeometry(LineRenderer* const* lines, size_t count, const Matrix4x4f& worldToCamera)
{
    if (!StripGeometry::Begin(worldToCamera))
        return;
    for (size_t i = 0; i < count; ++i)
    {
        LineRenderer& r = *lines[i];
        const uint32_t vertices = r.GetVertexCount();
        // Cleared before the vertex test, so a line that has lost its points does not keep the
        // chunk of an earlier camera render.
        r.m_Geometry = DynamicChunkNodeData{ DynamicVBOChunkHandle(), 0, 0 };
        if (vertices == 0)
            continue;
        StripGeometryJob j{};
        j.parameters = r.m_Parameters;
        // The positions pointer reaches into this record's vector, so the job names the record as
        // owner. GetPointsForWrite replaces a record that is still shared and so leaves the job's
        // array alone.
        j.owner = r.m_Points;
        j.positions = r.m_Points->positions.data();
        j.positionCount = uint32_t(r.m_Points->positions.size());
        j.loop = r.m_Loop;
        Transform* t = r.GetTransformForRendering();
        const Matrix4x4f local = t != nullptr ? t->GetLocalToWorldMatrix() : Matrix4x4f::identity;
        StripGeometry::SetAlignment(j, j.parameters->alignment, local);
        // Local positions must pass through the object's matrix first, so it is multiplied on the
        // right, after SetAlignment has filled in toAlignment. World-space positions skip this
        // step.
        if (!r.m_UseWorldSpace)
            j.toAlignment *= local;
        StripGeometry::Add(j, vertices, r.m_Geometry);
    }
    // Called once after the loop, so the lines added since Begin are scheduled together.
    StripGeometry::Schedule();
}


