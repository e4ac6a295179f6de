// The block cache of ArchiveStorageReader: whole blocks are decoded once and
// shared; streamed blocks are decoded forward in windows by one reader at a
// time. Entries are bounded in number and reused least recently used first.
#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Compression/Compression.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"

// One slot of the cache. The mutex guards block, refCount, busy and useStamp; the decoded bytes
// and the stream fields are worked on outside the mutex by the one thread for which busy was set.
struct ArchiveStorageReader::CachedBlock
{
    int block = -1;
    // Offset in the uncompressed block of the first decoded byte. It stays 0 for whole blocks and
    // moves forward for streamed ones.
    uint64_t windowStart = 0;
    dynamic_array<uint8_t> decoded{kMemFile};
    int refCount = 0;
    // Being decoded (whole blocks) or held by its one reader (streamed blocks).
    bool busy = true;
    // Taken from a rising counter, so the smallest stamp marks the entry unused for longest.
    int useStamp = 0;
    // Owned by this entry and tied to streamType: it must go back to the kind of decompressor that
    // made it.
    void* streamContext = nullptr;
    int streamType = -1;
    dynamic_array<uint8_t> input{kMemFile};
    // The bytes from inputPosition to inputLength are fetched but not yet decoded; inputRead
    // counts all compressed bytes fetched for the block so far.
    size_t inputLength = 0;
    size_t inputPosition = 0;
    uint64_t inputRead = 0;
};

namespace
{
// Failures are negative. kStatusShort is positive on purpose: the callers' test for status >= 0
// treats missing data as a successful read of fewer bytes.
enum { kStatusOk = 0, kStatusShort = 1, kStatusDecoder = -1, kStatusRead = -2 };
}

size_t ArchiveStorageReader::CachedBlockCount() const
{
    std::lock_guard<std::mutex> lock(m_CacheMutex);
    return m_Cache.size();
}

// Copies a range of one block to the destination. True with fewer bytes than asked means the data
// ends here for now; false means a read or decoding failure, and bytesRead may still count bytes
// copied before it.
bool ArchiveStorageReader::ReadFromBlock(size_t block, uint64_t offsetInBlock, uint64_t size, uint8_t* destination, uint64_t* bytesRead)
{
    *bytesRead = 0;
    const StorageBlock& info = m_Blocks[block];
    // Stored blocks need no cache, because an offset in the block is also an offset in the
    // archive: with the block at 1000, offset 24 is read from 1024.
    if ((info.flags & kArchiveBlockCompressionTypeMask) == kCompressionNone)
        return ReadRaw(m_CompressedOffsets[block] + offsetInBlock, size, destination, bytesRead);

    int status = kStatusOk;
    CachedBlock* entry = FindCachedBlock(block, offsetInBlock);
    // A read of a whole block that is not cached needs no cache: decode it
    // straight into the caller's buffer.
    bool streamed = (info.flags & kArchiveBlockStreamed) != 0;
    if (!entry && !streamed && offsetInBlock == 0 && size == info.uncompressedSize)
    {
        status = DecodeBlockInto(block, destination);
        *bytesRead = status == kStatusOk ? size : 0;
        return status >= 0;
    }
    if (!entry)
        entry = AcquireBlock(block, &status);
    if (!entry)
        return status >= 0;

    uint64_t copied = 0;
    status = kStatusOk;
    while (copied < size)
    {
        uint64_t wanted = offsetInBlock + copied;
        uint64_t windowEnd = entry->windowStart + entry->decoded.size();
        // The wanted byte lies past what is decoded. With a window of 0 to 64 and byte 70 wanted,
        // the next window starts at 64 and the loop tests again.
        if (wanted >= windowEnd)
        {
            // A whole block has all its bytes in one window, so there is nothing further to
            // decode.
            if (!streamed)
                break;
            status = DecompressNextWindow(entry);
            if (status != kStatusOk)
                break;
            continue;
        }
        // Windows only move forward, so bytes before the current one cannot be reached through
        // this entry.
        if (wanted < entry->windowStart)
            break;
        // Takes what this window can give. For 100 bytes from offset 40 with a window ending at
        // 64, the first pass copies 24 and the rest comes from later windows.
        uint64_t n = std::min(size - copied, windowEnd - wanted);
        std::memcpy(destination + copied, entry->decoded.data() + (wanted - entry->windowStart), n);
        copied += n;
    }
    // Every way out of the loop passes here, so the entry is given back after a failure too.
    ReleaseBlock(entry);
    *bytesRead = copied;
    return status >= 0;
}

