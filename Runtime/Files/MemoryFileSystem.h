/*
 * Keeps file contents in memory and offers them through the file and file-system interfaces. A
 * path leads through the map of MemoryFileSystem to a Node, whose MemoryFileData holds the bytes;
 * an open entry's file handle is a MemoryFile, which adds a position and a mode. The data has
 * three storage forms behind one abstract interface: blocks made as needed, a single buffer, and a
 * ring for one writer and one reader. Data objects take explicit positions and are reference
 * counted, so several holders can share one without sharing a cursor.
 */
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"

// Bytes of a file that lives in memory; reference counted.
class MemoryFileData
{
public:
    explicit MemoryFileData(MemLabel label) : m_Label(label) {}
    // Virtual because holders know only the base type; deleting through it must still run the
    // storage class's destructor.
    virtual ~MemoryFileData() {}
    // Relaxed order is enough: the caller must already hold a reference, so the object cannot
    // vanish during the increment. Each call needs its own Release().
    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    // A snapshot only; another thread may change the count right after the load.
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    // Locks the data and gives one contiguous view (null when empty).
    virtual bool LockData(const uint8_t** view) = 0;
    virtual void UnlockData(const uint8_t* view) = 0;
    virtual uint64_t Read(uint64_t position, uint64_t size, void* buffer) = 0;
    virtual uint64_t Write(uint64_t position, uint64_t size, const void* data) = 0;
    // The ring form ignores this call, so do not assume that GetSize() matches `size` afterwards.
    virtual void SetSize(uint64_t size) = 0;
    virtual uint64_t GetSize() = 0;
    // May return null, as the ring form does, so test the result before using it.
    virtual MemoryFileData* Clone() = 0;

protected:
    MemLabel m_Label;

private:
    // Starts at 1 for the creator's own reference. After two Retain() calls the count is 3, and
    // three Release() calls are needed.
    std::atomic<int32_t> m_RefCount{1};
};

// Fixed-size blocks made on first write; a block never written reads as zeros.
class MultiBlocksMemoryFileData : public MemoryFileData
{
public:
    // The block size trades waste on sparse files against the number of blocks: 1 MiB written in
    // full takes 128 blocks of the default 8192 bytes.
    MultiBlocksMemoryFileData(MemLabel label, uint64_t blockSize = 8192);
    ~MultiBlocksMemoryFileData() override;
    bool LockData(const uint8_t** view) override;
    void UnlockData(const uint8_t* view) override;
    uint64_t Read(uint64_t position, uint64_t size, void* buffer) override;
    uint64_t Write(uint64_t position, uint64_t size, const void* data) override;
    void SetSize(uint64_t size) override;
    uint64_t GetSize() override;
    MemoryFileData* Clone() override;
    size_t AllocatedBlockCount();

private:
    uint64_t m_BlockSize;
    dynamic_array<uint8_t*> m_Blocks;
    // Kept apart from the blocks because a file need not end on a block boundary: 10000 bytes span
    // two blocks of 8192, with 1808 bytes in the second.
    uint64_t m_Size = 0;
    Mutex m_Lock;
};

// One contiguous buffer, possibly over memory that its creator keeps.
class SingleBlockMemoryFileData : public MemoryFileData
{
public:
    // With `bytes`, the buffer lies over them (taken over when `takeOwnership`);
    // with only a length, that much is reserved.
    SingleBlockMemoryFileData(MemLabel label, void* bytes, uint64_t length, bool takeOwnership);
    ~SingleBlockMemoryFileData() override;
    bool LockData(const uint8_t** view) override;
    void UnlockData(const uint8_t* view) override;
    uint64_t Read(uint64_t position, uint64_t size, void* buffer) override;
    uint64_t Write(uint64_t position, uint64_t size, const void* data) override;
    void SetSize(uint64_t size) override;
    uint64_t GetSize() override;
    MemoryFileData* Clone() override;

private:
    void Grow(uint64_t capacity);
    // May point at memory the creator keeps, which must then stay valid for as long as this object
    // uses it.
    uint8_t* m_Data = nullptr;
    uint64_t m_Size = 0;
    // Room in the buffer, tracked apart from m_Size so that reserved space is not taken for
    // content.
    uint64_t m_Capacity = 0;
    // False when the buffer belongs to the creator and must not be freed here.
    bool m_Owned = true;
    Mutex m_Lock;
};

