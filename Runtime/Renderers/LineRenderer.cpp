#include "Runtime/Renderers/LineRenderer.h"

#include <cmath>
#include <cstring>
#include "Runtime/Animation/Binding/GenericPropertyBinding.h"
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

    constexpr int kTriangleStrip = kPrimitiveTriangleStrip;
}

LineRenderer::LineRenderer(MemLabel label, ObjectCreationMode mode)
    : Renderer(label, mode, kRendererLine), m_Parameters(new LineParameters()), m_Points(new LinePoints())
{
    m_Geometry.chunk = DynamicVBOChunkHandle();
}

LineRenderer::~LineRenderer()
{
    m_Parameters->Release();
    m_Points->Release();
}

LineParameters& LineRenderer::GetParametersForWrite()
{
    return LineParameters::Unshare(m_Parameters);
}

LineRenderer::LinePoints& LineRenderer::GetPointsForWrite()
{
    if (m_Points->RefCount() != 1)
    {
        LinePoints* own = new LinePoints(*m_Points);
        m_Points->Release();
        m_Points = own;
    }
    return *m_Points;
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
        const float half = m_Parameters->widthMultiplier * 0.5f;
        box = AABB((mn + mx) * 0.5f, (mx - mn) * 0.5f + Vector3f(half, half, half));
    }
    if (m_UseWorldSpace)
    {
        m_WorldAABB = box;
        Matrix4x4f inverse = Matrix4x4f::identity;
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
        const Matrix4x4f before = r.m_WorldMatrix;
        r.UpdateBounds();
        if (r.m_LastUpdateFrame != data.frame)
        {
            r.m_PreviousWorldMatrix = r.m_LastUpdateFrame == -1 ? r.m_WorldMatrix : before;
            r.m_LastUpdateFrame = data.frame;
        }
        if (r.GetSceneHandle() >= 0)
            data.sceneBounds[r.GetSceneHandle()] = r.m_WorldAABB;
    }
}

// ---- Render nodes ----

namespace
{
    void FinishLineNode(RenderNode& node, LineRenderer& line, RenderNodeMemoryCursor& cursor)
    {
        LineNodeData* data = static_cast<LineNodeData*>(cursor.Allocate(sizeof(LineNodeData)));
        *data = line.GetGeometry();
        node.typeData = data;
        node.subMeshCount = 1;
        node.firstSubMesh = 0;
        node.drawCallback = &LineNodeDraw;
        node.customPassDrawCallback = nullptr;
        node.batchDrawCallback = &LineNodesDrawBatched;
        node.cleanupCallback = nullptr;
        node.batchFlags = 0;
        node.batchWord = 0;
    }

    void BuildLineNodes(RenderNodeBuildJob& job, bool threaded)
    {
        for (; job.position < job.end; ++job.position)
        {
            const RendererSceneEntry& e = job.CurrentEntry();
            if (e.renderer == nullptr || e.renderer->GetRendererType() != kRendererLine)
                break;
            if ((e.flags & kSceneEntryPendingRemoval) != 0)
                continue;
            LineRenderer& line = static_cast<LineRenderer&>(*static_cast<Renderer*>(e.renderer));
            if (!line.HasGeometry())
                continue;
            RenderNode& node = job.nodes[job.writeIndex];
            FillRenderNodeCommon(line, node, job.CurrentLODFade());
            if (job.header != nullptr && (job.header->flags & kBuildNodesFillLightProbes) != 0)
                FillRenderNodeLightProbes(line, node);
            const bool filled = threaded ? TryFillRenderNodeMaterials(line, job.cursor, node) : FillRenderNodeMaterials(line, job.cursor, node);
            if (!filled)
            {
                job.RecordFailedNode();
                continue;
            }
            FinishLineNode(node, line, job.cursor);
            ++job.writeIndex;
        }
    }

    void BuildLineNodesMain(RenderNodeBuildJob& job) { BuildLineNodes(job, false); }
    void BuildLineNodesThreaded(RenderNodeBuildJob& job) { BuildLineNodes(job, true); }
}

int32_t LineRenderer::AddAsRenderNode(RenderNodeQueue& queue, RenderNodeBuildItem& item)
{
    if (!HasGeometry())
        return -1;
    const uint32_t index = FillRenderNode(queue, item);
    FinishLineNode(queue.GetNode(index), *this, *item.cursor);
    return int32_t(index);
}

