/*
 * Converts an archive while its bytes are still arriving, writing it to a file either unchanged or
 * recompressed. Feed puts bytes into a ring buffer, and Process takes them out, on the caller's
 * thread or on a worker. Process first waits for the archive's tables, then tells the listener,
 * which has to choose the output through SetupOutput before data can move. Process returns 0 when
 * done, 1 when it needs more bytes and a negative value on failure, and it resumes from
 * m_Processed. Finish ends the input, handles what is left and completes the output.
 */
#include "Runtime/Files/Archive/ArchiveStorageConverter.h"

#include <algorithm>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Compression/Compression.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Buffer size and largest step of the unchanged copy.
const uint64_t kCopyPiece = 65536;
// A piece of a streamed output block: the chunk size asks for no cut there.
const uint64_t kMaxStreamPiece = 1 << 20;

// The received bytes as the reader sees them: how much is there is not known
// until the end, so no size checks against it.
class ReceivedBytes : public ArchiveSource
{
public:
    // The file is borrowed from the converter, which must keep it alive longer than the reader.
    explicit ReceivedBytes(MemoryFile* file) : m_File(file) {}
    bool Open() override { return true; }
    void Close() override {}
    bool ReadAt(uint64_t position, uint64_t length, void* buffer, uint64_t* bytesRead) override
    {
        return m_File->ReadAt(position, length, buffer, bytesRead);
    }
    int64_t Size() const override { return -1; }

private:
    MemoryFile* m_File;
};
}

ArchiveStorageConverter::ArchiveStorageConverter(IArchiveStorageConverterListener* listener, bool threaded)
    : m_Listener(listener), m_Buffer(kMemFile), m_Threaded(threaded)
{
    m_Ring = VR_NEW(RingBufferMemoryFileData, kMemFile)(kMemFile);
    // Nothing is released from the ring before an output is chosen, so it has to grow to hold the
    // tables, however large they are.
    m_Ring->SetGrowable(true);
    // Waiting needs two threads. Without a worker, the feeding thread would wait for itself.
    m_Ring->SetWaitingEnabled(threaded);
    m_File = VR_NEW(MemoryFile, kMemFile)(kMemFile, m_Ring, kFileRead);
    m_Worker.SetName("ArchiveConverter");
}

ArchiveStorageConverter::~ArchiveStorageConverter()
{
    // Waiting is turned off first, or a worker blocked on the ring might never end and the join
    // would hang.
    m_Ring->SetWaitingEnabled(false);
    if (m_Worker.IsRunning())
        m_Worker.WaitForExit(true);
    DeleteWithLabel(m_PlainOutput, kMemFile);
    DeleteWithLabel(m_Writer, kMemFile);
    // The reader reads through m_File, so it goes before the file and the ring.
    if (m_Reader)
    {
        m_Reader->Close();
        m_Reader->Release();
    }
    DeleteWithLabel(m_File, kMemFile);
    m_Ring->Release();
}

int ArchiveStorageConverter::Feed(const void* data, uint64_t length)
{
    uint64_t at = m_WritePosition.load();
    if (m_Ring->Write(at, length, data) != length)
        return -1;
    // The new position is published only after the bytes are in the ring, because the worker takes
    // it as the amount it may read.
    m_WritePosition.store(at + length);
    if (!m_Threaded)
        return Process();
    // Tested before the worker is started, so a failed conversion is not run again. In threaded
    // mode, 0 means only that the bytes were accepted; a failure shows up in a later Feed or in
    // Finish.
    if (m_Failed)
        return -1;
    if (!m_Worker.IsRunning())
        m_Worker.Run(&WorkerEntry, this);
    return 0;
}

void* ArchiveStorageConverter::WorkerEntry(void* self)
{
    ArchiveStorageConverter& converter = *static_cast<ArchiveStorageConverter*>(self);
    while (!converter.m_Worker.IsQuitSignaled())
    {
        int result = converter.Process();
        if (result == 0)
            break;
        if (result < 0)
        {
            // The flag is set before room is made, so that a feeder woken by the release finds it.
            converter.m_Failed = true;
            // A feeder waiting for room goes on and sees the failure.
            converter.m_Ring->ReleaseBefore(converter.m_WritePosition.load());
            break;
        }
        Thread::Sleep(0.001);
    }
    return nullptr;
}

