#pragma once

#include <atomic>
#include <cstdint>

// A single-producer single-consumer queue of fixed-size entries in a chain of
// byte blocks. An entry never wraps inside a block: a tail too short for it is
// skipped. A full block gets a successor of the same total capacity, so the
// capacity doubles and the producer allocates rarely; only the consumer unlinks
// a block, once it is read to the end and has a successor.
class LockFreeBlockQueue
{
public:
    enum : uint32_t { kUnlimited = 0xFFFFFFFFu };

    explicit LockFreeBlockQueue(uint32_t initialSize, uint32_t byteLimit = kUnlimited);
    ~LockFreeBlockQueue();
    LockFreeBlockQueue(const LockFreeBlockQueue&) = delete;
    LockFreeBlockQueue& operator=(const LockFreeBlockQueue&) = delete;

    // Producer. False only when the byte limit is reached.
    bool Push(const void* entry, uint32_t size);
    // Consumer: the next entry of this size, or null when none; Pop after a successful Peek.
    const void* Peek(uint32_t size);
    void Pop(uint32_t size);
    // Consumer, with the producer finished: frees every block.
    void FreeAll();

    uint32_t GetTotalCapacity() const { return m_TotalCapacity.load(); }
    uint32_t GetBytesInUse() const { return m_BytesInUse.load(); }
    uint32_t GetBlockCount() const;

private:
    struct Block
    {
        uint8_t* buffer;
        uint32_t capacity; // a power of two
        std::atomic<uint64_t> read{ 0 };
        std::atomic<uint64_t> write{ 0 };
        std::atomic<Block*> next{ nullptr };
    };
    Block* NewBlock(uint32_t capacity);
    void AppendBlockIfFull(Block& block);
    // Consumer: drops a fully read first block that has a successor.
    bool ReleaseFirstIfDone(Block& block);

    uint32_t m_ByteLimit;
    uint32_t m_InitialSize;
    std::atomic<uint32_t> m_TotalCapacity{ 0 };
    std::atomic<uint32_t> m_BytesInUse{ 0 };
    std::atomic<Block*> m_First{ nullptr };
    Block* m_Last = nullptr;
};
