#include "Runtime/Serialize/FileCacherRead.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/File.h"
#include "Runtime/Logging/LogAssert.h"

FileCacherRead::FileCacherRead(const core::string& path, size_t blockSize)
    : m_BlockSize(blockSize), m_FileSize(static_cast<size_t>(GetFileLength(path))), m_Path(PathToAbsolutePath(path))
{
    for (Slot& slot : m_Slots)
        slot.buffer = static_cast<uint8_t*>(AllocateMemory(blockSize, 16, kMemFile, 0, __FILE__, __LINE__));
}

FileCacherRead::~FileCacherRead()
{
    for (Slot& slot : m_Slots)
    {
        AsyncReadWaitDone(&slot.command);
        FreeMemory(slot.buffer, kMemFile);
    }
    AsyncReadCloseFile(m_Path);
}

void FileCacherRead::Issue(Slot& slot, size_t block)
{
    size_t offset = block * m_BlockSize;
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

void FileCacherRead::AcquireBlock(size_t block, uint8_t** start, uint8_t** end)
{
    int32_t b = static_cast<int32_t>(block);
    int index = m_Slots[0].block == b ? 0 : m_Slots[1].block == b ? 1 : -1;
    if (index < 0)
    {
        if (!InFlight(m_Slots[1]))
            index = 1;
        else if (!InFlight(m_Slots[0]))
            index = 0;
        else
        {
            AsyncReadWaitDone(&m_Slots[0].command);
            index = 0;
        }
        Issue(m_Slots[index], block);
    }
    Slot& slot = m_Slots[index];
    Slot& other = m_Slots[1 - index];
    if (!InFlight(other) && other.block != b + 1 && !other.locked)
        Issue(other, block + 1);
    AsyncReadWaitDone(&slot.command);
    slot.locked = 1;
    *start = slot.buffer;
    // A failed read yields an empty block: the range checks stop the reader.
    bool ok = slot.command.status == AsyncReadCommand::kDone && block * m_BlockSize < m_FileSize;
    *end = slot.buffer + (ok ? slot.command.size : 0);
}

void FileCacherRead::ReleaseBlock(size_t block)
{
    for (Slot& slot : m_Slots)
        if (slot.block == static_cast<int32_t>(block))
            slot.locked = 0;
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
