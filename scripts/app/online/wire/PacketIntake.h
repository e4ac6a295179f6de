// One connection's receiving side in plain C++: framing and capped inflation
// of compressed payloads, before anyone looks at a message. The app's socket
// client and our reference game server read through it alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scripts/app/online/wire/Framing.h"

namespace OnlineWire
{
// A packet as the reader cut it out, its payload inflated.
struct ReceivedPacket
{
    uint8_t typeByte;
    bool hasPayload;
    std::vector<uint8_t> payload;
};

// Framing faults (bad or oversized lengths) and payloads that fail to inflate
// break the stream: the connection has no meaning left.
class PacketIntake
{
public:
    explicit PacketIntake(size_t capacity = kReceiveBufferSize) : m_Reader(capacity) {}

    uint8_t* FreeData() { return m_Reader.FreeData(); }
    size_t FreeSize() const { return m_Reader.FreeSize(); }
    const PacketReader& Reader() const { return m_Reader; }
    // `count` bytes arrived at FreeData(): appends the packets they complete
    // to `out`. False, with the reason in `error`, when the stream is broken.
    bool Receive(size_t count, std::vector<ReceivedPacket>& out, std::string& error);

private:
    PacketReader m_Reader;
};
} // namespace OnlineWire
