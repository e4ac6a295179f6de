/*
 * Turns added bytes into an archive file whose tables and header can only be filled in once the
 * data is complete. Bytes go from AddData either through m_Input, cut into chunks by WriteChunk,
 * or straight into WriteStream; both append to m_Blocks and to the running totals that Finish
 * relies on. Open comes first, BeginBlock before AddData, and Finish last. Written directly, the
 * file is header, data, tables; with a temporary file, Finish puts the tables ahead of the data by
 * copying it across. Every write goes through WriteAll at m_Position.
 */
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"

#include <algorithm>
#include <cstring>
#include "Runtime/Compression/Compression.h"
#include "Runtime/Hashing/CRC32.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Room offered to the compressor per call; longer output comes out over several turns of the loop
// in WriteStream.
const uint64_t kStreamOutputSize = 131072;
const uint64_t kCopyPieceSize = 32768;
// Block sizes are stored as 32-bit values, so this is the largest one block can record.
const uint64_t kMaxBlockSize = 0xFFFFFFFFull;
}

ArchiveStorageWriter::ArchiveStorageWriter(CompressorFactory factory)
    : m_Factory(factory ? factory : &CreateCompressor), m_Blocks(kMemFile), m_Nodes(kMemFile), m_Input(kMemFile), m_Output(kMemFile)
{
}

ArchiveStorageWriter::~ArchiveStorageWriter()
{
    // Nothing is finished here: bytes still waiting in m_Input are dropped unless Finish or
    // EndBlock ran before.
    ReleaseCompressor(true);
    m_File.Close();
}

// With destroy false the compressor stays for a following block of the same type and only its
// stream context goes. The context is released first because that call needs the compressor alive.
void ArchiveStorageWriter::ReleaseCompressor(bool destroy)
{
    if (m_Compressor && m_StreamContext)
        m_Compressor->ReleaseStreamContext(m_StreamContext);
    m_StreamContext = nullptr;
    if (destroy)
    {
        DestroyCompressor(m_Compressor, kMemFile);
        m_Compressor = nullptr;
    }
}

// Callers pass the bytes as they were before compression, so the value does not depend on the
// compressor or the chunk size. It runs on across blocks from Open to Finish.
void ArchiveStorageWriter::UpdateCrc(const void* data, uint64_t length)
{
    if (m_KeepCrc && length > 0)
        m_Crc = CRC32::Continue(m_Crc, data, size_t(length));
}

bool ArchiveStorageWriter::WriteAll(const void* data, uint64_t length)
{
    // A short write counts as failure, yet m_Position still moves by what reached the file.
    uint64_t written = 0;
    bool ok = m_File.WriteAt(m_Position, length, data, &written) && written == length;
    m_Position += written;
    return ok;
}

// Fills the header's place with zeros so that what follows lands at its final position. Finish
// later writes the real header over them, so it must take exactly GetHeaderSize() bytes.
bool ArchiveStorageWriter::ReserveHeader()
{
    dynamic_array<uint8_t> zeros(kMemTempAlloc);
    zeros.resize_initialized(static_cast<size_t>(m_Header.GetHeaderSize()), 0);
    m_Position = 0;
    if (WriteAll(zeros.data(), zeros.size()))
        return true;
    LogFormat(kLogModeError, __LINE__, "Unable to reserve header in the archive file: '%s'", m_Path.c_str());
    return false;
}

bool ArchiveStorageWriter::Open(const core::string& path, bool useTemporaryFile)
{
    m_NodePaths.clear();
    m_Blocks.clear();
    m_Nodes.clear();
    m_TotalUncompressed = m_TotalStored = 0;
    m_Header = ArchiveStorageHeader();
    m_Path = path;
    m_KeepCrc = useTemporaryFile;
    m_Crc = 0;
    m_Position = 0;
    m_FilePath = path;
    if (useTemporaryFile)
        m_FilePath.append(".tmp");
    else
        m_Header.flags |= kArchiveBlocksInfoAtTheEnd;
    if (!m_File.Open(FileSystemEntry(m_FilePath.c_str()), kFileWrite, 0))
    {
        LogFormat(kLogModeError, __LINE__, "Unable to open archive file for writing: '%s'", m_FilePath.c_str());
        return false;
    }
    // The temporary file holds data alone, starting at position 0; in that mode Finish reserves
    // the header in the final file instead.
    return useTemporaryFile || ReserveHeader();
}

