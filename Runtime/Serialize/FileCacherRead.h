#pragma once

#include <memory>
#include <vector>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Serialize/CacheReader.h"

// A file read in blocks through the read thread, double buffered: while one
// block is parsed the next one is already being read. Several readers may
// hold blocks at once (an object whose reference is read at once, nested in
// the read of another): a held block's buffer is never reused, and a further
// buffer is made when every one is held.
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
        int32_t holders = 0; // readers holding the block
        AsyncReadCommand command;
    };
    void Issue(Slot& slot, size_t block);
    // A buffer no reader holds, for another block: an idle one first, else
    // one whose prefetch is awaited, else a new one.
    Slot& FreeSlot();
    static bool InFlight(const Slot& slot) { return slot.command.status == AsyncReadCommand::kInFlight; }

    size_t m_BlockSize;
    size_t m_FileSize;
    core::string m_Path;
    // Stable addresses: a slot's command may be in flight on the read thread.
    std::vector<std::unique_ptr<Slot>> m_Slots;
    AsyncReadCommand m_Direct;
};
