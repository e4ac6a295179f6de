/*
 * Reads a cartridge file into memory and tells by its header whether the bytes are a blob, without
 * expanding the body.
 */
#include "utils/CartridgeFile.h"

#include <cstring>

#include "utils/CartridgeBlob.h"
#include "utils/CartridgePacker.h"
#include "utils/Keystream.h"
#include "utils/RegularFile.h"

// `data` is emptied first, so it holds no bytes after a failure.
bool ReadCartridgeFile(const std::string& path, std::vector<uint8_t>& data, std::string& error)
{
    data.clear();
    std::string bytes;
    if (!ReadRegularFile(path, kCartridgeCapacity, "the 4 MiB cartridge buffer", bytes, error))
    {
        error = path + ": " + error;
        return false;
    }
    if (bytes.empty())
    {
        error = path + ": the file is empty";
        return false;
    }
    data.assign(bytes.begin(), bytes.end());
    return true;
}

bool LooksLikeCartridgeBlob(const uint8_t* data, size_t size)
{
    if (data == nullptr || size <= blob::kHeaderSize) return false;
    const uint32_t expanded = blob::readLe32(data + blob::kExpandedLengthOffset);
    const uint32_t extra = blob::readLe32(data + blob::kExtraOffset);
    if (expanded == 0 || expanded > kCartridgeCapacity) return false;
    // The size test above keeps this subtraction from wrapping; at least one body byte must follow
    // the gap.
    if (extra >= size - blob::kHeaderSize) return false;
    uint8_t name[blob::kNameSize];
    std::memcpy(name, data + blob::kNameOffset, blob::kNameSize);
    Keystream(blob::readLe32(data + blob::kKeyWordOffset)).apply(name, blob::kNameSize);
    // Only the shape is judged: loadGame can still refuse the blob for its body or checksum.
    return std::memchr(name, 0, blob::kNameSize) != nullptr;
}
