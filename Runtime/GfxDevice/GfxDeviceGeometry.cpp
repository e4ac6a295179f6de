/*
 * Feeds geometry to the device through one shared dynamic vertex buffer, in three ways:
 * immediate-mode vertices, meshes merged into a batch, and vertices or indices written by jobs.
 * The first two follow the same path: map a chunk, write through its pointers while counting,
 * unmap with the counts used, then draw. Their state lives in the device between the begin and end
 * calls, and a failed map turns the later calls into no-ops. Job output must be waited for before
 * its memory is unmapped, so the job code keeps fences beside the buffers and chunk they write to.
 */
#include <cstring>
#include <numeric>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ImmediateMode.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"

// ---- Records ----

VertexChannelLayout GetImmediateVertexLayout()
{
    VertexChannelLayout l{};
    l.channels[0] = { 0, 0, kChannelFormatFloat, 3 };
    l.channels[1] = { 0, 12, kChannelFormatFloat, 3 };
    l.channels[2] = { 0, 24, kChannelFormatFloat, 4 };
    for (int t = 0; t < 4; ++t)
        l.channels[3 + t] = { 0, uint8_t(40 + 12 * t), kChannelFormatFloat, 3 };
    return l;
}

// Zeroes all attributes, then makes the colour opaque white so that vertices without an explicit
// colour are not black.
void ImmediateModeState::ResetCurrent()
{
    std::memset(&current, 0, sizeof(current));
    for (float& c : current.color)
        c = 1.0f;
}

GeometryJobSet::GeometryJobSet() : handles(kMemGfxDevice) {}

// Bytes per component, not per channel; ChannelBytes multiplies by the dimension. Unlisted formats
// count as 4 bytes.
int GetVertexFormatSize(int format)
{
    switch (format)
    {
    case kChannelFormatFloat: return 4;
    case kChannelFormatFloat16: return 2;
    case kChannelFormatColor: return 1;
    case kChannelFormatByte: return 1;
    default: return 4;
    }
}

// ---- Dynamic vertex buffer ----

namespace
{
std::mutex gDynamicVBOCreation;
}

// Creates the buffer on first use with double-checked locking. The acquire load pairs with the
// release store, so a thread that sees the pointer also sees the finished object.
DynamicVBO& GfxDevice::GetDynamicVBO()
{
    DynamicVBO* vbo = m_DynamicVBO.load(std::memory_order_acquire);
    if (vbo)
        return *vbo;
    std::lock_guard<std::mutex> lock(gDynamicVBOCreation);
    // Another thread may have created the buffer while this one waited for the mutex; without the
    // second look there would be two.
    vbo = m_DynamicVBO.load(std::memory_order_acquire);
    if (!vbo)
    {
        vbo = CreateDynamicVBO();
        m_DynamicVBO.store(vbo, std::memory_order_release);
    }
    return *vbo;
}

// The exchange hands the pointer to a single caller, so it is deleted once. A later GetDynamicVBO
// call creates a new buffer.
void GfxDevice::ReleaseDynamicVBO()
{
    delete m_DynamicVBO.exchange(nullptr);
}

void GfxDevice::AdvanceDynamicVBOFrame(uint32_t frame) { GetDynamicVBO().NewFrame(frame); }