// Returns an entry with its count raised, which the caller must hand to ReleaseBlock, or null if
// no usable one exists. Whole blocks may be shared by several readers; a streamed entry goes to
// one reader at a time.
ArchiveStorageReader::CachedBlock* ArchiveStorageReader::FindCachedBlock(size_t block, uint64_t offsetInBlock)
{
    bool streamed = (m_Blocks[block].flags & kArchiveBlockStreamed) != 0;
    std::unique_lock<std::mutex> lock(m_CacheMutex);
    for (CachedBlock* entry : m_Cache)
    {
        if (entry->block != static_cast<int>(block))
            continue;
        if (!streamed)
        {
            // Shared: wait until its one decoding has finished.
            ++entry->refCount;
            // The wait gives up the mutex, so the decoding thread can finish. Meanwhile the raised
            // count marks the entry as in use, and AcquireBlock picks only entries with a count of
            // zero.
            m_CacheChanged.wait(lock, [entry] { return !entry->busy; });
            // Tested again after the wait, because a failed decode leaves the entry assigned to no
            // block.
            if (entry->block != static_cast<int>(block))
            {
                --entry->refCount;
                m_CacheChanged.notify_all();
                return nullptr;
            }
            entry->useStamp = m_NextUseStamp++;
            return entry;
        }
        // Another reader is moving this window. The search goes on, so the same streamed block may
        // sit in several entries at different positions.
        if (entry->busy)
            continue;
        // The exact end of the window is accepted, since the next window begins there. For a
        // window of 64 to 128, offsets 64 through 128 match; 63 would need going back, and 129 is
        // not taken either.
        if (entry->windowStart <= offsetInBlock && offsetInBlock <= entry->windowStart + entry->decoded.size())
        {
            entry->busy = true;
            ++entry->refCount;
            entry->useStamp = m_NextUseStamp++;
            return entry;
        }
    }
    return nullptr;
}

// Finds or makes a free entry and decodes the start of the block into it. A returned entry is held
// by the caller; null with a status of zero or more means the data is not all there yet.
ArchiveStorageReader::CachedBlock* ArchiveStorageReader::AcquireBlock(size_t block, int* status)
{
    bool streamed = (m_Blocks[block].flags & kArchiveBlockStreamed) != 0;
    CachedBlock* entry = nullptr;
    {
        std::unique_lock<std::mutex> lock(m_CacheMutex);
        for (;;)
        {
            // Picks the idle entry with the lowest stamp: of 7, 3 and 9 it takes 3. An idle entry
            // is reused even below the limit, so the cache grows only when every entry is in use.
            for (CachedBlock* candidate : m_Cache)
                if (!candidate->busy && candidate->refCount == 0 && (!entry || candidate->useStamp < entry->useStamp))
                    entry = candidate;
            if (entry)
                break;
            if (m_Cache.size() < kMaxCachedBlocks)
            {
                entry = VR_NEW(CachedBlock, kMemFile)();
                entry->useStamp = m_NextUseStamp++;
                m_Cache.push_back(entry);
                break;
            }
            // Every entry is held by a reader; each holds one at a time, so one frees soon.
            m_CacheChanged.wait(lock);
        }
        // The entry is assigned, counted and marked busy under one lock, so a reader that finds it
        // by block number sees that it is still being decoded.
        AssignBlock(entry, static_cast<int>(block));
        entry->refCount = 1;
        entry->busy = true;
    }

    *status = streamed ? DecompressNextWindow(entry) : DecompressWholeBlock(entry);

    // Decoding ran without the mutex, so other readers could use the cache meanwhile; it is taken
    // again to publish the result.
    std::lock_guard<std::mutex> lock(m_CacheMutex);
    // A whole block that came up short is unusable and is given up. A streamed one is kept,
    // because its next window may succeed once more data has arrived.
    if (*status < 0 || (*status == kStatusShort && !streamed))
    {
        AssignBlock(entry, -1);
        entry->refCount = 0;
        entry->busy = false;
        m_CacheChanged.notify_all();
        return nullptr;
    }
    // A finished whole block is opened to other readers at once. A streamed entry stays busy until
    // ReleaseBlock, because its reader goes on moving the window.
    if (!streamed)
    {
        entry->busy = false;
        m_CacheChanged.notify_all();
    }
    return entry;
}

