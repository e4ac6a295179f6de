// A folder as a user without write permission on it meets it: nothing in it
// can be deleted, created or renamed, and the folder itself cannot be removed;
// the files already there still open for reading and writing. The tests run
// as root, whom the real permission bits do not stop, so the file layer's
// handler for the folder refuses in their place.
#pragma once

#include <cstring>
#include <string>

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LocalFileSystem.h"

namespace testsupport
{
class NoWriteFolder : public LocalFileSystemPosix
{
public:
    explicit NoWriteFolder(std::string folder) : m_Folder(std::move(folder)) { m_Mounted = GetFileSystem().Mount(this); }
    ~NoWriteFolder() override { Lift(); }
    NoWriteFolder(const NoWriteFolder&) = delete;
    NoWriteFolder& operator=(const NoWriteFolder&) = delete;

    bool Mounted() const { return m_Mounted; }
    // The permission comes back: the folder's paths go to the local handler again.
    void Lift()
    {
        if (m_Mounted)
            GetFileSystem().Unmount(this);
        m_Mounted = false;
    }

    bool Claims(const char* path) const override
    {
        const size_t n = m_Folder.size();
        return path && std::strncmp(path, m_Folder.c_str(), n) == 0 && (path[n] == '\0' || path[n] == '/');
    }
    const char* Name() const override { return "NoWrite"; }
    bool Open(FileSystemEntry& entry, FilePermission mode, uint32_t flags) override
    {
        if (mode != kFileRead && !Exists(entry))
            return Refuse(entry);
        return LocalFileSystemPosix::Open(entry, mode, flags);
    }
    bool CreateFile(FileSystemEntry& entry) override { return Refuse(entry); }
    bool CreateDirectory(FileSystemEntry& entry) override { return Refuse(entry); }
    bool Delete(FileSystemEntry& entry, bool) override { return Refuse(entry); }
    bool DeleteAll(FileSystemEntry& entry) override { return Refuse(entry); }
    bool Move(FileSystemEntry& from, FileSystemEntry&) override { return Refuse(from); }
    bool Copy(FileSystemEntry& from, FileSystemEntry&) override { return Refuse(from); }
    bool Touch(FileSystemEntry& entry) override { return Refuse(entry); }

private:
    static bool Refuse(FileSystemEntry& entry)
    {
        entry.m_LastError = kFileErrorAccessDenied;
        return false;
    }

    std::string m_Folder;
    bool m_Mounted = false;
};
} // namespace testsupport
