#pragma once
// Layout of the cartridge blob: a 96-byte little-endian header, a gap of
// `extra` bytes, then the enciphered LZSS-compressed image.
#include <cstdint>

namespace blob
{

inline constexpr uint32_t kHeaderSize = 96;
inline constexpr uint32_t kExpandedLengthOffset = 8;
// CRC-32 of the expanded image in 68000 byte order, written by this system's
// packer so that a corrupt body is refused; 0 means "not recorded".
inline constexpr uint32_t kImageCrcOffset = 12;
inline constexpr uint32_t kKeyWordOffset = 16;
inline constexpr uint32_t kExtraOffset = 20;
inline constexpr uint32_t kByteOrderOffset = 24;
inline constexpr uint32_t kValueAOffset = 32; // 16 bits
inline constexpr uint32_t kValueBOffset = 34; // 16 bits
inline constexpr uint32_t kValueCOffset = 36;
inline constexpr uint32_t kRegionOffset = 40;
inline constexpr uint32_t kNameOffset = 44;
inline constexpr uint32_t kNameSize = 48;

// The longest blob a loader accepts.
inline constexpr uint32_t kMaxBlobLength = 0x5FFFFF;

// Byte-order mark of an image that is already 16-bit words in host order; the
// packer writes 68000 byte order (mark 0) and the loader swaps the pairs.
inline constexpr uint8_t kHostOrderMark = 1;

// The key word this system's packer enciphers with unless told otherwise; a
// raw image loaded without packing takes it, so that its state files are those
// of the blob packed from it.
inline constexpr uint32_t kDefaultKeyWord = 0x1F2E3D4Cu;

// Header regions.
inline constexpr int32_t kRegionDomestic = 1; // NTSC, version register 0x00
inline constexpr int32_t kRegionPal = 2;      // PAL, 0xC0
inline constexpr int32_t kRegionOverseas = 0; // any other value: NTSC, 0x80

inline uint32_t readLe32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint16_t readLe16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline void writeLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void writeLe16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

} // namespace blob
