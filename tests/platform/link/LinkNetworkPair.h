#pragma once
// A link-play pair on a test network of its own (tests/support/net): the
// server on host A, the client on host B connecting to A's address, both the
// headless player with pad scripts and hashes every 300th frame; the faults of
// a profile on B's link, a partition once both are past the first checkpoint.
// Shared by the network link test and the link benchmark.
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Player.h"
#include "tests/support/net/TestNetwork.h"

namespace linktest
{

struct NetworkProfile
{
    const char* name;
    testsupport::LinkFaults link; // host B's
    int partitionSeconds;
    bool peerLost; // the partition outlasts the link's time-outs: the client retries
    int desyncAt;  // the client's console is sent astray at this frame (-1: never)
};

inline const NetworkProfile kNetworkProfiles[] = {
    {"no fault", {}, 0, false, -1},
    {"40 ms with 10 ms of jitter each way", {40, 10, 0}, 0, false, -1},
    {"120 ms with 40 ms of jitter each way and 2 % loss", {120, 40, 2}, 0, false, -1},
    {"a 5-s partition in the middle", {}, 5, false, -1},
    {"a 40-s partition in the middle", {}, 40, true, -1},
    {"120 ms with 40 ms of jitter and 2 % loss, the client's console astray", {120, 40, 2}, 0, false, 350},
};

inline constexpr int kHashEvery = 300;

// Frame number → the rest of the hash line, for every hash line of a player.
inline std::map<long, std::string> FrameHashes(const std::string& output)
{
    std::map<long, std::string> hashes;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("hash: frame ", 0) == 0)
            hashes[std::strtol(line.c_str() + 12, nullptr, 10)] = line.substr(line.find(' ', 12) + 1);
    return hashes;
}

class NetworkPair
{
public:
    // Guards for a loaded machine; none is a timing target.
    static constexpr int kGuardSeconds = 120;

    NetworkPair(const NetworkProfile& profile, int frames) : profile_(profile), frames_(frames), net_({{}, profile.link}) {}

    const NetworkProfile& profile() const { return profile_; }
    testsupport::TestNetwork& net() { return net_; }
    testsupport::Process* server() const { return server_.get(); }
    testsupport::Process* client() const { return client_.get(); }
    // The partition was made and healed (or none was asked for).
    bool faultsApplied() { return !partition_ || partition_->finish(); }

    // Starts both players; false when the server did not come to listen.
    bool start(const std::string& cartridge, const std::string& program)
    {
        testsupport::writeText(net_.path("a-pads.txt"), "0 1 -\n100 1 START\n200 1 A+RIGHT\n500 1 -\n900 1 C\n");
        testsupport::writeText(net_.path("b-pads.txt"), "0 1 B\n300 1 UP+C\n700 1 -\n1000 1 X+LEFT\n");
        server_ = net_.start(0, program, args(cartridge, "a-pads.txt", "--link-server"), "a.log");
        if (!server_->waitForText("link: listening", kGuardSeconds)) return false;
        std::vector<std::string> client = args(cartridge, "b-pads.txt", "--link-client");
        if (profile_.desyncAt >= 0) client.insert(client.end(), {"--desync-at", std::to_string(profile_.desyncAt)});
        client_ = net_.start(1, program, client, "b.log");
        if (profile_.partitionSeconds > 0)
            partition_ = std::make_unique<testsupport::LatePartition>(net_, 1, profile_.partitionSeconds, [this] {
                return client_->waitForText("hash: frame " + std::to_string(kHashEvery) + " ", kGuardSeconds);
            });
        return true;
    }

    // Waits for both players (and the partition) to end; their exit codes.
    std::pair<int, int> wait()
    {
        const int serverCode = server_->wait(kGuardSeconds), clientCode = client_->wait(kGuardSeconds);
        faultsApplied();
        return {serverCode, clientCode};
    }

    std::string logs() const
    {
        return std::string(profile_.name) + "\n--- A\n" + (server_ ? server_->output() : "") + "\n--- B\n" +
               (client_ ? client_->output() : "") + "\n" + net_.error();
    }

private:
    std::vector<std::string> args(const std::string& cartridge, const std::string& pads, const std::string& role) const
    {
        // Nothing else listens in the hosts' own namespaces: a fixed port.
        return {cartridge, "--frames", std::to_string(frames_), "--hash", "--hash-every", std::to_string(kHashEvery),
                "--retry", "--pads", net_.path(pads), role, net_.address(0) + ":7777"};
    }

    const NetworkProfile& profile_;
    int frames_;
    testsupport::TestNetwork net_;
    std::unique_ptr<testsupport::Process> server_, client_;
    // Last: it ends before the players it watches.
    std::unique_ptr<testsupport::LatePartition> partition_;
};

} // namespace linktest
