/*
 * Moves bytes between callers and storage that is lent out in blocks. A reader or writer keeps one
 * block locked and a cursor in it, copies directly while the request fits, and otherwise releases
 * that block and locks the one it needs. The reader also confines itself to a range and turns
 * failed range checks into a lasting flag. The backings below supply the blocks from one array or
 * from separate allocations. Positions are derived from the block number and the cursor, so both
 * must change together.
 */
#include "Runtime/Serialize/CacheReader.h"

#include <algorithm>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// The part of the range [position, position + size) that a block of `length`
// valid bytes at absolute `blockBase` holds: its offset in the range, its
// offset in the block and its length (0 when they do not meet).
struct Overlap
{
    size_t inRange;
    size_t inBlock;
    size_t length;
};
Overlap BlockOverlap(size_t position, size_t size, size_t blockBase, size_t length)
{
    // For position 200, size 100 and a full 256-byte block at base 256, this gives from 256 and to
    // 300: 44 bytes, at 56 in the range and 0 in the block.
    size_t from = std::max(position, blockBase);
    size_t to = std::min(position + size, blockBase + length);
    if (from >= to)
        return Overlap{0, 0, 0};
    return Overlap{from - position, from - blockBase, to - from};
}
}

const uint8_t* CacheReaderBase::GetAddressOfMemory()
{
    DebugLogMessage("GetAddressOfMemory called on CacheReaderBase which does not support it", 0, "", 0, kLogModeError);
    return nullptr;
}

uint8_t* CacheWriterBase::GetAddressOfMemory()
{
    DebugLogMessage("GetAddressOfMemory called on CacheWriterBase which does not support it", 0, "", 0, kLogModeError);
    return nullptr;
}

CachedReader::~CachedReader()
{
    // A reader that still holds a block calls its cache here, so the cache must outlive it unless
    // Close ran first.
    UnlockBlock();
}

void CachedReader::LockBlock(size_t block)
{
    m_Block = static_cast<int32_t>(block);
    if (m_OnePiece != nullptr)
    {
        // The cast only fits the shared pointer type; the reader never writes through it.
        m_BlockStart = const_cast<uint8_t*>(m_OnePiece);
        m_BlockEnd = m_BlockStart + m_Cache->GetDataSize();
    }
    else
        m_Cache->AcquireBlock(block, &m_BlockStart, &m_BlockEnd);
    // Every block, not only the first, ends at the range's end: the inline
    // fast path then never reads bytes outside the range it was opened for.
    size_t blockBase = block * m_BlockSize;
    // A range ending at 300 with 256-byte blocks leaves 44 bytes of block 1, and a block wholly
    // past the range becomes empty.
    if (m_MaximumPosition < blockBase)
        m_BlockEnd = m_BlockStart;
    else if (static_cast<size_t>(m_BlockEnd - m_BlockStart) > m_MaximumPosition - blockBase)
        m_BlockEnd = m_BlockStart + (m_MaximumPosition - blockBase);
    // The cursor is only put at the start of the block; callers that need another position set it
    // afterwards.
    m_Cursor = m_BlockStart;
}

void CachedReader::UnlockBlock()
{
    // Data in one piece was never acquired from the cache, so there is nothing to release. The
    // block number -1 makes a second call harmless.
    if (m_Block >= 0 && m_Cache && m_OnePiece == nullptr)
        m_Cache->ReleaseBlock(static_cast<size_t>(m_Block));
    m_Block = -1;
}

void CachedReader::Open(CacheReaderBase* cache, size_t position, size_t size)
{
    UnlockBlock();
    m_Cache = cache;
    // Data in one piece is one block as large as any position can be.
    m_OnePiece = cache->GetDataInOnePiece();
    m_BlockSize = m_OnePiece != nullptr ? kOnePieceBlockSize : cache->GetBlockSize();
    m_MinimumPosition = position;
    // Saturates instead of wrapping, so a huge size means everything from the position on.
    m_MaximumPosition = size > SIZE_MAX - position ? SIZE_MAX : position + size;
    LockBlock(m_BlockSize ? position / m_BlockSize : 0);
    Seek(position);
}