// A ring of blocks that one thread writes while another reads.
class RingBufferMemoryFileData : public MemoryFileData
{
public:
    enum { kBlockSize = 32768 };
    explicit RingBufferMemoryFileData(MemLabel label);
    ~RingBufferMemoryFileData() override;
    // A ring has no single contiguous view to give. `*view` is not even set, so callers must check
    // the result before reading it.
    bool LockData(const uint8_t**) override { return false; }
    void UnlockData(const uint8_t*) override {}
    uint64_t Read(uint64_t position, uint64_t size, void* buffer) override;
    uint64_t Write(uint64_t position, uint64_t size, const void* data) override;
    void SetSize(uint64_t) override {}
    uint64_t GetSize() override;
    MemoryFileData* Clone() override { return nullptr; }

    // Stores a plain bool without a lock, so call it before the reading and writing threads start.
    void SetGrowable(bool growable) { m_Growable = growable; }
    void SetMaxBlocks(uint64_t count);
    void SetWaitingEnabled(bool enabled);
    void ReleaseBefore(uint64_t position);
    void EndWriting();

private:
    uint8_t* GetBlock();

    uint64_t m_BlocksAllocated = 0;
    // Counted in blocks, not bytes: the default 4 stands for 4 * 32768 = 131072 bytes.
    uint64_t m_MaxBlocks = 4;
    bool m_Growable = true;
    uint8_t* m_WriteBlock = nullptr;
    uint64_t m_WriteFill = 0;
    uint64_t m_StartOffset = 0;
    uint64_t m_FilledBytes = 0;
    dynamic_array<uint8_t*> m_FullBlocks;
    dynamic_array<uint8_t*> m_FreeBlocks;
    Mutex m_DataLock;
    Mutex m_FreeLock;
    // Atomic, like the flags after it, so that one thread can set it while another tests it
    // without holding a mutex.
    std::atomic<bool> m_WritingEnded{false};
    std::atomic<bool> m_FreeWaitStopped{false};
    std::atomic<bool> m_FreeWaitClosed{false};
    std::atomic<bool> m_DataWaitStopped{false};
    std::atomic<bool> m_DataWaitClosed{false};
    Semaphore m_FreeSignal;
    Semaphore m_DataSignal;
};

// The open-file object over memory file data.
class MemoryFile : public IFile
{
public:
    // Without data it makes its own 8192-byte block data.
    MemoryFile(MemLabel label, MemoryFileData* data, FilePermission mode);
    ~MemoryFile() override;
    // The data pointer doubles as the open flag, so no second state has to be kept in step with
    // it.
    bool IsOpen() const override { return m_Data != nullptr; }
    bool Close() override;
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* read) override;
    // m_Position goes in by value, so ReadAt() starts from the position at the time of the call,
    // even if the member changes meanwhile.
    bool Read(uint64_t size, void* buffer, uint64_t* read) override { return ReadAt(m_Position, size, buffer, read); }
    bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t* written) override;
    bool Write(uint64_t size, const void* data, uint64_t* written) override { return WriteAt(m_Position, size, data, written); }
    bool Seek(int64_t offset, int origin) override;
    uint64_t Position() const override { return m_Position; }
    bool Truncate(uint64_t size) override;
    // Gives 0 without data, just as for an open but empty file; IsOpen() tells the two apart.
    uint64_t Size() const override { return m_Data ? m_Data->GetSize() : 0; }

