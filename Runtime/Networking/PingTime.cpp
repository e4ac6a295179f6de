/*
 * Measures the round trip of one ICMP echo and leaves the milliseconds in a record shared between
 * threads. PingWorker resolves the address, gets a socket from the factory, sends a 64-byte
 * request and waits about a second for the reply. The record's mutex guards its time, flag and
 * address, while an atomic count decides when it is freed. Each way out of the worker gives up one
 * reference, so the record must not be touched after that.
 */
#include "Runtime/Networking/PingTime.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "shims/NetKit/NetKit.h"

void PingTime::Retain()
{
    Mutex::AutoLock lock(m_Mutex);
    m_References.fetch_add(1);
}

void PingTime::Release()
{
    // fetch_sub gives the count before the subtraction, so 1 marks the last holder. The mutex is
    // not held here because delete destroys it along with the record.
    if (m_References.fetch_sub(1) == 1)
        delete this;
}

int32_t PingTime::GetTime()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Time;
}

bool PingTime::GetIsDone()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_IsDone;
}

core::string PingTime::GetAddress()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Address;
}

void PingTime::SetTime(int32_t milliseconds)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Time = milliseconds;
}

void PingTime::SetIsDone(bool done)
{
    Mutex::AutoLock lock(m_Mutex);
    m_IsDone = done;
}

// Adds the words, folds the carries back into the low 16 bits and inverts the result. The checksum
// field itself must be zero while this runs, as its bytes are summed too.
uint16_t InternetChecksum(const uint8_t* bytes, size_t size)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2)
    {
        uint16_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        sum += word;
    }
    if (size & 1)
        sum += bytes[size - 1];
    // Two folds are needed because the first can carry again: 0x2fffe becomes 0x10000, then
    // 0x10001, whose low half 0x0001 inverts to 0xfffe.
    sum = (sum >> 16) + (sum & 0xffff);
    sum += sum >> 16;
    return uint16_t(~sum);
}

namespace
{
constexpr size_t kEchoSize = 64;
constexpr int kReplyWaitMs = 1000;

// The system's ICMP socket. Over a datagram socket the system keeps to our
// own echo's replies; a raw socket sees every ICMP message of the host, so it
// waits, up to the same second, for an echo reply with our identifier.
class SystemPingSocket : public PingSocket
{
public:
    ~SystemPingSocket() override
    {
        if (m_Fd >= 0)
            close(m_Fd);
    }
    bool Open(int family) override
    {
        m_Family = family;
        const int protocol = family == AF_INET ? int(IPPROTO_ICMP) : int(IPPROTO_ICMPV6);
        m_Fd = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, protocol);
        // Only a refusal for lack of permission leads to the raw socket; another error ends the
        // attempt.
        if (m_Fd < 0 && (errno == EACCES || errno == EPERM))
        {
            m_Fd = socket(family, SOCK_RAW | SOCK_CLOEXEC, protocol);
            m_Raw = m_Fd >= 0;
        }
        return m_Fd >= 0;
    }
    bool SetOptions() override
    {
        int buffer = 61440;
        setsockopt(m_Fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        timeval wait = {1, 0};
        // This result alone decides: without the timeout, recv on a datagram socket could block
        // for good.
        return setsockopt(m_Fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) == 0;
    }
    bool Connect(const sockaddr* address, size_t size) override { return connect(m_Fd, address, socklen_t(size)) == 0; }
    long Send(uint8_t* echo, size_t size) override
    {
        // A raw socket sends the echo as built, so the identifier has to be written here. It goes
        // out in network order, and Receive converts it back before comparing.
        if (m_Raw)
        {
            // The identifier is all that tells our replies from others'.
            m_Identifier = uint16_t(getpid() ^ reinterpret_cast<uintptr_t>(this));
            const uint16_t id = htons(m_Identifier);
            std::memcpy(echo + 4, &id, sizeof id);
            if (m_Family == AF_INET)
            {
                // The new identifier makes the caller's checksum stale. The field is zeroed first
                // so that the old sum does not count in the new one.
                echo[2] = echo[3] = 0;
                const uint16_t sum = InternetChecksum(echo, size);
                std::memcpy(echo + 2, &sum, sizeof sum);
            }
        }
        return long(send(m_Fd, echo, size, 0));
    }
    long Receive(uint8_t* buffer, size_t size) override
    {
        if (!m_Raw)
            return long(recv(m_Fd, buffer, size, 0));
        // One deadline covers the whole loop, so unrelated packets cannot extend the wait: after
        // one at 300 ms, poll gets the remaining 700.
        const uint64_t until = NetKit::GetTimeMS64() + kReplyWaitMs;
        for (;;)
        {
            const uint64_t now = NetKit::GetTimeMS64();
            pollfd p = {m_Fd, POLLIN, 0};
            if (now >= until || poll(&p, 1, int(until - now)) <= 0)
            {
                // The caller reports through perror, so running out of time has to leave a fitting
                // errno.
                errno = EAGAIN;
                return -1;
            }
            uint8_t packet[1500];
            const long got = long(recv(m_Fd, packet, sizeof packet, 0));
            if (got < 0)
                return got;
            // A raw IPv4 socket hands over the IP header too.
            const size_t at = m_Family == AF_INET ? size_t(packet[0] & 0x0f) * 4 : 0;
            // The low four bits of the first byte count 32-bit words, so 0x45 means a 20-byte
            // header. The 8 bytes after it are the ICMP header, which must be present before its
            // type and identifier are read.
            if (size_t(got) < at + 8)
                continue;
            const uint8_t replyType = m_Family == AF_INET ? 0 : 129;
            uint16_t id;
            std::memcpy(&id, packet + at + 4, sizeof id);
            if (packet[at] != replyType || ntohs(id) != m_Identifier)
                continue;
            // The IP header is dropped and the copy is capped at the caller's buffer: an 84-byte
            // packet with a 20-byte header yields 64 bytes.
            const size_t length = size_t(got) - at < size ? size_t(got) - at : size;
            std::memcpy(buffer, packet + at, length);
            return long(length);
        }
    }
    bool Close() override
    {
        // Forgetting the descriptor first keeps the destructor from closing it again.
        const int fd = m_Fd;
        m_Fd = -1;
        return close(fd) == 0;
    }

private:
    int m_Fd = -1;
    int m_Family = AF_INET;
    bool m_Raw = false;
    uint16_t m_Identifier = 0;
};

std::unique_ptr<PingSocket> NewSystemPingSocket()
{
    return std::make_unique<SystemPingSocket>();
}

std::atomic<PingSocketFactory> s_Factory{nullptr};

void PrintError(const char* what)
{
    perror(what);
}
} // namespace