bool CachedReader::CheckReadRange(size_t position, size_t size)
{
    // Once the flag is set, every later check fails here without logging again.
    if (m_OutOfBounds)
        return false;
    bool overflow = size > SIZE_MAX - position;
    size_t end = overflow ? SIZE_MAX : position + size;
    // A position equal to the end passes when the size is 0, so the cursor may rest just behind
    // the last byte.
    bool bad[3] = {overflow || m_Cache->GetDataSize() < end, m_MaximumPosition < end, position < m_MinimumPosition};
    for (bool b : bad)
    {
        if (!b)
            continue;
        m_OutOfBounds = true;
        core::string message("The file '");
        message += m_Cache->GetName();
        message += "' is corrupted! Remove it and launch voror again!\n[Position out of bounds!]";
        DebugLogMessage(message.c_str(), 0, "", 0, 0x8011);
    }
    return !m_OutOfBounds;
}

void CachedReader::Seek(size_t position)
{
    // Within the locked block (whose end never passes the range or the data)
    // the position is in range.
    size_t blockBase = static_cast<size_t>(m_Block) * m_BlockSize;
    // The end of the block counts as inside: with block 0 of 256 bytes locked, seeking to 256
    // stays there. This avoids locking a block that may not exist when the data ends on the
    // boundary; the next read moves on.
    if (m_Block >= 0 && !m_OutOfBounds && position >= blockBase && position >= m_MinimumPosition &&
        position - blockBase <= static_cast<size_t>(m_BlockEnd - m_BlockStart))
    {
        m_Cursor = m_BlockStart + (position - blockBase);
        return;
    }
    if (!CheckReadRange(position, 0))
        return;
    size_t block = m_BlockSize ? position / m_BlockSize : 0;
    if (static_cast<int32_t>(block) != m_Block)
    {
        UnlockBlock();
        LockBlock(block);
    }
    m_Cursor = m_BlockStart + (position - block * m_BlockSize);
}

// Copies from the locked block, moves to the end of the request and copies again. Two copies cover
// a request shorter than a block, which can touch two blocks at most; ReadBulk takes whole blocks
// out before it comes here.
void CachedReader::Read(void* destination, size_t size)
{
    if (size == 0)
        return;
    uint8_t* out = static_cast<uint8_t*>(destination);
    size_t p = GetPosition();
    if (!CheckReadRange(p, size))
    {
        std::memset(out, 0, size);
        return;
    }
    // The cursor may have run past the locked block, as after ReadBulk, so the block that really
    // holds the position is locked first.
    Seek(p);
    // A short block (a failed file read) leaves no stale bytes behind.
    std::memset(out, 0, size);
    // Copies the part of [p, p + size) that the locked block holds.
    auto copyLocked = [&]() {
        Overlap o = BlockOverlap(p, size, static_cast<size_t>(m_Block) * m_BlockSize, static_cast<size_t>(m_BlockEnd - m_BlockStart));
        if (o.length)
            std::memcpy(out + o.inRange, m_BlockStart + o.inBlock, o.length);
    };
    copyLocked();
    if (m_Cursor + size <= m_BlockEnd)
    {
        m_Cursor += size;
        return;
    }
    Seek(p + size);
    copyLocked();
}

// Splits a large read into a head up to the next block boundary, whole blocks fetched past the
// block locks, and a tail. With 256-byte blocks, 600 bytes from 250 become 6, then 512, then 82.
void CachedReader::ReadBulk(void* destination, size_t size)
{
    if (size == 0)
        return;
    uint8_t* out = static_cast<uint8_t*>(destination);
    if (m_Cursor + size <= m_BlockEnd)
    {
        std::memcpy(out, m_Cursor, size);
        m_Cursor += size;
        return;
    }
    size_t p = GetPosition();
    if (!CheckReadRange(p, size))
    {
        std::memset(out, 0, size);
        return;
    }
    // The remainder and division below need a block size other than zero.
    if (m_BlockSize == 0)
        return Read(out, size);
    if (p % m_BlockSize != 0)
    {
        size_t head = std::min(size, m_BlockSize - p % m_BlockSize);
        Read(out, head);
        out += head;
        p += head;
        size -= head;
    }
    size_t whole = (std::min(m_Cache->GetDataSize(), p + size) - p) / m_BlockSize;
    if (whole > 0)
    {
        m_Cache->ReadUncached(out, p, whole * m_BlockSize);
        // The cursor runs past the locked block; positions stay right.
        m_Cursor += whole * m_BlockSize;
        out += whole * m_BlockSize;
        size -= whole * m_BlockSize;
    }
    while (size > 0)
    {
        size_t piece = std::min(size, m_BlockSize);
        Read(out, piece);
        out += piece;
        size -= piece;
    }
}

void CachedReader::ReadAtSlow(void* destination, size_t size, size_t position)
{
    // Seek checks the position alone; whether the bytes after it are in range is checked by the
    // read that follows.
    Seek(position);
    if (m_OutOfBounds)
    {
        std::memset(destination, 0, size);
        return;
    }
    ReadValue(destination, size);
}

