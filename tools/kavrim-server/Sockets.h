// The listening socket and peer address both of the server's ports use.
#pragma once

#include <string>

namespace KavrimServer
{
// A non-blocking listening TCP socket on the numeric address `host` and
// `port` (0: the system picks one, told in `bound`); -1 with the reason.
int ListenOn(const std::string& host, int port, int& bound, std::string& error);
// The numeric address of a connection's peer; "" when it has none.
std::string PeerAddress(int fd);
} // namespace KavrimServer
