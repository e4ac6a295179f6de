/*
 * Encodes outgoing packets, in a two-byte array or at the end of a growing vector, and words
 * framing faults.
 */
#include "scripts/app/online/wire/Framing.h"

namespace OnlineWire
{
void AppendVarint(std::vector<uint8_t>& out, uint64_t value)
{
    const size_t at = out.size();
    out.resize(at + VarintSize(value));
    WriteVarint(out.data() + at, value);
}

size_t WriteBarePacket(uint8_t out[2], int category, int type)
{
    const uint8_t typeByte = MakeTypeByte(category, type);
    // Category 1, type 3 makes type byte 35, so it goes out as 01 23.
    if (typeByte == 0)
    {
        out[0] = 0;
        return 1;
    }
    out[0] = 1;
    out[1] = typeByte;
    return 2;
}

void AppendPacket(std::vector<uint8_t>& out, int category, int type, const uint8_t* body, size_t bodySize)
{
    const size_t at = out.size();
    // A 200-byte body gives length 201, a two-byte prefix and 203 bytes in all. Resizing may move
    // the storage, so body must not point into out.
    out.resize(at + VarintSize(bodySize + 1) + 1 + bodySize);
    uint8_t* p = WriteVarint(out.data() + at, bodySize + 1);
    *p++ = MakeTypeByte(category, type);
    if (bodySize) std::memcpy(p, body, bodySize);
}

const char* DescribeFrameError(FrameError error)
{
    switch (error)
    {
    case FrameError::kNone: return "no error";
    case FrameError::kMalformedLength: return "malformed packet length";
    case FrameError::kLengthTooLarge: return "packet length of 2^31 or more";
    case FrameError::kPacketTooLong: return "packet longer than the receive buffer";
    }
    return "unknown framing error";
}
} // namespace OnlineWire
