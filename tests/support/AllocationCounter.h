#pragma once

// The counters CountingNew.h fills; other source files of the same program
// include this header to read them.

#include <atomic>
#include <cstddef>

inline std::atomic<size_t> gAllocations{ 0 };
// When set, only allocations it answers true for are counted (those of one
// thread, for example).
inline std::atomic<bool (*)()> gAllocationFilter{ nullptr };
