/*
 * Judges streamed-data records and swaps pixel bytes in place; CheckStreamData answers with a
 * fixed message, or null for no objection, and leaves the logging to its caller.
 */
#include "Runtime/Textures/TextureStoredChecks.h"

#include <cstring>
#include <utility>

#include "Runtime/Textures/TextureFormat.h"

bool IsStreamPathInsideData(const core::string& path)
{
    if (path.empty())
        return true;
    const char* p = path.c_str();
    if (p[0] == '/' || p[0] == '\\' || std::strchr(p, ':') != nullptr)
        return false;
    for (const char* segment = p; *segment;)
    {
        const char* end = segment;
        while (*end && *end != '/' && *end != '\\')
            ++end;
        // Compares the whole segment, so a/../b is refused while a/..b passes.
        if (end - segment == 2 && segment[0] == '.' && segment[1] == '.')
            return false;
        segment = *end ? end + 1 : end;
    }
    return true;
}

const char* CheckStreamData(const StreamingInfo& s, int format, uint64_t expectedBytes, uint32_t byteCount)
{
    if (s.path.empty())
        return nullptr;
    if (!IsStreamPathInsideData(s.path))
        return "streamed data path leaves the data folder";
    if (byteCount != 0)
        return "texture has both image data and streamed data";
    // Added in 64 bits because a 32-bit sum could wrap and look small: offset 0xFFFFFFF0 with size
    // 0x20 is refused.
    if (uint64_t(s.offset) + uint64_t(s.size) > 0xFFFFFFFFull)
        return "streamed data range overflows";
    if (!IsCrunchTextureFormat(format) && uint64_t(s.size) < expectedBytes)
        return "streamed data is smaller than the image";
    return nullptr;
}

void SwapPixelBytes(uint8_t* data, size_t bytes, int format)
{
    // An incomplete unit at the end stays as it is, and other formats are not touched.
    if (format == 2 || format == 7 || format == 13)
        for (size_t i = 0; i + 1 < bytes; i += 2)
            std::swap(data[i], data[i + 1]);
    else if (format == 6)
        for (size_t i = 0; i + 3 < bytes; i += 4)
        {
            std::swap(data[i], data[i + 3]);
            std::swap(data[i + 1], data[i + 2]);
        }
}
