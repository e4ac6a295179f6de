#pragma once

#include "Runtime/Core/String.h"
#include "Runtime/Files/FileSystem.h"

class ArchiveFileSystem;
class ArchiveStorageReader;

// The "archive:/" path space: every loaded asset bundle's archive is mounted
// here and its nodes are served by one archive file system kept inside. The
// handler is in the global file system only while it serves archives.
class AssetBundleFileSystem : public FileSystemHandler
{
public:
    static AssetBundleFileSystem& Get();
    // For engine shutdown: unmounts and destroys the global instance.
    static void Destroy();

    // The reader keeps its node prefix; its reference stays with the caller.
    bool MountArchive(ArchiveStorageReader* reader);
    void UnmountArchive(ArchiveStorageReader* reader);
    bool IsMounted() const { return m_Mounted; }
    ArchiveFileSystem* GetArchiveFileSystem() const { return m_Archives; }

    // Entries under "archive:/" are handed to the inner archive file system
    // (the local one before any archive is mounted); this handler only binds.
    void BindEntry(FileSystemEntry& entry) override;
    bool Claims(const char* path) const override;
    bool IsAbsolute(const char* path) const override { return Claims(path); }
    core::string ToAbsolute(const char* path) const override;
    const char* Name() const override { return "ArchiveRedirect"; }

    bool Open(FileSystemEntry&, FilePermission, uint32_t) override { return false; }
    bool ReadAt(FileSystemEntry&, uint64_t, uint64_t, void*, uint64_t*) override { return false; }
    bool Read(FileSystemEntry&, uint64_t, void*, uint64_t*) override { return false; }
    bool WriteAt(FileSystemEntry&, uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(FileSystemEntry&, uint64_t, const void*, uint64_t*) override { return false; }
    bool Close(FileSystemEntry&) override { return false; }
    bool Seek(FileSystemEntry&, int64_t, int) override { return false; }
    uint64_t Position(FileSystemEntry&) override { return 0; }
    bool Truncate(FileSystemEntry&, uint64_t) override { return false; }
    uint64_t Size(FileSystemEntry&) override { return 0; }
    bool IsDirectory(FileSystemEntry&) override { return false; }
    bool CreateDirectory(FileSystemEntry&) override { return false; }
    bool Delete(FileSystemEntry&, bool) override { return false; }
    bool Enumerate(FileSystemEntry&, FileEntryInfoList&, bool, uint32_t) override { return false; }
    bool Exists(FileSystemEntry&) override { return false; }

    static const char* const kMountPoint;

private:
    AssetBundleFileSystem() = default;
    ~AssetBundleFileSystem() override;
    void UnmountIfUnused();

    ArchiveFileSystem* m_Archives = nullptr;
    bool m_Mounted = false;
};
