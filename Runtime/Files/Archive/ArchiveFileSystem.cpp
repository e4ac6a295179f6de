/*
 * Serves the nodes of mounted archives as read-only files. The nodes of each mounted reader go
 * into one sorted map, keyed by the reader's prefix plus the node path, and a lookup first cuts
 * the requested path down to such a key. Opening an entry copies the node and takes a reference on
 * its reader, so the open file no longer needs the map. m_Mutex guards the reader list and the
 * map. The free functions at the end put one such handler, chained with the local file system,
 * over the player's data folder.
 */
#include "Runtime/Files/Archive/ArchiveFileSystem.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/PathNameUtility.h"

// The reader is retained before it is opened and let go again if opening fails, so a null m_Reader
// is what marks a file that is not open.
ArchiveReadFile::ArchiveReadFile(ArchiveStorageReader* reader, const ArchiveNode& node) : m_Reader(reader), m_Node(node)
{
    m_Reader->Retain();
    if (!m_Reader->Open())
    {
        m_Reader->Release();
        m_Reader = nullptr;
    }
}

bool ArchiveReadFile::Close()
{
    if (m_Reader)
    {
        // Close comes before Release, because the release may drop the last reference. Clearing
        // the pointer makes a second call do nothing, which the destructor relies on after an
        // explicit Close.
        m_Reader->Close();
        m_Reader->Release();
        m_Reader = nullptr;
    }
    return true;
}

bool ArchiveReadFile::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    *bytesRead = 0;
    if (!m_Reader || position > Size())
        return false;
    // A read that runs past the end is cut short, not refused: 20 bytes at position 90 of a
    // 100-byte node become 10. The subtraction cannot wrap, since position is at most Size() here.
    uint64_t wanted = std::min(size, Size() - position);
    if (wanted == 0)
    {
        m_Position = position;
        return true;
    }
    bool ok = m_Reader->Read(static_cast<uint64_t>(m_Node.offset) + position, wanted, buffer, bytesRead);
    // The position follows the reported byte count, also when the read failed part way.
    m_Position = position + *bytesRead;
    return ok;
}

bool ArchiveReadFile::Seek(int64_t offset, int origin)
{
    int64_t size = m_Node.size;
    // With size 100 and position 40, an offset of 10 gives 90 for origin 3, 50 for origin 2 and 10
    // for other origins. A refused target leaves the position unchanged.
    int64_t target = origin == 3 ? size - offset : origin == 2 ? static_cast<int64_t>(m_Position) + offset : offset;
    if (target < 0 || target >= size)
        return false;
    m_Position = static_cast<uint64_t>(target);
    return true;
}

ArchiveFileSystem::ArchiveFileSystem(const core::string& mountPoint) : m_MountPoint(mountPoint), m_Readers(kMemFile)
{
    // Paths are joined and cut with a separate slash, so "/game/Data/" is kept as "/game/Data".
    if (!m_MountPoint.empty() && m_MountPoint[m_MountPoint.size() - 1] == '/')
        m_MountPoint.resize(m_MountPoint.size() - 1);
}

ArchiveFileSystem::~ArchiveFileSystem()
{
    // Only readers created by MountArchive are released; those passed to AddReader belong to their
    // caller.
    for (auto& mounted : m_MountedFiles)
        mounted.second->Release();
}

bool ArchiveFileSystem::MountArchive(const core::string& archivePath, const char* nodePrefix)
{
    ArchiveStorageReader* reader = VR_NEW(ArchiveStorageReader, kMemFile)();
    if (reader->Initialize(archivePath, 0) != 0)
    {
        reader->Release();
        return false;
    }
    // The prefix has to be set before AddReader, which builds the map keys from it.
    reader->SetNodePrefix(nodePrefix ? core::string(nodePrefix) : core::string());
    {
        Mutex::AutoLock lock(m_Mutex);
        std::string key(archivePath.c_str(), archivePath.size());
        // The same archive path can be mounted once. The second reader is dropped and the first
        // mount stays as it was.
        if (m_MountedFiles.count(key))
        {
            reader->Close();
            reader->Release();
            return false;
        }
        m_MountedFiles[key] = reader;
        reader->SetArchiveFolder(DeleteLastPathNameComponent(archivePath));
        // AddReader locks m_Mutex again while it is held here, so the mutex must allow repeated
        // locking by one thread.
        AddReader(reader);
    }
    reader->Close();
    return true;
}