// Returns a cached vertex buffer filled with one constant vertex per kind, grown on demand. An
// unknown kind gives null and stride 0; if the size overflows, the result is null but the stride
// is still set.
GfxBuffer* GfxDevice::GetDefaultStreamBuffer(int kind, uint32_t vertexCount, uint32_t& stride)
{
    static const uint32_t kStrides[3] = { 8, 8, 28 };
    if (kind < 0 || kind > 2)
    {
        stride = 0;
        return nullptr;
    }
    stride = kStrides[kind];
    // Zero vertices are treated as one, so the buffer is not empty. The 64-bit type also lets the
    // doubling loop below pass 2^31 without wrapping to zero and spinning forever.
    uint64_t n = vertexCount < 1 ? 1 : vertexCount;
    GfxBuffer*& buffer = m_DefaultStreamBuffers[kind];
    if (buffer && buffer->desc.size >= n * stride)
        return buffer;
    if (buffer)
        DeleteBuffer(buffer);
    // Clears the cached slot, since it is a reference into the member array. An early return below
    // then leaves null there, not a deleted buffer.
    buffer = nullptr;
    // Rounding up to a power of two keeps slowly growing requests from recreating the buffer each
    // time. For example, 5 vertices of stride 8 allocate 8 vertices, or 64 bytes, which then
    // serves requests up to 8.
    uint64_t rounded = 1;
    while (rounded < n)
        rounded <<= 1;
    size_t bytes;
    if (!CheckedMulSize(size_t(rounded), stride, bytes))
        return nullptr;
    std::vector<uint8_t> data(bytes);
    for (uint64_t v = 0; v < rounded; ++v)
    {
        uint8_t* p = &data[size_t(v) * stride];
        if (kind == 0)
        {
            const uint32_t w[2] = { 0xFFFFFFFFu, 0u };
            std::memcpy(p, w, 8);
        }
        else if (kind == 1)
        {
            const uint32_t w[2] = { 0x00FF0000u, 0x000000FFu };
            std::memcpy(p, w, 8);
        }
        else
        {
            const float f[7] = { 0, 0, -1, 1, 0, 0, -1 };
            std::memcpy(p, f, 28);
        }
    }
    GfxBufferDesc desc{ bytes, kGfxBufferVertex, kGfxBufferModeImmutable, int32_t(stride) };
    buffer = CreateBuffer(desc, data.data());
    return buffer;
}

// ---- Immediate mode ----

void GfxDevice::ImmediateBegin(int mode, int channelMask)
{
    ImmediateModeState& s = *m_Immediate;
    if (s.writePtr)
        return;
    s.channelMask = channelMask == -1 ? kImmediateAllChannels : channelMask;
    s.mode = mode;
    s.skipShaderCheck = 0;
    s.count = 0;
    if (GetDynamicVBO().MapChunk(sizeof(ImmediateVertexData), kImmediateChunkVertices, 0, mode, s.chunk))
        s.writePtr = static_cast<ImmediateVertexData*>(s.chunk.vertexPtr);
    else
        s.writePtr = nullptr;
    // Attributes go back to their defaults here, so values set before this call do not reach the
    // new primitive.
    s.ResetCurrent();
}

// Copies the whole current vertex into the chunk, so colour, normal and texture coordinates must
// be set before the position they belong to. They carry over to later vertices until changed.
void GfxDevice::ImmediateVertex(float x, float y, float z)
{
    ImmediateModeState& s = *m_Immediate;
    if (!s.writePtr)
        return;
    s.current.position[0] = x;
    s.current.position[1] = y;
    s.current.position[2] = z;
    *s.writePtr++ = s.current;
    s.count++;
    // Keeps the second-to-last vertex of the chunk. The next call overwrites the current vertex,
    // and a triangle strip needs both to continue in the next chunk.
    if (s.count == kImmediateChunkVertices - 1 && s.mode == kPrimitiveTriangleStrip)
        s.saved = s.current;
    if (s.count == kImmediateChunkVertices)
        SubmitImmediateChunk(true);
}

// Unmaps and draws what has been collected. With reopen set, it maps a new chunk so the primitive
// can go on past the chunk limit.
void GfxDevice::SubmitImmediateChunk(bool reopen)
{
    ImmediateModeState& s = *m_Immediate;
    const int primitives = PrimitiveCountForTopology(s.mode, s.count);
    bool error = false;
    if (!s.skipShaderCheck && !IsShaderActive(kShaderVertex))
    {
        LogError("GL.End requires material.SetPass before!");
        error = true;
    }
    VertexChannelLayout layout = GetImmediateVertexLayout();
    // Channels outside the mask are removed from the declaration only. Their bytes stay in the
    // vertex, so the stride is still that of the full struct.
    for (int c = 0; c < kVertexChannelCount; ++c)
        if (!(s.channelMask & (1 << c)))
            layout.channels[c] = ChannelInfo{};
    VertexDeclaration* declaration = GetVertexDeclaration(layout);
    DynamicVBO& vbo = GetDynamicVBO();
    // The chunk is unmapped even when nothing will be drawn, either because the shader check
    // failed or because there are too few vertices for one primitive.
    vbo.UnmapChunk(s.chunk, uint32_t(s.count), 0);
    if (primitives > 0 && !error)
        vbo.DrawChunk(s.chunk, uint32_t(s.channelMask), kImmediateAllChannels, declaration, nullptr, 0);
    const ImmediateVertexData last = s.current;
    s.writePtr = nullptr;
    s.chunk = DynamicVBOChunkHandle();
    s.count = 0;
    if (!reopen)
        return;

    // If this map fails, writePtr stays null, so the remaining vertices are dropped and
    // ImmediateEnd returns early.
    if (!vbo.MapChunk(sizeof(ImmediateVertexData), kImmediateChunkVertices, 0, s.mode, s.chunk))
        return;
    s.writePtr = static_cast<ImmediateVertexData*>(s.chunk.vertexPtr);
    // Strips continue across the break: a triangle strip from its last two
    // vertices, a line strip from its last one so no segment is lost.
    if (s.mode == kPrimitiveTriangleStrip)
    {
        *s.writePtr++ = s.saved;
        *s.writePtr++ = last;
        // The carried-over vertices take up room in the new chunk, so they must count towards its
        // limit and the next draw.
        s.count = 2;
    }
    else if (s.mode == kPrimitiveLineStrip)
    {
        *s.writePtr++ = last;
        s.count = 1;
    }
}

