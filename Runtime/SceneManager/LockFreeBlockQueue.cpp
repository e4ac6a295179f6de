#include "Runtime/SceneManager/LockFreeBlockQueue.h"

#include <algorithm>
#include <cstring>

namespace
{
uint32_t RoundUpToPowerOfTwo(uint32_t value)
{
    uint32_t p = 1;
    while (p < value && p < 0x80000000u)
        p <<= 1;
    return p;
}

uint32_t LargestPowerOfTwoNotAbove(uint32_t value)
{
    uint32_t p = 1;
    while (p <= value / 2)
        p <<= 1;
    return p;
}
}

LockFreeBlockQueue::LockFreeBlockQueue(uint32_t initialSize, uint32_t byteLimit) : m_ByteLimit(byteLimit), m_InitialSize(initialSize)
{
    Block* first = NewBlock(RoundUpToPowerOfTwo(std::max<uint32_t>(initialSize, 1)));
    m_First.store(first);
    m_Last = first;
}

LockFreeBlockQueue::~LockFreeBlockQueue()
{
    FreeAll();
}

LockFreeBlockQueue::Block* LockFreeBlockQueue::NewBlock(uint32_t capacity)
{
    Block* block = new Block;
    block->buffer = new uint8_t[capacity];
    block->capacity = capacity;
    m_TotalCapacity.fetch_add(capacity);
    return block;
}

void LockFreeBlockQueue::AppendBlockIfFull(Block& block)
{
    const uint64_t used = block.write.load(std::memory_order_relaxed) - block.read.load(std::memory_order_acquire);
    if (used != block.capacity || m_BytesInUse.load() >= m_ByteLimit)
        return;
    Block* next = NewBlock(LargestPowerOfTwoNotAbove(2 * m_TotalCapacity.load() - 1));
    block.next.store(next, std::memory_order_release);
    m_Last = next;
}

bool LockFreeBlockQueue::Push(const void* entry, uint32_t size)
{
    if (m_Last == nullptr)
    {
        // Blocks were freed: start a new chain.
        Block* first = NewBlock(RoundUpToPowerOfTwo(std::max<uint32_t>(m_InitialSize, 1)));
        m_Last = first;
        m_First.store(first, std::memory_order_release);
    }
    for (;;)
    {
        Block& block = *m_Last;
        const uint64_t write = block.write.load(std::memory_order_relaxed);
        const uint64_t read = block.read.load(std::memory_order_acquire);
        const uint32_t offset = uint32_t(write & (block.capacity - 1));
        const uint64_t toEnd = block.capacity - offset;
        const uint64_t freeBytes = block.capacity - (write - read);
        const uint32_t inUse = m_BytesInUse.load();
        const uint64_t underLimit = inUse >= m_ByteLimit ? 0 : std::min<uint64_t>(m_ByteLimit - inUse, size);
        const uint64_t space = std::min(std::min(toEnd, freeBytes), underLimit);
        if (space == 0)
            return false;
        if (space < size)
        {
            block.write.fetch_add(space, std::memory_order_release);
            m_BytesInUse.fetch_add(uint32_t(space));
            AppendBlockIfFull(block);
            continue;
        }
        memcpy(block.buffer + offset, entry, size);
        block.write.fetch_add(size, std::memory_order_release);
        m_BytesInUse.fetch_add(size);
        AppendBlockIfFull(block);
        return true;
    }
}

bool LockFreeBlockQueue::ReleaseFirstIfDone(Block& block)
{
    Block* next = block.next.load(std::memory_order_acquire);
    if (next == nullptr || block.read.load(std::memory_order_relaxed) != block.write.load(std::memory_order_acquire))
        return false;
    // A successor means the producer left this block for good.
    m_First.store(next, std::memory_order_release);
    m_TotalCapacity.fetch_sub(block.capacity);
    delete[] block.buffer;
    delete &block;
    return true;
}

const void* LockFreeBlockQueue::Peek(uint32_t size)
{
    for (;;)
    {
        Block* block = m_First.load(std::memory_order_acquire);
        if (block == nullptr)
            return nullptr;
        const uint64_t read = block->read.load(std::memory_order_relaxed);
        const uint64_t write = block->write.load(std::memory_order_acquire);
        const uint32_t offset = uint32_t(read & (block->capacity - 1));
        const uint64_t readable = std::min<uint64_t>(block->capacity - offset, write - read);
        if (readable >= size)
            return block->buffer + offset;
        if (readable != 0)
        {
            // A skipped tail.
            block->read.fetch_add(readable, std::memory_order_release);
            m_BytesInUse.fetch_sub(uint32_t(readable));
        }
        if (!ReleaseFirstIfDone(*block) && readable == 0)
            return nullptr;
    }
}

void LockFreeBlockQueue::Pop(uint32_t size)
{
    Block* block = m_First.load(std::memory_order_acquire);
    block->read.fetch_add(size, std::memory_order_release);
    m_BytesInUse.fetch_sub(size);
    ReleaseFirstIfDone(*block);
}

void LockFreeBlockQueue::FreeAll()
{
    Block* block = m_First.exchange(nullptr);
    while (block != nullptr)
    {
        Block* next = block->next.load();
        delete[] block->buffer;
        delete block;
        block = next;
    }
    m_Last = nullptr;
    m_TotalCapacity.store(0);
    m_BytesInUse.store(0);
}

uint32_t LockFreeBlockQueue::GetBlockCount() const
{
    uint32_t n = 0;
    for (Block* b = m_First.load(); b != nullptr; b = b->next.load())
        ++n;
    return n;
}
