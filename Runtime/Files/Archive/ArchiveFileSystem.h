#pragma once

#include <cstdint>
#include <map>
#include <string>
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Core/String.h"
#include "Runtime/Files/Archive/ArchiveStorageHeader.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Threads/Mutex.h"

class ArchiveStorageReader;

// One open node of an archive: positioned reads of its bytes. Holds a
// reference and an open count of its reader while open.
class ArchiveReadFile : public IFile
{
public:
    ArchiveReadFile(ArchiveStorageReader* reader, const ArchiveNode& node);
    ~ArchiveReadFile() override { Close(); }
    ArchiveReadFile(const ArchiveReadFile&) = delete;
    ArchiveReadFile& operator=(const ArchiveReadFile&) = delete;

    bool IsOpen() const override { return m_Reader != nullptr; }
    bool Close() override;
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool Read(uint64_t size, void* buffer, uint64_t* bytesRead) override { return ReadAt(m_Position, size, buffer, bytesRead); }
    bool WriteAt(uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(uint64_t, const void*, uint64_t*) override { return false; }
    // Origins: 1 from the start, 2 from the current position, 3 back from the end.
    bool Seek(int64_t offset, int origin) override;
    uint64_t Position() const override { return m_Position; }
    bool Truncate(uint64_t) override { return false; }
    uint64_t Size() const override { return static_cast<uint64_t>(m_Node.size); }

private:
    ArchiveStorageReader* m_Reader;
    ArchiveNode m_Node;
    uint64_t m_Position = 0;
};

// Makes the nodes of mounted archives visible as read-only files under a
// mount point (or under the folder of a mounted archive file).
class ArchiveFileSystem : public FileSystemHandler
{
public:
    explicit ArchiveFileSystem(const core::string& mountPoint);
    ~ArchiveFileSystem() override;

    // Opens the archive file and enters its nodes; the handler owns it.
    bool MountArchive(const core::string& archivePath, const char* nodePrefix);
    // Enters a reader its caller keeps owning; RemoveReader before it dies.
    bool AddReader(ArchiveStorageReader* reader);
    bool RemoveReader(ArchiveStorageReader* reader);
    bool HasReaders() const;
    // The node key of a path.
    core::string RelativePath(const char* path) const;

    bool Open(FileSystemEntry& entry, FilePermission mode, uint32_t flags) override;
    bool ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* read) override;
    bool Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* read) override;
    bool WriteAt(FileSystemEntry&, uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(FileSystemEntry&, uint64_t, const void*, uint64_t*) override { return false; }
    bool Close(FileSystemEntry& entry) override;
    bool Seek(FileSystemEntry& entry, int64_t offset, int origin) override;
    uint64_t Position(FileSystemEntry& entry) override;
    bool Truncate(FileSystemEntry&, uint64_t) override { return false; }
    uint64_t Size(FileSystemEntry& entry) override;

    bool Claims(const char* path) const override;
    core::string ToAbsolute(const char* path) const override;
    bool IsAbsolute(const char* path) const override;
    const char* Name() const override { return "Archive"; }
    bool Parent(const char* path, core::string& parent) const override;
    const char* LastPathComponent(const char* path) const override { return path; }
    bool IsDirectory(FileSystemEntry& entry) override;
    bool HasFlagBit2(FileSystemEntry&) override { return false; }
    bool IsSymbolicLink(FileSystemEntry&) override { return false; }
    FileTime LastModified(FileSystemEntry&) override { return 0; }
    bool IsLocked(FileSystemEntry&) override { return false; }
    bool CreateDirectory(FileSystemEntry&) override { return false; }
    bool Delete(FileSystemEntry&, bool) override { return false; }
    bool DeleteAll(FileSystemEntry&) override { return false; }
    bool Canonicalize(const char*, FileSystemEntry&) override { return false; }
    bool Lock(FileSystemEntry&, int) override { return false; }
    bool Copy(FileSystemEntry&, FileSystemEntry&) override { return false; }
    bool Enumerate(FileSystemEntry& entry, FileEntryInfoList& out, bool recursive, uint32_t filter) override;
    bool Touch(FileSystemEntry&) override { return false; }
    bool Exists(FileSystemEntry& entry) override;

private:
    struct MountedNode
    {
        ArchiveStorageReader* reader;
        size_t node;
    };
    const MountedNode* FindNode(const std::string& key) const;
    bool MatchesFolder(const char* path, bool anywhere) const;

    core::string m_MountPoint;
    dynamic_array<ArchiveStorageReader*> m_Readers;
    std::map<std::string, ArchiveStorageReader*> m_MountedFiles;
    mutable Mutex m_Mutex;
    std::map<std::string, MountedNode> m_Nodes;
};

// Mounts "data.voror3d" of the data folder over that folder when it exists:
// its nodes then answer for the folder's files, the local file system for
// the rest.
bool MountPlayerDataArchive(const core::string& dataFolder);
void UnmountPlayerDataArchive();
