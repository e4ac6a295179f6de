#pragma once
// Writes cartridge blobs: the exact inverse of loadGame, sharing its keystream
// and LZSS coder.
#include <cstdint>
#include <string>
#include <vector>

#include "utils/CartridgeBlob.h"

struct CartridgePackOptions
{
    std::string gameName;           // at most 47 bytes
    int32_t region = 0;             // 1 domestic NTSC, 2 PAL, other overseas NTSC
    uint32_t keyWord = blob::kDefaultKeyWord; // seeds the keystream
    uint32_t extra = 0;             // gap between header and body
};

// Largest ROM image the console's cartridge buffer holds.
inline constexpr uint32_t kCartridgeCapacity = 4u * 1024 * 1024;

// Packs a raw 68000 ROM image (68000 byte order). Returns false with a reason
// in `error` for an empty or oversized image, a name that is too long, or a
// body that would not fit a loadable blob.
bool PackCartridge(const uint8_t* rom, uint32_t romLength, const CartridgePackOptions& options,
                   std::vector<uint8_t>& blobOut, std::string& error);