bool ArchiveFileSystem::AddReader(ArchiveStorageReader* reader)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Readers.push_back(reader);
    const dynamic_array<ArchiveNode>& nodes = reader->GetNodes();
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        std::string key(reader->GetNodePrefix().c_str());
        key.append(nodes[i].path.c_str());
        // A later reader takes over a key that an earlier one entered. The entry holds an index,
        // so the reader's node list must not change while it is mounted.
        m_Nodes[key] = MountedNode{reader, i};
    }
    return true;
}

bool ArchiveFileSystem::RemoveReader(ArchiveStorageReader* reader)
{
    Mutex::AutoLock lock(m_Mutex);
    auto found = std::find(m_Readers.begin(), m_Readers.end(), reader);
    // Removing a reader that was never added counts as success.
    if (found == m_Readers.end())
        return true;
    for (const ArchiveNode& node : reader->GetNodes())
    {
        std::string key(reader->GetNodePrefix().c_str());
        key.append(node.path.c_str());
        auto entry = m_Nodes.find(key);
        // The key may by now belong to another reader, whose entry must stay. An entry that this
        // reader had taken over from an earlier one is not restored.
        if (entry != m_Nodes.end() && entry->second.reader == reader)
            m_Nodes.erase(entry);
    }
    m_Readers.erase(found);
    return true;
}

bool ArchiveFileSystem::HasReaders() const
{
    Mutex::AutoLock lock(m_Mutex);
    return !m_Readers.empty();
}

// Tries the mount point first, then the archive folders in mount order, and drops one slash after
// the match. With mount point "/game/Data", "/game/Data/level0" gives "level0". A path that
// matches nothing is taken as a key already.
core::string ArchiveFileSystem::RelativePath(const char* path) const
{
    const char* rest = path;
    size_t mountLength = m_MountPoint.size();
    if (std::strncmp(path, m_MountPoint.c_str(), mountLength) == 0)
        rest = path + mountLength;
    else
    {
        Mutex::AutoLock lock(m_Mutex);
        for (ArchiveStorageReader* reader : m_Readers)
        {
            const core::string& folder = reader->GetArchiveFolder();
            if (std::strncmp(path, folder.c_str(), folder.size()) == 0)
            {
                rest = path + folder.size();
                break;
            }
        }
    }
    if (*rest == '/')
        ++rest;
    return core::string(rest);
}

// Call with m_Mutex held and use the result only under that lock: it points into m_Nodes, and
// RemoveReader may erase the entry.
const ArchiveFileSystem::MountedNode* ArchiveFileSystem::FindNode(const std::string& key) const
{
    auto found = m_Nodes.find(key);
    return found == m_Nodes.end() ? nullptr : &found->second;
}

// Tests the mount point and each reader's archive folder, either as text found anywhere in the
// path or as its beginning. An empty folder matches every path in both modes.
bool ArchiveFileSystem::MatchesFolder(const char* path, bool anywhere) const
{
    auto matches = [&](const core::string& folder) {
        return anywhere ? std::strstr(path, folder.c_str()) != nullptr : std::strncmp(path, folder.c_str(), folder.size()) == 0;
    };
    if (matches(m_MountPoint))
        return true;
    Mutex::AutoLock lock(m_Mutex);
    for (ArchiveStorageReader* reader : m_Readers)
        if (matches(reader->GetArchiveFolder()))
            return true;
    return false;
}

bool ArchiveFileSystem::Claims(const char* path) const
{
    // Claims is wider than IsAbsolute: with mount point "Data", the path "x/Data/a" is claimed but
    // is not absolute.
    return MatchesFolder(path, true);
}

