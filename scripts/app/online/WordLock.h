// A lock on an int32 word of a script object: script objects
// hold no C++ members, so the online scripts keep their short locks (one
// append, one swap, one queue step) in plain fields.
#pragma once

#include <atomic>
#include <cstdint>

namespace Kavrim
{
// 0 free, 1 held, 2 held with a thread waiting: an uncontended unlock is one
// exchange, without waking anyone.
class WordLock
{
public:
    explicit WordLock(int32_t& word) : m_Word(word)
    {
        int32_t expected = 0;
        if (m_Word.compare_exchange_strong(expected, 1, std::memory_order_acquire)) return;
        while (m_Word.exchange(2, std::memory_order_acquire) != 0) m_Word.wait(2, std::memory_order_relaxed);
    }
    ~WordLock()
    {
        if (m_Word.exchange(0, std::memory_order_release) == 2) m_Word.notify_one();
    }
    WordLock(const WordLock&) = delete;
    WordLock& operator=(const WordLock&) = delete;

private:
    std::atomic_ref<int32_t> m_Word;
};
} // namespace Kavrim