void ArchiveStorageReader::ReleaseBlock(CachedBlock* entry)
{
    std::lock_guard<std::mutex> lock(m_CacheMutex);
    --entry->refCount;
    // Only streamed entries are held by busy at this point; for whole blocks the flag was cleared
    // when decoding ended.
    if (entry->block >= 0 && (m_Blocks[entry->block].flags & kArchiveBlockStreamed))
        entry->busy = false;
    m_CacheChanged.notify_all();
}

// Points an entry at another block, or at none with -1, and resets its window and input. It must
// run with the mutex held, since it takes a stamp from the shared counter.
void ArchiveStorageReader::AssignBlock(CachedBlock* entry, int block)
{
    int newType = block >= 0 ? (m_Blocks[block].flags & kArchiveBlockCompressionTypeMask) : -1;
    bool newStreamed = block >= 0 && (m_Blocks[block].flags & kArchiveBlockStreamed) && newType != kCompressionNone;
    // An old context is released through the type that made it, before that type is forgotten. One
    // of the same type is kept and passed to CreateStreamContext below.
    if (entry->streamContext && (!newStreamed || newType != entry->streamType))
    {
        if (Decompressor* old = GetDecompressor(entry->streamType))
            old->ReleaseStreamContext(entry->streamContext);
        entry->streamContext = nullptr;
        entry->streamType = -1;
    }
    entry->block = block;
    entry->windowStart = 0;
    entry->decoded.resize_uninitialized(0);
    if (newStreamed)
    {
        Decompressor* decompressor = GetDecompressor(newType);
        // A failure is not reported from here; DecompressNextWindow returns a decoder error when
        // it finds no context.
        if (decompressor && decompressor->CreateStreamContext(&entry->streamContext, m_Blocks[block].uncompressedSize))
            entry->streamType = newType;
    }
    entry->inputLength = 0;
    entry->inputPosition = 0;
    entry->inputRead = 0;
    entry->useStamp = m_NextUseStamp++;
}

int ArchiveStorageReader::DecompressWholeBlock(CachedBlock* entry)
{
    entry->windowStart = 0;
    entry->decoded.resize_uninitialized(m_Blocks[entry->block].uncompressedSize);
    return DecodeBlockInto(static_cast<size_t>(entry->block), entry->decoded.data());
}

// Decodes a complete block into a buffer that must hold uncompressedSize bytes. It touches no
// cache entry, so ReadFromBlock can also use it directly on the caller's buffer.
int ArchiveStorageReader::DecodeBlockInto(size_t block, uint8_t* destination)
{
    const StorageBlock& info = m_Blocks[block];
    uint64_t read = 0;
    // Stored as it is whatever its type: nothing to decode.
    if (info.compressedSize == info.uncompressedSize)
    {
        if (!ReadRaw(m_CompressedOffsets[block], info.compressedSize, destination, &read))
            return kStatusRead;
        return read == info.compressedSize ? kStatusOk : kStatusShort;
    }
    // Per thread: blocks decode outside the cache lock, on any reading thread.
    thread_local dynamic_array<uint8_t> input(kMemFile);
    input.resize_uninitialized(info.compressedSize);
    if (!ReadRaw(m_CompressedOffsets[block], info.compressedSize, input.data(), &read))
        return kStatusRead;
    // Fewer bytes than the block needs is treated as data still missing, not as a decoder failure.
    if (read != info.compressedSize)
        return kStatusShort;
    Decompressor* decompressor = GetDecompressor(info.flags & kArchiveBlockCompressionTypeMask);
    if (!decompressor)
        return kStatusDecoder;
    size_t sourceLength = info.compressedSize;
    size_t decodedLength = info.uncompressedSize;
    // decodedLength goes in as the room available and comes back as the bytes produced. A block
    // listed as 100 bytes that yields 90 is an error, even if the decompressor reports success.
    if (!decompressor->Decompress(input.data(), &sourceLength, destination, &decodedLength) || decodedLength != info.uncompressedSize)
        return kStatusDecoder;
    return kStatusOk;
}

