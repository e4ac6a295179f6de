#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Core/String.h"
#include "Runtime/Files/Archive/ArchiveStorageHeader.h"
#include "Runtime/Threads/Mutex.h"

class Decompressor;
class FileAccessor;

// Where an archive's bytes come from: a file, or bytes held in memory (a
// download being converted).
class ArchiveSource
{
public:
    virtual ~ArchiveSource() {}
    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual bool ReadAt(uint64_t position, uint64_t length, void* buffer, uint64_t* bytesRead) = 0;
    // Bytes available now; -1 when unknown.
    virtual int64_t Size() const = 0;
};

// Reads one archive: its tables, and its uncompressed data stream at any
// offset, decoding compressed blocks into a cache shared by all its readers.
// Shared by reference count; the count starts at 1.
class ArchiveStorageReader
{
public:
    enum { kMaxCachedBlocks = 16, kStreamWindowSize = 65536 };

    ArchiveStorageReader();
    ArchiveStorageReader(const ArchiveStorageReader&) = delete;
    ArchiveStorageReader& operator=(const ArchiveStorageReader&) = delete;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    // 0 success (the archive is left open: Close when done), -1 format
    // error, 1 read error.
    int Initialize(const core::string& path, uint64_t baseOffset);
    // The same over bytes that are not a file; the reader takes the source.
    int Initialize(ArchiveSource* source, const core::string& displayName, uint64_t baseOffset);

    bool Open();
    void Close();

    bool Read(uint64_t offset, uint64_t size, void* buffer, uint64_t* bytesRead);
    bool HasStreamedCompressedBlocks() const;

    const ArchiveStorageHeader& GetHeader() const { return m_Header; }
    const dynamic_array<StorageBlock>& GetBlocks() const { return m_Blocks; }
    const dynamic_array<ArchiveNode>& GetNodes() const { return m_Nodes; }
    bool IsDirectoryReady() const { return m_DirectoryReady.load(std::memory_order_acquire); }
    const dynamic_array<uint64_t>& GetUncompressedBlockOffsets() const { return m_UncompressedOffsets; }
    const dynamic_array<uint64_t>& GetCompressedBlockOffsets() const { return m_CompressedOffsets; }
    uint64_t GetTotalUncompressedSize() const { return m_UncompressedOffsets.empty() ? 0 : m_UncompressedOffsets.back(); }
    uint32_t GetBlockSizeHint() const { return m_BlockSizeHint; }
    uint64_t GetDataOffset() const { return m_DataOffset; }
    const core::string& GetPath() const { return m_Path; }

    const core::string& GetNodePrefix() const { return m_NodePrefix; }
    void SetNodePrefix(const core::string& prefix) { m_NodePrefix = prefix; }
    const core::string& GetArchiveFolder() const { return m_ArchiveFolder; }
    void SetArchiveFolder(const core::string& folder) { m_ArchiveFolder = folder; }

    // Decoded entries currently held, for tests of the cache's bound.
    size_t CachedBlockCount() const;

private:
    struct CachedBlock;

    ~ArchiveStorageReader();
    int ReadHeader(uint64_t baseOffset);
    int ReadBlocksInfo(const uint8_t* data, size_t size);
    int ReadLegacyStream(uint64_t baseOffset, const StorageBlock& block, int64_t realSize);
    int ReadLegacyArchive(uint64_t baseOffset, int64_t tablesPosition, int64_t realSize);
    void FeedDirectory(uint64_t offset, const uint8_t* bytes, uint64_t count);
    void BuildOffsetTables();
    bool ReadRaw(uint64_t position, uint64_t size, void* destination, uint64_t* bytesRead);
    bool ReadFromBlock(size_t block, uint64_t offsetInBlock, uint64_t size, uint8_t* destination, uint64_t* bytesRead);

    CachedBlock* FindCachedBlock(size_t block, uint64_t offsetInBlock);
    CachedBlock* AcquireBlock(size_t block, int* status);
    void ReleaseBlock(CachedBlock* entry);
    void AssignBlock(CachedBlock* entry, int block);
    int DecompressWholeBlock(CachedBlock* entry);
    int DecodeBlockInto(size_t block, uint8_t* destination);
    int DecompressNextWindow(CachedBlock* entry);
    void FreeCachedBlocks();
    Decompressor* GetDecompressor(int type);

    std::atomic<int> m_RefCount{1};
    ArchiveStorageHeader m_Header;
    uint8_t m_BlocksInfoHash[16] = {};
    dynamic_array<StorageBlock> m_Blocks;
    dynamic_array<ArchiveNode> m_Nodes;
    dynamic_array<uint64_t> m_UncompressedOffsets;
    dynamic_array<uint64_t> m_CompressedOffsets;
    uint32_t m_BlockSizeHint = 0;
    std::atomic<bool> m_DirectoryReady{false};
    core::string m_Path;
    ArchiveSource* m_Source = nullptr;
    uint64_t m_DataOffset = 0;
    int m_OpenCount = 0;
    Mutex m_FileMutex;
    core::string m_NodePrefix;
    core::string m_ArchiveFolder;
    bool m_SkipSizeField = false;
    // A web stream's directory, gathered from reads until it parses.
    std::mutex m_DirectoryMutex;
    dynamic_array<uint8_t> m_DirectoryBytes{kMemFile};

    // The block cache: bounded; entries are reused least recently used first.
    dynamic_array<CachedBlock*> m_Cache;
    mutable std::mutex m_CacheMutex;
    std::condition_variable m_CacheChanged;
    int m_NextUseStamp = 0;
    Decompressor* m_Decompressors[5] = {};
};
