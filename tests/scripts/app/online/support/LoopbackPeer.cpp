/*
 * Wraps blocking stream sockets and polls before each accept and read, so that a silent client
 * ends the wait instead of hanging the test. The constructor stores the listener once bind, listen
 * and getsockname have all succeeded. Accept then fills m_Connection, the descriptor that Send,
 * Receive and WaitClosedByClient work on, so it has to succeed before they are of use.
 */
#include "tests/scripts/app/online/support/LoopbackPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace onlinetest
{
namespace
{
// Truncates to whole milliseconds: 0.0004 s becomes 0, with which poll checks once and returns
// without waiting.
int Millis(double seconds) { return int(seconds * 1000); }

bool WaitReadable(int fd, double seconds)
{
    pollfd p{fd, POLLIN, 0};
    int r;
    do r = poll(&p, 1, Millis(seconds));
    while (r < 0 && errno == EINTR);
    // A hang-up or socket error also counts as readable; the recv that follows reports it.
    return r > 0;
}
} // namespace

LoopbackPeer::LoopbackPeer(bool ipv6) : m_IPv6(ipv6)
{
    const int fd = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
    {
        m_Error = std::strerror(errno);
        return;
    }
    // The zeroed port makes bind pick a free one, which getsockname reads back below.
    sockaddr_storage address{};
    socklen_t length;
    if (ipv6)
    {
        auto* a = reinterpret_cast<sockaddr_in6*>(&address);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_loopback;
        length = sizeof *a;
        const int one = 1;
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    }
    else
    {
        auto* a = reinterpret_cast<sockaddr_in*>(&address);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof *a;
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 8) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        m_Error = std::strerror(errno);
        close(fd);
        return;
    }
    m_Port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                        : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    m_Listener = fd;
}

LoopbackPeer::~LoopbackPeer()
{
    CloseConnection();
    if (m_Listener >= 0) close(m_Listener);
}

bool LoopbackPeer::Accept(double seconds)
{
    if (m_Listener < 0 || !WaitReadable(m_Listener, seconds)) return false;
    const int fd = accept4(m_Listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return false;
    // The old connection goes once a new one is in hand, so a timed-out Accept leaves it usable.
    CloseConnection();
    m_Connection = fd;
    return true;
}

bool LoopbackPeer::Send(const std::vector<uint8_t>& bytes)
{
    size_t at = 0;
    while (at < bytes.size())
    {
        // Without MSG_NOSIGNAL, writing to a connection the client has closed would raise SIGPIPE
        // and end the test process.
        const ssize_t n = send(m_Connection, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += size_t(n);
    }
    return true;
}

std::vector<uint8_t> LoopbackPeer::Receive(size_t count, double seconds)
{
    std::vector<uint8_t> out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (out.size() < count)
    {
        const double left = std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0 || !WaitReadable(m_Connection, left)) break;
        uint8_t chunk[65536];
        // Asks for no more than is still missing, so later bytes stay in the socket for the next
        // call. A count of 70000 reads at most 65536 bytes, then the rest.
        const ssize_t n = recv(m_Connection, chunk, std::min(sizeof chunk, count - out.size()), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.insert(out.end(), chunk, chunk + n);
    }
    return out;
}

bool LoopbackPeer::WaitClosedByClient(double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;)
    {
        const double left = std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0 || !WaitReadable(m_Connection, left)) return false;
        uint8_t chunk[4096];
        const ssize_t n = recv(m_Connection, chunk, sizeof chunk, 0);
        // A reset counts as closed, just like an orderly end of stream.
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return true;
    }
}

void LoopbackPeer::CloseConnection()
{
    if (m_Connection >= 0) close(m_Connection);
    // Makes a second call, such as the destructor's, do nothing.
    m_Connection = -1;
}

// Falls back to port 1 when no listener could be opened.
int32_t UnusedLoopbackPort()
{
    LoopbackPeer peer;
    return peer.Listening() ? peer.Port() : 1;
}
} // namespace onlinetest
