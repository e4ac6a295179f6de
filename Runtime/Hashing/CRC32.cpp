#include "Runtime/Hashing/CRC32.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

uint32_t CRC32::Update(uint32_t crc, const void* bytes, size_t length)
{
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