void GfxDevice::ImmediateNormal(float x, float y, float z)
{
    float* n = m_Immediate->current.normal;
    n[0] = x;
    n[1] = y;
    n[2] = z;
}

void GfxDevice::ImmediateColor(float r, float g, float b, float a)
{
    float* c = m_Immediate->current.color;
    c[0] = r;
    c[1] = g;
    c[2] = b;
    c[3] = a;
}

void GfxDevice::ImmediateTexCoordAll(float x, float y, float z)
{
    for (int u = 0; u < 4; ++u)
        ImmediateTexCoord(u, x, y, z);
}

// Units outside 0 to 3 are ignored, which keeps the write inside the four texture coordinate sets.
void GfxDevice::ImmediateTexCoord(int unit, float x, float y, float z)
{
    if (unit < 0 || unit > 3)
        return;
    float* t = m_Immediate->current.texCoords[unit];
    t[0] = x;
    t[1] = y;
    t[2] = z;
}

void GfxDevice::ImmediateEnd()
{
    if (!m_Immediate->writePtr)
        return;
    SubmitImmediateChunk(false);
}

// ---- Dynamic batching ----

uint32_t CopyBatchIndices(uint16_t* destination, const uint16_t* source, uint32_t count, uint32_t sourceFirstVertex,
    uint32_t baseVertex, bool joinStrips)
{
    // The subtraction may wrap, and the 16-bit additions below wrap back. With base 10 and first
    // source vertex 100, delta is 65446, and index 103 becomes 13.
    const uint16_t delta = uint16_t(baseVertex - sourceFirstVertex);
    uint16_t* out = destination;
    if (count == 0)
        return 0;
    // Repeats the previous strip's last index and this strip's first one, which links the strips
    // through zero-area triangles. This reads the element before destination, so earlier output
    // must sit directly in front of it.
    if (joinStrips && baseVertex != 0)
    {
        *out = out[-1];
        ++out;
        *out++ = uint16_t(source[0] + delta);
    }
    for (uint32_t i = 0; i < count; ++i)
        *out++ = uint16_t(source[i] + delta);
    // Pads to an even length so the next strip starts at an even position and keeps its winding.
    // After a strip ending in 3, source 0, 1, 2 with delta 4 becomes 3, 4, 4, 5, 6, 6.
    if (joinStrips && (count & 1))
    {
        *out = out[-1];
        ++out;
    }
    return uint32_t(out - destination);
}

namespace
{
// Source offsets of the parts of a batched vertex; -1 means the part is absent. Normal and tangent
// are kept apart because they are transformed, while the rest is copied as one block.
struct BatchChannelPlan
{
    int normalOffset = -1;
    int tangentOffset = -1;
    int copyOffset = -1;
    int copySize = 0;
};

int ChannelBytes(const ChannelInfo& c) { return GetVertexFormatSize(c.format) * c.dimension; }

// Channels 2 to 6 become one byte range, from the first enabled channel to the end of the last.
// This relies on their offsets ascending, and any gap between them is copied too. A 4-byte colour
// at 24 and a two-float channel at 28 give offset 24 and size 12.
BatchChannelPlan PlanBatchChannels(const VertexChannelLayout& layout, uint32_t mask)
{
    BatchChannelPlan p;
    const ChannelInfo* ch = layout.channels;
    if ((mask & 2) && ch[1].dimension)
        p.normalOffset = ch[1].offset;
    if ((mask & 0x80) && ch[7].dimension)
        p.tangentOffset = ch[7].offset;
    int end = 0;
    for (int c = 2; c <= 6; ++c)
    {
        if (!(mask & (1u << c)) || !ch[c].dimension)
            continue;
        if (p.copyOffset < 0)
            p.copyOffset = ch[c].offset;
        end = ch[c].offset + ChannelBytes(ch[c]);
    }
    if (p.copyOffset >= 0)
        p.copySize = end - p.copyOffset;
    return p;
}
} // namespace

