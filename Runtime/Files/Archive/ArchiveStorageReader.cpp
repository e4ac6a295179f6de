/*
 * Opens an archive, reads its tables and serves reads by offset in the unpacked data. Initialize
 * opens the source, ReadHeader fills m_Blocks and m_Nodes from one of three layouts, and
 * BuildOffsetTables turns the block sizes into running sums. Read needs those sums to find the
 * blocks a range touches. Parsing steps return 0 for done, 1 when the bytes are not all there yet
 * and -1 for an archive that is refused. The directory of a web stream is packed with its data, so
 * it is picked up later from the bytes that Read returns.
 */
#include "Runtime/Files/Archive/ArchiveStorageReader.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Compression/Compression.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Enough for the longest header the parser accepts.
const size_t kHeaderProbeSize = 1024;

// Serves an archive from a file. The size is taken when the file is opened and is -1, meaning
// unknown, before that.
class FileArchiveSource : public ArchiveSource
{
public:
    explicit FileArchiveSource(const core::string& path) : m_Path(path) {}

    bool Open() override
    {
        FileSystemEntry entry(m_Path.c_str());
        if (!m_Accessor.Open(entry, kFileRead, 0))
            return false;
        m_Size = entry.Size();
        return true;
    }
    void Close() override { m_Accessor.Close(); }
    bool ReadAt(uint64_t position, uint64_t length, void* buffer, uint64_t* bytesRead) override
    {
        return m_Accessor.ReadAt(position, length, buffer, bytesRead);
    }
    int64_t Size() const override { return m_Size; }

private:
    core::string m_Path;
    FileAccessor m_Accessor;
    int64_t m_Size = -1;
};

// Tells a signature that is cut short from a wrong one: "Voro" matches, "Vorx" does not, and zero
// bytes match as well.
bool IsKnownSignaturePrefix(const uint8_t* data, size_t length)
{
    static const char* const kSignatures[] = {"VororFS", "VororWeb", "VororRaw", "VororArchive"};
    for (const char* known : kSignatures)
        if (length <= std::strlen(known) && std::memcmp(known, data, length) == 0)
            return true;
    return false;
}

// An LZ4 block cannot expand more than this; a larger claim is not a block.
bool PlausibleExpansion(const StorageBlock& block)
{
    int type = block.flags & kArchiveBlockCompressionTypeMask;
    if (type != kCompressionLz4 && type != kCompressionLz4HC)
        return true;
    // 100 packed bytes may claim at most 25564 unpacked ones. The product is taken in 64 bits
    // because it can pass the 32-bit range.
    return uint64_t(block.uncompressedSize) <= uint64_t(block.compressedSize) * 255 + 64;
}
}

namespace
{
// The header of a web or raw stream after its signature.
int ParseLegacyStreamHeader(ArchiveByteReader& reader, ArchiveStorageHeader& header, LegacyArchiveInfo& legacy)
{
    // The fields are read without tests up to the ok() check below, as a failed reader only yields
    // zeros.
    header.version = reader.ReadU32();
    reader.ReadString(header.bundleVersion, kArchiveMaxHeaderString);
    reader.ReadString(header.engineRevision, kArchiveMaxHeaderString);
    uint8_t skipped[20];
    if (header.version >= 4)
        reader.ReadBytes(skipped, 20);
    reader.ReadU32();
    uint32_t headerSize = reader.ReadU32();
    uint32_t levelsBeforeStreaming = reader.ReadU32();
    uint32_t levelCount = reader.ReadU32();
    if (!reader.ok())
        return 1;
    if (levelsBeforeStreaming > levelCount || levelCount == 0)
        return 1;
    // Each level takes two words. Dividing what is left, rather than multiplying the count, keeps
    // a huge count from wrapping around.
    if (levelCount > reader.Remaining() / 8)
        return reader.Remaining() + 8 >= kHeaderProbeSize ? -1 : 1;
    // The loop keeps only the last pair, which gives the sizes of the single block that stands for
    // the whole stream.
    uint32_t compressedEnd = 0, uncompressedEnd = 0;
    for (uint32_t i = 0; i < levelCount; ++i)
    {
        compressedEnd = reader.ReadU32();
        uncompressedEnd = reader.ReadU32();
    }
    header.size = header.version >= 2 ? reader.ReadU32() : 0;
    if (header.version >= 3)
        reader.ReadU32();
    if (!reader.ok())
        return 1;
    legacy.block.uncompressedSize = uncompressedEnd;
    legacy.block.compressedSize = compressedEnd;
    legacy.block.flags = static_cast<uint16_t>(header.signature == "VororWeb" ? (int(kArchiveBlockStreamed) | int(kCompressionLzma)) : int(kArchiveBlockStreamed));
    // A raw stream is stored unpacked, so its two sizes must agree.
    if (!PlausibleExpansion(legacy.block) || (legacy.block.flags == kArchiveBlockStreamed && compressedEnd != uncompressedEnd))
        return -1;
    // Both fields take the header size, which makes GetDataOffset and GetRequiredSize return the
    // place where the stream begins.
    header.compressedBlocksInfoSize = header.uncompressedBlocksInfoSize = headerSize;
    header.flags = 0;
    return 0;
}
}

