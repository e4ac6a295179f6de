#include "Runtime/Hashing/CRC32.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

namespace
{
// The byte-at-a-time table: for names and other short texts it beats zlib's
// call and set-up, which only pay off over longer runs.
struct Table
{
    uint32_t entries[256];
    constexpr Table() : entries()
    {
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[i] = c;
        }
    }
};
constexpr Table kTable;
constexpr size_t kShortRun = 32;
} // namespace

uint32_t CRC32::Update(uint32_t crc, const void* bytes, size_t length)
{
    if (length < kShortRun)
    {
        const unsigned char* at = static_cast<const unsigned char*>(bytes);
        for (size_t i = 0; i < length; ++i)
            crc = kTable.entries[(crc ^ at[i]) & 0xFFu] ^ (crc >> 8);
        return crc;
    }
    // zlib inverts on entry and exit; undo both so this stays the bare register update.
    uLong running = ~crc & 0xFFFFFFFFu;
    const Bytef* at = static_cast<const Bytef*>(bytes);
    while (length > 0)
    {
        const uInt piece = uInt(std::min<size_t>(length, 1u << 30));
        running = crc32(running, at, piece);
        at += piece;
        length -= piece;
    }
    return ~uint32_t(running);
}

uint32_t CRC32::OfString(const char* text)
{
    return text ? Compute(text, std::strlen(text)) : 0;
}
