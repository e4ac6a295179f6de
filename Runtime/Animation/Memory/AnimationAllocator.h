// The small allocator interface through which the animation runtime builds its
// relocatable records, and its three forms: engine memory under one label, a
// chain of bump-allocated blocks that is released as a whole, and a bump area
// inside a buffer the caller already owns.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"

namespace roduziz
{
namespace memory
{
// Allocate returns null when it cannot serve the request; Deallocate accepts
// null. Alignments are powers of two.
class Allocator
{
public:
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void Deallocate(void* p) = 0;

protected:
    ~Allocator() = default;
};

// Engine memory under one label; a failed request gives null, not the
// out-of-memory report.
class RoduzizAllocator final : public Allocator
{
public:
    explicit RoduzizAllocator(MemLabel label) : m_Label(label) {}
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void* p) override;
    MemLabel GetLabel() const { return m_Label; }
    // Requests the calling thread has made through allocators of this kind
    // (kept per thread, so evaluations in jobs do not share a counter), for
    // benchmarks and tests of what an evaluation allocates.
    static uint64_t GetThreadAllocationCount();

private:
    MemLabel m_Label;
};

// Bump allocation in a chain of blocks taken from the engine at alignment 16
// under the allocator's label. Nothing is given back piece by piece: Reset (and
// the destructor) release every block at once.
class ChainedAllocator final : public Allocator
{
public:
    enum { kDefaultBlockSize = 4096 };

    explicit ChainedAllocator(MemLabel label, size_t blockSize = kDefaultBlockSize) : m_BlockSize(blockSize), m_Label(label) {}
    ~ChainedAllocator() { Reset(); }
    ChainedAllocator(const ChainedAllocator&) = delete;
    ChainedAllocator& operator=(const ChainedAllocator&) = delete;

    // A request larger than the block size gets a block of exactly its size.
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void*) override {}
    void Reset();
    // Makes the next allocations, `size` bytes of them, land in one new block
    // of that capacity linked last. 0, or memory that cannot be had, changes
    // nothing.
    void Reserve(size_t size);

    size_t GetBlockCount() const;
    // Capacity of the last block, 0 when there is none.
    size_t GetLastBlockCapacity() const;
    MemLabel GetLabel() const { return m_Label; }

private:
    struct Block
    {
        Block* next;
        uint8_t* start;
        uint64_t capacity;
    };
    Block* NewBlock(size_t capacity, size_t alignment);

    Block* m_Head = nullptr;
    Block* m_Tail = nullptr;
    uint8_t* m_Position = nullptr;
    size_t m_BlockSize;
    MemLabel m_Label;
};

// Bump allocation inside [start, start + size); requests that would pass the
// end give null. Deallocate does nothing.
class InPlaceAllocator final : public Allocator
{
public:
    InPlaceAllocator(void* start, size_t size) : m_Position(static_cast<uint8_t*>(start)), m_Start(static_cast<uint8_t*>(start)), m_Size(size) {}
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void*) override {}
    // Bytes handed out so far, alignment gaps included.
    size_t GetUsed() const { return static_cast<size_t>(m_Position - m_Start); }

private:
    uint8_t* m_Position;
    uint8_t* m_Start;
    size_t m_Size;
};
} // namespace memory
} // namespace roduziz
