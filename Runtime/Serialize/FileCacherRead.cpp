/*
 * Serves a file's bytes block by block from a set of buffers filled by asynchronous read requests.
 * AcquireBlock finds or requests the wanted block, starts the following one if a buffer is idle,
 * then waits and hands out a pointer range; ReleaseBlock gives up that hold. A slot's holder count
 * and in-flight status together decide whether its buffer may be filled again. ReadUncached goes
 * round the buffers with a command of its own and waits for it.
 */
#include "Runtime/Serialize/FileCacherRead.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/File.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// One reader needs two buffers: one for the block it holds and one for the block read ahead.
constexpr int kFirstSlots = 2;
}

FileCacherRead::FileCacherRead(const core::string& path, size_t blockSize)
    : m_BlockSize(blockSize), m_FileSize(static_cast<size_t>(GetFileLength(path))), m_Path(PathToAbsolutePath(path))
{
    for (int i = 0; i < kFirstSlots; ++i)
    {
        m_Slots.push_back(std::make_unique<Slot>());
        m_Slots.back()->buffer = static_cast<uint8_t*>(AllocateMemory(blockSize, 16, kMemFile, 0, __FILE__, __LINE__));
    }
}

FileCacherRead::~FileCacherRead()
{
    for (std::unique_ptr<Slot>& slot : m_Slots)
    {
        // The wait comes first, since a read still in flight writes into the buffer that is about
        // to be freed.
        AsyncReadWaitDone(&slot->command);
        FreeMemory(slot->buffer, kMemFile);
    }
    AsyncReadCloseFile(m_Path);
}

void FileCacherRead::Issue(Slot& slot, size_t block)
{
    size_t offset = block * m_BlockSize;
    // A block past the end becomes an empty, finished read with no request made. For a file of 100
    // bytes in blocks of 64, block 1 reads 36 bytes at offset 64 and block 2 ends here.
    if (offset >= m_FileSize)
    {
        slot.block = static_cast<int32_t>(block);
        slot.command.size = 0;
        slot.command.status = AsyncReadCommand::kDone;
        return;
    }
    slot.command.path = m_Path;
    slot.command.buffer = slot.buffer;
    slot.command.size = std::min(m_BlockSize, m_FileSize - offset);
    slot.command.offset = offset;
    slot.block = static_cast<int32_t>(block);
    AsyncReadRequest(&slot.command);
}

FileCacherRead::Slot& FileCacherRead::FreeSlot()
{
    Slot* waiting = nullptr;
    for (std::unique_ptr<Slot>& slot : m_Slots)
    {
        if (slot->holders > 0)
            continue;
        if (!InFlight(*slot))
            return *slot;
        if (!waiting)
            waiting = slot.get();
    }
    if (waiting)
    {
        // The read under way is for a block nobody holds, but the buffer can't be filled anew
        // until that read has ended.
        AsyncReadWaitDone(&waiting->command);
        return *waiting;
    }
    m_Slots.push_back(std::make_unique<Slot>());
    m_Slots.back()->buffer = static_cast<uint8_t*>(AllocateMemory(m_BlockSize, 16, kMemFile, 0, __FILE__, __LINE__));
    return *m_Slots.back();
}

void FileCacherRead::AcquireBlock(size_t block, uint8_t** start, uint8_t** end)
{
    const int32_t b = static_cast<int32_t>(block);
    Slot* found = nullptr;
    for (std::unique_ptr<Slot>& slot : m_Slots)
        if (slot->block == b)
            found = slot.get();
    if (!found)
    {
        found = &FreeSlot();
        Issue(*found, block);
    }
    Slot& slot = *found;
    // The next block is read ahead into an idle buffer only: never one a
    // reader holds, and no buffer is made for it.
    bool nextKnown = false;
    Slot* idle = nullptr;
    for (std::unique_ptr<Slot>& other : m_Slots)
    {
        if (other->block == b + 1)
            nextKnown = true;
        else if (other.get() != &slot && other->holders == 0 && !InFlight(*other) && !idle)
            idle = other.get();
    }
    // Requested before the wait below, so that the read-ahead is already queued while the wanted
    // block is awaited.
    if (!nextKnown && idle)
        Issue(*idle, block + 1);
    AsyncReadWaitDone(&slot.command);
    // A failed or empty block is held as well, so each acquire needs its release.
    ++slot.holders;
    *start = slot.buffer;
    // A failed read yields an empty block: the range checks stop the reader.
    bool ok = slot.command.status == AsyncReadCommand::kDone && block * m_BlockSize < m_FileSize;
    *end = slot.buffer + (ok ? slot.command.size : 0);
}

void FileCacherRead::ReleaseBlock(size_t block)
{
    for (std::unique_ptr<Slot>& slot : m_Slots)
        if (slot->block == static_cast<int32_t>(block) && slot->holders > 0)
        {
            --slot->holders;
            return;
        }
}

void FileCacherRead::ReadUncached(void* destination, size_t position, size_t size)
{
    if (position > m_FileSize || m_FileSize - position < size)
        DebugLogMessage("m_FileSize - position < size", 0, "", 0, 0x8011);
    m_Direct.path = m_Path;
    m_Direct.buffer = destination;
    m_Direct.size = size;
    m_Direct.offset = position;
    AsyncReadRequest(&m_Direct);
    AsyncReadWaitDone(&m_Direct);
}
