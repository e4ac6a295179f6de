// Local link play of two people at the app on this machine (NetworkRoad.h's
// people on the loopback: the real player on the app's data, each with a
// home new to the app, driven only by its input script). The host opens the
// play menu's Link and hosts; the joiner types the room code its lobby shows
// and connects. Both consoles run the same frames, frame by frame; each in
// turn pauses from the pause key and resumes from the menu's Resume: the
// other is told meanwhile, the pausing one is not; the host's app dies and
// the joiner is told that the link was lost.
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <memory>
#include <string>

#include "tests/platform/link/LinkProcessHelpers.h"
#include "tests/scripts/app/frontend/NetworkRoad.h"

namespace
{
namespace link_player_tests
{
using networkroad::Person;

constexpr int kLinkedGame = 1;
// Compared from the first checkpoint (the joiner's console takes the host's
// state there) to the end of the run.
constexpr long kFirstCompared = networkroad::kHashEvery, kLastCompared = 600;
constexpr double kGuardSeconds = road_tests::kGuardSeconds;
const std::string kLost = "\nThe link to the other device was lost.\n Leave Retry";

class LinkPlayers : public testing::Test
{
protected:
    static void SetUpTestSuite() { Person::SetUpTestSuite(); }
    void TearDown() override
    {
        for (Person* p : {host.get(), joiner.get()})
            if (p && p->player && p->player->wait(0) == -1) p->player->signal(SIGKILL);
    }

    std::string Logs() const { return host->Output() + joiner->Output(); }

    std::unique_ptr<Person> host, joiner;
};

TEST_F(LinkPlayers, HeadlessTwoPeopleLinkPlayInStepPauseInTurnAndTheJoinerIsToldOfTheHostsEnd)
{
    // The port was free a moment before the host binds it: when another
    // program took it meanwhile (the link says it cannot listen, and the host
    // is told so), a new host hosts on a fresh one. The joiner's data names
    // the port the host has.
    std::string port;
    bool listening = false;
    for (int attempt = 0; attempt < linktest::kPortAttempts && !listening; ++attempt)
    {
        if (host)
        {
            host->player->signal(SIGKILL);
            host->player->wait(kGuardSeconds);
        }
        port = "  linkPort " + std::to_string(linktest::FreeUdpPort()) + "\n";
        host = std::make_unique<Person>("host", port);
        host->Begin();
        ASSERT_NO_FATAL_FAILURE(host->HostLink(listening));
    }
    ASSERT_TRUE(listening) << "no free port for the link\n" << Logs();
    joiner = std::make_unique<Person>("joiner", port);
    joiner->Begin();
    const std::string code = host->ShownCode("ModesLinkLobby(Clone)");
    ASSERT_FALSE(code.empty()) << Logs();
    ASSERT_NO_FATAL_FAILURE(joiner->OpenLink("ModesJoin"));
    ASSERT_NO_FATAL_FAILURE(joiner->TypeTheCode("ModesCodeInput", code, "ModesConnect"));
    for (Person* p : {host.get(), joiner.get()}) ASSERT_TRUE(p->player->waitForText("RoadProbe driver state 2", kGuardSeconds)) << Logs();

    ASSERT_TRUE(host->WaitForFrame(kLinkedGame, kLastCompared) && joiner->WaitForFrame(kLinkedGame, kLastCompared)) << Logs();
    const std::map<long, std::string> hosts = host->Hashes(kLinkedGame), joiners = joiner->Hashes(kLinkedGame);
    for (long frame = kFirstCompared; frame <= kLastCompared; ++frame)
    {
        ASSERT_TRUE(hosts.count(frame) && joiners.count(frame)) << "frame " << frame << " not run by both\n" << Logs();
        EXPECT_EQ(hosts.at(frame), joiners.at(frame)) << "frame " << frame;
    }

    ASSERT_NO_FATAL_FAILURE(networkroad::ExpectPausesInTurn(*host, *joiner, [this] { return Logs(); }));

    host->player->signal(SIGKILL);
    EXPECT_NE(host->player->wait(kGuardSeconds), -1);
    ASSERT_TRUE(joiner->WaitForStatus(kLost)) << Logs();
    ASSERT_NO_FATAL_FAILURE(joiner->Leave());
}
} // namespace link_player_tests
} // namespace
