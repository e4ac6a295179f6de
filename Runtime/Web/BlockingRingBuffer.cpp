/*
 * Moves bytes from one thread to another through a power-of-two array indexed by free-running
 * 32-bit counts. The producer loops over TryWrite and WaitForSpace, while the consumer pairs
 * PeekContiguous with CommitRead. Each side stores only its own count, so the copying needs no
 * lock.
 */
#include "Runtime/Web/BlockingRingBuffer.h"

#include <bit>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"

// The power of two lets a mask turn a count into an offset and keeps that right when the count
// wraps. A request of 1000 gives 1024, and 0 gives 1.
BlockingRingBuffer::BlockingRingBuffer(uint32_t requestedCapacity, MemLabel label)
    : m_Capacity(std::bit_ceil(requestedCapacity < 1 ? 1u : requestedCapacity))
    , m_Label(label)
{
    m_Data = static_cast<uint8_t*>(AllocateMemory(m_Capacity, 16, m_Label, kAllocateOptionNone, "", __LINE__));
}

BlockingRingBuffer::~BlockingRingBuffer()
{
    FreeMemory(m_Data, m_Label);
}

uint32_t BlockingRingBuffer::TryWrite(const void* bytes, uint32_t length)
{
    const uint32_t write = m_WriteCount.load(std::memory_order_relaxed);
    const uint32_t free = m_Capacity - (write - m_ReadCount.load(std::memory_order_acquire));
    const uint32_t offset = write & (m_Capacity - 1);
    const uint32_t contiguous = m_Capacity - offset;
    // With capacity 16, write 14 and read 6 there are 8 free bytes but only 2 before the array's
    // end, so a request of 5 copies 2 and the next call goes on at offset 0.
    uint32_t k = free < contiguous ? free : contiguous;
    k = k < length ? k : length;
    if (k == 0)
        return 0;
    std::memcpy(m_Data + offset, bytes, k);
    m_WriteCount.store(write + k, std::memory_order_release);
    return k;
}

void BlockingRingBuffer::WaitForSpace()
{
    m_ProducerWaiting.store(true, std::memory_order_seq_cst);
    // A signal left over from an earlier wait only sends us round again.
    while (!m_Stopped.load(std::memory_order_seq_cst) && IsFull())
        m_ProducerWake.WaitForSignal();
    m_ProducerWaiting.store(false, std::memory_order_seq_cst);
}

const uint8_t* BlockingRingBuffer::PeekContiguous(uint32_t& length) const
{
    const uint32_t read = m_ReadCount.load(std::memory_order_relaxed);
    const uint32_t stored = m_WriteCount.load(std::memory_order_acquire) - read;
    const uint32_t offset = read & (m_Capacity - 1);
    const uint32_t contiguous = m_Capacity - offset;
    length = stored < contiguous ? stored : contiguous;
    return m_Data + offset;
}

void BlockingRingBuffer::CommitRead(uint32_t n)
{
    m_ReadCount.store(m_ReadCount.load(std::memory_order_relaxed) + n, std::memory_order_seq_cst);
    if (m_ProducerWaiting.load(std::memory_order_seq_cst))
        m_ProducerWake.Signal();
}

void BlockingRingBuffer::Stop()
{
    // Set before the signal, so the woken producer finds it in its loop condition.
    m_Stopped.store(true, std::memory_order_seq_cst);
    m_ProducerWake.Signal();
}