namespace
{
    void PrepareVisibleLines(BaseRenderer* const* renderers, size_t count, Camera*, const Matrix4x4f& worldToCamera)
    {
        std::vector<LineRenderer*> lines;
        lines.reserve(count);
        for (size_t i = 0; i < count; ++i)
            if (renderers[i] != nullptr && renderers[i]->GetRendererType() == kRendererLine)
                lines.push_back(static_cast<LineRenderer*>(static_cast<Renderer*>(renderers[i])));
        LineRenderer::PrepareGeometry(lines.data(), lines.size(), worldToCamera);
    }
}

void LineRenderer::InitializeClass()
{
    RegisterFieldNameConversion("LineRenderer", "m_WorldSpace", "m_UseWorldSpace");
    GetRendererUpdateManager().RegisterDispatchUpdate(kRendererLine, &LineRenderer::UpdateTransforms);
    RegisterRendererNodeBuilder(kRendererLine, &BuildLineNodesMain, &BuildLineNodesThreaded);
    GlobalCallbacks::Get().visibleRenderers[kRendererLine].Register(&PrepareVisibleLines);
}

void LineRenderer::CleanupClass()
{
    UnregisterRendererNodeBuilder(kRendererLine);
    GlobalCallbacks::Get().visibleRenderers[kRendererLine].Unregister(&PrepareVisibleLines);
}

// ---- Geometry ----

namespace
{
    struct LineJob
    {
        LineParameters* parameters;
        LineRenderer::LinePoints* points;
        Matrix4x4f toAlignment, toWorld;
        bool loop;
    };

    // Kept until the next preparation, which first waits for these jobs.
    std::vector<LineJob> s_LineJobs;
    std::vector<DynamicGeometryJob> s_GeometryJobs;

    void RunLineJob(void* userData, unsigned index)
    {
        DynamicGeometryJob& g = static_cast<DynamicGeometryJob*>(userData)[index];
        LineJob& j = s_LineJobs[size_t(g.user)];
        if (g.vertices != nullptr)
            BuildLineGeometry(static_cast<LineVertex*>(g.vertices), *j.parameters, j.toAlignment, j.toWorld, j.points->positions.data(),
                uint32_t(j.points->positions.size()), j.loop);
        j.points->Release();
        j.parameters->Release();
    }
}

void LineRenderer::PrepareGeometry(LineRenderer* const* lines, size_t count, const Matrix4x4f& worldToCamera)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    device->FinishDynamicGeometryJobs();
    s_LineJobs.clear();
    s_GeometryJobs.clear();
    std::vector<LineRenderer*> drawn;
    uint32_t firstVertex = 0;
    for (size_t i = 0; i < count; ++i)
    {
        LineRenderer& r = *lines[i];
        const uint32_t vertices = r.GetVertexCount();
        r.m_Geometry = LineNodeData{ DynamicVBOChunkHandle(), 0, 0 };
        if (vertices == 0)
            continue;
        LineJob j;
        j.parameters = r.m_Parameters;
        j.points = r.m_Points;
        j.parameters->AddRef();
        j.points->AddRef();
        j.loop = r.m_Loop;
        Transform* t = r.GetTransformForRendering();
        const Matrix4x4f local = t != nullptr ? t->GetLocalToWorldMatrix() : Matrix4x4f::identity;
        if (j.parameters->alignment == 0)
        {
            j.toAlignment = worldToCamera;
            if (!InvertMatrix4x4Affine(worldToCamera, j.toWorld))
                j.toWorld = Matrix4x4f::identity;
        }
        else
        {
            j.toWorld = local;
            if (!InvertMatrix4x4Affine(local, j.toAlignment))
                j.toAlignment = Matrix4x4f::identity;
        }
        if (!r.m_UseWorldSpace)
            j.toAlignment *= local;
        DynamicGeometryJob g{};
        g.vertexCount = int32_t(vertices);
        g.stride = int32_t(sizeof(LineVertex));
        g.user = int32_t(s_LineJobs.size());
        s_LineJobs.push_back(j);
        s_GeometryJobs.push_back(g);
        r.m_Geometry.firstVertex = firstVertex;
        r.m_Geometry.vertexCount = vertices;
        firstVertex += vertices;
        drawn.push_back(&r);
    }
    if (s_GeometryJobs.empty())
        return;
    DynamicVBOChunkHandle chunk;
    device->ScheduleDynamicGeometryJobs(&RunLineJob, nullptr, nullptr, s_GeometryJobs.data(), int(s_GeometryJobs.size()), kTriangleStrip, chunk);
    for (LineRenderer* r : drawn)
        r->m_Geometry.chunk = chunk;
}

