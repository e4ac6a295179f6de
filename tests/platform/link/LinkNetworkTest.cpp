// Link play between two hosts of a test network (tests/support/net), the
// server on host A and the client on host B connecting to A's address, under
// each profile of B's link: both consoles run the same frames (the same
// hashes at every 300th frame). A short partition heals by itself; a long one
// loses the peer on both sides once the link's time-outs expire, and the
// client's retry (the one a person presses) brings the two back in step
// through the server's state. Nothing hangs. The profiles run side by side,
// each on a network of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <sstream>
#include <thread>

#include "tests/platform/link/LinkProcessHelpers.h"
#include "tests/support/Eventually.h"
#include "tests/support/net/TestNetwork.h"

using namespace linktest;
using testsupport::LinkFaults;
using testsupport::TestNetwork;

namespace
{

// The partitions start after the first checkpoint, in the middle.
constexpr int kFrames = 600, kHashEvery = 300;
// Nothing else listens in the hosts' own namespaces.
constexpr int kPort = 7777;
// Guards for a loaded machine; none is a timing target.
constexpr int kGuardSeconds = 120;

struct Profile
{
    const char* name;
    LinkFaults link; // host B's
    int partitionSeconds;
    bool peerLost; // the partition outlasts the link's time-outs: the client retries
};

const Profile kProfiles[] = {
    {"no fault", {}, 0, false},
    {"40 ms with 10 ms of jitter each way", {40, 10, 0}, 0, false},
    {"120 ms with 40 ms of jitter each way and 2 % loss", {120, 40, 2}, 0, false},
    {"a 5-s partition in the middle", {}, 5, false},
    {"a 40-s partition in the middle", {}, 40, true},
};

// Frame number → the hash line's rest, for every hash line of a player.
std::map<long, std::string> FrameHashes(const std::string& output)
{
    std::map<long, std::string> hashes;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("hash: frame ", 0) == 0)
        {
            const long frame = std::strtol(line.c_str() + 12, nullptr, 10);
            hashes[frame] = line.substr(line.find(' ', 12) + 1);
        }
    return hashes;
}

struct Pair
{
    const Profile& profile;
    TestNetwork net;
    std::unique_ptr<testsupport::Process> server, client;
    std::thread faults;
    bool cutOk = false, healOk = false;

    explicit Pair(const Profile& p) : profile(p), net({{}, p.link}) {}
    ~Pair()
    {
        if (faults.joinable()) faults.join();
    }

    std::vector<std::string> player(const std::string& pads, const std::string& role, const std::string& address)
    {
        return {kDemo, "--frames", std::to_string(kFrames), "--hash", "--hash-every", std::to_string(kHashEvery),
                "--retry", "--pads", net.path(pads), role, address + ":" + std::to_string(kPort)};
    }

    void start()
    {
        testsupport::writeText(net.path("a-pads.txt"), "0 1 -\n100 1 START\n200 1 A+RIGHT\n500 1 -\n900 1 C\n");
        testsupport::writeText(net.path("b-pads.txt"), "0 1 B\n300 1 UP+C\n700 1 -\n1000 1 X+LEFT\n");
        server = net.start(0, testsupport::playerPath(), player("a-pads.txt", "--link-server", net.address(0)), "a.log");
        if (!server->waitForText("link: listening", kGuardSeconds)) return;
        client = net.start(1, testsupport::playerPath(), player("b-pads.txt", "--link-client", net.address(0)), "b.log");
        if (profile.partitionSeconds > 0)
            faults = std::thread([this] {
                // In the middle: once both consoles are past the first checkpoint.
                if (!client->waitForText("hash: frame 300 ", kGuardSeconds)) return;
                cutOk = net.partition(1, true);
                std::this_thread::sleep_for(std::chrono::seconds(profile.partitionSeconds));
                healOk = net.partition(1, false);
            });
    }

    std::string logs() const
    {
        return std::string(profile.name) + "\n--- A\n" + (server ? server->output() : "") + "\n--- B\n" +
               (client ? client->output() : "");
    }
};

TEST(LinkNetwork, BothConsolesRunTheSameFramesOnEveryProfile)
{
    VR_REQUIRE_TEST_NETWORK();
    std::vector<std::unique_ptr<Pair>> pairs;
    for (const Profile& profile : kProfiles)
    {
        pairs.push_back(std::make_unique<Pair>(profile));
        ASSERT_TRUE(pairs.back()->net.ready()) << profile.name << ": " << pairs.back()->net.error();
    }
    for (auto& pair : pairs)
        pair->start();
    for (auto& pair : pairs)
    {
        SCOPED_TRACE(pair->profile.name);
        ASSERT_TRUE(pair->client) << pair->logs();
        const int serverCode = pair->server->wait(kGuardSeconds), clientCode = pair->client->wait(kGuardSeconds);
        if (pair->faults.joinable()) pair->faults.join();
        std::cout << pair->logs() << "\n";
        if (pair->profile.partitionSeconds > 0)
        {
            EXPECT_TRUE(pair->cutOk && pair->healOk) << pair->net.error();
        }
        const std::map<long, std::string> a = FrameHashes(pair->server->output()),
                                          b = FrameHashes(pair->client->output());
        EXPECT_EQ(serverCode, 0) << pair->logs();
        EXPECT_EQ(clientCode, 0) << pair->logs();
        for (long frame = kHashEvery; frame <= kFrames; frame += kHashEvery)
            EXPECT_TRUE(a.count(frame) && b.count(frame)) << "no hash at frame " << frame << "\n" << pair->logs();
        const std::string lost = "link: the peer disconnected at frame ";
        for (const auto& player : {pair->server.get(), pair->client.get()})
            EXPECT_EQ(player->output().find(lost) != std::string::npos, pair->profile.peerLost) << pair->logs();
        if (pair->profile.peerLost)
        {
            // Back in step through the server's state, past the lost frame.
            const std::string out = pair->client->output();
            const size_t back = out.find("link: loaded the server's state at frame ", out.find(lost));
            ASSERT_NE(back, std::string::npos) << pair->logs();
            EXPECT_GE(NumberAfter(out.substr(back), "link: loaded the server's state at frame "), kHashEvery)
                << pair->logs();
        }
        // Every checkpoint both passed shows the same console.
        ASSERT_FALSE(a.empty()) << pair->logs();
        for (const auto& [frame, hash] : a)
        {
            if (b.count(frame))
            {
                EXPECT_EQ(hash, b.at(frame)) << "frame " << frame << "\n" << pair->logs();
            }
        }
    }
}

} // namespace
