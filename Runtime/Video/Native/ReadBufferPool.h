#pragma once

// The 131,072-byte buffers resource loading hands to the media framework
// without copying, shared by every loader: the most recently returned buffer
// goes out first, and a one-second timer frees those that stay idle (the
// fuller the pool, the sooner).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

class ReadBufferPool
{
public:
    static const uint32_t kBufferSize = 0x20000;

    struct Entry
    {
        uint8_t* buffer;
        uint32_t age;
    };

    static ReadBufferPool& Get();
    // Without the timer, aging waits for Age calls.
    explicit ReadBufferPool(bool agingTimer = true) : m_AgingTimer(agingTimer) {}
    ~ReadBufferPool();
    ReadBufferPool(const ReadBufferPool&) = delete;
    ReadBufferPool& operator=(const ReadBufferPool&) = delete;

    uint8_t* Take();
    void Return(uint8_t* buffer);
    // One timer tick: every buffer one second older; those past the kept
    // age are freed. Answers whether the pool is now empty.
    bool Age();

    size_t GetSize();
    // Buffers made since the process started (the benchmarks' count).
    uint64_t GetAllocationCount() const { return m_Allocations; }
    // The age a buffer may reach in a pool of `size` before it goes.
    static uint32_t KeptAge(size_t size) { return size == 10 ? 1 : size > 10 ? 0 : uint32_t(10 - size); }

private:
    void RunTimer();

    std::mutex m_Mutex;
    std::condition_variable m_TimerWake;
    std::deque<Entry> m_Buffers;
    std::thread m_Timer;
    bool m_AgingTimer;
    bool m_TimerRunning = false;
    bool m_Closing = false;
    std::atomic<uint64_t> m_Allocations{0};
};
