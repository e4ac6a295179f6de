/*
 * Carries out file operations with stdio streams and POSIX calls. Open puts a FILE* into the
 * entry's m_FileHandle, the stream calls reach it through Stream, and Close takes it out again;
 * calls such as Exists or Delete work on the entry's path and need no open stream. Failed system
 * calls mostly go through Fail, which turns errno into the entry's m_LastError. The folder queries
 * build on two static paths, filled by SetApplicationPath and SetDataFolder, and on environment
 * variables.
 */
#include "Runtime/Files/LocalFileSystem.h"
#include "utils/RegularFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utime.h>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/ApplicationIdentity.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Both start empty and are shared by all instances without a lock, so set them before other
// threads ask for folders. A path longer than the buffer is cut.
char gApplicationPath[FileSystemEntry::kMaxPath];
char gDataFolder[FileSystemEntry::kMaxPath];

FILE* Stream(FileSystemEntry& entry)
{
    return static_cast<FILE*>(entry.m_FileHandle);
}

// Reads errno, so call it straight after the failing call, before anything else can change it. The
// result is false in each case, which lets callers write "call() == 0 || Fail(entry)".
bool Fail(FileSystemEntry& entry)
{
    SetLastFileSystemErrno(errno);
    entry.m_LastError = FileErrorFromErrno(errno);
    return false;
}

bool Succeed(FileSystemEntry& entry)
{
    entry.m_LastError = kFileErrorNone;
    return true;
}

bool StatOf(const char* path, struct stat& st, bool followLinks = true)
{
    return (followLinks ? stat(path, &st) : lstat(path, &st)) == 0;
}
}

void LocalFileSystemPosix::SetApplicationPath(const char* path)
{
    std::snprintf(gApplicationPath, sizeof(gApplicationPath), "%s", path);
}

void LocalFileSystemPosix::SetDataFolder(const char* path)
{
    gDataFolder[0] = '\0';
    if (path == nullptr || path[0] == '\0')
        return;
    // Scripts hand the folder to other programs and libraries: it has to
    // name the same place whatever the process's working folder later is.
    char working[FileSystemEntry::kMaxPath];
    if (path[0] == '/' || getcwd(working, sizeof(working)) == nullptr)
        std::snprintf(gDataFolder, sizeof(gDataFolder), "%s", path);
    else
        std::snprintf(gDataFolder, sizeof(gDataFolder), "%s", AppendPathName(core::string(working), core::string(path)).c_str());
}

bool LocalFileSystemPosix::Open(FileSystemEntry& entry, FilePermission mode, uint32_t)
{
    static const char* const kModes[] = {"rb", "wb", "r+b", "ab"};
    if (static_cast<unsigned>(mode) > 3)
        return NotSupported(entry);
    FILE* file = nullptr;
    if (mode == kFileRead)
    {
        // Only a regular file is read: a named pipe would be waited on for
        // ever, a device read without end.
        uint64_t length = 0;
        std::string refused;
        // Cleared so that a refusal by OpenRegularFile can be told from a failed system call:
        // errno still 0 afterwards means a refusal, which is reported as EINVAL.
        errno = 0;
        FileHandle opened = OpenRegularFile(entry.Path(), length, refused);
        if (!opened)
        {
            if (errno == 0)
                errno = EINVAL;
            return Fail(entry);
        }
        file = opened.release();
    }
    else
        file = std::fopen(entry.Path(), kModes[mode]);
    // "r+b" keeps the contents but needs an existing file. "w+b" would empty one, so it comes
    // second and serves to create a missing file.
    if (!file && mode == kFileReadWrite)
        file = std::fopen(entry.Path(), "w+b");
    if (!file)
        return Fail(entry);
    if (mode == kFileAppend)
        std::fseek(file, 0, SEEK_END);
    entry.m_FileHandle = file;
    BindEntry(entry);
    return Succeed(entry);
}

bool LocalFileSystemPosix::ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* read)
{
    *read = 0;
    FILE* file = Stream(entry);
    if (!file)
        return false;
    if (fseeko(file, static_cast<off_t>(position), SEEK_SET) != 0)
        return Fail(entry);
    *read = std::fread(buffer, 1, size, file);
    // A short count is no failure here: at the end of the file ReadAt gives true with fewer bytes,
    // even 0. The flag is cleared so that the next call is not judged by this error.
    if (std::ferror(file))
    {
        std::clearerr(file);
        return Fail(entry);
    }
    return Succeed(entry);
}

bool LocalFileSystemPosix::Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* read)
{
    *read = 0;
    FILE* file = Stream(entry);
    if (!file)
        return false;
    *read = std::fread(buffer, 1, size, file);
    if (std::ferror(file))
    {
        std::clearerr(file);
        return Fail(entry);
    }
    entry.m_LastError = kFileErrorNone;
    // Unlike in ReadAt, reading nothing at the end gives false, and m_LastError at kFileErrorNone
    // tells it from an error.
    return *read > 0;
}

