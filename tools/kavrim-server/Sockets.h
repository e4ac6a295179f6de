// The listening socket and peer address both of the server's ports use.
#pragma once

#include <sys/socket.h>

#include <string>

namespace KavrimServer
{
// A non-blocking listening TCP socket on the numeric address `host` and
// `port` (0: the system picks one, told in `bound`); -1 with the reason.
int ListenOn(const std::string& host, int port, int& bound, std::string& error);
// The client address of a connection's peer, which every per-address bound
// counts by; "" when it has none.
std::string PeerAddress(int fd);
// The same of a socket address: IPv4 numeric, an IPv6 address by its /64
// network ("2001:db8:1:2::/64": a host may take any address of it), an
// IPv4 address in IPv6 form as IPv4.
std::string ClientAddress(const sockaddr* address, socklen_t length);
} // namespace KavrimServer
