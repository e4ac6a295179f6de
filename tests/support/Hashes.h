#pragma once
// FNV-1a over bytes: the hash the headless player prints for its pictures and
// work RAM (sarnix-run --hash), stable across runs and machines.
#include <cstddef>
#include <cstdint>

namespace testsupport
{

inline uint64_t fnv1a(const void* data, size_t size, uint64_t h = 0xCBF29CE484222325ull)
{
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

} // namespace testsupport
