#pragma once

#include <cstddef>
#include <cstdint>
#include "Runtime/Core/DynamicArray.h"

// The 32-bit words that hold `bits` bits (no overflow near the top of the range).
constexpr size_t BitsToWords(size_t bits)
{
    return bits / 32 + (bits % 32 != 0);
}

// A growable bit set in 32-bit words; bits past the size in the last word stay clear.
class DynamicBitset
{
public:
    explicit DynamicBitset(MemLabel label = kMemDynamicArray) : m_Words(label), m_BitCount(0) {}

    void Resize(size_t bits, bool fill = false)
    {
        if (bits == 0)
        {
            m_Words.clear();
            m_Words.shrink_to_fit();
            m_BitCount = 0;
            return;
        }
        size_t oldBits = m_BitCount;
        m_Words.resize_initialized(BitsToWords(bits), 0u);
        m_BitCount = bits;
        for (size_t i = oldBits; i < bits && fill; ++i)
            Set(i, true);
        ClearTail();
    }
    size_t Size() const { return m_BitCount; }
    size_t WordCount() const { return m_Words.size(); }
    // Out-of-range bits read as clear and ignore writes.
    bool Test(size_t bit) const { return bit < m_BitCount && (m_Words[bit >> 5] >> (bit & 31)) & 1u; }
    void Set(size_t bit, bool value)
    {
        if (bit >= m_BitCount)
            return;
        if (value)
            m_Words[bit >> 5] |= 1u << (bit & 31);
        else
            m_Words[bit >> 5] &= ~(1u << (bit & 31));
    }

private:
    void ClearTail()
    {
        if (m_BitCount & 31)
            m_Words[m_Words.size() - 1] &= (1u << (m_BitCount & 31)) - 1;
    }

    dynamic_array<uint32_t> m_Words;
    size_t m_BitCount;
};
