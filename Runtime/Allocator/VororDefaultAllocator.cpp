/*
 * Instantiates the allocator template over LowLevelAllocator, compiling its members here.
 */
#include "Runtime/Allocator/VororDefaultAllocatorImpl.h"
#include "Runtime/Allocator/LowLevelAllocator.h"

template class VororDefaultAllocator<LowLevelAllocator>;
