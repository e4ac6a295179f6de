/*
 * Speaks the game wire from the test's side over one blocking socket. Reading goes through
 * ReadSome, which decodes packets, answers pings and puts the rest into m_Inbox; Next and NextOf
 * take them from there. There is no thread behind it, so pings are answered only while the test
 * calls a method that reads. m_Closed is set when reading ends or the framing breaks, and packets
 * queued before that can still be taken.
 */
#include "tests/tools/kavrim-server/RawWireClient.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <google/protobuf/message_lite.h>

#include "online.pb.h"
#include "scripts/app/online/wire/Framing.h"

namespace servertest
{
bool RawWireClient::Connect(const std::string& host, int port, const std::string& from)
{
    addrinfo hints{};
    // With numeric host and port, getaddrinfo does no name lookup, so a test never depends on a
    // resolver.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0) return false;
    for (addrinfo* a = list; a && m_Fd < 0; a = a->ai_next)
    {
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        sockaddr_in source{};
        source.sin_family = AF_INET;
        // `from` is read as IPv4, so an address of another family can't be bound to it and is
        // passed over.
        const bool bound = from.empty() || (a->ai_family == AF_INET && inet_pton(AF_INET, from.c_str(), &source.sin_addr) == 1 &&
                                            bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) == 0);
        if (bound && connect(fd, a->ai_addr, a->ai_addrlen) == 0) m_Fd = fd;
        else close(fd);
    }
    freeaddrinfo(list);
    return m_Fd >= 0;
}

bool RawWireClient::SendBytes(const std::vector<uint8_t>& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size())
    {
        // send may take only part of the bytes, so the loop goes on from `sent`; a signal's
        // interruption is tried again.
        const ssize_t n = send(m_Fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return true;
}

bool RawWireClient::Send(int category, int type, const google::protobuf::MessageLite* message)
{
    std::vector<uint8_t> bytes;
    // No message and an empty message differ: null writes a bare packet of at most two bytes,
    // while an empty message goes through AppendPacket with a body of size 0.
    if (!message)
    {
        uint8_t bare[2];
        bytes.assign(bare, bare + OnlineWire::WriteBarePacket(bare, category, type));
    }
    else
    {
        const std::string body = message->SerializeAsString();
        OnlineWire::AppendPacket(bytes, category, type, reinterpret_cast<const uint8_t*>(body.data()), body.size());
    }
    return SendBytes(bytes);
}

// True means that it is worth calling again: bytes were read or a signal interrupted the read.
// False means nothing came in time or the connection has ended.
bool RawWireClient::ReadSome(int timeoutMs)
{
    if (m_Fd < 0 || m_Closed) return false;
    pollfd p{m_Fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    const ssize_t n = recv(m_Fd, m_Intake.FreeData(), m_Intake.FreeSize(), 0);
    if (n <= 0)
    {
        if (n < 0 && errno == EINTR) return true;
        m_Closed = true;
        return false;
    }
    std::vector<OnlineWire::ReceivedPacket> packets;
    std::string error;
    // After a framing error nothing more is read, but the packets already decoded from this block
    // are still handled below.
    if (!m_Intake.Receive(size_t(n), packets, error)) m_Closed = true;
    for (const OnlineWire::ReceivedPacket& r : packets)
    {
        const OnlineWire::PacketKind kind = OnlineWire::SplitTypeByte(r.typeByte);
        if (kind.category == 1 && kind.type == 8)
        {
            Send(1, 8);
            continue;
        }
        m_Inbox.push_back({kind.category, kind.type, r.hasPayload, std::string(r.payload.begin(), r.payload.end())});
    }
    return true;
}

void RawWireClient::Pump()
{
    while (ReadSome(0)) {}
}

bool RawWireClient::Next(WirePacket& out, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (m_Inbox.empty())
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0 || m_Closed) return false;
        // Waits in slices of at most 100 ms: with 0.25 seconds given, about 100, 100 and 50. The
        // result can be ignored, since the loop looks at the inbox, the time and m_Closed again.
        ReadSome(int(std::min<long long>(left, 100)));
    }
    out = std::move(m_Inbox.front());
    m_Inbox.pop_front();
    return true;
}

bool RawWireClient::NextOf(int category, int type, WirePacket& out, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;)
    {
        const double left = std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count();
        // One deadline covers all the skipped packets. Once it has passed, Next gets 0 and still
        // hands out what is queued, but no longer waits.
        if (!Next(out, left > 0 ? left : 0)) return false;
        if (out.category == category && out.type == type) return true;
    }
}

// Packets that arrive during the wait are kept in the inbox, so they can be read afterwards.
bool RawWireClient::WaitClosed(double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!m_Closed && std::chrono::steady_clock::now() < end) ReadSome(100);
    return m_Closed;
}

void RawWireClient::Close()
{
    if (m_Fd >= 0) close(m_Fd);
    // Makes a second Close, such as the destructor's, do nothing. m_Closed stays as it was, for it
    // tells of the server's end.
    m_Fd = -1;
}

// A field2 of the bytes 01 a0 gives "p1=01a0"; with field3 alone the text starts at "p2=". A
// payload with neither gives "", which differs from the "00" of a packet without payload.
std::string DescribeStep(const WirePacket& p)
{
    if (!p.hasPayload) return "00";
    kavrim::online::NetData d;
    if (!d.ParseFromString(p.payload)) return "damaged";
    std::string s;
    auto hex = [](const std::string& b) {
        static const char k[] = "0123456789abcdef";
        std::string h;
        for (unsigned char c : b) h += {k[c >> 4], k[c & 15]};
        return h;
    };
    if (d.has_field2()) s += "p1=" + hex(d.field2());
    if (d.has_field3()) s += std::string(s.empty() ? "" : " ") + "p2=" + hex(d.field3());
    return s;
}

kavrim::online::NetReply0 OpenSession(RawWireClient& c, int port, const std::string& token, const std::string& from)
{
    kavrim::online::NetReply0 reply;
    kavrim::online::NetReq10 request;
    request.set_field1(token);
    WirePacket p;
    // Each step runs only if the one before it succeeded; after a failure the reply keeps its
    // default values.
    if (c.Connect("127.0.0.1", port, from) && c.Send(1, 0, &request) && c.NextOf(1, 0, p)) reply.ParseFromString(p.payload);
    return reply;
}
} // namespace servertest
