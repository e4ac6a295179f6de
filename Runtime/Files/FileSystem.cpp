/*
 * Connects paths to the handlers that serve them and builds copying, moving and locking on top.
 * Setting an entry's path asks the global file system for a handler: mounted ones are tried newest
 * first, and the local file system takes what none claims. Queries go through the handler bound to
 * the entry, while an accessor holds its own copy of the entry with the open handle and reads and
 * writes through the accessor handler. A handler chain offers several handlers as one. Mounted
 * handlers are stored as plain pointers and must be unmounted before they are destroyed.
 */
#include "Runtime/Files/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <unistd.h>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"


// Cross-device errors keep a value of their own because Move answers them by copying instead of
// giving up. Codes not listed become the general failure.
FileError FileErrorFromErrno(int error)
{
    switch (error)
    {
        case 0: return kFileErrorNone;
        case ENOENT: return kFileErrorNotFound;
        case EPERM:
        case EACCES: return kFileErrorAccessDenied;
        case EXDEV: return kFileErrorCrossDevice;
        default: return kFileErrorFailed;
    }
}

FileTime FileTimeFromSeconds(int64_t seconds)
{
    uint64_t s = static_cast<uint64_t>(seconds);
    // Puts the low 32 bits of the seconds in the upper half and bits 32 to 47 in the lowest 16
    // bits; anything above is dropped. For example 0x100000002 becomes 0x0000000200000001.
    return ((s & 0xFFFFFFFFull) << 32) | ((s >> 32) & 0xFFFFull);
}

void AppendFilteredEntry(FileEntryInfoList& list, const FileEntryInfo& info, uint32_t filter)
{
    const char* name = LastPathComponentOf(info.path);
    size_t length = std::strlen(name);
    bool skip = false;
    if (info.isDirectory)
        skip = (info.isHidden && (filter & kSkipHiddenDirectories)) || (!info.isHidden && (filter & kSkipVisibleDirectories));
    else
        skip = (info.isHidden && (filter & kSkipHiddenFiles)) || (!info.isHidden && (filter & kSkipVisibleFiles));
    if ((filter & kSkipDotCvsTilde) && (name[0] == '.' || strcasecmp(name, "cvs") == 0 || (length && name[length - 1] == '~')))
        skip = true;
    // The length test keeps the pointer inside the name; a file "a.tmp" is dropped while a folder
    // of that name stays.
    if ((filter & kSkipTmpFiles) && !info.isDirectory && length >= 4 && strcasecmp(name + length - 4, ".tmp") == 0)
        skip = true;
    if (!skip)
        list.push_back(info);
}

// Entries.

FileSystemEntry::FileSystemEntry()
{
    m_Path[0] = 0;
}

FileSystemEntry::FileSystemEntry(const char* path)
{
    m_Path[0] = 0;
    Set(path);
}

FileSystemEntry::FileSystemEntry(const FileSystemEntry& other)
{
    m_Path[0] = 0;
    *this = other;
}

FileSystemEntry& FileSystemEntry::operator=(const FileSystemEntry& other)
{
    if (this == &other)
        return *this;
    Unbind();
    std::memcpy(m_Path, other.m_Path, sizeof(m_Path));
    m_Truncated = other.m_Truncated;
    m_Handler = other.m_Handler;
    // Copied separately because an adapter entry has an accessor handler and no path handler, so
    // the bind below would not supply it.
    m_AccessorHandler = other.m_AccessorHandler;
    // An open handle is not shared: it belongs to the entry it was opened on, and closing it
    // through two entries would release it twice.
    m_FileHandle = nullptr;
    m_LastError = kFileErrorNone;
    if (m_Handler)
        m_Handler->BindEntry(*this);
    return *this;
}

FileSystemEntry::~FileSystemEntry()
{
    Unbind();
}

void FileSystemEntry::Unbind()
{
    if (m_Handler)
        m_Handler->ReleaseEntry(*this);
    m_Handler = nullptr;
    m_AccessorHandler = nullptr;
}

void FileSystemEntry::Bind(FileSystemHandler* handler)
{
    // The handler's BindEntry decides what the entry is bound to, which lets one such as the asset
    // bundle handler pass the entry on to another.
    if (handler)
        handler->BindEntry(*this);
}