bool LocalFileSystemPosix::WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* data, uint64_t* written)
{
    *written = 0;
    FILE* file = Stream(entry);
    if (!file)
        return false;
    if (fseeko(file, static_cast<off_t>(position), SEEK_SET) != 0)
        return Fail(entry);
    return Write(entry, size, data, written);
}

// Writes at the stream's position. On a stream opened for both, C requires a seek between a Read
// and a following Write; ReadAt and WriteAt seek themselves, but callers of Read and Write have to
// do it.
bool LocalFileSystemPosix::Write(FileSystemEntry& entry, uint64_t size, const void* data, uint64_t* written)
{
    *written = 0;
    FILE* file = Stream(entry);
    if (!file)
        return false;
    *written = size ? std::fwrite(data, 1, size, file) : 0;
    if (std::ferror(file) || *written != size)
    {
        std::clearerr(file);
        return Fail(entry);
    }
    return Succeed(entry);
}

bool LocalFileSystemPosix::Close(FileSystemEntry& entry)
{
    FILE* file = Stream(entry);
    if (!file)
        return true;
    // The handle is dropped first because the stream is gone even when fclose fails. The result of
    // fclose matters: buffered bytes may reach the disk only now, so a full disk can show up here
    // although the writes succeeded.
    entry.m_FileHandle = nullptr;
    if (std::fclose(file) != 0)
        return Fail(entry);
    return Succeed(entry);
}

bool LocalFileSystemPosix::Seek(FileSystemEntry& entry, int64_t offset, int origin)
{
    FILE* file = Stream(entry);
    if (!file)
        return false;
    int whence = origin == kFileSeekCurrent ? SEEK_CUR : origin == kFileSeekEnd ? SEEK_END : SEEK_SET;
    return fseeko(file, static_cast<off_t>(offset), whence) == 0 || Fail(entry);
}

uint64_t LocalFileSystemPosix::Position(FileSystemEntry& entry)
{
    FILE* file = Stream(entry);
    off_t at = file ? ftello(file) : 0;
    return at < 0 ? 0 : static_cast<uint64_t>(at);
}

bool LocalFileSystemPosix::Truncate(FileSystemEntry& entry, uint64_t size)
{
    // truncate works on the path and knows nothing of bytes still in the stream's buffer; written
    // out later, they could make the file grow past the cut again.
    if (FILE* file = Stream(entry))
        std::fflush(file);
    return truncate(entry.Path(), static_cast<off_t>(size)) == 0 || Fail(entry);
}

uint64_t LocalFileSystemPosix::Size(FileSystemEntry& entry)
{
    // Flushed so that stat also counts bytes written through this entry but still buffered.
    if (FILE* file = Stream(entry))
        std::fflush(file);
    struct stat st;
    return StatOf(entry.Path(), st) ? static_cast<uint64_t>(st.st_size) : 0;
}

core::string LocalFileSystemPosix::HomeFolder() const
{
    if (m_HomeFolder.empty())
    {
        if (const char* home = std::getenv("HOME"))
            m_HomeFolder = home;
        else if (const passwd* pw = getpwuid(getuid()))
            m_HomeFolder = pw->pw_dir;
    }
    return m_HomeFolder;
}

core::string LocalFileSystemPosix::ToAbsolute(const char* path) const
{
    if (IsAbsolute(path))
        return core::string(path);
    if (path[0] == '~')
    {
        core::string result = HomeFolder();
        result += path + 1;
        return result;
    }
    return AppendPathName(GetFileSystem().GetCurrentDirectory(), core::string(path));
}

// Cuts off the last component as text, with backslashes read as slashes. "a/b/" gives end 3 and
// slash 2, so the parent is "a"; "/a" gives true and an empty parent; "a" and "/" give false.
bool LocalFileSystemPosix::Parent(const char* path, core::string& parent) const
{
    core::string p(path);
    for (char& c : p)
        if (c == '\\')
            c = '/';
    size_t end = p.size();
    while (end > 0 && p[end - 1] == '/')
        --end;
    size_t slash = end;
    while (slash > 0 && p[slash - 1] != '/')
        --slash;
    if (slash == 0)
        return false;
    parent = p.substr(0, slash - 1);
    return true;
}

bool LocalFileSystemPosix::IsDirectory(FileSystemEntry& entry)
{
    struct stat st;
    return StatOf(entry.Path(), st) && S_ISDIR(st.st_mode);
}

bool LocalFileSystemPosix::IsSymbolicLink(FileSystemEntry& entry)
{
    struct stat st;
    return StatOf(entry.Path(), st, false) && S_ISLNK(st.st_mode);
}

