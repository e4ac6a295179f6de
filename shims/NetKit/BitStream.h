// The networking kit's bit stream: bits most significant first within each
// byte, every multi-byte number big-endian, a bool one bit. Every read checks
// the bits left first and fails without moving when there are too few.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace NetKit
{
class BitStream
{
public:
    BitStream() = default;
    // A copy of `size` bytes to read from.
    BitStream(const uint8_t* data, size_t size);

    void Reset();
    void ResetReadPointer() { m_ReadBit = 0; }
    void ResetWritePointer() { Reset(); }

    void Write(bool value) { WriteBits(value ? 1u : 0u, 1); }
    void Write(uint8_t value) { WriteBits(value, 8); }
    void Write(uint16_t value) { WriteBits(value, 16); }
    void Write(uint32_t value) { WriteBits(value, 32); }
    void Write(int32_t value) { WriteBits(uint32_t(value), 32); }
    void Write(uint64_t value);
    void Write(float value);
    // The lowest `count` bits of value (0-32), the highest of them first.
    void WriteBits(uint32_t value, int count);
    void WriteBytes(const void* data, size_t size);
    // Appends the other stream's used bits.
    void WriteStream(const BitStream& other);
    // A uint16 length, then the bytes.
    void WriteCompressedString(const char* text);

    bool Read(bool& value);
    bool Read(uint8_t& value);
    bool Read(uint16_t& value);
    bool Read(uint32_t& value);
    bool Read(int32_t& value);
    bool Read(uint64_t& value);
    bool Read(float& value);
    bool ReadBits(uint32_t& value, int count);
    bool ReadBytes(void* data, size_t size);
    // Fails when the text with its terminating zero does not fit `capacity`.
    bool ReadCompressedString(char* out, size_t capacity);
    bool IgnoreBits(size_t count);

    size_t GetNumberOfBitsUsed() const { return m_WriteBit; }
    size_t GetNumberOfBytesUsed() const { return (m_WriteBit + 7) / 8; }
    size_t GetReadOffset() const { return m_ReadBit; }
    void SetReadOffset(size_t bit) { m_ReadBit = bit <= m_WriteBit ? bit : m_WriteBit; }
    size_t GetNumberOfUnreadBits() const { return m_WriteBit - m_ReadBit; }
    const uint8_t* GetData() const { return m_Bytes.data(); }

private:
    std::vector<uint8_t> m_Bytes;
    size_t m_WriteBit = 0;
    size_t m_ReadBit = 0;
};

// Inline: the message readers call these for every field.
inline void BitStream::WriteBits(uint32_t value, int count)
{
    if (count <= 0 || count > 32)
        return;
    // Eight bytes of zeros always follow the used bits; grows by halves.
    const size_t byte = m_WriteBit >> 3;
    if (byte + 8 > m_Bytes.size())
        m_Bytes.resize(byte + byte / 2 + 16);
    const int used = int(m_WriteBit & 7);
    const uint64_t bits = (uint64_t(value) & ((uint64_t(1) << count) - 1)) << (64 - count - used);
    // Byte by byte: a whole-word store here would stall the next write's
    // overlapping load.
    uint8_t* at = m_Bytes.data() + byte;
    const int touched = (used + count + 7) / 8;
    for (int i = 0; i < touched; ++i)
        at[i] = uint8_t(at[i] | uint8_t(bits >> (56 - 8 * i)));
    m_WriteBit += size_t(count);
}

inline bool BitStream::ReadBits(uint32_t& value, int count)
{
    if (count <= 0 || count > 32 || GetNumberOfUnreadBits() < size_t(count))
    {
        if (count == 0)
            value = 0;
        return count == 0;
    }
    const int used = int(m_ReadBit & 7);
    const size_t byte = m_ReadBit >> 3;
    uint64_t bits = 0;
    if (byte + 8 <= m_Bytes.size())
    {
        std::memcpy(&bits, m_Bytes.data() + byte, sizeof bits);
        bits = __builtin_bswap64(bits);
    }
    else
    {
        const int touched = (used + count + 7) / 8;
        for (int i = 0; i < touched; ++i)
            bits |= uint64_t(m_Bytes[byte + size_t(i)]) << (56 - 8 * i);
    }
    value = uint32_t((bits << used) >> (64 - count));
    m_ReadBit += size_t(count);
    return true;
}
} // namespace NetKit