// Starting a block ends the one still open, so callers may go from one block to the next without
// calling EndBlock.
bool ArchiveStorageWriter::BeginBlock(bool streamed, int compressionType, int level, uint32_t chunkSize)
{
    if (m_BlockOpen && !EndBlock(true))
        return false;
    bool sameType = m_Compressor && m_Compressor->GetCompressionType() == compressionType;
    // A compressor of another type is destroyed here, so after a switch to kCompressionNone
    // m_Compressor is null. WriteChunk and WriteStream take that null to mean that bytes are
    // stored as they are.
    ReleaseCompressor(!sameType);
    m_Level = level;
    m_ChunkSize = chunkSize;
    // A chunk of no bytes could never be filled.
    if (!streamed && chunkSize == 0)
        return false;
    if (compressionType != kCompressionNone && !m_Compressor)
    {
        m_Compressor = m_Factory(compressionType, kMemFile);
        if (!m_Compressor)
            return false;
    }
    if (streamed && m_Compressor && !m_Compressor->CreateStreamContext(&m_StreamContext, level))
        return false;
    m_Input.clear();
    m_Current = StorageBlock();
    m_Current.flags = static_cast<uint16_t>((compressionType & kArchiveBlockCompressionTypeMask) | (streamed ? kArchiveBlockStreamed : 0));
    m_BlockOpen = true;
    return true;
}

