/*
 * Creates, rewrites and deletes a mesh's GPU buffers through the current device, and manages the
 * counted memory block of a skinning job. Buffer updates go through one helper that decides
 * between rewriting and replacing, and without a device they create nothing. A skin record starts
 * with one reference, and the last ReleaseSkinData waits for its fence before freeing it.
 */
#include "Runtime/Meshes/MeshRenderingData.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Meshes/Mesh.h"

namespace
{
    bool SameDesc(const GfxBufferDesc& a, const GfxBufferDesc& b)
    {
        return a.size == b.size && a.target == b.target && a.mode == b.mode && a.stride == b.stride;
    }

    void DeleteOnCurrentDevice(GfxBuffer*& buffer)
    {
        if (!buffer)
            return;
        if (GfxDevice* device = GetGfxDevice())
            device->DeleteBuffer(buffer);
        // Cleared even when there is no device, so a second release does nothing.
        buffer = nullptr;
    }

    // An existing buffer of the same description in a dynamic mode is
    // rewritten; anything else is made anew.
    void UpdateOrCreate(GfxBuffer*& buffer, const GfxBufferDesc& desc, const void* data)
    {
        GfxDevice* device = GetGfxDevice();
        if (!device)
            return;
        if (buffer && SameDesc(buffer->desc, desc) && desc.mode != kGfxBufferModeImmutable)
        {
            device->UpdateBuffer(buffer, data, desc.size);
            return;
        }
        DeleteOnCurrentDevice(buffer);
        buffer = device->CreateBuffer(desc, data);
    }
}

void SharedMeshRenderingData::ReleaseBuffers()
{
    ReleaseIndexBuffer();
    for (int s = 0; s < kMaxVertexStreams; ++s)
        ReleaseVertexBuffer(s);
    // The format is only forgotten here, not deleted.
    m_VertexFormat = nullptr;
}

void SharedMeshRenderingData::ReleaseIndexBuffer() { DeleteOnCurrentDevice(m_IndexBuffer); }

void SharedMeshRenderingData::ReleaseVertexBuffer(int stream)
{
    DeleteOnCurrentDevice(m_Streams[stream].buffer);
    m_Streams[stream].stride = 0;
}

void SharedMeshRenderingData::UpdateIndexBuffer(const GfxBufferDesc& desc, const void* data) { UpdateOrCreate(m_IndexBuffer, desc, data); }

void SharedMeshRenderingData::UpdateVertexBuffer(int stream, const GfxBufferDesc& desc, const void* data, uint32_t stride, const char* name)
{
    GfxBuffer* before = m_Streams[stream].buffer;
    UpdateOrCreate(m_Streams[stream].buffer, desc, data);
    // A rewritten buffer keeps its pointer and its name; only a replacement needs naming.
    if (m_Streams[stream].buffer && m_Streams[stream].buffer != before)
        if (GfxDevice* device = GetGfxDevice())
            device->SetBufferName(m_Streams[stream].buffer, name);
    m_Streams[stream].stride = stride;
}

SharedGfxBuffer::~SharedGfxBuffer() { DeleteOnCurrentDevice(m_Buffer); }

namespace
{
    // Rounds up to a multiple of 64, as 100 would become 128, so the matrices after the header
    // start on a 64-byte boundary.
    constexpr size_t kSkinHeaderSize = (sizeof(SkinData) + 63) & ~size_t(63);
}

SkinData* AllocateSkinData(int32_t boneCount, int32_t weightCount, bool noWeights)
{
    if (boneCount == 0 && noWeights)
        boneCount = 1;
    if (boneCount < 0 || weightCount < 0)
        return nullptr;
    // One block holds header, matrices and weights: 2 bones and 3 weights add 128 + 12 bytes to
    // the header.
    size_t bytes = kSkinHeaderSize + 64 * size_t(boneCount) + 4 * size_t(weightCount);
    void* memory = AllocateMemory(bytes, 64, kMemTempJobAlloc, kAllowFailure);
    if (!memory)
        return nullptr;
    std::memset(memory, 0, kSkinHeaderSize);
    SkinData* d = new (memory) SkinData();
    d->flag = 1;
    d->refCount.store(1, std::memory_order_relaxed);
    uint8_t* after = static_cast<uint8_t*>(memory) + kSkinHeaderSize;
    d->matrices = boneCount ? reinterpret_cast<Matrix4x4f*>(after) : nullptr;
    d->weights = weightCount ? reinterpret_cast<float*>(after + 64 * size_t(boneCount)) : nullptr;
    d->boneCount = boneCount;
    d->weightCount = weightCount;
    return d;
}

void ReleaseSkinData(SkinData* d)
{
    if (!d)
        return;
    // fetch_sub returns the count before the decrement, so 1 marks the last holder.
    if (d->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Jobs may still be using the block, so the wait must come before the shared mesh is released
    // and the memory freed.
    if (!d->fence.IsEmpty())
        SyncFence(d->fence);
    if (d->sharedMesh)
        d->sharedMesh->Release();
    d->~SkinData();
    FreeMemory(d, kMemTempJobAlloc);
}