FileTime LocalFileSystemPosix::LastModified(FileSystemEntry& entry)
{
    struct stat st;
    return StatOf(entry.Path(), st) ? FileTimeFromSeconds(st.st_mtime) : 0;
}

// A directory counts as locked as soon as one entry below it does. A file is tried by taking an
// exclusive flock without waiting. That lock belongs to the opened stream, so the probe's separate
// open also meets a lock held through the caller's own entry. A file that cannot be opened for
// reading counts as locked.
bool LocalFileSystemPosix::IsLocked(FileSystemEntry& entry)
{
    if (IsDirectory(entry))
    {
        FileEntryInfoList children(kMemDynamicArray);
        Enumerate(entry, children, false, 0);
        for (const FileEntryInfo& child : children)
        {
            FileSystemEntry childEntry(child.path);
            if (IsLocked(childEntry))
                return true;
        }
        return false;
    }
    if (!Exists(entry))
        return false;
    FileSystemEntry probe(entry);
    if (!Open(probe, kFileRead, 0))
        return true;
    bool refused = flock(fileno(Stream(probe)), LOCK_EX | LOCK_NB) != 0;
    if (!refused)
        flock(fileno(Stream(probe)), LOCK_UN);
    Close(probe);
    return refused;
}

bool LocalFileSystemPosix::CreateFile(FileSystemEntry& entry)
{
    // "w" empties a file that exists, so a caller that wants to keep one must check first, as
    // CreateFileAtPath does.
    FILE* file = std::fopen(entry.Path(), "w");
    if (!file)
        return Fail(entry);
    std::fclose(file);
    return true;
}

bool LocalFileSystemPosix::CreateDirectory(FileSystemEntry& entry)
{
    return mkdir(entry.Path(), 0755) == 0 || Fail(entry);
}

// IsDirectory follows links and IsSymbolicLink does not, so a link to a directory satisfies both.
// Such a link is unlinked, and the directory behind it keeps its contents. Results for children
// are not looked at: one that stays makes the rmdir of its parent fail, and that failure is
// returned.
bool LocalFileSystemPosix::Delete(FileSystemEntry& entry, bool recursive)
{
    if (IsDirectory(entry))
    {
        bool link = IsSymbolicLink(entry);
        if (recursive && !link)
        {
            FileEntryInfoList children(kMemDynamicArray);
            Enumerate(entry, children, false, 0);
            for (const FileEntryInfo& child : children)
            {
                FileSystemEntry childEntry(child.path);
                Delete(childEntry, true);
            }
        }
        if (!link)
            return rmdir(entry.Path()) == 0 || Fail(entry);
    }
    return unlink(entry.Path()) == 0 || Fail(entry);
}

bool LocalFileSystemPosix::Canonicalize(const char* path, FileSystemEntry& out)
{
    char resolved[PATH_MAX];
    if (!realpath(path, resolved))
        return Fail(out);
    out.Set(resolved);
    return true;
}

