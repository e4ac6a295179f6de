/*
 * Puts a game image into the caller's buffer, either from an enciphered, compressed blob
 * (loadGame) or from a plain ROM image (loadRawGame). Both first call startLoad to clear the
 * buffer and the loader's header values, then check their input and leave through refuse when it
 * fails. The blob path deciphers the name, expands the body, compares length and CRC, and takes
 * the identity before it swaps byte pairs. The loader's fields are filled in after the last check,
 * so a non-zero result means they describe this image.
 */
#include "utils/CLoader.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "sarnix/EmuAssert.h"
#include "utils/CartridgeBlob.h"
#include "utils/CartridgeHeader.h"
#include "utils/GameCartridge.h"
#include "utils/GameIdentity.h"
#include "utils/Keystream.h"
#include "utils/Lzss.h"

namespace
{
constexpr const char* kSource = "utils/CLoader";

// CRC-32 of the image in 68000 byte order, however it is held.
uint32_t imageCrc(const uint8_t* image, uint32_t length, bool hostOrder)
{
    if (!hostOrder) return static_cast<uint32_t>(crc32(0L, image, static_cast<uInt>(length)));
    uLong crc = crc32(0L, nullptr, 0);
    for (uint32_t k = 0; k < length; ++k)
    {
        // k ^ 1 visits the pairs as 1, 0, 3, 2. With a length of 3, k = 2 would reach index 3,
        // past the image, so a 0 is fed instead.
        const uint8_t byte = (k ^ 1) < length ? image[k ^ 1] : 0;
        crc = crc32(crc, &byte, 1);
    }
    return static_cast<uint32_t>(crc);
}
} // namespace

// 0 is the loaders' failure result, so they can return this call directly. A quiet loader still
// stores the reason.
uint32_t CLoader::refuse(const std::string& reason)
{
    lastError_ = reason;
    if (!quiet_) std::fprintf(stderr, "CLoader: cartridge refused: %s\n", reason.c_str());
    return 0;
}

// Clears the whole capacity, so nothing of a longer earlier game remains behind a shorter one. Key
// word, identity, length and name stay as they are here; the loaders overwrite them at their end.
void CLoader::startLoad(uint8_t* destination, uint32_t capacity)
{
    region_ = 3;
    valueA_ = valueB_ = valueC_ = 0;
    lastError_.clear();
    std::memset(destination, 0, capacity);
}

