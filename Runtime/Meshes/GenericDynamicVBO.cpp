/*
 * Hands out vertex and index space for geometry that lives one frame, taken from two growing lists
 * of device buffers. MapChunk sets up a record and opens buffer writes, UnmapChunk trims it to the
 * counts written and closes them, and DrawChunk turns chunk-relative ranges into buffer-relative
 * ones. All chunks share each list's write offset, and a chunk reads its own start from it only on
 * release, so one chunk must be unmapped before the next is mapped. NewFrame rewinds the lists but
 * keeps the buffers.
 */
#include "Runtime/Meshes/GenericDynamicVBO.h"

#include <algorithm>

#include "Runtime/GfxDevice/SubsystemStandIns.h"
#include "Runtime/Meshes/MeshVertexFormat.h"

namespace
{
    // Rounds up, so 48 gives 64, 64 stays 64 and 0 gives 1. The loop counts in 64 bits because for
    // v above 2^31 p has to reach 2^32 to end it; the result is then capped at 2^31.
    uint32_t NextPowerOfTwo(uint32_t v)
    {
        uint64_t p = 1;
        while (p < v)
            p <<= 1;
        return p > 0x80000000u ? 0x80000000u : uint32_t(p);
    }
    constexpr int kStackRanges = 62;
}

GenericDynamicVBO::GenericDynamicVBO(GfxDevice& device, int usage, uint32_t minVertexBufferSize, uint32_t minIndexBufferSize)
    : m_Device(device), m_Usage(usage)
{
    m_Vertices.buffers.reserve(8);
    m_Indices.buffers.reserve(8);
    m_Vertices.minimumSize = minVertexBufferSize;
    m_Indices.minimumSize = minIndexBufferSize;
    m_Vertices.target = kGfxBufferVertex;
    m_Indices.target = kGfxBufferIndex;
    for (std::vector<Chunk>& r : m_Records)
        r.reserve(64);
}

GenericDynamicVBO::~GenericDynamicVBO()
{
    for (BufferList* list : { &m_Vertices, &m_Indices })
        for (GfxBuffer* b : list->buffers)
            if (b)
                m_Device.DeleteBuffer(b);
}

// Records of successive frames sit in separate vectors, picked by the lowest bit of the tag.
// Growing a vector may move its records, so a returned pointer holds at most until the next call
// that creates one.
GenericDynamicVBO::Chunk* GenericDynamicVBO::Record(const DynamicVBOChunkHandle& handle, bool create)
{
    if (handle.id < 0)
        return nullptr;
    std::vector<Chunk>& records = m_Records[handle.frameTag & 1];
    if (size_t(handle.id) >= records.size())
    {
        if (!create)
            return nullptr;
        records.resize(size_t(handle.id) + 1);
    }
    return &records[size_t(handle.id)];
}

const GenericDynamicVBO::Chunk* GenericDynamicVBO::GetChunkRecord(const DynamicVBOChunkHandle& handle) const
{
    return IsHandleValid(handle) ? const_cast<GenericDynamicVBO*>(this)->Record(handle, false) : nullptr;
}

// Makes the slot hold a buffer of at least size bytes. A shared buffer is kept while it is large
// enough; with a buffer per chunk any difference in size forces a new one, so a 96-byte request
// replaces a 128-byte buffer.
bool GenericDynamicVBO::EnsureBuffer(BufferList& list, size_t index, uint32_t size)
{
    uint32_t allocation = m_Usage == kSharedBuffers ? NextPowerOfTwo(size) : size;
    GfxBufferDesc desc{ allocation, list.target, kGfxBufferModeDynamic, 0 };
    if (index < list.buffers.size())
    {
        GfxBuffer*& b = list.buffers[index];
        if (b && ((m_Usage != kSharedBuffers && b->desc.size != size) || b->desc.size < size))
        {
            m_Device.DeleteBuffer(b);
            b = nullptr;
        }
        if (!b)
            b = m_Device.CreateBuffer(desc, nullptr);
        return b && b->desc.size >= size;
    }
    GfxBuffer* b = m_Device.CreateBuffer(desc, nullptr);
    if (!b)
        return false;
    list.buffers.push_back(b);
    return b->desc.size >= size && index == list.buffers.size() - 1;
}

