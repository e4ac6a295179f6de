#pragma once

#include <cstddef>
#include <cstdint>

// The standard reflected CRC-32 (polynomial 0xEDB88320), as zip, PNG and our
// archives and bundles use it. Incremental form: End(Update(Begin(), ...)).
namespace CRC32
{
inline constexpr uint32_t Begin() { return 0xFFFFFFFFu; }
// Runs the register over the bytes (no pre- or post-inversion).
uint32_t Update(uint32_t crc, const void* bytes, size_t length);
inline constexpr uint32_t End(uint32_t crc) { return ~crc; }

// The finished CRC-32 of one block.
inline uint32_t Compute(const void* bytes, size_t length) { return End(Update(Begin(), bytes, length)); }
// Continues a finished CRC-32 over more bytes (the zlib running form).
inline uint32_t Continue(uint32_t finished, const void* bytes, size_t length)
{
    return End(Update(~finished, bytes, length));
}
// The CRC-32 of a zero-terminated text.
uint32_t OfString(const char* text);
} // namespace CRC32
