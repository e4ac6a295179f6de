/*
 * Declares a file object that owns its entry and accessor, plus helpers that take plain paths.
 * Sequential and positioned calls share the object's one position, so a positioned read also
 * decides where the next sequential call starts. The destructor closes the file, and a closed
 * object may be opened again.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include "Runtime/Core/String.h"
#include "Runtime/Files/FileSystem.h"

// Sequential and positioned access to one file.
class File
{
public:
    File() = default;
    ~File() { Close(); }
    // A copy would hold the same two pointers, and both objects would delete them.
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool Open(const core::string& path, FilePermission permission, uint32_t behaviour = 0);
    bool Open(const FileSystemEntry& entry, FilePermission permission, uint32_t behaviour = 0);
    bool Close();
    // Tells that both objects exist, which a successful Open ensures and Close undoes.
    bool IsOpen() const { return m_Entry && m_Accessor; }

    uint64_t Read(void* buffer, uint64_t size);
    uint64_t ReadAt(uint64_t position, void* buffer, uint64_t size);
    // True only when every byte was written.
    bool Write(const void* buffer, uint64_t size);
    uint64_t GetLength() const;
    bool Lock(FileLockMode mode);
    uint64_t GetPosition() const { return m_Position; }

private:
    // Owned, like the accessor; both are null while no file is open.
    FileSystemEntry* m_Entry = nullptr;
    FileAccessor* m_Accessor = nullptr;
    uint64_t m_Position = 0;
};

// Says what is cut from the front of listed paths: the current directory, the given base, or
// nothing.
enum FolderNaming
{
    kFolderNamingRelativeToCurrent = 0,
    kFolderNamingRelativeToBase = 1,
    kFolderNamingFull = 2
};

core::string PathToAbsolutePath(const core::string& path);
bool IsAbsoluteFilePath(const core::string& path);
bool IsDirectoryCreated(const core::string& path);
bool IsFileCreated(const core::string& path);
bool PathExists(const core::string& path);
bool IsPathLocked(const core::string& path);
uint64_t GetFileLength(const core::string& path);
bool CreateDirectory(const core::string& path);
bool DeleteFileOrDirectory(const core::string& path);
bool SetFileFlags(const core::string& path, uint32_t mask, uint32_t flags);
bool GetFolderContentsAtPath(const core::string& path, std::set<core::string>& out, FolderNaming naming, const core::string& base);
bool ReadStringFromFile(core::string& out, const core::string& path);
// False unless all `length` bytes at `position` arrived.
bool ReadFromFile(const core::string& path, void* buffer, uint64_t position, uint64_t length);
bool WriteBytesToFile(const void* data, uint64_t size, const core::string& path);
core::string SetCurrentDirectory(const core::string& path);
void ResetCurrentDirectory();