// Picks the place for a chunk and opens it for writing, leaving writeOffset at its start for
// ReleaseChunkInternal to record and move on.
void* GenericDynamicVBO::Allocate(BufferList& list, uint32_t bytes, Chunk& chunk, GfxBuffer*& out)
{
    if (m_Usage != kSharedBuffers)
    {
        ++list.current;
        list.writeOffset = 0;
    }
    else if (list.current < 0)
        list.current = 0;
    else
    {
        // Starts the chunk on a multiple of its stride, because DrawChunk addresses it in whole
        // vertices: offset 100 with stride 24 becomes 120.
        if (chunk.stride)
            list.writeOffset = (list.writeOffset + chunk.stride - 1) / chunk.stride * chunk.stride;
        size_t i = size_t(list.current);
        if (i >= list.buffers.size() || !list.buffers[i] || uint64_t(list.writeOffset) + bytes >= list.buffers[i]->desc.size)
        {
            ++list.current;
            list.writeOffset = 0;
        }
    }
    if (!EnsureBuffer(list, size_t(list.current), std::max(bytes, list.minimumSize)))
        return nullptr;
    out = list.buffers[size_t(list.current)];
    return m_Device.BeginBufferWrite(out, list.writeOffset, bytes);
}

bool GenericDynamicVBO::MapChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, int topology, DynamicVBOChunkHandle& handle)
{
    m_Device.FinishDynamicGeometryJobs();
    // A handle still valid this frame keeps its id and has its record overwritten.
    if (!IsHandleValid(handle))
    {
        handle.id = int32_t(m_NextChunk++);
        handle.frameTag = m_FrameTag;
    }
    handle.vertexPtr = nullptr;
    handle.indexPtr = nullptr;
    Chunk& chunk = *Record(handle, true);
    chunk = Chunk();
    chunk.stride = stride;
    chunk.vertexCount = maxVertices;
    chunk.indexCount = maxIndices;
    chunk.topology = topology;
    chunk.hasIndices = maxIndices != 0;

    // The products are 64-bit so that they cannot wrap: stride 64 with 2^26 vertices is 2^32
    // bytes, which 32 bits would show as 0.
    uint64_t vertexBytes = uint64_t(stride) * maxVertices, indexBytes = uint64_t(maxIndices) * 2;
    bool ok = vertexBytes <= 0x80000000u && indexBytes <= 0x80000000u;
    // Without native quads the producer writes its indices to scratch memory, and UnmapChunk takes
    // index space once the real count is known. Zeroing indexBytes skips the allocation below.
    if (ok && topology == kPrimitiveQuads && !GetGraphicsCaps().hasNativeQuad)
    {
        m_QuadScratch.resize(maxIndices);
        handle.indexPtr = m_QuadScratch.empty() ? nullptr : m_QuadScratch.data();
        indexBytes = 0;
    }
    if (ok && vertexBytes)
    {
        handle.vertexPtr = Allocate(m_Vertices, uint32_t(vertexBytes), chunk, chunk.vertexBuffer);
        ok = handle.vertexPtr != nullptr;
    }
    if (ok && indexBytes)
    {
        handle.indexPtr = static_cast<uint16_t*>(Allocate(m_Indices, uint32_t(indexBytes), chunk, chunk.indexBuffer));
        ok = handle.indexPtr != nullptr;
    }
    // Zeroes the record's counts as well, so DrawChunk passes over the chunk.
    if (!ok)
    {
        ReleaseChunkInternal(handle, 0, 0);
        handle.vertexPtr = nullptr;
        handle.indexPtr = nullptr;
    }
    m_LastChunkOk = ok;
    return ok;
}

void GenericDynamicVBO::UnmapChunk(DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount)
{
    Chunk* chunk = IsHandleValid(handle) ? Record(handle, false) : nullptr;
    if (!chunk)
        return;
    chunk->vertexCount = std::min(vertexCount, chunk->vertexCount);
    chunk->indexCount = std::min(indexCount, chunk->indexCount);
    if (chunk->topology == kPrimitiveQuads && !GetGraphicsCaps().hasNativeQuad)
    {
        // Each complete group of four becomes two triangles; a trailing part is dropped.
        uint32_t n = chunk->hasIndices ? chunk->indexCount : chunk->vertexCount;
        // With n = 10 this is 2 quads, giving 12 indices of two bytes each, hence the 12 bytes per
        // quad asked for below.
        uint32_t quads = n / 4;
        uint16_t* out = nullptr;
        if (quads)
            out = static_cast<uint16_t*>(Allocate(m_Indices, quads * 12, *chunk, chunk->indexBuffer));
        if (out)
        {
            for (uint32_t q = 0; q < quads; ++q)
            {
                uint16_t v[4];
                for (int k = 0; k < 4; ++k)
                    v[k] = chunk->hasIndices ? m_QuadScratch[4 * q + k] : uint16_t(4 * q + k);
                // Splits along the diagonal from v[0] to v[2]: corners 4, 5, 6, 7 become 4, 5, 6
                // and 4, 6, 7, which keeps the winding.
                const uint16_t triangles[6] = { v[0], v[1], v[2], v[0], v[2], v[3] };
                std::copy(triangles, triangles + 6, out + 6 * q);
            }
        }
        handle.indexPtr = out;
        // A failed allocation leaves an indexed chunk with no indices, which DrawChunk skips.
        chunk->indexCount = out ? quads * 6 : 0;
        chunk->topology = kPrimitiveTriangles;
        chunk->hasIndices = true;
        m_QuadScratch = {};
    }
    ReleaseChunkInternal(handle, chunk->vertexCount, chunk->indexCount);
}