void FileSystemEntry::Set(const char* path)
{
    Unbind();
    size_t n = std::strlen(path);
    // A path as long as the buffer already loses its last character to the terminator, so equality
    // counts as truncated. The flag makes queries and opens fail instead of reaching a file with
    // the shortened name.
    m_Truncated = n >= sizeof(m_Path);
    std::snprintf(m_Path, sizeof(m_Path), "%s", path);
    // Done before the lookup, since handlers compare prefixes written with forward slashes.
    ConvertSeparatorsToForwardSlashes(m_Path);
    Bind(GetFileSystem().FindHandler(m_Path));
}

int64_t FileSystemEntry::Size() const
{
    FileSystemEntry& self = const_cast<FileSystemEntry&>(*this);
    // A missing file, a folder and a truncated path all give -1, which keeps them apart from an
    // empty file's 0.
    if (!m_Handler || m_Truncated || !m_Handler->Exists(self) || m_Handler->IsDirectory(self))
        return -1;
    return static_cast<int64_t>(m_AccessorHandler->Size(self));
}

// The handler and truncation tests come first, so an unbound or shortened entry answers false
// without calling anything. The cast is needed because handlers take entries they may change.
#define VR_ENTRY_FORWARD(expression) \
    FileSystemEntry& self = const_cast<FileSystemEntry&>(*this); \
    (void)self; \
    return m_Handler && !m_Truncated && (expression)

bool FileSystemEntry::IsDirectory() const { VR_ENTRY_FORWARD(m_Handler->IsDirectory(self)); }
bool FileSystemEntry::Exists() const { VR_ENTRY_FORWARD(m_Handler->Exists(self)); }
bool FileSystemEntry::IsLocked() const { VR_ENTRY_FORWARD(m_Handler->IsLocked(self)); }
bool FileSystemEntry::SetFlags(uint32_t mask, uint32_t flags) const { VR_ENTRY_FORWARD(m_Handler->SetFlags(self, mask, flags)); }
bool FileSystemEntry::CreateFile() const { VR_ENTRY_FORWARD(m_Handler->CreateFile(self)); }
bool FileSystemEntry::CreateAsDirectory() const { VR_ENTRY_FORWARD(m_Handler->CreateDirectory(self)); }
bool FileSystemEntry::Delete(bool recursive) const { VR_ENTRY_FORWARD(m_Handler->Delete(self, recursive)); }
#undef VR_ENTRY_FORWARD

namespace
{
const size_t kCopyPiece = 65536;

// A handler's own copy or move works on entries it serves itself, so it is used only when both the
// path and the accessor handler agree.
bool SameHandlers(const FileSystemEntry& a, const FileSystemEntry& b)
{
    return a.Handler() == b.Handler() && a.AccessorHandler() == b.AccessorHandler();
}

}

bool CopyFileContents(const FileSystemEntry& from, const FileSystemEntry& to)
{
    FileAccessor source, destination;
    if (!source.Open(from, kFileRead, 0) || !destination.Open(to, kFileWrite, 0))
        return false;
    uint64_t size = source.Size();
    if (size == 0)
        return destination.Close();
    // A file of 150000 bytes is copied in pieces of 65536, 65536 and 18928; a smaller file gets a
    // buffer of just its size.
    size_t piece = static_cast<size_t>(std::min<uint64_t>(size, kCopyPiece));
    uint8_t* buffer = static_cast<uint8_t*>(AllocateMemory(piece, 16, kMemTempAlloc));
    uint64_t total = 0;
    bool ok = true;
    while (ok && total < size)
    {
        uint64_t read = 0, written = 0;
        // A read of 0 bytes ends the copy as a failure; without that, a source that shrank
        // meanwhile would loop forever.
        ok = source.Read(std::min<uint64_t>(piece, size - total), buffer, &read) && read > 0 &&
            destination.Write(read, buffer, &written) && written == read;
        total += written;
    }
    FreeMemory(buffer, kMemTempAlloc);
    return destination.Close() && ok;
}

