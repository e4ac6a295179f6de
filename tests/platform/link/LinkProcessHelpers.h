#pragma once
// Two-process link tests: players started as child processes with their output
// in a file, free UDP ports, servers started on them, and the hash line the
// player prints.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LoopbackPort.h"
#include "tests/support/Player.h"

namespace linktest
{

using Clock = std::chrono::steady_clock;

inline const std::string kDemo = testsupport::builtCartridge("demo", "demo");

// A UDP socket on 127.0.0.1 at a port the system chose; it holds the port
// until it goes out of scope and never answers what arrives there.
class UdpSocket : public testsupport::BoundLoopbackPort
{
public:
    UdpSocket() : BoundLoopbackPort(SOCK_DGRAM) {}
};

// A UDP port that was free a moment ago. Another program may take it before
// the caller binds it, so binding it is retried with a fresh port.
inline int FreeUdpPort()
{
    return UdpSocket().Port();
}

// Tries a link server on fresh free ports: a failure to bind one another
// program took meanwhile is not the test's failure.
inline constexpr int kPortAttempts = 20;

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

// Starts a server player on a free port and waits until it listens, choosing
// another port while the player reports that it cannot listen. `args` builds
// the arguments for a port; `port` receives the one in use. Returns the last
// player started, listening or not.
inline std::unique_ptr<Player> StartServerPlayer(const std::function<std::vector<std::string>(int)>& args,
                                                 const std::string& logPath, double seconds, int& port)
{
    std::unique_ptr<Player> player;
    for (int attempt = 0; attempt < kPortAttempts; ++attempt)
    {
        port = FreeUdpPort();
        player = std::make_unique<Player>(args(port), logPath);
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        // Polls the output and the process; the deadline only guards a hang.
        while (player->output().find("link: listening") == std::string::npos && player->wait(0) == -1 &&
               Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (player->output().find("link: listening") != std::string::npos) return player;
        if (player->output().find("cannot listen") == std::string::npos) return player;
    }
    return player;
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
    // A server player listening on a port of its own; port_ becomes that port.
    std::unique_ptr<Player> startServer(const std::vector<std::string>& extra, const std::string& logName)
    {
        return StartServerPlayer([&](int) { return server(extra); }, path(logName), kStartSeconds, port_);
    }

    testsupport::TempFolder folder_{"link"};
    int port_ = 0;
};

} // namespace linktest