const uint8_t* CachedReader::ReadInPlaceSlow(size_t size)
{
    // Null has two meanings for the caller: without one-piece data nothing has changed and a
    // copying read still works, while a failed range check has also set the lasting flag.
    const uint8_t* base = m_Cache ? m_Cache->GetDataInOnePiece() : nullptr;
    if (!base || m_OutOfBounds)
        return nullptr;
    const size_t position = GetPosition();
    if (!CheckReadRange(position, size))
        return nullptr;
    Skip(size);
    return base + position;
}

void CachedReader::Skip(size_t size)
{
    if (m_Cursor + size > m_BlockEnd)
        Seek(GetPosition() + size);
    else
        m_Cursor += size;
}

void CachedReader::Align4()
{
    // Rounds within the block, which aligns the position as long as block sizes are multiples of
    // four: offset 5 becomes 8. In a short last block the cursor can pass the end, and the next
    // read then goes through the range check.
    uint32_t offset = static_cast<uint32_t>(m_Cursor - m_BlockStart);
    m_Cursor = m_BlockStart + ((offset + 3u) & ~3u);
}

size_t CachedReader::Close()
{
    // The position depends on the block number, so it is taken before unlocking. The check reports
    // a cursor that ended outside the range.
    size_t p = GetPosition();
    CheckReadRange(p, 0);
    UnlockBlock();
    return p;
}

void CachedWriter::Open(CacheWriterBase* cache)
{
    m_Cache = cache;
    m_BlockSize = cache->GetBlockSize();
    m_Block = 0;
    // This first block stays acquired until SetPosition leaves it or Finish releases it.
    cache->AcquireBlock(0, &m_BlockStart, &m_BlockEnd);
    m_Cursor = m_BlockStart;
}

void CachedWriter::SetPosition(size_t position)
{
    size_t block = position / m_BlockSize;
    if (static_cast<int32_t>(block) != m_Block)
    {
        // Releases before acquiring, so one block at most is held. The pointers are fetched anew
        // because the backing may have moved its data.
        m_Cache->ReleaseBlock(static_cast<size_t>(m_Block));
        m_Block = static_cast<int32_t>(block);
        m_Cache->AcquireBlock(block, &m_BlockStart, &m_BlockEnd);
    }
    m_Cursor = m_BlockStart + (position - block * m_BlockSize);
}

void CachedWriter::Write(const void* source, size_t size)
{
    const uint8_t* in = static_cast<const uint8_t*>(source);
    size_t p = GetPosition();
    auto copyLocked = [&]() {
        Overlap o = BlockOverlap(p, size, static_cast<size_t>(m_Block) * m_BlockSize, static_cast<size_t>(m_BlockEnd - m_BlockStart));
        if (o.length)
            std::memcpy(m_BlockStart + o.inBlock, in + o.inRange, o.length);
    };
    // As in the reader, one copy before and one after the move, so a request may not be larger
    // than a block; WriteLarge cuts its input accordingly.
    copyLocked();
    SetPosition(p + size);
    copyLocked();
}

void CachedWriter::WriteLarge(const void* source, size_t size)
{
    const uint8_t* in = static_cast<const uint8_t*>(source);
    if (size == 0)
        return;
    // The comparison is strict so that the cursor never rests on the block's end: filling a block
    // exactly goes through Write, which locks the next one.
    if (m_Cursor + size < m_BlockEnd)
    {
        std::memcpy(m_Cursor, in, size);
        m_Cursor += size;
        return;
    }
    while (size > 0)
    {
        size_t piece = std::min(size, m_BlockSize);
        Write(in, piece);
        in += piece;
        size -= piece;
    }
}

void CachedWriter::Align4()
{
    static const uint8_t kZero = 0;
    // The negated offset modulo four is the number of zeros needed: offset 5 gives 3, offset 8
    // gives 0.
    size_t count = static_cast<size_t>(m_BlockStart - m_Cursor) & 3u;
    for (size_t i = 0; i < count; ++i)
    {
        if (m_Cursor + 1 < m_BlockEnd)
            *m_Cursor++ = 0;
        else
            Write(&kZero, 1);
    }
}

bool CachedWriter::Finish()
{
    // The cursor's position becomes the final size, so a writer that moved back must return to the
    // end first or the backing cuts off what follows.
    size_t p = GetPosition();
    m_Cache->ReleaseBlock(static_cast<size_t>(m_Block));
    return m_Cache->FinishWriting(p);
}

