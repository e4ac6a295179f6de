#pragma once

// Counts every allocation of the process through the global operator new, to
// show what a loop allocates. Include in one source file of a program only:
// it replaces the global operators.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "tests/support/AllocationCounter.h"

// The pair below replaces the global operators, so freeing with free() matches.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size)
{
    bool (*filter)() = gAllocationFilter.load(std::memory_order_relaxed);
    if (!filter || filter())
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
