#include "Runtime/Files/Archive/PlayerDataArchive.h"

#include <cstring>
#include "Runtime/Compression/Compression.h"
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/PathNameUtility.h"

namespace
{
// Serialized files have no extension, or one of the two asset extensions.
bool IsSerializedFileName(const core::string& name)
{
    const char* dot = std::strrchr(name.c_str(), '.');
    return !dot || std::strcmp(dot, ".assets") == 0 || std::strcmp(dot, ".sharedAssets") == 0;
}
}

bool PackPlayerDataArchive(const core::string& folder, const std::vector<core::string>& files, bool removeLooseFiles, core::string& error)
{
    core::string archivePath = AppendPathName(folder, core::string("data.voror3d"));
    ArchiveStorageWriter writer;
    if (!writer.Open(archivePath, false) || !writer.BeginBlock(false, kCompressionLz4, 1, 0x20000))
    {
        error = core::string("cannot write ");
        error += archivePath;
        return false;
    }
    int64_t offset = 0;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    for (const core::string& name : files)
    {
        core::string path = AppendPathName(folder, name);
        uint64_t length = GetFileLength(path);
        bytes.resize_uninitialized(static_cast<size_t>(length));
        if ((length > 0 && !ReadFromFile(path, bytes.data(), 0, length)) || !writer.AddData(bytes.data(), length) ||
            !writer.AddNode(name, IsSerializedFileName(name) ? 4 : 0, offset, static_cast<int64_t>(length)))
        {
            error = core::string("cannot pack ");
            error += path;
            return false;
        }
        offset += static_cast<int64_t>(length);
    }
    if (!writer.Finish(nullptr))
    {
        error = core::string("cannot finish ");
        error += archivePath;
        return false;
    }
    if (removeLooseFiles)
        for (const core::string& name : files)
            DeleteFileOrDirectory(AppendPathName(folder, name));
    return true;
}