namespace
{
void LogMoveError(const char* format, const FileSystemEntry& from, const FileSystemEntry& to, const char* backup = nullptr)
{
    char message[3 * FileSystemEntry::kMaxPath + 160];
    std::snprintf(message, sizeof(message), format, from.Path(), to.Path(), backup);
    DebugLogMessage(message, 0, "", 0, kLogModeError);
}

const char* const kCleanupFailed = "Unable to cleanup copied data after failed file move operation from '%s' to '%s'.";
const char* const kRollbackFailed = "Error while rolling data back after failed file move operation from '%s' to '%s'. Backup is located at '%s'";

bool MoveByCopying(const FileSystemEntry& from, const FileSystemEntry& to, uint32_t flags)
{
    // Copy first, delete afterwards, so the source is complete until its copy exists. A copy that
    // fails part way is removed again.
    if (!from.Copy(to, flags))
    {
        if (!to.Delete(true))
            LogMoveError(kCleanupFailed, from, to);
        return false;
    }
    if (from.IsDirectory())
    {
        // A folder is renamed before it is deleted, so its own name disappears in one step rather
        // than file by file. If the rename is unsupported or crosses devices, the folder is
        // deleted in place; with any other rename error the copy is removed and the source stays.
        FileSystemEntry temporary(AppendPathNameExtension(core::string(from.Path()), core::string("tmp")).c_str());
        bool renamed = false;
        if (SameHandlers(temporary, from))
        {
            FileSystemEntry source(from);
            renamed = source.Handler()->Move(source, temporary);
            if (!renamed && source.LastError() != kFileErrorCrossDevice && source.LastError() != kFileErrorNotSupported)
            {
                if (!to.Delete(true))
                    LogMoveError(kCleanupFailed, from, to);
                return false;
            }
        }
        else
            from.m_LastError = kFileErrorCrossDevice;
        const FileSystemEntry& doomed = renamed ? temporary : from;
        if (doomed.Delete(true))
            return true;
        // A delete that failed may have removed part of the folder, so it is restored from the
        // copy, flag 1 clearing what is left. The destination stays, and its path is logged if the
        // restore fails too.
        from.m_LastError = doomed.LastError();
        if (!to.Copy(from, 1))
            LogMoveError(kRollbackFailed, from, to, to.Path());
        return false;
    }
    if (from.Delete(false))
        return true;
    if (!to.Delete(false))
        LogMoveError(kCleanupFailed, from, to);
    return false;
}
}

bool FileSystemEntry::Copy(const FileSystemEntry& to, uint32_t flags) const
{
    if (!m_Handler || !to.m_Handler)
        return false;
    if (flags & 1)
        to.Delete(true);
    if (IsDirectory())
    {
        FileEntryInfoList children(kMemDynamicArray);
        FileSystemEntry self(*this);
        // One level at a time, with nothing filtered out; the recursion comes from copying the
        // children. Copying "/a" to "/b" puts the child "/a/x" at "/b/x", and the first child that
        // fails ends the copy with the earlier ones left in place.
        m_Handler->Enumerate(self, children, false, 0);
        to.CreateAsDirectory();
        for (const FileEntryInfo& child : children)
        {
            core::string target(to.Path());
            target += "/";
            target += LastPathComponentOf(child.path);
            if (!FileSystemEntry(child.path).Copy(FileSystemEntry(target.c_str()), 1))
                return false;
        }
        return true;
    }
    if (SameHandlers(*this, to))
    {
        FileSystemEntry from(*this);
        FileSystemEntry destination(to);
        return m_Handler->Copy(from, destination);
    }
    return CopyFileContents(*this, to);
}

