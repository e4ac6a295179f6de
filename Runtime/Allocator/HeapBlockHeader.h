#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Layout of a heap block taken from the system as size + alignment + 7 bytes:
// `pad` bytes of 0xAA (the last four hold pad when pad > 0), an 8-byte header
// (size << 1 | padded bit) and the user block, aligned.
namespace HeapBlockHeader
{
inline size_t RawSize(size_t size, size_t alignment)
{
    return size + alignment + 7;
}

// Largest size for which RawSize does not overflow.
inline bool RawSizeFits(size_t size, size_t alignment)
{
    return size <= SIZE_MAX - alignment - 7;
}

inline size_t PadFor(const void* raw, size_t alignment)
{
    return (alignment - 1) & (0 - reinterpret_cast<uintptr_t>(raw) - 8);
}

inline void WriteHeader(char* raw, size_t pad, size_t size)
{
    if (pad == 8)
    {
        // The usual gap of a 16-aligned request on a 16-aligned heap.
        const uint32_t fill = 0xAAAAAAAAu;
        const uint32_t pad32 = 8;
        memcpy(raw, &fill, 4);
        memcpy(raw + 4, &pad32, 4);
    }
    else if (pad > 0)
    {
        memset(raw, 0xAA, pad);
        uint32_t pad32 = static_cast<uint32_t>(pad);
        memcpy(raw + pad - 4, &pad32, 4);
    }
    uint64_t header = (static_cast<uint64_t>(size) << 1) | (pad > 0 ? 1 : 0);
    memcpy(raw + pad, &header, 8);
}

// Lays the header out in a fresh raw block and returns the user block.
inline void* Setup(void* raw, size_t size, size_t alignment)
{
    size_t pad = PadFor(raw, alignment);
    WriteHeader(static_cast<char*>(raw), pad, size);
    return static_cast<char*>(raw) + pad + 8;
}

inline uint64_t ReadHeader(const void* user)
{
    uint64_t header;
    memcpy(&header, static_cast<const char*>(user) - 8, 8);
    return header;
}

inline size_t GetSize(const void* user)
{
    return static_cast<size_t>(ReadHeader(user) >> 1);
}

inline size_t GetPad(const void* user)
{
    if ((ReadHeader(user) & 1) == 0)
        return 0;
    uint32_t pad;
    memcpy(&pad, static_cast<const char*>(user) - 12, 4);
    return pad;
}

inline void* GetRawStart(const void* user)
{
    return const_cast<char*>(static_cast<const char*>(user)) - 8 - GetPad(user);
}
}
