#pragma once

// Test support: an allocator under a custom label of its own that records
// every request, so tests can see exactly what the containers ask for. With a
// limit it refuses (null, still recorded) any block larger than that.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"

class RecordingAllocator : public BaseAllocator
{
public:
    struct Request
    {
        enum Kind { kAllocate, kReallocate, kDeallocate } kind;
        size_t size;
        size_t alignment;
    };

    RecordingAllocator() : BaseAllocator("TEST_RECORDING")
    {
        GetMemoryManager().InitializeIfNeeded();
        m_Label = GetMemoryManager().AddCustomAllocator(this);
    }
    ~RecordingAllocator() override
    {
        GetMemoryManager().RemoveCustomAllocator(m_Label);
        for (auto& block : m_Sizes)
            free(block.first);
    }

    MemLabel label() const { return m_Label; }
    void setLimit(size_t bytes) { m_Limit = bytes; }

    void* Allocate(size_t size, size_t alignment) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Requests.push_back({Request::kAllocate, size, alignment});
        if (size > m_Limit)
            return nullptr;
        void* p = aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
        m_Sizes[p] = size;
        return p;
    }
    void* Reallocate(void* ptr, size_t size, size_t alignment) override
    {
        void* p = nullptr;
        size_t old = 0;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Requests.push_back({Request::kReallocate, size, alignment});
            if (size > m_Limit)
                return nullptr;
            if (ptr)
                old = m_Sizes[ptr];
            p = aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
            m_Sizes[p] = size;
        }
        if (ptr)
        {
            memcpy(p, ptr, old < size ? old : size);
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Sizes.erase(ptr);
            free(ptr);
        }
        return p;
    }
    void Deallocate(void* ptr) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Requests.push_back({Request::kDeallocate, m_Sizes[ptr], 0});
        m_Sizes.erase(ptr);
        free(ptr);
    }
    bool Contains(const void* ptr) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Sizes.count(const_cast<void*>(ptr)) != 0;
    }
    size_t GetPtrSize(const void* ptr) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        auto it = m_Sizes.find(const_cast<void*>(ptr));
        return it == m_Sizes.end() ? 0 : it->second;
    }

    std::vector<Request> requests()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Requests;
    }
    void clearRequests()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Requests.clear();
    }
    size_t liveBlocks()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Sizes.size();
    }

private:
    std::mutex m_Mutex;
    MemLabel m_Label;
    std::vector<Request> m_Requests;
    std::map<void*, size_t> m_Sizes;
    size_t m_Limit = SIZE_MAX;
};
