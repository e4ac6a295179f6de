#pragma once

#include <atomic>
#include <cstdint>
#include <semaphore.h>

// A counting semaphore created with count 0; waits have no time-out.
class PlatformSemaphore
{
public:
    void Create();
    void Destroy();
    void WaitForSignal();
    void Signal();
    // Release and create a fresh count-0 semaphore.
    void Reset();

private:
    sem_t m_Semaphore;
};

class Semaphore
{
public:
    Semaphore() { m_Semaphore.Create(); }
    ~Semaphore() { m_Semaphore.Destroy(); }
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void WaitForSignal() { m_Semaphore.WaitForSignal(); }
    void Signal() { m_Semaphore.Signal(); }
    void Reset() { m_Semaphore.Reset(); }

private:
    PlatformSemaphore m_Semaphore;
};

// A semaphore whose count never rises above a maximum; surplus signals are
// dropped. A negative count is minus the number of blocked waiters.
class CappedSemaphore
{
public:
    explicit CappedSemaphore(uint64_t maximum) : m_Count(0), m_Maximum(maximum) {}

    void WaitForSignal();
    void Signal(int32_t n = 1);
    int32_t GetCount() const { return m_Count.load(std::memory_order_acquire); }

private:
    std::atomic<int32_t> m_Count;
    uint64_t m_Maximum;
    Semaphore m_Semaphore;
};
