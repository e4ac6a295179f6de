/*
 * Gives a file object with its own position on top of entries and accessors, and path helpers that
 * do one job per call. Opening makes the object own a copy of the entry and a new accessor; reads
 * and writes pass explicit positions to the accessor and move the object's position by the bytes
 * transferred. Many helpers turn the path into an absolute one, build a temporary entry and ask
 * it.
 */
#include "Runtime/Files/File.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"

namespace
{
const int kOpenAttempts = 5;
const double kOpenRetryDelay = 0.2;
}

bool File::Open(const core::string& path, FilePermission permission, uint32_t behaviour)
{
    return Open(FileSystemEntry(PathToAbsolutePath(path).c_str()), permission, behaviour);
}

bool File::Open(const FileSystemEntry& entry, FilePermission permission, uint32_t behaviour)
{
    DeleteWithLabel(m_Accessor, kMemResource);
    DeleteWithLabel(m_Entry, kMemResource);
    m_Position = 0;
    m_Entry = VR_NEW(FileSystemEntry, kMemResource)(entry);
    m_Accessor = VR_NEW(FileAccessor, kMemResource)();
    // With kFileRetryOpen a refused open is tried up to five times with a pause before each retry,
    // which blocks the calling thread meanwhile.
    int attempts = (behaviour & kFileRetryOpen) ? kOpenAttempts : 1;
    for (int i = 0; i < attempts; ++i)
    {
        if (i > 0)
            Thread::Sleep(kOpenRetryDelay);
        if (m_Accessor->Open(*m_Entry, permission, behaviour))
            return true;
    }
    // Frees the entry and accessor again so that IsOpen is false after a failed open.
    Close();
    return false;
}

bool File::Close()
{
    bool ok = true;
    // An accessor that did not open closes successfully, so the cleanup after a failed Open logs
    // nothing. Closing twice is fine because the pointers are null by then.
    if (m_Accessor && !m_Accessor->Close())
    {
        core::string message("Closing file ", kMemString);
        message.append(m_Entry ? m_Entry->Path() : "");
        LogError(message.c_str(), 471);
        ok = false;
    }
    DeleteWithLabel(m_Accessor, kMemResource);
    DeleteWithLabel(m_Entry, kMemResource);
    m_Accessor = nullptr;
    m_Entry = nullptr;
    return ok;
}

uint64_t File::Read(void* buffer, uint64_t size)
{
    return ReadAt(m_Position, buffer, size);
}

uint64_t File::ReadAt(uint64_t position, void* buffer, uint64_t size)
{
    uint64_t got = 0;
    if (IsOpen())
        m_Accessor->ReadAt(position, size, buffer, &got);
    // A positioned read moves the sequential position too: asking for 40 bytes at 100 and getting
    // 30 leaves it at 130.
    m_Position = position + got;
    return got;
}

bool File::Write(const void* buffer, uint64_t size)
{
    if (!IsOpen())
        return false;
    uint64_t written = 0;
    bool ok = m_Accessor->WriteAt(m_Position, size, buffer, &written);
    // Advances past what did arrive, even if the write fell short.
    m_Position += written;
    return ok && written == size;
}

uint64_t File::GetLength() const
{
    // Asked of the path's entry rather than the accessor. A missing file or a folder gives -1,
    // which becomes 0.
    int64_t size = m_Entry ? m_Entry->Size() : -1;
    return size < 0 ? 0 : static_cast<uint64_t>(size);
}

bool File::Lock(FileLockMode mode)
{
    if (!m_Entry)
        return false;
    // Releasing a lock also marks the accessor as not open, so a file locked again afterwards is
    // opened anew for reading and writing.
    if (mode != kFileLockNone && !m_Accessor->IsOpen() && !m_Accessor->Open(*m_Entry, kFileReadWrite, 0))
        return false;
    return m_Accessor->Lock(mode);
}

core::string PathToAbsolutePath(const core::string& path)
{
    return GetFileSystem().ToAbsolute(path);
}

bool IsAbsoluteFilePath(const core::string& path)
{
    return GetFileSystem().IsAbsolutePath(path);
}

bool IsDirectoryCreated(const core::string& path)
{
    FileSystemEntry entry(PathToAbsolutePath(path).c_str());
    return entry.Exists() && entry.IsDirectory();
}

