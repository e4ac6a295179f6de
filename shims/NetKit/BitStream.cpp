/*
 * Packs values bit by bit into a growing byte buffer and reads them back in the same order.
 * Nothing in the stream marks types or lengths, apart from the length before a string, so reader
 * and writer must make matching calls. Writing and reading keep separate bit positions, and bytes
 * are copied as a block when the position falls on a byte boundary. Reads return false when too
 * few bits are left.
 */
#include "shims/NetKit/BitStream.h"

#include <cstring>

namespace NetKit
{
BitStream::BitStream(const uint8_t* data, size_t size) : m_Bytes(data, data + size), m_WriteBit(size * 8)
{
}

void BitStream::Reset()
{
    m_Bytes.clear();
    m_WriteBit = 0;
    m_ReadBit = 0;
}

// High half first; the matching Read relies on that order.
void BitStream::Write(uint64_t value)
{
    WriteBits(uint32_t(value >> 32), 32);
    WriteBits(uint32_t(value), 32);
}

void BitStream::Write(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    WriteBits(bits, 32);
}

void BitStream::WriteBytes(const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    if ((m_WriteBit & 7) == 0)
    {
        // Grows with room to spare: 10 bytes into an empty stream need 18 and get 27. The length
        // of the content is therefore m_WriteBit, not the size of m_Bytes.
        const size_t need = m_WriteBit / 8 + size + 8;
        if (need > m_Bytes.size())
            m_Bytes.resize(need + need / 2);
        if (size != 0)
            std::memcpy(m_Bytes.data() + m_WriteBit / 8, bytes, size);
        m_WriteBit += size * 8;
        return;
    }
    for (size_t i = 0; i < size; ++i)
        WriteBits(bytes[i], 8);
}

void BitStream::WriteStream(const BitStream& other)
{
    const size_t whole = other.m_WriteBit / 8;
    WriteBytes(other.m_Bytes.data(), whole);
    // Leftover bits sit at the top of the last byte. With 13 bits, one byte is copied whole and
    // the next is shifted right by 3 to bring its 5 bits down.
    const int rest = int(other.m_WriteBit & 7);
    if (rest != 0)
        WriteBits(uint32_t(other.m_Bytes[whole] >> (8 - rest)), rest);
}

void BitStream::WriteCompressedString(const char* text)
{
    // Null is written like an empty string, and longer text is cut to what 16 bits can count.
    size_t size = text != nullptr ? std::strlen(text) : 0;
    if (size > 0xffff)
        size = 0xffff;
    Write(uint16_t(size));
    WriteBytes(text, size);
}

bool BitStream::Read(bool& value)
{
    uint32_t bit;
    if (!ReadBits(bit, 1))
        return false;
    value = bit != 0;
    return true;
}

bool BitStream::Read(uint8_t& value)
{
    uint32_t bits;
    if (!ReadBits(bits, 8))
        return false;
    value = uint8_t(bits);
    return true;
}

bool BitStream::Read(uint16_t& value)
{
    uint32_t bits;
    if (!ReadBits(bits, 16))
        return false;
    value = uint16_t(bits);
    return true;
}

bool BitStream::Read(uint32_t& value) { return ReadBits(value, 32); }

bool BitStream::Read(int32_t& value)
{
    uint32_t bits;
    if (!ReadBits(bits, 32))
        return false;
    value = int32_t(bits);
    return true;
}

bool BitStream::Read(uint64_t& value)
{
    // Checked for both halves at once, so a failed read does not use up the first one.
    if (GetNumberOfUnreadBits() < 64)
        return false;
    uint32_t high = 0, low = 0;
    ReadBits(high, 32);
    ReadBits(low, 32);
    value = uint64_t(high) << 32 | low;
    return true;
}

bool BitStream::Read(float& value)
{
    uint32_t bits;
    if (!ReadBits(bits, 32))
        return false;
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

bool BitStream::ReadBytes(void* data, size_t size)
{
    // Dividing the bits left avoids the overflow that size * 8 could have.
    if (GetNumberOfUnreadBits() / 8 < size)
        return false;
    auto* out = static_cast<uint8_t*>(data);
    if ((m_ReadBit & 7) == 0)
    {
        std::memcpy(out, m_Bytes.data() + m_ReadBit / 8, size);
        m_ReadBit += size * 8;
        return true;
    }
    for (size_t i = 0; i < size; ++i)
        Read(out[i]);
    return true;
}

bool BitStream::ReadCompressedString(char* out, size_t capacity)
{
    const size_t start = m_ReadBit;
    uint16_t size = 0;
    // The text needs one byte more for its terminator. On failure the position goes back to before
    // the length, so the caller can retry with a larger buffer.
    if (capacity == 0 || !Read(size) || size_t(size) >= capacity || !ReadBytes(out, size))
    {
        m_ReadBit = start;
        return false;
    }
    out[size] = '\0';
    return true;
}

bool BitStream::IgnoreBits(size_t count)
{
    if (GetNumberOfUnreadBits() < count)
        return false;
    m_ReadBit += count;
    return true;
}
} // namespace NetKit