// Size of the vertex that TransformBatchVertices writes, so the two must change together.
// Position, normal, a 12-byte copied block and tangent add up to 12 + 12 + 12 + 16 = 52.
uint32_t BatchVertexStride(const VertexChannelLayout& layout, uint32_t mask)
{
    BatchChannelPlan p = PlanBatchChannels(layout, mask);
    return 12 + (p.normalOffset >= 0 ? 12 : 0) + uint32_t(p.copySize) + (p.tangentOffset >= 0 ? 16 : 0);
}

// Writes vertices tightly packed as position, normal, copied block, tangent, whatever order the
// source uses. Position and normal are read as three floats and the tangent as four, without
// looking at the channel's format.
uint32_t TransformBatchVertices(uint8_t* destination, const Matrix4x4f& m, const BatchVertexSource& source,
    uint32_t firstVertex, uint32_t count, uint32_t channelMask)
{
    const BatchChannelPlan p = PlanBatchChannels(source.layout, channelMask);
    const uint8_t* in = source.data + size_t(firstVertex) * source.stride;
    const int positionOffset = source.layout.channels[0].offset;
    uint8_t* out = destination;
    for (uint32_t v = 0; v < count; ++v, in += source.stride)
    {
        float pos[3];
        std::memcpy(pos, in + positionOffset, 12);
        Vector3f t = m.MultiplyPoint3(Vector3f(pos[0], pos[1], pos[2]));
        std::memcpy(out, &t, 12);
        out += 12;
        if (p.normalOffset >= 0)
        {
            float n[3];
            std::memcpy(n, in + p.normalOffset, 12);
            Vector3f tn = m.MultiplyVector3(Vector3f(n[0], n[1], n[2]));
            std::memcpy(out, &tn, 12);
            out += 12;
        }
        if (p.copySize > 0)
        {
            std::memcpy(out, in + p.copyOffset, size_t(p.copySize));
            out += p.copySize;
        }
        if (p.tangentOffset >= 0)
        {
            float tg[4];
            std::memcpy(tg, in + p.tangentOffset, 16);
            Vector3f tt = m.MultiplyVector3(Vector3f(tg[0], tg[1], tg[2]));
            std::memcpy(out, &tt, 12);
            // The fourth tangent component is not part of the direction, so it bypasses the
            // matrix.
            std::memcpy(out + 12, &tg[3], 4);
            out += 16;
        }
    }
    return count;
}

void GfxDevice::BeginDynamicBatching(uint32_t channelsA, uint32_t channelsB, uint32_t stride, VertexDeclaration* declaration,
    uint32_t maxVertices, uint32_t maxIndices, int topology)
{
    DynamicBatchState& b = m_Batch;
    b.startTicks = GetHostTicks();
    b.channelsA = channelsA;
    b.channelsB = channelsB;
    b.stride = stride;
    b.declaration = declaration;
    b.topology = topology;
    b.maxVertices = maxVertices;
    // Quads are written as two triangles, so four indices become six and an incomplete quad is
    // dropped: 10 indices reserve 12. The topology field stays quads, which tells DynamicBatchMesh
    // to convert.
    b.maxIndices = topology == kPrimitiveQuads ? maxIndices / 4 * 6 : maxIndices;
    b.vertices = b.indices = b.meshes = 0;
    const int mapTopology = topology == kPrimitiveQuads ? kPrimitiveTriangles : topology;
    b.active = GetDynamicVBO().MapChunk(stride, b.maxVertices, b.maxIndices, mapTopology, b.chunk);
    b.vertexWrite = static_cast<uint8_t*>(b.chunk.vertexPtr);
    b.indexWrite = b.chunk.indexPtr;
}

