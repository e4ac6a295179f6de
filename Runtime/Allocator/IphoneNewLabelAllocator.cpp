/*
 * Hands out system heap blocks and records their addresses in a map that a lock guards. A block
 * enters the map after the heap returns it and leaves before it goes back, so ownership questions
 * are answered from the map alone. A pointer not in the map is passed by Deallocate to the
 * manager, which looks for its owner.
 */
#include "Runtime/Allocator/IphoneNewLabelAllocator.h"

#include <cstdlib>
#include <malloc.h>

#include "Runtime/Allocator/MemoryManager.h"

static_assert(alignof(max_align_t) >= 16, "the block map needs 16-byte aligned system blocks");

IphoneNewLabelAllocator::IphoneNewLabelAllocator(const char* name)
    : BaseAllocator(name)
{
}

bool IphoneNewLabelAllocator::Remember(void* ptr)
{
    AllocatorLock::AutoLock lock(m_Lock);
    return m_Map.Insert(ptr);
}

bool IphoneNewLabelAllocator::Forget(void* ptr)
{
    AllocatorLock::AutoLock lock(m_Lock);
    return m_Map.Remove(ptr);
}

namespace
{
void* SystemAllocate(size_t size, size_t alignment)
{
    if (alignment <= 8)
        return malloc(size);
    void* ptr = nullptr;
    return posix_memalign(&ptr, alignment, size) == 0 ? ptr : nullptr;
}
}

void* IphoneNewLabelAllocator::Allocate(size_t size, size_t alignment)
{
    void* ptr = SystemAllocate(size == 0 ? 1 : size, alignment);
    if (ptr != nullptr && !Remember(ptr))
    {
        free(ptr);
        return nullptr;
    }
    return ptr;
}

void* IphoneNewLabelAllocator::Reallocate(void* ptr, size_t size, size_t alignment)
{
    if (ptr == nullptr)
        return Allocate(size, alignment);
    if (!Contains(ptr))
        return nullptr;
    if (size != 0 && alignment > 8)
    {
        // realloc does not keep an alignment above the one malloc gives, so the contents move to a
        // new block.
        return MoveToNewBlock(ptr, malloc_usable_size(ptr), size, alignment);
    }
    // Forgotten before realloc: once the old address is released, another thread may receive and
    // record it, and forgetting it afterwards would drop that new entry.
    Forget(ptr);
    void* resized = realloc(ptr, size);
    if (resized == nullptr)
    {
        // A failed realloc to a nonzero size leaves the old block alive, so it is recorded again.
        if (size != 0)
            Remember(ptr);
        return nullptr;
    }
    if (!Remember(resized))
    {
        free(resized);
        return nullptr;
    }
    return resized;
}

bool IphoneNewLabelAllocator::TryDeallocate(void* ptr)
{
    if (ptr == nullptr)
        return true;
    if (!Forget(ptr))
        return false;
    free(ptr);
    return true;
}

void IphoneNewLabelAllocator::Deallocate(void* ptr)
{
    if (!TryDeallocate(ptr))
        GetMemoryManager().DeallocateFromOwner(ptr);
}

bool IphoneNewLabelAllocator::Contains(const void* ptr)
{
    AllocatorLock::AutoLock lock(m_Lock);
    return m_Map.Contains(ptr);
}

size_t IphoneNewLabelAllocator::GetPtrSize(const void* ptr)
{
    return Contains(ptr) ? malloc_usable_size(const_cast<void*>(ptr)) : 0;
}
