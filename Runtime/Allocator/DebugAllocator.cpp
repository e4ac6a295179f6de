/*
 * Serves each block from its own mmap mapping, with a header in front of the block and the guard
 * page behind it. MapNear takes its addresses from an atomic hint that moves upwards, so it needs
 * no lock; the mutex covers the pointer map and the counters. A pointer is looked up in the map
 * before its header is read, since a foreign pointer has none.
 */
#include "Runtime/Allocator/DebugAllocator.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "Runtime/Allocator/MemoryManager.h"

DebugAllocator::DebugAllocator(const char* name, int guardMode)
    : BaseAllocator(name)
    , m_PageSize(static_cast<size_t>(getpagesize()))
    , m_MapGranularity(static_cast<size_t>(getpagesize()))
    , m_GuardMode(guardMode)
    , m_NextAddressHint(0)
{
    // Start handing out addresses just above a place the system gave us.
    void* probe = mmap(nullptr, m_PageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe != MAP_FAILED)
    {
        munmap(probe, m_PageSize);
        m_NextAddressHint.store(reinterpret_cast<uintptr_t>(probe) + m_PageSize);
    }
}

// Each attempt reserves a fresh stretch of addresses, skipping further ahead
// after every miss, and accepts the mapping only when the system honoured the
// hint (or came close to it).
void* DebugAllocator::MapNear(size_t mappingSize)
{
    for (int attempt = 0; attempt < kMappingAttempts; ++attempt)
    {
        // Attempt 0 moves the hint on by the mapping size, attempt 3 by seven pages more.
        size_t stretch = AlignSize(mappingSize - m_PageSize + (m_PageSize << attempt), m_MapGranularity);
        uintptr_t start = m_NextAddressHint.fetch_add(stretch);
        void* mapped = mmap(reinterpret_cast<void*>(start), mappingSize, PROT_READ | PROT_WRITE,
            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            continue;
        if (reinterpret_cast<uintptr_t>(mapped) + m_MapGranularity >= start)
            return mapped;
        munmap(mapped, mappingSize);
    }
    return nullptr;
}

void* DebugAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment < 16)
        alignment = 16;
    // Keeps the sum below from wrapping.
    if (size > SIZE_MAX / 2 || alignment > SIZE_MAX / 4)
        return nullptr;
    // With 4096-byte pages, 100 bytes at alignment 16 need 8192: the guard starts at 4096, the
    // block at 3984 and its header at 3968. The space before the guard is at least size +
    // alignment + 16, so the header still fits after the block is rounded down.
    size_t mappingSize = (size + alignment + 2 * m_PageSize + 15) & ~(m_PageSize - 1);
    size_t guardStart = mappingSize - m_PageSize;
    // The header fields are 16 bits wide.
    if (mappingSize - size > 0xFFFF)
        return nullptr;

    char* mapping = static_cast<char*>(MapNear(mappingSize));
    if (mapping == nullptr)
        return nullptr;
    char* guard = mapping + guardStart;
    if (m_GuardMode == kGuardInaccessible)
    {
        mprotect(guard, m_PageSize, PROT_NONE);
        madvise(guard, m_PageSize, MADV_DONTNEED);
    }
    else if (m_GuardMode == kGuardReadOnly)
    {
        mprotect(guard, m_PageSize, PROT_READ);
    }

    char* user = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(guard - size) & ~(uintptr_t)(alignment - 1));
    Header header;
    header.size = size;
    // Smaller than the slack, so the one range check above covers both 16-bit fields.
    header.offset = static_cast<uint16_t>(user - mapping);
    header.sizeSlack = static_cast<uint16_t>(mappingSize - size);
    header.magic = kMagic;
    memcpy(user - sizeof(Header), &header, sizeof(Header));

    // The header is written before the pointer enters the map, so whoever finds it there can read
    // its size.
    Mutex::AutoLock lock(m_Mutex);
    if (!m_Map.Insert(user))
    {
        munmap(mapping, mappingSize);
        return nullptr;
    }
    RegisterAllocation(size, mappingSize - size, mappingSize);
    return user;
}

bool DebugAllocator::TryDeallocate(void* ptr)
{
    if (ptr == nullptr)
        return true;
    Header header;
    {
        Mutex::AutoLock lock(m_Mutex);
        // Removing the pointer first lets one caller win; a second release finds nothing and
        // returns false.
        if (!m_Map.Remove(ptr))
            return false;
        memcpy(&header, static_cast<char*>(ptr) - sizeof(Header), sizeof(Header));
        size_t mappingSize = header.size + header.sizeSlack;
        RegisterDeallocation(header.size, mappingSize - header.size, mappingSize);
    }
    // The header lies inside this mapping, so its copy on the stack supplies the address and
    // length.
    munmap(static_cast<char*>(ptr) - header.offset, header.size + header.sizeSlack);
    return true;
}

void DebugAllocator::Deallocate(void* ptr)
{
    if (!TryDeallocate(ptr))
        GetMemoryManager().DeallocateFromOwner(ptr);
}

void* DebugAllocator::Reallocate(void* ptr, size_t size, size_t alignment)
{
    if (ptr == nullptr)
        return Allocate(size, alignment);
    return MoveToNewBlock(ptr, GetPtrSize(ptr), size, alignment);
}

bool DebugAllocator::Contains(const void* ptr)
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Map.Contains(ptr);
}

size_t DebugAllocator::GetPtrSize(const void* ptr)
{
    if (!Contains(ptr))
        return 0;
    uint64_t size;
    // Reads just the first 8 bytes, so size must stay the header's first field.
    memcpy(&size, static_cast<const char*>(ptr) - sizeof(Header), sizeof(size));
    return static_cast<size_t>(size);
}