// Returns 0 once m_Reader is set, 1 while bytes are short and a negative value on failure. The
// required size is worked out once and kept: if it is 5000 and 3000 bytes are in, later calls
// return 1 straight away until 5000 are reached.
int ArchiveStorageConverter::TryCreateReader()
{
    uint64_t received = m_WritePosition.load();
    if (m_RequiredSize == 0 && received > 12)
    {
        uint8_t probe[1024];
        uint64_t read = 0;
        if (!m_File->ReadAt(0, std::min<uint64_t>(received, sizeof(probe)), probe, &read))
            return -1;
        ArchiveStorageHeader header;
        int result = ParseArchiveHeader(probe, static_cast<size_t>(read), header);
        if (result != 0)
            return result;
        m_RequiredSize = header.GetRequiredSize();
        // Tables at the end of an archive of unknown size can never be found.
        if (m_RequiredSize == 0)
            return -1;
    }
    if (m_RequiredSize == 0 || received < m_RequiredSize)
        return 1;
    ArchiveStorageReader* reader = VR_NEW(ArchiveStorageReader, kMemFile)();
    int result = reader->Initialize(VR_NEW(ReceivedBytes, kMemFile)(m_File), core::string("archive download"), 0);
    if (result != 0)
    {
        reader->Release();
        // Short: the received bytes are not all readable yet.
        return result;
    }
    // Set only after success, so a short attempt leaves no reader behind and the next call starts
    // afresh.
    m_Reader = reader;
    m_ConsumedPosition = m_File->Position();
    m_Processed = 0;
    m_Total = reader->GetTotalUncompressedSize();
    return 0;
}

int ArchiveStorageConverter::Process()
{
    if (!m_Reader)
    {
        int result = TryCreateReader();
        if (result != 0)
            return result;
        // The reader now exists, so this is reported once. It is the first point at which
        // SetupOutput can succeed.
        if (m_Listener && !m_Listener->OnTablesRead(*this, *m_Reader))
            return -1;
    }
    // The directory may become readable only after more data has come in, so this is tested on
    // every pass until it has been reported.
    if (!m_DirectoryReported && m_Reader->IsDirectoryReady())
    {
        m_DirectoryReported = true;
        if (m_Listener && !m_Listener->OnDirectoryReady(*this, *m_Reader))
            return -1;
    }
    if (m_PlainOutput)
    {
        m_Buffer.resize_uninitialized(kCopyPiece);
        while (m_Processed < m_Total)
        {
            uint64_t read = 0;
            // The copy starts at byte 0 and so includes the header and tables already parsed. They
            // are still in the ring, because nothing was released before this loop.
            if (!m_File->ReadAt(m_Processed, std::min(kCopyPiece, m_Total - m_Processed), m_Buffer.data(), &read))
                return -1;
            if (read == 0)
                return 1;
            uint64_t written = 0;
            if (!m_PlainOutput->Write(read, m_Buffer.data(), &written) || written != read)
                return -1;
            // Each piece is released once written, so the next call goes on at m_Processed and
            // never needs earlier bytes.
            m_Processed += read;
            m_ConsumedPosition = m_Processed;
            m_Ring->ReleaseBefore(m_ConsumedPosition);
        }
        return 0;
    }
    if (m_Writer)
    {
        // The cap keeps the buffer small for huge chunk sizes: 131072 stays as it is, while
        // 0xFFFFFFFF becomes 1048576.
        m_Buffer.resize_uninitialized(static_cast<size_t>(std::min<uint64_t>(m_ChunkSize, kMaxStreamPiece)));
        while (m_Processed < m_Total)
        {
            uint64_t read = 0;
            if (!m_Reader->Read(m_Processed, std::min<uint64_t>(m_Buffer.size(), m_Total - m_Processed), m_Buffer.data(), &read))
                return -1;
            if (read == 0)
                return 1;
            if (!m_Writer->AddData(m_Buffer.data(), read))
                return -1;
            m_Processed += read;
            // m_Processed counts uncompressed bytes, but the ring holds archive bytes, so the
            // release point comes from the file's own position.
            m_ConsumedPosition = m_File->Position();
            m_Ring->ReleaseBefore(m_ConsumedPosition);
        }
        return 0;
    }
    // No output was chosen in the callbacks, and without one the conversion cannot go on.
    return -1;
}

