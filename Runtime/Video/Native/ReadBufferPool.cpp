/*
 * Keeps returned read buffers for reuse and frees the idle ones from a background thread. Take
 * prefers a pooled buffer to a new allocation, and Return puts one back and starts the timer
 * thread if the pool was empty. That thread calls Age once a second and ends when the pool has run
 * dry. m_Mutex guards the queue and the timer flags.
 */
#include "Runtime/Video/Native/ReadBufferPool.h"

#include <pthread.h>

#include <chrono>

#include "Runtime/Allocator/MemoryManager.h"

namespace
{
const char kFile[] = "Runtime/Video/Native/ReadBufferPool";
}

ReadBufferPool& ReadBufferPool::Get()
{
    static ReadBufferPool pool;
    return pool;
}

ReadBufferPool::~ReadBufferPool()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Closing = true;
        m_TimerWake.notify_all();
    }
    // Joined with the mutex released, because the timer thread has to lock it again before it can
    // leave its loop.
    if (m_Timer.joinable()) m_Timer.join();
    for (const Entry& entry : m_Buffers)
        FreeMemory(entry.buffer, kMemVideo);
    m_Buffers.clear();
}

uint8_t* ReadBufferPool::Take()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_Buffers.empty())
        {
            uint8_t* buffer = m_Buffers.back().buffer;
            m_Buffers.pop_back();
            return buffer;
        }
    }
    ++m_Allocations;
    return static_cast<uint8_t*>(
        AllocateMemory(kBufferSize, 16, kMemVideo, kAllocateOptionNone, kFile, __LINE__));
}

void ReadBufferPool::Return(uint8_t* buffer)
{
    if (buffer == nullptr) return;
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Buffers.push_back({buffer, 0});
    if (m_AgingTimer && m_Buffers.size() == 1 && !m_TimerRunning && !m_Closing)
    {
        // A finished timer thread is still joinable, and assigning over it would terminate the
        // program. It cleared m_TimerRunning under this mutex, so it needs no lock any more and
        // the join cannot deadlock.
        if (m_Timer.joinable()) m_Timer.join();
        m_TimerRunning = true;
        m_Timer = std::thread([this] { RunTimer(); });
    }
}

bool ReadBufferPool::Age()
{
    std::deque<Entry> kept;
    std::deque<Entry> freed;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        const uint32_t keptAge = KeptAge(m_Buffers.size());
        for (const Entry& entry : m_Buffers)
        {
            // With 3 buffers the kept age is 7, so one is freed on its eighth tick; with 11 or
            // more, all go at once.
            if (entry.age < keptAge)
                kept.push_back({entry.buffer, entry.age + 1});
            else
                freed.push_back(entry);
        }
        m_Buffers.swap(kept);
    }
    for (const Entry& entry : freed)
        FreeMemory(entry.buffer, kMemVideo);
    return GetSize() == 0;
}

size_t ReadBufferPool::GetSize()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Buffers.size();
}

void ReadBufferPool::RunTimer()
{
    pthread_setname_np(pthread_self(), "VideoReadPool");
    std::unique_lock<std::mutex> lock(m_Mutex);
    while (!m_Closing)
    {
        m_TimerWake.wait_for(lock, std::chrono::seconds(1));
        if (m_Closing) break;
        lock.unlock();
        const bool empty = Age();
        lock.lock();
        // A buffer returned while the tick ran restarts nothing: the timer goes on.
        if (empty && m_Buffers.empty()) break;
    }
    m_TimerRunning = false;
}
