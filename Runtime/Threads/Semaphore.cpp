#include "Runtime/Threads/Semaphore.h"

#include <cerrno>
#include <climits>

void PlatformSemaphore::Create()
{
    sem_init(&m_Semaphore, 0, 0);
}

void PlatformSemaphore::Destroy()
{
    sem_destroy(&m_Semaphore);
}

void PlatformSemaphore::WaitForSignal()
{
    // A signal handler may interrupt the wait; that is not a signal of ours.
    while (sem_wait(&m_Semaphore) != 0 && errno == EINTR)
    {
    }
}

void PlatformSemaphore::Signal()
{
    sem_post(&m_Semaphore);
}

void PlatformSemaphore::Reset()
{
    Destroy();
    Create();
}

void CappedSemaphore::Signal(int32_t n)
{
    // Sequentially consistent compare-and-swap: it is the full barrier that
    // orders the signaller's earlier writes before the count change.
    for (;;)
    {
        int32_t count = m_Count.load(std::memory_order_relaxed);
        int64_t wanted = static_cast<int64_t>(count) + n;
        int64_t maximum = m_Maximum > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int64_t>(m_Maximum);
        int32_t target = static_cast<int32_t>(wanted < maximum ? wanted : maximum);
        if (target == count)
            return;
        if (m_Count.compare_exchange_weak(count, target, std::memory_order_seq_cst, std::memory_order_relaxed))
        {
            // One blocked waiter per step that passes through a negative count.
            for (int32_t v = count; v < target && v < 0; ++v)
                m_Semaphore.Signal();
            return;
        }
    }
}

void CappedSemaphore::WaitForSignal()
{
    for (;;)
    {
        int32_t count = m_Count.load(std::memory_order_relaxed);
        if (count == INT32_MIN + 1)
            return;
        if (m_Count.compare_exchange_weak(count, count - 1, std::memory_order_seq_cst, std::memory_order_relaxed))
        {
            // The semaphore wait orders what follows after the signaller's writes.
            if (count <= 0)
                m_Semaphore.WaitForSignal();
            return;
        }
    }
}
