#pragma once

#include <cstddef>
#include <cstdlib>

// The system heap as seen by the heap allocators.
struct LowLevelAllocator
{
    static void* Malloc(size_t size) { return malloc(size); }
    static void* Realloc(void* ptr, size_t size) { return realloc(ptr, size); }
    static void Free(void* ptr) { free(ptr); }
};
