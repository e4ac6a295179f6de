/*
 * Turns a cartridge file on disk into a checked ROM image with a name. The bytes take one of two
 * routes: a blob is expanded by the loader and put back into 68000 byte order, while a raw image
 * is moved across as it is. Both meet again at the image check, and the name is chosen only once
 * that passes. RawGameName names a raw image through the same helper, then cuts the result to a
 * blob header's length.
 */
#include "utils/GameCartridge.h"

#include <memory>

#include "utils/CLoader.h"
#include "utils/CartridgeBlob.h"
#include "utils/CartridgeFile.h"
#include "utils/CartridgeHeader.h"
#include "utils/CartridgePacker.h"

namespace
{
std::string FileStem(const std::string& path)
{
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // A leading dot does not start an extension: ".rom" stays whole, while "a/game.v2.bin" gives
    // "game.v2".
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

// The name an image goes by: its console header's, else the blob's, else the
// file's own without its extension.
std::string ImageName(const uint8_t* rom, size_t size, const std::string& blobName, const std::string& path)
{
    std::string name = HeaderGameName(rom, size);
    if (name.empty()) name = blobName;
    if (name.empty()) name = FileStem(path);
    return name;
}

// The blob's image in 68000 byte order; false with the loader's reason.
bool Expand(const std::vector<uint8_t>& blob, std::vector<uint8_t>& rom, std::string& blobName, std::string& reason)
{
    CLoader loader;
    loader.SetQuiet(true);
    std::unique_ptr<uint8_t[]> image(new uint8_t[kCartridgeCapacity]);
    const uint32_t length = loadGame(&loader, blob.data(), static_cast<uint32_t>(blob.size()), image.get(), kCartridgeCapacity, 1, 1);
    if (length == 0)
    {
        reason = loader.GetLastError();
        return false;
    }
    // The loader leaves 16-bit words in host order, an odd last byte included.
    rom.resize(length);
    // With a length of 5, rom[4] comes from image[5]; the buffer's even capacity keeps i ^ 1
    // inside it.
    for (uint32_t i = 0; i < length; ++i) rom[i] = image[i ^ 1];
    blobName = loader.GetGameName();
    return true;
}
} // namespace

bool ReadGameCartridge(const std::string& path, GameCartridge& out, std::string& error)
{
    out = GameCartridge();
    std::vector<uint8_t> data;
    if (!ReadCartridgeFile(path, data, error)) return false;
    std::string reason, blobName;
    out.packed = LooksLikeCartridgeBlob(data);
    if (out.packed)
    {
        if (!Expand(data, out.rom, blobName, reason))
        {
            error = path + ": not a cartridge: the loader refused it: " + reason;
            return false;
        }
        // Only after Expand, which reads `data`; from here on File() hands out this blob.
        out.blob.swap(data);
    }
    else
        out.rom.swap(data);
    if (!CheckCartridgeImage(out.rom.data(), out.rom.size(), reason))
    {
        error = path + ": " + reason;
        return false;
    }
    out.name = ImageName(out.rom.data(), out.rom.size(), blobName, path);
    return true;
}

std::string LoadableGameName(const std::string& name)
{
    return name.substr(0, blob::kNameSize - 1);
}

std::string RawGameName(const uint8_t* rom, size_t size, const std::string& path)
{
    return LoadableGameName(ImageName(rom, size, std::string(), path));
}