bool FileSystemEntry::Move(const FileSystemEntry& to, uint32_t flags) const
{
    if (!m_Handler || !to.m_Handler)
        return false;
    if (SameHandlers(*this, to))
    {
        FileSystemEntry from(*this);
        FileSystemEntry destination(to);
        if (m_Handler->Move(from, destination))
            return true;
        // The handler reported its error in the local copy. Unsupported and cross-device moves go
        // on to copying; other errors end the move.
        m_LastError = from.LastError();
        if (m_LastError != kFileErrorNotSupported && m_LastError != kFileErrorCrossDevice)
            return false;
    }
    else
        m_LastError = kFileErrorCrossDevice;

    FileSystemEntry backup;
    bool hasBackup = false;
    // Flag 2 without flag 1 keeps an existing destination as a backup. With flag 1 set, Copy
    // deletes the destination instead, so 1 and 3 make no backup.
    if ((flags & 3) == 2 && to.Exists())
    {
        backup.Set(AppendPathNameExtension(core::string(to.Path()), core::string("bak")).c_str());
        if (!SameHandlers(backup, to))
        {
            to.m_LastError = kFileErrorCrossDevice;
            return false;
        }
        FileSystemEntry destination(to);
        if (!to.m_Handler->Move(destination, backup))
            return false;
        backup.SetFlags(11, 3);
        hasBackup = true;
    }
    if (MoveByCopying(*this, to, flags))
    {
        if (hasBackup && !backup.Delete(true))
            LogMoveError("Unable to delete backup after file move operation from '%s' to '%s'.", *this, to);
        return true;
    }
    // Puts the old destination back under its name. If that fails, the log says where the backup
    // lies; the result is false either way.
    if (hasBackup)
    {
        FileSystemEntry destination(to);
        if (!SameHandlers(backup, to))
            backup.m_LastError = kFileErrorCrossDevice;
        else if (backup.Handler()->Move(backup, destination))
            return false;
        LogMoveError(kRollbackFailed, *this, to, backup.Path());
    }
    return false;
}

bool FileSystemEntry::Lock(FileLockMode mode, FileAccessor* holder) const
{
    if (!m_Handler || m_Truncated)
        return false;
    FileSystemEntry locked(*this);
    if (!m_Handler->Lock(locked, mode))
    {
        m_LastError = locked.m_LastError;
        return false;
    }
    // Without a holder this is a test: the lock is released at once and true tells that it could
    // be taken.
    if (!holder)
        return m_Handler->Lock(locked, kFileLockUnlock), true;
    holder->Close();
    // Assigning an entry clears its handle, so the locked one is saved first and set again; from
    // here the holder has to release it.
    void* handle = locked.m_FileHandle;
    holder->m_Entry = locked;
    holder->m_Entry.m_FileHandle = handle;
    holder->m_Open = true;
    return true;
}

bool FileSystemHandler::Parent(const char*, core::string&) const
{
    return false;
}

const char* FileSystemHandler::LastPathComponent(const char*) const
{
    return nullptr;
}

// The chain.

template<class F>
bool HandlerChain::Any(F f)
{
    // The handler added last is asked first, and the search stops at the first one that succeeds.
    for (size_t i = m_Handlers.size(); i > 0; --i)
        if (f(m_Handlers[i - 1]))
            return true;
    return false;
}

FileSystemHandler* HandlerChain::FirstExisting(FileSystemEntry& entry)
{
    for (size_t i = m_Handlers.size(); i > 0; --i)
        if (m_Handlers[i - 1]->Exists(entry))
            return m_Handlers[i - 1];
    return nullptr;
}

bool HandlerChain::Open(FileSystemEntry& entry, FilePermission mode, uint32_t flags)
{
    return Any([&](FileSystemHandler* h) { return h->Open(entry, mode, flags); });
}

uint64_t HandlerChain::Size(FileSystemEntry& entry)
{
    // The handler that has the entry answers, since a size of 0 from another could not be told
    // from a real one.
    FileSystemHandler* h = FirstExisting(entry);
    return h ? h->Size(entry) : 0;
}

bool HandlerChain::Claims(const char* path) const
{
    return const_cast<HandlerChain*>(this)->Any([&](FileSystemHandler* h) { return h->Claims(path); });
}

core::string HandlerChain::ToAbsolute(const char* path) const
{
    for (size_t i = m_Handlers.size(); i > 0; --i)
    {
        core::string result = m_Handlers[i - 1]->ToAbsolute(path);
        // An unchanged path means the handler has nothing to add, so the next one is asked.
        if (!(result == path))
            return result;
    }
    return core::string(path);
}

bool HandlerChain::IsAbsolute(const char* path) const
{
    return const_cast<HandlerChain*>(this)->Any([&](FileSystemHandler* h) { return h->IsAbsolute(path); });
}

bool HandlerChain::Parent(const char* path, core::string& parent) const
{
    return const_cast<HandlerChain*>(this)->Any([&](FileSystemHandler* h) { return h->Parent(path, parent); });
}

