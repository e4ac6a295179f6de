#pragma once

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

// System heaps for instantiating the heap allocators in tests.

// Hands out blocks at a chosen distance past a 64-aligned start, so that a
// reallocation can land on a start with another alignment gap.
struct ShiftingHeap
{
    static size_t& NextShift()
    {
        static size_t shift = 0;
        return shift;
    }
    static std::map<void*, void*>& Blocks()
    {
        static std::map<void*, void*> blocks;
        return blocks;
    }
    static std::map<void*, size_t>& Sizes()
    {
        static std::map<void*, size_t> sizes;
        return sizes;
    }
    static void* Malloc(size_t size)
    {
        void* real = nullptr;
        if (posix_memalign(&real, 64, size + 64) != 0)
            return nullptr;
        void* block = static_cast<char*>(real) + NextShift();
        Blocks()[block] = real;
        Sizes()[block] = size;
        return block;
    }
    static void Free(void* block)
    {
        if (block == nullptr)
            return;
        free(Blocks()[block]);
        Blocks().erase(block);
        Sizes().erase(block);
    }
    static void* Realloc(void* block, size_t size)
    {
        void* moved = Malloc(size);
        if (moved == nullptr)
            return nullptr;
        size_t old = Sizes()[block];
        memcpy(moved, block, old < size ? old : size);
        Free(block);
        return moved;
    }
};

// The system heap, refusing every request once `Failing()` is set.
struct FailingHeap
{
    static bool& Failing()
    {
        static bool failing = false;
        return failing;
    }
    static void* Malloc(size_t size) { return Failing() ? nullptr : malloc(size); }
    static void* Realloc(void* ptr, size_t size) { return Failing() ? nullptr : realloc(ptr, size); }
    static void Free(void* ptr) { free(ptr); }
};

// Maps each block on its own in the next half of the address space (4 GiB
// apart), from 16 TiB up where nothing of the process lies.
struct HalvesHeap
{
    static constexpr uint64_t kFirstHalf = 0x1000;
    static constexpr size_t kMapping = 64 * 1024;
    static uint64_t& NextHalf()
    {
        static uint64_t half = kFirstHalf;
        return half;
    }
    static std::map<void*, size_t>& Sizes()
    {
        static std::map<void*, size_t> sizes;
        return sizes;
    }
    static void* Malloc(size_t size)
    {
        const size_t length = (size + kMapping - 1) / kMapping * kMapping;
        for (int tries = 0; tries < 64; ++tries)
        {
            void* hint = reinterpret_cast<void*>(static_cast<uintptr_t>(NextHalf()++ << 32 | 0x10000));
            void* block = mmap(hint, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
            if (block == MAP_FAILED)
                continue;
            if (block != hint)
            {
                munmap(block, length); // an old kernel took the address as a hint only
                continue;
            }
            Sizes()[block] = length;
            return block;
        }
        return nullptr;
    }
    static void Free(void* block)
    {
        if (block == nullptr)
            return;
        munmap(block, Sizes()[block]);
        Sizes().erase(block);
    }
    static void* Realloc(void* block, size_t size)
    {
        void* moved = Malloc(size);
        if (moved == nullptr)
            return nullptr;
        const size_t old = Sizes()[block];
        memcpy(moved, block, old < size ? old : size);
        Free(block);
        return moved;
    }
};