// Reads the signature first and lets it choose the layout. The header may be partly filled when
// the result is not 0, so callers should use it only after success.
int ParseArchiveHeader(const uint8_t* data, size_t length, ArchiveStorageHeader& header, LegacyArchiveInfo* legacy)
{
    ArchiveByteReader reader(data, length);
    core::string signature;
    // Without a terminator, a short input that begins a known name asks for more bytes. "Voro"
    // gives 1 and "Zip" gives -1.
    if (!reader.ReadString(signature, 16))
        return length <= 16 && IsKnownSignaturePrefix(data, length) ? 1 : -1;
    LegacyArchiveInfo unused;
    // Lets the branches below fill the legacy details without testing for a null pointer.
    LegacyArchiveInfo& info = legacy ? *legacy : unused;
    header.flags = 0;
    if (signature == "VororWeb")
    {
        // A web stream of version 6 is the current layout under the old name.
        ArchiveByteReader peek = reader;
        // The peek works on a copy, so the version is still unread for whichever layout follows.
        // If its bytes are missing it reads as 0, and the stream parser then asks for more.
        if (peek.ReadU32() == 6)
        {
            signature = "VororFS";
            header.flags = kArchiveOldWebPluginCompatibility;
        }
    }
    header.signature = signature;
    if (signature == "VororWeb" || signature == "VororRaw")
        return ParseLegacyStreamHeader(reader, header, info);
    if (signature == "VororArchive")
    {
        info.tablesPosition = reader.ReadI64();
        header.flags = kArchiveBlocksAndDirectoryInfoCombined;
        return reader.ok() ? (info.tablesPosition < 0 ? -1 : 0) : 1;
    }
    if (signature != "VororFS")
        return -1;
    header.version = reader.ReadU32();
    reader.ReadString(header.bundleVersion, kArchiveMaxHeaderString);
    reader.ReadString(header.engineRevision, kArchiveMaxHeaderString);
    header.size = reader.ReadI64();
    header.compressedBlocksInfoSize = reader.ReadU32();
    header.uncompressedBlocksInfoSize = reader.ReadU32();
    header.flags = reader.ReadU32();
    // A short input may simply be cut off, but a header that does not fit in a full probe will not
    // be helped by more bytes.
    if (!reader.ok())
        return length < kHeaderProbeSize ? 1 : -1;
    if (header.version > 6 || header.uncompressedBlocksInfoSize < header.compressedBlocksInfoSize)
        return -1;
    // This limit comes before ReadHeader allocates its buffers from the two table sizes.
    if (header.uncompressedBlocksInfoSize > kArchiveMaxBlocksInfoSize || header.size < 0)
        return -1;
    return 0;
}

ArchiveStorageReader::ArchiveStorageReader() : m_Blocks(kMemFile), m_Nodes(kMemFile), m_UncompressedOffsets(kMemFile),
    m_CompressedOffsets(kMemFile), m_Cache(kMemFile)
{
}

ArchiveStorageReader::~ArchiveStorageReader()
{
    FreeCachedBlocks();
    for (Decompressor*& decompressor : m_Decompressors)
    {
        DestroyDecompressor(decompressor, kMemFile);
        decompressor = nullptr;
    }
    // The reader owns its source and closes it here if some Open was not matched by a Close.
    if (m_Source)
    {
        if (m_OpenCount > 0)
            m_Source->Close();
        DeleteWithLabel(m_Source, kMemFile);
    }
}

