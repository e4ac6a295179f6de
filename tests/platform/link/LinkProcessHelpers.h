#pragma once
// Two-process link tests: players started as child processes with their output
// in a file, free UDP ports, and the hash line the player prints.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Player.h"

namespace linktest
{

using Clock = std::chrono::steady_clock;

inline const std::string kDemo = testsupport::builtCartridge("demo", "demo");

// A UDP port that nothing on 127.0.0.1 uses right now.
inline int FreeUdpPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// A player process whose stdout and stderr go to one file.
class Player : public testsupport::Process
{
public:
    Player(const std::vector<std::string>& args, const std::string& logPath)
        : Process(testsupport::playerPath(), args, logPath)
    {
    }
};

// The player's "hash: frame N ram X picture Y" line, or "" when missing.
inline std::string HashLine(const std::string& output)
{
    const size_t at = output.find("hash: frame ");
    if (at == std::string::npos) return std::string();
    return output.substr(at, output.find('\n', at) - at);
}

// The whole number that follows the first `prefix` in the output, or -1.
inline long NumberAfter(const std::string& output, const std::string& prefix)
{
    const size_t at = output.find(prefix);
    if (at == std::string::npos) return -1;
    char* end = nullptr;
    const char* start = output.c_str() + at + prefix.size();
    const long value = std::strtol(start, &end, 10);
    return end == start ? -1 : value;
}

// Two players of one test: a temporary folder, pad scripts and a free port.
// Generous bounds for a loaded two-core machine; none is a timing target.
inline constexpr double kRunSeconds = 90;
inline constexpr double kStartSeconds = 30;

class LinkPlay : public testing::Test
{
protected:
    void SetUp() override
    {
        port_ = FreeUdpPort();
        ASSERT_GT(port_, 0);
        write("server-pads.txt", "0 1 -\n100 1 START\n200 1 A+RIGHT\n500 1 -\n900 1 C\n");
        write("client-pads.txt", "0 1 B\n300 1 UP+C\n700 1 -\n1000 1 X+LEFT\n");
    }

    std::string path(const std::string& name) const { return folder_.path(name); }
    void write(const std::string& name, const std::string& text) const
    {
        testsupport::writeText(path(name), text);
    }

    std::vector<std::string> server(std::vector<std::string> extra) const
    {
        extra.insert(extra.end(), {"--pads", path("server-pads.txt"), "--link-server",
                                   "127.0.0.1:" + std::to_string(port_)});
        return extra;
    }
    std::vector<std::string> client(std::vector<std::string> extra) const
    {
        extra.insert(extra.end(), {"--pads", path("client-pads.txt"), "--link-client",
                                   "127.0.0.1:" + std::to_string(port_)});
        return extra;
    }

    testsupport::TempFolder folder_{"link"};
    int port_ = 0;
};

} // namespace linktest
