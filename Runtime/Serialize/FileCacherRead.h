#pragma once

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Serialize/CacheReader.h"

// A file read in blocks through the read thread, double buffered: while one
// block is parsed the next one is already being read.
class FileCacherRead : public CacheReaderBase
{
public:
    FileCacherRead(const core::string& path, size_t blockSize);
    ~FileCacherRead() override;

    void ReadUncached(void* destination, size_t position, size_t size) override;
    void AcquireBlock(size_t block, uint8_t** start, uint8_t** end) override;
    void ReleaseBlock(size_t block) override;
    size_t GetBlockSize() const override { return m_BlockSize; }
    core::string GetName() const override { return m_Path; }
    size_t GetDataSize() const override { return m_FileSize; }

private:
    struct Slot
    {
        uint8_t* buffer = nullptr;
        int32_t block = -1;
        int32_t locked = 0;
        AsyncReadCommand command;
    };
    void Issue(Slot& slot, size_t block);
    static bool InFlight(const Slot& slot) { return slot.command.status == AsyncReadCommand::kInFlight; }

    size_t m_BlockSize;
    size_t m_FileSize;
    core::string m_Path;
    Slot m_Slots[2];
    AsyncReadCommand m_Direct;
};