bool ArchiveStorageWriter::AddData(const void* data, uint64_t length)
{
    if (!m_BlockOpen)
    {
        LogFormat(kLogModeError, __LINE__, "BeginBlock must be called before adding any data to the archive '%s'!", m_Path.c_str());
        return false;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (m_Current.flags & kArchiveBlockStreamed)
    {
        if (!m_Input.empty())
        {
            LogFormat(kLogModeError, __LINE__, "Compression buffer must not be used for the streamed block!");
            return false;
        }
        // A block holds at most 4 GiB: close it there and go on in a new one.
        while (m_Current.uncompressedSize + length > kMaxBlockSize)
        {
            // Fills the block exactly to its limit. With 0xFFFFFFF0 bytes in it and 32 more to
            // add, piece is 15; the other 17 go into the next block.
            uint64_t piece = kMaxBlockSize - m_Current.uncompressedSize;
            if (!WriteStream(bytes, piece, true))
                return false;
            // The final write ended the previous stream, so the next block needs a new one. The
            // flags in m_Current stay, and the new block is streamed the same way.
            if (m_Compressor && !m_Compressor->CreateStreamContext(&m_StreamContext, m_Level))
                return false;
            bytes += piece;
            length -= piece;
        }
        return WriteStream(bytes, length, false);
    }
    while (length > 0)
    {
        // Tops up the current chunk. With chunks of 100 bytes, 70 waiting and 250 added, the
        // pieces are 30, 100, 100 and 20; three chunks are written and 20 bytes wait for more data
        // or EndBlock.
        uint64_t piece = std::min<uint64_t>(length, m_ChunkSize - m_Input.size());
        size_t at = m_Input.size();
        m_Input.resize_uninitialized(at + static_cast<size_t>(piece));
        std::copy(bytes, bytes + piece, m_Input.data() + at);
        bytes += piece;
        length -= piece;
        if (m_Input.size() == m_ChunkSize && !WriteChunk())
            return false;
    }
    return true;
}

bool ArchiveStorageWriter::WriteChunk()
{
    // Ending a block right after a full chunk leaves nothing to write, and no empty entry is
    // recorded.
    if (m_Input.empty())
        return true;
    UpdateCrc(m_Input.data(), m_Input.size());
    const uint8_t* stored = m_Input.data();
    size_t storedSize = m_Input.size();
    uint16_t flags = m_Current.flags;
    if (m_Compressor)
    {
        // The output gets no more room than the input has, since a larger result would not be
        // used. If 1000 bytes do not shrink to 999 or fewer, the chunk is stored raw and its
        // compression bits are cleared, which tells a reader to copy it.
        m_Output.resize_uninitialized(m_Input.size());
        size_t produced = m_Output.size();
        if (m_Compressor->Compress(m_Input.data(), m_Input.size(), m_Output.data(), &produced) && produced < m_Input.size())
        {
            stored = m_Output.data();
            storedSize = produced;
        }
        else
            flags &= ~kArchiveBlockCompressionTypeMask;
    }
    if (!WriteAll(stored, storedSize))
    {
        LogFormat(kLogModeError, __LINE__, "Failed to write compressed chunk to the archive '%s'!", m_Path.c_str());
        return false;
    }
    // The entry is added only after its bytes are in the file, keeping m_Blocks and m_TotalStored
    // in step with the data.
    StorageBlock block;
    block.uncompressedSize = static_cast<uint32_t>(m_Input.size());
    block.compressedSize = static_cast<uint32_t>(storedSize);
    block.flags = flags;
    m_Blocks.push_back(block);
    m_TotalUncompressed += m_Input.size();
    m_TotalStored += storedSize;
    m_Input.clear();
    return true;
}

// Adds to the open streamed block; final also ends the stream and records the block. AddData keeps
// the length within the block's 32-bit limit. EndBlock passes null data with a length of 0.
bool ArchiveStorageWriter::WriteStream(const uint8_t* data, uint64_t length, bool final)
{
    if (!m_Compressor)
    {
        UpdateCrc(data, length);
        if (length > 0 && !WriteAll(data, length))
        {
            LogFormat(kLogModeError, __LINE__, "Failed to write compressed stream to the archive '%s'!", m_Path.c_str());
            return false;
        }
        m_Current.uncompressedSize += static_cast<uint32_t>(length);
        m_Current.compressedSize += static_cast<uint32_t>(length);
        m_TotalUncompressed += length;
        m_TotalStored += length;
    }
    else
    {
        m_Output.resize_uninitialized(kStreamOutputSize);
        uint64_t position = 0;
        for (;;)
        {
            // Both sizes work in two directions: they go in as the bytes offered and the room
            // available, and come back as the bytes taken and produced. At most 1 GiB is offered
            // per call.
            size_t consumed = static_cast<size_t>(std::min<uint64_t>(length - position, 1u << 30));
            size_t produced = m_Output.size();
            // Finishing starts only once all input has been taken, so a final write makes at least
            // one more call, with null input.
            bool finish = final && position == length;
            if (!m_Compressor->CompressStream(m_StreamContext, consumed ? data + position : nullptr, &consumed, m_Output.data(), &produced, finish))
            {
                LogFormat(kLogModeError, __LINE__, "Failed to compress stream when creating archive '%s'!", m_Path.c_str());
                return false;
            }
            // For a final write this is the normal way out: finishing calls repeat until the
            // compressor has no more output to give.
            if (consumed == 0 && produced == 0)
                break;
            UpdateCrc(data + position, consumed);
            if (produced > 0 && !WriteAll(m_Output.data(), produced))
            {
                LogFormat(kLogModeError, __LINE__, "Failed to write compressed stream to the archive '%s'!", m_Path.c_str());
                return false;
            }
            position += consumed;
            m_Current.uncompressedSize += static_cast<uint32_t>(consumed);
            m_Current.compressedSize += static_cast<uint32_t>(produced);
            m_TotalUncompressed += consumed;
            m_TotalStored += produced;
            // Output the compressor still holds back comes out in later calls, so
            // m_Current.compressedSize can lag until the final write.
            if (position == length && !final)
                break;
        }
    }
    // Either size is enough to need an entry, because a compressor may emit bytes for an empty
    // stream and they are already in the file. The sizes go back to zero so that AddData can carry
    // on in a new block.
    if (final && (m_Current.uncompressedSize != 0 || m_Current.compressedSize != 0))
    {
        m_Blocks.push_back(m_Current);
        m_Current.uncompressedSize = m_Current.compressedSize = 0;
    }
    return true;
}

// With final false the block stays open. A chunked block then writes its partly filled chunk as a
// shorter one, and later data starts a fresh chunk.
bool ArchiveStorageWriter::EndBlock(bool final)
{
    if (!m_BlockOpen)
    {
        LogFormat(kLogModeError, __LINE__, "BeginBlock must be called before adding any data to the archive '%s'!", m_Path.c_str());
        return false;
    }
    bool ok = (m_Current.flags & kArchiveBlockStreamed) ? WriteStream(nullptr, 0, final) : WriteChunk();
    if (final)
        m_BlockOpen = false;
    return ok;
}

// Names a range of the archive's data. The range is not compared with the data written so far, so
// nodes may be added before or after their bytes, up to Finish.
bool ArchiveStorageWriter::AddNode(const core::string& path, uint32_t flags, int64_t offset, int64_t size)
{
    if (!IsSafeArchivePath(path.c_str()) || offset < 0 || size < 0 || path.size() > kArchiveMaxNodePath)
    {
        LogFormat(kLogModeError, __LINE__, "Node '%s' is not a valid archive path", path.c_str());
        return false;
    }
    std::string key(path.c_str(), path.size());
    if (m_NodePaths.count(key))
    {
        LogFormat(kLogModeError, __LINE__, "Node '%s' already exists in the archive", path.c_str());
        return false;
    }
    m_NodePaths[key] = static_cast<size_t>(-1);
    // Ranges exclude their end: a node at 0 of size 100 and one at 100 of size 50 only touch, and
    // both are accepted. Each new node is compared with all earlier ones, so the cost grows with
    // the square of their number.
    for (const ArchiveNode& node : m_Nodes)
    {
        // Empty nodes take no room.
        if (size != 0 && node.size != 0 && node.offset < offset + size && offset < node.offset + node.size)
        {
            LogFormat(kLogModeError, __LINE__, "Node '%s' overlaps with existing node '%s' in the archive", path.c_str(), node.path.c_str());
            return false;
        }
    }
    ArchiveNode node;
    node.offset = offset;
    node.size = size;
    node.flags = flags;
    node.path = path;
    m_NodePaths[key] = m_Nodes.size();
    m_Nodes.push_back(node);
    return true;
}

// Needs the final blocks, nodes and m_TotalStored, so it runs after the last block has ended. The
// tables land at m_Position: behind the data when writing directly, right after the header with a
// temporary file.
bool ArchiveStorageWriter::WriteDirectory()
{
    dynamic_array<uint8_t> info(kMemTempAlloc);
    // Holds the place of the hash, which can be computed only when the tables are complete. Three
    // blocks and no nodes give 16 + 4 + 3 * 10 + 4 = 54 bytes.
    for (int i = 0; i < 16; ++i)
        info.push_back(0);
    AppendArchiveU32(info, static_cast<uint32_t>(m_Blocks.size()));
    for (const StorageBlock& block : m_Blocks)
    {
        AppendArchiveU32(info, block.uncompressedSize);
        AppendArchiveU32(info, block.compressedSize);
        AppendArchiveU16(info, block.flags);
    }
    AppendArchiveU32(info, static_cast<uint32_t>(m_Nodes.size()));
    for (const ArchiveNode& node : m_Nodes)
    {
        AppendArchiveI64(info, node.offset);
        AppendArchiveI64(info, node.size);
        AppendArchiveU32(info, node.flags);
        AppendArchiveString(info, node.path);
    }
    // The hash covers the tables after it, so damaged tables are refused.
    Hash128 hash = HashArchiveBlocksInfo(info.data(), info.size());
    std::memcpy(info.data(), hash.u64, sizeof(hash.u64));
    m_Header.flags = (m_Header.flags & ~0x7Fu) | kArchiveBlocksAndDirectoryInfoCombined;
    // The tables are stored uncompressed, so both sizes are the same.
    m_Header.compressedBlocksInfoSize = m_Header.uncompressedBlocksInfoSize = static_cast<uint32_t>(info.size());
    m_Header.size = static_cast<int64_t>(m_Header.GetHeaderSize() + info.size() + m_TotalStored);
    return WriteAll(info.data(), info.size());
}

bool ArchiveStorageWriter::Finish(uint32_t* crc)
{
    // Set first so that a caller sees 0 after any failure, and also when no temporary file was
    // used.
    if (crc)
        *crc = 0;
    if (m_BlockOpen && !EndBlock(true))
    {
        LogFormat(kLogModeError, __LINE__, "Unable to process final block of to archive file: '%s'", m_Path.c_str());
        return false;
    }
    // m_KeepCrc doubles as the mark of the temporary-file mode. Its file is closed before m_File
    // is opened on the final path.
    if (m_KeepCrc)
    {
        if (!m_File.Close())
        {
            LogFormat(kLogModeError, __LINE__, "Failed to close temporary archive file: '%s'", m_Path.c_str());
            return false;
        }
        if (!m_File.Open(FileSystemEntry(m_Path.c_str()), kFileWrite, 0))
        {
            LogFormat(kLogModeError, __LINE__, "Unable to open final archive file for writing: %s", m_Path.c_str());
            return false;
        }
        // Also moves m_Position from the end of the temporary data back to just behind the header,
        // where the tables go.
        if (!ReserveHeader())
            return false;
    }
    if (!WriteDirectory())
    {
        LogFormat(kLogModeError, __LINE__, "Unable to write directory to archive file: '%s'", m_Path.c_str());
        return false;
    }
    if (m_KeepCrc)
    {
        FileSystemEntry temporary(m_FilePath.c_str());
        FileAccessor source;
        if (!source.Open(temporary, kFileRead, 0))
        {
            LogFormat(kLogModeError, __LINE__, "Unable to open temporary archive file for reading: '%s'", m_FilePath.c_str());
            return false;
        }
        dynamic_array<uint8_t> piece(kMemTempAlloc);
        piece.resize_uninitialized(kCopyPieceSize);
        uint64_t copied = 0;
        for (;;)
        {
            uint64_t read = 0;
            // Reaching the end and failing to read both leave the loop; the comparison of copied
            // with m_TotalStored below tells them apart. 70000 stored bytes arrive as 32768, 32768
            // and 4464.
            if (!source.Read(piece.size(), piece.data(), &read) || read == 0)
                break;
            if (!WriteAll(piece.data(), read))
                break;
            copied += read;
        }
        source.Close();
        if (copied != m_TotalStored)
        {
            LogFormat(kLogModeError, __LINE__, "Copying data failed when creating archive file: '%s'", m_Path.c_str());
            return false;
        }
        // Deleted only once every stored byte has been copied; after an earlier failure the
        // temporary file stays on disk.
        GetFileSystem().Delete(temporary, false);
    }
    // Comes last because the flags and sizes are set in WriteDirectory. Until this write the file
    // begins with zeros.
    dynamic_array<uint8_t> header(kMemTempAlloc);
    AppendArchiveHeader(header, m_Header);
    m_Position = 0;
    if (!WriteAll(header.data(), header.size()))
    {
        LogFormat(kLogModeError, __LINE__, "Unable to write header to archive file: '%s'", m_Path.c_str());
        return false;
    }
    // Header, tables and data must add up to the file's real length in either layout; a negative
    // Size() counts as a mismatch too.
    uint64_t expected = m_TotalStored + m_Header.GetHeaderSize() + m_Header.compressedBlocksInfoSize;
    int64_t actual = FileSystemEntry(m_Path.c_str()).Size();
    if (actual < 0 || static_cast<uint64_t>(actual) != expected)
    {
        LogFormat(kLogModeError, __LINE__, "Mismatching archive size: '%s'. Expected %llu, got %llu", m_Path.c_str(),
            static_cast<unsigned long long>(expected), static_cast<unsigned long long>(actual));
        return false;
    }
    if (!m_File.Close())
    {
        LogFormat(kLogModeError, __LINE__, "Failed to close archive file: '%s'", m_Path.c_str());
        return false;
    }
    if (crc)
        *crc = m_Crc;
    return true;
}
