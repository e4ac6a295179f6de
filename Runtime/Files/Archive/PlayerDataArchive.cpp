/*
 * Joins a list of files into one LZ4 archive, written under a temporary name that takes the
 * archive's place as the last step. Files are read whole, one after another, into one reused
 * buffer; their bytes are appended as a single stream, and each file gets a node with its offset
 * and length. The first failure returns at once with a message naming the path.
 */
#include "Runtime/Files/Archive/PlayerDataArchive.h"

#include <cerrno>
#include <cstring>
#include <string>
#include "Runtime/Compression/Compression.h"
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/PathNameUtility.h"
#include "utils/RegularFile.h"

namespace
{
// Serialized files have no extension, or one of the two asset extensions.
bool IsSerializedFileName(const core::string& name)
{
    // The last dot decides: "level0" has none and "sharedassets0.assets" matches, while
    // "sharedassets0.assets.resS" ends in ".resS" and does not.
    const char* dot = std::strrchr(name.c_str(), '.');
    return !dot || std::strcmp(dot, ".assets") == 0 || std::strcmp(dot, ".sharedAssets") == 0;
}
}

bool PackPlayerDataArchive(const core::string& folder, const std::vector<core::string>& files, const core::string& archivePath,
                           core::string& error)
{
    const auto fail = [&](const char* what, const core::string& path, const std::string& why) {
        error = core::string(what);
        error += path;
        if (!why.empty())
        {
            error += ": ";
            error += why.c_str();
        }
        return false;
    };
    // The system's reason for a write that failed (a full disk), when it gave one.
    const auto reason = [] { return errno != 0 ? std::string(std::strerror(errno)) : std::string(); };
    FileReplacement replacement;
    std::string why;
    if (!replacement.Begin(archivePath.c_str(), why)) return fail("cannot write ", archivePath, why);
    ArchiveStorageWriter writer;
    // Cleared so that an error left by earlier calls is not reported as the reason for a failure
    // here.
    errno = 0;
    if (!writer.Open(core::string(replacement.TemporaryPath().c_str()), false) || !writer.BeginBlock(false, kCompressionLz4, 1, 0x20000))
        return fail("cannot write ", archivePath, reason());
    int64_t offset = 0;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    for (const core::string& name : files)
    {
        core::string path = AppendPathName(folder, name);
        uint64_t length = GetFileLength(path);
        bytes.resize_uninitialized(static_cast<size_t>(length));
        if ((length > 0 && !ReadFromFile(path, bytes.data(), 0, length)) || !writer.AddData(bytes.data(), length) ||
            !writer.AddNode(name, IsSerializedFileName(name) ? 4 : 0, offset, static_cast<int64_t>(length)))
            return fail("cannot pack ", path, reason());
        // Nodes follow each other without gaps: files of 100 and 50 bytes get offsets 0 and 100,
        // and a third starts at 150.
        offset += static_cast<int64_t>(length);
    }
    // Every byte through the writer's own file first, then the whole archive in place.
    if (!writer.Finish(nullptr)) return fail("cannot write ", archivePath, reason());
    if (!replacement.Finish(why)) return fail("cannot write ", archivePath, why);
    return true;
}