const char* HandlerChain::LastPathComponent(const char* path) const
{
    for (size_t i = m_Handlers.size(); i > 0; --i)
        if (const char* result = m_Handlers[i - 1]->LastPathComponent(path))
            return result;
    return nullptr;
}

// These answers may rightly be false or 0, so they come from the first handler that has the entry;
// taking the first true would let an older handler overrule it.
#define VR_CHAIN_FIRST_EXISTING(call, none) \
    FileSystemHandler* h = FirstExisting(entry); \
    return h ? h->call : none

bool HandlerChain::IsDirectory(FileSystemEntry& entry) { VR_CHAIN_FIRST_EXISTING(IsDirectory(entry), false); }
bool HandlerChain::HasFlagBit2(FileSystemEntry& entry) { VR_CHAIN_FIRST_EXISTING(HasFlagBit2(entry), false); }
bool HandlerChain::IsSymbolicLink(FileSystemEntry& entry) { VR_CHAIN_FIRST_EXISTING(IsSymbolicLink(entry), false); }
FileTime HandlerChain::LastModified(FileSystemEntry& entry) { VR_CHAIN_FIRST_EXISTING(LastModified(entry), 0); }
#undef VR_CHAIN_FIRST_EXISTING

bool HandlerChain::IsLocked(FileSystemEntry& entry) { return Any([&](FileSystemHandler* h) { return h->IsLocked(entry); }); }
bool HandlerChain::SetFlags(FileSystemEntry& entry, uint32_t mask, uint32_t value) { return Any([&](FileSystemHandler* h) { return h->SetFlags(entry, mask, value); }); }
bool HandlerChain::CreateFile(FileSystemEntry& entry) { return Any([&](FileSystemHandler* h) { return h->CreateFile(entry); }); }
bool HandlerChain::CreateDirectory(FileSystemEntry& entry) { return Any([&](FileSystemHandler* h) { return h->CreateDirectory(entry); }); }
bool HandlerChain::Delete(FileSystemEntry& entry, bool recursive) { return Any([&](FileSystemHandler* h) { return h->Delete(entry, recursive); }); }
bool HandlerChain::Canonicalize(const char* path, FileSystemEntry& out) { return Any([&](FileSystemHandler* h) { return h->Canonicalize(path, out); }); }
bool HandlerChain::Lock(FileSystemEntry& entry, int mode) { return Any([&](FileSystemHandler* h) { return h->Lock(entry, mode); }); }
bool HandlerChain::Copy(FileSystemEntry& from, FileSystemEntry& to) { return Any([&](FileSystemHandler* h) { return h->Copy(from, to); }); }
bool HandlerChain::Move(FileSystemEntry& from, FileSystemEntry& to) { return Any([&](FileSystemHandler* h) { return h->Move(from, to); }); }
bool HandlerChain::Exists(FileSystemEntry& entry) { return Any([&](FileSystemHandler* h) { return h->Exists(entry); }); }

bool HandlerChain::Enumerate(FileSystemEntry& entry, FileEntryInfoList& out, bool recursive, uint32_t filter)
{
    bool any = false;
    // The call stands before the || so that every handler is asked and can add its entries, even
    // after one has succeeded.
    for (size_t i = m_Handlers.size(); i > 0; --i)
        any = m_Handlers[i - 1]->Enumerate(entry, out, recursive, filter) || any;
    return any;
}

// Accessors and adapters.

bool FileAccessor::Open(const FileSystemEntry& entry, FilePermission permission, uint32_t behaviour)
{
    Close();
    // A path cut to fit would name another file.
    if (entry.IsTruncated() || !entry.AccessorHandler())
        return false;
    m_Entry = entry;
    m_Entry.m_FileHandle = nullptr;
    m_Open = m_Entry.AccessorHandler()->Open(m_Entry, permission, behaviour);
    return m_Open;
}

// When the accessor is not open the count argument is left untouched, so callers should set it to
// 0 beforehand.
#define VR_ACCESSOR_FORWARD(call, none) \
    FileAccessorHandler* handler = m_Entry.AccessorHandler(); \
    return m_Open && handler ? handler->call : none

