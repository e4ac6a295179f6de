#include "utils/GameIdentity.h"

#include <nettle/sha2.h>

#include <cstdio>

namespace
{
uint32_t Finish(sha256_ctx& context)
{
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, sizeof digest, digest);
    const uint32_t identity = uint32_t(digest[0]) << 24 | uint32_t(digest[1]) << 16 | uint32_t(digest[2]) << 8 | digest[3];
    // One image in four billion hashes to 0, which means "no game": it takes 1.
    return identity != 0 ? identity : 1;
}
} // namespace

uint32_t GameIdentity(const uint8_t* rom, size_t size)
{
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, size, rom);
    return Finish(context);
}

uint32_t GameIdentityOfHostWords(const uint8_t* image, size_t size)
{
    sha256_ctx context;
    sha256_init(&context);
    uint8_t chunk[4096];
    for (size_t at = 0; at < size; at += sizeof chunk)
    {
        const size_t n = size - at < sizeof chunk ? size - at : sizeof chunk;
        // An odd last byte sits in its pair's other half.
        for (size_t i = 0; i < n; ++i) chunk[i] = image[(at + i) ^ 1];
        sha256_update(&context, n, chunk);
    }
    return Finish(context);
}

std::string GameIdentityText(uint32_t identity)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08x", identity);
    return text;
}