void ArchiveStorageReader::Release()
{
    // fetch_sub returns the count before the decrement, so 1 marks the last reference. The acquire
    // and release ordering makes the writes of other owners visible before the object is
    // destroyed.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // The destructor is run by hand and the storage is returned under kMemFile, so a reader
        // that is released this way must live on the heap under that label.
        this->~ArchiveStorageReader();
        operator delete(static_cast<void*>(this), kMemFile);
    }
}

int ArchiveStorageReader::Initialize(const core::string& path, uint64_t baseOffset)
{
    return Initialize(VR_NEW(FileArchiveSource, kMemFile)(path), path, baseOffset);
}

// Takes ownership of the source, even when it fails. Success leaves the archive open with one
// count held, which a later Close or the destructor gives up.
int ArchiveStorageReader::Initialize(ArchiveSource* source, const core::string& displayName, uint64_t baseOffset)
{
    // The previous source is deleted first, so a repeated call must bring a new one rather than
    // the same pointer.
    if (m_Source)
        DeleteWithLabel(m_Source, kMemFile);
    m_Source = source;
    m_Path = displayName;
    if (!Open())
        return -1;
    int result = ReadHeader(baseOffset);
    if (result != 0)
    {
        // A result of 1 is normal while an archive is still arriving, so it is not logged.
        if (result == -1)
            LogFormat(kLogModeError, __LINE__, "Unable to read header from archive file: %s", m_Path.c_str());
        Close();
        return result;
    }
    // Must follow ReadHeader, since it works from m_Blocks. Read refuses every request until the
    // sums have been built.
    BuildOffsetTables();
    return 0;
}

// Opens are counted and only the first one opens the source. If that fails the count stays 0, so a
// later call tries again.
bool ArchiveStorageReader::Open()
{
    Mutex::AutoLock lock(m_FileMutex);
    if (m_OpenCount == 0 && (!m_Source || !m_Source->Open()))
    {
        LogFormat(kLogModeError, __LINE__, "Unable to open archive file: %s", m_Path.c_str());
        return false;
    }
    ++m_OpenCount;
    return true;
}

// The last Close also drops the cached blocks. A Close without a matching Open does nothing.
void ArchiveStorageReader::Close()
{
    Mutex::AutoLock lock(m_FileMutex);
    if (m_OpenCount <= 0)
        return;
    if (--m_OpenCount == 0)
    {
        m_Source->Close();
        FreeCachedBlocks();
    }
}