bool FileAccessor::Read(uint64_t length, void* buffer, uint64_t* bytesRead) { VR_ACCESSOR_FORWARD(Read(m_Entry, length, buffer, bytesRead), false); }
bool FileAccessor::ReadAt(uint64_t position, uint64_t length, void* buffer, uint64_t* bytesRead) { VR_ACCESSOR_FORWARD(ReadAt(m_Entry, position, length, buffer, bytesRead), false); }
bool FileAccessor::Write(uint64_t length, const void* buffer, uint64_t* bytesWritten) { VR_ACCESSOR_FORWARD(Write(m_Entry, length, buffer, bytesWritten), false); }
bool FileAccessor::WriteAt(uint64_t position, uint64_t length, const void* buffer, uint64_t* bytesWritten) { VR_ACCESSOR_FORWARD(WriteAt(m_Entry, position, length, buffer, bytesWritten), false); }
bool FileAccessor::Seek(int64_t offset, int origin) { VR_ACCESSOR_FORWARD(Seek(m_Entry, offset, origin), false); }
uint64_t FileAccessor::Position() { VR_ACCESSOR_FORWARD(Position(m_Entry), 0); }
bool FileAccessor::Truncate(uint64_t size) { VR_ACCESSOR_FORWARD(Truncate(m_Entry, size), false); }
uint64_t FileAccessor::Size() { VR_ACCESSOR_FORWARD(Size(m_Entry), 0); }
#undef VR_ACCESSOR_FORWARD

bool FileAccessor::Lock(FileLockMode mode)
{
    if (!m_Entry.Handler())
        return false;
    // Both modes release. The accessor counts as closed afterwards, and a second release does
    // nothing.
    if (mode == kFileLockNone || mode == kFileLockUnlock)
    {
        bool ok = m_Open ? m_Entry.Handler()->Lock(m_Entry, kFileLockUnlock) : true;
        m_Open = false;
        return ok;
    }
    if (!m_Entry.Handler()->Lock(m_Entry, mode))
    {
        m_Open = m_Entry.m_FileHandle != nullptr;
        return false;
    }
    m_Open = true;
    return true;
}

bool FileAccessor::Close()
{
    if (!m_Open)
        return true;
    // Cleared before the handler runs, so a second Close does nothing and returns true even if
    // this one fails.
    m_Open = false;
    FileAccessorHandler* handler = m_Entry.AccessorHandler();
    return handler ? handler->Close(m_Entry) : false;
}

bool IFileAdapter::Open(FileSystemEntry& entry, FilePermission, uint32_t)
{
    entry.m_FileHandle = m_File;
    return true;
}

bool IFileAdapter::Close(FileSystemEntry& entry)
{
    bool ok = true;
    if (m_OwnsFile)
    {
        ok = m_File->Close();
        m_File->~IFile();
        FreeMemory(m_File, m_Label);
    }
    entry.m_FileHandle = nullptr;
    entry.m_AccessorHandler = nullptr;
    // The label is copied out because the adapter destroys itself; neither it nor its members may
    // be touched after this.
    MemLabel label = m_Label;
    this->~IFileAdapter();
    FreeMemory(this, label);
    return ok;
}

FileSystemEntry CreateAdapterFileEntry(MemLabel label, IFile* file, bool ownsFile)
{
    // The entry has no path handler, so path queries fail and it is of use to a FileAccessor
    // alone. Closing frees the adapter, so it can be opened and closed just once.
    FileSystemEntry entry;
    void* memory = AllocateMemory(sizeof(IFileAdapter), 16, label);
    entry.m_AccessorHandler = new (memory) IFileAdapter(file, label, ownsFile);
    return entry;
}

// The global file system.

namespace
{
// Per thread, so a failure elsewhere cannot replace the error a caller is about to ask for.
thread_local int tLastError = 0;
}

void SetLastFileSystemErrno(int error)
{
    tLastError = error;
}

