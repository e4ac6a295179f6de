/*
 * Readers and writers meet on one atomic word, and whoever cannot enter is counted there first and
 * then sleeps on a semaphore. The unlocking side moves the counts before it posts, so a woken
 * thread already holds the lock and need not look at the word again.
 */
#include "Runtime/Threads/ReadWriteLock.h"

ReadWriteLock::ReadWriteLock() : m_State(0)
{
    m_ReadSemaphore.Create();
    m_WriteSemaphore.Create();
}

ReadWriteLock::~ReadWriteLock()
{
    m_ReadSemaphore.Destroy();
    m_WriteSemaphore.Destroy();
}

void ReadWriteLock::ReadLock()
{
    uint64_t old = m_State.load(std::memory_order_relaxed);
    uint64_t next;
    do
    {
        next = old;
        if ((old >> kWriterShift) == 0)
            next += 1;
        else
            next += uint64_t(1) << kWaitingShift;
    } while (!m_State.compare_exchange_weak(old, next, std::memory_order_acquire, std::memory_order_relaxed));
    if ((old >> kWriterShift) != 0)
        m_ReadSemaphore.WaitForSignal();
}

void ReadWriteLock::ReadUnlock()
{
    uint64_t old = m_State.fetch_sub(1, std::memory_order_release);
    if ((old & kCountMask) == 1 && (old >> kWriterShift) != 0)
        m_WriteSemaphore.Signal();
}

void ReadWriteLock::WriteLock()
{
    uint64_t old = m_State.fetch_add(uint64_t(1) << kWriterShift, std::memory_order_acquire);
    if ((old & kCountMask) != 0 || (old >> kWriterShift) != 0)
        m_WriteSemaphore.WaitForSignal();
}

void ReadWriteLock::WriteUnlock()
{
    uint64_t old = m_State.load(std::memory_order_relaxed);
    uint64_t next;
    uint64_t waking;
    do
    {
        // Two writers and three waiting readers become one writer, no waiting and three active
        // readers in a single swap. Three posts follow, and the last of those readers to unlock
        // wakes the remaining writer.
        next = old - (uint64_t(1) << kWriterShift);
        waking = (old >> kWaitingShift) & kCountMask;
        if (waking != 0)
            next = (next & ~(kCountMask << kWaitingShift) & ~kCountMask) | waking;
    } while (!m_State.compare_exchange_weak(old, next, std::memory_order_release, std::memory_order_relaxed));
    if (waking != 0)
    {
        for (uint64_t i = 0; i < waking; ++i)
            m_ReadSemaphore.Signal();
    }
    else if ((next >> kWriterShift) != 0)
        m_WriteSemaphore.Signal();
}