// ---- Drawing ----

namespace
{
    VertexDeclaration* LineDeclaration(GfxDevice& device)
    {
        VertexChannelLayout layout{};
        layout.channels[0] = ChannelInfo{ 0, 0, kChannelFormatFloat, 3 };
        layout.channels[2] = ChannelInfo{ 0, 12, kChannelFormatColor, 4 };
        layout.channels[3] = ChannelInfo{ 0, 16, kChannelFormatFloat, 2 };
        return device.GetVertexDeclaration(layout);
    }

    DrawBuffersRange LineRange(const LineNodeData& d)
    {
        DrawBuffersRange r{};
        r.topology = kTriangleStrip;
        r.firstVertex = int32_t(d.firstVertex);
        r.vertexCount = int32_t(d.vertexCount);
        r.instanceCount = 1;
        return r;
    }

    uint32_t PassChannels(const void* pass)
    {
        return pass != nullptr ? static_cast<const RenderNodePass*>(pass)->channels : kLineVertexChannels;
    }
}

void LineNodeDraw(const RenderNodeQueue& queue, uint32_t nodeIndex, const void* pass, int)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const LineNodeData* d = static_cast<const LineNodeData*>(node.typeData);
    GfxDevice* device = GetGfxDevice();
    if (d == nullptr || !d->chunk.IsValid() || device == nullptr)
        return;
    device->FinishDynamicGeometryJobs();
    device->SetWorldMatrixAndType(Matrix4x4f::identity, 0);
    if (node.customProperties != nullptr)
        device->SetShaderPropertiesShared(*node.customProperties);
    const DrawBuffersRange range = LineRange(*d);
    device->GetDynamicVBO().DrawChunk(d->chunk, PassChannels(pass), 0, LineDeclaration(*device), &range, 1);
}

void LineNodesDrawBatched(const RenderNodeQueue& queue, const RenderNodeSubMeshPair* batch, size_t count, const void* pass, uint32_t)
{
    GfxDevice* device = GetGfxDevice();
    if (count == 0 || device == nullptr)
        return;
    device->FinishDynamicGeometryJobs();
    device->SetWorldMatrixAndType(Matrix4x4f::identity, 0);
    std::vector<DrawBuffersRange> ranges;
    ranges.reserve(count);
    const LineNodeData* first = static_cast<const LineNodeData*>(queue.GetNode(batch[0].nodeIndex).typeData);
    for (size_t i = 0; i < count; ++i)
    {
        const RenderNode& node = queue.GetNode(batch[i].nodeIndex);
        const LineNodeData* d = static_cast<const LineNodeData*>(node.typeData);
        if (node.customProperties != nullptr)
            device->SetShaderPropertiesShared(*node.customProperties);
        if (d != nullptr)
            ranges.push_back(LineRange(*d));
    }
    if (first == nullptr || !first->chunk.IsValid() || ranges.empty())
        return;
    device->GetDynamicVBO().DrawChunk(first->chunk, PassChannels(pass), 0, LineDeclaration(*device), ranges.data(), int(ranges.size()));
}

// ---- Animation ----

namespace
{
    float GetWidthMultiplier(Object* target, const GenericBoundCurve&)
    {
        const LineRenderer* r = dynamic_object_cast<LineRenderer>(target);
        return r != nullptr ? r->GetParameters().widthMultiplier : 0.0f;
    }

    void SetWidthMultiplier(Object* target, const GenericBoundCurve&, float value)
    {
        if (LineRenderer* r = dynamic_object_cast<LineRenderer>(target))
            r->GetParametersForWrite().widthMultiplier = value;
    }
}

void AddLineRendererGenericProperties(GenericPropertyBinding& binding)
{
    static char s_FloatType[] = "float";
    binding.AddProperty("m_Parameters.widthMultiplier", s_FloatType, &GetWidthMultiplier, &SetWidthMultiplier);
}