// Parses the header from a fixed-size probe, sends the two legacy layouts to their own functions,
// and otherwise loads, unpacks and parses the tables.
int ArchiveStorageReader::ReadHeader(uint64_t baseOffset)
{
    int64_t realSize = m_Source->Size();
    // A negative size means the source does not know its length; the checks against it are then
    // skipped and short reads reveal missing bytes.
    if (realSize >= 0 && baseOffset > static_cast<uint64_t>(realSize))
        return 1;
    uint8_t probe[kHeaderProbeSize];
    uint64_t probed = 0;
    // Archives smaller than the probe are fine: the parser is given only the bytes that were read.
    if (!m_Source->ReadAt(baseOffset, sizeof(probe), probe, &probed))
        return 1;
    LegacyArchiveInfo legacy;
    int result = ParseArchiveHeader(probe, static_cast<size_t>(probed), m_Header, &legacy);
    if (result != 0)
        return result;
    if (m_Header.IsLegacyStream())
        return ReadLegacyStream(baseOffset, legacy.block, realSize);
    if (m_Header.IsLegacyArchive())
        return ReadLegacyArchive(baseOffset, legacy.tablesPosition, realSize);

    // Happens when the tables are at the end and the header gives no total size to count back
    // from.
    int64_t infoOffset = m_Header.GetBlocksInfoOffset();
    if (infoOffset < 0)
        return 1;
    // The tables and the data must lie inside the archive, after the header.
    if (static_cast<uint64_t>(infoOffset) < m_Header.GetHeaderSize())
        return -1;
    uint64_t infoEnd = baseOffset + static_cast<uint64_t>(infoOffset) + m_Header.compressedBlocksInfoSize;
    if (realSize >= 0 && infoEnd > static_cast<uint64_t>(realSize))
        return 1;

    dynamic_array<uint8_t> stored(kMemFile);
    stored.resize_uninitialized(m_Header.compressedBlocksInfoSize);
    uint64_t read = 0;
    // A short read must not reach the parser, because the rest of the buffer is uninitialized.
    if (!m_Source->ReadAt(baseOffset + static_cast<uint64_t>(infoOffset), stored.size(), stored.data(), &read) || read != stored.size())
        return 1;

    int type = m_Header.flags & kArchiveCompressionTypeMask;
    if (type == kCompressionNone)
        result = ReadBlocksInfo(stored.data(), stored.size());
    else
    {
        Decompressor* decompressor = GetDecompressor(type);
        if (!decompressor)
            return -1;
        dynamic_array<uint8_t> decoded(kMemFile);
        decoded.resize_uninitialized(m_Header.uncompressedBlocksInfoSize);
        size_t sourceLength = stored.size();
        size_t decodedLength = decoded.size();
        // The lengths go in as capacities and come back as the amounts used. The tables must
        // unpack to exactly the size in the header, or the tail would be uninitialized.
        if (!decompressor->Decompress(stored.data(), &sourceLength, decoded.data(), &decodedLength) || decodedLength != decoded.size())
            return 1;
        result = ReadBlocksInfo(decoded.data(), decoded.size());
    }
    if (result != 0)
        return result;
    // Keeps Read from passing its bytes to FeedDirectory, which serves only streams whose
    // directory lies in the data.
    m_DirectoryReady = true;

    m_DataOffset = baseOffset + m_Header.GetDataOffset();
    uint64_t storedTotal = 0;
    // Sums the packed sizes in 64 bits to see whether the data is all there. Valid tables with
    // data still missing give 1, not -1.
    for (const StorageBlock& block : m_Blocks)
        storedTotal += block.compressedSize;
    if (realSize >= 0 && m_DataOffset + storedTotal > static_cast<uint64_t>(realSize))
        return 1;
    return 0;
}

// Expects the hash, a block count, the blocks and, if the header says they are combined, a node
// count and the nodes. Counts and ranges are checked before they are used, as they come from the
// archive.
int ArchiveStorageReader::ReadBlocksInfo(const uint8_t* data, size_t size)
{
    ArchiveByteReader reader(data, size);
    reader.ReadBytes(m_BlocksInfoHash, sizeof(m_BlocksInfoHash));
    // A stored hash must match the tables; archives without one store zeros.
    Hash128 stored;
    std::memcpy(stored.u64, m_BlocksInfoHash, sizeof(stored.u64));
    if (reader.ok() && stored != Hash128() && stored != HashArchiveBlocksInfo(data, size))
        return -1;
    uint32_t blockCount = reader.ReadU32();
    if (!reader.ok())
        return 1;
    // A block takes 4+4+2 = 10 bytes, so 95 bytes left allow at most 9 blocks. The test comes
    // before the array is sized from the count.
    if (blockCount > reader.Remaining() / 10)
        return -1;
    m_Blocks.resize_initialized(blockCount);
    uint64_t total = 0;
    for (StorageBlock& block : m_Blocks)
    {
        block.uncompressedSize = reader.ReadU32();
        block.compressedSize = reader.ReadU32();
        block.flags = reader.ReadU16();
        int type = block.flags & kArchiveBlockCompressionTypeMask;
        bool streamed = (block.flags & kArchiveBlockStreamed) != 0;
        // Unpacked blocks are read in place and must be what they claim; a
        // block decoded as a whole must fit the fixed limit.
        if (type == kCompressionNone && block.compressedSize != block.uncompressedSize)
            return -1;
        if (type != kCompressionNone && !streamed &&
            (block.uncompressedSize > kArchiveMaxWholeBlockSize || block.compressedSize > kArchiveMaxWholeBlockSize))
            return -1;
        if (!PlausibleExpansion(block))
            return -1;
        // The sum is the unpacked size of the archive, and the node ranges below must end within
        // it.
        total += block.uncompressedSize;
    }
    if (m_Header.flags & kArchiveBlocksAndDirectoryInfoCombined)
    {
        uint32_t nodeCount = reader.ReadU32();
        if (!reader.ok())
            return 1;
        // A node takes at least 8+8+4 bytes and the NUL of its path, 21 in all.
        if (nodeCount > reader.Remaining() / 21)
            return -1;
        m_Nodes.resize_initialized(nodeCount);
        for (ArchiveNode& node : m_Nodes)
        {
            node.offset = reader.ReadI64();
            node.size = reader.ReadI64();
            node.flags = reader.ReadU32();
            if (!reader.ReadString(node.path, kArchiveMaxNodePath))
                return reader.Remaining() > kArchiveMaxNodePath ? -1 : 1;
            // Negative values are ruled out first, so the sum of two values below 2^63 cannot wrap
            // in 64 bits.
            if (!IsSafeArchivePath(node.path.c_str()) || node.offset < 0 || node.size < 0 ||
                static_cast<uint64_t>(node.offset) + static_cast<uint64_t>(node.size) > total)
                return -1;
        }
    }
    return reader.ok() ? 0 : 1;
}