bool ArchiveFileSystem::IsAbsolute(const char* path) const
{
    return MatchesFolder(path, false);
}

core::string ArchiveFileSystem::ToAbsolute(const char* path) const
{
    return AppendPathName(m_MountPoint, core::string(path));
}

bool ArchiveFileSystem::Parent(const char* path, core::string& parent) const
{
    // The parent is written even when the result is false, which only says that no node has that
    // key.
    parent = DeleteLastPathNameComponent(core::string(path));
    core::string relative = RelativePath(parent.c_str());
    Mutex::AutoLock lock(m_Mutex);
    return FindNode(relative.c_str()) != nullptr;
}

bool ArchiveFileSystem::IsDirectory(FileSystemEntry& entry)
{
    core::string relative = RelativePath(entry.Path());
    Mutex::AutoLock lock(m_Mutex);
    const MountedNode* found = FindNode(relative.c_str());
    return found && (found->reader->GetNodes()[found->node].flags & kArchiveNodeDirectory);
}

bool ArchiveFileSystem::Exists(FileSystemEntry& entry)
{
    core::string relative = RelativePath(entry.Path());
    Mutex::AutoLock lock(m_Mutex);
    return FindNode(relative.c_str()) != nullptr;
}

bool ArchiveFileSystem::Enumerate(FileSystemEntry& entry, FileEntryInfoList& out, bool recursive, uint32_t filter)
{
    core::string relative = RelativePath(entry.Path());
    std::string directory(relative.c_str());
    if (!directory.empty() && directory.back() == '/')
        directory.pop_back();
    bool absolute = IsAbsolute(entry.Path());
    Mutex::AutoLock lock(m_Mutex);
    // Keys that begin with the same text lie next to each other in the sorted map, so the walk
    // starts at the directory's own key, steps over it and stops at the first key with another
    // beginning. An empty directory lists from the first key.
    auto it = m_Nodes.begin();
    if (!directory.empty())
    {
        it = m_Nodes.find(directory);
        if (it == m_Nodes.end())
            return false;
        ++it;
    }
    size_t childStart = directory.empty() ? 0 : directory.size() + 1;
    for (; it != m_Nodes.end() && it->first.compare(0, directory.size(), directory) == 0; ++it)
    {
        const std::string& key = it->first;
        // A further slash after childStart means a deeper level. For directory "a", childStart is
        // 2: "a/b" is listed, while "a/b/c" has a slash at 3 and is left out unless recursive.
        if (!recursive && key.size() > childStart && key.find('/', childStart) != std::string::npos)
            continue;
        // Entries take the form of the question: an absolute request gets the archive folder put
        // in front, any other gets the bare key.
        std::string listed = absolute ? std::string(it->second.reader->GetArchiveFolder().c_str()) + "/" + key : key;
        FileEntryInfo info;
        std::snprintf(info.path, sizeof(info.path) - 1, "%s", listed.c_str());
        info.isDirectory = (it->second.reader->GetNodes()[it->second.node].flags & kArchiveNodeDirectory) != 0;
        AppendFilteredEntry(out, info, filter);
    }
    return true;
}

namespace
{
ArchiveReadFile* FileOf(FileSystemEntry& entry)
{
    // The cast holds because Open is what stores the handle in this handler's entries. It is null
    // for an entry that is not open.
    return static_cast<ArchiveReadFile*>(entry.m_FileHandle);
}
}

bool ArchiveFileSystem::Open(FileSystemEntry& entry, FilePermission mode, uint32_t)
{
    if (mode != kFileRead)
        return false;
    core::string relative = RelativePath(entry.Path());
    Mutex::AutoLock lock(m_Mutex);
    const MountedNode* found = FindNode(relative.c_str());
    if (!found)
        return false;
    // Created under the lock, since found points into the map. Afterwards the file lives on its
    // own node copy and reader reference, even if the reader is removed from the map.
    ArchiveReadFile* file = VR_NEW(ArchiveReadFile, kMemFile)(found->reader, found->reader->GetNodes()[found->node]);
    if (!file->IsOpen())
    {
        DeleteWithLabel(file, kMemFile);
        entry.m_LastError = kFileErrorFailed;
        return false;
    }
    FileSystemHandler::BindEntry(entry);
    entry.m_FileHandle = file;
    return true;
}

