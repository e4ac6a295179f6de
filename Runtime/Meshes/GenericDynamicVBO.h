#pragma once

// Per-frame geometry over the device's own buffers: a producer takes a chunk,
// writes into it, releases it with the counts it wrote and draws it, all in
// one frame. Quads are drawn as triangles when the device has no quads.

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"

class GenericDynamicVBO : public DynamicVBO
{
public:
    enum Usage
    {
        // Every chunk gets its own exactly-sized buffer.
        kBufferPerChunk = 1,
        // Chunks are packed one after another into power-of-two buffers.
        kSharedBuffers = 2,
    };

    GenericDynamicVBO(GfxDevice& device, int usage, uint32_t minVertexBufferSize, uint32_t minIndexBufferSize);
    ~GenericDynamicVBO() override;

    bool MapChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, int topology, DynamicVBOChunkHandle& handle) override;
    void UnmapChunk(DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount) override;
    // Ranges count vertices and indices from the chunk's start.
    void DrawChunk(const DynamicVBOChunkHandle& handle, uint32_t wanted, uint32_t available, VertexDeclaration* declaration,
        const DrawBuffersRange* ranges, int rangeCount) override;
    void NewFrame(uint32_t frame) override;

    bool IsHandleValid(const DynamicVBOChunkHandle& handle) const { return handle.id != -1 && handle.frameTag == m_FrameTag; }
    size_t GetVertexBufferCount() const { return m_VertexBuffers.size(); }
    size_t GetIndexBufferCount() const { return m_IndexBuffers.size(); }
    const GfxBuffer* GetVertexBuffer(size_t i) const { return m_VertexBuffers[i]; }

    struct Chunk
    {
        bool hasIndices = false;
        uint32_t stride = 0;
        uint32_t vertexCount = 0;
        uint32_t indexCount = 0;
        int32_t topology = -1;
        GfxBuffer* vertexBuffer = nullptr;
        GfxBuffer* indexBuffer = nullptr;
        uint32_t vertexOffset = 0;
        uint32_t indexOffset = 0;
    };
    // Null for a handle of another frame.
    const Chunk* GetChunkRecord(const DynamicVBOChunkHandle& handle) const;

private:
    struct BufferList
    {
        std::vector<GfxBuffer*> buffers;
        int64_t current = -1;
        uint32_t writeOffset = 0;
        uint32_t minimumSize = 0;
        int32_t target = 0;
    };
    Chunk* Record(const DynamicVBOChunkHandle& handle, bool create);
    void* Allocate(BufferList& list, uint32_t bytes, Chunk& chunk, GfxBuffer*& out);
    bool EnsureBuffer(BufferList& list, size_t index, uint32_t size);
    void ReleaseChunkInternal(DynamicVBOChunkHandle& handle, uint32_t vertices, uint32_t indices);

    GfxDevice& m_Device;
    int m_Usage;
    BufferList m_Vertices, m_Indices;
    std::vector<GfxBuffer*>& m_VertexBuffers = m_Vertices.buffers;
    std::vector<GfxBuffer*>& m_IndexBuffers = m_Indices.buffers;
    std::vector<Chunk> m_Records[2]; // by the parity of the frame tag
    std::vector<uint16_t> m_QuadScratch;
    uint32_t m_FrameTag = 0;
    uint32_t m_NextChunk = 0;
    bool m_LastChunkOk = false;
};