// Appends one mesh at the write pointers, with its vertices already transformed. A refused mesh
// leaves the batch unchanged, so the ones before and after it still draw.
void GfxDevice::DynamicBatchMesh(const Matrix4x4f& matrix, const BatchVertexSource& source, uint32_t firstVertex,
    uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount, uint32_t, uint32_t)
{
    DynamicBatchState& b = m_Batch;
    if (!b.active)
        return;
    const bool quads = b.topology == kPrimitiveQuads;
    const bool strip = b.topology == kPrimitiveTriangleStrip;
    // For strips this reserves the worst case of CopyBatchIndices: two joining indices and one for
    // padding. The sums are 64-bit so that large counts cannot wrap and pass the check below.
    const uint64_t outIndices = quads ? uint64_t(indexCount / 4) * 6 : uint64_t(indexCount) + (strip ? 3 : 0);
    // What was mapped is all there is: a mesh that would run past the chunk,
    // reads past its own vertices, or does not match the batch's vertex size
    // is refused.
    if (uint64_t(b.vertices) + vertexCount > b.maxVertices || uint64_t(b.indices) + outIndices > b.maxIndices ||
        uint64_t(firstVertex) + vertexCount > source.vertexCount || BatchVertexStride(source.layout, b.channelsB) != b.stride)
    {
        LogError("Dynamic batching: mesh does not fit the batch");
        return;
    }
    std::vector<uint16_t> quadIndices;
    if (quads)
    {
        // Splits each quad along its first and third corners: 0, 1, 2, 3 becomes 0, 1, 2, 0, 2, 3.
        quadIndices.resize(size_t(indexCount / 4) * 6);
        for (uint32_t q = 0; q + 3 < indexCount; q += 4)
        {
            uint16_t* o = &quadIndices[q / 4 * 6];
            o[0] = indices[q];
            o[1] = indices[q + 1];
            o[2] = indices[q + 2];
            o[3] = indices[q];
            o[4] = indices[q + 2];
            o[5] = indices[q + 3];
        }
        indices = quadIndices.data();
        indexCount = uint32_t(quadIndices.size());
    }
    // Must run before the vertex count is advanced, because that count is the base vertex for this
    // mesh's indices.
    uint32_t written = CopyBatchIndices(b.indexWrite, indices, indexCount, firstVertex, b.vertices, strip);
    TransformBatchVertices(b.vertexWrite, matrix, source, firstVertex, vertexCount, b.channelsB);
    b.indexWrite += written;
    b.indices += written;
    b.vertexWrite += size_t(vertexCount) * b.stride;
    b.vertices += vertexCount;
    b.meshes++;
}

void GfxDevice::EndDynamicBatching(uint32_t transformType)
{
    DynamicBatchState& b = m_Batch;
    if (!b.active)
        return;
    DynamicVBO& vbo = GetDynamicVBO();
    vbo.UnmapChunk(b.chunk, b.vertices, b.indices);
    Matrix4x4f identity;
    identity.SetIdentity();
    // The vertices were already multiplied by their mesh matrices, so the draw needs an identity
    // world matrix to avoid transforming them twice.
    SetWorldMatrixAndType(identity, transformType);
    vbo.DrawChunk(b.chunk, b.channelsA, b.channelsB, b.declaration, nullptr, 0);
    GfxDeviceStats::Counters& c = m_FrameStats.counters;
    c.dynamicBatches++;
    c.dynamicBatchedMeshes += int32_t(b.meshes);
    c.dynamicBatchedPrimitives += PrimitiveCountForTopology(b.topology, int(b.indices));
    c.dynamicBatchedVertices += int32_t(b.vertices);
    c.dynamicBatchingTicks += int64_t(GetHostTicks() - b.startTicks);
    // Closing the batch makes a second end call, or a late mesh, do nothing.
    b.active = false;
    b.chunk = DynamicVBOChunkHandle();
}

// ---- Geometry jobs ----

