// A canvas's batch jobs, its one vertex and one index buffer filled on the
// device's geometry job, and the drawing of overlay canvases.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/UIShaderProperties.h"

namespace UI
{
namespace
{
    // Vertex channels of a canvas: position, colour and UV0 always; the rest by the flags.
    uint32_t ShaderChannelsToChannelMask(int flags)
    {
        // Bits above 16 in `flags` are ignored. For example, flags 9 adds kChannelTexCoord1 and
        // kChannelNormal to the three fixed channels.
        uint32_t mask = (1u << kChannelVertex) | (1u << kChannelColor) | (1u << kChannelTexCoord0);
        if (flags & 1)
            mask |= 1u << kChannelTexCoord1;
        if (flags & 2)
            mask |= 1u << kChannelTexCoord2;
        if (flags & 4)
            mask |= 1u << kChannelTexCoord3;
        if (flags & 8)
            mask |= 1u << kChannelNormal;
        if (flags & 16)
            mask |= 1u << kChannelTangent;
        return mask;
    }

}

// Everything one regeneration's jobs read and write. Kept by the canvas and
// reused, so a canvas that regenerates allocates only when it grows.
struct CanvasJobRecord
{
    GeometryJobOutput output; // first: the device hands the job this address
    Canvas* canvas = nullptr;
    CanvasBatchData* batch = nullptr;
    // `items` holds the draws in canvas order, `sorted` the same draws in the order
    // ComputeDepthsAndSort chose, and `geometry` one entry for each sorted draw with what
    // WriteGeometryJob needs. All three keep their capacity between regenerations.
    std::vector<DrawItem> items;
    std::vector<DrawItem> sorted;
    std::vector<GeometryItem> geometry;
    int instructionCount = 0;
    // Number of `geometry` entries in use, nested placeholders included. It goes back to 0 in
    // ReleaseGeometryReferences, which makes a second release a no-op.
    int drawnCount = 0;
    bool screenSpace = true;
    float bucketSize = 0.1f;
    int rectCellSize = 120;
    // What the screen can show, in the items' space: the canvas's rectangle
    // with as much again on each side; none for a canvas without a rectangle.
    bool hasView = false;
    // Stored as minimum x, minimum y, maximum x, maximum y, not as a position and a size. It has
    // meaning only while hasView is set.
    Vector4f view{ 0, 0, 0, 0 };
    Vector4f tint{ 1, 1, 1, 1 };
    bool linear = false;
    uint32_t channelMask = 0;
    VertexChannelLayout layout{};
    uint32_t stride = 0;
};

// A point held within the job's view, when it has one.
Vector3f Clamped(const CanvasJobRecord& job, const Vector3f& p)
{
    // std::clamp needs its lower bound not to exceed its upper one. GenerateBatches guarantees
    // that by setting hasView only for finite, positive sizes. z passes through unchanged.
    if (!job.hasView)
        return p;
    return Vector3f(std::clamp(p.x, job.view.x, job.view.z), std::clamp(p.y, job.view.y, job.view.w), p.z);
}

// Gives up one holder's reference and nulls the pointer, so calling it again does nothing. The
// last holder also deletes the device buffer. When the device is already gone, just the small
// shared object is freed.
void ReleaseSharedGfxBuffer(SharedGfxBuffer*& b)
{
    if (b == nullptr)
        return;
    if (--b->refCount == 0)
    {
        if (IsGfxDevice() && b->buffer)
            GetGfxDeviceRef().DeleteBuffer(b->buffer);
        delete b;
    }
    b = nullptr;
}

namespace
{

