#pragma once

// Member definitions, for the instantiation over the system heap and for
// tests that instantiate over a heap of their own.
#include "Runtime/Allocator/VororDefaultAllocator.h"

#include <cstring>

#include "Runtime/Allocator/HeapBlockHeader.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"

template<class LLAllocator>
VororDefaultAllocator<LLAllocator>::VororDefaultAllocator(const char* name)
    : BaseAllocator(name)
    , m_ExtraRegionsReported(false)
{
}

template<class LLAllocator>
VororDefaultAllocator<LLAllocator>::~VororDefaultAllocator() = default;

template<class LLAllocator>
inline bool VororDefaultAllocator<LLAllocator>::Register(void* user, size_t size)
{
    if (!m_Map.Insert(user))
        return false;
    Add(m_NumAllocations, 1);
    AddAllocatedBytes(size);
    return true;
}

template<class LLAllocator>
inline bool VororDefaultAllocator<LLAllocator>::Unregister(void* user)
{
    if (!m_Map.Remove(user))
        return false;
    Add(m_NumAllocations, -1);
    Sub(m_AllocatedBytes, HeapBlockHeader::GetSize(user));
    return true;
}

// Under the lock: true the first time the map takes a half beyond its
// directory (an address at or above 2^48, which no heap of a 47- or 48-bit
// address space hands out); the block is tracked all the same. The caller
// logs outside the lock, because logging may allocate.
template<class LLAllocator>
bool VororDefaultAllocator<LLAllocator>::TakeExtraRegionReport()
{
    if (m_ExtraRegionsReported || m_Map.GetExtraRegionCount() == 0)
        return false;
    m_ExtraRegionsReported = true;
    return true;
}

template<class LLAllocator>
void VororDefaultAllocator<LLAllocator>::ReportExtraRegions()
{
    LogError("Using memoryadresses from more that 16GB of memory", __LINE__);
}

// Counts and maps a block laid out in a raw system block; the raw block goes
// back to the system when the map cannot take it.
template<class LLAllocator>
inline void* VororDefaultAllocator<LLAllocator>::AddBlock(void* raw, void* user, size_t size)
{
    bool registered;
    bool report;
    {
        AllocatorLock::AutoLock lock(m_Lock);
        registered = Register(user, size);
        report = TakeExtraRegionReport();
    }
    if (!registered)
    {
        LLAllocator::Free(raw);
        return nullptr;
    }
    if (report)
        ReportExtraRegions();
    return user;
}

template<class LLAllocator>
void* VororDefaultAllocator<LLAllocator>::Allocate(size_t size, size_t alignment)
{
    if (alignment < 16)
        alignment = 16;
    if (!HeapBlockHeader::RawSizeFits(size, alignment))
        return nullptr;
    void* raw = LLAllocator::Malloc(HeapBlockHeader::RawSize(size, alignment));
    if (raw == nullptr)
        return nullptr;
    void* user = HeapBlockHeader::Setup(raw, size, alignment);
    return AddBlock(raw, user, size);
}

template<class LLAllocator>
bool VororDefaultAllocator<LLAllocator>::TryDeallocate(void* ptr)
{
    if (ptr == nullptr)
        return true;
    {
        AllocatorLock::AutoLock lock(m_Lock);
        if (!Unregister(ptr))
            return false;
    }
    LLAllocator::Free(HeapBlockHeader::GetRawStart(ptr));
    return true;
}

// Only its own blocks are released; anything else goes to whoever holds it.
template<class LLAllocator>
void VororDefaultAllocator<LLAllocator>::Deallocate(void* ptr)
{
    if (!TryDeallocate(ptr))
        GetMemoryManager().DeallocateFromOwner(ptr);
}

template<class LLAllocator>
void* VororDefaultAllocator<LLAllocator>::Reallocate(void* ptr, size_t size, size_t alignment)
{
    if (ptr == nullptr)
        return Allocate(size, alignment);
    if (alignment < 16)
        alignment = 16;
    if (!HeapBlockHeader::RawSizeFits(size, alignment))
        return nullptr;

    size_t oldSize;
    size_t oldPad;
    void* oldRaw;
    {
        AllocatorLock::AutoLock lock(m_Lock);
        if (!Unregister(ptr))
            return nullptr;
        oldSize = HeapBlockHeader::GetSize(ptr);
        oldPad = HeapBlockHeader::GetPad(ptr);
        oldRaw = HeapBlockHeader::GetRawStart(ptr);
    }

    void* raw = LLAllocator::Realloc(oldRaw, HeapBlockHeader::RawSize(size, alignment));
    if (raw == nullptr)
    {
        // The old block is untouched: count and map it again.
        AllocatorLock::AutoLock lock(m_Lock);
        Register(ptr, oldSize);
        return nullptr;
    }
    size_t pad = HeapBlockHeader::PadFor(raw, alignment);
    char* user = static_cast<char*>(raw) + pad + 8;
    if (pad != oldPad)
        memmove(user, static_cast<char*>(raw) + oldPad + 8, oldSize < size ? oldSize : size);
    HeapBlockHeader::WriteHeader(static_cast<char*>(raw), pad, size);

    return AddBlock(raw, user, size);
}

template<class LLAllocator>
bool VororDefaultAllocator<LLAllocator>::Contains(const void* ptr)
{
    AllocatorLock::AutoLock lock(m_Lock);
    return m_Map.Contains(ptr);
}

template<class LLAllocator>
size_t VororDefaultAllocator<LLAllocator>::GetPtrSize(const void* ptr)
{
    return HeapBlockHeader::GetSize(ptr);
}
