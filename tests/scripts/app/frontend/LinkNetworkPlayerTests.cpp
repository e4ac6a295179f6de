// Local link play of two app players (LinkPlayers.h), each on a host of a
// test network, under each profile of the joiner's link that the link test
// plays (tests/platform/link/LinkNetworkPair.h): the host's lobby shows its
// own address as the room code, the joiner types it and both play linked.
// Both consoles run the same frames (the same hashes at every 300th frame)
// and a short partition is ridden out without a popup; a long one shows the
// joiner the lost link's popup and the host its own once the link's
// time-outs expire. The profiles run side by side, each on a network of its
// own.
#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <thread>

#include "scripts/app/frontend/RoomCode.h"
#include "tests/platform/link/LinkNetworkPair.h"
#include "tests/scripts/app/frontend/LinkPlayers.h"

namespace
{
namespace link_network_player_tests
{

using linktest::kHashEvery;
using linktest::kNetworkProfiles;
using linktest::NetworkProfile;
using linkplayers::Hashes;

constexpr int kHashFrom = 120, kHashTo = 900;
// Nothing else listens in the hosts' own namespaces.
constexpr int kLinkPort = 7777;
// Failure guards only: a busy machine may be slow, none is a timing target.
constexpr double kGuardSeconds = 240;

struct LinkedPair
{
    const NetworkProfile& profile;
    testsupport::TestNetwork net;
    std::unique_ptr<testsupport::Process> host, joiner;
    // Last: it ends before the players it watches.
    std::unique_ptr<testsupport::LatePartition> partition;

    explicit LinkedPair(const NetworkProfile& p) : profile(p), net({{}, p.link}) {}

    std::unique_ptr<testsupport::Process> player(int on, int role, const std::string& code, const std::string& name)
    {
        std::string error;
        EXPECT_TRUE(linkplayers::WritePlayer(net.path(name), role, kLinkPort, code, net.path(name + ".commands"), kHashFrom,
                                             kHashTo, error))
            << error;
        return net.start(on, VR_LINK_PROBE_PLAYER, probescene::ProbePlayerArguments(net.path(name)), name + ".txt");
    }

    // The host shows its code; the joiner types it.
    void start()
    {
        host = player(0, linkplayers::kHost, "", "host");
        ASSERT_TRUE(host->waitForText("LinkProbe code ", kGuardSeconds)) << logs();
        std::string code;
        for (int i = 0; i < 1000 && code.empty() && host->wait(0) == -1; ++i)
        {
            code = linkplayers::PrintedCode(host->output());
            if (code.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        in_addr own{};
        ASSERT_EQ(inet_pton(AF_INET, net.address(0).c_str(), &own), 1);
        ASSERT_EQ(Kavrim::DecodeRoomCode(std::u16string(code.begin(), code.end())), uint32_t(own.s_addr))
            << "the room code is the host's own address\n" << logs();
        joiner = player(1, linkplayers::kJoiner, code, "joiner");
        if (profile.partitionSeconds > 0)
            partition = std::make_unique<testsupport::LatePartition>(net, 1, profile.partitionSeconds, [this] {
                return joiner->waitForText("LinkProbe hash frame " + std::to_string(kHashEvery) + " ", kGuardSeconds);
            });
    }

    std::string logs() const
    {
        return std::string(profile.name) + "\n--- host\n" + (host ? host->output() : "") + "\n--- joiner\n" +
               (joiner ? joiner->output() : "") + "\n" + net.error();
    }
};

class LinkNetworkPlayers : public testing::Test
{
protected:
    static void SetUpTestSuite() { linkplayers::RegisterModules(); }
};

TEST_F(LinkNetworkPlayers, BothConsolesRunTheSameFramesOnEveryProfile)
{
    VR_REQUIRE_TEST_NETWORK();
    std::vector<std::unique_ptr<LinkedPair>> pairs;
    for (const NetworkProfile& profile : kNetworkProfiles)
    {
        if (profile.desyncAt >= 0) continue; // a test aid of the headless player only
        pairs.push_back(std::make_unique<LinkedPair>(profile));
        ASSERT_TRUE(pairs.back()->net.ready()) << profile.name << ": " << pairs.back()->net.error();
    }
    for (auto& pair : pairs)
        ASSERT_NO_FATAL_FAILURE(pair->start());
    for (auto& pair : pairs)
    {
        SCOPED_TRACE(pair->profile.name);
        LinkedPair& p = *pair;
        for (testsupport::Process* player : {p.host.get(), p.joiner.get()})
            ASSERT_TRUE(player->waitForText("LinkProbe play starts in mode 2", kGuardSeconds)) << p.logs();
        long lastChecked = kHashTo;
        if (p.profile.peerLost)
        {
            ASSERT_TRUE(p.joiner->waitForText("LinkProbe status 1 open state 2", kGuardSeconds)) << p.logs();
            ASSERT_TRUE(p.host->waitForText("LinkProbe status 1 open", kGuardSeconds)) << p.logs();
            lastChecked = kHashEvery;
        }
        else
        {
            for (testsupport::Process* player : {p.host.get(), p.joiner.get()})
                ASSERT_TRUE(player->waitForText("LinkProbe done", kGuardSeconds)) << p.logs();
            for (testsupport::Process* player : {p.host.get(), p.joiner.get()})
                EXPECT_EQ(player->output().find("LinkProbe status 1 open"), std::string::npos) << p.logs();
        }
        EXPECT_TRUE(!p.partition || p.partition->finish()) << p.logs();
        const std::map<long, std::string> a = Hashes(p.host->output()), b = Hashes(p.joiner->output());
        for (long frame = kHashEvery; frame <= lastChecked; frame += kHashEvery)
        {
            ASSERT_TRUE(a.count(frame) && b.count(frame)) << "no hash at frame " << frame << "\n" << p.logs();
            EXPECT_EQ(a.at(frame), b.at(frame)) << "frame " << frame << "\n" << p.logs();
        }
    }
}

} // namespace link_network_player_tests
} // namespace
