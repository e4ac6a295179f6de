// Link play over time: a client held back, and a peer killed mid-game. These
// wait on real time (a frozen process, the transport's time-out), so they sit
// apart from the quick lockstep cases.
#include <gtest/gtest.h>

#include <memory>

#include "tests/platform/link/LinkProcessHelpers.h"

using namespace linktest;

namespace
{

// A client frozen by the test lets the server run at most 61 frames ahead of
// the client's last report; afterwards the client catches up at the fastest
// period and both end equal.
TEST_F(LinkPlay, HeldBackClientStallsTheServerAndCatchesUp)
{
    const std::vector<std::string> common{kDemo, "--frames", "300", "--hash"};
    Player s(server(common), path("server.log"));
    ASSERT_TRUE(s.WaitForText("link: listening", kStartSeconds)) << s.Output();
    Player k(client(common), path("client.log"));
    ASSERT_TRUE(k.WaitForText("link: running", kStartSeconds)) << k.Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    k.Signal(SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    k.Signal(SIGCONT);
    ASSERT_EQ(k.Wait(kRunSeconds), 0) << k.Output();
    ASSERT_EQ(s.Wait(kRunSeconds), 0) << s.Output();
    EXPECT_NE(s.Output().find("led the client by at most 61 frames"), std::string::npos) << s.Output();
    EXPECT_GT(NumberAfter(k.Output(), "frames at the fastest period: "), 0) << k.Output();
    EXPECT_EQ(HashLine(s.Output()), HashLine(k.Output()));
}

// Killing either side: the survivor sees the disconnected event and stops its
// link within a second. Both pairs run at once, as the transport takes a few
// seconds to give up on a silent peer.
TEST_F(LinkPlay, KillingThePeerFiresDisconnectedAndStopIsQuick)
{
    const std::vector<std::string> common{kDemo, "--frames", "1000000", "--period", "2000"};
    struct Pair
    {
        std::unique_ptr<Player> server, client;
        bool killClient;
    };
    std::vector<Pair> pairs;
    for (bool killClient : {true, false})
    {
        port_ = FreeUdpPort();
        const std::string tag = killClient ? "kill-client-" : "kill-server-";
        Pair p{std::make_unique<Player>(server(common), path(tag + "server.log")), nullptr, killClient};
        ASSERT_TRUE(p.server->WaitForText("link: listening", kStartSeconds)) << p.server->Output();
        p.client = std::make_unique<Player>(client(common), path(tag + "client.log"));
        pairs.push_back(std::move(p));
    }
    for (Pair& p : pairs)
    {
        ASSERT_TRUE(p.client->WaitForText("link: running", kStartSeconds)) << p.client->Output();
        ASSERT_TRUE(p.server->WaitForText("link: running", kStartSeconds)) << p.server->Output();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (Pair& p : pairs)
    {
        Player& victim = p.killClient ? *p.client : *p.server;
        victim.Signal(SIGKILL);
        EXPECT_EQ(victim.Wait(kStartSeconds), 128 + SIGKILL);
    }
    for (Pair& p : pairs)
    {
        Player& survivor = p.killClient ? *p.server : *p.client;
        ASSERT_EQ(survivor.Wait(kRunSeconds), 4) << survivor.Output();
        const std::string out = survivor.Output();
        ASSERT_NE(out.find("link: the peer disconnected at frame"), std::string::npos) << out;
        const long stopMs = NumberAfter(out, "link stopped in ");
        EXPECT_GE(stopMs, 0) << out;
        EXPECT_LT(stopMs, 1000) << out;
    }
}

} // namespace
