// Online play of two people at the app (NetworkRoad.h: the real player on
// the app's data, each with a home new to the app, driven by its input
// script) through our game server with its web services, each on a host of
// a test network: A on host A, B on host B, the server on host C. Both sign
// in at the title; A hosts from a game's pause menu (Online, Host) and reads
// its code, B types it (Online, Join) and connects. Under each profile of the
// link test (tests/platform/link/LinkNetworkPair.h; its faults on B's link)
// both consoles run the same frames (the same hashes at every 300th frame).
// Without a partition nobody is told of a lost player and the link signal
// each shows is the grade of its round trip to the server (3 below 70 ms, 2
// below 150 ms, else 1). The server's host is cut off for the partitions:
// the 5-s one is ridden out (its echo, held back by the connection's own
// resends, comes before the heartbeat's third miss), the 40-s one shows
// both the lost connection's popup and each person's Retry brings both back
// in step, each with its own pad. The profiles run side by side, each on a
// network of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "tests/scripts/app/frontend/NetworkRoad.h"
#include "tests/support/Eventually.h"

namespace
{
namespace online_network_tests
{

using linktest::kHashEvery;
using linktest::kNetworkProfiles;
using linktest::NetworkProfile;
using networkroad::Person;

// Nothing else listens in the hosts' own namespaces.
constexpr int kGamePort = 7000, kWebPort = 8080, kServerHost = 2;
// The online game is the run's second: the first is the one-device game the
// pause menu's Online was opened from.
constexpr int kOnlineGame = 2;
constexpr long kPlayedFrames = 900;
constexpr double kGuardSeconds = road_tests::kGuardSeconds;
// The app speaks plain http to its own machine only: each player's host
// relays its loopback's port to the server's host (a person's https).
const std::string kWebBase = "http://127.0.0.1:" + std::to_string(kWebPort);
const std::string kLost = "\nThe online connection was lost.\n Leave Retry";

struct OnlinePair
{
    const NetworkProfile& profile;
    testsupport::TestNetwork net;
    std::unique_ptr<testsupport::Process> server;
    std::unique_ptr<Person> a, b;
    // Last: it ends before the players it watches.
    std::unique_ptr<testsupport::LatePartition> partition;

    explicit OnlinePair(const NetworkProfile& p) : profile(p), net({{}, p.link, {}})
    {
        const std::vector<std::string> options = {"--service-base", kWebBase, "--identity-key", net.path("server") + "/identity"};
        a = std::make_unique<Person>(net, 0, "a", "", options);
        b = std::make_unique<Person>(net, 1, "b", "", options);
    }

    ~OnlinePair()
    {
        for (Person* p : {a.get(), b.get()})
            if (p->player && p->player->wait(0) == -1) p->player->signal(SIGKILL);
        if (server && server->wait(0) == -1) server->signal(SIGKILL);
    }

    std::string logs() const
    {
        return std::string(profile.name) + "\n" + a->Output() + b->Output() + "--- server\n" + (server ? server->output() : "") + "\n" + net.error();
    }

    // The frame the server last started or resumed the pair from.
    long StartFrame() const
    {
        long frame = -1;
        std::istringstream lines(server->output());
        for (std::string line; std::getline(lines, line);)
            for (const char* said : {" start at frame ", " resume at frame "})
                if (const size_t at = line.find(said); at != std::string::npos) frame = std::atol(line.c_str() + at + std::strlen(said));
        return frame;
    }

    void Play()
    {
        server = net.start(kServerHost, VR_KAVRIM_SERVER,
                           {"--host", net.address(kServerHost), "--port", std::to_string(kGamePort), "--web-port", std::to_string(kWebPort),
                            "--public-base", kWebBase, "--data", net.path("server")},
                           "server.txt");
        ASSERT_TRUE(server->waitForText("web services on ", kGuardSeconds)) << logs();
        for (int host : {0, 1}) ASSERT_TRUE(net.relay(host, kWebPort, kServerHost, kWebPort)) << logs();
        a->Begin();
        b->Begin();
        // B finds its way to the join lobby while A hosts.
        std::string code;
        bool inTheLobby = false;
        std::thread joining([&] {
            ASSERT_NO_FATAL_FAILURE(b->OpenOnline("OnlineJoin"));
            inTheLobby = true;
        });
        [&] {
            ASSERT_NO_FATAL_FAILURE(a->OpenOnline("OnlineHost"));
            code = a->ShownCode("OnlineLinkLobby(Clone)");
        }();
        joining.join();
        ASSERT_TRUE(!code.empty() && inTheLobby) << logs();
        ASSERT_NO_FATAL_FAILURE(b->TypeTheCode("OnlineCodeInput", code, "OnlineConnect"));
        ASSERT_TRUE(server->waitForText(" start at frame ", kGuardSeconds)) << logs();
        const long start = StartFrame(), end = start + kPlayedFrames;

        if (profile.partitionSeconds == 0)
        {
            ASSERT_TRUE(a->WaitForFrame(kOnlineGame, end) && b->WaitForFrame(kOnlineGame, end)) << logs();
            ASSERT_NO_FATAL_FAILURE(networkroad::ExpectInStep(*a, *b, kOnlineGame, start + 1, end, logs()));
            for (Person* p : {a.get(), b.get()}) EXPECT_EQ(p->StatusPopups(), 0) << "nobody is told of a lost player\n" << logs();
            ExpectTheSignals();
        }
        else
            ASSERT_NO_FATAL_FAILURE(RideOutOrComeBack(start));
        for (Person* p : {a.get(), b.get()}) ASSERT_NO_FATAL_FAILURE(p->Leave());
    }