// Chooses between copying the archive as it is and recompressing it. It works once, after the
// tables are read; a failed call clears its output, so another may follow.
bool ArchiveStorageConverter::SetupOutput(const core::string& path, int compressionType, uint32_t chunkSize)
{
    if (m_PlainOutput || m_Writer || !m_Reader)
        return false;
    bool recompress = false;
    for (const StorageBlock& block : m_Reader->GetBlocks())
    {
        int type = block.flags & kArchiveBlockCompressionTypeMask;
        // LZ4HC blocks have the LZ4 format and pass for LZ4. One block of another type, or one
        // compressed streamed block, is enough to recompress the whole archive.
        bool sameType = type == compressionType || (compressionType == kCompressionLz4 && type == kCompressionLz4HC);
        if ((type != kCompressionNone && (block.flags & kArchiveBlockStreamed)) || !sameType)
            recompress = true;
    }
    if (recompress)
    {
        m_Writer = VR_NEW(ArchiveStorageWriter, kMemFile)();
        bool ok = m_Writer->Open(path, false);
        // Uncompressed output ignores the given chunk size, while compressed output refuses a
        // chunk size of 0.
        if (ok && compressionType == kCompressionNone)
            ok = m_Writer->BeginBlock(true, kCompressionNone, 1, 0xFFFFFFFFu);
        else if (ok)
            ok = chunkSize != 0 && m_Writer->BeginBlock(false, compressionType, 1, chunkSize);
        if (!ok)
        {
            DeleteWithLabel(m_Writer, kMemFile);
            m_Writer = nullptr;
            return false;
        }
        m_ChunkSize = compressionType == kCompressionNone ? 0xFFFFFFFFu : chunkSize;
        if (m_Threaded)
        {
            // From here the ring is bounded and a fast feeder has to wait. A block size hint of
            // 131072 and a chunk size of 1048576 give a window of max(393216, 1048576) = 1048576,
            // and the ring gets twice that plus two blocks. A chunk size of 0xFFFFFFFF is left
            // out, as it would make the window about 4 GB.
            uint64_t window = std::max<uint64_t>(3ull * m_Reader->GetBlockSizeHint(), chunkSize == 0xFFFFFFFFu ? 0 : chunkSize);
            m_Ring->SetGrowable(false);
            m_Ring->SetMaxBlocks(window * 2 / RingBufferMemoryFileData::kBlockSize + 2);
        }
        return true;
    }
    m_PlainOutput = VR_NEW(FileAccessor, kMemFile)();
    if (!m_PlainOutput->Open(FileSystemEntry(path.c_str()), kFileWrite, 0))
    {
        LogFormat(kLogModeError, __LINE__, "Unable to open archive file for writing: '%s'", path.c_str());
        DeleteWithLabel(m_PlainOutput, kMemFile);
        m_PlainOutput = nullptr;
        return false;
    }
    // The unchanged copy counts archive bytes, so the uncompressed total set with the reader is
    // replaced.
    m_Total = static_cast<uint64_t>(m_Reader->GetHeader().size);
    return true;
}

bool ArchiveStorageConverter::Finish(uint32_t* crc)
{
    if (crc)
        *crc = 0;
    // The order matters: end the input, wake a waiting worker, join it, and only then call Process
    // here, so that two threads never run it at once.
    m_Ring->EndWriting();
    m_Ring->SetWaitingEnabled(false);
    if (m_Worker.IsRunning())
        m_Worker.WaitForExit(true);
    // A result of 1 also fails: no more bytes will come, so the archive was incomplete.
    if (m_Failed || Process() != 0)
        return false;
    if (m_PlainOutput)
    {
        if (!m_PlainOutput->Close())
        {
            LogFormat(kLogModeError, __LINE__, "Failed to close archive file after conversion");
            return false;
        }
        return true;
    }
    if (!m_Writer || !m_Reader->IsDirectoryReady())
        return false;
    // The data was added in order from position 0, so the source's node offsets hold for the
    // recompressed archive too. The crc is filled in on this path only; an unchanged copy leaves
    // it 0.
    for (const ArchiveNode& node : m_Reader->GetNodes())
        m_Writer->AddNode(node.path, node.flags, node.offset, node.size);
    return m_Writer->Finish(crc);
}

const dynamic_array<ArchiveNode>* ArchiveStorageConverter::GetNodes() const
{
    // The list belongs to the reader, so the pointer is good only as long as the converter lives.
    return m_Reader && m_Reader->IsDirectoryReady() ? &m_Reader->GetNodes() : nullptr;
}

int64_t ArchiveStorageConverter::GetSourceSize() const
{
    return m_Reader ? m_Reader->GetHeader().size : 0;
}

uint64_t ArchiveStorageConverter::GetEstimatedSize() const
{
    if (!m_Reader)
        return 0;
    // An estimate, since it uses the source's block count and the uncompressed total when
    // recompressing. Two blocks and one node with a 5-character path add 4 + 20 + 20 + 26 = 70
    // bytes to the total and header.
    uint64_t size = m_Total + m_Reader->GetHeader().GetHeaderSize() + 4 + 20 + 10 * m_Reader->GetBlocks().size();
    for (const ArchiveNode& node : m_Reader->GetNodes())
        size += 21 + node.path.size();
    return size;
}

float ArchiveStorageConverter::GetProgress() const
{
    // Stays 0 until a reader exists, and for an empty total, which would divide by zero. 50 of 200
    // bytes gives 0.25.
    return m_Reader && m_Total != 0 ? float(double(m_Processed) / double(m_Total)) : 0.0f;
}
