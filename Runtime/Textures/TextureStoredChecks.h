#pragma once

// Checks shared by the texture readers: stored data is outside input.

#include <cstdint>

#include "Runtime/Serialize/StreamingInfo.h"

// Streamed pixels come from a file inside the player data: a relative path without parent references.
bool IsStreamPathInsideData(const core::string& path);
// Null when the streamed-data record fits a texture of `expectedBytes` (any size for
// crunched formats) that stores `storedBytes` itself; else what is wrong.
const char* CheckStreamData(const StreamingInfo& stream, int format, uint64_t expectedBytes, uint32_t storedBytes);
// Reverses the bytes of each 16-bit (formats 2, 7, 13) or 32-bit (format 6) unit.
void SwapPixelBytes(uint8_t* data, size_t bytes, int format);
