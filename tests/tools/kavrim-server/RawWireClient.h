// A bare client of the online wire for server tests: a TCP connection on
// loopback, packets framed and read with the app's wire library, messages
// made with protoc's classes. It answers the server's pings (1,8) by itself.
// Every wait is bounded (a failure guard, never a schedule).
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "scripts/app/online/wire/PacketIntake.h"

#include "online.pb.h"

namespace google::protobuf
{
class MessageLite;
}

namespace servertest
{
struct WirePacket
{
    int category = -1;
    int type = -1;
    bool hasPayload = false;
    std::string payload;
};

class RawWireClient
{
public:
    RawWireClient() = default;
    ~RawWireClient() { Close(); }
    RawWireClient(const RawWireClient&) = delete;
    RawWireClient& operator=(const RawWireClient&) = delete;

    // `from`: a numeric source address (127.x.y.z), empty for the system's pick.
    bool Connect(const std::string& host, int port, const std::string& from = {});
    // A packet with the message (or without payload when null).
    bool Send(int category, int type, const google::protobuf::MessageLite* message = nullptr);
    bool SendBytes(const std::vector<uint8_t>& bytes);
    // Reads what has arrived, without waiting.
    void Pump();
    // The next packet other than a ping; false when none came in time or the
    // connection ended.
    bool Next(WirePacket& out, double seconds = 30);
    // Waits for the next packet of that kind, skipping others; false on time-out.
    bool NextOf(int category, int type, WirePacket& out, double seconds = 30);
    // True once the server closed the connection.
    bool WaitClosed(double seconds = 30);
    bool Closed() const { return m_Closed; }
    void Close();

private:
    bool ReadSome(int timeoutMs);

    int m_Fd = -1;
    bool m_Closed = false;
    OnlineWire::PacketIntake m_Intake;
    std::deque<WirePacket> m_Inbox;
};

// The step packets' content: "00" for a step without change, else the pads as
// "p1=<hex> p2=<hex>".
std::string DescribeStep(const WirePacket& p);
// Connects to the game wire on loopback and asks for the token's session; the
// server's answer (empty when none came).
kavrim::online::NetReply0 OpenSession(RawWireClient& c, int port, const std::string& token, const std::string& from = {});
} // namespace servertest