void GfxDevice::BeginGeometryJobs(GeometryJobFunc function, GeometryJobDesc* jobs, int count)
{
    GeometryJobSet& set = *m_GeometryJobs;
    std::lock_guard<std::recursive_mutex> lock(set.lock);
    if (set.entries.capacity() < 128)
        set.entries.reserve(128);
    for (int i = 0; i < count; ++i)
    {
        GeometryJobDesc& d = jobs[i];
        const uint32_t index = d.handle & VersionedIndexAllocator::kIndexMask;
        if (set.entries.size() <= index)
            set.entries.resize(size_t(index) + 1);
        // Taken after the resize, which may move the entries.
        GeometryJobSet::Entry& e = set.entries[index];
        GeometryJobOutput& out = *d.output;
        // Reset first, so a buffer that is missing or fails to open leaves default values in the
        // output. The job is scheduled anyway and has to cope with that.
        out = GeometryJobOutput{};
        if (d.vertexBuffer)
            if (void* p = BeginBufferWrite(d.vertexBuffer, d.vertexOffset, d.vertexBytes))
            {
                e.vertexBuffer = d.vertexBuffer;
                e.vertexBytes = int32_t(d.vertexBytes);
                out.vertices = p;
                out.vertexBytes = int32_t(d.vertexBytes);
            }
        if (d.indexBuffer)
            if (void* p = BeginBufferWrite(d.indexBuffer, d.indexOffset, d.indexBytes))
            {
                e.indexBuffer = d.indexBuffer;
                e.indexBytes = int32_t(d.indexBytes);
                out.indices = p;
                out.indexBytes = int32_t(d.indexBytes);
            }
        ScheduleJob(e.fence, function, d.output);
    }
}

// Finishes one entry; both callers hold the set's lock. An index past the end belongs to a handle
// whose job was never begun.
void GfxDevice::EndGeometryJobEntry(uint32_t index)
{
    GeometryJobSet& set = *m_GeometryJobs;
    if (index >= set.entries.size())
        return;
    GeometryJobSet::Entry& e = set.entries[index];
    // The job writes straight into the opened buffers, so it must finish before those writes are
    // ended.
    SyncFence(e.fence);
    if (e.vertexBuffer)
        EndBufferWrite(e.vertexBuffer, size_t(e.vertexBytes));
    if (e.indexBuffer)
        EndBufferWrite(e.indexBuffer, size_t(e.indexBytes));
    // Clearing the buffers keeps a later pass, such as EndAllGeometryJobs, from ending the same
    // writes again.
    e = GeometryJobSet::Entry();
}

uint32_t GfxDevice::AllocateGeometryJobHandle()
{
    GeometryJobSet& set = *m_GeometryJobs;
    std::lock_guard<std::recursive_mutex> lock(set.lock);
    return set.handles.Allocate();
}

void GfxDevice::EndGeometryJob(uint32_t handle)
{
    GeometryJobSet& set = *m_GeometryJobs;
    std::lock_guard<std::recursive_mutex> lock(set.lock);
    // Stale handles, including those already ended, are ignored here, so they cannot close an
    // entry that has since been reused.
    if (!set.handles.IsValid(handle))
        return;
    set.handles.Free(handle);
    EndGeometryJobEntry(handle & VersionedIndexAllocator::kIndexMask);
}

void GfxDevice::EndAllGeometryJobs()
{
    GeometryJobSet& set = *m_GeometryJobs;
    {
        std::lock_guard<std::recursive_mutex> lock(set.lock);
        for (uint32_t i = 0; i < set.entries.size(); ++i)
            EndGeometryJobEntry(i);
    }
    FinishSharedGeometryChunk();
    set.handles.FreeAll();
}

// Waits for the jobs of the last ScheduleDynamicGeometryJobs call and unmaps their chunk. The lock
// is taken only when the device asks for it.
void GfxDevice::FinishSharedGeometryChunk()
{
    GeometryJobSet& set = *m_GeometryJobs;
    std::unique_lock<std::recursive_mutex> lock(set.lock, std::defer_lock);
    if (NeedsGeometryJobLock())
        lock.lock();
    int32_t expected = 1;
    // Swapping 1 for 0 lets a single caller do the work for each scheduled set; with nothing
    // pending, the call returns at once.
    if (!set.sharedPending.compare_exchange_strong(expected, 0))
        return;
    SyncFence(set.sharedFence);
    if (set.sharedChunk.IsValid())
    {
        GetDynamicVBO().UnmapChunk(set.sharedChunk, uint32_t(set.sharedVertexCount), uint32_t(set.sharedIndexCount));
        set.sharedChunk = DynamicVBOChunkHandle();
    }
    set.sharedFence = JobFence();
}

