// The online link's packet framing, shared by the app's socket client and our
// reference game server. A packet is a base-128 length prefix (the bytes that
// follow: 1 for the type byte plus the payload; 0 for the empty packet), a type
// byte (bits 0-4 type, bits 5-6 category, bit 7 a gzip-compressed payload) and
// the payload. Nothing here touches sockets or the script runtime.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace OnlineWire
{
// One connection's receive buffer. A packet, length prefix included, must fit
// in it; a longer one could never complete.
inline constexpr size_t kReceiveBufferSize = size_t(1) << 20;
// A length prefix holds a 32-bit value in at most five bytes.
inline constexpr size_t kMaxLengthPrefixBytes = 5;
// Lengths from here on are never valid (the receiver keeps them in 31 bits).
inline constexpr uint64_t kFirstInvalidLength = uint64_t(1) << 31;
inline constexpr uint8_t kCompressedBit = 0x80;
inline constexpr int kCategoryCount = 4;
inline constexpr int kTypeCount = 32;

// ---- varints (low 7 bits first, the high bit set on every byte but the last)

constexpr size_t VarintSize(uint64_t value)
{
    size_t n = 1;
    while (value >= 0x80)
    {
        value >>= 7;
        ++n;
    }
    return n;
}

// Writes the value at `out` (room for VarintSize bytes) and returns the end.
inline uint8_t* WriteVarint(uint8_t* out, uint64_t value)
{
    while (value >= 0x80)
    {
        *out++ = uint8_t(value | 0x80);
        value >>= 7;
    }
    *out++ = uint8_t(value);
    return out;
}

void AppendVarint(std::vector<uint8_t>& out, uint64_t value);

enum class PrefixStatus
{
    kComplete,
    kIncomplete, // the bytes end inside the varint
    kMalformed,  // more than five bytes, or a value above 32 bits
};

struct LengthPrefix
{
    PrefixStatus status;
    uint32_t value; // when complete
    size_t size;    // bytes the prefix took, when complete
};

// Reads a packet's length prefix from the start of `data`.
inline LengthPrefix ReadLengthPrefix(const uint8_t* data, size_t size)
{
    uint64_t value = 0;
    for (size_t i = 0; i < kMaxLengthPrefixBytes; ++i)
    {
        if (i == size) return {PrefixStatus::kIncomplete, 0, 0};
        const uint8_t b = data[i];
        value |= uint64_t(b & 0x7F) << (7 * i);
        if (!(b & 0x80))
        {
            if (value > UINT32_MAX) return {PrefixStatus::kMalformed, 0, 0};
            return {PrefixStatus::kComplete, uint32_t(value), i + 1};
        }
    }
    return {PrefixStatus::kMalformed, 0, 0};
}

// ---- the type byte

struct PacketKind
{
    int category;
    int type;
    bool compressed;
};

// (category x 32 + type) in the low eight bits, as the link defines it.
constexpr uint8_t MakeTypeByte(int category, int type) { return uint8_t(category * 32 + type); }
constexpr PacketKind SplitTypeByte(uint8_t b) { return {(b >> 5) & 3, b & 31, (b & kCompressedBit) != 0}; }
constexpr bool IsValidKind(int category, int type)
{
    return category >= 0 && category < kCategoryCount && type >= 0 && type < kTypeCount;
}

// ---- writing packets

// A packet without payload: the single byte 00 for category 0, type 0, else
// 01 and the type byte. Writes one or two bytes to `out`; returns the count.
size_t WriteBarePacket(uint8_t out[2], int category, int type);
// A packet carrying `body` (an encoded message, possibly of no bytes): length
// body + 1, the type byte, the body. Appended to `out`.
void AppendPacket(std::vector<uint8_t>& out, int category, int type, const uint8_t* body, size_t bodySize);

// ---- reading packets

enum class FrameError
{
    kNone,
    kMalformedLength, // more than five prefix bytes, or a value above 32 bits
    kLengthTooLarge,  // 2^31 or more
    kPacketTooLong,   // longer than the receive buffer
};
const char* DescribeFrameError(FrameError error);

// One received packet, valid only while the reader's callback runs.
struct Packet
{
    uint8_t typeByte;       // 0 for the empty packet
    bool hasPayload;        // false for lengths 0 and 1
    const uint8_t* payload; // the raw payload (still compressed when the type byte says so)
    size_t payloadSize;
};

// Cuts a received byte stream into packets in one fixed buffer: bytes arrive
// at FreeData(), complete packets are handed out in place, and only the
// unconsumed tail moves to the front. A prefix is consumed as soon as it is
// whole, its value kept as the pending length until the body is in.
class PacketReader
{
public:
    explicit PacketReader(size_t capacity = kReceiveBufferSize)
        : m_Buffer(new uint8_t[capacity]), m_Capacity(capacity)
    {
    }

    // Where the next read puts its bytes, and how many fit.
    uint8_t* FreeData() { return m_Buffer.get() + m_Filled; }
    size_t FreeSize() const { return m_Capacity - m_Filled; }
    size_t Capacity() const { return m_Capacity; }
    size_t Filled() const { return m_Filled; }
    // The pending body length, -1 for none.
    int64_t PendingLength() const { return m_Pending; }

    // Takes `count` bytes just written at FreeData() (at most FreeSize()) and
    // calls onPacket(const Packet&) for each packet they complete, in order.
    // Returns the first framing fault; after one the stream has no meaning left.
    template <class OnPacket> FrameError Receive(size_t count, OnPacket&& onPacket);
    // Takes `count` bytes just written at FreeData() without cutting them yet.
    void Add(size_t count) { m_Filled += count; }
    // Cuts the packets received so far, in order, while onPacket(const
    // Packet&) returns true; the rest stays for the next call (a reader that
    // spends a share of its work per pass).
    template <class OnPacket> FrameError Cut(OnPacket&& onPacket);

    // Copies bytes in and receives them, in as many steps as the buffer needs.
    template <class OnPacket> FrameError Feed(const uint8_t* data, size_t size, OnPacket&& onPacket);

    // Forgets everything received (a new connection).
    void Reset()
    {
        m_Filled = 0;
        m_Pending = -1;
    }

private:
    std::unique_ptr<uint8_t[]> m_Buffer;
    size_t m_Capacity;
    size_t m_Filled = 0;
    int64_t m_Pending = -1;
};

template <class OnPacket> FrameError PacketReader::Receive(size_t count, OnPacket&& onPacket)
{
    m_Filled += count;
    return Cut([&](const Packet& p) {
        onPacket(p);
        return true;
    });
}

template <class OnPacket> FrameError PacketReader::Cut(OnPacket&& onPacket)
{
    uint8_t* const base = m_Buffer.get();
    size_t position = 0;
    FrameError error = FrameError::kNone;
    while (position < m_Filled)
    {
        if (m_Pending < 0)
        {
            const LengthPrefix prefix = ReadLengthPrefix(base + position, m_Filled - position);
            if (prefix.status == PrefixStatus::kIncomplete) break;
            if (prefix.status == PrefixStatus::kMalformed) error = FrameError::kMalformedLength;
            else if (prefix.value >= kFirstInvalidLength) error = FrameError::kLengthTooLarge;
            else if (prefix.size + prefix.value > m_Capacity) error = FrameError::kPacketTooLong;
            if (error != FrameError::kNone) break;
            m_Pending = prefix.value;
            position += prefix.size;
        }
        const size_t length = size_t(m_Pending);
        if (length == 0)
        {
            m_Pending = -1;
            if (!onPacket(Packet{0, false, nullptr, 0})) break;
            continue;
        }
        if (m_Filled - position < length) break;
        const uint8_t* body = base + position;
        const bool more = onPacket(Packet{body[0], length > 1, length > 1 ? body + 1 : nullptr, length - 1});
        position += length;
        m_Pending = -1;
        if (!more) break;
    }
    if (position)
    {
        m_Filled -= position;
        if (m_Filled) std::memmove(base, base + position, m_Filled);
    }
    return error;
}

template <class OnPacket> FrameError PacketReader::Feed(const uint8_t* data, size_t size, OnPacket&& onPacket)
{
    while (size)
    {
        const size_t step = size < FreeSize() ? size : FreeSize();
        if (!step) return FrameError::kPacketTooLong;
        std::memcpy(FreeData(), data, step);
        if (FrameError e = Receive(step, onPacket); e != FrameError::kNone) return e;
        data += step;
        size -= step;
    }
    return FrameError::kNone;
}
} // namespace OnlineWire
