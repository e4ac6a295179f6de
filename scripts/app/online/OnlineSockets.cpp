/*
 * Resolves a host for one address family and tries its addresses in list order, handing back the
 * first socket that connects, already set up for the link. Around that it keeps one atomic
 * function pointer: SetConnector stores it, CurrentConnector reads it and answers ConnectTcp while
 * it is null, so a replacement takes effect at the next call.
 */
#include "scripts/app/online/OnlineSockets.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace Kavrim::OnlineSockets
{
namespace
{
std::atomic<Connector> s_Connector{nullptr};

struct AddressList
{
    addrinfo* head = nullptr;
    ~AddressList()
    {
        if (head) freeaddrinfo(head);
    }
};
} // namespace

ConnectResult ConnectTcp(const std::string& host, int32_t port, bool ipv6)
{
    if (port < 0 || port > 65535) return {ConnectOutcome::kNotConnected, -1, "port out of range"};
    addrinfo hints{};
    hints.ai_family = ipv6 ? AF_INET6 : AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV;
    AddressList list;
    const std::string service = std::to_string(port);
    if (const int r = getaddrinfo(host.c_str(), service.c_str(), &hints, &list.head); r != 0)
    {
        // Lack of memory or a system error ends the attempt; other resolver failures, such as an
        // unknown name, count as not connected.
        const bool fatal = r == EAI_MEMORY || r == EAI_SYSTEM;
        return {fatal ? ConnectOutcome::kError : ConnectOutcome::kNotConnected, -1, gai_strerror(r)};
    }
    // Stands if the list is empty; otherwise the last address's error replaces it.
    std::string error = "no address";
    for (const addrinfo* a = list.head; a; a = a->ai_next)
    {
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) return {ConnectOutcome::kError, -1, std::strerror(errno)};
        int r = connect(fd, a->ai_addr, a->ai_addrlen);
        if (r < 0 && errno == EINTR)
        {
            // The connect goes on in the background: wait for it, then ask how it ended.
            pollfd p{fd, POLLOUT, 0};
            while (poll(&p, 1, -1) < 0 && errno == EINTR) {}
            int err = 0;
            socklen_t len = sizeof err;
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
            r = err ? -1 : 0;
            // The pending error goes into errno, where the failure path below looks for it.
            errno = err;
        }
        if (r == 0)
        {
            const int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            timeval timeout{kSendTimeoutSeconds, 0};
            setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
            return {ConnectOutcome::kConnected, fd, {}};
        }
        // Read before close, which may change errno.
        error = std::strerror(errno);
        close(fd);
    }
    return {ConnectOutcome::kNotConnected, -1, error};
}

void SetConnector(Connector connector) { s_Connector.store(connector); }

Connector CurrentConnector()
{
    const Connector c = s_Connector.load();
    return c ? c : &ConnectTcp;
}
} // namespace Kavrim::OnlineSockets
