#pragma once

#include <cstddef>
#include <cstdint>

// SpookyHash V2 (Bob Jenkins), the 128-bit form: seeded with hash1 and hash2,
// the result comes back in them. Messages under 192 bytes take the short path.
namespace SpookyHash
{
void Hash128(const void* message, size_t length, uint64_t* hash1, uint64_t* hash2);
void Short(const void* message, size_t length, uint64_t* hash1, uint64_t* hash2);
}
