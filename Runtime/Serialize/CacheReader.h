#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Core/String.h"

// Backing of a CachedReader: lends out fixed-size blocks of some data.
class CacheReaderBase
{
public:
    virtual ~CacheReaderBase() {}
    virtual void ReadUncached(void* destination, size_t position, size_t size) = 0;
    virtual void AcquireBlock(size_t block, uint8_t** start, uint8_t** end) = 0;
    virtual void ReleaseBlock(size_t block) = 0;
    virtual size_t GetBlockSize() const = 0;
    virtual core::string GetName() const = 0;
    virtual size_t GetDataSize() const = 0;
    // Only backings that hold all their data in one piece answer.
    virtual const uint8_t* GetAddressOfMemory();
    // The whole data when the backing holds it in one piece, else null (quietly).
    virtual const uint8_t* GetDataInOnePiece() { return nullptr; }
};

class CacheWriterBase
{
public:
    virtual ~CacheWriterBase() {}
    virtual bool FinishWriting(size_t finalSize) = 0;
    virtual void AcquireBlock(size_t block, uint8_t** start, uint8_t** end) = 0;
    virtual void ReleaseBlock(size_t block) = 0;
    virtual size_t GetBlockSize() const = 0;
    virtual core::string GetName() const = 0;
    virtual uint8_t* GetAddressOfMemory();
};

// The companion data of an opened serialized file (filled by the persistent
// manager where such files exist).
struct ResourceDataGroup
{
    void* images[3] = {nullptr, nullptr, nullptr};
};

// A cursor over the blocks of a CacheReaderBase, confined to one range. Any
// read outside the range logs that the data is corrupted once, sets a sticky
// flag and yields zeros from then on.
class CachedReader
{
public:
    CachedReader() = default;
    ~CachedReader();
    CachedReader(const CachedReader&) = delete;
    CachedReader& operator=(const CachedReader&) = delete;

    void Open(CacheReaderBase* cache, size_t position, size_t size);
    void SetResourceData(const ResourceDataGroup& group) { m_ResourceData = group; }
    const ResourceDataGroup& GetResourceData() const { return m_ResourceData; }

    // Whether the next `size` bytes lie in the locked block, by the room left
    // (before the first block both ends are null, and null + size is no address).
    bool FitsInBlock(size_t size) const { return m_Cursor <= m_BlockEnd && size <= static_cast<size_t>(m_BlockEnd - m_Cursor); }
    // Inline fast path of every small read.
    void ReadValue(void* destination, size_t size)
    {
        if (FitsInBlock(size))
        {
            std::memcpy(destination, m_Cursor, size);
            m_Cursor += size;
        }
        else
            Read(destination, size);
    }
    void Read(void* destination, size_t size);
    void ReadBulk(void* destination, size_t size);
    // Positions the reader and reads 1, 2, 4 or 8 bytes.
    void ReadAt(void* destination, size_t size, size_t position)
    {
        // Inside the locked block (which never passes the range) no checks are needed.
        size_t blockBase = static_cast<size_t>(m_Block) * m_BlockSize;
        if (m_Block >= 0 && position >= blockBase && position >= m_MinimumPosition &&
            position - blockBase + size <= static_cast<size_t>(m_BlockEnd - m_BlockStart) && !m_OutOfBounds)
        {
            m_Cursor = m_BlockStart + (position - blockBase) + size;
            std::memcpy(destination, m_Cursor - size, size);
            return;
        }
        ReadAtSlow(destination, size, position);
    }
    // The next `size` bytes where they lie, the cursor moved past them, when
    // they are inside the locked block or the backing holds its data in one
    // piece (and they are in range); null (nothing read) otherwise. Valid
    // until the next read.
    const uint8_t* ReadInPlace(size_t size)
    {
        if (FitsInBlock(size))
        {
            const uint8_t* at = m_Cursor;
            m_Cursor += size;
            return at;
        }
        return ReadInPlaceSlow(size);
    }
    // The bytes from the cursor to the end of the locked block (which never
    // passes the range), where they lie, without moving the cursor; a caller
    // that decodes some of them moves past them with ReadInPlace.
    const uint8_t* PeekInPlace(size_t& available) const
    {
        available = m_Block >= 0 && !m_OutOfBounds && m_Cursor <= m_BlockEnd ? static_cast<size_t>(m_BlockEnd - m_Cursor) : 0;
        return available ? m_Cursor : nullptr;
    }
    void Skip(size_t size);
    void Align4();
    void Seek(size_t position);
    size_t GetPosition() const { return static_cast<size_t>(m_Cursor - m_BlockStart) + static_cast<size_t>(m_Block) * m_BlockSize; }
    size_t Close();
    // False (reported, flag set) when fewer than `size` bytes remain in range.
    bool CheckRemaining(uint64_t size)
    {
        // The locked block never passes the range.
        if (m_Block >= 0 && !m_OutOfBounds && m_Cursor <= m_BlockEnd && size <= static_cast<uint64_t>(m_BlockEnd - m_Cursor))
            return true;
        return CheckReadRange(GetPosition(), static_cast<size_t>(size));
    }
    bool IsOutOfBounds() const { return m_OutOfBounds; }
    CacheReaderBase* GetCache() const { return m_Cache; }
    size_t GetRangeEnd() const { return m_MaximumPosition; }

private:
    static constexpr size_t kOnePieceBlockSize = SIZE_MAX / 2;
    void ReadAtSlow(void* destination, size_t size, size_t position);
    const uint8_t* ReadInPlaceSlow(size_t size);
    bool CheckReadRange(size_t position, size_t size);
    void LockBlock(size_t block);
    void UnlockBlock();

