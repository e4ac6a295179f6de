/*
 * Gives GI tests a short way to build a Hash128 and an input stream over a caller's bytes, which
 * must outlive the stream.
 */
#pragma once

#include <cstring>
#include "shims/GIKit/GIKit.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"

namespace gitest
{
inline Hash128 H(uint64_t a, uint64_t b = 0)
{
    Hash128 h;
    h.u64[0] = a;
    h.u64[1] = b;
    return h;
}

// A stream over bytes in memory.
class MemoryStream final : public gikit::InputStream
{
public:
    MemoryStream(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    size_t Read(void* destination, size_t elementSize, size_t count) override
    {
        if (elementSize == 0)
            return 0;
        // Only whole elements are copied: with 10 bytes left, 4-byte elements and a count of 3,
        // two are read and 2 bytes remain.
        const size_t whole = std::min(count, (m_Size - m_Position) / elementSize);
        std::memcpy(destination, m_Data + m_Position, whole * elementSize);
        m_Position += whole * elementSize;
        // One short read clears the flag for good; later full reads can't set it again.
        m_Ok = m_Ok && whole == count;
        return whole;
    }
    bool IsOk() const override { return m_Ok; }
    uint64_t BytesLeft() const override { return m_Size - m_Position; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
    bool m_Ok = true;
};
} // namespace gitest
