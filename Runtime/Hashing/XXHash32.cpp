/*
 * Forwards to the xxHash library, with the caller's seed unchanged.
 */
#include "Runtime/Hashing/XXHash32.h"

#include <xxhash.h>

uint32_t ComputeXXHash32(const void* data, size_t length, uint32_t seed)
{
    return XXH32(data, length, seed);
}