    uint8_t* m_Cursor = nullptr;
    uint8_t* m_BlockStart = nullptr;
    uint8_t* m_BlockEnd = nullptr;
    CacheReaderBase* m_Cache = nullptr;
    int32_t m_Block = -1;
    size_t m_BlockSize = 0;
    size_t m_MinimumPosition = 0;
    size_t m_MaximumPosition = 0;
    bool m_OutOfBounds = false;
    // The backing's data when it holds it in one piece: then that whole piece
    // is the one locked block, and reads never change blocks.
    const uint8_t* m_OnePiece = nullptr;
    ResourceDataGroup m_ResourceData;
};

class CachedWriter
{
public:
    void Open(CacheWriterBase* cache);
    void WriteValue(const void* source, size_t size)
    {
        if (m_Cursor + size < m_BlockEnd)
        {
            std::memcpy(m_Cursor, source, size);
            m_Cursor += size;
        }
        else
            Write(source, size);
    }
    void Write(const void* source, size_t size);
    void WriteLarge(const void* source, size_t size);
    void Align4();
    size_t GetPosition() const { return static_cast<size_t>(m_Cursor - m_BlockStart) + static_cast<size_t>(m_Block) * m_BlockSize; }
    void SetPosition(size_t position);
    bool Finish();
    CacheWriterBase* GetCache() const { return m_Cache; }

private:
    uint8_t* m_Cursor = nullptr;
    uint8_t* m_BlockStart = nullptr;
    uint8_t* m_BlockEnd = nullptr;
    int32_t m_Block = -1;
    size_t m_BlockSize = 0;
    CacheWriterBase* m_Cache = nullptr;
};

// Reads [position, position + size) of any backing through its block locks.
void ReadThroughCache(CacheReaderBase& cache, void* destination, size_t position, size_t size);

// Over a byte array owned by the caller.
class MemoryCacheReader : public CacheReaderBase
{
public:
    enum { kBlockSize = 256 };
    explicit MemoryCacheReader(const dynamic_array<uint8_t>& data) : m_Data(&data) {}
    void ReadUncached(void* destination, size_t position, size_t size) override;
    void AcquireBlock(size_t block, uint8_t** start, uint8_t** end) override;
    void ReleaseBlock(size_t) override { --m_LockCount; }
    size_t GetBlockSize() const override { return kBlockSize; }
    core::string GetName() const override { return core::string("MemoryStream"); }
    size_t GetDataSize() const override { return m_Data->size(); }
    const uint8_t* GetAddressOfMemory() override { return m_Data->data(); }
    const uint8_t* GetDataInOnePiece() override { return m_Data->data(); }

private:
    const dynamic_array<uint8_t>* m_Data;
    int32_t m_LockCount = 0;
};

// Over separately allocated blocks owned by the caller.
class MemoryCacherReadBlocks : public CacheReaderBase
{
public:
    MemoryCacherReadBlocks(uint8_t** blocks, size_t dataLength, size_t blockSize)
        : m_Blocks(blocks), m_DataLength(dataLength), m_BlockSize(blockSize) {}
    void ReadUncached(void* destination, size_t position, size_t size) override { ReadThroughCache(*this, destination, position, size); }
    void AcquireBlock(size_t block, uint8_t** start, uint8_t** end) override;
    void ReleaseBlock(size_t) override {}
    size_t GetBlockSize() const override { return m_BlockSize; }
    core::string GetName() const override { return core::string("none"); }
    size_t GetDataSize() const override { return m_DataLength; }
    const uint8_t* GetAddressOfMemory() override { return m_Blocks ? m_Blocks[0] : nullptr; }
    const uint8_t* GetDataInOnePiece() override { return m_Blocks && m_DataLength <= m_BlockSize ? m_Blocks[0] : nullptr; }

private:
    uint8_t** m_Blocks;
    size_t m_DataLength;
    size_t m_BlockSize;
};

// Into a byte array owned by the caller; grows by doubling, trimmed at the end.
class MemoryCacheWriter : public CacheWriterBase
{
public:
    enum { kBlockSize = 256 };
    explicit MemoryCacheWriter(dynamic_array<uint8_t>& data) : m_Data(&data) {}
    bool FinishWriting(size_t finalSize) override;
    void AcquireBlock(size_t block, uint8_t** start, uint8_t** end) override;
    void ReleaseBlock(size_t) override { --m_LockCount; }
    size_t GetBlockSize() const override { return kBlockSize; }
    core::string GetName() const override { return core::string("MemoryStream"); }

private:
    dynamic_array<uint8_t>* m_Data;
    int32_t m_LockCount = 0;
};

// Into 256-byte blocks of its own that never move once written.
class BlockMemoryCacheWriter : public CacheWriterBase
{
public:
    enum { kBlockSize = 256 };
    explicit BlockMemoryCacheWriter(MemLabel label);
    ~BlockMemoryCacheWriter() override;
    bool FinishWriting(size_t finalSize) override;
    void AcquireBlock(size_t block, uint8_t** start, uint8_t** end) override;
    void ReleaseBlock(size_t) override { --m_LockCount; }
    size_t GetBlockSize() const override { return kBlockSize; }
    core::string GetName() const override { return core::string("MemoryStream"); }
    virtual size_t GetDataSize() const { return m_CompletedSize; }
    uint8_t** GetBlocks() { return m_Blocks.empty() ? nullptr : m_Blocks.data(); }
    size_t GetBlockCount() const { return m_Blocks.size(); }

private:
    void ResizeBlocks(size_t count);

    size_t m_CompletedSize = 0;
    int32_t m_LockCount = 0;
    MemLabel m_Label;
    dynamic_array<uint8_t*> m_Blocks;
};