// Treats the whole stream as one block. The directory of a raw stream is read here, while that of
// a web stream is left for FeedDirectory.
int ArchiveStorageReader::ReadLegacyStream(uint64_t baseOffset, const StorageBlock& block, int64_t realSize)
{
    m_Blocks.clear();
    m_Blocks.push_back(block);
    m_DataOffset = baseOffset + m_Header.GetDataOffset();
    // An 8-byte size field sits inside the stored bytes. A stored size of 1000 becomes 992 for the
    // decoder, and ReadRaw steps over the field. The limit of 9 leaves at least one byte after the
    // subtraction.
    if (m_Header.signature == "VororWeb" && m_Blocks[0].compressedSize >= 9)
    {
        // The decoder sees the properties directly followed by the stream.
        m_SkipSizeField = true;
        m_Blocks[0].compressedSize -= 8;
    }
    // The file still holds the size field, so its 8 bytes count again when the end is checked.
    uint64_t stored = m_Blocks[0].compressedSize + (m_SkipSizeField ? 8 : 0);
    if (realSize >= 0 && m_DataOffset + stored > static_cast<uint64_t>(realSize))
        return 1;
    m_DirectoryReady = false;
    // Success without a directory is normal for a web stream: the nodes become known once its
    // first bytes have been unpacked.
    if (m_Header.signature != "VororRaw")
        return 0;
    // Stored as it is: the directory is read at once.
    uint64_t available = std::min<uint64_t>(block.uncompressedSize, kArchiveMaxBlocksInfoSize);
    dynamic_array<uint8_t> bytes(kMemFile);
    bytes.resize_uninitialized(static_cast<size_t>(available));
    uint64_t read = 0;
    if (!m_Source->ReadAt(m_DataOffset, available, bytes.data(), &read))
        return 1;
    // The bytes may be only the start of the stream, yet the node ranges are checked against its
    // full unpacked size.
    int parsed = ParseLegacyDirectory(bytes.data(), static_cast<size_t>(read), block.uncompressedSize, m_Nodes);
    if (parsed != 0)
        return parsed;
    m_DirectoryReady = true;
    return 0;
}