// Records where the chunk starts, then moves the offsets past what was written, not what was
// mapped: 100 vertices of 32 bytes mapped but 10 written advance by 320, and with shared buffers
// the next chunk can use the rest.
void GenericDynamicVBO::ReleaseChunkInternal(DynamicVBOChunkHandle& handle, uint32_t vertices, uint32_t indices)
{
    Chunk* chunk = Record(handle, false);
    if (!chunk)
        return;
    chunk->vertexOffset = m_Vertices.writeOffset;
    m_Vertices.writeOffset += chunk->stride * vertices;
    chunk->indexOffset = m_Indices.writeOffset;
    m_Indices.writeOffset += 2 * indices;
    if (chunk->vertexBuffer)
        m_Device.EndBufferWrite(chunk->vertexBuffer, size_t(chunk->stride) * vertices);
    if (chunk->indexBuffer)
        m_Device.EndBufferWrite(chunk->indexBuffer, size_t(indices) * 2);
    if (vertices == 0 && indices == 0)
        chunk->vertexCount = chunk->indexCount = 0;
}

void GenericDynamicVBO::DrawChunk(const DynamicVBOChunkHandle& handle, uint32_t wanted, uint32_t available,
    VertexDeclaration* declaration, const DrawBuffersRange* ranges, int rangeCount)
{
    m_Device.FinishDynamicGeometryJobs();
    const Chunk* chunk = GetChunkRecord(handle);
    if (!chunk || chunk->vertexCount == 0 || (chunk->hasIndices && chunk->indexCount == 0) || !chunk->vertexBuffer)
        return;
    DrawBuffersRange stackRanges[kStackRanges];
    std::vector<DrawBuffersRange> heapRanges;
    DrawBuffersRange* device = stackRanges;
    int count = rangeCount > 0 && ranges ? rangeCount : 1;
    // The ranges are copied because they are shifted below; only more than 62 need the heap.
    if (count > kStackRanges)
    {
        heapRanges.resize(size_t(count));
        device = heapRanges.data();
    }
    if (!ranges || rangeCount <= 0)
    {
        device[0] = DrawBuffersRange{};
        device[0].vertexCount = int32_t(chunk->vertexCount);
        device[0].indexCount = chunk->hasIndices ? int32_t(chunk->indexCount) : 0;
    }
    else
        std::copy(ranges, ranges + count, device);
    // Where the chunk starts in its buffers, in whole vertices.
    uint32_t base = chunk->stride ? (chunk->vertexOffset + chunk->stride - 1) / chunk->stride : 0;
    uint32_t vertexCount = 0;
    for (int i = 0; i < count; ++i)
    {
        DrawBuffersRange& r = device[i];
        r.topology = chunk->topology;
        if (chunk->hasIndices)
        {
            // The indices themselves stay relative to the chunk, so baseVertex carries its start;
            // firstIndexByte is in bytes, like indexOffset.
            r.firstIndexByte += int32_t(chunk->indexOffset);
            r.baseVertex += int32_t(base);
        }
        else
        {
            r.indexCount = 0;
            r.firstVertex += int32_t(base);
        }
        // Counts from the start of the buffer, not of the chunk: base 3 and a range of the chunk's
        // first 10 vertices give 13.
        vertexCount = std::max(vertexCount, uint32_t(r.firstVertex + r.baseVertex + r.vertexCount));
    }
    VertexStreamSource streams[kMaxVertexStreams] = { { chunk->vertexBuffer, chunk->stride } };
    int streamCount = AddDefaultVertexStreams(m_Device, streams, 1, kMaxVertexStreams, vertexCount, wanted, available);
    m_Device.DrawBuffers(chunk->hasIndices ? chunk->indexBuffer : nullptr, streams, streamCount, device, count, declaration, wanted);
}

// Changing the tag is what makes older handles invalid. With consecutive frame numbers the records
// cleared are those of two frames back, as the parity alternates.
void GenericDynamicVBO::NewFrame(uint32_t frame)
{
    m_FrameTag = frame + 1;
    m_NextChunk = 0;
    m_Records[m_FrameTag & 1].clear();
    for (BufferList* list : { &m_Vertices, &m_Indices })
    {
        if (list->current != -1)
            list->current = 0;
        list->writeOffset = 0;
    }
}
