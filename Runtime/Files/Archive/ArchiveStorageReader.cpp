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
    return uint64_t(block.uncompressedSize) <= uint64_t(block.compressedSize) * 255 + 64;
}
}

// 0 parsed, -1 not an archive header we accept, 1 more bytes needed.
int ParseArchiveHeader(const uint8_t* data, size_t length, ArchiveStorageHeader& header)
{
    ArchiveByteReader reader(data, length);
    core::string signature;
    if (!reader.ReadString(signature, 16))
        return length <= 16 && IsKnownSignaturePrefix(data, length) ? 1 : -1;
    // The older layouts are not read by this player.
    if (signature != "VororFS")
        return -1;
    header.signature = signature;
    header.version = reader.ReadU32();
    reader.ReadString(header.bundleVersion, kArchiveMaxHeaderString);
    reader.ReadString(header.engineRevision, kArchiveMaxHeaderString);
    header.size = reader.ReadI64();
    header.compressedBlocksInfoSize = reader.ReadU32();
    header.uncompressedBlocksInfoSize = reader.ReadU32();
    header.flags = reader.ReadU32();
    if (!reader.ok())
        return length < kHeaderProbeSize ? 1 : -1;
    if (header.version > 6 || header.uncompressedBlocksInfoSize < header.compressedBlocksInfoSize)
        return -1;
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
    if (m_Source)
    {
        if (m_OpenCount > 0)
            m_Source->Close();
        DeleteWithLabel(m_Source, kMemFile);
    }
}

void ArchiveStorageReader::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        this->~ArchiveStorageReader();
        operator delete(static_cast<void*>(this), kMemFile);
    }
}

int ArchiveStorageReader::Initialize(const core::string& path, uint64_t baseOffset)
{
    return Initialize(VR_NEW(FileArchiveSource, kMemFile)(path), path, baseOffset);
}

int ArchiveStorageReader::Initialize(ArchiveSource* source, const core::string& displayName, uint64_t baseOffset)
{
    if (m_Source)
        DeleteWithLabel(m_Source, kMemFile);
    m_Source = source;
    m_Path = displayName;
    if (!Open())
        return -1;
    int result = ReadHeader(baseOffset);
    if (result != 0)
    {
        if (result == -1)
            LogFormat(kLogModeError, __LINE__, "Unable to read header from archive file: %s", m_Path.c_str());
        Close();
        return result;
    }
    BuildOffsetTables();
    return 0;
}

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

int ArchiveStorageReader::ReadHeader(uint64_t baseOffset)
{
    int64_t realSize = m_Source->Size();
    if (realSize >= 0 && baseOffset > static_cast<uint64_t>(realSize))
        return 1;
    uint8_t probe[kHeaderProbeSize];
    uint64_t probed = 0;
    if (!m_Source->ReadAt(baseOffset, sizeof(probe), probe, &probed))
        return 1;
    int result = ParseArchiveHeader(probe, static_cast<size_t>(probed), m_Header);
    if (result != 0)
        return result;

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
        if (!decompressor->Decompress(stored.data(), &sourceLength, decoded.data(), &decodedLength) || decodedLength != decoded.size())
            return 1;
        result = ReadBlocksInfo(decoded.data(), decoded.size());
    }
    if (result != 0)
        return result;
    m_DirectoryReady = true;

    m_DataOffset = baseOffset + m_Header.GetDataOffset();
    uint64_t storedTotal = 0;
    for (const StorageBlock& block : m_Blocks)
        storedTotal += block.compressedSize;
    if (realSize >= 0 && m_DataOffset + storedTotal > static_cast<uint64_t>(realSize))
        return 1;
    return 0;
}

int ArchiveStorageReader::ReadBlocksInfo(const uint8_t* data, size_t size)
{
    ArchiveByteReader reader(data, size);
    reader.ReadBytes(m_BlocksInfoHash, sizeof(m_BlocksInfoHash));
    uint32_t blockCount = reader.ReadU32();
    if (!reader.ok())
        return 1;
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
        total += block.uncompressedSize;
    }
    if (m_Header.flags & kArchiveBlocksAndDirectoryInfoCombined)
    {
        uint32_t nodeCount = reader.ReadU32();
        if (!reader.ok())
            return 1;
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
            if (!IsSafeArchivePath(node.path.c_str()) || node.offset < 0 || node.size < 0 ||
                static_cast<uint64_t>(node.offset) + static_cast<uint64_t>(node.size) > total)
                return -1;
        }
    }
    return reader.ok() ? 0 : 1;
}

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
    double hint = smallestRatio == FLT_MAX ? double(largest) : double(largest) / double(smallestRatio);
    m_BlockSizeHint = static_cast<uint32_t>(std::min(hint, double(kArchiveMaxBlockSizeHint)));
}

bool ArchiveStorageReader::HasStreamedCompressedBlocks() const
{
    for (const StorageBlock& block : m_Blocks)
        if ((block.flags & kArchiveBlockCompressionTypeMask) != 0 && (block.flags & kArchiveBlockStreamed))
            return true;
    return false;
}

bool ArchiveStorageReader::Read(uint64_t offset, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    *bytesRead = 0;
    size_t count = m_Blocks.size();
    if (count == 0 || m_UncompressedOffsets.size() != count + 1 || offset >= m_UncompressedOffsets[count])
        return false;
    size_t block = static_cast<size_t>(std::upper_bound(m_UncompressedOffsets.begin(), m_UncompressedOffsets.end(), offset) - m_UncompressedOffsets.begin()) - 1;
    if (size == 0)
        return true;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t total = 0;
    for (uint64_t inBlock = offset - m_UncompressedOffsets[block]; block < count && total < size; ++block, inBlock = 0)
    {
        uint64_t length = m_Blocks[block].uncompressedSize;
        uint64_t wanted = std::min(size - total, length - inBlock);
        if (wanted == 0)
            continue;
        uint64_t got = 0;
        if (!ReadFromBlock(block, inBlock, wanted, out + total, &got))
            return false;
        total += got;
        // A block cut short leaves a gap: stop rather than place later bytes wrongly.
        if (got < wanted)
            break;
    }
    *bytesRead = total;
    return true;
}

bool ArchiveStorageReader::ReadRaw(uint64_t position, uint64_t size, void* destination, uint64_t* bytesRead)
{
    Mutex::AutoLock lock(m_FileMutex);
    return m_Source->ReadAt(m_DataOffset + position, size, destination, bytesRead);
}

Decompressor* ArchiveStorageReader::GetDecompressor(int type)
{
    if (type < 0 || type >= 5)
    {
        // The factory logs formats it does not know.
        CreateDecompressor(type, kMemFile);
        return nullptr;
    }
    static std::mutex creation;
    std::lock_guard<std::mutex> lock(creation);
    if (!m_Decompressors[type])
        m_Decompressors[type] = CreateDecompressor(type, kMemFile);
    return m_Decompressors[type];
}
