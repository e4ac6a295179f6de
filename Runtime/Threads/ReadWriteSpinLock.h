/*
 * Threads share one atomic word that a writer swaps from free to its marker and readers count up
 * and down; a thread that loses simply tries again. The nested guard types pair each lock with its
 * unlock by scope. The word does not record who holds it, so a thread that asks for the write side
 * while it holds either side spins forever.
 */
#pragma once

#include <atomic>
#include <cstdint>

// A spin lock word: 0 free, n > 0 held by n readers, the writer marker held by
// one writer. Neither side sleeps; keep the held sections short.
class ReadWriteSpinLock
{
public:
    class AutoWriteLock
    {
    public:
        explicit AutoWriteLock(ReadWriteSpinLock& lock) : m_Lock(lock) { m_Lock.WriteLock(); }
        ~AutoWriteLock() { m_Lock.WriteUnlock(); }
        AutoWriteLock(const AutoWriteLock&) = delete;
        AutoWriteLock& operator=(const AutoWriteLock&) = delete;

    private:
        ReadWriteSpinLock& m_Lock;
    };

    void WriteLock()
    {
        uint64_t expected = 0;
        while (!m_Word.compare_exchange_weak(expected, kWriterMarker, std::memory_order_acquire, std::memory_order_relaxed))
        {
            // A failed swap stores the value it saw in expected. Without this reset the next try
            // could replace a count of, say, 2 readers with the marker.
            expected = 0;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#elif defined(__aarch64__)
            __asm__ __volatile__("yield");
#endif
        }
    }
    void WriteUnlock() { m_Word.store(0, std::memory_order_release); }

    class AutoReadLock
    {
    public:
        explicit AutoReadLock(ReadWriteSpinLock& lock) : m_Lock(lock) { m_Lock.ReadLock(); }
        ~AutoReadLock() { m_Lock.ReadUnlock(); }
        AutoReadLock(const AutoReadLock&) = delete;
        AutoReadLock& operator=(const AutoReadLock&) = delete;

    private:
        ReadWriteSpinLock& m_Lock;
    };

    void ReadLock()
    {
        uint64_t seen = m_Word.load(std::memory_order_relaxed);
        for (;;)
        {
            if (seen != kWriterMarker && m_Word.compare_exchange_weak(seen, seen + 1, std::memory_order_acquire, std::memory_order_relaxed))
                return;
            if (seen == kWriterMarker)
            {
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#elif defined(__aarch64__)
                __asm__ __volatile__("yield");
#endif
                // Zero is only a guess: if the marker is still there, the swap fails and reloads
                // the true value, so the marker itself is never counted up.
                seen = 0;
            }
        }
    }
    void ReadUnlock() { m_Word.fetch_sub(1, std::memory_order_release); }
    bool IsLocked() const { return m_Word.load(std::memory_order_relaxed) != 0; }

private:
    static const uint64_t kWriterMarker = 0x8000000000000000ull;
    std::atomic<uint64_t> m_Word{0};
};