// Packs the output of several jobs, possibly with different strides, into one chunk and schedules
// them. The caller gets the chunk for drawing, while the set keeps a copy to unmap later.
JobFence GfxDevice::ScheduleDynamicGeometryJobs(GeometryForEachFunc function, GeometryJobFunc combine, GeometryPostFunc post,
    DynamicGeometryJob* jobs, int count, int topology, DynamicVBOChunkHandle& chunkOut)
{
    // There is only one shared slot, so the previous set must be finished before its fence and
    // chunk are replaced.
    FinishSharedGeometryChunk();
    GeometryJobSet& set = *m_GeometryJobs;

    // The chunk's stride is the least common multiple of the job strides, so a position that is a
    // multiple of it suits them all. Strides 12 and 16 give 48.
    uint64_t c = 1;
    for (int i = 0; i < count; ++i)
        if (jobs[i].stride > 0)
            c = std::lcm(c, uint64_t(jobs[i].stride));
    // Byte positions of each job, its start aligned to its own stride.
    std::vector<uint64_t> starts(size_t(count > 0 ? count : 0));
    int64_t pos = -1;
    uint64_t indexTotal = 0;
    for (int i = 0; i < count; ++i)
    {
        const uint64_t stride = jobs[i].stride > 0 ? uint64_t(jobs[i].stride) : 1;
        // Rounds up to the next multiple of this job's stride. After 3 vertices of stride 12,
        // which end at byte 36, a job of stride 16 starts at 48; with 5 vertices it ends at 128.
        uint64_t start = pos < 0 ? 0 : (uint64_t(pos) + stride - 1) / stride * stride;
        starts[size_t(i)] = start;
        pos = int64_t(start + uint64_t(jobs[i].vertexCount > 0 ? jobs[i].vertexCount : 0) * stride);
        indexTotal += uint64_t(jobs[i].indexCount > 0 ? jobs[i].indexCount : 0);
    }
    const uint64_t bytes = pos < 0 ? 0 : uint64_t(pos);
    // Rounds up to whole units of the common stride: 128 bytes at 48 make 3 units, or 144 bytes.
    const uint64_t vertexTotal = (bytes + c - 1) / c;

    chunkOut = DynamicVBOChunkHandle();
    if ((vertexTotal || indexTotal) && vertexTotal <= 0xFFFFFFFFu && indexTotal <= 0xFFFFFFFFu)
    {
        if (GetDynamicVBO().MapChunk(uint32_t(c), uint32_t(vertexTotal), uint32_t(indexTotal), topology, chunkOut))
            set.sharedChunk = chunkOut;
    }
    uint64_t indicesBefore = 0;
    for (int i = 0; i < count; ++i)
    {
        DynamicGeometryJob& j = jobs[i];
        const bool valid = chunkOut.IsValid();
        // Without a chunk the pointers are null, yet the jobs still run, so the job function must
        // handle null. The same holds for a job that has no vertices or no indices.
        j.vertices = valid && j.vertexCount > 0 ? static_cast<uint8_t*>(chunkOut.vertexPtr) + starts[size_t(i)] : nullptr;
        j.indices = valid && j.indexCount > 0 ? chunkOut.indexPtr + indicesBefore : nullptr;
        indicesBefore += uint64_t(j.indexCount > 0 ? j.indexCount : 0);
    }
    JobFence fence;
    ScheduleJobForEach(fence, function, jobs, unsigned(count), combine);
    set.sharedFence = fence;
    set.sharedVertexCount = chunkOut.IsValid() ? int32_t(vertexTotal) : 0;
    set.sharedIndexCount = chunkOut.IsValid() ? int32_t(indexTotal) : 0;
    // Pending even without a chunk, so the jobs are always waited for.
    set.sharedPending.store(1);
    // When post is given, the caller receives the fence it returns instead of the geometry fence.
    if (post)
        return post(set.sharedFence);
    return fence;
}

// Waits for the pending fences, newest first, before dropping them. The vertex declaration cache
// is flushed only after that, and only with graphics jobs enabled.
void GfxDevice::ReleaseGeometryJobFences()
{
    GeometryJobSet& set = *m_GeometryJobs;
    for (size_t i = set.pendingFences.size(); i-- > 0;)
        SyncFence(set.pendingFences[i]);
    set.pendingFences.clear();
    if (GetGraphicsJobsSettings().enabled)
        FlushVertexDeclarationCache();
}
