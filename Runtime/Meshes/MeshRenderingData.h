#pragma once

// A mesh's GPU side, apart from its CPU geometry so the render thread can keep
// drawing from buffers the main thread is replacing; the skin-data record of
// skinning jobs; and a counted holder of one GPU buffer.

#include <atomic>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Meshes/VertexData.h"

class MeshVertexFormat;
class SharedMeshData;

class SharedMeshRenderingData : public ThreadSharedObject
{
public:
    explicit SharedMeshRenderingData(MemLabel label) : m_Label(label) {}
    // A copy takes over the same buffers; buffers are released only by the
    // operations below, never by the destructor.
    SharedMeshRenderingData(const SharedMeshRenderingData&) = default;

    void ReleaseBuffers();
    void ReleaseIndexBuffer();
    void ReleaseVertexBuffer(int stream);
    void UpdateIndexBuffer(const GfxBufferDesc& desc, const void* data);
    void UpdateVertexBuffer(int stream, const GfxBufferDesc& desc, const void* data, uint32_t stride, const char* name);

    struct Stream
    {
        GfxBuffer* buffer = nullptr;
        uint32_t stride = 0;
    };
    GfxBuffer* m_IndexBuffer = nullptr;
    Stream m_Streams[kMaxVertexStreams];
    MeshVertexFormat* m_VertexFormat = nullptr;
    MemLabel m_Label;
};

// One GPU buffer kept alive by references (canvas batches).
class SharedGfxBuffer : public ThreadSharedObject
{
public:
    explicit SharedGfxBuffer(GfxBuffer* buffer) : m_Buffer(buffer) {}
    ~SharedGfxBuffer() override;
    GfxBuffer* GetBuffer() const { return m_Buffer; }

private:
    GfxBuffer* m_Buffer;
};

// Header of a skinning job's record; matrices (64 bytes each) and blend-shape
// weights (4 bytes each) follow it in the same allocation.
struct SkinData
{
    Matrix4x4f* matrices;
    float* weights;
    JobFence fence;
    uint8_t flag;
    SharedMeshData* sharedMesh;
    std::atomic<int32_t> refCount;
    int32_t bonesPerVertex;
    const void* skinWeights;
    int32_t boneCount;
    int32_t vertexCount;
    int32_t weightCount;
    const void* blendShapes;
};

SkinData* AllocateSkinData(int32_t boneCount, int32_t weightCount, bool noWeights);
void ReleaseSkinData(SkinData* data);
