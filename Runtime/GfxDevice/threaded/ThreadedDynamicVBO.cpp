/*
 * Gathers short-lived geometry in member vectors and turns closing and drawing it into commands on
 * the client's current stream. MapChunk lends out pointers into those vectors and remembers the
 * limits asked for; UnmapChunk streams the bytes and frees the vectors; DrawChunk then names the
 * chunk by its handle's bytes. Limits and last counts live in members, so one chunk is open at a
 * time: mapping again before the unmap reuses the same storage. When the client is not
 * serializing, these three go through Direct to the real device's buffer.
 */
#include "Runtime/GfxDevice/threaded/ThreadedDynamicVBO.h"

#include <algorithm>

#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Logging/LogAssert.h"

using namespace gfxcmd;

namespace
{
// Starts from a zeroed array, so bytes behind a handle shorter than 24 go into the stream as zeros
// and not as stack leftovers.
std::array<uint8_t, 24> ChunkBytes(const DynamicVBOChunkHandle& handle)
{
    static_assert(sizeof(DynamicVBOChunkHandle) <= 24, "a chunk handle fits its record");
    std::array<uint8_t, 24> bytes{};
    std::memcpy(bytes.data(), &handle, sizeof(handle));
    return bytes;
}
} // namespace

bool ThreadedDynamicVBO::MapChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, int topology, DynamicVBOChunkHandle& handle)
{
    if (!m_Client.IsSerializing())
    {
        bool ok = false;
        m_Client.Direct([&](GfxDevice& d) { ok = d.GetDynamicVBO().MapChunk(stride, maxVertices, maxIndices, topology, handle); });
        return ok;
    }
    m_Stride = stride;
    m_RenderMode = topology;
    m_MaxVertices = maxVertices;
    m_MaxIndices = maxIndices;
    // The caller's handle may still hold an earlier chunk's pointers; the success test at the end
    // needs them null unless set below.
    handle = DynamicVBOChunkHandle();
    handle.id = m_NextChunkId;
    // Never -1, which marks no chunk.
    m_NextChunkId = m_NextChunkId == INT32_MAX ? 0 : m_NextChunkId + 1;
    // The stream carries 32-bit sizes.
    const uint64_t vertexBytes = uint64_t(stride) * maxVertices;
    // Indices take 2 bytes each. A stride of 32 with 134217728 vertices makes 4294967296 bytes,
    // one more than 32 bits hold, and is refused.
    if (vertexBytes > UINT32_MAX || uint64_t(maxIndices) * 2 > UINT32_MAX)
        return false;
    if (maxVertices)
    {
        m_Vertices.resize(size_t(vertexBytes));
        handle.vertexPtr = m_Vertices.data();
    }
    if (maxIndices)
    {
        m_Indices.resize(maxIndices);
        handle.indexPtr = m_Indices.data();
    }
    // A part that was not asked for does not count as a failure: with maxIndices 0 the null
    // indexPtr is accepted.
    return (maxVertices == 0 || handle.vertexPtr) && (maxIndices == 0 || handle.indexPtr);
}

void ThreadedDynamicVBO::UnmapChunk(DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount)
{
    if (!m_Client.IsSerializing())
    {
        m_Client.Direct([&](GfxDevice& d) { d.GetDynamicVBO().UnmapChunk(handle, vertexCount, indexCount); });
        return;
    }
    // Counts beyond what was mapped would read past the gathered geometry.
    m_VertexCount = std::min(vertexCount, m_MaxVertices);
    m_IndexCount = std::min(indexCount, m_MaxIndices);
    // A chunk mapped with room for indices but closed with none is not sent; one mapped without
    // indices goes out as vertices alone. The pointer test drops a handle whose storage is no
    // longer the one held here.
    if (m_VertexCount != 0 && (m_IndexCount != 0 || m_MaxIndices == 0) && handle.vertexPtr == m_Vertices.data())
    {
        ThreadedStreamBuffer& stream = m_Client.GetCurrentStream();
        Write<DynamicChunkData>(stream, int32_t(m_Stride), int32_t(m_VertexCount), int32_t(m_IndexCount), m_RenderMode, ChunkBytes(handle));
        stream.WriteStreamingData(m_Vertices.data(), m_VertexCount * m_Stride, 4, kStreamStep);
        if (m_IndexCount)
            stream.WriteStreamingData(m_Indices.data(), m_IndexCount * 2, 4, kStreamStep);
        m_Client.SubmitCommands();
    }
    // The geometry has been copied into the stream.
    std::vector<uint8_t>().swap(m_Vertices);
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    std::vector<uint16_t>().swap(m_Indices);
    handle.vertexPtr = nullptr;
    handle.indexPtr = nullptr;
}

void ThreadedDynamicVBO::DrawChunk(const DynamicVBOChunkHandle& handle, uint32_t channelsA, uint32_t channelsB,
    VertexDeclaration* declaration, const DrawBuffersRange* ranges, int rangeCount)
{
    // The direct path resolves the declaration for the real device; the command carries the
    // unresolved pointer.
    auto* threaded = static_cast<ThreadedVertexDeclaration*>(declaration);
    if (!m_Client.IsSerializing())
    {
        m_Client.Direct([&](GfxDevice& d) {
            d.GetDynamicVBO().DrawChunk(handle, channelsA, channelsB, threaded ? threaded->Resolve(d) : nullptr, ranges, rangeCount);
        });
        return;
    }
    // Compared unsigned, so a negative count is refused too: -1 becomes 4294967295.
    if (uint32_t(rangeCount) > uint32_t(kMaxDrawRanges))
    {
        LogFormat(kLogModeError, __LINE__, "DrawChunk: %d ranges exceed the limit of %d", rangeCount, int(kMaxDrawRanges));
        return;
    }
    if (!ranges)
        rangeCount = 0;
    // Without ranges the whole of the last closed chunk is drawn: nothing to
    // draw when it had no vertices.
    if (rangeCount == 0 && m_VertexCount == 0)
        return;
    m_Client.BeforeDrawCall();
    Parts<1> parts{ { uint32_t(rangeCount) * uint32_t(sizeof(DrawBuffersRange)) }, { 4 }, {} };
    if (WriteWithParts<DynamicChunkDraw>(m_Client.GetCurrentStream(), parts, channelsA, channelsB, static_cast<const void*>(declaration),
            ChunkBytes(handle), int32_t(rangeCount)) &&
        parts.at[0])
        std::memcpy(parts.at[0], ranges, parts.sizes[0]);
    m_Client.SubmitCommands();
}

void ThreadedDynamicVBO::NewFrame(uint32_t frame)
{
    m_Client.AdvanceDynamicVBOFrame(frame);
}
