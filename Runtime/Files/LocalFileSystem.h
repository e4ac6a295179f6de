#pragma once

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/PathNameUtility.h"

// The device's own files and folders, over POSIX calls and stdio streams; the
// handler of every path no mounted handler claims.
class LocalFileSystemPosix : public FileSystemHandler
{
public:
    bool Open(FileSystemEntry& entry, FilePermission mode, uint32_t flags) override;
    bool ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* read) override;
    bool Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* read) override;
    bool WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* data, uint64_t* written) override;
    bool Write(FileSystemEntry& entry, uint64_t size, const void* data, uint64_t* written) override;
    bool Close(FileSystemEntry& entry) override;
    bool Seek(FileSystemEntry& entry, int64_t offset, int origin) override;
    uint64_t Position(FileSystemEntry& entry) override;
    bool Truncate(FileSystemEntry& entry, uint64_t size) override;
    uint64_t Size(FileSystemEntry& entry) override;
    bool Claims(const char*) const override { return true; }
    core::string ToAbsolute(const char* path) const override;
    bool IsAbsolute(const char* path) const override { return path && path[0] == '/'; }
    const char* Name() const override { return "Local"; }
    bool Parent(const char* path, core::string& parent) const override;
    const char* LastPathComponent(const char* path) const override { return LastPathComponentOf(path); }
    bool IsDirectory(FileSystemEntry& entry) override;
    bool HasFlagBit2(FileSystemEntry&) override { return false; }
    bool IsSymbolicLink(FileSystemEntry& entry) override;
    FileTime LastModified(FileSystemEntry& entry) override;
    bool IsLocked(FileSystemEntry& entry) override;
    // No backup-exclusion attribute on this platform: nothing changes.
    bool SetFlags(FileSystemEntry&, uint32_t, uint32_t) override { return true; }
    bool CreateFile(FileSystemEntry& entry) override;
    bool CreateDirectory(FileSystemEntry& entry) override;
    bool Delete(FileSystemEntry& entry, bool recursive) override;
    bool Canonicalize(const char* path, FileSystemEntry& out) override;
    bool Lock(FileSystemEntry& entry, int mode) override;
    bool Copy(FileSystemEntry& from, FileSystemEntry& to) override;
    bool Move(FileSystemEntry& from, FileSystemEntry& to) override;
    bool Enumerate(FileSystemEntry& entry, FileEntryInfoList& out, bool recursive, uint32_t filter) override;
    bool Touch(FileSystemEntry& entry) override;
    bool Exists(FileSystemEntry& entry) override;

    // The application's well-known folders.
    static void SetApplicationPath(const char* path);
    // The folder the player reads its data from, made absolute against the
    // working folder; empty goes back to the application's folder joined with "Data".
    static void SetDataFolder(const char* path);
    core::string ApplicationPath() const;
    core::string DataFolderBase() const;
    core::string DataFolder() const;
    core::string ManagedFolder() const;
    core::string CachesFolder() const;
    core::string UserDataFolder() const { return UserConfigFolder(); }
    core::string UserConfigFolder() const;
    core::string CurrentDirectory() const { return core::string(); }
    // False (and a console line) when the file system of the path cannot tell.
    bool FreeSpace(const char* path, uint64_t& bytes) const;

private:
    core::string HomeFolder() const;
    mutable core::string m_HomeFolder;
};

// The last system error of this thread's file operations, for messages.
void SetLastFileSystemErrno(int error);