    // The server's host is cut off once both have played a checkpoint. The
    // heartbeat ends a connection whose echo is 9 s late (three misses 3 s
    // apart): the 5-s cut, its echo held back by the connection's own
    // resends, is ridden out with nobody told; after the 40-s cut both are
    // told the connection was lost, each presses Retry, and both play on in
    // step from where the server starts them, each with its own pad.
    void RideOutOrComeBack(long start)
    {
        partition = std::make_unique<testsupport::LatePartition>(net, kServerHost, profile.partitionSeconds, [this, start] {
            return a->WaitForFrame(kOnlineGame, start + kHashEvery) && b->WaitForFrame(kOnlineGame, start + kHashEvery);
        });
        ASSERT_TRUE(partition->finish()) << logs();
        const long end = start + kPlayedFrames;
        ASSERT_TRUE(testsupport::Eventually(
            [&] { return a->StatusPopups() + b->StatusPopups() > 0 || (a->LastFrame(kOnlineGame) >= end && b->LastFrame(kOnlineGame) >= end); },
            int(kGuardSeconds)))
            << logs();
        ASSERT_NO_FATAL_FAILURE(networkroad::ExpectInStep(*a, *b, kOnlineGame, start + 1, start + kHashEvery, logs()));
        if (!profile.peerLost)
        {
            ASSERT_EQ(a->StatusPopups() + b->StatusPopups(), 0) << "a short cut is ridden out, nobody told\n" << logs();
            ASSERT_NO_FATAL_FAILURE(networkroad::ExpectInStep(*a, *b, kOnlineGame, start + 1, end, logs()));
            return;
        }
        for (Person* p : {a.get(), b.get()})
            ASSERT_TRUE(p->WaitForStatus(kLost)) << "both are told the connection was lost\n" << logs();
        const long before = StartFrame();
        for (Person* p : {a.get(), b.get()}) ASSERT_NO_FATAL_FAILURE(p->PressControl("StatusRetry"));
        ASSERT_TRUE(testsupport::Eventually([&] { return StartFrame() > before; }, int(kGuardSeconds))) << logs();
        const long again = StartFrame(), later = again + 2 * kHashEvery;
        ASSERT_TRUE(a->WaitForFrame(kOnlineGame, later) && b->WaitForFrame(kOnlineGame, later)) << logs();
        ASSERT_NO_FATAL_FAILURE(networkroad::ExpectInStep(*a, *b, kOnlineGame, again + 1, later, logs()));
        ASSERT_NO_FATAL_FAILURE(networkroad::ExpectTheirOwnPads(*a, *b, kOnlineGame, logs()));
    }

    // The signal a player's round trip to the server shows is no better
    // than the grade of twice the least one-way delay (the heartbeat also
    // waits for the player's next frame and the server's turn, which a busy
    // machine lengthens): the slow link's players are never shown 3. Before
    // the first echo the grade is 0.
    void ExpectTheSignals() const
    {
        auto grade = [](int ms) { return ms < 70 ? 3 : ms < 150 ? 2 : 1; };
        for (const auto& [person, link] : {std::pair{a.get(), testsupport::LinkFaults{}}, std::pair{b.get(), profile.link}})
        {
            std::vector<int> shown = person->Signals();
            while (!shown.empty() && shown.front() == 0) shown.erase(shown.begin());
            ASSERT_FALSE(shown.empty()) << logs();
            for (int signal : shown)
                EXPECT_TRUE(signal >= 0 && signal <= grade(2 * (link.delayMs - link.jitterMs))) << "signal " << signal << "\n" << logs();
        }
    }
};

class OnlineNetwork : public testing::Test
{
protected:
    static void SetUpTestSuite() { Person::SetUpTestSuite(); }
};

TEST_F(OnlineNetwork, TwoPeoplePlayInStepOnEveryProfileAndComeBackByRetry)
{
    VR_REQUIRE_TEST_NETWORK();
    std::vector<std::unique_ptr<OnlinePair>> pairs;
    for (const NetworkProfile& profile : kNetworkProfiles)
    {
        if (profile.desyncAt >= 0) continue; // a test aid of the headless player only
        pairs.push_back(std::make_unique<OnlinePair>(profile));
        ASSERT_TRUE(pairs.back()->net.ready()) << profile.name << ": " << pairs.back()->net.error();
    }
    std::vector<std::thread> playing;
    for (auto& pair : pairs)
        playing.emplace_back([&pair] {
            SCOPED_TRACE(pair->profile.name);
            pair->Play();
        });
    for (std::thread& t : playing) t.join();
}

} // namespace online_network_tests
} // namespace
