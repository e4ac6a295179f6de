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
    const auto server = startServer(common, "server.log");
    Player& s = *server;
    ASSERT_TRUE(s.waitForText("link: listening", 0)) << s.output();
    Player k(client(common), path("client.log"));
    ASSERT_TRUE(k.waitForText("link: running", kStartSeconds)) << k.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    k.signal(SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    k.signal(SIGCONT);
    ASSERT_EQ(k.wait(kRunSeconds), 0) << k.output();
    ASSERT_EQ(s.wait(kRunSeconds), 0) << s.output();
    EXPECT_NE(s.output().find("led the client by at most 61 frames"), std::string::npos) << s.output();
    EXPECT_GT(NumberAfter(k.output(), "frames at the fastest period: "), 0) << k.output();
    EXPECT_EQ(HashLine(s.output()), HashLine(k.output()));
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
        const std::string tag = killClient ? "kill-client-" : "kill-server-";
        Pair p{startServer(common, tag + "server.log"), nullptr, killClient};
        ASSERT_TRUE(p.server->waitForText("link: listening", 0)) << p.server->output();
        p.client = std::make_unique<Player>(client(common), path(tag + "client.log"));
        pairs.push_back(std::move(p));
    }
    for (Pair& p : pairs)
    {
        ASSERT_TRUE(p.client->waitForText("link: running", kStartSeconds)) << p.client->output();
        ASSERT_TRUE(p.server->waitForText("link: running", kStartSeconds)) << p.server->output();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (Pair& p : pairs)
    {
        Player& victim = p.killClient ? *p.client : *p.server;
        victim.signal(SIGKILL);
        EXPECT_EQ(victim.wait(kStartSeconds), 128 + SIGKILL);
    }
    for (Pair& p : pairs)
    {
        Player& survivor = p.killClient ? *p.server : *p.client;
        ASSERT_EQ(survivor.wait(kRunSeconds), 4) << survivor.output();
        const std::string out = survivor.output();
        ASSERT_NE(out.find("link: the peer disconnected at frame"), std::string::npos) << out;
        const long stopMs = NumberAfter(out, "link stopped in ");
        EXPECT_GE(stopMs, 0) << out;
        EXPECT_LT(stopMs, 1000) << out;
    }
}

} // namespace
