#pragma once

#include <atomic>
#include <cstdint>

// A spin lock word, 0 when free. Only the write side is needed so far.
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
            expected = 0;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#elif defined(__aarch64__)
            __asm__ __volatile__("yield");
#endif
        }
    }
    void WriteUnlock() { m_Word.store(0, std::memory_order_release); }
    bool IsLocked() const { return m_Word.load(std::memory_order_relaxed) != 0; }

private:
    static const uint64_t kWriterMarker = 0x8000000000000000ull;
    std::atomic<uint64_t> m_Word{0};
};