    void EnsureBuffer(SharedGfxBuffer*& b, size_t bytes, int target, uint32_t stride)
    {
        // The buffer is reused only while this canvas is its sole holder, since another holder may
        // still draw from the old contents. It must also be large enough: a 2400-byte buffer
        // serves a later request for 1200 bytes as it is, while one for 2500 bytes replaces it.
        if (b && b->refCount == 1 && b->buffer && b->buffer->desc.size >= bytes)
            return;
        ReleaseSharedGfxBuffer(b);
        // Without a device `b` stays null, and the callers test for that before they map or draw.
        if (!IsGfxDevice())
            return;
        b = new SharedGfxBuffer();
        b->buffer = GetGfxDeviceRef().CreateBuffer(GfxBufferDesc{ bytes, target, kGfxBufferModeDynamic, int32_t(stride) }, nullptr);
    }

    // ---- The batch job ----

    bool MakeDrawItem(const UIInstruction& in, int sub, bool screenSpace, DrawItem& item)
    {
        // An instruction without sub-draws still comes here once with `sub` 0. It then gets
        // material 0 and an empty range, so unless it is nested the visibility test below drops
        // it.
        item.material = sub < in.subDrawCount ? in.materials[sub] : 0;
        item.texture = in.texture;
        item.alphaTexture = in.alphaTexture;
        item.texelSize = in.texelSize;
        item.mesh = in.mesh;
        item.subMesh = sub < in.subDrawCount ? in.subMeshes[sub] : SubMeshRange();
        item.matrix = in.matrix;
        item.overlapMin = in.overlapMin;
        item.overlapMax = in.overlapMax;
        item.canvasBounds = in.canvasBounds;
        item.color = in.color;
        item.groupAlpha = in.groupAlpha;
        item.clipRect = in.clipRect;
        item.alpha8 = in.alpha8;
        item.rectClipping = in.rectClipping;
        item.nested = in.nested;
        item.flat = in.flat;
        item.cull = in.cull;
        item.visible = true;
        if (item.nested)
        {
            // A nested canvas is a placeholder that keeps its place in the drawing order. It
            // carries no mesh, so no reference is taken and none has to be released for it.
            item.mesh = nullptr;
            return true;
        }
        const MinMaxAABB& b = in.canvasBounds;
        // Each item dropped here saves vertices and a possible break between batches. Bounds with
        // no width or height count as invisible in screen space only, since in world space a quad
        // seen edge-on in canvas space may still show.
        item.visible = (!screenSpace || (b.m_Max.x - b.m_Min.x > 0 && b.m_Max.y - b.m_Min.y > 0)) && item.mesh != nullptr &&
            item.subMesh.vertexCount != 0 && item.subMesh.indexCount != 0 && !item.cull && item.groupAlpha > 0 && item.color.w > 0 &&
            Object::IDToPointer(item.material) != nullptr;
        if (!item.visible)
            return false;
        // The item holds its own reference, so the mesh data outlives a renderer that changes its
        // mesh while the job runs. WriteGeometryJob or ReleaseGeometryReferences gives it back for
        // a drawn item.
        item.mesh->AddRef();
        return true;
    }