// The blob must not overlap `destination`, which is zeroed before the blob is read.
uint32_t loadGame(CLoader* loader, const uint8_t* blob, uint32_t blobLength, uint8_t* destination,
                  uint32_t capacity, int enciphered, int byteOrder)
{
    EMU_ASSERT(loader != nullptr && blob != nullptr && destination != nullptr && capacity != 0, kSource,
               "loader != NULL && data != NULL && dest != NULL && destSize != 0");
    loader->startLoad(destination, capacity);

    // Everything below depends on the blob's content, so it fails cleanly.
    if (blobLength == 0) return loader->refuse("the blob is empty");
    if (blobLength > blob::kMaxBlobLength)
        return loader->refuse("the blob is longer than " + std::to_string(blob::kMaxBlobLength) + " bytes");
    if (blobLength > capacity) return loader->refuse("the blob is larger than the cartridge buffer");
    if (!enciphered) return 0;
    if (blobLength < blob::kHeaderSize) return loader->refuse("the blob is shorter than its 96-byte header");

    uint8_t header[blob::kHeaderSize];
    // The name is deciphered in place, so it needs a copy: the blob itself is const.
    std::memcpy(header, blob, blob::kHeaderSize);
    const uint32_t expanded = blob::readLe32(header + blob::kExpandedLengthOffset);
    const uint32_t keyWord = blob::readLe32(header + blob::kKeyWordOffset);
    const uint32_t extra = blob::readLe32(header + blob::kExtraOffset);
    // A length of 0 must be refused because returning it would read as a failure.
    if (expanded == 0 || expanded > capacity)
        return loader->refuse("the expanded length " + std::to_string(expanded) +
                              " does not fit the cartridge buffer");
    // The first test keeps the second subtraction from wrapping. A 100-byte blob has 4 bytes after
    // the header: an extra of 3 leaves a one-byte body, 4 leaves none.
    if (extra > blobLength - blob::kHeaderSize || blobLength - blob::kHeaderSize - extra == 0)
        return loader->refuse("the blob is truncated: no compressed body");

    uint8_t* name = header + blob::kNameOffset;
    // Name and body each start a fresh Keystream from the same key word, as the packer does;
    // sharing one object would break the match.
    Keystream(keyWord).apply(name, blob::kNameSize);
    if (std::memchr(name, 0, blob::kNameSize) == nullptr)
        return loader->refuse("the game name is not terminated (wrong key or corrupt header)");

    const uint32_t bodyLength = blobLength - blob::kHeaderSize - extra;
    std::vector<uint8_t> body(blob + blob::kHeaderSize + extra,
                              blob + blob::kHeaderSize + extra + bodyLength);
    Keystream(keyWord).apply(body.data(), body.size());
    const uint32_t produced = LzssDecode(body.data(), destination, bodyLength, capacity, 0);
    if (produced != expanded)
    {
        // The decoder may have written part of an image by now; a refused load leaves zeros.
        std::memset(destination, 0, capacity);
        return loader->refuse("the body expands to " + std::to_string(produced) + " bytes, not " +
                              std::to_string(expanded) + " (truncated, corrupt or wrong key)");
    }

    const uint32_t recordedCrc = blob::readLe32(header + blob::kImageCrcOffset);
    // Equal marks mean no swap. The packer writes 0, so a `byteOrder` of 1 swaps the pairs below.
    const bool hostOrder = header[blob::kByteOrderOffset] == static_cast<uint8_t>(byteOrder);
    if (recordedCrc != 0 && recordedCrc != imageCrc(destination, expanded, hostOrder))
    {
        std::memset(destination, 0, capacity);
        return loader->refuse("the expanded image fails its checksum (corrupt body)");
    }

    // Of the image in 68000 byte order: before the swap, or undoing it.
    const uint32_t identity = hostOrder ? GameIdentityOfHostWords(destination, expanded) : GameIdentity(destination, expanded);
    if (!hostOrder)
    {
        // An odd length still swaps its last byte into place: the buffer was cleared.
        const uint32_t end = (expanded + 1 <= capacity) ? ((expanded + 1) & ~1u) : (expanded & ~1u);
        // With 5 bytes in a buffer of 8, end is 6: byte 4 moves to index 5 and the zero there
        // moves to 4.
        for (uint32_t i = 0; i < end; i += 2)
        {
            const uint8_t t = destination[i];
            destination[i] = destination[i + 1];
            destination[i + 1] = t;
        }
    }

    loader->region_ = static_cast<int32_t>(blob::readLe32(header + blob::kRegionOffset));
    // Only the low 14 bits count: 0x4002 gives 2 * 4096 = 8192.
    loader->valueA_ = (blob::readLe16(header + blob::kValueAOffset) & 0x3FFF) * 4096;
    loader->valueB_ = blob::readLe16(header + blob::kValueBOffset) * 256;
    loader->valueC_ = static_cast<int32_t>(blob::readLe32(header + blob::kValueCOffset));
    loader->keyWord_ = keyWord;
    loader->identity_ = identity;
    loader->romLength_ = expanded;
    loader->gameName_.assign(reinterpret_cast<const char*>(name));
    return expanded;
}

// Values A, B and C stay at the 0 startLoad gave them. `rom` must not overlap `destination`, which
// is cleared first.
uint32_t loadRawGame(CLoader* loader, const uint8_t* rom, uint32_t romLength, uint8_t* destination, uint32_t capacity,
                     int32_t region, const char* name)
{
    EMU_ASSERT(loader != nullptr && rom != nullptr && destination != nullptr && capacity != 0, kSource,
               "loader != NULL && rom != NULL && dest != NULL && destSize != 0");
    loader->startLoad(destination, capacity);

    if (romLength == 0) return loader->refuse("the ROM image is empty");
    if (romLength > capacity) return loader->refuse("the ROM image is larger than the cartridge buffer");
    // The header's name is cut as the packer's callers cut it; a name given must fit.
    const std::string gameName = name != nullptr ? std::string(name) : LoadableGameName(HeaderGameName(rom, romLength));
    if (gameName.size() >= blob::kNameSize) return loader->refuse("the game name is longer than 47 bytes");

    // The pairs as loadGame swaps them; an odd last byte lands in the cleared buffer.
    const uint32_t pairs = romLength & ~1u;
    // Three bytes a b c become b a 0 c: the loop handles the first pair, and the line after it
    // puts c at index 3 if the buffer reaches that far.
    for (uint32_t i = 0; i < pairs; i += 2)
    {
        destination[i] = rom[i + 1];
        destination[i + 1] = rom[i];
    }
    if (pairs != romLength && romLength < capacity) destination[romLength] = rom[pairs];

    loader->region_ = region;
    loader->keyWord_ = blob::kDefaultKeyWord;
    // Taken from `rom`, which is still in 68000 byte order, unlike `destination`.
    loader->identity_ = GameIdentity(rom, romLength);
    loader->romLength_ = romLength;
    loader->gameName_ = gameName;
    return romLength;
}
