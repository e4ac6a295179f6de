#pragma once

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
