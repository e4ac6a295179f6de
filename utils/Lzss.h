#pragma once
// LZSS in its classic public-domain form: a 4,096-byte ring pre-filled with
// spaces, matches of 3 to 18 bytes, flag bytes read least significant bit first
// (1 = literal, 0 = match), a match being 12 bits of ring position and 4 bits of
// length - 3. Both directions copy the first `prefix` bytes unchanged and return
// the number of bytes written after the prefix, or 0 on bad arguments.
#include <cstdint>

// Compresses into at most `capacity` bytes after the prefix. Returns 0 when the
// compressed stream would not fit: a truncated stream would decode to garbage.
uint32_t LzssEncode(const uint8_t* src, uint8_t* dst, uint32_t srcLen, uint32_t capacity, uint32_t prefix);
// The same with the output capacity equal to the source length.
uint32_t LzssEncode(const uint8_t* src, uint8_t* dst, uint32_t srcLen, uint32_t prefix);

// Expands until the input ends; output past `capacity` is dropped. Returns 0 as
// well when the capacity is below the source length.
uint32_t LzssDecode(const uint8_t* src, uint8_t* dst, uint32_t srcLen, uint32_t capacity, uint32_t prefix);

// Largest output LzssEncode can produce for n input bytes (all literals).
constexpr uint32_t LzssWorstCase(uint32_t n)
{
    return n + (n + 7) / 8;
}
