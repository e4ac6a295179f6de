// A lock on an int32 word of a script object (0 free, 1 held): script objects
// hold no C++ members, so the online scripts keep their short locks (one
// append, one swap, one queue step) in plain fields.
#pragma once

#include <atomic>
#include <cstdint>

namespace Kavrim
{
class WordLock
{
public:
    explicit WordLock(int32_t& word) : m_Word(word)
    {
        for (;;)
        {
            int32_t expected = 0;
            if (m_Word.compare_exchange_weak(expected, 1, std::memory_order_acquire)) return;
            m_Word.wait(1, std::memory_order_relaxed);
        }
    }
    ~WordLock()
    {
        m_Word.store(0, std::memory_order_release);
        m_Word.notify_one();
    }
    WordLock(const WordLock&) = delete;
    WordLock& operator=(const WordLock&) = delete;

private:
    std::atomic_ref<int32_t> m_Word;
};
} // namespace Kavrim
