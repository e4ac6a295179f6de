// The reference count of web objects shared between the main thread, the
// background workers that run a request's steps and the host's transfer
// threads: whoever drops the last reference destroys the object.
#pragma once

#include <atomic>
#include <cstdint>

class AtomicRefCounter
{
public:
    // Starts with the creator's reference.
    AtomicRefCounter() = default;
    AtomicRefCounter(const AtomicRefCounter&) = delete;
    AtomicRefCounter& operator=(const AtomicRefCounter&) = delete;

    void Retain() { m_Count.fetch_add(1, std::memory_order_relaxed); }
    // True when that was the last reference. A release with no reference
    // left is a programmer error: it is reported as an assert and ignored, so
    // it can never destroy the object a second time.
    bool Release()
    {
        const int32_t previous = m_Count.fetch_sub(1, std::memory_order_acq_rel);
        if (previous > 1)
            return false;
        if (previous == 1)
            return true;
        m_Count.fetch_add(1, std::memory_order_relaxed);
        ReportOverRelease();
        return false;
    }
    int32_t Count() const { return m_Count.load(std::memory_order_acquire); }

private:
    static void ReportOverRelease();

    std::atomic<int32_t> m_Count{1};
};