bool ArchiveFileSystem::ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* read)
{
    ArchiveReadFile* file = FileOf(entry);
    // The comma expression zeroes the count and yields false, so callers never see a stale count
    // for an entry that is not open.
    return file ? file->ReadAt(position, size, buffer, read) : (*read = 0, false);
}

bool ArchiveFileSystem::Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* read)
{
    ArchiveReadFile* file = FileOf(entry);
    return file ? file->Read(size, buffer, read) : (*read = 0, false);
}

bool ArchiveFileSystem::Close(FileSystemEntry& entry)
{
    ArchiveReadFile* file = FileOf(entry);
    if (!file)
        return false;
    // The destructor closes the file, which gives back the open count and the reader reference.
    DeleteWithLabel(file, kMemFile);
    entry.m_FileHandle = nullptr;
    entry.m_LastError = kFileErrorNone;
    return true;
}

bool ArchiveFileSystem::Seek(FileSystemEntry& entry, int64_t offset, int origin)
{
    ArchiveReadFile* file = FileOf(entry);
    return file && file->Seek(offset, origin);
}

uint64_t ArchiveFileSystem::Position(FileSystemEntry& entry)
{
    ArchiveReadFile* file = FileOf(entry);
    return file ? file->Position() : 0;
}

uint64_t ArchiveFileSystem::Size(FileSystemEntry& entry)
{
    // An open file answers from its own node; otherwise the size comes from the map, with 0 for an
    // unknown path.
    if (ArchiveReadFile* file = FileOf(entry))
        return file->Size();
    core::string relative = RelativePath(entry.Path());
    Mutex::AutoLock lock(m_Mutex);
    const MountedNode* found = FindNode(relative.c_str());
    return found ? static_cast<uint64_t>(found->reader->GetNodes()[found->node].size) : 0;
}

namespace
{
// The archive in front of the local file system, for the data folder only.
class PlayerDataChain : public HandlerChain
{
public:
    explicit PlayerDataChain(ArchiveFileSystem* archive) : m_Archive(archive)
    {
        Add(&GetFileSystem().GetLocalFileSystem());
        Add(archive);
    }
    // The chain owns the archive handler, so deleting the chain ends the archive mount too.
    ~PlayerDataChain() override { DeleteWithLabel(m_Archive, kMemFile); }
    bool Claims(const char* path) const override { return m_Archive->Claims(path); }

private:
    ArchiveFileSystem* m_Archive;
};

// Null while no player archive is mounted; at most one is mounted at a time.
PlayerDataChain* gPlayerData = nullptr;
}

bool MountPlayerDataArchive(const core::string& dataFolder)
{
    core::string archivePath = AppendPathName(dataFolder, "data.voror3d");
    // A player started again on other data replaces the earlier mount.
    UnmountPlayerDataArchive();
    // The earlier mount is already gone at this point, so a false result from here on leaves no
    // archive mounted.
    if (!FileSystemEntry(archivePath.c_str()).Exists())
        return false;
    ArchiveFileSystem* archive = VR_NEW(ArchiveFileSystem, kMemFile)(dataFolder);
    if (!archive->MountArchive(archivePath, nullptr))
    {
        // Until the chain takes it over, the handler has to be deleted here.
        DeleteWithLabel(archive, kMemFile);
        return false;
    }
    gPlayerData = VR_NEW(PlayerDataChain, kMemFile)(archive);
    GetFileSystem().Mount(gPlayerData);
    return true;
}

void UnmountPlayerDataArchive()
{
    if (!gPlayerData)
        return;
    // The chain leaves the file system before it is deleted, so no path is sent to a dead handler.
    GetFileSystem().Unmount(gPlayerData);
    DeleteWithLabel(gPlayerData, kMemFile);
    gPlayerData = nullptr;
}
