#pragma once

#include <cstddef>
#include <cstdint>
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Core/String.h"

class FileSystemHandler;

enum FilePermission
{
    kFileRead = 0,
    kFileWrite = 1,       // create or truncate
    kFileReadWrite = 2,   // created when missing
    kFileAppend = 3
};

enum FileLockMode
{
    kFileLockNone = 0,      // releases the lock and closes
    kFileLockShared = 1,
    kFileLockExclusive = 2
};

enum FileBehaviourFlags
{
    kFileRetryOpen = 1 << 1 // retry a failing open for about a second
};

// A path (at most kMaxPath - 1 characters) and the handler that owns it.
class FileSystemEntry
{
public:
    enum { kMaxPath = 1040 };

    explicit FileSystemEntry(const char* path);
    FileSystemEntry(const FileSystemEntry& other);
    FileSystemEntry& operator=(const FileSystemEntry& other);

    const char* Path() const { return m_Path; }
    FileSystemHandler* Handler() const { return m_Handler; }
    bool IsTruncated() const { return m_Truncated; }

    int64_t Size() const; // -1 when it cannot be queried
    bool IsDirectory() const;
    bool Exists() const;
    bool IsLocked() const;
    bool SetFlags(uint32_t mask, uint32_t flags) const;
    bool CreateAsDirectory() const;

private:
    char m_Path[kMaxPath];
    FileSystemHandler* m_Handler;
    bool m_Truncated;
};

struct FileSystemListEntry
{
    core::string path;
    bool isDirectory = false;
    bool isSymbolicLink = false;
    bool isHidden = false;
};

// An open file over an entry.
class FileAccessor
{
public:
    FileAccessor() = default;
    ~FileAccessor() { Close(); }
    FileAccessor(const FileAccessor&) = delete;
    FileAccessor& operator=(const FileAccessor&) = delete;

    bool Open(const FileSystemEntry& entry, FilePermission permission, uint32_t behaviour);
    bool Read(uint64_t length, void* buffer, uint64_t* bytesRead);
    bool ReadAt(uint64_t position, uint64_t length, void* buffer, uint64_t* bytesRead);
    bool Write(uint64_t length, const void* buffer, uint64_t* bytesWritten);
    bool WriteAt(uint64_t position, uint64_t length, const void* buffer, uint64_t* bytesWritten);
    bool Lock(FileLockMode mode);
    bool Close();
    bool IsOpen() const { return m_Descriptor >= 0; }

private:
    int m_Descriptor = -1;
};

// A mounted handler claims the paths it serves; the local file system serves
// the rest.
class FileSystemHandler
{
public:
    virtual ~FileSystemHandler() {}
    virtual bool Claims(const char* path) const = 0;
    virtual bool IsAbsolutePath(const char* path) const = 0;
    virtual int64_t Size(const char* path) const = 0;
    virtual bool IsDirectory(const char* path) const = 0;
    virtual bool Exists(const char* path) const = 0;
    virtual bool IsLocked(const char* path) const = 0;
    virtual bool SetFlags(const char* path, uint32_t mask, uint32_t flags) const = 0;
    virtual bool CreateAsDirectory(const char* path) const = 0;
    virtual bool Delete(const char* path, bool recursive) const = 0;
    virtual bool Enumerate(const char* path, dynamic_array<FileSystemListEntry>& out, bool recursive) const = 0;
    // A descriptor usable with read/write/pread, or -1.
    virtual int Open(const char* path, FilePermission permission) const = 0;
};

class FileSystem
{
public:
    FileSystem();
    ~FileSystem();

    void Mount(FileSystemHandler* handler);
    void Unmount(FileSystemHandler* handler);
    FileSystemHandler* HandlerFor(const char* path) const;

    core::string ToAbsolute(const core::string& path) const;
    bool IsAbsolutePath(const core::string& path) const;
    // Returns the previous current directory.
    core::string SetCurrentDirectory(const core::string& path);
    core::string GetCurrentDirectory() const;
    core::string GetErrorText() const;
    bool Delete(const FileSystemEntry& entry, bool recursive) const;
    bool Enumerate(const FileSystemEntry& entry, dynamic_array<FileSystemListEntry>& out, bool recursive, uint32_t flags) const;

private:
    struct Impl;
    Impl* m_Impl;
};

FileSystem& GetFileSystem();