bool IsFileCreated(const core::string& path)
{
    FileSystemEntry entry(PathToAbsolutePath(path).c_str());
    return entry.Exists() && !entry.IsDirectory();
}

bool PathExists(const core::string& path)
{
    return !path.empty() && FileSystemEntry(PathToAbsolutePath(path).c_str()).Exists();
}

bool IsPathLocked(const core::string& path)
{
    return FileSystemEntry(path.c_str()).IsLocked();
}

uint64_t GetFileLength(const core::string& path)
{
    int64_t size = FileSystemEntry(PathToAbsolutePath(path).c_str()).Size();
    // 0 stands for an empty file, a missing one and a folder alike; a caller that must tell them
    // apart has to test existence.
    return size < 0 ? 0 : static_cast<uint64_t>(size);
}

bool CreateDirectory(const core::string& path)
{
    core::string absolute = PathToAbsolutePath(path);
    FileSystemEntry entry(absolute.c_str());
    // An existing folder is success; a file of that name is failure, without the message below.
    if (entry.Exists())
        return entry.IsDirectory();
    if (entry.CreateAsDirectory())
        return true;
    ConsolePrintf("CreateDirectory '%s' failed: %s (current dir: %s)\n", absolute.c_str(), GetFileSystem().GetErrorText().c_str(),
        GetFileSystem().GetCurrentDirectory().c_str());
    return false;
}

bool DeleteFileOrDirectory(const core::string& path)
{
    return GetFileSystem().Delete(FileSystemEntry(PathToAbsolutePath(path).c_str()), true);
}

bool SetFileFlags(const core::string& path, uint32_t mask, uint32_t flags)
{
    return FileSystemEntry(PathToAbsolutePath(path).c_str()).SetFlags(mask, flags);
}

bool GetFolderContentsAtPath(const core::string& path, std::set<core::string>& out, FolderNaming naming, const core::string& base)
{
    FileEntryInfoList entries(kMemDynamicArray);
    GetFileSystem().Enumerate(FileSystemEntry(PathToAbsolutePath(path).c_str()), entries, false, kSkipHiddenFiles | kSkipHiddenDirectories);
    core::string prefix = naming == kFolderNamingRelativeToCurrent ? GetFileSystem().GetCurrentDirectory() : base;
    for (const FileEntryInfo& e : entries)
    {
        // Without a prefix there is nothing to strip, so full paths are given whatever naming was
        // asked for.
        if (naming == kFolderNamingFull || prefix.empty())
            out.insert(core::string(e.path));
        else
            out.insert(core::string(SkipPathPrefix(e.path, prefix.c_str(), prefix.size(), true), kMemString));
    }
    return true;
}

bool ReadStringFromFile(core::string& out, const core::string& path)
{
    core::string absolute = PathToAbsolutePath(path);
    FileSystemEntry entry(absolute.c_str());
    int64_t size = entry.Size();
    FileAccessor accessor;
    if (size < 0 || !accessor.Open(entry, kFileRead, 0))
        return false;
    out.resize(static_cast<size_t>(size));
    uint64_t got = 0;
    bool ok = size == 0 || accessor.Read(static_cast<uint64_t>(size), out.begin(), &got);
    accessor.Close();
    if (!ok || got != static_cast<uint64_t>(size))
    {
        // A short read must not leave a partly filled string. If the file could not be opened at
        // all, the old contents stay.
        out = core::string(out.get_memory_label());
        return false;
    }
    return true;
}

bool ReadFromFile(const core::string& path, void* buffer, uint64_t position, uint64_t length)
{
    FileAccessor accessor;
    if (!accessor.Open(FileSystemEntry(path.c_str()), kFileRead, 0))
        return false;
    uint64_t got = 0;
    bool ok = accessor.ReadAt(position, length, buffer, &got);
    accessor.Close();
    return ok && got == length;
}

bool WriteBytesToFile(const void* data, uint64_t size, const core::string& path)
{
    File file;
    if (!file.Open(path, kFileWrite))
        return false;
    bool ok = file.Write(data, size);
    // Close comes first so that it runs after a failed write too, and its own failure counts.
    return file.Close() && ok;
}

core::string SetCurrentDirectory(const core::string& path)
{
    return GetFileSystem().SetCurrentDirectory(path);
}

void ResetCurrentDirectory()
{
    GetFileSystem().SetCurrentDirectory(core::string(kMemString));
}
