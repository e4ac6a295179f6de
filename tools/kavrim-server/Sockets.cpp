/*
 * Opens the server's listening TCP socket and turns peer addresses into the text that clients are
 * counted by. ListenOn tries the resolved addresses in turn until one binds and listens, while
 * PeerAddress asks the kernel who is at the other end and leaves the formatting to ClientAddress.
 * No state is kept between calls, and failures come back as -1 or an empty string.
 */
#include "tools/kavrim-server/Sockets.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace KavrimServer
{
int ListenOn(const std::string& host, int port, int& bound, std::string& error)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    // The numeric flags rule out a name lookup, so a host name here is refused as a bad address.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    if (const int r = getaddrinfo(host.c_str(), service.c_str(), &hints, &list); r != 0)
    {
        error = std::string("bad address: ") + gai_strerror(r);
        return -1;
    }
    int listener = -1;
    error = "no address";
    for (addrinfo* a = list; a && listener < 0; a = a->ai_next)
    {
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0)
        {
            error = std::strerror(errno);
            continue;
        }
        const int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // A burst of clients waits in the backlog rather than for retries.
        if (bind(fd, a->ai_addr, a->ai_addrlen) == 0 && listen(fd, SOMAXCONN) == 0)
        {
            sockaddr_storage local{};
            socklen_t length = sizeof local;
            // With port 0 the real port exists only after bind, so it is read back, in network
            // byte order.
            getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
            bound = ntohs(local.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(local).sin6_port : reinterpret_cast<sockaddr_in&>(local).sin_port);
            listener = fd;
            break;
        }
        // errno is read before close, which may overwrite it.
        error = std::strerror(errno);
        close(fd);
    }
    freeaddrinfo(list);
    return listener;
}

std::string ClientAddress(const sockaddr* address, socklen_t length)
{
    char host[NI_MAXHOST];
    if (address->sa_family == AF_INET6 && length >= socklen_t(sizeof(sockaddr_in6)))
    {
        in6_addr a = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
        // An IPv4-mapped address keeps its IPv4 bytes in the last four of sixteen, so a client
        // counts the same over either kind of socket.
        if (IN6_IS_ADDR_V4MAPPED(&a)) return inet_ntop(AF_INET, a.s6_addr + 12, host, sizeof host) ? host : std::string();
        // One host is given a whole /64 to pick its addresses from.
        std::memset(a.s6_addr + 8, 0, 8);
        return inet_ntop(AF_INET6, &a, host, sizeof host) ? std::string(host) + "/64" : std::string();
    }
    if (getnameinfo(address, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) return {};
    return host;
}

std::string PeerAddress(int fd)
{
    sockaddr_storage a{};
    socklen_t length = sizeof a;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) return {};
    return ClientAddress(reinterpret_cast<const sockaddr*>(&a), length);
}
} // namespace KavrimServer