// Follows two steps: a short head at tablesPosition gives the offset of the tables, and the tables
// then list the nodes before the blocks.
int ArchiveStorageReader::ReadLegacyArchive(uint64_t baseOffset, int64_t tablesPosition, int64_t realSize)
{
    (void)baseOffset;
    uint8_t head[kHeaderProbeSize];
    uint64_t read = 0;
    if (!m_Source->ReadAt(static_cast<uint64_t>(tablesPosition), sizeof(head), head, &read))
        return 1;
    ArchiveByteReader reader(head, static_cast<size_t>(read));
    m_Header.version = reader.ReadU32();
    if (reader.ok() && m_Header.version != 5)
        return -1;
    reader.ReadString(m_Header.bundleVersion, kArchiveMaxHeaderString);
    reader.ReadString(m_Header.engineRevision, kArchiveMaxHeaderString);
    uint8_t skipped[24];
    reader.ReadBytes(skipped, sizeof(skipped));
    uint32_t directoryOffset = reader.ReadU32();
    if (!reader.ok())
        return 1;
    uint64_t tablesAt = static_cast<uint64_t>(tablesPosition) + directoryOffset;
    if (realSize >= 0 && tablesAt >= static_cast<uint64_t>(realSize))
        return 1;
    // When the size is unknown the limit is requested, and the parser below is bounded by what was
    // really read.
    uint64_t tablesSize = realSize >= 0 ? std::min<uint64_t>(static_cast<uint64_t>(realSize) - tablesAt, kArchiveMaxBlocksInfoSize)
                                        : uint64_t(kArchiveMaxBlocksInfoSize);
    dynamic_array<uint8_t> tables(kMemFile);
    tables.resize_uninitialized(static_cast<size_t>(tablesSize));
    if (!m_Source->ReadAt(tablesAt, tablesSize, tables.data(), &read))
        return 1;
    ArchiveByteReader table(tables.data(), static_cast<size_t>(read));
    uint32_t dataStart = table.ReadU32();
    // GetDataOffset returns this field for the old layout, so storing the start here is what
    // places the data.
    m_Header.compressedBlocksInfoSize = m_Header.uncompressedBlocksInfoSize = dataStart;
    uint32_t nodeCount = table.ReadU32();
    if (!table.ok())
        return 1;
    if (nodeCount > table.Remaining() / 21)
        return -1;
    m_Nodes.resize_initialized(nodeCount);
    for (ArchiveNode& node : m_Nodes)
    {
        node.offset = table.ReadI64();
        node.size = table.ReadI64();
        node.flags = table.ReadU32();
        if (!table.ReadString(node.path, kArchiveMaxNodePath) || !IsSafeArchivePath(node.path.c_str()) || node.offset < 0 || node.size < 0)
            return -1;
    }
    uint32_t blockCount = table.ReadU32();
    if (!table.ok())
        return 1;
    // Each block adds an 8-byte unpacked offset, an 8-byte packed offset and two words, 24 bytes
    // in all.
    if (blockCount > table.Remaining() / 24)
        return -1;
    dynamic_array<int64_t> uncompressed(kMemTempAlloc);
    // The table stores boundaries instead of sizes, so there is one more entry than there are
    // blocks. The unpacked boundaries come first, in a run of their own.
    for (uint32_t i = 0; i <= blockCount; ++i)
        uncompressed.push_back(table.ReadI64());
    m_Blocks.resize_initialized(blockCount);
    int64_t previousCompressed = 0;
    uint32_t previousType = 0, previousStreamed = 0;
    uint64_t total = 0;
    // Block i-1 lies between boundaries i-1 and i and takes its type from the earlier one.
    // Unpacked boundaries 0, 100, 250 with packed 0, 60, 160 give blocks of 100 stored in 60 and
    // 150 stored in 100.
    for (uint32_t i = 0; i <= blockCount; ++i)
    {
        int64_t compressed = table.ReadI64();
        uint32_t type = table.ReadU32();
        uint32_t streamed = table.ReadU32();
        if (i > 0)
        {
            int64_t uncompressedSize = uncompressed[i] - uncompressed[i - 1];
            int64_t compressedSize = compressed - previousCompressed;
            // The differences must fit the 32-bit fields of StorageBlock, and boundaries that run
            // backwards are refused.
            if (uncompressedSize < 0 || compressedSize < 0 || uncompressedSize > 0xFFFFFFFFll || compressedSize > 0xFFFFFFFFll)
                return -1;
            StorageBlock& block = m_Blocks[i - 1];
            block.uncompressedSize = static_cast<uint32_t>(uncompressedSize);
            block.compressedSize = static_cast<uint32_t>(compressedSize);
            block.flags = static_cast<uint16_t>((previousType & kArchiveBlockCompressionTypeMask) | ((previousStreamed & 1) ? kArchiveBlockStreamed : 0));
            total += block.uncompressedSize;
        }
        previousCompressed = compressed;
        previousType = type;
        previousStreamed = streamed;
    }
    if (!table.ok())
        return 1;
    for (const StorageBlock& block : m_Blocks)
    {
        int type = block.flags & kArchiveBlockCompressionTypeMask;
        if ((type == kCompressionNone && block.compressedSize != block.uncompressedSize) || !PlausibleExpansion(block) ||
            (type != kCompressionNone && !(block.flags & kArchiveBlockStreamed) && block.uncompressedSize > kArchiveMaxWholeBlockSize))
            return -1;
    }
    // The nodes were read before the blocks, so their ends can be tested only now that the total
    // is known.
    for (const ArchiveNode& node : m_Nodes)
        if (static_cast<uint64_t>(node.offset) + static_cast<uint64_t>(node.size) > total)
            return -1;
    m_DirectoryReady = true;
    m_DataOffset = baseOffset + m_Header.GetDataOffset();
    return 0;
}