    // Turns the canvas's instructions into sorted draws and then into batches. It reads the
    // instruction list in place, possibly on a worker, so code that changes an instruction has to
    // call WaitForBatches first, as CanvasRenderer::DetachInstruction does.
    void BatchJob(void* userData)
    {
        CanvasJobRecord& job = *static_cast<CanvasJobRecord*>(userData);
        const std::vector<UIInstruction>& instructions = job.canvas->GetInstructions();
        job.items.clear();
        MinMaxAABB bounds;
        for (int i = 0; i < job.instructionCount; ++i)
        {
            const UIInstruction& in = instructions[size_t(i)];
            const int subs = std::max(in.subDrawCount, 1);
            for (int s = 0; s < subs; ++s)
            {
                DrawItem item;
                if (!MakeDrawItem(in, s, job.screenSpace, item))
                    continue;
                // The ordinal counts the items that were kept, not the instructions, so it has no
                // gaps where invisible draws were dropped.
                item.ordinal = int32_t(job.items.size());
                if (!item.nested)
                {
                    // Clamping keeps one far-off element from inflating the grid cells. With a
                    // view of -1000 to 2000, an item from 0 to 1000000 counts as 0 to 2000, so a
                    // bucketSize of 0.1 gives a cell of 200 rather than 100000.
                    bounds.Encapsulate(Clamped(job, item.canvasBounds.m_Min));
                    bounds.Encapsulate(Clamped(job, item.canvasBounds.m_Max));
                }
                job.items.push_back(item);
            }
        }
        const int count = int(job.items.size());
        float cell = 120;
        // The comparison is false for bounds that nothing was added to, as when all items are
        // nested, and the default cell of 120 then stays.
        if (count > 0 && bounds.m_Min.x <= bounds.m_Max.x)
            cell = job.bucketSize * std::max(bounds.m_Max.x - bounds.m_Min.x, bounds.m_Max.y - bounds.m_Min.y);
        // The rectCellSize is a lower limit. Bounds of 1000 by 500 with a bucketSize of 0.1 give
        // 100, which a rectCellSize of 120 raises to 120.
        cell = std::max(cell, float(job.rectCellSize));
        // However small the buckets, the view is at most 64 cells across.
        if (job.hasView)
            cell = std::max(cell, std::max(job.view.z - job.view.x, job.view.w - job.view.y) / 64);
        job.sorted.resize(size_t(count));
        ComputeDepthsAndSort(job.items.data(), count, cell, job.sorted.data(), nullptr, job.hasView ? &job.view : nullptr);
        // BuildBatches fills these entries, and the writer trusts their `drawn` flag. They are
        // therefore reset first, or an entry from the last regeneration could be written again.
        job.geometry.assign(size_t(count), GeometryItem());
        BuildBatches(*job.batch, job.sorted.data(), count, job.tint, job.linear, job.geometry.data());
        job.drawnCount = count;
        // Meshes are now referenced through the geometry items.
        job.items.clear();
    }

    // ---- The geometry job ----

