/*
 * Hashes a byte range in one pass with Nettle and returns the digest as text.
 */
#include "Runtime/Math/SHA1.h"

#include <cstdio>
#include <nettle/sha1.h>

core::string ComputeSHA1Hex(const void* data, size_t length)
{
    sha1_ctx ctx;
    sha1_init(&ctx);
    sha1_update(&ctx, length, static_cast<const uint8_t*>(data));
    uint8_t digest[SHA1_DIGEST_SIZE];
    sha1_digest(&ctx, SHA1_DIGEST_SIZE, digest);
    // Each pair's terminator is overwritten by the next pair; the last one needs the extra byte,
    // 41 in all.
    char text[2 * SHA1_DIGEST_SIZE + 1];
    for (int i = 0; i < SHA1_DIGEST_SIZE; ++i)
        std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
    return core::string(text, 2 * SHA1_DIGEST_SIZE);
}
