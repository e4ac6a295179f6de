/*
 * Serves paths under a root prefix from ordinary files in a catalog folder, for reading only. A
 * path loses its root and the rest is looked up below the folder; opening it creates a record,
 * kept in the entry's file handle, that holds the real file's accessor, its length and the current
 * position. Reads, seeks and position queries work on that record until closing deletes it. Size
 * and existence can also be asked of an entry that is not open, and then the folder is consulted.
 */
#include "Runtime/Files/AssetCatalog/AssetCatalogFileSystem.h"

#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/Archive/ArchiveStorageHeader.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/PathNameUtility.h"

// The length is taken once at open and bounds reads and seeks from then on. Read and ReadAt share
// the one position.
struct AssetCatalogFileSystemHandler::OpenAsset
{
    FileAccessor data;
    uint64_t length = 0;
    uint64_t position = 0;
};

namespace
{
// Null for an entry that is not open. Copying an entry leaves the handle behind, so a copy has no
// record either.
AssetCatalogFileSystemHandler::OpenAsset* Record(FileSystemEntry& entry)
{
    return static_cast<AssetCatalogFileSystemHandler::OpenAsset*>(entry.m_FileHandle);
}
}

AssetCatalogFileSystemHandler::AssetCatalogFileSystemHandler(const char* root, const core::string& catalogFolder)
    : m_Root(root), m_CatalogFolder(catalogFolder)
{
}

AssetCatalogFileSystemHandler::~AssetCatalogFileSystemHandler() = default;

const char* AssetCatalogFileSystemHandler::AssetName(const char* path) const
{
    const char* root = m_Root.c_str();
    while (*root && *path == *root)
        ++root, ++path;
    while (*path == '/')
        ++path;
    return path;
}

core::string AssetCatalogFileSystemHandler::AssetFile(const char* path) const
{
    const char* name = AssetName(path);
    // Asset names are plain relative names: none may reach outside the catalog.
    if (!IsSafeArchivePath(name))
        return core::string();
    core::string file = AppendPathName(m_CatalogFolder, core::string(name));
    FileSystemEntry entry(file.c_str());
    // A folder counts as no asset, so Open and Exists refuse it just as they do a missing file.
    return entry.Exists() && !entry.IsDirectory() ? file : core::string();
}

bool AssetCatalogFileSystemHandler::Open(FileSystemEntry& entry, FilePermission mode, uint32_t)
{
    if (mode != kFileRead)
        return false;
    core::string file = AssetFile(entry.Path());
    if (file.empty())
        return false;
    OpenAsset* record = VR_NEW(OpenAsset, kMemFile)();
    if (!record->data.Open(FileSystemEntry(file.c_str()), kFileRead, 0))
    {
        DeleteWithLabel(record, kMemFile);
        return false;
    }
    record->length = record->data.Size();
    BindEntry(entry);
    entry.m_FileHandle = record;
    return true;
}

bool AssetCatalogFileSystemHandler::ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* read)
{
    *read = 0;
    OpenAsset* record = Record(entry);
    if (!record)
        return false;
    // Reads are cut at the end: with a length of 100, asking for 20 bytes at 90 reads 10, and
    // asking at 100 or beyond succeeds with 0. The first test keeps the unsigned subtraction from
    // wrapping.
    uint64_t n = position > record->length ? 0 : std::min(size, record->length - position);
    if (n > 0 && (!record->data.ReadAt(position, n, buffer, read) || *read != n))
        return false;
    *read = n;
    record->position = position + n;
    return true;
}

bool AssetCatalogFileSystemHandler::Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* read)
{
    OpenAsset* record = Record(entry);
    return record ? ReadAt(entry, record->position, size, buffer, read) : (*read = 0, false);
}

bool AssetCatalogFileSystemHandler::Close(FileSystemEntry& entry)
{
    OpenAsset* record = Record(entry);
    if (!record)
        return false;
    DeleteWithLabel(record, kMemFile);
    entry.m_FileHandle = nullptr;
    entry.m_LastError = kFileErrorNone;
    return true;
}

bool AssetCatalogFileSystemHandler::Seek(FileSystemEntry& entry, int64_t offset, int origin)
{
    OpenAsset* record = Record(entry);
    if (!record)
        return false;
    int64_t length = static_cast<int64_t>(record->length);
    int64_t target;
    switch (origin)
    {
    case kFileSeekBegin: target = offset; break;
    case kFileSeekCurrent: target = static_cast<int64_t>(record->position) + offset; break;
    // The offset counts backwards from the end here: 10 in an asset of 100 bytes gives 90.
    case kFileSeekEnd: target = length - offset; break;
    // Any other origin rewinds to the start and reports success.
    default: record->position = 0; return true;
    }
    // The end itself is a valid target; reads there return 0 bytes.
    if (target < 0 || target > length)
        return false;
    record->position = static_cast<uint64_t>(target);
    return true;
}

uint64_t AssetCatalogFileSystemHandler::Position(FileSystemEntry& entry)
{
    OpenAsset* record = Record(entry);
    return record ? record->position : 0;
}

uint64_t AssetCatalogFileSystemHandler::Size(FileSystemEntry& entry)
{
    if (OpenAsset* record = Record(entry))
        return record->length;
    core::string file = AssetFile(entry.Path());
    if (file.empty())
        return 0;
    int64_t size = FileSystemEntry(file.c_str()).Size();
    return size > 0 ? static_cast<uint64_t>(size) : 0;
}

bool AssetCatalogFileSystemHandler::Claims(const char* path) const
{
    return std::strncmp(path, m_Root.c_str(), m_Root.size()) == 0;
}

core::string AssetCatalogFileSystemHandler::ToAbsolute(const char* path) const
{
    return AppendPathName(m_Root, core::string(path));
}

bool AssetCatalogFileSystemHandler::Exists(FileSystemEntry& entry)
{
    return !AssetFile(entry.Path()).empty();
}
