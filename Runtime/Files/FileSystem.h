/*
 * Declares a file layer in which a path is held by an entry and the work is done by whichever
 * handler the entry is bound to. Entries carry two handler pointers, one for path operations such
 * as delete or move and one for operations on an open file, so an object without any path can
 * still be read through the same accessor. Accessors keep an entry of their own and pass it on
 * each call, and handlers leave their open-file state and failure reason in that entry. A handler
 * can be mounted in the file system object, which finds one for a path, or be asked in turn with
 * others through a chain.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Core/String.h"

class FileSystemHandler;
class FileAccessorHandler;

// These are distinct values and not bits to be combined: kFileWrite | kFileReadWrite is 1 | 2 = 3,
// which is kFileAppend.
enum FilePermission
{
    kFileRead = 0,
    kFileWrite = 1,       // create or truncate
    kFileReadWrite = 2,   // created when missing
    kFileAppend = 3
};

// Not a bit mask either. Both 0 and 8 mean release, so code that tests for an unlock has to accept
// the two values.
enum FileLockMode
{
    kFileLockNone = 0,      // releases the lock and closes
    kFileLockShared = 1,
    kFileLockExclusive = 2,
    kFileLockUnlock = 8     // the same as kFileLockNone
};

enum FileBehaviourFlags
{
    kFileRetryOpen = 1 << 1 // retry a failing open for about a second
};

// The reason the last operation on an entry failed.
enum FileError
{
    kFileErrorNone = 0,
    kFileErrorNotFound = 1,
    kFileErrorAccessDenied = 9,
    kFileErrorCrossDevice = 10, // also: the two entries belong to different handlers
    kFileErrorFailed = 14,
    kFileErrorNotSupported = 15
};
FileError FileErrorFromErrno(int error);

// Counting starts at 1, unlike the C constants, where SEEK_SET is 0, SEEK_CUR is 1 and SEEK_END is
// 2. The Seek methods take a plain int, so the compiler does not catch a mix-up: passing SEEK_CUR
// would arrive as 1, which is kFileSeekBegin.
enum FileSeekOrigin
{
    kFileSeekBegin = 1,
    kFileSeekCurrent = 2,
    kFileSeekEnd = 3
};

// Enumeration filters (0 keeps everything).
enum FileEnumerateFilter
{
    kSkipHiddenFiles = 2,
    kSkipHiddenDirectories = 4,
    kSkipVisibleFiles = 8,
    kSkipVisibleDirectories = 16,
    kSkipDotCvsTilde = 0x20,
    kSkipTmpFiles = 0x40
};

// Seconds since 1970 packed as the file layer stores them; 0 means none.
typedef uint64_t FileTime;
FileTime FileTimeFromSeconds(int64_t seconds);

// A path (at most kMaxPath - 1 characters) and the handler that owns it.
class FileSystemEntry
{
public:
    // Counts the terminating zero, so 1039 characters of path fit. The array sits inside the
    // object, which makes each entry larger than 1 KB; pass entries by reference where a copy
    // isn't needed.
    enum { kMaxPath = 1040 };

    FileSystemEntry();
    explicit FileSystemEntry(const char* path);
    FileSystemEntry(const FileSystemEntry& other);
    FileSystemEntry& operator=(const FileSystemEntry& other);
    ~FileSystemEntry();

    void Set(const char* path);
    const char* Path() const { return m_Path; }
    FileSystemHandler* Handler() const { return m_Handler; }
    FileAccessorHandler* AccessorHandler() const { return m_AccessorHandler; }
    bool IsTruncated() const { return m_Truncated; }
    FileError LastError() const { return m_LastError; }

    int64_t Size() const; // -1 when it cannot be queried
    bool IsDirectory() const;
    // Exists is asked only after IsDirectory has said yes, so a path that is not a directory costs
    // one query.
    bool IsExistingDirectory() const { return IsDirectory() && Exists(); }
    bool Exists() const;
    bool IsLocked() const;
    bool SetFlags(uint32_t mask, uint32_t flags) const;
    bool CreateFile() const;
    bool CreateAsDirectory() const;
    bool Delete(bool recursive) const;
    // Copy flag 1 deletes the destination first.
    bool Copy(const FileSystemEntry& to, uint32_t flags) const;
    // Flags with low bits 2 replace an existing destination, keeping a backup
    // until the move has succeeded.
    bool Move(const FileSystemEntry& to, uint32_t flags) const;
    // Takes a lock (shared, exclusive) that lives as long as `holder` keeps
    // the file open; without a holder the lock is released again at once.
    bool Lock(FileLockMode mode, class FileAccessor* holder) const;

    // Handler-side state: the open file and the last error.
    void* m_FileHandle = nullptr;
    // Mutable because the path operations above are const and still have to leave the reason for a
    // failure here.
    mutable FileError m_LastError = kFileErrorNone;

private:
    // Friendship is not inherited: a class derived from FileSystemHandler cannot write the two
    // handler pointers itself and has to go through the base BindEntry.
    friend class FileSystemHandler;
    friend class IFileAdapter;
    friend FileSystemEntry CreateAdapterFileEntry(MemLabel, class IFile*, bool);
    void Bind(FileSystemHandler* handler);
    void Unbind();

    char m_Path[kMaxPath];
    // Null in an entry made by CreateAdapterFileEntry, where just the accessor handler below is
    // set. Code that takes arbitrary entries must check this pointer before calling path
    // operations on it.
    FileSystemHandler* m_Handler = nullptr;
    FileAccessorHandler* m_AccessorHandler = nullptr;
    bool m_Truncated = false;
};

struct FileEntryInfo
{
    // Has no initializer, unlike the fields below, so the characters of a locally declared info
    // are indeterminate until a path is written.
    char path[FileSystemEntry::kMaxPath];
    FileTime modified = 0;
    bool isDirectory = false;
    bool isSymbolicLink = false;
    bool isHidden = false;
};
// The paths are stored inline, so a listing of 1000 entries takes over 1 MB (1000 * 1040 bytes)
// for the paths alone.
typedef dynamic_array<FileEntryInfo> FileEntryInfoList;
// Appends `info` unless the filter rejects it.
void AppendFilteredEntry(FileEntryInfoList& list, const FileEntryInfo& info, uint32_t filter);

// File operations on an open entry.
class FileAccessorHandler
{
public:
    FileAccessorHandler() = default;
    FileAccessorHandler(const FileAccessorHandler&) = delete;
    FileAccessorHandler& operator=(const FileAccessorHandler&) = delete;
    virtual ~FileAccessorHandler() {}
    virtual bool Open(FileSystemEntry& entry, FilePermission mode, uint32_t flags) = 0;
    virtual bool ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* read) = 0;
    virtual bool Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* read) = 0;
    virtual bool WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* data, uint64_t* written) = 0;
    virtual bool Write(FileSystemEntry& entry, uint64_t size, const void* data, uint64_t* written) = 0;
    virtual bool Close(FileSystemEntry& entry) = 0;
    virtual bool Seek(FileSystemEntry& entry, int64_t offset, int origin) = 0;
    // The return value has no room for a failure, so 0 can't be told from a real position at the
    // start.
    virtual uint64_t Position(FileSystemEntry& entry) = 0;
    virtual bool Truncate(FileSystemEntry& entry, uint64_t size) = 0;
    virtual uint64_t Size(FileSystemEntry& entry) = 0;
};

// Serves the paths it claims: path operations and file operations.
class FileSystemHandler : public FileAccessorHandler
{
public:
    virtual bool Claims(const char* path) const = 0;
    virtual core::string ToAbsolute(const char* path) const = 0;
    virtual bool IsAbsolute(const char* path) const = 0;
    // By default one object serves both roles. An override can call this version first and then do
    // its own preparation for the entry.
    virtual void BindEntry(FileSystemEntry& entry) { entry.m_Handler = this, entry.m_AccessorHandler = this; }
    virtual void ReleaseEntry(FileSystemEntry&) {}
    virtual const char* Name() const = 0;
    virtual bool Parent(const char* path, core::string& parent) const;
    virtual const char* LastPathComponent(const char* path) const;
    virtual bool IsDirectory(FileSystemEntry& entry) = 0;
    // The bool queries from here on answer false both for "no" and for "not supported". A caller
    // that needs the difference has to look at the entry's last error, which NotSupported sets.
    virtual bool HasFlagBit2(FileSystemEntry& entry) { return NotSupported(entry); }
    virtual bool IsSymbolicLink(FileSystemEntry& entry) { return NotSupported(entry); }
    // The comma runs NotSupported for its effect on the entry and then yields 0, the value that
    // stands for no time.
    virtual FileTime LastModified(FileSystemEntry& entry) { return NotSupported(entry), 0; }
    virtual bool IsLocked(FileSystemEntry& entry) { return NotSupported(entry); }
    // Unlike the defaults that use NotSupported, this one and CreateFile return false and leave
    // the last error as it was, so the stored reason may stem from an earlier call.
    virtual bool SetFlags(FileSystemEntry&, uint32_t, uint32_t) { return false; }
    virtual bool CreateFile(FileSystemEntry&) { return false; }
    virtual bool CreateDirectory(FileSystemEntry& entry) = 0;
    virtual bool Delete(FileSystemEntry& entry, bool recursive) = 0;
    virtual bool DeleteAll(FileSystemEntry& entry) { return Delete(entry, true), true; }
    // There is no source entry here, so the error is recorded in the output entry.
    virtual bool Canonicalize(const char*, FileSystemEntry& out) { return NotSupported(out); }
    virtual bool Lock(FileSystemEntry& entry, int mode) { return (void)mode, NotSupported(entry); }
    // Only called for two entries of this handler.
    virtual bool Copy(FileSystemEntry& from, FileSystemEntry&) { return NotSupported(from); }
    virtual bool Move(FileSystemEntry& from, FileSystemEntry&) { return NotSupported(from); }
    virtual bool Enumerate(FileSystemEntry& entry, FileEntryInfoList& out, bool recursive, uint32_t filter) = 0;
    virtual bool Touch(FileSystemEntry& entry) { return NotSupported(entry); }
    virtual bool Exists(FileSystemEntry& entry) = 0;

protected:
    // Returns false so that a bool method can record the error and fail in a single return
    // statement.
    static bool NotSupported(FileSystemEntry& entry)
    {
        entry.m_LastError = kFileErrorNotSupported;
        return false;
    }
};

// Handlers asked in turn, the last added first.
class HandlerChain : public FileSystemHandler
{
public:
    // Stores the bare pointer, and the chain deletes no handler when it goes away, so each handler
    // must outlive it. The order of the calls matters: after Add(a) and Add(b), b is asked before
    // a.
    void Add(FileSystemHandler* handler) { m_Handlers.push_back(handler); }

    bool Open(FileSystemEntry& entry, FilePermission mode, uint32_t flags) override;
    // The transfers, Seek and Truncate do nothing here. They return false without writing the
    // count or the last error, so a caller must not use the count after a failure.
    bool ReadAt(FileSystemEntry&, uint64_t, uint64_t, void*, uint64_t*) override { return false; }
    bool Read(FileSystemEntry&, uint64_t, void*, uint64_t*) override { return false; }
    bool WriteAt(FileSystemEntry&, uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(FileSystemEntry&, uint64_t, const void*, uint64_t*) override { return false; }
    bool Close(FileSystemEntry&) override { return true; }
    bool Seek(FileSystemEntry&, int64_t, int) override { return false; }
    uint64_t Position(FileSystemEntry&) override { return 0; }
    bool Truncate(FileSystemEntry&, uint64_t) override { return false; }
    uint64_t Size(FileSystemEntry& entry) override;
    bool Claims(const char* path) const override;
    core::string ToAbsolute(const char* path) const override;
    bool IsAbsolute(const char* path) const override;
    const char* Name() const override { return "Chain"; }
    bool Parent(const char* path, core::string& parent) const override;
    const char* LastPathComponent(const char* path) const override;
    bool IsDirectory(FileSystemEntry& entry) override;
    bool HasFlagBit2(FileSystemEntry& entry) override;
    bool IsSymbolicLink(FileSystemEntry& entry) override;
    FileTime LastModified(FileSystemEntry& entry) override;
    bool IsLocked(FileSystemEntry& entry) override;
    bool SetFlags(FileSystemEntry& entry, uint32_t mask, uint32_t value) override;
    bool CreateFile(FileSystemEntry& entry) override;
    bool CreateDirectory(FileSystemEntry& entry) override;
    bool Delete(FileSystemEntry& entry, bool recursive) override;
    bool Canonicalize(const char* path, FileSystemEntry& out) override;
    bool Lock(FileSystemEntry& entry, int mode) override;
    bool Copy(FileSystemEntry& from, FileSystemEntry& to) override;
    bool Move(FileSystemEntry& from, FileSystemEntry& to) override;
    bool Enumerate(FileSystemEntry& entry, FileEntryInfoList& out, bool recursive, uint32_t filter) override;
    bool Touch(FileSystemEntry&) override { return false; }
    bool Exists(FileSystemEntry& entry) override;

private:
    FileSystemHandler* FirstExisting(FileSystemEntry& entry);
    // The body is not in the class, so this template can be used just where its definition is
    // visible.
    template<class F>
    bool Any(F f);
    dynamic_array<FileSystemHandler*> m_Handlers{kMemFile};
};

// An open file over an entry.
class FileAccessor
{
public:
    FileAccessor() = default;
    // Closing here means an accessor that goes out of scope on an early return does not leave its
    // file open. Call Close directly when its result matters.
    virtual ~FileAccessor() { Close(); }
    FileAccessor(const FileAccessor&) = delete;
    FileAccessor& operator=(const FileAccessor&) = delete;

    bool Open(const FileSystemEntry& entry, FilePermission permission, uint32_t behaviour);
    bool Read(uint64_t length, void* buffer, uint64_t* bytesRead);
    bool ReadAt(uint64_t position, uint64_t length, void* buffer, uint64_t* bytesRead);
    bool Write(uint64_t length, const void* buffer, uint64_t* bytesWritten);
    bool WriteAt(uint64_t position, uint64_t length, const void* buffer, uint64_t* bytesWritten);
    bool Seek(int64_t offset, int origin);
    uint64_t Position();
    bool Truncate(uint64_t size);
    uint64_t Size();
    bool Lock(FileLockMode mode);
    bool Close();
    bool IsOpen() const { return m_Open; }
    FileSystemEntry& Entry() { return m_Entry; }

private:
    // Lets FileSystemEntry::Lock reach the private state of the holder that keeps the lock alive.
    friend class FileSystemEntry;
    FileSystemEntry m_Entry;
    bool m_Open = false;
};

// Copies a file's bytes through two accessors in pieces of at most 64 KiB.
bool CopyFileContents(const FileSystemEntry& from, const FileSystemEntry& to);

// An open-file object that can stand behind a FileAccessor.
class IFile
{
public:
    virtual ~IFile() {}
    virtual bool IsOpen() const = 0;
    virtual bool Close() = 0;
    virtual bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* read) = 0;
    virtual bool Read(uint64_t size, void* buffer, uint64_t* read) = 0;
    virtual bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t* written) = 0;
    virtual bool Write(uint64_t size, const void* data, uint64_t* written) = 0;
    virtual bool Seek(int64_t offset, int origin) = 0;
    virtual uint64_t Position() const = 0;
    virtual bool Truncate(uint64_t size) = 0;
    virtual uint64_t Size() const = 0;
};

// Serves one open and one close of an IFile, then frees itself.
class IFileAdapter : public FileAccessorHandler
{
public:
    // The pointer is stored unchecked and the forwarding methods below use it directly, so it must
    // not be null. As the adapter frees itself, it has to be created on the heap, and nothing may
    // call it after its close.
    IFileAdapter(IFile* file, MemLabel label, bool ownsFile) : m_File(file), m_Label(label), m_OwnsFile(ownsFile) {}
    bool Open(FileSystemEntry& entry, FilePermission, uint32_t) override;
    // The entry is ignored here and in the other forwarding methods: position and size belong to
    // the IFile, so whoever else uses that object shares its position.
    bool ReadAt(FileSystemEntry&, uint64_t position, uint64_t size, void* buffer, uint64_t* read) override { return m_File->ReadAt(position, size, buffer, read); }
    bool Read(FileSystemEntry&, uint64_t size, void* buffer, uint64_t* read) override { return m_File->Read(size, buffer, read); }
    bool WriteAt(FileSystemEntry&, uint64_t position, uint64_t size, const void* data, uint64_t* written) override { return m_File->WriteAt(position, size, data, written); }
    bool Write(FileSystemEntry&, uint64_t size, const void* data, uint64_t* written) override { return m_File->Write(size, data, written); }
    bool Close(FileSystemEntry& entry) override;
    bool Seek(FileSystemEntry&, int64_t offset, int origin) override { return m_File->Seek(offset, origin); }
    uint64_t Position(FileSystemEntry&) override { return m_File->Position(); }
    bool Truncate(FileSystemEntry&, uint64_t size) override { return m_File->Truncate(size); }
    uint64_t Size(FileSystemEntry&) override { return m_File->Size(); }

private:
    IFile* m_File;
    MemLabel m_Label;
    bool m_OwnsFile;
};

// An entry without handler whose accessor serves `file`.
FileSystemEntry CreateAdapterFileEntry(MemLabel label, IFile* file, bool ownsFile);

class LocalFileSystemPosix;
class MemoryFileSystem;

class FileSystem
{
public:
    FileSystem();
    ~FileSystem();

    bool Mount(FileSystemHandler* handler);
    bool Unmount(FileSystemHandler* handler);
    FileSystemHandler* FindHandler(const char* path) const;
    FileSystemHandler* HandlerFor(const char* path) const { return FindHandler(path); }
    LocalFileSystemPosix& GetLocalFileSystem();

    // Counted use of the memory file system under "mem:/".
    MemoryFileSystem* AcquireMemoryFileSystem();
    void ReleaseMemoryFileSystem();

    core::string ToAbsolute(const core::string& path) const;
    bool IsAbsolutePath(const core::string& path) const;
    // Returns the previous current directory.
    core::string SetCurrentDirectory(const core::string& path);
    core::string GetCurrentDirectory() const;
    core::string GetErrorText() const;
    // Forwarded to the local file system.
    core::string GetDataFolderBase();
    bool FreeSpace(const char* path, uint64_t& bytes);
    bool Delete(const FileSystemEntry& entry, bool recursive) const;
    bool Enumerate(const FileSystemEntry& entry, FileEntryInfoList& out, bool recursive, uint32_t filter) const;

private:
    // Only declared here, so its members can change without affecting code that includes this
    // header.
    struct Impl;
    Impl* m_Impl;
};

FileSystem& GetFileSystem();