// Takes bytes that Read has just unpacked and tries to parse the directory from them. A failed
// parse is not reported; the directory just stays not ready.
void ArchiveStorageReader::FeedDirectory(uint64_t offset, const uint8_t* bytes, uint64_t count)
{
    uint64_t streamSize = GetTotalUncompressedSize();
    // Read looks at m_DirectoryReady without this lock, so the flag is tested again once it is
    // held.
    std::lock_guard<std::mutex> lock(m_DirectoryMutex);
    if (m_DirectoryReady)
        return;
    // Usually enough when the first read covers the whole directory, as nothing has to be copied.
    if (offset == 0 && m_DirectoryBytes.empty() && ParseLegacyDirectory(bytes, static_cast<size_t>(count), streamSize, m_Nodes) == 0)
    {
        m_DirectoryReady = true;
        return;
    }
    // Consecutive reads from the start are gathered until the directory is whole.
    if (offset != m_DirectoryBytes.size() || m_DirectoryBytes.size() + count > kArchiveMaxBlocksInfoSize)
        return;
    // Only a read that starts where the gathered bytes end gets here. After 4096 bytes a read at
    // 4096 is added, while one at 0 or 8192 is ignored.
    size_t at = m_DirectoryBytes.size();
    m_DirectoryBytes.resize_uninitialized(at + static_cast<size_t>(count));
    std::memcpy(m_DirectoryBytes.data() + at, bytes, static_cast<size_t>(count));
    if (ParseLegacyDirectory(m_DirectoryBytes.data(), m_DirectoryBytes.size(), streamSize, m_Nodes) == 0)
    {
        m_DirectoryReady = true;
        m_DirectoryBytes.clear();
    }
}

// Builds running sums with one entry more than there are blocks: sizes 100 and 150 give 0, 100,
// 250. The last entry is the total size.
void ArchiveStorageReader::BuildOffsetTables()
{
    size_t count = m_Blocks.size();
    m_UncompressedOffsets.resize_initialized(count + 1, 0);
    m_CompressedOffsets.resize_initialized(count + 1, 0);
    if (count == 0)
    {
        m_BlockSizeHint = 0;
        return;
    }
    // Only blocks decoded as a whole raise this value, and it never falls below 65536. Streamed
    // blocks still count towards the ratio.
    uint32_t largest = 65536;
    float smallestRatio = FLT_MAX;
    for (size_t i = 0; i < count; ++i)
    {
        const StorageBlock& block = m_Blocks[i];
        m_UncompressedOffsets[i + 1] = m_UncompressedOffsets[i] + block.uncompressedSize;
        m_CompressedOffsets[i + 1] = m_CompressedOffsets[i] + block.compressedSize;
        if (!(block.flags & kArchiveBlockStreamed))
            largest = std::max(largest, block.compressedSize);
        // Empty blocks say nothing about the ratio and would divide by zero.
        if (block.uncompressedSize != 0 && block.compressedSize != 0)
            smallestRatio = std::min(smallestRatio, float(block.compressedSize) / float(block.uncompressedSize));
    }
    // Scales the largest packed block by the strongest compression seen. With 131072 bytes and a
    // ratio of 0.5 the hint is 262144.
    double hint = smallestRatio == FLT_MAX ? double(largest) : double(largest) / double(smallestRatio);
    // The cap is applied while the value is still a double, so the cast to 32 bits stays in range.
    m_BlockSizeHint = static_cast<uint32_t>(std::min(hint, double(kArchiveMaxBlockSizeHint)));
}