    void WriteVertices(uint8_t* out, const CanvasJobRecord& job, const GeometryItem& g)
    {
        // Copies one draw's vertices into the canvas's layout, already transformed and tinted. The
        // mesh may lack a channel that the canvas asks for, or hold it in another format, so each
        // channel has a value to fall back on.
        const VertexData& vd = g.mesh->m_VertexData;
        const bool hasNormals = vd.HasChannel(kChannelNormal), hasColors = vd.HasChannel(kChannelColor),
                   hasTangents = vd.HasChannel(kChannelTangent);
        const Matrix4x4f& m = g.matrix;
        for (uint32_t k = 0; k < g.vertexCount; ++k)
        {
            const uint32_t v = g.firstVertex + k;
            uint8_t* dst = out + size_t(k) * job.stride;
            for (int c = 0; c < kVertexChannelCount; ++c)
            {
                if (!(job.channelMask & (1u << c)))
                    continue;
                uint8_t* at = dst + job.layout.channels[c].offset;
                // A missing channel gives a null pointer, and `f` then stays zero. The same
                // happens to a channel not stored as floats, except colour, which has its own byte
                // path below.
                const StrideIterator it = vd.HasChannel(c) ? vd.MakeStrideIterator(c, v) : StrideIterator{ nullptr, 0 };
                const ChannelInfo& info = vd.GetChannel(c);
                float f[4] = { 0, 0, 0, 0 };
                // At most four floats are copied, the size of `f`, whatever dimension the channel
                // claims. A two-component position leaves z at 0.
                if (it.pointer && info.format == kChannelFormatFloat)
                    std::memcpy(f, it.pointer, size_t(std::min<int>(info.dimension, 4)) * 4);
                switch (c)
                {
                case kChannelVertex:
                {
                    const Vector3f p = m.MultiplyPoint3(Vector3f(f[0], f[1], f[2]));
                    std::memcpy(at, &p, 12);
                    break;
                }
                case kChannelNormal:
                {
                    // The default normal is written untransformed, so a mesh without normals faces
                    // -z in canvas space however its element is turned.
                    const Vector3f n = hasNormals ? m.MultiplyVector3(Vector3f(f[0], f[1], f[2])) : Vector3f(0, 0, -1);
                    std::memcpy(at, &n, 12);
                    break;
                }
                case kChannelColor:
                {
                    // White is the neutral value, so a mesh without colours shows the plain tint.
                    float rgba[4] = { 1, 1, 1, 1 };
                    if (hasColors && info.format == kChannelFormatColor)
                        for (int i = 0; i < 4; ++i)
                            rgba[i] = float(it.pointer[i]) / 255.0f;
                    else if (hasColors && info.format == kChannelFormatFloat)
                        for (int i = 0; i < 4; ++i)
                            rgba[i] = float(NormalizedToByte(f[i])) / 255.0f;
                    // Alpha is coverage, not light, so the loop converts three components and
                    // leaves the fourth.
                    if (job.linear)
                        for (int i = 0; i < 3; ++i)
                            rgba[i] = CanvasGammaToLinear(rgba[i]);
                    const float tint[4] = { g.color.x, g.color.y, g.color.z, g.color.w };
                    // The tint is multiplied in after the conversion, so g.color has to be in the
                    // target colour space already. With `linear` off, a stored 128 and a tint of
                    // 0.5 give about 64.
                    for (int i = 0; i < 4; ++i)
                        at[i] = NormalizedToByte(rgba[i] * tint[i]);
                    break;
                }
                case kChannelTangent:
                {
                    float t[4] = { 1, 0, 0, -1 };
                    if (hasTangents)
                    {
                        const Vector3f x = m.MultiplyVector3(Vector3f(f[0], f[1], f[2]));
                        t[0] = x.x;
                        t[1] = x.y;
                        t[2] = x.z;
                        // The fourth component is a handedness sign, not a direction, so the
                        // matrix does not touch it.
                        t[3] = f[3];
                    }
                    std::memcpy(at, t, 16);
                    break;
                }
                default: // texture coordinates
                    // Two floats are written for each set of texture coordinates. Further
                    // components in the mesh are dropped.
                    std::memcpy(at, f, 8);
                    break;
                }
            }
        }
    }

    // Lays the drawn items end to end in the mapped buffers, in the order of `geometry`, and gives
    // back their mesh references. BatchJob must have run before, since it fills `geometry` and
    // drawnCount.
    void WriteGeometryJob(void* userData)
    {
        CanvasJobRecord& job = *static_cast<CanvasJobRecord*>(userData);
        uint8_t* vertices = static_cast<uint8_t*>(job.output.vertices);
        uint16_t* indices = static_cast<uint16_t*>(job.output.indices);
        uint32_t V = 0, I = 0;
        for (int i = 0; i < job.drawnCount; ++i)
        {
            GeometryItem& g = job.geometry[size_t(i)];
            if (!g.drawn)
                continue;
            // The offsets are widened to size_t before the multiplication by the stride, so that a
            // large canvas does not wrap in 32 bits and pass the check below.
            const size_t vertexEnd = size_t(V + g.vertexCount) * job.stride, indexEnd = size_t(I + g.indexCount) * 2;
            // The totals bound the buffers; never write past what the device mapped.
            if (vertices && indices && vertexEnd <= size_t(job.output.vertexBytes) && indexEnd <= size_t(job.output.indexBytes))
            {
                WriteVertices(vertices + size_t(V) * job.stride, job, g);
                const uint16_t* source = g.mesh->GetIndices() + g.firstIndexByte / 2;
                // The mesh's index is made relative to its submesh, moved to where the vertices
                // were written and then made relative to baseVertex, which keeps it within 16
                // bits. For example, source 6 with firstVertex 4, V 70000 and baseVertex 70000
                // becomes 2.
                for (uint32_t k = 0; k < g.indexCount; ++k)
                    indices[I + k] = uint16_t(source[k] - g.firstVertex + V - g.baseVertex);
            }
            // The positions advance even when the copy was skipped, so the later items still land
            // where their batches expect them.
            V += g.vertexCount;
            I += g.indexCount;
            // The reference goes back whether or not anything was written. Clearing `drawn` tells
            // ReleaseGeometryReferences that this entry is done, or the mesh would be released
            // twice.
            g.mesh->Release();
            g.mesh = nullptr;
            g.drawn = false;
        }
    }