void SetPingSocketFactory(PingSocketFactory factory)
{
    s_Factory.store(factory);
}

// Opens a system socket whatever factory is set, and sends nothing; the probe's destructor closes
// it.
bool CanSendIcmpEcho()
{
    SystemPingSocket probe;
    return probe.Open(AF_INET);
}

int PingWorker(PingTime* ping)
{
    ping->SetTime(-1);
    ping->SetIsDone(false);
    const core::string address = ping->GetAddress();
    if (address.empty())
    {
        LogError("No IP present in PingTime structure.");
        ping->Release();
        return 0;
    }
    addrinfo hints = {};
    hints.ai_flags = AI_CANONNAME;
    hints.ai_family = AF_UNSPEC;
    addrinfo* found = nullptr;
    if (getaddrinfo(address.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
    {
        LogError("Incorrectly formatted IP address.");
        ping->Release();
        return 0;
    }
    // Only the first address found is used, and its family settles the socket and the echo's type.
    if (found->ai_family == AF_INET6)
    {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(found->ai_addr);
        if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr))
        {
            LogError("Ping address is IPv4 mapped to IPv6, but we do not handle mapped addresses.");
            ping->Release();
            freeaddrinfo(found);
            return 0;
        }
    }
    // Loaded once, so the pointer tested for null is the one called even if another thread swaps
    // the factory.
    PingSocketFactory factory = s_Factory.load();
    std::unique_ptr<PingSocket> socket = (factory != nullptr ? factory : &NewSystemPingSocket)();
    if (!socket->Open(found->ai_family))
    {
        LogError("Cannot open socket");
        ping->Release();
        freeaddrinfo(found);
        return 0;
    }
    if (!socket->SetOptions())
    {
        LogError("Ping: Error setting socket options");
        socket->Close();
        ping->Release();
        freeaddrinfo(found);
        return 0;
    }
    if (!socket->Connect(found->ai_addr, found->ai_addrlen))
    {
        PrintError("Ping: Error during connect");
        socket->Close();
        ping->Release();
        freeaddrinfo(found);
        return 0;
    }
    uint8_t echo[kEchoSize] = {};
    std::memset(echo + 8, 'X', kEchoSize - 8);
    // An IPv4 echo request is type 8 and carries its checksum from here. ICMPv6 uses type 128, and
    // its checksum is left to the system because it also covers the IPv6 addresses.
    if (found->ai_family == AF_INET)
    {
        echo[0] = 8;
        const uint16_t sum = InternetChecksum(echo, kEchoSize);
        std::memcpy(echo + 2, &sum, sizeof sum);
    }
    else
        echo[0] = 128;
    // The socket is connected by now, so the address list is no longer needed and the exits below
    // do not free it.
    freeaddrinfo(found);

    // The kit's clock never goes back, so a reply's time is never negative.
    const uint32_t start = NetKit::GetTimeMS();
    if (socket->Send(echo, kEchoSize) < long(kEchoSize))
    {
        PrintError("Ping: Error sending ICMP packet");
        socket->Close();
        ping->Release();
        return 0;
    }
    uint8_t reply[kEchoSize];
    const long got = socket->Receive(reply, sizeof reply);
    int32_t result = -1;
    // A failed or timed-out wait still finishes the ping, with the time left at -1.
    if (got < 0)
        PrintError("Ping: Error receiving ICMP packet response. Possibly a timeout.");
    else if (got == 0)
    {
        ConsolePrintf("Ping: Nothing to receive");
        socket->Close();
        ping->Release();
        return 0;
    }
    else
        result = int32_t(NetKit::GetTimeMS() - start);
    if (!socket->Close())
        PrintError("Ping: Error closing socket");
    // The time goes in before the flag, so a thread that sees the ping done reads its final time.
    ping->SetTime(result);
    ping->SetIsDone(true);
    ping->Release();
    return 0;
}
