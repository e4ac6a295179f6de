#pragma once

#include <cstdint>
#include <map>
#include <string>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Core/String.h"
#include "Runtime/Files/Archive/ArchiveStorageHeader.h"
#include "Runtime/Files/FileSystem.h"

class Compressor;

// Writes "VororFS" archives: data block by block (fixed-size compressed
// chunks, or one long streamed block), then the blocks info with the node
// list, then the header. Used by one thread at a time.
class ArchiveStorageWriter
{
public:
    // Where compressors come from; the engine's factory unless a caller has
    // coders of its own.
    typedef Compressor* (*CompressorFactory)(int type, MemLabel label);

    explicit ArchiveStorageWriter(CompressorFactory factory = nullptr);
    ~ArchiveStorageWriter();
    ArchiveStorageWriter(const ArchiveStorageWriter&) = delete;
    ArchiveStorageWriter& operator=(const ArchiveStorageWriter&) = delete;

    // Without a temporary file the blocks info goes at the end; with one,
    // data go to "<path>.tmp" first and a CRC of the data is kept.
    bool Open(const core::string& path, bool useTemporaryFile);
    bool BeginBlock(bool streamed, int compressionType, int level, uint32_t chunkSize);
    bool AddData(const void* data, uint64_t length);
    bool EndBlock(bool final);
    bool AddNode(const core::string& path, uint32_t flags, int64_t offset, int64_t size);
    bool Finish(uint32_t* crc);

    const ArchiveStorageHeader& GetHeader() const { return m_Header; }
    const dynamic_array<StorageBlock>& GetBlocks() const { return m_Blocks; }
    uint64_t GetTotalUncompressedSize() const { return m_TotalUncompressed; }

private:
    bool WriteChunk();
    bool WriteStream(const uint8_t* data, uint64_t length, bool final);
    bool WriteAll(const void* data, uint64_t length);
    bool ReserveHeader();
    bool WriteDirectory();
    void UpdateCrc(const void* data, uint64_t length);
    void ReleaseCompressor(bool destroy);

    CompressorFactory m_Factory;
    core::string m_Path;
    core::string m_FilePath;
    FileAccessor m_File;
    uint64_t m_Position = 0;
    std::map<std::string, size_t> m_NodePaths;
    ArchiveStorageHeader m_Header;
    dynamic_array<StorageBlock> m_Blocks;
    dynamic_array<ArchiveNode> m_Nodes;
    uint64_t m_TotalUncompressed = 0;
    uint64_t m_TotalStored = 0;
    bool m_KeepCrc = false;
    uint32_t m_Crc = 0;
    int m_Level = 5;
    uint32_t m_ChunkSize = 0;
    Compressor* m_Compressor = nullptr;
    void* m_StreamContext = nullptr;
    dynamic_array<uint8_t> m_Input;
    dynamic_array<uint8_t> m_Output;
    StorageBlock m_Current;
    bool m_BlockOpen = false;
};
