// Online play of two app players (OnlinePlayers.h) through our game server,
// each on a host of a test network: player A on host A, player B on host B,
// the server on host C, under each profile of B's link that the link test
// plays without a partition or a console sent astray
// (tests/platform/link/LinkNetworkPair.h): both
// consoles run the same frames (the same hashes at every 300th frame),
// nobody is told of a lost player, and the link signal each shows is the
// grade of its round trip to the server (3 below 70 ms, 2 below 150 ms, else
// 1): B's with its link's delay, A's on a quiet link. The profiles run side by side, each on a
// network of its own.
#include <gtest/gtest.h>

#include <set>
#include <sstream>


#include "tests/platform/link/LinkNetworkPair.h"
#include "tests/scripts/app/frontend/OnlinePlayers.h"

namespace
{
namespace online_network_tests
{

using linktest::kHashEvery;
using linktest::kNetworkProfiles;
using linktest::NetworkProfile;
using onlineplayers::Hashes;

constexpr int kLastFrame = 900;
// Nothing else listens in the hosts' own namespaces.
constexpr int kGamePort = 7000;
// Failure guards only: a busy machine may be slow, none is a timing target.
constexpr double kGuardSeconds = 240;

struct OnlinePair
{
    const NetworkProfile& profile;
    testsupport::TestNetwork net;
    std::unique_ptr<testsupport::Process> server, a, b;

    explicit OnlinePair(const NetworkProfile& p) : profile(p), net({{}, p.link, {}}) {}

    std::unique_ptr<testsupport::Process> player(int host, const std::string& name)
    {
        std::string error;
        EXPECT_TRUE(onlineplayers::WritePlayer(net.path(name), net.address(2), kGamePort, net.path(name + ".commands"), 1,
                                               kLastFrame, error))
            << error;
        return net.start(host, VR_ONLINE_PROBE_PLAYER, probescene::ProbePlayerArguments(net.path(name)), name + ".txt");
    }

    bool start()
    {
        server = net.start(2, VR_KAVRIM_SERVER,
                           {"--host", net.address(2), "--port", std::to_string(kGamePort), "--game-only"}, "server.txt");
        if (!server->waitForText("listening on ", kGuardSeconds)) return false;
        a = player(0, "a");
        b = player(1, "b");
        return true;
    }

    std::string logs() const
    {
        std::string all = std::string(profile.name);
        for (const auto& [name, p] : {std::pair{"A", a.get()}, std::pair{"B", b.get()}, std::pair{"server", server.get()}})
            all += std::string("\n--- ") + name + "\n" + (p ? p->output() : "");
        return all + "\n" + net.error();
    }
};

// The signals a player's round trip to the server may show: from twice the
// least one-way delay to twice the most, plus the frames the echo waits for
// the player's next frame (the heartbeat is read once a frame) and the
// server's own turn.
std::set<int> SignalsFor(const testsupport::LinkFaults& link)
{
    constexpr int kSlackMs = 50;
    auto grade = [](int ms) { return ms < 70 ? 3 : ms < 150 ? 2 : 1; };
    std::set<int> signals;
    for (int ms = 2 * (link.delayMs - link.jitterMs); ms <= 2 * (link.delayMs + link.jitterMs) + kSlackMs; ++ms)
        signals.insert(grade(ms));
    return signals;
}

// Every signal the player showed once its first round trip was measured.
std::vector<int> Signals(const std::string& output)
{
    std::vector<int> signals;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("OnlineProbe signal ", 0) == 0) signals.push_back(std::atoi(line.c_str() + 19));
    // Before the first echo the grade is 0.
    if (!signals.empty() && signals.front() == 0) signals.erase(signals.begin());
    return signals;
}

class OnlineNetwork : public testing::Test
{
protected:
    static void SetUpTestSuite() { onlineplayers::RegisterModules(); }
};

TEST_F(OnlineNetwork, BothConsolesRunTheSameFramesOnEveryProfile)
{
    VR_REQUIRE_TEST_NETWORK();
    std::vector<std::unique_ptr<OnlinePair>> pairs;
    for (const NetworkProfile& profile : kNetworkProfiles)
    {
        if (profile.partitionSeconds > 0 || profile.desyncAt >= 0) continue;
        pairs.push_back(std::make_unique<OnlinePair>(profile));
        ASSERT_TRUE(pairs.back()->net.ready()) << profile.name << ": " << pairs.back()->net.error();
    }
    for (auto& pair : pairs)
        ASSERT_TRUE(pair->start()) << pair->logs();
    for (auto& pair : pairs)
    {
        SCOPED_TRACE(pair->profile.name);
        OnlinePair& p = *pair;
        for (testsupport::Process* player : {p.a.get(), p.b.get()})
            ASSERT_TRUE(player->waitForText("OnlineProbe done", kGuardSeconds)) << p.logs();
        const std::map<long, std::string> a = Hashes(p.a->output()), b = Hashes(p.b->output());
        for (long frame = kHashEvery; frame <= kLastFrame; frame += kHashEvery)
        {
            ASSERT_TRUE(a.count(frame) && b.count(frame)) << "no hash at frame " << frame << "\n" << p.logs();
            EXPECT_EQ(a.at(frame), b.at(frame)) << "frame " << frame << "\n" << p.logs();
        }
        for (testsupport::Process* player : {p.a.get(), p.b.get()})
            EXPECT_EQ(player->output().find("OnlineProbe status 1 open"), std::string::npos) << p.logs();
        for (const auto& [player, link] : {std::pair{p.a.get(), testsupport::LinkFaults{}}, std::pair{p.b.get(), p.profile.link}})
        {
            const std::vector<int> shown = Signals(player->output());
            const std::set<int> expected = SignalsFor(link);
            ASSERT_FALSE(shown.empty()) << p.logs();
            for (int signal : shown)
                EXPECT_TRUE(expected.count(signal)) << "signal " << signal << "\n" << p.logs();
        }
    }
}

} // namespace online_network_tests
} // namespace
