#pragma once

#include <cstddef>
#include <cstdint>
#include "Runtime/Core/String.h"

// Two 64-bit words; its 16 bytes are the words in memory order.
struct Hash128
{
    uint64_t u64[2] = {0, 0};

    bool operator==(const Hash128& o) const { return u64[0] == o.u64[0] && u64[1] == o.u64[1]; }
    bool operator!=(const Hash128& o) const { return !(*this == o); }
};

// Chains SpookyHash over one more value: seeded with the hash so far.
void HashValue(const void* data, size_t size, Hash128& hash);
// 32 lower-case hexadecimal digits, bytes in memory order.
core::string Hash128ToString(const Hash128& hash);
core::string Hash128FromInts(uint32_t a, uint32_t b, uint32_t c, uint32_t d);

// 16 random bytes read as four little-endian 32-bit words.
struct VororGUID
{
    uint32_t data[4] = {0, 0, 0, 0};
};

// False (and an all-zero GUID) only when the system has no random bytes to give.
bool GenerateGUID(VororGUID& guid);
VororGUID GenerateGUID();
// Each word as eight digits, least significant nibble first.
core::string GUIDToString(const VororGUID& guid);
