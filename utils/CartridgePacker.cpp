/*
 * Builds the blob that loadGame takes apart: it compresses the ROM image, enciphers the body, then
 * writes the header and places the body after the gap. Sizes are checked before the output is
 * allocated, and on failure the output stays empty with the reason in `error`.
 */
#include "utils/CartridgePacker.h"

#include <cstring>

#include <zlib.h>

#include "utils/CartridgeBlob.h"
#include "utils/Keystream.h"
#include "utils/Lzss.h"

bool PackCartridge(const uint8_t* rom, uint32_t romLength, const CartridgePackOptions& options,
                   std::vector<uint8_t>& blobOut, std::string& error)
{
    blobOut.clear();
    if (rom == nullptr || romLength == 0)
    {
        error = "the ROM image is empty";
        return false;
    }
    if (romLength > kCartridgeCapacity)
    {
        error = "the ROM image is larger than the 4 MiB cartridge buffer";
        return false;
    }
    if (options.gameName.size() >= blob::kNameSize)
    {
        error = "the game name is longer than 47 bytes";
        return false;
    }

    std::vector<uint8_t> body(LzssWorstCase(romLength));
    const uint32_t bodyLength =
        LzssEncode(rom, body.data(), romLength, static_cast<uint32_t>(body.size()), 0);
    // Summed in 64 bits, since an `extra` near 0xFFFFFFFF would wrap in 32 and pass the limits.
    const uint64_t total = uint64_t{blob::kHeaderSize} + options.extra + bodyLength;
    if (bodyLength == 0 || total > blob::kMaxBlobLength || total > kCartridgeCapacity)
    {
        error = "the compressed image does not fit a loadable blob";
        return false;
    }
    // Covers only the bytes produced; the vector has the worst-case size.
    Keystream(options.keyWord).apply(body.data(), bodyLength);

    // The zero fill supplies the gap and the name's padding.
    blobOut.assign(static_cast<size_t>(total), 0);
    uint8_t* header = blobOut.data();
    blob::writeLe32(header + blob::kExpandedLengthOffset, romLength);
    blob::writeLe32(header + blob::kImageCrcOffset,
                    static_cast<uint32_t>(crc32(0L, rom, static_cast<uInt>(romLength))));
    blob::writeLe32(header + blob::kKeyWordOffset, options.keyWord);
    blob::writeLe32(header + blob::kExtraOffset, options.extra);
    header[blob::kByteOrderOffset] = 0; // 68000 byte order: the loader swaps
    blob::writeLe32(header + blob::kRegionOffset, static_cast<uint32_t>(options.region));
    uint8_t* name = header + blob::kNameOffset;
    std::memcpy(name, options.gameName.data(), options.gameName.size());
    // All 48 bytes are enciphered, padding included, so the loader finds a terminating zero after
    // deciphering. A name of 47 bytes leaves exactly one.
    Keystream(options.keyWord).apply(name, blob::kNameSize);
    std::memcpy(header + blob::kHeaderSize + options.extra, body.data(), bodyLength);
    error.clear();
    return true;
}