// Replaces the entry's window with the one that follows it. It runs without the mutex, so only the
// reader that holds the entry may call it. If kStreamWindowSize were 64, a block of 150 bytes
// would give windows of 64, 64 and 22.
int ArchiveStorageReader::DecompressNextWindow(CachedBlock* entry)
{
    size_t block = static_cast<size_t>(entry->block);
    const StorageBlock& info = m_Blocks[block];
    entry->windowStart += entry->decoded.size();
    uint64_t window = std::min<uint64_t>(info.uncompressedSize - entry->windowStart, kStreamWindowSize);
    entry->decoded.resize_uninitialized(static_cast<size_t>(window));
    // The block is fully decoded. Reporting short ends the loop in ReadFromBlock without an error.
    if (window == 0)
        return kStatusShort;
    Decompressor* decompressor = GetDecompressor(info.flags & kArchiveBlockCompressionTypeMask);
    if (!decompressor || !entry->streamContext)
    {
        // Emptied so that the window does not claim bytes that were not decoded.
        entry->decoded.resize_uninitialized(0);
        return kStatusDecoder;
    }
    int status = kStatusOk;
    size_t filled = 0;
    while (filled < window)
    {
        // More input is fetched only when the previous piece is used up; what a window leaves over
        // is decoded for the next one.
        if (entry->inputPosition == entry->inputLength && entry->inputRead < info.compressedSize)
        {
            uint64_t piece = std::min<uint64_t>(info.compressedSize - entry->inputRead, kStreamWindowSize);
            entry->input.resize_uninitialized(static_cast<size_t>(piece));
            uint64_t read = 0;
            if (!ReadRaw(m_CompressedOffsets[block] + entry->inputRead, piece, entry->input.data(), &read))
            {
                status = kStatusRead;
                break;
            }
            // Not there yet (a download still arriving): end of data for now.
            if (read == 0)
            {
                status = kStatusShort;
                break;
            }
            entry->inputLength = static_cast<size_t>(read);
            entry->inputPosition = 0;
            entry->inputRead += read;
        }
        // True once all compressed bytes are fetched and this window reaches the block's end. The
        // decompressor may then be called without input, to give out what it still holds.
        bool last = entry->inputRead == info.compressedSize && entry->windowStart + window == info.uncompressedSize;
        bool haveInput = entry->inputPosition < entry->inputLength;
        if (!haveInput && !last)
        {
            status = kStatusShort;
            break;
        }
        // Both sizes go in as what is available and come back as what was used, so they are set
        // anew on each pass.
        size_t consumed = entry->inputLength - entry->inputPosition;
        size_t produced = static_cast<size_t>(window) - filled;
        if (!decompressor->DecompressStream(entry->streamContext, haveInput ? entry->input.data() + entry->inputPosition : nullptr, &consumed,
                entry->decoded.data() + filled, &produced, last))
        {
            status = kStatusDecoder;
            break;
        }
        // No progress on either side would repeat forever, so the loop ends here.
        if (consumed == 0 && produced == 0)
        {
            status = kStatusShort;
            break;
        }
        entry->inputPosition += consumed;
        filled += produced;
    }
    // Cut to what was produced, because the next call moves windowStart on by this size: after 40
    // of 64 bytes it continues at 40, not at 64.
    entry->decoded.resize_uninitialized(filled);
    // Bytes that did arrive are served; the failure shows on the next window.
    if (filled > 0 && status == kStatusShort)
        return kStatusOk;
    return status;
}

// Frees every entry without looking at refCount or busy, so it may run only when no reader holds
// an entry or waits for one. Stream contexts go first, since the entry has no destructor of its
// own to release them.
void ArchiveStorageReader::FreeCachedBlocks()
{
    std::lock_guard<std::mutex> lock(m_CacheMutex);
    for (CachedBlock* entry : m_Cache)
    {
        if (entry->streamContext)
            if (Decompressor* decompressor = GetDecompressor(entry->streamType))
                decompressor->ReleaseStreamContext(entry->streamContext);
        DeleteWithLabel(entry, kMemFile);
    }
    m_Cache.clear();
}
