// The online link's TCP connect over POSIX sockets, and the seam through
// which tests replace it (a connector that waits, or fails on purpose).
#pragma once

#include <cstdint>
#include <string>

namespace Kavrim::OnlineSockets
{
enum class ConnectOutcome
{
    kConnected,
    kNotConnected, // no address of the family, or none accepted: worth the other family
    kError,        // the attempt itself failed (no socket could be made)
};

struct ConnectResult
{
    ConnectOutcome outcome;
    int fd;            // the connected socket, -1 otherwise; the caller owns it
    std::string error; // why not, for the log
};

// Resolves the host over one address family and connects to each address in
// turn until one accepts. Blocks; the socket is blocking, without Nagle's
// delay, and gives up a write that cannot proceed for kSendTimeoutSeconds.
ConnectResult ConnectTcp(const std::string& host, int32_t port, bool ipv6);
inline constexpr int kSendTimeoutSeconds = 10;

using Connector = ConnectResult (*)(const std::string& host, int32_t port, bool ipv6);
// The connector the socket client uses; null restores ConnectTcp.
void SetConnector(Connector connector);
Connector CurrentConnector();
} // namespace Kavrim::OnlineSockets