struct FileSystem::Impl
{
    LocalFileSystemPosix local;
    MemoryFileSystem memory{"mem:/"};
    // Not owned. The local file system is not put in this list here; it is the fallback when no
    // mounted handler fits.
    dynamic_array<FileSystemHandler*> mounted{kMemFile};
    mutable Mutex lock;
    // Taken before the mount lock when the memory file system is mounted or unmounted; taking them
    // in the reverse order could deadlock.
    Mutex memoryUsersMutex;
    int memoryUsers = 0;
    mutable Mutex directoryMutex;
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

LocalFileSystemPosix& FileSystem::GetLocalFileSystem()
{
    return m_Impl->local;
}

bool FileSystem::Mount(FileSystemHandler* handler)
{
    if (!handler)
        return false;
    Mutex::AutoLock lock(m_Impl->lock);
    for (FileSystemHandler* h : m_Impl->mounted)
        if (h == handler)
            return false;
    m_Impl->mounted.push_back(handler);
    return true;
}

bool FileSystem::Unmount(FileSystemHandler* handler)
{
    Mutex::AutoLock lock(m_Impl->lock);
    for (size_t i = 0; i < m_Impl->mounted.size(); ++i)
        if (m_Impl->mounted[i] == handler)
        {
            m_Impl->mounted.erase(m_Impl->mounted.begin() + i);
            return true;
        }
    return false;
}

FileSystemHandler* FileSystem::FindHandler(const char* path) const
{
    Mutex::AutoLock lock(m_Impl->lock);
    // Claims runs with the lock held and the list being walked, so a handler must not mount or
    // unmount from it.
    for (size_t i = m_Impl->mounted.size(); i > 0; --i)
        if (m_Impl->mounted[i - 1]->Claims(path))
            return m_Impl->mounted[i - 1];
    return &m_Impl->local;
}

MemoryFileSystem* FileSystem::AcquireMemoryFileSystem()
{
    Mutex::AutoLock lock(m_Impl->memoryUsersMutex);
    // The first user mounts it and the last one to release unmounts it, so each acquire needs one
    // release.
    if (m_Impl->memoryUsers++ <= 0)
        Mount(&m_Impl->memory);
    return &m_Impl->memory;
}

void FileSystem::ReleaseMemoryFileSystem()
{
    Mutex::AutoLock lock(m_Impl->memoryUsersMutex);
    if (m_Impl->memoryUsers-- == 1)
        Unmount(&m_Impl->memory);
}

core::string FileSystem::ToAbsolute(const core::string& path) const
{
    {
        Mutex::AutoLock lock(m_Impl->lock);
        // A path that a mounted handler calls absolute, such as "archive:/x", is returned as it
        // is; others are completed by the local file system.
        for (size_t i = m_Impl->mounted.size(); i > 0; --i)
            if (m_Impl->mounted[i - 1]->IsAbsolute(path.c_str()))
                return path;
    }
    return m_Impl->local.ToAbsolute(path.c_str());
}

bool FileSystem::IsAbsolutePath(const core::string& path) const
{
    {
        Mutex::AutoLock lock(m_Impl->lock);
        for (size_t i = m_Impl->mounted.size(); i > 0; --i)
            if (m_Impl->mounted[i - 1]->IsAbsolute(path.c_str()))
                return true;
    }
    return m_Impl->local.IsAbsolute(path.c_str());
}

core::string FileSystem::SetCurrentDirectory(const core::string& path)
{
    Mutex::AutoLock lock(m_Impl->directoryMutex);
    core::string previous(m_Impl->currentDirectory, kMemString);
    // Only the stored text changes, not the process's working directory. The old value is returned
    // so that a caller can restore it.
    std::snprintf(m_Impl->currentDirectory, sizeof(m_Impl->currentDirectory), "%s", path.c_str());
    return previous;
}

core::string FileSystem::GetCurrentDirectory() const
{
    Mutex::AutoLock lock(m_Impl->directoryMutex);
    return core::string(m_Impl->currentDirectory, kMemString);
}

core::string FileSystem::GetErrorText() const
{
    return tLastError ? core::string(std::strerror(tLastError), kMemString) : core::string(kMemString);
}

core::string FileSystem::GetDataFolderBase()
{
    return m_Impl->local.DataFolderBase();
}

bool FileSystem::FreeSpace(const char* path, uint64_t& bytes)
{
    return m_Impl->local.FreeSpace(path, bytes);
}

bool FileSystem::Delete(const FileSystemEntry& entry, bool recursive) const
{
    return entry.Delete(recursive);
}

bool FileSystem::Enumerate(const FileSystemEntry& entry, FileEntryInfoList& out, bool recursive, uint32_t filter) const
{
    if (!entry.Handler())
        return false;
    FileSystemEntry copy(entry);
    return entry.Handler()->Enumerate(copy, out, recursive, filter);
}