    void ReleaseGeometryReferences(CanvasJobRecord& job)
    {
        for (int i = 0; i < job.drawnCount; ++i)
        {
            GeometryItem& g = job.geometry[size_t(i)];
            // Entries still marked as drawn are those the writer never reached, as when just the
            // batch job ran because there was no device. The job must be finished before this
            // runs, since both touch the same entries.
            if (g.drawn && g.mesh)
                g.mesh->Release();
            g = GeometryItem();
        }
        job.drawnCount = 0;
    }

    bool RunsJobs()
    {
        return GetJobQueue() != nullptr;
    }

    // Batching and the vertex writing in one job on the device's geometry-job
    // facility: the buffers are mapped before it starts and unmapped when the
    // canvas waits for it.
    void BatchAndGeometryJob(void* userData)
    {
        // The order matters: the writer consumes the geometry items that BatchJob makes. Both
        // calls get the same pointer and cast it to the record.
        BatchJob(userData);
        WriteGeometryJob(userData);
    }
}

void DeleteCanvasJobRecord(CanvasJobRecord* record)
{
    // Nothing here waits, so the caller has to make sure that no job still uses the record.
    if (record)
        ReleaseGeometryReferences(*record);
    delete record;
}

void ReleaseCanvasBuffers(CanvasBatchData& data)
{
    ReleaseSharedGfxBuffer(data.vertexBuffer);
    ReleaseSharedGfxBuffer(data.indexBuffer);
    data.declaration = nullptr;
}

void Canvas::WaitForBatches()
{
    // A regeneration runs under the fence, under a device geometry job or under neither, so both
    // are settled here. Only after that is it safe to read m_Batch or the instructions' meshes.
    // Repeated calls cost little, because hasGeometryJob is cleared and the record's drawnCount is
    // 0.
    SyncFence(m_Batch.fence);
    if (m_Batch.hasGeometryJob && IsGfxDevice())
        GetGfxDeviceRef().EndGeometryJob(m_Batch.geometryJob);
    m_Batch.hasGeometryJob = false;
    if (m_Job)
        ReleaseGeometryReferences(*m_Job);
}

void Canvas::GenerateBatches(bool screenSpace, float bucketSize, int rectCellSize, int instructionCount)
{
    // An earlier job may still be writing m_Batch and the record, which are both reset and
    // refilled below.
    WaitForBatches();
    ++m_Regenerations;
    m_Batch.batches.clear();
    m_Batch.bounds = MinMaxAABB();
    // Buffers sized for the totals; a buffer only this canvas holds never shrinks.
    const uint32_t mask = ShaderChannelsToChannelMask(m_AdditionalShaderChannelsFlag);
    ChannelInfo channels[kVertexChannelCount] = {};
    // `channels` receives the offset of each channel in the mask, and the stride is the size of
    // one whole vertex. WriteVertices relies on both.
    const uint32_t stride = BuildDefaultChannelLayout(int32_t(mask), kDefaultChannelFormats, channels);
    m_Batch.channelMask = mask;
    m_Batch.stride = stride;
    std::memcpy(m_Batch.layout.channels, channels, sizeof(channels));
    if (IsGfxDevice())
        m_Batch.declaration = GetGfxDeviceRef().GetVertexDeclaration(m_Batch.layout);
    // A total of 100 vertices with a stride of 24 asks for 2400 bytes, and 150 indices ask for
    // 300. The totals come from the renderers through AddTotals, so they have to be up to date
    // before this point.
    if (m_VertexTotal > 0)
        EnsureBuffer(m_Batch.vertexBuffer, size_t(stride) * size_t(m_VertexTotal), kGfxBufferVertex, stride);
    if (m_IndexTotal > 0)
        EnsureBuffer(m_Batch.indexBuffer, 2 * size_t(m_IndexTotal), kGfxBufferIndex, 2);
    // There is nothing to draw, so no job starts. The batches were cleared above, and DrawOverlay
    // goes straight on to the nested canvases.
    if (instructionCount == 0 || m_VertexTotal == 0 || m_IndexTotal == 0)
    {
        m_Batch.drawCallCount = 0;
        return;
    }
    if (m_Job == nullptr)
        m_Job = new CanvasJobRecord();
    // The job sees a snapshot of the settings, so later changes to the canvas do not reach it. The
    // instruction list is the exception, as it is read through job.canvas.
    CanvasJobRecord& job = *m_Job;
    job.canvas = this;
    job.batch = &m_Batch;
    job.instructionCount = instructionCount;
    job.screenSpace = screenSpace;
    job.bucketSize = bucketSize;
    job.rectCellSize = rectCellSize;
    job.hasView = false;
    if (RectTransform* rt = dynamic_object_cast<RectTransform>(GetGameObject().GetTransformPtr()))
    {
        const RectTransform::Rect r = rt->GetRect();
        // A rectangle may have a negative size. With x 0 and width -100, x becomes -100 and w 100,
        // so the view runs from -200 to 100.
        const float w = std::fabs(r.width), h = std::fabs(r.height), x = std::min(r.x, r.x + r.width), y = std::min(r.y, r.y + r.height);
        // A NaN or an infinity would spoil the clamping and the cell size. Such a rectangle, or an
        // empty one, is treated as no view at all.
        job.hasView = std::isfinite(x) && std::isfinite(y) && std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0;
        job.view = Vector4f(x - w, y - h, x + 2 * w, y + 2 * h);
    }
    job.tint = CanvasTint(m_Alpha);
    job.linear = GetActiveColorSpace() == 1;
    job.channelMask = mask;
    job.layout = m_Batch.layout;
    job.stride = stride;
    // Pointers from the last mapping are no longer valid, so they are cleared before the new ones
    // are filled in.
    job.output = GeometryJobOutput{};
    if (IsGfxDevice() && m_Batch.vertexBuffer && m_Batch.indexBuffer && RunsJobs())
    {
        GfxDevice& device = GetGfxDeviceRef();
        m_Batch.geometryJob = device.AllocateGeometryJobHandle();
        m_Batch.hasGeometryJob = true;
        // The job gets the address of job.output and casts it to the whole record, which works
        // because `output` is the first member. The sizes passed here are the exact totals,
        // although the buffers may be larger.
        GeometryJobDesc desc{ m_Batch.geometryJob, &job.output, m_Batch.vertexBuffer->buffer, 0,
            uint32_t(stride * uint32_t(m_VertexTotal)), m_Batch.indexBuffer->buffer, 0, uint32_t(2 * m_IndexTotal) };
        device.BeginGeometryJobs(&BatchAndGeometryJob, &desc, 1);
    }
    else if (RunsJobs())
        ScheduleJob(m_Batch.fence, &BatchJob, &job);
    else
    {
        // Without workers (the player runs none) both steps run here; the
        // draws read the buffers, so the vertices go in as well.
        BatchJob(&job);
        if (IsGfxDevice() && m_Batch.vertexBuffer && m_Batch.indexBuffer)
        {
            GfxDevice& device = GetGfxDeviceRef();
            const size_t vertexBytes = size_t(stride) * size_t(m_VertexTotal), indexBytes = 2 * size_t(m_IndexTotal);
            job.output.vertices = device.BeginBufferWrite(m_Batch.vertexBuffer->buffer, 0, vertexBytes);
            // A failed mapping counts as 0 bytes. WriteGeometryJob still has to run in that case,
            // because it also releases the meshes.
            job.output.vertexBytes = job.output.vertices ? int32_t(vertexBytes) : 0;
            job.output.indices = device.BeginBufferWrite(m_Batch.indexBuffer->buffer, 0, indexBytes);
            job.output.indexBytes = job.output.indices ? int32_t(indexBytes) : 0;
            WriteGeometryJob(&job);
            // Each buffer is closed only if its own mapping succeeded.
            if (job.output.vertices)
                device.EndBufferWrite(m_Batch.vertexBuffer->buffer, vertexBytes);
            if (job.output.indices)
                device.EndBufferWrite(m_Batch.indexBuffer->buffer, indexBytes);
            // A half-written pair draws nothing rather than stale indices.
            if (!job.output.vertices || !job.output.indices)
                m_Batch.batches.clear();
        }
    }
}

// ---- Overlay drawing ----

void CanvasManager::PrepareOverlayDraw(int display)
{
    // Makes the display ready for its first overlay canvas: clear, viewport, screen constants and
    // depth test.
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDeviceRef();
    const float black[4] = { 0, 0, 0, 0 };
    device.Clear(4, black, 1.0f, 0);
    const Vector2f size = Canvas::GetTargetDisplaySize(display);
    // Rounded to the nearest pixel, so a height of 1079.6 gives 1080 rows rather than losing one.
    device.SetViewport(RectInt{ 0, 0, int(std::lround(size.x)), int(std::lround(size.y)) });
    int slot = 0;
    // The size test keeps the divisions from running into zero. For a width of 1920 the third
    // component is about 1.00052.
    if (FindBuiltinVector("_ScreenParams", slot) && size.x > 0 && size.y > 0)
        device.GetBuiltinParamValues().vectors[slot] = BuiltinVector4{ size.x, size.y, 1 + 1 / size.x, 1 + 1 / size.y };
    // Overlay elements are drawn in order and cover each other by that order, so the depth test
    // lets everything pass.
    SetGUIZTestMode(kGUIZTestAlways);
}

void CanvasManager::DrawOverlayCanvases(int display)
{
    // Preparation waits for the first matching canvas, so a display without overlay canvases is
    // neither cleared nor given new state.
    bool prepared = false;
    Canvas::OverlayVariants variants;
    for (size_t i = 0; i < m_Canvases.size(); ++i)
    {
        Canvas& c = *m_Canvases[i];
        if (c.GetTargetDisplay() != display || c.GetRenderMode() != kRenderModeOverlay)
            continue;
        if (!prepared)
        {
            PrepareOverlayDraw(display);
            prepared = true;
            // Looked up once a frame, not per draw call; not kept longer, as
            // the keyword registry and the built-in textures can be made again.
            const char* const names[2] = { "VR_UI_UNCLIPPED", "VR_UI_UNTEXTURED" };
            int indices[2];
            ShaderKeywordRegistry::GetIndices(names, 2, indices);
            variants.unclipped = indices[0];
            variants.untextured = indices[1];
            variants.whiteTexture = BuiltinTextures::GetWhiteTextureID();
        }
        Canvas::DrawOverlay(c, variants);
    }
}

void Canvas::SetupOverlayMatrices()
{
    GfxDevice& device = GetGfxDeviceRef();
    const Vector2f size = GetTargetDisplaySize(m_TargetDisplay);
    Matrix4x4f ortho;
    ortho.SetOrtho(0, size.x, 0, size.y, -1000, 1000);
    Canvas& root = GetRootCanvas();
    // CanvasRenderer::SyncOne brings vertices into the root canvas's space, so that canvas's
    // transform is put into the projection, and world and view stay identity. On a 1920-pixel-wide
    // target a world x of 960 ends up in the middle.
    const Matrix4x4f projection = MultiplyMatrices(ortho, root.GetGameObject().GetTransform().GetLocalToWorldMatrix());
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);
}

