/*
 * Supplies the shared parts of the allocator interface: numbering, release by ownership test,
 * empty maintenance hooks and reallocation by moving.
 */
#include "Runtime/Allocator/BaseAllocator.h"

#include <cstring>

namespace
{
std::atomic<int> s_NextAllocatorIdentifier{0};
}

// The name is kept as a pointer, so its text must outlive the allocator; identifiers start at 1.
BaseAllocator::BaseAllocator(const char* name)
    : m_Name(name)
    , m_Identifier(s_NextAllocatorIdentifier.fetch_add(1) + 1)
    , m_NumAllocations(0)
    , m_AllocatedBytes(0)
    , m_ReservedBytes(0)
    , m_PeakAllocatedBytes(0)
    , m_BookKeepingBytes(0)
{
}

BaseAllocator::~BaseAllocator() = default;

bool BaseAllocator::TryDeallocate(void* ptr)
{
    if (!Contains(ptr))
        return false;
    Deallocate(ptr);
    return true;
}

void BaseAllocator::ThreadInitialize(BaseAllocator*) {}
void BaseAllocator::ThreadCleanup() {}
void BaseAllocator::FrameMaintenance(bool) {}

void* BaseAllocator::MoveToNewBlock(void* ptr, size_t oldSize, size_t size, size_t alignment)
{
    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    memcpy(moved, ptr, oldSize < size ? oldSize : size);
    // Released last, because the copy still reads from it.
    Deallocate(ptr);
    return moved;
}
