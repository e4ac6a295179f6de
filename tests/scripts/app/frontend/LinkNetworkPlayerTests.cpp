// Local link play of two people at the app (NetworkRoad.h: the real player
// on the app's data, each with a home new to the app, driven by its input
// script), each on a host of a test network, under each profile of the
// joiner's link that the link test plays (tests/platform/link/LinkNetworkPair.h).
// The host opens the play menu's Link and hosts: its lobby shows its own
// address as the room code; the joiner types it and connects. Both consoles
// run the same frames (the same hashes at every 300th frame) and a short
// partition is ridden out without a popup; a long one shows the joiner the
// lost link's popup and the host its own once the link's time-outs expire,
// and the joiner's Retry, once the network is back, brings both back in
// step, each with its own pad. The profiles run side by side, each on a
// network of its own.
#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <thread>

#include "scripts/app/frontend/RoomCode.h"
#include "tests/scripts/app/frontend/NetworkRoad.h"

namespace
{
namespace link_network_player_tests
{

using linktest::kHashEvery;
using linktest::kNetworkProfiles;
using linktest::NetworkProfile;
using networkroad::Person;

// Nothing else listens in the hosts' own namespaces.
constexpr int kLinkPort = 7777;
constexpr int kLinkedGame = 1;
constexpr long kPlayedFrames = 900;
constexpr double kGuardSeconds = road_tests::kGuardSeconds;
const std::string kLost = "\nThe link to the other device was lost.\n Leave Retry";

struct LinkedPair
{
    const NetworkProfile& profile;
    testsupport::TestNetwork net;
    std::unique_ptr<Person> host, joiner;
    // Last: it ends before the players it watches.
    std::unique_ptr<testsupport::LatePartition> partition;

    explicit LinkedPair(const NetworkProfile& p) : profile(p), net({{}, p.link})
    {
        const std::string port = "  linkPort " + std::to_string(kLinkPort) + "\n";
        host = std::make_unique<Person>(net, 0, "host", port, std::vector<std::string>{});
        joiner = std::make_unique<Person>(net, 1, "joiner", port, std::vector<std::string>{});
    }

    ~LinkedPair()
    {
        for (Person* p : {host.get(), joiner.get()})
            if (p->player && p->player->wait(0) == -1) p->player->signal(SIGKILL);
    }

    std::string logs() const { return std::string(profile.name) + "\n" + host->Output() + joiner->Output() + "\n" + net.error(); }

    void Play()
    {
        host->Begin();
        joiner->Begin();
        ASSERT_NO_FATAL_FAILURE(host->OpenLink("ModesHost"));
        const std::string code = host->ShownCode("ModesLinkLobby(Clone)");
        in_addr own{};
        ASSERT_EQ(inet_pton(AF_INET, net.address(0).c_str(), &own), 1);
        ASSERT_EQ(Kavrim::DecodeRoomCode(std::u16string(code.begin(), code.end())), uint32_t(own.s_addr))
            << "the room code is the host's own address\n" << logs();
        ASSERT_NO_FATAL_FAILURE(joiner->OpenLink("ModesJoin"));
        ASSERT_NO_FATAL_FAILURE(joiner->TypeTheCode("ModesCodeInput", code, "ModesConnect"));
        for (Person* p : {host.get(), joiner.get()})
            ASSERT_TRUE(p->player->waitForText("RoadProbe driver state 2", kGuardSeconds)) << logs();

        // Both consoles start together from the cartridge's first frame.
        if (profile.partitionSeconds > 0)
            partition = std::make_unique<testsupport::LatePartition>(net, 1, profile.partitionSeconds, [this] {
                return joiner->WaitForFrame(kLinkedGame, kHashEvery);
            });
        if (!profile.peerLost)
        {
            ASSERT_TRUE(host->WaitForFrame(kLinkedGame, kPlayedFrames) && joiner->WaitForFrame(kLinkedGame, kPlayedFrames)) << logs();
            EXPECT_TRUE(!partition || partition->finish()) << logs();
            ASSERT_NO_FATAL_FAILURE(networkroad::ExpectInStep(*host, *joiner, kLinkedGame, 1, kPlayedFrames, logs()));
            for (Person* p : {host.get(), joiner.get()}) EXPECT_EQ(p->StatusPopups(), 0) << "nobody is told of a lost link\n" << logs();
        }
        else
        {
            ASSERT_TRUE(joiner->WaitForStatus(kLost)) << logs();
            ASSERT_TRUE(host->player->waitForText("RoadProbe popup opened StatusPopup(Clone)", kGuardSeconds)) << logs();
            // The cut came once the joiner had shown the checkpoint; the host shows it too.
            ASSERT_TRUE(host->WaitForFrame(kLinkedGame, kHashEvery)) << logs();
            ASSERT_NO_FATAL_FAILURE(networkroad::ExpectInStep(*host, *joiner, kLinkedGame, 1, kHashEvery, logs()));
            ASSERT_TRUE(partition->finish()) << logs();
            const long before = std::max(host->LastFrame(kLinkedGame), joiner->LastFrame(kLinkedGame));
            ASSERT_NO_FATAL_FAILURE(joiner->PressControl("StatusRetry"));
            const long later = before + 2 * kHashEvery;
            ASSERT_TRUE(host->WaitForFrame(kLinkedGame, later) && joiner->WaitForFrame(kLinkedGame, later)) << logs();
            ASSERT_NO_FATAL_FAILURE(networkroad::ExpectInStep(*host, *joiner, kLinkedGame, before + 1, later, logs()));
            ASSERT_NO_FATAL_FAILURE(networkroad::ExpectTheirOwnPads(*host, *joiner, kLinkedGame, logs()));
        }
        for (Person* p : {host.get(), joiner.get()}) ASSERT_NO_FATAL_FAILURE(p->Leave());
    }
};

class LinkNetworkPlayers : public testing::Test
{
protected:
    static void SetUpTestSuite() { Person::SetUpTestSuite(); }
};

TEST_F(LinkNetworkPlayers, TwoPeoplePlayInStepOnEveryProfileAndComeBackByRetry)
{
    VR_REQUIRE_TEST_NETWORK();
    std::vector<std::unique_ptr<LinkedPair>> pairs;
    for (const NetworkProfile& profile : kNetworkProfiles)
    {
        if (profile.desyncAt >= 0) continue; // a test aid of the headless player only
        pairs.push_back(std::make_unique<LinkedPair>(profile));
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

} // namespace link_network_player_tests
} // namespace
