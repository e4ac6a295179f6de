/*
 * Takes big pages from AllocateMemory and records them in a fixed table so that one sweep can free
 * them, while PageAllocatorBlock cuts small pieces from one page at a time. Pieces are not freed
 * singly: they live until the owner's ReleasePages, after which a block needs Init again because
 * it still points into a freed page.
 */
#include "Runtime/Allocator/PageAllocator.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Logging/LogAssert.h"

PageAllocator::PageAllocator(const char* name, MemLabel label)
    : m_Label(label), m_Name(name), m_Pages(), m_PageCount(0)
{
}

PageAllocator::~PageAllocator()
{
    ReleasePages();
}

void* PageAllocator::AllocatePage(size_t size)
{
    int32_t index = m_PageCount.fetch_add(1, std::memory_order_acq_rel);
    // A refused call has already raised the counter, so it can stand above kMaxPages until
    // ReleasePages, which clamps it.
    if (index >= kMaxPages || index < 0)
    {
        core::string limit = FormatBytes(static_cast<int64_t>(kMaxPages) * kDefaultPageSize);
        LogFormat(kLogModeError | kLogModeFatal, __LINE__, "%s Page Allocator out of memory. Maximum allowed memory: %s", m_Name, limit.c_str());
        return nullptr;
    }
    void* page = AllocateMemory(size, 128, m_Label, 0, "", __LINE__);
    m_Pages[index] = page;
    return page;
}

void PageAllocator::ReleasePages()
{
    int32_t count = m_PageCount.load(std::memory_order_acquire);
    if (count > kMaxPages || count < 0)
        count = kMaxPages;
    for (int32_t i = 0; i < count; ++i)
    {
        FreeMemory(m_Pages[i], m_Label);
        m_Pages[i] = nullptr;
    }
    m_PageCount.store(0, std::memory_order_release);
}

void PageAllocatorBlock::Init(PageAllocator& owner)
{
    m_Owner = &owner;
    m_Used = 0;
    m_Page = static_cast<char*>(owner.AllocatePage(PageAllocator::kDefaultPageSize));
    m_Capacity = m_Page ? PageAllocator::kDefaultPageSize : 0;
}

void PageAllocatorBlock::AcquireNewPage(uint32_t size)
{
    m_Used = 0;
    m_Page = static_cast<char*>(m_Owner->AllocatePage(size));
    m_Capacity = m_Page ? size : 0;
}

void* PageAllocatorBlock::Allocate(uint32_t size)
{
    size = (size + 7u) & ~7u;
    // The sum is taken in 64 bits so that it cannot wrap. The old page's tail is given up: with
    // 32760 of 32768 bytes used, a request for 13 rounds to 16 and opens a new page.
    if (static_cast<uint64_t>(m_Used) + size > m_Capacity)
        AcquireNewPage(size > PageAllocator::kDefaultPageSize ? size : static_cast<uint32_t>(PageAllocator::kDefaultPageSize));
    if (!m_Page)
        return nullptr;
    void* result = m_Page + m_Used;
    m_Used += size;
    return result;
}
