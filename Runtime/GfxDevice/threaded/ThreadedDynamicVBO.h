#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"

class GfxDeviceClient;

// The client's dynamic vertex buffer. While the client writes commands, a
// chunk's geometry is gathered here and streamed to the worker when the
// chunk is closed, and its draws become commands; otherwise every call goes
// to the real device's buffer.
class ThreadedDynamicVBO : public DynamicVBO
{
public:
    explicit ThreadedDynamicVBO(GfxDeviceClient& client) : m_Client(client) {}

    bool MapChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, int topology, DynamicVBOChunkHandle& handle) override;
    void UnmapChunk(DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount) override;
    void DrawChunk(const DynamicVBOChunkHandle& handle, uint32_t channelsA, uint32_t channelsB, VertexDeclaration* declaration,
        const DrawBuffersRange* ranges, int rangeCount) override;
    void NewFrame(uint32_t frame) override;

private:
    GfxDeviceClient& m_Client;
    std::vector<uint8_t> m_Vertices;
    std::vector<uint16_t> m_Indices;
    uint32_t m_Stride = 0;
    uint32_t m_MaxVertices = 0;
    uint32_t m_MaxIndices = 0;
    int32_t m_RenderMode = 0;
    uint32_t m_VertexCount = 0;
    uint32_t m_IndexCount = 0;
    int32_t m_NextChunkId = 0;
};

// The worker's side: the real chunks opened for the client's chunk ids, so
// that a later draw of a client chunk reaches the real one. Chunks are drawn
// soon after they are closed; a bounded table of the latest is enough.
class RealChunkTable
{
public:
    void Put(int32_t clientId, const DynamicVBOChunkHandle& real)
    {
        Entry& e = m_Entries[uint32_t(clientId) % kSize];
        e.clientId = clientId;
        e.real = real;
    }
    const DynamicVBOChunkHandle* Find(int32_t clientId) const
    {
        const Entry& e = m_Entries[uint32_t(clientId) % kSize];
        return e.clientId == clientId && clientId != -1 ? &e.real : nullptr;
    }
    void Clear()
    {
        for (Entry& e : m_Entries)
            e.clientId = -1;
    }

private:
    static const uint32_t kSize = 256;
    struct Entry
    {
        int32_t clientId = -1;
        DynamicVBOChunkHandle real;
    };
    Entry m_Entries[kSize];
};
