#pragma once

#include <atomic>
#include <cstdint>
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Core/String.h"
#include "Runtime/Files/Archive/ArchiveStorageHeader.h"
#include "Runtime/Threads/Thread.h"

class ArchiveStorageConverter;
class ArchiveStorageReader;
class ArchiveStorageWriter;
class FileAccessor;
class MemoryFile;
class RingBufferMemoryFileData;

class IArchiveStorageConverterListener
{
public:
    virtual ~IArchiveStorageConverterListener() {}
    // Called once the tables are read; the listener chooses the output here.
    virtual bool OnTablesRead(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) = 0;
    virtual bool OnDirectoryReady(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) = 0;
};

// Receives an archive as a stream of bytes (a download) and either copies it
// unchanged to a file or decodes it and writes it again with another
// compression, on the feeding thread or on a worker of its own. Only a
// window of the download is kept in memory.
class ArchiveStorageConverter
{
public:
    ArchiveStorageConverter(IArchiveStorageConverterListener* listener, bool threaded);
    ~ArchiveStorageConverter();
    ArchiveStorageConverter(const ArchiveStorageConverter&) = delete;
    ArchiveStorageConverter& operator=(const ArchiveStorageConverter&) = delete;

    // 0 accepted, 1 more data needed (not threaded), -1 failure.
    int Feed(const void* data, uint64_t length);
    bool SetupOutput(const core::string& path, int compressionType, uint32_t chunkSize);
    bool Finish(uint32_t* crc);

    const dynamic_array<ArchiveNode>* GetNodes() const;
    int64_t GetSourceSize() const;
    uint64_t GetEstimatedSize() const;
    float GetProgress() const;
    void SetThreadPriority(int priority) { m_Worker.SetPriority(priority); }
    // Whether the output is a recompression rather than a copy.
    bool IsRecompressing() const { return m_Writer != nullptr; }

private:
    int Process();
    int TryCreateReader();
    static void* WorkerEntry(void* self);

    IArchiveStorageConverterListener* m_Listener;
    RingBufferMemoryFileData* m_Ring;
    MemoryFile* m_File;
    std::atomic<uint64_t> m_WritePosition{0};
    uint64_t m_ConsumedPosition = 0;
    ArchiveStorageReader* m_Reader = nullptr;
    uint64_t m_RequiredSize = 0;
    uint64_t m_Processed = 0;
    uint64_t m_Total = 0;
    bool m_DirectoryReported = false;
    FileAccessor* m_PlainOutput = nullptr;
    ArchiveStorageWriter* m_Writer = nullptr;
    dynamic_array<uint8_t> m_Buffer;
    uint32_t m_ChunkSize = 0;
    Thread m_Worker;
    bool m_Threaded;
    std::atomic<bool> m_Failed{false};
};
