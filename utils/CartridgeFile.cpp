#include "utils/CartridgeFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "utils/CartridgeBlob.h"
#include "utils/CartridgePacker.h"
#include "utils/Keystream.h"

bool ReadCartridgeFile(const std::string& path, std::vector<uint8_t>& data, std::string& error)
{
    data.clear();
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file)
    {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // A folder opens for reading too; only its read fails.
    struct stat st;
    if (fstat(fileno(file.get()), &st) == 0 && S_ISDIR(st.st_mode))
    {
        error = path + ": it is a folder, not a file";
        return false;
    }
    // Read one byte past the limit to tell an oversized file from a full one.
    data.resize(kCartridgeCapacity + 1);
    const size_t n = std::fread(data.data(), 1, data.size(), file.get());
    if (std::ferror(file.get()))
    {
        error = path + ": " + std::strerror(errno);
        data.clear();
        return false;
    }
    data.resize(n);
    if (n == 0)
    {
        error = path + ": the file is empty";
        return false;
    }
    if (n > kCartridgeCapacity)
    {
        error = path + ": the file is larger than the 4 MiB cartridge buffer";
        data.clear();
        return false;
    }
    return true;
}

bool LooksLikeCartridgeBlob(const std::vector<uint8_t>& data)
{
    if (data.size() <= blob::kHeaderSize) return false;
    const uint32_t expanded = blob::readLe32(data.data() + blob::kExpandedLengthOffset);
    const uint32_t extra = blob::readLe32(data.data() + blob::kExtraOffset);
    if (expanded == 0 || expanded > kCartridgeCapacity) return false;
    if (extra >= data.size() - blob::kHeaderSize) return false;
    uint8_t name[blob::kNameSize];
    std::memcpy(name, data.data() + blob::kNameOffset, blob::kNameSize);
    Keystream(blob::readLe32(data.data() + blob::kKeyWordOffset)).apply(name, blob::kNameSize);
    return std::memchr(name, 0, blob::kNameSize) != nullptr;
}
