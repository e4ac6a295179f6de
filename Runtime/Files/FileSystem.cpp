#include "Runtime/Files/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include "Runtime/Threads/Mutex.h"

namespace
{
thread_local int tLastError = 0;

bool Fail()
{
    tLastError = errno;
    return false;
}

class LocalFileSystem : public FileSystemHandler
{
public:
    bool Claims(const char*) const override { return true; }
    bool IsAbsolutePath(const char* path) const override { return path[0] == '/'; }

    int64_t Size(const char* path) const override
    {
        struct stat st;
        if (stat(path, &st) != 0)
            return Fail(), -1;
        return static_cast<int64_t>(st.st_size);
    }
    bool IsDirectory(const char* path) const override
    {
        struct stat st;
        return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
    }
    bool Exists(const char* path) const override
    {
        struct stat st;
        return stat(path, &st) == 0;
    }
    bool IsLocked(const char* path) const override
    {
        if (IsDirectory(path))
        {
            dynamic_array<FileSystemListEntry> entries;
            Enumerate(path, entries, true);
            for (const FileSystemListEntry& e : entries)
                if (!e.isDirectory && IsLocked(e.path.c_str()))
                    return true;
            return false;
        }
        int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return true;
        bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0;
        close(fd);
        return locked;
    }
    // Device backup exclusion has no counterpart here.
    bool SetFlags(const char*, uint32_t, uint32_t) const override { return true; }
    bool CreateAsDirectory(const char* path) const override { return mkdir(path, 0755) == 0 || Fail(); }

    bool Delete(const char* path, bool recursive) const override
    {
        struct stat st;
        if (lstat(path, &st) != 0)
            return Fail();
        if (!S_ISDIR(st.st_mode))
            return unlink(path) == 0 || Fail();
        if (recursive)
        {
            dynamic_array<FileSystemListEntry> entries;
            ListDirectory(path, entries, false, true);
            for (const FileSystemListEntry& e : entries)
                if (!Delete(e.path.c_str(), true))
                    return false;
        }
        return rmdir(path) == 0 || Fail();
    }

    bool Enumerate(const char* path, dynamic_array<FileSystemListEntry>& out, bool recursive) const override
    {
        return ListDirectory(path, out, recursive, false);
    }

    int Open(const char* path, FilePermission permission) const override
    {
        static const int kFlags[] = {O_RDONLY, O_WRONLY | O_CREAT | O_TRUNC, O_RDWR | O_CREAT, O_WRONLY | O_CREAT | O_APPEND};
        int fd = open(path, kFlags[permission] | O_CLOEXEC, 0644);
        if (fd < 0)
            Fail();
        return fd;
    }

private:
    // Hidden entries ('.' names) are listed only when deleting.
    bool ListDirectory(const char* path, dynamic_array<FileSystemListEntry>& out, bool recursive, bool includeHidden) const
    {
        DIR* dir = opendir(path);
        if (!dir)
            return Fail();
        while (dirent* d = readdir(dir))
        {
            if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0)
                continue;
            bool hidden = d->d_name[0] == '.';
            if (hidden && !includeHidden)
                continue;
            FileSystemListEntry e;
            e.path = path;
            if (e.path.empty() || e.path[e.path.size() - 1] != '/')
                e.path.push_back('/');
            e.path.append(d->d_name);
            struct stat st;
            if (lstat(e.path.c_str(), &st) == 0)
            {
                e.isSymbolicLink = S_ISLNK(st.st_mode);
                e.isDirectory = S_ISDIR(st.st_mode);
            }
            e.isHidden = hidden;
            out.push_back(e);
            if (recursive && e.isDirectory && !e.isSymbolicLink)
                ListDirectory(e.path.c_str(), out, true, includeHidden);
        }
        closedir(dir);
        return true;
    }
};
}

struct FileSystem::Impl
{
    LocalFileSystem local;
    dynamic_array<FileSystemHandler*> mounted;
    mutable Mutex mutex;
    char currentDirectory[FileSystemEntry::kMaxPath] = {};
};

FileSystem::FileSystem() : m_Impl(new Impl())
{
}

FileSystem::~FileSystem()
{
    delete m_Impl;
}

FileSystem& GetFileSystem()
{
    static FileSystem fileSystem;
    return fileSystem;
}

void FileSystem::Mount(FileSystemHandler* handler)
{
    Mutex::AutoLock lock(m_Impl->mutex);
    m_Impl->mounted.push_back(handler);
}

void FileSystem::Unmount(FileSystemHandler* handler)
{
    Mutex::AutoLock lock(m_Impl->mutex);
    for (size_t i = 0; i < m_Impl->mounted.size(); ++i)
    {
        if (m_Impl->mounted[i] == handler)
        {
            m_Impl->mounted.erase(m_Impl->mounted.begin() + i);
            return;
        }
    }
}

FileSystemHandler* FileSystem::HandlerFor(const char* path) const
{
    Mutex::AutoLock lock(m_Impl->mutex);
    for (size_t i = m_Impl->mounted.size(); i > 0; --i)
        if (m_Impl->mounted[i - 1]->Claims(path))
            return m_Impl->mounted[i - 1];
    return &m_Impl->local;
}

core::string FileSystem::ToAbsolute(const core::string& path) const
{
    FileSystemHandler* handler = HandlerFor(path.c_str());
    if (handler != &m_Impl->local || m_Impl->local.IsAbsolutePath(path.c_str()))
        return path;
    core::string base = GetCurrentDirectory();
    if (base.empty())
    {
        char cwd[FileSystemEntry::kMaxPath];
        if (getcwd(cwd, sizeof(cwd)))
            base = cwd;
    }
    if (path.empty())
        return base;
    if (!base.empty() && base[base.size() - 1] != '/')
        base.push_back('/');
    base.append(path);
    return base;
}

