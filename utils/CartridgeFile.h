#pragma once
// Reading cartridge files for the command-line tools: either a blob or a raw
// 68000 ROM image, both at most the 4 MiB cartridge buffer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads the whole file; refuses a missing, unreadable, empty or oversized file
// and anything that is not a regular file (RegularFile.h)
// with a message in `error`.
bool ReadCartridgeFile(const std::string& path, std::vector<uint8_t>& data, std::string& error);

// True when `data` has the shape of a cartridge blob (a plausible expanded
// length and a game name that deciphers to a terminated text); a raw ROM
// image starts with its vector table instead and does not.
bool LooksLikeCartridgeBlob(const uint8_t* data, size_t size);
inline bool LooksLikeCartridgeBlob(const std::vector<uint8_t>& data)
{
    return LooksLikeCartridgeBlob(data.data(), data.size());
}