// Streamed blocks of type 0 do not count, as there is nothing to unpack in them.
bool ArchiveStorageReader::HasStreamedCompressedBlocks() const
{
    for (const StorageBlock& block : m_Blocks)
        if ((block.flags & kArchiveBlockCompressionTypeMask) != 0 && (block.flags & kArchiveBlockStreamed))
            return true;
    return false;
}

// Copies a range of the unpacked data that may span several blocks. An offset at or past the end
// fails, while a range that runs over the end succeeds with fewer bytes, so callers must check
// bytesRead.
bool ArchiveStorageReader::Read(uint64_t offset, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    *bytesRead = 0;
    size_t count = m_Blocks.size();
    if (count == 0 || m_UncompressedOffsets.size() != count + 1 || offset >= m_UncompressedOffsets[count])
        return false;
    // Finds the first boundary beyond the offset and steps back one. With boundaries 0, 100, 100,
    // 250 the offset 100 gives block 2, passing over the empty block 1.
    size_t block = static_cast<size_t>(std::upper_bound(m_UncompressedOffsets.begin(), m_UncompressedOffsets.end(), offset) - m_UncompressedOffsets.begin()) - 1;
    if (size == 0)
        return true;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t total = 0;
    // Only the first block is entered part way. A read of 50 bytes at 80 over blocks of 100 and
    // 150 takes 20 from the first and 30 from the second.
    for (uint64_t inBlock = offset - m_UncompressedOffsets[block]; block < count && total < size; ++block, inBlock = 0)
    {
        uint64_t length = m_Blocks[block].uncompressedSize;
        uint64_t wanted = std::min(size - total, length - inBlock);
        if (wanted == 0)
            continue;
        uint64_t got = 0;
        // On failure bytesRead stays 0, even if earlier blocks have already written to the buffer.
        if (!ReadFromBlock(block, inBlock, wanted, out + total, &got))
            return false;
        total += got;
        // A block cut short leaves a gap: stop rather than place later bytes wrongly.
        if (got < wanted)
            break;
    }
    *bytesRead = total;
    if (total > 0 && !m_DirectoryReady)
        FeedDirectory(offset, out, total);
    return true;
}

// Reads stored bytes, with position counted from the start of the data. The lock keeps reads of
// the shared source from overlapping with each other or with Open and Close.
bool ArchiveStorageReader::ReadRaw(uint64_t position, uint64_t size, void* destination, uint64_t* bytesRead)
{
    Mutex::AutoLock lock(m_FileMutex);
    if (!m_SkipSizeField)
        return m_Source->ReadAt(m_DataOffset + position, size, destination, bytesRead);
    // Stored offsets 0-4 are the properties; the stream follows the 8-byte size.
    *bytesRead = 0;
    uint8_t* out = static_cast<uint8_t*>(destination);
    if (position <= 4)
    {
        // A read of 10 bytes at 3 takes 2 bytes here, at 3 and 4, and the other 8 from stored
        // offset 13.
        uint64_t head = std::min<uint64_t>(size, 5 - position);
        uint64_t read = 0;
        if (!m_Source->ReadAt(m_DataOffset + position, head, out, &read))
            return false;
        *bytesRead += read;
        // Stops when the request is met or the properties are cut short, as going on would put
        // stream bytes in the wrong place.
        if (read < head || head == size)
            return true;
        out += head;
        size -= head;
        position = 5;
    }
    uint64_t read = 0;
    bool ok = m_Source->ReadAt(m_DataOffset + position + 8, size, out, &read);
    *bytesRead += read;
    return ok;
}

// Creates a decompressor the first time its type is needed and keeps it until the reader is
// destroyed. Callers must not free it, and must expect null for a type outside the table.
Decompressor* ArchiveStorageReader::GetDecompressor(int type)
{
    if (type < 0 || type >= 5)
    {
        // The factory logs formats it does not know.
        CreateDecompressor(type, kMemFile);
        return nullptr;
    }
    // The mutex is shared by all readers and guards only the lookup and creation, so two threads
    // cannot fill the same slot twice. It does not cover use of the returned object, which callers
    // asking for the same type share.
    static std::mutex creation;
    std::lock_guard<std::mutex> lock(creation);
    if (!m_Decompressors[type])
        m_Decompressors[type] = CreateDecompressor(type, kMemFile);
    return m_Decompressors[type];
}
