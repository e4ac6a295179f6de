#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"

// Large pages that are all released together (per frame or per context).
// AllocatePage may be called from several threads at once.
class PageAllocator
{
public:
    enum { kMaxPages = 8192, kDefaultPageSize = 0x8000 };

    PageAllocator(const char* name, MemLabel label);
    ~PageAllocator();
    PageAllocator(const PageAllocator&) = delete;
    PageAllocator& operator=(const PageAllocator&) = delete;

    void* AllocatePage(size_t size);
    void ReleasePages();
    int GetPageCount() const { return m_PageCount.load(std::memory_order_acquire); }

private:
    MemLabel m_Label;
    const char* m_Name;
    void* m_Pages[kMaxPages];
    std::atomic<int32_t> m_PageCount;
};

// Carves 8-byte-aligned pieces from the owner's pages; one thread at a time.
class PageAllocatorBlock
{
public:
    PageAllocatorBlock() : m_Page(nullptr), m_Used(0), m_Capacity(0), m_Owner(nullptr) {}
    explicit PageAllocatorBlock(PageAllocator& owner) { Init(owner); }

    void Init(PageAllocator& owner);
    void AcquireNewPage(uint32_t size);
    // Null only when no page could be had.
    void* Allocate(uint32_t size);

    uint32_t GetUsed() const { return m_Used; }
    uint32_t GetCapacity() const { return m_Capacity; }

private:
    char* m_Page;
    uint32_t m_Used;
    uint32_t m_Capacity;
    PageAllocator* m_Owner;
};
