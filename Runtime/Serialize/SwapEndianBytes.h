/*
 * Reverses byte order in place, for a typed value with its size known at compile time or for a run
 * of bytes with its length given at run time.
 */
#pragma once

#include <cstdint>
#include <cstring>

// Reverses the bytes of a 1-, 2-, 4- or 8-byte value in place.
template<class T>
inline void SwapEndianBytes(T& value)
{
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8, "basic values only");
    if constexpr (sizeof(T) == 2)
    {
        // Copying through an integer lets a float be swapped without breaking the aliasing rules.
        // One-byte values match no branch and stay as they are.
        uint16_t v;
        std::memcpy(&v, &value, 2);
        v = __builtin_bswap16(v);
        std::memcpy(&value, &v, 2);
    }
    else if constexpr (sizeof(T) == 4)
    {
        uint32_t v;
        std::memcpy(&v, &value, 4);
        v = __builtin_bswap32(v);
        std::memcpy(&value, &v, 4);
    }
    else if constexpr (sizeof(T) == 8)
    {
        uint64_t v;
        std::memcpy(&v, &value, 8);
        v = __builtin_bswap64(v);
        std::memcpy(&value, &v, 8);
    }
}

// Works from both ends to the middle: for size 4, bytes 0 and 3, then 1 and 2. An odd size leaves
// its middle byte in place.
inline void SwapEndianBytesOfSize(void* data, size_t size)
{
    uint8_t* p = static_cast<uint8_t*>(data);
    for (size_t i = 0; i < size / 2; ++i)
    {
        uint8_t t = p[i];
        p[i] = p[size - 1 - i];
        p[size - 1 - i] = t;
    }
}