bool FileSystem::IsAbsolutePath(const core::string& path) const
{
    {
        Mutex::AutoLock lock(m_Impl->mutex);
        for (size_t i = m_Impl->mounted.size(); i > 0; --i)
            if (m_Impl->mounted[i - 1]->IsAbsolutePath(path.c_str()))
                return true;
    }
    return m_Impl->local.IsAbsolutePath(path.c_str());
}

core::string FileSystem::SetCurrentDirectory(const core::string& path)
{
    Mutex::AutoLock lock(m_Impl->mutex);
    core::string previous(m_Impl->currentDirectory, kMemString);
    std::snprintf(m_Impl->currentDirectory, sizeof(m_Impl->currentDirectory), "%s", path.c_str());
    return previous;
}

core::string FileSystem::GetCurrentDirectory() const
{
    Mutex::AutoLock lock(m_Impl->mutex);
    return core::string(m_Impl->currentDirectory, kMemString);
}

core::string FileSystem::GetErrorText() const
{
    return tLastError ? core::string(std::strerror(tLastError), kMemString) : core::string(kMemString);
}

bool FileSystem::Delete(const FileSystemEntry& entry, bool recursive) const
{
    return entry.Handler()->Delete(entry.Path(), recursive);
}

bool FileSystem::Enumerate(const FileSystemEntry& entry, dynamic_array<FileSystemListEntry>& out, bool recursive, uint32_t) const
{
    return entry.Handler()->Enumerate(entry.Path(), out, recursive);
}

FileSystemEntry::FileSystemEntry(const char* path)
{
    size_t n = std::strlen(path);
    m_Truncated = n >= sizeof(m_Path);
    std::snprintf(m_Path, sizeof(m_Path), "%s", path);
    m_Handler = GetFileSystem().HandlerFor(m_Path);
}

FileSystemEntry::FileSystemEntry(const FileSystemEntry& other)
{
    *this = other;
}

FileSystemEntry& FileSystemEntry::operator=(const FileSystemEntry& other)
{
    std::memcpy(m_Path, other.m_Path, sizeof(m_Path));
    m_Handler = other.m_Handler;
    m_Truncated = other.m_Truncated;
    return *this;
}

int64_t FileSystemEntry::Size() const { return m_Handler->Size(m_Path); }
bool FileSystemEntry::IsDirectory() const { return m_Handler->IsDirectory(m_Path); }
bool FileSystemEntry::Exists() const { return !m_Truncated && m_Handler->Exists(m_Path); }
bool FileSystemEntry::IsLocked() const { return m_Handler->IsLocked(m_Path); }
bool FileSystemEntry::SetFlags(uint32_t mask, uint32_t flags) const { return m_Handler->SetFlags(m_Path, mask, flags); }
bool FileSystemEntry::CreateAsDirectory() const { return !m_Truncated && m_Handler->CreateAsDirectory(m_Path); }

bool FileAccessor::Open(const FileSystemEntry& entry, FilePermission permission, uint32_t)
{
    Close();
    // A path cut to fit would name another file.
    if (entry.IsTruncated())
        return false;
    m_Descriptor = entry.Handler()->Open(entry.Path(), permission);
    return m_Descriptor >= 0;
}

namespace
{
// Repeats a transfer until `length` bytes moved; `step` moves the next piece
// from `offset` and returns what the system call returned. A read ends early
// at the end of the file; a write that moves nothing has failed.
template<class Step>
bool TransferAll(uint64_t length, uint64_t* done, bool isRead, Step step)
{
    *done = 0;
    while (*done < length)
    {
        ssize_t n = step(*done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || (n == 0 && !isRead))
            return Fail();
        if (n == 0)
            break;
        *done += static_cast<uint64_t>(n);
    }
    return true;
}
}

bool FileAccessor::Read(uint64_t length, void* buffer, uint64_t* bytesRead)
{
    char* out = static_cast<char*>(buffer);
    return TransferAll(length, bytesRead, true, [&](uint64_t at) { return read(m_Descriptor, out + at, length - at); });
}

bool FileAccessor::ReadAt(uint64_t position, uint64_t length, void* buffer, uint64_t* bytesRead)
{
    char* out = static_cast<char*>(buffer);
    return TransferAll(length, bytesRead, true,
        [&](uint64_t at) { return pread(m_Descriptor, out + at, length - at, static_cast<off_t>(position + at)); });
}

bool FileAccessor::Write(uint64_t length, const void* buffer, uint64_t* bytesWritten)
{
    const char* in = static_cast<const char*>(buffer);
    return TransferAll(length, bytesWritten, false, [&](uint64_t at) { return write(m_Descriptor, in + at, length - at); });
}

bool FileAccessor::WriteAt(uint64_t position, uint64_t length, const void* buffer, uint64_t* bytesWritten)
{
    const char* in = static_cast<const char*>(buffer);
    return TransferAll(length, bytesWritten, false,
        [&](uint64_t at) { return pwrite(m_Descriptor, in + at, length - at, static_cast<off_t>(position + at)); });
}

bool FileAccessor::Lock(FileLockMode mode)
{
    if (mode == kFileLockNone)
        return Close();
    return flock(m_Descriptor, (mode == kFileLockShared ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0 || Fail();
}

bool FileAccessor::Close()
{
    if (m_Descriptor < 0)
        return true;
    int result = close(m_Descriptor);
    m_Descriptor = -1;
    return result == 0 || Fail();
}