void Canvas::DrawOverlay(Canvas& canvas, const OverlayVariants& variants)
{
    if (!IsGfxDevice())
        return;
    // The batches and draw calls below are written by the job, so it must have ended before `data`
    // is read.
    canvas.WaitForBatches();
    const CanvasBatchData& data = canvas.m_Batch;
    if (data.batches.empty())
    {
        // A canvas without batches of its own may still have nested canvases with something to
        // show.
        for (Canvas* nested : canvas.m_Nested)
            DrawOverlay(*nested, variants);
        return;
    }
    GfxDevice& device = GetGfxDeviceRef();
    // Nested batches and m_Nested are matched by position: the first placeholder draws
    // m_Nested[0], the second m_Nested[1]. The two therefore have to keep the same order.
    size_t nextNested = 0;
    for (const Batch& batch : data.batches)
    {
        if (batch.nested)
        {
            if (nextNested < canvas.m_Nested.size())
                DrawOverlay(*canvas.m_Nested[nextNested++], variants);
            else
                canvas.SetupOverlayMatrices();
            continue;
        }
        // Set again for each batch, because a nested canvas drawn in between sets matrices of its
        // own.
        canvas.SetupOverlayMatrices();
        // The test sits inside the loop so that nested placeholders are still handled when this
        // canvas has no buffers.
        if (!data.vertexBuffer || !data.indexBuffer)
            continue;
        // Batches hold an instance id, not a pointer, so a material destroyed since the batches
        // were built resolves to null and its batch is skipped.
        Material* material = dynamic_object_cast<Material>(Object::IDToPointer(batch.material));
        if (material == nullptr)
            continue;
        ShaderFX::ShaderPassState& passState = ShaderFX::GetShaderPassState();
        for (int pass = 0; pass < material->GetPassCount(); ++pass)
        {
            int channels = -1;
            bool clipping = false, white = false;
            for (int d = 0; d < batch.drawCallCount; ++d)
            {
                const BatchDrawCall& call = data.drawCalls[size_t(batch.firstDrawCall + d)];
                // A draw call that does not clip takes the shader's variant
                // without the clip rectangle, and one of the white texture the
                // variant without the sample (a shader without them its plain
                // variant): less work a pixel, the latter the exact colour.
                const bool callWhite = variants.whiteTexture != 0 && call.texture == variants.whiteTexture;
                // The pass is set again only when the variant changes. Four calls of which the
                // first two clip and the last two do not, with the same texture, take two SetPass
                // calls. The first call always sets it, as `clipping` and `white` hold no real
                // state yet.
                if (d == 0 || call.rectClipping != clipping || callWhite != white)
                {
                    clipping = call.rectClipping;
                    white = callWhite;
                    // The keywords are shared state, so they are put back right after SetPass.
                    // Otherwise a variant chosen here would leak into the next draw call or into
                    // other drawing.
                    const ShaderKeywordSet saved = passState.keywords;
                    if (!clipping)
                        passState.keywords.Enable(variants.unclipped);
                    if (white)
                        passState.keywords.Enable(variants.untextured);
                    channels = material->SetPass(pass, passState, 0);
                    passState.keywords = saved;
                }
                // A negative result means that the pass could not be set, and the draw calls that
                // share this variant are skipped with it.
                if (channels < 0)
                    continue;
                // The properties belong to the single draw call, so they are set after the pass
                // and for each call, even when the pass stays the same.
                device.SetShaderPropertiesCopied(*call.properties);
                const VertexStreamSource stream{ data.vertexBuffer->buffer, data.stride };
                device.DrawBuffers(data.indexBuffer->buffer, &stream, 1, &call.range, 1, data.declaration, uint32_t(channels));
            }
        }
    }
}
} // namespace UI
