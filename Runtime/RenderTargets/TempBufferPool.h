#pragma once

// The process's one pool of temporary render textures: a texture given back
// is handed out again for a later request with the same description, and
// destroyed once it has stayed unused for too many frames.

#include <cstdint>
#include <map>
#include "Runtime/RenderTargets/RenderTexture.h"

class PoolAllocator;

// Bits of the creation flags of TempBufferPool::GetTempBuffer.
enum TempBufferCreationFlags : uint32_t
{
    kTempBufferCube = 0x1,
    kTempBufferCreateOnDemand = 0x2, // surfaces made on first use; a reused texture's contents are discarded
    kTempBufferDepthSurfaceFlag = 0x4,
    kTempBufferRandomWrite = 0x10,
    kTempBufferArray = 0x20,
};

class TempBufferPool
{
public:
    TempBufferPool();
    ~TempBufferPool();
    TempBufferPool(const TempBufferPool&) = delete;
    TempBufferPool& operator=(const TempBufferPool&) = delete;

    // Width or height 0 takes the current camera's pixel size, -k that size
    // divided by k. A depth value of 0 to 2 is a depth format; above 2 it is a
    // count of bits. Colour-space mode 1 asks for linear (no sRGB) reads and writes.
    RenderTexture* GetTempBuffer(int width, int height, int depth, int colorFormat, uint32_t creationFlags = 0, int colorSpaceMode = 0,
        int vrUsage = 0, int antiAliasing = 1);
    RenderTexture* GetTempBuffer(const RenderTextureDesc& desc);
    void ReleaseTempBuffer(RenderTexture* texture);
    // Advances the frame counter and destroys free textures older than `maxAge` frames.
    void GarbageCollect(int maxAge);
    // Destroys every texture of the pool, handed out or free.
    void ReleaseAll();

    // 0 none; 1 or 2 while the camera being rendered renders in stereo.
    int GetStereoMode() const { return m_StereoMode; }
    void SetStereoMode(int mode) { m_StereoMode = mode; }

    int GetFreeCount() const { return m_FreeCount; }
    int GetTakenCount() const { return int(m_Taken.size()); }
    int GetCreatedCount() const { return m_CreatedCount; }
    int GetFrameCounter() const { return m_FrameCounter; }

private:
    struct FreeEntry
    {
        FreeEntry* prev;
        FreeEntry* next;
        int32_t releaseFrame;
        int32_t instanceID;
        RenderTextureDesc desc;
    };
    // Map nodes come from a pool of fixed blocks, like the free entries.
    template<class T>
    struct NodeAllocator
    {
        using value_type = T;
        explicit NodeAllocator(PoolAllocator* pool) : pool(pool) {}
        template<class U>
        NodeAllocator(const NodeAllocator<U>& other) : pool(other.pool)
        {
        }
        T* allocate(size_t n);
        void deallocate(T* p, size_t n);
        bool operator==(const NodeAllocator& other) const { return pool == other.pool; }
        PoolAllocator* pool;
    };
    using TakenMap = std::map<int32_t, RenderTextureDesc, std::less<int32_t>, NodeAllocator<std::pair<const int32_t, RenderTextureDesc>>>;

    RenderTexture* Acquire(RenderTextureDesc desc);
    void Unlink(FreeEntry* entry);

    PoolAllocator* m_FreeNodes;
    PoolAllocator* m_MapNodes;
    FreeEntry m_FreeHead; // sentinel of the circular list; oldest first
    int m_FreeCount = 0;
    TakenMap m_Taken;
    int32_t m_CreatedCount = 0;
    int32_t m_FrameCounter = 0;
    int m_StereoMode = 0;
};

// Null before CreateTempBufferPool and after DestroyTempBufferPool.
TempBufferPool* GetTempBufferPool();
void CreateTempBufferPool();
void DestroyTempBufferPool();

// The current camera's pixel size, for requests of the automatic size; false
// without a current camera. The camera module installs it.
using TempBufferScreenSizeFunc = bool (*)(int& width, int& height);
void SetTempBufferScreenSizeFunction(TempBufferScreenSizeFunc function);