// Unlocking also closes the entry. Locking opens a closed entry for reading and writing, which
// creates a missing file, and asks for the lock without waiting; a refusal leaves the entry
// closed.
bool LocalFileSystemPosix::Lock(FileSystemEntry& entry, int mode)
{
    if (mode == kFileLockUnlock || mode == kFileLockNone)
    {
        FILE* file = Stream(entry);
        if (file && flock(fileno(file), LOCK_UN) == 0)
            return Close(entry);
        return false;
    }
    if (!Stream(entry) && !Open(entry, kFileReadWrite, 0))
        return false;
    if (flock(fileno(Stream(entry)), (mode == kFileLockShared ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0)
        return true;
    Fail(entry);
    // Close sets m_LastError to kFileErrorNone when it succeeds, so the reason for the refusal is
    // carried across it.
    FileError error = entry.m_LastError;
    Close(entry);
    entry.m_LastError = error;
    return false;
}

bool LocalFileSystemPosix::Copy(FileSystemEntry& from, FileSystemEntry& to)
{
    return CopyFileContents(from, to);
}

bool LocalFileSystemPosix::Move(FileSystemEntry& from, FileSystemEntry& to)
{
    if (std::rename(ToAbsolute(from.Path()).c_str(), ToAbsolute(to.Path()).c_str()) != 0)
        return Fail(from);
    return Succeed(from);
}

bool LocalFileSystemPosix::Enumerate(FileSystemEntry& entry, FileEntryInfoList& out, bool recursive, uint32_t filter)
{
    DIR* dir = opendir(entry.Path());
    if (!dir)
        return Fail(entry);
    core::string prefix(entry.Path());
    if (prefix.empty() || prefix[prefix.size() - 1] != '/')
        prefix += "/";
    bool ok = true;
    while (dirent* d = readdir(dir))
    {
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0)
            continue;
        FileEntryInfo info;
        std::snprintf(info.path, sizeof(info.path), "%s%s", prefix.c_str(), d->d_name);
        struct stat st;
        if (StatOf(info.path, st))
        {
            info.isDirectory = S_ISDIR(st.st_mode);
            info.modified = FileTimeFromSeconds(st.st_mtime);
        }
        struct stat lst;
        info.isSymbolicLink = StatOf(info.path, lst, false) && S_ISLNK(lst.st_mode);
        info.isHidden = d->d_name[0] == '.';
        size_t before = out.size();
        AppendFilteredEntry(out, info, filter);
        // Links to directories are not followed, so a loop of links ends.
        if (recursive && out.size() > before && info.isDirectory && !info.isSymbolicLink)
        {
            // Directories that the filter kept out of the list do not get here, so their contents
            // are not listed either.
            FileSystemEntry child(info.path);
            if (!Enumerate(child, out, true, filter))
            {
                // Leaves the loop instead of returning, so that closedir still runs; entries found
                // so far stay in out.
                ok = false;
                break;
            }
        }
    }
    closedir(dir);
    return ok;
}

bool LocalFileSystemPosix::Touch(FileSystemEntry& entry)
{
    return utime(entry.Path(), nullptr) == 0 || Fail(entry);
}

bool LocalFileSystemPosix::Exists(FileSystemEntry& entry)
{
    return access(entry.Path(), F_OK) == 0;
}

core::string LocalFileSystemPosix::ApplicationPath() const
{
    return core::string(gApplicationPath);
}

core::string LocalFileSystemPosix::DataFolderBase() const
{
    return DeleteLastPathNameComponent(ApplicationPath());
}

core::string LocalFileSystemPosix::DataFolder() const
{
    if (gDataFolder[0] != '\0')
        return core::string(gDataFolder);
    return AppendPathName(DataFolderBase(), core::string("Data"));
}

core::string LocalFileSystemPosix::ManagedFolder() const
{
    return AppendPathName(DataFolder(), core::string("Managed"));
}

core::string LocalFileSystemPosix::CachesFolder() const
{
    core::string user = UserDataFolder();
    if (user.empty())
        return user;
    core::string caches = AppendPathName(user, core::string("Caches"));
    mkdir(caches.c_str(), 0755);
    return caches;
}

// Prefers the application's folder under the config base, then an earlier one under the home
// folder, and last makes a new one under the base. With HOME "/home/u" and XDG_CONFIG_HOME "/cfg",
// "/cfg" is tried before "/home/u/.config". The result is empty when neither variable gives a
// base.
core::string LocalFileSystemPosix::UserConfigFolder() const
{
    // XDG_CONFIG_HOME counts only as an absolute path; $HOME/.config stands in for it.
    const char* home = std::getenv("HOME");
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const std::string below = ApplicationFolderName();
    const std::string fallback = home ? std::string(home) + "/.config" : std::string();
    const std::string base = xdg && xdg[0] == '/' ? std::string(xdg) : fallback;
    if (base.empty())
        return core::string();
    const std::string folder = base + "/" + below;
    struct stat st;
    if (StatOf(folder.c_str(), st))
        return core::string(folder.c_str());
    // Files kept in the home folder's config before the variable was set stay
    // where they are and in use while the new place has none.
    const std::string earlier = fallback.empty() ? std::string() : fallback + "/" + below;
    if (!earlier.empty() && earlier != folder && StatOf(earlier.c_str(), st) && S_ISDIR(st.st_mode))
        return core::string(earlier.c_str());
    ConsolePrintfDetail("Creating user config folder: %s\n", folder.c_str());
    // Each missing level, the application's own ones too.
    for (size_t at = folder.find('/', 1);; at = folder.find('/', at + 1))
    {
        // A level that exists makes mkdir fail with no effect. For "/cfg/app" the search finds the
        // slash at 4 and makes "/cfg", then finds none, and substr with npos takes the whole path
        // as the last level.
        mkdir(folder.substr(0, at).c_str(), 0700);
        if (at == std::string::npos)
            break;
    }
    return core::string(folder.c_str());
}

bool LocalFileSystemPosix::FreeSpace(const char* path, uint64_t& bytes) const
{
    struct statvfs s;
    if (statvfs(path, &s) != 0)
    {
        ConsolePrintf("statvfs failed with errno=%d; path was %s\n", errno, path);
        return false;
    }
    // Counts the blocks open to ordinary users. The cast comes before the multiplication because
    // 2,000,000 blocks of 4096 bytes are 8,192,000,000 bytes, more than 32 bits hold.
    bytes = static_cast<uint64_t>(s.f_bavail) * s.f_frsize;
    return true;
}
