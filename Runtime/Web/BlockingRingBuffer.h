// A byte ring between one producer thread and one consumer thread. The counts
// run freely (the stored bytes are write - read); the producer blocks while
// the ring is full, the consumer never blocks. Stop wakes a waiting producer
// for good.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Threads/Semaphore.h"

class BlockingRingBuffer
{
public:
    // The capacity is the smallest power of two not below the size asked for.
    explicit BlockingRingBuffer(uint32_t requestedCapacity, MemLabel label);
    ~BlockingRingBuffer();
    BlockingRingBuffer(const BlockingRingBuffer&) = delete;
    BlockingRingBuffer& operator=(const BlockingRingBuffer&) = delete;

    uint32_t GetCapacity() const { return m_Capacity; }
    uint32_t GetStoredBytes() const
    {
        return m_WriteCount.load(std::memory_order_acquire) - m_ReadCount.load(std::memory_order_acquire);
    }

    // Producer: copies as much as fits without wrapping; 0 when full.
    uint32_t TryWrite(const void* bytes, uint32_t length);
    // Producer: returns once there is room, or at once when stopped.
    void WaitForSpace();

    // Consumer: the stored bytes that follow the read position without wrapping.
    const uint8_t* PeekContiguous(uint32_t& length) const;
    // Consumer: frees n bytes and wakes a waiting producer.
    void CommitRead(uint32_t n);

    void Stop();
    bool IsStopped() const { return m_Stopped.load(std::memory_order_seq_cst); }

private:
    bool IsFull() const
    {
        return m_WriteCount.load(std::memory_order_seq_cst) - m_ReadCount.load(std::memory_order_seq_cst) >= m_Capacity;
    }

    uint8_t* m_Data;
    uint32_t m_Capacity;
    MemLabel m_Label;
    std::atomic<uint32_t> m_ReadCount{0};
    std::atomic<uint32_t> m_WriteCount{0};
    // The producer announces a wait before it rechecks the ring; the consumer
    // publishes its read before it looks at the announcement (both
    // sequentially consistent), so one of them always sees the other.
    std::atomic<bool> m_ProducerWaiting{false};
    std::atomic<bool> m_Stopped{false};
    Semaphore m_ProducerWake;
};
