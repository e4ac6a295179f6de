#pragma once

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/PointerMap.h"
#include "Runtime/Threads/Mutex.h"

// Memory handed to jobs: any thread bumps a pointer in the current block
// without locking; a block is reused once all its memory has come back.
// Everything must be released within four frames.
class ThreadsafeLinearAllocator : public BaseAllocator
{
public:
    static const int kFrameSlots = 4;
    static const uint32_t kLiveMagic = 0xD06F00D;
    static const uint32_t kFreedMagic = 0xDCDCDCD;

    ThreadsafeLinearAllocator(int blockSize, int maxBlocks, const char* name);
    ~ThreadsafeLinearAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    bool TryDeallocate(void* ptr) override;
    bool Contains(const void* ptr) override;
    size_t GetPtrSize(const void* ptr) override;

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    int GetNumberOfAllocations() const override;

    void FrameMaintenance(bool cleanup) override;

    int GetBlockCount() const { return m_BlockCount.load(std::memory_order_acquire); }
    int GetCurrentBlock() const { return m_CurrentBlock.load(std::memory_order_acquire); }
    size_t GetBlockUsedBytes(int block) const;

private:
    // Used bytes (low 32 bits) and live allocations (high 32 bits) change as
    // one word, so a block can only be reset while nothing lives in it and no
    // allocation can slip in between the check and the reset.
    struct Block
    {
        char* memory;
        std::atomic<uint64_t> state;
    };
    static uint32_t UsedBytes(uint64_t state) { return static_cast<uint32_t>(state); }
    static uint32_t LiveCount(uint64_t state) { return static_cast<uint32_t>(state >> 32); }
    static const uint64_t kOneLive = uint64_t(1) << 32;

    struct Tag
    {
        uint64_t size;
        uint64_t bits;
    };

    bool AcquireBlockLocked();
    bool ResetIfEmpty(int index);
    void* AllocateOverflow(size_t need, size_t size, size_t alignment);
    void* FinishBlock(char* raw, size_t size, size_t alignment, uint64_t source);
    int FindBlock(const void* ptr) const;
    void ReleaseFromFrame(int frame);

    Block* m_Blocks;
    std::atomic<int> m_CurrentBlock;
    std::atomic<int> m_BlockCount;
    std::atomic<int> m_OverflowAllocations;
    int m_BlockSize;
    int m_MaxBlocks;
    Mutex m_Mutex;
    std::atomic<int> m_FrameIndex;
    std::atomic<int> m_FrameAllocations[kFrameSlots];
    // Live blocks taken from the overflow label, so that a release can be
    // checked without reading memory that may not be ours. Under m_Mutex.
    PointerMap m_OverflowMap;
};