private:
    MemoryFileData* m_Data;
    FilePermission m_Mode;
    [[maybe_unused]] MemLabel m_Label;
    uint64_t m_Position = 0;
};

// An entry whose accessor serves a memory file over `bytes` in the given mode.
FileSystemEntry CreateMemoryFileEntry(MemLabel label, FilePermission mode, void* bytes, uint64_t length, bool takeOwnership);

// A tree of named files and directories in memory, for every path that
// contains its root. Names compare without regard to case; names with "..",
// "." or empty components are refused.
class MemoryFileSystem : public FileSystemHandler
{
public:
    explicit MemoryFileSystem(const char* root);
    ~MemoryFileSystem() override;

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
    bool Claims(const char* path) const override;
    core::string ToAbsolute(const char* path) const override;
    bool IsAbsolute(const char* path) const override;
    const char* Name() const override { return "Memory"; }
    bool Parent(const char* path, core::string& parent) const override;
    // The result points into `path` itself and lives only as long as the caller's string.
    const char* LastPathComponent(const char* path) const override { return LastPathComponentOf(path); }
    bool IsDirectory(FileSystemEntry& entry) override;
    bool HasFlagBit2(FileSystemEntry& entry) override;
    bool IsSymbolicLink(FileSystemEntry&) override { return false; }
    FileTime LastModified(FileSystemEntry& entry) override;
    bool IsLocked(FileSystemEntry& entry) override;
    bool SetFlags(FileSystemEntry& entry, uint32_t mask, uint32_t value) override;
    bool CreateFile(FileSystemEntry& entry) override;
    bool CreateDirectory(FileSystemEntry& entry) override;
    bool Delete(FileSystemEntry& entry, bool recursive) override;
    bool DeleteAll(FileSystemEntry&) override { return false; }
    // Refuses without filling the entry, so a caller must not read a result from it.
    bool Canonicalize(const char*, FileSystemEntry&) override { return false; }
    bool Lock(FileSystemEntry&, int) override;
    bool Copy(FileSystemEntry& from, FileSystemEntry& to) override;
    bool Move(FileSystemEntry& from, FileSystemEntry& to) override;
    bool Enumerate(FileSystemEntry& entry, FileEntryInfoList& out, bool recursive, uint32_t filter) override;
    bool Touch(FileSystemEntry&) override;
    bool Exists(FileSystemEntry& entry) override;

private:
    // Separate bits, so reading and writing together make 3. Closed is 8 and not 0, so test for
    // kClosed rather than for zero.
    enum { kClosed = 8, kOpenForReading = 1, kOpenForWriting = 2 };
    struct Node
    {
        // Node has no destructor, so erasing a map entry does not touch the reference count; a
        // reference held here has to be released explicitly.
        MemoryFileData* data = nullptr; // null: a directory
        FileTime modified = 0;
        int openState = kClosed;
        uint32_t flags = 0;
        bool copyOnWrite = false;
        std::string spelled; // the path as first written, when it differs from the key
    };
    // False for a path whose key has a "..", "." or empty component.
    bool KeyOf(const char* path, std::string& key) const;
    // std::map does not move its elements, so the Node stays valid while other names come and go,
    // but not after its own name is erased.
    Node* Find(const char* path);
    // Takes both strings because the key serves the lookup, while `path` still has the spelling
    // that the key may lose.
    Node* FindOrCreate(const std::string& key, const char* path, bool directory);
    // The cast is unchecked: the handle must be null, which stays null, or a MemoryFile.
    static MemoryFile* OpenFile(FileSystemEntry& entry) { return static_cast<MemoryFile*>(entry.m_FileHandle); }

    // Sorted by key, so names with a common prefix lie together. A directory and its contents need
    // not be neighbours: "a-b" sorts between "a" and "a/b", since '-' comes before '/'.
    std::map<std::string, Node> m_Nodes;
    Mutex m_Mutex;
    std::string m_Root;
};