void ReadThroughCache(CacheReaderBase& cache, void* destination, size_t position, size_t size)
{
    size_t s = cache.GetBlockSize();
    // A size of zero would make the last block index below wrap around. The destination stays
    // untouched.
    if (size == 0 || s == 0)
        return;
    uint8_t* out = static_cast<uint8_t*>(destination);
    for (size_t i = position / s; i <= (position + size - 1) / s; ++i)
    {
        uint8_t* start;
        uint8_t* end;
        cache.AcquireBlock(i, &start, &end);
        Overlap o = BlockOverlap(position, size, i * s, static_cast<size_t>(end - start));
        if (o.length)
            std::memcpy(out + o.inRange, start + o.inBlock, o.length);
        cache.ReleaseBlock(i);
    }
}

void MemoryCacheReader::ReadUncached(void* destination, size_t position, size_t size)
{
    // The reader has checked the range against the data size.
    std::memcpy(destination, m_Data->data() + position, size);
}

void MemoryCacheReader::AcquireBlock(size_t block, uint8_t** start, uint8_t** end)
{
    size_t base = block * kBlockSize;
    uint8_t* data = const_cast<uint8_t*>(m_Data->data());
    if (base < m_Data->size())
    {
        *start = data + base;
        *end = *start + std::min<size_t>(kBlockSize, m_Data->size() - base);
    }
    else
        *start = *end = data + m_Data->size();
    // Counted for an empty block too, since every acquire is paired with a release.
    ++m_LockCount;
}

void MemoryCacherReadBlocks::AcquireBlock(size_t block, uint8_t** start, uint8_t** end)
{
    size_t base = block * m_BlockSize;
    // Past the data both ends are the same non-null address, so the block simply has length 0.
    if (!m_Blocks || base >= m_DataLength)
    {
        static uint8_t kEmpty[1];
        *start = *end = kEmpty;
        return;
    }
    *start = m_Blocks[block];
    *end = *start + std::min(m_BlockSize, m_DataLength - base);
}

void MemoryCacheWriter::AcquireBlock(size_t block, uint8_t** start, uint8_t** end)
{
    size_t needed = block * kBlockSize + kBlockSize;
    size_t newSize = std::max(m_Data->size(), needed);
    // Doubling keeps the number of moves small, but a move invalidates pointers from earlier
    // calls. Growing from 256 to 512 bytes reserves 512, the next block 1024.
    if (m_Data->capacity() < newSize)
        m_Data->reserve(std::max(newSize, 2 * m_Data->capacity()));
    // Never shrinks, so going back to an earlier block keeps what was written after it. New bytes
    // are undefined until written.
    m_Data->resize_uninitialized(newSize);
    *start = m_Data->data() + block * kBlockSize;
    *end = *start + kBlockSize;
    ++m_LockCount;
}

bool MemoryCacheWriter::FinishWriting(size_t finalSize)
{
    m_Data->resize_uninitialized(finalSize);
    if (m_Data->owns_data())
        m_Data->shrink_to_fit();
    return true;
}

BlockMemoryCacheWriter::BlockMemoryCacheWriter(MemLabel label) : m_Label(label), m_Blocks(label)
{
    m_Blocks.reserve(256);
}

BlockMemoryCacheWriter::~BlockMemoryCacheWriter()
{
    ResizeBlocks(0);
}

void BlockMemoryCacheWriter::ResizeBlocks(size_t count)
{
    // Frees the surplus blocks while their pointers are still in the array; when growing, this
    // loop does nothing and the last one allocates. Only the pointer array can move, not the
    // blocks.
    for (size_t i = count; i < m_Blocks.size(); ++i)
        FreeMemory(m_Blocks[i], m_Label);
    size_t old = m_Blocks.size();
    m_Blocks.resize_uninitialized(count);
    for (size_t i = old; i < count; ++i)
        m_Blocks[i] = static_cast<uint8_t*>(AllocateMemory(kBlockSize, 16, m_Label, 0, __FILE__, __LINE__));
}

void BlockMemoryCacheWriter::AcquireBlock(size_t block, uint8_t** start, uint8_t** end)
{
    ResizeBlocks(std::max(block + 1, m_Blocks.size()));
    *start = m_Blocks[block];
    *end = *start + kBlockSize;
    ++m_LockCount;
}

bool BlockMemoryCacheWriter::FinishWriting(size_t finalSize)
{
    m_CompletedSize = finalSize;
    // Keeps the block the cursor stands in, even an empty one: 512 bytes leave three blocks, 0
    // bytes leave one.
    ResizeBlocks(finalSize / kBlockSize + 1);
    return true;
}
