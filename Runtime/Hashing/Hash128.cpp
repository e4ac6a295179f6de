/*
 * Produces 128-bit hashes and random identifiers and prints both as 32 lower-case hexadecimal
 * digits. The two text forms differ: hashes go byte by byte, high nibble first, while GUIDs go
 * word by word, lowest nibble first, so the converters cannot stand in for each other.
 */
#include "Runtime/Hashing/Hash128.h"

#include <cerrno>
#include <cstring>
#include <sys/random.h>
#include "Runtime/Hashing/SpookyHash.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
const char kHexDigits[] = "0123456789abcdef";
}

void HashValue(const void* data, size_t size, Hash128& hash)
{
    SpookyHash::Hash128(data, size, &hash.u64[0], &hash.u64[1]);
}

core::string Hash128ToString(const Hash128& hash)
{
    unsigned char bytes[16];
    std::memcpy(bytes, hash.u64, 16);
    char text[32];
    for (int i = 0; i < 16; ++i)
    {
        text[2 * i] = kHexDigits[bytes[i] >> 4];
        text[2 * i + 1] = kHexDigits[bytes[i] & 15];
    }
    return core::string(text, static_cast<size_t>(32));
}

core::string Hash128FromInts(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    // The words are laid out in memory order, so on a little-endian machine a = 1 prints as
    // "01000000" at the front.
    const uint32_t words[4] = {a, b, c, d};
    Hash128 hash;
    std::memcpy(hash.u64, words, 16);
    return Hash128ToString(hash);
}

bool GenerateGUID(VororGUID& guid)
{
    unsigned char bytes[16];
    size_t filled = 0;
    while (filled < sizeof(bytes))
    {
        // A call may return fewer bytes than asked for, so each round continues at filled; a
        // signal's interruption just tries again.
        ssize_t n = getrandom(bytes + filled, sizeof(bytes) - filled, 0);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            LogFormat(kLogModeError, __LINE__, "GenerateGUID: no random bytes from the system (%d)", errno);
            guid = VororGUID();
            return false;
        }
        filled += static_cast<size_t>(n);
    }
    std::memcpy(guid.data, bytes, 16);
    return true;
}

VororGUID GenerateGUID()
{
    VororGUID guid;
    GenerateGUID(guid);
    return guid;
}

core::string GUIDToString(const VororGUID& guid)
{
    char text[32];
    for (int w = 0; w < 4; ++w)
    {
        // The low nibble goes out first: 0x12345678 prints as "87654321".
        uint32_t v = guid.data[w];
        for (int i = 0; i < 8; ++i, v >>= 4)
            text[w * 8 + i] = kHexDigits[v & 15];
    }
    return core::string(text, static_cast<size_t>(32));
}
