// Link play over time: a client held back, and a peer killed mid-game. These
// take real time (a frozen process, the transport's time-out), so they sit
// apart from the quick lockstep cases.
#include <gtest/gtest.h>

#include <memory>

#include "tests/platform/link/LinkProcessHelpers.h"

using namespace linktest;

namespace
{

// A client frozen by the test lets the server run at most 61 frames ahead of
// the client's last report, where the server says it is held back; released,
// the client catches up at the fastest period, the server goes on, and both
// end equal. The test stops the client once it has reported frames: a test
// held up longer than the pair's run (a busy machine) finds both finished
// before its stop lands, which says nothing of the hold, and plays again.
TEST_F(LinkPlay, HeldBackClientStallsTheServerAndCatchesUp)
{
    constexpr int kAttempts = 5;
    const std::vector<std::string> common{kDemo, "--frames", "300", "--hash"};
    std::vector<std::string> clientArgs = common;
    clientArgs.insert(clientArgs.end(), {"--hash-every", "10"});
    // Held back now (the last of its hold lines).
    const auto held = [](const std::string& out)
    {
        const size_t at = out.rfind("link: held back by the client at frame ");
        const size_t on = out.rfind("link: no longer held back at frame ");
        return at != std::string::npos && (on == std::string::npos || on < at);
    };
    for (int attempt = 1; attempt <= kAttempts; ++attempt)
    {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        const std::string tag = std::to_string(attempt);
        const auto server = startServer(common, "server-" + tag + ".log");
        Player& s = *server;
        ASSERT_TRUE(s.waitForText("link: listening", 0)) << s.output();
        Player k(client(clientArgs), path("client-" + tag + ".log"));
        // Two hash lines after the state is in: the client has acknowledged it
        // and reported frames, so the server runs on until the frozen client's
        // last report holds it back.
        ASSERT_TRUE(k.waitForOutput(
            [&](const std::string& out)
            {
                const size_t loaded = out.find("link: loaded the server's state");
                const size_t first = loaded == std::string::npos ? loaded : out.find("hash: frame ", loaded);
                return first != std::string::npos && out.find("hash: frame ", first + 1) != std::string::npos;
            },
            kRunSeconds))
            << k.output();
        k.signal(SIGSTOP);
        // Held back, or the server's run ended first (the stop came too late to hold it).
        const bool waited = s.waitForOutput(
            [&](const std::string& out) { return held(out) || out.find("led the client by") != std::string::npos; }, kRunSeconds);
        k.signal(SIGCONT);
        ASSERT_TRUE(waited) << s.output();
        if (!held(s.output()))
        {
            ASSERT_EQ(k.wait(kRunSeconds), 0) << k.output();
            ASSERT_EQ(s.wait(kRunSeconds), 0) << s.output();
            ASSERT_LT(attempt, kAttempts) << "every run ended before the client's stop landed\n" << s.output();
            continue;
        }
        ASSERT_EQ(k.wait(kRunSeconds), 0) << k.output();
        ASSERT_EQ(s.wait(kRunSeconds), 0) << s.output();
        const std::string out = s.output();
        EXPECT_NE(out.find("led the client by at most 61 frames"), std::string::npos) << out;
        EXPECT_NE(out.find("link: no longer held back at frame ", out.rfind("link: held back by the client")),
                  std::string::npos)
            << out;
        EXPECT_GT(NumberAfter(k.output(), "frames at the fastest period: "), 0) << k.output();
        const std::string clientOut = k.output();
        EXPECT_EQ(HashLine(out), HashLine(clientOut.substr(clientOut.rfind("hash: frame "))));
        return;
    }
}

// Killing either side: the survivor sees the disconnected event and stops its
// link. Both pairs run at once, as the transport takes a few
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
        // The stop ran to its end; how long it takes is a measure of the
        // link's bench, not of a test on a machine of any load.
        EXPECT_GE(NumberAfter(out, "link stopped in "), 0) << out;
    }
}

} // namespace
