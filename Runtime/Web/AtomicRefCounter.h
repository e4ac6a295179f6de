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
    // True when that was the last reference.
    bool Release() { return m_Count.fetch_sub(1, std::memory_order_acq_rel) == 1; }
    int32_t Count() const { return m_Count.load(std::memory_order_acquire); }

private:
    std::atomic<int32_t> m_Count{1};
};
