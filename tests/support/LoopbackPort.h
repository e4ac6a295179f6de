#pragma once
// Ports on 127.0.0.1 that nothing listens on, chosen by the system.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport
{
// A socket of `type` bound on 127.0.0.1 at a port the system chose, never
// listening: it holds the port while it lives, so no other program (a server
// of a test running beside this one) can take it meanwhile. A TCP connection
// to it is refused; what a UDP one sends is never answered. Port() is 0 when
// none could be had.
class BoundLoopbackPort
{
public:
    explicit BoundLoopbackPort(int type) : fd_(::socket(AF_INET, type | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~BoundLoopbackPort()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    BoundLoopbackPort(const BoundLoopbackPort&) = delete;
    BoundLoopbackPort& operator=(const BoundLoopbackPort&) = delete;
    int Port() const { return port_; }

private:
    int fd_;
    int port_ = 0;
};

// A TCP port where connections are refused while this lives.
class RefusingLoopbackPort : public BoundLoopbackPort
{
public:
    RefusingLoopbackPort() : BoundLoopbackPort(SOCK_STREAM) {}
};

// A TCP port that was free a moment ago, for a program the caller starts on
// it: another program may take it first, so the start is tried again on a
// fresh one. 0 when none could be had.
inline int UnusedLoopbackPort() { return BoundLoopbackPort(SOCK_STREAM).Port(); }
} // namespace testsupport
