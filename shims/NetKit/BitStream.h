// The networking kit's bit stream: bits most significant first within each
// byte, every multi-byte number big-endian, a bool one bit. Every read checks
// the bits left first and fails without moving when there are too few.
#pragma once

#include <cstddef>
#include <cstdint>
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
} // namespace NetKit
