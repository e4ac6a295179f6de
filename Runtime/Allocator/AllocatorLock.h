#pragma once

#include <atomic>
#include <sched.h>
#include <sys/single_threaded.h>

// The lock of the heap allocators' book-keeping: held for a few table and
// counter updates, never across a system heap call or a log message, and
// never taken again by its holder. One atomic exchange to take it, one store
// to give it back; a waiter spins briefly, then yields its time slice, so a
// holder that lost its processor still gets to finish. While the process has
// only ever had one thread, nobody can contend: the flag is set with a plain
// store (the locked instruction costs more than the book-keeping it guards).
// A second thread is only created outside the lock, and its creation orders
// the flag's last value before anything the new thread does.
class AllocatorLock
{
public:
    AllocatorLock() = default;
    AllocatorLock(const AllocatorLock&) = delete;
    AllocatorLock& operator=(const AllocatorLock&) = delete;

    void Lock()
    {
        if (__libc_single_threaded)
        {
            m_Locked.store(true, std::memory_order_relaxed);
            return;
        }
        if (!m_Locked.exchange(true, std::memory_order_acquire))
            return;
        LockContended();
    }
    void Unlock() { m_Locked.store(false, std::memory_order_release); }

    class AutoLock
    {
    public:
        explicit AutoLock(AllocatorLock& lock) : m_Lock(lock) { m_Lock.Lock(); }
        ~AutoLock() { m_Lock.Unlock(); }
        AutoLock(const AutoLock&) = delete;
        AutoLock& operator=(const AutoLock&) = delete;

    private:
        AllocatorLock& m_Lock;
    };

private:
    // Waits on the cached word and backs off between looks, so that waiters do
    // not keep taking the line away from the holder.
    __attribute__((noinline)) void LockContended()
    {
        for (int backoff = 1;; backoff = backoff < kMaxBackoff ? backoff * 2 : backoff)
        {
            if (!m_Locked.load(std::memory_order_relaxed) && !m_Locked.exchange(true, std::memory_order_acquire))
                return;
            if (backoff < kMaxBackoff)
            {
                for (int i = 0; i < backoff; ++i)
                    Pause();
            }
            else
            {
                sched_yield();
            }
        }
    }
    static void Pause()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    static const int kMaxBackoff = 256;
    std::atomic<bool> m_Locked{false};
};
